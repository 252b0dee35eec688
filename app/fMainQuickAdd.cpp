// The main window's part in quick-add: the strips below the shared look-up views' lists, the click
// that opens a card for a new customer, vendor or item and puts the saved record into the document,
// and the look of the shared views (hidden columns, the items' quantity cells, the report lines).

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "app/uRights.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>

namespace {

// A strip below a drop-down's list; a click runs OnClick (none: the strip does nothing).
class TQuickAddStripLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click may end the drop-down the strip lies in, and with it the strip.
        const QPointer<QLabel> self = this;
        if (event->button() == Qt::LeftButton && OnClick && rect().contains(event->position().toPoint()))
            OnClick();
        if (self)
            QLabel::mouseReleaseEvent(event);
    }
};

// The shared views' hidden columns, after the visible ones.
struct TViewHiddenColumns {
    const char* View;
    std::initializer_list<const char*> Fields;
};
const TViewHiddenColumns LookupHiddenColumns[] = {
    {"layGrid_Currencies", {"ID"}},
    {"layGrid_Accounts", {"ID", "ISPARENT", "TYPEID", "CPrequired", "iswhat"}},
    {"layGrid_Divisions", {"ID"}},
    {"layTempBilKir", {"REPORTID", "TYPEID", "NR"}},
    {"layGrid_BatchCodes", {"ID"}},
    {"layGrid_Combo", {"Type", "Deleted"}},
    {"layGrid_Customers",
     {"Contact", "CACCOUNT", "AutoInc", "Email", "CACCOUNTID", "CPPAccountID", "Paymentterm_days",
      "INVOICEFORM", "BusinessNo", "VATREG"}},
    {"layGrid_VendorsTaxCollectors",
     {"Contact", "VACCOUNT", "AutoInc", "Email", "VACCOUNTID", "VPPAccountID", "Paymentterm_days",
      "BusinessNo", "VATREG", "ISTAXCOLLECTOR"}},
    {"layGrid_Projects", {"ID", "ISACTIVE", "ENDED"}},
    {"layGrid_Expences", {"ID"}},
    {"layGrid_Articles", {"ID", "TYPEID", "ACTIVEIN"}},
    {"layGrid_Comments", {"ID"}},
    {"layGrid_Cash", {"CASHTYPE", "ID", "ACCOUNTID"}},
    {"layGrid_Taxes",
     {"ID", "TAX", "SALESACCOUNTID", "PURCHASEACCOUNT", "SALESACCOUNT", "PURCHASEACCOUNTID", "TAXTYPEID"}},
    {"layGrid_CashI", {"ID", "CASHTYPE", "ACTIVEIN"}},
    {"layGrid_CashB", {"ID", "CASHTYPE", "ACTIVEIN"}},
    {"layGrid_Banks", {"ID", "ACCOUNTID", "ACTIVEIN"}},
    {"layGrid_InvArticles", {"ID", "TYPEID", "ACTIVEIN"}},
    {"layGrid_GroupsVendors", {"ID", "TUNNUS", "TYPEID"}},
    {"layGrid_GroupsCustomers", {"ID", "TUNNUS", "TYPEID"}},
    {"layGrid_GroupsItems", {"ID", "TUNNUS", "TYPEID"}},
    {"layGrid_SalesTaxCodes", {"ID", "LASTRATE"}},
    {"layGrid_SalesTaxGroups", {"ID"}},
    {"layGrid_PaymentTypes",
     {"ID", "BANKACCOUNTNR", "DESCRIPTION", "ACCOUNTID", "CURRENCYID", "ISPRINTED", "PAYMENTNR", "SUBTYPEID",
      "INCOMINGNR", "OUTGOINGNR"}},
    {"layGrid_PaymentTypesBankAccount",
     {"ID", "BANKACCOUNTNR", "TYPEID", "DESCRIPTION", "ACCOUNTID", "CURRENCYID", "ISPRINTED", "PAYMENTNR",
      "SUBTYPEID", "INCOMINGNR", "OUTGOINGNR"}},
    {"layGrid_TaxCollectors", {"AutoInc"}},
    {"layTempCashFlowDesc", {"REPORTID", "ID", "NR"}},
    {"layGrid_VendorsOnly", {"AutoInc"}},
    {"layGrid_Cash2", {"ID", "CASHTYPE", "ACCOUNTID", "CURRENCYID", "ACTIVEIN"}},
    {"layGrid_Banks2", {"ID", "ACCOUNTID", "CURRENCYID", "ACTIVEIN"}},
};

const char* const QuickAddQuantityField = "STOCKQUANTITY";

bool IsStockQuantityColumn(const TGridColumn* column)
{
    return column &&
           column->FieldName().compare(QLatin1String(QuickAddQuantityField), Qt::CaseInsensitive) == 0;
}

// The items' "Quantity" column: hidden (windows that need it show it), text and colour by the type.
void AddStockQuantityColumn(TGridView& view)
{
    TGridView::TColumn& column =
        view.AddColumn(view.objectName() + QLatin1String(QuickAddQuantityField),
                       QLatin1String(QuickAddQuantityField), QStringLiteral("Quantity"), 100, false);
    column.OnGetDisplayText = [](TGridColumn* c, int row, QString& text) {
        text = StockQuantityText(c->Grid()->RowValue(row, QStringLiteral("TYPEID")),
                                 c->Grid()->RowValue(row, QLatin1String(QuickAddQuantityField)).toDouble());
    };
    view.OnCellStyle = [](TDBGrid* grid, int row, TGridColumn* c, QColor& background, QColor&, QFont&) {
        if (IsStockQuantityColumn(c) && IsStockQuantityShown(grid->RowValue(row, QStringLiteral("TYPEID"))))
            background = QApplication::palette().color(QPalette::ToolTipBase);
    };
}

// A report line that carries no accounts (type other than 2) is drawn like a disabled row.
void StyleReportLines(TGridView& view)
{
    view.OnCellStyle = [](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor& text,
                          QFont& font) {
        bool ok = false;
        if (grid->RowValue(row, QStringLiteral("TYPEID")).toInt(&ok) == 2 && ok)
            return;
        background = QApplication::palette().color(QPalette::Button);
        text = QApplication::palette().color(QPalette::WindowText);
        font = QFont(QStringLiteral("Tahoma"), 8);
    };
}

QString QuickAddUserRight(const char* field)
{
    return frmUserLogin ? frmUserLogin->UserValue(QLatin1String(field)) : QString();
}

// Says that a card is not there yet, rather than pretending to add anything.
void SayCardNotAvailable(TQuickAddKind kind)
{
    const char* text = kind == TQuickAddKind::Item     ? "The item card is not available"
                       : kind == TQuickAddKind::Vendor ? "The vendor card is not available"
                                                       : "The customer card is not available";
    ShowInMessageWindow(TranslateMain(QLatin1String(text)));
}

// Clears the flag however the item action ends.
class TQuickAddItemActiveGuard {
public:
    explicit TQuickAddItemActiveGuard(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TQuickAddItemActiveGuard() { FFlag = false; }
    TQuickAddItemActiveGuard(const TQuickAddItemActiveGuard&) = delete;
    TQuickAddItemActiveGuard& operator=(const TQuickAddItemActiveGuard&) = delete;

private:
    bool& FFlag;
};

} // namespace

void TfrmMain::SetupLookupViewColumns()
{
    for (const TViewHiddenColumns& row : LookupHiddenColumns) {
        TGridView* view = View(QLatin1String(row.View));
        if (!view)
            continue;
        for (const char* field : row.Fields)
            if (!view->ColumnByField(QLatin1String(field)))
                view->AddColumn(view->objectName() + QLatin1String(field), QLatin1String(field),
                                QLatin1String(field), 100, false);
    }
    for (const char* name : {"layGrid_Articles", "layGrid_InvArticles"})
        if (TGridView* view = View(QLatin1String(name)))
            AddStockQuantityColumn(*view);
    if (TGridView* view = View(QStringLiteral("layTempBilKir")))
        StyleReportLines(*view);
}

QWidget* TfrmMain::QuickAddStrip(int slot) const
{
    return slot >= 0 && slot < QuickAddSlotCount ? FQuickAddStrips[slot].data() : nullptr;
}

void TfrmMain::ShowQuickAddPanel(const QString& key)
{
    const TQuickAddStripRow* row = QuickAddStripOfKey(key);
    if (!row)
        return;
    // One strip per slot: the previous one goes first, even while its drop-down is still down.
    delete FQuickAddStrips[row->Slot].data();
    FQuickAddStrips[row->Slot] = nullptr;
    // The strip goes below the list that is dropping down: a header box's, a grid cell's, or the
    // shared view's wherever it is down; all of them list the view's rows.
    TDBLookupBox* box = TDBLookupBox::DroppingDown();
    TGridView* view = View(QLatin1String(row->View));
    if (!(box && box->DropDownContainer()) && !(view && view->DropDownContainer()))
        return;
    auto* strip = new TQuickAddStripLabel(this);
    strip->setObjectName(QStringLiteral("QuickAdd%1").arg(row->Slot));
    SetTag(strip, row->Tag);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, QColor(Qt::blue));
    strip->setPalette(palette);
    QFont font = strip->font();
    font.setUnderline(true);
    strip->setFont(font);
    strip->setAlignment(Qt::AlignCenter);
    strip->setMinimumHeight(18);
    const bool inert = !*row->Text;
    strip->setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (!inert) {
        strip->setText(TranslateMain(QLatin1String(row->Text)));
        const int tag = row->Tag;
        strip->OnClick = [this, tag, strip] {
            // The new item goes into the line the list was opened for: the list goes first, so
            // that its cell does not write back its old item when it closes.
            if (QuickAddKindOfTag(tag) == TQuickAddKind::Item)
                if (TDBLookupBox* list = TDBLookupBox::OfDropDownWidget(strip))
                    list->CloseUp(false);
            Panel1Click(tag);
        };
    }
    if (box && box->DropDownContainer())
        box->AddToDropDown(strip);
    else
        view->AddToDropDown(strip);
    FQuickAddStrips[row->Slot] = strip;
}

void TfrmMain::Panel1Click(int tag)
{
    const TQuickAddKind kind = QuickAddKindOfTag(tag);
    if (kind == TQuickAddKind::None)
        return;
    if (IsPaymentStripTag(tag)) {
        // The clicked strip is among them: they go once this click has been handled.
        for (TQuickAddSlot slot : PaymentStripSlots)
            if (QWidget* strip = FQuickAddStrips[slot].data()) {
                FQuickAddStrips[slot] = nullptr;
                strip->deleteLater();
            }
    }
    if (tag == 1 || IsPaymentStripTag(tag)) {
        if (QuickAddHooks.CloseDropDown)
            QuickAddHooks.CloseDropDown(tag);
    }
    if (kind == TQuickAddKind::Item)
        QuickAddItem(tag);
    else
        QuickAddPartner(tag, kind == TQuickAddKind::Vendor);
}

void TfrmMain::QuickAddPartner(int tag, bool vendor)
{
    const TQuickAddKind kind = vendor ? TQuickAddKind::Vendor : TQuickAddKind::Customer;
    if (RightDenied(QuickAddUserRight(QuickAddRightField(kind)))) {
        ShowInMessageWindow(TranslateMain(QLatin1String(QuickAddRefusalText(kind))));
        return;
    }
    if (!QuickAddHooks.OpenPartnerCard || !Data || !Data->database) {
        SayCardNotAvailable(kind);
        return;
    }
    TDatabase& db = *Data->database;
    const QString country = Localization ? Localization->CountryCode() : QString();
    TMemTable row;
    PrepareNewPartnerRow(row, vendor,
                         NewPartnerDefaults(db, vendor, Data->GetBaseCurrencyId(Date()), country));
    const std::optional<int> saved = QuickAddHooks.OpenPartnerCard(vendor, row);
    row.Close();
    if (saved && QuickAddHooks.PutPartner)
        QuickAddHooks.PutPartner(tag, *saved);
}

std::optional<int> TfrmMain::QuickAddTaxAccount()
{
    if (RightDenied(QuickAddUserRight(QuickAddRightField(TQuickAddKind::Vendor)))) {
        ShowInMessageWindow(TranslateMain(QLatin1String(QuickAddRefusalText(TQuickAddKind::Vendor))));
        return std::nullopt;
    }
    if (!QuickAddHooks.OpenPartnerCard || !Data || !Data->database) {
        SayCardNotAvailable(TQuickAddKind::Vendor);
        return std::nullopt;
    }
    TMemTable row;
    PrepareNewPartnerRow(row, true,
                         NewPartnerDefaults(*Data->database, true, Data->GetBaseCurrencyId(Date()),
                                            Localization ? Localization->CountryCode() : QString()));
    row.FieldByName(QStringLiteral("ISTAXCOLLECTOR"))->SetAsBoolean(true);
    row.Post();
    row.Edit();
    const std::optional<int> saved = QuickAddHooks.OpenPartnerCard(true, row);
    row.Close();
    return saved;
}

void TfrmMain::QuickAddItem(int tag)
{
    if (QuickAddHooks.HoldItemDropDown)
        QuickAddHooks.HoldItemDropDown(tag);
    if (RightDenied(QuickAddUserRight(QuickAddRightField(TQuickAddKind::Item)))) {
        ShowInMessageWindow(TranslateMain(QLatin1String(NoItemRightText)));
        return;
    }
    if (!QuickAddHooks.OpenItemCard || !Data || !Data->database) {
        SayCardNotAvailable(TQuickAddKind::Item);
        return;
    }
    TDatabase& db = *Data->database;
    const bool inventory = tag == 5;
    TQuickAddItemCard card;
    card.Texts = QuickAddItemTexts(db, inventory, TranslateMain(QStringLiteral("Item / Service Detail")));
    card.Context = tag == 3 ? 0 : tag == 4 ? 1 : 2;
    card.InventoryItem = inventory;
    card.TypeChangeable =
        !inventory || (QuickAddHooks.InventoryTypeChangeable && QuickAddHooks.InventoryTypeChangeable());
    TQuickAddItemActiveGuard active(QuickAddItemActive);
    int id = 0;
    // A save that fails shows why and opens the card again with what was typed, until it saves or
    // the user cancels the card.
    for (;;) {
        const std::optional<QStringList> returned = QuickAddHooks.OpenItemCard(card);
        if (!returned)
            return;
        try {
            id = SaveQuickAddedItem(db, *returned);
            break;
        } catch (const Exception& e) {
            LogProblem(e);
            ShowInMessageWindow(e.Message());
            card.Texts = *returned;
        }
    }
    for (TTable* table : {Data->tblArticles, Data->tblInventoryArticle, Data->tblAccounts})
        if (table && table->Active())
            table->Refresh();
    if (QuickAddHooks.DocumentCanSave && QuickAddHooks.DocumentCanSave(tag) && QuickAddHooks.PutItem)
        QuickAddHooks.PutItem(tag, id);
}
