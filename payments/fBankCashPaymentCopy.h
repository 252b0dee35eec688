#pragma once
// TfrmBankCashPaymentCopy ("Copy Bank/Cash Payment"), the modal picker of the earlier payment a new
// one copies (a recurring payment such as rent): the bank payments, or the cash payments, of the
// twelve months up to the date with at least one account line (payments/uBankPayment.h). Each
// showing after a close reads the list again, as does a changed date; only "Select" on a read list
// clears Cancelled. Each payment editor keeps one picker.

#include "app/frames/fCopyPicker.h"
#include "payments/uBankPayment.h"

class TDBDateEdit;

class TfrmBankCashPaymentCopy : public TfrmCopyPicker {
    Q_OBJECT
public:
    explicit TfrmBankCashPaymentCopy(QWidget* owner = nullptr);
    ~TfrmBankCashPaymentCopy() override;

    TDBDateEdit* datDate;

    // Set by the caller: bank payments (true) or cash payments.
    bool BankMode = true;
    // The results, with Cancelled.
    TBankPaymentCopySelection Selection;

    void datDateExit();
    void btnSelectClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void LoadList();
    TDateTime FLoadedDate = 0;
    bool FReload = true;
};
