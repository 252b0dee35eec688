/*
 * Runs the window in which one inventory document, its header and lines, is browsed, entered,
 * repriced, printed and deleted. Browsing shows the stored tables; an edit puts in-memory working
 * copies behind the same controls, and SaveInventory carries them back to the stored tables. A
 * typed cell is checked first, then routines working in the database recompute the line, and
 * LineDone reloads the grid and the total. Those routines see posted rows only, so the line
 * commands end the open row edit before calling them. The flags in State tie the steps together,
 * such as a failed save that keeps the window on its document.
 */
#include "inventory/fInventory.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/frames/fAccountColumn.h"
#include "app/fUserLogin.h"
#include "app/frames/fDocumentWindowEditor.h"
#include "app/frames/fRegisterBase.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uMainRoutines.h"
#include "app/fMainCommands.h"
#include "app/uQuickAdd.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/uDocumentSave.h"
#include "inventory/fInventoryOpen.h"
#include "inventory/fInventoryPrint.h"
#include "inventory/uInventorySave.h"
#include "ledger/fJournalPrint.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "app/uProblemLog.h"
#include "app/uStockMoves.h"
#include "inventory/uInventoryDocument.h"
#include "inventory/uStockTables.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <tuple>

// Set by the constructor and cleared by the destructor. The quick-add hooks are registered apart
// from any window and read this pointer at the time of the call, so they test it before use.
TfrmInventory* frmInventory = nullptr;

namespace {

// What the save would refuse of a line's figures (InventoryLineFiguresRefusal, the same message),
// for a value about to be taken: the amount is the quantity at the price to the cent, or their
// plain product where that is no finite number.
QString InventoryEntryFiguresRefusal(int position, double quantity, double price,
                                     const std::function<QString(const QString&)>& translate)
{
    // The plain product is formed first to see whether it overflows. A quantity of 1e200 at a
    // price of 1e200 gives infinity, which is passed on as it is for the refusal to judge; 3 at
    // 2.50 is finite and goes through InventoryLineAmount instead.
    const double product = quantity * price;
    return InventoryLineFiguresRefusal(
        position, quantity, price, std::isfinite(product) ? InventoryLineAmount(quantity, price) : product,
        translate);
}

// Tab (without Shift) in a field runs the handler; true keeps the key from the field.
class TInventoryTabHook : public QObject {
public:
    // The hook is a child of its field, so Qt deletes it together with the field and no pointer to
    // it has to be kept.
    TInventoryTabHook(QWidget* field, std::function<bool()> handler)
        : QObject(field), FHandler(std::move(handler))
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The handler stands last in the condition, so other keys and Shift+Tab never run it. A
        // true answer ends the event here and the usual focus step does not follow. A handler that
        // has moved the focus itself must therefore return true, or Tab would move it once more.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
            !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier) && FHandler())
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> FHandler;
};

namespace InventoryColumns = DocumentGridColumns;
// The unit is no field of the line: the column reads ARTICLEID, and FormCreate makes it a look-up
// showing UNIT of that item. It follows the item by itself and has nothing of its own to store.
constexpr TDocumentGridColumn InventoryUnitColumn{"cxItemsUNIT", "ARTICLEID", "Unit", 50};
// The order of the columns matters to cxItemsKeyDown: Tab and Enter end a line where the amount
// comes next, so the cells after the amount are not visited on the way from the price to the next
// line.
const TDocumentGridColumn InventoryGridColumns[] = {
    InventoryColumns::Item,       InventoryColumns::Description, InventoryUnitColumn,
    InventoryColumns::Quantity,   InventoryColumns::Price,       InventoryColumns::Amount,
    InventoryColumns::Department, InventoryColumns::Account,     InventoryColumns::ItemType,
    InventoryColumns::ForHelp,    InventoryColumns::Position};

// The document has no open item: the frame's paid copy is named but never opened.
const TDocumentWindowSetup InventoryWindowSetup = {
    {"frmInventory", "Inventory", LockKind::Inventory, "grid_inventorydetails.ini", InventoryGridColumns},
    {"tblInventory", "INVENTORY", "srcHInventory", "srcInventory", "tblInventoryDetails", "INVENTORYDETAILS",
     "INVENTORYID", "L"},
    {"tblMInventory", "MINVENTORY", "tblMInventoryDetails", "MINVENTORYDETAILS", ""},
    {"Save + Add New", "", 0, InventoryText::ListChanged, InventoryWindowText::DeleteMissing}};

const char* const InventoryWindowCaption = "Inventory Journal Transaction";

} // namespace

TDocumentEditor* TfrmInventory::DocumentEditor()
{
    // A function static: the editor is built at the first call, later calls hand out the same
    // object, and no caller may delete it.
    static TDocumentWindowEditor<TfrmInventory, TfrmInventoryOpen> editor(frmInventory, frmInventoryOpen);
    return &editor;
}

void TfrmInventory::RegisterQuickAdd()
{
    // The item strip of the inventory lines (tag 5); the other tags stay with the hooks set before.
    RegisterMainWindowPart(QStringLiteral("inventoryQuickAdd"), [](TfrmMain& main) {
        // The hooks that take a tag copy the hook set before them into their capture, and this
        // happens before the assignment replaces it. Tag 5 is answered here. Any other tag goes
        // down the chain, and where there was no earlier hook the call does nothing or answers
        // false.
        TQuickAddHooks& hooks = main.QuickAddHooks;
        hooks.HoldItemDropDown = [previous = hooks.HoldItemDropDown](int tag) {
            if (tag == 5) {
                if (frmInventory)
                    frmInventory->HoldItemDropDown();
            } else if (previous) {
                previous(tag);
            }
        };
        hooks.InventoryTypeChangeable = [] {
            return frmInventory && frmInventory->InventoryTypeChangeable();
        };
        hooks.DocumentCanSave = [previous = hooks.DocumentCanSave](int tag) {
            if (tag == 5)
                return frmInventory && frmInventory->btnSave->isEnabled();
            return previous && previous(tag);
        };
        hooks.PutItem = [previous = hooks.PutItem](int tag, int itemId) {
            if (tag == 5) {
                if (frmInventory)
                    frmInventory->PutItem(itemId);
            } else if (previous) {
                previous(tag, itemId);
            }
        };
    });
}

TfrmInventory::TfrmInventory(QWidget* owner) : TfrmDocumentWindow(owner, InventoryWindowSetup)
{
    frmInventory = this;
    MoneyText = InvoiceMoneyText;
    // These are second names for the frame's own objects, not copies, so a filter or refresh made
    // through one is seen by frame code using the other name. They are set before the header is
    // built because BuildHeader binds its fields to srcInventory.
    tblInventory = FStoredHeader;
    tblInventoryDetails = FStoredLines;
    tblMInventory = FWorkingHeader;
    tblMInventoryDetails = FWorkingLines;
    srcInventory = FShownSource;
    // Inventory documents are removed, not marked deleted; their working lines are keyed by ID.
    tblInventory->SetFiltered(false);
    tblInventory->SetFilter(QString());
    // Lines stand by HIDENLINENO, and ID decides between equal positions, so the order does not
    // change from one refresh to the next.
    tblMInventoryDetails->SetIndexFieldNames(QStringLiteral("HIDENLINENO;ID"));
    // The frame's editors an inventory document has no field for.
    edtID = nullptr;
    datDeal = nullptr;
    datPayment = nullptr;
    edtSum = edtTax = edtRound = edtPaidCash = edtRef = edtRate = edtFine = nullptr;
    lstCustomer = lstCurrency = lstProject = edtCash = nullptr;
    mem = nullptr;
    tblHeaderCurrencies = nullptr;

    BuildBars();
    btnNewRecurring->hide();
    btnRecurring->hide();
    btnInsertNewRow = AddBarButton(DetailNavigation, "btnInsertNewRow", "Insert new row",
                                   [this] { btnInsertNewRowClick(); });
    btnDelRow =
        AddBarButton(DetailNavigation, "btnDelRow", "Delete selected row", [this] { btnDelRowClick(); });
    btnUp = AddBarButton(DetailNavigation, "btnUp", "Move selected row up", [this] { btnUpClick(); });
    btnDown = AddBarButton(DetailNavigation, "btnDown", "Move selected row down", [this] { btnDownClick(); });
    // The transaction button's drop-down: "Print" straight to the printer, "Save As PDF" named after
    // the button's caption.
    popPrint2 = new QMenu(btnBatch);
    popPrint2->setObjectName(QStringLiteral("popPrint2"));
    dxBarButton4 = popPrint2->addAction(QStringLiteral("Print"));
    dxBarButton4->setObjectName(QStringLiteral("dxBarButton4"));
    connect(dxBarButton4, &QAction::triggered, this,
            [this] { BatchPrintClick(TJournalPrintAction::PrintNow); });
    dxBarButton5 = popPrint2->addAction(QStringLiteral("Save As PDF"));
    dxBarButton5->setObjectName(QStringLiteral("dxBarButton5"));
    connect(dxBarButton5, &QAction::triggered, this, [this] { BatchPrintClick(TJournalPrintAction::Pdf); });
    btnBatch->setMenu(popPrint2);
    // This mode keeps the button's own click apart from the menu: the click previews the
    // transaction (btnBatchClick), and only the arrow opens "Print" and "Save As PDF".
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
    // The order counts. BuildSettingsAndHelp looks for RefreshBar in a row already laid out, so it
    // follows BuildBars. BuildHeader and BuildGrid make the fields, totals and grid that the Tab
    // hooks and the layout below use without a test.
    BuildSettingsAndHelp();
    BuildHeader();
    BuildGrid();
    // Tab from the header's last field (the department, or the notes where departments are not
    // kept) goes on to the lines.
    for (QWidget* field :
         {static_cast<QWidget*>(edtComment), static_cast<QWidget*>(lstDivision->EditWidget())})
        new TInventoryTabHook(field, [this, field] {
            // While the department field is visible the notes are not the last field, so false
            // leaves Tab to its usual step. Outside an edit there is no line to go on to.
            if (!Editing() || (field == edtComment && lstDivision->isVisible()))
                return false;
            // The focus goes to the grid first: during an edit, entering an empty grid adds its
            // first line (see BuildLineEditing), so there is a cell to stand in by the next call.
            // qMax turns a negative row into the first one.
            cxItems->View()->setFocus(Qt::TabFocusReason);
            cxItems->FocusFirstColumn(qMax(0, cxItems->FocusedRow()));
            return true;
        });
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* body = new QHBoxLayout;
    body->addWidget(cxItems, 1);
    body->addWidget(DetailNavigation);
    body->addWidget(ViewPanel);
    layout->addLayout(body, 1);
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    totals->addWidget(new QLabel(QStringLiteral("Total:"), this));
    totals->addWidget(edtMSum);
    layout->addLayout(totals);
    // Only the total is shown: the document has no VAT or payments.
    for (QWidget* w : {static_cast<QWidget*>(FNetTotal), static_cast<QWidget*>(edtMPaid),
                       static_cast<QWidget*>(edtMLeft), static_cast<QWidget*>(paintbox)})
        w->hide();
    resize(800, 500);
    setMinimumSize(634, 270);
    SetKeyPreview(true);
    // Enter walks the header: date, type (when it can take the focus), number, notes; the notes and
    // the department lead on as the key handler says.
    SetEnterOrder({datDoc, lstType, edtONr, edtComment});
    // Comes after everything is built, because FormCreate reaches for the columns, the type list
    // and the buttons without testing them.
    CreateForm();
}

TfrmInventory::~TfrmInventory()
{
    // The test protects a newer window: if another one was built before this one goes,
    // frmInventory already names that one and must stay.
    if (frmInventory == this)
        frmInventory = nullptr;
}

void TfrmInventory::BuildSettingsAndHelp()
{
    // "Settings" and "Help" stand after "Refresh" in the bars' row.
    QHBoxLayout* bars = nullptr;
    // The row is found by its content, the layout holding RefreshBar. If none holds it, the two
    // bars are still made as children of the window, but they stand in no layout.
    for (QHBoxLayout* l : findChildren<QHBoxLayout*>())
        if (l->indexOf(RefreshBar) >= 0)
            bars = l;
    const auto bar = [this, bars](const char* name, int at) {
        auto* w = new QWidget(this);
        w->setObjectName(QLatin1String(name));
        new QHBoxLayout(w);
        w->layout()->setContentsMargins(0, 0, 0, 0);
        if (bars)
            bars->insertWidget(at, w);
        return w;
    };
    // The place is worked out before either bar goes in. With RefreshBar at place 2, Settings goes
    // in at 3 and Help at 4; at 3 again Help would land before Settings.
    const int after = bars ? bars->indexOf(RefreshBar) + 1 : 0;
    btnSettings =
        AddBarButton(bar("Settings", after), "btnSettings", "Settings", [this] { btnSettingsClick(); });
    btnHelp = AddBarButton(bar("Help", after + 1), "btnHelp", "Help", [this] { btnHelpClick(); });
}

void TfrmInventory::btnSettingsClick()
{
    if (frmMain)
        frmMain->RunCommand(QStringLiteral("menInvenorySettingsClick"));
}

void TfrmInventory::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("5"));
}

void TfrmInventory::BuildHeader()
{
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this, QLatin1String(name));
        e->SetDataSource(srcInventory);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    datDoc = new TDBDateEdit(this, QStringLiteral("datDoc"));
    datDoc->SetDataSource(srcInventory);
    datDoc->SetDataField(QStringLiteral("DATE"));
    lstType = new QComboBox(this);
    lstType->setObjectName(QStringLiteral("lstType"));
    // The type code travels as item data and is read back from there, so index and code need not
    // agree. The loop relies on the codes from In to BeginningBalance following one another
    // without a gap.
    for (int type = InventoryType::In; type <= InventoryType::BeginningBalance; ++type)
        lstType->addItem(InventoryTypeText(type), type);
    // The activated signal comes from the user's choice alone. ShowType sets the index in code
    // when a document is shown, and that must not run lstTypeChange, which would write the type
    // and propose a number.
    connect(lstType, &QComboBox::activated, this, [this](int index) { lstTypeChange(index); });
    edtONr = edit("edtONr", "DOCNO");
    edtComment = edit("edtComment", "COMMENT");
    // The header has a department table of its own, because the filter below hides department 1.
    // The grid's department column reads Data->tblDivisions, which this filter leaves alone.
    tblHeaderDivisions = new TTable(Data ? Data->database : nullptr, QStringLiteral("DIVISIONS"), this);
    tblHeaderDivisions->SetReadOnly(true);
    // Department 1 is "none": it is not offered.
    tblHeaderDivisions->SetFilter(QStringLiteral("ID <> 1"));
    tblHeaderDivisions->SetFiltered(true);
    lstDivision = new TDBLookupBox(this, QStringLiteral("lstDivision"));
    lstDivision->SetDataSource(srcInventory);
    lstDivision->SetDataField(QStringLiteral("DIVISIONID"));
    lstDivision->SetListSource(new TDataSource(tblHeaderDivisions, this), QStringLiteral("ID"),
                               QStringLiteral("CODE;NAME"));
    MakeTotals("edtMInventoryNet"); // of its totals the document shows edtMSum alone

    auto* header = new QGridLayout;
    const auto place = [this, header](const char* caption, QWidget* editor, int row, int column) {
        auto* label = new QLabel(QLatin1String(caption), this);
        header->addWidget(label, row, column);
        header->addWidget(editor, row, column + 1);
        return label;
    };
    place("Date:", datDoc, 0, 0);
    place("Type:", lstType, 0, 2);
    place("Number:", edtONr, 0, 4);
    place("Notes:", edtComment, 1, 0);
    lblDivision = place("Department:", lstDivision, 1, 2);
    lblDivision->setObjectName(QStringLiteral("lblDivision"));
    // Enter in the notes goes on to the first line.
    connect(edtComment, &QLineEdit::returnPressed, this, [this] {
        if (Editing())
            cxItems->FocusFirstColumn(0);
    });
    static_cast<QVBoxLayout*>(layout())->addLayout(header);
}

void TfrmInventory::BuildGrid()
{
    MakeLineGrid();
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("LSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    cxItems->AddSummary(sum);
    cxItems->SetFooterVisible(true);
    cxItems->SetReadOnly(true);
    cxItems->ColumnByName(QStringLiteral("cxItemsQUANTITY"))
        ->SetDisplayFormat(QStringLiteral(",0.000;-,0.000"));
    cxItems->ColumnByName(QStringLiteral("cxItemsPRICE"))->SetDisplayFormat(QStringLiteral(",0.000;-,0.000"));
    cxItems->ColumnByName(QStringLiteral("cxItemsLSUM"))->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    // The split buttons: "P" projects, "C" cost centres; a line with a split has its cell painted.
    for (const auto& [name, caption, projects] :
         {std::tuple{"cxItemsProjectButton", "P", true}, std::tuple{"cxItemsExpensesButton", "C", false}}) {
        TGridColumn* c = cxItems->AddColumn(QLatin1String(name), QString(), QLatin1String(caption), 22);
        c->SetKind(TColumnKind::ckButton);
        c->ButtonCaption = QStringLiteral("...");
        // The flag is copied into the handler, since the loop's variables are gone long before a
        // button is clicked. It tells SplitLineClick which of the two splits to open.
        c->OnButtonClick = [this, projects = projects](TGridColumn*) { SplitLineClick(projects); };
    }
    // Must come before BuildLineEditing, which takes the cell-style handler it finds at that
    // moment and calls it from its own.
    PaintSplitCells();
    BuildLineEditing();
}

// Cells typed while editing: the item fills its line; quantity and price follow the line rules and
// each accepted value prices the line at once, so no line is left half done when another is focused.
void TfrmInventory::BuildLineEditing()
{
    // Cells that only show take no typing and no Tab or Enter stop: a figure typed there would be lost.
    for (const char* shown : {"cxItemsUNIT", "cxItemsLSUM", "cxItemsARTICLETYPEID"}) {
        TGridColumn* column = cxItems->ColumnByName(QLatin1String(shown));
        column->SetReadOnly(true);
        column->TabStop = false;
    }
    // Row numbers stand for line positions here: row 0 counts as the first line in the item filter
    // and the quantity rule, and messages name a line as the focused row plus one. Sorting by
    // another column would break both.
    cxItems->SetSortingAllowed(false);
    // Only the shown text is changed. RowValue still gives the number stored in ARTICLETYPEID,
    // which the price and quantity rules need. A type without a code shows an empty cell.
    cxItems->ColumnByName(QStringLiteral("cxItemsARTICLETYPEID"))->OnGetDisplayText =
        [this](TGridColumn*, int row, QString& text) {
            const QString code = ArticleKindCode(cxItems->RowValue(row, QStringLiteral("ARTICLETYPEID")));
            text = code.isEmpty() ? QString() : T(code);
        };
    TGridColumn* item = cxItems->ColumnByName(QStringLiteral("cxItemsARTICLEID"));
    // Clearing the tag keeps a hold left by an earlier quick-add from swallowing the choice about
    // to be made. The filter goes by the document's type and by whether this is the first line. It
    // sits on the item table that the Item and Unit columns share, so OnCloseUp and ApplyArticle
    // take it off again.
    item->OnInitPopup = [this](TGridColumn*) {
        State.ItemQuickAddTag = 0;
        if (Data && Data->tblArticles && Editing()) {
            Data->tblArticles->SetFilter(
                InventoryItemListFilter(InventoryWorkingType(*Data->database), cxItems->FocusedRow() <= 0));
            Data->tblArticles->SetFiltered(true);
        }
        if (frmMain)
            frmMain->ShowQuickAddPanel(QStringLiteral("ARTICLES_INVENTORY"));
    };
    item->OnCloseUp = [](TGridColumn*) {
        if (Data && Data->tblArticles)
            Data->tblArticles->SetFiltered(false);
    };
    // A stored line keeps its item: its stock move was written for it.
    item->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        // The item ids are compared, so choosing the same item again in a stored line passes and a
        // different one is refused. An X in vanaartikkel marks a stored line.
        const int row = cxItems->FocusedRow();
        if (cxItems->RowValue(row, QStringLiteral("vanaartikkel")).toString() == QLatin1String("X") &&
            value.toInt() != cxItems->RowValue(row, QStringLiteral("ARTICLEID")).toInt()) {
            Say(T(QLatin1String(InventoryText::StoredItem)));
            accept = false;
        }
    };
    item->OnChange = [this](TGridColumn*) { ApplyArticle(); };

    // An empty cell and a text both give no value. Callers must therefore send the value through
    // noNumber first, or a mistyped figure would pass as an empty cell.
    const auto number = [](const QVariant& value) -> std::optional<double> {
        if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QString)
            return std::nullopt; // empty, or not a number
        return value.toDouble();
    };
    const auto rowValue = [this](const char* field) {
        return cxItems->RowValue(cxItems->FocusedRow(), QLatin1String(field));
    };
    // Text typed into a number cell that is no number is refused naming the line and the field, as
    // the document lines are, never read as 0.
    const auto noNumber = [this](const QVariant& value, const char* caption) {
        // A value that is already a number is not judged here. A text to which
        // DocumentTypedTextRefusal has no objection passes as well, and the number helper then
        // treats it as empty.
        if (value.typeId() != QMetaType::QString)
            return false;
        const QString refusal = DocumentTypedTextRefusal(value.toString(), cxItems->FocusedRow() + 1, caption,
                                                         [this](const QString& text) { return T(text); });
        if (!refusal.isEmpty())
            Say(refusal);
        return !refusal.isEmpty();
    };
    TGridColumn* quantity = cxItems->ColumnByName(QStringLiteral("cxItemsQUANTITY"));
    quantity->OnValidate = [this, number, rowValue, noNumber](TGridColumn*, QVariant& value, bool& accept) {
        if (noNumber(value, "Quantity")) {
            accept = false;
            return;
        }
        // The row still holds the old figures while the typed quantity is being validated, so
        // PresentQuantity is the quantity before this entry. A refusal returns before value is
        // replaced, and the row keeps what it had.
        TInventoryQuantityInput in;
        in.DocumentType = InventoryWorkingType(*Data->database);
        in.FirstLine = cxItems->FocusedRow() <= 0;
        in.Typed = number(value);
        in.Price = rowValue("PRICE").toDouble();
        in.ArticleType = rowValue("ARTICLETYPEID").toInt();
        in.StoredLine = rowValue("vanaartikkel").toString() == QLatin1String("X");
        in.PresentQuantity = rowValue("QUANTITY").toDouble();
        const TInventoryValueCheck check = CheckInventoryQuantity(in);
        if (!check.Refusal.isEmpty()) {
            Say(T(check.Refusal));
            accept = false;
            return;
        }
        // Judged as typed (to the thousandth the cell keeps), before the cell's own range makes a
        // number past it 0: what no line may hold is refused as the save refuses it.
        if (FiguresRefused(in.Typed && std::isfinite(*in.Typed) ? RoundMoney(*in.Typed, 0.001) : check.Value,
                           in.Price)) {
            accept = false;
            return;
        }
        // The rule may hand back a different figure from the one typed, and it is this figure that
        // the row takes. OnChange then recomputes the line from the posted row.
        value = check.Value;
    };
    quantity->OnChange = [this](TGridColumn*) { LineValueChanged(true); };
    TGridColumn* price = cxItems->ColumnByName(QStringLiteral("cxItemsPRICE"));
    price->OnValidate = [this, number, rowValue, noNumber](TGridColumn*, QVariant& value, bool& accept) {
        if (noNumber(value, "Price")) {
            accept = false;
            return;
        }
        const std::optional<double> typed = number(value);
        // The rule is given the row's present quantity and whether this row's price may be typed
        // at all. An empty cell arrives as no value rather than as 0; if the rule accepts it, the
        // figure it returns is the one checked and stored below.
        const TInventoryValueCheck check =
            CheckInventoryPrice(typed, rowValue("QUANTITY").toDouble(), CanChangePrice());
        if (!check.Refusal.isEmpty()) {
            Say(T(check.Refusal));
            accept = false;
            return;
        }
        if (FiguresRefused(rowValue("QUANTITY").toDouble(),
                           typed && std::isfinite(*typed) ? *typed : check.Value)) {
            accept = false;
            return;
        }
        value = check.Value;
    };
    price->OnChange = [this](TGridColumn*) { LineValueChanged(false); };
    // The account list offers detail accounts other than the current period's profit account.
    FilterDetailAccounts(*cxItems->ColumnByName(QStringLiteral("cxItemsACCOUNTID")));
    // A price that may not be typed shows so.
    const auto splitCells = cxItems->OnCellStyle;
    // The earlier handler runs first, and a closed price cell then gets the button colour over its
    // result. The rule is asked with the quantity and item type of the row being painted, so a new
    // quantity can open or close the price in its own line.
    cxItems->OnCellStyle = [this, splitCells](TDBGrid* grid, int row, TGridColumn* column, QColor& background,
                                              QColor& text, QFont& font) {
        if (splitCells)
            splitCells(grid, row, column, background, text, font);
        if (column->objectName() != QLatin1String("cxItemsPRICE") || !Editing() ||
            srcDetails->DataSet() != tblMInventoryDetails)
            return;
        if (!InventoryCanChangePrice(InventoryWorkingType(*Data->database),
                                     cxItems->RowValue(row, QStringLiteral("QUANTITY")).toDouble(),
                                     cxItems->RowValue(row, QStringLiteral("ARTICLETYPEID")).toInt()))
            background = QApplication::palette().color(QPalette::Button);
    };
    // This handler can only narrow what the grid allows. For a cell already refused cxItemsEditing
    // is not called, which matters because that method also locks the document's type.
    cxItems->OnEditing = [this](TDBGrid*, TGridColumn* column, bool& allow) {
        allow = allow && cxItemsEditing(column);
    };
    cxItems->OnKeyDown = [this](TDBGrid* grid, QKeyEvent* key, bool& handled) {
        if (!handled && cxItemsKeyDown(key->key(), grid->ActiveEditor() != nullptr))
            handled = true;
    };
    // Entering an empty grid while editing starts its first line; leaving the grid finishes the
    // current line's amount.
    // The open list of a look-up cell is part of the grid, though it is a window of its own.
    const auto inGrid = [this](QWidget* w) {
        // Qt reports no widget when the focus goes to another program. That counts as outside, so
        // switching away finishes the line just as moving to another field does.
        if (!w)
            return false;
        if (cxItems->isAncestorOf(w))
            return true;
        TDBLookupBox* box = cxItems->LookupEditor();
        QWidget* list = box ? box->DropDownContainer() : nullptr;
        return list && (list == w || list->isAncestorOf(w));
    };
    // The signal covers the whole application, so moves from cell to cell and moves wholly outside
    // the grid are dropped first. With this window as context the connection ends when the window
    // is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this, inGrid](QWidget* old, QWidget* now) {
        const bool wasIn = inGrid(old);
        const bool isIn = inGrid(now);
        if (wasIn == isIn || !Editing() || srcDetails->DataSet() != tblMInventoryDetails)
            return;
        if (isIn && tblMInventoryDetails->IsEmpty())
            btnInsertNewRowClick();
        else if (wasIn) {
            // A figure still in the open cell has to reach the row first, since doEditGrid
            // computes the amount from the posted row.
            cxItems->PostEditor();
            doEditGrid();
        }
    });
}

// ---------------------------------------------------------------- Creation and showing

void TfrmInventory::FormCreate()
{
    // The whole State is reset, FirstShowDone with it, so the next showing reads the list again
    // and goes to its last document.
    State = {};
    if (!Data || !Data->database)
        return;
    Data->TranslateForm(this, QStringLiteral("Inventory"));
    SetCaption(T(QLatin1String(InventoryWindowCaption)));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    for (TTable* table : {tblInventory, tblInventoryDetails, tblBatches})
        table->SetDatabase(Data->database);
    const struct {
        const char* Column;
        TDataSet* List;
        const char* Shown;
    } lists[] = {{"cxItemsARTICLEID", Data->tblArticles, "CODE"},
                 {"cxItemsUNIT", Data->tblArticles, "UNIT"},
                 {"cxItemsDIVISIONID", Data->tblDivisions, "CODE"},
                 {"cxItemsACCOUNTID", Data->tblAccounts, "CODE"}};
    for (const auto& l : lists) {
        TGridColumn* column = cxItems->ColumnByName(QLatin1String(l.Column));
        column->SetKind(TColumnKind::ckLookup);
        column->ListKeyField = QStringLiteral("ID");
        column->ListFieldName = QLatin1String(l.Shown);
        column->ListDataSet = l.List;
    }
    if (GridLayoutKept())
        cxItems->RestoreLayout(GridLayoutPath()); // errors leave the design
    TranslateGridColumns();
    // Hidden after RestoreLayout, so that a kept layout cannot bring these two working columns
    // into view.
    for (const char* hidden : {"cxItemsFORHELP", "cxItemsHIDENLINENO"})
        cxItems->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    // Each caption is made from the type code and not from the text standing there, so running
    // this again does not translate a translation.
    for (int i = 0; i < lstType->count(); ++i)
        lstType->setItemText(i, T(InventoryTypeText(lstType->itemData(i).toInt())));
    // New and Save + Add New take turns in one place, and the row bar takes the list panel's: each
    // pair keeps the room of the wider, so the window keeps its size when an edit starts.
    const int newWidth = qMax(btnNew->sizeHint().width(), btnSaveAndNew->sizeHint().width());
    btnNew->setMinimumWidth(newWidth);
    btnSaveAndNew->setMinimumWidth(newWidth);
    const int sideWidth = qMax(DetailNavigation->sizeHint().width(), ViewPanel->sizeHint().width());
    DetailNavigation->setMinimumWidth(sideWidth);
    ViewPanel->setMinimumWidth(sideWidth);
    // The table stands on its last record before ShowDocument reads the current one, so the window
    // opens on that document. EnterBrowseState comes earlier because ShowDocument does nothing
    // while an edit is on.
    OpenTables();
    EnterBrowseState();
    tblInventory->Last();
    SetPrevNext();
    if (tblInventory->IsEmpty())
        ClearEmptyList();
    else
        ShowDocument();
}

void TfrmInventory::OpenTables()
{
    // FormCreate and FormShow both come here, so tables already open are left open. The header
    // table jumps to its last record only when it was closed, and otherwise keeps its place.
    if (!tblInventory->Active()) {
        tblInventory->Open();
        tblInventory->Last();
    }
    for (TTable* table : {tblInventoryDetails, tblBatches, tblHeaderDivisions})
        if (!table->Active())
            table->Open();
    // The in-memory tables must exist before the working datasets open on them. A dataset that is
    // open already is refreshed instead, since its rows may have been replaced in the database.
    PrepareWorkingCopies(*Data->database, false);
    for (TMemTable* table : {tblMInventory, tblMInventoryDetails})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
}

void TfrmInventory::PrepareWorkingCopies(TDatabase& database, bool empty)
{
    if (empty)
        PrepareInventoryWorkingCopies(database);
    else
        CreateInventoryWorkingTables(database);
}

void TfrmInventory::FormShow()
{
    if (!Data || !Data->database)
        return;
    OpenTables();
    // The first showing (again after the company was opened anew) reads the list and shows the newest.
    if (!State.FirstShowDone) {
        TfrmDocumentList& list = List();
        list.ReadRows();
        list.Rows->Last();
        tblInventory->Refresh();
        tblInventory->Last();
    }
    State.FirstShowDone = true;
    State.SaveFailed = false;
    ShowDimensionColumns();
    // If an edit is on when the window is shown again, the working copies stay in view; only the
    // department and split columns and the step buttons are brought up to date.
    if (!Editing()) {
        EnterBrowseState();
        ShowDocument();
    }
    SetPrevNext();
}

void TfrmInventory::FormClose(TCloseAction& action)
{
    (void)action;
    CloseDocumentForm();
}

void TfrmInventory::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Ctrl+N, Ctrl+S and F10 act only while their buttons are enabled, so the keyboard obeys the
    // same rules as the mouse. F10 also asks whether its button is hidden, because New and Save +
    // Add New share one place. A key not taken here stays unhandled and goes on to the field.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        Action1Execute();
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F10 && !btnSaveAndNew->isHidden() && btnSaveAndNew->isEnabled()) {
        btnSaveAndNewClick();
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        btnHelpClick();
        handled = true;
    } else if (!ctrl && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        QWidget* focus = QApplication::focusWidget();
        // A look-up field keeps the focus in a widget inside it, so the field itself and anything
        // within it both count. Enter in the department leads back to the notes and from there to
        // the first line. While the department's list is open, Enter is left to the list.
        const auto in = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
        if (in(edtComment) && cxItems->isEnabled()) {
            cxItems->FocusFirstColumn(0);
            cxItems->setFocus();
            handled = true;
        } else if (in(lstDivision) && !lstDivision->DroppedDown()) {
            edtComment->setFocus();
            handled = true;
        }
    }
}

TfrmInventoryOpen& TfrmInventory::List()
{
    // The new window is not assigned here: the code relies on its constructor setting
    // frmInventoryOpen, which the next statement follows without a test.
    if (!frmInventoryOpen)
        new TfrmInventoryOpen(this);
    return *frmInventoryOpen;
}

TfrmDocumentList& TfrmInventory::DocumentList()
{
    return List();
}

TfrmDocumentList* TfrmInventory::ExistingList() const
{
    // Null until List has made the list window. Asking here does not create it, so callers must
    // test the result.
    return frmInventoryOpen;
}

// ---------------------------------------------------------------- States

void TfrmInventory::HeaderEditorsWritable(bool writable)
{
    datDoc->SetReadOnly(!writable);
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtONr), static_cast<QLineEdit*>(edtComment)})
        e->setReadOnly(!writable);
    lstDivision->SetReadOnly(!writable);
    lstType->setEnabled(writable);
}

void TfrmInventory::EnterBrowseState()
{
    // The stored tables go behind the controls first, because ShowType at the end reads the type
    // of whichever header is shown.
    ShowStoredTables();
    BrowseBars();
    btnPrintMain->setEnabled(true);
    btnPreview->setEnabled(true);
    btnBatch->setEnabled(true);
    DetailNavigation->hide();
    ViewPanel->show();
    ShowType();
}

void TfrmInventory::editmodeClick()
{
    ListEnabled(false);
    HeaderEditorsWritable(true);
    btnRefresh->setEnabled(true);
    DetailNavigation->show();
    ViewPanel->hide();
}

void TfrmInventory::ShowWorking()
{
    // The copies have been filled in the database before this runs, so a dataset that is already
    // open must be refreshed to see the new rows. ShowType comes last, once the working header is
    // the one shown, or the box would keep the type of the document left behind.
    EditBarsStart();
    for (TMemTable* table : {tblMInventory, tblMInventoryDetails})
        if (table->Active())
            table->Refresh();
        else
            table->Open();
    tblMInventory->First();
    tblMInventoryDetails->First();
    ShowWorkingTables();
    EditBarsReady();
    editmodeClick();
    srcDetails->SetEnabled(true);
    ShowType();
}

void TfrmInventory::ShowType()
{
    const int type = HeaderValue("TYPEID").toInt();
    // A code that is not in the list gives index -1, which leaves the box blank. The split and
    // account columns depend on the type too, so they are set along with it.
    lstType->setCurrentIndex(lstType->findData(type));
    ShowSplitColumns();
}

void TfrmInventory::ShowDimensionColumns()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    const auto kept = [&db](const char* table) {
        return db.ExecuteScalar(QStringLiteral("select COUNT(*) from %1").arg(QLatin1String(table))).toInt() >
               0;
    };
    // A company keeps departments when it has one besides department 1, "none".
    const bool departments =
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from DIVISIONS where ID <> 1")).toInt() > 0;
    // With department 1 alone the count is 0, and field, caption and column all disappear; one
    // more department makes it 1 and they show. The Tab handler and the transaction print both go
    // by this field's visibility.
    lstDivision->setVisible(departments);
    lstDivision->setEnabled(departments);
    lblDivision->setVisible(departments);
    cxItems->ColumnByName(QStringLiteral("cxItemsDIVISIONID"))->SetVisible(departments);
    State.ProjectsKept = kept("PROJECTS");
    State.CostCentersKept = kept("EXPENSES");
    ShowSplitColumns();
}

void TfrmInventory::ShowSplitColumns()
{
    // A production document's lines have no splits: its cost stays within the document.
    const int type = HeaderValue("TYPEID").toInt();
    const bool production = type == InventoryType::Production;
    cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))
        ->SetVisible(State.ProjectsKept && !production);
    cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))
        ->SetVisible(State.CostCentersKept && !production);
    // A Beginning Balance's lines keep the items' stock accounts.
    TGridColumn* account = cxItems->ColumnByName(QStringLiteral("cxItemsACCOUNTID"));
    // Both settings are written at each call because the column serves one document after another.
    // A read-only cell that kept its stop would halt Tab and Enter where nothing can be typed.
    account->SetReadOnly(type == InventoryType::BeginningBalance);
    account->TabStop = type != InventoryType::BeginningBalance;
}

void TfrmInventory::ClearEmptyList()
{
    for (QToolButton* b :
         {btnEdit, btnSave, btnDelete, btnOpen, btnPrev, btnNext, btnPrintMain, btnPreview, btnBatch})
        b->setEnabled(false);
    // The caption and the total belong to the document shown before and would otherwise stay in
    // view. btnNew is not in the list above, so a first document can still be entered.
    btnBatch->setText(QString());
    srcDetails->SetEnabled(false);
    FormatTotals(0, 0, 0, 0);
    paintbox->hide();
}

void TfrmInventory::ShowDocument()
{
    if (!tblInventory->Active() || Editing())
        return;
    // The id is taken before the refresh, which may move the cursor, and is sought again
    // afterwards. If the document is gone by then, the search finds nothing and the window shows
    // the record it is left on.
    const int id = CurrentId();
    tblInventory->Refresh();
    if (id != 0)
        tblInventory->Locate(QStringLiteral("ID"), id);
    if (tblInventory->IsEmpty()) {
        ClearEmptyList();
        return;
    }
    for (TTable* table : {tblInventoryDetails, tblBatches})
        table->Refresh();
    srcDetails->SetEnabled(true);
    ShowType();
    btnBatch->setText(tblInventory->FieldByName(QStringLiteral("BATCHINFO"))->AsString().trimmed());
    TField* date = tblInventory->FieldByName(QStringLiteral("DATE"));
    // This date serves twice: for the open-year test below, and in SaveDocument as the date the
    // edit started from. A document without a date gets 0 and counts as not open.
    State.ShownDocDate = date->IsNull() ? 0 : date->AsDateTime();
    // A document of a closed year is neither edited nor deleted.
    const bool open = !date->IsNull() && Data->IsDateInOpenPeriod(State.ShownDocDate);
    btnEdit->setEnabled(open && btnNew->isEnabled());
    btnDelete->setEnabled(open && btnNew->isEnabled());
    btnOpen->setEnabled(true);
    RecalcTotals();
}

void TfrmInventory::RecalcTotals()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    double total = 0;
    // The total comes from the working lines during an edit and from the stored ones otherwise.
    // Without lines SUM gives null, which becomes 0. A figure not yet posted is not in the sum, so
    // callers post the row first.
    if (srcDetails->DataSet() == tblMInventoryDetails)
        total = db.ExecuteScalar(QStringLiteral("select SUM(LSUM) from memory.MINVENTORYDETAILS")).toDouble();
    else if (CurrentId() != 0)
        total =
            db.ExecuteScalar(QStringLiteral("select SUM(LSUM) from INVENTORYDETAILS where INVENTORYID = ?"),
                             {CurrentId()})
                .toDouble();
    FormatTotals(0, RoundMoney(total), 0, 0);
}

// ---------------------------------------------------------------- Commands

bool TfrmInventory::StartNewDocument()
{
    if (!Data || !Data->database)
        return false;
    TDatabase& db = *Data->database;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("INVENTORYJOURNALSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QLatin1String(InventoryText::NoAddRight), QStringLiteral("Data")));
        return false;
    }
    const bool shown = !tblInventory->IsEmpty();
    // Type and date of the document in view are the starting point for the new one. With an empty
    // list both are passed as 0.
    const TInventoryNewDefaults defaults =
        InventoryNewDefaults(shown ? HeaderValue("TYPEID").toInt() : 0,
                             shown && HeaderValue("DATE").isValid() && !HeaderValue("DATE").isNull()
                                 ? tblInventory->FieldByName(QStringLiteral("DATE"))->AsDateTime()
                                 : 0,
                             Date());
    QString number;
    // A refusal by the number series ends the command before anything has been touched: the list
    // filter, the working copies and State are still as they were. The number is proposed for
    // department 1, which stands for none.
    try {
        number = ProposeInventoryNumber(db, defaults.Type, 1);
    } catch (const ENumberSeriesRefused& e) {
        Say(e.Message());
        return false;
    }
    List().ClearGridFilter();
    {
        const TDocumentFlagOn setup(State.NewSetupRunning);
        NewInventoryWorkingDocument(db, defaults.Type, defaults.Date, number);
        ShowWorking();
    }
    State.NewDocument = true;
    State.Changed = false;
    // The proposal is kept apart from DOCNO because the user may type over the field. SaveDocument
    // hands it to the save together with the document.
    State.ProposedNumber = number;
    State.MemoryQueryFailed = false;
    btnBatch->setText(QString());
    // A document never saved has nothing to print yet: its printout is of the stored document.
    btnPrintMain->setEnabled(false);
    btnPreview->setEnabled(false);
    btnUp->show();
    btnDown->show();
    RecalcTotals();
    // While this timer runs btnSaveClick and btnSaveAndNewClick do nothing, so the second click of
    // a double click on Save + Add New cannot act on the document just begun.
    tmrToAvoidDoubleClick->SetEnabled(true);
    // The keys go where the frame shows them going: the first line's Item cell.
    cxItems->View()->setFocus(Qt::OtherFocusReason);
    cxItems->FocusFirstColumn(0);
    return true;
}

void TfrmInventory::lstTypeChange(int index)
{
    if (!Editing() || srcInventory->DataSet() != tblMInventory || tblMInventory->IsEmpty())
        return;
    const int type = lstType->itemData(index).toInt();
    // The type is posted at once because InventoryWorkingType reads it from the database, and the
    // item filter and the price and quantity rules go by that answer.
    SetHeaderValue("TYPEID", type);
    PostHeader();
    ShowSplitColumns();
    if (!State.NewDocument)
        return;
    // Only a new document follows its type's series; a stored one keeps its number.
    try {
        // If the series refuses, the exception comes before either assignment: the new type stays,
        // and the document keeps the number and the proposal it had.
        State.ProposedNumber =
            ProposeInventoryNumber(*Data->database, type, HeaderValue("DIVISIONID").toInt());
        SetHeaderValue("DOCNO", State.ProposedNumber);
        PostHeader();
    } catch (const ENumberSeriesRefused& e) {
        Say(e.Message());
    }
}

bool TfrmInventory::SaveDocument()
{
    if (!Data || !Data->database || !Editing())
        return false;
    TDatabase& db = *Data->database;
    // An unfinished line and the header are both posted before SaveInventory runs, since it works
    // on the database and would miss what the controls still hold.
    tblMInventoryDetails->CheckBrowseMode();
    PostHeader();
    const THourglass busy;
    TInventorySaveContext context;
    context.User = UserName();
    // A new document passes its proposed number and 0 as the start date. A stored one passes no
    // proposal and the date it had when the edit began, even if the date has been changed since.
    context.ProposedNumber = State.NewDocument ? State.ProposedNumber : QString();
    context.EditStartDate = State.NewDocument ? 0 : State.ShownDocDate;
    TField* date = tblMInventory->FieldByName(QStringLiteral("DATE"));
    context.BaseCurrencyId = Data->GetBaseCurrencyId(date->IsNull() ? Date() : date->AsDateTime());
    context.MemoryQueryFailed = State.MemoryQueryFailed;
    context.Translate = [this](const QString& text) { return T(text); };
    const TInventorySaveResult result = SaveInventory(db, context);
    State.SaveRefused = result.SaveRefused;
    State.CloseAllowed = result.CloseAllowed;
    State.IncompleteLineSeen = result.IncompleteLineSeen;
    if (!result.Saved) {
        // A refused save leaves the edit open. The copies are refreshed first, then the line
        // concerned is made current. The second step is needed by SplitLineClick below, which
        // works on the current line and would otherwise open another line's split.
        for (TMemTable* table : {tblMInventory, tblMInventoryDetails})
            if (table->Active())
                table->Refresh();
        if (result.LineId != 0)
            tblMInventoryDetails->Locate(QStringLiteral("ID"), result.LineId);
        RecalcTotals();
        for (const QString& message : result.Messages)
            Say(message);
        if (result.FocusDate)
            datDoc->setFocus();
        // A split whose total no longer matches its line opens for mending.
        if (result.Split != TInventorySplitDialog::None && isVisible())
            SplitLineClick(result.Split == TInventorySplitDialog::Projects);
        return false;
    }
    // The stored document is shown from here on; the lock goes with the edit. The document is stored
    // whatever the release does: a lock row left behind lapses like an abandoned one.
    try {
        ReleaseEditLock();
    } catch (const Exception& e) {
        LogProblem(e);
    }
    // Browsing has to be entered before ShowDocument, which returns at once during an edit. The
    // document is sought by the id the save gave back, since a new one was not in the stored table
    // until now.
    EnterBrowseState();
    List().ReadRows();
    tblInventory->Refresh();
    tblInventory->Locate(QStringLiteral("ID"), result.DocumentId);
    State.NewDocument = State.Changed = false;
    State.MemoryQueryFailed = false;
    ShowDocument();
    SetPrevNext();
    return true;
}

void TfrmInventory::doDelete()
{
    if (!Data || !Data->database || CurrentId() == 0)
        return;
    TInventoryDeleteRequest request;
    request.Id = CurrentId();
    request.Number = edtONr->text();
    request.DeleteRight =
        frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("INVENTORYJOURNALSE")) : QString();
    request.Clock = Lock->Locks.Clock;
    request.Translate = [this](const QString& text) { return T(text); };
    TInventoryDeleteResult result;
    try {
        const THourglass busy;
        // The question is handed over as a callback, so DeleteInventory decides whether and when
        // the user is asked. If it throws, the message is shown and the window stays as it was.
        result = DeleteInventory(*Data->database, request, [this] {
            return ShowDialog(T(QStringLiteral("Confirmation...")),
                              T(QLatin1String(InventorySaveText::DeleteConfirm)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    if (result.Outcome == TInventoryDeleteOutcome::Refused) {
        Say(result.Message);
        return;
    }
    // After a declined question the same document is sought again. After the other outcomes its
    // record may no longer exist, so the table stays where the refresh left it. The message for
    // Gone waits until the window shows the new state.
    const int shown = CurrentId();
    List().ReadRows();
    tblInventory->Refresh();
    if (result.Outcome == TInventoryDeleteOutcome::Declined)
        tblInventory->Locate(QStringLiteral("ID"), shown);
    if (tblInventory->IsEmpty())
        ClearEmptyList();
    else
        ShowDocument();
    SetPrevNext();
    if (result.Outcome == TInventoryDeleteOutcome::Gone)
        Say(result.Message);
}

void TfrmInventory::btnSaveClick()
{
    if (!Editing() || tmrToAvoidDoubleClick->Enabled())
        return;
    // Failure is assumed until the save has returned. If it throws, the flag stays true, and
    // btnPrevClick, btnNextClick and btnOpenClick, which read it, do not leave the document.
    // SaveCommand, where one is set, runs in place of SaveDocument.
    State.SaveFailed = true;
    PostHeader();
    State.SaveFailed = !(SaveCommand ? SaveCommand() : SaveDocument());
}

void TfrmInventory::PriceLine(int lineId, bool articleChosen)
{
    if (!Editing() || lineId == 0)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    try {
        // The event tells the pricing whether the item was chosen or only its quantity changed. An
        // exception goes no further than here: PricingFailed marks the document, and LineDone
        // still runs, so the grid shows what the working table now holds.
        PriceInventoryWorkingLine(*Data->database, lineId,
                                  articleChosen ? TInventoryPricingEvent::ArticleChosen
                                                : TInventoryPricingEvent::QuantityChanged);
        State.IncompleteLineSeen = false;
    } catch (const Exception& e) {
        PricingFailed(e);
    }
    LineDone(lineId, QString());
}

// Returns normally, so that callers can go on to LineDone and reload the grid. The mark in State
// lasts for the rest of the edit; beginning a new document or starting another edit clears it.
void TfrmInventory::PricingFailed(const Exception& e)
{
    // Nothing further is priced, and Save refuses the document until it is loaded again.
    State.MemoryQueryFailed = true;
    LogProblem(e);
    if (frmMain)
        frmMain->lblInvoiceErrorForFMJ = QStringLiteral("Error");
}

void TfrmInventory::SplitLineClick(bool projects)
{
    const int line = CurrentLineId();
    if (!Editing() || line == 0)
        return;
    TDatabase& db = *Data->database;
    if (db.ExecuteScalar(projects ? QStringLiteral("select COUNT(*) from PROJECTS")
                                  : QStringLiteral("select COUNT(*) from EXPENSES"))
            .toInt() == 0) {
        Say(T(QLatin1String(projects ? SplitText::NoProjects : SplitText::NoCostCenters)));
        return;
    }
    tblMInventoryDetails->CheckBrowseMode();
    // The figures are read from the table after the open row has been posted, so the dialog splits
    // the amount as it now stands and not the one last shown.
    const auto rows = db.ExecuteRows(QStringLiteral("select QUANTITY, LSUM, DESCRIPTION, FIRSTID from "
                                                    "memory.MINVENTORYDETAILS where ID = ?"),
                                     {line});
    if (rows.empty())
        return;
    const QVariantList& r = rows.front();
    TField* date = tblMInventory->FieldByName(QStringLiteral("DATE"));
    TfrmProjects dialog(this);
    dialog.ShowAllocation(
        projects, SplitModule::Inventory,
        InventorySplitAmount(InventoryWorkingType(db), r[0].toDouble(), r[1].toDouble(), projects),
        r[0].toDouble(), r[2].toString(), line, r[3].toInt(), date->IsNull() ? Date() : date->AsDateTime());
    dialog.ShowModal();
    if (!dialog.Saved)
        return;
    // The line keeps only the total of the split, in PROJECTSUM or EXPENSESUM. A dialog left
    // without saving has returned above, so nothing is written and Changed is not set.
    db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set %1 = ? where ID = ?")
                   .arg(projects ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
               {dialog.AmountTotal(), line});
    LineDone(line, QString());
}

void TfrmInventory::btnArvutaTootmineClick()
{
    if (!Editing() || InventoryWorkingType(*Data->database) != InventoryType::Production)
        return;
    // The line's id is taken before the computation, which covers the whole document and names no
    // line. LineDone needs it to come back to the same line after the refresh.
    const int line = CurrentLineId();
    tblMInventoryDetails->CheckBrowseMode();
    ComputeInventoryProductionCost(*Data->database);
    LineDone(line, QString());
}

void TfrmInventory::btnBatchClick()
{
    BatchPrintClick(TJournalPrintAction::Preview);
}

void TfrmInventory::BatchPrintClick(TJournalPrintAction action)
{
    if (!Data || !Data->database)
        return;
    // The transaction is read from the stored document, so an edit, also of a new document, is
    // saved first. btnSaveClick gives no result; whether it succeeded is read from the edit being
    // over.
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return; // the save said why
    }
    if (CurrentId() == 0)
        return;
    // A document without a transaction, or one whose batch belongs to another module, gives no
    // row, and the missing value becomes 0. The letter is the same one that stands in
    // InventoryWindowSetup.
    const int batch =
        Data->database
            ->ExecuteScalar(QStringLiteral("select B.ID from INVENTORY I join BATCHES B on B.ID = I.BATCHID "
                                           "where I.ID = ? and B.MODULEID = 'L'"),
                            {CurrentId()})
            .toInt();
    if (batch == 0) {
        Say(T(QLatin1String(InventorySaveText::NoTransaction)));
        return;
    }
    TJournalPrintSetup setup;
    TField* date = tblInventory->FieldByName(QStringLiteral("DATE"));
    setup.BaseCurrencyId = Data->GetBaseCurrencyId(date->IsNull() ? Date() : date->AsDateTime());
    setup.ShowDepartment = lstDivision->isVisible();
    setup.CompanyName = Data->GetCompanyName();
    setup.PrintedAt = Now();
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = [this](const QString& text) { return T(text); };
    QString path;
    if (action == TJournalPrintAction::Pdf) {
        // FilesFolder is used when it is set; otherwise the file goes to the desktop. Finding the
        // desktop may throw, and then nothing is printed.
        QString folder = FilesFolder;
        if (folder.isEmpty()) {
            try {
                folder = frmMain ? frmMain->GetDesktopFolder() : DesktopFolder();
            } catch (const Exception& e) {
                LogProblem(e);
                Say(T(QLatin1String(InventoryWindowText::PrintFailed)));
                return;
            }
        }
        // The caption is the transaction's text: cleaned to one file name in that folder.
        path = QDir(folder).filePath(CleanTransactionFileName(btnBatch->text()) + QStringLiteral(".pdf"));
    }
    // Made at the first print and held by the window, so it outlives this call and serves the next
    // print too.
    if (!BatchPrint)
        BatchPrint = std::make_unique<TJournalPrint>();
    const QString failure = RunJournalPrint(*BatchPrint, *Data->database, batch, setup, action, path);
    if (!failure.isEmpty())
        Say(failure);
}

void TfrmInventory::btnSaveAndNewClick()
{
    if (tmrToAvoidDoubleClick->Enabled())
        return;
    // A refused save leaves the edit on, and then no new document is begun, as that would
    // overwrite the working copies still holding the unsaved one.
    btnSaveClick();
    if (!Editing())
        StartNewDocument();
}

void TfrmInventory::btnEditClick()
{
    if (!btnEdit->isEnabled() || CurrentId() == 0)
        return;
    if (!EditAllowed("INVENTORYJOURNALSE"))
        return;
    const int id = CurrentId();
    const QString number = edtONr->text();
    if (!StillStored(id, number))
        return;
    // Takes the lock and gives back what was copied, the number of lines included. Nothing in the
    // window has been switched yet, so the outcomes Locked and Deleted can simply return and leave
    // it browsing.
    const TInventoryEditStart start = StartInventoryEdit(*Data->database, *Lock, id, UserName());
    if (start.Outcome == TInventoryEditOutcome::Locked)
        return;
    if (start.Outcome == TInventoryEditOutcome::Deleted) {
        TellDeleted(number);
        return;
    }
    const THourglass busy;
    State.NewDocument = false;
    State.Changed = false;
    State.MemoryQueryFailed = false;
    // This opens all the header fields, the type among them, so the restriction on the type has to
    // come after it or it would be undone.
    ShowWorking();
    // A document with lines keeps its type: its lines' accounts and stock moves follow it.
    lstType->setEnabled(start.Copy.LineCount == 0);
    const bool production = InventoryWorkingType(*Data->database) == InventoryType::Production;
    btnUp->setVisible(!production);
    btnDown->setVisible(!production);
    RecalcTotals();
    cxItems->FocusFirstColumn(0);
}

void TfrmInventory::btnCancelClick()
{
    if (!Editing())
        return;
    const THourglass busy;
    State.Navigating = true;
    // The working copies are left as they are: nothing stored was changed.
    ReleaseEditLock();
    State.NewDocument = false;
    State.SaveFailed = false;
    if (tblInventory->IsEmpty())
        ClearEmptyList();
    else
        ShowDocument();
    SetPrevNext();
    State.Navigating = false;
}

void TfrmInventory::btnPrevClick()
{
    State.Navigating = true;
    // A save that did not go through is read from State.SaveFailed, and the window then stays on
    // its document. btnNextClick works in the same way with a step of 1 instead of -1.
    AskSaveChanges();
    if (State.SaveFailed) {
        State.Navigating = false;
        return;
    }
    StepInList(-1);
    CheckReachedLines();
}

void TfrmInventory::btnNextClick()
{
    State.Navigating = true;
    AskSaveChanges();
    if (State.SaveFailed) {
        State.Navigating = false;
        return;
    }
    StepInList(1);
    CheckReachedLines();
}

void TfrmInventory::CheckReachedLines()
{
    // A stored document always has lines: one without them was changed by another user meanwhile.
    if (CurrentId() == 0 ||
        Data->database
                ->ExecuteScalar(QStringLiteral("select COUNT(*) from INVENTORYDETAILS where INVENTORYID = ?"),
                                {CurrentId()})
                .toInt() > 0)
        return;
    Say(T(QLatin1String(InventoryText::ListChanged)));
    const THourglass busy;
    tblInventory->Refresh();
    List().ReadRows();
    SetPrevNext();
}

void TfrmInventory::btnOpenClick()
{
    AskSaveChanges();
    if (State.SaveFailed)
        return;
    ShowList();
}

void TfrmInventory::PrintClick(bool preview)
{
    // A new document is turned away here, while an edit of a stored one is saved and then printed.
    // BatchPrintClick differs in that it saves a new document as well.
    if (!Data || !Data->database || CurrentId() == 0 || (Editing() && State.NewDocument))
        return;
    // The printout shows the stored document; a new one is not stored before it is saved.
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return; // the save said why
    }
    PrintInventoryDocument(*this, *Data->database, CurrentId(), T(QLatin1String(InventoryWindowCaption)),
                           preview ? TInventoryPrintOutput::Preview : TInventoryPrintOutput::Print,
                           [this](const QString& text) { return T(text); });
}

// ---------------------------------------------------------------- Lines

int TfrmInventory::CurrentLineId() const
{
    // 0 stands for no line. Most callers stop on it; btnInsertNewRowClick passes it on, since an
    // empty grid has no line to insert by.
    if (!tblMInventoryDetails->Active() || tblMInventoryDetails->IsEmpty())
        return 0;
    return tblMInventoryDetails->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmInventory::LineDone(int lineId, const QString& refusal)
{
    // The line commands end here. The refresh may move the cursor, so the line is sought again by
    // its id, and the total is renewed even when a refusal is to be told. A refusal returns before
    // Changed is set.
    tblMInventoryDetails->Refresh();
    const bool found = lineId != 0 && tblMInventoryDetails->Locate(QStringLiteral("ID"), lineId);
    RecalcTotals();
    if (!refusal.isEmpty()) {
        Say(T(refusal));
        return;
    }
    State.Changed = true;
    // Figures the line took from elsewhere (the chosen item's price, its cost) are judged as the save
    // judges them, and told at the line.
    if (!found)
        return;
    const auto figure = [this](const char* field) {
        return tblMInventoryDetails->FieldByName(QLatin1String(field))->AsFloat();
    };
    // The message undoes nothing: the figures stay in the line for the user to correct, and the
    // save judges them again. RecNo counts from 1, like the line numbers in the other messages.
    const QString figures =
        InventoryLineFiguresRefusal(tblMInventoryDetails->RecNo(), figure("QUANTITY"), figure("PRICE"),
                                    figure("LSUM"), [this](const QString& text) { return T(text); });
    if (!figures.isEmpty())
        Say(figures);
}

bool TfrmInventory::FiguresRefused(double quantity, double price)
{
    const QString refusal = InventoryEntryFiguresRefusal(cxItems->FocusedRow() + 1, quantity, price,
                                                         [this](const QString& text) { return T(text); });
    if (!refusal.isEmpty())
        Say(refusal);
    return !refusal.isEmpty();
}

void TfrmInventory::btnInsertNewRowClick()
{
    if (!Editing())
        return;
    tblMInventoryDetails->CheckBrowseMode();
    const TInventoryLineCommand done = InsertInventoryLine(*Data->database, CurrentLineId());
    // The grid's updates are held while LineDone reloads the rows and finds the new one. The focus
    // moves to it only after they are released, and only if the insertion was not refused.
    cxItems->BeginUpdate();
    LineDone(done.LineId, done.Refusal);
    cxItems->EndUpdate();
    if (done.Refusal.isEmpty())
        cxItems->FocusFirstColumn(cxItems->FocusedRow());
}

void TfrmInventory::btnDelRowClick()
{
    if (!Editing() || CurrentLineId() == 0)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    TDatabase& db = *Data->database;
    // Read after the row has been posted. The check below compares it with the first working line,
    // and its test for an empty list must stand before front, which may not be called on an empty
    // container.
    const int line = CurrentLineId();
    // The produced item's line stays: the document is about it.
    if (InventoryWorkingType(db) == InventoryType::Production && !InventoryWorkingLines(db).empty() &&
        InventoryWorkingLines(db).front().Id == line) {
        Say(T(QLatin1String(InventoryText::FirstProductionDelete)));
        return;
    }
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != TfrmDialog::ButtonResult(0))
        return;
    const THourglass busy;
    TInventoryLineCommand done;
    try {
        // Removing a line can fail in the pricing just as PriceLine can, and it is answered in the
        // same way: the document is marked and the grid is still reloaded.
        done = DeleteInventoryLine(db, line);
        State.IncompleteLineSeen = false;
    } catch (const Exception& e) {
        PricingFailed(e);
    }
    LineDone(done.LineId, done.Refusal);
}

// ---------------------------------------------------------------- Typing the lines

void TfrmInventory::doEditGrid()
{
    // Runs as the focus leaves the grid. During browsing, or in an empty grid, there is no working
    // line to finish, and it returns without marking the document as changed.
    const int line = CurrentLineId();
    if (!Editing() || line == 0 || srcDetails->DataSet() != tblMInventoryDetails)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    ApplyInventoryAmount(*Data->database, line);
    LineDone(line, QString());
}

void TfrmInventory::LineValueChanged(bool quantity)
{
    const int line = CurrentLineId();
    if (!Editing() || line == 0 || srcDetails->DataSet() != tblMInventoryDetails)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    TDatabase& db = *Data->database;
    // The amount is renewed first, whichever cell changed. After a new quantity
    // InventoryQuantityFollowUp says whether the line has to be priced; PriceLine then calls
    // LineDone itself, hence the return. A new price in a production document alters its cost, so
    // that is computed again.
    ApplyInventoryAmount(db, line);
    if (quantity) {
        if (InventoryQuantityFollowUp(db, line)) {
            PriceLine(line, false);
            return;
        }
    } else if (InventoryWorkingType(db) == InventoryType::Production) {
        ComputeInventoryProductionCost(db);
    }
    LineDone(line, QString());
}

bool TfrmInventory::CanChangePrice() const
{
    if (!Editing() || tblMInventoryDetails->IsEmpty())
        return false;
    // This is the same rule that colours the price cell in BuildLineEditing, here asked for the
    // focused row, so a cell shown as closed also refuses what is typed.
    const int row = cxItems->FocusedRow();
    return InventoryCanChangePrice(InventoryWorkingType(*Data->database),
                                   cxItems->RowValue(row, QStringLiteral("QUANTITY")).toDouble(),
                                   cxItems->RowValue(row, QStringLiteral("ARTICLETYPEID")).toInt());
}

void TfrmInventory::ApplyArticle()
{
    // Taken off before any of the returns below, so the shared item table is whole again whatever
    // becomes of the choice.
    if (Data && Data->tblArticles)
        Data->tblArticles->SetFiltered(false);
    // A tag other than 0 was set by HoldItemDropDown: this one change is passed over and the tag
    // is cleared, so the next choice fills its line again.
    if (State.ItemQuickAddTag != 0) {
        State.ItemQuickAddTag = 0;
        return;
    }
    const int line = CurrentLineId();
    if (!Editing() || line == 0 || srcDetails->DataSet() != tblMInventoryDetails)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    const int article = tblMInventoryDetails->FieldByName(QStringLiteral("ARTICLEID"))->AsInteger();
    if (IsNoArticle(article))
        return;
    TDatabase& db = *Data->database;
    // An accepted item goes one of two ways. Where IssuePricing is set, PriceLine prices the line
    // and ends with LineDone. Otherwise the line is finished here, after the cost of a production
    // document has been computed again. A refused item skips both, and LineDone tells why.
    const TInventoryArticleChoice choice = ApplyInventoryArticle(db, line, article);
    if (choice.Refusal.isEmpty()) {
        if (choice.IssuePricing) {
            PriceLine(line, true);
            return;
        }
        if (InventoryWorkingType(db) == InventoryType::Production)
            ComputeInventoryProductionCost(db);
    }
    LineDone(line, choice.Refusal);
}

void TfrmInventory::HoldItemDropDown()
{
    State.ItemQuickAddTag = 11;
}

bool TfrmInventory::InventoryTypeChangeable() const
{
    // Only a production material may be a service or a non-stock item.
    return Editing() && Data && Data->database &&
           InventoryWorkingType(*Data->database) == InventoryType::Production && cxItems->FocusedRow() > 0;
}

void TfrmInventory::PutItem(int itemId)
{
    // Cleared first, because ApplyArticle at the end would otherwise take this item for a held one
    // and leave the line unfilled.
    State.ItemQuickAddTag = 0;
    if (!Editing() || srcDetails->DataSet() != tblMInventoryDetails)
        return;
    if (tblMInventoryDetails->IsEmpty())
        btnInsertNewRowClick();
    const int line = CurrentLineId();
    if (line == 0)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    // A stored line keeps its item; the new item waits in the list for a line of its own.
    if (tblMInventoryDetails->FieldByName(QStringLiteral("vanaartikkel"))->AsString() == QLatin1String("X")) {
        Say(T(QLatin1String(InventoryText::StoredItem)));
        return;
    }
    Data->database->Execute(QStringLiteral("update memory.MINVENTORYDETAILS set ARTICLEID = ? where ID = ?"),
                            {itemId, line});
    // The item was written in the database behind the dataset's back. ApplyArticle reads ARTICLEID
    // from the dataset's current row, so the rows must be reloaded and this line made current
    // first.
    tblMInventoryDetails->Refresh();
    tblMInventoryDetails->Locate(QStringLiteral("ID"), line);
    ApplyArticle();
}

bool TfrmInventory::cxItemsEditing(TGridColumn* column)
{
    if (!Editing() || !column || srcDetails->DataSet() != tblMInventoryDetails)
        return false;
    // The type is chosen before the lines: once a cell is edited it stays.
    lstType->setEnabled(false);
    const bool production = InventoryWorkingType(*Data->database) == InventoryType::Production;
    btnUp->setVisible(!production);
    btnDown->setVisible(!production);
    // For the other columns this is enough; what may be put into them is judged by their own
    // validation once something has been typed.
    if (column->objectName() != QLatin1String("cxItemsARTICLEID"))
        return true;
    // A line without an item opens the item list at once.
    column->DropDownOnEdit =
        tblMInventoryDetails->IsEmpty() ||
        IsNoArticle(tblMInventoryDetails->FieldByName(QStringLiteral("ARTICLEID"))->AsInteger());
    // The item list stays closed while the quick-add's item card is open.
    if (frmMain && frmMain->QuickAddItemActive)
        return false;
    if (!tblMInventoryDetails->IsEmpty() &&
        tblMInventoryDetails->FieldByName(QStringLiteral("vanaartikkel"))->AsString() == QLatin1String("X")) {
        Say(T(QLatin1String(InventoryText::StoredItem)));
        return false;
    }
    return true;
}

bool TfrmInventory::cxItemsKeyDown(int key, bool editorOpen)
{
    if (!Editing() || srcDetails->DataSet() != tblMInventoryDetails)
        return false;
    // The first key pressed in an empty grid makes a line and is then passed on, so that it can
    // act in that line.
    if (tblMInventoryDetails->IsEmpty()) {
        btnInsertNewRowClick();
        return false;
    }
    if (editorOpen && (key == Qt::Key_PageDown || key == Qt::Key_PageUp)) {
        // Page keys step one line in an open cell, as the arrows do.
        const int row = cxItems->FocusedRow() + (key == Qt::Key_PageDown ? 1 : -1);
        // At either end the key is swallowed: Page Up on row 0 would give -1. Answering true keeps
        // the open cell from acting on it.
        if (row < 0 || row >= tblMInventoryDetails->RecordCount())
            return true;
        TGridColumn* column = cxItems->FocusedColumn();
        // The typed value is posted before the row changes, so that it goes into its own line. The
        // column is remembered and set again, which keeps the user in the same field from line to
        // line.
        cxItems->PostEditor();
        cxItems->SetFocusedRow(row);
        if (column)
            cxItems->SetFocusedColumn(column);
        return true;
    }
    if (key != Qt::Key_Tab && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // The line ends at the amount (which takes no stop of its own) or at its last stop: the keys go
    // on to the next line, or to a new one after the last.
    TGridColumn* column = cxItems->FocusedColumn();
    if (!column)
        return false;
    const QList<TGridColumn*> columns = cxItems->Columns();
    bool lineEnd = column->objectName() == QLatin1String("cxItemsLSUM");
    if (!lineEnd) {
        lineEnd = true;
        // Looks to the right for the next visible stop, giving up at the amount. From the price
        // the amount comes next, so the line ends there. From the department the account may
        // follow as a stop, so the line goes on and the grid moves by itself.
        for (qsizetype i = columns.indexOf(column) + 1; i < columns.size(); ++i) {
            TGridColumn* c = columns[i];
            if (!c->Visible())
                continue;
            if (c->objectName() == QLatin1String("cxItemsLSUM"))
                break;
            if (c->TabStop) {
                lineEnd = false;
                break;
            }
        }
    }
    if (!lineEnd)
        return false;
    // Posting can run the validation and the pricing, which reload the rows, so the row number is
    // read afterwards. With three lines, row 2 is the last and a new line is added; from row 1 the
    // focus goes to row 2.
    cxItems->PostEditor();
    const int row = cxItems->FocusedRow();
    if (row >= tblMInventoryDetails->RecordCount() - 1)
        btnInsertNewRowClick();
    else
        cxItems->FocusFirstColumn(row + 1);
    return true;
}

void TfrmInventory::btnUpClick()
{
    if (!Editing() || CurrentLineId() == 0)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    const int id = CurrentLineId();
    // The id stays with the line while its position changes, so LineDone finds the same line at
    // its new place and the button can be pressed again to move it further.
    const TInventoryLineCommand done = MoveInventoryLine(*Data->database, id, -1);
    LineDone(id, done.Refusal);
}

void TfrmInventory::btnDownClick()
{
    if (!Editing() || CurrentLineId() == 0)
        return;
    tblMInventoryDetails->CheckBrowseMode();
    const int id = CurrentLineId();
    // Nothing here tests for the last line: whatever MoveInventoryLine answers in Refusal is told
    // by LineDone, and the line stays current either way.
    const TInventoryLineCommand done = MoveInventoryLine(*Data->database, id, 1);
    LineDone(id, done.Refusal);
}
