#pragma once
// TfrmJournalEntryOpen ("General Journal Transactions"), the list from which the journal editor
// picks the transaction it shows. It lives for the whole run; closing hides it. Its rows are the
// general journal's transactions of the editor's cursor (Data.tblEntriesMain, same filter) read in
// their own order, newest first, and every move in the list puts the editor's cursor on the focused
// transaction, so that the editor shows it and closing the list leaves the editor there.
//
// A click or a navigation key that did not move the focus means the rows under the list were
// changed by another user: 200 ms later the list says so and reads everything again.
//
// The editor's Previous and Next walk the list in the order it shows (newest first), within the
// grid's filter; the places that move the editor's cursor from outside switch that filter off
// first (ClearGridFilter). Rows are read a page at a time, so a journal of any size opens at once:
// the list shows its first page before it counts its rows and reads the footer's totals, which
// follow once those rows are painted (or at once, when something needs the list's whole extent).

#include "platform/ui/uWindowLayer.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uJournalListRows.h"

#include <vector>

class QKeyEvent;
class TTimer;
struct TGridSummary;

class TfrmJournalEntryOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmJournalEntryOpen(QWidget* owner = nullptr);
    ~TfrmJournalEntryOpen() override;

    TJournalListRows* tblBatches;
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
    // The listed transactions' total in the base currency, which the footer shows under Amount.
    double BaseTotal();

    // The grid's filter over the listed transactions, in the dataset filter syntax ("BATCHCODEID =
    // 3 and DATE >= '2014-01-01'"); empty lists the whole journal.
    const QString& GridFilter() const { return FGridFilter; }
    void SetGridFilter(const QString& filter);
    // Switches the grid's filter off and forgets what the incremental search typed.
    void ClearGridFilter();

    // Where the transaction `batchId` stands in the list (the rows read first when they are not):
    // the list's cursor moves onto it, reading the rows again once when it is not among them.
    struct TPlace {
        int Row = -1; // 0-based; -1 when the transaction is not listed
        int Count = 0;
    };
    TPlace PlaceOf(int batchId);
    // The transaction above (step -1) or below (step 1) `batchId` in the list, the list's cursor
    // moved onto it; 0 when there is none (first or last row, or `batchId` is not listed).
    int StepFrom(int batchId, int step);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the rows; a list on the screen leaves their count to the turn after it painted them.
    void ReadRows(bool countLater = false);
    // Counts the rows and reads the totals when they were left for later.
    void CountRows();
    // The same from the event loop or a signal, where a failure is shown instead of raised.
    void CountRowsLater();
    void EnsureRows();
    // The footer shows no figures while the rows are not counted.
    void HoldFooter();
    void ShowFooter();
    std::vector<TGridSummary> FFooter;
    void ShowBaseTotal();
    void WriteBaseTotal();
    bool FBaseTotalPending = false;
    int FAmountSummary = -1;
    int FocusedId() const;
    int FKeyRow = -1;
    QString FGridFilter;
    // The editor's cursor was re-read or written since the rows were read: read them again before
    // telling a place.
    bool FStale = false;
    QMetaObject::Connection FJournalWatch;
};

// Whether a navigation key left the focus where it was though it could have moved: the focused
// row before and after the key, and the number of rows.
bool JournalListFocusStuck(int rowBefore, int rowAfter, int rowCount);

extern TfrmJournalEntryOpen* frmJournalEntryOpen;
