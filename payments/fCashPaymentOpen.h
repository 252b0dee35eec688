#pragma once
// TfrmCashPaymentOpen ("frmCashPaymentOpen"), the list from which the cash payment window picks the
// payment it shows, in the window's kind: cash payments, customer / vendor equalizations or tax
// equalizations. It keeps rows of its own (the stored payments of the kind, by date), read again
// whenever the kind is set, so the window's Previous and Next walk the list as it is shown. Every
// move in the list puts the window on the focused payment and shows it (doScroll). A payment that is
// gone, or has no line and no prepayment left, means another user changed the payments: the list
// says so (after a click; quietly after a key) and reads everything again. The footer counts the
// payments and sums their amounts by currency.

#include "payments/fCashPayment.h"
#include "payments/fPaymentListBase.h"

class TfrmCashPaymentOpen : public TfrmPaymentListBase, public TCashPaymentList {
    Q_OBJECT
public:
    explicit TfrmCashPaymentOpen(QWidget* owner = nullptr);
    ~TfrmCashPaymentOpen() override;

    // Set while a refresh asked by the window runs.
    bool RefreshInProgress = false;

    void ReadRows() override;
    bool FollowInEditor() override;
    // The help topic of the window's kind.
    void Action1Execute();
    // The amount footer's text: the sums by currency of the rows shown.
    QString AmountFooterText() const;
    int Kind() const { return FKind; }

    // What the cash payment window asks of its list.
    bool ListVisible() const override;
    int FocusedRow() const override { return TfrmPaymentListBase::FocusedRow(); }
    int RowCount() const override { return TfrmPaymentListBase::RowCount(); }
    int FocusedPaymentId() const override { return FocusedId(); }
    bool FocusPayment(int id) override { return TfrmPaymentListBase::FocusPayment(id); }
    bool MoveFocus(int step) override;
    void KindChanged(int kind) override;
    void RefreshRows() override;
    void ListEnabled(bool enabled) override { TfrmPaymentListBase::ListEnabled(enabled); }
    void ClearGridFilter() override { TfrmPaymentListBase::ClearGridFilter(); }
    void CloseList() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void SetEditorSteps() override;
    bool FocusedPaymentGone() override;
    void ReloadAfterChange() override;
    QString ChangedText() const override;

private:
    // Puts the window on the focused payment; shows it unless it is empty and `evenEmpty` is clear.
    bool ShowFocused(bool evenEmpty);
    void SetKindTexts();
    void WriteAmountFooter();
    int FKind = 0;
    int FAmountSummary = -1;
};

extern TfrmCashPaymentOpen* frmCashPaymentOpen;
