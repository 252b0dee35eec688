// The statement of accounts: for each detail account (and department) the sums of one aggregate over
// the journal, the summary accounts as the sums of their detail accounts, the two profit accounts
// from GetAccountBalance; each row's six amounts on its type's side, then the group totals.

#include "app/uData.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

#include <algorithm>
#include <map>
#include <utility>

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

// A grouped sum's figures of one account (and department) on one side of the financial period's start.
struct TStatementPart {
    double Debit = 0, Credit = 0;
    qint64 Entries = 0;
};
struct TStatementRangeSums {
    TStatementPart BeforePeriodStart, FromPeriodStart;
};
using TStatementRange = std::map<std::pair<int, int>, TStatementRangeSums>;

// What every grouped sum of the statement shares besides its dates.
struct TStatementChoice {
    const TStatementRequest& Request;
    bool Base = true;
    TEuroChangeover X;
    bool PerDivision = false;
};

// The journal lines of the report dated in a range (from 0: since the start of the books; up to and
// with `to`, or before it when `toExcluded`), summed by account (and department). The statement
// starts from the dates, so that it reads only the range's transactions; the lines before the
// financial period's start and those from it are summed apart where the range holds both.
TStatementRange StatementRangeAtOnce(TDatabase& db, const TProfitRules& rules, const TStatementChoice& choice,
                                     TDateTime from, TDateTime to, bool toExcluded, TDateTime periodStart)
{
    const TEuroChangeover& x = choice.X;
    const bool someBefore = from <= 0 || from < periodStart;
    const bool someSince = toExcluded ? periodStart < to : periodStart <= to;
    const auto sumsOf = [](const QString& condition) {
        return QStringLiteral(", sum(case when %1 then e.DEBIT else 0 end), sum(case when %1 then e.CREDIT "
                              "else 0 end), sum(case when %1 then 1 else 0 end)")
            .arg(condition);
    };
    TLedgerSql st;
    st << (choice.PerDivision ? QStringLiteral("select e.ACCOUNTID, e.DIVISIONID")
                              : QStringLiteral("select e.ACCOUNTID, 1"));
    if (someBefore && someSince) {
        const QVariant start = LedgerDateText(periodStart);
        st.Add(sumsOf(QStringLiteral("b.\"DATE\" < ?")), {start, start, start});
        st.Add(sumsOf(QStringLiteral("b.\"DATE\" >= ?")), {start, start, start});
    } else {
        st << QStringLiteral(", sum(e.DEBIT), sum(e.CREDIT), count(*)");
    }
    st << QStringLiteral(" from BATCHES b join ENTRIES e on e.BATCHID = b.ID"
                         " where (b.METADATAID is null or b.METADATAID = 0)");
    if (from > 0)
        st.Add(QStringLiteral(" and b.\"DATE\" >= ?"), {LedgerDateText(from)});
    st.Add(toExcluded ? QStringLiteral(" and b.\"DATE\" < ?") : QStringLiteral(" and b.\"DATE\" <= ?"),
           {LedgerDateText(to)});
    if (choice.Request.DivisionId > 0)
        st.Add(QStringLiteral(" and e.DIVISIONID = ?"), {choice.Request.DivisionId});
    if (!choice.Base)
        st.Add(QStringLiteral(" and e.CURRENCYID = ?"), {choice.Request.CurrencyId});
    if (x.Estonia) {
        // In euros an entry before the changeover counts only as its euro copy; in any other
        // currency the euro copies never count.
        if (choice.Request.CurrencyId == x.Euro) {
            if (from <= 0 || from < x.X) {
                st.Add(QStringLiteral(" and (b.\"DATE\" >= ? or "), {LedgerDateText(x.X)});
                AddAtRateOne(st, x.Euro);
                st << QStringLiteral(")");
            }
        } else {
            if (DateOf(choice.Request.From) >= x.X)
                st.Add(QStringLiteral(" and b.\"DATE\" >= ?"), {LedgerDateText(x.X)});
            st << QStringLiteral(" and not ");
            AddAtRateOne(st, x.Euro);
        }
    }
    st << (choice.PerDivision ? QStringLiteral(" group by e.ACCOUNTID, e.DIVISIONID")
                              : QStringLiteral(" group by e.ACCOUNTID"));
    const auto partAt = [](const QVariantList& r, int column) {
        return TStatementPart{r.value(column).toDouble(), r.value(column + 1).toDouble(),
                              r.value(column + 2).toLongLong()};
    };
    TStatementRange result;
    for (const QVariantList& r : st.Rows(db, rules)) {
        TStatementRangeSums& sums = result[{r.value(0).toInt(), r.value(1).toInt()}];
        if (someBefore && someSince) {
            sums.BeforePeriodStart = partAt(r, 2);
            sums.FromPeriodStart = partAt(r, 5);
        } else {
            (someSince ? sums.FromPeriodStart : sums.BeforePeriodStart) = partAt(r, 2);
        }
    }
    return result;
}

void AddStatementRange(TStatementRange& into, const TStatementRange& add)
{
    for (const auto& [key, part] : add) {
        TStatementRangeSums& sums = into[key];
        for (auto [to, from] : {std::pair{&sums.BeforePeriodStart, &part.BeforePeriodStart},
                                std::pair{&sums.FromPeriodStart, &part.FromPeriodStart}}) {
            to->Debit += from->Debit;
            to->Credit += from->Credit;
            to->Entries += from->Entries;
        }
    }
}

// The same sums read a month a statement on the file engine and added up: its grouped sum sorts every
// row it reads, and small sorts run faster than one large one (a year's journal of half a million
// lines read in months took about 0.8 of the time of one statement). Only months that hold batches
// are read, each found by one seek on the batches' date index, so a stray old date costs one more
// statement, not one per empty month; past StatementMonthsAtMost months the rest is read at once.
// The parts are contiguous: each starts where the one before ended, so every line is read once.
constexpr int StatementMonthsAtMost = 24;

TStatementRange StatementRange(TDatabase& db, const TProfitRules& rules, const TStatementChoice& choice,
                               TDateTime from, TDateTime to, bool toExcluded, TDateTime periodStart)
{
    if (db.IsServer())
        return StatementRangeAtOnce(db, rules, choice, from, to, toExcluded, periodStart);
    TStatementRange result;
    for (int months = 0;; ++months) {
        // The first batch dated in what is left of the range.
        TLedgerSql seek;
        seek << QStringLiteral("select min(\"DATE\") from BATCHES where ");
        if (from > 0)
            seek.Add(QStringLiteral("\"DATE\" >= ? and "), {LedgerDateText(from)});
        seek.Add(toExcluded ? QStringLiteral("\"DATE\" < ?") : QStringLiteral("\"DATE\" <= ?"),
                 {LedgerDateText(to)});
        const std::vector<QVariantList> first = seek.Rows(db, rules);
        if (first.empty() || first.front().value(0).isNull())
            break;
        TDateTime found = 0;
        int year = 0, month = 0, day = 0;
        if (months < StatementMonthsAtMost &&
            TryIsoTextToDateTime(first.front().value(0).toString(), found) && DateOf(found) > 0)
            DecodeDate(DateOf(found), year, month, day);
        const TDateTime next = year > 0 ? IncMonth(EncodeDate(year, month, 1)) : 0;
        if (next <= 0 || (toExcluded ? next >= to : next > to)) {
            AddStatementRange(result,
                              StatementRangeAtOnce(db, rules, choice, from, to, toExcluded, periodStart));
            break;
        }
        AddStatementRange(result, StatementRangeAtOnce(db, rules, choice, from, next, true, periodStart));
        from = next;
    }
    return result;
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

    // Every detail account's type, also of accounts the choice leaves out: the profit accounts'
    // figures gather the revenue and cost accounts of the whole chart.
    // A balance-sheet type (0, 1) counts its ending from the start of the books; any other type,
    // or none, from the start of the financial period.
    std::map<int, std::pair<int, bool>> detailTypes; // type, counted from the start of the books
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, TYPEID from ACCOUNTS where ISPARENT = 0 and ID > 0")))
        detailTypes[r.value(0).toInt()] = {r.value(1).toInt(),
                                           !r.value(1).isNull() && r.value(1).toInt() < 2};

    // Two grouped sums by account (and department), each read from the journal's date range: the
    // period S..E, and everything before S for the opening. Each is split at the start of the
    // financial period where it crosses it: the result accounts count only from there.
    // Two statements rather than one pass over every line up to E with the date tested per line: on
    // the file engine that pass sorts twice the rows in one group and tests the date in every sum,
    // and took 1.5-3 times as long as the two ranges read apart.
    const TStatementChoice choice{request, base, x, perDivision};
    const TStatementRange window = StatementRange(db, rules, choice, s, e, false, periodStart);
    TStatementRange before;
    if (x.Estonia && request.CurrencyId == x.Euro && x.X > 0 && x.X < s) {
        // Only the lines before the changeover are tested for their euro copies.
        before = StatementRange(db, rules, choice, 0, x.X, true, periodStart);
        AddStatementRange(before, StatementRange(db, rules, choice, x.X, s, true, periodStart));
    } else {
        before = StatementRange(db, rules, choice, 0, s, true, periodStart);
    }
    std::map<std::pair<int, int>, TStatementSums> sums; // (account, department)
    for (const TStatementRange* range : {&window, &std::as_const(before)})
        for (const auto& [key, part] : *range) {
            const auto type = detailTypes.find(key.first);
            if (type == detailTypes.end())
                continue;
            TStatementSums& one = sums[key];
            one.TypeId = type->second.first;
            const bool wholeBooks = type->second.second;
            const TStatementPart since = part.FromPeriodStart, prior = part.BeforePeriodStart;
            if (range == &window) {
                one.TD += since.Debit + prior.Debit;
                one.TK += since.Credit + prior.Credit;
                one.TurnoverEntries += since.Entries + prior.Entries;
            }
            one.ED += since.Debit + (wholeBooks ? prior.Debit : 0);
            one.EK += since.Credit + (wholeBooks ? prior.Credit : 0);
            one.EndingEntries += since.Entries + (wholeBooks ? prior.Entries : 0);
            one.Prior += prior.Credit - prior.Debit;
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
            // The debit and credit share the account's own sum.
            TAccountBalances turnover =
                GetAccountBalances(db, rules, {{a.Code, 4}, {a.Code, 5}}, 0, s, e, request.CurrencyId);
            addProfitRow(a, 1, opening, turnover[{a.Code, 4}], turnover[{a.Code, 5}]);
        }
        if (listed(currentId)) {
            const TStatementAccount& a = accounts[currentId];
            const int division = request.DivisionId;
            // The debit and credit share one scan of the revenue and cost accounts.
            TAccountBalances turnover =
                GetAccountBalances(db, rules, {{a.Code, 2}, {a.Code, 3}}, division, s, e, request.CurrencyId);
            const double opening =
                GetAccountBalance(db, rules, a.Code, division, periodStart, s, 6, request.CurrencyId);
            addProfitRow(a, division, opening, turnover[{a.Code, 2}], turnover[{a.Code, 3}]);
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
