// The three stock report windows on the report company, on both engines: their printouts read back
// as text against golden files, the spreadsheet export, and runs failing at any statement.

#include "app/frames/fReportWindow.h"
#include "app/uMainHelpers.h"
#include "app/uStockMoves.h"
#include "inventory/fInventoryReportWindows.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/support/tReportFixture.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace inventory_reports_test {

using K = TReportCompany;

// The text against tests/app/inventory/golden/<name>, as the other report goldens compare.
void ExpectInventoryGolden(const QString& text, const QString& name)
{
    // The shared helper looks names up in a folder two levels below tests/app, so the path climbs
    // twice before it goes down into the inventory goldens.
    ExpectReportGolden(text, QStringLiteral("../../inventory/golden/") + name);
}

// Each test runs against a fresh report company: Item, Receive and Issue write the stock, Open
// makes a window on it, and the window's output goes through host.Output instead of a printer or a
// dialog. What the window said is in messages, where it sent its output is in destinations, and
// the files themselves land in dir. The hooks set here capture the fixture, so TearDown has to
// take them away again.
class InventoryReportTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // A skip or a fatal failure in the base SetUp only leaves that function, so it is asked
        // for here; going on would use Db() and company without a company set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterStockReportWindows();
        RegisterStockReportWindows(); // twice is harmless
        // Printed dates and numbers follow these settings, and so do the expected messages the
        // tests build with DateToStr.
        SetCountryFormatSettings(QStringLiteral("EE"));
        // The clock stands still at noon on 30 June 2014, so nothing taken from today's date can
        // change a golden file from one day to the next.
        SetClockForTests(K::Day(2014, 6, 30) + EncodeTime(12, 0, 0, 0));
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        // Messages are collected instead of shown, so a refusal can be compared as text and no
        // window waits for an answer.
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        TModalHub::Reset();
        // QTemporaryDir::path() has no closing slash, and one is added so that a file name can be
        // put straight after the folder.
        host.PrivateFolder = dir.path() + QLatin1Char('/');
        host.Rules = company->Rules;
        host.IsFirstOpenInRun = [](const QString&) { return true; };
        // The destination is recorded before anything is written, so a test can tell a refused
        // run, which adds none, from one that reached its output. Destinations other than PDF and
        // EXCEL are only recorded. Both files have fixed names, so each output replaces the one
        // before and has to be read before the next.
        host.Output = [this](TForm*, TppReport& report, const QString& destination, QWidget* grid) {
            destinations << destination;
            if (destination == QLatin1String("PDF")) {
                report.DeviceType = ppDevice::PDF;
                // A print dialog would stop the test waiting for a user.
                report.ShowPrintDialog = false;
                report.TextFileName = dir.filePath(QStringLiteral("report.pdf"));
                report.Print();
            } else if (destination == QLatin1String("EXCEL")) {
                // The cast is not checked: a window that sends EXCEL must hand over a TDBGrid as
                // its grid.
                static_cast<TDBGrid*>(grid)->ExportToXlsx(dir.filePath(QStringLiteral("report.xlsx")));
            }
        };
        Db().Execute(QStringLiteral("insert into GROUPS (CODE, INFO, TYPEID) values ('GR', 'Group', 3)"));
        // Read straight after the insert, as another insert would replace the last id.
        group = int(Db().LastInsertId());
    }
    void TearDown() override
    {
        // googletest calls TearDown after a skipped or failed SetUp too, so these resets must also
        // work when nothing was set. They come before the base TearDown, which ends the company's
        // part.
        SetMessageWindowHook({});
        SetProgramFolderForTests({});
        ResetClockForTests();
        TModalHub::Reset();
        ReportCompanyTest::TearDown();
    }

    // Adds an item whose own stock fields are zero, so what a report shows for it must come from
    // its opening balance and its moves. The account goes into LOSSACCOUNTID, by which the
    // monitoring report groups. A balance date of 0 is stored as NULL, meaning no opening balance.
    // Returns the new item's id for Receive and Issue.
    int Item(const QString& code, const QString& unit, const QString& account, int groupId = 0,
             TDateTime balanceDate = 0, double balanceQuantity = 0, double balanceSum = 0, int method = 2)
    {
        Db().Execute(QStringLiteral(
                         "insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, LOSSACCOUNTID, GROUPID, "
                         "BALANCEDATE, BALANCEQUANTITY, BALANCESUM, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE) "
                         "values (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
                     {code, QStringLiteral("Item ") + code, unit, method, company->Account.at(account),
                      groupId, balanceDate > 0 ? QVariant(DateToIsoText(balanceDate)) : QVariant(),
                      balanceQuantity, balanceSum});
        return int(Db().LastInsertId());
    }
    // The value is that of the whole line, and the unit price is worked out from it: 5 for 60
    // gives 12 each. The quantity must not be zero.
    void Receive(int item, TDateTime date, double quantity, double value, int line = 1)
    {
        StockReceipt(Db(), QStringLiteral("LS"), 0, true, value, value / quantity, quantity, date, item,
                     line);
    }
    // Writes the outgoing move straight into its table, so its cost is exactly the value given and
    // not one worked out from the stock: 3 for 34 is stored with a price of 11.33. Quantity and
    // value are passed as positive numbers, though they reduce the stock. As in Receive, a zero
    // quantity would break the division.
    void Issue(int item, TDateTime date, double quantity, double value, const char* type = "MA", int line = 2)
    {
        Db().Execute(
            QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                           "QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) "
                           "values (?, ?, 0, ?, ?, ?, ?, 0, ?, ?)"),
            {item, QLatin1String(type), DateToIsoText(date), quantity, value / quantity, value,
             DateToIsoText(date), line});
    }

    template <class W> std::unique_ptr<W> Open()
    {
        auto w = std::make_unique<W>(nullptr, Db(), host);
        // The unique_ptr owns the window, so closing may only hide it; the tests also read its
        // rows and totals after the output.
        w->SetDefaultCloseAction(TCloseAction::caHide);
        return w;
    }

    QString PdfText()
    {
        QProcess p;
        // pdftotext has to be on the search path. "-layout" keeps the columns where they stand on
        // the page, which the goldens rely on, and the last "-" sends the text to standard output.
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
        // False also when the program could not be started, so a missing pdftotext fails here and
        // not only as an empty text.
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    TReportHost host;
    QStringList messages, destinations;
    int group = 0;
};

TEST_P(InventoryReportTest, InventoryListPrintsItsUnitSummaryAndExports)
{
    // K1 ends with 10 + 5 - 3 = 12 kg, worth 100 + 60 - 34 = 126.
    const int kg1 = Item(QStringLiteral("K1"), QStringLiteral("kg"), QStringLiteral("9A1"), group,
                         K::Day(2013, 12, 31), 10, 100);
    // The zeros stand for no group and no opening balance; they are there to reach the last
    // argument, which gives K2 METHODID 1 where the other items have 2.
    const int kg2 = Item(QStringLiteral("K2"), QStringLiteral("kg"), QStringLiteral("9A2"), 0, 0, 0, 0, 1);
    const int pcs = Item(QStringLiteral("P1"), QStringLiteral("pcs"), QStringLiteral("9A1"));
    Item(QStringLiteral("Z1"), QStringLiteral("pcs"), QStringLiteral("9A1")); // nothing: not listed
    Receive(kg1, K::Day(2014, 2, 1), 5, 60);
    Issue(kg1, K::Day(2014, 3, 1), 3, 34);
    Receive(kg2, K::Day(2014, 1, 5), 2.5, 25.25);
    Receive(pcs, K::Day(2014, 1, 5), 3, 10);

    auto w = Open<TrepInventoryState>();
    // Later than every move above, so all of them count.
    w->datTo->SetDate(K::Day(2014, 3, 31));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectInventoryGolden(PdfText(), QStringLiteral("inventoryList.txt"));
    ASSERT_EQ(w->Rows.size(), 3u);
    // K1 and K2 are in kg and P1 in pcs, so their quantities have no common total; the values
    // still add up.
    EXPECT_FALSE(w->Totals.OneUnit);
    EXPECT_NEAR(w->Totals.Value, 126 + 25.25 + 10, 1e-9);

    // One group, all in kg: the total quantity with its unit and price print too.
    w->edtGroup->SetKeyValue(group);
    w->OutputClick(QStringLiteral("PDF"));
    ExpectInventoryGolden(PdfText(), QStringLiteral("inventoryListGroup.txt"));

    // A null key takes the group filter off again, so the sheet is made from the whole list.
    w->edtGroup->SetKeyValue(QVariant());
    w->OutputClick(QStringLiteral("EXCEL"));
    const auto cells = XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Item Code"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("K1"));
    EXPECT_EQ(cells.value(QStringLiteral("G2")).toDouble(), 126);

    // A date before the last archived period's end is refused; nothing is output.
    Db().Execute(QStringLiteral("update PERIODS set transactionid = 1 where CODE = '2013'"));
    // One day before the 2013 period's finish, 31 December 2013, the nearest date that must be
    // refused.
    w->datTo->SetDate(K::Day(2013, 12, 30));
    messages.clear();
    // Earlier outputs are in the list already, so the refusal is shown by a count that stays the
    // same.
    const int before = int(destinations.size());
    w->btnOKClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Report date cannot be earlier than finish date of the last "
                                         "archived period (") +
                          DateToStr(K::Day(2013, 12, 31)) + QLatin1Char(')')});
    EXPECT_EQ(destinations.size(), before);
}

TEST_P(InventoryReportTest, MonitoringPrintsAccountFootersOnceAcrossPages)
{
    // Enough items on one account to cross a page; the second account mixes units.
    for (int i = 0; i < 70; ++i)
        Receive(Item(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("pcs"),
                     QStringLiteral("9A1")),
                K::Day(2014, 1, 1), 1 + i, 10 + i);
    // Both items stand under 9A2 but in kg and pcs, so this account has no quantity to total.
    Receive(Item(QStringLiteral("B1"), QStringLiteral("kg"), QStringLiteral("9A2")), K::Day(2014, 1, 1), 2,
            3);
    Receive(Item(QStringLiteral("B2"), QStringLiteral("pcs"), QStringLiteral("9A2")), K::Day(2014, 1, 1), 2,
            3);
    // This account shows whether the choice goes by the code's real beginning: it must stay out
    // under "9A" and be the only one under "9_".
    Receive(Item(QStringLiteral("C1"), QStringLiteral("pcs"), QStringLiteral("9_1")), K::Day(2014, 1, 1), 1,
            1);

    auto w = Open<TrepInventoryStateCheck>();
    w->datTo->SetDate(K::Day(2014, 3, 31));
    // A summary account takes in the accounts whose codes begin with its own, here 9A1 and 9A2.
    w->edtAccount->SetKeyValue(company->Account.at(QStringLiteral("9A")));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QString text = PdfText();
    ExpectInventoryGolden(text, QStringLiteral("inventoryMonitoring.txt"));
    ASSERT_EQ(w->Groups.size(), 2u);                            // the "9_1" item is not under "9A"
    EXPECT_EQ(text.count(QStringLiteral("Account Total:")), 1); // the mixed account prints none
    // The 70 items fill more than a page, so a footer printed at each page break would be counted
    // more than once.
    EXPECT_EQ(text.count(QStringLiteral("Items: 70")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Items: 2")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Summary Account:")));

    // The summary account "9_": "_" is no wildcard.
    w->edtAccount->SetKeyValue(company->Account.at(QStringLiteral("9_")));
    w->OutputClick(QStringLiteral("PDF"));
    // Were "_" matched as in SQL's LIKE, "9_" would take in 9A1 and 9A2 as well and give three
    // groups.
    ASSERT_EQ(w->Groups.size(), 1u);
    EXPECT_EQ(w->Groups[0].AccountCode, QStringLiteral("9_1"));
}

TEST_P(InventoryReportTest, ItemCostingPrintsTheOpeningAndRunningStockAndExportsTheBBRow)
{
    const int item = Item(QStringLiteral("C1"), QStringLiteral("pcs"), QStringLiteral("9A1"), 0,
                          K::Day(2013, 12, 31), 10, 100);
    // This receipt is before the period printed below, so it belongs to the opening stock: 10 + 5
    // = 15 pieces worth 100 + 60 = 160.
    Receive(item, K::Day(2014, 1, 10), 5, 60, 1);
    // The issue and the next receipt share a day, and the issue has the lower line number, yet the
    // report puts the receipt first: the sheet has LS in row 3.
    Issue(item, K::Day(2014, 2, 1), 3, 34, "MA", 2);
    Receive(item, K::Day(2014, 2, 1), 2, 25, 3);

    auto w = Open<TrepInventoryInOutDetails>();
    w->datFrom->SetDate(K::Day(2014, 2, 1));
    w->datTo->SetDate(K::Day(2014, 2, 28));
    // No item is chosen yet, so the run stops at its message.
    w->btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select item")});
    messages.clear();
    w->edtItems->SetKeyValue(item);
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ExpectInventoryGolden(PdfText(), QStringLiteral("itemCosting.txt"));
    EXPECT_DOUBLE_EQ(w->Costing.OpeningQuantity, 15);
    EXPECT_DOUBLE_EQ(w->Costing.OpeningValue, 160);

    w->OutputClick(QStringLiteral("EXCEL"));
    auto cells = XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("B2")), QStringLiteral(" BB"));
    EXPECT_EQ(cells.value(QStringLiteral("C2")), QStringLiteral("Beginning Balance"));
    // Row 1 holds the headings and row 2 the opening stock, with the running quantity in H and the
    // running value in I.
    EXPECT_EQ(cells.value(QStringLiteral("H2")).toDouble(), 15);
    EXPECT_EQ(cells.value(QStringLiteral("B3")), QStringLiteral("LS"));
    // The running value after both moves of 1 February: 160 + 25 for the receipt - 34 for the
    // issue = 151.
    EXPECT_EQ(cells.value(QStringLiteral("I4")).toDouble(), 151);

    // No move in the period: no printout, but the sheet still holds the opening row.
    w->datFrom->SetDate(K::Day(2014, 3, 1));
    w->datTo->SetDate(K::Day(2014, 3, 31));
    w->OutputClick(QStringLiteral("EXCEL"));
    cells = XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("B2")), QStringLiteral(" BB"));
    // The export has the same file name as the one before, where B3 held LS, so this also shows
    // that the old sheet was replaced.
    EXPECT_FALSE(cells.contains(QStringLiteral("B3")));

    // A start on the balance date is refused naming the first day allowed.
    w->datFrom->SetDate(K::Day(2013, 12, 31));
    w->btnOKClick();
    // The balance of 31 December 2013 is the stock at that day's end, so 1 January 2014 is the
    // first day that can be reported. value(0) gives an empty text when there is no message, so
    // the check fails without reading past the list.
    EXPECT_EQ(messages.value(0), QStringLiteral("The earliest possible report date for this item is ") +
                                     DateToStr(K::Day(2014, 1, 1)) + QLatin1Char(' '));
}

TEST_P(InventoryReportTest, FailingRunsLeaveTheStockWindowsUsable)
{
    const int item = Item(QStringLiteral("F1"), QStringLiteral("pcs"), QStringLiteral("9A1"));
    Receive(item, K::Day(2014, 1, 10), 5, 60);
    auto list = Open<TrepInventoryState>();
    auto check = Open<TrepInventoryStateCheck>();
    auto costing = Open<TrepInventoryInOutDetails>();
    // Without an item this window would refuse before its report ran, and there would be nothing
    // to make fail.
    costing->edtItems->SetKeyValue(item);
    costing->datFrom->SetDate(K::Day(2014, 1, 1));
    for (TfrmReportWindow* w :
         std::initializer_list<TfrmReportWindow*>{list.get(), check.get(), costing.get()}) {
        w->datTo->SetDate(K::Day(2014, 3, 31));
        int statements = 0;
        // A good run is counted first: with no more than one statement, the failing runs below
        // would prove little.
        w->Rules.OnStatement = [&statements](const QString&, const QVariantList&) { ++statements; };
        w->btnOKClick();
        ASSERT_GT(statements, 1) << w->Name().toStdString();
        ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->btnOKClick(); });
    }
    // Two outputs for each of the three windows, one of them from the counted run; a failing run
    // that still got as far as its output would raise the number.
    EXPECT_EQ(destinations.size(), 6);
}

// Enter walks each window's fields to Start, passing the hidden first date of the one-date windows;
// Start takes Enter itself; Tab leaves the costing report's item for Start too.
TEST_P(InventoryReportTest, EnterWalksTheFieldsToStart)
{
    const auto focusIn = [](QWidget* widget) {
        QWidget* focus = QApplication::focusWidget();
        // The focus may sit on an editor inside a composite field, so a descendant of the expected
        // widget counts too.
        return focus && (focus == widget || widget->isAncestorOf(focus));
    };
    const auto walk = [&](TfrmReportWindow& w, const std::vector<QWidget*>& order) {
        w.show();
        // QApplication::focusWidget() gives nothing unless one of the program's windows is active.
        QApplication::setActiveWindow(&w);
        order.front()->setFocus();
        for (size_t i = 1; i < order.size(); ++i) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // True means that the window used the key itself to move on.
            EXPECT_TRUE(w.PreviewKey(&enter));
            EXPECT_TRUE(focusIn(order[i])) << order[i]->objectName().toStdString();
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // On the last widget, Start, the window leaves Enter alone so that the button gets it.
        EXPECT_FALSE(w.PreviewKey(&enter));
    };
    auto list = Open<TrepInventoryState>();
    walk(*list, {list->datTo, list->edtGroup, list->btnOK});
    auto monitoring = Open<TrepInventoryStateCheck>();
    walk(*monitoring, {monitoring->datTo, monitoring->edtAccount, monitoring->edtGroup, monitoring->btnOK});
    auto costing = Open<TrepInventoryInOutDetails>();
    walk(*costing, {costing->datFrom, costing->datTo, costing->edtItems, costing->btnOK});
    costing->edtItems->setFocus();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_TRUE(costing->PreviewKey(&tab));
    EXPECT_TRUE(focusIn(costing->btnOK));
    // Done while the windows still exist, so no active window or focus is carried into the next
    // test.
    QApplication::setActiveWindow(nullptr);
}

// Each TEST_P above runs once per engine, with the engine's name in the test's name; both engines
// are held to the same golden files.
INSTANTIATE_TEST_SUITE_P(Engines, InventoryReportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace inventory_reports_test
