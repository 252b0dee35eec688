/*
 * These tests drive the customer and vendor debt detail windows and the payment obligation window
 * against a prepared company. They check the listed rows, printed text, spreadsheet cells and
 * messages. Each test fills the company first and opens a window through Open(), then sets the
 * controls and calls OutputClick() or btnOKClick(). The run leaves its rows in the window's Items,
 * while the recording host behind the fixture's `out` collects destinations, report names and
 * messages. Many expected amounts come from Debts(), so a changed figure there shifts the
 * expectations of several tests at once.
 */
#include "app/uMainHelpers.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fBalanceNotificationText.h"
#include "reports/partners/fDebDetailReport.h"
#include "reports/partners/fPurchaseDebToPayReport.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureDebt.h"
#include "tests/support/tReportFixtureDebtDetail.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

TDateTime DetailDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Open() uses this day unless a test passes another. Debts() gives many due dates as offsets from
// it but the document dates as fixed days, so moving it changes overdue days, sort order and
// golden texts together. For example, d - 40 is 10 April 2014, still after that invoice's date of
// 1 March.
const TDateTime DetailDate = DetailDay(2014, 5, 20);

// The debt detail and payment obligation windows on the debt company, with a host that records each
// output and writes PDF and spreadsheet files into a folder of the test.
class DebtDetailWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        // A skip or fatal failure in the base leaves the company unfit to build on, and returning
        // here avoids dereferencing it below.
        if (IsSkipped() || HasFatalFailure())
            return;
        debt = std::make_unique<TDebtCompany>(*company);
        // Built on *debt, so it has to come after it; as the later member it is also destroyed
        // first.
        detail = std::make_unique<TDebtDetailCompany>(*debt);
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        // Google Test calls TearDown after a skipped or failed SetUp too, so this can run without
        // Install() having been reached. It comes before the base class takes the company down.
        out.Uninstall();
        ReportCompanyTest::TearDown();
    }

    // Opens a window of the given class with no parent, ready to run for one date. The caller owns
    // it through the returned pointer.
    template <class TWindow> std::unique_ptr<TWindow> Open(TDateTime date = DetailDate)
    {
        auto window = std::make_unique<TWindow>(nullptr, Db(), host);
        // Closing then just hides the window, so the unique_ptr stays its owner and a test can
        // still read the window after Close().
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->datTo->SetDate(date);
        return window;
    }

    QString PdfText() { return out.PdfText(); }

    // Customers in two currencies with addresses, departments and a prepayment, two customers of one
    // name, a customer-and-vendor, a vendor with a bank account, a tax collector.
    void Debts()
    {
        TDebtCompany& c = *debt;
        const TDateTime d = DetailDate;
        kask = c.Partner(QStringLiteral("Kask OÜ"), 0);
        mand = c.Partner(QStringLiteral("Mänd AS"), 0);
        twin1 = c.Partner(QStringLiteral("Tamm"), 0);
        twin2 = c.Partner(QStringLiteral("Tamm"), 0);
        both = c.Partner(QStringLiteral("Both OÜ"), 2);
        detail->Address(kask, QStringLiteral("Pikk 1"), QString(), QStringLiteral("10115"),
                        QStringLiteral("Tallinn"), QString(), QStringLiteral("Estonia"));
        // The two invoices carry different departments, and the rest of Kask's items carry none.
        // This lets a department choice single out exactly one row.
        detail->InvoiceDivision(c.Document(kask, DetailDay(2014, 4, 1), d + 5, 120), company->Department1);
        detail->InvoiceDivision(c.Document(kask, DetailDay(2014, 4, 2), d - 3, 1234.5), company->Department2);
        const TDebtDocument late = c.Document(kask, DetailDay(2014, 4, 3), d - 10, 100);
        // Leaves 100 - 30 = 70 open on an invoice ten days overdue.
        c.Settle(late, DetailDay(2014, 5, 1), 30);
        const int pre = c.Prepayment(kask, DetailDay(2014, 5, 1), 50, true);
        // Uses 30 of the prepayment of 50. The remaining 20 is money held for the customer, so the
        // detail rows show it as -20.
        c.Use(pre, DetailDay(2014, 5, 2), -30);
        c.Document(kask, DetailDay(2014, 3, 1), d - 40, 75.25, false, 0, company->Usd);
        // 100 of the 300 is already covered, leaving 200 open. Due on 4 May, it is 16 days late on
        // 20 May.
        c.Document(mand, DetailDay(2014, 4, 20), DetailDay(2014, 5, 4), 300, false, 100);
        // The two partners named Tamm get different amounts, 11 and 22, because the amount is all
        // that tells their rows apart in the text form of Rows().
        c.Document(twin1, DetailDay(2014, 4, 20), d, 11);
        c.Document(twin2, DetailDay(2014, 4, 21), d, 22);
        c.Document(both, DetailDay(2014, 4, 21), d, 33);
        c.Document(both, DetailDay(2014, 4, 21), d, 44, true);
        // The assignment inside the call keeps the new group's id for tests that filter by group.
        // This vendor is the sole member Debts() puts into it.
        vendor =
            c.Partner(QStringLiteral("Tarnija OÜ"), 1, vendorGroup = debt->Group(QStringLiteral("VG"), 1));
        tax = c.Partner(QStringLiteral("Maksuamet"), 1);
        detail->PartnerBank(tax, QStringLiteral("EE471000001020145685"), QStringLiteral("2900082435"));
        // Kept in a member because a later test ties a payment order to this bill. Its due day,
        // four days after the report date, lies just beyond a three-day horizon.
        bill = c.Document(vendor, DetailDay(2014, 5, 1), d + 4, 80, true);
        detail->BillBank(bill, QStringLiteral("EE382200221020145685"), QStringLiteral("1234561"));
        const TDebtDocument taxDebt = c.TaxDebt(tax, DetailDay(2014, 4, 1), DetailDay(2014, 4, 20), 500);
        // Leaves 500 - 200 = 300 of the tax debt open.
        c.Settle(taxDebt, DetailDay(2014, 4, 25), 200);
        c.Prepayment(vendor, DetailDay(2014, 5, 2), 25, false);
    }

    // A run's rows as "company unpaid" in their order.
    static QStringList Rows(const std::vector<TOpenItem>& items)
    {
        // Amounts are rounded to cents first, so remainders of binary arithmetic do not show. The
        // default number format drops trailing zeros and keeps six significant digits: 70.00
        // becomes "70" and 1234.50 becomes "1234.5", but 12345.67 would lose its last digit.
        QStringList out;
        for (const TOpenItem& i : items)
            out << QStringLiteral("%1 %2 %3")
                       .arg(i.Company, i.CurrencyCode)
                       .arg(std::round(i.Open() * 100) / 100);
        return out;
    }

    std::unique_ptr<TDebtCompany> debt;
    std::unique_ptr<TDebtDetailCompany> detail;
    // Has to stand before the references below, which bind to its members: members are initialised
    // in the order of declaration.
    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    bool& firstOpen = out.firstOpen;
    QStringList &messages = out.messages, &destinations = out.destinations, &reports = out.reports;
    // Partner and group ids, 0 until Debts() fills them. The table of choices uses 0 for "nothing
    // chosen", so a test that needs an id must call Debts() first.
    int kask = 0, mand = 0, twin1 = 0, twin2 = 0, both = 0, vendor = 0, tax = 0, vendorGroup = 0;
    TDebtDocument bill;
};

// The printouts read back as text: the customer list (two currencies, a long number shortened,
// "Exceeded" from 1 up), the letters of two partners, a payment obligation with bank account and
// reference.
TEST_P(DebtDetailWindowTest, PrintoutsMatchTheirGoldenText)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the printouts do not depend on the engine";
    Debts();
    detail->Setting(QStringLiteral("company-name"), QStringLiteral("Zolbek Demo OÜ"));
    detail->Setting(QStringLiteral("company-phone"), QStringLiteral("600 0000"));
    detail->Setting(QStringLiteral("company-address"), QStringLiteral("Turu 2"));
    detail->Setting(QStringLiteral("company-city"), QStringLiteral("Tartu"));
    // Gives one invoice a number of 16 characters, long enough to be shortened in print. The total
    // 1234.5 occurs once in Debts(), so the condition hits just that invoice.
    Db().Execute(QStringLiteral("UPDATE INVOICES SET BILLNR = 'LONG-NUMBER-0001' WHERE TOTALSUM = 1234.5"));
    {
        auto w = Open<TfrmSalesDebDetailReport>();
        w->OutputClick(QStringLiteral("PDF"));
        // PdfText() takes no window or run as an argument, so the text is read straight after its
        // own output and before the next one.
        ExpectReportGolden(PdfText(), QStringLiteral("debtdetail_customers.txt"));
    }
    {
        auto w = Open<TfrmSalesDebDetailReport>();
        w->edtType->setCurrentIndex(1);
        w->OutputClick(QStringLiteral("PDF"));
        ExpectReportGolden(PdfText(), QStringLiteral("letter_customers.txt"));
    }
    {
        // The vendor letter: the company owes; bills, tax debts and prepayments together.
        auto w = Open<TfrmPurchaseDebDetailReport>();
        // The letter is the fourth entry for vendors, after the three list types, but the second
        // entry for customers.
        w->edtType->setCurrentIndex(3);
        w->edtCustomers->SetKeyValue(vendor);
        w->OutputClick(QStringLiteral("PDF"));
        ExpectReportGolden(PdfText(), QStringLiteral("letter_vendor.txt"));
    }
    {
        auto w = Open<TfrmPurchaseDebToPayReport>();
        // Entry 1 orders by vendor. The days field keeps its opening value of 7, so the bill due
        // in four days is printed as well.
        w->edtOrder->setCurrentIndex(1);
        w->OutputClick(QStringLiteral("PDF"));
        ExpectReportGolden(PdfText(), QStringLiteral("toPay.txt"));
    }
    EXPECT_EQ(reports, (QStringList{QStringLiteral("ppDeb"), QStringLiteral("ppSaldo"),
                                    QStringLiteral("ppSaldo"), QStringLiteral("ppDeb")}));
}

// Each partner's detail rows add up, per currency, to the partner's open amount in the debt summary.
TEST_P(DebtDetailWindowTest, DetailRowsAddUpToTheOpenAmountPerCurrency)
{
    Debts();
    for (const auto side : {TOpenItemSide::Customers, TOpenItemSide::Vendors}) {
        SCOPED_TRACE(int(side));
        std::unique_ptr<TfrmDebDetailReport> w;
        if (side == TOpenItemSide::Customers)
            w = Open<TfrmSalesDebDetailReport>();
        else
            w = Open<TfrmPurchaseDebDetailReport>();
        w->OutputClick(QStringLiteral("P"));
        // Keyed by partner id and not by name, since two customers are called Tamm. Kask's EUR
        // rows add up to 120 + 1234.5 + 70 - 20 = 1404.5, with the 75.25 USD kept apart.
        std::map<std::pair<int, QString>, double> rows;
        for (const TOpenItem& i : w->Items)
            rows[{i.PartnerId, i.CurrencyCode}] += i.Open();
        TOpenItemRequest r;
        r.Date = DetailDate;
        r.Side = side;
        const auto summary = ComputeDebtSummary(Db(), r);
        // The summary works in tables of its own, and no window is there to drop them on closing,
        // so the test does it once the result is in memory.
        DropOpenItemTables(Db(), r.Tables);
        // With an empty summary the loop below would check nothing and still pass.
        ASSERT_FALSE(summary.empty());
        for (const TDebtSummaryRow& s : summary)
            EXPECT_NEAR((rows[{s.PartnerId, s.CurrencyCode}]), s.Debt, 0.005) << s.Company.toStdString();
        // Looking up a missing key above inserts it with 0, so by now the map holds each key of
        // the summary. A larger size means the detail lists a partner or currency that the summary
        // lacks.
        EXPECT_EQ(rows.size(), summary.size());
    }
}

// The amounts of the rows as numbers (for the spreadsheet) round as the printout shows them: an
// amount of old books that is not whole cents takes its half away from zero, a credit invoice
// mirrors an invoice.
TEST_P(DebtDetailWindowTest, NumericColumnsRoundToTheCentsShown)
{
    TDebtCompany& c = *debt;
    const int buyer = c.Partner(QStringLiteral("Halves"), 0), seller = c.Partner(QStringLiteral("Halves"), 1);
    // As a double, 4.725 lies slightly below the half cent, and so does the magnitude of 1.005.
    // Rounding the raw binary value would give 4.72 and -1, whereas the columns must show 4.73 and
    // -1.01.
    c.Document(buyer, DetailDay(2014, 5, 1), DetailDate - 3, 4.725);
    c.Document(buyer, DetailDay(2014, 5, 2), DetailDate - 3, -1.005);
    c.Document(seller, DetailDay(2014, 5, 1), DetailDate - 3, 4.725, true);
    // Reads both amount columns of each row. Nothing is settled against these documents, so the
    // two numbers in a row have to agree.
    const auto numbers = [](TQuery& rows) {
        QStringList out;
        for (rows.First(); !rows.Eof(); rows.Next())
            out << QStringLiteral("%1 %2")
                       .arg(rows.FieldByName(QStringLiteral("SUMMAN"))->AsFloat())
                       .arg(rows.FieldByName(QStringLiteral("LAEKUMATAN"))->AsFloat());
        return out;
    };
    auto customers = Open<TfrmSalesDebDetailReport>();
    customers->OutputClick(QStringLiteral("P"));
    ASSERT_NE(customers->queDeb, nullptr);
    QStringList got = numbers(*customers->queDeb);
    // Sorting makes the check independent of row order; as text, "-1.01" comes before "4.73".
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("-1.01 -1.01"), QStringLiteral("4.73 4.73")}));
    auto toPay = Open<TfrmPurchaseDebToPayReport>();
    toPay->OutputClick(QStringLiteral("P"));
    ASSERT_NE(toPay->queDeb, nullptr);
    // Buyer and seller share a name and an amount, so a single row here also shows that the
    // customer's invoices stay out of the payment list.
    EXPECT_EQ(numbers(*toPay->queDeb), QStringList{QStringLiteral("4.73 4.73")});
}

// The choices of the two windows, each case as the rows its run lists.
TEST_P(DebtDetailWindowTest, ChoicesOfTheDetailWindows)
{
    Debts();
    auto customers = Open<TfrmSalesDebDetailReport>();
    auto vendors = Open<TfrmPurchaseDebDetailReport>();
    // In the order the window lists them: the prepayment without a due date, then the invoices due
    // on 10, 17 and 25 May.
    const QString kaskEur[] = {QStringLiteral("Kask OÜ EUR -20"), QStringLiteral("Kask OÜ EUR 70"),
                               QStringLiteral("Kask OÜ EUR 1234.5"), QStringLiteral("Kask OÜ EUR 120")};
    const QString kaskUsd = QStringLiteral("Kask OÜ USD 75.25");
    const QStringList vendorRows = {QStringLiteral("Both OÜ EUR 44"), QStringLiteral("Maksuamet EUR 300"),
                                    QStringLiteral("Tarnija OÜ EUR -25"),
                                    QStringLiteral("Tarnija OÜ EUR 80")};
    // A 0 in Partner, Division or Group means no choice. Division is applied to the customer
    // window and Group to the vendor window; the other column is ignored. The rows are compared in
    // order, so each case checks sorting as well as filtering.
    const struct {
        const char* Label;
        bool Customers;
        int Type, Partner, Division, Group;
        QStringList Rows;
    } cases[] = {
        {"all customers: two currencies, each its own group",
         true,
         0,
         0,
         0,
         0,
         {QStringLiteral("Both OÜ EUR 33"), kaskEur[0], kaskEur[1], kaskEur[2], kaskEur[3],
          QStringLiteral("Mänd AS EUR 200"), QStringLiteral("Tamm EUR 11"), QStringLiteral("Tamm EUR 22"),
          kaskUsd}},
        {"a department: its invoices, no prepayment", true, 0, 0, company->Department1, 0, {kaskEur[3]}},
        {"a department and a customer", true, 0, kask, company->Department2, 0, {kaskEur[2]}},
        {"a customer: none of another's rows", true, 0, mand, 0, 0, {QStringLiteral("Mänd AS EUR 200")}},
        {"one of two customers of one name", true, 0, twin2, 0, 0, {QStringLiteral("Tamm EUR 22")}},
        {"customer and vendor at once: its invoice", true, 0, both, 0, 0, {QStringLiteral("Both OÜ EUR 33")}},
        {"the letter ignores the department",
         true,
         1,
         kask,
         company->Department1,
         0,
         {kaskEur[0], kaskEur[1], kaskEur[2], kaskEur[3], kaskUsd}},
        {"purchase and tax debt", false, 0, 0, 0, 0, vendorRows},
        {"purchase debt: no row of a tax item",
         false,
         1,
         0,
         0,
         0,
         {vendorRows[0], vendorRows[2], vendorRows[3]}},
        {"tax debt: only the collector's", false, 2, 0, 0, 0, {vendorRows[1]}},
        {"customer and vendor at once: its bill", false, 0, both, 0, 0, {vendorRows[0]}},
        {"a vendor group", false, 0, 0, 0, vendorGroup, {vendorRows[2], vendorRows[3]}},
        {"a vendor beats the group", false, 0, tax, 0, vendorGroup, {vendorRows[1]}},
        {"the letter ignores type and group", false, 3, 0, 0, vendorGroup, vendorRows},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Label);
        // Both windows are reused for all their cases, so each pass sets every choice again and
        // clears what the previous case left behind.
        TfrmDebDetailReport& w = k.Customers ? static_cast<TfrmDebDetailReport&>(*customers) : *vendors;
        w.edtType->setCurrentIndex(k.Type);
        if (k.Customers)
            w.edtDivisions->SetKeyValue(k.Division ? QVariant(k.Division) : QVariant());
        else
            w.edtGroups->SetKeyValue(k.Group ? QVariant(k.Group) : QVariant());
        // Set directly, without calling the group's validate handler, which would empty the
        // partner. That is how a case can hold a vendor and a group together.
        w.edtCustomers->SetKeyValue(k.Partner ? QVariant(k.Partner) : QVariant());
        w.OutputClick(QStringLiteral("P"));
        EXPECT_EQ(Rows(w.Items), k.Rows);
        EXPECT_EQ(reports.last(), QLatin1String(k.Type == w.LetterType() ? "ppSaldo" : "ppDeb"));
        // A letter run empties the department and the group.
        if (k.Type == w.LetterType()) {
            EXPECT_TRUE((k.Customers ? w.edtDivisions : w.edtGroups)->KeyValue().isNull());
        }
    }

    // The link to the letter's text shows with the letter alone; choosing a group empties the partner.
    customers->edtType->setCurrentIndex(1);
    // The window is never shown in this test, so isVisible() would be false either way.
    // isVisibleTo() asks whether the link would appear if the window did.
    EXPECT_TRUE(customers->lblsettings->isVisibleTo(customers.get()));
    customers->edtType->setCurrentIndex(0);
    EXPECT_FALSE(customers->lblsettings->isVisibleTo(customers.get()));
    vendors->edtCustomers->SetKeyValue(tax);
    vendors->edtGroups->SetKeyValue(vendorGroup);
    vendors->edtGroupsPropertiesValidate();
    EXPECT_TRUE(vendors->edtCustomers->KeyValue().isNull());
    // The partner list then offers the group's partners only.
    EXPECT_EQ(vendors->edtCustomers->ListFilter, QStringLiteral("GROUPID = %1").arg(vendorGroup));
    QStringList offered;
    // Reads the list while it is dropped down, because the grid is found in the popup's container.
    // If the hook never ran, `offered` would stay empty and the comparison below would fail.
    vendors->edtCustomers->OnInitPopup = [&](TDBLookupBox* box) {
        auto* grid = box->DropDownContainer()->findChild<TDBGrid*>();
        ASSERT_TRUE(grid);
        TDataSet* list = grid->DataSet();
        for (list->First(); !list->Eof(); list->Next())
            offered << list->FieldByName(QStringLiteral("NAME"))->AsString();
    };
    vendors->edtCustomers->DropDown();
    vendors->edtCustomers->CloseUp(false);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Tarnija OÜ")});
}

// The text dialog edits a copy: Cancel leaves the text, Save replaces it; the text outlives the
// window within a program run, and the default comes back at the first opening of the next.
TEST_P(DebtDetailWindowTest, LetterTextDialogAndItsKeeping)
{
    // Stored before the window opens, because the standard text already contains the phone number
    // when it is first read.
    detail->Setting(QStringLiteral("company-phone2"), QStringLiteral("5555"));
    auto w = Open<TfrmSalesDebDetailReport>();
    const QString standard = w->Memo1;
    EXPECT_TRUE(standard.contains(QStringLiteral("data\r\nPhone: 5555; "))) << standard.toStdString();
    // Cancel goes first, so the second pass still finds the standard text in the dialog and Save
    // is what replaces it.
    for (const bool save : {false, true}) {
        w->RunTextDialog = [save](TfrmBalanceNotoficationText& dialog) {
            EXPECT_TRUE(dialog.cxMemo1->toPlainText().startsWith(QStringLiteral("Please inform us")));
            // The editor works with bare line feeds while Memo1 holds CR LF pairs, so the saved
            // text is expected with "\r\n".
            dialog.cxMemo1->setPlainText(QStringLiteral("Our own text\nsecond line"));
            if (save)
                dialog.btnSaveClick();
            else
                dialog.btnCancelClick();
        };
        w->lblsettingsClick();
        EXPECT_EQ(w->Memo1, save ? QStringLiteral("Our own text\r\nsecond line") : standard) << save;
    }
    // The editor takes no more than its limit.
    w->RunTextDialog = [](TfrmBalanceNotoficationText& dialog) {
        // One long line without breaks, so no line-end conversion changes its length and the size
        // can be compared with the limit directly.
        dialog.cxMemo1->setPlainText(QString(3000, QLatin1Char('x')));
        dialog.btnSaveClick();
    };
    w->lblsettingsClick();
    EXPECT_EQ(w->Memo1.size(), TfrmBalanceNotoficationText::MaxLength);
    w->RunTextDialog = [](TfrmBalanceNotoficationText& dialog) {
        dialog.cxMemo1->setPlainText(QStringLiteral("Kept\nacross"));
        dialog.btnSaveClick();
    };
    w->lblsettingsClick();
    EXPECT_TRUE(w->Close());
    // Makes the host report that this window was already opened in the program run. The new window
    // then takes the kept text instead of the standard one.
    firstOpen = false;
    EXPECT_EQ(Open<TfrmSalesDebDetailReport>()->Memo1, QStringLiteral("Kept\r\nacross"));
    firstOpen = true;
    EXPECT_EQ(Open<TfrmSalesDebDetailReport>()->Memo1, standard);
}

// With the letter chosen, "Save As Excel" gives the grid's rows, not the letter.
TEST_P(DebtDetailWindowTest, ExcelOfTheLetterGivesTheRows)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the export does not depend on the engine";
    Debts();
    auto w = Open<TfrmSalesDebDetailReport>();
    // One customer with one open invoice gives a sheet of a header and a single data row, so the
    // cells can be checked by fixed address.
    w->edtCustomers->SetKeyValue(mand);
    w->edtType->setCurrentIndex(1);
    w->OutputClick(QStringLiteral("EXCEL"));
    const auto cells = XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Customer"));
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("Mänd AS"));
    EXPECT_EQ(cells.value(QStringLiteral("F2")), QStringLiteral("200"));
    // Days overdue: from the due date of 4 May to the report date of 20 May.
    EXPECT_EQ(cells.value(QStringLiteral("G2")), QStringLiteral("16"));
}

// A partner without open items: the list and the letter give the no-data message and a blank page;
// closing drops the run's tables.
TEST_P(DebtDetailWindowTest, NoRowsGiveTheNoDataMessage)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the no-data event does not depend on the engine";
    Debts();
    const int idle = debt->Partner(QStringLiteral("Idle"), 0);
    auto w = Open<TfrmSalesDebDetailReport>();
    w->edtCustomers->SetKeyValue(idle);
    for (const int type : {0, 1}) {
        w->edtType->setCurrentIndex(type);
        w->OutputClick(QStringLiteral("PDF"));
        EXPECT_TRUE(w->Items.empty());
    }
    auto pay = Open<TfrmPurchaseDebToPayReport>();
    pay->edtGroups->SetKeyValue(debt->Group(QStringLiteral("EMPTY"), 1));
    pay->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(pay->Items.empty());
    EXPECT_EQ(messages, QStringList(3, QStringLiteral("No data found for this report")));
    EXPECT_EQ(reports,
              (QStringList{QStringLiteral("ppDeb"), QStringLiteral("ppSaldo"), QStringLiteral("ppDeb")}));
    // Counts the result tables left in the memory database, matching the end of the name in either
    // letter case.
    const auto tables = [&] {
        int n = 0;
        for (const QString& name : Db().GetTableNames(QStringLiteral("memory")))
            n += name.endsWith(QStringLiteral("_result"), Qt::CaseInsensitive) ? 1 : 0;
        return n;
    };
    // One table per window, although the first window ran twice: a second run does not leave
    // another table behind.
    EXPECT_EQ(tables(), 2);
    // Both windows still exist after Close(), so the drop to 0 comes from closing and not from
    // their destruction.
    EXPECT_TRUE(w->Close());
    EXPECT_TRUE(pay->Close());
    EXPECT_EQ(tables(), 0);
}

// The end of the last archived period runs in all three windows; the day before is refused.
TEST_P(DebtDetailWindowTest, ArchiveEndRunsAndTheDayBeforeIsRefused)
{
    Debts();
    // Marks the 2013 period as archived, which moves the earliest allowed report date to 31
    // December 2013.
    Db().Execute(QStringLiteral("UPDATE PERIODS SET TRANSACTIONID = 1 WHERE CODE = '2013'"));
    std::vector<std::unique_ptr<TfrmReportWindow>> windows;
    windows.push_back(Open<TfrmSalesDebDetailReport>(DetailDay(2013, 12, 31)));
    windows.push_back(Open<TfrmPurchaseDebDetailReport>(DetailDay(2013, 12, 31)));
    windows.push_back(Open<TfrmPurchaseDebToPayReport>(DetailDay(2013, 12, 31)));
    for (auto& w : windows)
        w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(destinations, QStringList(3, QStringLiteral("P")));
    EXPECT_TRUE(messages.isEmpty());
    for (auto& w : windows) {
        w->datTo->SetDate(DetailDay(2013, 12, 30));
        w->OutputClick(QStringLiteral("P"));
        // An enabled Cancel button shows that the refused window is idle again and not stuck in a
        // run.
        EXPECT_TRUE(w->btnCancel->isEnabled());
    }
    EXPECT_EQ(destinations.size(), 3);
    // A refused print is not kept for the next Start: that one shows the preview.
    for (auto& w : windows) {
        w->datTo->SetDate(DetailDay(2013, 12, 31));
        w->btnOKClick();
    }
    // The first three entries belong to the runs on the archive's last day, and the refused ones
    // added none.
    EXPECT_EQ(destinations.mid(3), QStringList(3, QString()));
    EXPECT_EQ(messages,
              QStringList(3, QStringLiteral("Report date cannot be earlier than finish date of the last "
                                            "archived period (31.12.2013)")));
}

// A run whose n-th statement fails leaves each window idle and closable, and the next run whole.
TEST_P(DebtDetailWindowTest, RunFailingAtAnyStatementLeavesTheWindowUsable)
{
    Debts();
    std::vector<std::unique_ptr<TfrmReportWindow>> windows;
    windows.push_back(Open<TfrmPurchaseDebDetailReport>());
    windows.push_back(Open<TfrmPurchaseDebToPayReport>());
    // Items belongs to the two window classes and not to their common base, hence the casts. The
    // static_cast holds because the vector has just these two kinds; another kind of window would
    // need a branch of its own.
    const auto rows = [](TfrmReportWindow& w) {
        if (auto* d = dynamic_cast<TfrmDebDetailReport*>(&w))
            return Rows(d->Items);
        return Rows(static_cast<TfrmPurchaseDebToPayReport&>(w).Items);
    };
    for (auto& w : windows) {
        w->OutputClick(QStringLiteral("P"));
        // The rows of an undisturbed run are the reference. The same rows must come back after the
        // series of failing runs.
        const QStringList whole = rows(*w);
        ASSERT_FALSE(whole.isEmpty());
        ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->OutputClick(QStringLiteral("P")); });
        EXPECT_EQ(rows(*w), whole);
        EXPECT_TRUE(w->Close());
    }
}

// The payment obligation window: the days field, the group emptying the vendor, the vendor beating
// the group, payment orders done and the order by vendor.
TEST_P(DebtDetailWindowTest, PaymentObligationChoices)
{
    Debts();
    // Orders 30 of the bill's 80 for payment, which leaves 50 when ordered amounts are taken off.
    detail->PaymentOrderLine(bill, 30);
    auto w = Open<TfrmPurchaseDebToPayReport>();
    EXPECT_EQ(w->edtDays->text(), QStringLiteral("7"));
    // Text is what is typed, Left what the field shows after it is left, and Run the days a run
    // would use. An empty field counts as 0, text that is no number falls back to 7, and a
    // negative number is kept.
    const struct {
        const char* Text;
        const char* Left;
        int Run;
    } days[] = {{"", "0", 0}, {"x", "7", 7}, {"-3", "-3", -3}, {"12", "12", 12}};
    for (const auto& k : days) {
        w->edtDays->setText(QLatin1String(k.Text));
        w->edtDaysExit();
        EXPECT_EQ(w->edtDays->text(), QLatin1String(k.Left)) << k.Text;
        EXPECT_EQ(w->RunDays(), k.Run) << k.Text;
    }
    w->edtDays->setText(QStringLiteral("x"));
    EXPECT_EQ(w->RunDays(), 0); // a run never waits for the field to be left
    EXPECT_EQ(w->edtDays->text(), QStringLiteral("0"));

    w->edtDays->setText(QStringLiteral("3"));
    w->OutputClick(QStringLiteral("P"));
    // By deadline: the prepayment (none) first, then the tax debt and the bill due on D; the bill due
    // in 4 days lies outside 3 days.
    EXPECT_EQ(Rows(w->Items),
              (QStringList{QStringLiteral("Tarnija OÜ EUR -25"), QStringLiteral("Maksuamet EUR 300"),
                           QStringLiteral("Both OÜ EUR 44")}));
    // The horizon includes its last day: with 4 days, the bill due exactly four days after the
    // report date joins the list.
    w->edtDays->setText(QStringLiteral("4"));
    w->edtOrder->setCurrentIndex(1);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(Rows(w->Items),
              (QStringList{QStringLiteral("Both OÜ EUR 44"), QStringLiteral("Maksuamet EUR 300"),
                           QStringLiteral("Tarnija OÜ EUR -25"), QStringLiteral("Tarnija OÜ EUR 80")}));
    // Entry 1 keeps just the items that have a payment order and shows them in full, so the bill
    // still reads 80.
    w->edtPaymentOrder->setCurrentIndex(1);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(Rows(w->Items), QStringList{QStringLiteral("Tarnija OÜ EUR 80")});
    // Entry 2 lists all items again with the ordered amounts taken off: 80 - 30 = 50 for the bill.
    w->edtPaymentOrder->setCurrentIndex(2);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(Rows(w->Items),
              (QStringList{QStringLiteral("Both OÜ EUR 44"), QStringLiteral("Maksuamet EUR 300"),
                           QStringLiteral("Tarnija OÜ EUR -25"), QStringLiteral("Tarnija OÜ EUR 50")}));

    w->edtPaymentOrder->setCurrentIndex(0);
    w->edtCustomers->SetKeyValue(tax);
    w->edtGroups->SetKeyValue(vendorGroup);
    w->edtGroupsPropertiesValidate();
    EXPECT_TRUE(w->edtCustomers->KeyValue().isNull());
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(Rows(w->Items),
              (QStringList{QStringLiteral("Tarnija OÜ EUR -25"), QStringLiteral("Tarnija OÜ EUR 80")}));
    // The vendor group is still chosen here. The tax collector is not in it, yet its row is
    // listed, so the vendor decides.
    w->edtCustomers->SetKeyValue(tax);
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(Rows(w->Items), QStringList{QStringLiteral("Maksuamet EUR 300")});
}

// Enter walks the choices in their order, past a department the company does not have.
TEST_P(DebtDetailWindowTest, EnterMovesAlongTheChoices)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the keys do not depend on the engine";
    auto customers = Open<TfrmSalesDebDetailReport>();
    auto pay = Open<TfrmPurchaseDebToPayReport>();
    // Whether Enter in one control moves to the other (a lookup's focus lies in its edit).
    const auto enter = [](TForm& w, QWidget* from, QWidget* to) {
        from->setFocus();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        EXPECT_TRUE(w.PreviewKey(&key));
        // The window's own focus widget is known even while the window is neither shown nor
        // active, so this test needs no activation.
        QWidget* focus = w.focusWidget();
        return focus && (focus == to || to->isAncestorOf(focus));
    };
    EXPECT_TRUE(enter(*customers, customers->datTo, customers->edtCustomers));
    EXPECT_TRUE(enter(*customers, customers->edtCustomers, customers->edtDivisions));
    EXPECT_TRUE(enter(*customers, customers->edtDivisions, customers->btnOK));
    const QList<QWidget*> walk = {pay->edtGroups, pay->edtCustomers,    pay->edtDays,
                                  pay->edtOrder,  pay->edtPaymentOrder, pay->btnOK};
    // Checks each neighbouring pair, five steps for the six controls; the index names the failing
    // step.
    for (int i = 0; i + 1 < walk.size(); ++i)
        EXPECT_TRUE(enter(*pay, walk[i], walk[i + 1])) << i;

    // Without departments of its own the partner leads to Start.
    Db().Execute(QStringLiteral("DELETE FROM DIVISIONS WHERE ID <> 1"));
    // A new window is opened because the one above was created while the company still had its
    // departments.
    auto plain = Open<TfrmSalesDebDetailReport>();
    EXPECT_FALSE(plain->edtDivisions->isEnabled());
    EXPECT_TRUE(enter(*plain, plain->edtCustomers, plain->btnOK));
}

// Runs each test once per database engine. Tests whose result does not depend on the engine skip
// the server pass themselves.
INSTANTIATE_TEST_SUITE_P(Engines, DebtDetailWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
