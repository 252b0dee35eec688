#include "app/uProfitFigures.h"

#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

#include <QMap>
#include <QRegularExpression>
#include <optional>

namespace {

const QString BatchDate = QStringLiteral("batches.\"DATE\"");
const QString OwnBatchDate = QStringLiteral("COALESCE(batches.\"DATE\", batches.\"DATE\")");
// Rows whose batch belongs to no metadata set.
const QString NoMetadata = QStringLiteral(" and (batches.metadataid IS NULL or batches.metadataid = 0)");

// A statement with :NAME parameters; the values are bound in order of the names' first appearance.
struct TStatement {
    QString Sql;
    QMap<QString, QVariant> Values;

    TStatement& operator<<(const QString& text)
    {
        Sql += text;
        return *this;
    }
    QVariantList OrderedValues() const
    {
        static const QRegularExpression name(QStringLiteral(":([A-Z]+)"));
        QVariantList out;
        QStringList seen;
        for (auto it = name.globalMatch(Sql); it.hasNext();) {
            const QString n = it.next().captured(1);
            if (!seen.contains(n)) {
                seen << n;
                out << Values.value(n);
            }
        }
        return out;
    }
};

// Debit and credit of a sum statement; a null sum counts as 0.
struct TSums {
    double Debit = 0;
    double Credit = 0;
};

std::vector<QVariantList> RunRows(TDatabase& db, const TProfitRules& rules, const TStatement& statement)
{
    const QVariantList params = statement.OrderedValues();
    if (rules.OnStatement)
        rules.OnStatement(statement.Sql, params);
    return db.ExecuteRows(statement.Sql, params);
}

TSums Run(TDatabase& db, const TProfitRules& rules, const TStatement& statement)
{
    const auto rows = RunRows(db, rules, statement);
    TSums sums;
    if (!rows.empty()) {
        sums.Debit = rows.front().value(0).toDouble();
        sums.Credit = rows.front().value(1).toDouble();
    }
    return sums;
}

int CurrencyIdOfCode(TDatabase& db, const QString& code)
{
    return db
        .ExecuteScalar(QStringLiteral("select ID from CURRENCIES where upper(CODE) = ?"), {code.toUpper()})
        .toInt();
}

int BaseCurrencyId(TDatabase& db, const TProfitRules& rules, TDateTime date)
{
    return rules.BaseCurrencyCode ? CurrencyIdOfCode(db, rules.BaseCurrencyCode(date)) : 0;
}

QString AccountCodeOfSetting(TDatabase& db, const char* setting)
{
    const int id =
        StrToIntDef(db.ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                                     {QLatin1String(setting)})
                        .toString()
                        .trimmed(),
                    0);
    return db.ExecuteScalar(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), {id}).toString();
}

// The first day of the period holding the date; today when no period holds it.
TDateTime PeriodStartOf(TDatabase& db, TDateTime date)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("select START from PERIODS where START <= :D and FINISH >= :D"),
                       {DateToIsoText(date)});
    TDateTime start = 0;
    if (rows.empty() || !TryIsoTextToDateTime(rows.front().value(0).toString(), start))
        return ::Date();
    return DateOf(start);
}

// One statement's date window, as the table of kinds gives it.
struct TWindow {
    bool Account = false;        // the account statement (" where ") or a revenue/cost one (" and ")
    bool LowerExclusive = false; // "> L" instead of ">= L"
    bool UpperInclusive = true;  // "<= U" instead of "< U"
    TDateTime L = 0, U = 0;
    bool FormA = false;
};

struct TContext {
    bool Estonia = false;
    TDateTime S = 0, X = 0, D1 = 0, D2 = 0;
    int E = 0, K = 0, C = 0;
    // Document-currency amounts: a window with a start, in a currency that is not the base one then.
    bool CurrencyColumns = false;
};

void AddWindow(TStatement& st, const TContext& x, const TWindow& w)
{
    // The account's own postings are found through the account and their dates tested on them: a
    // planner that took the date range first would visit every transaction of the range.
    const QString& date = w.Account ? OwnBatchDate : BatchDate;
    const QString prefix = w.Account ? QStringLiteral(" where ") : QStringLiteral(" and ");
    const QString lower = w.LowerExclusive ? QStringLiteral(" > :L") : QStringLiteral(" >= :L");
    const QString upper = w.UpperInclusive ? QStringLiteral(" <= :U") : QStringLiteral(" < :U");
    st.Values[QStringLiteral("L")] = DateToIsoText(w.L);
    st.Values[QStringLiteral("U")] = DateToIsoText(w.U);
    if (!x.Estonia) {
        st << prefix << date << lower << QStringLiteral(" and ") << date << upper;
        return;
    }
    st.Values[QStringLiteral("X")] = DateToIsoText(x.X);
    st.Values[QStringLiteral("E")] = x.E;
    st.Values[QStringLiteral("K")] = x.K;
    // A negated condition holds for a row without a currency or rate, as the original engine had it.
    const QString notEuroAtOne = QStringLiteral(
        " and not (COALESCE(entries.currencyrate, 0) = 1 and COALESCE(entries.currencyid, 0) = :E)");
    if (w.FormA) {
        // From the changeover on, or open at the start.
        st << prefix << QStringLiteral("((") << date << lower;
        if (x.D1 != x.S) {
            st << QStringLiteral(" and ") << date << upper << QStringLiteral(" and ") << date
               << QStringLiteral(" >= :X");
        } else if (x.C == x.K) {
            st << QStringLiteral(" and ") << date << upper << notEuroAtOne;
        } else if (x.C == x.E) {
            // Euro amounts: euros at rate 1 (or -1 in archives) from X on and euros at rate 1 before
            // it, plus other currencies' entries from X on; never the kroon entries.
            st << QStringLiteral(" and ((") << date << upper
               << QStringLiteral(" and (((entries.currencyrate = 1 or entries.currencyrate = -1) and "
                                 "entries.currencyid = :E and ")
               << date
               << QStringLiteral(" >= :X) or (entries.currencyrate = 1 and entries.currencyid = :E and ")
               << date << QStringLiteral(" < :X))) or (") << date << QStringLiteral(" >= :X and ") << date
               << upper
               << QStringLiteral(" and COALESCE(entries.currencyid, 0) <> :E))"
                                 " and not (COALESCE(entries.currencyid, 0) = :K and "
                                 "COALESCE(entries.currencyrate, 0) = 1)");
        } else {
            st << QStringLiteral(" and ") << date << upper;
        }
        st << QStringLiteral("))");
        return;
    }
    // Starting before the changeover.
    st << prefix << QStringLiteral("((") << date << upper << QStringLiteral(" and ") << date << lower
       << QStringLiteral(")");
    if (x.C != x.E)
        st << notEuroAtOne;
    else if (x.D1 < x.X && x.X <= x.D2)
        st << QStringLiteral(" and ((entries.currencyrate = 1 or entries.currencyrate = -1) and "
                             "entries.currencyid = :E)");
    else
        st << QStringLiteral(" and (entries.currencyrate = 1 and entries.currencyid = :E)");
    st << QStringLiteral(")");
}

// The parts every statement ends with: the currency and the division.
void AddFilters(TStatement& st, bool currencyColumns, int currencyId, int divisionId)
{
    if (currencyColumns) {
        st << QStringLiteral(" and entries.currencyid = :C");
        st.Values[QStringLiteral("C")] = currencyId;
    }
    if (divisionId != 0) {
        st << QStringLiteral(" and entries.divisionid = :DIV");
        st.Values[QStringLiteral("DIV")] = divisionId;
    }
}

QString SumColumns(bool currencyColumns)
{
    return QStringLiteral("select ") +
           (currencyColumns
                ? QStringLiteral("sum(entries.debitcurrency) as debit, sum(entries.creditcurrency) "
                                 "as credit")
                : QStringLiteral("sum(entries.debit) as debit, sum(entries.credit) as credit"));
}

// Debit and credit printing alike to 15 significant digits count as equal.
bool PrintAlike(double a, double b)
{
    return FloatToStr(a) == FloatToStr(b);
}

// What every figure over one window shares: the previous-period profit account's code, the window as
// given and, for that account's kinds 1 to 3, 7 and 8, the window of everything up to the end of the
// period before the one holding D1 (read when first needed).
struct TBalanceWindows {
    QString PreviousCode;
    TContext Given;
    std::optional<TContext> Widened;
};

TBalanceWindows ReadBalanceWindows(TDatabase& db, const TProfitRules& rules, TDateTime d1, TDateTime d2,
                                   int currencyId)
{
    TBalanceWindows w;
    w.PreviousCode = ReadProfitAccountCodes(db).Previous;
    TContext& x = w.Given;
    x.S = OpenWindowStart();
    x.D1 = DateOf(d1);
    x.D2 = DateOf(d2);
    x.C = currencyId;
    x.Estonia = rules.Country == QLatin1String("EE");
    if (x.Estonia) {
        x.X = DateOf(rules.EuroDate);
        x.E = BaseCurrencyId(db, rules, x.X);
        x.K = BaseCurrencyId(db, rules, x.X - 1);
    }
    x.CurrencyColumns = x.D1 != x.S && BaseCurrencyId(db, rules, x.D1) != currencyId;
    return w;
}

const TContext& WidenedWindow(TDatabase& db, TBalanceWindows& w)
{
    if (!w.Widened) {
        TContext x = w.Given;
        const QVariant finish = db.ExecuteScalar(
            QStringLiteral("select FINISH from PERIODS where FINISH < ? order by START desc"),
            {DateToIsoText(PeriodStartOf(db, w.Given.D1))});
        TDateTime end = x.S;
        if (finish.isValid() && TryIsoTextToDateTime(finish.toString(), end))
            end = DateOf(end);
        x.D1 = x.S;
        x.D2 = finish.isValid() ? end : x.S;
        x.CurrencyColumns = false; // open at its start: base amounts
        w.Widened = x;
    }
    return *w.Widened;
}

// The statements behind one figure: the revenue and cost sums over its window and, for the
// previous-period profit account, the sum of that account's own postings.
struct TBalancePlan {
    const TContext* X = nullptr;
    bool RevenueCost = false;
    TWindow Revenue;
    bool Own = false;
    TWindow OwnWindow;
};

TBalancePlan PlanBalance(TDatabase& db, TBalanceWindows& w, const QString& accountCode, int kind)
{
    const bool previous = !w.PreviousCode.isEmpty() && accountCode == w.PreviousCode;
    const TContext& x = previous && (kind < 4 || kind == 7 || kind == 8) ? WidenedWindow(db, w) : w.Given;
    const TDateTime origD1 = w.Given.D1, origD2 = w.Given.D2;
    const bool formA = x.D1 >= x.X || x.D1 == x.S;
    TBalancePlan p;
    p.X = &x;
    p.RevenueCost = kind != 4 && kind != 5;
    p.Revenue = {false, false, kind != 6, x.D1, x.D2, formA};
    p.Own = previous;
    p.OwnWindow = {true, false, true, origD1, origD2, formA};
    if (kind == 1)
        p.OwnWindow = {true, false, false, x.D1, origD1, formA};
    else if (kind == 7)
        p.OwnWindow = {true, true, true, x.D1, origD2, origD1 >= x.X};
    return p;
}

// The revenue (type 2) or cost (type 3) accounts' sums over the plan's window; type 0 sums both in
// one statement, revenue debit and credit then cost debit and credit: each journal line is read once
// and looks its account's type up by key, which costs less than grouping the lines by account.
TStatement RevenueCostStatement(const TBalancePlan& p, int type, int divisionId)
{
    const TContext& x = *p.X;
    TStatement st;
    if (type != 0) {
        st << SumColumns(x.CurrencyColumns);
    } else {
        const QString debit = x.CurrencyColumns ? QStringLiteral("debitcurrency") : QStringLiteral("debit");
        const QString credit =
            x.CurrencyColumns ? QStringLiteral("creditcurrency") : QStringLiteral("credit");
        QStringList sums;
        for (const QString& typeId : {QStringLiteral("2"), QStringLiteral("3")})
            for (const QString& column : {debit, credit})
                sums << QStringLiteral("sum(case when accounts.typeid = %1 then entries.%2 end)")
                            .arg(typeId, column);
        st << QStringLiteral("select ") << sums.join(QStringLiteral(", "));
    }
    st << QStringLiteral(" from entries join batches on (entries.batchid = batches.id)"
                         " join accounts on (entries.accountid = accounts.id) where ");
    st << (type != 0 ? QStringLiteral("accounts.typeid = %1").arg(type)
                     : QStringLiteral("(accounts.typeid = 2 or accounts.typeid = 3)"));
    st << NoMetadata;
    AddWindow(st, x, p.Revenue);
    AddFilters(st, x.CurrencyColumns, x.C, divisionId);
    return st;
}

TStatement OwnStatement(const TBalancePlan& p, const QString& accountCode, int divisionId)
{
    const TContext& x = *p.X;
    TStatement st;
    st << SumColumns(x.CurrencyColumns)
       << QStringLiteral(" from entries join batches on (batches.id = entries.batchid)"
                         " join accounts on (accounts.id = entries.accountid)");
    AddWindow(st, x, p.OwnWindow);
    if (x.CurrencyColumns) {
        st << QStringLiteral(" and entries.currencyid = :C");
        st.Values[QStringLiteral("C")] = x.C;
    }
    st << QStringLiteral(" and accounts.code = :CODE");
    st.Values[QStringLiteral("CODE")] = accountCode;
    AddFilters(st, false, x.C, divisionId);
    st << NoMetadata;
    return st;
}

// The figure of a kind from the revenue, cost and own sums.
double KindResult(int kind, const TSums& revenue, const TSums& cost, const TSums& own)
{
    const double dr = revenue.Debit + own.Debit, cr = revenue.Credit + own.Credit;
    const double dc = cost.Debit, cc = cost.Credit;
    switch (kind) {
    case 2:
        return dr + dc;
    case 3:
        return cr + cc;
    case 4:
        return dr;
    case 5:
        return cr;
    case 6:
        return (cr - dr) + (cc - dc);
    default: // 1, 7, 8: balanced books give exactly 0, not a residue of the binary sums
        if (PrintAlike(dr, cr) && PrintAlike(dc, cc))
            return 0;
        return (cr - dr) + (cc - dc);
    }
}

// A statement's text and values, as the key of the sums it gives.
QString StatementKey(const TStatement& st)
{
    QString key = st.Sql;
    for (const QVariant& v : st.OrderedValues())
        key += QLatin1Char('\x1f') + v.toString();
    return key;
}

} // namespace

TProfitRules InstallationProfitRules()
{
    TProfitRules rules;
    if (Localization) {
        rules.Country = Localization->CountryCode();
        rules.EuroDate = Localization->EuroDate;
        rules.BaseCurrencyCode = [](TDateTime date) {
            return Localization ? Localization->GetBaseCurrencyCode(date) : QString();
        };
    }
    return rules;
}

TProfitAccountCodes ReadProfitAccountCodes(TDatabase& db)
{
    return {AccountCodeOfSetting(db, "cppa"), AccountCodeOfSetting(db, "pppa")};
}

TDateTime OpenWindowStart()
{
    return EncodeDate(1900, 1, 1);
}

double GetAccountBalance(TDatabase& db, const TProfitRules& rules, const QString& accountCode, int divisionId,
                         TDateTime d1, TDateTime d2, int kind, int currencyId)
{
    if (kind < 1 || kind > 8)
        return 0;
    TBalanceWindows windows = ReadBalanceWindows(db, rules, d1, d2, currencyId);
    const TBalancePlan p = PlanBalance(db, windows, accountCode, kind);
    TSums revenue, cost, own;
    if (p.RevenueCost) {
        revenue = Run(db, rules, RevenueCostStatement(p, 2, divisionId));
        cost = Run(db, rules, RevenueCostStatement(p, 3, divisionId));
    }
    if (p.Own)
        own = Run(db, rules, OwnStatement(p, accountCode, divisionId));
    return KindResult(kind, revenue, cost, own);
}

TAccountBalances GetAccountBalances(TDatabase& db, const TProfitRules& rules,
                                    const std::vector<TAccountBalanceAsk>& asks, int divisionId, TDateTime d1,
                                    TDateTime d2, int currencyId)
{
    TAccountBalances out;
    if (asks.empty())
        return out;
    TBalanceWindows windows = ReadBalanceWindows(db, rules, d1, d2, currencyId);
    // Sums by statement: every ordinary account asks the same revenue and cost sums.
    std::map<QString, std::pair<TSums, TSums>> revenueCost;
    std::map<QString, TSums> owns;
    for (const TAccountBalanceAsk& ask : asks) {
        const std::pair<QString, int> key{ask.Code, ask.Kind};
        if (out.count(key))
            continue;
        if (ask.Kind < 1 || ask.Kind > 8) {
            out[key] = 0;
            continue;
        }
        const TBalancePlan p = PlanBalance(db, windows, ask.Code, ask.Kind);
        TSums revenue, cost, own;
        if (p.RevenueCost) {
            const TStatement st = RevenueCostStatement(p, 0, divisionId);
            auto it = revenueCost.find(StatementKey(st));
            if (it == revenueCost.end()) {
                std::pair<TSums, TSums> sums;
                const auto rows = RunRows(db, rules, st);
                if (!rows.empty()) {
                    const QVariantList& r = rows.front();
                    sums = {{r.value(0).toDouble(), r.value(1).toDouble()},
                            {r.value(2).toDouble(), r.value(3).toDouble()}};
                }
                it = revenueCost.emplace(StatementKey(st), sums).first;
            }
            revenue = it->second.first;
            cost = it->second.second;
        }
        if (p.Own) {
            const TStatement st = OwnStatement(p, ask.Code, divisionId);
            auto it = owns.find(StatementKey(st));
            if (it == owns.end())
                it = owns.emplace(StatementKey(st), Run(db, rules, st)).first;
            own = it->second;
        }
        out[key] = KindResult(ask.Kind, revenue, cost, own);
    }
    return out;
}

double GetPeriodsResult(TDatabase& db, const TProfitRules& rules, const QString& accountCode, TDateTime date)
{
    if (date == EmptyDate || DateToStr(date).isEmpty() || accountCode.isEmpty())
        return 0;
    const TProfitAccountCodes codes = ReadProfitAccountCodes(db);
    const bool current = accountCode == codes.Current, previous = accountCode == codes.Previous;
    if (!current && !previous)
        return 0;
    const auto rows =
        db.ExecuteRows(QStringLiteral("select START, FINISH from PERIODS where START <= :D and FINISH >= :D"),
                       {DateToIsoText(date)});
    TDateTime start = 0, finish = 0;
    if (rows.empty() || !TryIsoTextToDateTime(rows.front().value(0).toString(), start) ||
        !TryIsoTextToDateTime(rows.front().value(1).toString(), finish))
        return 0;
    // Everything before the period: its first day already belongs to the current-period profit.
    const TDateTime a = current ? DateOf(start) : TDateTime(0),
                    b = current ? DateOf(finish) : DateOf(start) - 1;
    const bool estonia = rules.Country == QLatin1String("EE");
    const TDateTime x = DateOf(rules.EuroDate);
    double result = 0;
    for (int type : {2, 3}) {
        TStatement st;
        st << QStringLiteral("select sum(entries.debit) as debit, sum(entries.credit) as credit"
                             " from entries, batches, accounts"
                             " where entries.batchid = batches.id and entries.accountid = accounts.id"
                             " and accounts.typeid = %1 and ")
                  .arg(type)
           << BatchDate << QStringLiteral(" between :A and :B");
        st.Values[QStringLiteral("A")] = DateToIsoText(a);
        st.Values[QStringLiteral("B")] = DateToIsoText(b);
        if (estonia) {
            st.Values[QStringLiteral("E")] = BaseCurrencyId(db, rules, x);
            if (DateOf(date) >= x) {
                st << QStringLiteral(" and (") << BatchDate
                   << QStringLiteral(" >= :X or (entries.currencyid = :E and entries.currencyrate = 1))");
                st.Values[QStringLiteral("X")] = DateToIsoText(x);
            } else {
                st << QStringLiteral(" and not (COALESCE(entries.currencyrate, 0) = 1 and "
                                     "COALESCE(entries.currencyid, 0) = :E)");
            }
        }
        const TSums sums = Run(db, rules, st);
        result += sums.Credit - sums.Debit;
    }
    return result;
}
