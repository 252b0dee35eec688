#include "reports/partners/uSalesReports.h"

#include "platform/db/uDatabase.h"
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

std::optional<double> Amount(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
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
// joined contact c, or (groupList) by the list of the group's ids.
void AddDocumentConditions(TLedgerSql& st, const TSideNames& n, const TTradeFilter& f, bool groupList = false)
{
    AddPeriod(st, n, f);
    if (f.PartnerGroupId && groupList)
        st.Add(QStringLiteral(" and ") + InList(QStringLiteral("i.PARTNERID"), QStringLiteral("AUTOINC"),
                                                QStringLiteral("CONTACTS where GROUPID = ?")),
               {f.PartnerGroupId});
    else if (f.PartnerGroupId)
        st.Add(QStringLiteral(" and c.GROUPID = ?"), {f.PartnerGroupId});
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

// One row per document: id, nr, date, round, partner code, name, currency code, the four amounts,
// margin, partner id.
TLedgerSql DocumentSql(TTradeSide side, const TTradeFilter& filter, bool currencyRequired)
{
    const TSideNames n = Names(side);
    const TTradeFilter f = EffectiveTradeFilter(filter, false);
    TLedgerSql st;
    st << QStringLiteral("select i.ID as id, i.BILLNR as nr, i.TRANSDATE as transdate, i.ROUND as round,"
                         " c.CUSTOMERNO as customerno, c.COMPANY as company,"
                         " coalesce(cur.CODE, '') as currencycode,"
                         " sum(p.TOTALSUM - p.ROUNDSUM - p.TAXSUM) as kmtasumma, sum(p.TAXSUM) as kaibemaks,"
                         " sum(p.ROUNDSUM) as ymardus, sum(p.TOTALSUM) as summakokku, ")
       << (n.Sales ? QStringLiteral("i.SALESPROFIT") : QStringLiteral("cast(null as float)"))
       << QStringLiteral(" as myygikate, i.PARTNERID as partnerid from %1 i"
                         " left join CONTACTS c on c.AUTOINC = i.PARTNERID"
                         " left join PAID p on p.%2 = i.ID %3 join CURRENCIES cur on cur.ID = i.CURRENCYID")
              .arg(n.Documents, n.PaidKey,
                   currencyRequired ? QStringLiteral("inner") : QStringLiteral("left"));
    AddDocumentConditions(st, n, f);
    st << QStringLiteral(
        " group by coalesce(cur.CODE, ''), i.BILLNR, i.TRANSDATE, i.ID, i.ROUND, c.CUSTOMERNO,"
        " c.COMPANY, i.PARTNERID");
    if (n.Sales)
        st << QStringLiteral(", i.SALESPROFIT");
    return st;
}

// One row per partner and currency code: the PAID rows of the period's documents summed, and each
// document's margin once (a branch of its own, so a document of several PAID rows counts it once and
// one without any still counts). Summed per partner and currency id first, so the code and the
// partner's name are looked up once per group.
TLedgerSql PartnerSql(TTradeSide side, const TTradeFilter& filter)
{
    const TSideNames n = Names(side);
    const TTradeFilter f = EffectiveTradeFilter(filter, false);
    TLedgerSql st;
    st << QStringLiteral(
        "select g.partnerid as partnerid, max(c.CUSTOMERNO) as custno, max(c.COMPANY) as company,"
        " coalesce(cur.CODE, '') as currencycode, coalesce(sum(g.kmtasumma), 0) as kmtasumma,"
        " coalesce(sum(g.kaibemaks), 0) as kaibemaks, coalesce(sum(g.ymardus), 0) as ymardus,"
        " coalesce(sum(g.summakokku), 0) as summakokku, coalesce(sum(g.myygikate), 0) as myygikate"
        " from (select u.partnerid, u.currencyid, sum(u.kmtasumma) as kmtasumma,"
        " sum(u.kaibemaks) as kaibemaks, sum(u.ymardus) as ymardus, sum(u.summakokku) as summakokku,"
        " sum(u.myygikate) as myygikate from (");
    st << QStringLiteral("select i.PARTNERID as partnerid, i.CURRENCYID as currencyid,"
                         " p.TOTALSUM - p.ROUNDSUM - p.TAXSUM as kmtasumma, p.TAXSUM as kaibemaks,"
                         " p.ROUNDSUM as ymardus, p.TOTALSUM as summakokku, cast(null as float) as myygikate"
                         " from %1 i join PAID p on p.%2 = i.ID")
              .arg(n.Documents, n.PaidKey);
    AddDocumentConditions(st, n, f, true);
    st << QStringLiteral(" union all select i.PARTNERID, i.CURRENCYID, null, null, null, null, %1 from %2 i")
              .arg(n.Sales ? QStringLiteral("i.SALESPROFIT") : QStringLiteral("cast(null as float)"),
                   n.Documents);
    AddDocumentConditions(st, n, f, true);
    st << QStringLiteral(") u group by u.currencyid, u.partnerid) g"
                         " left join CURRENCIES cur on cur.ID = g.currencyid"
                         " left join CONTACTS c on c.AUTOINC = g.partnerid"
                         " group by coalesce(cur.CODE, ''), g.partnerid");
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

// The rows of a layout in the order asked, with the currency totals of the same statement: the
// footers are window sums over the rows' currency, so the layout's aggregate runs once, not once for
// the rows and again for the totals. The totals' columns follow the row's own.
std::vector<QVariantList> RowsWithTotals(TDatabase& db, const TLedgerSql& rows, int layout,
                                         const QString& order, std::vector<TTradeCurrencyTotal>* totals)
{
    const QString amounts = layout == 2 ? QStringLiteral("0, 0, 0, 0, coalesce(sum(t.summa) over w, 0)")
                                        : QStringLiteral("coalesce(sum(t.kmtasumma) over w, 0),"
                                                         " coalesce(sum(t.kaibemaks) over w, 0),"
                                                         " coalesce(sum(t.ymardus) over w, 0),"
                                                         " coalesce(sum(t.summakokku) over w, 0), 0");
    const QString sql = QStringLiteral("select t.*, count(*) over w, %1, coalesce(sum(t.myygikate) over w, 0)"
                                       " from (%2) t window w as (partition by t.currencycode) order by %3")
                            .arg(amounts, rows.Sql, order);
    std::vector<QVariantList> out = db.ExecuteRows(sql, rows.Params);
    if (totals) {
        totals->clear();
        for (const QVariantList& r : out) {
            const int at = int(r.size()) - 7;
            const QString currency = r.value(layout == 0 ? 6 : layout == 1 ? 3 : 5).toString().trimmed();
            if (!totals->empty() && totals->back().CurrencyCode == currency)
                continue;
            TTradeCurrencyTotal t;
            t.CurrencyCode = currency;
            t.Count = r.value(at).toInt();
            t.KmtaSumma = r.value(at + 1).toDouble();
            t.Kaibemaks = r.value(at + 2).toDouble();
            t.Ymardus = r.value(at + 3).toDouble();
            t.SummaKokku = r.value(at + 4).toDouble();
            t.Summa = r.value(at + 5).toDouble();
            t.Myygikate = r.value(at + 6).toDouble();
            totals->push_back(t);
        }
    }
    return out;
}

const QString DocumentOrder = QStringLiteral("t.currencycode, t.transdate, t.nr, t.customerno, t.id");
const QString PartnerOrder =
    QStringLiteral("t.currencycode, t.summakokku desc, coalesce(t.company, ''), t.partnerid");
const QString ItemOrder =
    QStringLiteral("t.currencycode, coalesce(t.summa, 0) desc, t.description, t.itemid");

} // namespace

std::vector<TTradeDocumentRow> TradeDocumentRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                                 std::vector<TTradeCurrencyTotal>* totals)
{
    const TLedgerSql st = DocumentSql(side, filter, side == TTradeSide::Sales);
    std::vector<TTradeDocumentRow> out;
    for (const QVariantList& r : RowsWithTotals(db, st, 0, DocumentOrder, totals)) {
        TTradeDocumentRow row;
        row.Id = r.value(0).toInt();
        row.Nr = r.value(1).toString().trimmed();
        row.TransDate = LedgerDateOf(r.value(2));
        row.Round = r.value(3).toDouble();
        row.CustomerNo = r.value(4).toString().trimmed();
        row.Company = r.value(5).toString().trimmed();
        row.CurrencyCode = r.value(6).toString().trimmed();
        row.KmtaSumma = Amount(r.value(7));
        row.Kaibemaks = Amount(r.value(8));
        row.Ymardus = Amount(r.value(9));
        row.SummaKokku = Amount(r.value(10));
        row.Myygikate = Amount(r.value(11));
        out.push_back(row);
    }
    return out;
}

std::vector<TTradePartnerRow> TradePartnerRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                               std::vector<TTradeCurrencyTotal>* totals)
{
    std::vector<TTradePartnerRow> out;
    for (const QVariantList& r : RowsWithTotals(db, PartnerSql(side, filter), 1, PartnerOrder, totals)) {
        TTradePartnerRow row;
        row.PartnerId = r.value(0).toInt();
        row.CustNo = r.value(1).toString().trimmed();
        row.Company = r.value(2).toString().trimmed();
        row.CurrencyCode = r.value(3).toString().trimmed();
        row.KmtaSumma = r.value(4).toDouble();
        row.Kaibemaks = r.value(5).toDouble();
        row.Ymardus = r.value(6).toDouble();
        row.SummaKokku = r.value(7).toDouble();
        row.Myygikate = r.value(8).toDouble();
        out.push_back(row);
    }
    return out;
}

std::vector<TTradeItemRow> TradeItemRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                         std::vector<TTradeCurrencyTotal>* totals)
{
    std::vector<TTradeItemRow> out;
    for (const QVariantList& r : RowsWithTotals(db, ItemSql(side, filter), 2, ItemOrder, totals)) {
        TTradeItemRow row;
        row.ItemId = r.value(0).toInt();
        row.ArticleCode = r.value(1).toString().trimmed();
        row.Description = r.value(2).toString().trimmed();
        row.Unit = r.value(3).toString().trimmed();
        row.TypeId = r.value(4).toInt();
        row.CurrencyCode = r.value(5).toString().trimmed();
        row.Kogus = r.value(6).toDouble();
        row.Hind = r.value(7).toDouble();
        row.Summa = Amount(r.value(8));
        row.Myygikate = r.value(9).toDouble();
        out.push_back(row);
    }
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
