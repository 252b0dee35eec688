// What the report frame gives every run: one reading of the books while another workstation saves
// (the statements and the cash flow, whose own units are left as they are), and a preview titled by
// the window's caption.
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/ui/uDBControls.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fCashFlowReport.h"
#include "reports/statements/fProfit3.h"
#include "reports/statements/fRevenueR.h"
#include "reports/statements/uCashFlow.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixtureCash.h"
#include "tests/support/tReportRace.h"

#include <gtest/gtest.h>

namespace {

using K = TReportCompany;

// The report company with its statement layouts and its cash-flow layout, a cash sale and a cash
// cost in 2014; the host records each output.
class ReportRunTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
        books->Batch("P", K::Day(2014, 2, 1), {{"KC", 120, 0}, {"KR", 0, 120}});
        books->Batch("P", K::Day(2014, 3, 1), {{"KC", 0, 30}, {"KE", 30, 0}});
        layouts = std::make_unique<TStatementLayouts>(*company);
        // The cash-flow accounts on statement lines too, so that the statements' checks pass.
        for (const char* code : {"KC", "KB", "KX", "KD"})
            TStatementLayouts::Tie(*company, QLatin1String(code), layouts->Balance[QStringLiteral("A1")]);
        for (const char* code : {"KP", "KV", "KL"})
            TStatementLayouts::Tie(*company, QLatin1String(code), layouts->Balance[QStringLiteral("L1")]);
        for (const char* code : {"KR", "KR2"})
            TStatementLayouts::Tie(*company, QLatin1String(code), layouts->Income[QStringLiteral("R")]);
        for (const char* code : {"KE", "KI", "KN"})
            TStatementLayouts::Tie(*company, QLatin1String(code), layouts->Income[QStringLiteral("C")]);
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        out.Uninstall();
        if (company)
            DropCashFlowTables(Db());
        ReportCompanyTest::TearDown();
    }

    template <class TWindow> std::unique_ptr<TWindow> Open()
    {
        auto window = std::make_unique<TWindow>(nullptr, Db(), out.host);
        window->SetDefaultCloseAction(TCloseAction::caHide);
        return window;
    }

    std::unique_ptr<TCashFlowBooks> books;
    std::unique_ptr<TStatementLayouts> layouts;
    TRecordingReportHost out;
};

// The printed rows of a statement window: the summary table as its layout reads it.
QString PrintedRows(TQuery* table)
{
    if (!table)
        return QStringLiteral("no run");
    TQuery& summary = *table;
    QString text;
    for (summary.First(); !summary.Eof(); summary.Next())
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(summary.FieldByName(QStringLiteral("NR"))->AsString(),
                         summary.FieldByName(QStringLiteral("S1TEXT"))->AsString(),
                         summary.FieldByName(QStringLiteral("S2TEXT"))->AsString());
    return text;
}

// Another workstation's cash sale of 50.00 dated in both columns, saved before any statement of a
// balance sheet's or an income statement's run: the printed lines and totals are all of one state.
TEST_P(ReportRunTest, StatementRunsPrintOneStateOfTheBooks)
{
    TOtherWorkstationSave sale(*company, K::Day(2014, 2, 10), QStringLiteral("9A1"), QStringLiteral("9R1"),
                               50);
    {
        auto w = Open<TfrmBalance3>();
        w->edtDate1->SetDate(K::Day(2014, 6, 30));
        w->edtDate2->SetDate(K::Day(2014, 3, 31));
        ExpectEveryRunReadsOneStateOfTheBooks(sale, StatementHookOf(w->Rules), [&] {
            w->btnOKClick();
            return PrintedRows(w->tblSummary);
        });
    }
    ASSERT_TRUE(out.messages.isEmpty()) << out.messages.join(QLatin1Char('|')).toStdString();
    auto w = Open<TfrmProfit3>();
    w->datFrom->SetDate(K::Day(2014, 2, 1));
    w->datTo->SetDate(K::Day(2014, 6, 30));
    w->edtDateFrom2->SetDate(K::Day(2014, 1, 1));
    w->edtDateTo2->SetDate(K::Day(2014, 6, 30));
    ExpectEveryRunReadsOneStateOfTheBooks(sale, StatementHookOf(w->Rules), [&] {
        w->btnOKClick();
        return PrintedRows(w->tblSummary);
    });
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join(QLatin1Char('|')).toStdString();
}

// The cash flow through the frame: another workstation's cash sale of 40.00 saved before any
// statement of the run shows in the sales line and in the cash change together, or in neither.
TEST_P(ReportRunTest, CashFlowRunPrintsOneStateOfTheBooks)
{
    TOtherWorkstationSave sale(*company, K::Day(2014, 3, 10), QStringLiteral("KC"), QStringLiteral("KR"), 40);
    auto w = Open<TfrmCashFlowReport>();
    w->datFrom->SetDate(K::Day(2014, 1, 1));
    w->datTo->SetDate(K::Day(2014, 6, 30));
    ExpectEveryRunReadsOneStateOfTheBooks(sale, StatementHookOf(w->Rules), [&] {
        w->btnOKClick();
        QString text;
        for (const TCashFlowLine& line : w->Flow.Lines)
            text += QStringLiteral("%1 %2\n").arg(line.Nr, line.Amount ? QString::number(*line.Amount, 'f', 2)
                                                                       : QString());
        return text + QStringLiteral("change %1").arg(w->Flow.CashChange, 0, 'f', 2);
    });
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join(QLatin1Char('|')).toStdString();
}

// A preview is titled by its window's translated caption, not by the layout's component name, also
// where the window stays in view beside it.
TEST_P(ReportRunTest, PreviewsCarryTheWindowsCaption)
{
    QStringList titles;
    out.host.Output = [&titles](TForm*, TppReport& report, const QString&, QWidget*) {
        report.DeviceType = ppDevice::Screen;
        report.Print();
        ASSERT_NE(report.Preview(), nullptr);
        titles << report.Preview()->windowTitle();
        report.Preview()->Close();
    };
    auto statement = Open<TfrmRevenueR>();
    statement->datFrom->SetDate(K::Day(2014, 1, 1));
    statement->btnOKClick();
    auto ledger = Open<TfrmAccountR>();
    ledger->datFrom->SetDate(K::Day(2014, 1, 1));
    ledger->btnOKClick();
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Statement Of Accounts"), QStringLiteral("General Ledger")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportRunTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
