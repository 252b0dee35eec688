/*
 * Shows the item register in a grid and runs adding, changing and deleting from its buttons.
 * FormCreate opens the table and sets up the columns, and activation filters the rows by the main
 * window's mode. Adding and changing fill a card with a list of texts, show it in a loop until the
 * write succeeds or the user cancels, and then go through AfterChange, which brings the list, the
 * accounts and the buttons up to date. The quick-add function at the end uses the same card but
 * writes nothing and hands the texts back to its caller.
 */
#include "inventory/fArticles.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "inventory/fEditArticles.h"
#include "inventory/uArticleCard.h"
#include "inventory/uArticles.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>

namespace {

const char* const ArticlesSection = "Articles";

// Shows the card until it is cancelled or what it returned is stored; a write that fails shows why
// and opens the card again with what was typed. The stored item's ID, 0 when cancelled.
int ArticlesRunCard(TfrmEditArticles& card, const std::function<int(const QStringList&)>& write)
{
    // A cancel or a write that succeeds ends the loop; an exception other than EDatabaseError
    // passes on to the caller.
    for (;;) {
        card.ShowModal();
        if (!card.Saved)
            return 0;
        try {
            return write(card.Values);
        } catch (const EDatabaseError& e) {
            LogProblem(e);
            ShowInMessageWindow(Data ? Data->TranslateText(e.Message(), QLatin1String(ArticlesSection))
                                     : e.Message());
            // A copy is needed: SetAccountIds empties the card's Values before it reads the list
            // it is given.
            QStringList typed = card.Values;
            // SetAccountIds also sets the window caption from the list, so the present caption
            // goes into it. It clears Saved as well, so closing the reopened card without OK
            // counts as a cancel.
            typed[ItemCardText::Caption] = card.Caption();
            card.SetAccountIds(typed);
        }
    }
}

} // namespace

TfrmArticles::TfrmArticles(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmArticles"), QStringLiteral("Items and Services"),
                               QLatin1String(ArticlesSection), QStringLiteral("g_articles.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("66"),
                               QStringLiteral("ITEMSANDSERVICES"), QStringLiteral("CODE")})
{
    tblArticles = new TTable(Data ? Data->database : nullptr, QStringLiteral("ARTICLES"), this);
    tblArticles->setObjectName(QStringLiteral("tblArticles"));
    tblArticles->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblArticles);
    CreateForm();
}

TfrmArticles::~TfrmArticles() = default;

void TfrmArticles::FormCreate()
{
    tblArticles->Open();
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
        const char* Format;
    } columns[] = {{"colCode", "CODE", "Code", ""},
                   {"colName", "NAME", "Name", ""},
                   {"colType", "TYPEID", "Type", ""},
                   {"colActiveIn", "ACTIVEIN", "Active In", ""},
                   {"colMethod", "METHODID", "Costing Method", ""},
                   {"colUnit", "UNIT", "Unit", ""},
                   {"colSalesPrice", "SALESPRICE", "Sales Price", ",0.00"},
                   {"colLastPurchasePrice", "LASTPURCHASEPRICE", "Last Purchase Price", ",0.00"},
                   {"colStockPrice", "STOCKPRICE", "Unit Cost", ",0.000"},
                   {"colStockQuantity", "STOCKQUANTITY", "Qty in Hand", ",0.000"},
                   {"colStockTotal", "STOCKTOTAL", "Inventory Value", ",0.00"},
                   {"colSalesAccount", "PROFITACCOUNTID", "Sales Account", ""},
                   {"colCostAccount", "LOSSACCOUNTID", "Cost / Inventory Account", ""},
                   {"colCostOfSalesAccount", "COSTACCOUNTID", "Cost of Sales Account", ""},
                   {"colVat", "TAXID", "VAT", ""},
                   {"colGroup", "GROUPID", "Item Group:", ""},
                   {"colRate", "ALERATE", "Discount Rate", "0.00%"},
                   {"colId", "ID", "ID", ""}};
    for (const auto& c : columns) {
        TGridColumn* column =
            Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
        if (*c.Format)
            column->SetDisplayFormat(QLatin1String(c.Format));
    }
    // The accounts, the VAT rate and the group show their codes.
    const auto lookup = [this](const char* name, TTable* list) {
        // Without the list the column stays as it is and shows the bare id.
        if (!list)
            return;
        TGridColumn* column = Grid->ColumnByName(QLatin1String(name));
        column->SetKind(TColumnKind::ckLookup);
        column->ListDataSet = list;
        column->ListKeyField = QStringLiteral("ID");
        column->ListFieldName = QStringLiteral("CODE");
    };
    if (Data) {
        for (const char* name : {"colSalesAccount", "colCostAccount", "colCostOfSalesAccount"})
            lookup(name, Data->tblAccounts);
        lookup("colVat", Data->tblTaxes);
        lookup("colGroup", Data->tblGroupsItems);
    }
    // The type, Active In and method show their translated texts; an empty rate shows 0.00%.
    const auto choice = [this](const char* name, auto& choices) {
        // The handler stays with the grid after this method ends; the choices are held by
        // reference, so they have to be arrays that live as long as the grid.
        Grid->ColumnByName(QLatin1String(name))->OnGetDisplayText = [this, &choices](TGridColumn* column,
                                                                                     int row, QString& text) {
            const char* shown = ItemChoiceText(choices, Grid->RowValue(row, column->FieldName()));
            // An empty text and the single blank of an unset choice go out as they are, with no
            // look-up of a translation.
            text = *shown && QLatin1String(shown) != QLatin1String(" ") ? T(QLatin1String(shown))
                                                                        : QLatin1String(shown);
        };
    };
    choice("colType", ItemTypeChoices);
    choice("colActiveIn", ItemActiveInChoices);
    choice("colMethod", ItemMethodChoices);
    Grid->ColumnByName(QStringLiteral("colRate"))->OnGetDisplayText = [](TGridColumn*, int, QString& text) {
        if (text.isEmpty())
            text = QStringLiteral("0.00%");
    };
    // Stock items stand out from services and plain items, but not on the selected row.
    Grid->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor&, QFont&) {
        // TYPEID 1 is the stock item; the focused row is left out so that its selection colour
        // stays visible.
        if (row != grid->FocusedRow() && grid->RowValue(row, QStringLiteral("TYPEID")).toInt() == 1)
            background = QApplication::palette().color(QPalette::ToolTipBase);
    };
    Grid->ColumnByName(QStringLiteral("colId"))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
    // Under the count of codes: the value of the stock.
    TGridSummary value;
    value.Kind = TSummaryKind::skSum;
    value.FieldName = QStringLiteral("STOCKTOTAL");
    value.Format = QStringLiteral(",0.00");
    Grid->AddSummary(value);
    Grid->SetFooterVisible(true);
}

void TfrmArticles::FormShow()
{
    if (tblArticles->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
    UpdateButtons();
}

void TfrmArticles::FormActivate()
{
    ApplyModeFilter();
}

void TfrmArticles::ApplyModeFilter()
{
    // Without a main window the mode is 100, the value AppliedMode starts with, so nothing is
    // filtered then.
    const int mode = frmMain ? frmMain->ItemsViewMode : 100;
    if (mode == AppliedMode)
        return;
    // Remembered even when the mode has no filter of its own; the filter set before then stays in
    // force.
    AppliedMode = mode;
    if (const std::optional<QString> filter = ItemsModeFilter(mode)) {
        tblArticles->SetFilter(*filter);
        tblArticles->SetFiltered(true);
    }
    UpdateButtons();
}

void TfrmArticles::UpdateButtons()
{
    const bool rows = tblArticles->Active() && tblArticles->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

int TfrmArticles::FocusedItemId() const
{
    // 0 stands for no item; btnEditClick answers it with a message and btnDelClick by doing
    // nothing.
    if (!tblArticles->Active() || tblArticles->RecordCount() == 0)
        return 0;
    return tblArticles->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmArticles::AfterChange(int id)
{
    ShowStoredRow(id, Data ? Data->tblArticles : nullptr);
    // The card can change an account on its way (the declaration step of its OK button), so the
    // accounts are read again even after a cancel.
    if (Data && Data->tblAccounts && Data->tblAccounts->Active())
        Data->tblAccounts->Refresh();
    UpdateButtons();
}

void TfrmArticles::btnNewClick()
{
    if (!MayChange())
        return;
    TDatabase& db = *Data->database;
    TfrmEditArticles card(this);
    card.SetAccountIds(NewItemTexts(db, T(QStringLiteral("Item / Service Detail"))));
    // The card's FormShow adjusts the type and Active In to this mode, so it is set before the
    // card is shown.
    card.OpenedFrom = frmMain ? frmMain->ItemsViewMode : 100;
    card.lisamine = QStringLiteral("yes");
    // Without a TItemCardEdit the texts are saved as a new item; a cancel gives id 0.
    const int id = ArticlesRunCard(card, [&db](const QStringList& texts) { return SaveItemCard(db, texts); });
    AfterChange(id);
}

void TfrmArticles::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedItemId();
    if (id == 0) {
        Say(QStringLiteral("Please select the item"));
        return;
    }
    TDatabase& db = *Data->database;
    // The item as read at opening goes along to the save with its id and type, next to the texts
    // typed since.
    TItemCardEdit edit;
    edit.Id = id;
    try {
        edit.Loaded = EditItemTexts(db, id, T(QStringLiteral("Item / Service Details")));
    } catch (const EDatabaseError& e) {
        Say(e.Message()); // deleted by another workstation meanwhile
        AfterChange(0);
        return;
    }
    edit.TypeAtOpening = edit.Loaded[ItemCardText::TypeId].toInt();
    const TItemEditLocks locks =
        ItemEditLocks(edit.TypeAtOpening, edit.Loaded[ItemCardText::MethodId].toInt());
    TfrmEditArticles card(this);
    card.SetAccountIds(edit.Loaded);
    card.lisamine = QStringLiteral("no");
    card.SetMethodLocked(locks.MethodLocked);
    card.SetTypeLocked(locks.TypeLocked);
    card.SetTypeCaptions();
    const int saved =
        ArticlesRunCard(card, [&](const QStringList& texts) { return SaveItemCard(db, texts, &edit); });
    // Cancelling the card of item 12 gives 0 here, and the list still goes back to 12.
    AfterChange(saved ? saved : id);
}

void TfrmArticles::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedItemId();
    if (id == 0)
        return;
    // DeleteKeepingRow learns from the result whether the row is gone: true only for Deleted, not
    // for a refusal or a cancelled question.
    DeleteKeepingRow([&] {
        // The question is handed in as a callback, so DeleteItem decides whether and when to ask
        // it; answer 1, the Delete button, means yes.
        const TDeleteResult result = DeleteItem(*Data->database, id, [this] {
            return ShowDialog(T(QStringLiteral("Delete Item / Service")),
                              T(QStringLiteral("Are you sure you want to delete selected item / service?")),
                              0, {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        });
        for (const QString& message : result.Messages)
            Say(message);
        return result.Outcome == TDeleteOutcome::Deleted;
    });
    if (Data && Data->tblArticles && Data->tblArticles->Active())
        Data->tblArticles->Refresh();
    if (Data && Data->tblAccounts && Data->tblAccounts->Active())
        Data->tblAccounts->Refresh();
    UpdateButtons();
}

// Returns the accepted card's texts, and no value after a cancel. Nothing is written here, so
// storing them, and answering a write that fails, is up to the caller.
std::optional<QStringList> OpenQuickAddItemCard(const TQuickAddItemCard& request)
{
    TfrmEditArticles card(frmMain);
    card.SetAccountIds(request.Texts);
    card.OpenedFrom = request.Context;
    card.lisamine = QStringLiteral("yes");
    card.SetTypeLocked(!request.TypeChangeable);
    card.SetTypeCaptions();
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    return card.Values;
}
