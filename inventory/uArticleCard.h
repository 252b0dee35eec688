#pragma once
// The item card's rules, below its window: what the card shows for a type, what it enables for an
// Active In choice, the defaults of a stock item, the normalising of typed prices and rates, the
// checks of its Save in their order, and the list it hands back to its caller (app/uQuickAdd.h's
// ItemCardText positions). The card writes nothing; its caller saves the list with SaveItemCard.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class TDatabase;

// Refusals (untranslated, section "Articles").
namespace ItemCardRefusal {
inline const char* const SalesAccount = "Please select sales account";
inline const char* const CostAccount = "Please select cost / inventory account";
inline const char* const Vat = "Please select VAT";
inline const char* const Type = "Please select item type";
inline const char* const CostOfSales = "Please select cost of sales account";
inline const char* const MoneyAccount =
    "Kontode seadistuses ei tohi kasutada rahakontot"; // shown untranslated
inline const char* const Declaration =
    "Please select Document Date or Payment Term date to the purchase account "
    "card, instead of current selection Not declared.";
} // namespace ItemCardRefusal

// The card's edit row (ID1 .. ID8, RATE): null is an empty field.
struct TItemCardRow {
    std::optional<int> SalesAccount;       // ID1
    std::optional<int> CostAccount;        // ID2, the cost or the inventory account by the type
    std::optional<int> Vat;                // ID3
    std::optional<int> Type;               // ID4
    std::optional<int> Method;             // ID5
    std::optional<int> CostOfSalesAccount; // ID6
    std::optional<int> ActiveIn;           // ID7
    std::optional<int> Group;              // ID8
    std::optional<double> Rate;            // RATE
};

// The row from the caller's list (positions 5, 6, 7, 10, 11, 14, 16, 17 as whole numbers, 18 a
// number); a position that holds no number is an empty field.
TItemCardRow ItemCardRowOf(const QStringList& texts);

// The opening mode: 0 sales, 1 purchases, 2 inventory, 100 the menu. Sales and purchases preset
// Active In; an inventory document presets an Inventory Item active in invoices and bills.
void ApplyOpenedFrom(TItemCardRow& row, int openedFrom);

// The account ID2 takes when the type changes: the inventory account (position 23) for an Inventory
// Item, else the cost account (position 6); nothing when the card's list lacks the position.
std::optional<int> CostFieldAccount(int type, const QStringList& cardList);

// The sales account after the user changed the type, while no sales account was chosen by hand. The
// card's proposal (a new item's, the company's default sales account, which the company templates
// make the services' one) holds for services and non-stock items; an Inventory Item has no proposal of
// its own, so the field is left for the user (the Save asks for it) rather than selling goods to the
// services' account unseen.
std::optional<int> SalesAccountForType(int type, std::optional<int> proposal);

// A stock item's defaults: the average method and the cost-of-sales account of the setting
// "default-accounts-14" when unset (empty, 0 or -1). Other types keep theirs.
void SetStockDefaults(TItemCardRow& row, int defaultCostOfSalesAccount);

// What the card shows for a type.
struct TItemCardLayout {
    bool StockFields = false; // costing method, unit cost, quantity, value, cost of sales, balances
    const char* CostAccountCaption = "Cost Account:";
};
TItemCardLayout ItemCardLayout(int type);

// The item's choices and their untranslated texts, shared by the card's boxes and the list's columns.
struct TItemChoice {
    int Id;
    const char* Text;
};
inline constexpr TItemChoice ItemTypeChoices[] = {{1, "Inventory Item"}, {2, "Service"}, {3, "Item"}};
inline constexpr TItemChoice ItemActiveInChoices[] = {
    {0, "Invoices"}, {1, "Bills"}, {2, "Invoices + Bills"}, {3, "Inactive"}};
inline constexpr TItemChoice ItemMethodChoices[] = {{0, " "}, {1, "FIFO"}, {2, "Average"}};
// The text of a stored choice; an unknown or empty value has none.
template <size_t N> const char* ItemChoiceText(const TItemChoice (&choices)[N], const QVariant& value)
{
    bool ok = false;
    const int id = value.toInt(&ok);
    for (const TItemChoice& c : choices)
        if (ok && !value.isNull() && c.Id == id)
            return c.Text;
    return "";
}

// The fields that may take input for an Active In choice; a disabled field keeps its value and is
// saved as it stands.
struct TItemCardEnabled {
    bool Code = true, Name = true, Type = true, Unit = true, SalesPrice = true, PurchasePrice = true;
    bool SalesAccount = true, CostAccount = true, CostOfSalesAccount = true, Vat = true, Rate = true,
         Group = true;
};
TItemCardEnabled ItemCardEnabled(int activeIn, int type, bool isNew);

// Typed values: a price is read as every number field reads it (ReadTypedNumber); empty, negative or
// above 100,000,000 becomes 0 (the sales price then kept to 8 decimals) and a price that is no
// number stays as typed, for ItemCardPriceRefusal and the Save's check to refuse (it is never read
// as 0); a discount rate outside 0 .. 100 becomes 0, then kept to 3 decimals; an apostrophe in a
// code becomes a blank.
inline constexpr double MaxItemPrice = 100000000.0;
QString NormaliseSalesPrice(const QString& text);
QString NormalisePurchasePrice(const QString& text);
// The refusal of a typed price that is no number or may mean two (TypedNumberRefusal, naming the
// field by caption); empty for a number and for empty text.
QString ItemCardPriceRefusal(const QString& text, const QString& caption,
                             const std::function<QString(const QString&)>& translate = {});
double NormaliseDiscountRate(const QString& text);
QString NormaliseItemCode(const QString& text);

// Everything the Save reads.
struct TItemCardInput {
    QString Code, Name, Unit;
    QString SalesPrice, PurchasePrice;             // as typed
    QString StockPrice, StockQuantity, StockTotal; // as shown
    QString BalanceQuantity, BalanceSum;           // as shown
    TItemCardRow Row;
    int ItemId = 0;                      // 0 for a new item
    bool IsNew = true;                   // lisamine
    int TypeAtOpening = 0;               // ID4 when the card was shown
    QString Country;                     // the localization's country code
    bool DeclarationFieldEnabled = true; // type 1: the cost-of-sales field; else the cost field
};

enum class TItemCardStep { Passed, NumericText, EmptyField, Message, Declaration };
struct TItemCardCheck {
    TItemCardStep Step = TItemCardStep::Passed;
    QString Text;      // the caption (NumericText) or the untranslated refusal (Message, Declaration)
    int AccountId = 0; // Declaration: the account whose card opens (0: the account does not exist)
    bool Passed() const { return Step == TItemCardStep::Passed; }
};

// The Save's checks in their order; the first that fails is answered. A stock item's unset method
// becomes Average in input.Row. A failing read of the money accounts refuses with the engine's text
// (a save that cannot tell whether an account holds money never passes).
TItemCardCheck CheckItemCard(TDatabase& database, TItemCardInput& input);

// The list the card hands back (positions of ItemCardText): cardList (the card's own list, sized to
// the caller's) filled from what was checked. A type other than Inventory Item stores method and
// cost-of-sales account -1 and zero stock figures; an empty account or VAT becomes 1, an empty group
// and rate 0.
QStringList StoreItemCard(const TItemCardInput& input, QStringList cardList);
