#pragma once
// TfrmTaxDeclaration_Message: explains a difference the VAT closing entry found. The caller sets
// DifferenceText (amount and currency code), calls SetTexts and shows it modally.

#include "platform/ui/uForm.h"

#include <QList>

class QLabel;
class QPushButton;

class TfrmTaxDeclaration_Message : public TForm {
    Q_OBJECT
public:
    explicit TfrmTaxDeclaration_Message(QWidget* owner = nullptr, const QString& country = {});

    QLabel* lblHeading;
    QLabel* lblDifference;
    QLabel* lblExplain1;
    QLabel* lblExplain2;
    QLabel* lblPleaseCheck;
    QList<QLabel*> lblChecks; // six lines
    QPushButton* btnOK;

    QString DifferenceText;
    void SetTexts();

private:
    QString FCountry;
};
