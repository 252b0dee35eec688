#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fDebtReport.h"
#include "reports/partners/fSalesDebTermReport.h"
#include "tests/app/reports/tRecordingHost.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureDebt.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TDateTime DebtWindowDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The debt windows on the report company grown by partners and documents, with a host that records
// each output and writes PDF files into a folder of the test.
class DebtWindowTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        debt = std::make_unique<TDebtCompany>(*company);
        out.Install(company->Rules);
    }
    void TearDown() override
    {
        out.Uninstall();
        ReportCompanyTest::TearDown();
    }

    template <class TWindow> std::unique_ptr<TWindow> Open(TDateTime date)
    {
        auto window = std::make_unique<TWindow>(nullptr, Db(), host);
        window->SetDefaultCloseAction(TCloseAction::caHide);
        window->datTo->SetDate(date);
        return window;
    }

    QString PdfText() { return out.PdfText(); }

    // The text against its golden file (tests/app/reports/golden/<name>); ZOLBEK_UPDATE_GOLDEN writes it.
    void ExpectGolden(const QString& text, const QString& name) { ExpectReportGolden(text, name); }

    // Customers in two currencies and every age, a vendor and a tax collector.
    void Debts()
    {
        TDebtCompany& c = *debt;
        const TDateTime d = DebtWindowDay(2014, 5, 20);
        const int kask = c.Partner(QStringLiteral("Kask OÜ"), 0),
                  mand = c.Partner(QStringLiteral("Mänd AS"), 0);
        c.Document(kask, DebtWindowDay(2014, 4, 1), d, 120);
        c.Document(kask, DebtWindowDay(2014, 4, 2), d - 3, 1234.5);
        const TDebtDocument late = c.Document(kask, DebtWindowDay(2014, 4, 3), d - 10, 100);
        c.Settle(late, DebtWindowDay(2014, 5, 1), 30);
        const int pre = c.Prepayment(kask, DebtWindowDay(2014, 5, 1), 50, true);
        c.Use(pre, DebtWindowDay(2014, 5, 2), -30);
        c.Document(kask, DebtWindowDay(2014, 3, 1), d - 40, 75.25, false, 0, company->Usd);
        c.Document(mand, DebtWindowDay(2014, 4, 20), DebtWindowDay(2014, 5, 4), 300, false, 100);
        c.Document(mand, DebtWindowDay(2014, 5, 10), DebtWindowDay(2014, 5, 25), 40);
        c.Document(mand, DebtWindowDay(2014, 5, 11), 0, 15);
        c.Document(mand, DebtWindowDay(2014, 5, 21), DebtWindowDay(2014, 5, 1), 999); // after D
        const int vendor = c.Partner(QStringLiteral("Tarnija OÜ"), 1),
                  tax = c.Partner(QStringLiteral("Maksuamet"), 1);
        c.Document(vendor, DebtWindowDay(2014, 5, 1), d - 2, 80, true);
        const TDebtDocument taxDebt =
            c.TaxDebt(tax, DebtWindowDay(2014, 4, 1), DebtWindowDay(2014, 4, 20), 500);
        c.Settle(taxDebt, DebtWindowDay(2014, 4, 25), 200);
    }

    std::unique_ptr<TDebtCompany> debt;
    TRecordingReportHost out;
    QTemporaryDir& dir = out.dir;
    TReportHost& host = out.host;
    QStringList &messages = out.messages, &destinations = out.destinations;
};

// Both printouts read back as text: the summary's two currencies with their ages and totals, zeros
// blank on the lines; the payment-term report's long number shortened and "Exceeded" from 1 up.
TEST_P(DebtWindowTest, PrintoutsMatchTheirGoldenText)
{
    if (GetParam() == TCompanyEngine::Server)
        GTEST_SKIP() << "the printouts do not depend on the engine";
    Debts();
    {
        auto w = Open<TfrmSalesDebReport>(DebtWindowDay(2014, 5, 20));
        w->OutputClick(QStringLiteral("PDF"));
        ExpectGolden(PdfText(), QStringLiteral("CustomerDebtsSummary.txt"));
    }
    {
        Db().Execute(
            QStringLiteral("UPDATE INVOICES SET BILLNR = 'LONG-NUMBER-0001' WHERE TOTALSUM = 1234.5"));
        auto w = Open<TfrmSalesDebTermReport>(DebtWindowDay(2014, 5, 20));
        w->edtDays->setText(QStringLiteral("0"));
        w->OutputClick(QStringLiteral("PDF"));
        ExpectGolden(PdfText(), QStringLiteral("PaymentTermReport.txt"));
    }
    EXPECT_EQ(destinations, QStringList(2, QStringLiteral("PDF")));
}

// The vendor window's type: bills and vendor prepayments, tax debts, or both.
TEST_P(DebtWindowTest, VendorTypeChoosesBillsOrTaxDebts)
{
    Debts();
    auto w = Open<TfrmPurchaseDebReport>(DebtWindowDay(2014, 5, 20));
    const auto names = [&] {
        QStringList out;
        for (const TDebtSummaryRow& row : w->Summary)
            out << QStringLiteral("%1 %2").arg(row.Company).arg(row.Debt);
        return out;
    };
    const struct {
        int Type;
        QStringList Rows;
    } cases[] = {{0, {QStringLiteral("Maksuamet 300"), QStringLiteral("Tarnija OÜ 80")}},
                 {1, {QStringLiteral("Tarnija OÜ 80")}},
                 {2, {QStringLiteral("Maksuamet 300")}}};
    for (const auto& k : cases) {
        w->edtType->setCurrentIndex(k.Type);
        w->OutputClick(QStringLiteral("P"));
        EXPECT_EQ(names(), k.Rows) << k.Type;
    }
}

// The end of the last archived period is a valid report date; the day before is refused with it.
TEST_P(DebtWindowTest, ArchiveEndRunsAndTheDayBeforeIsRefused)
{
    Debts();
    Db().Execute(QStringLiteral("UPDATE PERIODS SET TRANSACTIONID = 1 WHERE CODE = '2013'"));
    auto summary = Open<TfrmSalesDebReport>(DebtWindowDay(2013, 12, 31));
    summary->OutputClick(QStringLiteral("P"));
    auto term = Open<TfrmSalesDebTermReport>(DebtWindowDay(2013, 12, 31));
    term->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(destinations, QStringList(2, QStringLiteral("P")));
    EXPECT_TRUE(messages.isEmpty());

    summary->datTo->SetDate(DebtWindowDay(2013, 12, 30));
    summary->OutputClick(QStringLiteral("P"));
    term->datTo->SetDate(DebtWindowDay(2013, 12, 30));
    term->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(destinations.size(), 2);
    const QString refusal = QStringLiteral(
        "Report date cannot be earlier than finish date of the last archived period (31.12.2013)");
    EXPECT_EQ(messages, QStringList(2, refusal));
    EXPECT_TRUE(summary->btnCancel->isEnabled());
}

// A run whose n-th statement fails leaves the window idle and closable, and the next run whole.
TEST_P(DebtWindowTest, RunFailingAtAnyStatementLeavesTheWindowUsable)
{
    Debts();
    auto w = Open<TfrmSalesDebReport>(DebtWindowDay(2014, 5, 20));
    w->OutputClick(QStringLiteral("P"));
    const size_t lines = w->Summary.size();
    ASSERT_EQ(lines, 3u);
    ExpectFailedStatementsLeaveTheWindowUsable(*w, [&] { w->OutputClick(QStringLiteral("P")); });
    EXPECT_EQ(w->Summary.size(), lines);
    EXPECT_TRUE(w->Close());
}

// A group with no partner in it: the no-data message and a blank page; closing drops the run's tables.
TEST_P(DebtWindowTest, EmptyGroupGivesTheNoDataMessage)
{
    Debts();
    const int empty = debt->Group(QStringLiteral("EMPTY"), 1);
    const int customers = debt->Group(QStringLiteral("CUSTOMERS ONLY"), 2);
    auto w = Open<TfrmPurchaseDebReport>(DebtWindowDay(2014, 5, 20));
    // The group list offers the vendor groups, the customer group not.
    w->edtGroups->SetKeyValue(customers);
    EXPECT_EQ(w->edtGroups->Text(), QString());
    w->edtGroups->SetKeyValue(empty);
    EXPECT_EQ(w->edtGroups->Text(), QStringLiteral("EMPTY"));
    w->OutputClick(QStringLiteral("PDF"));
    EXPECT_TRUE(w->Summary.empty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("No data found for this report")});
    const auto tables = [&] {
        int n = 0;
        for (const QString& t : {QStringLiteral("result"), QStringLiteral("summary")})
            for (const QString& name : Db().GetTableNames(QStringLiteral("memory")))
                n += name.endsWith(QLatin1Char('_') + t, Qt::CaseInsensitive) ? 1 : 0;
        return n;
    };
    EXPECT_GT(tables(), 0);
    EXPECT_TRUE(w->Close());
    EXPECT_EQ(tables(), 0);
}

// The payment-term window's choices: a customer beats a group, a group clears the customer, a days
// text that is no number becomes 5; the days window filters as the report date says.
TEST_P(DebtWindowTest, PaymentTermChoices)
{
    Debts();
    const int group = debt->Group(QStringLiteral("GRP"));
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET GROUPID = ? WHERE COMPANY = 'Mänd AS'"), {group});
    const int kask =
        Db().ExecuteScalar(QStringLiteral("SELECT AUTOINC FROM CONTACTS WHERE COMPANY = 'Kask OÜ'")).toInt();
    auto w = Open<TfrmSalesDebTermReport>(DebtWindowDay(2014, 5, 20));
    w->edtDays->setText(QStringLiteral("x1"));
    EXPECT_EQ(w->edtDaysPropertiesValidate(), 5);
    EXPECT_EQ(w->edtDays->text(), QStringLiteral("5"));

    const auto companies = [&] {
        QStringList out;
        for (const TOpenItem& i : w->Items)
            out << QStringLiteral("%1 %2").arg(i.Company).arg(i.Open());
        return out;
    };
    w->edtDays->setText(QStringLiteral("0"));
    w->OutputClick(QStringLiteral("P"));
    // By deadline: the prepayment (no deadline) first, then the overdue invoices, across customers.
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("Kask OÜ -20"), QStringLiteral("Mänd AS 200"),
                                        QStringLiteral("Kask OÜ 70"), QStringLiteral("Kask OÜ 1234.5"),
                                        QStringLiteral("Kask OÜ 75.25")}));

    w->edtGroups->SetKeyValue(group);
    w->edtGroupsPropertiesValidate();
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(companies(), QStringList{QStringLiteral("Mänd AS 200")});

    w->edtCustomers->SetKeyValue(kask);
    w->edtDays->setText(QStringLiteral("5"));
    w->OutputClick(QStringLiteral("P"));
    EXPECT_EQ(companies(), (QStringList{QStringLiteral("Kask OÜ -20"), QStringLiteral("Kask OÜ 70"),
                                        QStringLiteral("Kask OÜ 75.25")}));
    w->edtGroupsPropertiesValidate();
    EXPECT_TRUE(w->edtCustomers->KeyValue().isNull());

    EXPECT_EQ(TfrmSalesDebTermReport::DocumentNumberText(QStringLiteral("12345678901")),
              QStringLiteral("12345678901"));
    EXPECT_EQ(TfrmSalesDebTermReport::DocumentNumberText(QStringLiteral("123456789012")),
              QStringLiteral("...456789012"));
}

// The title and the list agree: with 5 days on 20 May the list holds the items more than 5 days
// past their deadline (16, 10 and 40 days, and the prepayment, which has none), not the one 3 days
// past, and the title says so.
TEST_P(DebtWindowTest, PaymentTermTitleSaysWhatTheListHolds)
{
    Debts();
    auto w = Open<TfrmSalesDebTermReport>(DebtWindowDay(2014, 5, 20));
    w->edtDays->setText(QStringLiteral("5"));
    w->OutputClick(QStringLiteral("PDF"));
    QStringList listed;
    for (const TOpenItem& i : w->Items)
        listed << QStringLiteral("%1 %2 %3").arg(i.Company).arg(i.Open()).arg(i.Overdue.value_or(0));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Kask OÜ -20 0"), QStringLiteral("Mänd AS 200 16"),
                                   QStringLiteral("Kask OÜ 70 10"), QStringLiteral("Kask OÜ 75.25 40")}));
    EXPECT_EQ(PdfText().section(QLatin1Char('\n'), 0, 0).trimmed(),
              QStringLiteral("Payment Term Report: more than 5 days past the deadline"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DebtWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
