#pragma once
// TfrmAmortizationOpen ("frmAmortizationOpen"), the run list: the chooser of the depreciation run
// window. It keeps its own copy of the stored runs (AMORT in start order); the run focused in it is
// the run the run window shows, found there by ID, and the run window's Previous and Next move its
// focus. Before it follows a row it checks that the run window still shows what the books hold; when
// another workstation changed the runs it says so and reads everything again. A run marked "X" (to
// be saved again) is drawn red.

#include "app/frames/fRegisterBase.h"

class TTable;
class TTimer;
class TfrmAmortization;
class QKeyEvent;

class TfrmAmortizationOpen : public TfrmRegisterBase {
    Q_OBJECT
public:
    TfrmAmortizationOpen(QWidget* owner, TfrmAmortization& runWindow);
    ~TfrmAmortizationOpen() override;

    TTable* tblRuns;
    TTimer* Timer1;
    QPushButton* btnRefresh;
    // Raised while the delayed message of a failed check is pending: a double click then keeps the
    // list open.
    bool TimerFlag = false;

    void OpenGridCellClick();
    void OpenGridKeyUp(int key);
    void OpenGridDblClick();
    void btnEditClick() override;
    void btnRefreshClick();
    void Timer1Timer();
    // Focuses the run of `id` (the run window moved).
    void FocusRun(int id);
    // Switches off the filter typed into the grid (its incremental search), so that New and Edit
    // start from the whole list.
    void ClearGridFilter();
    int FocusedRunId() const;

    void btnNewClick() override {}
    void btnDelClick() override {}

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // The run window still shows the lines the books hold for its run.
    bool Consistent() const;
    // The run window follows the focused run.
    void FollowRow();
    void ShowChanged();
    TfrmAmortization& FRunWindow;
};
