/*
 * Builds and runs the SQL behind the general ledger and the transactions report, and holds the
 * statement pieces and account helpers they use. A statement grows as text and bound values
 * together, is shown to the rules' OnStatement hook and then run, its rows returned as a list or
 * handed over one by one. The general ledger reads the accounts first, then their balances, then
 * the lines, and last replaces the balances of the previous-periods profit account. The order
 * matters, because the balances are sorted by the account types read in the first step. For
 * Estonia both reports choose entries by the changeover date.
 */
#include "reports/statements/uLedgerReports.h"

#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uConvert.h"
#include "reports/statements/uLedgerSql.h"

#include <algorithm>
#include <array>
#include <set>

// ---- Statement pieces ----------------------------------------------------------------------------

std::vector<QVariantList> TLedgerSql::Rows(TDatabase& db, const TProfitRules& rules) const
{
    // The hook gets the statement before it runs, so a statement that fails has already been
    // reported.
    if (rules.OnStatement)
        rules.OnStatement(Sql, Params);
    return db.ExecuteRows(Sql, Params);
}

// Unlike Rows, this builds no list: a row is read inside the callback, which copies out what it
// wants to keep.
void TLedgerSql::ForEach(TDatabase& db, const TProfitRules& rules,
                         const std::function<void(const TRowValues&)>& each) const
{
    if (rules.OnStatement)
        rules.OnStatement(Sql, Params);
    ForEachRow(db, Sql, Params, each);
}

// Appends two placeholders, the length first and the prefix second, and binds the values in that
// order. With the prefix "12" the codes "12" and "1290" match, "112" does not.
void AddCodePrefix(TLedgerSql& st, const QString& codeColumn, const QString& prefix)
{
    // A bound prefix compared as text: LIKE would read "%" and "_" of a code as wildcards.
    st.Add(QStringLiteral(" and substr(%1, 1, ?) = ?").arg(codeColumn), {int(prefix.size()), prefix});
}

void AddAccountCondition(TLedgerSql& st, const TLedgerAccountChoice& account, const QString& codeColumn,
                         const QString& idColumn)
{
    if (!account.Chosen())
        return;
    // Both conditions start with " and", so the statement needs a condition after its "where"
    // before this is called.
    if (account.IsParent)
        AddCodePrefix(st, codeColumn, account.Code);
    else
        st.Add(QStringLiteral(" and %1 = ?").arg(idColumn), {account.Id});
}

// Outside Estonia the date and both ids stay 0 and no query is run, so callers test Estonia before
// they use the rest. X - 1 is the day before the changeover, since a TDateTime counts in days.
TEuroChangeover EuroChangeover(TDatabase& db, const TProfitRules& rules)
{
    TEuroChangeover x;
    x.Estonia = rules.Country == QLatin1String("EE");
    if (x.Estonia) {
        x.X = DateOf(rules.EuroDate);
        x.Euro = LedgerBaseCurrencyId(db, rules, x.X);
        x.Kroon = LedgerBaseCurrencyId(db, rules, x.X - 1);
    }
    return x;
}

void AddAtRateOne(TLedgerSql& st, int currencyId)
{
    // The text carries its own brackets and no leading "and", so a caller can put "and" or "not"
    // in front and negate the whole test. Without COALESCE a null rate or currency could make the
    // negated test null, and the row would drop out.
    st.Add(QStringLiteral("(COALESCE(e.CURRENCYRATE, 0) = 1 and COALESCE(e.CURRENCYID, 0) = ?)"),
           {currencyId});
}

// The time of day is dropped. Texts of this form sort as their dates do, which the date
// comparisons in the statements depend on.
QString LedgerDateText(TDateTime date)
{
    return DateToIsoText(DateOf(date));
}

QString LedgerSqlCents(const QString& expression)
{
    // The divisor is 100.0 so that the division stays fractional: 473 / 100 in whole numbers would
    // give 4 instead of 4.73.
    return QStringLiteral("(ROUND((%1) * 100) / 100.0)").arg(expression);
}

TDateTime LedgerDateOf(const QVariant& value)
{
    // Only the first ten characters are read, so a time after the day is ignored. Text that does
    // not read as a date gives 0.
    TDateTime date = 0;
    if (!TryIsoTextToDateTime(value.toString().left(10), date))
        return 0;
    return DateOf(date);
}

TDateTime LedgerDateOf(const TRowValues& row, size_t i)
{
    // The stored form "YYYY-MM-DD" (with a time after it or not) read from its bytes; any other form
    // as the value's text is read.
    int year = 0, month = 0, day = 0;
    TDateTime date = 0;
    const qsizetype size = row.ByteSize(i);
    // The size is tested before byte 10 is looked at, so a value of exactly ten bytes is not read
    // past its end. A day the calendar does not have, such as 2023-02-30, fails TryEncodeDate and
    // goes on to the text reading below.
    if (RowIsoDay(row, i, year, month, day) &&
        (size == 10 || row.Bytes(i)[10] == ' ' || row.Bytes(i)[10] == 'T') &&
        TryEncodeDate(year, month, day, date))
        return date;
    return LedgerDateOf(row[i]);
}

QString LedgerText(const TRowValues& row, size_t i, bool trimmed)
{
    QString text = RowText(row, i);
    return trimmed ? std::move(text).trimmed() : text;
}

// Makes a new text only when the value differs from the one before: "10", "10", "20" makes two
// texts, not three. The reference points at the object's own field and changes with the next call,
// so a caller copies it, which for a QString shares the data.
const QString& TLedgerRepeatedText::Of(const TRowValues& row, size_t i)
{
    const QByteArrayView bytes(row.Bytes(i), row.ByteSize(i));
    // FRead is needed because a first value with no bytes would otherwise equal the empty initial
    // state. The kind is compared as well as the bytes, and integers and floats are converted anew
    // each time.
    if (!FRead || FKind != row.Kind(i) || bytes != QByteArrayView(FBytes) ||
        row.Kind(i) == TRowValues::vkInteger || row.Kind(i) == TRowValues::vkFloat) {
        FRead = true;
        FKind = row.Kind(i);
        // A copy of the bytes, not the view, because the next call compares them with those of a
        // later row.
        FBytes = bytes.toByteArray();
        FText = LedgerText(row, i, FTrimmed);
    }
    return FText;
}

// ---- Shared helpers ------------------------------------------------------------------------------

TLedgerAccountChoice LedgerAccountChoice(TDatabase& db, int accountId)
{
    TLedgerAccountChoice choice;
    if (accountId <= 0)
        return choice;
    const auto rows =
        db.ExecuteRows(QStringLiteral("select ID, CODE, ISPARENT from ACCOUNTS where ID = ?"), {accountId});
    if (rows.empty())
        return choice;
    // The id is set only once the row is found. An id the chart does not hold therefore leaves
    // Chosen() false, and the report runs as if no account had been asked for.
    choice.Id = accountId;
    choice.Code = rows.front().value(1).toString();
    choice.IsParent = rows.front().value(2).toInt() != 0;
    return choice;
}

bool ShownOnDebitSide(int typeId)
{
    return typeId == 0 || typeId == 3;
}

// With a debit of 100 and a credit of 30 a cost account (type 3) gives 70 and a revenue account
// (type 2) gives -70. A type outside 0..3 is treated as a credit-side one.
double SideBalance(int typeId, const TDebitCredit& sums)
{
    return ShownOnDebitSide(typeId) ? sums.Debit - sums.Credit : sums.Credit - sums.Debit;
}

int ProfitAccountSettingId(TDatabase& db, const char* setting)
{
    // A setting that is no number names no account.
    return StrToIntDef(db.ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                                        {QLatin1String(setting)})
                           .toString()
                           .trimmed(),
                       0);
}

// The rules give the currency's code for the day and CURRENCIES its id. Both codes are put in
// upper case, so the case they are stored in does not matter.
int LedgerBaseCurrencyId(TDatabase& db, const TProfitRules& rules, TDateTime date)
{
    if (!rules.BaseCurrencyCode)
        return 0;
    return db
        .ExecuteScalar(QStringLiteral("select ID from CURRENCIES where upper(CODE) = ?"),
                       {rules.BaseCurrencyCode(DateOf(date)).toUpper()})
        .toInt();
}

namespace {

// The conditions added later rely on the aliases e, b and a set here. The joins are inner, so an
// entry without its batch or account gives no row.
const QString LedgerFromJournal = QStringLiteral(" from ENTRIES e join BATCHES b on b.ID = e.BATCHID"
                                                 " join ACCOUNTS a on a.ID = e.ACCOUNTID");
// The brackets keep the "or" together when further " and" conditions follow.
const QString LedgerLiveBatches = QStringLiteral(" (b.METADATAID is null or b.METADATAID = 0)");

// An empty result stands for "no such account", which the general ledger tests before it asks for
// the profit account's figures.
QString AccountCodeOfId(TDatabase& db, int id)
{
    return id > 0
               ? db.ExecuteScalar(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), {id}).toString()
               : QString();
}

// The euro changeover's choice of the general ledger's balance sums.
void AddLedgerBalanceChoice(TLedgerSql& st, const TEuroChangeover& x, int currency, TDateTime from)
{
    if (!x.Estonia)
        return;
    const QString date = QStringLiteral("b.\"DATE\"");
    // A euro report that starts on or after X takes, for the days before X, only the euro entries
    // at rate 1, and from X on everything except the kroon entries at rate 1. An amount entered in
    // both currencies is thus summed once across the changeover.
    if (currency == x.Euro && from >= x.X) {
        st.Add(QStringLiteral(" and ((%1 < ? and ").arg(date), {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Euro);
        st.Add(QStringLiteral(") or (%1 >= ? and not ").arg(date), {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Kroon);
        st << QStringLiteral("))");
    } else if (currency == x.Euro) {
        st << QStringLiteral(" and not ");
        AddAtRateOne(st, x.Euro);
    } else if (currency == x.Kroon) {
        // The mirror of the first case: before X the euro entries at rate 1 are left out, and from
        // X on only the kroon entries at rate 1 count. A currency that is neither of the two gets
        // no condition.
        st.Add(QStringLiteral(" and ((%1 < ? and not ").arg(date), {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Euro);
        st.Add(QStringLiteral(") or (%1 >= ? and ").arg(date), {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Kroon);
        st << QStringLiteral("))");
    }
}

} // namespace

// ---- General ledger ------------------------------------------------------------------------------

std::optional<double> TGeneralLedgerData::Opening(const TGeneralLedgerAccount& account) const
{
    if (account.TypeId < 0 || account.TypeId > 3)
        return std::nullopt;
    // Types 0 and 1 are looked up in one pair of maps and types 2 and 3 in the other, matching
    // where ComputeGeneralLedger stores them. An account with no entry in its map has a balance of
    // 0, which differs from the empty result for an unknown type.
    const auto& set = account.TypeId < 2 ? SBalance : S2Balance;
    const auto it = set.find(account.Id);
    return it == set.end() ? 0.0 : SideBalance(account.TypeId, it->second);
}

std::optional<double> TGeneralLedgerData::Ending(const TGeneralLedgerAccount& account) const
{
    if (account.TypeId < 0 || account.TypeId > 3)
        return std::nullopt;
    // The ending comes from its own stored sums; it is not worked out from the opening and the
    // lines.
    const auto& set = account.TypeId < 2 ? EBalance : E2Balance;
    const auto it = set.find(account.Id);
    return it == set.end() ? 0.0 : SideBalance(account.TypeId, it->second);
}

// Goes through all lines on each call, so asking for every account in turn costs accounts times
// lines. The sums are plain debit and credit, not turned to the account's side.
TDebitCredit TGeneralLedgerData::Turnover(int accountId) const
{
    TDebitCredit sums;
    for (const TGeneralLedgerLine& line : Lines)
        if (line.AccountId == accountId) {
            sums.Debit += line.Debit;
            sums.Credit += line.Credit;
        }
    return sums;
}

TDebitCredit TGeneralLedgerData::Total() const
{
    TDebitCredit sums;
    for (const TGeneralLedgerLine& line : Lines) {
        sums.Debit += line.Debit;
        sums.Credit += line.Credit;
    }
    return sums;
}

TGeneralLedgerData ComputeGeneralLedger(TDatabase& db, const TProfitRules& rules,
                                        const TGeneralLedgerRequest& request)
{
    // Declared before any query so that it lives until the last read of the function.
    const TReadSnapshot reading(db);
    TGeneralLedgerData data;
    const TDateTime from = DateOf(request.From), to = DateOf(request.To);
    const TDateTime periodStart = GetPeriodStart(db, from);
    // Decided by the base currency on From alone, even when the range crosses the changeover. In
    // the base currency the DEBIT and CREDIT columns are summed over entries of all currencies;
    // otherwise the currency columns are, limited to entries in the requested currency.
    const bool base = LedgerBaseCurrencyId(db, rules, from) == request.CurrencyId;
    const TEuroChangeover x = EuroChangeover(db, rules);
    const QString debit = base ? QStringLiteral("e.DEBIT") : QStringLiteral("e.DEBITCURRENCY");
    const QString credit = base ? QStringLiteral("e.CREDIT") : QStringLiteral("e.CREDITCURRENCY");

    // The report's accounts, and those of them with a type of 0..3, which have balances.
    std::map<int, int> types;
    {
        TLedgerSql st;
        st << QStringLiteral("select a.ID, a.CODE, a.NAME, a.TYPEID from ACCOUNTS a where a.ISPARENT = 0");
        if (request.Account.Chosen())
            AddAccountCondition(st, request.Account, QStringLiteral("a.CODE"), QStringLiteral("a.ID"));
        else
            st << QStringLiteral(" and a.ID > 0");
        st << QStringLiteral(" order by a.TYPEID, a.CODE, a.ID");
        for (const QVariantList& r : st.Rows(db, rules)) {
            data.Accounts.push_back(
                {r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(), r.value(3).toInt()});
            // A null type reads as 0 and would pass for an asset. The null test keeps such an
            // account out of types, so the grouped sum below gives it no balance, though the
            // account is still listed.
            if (!r.value(3).isNull() && data.Accounts.back().TypeId >= 0 && data.Accounts.back().TypeId <= 3)
                types[data.Accounts.back().Id] = data.Accounts.back().TypeId;
        }
    }

    // The filters every sum shares after its date window.
    const auto addFilters = [&](TLedgerSql& st) {
        if (request.Account.Chosen())
            AddAccountCondition(st, request.Account, QStringLiteral("a.CODE"), QStringLiteral("a.ID"));
        if (request.DivisionId > 0)
            st.Add(QStringLiteral(" and e.DIVISIONID = ?"), {request.DivisionId});
        if (!base)
            st.Add(QStringLiteral(" and e.CURRENCYID = ?"), {request.CurrencyId});
    };

    // With one detail account chosen its lines are found through the account and their dates tested
    // on them: a planner that took the date range first would visit every batch of the range.
    const bool oneAccount = request.Account.Chosen() && !request.Account.IsParent;
    // COALESCE of the column with itself has the same value, but as an expression it cannot be
    // looked up through a plain index on the date.
    const QString date =
        oneAccount ? QStringLiteral("COALESCE(b.\"DATE\", b.\"DATE\")") : QStringLiteral("b.\"DATE\"");

    // The four balances from one grouped sum of the journal up to To, read from the date range
    // without the chart: each account's lines fall in four classes, before or from From and before
    // or from the start of the financial period. Types 0 and 1 count from the start of the books,
    // types 2 and 3 from the start of the financial period.
    {
        const QVariant f = LedgerDateText(from), p = LedgerDateText(periodStart);
        TLedgerSql st;
        // The class is 2 for "from From on" plus 1 for "in the financial period". With From on 1
        // March and the period starting on 1 January, an entry of 20 December gets 0, one of 15
        // February 1 and one of 10 March 3. The placeholders take From first and the period start
        // second, so f and p must keep that order.
        st.Add(QStringLiteral(
                   "select e.ACCOUNTID, (case when %1 < ? then 0 else 2 end) + (case when %1 < ? then 0 "
                   "else 1 end) as LINECLASS, sum(%2), sum(%3), count(*)")
                   .arg(date, debit, credit),
               {f, p});
        st << QStringLiteral(" from BATCHES b join ENTRIES e on e.BATCHID = b.ID where") << LedgerLiveBatches;
        st.Add(QStringLiteral(" and %1 <= ?").arg(date), {LedgerDateText(to)});
        // ACCOUNTS is not joined here, so addFilters, which needs the alias a, cannot be used. A
        // detail account is matched by the entry's own id and a summary account through a subquery
        // that supplies the alias.
        if (oneAccount) {
            st.Add(QStringLiteral(" and e.ACCOUNTID = ?"), {request.Account.Id});
        } else if (request.Account.Chosen()) {
            st << QStringLiteral(" and e.ACCOUNTID in (select a.ID from ACCOUNTS a where a.ISPARENT = 0");
            AddAccountCondition(st, request.Account, QStringLiteral("a.CODE"), QStringLiteral("a.ID"));
            st << QStringLiteral(")");
        }
        if (request.DivisionId > 0)
            st.Add(QStringLiteral(" and e.DIVISIONID = ?"), {request.DivisionId});
        if (!base)
            st.Add(QStringLiteral(" and e.CURRENCYID = ?"), {request.CurrencyId});
        AddLedgerBalanceChoice(st, x, request.CurrencyId, from);
        st << QStringLiteral(" group by e.ACCOUNTID, LINECLASS");
        // Class 0: before From and the period; 1: before From, in the period; 2: from From, before
        // the period (when the period starts after From); 3: from From, in the period.
        struct TClassSums {
            TDebitCredit Sums;
            qint64 Entries = 0;
        };
        std::map<int, std::array<TClassSums, 4>> classes;
        for (const QVariantList& r : st.Rows(db, rules)) {
            const int id = r.value(0).toInt(), c = r.value(1).toInt();
            // Without a chosen account the statement sums the whole journal, so ids that are not
            // among the report's typed accounts are dropped here. This also means types[id] below
            // always finds its entry and never adds one.
            if (types.count(id) && c >= 0 && c <= 3)
                classes[id][std::size_t(c)] = {{r.value(2).toDouble(), r.value(3).toDouble()},
                                               r.value(4).toLongLong()};
        }
        for (const auto& [id, sums] : classes) {
            const int type = types[id];
            // Adds up the named classes and tells whether they held any entry. The count decides,
            // not the amounts, since entries can cancel out to 0 and the account still has a
            // balance row.
            const auto total = [&sums](std::initializer_list<int> which, TDebitCredit& into) {
                qint64 entries = 0;
                for (int c : which) {
                    into.Debit += sums[std::size_t(c)].Sums.Debit;
                    into.Credit += sums[std::size_t(c)].Sums.Credit;
                    entries += sums[std::size_t(c)].Entries;
                }
                return entries > 0;
            };
            TDebitCredit opening, ending;
            // Take 500 in class 0, 40 in class 1 and 60 in class 3. An asset opens with 540 and
            // ends with 600, while a cost account leaves out the 500 of earlier periods, opens
            // with 40 and ends with 100.
            const bool opened = type < 2 ? total({0, 1}, opening) : total({1}, opening);
            const bool ended = type < 2 ? total({0, 1, 2, 3}, ending) : total({1, 3}, ending);
            if (opened)
                (type < 2 ? data.SBalance : data.S2Balance)[id] = opening;
            if (ended)
                (type < 2 ? data.EBalance : data.E2Balance)[id] = ending;
        }
    }

    // The lines: entries of one account that agree in department, batch and memo become one line.
    {
        TLedgerSql st;
        st << QStringLiteral("select a.ID, a.CODE, a.TYPEID, d.CODE, bc.CODE, b.NR, b.\"DATE\", b.DOCUMENT,"
                             " e.MEMO, sum(%1), sum(%2)")
                  .arg(debit, credit)
           << LedgerFromJournal
           << QStringLiteral(
                  " join DIVISIONS d on d.ID = e.DIVISIONID join BATCHCODES bc on bc.ID = b.BATCHCODEID"
                  " where")
           << LedgerLiveBatches;
        st.Add(QStringLiteral(" and %1 >= ? and %1 <= ? and a.ISPARENT = 0").arg(date),
               {LedgerDateText(from), LedgerDateText(to)});
        addFilters(st);
        if (x.Estonia) {
            if (from >= x.X) {
                st.Add(QStringLiteral(" and b.\"DATE\" >= ?"), {LedgerDateText(x.X)});
            } else {
                st << QStringLiteral(" and not ");
                AddAtRateOne(st, x.Euro);
            }
        }
        // The grouping lists its columns in the order of the lines, so that one sort serves both.
        const QString order =
            request.OrderByDate
                ? QStringLiteral("a.ID, a.CODE, b.\"DATE\", d.CODE, bc.CODE, b.NR, b.DOCUMENT, e.MEMO")
                : QStringLiteral("a.ID, a.CODE, d.CODE, bc.CODE, b.NR, b.\"DATE\", b.DOCUMENT, e.MEMO");
        // The type has to be grouped because it is selected; it depends on the account id, so it
        // splits no group. Both places marked %1 are filled by the one arg call.
        st << QStringLiteral(" group by %1, a.TYPEID order by %1, a.TYPEID").arg(order);
        // Read into the lines as they come: the account's, department's and batch code's texts repeat
        // from line to line and are shared.
        TLedgerRepeatedText accountCode, divisionCode, batchCode;
        st.ForEach(db, rules, [&](const TRowValues& r) {
            // The reference is used only within this callback, since adding the next line may move
            // the vector's elements.
            TGeneralLedgerLine& line = data.Lines.emplace_back();
            line.AccountId = int(r.Integer(0));
            line.AccountCode = accountCode.Of(r, 1);
            line.TypeId = int(r.Integer(2));
            line.DivisionCode = divisionCode.Of(r, 3);
            line.BatchCode = batchCode.Of(r, 4);
            line.BatchNo = int(r.Integer(5));
            line.BatchDate = LedgerDateOf(r, 6);
            line.DocNo = LedgerText(r, 7);
            line.EntryMemo = LedgerText(r, 8);
            line.Debit = r.Float(9);
            line.Credit = r.Float(10);
        });
    }

    // The previous-periods profit account: its opening holds the result of the periods closed
    // before From's, its ending that less the range's debits plus its credits.
    const int previousId = ProfitAccountSettingId(db, "pppa");
    const QString previousCode = AccountCodeOfId(db, previousId);
    // Only when the report lists the account: its rows go nowhere else.
    const bool previousListed =
        std::any_of(data.Accounts.begin(), data.Accounts.end(),
                    [previousId](const TGeneralLedgerAccount& a) { return a.Id == previousId; });
    // An unset or unknown account gives an empty code and skips this step.
    if (!previousCode.isEmpty() && previousListed) {
        const double b1 =
            GetAccountBalance(db, rules, previousCode, request.DivisionId, from, from, 1, request.CurrencyId);
        // The debit and credit share the account's own sum.
        TAccountBalances turnover = GetAccountBalances(db, rules, {{previousCode, 4}, {previousCode, 5}},
                                                       request.DivisionId, from, to, request.CurrencyId);
        const double b4 = turnover[{previousCode, 4}];
        const double b5 = turnover[{previousCode, 5}];
        // These replace what the grouped sum stored for the account. The amounts go on the credit
        // side, so a liability account shows them with their sign unchanged: with b1 = 1000, b4 =
        // 200 and b5 = 50 it opens with 1000 and ends with 850.
        data.SBalance[previousId] = {0, b1};
        data.EBalance[previousId] = {0, b1 - b4 + b5};
    }

    return data;
}

// ---- Transactions report -------------------------------------------------------------------------

TTransactionsData ComputeTransactions(TDatabase& db, const TProfitRules& rules,
                                      const TTransactionsRequest& request)
{
    const TReadSnapshot reading(db);
    const TDateTime from = DateOf(request.From), to = DateOf(request.To);
    const TEuroChangeover x = EuroChangeover(db, rules);
    TLedgerSql st;
    // Account, department and currency are left joins, so an entry lacking one of them is still
    // listed, with an empty code. The batch and its batch code are required.
    st << QStringLiteral(
        "select b.ID, b.BATCHCODEID, bc.CODE, b.NR, b.DOCUMENT, b.\"DATE\", a.CODE, d.CODE, e.MEMO, c.CODE,"
        " e.CURRENCYID, e.CURRENCYRATE, e.DEBIT, e.CREDIT, e.DEBITCURRENCY, e.CREDITCURRENCY, e.NR"
        " from ENTRIES e join BATCHES b on b.ID = e.BATCHID join BATCHCODES bc on bc.ID = b.BATCHCODEID"
        " left join ACCOUNTS a on a.ID = e.ACCOUNTID left join DIVISIONS d on d.ID = e.DIVISIONID"
        " left join CURRENCIES c on c.ID = e.CURRENCYID where");
    st << LedgerLiveBatches;
    st.Add(QStringLiteral(" and b.\"DATE\" >= ? and b.\"DATE\" <= ?"),
           {LedgerDateText(from), LedgerDateText(to)});
    // The requested currency is used only here. For any other currency, and outside Estonia,
    // entries in all currencies are listed.
    if (x.Estonia && (request.CurrencyId == x.Euro || request.CurrencyId == x.Kroon)) {
        const bool euro = request.CurrencyId == x.Euro;
        // The "not " moves between the two halves. For euros, the days before X keep only euro
        // entries at rate 1 and the days from X on leave out kroon entries at rate 1; for kroons
        // each half is the opposite.
        st.Add(QStringLiteral(" and ((b.\"DATE\" < ? and %1").arg(euro ? QString() : QStringLiteral("not ")),
               {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Euro);
        st.Add(QStringLiteral(") or (b.\"DATE\" >= ? and %1").arg(euro ? QStringLiteral("not ") : QString()),
               {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Kroon);
        st << QStringLiteral("))");
    }
    if (request.BatchCodeId > 0)
        st.Add(QStringLiteral(" and b.BATCHCODEID = ?"), {request.BatchCodeId});
    // In each order the batch id comes before the entry number, so the entries of two batches with
    // the same date or number do not mix.
    if (request.Order == 0)
        st << QStringLiteral(" order by b.\"DATE\", bc.CODE, b.ID, e.NR, e.ID");
    else if (request.Order == 1)
        st << QStringLiteral(" order by bc.CODE, b.NR, b.ID, e.NR, e.ID");
    else
        st << QStringLiteral(" order by b.ID, e.NR, e.ID");

    TTransactionsData data;
    std::set<int> batches;
    for (const QVariantList& r : st.Rows(db, rules)) {
        TTransactionLine line;
        line.BatchId = r.value(0).toInt();
        line.BatchCodeId = r.value(1).toInt();
        line.BatchCode = r.value(2).toString();
        line.BatchNr = r.value(3).toInt();
        line.BatchDoc = r.value(4).toString();
        line.BatchDate = LedgerDateOf(r.value(5));
        line.AccountCode = r.value(6).toString();
        line.DivisionCode = r.value(7).toString();
        line.EntryMemo = r.value(8).toString();
        line.CurrencyCode = r.value(9).toString();
        line.CurrencyId = r.value(10).toInt();
        line.CurrencyRate = r.value(11).toDouble();
        line.Debit = r.value(12).toDouble();
        line.Credit = r.value(13).toDouble();
        line.DebitCurrency = r.value(14).toDouble();
        line.CreditCurrency = r.value(15).toDouble();
        line.EntryNr = r.value(16).toInt();
        batches.insert(line.BatchId);
        // The first line of a batch creates its total at zero. Batch totals and the grand total
        // add the DEBIT and CREDIT columns, not the currency amounts.
        TDebitCredit& batch = data.BatchTotals[line.BatchId];
        batch.Debit += line.Debit;
        batch.Credit += line.Credit;
        data.Total.Debit += line.Debit;
        data.Total.Credit += line.Credit;
        // The line is moved away here, so its fields must be used before this point.
        data.Lines.push_back(std::move(line));
    }
    data.Transactions = int(batches.size());
    return data;
}

bool IsKroonReportRefused(TDatabase& db, const TProfitRules& rules, TDateTime from, TDateTime to,
                          int currencyId)
{
    const TEuroChangeover x = EuroChangeover(db, rules);
    // One end of the range on or after X is enough: a range from the day before X to X is refused,
    // one that ends the day before X is not.
    return x.Estonia && currencyId == x.Kroon && (DateOf(from) >= x.X || DateOf(to) >= x.X);
}

QString KroonReportRefusedText()
{
    return QStringLiteral(
        "Perioodis kus baasvaluutaks on EUR ei ole võimalik aruande vaatamine Eesti Kroonides");
}
