#pragma once
// TfrmBankPaymentOpen ("Bank Payments"), the list from which the bank payment editor picks the
// payment it shows. It lives for the whole run; closing hides it. It reads the bank payments that
// are not deleted into rows of its own, by date, and every move in the list puts the editor on the
// focused payment and shows it (doScroll); the editor's Previous and Next move this list. A payment
// the list offers that is no longer stored means another user changed the payments: the list says
// so (after a click; quietly after a key) and reads everything again.

#include "ledger/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"

class QKeyEvent;
class TTable;
class TTimer;

class TfrmBankPaymentOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmBankPaymentOpen(QWidget* owner = nullptr);
    ~TfrmBankPaymentOpen() override;

    TTable* tblList;
    QPushButton* btnRefresh;
    TTimer* Timer1;
    bool RefreshPending = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void Timer1Timer();
    void OpenGridCellClick();
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();

    // The rows read (again), the editor's payment focused.
    void ReadRows();
    // The focused row (0-based; -1 when none) and the number of rows.
    int FocusedRow() const;
    int RowCount() const;
    // Focuses the payment `id` when it is listed.
    bool FocusPayment(int id);
    // Moves the focus one row up (step -1) or down (1) within the list and shows that payment in
    // the editor; false when it did not move.
    bool StepRow(int step);
    // Puts the editor on the focused payment and shows it; false (and nothing shown) when the
    // payment is no longer stored.
    bool FollowInEditor();
    // While the editor works on a payment the list cannot change it.
    void ListEnabled(bool enabled);
    void ClearGridFilter();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    int FocusedId() const;
    void ReloadAfterChange();
};

extern TfrmBankPaymentOpen* frmBankPaymentOpen;
