#pragma once
// TfrmEditTaxes ("frmEditTaxes", "Tax Detail"), the card of one VAT rate, opened by the rate list
// (OpenTaxCard). Its checks and write are the books' (tax/uTaxes.h): Save checks, warns of missing
// accounts, writes the row and closes; Cancel writes nothing. The rate of a rate in use is locked.

#include "platform/ui/uForm.h"
#include "tax/uTaxes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmEditTaxes : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditTaxes(QWidget* owner = nullptr);
    ~TfrmEditTaxes() override;

    QLineEdit *edtCode, *edtName, *edtReference, *edtRate;
    QComboBox* cbType; // the country's types, each item's data its TAXTYPEID
    QComboBox *lcbPurchaseAccount, *lcbSalesAccount;
    QPushButton *btnOK, *btnCancel, *btnHelp;

    bool Saved = false;
    int SavedId = 0;

    // Fills the type list by the company's country.
    void FillTaxTypes(const QString& country);
    // Fills the card; the rate is disabled when rateLocked.
    void SetValues(const TTaxValues& values, bool rateLocked);
    TTaxValues Values() const;

    void btnOKClick();
    void btnCancelClick();
    void edtCodeExit();
    void edtRateExit();
    // The field Enter moves to (a disabled rate skipped; Save after the last).
    QWidget* NextField(QWidget* from) const;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString T(const QString& text) const;
    void FillAccounts();
    QString RateText(double rate) const;
    int FId = 0;
    double FLoadedRate = 0; // kept as stored while its text is not changed
    QString FLoadedRateText;
    QList<QWidget*> FOrder;
};

// Opens the card modally for the rate id (0: a new rate with the accounts of the latest rate); the
// saved rate's ID, nothing when cancelled or the rate is gone.
std::optional<int> OpenTaxCard(int id);
