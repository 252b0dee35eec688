/*
 * Drives the sales and purchase statement windows over a company of test debts and checks their
 * figures, printed text, refusal messages, recovery after failed statements and keyboard walk.
 * Each test books partners, documents and payments through the fixture's company helper, opens a
 * window with a period, partner and currency, and starts a run with OutputClick. The run reaches
 * the fixture's host, which notes the destination and renders only "PDF" to a file that is then
 * read back as text. Messages and destinations gather in two lists for a whole test, so expected
 * lists cover all its runs so far.
 */
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fPurchaseDebIncomeReport.h"
#include "reports/partners/fSalesDebIncomeReport.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureStatement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TDateTime StWinDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The period a window opens with unless a test passes another. Documents are placed relative to
// it: WinF - 1 is 28 February 2014, the day before the period starts.
const TDateTime WinF = StWinDay(2014, 3, 1), WinT = StWinDay(2014, 3, 31);

// The statement windows on the debt company, with a host that records each output and writes PDF
// files into a folder of the test.
class AccountStatementWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before company is dereferenced.
        if (IsSkipped() || HasFatalFailure())
            return;
        c = std::make_unique<TStatementCompany>(*company);
        SetCountryFormatSettings(QStringLiteral("EE"));
        // Noon on 30 June 2014, after the dates the tests book, so that no result depends on the
        // day the tests run.
        SetClockForTests(StWinDay(2014, 6, 30) + EncodeTime(12, 0, 0, 0));
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        // Collects message texts in the list the tests compare. The hook captures this fixture, so
        // TearDown has to remove it before the fixture goes.
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        host.PrivateFolder = dir.path() + QLatin1Char('/');
        host.Rules = company->Rules;
        host.IsFirstOpenInRun = [](const QString&) { return true; };
        // Every output is recorded, but only "PDF" renders the report. Tests that need just the
        // figures or the fact of a run use "P", which leaves no file.
        host.Output = [this](TForm*, TppReport& report, const QString& destination, QWidget*) {
            destinations << destination;
            if (destination == QLatin1String("PDF"))
                PrintPdf(report);
        };
    }
    void TearDown() override
    {
        SetMessageWindowHook({});
        SetProgramFolderForTests({});
        ResetClockForTests();
        ReportCompanyTest::TearDown();
    }

    // Prints without a dialog to a fixed file name, so a later print in the same test replaces the
    // earlier one; read the text with PdfText before printing again.
    void PrintPdf(TppReport& report)
    {
        report.DeviceType = ppDevice::PDF;
        report.ShowPrintDialog = false;
        report.TextFileName = dir.filePath(QStringLiteral("report.pdf"));
        report.Print();
    }

    // Works for both window types because they share these control names. Partner 0 sets a null
    // key, which is how a test opens a window with no partner chosen.
    template <class TWindow>
    std::unique_ptr<TWindow> Open(int partner, TDateTime from = WinF, TDateTime to = WinT)
    {
        auto window = std::make_unique<TWindow>(nullptr, Db(), host);
        // The returned unique_ptr owns the window, so closing may only hide it; a close that also
        // freed it would end in a second delete.
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->datFrom->SetDate(from);
        window->datTo->SetDate(to);
        window->edtCustomers->SetKeyValue(partner ? QVariant(partner) : QVariant());
        window->edtCurrencies->SetKeyValue(company->Eur);
        return window;
    }

    // Needs the pdftotext program on the path. If it does not start or takes over 30 seconds, the
    // expectation fails and the comparison goes on with whatever text was read.
    QString PdfText()
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // A customer with the worked example, a long document number, a prepayment used in the period and
    // payments through the bank and the cash desk.
    int Customer()
    {
        const int p = c->Partner(QStringLiteral("Kask OÜ"), 0);
        // Dated the day before the period but partly paid within it: 60 of 100 on 10 March leaves
        // 40 open.
        const TDebtDocument old = c->Document(p, WinF - 1, WinF + 10, 100);
        c->Settle(old, StWinDay(2014, 3, 10), 60);
        c->ThroughBank();
        c->Document(p, WinF, WinF + 10, 50, false, 10);
        const int pre = c->Prepayment(p, StWinDay(2014, 3, 2), 200, true, StWinDay(2014, 3, 2));
        const TDebtDocument used = c->Document(p, StWinDay(2014, 3, 15), 0, 50);
        // Sets the number directly in the table after booking, so that the printout has to fit 16
        // characters in its number column.
        Db().Execute(QStringLiteral("UPDATE INVOICES SET BILLNR = 'LONG-NUMBER-0001' WHERE ID = ?"),
                     {used.DocId});
        c->Use(pre, StWinDay(2014, 3, 20), -50);
        c->Settle(used, StWinDay(2014, 3, 20), 50);
        c->ThroughCash();
        return p;
    }

    std::unique_ptr<TStatementCompany> c;
    QTemporaryDir dir;
    TReportHost host;
    QStringList messages, destinations;
};

// Both printouts read back as text, and a statement whose item with many payments runs over a page:
// its payments count once in the total, and a second print of the same report shows the same figures.
TEST_P(AccountStatementWindowTest, PrintoutsMatchTheirGoldenText)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the printouts do not depend on the engine";
    {
        auto w = Open<TfrmSalesDebIncomeReport>(Customer());
        w->OutputClick(QStringLiteral("PDF"));
        ExpectReportGolden(PdfText(), QStringLiteral("statementCustomer.txt"));
        // 70 is the 60 settled on the first document and the 10 on the second; the 50 settled on
        // the third is offset by the 50 drawn from the prepayment, leaving 70.
        EXPECT_DOUBLE_EQ(w->Statement.TotalPaid, 70 + 50 - 50);
        // Open at the end: 100 - 60 = 40, 50 - 10 = 40 and 50 - 50 = 0, less the unused prepayment
        // 200 - 50 = 150, which gives -70 in the customer's favour.
        EXPECT_DOUBLE_EQ(w->Statement.Closing, 40 + 40 + 0 - 150);
    }
    {
        const int t = c->Partner(QStringLiteral("Maksuamet"), 1);
        c->TaxCollector(t);
        const TDebtDocument old = c->TaxDebt(t, StWinDay(2014, 2, 1), StWinDay(2014, 2, 20), 500);
        c->Settle(old, StWinDay(2014, 3, 12), 200);
        c->ThroughBank();
        const TDebtDocument now = c->TaxDebt(t, StWinDay(2014, 3, 15), StWinDay(2014, 4, 20), 100);
        c->Settle(now, WinT, 60);
        auto w = Open<TfrmPurchaseDebIncomeReport>(t);
        w->OutputClick(QStringLiteral("PDF"));
        EXPECT_EQ(w->Mode, TStatementSide::TaxCollector);
        ExpectReportGolden(PdfText(), QStringLiteral("statementTaxCollector.txt"));
    }
    {
        const int v = c->Partner(QStringLiteral("Tarnija OÜ"), 1);
        for (int i = 0; i < 3; ++i)
            c->Document(v, StWinDay(2014, 2, 1 + i), 0, 10 + i, true);
        const TDebtDocument many = c->Document(v, StWinDay(2014, 2, 10), 0, 1000, true);
        // The remainder is taken before the addition, so the 70 payments fall on 1 to 28 March,
        // all within the period: three on each of the first 14 days and two on each of the others.
        // Together they pay 700 of the 1000.
        for (int i = 0; i < 70; ++i)
            c->Settle(many, WinF + i % 28, 10);
        auto w = Open<TfrmPurchaseDebIncomeReport>(v);
        w->OutputClick(QStringLiteral("PDF"));
        EXPECT_EQ(w->Mode, TStatementSide::Vendor);
        const QString first = PdfText();
        ExpectReportGolden(first, QStringLiteral("statementVendorPageBreak.txt"));
        EXPECT_DOUBLE_EQ(w->Statement.TotalPaid, 700);
        // The three small bills stay unpaid at 10, 11 and 12, and the large one keeps 1000 - 700 =
        // 300, so 333 in all.
        EXPECT_DOUBLE_EQ(w->Statement.Closing, 10 + 11 + 12 + 300);
        // Prints the window's report object again without a new run. It bypasses the host, so the
        // destinations below still number three, one for each OutputClick.
        PrintPdf(*w->ppDeb);
        EXPECT_EQ(PdfText(), first);
    }
    EXPECT_EQ(destinations, QStringList(3, QStringLiteral("PDF")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// No partner, and a start on the end of the last archived period, are refused with their messages and
// leave the window usable; the day after the archive end runs.
TEST_P(AccountStatementWindowTest, RefusalsLeaveTheWindowUsable)
{
    const int p = Customer();
    // Marks 2013 as archived, which makes 31 December 2013 the last archived day and 1 January
    // 2014 the earliest start accepted.
    Db().Execute(QStringLiteral("UPDATE PERIODS SET TRANSACTIONID = 1 WHERE CODE = '2013'"));
    auto w = Open<TfrmSalesDebIncomeReport>(0);
    w->OutputClick(QStringLiteral("P"));
    auto v = Open<TfrmPurchaseDebIncomeReport>(0);
    v->OutputClick(QStringLiteral("P"));
    w->edtCustomers->SetKeyValue(p);
    w->datFrom->SetDate(StWinDay(2013, 12, 31));
    w->OutputClick(QStringLiteral("P"));
    // A refused run must stop before it reaches the host, so none of the three attempts leaves a
    // destination.
    EXPECT_TRUE(destinations.isEmpty());
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Please select customer"), QStringLiteral("Please select vendor"),
                           QStringLiteral("Period start date must be greater than finish date of the "
                                          "last archived period (31.12.2013)")}));
    EXPECT_FALSE(w->Busy());
    EXPECT_TRUE(w->btnCancel->isEnabled());
    w->datFrom->SetDate(StWinDay(2014, 1, 1));
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(destinations, QStringList{QStringLiteral("P")});
    EXPECT_EQ(messages.size(), 3);
}

// A partner with nothing in the period: the no-data message; an empty currency takes the base one.
TEST_P(AccountStatementWindowTest, NoDataAndTheDefaultCurrency)
{
    const int p = c->Partner(QStringLiteral("Quiet"), 0);
    auto w = Open<TfrmSalesDebIncomeReport>(p);
    // Open has set the euro, so the key is cleared here to make the run fill in the base currency
    // itself.
    w->edtCurrencies->SetKeyValue(QVariant());
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(w->Statement.Empty());
    EXPECT_EQ(w->edtCurrencies->KeyValue().toInt(), company->Eur);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No data found for this report")});
}

// One purchase window follows the partner's kind at each run: a vendor's bills, then a tax collector's
// debts.
TEST_P(AccountStatementWindowTest, PurchaseModeFollowsThePartner)
{
    const int v = c->Partner(QStringLiteral("Tarnija"), 1), t = c->Partner(QStringLiteral("Maksuamet"), 1);
    c->TaxCollector(t);
    c->Document(v, StWinDay(2014, 3, 3), 0, 25, true);
    c->TaxDebt(t, StWinDay(2014, 3, 4), StWinDay(2014, 3, 20), 75);
    const int customer = c->Partner(QStringLiteral("Ostja"), 0);
    auto w = Open<TfrmPurchaseDebIncomeReport>(v);
    // The list offers vendors and tax collectors, no customer.
    EXPECT_EQ(w->edtCustomers->Text(), QStringLiteral("Tarnija"));
    w->edtCustomers->SetKeyValue(customer);
    // A key that is not in the list shows no text, which is how the test sees that customers are
    // left out.
    EXPECT_EQ(w->edtCustomers->Text(), QString());
    w->edtCustomers->SetKeyValue(v);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(w->Mode, TStatementSide::Vendor);
    EXPECT_DOUBLE_EQ(w->Statement.Closing, 25);
    w->edtCustomers->SetKeyValue(t);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(w->Mode, TStatementSide::TaxCollector);
    EXPECT_DOUBLE_EQ(w->Statement.Closing, 75);
}

// A run whose n-th statement fails leaves the window idle and closable, and the next run whole; closing
// drops the run's tables.
TEST_P(AccountStatementWindowTest, RunFailingAtAnyStatementLeavesTheWindowUsable)
{
    // One good run first gives the closing balance and item count that the run after the failures
    // has to reproduce.
    auto w = Open<TfrmSalesDebIncomeReport>(Customer());
    w->OutputClick(QStringLiteral("P"));
    const double closing = w->Statement.Closing;
    const size_t items = w->Statement.Kaive.size();
    ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->OutputClick(QStringLiteral("P")); });
    EXPECT_DOUBLE_EQ(w->Statement.Closing, closing);
    EXPECT_EQ(w->Statement.Kaive.size(), items);
    const auto tables = [&] {
        int n = 0;
        for (const QString& name : Db().GetTableNames(QStringLiteral("memory")))
            n += name.contains(QStringLiteral("_PAIMENTDETAILS_"), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(tables(), 0) << "a run writes no memory table";
    EXPECT_TRUE(w->Close());
    EXPECT_EQ(tables(), 0);
}

// Enter walks from the partner to the currency, Enter or Tab from the currency to Start.
TEST_P(AccountStatementWindowTest, EnterWalksToStart)
{
    auto w = Open<TfrmSalesDebIncomeReport>(0);
    w->show();
    // Qt reports a focus widget only for the active window, so without this the focus checks below
    // would see none.
    QApplication::setActiveWindow(w.get());
    // The look-ups may hold focus in an inner editor, so a focused descendant counts as the
    // control itself.
    const auto focused = [](QWidget* widget) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == widget || widget->isAncestorOf(focus));
    };
    // The key varies only in the second step, from currency to Start; the first step is Enter in
    // both rounds. Keys go straight to PreviewKey, whose true result means the window handled
    // them.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        w->edtCustomers->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        EXPECT_TRUE(w->PreviewKey(&enter));
        EXPECT_TRUE(focused(w->edtCurrencies));
        QKeyEvent next(QEvent::KeyPress, key, Qt::NoModifier);
        EXPECT_TRUE(w->PreviewKey(&next));
        EXPECT_TRUE(focused(w->btnOK));
    }
    QApplication::setActiveWindow(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountStatementWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
