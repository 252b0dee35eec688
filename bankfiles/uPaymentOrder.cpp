/*
 * Gathers the content of a payment order from the database and does the arithmetic and limit
 * checks on its amounts. Open items come from two tables, PAID for bills and PAID2 for taxes,
 * whose ids overlap, so an item is identified by its module together with its ids. To show a saved
 * order, LoadOrderLines runs first: it restarts the line counter and returns the order's
 * documents, which AddPaymentOrderOpenItems then takes to append what is still open without
 * repeating them. Money is compared and summed in whole cents. The database is only read here, and
 * the changed lines go back to the caller.
 */
#include "bankfiles/uPaymentOrder.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace {

// Without a translate function the text is returned as written, so callers may leave it unset.
QString PayOrderTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    return translate ? translate(QLatin1String(text)) : QLatin1String(text);
}

TDateTime PayOrderDate(const QVariant& stored)
{
    return StoredDay(stored);
}

// The open amount in the SQL both engines take: total minus paid, each rounded to cents.
QString PayOrderUnpaidSql(const char* table)
{
    return QStringLiteral("(ROUND(COALESCE(%1.TOTALSUM, 0) * 100) / 100 - ROUND(COALESCE(%1.PAID, 0) * 100) "
                          "/ 100)")
        .arg(QLatin1String(table));
}

// An item is offered when no bank or cash payment line settles it, or one that does carries a
// document or an account, or is dated on or before the order date (a later prepayment waits).
QString PayOrderPaymentLinesSql(const char* table, bool tax)
{
    // Payment lines of both tables refer to their item through the same PAIDID column, so a bill
    // could otherwise be taken as settled by a payment of the tax item with the same number. The
    // test is negated for bills.
    const QString kind =
        (tax ? QString() : QStringLiteral("not ")) + PaymentLineInPaid2Sql(QStringLiteral("x"));
    // The clause holds one placeholder, the order date, and the caller must append that value in
    // the same place as the clause.
    return QStringLiteral(
               " and (not exists (select 1 from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2) or "
               "exists (select 1 from PAYMENTDETAILS x where x.PAIDID = %1.ID and %2 and "
               "(x.PAYMENTDATE <= ? or x.INVOICEID IS DISTINCT FROM 0 or x.ACCOUNTID IS DISTINCT "
               "FROM 0)))")
        .arg(QLatin1String(table), kind);
}

// Not already a line of the order (lines of the other table's items share its ids).
QString PayOrderNotOnOrderSql(const char* table, bool tax)
{
    // Takes one value, the order id. Lines with an account are not looked at, since they pay no
    // open item. IS DISTINCT FROM also accepts a line whose MODULEID is NULL, so such a line
    // counts as a bill line.
    return QStringLiteral(" and not exists (select 1 from BPAYMENTDETAILS o where o.PAYMENTID = ? and "
                          "o.PAIDID = %1.ID and COALESCE(o.ACCOUNTID, 0) = 0 and %2)")
        .arg(QLatin1String(table),
             tax ? QStringLiteral("o.MODULEID = 'T'") : QStringLiteral("o.MODULEID IS DISTINCT FROM 'T'"));
}

// Both list queries must select the same ten columns in this order: id, document, partner, tax
// flag, number, document date, deadline, total, paid, open amount. Values are read by position, so
// a column added in the middle of one query shifts everything after it.
std::vector<TPaymentOrderItem> PayOrderReadList(TDatabase& db, const QString& sql, const QVariantList& values,
                                                bool tax)
{
    std::vector<TPaymentOrderItem> items;
    for (const QVariantList& r : db.ExecuteRows(sql, values)) {
        TPaymentOrderItem i;
        i.PaidId = r[0].toInt();
        i.InvoiceId = r[1].toInt();
        i.PartnerId = r[2].toInt();
        i.TaxEntry = tax || r[3].toInt() != 0;
        i.ModuleId = QLatin1String(i.TaxEntry ? PaymentOrderModule::Tax : PaymentOrderModule::Bill);
        i.Nr = r[4].toString().trimmed();
        i.DocDate = PayOrderDate(r[5]);
        i.Deadline = PayOrderDate(r[6]);
        i.TotalSum = r[7].toDouble();
        i.OldTotalPaid = r[8].toDouble();
        // Both start at the open amount because nothing is paid by this order yet. OldUnpaid stays
        // as the base from which Unpaid is worked out once a sum is entered.
        i.Unpaid = i.OldUnpaid = RoundMoney(r[9].toDouble());
        items.push_back(i);
    }
    return items;
}

// A date of 0 means no date and gives an empty text.
QString PayOrderShortDate(TDateTime date)
{
    return date > 0 ? DateToStr(date) : QString();
}

} // namespace

bool IsTaxCollector(TDatabase& db, int partnerId)
{
    return db.ExecuteScalar(
                 QStringLiteral("select COALESCE(ISTAXCOLLECTOR, 0) from CONTACTS where AutoInc = ?"),
                 {partnerId})
               .toInt() != 0;
}

// The SQL grows clause by clause and the values are appended in step, because placeholders are
// bound by position. With no partner the values are currency, order, day, day; with a partner they
// are partner, currency, partner, order, day, day. Moving a clause means moving its value too.
std::vector<TPaymentOrderItem> ListPaymentOrderBills(TDatabase& db, const TPaymentOrderListQuery& q)
{
    QVariantList values;
    QString sql =
        QStringLiteral("select p.ID, p.BILLID, p.PARTNERID, COALESCE(c.ISTAXCOLLECTOR, 0), p.BILLNR, "
                       "p.DOCDATE, p.DEADLINE, p.TOTALSUM, p.PAID, %1 from PAID p "
                       "left outer join BILLS b on b.ID = p.BILLID "
                       "left outer join CONTACTS c on c.AutoInc = p.PARTNERID "
                       "where %1 <> 0 and COALESCE(p.INVOICEID, 0) = 0")
            .arg(PayOrderUnpaidSql("p"));
    // Partner 0 means all vendors. Tax collectors are left out here because
    // AddPaymentOrderOpenItems adds their debts from PAID2 in that case.
    if (q.PartnerId == 0) {
        sql += QStringLiteral(" and c.RelationType = 1 and COALESCE(c.ISTAXCOLLECTOR, 0) = 0");
        // A row without a bill is a prepayment and has no bill currency to compare, so it is
        // offered whatever the order's currency. The same exception stands in the branch for one
        // partner.
        sql += QStringLiteral(" and (b.CURRENCYID = ? or COALESCE(p.BILLID, 0) = 0)");
        values << q.CurrencyId;
    } else {
        sql += QStringLiteral(" and p.PARTNERID = ? and ((b.CURRENCYID = ? and b.PARTNERID = ?) or "
                              "COALESCE(p.BILLID, 0) = 0)");
        values << q.PartnerId << q.CurrencyId << q.PartnerId;
    }
    sql += PayOrderNotOnOrderSql("p", false);
    values << q.OrderId;
    const QString day = TData::DateToSql(q.Date);
    // A row without a document date would fail the comparison and vanish, so it is let through
    // explicitly.
    sql += QStringLiteral(" and (p.DOCDATE <= ? or p.DOCDATE IS NULL)");
    values << day;
    sql += PayOrderPaymentLinesSql("p", false);
    values << day;
    sql += QStringLiteral(" order by p.DEADLINE, p.ID");
    return PayOrderReadList(db, sql, values, false);
}

// Lists the debts to all contacts flagged as tax collectors; q.PartnerId takes no part in the
// filter. The archive code is bound twice, once for each of the two joined transactions. IS
// DISTINCT FROM matters there: at most one of the joins finds a row, and a plain <> against the
// NULL of the other would drop the debt.
std::vector<TPaymentOrderItem> ListPaymentOrderTaxDebts(TDatabase& db, const TPaymentOrderListQuery& q)
{
    // The archive test reads the obligation's own transaction: the journal's for a journal line,
    // the declaration's closing transaction for a declaration (their ids overlap).
    QString sql =
        QStringLiteral("select t.ID, t.PARENTID, t.PARTNERID, 1, t.BILLNR, t.DOCDATE, t.DEADLINE, "
                       "t.TOTALSUM, t.PAID, %1 from PAID2 t "
                       "left outer join BATCHES b1 on (b1.ID = t.PARENTID and t.MODULE = 'P') "
                       "left outer join TAXDECLARATION td on (td.ID = t.PARENTID and t.MODULE = 'D') "
                       "left outer join BATCHES b2 on b2.ID = td.BATCHID "
                       "left outer join CONTACTS c on c.AutoInc = t.PARTNERID "
                       "where %1 <> 0 and b1.BATCHCODEID IS DISTINCT FROM ? and b2.BATCHCODEID IS "
                       "DISTINCT FROM ? and c.RelationType = 1 and COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 "
                       "and t.CURRENCYID = ?")
            .arg(PayOrderUnpaidSql("t"));
    QVariantList values{q.ArchiveBatchCodeId, q.ArchiveBatchCodeId, q.CurrencyId};
    sql += PayOrderNotOnOrderSql("t", true);
    values << q.OrderId;
    const QString day = TData::DateToSql(q.Date);
    // A row without a parent document is a prepayment and passes whatever its date.
    sql += QStringLiteral(" and (t.DOCDATE <= ? or COALESCE(t.PARENTID, 0) = 0)");
    values << day;
    sql += PayOrderPaymentLinesSql("t", true);
    values << day;
    sql += QStringLiteral(" order by t.DEADLINE, t.ID");
    return PayOrderReadList(db, sql, values, true);
}

// Appends to details the open items that are neither there yet nor among the saved documents, and
// may be called again on the same list without doubling anything. A tax collector as payee gets
// tax debts, another payee gets bills, and no payee gets both, bills first.
void AddPaymentOrderOpenItems(TDatabase& db, const TPaymentOrderListQuery& q,
                              const TPaymentOrderDocuments& saved, std::vector<TPaymentOrderItem>& details,
                              int& counter, const std::function<QString(const QString&)>& translate)
{
    std::vector<TPaymentOrderItem> found;
    if (q.PartnerId != 0 && IsTaxCollector(db, q.PartnerId))
        found = ListPaymentOrderTaxDebts(db, q);
    else
        found = ListPaymentOrderBills(db, q);
    if (q.PartnerId == 0) {
        std::vector<TPaymentOrderItem> taxes = ListPaymentOrderTaxDebts(db, q);
        found.insert(found.end(), taxes.begin(), taxes.end());
    }
    for (TPaymentOrderItem& item : found) {
        // The list queries leave out items already on the order by their PaidId; this test works
        // by document, so a second open row of a saved document is skipped as well. Prepayments
        // all have document 0 and would hide one another here, so they are exempt.
        if (item.InvoiceId != 0 && std::find(saved.begin(), saved.end(),
                                             std::make_pair(item.ModuleId, item.InvoiceId)) != saved.end())
            continue;
        const bool listed = std::any_of(details.begin(), details.end(), [&item](const TPaymentOrderItem& d) {
            return d.ModuleId == item.ModuleId && d.InvoiceId == item.InvoiceId && d.PaidId == item.PaidId;
        });
        if (listed)
            continue;
        // Numbered only after both skips, so the ids of the added lines continue the counter
        // without gaps.
        item.Id = ++counter;
        // The date has to stay at the end of the text: BuildDescription removes a date in
        // parentheses only there when it makes the description for the bank.
        const QString date = QStringLiteral(" (") + PayOrderShortDate(item.DocDate) + QLatin1Char(')');
        if (item.InvoiceId == 0)
            item.Description = PayOrderTr(translate, PaymentOrderText::PrepaymentDescription) + date;
        else if (item.IsTax())
            item.Description =
                PayOrderTr(translate, PaymentOrderText::TaxDescription) + QLatin1Char(' ') + item.Nr + date;
        else
            item.Description =
                PayOrderTr(translate, PaymentOrderText::BillDescription) + QLatin1Char(' ') + item.Nr + date;
        details.push_back(item);
    }
}

// Lists the open items of the line's payee and carries the line's amount over to the matching one.
// The query is a copy, so the caller's stays without the payee. No saved documents are passed,
// otherwise the adopted line's own document could be skipped. If the item is no longer open, the
// list comes back with no amount carried over.
std::vector<TPaymentOrderItem> AdoptLinePayee(TDatabase& db, TPaymentOrderListQuery query,
                                              const TPaymentOrderItem& line, int& counter,
                                              const std::function<QString(const QString&)>& translate)
{
    query.PartnerId = line.PartnerId;
    std::vector<TPaymentOrderItem> items;
    AddPaymentOrderOpenItems(db, query, {}, items, counter, translate);
    for (TPaymentOrderItem& i : items)
        if (i.PaidId == line.PaidId && i.ModuleId == line.ModuleId) {
            i.Summa = line.Summa;
            // With 100 open and 30 entered on the line, 70 stays unpaid.
            i.Unpaid = RoundMoney(i.OldUnpaid - line.Summa);
            i.Ok = true;
        }
    return items;
}

// The payee decides which table the lines are joined to: PAID2 for a tax collector, PAID for
// others. Reading a line against the wrong table would show an unrelated item with the same id.
// The counter restarts at 0, so this must run before open items are added to the same list.
TPaymentOrderLines LoadOrderLines(TDatabase& db, int orderId, int partnerId, int& counter)
{
    TPaymentOrderLines loaded;
    counter = 0;
    const bool tax = IsTaxCollector(db, partnerId);
    const QString sql =
        QStringLiteral(
            "select d.PAIDID, d.INVOICEID, d.MODULEID, d.PARTNERID, d.DESCRIPTION, d.SUMMA, i.BILLNR, "
            "i.DOCDATE, i.DEADLINE, i.TOTALSUM, i.PAID, i.ID, %2 from BPAYMENTDETAILS d "
            "left outer join %1 i on i.ID = d.PAIDID "
            "where COALESCE(d.ACCOUNTID, 0) = 0 and d.PAYMENTID = ? and d.SUMMA <> 0 %3 order by d.ID")
            .arg(tax ? QStringLiteral("PAID2") : QStringLiteral("PAID"), PayOrderUnpaidSql("i"),
                 tax ? QStringLiteral("and (d.MODULEID = 'T' or d.MODULEID IS NULL)")
                     : QStringLiteral("and d.MODULEID IS DISTINCT FROM 'T'"));
    for (const QVariantList& r : db.ExecuteRows(sql, {orderId})) {
        TPaymentOrderItem i;
        i.Id = ++counter;
        i.PaidId = r[0].toInt();
        i.InvoiceId = r[1].toInt();
        i.ModuleId = r[2].toString().trimmed();
        // A line saved without a module passes the filter for either kind of payee and takes the
        // module that fits the payee.
        if (i.ModuleId.isEmpty())
            i.ModuleId = QLatin1String(tax ? PaymentOrderModule::Tax : PaymentOrderModule::Bill);
        i.TaxEntry = i.IsTax();
        i.PartnerId = r[3].toInt();
        i.Description = r[4].toString();
        i.Summa = i.OldSum = i.OldPaid = RoundMoney(r[5].toDouble());
        i.Nr = r[6].toString().trimmed();
        i.DocDate = PayOrderDate(r[7]);
        i.Deadline = PayOrderDate(r[8]);
        i.TotalSum = r[9].toDouble();
        // The join leaves the item's own id NULL when the item is gone, while the line itself is
        // still loaded from the order.
        const bool exists = !r[11].isNull();
        i.OldTotalPaid = exists ? r[10].toDouble() : 0;
        // An item gone since the order was saved holds nothing open.
        i.Unpaid = exists ? RoundMoney(r[12].toDouble()) : 0;
        // PAID already includes what this order pays, so the line's sum is added back. With a
        // total of 100, 30 paid and a line of 30, Unpaid is 70 and OldUnpaid 100, the most the
        // line may be raised to.
        i.OldUnpaid = RoundMoney(i.Unpaid + i.Summa);
        i.Ok = true;
        if (i.InvoiceId != 0)
            loaded.Documents.emplace_back(i.ModuleId, i.InvoiceId);
        loaded.Items.push_back(i);
    }
    // The second kind of line is booked straight to an account and pays no open item. It takes no
    // number from the counter.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select DIVISIONID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, SUMMA from "
                            "BPAYMENTDETAILS where COALESCE(ACCOUNTID, 0) <> 0 and PAYMENTID = ? "
                            "order by ID"),
             {orderId})) {
        TPaymentOrderAccountLine l;
        l.DivisionId = r[0].toInt();
        l.AccountId = r[1].toInt();
        l.Description = r[2].toString();
        l.Quantity = r[3].toDouble();
        l.Price = r[4].toDouble();
        l.Summa = r[5].toDouble();
        loaded.AccountLines.push_back(l);
    }
    return loaded;
}

// Returns an empty text when the amount is acceptable. A bill may be paid up to its open amount
// and a credit, with a negative total, down to it; neither may change sign. With total 100 and
// open 40, an amount of 40.01 is refused as 4001 cents against 4000, and -5 passes that test but
// is refused for its sign. A total of 0 sets no limit.
QString PaymentOrderAmountRefusal(double total, double open, const QString& nr, double amount,
                                  const std::function<QString(const QString&)>& translate)
{
    if (!std::isfinite(amount))
        return PayOrderTr(translate, PaymentOrderText::InvoiceNo) + QLatin1Char(' ') + nr;
    const qint64 p = MoneyCents(amount);
    const qint64 o = MoneyCents(open);
    const auto text = [&](const char* kind, const char* what) {
        return PayOrderTr(translate, kind) + QLatin1Char(' ') + nr + QLatin1Char(' ') +
               PayOrderTr(translate, what);
    };
    if (total > 0 && p > o)
        return text(PaymentOrderText::BillNo, PaymentOrderText::TotalSmaller);
    if (total < 0 && p < o)
        return text(PaymentOrderText::BillNo, PaymentOrderText::TotalGreater);
    if (total > 0 && p < 0)
        return text(PaymentOrderText::InvoiceNo, PaymentOrderText::BelowZero);
    if (total < 0 && p > 0)
        return text(PaymentOrderText::InvoiceNo, PaymentOrderText::AboveZero);
    return {};
}

// A price out of range becomes 0 and is not cut to the nearest limit. Negative prices are refused
// while negative quantities are allowed, so a deduction is entered through the quantity.
double ClampOrderLinePrice(double price, double quantity)
{
    if (!std::isfinite(price) || price < 0 || price > MaxOrderLineFactor)
        return 0;
    if (std::isfinite(quantity) && std::fabs(price * quantity) > MaxOrderLineAmount)
        return 0;
    return price;
}

double ClampOrderLineQuantity(double quantity, double price)
{
    if (!std::isfinite(quantity) || std::fabs(quantity) > MaxOrderLineFactor)
        return 0;
    if (std::isfinite(price) && std::fabs(price * quantity) > MaxOrderLineAmount)
        return 0;
    // Quantities keep three decimals: 1.2344 becomes 1.234.
    return RoundMoney(quantity, 0.001);
}

// Checks the product again, because either factor may come from a stored line that never passed
// the clamps. The result is in cents: 3 times 0.333 is 0.999 and gives 1.00.
double OrderLineAmount(double quantity, double price)
{
    const double amount = quantity * price;
    if (!std::isfinite(amount) || std::fabs(amount) > MaxOrderLineAmount)
        return 0;
    return RoundMoney(amount);
}

// Adds whole cents so that binary fractions can't build up: 0.10 and 0.20 are 10 and 20 cents and
// give exactly 30. An item's Ok mark is not looked at, only its Summa, and one that is not finite
// or above the limit adds nothing. Account lines are computed from quantity and price, not from
// their stored Summa.
double PaymentOrderTotal(const std::vector<TPaymentOrderItem>& items,
                         const std::vector<TPaymentOrderAccountLine>& lines)
{
    qint64 cents = 0;
    for (const TPaymentOrderItem& i : items)
        if (std::isfinite(i.Summa) && std::fabs(i.Summa) <= MaxOrderLineAmount)
            cents += MoneyCents(i.Summa);
    for (const TPaymentOrderAccountLine& l : lines)
        cents += MoneyCents(OrderLineAmount(l.Quantity, l.Price));
    return double(cents) / 100;
}

// From the euro date on, accounts in the earlier currency are listed only if a payment order in
// that currency exists for them; before it, accounts in both currencies are. The two forms have
// three and two placeholders, so the SQL and its values must be chosen by the same comparison.
std::vector<int> PaymentOrderBankIds(TDatabase& db, TDateTime today, TDateTime euroDate, int euroBase,
                                     int preEuroBase)
{
    std::vector<int> ids;
    const QString sql =
        today >= euroDate
            ? QStringLiteral(
                  "select ID from BANK where CURRENCYID = ? or (CURRENCYID = ? and ID in (select BANKID "
                  "from BPAYMENTS where CURRENCYID = ?)) order by ID")
            : QStringLiteral("select ID from BANK where CURRENCYID = ? or CURRENCYID = ? order by ID");
    const QVariantList values = today >= euroDate ? QVariantList{euroBase, preEuroBase, preEuroBase}
                                                  : QVariantList{preEuroBase, euroBase};
    for (const QVariantList& r : db.ExecuteRows(sql, values))
        ids.push_back(r[0].toInt());
    return ids;
}

// An unknown bank returns with Found unset and the other fields at their defaults, so callers have
// to test Found first.
TPaymentOrderBank ReadPaymentOrderBank(TDatabase& db, int bankId)
{
    TPaymentOrderBank bank;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select BANKACCOUNTNR, COALESCE(PAYMENTNR, 0), CURRENCYID from BANK where ID = ?"),
        {bankId});
    if (rows.empty())
        return bank;
    bank.Found = true;
    bank.AccountNr = rows[0][0].toString().trimmed();
    bank.PaymentNr = rows[0][1].toInt();
    bank.CurrencyId = rows[0][2].toInt();
    return bank;
}

// Finds what to open for a line. An empty Letter means there is nothing to open, so each branch
// sets it only after the row has been found.
TPaymentOrderLineDocument PaymentOrderLineDocument(TDatabase& db, const TPaymentOrderItem& line)
{
    TPaymentOrderLineDocument document;
    if (!line.IsTax()) {
        if (line.InvoiceId <= 0)
            return document;
        const auto bill =
            db.ExecuteRows(QStringLiteral("select ID, BATCHINFO, DOCDATE, TOTALSUM from BILLS where ID = ?"),
                           {line.InvoiceId});
        if (bill.empty())
            return document;
        document.Letter = QStringLiteral("BILL");
        document.BillId = bill[0][0].toInt();
        document.BatchInfo = bill[0][1].toString().trimmed();
        document.Date = PayOrderDate(bill[0][2]);
        document.Summa = bill[0][3].toDouble();
        return document;
    }
    // PARENTID is a declaration or a journal transaction depending on MODULE, and those ids
    // overlap, so the module is read before the id is used. Matching PARENTID as well gives no
    // document if the debt now belongs to another parent.
    const QVariant module =
        db.ExecuteScalar(QStringLiteral("select MODULE from PAID2 where ID = ? and PARENTID = ?"),
                         {line.PaidId, line.InvoiceId});
    if (!module.isValid() || line.InvoiceId == 0)
        return document;
    if (module.toString().trimmed() == QLatin1String("D")) {
        const QVariant batch = db.ExecuteScalar(
            QStringLiteral("select BATCHID from TAXDECLARATION where ID = ?"), {line.InvoiceId});
        if (batch.isValid()) {
            document.Letter = QStringLiteral("D");
            // A declaration is opened through its closing transaction, so the batch id comes from
            // its row and not from the line.
            document.BatchId = batch.toInt();
        }
    } else if (db.ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where ID = ?"), {line.InvoiceId})
                   .toInt() != 0) {
        document.Letter = QStringLiteral("P");
        document.BatchId = line.InvoiceId;
    }
    return document;
}

// The bank code is the fifth and sixth characters of the account number, which must be given
// without blanks: "EE0022..." gives "22". It is compared with the text before the semicolon of
// each line, and the name is what follows the first colon. The search runs to the end, so of
// several lines with the same code the last one counts.
QString BankNameOfAccountNr(const QStringList& bankCodes, const QString& accountNr)
{
    const QString code = accountNr.mid(4, 2);
    QString name;
    if (code.isEmpty())
        return name;
    for (const QString& line : bankCodes) {
        const int semicolon = line.indexOf(QLatin1Char(';'));
        if (semicolon < 0 || line.left(semicolon) != code)
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        name = colon < 0 ? QString() : line.mid(colon + 1);
    }
    return name;
}
