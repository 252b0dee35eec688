#include "payments/uBankOpenItems.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/uJournalSave.h"
#include "ledger/uTaxObligations.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The fixed rate between the kroon and the euro.
constexpr double PayItemsKroonRate = 15.6466;

TDateTime PayItemsDate(const QVariant& stored)
{
    return StoredDay(stored);
}

// The open amount in the SQL both engines take: total minus paid, each rounded to cents.
QString PayItemsUnpaidSql(const char* table)
{
    return QStringLiteral("(ROUND(COALESCE(%1.TOTALSUM, 0) * 100) / 100 - ROUND(COALESCE(%1.PAID, 0) * 100) "
                          "/ 100)")
        .arg(QLatin1String(table));
}

// The Estonian currency alternatives of a currency condition on `column` (with its rate column):
// from the changeover a payment in either base currency also takes items in the other; before it, a
// payment in the later base currency takes only items at a rate other than 1.
QString PayItemsCurrencyAlternatives(const TPaymentItemQuery& q, const QString& column, const QString& rate,
                                     QVariantList& values)
{
    if (q.Country != QLatin1String("EE"))
        return {};
    if (q.Date >= q.EuroDate && (q.CurrencyId == q.EuroBase || q.CurrencyId == q.PreEuroBase)) {
        values << q.EuroBase << q.PreEuroBase;
        return QStringLiteral(" or %1 = ? or %1 = ?").arg(column);
    }
    if (q.Date < q.EuroDate && q.CurrencyId == q.EuroBase)
        return QStringLiteral(" and %1 <> 1").arg(rate);
    return {};
}

// A stored payment line `line` that refers to an item of `table` (alias "t" is PAID2, "p" PAID).
QString PayItemsLineOfTableSql(const char* table, const char* line)
{
    return (QLatin1String(table) == QLatin1String("t") ? QString() : QStringLiteral("not ")) +
           PaymentLineInPaid2Sql(QLatin1String(line));
}

// An item is offered only when no payment line refers to it, or one that refers to it has a
// document or an account, or is dated on or before the payment date (a later prepayment waits).
QString PayItemsPaymentLinesSql(const char* table)
{
    return QStringLiteral(
               " and (not exists (select 1 from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2) or exists "
               "(select 1 from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2 and (x.INVOICEID IS DISTINCT "
               "FROM 0 or x.ACCOUNTID IS DISTINCT FROM 0 or x.PAYMENTDATE <= ?)))")
        .arg(QLatin1String(table), PayItemsLineOfTableSql(table, "x"));
}

// The items statement entries settle: every one, or for an entry's own list those of other entries
// (a PAID2 id is told from a PAID id by the row's module).
QString PayItemsStatementSql(const TPaymentItemQuery& q, const char* table, QVariantList& values)
{
    if (!q.StatementEntryId)
        return QStringLiteral(" and not exists (select 1 from BIMPORTDETAILS m where m.PAIDID = %1.ID)")
            .arg(QLatin1String(table));
    values << *q.StatementEntryId;
    return QStringLiteral(" and not exists (select 1 from BIMPORTDETAILS m where m.PAIDID = %1.ID and "
                          "m.MODULEID %2 and m.BIMPORTID IS DISTINCT FROM ?)")
        .arg(QLatin1String(table), QLatin1String(table) == QLatin1String("t")
                                       ? QStringLiteral("= 'T'")
                                       : QStringLiteral("in ('I', 'B')"));
}

QString PayItemsEditedPaymentSql(const TPaymentItemQuery& q, const char* table, QVariantList& values)
{
    if (q.EditedPaymentId == 0)
        return {};
    values << q.EditedPaymentId;
    return QStringLiteral(" and not exists (select 1 from PAYMENTDETAILS s where s.PAYMENTID = ? and "
                          "s.PAIDID = %1.ID and %2)")
        .arg(QLatin1String(table), PayItemsLineOfTableSql(table, "s"));
}

// The open items of the partners of a kind, before the chosen partner, currency and date: invoices
// or bills and prepayments of partners that are no tax collectors; `more` adds columns after the
// twelve PaymentItemFromRow reads. One value: the relation type. everyPartner: the open items of
// every partner of the kind are read in one pass over the open items' index (the partners' index
// would be walked to the end, each item looked up from it), so no other index of the items is
// offered. The open amount not 0 implies the total unequal to the paid; said as the open items'
// index says it, the engines answer from that index rather than from every item.
QString PayItemsDocumentsSql(int partnerKind, const QString& more, bool everyPartner = false)
{
    const TPaymentItemDocument document = PaymentItemDocumentOf(partnerKind);
    const QString item = everyPartner ? QStringLiteral("+p.") : QStringLiteral("p.");
    return QStringLiteral(
               "select p.ID, p.INVOICEID, p.BILLID, p.PARTNERID, p.BILLNR, d.REFERENCENR, p.DOCDATE, "
               "p.DEADLINE, p.TOTALSUM, p.PAID, %1, p.CURRENCYID%5 from PAID p "
               "left outer join %2 d on d.ID = p.%3 "
               "left outer join CONTACTS c on c.AutoInc = %6PARTNERID "
               "where %1 <> 0 and COALESCE(p.TOTALSUM, 0) <> COALESCE(p.PAID, 0) and c.RelationType = ? "
               "and COALESCE(c.ISTAXCOLLECTOR, 0) = 0 and %6%4 = 0")
        .arg(PayItemsUnpaidSql("p"), document.Table, document.Own, document.Other, more, item);
}

// The tax collectors' open obligations, but those of the archive transaction code. Two values: the
// archive code twice.
QString PayItemsObligationsSql(const QString& more)
{
    return QStringLiteral("select t.ID, 0, t.PARENTID, t.PARTNERID, t.BILLNR, NULL, t.DOCDATE, t.DEADLINE, "
                          "t.TOTALSUM, t.PAID, %1, t.CURRENCYID%2 from PAID2 t "
                          "left outer join BATCHES b1 on (t.PARENTID = b1.ID and t.MODULE = 'P') "
                          "left outer join TAXDECLARATION td on (t.PARENTID = td.ID and t.MODULE = 'D') "
                          "left outer join BATCHES b2 on b2.ID = td.BATCHID "
                          "left outer join CONTACTS c on c.AutoInc = t.PARTNERID "
                          "where %1 <> 0 and b1.BATCHCODEID IS DISTINCT FROM ? and b2.BATCHCODEID IS "
                          "DISTINCT FROM ? and c.RelationType = 1 and COALESCE(c.ISTAXCOLLECTOR, 0) <> 0")
        .arg(PayItemsUnpaidSql("t"), more);
}

// The columns of PayItemsPaymentLinesSql's rule, read with the item (by the payment lines' PAIDID
// index, two lookups per item): NULL when no payment line refers to it, 0 when one with a document
// or an account does, else 1; and the first date of those lines.
QString PayItemsPaymentLinesColumns(const char* table)
{
    const QString own = PayItemsLineOfTableSql(table, "x");
    return QStringLiteral(", (select MIN(case when x.INVOICEID IS DISTINCT FROM 0 or x.ACCOUNTID IS DISTINCT "
                          "FROM 0 then 0 else 1 end) from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2), "
                          "(select MIN(x.PAYMENTDATE) from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2)")
        .arg(QLatin1String(table), own);
}

// A pool row's values as the lists' QVariant conversions give them, the stored kinds read directly:
// a pool is thousands of rows of a dozen and more values each.
int PayItemsRowInt(const TRowValues& r, size_t i)
{
    return r.Kind(i) == TRowValues::vkInteger || r.IsNull(i) ? int(r.Integer(i)) : r[i].toInt();
}

double PayItemsRowDouble(const TRowValues& r, size_t i)
{
    const TRowValues::TKind kind = r.Kind(i);
    return kind == TRowValues::vkFloat || kind == TRowValues::vkInteger || kind == TRowValues::vkNull
               ? r.Float(i)
               : r[i].toDouble();
}

QString PayItemsRowText(const TRowValues& r, size_t i)
{
    return RowText(r, i);
}

// StoredDayIfAny of the column: a stored 'yyyy-mm-dd' (maybe with a time after it) is read in place.
std::optional<TDateTime> PayItemsRowDay(const TRowValues& r, size_t i)
{
    if (r.IsNull(i))
        return std::nullopt;
    int year = 0, month = 0, day = 0;
    if (RowIsoDay(r, i, year, month, day) && QDate(year, month, day).isValid())
        return EncodeDate(year, month, day);
    return StoredDayIfAny(r[i]);
}

// One item from a listing's row, whatever holds it: read gives column k as a whole number
// (Int), a text (Text), a number (Number) or a day, 0 for none (Day).
template <class TRead> TPaymentItem PayItemsItem(const TRead& read, bool tax)
{
    TPaymentItem i;
    i.PaidId = read.Int(0);
    i.Tax = tax;
    i.InvoiceId = read.Int(1);
    i.BillId = read.Int(2);
    i.PartnerId = read.Int(3);
    i.Number = read.Text(4).trimmed();
    i.Reference = read.Text(5).trimmed();
    i.DocDate = read.Day(6);
    i.Deadline = read.Day(7);
    i.TotalSum = read.Number(8);
    i.Paid = read.Number(9);
    i.Unpaid = TData::RoundCents(read.Number(10));
    i.CurrencyId = read.Int(11);
    return i;
}

// A row of a list of values.
struct TPayItemsValues {
    const QVariantList& Row;
    int Int(size_t k) const { return Row[qsizetype(k)].toInt(); }
    QString Text(size_t k) const { return Row[qsizetype(k)].toString(); }
    double Number(size_t k) const { return Row[qsizetype(k)].toDouble(); }
    TDateTime Day(size_t k) const { return PayItemsDate(Row[qsizetype(k)]); }
};

// A row as read, its stored kinds taken directly.
struct TPayItemsRowValues {
    const TRowValues& Row;
    int Int(size_t k) const { return PayItemsRowInt(Row, k); }
    QString Text(size_t k) const { return PayItemsRowText(Row, k); }
    double Number(size_t k) const { return PayItemsRowDouble(Row, k); }
    TDateTime Day(size_t k) const { return PayItemsRowDay(Row, k).value_or(0); }
};

// The candidate's payment-line columns from `at` on (PayItemsPaymentLinesColumns).
void PayItemsCandidateLines(TPaymentItemCandidate& c, const TRowValues& r, size_t at)
{
    c.PaymentLines = !r.IsNull(at);
    c.PaymentLineWithDocument = c.PaymentLines && PayItemsRowInt(r, at) == 0;
    c.FirstPaymentLineDay = PayItemsRowDay(r, at + 1);
}

std::vector<TPaymentItem> PayItemsRead(TDatabase& db, const QString& sql, const QVariantList& values,
                                       bool tax)
{
    std::vector<TPaymentItem> items;
    for (const QVariantList& r : db.ExecuteRows(sql, values))
        items.push_back(PaymentItemFromRow(r, tax));
    return items;
}

// The listings' order (deadline, then id) given to candidates read without an ORDER BY: the engine
// would walk the deadline index of every item of the company to spare a sort of the open ones. A
// missing deadline stands where the engine's ascending order puts NULL: first on the file engine,
// last on the server.
class TPayItemsDeadlineOrder {
public:
    explicit TPayItemsDeadlineOrder(const TDatabase& db) : FNullsLast(db.IsServer()) {}
    // Whether the candidate about to be appended has no deadline.
    void Note(bool missing) { FMissing.push_back(missing); }
    void Sort(std::vector<TPaymentItemCandidate>& candidates) const
    {
        std::vector<size_t> at(candidates.size());
        std::iota(at.begin(), at.end(), size_t(0));
        std::sort(at.begin(), at.end(), [&](size_t a, size_t b) {
            if (FMissing[a] != FMissing[b])
                return FMissing[a] != FNullsLast;
            const TPaymentItem& x = candidates[a].Item;
            const TPaymentItem& y = candidates[b].Item;
            if (!FMissing[a] && x.Deadline != y.Deadline)
                return x.Deadline < y.Deadline;
            return x.PaidId < y.PaidId;
        });
        // Moved into place along the permutation's cycles: no second list of the candidates.
        std::vector<bool> placed(at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            if (placed[i] || at[i] == i)
                continue;
            TPaymentItemCandidate first = std::move(candidates[i]);
            size_t j = i;
            while (at[j] != i) {
                candidates[j] = std::move(candidates[at[j]]);
                placed[j] = true;
                j = at[j];
            }
            candidates[j] = std::move(first);
            placed[j] = true;
        }
    }

private:
    bool FNullsLast;
    std::vector<bool> FMissing;
};

QString PayItemsShortDate(TDateTime date)
{
    return date > 0 ? DateToStr(date) : QString();
}

} // namespace

TPaymentItemDocument PaymentItemDocumentOf(int partnerKind)
{
    if (partnerKind == 1)
        return {QStringLiteral("BILLS"), QStringLiteral("BILLID"), QStringLiteral("INVOICEID")};
    return {QStringLiteral("INVOICES"), QStringLiteral("INVOICEID"), QStringLiteral("BILLID")};
}

TPaymentItem PaymentItemFromRow(const QVariantList& r, bool tax)
{
    return PayItemsItem(TPayItemsValues{r}, tax);
}

void SetPaymentItemQueryCompany(TPaymentItemQuery& q, const TLocalization& localization, TData* data)
{
    q.Country = localization.CountryCode();
    q.EuroDate = localization.EuroDate;
    if (!data)
        return;
    q.EuroBase = data->GetBaseCurrencyId(q.EuroDate);
    q.PreEuroBase = data->GetBaseCurrencyId(q.EuroDate - 1);
    q.ArchiveBatchCodeId = data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")).toInt();
}

std::vector<TPaymentItem> ListDocumentPaymentItems(TDatabase& db, const TPaymentItemQuery& q)
{
    const bool vendor = q.PartnerKind == 1;
    QVariantList values;
    QString sql = PayItemsDocumentsSql(q.PartnerKind, QString());
    values << q.PartnerKind;
    if (q.PartnerId != 0) {
        sql += QStringLiteral(" and p.PARTNERID = ?");
        values << q.PartnerId;
    }
    // The document in the payment currency (a prepayment has none).
    sql += QStringLiteral(" and (((d.CURRENCYID = ?");
    values << q.CurrencyId;
    sql += PayItemsCurrencyAlternatives(q, QStringLiteral("d.CURRENCYID"), QStringLiteral("d.CURRENCYRATE"),
                                        values);
    sql += QStringLiteral(")");
    if (q.PartnerId != 0) {
        sql += QStringLiteral(" and d.PARTNERID = ?");
        values << q.PartnerId;
    }
    sql +=
        QStringLiteral(") or p.%1 = 0)").arg(vendor ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID"));
    // The item itself in the payment currency.
    sql += QStringLiteral(" and ((p.CURRENCYID = ?");
    values << q.CurrencyId;
    sql += PayItemsCurrencyAlternatives(q, QStringLiteral("p.CURRENCYID"), QStringLiteral("p.CURRENCYRATE"),
                                        values);
    sql += QStringLiteral("))");
    sql += PayItemsEditedPaymentSql(q, "p", values);
    const QString day = TData::DateToSql(q.Date);
    sql += QStringLiteral(" and (p.DOCDATE <= ? or p.%1 = 0)")
               .arg(vendor ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID"));
    values << day;
    sql += PayItemsPaymentLinesSql("p");
    values << day;
    sql += PayItemsStatementSql(q, "p", values);
    sql += QStringLiteral(" order by p.DEADLINE, p.ID");
    return PayItemsRead(db, sql, values, false);
}

std::vector<TPaymentItem> ListTaxObligations(TDatabase& db, const TPaymentItemQuery& q)
{
    QVariantList values;
    QString sql = PayItemsObligationsSql(QString());
    values << q.ArchiveBatchCodeId << q.ArchiveBatchCodeId;
    sql += QStringLiteral(" and (t.CURRENCYID = ?");
    values << q.CurrencyId;
    sql += PayItemsCurrencyAlternatives(q, QStringLiteral("t.CURRENCYID"), QStringLiteral("t.CURRENCYRATE"),
                                        values);
    sql += QStringLiteral(")");
    sql += PayItemsEditedPaymentSql(q, "t", values);
    const QString day = TData::DateToSql(q.Date);
    sql += QStringLiteral(" and t.DOCDATE <= ?");
    values << day;
    sql += PayItemsPaymentLinesSql("t");
    values << day;
    sql += PayItemsStatementSql(q, "t", values);
    sql += QStringLiteral(" order by t.DEADLINE, t.ID");
    return PayItemsRead(db, sql, values, true);
}

std::optional<TDateTime> StoredDayIfAny(const QVariant& stored)
{
    const QDate day = StoredDate(stored);
    if (!day.isValid())
        return std::nullopt;
    return EncodeDate(day.year(), day.month(), day.day());
}

std::vector<TPaymentItemCandidate> ReadDocumentPaymentCandidates(TDatabase& db, int partnerKind,
                                                                 int currencyId, int partnerId)
{
    const bool vendor = partnerKind == 1;
    // One partner's open items are looked up by the open items' partner index, not read with every
    // other partner's.
    QString sql = PayItemsDocumentsSql(partnerKind,
                                       QStringLiteral(", d.ID, d.PARTNERID, d.CURRENCYID") +
                                           PayItemsPaymentLinesColumns("p"),
                                       partnerId == 0) +
                  QStringLiteral(" and +p.CURRENCYID = ?");
    QVariantList values{partnerKind, currencyId};
    if (partnerId != 0) {
        sql += QStringLiteral(" and p.PARTNERID = ?");
        values << partnerId;
    }
    std::vector<TPaymentItemCandidate> out;
    TPayItemsDeadlineOrder order(db);
    ForEachRow(db, sql, values, [&](const TRowValues& r) {
        order.Note(r.IsNull(7));
        TPaymentItemCandidate& c = out.emplace_back();
        c.Item = PayItemsItem(TPayItemsRowValues{r}, false);
        c.DocDay = PayItemsRowDay(r, 6);
        c.Prepayment = (vendor ? c.Item.BillId : c.Item.InvoiceId) == 0;
        if (!r.IsNull(12)) {
            if (!r.IsNull(13))
                c.DocumentPartnerId = PayItemsRowInt(r, 13);
            if (!r.IsNull(14))
                c.DocumentCurrencyId = PayItemsRowInt(r, 14);
        }
        PayItemsCandidateLines(c, r, 15);
    });
    order.Sort(out);
    return out;
}

std::vector<TPaymentItemCandidate> ReadTaxObligationCandidates(TDatabase& db, int currencyId,
                                                               int archiveBatchCodeId)
{
    const QString sql =
        PayItemsObligationsSql(PayItemsPaymentLinesColumns("t")) + QStringLiteral(" and t.CURRENCYID = ?");
    std::vector<TPaymentItemCandidate> out;
    TPayItemsDeadlineOrder order(db);
    ForEachRow(db, sql, {archiveBatchCodeId, archiveBatchCodeId, currencyId}, [&](const TRowValues& r) {
        order.Note(r.IsNull(7));
        TPaymentItemCandidate& c = out.emplace_back();
        c.Item = PayItemsItem(TPayItemsRowValues{r}, true);
        c.DocDay = PayItemsRowDay(r, 6);
        PayItemsCandidateLines(c, r, 12);
    });
    order.Sort(out);
    return out;
}

bool PaymentCandidateOffered(const TPaymentItemCandidate& c, const TPaymentItemQuery& q)
{
    const TDateTime day = std::floor(q.Date);
    const bool dated = c.DocDay && *c.DocDay <= day;
    if (c.Item.CurrencyId != q.CurrencyId)
        return false;
    if (c.Item.Tax) {
        if (!dated)
            return false;
    } else {
        if (q.PartnerId != 0 && c.Item.PartnerId != q.PartnerId)
            return false;
        const bool document =
            c.DocumentCurrencyId == q.CurrencyId && (q.PartnerId == 0 || c.DocumentPartnerId == q.PartnerId);
        if (!(document || c.Prepayment) || !(dated || c.Prepayment))
            return false;
    }
    // As PayItemsPaymentLinesSql: a later prepayment waits for its date.
    return !c.PaymentLines || c.PaymentLineWithDocument ||
           (c.FirstPaymentLineDay && *c.FirstPaymentLineDay <= day);
}

double PaymentItemInPaymentCurrency(const TLocalization& localization, const TPaymentItemQuery& q,
                                    int itemCurrencyId, double amount)
{
    if (itemCurrencyId == q.CurrencyId)
        return amount;
    if (q.Country == QLatin1String("EE") && q.Date >= q.EuroDate && itemCurrencyId == q.PreEuroBase &&
        q.Rate != 0)
        return TData::RoundCents(amount / PayItemsKroonRate / q.Rate);
    return localization.ConvertCurrency(4, q.Date, q.Rate, amount);
}

QString PaymentItemDescription(const TPaymentItem& item, int partnerKind,
                               const std::function<QString(const QString&)>& translate)
{
    const QString dated = QStringLiteral(" (") + PayItemsShortDate(item.DocDate) + QLatin1Char(')');
    if (item.Tax) {
        if (item.BillId != 0)
            return item.Number + dated + QLatin1Char(' ');
    } else {
        const int document = partnerKind == 0 ? item.InvoiceId : item.BillId;
        if (document != 0) {
            const QString kind =
                translate(partnerKind == 0 ? QStringLiteral("Invoice No.") : QStringLiteral("Bill No."));
            const QString head = kind + QLatin1Char(' ') + item.Number + dated;
            return item.Reference.isEmpty() ? head + QLatin1Char(' ')
                                            : head + QStringLiteral(", ") + item.Reference;
        }
    }
    return translate(QStringLiteral("Prepayment")) + dated + QLatin1Char(' ');
}

int AppendPaymentItems(TDatabase& db, const TPaymentItemPlace& place, const std::vector<TPaymentItem>& items,
                       const TPaymentItemQuery& q, const TLocalization& localization,
                       const std::function<QString(const QString&)>& translate)
{
    const QString& table = place.WorkingTable;
    int appended = 0;
    for (const TPaymentItem& item : items) {
        const QString module = item.Tax             ? QStringLiteral("T")
                               : q.PartnerKind == 1 ? QStringLiteral("B")
                                                    : QStringLiteral("I");
        // One row per open item (PAID and PAID2 number theirs apart); a customer's invoice once.
        const bool present =
            db.ExecuteScalar(
                  QStringLiteral("select COUNT(*) from %1 where PAIDID = ? and MODULEID %2 'T'")
                      .arg(table, item.Tax ? QStringLiteral("=") : QStringLiteral("IS DISTINCT FROM")),
                  {item.PaidId})
                    .toInt() > 0 ||
            (!item.Tax && q.PartnerKind == 0 && item.InvoiceId != 0 &&
             db.ExecuteScalar(QStringLiteral("select COUNT(*) from %1 where INVOICEID = ? and MODULEID = 'I'")
                                  .arg(table),
                              {item.InvoiceId})
                     .toInt() > 0);
        if (present)
            continue;
        const auto converted = [&](double v) {
            return PaymentItemInPaymentCurrency(localization, q, item.CurrencyId, v);
        };
        const double unpaid = converted(item.Unpaid);
        const int document = item.Tax ? item.BillId : q.PartnerKind == 0 ? item.InvoiceId : item.BillId;
        const QVariant docDate = item.DocDate > 0 ? QVariant(TData::DateToSql(item.DocDate)) : QVariant();
        const QVariant deadline = item.Deadline > 0 ? QVariant(TData::DateToSql(item.Deadline)) : QVariant();
        // The rows copied from a stored payment carry their own ids, which the engine's numbering
        // does not see: the next id is taken past them.
        const int id =
            db.ExecuteScalar(QStringLiteral("select COALESCE(MAX(ID), 0) + 1 from %1").arg(table)).toInt();
        const QString bankColumn = place.Bank ? QStringLiteral(", ISBANK") : QString();
        const QString bankValue = place.Bank ? QStringLiteral(", 1") : QString();
        db.Execute(
            QStringLiteral("insert into %1 (ID, PAIDID, PAYMENTID, INVOICEID, NR, MODULEID, TAXENTRY, "
                           "DESCRIPTION, DOCDATE, DEADLINE, DEADLINE2, SUMMA, OLD_SUM, OLD_PAID, QUANTITY, "
                           "PRICE, ACCOUNTID, currencyid, TOTALSUM, UNPAID, OLD_UNPAID, OLD_TOTALPAID, OK, "
                           "PARTNERID, Arhiivis%2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, "
                           "0, ?, ?, ?, ?, ?, '-', ?, '-'%3)")
                .arg(table, bankColumn, bankValue),
            {id, item.PaidId, place.PaymentId.value_or(q.EditedPaymentId), document,
             q.PartnerKind == 0 && !item.Tax ? item.Number : QStringLiteral("0"), module, item.Tax ? 1 : 0,
             PaymentItemDescription(item, q.PartnerKind, translate), docDate, deadline, deadline,
             item.CurrencyId, converted(item.TotalSum), unpaid, unpaid, converted(item.Paid),
             item.PartnerId});
        ++appended;
    }
    return appended;
}

// ---- Amounts ----

double PaymentItemCents(double value)
{
    return TData::RoundCents(value);
}

std::optional<QString> PaymentItemAmountRefusal(const TPaymentItemAmountRow& row, double typed,
                                                const std::function<QString(const QString&)>& translate)
{
    if (const char* refusal = AmountRefusal(typed))
        return AmountRefusalText(refusal, row.Line, PaymentPostingText::AmountField, translate);
    if (row.Archived)
        return translate(QStringLiteral("The document is archived. Cannot edit the amount"));
    const double e = PaymentItemCents(typed);
    const double t = PaymentItemCents(row.TotalSum);
    const double u = PaymentItemCents(row.OldUnpaid);
    const auto about = [&](const char* text) {
        return row.Description + QLatin1Char(' ') + translate(QLatin1String(text));
    };
    if (t > 0 && e > u)
        return about("total amount is smaller than the amount entered to payment");
    if (t < 0 && e < u)
        return about("total amount is greater than the amount entered to payment");
    if (t > 0 && e < 0)
        return about("has the payment amount smaller than zero");
    if (t < 0 && e > 0)
        return about("has the payment amount greater than zero");
    if (t == 0) {
        // A prepayment: what it still offers to this payment.
        const double offered = PaymentItemCents(row.OldUnpaid) + PaymentItemCents(row.OldPaid);
        if (e < 0 && offered > 0)
            return translate(QStringLiteral("Entered amount has to be greater than zero"));
        if (e > 0 && offered < 0)
            return translate(QStringLiteral("Entered amount has to be smaller than zero"));
        if (std::fabs(offered) < std::fabs(e))
            return translate(QStringLiteral("More prepayment is selected than possible"));
    }
    return std::nullopt;
}

TPaymentItemSettled SettlePaymentItem(double oldUnpaid, double typed)
{
    const double e = PaymentItemCents(typed);
    return {e, PaymentItemCents(oldUnpaid) - e, e == 0 ? QStringLiteral("-") : QStringLiteral("X")};
}

TPaymentItemSettled TickPaymentItem(double oldUnpaid, bool ticked)
{
    if (ticked)
        return {oldUnpaid, 0, QStringLiteral("X")};
    return {0, oldUnpaid, QStringLiteral("-")};
}

// ---- Stored lines ----

std::vector<TStoredPaymentSettlementLine>
StoredPaymentSettlements(TDatabase& db, int paymentId, const TLocalization& localization,
                         const TPaymentItemQuery& payment,
                         const std::function<QString(const QString&)>& translate)
{
    std::vector<TStoredPaymentSettlementLine> lines;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select d.ID, d.MODULEID, d.INVOICEID, d.SUMMA, d.SUMMACURRENCY, "
                       "p.TOTALSUM, p.PAID, p.DOCDATE, p.BILLNR, p.DEADLINE, "
                       "a.TOTALSUM, a.PAID, a.DOCDATE, a.BILLNR, a.DEADLINE, "
                       "t.TOTALSUM, t.PAID, t.DOCDATE, t.BILLNR, t.DEADLINE, t.ISARCHIVED, p.ID, t.ID, a.ID, "
                       "p.CURRENCYID, t.CURRENCYID, a.CURRENCYID "
                       "from PAYMENTDETAILS d left outer join PAID p on p.ID = d.PAIDID "
                       "left outer join PAID_ARCHIVE a on a.ID = d.PAIDID "
                       "left outer join PAID2 t on t.ID = d.PAIDID "
                       "where d.PAYMENTID = ? and d.SUMMA <> 0 and COALESCE(d.ACCOUNTID, 0) = 0 and "
                       "COALESCE(d.MODULEID, '') <> '' order by d.ID"),
        {paymentId});
    for (const QVariantList& r : rows) {
        TStoredPaymentSettlementLine line;
        line.Id = r[0].toInt();
        const bool tax = r[1].toString() == QLatin1String("T");
        const int document = r[2].toInt();
        const QVariant s = r[3];
        const double sc = r[4].toDouble();
        const int at = tax ? 15 : 5;
        const QVariant total = r[at];
        const QVariant paid = r[at + 1];
        const TDateTime docDate = PayItemsDate(r[at + 2]);
        const QString number = r[at + 3].toString().trimmed();
        TStoredPaymentSettlement& shown = line.Shown;
        shown.Deadline = PayItemsDate(r[at + 4]);
        // An invoice or bill no longer in PAID has been archived; an obligation says so itself.
        shown.Archived = tax ? r[20].toBool() : r[21].isNull();
        double open = 0;
        bool known = !total.isNull() || !paid.isNull();
        int itemCurrency = tax ? r[25].toInt() : r[24].toInt();
        if (known) {
            open = total.toDouble() - paid.toDouble();
        } else if (!tax && !r[23].isNull()) {
            // The archived item's own figures: what was still open of it when it was archived, with
            // the sign a live item shows.
            known = true;
            open = r[10].toDouble() - r[11].toDouble();
            itemCurrency = r[26].toInt();
            shown.Deadline = PayItemsDate(r[14]);
        }
        if (!known) {
            shown.Unpaid = 0;
        } else if (s.toDouble() == sc) {
            shown.Unpaid = open;
        } else {
            // The amounts differ: the item is in another currency than the payment.
            TPaymentItemQuery other = payment;
            other.CurrencyId = itemCurrency == payment.CurrencyId ? -1 : payment.CurrencyId;
            shown.Unpaid = PaymentItemInPaymentCurrency(localization, other, itemCurrency, open);
        }
        shown.OldUnpaid = s.isNull() ? shown.Unpaid : shown.Unpaid + sc;
        shown.OldPaid = s.toDouble();
        const QString dated = QStringLiteral(" (") + PayItemsShortDate(docDate) + QStringLiteral(") ");
        if (document == 0) {
            shown.Description = translate(QStringLiteral("Prepayment")) + dated;
        } else if (tax) {
            shown.Description =
                (shown.Archived ? translate(QStringLiteral("Archived Taxes")) + QLatin1Char(' ')
                                : QString()) +
                number + dated;
        } else {
            const bool invoice = r[1].toString() == QLatin1String("I");
            if (shown.Archived)
                shown.Description = translate(invoice ? QStringLiteral("Archived Invoice No.")
                                                      : QStringLiteral("Archived Bill No.")) +
                                    QLatin1Char(' ') + r[13].toString().trimmed() + QStringLiteral(" (") +
                                    PayItemsShortDate(PayItemsDate(r[12])) + QStringLiteral(") ");
            else
                shown.Description =
                    translate(invoice ? QStringLiteral("Invoice No.") : QStringLiteral("Bill No.")) +
                    QLatin1Char(' ') + number + dated;
        }
        lines.push_back(line);
    }
    return lines;
}

// ---- Account lines ----

TWorkingLinesPlace CashWorkingLinesPlace()
{
    return {QStringLiteral("memory.TEMP_WITHC"), QStringLiteral("ID"), true};
}

namespace {

// Inserts one working account line; answers its key.
int PayLinesInsert(TDatabase& db, const TWorkingLinesPlace& place, const QVariantList& values)
{
    static const QString columns = QStringLiteral(
        "PAYMENTID, ACCOUNTID, INVOICEID, QUANTITY, PRICE, summa, SUMMACURRENCY, PROJECTSUM, EXPENSESUM, "
        "DESCRIPTION, DIVISIONID, USERID, REALID");
    QVariantList all = values;
    QString keyColumn;
    QString keyMark;
    int key = 0;
    if (place.NumberKey) {
        key = db.ExecuteScalar(
                    QStringLiteral("select COALESCE(MAX(%1), 0) + 1 from %2").arg(place.Key, place.Table))
                  .toInt();
        keyColumn = place.Key + QStringLiteral(", ");
        keyMark = QStringLiteral("?, ");
        all.prepend(key);
    }
    db.Execute(QStringLiteral("insert into %1 (%2%3) values (%4?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(place.Table, keyColumn, columns, keyMark),
               all);
    return place.NumberKey ? key : int(db.LastInsertId());
}

} // namespace

int AppendWorkingAccountLine(TDatabase& db, const TWorkingLinesPlace& place, const QVariant& paymentId,
                             const QString& comment, const QString& currentDescription,
                             const QString& machineId)
{
    const bool first =
        db.ExecuteScalar(QStringLiteral("select count(*) from %1").arg(place.Table)).toInt() == 0;
    return PayLinesInsert(db, place,
                          {paymentId, 0, 0, 1, 0, 0, QVariant(), 0, 0,
                           (first ? comment : currentDescription).left(100), QVariant(), machineId.left(32),
                           0});
}

int CopyAccountLinesToWorking(TDatabase& db, const TWorkingLinesPlace& place, int sourcePaymentId,
                              const QVariant& paymentId)
{
    db.Execute(QStringLiteral("delete from %1").arg(place.Table));
    const auto lines = db.ExecuteRows(QStringLiteral("select DESCRIPTION, ACCOUNTID, PRICE, DIVISIONID from "
                                                     "PAYMENTDETAILS where PAYMENTID = ? and ACCOUNTID > 0 "
                                                     "order by ID"),
                                      {sourcePaymentId});
    for (const QVariantList& r : lines)
        PayLinesInsert(db, place,
                       {paymentId, r[1], 0, 0, r[2], 0, 0, 0, 0, r[0], r[3], QVariant(), QVariant()});
    return int(lines.size());
}
