#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/zip/uZip.h"
#include "app/uMainHelpers.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fBilansiKirjeldus.h"
#include "reports/statements/fProfit3.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixtureStatements.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QAction>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

TDateTime StatementDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The statement windows on the report company with its statement layouts; the host records each
// output and writes PDF and spreadsheet files into a folder of the test.
class StatementWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        layouts = std::make_unique<TStatementLayouts>(*company);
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

    QString PdfText() { return out.PdfText(); }

    // The text against its golden file (tests/app/reports/golden/<name>.txt); ZOLBEK_UPDATE_GOLDEN
    // writes the file instead.
    void ExpectGolden(const QString& text, const QString& name) { ExpectReportGolden(text, name); }

    QMap<QString, QString> SheetCells() { return out.SheetCells(); }

    std::unique_ptr<TStatementLayouts> layouts;
    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    QStringList &messages = out.messages, &destinations = out.destinations;
};

// With a comparison the comparison column comes first; Z, not zero only at the main date, is blank in
// the comparison column.
TEST_P(StatementWindowTest, BalanceSheetWithComparisonPrints)
{
    TStatementLayouts::Tie(*company, QStringLiteral("9_1"), layouts->Balance[QStringLiteral("Z")]);
    auto w = Open<TfrmBalance3>();
    w->edtDate1->SetDate(StatementDay(2014, 6, 30));
    w->edtDate2->SetDate(StatementDay(2013, 12, 31));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectGolden(PdfText(), QStringLiteral("BalanceSheetComparison.txt"));
}

TEST_P(StatementWindowTest, IncomeStatementWithoutDigitsPrints)
{
    auto w = Open<TfrmProfit3>();
    w->datFrom->SetDate(StatementDay(2014, 1, 1));
    w->datTo->SetDate(StatementDay(2014, 6, 30));
    w->edtRounding->setCurrentIndex(1);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectGolden(PdfText(), QStringLiteral("IncomeStatementWithoutDigits.txt"));
}

// The picker's comparison presets fill the comparison dates.
TEST_P(StatementWindowTest, PickerFillsTheComparisonDates)
{
    auto b = Open<TfrmBalance3>();
    auto p = Open<TfrmProfit3>();
    bool balance = false, income = false;
    for (int i = 0; i < b->cbQuickPeriod->count(); ++i) {
        b->cbQuickPeriod->setCurrentIndex(i);
        b->QuickPeriod->ApplyChoice();
        balance = balance || b->edtDate2->Date() != EmptyDate;
    }
    for (int i = 0; i < p->cbQuickPeriod->count(); ++i) {
        p->cbQuickPeriod->setCurrentIndex(i);
        p->QuickPeriod->ApplyChoice();
        income = income || p->edtDateTo2->Date() != EmptyDate;
    }
    EXPECT_TRUE(balance);
    EXPECT_TRUE(income);
    // Escape does not close a statement window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    b->Show();
    EXPECT_FALSE(b->PreviewKey(&escape));
    EXPECT_TRUE(b->Visible());
}

// The detailed spreadsheet lists the accounts and, after them, one row per profit account.
TEST_P(StatementWindowTest, DetailedSpreadsheetHoldsTheProfitRows)
{
    auto w = Open<TfrmBalance3>();
    w->edtDate1->SetDate(StatementDay(2014, 6, 30));
    w->chkDetails->setChecked(true);
    w->OutputClick(QStringLiteral("EXCEL"));
    const QMap<QString, QString> cells = SheetCells();
    QStringList codes;
    for (int row = 2; cells.contains(QStringLiteral("A%1").arg(row)); ++row)
        codes << cells[QStringLiteral("A%1").arg(row)];
    EXPECT_EQ(codes.join(QLatin1Char(' ')), QStringLiteral("9A1 9A2 9_1 9L1 9P1 9P2"));
    // Without a comparison the comparison column is hidden: code, name, amount, line.
    EXPECT_EQ(cells.value(QStringLiteral("C6")).toDouble(), 279.45);
    EXPECT_EQ(cells.value(QStringLiteral("C7")).toDouble(), 600);
    EXPECT_EQ(cells.value(QStringLiteral("D7")), QStringLiteral("Line P2"));
}

// A click on an account line lists its entries, which add up to the account's amount.
TEST_P(StatementWindowTest, AccountClickListsItsEntries)
{
    auto w = Open<TfrmBalance3>();
    w->edtDate1->SetDate(StatementDay(2014, 6, 30));
    w->btnOKClick();
    ASSERT_EQ(destinations.size(), 1);
    TQuery& accounts = *w->tblAccounts;
    accounts.First();
    while (!accounts.Eof() &&
           accounts.FieldByName(QStringLiteral("ACCOUNTCODE"))->AsString() != QLatin1String("9A1"))
        accounts.Next();
    ASSERT_FALSE(accounts.Eof());
    const double amount = accounts.FieldByName(QStringLiteral("SUMMA2"))->AsFloat();
    TppDrillDownInfo click;
    click.SubReport = QStringLiteral("subEntries");
    click.RecNo = accounts.RecNo();
    w->Layout->OnDrillDown(click);
    double sum = 0;
    int count = 0;
    for (w->tblDetails->First(); !w->tblDetails->Eof(); w->tblDetails->Next(), ++count)
        sum += w->tblDetails->FieldByName(QStringLiteral("SUMMA2"))->AsFloat();
    EXPECT_EQ(count, 5);
    EXPECT_NEAR(sum, amount, 0.001);
    EXPECT_NEAR(amount, 1800, 0.001);
}

// A run failing at any of its statements leaves the window ready for the next Start.
TEST_P(StatementWindowTest, FailingRunLeavesTheWindowUsable)
{
    auto w = Open<TfrmBalance3>();
    w->edtDate1->SetDate(StatementDay(2014, 6, 30));
    int statements = 0;
    w->Rules.OnStatement = [&statements](const QString&, const QVariantList&) { ++statements; };
    w->edtDate2->SetDate(StatementDay(2013, 12, 31));
    w->btnOKClick();
    ASSERT_GT(statements, 1);
    ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->btnOKClick(); });
    EXPECT_EQ(destinations, (QStringList{QString(), QString()}));
}

// Refusals end the run with their message and nothing goes out.
TEST_P(StatementWindowTest, RefusalsShowTheirMessage)
{
    AddStatementLine(Db(), 1, QStringLiteral("X1"), ltFormula, QStringLiteral("#X2"));
    AddStatementLine(Db(), 1, QStringLiteral("X2"), ltFormula, QStringLiteral("#X1"));
    auto w = Open<TfrmBalance3>();
    w->edtDate1->SetDate(StatementDay(2014, 6, 30));
    EXPECT_THROW(w->btnOKClick(), EAbort);
    EXPECT_FALSE(w->Busy());
    w->edtDate1->SetDate(StatementDay(2015, 6, 30));
    w->btnOKClick();
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = NULL WHERE ID = ?"),
                 {company->Account.at(QStringLiteral("9A1"))});
    w->btnOKClick();
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Error found in the balance sheet form"),
                           QStringLiteral("No appropriate fiscal year found for the date"),
                           QStringLiteral("Please check the account table for report descriptions.")}));
    EXPECT_TRUE(destinations.isEmpty());

    auto p = Open<TfrmProfit3>();
    p->datFrom->SetDate(StatementDay(2013, 12, 1));
    p->datTo->SetDate(StatementDay(2014, 1, 31));
    p->btnOKClick();
    EXPECT_EQ(messages.last(), QStringLiteral("Period can not exceed financial years"));
    EXPECT_TRUE(destinations.isEmpty());
}

// Each layout list and its line editor show their own help topic (the Help button and F1); the
// editor saves on Ctrl+S and F10 and cancels on Escape.
TEST_P(StatementWindowTest, LayoutWindowsHelpAndKeys)
{
    const struct {
        int ReportId;
        const char* List;
        const char* Editor;
    } cases[] = {
        {slBalanceSheet, "37", "45"}, {slIncomeStatement, "45", "45"}, {slCashFlow, "810081", "810081"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ReportId);
        TfrmBilansiKirjeldus list(nullptr, Db(), c.ReportId);
        list.SetDefaultCloseAction(TCloseAction::caHide);
        EXPECT_EQ(list.HelpTopic(), QLatin1String(c.List));
        auto* f1 = list.findChild<QAction*>(QStringLiteral("runHelp"));
        ASSERT_NE(f1, nullptr);
        EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
        EXPECT_NE(list.findChild<QPushButton*>(QStringLiteral("btnHelp")), nullptr);
        const int before = Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt();
        bool ran = false;
        list.RunEditor = [&](TfrmBilansikirjeldus_detail& e) {
            ran = true;
            EXPECT_EQ(e.HelpTopic(), QLatin1String(c.Editor));
            EXPECT_NE(e.btnHelp, nullptr);
            const auto key = [&e](const char* name) {
                auto* action = e.findChild<QAction*>(QLatin1String(name));
                return action ? action->shortcut() : QKeySequence();
            };
            EXPECT_EQ(key("runHelp"), QKeySequence(Qt::Key_F1));
            EXPECT_EQ(key("actSave"), QKeySequence(Qt::CTRL | Qt::Key_S));
            EXPECT_EQ(key("actSaveF10"), QKeySequence(Qt::Key_F10));
            ASSERT_EQ(key("actCancel"), QKeySequence(Qt::Key_Escape));
            e.findChild<QAction*>(QStringLiteral("actCancel"))->trigger();
            EXPECT_FALSE(e.Saved);
        };
        list.ToolbarButton975Click();
        EXPECT_TRUE(ran);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt(), before);
    }
}

// The line editor: the locks on opening, every problem of a save shown at once with nothing written,
// then a save that passes.
TEST_P(StatementWindowTest, LineEditorLocksAndSaves)
{
    TfrmBilansiKirjeldus list(nullptr, Db(), slBalanceSheet);
    list.SetDefaultCloseAction(TCloseAction::caHide);
    std::function<void(TfrmBilansikirjeldus_detail&)> step;
    list.RunEditor = [&](TfrmBilansikirjeldus_detail& editor) { step(editor); };

    // A1: tied to accounts (type locked) and used in AT's formula (code locked).
    ASSERT_TRUE(list.queLines->Locate(QStringLiteral("NR"), QStringLiteral("A1"), 0));
    step = [](TfrmBilansikirjeldus_detail& e) {
        EXPECT_FALSE(e.edtType->isEnabled());
        EXPECT_FALSE(e.edtCode->isEnabled());
        EXPECT_FALSE(e.edtFormula->isEnabled()); // not a formula line of the balance sheet
        e.btnCancelClick();
    };
    list.btnEditClick();

    const int before = Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt();
    step = [](TfrmBilansikirjeldus_detail& e) {
        e.edtType->setCurrentIndex(2);
        e.edtTypeChange();
        e.edtFormula->setText(QStringLiteral("#A1*#99"));
        e.edtCode->setText(QStringLiteral("A1"));
        e.btnSaveClick();
        EXPECT_FALSE(e.Saved);
        e.edtCode->setText(QStringLiteral("N1"));
        e.edtFormula->setText(QStringLiteral("#A1+#A2"));
        e.btnSaveClick();
        EXPECT_TRUE(e.Saved);
    };
    list.ToolbarButton975Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("This code already exists. Please enter some other code\n"
                                          "Incorrect arithmetical shift found in the formula\n"
                                          "Rida 99 not found. Incorrect formula."));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from REPORTDESCS")).toInt(), before + 1);
    EXPECT_EQ(list.FocusedLine().Nr, QStringLiteral("N1"));
    EXPECT_EQ(list.FocusedLine().Formula.trimmed(), QStringLiteral("#A1+#A2"));

    // Deleting a line tied to accounts and used in a formula shows both refusals.
    messages.clear();
    ASSERT_TRUE(list.queLines->Locate(QStringLiteral("NR"), QStringLiteral("A1"), 0));
    list.ToolbarButton977Click();
    EXPECT_EQ(
        messages,
        (QStringList{QStringLiteral("Selected record is in use in the chart of accounts. Can not delete"),
                     QStringLiteral("Selected record is in use in the formula AT line. Can not delete"),
                     QStringLiteral("Selected record is in use in the formula N1 line. Can not delete")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
