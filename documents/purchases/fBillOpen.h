#pragma once
// TfrmBillOpen ("frmBillOpen", "Bills"), the list of the bills that are not deleted, by date, from
// which the bill window picks the bill it shows. It lives for the whole run; closing hides it. It
// keeps its own rows (the editor's table is not shared, so the list's order is never the editor's),
// and every move in the list moves the bill window to the same bill unless SuppressSync is on.
//
// A click or a navigation key that did not move the focus means the rows under the list were
// changed by another user: 200 ms later the list reads its rows again.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"

class QKeyEvent;
class TTable;
class TTimer;

class TfrmBillOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmBillOpen(QWidget* owner = nullptr);
    ~TfrmBillOpen() override;

    TTable* tblBills;
    TTable* tblContacts; // every partner, for the vendor names
    QPushButton* btnRefresh;
    TTimer* Timer1;
    // While on, moving the list's rows does not move the bill window.
    bool SuppressSync = false;
    // A click on a cell that did not become current waits for its delayed refresh.
    bool ClickPending = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void Timer1Timer();
    void OpenGridCellClick(int row);
    void OpenGridKeyDown(QKeyEvent* key);
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();
    // Reads the rows again (SuppressSync on meanwhile), staying on the same bill.
    void ReadRows();
    // Moves the bill window to the focused bill and lets it show it.
    void FollowInEditor();
    int FocusedId() const;

    // Where bill `id` stands in the list (-1 when not listed), the list's cursor moved onto it.
    struct TPlace {
        int Row = -1;
        int Count = 0;
    };
    TPlace PlaceOf(int id);
    // The bill above (step -1) or below (step 1) `id`, the cursor moved onto it; 0 when none.
    int StepFrom(int id, int step);
    // Switches off the filter typed into the grid (its incremental search).
    void ClearGridFilter();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    int FKeyRow = -1;
};

extern TfrmBillOpen* frmBillOpen;
