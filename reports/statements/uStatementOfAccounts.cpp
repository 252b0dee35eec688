// The statement of accounts: for each detail account (and department) the sums of one aggregate over
// the journal, the summary accounts as the sums of their detail accounts, the two profit accounts
// from GetAccountBalance; each row's six amounts on its type's side, then the group totals.

#include "app/uData.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

#include <algorithm>
#include <map>

namespace {

// The raw sums of one account and department: turnover S..E, ending (types 0 and 1 up to E, types 2
// and 3 from the start of the financial period), with the count of entries behind each.
struct TStatementSums {
    double TD = 0, TK = 0, ED = 0, EK = 0;
    // Credit - debit before the financial period (the results of the periods before it).
    double Prior = 0;
    int TypeId = 0;
    qint64 TurnoverEntries = 0, EndingEntries = 0;
    void Add(const TStatementSums& other)
    {
        TD += other.TD;
        TK += other.TK;
        ED += other.ED;
        EK += other.EK;
        Prior += other.Prior;
        TurnoverEntries += other.TurnoverEntries;
        EndingEntries += other.EndingEntries;
    }
};

struct TStatementAccount {
    int Id = 0;
    QString Code, Name;
    int TypeId = 0;
    bool IsParent = false;
};

bool StatementSameCents(double a, double b)
{
    return TData::RoundCents(a) == TData::RoundCents(b);
}

void StatementToSide(TStatementRow& row, double sd, double sk, double ed, double ek)
{
    if (ShownOnDebitSide(row.TypeId)) {
        row.OpeningDebit = sd - sk;
        row.OpeningCredit = 0;
        row.EndingDebit = ed - ek;
        row.EndingCredit = 0;
    } else {
        row.OpeningCredit = sk - sd;
        row.OpeningDebit = 0;
        row.EndingCredit = ek - ed;
        row.EndingDebit = 0;
    }
    if (row.TypeId == 2)
        row.EndingCredit = row.OpeningCredit + row.Credit - row.Debit;
    else if (row.TypeId == 3)
        row.EndingDebit = row.OpeningDebit + row.Debit - row.Credit;
}

// The row of an account from its sums; false when the pair shows nothing (no turnover and an
// ending that balances).
bool StatementRowOf(const TStatementAccount& account, const TStatementSums& sums, TStatementRow& row)
{
    const bool endingRow = sums.EndingEntries > 0 && !StatementSameCents(sums.ED, sums.EK);
    if (sums.TurnoverEntries == 0 && !endingRow)
        return false;
    const double ed = endingRow ? sums.ED : 0, ek = endingRow ? sums.EK : 0;
    row.AccountId = account.Id;
    row.Code = account.Code;
    row.Name = account.Name;
    row.TypeId = account.TypeId;
    row.IsParent = account.IsParent;
    row.Debit = sums.TD;
    row.Credit = sums.TK;
    StatementToSide(row, ed - sums.TD, ek - sums.TK, ed, ek);
    return true;
}

} // namespace

bool TStatementRow::AllZero() const
{
    return OpeningDebit == 0 && OpeningCredit == 0 && Debit == 0 && Credit == 0 && EndingDebit == 0 &&
           EndingCredit == 0;
}

TStatementOfAccounts ComputeStatementOfAccounts(TDatabase& db, const TProfitRules& rules,
                                                const TStatementRequest& request)
{
    const TReadSnapshot reading(db);
    const TDateTime s = DateOf(request.From), e = DateOf(request.To);
    const TDateTime periodStart = GetPeriodStart(db, s);
    const bool base = LedgerBaseCurrencyId(db, rules, s) == request.CurrencyId;
    const TEuroChangeover x = EuroChangeover(db, rules);
    const bool perDivision = request.DivisionId > 0 || request.IncludeDivisions;
    const int currentId = ProfitAccountSettingId(db, "cppa");
    const int previousId = ProfitAccountSettingId(db, "pppa");

    std::map<int, QString> divisionCodes;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("select ID, CODE from DIVISIONS")))
        divisionCodes[r.value(0).toInt()] = r.value(1).toString();

    // The accounts of the report: the choice, summary accounts only when they are listed.
    std::map<int, TStatementAccount> accounts;
    std::vector<int> summaryIds;
    {
        TLedgerSql st;
        st << QStringLiteral(
            "select a.ID, a.CODE, a.NAME, a.TYPEID, a.ISPARENT from ACCOUNTS a where a.ID > 0");
        AddAccountCondition(st, request.Account, QStringLiteral("a.CODE"), QStringLiteral("a.ID"));
        if (!request.IncludeSummary)
            st << QStringLiteral(" and a.ISPARENT = 0");
        for (const QVariantList& r : st.Rows(db, rules)) {
            TStatementAccount a{r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(),
                                r.value(3).toInt(), r.value(4).toInt() != 0};
            accounts[a.Id] = a;
            if (a.IsParent)
                summaryIds.push_back(a.Id);
        }
    }

    // One aggregate over the journal up to E, by account (and department): turnover, ending and the
    // results before the financial period as conditional sums. The account choice and the profit
    // accounts are applied to its rows, so that the profit accounts' figures come from the same sums.
    std::map<std::pair<int, int>, TStatementSums> sums; // (account, department)
    {
        const QVariant from = LedgerDateText(s), start = LedgerDateText(periodStart);
        const QString turnover = QStringLiteral("b.\"DATE\" >= ?");
        const QString ending = QStringLiteral("(a.TYPEID < 2 or b.\"DATE\" >= ?)");
        TLedgerSql st;
        st.Add(QStringLiteral(
                   "select a.ID, %3, a.TYPEID,"
                   " sum(case when %1 then e.DEBIT else 0 end), sum(case when %1 then e.CREDIT else 0 end),"
                   " sum(case when %1 then 1 else 0 end),"
                   " sum(case when %2 then e.DEBIT else 0 end), sum(case when %2 then e.CREDIT else 0 end),"
                   " sum(case when %2 then 1 else 0 end),"
                   " sum(case when b.\"DATE\" < ? then e.CREDIT - e.DEBIT else 0 end)")
                   .arg(turnover, ending, perDivision ? QStringLiteral("e.DIVISIONID") : QStringLiteral("1")),
               {from, from, from, start, start, start, start});
        st << QStringLiteral(
            " from ENTRIES e join BATCHES b on b.ID = e.BATCHID join ACCOUNTS a on a.ID = e.ACCOUNTID"
            " where (b.METADATAID is null or b.METADATAID = 0)");
        st.Add(QStringLiteral(" and b.\"DATE\" <= ? and a.ISPARENT = 0 and a.ID > 0"), {LedgerDateText(e)});
        if (request.DivisionId > 0)
            st.Add(QStringLiteral(" and e.DIVISIONID = ?"), {request.DivisionId});
        if (!base)
            st.Add(QStringLiteral(" and e.CURRENCYID = ?"), {request.CurrencyId});
        if (x.Estonia) {
            // In euros an entry before the changeover counts only as its euro copy; in any other
            // currency the euro copies never count.
            if (request.CurrencyId == x.Euro) {
                st.Add(QStringLiteral(" and (b.\"DATE\" >= ? or "), {LedgerDateText(x.X)});
                AddAtRateOne(st, x.Euro);
                st << QStringLiteral(")");
            } else {
                if (s >= x.X)
                    st.Add(QStringLiteral(" and b.\"DATE\" >= ?"), {LedgerDateText(x.X)});
                st << QStringLiteral(" and not ");
                AddAtRateOne(st, x.Euro);
            }
        }
        st << (perDivision ? QStringLiteral(" group by a.ID, a.TYPEID, e.DIVISIONID")
                           : QStringLiteral(" group by a.ID, a.TYPEID"));
        for (const QVariantList& r : st.Rows(db, rules)) {
            TStatementSums one;
            one.TypeId = r.value(2).toInt();
            one.TD = r.value(3).toDouble();
            one.TK = r.value(4).toDouble();
            one.TurnoverEntries = r.value(5).toLongLong();
            one.ED = r.value(6).toDouble();
            one.EK = r.value(7).toDouble();
            one.EndingEntries = r.value(8).toLongLong();
            one.Prior = r.value(9).toDouble();
            sums[{r.value(0).toInt(), r.value(1).toInt()}] = one;
        }
    }

    TStatementOfAccounts result;
    std::vector<TStatementRow> rows;
    for (const auto& [key, one] : sums) {
        const auto it = accounts.find(key.first);
        if (it == accounts.end() || key.first == currentId || key.first == previousId)
            continue;
        TStatementRow row;
        if (!StatementRowOf(it->second, one, row))
            continue;
        row.DivisionId = key.second;
        rows.push_back(row);
    }

    // Summary accounts: the sums of the detail accounts below them, department by department.
    for (int id : summaryIds) {
        const TStatementAccount& summary = accounts[id];
        std::map<int, TStatementSums> byDivision;
        for (const auto& [key, one] : sums) {
            const auto it = accounts.find(key.first);
            if (it == accounts.end() || it->second.IsParent || !it->second.Code.startsWith(summary.Code) ||
                key.first == currentId || key.first == previousId)
                continue;
            byDivision[key.second].Add(one);
        }
        for (const auto& [division, total] : byDivision) {
            TStatementRow row;
            if (!StatementRowOf(summary, total, row))
                continue;
            row.DivisionId = division;
            rows.push_back(row);
        }
    }

    // The profit accounts, when the choice lists them.
    const auto listed = [&](int id) {
        const auto it = accounts.find(id);
        return id > 0 && it != accounts.end() && !it->second.IsParent;
    };
    const auto addProfitRow = [&](const TStatementAccount& a, int division, double opening, double debit,
                                  double credit) {
        if (TData::RoundCents(opening) == 0 && TData::RoundCents(debit) == 0 &&
            TData::RoundCents(credit) == 0)
            return;
        TStatementRow row;
        row.AccountId = a.Id;
        row.Code = a.Code;
        row.Name = a.Name;
        row.TypeId = a.TypeId;
        row.DivisionId = division;
        row.Debit = debit;
        row.Credit = credit;
        StatementToSide(row, 0, opening, 0, opening + credit - debit);
        rows.push_back(row);
    };
    if (request.DivisionId == 0) {
        // From the aggregate: the current-period profit account gathers the revenue and cost
        // accounts' turnover and their result from the period's start to S; the previous-periods
        // one its own entries and the results of the periods before.
        std::map<int, TStatementSums> current;
        TStatementSums previous;
        double priorResults = 0;
        for (const auto& [key, one] : sums) {
            if (one.TypeId == 2 || one.TypeId == 3) {
                current[key.second].Add(one);
                priorResults += one.Prior;
            }
            if (key.first == previousId)
                previous.Add(one);
        }
        if (listed(previousId)) {
            const TStatementAccount& a = accounts[previousId];
            const double ownBefore =
                a.TypeId < 2 ? (previous.EK - previous.ED) - (previous.TK - previous.TD) : previous.Prior;
            addProfitRow(a, 1, ownBefore + priorResults, previous.TD, previous.TK);
        }
        if (listed(currentId))
            for (const auto& [division, one] : current)
                addProfitRow(accounts[currentId], division, (one.EK - one.ED) - (one.TK - one.TD), one.TD,
                             one.TK);
    } else {
        if (listed(previousId) && request.DivisionId == 1) {
            const TStatementAccount& a = accounts[previousId];
            const double opening = GetAccountBalance(db, rules, a.Code, 0, s, s, 1, request.CurrencyId);
            const double debit = GetAccountBalance(db, rules, a.Code, 0, s, e, 4, request.CurrencyId);
            const double credit = GetAccountBalance(db, rules, a.Code, 0, s, e, 5, request.CurrencyId);
            addProfitRow(a, 1, opening, debit, credit);
        }
        if (listed(currentId)) {
            const TStatementAccount& a = accounts[currentId];
            const int division = request.DivisionId;
            const double debit = GetAccountBalance(db, rules, a.Code, division, s, e, 2, request.CurrencyId);
            const double credit = GetAccountBalance(db, rules, a.Code, division, s, e, 3, request.CurrencyId);
            const double opening =
                GetAccountBalance(db, rules, a.Code, division, periodStart, s, 6, request.CurrencyId);
            addProfitRow(a, division, opening, debit, credit);
        }
    }

    for (TStatementRow& row : rows)
        row.DivisionCode = divisionCodes.count(row.DivisionId) ? divisionCodes[row.DivisionId] : QString();
    std::stable_sort(rows.begin(), rows.end(), [](const TStatementRow& a, const TStatementRow& b) {
        if (a.TypeId != b.TypeId)
            return a.TypeId < b.TypeId;
        if (a.Code != b.Code)
            return a.Code < b.Code;
        return a.DivisionCode < b.DivisionCode;
    });

    // Group totals: set A gathers the balance-sheet detail rows, set B the result ones; a group's
    // footer prints its set (and empties it) after the liabilities and the costs, after the list's
    // last group, and after every group when one account is chosen.
    TStatementFooter sets[2];
    for (int i = 0; i < int(rows.size()); ++i) {
        const TStatementRow& row = rows[i];
        TStatementFooter& set = sets[row.TypeId == 0 || row.TypeId == 1 ? 0 : 1];
        if (!row.IsParent) {
            set.OpeningDebit += row.OpeningDebit;
            set.OpeningCredit += row.OpeningCredit;
            set.Debit += row.Debit;
            set.Credit += row.Credit;
            set.EndingDebit += row.EndingDebit;
            set.EndingCredit += row.EndingCredit;
        }
        const bool groupEnds = i + 1 == int(rows.size()) || rows[i + 1].TypeId != row.TypeId;
        if (!groupEnds)
            continue;
        TStatementFooter footer = set;
        footer.TypeId = row.TypeId;
        footer.AfterRow = i;
        const bool shown =
            row.TypeId == 1 || row.TypeId == 3 || i + 1 == int(rows.size()) || request.Account.Chosen();
        TStatementRow totals;
        totals.OpeningDebit = set.OpeningDebit;
        totals.OpeningCredit = set.OpeningCredit;
        totals.Debit = set.Debit;
        totals.Credit = set.Credit;
        totals.EndingDebit = set.EndingDebit;
        totals.EndingCredit = set.EndingCredit;
        footer.Visible = shown && !totals.AllZero();
        if (shown)
            set = TStatementFooter();
        result.Footers.push_back(footer);
    }

    // The spreadsheet table follows the printed rows (and so the account choice), in cents.
    for (const TStatementRow& row : rows) {
        TStatementRow cents = row;
        for (double* v : {&cents.OpeningDebit, &cents.OpeningCredit, &cents.Debit, &cents.Credit,
                          &cents.EndingDebit, &cents.EndingCredit})
            *v = TData::RoundCents(*v);
        if (!cents.AllZero())
            result.Sheet.push_back(cents);
    }
    std::stable_sort(result.Sheet.begin(), result.Sheet.end(),
                     [](const TStatementRow& a, const TStatementRow& b) { return a.Code < b.Code; });
    result.Rows = std::move(rows);
    return result;
}
