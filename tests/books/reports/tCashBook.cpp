#include "reports/statements/uCashBook.h"
#include "reports/statements/uCashFlow.h"
#include "tests/support/tReportFixtureCash.h"

#include <gtest/gtest.h>

namespace {

using K = TReportCompany;
using E = TCashFlowBooks::TEntry;

class CashBookTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
        books->Batch("P", K::Day(2013, 12, 1), {{"KC", 500, 0}, {"KL", 0, 500}});
        // An entry in dollars on the euro desk's account, before the period and in it.
        E usd("KC", 80, 0);
        usd.Currency = company->Usd;
        usd.Rate = 0.8;
        E loan("KL", 0, 80);
        books->Batch("P", K::Day(2013, 12, 5), {usd, loan});
        books->Batch("P", K::Day(2014, 2, 1), {{"KC", 0, 33.33}, {"KE", 33.33, 0}});
        books->Batch("P", K::Day(2014, 2, 3), {usd, loan});
        // One entry with both sides.
        books->Batch("P", K::Day(2014, 2, 4), {{"KC", 5, 2}, {"KR", 0, 3}});
    }
    TCashBook Book(TDateTime from, TDateTime to, int cash = 0)
    {
        return ComputeCashBook(Db(), company->Rules, {from, to, cash ? cash : books->CashDesk});
    }
    std::unique_ptr<TCashFlowBooks> books;
};

// The book ends on the account's balance, also with entries in another currency on a base-currency
// desk: the beginning balance takes them as the lines do.
TEST_P(CashBookTest, EndsOnTheAccountsBalance)
{
    const TCashBook book = Book(K::Day(2014, 1, 1), K::Day(2014, 2, 28));
    EXPECT_FALSE(book.DocumentAmounts);
    EXPECT_NEAR(book.Beginning, 580, 0.001);
    ASSERT_EQ(book.Lines.size(), 3u);
    EXPECT_EQ(book.Lines[1].CurrencyCode, QStringLiteral("USD"));
    EXPECT_NEAR(book.Ending,
                CashAccountBalance(Db(), company->Rules, books->Acc("KC"), K::Day(2014, 2, 28), 0), 0.001);
    EXPECT_NEAR(book.Ending, 580 - 33.33 + 80 + 5 - 2, 0.001);
    // The entry with both sides counts in both document counts.
    EXPECT_EQ(book.IncomeDocs, 2);
    EXPECT_EQ(book.ExpenseDocs, 2);
    EXPECT_EQ(book.Lines[0].Kanne.endsWith(QStringLiteral(" - ") + QString::number(1003)), true);
}

TEST_P(CashBookTest, EmptyRangeAndDeskInAnotherCurrency)
{
    const TCashBook empty = Book(K::Day(2014, 3, 1), K::Day(2014, 3, 31));
    EXPECT_TRUE(empty.Lines.empty());
    EXPECT_NEAR(empty.Beginning, 580 - 33.33 + 80 + 3, 0.001);
    EXPECT_NEAR(empty.Ending, empty.Beginning, 0.001);
    // A dollar desk on the same account: its dollar entries in dollars.
    Db().Execute(QStringLiteral(
                     "INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) VALUES ('Dollars', "
                     "?, ?, 1, 1)"),
                 {books->Acc("KC"), company->Usd});
    const TCashBook dollars = Book(K::Day(2014, 1, 1), K::Day(2014, 2, 28), int(Db().LastInsertId()));
    EXPECT_TRUE(dollars.DocumentAmounts);
    ASSERT_EQ(dollars.Lines.size(), 1u);
    EXPECT_NEAR(dollars.Beginning, 80, 0.001);
    EXPECT_NEAR(dollars.Ending, 160, 0.001);
}

INSTANTIATE_TEST_SUITE_P(Engines, CashBookTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
