#include "documents/sales/fInvoice.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/frames/fWindowDocumentEditor.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "app/uFieldChecks.h"
#include "app/uRights.h"
#include "ledger/uNumberSeries.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "documents/sales/uInvoiceNew.h"
#include "app/uBankNumbers.h"
#include "documents/sales/fInvoiceBillCopy.h"
#include "documents/sales/fInvoiceOpen.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "documents/sales/fInvoicePrint.h"
#include "documents/sales/uDocumentCopy.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceHeader.h"
#include "documents/sales/uInvoiceLines.h"
#include "app/uLocalization.h"
#include "documents/sales/uInvoiceWorking.h"
#include "app/frames/fDocumentHeader.h"
#include "documents/uDocumentSave.h"
#include "ledger/fJournalPrint.h"
#include "ledger/fProjects.h"
#include "app/frames/fRegisterBase.h"
#include "payments/fLinkedDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TfrmInvoice* frmInvoice = nullptr;

namespace {

const QString InvoiceSection = QStringLiteral("IB");
const QString InvoiceLayoutFile = QStringLiteral("grid_InvoiceItems.ini");

// The work tables of the customer debt block printed on invoices, dropped when the window closes.
const char* const InvoiceDebtTables[] = {
    "iMEMPAID",     "iMEMPREPAID", "iMEMINVOICES", "iMEMPAIMENTDETAILS", "iMEMPREPAIMENTDETAILS",
    "iMEMPAIMENTS", "iTEKE",       "iSKIP_THESE",  "iVAHETABEL1",        "iMEMDEBT"};

struct TInvoiceGridColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TInvoiceGridColumn InvoiceGridColumns[] = {
    {"cxItemsARTICLEID", "ARTICLEID", "Item", 80},
    {"cxItemsDESCRIPTION", "DESCRIPTION", "Description", 200},
    {"cxItemsQUANTITY", "QUANTITY", "Quantity", 70},
    {"cxItemsPRICE", "PRICE", "Price", 80},
    {"cxItemsLSUM", "LSUM", "Amount", 80},
    {"cxItemsALERATE", "ALERATE", "Discount %", 60},
    {"cxItemsTAXID", "TAXID", "VAT", 60},
    {"cxItemsLTAXSUM", "LTAXSUM", "Amount incl. VAT", 90},
    {"cxItemsLTAX", "LTAX", "VAT", 70},
    {"cxItemsLTOTAL", "LTOTAL", "Amount incl. VAT", 90},
    {"cxItemsACCOUNTID", "ACCOUNTID", "Account", 80},
    {"cxItemsDIVISIONID", "DIVISIONID", "Department", 80},
    {"cxItemsARTICLETYPEID", "ARTICLETYPEID", "Item Type", 99},
    {"cxItemsFORHELP", "FORHELP", "FORHELP", 40},
    {"cxItemsHIDENLINENO", "HIDENLINENO", "HIDENLINENO", 40},
};

// The window behind the dispatch: made with the main window as owner when first needed.
class TInvoiceEditor : public TWindowDocumentEditor<TfrmInvoice, TfrmInvoiceOpen> {
public:
    TInvoiceEditor() : TWindowDocumentEditor(frmInvoice, frmInvoiceOpen) {}
    // After a move from outside (the main window's open by batch): the invoice and the list's place.
    void Refresh() override
    {
        if (Window().Editing())
            return;
        Window().ShowDocument();
        Window().SetPrevNext();
    }
    // The next showing reads the list again and moves to the newest invoice.
    void ClearListReloadFlag() override
    {
        if (frmInvoice)
            frmInvoice->State.FirstShowDone = false;
    }
};

// Keeps the recalculation off for a scope, as it was before.
class TInvoiceRecalcOff {
public:
    explicit TInvoiceRecalcOff(TInvoiceEditorState& state) : FState(state), FWas(state.RecalcOff)
    {
        state.RecalcOff = true;
    }
    ~TInvoiceRecalcOff() { FState.RecalcOff = FWas; }

private:
    TInvoiceEditorState& FState;
    bool FWas;
};

double InvoiceFieldValue(TDataSet* table, const char* field)
{
    return table->Active() && !table->IsEmpty() ? table->FieldByName(QLatin1String(field))->AsFloat() : 0;
}

std::optional<double> InvoiceOptionalValue(TDataSet* table, const char* field)
{
    if (!table->Active() || table->IsEmpty() || table->FieldByName(QLatin1String(field))->IsNull())
        return std::nullopt;
    return table->FieldByName(QLatin1String(field))->AsFloat();
}

// A typed cell's value as text for the line rules: a number the grid already read, or the text.
QString InvoiceCellText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return QString::number(value.toDouble(), 'g', 17);
}

} // namespace

TDocumentEditor* TfrmInvoice::DocumentEditor()
{
    static TInvoiceEditor editor;
    return &editor;
}

TfrmInvoice::TfrmInvoice(QWidget* owner) : TForm(owner, QStringLiteral("frmInvoice"))
{
    frmInvoice = this;
    TDatabase* db = Data ? Data->database : nullptr;
    Lock = new TDocumentLock(QLatin1String(LockKind::Invoice), db, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };
    SaveCommand = [this] { return SaveDocument(); };
    DeleteCommand = [this] { doDelete(); };
    EditBankAccountCommand = [this](int bankId) { EditBankAccount(bankId); };
    tmrToAvoidDoubleClick = new TTimer(this, QStringLiteral("tmrToAvoidDoubleClick"), 1000, false);
    tmrToAvoidDoubleClick->OnTimer = [](TTimer* timer) { timer->SetEnabled(false); };

    tblInvoices = new TTable(this);
    tblInvoices->SetName(QStringLiteral("tblInvoices"));
    tblInvoices->SetTableName(QStringLiteral("INVOICES"));
    tblInvoices->SetIndexFieldNames(QStringLiteral("ID"));
    // Deleted invoices are neither listed nor shown.
    tblInvoices->SetFilter(QStringLiteral("ISDELETED = 0"));
    tblInvoices->SetFiltered(true);
    srcHInvoices = new TDataSource(tblInvoices, this);
    srcHInvoices->SetName(QStringLiteral("srcHInvoices"));
    const auto detail = [this](const char* name, const char* table, const char* index, const char* master) {
        auto* t = new TTable(this);
        t->SetName(QLatin1String(name));
        t->SetTableName(QLatin1String(table));
        t->SetIndexFieldNames(QLatin1String(index));
        t->SetMasterSource(srcHInvoices);
        t->SetMasterFields(QLatin1String(master));
        return t;
    };
    tblDetails = detail("tblDetails", "INVOICEDETAILS", "INVOICEID;HIDENLINENO", "ID");
    tblPaid = detail("tblPaid", "PAID", "INVOICEID", "ID");
    tblPaidArchive = detail("tblPaidArchive", "PAID_ARCHIVE", "INVOICEID", "ID");
    tblBatches = detail("tblBatches", "BATCHES", "ID", "BATCHID");
    tblBatches->SetFilter(QStringLiteral("MODULEID = 'M'"));
    tblBatches->SetFiltered(true);

    tblMInvoices = new TMemTable(QLatin1String(InvoiceWorking::Header), this);
    tblMInvoices->SetName(QStringLiteral("tblMInvoices"));
    tblMDetails = new TMemTable(QLatin1String(InvoiceWorking::Lines), this);
    tblMDetails->SetName(QStringLiteral("tblMDetails"));
    tblMDetails->SetIndexFieldNames(QStringLiteral("HIDENLINENO;AUTOINC"));
    tblMemPaid = new TMemTable(QLatin1String(InvoiceWorking::Paid), this);
    tblMemPaid->SetName(QStringLiteral("tblMemPaid"));
    srcMInvoices = new TDataSource(tblMInvoices, this);
    srcMInvoices->SetName(QStringLiteral("srcMInvoices"));
    srcInvoices = new TDataSource(tblInvoices, this);
    srcInvoices->SetName(QStringLiteral("srcInvoices"));
    srcDetails = new TDataSource(tblDetails, this);
    srcDetails->SetName(QStringLiteral("srcDetails"));
    srcPaid = new TDataSource(tblPaid, this);
    srcPaid->SetName(QStringLiteral("srcPaid"));

    auto* layout = new QVBoxLayout(this);
    BuildBars();
    auto* bars = new QHBoxLayout;
    for (QWidget* bar : {Manage, Navigate, Saving, PrintBar, TransactionBar, RefreshBar})
        bars->addWidget(bar);
    bars->addStretch();
    layout->addLayout(bars);
    BuildHeader();
    BuildGrid();
    GuardDocumentHeaderAmounts(
        tblMInvoices, {{edtPaidCash, "CASHPAYMENT", "Amount:"}}, [this](const QString& text) { Say(text); },
        [this](const QString& text) { return T(text); });
    LimitDocumentTexts(
        "INVOICES", {{edtONr, "BILLNR"}, {edtRef, "REFERENCENR"}, {edtSourceDocNr, "SOURCEDOCNR"}}, *cxItems,
        "INVOICEDETAILS", [this](const QString& text) { Say(text); },
        [this](const QString& text) { return T(text); });
    // Leaving the grid for another editor of the window finishes the current line.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && cxItems->isAncestorOf(old) && !(now && cxItems->isAncestorOf(now)) && LeavesToEditor(now))
            gridExit();
    });
    auto* body = new QHBoxLayout;
    body->addWidget(cxItems, 1);
    body->addWidget(DetailNavigation);
    AdvPanel6 = new QWidget(this);
    AdvPanel6->setObjectName(QStringLiteral("AdvPanel6"));
    AdvPanel6->setFixedWidth(9);
    body->addWidget(AdvPanel6);
    layout->addLayout(body, 1);
    auto* totals = new QGridLayout;
    int row = 0;
    for (const auto& [caption, edit] :
         {std::pair{"Total excl. VAT:", static_cast<QLineEdit*>(edtMInvoiceSum)},
          std::pair{"VAT Total:", static_cast<QLineEdit*>(edtTax)},
          std::pair{"Rounding:", static_cast<QLineEdit*>(edtRound)}, std::pair{"Invoice Total:", edtMSum},
          std::pair{"Paid:", edtMPaid}, std::pair{"Amount Due:", edtMLeft}}) {
        totals->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        totals->addWidget(edit, row++, 1);
    }
    totals->addWidget(editRound, 2, 2);
    totals->addWidget(cbRound, 2, 3);
    totals->addWidget(lblSourceDocNr, row, 0);
    totals->addWidget(edtSourceDocNr, row++, 1);
    totals->addWidget(paintbox, row, 1);
    layout->addLayout(totals);

    // e-invoice and payments
    PaymentsCommand = [this] { btnPaymentsClick(); };
    // The e-invoice carries the debt balance the printout shows and names its file in the language of
    // the last layout printed.
    EInvoiceDebtBalance = [](int invoiceId) {
        TDatabase& db = *Data->database;
        return ComputeDebtBalance(db, ReadInvoicePrintHeader(db, invoiceId)).Sum;
    };
    EInvoiceReportLanguage = [this] { return InvoicePrint ? InvoicePrint->ReportLanguage : QString(); };
    OpenPaymentDocument = [](char letter, int batchId) {
        if (!frmMain || !::DocumentEditor(letter))
            return false;
        frmMain->OpenDocumentById(QString(QLatin1Char(letter)), batchId);
        return true;
    };
    btnSaveToXML = new QToolButton(PrintBar);
    btnSaveToXML->setObjectName(QStringLiteral("btnSaveToXML"));
    btnSaveToXML->setText(QStringLiteral("Save As E-Invoice XML"));
    btnSaveToXML->setProperty("Tag", 1);
    connect(btnSaveToXML, &QToolButton::clicked, this, [this] { btnSaveToXMLClick(); });
    PrintBar->layout()->addWidget(btnSaveToXML);
    popPrint2 = new QMenu(btnBatch);
    popPrint2->setObjectName(QStringLiteral("popPrint2"));
    dxBarButton8 = popPrint2->addAction(QStringLiteral("Save As PDF"));
    dxBarButton8->setObjectName(QStringLiteral("dxBarButton8"));
    connect(dxBarButton8, &QAction::triggered, this, [this] { dxBarButton8Click(false); });
    dxBarButton7 = popPrint2->addAction(QStringLiteral("Save As JPG"));
    dxBarButton7->setObjectName(QStringLiteral("dxBarButton7"));
    dxBarButton7->setVisible(false);
    connect(dxBarButton7, &QAction::triggered, this, [this] { dxBarButton8Click(true); });
    btnBatch->setMenu(popPrint2);
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);

    resize(900, 600);
    // The window is never made smaller than its editors need.
    setMinimumSize(720, 475);
    SetKeyPreview(true);
    CreateForm();
}

TfrmInvoice::~TfrmInvoice()
{
    if (frmInvoice == this)
        frmInvoice = nullptr;
}

QString TfrmInvoice::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, InvoiceSection) : text;
}

void TfrmInvoice::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmInvoice::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

void TfrmInvoice::BuildBars()
{
    const auto bar = [this](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QLatin1String(name));
        new QHBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    const auto button = [this](QWidget* owner, const char* name, const char* text,
                               std::function<void()> click) {
        auto* b = new QToolButton(owner);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        b->setProperty("Tag", 1);
        connect(b, &QToolButton::clicked, this, [click] { click(); });
        owner->layout()->addWidget(b);
        return b;
    };
    Manage = bar("Manage");
    btnNew = button(Manage, "btnNew", "New", [this] { btnNewClick(); });
    btnSaveAndNew =
        button(Manage, "btnSaveAndNew", "Save+Add New / New recurring", [this] { btnSaveAndNewClick(); });
    btnNewRecurring = button(Manage, "btnNewRecurring", "Copy Invoice", [this] { btnNewRecurringClick(); });
    btnRecurring = button(Manage, "btnRecurring", "Recurring", [this] { btnRecurringClick(); });
    btnEdit = button(Manage, "btnEdit", "Edit", [this] { btnEditClick(); });
    Navigate = bar("Navigate");
    btnOpen = button(Navigate, "btnOpen", "Open", [this] { btnOpenClick(); });
    btnPrev = button(Navigate, "btnPrev", "Previous", [this] { btnPrevClick(); });
    btnNext = button(Navigate, "btnNext", "Next", [this] { btnNextClick(); });
    Saving = bar("Saving");
    btnSave = button(Saving, "btnSave", "Save (Ctrl+S)", [this] { btnSaveClick(); });
    btnCancel = button(Saving, "btnCancel", "Cancel", [this] { btnCancelClick(); });
    btnDelete = button(Saving, "btnDelete", "Delete", [this] { btnDeleteClick(); });
    PrintBar = bar("Print");
    btnPrintMain =
        button(PrintBar, "btnPrintMain", "Print", [this] { btnPrintClick(TInvoicePrintSender::PrintMain); });
    btnPreview =
        button(PrintBar, "btnPreview", "Preview", [this] { btnPrintClick(TInvoicePrintSender::Preview); });
    BuildPrintMenu();
    // invoice e-mail
    btnSendToEmail = button(PrintBar, "btnSendToEmail", "e-mail", [this] { btnSendToEmailClick(); });
    btnSendToEmail->setToolTip(QStringLiteral("E-mail"));
    // ---- end of invoice e-mail ----
    TransactionBar = bar("Transaction");
    btnBatch = button(TransactionBar, "btnBatch", "", [this] { btnBatchClick(); });
    RefreshBar = bar("Refresh");
    btnRefresh = button(RefreshBar, "btnRefresh", "Refresh", [this] { btnRefreshClick(); });
    DetailNavigation = new QWidget(this);
    DetailNavigation->setObjectName(QStringLiteral("detailNavigation"));
    new QVBoxLayout(DetailNavigation);
    DetailNavigation->layout()->setContentsMargins(0, 0, 0, 0);
    btnInsertNewRow = button(DetailNavigation, "btnInsertNewRow", "+", [this] { btnInsertNewRowClick(); });
    btnInsertNewRow->setToolTip(QStringLiteral("Insert new row"));
    btnDelRow = button(DetailNavigation, "btnDelRow", "-", [this] { btnDelRowClick(); });
    btnDelRow->setToolTip(QStringLiteral("Delete selected row"));
    btnUp = button(DetailNavigation, "btnUp", "^", [this] { btnUpClick(); });
    btnUp->setToolTip(QStringLiteral("Move selected row up"));
    btnDown = button(DetailNavigation, "btnDown", "v", [this] { btnDownClick(); });
    btnDown->setToolTip(QStringLiteral("Move selected row down"));
    DetailNavigation->hide();
}

void TfrmInvoice::BuildHeader()
{
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this, QLatin1String(name));
        e->SetDataSource(srcInvoices);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    edtID = edit("edtID", "ID");
    edtID->hide();
    edtONr = edit("edtONr", "BILLNR");
    edtSum = edit("edtSum", "TOTALSUM");
    edtSum->hide(); // its formatted copy edtMSum is shown
    edtTax = edit("edtTax", "TAXSUM");
    edtRound = edit("edtRound", "ROUNDSUM");
    edtPaidCash = edit("edtPaidCash", "CASHPAYMENT");
    edtSourceDocNr = edit("edtSourceDocNr", "SOURCEDOCNR");
    lblSourceDocNr = new QLabel(QStringLiteral("Credited Invoice No.:"), this);
    lblSourceDocNr->setObjectName(QStringLiteral("lblSourceDocNr"));
    datDoc = new TDBDateEdit(this, QStringLiteral("datDoc"));
    datDoc->SetDataSource(srcInvoices);
    datDoc->SetDataField(QStringLiteral("DOCDATE"));
    datDeal = new TDBDateEdit(this, QStringLiteral("datDeal"));
    const auto total = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    edtMInvoiceSum = total("edtMInvoiceSum");
    edtMSum = total("edtMSum");
    edtMPaid = total("edtMPaid");
    edtMLeft = total("edtMLeft");
    paintbox = new QLabel(this);
    paintbox->setObjectName(QStringLiteral("paintbox"));
    paintbox->setText(QStringLiteral("<a href=\"payments\">Click here to navigate to payments</a>"));
    connect(paintbox, &QLabel::linkActivated, this, [this] { paintboxClick(); });
    auto* header = new QGridLayout;
    header->addWidget(new QLabel(QStringLiteral("Invoice No.:"), this), 0, 0);
    header->addWidget(edtONr, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Date:"), this), 0, 2);
    header->addWidget(datDoc, 0, 3);
    header->addWidget(new QLabel(QStringLiteral("Tr. Date:"), this), 0, 4);
    header->addWidget(datDeal, 0, 5);
    header->addWidget(new QLabel(QStringLiteral("Amount:"), this), 1, 0);
    header->addWidget(edtPaidCash, 1, 1);
    BuildHeaderEditing(header);
    static_cast<QVBoxLayout*>(layout())->addLayout(header);
}

void TfrmInvoice::BuildGrid()
{
    cxItems = new TDBGrid(this, QStringLiteral("cxItems"));
    cxItems->SetDataSource(srcDetails);
    for (const TInvoiceGridColumn& c : InvoiceGridColumns)
        cxItems->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    // The footer sums by index: 0 gross, 1 net, 2 margin, 3 allocated to projects.
    for (const char* field : {"LTAXSUM", "LSUM", "dSALESPROFIT", "PROJECTSUM"}) {
        TGridSummary sum;
        sum.Kind = TSummaryKind::skSum;
        sum.FieldName = QLatin1String(field);
        sum.Format = QStringLiteral(",0.00;-,0.00");
        cxItems->AddSummary(sum);
    }
    cxItems->SetFooterVisible(true);
    cxItems->SetReadOnly(true);
    // Line cells: the item fills the line; typed numbers follow the line rules; every accepted
    // change computes the line again, so no line is left half done when another is focused.
    TGridColumn* item = cxItems->ColumnByName(QStringLiteral("cxItemsARTICLEID"));
    item->SetKind(TColumnKind::ckLookup);
    item->ListKeyField = QStringLiteral("ID");
    item->ListFieldName = QStringLiteral("CODE");
    item->OnInitPopup = [this](TGridColumn*) {
        if (Data && Data->tblArticles) {
            Data->tblArticles->SetFilter(QStringLiteral("ID <> 1 AND ACTIVEIN <> 1 AND ACTIVEIN <> 3"));
            Data->tblArticles->SetFiltered(true);
        }
        if (frmMain)
            frmMain->ShowQuickAddPanel(QStringLiteral("ARTICLES_INVOICES"));
    };
    item->OnCloseUp = [](TGridColumn*) {
        if (Data && Data->tblArticles)
            Data->tblArticles->SetFiltered(false);
    };
    item->OnChange = [this](TGridColumn*) { ApplyArticle(); };
    const auto number = [this](const char* name, std::function<void(QVariant&, bool&)> rule) {
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(name));
        c->OnValidate = [rule](TGridColumn*, QVariant& value, bool& accept) { rule(value, accept); };
        c->OnChange = [this](TGridColumn*) { LineChanged(); };
    };
    const auto rowValue = [this](const char* field) {
        return cxItems->RowValue(cxItems->FocusedRow(), QLatin1String(field)).toDouble();
    };
    // An amount no document holds is refused naming the line and the field; the cell keeps its value.
    const auto refused = [this](const QVariant& value, const char* caption, double factor) {
        const char* refusal = DocumentTypedAmountRefusal(InvoiceCellText(value), factor);
        if (refusal)
            Say(AmountRefusalText(refusal, cxItems->FocusedRow() + 1, caption,
                                  [this](const QString& text) { return T(text); }));
        return refusal != nullptr;
    };
    number("cxItemsQUANTITY", [this, rowValue, refused](QVariant& value, bool& accept) {
        if (refused(value, "Quantity", rowValue("PRICE"))) {
            accept = false;
            return;
        }
        const double quantity = QuantityCellValue(InvoiceCellText(value), rowValue("PRICE"));
        if (NegativeQuantityRefused(quantity, int(rowValue("ARTICLETYPEID")))) {
            Say(T(QLatin1String(NegativeStockQuantityText)));
            accept = false;
            return;
        }
        value = quantity;
    });
    cxItems->ColumnByName(QStringLiteral("cxItemsQUANTITY"))->OnChange = [this](TGridColumn*) {
        LineChanged(true);
    };
    number("cxItemsPRICE", [rowValue, refused](QVariant& value, bool& accept) {
        accept = !refused(value, "Price", rowValue("QUANTITY"));
        if (accept)
            value = PriceCellValue(InvoiceCellText(value), rowValue("QUANTITY"));
    });
    number("cxItemsALERATE", [refused](QVariant& value, bool& accept) {
        accept = !refused(value, "Discount %", 1);
        if (accept)
            value = DiscountCellValue(InvoiceCellText(value));
    });
    number("cxItemsLTOTAL", [refused](QVariant& value, bool& accept) {
        accept = !refused(value, "Amount incl. VAT", 1);
        if (accept)
            value = PanelNumberOfText(InvoiceCellText(value), false);
    });
    for (const char* list : {"cxItemsTAXID", "cxItemsDIVISIONID", "cxItemsACCOUNTID"}) {
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(list));
        c->SetKind(TColumnKind::ckLookup);
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
        c->OnChange = [this](TGridColumn*) { LineChanged(); };
    }
    // The account list offers detail accounts other than an item's stock account and the current
    // period's profit account.
    TGridColumn* account = cxItems->ColumnByName(QStringLiteral("cxItemsACCOUNTID"));
    account->OnInitPopup = [](TGridColumn*) {
        if (!Data || !Data->tblAccounts)
            return;
        QString filter = QStringLiteral("ID <> 1 AND ISPARENT = 0 AND (iswhat IS NULL OR iswhat <> 1)");
        if (Data->CurrentProfitAccountId > 0)
            filter += QStringLiteral(" AND ID <> %1").arg(Data->CurrentProfitAccountId);
        Data->tblAccounts->SetFilter(filter);
        Data->tblAccounts->SetFiltered(true);
    };
    account->OnCloseUp = [](TGridColumn*) {
        if (Data && Data->tblAccounts)
            Data->tblAccounts->SetFiltered(false);
    };
    for (const char* shown : {"cxItemsLSUM", "cxItemsLTAXSUM", "cxItemsLTAX", "cxItemsARTICLETYPEID"})
        cxItems->ColumnByName(QLatin1String(shown))->SetReadOnly(true);
    // The split buttons: "P" projects, "C" cost centres (not shown on invoices); a line with a
    // split has its cell painted light green.
    for (const auto& [name, caption, project] :
         {std::tuple{"cxItemsProjectButton", "P", true}, std::tuple{"cxItemsExpensesButton", "C", false}}) {
        TGridColumn* c = cxItems->AddColumn(QLatin1String(name), QString(), QLatin1String(caption), 22);
        c->SetKind(TColumnKind::ckButton);
        c->ButtonCaption = QStringLiteral("...");
        c->OnButtonClick = [this, project = project](TGridColumn*) { SplitClick(project); };
    }
    cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))->SetVisible(false);
    cxItems->OnCellStyle = [this](TDBGrid*, int row, TGridColumn* column, QColor& background, QColor&,
                                  QFont&) {
        const bool project = column->objectName() == QLatin1String("cxItemsProjectButton");
        if (!project && column->objectName() != QLatin1String("cxItemsExpensesButton"))
            return;
        if (cxItems->RowValue(row, project ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM"))
                .toDouble() != 0)
            background = QColor(208, 248, 199);
    };
    cxItems->OnEditing = [this](TDBGrid*, TGridColumn* column, bool& allow) {
        allow = allow && cxItemsEditing(column);
    };
    cxItems->OnKeyDown = [this](TDBGrid* grid, QKeyEvent* key, bool& handled) {
        if (!handled && cxItemsKeyDown(key->key(), grid->ActiveEditor() != nullptr))
            handled = true;
    };
    popDel = new QMenu(this);
    popDel->setObjectName(QStringLiteral("popDel"));
    QAction* deleteRecord = popDel->addAction(T(QStringLiteral("Delete selected record")));
    deleteRecord->setObjectName(QStringLiteral("DeleteSelectedRecord"));
    connect(deleteRecord, &QAction::triggered, this, [this] { btnDelRowClick(); });
    cxItems->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxItems->View(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popDelPopup(cxItems->View()->mapToGlobal(at)); });
    SetNetPriceEntry();
}

void TfrmInvoice::FormCreate()
{
    State = {};
    if (!Data || !Data->database)
        return;
    Data->TranslateForm(this, InvoiceSection);
    paintbox->setText(QStringLiteral("<a href=\"payments\">%1</a>")
                          .arg(T(QStringLiteral("Click here to navigate to payments")).toHtmlEscaped()));
    Data->InvoiceMode = State.InvoiceMode;
    SetCaption(T(QStringLiteral("Invoice")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    const QString program = frmMain ? frmMain->ProgramFolder : QString();
    if (!QFileInfo::exists(program + QStringLiteral("development.txt")))
        cxItems->RestoreLayout(RegisterPrivateFolder() + InvoiceLayoutFile); // errors leave the design
    for (const TInvoiceGridColumn& c : InvoiceGridColumns)
        cxItems->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    for (const char* hidden : {"cxItemsLTAX", "cxItemsLTOTAL", "cxItemsFORHELP", "cxItemsHIDENLINENO"})
        cxItems->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    TDatabase* db = Data->database;
    for (TTable* table : {tblInvoices, tblDetails, tblPaid, tblPaidArchive, tblBatches})
        table->SetDatabase(db);
    const struct {
        const char* Column;
        TDataSet* List;
    } lists[] = {{"cxItemsARTICLEID", Data->tblArticles},
                 {"cxItemsTAXID", Data->tblTaxes},
                 {"cxItemsDIVISIONID", Data->tblDivisions},
                 {"cxItemsACCOUNTID", Data->tblAccounts}};
    for (const auto& l : lists)
        cxItems->ColumnByName(QLatin1String(l.Column))->ListDataSet = l.List;
    {
        const TInvoiceRecalcOff off(State);
        tblInvoices->Open();
        tblInvoices->Last();
        for (TTable* table : {tblDetails, tblPaid, tblPaidArchive, tblBatches})
            table->Open();
        OpenWorkingTables();
    }
    SetPrevNext();
    State.FreshDocument = true;
    for (QToolButton* b : {btnSave, btnSaveAndNew, btnCancel})
        b->setEnabled(false);
    EnterBrowseState();
    tblInvoices->Last();
    SetPrevNext();
    if (!tblInvoices->IsEmpty())
        ShowDocument();
}

void TfrmInvoice::OpenWorkingTables()
{
    PrepareInvoiceWorkingTables(*Data->database, false);
    for (TMemTable* table : {tblMInvoices, tblMDetails, tblMemPaid})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
}

void TfrmInvoice::FormShow()
{
    if (!Data || !Data->database)
        return;
    for (TTable* table : {tblDetails, tblPaid, tblPaidArchive, tblBatches})
        if (!table->Active())
            table->Open();
    if (!tblInvoices->Active()) {
        tblInvoices->Open();
        tblInvoices->Last();
    }
    OpenWorkingTables();
    // The first showing (again after the company was opened anew) reads the list and shows the
    // newest invoice.
    if (!State.FirstShowDone) {
        TfrmInvoiceOpen& list = List();
        list.ReadRows();
        list.tblInvoices->Last();
        tblInvoices->Refresh();
        tblInvoices->Last();
    }
    State.SaveFailed = false;
    State.FirstShowDone = true;
    CompanyCountryId = Data->GetUserSetting(QStringLiteral("company-country_id")).toInt();
    for (TTable* list : {tblHeaderCurrencies, tblHeaderDivisions})
        if (!list->Active())
            list->Open();
    FillCashList({});
    ApplyDimensionVisibility();
    {
        const TInvoiceRecalcOff off(State);
        State.Closing = State.Navigating = State.OpenRunning = false;
        State.FreshDocument = true;
        State.ShownDocDate = Now();
        FormatTotals(0, 0, 0, 0);
    }
    const bool rows = !tblInvoices->IsEmpty();
    btnOpen->setEnabled(rows);
    if (rows) {
        RecalcTotals();
        ShowDocument();
    }
    SetPrevNext();
    if (rows) {
        srcDetails->SetEnabled(true);
        for (QToolButton* b : {btnPrintMain, btnPreview, btnSendToEmail, btnBatch})
            b->setEnabled(true);
        btnSaveAndNew->hide();
        btnNew->show();
        paintbox->show();
    } else {
        ClearEmptyList();
    }
}

void TfrmInvoice::ClearEmptyList()
{
    paintboxPartner->clear();
    for (QToolButton* b :
         {btnEdit, btnSave, btnCancel, btnDelete, btnPrintMain, btnPreview, btnSendToEmail, btnBatch})
        b->setEnabled(false);
    // No invoice is shown, so no transaction either (not the last one of another invoice or company).
    btnBatch->setText(QString());
    srcDetails->SetEnabled(false);
    FormatTotals(0, 0, 0, 0);
    datDeal->SetDate(EmptyDate);
    paintbox->hide();
}

bool TfrmInvoice::Editing() const
{
    return !btnNew->isEnabled();
}

int TfrmInvoice::CurrentId() const
{
    return tblInvoices->Active() && !tblInvoices->IsEmpty()
               ? tblInvoices->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

TfrmInvoiceOpen& TfrmInvoice::List()
{
    // The program builds the list before the window; a window without one builds its own.
    if (!frmInvoiceOpen)
        new TfrmInvoiceOpen(this);
    return *frmInvoiceOpen;
}

void TfrmInvoice::ListEnabled(bool enabled)
{
    if (frmInvoiceOpen) {
        frmInvoiceOpen->Grid->setEnabled(enabled);
        frmInvoiceOpen->btnRefresh->setEnabled(enabled);
    }
}

void TfrmInvoice::SetPrevNext()
{
    const TfrmInvoiceOpen::TPlace place =
        CurrentId() != 0 ? List().PlaceOf(CurrentId()) : TfrmInvoiceOpen::TPlace{};
    btnPrev->setEnabled(place.Row > 0);
    btnNext->setEnabled(place.Row >= 0 && place.Row < place.Count - 1);
}

bool TfrmInvoice::LocateInvoice(int id)
{
    if (id == 0)
        return false;
    if (tblInvoices->Locate(QStringLiteral("ID"), id))
        return true;
    // Stored since the rows were read.
    tblInvoices->Refresh();
    return tblInvoices->Locate(QStringLiteral("ID"), id);
}

bool TfrmInvoice::LocateBatch(int batchId)
{
    if (!tblInvoices->Active())
        return false;
    if (!tblInvoices->Locate(QStringLiteral("BATCHID"), batchId)) {
        tblInvoices->Refresh();
        if (!tblInvoices->Locate(QStringLiteral("BATCHID"), batchId))
            return false;
    }
    List().PlaceOf(CurrentId());
    return true;
}

void TfrmInvoice::HeaderEditorsWritable(bool writable)
{
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtONr), static_cast<QLineEdit*>(edtPaidCash),
                         static_cast<QLineEdit*>(edtSourceDocNr)})
        e->setReadOnly(!writable);
    datDoc->SetReadOnly(!writable);
    datDeal->SetReadOnly(!writable);
    datPayment->SetReadOnly(!writable);
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtRef), static_cast<QLineEdit*>(edtRate),
                         static_cast<QLineEdit*>(edtFine)})
        e->setReadOnly(!writable);
    mem->setReadOnly(!writable);
    for (TDBLookupBox* box :
         {lstCustomer, lstCurrency, lstDivision, edtCash, lstProject, lstComment1, lstComment2})
        box->SetReadOnly(!writable);
    edtComment1->setReadOnly(!writable);
    edtComment2->setReadOnly(!writable);
    cbRound->setEnabled(writable);
    // The amounts the totals compute are never typed: they stay disabled, as their data link would
    // make them writable again with the row.
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtTax), static_cast<QLineEdit*>(edtRound),
                         static_cast<QLineEdit*>(edtSum)}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
}

void TfrmInvoice::EnterBrowseState()
{
    {
        const TInvoiceRecalcOff off(State);
        srcInvoices->SetDataSet(tblInvoices);
        srcDetails->SetDataSet(tblDetails);
        srcPaid->SetDataSet(tblPaid);
    }
    ListEnabled(true);
    for (QToolButton* b : {btnSaveAndNew, btnSave, btnCancel})
        b->setEnabled(false);
    cxItems->SetReadOnly(true);
    HeaderEditorsWritable(false);
    for (QToolButton* b : {btnEdit, btnNew, btnDelete, btnOpen, btnPrev, btnNext})
        b->setEnabled(true);
    btnSaveAndNew->hide();
    btnNew->show();
    btnRefresh->setEnabled(false);
}

void TfrmInvoice::EnterEditState(bool emptyWorking)
{
    paintbox->hide();
    for (QToolButton* b : {btnEdit, btnNew, btnDelete, btnOpen, btnPrev, btnNext})
        b->setEnabled(false);
    btnSaveAndNew->show();
    btnNew->hide();
    {
        const TInvoiceRecalcOff off(State);
        PrepareInvoiceWorkingTables(*Data->database, emptyWorking && srcInvoices->DataSet() != tblMInvoices);
        OpenWorkingTables();
        srcDetails->SetDataSet(tblMDetails);
        srcInvoices->SetDataSet(tblMInvoices);
        srcPaid->SetDataSet(tblMemPaid);
    }
    for (QToolButton* b : {btnSaveAndNew, btnSave, btnCancel})
        b->setEnabled(true);
    cxItems->SetReadOnly(false);
    HeaderEditorsWritable(true);
}

void TfrmInvoice::editmodeClick()
{
    ListEnabled(false);
    HeaderEditorsWritable(true);
    btnRefresh->setEnabled(true);
}

void TfrmInvoice::DefaultDocumentDate()
{
    TDataSet* header = srcInvoices->DataSet();
    if (!header || !header->Active() || header->IsEmpty())
        return;
    if (header->FieldByName(QStringLiteral("DOCDATE"))->IsNull() || State.NewDateFlag) {
        const TDateTime remembered = State.RememberedDocDate;
        datDoc->SetDate(remembered == 0 || remembered == EmptyDate ? Now() : remembered);
    }
}

void TfrmInvoice::FormatTotals(double net, double total, double paid, double due)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    edtMInvoiceSum->setText(InvoiceMoneyText(net, separator));
    edtMSum->setText(InvoiceMoneyText(total, separator));
    edtMLeft->setText(InvoiceMoneyText(due, separator));
    edtMPaid->setText(InvoiceMoneyText(paid, separator));
}

void TfrmInvoice::ShowDocument()
{
    if (!tblInvoices->Active())
        return;
    const int id = CurrentId();
    tblInvoices->Refresh();
    if (id != 0)
        tblInvoices->Locate(QStringLiteral("ID"), id);
    if (tblInvoices->IsEmpty()) {
        ClearEmptyList();
        return;
    }
    for (TTable* table : {tblDetails, tblPaid, tblPaidArchive, tblBatches})
        table->Refresh();
    DefaultDocumentDate();
    ShowPartnerCaption(LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt()));

    TInvoiceShownInput in;
    in.OpenItemBelongs = !tblPaid->IsEmpty() &&
                         !tblPaid->FieldByName(QStringLiteral("INVOICEID"))->IsNull() &&
                         tblPaid->FieldByName(QStringLiteral("INVOICEID"))->AsInteger() == CurrentId();
    // A null total or payment of the open item counts 0.
    in.OpenItemPaid = InvoiceFieldValue(tblPaid, "PAID");
    in.ArchivedPaid = InvoiceFieldValue(tblPaidArchive, "PAID");
    in.CashPayment = InvoiceOptionalValue(tblInvoices, "CASHPAYMENT");
    in.TotalSum = InvoiceOptionalValue(tblInvoices, "TOTALSUM");
    cxItems->RecalcSummaries();
    const QVariant net = cxItems->SummaryValue(1);
    if (!net.isNull() && !tblDetails->IsEmpty())
        in.NetSum = net.toDouble();
    const TInvoiceShown shown = InvoiceShownAmounts(in);
    State.ShownUnpaid = in.OpenItemBelongs ? InvoiceFieldValue(tblPaid, "TOTALSUM") - in.OpenItemPaid : 0;
    const auto date = [this](const char* field) {
        TField* f = tblInvoices->FieldByName(QLatin1String(field));
        return f->IsNull() ? Now() : f->AsDateTime();
    };
    State.ShownDocDate = date("DOCDATE");
    State.ShownTransDate = date("TRANSDATE");
    State.ShownCashPayment = in.CashPayment.value_or(0);

    btnBatch->setEnabled(true);
    State.NewTransaction = false;
    bool imported = false;
    if (tblInvoices->FieldByName(QStringLiteral("BATCHID"))->IsNull()) {
        btnBatch->setText(QString());
    } else {
        btnBatch->setText(tblInvoices->FieldByName(QStringLiteral("BATCHINFO"))->AsString());
        imported =
            !tblBatches->IsEmpty() &&
            tblBatches->FieldByName(QStringLiteral("IMPORTED"))->AsString().trimmed() == QLatin1String("1");
    }
    const bool credit = in.TotalSum.value_or(0) < 0;
    lblSourceDocNr->setVisible(credit);
    edtSourceDocNr->setVisible(credit);
    FormatTotals(shown.NetSum, shown.TotalSum, shown.Paid, shown.Due);
    // invoice e-mail
    UpdateEmailSentMark();
    // ---- end of invoice e-mail ----

    if (Data->IsDateInOpenPeriod(State.ShownDocDate)) {
        if (imported)
            btnEdit->setEnabled(false);
        else if (btnNew->isEnabled())
            btnEdit->setEnabled(true);
        if (btnNew->isEnabled())
            btnDelete->setEnabled(true);
    } else {
        btnEdit->setEnabled(false);
        btnDelete->setEnabled(false);
    }
    datDeal->SetDate(State.ShownTransDate);
}

void TfrmInvoice::RecalcTotals()
{
    if (State.TotalsBusy || btnNew->isEnabled() || btnEdit->isEnabled())
        return;
    State.TotalsBusy = true;
    if (!State.Closing && !State.RecalcOff && !State.Deleting && !State.NewSetupRunning) {
        try {
            // The totals are computed and written in SQL: what the header holds unposted (a customer
            // just chosen in its box) goes in first, or the write-back meets a row changed under it.
            for (TMemTable* table : {tblMInvoices, tblMemPaid})
                table->CheckBrowseMode();
            const TInvoiceTotals totals = RecalcWorkingInvoiceTotals(
                *Data->database, State.ShownCashPayment, InvoiceFieldValue(tblPaidArchive, "PAID"),
                State.GrossEntry ? TLineEntry::Gross : TLineEntry::Net);
            for (TMemTable* table : {tblMInvoices, tblMemPaid})
                table->Refresh();
            FormatTotals(totals.NetSum, totals.TotalSum, totals.Paid, totals.Due);
            lblSourceDocNr->setVisible(totals.TotalSum < 0);
            edtSourceDocNr->setVisible(totals.TotalSum < 0);
            State.TotalsFailed = false;
            State.TotalsFailure.clear();
        } catch (const Exception& e) {
            // Amounts that cannot be computed are told once and keep the invoice from being saved.
            const bool told = State.TotalsFailed;
            State.TotalsFailed = true;
            State.TotalsFailure = T(QStringLiteral("The invoice totals could not be computed:")) +
                                  QLatin1Char(' ') + e.Message();
            if (!told)
                Say(State.TotalsFailure);
        }
    }
    State.TotalsBusy = false;
}

void TfrmInvoice::btnNewClick()
{
    if (!btnNew->isEnabled())
        return;
    StartNewDocument();
}

void TfrmInvoice::btnDeleteClick()
{
    if (!btnDelete->isEnabled())
        return;
    if (DeleteCommand)
        DeleteCommand();
    else
        Say(T(QStringLiteral("Deleting invoices is not available in this version")));
}

void TfrmInvoice::btnSaveClick()
{
    if (!Editing() || tmrToAvoidDoubleClick->Enabled())
        return;
    State.SaveFailed = true;
    RecalcTotals();
    if (State.TotalsFailed) {
        Say(State.TotalsFailure);
        return;
    }
    if (!SaveCommand) {
        Say(T(QStringLiteral("Saving invoices is not available in this version")));
        return;
    }
    State.SaveFailed = !SaveCommand();
}

void TfrmInvoice::AskSaveChanges()
{
    State.SaveFailed = false;
    if (!State.NewSetupRunning && Editing()) {
        // Cancel keeps the edit: the caller stops as after a failed save.
        switch (AskToSaveChanges([this](const QString& text) { return T(text); })) {
        case TSaveChangesAnswer::Save:
            btnSaveClick();
            break;
        case TSaveChangesAnswer::DontSave:
            ReleaseEditLock();
            State.NewDocument = false;
            break;
        case TSaveChangesAnswer::Cancel:
            State.SaveFailed = true;
            break;
        }
        return;
    }
    if (State.FreshDocument && State.NewDocument && !State.RecalcOff && frmMain &&
        frmMain->OpeningInvoiceWindow) {
        ReleaseEditLock();
        State.NewDocument = false;
    }
}

void TfrmInvoice::ReleaseEditLock()
{
    Lock->Release();
    EnterBrowseState();
    RecalcTotals();
    State.Changed = false;
}

void TfrmInvoice::btnCheckHidenRowNumbersClick()
{
    // The edit start puts the positions right under the lock (StartInvoiceEdit); this is the
    // command on its own, whose failure stops nothing.
    try {
        RenumberStoredInvoiceLines(*Data->database, CurrentId());
    } catch (const Exception& e) {
        qWarning().noquote() << "Renumbering the invoice's lines failed:" << e.Message();
    }
}

void TfrmInvoice::btnEditClick()
{
    if (!btnEdit->isEnabled() || CurrentId() == 0)
        return;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("INVOICESE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    if (!Data->tblPeriods->Active())
        Data->tblPeriods->Open();
    if (IsDateInArchivedPeriod(Data->tblPeriods, datDoc->Date())) {
        Say(T(QStringLiteral("This document archived, cannot edit")));
        return;
    }
    List().ClearGridFilter();
    State.NewDocumentText = false;
    const int id = CurrentId();
    const QString nr = edtONr->text();
    const auto deleted = [&] {
        tblInvoices->Refresh();
        if (tblInvoices->IsEmpty())
            ClearEmptyList();
        Say(T(QStringLiteral("Document")) + QLatin1Char(' ') + nr + QLatin1Char(' ') +
            T(QStringLiteral("has been deleted by another user. Editing is impossible")));
    };
    tblInvoices->Refresh();
    if (!tblInvoices->Locate(QStringLiteral("ID"), id)) {
        deleted();
        return;
    }
    // Takes the lock, puts the stored line positions right and copies the invoice.
    const TInvoiceEditStart start = StartInvoiceEdit(*Data->database, *Lock, id, UserName());
    if (start.Outcome == TInvoiceEditOutcome::Locked)
        return;
    if (start.Outcome == TInvoiceEditOutcome::Deleted) {
        deleted();
        return;
    }
    const THourglass busy;
    for (TTable* table : {tblInvoices, tblDetails, tblPaid, tblPaidArchive})
        table->Refresh();
    tblInvoices->Locate(QStringLiteral("ID"), id);
    DeletedStockLines.clear();
    DeletedSplitLines.clear();
    State.ProjectMode = start.Copy.ProjectMode;
    State.RateLocked = start.Copy.RateLocked;
    if (start.Copy.GrossEntry)
        SetGrossTotalEntry();
    else
        SetNetPriceEntry();
    EnterEditState(false);
    {
        const TInvoiceRecalcOff off(State);
        datDeal->SetDate(State.ShownTransDate);
    }
    editmodeClick();
    DetailNavigation->show();
    AdvPanel6->hide();
    cxItems->FocusFirstColumn(0);
}

bool TfrmInvoice::DiscardUntouchedNew()
{
    if (!State.NewDocument || !State.FreshDocument || State.Changed)
        return false;
    // A new invoice nobody touched goes without a question: it was never stored.
    PrepareInvoiceWorkingTables(*Data->database, true);
    EnterBrowseState();
    tblInvoices->Last();
    ShowDocument();
    RecalcTotals();
    State.Navigating = false;
    State.NewDocument = false;
    State.LineDefaultsOff = false;
    SetPrevNext();
    return true;
}

void TfrmInvoice::StepInList(int step)
{
    const int id = CurrentId();
    const TfrmInvoiceOpen::TPlace place = id != 0 ? List().PlaceOf(id) : TfrmInvoiceOpen::TPlace{};
    const bool canMove = place.Row >= 0 && (step < 0 ? place.Row > 0 : place.Row < place.Count - 1);
    const int next = canMove ? List().StepFrom(id, step) : 0;
    if (place.Row < 0 || (canMove && (next == 0 || !LocateInvoice(next)))) {
        // The list under the window changed (the invoice went or the rows moved).
        Say(T(
            QStringLiteral("Invoices have been changed by another user. Click OK to refresh your database")));
        List().ReadRows();
        LocateInvoice(List().tblInvoices->Active() && !List().tblInvoices->IsEmpty()
                          ? List().tblInvoices->FieldByName(QStringLiteral("ID"))->AsInteger()
                          : 0);
    }
    SetPrevNext();
    State.NewDocument = false;
    State.LineDefaultsOff = false;
    ShowDocument();
    State.FreshDocument = false;
    btnOpen->setEnabled(!tblInvoices->IsEmpty());
    State.Navigating = false;
}

void TfrmInvoice::btnPrevClick()
{
    const THourglass busy;
    State.Navigating = State.LineDefaultsOff = true;
    if (DiscardUntouchedNew())
        return;
    AskSaveChanges();
    if (State.SaveFailed) {
        State.Navigating = State.LineDefaultsOff = false;
        return;
    }
    StepInList(-1);
}

void TfrmInvoice::btnNextClick()
{
    State.Navigating = State.LineDefaultsOff = true;
    AskSaveChanges();
    if (State.SaveFailed) {
        State.Navigating = State.LineDefaultsOff = false;
        return;
    }
    const THourglass busy;
    if (srcDetails->DataSet() && srcDetails->DataSet()->IsEmpty()) {
        Say(T(QStringLiteral("Please enter at least one record")));
        State.Navigating = State.LineDefaultsOff = false;
        return;
    }
    StepInList(1);
}

void TfrmInvoice::btnOpenClick()
{
    State.OpenRunning = true;
    AskSaveChanges();
    State.OpenRunning = false;
    if (State.SaveFailed)
        return;
    // The list clears it when an invoice is chosen.
    State.RecalcOff = true;
    TfrmInvoiceOpen& list = List();
    list.SetWindowState(TWindowState::wsNormal);
    list.Show();
}

void TfrmInvoice::btnCancelClick()
{
    const THourglass busy;
    State.Navigating = State.LineDefaultsOff = true;
    if (DiscardUntouchedNew())
        return;
    ReleaseEditLock();
    State.NewDocument = State.LineDefaultsOff = false;
    const bool rows = !tblInvoices->IsEmpty();
    if (rows)
        ShowDocument();
    State.FreshDocument = false;
    btnOpen->setEnabled(rows);
    State.Navigating = false;
    SetPrevNext();
    if (rows) {
        paintbox->show();
    } else {
        ClearEmptyList();
    }
    DetailNavigation->hide();
    AdvPanel6->show();
}

void TfrmInvoice::btnRefreshClick()
{
    const THourglass busy;
    if (frmMain)
        frmMain->btnRefreshAllClick();
}

void TfrmInvoice::FormCloseQuery(bool& canClose)
{
    State.SaveFailed = false;
    State.LineDefaultsOff = State.Closing = true;
    AskSaveChanges();
    canClose = !(State.SaveFailed && Editing());
    if (!canClose)
        State.RecalcOff = State.Closing = State.Deleting = false;
    State.Closing = false;
}

void TfrmInvoice::FormClose(TCloseAction& action)
{
    (void)action;
    DetailNavigation->hide();
    AdvPanel6->show();
    Lock->Release();
    CloseLinkedDocumentsOf(QStringLiteral("Invoices"));
    try {
        cxItems->SaveLayout(RegisterPrivateFolder() + InvoiceLayoutFile);
    } catch (const Exception& e) {
        qWarning().noquote() << "The invoice grid's layout was not stored:" << e.Message();
    }
    for (const char* table : InvoiceDebtTables) {
        try {
            DropMemoryTable(Data->database, QLatin1String(table));
        } catch (const Exception& e) {
            // A work table that cannot go now is made again the next time it is needed.
            qWarning().noquote() << "Dropping a work table failed:" << e.Message();
        }
    }
}

void TfrmInvoice::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        Action1Execute();
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F10 && !btnSaveAndNew->isHidden() && btnSaveAndNew->isEnabled()) {
        // F10 is Save + Add New while it is offered (only while editing).
        btnSaveAndNewClick();
        handled = true;
    }
}

// ---------------------------------------------------------------- New

void TfrmInvoice::Action1Execute()
{
    if (btnNew->isEnabled())
        btnNewClick();
}

void TfrmInvoice::btnAppendClick()
{
    TDataSet* lines = srcDetails->DataSet();
    if (!Editing() || lines != tblMDetails || !Header())
        return;
    // The other defaults are the working table's own.
    AppendWorkingInvoiceLine(*Data->database, HeaderValue("ID").toInt(), 1);
    tblMDetails->Refresh();
    tblMDetails->Last();
}

void TfrmInvoice::btnSaveAndNewClick()
{
    if (tmrToAvoidDoubleClick->Enabled())
        return;
    btnSaveClick();
    if (!Editing())
        StartNewDocument();
}

bool TfrmInvoice::StartNewDocument()
{
    if (!Data || !Data->database)
        return false;
    TDatabase& db = *Data->database;
    // Rights, then the company card; either stops New before anything changes.
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("INVOICESE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return false;
    }
    const TNewInvoiceCompany card = NewInvoiceCompanyCard(db);
    if (!card.Complete) {
        Say(T(QStringLiteral("Please fill in your company name, registration number and select whether the "
                             "company is applicable for VAT or not.")) +
            QLatin1Char(' ') +
            T(QStringLiteral("It is recommended to enter other information about the company as well.")));
        // As after a login: a user who may not change the settings is not shown them.
        const bool mayChange =
            !frmUserLogin || !RightDenied(frmUserLogin->UserValue(QStringLiteral("SETTINGS")));
        if (const TWindowFactory factory = WindowFactory(QStringLiteral("frmParams"));
            factory && frmMain && mayChange) {
            std::unique_ptr<TForm> settings(factory(*frmMain, 3));
            if (settings)
                settings->ShowModal();
        }
        return false;
    }
    const int userDivision =
        frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("DIVISIONID")).trimmed().toInt() : 0;
    // The number the invoice will show: a counter that cannot give one makes no invoice.
    try {
        PeekInvoiceNumbers(db, userDivision > 1 ? userDivision : 1, {});
    } catch (const ENumberSeriesRefused& e) {
        Say(e.Message());
        return false;
    }

    tblPaid->Refresh();
    List().ClearGridFilter();
    srcDetails->SetEnabled(true);
    DeletedStockLines.clear();
    DeletedSplitLines.clear();
    State.NewDateFlag = true;
    const TDateTime shown = datDoc->Date();
    State.RememberedDocDate = shown;
    const THourglass busy;
    edtRate->setEnabled(true);
    AskSaveChanges();
    if (State.SaveFailed) {
        State.NewDateFlag = false;
        return false;
    }
    const int storedCount = tblInvoices->RecordCount();
    if (storedCount > 0)
        tblInvoices->Last();

    const TNewInvoiceDates dates =
        NewInvoiceDates(shown, Date(), [&db](TDateTime day) { return IsDateInOpenPeriod(db, day); });
    int id = 0;
    {
        const TInvoiceRecalcOff off(State);
        EnterEditState(true);
        State.ProjectMode = TProjectMode::None;
        State.NewDocument = State.NewSetupRunning = State.NewDateFlag = true;
        State.NumberingSkip = dates.NumberingSkip;
        State.ProposedNumber.clear();
        TInvoiceHeaderDefaults defaults;
        defaults.MachineId = Data->GetMachineId();
        defaults.Now = Now();
        defaults.UserDivisionId = userDivision;
        defaults.BaseCurrencyId = Data->GetBaseCurrencyId(dates.TransDate);
        defaults.Rounding = Data->DefaultRounding;
        defaults.LoggedInUser = UserName();
        id = AppendWorkingInvoiceHeader(db, defaults);
        AppendWorkingInvoiceLine(db, id, 1);
        // The working open item belongs to the new header from the start.
        db.Execute(QStringLiteral("insert into memory.MINVOICEPAID (INVOICEID, ROUNDSUM, TOTALSUM, PAID, "
                                  "PARTNERID, CURRENCYID) values (?, 0, 0, 0, 1, ?)"),
                   {id, defaults.BaseCurrencyId});
        for (TMemTable* table : {tblMInvoices, tblMDetails, tblMemPaid})
            table->Refresh();
        tblMInvoices->Locate(QStringLiteral("ID"), id);
        tblMDetails->First();
        SetHeaderValue("DOCDATE", dates.DocDate);
        SetHeaderValue("TRANSDATE", dates.TransDate);
        datDeal->SetDate(dates.TransDate);
        lstProjectCloseUp();
        AssignNextInvoiceNr();
        State.NewSetupRunning = false;
        SetHeaderValue("ROUND", Data->DefaultRounding);
        SetHeaderValue("REFERENCENR",
                       AddReferenceCheckDigit(TData::KeepDigits(HeaderValue("BILLNR").toString())));
        PostHeader();
    }
    editmodeClick();
    SetNetPriceEntry();
    btnBatch->setEnabled(false);
    btnBatch->setText(QString());
    State.Navigating = false;
    State.FreshDocument = State.NewTransaction = true;
    edtRate->setReadOnly(false);
    LoadPartnerCountry(true);
    State.RecalcOff = false;
    State.Changed = false;
    State.NewDateFlag = false;
    btnPrev->setEnabled(false);
    // The number from the series of the user's department (the company counter without one).
    AssignInvoiceNumberAndReference();
    leiamaksetahtaegClick();
    CheckDealDate();
    const int base = Data->GetBaseCurrencyId(dates.TransDate);
    if (storedCount == 0)
        SetHeaderValue("CURRENCYID", base);
    edtRate->setEnabled(HeaderValue("CURRENCYID").toInt() != base);
    if (const double fine = DefaultInterestOfText(Data->GetUserSetting(QStringLiteral("default-fine")));
        fine != 0)
        SetHeaderValue("FINE", fine);
    SetHeaderValue("VAT_TAX_BOUND", card.VatTaxBound);
    PostHeader();
    RecalcTotals();
    if (Data->tblArticles && Data->tblArticles->Active())
        Data->tblArticles->Refresh();
    DetailNavigation->show();
    AdvPanel6->hide();
    if (isVisible() && !lstCustomer->ReadOnly())
        lstCustomer->setFocus();
    tmrToAvoidDoubleClick->SetEnabled(true);
    return true;
}

// ---------------------------------------------------------------- Lines

int TfrmInvoice::CurrentLineKey() const
{
    return tblMDetails->Active() && !tblMDetails->IsEmpty()
               ? tblMDetails->FieldByName(QStringLiteral("AUTOINC"))->AsInteger()
               : 0;
}

void TfrmInvoice::SetNetPriceEntry()
{
    State.GrossEntry = false;
    cxItems->ColumnByName(QStringLiteral("cxItemsPRICE"))->SetReadOnly(false);
    cxItems->ColumnByName(QStringLiteral("cxItemsLTOTAL"))->SetReadOnly(true);
}

void TfrmInvoice::SetGrossTotalEntry()
{
    State.GrossEntry = true;
    cxItems->ColumnByName(QStringLiteral("cxItemsPRICE"))->SetReadOnly(true);
    cxItems->ColumnByName(QStringLiteral("cxItemsLTOTAL"))->SetReadOnly(false);
}

void TfrmInvoice::LineChanged(bool quantity)
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    try {
        if (quantity)
            EstimateWorkingLineStock(*Data->database, key, TStockEstimateCause::QuantityChanged);
        RecalcWorkingLine(*Data->database, key, State.GrossEntry);
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
    State.Changed = true;
    RecalcTotals();
}

void TfrmInvoice::ApplyArticle()
{
    if (Data && Data->tblArticles)
        Data->tblArticles->SetFiltered(false);
    if (ItemQuickAddTag != 0) {
        ItemQuickAddTag = 0;
        return;
    }
    if (!Editing() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    TDatabase& db = *Data->database;
    TApplyArticleInput in;
    in.LineKey = key;
    in.ItemId = tblMDetails->FieldByName(QStringLiteral("ARTICLEID"))->AsInteger();
    if (in.ItemId == 0 || in.ItemId == EmptyItemId)
        return;
    in.HeaderDivisionId = HeaderValue("DIVISIONID").toInt();
    in.Partner = LoadPartnerDiscount(db, HeaderValue("PARTNERID").toInt());
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    const QVariant currency = HeaderValue("CURRENCYID");
    in.BaseCurrency = currency.isNull() || currency.toInt() == Data->GetBaseCurrencyId(day);
    const double rate = HeaderValue("CURRENCYRATE").toDouble();
    in.ConvertPrice = [day, rate](double price) {
        return Localization ? Localization->ConvertCurrency(3, day, rate, price) : price;
    };
    in.GrossEntry = State.GrossEntry;
    QStringList said;
    try {
        said = ApplyArticleToWorkingLine(db, in);
    } catch (const Exception& e) {
        said << e.Message();
    }
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
    for (const QString& text : said)
        Say(T(text));
    State.Changed = true;
    RecalcTotals();
}

void TfrmInvoice::ApplyPartnerDiscount()
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails || !Header())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    TDatabase& db = *Data->database;
    try {
        ApplyPartnerDiscountToWorkingLines(db, LoadPartnerDiscount(db, HeaderValue("PARTNERID").toInt()));
        for (const QVariantList& line :
             db.ExecuteRows(QStringLiteral("select AUTOINC from memory.MINVOICEDETAILS")))
            RecalcWorkingLine(db, line[0].toInt(), State.GrossEntry);
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
    RecalcTotals();
}

bool TfrmInvoice::cxItemsEditing(TGridColumn* column)
{
    if (!Editing() || !column)
        return false;
    if (column->FieldName().compare(QLatin1String("ARTICLEID"), Qt::CaseInsensitive) != 0)
        return true;
    // A line without an item opens the item list at once.
    column->DropDownOnEdit =
        tblMDetails->IsEmpty() ||
        tblMDetails->FieldByName(QStringLiteral("ARTICLEID"))->AsInteger() <= EmptyItemId;
    // The item list stays closed while the quick-add's item card is open.
    if (frmMain && frmMain->QuickAddItemActive)
        return false;
    // An old line keeps its item: it can only be deleted.
    if (!tblMDetails->IsEmpty() &&
        tblMDetails->FieldByName(QStringLiteral("vanaartikkel"))->AsString() == QLatin1String("X")) {
        Say(T(QLatin1String(OldLineItemText)));
        return false;
    }
    return true;
}

bool TfrmInvoice::cxItemsKeyDown(int key, bool editorOpen)
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails)
        return false;
    if (tblMDetails->IsEmpty()) {
        btnAppendClick();
        return false;
    }
    const bool walk = key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (editorOpen && !walk) {
        if (key != Qt::Key_PageDown && key != Qt::Key_PageUp)
            return false;
        const int row = cxItems->FocusedRow() + (key == Qt::Key_PageDown ? 1 : -1);
        if (row < 0 || row >= tblMDetails->RecordCount())
            return true;
        TGridColumn* column = cxItems->FocusedColumn();
        cxItems->PostEditor();
        LineChanged();
        cxItems->SetFocusedRow(row);
        if (column)
            cxItems->SetFocusedColumn(column);
        return true;
    }
    // A line whose quantity or price is no number is dropped when the cursor goes down from it.
    if (key == Qt::Key_Down) {
        if (AreLineNumbersValid())
            return false;
        DeleteCurrentLine();
        return true;
    }
    if (!walk)
        return false;
    // The keys reach every cell of the line the user fills (discount, VAT, account, department and
    // the split included); after the last of them the next line, or a new one.
    TGridColumn* column = cxItems->FocusedColumn();
    if (!column)
        return false;
    cxItems->PostEditor();
    if (TGridColumn* next = NextLineEntryColumn(*cxItems, column)) {
        cxItems->SetFocusedColumn(next);
        return true;
    }
    LineChanged();
    const int row = cxItems->FocusedRow();
    if (row >= tblMDetails->RecordCount() - 1)
        btnInsertNewRowClick();
    else
        cxItems->FocusFirstColumn(row + 1);
    return true;
}

void TfrmInvoice::gridExit()
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    cxItems->PostEditor();
    if (tblMDetails->State() == dsBrowse)
        return;
    LineChanged();
}

void TfrmInvoice::HoldItemDropDown()
{
    ItemQuickAddTag = 11;
}

void TfrmInvoice::PutItem(int itemId)
{
    ItemQuickAddTag = 0;
    if (!Editing() || srcDetails->DataSet() != tblMDetails)
        return;
    if (tblMDetails->IsEmpty())
        btnAppendClick();
    if (tblMDetails->State() == dsBrowse)
        tblMDetails->Edit();
    tblMDetails->FieldByName(QStringLiteral("ARTICLEID"))->SetAsInteger(itemId);
    tblMDetails->Post();
    ApplyArticle();
}

void TfrmInvoice::btnInsertNewRowClick()
{
    if (!btnSave->isEnabled() || srcDetails->DataSet() != tblMDetails || !Header())
        return;
    const THourglass busy;
    tblMDetails->CheckBrowseMode();
    int key = 0;
    try {
        key = InsertWorkingLineBelow(*Data->database, HeaderValue("ID").toInt(), CurrentLineKey());
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    if (key != 0)
        tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
    cxItems->FocusFirstColumn(cxItems->FocusedRow());
}

void TfrmInvoice::btnDelRowClick()
{
    if (!btnSave->isEnabled() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != TfrmDialog::ButtonResult(0))
        return;
    DeleteCurrentLine();
}

bool TfrmInvoice::AreLineNumbersValid()
{
    if (tblMDetails->IsEmpty())
        return true;
    // Both are checked, so each one that is wrong is told.
    const bool quantity = CheckNumericText(tblMDetails->FieldByName(QStringLiteral("QUANTITY"))->AsString(),
                                           QStringLiteral("kogus"));
    const bool price = CheckNumericText(tblMDetails->FieldByName(QStringLiteral("PRICE"))->AsString(),
                                        QStringLiteral("hind"));
    return quantity && price;
}

bool TfrmInvoice::popDelPopup(const QPoint& at)
{
    if (!Editing())
        return false;
    popDel->popup(at);
    return true;
}

void TfrmInvoice::DeleteCurrentLine()
{
    const THourglass busy;
    tblMDetails->Cancel();
    try {
        const TDeletedLine deleted = DeleteWorkingLine(*Data->database, CurrentLineKey());
        if (deleted.Stock)
            DeletedStockLines.push_back(*deleted.Stock);
        if (deleted.SplitLineId)
            DeletedSplitLines.push_back(*deleted.SplitLineId);
        if (deleted.WasIncomplete)
            ReestimateIncompleteLines(*Data->database, deleted.ArticleId, deleted.AverageCosting,
                                      TStockEstimateCause::LineDeleted);
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    tblMDetails->First();
    cxItems->FocusFirstColumn(0);
    State.Changed = true;
    RecalcTotals();
}

void TfrmInvoice::btnUpClick()
{
    if (!btnSave->isEnabled() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    if (!MoveWorkingLine(*Data->database, key, -1))
        return;
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
}

void TfrmInvoice::btnDownClick()
{
    if (!btnSave->isEnabled() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    if (!MoveWorkingLine(*Data->database, key, 1))
        return;
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
}

void TfrmInvoice::SplitClick(bool projectMode)
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty() || !Header())
        return;
    // A project of the whole invoice replaces the lines' project splits.
    if (projectMode && State.ProjectMode == TProjectMode::InHeader)
        return;
    cxItems->PostEditor();
    tblMDetails->CheckBrowseMode();
    const auto field = [this](const char* name) { return tblMDetails->FieldByName(QLatin1String(name)); };
    TInvoiceSplitLine line;
    line.Key = CurrentLineKey();
    line.FirstId = field("FIRSTID")->AsInteger();
    line.Description = field("description")->AsString();
    line.Quantity = field("QUANTITY")->AsFloat();
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    TInvoiceCurrency currency;
    currency.CurrencyId = HeaderValue("CURRENCYID").toInt();
    currency.BaseCurrencyId = Data->GetBaseCurrencyId(day);
    currency.Rate = HeaderValue("CURRENCYRATE").toDouble();
    currency.Country = Localization ? Localization->CountryCode() : QString();
    currency.EuroDate = Localization ? Localization->EuroDate : 0;
    currency.TransactionDate = day;
    double sum = 0;
    try {
        line.BaseAmount = CalcCurrency(currency, field("LSUM")->AsFloat());
        if (!EditLineSplit(this, InvoiceSplitRequest(projectMode, line, day), sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to allocate: the dialog has said so
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    Data->database->Execute(
        QStringLiteral("update memory.MINVOICEDETAILS set %1 = ? where AUTOINC = ?")
            .arg(projectMode ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
        {sum, line.Key});
    if (sum != 0) {
        edtRate->setEnabled(false);
        State.RateLocked = true;
    }
    tblMDetails->Refresh();
    tblMDetails->Locate(QStringLiteral("AUTOINC"), line.Key);
    State.Changed = true;
    if (projectMode &&
        Data->database->ExecuteScalar(QStringLiteral("select SUM(PROJECTSUM) from memory.MINVOICEDETAILS"))
                .toDouble() != 0) {
        State.ProjectMode = TProjectMode::InLines;
        lstProject->setEnabled(false);
    }
}

void TfrmInvoice::btnNewRecurringClick()
{
    if (!btnNew->isEnabled())
        return;
    CopyFromEarlierDocument(false);
}

void TfrmInvoice::btnRecurringClick()
{
    if (!Editing() || !State.NewDocument)
        return;
    CopyFromEarlierDocument(true);
}

bool TfrmInvoice::CopyFromEarlierDocument(bool recurring)
{
    if (!recurring && !StartNewDocument())
        return false;
    if (!Header() || srcDetails->DataSet() != tblMDetails)
        return false;
    tblMInvoices->CheckBrowseMode();
    const std::optional<TDocumentCopyChoice> choice = ChooseEarlierDocument(
        this, TDocumentCopyMode::Invoice, recurring, HeaderValue("PARTNERID").toInt(), datDoc->Date());
    if (!choice)
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    {
        const TInvoiceRecalcOff off(State);
        SetHeaderValue("PARTNERID", choice->PartnerId);
        SetHeaderValue("DIVISIONID", choice->DivisionId);
        SetHeaderValue("CURRENCYID", choice->CurrencyId);
        SetHeaderValue("CURRENCYRATE", choice->CurrencyRate);
        SetHeaderValue("FINE", choice->Fine);
        SetHeaderValue("DOCDATE", choice->Date);
        SetHeaderValue("TRANSDATE", choice->Date);
        SetHeaderValue("ECondition", choice->ECondition);
        if (choice->Credit)
            SetHeaderValue("SOURCEDOCNR", choice->Number);
        PostHeader();
        datDeal->SetDate(choice->Date);
    }
    lstCustomer->SetKeyValue(choice->PartnerId);
    LoadPartnerCountry(false);
    const int base = Data->GetBaseCurrencyId(choice->Date);
    edtRate->setEnabled(choice->CurrencyId != base);
    leiamaksetahtaegClick();
    ApplyPartnerAddress();
    PostHeader();
    // The source's lines in their order, replacing the new invoice's.
    const int header = HeaderValue("ID").toInt();
    try {
        const std::vector<TDocumentCopyLine> lines = LoadDocumentCopyLines(
            db, TDocumentCopyMode::Invoice, choice->DocumentId, choice->Credit, choice->IncludeQuantities);
        db.Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
        for (const TDocumentCopyLine& line : lines) {
            const int key = AppendWorkingInvoiceLine(db, header, line.HidenLineNo);
            db.Execute(QStringLiteral(
                           "update memory.MINVOICEDETAILS set ARTICLEID = ?, description = ?, QUANTITY = ?, "
                           "LTAXSUM = 0, EXPENSESUM = 0, PROJECTSUM = 0, LSUM = 0, PRICE = ?, TAXID = ?, "
                           "ACCOUNTID = ?, DIVISIONID = ?, ARTICLETYPEID = ?, ALERATE = ? where AUTOINC = ?"),
                       {line.ArticleId, line.Description, line.Quantity, line.Price, line.TaxId,
                        line.AccountId, line.DivisionId, line.ArticleTypeId, line.AleRate, key});
            // With quantities, each line is computed as after a quantity entry.
            if (choice->IncludeQuantities)
                RecalcWorkingLine(db, key, State.GrossEntry);
        }
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    tblMDetails->First();
    State.Changed = true;
    RecalcTotals();
    cxItems->FocusFirstColumn(0);
    if (isVisible() && !edtONr->isReadOnly())
        edtONr->setFocus();
    return true;
}
