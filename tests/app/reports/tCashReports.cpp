#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "reports/statements/fCashBookReport.h"
#include "reports/statements/fCashFlowDescription.h"
#include "reports/statements/fCashFlowReport.h"
#include "reports/statements/fCashRevenueReport.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/support/tReportFixtureCash.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using K = TReportCompany;
using PL = TCashFlowBooks::TPayLine;

// The cash report windows on the report company with its cash-flow layout and a year of cash
// movements; the host records each output and prints PDFs into a folder of the test.
class CashReportWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
        Post();
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(K::Day(2014, 6, 30) + EncodeTime(12, 0, 0, 0));
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        TModalHub::Reset();
        host.PrivateFolder = dir.path() + QLatin1Char('/');
        host.Rules = company->Rules;
        host.IsFirstOpenInRun = [](const QString&) { return true; };
        host.Output = [this](TForm*, TppReport& report, const QString& destination, QWidget* grid) {
            destinations << destination;
            if (destination == QLatin1String("PDF")) {
                report.DeviceType = ppDevice::PDF;
                report.ShowPrintDialog = false;
                report.TextFileName = dir.filePath(QStringLiteral("report.pdf"));
                report.Print();
            } else if (destination == QLatin1String("EXCEL")) {
                static_cast<TDBGrid*>(grid)->ExportToXlsx(dir.filePath(QStringLiteral("report.xlsx")));
            }
        };
    }
    void TearDown() override
    {
        SetMessageWindowHook({});
        SetProgramFolderForTests({});
        ResetClockForTests();
        TModalHub::Reset();
        // The runs' tables live in the program's memory database: gone as the windows would leave it.
        if (company) {
            DropCashFlowTables(Db());
            DropCashRevenueTables(Db());
        }
        ReportCompanyTest::TearDown();
    }

    void Post()
    {
        books->Batch("P", K::Day(2013, 12, 1), {{"KC", 500, 0}, {"KL", 0, 500}});
        books->Batch("P", K::Day(2014, 2, 1),
                     {{"KC", 0, 33.33}, {"KE", 11.11, 0}, {"KE", 11.11, 0}, {"KE", 11.11, 0}});
        books->Batch("P", K::Day(2014, 2, 2), {{"KB", 2000, 0}, {"KL", 0, 2000}});
        const auto inv = books->Document(false, K::Day(2014, 3, 1), {{"KR", 1000, 200}});
        std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, 600}};
        books->Payment(K::Day(2014, 3, 5), books->Bank, true, pay, books->Customer, QStringLiteral("B1"));
        books->Document(true, K::Day(2014, 4, 1), {{"KE", 10, 2}}, 12);
    }

    std::unique_ptr<TfrmCashFlowReport> OpenFlow()
    {
        auto w = std::make_unique<TfrmCashFlowReport>(nullptr, Db(), host);
        w->SetDefaultCloseAction(TCloseAction::caHide);
        w->datFrom->SetDate(K::Day(2014, 1, 1));
        w->datTo->SetDate(K::Day(2014, 6, 30));
        return w;
    }

    QString PdfText()
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::unique_ptr<TCashFlowBooks> books;
    QTemporaryDir dir;
    TReportHost host;
    QStringList messages, destinations;
};

// Both layouts: in thousands with the "1 000 " label and a rate, and in detail with the rows under
// their lines and the cash accounts at the end.
TEST_P(CashReportWindowTest, CashFlowLayoutsPrint)
{
    auto w = OpenFlow();
    w->edtRounding->setCurrentIndex(crThousands);
    w->edtRate->setText(QStringLiteral("0.5"));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QString summary = PdfText();
    EXPECT_TRUE(summary.contains(QStringLiteral("1 000 EUR"))) << summary.toStdString();
    ExpectReportGolden(summary, QStringLiteral("cashFlowThousands.txt"));

    w->edtRounding->setCurrentIndex(crNone);
    w->edtRate->setText(QStringLiteral("1"));
    w->edtType->setCurrentIndex(1);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectReportGolden(PdfText(), QStringLiteral("cashFlowDetailed.txt"));
    EXPECT_EQ(destinations, (QStringList{QStringLiteral("PDF"), QStringLiteral("PDF")}));
}

TEST_P(CashReportWindowTest, CashFlowStartRefusals)
{
    auto w = OpenFlow();
    w->datTo->SetDate(EmptyDate);
    w->btnOKClick();
    w->datTo->SetDate(K::Day(2015, 1, 31));
    w->btnOKClick();
    w->datTo->SetDate(K::Day(2014, 6, 30));
    for (const char* rate : {"0", "-2"}) {
        w->edtRate->setText(QLatin1String(rate));
        w->btnOKClick();
    }
    w->edtRate->setText(QStringLiteral("1"));
    // The day the archived period ends is refused; the day after is taken.
    w->LastArchivedEnd = [] { return K::Day(2014, 1, 1); };
    w->btnOKClick();
    w->LastArchivedEnd = [] { return K::Day(2013, 12, 31); };
    Db().Execute(QStringLiteral("UPDATE REPORTDESCS SET FORMULA = '#S+#NONE' WHERE ID = ?"),
                 {books->Line.at(QStringLiteral("F"))});
    EXPECT_THROW(w->btnOKClick(), EAbort);
    EXPECT_FALSE(w->Busy());
    EXPECT_EQ(
        messages,
        (QStringList{QStringLiteral("Please fill in all date fields for the report"),
                     QStringLiteral("Period can not exceed financial years"),
                     QStringLiteral("The rate must be greater than zero"),
                     QStringLiteral("The rate must be greater than zero"),
                     QStringLiteral("Period start date must be greater than finish date of the last archived "
                                    "period (") +
                         DateToStr(K::Day(2014, 1, 1)) + QStringLiteral(")"),
                     QStringLiteral("Error found in the cashflow description formula")}));
    EXPECT_TRUE(destinations.isEmpty());
    // A rate that is no number becomes 1.
    w->edtRate->setText(QStringLiteral("abc"));
    w->edtRatePropertiesValidate();
    EXPECT_EQ(w->edtRate->text(), QStringLiteral("1"));
}

// A run failing at any of its statements leaves the window ready for the next Start.
TEST_P(CashReportWindowTest, FailingCashFlowRunLeavesTheWindowUsable)
{
    auto w = OpenFlow();
    int statements = 0;
    w->Rules.OnStatement = [&statements](const QString&, const QVariantList&) { ++statements; };
    w->btnOKClick();
    ASSERT_GT(statements, 40);
    ExpectFailedStatementsLeaveTheWindowUsable(
        *w, [&] { w->btnOKClick(); }, 7);
    EXPECT_EQ(destinations, (QStringList{QString(), QString()}));
}

// The layout list over layout 2: the reserved lines stay out of the editor; a line with accounts
// keeps its type and cannot be deleted.
TEST_P(CashReportWindowTest, CashFlowLayoutListGuardsItsLines)
{
    TfrmCashFlowDescription list(nullptr, Db());
    list.SetDefaultCloseAction(TCloseAction::caHide);
    EXPECT_EQ(list.Name(), QStringLiteral("frmCashFlowDescription"));
    int opened = 0;
    bool typeEnabled = true;
    list.RunEditor = [&](TfrmBilansikirjeldus_detail& editor) {
        ++opened;
        typeEnabled = editor.edtType->isEnabled();
    };
    for (const char* reserved : {" RAHA", "EI", "PUUDUB"}) {
        TModalHub::QueueAnswer(mrOk);
        ASSERT_TRUE(list.queLines->Locate(QStringLiteral("NR"), QLatin1String(reserved), 0));
        list.btnEditClick();
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList(3, QStringLiteral("Valitud rahavoo kirjelduse muutmine pole lubatud")));
    ASSERT_TRUE(list.queLines->Locate(QStringLiteral("NR"), QStringLiteral("S"), 0));
    list.btnEditClick();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(typeEnabled); // KR and KR2 are tied to S
    // S is tied to accounts and stands in the formula of F: both refusals.
    list.ToolbarButton977Click();
    EXPECT_EQ(
        messages,
        (QStringList{QStringLiteral("Selected record is in use in the chart of accounts. Can not delete"),
                     QStringLiteral("Selected record is in use in the formula (F line). Can not delete")}));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM REPORTDESCS WHERE ID = ?"),
                                 {books->Line.at(QStringLiteral("S"))})
                  .toInt(),
              1);
}

// Both layouts of the cash income and expenditure: by account with the account's sum, and one
// total per account; refusals first.
TEST_P(CashReportWindowTest, CashRevenueLayoutsPrint)
{
    auto w = std::make_unique<TfrmCashRevenueReport>(nullptr, Db(), host);
    w->SetDefaultCloseAction(TCloseAction::caHide);
    w->datFrom->SetDate(K::Day(2014, 1, 1));
    w->datTo->SetDate(K::Day(2014, 6, 30));
    EXPECT_EQ(w->edtOrder->currentIndex(), 1); // "Detail" at the first opening
    w->edtBank->SetKeyValue(books->Bank);
    w->edtCash->SetKeyValue(books->CashDesk);
    w->btnOKClick();
    w->edtBank->SetKeyValue(QVariant());
    w->edtCash->SetKeyValue(QVariant());
    w->LastArchivedEnd = [] { return K::Day(2014, 1, 1); };
    w->btnOKClick();
    w->LastArchivedEnd = [] { return K::Day(2013, 12, 31); };
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Cash account and bank account can not be selected at the same "
                                          "time"),
                           QStringLiteral("Period start date must be greater than finish date of the last "
                                          "archived period (") +
                               DateToStr(K::Day(2014, 1, 1)) + QStringLiteral(")")}));
    messages.clear();
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectReportGolden(PdfText(), QStringLiteral("cashRevenueDetail.txt"));
    w->edtOrder->setCurrentIndex(0);
    w->OutputClick(QStringLiteral("PDF"));
    ExpectReportGolden(PdfText(), QStringLiteral("cashRevenueSummary.txt"));
    // A period without movements has nothing to print.
    w->datFrom->SetDate(K::Day(2014, 6, 1));
    w->btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No data found for report")});
    EXPECT_EQ(destinations.size(), 2);
}

TEST_P(CashReportWindowTest, CashBookPrints)
{
    auto w = std::make_unique<TfrmCashBookReport>(nullptr, Db(), host);
    w->SetDefaultCloseAction(TCloseAction::caHide);
    w->datFrom->SetDate(K::Day(2014, 1, 1));
    w->datTo->SetDate(K::Day(2014, 6, 30));
    w->btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select cash account")});
    messages.clear();
    w->edtCash->SetKeyValue(books->CashDesk);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectReportGolden(PdfText(), QStringLiteral("cashBook.txt"));
    // The book ends on the desk account's balance.
    EXPECT_NEAR(w->Book.Ending, 500 - 33.33 - 12, 0.001);
    // Without lines: one empty line, a count of 0, the ending equal to the beginning.
    w->datFrom->SetDate(K::Day(2014, 6, 1));
    w->OutputClick(QStringLiteral("PDF"));
    ExpectReportGolden(PdfText(), QStringLiteral("cashBookEmpty.txt"));
    EXPECT_NEAR(w->Book.Ending, w->Book.Beginning, 0.001);
}

// The other two windows: a failing statement at any point leaves them ready for the next Start; the
// cash book refuses a period that starts inside the archive.
TEST_P(CashReportWindowTest, FailingRunsLeaveTheCashWindowsUsable)
{
    auto revenue = std::make_unique<TfrmCashRevenueReport>(nullptr, Db(), host);
    revenue->SetDefaultCloseAction(TCloseAction::caHide);
    auto book = std::make_unique<TfrmCashBookReport>(nullptr, Db(), host);
    book->SetDefaultCloseAction(TCloseAction::caHide);
    book->edtCash->SetKeyValue(books->CashDesk);
    for (TfrmReportWindow* w : std::initializer_list<TfrmReportWindow*>{revenue.get(), book.get()}) {
        w->datFrom->SetDate(K::Day(2014, 1, 1));
        w->datTo->SetDate(K::Day(2014, 6, 30));
        int statements = 0;
        w->Rules.OnStatement = [&statements](const QString&, const QVariantList&) { ++statements; };
        w->btnOKClick();
        ASSERT_GT(statements, 1);
        ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->btnOKClick(); });
    }
    EXPECT_EQ(destinations.size(), 4);
    book->LastArchivedEnd = [] { return K::Day(2014, 1, 1); };
    book->btnOKClick();
    EXPECT_EQ(messages.value(0),
              QStringLiteral("Period start date must be greater than finish date of the last "
                             "archived period (") +
                  DateToStr(K::Day(2014, 1, 1)) + QStringLiteral(")"));
    book->LastArchivedEnd = [] { return K::Day(2013, 12, 31); };
    book->btnOKClick();
    EXPECT_EQ(destinations.size(), 5);
}

// Choosing the base currency of the first day hides the rate and puts it back to 1.
TEST_P(CashReportWindowTest, BaseCurrencyHidesTheRate)
{
    auto w = OpenFlow();
    w->edtRate->setText(QStringLiteral("3"));
    w->edtRate->show();
    w->edtCurrencies->SetKeyValue(company->Eur);
    w->edtCurrenciesPropertiesChange();
    EXPECT_EQ(w->edtRate->text(), QStringLiteral("1"));
    EXPECT_FALSE(w->edtRate->isVisibleTo(w.get()));
    w->edtCurrencies->SetKeyValue(company->Usd);
    w->edtCurrenciesPropertiesChange();
    EXPECT_TRUE(w->edtRate->isVisibleTo(w.get()));
}

// Whether the focus is in a control (its inner edit counts).
bool CashFocusIn(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

// Enter in the window's key preview; answers whether the window took it.
bool CashPressKey(TForm& w, Qt::Key key, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    return w.PreviewKey(&event);
}

// A type chosen after the summary refills the picker (a chosen entry's dates would be applied; none is
// chosen after the refill, so the dates stay); after the detailed type it is left alone.
TEST_P(CashReportWindowTest, CashFlowTypeRefillsThePicker)
{
    auto w = OpenFlow();
    const int choices = w->cbQuickPeriod->count();
    ASSERT_GT(choices, 0);
    w->cbQuickPeriod->clear();
    w->edtType->setCurrentIndex(1);
    EXPECT_EQ(w->cbQuickPeriod->count(), choices);
    EXPECT_EQ(w->datFrom->Date(), K::Day(2014, 1, 1));
    EXPECT_EQ(w->datTo->Date(), K::Day(2014, 6, 30));
    w->cbQuickPeriod->clear();
    w->edtType->setCurrentIndex(0);
    EXPECT_EQ(w->cbQuickPeriod->count(), 0);
    // Summary again: the next change refills.
    w->edtType->setCurrentIndex(1);
    EXPECT_EQ(w->cbQuickPeriod->count(), choices);
}

// Enter walks type, dates, rounding, currency, then the rate when it shows, else Start; a currency
// box that is off (one base currency) is passed by.
TEST_P(CashReportWindowTest, CashFlowEnterWalksToStart)
{
    auto w = OpenFlow();
    w->show();
    QApplication::setActiveWindow(w.get());
    const struct {
        bool CurrencyOn, Rate;
    } cases[] = {{true, false}, {true, true}, {false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(QStringLiteral("currency %1 rate %2").arg(k.CurrencyOn).arg(k.Rate).toStdString());
        w->edtCurrencies->setEnabled(true);
        w->edtCurrencies->SetKeyValue(k.Rate ? company->Usd : company->Eur);
        w->edtCurrenciesPropertiesChange();
        w->edtCurrencies->setEnabled(k.CurrencyOn);
        w->edtType->setFocus();
        std::vector<QWidget*> walk = {w->datFrom, w->datTo, w->edtRounding};
        if (k.CurrencyOn)
            walk.push_back(w->edtCurrencies);
        if (k.Rate)
            walk.push_back(w->edtRate);
        walk.push_back(w->btnOK);
        for (QWidget* next : walk) {
            EXPECT_TRUE(CashPressKey(*w, Qt::Key_Return));
            EXPECT_TRUE(CashFocusIn(next)) << next->objectName().toStdString();
        }
    }
    QApplication::setActiveWindow(nullptr);
}

TEST_P(CashReportWindowTest, CashRevenueEnterWalksToStart)
{
    auto w = std::make_unique<TfrmCashRevenueReport>(nullptr, Db(), host);
    w->SetDefaultCloseAction(TCloseAction::caHide);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->datFrom->setFocus();
    for (QWidget* next : std::initializer_list<QWidget*>{w->datTo, w->edtAccounts, w->edtOrder, w->btnOK}) {
        EXPECT_TRUE(CashPressKey(*w, Qt::Key_Return));
        EXPECT_TRUE(CashFocusIn(next)) << next->objectName().toStdString();
    }
    // Start takes Enter itself.
    EXPECT_FALSE(CashPressKey(*w, Qt::Key_Return));
    QApplication::setActiveWindow(nullptr);
}

// In the cash desk, Enter or Tab goes on to Start once a desk is chosen; without one, and on another
// key, the list drops down. Enter walks the dates to the desk.
TEST_P(CashReportWindowTest, CashBookDeskKeys)
{
    auto w = std::make_unique<TfrmCashBookReport>(nullptr, Db(), host);
    w->SetDefaultCloseAction(TCloseAction::caHide);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->datFrom->setFocus();
    EXPECT_TRUE(CashPressKey(*w, Qt::Key_Return));
    EXPECT_TRUE(CashFocusIn(w->datTo));
    EXPECT_TRUE(CashPressKey(*w, Qt::Key_Return));
    EXPECT_TRUE(CashFocusIn(w->edtCash));
    const struct {
        Qt::Key Key;
        const char* Text;
        bool Desk;
        bool Handled, Dropped, ToStart;
    } cases[] = {{Qt::Key_Return, "", false, true, true, false}, {Qt::Key_Tab, "", false, true, true, false},
                 {Qt::Key_F, "f", false, false, true, false},    {Qt::Key_Down, "", true, false, true, false},
                 {Qt::Key_Return, "", true, true, false, true},  {Qt::Key_Tab, "", true, true, false, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(k.Key)).arg(k.Desk).toStdString());
        w->edtCash->SetKeyValue(k.Desk ? QVariant(books->CashDesk) : QVariant());
        w->edtCash->setFocus();
        EXPECT_EQ(CashPressKey(*w, k.Key, QLatin1String(k.Text)), k.Handled);
        EXPECT_EQ(w->edtCash->DroppedDown(), k.Dropped);
        EXPECT_EQ(CashFocusIn(w->btnOK), k.ToStart);
        if (w->edtCash->DroppedDown())
            w->edtCash->CloseUp(false);
    }
    QApplication::setActiveWindow(nullptr);
}

// The layout list stores its columns in the balance sheet list's file when it closes; the editor of a
// new line keeps its place under "CashFlowDescription", the editor of an existing line does not.
TEST_P(CashReportWindowTest, CashFlowLayoutListKeepsItsFiles)
{
    const QString folder = dir.path() + QLatin1Char('/');
    TfrmCashFlowDescription list(nullptr, Db(), folder);
    list.SetDefaultCloseAction(TCloseAction::caHide);
    QSize opened;
    list.RunEditor = [&](TfrmBilansikirjeldus_detail& editor) {
        opened = editor.size();
        editor.resize(editor.action == QLatin1String("add") ? QSize(640, 420) : QSize(700, 480));
    };
    list.ToolbarButton975Click();
    list.ToolbarButton975Click();
    EXPECT_EQ(opened, QSize(640, 420));
    ASSERT_TRUE(list.queLines->Locate(QStringLiteral("NR"), QStringLiteral("S"), 0));
    list.btnEditClick();
    EXPECT_NE(opened, QSize(640, 420));
    {
        TMemIniFile forms(folder + QStringLiteral("forms2.ini"));
        EXPECT_EQ(forms.ReadInteger(QStringLiteral("CashFlowDescription"), QStringLiteral("Width"), 0), 640);
        EXPECT_FALSE(forms.SectionExists(QStringLiteral("frmBilansikirjeldus_detail")));
    }
    list.View->ColumnByField(QStringLiteral("FORMULA"))->SetVisible(false);
    EXPECT_TRUE(list.Close());
    TMemIniFile grid(folder + QStringLiteral("grid_bdescription.ini"));
    EXPECT_TRUE(grid.SectionExists(QStringLiteral("colCode")));
    EXPECT_FALSE(grid.ReadBool(QStringLiteral("colFormula"), QStringLiteral("Visible"), true));
    // Nothing is restored from it: the next list shows the designed columns.
    TfrmCashFlowDescription next(nullptr, Db(), folder);
    EXPECT_TRUE(next.View->ColumnByField(QStringLiteral("FORMULA"))->Visible());
}

INSTANTIATE_TEST_SUITE_P(Engines, CashReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
