#include "documents/sales/fInvoiceOpen.h"

#include "app/fMain.h"
#include "app/fMainStyles.h"
#include "app/uData.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

TfrmInvoiceOpen* frmInvoiceOpen = nullptr;

namespace {

TRegisterSetup InvoiceListSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmInvoiceOpen");
    s.Caption = QStringLiteral("Invoices");
    s.Section = QStringLiteral("IB");
    s.LayoutFile = QStringLiteral("grid_openinvoice.ini");
    s.PlacementFile = QStringLiteral("forms.ini");
    s.HelpTopic = QStringLiteral("201312061335");
    s.CountField = QStringLiteral("BILLNR");
    return s;
}

struct TInvoiceListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TInvoiceListColumn InvoiceListColumns[] = {
    {"colDate", "DOCDATE", "Date", 80},
    {"colNr", "BILLNR", "Doc. No.", 80},
    {"colTrDate", "TRANSDATE", "Tr. Date", 80},
    {"colCustomer", "PARTNERID", "Customer", 180},
    {"colTotal", "TOTALSUM", "Total", 90},
    {"colCurrency", "CURRENCYID", "Currency", 60},
    {"colDeadline", "DEADLINE", "Deadline", 80},
    {"colDepartment", "DIVISIONID", "Department", 80},
    {"colProject", "PROJECTID", "Project", 80},
    {"colCash", "CASHID", "Immediate Payment Type", 100},
    {"colCashPayment", "CASHPAYMENT", "Immediate Payment", 90},
    {"colTransaction", "BATCHINFO", "Transaction", 90},
    {"colComment", "COMMENT2MEMO", "Comment", 120},
    {"colComment2", "COMMENT1MEMO", "Comment 2", 120},
    {"colTriangular", "DELIVERYTYPEID", "EU Triangular", 60},
    {"colUserName", "USERNAME", "Issued By:", 90},
    {"colFirstLine", "firstline", "Description on first line", 160},
    {"colEmailSent", "EMAIL_SENT_DATE", "Email Sent", 80},
};

bool InvoiceListNavigationKey(QKeyEvent* key)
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
class TInvoiceListRowChangeOff {
public:
    explicit TInvoiceListRowChangeOff(TfrmInvoiceOpen& list) : FList(list), FWas(list.RowChangeOff)
    {
        list.RowChangeOff = true;
    }
    ~TInvoiceListRowChangeOff() { FList.RowChangeOff = FWas; }

private:
    TfrmInvoiceOpen& FList;
    bool FWas;
};

} // namespace

TfrmInvoiceOpen::TfrmInvoiceOpen(QWidget* owner) : TfrmRegisterBase(owner, InvoiceListSetup())
{
    frmInvoiceOpen = this;
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    tblInvoices = new TTable(this);
    tblInvoices->SetName(QStringLiteral("tblInvoices"));
    tblInvoices->SetTableName(QStringLiteral("INVOICES"));
    tblInvoices->SetIndexFieldNames(QStringLiteral("DOCDATE;ID"));
    tblInvoices->SetReadOnly(true);
    tblInvoices->SetFilter(QStringLiteral("ISDELETED = 0"));
    tblInvoices->SetFiltered(true);
    tblInvoices->AfterScroll = [this](TDataSet*) {
        if (!RowChangeOff && frmInvoice && !frmInvoice->Editing())
            frmInvoice->LocateInvoice(FocusedId());
    };
    tblContacts = new TTable(this);
    tblContacts->SetName(QStringLiteral("tblContacts"));
    tblContacts->SetTableName(QStringLiteral("CONTACTS"));
    tblContacts->SetReadOnly(true);
    BindDataSet(tblInvoices);
    for (const TInvoiceListColumn& c : InvoiceListColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    for (const char* name : {"colDate", "colTrDate", "colDeadline", "colEmailSent"})
        Grid->ColumnByName(QLatin1String(name))->SetKind(TColumnKind::ckDate);
    const auto lookup = [this](const char* name, const char* key, const char* field) {
        TGridColumn* column = Grid->ColumnByName(QLatin1String(name));
        column->SetKind(TColumnKind::ckLookup);
        column->ListKeyField = QLatin1String(key);
        column->ListFieldName = QLatin1String(field);
        return column;
    };
    lookup("colCustomer", "AutoInc", "Company")->ListDataSet = tblContacts;
    lookup("colCurrency", "ID", "CODE");
    lookup("colDepartment", "ID", "CODE");
    lookup("colProject", "ID", "CODE");
    lookup("colCash", "ID", "NAME");
    TGridColumn* triangular = Grid->ColumnByName(QStringLiteral("colTriangular"));
    triangular->SetKind(TColumnKind::ckCheck);
    triangular->ValueChecked = 1;
    triangular->ValueUnchecked = 0;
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

TfrmInvoiceOpen::~TfrmInvoiceOpen()
{
    if (frmMain)
        frmMain->InvoiceListRefresh = nullptr;
    if (frmInvoiceOpen == this)
        frmInvoiceOpen = nullptr;
}

void TfrmInvoiceOpen::FormCreate()
{
    TfrmRegisterBase::FormCreate(); // translates, then restores the layout
    for (const TInvoiceListColumn& c : InvoiceListColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    Grid->AddSummary(sum);
    // The mailer's notice that invoices went out: the list shows their sent dates.
    if (frmMain)
        frmMain->InvoiceListRefresh = [this] {
            if (tblInvoices->Active())
                ReadRows();
        };
    if (Data && Data->database) {
        const TInvoiceListRowChangeOff off(*this);
        tblContacts->SetDatabase(Data->database);
        tblInvoices->SetDatabase(Data->database);
        tblContacts->Open();
        tblInvoices->Open();
        tblInvoices->Last();
    }
}

void TfrmInvoiceOpen::FormShow()
{
    if (!Data || !Data->database)
        return;
    const auto hasRows = [](const char* table) {
        return Data->database
            ->ExecuteScalar(QStringLiteral("select 1 from %1 limit 1").arg(QLatin1String(table)))
            .isValid();
    };
    Grid->ColumnByName(QStringLiteral("colDepartment"))->SetVisible(hasRows("DIVISIONS"));
    Grid->ColumnByName(QStringLiteral("colProject"))->SetVisible(hasRows("PROJECTS"));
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

void TfrmInvoiceOpen::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    action = TCloseAction::caHide;
}

int TfrmInvoiceOpen::FocusedId() const
{
    return tblInvoices->Active() && !tblInvoices->IsEmpty()
               ? tblInvoices->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

void TfrmInvoiceOpen::ReadRows()
{
    if (!Data || !Data->database)
        return;
    const TInvoiceListRowChangeOff off(*this);
    const int id = FocusedId();
    tblContacts->SetDatabase(Data->database);
    tblInvoices->SetDatabase(Data->database);
    if (tblContacts->Active())
        tblContacts->Refresh();
    else
        tblContacts->Open();
    if (tblInvoices->Active())
        tblInvoices->Refresh();
    else
        tblInvoices->Open();
    if (id == 0 || !tblInvoices->Locate(QStringLiteral("ID"), id))
        tblInvoices->Last();
    Grid->RecalcSummaries();
}

TfrmInvoiceOpen::TPlace TfrmInvoiceOpen::PlaceOf(int id)
{
    if (!tblInvoices->Active())
        ReadRows();
    if (!tblInvoices->Active())
        return {};
    const TInvoiceListRowChangeOff off(*this);
    const auto onIt = [this, id] {
        return !tblInvoices->IsEmpty() &&
               (FocusedId() == id || tblInvoices->Locate(QStringLiteral("ID"), id));
    };
    // An invoice stored since the rows were read is found after reading them again.
    if (!onIt()) {
        tblInvoices->Refresh();
        if (!onIt())
            return {-1, tblInvoices->RecordCount()};
    }
    return {tblInvoices->RecNo() - 1, tblInvoices->RecordCount()};
}

int TfrmInvoiceOpen::StepFrom(int id, int step)
{
    const TPlace place = PlaceOf(id);
    if (place.Row < 0)
        return 0;
    const TInvoiceListRowChangeOff off(*this);
    if (step < 0 && place.Row > 0)
        tblInvoices->Prior();
    else if (step > 0 && place.Row < place.Count - 1)
        tblInvoices->Next();
    else
        return 0;
    return FocusedId();
}

void TfrmInvoiceOpen::ClearGridFilter()
{
    // The grid forgets its search text on Esc, as when the user presses it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &escape);
}

void TfrmInvoiceOpen::FollowInEditor()
{
    if (!frmInvoice || frmInvoice->Editing() || FocusedId() == 0)
        return;
    frmInvoice->LocateInvoice(FocusedId());
    frmInvoice->SetPrevNext();
    frmInvoice->ShowDocument();
}

void TfrmInvoiceOpen::btnEditClick()
{
    FollowInEditor();
    if (frmInvoice)
        frmInvoice->State.RecalcOff = false;
    Close();
}

void TfrmInvoiceOpen::OpenGridDblClick()
{
    if (!NoCloseOnDblClick)
        btnEditClick();
}

void TfrmInvoiceOpen::OpenGridCellClick(int row)
{
    if (row == Grid->FocusedRow()) {
        FollowInEditor();
        return;
    }
    NoCloseOnDblClick = true;
    Timer1->SetEnabled(true);
}

void TfrmInvoiceOpen::OpenGridKeyDown(QKeyEvent* key)
{
    FKeyRow = InvoiceListNavigationKey(key) ? Grid->FocusedRow() : -1;
}

void TfrmInvoiceOpen::OpenGridKeyUp(QKeyEvent* key)
{
    const int row = Grid->FocusedRow();
    const int remembered = FKeyRow;
    FKeyRow = -1;
    const int count = tblInvoices->Active() ? tblInvoices->RecordCount() : 0;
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

void TfrmInvoiceOpen::Timer1Timer()
{
    Timer1->SetEnabled(false);
    QApplication::processEvents();
    {
        const THourglass busy;
        ReadRows();
    }
    NoCloseOnDblClick = false;
}

void TfrmInvoiceOpen::btnRefreshClick()
{
    const THourglass busy;
    const TInvoiceListRowChangeOff off(*this);
    if (frmInvoice)
        frmInvoice->btnRefreshClick();
    ReadRows();
}
