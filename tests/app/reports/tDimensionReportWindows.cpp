#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/zip/uZip.h"
#include "reports/partners/fDimensionReport.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/books/reports/tPartnerReportFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// The project and cost-centre windows on the partner report company with its shares, with a host that records
// each output and writes PDF and spreadsheet files into a folder of the test.
class DimensionReportWindowTest : public PartnerReportTest {
protected:
    void SetUp() override
    {
        PartnerReportTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        int before = 0, sale = 0;
        company->PostShares(before, sale);
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        out.Uninstall();
        PartnerReportTest::TearDown();
    }

    std::unique_ptr<TfrmDimensionReport> Open(TDimensionWindow kind)
    {
        auto w = std::make_unique<TfrmDimensionReport>(nullptr, Db(), host, kind);
        w->SetDefaultCloseAction(TCloseAction::caHide);
        w->LastArchivedEnd = [this] { return archivedEnd; };
        w->datFrom->SetDate(company->From);
        w->datTo->SetDate(company->To);
        return w;
    }
    QString Pdf(TfrmDimensionReport& w)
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
    TDateTime archivedEnd = 0;
    QStringList &messages = out.messages, &destinations = out.destinations;
};

using W = TDimensionWindow;

// One printout of each window kind, over the period with every project, cost centre and account.
TEST_P(DimensionReportWindowTest, EachWindowPrintsItsLayout)
{
    const struct {
        W Kind;
        const char* Golden;
        bool Choose;
    } cases[] = {{W::ProjectSummary, "ProjectsSummary.txt", false},
                 {W::ProjectDetail, "ProjectsDetail.txt", true},
                 {W::CostCentreSummary, "CostCentersSummary.txt", false},
                 {W::CostCentreDetail, "CostCentersDetail.txt", true},
                 {W::AccountSummary, "CostCenterMonitoring.txt", false},
                 {W::AccountDetail, "CostCenterMonitoringDetail.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Golden);
        auto w = Open(c.Kind);
        if (c.Choose)
            w->lookup->SetKeyValue(c.Kind == W::ProjectDetail      ? company->ProjectAlpha
                                   : c.Kind == W::CostCentreDetail ? company->Office
                                                                   : 1);
        if (w->chkBalances)
            w->chkBalances->setChecked(true);
        ExpectGolden(Pdf(*w), QLatin1String(c.Golden));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Each detail window refuses a run without its choice before any other check; the account detail
// checks the order of the dates first.
TEST_P(DimensionReportWindowTest, ChecksStopTheRunWithTheirMessage)
{
    for (W kind : {W::ProjectDetail, W::CostCentreDetail, W::AccountDetail}) {
        auto w = Open(kind);
        w->datTo->SetDate(company->From - 1);
        w->btnOKClick();
    }
    auto summary = Open(W::ProjectSummary);
    archivedEnd = company->From;
    summary->btnOKClick();
    EXPECT_EQ(messages,
              (QStringList{"Please Select project", "Please select cost center",
                           "Period end date can not be earlier than the start date",
                           QStringLiteral("Period start date must be greater than finish date of the last "
                                          "archived period (") +
                               DateToStr(company->From) + QLatin1Char(')')}));
    EXPECT_TRUE(destinations.isEmpty());
    EXPECT_TRUE(summary->btnCancel->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Engines, DimensionReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
