#pragma once
// TfrmAddFirstTaxDeclaration ("Declaration start date"): asks for the start of a company's first VAT
// declaration period. A date before 2010-01-01 becomes 2010-01-01 at once; text that is no date
// becomes the proposed date. Result is true only after "OK".

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;

class TfrmAddFirstTaxDeclaration : public TForm {
    Q_OBJECT
public:
    explicit TfrmAddFirstTaxDeclaration(QWidget* owner = nullptr);

    QLineEdit* edtStartDate;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    TDateTime MinFirstDeclarationDate;
    bool Result = false;

    // The proposed date: the editor's first value and its fall-back.
    void SetProposedDate(TDateTime date);
    TDateTime ChosenDate() const { return FDate; }
    void edtStartDateExit();
    void btnOKClick();
    void btnCancelClick();

private:
    TDateTime FProposed = 0;
    TDateTime FDate = 0;
};
