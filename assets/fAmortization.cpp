/*
 * Shows one depreciation run at a time and lets the user make, edit, save, delete, print and
 * export runs. While browsing, the grid reads the stored tables; while editing, it reads working
 * copies in memory tables, which the line editor, the split dialogs and the recalculation change
 * until SaveAmortRun stores them. viewmodeClick and editmodeClick switch between the two states.
 * The run on show is the current one of the shared AmortRunSet, so a command moves or reloads that
 * set first and calls viewmodeClick afterwards. Static members and hooks carry the state of the
 * edit to the asset card and the project window, which are separate forms.
 */
#include "assets/fAmortization.h"

#include "app/fDialog.h"
#include "app/fMainStyles.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "app/uReportFiles.h"
#include "assets/fAmortizationOpen.h"
#include "assets/fEditFAsset.h"
#include "assets/uAmortSave.h"
#include "assets/uAmortTables.h"
#include "assets/uFixedAssets.h"
#include "ledger/fProjects.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <tuple>

// Static because the DepreciationState hook reads them without a window at hand. IsNewRun is 1
// while a new run is edited and 0 for an existing one; Split fills the other two just before it
// opens its dialog.
int TfrmAmortization::IsNewRun = 0;
QString TfrmAmortization::SplitPrevRunId;
QString TfrmAmortization::SplitAssetId;

namespace {

// The line grid: one row per line, sorted by method; nothing is typed into it (the line editor and
// the split buttons change a line).
const TDocumentGridColumn AmortizationGridColumns[] = {
    {"cxItemsASSETID", "ASSETID", "Description", 160},
    {"cxItemsPRICE", "PRICE", "Acquisition Cost", 90},
    {"cxItemsVALUELASTYEAR", "VALUELASTYEAR", "Value Last Year", 90},
    {"cxItemsVALUEBEFORE", "VALUEBEFORE", "Value Before", 90},
    {"cxItemsVALUEAFTER", "VALUEAFTER", "Value After", 90},
    {"cxItemsMETHODID", "METHODID", "Depr. Method", 90},
    {"cxItemsPERCENT", "PERCENT", "Rate (%)", 60},
    {"cxItemsPERIODSUM", "PERIODSUM", "Period Expense", 90},
    {"cxItemsDIVISIONID", "DIVISIONID", "Department", 70},
    {"cxItemsLOSSACCOUNTID", "LOSSACCOUNTID", "Depr. Expense Account", 80},
    {"cxItemsAMORTACCOUNTID", "AMORTACCOUNTID", "Accum. Depr. Account", 80},
    {"cxItemsASSETACCOUNTID", "ASSETACCOUNTID", "Asset Account", 80}};

// The run has no open item: the frame's paid copy is named but never opened.
const TDocumentWindowSetup AmortizationWindowSetup = {
    {"frmAmortization", AmortText::Section, LockKind::Depreciation, "grid_amortdetails.ini",
     AmortizationGridColumns},
    {"tblAmort", "AMORT", "srcHAmort", "srcAmort", "tblAmortDetail", "AMORTDETAIL", "AMORTID", "V"},
    {"tblMAmort", AmortWorking::Run, "tblMAmortDetail", AmortWorking::Lines, ""},
    {"", "", 1, AmortText::RunsChanged, ""}};

// The second half of the pattern serves negatives: 1234.5 reads 1,234.50 and -3 reads -3.00, given
// a comma and a point as separators. A null value converts to 0 and reads 0.00.
QString AmortizationMoney(const QVariant& value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value.toDouble());
}

// Stored values end in the same DateToStr that ShowMemory uses for the working run, so the period
// looks alike in both modes.
QString AmortizationDate(const QVariant& value)
{
    return DateToStr(QDateToDate(AmortDate(value)));
}

} // namespace

// Index starts at the last run and moves only if id is found. With Ids 4, 7, 9, id 7 gives index
// 1, while id 0 or a run deleted meanwhile gives index 2, the last. An empty list leaves -1, so
// callers test Current() for 0 before they use it.
void TAmortRunSet::Reload(TDatabase& db, int id)
{
    Ids = AmortRunIds(db);
    Index = int(Ids.size()) - 1;
    for (int k = 0; k < int(Ids.size()); ++k)
        if (Ids[k] == id)
            Index = k;
}

// One set for the whole process, made at the first call. Moving its Index changes what the next
// ShowDocument shows.
TAmortRunSet& AmortRunSet()
{
    static TAmortRunSet set;
    return set;
}

TfrmAmortization::TfrmAmortization(QWidget* owner) : TfrmDocumentWindow(owner, AmortizationWindowSetup)
{
    // These are second names for the tables the frame has already made, not new tables.
    tblAmort = FStoredHeader;
    tblAmortDetail = FStoredLines;
    tblMAmort = FWorkingHeader;
    tblMAmortDetail = FWorkingLines;
    // Runs are removed, not marked deleted; their lines show by method.
    tblAmort->SetFiltered(false);
    tblAmort->SetFilter(QString());
    // METHODID and then ID is also the order of the working lines and of the Excel query, so a
    // line keeps its place between browsing, editing and export.
    tblAmortDetail->SetIndexFieldNames(QStringLiteral("AMORTID;METHODID;ID"));
    tblMAmortDetail->SetIndexFieldNames(QStringLiteral("METHODID;ID"));
    // The frame's header editors a run has no field for.
    edtID = edtONr = edtSum = edtTax = edtRound = edtPaidCash = edtRef = edtRate = edtFine = nullptr;
    datDoc = datDeal = datPayment = nullptr;
    lstCustomer = lstCurrency = lstDivision = lstProject = edtCash = nullptr;
    mem = nullptr;
    tblHeaderCurrencies = tblHeaderDivisions = nullptr;

    BuildBars();
    for (QToolButton* b : {btnNewRecurring, btnRecurring})
        b->hide();
    btnExcel = AddBarButton(PrintBar, "btnExcel", "Excel", [this] { btnExcelClick(); });
    // A print command's drop-down: "Print" (no dialog) and "Save As PDF".
    using TPrintCommand = void (TfrmAmortization::*)(TAmortPrintOutput);
    // The command's type does more than shorten the code: btnBatchClick is overloaded, and
    // TPrintCommand picks the overload that takes an output. The menu pointer comes by reference
    // so that the member itself is set.
    const auto printMenu = [this](QToolButton* b, QMenu*& menu, const char* name, TPrintCommand command) {
        menu = new QMenu(b);
        menu->setObjectName(QLatin1String(name));
        // The pair's second part is captured as output = output, since a structured binding can't
        // be captured by its bare name in C++17.
        for (const auto& [caption, output] : {std::pair{"Print", TAmortPrintOutput::PrintNow},
                                              std::pair{"Save As PDF", TAmortPrintOutput::Pdf}})
            connect(menu->addAction(T(caption)), &QAction::triggered, this,
                    [this, command, output = output] { (this->*command)(output); });
        b->setMenu(menu);
        // With this mode only the arrow opens the menu; a click on the button itself still runs
        // its own command.
        b->setPopupMode(QToolButton::MenuButtonPopup);
    };
    printMenu(btnPrintMain, menPrint, "menPrint", &TfrmAmortization::btnAruanneClick);
    printMenu(btnBatch, menTransaction, "menTransaction", &TfrmAmortization::btnBatchClick);
    // The help bar closes the row of bars (before its stretch).
    HelpBar = new QWidget(this);
    HelpBar->setObjectName(QStringLiteral("Help"));
    new QHBoxLayout(HelpBar);
    HelpBar->layout()->setContentsMargins(0, 0, 0, 0);
    // This relies on the frame putting the row of bars first in the window's layout. If RefreshBar
    // were not in that row, indexOf would give -1 and the help bar would land at the front.
    auto* bars = static_cast<QBoxLayout*>(layout()->itemAt(0)->layout());
    bars->insertWidget(bars->indexOf(RefreshBar) + 1, HelpBar);
    btnHelp = AddBarButton(HelpBar, "btnHelp", "Help", [this] { btnHelpClick(); });
    // Lets the form see keys before the focused control does, which the shortcuts in FormKeyDown
    // need.
    SetKeyPreview(true);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* header = new QHBoxLayout(pnlHeader);
    edtStart = new QLineEdit(pnlHeader);
    edtStart->setObjectName(QStringLiteral("edtStart"));
    edtEnd = new QLineEdit(pnlHeader);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    for (QLineEdit* e : {edtStart, edtEnd})
        e->setReadOnly(true); // a run's period is never typed
    lblNeedsResave = new QLabel(T(AmortText::NeedsResave), pnlHeader);
    lblNeedsResave->setObjectName(QStringLiteral("lblNeedsResave"));
    // The period's two ends, captioned as the run list's columns.
    lblStart = new QLabel(T("From:"), pnlHeader);
    lblStart->setObjectName(QStringLiteral("lblStart"));
    lblStart->setBuddy(edtStart);
    lblEnd = new QLabel(T("To:"), pnlHeader);
    lblEnd->setObjectName(QStringLiteral("lblEnd"));
    lblEnd->setBuddy(edtEnd);
    header->addWidget(lblStart);
    header->addWidget(edtStart);
    header->addWidget(lblEnd);
    header->addWidget(edtEnd);
    header->addWidget(lblNeedsResave);
    header->addStretch();
    ShowHeaderWarning(pnlHeader, lblNeedsResave, false);
    // The cast holds only as long as the frame lays the window out vertically. The header and the
    // body go below what the frame has already added.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(pnlHeader);
    BuildGrid();
    auto* body = new QHBoxLayout;
    body->addWidget(cxItems, 1);
    body->addWidget(DetailNavigation);
    body->addWidget(ViewPanel);
    layout->addLayout(body, 1);
    resize(800, 500);
    setMinimumSize(500, 200);

    // Recalculates the line shown on an open asset card. The card knows only its asset, so the
    // working line is found by ASSETID; the typed method, rate and amount are written to it, the
    // calculation runs on the memory row, and the resulting expense and value after go back into
    // the card's fields. Nothing of the window is captured: the database comes from the global
    // Data.
    TfrmEditFAsset::RecalculateRunLine = [](TfrmEditFAsset& card) {
        if (!Data || !Data->database)
            return;
        TDatabase& db = *Data->database;
        const int id =
            db.ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MAMORTDETAIL WHERE ASSETID = ?"),
                             {card.Values().Id})
                .toInt();
        TAmortLine l = AmortMemoryLine(db, id);
        // An asset with no line in the working run gives id 0 and ends here, before anything is
        // written.
        if (l.Id == 0)
            return;
        // Just the three inputs of the calculation are taken. The department and the accounts wait
        // until btnEditDetailClick sees the card confirmed.
        const TAssetRunLine typed = card.RunLine();
        l.HasMethod = true;
        l.MethodId = typed.Line.MethodId;
        l.Percent = typed.Line.Percent;
        l.PeriodSum = typed.Line.PeriodSum;
        WriteAmortMemoryLine(db, l);
        CalcAmortMemoryLine(db, id);
        // The calculation changes the row in memory, not this copy, so the line has to be read
        // again before its amounts are shown.
        l = AmortMemoryLine(db, id);
        card.edtPeriodSum->setText(AmortizationMoney(l.PeriodSum));
        card.edtValueAfter->setText(AmortizationMoney(l.ValueAfter));
    };
    // The statics are read when the project window asks, not when the hook is set, so they must be
    // up to date before a split dialog opens.
    TfrmProjects::DepreciationState = [] {
        return TDepreciationSplitState{IsNewRun == 1, SplitPrevRunId.toInt(), SplitAssetId.toInt()};
    };
    CreateForm();
}

TfrmAmortization::~TfrmAmortization()
{
    // The hooks are static and would outlive the window, leaving other forms acting as if a run
    // were still being edited. An empty std::function throws if called, so their users have to
    // test them first.
    TfrmEditFAsset::RecalculateRunLine = {};
    TfrmProjects::DepreciationState = {};
}

void TfrmAmortization::BuildGrid()
{
    MakeLineGrid();
    cxItems->SetReadOnly(true);
    // Makes a column show a text from another table in place of the stored id. The list table
    // belongs to the window and is stored in the member passed by reference; it has no database
    // yet, as OpenTables assigns one and opens it.
    const auto lookup = [this](const char* column, TTable*& list, const char* table, const char* shown) {
        list = new TTable(this);
        list->SetTableName(QLatin1String(table));
        list->SetReadOnly(true);
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QLatin1String(shown);
        c->ListDataSet = list;
    };
    lookup("cxItemsASSETID", tblLineAssets, "FASSETS", "NAME");
    lookup("cxItemsDIVISIONID", tblLineDivisions, "DIVISIONS", "CODE");
    lookup("cxItemsLOSSACCOUNTID", tblLineAccounts, "ACCOUNTS", "CODE");
    // These two columns reuse the account list made for the expense account, so the chart of
    // accounts is opened once for the three of them.
    for (const char* column : {"cxItemsAMORTACCOUNTID", "cxItemsASSETACCOUNTID"}) {
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(column));
        c->SetKind(TColumnKind::ckLookup);
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
        c->ListDataSet = tblLineAccounts;
    }
    // 1 and 3 have names of their own, and everything else reads as "Sum", including 2 and an
    // empty method, which converts to 0. The CASE in btnExcelClick follows the same rule, so a
    // change here belongs there too.
    cxItems->ColumnByName(QStringLiteral("cxItemsMETHODID"))->OnGetDisplayText = [this](TGridColumn*, int row,
                                                                                        QString& text) {
        const int method = cxItems->RowValue(row, QStringLiteral("METHODID")).toInt();
        text = method == 1 ? T("Straight-Line") : method == 3 ? T("Proportional") : T("Sum");
    };
    for (const char* money : {"cxItemsPRICE", "cxItemsVALUELASTYEAR", "cxItemsVALUEBEFORE",
                              "cxItemsVALUEAFTER", "cxItemsPERCENT", "cxItemsPERIODSUM"})
        cxItems->ColumnByName(QLatin1String(money))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // The footer: the number of lines and the sums of the amounts.
    for (const auto& [field, kind] :
         {std::pair{"ASSETID", TSummaryKind::skCount}, std::pair{"PRICE", TSummaryKind::skSum},
          std::pair{"VALUEBEFORE", TSummaryKind::skSum}, std::pair{"VALUEAFTER", TSummaryKind::skSum},
          std::pair{"PERIODSUM", TSummaryKind::skSum}}) {
        TGridSummary sum;
        sum.Kind = kind;
        sum.FieldName = QLatin1String(field);
        // The count keeps the grid's default format, since a number of lines needs no decimals.
        if (kind == TSummaryKind::skSum)
            sum.Format = QStringLiteral(",0.00;-,0.00");
        cxItems->AddSummary(sum);
    }
    cxItems->SetFooterVisible(true);
    // The split buttons: "C" cost centres, "P" projects; a line with a split has its cell painted.
    for (const auto& [name, caption, projects] :
         {std::tuple{"cxItemsExpensesButton", "C", false}, std::tuple{"cxItemsProjectButton", "P", true}}) {
        TGridColumn* c = cxItems->AddColumn(QLatin1String(name), QString(), QLatin1String(caption), 22);
        c->SetKind(TColumnKind::ckButton);
        c->ButtonCaption = QStringLiteral("...");
        // The flag is captured by value, because the loop variable is long gone when the button is
        // clicked.
        c->OnButtonClick = [this, projects = projects](TGridColumn*) {
            projects ? btnPPropertiesButtonClick() : btnCPropertiesButtonClick();
        };
    }
    // Set column by column so that the button columns are left out and can still be clicked.
    for (TGridColumn* c : cxItems->Columns())
        if (c->Kind() != TColumnKind::ckButton)
            c->SetReadOnly(true);
    // The first column's ellipsis, a double click and Enter open the line editor (while editing).
    TGridColumn* edit = cxItems->AddColumn(QStringLiteral("cxItemsEditButton"), QString(), QString(), 22);
    edit->SetKind(TColumnKind::ckButton);
    edit->ButtonCaption = QStringLiteral("...");
    edit->OnButtonClick = [this](TGridColumn*) { btnEditDetailClick(); };
    // The column is appended like the others and then moved to the front, which shifts the data
    // columns one place to the right. Code that needs a column should ask for it by name, not by
    // position.
    edit->SetIndex(0);
    PaintSplitCells();
    // The main window's row styles: the editing ones while a run is made or changed, the disabled
    // look while a stored run is shown; the split cells keep their colour over either.
    cxItems->OnCellStyle = [this, splitCells = cxItems->OnCellStyle](TDBGrid* grid, int row,
                                                                     TGridColumn* column, QColor& background,
                                                                     QColor& text, QFont& font) {
        SharedGridCellStyle(*grid, row, column, Editing() ? TGridStyleSet::Normal : TGridStyleSet::Disabled,
                            false, background, text);
        splitCells(grid, row, column, background, text, font);
    };
    cxItems->OnDblClick = [this](TDBGrid*) { btnEditDetailClick(); };
    cxItems->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        // Outside an edit, Enter is left unhandled and keeps whatever meaning the grid gives it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && Editing()) {
            btnEditDetailClick();
            handled = true;
        }
    };
}

QString TfrmAmortization::T(const char* text) const
{
    return TfrmDocumentWindow::T(QLatin1String(text));
}

// Gathers user, right, country and currency anew for each command, so a change of company or user
// is picked up. A part whose source object is missing keeps its default.
TAmortContext TfrmAmortization::Context() const
{
    TAmortContext c;
    if (Localization) {
        c.CountryKind = Localization->GetCountryKind();
        c.EuroDate = DateToQDate(Localization->EuroDate);
    }
    if (frmUserLogin) {
        c.User = frmUserLogin->UserValue(QStringLiteral("USERNAME"));
        c.Right = frmUserLogin->UserValue(QStringLiteral("FIXEDASSETDEPRECIATIONSE"));
    }
    if (Data) {
        // The working tables must exist before AmortMemoryRun can read them, and this may be
        // called before any edit. False keeps their rows, so an edit in progress isn't lost.
        PrepareAmortWorkingTables(*Data->database, false);
        // The base currency is the one valid at the end of the working run's period, not today's.
        c.BaseCurrencyId = Data->GetBaseCurrencyId(QDateToDate(AmortMemoryRun(*Data->database).End));
        c.Translate = [](const QString& text) {
            return Data->TranslateText(text, QLatin1String(AmortText::Section));
        };
    }
    return c;
}

// The id belongs to the memory row, not to the stored line. 0 means no line: not editing, table
// closed or empty. Callers pass it on or test it without further checks.
int TfrmAmortization::CurrentLine() const
{
    if (!Editing() || !tblMAmortDetail->Active() || tblMAmortDetail->IsEmpty())
        return 0;
    return tblMAmortDetail->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmAmortization::SetCurrentLine(int memoryId)
{
    // 0 is ignored, so the result of CurrentLine can be handed back here without a test.
    if (memoryId != 0 && tblMAmortDetail->Active())
        tblMAmortDetail->Locate(QStringLiteral("ID"), memoryId);
}

void TfrmAmortization::PrepareWorkingCopies(TDatabase& database, bool empty)
{
    PrepareAmortWorkingTables(database, empty);
}

void TfrmAmortization::OpenTables()
{
    // On the company open now (the window outlives a change of company).
    for (TTable* table :
         {tblAmort, tblAmortDetail, tblBatches, tblLineAssets, tblLineAccounts, tblLineDivisions}) {
        // The table is closed before its database changes, and the Active test below then opens it
        // on the new one. A table that stays on the same database is only refreshed.
        if (table->Database() != Data->database) {
            table->Close();
            table->SetDatabase(Data->database);
        }
        if (table->Active())
            table->Refresh();
        else
            table->Open();
    }
    OpenMemoryTables();
}

void TfrmAmortization::OpenMemoryTables()
{
    // The run has no open item: only the run's and the lines' copies.
    PrepareWorkingCopies(*Data->database, false);
    // Opened on first use and refreshed later, so the tables show what was written to memory with
    // SQL behind their backs.
    for (TMemTable* table : {tblMAmort, tblMAmortDetail})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
}

void TfrmAmortization::FormCreate()
{
    // Clears the flags of the window, among them FirstShowDone, so the next FormShow loads the run
    // list again.
    State = {};
    if (!Data || !Data->database)
        return;
    Data->TranslateForm(this, QLatin1String(AmortText::Section));
    // Set after the form's general translation, so this caption is the one that stays.
    SetCaption(T("Fixed Asset Depreciation"));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    if (GridLayoutKept())
        cxItems->RestoreLayout(GridLayoutPath()); // errors leave the design
    // Done after the layout is restored, so the captions follow the current language whatever the
    // layout file brought.
    TranslateGridColumns();
}

void TfrmAmortization::FormShow()
{
    if (!Data || !Data->database)
        return;
    // Department, C and P only where the company has them; the country hides one value column.
    TDatabase& db = *Data->database;
    // One id is enough: the scalar is a valid value if the table has at least one row. The name
    // goes straight into the SQL text, so only literals may be passed.
    const auto any = [&db](const char* table) {
        return db.ExecuteScalar(QStringLiteral("SELECT ID FROM %1").arg(QLatin1String(table))).isValid();
    };
    const QString country = Localization ? Localization->Country : QString();
    const auto show = [this](const char* column, bool visible) {
        cxItems->ColumnByName(QLatin1String(column))->SetVisible(visible);
    };
    // FI goes without the acquisition cost and EE without last year's value; any other country
    // shows both. Hidden columns are also left out of the Excel export and, for the department, of
    // the printouts.
    show("cxItemsPRICE", country != QLatin1String("FI"));
    show("cxItemsVALUELASTYEAR", country != QLatin1String("EE"));
    show("cxItemsDIVISIONID", HasOwnDivisions(db));
    show("cxItemsExpensesButton", any("EXPENSES"));
    show("cxItemsProjectButton", any("PROJECTS"));
    // Only the first show jumps to the last run. Later shows of the same window keep the run and
    // the state it was hidden with.
    if (!State.FirstShowDone) {
        State.FirstShowDone = true;
        AmortRunSet().Reload(db, 0);
        viewmodeClick();
    }
}

void TfrmAmortization::FormClose(TCloseAction& action)
{
    CloseDocumentForm();
    // The window is hidden rather than destroyed, so its state, its run list and the static hooks
    // remain for the next show.
    action = TCloseAction::caHide;
}

void TfrmAmortization::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // Each shortcut also asks whether its button is enabled, so a key can't start a command that
    // the current mode has switched off.
    if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        Action1Execute();
        handled = true;
    } else if (((ctrl && key->key() == Qt::Key_S) || key->key() == Qt::Key_F10) && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        btnHelpClick();
        handled = true;
    }
}

void TfrmAmortization::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("6"));
}

void TfrmAmortization::FormCloseQuery(bool& canClose)
{
    // SaveDocument sets this flag when it succeeds. Clearing it first means that a true value
    // afterwards comes from a save made during this very close.
    SaveWentThrough = false;
    TfrmDocumentWindow::FormCloseQuery(canClose);
}

// ---------------------------------------------------------------- Showing

void TfrmAmortization::ShowDocument()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    // The tables are refreshed before the run is looked up, so one that another user has deleted
    // is not found and the window goes blank instead of showing old rows.
    OpenTables();
    const int id = AmortRunSet().Current();
    if (id == 0 || !LocateDocument(id)) {
        ClearEmptyList();
        return;
    }
    ShowStoredTables();
    srcDetails->SetEnabled(true);
    edtStart->setText(AmortizationDate(tblAmort->FieldByName(QStringLiteral("PeriodStart"))->AsVariant()));
    edtEnd->setText(AmortizationDate(tblAmort->FieldByName(QStringLiteral("PeriodEnd"))->AsVariant()));
    // The button carries the batch's description as its caption. A run with a blank description
    // has no voucher to print, so the button is disabled.
    btnBatch->setText(tblAmort->FieldByName(QStringLiteral("BATCHINFO"))->AsString());
    btnBatch->setEnabled(!btnBatch->text().trimmed().isEmpty());
    // The count is kept for ShowsStoredLines, which later compares it with the database.
    FShownLines = tblAmortDetail->RecordCount();
    // Kept as a member because StartNewDocument hands the warning on to the run it begins.
    FHeaderRed = AmortRunNeedsResave(db, id);
    ShowHeaderWarning(pnlHeader, lblNeedsResave, FHeaderRed);
}

void TfrmAmortization::ClearEmptyList()
{
    // viewmodeClick has already enabled some of these buttons when it calls ShowDocument, so with
    // no run to show they are switched off again here.
    for (QToolButton* b : {btnEdit, btnOpen, btnDelete, btnPrev, btnNext, btnPrintMain, btnPreview, btnBatch})
        b->setEnabled(false);
    btnBatch->setText(QString());
    ShowStoredTables();
    srcDetails->SetEnabled(false);
    edtStart->clear();
    edtEnd->clear();
    FShownLines = 0;
    FHeaderRed = false;
    ShowHeaderWarning(pnlHeader, lblNeedsResave, false);
}

void TfrmAmortization::ShowMemory()
{
    TDatabase& db = *Data->database;
    // Noted before the tables are refreshed, as that may move the cursor; SetCurrentLine at the
    // end returns to the same line. Without it, the user could be thrown to another line after
    // each change.
    const int current = CurrentLine();
    OpenMemoryTables();
    tblLineAssets->Refresh();
    const TAmortRunHeader run = AmortMemoryRun(db);
    edtStart->setText(DateToStr(QDateToDate(run.Start)));
    edtEnd->setText(DateToStr(QDateToDate(run.End)));
    SetCurrentLine(current);
}

TfrmDocumentList& TfrmAmortization::DocumentList()
{
    // Nothing of the frame that the run window uses asks for it (see the place hooks).
    throw std::logic_error("the depreciation runs have no document list");
}

TfrmDocumentList::TPlace TfrmAmortization::PlaceInList(int id)
{
    // Row is -1 for a run that isn't in the set. With Ids 4, 7, 9, id 7 gives row 1 of 3.
    const TAmortRunSet& set = AmortRunSet();
    const auto at = std::find(set.Ids.begin(), set.Ids.end(), id);
    return {at == set.Ids.end() ? -1 : int(at - set.Ids.begin()), int(set.Ids.size())};
}

int TfrmAmortization::StepInListFrom(int id, int step)
{
    TAmortRunSet& set = AmortRunSet();
    const TfrmDocumentList::TPlace place = PlaceInList(id);
    const int next = place.Row + step;
    // Returning 0 means no move, and Index then stays as it was. From the last of three runs, a
    // step of 1 gives 3, which is not below the count. Row needs its own test: an unknown run has
    // row -1, and a step of 1 would otherwise land on the first run.
    if (place.Row < 0 || next < 0 || next >= place.Count)
        return 0;
    set.Index = next;
    return set.Current();
}

int TfrmAmortization::ReadListAgain()
{
    TAmortRunSet& set = AmortRunSet();
    // The current id is passed as an argument, so it is known before the list is replaced. If that
    // run has vanished, Reload falls back to the last one.
    set.Reload(*Data->database, set.Current());
    if (FRunList)
        FRunList->btnRefreshClick();
    return set.Current();
}

void TfrmAmortization::DocumentReached()
{
    viewmodeClick();
    // The open run list follows the window, so its highlighted row is the run just shown.
    if (FRunList)
        FRunList->FocusRun(AmortRunSet().Current());
}

// ---------------------------------------------------------------- Modes

void TfrmAmortization::viewmodeClick()
{
    if (!Data || !Data->database)
        return;
    // The order matters: the buttons are enabled first, ShowDocument may then disable them for an
    // empty list, and SetPrevNext comes last, when the current run is settled.
    BrowseBars();
    btnRefresh->setEnabled(true);
    for (QToolButton* b : {btnPrintMain, btnPreview})
        b->setEnabled(true);
    if (FRunList)
        FRunList->Grid->setEnabled(true);
    SplitButtonsShown(false);
    ShowDocument();
    SetPrevNext();
}

void TfrmAmortization::editmodeClick()
{
    EditBarsStart();
    EditBarsReady();
    // The run list can't be used to pick another run during an edit; viewmodeClick enables it
    // again.
    if (FRunList)
        FRunList->Grid->setEnabled(false);
    SplitButtonsShown(true);
    // The grid is switched to the working tables before ShowMemory refreshes them and restores the
    // current line.
    ShowWorkingTables();
    srcDetails->SetEnabled(true);
    ShowMemory();
}

void TfrmAmortization::SplitButtonsShown(bool shown)
{
    // A stored run's splits are changed only through an edit.
    for (const char* column : {"cxItemsExpensesButton", "cxItemsProjectButton"})
        cxItems->ColumnByName(QLatin1String(column))->ShowButtons = shown;
}

void TfrmAmortization::btnRefreshDataClick()
{
    // Only the list of ids is read again. Nothing is redrawn, so a caller that wants to see the
    // result calls viewmodeClick itself.
    if (Data && Data->database)
        AmortRunSet().Reload(*Data->database, AmortRunSet().Current());
}

// ---------------------------------------------------------------- Commands

bool TfrmAmortization::TellBeginRefusal(const QString& shownStart)
{
    // An empty refusal means the edit has begun. Otherwise the user is told here, and true tells
    // the caller to stop.
    if (FBegun.Refusal.isEmpty())
        return false;
    // The refusal is itself the text constant, so comparing it also picks the wording. The lock
    // and deletion messages come in two halves, with the holder's name or the run's start date
    // between them.
    if (FBegun.Refusal == QLatin1String(AmortText::LockedAfter))
        Say(T(AmortText::LockedBefore) + FBegun.Holder + T(AmortText::LockedAfter));
    else if (FBegun.Refusal == QLatin1String(AmortText::NoRightNew))
        Say(Data->TranslateText(FBegun.Refusal, QStringLiteral("Data")));
    else if (FBegun.Refusal == QLatin1String(AmortText::DeletedAfter)) {
        Say(T(AmortText::DeletedBefore) + shownStart + T(AmortText::DeletedAfter));
        // The run on show is gone from the database, so the list is read again and the window
        // moves to the last remaining run.
        AmortRunSet().Reload(*Data->database, 0);
        viewmodeClick();
    } else
        Say(T(FBegun.Refusal.toLatin1().constData()));
    return true;
}

bool TfrmAmortization::StartNewDocument()
{
    TDatabase& db = *Data->database;
    if (FRunList)
        FRunList->ClearGridFilter();
    btnRefreshDataClick();
    viewmodeClick();
    // Taken after viewmodeClick has refreshed the flag. It can't be put into FBegun yet, as
    // BeginNewAmortRun replaces that structure as a whole.
    const bool red = FHeaderRed;
    try {
        FBegun = BeginNewAmortRun(db, Context(), *Lock, AmortRunSet().Current());
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        // Neither the mode nor the new-run flags have been changed yet, so the window simply stays
        // in browsing.
        return false;
    }
    if (TellBeginRefusal(edtStart->text()))
        return false;
    // The new run starts with the header as the latest run shows it.
    FBegun.HeaderRed = red;
    // Two flags say the same thing to different readers: SaveDocument tests justadded, while the
    // split code and the project window's hook read IsNewRun. They have to be set together.
    justadded = QStringLiteral("YES");
    IsNewRun = 1;
    // Remembered until the save, where it is passed to SaveAmortRun.
    NoQualifyingAssets = FBegun.NoQualifyingAssets;
    editmodeClick();
    // ShowMemory tries to keep the current line, so a new run is moved to its first line
    // explicitly.
    tblMAmortDetail->First();
    return true;
}

void TfrmAmortization::btnEditClick()
{
    TDatabase& db = *Data->database;
    if (FRunList)
        FRunList->ClearGridFilter();
    const int id = AmortRunSet().Current();
    if (id == 0)
        return;
    try {
        // The result covers both a refusal and the details the save needs later. An exception
        // leaves the window browsing the stored run.
        FBegun = BeginEditAmortRun(db, Context(), *Lock, id);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    if (TellBeginRefusal(edtStart->text()))
        return;
    FBegun.HeaderRed = false; // an edited run is saved in order
    ShowHeaderWarning(pnlHeader, lblNeedsResave, false);
    justadded = QStringLiteral("NO");
    IsNewRun = 0;
    NoQualifyingAssets = FBegun.NoQualifyingAssets;
    editmodeClick();
}

// There are three ways out: an exception or a refusal returns false with the edit still open, and
// success leaves the edit and shows the stored run. True is returned only in the last case.
bool TfrmAmortization::SaveDocument()
{
    if (!Editing())
        return false;
    TDatabase& db = *Data->database;
    TAmortSaveResult r;
    try {
        r = SaveAmortRun(
            db, Context(),
            {justadded == QLatin1String("YES"), Lock->DocumentId(), NoQualifyingAssets, FBegun.HeaderRed});
    } catch (const Exception& e) {
        // The edit, its memory copy, its splits and its lock stay: the user may save again.
        LogProblem(e);
        Say(e.Message());
        // btnOpenClick, btnPrevClick and btnNextClick check this flag after asking to save, so a
        // failed save keeps the user on the run being edited.
        State.SaveFailed = true;
        return false;
    }
    if (!r.Saved()) {
        State.SaveFailed = true;
        // The two split refusals have their wording in the "Projects" section, so they are
        // translated there rather than through T.
        const bool split = r.Refusal == QLatin1String(SplitText::NoProjects) ||
                           r.Refusal == QLatin1String(SplitText::NoCostCenters);
        Say(split ? Data->TranslateText(r.Refusal, QStringLiteral("Projects"))
                  : T(r.Refusal.toLatin1().constData()));
        if (r.FocusStart)
            edtStart->setFocus();
        // The save reports the memory id of the incomplete line. The cursor goes to it and its
        // editor opens at once, so the user can fill in what is missing.
        if (r.Refusal == QLatin1String(AmortText::RequiredFields)) {
            SetCurrentLine(r.Line);
            btnEditDetailClick();
        }
        return false;
    }
    State.SaveFailed = false;
    SaveWentThrough = true;
    // The lock is given up only after the run is stored; until then no other user should be able
    // to start an edit of it.
    Lock->Release();
    justadded = QStringLiteral("NO");
    // Reloading with the saved id makes a newly made run the current one, and viewmodeClick then
    // shows that run from the stored tables.
    AmortRunSet().Reload(db, r.RunId);
    viewmodeClick();
    return true;
}

void TfrmAmortization::btnSaveClick()
{
    SaveDocument();
}

void TfrmAmortization::btnCancelClick()
{
    // The splits held in memory are dropped with the edit, so they can't turn up in the next one.
    // Without an open database this step is skipped, but the lock is still released below.
    if (Data && Data->database)
        DropAmortSplitMemory(*Data->database);
    justadded = QStringLiteral("NO");
    ReleaseEditLock();
}

void TfrmAmortization::doDelete()
{
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    if (id == 0)
        return;
    // Refusals that need no answer from the user come first, then the lock, and the question last,
    // so nobody confirms a deletion that could not go ahead anyway.
    const QString refusal = AmortDeleteRefusal(db, Context(), id);
    if (!refusal.isEmpty()) {
        if (refusal == QLatin1String(AmortText::DeletedAfter))
            Say(T(AmortText::DeletedBefore) + edtStart->text() + T(AmortText::DeletedAfter));
        else if (refusal == QLatin1String(AmortText::NoRightDelete))
            Say(Data->TranslateText(refusal, QStringLiteral("Data")));
        else
            Say(T(refusal.toLatin1().constData()));
        return;
    }
    QString holder;
    if (!AmortLockFreeForDelete(db, *Lock, id, &holder)) {
        Say(T(AmortText::LockedBefore) + holder + T(AmortText::LockedDeleteAfter));
        return;
    }
    // Yes is the first button and gives 1; any other answer leaves the run alone.
    if (ShowDialog(T("Confirmation..."), T(AmortText::DeleteQuestion), 0, {T("Yes"), T("No")}) != 1)
        return;
    try {
        // The lock is checked again within the deletion, since another user may have opened the
        // run while the question stood on the screen. In that case holder names that user.
        const QString refused = DeleteAmortRun(db, id, Lock, &holder);
        if (refused == QLatin1String(AmortText::LockedDeleteAfter))
            Say(T(AmortText::LockedBefore) + holder + T(AmortText::LockedDeleteAfter));
        else if (!refused.isEmpty())
            Say(T(refused.toLatin1().constData()));
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
    // Done after a failure too, so the window shows what the database holds now. Id 0 leads to the
    // last run.
    AmortRunSet().Reload(db, 0);
    viewmodeClick();
}

void TfrmAmortization::btnOpenClick()
{
    AskSaveChanges();
    // With the save refused, the window stays on the edit and the list is not opened.
    if (State.SaveFailed)
        return;
    TfrmAmortizationOpen& list = RunList();
    list.Show();
    list.FocusRun(AmortRunSet().Current());
}

void TfrmAmortization::btnPrevClick()
{
    AskSaveChanges();
    // At either end of the list StepInListFrom gives 0, and the run on show stays.
    if (!State.SaveFailed)
        StepInList(-1);
}

void TfrmAmortization::btnNextClick()
{
    AskSaveChanges();
    if (!State.SaveFailed)
        StepInList(1);
}

TfrmAmortizationOpen& TfrmAmortization::RunList()
{
    // Made on first use and owned by this window. Other methods therefore test FRunList for null,
    // as the list may never have been opened.
    if (!FRunList)
        FRunList = new TfrmAmortizationOpen(this, *this);
    return *FRunList;
}

void TfrmAmortization::ShowRun(int id)
{
    // A run can't be swapped while another is being edited, so the request is ignored then.
    if (Editing() || !Data || !Data->database)
        return;
    TAmortRunSet& set = AmortRunSet();
    const auto at = std::find(set.Ids.begin(), set.Ids.end(), id);
    // An id the set doesn't know may be a run stored since the last read, so the list is read
    // again. If it isn't there either, Reload settles on the last run.
    if (at == set.Ids.end())
        set.Reload(*Data->database, id);
    else
        set.Index = int(at - set.Ids.begin());
    viewmodeClick();
}

// Tells whether the window still matches the database, judged by the number of lines. If 12 lines
// are shown and another user's save left 11, the answer is false. During an edit the answer is
// true, since the grid shows the working copy and not the stored lines.
bool TfrmAmortization::ShowsStoredLines() const
{
    if (Editing() || !Data || !Data->database)
        return true;
    TDatabase& db = *Data->database;
    const int id = AmortRunSet().Current();
    if (id == 0)
        return FShownLines == 0;
    // Selecting from AMORT with the count as a subquery separates two cases: a deleted run gives
    // no row at all, while a run without lines gives a row with 0.
    const auto run = db.ExecuteRows(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM AMORTDETAIL WHERE AMORTID = ?) FROM AMORT WHERE ID = ?"),
        {id, id});
    return !run.empty() && run.front()[0].toInt() == FShownLines;
}

bool TfrmAmortization::SaveBeforePrint()
{
    if (Editing())
        btnSaveClick();
    // A refused or failed save leaves the window in the edit, so this gives false and nothing is
    // printed.
    return !Editing();
}

// Period and caption come from what the window shows, so the run to be printed must be the one on
// show. SaveBeforePrint ensures that by ending an edit first.
TAmortPrintSetup TfrmAmortization::PrintSetup() const
{
    TAmortPrintSetup s;
    s.CountryKind = Localization ? Localization->GetCountryKind() : 0;
    s.CompanyName = Data ? Data->GetCompanyName() : QString();
    s.Caption = Caption();
    s.StartText = edtStart->text();
    s.EndText = edtEnd->text();
    s.ShowDepartment = cxItems->ColumnByName(QStringLiteral("cxItemsDIVISIONID"))->Visible();
    s.Translate = [this](const QString& text) {
        return Data ? Data->TranslateText(text, QLatin1String(AmortText::Section)) : text;
    };
    return s;
}

void TfrmAmortization::PrintClick(bool preview)
{
    btnAruanneClick(preview ? TAmortPrintOutput::Preview : TAmortPrintOutput::Print);
}

void TfrmAmortization::btnBatchClick()
{
    btnBatchClick(TAmortPrintOutput::Preview);
}

void TfrmAmortization::btnAruanneClick(TAmortPrintOutput output)
{
    if (!SaveBeforePrint() || AmortRunSet().Current() == 0)
        return;
    try {
        // The current run is asked for after the save, because a new run gets its stored id only
        // there.
        AmortPrinting(*this).PrintReport(*Data->database, AmortRunSet().Current(), output, PrintSetup());
    } catch (const EModalUnanswered&) {
        // Passed on to the caller instead of being logged and told to the user like the other
        // errors.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}

void TfrmAmortization::btnBatchClick(TAmortPrintOutput output)
{
    if (!SaveBeforePrint() || AmortRunSet().Current() == 0)
        return;
    TDatabase& db = *Data->database;
    // Batch and description are read from the stored run rather than from the button's caption. If
    // the run has vanished, batch 0 and an empty text are passed on.
    const auto run = db.ExecuteRows(QStringLiteral("SELECT BATCHID, BATCHINFO FROM AMORT WHERE ID = ?"),
                                    {AmortRunSet().Current()});
    try {
        AmortPrinting(*this).PrintVoucher(db, run.empty() ? 0 : run.front()[0].toInt(),
                                          run.empty() ? QString() : run.front()[1].toString(), output,
                                          PrintSetup());
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
    }
}

void TfrmAmortization::btnExcelClick()
{
    TDatabase& db = *Data->database;
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    options.InitialDir = DesktopFolder();
    options.FileName =
        QDir(options.InitialDir)
            .filePath(CleanTransactionFileName(Caption() + QLatin1Char(' ') + edtStart->text() +
                                               QStringLiteral(" - ") + edtEnd->text()) +
                      QStringLiteral(".xlsx"));
    if (!TModalHub::SaveFileDialog(options))
        return;
    // During an edit the working lines are exported, unsaved changes included. The memory table
    // holds just one run and so needs no condition; the stored table is narrowed to the current
    // run.
    const bool memory = Editing();
    const QString where = memory ? QString() : QStringLiteral("WHERE d.AMORTID = :RUN ");
    // The values follow the order in which the parameters first appear in the text: M1, M3, M2,
    // then RUN, which is there only with the condition. That is why "Proportional" stands before
    // "Sum". The left joins keep a line whose department or account is empty.
    const auto lines = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT f.NAME AS NAME, d.PRICE AS PRICE, d.VALUELASTYEAR AS VALUELASTYEAR, d.VALUEBEFORE AS "
            "VALUEBEFORE, d.VALUEAFTER AS VALUEAFTER, CASE WHEN d.METHODID = 1 THEN CAST(:M1 AS VARCHAR(60)) "
            "WHEN d.METHODID = 3 THEN CAST(:M3 AS VARCHAR(60)) ELSE CAST(:M2 AS VARCHAR(60)) END AS METHOD, "
            "d.PERCENT AS PERCENT, d.PERIODSUM AS PERIODSUM, dv.CODE AS DIVISION, a1.CODE AS LOSSACCOUNT, "
            "a2.CODE AS AMORTACCOUNT, a3.CODE AS ASSETACCOUNT FROM %1 d LEFT JOIN FASSETS f ON f.ID = "
            "d.ASSETID LEFT JOIN DIVISIONS dv ON dv.ID = d.DIVISIONID LEFT JOIN ACCOUNTS a1 ON a1.ID = "
            "d.LOSSACCOUNTID LEFT JOIN ACCOUNTS a2 ON a2.ID = d.AMORTACCOUNTID LEFT JOIN ACCOUNTS a3 ON "
            "a3.ID "
            "= d.ASSETACCOUNTID %2ORDER BY d.METHODID, d.ID")
            .arg(memory ? QStringLiteral("memory.MAMORTDETAIL") : QStringLiteral("AMORTDETAIL"), where),
        memory ? QVariantList{T("Straight-Line"), T("Proportional"), T("Sum")}
               : QVariantList{T("Straight-Line"), T("Proportional"), T("Sum"), AmortRunSet().Current()});
    // A grid that is never shown serves as the exporter. It is declared after the query and so
    // destroyed before it, and the data source goes with it as its child.
    TDBGrid sheet(nullptr, QStringLiteral("cxExport"));
    sheet.SetDataSource(new TDataSource(lines.get(), &sheet));
    const char* const fields[] = {"NAME",       "PRICE",       "VALUELASTYEAR", "VALUEBEFORE",
                                  "VALUEAFTER", "METHOD",      "PERCENT",       "PERIODSUM",
                                  "DIVISION",   "LOSSACCOUNT", "AMORTACCOUNT",  "ASSETACCOUNT"};
    // The columns as the line grid shows them, in the grid's design order.
    for (int k = 0; k < int(std::size(fields)); ++k) {
        // The two arrays are matched by position: field 5, METHOD, takes the caption and
        // visibility of the sixth grid column. A column added to or moved in one array needs the
        // same change in the other, and in the amount indexes below.
        const TDocumentGridColumn& shown = AmortizationGridColumns[k];
        if (!cxItems->ColumnByName(QLatin1String(shown.Name))->Visible())
            continue;
        TGridColumn* c = sheet.AddColumn(QStringLiteral("col") + QLatin1String(fields[k]),
                                         QLatin1String(fields[k]), T(shown.Caption));
        // Amounts keep their cents; the rate (column 6) goes out as the number it is.
        if (k == 1 || k == 2 || k == 3 || k == 4 || k == 7)
            c->SetDisplayFormat(QStringLiteral("0.00"));
    }
    const QString path = WithSheetExtension(options.FileName);
    try {
        // A file that can't be written, for instance because it is open elsewhere, ends the
        // command here, before an attempt to open it.
        sheet.ExportToXlsx(path);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    OpenWithDesktop(path, {QStringLiteral("file")});
}

void TfrmAmortization::btnCalcInMemClick()
{
    if (const int id = CurrentLine(); id != 0 && Editing()) {
        CalcAmortMemoryLine(*Data->database, id);
        // The calculation works on the memory row directly, so the grid has to be refreshed to
        // show it.
        ShowMemory();
    }
}

void TfrmAmortization::btnEditDetailClick()
{
    if (!Editing())
        return;
    TDatabase& db = *Data->database;
    const int id = CurrentLine();
    // Kept unchanged until the end: the split check below needs the amount the line had before the
    // card opened.
    const TAmortLine before = AmortMemoryLine(db, id);
    if (before.Id == 0)
        return;
    const TAmortRunHeader run = AmortMemoryRun(db);
    TAssetRunLine shown;
    shown.Price = before.Price;
    // The card's field for the last depreciation shows the period of the run being edited.
    shown.Line.LastAmort =
        DateToStr(QDateToDate(run.Start)) + QStringLiteral(" - ") + DateToStr(QDateToDate(run.End));
    shown.Line.ValueLastYear = before.ValueLastYear;
    shown.Line.ValueBefore = before.ValueBefore;
    shown.Line.ValueAfter = before.ValueAfter;
    shown.Line.Percent = before.Percent;
    shown.Line.PeriodSum = before.PeriodSum;
    shown.Line.MethodId = before.MethodId;
    shown.Line.DivisionId = before.DivisionId;
    shown.Line.LossAccountId = before.LossAccountId;
    shown.Line.AmortAccountId = before.AmortAccountId;
    shown.Line.AssetAccountId = before.AssetAccountId;
    TfrmEditFAsset card(this, TAssetCardMode::RunLine);
    try {
        card.LoadRunLine(LoadFixedAsset(db, before.AssetId), shown);
    } catch (const Exception& e) {
        Say(T(e.Message().toLatin1().constData()));
        return;
    }
    card.ShowModal();
    // Any way of leaving the card other than OK skips the write-back below.
    if (card.indi != QLatin1String("ok"))
        return;
    const TAssetRunLine typed = card.RunLine();
    // Read again rather than taken from the earlier copy, since the recalculation hook may have
    // written to this row while the card was open.
    TAmortLine l = AmortMemoryLine(db, id);
    l.HasMethod = true;
    l.MethodId = typed.Line.MethodId;
    l.Percent = typed.Line.Percent;
    l.PeriodSum = typed.Line.PeriodSum;
    l.DivisionId = typed.Line.DivisionId;
    l.LossAccountId = typed.Line.LossAccountId;
    l.AmortAccountId = typed.Line.AmortAccountId;
    l.AssetAccountId = typed.Line.AssetAccountId;
    WriteAmortMemoryLine(db, l);
    CalcAmortMemoryLine(db, id);
    // The calculation may have changed the amount, and the checks below need the result, not what
    // was typed.
    l = AmortMemoryLine(db, id);
    // With method 2 the user types the amount itself. If it exceeds what is left, the user is
    // told: 500.00 typed against a value of 320.00 compares as 50000 to 32000. Whole cents keep
    // binary fractions from tipping the comparison.
    if (l.MethodId == 2 && MoneyCents(typed.Line.PeriodSum) > MoneyCents(l.ValueBefore))
        Say(T(AmortText::ExpenseCut));
    // A line that charges now where it charged nothing keeps its saved split: recomputed at save.
    if (before.PeriodSum == 0 && l.PeriodSum != 0) {
        for (const bool projects : {true, false}) {
            const char* table = projects ? "SPROJECTS" : "SEXPENSES";
            const bool saved =
                db.ExecuteScalar(QStringLiteral("SELECT 1 FROM %1 WHERE MODULEID = 6 AND DETAILID = ?")
                                     .arg(QLatin1String(table)),
                                 {l.AutoId})
                    .isValid();
            // A reference to the matching field, so one loop body serves both kinds of split and
            // changes the line itself.
            double& sum = projects ? l.ProjectSum : l.ExpenseSum;
            // The -1 is a mark, not an amount. A line going from 0 to 25.00 with stored cost
            // centre rows and an ExpenseSum of 0 gets -1 there; a sum already present is left as
            // it is.
            if (saved && sum == 0)
                sum = -1;
        }
        WriteAmortMemoryLine(db, l);
    }
    ShowMemory();
}

// Opens the split dialog for the current line, for projects or for cost centres, and notes the
// total in the working line. It does nothing outside an edit or without a line.
void TfrmAmortization::Split(bool projects)
{
    if (!Editing())
        return;
    TDatabase& db = *Data->database;
    TAmortLine l = AmortMemoryLine(db, CurrentLine());
    if (l.Id == 0)
        return;
    const TAmortRunHeader run = AmortMemoryRun(db);
    // Both statics have to be set before the dialog opens, because the project window reads them
    // through its DepreciationState hook.
    SplitPrevRunId = QString::number(run.LastPeriodId);
    SplitAssetId = QString::number(l.AssetId);
    const TAllocationRequest r = AmortSplitRequest(db, l, projects, IsNewRun == 1);
    double sum = 0;
    // If the dialog is cancelled, the line keeps the sum it had.
    if (!EditLineSplit(this, r, sum))
        return;
    (projects ? l.ProjectSum : l.ExpenseSum) = std::abs(sum);
    // The total was stored without its sign, so a negative one can't be mistaken for the -1 mark
    // that btnEditDetailClick sets.
    WriteAmortMemoryLine(db, l);
    ShowMemory();
}

void TfrmAmortization::btnCPropertiesButtonClick()
{
    Split(false);
}

void TfrmAmortization::btnPPropertiesButtonClick()
{
    Split(true);
}
