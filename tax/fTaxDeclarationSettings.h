#pragma once
// TfrmTaxDeclarationSettings ("frmTaxDeclarationSettings", "Tax Declaration Settings"), the modal
// window of the declarations' settings (tax/uTaxSettings.h): the period in Finland, the period and the
// taxpayer data in Poland.

#include "platform/ui/uForm.h"

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmTaxDeclarationSettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmTaxDeclarationSettings(QWidget* owner = nullptr);
    ~TfrmTaxDeclarationSettings() override;

    QComboBox *cbDeclarationPeriod, *cbTaxPayerType;
    QLineEdit *edtTaxDepartment, *edtCompanyName, *edtPhone, *edtGivenName, *edtSurname;
    QPushButton *btnSave, *btnCancel, *btnHelp;
    bool Saved = false;

    void FillPeriods();
    void FillPayerTypes();
    void btnSaveClick();
    void btnCancelClick();
    void btnHelpClick();
    // The field Enter moves to (hidden ones skipped; Save after the last).
    QWidget* NextField(QWidget* from) const;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString T(const QString& text) const;
    QString FCountry;
    QList<QWidget*> FOrder;
    QList<QWidget*> FPolishOnly;
};
