#pragma once
// TfrmBankPaymentOpen ("Bank Payments"), the list from which the bank payment editor picks the
// payment it shows. It lives for the whole run; closing hides it. It reads the bank payments that
// are not deleted into rows of its own, by date, and every move in the list puts the editor on the
// focused payment and shows it (doScroll); the editor's Previous and Next move this list. A payment
// the list offers that is no longer stored means another user changed the payments: the list says
// so (after a click; quietly after a key) and reads everything again (TfrmPaymentListBase).

#include "payments/fPaymentWindow.h"
#include "payments/fPaymentListBase.h"

class TfrmBankPaymentOpen : public TfrmPaymentListBase, public TPaymentWindowList {
    Q_OBJECT
public:
    explicit TfrmBankPaymentOpen(QWidget* owner = nullptr);
    ~TfrmBankPaymentOpen() override;

    // What the bank payment window asks of its list.
    int FocusedRow() const override { return TfrmPaymentListBase::FocusedRow(); }
    int RowCount() const override { return TfrmPaymentListBase::RowCount(); }
    bool FocusPayment(int id) override { return TfrmPaymentListBase::FocusPayment(id); }
    void ListEnabled(bool enabled) override { TfrmPaymentListBase::ListEnabled(enabled); }
    void ClearGridFilter() override { TfrmPaymentListBase::ClearGridFilter(); }

    void ReadRows() override;
    // Moves the focus one row up (step -1) or down (1) within the list and shows that payment in
    // the editor; false when it did not move.
    bool StepRow(int step);
    bool FollowInEditor() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void SetEditorSteps() override;
    bool FocusedPaymentGone() override;
    void ReloadAfterChange() override;
    QString ChangedText() const override;
};

extern TfrmBankPaymentOpen* frmBankPaymentOpen;
