/*
 * Runs the bill window over two sets of tables: the stored bills while browsing, and working
 * copies in memory while a bill is entered or edited. NewDocument and btnEditClick prepare the
 * copies and EnterWorkingMode sets the window to them; EnterBrowseState goes back. Header and cell
 * handlers write to the copies, after which RecalcLine, RecalcCurrentLine and RecalcTotals bring
 * lines and totals up to date. The State flags Loading, SwitchingDatasets, Navigating and Closing
 * hold these handlers back while the window itself moves data, so each path must set and clear
 * them in order. Saving, printing and payments are commands supplied from outside.
 */
#include "documents/purchases/fBill.h"

#include "app/fDialog.h"
#include "app/fFocusHook.h"
#include "app/fMain.h"
#include "app/uMainRoutines.h"
#include "app/fMainCommands.h"
#include "app/frames/fDocumentWindowEditor.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "app/uProblemLog.h"
#include "documents/purchases/fBillOpen.h"
#include "documents/purchases/fBillPrint.h"
// linked documents
#include "documents/purchases/uBillPayments.h"
#include "documents/fDocumentLinks.h"
// end linked documents
#include "documents/purchases/uBillSplits.h"
#include "app/frames/fDocumentHeader.h"
#include "documents/fDocumentEntryLimits.h"
#include "documents/sales/fInvoiceBillCopy.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "documents/sales/uDocumentCopy.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceHeader.h"
#include "ledger/fProjects.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <tuple>

TfrmBill* frmBill = nullptr;

namespace {

namespace BillColumns = DocumentGridColumns;
// Code below asks for grid columns by name, such as cxItemsPRICE or cxItemsTAXID, so a column
// taken out here has to go from those calls as well.
const TDocumentGridColumn BillGridColumns[] = {
    BillColumns::Item,    BillColumns::Description, BillColumns::Unit,     BillColumns::Quantity,
    BillColumns::Price,   BillColumns::Amount,      BillColumns::Vat,      BillColumns::AmountWithVat,
    BillColumns::Account, BillColumns::Department,  BillColumns::ItemType, BillColumns::ForHelp,
    BillColumns::Position};

const TDocumentWindowSetup BillWindowSetup = {
    {"frmBill", "IB", LockKind::Bill, "grid_BillItems.ini", BillGridColumns},
    {"tblBills", "BILLS", "srcHBills", "srcBills", "tblBillDetails", "BILLDETAILS", "BILLID", "O"},
    {"tblMBills", BillWorking::Header, "tblMBillDetails", BillWorking::Lines, BillWorking::Paid},
    {"Save+Add New", "Copy Bill", 0,
     "Bills have been changed by another user. Click OK to refresh your database",
     "Deleting bills is not available in this version"}};

} // namespace

TDocumentEditor* TfrmBill::DocumentEditor()
{
    // The adapter is built on the first call and shared by the later ones.
    static TDocumentWindowEditor<TfrmBill, TfrmBillOpen> editor(frmBill, frmBillOpen);
    return &editor;
}

// The order matters: the table and source members are set before BuildHeader binds editors to
// them, the editors exist before their guards and handlers are attached, and CreateForm comes
// last, when the controls and handlers are in place.
TfrmBill::TfrmBill(QWidget* owner) : TfrmDocumentWindow(owner, BillWindowSetup)
{
    frmBill = this;
    MoneyText = InvoiceMoneyText;
    tblBills = FStoredHeader;
    tblBillDetails = FStoredLines;
    tblMBills = FWorkingHeader;
    tblMBillDetails = FWorkingLines;
    srcHBills = FMasterSource;
    srcBills = FShownSource;

    // An unchecked cast, here and in BuildHeader: the layout the base window installs has to be a
    // QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    BuildBars();
    BuildHeader();
    BuildGrid();
    GuardDocumentHeaderAmounts(
        tblMBills,
        {{edtPaidCash, "CASHPAYMENT", "Immediate Payment:"},
         {edtTax, "TAXSUM", "VAT Total:"},
         {edtRound, "ROUNDSUM", "Rounding:"}},
        [this](const QString& text) { Say(text); }, [this](const QString& text) { return T(text); });
    // The panel's numbers refuse text that is no number naming the field; the text stays to be mended.
    for (const auto& [editor, caption] : PanelNumberEditors())
        editor->SetNumberCaption(
            T(QLatin1String(caption)), [this](const QString& text) { Say(text); },
            [this](const QString& text) { return T(text); });
    LimitDocumentTexts(
        "BILLS", {{edtONr, "BILLNR"}, {edtBankAccount, "BANKACCOUNT"}, {edtRef, "REFERENCENR"}}, *cxItems,
        "BILLDETAILS", [this](const QString& text) { Say(text); },
        [this](const QString& text) { return T(text); });
    WireHeaderHandlers();
    auto* body = new QHBoxLayout;
    body->addWidget(cxItems, 1);
    body->addWidget(DetailNavigation);
    body->addWidget(ViewPanel);
    layout->addLayout(body, 1);
    auto* totals = new QGridLayout;
    const int row = PlaceTotals(totals, edtMBillSum, "Bill Total:");
    totals->addWidget(paintbox, row, 1);
    layout->addLayout(totals);
    resize(900, 600);
    setMinimumSize(748, 475);
    SetKeyPreview(true);
    // bill printing
    WireBillPrinting(*this);
    // linked documents
    WireLinkedDocuments();
    // end linked documents
    CreateForm();
}

// The pointers are set by BuildHeader, so this is of use after it. The captions are untranslated
// keys, which the constructor passes through T.
std::vector<std::pair<TDBEdit*, const char*>> TfrmBill::PanelNumberEditors() const
{
    return {{edtRate, "Rate:"},
            {edtFine, "Interest %:"},
            {edtPaidCash, "Immediate Payment:"},
            {edtTax, "VAT Total:"},
            {edtRound, "Rounding:"}};
}

TfrmBill::~TfrmBill()
{
    // Another window may have taken over the global pointer since; it is cleared only while it
    // still points to this one.
    if (frmBill == this)
        frmBill = nullptr;
}

int TfrmBill::CompanyCountryId() const
{
    return Data ? Data->GetUserSetting(QStringLiteral("company-country_id")).toInt() : 0;
}

void TfrmBill::BuildHeader()
{
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this, QLatin1String(name));
        e->SetDataSource(srcBills);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    // A null field leaves the editor unbound. Its date then changes only through typing or
    // SetDate, so code that shows another bill has to set it, as ShowDocument does for datDeal.
    const auto date = [this](const char* name, const char* field) {
        auto* d = new TDBDateEdit(this, QLatin1String(name));
        if (field) {
            d->SetDataSource(srcBills);
            d->SetDataField(QLatin1String(field));
        }
        return d;
    };
    const auto lookup = [this](const char* name, const char* field, TDataSet* list, const char* key,
                               const char* shown) {
        auto* box = new TDBLookupBox(this, QLatin1String(name));
        box->SetDataSource(srcBills);
        box->SetDataField(QLatin1String(field));
        box->SetListSource(new TDataSource(list, this), QLatin1String(key), QLatin1String(shown));
        return box;
    };
    // Without Data the controls are still built, with null list sources; FormCreate hands the
    // window's own list tables their database once there is one.
    TDatabase* db = Data ? Data->database : nullptr;
    edtID = edit("edtID", "ID");
    edtID->hide();
    lstCustomer = lookup("lstCustomer", "PARTNERID", Data ? Data->tblVendors : nullptr, "AutoInc",
                         "CUSTOMERNO;Company");
    mem = new TDBMemo(this, QStringLiteral("mem"));
    mem->SetDataSource(srcBills);
    mem->SetDataField(QStringLiteral("ADDRESS"));
    edtONr = edit("edtONr", "BILLNR");
    datDoc = date("datDoc", "DOCDATE");
    // The transaction date is shown, not bound: posting compares it with the stored one.
    datDeal = date("datDeal", nullptr);
    datPayment = date("datPayment", "DEADLINE");
    edtBankAccount = edit("edtBankAccount", "BANKACCOUNT");
    edtRef = edit("edtRef", "REFERENCENR");
    tblHeaderCurrencies = new TTable(db, QStringLiteral("CURRENCIES"), this);
    tblHeaderCurrencies->SetReadOnly(true);
    lstCurrency = lookup("lstCurrency", "CURRENCYID", tblHeaderCurrencies, "ID", "CODE;NAME");
    edtRate = edit("edtRate", "CURRENCYRATE");
    tblHeaderDivisions = new TTable(db, QStringLiteral("DIVISIONS"), this);
    tblHeaderDivisions->SetReadOnly(true);
    lstDivision = lookup("lstDivision", "DIVISIONID", tblHeaderDivisions, "ID", "CODE;NAME");
    lstProject = lookup("lstProject", "PROJECTID", Data ? Data->tblProjects : nullptr, "ID", "CODE;NAME");
    lstProject->OnInitPopup = [this](TDBLookupBox*) { lstProjectInitPopup(); };
    lstProject->OnCloseUp = [this](TDBLookupBox*) { lstProjectCloseUp(); };
    edtFine = edit("edtFine", "FINE");
    // Every payment type, so that any stored one shows its name.
    tblHeaderCash = new TTable(db, QStringLiteral("CASH"), this);
    tblHeaderCash->SetReadOnly(true);
    edtCash = lookup("edtCash", "CASHID", tblHeaderCash, "ID", "NAME");
    edtPaidCash = edit("edtPaidCash", "CASHPAYMENT");
    edtTax = edit("edtTax", "TAXSUM");
    edtRound = edit("edtRound", "ROUNDSUM");
    edtSum = edit("edtSum", "TOTALSUM");
    edtSum->hide(); // its formatted copy edtMSum is shown
    edtMBillSum = MakeTotals("edtMBillSum");

    auto* header = new QGridLayout;
    // Puts the caption at column and the editor at column + 1, hence the columns 0, 2 and 4 below.
    // The label is returned so that department and project captions can be hidden together with
    // their editors in UpdateDimensionColumns.
    const auto place = [this, header](const char* caption, QWidget* editor, int row, int column) {
        auto* label = new QLabel(QLatin1String(caption), this);
        header->addWidget(label, row, column);
        header->addWidget(editor, row, column + 1);
        return label;
    };
    place("Vendor:", lstCustomer, 0, 0);
    place("Bill No.:", edtONr, 0, 2);
    place("Date:", datDoc, 0, 4);
    place("Address:", mem, 1, 0);
    place("Tr. Date:", datDeal, 1, 4);
    place("Bank Account:", edtBankAccount, 2, 0);
    place("Reference No.:", edtRef, 2, 2);
    place("Deadline:", datPayment, 2, 4);
    place("Currency:", lstCurrency, 3, 0);
    place("Rate:", edtRate, 3, 2);
    place("Interest %:", edtFine, 3, 4);
    lblDivision = place("Department:", lstDivision, 4, 0);
    place("Immediate Payment Type:", edtCash, 4, 2);
    place("Immediate Payment:", edtPaidCash, 4, 4);
    lblProject = place("Project:", lstProject, 5, 0);
    static_cast<QVBoxLayout*>(layout())->addLayout(header);
}

void TfrmBill::BuildGrid()
{
    MakeLineGrid();
    // This has to stay the first summary of the grid: ShowDocument reads the net sum as
    // SummaryValue(0).
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("LSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    cxItems->AddSummary(sum);
    cxItems->SetFooterVisible(true);
    cxItems->SetReadOnly(true);
    cxItems->ColumnByName(QStringLiteral("cxItemsDESCRIPTION"))->OnChange = [this](TGridColumn*) {
        RecalcLine();
    };
    // Quantity and price are checked and written by their handlers, which compute the line again.
    cxItems->ColumnByName(QStringLiteral("cxItemsQUANTITY"))->OnValidate =
        [this](TGridColumn*, QVariant& value, bool& accept) {
            accept = false;
            QuantityValidate(value.toString());
        };
    cxItems->ColumnByName(QStringLiteral("cxItemsPRICE"))->OnValidate = [this](TGridColumn*, QVariant& value,
                                                                               bool& accept) {
        accept = false;
        PriceValidate(value.toString());
    };
    TGridColumn* article = cxItems->ColumnByName(QStringLiteral("cxItemsARTICLEID"));
    // Refusing the value keeps the grid from writing the item itself; ApplyArticle writes the
    // line, and ArticleListOpens has the last word on whether the item may change.
    article->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        accept = false;
        if (ArticleListOpens())
            ApplyArticle(value.toInt());
    };
    article->OnInitPopup = [](TGridColumn*) {
        if (frmMain)
            frmMain->ShowQuickAddPanel(QStringLiteral("ARTICLES_BILLS"));
    };
    for (const char* recalc : {"cxItemsTAXID", "cxItemsDIVISIONID"})
        cxItems->ColumnByName(QLatin1String(recalc))->OnChange = [this](TGridColumn*) {
            // The request must be set before RecalcCurrentLine. In a visible window that call
            // reaches RecalcTotals through CheckVatTotal, which uses the request up, and the
            // RecalcTotals below then keeps the new VAT total; in an invisible one CheckVatTotal
            // returns early and the last call does the work.
            VatTotalRequest = TVatTotalRequest::Recompute;
            RecalcCurrentLine();
            SetDeclarationDate();
            RecalcTotals();
        };
    TGridColumn* account = cxItems->ColumnByName(QStringLiteral("cxItemsACCOUNTID"));
    account->OnChange = [this](TGridColumn*) { SetDeclarationDate(); };
    account->OnInitPopup = [this](TGridColumn*) { AccountListOpens(); };
    account->OnCloseUp = [this](TGridColumn*) { AccountListClosed(); };
    cxItems->OnEditing = [this, account](TDBGrid*, TGridColumn* column, bool& allow) {
        // A stock item's account comes from the item: its cell does not open.
        if (column == account)
            allow = AccountListOpens(false);
    };
    cxItems->ColumnByName(QStringLiteral("cxItemsTAXID"))->OnInitPopup = [this](TGridColumn*) {
        TaxListOpens();
    };
    cxItems->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        // With no focused column the index passed is -1, for which the Tab and Enter branch finds
        // no column and leaves the key alone.
        const TGridColumn* focused = cxItems->FocusedColumn();
        handled = cxItemsKeyDown(key->key(), focused ? focused->Index() : -1);
    };
    for (const char* shown : {"cxItemsLSUM", "cxItemsLTAXSUM", "cxItemsARTICLETYPEID"})
        cxItems->ColumnByName(QLatin1String(shown))->SetReadOnly(true);
    // The split buttons, "C" cost objects and "P" projects, before the item type (kept last); a line
    // with a split has its cell painted light green.
    const int itemType = cxItems->ColumnByName(QStringLiteral("cxItemsARTICLETYPEID"))->Index();
    // The item type's index is read once, before the loop moves columns: if it is n, "C" goes to n
    // and "P" to n + 1, in that order.
    int place = itemType;
    for (const auto& [name, caption, project] :
         {std::tuple{"cxItemsExpensesButton", "C", false}, std::tuple{"cxItemsProjectButton", "P", true}}) {
        TGridColumn* c = cxItems->AddColumn(QLatin1String(name), QString(), QLatin1String(caption), 22);
        c->SetKind(TColumnKind::ckButton);
        c->ButtonCaption = QStringLiteral("...");
        c->ShowButtons = false; // drawn while a bill is entered or edited
        c->SetIndex(place++);
        // The init-capture copies the flag, because a structured binding cannot be captured by
        // name before C++20.
        c->OnButtonClick = [this, project = project](TGridColumn*) {
            if (project)
                cxItemsProjectButtonPropertiesButtonClick();
            else
                cxItemsExpensesButtonPropertiesButtonClick();
        };
    }
    PaintSplitCells();
}

void TfrmBill::FormCreate()
{
    State = {};
    if (!Data || !Data->database)
        return;
    CreateDocumentForm("Bill");
    if (GridLayoutKept()) {
        cxItems->RestoreLayout(GridLayoutPath()); // errors leave the design
        TranslateGridColumns();
    }
    // Hidden after RestoreLayout, so that a stored grid layout cannot bring these two columns into
    // view.
    for (const char* hidden : {"cxItemsFORHELP", "cxItemsHIDENLINENO"})
        cxItems->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    // The tables may have been created without a database, when Data was still missing in
    // BuildHeader.
    for (TTable* table : {tblHeaderCurrencies, tblHeaderDivisions, tblHeaderCash})
        table->SetDatabase(Data->database);
    lstCustomer->OnCloseUp = [this](TDBLookupBox*) { lstCustomerCloseUp(); };
    // The vendor list offers vendors only, with the quick-add strip for a new one.
    lstCustomer->ListFilter =
        QStringLiteral("((RELATIONTYPE=1 or RELATIONTYPE=2) and (istaxcollector=false)) or AUTOINC = 1");
    lstCustomer->OnInitPopup = [this](TDBLookupBox*) {
        RecalcLine();
        if (frmMain)
            frmMain->ShowQuickAddPanel(QStringLiteral("BILLS_VENDOR"));
    };
    lstCurrency->OnCloseUp = [this](TDBLookupBox*) { UpdateRateEdit(); };
    lstDivision->OnCloseUp = [this](TDBLookupBox*) {
        if (State.NewDocument)
            RecalcLine();
    };
    // The payment type is remembered when the list opens, so that edtCashCloseUp can tell a new
    // choice from closing the list on the same one.
    edtCash->OnInitPopup = [this](TDBLookupBox*) {
        LoadPaymentTypes();
        ShownCashId = HeaderValue("CASHID").toInt();
    };
    edtCash->OnCloseUp = [this](TDBLookupBox*) { edtCashCloseUp(ShownCashId); };
    OpenDocumentTables();
    for (QToolButton* b : {btnSave, btnCancel})
        b->setEnabled(false);
    // Browse state comes before the move to the last bill, so that the stored tables are the ones
    // on show when ShowDocument reads them.
    EnterBrowseState();
    tblBills->Last();
    SetPrevNext();
    if (!tblBills->IsEmpty())
        ShowDocument();
    else
        ClearEmptyList();
}

void TfrmBill::PrepareWorkingCopies(TDatabase& database, bool empty)
{
    PrepareBillWorkingTables(database, empty);
}

void TfrmBill::FormShow()
{
    if (!Data || !Data->database)
        return;
    ShowFirstTime();
    // Cleared before LoadPaymentTypes, which does nothing while Navigating is set, and before the
    // other handlers, which stay idle while Closing is.
    State.Closing = State.Navigating = false;
    // The lists are opened before LoadPaymentTypes, which returns at once while tblHeaderCash is
    // closed.
    for (TTable* list : {tblHeaderCurrencies, tblHeaderDivisions, tblHeaderCash})
        if (!list->Active())
            list->Open();
    LoadPaymentTypes();
    // A bill still being edited keeps its working copy and its buttons as they are; the rest sets
    // up browsing.
    if (Editing())
        return;
    FormatTotals(0, 0, 0, 0);
    const bool rows = !tblBills->IsEmpty();
    btnOpen->setEnabled(rows);
    if (rows) {
        ShowDocument();
        srcDetails->SetEnabled(true);
        for (QToolButton* b : {btnPrintMain, btnPreview, btnBatch})
            b->setEnabled(true);
        paintbox->show();
    } else {
        ClearEmptyList();
    }
    SetPrevNext();
    btnSaveAndNew->hide();
    btnNew->show();
    UpdateDimensionColumns();
}

TfrmBillOpen& TfrmBill::List()
{
    // The program builds the list with the window; a window without one builds its own.
    if (!frmBillOpen)
        new TfrmBillOpen(this);
    return *frmBillOpen;
}

TfrmDocumentList& TfrmBill::DocumentList()
{
    return List();
}

// Gives the list only if there is one already and may return null, whereas List builds it.
TfrmDocumentList* TfrmBill::ExistingList() const
{
    return frmBillOpen;
}

void TfrmBill::AllowScroll()
{
    if (frmBillOpen)
        frmBillOpen->SuppressSync = false;
}

// ---------------------------------------------------------------- States

void TfrmBill::PartnerEditorsWritable(bool writable)
{
    // Read-only follows the argument, but the currency box is also disabled when a bill is being
    // edited and its partner may not change. While browsing it stays enabled, though read-only.
    lstCustomer->SetReadOnly(!writable);
    lstCurrency->SetReadOnly(!writable);
    lstCurrency->setEnabled(writable || !Editing());
}

void TfrmBill::HeaderEditorsWritable(bool writable)
{
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtONr), static_cast<QLineEdit*>(edtBankAccount),
                         static_cast<QLineEdit*>(edtRef), static_cast<QLineEdit*>(edtRate),
                         static_cast<QLineEdit*>(edtFine), static_cast<QLineEdit*>(edtPaidCash),
                         static_cast<QLineEdit*>(edtTax), static_cast<QLineEdit*>(edtRound)})
        e->setReadOnly(!writable);
    for (TDBDateEdit* d : {datDoc, datDeal, datPayment})
        d->SetReadOnly(!writable);
    mem->setReadOnly(!writable);
    for (TDBLookupBox* box : {lstDivision, edtCash, lstProject})
        box->SetReadOnly(!writable);
    // Locking covers vendor and currency too, but unlocking leaves them alone: editmodeClick
    // decides about those two from BillPartnerChangeable.
    if (!writable)
        PartnerEditorsWritable(false);
    // The bill's total is computed, never typed.
    edtSum->setReadOnly(true);
}

void TfrmBill::PrepareWorkingTables()
{
    PrepareBillWorkingTables(*Data->database, true);
    OpenWorkingTables();
}

void TfrmBill::EnterWorkingMode()
{
    EditBarsStart();
    // NewDocument calls this with the flag set, so empty working tables are prepared and shown
    // here. btnEditClick calls it with the flag clear, because StartBillEdit has already filled
    // the copies and preparing them again would lose the bill; it opens and shows them itself.
    if (State.SwitchingDatasets) {
        PrepareWorkingTables();
        ShowWorkingTables();
    }
    // "Recurring" copies into a new bill only.
    btnRecurring->setEnabled(State.NewBillFlag == QLatin1String("true"));
    EditBarsReady();
    UpdateSplitButtons();
}

void TfrmBill::EnterBrowseState()
{
    {
        // The flag covers just the change of tables: handlers set off by it test the flag and
        // return, and they work again once this block ends.
        const TDocumentFlagOn switching(State.SwitchingDatasets);
        ShowStoredTables();
    }
    btnRecurring->setEnabled(false);
    BrowseBars();
    UpdateSplitButtons();
}

void TfrmBill::editmodeClick()
{
    // The list is disabled and the plain header fields are opened first; vendor and currency wait
    // for the decision below.
    ListEnabled(false);
    HeaderEditorsWritable(true);
    // ShownInput reads the stored tables, and for a new bill their current row is some other bill.
    // The total and the immediate payment are therefore replaced by those of the working header; a
    // null total stays "no value" and does not become 0.
    TBillShownInput in = ShownInput();
    if (Header()) {
        in.TotalSum = HeaderValue("TOTALSUM").isNull()
                          ? std::nullopt
                          : std::optional<double>(HeaderValue("TOTALSUM").toDouble());
        in.CashPayment = HeaderValue("CASHPAYMENT").toDouble();
    }
    State.PartnerChangeable = BillPartnerChangeable(in, State.NewBillFlag == QLatin1String("true"));
    PartnerEditorsWritable(State.PartnerChangeable);
    btnRefresh->setEnabled(true);
}

int TfrmBill::TemporaryBillId() const
{
    // The leading :: picks the free function; without it the member would be found, which takes no
    // argument.
    return ::TemporaryBillId(Data ? Data->GetMachineId() : QString());
}

// ---------------------------------------------------------------- Showing

TBillShownInput TfrmBill::ShownInput() const
{
    TBillShownInput in;
    // The open-item row counts only if its BILLID is the bill on screen and that id is not 0. Its
    // paid and total amounts are filled in regardless, so whoever uses them has to look at
    // OpenItemBelongs first, as ShowDocument does.
    in.OpenItemBelongs = tblPaid->Active() && !tblPaid->IsEmpty() &&
                         !tblPaid->FieldByName(QStringLiteral("BILLID"))->IsNull() &&
                         tblPaid->FieldByName(QStringLiteral("BILLID"))->AsInteger() == CurrentId() &&
                         CurrentId() != 0;
    in.OpenItemPaid = StoredValue(tblPaid, "PAID");
    in.OpenItemTotal = StoredValue(tblPaid, "TOTALSUM");
    in.ArchivedPaid = StoredValue(tblPaidArchive, "PAID");
    in.CashPayment = StoredOptionalValue(tblBills, "CASHPAYMENT");
    in.TotalSum = StoredOptionalValue(tblBills, "TOTALSUM");
    return in;
}

void TfrmBill::ShowDocument()
{
    if (!ReadShownDocument())
        return;

    TBillShownInput in = ShownInput();
    // The summary is computed anew before it is read, as the lines have just changed under the
    // grid.
    cxItems->RecalcSummaries();
    const QVariant net = cxItems->SummaryValue(0);
    // A bill without lines leaves NetSum as TBillShownInput made it, so BillShownAmounts can tell
    // it from lines that add up to 0.
    if (!net.isNull() && !tblBillDetails->IsEmpty())
        in.NetSum = net.toDouble();
    const TBillShown shown = BillShownAmounts(in);
    // An open item of 120 with 50 paid leaves 70 unpaid; without an open item of its own the bill
    // shows 0.
    State.ShownUnpaid = in.OpenItemBelongs ? in.OpenItemTotal - in.OpenItemPaid : 0;
    const bool imported = ShowStoredBatch(in.CashPayment.value_or(0));
    FormatTotals(shown.NetSum, shown.TotalSum, shown.Paid, shown.Due);

    const bool open = Data->IsDateInOpenPeriod(DateOf(State.ShownDocDate));
    // Editing also needs ShowStoredBatch to have returned false, while deleting does not. The
    // state of btnNew is part of both conditions, so that button has to be set before this runs.
    btnEdit->setEnabled(open && !imported && btnNew->isEnabled());
    btnDelete->setEnabled(open && btnNew->isEnabled());
    datDeal->SetDate(State.ShownTransDate);
    CheckDealDate();
}

// ---------------------------------------------------------------- Save question, release

void TfrmBill::btnSaveClick()
{
    if (!Editing())
        return;
    // Failure is assumed until the command reports success, so a missing command or an exception
    // leaves SaveFailed set. NewDocument, btnPrevClick, btnNextClick and btnOpenClick read it
    // after AskSaveChanges and stop when it is true.
    State.SaveFailed = true;
    if (!SaveCommand) {
        Say(T(QStringLiteral("Saving bills is not available in this version")));
        AllowScroll();
        return;
    }
    State.SaveFailed = !SaveCommand();
    if (State.SaveFailed)
        AllowScroll();
}

void TfrmBill::btnSaveAndNewClick()
{
    // NewDocument starts this timer at its end, so the second click of a double-click, arriving
    // while it runs, does not save the fresh bill.
    if (tmrToAvoidDoubleClick->Enabled() || !Editing())
        return;
    btnSaveClick();
    // Still editing means that the save did not go through; the bill then stays on screen and no
    // new one is started.
    if (!Editing())
        NewDocument();
}

void TfrmBill::btnPrintClick()
{
    if (PrintCommand)
        PrintCommand();
    else
        Say(T(QStringLiteral("Printing bills is not available in this version")));
}

void TfrmBill::paintboxClick()
{
    if (PaymentsCommand)
        PaymentsCommand();
    else
        Say(T(QStringLiteral("The payments of bills are not available in this version")));
}

// ---------------------------------------------------------------- New

void TfrmBill::btnAppendClick()
{
    if (!Editing() || srcDetails->DataSet() != tblMBillDetails || !Header())
        return;
    const int next =
        Data->database->ExecuteScalar(QStringLiteral("select MAX(HIDENLINENO) from memory.MBILLDETAILS"))
            .toInt() +
        1;
    AppendWorkingBillLine(*Data->database, HeaderValue("ID").toInt(), next);
    // The line was added by SQL, so the table has to be read again before Last can reach it.
    tblMBillDetails->Refresh();
    tblMBillDetails->Last();
}

bool TfrmBill::NewDocument()
{
    if (!Data || !Data->database)
        return false;
    TDatabase& db = *Data->database;
    // A "-" in the user's BILLSE right forbids entering bills. Nothing has been changed at this
    // point, so returning needs no clean-up.
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("BILLSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return false;
    }
    tblPaid->Refresh();
    List().ClearGridFilter();
    srcDetails->SetEnabled(true);
    State.RememberedTransDate.clear();
    // The date of the bill on screen (none when there is none) starts the new one.
    const TDateTime shown = Header() ? datDoc->Date() : EmptyDate;
    const THourglass busy;
    // The bill being edited is saved or given up before its working copy is reused. A failed save
    // returns here, with the window still on that bill.
    AskSaveChanges();
    if (State.SaveFailed)
        return false;
    // Loading makes RecalcLine, ApplyPartner and UpdateRateEdit skip their work while the header
    // and the first line are being put in place.
    const TDocumentFlagOn loading(State.Loading);
    State.NewBillFlag = QStringLiteral("true");
    const bool hadBills = !tblBills->IsEmpty();
    if (hadBills)
        tblBills->Last();
    // Set by hand around EnterWorkingMode, whose branch for this flag is what prepares and shows
    // the empty working tables.
    State.SwitchingDatasets = true;
    EnterWorkingMode();
    State.SwitchingDatasets = false;
    State.ProjectMode = TProjectMode::None;
    State.RateLocked = false;
    State.NewDocument = true;
    // Nothing removed or split yet; what an earlier, cancelled edit left goes.
    RemovedStockLines.clear();
    RemovedSplitLines.clear();
    ClearWorkingSplits();
    UpdateSplitButtons();
    const TDateTime start = NewBillStartDate(shown, Now());
    State.ShownDocDate = start;
    State.ShownTransDate = start;
    TBillHeaderDefaults defaults;
    defaults.MachineId = Data->GetMachineId();
    defaults.Now = start;
    defaults.BaseCurrencyId = Data->GetBaseCurrencyId(start);
    defaults.Rounding = Data->DefaultRounding;
    // The header comes first because its id ties the first line and the open item to it. The open
    // item starts with partner 1, the row for "no partner".
    const int id = AppendWorkingBillHeader(db, defaults);
    AppendWorkingBillLine(db, id, 1);
    AppendWorkingBillPaid(db, id, 1, defaults.BaseCurrencyId);
    // The rows were written by SQL; the tables have to reread them before Locate can find the new
    // header.
    for (TMemTable* table : {tblMBills, tblMBillDetails, tblMemPaid})
        table->Refresh();
    tblMBills->Locate(QStringLiteral("ID"), id);
    tblMBillDetails->First();
    datDeal->SetDate(start);
    if (!hadBills)
        SetHeaderValue("CURRENCYID", defaults.BaseCurrencyId);
    PostHeader();
    // Comes after the working header is posted, since it reads the total and immediate payment
    // there to decide whether the vendor may be chosen.
    editmodeClick();
    UsePriceEntry();
    btnBatch->setEnabled(false);
    btnBatch->setText(QString());
    State.NewTransaction = true;
    LoadPartnerCountry(true);
    RecalcTotals();
    // RecalcLine marks the bill changed even while Loading, so the mark is taken back here.
    // DiscardUntouchedNew depends on it: an unchanged new bill goes without a question.
    State.Changed = false;
    leiamaksetahtaegClick();
    CheckDealDate();
    // The rate can be typed for a foreign currency only; for the base currency it stays disabled.
    edtRate->setEnabled(HeaderValue("CURRENCYID").toInt() != defaults.BaseCurrencyId);
    FormatTotals(0, 0, 0, 0);
    if (Data->tblArticles && Data->tblArticles->Active())
        Data->tblArticles->Refresh();
    DetailNavigation->show();
    ViewPanel->hide();
    if (isVisible() && !lstCustomer->ReadOnly())
        lstCustomer->setFocus();
    tmrToAvoidDoubleClick->SetEnabled(true);
    return true;
}

// ---------------------------------------------------------------- Copy of an earlier bill

void TfrmBill::btnRecurringClick()
{
    // Copying replaces the lines of the working bill, so this is refused for a stored bill under
    // edit.
    if (!Editing() || State.NewBillFlag != QLatin1String("true"))
        return;
    CopyBill(true);
}

bool TfrmBill::CopyBill(bool recurring)
{
    if (!CopyMayStart(recurring))
        return false;
    const std::optional<TDocumentCopyChoice> choice = ChooseEarlierDocument(
        this, TDocumentCopyMode::Bill, recurring, HeaderValue("PARTNERID").toInt(), datDoc->Date());
    // Giving up the choice returns before anything is written, so the new bill keeps its header
    // and lines.
    if (!choice)
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    SetHeaderValue("PARTNERID", choice->PartnerId);
    SetHeaderValue("DIVISIONID", choice->DivisionId);
    SetHeaderValue("CURRENCYID", choice->CurrencyId);
    SetHeaderValue("CURRENCYRATE", choice->CurrencyRate);
    SetHeaderValue("FINE", choice->Fine);
    SetHeaderValue("DOCDATE", choice->Date);
    SetHeaderValue("TRANSDATE", choice->Date);
    // The address is composed from the vendor's current data and is not copied from the earlier
    // bill.
    SetHeaderValue("ADDRESS",
                   PartnerAddressText(LoadHeaderPartner(db, choice->PartnerId), CompanyCountryId()));
    PostHeader();
    // datDeal is unbound, so writing TRANSDATE to the header does not show there.
    // leiamaksetahtaegClick below reads the date from datDoc, which the header supplies.
    datDeal->SetDate(choice->Date);
    LoadPartnerCountry(false);
    edtRate->setEnabled(choice->CurrencyId != Data->GetBaseCurrencyId(choice->Date));
    leiamaksetahtaegClick();
    // The chosen bill's lines in their order, replacing the new bill's.
    const int header = HeaderValue("ID").toInt();
    try {
        const std::vector<TDocumentCopyLine> lines = LoadDocumentCopyLines(
            db, TDocumentCopyMode::Bill, choice->DocumentId, false, choice->IncludeQuantities);
        // Whether each line's VAT is to be declared, in the same order (the shared copy line has no
        // place for it).
        const auto declared =
            db.ExecuteRows(QStringLiteral("select ShouldDeclared from BILLDETAILS where BILLID = ? order by "
                                          "CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, ID"),
                           {choice->DocumentId});
        // Deleting the old lines and adding the copied ones belong to one transaction, committed
        // after the last line is computed.
        TTransaction unit(db);
        db.Execute(QStringLiteral("delete from memory.MBILLDETAILS"));
        for (size_t k = 0; k < lines.size(); ++k) {
            const TDocumentCopyLine& line = lines[k];
            const int key = AppendWorkingBillLine(db, header, line.HidenLineNo);
            // The two queries are matched by position, which holds while both order the lines
            // alike. If the second gave fewer rows, the remaining lines keep the value
            // AppendWorkingBillLine gave them.
            if (k < declared.size())
                db.Execute(
                    QStringLiteral("update memory.MBILLDETAILS set ShouldDeclared = ? where AUTOINC = ?"),
                    {declared[k][0], key});
            db.Execute(
                QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = ?, QUANTITY = ?, "
                               "PRICE = ?, TAXID = ?, ACCOUNTID = ?, DIVISIONID = ?, ARTICLETYPEID = ? "
                               "where AUTOINC = ?"),
                {line.ArticleId, line.Description, line.Quantity, line.Price, line.TaxId, line.AccountId,
                 line.DivisionId, line.ArticleTypeId, key});
            // Each line computed as if its price had been typed.
            RecalcBillWorkingLine(db, key, TLineEntry::Net);
        }
        unit.Commit();
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMBillDetails->Refresh();
    tblMBillDetails->First();
    if (State.NewDocument)
        State.Changed = true;
    // The VAT total in the header belonged to the replaced lines, so it is to be computed from the
    // new ones instead of being kept.
    VatTotalRequest = TVatTotalRequest::Recompute;
    RecalcTotals();
    if (isVisible() && !edtONr->isReadOnly())
        edtONr->setFocus();
    return true;
}

// ---------------------------------------------------------------- Edit

bool TfrmBill::btnCheckHidenRowNumbersClick()
{
    const int id = CurrentId();
    if (id == 0)
        return false;
    try {
        // The user is named as holder only when this window's own lock is on this very bill;
        // otherwise the name passed is empty.
        const QString holder = Lock->Locked() && Lock->DocumentId() == id ? UserName() : QString();
        return RenumberStoredBillLines(*Data->database, id, Lock->Locks, holder) != TBillRenumber::Locked;
    } catch (const Exception& e) {
        qWarning().noquote() << "Renumbering the bill's lines failed:" << e.Message();
        return false;
    }
}

void TfrmBill::btnEditClick()
{
    if (!btnEdit->isEnabled() || CurrentId() == 0)
        return;
    if (!EditAllowed("BILLSE"))
        return;
    // An empty flag tells EnterWorkingMode to keep "Recurring" off and editmodeClick to judge the
    // vendor as on a stored bill.
    State.NewBillFlag.clear();
    const int id = CurrentId();
    const QString nr = edtONr->text();
    if (!StillStored(id, nr))
        return;
    const THourglass busy;
    // Without Localization the amount is only rounded to 0.01 and the rate plays no part: 12.346
    // becomes 12.35.
    const auto toBase = [](double amount, double rate, TDateTime transDate) {
        return Localization ? Localization->ConvertCurrency(1, transDate, rate, amount)
                            : TData::RoundToStep(amount, 0.01);
    };
    // Takes the lock, puts the stored line positions right and copies the bill.
    TBillEditStart start;
    try {
        // What an earlier, cancelled edit left in the working splits goes first.
        ClearWorkingSplits();
        start = StartBillEdit(*Data->database, *Lock, id, UserName(), toBase, CompanyCountryId());
    } catch (const Exception& e) {
        // Nothing was started: the lock is let go and the stored lines are as they were.
        Say(e.Message());
        return;
    }
    if (start.Outcome == TBillEditOutcome::Locked) {
        // Taken over between our lock and the renumbering: told as the lock tells a refusal.
        if (!start.TakenOverBy.isEmpty())
            Say(TranslateMain(QStringLiteral("Another user (")) + start.TakenOverBy +
                TranslateMain(QStringLiteral(") is already editing selected document")));
        return;
    }
    if (start.Outcome == TBillEditOutcome::Deleted) {
        TellDeleted(nr);
        return;
    }
    // StartBillEdit may have renumbered the stored lines, so the stored tables are read again;
    // Locate then returns to the bill, as the current row need not survive that.
    for (TTable* table : {tblBills, tblBillDetails, tblPaid, tblPaidArchive})
        table->Refresh();
    tblBills->Locate(QStringLiteral("ID"), id);
    RemovedStockLines.clear();
    RemovedSplitLines.clear();
    // The project mode and the rate lock come from the copied bill and are set before
    // UpdateSplitButtons and UpdateRateEdit use them.
    State.ProjectMode = start.Copy.ProjectMode;
    State.RateLocked = start.Copy.RateLocked;
    State.RememberedTransDate = datDeal->Editor()->text();
    EnterWorkingMode();
    {
        const TDocumentFlagOn switching(State.SwitchingDatasets);
        OpenWorkingTables();
        ShowWorkingTables();
        tblMBillDetails->First();
    }
    edtRate->setEnabled(!State.RateLocked);
    UpdateSplitButtons();
    // The transaction date as stored now (another user may have changed it since it was shown).
    if (TField* stored = tblBills->FieldByName(QStringLiteral("TRANSDATE")); !stored->IsNull())
        State.ShownTransDate = stored->AsDateTime();
    datDeal->SetDate(State.ShownTransDate);
    // Forced, since the vendor may be the one last looked up while its country has been changed in
    // CONTACTS meanwhile.
    LoadPartnerCountry(true);
    CheckDealDate();
    UpdateRateEdit();
    // Needs the working header on show, because its total and immediate payment decide whether
    // vendor and currency may change.
    editmodeClick();
    if (start.Copy.TotalEntry)
        UseTotalEntry();
    else
        UsePriceEntry();
    DetailNavigation->show();
    ViewPanel->hide();
    CheckReferenceNumber();
    cxItems->FocusFirstColumn(0);
}

// ---------------------------------------------------------------- Cancel, Previous, Next, Open

bool TfrmBill::DiscardUntouchedNew()
{
    if (!State.NewDocument || State.Changed)
        return false;
    // A new bill nobody changed goes without a question: it was never stored.
    PrepareBillWorkingTables(*Data->database, true);
    EnterBrowseState();
    tblBills->Last();
    if (!tblBills->IsEmpty())
        ShowDocument();
    else
        ClearEmptyList();
    RecalcTotals();
    State.Navigating = false;
    State.NewDocument = false;
    SetPrevNext();
    DetailNavigation->hide();
    ViewPanel->show();
    return true;
}

void TfrmBill::btnCancelClick()
{
    if (!Editing())
        return;
    const THourglass busy;
    PartnerEditorsWritable(false);
    // Set before the focus moves, so that leaving the vendor or date field does not hold the
    // cursor in a bill that is being given up.
    State.Navigating = true;
    if (DiscardUntouchedNew())
        return;
    ReleaseEditLock();
    State.NewDocument = false;
    const bool rows = !tblBills->IsEmpty();
    if (rows)
        ShowDocument();
    // Opening the list and the payments box make sense only with a stored bill; an empty list goes
    // through ClearEmptyList instead.
    btnOpen->setEnabled(rows);
    State.Navigating = false;
    SetPrevNext();
    if (rows)
        paintbox->show();
    else
        ClearEmptyList();
    DetailNavigation->hide();
    ViewPanel->show();
}

void TfrmBill::btnPrevClick()
{
    const THourglass busy;
    State.Navigating = true;
    PartnerEditorsWritable(false);
    // Previous on an untouched new bill leads to the last stored one: with bills 1 to 9 it shows 9
    // and not 8, because no step is made after the discard.
    if (DiscardUntouchedNew())
        return;
    AskSaveChanges();
    if (State.SaveFailed) {
        // An early return has to clear Navigating, otherwise RecalcLine and LoadPaymentTypes would
        // go on doing nothing for the bill that stays on screen.
        State.Navigating = false;
        return;
    }
    StepInList(-1);
    CheckDealDate();
}

void TfrmBill::btnNextClick()
{
    State.Navigating = true;
    AskSaveChanges();
    if (State.SaveFailed) {
        State.Navigating = false;
        return;
    }
    const THourglass busy;
    // Stepping on needs at least one line in the detail table on show; an empty one keeps the
    // window where it is, with a message.
    if (srcDetails->DataSet() && srcDetails->DataSet()->Active() && srcDetails->DataSet()->IsEmpty()) {
        Say(T(QStringLiteral("Please enter at least one record")));
        State.Navigating = false;
        return;
    }
    StepInList(1);
    CheckDealDate();
}

void TfrmBill::btnOpenClick()
{
    AskSaveChanges();
    if (State.SaveFailed)
        return;
    ShowList();
    CheckDealDate();
}

void TfrmBill::btnRefreshDataClick()
{
    if (frmMain)
        frmMain->btnRefreshAllClick();
}

// ---------------------------------------------------------------- Closing, keys

void TfrmBill::FormClose(TCloseAction& action)
{
    (void)action;
    CloseDocumentForm();
    // linked documents
    CloseLinkedDocumentsOf(QLatin1String(BillPaymentsText::CallerKind));
    // end linked documents
}

void TfrmBill::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // The branches test the buttons as well as the keys, so a shortcut works only when its button
    // would. F10 also needs its button visible, as browsing hides it. Other keys with Ctrl stay
    // unhandled and reach the focused field; keys without Ctrl go to HeaderKeyDown.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        Action1Execute();
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F10 && btnSaveAndNew->isVisible() && btnSaveAndNew->isEnabled()) {
        btnSaveAndNewClick();
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("2"));
        handled = true;
    } else if (!ctrl) {
        handled = HeaderKeyDown(QApplication::focusWidget(), key->key());
    }
}

// ---------------------------------------------------------------- Header fields

// The bill header's fields while a bill is entered or edited: the vendor and what it fills in, the
// dates and their financial years, the deadline, currency and rate, the immediate payment, the
// bank account and reference checks and the VAT total check.

namespace {

// The CONTACTS row that means "no vendor chosen". The vendor list offers it, ApplyPartner does not
// write its id, leaving the field with it brings the cursor back, and Enter on it opens the list.
constexpr int BillHeaderNoPartner = 1;

// The line edit a look-up box types into.
QLineEdit* BillHeaderLookupEdit(TDBLookupBox* box)
{
    // findChild searches the descendants and gives null if there is no line edit among them.
    return box->findChild<QLineEdit*>();
}

// Red and bold, or the editor's normal look.
void BillHeaderWarn(QWidget* editor, bool warn)
{
    QFont font = editor->font();
    // Bold type carries the state as well as the look: WarningShown reads it back, so font and
    // colour have to change together here.
    font.setBold(warn);
    editor->setFont(font);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, warn ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    editor->setPalette(palette);
}

} // namespace

void TfrmBill::LoadPartnerCountry(bool force)
{
    if (!Data || !Data->database || !Header())
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    // The country is cached by vendor. A caller passes force when the same vendor's data may be
    // out of date.
    if (!force && partner == PartnerCountryOf)
        return;
    // The values set here, id 0 and home country, stand when the vendor has no country, when its
    // country id is 0 or less, or when the query fails. BillTotals and the VAT check then treat
    // the bill as domestic.
    PartnerCountry = {};
    PartnerCountry.Id = 0;
    PartnerCountry.IsHomeCountry = true;
    try {
        const QVariant country = Data->database->ExecuteScalar(
            QStringLiteral("select Country_id from CONTACTS where AutoInc = ?"), {partner});
        if (!country.isNull() && country.toDouble() > 0)
            PartnerCountry = Data->GetCountryInfo(int(country.toDouble()));
    } catch (const Exception& e) {
        LogProblem(e); // the reset values stand: the own country
    }
    // Stored after a failed query too, so the lookup is not repeated until the vendor changes or
    // force is given.
    PartnerCountryOf = partner;
}

void TfrmBill::ApplyPartner()
{
    if (!isVisible() || State.SwitchingDatasets || State.Loading || !Header())
        return;
    const THeaderPartner partner = LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt());
    // The address is made from a copy whose country comes from PartnerCountry as last loaded; the
    // loaded partner itself stays unchanged for the steps below.
    THeaderPartner shown = partner;
    shown.CountryId = PartnerCountry.Id;
    SetHeaderValue("ADDRESS", PartnerAddressText(shown, CompanyCountryId()));
    if (partner.Id != BillHeaderNoPartner)
        SetHeaderValue("PARTNERID", partner.Id);
    // A vendor without its own interest or currency leaves the bill's value as it is.
    if (!partner.Interest.isNull())
        SetHeaderValue("FINE", partner.Interest);
    if (!partner.CurrencyId.isNull())
        SetHeaderValue("CURRENCYID", partner.CurrencyId);
    PostHeader();
}

void TfrmBill::UpdateRateEdit()
{
    if (!isVisible() || State.SwitchingDatasets || State.Loading || !Header())
        return;
    // The base currency depends on the day: the transaction date if one is shown, otherwise the
    // document date. A bill without a currency counts as being in the base currency.
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    const int base = Data->GetBaseCurrencyId(day);
    const QVariant currency = HeaderValue("CURRENCYID");
    const bool isBase = currency.isNull() || currency.toInt() == base;
    // Paid beyond the immediate payment: the open item's payments as shown.
    const double paid = PanelNumberOfText(edtMPaid->text().remove(QLatin1Char(' ')), true).value_or(0);
    const QVariant paidShown = edtMPaid->text().trimmed().isEmpty() ? QVariant() : QVariant(paid);
    const TRateState s = DecideRateEdit(isBase, State.NewDocument, Editing(), paidShown,
                                        HeaderValue("CASHPAYMENT").toDouble());
    // Untouched leaves the editor as it was. RateLocked overrules Editable: the editor is then not
    // read-only but still disabled, because split amounts were computed with this rate.
    if (s.Edit != TRateEdit::Untouched) {
        edtRate->setReadOnly(s.Edit == TRateEdit::Locked);
        edtRate->setEnabled(s.Edit == TRateEdit::Editable && !State.RateLocked);
        if (s.RateIsOne && HeaderValue("CURRENCYRATE").toDouble() != 1.0)
            SetHeaderValue("CURRENCYRATE", 1.0);
    }
    if (currency.isNull())
        SetHeaderValue("CURRENCYID", base);
    // Runs after the currency is settled, as the list of payment types is filtered by it.
    LoadPaymentTypes();
    PostHeader();
}

// The deadline is the document date plus the vendor's payment term: 15 March with 14 days gives 29
// March. A null or blank term makes the bill due on the document date. Any earlier deadline is
// overwritten.
void TfrmBill::leiamaksetahtaegClick()
{
    if (!Editing() || !Header())
        return;
    const QVariant term = Data->database->ExecuteScalar(
        QStringLiteral("select Paymentterm_days from CONTACTS where AutoInc = ?"),
        {HeaderValue("PARTNERID").toInt()});
    TDateTime due = DateOf(datDoc->Date());
    if (!term.isNull() && !term.toString().trimmed().isEmpty())
        due += qRound(term.toDouble());
    SetHeaderValue("DEADLINE", DateToQDate(due));
    datPayment->SetDate(due);
    PostHeader();
}

void TfrmBill::RestoreDocumentDate()
{
    // Without a remembered date, below 1, today is used. The editor is touched only if the header
    // has no document date or the bill is being loaded, so a date already in the header stays.
    TDateTime start = State.ShownDocDate;
    if (start < 1)
        start = Date();
    if (!Header() || HeaderValue("DOCDATE").isNull() || State.Loading)
        datDoc->SetDate(start);
}

bool TfrmBill::CheckDocumentDates()
{
    RestoreDocumentDate();
    // A remembered date that was never set takes the one on screen.
    if (int(State.ShownDocDate) == 0)
        State.ShownDocDate = datDoc->Date();
    if (int(State.ShownTransDate) == 0)
        State.ShownTransDate = datDeal->Date();
    const TDateTime today = Date();
    // Empty editors take today before any judgement, so the year check below does not get an empty
    // date. While loading or navigating the dates are repaired but not judged.
    if (datDoc->Date() <= 0 || datDoc->Date() == EmptyDate)
        datDoc->SetDate(today);
    if (datDeal->Date() <= 0 || datDeal->Date() == EmptyDate)
        datDeal->SetDate(today);
    if (State.Loading || State.Navigating)
        return true;
    return DatesInOpenYears(DateNotInYearSaveText, DealDateNotInYearSaveText, CheckFinancialYearsText);
}

bool TfrmBill::DealDateMarked() const
{
    // The whole part of a date is the day and the fraction the time, so 45000.0 and 45000.75 count
    // as the same day and give no mark.
    return int(datDeal->Date()) != int(datDoc->Date());
}

void TfrmBill::CheckDealDate()
{
    if (!isVisible())
        return;
    // Light red (255, 128, 128) while the transaction date differs from the document date.
    datDeal->Editor()->setStyleSheet(
        DealDateMarked() ? QStringLiteral("QLineEdit { background-color: #FF8080; }") : QString());
}

void TfrmBill::LoadPaymentTypes()
{
    if (State.Navigating || !Data || !Data->database || !tblHeaderCash->Active())
        return;
    // Every type stays readable for a stored bill's name; the list offers the bill payment types
    // of the bill's currency and "none" (ID 1).
    if (!Editing() || !Header()) {
        edtCash->ListFilter.clear();
        return;
    }
    // A currency that is null or not a number is replaced by the base currency of the transaction
    // date, or of today. Currency 5 gives the filter "(CURRENCYID = 5 and CASHTYPE = 3) or ID =
    // 1".
    bool number = false;
    int id = HeaderValue("CURRENCYID").toString().toInt(&number);
    if (!number)
        id = Data->GetBaseCurrencyId(datDeal->Date() > 0 ? datDeal->Date() : Date());
    edtCash->ListFilter = QStringLiteral("(CURRENCYID = %1 and CASHTYPE = 3) or ID = 1").arg(id);
}

bool TfrmBill::WarningShown(const QWidget* editor)
{
    return editor->font().bold();
}

void TfrmBill::CheckBankAccount()
{
    const QString text = edtBankAccount->text().trimmed();
    BillHeaderWarn(edtBankAccount, !text.isEmpty() && !TData::IsValidIban(text));
}

void TfrmBill::CheckReferenceNumber()
{
    // The reference is checked only under the "Eesti" language file; under others the field keeps
    // its look.
    if (!Data || Data->LanguageFileName.compare(QLatin1String("Eesti"), Qt::CaseInsensitive) != 0)
        return;
    BillHeaderWarn(edtRef, !BillReferenceValid(edtRef->text()));
}

bool TfrmBill::CheckVatTotal()
{
    // TotalsRunning stops the circle of RecalcTotals and this check. In the states tested here the
    // answer is "allowed", without looking at the amounts.
    if (!isVisible() || State.SwitchingDatasets || !Editing() || TotalsRunning)
        return true;
    // Runs first so that a pending request has put the new VAT total into TAXSUM before it is
    // compared with the lines. Sums over no lines are null and count as 0.
    RecalcTotals();
    const auto sums = Data->database->ExecuteRows(
        QStringLiteral("select sum(LTAXSUM), sum(LSUM) from memory.MBILLDETAILS"));
    const double gross = sums.empty() || sums.front()[0].isNull() ? 0 : sums.front()[0].toDouble();
    const double net = sums.empty() || sums.front()[1].isNull() ? 0 : sums.front()[1].toDouble();
    return BillVatTotalAllowed(PartnerCountry.IsHomeCountry, gross, net, HeaderValue("TAXSUM").toDouble());
}

void TfrmBill::UpdateDimensionColumns()
{
    if (!Data || !Data->database)
        return;
    // Row 1 of DIVISIONS does not count, so a register holding only that row hides the department
    // in the header and in the grid.
    const bool divisions =
        Data->database->ExecuteScalar(QStringLiteral("select count(*) from DIVISIONS where ID > 1")).toInt() >
        0;
    lstDivision->setVisible(divisions);
    lblDivision->setVisible(divisions);
    cxItems->ColumnByName(QStringLiteral("cxItemsDIVISIONID"))->SetVisible(divisions);
    const bool projects = Data->database->ExecuteScalar(QStringLiteral("select ID from PROJECTS")).isValid();
    lstProject->setVisible(projects);
    lblProject->setVisible(projects);
    cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->SetVisible(projects);
    cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))
        ->SetVisible(Data->database->ExecuteScalar(QStringLiteral("select ID from EXPENSES")).isValid());
}

// ---------------------------------------------------------------- Handlers

void TfrmBill::lstCustomerCloseUp()
{
    if (!Editing() || !Header())
        return;
    // The order matters: the country is loaded before ApplyPartner composes the address from it,
    // ApplyPartner may change the currency and so comes before UpdateRateEdit, and the deadline
    // uses the term of the vendor now in the header.
    LoadPartnerCountry(false);
    RecalcLine();
    ApplyPartner();
    UpdateRateEdit();
    leiamaksetahtaegClick();
    TakeVendorBankDetails();
    PostHeader();
}

void TfrmBill::TakeVendorBankDetails()
{
    // A new bill takes the vendor's bank account and reference; a stored one keeps its own.
    if (!State.NewDocument || State.Loading)
        return;
    const auto rows = Data->database->ExecuteRows(
        QStringLiteral("select BANK1, REFERENCENR from CONTACTS where AutoInc = ?"),
        {HeaderValue("PARTNERID").toInt()});
    if (!rows.empty()) {
        SetHeaderValue("BANKACCOUNT", rows.front()[0].toString().trimmed());
        SetHeaderValue("REFERENCENR", rows.front()[1].toString().trimmed());
    }
    CheckReferenceNumber();
    CheckBankAccount();
}

void TfrmBill::lstCustomerExit()
{
    if (!Editing() || State.Navigating || State.Closing || !Header())
        return;
    // The cursor goes back to a vendor field left empty, unless the vendor is locked or the window
    // is hidden; none of the vendor's details are taken then.
    if (HeaderValue("PARTNERID").toInt() == BillHeaderNoPartner) {
        if (isVisible() && !lstCustomer->ReadOnly())
            lstCustomer->setFocus();
        return;
    }
    TakeVendorBankDetails();
    PostHeader();
    RecalcLine();
}

void TfrmBill::datDocValidate(const QString& text)
{
    TDateTime date = 0;
    if (!HeaderDateOfText(text, Date(), date))
        Say(T(QLatin1String(InvalidDateText)));
    // The transaction date follows a typed document date, so a different one has to be typed after
    // it. The deadline is counted from datDoc and the base currency from datDeal, hence both are
    // set before the two calls at the end.
    datDoc->SetDate(date);
    if (Editing())
        SetHeaderValue("DOCDATE", DateToQDate(date));
    datDeal->SetDate(date);
    leiamaksetahtaegClick();
    UpdateRateEdit();
}

bool TfrmBill::datDocExit()
{
    // False asks the caller to keep the cursor. The dates are judged first; the mark and the line
    // are refreshed only when the bill is not loading and its document date lies in an open year.
    if (!CheckDocumentDates())
        return false;
    if (State.Loading)
        return true;
    if (DocDateInOpenYear(DateNotInYearText)) {
        CheckDealDate();
        RecalcLine();
    }
    return true;
}

void TfrmBill::datDealValidate(const QString& text)
{
    TDateTime date = 0;
    // A text that is no date brings no message here, unlike in datDocValidate. The date goes to
    // the editor alone; the working header is not written.
    HeaderDateOfText(text, Date(), date);
    datDeal->SetDate(date);
    CheckDocumentDates();
    CheckDealDate();
}

void TfrmBill::edtONrExit()
{
    if (!Editing() || !Header() || edtONr->isReadOnly())
        return;
    const QString typed = InvoiceNumberOfText(edtONr->text());
    if (typed != edtONr->text())
        edtONr->setText(typed);
    SetHeaderValue("BILLNR", typed);
    RecalcLine();
    PostHeader();
}

void TfrmBill::edtBankAccountExit()
{
    if (Editing() && Header() && !edtBankAccount->isReadOnly()) {
        // The trimmed text is written only if it differs from the header's. The check below runs
        // in any case, so the mark also fits text that was not written.
        const QString typed = edtBankAccount->text().trimmed();
        if (typed != HeaderValue("BANKACCOUNT").toString())
            SetHeaderValue("BANKACCOUNT", typed);
    }
    CheckBankAccount();
    PostHeader();
}

void TfrmBill::edtCashCloseUp(int previousCashId)
{
    if (!isVisible() || !Editing() || !Header())
        return;
    const int cash = HeaderValue("CASHID").toInt();
    // The same type chosen again keeps the immediate payment, which the user may have typed.
    if (cash == previousCashId)
        return;
    // What the bill owes before any immediate payment is the amount left plus the payment already
    // entered: 70 left and 30 paid offer 100 to CashPaymentOfType. Using the amount left alone
    // would shrink the payment with each change of type.
    SetHeaderValue("CASHPAYMENT",
                   CashPaymentOfType(
                       cash, PanelNumberOfText(edtMLeft->text().remove(QLatin1Char(' ')), false).value_or(0) +
                                 HeaderValue("CASHPAYMENT").toDouble()));
    PostHeader();
    RecalcTotals();
}

void TfrmBill::edtCashExit()
{
    if (!isVisible() || !Editing() || !Header())
        return;
    // Clearing the payment type takes the immediate payment with it, and the totals follow.
    if (HeaderValue("CASHID").toInt() == 0) {
        SetHeaderValue("CASHPAYMENT", 0.0);
        PostHeader();
        RecalcTotals();
    }
}

void TfrmBill::edtPaidCashValidate()
{
    if (!Editing() || !Header())
        return;
    // Text that is no number stays, refused by its editor, for the user to mend.
    const std::optional<double> paid = PanelNumberOfText(edtPaidCash->text(), true);
    if (!paid)
        return;
    SetHeaderValue("CASHPAYMENT", *paid);
    // RecalcTotals reads the payment back from the header, so the value has to be set there first.
    RecalcTotals();
    if (!State.Loading)
        RecalcLine();
}

void TfrmBill::edtTaxValidate()
{
    if (!Editing() || !Header())
        return;
    const std::optional<double> tax = PanelNumberOfText(edtTax->text(), false);
    if (!tax)
        return;
    SetHeaderValue("TAXSUM", *tax);
    RecalcLine();
    RecalcTotals();
}

bool TfrmBill::edtTaxExit()
{
    VatTotalRequest = TVatTotalRequest::None; // the typed VAT total stays
    // A refused VAT total brings the cursor back and returns false; the typed value stays in the
    // field for correction.
    if (!CheckVatTotal()) {
        if (!edtTax->isReadOnly())
            edtTax->setFocus();
        return false;
    }
    RecalcTotals();
    return true;
}

void TfrmBill::lstProjectCloseUp()
{
    if (Data && Data->tblProjects) {
        // The project table is shared through Data, so its filter is lifted even when no bill is
        // being edited; otherwise other users of the table would see the narrowed list.
        Data->tblProjects->SetFiltered(false);
        Data->tblProjects->SetFilter(QString());
    }
    if (!Editing() || !Header())
        return;
    // A project in the header belongs to the whole bill and switches off the split by line; with
    // none chosen the lines may be split again. UpdateSplitButtons shows the result.
    State.ProjectMode =
        HeaderValue("PROJECTID").toInt() != 0 ? TProjectMode::InHeader : TProjectMode::InLines;
    PostHeader();
    UpdateSplitButtons();
}

void TfrmBill::PutNewPartner(int partnerId)
{
    // A locked vendor, as on a bill whose vendor may not change, ignores the new partner.
    if (!Editing() || !Header() || lstCustomer->ReadOnly())
        return;
    SetHeaderValue("PARTNERID", partnerId);
    RecalcLine();
    ApplyPartner();
    UpdateRateEdit();
    leiamaksetahtaegClick();
    LoadPartnerCountry(true);
    lstCustomer->SetKeyValue(partnerId);
}

bool TfrmBill::FieldTakesFocus(QWidget* field) const
{
    if (!field || !field->isEnabled() || field->isHidden())
        return false;
    // Date editors and look-up boxes keep their own read-only state, which is asked first; the
    // QLineEdit test below does not cover them. isHidden is used so that a field counts even while
    // its window is not shown.
    for (const TDBDateEdit* date : {datDoc, datDeal, datPayment})
        if (field == date)
            return !date->ReadOnly();
    for (const TDBLookupBox* box : {lstCustomer, lstCurrency, lstDivision, edtCash})
        if (field == box)
            return !box->ReadOnly();
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return !line->isReadOnly();
    return true;
}

void TfrmBill::FocusFirstLineCell()
{
    if (!cxItems->isEnabled() || !srcDetails->DataSet())
        return;
    // The first line's first visible column is wanted, in the grid's present column order, so a
    // hidden or moved column does not matter.
    srcDetails->DataSet()->First();
    for (TGridColumn* c : cxItems->Columns())
        if (c->Visible()) {
            cxItems->SetFocusedColumn(c);
            break;
        }
    cxItems->setFocus();
}

bool TfrmBill::HeaderKeyDown(QWidget* focused, int key)
{
    // The header field the focus is in (a lookup or date editor has its own line editor inside).
    const QList<QWidget*> fields = {
        lstCustomer, datDoc,  datDeal,     edtONr, datPayment, edtBankAccount, edtRef,  lstCurrency, edtRate,
        lstDivision, edtCash, edtPaidCash, edtTax, edtRound,   edtMBillSum,    edtMSum, edtMPaid};
    QWidget* field = focused;
    // Climbs from the focused widget to the header field that contains it. Reaching the window or
    // running out of parents means that the focus is elsewhere, and the key is left alone.
    while (field && field != this && !fields.contains(field))
        field = field->parentWidget();
    if (!field || field == this)
        return false;
    // An open list has the keys: Enter picks its row.
    if (auto* box = qobject_cast<TDBLookupBox*>(field); box && box->DroppedDown()) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        box->CloseUp(true);
        return true;
    }
    const bool tab = key == Qt::Key_Tab;
    if (!tab && key != Qt::Key_Return && key != Qt::Key_Enter) {
        auto* box = qobject_cast<TDBLookupBox*>(field);
        return box && LookupKeyDown(box, key);
    }
    // A false answer leaves the key unhandled, so a target that is hidden, disabled or read-only
    // does not swallow it.
    const auto moveTo = [this](QWidget* next) {
        if (!FieldTakesFocus(next))
            return false;
        next->setFocus();
        return true;
    };
    if (tab) {
        // Tab skips from the document date through the bill number and bank account to the reference;
        // the rest follows the tab order.
        if (field == datDoc)
            return FieldTakesFocus(datDoc) && moveTo(edtONr);
        if (field == edtONr)
            return moveTo(edtBankAccount);
        if (field == edtBankAccount)
            return moveTo(edtRef);
        if (field == edtTax)
            return moveTo(edtRound);
        if (field == edtRound)
            return moveTo(datDoc);
        return false;
    }
    // Enter leads from the vendor to the document date, bill number, deadline, bank account and
    // reference, and from there into the first line. Without a vendor it opens the vendor list
    // instead, so the path cannot be started empty.
    if (field == lstCustomer) {
        if (lstCustomer->ReadOnly())
            return false;
        const int partner = HeaderValue("PARTNERID").toInt();
        if (partner == 0 || partner == BillHeaderNoPartner) {
            lstCustomer->DropDown();
            return true;
        }
        return moveTo(datDoc);
    }
    if (field == datDoc || field == datDeal)
        return moveTo(edtONr);
    if (field == edtONr)
        return moveTo(datPayment);
    if (field == datPayment) {
        if (!edtBankAccount->isHidden())
            return moveTo(edtBankAccount);
        // With the bank account hidden the path skips it and the reference, and goes straight to
        // the lines.
        FocusFirstLineCell();
        return true;
    }
    if (field == edtBankAccount)
        return moveTo(edtRef);
    if (field == edtRef) {
        FocusFirstLineCell();
        return true;
    }
    if (field == lstDivision || field == edtRate) {
        if (!FieldTakesFocus(field))
            return false;
        FocusFirstLineCell();
        return true;
    }
    if (field == lstCurrency) {
        // Enter in the currency box brings the rate up to date and keeps the focus there.
        UpdateRateEdit();
        return true;
    }
    if (field == edtCash) {
        const int cash = HeaderValue("CASHID").toInt();
        // Without a payment type there is no amount to type, so Enter is left to the default
        // handling.
        return cash != 0 && moveTo(edtPaidCash);
    }
    if (field == edtTax)
        return moveTo(edtRound);
    if (field == edtRound)
        return moveTo(datDoc);
    if (field == edtMBillSum)
        return moveTo(edtTax);
    if (field == edtMSum)
        return moveTo(edtMPaid);
    if (field == edtMPaid) {
        edtMLeft->setFocus();
        return true;
    }
    return false;
}

bool TfrmBill::LookupKeyDown(TDBLookupBox* box, int key)
{
    // The look-ups typed into drop their list down on any key but those with a meaning of their own.
    if (box != lstCustomer && box != lstCurrency && box != lstDivision && box != edtCash)
        return false;
    // A list that cannot be changed does not drop down; for the payment type a locked amount field
    // locks the list as well.
    if (!Editing() || box->ReadOnly() || (box == edtCash && edtPaidCash->isReadOnly()))
        return false;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete: // clears the choice
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return false;
    default:
        break;
    }
    box->DropDown();
    return false; // the box still searches by what was typed
}

bool TfrmBill::LeavesToEditor(QWidget* to) const
{
    // A press on a tool bar button or a move to another window is no leaving of the field.
    return to && to->window() == this && !qobject_cast<QToolButton*>(to);
}

void TfrmBill::WireHeaderHandlers()
{
    // Typed values are taken when their editor is done with them (Enter or leaving).
    connect(edtONr, &QLineEdit::editingFinished, this, [this] { edtONrExit(); });
    connect(edtPaidCash, &QLineEdit::editingFinished, this, [this] {
        if (!edtPaidCash->isReadOnly())
            edtPaidCashValidate();
    });
    connect(edtTax, &QLineEdit::editingFinished, this, [this] {
        if (!edtTax->isReadOnly())
            edtTaxValidate();
    });
    connect(edtRef, &QLineEdit::textEdited, this, [this] { CheckReferenceNumber(); });
    datDoc->OnInvalidText = [this](TDBDateEdit*, const QString& text) { datDocValidate(text); };
    datDeal->OnInvalidText = [this](TDBDateEdit*, const QString& text) { datDealValidate(text); };
    datDeal->OnChange = [this](TDBDateEdit*) { CheckDealDate(); };
    datPayment->OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(Date()); };
    // A typed date is taken (its validation) on Enter or on leaving, before the leave's check reads
    // it; an invalid text reaches the validation through the editor's own check.
    const auto typedDate = [this](TDBDateEdit* editor, std::function<void(const QString&)> validate) {
        // The flag is shared by both lambdas and set by typing alone. take clears it first, so
        // when editingFinished and the focus hook both call it, one typed date is validated once.
        auto typed = std::make_shared<bool>(false);
        connect(editor->Editor(), &QLineEdit::textEdited, this, [typed] { *typed = true; });
        auto take = [this, editor, typed, validate] {
            if (!*typed)
                return;
            *typed = false;
            const QString text = editor->Text();
            if (!Editing() || editor->ReadOnly())
                return;
            TDateTime date = 0;
            if (TryStrToDate(text.trimmed(), date))
                validate(text);
        };
        connect(editor->Editor(), &QLineEdit::editingFinished, this, take);
        return take;
    };
    // The function is kept for datDoc because its focus hook has to take the typed date before
    // datDocExit judges it. datDeal has no such hook, and its result is dropped.
    const auto takeDocDate = typedDate(datDoc, [this](const QString& text) { datDocValidate(text); });
    typedDate(datDeal, [this](const QString& text) { datDealValidate(text); });

    // Leaving a field, by the keyboard or the mouse: the vendor, the document date, the payment type
    // and the VAT total check what was left behind; a missing vendor, a date outside the open years
    // and a VAT total the bill cannot take keep the cursor.
    const auto toEditor = [this](QWidget* to) { return LeavesToEditor(to); };
    new TFocusHook(
        BillHeaderLookupEdit(lstCustomer), {}, [this] { lstCustomerExit(); }, toEditor);
    new TFocusHook(
        datDoc->Editor(), {},
        [this, takeDocDate] {
            // Called again on leaving, as the order of this hook and editingFinished is not to be
            // relied on; the typed flag makes a second call harmless.
            takeDocDate();
            if (Editing() && !State.Navigating)
                datDocExit();
        },
        toEditor);
    new TFocusHook(
        datPayment->Editor(), {},
        [this] {
            if (!Editing() || State.SwitchingDatasets)
                return;
            PostHeader();
            RecalcLine();
        },
        toEditor);
    new TFocusHook(
        edtBankAccount, {},
        [this] {
            if (Editing())
                edtBankAccountExit();
        },
        toEditor);
    new TFocusHook(
        BillHeaderLookupEdit(lstCurrency), {},
        [this] {
            if (!Editing())
                return;
            UpdateRateEdit();
            RecalcLine();
        },
        toEditor);
    new TFocusHook(
        BillHeaderLookupEdit(lstDivision), {},
        [this] {
            if (Editing())
                RecalcLine();
        },
        toEditor);
    // Leaving the project list (not for its own list) ends its choice.
    new TFocusHook(BillHeaderLookupEdit(lstProject), {}, [this] { lstProjectCloseUp(); });
    new TFocusHook(
        BillHeaderLookupEdit(edtCash), {}, [this] { edtCashExit(); }, toEditor);
    new TFocusHook(
        edtTax, {},
        [this] {
            if (!Editing() || edtTax->isReadOnly())
                return;
            // The typed amount goes into the header first, because edtTaxExit compares the
            // header's TAXSUM with the lines.
            edtTaxValidate();
            edtTaxExit();
        },
        toEditor);
}

// ---------------------------------------------------------------- Lines and totals

// The bill's line grid while a bill is entered or edited: each line's amounts, the totals, the line
// commands and keys, the typed cells, articles and the declaring month of a line.

namespace {

// Clears a flag when the scope ends, also by an exception.
class TBillLinesGuard {
public:
    // The earlier value is not remembered: a second guard on the same flag would clear it while
    // the first still runs. RecalcTotals therefore tests TotalsRunning before making one.
    explicit TBillLinesGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TBillLinesGuard() { FFlag = false; }
    TBillLinesGuard(const TBillLinesGuard&) = delete;
    TBillLinesGuard& operator=(const TBillLinesGuard&) = delete;

private:
    bool& FFlag;
};

std::optional<double> BillLinesOptional(const QVariant& v)
{
    // Keeps null apart from 0, so a missing open-item amount is not taken for one of 0.
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

} // namespace

int TfrmBill::CurrentLineKey() const
{
    // 0 means that there is no working line: the table is closed or empty, or the grid shows the
    // stored lines. Callers test for it before writing.
    if (!tblMBillDetails->Active() || tblMBillDetails->IsEmpty() || srcDetails->DataSet() != tblMBillDetails)
        return 0;
    return tblMBillDetails->FieldByName(QStringLiteral("AUTOINC"))->AsInteger();
}

bool TfrmBill::LocateLine(int key)
{
    // Line routines change memory.MBILLDETAILS by SQL, past the open table. Called before such a
    // change this ends a pending edit, and after it this shows the new values and returns to the
    // same line. Key 0 still rereads the table but gives false.
    tblMBillDetails->CheckBrowseMode();
    tblMBillDetails->Refresh();
    return key != 0 && tblMBillDetails->Locate(QStringLiteral("AUTOINC"), key);
}

void TfrmBill::UsePriceEntry()
{
    // The flag chooses how the lines are computed: from the net price (TLineEntry::Net), or, after
    // UseTotalEntry, from the gross amount.
    State.TotalEntry = false;
    if (TGridColumn* price = cxItems->ColumnByName(QStringLiteral("cxItemsPRICE")))
        price->SetReadOnly(false);
}

void TfrmBill::UseTotalEntry()
{
    State.TotalEntry = true;
    // The line total stays hidden on bills; such a bill is edited through quantities and rates.
    if (TGridColumn* price = cxItems->ColumnByName(QStringLiteral("cxItemsPRICE")))
        price->SetReadOnly(true);
}

void TfrmBill::RecalcLine()
{
    if (State.SwitchingDatasets)
        return;
    // The mark is set before the checks below, so it is made even if nothing is computed, for
    // instance while Loading. During navigation it is made only for a new bill that is not
    // loading.
    if (!State.Navigating || (State.NewDocument && !State.Loading))
        State.Changed = true;
    if (State.Loading || !Editing() || State.Closing || State.Navigating)
        return;
    const int key = CurrentLineKey();
    if (key == 0)
        return;
    // The first call ends the pending edit before the routine works on the row; the second shows
    // its result on the same line.
    LocateLine(key);
    CompleteBillWorkingLine(*Data->database, key, State.TotalEntry ? TLineEntry::Gross : TLineEntry::Net);
    LocateLine(key);
}

void TfrmBill::RecalcCurrentLine()
{
    if (!Editing())
        return;
    if (!State.Loading)
        RecalcLine();
    // The key is read after RecalcLine, which rereads the table. CheckVatTotal's answer is not
    // used here; in a visible window it brings the totals up to date.
    const int key = CurrentLineKey();
    if (key == 0)
        return;
    LocateLine(key);
    RecalcBillWorkingLine(*Data->database, key, State.TotalEntry ? TLineEntry::Gross : TLineEntry::Net);
    LocateLine(key);
    CheckVatTotal();
}

double TfrmBill::SumVatByRate()
{
    return SumBillVatByRate(*Data->database, State.TotalEntry ? TLineEntry::Gross : TLineEntry::Net);
}

void TfrmBill::RecalcTotals()
{
    // Setting header values can set off handlers that come back here; TotalsRunning ends that at
    // once. Outside the working copy there is nothing to total.
    if (TotalsRunning || !Editing() || srcDetails->DataSet() != tblMBillDetails || !Header())
        return;
    const TBillLinesGuard running(TotalsRunning); // never left set, whatever fails below
    // Remembered because the steps below may reread the lines; the last statement returns to it,
    // so the user's cursor stays where it was.
    const int line = CurrentLineKey();
    tblMBillDetails->CheckBrowseMode();
    if (HeaderValue("CASHPAYMENT").isNull())
        SetHeaderValue("CASHPAYMENT", 0.0);
    if (State.Closing || State.SwitchingDatasets)
        return;
    TDatabase& db = *Data->database;
    const int billId = HeaderValue("ID").toInt();
    const auto sums =
        db.ExecuteRows(QStringLiteral("select count(*), sum(LSUM), sum(LTAXSUM) from memory.MBILLDETAILS"));
    const bool lines = !sums.empty() && sums.front()[0].toInt() > 0;
    // A working bill without an open-item row gets one here, with the lines' total including VAT,
    // or 0 without lines, as its first amount.
    if (db.ExecuteScalar(QStringLiteral("select count(*) from memory.MBILLPAID where BILLID = ?"), {billId})
            .toInt() == 0) {
        AppendWorkingBillPaid(db, billId, HeaderValue("PARTNERID").toInt(),
                              HeaderValue("CURRENCYID").toInt());
        db.Execute(QStringLiteral("update memory.MBILLPAID set TOTALSUM = ? where BILLID = ?"),
                   {lines ? sums.front()[2].toDouble() : 0.0, billId});
        tblMemPaid->Refresh();
    }
    TBillTotalsInput in;
    if (lines)
        in.NetSum = sums.front()[1].isNull() ? 0 : sums.front()[1].toDouble();
    // The header's VAT total is taken as it stands, so a typed one survives. Only a Recompute
    // request asks for a new one, and for a domestic bill the VAT summed by rate is added to the
    // input.
    in.TaxSum = HeaderValue("TAXSUM").toDouble();
    in.Request = VatTotalRequest;
    in.Domestic = PartnerCountry.IsHomeCountry;
    if (in.Request == TVatTotalRequest::Recompute && in.Domestic)
        in.VatByRate = SumVatByRate();
    in.RoundSum = HeaderValue("ROUNDSUM").toDouble();
    in.CashPayment = HeaderValue("CASHPAYMENT").toDouble();
    const auto paid =
        db.ExecuteRows(QStringLiteral("select PAID from memory.MBILLPAID where BILLID = ?"), {billId});
    // A new bill has no payments on its open item yet: what it pays is the immediate payment.
    if (!State.NewDocument && !paid.empty())
        in.OpenItemPaid = BillLinesOptional(paid.front()[0]);
    // Payments in the archive and the immediate payment as first shown concern stored bills; a new
    // one keeps the defaults.
    if (!State.NewDocument && billId > 0) {
        in.ArchivedPaid =
            db.ExecuteScalar(QStringLiteral("select sum(PAID) from PAID_ARCHIVE where BILLID = ?"), {billId})
                .toDouble();
        in.ShownCashPayment = State.ShownCashPayment;
    }
    try {
        // The request is cleared after BillTotals has succeeded, so an exception leaves it pending
        // for the next run. Header values are written only when null or different.
        const TBillTotals t = BillTotals(in);
        VatTotalRequest = TVatTotalRequest::None;
        if (HeaderValue("TAXSUM").isNull() || HeaderValue("TAXSUM").toDouble() != t.TaxSum)
            SetHeaderValue("TAXSUM", t.TaxSum);
        if (HeaderValue("TOTALSUM").isNull() || HeaderValue("TOTALSUM").toDouble() != t.TotalSum)
            SetHeaderValue("TOTALSUM", t.TotalSum);
        if (HeaderValue("ROUNDSUM").isNull())
            SetHeaderValue("ROUNDSUM", 0.0);
        FormatTotals(t.NetSum, t.TotalSum, t.Paid, t.Due);
    } catch (const Exception&) {
        // A value that cannot be rounded: the amounts shown stay as they were.
    }
    PostHeader();
    if (line != 0)
        LocateLine(line);
}

void TfrmBill::SetDeclarationDate()
{
    // Only the country code "PL" has declaration dates by line; elsewhere the line's columns are
    // left alone.
    if (!Localization || Localization->CountryCode() != QLatin1String("PL") || !Editing())
        return;
    const int key = CurrentLineKey();
    if (key == 0)
        return;
    TDatabase& db = *Data->database;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select t.TAXTYPEID, a.DeclaredBy from memory.MBILLDETAILS d "
                       "left join TAXES t on t.ID = d.TAXID left join ACCOUNTS a on a.ID = d.ACCOUNTID "
                       "where d.AUTOINC = ?"),
        {key});
    if (rows.empty())
        return;
    const auto optionalInt = [](const QVariant& v) {
        return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
    };
    // Without a deadline the document date takes its place. A resulting date of 0 is stored as
    // null.
    const TDateTime deadline = datPayment->Date() > 0 ? datPayment->Date() : datDoc->Date();
    const TBillDeclaration d =
        BillDeclaration(PartnerCountry.IsHomeCountry, optionalInt(rows.front()[0]),
                        optionalInt(rows.front()[1]), DateOf(datDoc->Date()), DateOf(deadline));
    LocateLine(key);
    db.Execute(QStringLiteral("update memory.MBILLDETAILS set DeclarationDate = ?, ShouldDeclared = ? "
                              "where AUTOINC = ?"),
               {d.Date > 0 ? QVariant(DateToQDate(d.Date)) : QVariant(), d.Should, key});
    LocateLine(key);
}

// ---------------------------------------------------------------- Line commands

void TfrmBill::btnInsertNewRowClick()
{
    if (!btnSave->isEnabled() || !Editing() || !Header())
        return;
    const THourglass busy;
    // With no line the key is 0, which is passed on as the line to insert below. LocateLine first
    // ends a pending cell edit, so what was typed is in the table before rows are added.
    const int current = CurrentLineKey();
    LocateLine(current);
    const int added = InsertBillLineBelow(*Data->database, HeaderValue("ID").toInt(), current);
    LocateLine(added);
}

void TfrmBill::btnUpClick()
{
    if (!btnSave->isEnabled() || !Editing())
        return;
    const int key = CurrentLineKey();
    LocateLine(key);
    // The line keeps its key when it moves, so the cursor can follow it; a move that could not be
    // made leaves the cursor alone.
    if (MoveBillLine(*Data->database, key, -1))
        LocateLine(key);
}

void TfrmBill::btnDownClick()
{
    if (!btnSave->isEnabled() || !Editing())
        return;
    const int key = CurrentLineKey();
    LocateLine(key);
    if (MoveBillLine(*Data->database, key, +1))
        LocateLine(key);
}

void TfrmBill::btnDelRowClick()
{
    if (!btnSave->isEnabled() || !Editing())
        return;
    const int key = CurrentLineKey();
    if (key == 0)
        return;
    // The answer 1 is the first button, "Delete"; any other answer keeps the line.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    const THourglass busy;
    LocateLine(key);
    // Its memory split rows go now, its stored ones with the save.
    if (const std::optional<int> split = ForgetBillLineSplits(*Data->database, key))
        RemovedSplitLines.push_back(*split);
    // Comes after the splits are forgotten, since they are found by the key of the line deleted
    // here. What either routine returns is collected for the save, and NewDocument and
    // btnEditClick empty both lists at their start.
    if (const std::optional<TBillRemovedStockLine> stock = DeleteBillLine(*Data->database, key))
        RemovedStockLines.push_back(*stock);
    tblMBillDetails->Refresh();
    tblMBillDetails->First();
    // The VAT total still contains the deleted line, so it has to be computed again.
    VatTotalRequest = TVatTotalRequest::Recompute;
    RecalcTotals();
}

// ---------------------------------------------------------------- Cells and keys

bool TfrmBill::CellAmountRefused(const QString& typed, const char* caption, double factor)
{
    // The factor is the line's other number, the price when a quantity is typed and the reverse,
    // so the refusal can depend on both. FocusedRow counts from 0, hence the + 1 for the message.
    const char* refusal = DocumentTypedAmountRefusal(typed, factor);
    if (refusal)
        Say(AmountRefusalText(refusal, cxItems->FocusedRow() + 1, caption,
                              [this](const QString& text) { return T(text); }));
    return refusal != nullptr;
}

bool TfrmBill::QuantityValidate(const QString& typed)
{
    const int key = CurrentLineKey();
    if (key == 0)
        return false;
    if (CellAmountRefused(typed, "Quantity",
                          tblMBillDetails->FieldByName(QStringLiteral("PRICE"))->AsFloat()))
        return false;
    VatTotalRequest = TVatTotalRequest::Recompute;
    // The refusal of a negative quantity depends on the item type read from the line, so the
    // current row must still be the one being typed into.
    const TBillCellValue v =
        BillQuantityCell(typed, tblMBillDetails->FieldByName(QStringLiteral("PRICE"))->AsFloat(),
                         tblMBillDetails->FieldByName(QStringLiteral("ARTICLETYPEID"))->AsInteger());
    if (v.Outcome == TBillCell::Refused) {
        Say(T(QStringLiteral(
            "With inventory item it is not allowed to use negative quantity. Press ESC to cancel "
            "changes")));
        return false;
    }
    LineChanged = true;
    // The pending edit is ended before the SQL update; posted afterwards it could put the old row
    // back over the new quantity. RecalcCurrentLine then computes from the value in the table.
    LocateLine(key);
    Data->database->Execute(QStringLiteral("update memory.MBILLDETAILS set QUANTITY = ? where AUTOINC = ?"),
                            {v.Value, key});
    RecalcCurrentLine();
    RecalcTotals();
    return true;
}

void TfrmBill::PriceValidate(const QString& typed)
{
    const int key = CurrentLineKey();
    // With total entry the line starts from its gross amount, so a typed price is ignored.
    if (key == 0 || State.TotalEntry)
        return;
    if (CellAmountRefused(typed, "Price",
                          tblMBillDetails->FieldByName(QStringLiteral("QUANTITY"))->AsFloat()))
        return;
    VatTotalRequest = TVatTotalRequest::Recompute;
    LineChanged = true;
    const TBillCellValue v =
        BillPriceCell(typed, tblMBillDetails->FieldByName(QStringLiteral("QUANTITY"))->AsFloat());
    LocateLine(key);
    Data->database->Execute(QStringLiteral("update memory.MBILLDETAILS set PRICE = ? where AUTOINC = ?"),
                            {v.Value, key});
    RecalcCurrentLine();
    RecalcTotals();
}

bool TfrmBill::cxItemsKeyDown(int key, int column)
{
    if (!Editing() || srcDetails->DataSet() != tblMBillDetails)
        return false;
    // The first key in an empty grid adds a line and is then left to the grid, so it is not lost.
    if (tblMBillDetails->IsEmpty()) {
        btnAppendClick();
        return false;
    }
    // Page Down and Page Up move one line, as Down and Up do.
    if (key == Qt::Key_PageDown) {
        // Asks the Down branch whether the line may be left: true means that a bad quantity or
        // price was told and the cursor stays, false lets it move on one line.
        if (!cxItemsKeyDown(Qt::Key_Down, column))
            tblMBillDetails->Next();
        return true;
    }
    if (key == Qt::Key_PageUp) {
        tblMBillDetails->Prior();
        return true;
    }
    if (key == Qt::Key_Down) {
        // A line whose quantity or price is no number is told so and kept for correcting.
        const QString quantity = tblMBillDetails->FieldByName(QStringLiteral("QUANTITY"))->AsString();
        const QString price = tblMBillDetails->FieldByName(QStringLiteral("PRICE"))->AsString();
        const bool quantityOk = CheckNumericText(quantity, QStringLiteral("kogus"));
        const bool priceOk = CheckNumericText(price, QStringLiteral("hind"));
        // True swallows the key and so keeps the cursor on a line whose quantity or price cannot
        // be read.
        return !(quantityOk && priceOk);
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) && btnSave->isEnabled()) {
        // The keys reach every cell of the line the user fills; after the last of them the next
        // line, or a new one.
        const TGridColumn* focused = cxItems->Columns().value(column);
        if (!focused)
            return false;
        // The cell's text is taken over first, since its handlers may change the line and with it
        // the current row.
        cxItems->PostEditor();
        if (TGridColumn* next = NextLineEntryColumn(*cxItems, focused)) {
            cxItems->SetFocusedColumn(next);
            return true;
        }
        const int current = CurrentLineKey();
        const auto last = Data->database->ExecuteScalar(
            QStringLiteral("select AUTOINC from memory.MBILLDETAILS order by CASE WHEN HIDENLINENO IS NULL "
                           "THEN 0 ELSE 1 END desc, "
                           "HIDENLINENO desc, AUTOINC desc"));
        if (last.toInt() == current)
            btnInsertNewRowClick();
        else
            tblMBillDetails->Next();
        return true;
    }
    return false;
}

bool TfrmBill::AccountListOpens(bool filter)
{
    if (!Editing() || CurrentLineKey() == 0 || !Data->tblAccounts)
        return true;
    if (tblMBillDetails->FieldByName(QStringLiteral("ARTICLETYPEID"))->AsInteger() == 1) { // a stock item
        Say(T(QStringLiteral("You can not change account for inventory items. The account is taken from the "
                             "item details")));
        return false;
    }
    // cxItems->OnEditing asks with filter false and needs the answer alone; the table is filtered
    // when the list really opens.
    if (!filter)
        return true;
    QString accounts = QStringLiteral("ID <> 1 AND ISPARENT = 0 AND (iswhat IS NULL OR iswhat <> 1)");
    bool number = false;
    const int profit = Data->lblWhereWeHoldCPPA.trimmed().toInt(&number);
    // The profit account is excluded only if its holder contains a number; an empty text would
    // otherwise end up in the condition and make it unreadable.
    if (number)
        accounts += QStringLiteral(" AND ID <> %1").arg(profit);
    Data->tblAccounts->SetFilter(accounts);
    Data->tblAccounts->SetFiltered(true);
    return true;
}

void TfrmBill::AccountListClosed()
{
    // Tblaccounts is shared, so the filter is switched off when the list closes. Its text stays
    // and is replaced at the next opening.
    if (Data && Data->tblAccounts)
        Data->tblAccounts->SetFiltered(false);
}

void TfrmBill::TaxListOpens()
{
    if (Data && Data->tblTaxes && Data->tblTaxes->Active())
        Data->tblTaxes->Refresh();
}

bool TfrmBill::ArticleListOpens()
{
    if (QuickAddBusy || !Editing() || datDoc->ReadOnly() || CurrentLineKey() == 0)
        return false;
    // An "X" in this field marks a line whose item is already set and may not be exchanged.
    if (tblMBillDetails->FieldByName(QStringLiteral("vanaartikkel"))->AsString() == QLatin1String("X")) {
        Say(T(
            QStringLiteral("When editing document, it is not possible to change the item already set for the "
                           "record. You can, though, delete the current record and add the new one")));
        return false;
    }
    return true;
}

void TfrmBill::ApplyArticle(int articleId)
{
    const int key = CurrentLineKey();
    if (key == 0 || !Editing() || !Header())
        return;
    LocateLine(key);
    TBillArticleInput in;
    in.LineKey = key;
    in.ArticleId = articleId;
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    // A bill without a currency counts as one in the base currency. The day is the transaction
    // date if there is one, as in UpdateRateEdit.
    in.BaseCurrency = HeaderValue("CURRENCYID").isNull() ||
                      HeaderValue("CURRENCYID").toInt() == Data->GetBaseCurrencyId(day);
    const double rate = HeaderValue("CURRENCYRATE").toDouble();
    // Day and rate are captured by value, so the function does not depend on these locals; without
    // Localization the price passes unchanged.
    in.ConvertPrice = [day, rate](double price) {
        return Localization ? Localization->ConvertCurrency(3, day, rate, price) : price;
    };
    in.HeaderDivisionId = HeaderValue("DIVISIONID");
    in.Entry = State.TotalEntry ? TLineEntry::Gross : TLineEntry::Net;
    for (const QString& text : ApplyBillArticle(*Data->database, in))
        Say(T(text));
    LocateLine(key);
    // Set before RecalcCurrentLine, whose way through CheckVatTotal may already use the request
    // up.
    VatTotalRequest = TVatTotalRequest::Recompute;
    SetDeclarationDate();
    if (btnSave->isEnabled()) {
        RecalcCurrentLine();
        RecalcTotals();
    }
}

void TfrmBill::HoldItemDropDown()
{
    // Held from here until PutItem: ArticleListOpens answers false meanwhile, so the cell does not
    // apply an item by itself. A call to this has to be followed by PutItem, or items stay locked.
    QuickAddBusy = true;
}

void TfrmBill::PutItem(int itemId)
{
    // Cleared before the checks, so the item cell works again even when the item cannot be
    // applied.
    QuickAddBusy = false;
    if (!btnSave->isEnabled() || !Editing())
        return;
    ApplyArticle(itemId);
}

// ---------------------------------------------------------------- Line splits

// A line's split over projects or cost objects lives in the main window's memory split tables
// (module SplitModule::Bill, keyed by the working line) until the save writes it; the line keeps its
// total in PROJECTSUM or EXPENSESUM.

void TfrmBill::cxItemsProjectButtonPropertiesButtonClick()
{
    EditLineSplit(true);
}

void TfrmBill::cxItemsExpensesButtonPropertiesButtonClick()
{
    EditLineSplit(false);
}

void TfrmBill::EditLineSplit(bool projectMode)
{
    if (!Editing() || srcDetails->DataSet() != tblMBillDetails || !Header())
        return;
    // A project of the whole bill replaces the lines' project splits.
    if (projectMode && State.ProjectMode == TProjectMode::InHeader)
        return;
    // What is still in the cell editor is taken over and the row's edit ended, so that the amount
    // being split is the one on screen.
    cxItems->PostEditor();
    tblMBillDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    if (key == 0)
        return;
    LocateLine(key);
    const auto field = [this](const char* name) { return tblMBillDetails->FieldByName(QLatin1String(name)); };
    // An empty register is told by the dialog's opening; a stock item is kept by itself, not by project.
    const bool registered = Data->database
                                ->ExecuteScalar(projectMode ? QStringLiteral("select ID from PROJECTS")
                                                            : QStringLiteral("select ID from EXPENSES"))
                                .isValid();
    if (registered && projectMode && field("ARTICLETYPEID")->AsInteger() == 1) {
        Say(T(
            QStringLiteral("Project allocation is not allowed for inventory items as project based inventory "
                           "management is not supported in the program.")));
        return;
    }
    TBillSplitLine line;
    line.Key = key;
    // A line without a FIRSTID is passed on as 0.
    line.FirstId = field("FIRSTID")->IsNull() ? 0 : field("FIRSTID")->AsInteger();
    line.Description = field("DESCRIPTION")->AsString();
    line.Quantity = field("QUANTITY")->AsFloat();
    const TShownCurrency shown = ShownCurrency();
    const TDateTime day = shown.Day;
    const TInvoiceCurrency currency{shown.CurrencyId, shown.BaseCurrencyId, shown.Rate, shown.Country, day,
                                    shown.EuroDate};
    double sum = 0;
    // The split works on the line's net amount converted to the base currency. A false answer
    // leaves the line as it was. EAbort has its own branch ahead of the general one so that it
    // stays silent, while other errors are told.
    try {
        line.BaseAmount = CalcCurrency(currency, field("LSUM")->AsFloat());
        if (!::EditLineSplit(this, BillSplitRequest(projectMode, line, day), sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to allocate: the dialog has said so
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    Data->database->Execute(
        QStringLiteral("update memory.MBILLDETAILS set %1 = ? where AUTOINC = ?")
            .arg(projectMode ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
        {sum, key});
    // The rate is tied once an amount was divided by it.
    if (sum != 0) {
        edtRate->setEnabled(false);
        State.RateLocked = true;
    }
    LocateLine(key);
    State.Changed = true;
    // Splitting over projects moves the bill into line mode once the lines' project sums are not 0
    // in total; cost objects do not affect the mode.
    if (projectMode &&
        Data->database->ExecuteScalar(QStringLiteral("select SUM(PROJECTSUM) from memory.MBILLDETAILS"))
                .toDouble() != 0)
        State.ProjectMode = TProjectMode::InLines;
    UpdateSplitButtons();
}

void TfrmBill::UpdateSplitButtons()
{
    const bool editing = Editing() && Data && Data->database;
    // A project for the whole bill hides the project buttons but not those of the cost objects,
    // which do not depend on the mode.
    cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->ShowButtons =
        editing && State.ProjectMode != TProjectMode::InHeader;
    cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))->ShowButtons = editing;
    // Projects given by line leave no project to the whole bill.
    const bool byLine =
        editing && Data->database
                           ->ExecuteScalar(QStringLiteral(
                               "select count(*) from memory.MBILLDETAILS where PROJECTSUM <> 0"))
                           .toInt() > 0;
    // One line with a project sum is enough to disable the project in the header; once the last
    // such sum is 0 or gone it opens again.
    lstProject->setEnabled(!byLine);
    // The buttons and the green split cells are drawn from the state just changed, so the grid is
    // asked to repaint.
    cxItems->View()->viewport()->update();
}

void TfrmBill::ClearWorkingSplits()
{
    if (Data && Data->database)
        ClearBillWorkingSplits(*Data->database);
}
