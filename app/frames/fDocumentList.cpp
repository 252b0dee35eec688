/*
 * Keeps a grid of one kind of document in step with the editor that shows those documents. A
 * cursor move in Rows reaches the editor through AfterScroll, while clicks and key releases reach
 * it through FollowInEditor; both give way when EditorMayFollow() refuses, and AfterScroll also
 * while RowChangeOff is on. Methods here that reread or step through Rows on their own account
 * therefore hold that switch for their scope. PlaceOf and StepFrom answer the editor's questions
 * about neighbours with the same cursor the user sees, so asking them moves the focus in the list.
 */
#include "app/frames/fDocumentList.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The digits 2 and 8 count as down and up only with the keypad modifier; from the main row they
// are ordinary typing. Keys not named here, Home and End among them, do not arm the check in
// OpenGridKeyUp.
bool DocumentListNavigationKey(QKeyEvent* key)
{
    const bool numPad = key->modifiers() & Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_2:
    case Qt::Key_8:
        return numPad;
    default:
        return false;
    }
}

// Keeps the row-change switch on for a scope, as it was before.
class TDocumentListRowChangeOff {
public:
    // Remembers the value it found instead of assuming off, so scopes nest: btnRefreshClick holds
    // the switch while ReadRows takes and returns its own, and it stays on until the outer scope
    // ends.
    explicit TDocumentListRowChangeOff(TfrmDocumentList& list) : FList(list), FWas(list.RowChangeOff)
    {
        list.RowChangeOff = true;
    }
    ~TDocumentListRowChangeOff() { FList.RowChangeOff = FWas; }

private:
    TfrmDocumentList& FList;
    bool FWas;
};

// The data module's code list a looked-up column reads; null for the partners (the list's own
// table) and for columns that look nothing up.
TDataSet* DocumentListCodeList(TDocumentListShows shows)
{
    switch (shows) {
    case TDocumentListShows::Currency:
        return Data->tblCurrencies;
    case TDocumentListShows::Department:
        return Data->tblDivisions;
    case TDocumentListShows::Project:
        return Data->tblProjects;
    case TDocumentListShows::CashType:
        return Data->tblCash;
    default:
        return nullptr;
    }
}

// SumField is not passed on: the base gets only the field to count, and FormCreate adds the sum
// itself.
TRegisterSetup DocumentListRegisterSetup(const TDocumentListSetup& list)
{
    TRegisterSetup s;
    s.Name = QLatin1String(list.Name);
    s.Caption = QLatin1String(list.Caption);
    s.Section = QLatin1String(list.Section);
    s.LayoutFile = QLatin1String(list.LayoutFile);
    s.PlacementFile = QLatin1String(list.PlacementFile);
    s.HelpTopic = QLatin1String(list.HelpTopic);
    s.CountField = QLatin1String(list.NumberField);
    return s;
}

} // namespace

// FColumns is a span and copies nothing, so the caller's column array must live as long as the
// window: FormCreate and FormShow walk it again. A null SumField becomes an empty string, which
// FormCreate takes as no sum.
TfrmDocumentList::TfrmDocumentList(QWidget* owner, const TDocumentListSetup& list)
    : TfrmRegisterBase(owner, DocumentListRegisterSetup(list)), Rows(new TTable(this)),
      FColumns(list.Columns), FSumField(QLatin1String(list.SumField)), FShownWithRows(list.ShownWithRows)
{
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    Rows->SetName(QLatin1String(list.TableComponent));
    Rows->SetTableName(QLatin1String(list.TableName));
    // ID settles the order of documents with the same date, so Previous and Next have one fixed
    // sequence and Last() lands on the highest ID of the latest day.
    Rows->SetIndexFieldNames(QStringLiteral("DOCDATE;ID"));
    Rows->SetReadOnly(true);
    Rows->SetFilter(QStringLiteral("ISDELETED = 0"));
    Rows->SetFiltered(true);
    // A move in the list locates the editor's document by its id.
    Rows->AfterScroll = [this](TDataSet*) {
        if (!RowChangeOff && EditorMayFollow())
            LocateInEditor(FocusedId());
    };
    tblContacts = new TTable(this);
    tblContacts->SetName(QStringLiteral("tblContacts"));
    tblContacts->SetTableName(QStringLiteral("CONTACTS"));
    tblContacts->SetIndexFieldNames(QStringLiteral("AutoInc"));
    tblContacts->SetReadOnly(true);
    BindDataSet(Rows);
    for (const TDocumentListColumn& c : FColumns) {
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
        TGridColumn* column = Column(c.Name);
        // Sets only the key and the shown field. The partner column gets its table right below;
        // the other looked-up columns get theirs in FormShow, from DocumentListCodeList.
        const auto lookup = [column](const char* key, const char* field) {
            column->SetKind(TColumnKind::ckLookup);
            column->ListKeyField = QLatin1String(key);
            column->ListFieldName = QLatin1String(field);
        };
        switch (c.Shows) {
        case TDocumentListShows::Text:
            break;
        case TDocumentListShows::Date:
            column->SetKind(TColumnKind::ckDate);
            break;
        case TDocumentListShows::Money:
            column->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
            column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case TDocumentListShows::Check:
            column->SetKind(TColumnKind::ckCheck);
            column->ValueChecked = 1;
            column->ValueUnchecked = 0;
            break;
        case TDocumentListShows::Partner:
            lookup("AutoInc", "Company");
            column->ListDataSet = tblContacts;
            // Without a partner column this stays false, and neither FormCreate nor ReadRows opens
            // the partner table.
            FNamesPartners = true;
            break;
        case TDocumentListShows::CashType:
            lookup("ID", "NAME");
            break;
        case TDocumentListShows::Currency:
        case TDocumentListShows::Department:
        case TDocumentListShows::Project:
            lookup("ID", "CODE");
            break;
        }
    }
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, true);
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int row, TGridColumn*) { OpenGridCellClick(row); };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool&) { OpenGridKeyDown(key); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key); };
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 200, false);
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
    resize(700, 420);
}

TGridColumn* TfrmDocumentList::Column(const char* name) const
{
    return Grid->ColumnByName(QLatin1String(name));
}

void TfrmDocumentList::FormCreate()
{
    ClickPending = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    // T() is given the setup's untranslated caption, not the column's present text, so the result
    // does not depend on what the base call did to the column.
    for (const TDocumentListColumn& c : FColumns)
        Column(c.Name)->SetCaption(T(QLatin1String(c.Caption)));
    if (!FSumField.isEmpty()) {
        TGridSummary sum;
        sum.Kind = TSummaryKind::skSum;
        sum.FieldName = FSumField;
        sum.Format = QStringLiteral(",0.00;-,0.00");
        Grid->AddSummary(sum);
    }
    // Without a database the tables stay closed, and ReadRows opens them later. The switch is on
    // because opening and Last() move the cursor, which would otherwise drag the editor along.
    if (Data && Data->database) {
        const TDocumentListRowChangeOff off(*this);
        if (FNamesPartners) {
            tblContacts->SetDatabase(Data->database);
            tblContacts->Open();
        }
        Rows->SetDatabase(Data->database);
        Rows->Open();
        Rows->Last();
    }
}

// Runs at each showing, so a column hidden for want of codes appears once its table has a first
// row. The query gives no value for an empty table, which is what isValid() tests.
void TfrmDocumentList::FormShow()
{
    if (!Data || !Data->database)
        return;
    for (const auto& [column, table] : FShownWithRows)
        Column(column)->SetVisible(
            Data->database
                ->ExecuteScalar(QStringLiteral("select 1 from %1 limit 1").arg(QLatin1String(table)))
                .isValid());
    for (const TDocumentListColumn& c : FColumns) {
        TDataSet* codes = DocumentListCodeList(c.Shows);
        if (!codes)
            continue;
        Column(c.Name)->ListDataSet = codes;
        if (!codes->Active())
            codes->Open();
    }
}

void TfrmDocumentList::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    action = TCloseAction::caHide;
}

int TfrmDocumentList::FocusedId() const
{
    return Rows->Active() && !Rows->IsEmpty() ? Rows->FieldByName(QStringLiteral("ID"))->AsInteger() : 0;
}

// The id is taken before the tables are reread, as the cursor may not survive that. If the
// document is gone, or none was focused, the cursor goes to the last row, the latest by date.
// Tables still closed are opened instead of refreshed, so this also serves as the first reading.
void TfrmDocumentList::ReadRows()
{
    if (!Data || !Data->database)
        return;
    const TDocumentListRowChangeOff off(*this);
    const int id = FocusedId();
    for (TTable* table : {tblContacts, Rows}) {
        if (table == tblContacts && !FNamesPartners)
            continue;
        table->SetDatabase(Data->database);
        if (table->Active())
            table->Refresh();
        else
            table->Open();
    }
    if (id == 0 || !Rows->Locate(QStringLiteral("ID"), id))
        Rows->Last();
    Grid->RecalcSummaries();
}

// Row counts from 0 while RecNo counts from 1: the third of ten documents gives {2, 10}. If the
// rows cannot be opened the result is {-1, 0}, which leaves no neighbour either way.
TfrmDocumentList::TPlace TfrmDocumentList::PlaceOf(int id)
{
    if (!Rows->Active())
        ReadRows();
    if (!Rows->Active())
        return {};
    const TDocumentListRowChangeOff off(*this);
    const auto onIt = [this, id] {
        return !Rows->IsEmpty() && (FocusedId() == id || Rows->Locate(QStringLiteral("ID"), id));
    };
    // A document stored since the rows were read is found after reading them again. So are those
    // stored since beyond either end: a document at an end of rows read earlier may no longer be at
    // it, and Previous and Next are judged by this place.
    const auto atAnEnd = [this] {
        const int row = Rows->RecNo();
        return row == 1 || row == Rows->RecordCount();
    };
    // onIt() must come first, because it puts the cursor on the document that atAnEnd() then
    // judges. With ten rows, row 5 is answered at once, while row 1 or 10 costs a refresh. After
    // the refresh the document is located anew.
    if (!onIt() || atAnEnd()) {
        Rows->Refresh();
        if (!onIt())
            return {-1, Rows->RecordCount()};
    }
    return {Rows->RecNo() - 1, Rows->RecordCount()};
}

// PlaceOf has already put the cursor on the document, so one Prior or Next is enough. With ten
// documents, Row 9 and step 1, the test 9 < 9 fails and the result is 0.
int TfrmDocumentList::StepFrom(int id, int step)
{
    const TPlace place = PlaceOf(id);
    if (place.Row < 0)
        return 0;
    const TDocumentListRowChangeOff off(*this);
    if (step < 0 && place.Row > 0)
        Rows->Prior();
    else if (step > 0 && place.Row < place.Count - 1)
        Rows->Next();
    else
        return 0;
    return FocusedId();
}

void TfrmDocumentList::ClearGridFilter()
{
    // The grid forgets its search text on Esc, as when the user presses it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack.
    QCoreApplication::sendEvent(Grid->View(), &escape);
}

// Locates even though AfterScroll may have done so already: a click on the row that is already
// focused scrolls nothing.
void TfrmDocumentList::FollowInEditor()
{
    if (!EditorMayFollow() || FocusedId() == 0)
        return;
    LocateInEditor(FocusedId());
    ShowInEditor();
}

// If the editor is busy editing, FollowInEditor leaves it on its own document, but the list still
// hands over and closes.
void TfrmDocumentList::btnEditClick()
{
    FollowInEditor();
    EditorTakesOver();
    Close();
}

void TfrmDocumentList::OpenGridDblClick()
{
    if (!ClickPending)
        btnEditClick();
}

void TfrmDocumentList::OpenGridCellClick(int row)
{
    if (row == Grid->FocusedRow()) {
        FollowInEditor();
        return;
    }
    ClickPending = true;
    Timer1->SetEnabled(true);
}

void TfrmDocumentList::OpenGridKeyDown(QKeyEvent* key)
{
    FKeyRow = DocumentListNavigationKey(key) ? Grid->FocusedRow() : -1;
}

// FKeyRow holds the row at key down, or -1 for other keys. With ten rows, Down pressed on row 4
// normally ends on row 5 and the editor follows; ending on 4 again starts the delayed rereading.
// Rows 0 and 9 are left out, because there the focus may rightly have nowhere to go.
void TfrmDocumentList::OpenGridKeyUp(QKeyEvent* key)
{
    const int row = Grid->FocusedRow();
    const int remembered = FKeyRow;
    FKeyRow = -1;
    const int count = Rows->Active() ? Rows->RecordCount() : 0;
    // The focus stayed on a row it could have left: the rows changed under the list.
    if (remembered >= 0 && row == remembered && row > 0 && row < count - 1) {
        Timer1->SetEnabled(true);
        return;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        btnEditClick();
        return;
    }
    FollowInEditor();
}

// The timer is switched off first, so one start gives one rereading even though processEvents runs
// other handlers. Those waiting events may include the double click, which must still find
// ClickPending on; hence it is cleared last.
void TfrmDocumentList::Timer1Timer()
{
    Timer1->SetEnabled(false);
    QApplication::processEvents();
    {
        const THourglass busy;
        ReadRows();
    }
    ClickPending = false;
}

void TfrmDocumentList::btnRefreshClick()
{
    const THourglass busy;
    const TDocumentListRowChangeOff off(*this);
    RefreshEditor();
    ReadRows();
    // The editor's Previous and Next follow the rows as now read, not those it was shown with.
    if (EditorMayFollow())
        ShowInEditor();
}
