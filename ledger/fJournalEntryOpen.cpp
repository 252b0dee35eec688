#include "ledger/fJournalEntryOpen.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalEntry.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <algorithm>

TfrmJournalEntryOpen* frmJournalEntryOpen = nullptr;

namespace {

TRegisterSetup JournalListSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmJournalEntryOpen");
    s.Caption = QStringLiteral("General Journal Transactions");
    s.Section = QStringLiteral("GL");
    s.LayoutFile = QStringLiteral("grid_openentry.ini");
    s.PlacementFile = QStringLiteral("forms2.ini");
    s.HelpTopic = QStringLiteral("20");
    s.CountField = QStringLiteral("DATE");
    return s;
}

// The columns, with their untranslated captions.
struct TJournalListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TJournalListColumn JournalListColumns[] = {
    {"colDate", "DATE", "Tr. Date", 80},
    {"colBatchCode", "BATCHCODEID", "Tr. Code", 70},
    {"colNr", "NR", "Tr. No.", 60},
    {"colDocument", "DOCUMENT", "Document", 90},
    {"colAmount", "TOTALSUM", "Amount", 90},
    {"colCurrency", "CURRENCYID", "Currency", 60},
    {"colMemo", "MEMOLINE", "Description on the first line", 220},
};

// The journal's own filter narrowed by the grid's.
QString JournalListFilter(const QString& journal, const QString& grid)
{
    if (grid.trimmed().isEmpty())
        return journal;
    return QStringLiteral("(%1) and (%2)").arg(journal, grid);
}

bool JournalListNavigationKey(int key, bool withHomeEnd)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        return withHomeEnd;
    default:
        return false;
    }
}

} // namespace

bool JournalListFocusStuck(int rowBefore, int rowAfter, int rowCount)
{
    return rowBefore >= 0 && rowAfter == rowBefore && rowAfter > 0 && rowAfter < rowCount - 1;
}

TfrmJournalEntryOpen::TfrmJournalEntryOpen(QWidget* owner) : TfrmRegisterBase(owner, JournalListSetup())
{
    frmJournalEntryOpen = this;
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    tblBatches = new TJournalListRows(this);
    tblBatches->SetName(QStringLiteral("tblBatches"));
    tblBatches->SetIndexFieldNames(QStringLiteral("DATE DESC;ID DESC"));
    tblBatches->SetReadOnly(true);
    BindDataSet(tblBatches);
    for (const TJournalListColumn& c : JournalListColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    Grid->ColumnByName(QStringLiteral("colDate"))->SetKind(TColumnKind::ckDate);
    for (const char* name : {"colBatchCode", "colCurrency"}) {
        TGridColumn* lookup = Grid->ColumnByName(QLatin1String(name));
        lookup->SetKind(TColumnKind::ckLookup);
        lookup->ListKeyField = QStringLiteral("ID");
        lookup->ListFieldName = QStringLiteral("CODE");
    }
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colAmount"));
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, true);
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int row, TGridColumn*) { OpenGridCellClick(row); };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool&) { OpenGridKeyDown(key); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key); };
    Grid->View()->viewport()->installEventFilter(this);
    // The export writes every row: they are counted before it.
    connect(btnExcel, &QPushButton::pressed, this, [this] { CountRowsLater(); });
    ChangeTimer = new TTimer(this, QStringLiteral("ChangeTimer"), 200, false);
    ChangeTimer->OnTimer = [this](TTimer*) { ChangeTimerTimer(); };
    resize(640, 420);
    CreateForm();
}

TfrmJournalEntryOpen::~TfrmJournalEntryOpen()
{
    if (frmJournalEntryOpen == this)
        frmJournalEntryOpen = nullptr;
}

void TfrmJournalEntryOpen::FormCreate()
{
    ChangeConflict = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    // The captions in the user's language whatever the restored layout held.
    for (const TJournalListColumn& c : JournalListColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    // The amounts show whole up to the largest one a transaction holds, whatever the layout said.
    TGridColumn* amount = Grid->ColumnByName(QStringLiteral("colAmount"));
    amount->SetWidth(std::max(amount->Width(), JournalAmountColumnWidth(*Grid->View())));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    FAmountSummary = Grid->AddSummary(sum);
    // The footer as the register made it (the count) and the amount's sum, to be shown again after
    // the rows are counted.
    TGridSummary count;
    count.Kind = TSummaryKind::skCount;
    count.FieldName = JournalListSetup().CountField;
    FFooter = {count, sum};
    Grid->OnAfterSummary = [this](TDBGrid*) { ShowBaseTotal(); };
}

void TfrmJournalEntryOpen::HoldFooter()
{
    // The footer's figures need every row: while the rows are not counted it shows none, rather
    // than figures of the first page.
    if (tblBatches->CountPending())
        Grid->ClearSummaries();
}

void TfrmJournalEntryOpen::ShowFooter()
{
    if (Grid->SummaryCount() == 0)
        for (size_t i = 0; i < FFooter.size(); ++i) {
            const int index = Grid->AddSummary(FFooter[i]);
            if (FFooter[i].Kind == TSummaryKind::skSum)
                FAmountSummary = index;
        }
    Grid->RecalcSummaries();
}

double TfrmJournalEntryOpen::BaseTotal()
{
    // The transactions' amounts are in their own currencies; their sum is meaningful only in the
    // base currency (read with the count, in the rows' one pass).
    if (!tblBatches->Active())
        return 0;
    CountRows();
    return tblBatches->Totals().BaseAmount;
}

void TfrmJournalEntryOpen::ShowBaseTotal()
{
    // The total reads every line of the listed transactions: it follows once the rows are shown.
    if (FBaseTotalPending)
        return;
    FBaseTotalPending = true;
    QTimer::singleShot(0, this, [this] {
        FBaseTotalPending = false;
        WriteBaseTotal();
    });
}

void TfrmJournalEntryOpen::WriteBaseTotal()
{
    // The footer's labels are the summaries' in their order: the Amount one shows the base total.
    QList<QLabel*> footer;
    for (QLabel* label : Grid->findChildren<QLabel*>())
        if (label->parentWidget() && label->parentWidget() != Grid->View() &&
            label->parentWidget()->parentWidget() == Grid)
            footer << label;
    QLabel* amount = footer.value(FAmountSummary);
    if (!amount || FAmountSummary < 0 || tblBatches->CountPending())
        return;
    try {
        amount->setText(tblBatches->Active() && !tblBatches->IsEmpty()
                            ? FormatFloat(QStringLiteral(",0.00;-,0.00"), BaseTotal())
                            : QString());
    } catch (const Exception& e) {
        // The footer is a courtesy: a total that cannot be read is left out, not guessed.
        qWarning().noquote() << "The journal list's total was not read:" << e.Message();
        amount->clear();
    }
}

void TfrmJournalEntryOpen::FormShow()
{
    ReadRows(true);
}

bool TfrmJournalEntryOpen::eventFilter(QObject* watched, QEvent* event)
{
    // The first rows are painted before the list counts them: the count and the footer's totals
    // follow in the next turn.
    if (event->type() == QEvent::Paint && watched == Grid->View()->viewport() && tblBatches->CountPending())
        QTimer::singleShot(0, this, [this] { CountRowsLater(); });
    return TfrmRegisterBase::eventFilter(watched, event);
}

void TfrmJournalEntryOpen::CountRows()
{
    if (!tblBatches->CountPending())
        return;
    tblBatches->CountRows();
    ShowFooter();
}

void TfrmJournalEntryOpen::CountRowsLater()
{
    try {
        CountRows();
    } catch (const Exception& e) {
        // Nobody waits on this turn: the failure is told, and the list keeps its first page.
        ShowInMessageWindow(e.Message());
    }
}

void TfrmJournalEntryOpen::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    action = TCloseAction::caHide;
}

void TfrmJournalEntryOpen::ReadRows(bool countLater)
{
    if (!Data || !Data->database)
        return;
    // The code and currency lists of the data module now in use.
    Grid->ColumnByName(QStringLiteral("colBatchCode"))->ListDataSet = Data->tblBatchCodes;
    Grid->ColumnByName(QStringLiteral("colCurrency"))->ListDataSet = Data->tblCurrencies;
    for (TTable* list : {Data->tblBatchCodes, Data->tblCurrencies})
        if (!list->Active())
            list->Open();
    if (!Data->tblEntriesMain->Active())
        Data->tblEntriesMain->Open();
    disconnect(FJournalWatch);
    FJournalWatch = connect(Data->tblEntriesMain, &TDataSet::DataChanged, this, [this] { FStale = true; });
    FStale = false;
    tblBatches->SetDatabase(Data->database);
    // A changed filter reads the rows by itself; an unchanged one is read again.
    const QString filter = JournalListFilter(Data->tblEntriesMain->Filter(), FGridFilter);
    const bool reread = tblBatches->Active() && tblBatches->Filtered() && tblBatches->Filter() != filter;
    // On the screen the first page shows before the rows are counted.
    if (countLater && isVisible())
        tblBatches->CountLater();
    tblBatches->SetFilter(filter);
    tblBatches->SetFiltered(true);
    if (!tblBatches->Active())
        tblBatches->Open();
    else if (!reread)
        tblBatches->Refresh();
    // The list opens on the editor's transaction; one past the first page is reached by counting.
    if (!Data->tblEntriesMain->IsEmpty() &&
        tblBatches->Locate(QStringLiteral("ID"),
                           Data->tblEntriesMain->FieldByName(QStringLiteral("ID"))->AsVariant()) &&
        tblBatches->CountPending() && tblBatches->RecNo() > tblBatches->FirstPage())
        CountRows();
    if (tblBatches->CountPending()) {
        HoldFooter();
        // Counted after the first paint; a list that is not painted (no room for rows) counts
        // a moment later all the same.
        QTimer::singleShot(250, this, [this] { CountRowsLater(); });
    } else {
        // The first page held every row (or they were counted): nothing is left for later.
        tblBatches->CountRows();
        ShowFooter();
    }
}

void TfrmJournalEntryOpen::EnsureRows()
{
    if (!tblBatches->Active())
        ReadRows();
}

int TfrmJournalEntryOpen::FocusedId() const
{
    return tblBatches->Active() ? tblBatches->FieldByName(QStringLiteral("ID"))->AsInteger() : 0;
}

void TfrmJournalEntryOpen::SetGridFilter(const QString& filter)
{
    FGridFilter = filter;
    if (tblBatches->Active())
        ReadRows(true);
}

void TfrmJournalEntryOpen::ClearGridFilter()
{
    // The grid forgets its search text on Esc, as when the user presses it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &escape);
    if (FGridFilter.isEmpty())
        return;
    SetGridFilter(QString());
}

TfrmJournalEntryOpen::TPlace TfrmJournalEntryOpen::PlaceOf(int batchId)
{
    EnsureRows();
    if (!tblBatches->Active())
        return {};
    CountRows();
    if (FStale) {
        FStale = false;
        tblBatches->Refresh();
    }
    const auto onIt = [this, batchId] {
        return !tblBatches->IsEmpty() &&
               (FocusedId() == batchId || tblBatches->Locate(QStringLiteral("ID"), batchId));
    };
    // A transaction saved since the rows were read is found after reading them again.
    if (!onIt()) {
        tblBatches->Refresh();
        if (!onIt())
            return {-1, tblBatches->RecordCount()};
    }
    return {tblBatches->RecNo() - 1, tblBatches->RecordCount()};
}

int TfrmJournalEntryOpen::StepFrom(int batchId, int step)
{
    // A step goes to the neighbour as the journal now stands, whoever changed it.
    FStale = true;
    const TPlace place = PlaceOf(batchId);
    if (place.Row < 0)
        return 0;
    if (step < 0 && place.Row > 0)
        tblBatches->Prior();
    else if (step > 0 && place.Row < place.Count - 1)
        tblBatches->Next();
    else
        return 0;
    return FocusedId();
}

void TfrmJournalEntryOpen::FollowInEditor()
{
    if (!tblBatches->Active() || tblBatches->IsEmpty())
        return;
    Data->tblEntriesMain->Locate(QStringLiteral("ID"),
                                 tblBatches->FieldByName(QStringLiteral("ID"))->AsVariant());
    if (frmJournalEntry) {
        frmJournalEntry->SetPrevNext();
        frmJournalEntry->checkvaluts();
        frmJournalEntry->checkmain();
    }
}

void TfrmJournalEntryOpen::btnEditClick()
{
    FollowInEditor();
    Close();
}

void TfrmJournalEntryOpen::OpenGridDblClick()
{
    if (!ChangeConflict)
        btnEditClick();
}

void TfrmJournalEntryOpen::OpenGridCellClick(int row)
{
    if (row == Grid->FocusedRow()) {
        FollowInEditor();
        return;
    }
    ChangeConflict = true;
    ChangeTimer->SetEnabled(true);
}

void TfrmJournalEntryOpen::OpenGridKeyDown(QKeyEvent* key)
{
    const bool numPad = key->modifiers() & Qt::KeypadModifier;
    const bool moves = JournalListNavigationKey(key->key(), false) ||
                       (numPad && (key->key() == Qt::Key_2 || key->key() == Qt::Key_8));
    FKeyRow = moves ? Grid->FocusedRow() : -1;
}

void TfrmJournalEntryOpen::OpenGridKeyUp(QKeyEvent* key)
{
    CountRows();
    const int row = Grid->FocusedRow();
    const int remembered = FKeyRow;
    FKeyRow = -1;
    if (JournalListFocusStuck(remembered, row, tblBatches->Active() ? tblBatches->RecordCount() : 0)) {
        ChangeTimer->SetEnabled(true);
        return;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        btnEditClick();
    else if (JournalListNavigationKey(key->key(), true))
        FollowInEditor();
}

void TfrmJournalEntryOpen::btnRefreshClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Data->tblEntriesMain->Refresh();
        if (frmJournalEntry)
            frmJournalEntry->btnRefreshClick();
        ReadRows(true);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TfrmJournalEntryOpen::ChangeTimerTimer()
{
    ChangeTimer->SetEnabled(false);
    TModalHub::ShowMessage(T(QStringLiteral(
        "General Journals have been changed by another user. Click OK to refresh your database")));
    QApplication::processEvents();
    btnRefreshClick();
    ChangeConflict = false;
}
