// The fixed-asset report window on both engines: the summary and the detailed printouts read back as
// text with their dates, groups and totals, the export grid's cells, the account list offered only
// for "Detailed", the two refusals, Close given back after an output that failed, and the working
// tables gone when the window closes.

#include "app/uMainHelpers.h"
#include "assets/fFAssetsReport.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace fassets_report_window_test {

// Exercises the fixed-asset report window against a small company whose expected figures can be
// worked out by hand. SetUp stores two adjoining depreciation runs, two asset accounts and three
// assets; each test then opens a window through Open, sets its type and dates, and calls its
// handlers directly. The window's output and messages go to the shared recorder out, from which
// the tests read PDF text, sheet cells and refusals. The recorder has to be installed before a
// window is opened, and a window object must outlive its closing, because its table suffix is
// still needed to look for the working table afterwards.
class FAssetsReportWindowTest : public EstonianReportCompanyTest {
protected:
    void SetUp() override
    {
        EstonianReportCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it is
        // tested here before company is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        out.Install(company->Rules);
        // The totals checked below are exact, so no other asset or run may be left in the tables.
        Db().ExecuteScript(
            QStringLiteral("DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL;"));
        machines = Account("2110", "Machinery");
        vehicles = Account("2120", "Vehicles");
        // The runs meet at 31.03 and 01.04.2014. A report from 1 April therefore counts the first
        // as earlier depreciation and the second as the period's own.
        const int before = Run("2014-01-01", "2014-03-31"), inside = Run("2014-04-01", "2014-06-30");
        const int lathe = Asset("Lathe", "2013-06-01", 1200, machines);
        // The lathe is charged 30 in each run, so it adds to both the opening depreciation and the
        // period's.
        Line(before, lathe, 30, machines);
        Line(inside, lathe, 30, machines);
        // Bought inside the reported period: its 5000 is an acquisition of the period and not part
        // of the opening cost.
        const int truck = Asset("Truck", "2014-05-02", 5000, vehicles);
        Line(inside, truck, 100, vehicles);
        // The drill is charged before the period and not in it. Machinery thus opens with 30 + 10
        // = 40 and gets 30 more from the lathe.
        const int drill = Asset("Drill", "2013-01-01", 600, machines);
        Line(before, drill, 10, machines);
    }
    // GoogleTest runs TearDown even after a skipped SetUp, so Uninstall can be reached without an
    // Install before it.
    void TearDown() override
    {
        out.Uninstall();
        EstonianReportCompanyTest::TearDown();
    }
    int Account(const char* code, const char* name)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES (?, ?, 1, 0)"),
            {QLatin1String(code), QLatin1String(name)});
        return int(Db().LastInsertId());
    }
    int Run(const char* start, const char* end)
    {
        Db().Execute(QStringLiteral("INSERT INTO AMORT (PeriodStart, PeriodEnd, TOTALSUM) VALUES (?, ?, 0)"),
                     {QLatin1String(start), QLatin1String(end)});
        return int(Db().LastInsertId());
    }
    // The one date serves as both purchase and start of depreciation, and the starting
    // depreciation is 0, so earlier charges come from run lines alone.
    int Asset(const char* name, const char* purchased, double price, int account)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (NAME, PURCHASED, START, PRICE, PRICESTART, "
                           "ASSETACCOUNTID) VALUES (?, ?, ?, ?, 0, ?)"),
            {QLatin1String(name), QLatin1String(purchased), QLatin1String(purchased), price, account});
        return int(Db().LastInsertId());
    }
    // The account is stored on the line as well as on the asset; callers pass the same one for
    // both.
    void Line(int run, int asset, double amount, int account)
    {
        Db().Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, ASSETACCOUNTID) "
                                    "VALUES (?, ?, ?, ?)"),
                     {run, asset, amount, account});
    }
    std::unique_ptr<TfrmFAssetsReport> Open(TDateTime from, TDateTime to)
    {
        auto window = std::make_unique<TfrmFAssetsReport>(nullptr, Db(), out.host);
        // Closing then just hides the window: the unique_ptr remains its owner and TableSuffix can
        // still be asked after Cancel.
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->datFrom->SetDate(from);
        window->datTo->SetDate(to);
        return window;
    }
    // The working table's name ends in the window's own suffix, so the check concerns this
    // window's table and no other.
    bool TableExists(TfrmFAssetsReport& w)
    {
        return Db().TableExists(QStringLiteral("memory.tmp_fasset_lopp_detailed") + w.TableSuffix());
    }
    TRecordingReportHost out;
    // Bound to a member of out, so out must stay declared above it.
    QStringList& messages = out.messages;
    int machines = 0, vehicles = 0;
};

// Follows one summary from the dates to the PDF, then checks that the working table lasts until
// the window closes.
TEST_P(FAssetsReportWindowTest, SummaryPrintoutWithItsDatesAndTotal)
{
    auto w = Open(EncodeDate(2014, 4, 1), EncodeDate(2014, 6, 30));
    EXPECT_TRUE(w->cbAssetAccount->isHidden());
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(out.reports, QStringList{QStringLiteral("repFAssetsSummary")});
    const QString text = out.PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Fixed Assets Summary Report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("01.04.2014 - 30.06.2014"))) << text.toStdString();
    // The start's columns carry the day before the start.
    EXPECT_TRUE(text.contains(QStringLiteral("31.03.2014")));
    // A missing text gives -1, so m >= 0 together with m < v proves that both headings are there
    // and in code order.
    const qsizetype m = text.indexOf(QStringLiteral("2110 Machinery")),
                    v = text.indexOf(QStringLiteral("2120 Vehicles"));
    EXPECT_TRUE(m >= 0 && m < v) << text.toStdString();
    // Machinery: cost 1 800.00, 40.00 at the start, 30.00 in the period, value 1 760.00 and 1 730.00.
    for (const char* figure :
         {"1 800,00", "40,00", "1 760,00", "1 730,00", "5 000,00", "4 900,00", "6 800,00"})
        EXPECT_TRUE(text.contains(QLatin1String(figure))) << figure << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Total:")));
    // The table survives the output; Cancel is what removes it.
    EXPECT_TRUE(TableExists(*w));
    w->btnCancelClick();
    EXPECT_FALSE(TableExists(*w));
}

// One window gives two outputs in a row, first a PDF of both accounts and then a sheet limited to
// one.
TEST_P(FAssetsReportWindowTest, DetailedPrintoutGroupsAndExportCells)
{
    auto w = Open(EncodeDate(2014, 4, 1), EncodeDate(2014, 6, 30));
    w->cbType->setCurrentIndex(1);
    EXPECT_FALSE(w->cbAssetAccount->isHidden());
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    QString text = out.PdfText();
    EXPECT_TRUE(text.contains(QStringLiteral("Fixed Assets Detailed Report"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("all accounts")));
    const qsizetype drill = text.indexOf(QStringLiteral("Drill")),
                    lathe = text.indexOf(QStringLiteral("Lathe")),
                    group = text.indexOf(QStringLiteral("Account 2110 total:")),
                    truck = text.indexOf(QStringLiteral("Truck")),
                    grand = text.indexOf(QStringLiteral("Grand total:"));
    // Each position must exceed the one before, so testing the first against 0 covers them all.
    // Drill precedes Lathe although it was inserted later.
    EXPECT_TRUE(drill >= 0 && drill < lathe && lathe < group && group < truck && truck < grand)
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Account 2120 total:")));

    w->cbAssetAccount->SetKeyValue(vehicles);
    w->OutputClick(QStringLiteral("EXCEL"));
    const QMap<QString, QString> cells = out.SheetCells();
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Description"));
    // Column B is dated the day before the start, 01.04 giving 31.03.2014, while column E carries
    // the end date itself.
    EXPECT_EQ(cells.value(QStringLiteral("B1")), QStringLiteral("Acquisition Cost 31.03.2014"));
    EXPECT_EQ(cells.value(QStringLiteral("E1")), QStringLiteral("Acquisition Cost 30.06.2014"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("Truck"));
    EXPECT_EQ(cells.value(QStringLiteral("C2")), QStringLiteral("5000"));
    EXPECT_EQ(cells.value(QStringLiteral("L2")), QStringLiteral("02.05.2014"));
    EXPECT_EQ(cells.value(QStringLiteral("M2")), QStringLiteral("2120"));
    // Truck's row is the last: no asset of the other account and no total row follows.
    EXPECT_FALSE(cells.contains(QStringLiteral("A3")));

    // "Summary" drops the chosen account.
    w->cbType->setCurrentIndex(0);
    // Either an empty key or 0 counts as no account chosen.
    EXPECT_TRUE(w->cbAssetAccount->KeyValue().isNull() || w->cbAssetAccount->KeyValue().toInt() == 0);
}

TEST_P(FAssetsReportWindowTest, RefusalsAndCloseGivenBackAfterAFailedOutput)
{
    // One day before the earliest date allowed, with an end date that would pass.
    auto w = Open(EncodeDate(2010, 12, 31), EncodeDate(2014, 6, 30));
    w->btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The earliest date for this report is 01.01.2011")});
    messages.clear();
    w->datFrom->SetDate(EncodeDate(2014, 4, 1));
    // The last run ends on 30.06.2014, so a single day of July is enough to need a month without a
    // run.
    w->datTo->SetDate(EncodeDate(2014, 7, 1));
    w->btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "There are no amortizations for some of the months in the selected period")});
    EXPECT_TRUE(out.reports.isEmpty());

    w->datTo->SetDate(EncodeDate(2014, 6, 30));
    // Stands in for an output that breaks off halfway, after the window has made itself busy.
    out.host.Output = [](TForm*, TppReport&, const QString&, QWidget*) {
        throw EReportError(QStringLiteral("printer gone"));
    };
    auto again = std::make_unique<TfrmFAssetsReport>(nullptr, Db(), out.host);
    again->SetDefaultCloseAction(TCloseAction::caHide);
    again->datFrom->SetDate(EncodeDate(2014, 4, 1));
    again->datTo->SetDate(EncodeDate(2014, 6, 30));
    // The error must reach the caller, and the window must still undo its busy state on the way
    // out; otherwise the user could not close it.
    EXPECT_THROW(again->btnOKClick(), EReportError);
    EXPECT_TRUE(again->btnCancel->isEnabled());
    EXPECT_FALSE(again->Busy());
}

INSTANTIATE_TEST_SUITE_P(Engines, FAssetsReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace fassets_report_window_test
