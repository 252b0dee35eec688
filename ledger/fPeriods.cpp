/*
 * Edits the company's financial years in a list held in memory and stores them when the window
 * closes or before the year card archives a year. FLoaded keeps the years as read and FYears the
 * years as edited; WriteBackYears gets both. The grid shows FYears through a memory table rebuilt
 * by ShowYears after each change, so a grid row number is also an index in FYears. New, Edit and
 * Delete change FYears, set PendingChanges and call ShowYears. FormCloseQuery and OnArchiveMessage
 * check the chain of years before they call WriteBack.
 */
#include "ledger/fPeriods.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "ledger/fEditPeriods.h"
#include "ledger/fPeriodsTransactions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

extern TfrmUserLogin* frmUserLogin;

namespace {

const char* const PeriodsReplicaTable = "tmp_periodsreplica";

} // namespace

TfrmPeriods::TfrmPeriods(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmPeriods"), QStringLiteral("Financial Years"),
                               QStringLiteral("FinancialYears"), QStringLiteral("g_periods.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("106"), QString(),
                               QStringLiteral("CODE")})
{
    qPeriodsReplica = new TMemTable(QLatin1String(PeriodsReplicaTable), this);
    qPeriodsReplica->setObjectName(QStringLiteral("qPeriodsReplica"));
    qPeriodsReplica->AddFieldDef(QStringLiteral("ROWNO"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("ID"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("CODE"), ftString, 16);
    qPeriodsReplica->AddFieldDef(QStringLiteral("START"), ftDate);
    qPeriodsReplica->AddFieldDef(QStringLiteral("FINISH"), ftDate);
    qPeriodsReplica->AddFieldDef(QStringLiteral("ACTIVE"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("CLOSED"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("ISDELETED"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("METADATAID"), ftInteger);
    qPeriodsReplica->AddFieldDef(QStringLiteral("transaction"), ftString, 32);
    qPeriodsReplica->AddFieldDef(QStringLiteral("transactionid"), ftInteger);
    // Ordering by ROWNO keeps the grid in list order. FocusedIndex and ViewCellClick use a row
    // number directly as an index in FYears, so another order would make them act on the wrong
    // year.
    qPeriodsReplica->SetIndexFieldNames(QStringLiteral("ROWNO"));
    BindDataSet(qPeriodsReplica);
    btnDel->setEnabled(false);
    // Sorting by a header click would break the match between grid rows and FYears.
    Grid->SetSortingAllowed(false);
    Grid->OnCellClick = [this](TDBGrid*, int row, TGridColumn* column) { ViewCellClick(row, column); };
    resize(560, 360);
    Editor = new TfrmEditPeriods(this);
    // The year card calls this before it archives, so that pending years are in the books first; a
    // result of 1 stands for years that could not be stored.
    Editor->ListWindow = [this] { return OnArchiveMessage(); };
    CreateForm();
}

TfrmPeriods::~TfrmPeriods() = default;

void TfrmPeriods::FormCreate()
{
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 80);
    Grid->AddColumn(QStringLiteral("colStart"), QStringLiteral("START"), T(QStringLiteral("Start")), 90);
    Grid->AddColumn(QStringLiteral("colFinish"), QStringLiteral("FINISH"), T(QStringLiteral("End")), 90);
    Grid->AddColumn(QStringLiteral("colActive"), QStringLiteral("ACTIVE"), T(QStringLiteral("Is Active")), 70)
        ->SetKind(TColumnKind::ckCheck);
    Grid->AddColumn(QStringLiteral("colTransaction"), QStringLiteral("transaction"),
                    T(QStringLiteral("Transaction")), 110);
    // The archive transaction is drawn like a link; the click itself is handled in ViewCellClick.
    Grid->OnCellStyle = [](TDBGrid*, int, TGridColumn* column, QColor&, QColor& text, QFont& font) {
        if (column->FieldName() == QLatin1String("transaction")) {
            text = QColor(Qt::blue);
            font.setUnderline(true);
        }
    };
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
    } hidden[] = {{"colId", "ID", "ID"},
                  {"colClosed", "CLOSED", "Is Archived"},
                  {"colIsDeleted", "ISDELETED", "ISDELETED"},
                  {"colMetadataId", "METADATAID", "METADATAID"}};
    for (const auto& h : hidden)
        Grid->AddColumn(QLatin1String(h.Name), QLatin1String(h.Field), T(QLatin1String(h.Caption)))
            ->SetVisible(false);
    TfrmRegisterBase::FormCreate();
    // ComputeBounds reads the state of btnNew, so the buttons are set from the load result first
    // and the bounds computed again after that. If the load succeeds but finds no years, New stays
    // enabled while Edit and Delete go off again.
    const bool loaded = LoadWorkingCopy();
    btnNew->setEnabled(loaded);
    btnEdit->setEnabled(loaded);
    btnDel->setEnabled(loaded);
    ComputeBounds();
    PendingChanges = false;
}

void TfrmPeriods::FormShow()
{
    if (!FYears.empty())
        Grid->SetFocusedRow(0);
}

// Reading and showing fail separately: a failed read empties both lists, a failed display keeps
// them. PendingChanges is left alone here, so a caller that drops the user's edits by reloading
// has to clear it itself.
bool TfrmPeriods::LoadWorkingCopy()
{
    try {
        FLoaded = LoadYears(*Data->database);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        FLoaded.clear();
        FYears.clear();
        return false;
    }
    // A separate copy: the edits go to FYears, while FLoaded has to stay as read until the next
    // load, because the write-back is checked against it.
    FYears = FLoaded;
    try {
        ShowYears(0);
    } catch (const Exception& e) {
        // The copy holds the years as stored; only the grid could not show them.
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return false;
    }
    return true;
}

// Rebuilds the whole memory table instead of patching single rows, so ROWNO has no gaps after a
// year is added or removed. The bounds are computed again at the end, which also sets the Edit and
// Delete buttons.
void TfrmPeriods::ShowYears(int focusIndex)
{
    // The grid shows the working copy through the memory table, one row per year in list order.
    qPeriodsReplica->Close();
    qPeriodsReplica->CreateTable(true);
    // Where the memory table lives: the memory database, or a server company's own connection.
    TDatabase* memory = TDatabase::MemoryTablesDatabase();
    for (size_t i = 0; i < FYears.size(); ++i) {
        const TFinancialYear& y = FYears[i];
        // The column name transaction is quoted because it is an SQL keyword.
        memory->Execute(
            QStringLiteral("INSERT INTO memory.%1 (ROWNO, ID, CODE, START, FINISH, ACTIVE, CLOSED, "
                           "ISDELETED, METADATAID, \"transaction\", transactionid) VALUES (?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?)")
                .arg(QLatin1String(PeriodsReplicaTable)),
            {int(i), y.Id, y.Code, DateToIsoText(y.Start), DateToIsoText(y.Finish), y.Active ? 1 : 0,
             y.Closed, y.IsDeleted, y.MetadataId, y.Transaction, y.TransactionId});
    }
    qPeriodsReplica->Open();
    // The wanted row is clamped to the list. After the last of three years is deleted, focusIndex
    // is 2 while two years remain, so row 1 gets the focus. An empty list is skipped, since its
    // upper limit would be -1, below the lower one.
    if (!FYears.empty())
        Grid->SetFocusedRow(qBound(0, focusIndex, int(FYears.size()) - 1));
    ComputeBounds();
}

// Removes the memory table behind the grid, not FYears or FLoaded. The dataset is closed first so
// that it is not open on a table being dropped.
void TfrmPeriods::DropWorkingCopy()
{
    qPeriodsReplica->Close();
    try {
        DropMemoryTable(Data->database, QLatin1String(PeriodsReplicaTable));
    } catch (const Exception& e) {
        // The table is made afresh when the window opens again.
        LogProblem(e);
    }
}

// Has to follow every change of FYears, as btnEditClick and btnNewClick hand FBounds to the year
// card. An enabled btnNew means that the years were loaded; without it Edit and Delete stay off
// even when the list has years.
void TfrmPeriods::ComputeBounds()
{
    FBounds = ComputeYearBounds(FYears, Date());
    const bool any = !FYears.empty() && btnNew->isEnabled();
    btnEdit->setEnabled(any);
    btnDel->setEnabled(any);
}

void TfrmPeriods::RecomputeCodes()
{
    RecomputeYearCodes(FYears);
}

bool TfrmPeriods::IsSequenceValid() const
{
    return IsYearSequenceValid(FYears);
}

// Gives -1 when no row is focused or the row lies outside FYears, so callers must test the result
// before they index the list.
int TfrmPeriods::FocusedIndex() const
{
    const int row = Grid->FocusedRow();
    return row >= 0 && row < int(FYears.size()) ? row : -1;
}

// Shows the refusal itself, so callers just return on false. Without a login form object there is
// no user value to look up and the answer is true.
bool TfrmPeriods::Allowed(const char* refusal) const
{
    if (frmUserLogin && RightDenied(frmUserLogin->UserValue(QStringLiteral("ARCHIVEMANAGMENTE")))) {
        Say(QLatin1String(refusal));
        return false;
    }
    return true;
}

void TfrmPeriods::btnNewClick()
{
    if (!Allowed("You don't have the permission to add new period"))
        return;
    ComputeBounds();
    TDateTime start = 0, finish = 0;
    DefaultNewYear(FYears, Date(), start, finish);
    // The same card object serves New and Edit, so each field it reads has to be set on each call;
    // otherwise values from the previous use would remain.
    TfrmEditPeriods& e = *Editor;
    e.NewYear = true;
    e.PeriodId = 0;
    e.StoredStart = e.StoredFinish = 0;
    // For a new year the earliest archived edges are zero and only the latest ones are passed on,
    // whereas btnEditClick passes both pairs.
    e.ArchivedMinStart = e.ArchivedMinFinish = 0;
    e.ArchivedMaxStart = FBounds.ArchivedMaxStart;
    e.ArchivedMaxFinish = FBounds.ArchivedMaxFinish;
    // An earlier edit next to an archived year may have left these disabled.
    e.datStart->setEnabled(true);
    e.datFinish->setEnabled(true);
    e.datStart->SetDate(start);
    e.datFinish->SetDate(finish);
    e.chkActive->setChecked(true);
    e.edtCode->setText(FormatYearSpan(start, finish));
    e.ShowModal();
    if (!e.Accepted)
        return;
    QString refusal;
    // AddYear returns the place of the new year in the list, which becomes the focused row. A
    // negative result means it was refused, with the reason in refusal, and nothing is marked as
    // pending.
    const int index =
        AddYear(FYears, e.datStart->Date(), e.datFinish->Date(), e.chkActive->isChecked(), &refusal);
    if (index < 0) {
        Say(refusal);
        return;
    }
    PendingChanges = true;
    ShowYears(index);
}

void TfrmPeriods::btnEditClick()
{
    if (!Allowed("You do not have the permission to edit period"))
        return;
    int index = FocusedIndex();
    if (index < 0)
        return;
    ComputeBounds();
    // Taken by value, because a reload after archiving replaces the contents of FYears while
    // year.Id is still needed to find the year again. The references to the neighbours below are
    // not used after the card has closed.
    const TFinancialYear year = FYears[size_t(index)];
    // At either end of the list the year stands in for its missing neighbour. With three years and
    // index 2, next is FYears[2] itself, so if that year is archived its own finish date is
    // locked.
    const TFinancialYear& previous = FYears[size_t(index > 0 ? index - 1 : index)];
    const TFinancialYear& next = FYears[size_t(index + 1 < int(FYears.size()) ? index + 1 : index)];
    TfrmEditPeriods& e = *Editor;
    e.NewYear = false;
    e.PeriodId = year.Id;
    // Only the outer edges of the whole chain are passed as stored dates: the start if this year
    // begins at MinStart, the finish if it ends at MaxFinish. A year in the middle of the chain
    // passes 0 for both.
    e.StoredStart = year.Start == FBounds.MinStart ? year.Start : 0;
    e.StoredFinish = year.Finish == FBounds.MaxFinish ? year.Finish : 0;
    e.ArchivedMinStart = FBounds.ArchivedMinStart;
    e.ArchivedMinFinish = FBounds.ArchivedMinFinish;
    e.ArchivedMaxStart = FBounds.ArchivedMaxStart;
    e.ArchivedMaxFinish = FBounds.ArchivedMaxFinish;
    e.edtCode->setText(year.Code);
    e.datStart->SetDate(year.Start);
    e.datFinish->SetDate(year.Finish);
    e.chkActive->setChecked(year.Active);
    // An edge shared with an archived neighbour stays.
    e.datStart->setEnabled(!previous.Archived());
    e.datFinish->setEnabled(!next.Archived());
    e.ShowModal();
    // Checked before Accepted, because archiving may have changed the stored years even if the
    // card was then cancelled.
    if (e.ArchivingStarted) {
        // The archiving rewrote the years: show them as stored, on the same year.
        LoadWorkingCopy();
        for (size_t i = 0; i < FYears.size(); ++i)
            if (FYears[i].Id == year.Id)
                Grid->SetFocusedRow(int(i));
    }
    if (!e.Accepted)
        return;
    // The reload may have moved the year or left it out, so its index is taken again from the
    // focused row. If that row is not the same year, the card's values must not be applied to it.
    if (e.ArchivingStarted) {
        index = FocusedIndex();
        if (index < 0 || FYears[size_t(index)].Id != year.Id)
            return;
    }
    const TFinancialYear& current = FYears[size_t(index)];
    // Compares whole days, as DateOf drops the time of day. The check against the other years is
    // made only when a date has changed, so switching just the active mark is not held up by it.
    if (DateOf(e.datStart->Date()) != current.Start || DateOf(e.datFinish->Date()) != current.Finish) {
        const QString refusal = CheckYearChange(FYears, index, e.datStart->Date(), e.datFinish->Date());
        if (!refusal.isEmpty()) {
            Say(refusal);
            return;
        }
    }
    if (!ChangeYear(FYears, index, e.datStart->Date(), e.datFinish->Date(), e.chkActive->isChecked()))
        return;
    PendingChanges = true;
    ShowYears(index);
}

void TfrmPeriods::btnDelClick()
{
    if (!Allowed("You don't have the permission to delete a period"))
        return;
    const int index = FocusedIndex();
    if (index < 0)
        return;
    // Taking a year out of the middle would leave a gap between its neighbours, and the years have
    // to follow one another.
    if (!IsEndYear(FYears, index)) {
        Say(QStringLiteral(
            "Deleting is available only for first or last period (if period is not used in transactions)"));
        return;
    }
    const TFinancialYear& year = FYears[size_t(index)];
    bool used = true;
    {
        // The inner block ends the hourglass before a message or the confirmation is shown.
        THourglass hourglass;
        try {
            used = YearHasBatches(*Data->database, year.Start, year.Finish);
        } catch (const Exception& e) {
            // Counted as used: a year is deleted only when it is known to be empty.
            LogProblem(e);
        }
    }
    if (used) {
        Say(QLatin1String(YearText::InTransactions));
        return;
    }
    // 1 is the first button, Delete; with any other answer the year stays.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete this period?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // From here on the reference year no longer points at the deleted year and must not be used.
    // The row in PERIODS stays until the write-back.
    FYears.erase(FYears.begin() + index);
    PendingChanges = true;
    ShowYears(index);
}

// Row and column are checked first because a click can land outside the years. A year with an
// empty transaction text has no link to follow.
void TfrmPeriods::ViewCellClick(int row, TGridColumn* column)
{
    if (!column || column->FieldName() != QLatin1String("transaction") || row < 0 ||
        row >= int(FYears.size()))
        return;
    const TFinancialYear& year = FYears[size_t(row)];
    if (year.Transaction.isEmpty())
        return;
    OpenYearArchiveLink(this, year.Id, year.Transaction, year.TransactionId);
}

// There are three results. Written reloads the copy and returns true, leaving PendingChanges set.
// A refusal shows its reason, reloads the stored years and clears PendingChanges. An exception
// keeps the edited copy, leaves PendingChanges set and fills FWriteFailure. FormCloseQuery tells
// the last two apart by PendingChanges.
bool TfrmPeriods::WriteBack()
{
    TYearsWriteOutcome outcome;
    // Cleared first, because OnArchiveMessage takes a non-empty text as the sign of a failure that
    // has not been shown yet.
    FWriteFailure.clear();
    try {
        THourglass hourglass;
        outcome = WriteBackYears(*Data->database, FLoaded, FYears);
    } catch (const Exception& e) {
        // Nothing was written; the working copy stays for another try (or to be dropped on close).
        LogProblem(e);
        FWriteFailure = e.Message();
        return false;
    }
    switch (outcome) {
    case TYearsWriteOutcome::Written: {
        // The shared years table shows the stored years to the other windows.
        if (Data->tblPeriods && Data->tblPeriods->Active())
            Data->tblPeriods->Refresh();
        // Read before the reload, which puts the focus on row 0. The reload also brings FLoaded in
        // line with what was just stored, so that a second write-back compares with the current
        // years.
        const int index = FocusedIndex();
        LoadWorkingCopy();
        Grid->SetFocusedRow(index);
        return true;
    }
    case TYearsWriteOutcome::ChangedElsewhere:
        Say(QLatin1String(YearText::ChangedElsewhere));
        break;
    case TYearsWriteOutcome::BatchInRemovedYear:
        Say(QLatin1String(YearText::InTransactions));
        break;
    case TYearsWriteOutcome::InvalidSequence:
        Say(QLatin1String(YearText::InvalidSequence));
        break;
    }
    LoadWorkingCopy();
    PendingChanges = false;
    return false;
}

// Makes sense only straight after a failed WriteBack, because the question begins with the text in
// FWriteFailure.
bool TfrmPeriods::AskDropUnsavedChanges()
{
    return ShowDialog(
               T(QStringLiteral("Confirmation...")),
               FWriteFailure + QStringLiteral("\n\n") +
                   T(QStringLiteral("The financial years were not saved, do you want to undo changes?")),
               0, {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) == 1;
}

bool TfrmPeriods::AskUndoChanges()
{
    return ShowDialog(T(QStringLiteral("Confirmation...")),
                      T(QStringLiteral("Sequence of periods is invalid, do you want to undo changes?")), 0,
                      {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) == 1;
}

// An invalid chain gives 1 without a message from here. A refused write-back has already shown its
// reason in WriteBack, so only a failure is shown, recognised by its text.
int TfrmPeriods::OnArchiveMessage()
{
    if (!PendingChanges)
        return 0;
    if (!IsSequenceValid())
        return 1;
    if (!WriteBack()) {
        if (!FWriteFailure.isEmpty())
            ShowInMessageWindow(FWriteFailure);
        return 1;
    }
    return 0;
}

void TfrmPeriods::FormCloseQuery(bool& canClose)
{
    if (!PendingChanges)
        return;
    if (!IsSequenceValid()) {
        // Yes closes the window without writing, so the edits are lost and PERIODS keeps its rows.
        // No keeps the window open with the edits in place.
        canClose = AskUndoChanges();
        return;
    }
    if (WriteBack())
        return;
    // A refusal shows the years as stored now, nothing pending: the window stays so that they are
    // seen. A failure keeps the copy: the window stays with it, or closes once it is dropped, so a
    // write-back that keeps failing never holds the window open.
    if (!PendingChanges || !AskDropUnsavedChanges()) {
        canClose = false;
        return;
    }
    // The user chose to drop the edits, so the copy goes back to the years as loaded. canClose is
    // left as it came in.
    PendingChanges = false;
    FYears = FLoaded;
}

void TfrmPeriods::FormClose(TCloseAction& action)
{
    DropWorkingCopy();
    TfrmRegisterBase::FormClose(action);
}
