#include "reports/statements/uFinancialStatements.h"

#include "app/uData.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

#include <algorithm>
#include <map>

namespace {

bool FinIsBalance(const TFinancialRequest& r)
{
    return r.ReportId == slBalanceSheet;
}

// The journal lines of the statement's accounts in one period: live batches, accounts on a line
// (-1 leaves an account out), the statement's account types, the period and the euro rule.
void FinAddStatementConditions(TLedgerSql& st, TDatabase& db, const TProfitRules& rules,
                               const TFinancialRequest& request, const TFinancialPeriod& period)
{
    st << QStringLiteral(" where (b.METADATAID is null or b.METADATAID = 0)"
                         " and (a.REPORTDESCID is null or a.REPORTDESCID <> -1)");
    const QString date = QStringLiteral("b.\"DATE\"");
    if (FinIsBalance(request)) {
        st.Add(QStringLiteral(" and (a.TYPEID = 0 or a.TYPEID = 1) and a.ID <> ? and a.ID <> ?"),
               {ProfitAccountSettingId(db, "cppa"), ProfitAccountSettingId(db, "pppa")});
        st.Add(QStringLiteral(" and %1 <= ?").arg(date), {LedgerDateText(period.To)});
    } else {
        st << QStringLiteral(" and (a.TYPEID = 2 or a.TYPEID = 3)");
        if (request.DivisionId > 0)
            st.Add(QStringLiteral(" and e.DIVISIONID = ?"), {request.DivisionId});
        st.Add(QStringLiteral(" and %1 >= ? and %1 <= ?").arg(date),
               {LedgerDateText(period.From), LedgerDateText(period.To)});
    }
    const TEuroChangeover x = EuroChangeover(db, rules);
    if (!x.Estonia)
        return;
    // The euro view counts euro copies before the changeover and everything from it on; any other
    // view leaves the euro copies out.
    if (request.CurrencyId == x.Euro) {
        st.Add(QStringLiteral(" and (%1 >= ? or ").arg(date), {LedgerDateText(x.X)});
        AddAtRateOne(st, x.Euro);
        st << QStringLiteral(")");
    } else {
        st << QStringLiteral(" and not ");
        AddAtRateOne(st, x.Euro);
    }
}

// The period's batches first, from the date index, then each one's lines from the batch-sums index:
// read account first, the file engine would look up the batch of every line of the journal.
const QString FinFromJournal =
    QStringLiteral(" from BATCHES b cross join ENTRIES e join ACCOUNTS a on a.ID = "
                   "e.ACCOUNTID and e.BATCHID = b.ID");

// An amount on the statement's side: the balance sheet shows assets (type 0) as debit - credit and
// everything else as credit - debit; the income statement credit - debit, in Poland costs negated.
double FinStatementSide(const TFinancialRequest& request, const TProfitRules& rules, int typeId, double debit,
                        double credit)
{
    if (FinIsBalance(request))
        return typeId == 0 ? debit - credit : credit - debit;
    const double amount = credit - debit;
    return rules.Country == QLatin1String("PL") && typeId == 3 ? -amount : amount;
}

// The account a profit setting names, its figure still to come; none when the setting names no account.
std::optional<TProfitRow> FinProfitAccount(TDatabase& db, const char* setting)
{
    const int id = ProfitAccountSettingId(db, setting);
    const auto rows = db.ExecuteRows(
        QStringLiteral("select ID, CODE, NAME, TYPEID, REPORTDESCID from ACCOUNTS where ID = ?"), {id});
    if (id <= 0 || rows.empty())
        return std::nullopt;
    TProfitRow row;
    row.AccountId = id;
    row.Code = rows.front().value(1).toString();
    row.Name = rows.front().value(2).toString();
    row.TypeId = rows.front().value(3).toInt();
    row.LineId = rows.front().value(4).toInt();
    return row;
}

} // namespace

std::vector<TPeriodLine> KeepAndRoundLines(const std::vector<TStatementLine>& layout,
                                           const std::vector<TPassLine>& values, bool withoutDigits)
{
    std::vector<TPeriodLine> kept;
    for (std::size_t i = 0; i < layout.size() && i < values.size(); ++i) {
        const TStatementLine& line = layout[i];
        const std::optional<double> value = values[i].Value;
        const double v = value.value_or(0);
        // The conditions test the value before rounding.
        const bool hidden = line.Condition == lcNever || (value && line.Condition == lcNotZero && v == 0) ||
                            (value && line.Condition == lcPositive && !(v > 0)) ||
                            (value && line.Condition == lcNegative && !(v < 0));
        if (hidden)
            continue;
        TPeriodLine row{line, std::nullopt};
        if (value && line.TypeId != ltEmpty)
            row.Value = withoutDigits ? TData::RoundToStep(*value, 1) : TData::RoundCents(*value);
        kept.push_back(row);
    }
    return kept;
}

TPeriodFigures ComputePeriodFigures(TDatabase& db, const TProfitRules& rules,
                                    const TFinancialRequest& request, bool comparison, bool& ok)
{
    TPeriodFigures figures;
    const TFinancialPeriod& period = comparison ? *request.Comparison : request.Main;

    // Outside Estonia, in the base currency, the balance sheet takes its profit rows from the same
    // scan as its accounts: conditional sums of the revenue and cost accounts over the current
    // financial period and over the periods before it, and the previous-periods account's own lines.
    const int cppa = ProfitAccountSettingId(db, "cppa"), pppa = ProfitAccountSettingId(db, "pppa");
    const bool sharedScan =
        FinIsBalance(request) && rules.Country != QLatin1String("EE") &&
        request.CurrencyId == LedgerBaseCurrencyId(db, rules, GetPeriodStart(db, period.To));
    std::optional<double> currentProfit, previousProfit;
    // The lines are summed by account alone and the accounts joined to the sums: grouping every line
    // by the account's code and name as well made the engine sort the lines with their texts.
    TLedgerSql st;
    st << QStringLiteral("select a.REPORTDESCID, a.ID, a.CODE, a.NAME, a.TYPEID, s.debit, s.credit");
    if (sharedScan)
        st << QStringLiteral(", s.currentprofit, s.previousprofit");
    st << QStringLiteral(" from (select e.ACCOUNTID as accountid, sum(e.DEBIT) as debit, sum(e.CREDIT) as "
                         "credit");
    if (sharedScan) {
        const QString date = QStringLiteral("b.\"DATE\"");
        const QVariant previousEnd =
            db.ExecuteScalar(QStringLiteral("select max(FINISH) from PERIODS where FINISH < ?"),
                             {LedgerDateText(GetPeriodStart(db, period.To))});
        st.Add(
            QStringLiteral(", sum(case when %1 >= ? then COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0) else 0 "
                           "end) as currentprofit, sum(case when %1 <= ? then COALESCE(e.CREDIT, 0) - "
                           "COALESCE(e.DEBIT, 0) else 0 end) as previousprofit")
                .arg(date),
            {LedgerDateText(GetPeriodStart(db, period.To)),
             previousEnd.isNull() ? QStringLiteral("0001-01-01") : previousEnd.toString().left(10)});
        st.Add(QStringLiteral(" from BATCHES b cross join ENTRIES e where e.BATCHID = b.ID and (b.METADATAID "
                              "is null or b.METADATAID = 0) and %1 <= ?")
                   .arg(date),
               {LedgerDateText(period.To)});
        currentProfit = previousProfit = 0.0;
    } else {
        st << FinFromJournal;
        FinAddStatementConditions(st, db, rules, request, period);
    }
    st << QStringLiteral(" group by e.ACCOUNTID) s join ACCOUNTS a on a.ID = s.accountid");
    for (const QVariantList& r : st.Rows(db, rules)) {
        TLayoutAccountSum a;
        a.LineId = r.value(0).toInt();
        a.AccountId = r.value(1).toInt();
        a.Code = r.value(2).toString();
        a.Name = r.value(3).toString();
        a.TypeId = r.value(4).toInt();
        const double debit = r.value(5).toDouble(), credit = r.value(6).toDouble();
        if (sharedScan) {
            if (a.TypeId == 2 || a.TypeId == 3) {
                *currentProfit += r.value(7).toDouble();
                *previousProfit += r.value(8).toDouble();
                continue;
            }
            if (a.AccountId == pppa)
                *previousProfit += credit - debit;
            if ((a.TypeId != 0 && a.TypeId != 1) || a.AccountId == cppa || a.AccountId == pppa ||
                r.value(0).toInt() == -1)
                continue;
        }
        a.Sum = FinStatementSide(request, rules, a.TypeId, debit, credit);
        figures.Accounts.push_back(a);
    }
    std::sort(figures.Accounts.begin(), figures.Accounts.end(),
              [](const TLayoutAccountSum& x, const TLayoutAccountSum& y) {
                  return std::tie(x.LineId, x.Code, x.AccountId) < std::tie(y.LineId, y.Code, y.AccountId);
              });

    // One total per line of its accounts; the balance sheet adds the profit rows as totals of their
    // own, each rounded before the line adds them up.
    std::map<int, double> accountTotals;
    for (const TLayoutAccountSum& a : figures.Accounts)
        accountTotals[a.LineId] += a.Sum;
    std::map<int, double> lineValues;
    for (const auto& [line, total] : accountTotals)
        lineValues[line] += TData::RoundCents(total);
    if (FinIsBalance(request)) {
        // The current-period profit (kind 1) and the previous periods' (kind 7) from the start of the
        // period holding the date, both asked of the profit routine at once unless the scan gave them.
        std::optional<TProfitRow> rows[2] = {FinProfitAccount(db, "cppa"), FinProfitAccount(db, "pppa")};
        const int kinds[2] = {1, 7};
        const std::optional<double> scanned[2] = {currentProfit, previousProfit};
        std::vector<TAccountBalanceAsk> asks;
        for (int i = 0; i < 2; ++i)
            if (rows[i] && !scanned[i])
                asks.push_back({rows[i]->Code, kinds[i]});
        TAccountBalances balances;
        if (!asks.empty())
            balances = GetAccountBalances(db, rules, asks, 0, GetPeriodStart(db, period.To), period.To,
                                          request.CurrencyId);
        for (int i = 0; i < 2; ++i)
            if (rows[i]) {
                rows[i]->Amount =
                    TData::RoundCents(scanned[i] ? *scanned[i] : balances[{rows[i]->Code, kinds[i]}]);
                figures.ProfitRows.push_back(*rows[i]);
                lineValues[rows[i]->LineId] += TData::RoundCents(rows[i]->Amount);
            }
    }

    const std::vector<TStatementLine> layout = ReadStatementLines(db, request.ReportId);
    for (const TStatementLine& line : layout) {
        TPassLine p;
        p.Nr = line.Nr;
        p.Formula = line.Formula.trimmed().isEmpty() ? QString() : line.Formula;
        const auto it = lineValues.find(line.Id);
        if (it != lineValues.end())
            p.Value = it->second;
        else if (p.Formula.isEmpty())
            p.Value = 0.0;
        figures.Values.push_back(p);
    }
    ok = RunFormulaPasses(figures.Values);
    if (!ok)
        return figures;

    figures.Lines = KeepAndRoundLines(layout, figures.Values, request.WithoutDigits);
    return figures;
}

TFinancialStatement ComputeFinancialStatement(TDatabase& db, const TProfitRules& rules,
                                              const TFinancialRequest& request)
{
    // Both periods, their profit rows and the layout are read at one state of the books.
    const TReadSnapshot reading(db);
    TFinancialStatement s;
    s.Comparison = request.Comparison.has_value();
    s.Main = ComputePeriodFigures(db, rules, request, false, s.Ok);
    if (!s.Ok)
        return s;
    if (s.Comparison) {
        s.Other = ComputePeriodFigures(db, rules, request, true, s.Ok);
        if (!s.Ok)
            return s;
    }

    // Lines kept in either period print once; a line hidden in one period is blank there.
    std::map<QString, const TPeriodLine*> other;
    for (const TPeriodLine& l : s.Other.Lines)
        other.emplace(l.Line.Nr, &l);
    std::map<QString, bool> seen;
    const auto summaryRow = [](const TPeriodLine& l) {
        TStatementSummaryRow row;
        row.Id = l.Line.Id;
        row.Nr = l.Line.Nr;
        row.Description = l.Line.Description;
        row.TypeId = l.Line.TypeId;
        row.Style = l.Line.Style;
        return row;
    };
    for (const TPeriodLine& l : s.Main.Lines) {
        TStatementSummaryRow row = summaryRow(l);
        row.Summa2 = l.Value;
        if (const auto it = other.find(l.Line.Nr); it != other.end())
            row.Summa1 = it->second->Value;
        else if (!s.Comparison && l.Value)
            row.Summa1 = 0.0;
        seen[l.Line.Nr] = true;
        s.Summary.push_back(row);
    }
    for (const TPeriodLine& l : s.Other.Lines)
        if (!seen.count(l.Line.Nr)) {
            TStatementSummaryRow row = summaryRow(l);
            row.Summa1 = l.Value;
            s.Summary.push_back(row);
        }
    std::stable_sort(s.Summary.begin(), s.Summary.end(),
                     [](const TStatementSummaryRow& a, const TStatementSummaryRow& b) {
                         const int c = QString::compare(a.Nr, b.Nr);
                         return c != 0 ? c < 0 : a.Id < b.Id;
                     });

    std::map<int, QString> descriptions;
    for (const TStatementLine& line : ReadStatementLines(db, request.ReportId))
        descriptions[line.Id] = line.Description;
    std::map<int, std::size_t> byAccount;
    const bool balance = FinIsBalance(request);
    const auto cents = [balance](double v) { return balance ? TData::RoundCents(v) : v; };
    const auto add = [&](const TLayoutAccountSum& a, bool main) {
        auto it = byAccount.find(a.AccountId);
        if (it == byAccount.end()) {
            TStatementAccountRow row;
            row.LineId = a.LineId;
            row.Description = descriptions[a.LineId];
            row.AccountId = a.AccountId;
            row.Code = a.Code;
            row.Name = a.Name;
            row.TypeId = a.TypeId;
            it = byAccount.emplace(a.AccountId, s.Accounts.size()).first;
            s.Accounts.push_back(row);
        }
        (main ? s.Accounts[it->second].Summa2 : s.Accounts[it->second].Summa1) = cents(a.Sum);
    };
    for (const TLayoutAccountSum& a : s.Main.Accounts)
        add(a, true);
    for (const TLayoutAccountSum& a : s.Other.Accounts)
        add(a, false);
    std::sort(s.Accounts.begin(), s.Accounts.end(),
              [](const TStatementAccountRow& x, const TStatementAccountRow& y) {
                  return std::tie(x.LineId, x.Code, x.AccountId) < std::tie(y.LineId, y.Code, y.AccountId);
              });
    return s;
}

std::vector<TStatementEntry> ReadStatementEntries(TDatabase& db, const TProfitRules& rules,
                                                  const TFinancialRequest& request, int accountId)
{
    const TReadSnapshot reading(db);
    std::vector<TStatementEntry> entries;
    const auto read = [&](const TFinancialPeriod& period, bool main) {
        TLedgerSql st;
        st << QStringLiteral("select e.ID, e.BATCHID, b.\"DATE\", c.CODE, b.NR, e.MEMO, a.TYPEID, e.DEBIT, "
                             "e.CREDIT from ENTRIES e join BATCHES b on b.ID = e.BATCHID"
                             " join ACCOUNTS a on a.ID = e.ACCOUNTID left join BATCHCODES c on c.ID = "
                             "b.BATCHCODEID");
        FinAddStatementConditions(st, db, rules, request, period);
        st.Add(QStringLiteral(" and e.ACCOUNTID = ?"), {accountId});
        for (const QVariantList& r : st.Rows(db, rules)) {
            TStatementEntry e;
            e.Id = r.value(0).toInt();
            e.BatchId = r.value(1).toInt();
            e.Date = LedgerDateOf(r.value(2));
            e.BatchCode = r.value(3).toString();
            e.BatchNr = r.value(4).toInt();
            e.Memo = r.value(5).toString();
            const double amount = FinStatementSide(request, rules, r.value(6).toInt(), r.value(7).toDouble(),
                                                   r.value(8).toDouble());
            if (amount != 0)
                (main ? e.Summa2 : e.Summa1) = amount;
            entries.push_back(e);
        }
    };
    read(request.Main, true);
    if (request.Comparison)
        read(*request.Comparison, false);
    std::stable_sort(entries.begin(), entries.end(), [](const TStatementEntry& x, const TStatementEntry& y) {
        return std::tie(x.Date, x.BatchCode, x.BatchNr, x.Id) <
               std::tie(y.Date, y.BatchCode, y.BatchNr, y.Id);
    });
    return entries;
}

// A top-level account stores 0 as its parent (older data may hold an empty value), and an account
// without a line 0 or an empty value.
bool AccountWithoutLine(TDatabase& db)
{
    return db.ExecuteScalar(
                 QStringLiteral("select count(*) from ACCOUNTS where COALESCE(REPORTDESCID, 0) = 0 "
                                "and COALESCE(PARENTID, 0) = 0 and COALESCE(ISPARENT, 0) <> 1"))
               .toInt() > 0;
}

bool AccountWithForeignLine(TDatabase& db)
{
    return db
               .ExecuteScalar(QStringLiteral(
                   "select count(*) from ACCOUNTS a left join REPORTDESCS r on r.ID = a.REPORTDESCID "
                   "and (r.REPORTID = 1 or r.REPORTID = 0) where COALESCE(a.PARENTID, 0) = 0 and "
                   "COALESCE(a.ISPARENT, 0) <> 1 and r.ID is null"))
               .toInt() > 0;
}
