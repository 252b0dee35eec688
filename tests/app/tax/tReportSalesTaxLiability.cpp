// The sales tax liability window on both engines, its printout read back as text: the code rows and
// "Adjustments" of a collector, the balances, the period refused when it ends before it starts, the
// no-data message, and Close enabled again after a run that failed.

#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "tax/fReportSalesTaxLiability.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"

#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the sales tax liability window against a small set of invoices and reads back its messages,
// its Result and the printed PDF text. SetUp adds one tax collector with two codes and three
// invoices: before, inside and after January 2014. Open makes a window for a period, OutputClick
// runs the report, and the recording host keeps what came out.
class SalesTaxLiabilityWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // checked here before the company is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        out.Install(company->Rules);
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, ISTAXCOLLECTOR) VALUES "
                                    "('TAXA', 'Alpha Tax Office', 1)"));
        // Read at once, because the next insert replaces the last id. Code needs it as the owner
        // of the codes.
        alpha = int(Db().LastInsertId());
        const int a1 = Code("State", 5), a2 = Code("County", 2);
        const int before = Invoice("2013-12-31", 50, 50), inside = Invoice("2014-01-10", 110, 100),
                  after = Invoice("2014-02-01", 200, 200);
        // The tax sums match the rates: 5 % of 50 is 2.50 as the opening balance, 5 % and 2 % of
        // 100 are 5.00 and 2.00 inside the period, and 5 % of 200 is 10.00 after it.
        TaxRow(before, a1, 5, 2.5);
        TaxRow(inside, a1, 5, 5);
        TaxRow(inside, a2, 2, 2);
        TaxRow(after, a1, 5, 10);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp. TearDown also runs when SetUp returned before
        // Install.
        out.Uninstall();
        ReportCompanyTest::TearDown();
    }
    int Code(const char* name, double rate)
    {
        Db().Execute(QStringLiteral("INSERT INTO SALESTAXCODES (NAME, TAXOWNER, LASTRATE) VALUES (?, ?, ?)"),
                     {QLatin1String(name), alpha, rate});
        return int(Db().LastInsertId());
    }
    int Invoice(const char* date, double total, double taxable)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES (TRANSDATE, TOTALSUM, TAXABLESUM) VALUES (?, ?, ?)"),
            {QLatin1String(date), total, taxable});
        return int(Db().LastInsertId());
    }
    // Rate and sum are stored as given and nothing is computed, so the caller keeps them
    // consistent with the invoice's taxable sum.
    void TaxRow(int invoice, int code, double rate, double sum)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES_TAXRATES (INVOICEID, SALESTAXCODEID, TAXRATE, TAXSUM) "
                           "VALUES (?, ?, ?, ?)"),
            {invoice, code, rate, sum});
    }
    std::unique_ptr<TfrmReportSalesTaxLiability> Open(TDateTime from, TDateTime to)
    {
        auto window = std::make_unique<TfrmReportSalesTaxLiability>(nullptr, Db(), host);
        // Closing hides the window instead of destroying it, so the unique_ptr remains its owner.
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->datFrom->SetDate(from);
        window->datTo->SetDate(to);
        return window;
    }
    QString PdfText() { return out.PdfText(); }

    TRecordingReportHost out;
    // These references point into "out" and must be declared after it, since members are
    // initialised in the order of declaration.
    TReportHost& host = out.host;
    QStringList& messages = out.messages;
    int alpha = 0;
    bool& firstOpen = out.firstOpen;
};

TEST_P(SalesTaxLiabilityWindowTest, ThePrintoutShowsCodesAdjustmentsAndBalances)
{
    auto w = Open(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31));
    w->edtTaxCollector->SetKeyValue(alpha);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // One row each for State and County, and one for "Adjustments".
    ASSERT_EQ(w->Result.Rows.size(), 3u);
    const QString text = PdfText();
    // 110 and 100 are the January invoice's total and taxable sum, which differ by 10 untaxed;
    // 2,50 is the opening balance and 9,50 the closing one.
    for (const char* expected : {"Sales Tax Liability", "Alpha Tax", "Beginning balance", "2,50", "County",
                                 "State", "Adjustments", "-110,00", "-100,00", "9,50", "110,00"}) {
        SCOPED_TRACE(expected);
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << text.toStdString();
    }
    // Whole rates print without decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("5%"))) << text.toStdString();
    // The invoice after the end counts nowhere: the closing balance is 2.50 + 5.00 + 2.00.
    EXPECT_FALSE(text.contains(QStringLiteral("200,00"))) << text.toStdString();
    EXPECT_DOUBLE_EQ(w->Result.TotalTaxes, 9.5);
    EXPECT_FALSE(w->Busy());
    EXPECT_TRUE(w->btnCancel->isEnabled());
}

TEST_P(SalesTaxLiabilityWindowTest, RefusalsAndNoData)
{
    auto w = Open(EncodeDate(2014, 2, 1), EncodeDate(2014, 1, 31));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_EQ(messages, QStringList{QLatin1String(SalesTaxPeriodRefusedText)});
    // A refused period must not reach any output.
    EXPECT_TRUE(out.destinations.isEmpty());
    messages.clear();
    // No invoice falls in January 2015, and the tax left from the earlier invoices does not make a
    // row by itself.
    w->datFrom->SetDate(EncodeDate(2015, 1, 1));
    w->datTo->SetDate(EncodeDate(2015, 1, 31));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(w->Result.Rows.empty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("No data found for this report")});
    // A run whose statements fail leaves Close enabled.
    messages.clear();
    // Comes last, as the report cannot run in this company once the table is gone.
    Db().Execute(QStringLiteral("DROP TABLE INVOICES_TAXRATES"));
    EXPECT_ANY_THROW(w->OutputClick(QStringLiteral("PDF")));
    EXPECT_FALSE(w->Busy());
    EXPECT_TRUE(w->btnCancel->isEnabled());
}

// The first opening in a run leaves the collector empty; later ones start on the contact numbered 1,
// which, when it is no tax collector, shows nothing and lets the report take every collector.
TEST_P(SalesTaxLiabilityWindowTest, LaterOpeningsPresetTheFirstContact)
{
    // The window is a temporary and is gone at the end of this statement. An empty key reads as 0.
    EXPECT_FALSE(Open(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31))->edtTaxCollector->KeyValue().toInt() >
                 0);
    firstOpen = false;
    auto w = Open(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31));
    EXPECT_EQ(w->edtTaxCollector->KeyValue().toInt(), 1);
    // The collector's number depends on how many contacts the company already had, so both
    // outcomes are accepted: the name shows if it is contact 1, otherwise the key stays 1 with an
    // empty text.
    const bool collectorOne = alpha == 1;
    EXPECT_EQ(w->edtTaxCollector->Text().isEmpty(), !collectorOne);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The same three rows either way, whether the report is limited to this collector or takes
    // them all.
    EXPECT_EQ(w->Result.Rows.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesTaxLiabilityWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
