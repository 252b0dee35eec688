/*
 * Converts an item card between its list of texts and typed fields, fills defaults by item type
 * and decides whether the card may be saved. ItemCardRowOf and StoreItemCard read and write the
 * same ItemCardText positions, with an empty optional standing for text that is no number. In
 * between, the defaults, captions and enabled fields follow the item type, and stock items take
 * their own branch almost throughout. CheckItemCard may fill in the row it checks, so the same
 * input has to go on to StoreItemCard afterwards.
 */
#include "inventory/uArticleCard.h"

#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

namespace {

// QStringList::value gives an empty text for a position past the end, so a list shorter than
// expected does not break the reading.
std::optional<int> ArticleCardInt(const QStringList& texts, int position)
{
    int value = 0;
    if (TryStrToInt(texts.value(position).trimmed(), value))
        return value;
    return std::nullopt;
}

std::optional<double> ArticleCardFloat(const QStringList& texts, int position)
{
    double value = 0;
    if (TryStrToFloat(texts.value(position).trimmed(), value))
        return value;
    return std::nullopt;
}

// Empty, 0 and -1 are "not chosen".
bool ArticleCardUnset(const std::optional<int>& id)
{
    return !id || *id == 0 || *id == -1;
}

// Only a missing id takes the fallback; 0 and -1 are present values and are written as such.
QString ArticleCardIdText(const std::optional<int>& id, const char* whenEmpty)
{
    return id ? QString::number(*id) : QLatin1String(whenEmpty);
}

// A price as typed (a number by ReadTypedNumber): negative or above the limit is 0; nothing for text
// that is no number.
std::optional<double> ArticleCardPrice(const QString& text)
{
    const TTypedNumber reading = ReadTypedNumber(text);
    // A cleared field is a price of 0, which keeps the empty result for unreadable text alone.
    if (reading.Kind == TTypedNumberKind::Empty)
        return 0.0;
    if (!reading.IsNumber())
        return std::nullopt;
    // An out-of-range price is not cut to the limit: -5 gives 0 and so does anything above
    // MaxItemPrice, while the limit itself is kept.
    if (reading.Value < 0 || reading.Value > MaxItemPrice)
        return 0.0;
    return reading.Value;
}

// Whether one of the accounts belongs to the cash-flow line ' RAHA' (cash and bank accounts).
bool ArticleCardUsesMoneyAccount(TDatabase& db, const QList<int>& accounts)
{
    // One bound value for each id, in step with the marks made from the same count. The caller
    // passes at least the sales and cost accounts, so the IN list is not empty.
    QVariantList values;
    for (int id : accounts)
        values << id;
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ACCOUNTS LEFT OUTER JOIN REPORTDESCS ON "
                                      "REPORTDESCS.ID = ACCOUNTS.CASHFLOWID WHERE ACCOUNTS.ID IN (%1) AND "
                                      "REPORTDESCS.NR = ' RAHA')")
                           .arg(StockSqlMarks(values.size())),
                       values)
        .toBool();
}

TItemCardCheck ArticleCardMessage(const char* text)
{
    return {TItemCardStep::Message, QLatin1String(text), 0};
}

} // namespace

TItemCardRow ItemCardRowOf(const QStringList& texts)
{
    using namespace ItemCardText;
    TItemCardRow row;
    row.SalesAccount = ArticleCardInt(texts, ProfitAccountId);
    row.CostAccount = ArticleCardInt(texts, LossAccountId);
    row.Vat = ArticleCardInt(texts, TaxId);
    row.Type = ArticleCardInt(texts, TypeId);
    row.Method = ArticleCardInt(texts, MethodId);
    row.CostOfSalesAccount = ArticleCardInt(texts, CostAccountId);
    row.ActiveIn = ArticleCardInt(texts, ActiveIn);
    row.Group = ArticleCardInt(texts, GroupId);
    row.Rate = ArticleCardFloat(texts, AleRate);
    return row;
}

// Call it before SetStockDefaults: value 2 makes the row a stock item, and the defaults are filled
// only for that type. Any value other than 0, 1 or 2 leaves the row as it was.
void ApplyOpenedFrom(TItemCardRow& row, int openedFrom)
{
    switch (openedFrom) {
    case 0:
        row.ActiveIn = ArticleActiveIn::Invoices;
        break;
    case 1:
        row.ActiveIn = ArticleActiveIn::Bills;
        break;
    case 2:
        row.ActiveIn = ArticleActiveIn::Both;
        row.Type = ArticleType::Inventory;
        break;
    default:
        break;
    }
}

// The card has one cost field for two accounts, so the type picks the position to read;
// ItemCardLayout changes the caption by the same test.
std::optional<int> CostFieldAccount(int type, const QStringList& cardList)
{
    const int position =
        type == ArticleType::Inventory ? ItemCardText::InventoryAccountId : ItemCardText::LossAccountId;
    if (position >= cardList.size())
        return std::nullopt;
    return ArticleCardInt(cardList, position);
}

// A stock item gets no proposed sales account. The user has to choose one, since CheckItemCard
// refuses an empty account.
std::optional<int> SalesAccountForType(int type, std::optional<int> proposal)
{
    return type == ArticleType::Inventory ? std::nullopt : proposal;
}

void SetStockDefaults(TItemCardRow& row, int defaultCostOfSalesAccount)
{
    if (row.Type != ArticleType::Inventory)
        return;
    if (ArticleCardUnset(row.Method))
        row.Method = ArticleMethod::Average;
    // Accounts already chosen stay. If the default itself is 0, the field still counts as unset
    // and CheckItemCard refuses the card.
    if (ArticleCardUnset(row.CostOfSalesAccount))
        row.CostOfSalesAccount = defaultCostOfSalesAccount;
}

TItemCardLayout ItemCardLayout(int type)
{
    if (type == ArticleType::Inventory)
        return {true, "Inventory Account:"};
    return {false, "Cost Account:"};
}

TItemCardEnabled ItemCardEnabled(int activeIn, int type, bool isNew)
{
    TItemCardEnabled e;
    e.Type = isNew;
    if (activeIn == ArticleActiveIn::Invoices) {
        e.PurchasePrice = false;
        // For a stock item this field holds the inventory account, so it stays open even when the
        // item is used on invoices only.
        e.CostAccount = type == ArticleType::Inventory;
    } else if (activeIn == ArticleActiveIn::Bills) {
        e.SalesAccount = false;
        e.SalesPrice = false;
    } else if (activeIn == ArticleActiveIn::Inactive) {
        // Replaces the whole set, including Type set above, so the type is locked here even for a
        // new item.
        e = TItemCardEnabled{false, false, false, false, false, false,
                             false, false, false, false, false, false};
        e.CostOfSalesAccount = true; // not among the fields Inactive disables
    }
    return e;
}

// Text that is no number comes back unchanged, so the user's typing is kept and CheckItemCard can
// still refuse it.
QString NormaliseSalesPrice(const QString& text)
{
    const std::optional<double> price = ArticleCardPrice(text);
    return price ? FloatToStr(RoundMoney(*price, 1e-8)) : text;
}

// Same rules as the sales price, but without the rounding.
QString NormalisePurchasePrice(const QString& text)
{
    const std::optional<double> price = ArticleCardPrice(text);
    return price ? FloatToStr(*price) : text;
}

QString ItemCardPriceRefusal(const QString& text, const QString& caption,
                             const std::function<QString(const QString&)>& translate)
{
    return TypedTextRefusal(text, caption, translate);
}

// Unreadable or out-of-range rates become 0 instead of the nearest bound: 150 gives 0, not 100.
double NormaliseDiscountRate(const QString& text)
{
    double value = 0;
    if (!TryStrToFloat(text.trimmed(), value) || value < 0 || value > 100)
        return 0;
    return RoundMoney(value, 0.001);
}

QString NormaliseItemCode(const QString& text)
{
    QString code = text;
    return code.replace(QLatin1Char('\''), QLatin1Char(' '));
}

// The first failed check decides the result, and a default-built result means the card passed. The
// input is not const because a missing method is filled in on the way.
TItemCardCheck CheckItemCard(TDatabase& db, TItemCardInput& in)
{
    const QString salesPrice = QStringLiteral("Sales Price:");
    const QString purchasePrice = QStringLiteral("Last Purchase Price:");
    double number = 0;
    if (!TryReadTypedNumber(in.SalesPrice, number))
        return {TItemCardStep::NumericText, salesPrice, 0};
    if (!TryReadTypedNumber(in.PurchasePrice, number))
        return {TItemCardStep::NumericText, purchasePrice, 0};
    for (const QString* text : {&in.Name, &in.Unit, &in.Code})
        if (text->isEmpty())
            return {TItemCardStep::EmptyField, {}, 0};
    TItemCardRow& r = in.Row;
    // An account id 0 (a default account never set) names no account: it is refused like an empty one.
    if (!r.SalesAccount || *r.SalesAccount == 0)
        return ArticleCardMessage(ItemCardRefusal::SalesAccount);
    if (!r.CostAccount || *r.CostAccount == 0)
        return ArticleCardMessage(ItemCardRefusal::CostAccount);
    // An empty optional does not equal 0, so only an id of 0 is refused here; an empty one goes on
    // and StoreItemCard writes it as "1".
    if (r.Vat == 0)
        return ArticleCardMessage(ItemCardRefusal::Vat);
    if (ArticleCardUnset(r.Type))
        return ArticleCardMessage(ItemCardRefusal::Type);
    const bool stocked = r.Type == ArticleType::Inventory;
    if (stocked) {
        // The method has a default, written into the caller's row; the cost of sales account has
        // none at this point and is refused when unset.
        if (ArticleCardUnset(r.Method))
            r.Method = ArticleMethod::Average;
        if (ArticleCardUnset(r.CostOfSalesAccount))
            return ArticleCardMessage(ItemCardRefusal::CostOfSales);
    }
    // Both dereferences rely on the account checks above.
    QList<int> accounts{*r.SalesAccount, *r.CostAccount};
    if (r.CostOfSalesAccount)
        accounts << *r.CostOfSalesAccount;
    try {
        if (ArticleCardUsesMoneyAccount(db, accounts))
            return ArticleCardMessage(ItemCardRefusal::MoneyAccount);
    } catch (const EDatabaseError& e) {
        // A failed query refuses the card with the database's own message, so an unchecked account
        // does not get through.
        LogProblem(e);
        return {TItemCardStep::Message, e.Message(), 0};
    }
    // Concerns only an existing item being turned into a stock item. New items and those opened as
    // stock items skip the lookup by short-circuit.
    if (!in.IsNew && stocked && in.TypeAtOpening != ArticleType::Inventory &&
        IsItemOnDocumentLines(db, in.ItemId))
        return ArticleCardMessage(ItemTypeInUseText);
    if (in.Country == QLatin1String("PL") && in.DeclarationFieldEnabled) {
        const QVariant rate =
            db.ExecuteScalar(QStringLiteral("SELECT TAX FROM TAXES WHERE ID = ?"), {r.Vat.value_or(0)});
        const auto declared =
            db.ExecuteRows(QStringLiteral("SELECT DECLAREDBY FROM ACCOUNTS WHERE ID = ?"), {*r.CostAccount});
        // A VAT id without a row in TAXES counts as untaxed.
        const bool taxed = rate.isValid() && RoundMoney(rate.toDouble(), 1) != 0;
        // A missing account row and an empty DECLAREDBY both count as not declared; with no row,
        // the result carries 0 in place of the account id.
        const bool notDeclared = declared.empty() || declared.front().value(0).toInt() == 0;
        if (taxed && notDeclared)
            return {TItemCardStep::Declaration, QLatin1String(ItemCardRefusal::Declaration),
                    declared.empty() ? 0 : *r.CostAccount};
    }
    if (IsItemCodeTaken(db, in.Code, in.ItemId))
        return ArticleCardMessage(ItemCodeTakenText);
    return {};
}

// Works on its own copy of the list, so positions not assigned below keep the texts they came
// with.
QStringList StoreItemCard(const TItemCardInput& in, QStringList list)
{
    using namespace ItemCardText;
    // Assigning by index needs the position to exist, so a short list is padded first.
    while (list.size() < Count)
        list << QString();
    const TItemCardRow& r = in.Row;
    const bool stocked = r.Type == ArticleType::Inventory;
    list[Name] = in.Name;
    list[Unit] = in.Unit;
    // As the card shows them after leaving the fields (also when Save is pressed while still in one).
    list[SalesPrice] = NormaliseSalesPrice(in.SalesPrice);
    list[LastPurchasePrice] = NormalisePurchasePrice(in.PurchasePrice);
    list[ProfitAccountId] = ArticleCardIdText(r.SalesAccount, "1");
    list[LossAccountId] = ArticleCardIdText(r.CostAccount, "1");
    list[TaxId] = ArticleCardIdText(r.Vat, "1");
    list[Code] = in.Code;
    list[TypeId] = ArticleCardIdText(r.Type, "");
    // Without stock, both fields are written as -1, which ArticleCardUnset reads as not chosen. If
    // the item later becomes a stock item, SetStockDefaults can fill them again.
    list[MethodId] = stocked ? ArticleCardIdText(r.Method, "") : QStringLiteral("-1");
    list[CostAccountId] = stocked ? ArticleCardIdText(r.CostOfSalesAccount, "") : QStringLiteral("-1");
    list[ActiveIn] = ArticleCardIdText(r.ActiveIn, "");
    list[GroupId] = ArticleCardIdText(r.Group, "0");
    list[AleRate] = r.Rate ? FloatToStr(*r.Rate) : QStringLiteral("0");
    // Stock figures are reset to 0 for items that are not stocked, while the two balance texts
    // below are stored for every type.
    list[StockPrice] = stocked ? in.StockPrice : QStringLiteral("0");
    list[StockQuantity] = stocked ? in.StockQuantity : QStringLiteral("0");
    list[StockTotal] = stocked ? in.StockTotal : QStringLiteral("0");
    list[BalanceQuantity] = in.BalanceQuantity;
    list[BalanceSum] = in.BalanceSum;
    return list;
}
