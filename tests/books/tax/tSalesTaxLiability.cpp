// The sales tax liability on both engines: two codes of one collector on one invoice made up by the
// "Adjustments" row, the opening balance of earlier invoices, an invoice after the end counted
// nowhere, the end date included, one collector chosen, sums equal to plain sums, and the rate format
// by decimals.

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "tax/uSalesTaxLiability.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Seeds two tax collectors, three codes and four dated invoices with plain SQL, then compares the
// liability computed for January 2014 with expected rows and sums. SetUp builds the data through
// the insert helpers, whose returned ids tie codes to collectors and tax rows to invoices and
// codes. Run computes the report, and RowText flattens a row to one string so that a mismatch
// shows the whole row. The database tests run once for each engine, while the rate format checks
// at the end need no company.
class SalesTaxLiabilityTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp ends only that function, so this one has to stop by itself
        // before it uses Db().
        if (IsSkipped())
            return;
        alpha = Collector("Alpha");
        beta = Collector("Beta");
        const int a1 = Code("A1", alpha), a2 = Code("A2", alpha), b1 = Code("B1", beta);
        // December 31 and February 1 lie one day outside the period on either side, while January
        // 31 is its last day. Both invoices inside have a non-taxable part of 10: 110 - 100 and 30
        // - 20.
        const int before = Invoice("2013-12-31", 50, 50), inside = Invoice("2014-01-10", 110, 100),
                  atEnd = Invoice("2014-01-31", 30, 20), after = Invoice("2014-02-01", 200, 200);
        TaxRow(before, a1, 5, 2.5);
        TaxRow(inside, a1, 5, 5);
        // A second tax row on the same invoice: a sum over tax rows would count its 110 twice.
        TaxRow(inside, a2, 7.5, 7.5);
        TaxRow(atEnd, b1, 8.25, 1.65);
        TaxRow(after, a1, 5, 10);
    }
    void TearDown() override
    {
        // The tables go while the connection is still there, so this comes before the base
        // TearDown. The name has to match the one the reports are computed under.
        if (company)
            DropSalesTaxLiabilityTables(Db(), QStringLiteral("SalesTaxTest"));
        EngineCompanyTest::TearDown();
    }
    int Collector(const char* name)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, ISTAXCOLLECTOR) VALUES (?, ?, 1)"),
            {QLatin1String(name), QLatin1String(name)});
        // Read straight after the insert, before another insert on this connection replaces the
        // id.
        return int(Db().LastInsertId());
    }
    int Code(const char* name, int owner)
    {
        Db().Execute(QStringLiteral("INSERT INTO SALESTAXCODES (NAME, TAXOWNER) VALUES (?, ?)"),
                     {QLatin1String(name), owner});
        return int(Db().LastInsertId());
    }
    int Invoice(const char* date, double total, double taxable)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES (TRANSDATE, TOTALSUM, TAXABLESUM) VALUES (?, ?, ?)"),
            {QLatin1String(date), total, taxable});
        return int(Db().LastInsertId());
    }
    void TaxRow(int invoice, int code, double rate, double sum)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES_TAXRATES (INVOICEID, SALESTAXCODEID, TAXRATE, TAXSUM) "
                           "VALUES (?, ?, ?, ?)"),
            {invoice, code, rate, sum});
    }
    // An independent check on the report's tax total. It has no lower date, so it takes in the
    // opening balance as well as the period, and its upper date is inclusive.
    double PlainTaxUpTo(const char* date)
    {
        return Db()
            .ExecuteScalar(
                QStringLiteral("SELECT SUM(r.TAXSUM) FROM INVOICES_TAXRATES r JOIN INVOICES i ON i.ID = "
                               "r.INVOICEID WHERE i.TRANSDATE <= ?"),
                {QLatin1String(date)})
            .toDouble();
    }
    // Collector 0 reports on all collectors; an id limits the report to that one.
    TSalesTaxLiability Run(int collector = 0)
    {
        return ComputeSalesTaxLiability(Db(), EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31), collector,
                                        QStringLiteral("SalesTaxTest"));
    }
    static QString RowText(const TSalesTaxLiabilityRow& r)
    {
        // Each arg call fills the lowest marker left, so the order of the calls is the order of
        // the columns. Doubles print in their short form, 5 rather than 5.00.
        return QStringLiteral("%1 %2 %3: %4 %5 %6 %7 | %8 %9")
            .arg(r.CollectorName, r.CodeName)
            .arg(r.TaxRate)
            .arg(r.Taxes)
            .arg(r.TotalSales)
            .arg(r.Taxable)
            .arg(r.NonTaxable)
            .arg(r.OpeningBalance)
            .arg(r.ClosingBalance);
    }
    int alpha = 0, beta = 0;
};

TEST_P(SalesTaxLiabilityTest, CodeRowsAdjustmentsAndBalances)
{
    const TSalesTaxLiability report = Run();
    QStringList rows;
    for (const TSalesTaxLiabilityRow& r : report.Rows)
        rows << RowText(r);
    // Both Alpha codes show the 110 invoice in full, so the adjustment of -110 brings the column
    // back to 110 + 110 - 110 = 110. Balances belong to the collector and repeat on its rows: 2.5
    // + 5 + 7.5 = 15. Beta has one code and nothing before January, so its adjustments and opening
    // balance are 0.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Alpha A1 5: 5 110 100 10 | 2.5 15"),
                                 QStringLiteral("Alpha A2 7.5: 7.5 110 100 10 | 2.5 15"),
                                 QStringLiteral("Alpha Adjustments 0: 0 -110 -100 -10 | 2.5 15"),
                                 QStringLiteral("Beta B1 8.25: 1.65 30 20 10 | 0 1.65"),
                                 QStringLiteral("Beta Adjustments 0: 0 0 0 0 | 0 1.65")}));
    // The collector's sales count the invoice once.
    EXPECT_EQ(report.Rows[0].CollectorTotalSales, 110);
    // The total includes the opening balance: 2.5 + 5 + 7.5 + 1.65 = 16.65, not the 14.15 of
    // January alone.
    EXPECT_DOUBLE_EQ(report.TotalTaxes, PlainTaxUpTo("2014-01-31"));
    // Unlike the taxes, the sales cover the period only: 110 + 30, without the 50 of December.
    EXPECT_EQ(report.TotalSales, 140);
    EXPECT_EQ(report.TotalTaxable, 120);
    EXPECT_EQ(report.TotalNonTaxable, 20);
    // The widest rate decides for the whole report: 8.25 needs two decimals, 7.5 one and 5 none.
    EXPECT_EQ(report.RateDecimals, 2);
    // The report rows are in the memory table the layout reads.
    EXPECT_EQ(TDatabase::MemoryDatabase()
                  ->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.SalesTaxTest_tulemus"))
                  .toInt(),
              5);

    // One collector only.
    const TSalesTaxLiability one = Run(beta);
    // B1 and its adjustments row. The assertion stops the test before an index past the end is
    // used.
    ASSERT_EQ(one.Rows.size(), 2u);
    EXPECT_EQ(one.Rows[0].CodeName, QStringLiteral("B1"));
    EXPECT_DOUBLE_EQ(one.TotalTaxes, 1.65);
    EXPECT_EQ(one.TotalSales, 30);
}

TEST_P(SalesTaxLiabilityTest, NoRowsInThePeriodGiveAnEmptyReport)
{
    const TSalesTaxLiability report = ComputeSalesTaxLiability(
        Db(), EncodeDate(2015, 1, 1), EncodeDate(2015, 1, 31), 0, QStringLiteral("SalesTaxTest"));
    // Earlier invoices carry 26.65 of tax, yet opening balances alone make no rows and add nothing
    // to the total.
    EXPECT_TRUE(report.Rows.empty());
    EXPECT_EQ(report.TotalTaxes, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesTaxLiabilityTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(SalesTaxLiabilityFormat, RateDecimals)
{
    const struct {
        double Rate;
        // Three is the most that is expected: 6.1254 has four decimals and still gives 3.
        int Decimals;
    } rates[] = {{5, 0}, {7.5, 1}, {8.25, 2}, {6.125, 3}, {0, 0}, {6.1254, 3}, {19.99, 2}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.Rate);
        EXPECT_EQ(SalesTaxRateDecimals(r.Rate), r.Decimals);
    }
    EXPECT_EQ(SalesTaxRateFormat(0), QStringLiteral("# ### ##0%;-# ### ##0%"));
    EXPECT_EQ(SalesTaxRateFormat(1), QStringLiteral("# ### ##0.0%;-# ### ##0.0%"));
    EXPECT_EQ(SalesTaxRateFormat(3), QStringLiteral("# ### ##0.000%;-# ### ##0.000%"));
}

} // namespace
