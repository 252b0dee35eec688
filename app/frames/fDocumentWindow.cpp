/*
 * Runs the common life of a document window: browsing stored documents, editing a working copy,
 * asking about unsaved changes and stepping through the list. Two sets of tables stand behind it,
 * the stored ones in the database and in-memory copies, and FShownSource, srcDetails and srcPaid
 * are pointed at one set or the other. The window counts as editing while New is disabled, so the
 * methods that switch the buttons also switch the state. The order of documents comes from the
 * list window: a step asks the list for the neighbour's id and then locates that id in
 * FStoredHeader. The bars, totals and line grid must be built before CreateDocumentForm, which
 * translates and completes them.
 */
#include "app/frames/fDocumentWindow.h"

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/frames/fDocumentHeader.h"
#include "app/frames/fDocumentList.h"
#include "app/frames/fRegisterBase.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uStockMoves.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

// Builds the tables and their links from the names in the setup, without giving the tables a
// database; CreateDocumentForm does that, and opening comes later still.
TfrmDocumentWindow::TfrmDocumentWindow(QWidget* owner, const TDocumentWindowSetup& setup)
    : TForm(owner, QLatin1String(setup.Window.FormName)), FSetup(setup)
{
    TDatabase* db = Data ? Data->database : nullptr;
    Lock = new TDocumentLock(QLatin1String(setup.Window.LockKind), db, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };
    // Both commands are held as callables and can be exchanged. btnDeleteClick also copes with an
    // empty DeleteCommand, by showing the setup's text instead.
    SaveCommand = [this] { return SaveDocument(); };
    DeleteCommand = [this] { doDelete(); };
    tmrToAvoidDoubleClick = new TTimer(this, QStringLiteral("tmrToAvoidDoubleClick"), 1000, false);
    // The handler does nothing but end the timer, so whether it is enabled is all it tells: on for
    // one second after it was started.
    tmrToAvoidDoubleClick->OnTimer = [](TTimer* timer) { timer->SetEnabled(false); };

    FStoredHeader = new TTable(this);
    FStoredHeader->SetName(QLatin1String(setup.Stored.HeaderComponent));
    FStoredHeader->SetTableName(QLatin1String(setup.Stored.HeaderTable));
    FStoredHeader->SetIndexFieldNames(QStringLiteral("ID"));
    // Deleted documents are neither listed nor shown.
    FStoredHeader->SetFilter(QStringLiteral("ISDELETED = 0"));
    FStoredHeader->SetFiltered(true);
    FMasterSource = new TDataSource(FStoredHeader, this);
    FMasterSource->SetName(QLatin1String(setup.Stored.MasterSourceComponent));
    // Detail tables follow the cursor of FStoredHeader through FMasterSource. That source is not
    // switched when the window turns to the working copies, so they stay with the stored document
    // during an edit.
    const auto detail = [this](const QString& name, const QString& table, const QString& index,
                               const char* master) {
        auto* t = new TTable(this);
        t->SetName(name);
        t->SetTableName(table);
        t->SetIndexFieldNames(index);
        t->SetMasterSource(FMasterSource);
        t->SetMasterFields(QLatin1String(master));
        return t;
    };
    const QString document = QLatin1String(setup.Stored.DocumentField);
    FStoredLines = detail(QLatin1String(setup.Stored.LinesComponent), QLatin1String(setup.Stored.LinesTable),
                          document + QStringLiteral(";HIDENLINENO"), "ID");
    tblPaid = detail(QStringLiteral("tblPaid"), QStringLiteral("PAID"), document, "ID");
    tblPaidArchive = detail(QStringLiteral("tblPaidArchive"), QStringLiteral("PAID_ARCHIVE"), document, "ID");
    // Linked the other way round from the lines: the header's BATCHID is looked up in the batches'
    // own ID, and the filter keeps to the batches of this window's module.
    tblBatches =
        detail(QStringLiteral("tblBatches"), QStringLiteral("BATCHES"), QStringLiteral("ID"), "BATCHID");
    tblBatches->SetFilter(QStringLiteral("MODULEID = '%1'").arg(QLatin1String(setup.Stored.ModuleLetter)));
    tblBatches->SetFiltered(true);

    FWorkingHeader = new TMemTable(QLatin1String(setup.Working.HeaderTable), this);
    FWorkingHeader->SetName(QLatin1String(setup.Working.HeaderComponent));
    FWorkingLines = new TMemTable(QLatin1String(setup.Working.LinesTable), this);
    FWorkingLines->SetName(QLatin1String(setup.Working.LinesComponent));
    // AUTOINC settles the order of lines that carry the same HIDENLINENO.
    FWorkingLines->SetIndexFieldNames(QStringLiteral("HIDENLINENO;AUTOINC"));
    tblMemPaid = new TMemTable(QLatin1String(setup.Working.PaidTable), this);
    tblMemPaid->SetName(QStringLiteral("tblMemPaid"));
    FShownSource = new TDataSource(FStoredHeader, this);
    FShownSource->SetName(QLatin1String(setup.Stored.ShownSourceComponent));
    srcDetails = new TDataSource(FStoredLines, this);
    srcDetails->SetName(QStringLiteral("srcDetails"));
    srcPaid = new TDataSource(tblPaid, this);
    srcPaid->SetName(QStringLiteral("srcPaid"));
    // BuildBars casts layout() to QVBoxLayout without a check, so the window's layout has to stay
    // of this kind.
    new QVBoxLayout(this);
}

TfrmDocumentWindow::~TfrmDocumentWindow() = default;

QString TfrmDocumentWindow::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(FSetup.Window.Section)) : text;
}

void TfrmDocumentWindow::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmDocumentWindow::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

// A closed or empty table gives 0, which the caller cannot tell from a stored zero.
// StoredOptionalValue keeps the two apart and also reports a null field as no value.
double TfrmDocumentWindow::StoredValue(TDataSet* table, const char* field)
{
    return table->Active() && !table->IsEmpty() ? table->FieldByName(QLatin1String(field))->AsFloat() : 0;
}

std::optional<double> TfrmDocumentWindow::StoredOptionalValue(TDataSet* table, const char* field)
{
    if (!table->Active() || table->IsEmpty() || table->FieldByName(QLatin1String(field))->IsNull())
        return std::nullopt;
    return table->FieldByName(QLatin1String(field))->AsFloat();
}

// ---------------------------------------------------------------- Building

QToolButton* TfrmDocumentWindow::AddBarButton(QWidget* bar, const char* name, const char* text,
                                              std::function<void()> click)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(text));
    if (FSetup.Texts.ButtonTag != 0)
        b->setProperty("Tag", FSetup.Texts.ButtonTag);
    // The window is the connection's context, so the click is no longer delivered once the window
    // is gone.
    connect(b, &QToolButton::clicked, this, [click = std::move(click)] { click(); });
    bar->layout()->addWidget(b);
    return b;
}

void TfrmDocumentWindow::BuildBars()
{
    auto* bars = new QHBoxLayout;
    const auto bar = [this, bars](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QLatin1String(name));
        new QHBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        bars->addWidget(w);
        return w;
    };
    Manage = bar("Manage");
    btnNew = AddBarButton(Manage, "btnNew", "New", [this] { btnNewClick(); });
    btnSaveAndNew = AddBarButton(Manage, "btnSaveAndNew", FSetup.Texts.SaveAndNewCaption,
                                 [this] { btnSaveAndNewClick(); });
    btnSaveAndNew->setVisible(HasSaveAndNew());
    btnNewRecurring =
        AddBarButton(Manage, "btnNewRecurring", FSetup.Texts.CopyCaption, [this] { btnNewRecurringClick(); });
    btnRecurring = AddBarButton(Manage, "btnRecurring", "Recurring", [this] { btnRecurringClick(); });
    btnEdit = AddBarButton(Manage, "btnEdit", "Edit", [this] { btnEditClick(); });
    Navigate = bar("Navigate");
    btnOpen = AddBarButton(Navigate, "btnOpen", "Open", [this] { btnOpenClick(); });
    btnPrev = AddBarButton(Navigate, "btnPrev", "Previous", [this] { btnPrevClick(); });
    btnNext = AddBarButton(Navigate, "btnNext", "Next", [this] { btnNextClick(); });
    Saving = bar("Saving");
    btnSave = AddBarButton(Saving, "btnSave", "Save (Ctrl+S)", [this] { btnSaveClick(); });
    btnCancel = AddBarButton(Saving, "btnCancel", "Cancel", [this] { btnCancelClick(); });
    btnDelete = AddBarButton(Saving, "btnDelete", "Delete", [this] { btnDeleteClick(); });
    PrintBar = bar("Print");
    btnPrintMain = AddBarButton(PrintBar, "btnPrintMain", "Print", [this] { PrintClick(false); });
    btnPreview = AddBarButton(PrintBar, "btnPreview", "Preview", [this] { PrintClick(true); });
    TransactionBar = bar("Transaction");
    // Starts without a caption: ShowStoredBatch fills in the batch of the document shown, and
    // FitBars reserves the room for it.
    btnBatch = AddBarButton(TransactionBar, "btnBatch", "", [this] { btnBatchClick(); });
    RefreshBar = bar("Refresh");
    btnRefresh = AddBarButton(RefreshBar, "btnRefresh", "Refresh", [this] { btnRefreshClick(); });
    bars->addStretch();
    static_cast<QVBoxLayout*>(layout())->addLayout(bars);
    FBars = bars;
    // This panel and ViewPanel are only created here, not placed in a layout. The first starts
    // hidden, and CloseDocumentForm returns the pair to that state.
    DetailNavigation = new QWidget(this);
    DetailNavigation->setObjectName(QStringLiteral("detailNavigation"));
    new QVBoxLayout(DetailNavigation);
    DetailNavigation->layout()->setContentsMargins(0, 0, 0, 0);
    DetailNavigation->hide();
    ViewPanel = new QWidget(this);
    ViewPanel->setObjectName(QStringLiteral("AdvPanel6"));
    ViewPanel->setFixedWidth(9);
}

// The bars are measured after the base class has dealt with the event. Qt sends LayoutRequest when
// a child's size hint or visibility changes, so a new caption or a swapped button leads here by
// itself.
bool TfrmDocumentWindow::event(QEvent* event)
{
    const bool done = TForm::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        FitBars();
    return done;
}

void TfrmDocumentWindow::FitBars()
{
    // A window's own minimum width overrides its layout's, and a narrower window squeezes the
    // buttons below their captions: the minimum only ever grows to what the bars need.
    if (!FBars || !layout())
        return;
    const QMargins margins = layout()->contentsMargins();
    int need = FBars->minimumSize().width() + margins.left() + margins.right();
    // The window is as wide as the bars' widest state from the start, so that it keeps its size as
    // the user works (a save, a reopening, New): Save + Add New takes New's place while editing, and
    // the batch button names a saved document's batch ("code - number", at most 16 characters), for
    // which it keeps room whatever it names (its own menu arrow and margins included).
    if (HasSaveAndNew()) {
        // Makes both states ask for the same width. With New at 60 and Save + Add New at 110,
        // browsing adds 50 to bars that hold New; while editing the bars already hold the wider
        // button, and 60 - 110 is cut to 0.
        const int saveAndNew = btnSaveAndNew->sizeHint().width(), plainNew = btnNew->sizeHint().width();
        need += qMax(0, btnNew->isVisibleTo(this) ? saveAndNew - plainNew : plainNew - saveAndNew);
    }
    // A caption longer still (a transaction's own text) widens it.
    const int shown = btnBatch->sizeHint().width();
    // Measured once, with a sample of 16 wide characters put on the button for a moment; the real
    // caption is put back at once.
    if (FBatchRoom == 0) {
        const QString named = btnBatch->text();
        btnBatch->setText(QStringLiteral("WWWWWWWW - 00000"));
        FBatchRoom = btnBatch->sizeHint().width();
        btnBatch->setText(named);
    }
    const int room = qMax(FBatchRoom, shown);
    // With no minimum yet, a caption 40 wide and a room of 150, the need grows by 110 and the
    // button gets 150 as its minimum. The next pass finds the two equal and adds nothing, which
    // ends the chain of layout requests started by setMinimumWidth.
    if (btnBatch->minimumWidth() != room) {
        // The bars' minimum counted the button at its minimum when it had one, else at its caption.
        need += room - (btnBatch->minimumWidth() > 0 ? btnBatch->minimumWidth() : shown);
        btnBatch->setMinimumWidth(room);
    }
    // Growing to a new minimum can push the window's edge off the screen, so its position is
    // corrected as well.
    if (minimumWidth() < need) {
        setMinimumWidth(need);
        KeepOnScreen();
    }
}

// Makes the net, total, paid and due boxes. The VAT and rounding boxes that PlaceTotals also lays
// out are not made here and must exist before it is called.
QLineEdit* TfrmDocumentWindow::MakeTotals(const char* netName)
{
    const auto total = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    FNetTotal = total(netName);
    edtMSum = total("edtMSum");
    edtMPaid = total("edtMPaid");
    edtMLeft = total("edtMLeft");
    paintbox = new QLabel(this);
    paintbox->setObjectName(QStringLiteral("paintbox"));
    paintbox->setText(QStringLiteral("<a href=\"payments\">Click here to navigate to payments</a>"));
    connect(paintbox, &QLabel::linkActivated, this, [this] { paintboxClick(); });
    return FNetTotal;
}

// Returns the first free row, 6 after these six, so the caller can go on below them in the same
// grid.
int TfrmDocumentWindow::PlaceTotals(QGridLayout* totals, QLineEdit* net, const char* totalCaption)
{
    int row = 0;
    for (const auto& [caption, edit] :
         {std::pair{"Total excl. VAT:", net}, std::pair{"VAT Total:", static_cast<QLineEdit*>(edtTax)},
          std::pair{"Rounding:", static_cast<QLineEdit*>(edtRound)}, std::pair{totalCaption, edtMSum},
          std::pair{"Paid:", edtMPaid}, std::pair{"Amount Due:", edtMLeft}}) {
        totals->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        totals->addWidget(edit, row++, 1);
    }
    return row;
}

namespace {
// The lines a document's grid shows at the least.
constexpr int LineGridShownRows = 5;
} // namespace

void TfrmDocumentWindow::MakeLineGrid()
{
    cxItems = new TDBGrid(this, QStringLiteral("cxItems"));
    cxItems->SetDataSource(srcDetails);
    for (const TDocumentGridColumn& c : FSetup.Window.GridColumns)
        cxItems->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    // Several lines show however little room the header leaves: the heading, the rows, a scroll bar
    // and the sums.
    const QTableView* view = cxItems->View();
    // Two rows are added for the scroll bar and the sums. With a heading of 28, rows of 24 and a
    // frame of 1, the least height is 28 + 7 * 24 + 2 = 198.
    const int row = view->verticalHeader()->defaultSectionSize();
    cxItems->setMinimumHeight(view->horizontalHeader()->sizeHint().height() + (LineGridShownRows + 2) * row +
                              2 * view->frameWidth());
}

// Translates from the setup's captions, not from the columns' present text, so it can be repeated.
// KeepHeadingsWhole comes last so that it meets the final headings.
void TfrmDocumentWindow::TranslateGridColumns()
{
    for (const TDocumentGridColumn& c : FSetup.Window.GridColumns)
        cxItems->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    cxItems->KeepHeadingsWhole();
}

// Tints the project or expenses button of a line whose split sum is not zero. A null sum converts
// to 0 and leaves the cell plain, as does a split whose parts cancel out.
void TfrmDocumentWindow::PaintSplitCells()
{
    cxItems->OnCellStyle = [this](TDBGrid*, int row, TGridColumn* column, QColor& background, QColor&,
                                  QFont&) {
        const bool project = column->objectName() == QLatin1String("cxItemsProjectButton");
        if (!project && column->objectName() != QLatin1String("cxItemsExpensesButton"))
            return;
        if (cxItems->RowValue(row, project ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM"))
                .toDouble() != 0)
            background = QColor(208, 248, 199);
    };
}

// Needs the data module, the line grid and the payments label to be there already, as it uses them
// unchecked. The tables get their database here but are not opened.
void TfrmDocumentWindow::CreateDocumentForm(const char* caption)
{
    Data->TranslateForm(this, QLatin1String(FSetup.Window.Section));
    // The link is written again in full, with the translated words escaped: the label shows rich
    // text, where a plain < or & in a translation would be read as markup.
    paintbox->setText(QStringLiteral("<a href=\"payments\">%1</a>")
                          .arg(T(QStringLiteral("Click here to navigate to payments")).toHtmlEscaped()));
    SetCaption(T(QLatin1String(caption)));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    for (TTable* table : {FStoredHeader, FStoredLines, tblPaid, tblPaidArchive, tblBatches})
        table->SetDatabase(Data->database);
    const struct {
        const char* Column;
        TDataSet* List;
    } lists[] = {{"cxItemsARTICLEID", Data->tblArticles},
                 {"cxItemsTAXID", Data->tblTaxes},
                 {"cxItemsDIVISIONID", Data->tblDivisions},
                 {"cxItemsACCOUNTID", Data->tblAccounts}};
    // These four columns have to be in the setup of any window that uses this method. The unit and
    // the item type further down are optional and looked for first.
    for (const auto& l : lists) {
        TGridColumn* column = cxItems->ColumnByName(QLatin1String(l.Column));
        column->SetKind(TColumnKind::ckLookup);
        column->ListKeyField = QStringLiteral("ID");
        column->ListFieldName = QStringLiteral("CODE");
        column->ListDataSet = l.List;
    }
    // The unit and the item's kind only show what the chosen item is: no typing, no Tab stop.
    if (TGridColumn* unit = cxItems->ColumnByName(QLatin1String(DocumentGridColumns::Unit.Name))) {
        unit->SetKind(TColumnKind::ckLookup);
        unit->ListKeyField = QStringLiteral("ID");
        unit->ListFieldName = QStringLiteral("UNIT");
        unit->ListDataSet = Data->tblArticles;
        unit->SetReadOnly(true);
        unit->TabStop = false;
    }
    if (TGridColumn* kind = cxItems->ColumnByName(QLatin1String(DocumentGridColumns::ItemType.Name))) {
        kind->SetReadOnly(true);
        // The text is worked out from the row's ARTICLETYPEID whenever it is asked for, so it
        // follows a change of item without a field of its own. A row without a kind shows nothing.
        kind->OnGetDisplayText = [this](TGridColumn*, int row, QString& text) {
            const QString code = ArticleKindCode(cxItems->RowValue(row, QStringLiteral("ARTICLETYPEID")));
            text = code.isEmpty() ? QString() : T(code);
        };
    }
}

// A file named development.txt in the program folder turns this off. Without the main form the
// folder is empty, and the file is looked for in the current directory.
bool TfrmDocumentWindow::GridLayoutKept() const
{
    const QString program = frmMain ? frmMain->ProgramFolder : QString();
    return !QFileInfo::exists(program + QStringLiteral("development.txt"));
}

QString TfrmDocumentWindow::GridLayoutPath() const
{
    return RegisterPrivateFolder() + QLatin1String(FSetup.Window.GridLayoutFile);
}

// The header goes first, and onto its last row, so that the detail tables open on that document.
// The index is ID, so the last row is the highest ID.
void TfrmDocumentWindow::OpenDocumentTables()
{
    FStoredHeader->Open();
    FStoredHeader->Last();
    for (TTable* table : {FStoredLines, tblPaid, tblPaidArchive, tblBatches})
        table->Open();
    OpenWorkingTables();
}

// PrepareWorkingCopies runs before the memory tables are read, whether they are opened now or,
// being open already, only refreshed.
void TfrmDocumentWindow::OpenWorkingTables()
{
    PrepareWorkingCopies(*Data->database, false);
    for (TMemTable* table : {FWorkingHeader, FWorkingLines, tblMemPaid})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
}

// Tables may be open or closed on arrival, as when another company was opened meanwhile, so only
// closed ones are opened.
void TfrmDocumentWindow::ShowFirstTime()
{
    for (TTable* table : {FStoredLines, tblPaid, tblPaidArchive, tblBatches})
        if (!table->Active())
            table->Open();
    if (!FStoredHeader->Active()) {
        FStoredHeader->Open();
        FStoredHeader->Last();
    }
    OpenWorkingTables();
    // The first showing (again after the company was opened anew) reads the list and shows the
    // newest document.
    if (!DocumentState().FirstShowDone) {
        TfrmDocumentList& list = DocumentList();
        list.ReadRows();
        list.Rows->Last();
        // This, not the list, decides which document is shown: the list's Last() goes by date and
        // may move the editor through AfterScroll, while the header's Last() goes by ID.
        FStoredHeader->Refresh();
        FStoredHeader->Last();
    }
    DocumentState().FirstShowDone = true;
    DocumentState().SaveFailed = false;
}

// New is left alone, so a first document can still be entered and Editing() does not change its
// answer.
void TfrmDocumentWindow::ClearEmptyList()
{
    for (QToolButton* b : {btnEdit, btnSave, btnDelete, btnPrintMain, btnPreview, btnBatch})
        b->setEnabled(false);
    // No document is shown, so no transaction either (not the last one of another document or company).
    btnBatch->setText(QString());
    srcDetails->SetEnabled(false);
    FormatTotals(0, 0, 0, 0);
    datDeal->SetDate(EmptyDate);
    paintbox->hide();
}

// ---------------------------------------------------------------- States

bool TfrmDocumentWindow::Editing() const
{
    // Nothing else records the state. EditBarsStart turns it on and BrowseBars off by way of this
    // button, so disabling New for another reason would make the window believe it is editing.
    return !btnNew->isEnabled();
}

// Reads the stored header even during an edit, so while a new document is being filled in this is
// still the stored row under the cursor, not the new one.
int TfrmDocumentWindow::CurrentId() const
{
    return FStoredHeader->Active() && !FStoredHeader->IsEmpty()
               ? FStoredHeader->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

int TfrmDocumentWindow::StoredDocumentId() const
{
    return Data && Data->database ? CurrentId() : 0;
}

// Without a list window there is nothing to switch. During an edit its grid should not lead away
// from the document.
void TfrmDocumentWindow::ListEnabled(bool enabled)
{
    if (TfrmDocumentList* list = ExistingList()) {
        list->Grid->setEnabled(enabled);
        list->btnRefresh->setEnabled(enabled);
    }
}

// The three sources are switched together here and in ShowWorkingTables. CopyMayStart goes by the
// data set of srcDetails to know which set is shown, so a source changed alone would mislead it.
void TfrmDocumentWindow::ShowStoredTables()
{
    FShownSource->SetDataSet(FStoredHeader);
    srcDetails->SetDataSet(FStoredLines);
    srcPaid->SetDataSet(tblPaid);
}

void TfrmDocumentWindow::ShowWorkingTables()
{
    srcDetails->SetDataSet(FWorkingLines);
    FShownSource->SetDataSet(FWorkingHeader);
    srcPaid->SetDataSet(tblMemPaid);
}

void TfrmDocumentWindow::BrowseBars()
{
    ListEnabled(true);
    for (QToolButton* b : {btnSaveAndNew, btnSave, btnCancel})
        b->setEnabled(false);
    cxItems->SetReadOnly(true);
    HeaderEditorsWritable(false);
    // Previous and Next come on whatever the document's place in the list; SetPrevNext has to
    // follow to switch off the one that leads nowhere.
    for (QToolButton* b : {btnEdit, btnNew, btnDelete, btnOpen, btnPrev, btnNext})
        b->setEnabled(true);
    btnSaveAndNew->hide();
    btnNew->show();
    btnRefresh->setEnabled(false);
}

// First half of the way into editing. Editing() answers true from here on, but Save, Cancel and
// the line grid wait for EditBarsReady, so the user can neither type nor save in between.
void TfrmDocumentWindow::EditBarsStart()
{
    if (paintbox)
        paintbox->hide();
    for (QToolButton* b : {btnEdit, btnNew, btnDelete, btnOpen, btnPrev, btnNext})
        b->setEnabled(false);
    // Save + Add New takes New's place while editing, where the window has it. New goes first: showing
    // a button lays the window out at once, and with both shown the bars' room (which the window's
    // minimum keeps) would take in both and widen the window for good.
    if (HasSaveAndNew()) {
        btnNew->hide();
        btnSaveAndNew->show();
    }
}

// A null caption and an empty one both mean that the window has no such command.
bool TfrmDocumentWindow::HasSaveAndNew() const
{
    return FSetup.Texts.SaveAndNewCaption && *FSetup.Texts.SaveAndNewCaption;
}

// The background is painted only with autoFillBackground on. Taking the window's own palette again
// is what removes the warning tint.
void TfrmDocumentWindow::ShowHeaderWarning(QWidget* header, QLabel* label, bool warn)
{
    header->setAutoFillBackground(true);
    header->setPalette(warn ? QPalette(QColor(255, 202, 202)) : palette());
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setVisible(warn);
}

void TfrmDocumentWindow::EditBarsReady()
{
    for (QToolButton* b : {btnSaveAndNew, btnSave, btnCancel})
        b->setEnabled(true);
    cxItems->SetReadOnly(false);
    HeaderEditorsWritable(true);
}

// The outcome is left in SaveFailed, which is cleared first: a caller may go on if it is still
// false afterwards. No question is put when nothing is being edited or a new document is still
// being filled in by the program.
void TfrmDocumentWindow::AskSaveChanges()
{
    TDocumentWindowState& state = DocumentState();
    state.SaveFailed = false;
    if (FillingNewDocument() || !Editing()) {
        SaveQuestionSkipped();
        return;
    }
    // A minimized window is shown first, so that its question stands over the document it asks about.
    if (isMinimized())
        showNormal();
    // Cancel keeps the edit: the caller stops as after a failed save.
    switch (AskSaveQuestion()) {
    case TSaveChangesAnswer::Save:
        btnSaveClick();
        break;
    case TSaveChangesAnswer::DontSave:
        DropEdit();
        state.NewDocument = false;
        break;
    case TSaveChangesAnswer::Cancel:
        state.SaveFailed = true;
        break;
    }
}

TSaveChangesAnswer TfrmDocumentWindow::AskSaveQuestion()
{
    return AskToSaveChanges([this](const QString& text) { return T(text); });
}

void TfrmDocumentWindow::ReleaseEditLock()
{
    Lock->Release();
    EnterBrowseState();
    RecalcTotals();
    // Cleared after the totals were worked out again, so that a change noted on the way does not
    // outlast the edit.
    DocumentState().Changed = false;
}

void TfrmDocumentWindow::FormCloseQuery(bool& canClose)
{
    // While the program ends its own question about documents in edit has been answered, and the
    // exit backup may have let go of the company: the window closes without asking again, shown or
    // minimized alike (a question now could stop the end halfway, every window hidden).
    if (ProgramClosing)
        return;
    TDocumentWindowState& state = DocumentState();
    state.SaveFailed = false;
    // Stays on for as long as the question and a save it may lead to are running, so that they can
    // tell a closing window from an ordinary save.
    state.Closing = true;
    AskSaveChanges();
    // A failure alone does not keep the window open. It stays only if a document is still in edit,
    // as after Cancel, because closing would lose that edit.
    canClose = !(state.SaveFailed && Editing());
    if (!canClose)
        CloseRefused();
    state.Closing = false;
}

void TfrmDocumentWindow::CloseDocumentForm()
{
    DetailNavigation->hide();
    ViewPanel->show();
    Lock->Release();
    // A layout that cannot be written is only logged; it must not stop the window from closing.
    try {
        cxItems->SaveLayout(GridLayoutPath());
    } catch (const Exception& e) {
        qWarning().noquote() << "The document grid's layout was not stored:" << e.Message();
    }
}

// ---------------------------------------------------------------- Commands

void TfrmDocumentWindow::Action1Execute()
{
    if (btnNew->isEnabled())
        btnNewClick();
}

// Checked here as well, because a call from code does not pass through the button, which ignores
// clicks by itself while disabled.
void TfrmDocumentWindow::btnNewClick()
{
    if (!btnNew->isEnabled())
        return;
    StartNewDocument();
}

void TfrmDocumentWindow::btnDeleteClick()
{
    if (!btnDelete->isEnabled())
        return;
    if (DeleteCommand)
        DeleteCommand();
    else
        Say(T(QLatin1String(FSetup.Texts.DeleteMissingText)));
}

// New stands for the browsing state here: while a document is in edit, no copy is started over it.
void TfrmDocumentWindow::btnNewRecurringClick()
{
    if (!btnNew->isEnabled())
        return;
    CopyFromEarlierDocument(false);
}

// With recurring on, the new document has to be open already; otherwise it is started here, and a
// refusal ends the copy. In both cases the window must be showing the working copy, since the copy
// is written into it. CheckBrowseMode then ends a pending edit of the header row.
bool TfrmDocumentWindow::CopyMayStart(bool recurring)
{
    if (!recurring && !StartNewDocument())
        return false;
    if (!Header() || srcDetails->DataSet() != FWorkingLines)
        return false;
    FWorkingHeader->CheckBrowseMode();
    return true;
}

void TfrmDocumentWindow::btnRefreshClick()
{
    const THourglass busy;
    if (frmMain)
        frmMain->btnRefreshAllClick();
}

// Only the value "-" refuses the right; other values, or no login form, let the edit go on. The
// period is judged by the document date the window shows. Saying yes also clears the search typed
// into the list, so call this only when an edit is about to begin.
bool TfrmDocumentWindow::EditAllowed(const char* right)
{
    if (frmUserLogin && frmUserLogin->UserValue(QLatin1String(right)) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return false;
    }
    if (!Data->tblPeriods->Active())
        Data->tblPeriods->Open();
    if (IsDateInArchivedPeriod(Data->tblPeriods, datDoc->Date())) {
        Say(T(QStringLiteral("This document archived, cannot edit")));
        return false;
    }
    DocumentList().ClearGridFilter();
    return true;
}

// The rows are read again before the message, so that the window is cleared if the deleted
// document was the last one left.
void TfrmDocumentWindow::TellDeleted(const QString& number)
{
    FStoredHeader->Refresh();
    if (FStoredHeader->IsEmpty())
        ClearEmptyList();
    Say(T(QStringLiteral("Document")) + QLatin1Char(' ') + number + QLatin1Char(' ') +
        T(QStringLiteral("has been deleted by another user. Editing is impossible")));
}

// On success the stored header stands on the document. On failure the user has already been told,
// so the caller just stops.
bool TfrmDocumentWindow::StillStored(int id, const QString& number)
{
    FStoredHeader->Refresh();
    if (FStoredHeader->Locate(QStringLiteral("ID"), id))
        return true;
    TellDeleted(number);
    return false;
}

// ---------------------------------------------------------------- Showing, the list

void TfrmDocumentWindow::FormatTotals(double net, double total, double paid, double due)
{
    // Fills four of the six boxes; VAT and rounding are not touched here. Note that the arguments
    // run net, total, paid, due.
    const QChar separator = FormatSettings().DecimalSeparator;
    FNetTotal->setText(MoneyText(net, separator));
    edtMSum->setText(MoneyText(total, separator));
    edtMLeft->setText(MoneyText(due, separator));
    edtMPaid->setText(MoneyText(paid, separator));
}

// Rereads the document and then its details, in that order, because the details are chosen by the
// header's current row. The id is kept across the refresh. If that document is gone, the window
// goes on with the row the refresh left, so CurrentId() may differ afterwards. False means that
// there is nothing to show.
bool TfrmDocumentWindow::ReadShownDocument()
{
    if (!FStoredHeader->Active())
        return false;
    const int id = CurrentId();
    FStoredHeader->Refresh();
    if (id != 0)
        FStoredHeader->Locate(QStringLiteral("ID"), id);
    if (FStoredHeader->IsEmpty()) {
        ClearEmptyList();
        return false;
    }
    for (TTable* table : {FStoredLines, tblPaid, tblPaidArchive, tblBatches})
        table->Refresh();
    return true;
}

// Expects the header on a row and the batches read for it, as ReadShownDocument leaves them. The
// result says whether the document's batch is marked as imported; a document without a batch gives
// false and an empty button.
bool TfrmDocumentWindow::ShowStoredBatch(double cashPayment)
{
    TDocumentWindowState& state = DocumentState();
    const auto date = [this](const char* field) {
        TField* f = FStoredHeader->FieldByName(QLatin1String(field));
        // A missing date is replaced by the present moment, so the remembered dates hold a value
        // in either case.
        return f->IsNull() ? Now() : f->AsDateTime();
    };
    state.ShownDocDate = date("DOCDATE");
    state.ShownTransDate = date("TRANSDATE");
    state.ShownCashPayment = cashPayment;

    btnBatch->setEnabled(true);
    state.NewTransaction = false;
    if (FStoredHeader->FieldByName(QStringLiteral("BATCHID"))->IsNull()) {
        btnBatch->setText(QString());
        return false;
    }
    btnBatch->setText(FStoredHeader->FieldByName(QStringLiteral("BATCHINFO"))->AsString());
    return !tblBatches->IsEmpty() &&
           tblBatches->FieldByName(QStringLiteral("IMPORTED"))->AsString().trimmed() == QLatin1String("1");
}

TfrmDocumentList::TPlace TfrmDocumentWindow::PlaceInList(int id)
{
    return DocumentList().PlaceOf(id);
}

int TfrmDocumentWindow::StepInListFrom(int id, int step)
{
    return DocumentList().StepFrom(id, step);
}

int TfrmDocumentWindow::ReadListAgain()
{
    TfrmDocumentList& list = DocumentList();
    list.ReadRows();
    return list.FocusedId();
}

// With three documents, Row 0 gives Next only, as 0 < 2, and Row 2 gives Previous only, as 2 < 2
// fails. With no document, or one not in the list, Row is -1 and both go off.
void TfrmDocumentWindow::SetPrevNext()
{
    const TfrmDocumentList::TPlace place =
        CurrentId() != 0 ? PlaceInList(CurrentId()) : TfrmDocumentList::TPlace{};
    btnPrev->setEnabled(place.Row > 0);
    btnNext->setEnabled(place.Row >= 0 && place.Row < place.Count - 1);
}

bool TfrmDocumentWindow::LocateDocument(int id)
{
    if (id == 0 || !FStoredHeader->Active())
        return false;
    if (FStoredHeader->Locate(QStringLiteral("ID"), id))
        return true;
    // Stored since the rows were read.
    FStoredHeader->Refresh();
    return FStoredHeader->Locate(QStringLiteral("ID"), id);
}

// A batch not found at first is looked for again after a refresh, as its document may have been
// stored since. PlaceOf is called for its effect, moving the list's cursor to the same document;
// its answer is not needed.
bool TfrmDocumentWindow::LocateBatch(int batchId)
{
    if (!FStoredHeader->Active())
        return false;
    if (!FStoredHeader->Locate(QStringLiteral("BATCHID"), batchId)) {
        FStoredHeader->Refresh();
        if (!FStoredHeader->Locate(QStringLiteral("BATCHID"), batchId))
            return false;
    }
    DocumentList().PlaceOf(CurrentId());
    return true;
}

// Goes to the neighbour that the list names, then shows whatever document the header stands on. At
// an end of the list nothing moves: in a list of five, Row 4 and step 1 fail the test 4 < 4, and
// the same document is shown again without a message.
void TfrmDocumentWindow::StepInList(int step)
{
    TDocumentWindowState& state = DocumentState();
    const int id = CurrentId();
    const TfrmDocumentList::TPlace place = id != 0 ? PlaceInList(id) : TfrmDocumentList::TPlace{};
    const bool canMove = place.Row >= 0 && (step < 0 ? place.Row > 0 : place.Row < place.Count - 1);
    const int next = canMove ? StepInListFrom(id, step) : 0;
    if (place.Row < 0 || (canMove && (next == 0 || !LocateDocument(next)))) {
        // The list under the window changed (the document went or the rows moved).
        Say(T(QLatin1String(FSetup.Texts.ListChangedText)));
        const THourglass busy;
        // The list settles on a document after rereading, its old one or the last, and the window
        // goes there. An empty list gives 0, which LocateDocument refuses, leaving the header
        // where it was.
        LocateDocument(ReadListAgain());
    }
    // Judged after the move, by the place of the document now reached.
    SetPrevNext();
    state.NewDocument = false;
    LeavingDocument();
    ShowDocument();
    DocumentReached();
    btnOpen->setEnabled(!FStoredHeader->IsEmpty());
    // Cleared here at the end, whether the step succeeded, had nowhere to go or met a changed
    // list.
    state.Navigating = false;
}

void TfrmDocumentWindow::ShowList()
{
    TfrmDocumentList& list = DocumentList();
    // Set before Show() so that a minimized list comes back as an open window.
    list.SetWindowState(TWindowState::wsNormal);
    list.Show();
}

// ---------------------------------------------------------------- The header row

bool TfrmDocumentWindow::DatesInOpenYears(const char* docDateText, const char* dealDateText,
                                          const char* yearsText)
{
    // The document date is checked before the transaction date, and the first failure ends the
    // check, so one message appears at a time. The carriage return starts the text about the years
    // on a new line. Focus goes to the faulty date only if the user can change it.
    TDatabase& db = *Data->database;
    const QString years = QStringLiteral("\r") + T(QLatin1String(yearsText));
    if (!IsDateInOpenPeriod(db, datDoc->Date())) {
        Say(T(QLatin1String(docDateText)) + years);
        if (!datDoc->ReadOnly())
            datDoc->setFocus();
        return false;
    }
    if (!IsDateInOpenPeriod(db, datDeal->Date())) {
        Say(T(QLatin1String(dealDateText)) + years);
        if (!datDeal->ReadOnly())
            datDeal->setFocus();
        return false;
    }
    return true;
}

TDataSet* TfrmDocumentWindow::Header() const
{
    return ShownDocumentHeader(FShownSource);
}

QVariant TfrmDocumentWindow::HeaderValue(const char* field) const
{
    return DocumentHeaderValue(FShownSource, field);
}

void TfrmDocumentWindow::SetHeaderValue(const char* field, const QVariant& value)
{
    SetDocumentHeaderValue(FShownSource, field, value);
}

// SetHeaderValue leaves the row in edit after writing; this ends that edit. Without a shown header
// it does nothing.
void TfrmDocumentWindow::PostHeader()
{
    if (TDataSet* header = Header())
        header->CheckBrowseMode();
}

QString TfrmDocumentWindow::ProjectListFilter() const
{
    // An open-ended project carries no date or the empty date, which lies centuries back; the
    // server takes no such date as text, so it is matched as any date before 1900.
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    return QStringLiteral("(ENDED >= '%1') or (ENDED IS NULL) or (ENDED < '1900-01-01')")
        .arg(DateToIsoText(day));
}

// Checks the document date alone, for windows that need no check of the transaction date, and
// shows the given text without adding the years.
bool TfrmDocumentWindow::DocDateInOpenYear(const char* notInYearText)
{
    if (IsDateInOpenPeriod(*Data->database, datDoc->Date()))
        return true;
    Say(T(QLatin1String(notInYearText)));
    if (!datDoc->ReadOnly())
        datDoc->setFocus();
    return false;
}

// Gathers what a currency decision needs, as of one day: the transaction date, or the document
// date while that is not set. The base currency is asked for that day, as it can differ between
// days. Missing header values come out as 0, and without localization the country is empty and the
// euro date 0.
TfrmDocumentWindow::TShownCurrency TfrmDocumentWindow::ShownCurrency() const
{
    TShownCurrency c;
    c.Day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    c.CurrencyId = HeaderValue("CURRENCYID").toInt();
    c.BaseCurrencyId = Data->GetBaseCurrencyId(c.Day);
    c.Rate = HeaderValue("CURRENCYRATE").toDouble();
    c.Country = Localization ? Localization->CountryCode() : QString();
    c.EuroDate = Localization ? Localization->EuroDate : 0;
    return c;
}

// The filter is built anew at each opening of the drop-down, because the dates it rests on can
// change while the document is being edited.
void TfrmDocumentWindow::lstProjectInitPopup()
{
    if (!Data || !Data->tblProjects)
        return;
    Data->tblProjects->SetFilter(ProjectListFilter());
    Data->tblProjects->SetFiltered(true);
}
