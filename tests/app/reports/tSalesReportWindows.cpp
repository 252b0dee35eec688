/*
 * Opens the sales or purchase report window on a prepared company, fills its fields as a user
 * would, runs it and checks what came out. The recording host sits between window and test: a run
 * hands its report to the host, and the test reads back PDF text, sheet cells, destinations and
 * messages. Fields have to be set before the run that should see them. The suite runs once per
 * company engine, and both engines are held to the same golden files.
 */
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/zip/uZip.h"
#include "reports/partners/fSalesReport.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/books/reports/tPartnerReportFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The sales and purchase windows on the partner report company, with a host that records each
// output and writes PDF and spreadsheet files into a folder of the test.
class SalesReportWindowTest : public PartnerReportTest {
protected:
    void SetUp() override
    {
        PartnerReportTest::SetUp();
        // A skip or fatal failure inside the base only returns from the base's own SetUp, so this
        // one must stop too before it reads company.
        if (IsSkipped() || HasFatalFailure())
            return;
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        // The host is taken down in the reverse order of SetUp, while the company whose rules it
        // was installed with still stands.
        out.Uninstall();
        PartnerReportTest::TearDown();
    }

    // Closing only hides the window, so the returned pointer stays its sole owner. LastArchivedEnd
    // reads archivedEnd at the time of the call, which lets a test move the boundary after
    // opening. The company's period replaces the dates the window opened with.
    std::unique_ptr<TfrmSalesReport> Open(TTradeSide side)
    {
        auto w = std::make_unique<TfrmSalesReport>(nullptr, Db(), host, side);
        w->SetDefaultCloseAction(TCloseAction::caHide);
        w->LastArchivedEnd = [this] { return archivedEnd; };
        w->datFrom->SetDate(company->From);
        w->datTo->SetDate(company->To);
        return w;
    }
    QString Pdf(TfrmSalesReport& w)
    {
        w.OutputClick(QStringLiteral("PDF"));
        return out.PdfText();
    }
    // The text against its golden file (tests/app/reports/golden/<name>); ZOLBEK_UPDATE_GOLDEN writes
    // the file instead.
    void ExpectGolden(const QString& text, const QString& name) { ExpectReportGolden(text, name); }
    QMap<QString, QString> SheetCells() { return out.SheetCells(); }

    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    // Zero lies before the company's period, so the archive check stops no run until a test moves
    // this date.
    TDateTime archivedEnd = 0;
    QStringList &messages = out.messages, &destinations = out.destinations;
};

TEST_P(SalesReportWindowTest, DocumentLayoutPrintsPerCurrencyWithCutNumbers)
{
    auto w = Open(TTradeSide::Sales);
    ExpectGolden(Pdf(*w), QStringLiteral("SalesReportInvoices.txt"));
}

TEST_P(SalesReportWindowTest, PurchasePartnerLayoutPrintsWithoutMargin)
{
    auto w = Open(TTradeSide::Purchase);
    w->edtOrder->setCurrentIndex(1);
    ExpectGolden(Pdf(*w), QStringLiteral("PurchasesReportVendors.txt"));
}

// Every layout of both sides prints each text whole: no caption (a long one wraps) and no figure runs
// into its neighbour.
TEST_P(SalesReportWindowTest, EveryLayoutsTextsReadWhole)
{
    TppPageList pages;
    // The host's own handler is copied before it is replaced; the new one keeps the rendered pages
    // and then passes the run on. Calling host.Output there instead would call itself without end.
    const auto print = host.Output;
    host.Output = [&](TForm* f, TppReport& report, const QString& destination, QWidget* grid) {
        pages = RenderReport(report);
        print(f, report, destination, grid);
    };
    for (TTradeSide side : {TTradeSide::Sales, TTradeSide::Purchase})
        for (int layout : {0, 1, 2}) {
            auto w = Open(side);
            w->edtOrder->setCurrentIndex(layout);
            w->OutputClick(QStringLiteral("PDF"));
            ASSERT_FALSE(pages.empty());
            EXPECT_EQ(OverlappingTexts(pages).join(QLatin1Char('\n')).toStdString(), "")
                << (side == TTradeSide::Sales ? "sales" : "purchase") << " layout " << layout;
        }
}

// The item chosen in the item layout stays a filter of the document layout, and its title shows it.
TEST_P(SalesReportWindowTest, AnItemKeepsFilteringAfterTheLayoutSwitch)
{
    auto w = Open(TTradeSide::Sales);
    w->edtOrder->setCurrentIndex(2);
    EXPECT_TRUE(w->edtItems->isVisibleTo(w.get()));
    w->edtItems->SetKeyValue(company->Widget1);
    w->edtOrder->setCurrentIndex(0);
    EXPECT_FALSE(w->edtItems->isVisibleTo(w.get()));
    const QString text = Pdf(*w);
    EXPECT_TRUE(text.contains(QStringLiteral("W1 - Widget")));
    EXPECT_TRUE(text.contains(QStringLiteral("...15-000123")));
    EXPECT_FALSE(text.contains(QStringLiteral("INV-3")));
}

// Entering the partner field while a group is chosen offers only that group's partners.
TEST_P(SalesReportWindowTest, APartnerGroupLimitsThePartnerList)
{
    auto w = Open(TTradeSide::Sales);
    w->edtGroupsCustomers->SetKeyValue(company->CustomerGroup2);
    w->edtCustomersEnter();
    w->edtCustomers->DropDown();
    ASSERT_TRUE(w->edtCustomers->DroppedDown());
    TQuery* list = nullptr;
    // The drop-down's query has no handle of its own here, so it is found among the window's child
    // queries by the table it selects from.
    for (TQuery* q : w->findChildren<TQuery*>())
        if (q->SQLText().contains(QLatin1String("from CONTACTS")))
            list = q;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RecordCount(), 2) << "Alpha2 and the second supplier";
    w->edtCustomers->CloseUp(false);
    // A null key means no group; entering the field again has to drop the filter the group left
    // behind.
    w->edtGroupsCustomers->SetKeyValue(QVariant());
    w->edtCustomersEnter();
    EXPECT_TRUE(w->edtCustomers->ListFilter.isEmpty());
}

TEST_P(SalesReportWindowTest, ItemLayoutSpreadsheetCells)
{
    auto w = Open(TTradeSide::Sales);
    w->edtOrder->setCurrentIndex(2);
    w->OutputClick(QStringLiteral("EXCEL"));
    ASSERT_EQ(destinations, QStringList{QStringLiteral("EXCEL")});
    const auto cells = SheetCells();
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Code"));
    EXPECT_EQ(cells.value(QStringLiteral("B1")), QStringLiteral("Name"));
    QStringList codes;
    // The keys are cell addresses such as A1 and A2, so the leading letter picks the first column,
    // caption included.
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.key().startsWith(QLatin1Char('A')))
            codes << it.value();
    EXPECT_TRUE(codes.contains(QStringLiteral("W1")));
    EXPECT_FALSE(codes.contains(QStringLiteral("hind"))) << "hidden columns are not exported";
}

// A start date on the last archived period's end is refused with that date; the day after runs.
TEST_P(SalesReportWindowTest, ArchiveBoundary)
{
    auto w = Open(TTradeSide::Sales);
    // The start must lie strictly after the archived end: with both on company->From the run is
    // refused, and with the end one day earlier the same start passes.
    archivedEnd = company->From;
    w->btnOKClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Period start date must be greater than finish date")));
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral(" (") + DateToStr(company->From) + QLatin1Char(')')));
    EXPECT_TRUE(destinations.isEmpty());
    archivedEnd = company->From - 1;
    w->btnOKClick();
    EXPECT_EQ(destinations.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SalesReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
