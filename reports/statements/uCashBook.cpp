/*
 * Computes the cash book of one desk: its lines in the period, their totals and the balances
 * around them. ComputeCashBook reads the desk, chooses base or currency amounts, and runs one
 * query for the lines and one for the sums before the period, both with the same amount columns.
 * The two helpers begin the WHERE clause, so they must come right after the FROM part and before
 * any further condition. Text and parameters are added together because the placeholders are
 * matched by order.
 */
#include "reports/statements/uCashBook.h"

#include "platform/db/uDatabase.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

namespace {

// The entries of the desk's account a cash book takes: live batches, with document amounts the
// desk's currency, and the euro changeover's choice for the period's first day.
void AddCashBookEntries(TLedgerSql& st, const TEuroChangeover& x, const TCashBook& book, TDateTime from)
{
    st.Add(QStringLiteral(" WHERE (b.METADATAID IS NULL OR b.METADATAID = 0) AND e.ACCOUNTID = ?"),
           {book.AccountId});
    // With base amounts there is no currency filter: entries in any currency count by their base
    // value.
    if (book.DocumentAmounts)
        st.Add(QStringLiteral(" AND e.CURRENCYID = ?"), {book.CurrencyId});
    if (!x.Estonia)
        return;
    const QString date = QStringLiteral("b.\"DATE\"");
    if (from >= x.X) {
        st.Add(QStringLiteral(" AND %1 >= ?").arg(date), {LedgerDateText(x.X)});
    } else {
        // AddAtRateOne writes the condition that this NOT reverses, so the two must stay next to
        // each other.
        st << QStringLiteral(" AND NOT ");
        AddAtRateOne(st, x.Euro);
    }
}

// The balance before the period in Estonia: a kroon desk counts the kroon entries before the
// changeover and the kroon copies after it, a euro desk the euro copies before it and the euro
// entries after it.
void AddEstonianBeginning(TLedgerSql& st, const TEuroChangeover& x, const TCashBook& book, TDateTime from)
{
    st.Add(QStringLiteral(" WHERE (b.METADATAID IS NULL OR b.METADATAID = 0) AND e.ACCOUNTID = ?"),
           {book.AccountId});
    const QString date = QStringLiteral("b.\"DATE\"");
    const QVariant changeover = LedgerDateText(x.X);
    // A kroon desk always comes this way, a euro desk only when the period starts on or after the
    // changeover.
    if (book.CurrencyId == x.Kroon || (book.CurrencyId == x.Euro && from >= x.X)) {
        const bool kroon = book.CurrencyId == x.Kroon;
        // For a kroon desk the result reads ((before X and not euro at rate one) or (from X on and
        // kroon at rate one)); for a euro desk the NOT moves to the second half. The outer
        // brackets keep the OR from escaping the account filter and the date limit added later.
        st.Add(QStringLiteral(" AND ((%1 < ? AND %2").arg(date, kroon ? QStringLiteral("NOT ") : QString()),
               {changeover});
        AddAtRateOne(st, x.Euro);
        st.Add(QStringLiteral(") OR (%1 >= ? AND %2").arg(date, kroon ? QString() : QStringLiteral("NOT ")),
               {changeover});
        AddAtRateOne(st, x.Kroon);
        st << QStringLiteral("))");
        return;
    }
    if (book.DocumentAmounts)
        st.Add(QStringLiteral(" AND e.CURRENCYID = ?"), {book.CurrencyId});
    // Only a euro desk whose period starts before the changeover gets here.
    if (book.CurrencyId == x.Euro) {
        st << QStringLiteral(" AND NOT ");
        AddAtRateOne(st, x.Euro);
    }
}

} // namespace

TCashBook ComputeCashBook(TDatabase& db, const TProfitRules& rules, const TCashBookRequest& request)
{
    TCashBook book;
    const auto desk = db.ExecuteRows(
        QStringLiteral(
            "SELECT c.NAME, c.ACCOUNTID, c.CURRENCYID, cu.CODE FROM CASH c LEFT JOIN CURRENCIES cu ON "
            "cu.ID = c.CURRENCYID WHERE c.ID = ?"),
        {request.CashId});
    // An unknown desk gives an empty book with zero totals, not an error.
    if (desk.empty())
        return book;
    book.DeskName = desk.front().value(0).toString().trimmed();
    book.AccountId = desk.front().value(1).toInt();
    book.CurrencyId = desk.front().value(2).toInt();
    book.CurrencyCode = desk.front().value(3).toString().trimmed();
    // The base currency is the one valid on the first day, and the choice then holds for the whole
    // book, beginning balance included.
    book.DocumentAmounts = book.CurrencyId != LedgerBaseCurrencyId(db, rules, request.From);
    const TEuroChangeover x = EuroChangeover(db, rules);

    const QString debit =
        book.DocumentAmounts ? QStringLiteral("e.DEBITCURRENCY") : QStringLiteral("e.DEBIT");
    const QString credit =
        book.DocumentAmounts ? QStringLiteral("e.CREDITCURRENCY") : QStringLiteral("e.CREDIT");
    TLedgerSql lines;
    lines << QStringLiteral(
                 "SELECT e.ID, b.DOCUMENT, bc.CODE, b.NR, b.\"DATE\", e.MEMO, a.CODE, cu.CODE, "
                 "COALESCE(%1, 0), COALESCE(%2, 0), CASE WHEN e.DEBIT > 0 THEN 1 ELSE 0 END, CASE WHEN "
                 "e.CREDIT > 0 THEN 1 ELSE 0 END FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID JOIN "
                 "ACCOUNTS a ON a.ID = e.ACCOUNTID LEFT JOIN BATCHCODES bc ON bc.ID = b.BATCHCODEID LEFT "
                 "JOIN CURRENCIES cu ON cu.ID = e.CURRENCYID")
                 .arg(debit, credit);
    AddCashBookEntries(lines, x, book, request.From);
    lines.Add(QStringLiteral(" AND b.\"DATE\" >= ? AND b.\"DATE\" <= ?"),
              {LedgerDateText(request.From), LedgerDateText(request.To)});
    for (const QVariantList& r : lines.Rows(db, rules)) {
        TCashBookLine l;
        l.Id = r.value(0).toInt();
        l.DocNo = r.value(1).toString().trimmed();
        // Code "K" with number 12 gives "K - 12"; without a code the trim leaves "- 12".
        l.Kanne = (r.value(2).toString().trimmed() + QStringLiteral(" - ") + r.value(3).toString()).trimmed();
        l.Date = LedgerDateOf(r.value(4));
        l.Company = r.value(5).toString().trimmed();
        l.AccountCode = r.value(6).toString().trimmed();
        l.CurrencyCode = r.value(7).toString().trimmed();
        l.Income = r.value(8).toDouble();
        l.Expense = r.value(9).toDouble();
        // These are 1 or 0, so adding them up counts the entries on each side.
        l.IncomeDoc = r.value(10).toInt();
        l.ExpenseDoc = r.value(11).toInt();
        book.IncomeTotal += l.Income;
        book.ExpenseTotal += l.Expense;
        book.IncomeDocs += l.IncomeDoc;
        book.ExpenseDocs += l.ExpenseDoc;
        book.Lines.push_back(l);
    }
    // The entry text is compared as text, so "K - 10" comes before "K - 9". The ID comes last to
    // settle ties.
    std::stable_sort(
        book.Lines.begin(), book.Lines.end(), [](const TCashBookLine& a, const TCashBookLine& b) {
            return std::tie(a.Date, a.Kanne, a.DocNo, a.Id) < std::tie(b.Date, b.Kanne, b.DocNo, b.Id);
        });

    TLedgerSql before;
    before << QStringLiteral("SELECT SUM(%1), SUM(%2) FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID")
                  .arg(debit, credit);
    // Outside Estonia the lines' own choice of entries, so that the book ends on the account's balance.
    if (x.Estonia)
        AddEstonianBeginning(before, x, book, request.From);
    else
        AddCashBookEntries(before, x, book, request.From);
    // Strictly before the first day: that day's entries are already lines and would otherwise
    // count twice.
    before.Add(QStringLiteral(" AND b.\"DATE\" < ?"), {LedgerDateText(request.From)});
    const auto sums = before.Rows(db, rules);
    // SUM over no entries still returns a row, with nulls that read as 0.
    if (!sums.empty())
        book.Beginning = sums.front().value(0).toDouble() - sums.front().value(1).toDouble();
    // A beginning of 100 with income 50 and expense 30 ends at 120.
    book.Ending = book.Beginning + book.IncomeTotal - book.ExpenseTotal;
    return book;
}
