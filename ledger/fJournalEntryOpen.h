#pragma once
// TfrmJournalEntryOpen ("General Journal Transactions"), the list from which the journal editor
// picks the transaction it shows. It lives for the whole run; closing hides it. Its rows are the
// general journal's transactions of the editor's cursor (Data.tblEntriesMain, same filter) read in
// their own order, newest first, and every move in the list puts the editor's cursor on the focused
// transaction, so that the editor shows it and closing the list leaves the editor there.
//
// A click or a navigation key that did not move the focus means the rows under the list were
// changed by another user: 200 ms later the list says so and reads everything again.

#include "platform/ui/uWindowLayer.h"
#include "ledger/fRegisterBase.h"

class QKeyEvent;
class TTable;
class TTimer;

class TfrmJournalEntryOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmJournalEntryOpen(QWidget* owner = nullptr);
    ~TfrmJournalEntryOpen() override;

    TTable* tblBatches;
    QPushButton* btnRefresh;
    TTimer* ChangeTimer;
    bool ChangeConflict = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void ChangeTimerTimer();
    // The grid's hooks, as the grid calls them.
    void OpenGridCellClick(int row);
    void OpenGridKeyDown(QKeyEvent* key);
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();
    // Puts the editor's cursor on the focused transaction and lets the editor show it.
    void FollowInEditor();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void ReadRows();
    int FKeyRow = -1;
};

// Whether a navigation key left the focus where it was though it could have moved: the focused
// row before and after the key, and the number of rows.
bool JournalListFocusStuck(int rowBefore, int rowAfter, int rowCount);

extern TfrmJournalEntryOpen* frmJournalEntryOpen;
