#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/zip/uZip.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fRevenueR.h"
#include "reports/fReportWindows.h"
#include "tests/app/tMainFixture.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The report windows on a report company, with a host that records each output and writes PDF and
// spreadsheet files into a folder of the test.
class ReportWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        out.Uninstall();
        ReportCompanyTest::TearDown();
    }

    template <class TWindow> std::unique_ptr<TWindow> Open()
    {
        auto window = std::make_unique<TWindow>(nullptr, Db(), host);
        window->SetDefaultCloseAction(TCloseAction::caHide);
        return window;
    }
    // Closes the window as the user does; the frame's closing steps run, the object stays.
    template <class TWindow> void CloseKeeping(TWindow& window) { EXPECT_TRUE(window.Close()); }

    QString PdfText() { return out.PdfText(); }

    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    bool& firstOpen = out.firstOpen;
    QStringList &messages = out.messages, &destinations = out.destinations;
};

// The first open of a run takes the defaults even when the parameter file holds other values; a
// later open restores what the last close kept, an empty choice staying at its default.
TEST_P(ReportWindowTest, FirstOpenDefaultsAndLaterOpensRestore)
{
    {
        auto w = Open<TfrmAccountR>();
        EXPECT_EQ(w->datFrom->Date(), Day(2014, 1, 1));
        EXPECT_EQ(w->datTo->Date(), Day(2014, 6, 30));
        EXPECT_EQ(w->edtOrder->currentIndex(), 1);
        EXPECT_EQ(w->edtCurrencies->KeyValue().toInt(), company->Eur);
        w->datFrom->SetDate(Day(2014, 2, 1));
        w->datTo->SetDate(Day(2014, 3, 31));
        w->edtAccounts->SetKeyValue(company->Account.at(QStringLiteral("9A1")));
        w->edtOrder->setCurrentIndex(0);
        CloseKeeping(*w);
    }
    firstOpen = false;
    {
        auto w = Open<TfrmAccountR>();
        EXPECT_EQ(w->datFrom->Date(), Day(2014, 2, 1));
        EXPECT_EQ(w->datTo->Date(), Day(2014, 3, 31));
        EXPECT_EQ(w->edtAccounts->KeyValue().toInt(), company->Account.at(QStringLiteral("9A1")));
        EXPECT_TRUE(w->edtDivisions->KeyValue().isNull());
        EXPECT_EQ(w->edtOrder->currentIndex(), 0);
        EXPECT_EQ(w->edtCurrencies->KeyValue().toInt(), company->Eur);
        CloseKeeping(*w);
    }
    firstOpen = true;
    auto w = Open<TfrmAccountR>();
    EXPECT_EQ(w->datFrom->Date(), Day(2014, 1, 1));
    EXPECT_TRUE(w->edtAccounts->KeyValue().isNull());
}

// "Save As PDF" uses up its destination: the next plain Start goes to the preview.
TEST_P(ReportWindowTest, PdfRunUsesUpTheDestination)
{
    auto w = Open<TfrmDayR>();
    w->OutputClick(QStringLiteral("PDF"));
    w->btnOKClick();
    EXPECT_EQ(destinations, (QStringList{QStringLiteral("PDF"), QString()}));
    EXPECT_TRUE(PdfText().contains(QStringLiteral("Transactions Report")));
}

// A refused range or a kroon report after the changeover ends the run with its message, nothing out.
TEST_P(ReportWindowTest, RefusedRangesEndTheRunWithTheirMessage)
{
    auto ledger = Open<TfrmAccountR>();
    ledger->datFrom->SetDate(Day(2013, 12, 1));
    ledger->datTo->SetDate(Day(2014, 1, 31));
    ledger->btnOKClick();
    auto statement = Open<TfrmRevenueR>();
    // One base currency on both sides of the changeover date: nothing to choose.
    EXPECT_FALSE(statement->edtCurrencies->isEnabled());
    EXPECT_EQ(statement->edtCurrencies->KeyValue().toInt(), company->Eur);
    statement->datFrom->SetDate(Day(2014, 3, 1));
    statement->datTo->SetDate(Day(2014, 2, 1));
    statement->btnOKClick();
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("Period can not exceed financial years")));
    EXPECT_TRUE(destinations.isEmpty());
    EXPECT_FALSE(ledger->Busy());
    EXPECT_TRUE(ledger->btnCancel->isEnabled());
}

// A run whose n-th statement fails leaves the window idle and closable, for every n.
TEST_P(ReportWindowTest, RunFailingAtAnyStatementLeavesTheWindowClosable)
{
    auto w = Open<TfrmRevenueR>();
    w->datFrom->SetDate(Day(2014, 2, 1));
    ExpectFailedStatementsLeaveTheWindowUsable(
        *w, [&] { w->OutputClick(QStringLiteral("P")); }, 1,
        [&](int n) { EXPECT_EQ(w->PendingDestination, QString()) << n; });
    EXPECT_EQ(destinations.size(), 1);
    EXPECT_TRUE(w->Close());
}

// The ledger's spreadsheet: the lines with their captions and the footer sums, no balances.
TEST_P(ReportWindowTest, LedgerSpreadsheetHoldsTheLines)
{
    auto w = Open<TfrmAccountR>();
    w->datFrom->SetDate(Day(2014, 2, 1));
    w->edtAccounts->SetKeyValue(company->Account.at(QStringLiteral("9A2")));
    w->OutputClick(QStringLiteral("EXCEL"));
    const QMap<QString, QString> cells = XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Account"));
    EXPECT_EQ(cells.value(QStringLiteral("I1")), QStringLiteral("Credit"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("9A2"));
    EXPECT_EQ(cells.value(QStringLiteral("G2")), QStringLiteral("Parts"));
    EXPECT_EQ(cells.value(QStringLiteral("I2")).toDouble(), 120.55);
    EXPECT_EQ(cells.value(QStringLiteral("H3")).toDouble(), 80);
    EXPECT_FALSE(cells.values().contains(QStringLiteral("Beginning Balance")));
}

// The three printouts read back as text: balances on their side, zeros blank, totals once, the
// ledger's accounts and the transactions' batches over more than one page.
TEST_P(ReportWindowTest, PrintoutsMatchTheirGoldenText)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the printouts do not depend on the engine";
    for (int i = 0; i < 70; ++i) {
        TReportEntry d, c;
        d.Date = c.Date = Day(2014, 4, 1 + i % 28);
        d.Account = QStringLiteral("9A1");
        c.Account = QStringLiteral("9R1");
        d.Debit = c.Credit = 10 + i;
        d.Memo = c.Memo = QStringLiteral("Sale %1").arg(i);
        company->Batch({d, c});
    }
    {
        auto w = Open<TfrmAccountR>();
        w->datFrom->SetDate(Day(2014, 2, 1));
        w->edtAccounts->SetKeyValue(company->Account.at(QStringLiteral("9A")));
        w->OutputClick(QStringLiteral("PDF"));
        const QString text = PdfText();
        EXPECT_EQ(text.count(QStringLiteral("Ending Balance")), 2);
        EXPECT_EQ(text.count(QStringLiteral("Total")), 1);
        ExpectReportGolden(text, QStringLiteral("GeneralLedger.txt"));
    }
    {
        auto w = Open<TfrmRevenueR>();
        w->datFrom->SetDate(Day(2014, 2, 1));
        w->OutputClick(QStringLiteral("PDF"));
        ExpectReportGolden(PdfText(), QStringLiteral("StatementOfAccounts.txt"));
    }
    {
        auto w = Open<TfrmDayR>();
        w->datFrom->SetDate(Day(2014, 3, 1));
        w->OutputClick(QStringLiteral("PDF"));
        const QString text = PdfText();
        EXPECT_TRUE(text.contains(QStringLiteral("73 transactions")));
        ExpectReportGolden(text, QStringLiteral("TransactionsReport.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The ledger reports' commands through the main window's dispatch: each opens its window once,
// owned by the main window, and brings the open one to the front.
class ReportCommandsTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        RegisterReportWindows();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    }
    void TearDown() override
    {
        for (const char* target : {"frmAccountR", "frmDayR", "frmRevenueR"})
            RegisterWindowFactory(QLatin1String(target), {});
        TMainWindowFixture::TearDown();
    }
};

TEST_F(ReportCommandsTest, EachCommandOpensItsWindowOnce)
{
    const struct {
        const char* Handler;
        const char* Window;
        const char* Caption;
    } cases[] = {{"dxBarButton34Click", "frmAccountR", "General Ledger"},
                 {"dxBarButton37Click", "frmDayR", "Transactions Report"},
                 {"dxBarButton38Click", "frmRevenueR", "Statement Of Accounts"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Window);
        ASSERT_TRUE(Main->RunCommand(QLatin1String(c.Handler)));
        TForm* window = Main->FindOwnedForm(QLatin1String(c.Window));
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Visible());
        EXPECT_EQ(window->Caption(), QLatin1String(c.Caption));
        ASSERT_TRUE(Main->RunCommand(QLatin1String(c.Handler)));
        int open = 0;
        for (TForm* owned : Main->findChildren<TForm*>())
            open += owned->Name() == QLatin1String(c.Window);
        EXPECT_EQ(open, 1);
        EXPECT_TRUE(window->Close());
    }
}

} // namespace
