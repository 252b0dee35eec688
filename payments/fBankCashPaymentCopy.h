#pragma once
// TfrmBankCashPaymentCopy ("Copy Bank/Cash Payment"), the modal picker of the earlier payment a new
// one copies (a recurring payment such as rent): the bank payments, or the cash payments, of the
// twelve months up to the date with at least one account line (payments/uBankPayment.h). Each
// showing after a close reads the list again, as does a changed date; only "Select" on a read list
// clears Cancelled. Each payment editor keeps one picker.

#include "payments/uBankPayment.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <memory>

class QPushButton;
class TDataSource;
class TDBDateEdit;
class TDBGrid;
class TQuery;

class TfrmBankCashPaymentCopy : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankCashPaymentCopy(QWidget* owner = nullptr);
    ~TfrmBankCashPaymentCopy() override;

    TDBDateEdit* datDate;
    TDBGrid* Grid;
    QPushButton* btnSelect;
    QPushButton* btnCancel;

    // Set by the caller: bank payments (true) or cash payments.
    bool BankMode = true;
    // The results.
    bool Cancelled = true;
    TBankPaymentCopySelection Selection;

    void datDateExit();
    void btnSelectClick();
    void btnCancelClick();
    bool Loaded() const { return FLoaded; }
    int RowCount() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void LoadList();
    TDataSource* FSource;
    std::unique_ptr<TQuery> FPayments;
    TDateTime FLoadedDate = 0;
    bool FLoaded = false;
    bool FReload = true;
};
