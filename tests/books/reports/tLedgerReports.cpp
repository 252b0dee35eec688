#include "platform/rtl/uMath.h"
#include "reports/statements/uLedgerReports.h"
#include "tests/support/tReportFixture.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using K = TReportCompany;

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The sums of one account's posted entries in [from, to], optionally of one department.
TDebitCredit Posted(const TReportCompany& c, const QString& account, TDateTime from, TDateTime to,
                    int division = 0)
{
    return c.Sum([&](const TReportEntry& e) {
        return e.Account == account && e.Date >= from && e.Date <= to &&
               (division == 0 || e.Division == division);
    });
}

const TGeneralLedgerAccount* FindAccount(const TGeneralLedgerData& data, const QString& code)
{
    for (const TGeneralLedgerAccount& a : data.Accounts)
        if (a.Code == code)
            return &a;
    return nullptr;
}

QStringList Codes(const std::vector<TGeneralLedgerAccount>& accounts)
{
    QStringList out;
    for (const auto& a : accounts)
        if (a.Code.startsWith(QLatin1Char('9')))
            out << a.Code;
    return out;
}

const TStatementRow* FindRow(const TStatementOfAccounts& s, const QString& code, int division = 1)
{
    for (const TStatementRow& r : s.Rows)
        if (r.Code == code && r.DivisionId == division)
            return &r;
    return nullptr;
}

double Opening(const TStatementRow& r)
{
    return ShownOnDebitSide(r.TypeId) ? r.OpeningDebit : r.OpeningCredit;
}
double Ending(const TStatementRow& r)
{
    return ShownOnDebitSide(r.TypeId) ? r.EndingDebit : r.EndingCredit;
}

// The profit rows of a statement without a department beside GetAccountBalance's figures of the
// same kinds: the current-period account's turnover (kinds 2 and 3) and opening (kind 6 from the
// financial period's start), the previous-periods account's opening (kind 1) and turnover (4, 5).
void ExpectProfitRowsAsTheRoutine(TReportCompany& c, TDateTime from, TDateTime to, TDateTime periodStart)
{
    const TStatementOfAccounts s =
        ComputeStatementOfAccounts(c.Db(), c.Rules, {from, to, {}, 0, c.Eur, false, false});
    const auto balance = [&](const char* code, TDateTime d1, TDateTime d2, int kind) {
        return GetAccountBalance(c.Db(), c.Rules, QLatin1String(code), 0, d1, d2, kind, c.Eur);
    };
    const TStatementRow* current = FindRow(s, QStringLiteral("9P1"));
    const TStatementRow* previous = FindRow(s, QStringLiteral("9P2"));
    ASSERT_NE(current, nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_NEAR(current->Debit, balance("9P1", from, to, 2), 0.001);
    EXPECT_NEAR(current->Credit, balance("9P1", from, to, 3), 0.001);
    EXPECT_NEAR(current->OpeningCredit, balance("9P1", periodStart, from, 6), 0.001);
    EXPECT_NEAR(previous->OpeningCredit, balance("9P2", from, from, 1), 0.001);
    EXPECT_NEAR(previous->Debit, balance("9P2", from, to, 4), 0.001);
    EXPECT_NEAR(previous->Credit, balance("9P2", from, to, 5), 0.001);
}

class GeneralLedgerTest : public ReportCompanyTest {};
class StatementOfAccountsTest : public ReportCompanyTest {};
class TransactionsReportTest : public ReportCompanyTest {};
class EstonianLedgerReportsTest : public EstonianReportCompanyTest {};

// Every account's beginning balance, turnover and ending balance are the journal's sums: balance
// accounts from the start of the books, result accounts from the start of the financial year.
TEST_P(GeneralLedgerTest, BalancesAndTurnoverAreTheJournalsSums)
{
    const TDateTime from = Day(2014, 2, 1), to = Day(2014, 6, 30), year = Day(2014, 1, 1);
    const TGeneralLedgerData data =
        ComputeGeneralLedger(Db(), company->Rules, {from, to, {}, 0, company->Eur, true});
    for (const char* code : {"9A1", "9A2", "9_1", "9L1", "9R1", "9C1"}) {
        SCOPED_TRACE(code);
        const TGeneralLedgerAccount* account = FindAccount(data, QLatin1String(code));
        ASSERT_NE(account, nullptr);
        const int type = company->Type.at(QLatin1String(code));
        const TDateTime first = type < 2 ? Day(1990, 1, 1) : year;
        const double opening = SideBalance(type, Posted(*company, QLatin1String(code), first, from - 1));
        const TDebitCredit turnover = Posted(*company, QLatin1String(code), from, to);
        EXPECT_NEAR(*data.Opening(*account), opening, 0.001);
        EXPECT_NEAR(data.Turnover(account->Id).Debit, turnover.Debit, 0.001);
        EXPECT_NEAR(data.Turnover(account->Id).Credit, turnover.Credit, 0.001);
        EXPECT_NEAR(*data.Ending(*account), opening + SideBalance(type, turnover), 0.001);
    }
    // The revenue of the year before does not open this year.
    EXPECT_EQ(*data.Opening(*FindAccount(data, QStringLiteral("9R1"))), 0);
    // The previous periods' profit account opens with last year's result (1000 - 300) less its own
    // debit of January, though its only entry lies before the range.
    const TGeneralLedgerAccount* previous = FindAccount(data, QStringLiteral("9P2"));
    EXPECT_NEAR(*data.Opening(*previous), 600, 0.001);
    EXPECT_NEAR(*data.Ending(*previous), 600, 0.001);
    // Two entries of one batch, account, department and memo make one line; the metadata batch none.
    const TDebitCredit all =
        company->Sum([&](const TReportEntry& e) { return e.Date >= from && e.Date <= to; });
    EXPECT_NEAR(data.Total().Debit, all.Debit, 0.001);
    EXPECT_NEAR(data.Total().Credit, all.Credit, 0.001);
    int saleLines = 0;
    for (const TGeneralLedgerLine& line : data.Lines)
        if (line.AccountCode == QLatin1String("9A1")) {
            ++saleLines;
            EXPECT_EQ(line.Debit, 400);
            EXPECT_EQ(line.DivisionCode, QStringLiteral("D1"));
        }
    EXPECT_EQ(saleLines, 1);
}

// Each type's balance on its side: assets and costs debit - credit, liabilities and revenue credit -
// debit (a revenue with more debits prints a negative credit); an account without a row prints 0,
// a type outside 0..3 nothing.
TEST(LedgerReportSides, BalancesPrintOnTheirTypesSide)
{
    struct Case {
        int Type;
        std::optional<double> Opening;
    };
    const Case cases[] = {{0, 70}, {1, -70}, {2, -70}, {3, 70}, {4, std::nullopt}, {-1, std::nullopt}};
    for (const Case& c : cases) {
        TGeneralLedgerData data;
        const TGeneralLedgerAccount account{7, QStringLiteral("7"), QStringLiteral("Seven"), c.Type};
        (c.Type < 2 ? data.SBalance : data.S2Balance)[7] = {100, 30};
        EXPECT_EQ(data.Opening(account), c.Opening) << c.Type;
        if (c.Opening) {
            EXPECT_EQ(data.Ending(account), 0.0) << c.Type;
        }
        EXPECT_EQ(ShownOnDebitSide(c.Type), c.Type == 0 || c.Type == 3) << c.Type;
    }
}

// Archived journal copies are not read: figures stand on the live journal alone.
TEST_P(GeneralLedgerTest, ArchiveCopiesAreNotRead)
{
    const TGeneralLedgerRequest request{Day(2014, 2, 1), Day(2014, 6, 30), {}, 0, company->Eur, true};
    const TGeneralLedgerData before = ComputeGeneralLedger(Db(), company->Rules, request);
    Db().Execute(
        QStringLiteral("INSERT INTO BATCHES_ARCHIVE (ID, BATCHCODEID, NR, DATE, METADATAID, MODULEID) "
                       "VALUES (900001, ?, 1, '2013-05-01', 0, 'P')"),
        {company->BatchCode});
    Db().Execute(
        QStringLiteral("INSERT INTO ENTRIES_ARCHIVE (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                       "CURRENCYRATE, DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY) "
                       "VALUES (900001, 1, ?, 1, ?, 1, 5000, 0, 5000, 0)"),
        {company->Account.at(QStringLiteral("9A1")), company->Eur});
    const TGeneralLedgerData after = ComputeGeneralLedger(Db(), company->Rules, request);
    const TGeneralLedgerAccount* cash = FindAccount(after, QStringLiteral("9A1"));
    EXPECT_EQ(*after.Opening(*cash), *before.Opening(*FindAccount(before, QStringLiteral("9A1"))));
    const TStatementOfAccounts s = ComputeStatementOfAccounts(
        Db(), company->Rules, {request.From, request.To, {}, 0, company->Eur, false, false});
    EXPECT_NEAR(FindRow(s, QStringLiteral("9A1"))->OpeningDebit, 1400, 0.001);
}

// The account, department and currency choices: a summary account's code is a bound prefix ("_" in
// it matches only itself), document amounts in another currency.
TEST_P(GeneralLedgerTest, ChoicesLimitAccountsAndLines)
{
    const TDateTime from = Day(2014, 1, 1), to = Day(2014, 12, 31);
    struct Case {
        const char* Name;
        const char* Account;
        int Division;
        bool Dollars;
        QStringList Accounts;
        double LineDebit, LineCredit;
    };
    const Case cases[] = {
        {"summary with underscore", "9_", 0, false, {QStringLiteral("9_1")}, 10, 0},
        {"summary", "9A", 0, false, {QStringLiteral("9A1"), QStringLiteral("9A2")}, 480, 220.55},
        {"detail and department", "9A2", company->Department2, false, {QStringLiteral("9A2")}, 80, 120.55},
        {"dollars in document amounts", "", 0, true, {}, 150, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGeneralLedgerRequest request{from, to, {}, c.Division, c.Dollars ? company->Usd : company->Eur,
                                      true};
        if (*c.Account)
            request.Account = LedgerAccountChoice(Db(), company->Account.at(QLatin1String(c.Account)));
        const TGeneralLedgerData data = ComputeGeneralLedger(Db(), company->Rules, request);
        if (!c.Accounts.isEmpty()) {
            EXPECT_EQ(Codes(data.Accounts), c.Accounts);
        }
        EXPECT_NEAR(data.Total().Debit, c.LineDebit, 0.001);
        EXPECT_NEAR(data.Total().Credit, c.LineCredit, 0.001);
    }
}

// The previous periods' profit account: with 2013 closed (revenue 1000 less cost 300), its opening is
// that year's result, once; its lines are its postings as made (a dividend of 100 and a correction
// of 25 back), and the opening less the debits plus the credits is the ending (700 - 100 + 25).
TEST_P(GeneralLedgerTest, PreviousPeriodsProfitAccountPrintsItsOwnLines)
{
    Db().Execute(QStringLiteral("UPDATE PERIODS SET ACTIVE = 0, CLOSED = 1 WHERE CODE = '2013'"));
    TReportEntry cash, back;
    cash.Date = Day(2014, 3, 3);
    cash.Account = QStringLiteral("9A1");
    cash.Debit = 25;
    back.Account = QStringLiteral("9P2");
    back.Credit = 25;
    company->Batch({cash, back});
    const TGeneralLedgerData data = ComputeGeneralLedger(
        Db(), company->Rules, {Day(2014, 1, 1), Day(2014, 6, 30), {}, 0, company->Eur, true});
    const TGeneralLedgerAccount* previous = FindAccount(data, QStringLiteral("9P2"));
    ASSERT_NE(previous, nullptr);
    std::vector<std::pair<double, double>> lines;
    for (const TGeneralLedgerLine& line : data.Lines)
        if (line.AccountId == previous->Id)
            lines.emplace_back(line.Debit, line.Credit);
    const std::vector<std::pair<double, double>> expected{{100, 0}, {0, 25}};
    EXPECT_EQ(lines, expected);
    EXPECT_NEAR(*data.Opening(*previous), 700, 0.001);
    EXPECT_NEAR(*data.Ending(*previous), 625, 0.001);
    const TDebitCredit turnover = data.Turnover(previous->Id);
    EXPECT_NEAR(*data.Opening(*previous) - turnover.Debit + turnover.Credit, *data.Ending(*previous), 0.001);
    EXPECT_NEAR(data.Total().Credit, data.Total().Debit, 0.001);
}

// The balance sheet of the statement balances once the profit rows are in, and every row's opening
// plus its turnover is its ending.
TEST_P(StatementOfAccountsTest, BalanceSheetAgreesWithTheProfitRows)
{
    const TDateTime from = Day(2014, 2, 1), to = Day(2014, 6, 30);
    const TStatementOfAccounts s =
        ComputeStatementOfAccounts(Db(), company->Rules, {from, to, {}, 0, company->Eur, false, false});
    double debit = 0, credit = 0;
    for (const TStatementRow& r : s.Rows) {
        SCOPED_TRACE(r.Code.toStdString());
        EXPECT_NEAR(Ending(r), Opening(r) + SideBalance(r.TypeId, {r.Debit, r.Credit}), 0.001);
        if (r.TypeId < 2) {
            debit += r.EndingDebit;
            credit += r.EndingCredit;
        }
    }
    EXPECT_NEAR(debit, credit, 0.001);
    EXPECT_NEAR(debit, 1800 - 340.55 + 10, 0.001);
    // The profit rows: this year's result to date (400 - 120.55) and the years before less the
    // dividend.
    ASSERT_NE(FindRow(s, QStringLiteral("9P1")), nullptr);
    EXPECT_NEAR(FindRow(s, QStringLiteral("9P1"))->EndingCredit, 279.45, 0.001);
    EXPECT_NEAR(FindRow(s, QStringLiteral("9P2"))->OpeningCredit, 600, 0.001);
    // Per account: the opening from the journal before the range.
    const TStatementRow* cash = FindRow(s, QStringLiteral("9A1"));
    ASSERT_NE(cash, nullptr);
    EXPECT_NEAR(cash->OpeningDebit,
                SideBalance(0, Posted(*company, QStringLiteral("9A1"), Day(1990, 1, 1), from - 1)), 0.001);
    // Totals: the balance sheet's once after the liabilities, the results' after the costs.
    std::vector<int> shown;
    for (const TStatementFooter& f : s.Footers)
        if (f.Visible)
            shown.push_back(f.TypeId);
    EXPECT_EQ(shown, (std::vector<int>{1, 3}));
    for (const TStatementFooter& f : s.Footers)
        if (f.Visible && f.TypeId == 1) {
            EXPECT_NEAR(f.EndingDebit, debit, 0.001);
            EXPECT_NEAR(f.EndingCredit, credit, 0.001);
        }
    // A zero amount stays zero, a negative balance stays on its side.
    EXPECT_NEAR(FindRow(s, QStringLiteral("9A2"))->EndingDebit, -340.55, 0.001);
    EXPECT_EQ(FindRow(s, QStringLiteral("9A2"))->EndingCredit, 0);
}

// The statement's dates at their boundaries: an entry on the first day is turnover, one the day
// before is in the opening balance, one on the last day is turnover and in the ending balance, one
// the day after is in neither.
TEST_P(StatementOfAccountsTest, TheFirstAndLastDaysAreInsideThePeriod)
{
    const TDateTime from = Day(2014, 9, 1), to = Day(2014, 9, 30);
    const double amounts[] = {1, 2, 4, 8};
    const TDateTime days[] = {from - 1, from, to, to + 1};
    for (int i = 0; i < 4; ++i) {
        TReportEntry debit, credit;
        debit.Date = days[i];
        debit.Account = QStringLiteral("9A1");
        debit.Debit = amounts[i];
        credit.Account = QStringLiteral("9L1");
        credit.Credit = amounts[i];
        company->Batch({debit, credit});
    }
    const TStatementOfAccounts s =
        ComputeStatementOfAccounts(Db(), company->Rules, {from, to, {}, 0, company->Eur, false, false});
    const TStatementRow* cash = FindRow(s, QStringLiteral("9A1"));
    const TStatementRow* loan = FindRow(s, QStringLiteral("9L1"));
    ASSERT_NE(cash, nullptr);
    ASSERT_NE(loan, nullptr);
    EXPECT_DOUBLE_EQ(cash->OpeningDebit, 1801);
    EXPECT_DOUBLE_EQ(cash->Debit, 6);
    EXPECT_DOUBLE_EQ(cash->EndingDebit, 1807);
    EXPECT_DOUBLE_EQ(loan->OpeningCredit, 591);
    EXPECT_DOUBLE_EQ(loan->Credit, 6);
    EXPECT_DOUBLE_EQ(loan->EndingCredit, 597);
}

// The file engine reads a range a month a statement, only the months that hold batches: the parts
// add up to the journal's sums to the cent at every month boundary a range can meet (a batch on a
// month's last day and the next one's first, a window starting mid-month, one crossing the financial
// year's start, a year's end, an entry decades before the rest), and a stray old date does not make a
// statement per empty month.
TEST_P(StatementOfAccountsTest, MonthPartsAddUpToTheJournalAtEveryBoundary)
{
    const auto post = [&](TDateTime date, const char* debitAccount, const char* creditAccount,
                          double amount) {
        TReportEntry debit, credit;
        debit.Date = date;
        debit.Account = QLatin1String(debitAccount);
        debit.Debit = amount;
        credit.Account = QLatin1String(creditAccount);
        credit.Credit = amount;
        company->Batch({debit, credit});
    };
    post(Day(1990, 5, 15), "9A1", "9L1", 0.01);
    // Two years of months before the company's first year: the opening holds more months than are read
    // apart, and the rest is read at once.
    for (int m = 0; m < 24; ++m)
        post(IncMonth(Day(2011, 1, 28), m), "9A1", "9L1", 10.01 + m);
    post(Day(2013, 12, 31), "9A1", "9R1", 333.33);
    post(Day(2014, 1, 31), "9C1", "9A2", 12.34);
    post(Day(2014, 2, 1), "9A2", "9L1", 45.67);
    post(Day(2014, 2, 28), "9A1", "9R1", 0.05);
    post(Day(2014, 3, 1), "9C1", "9A1", 7.77);
    post(Day(2014, 12, 31), "9A1", "9L1", 1.11);

    struct Case {
        TDateTime From, To;
    };
    const Case cases[] = {
        {Day(2014, 1, 1), Day(2014, 12, 31)},   // the financial year
        {Day(2014, 1, 15), Day(2014, 3, 20)},   // a window starting and ending mid-month
        {Day(2014, 2, 1), Day(2014, 2, 28)},    // a month from its first day to its last
        {Day(2014, 1, 31), Day(2014, 2, 1)},    // a month's last day and the next one's first
        {Day(2013, 11, 15), Day(2014, 2, 1)},   // across the financial year's start
        {Day(2013, 12, 31), Day(2013, 12, 31)}, // the year's last day
        {Day(2014, 3, 2), Day(2014, 12, 30)},   // up to the day before the year's last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToIsoText(c.From).toStdString() + " " + DateToIsoText(c.To).toStdString());
        TProfitRules rules = company->Rules;
        int statements = 0;
        rules.OnStatement = [&](const QString&, const QVariantList&) { ++statements; };
        const TStatementOfAccounts s =
            ComputeStatementOfAccounts(Db(), rules, {c.From, c.To, {}, 0, company->Eur, false, false});
        // The months holding batches, each found by one seek, are at most 24 of the opening (then the
        // rest at once) and 7 of the window; a statement per month since 1990 would be near 300.
        EXPECT_LT(statements, 100);
        const TDateTime periodStart = c.From < Day(2014, 1, 1) ? Day(2013, 1, 1) : Day(2014, 1, 1);
        for (const char* code : {"9A1", "9A2", "9L1", "9R1", "9C1"}) {
            SCOPED_TRACE(code);
            const QString account = QLatin1String(code);
            const int type = company->Type.at(account);
            const TDebitCredit opening =
                Posted(*company, account, type < 2 ? Day(1900, 1, 1) : periodStart, c.From - 1);
            const TDebitCredit turnover = Posted(*company, account, c.From, c.To);
            const TStatementRow* row = FindRow(s, account);
            const double open = SideBalance(type, opening), end = open + SideBalance(type, turnover);
            if (row == nullptr) {
                EXPECT_EQ(RoundMoney(open), 0);
                EXPECT_EQ(RoundMoney(end), 0);
                continue;
            }
            EXPECT_EQ(RoundMoney(Opening(*row)), RoundMoney(open));
            EXPECT_EQ(RoundMoney(row->Debit), RoundMoney(turnover.Debit));
            EXPECT_EQ(RoundMoney(row->Credit), RoundMoney(turnover.Credit));
            EXPECT_EQ(RoundMoney(Ending(*row)), RoundMoney(end));
        }
        // The profit rows once the previous periods' profit account has a year behind it.
        if (c.From >= Day(2014, 1, 1))
            ExpectProfitRowsAsTheRoutine(*company, c.From, c.To, periodStart);
    }
}

// The profit rows come from the statement's own sums and agree with the profit routine.
TEST_P(StatementOfAccountsTest, ProfitRowsAgreeWithTheProfitRoutine)
{
    ExpectProfitRowsAsTheRoutine(*company, Day(2014, 2, 1), Day(2014, 6, 30), Day(2014, 1, 1));
    ExpectProfitRowsAsTheRoutine(*company, Day(2014, 1, 1), Day(2014, 12, 31), Day(2014, 1, 1));
}

// With a department chosen the profit rows are the profit routine's for that department; the "none"
// department also lists the previous periods' profit account, from all departments' postings.
TEST_P(StatementOfAccountsTest, ProfitRowsOfADepartmentAreTheRoutines)
{
    const TDateTime from = Day(2014, 2, 1), to = Day(2014, 6, 30), periodStart = Day(2014, 1, 1);
    const auto balance = [&](const char* code, int division, TDateTime d1, TDateTime d2, int kind) {
        return GetAccountBalance(Db(), company->Rules, QLatin1String(code), division, d1, d2, kind,
                                 company->Eur);
    };
    // A row holds the routine's opening, debit and credit; one whose three figures are 0 is left out.
    const auto expectRow = [](const TStatementRow* row, double opening, double debit, double credit) {
        if (RoundMoney(opening) == 0 && RoundMoney(debit) == 0 && RoundMoney(credit) == 0) {
            EXPECT_EQ(row, nullptr);
            return;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->OpeningCredit, opening, 0.001);
        EXPECT_NEAR(row->Debit, debit, 0.001);
        EXPECT_NEAR(row->Credit, credit, 0.001);
    };
    int rows = 0;
    for (const int division : {1, company->Department1, company->Department2}) {
        SCOPED_TRACE(division);
        const TStatementOfAccounts s = ComputeStatementOfAccounts(
            Db(), company->Rules, {from, to, {}, division, company->Eur, false, false});
        const TStatementRow* current = FindRow(s, QStringLiteral("9P1"), division);
        rows += current != nullptr;
        expectRow(current, balance("9P1", division, periodStart, from, 6),
                  balance("9P1", division, from, to, 2), balance("9P1", division, from, to, 3));
        if (division != 1)
            continue;
        const TStatementRow* previous = FindRow(s, QStringLiteral("9P2"), 1);
        rows += previous != nullptr;
        expectRow(previous, balance("9P2", 0, from, from, 1), balance("9P2", 0, from, to, 4),
                  balance("9P2", 0, from, to, 5));
    }
    // The fixture gives the departments figures to compare.
    EXPECT_GE(rows, 2);
}

// The statement's options: summary accounts add up their detail accounts and stay out of the totals,
// departments split the rows into sums that add up to the whole, a department other than the
// "none" leaves the previous periods' profit account out, an account choice limits the rows and the
// spreadsheet table alike.
TEST_P(StatementOfAccountsTest, OptionsSplitAndGatherTheSameSums)
{
    const TDateTime from = Day(2014, 2, 1), to = Day(2014, 6, 30);
    const TStatementOfAccounts whole =
        ComputeStatementOfAccounts(Db(), company->Rules, {from, to, {}, 0, company->Eur, false, false});

    const TStatementOfAccounts summary =
        ComputeStatementOfAccounts(Db(), company->Rules, {from, to, {}, 0, company->Eur, false, true});
    const TStatementRow* gathered = FindRow(summary, QStringLiteral("9A"));
    ASSERT_NE(gathered, nullptr);
    EXPECT_NEAR(gathered->EndingDebit,
                FindRow(whole, QStringLiteral("9A1"))->EndingDebit +
                    FindRow(whole, QStringLiteral("9A2"))->EndingDebit,
                0.001);
    EXPECT_NEAR(gathered->Debit,
                FindRow(whole, QStringLiteral("9A1"))->Debit + FindRow(whole, QStringLiteral("9A2"))->Debit,
                0.001);
    for (std::size_t i = 0; i < whole.Footers.size(); ++i)
        EXPECT_NEAR(summary.Footers[i].EndingDebit, whole.Footers[i].EndingDebit, 0.001);

    const TStatementOfAccounts split =
        ComputeStatementOfAccounts(Db(), company->Rules, {from, to, {}, 0, company->Eur, true, false});
    for (const char* code : {"9A1", "9A2", "9L1", "9R1", "9C1"}) {
        SCOPED_TRACE(code);
        double ending = 0, debit = 0;
        for (const TStatementRow& r : split.Rows)
            if (r.Code == QLatin1String(code)) {
                ending += Ending(r);
                debit += r.Debit;
            }
        EXPECT_NEAR(ending, Ending(*FindRow(whole, QLatin1String(code))), 0.001);
        EXPECT_NEAR(debit, FindRow(whole, QLatin1String(code))->Debit, 0.001);
    }
    EXPECT_NE(FindRow(split, QStringLiteral("9C1"), company->Department2), nullptr);

    const TStatementOfAccounts south = ComputeStatementOfAccounts(
        Db(), company->Rules, {from, to, {}, company->Department2, company->Eur, false, false});
    EXPECT_EQ(FindRow(south, QStringLiteral("9P2"), company->Department2), nullptr);
    EXPECT_EQ(FindRow(south, QStringLiteral("9P2"), 1), nullptr);
    for (const TStatementRow& r : south.Rows)
        EXPECT_EQ(r.DivisionId, company->Department2);

    TStatementRequest underscore{from, to, {}, 0, company->Eur, false, true};
    underscore.Account = LedgerAccountChoice(Db(), company->Account.at(QStringLiteral("9_")));
    const TStatementOfAccounts chosen = ComputeStatementOfAccounts(Db(), company->Rules, underscore);
    QStringList codes, sheet;
    for (const TStatementRow& r : chosen.Rows)
        codes << r.Code;
    for (const TStatementRow& r : chosen.Sheet)
        sheet << r.Code;
    EXPECT_EQ(codes, (QStringList{QStringLiteral("9_"), QStringLiteral("9_1")}));
    EXPECT_EQ(sheet, codes);
}

// A profit-account setting that is no number names no account: the statement runs without its row.
TEST_P(StatementOfAccountsTest, ProfitSettingThatIsNoNumberCountsZero)
{
    Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'x7' WHERE NAME = 'cppa'"));
    const TStatementOfAccounts s = ComputeStatementOfAccounts(
        Db(), company->Rules, {Day(2014, 2, 1), Day(2014, 6, 30), {}, 0, company->Eur, false, false});
    EXPECT_EQ(FindRow(s, QStringLiteral("9P1")), nullptr);
    EXPECT_NE(FindRow(s, QStringLiteral("9P2")), nullptr);
}

// Batches with their entries, counted once, with their totals; other batch codes and batches of a
// batch code that does not exist are left out.
TEST_P(TransactionsReportTest, BatchesCountedWithTheirTotals)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES ('ZZ', 'Other', 0)"));
    const int other = int(Db().LastInsertId());
    TReportEntry a;
    a.Date = Day(2014, 3, 3);
    a.Account = QStringLiteral("9A1");
    a.Debit = 5;
    a.BatchCode = other;
    TReportEntry b = a;
    b.Account = QStringLiteral("9L1");
    b.Debit = 0;
    b.Credit = 5;
    const int otherBatch = company->Batch({a, b});
    a.BatchCode = b.BatchCode = 9999;
    company->Batch({a, b});

    const TDateTime from = Day(2014, 1, 1), to = Day(2014, 6, 30);
    const TTransactionsData all = ComputeTransactions(Db(), company->Rules, {from, to, 0, company->Eur, 0});
    const TDebitCredit expected = company->Sum(
        [&](const TReportEntry& e) { return e.Date >= from && e.Date <= to && e.BatchCode != 9999; });
    EXPECT_EQ(all.Lines.size(), 13u);
    EXPECT_EQ(all.Transactions, 6);
    EXPECT_NEAR(all.Total.Debit, expected.Debit, 0.001);
    EXPECT_NEAR(all.Total.Credit, expected.Credit, 0.001);
    for (const auto& [batch, sums] : all.BatchTotals)
        EXPECT_NEAR(sums.Debit, sums.Credit, 0.001) << batch;

    const TTransactionsData byCode =
        ComputeTransactions(Db(), company->Rules, {from, to, 0, company->Eur, 1});
    EXPECT_EQ(byCode.Lines.back().BatchId, otherBatch); // "ZZ" after the company's own code
    const TTransactionsData one =
        ComputeTransactions(Db(), company->Rules, {from, to, other, company->Eur, 0});
    EXPECT_EQ(one.Lines.size(), 2u);
    EXPECT_EQ(one.Transactions, 1);
}

// Across the euro changeover: in euros the kroon entries before it count as their euro copies, in
// kroons the copies never count; a kroon report reaching the changeover is refused.
TEST_P(EstonianLedgerReportsTest, EuroAndKroonFiguresCountEachAmountOnce)
{
    const TStatementOfAccounts euros = ComputeStatementOfAccounts(
        Db(), company->Rules, {Day(2011, 2, 1), Day(2011, 12, 31), {}, 0, company->Eur, false, false});
    EXPECT_NEAR(FindRow(euros, QStringLiteral("9A1"))->OpeningDebit, 1500, 0.001);
    EXPECT_NEAR(FindRow(euros, QStringLiteral("9A1"))->EndingDebit, 1900, 0.001);
    double debit = 0, credit = 0;
    for (const TStatementRow& r : euros.Rows)
        if (r.TypeId < 2) {
            debit += r.EndingDebit;
            credit += r.EndingCredit;
        }
    EXPECT_NEAR(debit, credit, 0.001);

    ExpectProfitRowsAsTheRoutine(*company, Day(2011, 2, 1), Day(2011, 12, 31), Day(2011, 1, 1));

    const TStatementOfAccounts kroons = ComputeStatementOfAccounts(
        Db(), company->Rules, {Day(2010, 1, 1), Day(2010, 12, 31), {}, 0, company->Eek, false, false});
    EXPECT_NEAR(FindRow(kroons, QStringLiteral("9A1"))->EndingDebit, 23469.90, 0.001);

    const TGeneralLedgerData ledger = ComputeGeneralLedger(
        Db(), company->Rules, {Day(2011, 1, 1), Day(2011, 12, 31), {}, 0, company->Eur, true});
    EXPECT_NEAR(*ledger.Opening(*FindAccount(ledger, QStringLiteral("9A1"))), 1500, 0.001);

    const TDateTime x = company->EuroDate;
    struct Case {
        TDateTime From, To;
        int Currency;
        bool Refused;
    };
    const Case cases[] = {
        {x - 30, x - 1, company->Eek, false},
        {x - 30, x, company->Eek, true},
        {x, x + 30, company->Eek, true},
        {x - 30, x + 30, company->Eur, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsKroonReportRefused(Db(), company->Rules, c.From, c.To, c.Currency), c.Refused)
            << DateToIsoText(c.From).toStdString() << " " << DateToIsoText(c.To).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, GeneralLedgerTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, StatementOfAccountsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, TransactionsReportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, EstonianLedgerReportsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
