#include "reports/partners/uSalesReports.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uRowValues.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

namespace {

struct TSideNames {
    QString Documents, Lines, LineKey, PaidKey;
    bool Sales;
};

TSideNames Names(TTradeSide side)
{
    if (side == TTradeSide::Sales)
        return {QStringLiteral("INVOICES"), QStringLiteral("INVOICEDETAILS"), QStringLiteral("INVOICEID"),
                QStringLiteral("INVOICEID"), true};
    return {QStringLiteral("BILLS"), QStringLiteral("BILLDETAILS"), QStringLiteral("BILLID"),
            QStringLiteral("BILLID"), false};
}

// "column is one of the ids of the register (and condition)": the ids are read once into a list and
// each row looked up there (the "+ 0" keeps both sides off their indexes, so the period's documents
// stay the first thing read and the register's pages are not read again for every row).
QString InList(const QString& column, const QString& id, const QString& from)
{
    return QStringLiteral("%1 + 0 in (select %2 + 0 from %3)").arg(column, id, from);
}

// The period's documents: their ids are taken from the date index first and the documents read in
// the order of their ids, which is the order the documents, their open items and their lines were
// written in. Read in date order instead, a company whose documents were not entered in date order
// (several workstations, an import, a correction months later) would have its pages read again and
// again, once for every document, as soon as they no longer fit the page cache.
void AddPeriod(TLedgerSql& st, const TSideNames& n, const TTradeFilter& f)
{
    st.Add(QStringLiteral(" where i.ID in (select ID from %1 where TRANSDATE >= ? and TRANSDATE <= ?)")
               .arg(n.Documents),
           {LedgerDateText(f.From), LedgerDateText(f.To)});
}

// The period and the partner and department filters of a document layout; the partner's group by the
// list of the group's ids.
void AddDocumentConditions(TLedgerSql& st, const TSideNames& n, const TTradeFilter& f)
{
    AddPeriod(st, n, f);
    if (f.PartnerGroupId)
        st.Add(QStringLiteral(" and ") + InList(QStringLiteral("i.PARTNERID"), QStringLiteral("AUTOINC"),
                                                QStringLiteral("CONTACTS where GROUPID = ?")),
               {f.PartnerGroupId});
    if (f.PartnerId)
        st.Add(QStringLiteral(" and i.PARTNERID = ?"), {f.PartnerId});
    if (f.DivisionId)
        st.Add(QStringLiteral(" and i.DIVISIONID = ?"), {f.DivisionId});
    // A document with several lines of the item counts once.
    if (f.ItemId)
        st.Add(QStringLiteral(" and exists (select 1 from %1 l where l.%2 = i.ID and l.ARTICLEID = ?)")
                   .arg(n.Lines, n.LineKey),
               {f.ItemId});
}

// Each of the period's documents with its PAID rows summed: id, nr, date, round, currency id, the four
// amounts (empty without PAID rows), margin, partner id. The documents are read in the order of
// their ids, so the sums per document need no sorting; a partner group is tested by the list of the
// group's ids.
void AddDocumentSums(TLedgerSql& st, const TSideNames& n, const TTradeFilter& f)
{
    st << QStringLiteral(
              "select i.ID as id, i.BILLNR as nr, i.TRANSDATE as transdate, i.ROUND as round,"
              " i.CURRENCYID as currencyid, sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM) as kmtasumma,"
              " sum(p.TAXSUM) as kaibemaks, sum(p.ROUNDSUM) as ymardus, sum(p.TOTALSUM) as summakokku, ")
       << (n.Sales ? QStringLiteral("i.SALESPROFIT") : QStringLiteral("cast(null as float)"))
       << QStringLiteral(" as myygikate, i.PARTNERID as partnerid from %1 i left join PAID p on p.%2 = i.ID")
              .arg(n.Documents, n.PaidKey);
    AddDocumentConditions(st, n, f);
    st << QStringLiteral(" group by i.ID, i.BILLNR, i.TRANSDATE, i.ROUND, i.CURRENCYID, i.PARTNERID");
    if (n.Sales)
        st << QStringLiteral(", i.SALESPROFIT");
}

// One row per document: id, nr, date, round, partner code, name, currency code, the four amounts,
// margin, partner id. The partner and the currency are looked up once per document, after its sums.
TLedgerSql DocumentSql(TTradeSide side, const TTradeFilter& filter, bool currencyRequired)
{
    const TSideNames n = Names(side);
    const TTradeFilter f = EffectiveTradeFilter(filter, false);
    TLedgerSql st;
    st << QStringLiteral("select d.id as id, d.nr as nr, d.transdate as transdate, d.round as round,"
                         " c.CUSTOMERNO as customerno, c.COMPANY as company,"
                         " coalesce(cur.CODE, '') as currencycode, d.kmtasumma as kmtasumma,"
                         " d.kaibemaks as kaibemaks, d.ymardus as ymardus, d.summakokku as summakokku,"
                         " d.myygikate as myygikate, d.partnerid as partnerid from (");
    AddDocumentSums(st, n, f);
    st << QStringLiteral(
              ") d left join CONTACTS c on c.AUTOINC = d.partnerid %1 join CURRENCIES cur on cur.ID ="
              " d.currencyid")
              .arg(currencyRequired ? QStringLiteral("inner") : QStringLiteral("left"));
    return st;
}

// One row per partner and currency code: the documents' sums, each document's margin once however
// many PAID rows it has (and also without any), in one pass over the period's documents; summed per
// partner and currency code, then the partner named once per row.
TLedgerSql PartnerSql(TTradeSide side, const TTradeFilter& filter)
{
    const TSideNames n = Names(side);
    const TTradeFilter f = EffectiveTradeFilter(filter, false);
    TLedgerSql st;
    st << QStringLiteral(
        "select g.partnerid as partnerid, c.CUSTOMERNO as custno, c.COMPANY as company,"
        " g.currencycode as currencycode, coalesce(g.kmtasumma, 0) as kmtasumma,"
        " coalesce(g.kaibemaks, 0) as kaibemaks, coalesce(g.ymardus, 0) as ymardus,"
        " coalesce(g.summakokku, 0) as summakokku, coalesce(g.myygikate, 0) as myygikate"
        " from (select d.partnerid as partnerid, coalesce(cur.CODE, '') as currencycode,"
        " sum(d.kmtasumma) as kmtasumma, sum(d.kaibemaks) as kaibemaks, sum(d.ymardus) as ymardus,"
        " sum(d.summakokku) as summakokku, sum(d.myygikate) as myygikate from (");
    AddDocumentSums(st, n, f);
    st << QStringLiteral(") d left join CURRENCIES cur on cur.ID = d.currencyid"
                         " group by coalesce(cur.CODE, ''), d.partnerid) g"
                         " left join CONTACTS c on c.AUTOINC = g.partnerid");
    return st;
}

// One row per item and currency code over the period's lines: summed per currency id and item id
// first, then named. The partner must exist (and be of the group); on purchases so must the item.
TLedgerSql ItemSql(TTradeSide side, const TTradeFilter& filter)
{
    const TSideNames n = Names(side);
    const TTradeFilter f = EffectiveTradeFilter(filter, true);
    TLedgerSql st;
    st << QStringLiteral("select coalesce(a.ID, 0) as itemid, coalesce(a.CODE, '') as articlecode,"
                         " coalesce(a.NAME, '') as description, coalesce(a.UNIT, '') as unit, ")
       << (n.Sales ? QStringLiteral("coalesce(a.TYPEID, 0)") : QStringLiteral("0"))
       << QStringLiteral(" as typeid, coalesce(cur.CODE, '') as currencycode, sum(g.kogus) as kogus,"
                         " sum(g.hind) as hind, sum(g.summa) as summa, ")
       << (n.Sales ? QStringLiteral("sum(g.myygikate)") : QStringLiteral("0"))
       << QStringLiteral(" as myygikate from (select i.CURRENCYID as currencyid, l.ARTICLEID as articleid,"
                         " sum(l.QUANTITY) as kogus, sum(l.PRICE) as hind, sum(l.LSUM) as summa, ")
       << (n.Sales ? QStringLiteral("sum(l.DSALESPROFIT)") : QStringLiteral("0"))
       << QStringLiteral(" as myygikate from %1 i join %2 l on l.%3 = i.ID")
              .arg(n.Documents, n.Lines, n.LineKey);
    AddPeriod(st, n, f);
    if (f.PartnerId)
        st.Add(QStringLiteral(" and i.PARTNERID = ?"), {f.PartnerId});
    // The line's own department, not the document's.
    if (f.DivisionId)
        st.Add(QStringLiteral(" and l.DIVISIONID = ?"), {f.DivisionId});
    if (f.ItemId)
        st.Add(QStringLiteral(" and l.ARTICLEID = ?"), {f.ItemId});
    if (f.PartnerGroupId)
        st.Add(QStringLiteral(" and ") + InList(QStringLiteral("i.PARTNERID"), QStringLiteral("AUTOINC"),
                                                QStringLiteral("CONTACTS where GROUPID = ?")),
               {f.PartnerGroupId});
    else
        st << QStringLiteral(" and ") + InList(QStringLiteral("i.PARTNERID"), QStringLiteral("AUTOINC"),
                                               QStringLiteral("CONTACTS"));
    if (f.ItemGroupId)
        st.Add(QStringLiteral(" and ") + InList(QStringLiteral("l.ARTICLEID"), QStringLiteral("ID"),
                                                QStringLiteral("ARTICLES where GROUPID = ?")),
               {f.ItemGroupId});
    else if (!n.Sales)
        st << QStringLiteral(" and ") +
                  InList(QStringLiteral("l.ARTICLEID"), QStringLiteral("ID"), QStringLiteral("ARTICLES"));
    st << QStringLiteral(
        " group by i.CURRENCYID, l.ARTICLEID) g left join CURRENCIES cur on cur.ID = g.currencyid"
        " left join ARTICLES a on a.ID = g.articleid"
        " group by coalesce(cur.CODE, ''), a.ID, a.CODE, a.NAME, a.UNIT");
    if (n.Sales)
        st << QStringLiteral(", a.TYPEID");
    return st;
}

} // namespace

TTradeFilter EffectiveTradeFilter(const TTradeFilter& filter, bool itemLayout)
{
    TTradeFilter f = filter;
    if (f.PartnerId)
        f.PartnerGroupId = 0;
    if (!itemLayout || f.ItemId)
        f.ItemGroupId = 0;
    return f;
}

std::optional<double> TTradeItemRow::KeskmineHind() const
{
    if (!Summa || Kogus == 0)
        return std::nullopt;
    return *Summa / Kogus;
}

namespace {

QString TradeTrimmed(const TRowValues& r, size_t i)
{
    return LedgerText(r, i, true);
}

std::optional<double> Amount(const TRowValues& r, size_t i)
{
    return r.IsNull(i) ? std::nullopt : std::optional<double>(r.Float(i));
}

// The rows of a layout in the order asked (within each currency), each handed to `each` as read, with the
// currency totals of the same statement: the footers are window sums over the rows' currency, so the layout's
// aggregate runs once, not once for the rows and again for the totals; the window is ordered as the
// rows, so one sort serves both. The totals' columns follow
// the row's own; `each` answers the row's currency code.
void RowsWithTotals(TDatabase& db, const TLedgerSql& rows, int layout, const QString& order,
                    std::vector<TTradeCurrencyTotal>* totals,
                    const std::function<const QString&(const TRowValues&)>& each)
{
    const QString amounts = layout == 2 ? QStringLiteral("0, 0, 0, 0, coalesce(sum(t.summa) over w, 0)")
                                        : QStringLiteral("coalesce(sum(t.kmtasumma) over w, 0),"
                                                         " coalesce(sum(t.kaibemaks) over w, 0),"
                                                         " coalesce(sum(t.ymardus) over w, 0),"
                                                         " coalesce(sum(t.summakokku) over w, 0), 0");
    TLedgerSql st;
    st.Add(QStringLiteral("select t.*, count(*) over w, %1, coalesce(sum(t.myygikate) over w, 0)"
                          " from (%2) t window w as (partition by t.currencycode order by %3 rows between"
                          " unbounded preceding and unbounded following) order by t.currencycode, %3")
               .arg(amounts, rows.Sql, order),
           rows.Params);
    if (totals)
        totals->clear();
    st.ForEach(db, {}, [&](const TRowValues& r) {
        const QString& currency = each(r);
        if (!totals || (!totals->empty() && totals->back().CurrencyCode == currency))
            return;
        const size_t at = r.size() - 7;
        TTradeCurrencyTotal t;
        t.CurrencyCode = currency;
        t.Count = int(r.Integer(at));
        t.KmtaSumma = r.Float(at + 1);
        t.Kaibemaks = r.Float(at + 2);
        t.Ymardus = r.Float(at + 3);
        t.SummaKokku = r.Float(at + 4);
        t.Summa = r.Float(at + 5);
        t.Myygikate = r.Float(at + 6);
        totals->push_back(t);
    });
}

const QString DocumentOrder = QStringLiteral("t.transdate, t.nr, t.customerno, t.id");
const QString PartnerOrder = QStringLiteral("t.summakokku desc, coalesce(t.company, ''), t.partnerid");
const QString ItemOrder = QStringLiteral("coalesce(t.summa, 0) desc, t.description, t.itemid");

} // namespace

std::vector<TTradeDocumentRow> TradeDocumentRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                                 std::vector<TTradeCurrencyTotal>* totals)
{
    const TLedgerSql st = DocumentSql(side, filter, side == TTradeSide::Sales);
    std::vector<TTradeDocumentRow> out;
    TLedgerRepeatedText currency(true);
    RowsWithTotals(db, st, 0, DocumentOrder, totals, [&](const TRowValues& r) -> const QString& {
        TTradeDocumentRow& row = out.emplace_back();
        row.Id = int(r.Integer(0));
        row.Nr = TradeTrimmed(r, 1);
        row.TransDate = LedgerDateOf(r, 2);
        row.Round = r.Float(3);
        row.CustomerNo = TradeTrimmed(r, 4);
        row.Company = TradeTrimmed(r, 5);
        row.CurrencyCode = currency.Of(r, 6);
        row.KmtaSumma = Amount(r, 7);
        row.Kaibemaks = Amount(r, 8);
        row.Ymardus = Amount(r, 9);
        row.SummaKokku = Amount(r, 10);
        row.Myygikate = Amount(r, 11);
        return row.CurrencyCode;
    });
    return out;
}

std::vector<TTradePartnerRow> TradePartnerRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                               std::vector<TTradeCurrencyTotal>* totals)
{
    std::vector<TTradePartnerRow> out;
    TLedgerRepeatedText currency(true);
    RowsWithTotals(db, PartnerSql(side, filter), 1, PartnerOrder, totals,
                   [&](const TRowValues& r) -> const QString& {
                       TTradePartnerRow& row = out.emplace_back();
                       row.PartnerId = int(r.Integer(0));
                       row.CustNo = TradeTrimmed(r, 1);
                       row.Company = TradeTrimmed(r, 2);
                       row.CurrencyCode = currency.Of(r, 3);
                       row.KmtaSumma = r.Float(4);
                       row.Kaibemaks = r.Float(5);
                       row.Ymardus = r.Float(6);
                       row.SummaKokku = r.Float(7);
                       row.Myygikate = r.Float(8);
                       return row.CurrencyCode;
                   });
    return out;
}

std::vector<TTradeItemRow> TradeItemRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                         std::vector<TTradeCurrencyTotal>* totals)
{
    std::vector<TTradeItemRow> out;
    TLedgerRepeatedText currency(true);
    RowsWithTotals(db, ItemSql(side, filter), 2, ItemOrder, totals,
                   [&](const TRowValues& r) -> const QString& {
                       TTradeItemRow& row = out.emplace_back();
                       row.ItemId = int(r.Integer(0));
                       row.ArticleCode = TradeTrimmed(r, 1);
                       row.Description = TradeTrimmed(r, 2);
                       row.Unit = TradeTrimmed(r, 3);
                       row.TypeId = int(r.Integer(4));
                       row.CurrencyCode = currency.Of(r, 5);
                       row.Kogus = r.Float(6);
                       row.Hind = r.Float(7);
                       row.Summa = Amount(r, 8);
                       row.Myygikate = r.Float(9);
                       return row.CurrencyCode;
                   });
    return out;
}

std::vector<TTradeCurrencyTotal> TradeTotals(TDatabase& db, TTradeSide side, int layout,
                                             const TTradeFilter& filter)
{
    std::vector<TTradeCurrencyTotal> totals;
    if (layout == 0)
        TradeDocumentRows(db, side, filter, &totals);
    else if (layout == 1)
        TradePartnerRows(db, side, filter, &totals);
    else
        TradeItemRows(db, side, filter, &totals);
    return totals;
}

QString CutDocumentNumber(const QString& nr)
{
    return nr.size() > 11 ? QStringLiteral("...") + nr.right(9) : nr;
}

bool TradePeriodRefused(TDateTime from, TDateTime lastArchivedEnd)
{
    return lastArchivedEnd > 1 && DateOf(from) <= DateOf(lastArchivedEnd);
}
