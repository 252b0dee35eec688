#include "documents/purchases/fBillOpen.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "documents/purchases/fBill.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

TfrmBillOpen* frmBillOpen = nullptr;

namespace {

TRegisterSetup BillListSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmBillOpen");
    s.Caption = QStringLiteral("Bills");
    s.Section = QStringLiteral("BillOpen");
    s.LayoutFile = QStringLiteral("grid_openbill.ini");
    s.PlacementFile = QStringLiteral("forms.ini");
    s.HelpTopic = QStringLiteral("201312061340");
    s.CountField = QStringLiteral("BILLNR");
    return s;
}

struct TBillListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TBillListColumn BillListColumns[] = {
    {"colNr", "BILLNR", "Doc. No.", 70},
    {"colDate", "DOCDATE", "Date", 84},
    {"colTrDate", "TRANSDATE", "Tr. Date", 84},
    {"colVendor", "PARTNERID", "Vendor", 142},
    {"colTotal", "TOTALSUM", "Total", 73},
    {"colCurrency", "CURRENCYID", "Currency", 63},
    {"colDeadline", "DEADLINE", "Deadline", 79},
    {"colDepartment", "DIVISIONID", "Department", 82},
    {"colProject", "PROJECTID", "Project", 80},
    {"colCash", "CASHID", "Immediate Payment Type", 147},
    {"colCashPayment", "CASHPAYMENT", "Immediate Payment", 114},
    {"colTransaction", "BATCHINFO", "Transaction", 90},
    {"colFirstLine", "firstline", "Description on first line", 160},
    {"colTriangular", "DELIVERYTYPEID", "EU Triangular", 60},
};

bool BillListNavigationKey(QKeyEvent* key)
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

// Keeps SuppressSync on for a scope, as it was before.
class TBillListSyncOff {
public:
    explicit TBillListSyncOff(TfrmBillOpen& list) : FList(list), FWas(list.SuppressSync)
    {
        list.SuppressSync = true;
    }
    ~TBillListSyncOff() { FList.SuppressSync = FWas; }

private:
    TfrmBillOpen& FList;
    bool FWas;
};

} // namespace

TfrmBillOpen::TfrmBillOpen(QWidget* owner) : TfrmRegisterBase(owner, BillListSetup())
{
    frmBillOpen = this;
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    tblBills = new TTable(this);
    tblBills->SetName(QStringLiteral("tblBills"));
    tblBills->SetTableName(QStringLiteral("BILLS"));
    tblBills->SetIndexFieldNames(QStringLiteral("DOCDATE;ID"));
    tblBills->SetReadOnly(true);
    tblBills->SetFilter(QStringLiteral("ISDELETED = 0"));
    tblBills->SetFiltered(true);
    // A move in the list locates the editor's bill by its id.
    tblBills->AfterScroll = [this](TDataSet*) {
        if (!SuppressSync && frmBill && !frmBill->Editing())
            frmBill->LocateBill(FocusedId());
    };
    tblContacts = new TTable(this);
    tblContacts->SetName(QStringLiteral("tblContacts"));
    tblContacts->SetTableName(QStringLiteral("CONTACTS"));
    tblContacts->SetIndexFieldNames(QStringLiteral("AutoInc"));
    tblContacts->SetReadOnly(true);
    BindDataSet(tblBills);
    for (const TBillListColumn& c : BillListColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    for (const char* name : {"colDate", "colTrDate", "colDeadline"})
        Grid->ColumnByName(QLatin1String(name))->SetKind(TColumnKind::ckDate);
    const auto lookup = [this](const char* name, const char* key, const char* field) {
        TGridColumn* column = Grid->ColumnByName(QLatin1String(name));
        column->SetKind(TColumnKind::ckLookup);
        column->ListKeyField = QLatin1String(key);
        column->ListFieldName = QLatin1String(field);
        return column;
    };
    lookup("colVendor", "AutoInc", "Company")->ListDataSet = tblContacts;
    lookup("colCurrency", "ID", "CODE");
    lookup("colDepartment", "ID", "CODE");
    lookup("colProject", "ID", "CODE");
    lookup("colCash", "ID", "NAME");
    Grid->ColumnByName(QStringLiteral("colTriangular"))->SetVisible(false);
    TGridColumn* total = Grid->ColumnByName(QStringLiteral("colTotal"));
    total->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    total->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, true);
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int row, TGridColumn*) { OpenGridCellClick(row); };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool&) { OpenGridKeyDown(key); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key); };
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 200, false);
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
    resize(700, 420);
    CreateForm();
}

TfrmBillOpen::~TfrmBillOpen()
{
    if (frmBillOpen == this)
        frmBillOpen = nullptr;
}

void TfrmBillOpen::FormCreate()
{
    ClickPending = false;
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    for (const TBillListColumn& c : BillListColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    Grid->AddSummary(sum);
    if (Data && Data->database) {
        const TBillListSyncOff off(*this);
        tblContacts->SetDatabase(Data->database);
        tblBills->SetDatabase(Data->database);
        tblContacts->Open();
        tblBills->Open();
        tblBills->Last();
    }
}

void TfrmBillOpen::FormShow()
{
    if (!Data || !Data->database)
        return;
    const auto hasRows = [](const char* table) {
        return Data->database
            ->ExecuteScalar(QStringLiteral("select 1 from %1 limit 1").arg(QLatin1String(table)))
            .isValid();
    };
    Grid->ColumnByName(QStringLiteral("colDepartment"))->SetVisible(hasRows("DIVISIONS"));
    Grid->ColumnByName(QStringLiteral("colCurrency"))->ListDataSet = Data->tblCurrencies;
    Grid->ColumnByName(QStringLiteral("colDepartment"))->ListDataSet = Data->tblDivisions;
    Grid->ColumnByName(QStringLiteral("colProject"))->ListDataSet = Data->tblProjects;
    Grid->ColumnByName(QStringLiteral("colCash"))->ListDataSet = Data->tblCash;
    for (TDataSet* list :
         {static_cast<TDataSet*>(Data->tblCurrencies), static_cast<TDataSet*>(Data->tblDivisions),
          static_cast<TDataSet*>(Data->tblProjects), static_cast<TDataSet*>(Data->tblCash)})
        if (list && !list->Active())
            list->Open();
}

void TfrmBillOpen::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    action = TCloseAction::caHide;
}

int TfrmBillOpen::FocusedId() const
{
    return tblBills->Active() && !tblBills->IsEmpty()
               ? tblBills->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

void TfrmBillOpen::ReadRows()
{
    if (!Data || !Data->database)
        return;
    const TBillListSyncOff off(*this);
    const int id = FocusedId();
    tblContacts->SetDatabase(Data->database);
    tblBills->SetDatabase(Data->database);
    for (TTable* table : {tblContacts, tblBills})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
    if (id == 0 || !tblBills->Locate(QStringLiteral("ID"), id))
        tblBills->Last();
    Grid->RecalcSummaries();
}

TfrmBillOpen::TPlace TfrmBillOpen::PlaceOf(int id)
{
    if (!tblBills->Active())
        ReadRows();
    if (!tblBills->Active())
        return {};
    const TBillListSyncOff off(*this);
    const auto onIt = [this, id] {
        return !tblBills->IsEmpty() && (FocusedId() == id || tblBills->Locate(QStringLiteral("ID"), id));
    };
    // A bill stored since the rows were read is found after reading them again.
    if (!onIt()) {
        tblBills->Refresh();
        if (!onIt())
            return {-1, tblBills->RecordCount()};
    }
    return {tblBills->RecNo() - 1, tblBills->RecordCount()};
}

int TfrmBillOpen::StepFrom(int id, int step)
{
    const TPlace place = PlaceOf(id);
    if (place.Row < 0)
        return 0;
    const TBillListSyncOff off(*this);
    if (step < 0 && place.Row > 0)
        tblBills->Prior();
    else if (step > 0 && place.Row < place.Count - 1)
        tblBills->Next();
    else
        return 0;
    return FocusedId();
}

void TfrmBillOpen::ClearGridFilter()
{
    // The grid forgets its search text on Esc, as when the user presses it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &escape);
}

void TfrmBillOpen::FollowInEditor()
{
    if (!frmBill || frmBill->Editing() || FocusedId() == 0)
        return;
    frmBill->LocateBill(FocusedId());
    frmBill->SetPrevNext();
    frmBill->ShowDocument();
}

void TfrmBillOpen::btnEditClick()
{
    FollowInEditor();
    Close();
}

void TfrmBillOpen::OpenGridDblClick()
{
    if (!ClickPending)
        btnEditClick();
}

void TfrmBillOpen::OpenGridCellClick(int row)
{
    if (row == Grid->FocusedRow()) {
        FollowInEditor();
        return;
    }
    ClickPending = true;
    Timer1->SetEnabled(true);
}

void TfrmBillOpen::OpenGridKeyDown(QKeyEvent* key)
{
    FKeyRow = BillListNavigationKey(key) ? Grid->FocusedRow() : -1;
}

void TfrmBillOpen::OpenGridKeyUp(QKeyEvent* key)
{
    const int row = Grid->FocusedRow();
    const int remembered = FKeyRow;
    FKeyRow = -1;
    const int count = tblBills->Active() ? tblBills->RecordCount() : 0;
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

void TfrmBillOpen::Timer1Timer()
{
    Timer1->SetEnabled(false);
    QApplication::processEvents();
    {
        const THourglass busy;
        ReadRows();
    }
    ClickPending = false;
}

void TfrmBillOpen::btnRefreshClick()
{
    const THourglass busy;
    const TBillListSyncOff off(*this);
    if (frmBill)
        frmBill->btnRefreshDataClick();
    ReadRows();
}
