/*
 * Divides one ledger line among projects or cost centers in a modal dialog. FRows holds the
 * shares, and a working table holds the same rows for the grid. A typed number or a tick is taken
 * back from the table, applied to FRows through RecalcRow and written out again by ShowRows; a
 * timer then settles the rounding on the row entered last. ShowAllocation has to run before the
 * dialog is shown, as EditLineSplit does. Save writes the working rows and commits them, and the
 * caller learns of it through Saved.
 */
#include "ledger/fProjects.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/rtl/uTypedNumber.h"
#include "platform/ui/uDBGrid.h"
#include "app/uMainRoutines.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char* const ProjectsSection = "Allocation";
// The main window's slot for this dialog among the auxiliary windows kept on top.
constexpr int ProjectsWindowSlot = 0;

QLineEdit* ProjectsReadOnlyField(QWidget* owner, const char* name)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// A hook for supplying the state of a depreciation line. While it is empty, ShowAllocation leaves
// that part of the request at its default.
std::function<TDepreciationSplitState()> TfrmProjects::DepreciationState;

TfrmProjects::TfrmProjects(QWidget* owner) : TForm(owner, QStringLiteral("frmProjects"))
{
    SetCaption(QStringLiteral("Allocation"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout;
    edtDescription = ProjectsReadOnlyField(this, "edtDescription");
    edtQuantity = ProjectsReadOnlyField(this, "edtQuantity");
    edtAmount = ProjectsReadOnlyField(this, "edtAmount");
    header->addRow(T(QStringLiteral("Description:")), edtDescription);
    header->addRow(T(QStringLiteral("Quantity:")), edtQuantity);
    header->addRow(T(QStringLiteral("Amount:")), edtAmount);
    layout->addLayout(header);

    tblWork = new TTable(this);
    tblWork->SetName(QStringLiteral("tblWork"));
    srcWork = new TDataSource(this);
    srcWork->SetDataSet(tblWork);
    tableView = new TDBGrid(this, QStringLiteral("tableView"));
    tableView->SetDataSource(srcWork);
    tableView->SetSortingAllowed(false);
    tableView->SetIncSearch(false);
    tableViewNAME =
        tableView->AddColumn(QStringLiteral("tableViewNAME"), QStringLiteral("NAME"), QString(), 200);
    tableViewNAME->SetReadOnly(true);
    tableViewPERCENT =
        tableView->AddColumn(QStringLiteral("tableViewPERCENT"), QStringLiteral("PERCENT"), QString(), 80);
    tableViewQUANTITY =
        tableView->AddColumn(QStringLiteral("tableViewQUANTITY"), QStringLiteral("QUANTITY"), QString(), 80);
    tableViewSUMMA =
        tableView->AddColumn(QStringLiteral("tableViewSUMMA"), QStringLiteral("SUMMA"), QString(), 90);
    tableViewSUMMA->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    tableViewINUSE =
        tableView->AddColumn(QStringLiteral("tableViewINUSE"), QStringLiteral("INUSE"), QString(), 30);
    tableViewINUSE->SetKind(TColumnKind::ckCheck);
    // The footer shows the sum of each share column, so the user can compare the sums with the
    // quantity and amount in the header.
    for (const char* field : {"PERCENT", "QUANTITY", "SUMMA"}) {
        TGridSummary sum;
        sum.Kind = TSummaryKind::skSum;
        sum.FieldName = QLatin1String(field);
        sum.Format = QStringLiteral(",0.00;-,0.00");
        tableView->AddSummary(sum);
    }
    tableView->SetFooterVisible(true);
    TranslateColumns();
    // A typed number or a tick goes through the dialog's own handlers once the grid's editor has
    // let go: the grid's write of the cell is undone and the handler sets the row.
    const auto handOver = [this](std::function<void(const QVariant&)> handler) {
        return [this, handler](TGridColumn* column) {
            // The value and the row's ID are read before Cancel, which puts the stored value back
            // in the cell.
            const QVariant typed = column->Field()->AsVariant();
            const int id = tblWork->FieldByName(QStringLiteral("ID"))->AsInteger();
            tblWork->Cancel();
            // Queued, so that the handler refreshes the table only after the grid has finished
            // with its editor. The ID travels with the call because the cursor may be on another
            // row by then, and with the dialog as context object the call is dropped if the dialog
            // is gone.
            QMetaObject::invokeMethod(
                this, [this, handler, typed, id] { OnRowOf(id, [&] { handler(typed); }); },
                Qt::QueuedConnection);
        };
    };
    for (TGridColumn* column : {tableViewPERCENT, tableViewQUANTITY, tableViewSUMMA}) {
        // Text that is no number is refused naming the column; the row keeps its values.
        column->OnValidate = [this](TGridColumn* typedInto, QVariant& value, bool& accept) {
            if (value.typeId() != QMetaType::QString)
                return;
            const QString refusal = TypedTextRefusal(value.toString(), typedInto->Caption(),
                                                     [this](const QString& text) { return T(text); });
            if (refusal.isEmpty()) {
                value = QVariant(); // blank: an emptied cell
                return;
            }
            ShowInMessageWindow(refusal);
            accept = false;
        };
        column->OnChange = handOver([this](const QVariant& typed) { CellEntered(typed); });
    }
    tableViewINUSE->OnChange =
        handOver([this](const QVariant& typed) { tableViewINUSEPropertiesChange(typed.toBool()); });
    tableViewPERCENT->OnHeaderClick = [this](TGridColumn*) { tableViewPERCENTHeaderClick(); };
    tableViewQUANTITY->OnHeaderClick = [this](TGridColumn*) { tableViewQUANTITYHeaderClick(); };
    tableViewSUMMA->OnHeaderClick = [this](TGridColumn*) { tableViewSUMMAHeaderClick(); };
    // While ShowAllocation fills the grid the dialog is not visible yet, and the state of Save
    // comes from AllocationOpenSaveAllowed; the guard keeps summaries from overriding it.
    tableView->OnAfterSummary = [this](TDBGrid*) {
        if (Visible())
            tableViewDataControllerSummaryAfterSummary();
    };
    tableView->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        // Enter goes down the active column, from the last row back to the first; rows are neither
        // added nor removed.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Posted before the focus moves, so that the number belongs to the row it was typed
            // in.
            if (tableView->ActiveEditor())
                tableView->PostEditor();
            const int count = tblWork->Active() ? tblWork->RecordCount() : 0;
            // With three rows and the focus on row 2, (2 + 1) % 3 gives 0, the first row. The
            // count is tested first because a remainder by zero is undefined.
            if (count > 0)
                tableView->SetFocusedRow((tableView->FocusedRow() + 1) % count);
            SetActiveColumn(FActive);
            handled = true;
        } else if (key->key() == Qt::Key_Insert) {
            handled = true;
        }
    };
    layout->addWidget(tableView);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](QPushButton*& b, const char* name, const char* text,
                            void (TfrmProjects::*handler)()) {
        b = new QPushButton(T(QLatin1String(text)), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    };
    button(btnOK, "btnOK", "Save", &TfrmProjects::btnOKClick);
    button(btnCancel, "btnCancel", "Cancel", &TfrmProjects::btnCancelClick);
    buttons->addStretch();
    button(btnHelp, "btnHelp", "Help", &TfrmProjects::btnHelpClick);
    layout->addLayout(buttons);

    // Starts disabled. RecalcRow enables it after each entry, and the handler switches it off
    // before doing its work, so one entry leads to one rounding step.
    anomaaliatimer = new TTimer(this, QStringLiteral("anomaaliatimer"), 1, false);
    anomaaliatimer->OnTimer = [this](TTimer*) {
        anomaaliatimer->SetEnabled(false);
        anomaaliatimerTimer();
    };
    SetKeyPreview(true);
    CreateForm();
}

// Clears the slot here too, because the dialog may be destroyed without having been closed, for
// instance when ShowAllocation ends with an exception. The main window would otherwise keep a
// pointer to a dialog that no longer exists.
TfrmProjects::~TfrmProjects()
{
    if (frmMain)
        frmMain->RegisterWindowHandle(ProjectsWindowSlot, nullptr);
}

QString TfrmProjects::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(ProjectsSection)) : text;
}

QString TfrmProjects::LayoutFile() const
{
    return RegisterPrivateFolder() + QStringLiteral("frmProjectjagamine.ini");
}

void TfrmProjects::TranslateColumns()
{
    tableViewNAME->SetCaption(T(QStringLiteral("Name")));
    tableViewPERCENT->SetCaption(T(QStringLiteral("Percent")));
    tableViewQUANTITY->SetCaption(T(QStringLiteral("Quantity")));
    tableViewSUMMA->SetCaption(T(QStringLiteral("Amount")));
    tableViewINUSE->SetCaption(QString());
}

void TfrmProjects::FormCreate()
{
    ApplyPanelColors(this);
    if (Data)
        Data->TranslateForm(this, QLatin1String(ProjectsSection));
    const QString folder = RegisterPrivateFolder();
    if (!folder.isEmpty())
        SetPlacementFile(folder + QStringLiteral("forms2.ini"));
    const QString program = frmMain ? frmMain->ProgramFolder : QString();
    // With development.txt in the program folder the saved layout is not read and the columns keep
    // the design set in the constructor.
    if (!QFileInfo::exists(program + QStringLiteral("development.txt")))
        tableView->RestoreLayout(LayoutFile()); // a missing or unreadable layout keeps the designed one
    // Repeated after the layout is restored, so that the translated captions are the ones shown,
    // whatever the layout brought with it.
    TranslateColumns();
    SetActiveColumn(TAllocationColumn::Percent);
}

void TfrmProjects::FormShow()
{
    if (frmMain)
        frmMain->RegisterWindowHandle(ProjectsWindowSlot, this);
}

void TfrmProjects::FormClose(TCloseAction& action)
{
    (void)action;
    if (frmMain)
        frmMain->RegisterWindowHandle(ProjectsWindowSlot, nullptr);
    // Only a file error is caught here; any other exception goes on to the caller.
    try {
        tableView->SaveLayout(LayoutFile());
    } catch (const EInOutError& e) {
        // The dialog still closes; the next one shows the designed layout.
        LogProblem(e);
    }
}

void TfrmProjects::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Escape does nothing here while Cancel is disabled.
    if (key->key() == Qt::Key_Escape && btnCancel->isEnabled()) {
        btnCancelClick();
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        btnHelpClick();
        handled = true;
    }
}

// Prepares the dialog but does not show it; the caller runs ShowModal afterwards. It resets Saved
// and FLastRowId, so nothing from an earlier line is carried over. If there is nothing to allocate
// to, it ends in Abort instead of returning.
void TfrmProjects::ShowAllocation(bool projectMode, int module, double lineAmount, double lineQuantity,
                                  const QString& description, int memoryLineId, int storedLineId,
                                  TDateTime date)
{
    TAllocationRequest r;
    r.ProjectMode = projectMode;
    r.Module = module;
    r.LineAmount = lineAmount;
    r.LineQuantity = lineQuantity;
    r.Description = description;
    r.MemoryLineId = memoryLineId;
    r.StoredLineId = storedLineId;
    r.Date = date;
    if (module == SplitModule::Depreciation && DepreciationState)
        r.Depreciation = DepreciationState();
    FRequest = r;
    Saved = false;
    FLastRowId = 0;
    const bool depreciation = module == SplitModule::Depreciation;
    // A depreciation line is divided by ticks, so the columns for typed percents and quantities
    // are hidden.
    tableViewPERCENT->SetVisible(!depreciation);
    tableViewQUANTITY->SetVisible(!depreciation);
    edtDescription->setText(description);
    edtQuantity->setText(FormatFloat(QStringLiteral("# ### ##0.000;-# ### ##0.000"), lineQuantity));
    edtAmount->setText(FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), lineAmount));
    SetCaption(
        T(projectMode ? QStringLiteral("Project Allocation") : QStringLiteral("Cost Center Allocation")));

    TDatabase& db = *Data->database;
    // Closed while the table name, index and filter are changed, as they differ between the
    // project and cost center modes and between lines.
    tblWork->Close();
    FRows = PrepareAllocation(db, r);
    tblWork->SetDatabase(&db);
    tblWork->SetTableName(WorkingSplitTable(projectMode));
    tblWork->SetIndexFieldNames(QStringLiteral("NAME;ID"));
    tblWork->SetFilter(QStringLiteral("MODULEID=%1 AND DETAILID=%2").arg(module).arg(memoryLineId));
    tblWork->SetFiltered(true);
    tblWork->Open();
    if (FRows.empty()) {
        ShowInMessageWindow(T(QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters)));
        CloseDialog(*this, mrCancel);
        // Leaves by an exception, so EditLineSplit does not go on to ShowModal with an empty grid.
        Abort();
    }
    tblWork->First();
    // Percent is made active even for depreciation, where the column is hidden. Ticks are entered
    // as percents, so the check for the rounding step has to look at the percent total.
    SetActiveColumn(TAllocationColumn::Percent);
    btnOK->setEnabled(AllocationOpenSaveAllowed(Totals(), r.Line()));
}

// Runs the handler with the table cursor on the given row, because CurrentRow finds its row
// through that cursor. If the row is no longer in the table, the entry is dropped without a
// message.
void TfrmProjects::OnRowOf(int id, const std::function<void()>& handler)
{
    if (!tblWork->Active() || tblWork->IsEmpty())
        return;
    // The row the cursor moved to meanwhile (Enter moves on at once) stays the current one.
    const int current = tblWork->FieldByName(QStringLiteral("ID"))->AsInteger();
    if (!tblWork->Locate(QStringLiteral("ID"), id))
        return;
    handler();
    if (current != id)
        tblWork->Locate(QStringLiteral("ID"), current);
}

// Finds the row by ID, not by position, since the table is ordered by NAME and FRows need not be.
// The pointer leads into FRows and is valid only until ShowAllocation fills the list again.
TAllocationRow* TfrmProjects::CurrentRow()
{
    if (!tblWork->Active() || tblWork->IsEmpty())
        return nullptr;
    const int id = tblWork->FieldByName(QStringLiteral("ID"))->AsInteger();
    for (TAllocationRow& r : FRows)
        if (r.Id == id)
            return &r;
    return nullptr;
}

// FRows is the source and the table follows it, so the order matters: write the rows, read them
// back, return to the row, then add up the footer. Without the refresh the grid would keep showing
// the old numbers.
void TfrmProjects::ShowRows(int currentId)
{
    UpdateWorkingRows(*Data->database, FRequest.ProjectMode, FRows);
    tblWork->Refresh();
    tblWork->Locate(QStringLiteral("ID"), currentId);
    tableView->RecalcSummaries();
}

// Makes one share column editable and the other two read-only, since the other two are worked out
// from the number entered. FActive also decides how CellEntered reads a value and which total the
// rounding check looks at.
void TfrmProjects::SetActiveColumn(TAllocationColumn column)
{
    FActive = column;
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);
    const std::pair<TGridColumn*, TAllocationColumn> columns[] = {
        {tableViewPERCENT, TAllocationColumn::Percent},
        {tableViewQUANTITY, TAllocationColumn::Quantity},
        {tableViewSUMMA, TAllocationColumn::Amount}};
    for (const auto& [c, role] : columns) {
        c->SetReadOnly(role != column);
        c->Color = role == column ? window : face;
    }
    tableView->SetFocusedColumn(column == TAllocationColumn::Percent    ? tableViewPERCENT
                                : column == TAllocationColumn::Quantity ? tableViewQUANTITY
                                                                        : tableViewSUMMA);
    // The colors are plain assignments, so a repaint is asked for here.
    tableView->View()->viewport()->update();
}

void TfrmProjects::tableViewPERCENTHeaderClick()
{
    SetActiveColumn(TAllocationColumn::Percent);
}

void TfrmProjects::tableViewQUANTITYHeaderClick()
{
    SetActiveColumn(TAllocationColumn::Quantity);
}

void TfrmProjects::tableViewSUMMAHeaderClick()
{
    // A depreciation line is allocated by ticks only.
    if (FRequest.Module != SplitModule::Depreciation)
        SetActiveColumn(TAllocationColumn::Amount);
}

// Text and numbers go to different overloads of AllocationEntryValue, both with the active column
// and the line. Anything else, such as an invalid QVariant, counts as 0, so clearing a cell takes
// the share off the row.
void TfrmProjects::CellEntered(const QVariant& typed)
{
    const double value = typed.typeId() == QMetaType::QString
                             ? AllocationEntryValue(FActive, typed.toString(), FRequest.Line())
                         : typed.canConvert<double>() && typed.isValid()
                             ? AllocationEntryValue(FActive, typed.toDouble(), FRequest.Line())
                             : 0;
    RecalcRow(FActive, value);
}

// Typed numbers and ticks both end up here. The row is remembered in FLastRowId because the
// rounding step comes later, from the timer, when the cursor may have moved.
void TfrmProjects::RecalcRow(TAllocationColumn column, double value)
{
    TAllocationRow* row = CurrentRow();
    if (!row)
        return;
    RecalcAllocationRow(*row, column, value, FRequest.Line());
    FLastRowId = row->Id;
    ShowRows(row->Id);
    if (Visible())
        tableViewDataControllerSummaryAfterSummary();
    anomaaliatimer->SetEnabled(true);
}

void TfrmProjects::tableViewINUSEPropertiesChange(bool ticked)
{
    // RecalcRow refreshes the table, which may report the tick as changed again; the flag stops
    // that second call from starting another recalculation.
    if (FInCheckChange || !Visible())
        return;
    FInCheckChange = true;
    try {
        if (TAllocationRow* row = CurrentRow()) {
            // Set before the recalculation so that RecalcAllocationRow sees the new tick. A ticked
            // row is entered as 100 percent and an unticked one as 0.
            row->InUse = ticked;
            RecalcRow(TAllocationColumn::Percent, ticked ? 100 : 0);
        }
    } catch (...) {
        // The flag has to be cleared on failure too, or all later ticks would be ignored.
        FInCheckChange = false;
        throw;
    }
    FInCheckChange = false;
}

void TfrmProjects::tableViewDataControllerSummaryAfterSummary()
{
    btnOK->setEnabled(AllocationSaveAllowed(Totals(), FRequest.Line()));
}

void TfrmProjects::anomaaliatimerTimer()
{
    // The rounding step waits until the active column adds up to the line. Before that the
    // difference is a part not yet allocated, not a rounding remainder.
    if (AllocationColumnExact(Totals(), FActive, FRequest.Line()))
        btnYmardaClick();
}

void TfrmProjects::btnYmardaClick()
{
    // FLastRowId is 0 until something is entered, so normally no row is found and an untouched
    // allocation is not adjusted.
    if (!tblWork->Active() || !tblWork->Locate(QStringLiteral("ID"), FLastRowId))
        return;
    TAllocationRow* row = CurrentRow();
    if (!row)
        return;
    // Three shares of 33.33 % add up to 99.99 %; a remainder like this 0.01 is settled on the row
    // entered last.
    AllocationRoundingStep(*row, Totals(), FRequest.Line());
    ShowRows(row->Id);
    if (Visible())
        tableViewDataControllerSummaryAfterSummary();
}

void TfrmProjects::btnOKClick()
{
    // On a line of 0 each share of the amount is 0 as well, so the totals cannot tell one ticked
    // row from several. The ticks are counted instead, and two or more are refused.
    if (FRequest.Module == SplitModule::Depreciation && FRequest.LineAmount == 0) {
        const auto ticked =
            std::count_if(FRows.begin(), FRows.end(), [](const TAllocationRow& r) { return r.InUse; });
        if (ticked >= 2) {
            ShowInMessageWindow(
                T(QLatin1String(FRequest.ProjectMode ? SplitText::OneProject : SplitText::OneCostCenter)));
            btnOK->setEnabled(false);
            return;
        }
    }
    // Saves before closing: if writing or committing throws, the dialog stays open and Saved
    // remains false.
    btnOKiCalcClick();
    CloseDialog(*this, mrOk);
}

void TfrmProjects::btnOKiCalcClick()
{
    // Finishes an edit still open in the table before the rows are written.
    tblWork->CheckBrowseMode();
    // A value posted by Save itself, or typed just before it, has not had its rounding step yet:
    // without it three equal amounts would be kept as 33.33 % each, and every later recompute of
    // the line by percents would fall a cent short.
    anomaaliatimer->Fire();
    UpdateWorkingRows(*Data->database, FRequest.ProjectMode, FRows);
    // Gets the mode, the module and the line but not FRows, so the rows must already be in the
    // working table.
    CommitAllocation(*Data->database, FRequest.ProjectMode, FRequest.Module, FRequest.MemoryLineId);
    // Set only after the commit went through, because EditLineSplit reports success by this flag.
    Saved = true;
    if (IsModal())
        SetModalResult(mrOk);
}

void TfrmProjects::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmProjects::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("108"));
}

// Returns true only after a save, and only then changes sum, so on cancel the caller's amount
// stays as it was. The depreciation state is not taken from request; ShowAllocation asks
// DepreciationState for it.
bool EditLineSplit(QWidget* owner, const TAllocationRequest& request, double& sum)
{
    const char* registerTable = request.ProjectMode ? "PROJECTS" : "EXPENSES";
    // An invalid result means that the register has no rows. Testing this first gives the message
    // without building the dialog; ShowAllocation still has its own check, because the prepared
    // list can turn out empty as well.
    if (!Data->database->ExecuteScalar(QStringLiteral("select ID from %1").arg(QLatin1String(registerTable)))
             .isValid()) {
        ShowInMessageWindow(Data->TranslateText(
            QLatin1String(request.ProjectMode ? SplitText::NoProjects : SplitText::NoCostCenters),
            QLatin1String(ProjectsSection)));
        return false;
    }
    TfrmProjects dialog(owner);
    dialog.ShowAllocation(request.ProjectMode, request.Module, request.LineAmount, request.LineQuantity,
                          request.Description, request.MemoryLineId, request.StoredLineId, request.Date);
    dialog.ShowModal();
    if (!dialog.Saved)
        return false;
    sum = dialog.AmountTotal();
    return true;
}
