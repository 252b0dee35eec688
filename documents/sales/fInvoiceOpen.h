#pragma once
// TfrmInvoiceOpen ("frmInvoiceOpen", "Invoices"), the list of the invoices that are not deleted,
// by date, from which the invoice window picks the invoice it shows. It lives for the whole run;
// closing hides it. It keeps its own rows (the editor's table is not shared, so the list's order
// is never the editor's), and every move in the list moves the invoice window to the same invoice
// unless the row-change switch is on.
//
// A click or a navigation key that did not move the focus means the rows under the list were
// changed by another user: 200 ms later the list reads its rows again. The mailer's notice that
// invoices were sent (message 32817) reads them again too.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"

class QKeyEvent;
class TTable;
class TTimer;

class TfrmInvoiceOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmInvoiceOpen(QWidget* owner = nullptr);
    ~TfrmInvoiceOpen() override;

    TTable* tblInvoices;
    TTable* tblContacts; // every partner, for the names
    QPushButton* btnRefresh;
    TTimer* Timer1;
    // While on, moving the list's rows does not move the invoice window.
    bool RowChangeOff = false;
    bool NoCloseOnDblClick = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void Timer1Timer();
    void OpenGridCellClick(int row);
    void OpenGridKeyDown(QKeyEvent* key);
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();
    // Reads the rows again (row-change switch on meanwhile), staying on the same invoice.
    void ReadRows();
    // Moves the invoice window to the focused invoice and lets it show it.
    void FollowInEditor();

    // Where invoice `id` stands in the list (-1 when not listed), the list's cursor moved onto it.
    struct TPlace {
        int Row = -1;
        int Count = 0;
    };
    TPlace PlaceOf(int id);
    // The invoice above (step -1) or below (step 1) `id`, the cursor moved onto it; 0 when none.
    int StepFrom(int id, int step);
    // Switches off the filter typed into the grid (its incremental search).
    void ClearGridFilter();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    int FocusedId() const;
    int FKeyRow = -1;
};

extern TfrmInvoiceOpen* frmInvoiceOpen;
