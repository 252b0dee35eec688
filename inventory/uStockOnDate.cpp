/*
 * Works out the quantity and value of stock items on a date, and the move-by-move costing of one
 * item over a period. Stock starts from the balance stored with the item and adds the signed sums
 * of the live move tables, with kroon values turned into euros when the date asked for calls for
 * it. The costing takes its opening figures from that same calculation, then lists the period's
 * receipts and issues in a fixed order and carries a running quantity and value through them. It
 * does not test its own query: CheckItemCosting has to accept the item and the period first.
 * Account grouping likewise relies on rows already sorted by account.
 */
#include "inventory/uStockOnDate.h"

#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QVariant>
#include <algorithm>
#include <map>
#include <tuple>

namespace stock_on_date {

// The items' filter: fixed text, every value bound.
struct TFilter {
    QString Where;
    QVariantList Params;
};

// Values are bound by position, so each condition is added to Where and Params together and in the
// same order. The text uses the aliases a and c, which a select using it must define for ARTICLES
// and ACCOUNTS. An id of zero or less, or an empty prefix, sets no condition.
TFilter ArticleFilter(const TStockOnDateQuery& q)
{
    TFilter f;
    f.Where = QStringLiteral("a.TYPEID = 1");
    if (q.ArticleId > 0) {
        f.Where += QStringLiteral(" and a.ID = ?");
        f.Params << q.ArticleId;
    }
    if (q.GroupId > 0) {
        f.Where += QStringLiteral(" and a.GROUPID = ?");
        f.Params << q.GroupId;
    }
    if (q.AccountId > 0) {
        f.Where += QStringLiteral(" and a.LOSSACCOUNTID = ?");
        f.Params << q.AccountId;
    }
    if (!q.AccountPrefix.isEmpty()) {
        f.Where += QStringLiteral(" and c.CODE LIKE ? ESCAPE '!'");
        f.Params << StockAccountPrefixPattern(q.AccountPrefix);
    }
    return f;
}

// The date asked for decides the currency of the whole result: a day before the euro date leaves
// every figure as stored, while the euro date itself already converts.
bool Converts(const TStockOnDateQuery& q)
{
    return q.Estonian && q.EuroDate > 0 && DateOf(q.Date) >= DateOf(q.EuroDate);
}

// ERA 1: dated before the euro date (kroons when the bound converts).
QString MovesSelect(const char* table, int direction, const QString& where, bool strict)
{
    // Absolute figures make the result independent of the stored sign; DIR alone tells receipts
    // from issues. Moves on the balance day or earlier are left out because the item's stored
    // balance stands for them, and counting them would double them. The placeholders run euro
    // date, filter values, bound.
    return QStringLiteral("select m.ARTICLEID as ARTICLEID, %2 as DIR, "
                          "case when m.DOCUMENTDATE < ? then 1 else 0 end as ERA, "
                          "abs(m.QUANTITY) as Q, abs(m.LSUM) as V "
                          "from ARTICLES a join %1 m on m.ARTICLEID = a.ID "
                          "left join ACCOUNTS c on c.ID = a.LOSSACCOUNTID "
                          "where %3 and m.DOCUMENTDATE %4 ? "
                          "and (a.BALANCEDATE is null or m.DOCUMENTDATE > a.BALANCEDATE)")
        .arg(QLatin1String(table))
        .arg(direction)
        .arg(where, strict ? QStringLiteral("<") : QStringLiteral("<="));
}

std::vector<QVariantList> StockRows(TDatabase& db, const TStockStatementHook& hook, const QString& sql,
                                    const QVariantList& params)
{
    if (hook)
        hook(sql, params);
    return db.ExecuteRows(sql, params);
}

// Codes compare as text, so "100" comes before "20". The item id settles equal codes and names,
// which keeps the order the same from run to run.
bool RowLess(const TStockOnDate& x, const TStockOnDate& y, bool byAccount)
{
    if (byAccount && x.AccountCode != y.AccountCode)
        return x.AccountCode < y.AccountCode;
    return std::tie(x.Code, x.Name, x.ArticleId) < std::tie(y.Code, y.Name, y.ArticleId);
}

} // namespace stock_on_date

using namespace stock_on_date;

double TStockOnDate::Price() const
{
    // The quantity is tested after rounding to 3 decimals, so a remainder such as 0.0004 gives
    // price 0 and not a huge quotient.
    return RoundMoney(Quantity, 0.001) != 0 ? RoundMoney(Value / Quantity) : 0.0;
}

bool TStockOnDate::Listed() const
{
    // An item whose quantity is used up but which still carries value is listed, and so is a
    // quantity without value.
    return RoundMoney(Value) != 0 || RoundMoney(Quantity, 0.001) != 0;
}

// Makes LIKE take the wildcard characters literally, with '!' as the escape character the filter
// names: "5_1" becomes "5!_1%", and a '!' in the code is doubled.
QString StockAccountPrefixPattern(const QString& code)
{
    QString pattern;
    for (const QChar c : code) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('!'))
            pattern += QLatin1Char('!');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

std::vector<TStockOnDate> StockOnDate(TDatabase& db, const TStockOnDateQuery& query)
{
    const TReadSnapshot reading(db);
    const TFilter filter = ArticleFilter(query);
    const bool convert = Converts(query);
    const QString bound = DateToIsoText(DateOf(query.Date));
    const QString euro = DateToIsoText(DateOf(query.EuroDate));

    std::vector<TStockOnDate> rows;
    // Maps an item id to its index in rows. The indexes hold only until the sort, so the sums have
    // to be added before it.
    std::map<int, size_t> at;
    const auto items = StockRows(
        db, query.OnStatement,
        QStringLiteral("select a.ID, a.CODE, a.NAME, a.UNIT, a.METHODID, a.LOSSACCOUNTID, c.CODE, c.NAME, "
                       "a.BALANCEDATE, a.BALANCEQUANTITY, a.BALANCESUM from ARTICLES a "
                       "left join ACCOUNTS c on c.ID = a.LOSSACCOUNTID where ") +
            filter.Where,
        filter.Params);
    rows.reserve(items.size());
    for (const QVariantList& r : items) {
        TStockOnDate s;
        s.ArticleId = r[0].toInt();
        s.Code = r[1].toString();
        s.Name = r[2].toString();
        s.Unit = r[3].toString();
        s.MethodId = r[4].toInt();
        s.AccountId = r[5].toInt();
        s.AccountCode = r[6].toString();
        s.AccountName = r[7].toString();
        const TDateTime balanceDate = StoredDay(r[8]);
        // Without a balance date the stored balance is ignored and the item starts from zero; the
        // moves select then sets no lower date limit for it either.
        if (balanceDate > 0) {
            s.Quantity = r[9].toDouble();
            s.Value = r[10].toDouble();
            if (convert && balanceDate < DateOf(query.EuroDate))
                s.Value = KroonsToEuros(s.Value);
        }
        at[s.ArticleId] = rows.size();
        rows.push_back(s);
    }

    // One partial sum per item, direction and era.
    QVariantList params;
    // One round for each half of the union, in placeholder order: with only ArticleId 7 set the
    // list is euro, 7, bound, euro, 7, bound.
    for (int i = 0; i < 2; ++i)
        params << QVariant(euro) << filter.Params << QVariant(bound);
    // It must be "union all": the inner rows carry no key, so a plain union would fold two equal
    // moves of 5 pieces on one item into one.
    const auto sums = StockRows(db, query.OnStatement,
                                QStringLiteral("select ARTICLEID, DIR, ERA, sum(Q), sum(V) from (") +
                                    MovesSelect("ARTICLES_IN", 1, filter.Where, query.Strict) +
                                    QStringLiteral(" union all ") +
                                    MovesSelect("ARTICLES_OUT", -1, filter.Where, query.Strict) +
                                    QStringLiteral(") s group by ARTICLEID, DIR, ERA"),
                                params);
    for (const QVariantList& r : sums) {
        const auto found = at.find(r[0].toInt());
        if (found == at.end())
            continue; // an item added after its list was read
        TStockOnDate& s = rows[found->second];
        const double direction = r[1].toInt() < 0 ? -1.0 : 1.0;
        double value = r[4].toDouble();
        // The era's sum is divided once as a whole. Without conversion the split by era changes
        // nothing, as both parts are added as they are.
        if (convert && r[2].toInt() == 1)
            value /= KroonsPerEuro;
        s.Quantity += direction * r[3].toDouble();
        s.Value += direction * value;
    }
    std::stable_sort(rows.begin(), rows.end(), [&query](const TStockOnDate& x, const TStockOnDate& y) {
        return RowLess(x, y, query.ByAccount);
    });
    return rows;
}

// Drops the rows that round to nothing in both quantity and value; the order of the others is
// kept.
std::vector<TStockOnDate> StockListOnDate(TDatabase& db, const TStockOnDateQuery& query)
{
    std::vector<TStockOnDate> rows = StockOnDate(db, query);
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const TStockOnDate& s) { return !s.Listed(); }),
               rows.end());
    return rows;
}

double TStockTotals::Price() const
{
    // The average weighted by quantity: 2 pieces worth 10 and 8 worth 20 give 30 / 10 = 3, not the
    // mean of 5 and 2.5.
    return RoundMoney(Quantity, 0.001) != 0 ? RoundMoney(Value / Quantity) : 0.0;
}

void TStockTotals::Add(const TStockOnDate& row)
{
    // The first row has no earlier unit to differ from. Once cleared, the flag stays cleared, even
    // when a later row returns to the first unit.
    if (Count > 0 && row.Unit != Unit)
        OneUnit = false;
    Unit = row.Unit;
    ++Count;
    Quantity += row.Quantity;
    Value += row.Value;
}

// Compares each row only with the last group, so the rows must come sorted by account (ByAccount
// set); otherwise one account would appear as several groups. Items without an account share the
// group of the empty code.
std::vector<TStockAccountGroup> StockAccountGroups(const std::vector<TStockOnDate>& rows)
{
    std::vector<TStockAccountGroup> groups;
    for (const TStockOnDate& row : rows) {
        if (groups.empty() || groups.back().AccountCode != row.AccountCode)
            groups.push_back({row.AccountCode, row.AccountName, {}, {}});
        groups.back().Rows.push_back(row);
        groups.back().Totals.Add(row);
    }
    return groups;
}

// ---- The item costing ----------------------------------------------------------------------------

namespace stock_on_date {

// The moves of one source: live rows and their archive copies, joined to their documents.
struct TCostingSource {
    const char* Source;
    const char* Shown; // the type shown; nullptr: the stored type
    bool Receipt;
    const char* Type;
    const char* Production; // the condition on the inventory document (nullptr: none)
};

// Builds one source's select over the live and the archive table. Each half takes item, from and
// to, so a source needs these three values twice. The sum is negative for issues while price and
// quantity stay absolute.
QString CostingSelect(const TCostingSource& s)
{
    const QString table = QLatin1String(s.Receipt ? "ARTICLES_IN" : "ARTICLES_OUT");
    const QString shown =
        s.Shown ? QStringLiteral("'%1'").arg(QLatin1String(s.Shown)) : QStringLiteral("m.DOCUMENTTYPE");
    const QString lsum = s.Receipt ? QStringLiteral("abs(m.LSUM)") : QStringLiteral("-abs(m.LSUM)");
    const QString columns =
        QStringLiteral(
            "m.DOCUMENTDATE, '%1', m.Autoinc, %2, d.%3, m.LINEID, abs(m.PRICE), abs(m.QUANTITY), %4")
            .arg(QLatin1String(s.Source), shown,
                 QLatin1String(QLatin1String(s.Type) == QLatin1String("LS") ||
                                       QLatin1String(s.Type) == QLatin1String("LV")
                                   ? "DOCNO"
                                   : "BILLNR"),
                 lsum);
    const QString where =
        QStringLiteral(" where m.ARTICLEID = ? and m.DOCUMENTTYPE = '%1' and m.DOCUMENTDATE >= ? and "
                       "m.DOCUMENTDATE <= ?")
            .arg(QLatin1String(s.Type));
    // Takes effect only in the inventory branch below, where d is INVENTORY; the bill and invoice
    // selects leave it out.
    const QString production =
        s.Production ? QStringLiteral(" and ") + QLatin1String(s.Production) : QString();
    const QString type = QLatin1String(s.Type);
    if (type == QLatin1String("LS") || type == QLatin1String("LV")) {
        // Archived inventory moves join the live documents.
        return QStringLiteral("select %1 from %2 m left join INVENTORY d on d.ID = m.DOCUMENTID%3%4 "
                              "union all select %1 from %2_ARCHIVE m left join INVENTORY d on d.ID = "
                              "m.DOCUMENTID%3%4")
            .arg(columns, table, where, production);
    }
    const QString document = QLatin1String(type == QLatin1String("OA") ? "BILLS" : "INVOICES");
    // An archived document is found by its id together with its archive id, so a move joins the
    // document of its own archive.
    return QStringLiteral("select %1 from %2 m left join %3 d on d.ID = m.DOCUMENTID%4 "
                          "union all select %1 from %2_ARCHIVE m left join %3_ARCHIVE d on d.ID = "
                          "m.DOCUMENTID and d.ARCHIVEID = m.ARCHIVEID%4")
        .arg(columns, table, document, where);
}

// A move without its document (or of a document whose type is missing) is no production move.
const TCostingSource CostingSources[] = {
    {"A", nullptr, true, "LS", "(d.TYPEID is null or d.TYPEID <> 3)"},
    {"B", nullptr, true, "OA", nullptr},
    {"C", nullptr, false, "LV", "(d.TYPEID is null or d.TYPEID <> 3)"},
    {"D", nullptr, false, "MA", nullptr},
    {"E", "TS", true, "LS", "d.TYPEID = 3"},
    {"E", "TV", false, "LV", "d.TYPEID = 3"},
};

} // namespace stock_on_date

// Refusals are tested in this order and the first one met is returned, with the date it concerns
// or 0.
TItemCostingCheck CheckItemCosting(TDatabase& db, const TItemCostingQuery& query, TDateTime lastArchivedEnd)
{
    if (query.ArticleId <= 0)
        return {TItemCostingRefusal::NoItem, 0};
    const TDateTime from = DateOf(query.From), to = DateOf(query.To), euro = DateOf(query.EuroDate);
    // ItemCosting adds the period's sums as stored, without conversion, so a period must lie
    // wholly on one side of the euro date. Both orders of from and to are tested.
    if (query.Estonian && euro > 0 && ((from >= euro && to < euro) || (to >= euro && from < euro)))
        return {TItemCostingRefusal::AcrossEuro, 0};
    if (lastArchivedEnd > 1 && from <= DateOf(lastArchivedEnd))
        return {TItemCostingRefusal::Archived, DateOf(lastArchivedEnd)};
    const TDateTime balance = StoredDay(
        db.ExecuteScalar(QStringLiteral("select BALANCEDATE from ARTICLES where ID = ?"), {query.ArticleId}));
    // The period must begin after the balance day, since ItemCosting sets no balance limit on the
    // moves it lists. With a balance on day 100, a start on day 100 is refused and 101 is returned
    // as the first possible day.
    if (!(from > balance))
        return {TItemCostingRefusal::BeforeBalance, balance + 1};
    return {};
}

// ArticleId must be above zero: with zero the stock filter would take in all items, and the
// opening figures would be those of the last one.
TItemCosting ItemCosting(TDatabase& db, const TItemCostingQuery& query)
{
    const TReadSnapshot reading(db);
    TItemCosting c;
    TStockOnDateQuery opening;
    opening.Date = query.From;
    // Moves dated on From belong to the list below, so the opening must stop before that day or
    // they would count twice.
    opening.Strict = true;
    opening.Estonian = query.Estonian;
    opening.EuroDate = query.EuroDate;
    opening.ArticleId = query.ArticleId;
    opening.OnStatement = query.OnStatement;
    for (const TStockOnDate& s : StockOnDate(db, opening)) {
        c.OpeningQuantity = s.Quantity;
        c.OpeningValue = s.Value;
    }

    QStringList selects;
    QVariantList params;
    const QString from = DateToIsoText(DateOf(query.From)), to = DateToIsoText(DateOf(query.To));
    for (const TCostingSource& s : CostingSources) {
        selects << CostingSelect(s);
        for (int i = 0; i < 2; ++i)
            params << query.ArticleId << from << to;
    }
    const auto rows = StockRows(db, query.OnStatement, selects.join(QStringLiteral(" union all ")), params);
    for (const QVariantList& r : rows) {
        TItemCostingMove m;
        m.Date = StoredDay(r[0]);
        m.Source = r[1].toString();
        m.Autoinc = r[2].toInt();
        m.DocumentType = r[3].toString().trimmed();
        m.DocNo = r[4].toString();
        m.LineId = r[5].toInt();
        m.Price = r[6].toDouble();
        // Goes by the type shown, so a receipt source with a new shown type must be added here or
        // it would count as an issue. The type is trimmed above because these comparisons are
        // exact.
        const bool in = m.DocumentType == QLatin1String("LS") || m.DocumentType == QLatin1String("OA") ||
                        m.DocumentType == QLatin1String("TS");
        (in ? m.In : m.Out) = r[7].toDouble();
        m.Sum = r[8].toDouble();
        ++(in ? c.Incoming : c.Outgoing);
        c.Moves.push_back(m);
    }
    std::stable_sort(c.Moves.begin(), c.Moves.end(),
                     [](const TItemCostingMove& x, const TItemCostingMove& y) {
                         // Within a day the source letter decides, so inventory receipts and bills
                         // come before issues and invoices, and production comes last with both
                         // its sides ordered by line id. This order sets the running figures, not
                         // the totals.
                         return std::tie(x.Date, x.Source, x.LineId, x.Autoinc) <
                                std::tie(y.Date, y.Source, y.LineId, y.Autoinc);
                     });
    // Sum already carries its sign and is simply added. From 10 worth 50, a receipt of 5 for 30
    // gives 15 worth 80, and an issue of 6 with sum -30 then leaves 9 worth 50.
    double q = c.OpeningQuantity, v = c.OpeningValue;
    for (TItemCostingMove& m : c.Moves) {
        q += m.In - m.Out;
        v += m.Sum;
        m.Quantity = q;
        m.Value = v;
        c.InTotal += m.In;
        c.OutTotal += m.Out;
        c.SumTotal += m.Sum;
    }
    return c;
}
