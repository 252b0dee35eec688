#pragma once
// TfrmPeriods, "Financial Years": the company's financial years, added, changed and deleted in a
// working copy of PERIODS through the year card (TfrmEditPeriods). Closing the window checks that
// the years still follow one another and writes the copy back in one unit of work, re-linking every
// journal batch to its year; an invalid chain, or a copy whose write-back failed, is either kept open
// or dropped. The rules and the
// write-back are the books' (ledger/uFinancialYears.h). Changing the years needs the right
// ARCHIVEMANAGMENTE.

#include "app/frames/fRegisterBase.h"
#include "ledger/uFinancialYears.h"

class TfrmEditPeriods;
class TGridColumn;
class TMemTable;

class TfrmPeriods : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmPeriods(QWidget* owner = nullptr);
    ~TfrmPeriods() override;

    // The grid's rows: the working copy in FINISH order (ROWNO is the year's index in Years()).
    TMemTable* qPeriodsReplica;
    TfrmEditPeriods* Editor;
    bool PendingChanges = false;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // A click on a cell: the "Transaction" link of an archived year.
    void ViewCellClick(int row, TGridColumn* column);
    // The year card asks before archiving: 0 when nothing is pending or the pending years were
    // valid and are written; 1 when they break the chain or could not be written. The pending flag
    // stays, so closing writes the years again.
    int OnArchiveMessage();

    // Reads PERIODS into the working copy; false (New, Edit and Delete disabled) when that fails.
    bool LoadWorkingCopy();
    void ComputeBounds();
    void RecomputeCodes();
    bool IsSequenceValid() const;
    // Writes the working copy back; false when refused (shown, and the working copy reloaded from
    // the books: the pending changes are dropped) or failed (the working copy and the pending flag
    // stay; WriteFailure() says why).
    bool WriteBack();
    const QString& WriteFailure() const { return FWriteFailure; }
    // "Sequence of periods is invalid, do you want to undo changes?": true for "Yes".
    bool AskUndoChanges();
    // After a failed write-back: the failure and "The financial years were not saved, do you want
    // to undo changes?"; true for "Yes".
    bool AskDropUnsavedChanges();

    const TYearList& Years() const { return FYears; }
    const TYearBounds& Bounds() const { return FBounds; }
    int FocusedIndex() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    bool Allowed(const char* refusal) const;
    void ShowYears(int focusIndex);
    void DropWorkingCopy();
    TYearList FLoaded; // PERIODS as the copy was loaded, for the write-back's check
    QString FWriteFailure;
    TYearList FYears;
    TYearBounds FBounds;
};
