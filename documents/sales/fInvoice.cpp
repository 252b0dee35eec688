/*
 * Drives the invoice window: it shows stored invoices while browsing and switches to working
 * copies in memory tables while one is made or changed. StartNewDocument and btnEditClick reach
 * those copies through EnterEditState. Line edits then go through LineChanged, ApplyArticle and
 * the row commands, which change the copies by SQL and refresh the datasets; a change of amounts
 * ends in RecalcTotals. btnSaveClick computes the totals and hands over to SaveCommand. The State
 * flags tie the steps together: RecalcOff holds back computing during set-up, SaveFailed stops
 * navigation, and NewDocument with FreshDocument marks an invoice that may be dropped unasked.
 */
#include "documents/sales/fInvoice.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uMainRoutines.h"
#include "app/frames/fAccountColumn.h"
#include "app/fMainCommands.h"
#include "app/frames/fDocumentWindowEditor.h"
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
#include "documents/fDocumentEntryLimits.h"
#include "documents/uDocumentSave.h"
#include "ledger/fJournalPrint.h"
#include "ledger/fProjects.h"
#include "app/frames/fRegisterBase.h"
#include "documents/fDocumentLinks.h"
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
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPushButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// The window registers itself here in its constructor and takes itself out in its destructor. It
// is null while no invoice window exists, so code that reaches the window this way has to test it.
TfrmInvoice* frmInvoice = nullptr;

namespace {

// The work tables of the customer debt block printed on invoices, dropped when the window closes.
const char* const InvoiceDebtTables[] = {
    "iMEMPAID",     "iMEMPREPAID", "iMEMINVOICES", "iMEMPAIMENTDETAILS", "iMEMPREPAIMENTDETAILS",
    "iMEMPAIMENTS", "iTEKE",       "iSKIP_THESE",  "iVAHETABEL1",        "iMEMDEBT"};

namespace InvoiceColumns = DocumentGridColumns;
// The order here is the order of the columns as designed, before a kept layout is restored. The
// column names written out here are also looked up as text in BuildGrid, FormCreate and the net
// and gross entry switches, so a renamed column has to be renamed there too.
const TDocumentGridColumn InvoiceGridColumns[] = {InvoiceColumns::Item,
                                                  InvoiceColumns::Description,
                                                  InvoiceColumns::Unit,
                                                  InvoiceColumns::Quantity,
                                                  InvoiceColumns::Price,
                                                  InvoiceColumns::Amount,
                                                  {"cxItemsALERATE", "ALERATE", "Discount %", 60},
                                                  InvoiceColumns::Vat,
                                                  InvoiceColumns::AmountWithVat,
                                                  {"cxItemsLTAX", "LTAX", "VAT", 70},
                                                  {"cxItemsLTOTAL", "LTOTAL", "Amount incl. VAT", 90},
                                                  InvoiceColumns::Account,
                                                  InvoiceColumns::Department,
                                                  InvoiceColumns::ItemType,
                                                  InvoiceColumns::ForHelp,
                                                  InvoiceColumns::Position};

const TDocumentWindowSetup InvoiceWindowSetup = {
    {"frmInvoice", "IB", LockKind::Invoice, "grid_InvoiceItems.ini", InvoiceGridColumns},
    {"tblInvoices", "INVOICES", "srcHInvoices", "srcInvoices", "tblDetails", "INVOICEDETAILS", "INVOICEID",
     "M"},
    {"tblMInvoices", InvoiceWorking::Header, "tblMDetails", InvoiceWorking::Lines, InvoiceWorking::Paid},
    {"Save+Add New / New recurring", "Copy Invoice", 1,
     "Invoices have been changed by another user. Click OK to refresh your database",
     "Deleting invoices is not available in this version"}};

// A typed cell's value as text for the line rules: a number the grid already read, or the text.
QString InvoiceCellText(const QVariant& value)
{
    // An empty cell becomes empty text, not "0", so the line rules can tell a cleared cell from a
    // typed zero.
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Seventeen significant digits carry any double through text and back unchanged. 0.1 becomes
    // 0.10000000000000001, which reads back as the same number; with fewer digits a value could
    // shift slightly before the rules judge it.
    return QString::number(value.toDouble(), 'g', 17);
}

} // namespace

TDocumentEditor* TfrmInvoice::DocumentEditor()
{
    // The adapter is a function-level static: it is built on the first call, the same one is
    // returned afterwards, and callers must not delete it.
    static TDocumentWindowEditor<TfrmInvoice, TfrmInvoiceOpen> editor(frmInvoice, frmInvoiceOpen);
    return &editor;
}

// The steps depend on one another. The table and source names are set first because BuildHeader
// binds its editors to srcInvoices. The amount and text limits come after BuildHeader and
// BuildGrid, as they take the finished editors and the grid. CreateForm follows once the widgets
// exist, and WhenMade is called last so that its receiver gets a complete window.
TfrmInvoice::TfrmInvoice(QWidget* owner) : TfrmDocumentWindow(owner, InvoiceWindowSetup)
{
    frmInvoice = this;
    MoneyText = InvoiceMoneyText;
    EditBankAccountCommand = [this](int bankId) { EditBankAccount(bankId); };
    tblInvoices = FStoredHeader;
    tblDetails = FStoredLines;
    tblMInvoices = FWorkingHeader;
    tblMDetails = FWorkingLines;
    srcHInvoices = FMasterSource;
    srcInvoices = FShownSource;
    srcMInvoices = new TDataSource(tblMInvoices, this);
    srcMInvoices->SetName(QStringLiteral("srcMInvoices"));

    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    BuildBars();
    BuildLineCommands();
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
        // The move counts only when focus was inside the grid, a cell editor included, and goes
        // outside it. Stepping from one cell editor to another stays within the grid and leaves
        // the line alone.
        if (old && cxItems->isAncestorOf(old) && !(now && cxItems->isAncestorOf(now)) && LeavesToEditor(now))
            gridExit();
    });
    auto* body = new QHBoxLayout;
    body->addWidget(cxItems, 1);
    body->addWidget(DetailNavigation);
    body->addWidget(ViewPanel);
    layout->addLayout(body, 1);
    auto* totals = new QGridLayout;
    int row = PlaceTotals(totals, edtMInvoiceSum, "Invoice Total:");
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
        // The leading colons pick the free function that finds an editor by document letter;
        // inside this class the plain name would find the member function without parameters.
        // False tells the caller that nothing was opened, either for want of a main window or
        // because the letter has no editor.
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
    if (WhenMade)
        WhenMade(*this);
}

TfrmInvoice::~TfrmInvoice()
{
    // The pointer is cleared only if it still names this window, so destroying an older window
    // does not wipe out a newer one that has registered since.
    if (frmInvoice == this)
        frmInvoice = nullptr;
}

void TfrmInvoice::BuildLineCommands()
{
    const auto button = [this](QWidget* bar, const char* name, const char* text,
                               std::function<void()> click) {
        return AddBarButton(bar, name, text, std::move(click));
    };
    BuildPrintMenu();
    // invoice e-mail
    btnSendToEmail = button(PrintBar, "btnSendToEmail", "e-mail", [this] { btnSendToEmailClick(); });
    btnSendToEmail->setToolTip(QStringLiteral("E-mail"));
    // The sent mark goes beside the caption from the start: the button keeps its width as the mark
    // comes and changes, and so does the window.
    btnSendToEmail->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    btnSendToEmail->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // ---- end of invoice e-mail ----
    btnInsertNewRow = button(DetailNavigation, "btnInsertNewRow", "+", [this] { btnInsertNewRowClick(); });
    btnInsertNewRow->setToolTip(QStringLiteral("Insert new row"));
    btnDelRow = button(DetailNavigation, "btnDelRow", "-", [this] { btnDelRowClick(); });
    btnDelRow->setToolTip(QStringLiteral("Delete selected row"));
    btnUp = button(DetailNavigation, "btnUp", "^", [this] { btnUpClick(); });
    btnUp->setToolTip(QStringLiteral("Move selected row up"));
    btnDown = button(DetailNavigation, "btnDown", "v", [this] { btnDownClick(); });
    btnDown->setToolTip(QStringLiteral("Move selected row down"));
    // The row buttons make sense only on working lines. btnEditClick and StartNewDocument show the
    // bar and btnCancelClick hides it again.
    DetailNavigation->hide();
}

void TfrmInvoice::BuildHeader()
{
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this, QLatin1String(name));
        // The editors are bound to srcInvoices, the source that is switched between the stored
        // header and the working one. The same widgets therefore serve browsing and editing, and
        // need no rebinding when the mode changes.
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
    // Unlike datDoc, this editor gets no data source here. Its date is put in by SetDate from the
    // code that shows, edits, creates or copies an invoice, so a new path that changes TRANSDATE
    // has to set it as well.
    datDeal = new TDBDateEdit(this, QStringLiteral("datDeal"));
    edtMInvoiceSum = MakeTotals("edtMInvoiceSum");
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
    MakeLineGrid();
    // The footer sums by index: 0 gross, 1 net, 2 margin, 3 allocated to projects.
    for (const char* field : {"LTAXSUM", "LSUM", "dSALESPROFIT", "PROJECTSUM"}) {
        // The order of the fields is relied on outside this loop: ShowDocument reads the net sum
        // as SummaryValue(1). A new sum belongs at the end, or that index has to move with it.
        TGridSummary sum;
        sum.Kind = TSummaryKind::skSum;
        sum.FieldName = QLatin1String(field);
        // The first part formats positive sums and zero, the second negative ones, both with
        // thousands separators and two decimals.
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
            // The filter is put on the article table shared through Data, not on a private copy.
            // It has to come off again when the list closes, which OnCloseUp does and ApplyArticle
            // repeats; otherwise the other users of that table would keep seeing the shortened
            // list.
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
    // Wires one numeric column. The rule runs before the value is taken and may replace it or
    // clear accept to refuse it; a value that got through then goes to LineChanged, which computes
    // the line and the totals.
    const auto number = [this](const char* name, std::function<void(QVariant&, bool&)> rule) {
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(name));
        c->OnValidate = [rule](TGridColumn*, QVariant& value, bool& accept) { rule(value, accept); };
        c->OnChange = [this](TGridColumn*) { LineChanged(); };
    };
    // Reads a value of the focused line as a number; an empty one counts as 0. The quantity and
    // price rules use it to see the other half of their product.
    const auto rowValue = [this](const char* field) {
        return cxItems->RowValue(cxItems->FocusedRow(), QLatin1String(field)).toDouble();
    };
    // An amount no document holds is refused naming the line and the field; the cell keeps its value.
    // Text that is no number is refused the same way, never read as 0.
    const auto refused = [this](const QVariant& value, const char* caption, double factor) {
        const TDocumentTranslate translate = [this](const QString& text) { return T(text); };
        const int line = cxItems->FocusedRow() + 1;
        QString refusal;
        if (const char* amount = DocumentTypedAmountRefusal(InvoiceCellText(value), factor))
            refusal = AmountRefusalText(amount, line, caption, translate);
        else if (value.typeId() == QMetaType::QString)
            refusal = DocumentTypedTextRefusal(value.toString(), line, caption, translate);
        if (!refusal.isEmpty())
            Say(refusal);
        return !refusal.isEmpty();
    };
    number("cxItemsQUANTITY", [this, rowValue, refused](QVariant& value, bool& accept) {
        if (refused(value, "Quantity", rowValue("PRICE"))) {
            accept = false;
            return;
        }
        // The refusal above has to come first: QuantityCellValue turns text into a number, and by
        // then unreadable text could no longer be told apart. The negative test needs that
        // finished number together with the line's item type, and the cell gets the value only
        // after both tests.
        const double quantity = QuantityCellValue(InvoiceCellText(value), rowValue("PRICE"));
        if (NegativeQuantityRefused(quantity, int(rowValue("ARTICLETYPEID")))) {
            Say(T(QLatin1String(NegativeStockQuantityText)));
            accept = false;
            return;
        }
        value = quantity;
    });
    // This replaces the handler the helper set a moment ago, so it has to stay after that call.
    // Passing true makes LineChanged estimate the line's stock again, which the other numeric
    // columns do not ask for.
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
            value = PanelNumberOfText(InvoiceCellText(value), false).value_or(0);
    });
    for (const char* list : {"cxItemsTAXID", "cxItemsDIVISIONID", "cxItemsACCOUNTID"}) {
        TGridColumn* c = cxItems->ColumnByName(QLatin1String(list));
        c->SetKind(TColumnKind::ckLookup);
        // The cell holds the ID of the list's row and shows its CODE. A choice from the list
        // changes what the line computes to, so it goes through LineChanged like a typed number.
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
        c->OnChange = [this](TGridColumn*) { LineChanged(); };
    }
    // The account list offers detail accounts other than an item's stock account and the current
    // period's profit account.
    FilterDetailAccounts(*cxItems->ColumnByName(QStringLiteral("cxItemsACCOUNTID")),
                         QStringLiteral("(iswhat IS NULL OR iswhat <> 1)"));
    // These cells are results or follow from the item. Typing into them would be overwritten by
    // the next computing of the line.
    for (const char* shown : {"cxItemsLSUM", "cxItemsLTAXSUM", "cxItemsLTAX", "cxItemsARTICLETYPEID"})
        cxItems->ColumnByName(QLatin1String(shown))->SetReadOnly(true);
    // The split buttons: "P" projects, "C" cost centres (not shown on invoices); a line with a
    // split has its cell painted light green.
    for (const auto& [name, caption, project] :
         {std::tuple{"cxItemsProjectButton", "P", true}, std::tuple{"cxItemsExpensesButton", "C", false}}) {
        TGridColumn* c = cxItems->AddColumn(QLatin1String(name), QString(), QLatin1String(caption), 22);
        c->SetKind(TColumnKind::ckButton);
        c->ButtonCaption = QStringLiteral("...");
        // The capture is written as project = project because project comes from a structured
        // binding, which a lambda cannot portably capture by its plain name. It also gives each
        // button its own copy of the mode after the loop variable is gone.
        c->OnButtonClick = [this, project = project](TGridColumn*) { SplitClick(project); };
    }
    cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))->SetVisible(false);
    PaintSplitCells();
    cxItems->OnEditing = [this](TDBGrid*, TGridColumn* column, bool& allow) {
        // A refusal already made before this handler stands: cxItemsEditing can take the
        // permission away but not give it back.
        allow = allow && cxItemsEditing(column);
    };
    cxItems->OnKeyDown = [this](TDBGrid* grid, QKeyEvent* key, bool& handled) {
        // Besides the key, the handler is told whether a cell editor is open, because most keys
        // then belong to the text being typed.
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

// Prepares the window for its first showing and leaves it browsing on the last stored invoice. It
// stops at once without a database, since each later step reads from one. The grid layout, the
// tables and the browse state follow in that order, so ShowDocument at the end finds the columns
// and rows it needs.
void TfrmInvoice::FormCreate()
{
    State = {};
    if (!Data || !Data->database)
        return;
    CreateDocumentForm("Invoice");
    Data->InvoiceMode = State.InvoiceMode;
    if (GridLayoutKept())
        cxItems->RestoreLayout(GridLayoutPath()); // errors leave the design
    TranslateGridColumns();
    // Hidden after RestoreLayout, so a kept layout in which one of these columns was visible does
    // not bring it back.
    for (const char* hidden : {"cxItemsLTAX", "cxItemsLTOTAL", "cxItemsFORHELP", "cxItemsHIDENLINENO"})
        cxItems->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    {
        // While the tables open, their rows change several times without anyone editing. RecalcOff
        // keeps RecalcTotals from computing during this block.
        const TDocumentFlagOn off(State.RecalcOff);
        OpenDocumentTables();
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

void TfrmInvoice::PrepareWorkingCopies(TDatabase& database, bool empty)
{
    PrepareInvoiceWorkingTables(database, empty);
}

void TfrmInvoice::FormShow()
{
    if (!Data || !Data->database)
        return;
    ShowFirstTime();
    CompanyCountryId = Data->GetUserSetting(QStringLiteral("company-country_id")).toInt();
    for (TTable* list : {tblHeaderCurrencies, tblHeaderDivisions})
        if (!list->Active())
            list->Open();
    FillCashList({});
    ApplyDimensionVisibility();
    {
        const TDocumentFlagOn off(State.RecalcOff);
        // The form can be closed and shown again without being rebuilt, so flags left over from
        // the previous showing are put back before anything depends on them.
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
    for (QToolButton* b : {btnCancel, btnSendToEmail})
        b->setEnabled(false);
    TfrmDocumentWindow::ClearEmptyList();
}

TfrmInvoiceOpen& TfrmInvoice::List()
{
    // The program builds the list before the window; a window without one builds its own.
    if (!frmInvoiceOpen)
        new TfrmInvoiceOpen(this);
    // The list built above is not assigned here, so this dereference relies on its construction
    // setting frmInvoiceOpen, in the way this window's constructor sets frmInvoice.
    return *frmInvoiceOpen;
}

void TfrmInvoice::PrintClick(bool preview)
{
    btnPrintClick(preview ? TInvoicePrintSender::Preview : TInvoicePrintSender::PrintMain);
}

TfrmDocumentList& TfrmInvoice::DocumentList()
{
    return List();
}

TfrmDocumentList* TfrmInvoice::ExistingList() const
{
    return frmInvoiceOpen;
}

// Switches the header between typing and mere display. Editors and lookup boxes turn read-only, so
// their text can still be selected, while combo and check boxes are disabled as a whole.
void TfrmInvoice::HeaderEditorsWritable(bool writable)
{
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtONr), static_cast<QLineEdit*>(edtPaidCash),
                         static_cast<QLineEdit*>(edtSourceDocNr)})
        e->setReadOnly(!writable);
    datDoc->SetReadOnly(!writable);
    datDeal->SetReadOnly(!writable);
    datPayment->SetReadOnly(!writable);
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtRate), static_cast<QLineEdit*>(edtFine)})
        e->setReadOnly(!writable);
    mem->setReadOnly(!writable);
    for (TDBLookupBox* box :
         {lstCustomer, lstCurrency, lstDivision, edtCash, lstProject, lstComment1, lstComment2})
        box->SetReadOnly(!writable);
    edtComment1->setReadOnly(!writable);
    edtComment2->setReadOnly(!writable);
    cbRound->setEnabled(writable);
    cbEInvoice->setEnabled(writable);
    chkTriangular->setEnabled(writable);
    chkVatTaxBound->setEnabled(writable);
    // The amounts the totals compute, the reference number the save gives again and the issuer are
    // never typed: they stay disabled, as their data link would make them writable again with the row.
    for (QLineEdit* e :
         {static_cast<QLineEdit*>(edtTax), static_cast<QLineEdit*>(edtRound), static_cast<QLineEdit*>(edtSum),
          static_cast<QLineEdit*>(edtRef), static_cast<QLineEdit*>(edtUserName)}) {
        e->setReadOnly(true);
        e->setEnabled(false);
    }
}

void TfrmInvoice::EnterBrowseState()
{
    {
        const TDocumentFlagOn off(State.RecalcOff);
        ShowStoredTables();
    }
    BrowseBars();
}

void TfrmInvoice::EnterEditState(bool emptyWorking)
{
    EditBarsStart();
    {
        const TDocumentFlagOn off(State.RecalcOff);
        // Empty working tables are asked for only if the window is not already showing them. When
        // srcInvoices is on tblMInvoices the second argument is false, whatever the caller passed,
        // so switching into edit again does not ask for the rows on screen to be emptied.
        PrepareInvoiceWorkingTables(*Data->database, emptyWorking && srcInvoices->DataSet() != tblMInvoices);
        OpenWorkingTables();
        ShowWorkingTables();
    }
    EditBarsReady();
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
    // The date is filled in when the header has none or when New has asked for one through
    // NewDateFlag; a stored invoice's own date is otherwise left as it is.
    if (header->FieldByName(QStringLiteral("DOCDATE"))->IsNull() || State.NewDateFlag) {
        const TDateTime remembered = State.RememberedDocDate;
        // Two values mean "no date remembered", 0 and EmptyDate, and both fall back to the present
        // moment. Any other remembered date is used again, so a series of invoices can carry on
        // with the same date.
        datDoc->SetDate(remembered == 0 || remembered == EmptyDate ? Now() : remembered);
    }
}

// Fills everything around the bound editors for the current invoice: partner caption, amounts,
// batch, sent mark, dates and the commands that are allowed. When ReadShownDocument returns false,
// nothing further is touched.
void TfrmInvoice::ShowDocument()
{
    if (!ReadShownDocument())
        return;
    DefaultDocumentDate();
    ShowPartnerCaption(LoadHeaderPartner(*Data->database, HeaderValue("PARTNERID").toInt()));

    TInvoiceShownInput in;
    // tblPaid may be empty or stand on a row of another invoice, so its INVOICEID is compared with
    // the current one before its amounts are treated as this invoice's.
    in.OpenItemBelongs = !tblPaid->IsEmpty() &&
                         !tblPaid->FieldByName(QStringLiteral("INVOICEID"))->IsNull() &&
                         tblPaid->FieldByName(QStringLiteral("INVOICEID"))->AsInteger() == CurrentId();
    // A null total or payment of the open item counts 0.
    in.OpenItemPaid = StoredValue(tblPaid, "PAID");
    in.ArchivedPaid = StoredValue(tblPaidArchive, "PAID");
    in.CashPayment = StoredOptionalValue(tblInvoices, "CASHPAYMENT");
    in.TotalSum = StoredOptionalValue(tblInvoices, "TOTALSUM");
    // The net amount is taken from the grid's footer, so the footer is computed for the new lines
    // first. Without this the sum of the invoice shown before could be read.
    cxItems->RecalcSummaries();
    const QVariant net = cxItems->SummaryValue(1);
    if (!net.isNull() && !tblDetails->IsEmpty())
        in.NetSum = net.toDouble();
    const TInvoiceShown shown = InvoiceShownAmounts(in);
    // What is still open is the open item's total less what has been paid on it: a total of 120
    // with 50 paid leaves 70. An open item that is not this invoice's gives 0.
    State.ShownUnpaid = in.OpenItemBelongs ? StoredValue(tblPaid, "TOTALSUM") - in.OpenItemPaid : 0;
    const bool imported = ShowStoredBatch(in.CashPayment.value_or(0));
    // A negative total marks a credit invoice, for which the number of the credited invoice is
    // shown. A missing total counts as 0, so those fields stay hidden.
    const bool credit = in.TotalSum.value_or(0) < 0;
    lblSourceDocNr->setVisible(credit);
    edtSourceDocNr->setVisible(credit);
    FormatTotals(shown.NetSum, shown.TotalSum, shown.Paid, shown.Due);
    // invoice e-mail
    UpdateEmailSentMark();
    // ---- end of invoice e-mail ----

    if (Data->IsDateInOpenPeriod(State.ShownDocDate)) {
        // An imported invoice cannot be edited even in an open period, though Delete below does
        // not depend on that. The tests of btnNew stand for browsing: while an invoice is being
        // edited New is off, and Edit and Delete must not come on beside it.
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
    // Marked also when the date did not change: the window may have shown this invoice while hidden.
    CheckDealDate();
    // The payment type is named from the types of the invoice's own currency, also while moving
    // through the list.
    if (const int currency = HeaderValue("CURRENCYID").toInt(); currency > 0)
        ReadCashList(currency);
}

void TfrmInvoice::RecalcTotals()
{
    // Nothing is computed while a computation is already running, since the refreshes below can
    // lead back here, nor while browsing, which shows as New or Edit being enabled. Stored
    // invoices therefore keep the totals they were saved with.
    if (State.TotalsBusy || btnNew->isEnabled() || btnEdit->isEnabled())
        return;
    State.TotalsBusy = true;
    if (!State.Closing && !State.RecalcOff && !State.Deleting && !State.NewSetupRunning) {
        try {
            // The totals are computed and written in SQL: what the header holds unposted (a customer
            // just chosen in its box) goes in first, or the write-back meets a row changed under it.
            for (TMemTable* table : {tblMInvoices, tblMemPaid})
                table->CheckBrowseMode();
            // The sums are worked out from the working tables, with the cash payment and the
            // archived payments passed in because they are not read from those tables here.
            // GrossEntry decides whether lines are computed from their total or from their price.
            const TInvoiceTotals totals = RecalcWorkingInvoiceTotals(
                *Data->database, State.ShownCashPayment, StoredValue(tblPaidArchive, "PAID"),
                State.GrossEntry ? TLineEntry::Gross : TLineEntry::Net);
            // The SQL wrote past the open datasets, which still hold the old sums; reading them
            // again brings the new ones into the editors.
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

// Saves in fixed steps: finish the typing, check the header numbers, compute the totals, then call
// SaveCommand. A click within the short pause after New started an invoice is ignored, so the
// second half of a double click does not save it.
void TfrmInvoice::btnSaveClick()
{
    if (!Editing() || tmrToAvoidDoubleClick->Enabled())
        return;
    // A header editor the cursor is still in (a click on a tool button leaves it there) hands what
    // was typed to the row first, as leaving it does: a typed date or memo is never lost.
    if (QWidget* typing = focusWidget(); typing && !cxItems->isAncestorOf(typing))
        typing->clearFocus();
    // Set before the checks, so each return below counts as a failed save without saying so
    // itself. Only a SaveCommand that returns true clears it, and the navigation commands read it
    // to decide whether they may leave the invoice.
    State.SaveFailed = true;
    // A panel number left as text that is no number is mended first, before the totals post the
    // header: nothing is saved from it.
    for (TDBEdit* editor : {edtPaidCash, edtRate, edtFine})
        if (const QString refusal = editor->NumberRefusal(); !refusal.isEmpty()) {
            Say(refusal);
            editor->setFocus();
            return;
        }
    // Computed again even if nothing seems to have changed, because clearing the focus above may
    // just have handed a new cash amount or rate to the row.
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

void TfrmInvoice::SaveQuestionSkipped()
{
    // A new invoice of the window's opening, never touched, goes without a question.
    if (State.FreshDocument && State.NewDocument && !State.RecalcOff && frmMain &&
        frmMain->OpeningInvoiceWindow) {
        ReleaseEditLock();
        State.NewDocument = false;
    }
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

// Opens the stored invoice for editing. The right and the invoice's existence are checked before
// the lock is asked for. A refusal up to and including StartInvoiceEdit leaves the window browsing
// as it was.
void TfrmInvoice::btnEditClick()
{
    if (!btnEdit->isEnabled() || CurrentId() == 0)
        return;
    if (!EditAllowed("INVOICESE"))
        return;
    State.NewDocumentText = false;
    const int id = CurrentId();
    const QString nr = edtONr->text();
    if (!StillStored(id, nr))
        return;
    // Takes the lock, puts the stored line positions right and copies the invoice.
    const TInvoiceEditStart start = StartInvoiceEdit(*Data->database, *Lock, id, UserName());
    if (start.Outcome == TInvoiceEditOutcome::Locked)
        return;
    if (start.Outcome == TInvoiceEditOutcome::Deleted) {
        TellDeleted(nr);
        return;
    }
    const THourglass busy;
    // StartInvoiceEdit may have renumbered the stored lines, and others may have saved meanwhile,
    // so the stored tables are read again. The refresh need not keep the position, hence the
    // search by ID that follows.
    for (TTable* table : {tblInvoices, tblDetails, tblPaid, tblPaidArchive})
        table->Refresh();
    tblInvoices->Locate(QStringLiteral("ID"), id);
    // These lists collect what is deleted during one edit. They are emptied at its start so that
    // lines removed in an earlier, cancelled edit are not counted with this one.
    DeletedStockLines.clear();
    DeletedSplitLines.clear();
    State.ProjectMode = start.Copy.ProjectMode;
    State.RateLocked = start.Copy.RateLocked;
    // The entry mode belongs to the invoice, not to the window: one that was entered by line
    // totals is opened with the total column writable and the price locked.
    if (start.Copy.GrossEntry)
        SetGrossTotalEntry();
    else
        SetNetPriceEntry();
    EnterEditState(false);
    {
        const TDocumentFlagOn off(State.RecalcOff);
        datDeal->SetDate(State.ShownTransDate);
    }
    editmodeClick();
    DetailNavigation->show();
    ViewPanel->hide();
    cxItems->FocusFirstColumn(0);
}

// Drops a new invoice that holds no work and shows the last stored one in its place. True means
// the caller is finished, so Previous on an untouched new invoice stops at the last stored invoice
// and does not step one further back.
bool TfrmInvoice::DiscardUntouchedNew()
{
    if (!State.NewDocument || !State.FreshDocument || State.Changed)
        return false;
    // A new invoice nobody touched goes without a question: it was never stored.
    PrepareInvoiceWorkingTables(*Data->database, true);
    EnterBrowseState();
    tblInvoices->Last();
    ShowDocument();
    // New is enabled again after the return to browsing, in which case this call ends at its first
    // test and the stored amounts stay as ShowDocument put them.
    RecalcTotals();
    State.Navigating = false;
    State.NewDocument = false;
    State.LineDefaultsOff = false;
    SetPrevNext();
    return true;
}

void TfrmInvoice::LeavingDocument()
{
    State.LineDefaultsOff = false;
}

void TfrmInvoice::DocumentReached()
{
    State.FreshDocument = false;
}

void TfrmInvoice::btnPrevClick()
{
    const THourglass busy;
    // Both flags stay on through the question and the step. Where the save fails they are taken
    // back, because the user then remains on the same invoice and goes on editing it.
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
    // An invoice without lines is not left by going forward: the user is told and stays. The two
    // flags are taken back as after a failed save.
    if (srcDetails->DataSet() && srcDetails->DataSet()->IsEmpty()) {
        Say(T(QStringLiteral("Please enter at least one record")));
        State.Navigating = State.LineDefaultsOff = false;
        return;
    }
    StepInList(1);
}

void TfrmInvoice::btnOpenClick()
{
    // OpenRunning is on just for the length of the question, so that code running inside it can
    // tell the list was what the user wanted.
    State.OpenRunning = true;
    AskSaveChanges();
    State.OpenRunning = false;
    if (State.SaveFailed)
        return;
    // The list clears it when an invoice is chosen.
    State.RecalcOff = true;
    ShowList();
}

// Gives up the edit. An untouched new invoice is handled wholly by DiscardUntouchedNew; otherwise
// the lock is released and the stored invoice is shown again. With no stored invoice left, the
// window is cleared, and Open stays disabled because the list would be empty.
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
    ViewPanel->show();
}

void TfrmInvoice::CloseRefused()
{
    State.RecalcOff = State.Deleting = false;
}

void TfrmInvoice::FormClose(TCloseAction& action)
{
    (void)action;
    CloseDocumentForm();
    CloseLinkedDocumentsOf(QStringLiteral("Invoices"));
    for (const char* table : InvoiceDebtTables) {
        // The try stands inside the loop, so a table that cannot be dropped does not keep the
        // remaining ones from being dropped, nor the window from closing.
        try {
            DropMemoryTable(Data->database, QLatin1String(table));
        } catch (const Exception& e) {
            // A work table that cannot go now is made again the next time it is needed.
            qWarning().noquote() << "Dropping a work table failed:" << e.Message();
        }
    }
}

// Notes typing for NewInvoiceTouched and then handles the window's shortcuts. Backspace and Delete
// are named separately because their text is not printable, although they change an editor's
// content. Keys pressed with Ctrl are left out, so Ctrl+S alone does not make a new invoice look
// worked on.
void TfrmInvoice::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    // Text typed into a new invoice is work, even before its editor hands it to the row.
    if (Editing() && !ctrl &&
        ((!key->text().isEmpty() && key->text().front().isPrint()) || key->key() == Qt::Key_Backspace ||
         key->key() == Qt::Key_Delete))
        KeyTypedSinceNew = true;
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
    } else if (key->key() == Qt::Key_F1) {
        ShowHelpTopic(QStringLiteral("1"));
        handled = true;
    }
}

// ---------------------------------------------------------------- New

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
    // Tested here as well as in btnSaveClick. That method would just return, leaving the caller to
    // find out from Editing that nothing was saved.
    if (tmrToAvoidDoubleClick->Enabled())
        return;
    btnSaveClick();
    // Editing is still true after a refused or failed save, so the new invoice is begun only when
    // the old one is really finished.
    if (!Editing())
        StartNewDocument();
}

// Starts a new invoice and returns whether one was started. Rights, company card and number series
// are tested first, then the present invoice is offered for saving; a refusal at any of these
// returns false. After that the working header, one line and the open item are made with computing
// held back, the number and defaults are filled in, and at the end the totals are computed and the
// untouched header is remembered.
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
            // The factory hands over ownership of the settings window, which goes away at the end
            // of this block. It may also give none, hence the test before ShowModal.
            std::unique_ptr<TForm> settings(factory(*frmMain, 3));
            if (settings)
                settings->ShowModal();
        }
        // The settings belong to the main window, which the window manager activates when they close:
        // the invoice the user came from comes back in front rather than an empty main window.
        if (isVisible())
            BringToFront();
        return false;
    }
    const int userDivision =
        frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("DIVISIONID")).trimmed().toInt() : 0;
    // The number the invoice will show: a counter that cannot give one makes no invoice.
    try {
        // A blank or unreadable department gives 0 above, and anything up to 1 asks the series of
        // department 1: empty text leads to 1, "4" to 4. The result is not used, as the call only
        // has to show that a number can be given.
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
    // Read before AskSaveChanges and the move to the last invoice, both of which can change what
    // datDoc shows. The new invoice's dates are worked out from the one the user was looking at.
    const TDateTime shown = datDoc->Date();
    State.RememberedDocDate = shown;
    const THourglass busy;
    edtRate->setEnabled(true);
    AskSaveChanges();
    if (State.SaveFailed) {
        State.NewDateFlag = false;
        return false;
    }
    // Counted after the question, because a save there may have added an invoice. The count
    // decides later whether this is the first invoice and needs its currency set.
    const int storedCount = tblInvoices->RecordCount();
    if (storedCount > 0)
        tblInvoices->Last();

    // The third argument lets the date rule ask whether a day lies in an open period, without
    // knowing the database itself.
    const TNewInvoiceDates dates =
        NewInvoiceDates(shown, Date(), [&db](TDateTime day) { return IsDateInOpenPeriod(db, day); });
    int id = 0;
    {
        const TDocumentFlagOn off(State.RecalcOff);
        // The working tables have to be in place before the header is appended. NewSetupRunning is
        // switched on just after this, so RecalcTotals stays quiet while the rows below are only
        // half filled.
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
        // The three inserts were made by SQL, so the datasets are read again before the header row
        // is located and values are set through it. SetHeaderValue writes to the row that is
        // current and does nothing without one.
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
        // The reference number is built from BILLNR, so the invoice number has to be assigned
        // before this line. The number may still change further down, where
        // AssignInvoiceNumberAndReference is called.
        SetHeaderValue("REFERENCENR",
                       AddReferenceCheckDigit(TData::KeepDigits(HeaderValue("BILLNR").toString())));
        PostHeader();
    }
    editmodeClick();
    // The link over the customer names the new header's customer, not the one shown before New.
    ShowPartnerCaption(LoadHeaderPartner(db, HeaderValue("PARTNERID").toInt()));
    SetNetPriceEntry();
    btnBatch->setEnabled(false);
    btnBatch->setText(QString());
    State.Navigating = false;
    State.FreshDocument = State.NewTransaction = true;
    edtRate->setReadOnly(false);
    LoadPartnerCountry(true);
    State.RecalcOff = false;
    // The set-up above is not the user's work. Clearing the flag here lets the new invoice still
    // pass as untouched.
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
    // In the base currency there is no rate to type, so the field opens only for another currency.
    edtRate->setEnabled(HeaderValue("CURRENCYID").toInt() != base);
    // A default of 0 is not written, so FINE keeps whatever the header was given when it was made.
    if (const double fine = DefaultInterestOfText(Data->GetUserSetting(QStringLiteral("default-fine")));
        fine != 0)
        SetHeaderValue("FINE", fine);
    SetHeaderValue("VAT_TAX_BOUND", card.VatTaxBound);
    PostHeader();
    RecalcTotals();
    if (Data->tblArticles && Data->tblArticles->Active())
        Data->tblArticles->Refresh();
    DetailNavigation->show();
    ViewPanel->hide();
    if (isVisible() && !lstCustomer->ReadOnly())
        lstCustomer->setFocus();
    tmrToAvoidDoubleClick->SetEnabled(true);
    // Taken after the last default is written, because NewInvoiceTouched compares the header with
    // this copy. A default set below this line would make an untouched invoice look changed and
    // bring up the save question on Esc.
    NewHeader = HeaderValues();
    KeyTypedSinceNew = false;
    return true;
}

// The values come in the order of the dataset's fields, with nulls as invalid variants, so two
// lists can be compared directly. A closed or absent header gives an empty list.
QVariantList TfrmInvoice::HeaderValues() const
{
    QVariantList values;
    if (const TDataSet* header = Header(); header && header->Active())
        for (const TField* f : header->FieldList())
            values << (f->IsNull() ? QVariant() : f->AsVariant());
    return values;
}

bool TfrmInvoice::NewInvoiceTouched() const
{
    // Three signs are needed because each sees something else: Changed covers the lines, the
    // typed-key mark covers text its editor has not yet handed to the row, and the comparison
    // catches header values chosen without typing, such as a customer picked with the mouse.
    return State.Changed || KeyTypedSinceNew || HeaderValues() != NewHeader;
}

void TfrmInvoice::EscapePressed()
{
    // A new invoice nobody typed into or chose anything for goes without a question; any other
    // work is asked about by the close question, whose Cancel keeps the window and the work.
    if (Editing() && State.NewDocument && State.FreshDocument && !NewInvoiceTouched())
        DiscardUntouchedNew();
    Close();
}

void TfrmInvoice::keyPressEvent(QKeyEvent* event)
{
    // Reached only when the focused editor had no use for the key (an open list or cell editor
    // takes Esc itself).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        EscapePressed();
        return;
    }
    TfrmDocumentWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------- Lines

int TfrmInvoice::CurrentLineKey() const
{
    // A result of 0 means there is no current line. The key is used instead of the row number
    // because it still names the same line after a refresh, a move or a delete.
    return tblMDetails->Active() && !tblMDetails->IsEmpty()
               ? tblMDetails->FieldByName(QStringLiteral("AUTOINC"))->AsInteger()
               : 0;
}

// Price and line total depend on each other, so just one of them can be typed at a time. Here the
// price is entered and the total follows; SetGrossTotalEntry turns both columns round. GrossEntry
// has to change together with them, as the computing of lines and totals reads it.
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

// Finishes the current line after a change. The row is posted first, because the computing is done
// by SQL on the table and would miss values still held in the dataset. The key is then used to
// find the line again after the refresh. A failure is told, and the line is shown as the table now
// holds it.
void TfrmInvoice::LineChanged(bool quantity)
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails || tblMDetails->IsEmpty())
        return;
    tblMDetails->CheckBrowseMode();
    const int key = CurrentLineKey();
    try {
        // The stock estimate goes before the line is computed and is made only for a changed
        // quantity.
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

// Fills the current line from the item just chosen: it gathers the item, partner discount,
// currency and department, lets ApplyArticleToWorkingLine write the line, and shows the result.
// Lines without a real item are left alone.
void TfrmInvoice::ApplyArticle()
{
    // Done before any return below, so that the shared article table does not stay filtered when
    // there turns out to be nothing to apply.
    if (Data && Data->tblArticles)
        Data->tblArticles->SetFiltered(false);
    // HoldItemDropDown sets the tag so that one change of the item cell is passed over while the
    // quick-add has its card open. It works once: the tag is cleared here and the next choice is
    // applied as usual.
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
    // The transaction date decides the base currency and the rate, and the document date stands in
    // when no transaction date is entered.
    const TDateTime day = datDeal->Date() > 0 ? datDeal->Date() : datDoc->Date();
    const QVariant currency = HeaderValue("CURRENCYID");
    // A header without a currency is treated as being in the base currency, so its prices need no
    // conversion.
    in.BaseCurrency = currency.isNull() || currency.toInt() == Data->GetBaseCurrencyId(day);
    const double rate = HeaderValue("CURRENCYRATE").toDouble();
    in.ConvertPrice = [day, rate](double price) {
        return Localization ? Localization->ConvertCurrency(3, day, rate, price) : price;
    };
    in.GrossEntry = State.GrossEntry;
    QStringList said;
    try {
        // Messages are collected and told after the refresh, so the user sees the finished line
        // behind them. An error joins the same list and does not skip the refresh.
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
        // The discount is written to the lines first and each line is then computed from it.
        // RecalcWorkingLine takes one key at a time, so the keys are read from the table and not
        // from the dataset, whose current row would have to move.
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
    // Refusing here keeps the cell closed while browsing, whatever the column's own read-only
    // setting says.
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

// Returns true when the key has been dealt with and the grid should do nothing more. Page keys
// step between lines, also out of an open editor; Tab and Enter walk through the cells; Down
// leaves a line only if its numbers can be read.
bool TfrmInvoice::cxItemsKeyDown(int key, bool editorOpen)
{
    if (!Editing() || srcDetails->DataSet() != tblMDetails)
        return false;
    if (tblMDetails->IsEmpty()) {
        // The key is not used up: the first line is made and the grid then handles the same key on
        // it.
        btnAppendClick();
        return false;
    }
    const bool walk = key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (editorOpen && !walk) {
        if (key != Qt::Key_PageDown && key != Qt::Key_PageUp)
            return false;
        const int row = cxItems->FocusedRow() + (key == Qt::Key_PageDown ? 1 : -1);
        // At either end the key is swallowed and nothing moves. With three lines, Page Down in row
        // 2 gives 3, which equals the record count, so the editor stays open where it is.
        if (row < 0 || row >= tblMDetails->RecordCount())
            return true;
        TGridColumn* column = cxItems->FocusedColumn();
        // The typed text goes to the row before LineChanged posts and computes it; the other way
        // round, the line would be computed with the old value. The column is remembered above so
        // that the user lands in the same one on the next line.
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
    // The cell is posted before the next one is chosen, so a value just typed is in the line by
    // then.
    cxItems->PostEditor();
    if (TGridColumn* next = NextLineEntryColumn(*cxItems, column)) {
        cxItems->SetFocusedColumn(next);
        return true;
    }
    LineChanged();
    const int row = cxItems->FocusedRow();
    // Rows count from 0, so with three lines row 2 is the last one and Enter there makes a fourth;
    // from row 0 or 1 the cursor goes to the first cell of the line below.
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
    // PostEditor puts a half-typed cell into the row. If the row is still in browse state
    // afterwards, nothing was changed, and there is no need to compute the line or mark the
    // invoice as changed.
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
    // The tag is cleared first, or ApplyArticle at the end would take this item for the held
    // change and skip it.
    ItemQuickAddTag = 0;
    if (!Editing() || srcDetails->DataSet() != tblMDetails)
        return;
    // The item needs a line to go into, so an invoice whose lines are all deleted gets one first.
    // The change is then posted, because ApplyArticle reads the item from the row and works on the
    // table.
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
    // The key stays 0 when the insert fails. The lines are read again either way, but only a line
    // that was really made is looked for.
    int key = 0;
    try {
        key = InsertWorkingLineBelow(*Data->database, HeaderValue("ID").toInt(), CurrentLineKey());
    } catch (const Exception& e) {
        Say(e.Message());
    }
    tblMDetails->Refresh();
    if (key != 0)
        tblMDetails->Locate(QStringLiteral("AUTOINC"), key);
    // What the user types next goes into the new line, not to the button that made it.
    cxItems->FocusFirstColumn(cxItems->FocusedRow());
    cxItems->View()->setFocus();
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

// Removes the current line without asking; btnDelRowClick puts the question beforehand, and the
// Down key comes here directly for a line whose numbers cannot be read.
void TfrmInvoice::DeleteCurrentLine()
{
    const THourglass busy;
    // Half-made changes to the line are thrown away first. Posting them would be pointless and
    // could fail on the very value for which the line is being dropped.
    tblMDetails->Cancel();
    try {
        const TDeletedLine deleted = DeleteWorkingLine(*Data->database, CurrentLineKey());
        // The working table forgets the line, so its stock and split data are kept in these lists.
        // They last until the next edit or new invoice empties them.
        if (deleted.Stock)
            DeletedStockLines.push_back(*deleted.Stock);
        if (deleted.SplitLineId)
            DeletedSplitLines.push_back(*deleted.SplitLineId);
        // An incomplete line that goes away can change what is left for the item's other lines, so
        // those are estimated again with the same costing method.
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
    // The step is -1 for up and 1 for down. When the line was not moved, nothing was written and
    // the grid need not be read again.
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

// Lets the user divide the line's amount among projects or cost centres and keeps the allocated
// sum on the line. Typing is posted before the amount is read, so the dialog works with what the
// user sees in the line.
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
    const TShownCurrency shown = ShownCurrency();
    const TDateTime day = shown.Day;
    const TInvoiceCurrency currency{shown.CurrencyId, shown.BaseCurrencyId, shown.Rate, shown.Country, day,
                                    shown.EuroDate};
    double sum = 0;
    try {
        // The split is made in the base currency, so the line's net sum is converted first with
        // the currency, rate and day shown in the header.
        line.BaseAmount = CalcCurrency(currency, field("LSUM")->AsFloat());
        if (!EditLineSplit(this, InvoiceSplitRequest(projectMode, line, day), sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to allocate: the dialog has said so
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    // A column name cannot be a bound parameter, so it is put into the text from two fixed names;
    // the sum and the key are bound.
    Data->database->Execute(
        QStringLiteral("update memory.MINVOICEDETAILS set %1 = ? where AUTOINC = ?")
            .arg(projectMode ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
        {sum, line.Key});
    // The allocated amounts were worked out with the present rate. Changing it afterwards would
    // leave them out of step with the line, so the rate is locked once something is allocated.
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
        // Projects now sit on the lines, so the project box of the header is switched off. It is
        // the counterpart of the test at the top, which refuses line projects while the whole
        // invoice has one.
        State.ProjectMode = TProjectMode::InLines;
        lstProject->setEnabled(false);
    }
}

void TfrmInvoice::btnRecurringClick()
{
    if (!Editing() || !State.NewDocument)
        return;
    CopyFromEarlierDocument(true);
}

bool TfrmInvoice::CopyFromEarlierDocument(bool recurring)
{
    // All refusals and the user's choice come before the first change, so returning false leaves
    // the new invoice as it was.
    if (!CopyMayStart(recurring))
        return false;
    const std::optional<TDocumentCopyChoice> choice = ChooseEarlierDocument(
        this, TDocumentCopyMode::Invoice, recurring, HeaderValue("PARTNERID").toInt(), datDoc->Date());
    if (!choice)
        return false;
    TDatabase& db = *Data->database;
    const THourglass busy;
    {
        const TDocumentFlagOn off(State.RecalcOff);
        SetHeaderValue("PARTNERID", choice->PartnerId);
        SetHeaderValue("DIVISIONID", choice->DivisionId);
        SetHeaderValue("CURRENCYID", choice->CurrencyId);
        SetHeaderValue("CURRENCYRATE", choice->CurrencyRate);
        SetHeaderValue("FINE", choice->Fine);
        SetHeaderValue("DOCDATE", choice->Date);
        SetHeaderValue("TRANSDATE", choice->Date);
        SetHeaderValue("ECondition", choice->ECondition);
        // A credit invoice names the invoice it credits, and that number is what ShowDocument and
        // RecalcTotals reveal once the total is negative.
        if (choice->Credit)
            SetHeaderValue("SOURCEDOCNR", choice->Number);
        PostHeader();
        datDeal->SetDate(choice->Date);
    }
    lstCustomer->SetKeyValue(choice->PartnerId);
    LoadPartnerCountry(false);
    const int base = Data->GetBaseCurrencyId(choice->Date);
    // The rate may be typed only if the copied currency is not the base currency of the copied
    // date, the same rule as for a new invoice.
    edtRate->setEnabled(choice->CurrencyId != base);
    leiamaksetahtaegClick();
    ApplyPartnerAddress();
    PostHeader();
    // The source's lines in their order, replacing the new invoice's.
    const int header = HeaderValue("ID").toInt();
    try {
        // The source's lines are loaded before the present ones are deleted, so a failure in
        // reading them leaves the new invoice with the lines it had.
        const std::vector<TDocumentCopyLine> lines = LoadDocumentCopyLines(
            db, TDocumentCopyMode::Invoice, choice->DocumentId, choice->Credit, choice->IncludeQuantities);
        db.Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
        for (const TDocumentCopyLine& line : lines) {
            // Each line is first added with the working table's defaults and then overwritten by
            // key. The sums start at 0 because they belong to the source invoice; they are
            // computed anew below when quantities are copied, and otherwise when the user enters
            // one.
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
    // A copied invoice holds work, so it may no longer be dropped unasked; the flag makes
    // DiscardUntouchedNew refuse it.
    State.Changed = true;
    RecalcTotals();
    cxItems->FocusFirstColumn(0);
    if (isVisible() && !edtONr->isReadOnly())
        edtONr->setFocus();
    return true;
}
