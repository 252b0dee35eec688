/*
 * Replays stock documents one at a time against running quantities and values per item, and works
 * out which start dates such a run may take. SetItems loads the opening state, then Replay takes
 * each document; every cost depends on the state the earlier documents left, so the calling order
 * decides the figures. Issues pass through Issue, while receipts and produced goods add value and
 * pass through Receipt. Items, document lines and entries are changed in place and results go out
 * through the sink, so the replay itself runs no SQL; only the two start date functions query the
 * database.
 */
#include "inventory/uStockRecalc.h"

#include "inventory/uStockTables.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QVariant>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace stock_recalc {

// The label is untranslated; Warn passes it through T. Production is the default, so an unknown
// kind would also be labelled as production.
const char* KindLabel(int kind)
{
    switch (kind) {
    case RecalcKind::Invoice:
        return "Invoice";
    case RecalcKind::Out:
        return InventoryDocumentKind(InventoryType::Out);
    case RecalcKind::Bill:
        return "Bill";
    case RecalcKind::In:
        return InventoryDocumentKind(InventoryType::In);
    default:
        return InventoryDocumentKind(InventoryType::Production);
    }
}

// Only Issue asks for these codes. Receipts and produced goods pass their own codes to the trace,
// so the default stands for materials consumed.
const char* TraceKind(int kind)
{
    switch (kind) {
    case RecalcKind::Invoice:
        return "MA";
    case RecalcKind::Out:
        return "LV";
    default:
        return "TV";
    }
}

} // namespace stock_recalc

// ---- Start ----

TDateTime DefaultStockRecalcStart(TDatabase& db, TDateTime today)
{
    // Today is the fallback when no year has begun or the newest one is not active.
    TDateTime date = DateOf(today);
    // Newest year first, so the loop walks back in time and each active year moves the date
    // further. With 2023 and 2022 active and 2021 inactive, the result is the start of 2022.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select START, ACTIVE from PERIODS where START <= ? order by START desc"),
             {DateToIsoText(DateOf(today))})) {
        if (r[1].toInt() != 1)
            break;
        // A start that gives no valid day is passed over, keeping the date found so far, and the
        // walk goes on.
        if (const TDateTime start = StoredDay(r[0]); start > 0)
            date = start;
    }
    return date;
}

TStockRecalcRefusal CheckStockRecalcStart(TDatabase& db, TDateTime start, TDateTime today)
{
    // The bounds are crossed on purpose: a period overlaps the run when it starts on or before
    // today and finishes on or after the start. Both queries bind the two values in this order.
    const QVariantList span{DateToIsoText(DateOf(today)), DateToIsoText(DateOf(start))};
    if (db.ExecuteScalar(
              QStringLiteral("select count(*) from PERIODS where ACTIVE = 0 and START <= ? and FINISH >= ?"),
              span)
            .toInt() > 0)
        return TStockRecalcRefusal::InactiveYear;
    if (db.ExecuteScalar(
              QStringLiteral("select count(*) from ARCHIVES where PERIODSTART <= ? and PERIODEND >= ?"), span)
            .toInt() > 0)
        return TStockRecalcRefusal::Archived;
    return TStockRecalcRefusal::None;
}

// None gives an empty text, never a null pointer.
const char* StockRecalcRefusalText(TStockRecalcRefusal refusal)
{
    switch (refusal) {
    case TStockRecalcRefusal::InactiveYear:
        return StockRecalcText::InactiveYear;
    case TStockRecalcRefusal::Archived:
        return StockRecalcText::Archived;
    default:
        return "";
    }
}

// ---- Pure helpers ----

std::vector<TRecalcGroup> RecalcProductionGroups(const TRecalcDocument& doc)
{
    // The ordered map fixes the order of the groups: side leads the key, so produced groups (1)
    // come before materials (2). Production relies on this when it treats position 0 as the first
    // produced group.
    std::map<std::tuple<int, int, int, int>, TRecalcGroup> groups;
    for (size_t k = 0; k < doc.Lines.size(); ++k) {
        const TRecalcLine& l = doc.Lines[k];
        const int side = ProductionSide(l.Quantity);
        TRecalcGroup& g = groups[{side, PostingDivision(l.DivisionId), l.AccountId, l.StockAccountId}];
        g.Side = side;
        g.DivisionId = PostingDivision(l.DivisionId);
        g.AccountId = l.AccountId;
        g.StockAccountId = l.StockAccountId;
        g.Sum += l.Sum;
        g.Lines.push_back(k);
    }
    std::vector<TRecalcGroup> list;
    list.reserve(groups.size());
    for (auto& [key, g] : groups)
        list.push_back(std::move(g));
    return list;
}

// The pointer leads into doc.Entries, so a caller can write through it and it holds only while
// that vector is not resized.
TRecalcEntry* RecalcGroupEntry(TRecalcDocument& doc, const TRecalcGroup& group)
{
    TRecalcEntry* any = nullptr;
    for (TRecalcEntry& e : doc.Entries) {
        // An entry without a detail id is left out first, or it would match lines whose FirstId is
        // 0.
        const bool ofGroup =
            e.DetailId != 0 && std::any_of(group.Lines.begin(), group.Lines.end(),
                                           [&](size_t k) { return doc.Lines[k].FirstId == e.DetailId; });
        if (!ofGroup)
            continue;
        // An entry with neither debit nor credit counts as being on either side, so one whose
        // amount was zero is still found.
        const bool onSide =
            group.Side == 1 ? (e.Debit != 0 || e.Credit == 0) : (e.Credit != 0 || e.Debit == 0);
        if (onSide)
            return &e;
        // The first entry on the other side is kept as a fallback for when none is on the group's
        // own side.
        if (!any)
            any = &e;
    }
    return any;
}

std::vector<double> SpreadStockCost(const std::vector<double>& percents, double cost)
{
    std::vector<double> shares;
    shares.reserve(percents.size());
    double running = 0;
    for (size_t k = 0; k < percents.size(); ++k) {
        // The last row takes the remainder and its percent is not read. A cost of 10.00 over
        // 33.33, 33.33 and 33.34 gives 3.33, 3.33 and 10.00 - 6.66 = 3.34.
        const double s =
            k + 1 < percents.size() ? StockR2(percents[k] / 100 * cost) : StockR2(cost - running);
        running += s;
        shares.push_back(s);
    }
    return shares;
}

QString StockRecalcPriceText(double price)
{
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), price);
}

QString StockRecalcMemo(const QString& description, const QString& quantity, const QString& unit,
                        const QString& priceText)
{
    QString text = description;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text + QStringLiteral("   ") + quantity + QLatin1Char(' ') + unit.trimmed() +
           QStringLiteral("*  ") + priceText;
}

QString StockRecalcMemo(const QString& description, const QString& quantity, const QString& unit,
                        double price)
{
    return StockRecalcMemo(description, quantity, unit, StockRecalcPriceText(price));
}

// ---- The replay ----

TStockReplay::TStockReplay(const TRecalcOptions& options, TRecalcSink& sink) : FOptions(options), FSink(sink)
{
}

// Replaces the working set, so pointers obtained from Item before this call are no longer valid.
void TStockReplay::SetItems(std::vector<TRecalcItem> items)
{
    FItems = std::move(items);
    FIndex.clear();
    FIndex.reserve(FItems.size());
    for (size_t k = 0; k < FItems.size(); ++k)
        FIndex.emplace_back(FItems[k].Id, k);
    std::sort(FIndex.begin(), FIndex.end());
}

TRecalcItem* TStockReplay::Item(int id)
{
    // Position 0 is the lowest possible, so the search lands on the first pair with this id; an
    // unknown id gives null, which callers take as a line to skip.
    const auto at = std::lower_bound(FIndex.begin(), FIndex.end(), std::pair<int, size_t>(id, 0));
    return at != FIndex.end() && at->first == id ? &FItems[at->second] : nullptr;
}

QString TStockReplay::T(const char* text) const
{
    return FOptions.Translate ? FOptions.Translate(QLatin1String(text)) : QLatin1String(text);
}

// Without a conversion callback the amount comes back unchanged, whatever the kind and rate.
double TStockReplay::Convert(int kind, TDateTime date, double rate, double amount) const
{
    return FOptions.Convert ? FOptions.Convert(kind, date, rate, amount) : amount;
}

// An item's running figures become euros once, at its first line on or after the euro date, when the
// run began in kroons.
void TStockReplay::ToEuros(TRecalcItem& item, TDateTime date)
{
    // The Euros mark keeps a second line from dividing the figures again. The last purchase price
    // is not touched here; Issue converts it when it needs it.
    if (!FOptions.Estonian || DateOf(FOptions.Start) >= DateOf(FOptions.EuroDate) || item.Euros ||
        DateOf(date) < DateOf(FOptions.EuroDate))
        return;
    item.Value = KroonsToEuros(item.Value);
    item.Price = KroonsToEuros(item.Price);
    item.Euros = true;
}

// Whether the document takes more of an item than the stock holds: then every line of the item is
// costed at the last purchase price.
void TStockReplay::IssueCheck(const TRecalcDocument& doc)
{
    // Quantities are added up per item first, because lines that each fit can be short together:
    // with 5 in stock, two lines of 3 leave 5 - 6 = -1 and mark the item.
    std::map<int, double> taken;
    for (const TRecalcLine& l : doc.Lines)
        if (doc.Kind != RecalcKind::Invoice || l.ArticleType == ArticleType::Inventory)
            taken[l.ArticleId] += std::fabs(l.Quantity);
    for (const auto& [id, quantity] : taken)
        if (TRecalcItem* item = Item(id))
            item->WillBeEmpty = StockR3(StockR3(item->Quantity) - StockR3(quantity)) < 0;
}

void TStockReplay::Warn(bool header, const char* label, const TRecalcDocument& doc, const TRecalcItem& item,
                        double price, const char* separator, const char* reason)
{
    // Leaves before any text is built, and the header stays due.
    if (!FSink.TakesWarnings())
        return;
    // The header lines are written once in the life of the replay, before the first warning that
    // asks for them.
    if (header && FHeaderDue) {
        FHeaderDue = false;
        FSink.Warning(T(StockRecalcText::WarningHeader1));
        FSink.Warning(T(StockRecalcText::WarningHeader2));
    }
    const QChar tab(9);
    FSink.Warning(T(label) + QLatin1Char(' ') + doc.BatchInfo + tab + DateToStr(doc.Date) + tab + item.Code +
                  tab + FloatToStr(StockR2(price)) + QLatin1String(separator) + T(reason));
}

// Expects q as a positive quantity rounded to three decimals. Takes it out of the running stock
// and returns the unrounded unit cost, from which the callers compute the line's cost again as
// R2(q x price).
double TStockReplay::Issue(const TRecalcDocument& doc, TRecalcLine& line, TRecalcItem& item, int kind,
                           double q)
{
    (void)line;
    // Must come before the value is read below, or a euro issue would be costed from a kroon
    // value.
    ToEuros(item, doc.Date);
    const double q0 = StockR3(item.Quantity), v0 = StockR2(item.Value);
    item.Quantity = StockR3(q0 - q);
    // Production is left out because Replay runs IssueCheck for invoices and Out documents only;
    // the mark may remain from an earlier document.
    const bool forced = kind != RecalcKind::Production && item.WillBeEmpty;
    double amount = 0;
    // At no quantity an item is worth what its moves add up to, as every save leaves it: the issue
    // that takes the last units takes the whole value left, and a negative value left (a short
    // issue at the last purchase price, filled up cheaper) stays with the item, as no move carries a
    // negative value.
    if (item.Quantity == 0 && q != 0 && v0 >= 0) {
        // Taking v0 whole leaves no rounding remainder on an empty stock: 3 units worth 10.00 cost
        // 3.3333 each, yet 10.00 goes out and the value ends at 0.
        item.Price = v0 / q;
        item.Value = 0;
        amount = v0;
    } else if (item.Quantity >= 0 && v0 >= 0 && !forced) {
        // A stock of no units has no unit cost: what it issues costs nothing and leaves its value.
        item.Price = q0 != 0 ? v0 / q0 : 0;
        // The value falls by the rounded amount, the same figure the trace gets. One unit out of 3
        // worth 10.00 takes 3.33 and leaves 6.67.
        item.Value = v0 - StockR2(q * item.Price);
        amount = StockR2(q * item.Price);
    } else {
        // Reached when the stock would go below zero, its value is already negative, or the
        // document is marked short. The value may go negative: 2 units worth 8.00 less 5 at 4.50
        // leave -3 units and -14.50.
        double p = item.LastPurchasePrice;
        // Applies only to a price marked as set in kroons. The converted price is stored with its
        // mark, so later issues do not convert it again.
        if (FOptions.Estonian && item.LastPriceKroons && !item.LastPriceEuros &&
            DateOf(doc.Date) >= DateOf(FOptions.EuroDate)) {
            p = KroonsToEuros(p);
            item.LastPurchasePrice = p;
            item.LastPriceEuros = true;
        }
        item.Price = p;
        item.Value = v0 - StockR2(q * p);
        amount = StockR2(q * p);
        Warn(true, stock_recalc::KindLabel(kind), doc, item, item.Price, " ",
             item.UsedAlready ? StockRecalcText::LastIncomingPrice : StockRecalcText::LastPurchasePrice);
    }
    FSink.Trace(stock_recalc::TraceKind(kind), item, doc.Date, StockR3(q), amount);
    return item.Price;
}

// Called after the last purchase price is set, to record its currency. A euro receipt following a
// kroon one sets LastPriceEuros, which stops Issue from converting a price already in euros.
void TStockReplay::Receipt(TRecalcItem& item, TDateTime date)
{
    item.UsedAlready = true;
    if (DateOf(date) < DateOf(FOptions.EuroDate))
        item.LastPriceKroons = true;
    else if (item.LastPriceKroons)
        item.LastPriceEuros = true;
}

void TStockReplay::Replay(TRecalcDocument& doc)
{
    // The shortage check needs the stock as it is before the document's first line, so it runs
    // ahead of the loops; the pair skips it when the same document comes twice running.
    if ((doc.Kind == RecalcKind::Invoice || doc.Kind == RecalcKind::Out) &&
        FLastChecked != std::pair(doc.Id, doc.Kind)) {
        IssueCheck(doc);
        FLastChecked = {doc.Id, doc.Kind};
    }
    switch (doc.Kind) {
    case RecalcKind::Invoice: {
        double profit = 0;
        // A missing or negative rate counts as 1.
        const double rate = doc.Rate > 0 ? doc.Rate : 1;
        for (TRecalcLine& l : doc.Lines) {
            TRecalcItem* item = l.ArticleType == ArticleType::Inventory ? Item(l.ArticleId) : nullptr;
            if (!item)
                continue;
            const double q = StockR3(l.Quantity);
            const double price = Issue(doc, l, *item, RecalcKind::Invoice, q);
            const double cost = StockR2(q * price);
            // Sales are brought to the currency of the cost before subtracting, and the margin is
            // then turned back into the document's currency.
            const double sales = Convert(2, doc.Date, rate, l.Sum);
            const double margin = Convert(3, doc.Date, rate, sales - cost);
            profit += margin;
            FSink.InvoiceLine(doc, l, *item, cost, margin);
        }
        // Sent also when the invoice has no stock lines, with a profit of 0. Margins are added as
        // converted and rounded once here.
        FSink.InvoiceEnd(doc, StockR2(profit));
        break;
    }
    case RecalcKind::Out: {
        // Runs parallel to doc.Lines; a line whose item is not in the working set stays null.
        std::vector<TRecalcItem*> itemOfLine(doc.Lines.size(), nullptr);
        for (size_t k = 0; k < doc.Lines.size(); ++k) {
            TRecalcLine& l = doc.Lines[k];
            TRecalcItem* item = Item(l.ArticleId);
            if (!item)
                continue;
            const double q = StockR3(l.Quantity);
            const double price = Issue(doc, l, *item, RecalcKind::Out, q);
            // The new price and sum are stored in the line because OutEnd reads them from the
            // document.
            l.Price = price;
            l.Sum = StockR2(q * price);
            itemOfLine[k] = item;
            FSink.OutLine(doc, l, *item, l.Sum);
        }
        FSink.OutEnd(doc, itemOfLine);
        break;
    }
    case RecalcKind::Bill:
    case RecalcKind::In:
        for (TRecalcLine& l : doc.Lines) {
            TRecalcItem* item = Item(l.ArticleId);
            // A bill may carry lines that are not inventory, which must not reach the stock; lines
            // of an inventory receipt are not filtered by type.
            if (!item || (doc.Kind == RecalcKind::Bill && l.ArticleType != ArticleType::Inventory))
                continue;
            // The running value has to be in euros before a euro receipt is added to it.
            ToEuros(*item, doc.Date);
            const double q = StockR3(l.Quantity);
            item->Quantity = StockR3(StockR3(item->Quantity) + q);
            const double amount =
                doc.Kind == RecalcKind::Bill ? Convert(1, doc.Date, doc.Rate, l.Sum) : StockR2(l.Sum);
            item->Value = StockR2(item->Value) + amount;
            item->LastPurchasePrice =
                doc.Kind == RecalcKind::Bill ? Convert(1, doc.Date, doc.Rate, l.Price) : l.Price;
            Receipt(*item, doc.Date);
            FSink.Trace(doc.Kind == RecalcKind::Bill ? "OA" : "LS", *item, doc.Date, q, amount);
            // A negative price only gives a warning; the receipt has already been counted.
            if (l.Price < 0)
                Warn(true, stock_recalc::KindLabel(doc.Kind), doc, *item, l.Price, "  ",
                     StockRecalcText::NegativePrice);
        }
        break;
    case RecalcKind::Production:
        Production(doc);
        break;
    default:
        break;
    }
}

// Materials at their running cost, then their groups' entries credited with the new sums, then the
// produced item valued from the batch as it then stands.
void TStockReplay::Production(TRecalcDocument& doc)
{
    bool anyMaterial = false;
    for (TRecalcLine& l : doc.Lines) {
        TRecalcItem* item =
            l.Quantity < 0 && l.ArticleType == ArticleType::Inventory ? Item(l.ArticleId) : nullptr;
        if (!item)
            continue;
        anyMaterial = true;
        // Material lines carry negative quantities, while Issue expects a positive one.
        const double q = StockR3(std::fabs(l.Quantity));
        const double price = Issue(doc, l, *item, RecalcKind::Production, q);
        const double cost = StockR2(q * price);
        l.Price = price;
        // The sum keeps the negative sign of a consumed line, and it must be stored before the
        // groups below add up the lines.
        l.Sum = StockR2(-cost);
        FSink.ProductionMaterial(doc, l, *item, cost);
    }
    // Built only now, after the material loop, so that the material groups carry the new costs.
    const std::vector<TRecalcGroup> groups = RecalcProductionGroups(doc);
    if (anyMaterial)
        for (const TRecalcGroup& g : groups) {
            if (g.Side != 2)
                continue;
            const TRecalcLine& first = doc.Lines[g.Lines.front()];
            TRecalcItem* item = first.ArticleType == ArticleType::Inventory ? Item(first.ArticleId) : nullptr;
            if (!item)
                continue;
            TRecalcEntry* entry = RecalcGroupEntry(doc, g);
            // Writing the credit into doc.Entries lets the totals below see the new cost. Group
            // sums of materials are negative, hence the absolute value.
            if (entry)
                entry->Credit = std::fabs(StockR2(g.Sum));
            // Called with a null entry as well, so the sink learns of a group that has no entry.
            FSink.ProductionConsumed(doc, g, entry, item);
        }
    // Without re-costed materials both totals stay 0 and the output keeps its stored value.
    double credits = 0, debits = 0;
    if (anyMaterial)
        for (const TRecalcEntry& e : doc.Entries) {
            credits += e.Credit;
            debits += e.Debit;
        }
    for (size_t position = 0; position < groups.size(); ++position) {
        const TRecalcGroup& g = groups[position];
        if (g.Side != 1)
            continue;
        const TRecalcLine& line = doc.Lines[g.Lines.front()];
        TRecalcItem* item = line.ArticleType == ArticleType::Inventory ? Item(line.ArticleId) : nullptr;
        if (!item)
            continue;
        const double qP = StockR3(line.Quantity);
        double amount = 0;
        // Only the group at position 0 takes the batch's difference; giving it to further produced
        // groups would count it more than once.
        if (position == 0) {
            ToEuros(*item, doc.Date);
            // The difference between credits and debits is the change in material cost. With a
            // stored output of 100.00 debited and materials now credited 110.00 instead of 100.00,
            // the value is 100.00 + 10.00 = 110.00.
            const double value = std::fabs(StockR2(g.Sum) + StockR2(credits - debits));
            // A zero output quantity gives a unit cost of 0 instead of a division by zero, though
            // the value is still added to the item.
            const double unitCost = qP != 0 ? std::fabs(value / qP) : 0;
            item->Quantity = StockR3(item->Quantity + qP);
            item->Value = StockR2(item->Value + value);
            amount = value;
            if (qP != 0)
                item->LastPurchasePrice = g.Sum / line.Quantity;
            Receipt(*item, doc.Date);
            FSink.Trace("TS", *item, doc.Date, qP, amount);
            FSink.ProductionOutput(doc, g, RecalcGroupEntry(doc, g), *item, value, unitCost);
        } else {
            // Further produced groups come in at their stored sum and are only traced;
            // ProductionOutput is not called for them.
            item->Quantity = StockR3(StockR3(item->Quantity) + qP);
            item->Value = StockR2(item->Value) + StockR2(g.Sum);
            if (qP != 0)
                item->LastPurchasePrice = g.Sum / line.Quantity;
            Receipt(*item, doc.Date);
            FSink.Trace("TS", *item, doc.Date, qP, StockR2(g.Sum));
        }
        // Passing false writes this warning without the two header lines, which speak of issues
        // dated before receipts, and leaves them due for a later one.
        if (item->LastPurchasePrice < 0)
            Warn(false, "Incoming production transaction", doc, *item, item->LastPurchasePrice, "  ",
                 StockRecalcText::NegativePrice);
    }
}
