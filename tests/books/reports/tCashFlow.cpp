#include "reports/statements/uCashFlow.h"
#include "reports/statements/uStatementLines.h"
#include "tests/support/tReportFixtureCash.h"
#include "tests/support/tReportRace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

using K = TReportCompany;
using E = TCashFlowBooks::TEntry;
using L = TCashFlowBooks::TDocLine;
using PL = TCashFlowBooks::TPayLine;

double FlowCents(double v)
{
    return std::round(v * 100) / 100;
}

class CashFlowTest : public ReportCompanyTest {
protected:
    void TearDown() override
    {
        if (company)
            DropCashFlowTables(Db());
        ReportCompanyTest::TearDown();
    }
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
    }

    void Classify(TDateTime from, TDateTime to) { ClassifyCashFlows(Db(), company->Rules, {from, to}); }
    void Classify(TDateTime day) { Classify(day, day); }

    std::vector<TCashFlowRow> Rows(const char* table) { return ReadCashFlowRows(Db(), QLatin1String(table)); }
    double Sum(const std::vector<TCashFlowRow>& rows)
    {
        double s = 0;
        for (const TCashFlowRow& r : rows)
            s += r.Summa;
        return FlowCents(s);
    }
    // The details' amounts per account code, in the details' order.
    std::vector<std::pair<QString, double>> Amounts(const std::vector<TCashFlowRow>& rows)
    {
        std::vector<std::pair<QString, double>> out;
        for (const TCashFlowRow& r : rows)
            out.emplace_back(r.AccountCode, FlowCents(r.Summa));
        return out;
    }
    std::optional<int> LineOf(const char* code) { return books->Line.at(QLatin1String(code)); }
    // The printed amounts by line number (an Empty line's as 0).
    static std::map<QString, double> LineAmounts(const TCashFlowReport& report)
    {
        std::map<QString, double> lines;
        for (const TCashFlowLine& l : report.Lines)
            lines[l.Nr] = l.Amount.value_or(0);
        return lines;
    }

    std::unique_ptr<TCashFlowBooks> books;
};

using Amount = std::pair<QString, double>;
using Amounts_ = std::vector<Amount>;

// ---- Journal batches -----------------------------------------------------------------------------

TEST_P(CashFlowTest, JournalBatchesShareTheirCashOverTheOtherEntries)
{
    struct Case {
        const char* Name;
        std::vector<E> Entries;
        Amounts_ Rows; // CashFlow1_1, by entry
    } cases[] = {
        // The "EI" entry's 20 comes off the revenue: the batch moved 100.
        {"EI share", {{"KC", 100, 0}, {"KR", 0, 120}, {"KI", 20, 0}}, {{"KR", 100}}},
        {"33.33 over three",
         {{"KC", 0, 33.33}, {"KE", 11.11, 0}, {"KE", 11.11, 0}, {"KE", 11.11, 0}},
         {{"KE", -11.11}, {"KE", -11.11}, {"KE", -11.11}}},
        // Two thirds of 5 is 3.33 three times; the last entry takes the missing cent.
        {"EI shares rounded",
         {{"KC", 10, 0}, {"KR", 0, 5}, {"KR2", 0, 5}, {"KR", 0, 5}, {"KI", 5, 0}},
         {{"KR", 3.33}, {"KR2", 3.33}, {"KR", 3.34}}},
        {"transfer between cash accounts", {{"KC", 50, 0}, {"KB", 0, 50}}, {}},
        {"account without a line", {{"KC", 0, 7}, {"KN", 7, 0}}, {{"KN", -7}}},
        // The participating entries add up to 0: no share, the last takes the cash.
        {"participating sum 0",
         {{"KC", 10, 0}, {"KR", 0, 10}, {"KR2", 10, 0}, {"KI", 0, 10}},
         {{"KR", 0}, {"KR2", 10}}},
        {"cash and EI only", {{"KC", 5, 0}, {"KI", 0, 5}}, {}},
    };
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDateTime date = K::Day(2014, 8, day++);
        std::vector<E> entries = c.Entries;
        books->Batch("P", date, entries);
        Classify(date);
        const auto rows = Rows("CashFlow1_1");
        EXPECT_EQ(Amounts(rows), c.Rows);
        double cash = 0;
        for (const E& e : c.Entries)
            if (QLatin1String(e.Account) == QLatin1String("KC") ||
                QLatin1String(e.Account) == QLatin1String("KB"))
                cash += e.Debit - e.Credit;
        if (!c.Rows.empty()) {
            EXPECT_NEAR(Sum(rows), cash, 0.001); // the rows add up to the batch's net cash
        }
        for (const TCashFlowRow& r : rows)
            EXPECT_EQ(r.CashFlowId.has_value(), r.AccountCode != QLatin1String("KN"));
    }
}

TEST_P(CashFlowTest, JournalStepsAreReadableAndMetadataBatchesStayOut)
{
    const TDateTime date = K::Day(2014, 8, 20);
    const int batch = books->Batch("P", date, {{"KC", 100, 0}, {"KR", 0, 120}, {"KI", 20, 0}}, nullptr,
                                   QStringLiteral("J-7"));
    Db().Execute(QStringLiteral("UPDATE BATCHES SET METADATAID = 0"));
    Classify(date);
    // The row carries its batch's date, document, code and number, its entry's debit and credit and
    // its account's code and line.
    const auto details = Rows("CashFlow1_Details");
    ASSERT_EQ(details.size(), 1u);
    const TCashFlowRow& row = details[0];
    const QVariantList batchRow =
        Db().ExecuteRows(QStringLiteral("SELECT bc.CODE, b.NR FROM BATCHES b JOIN "
                                        "BATCHCODES bc ON bc.ID = b.BATCHCODEID WHERE "
                                        "b.ID = ?"),
                         {batch})
            .at(0);
    EXPECT_EQ(row.Date, date);
    EXPECT_EQ(row.Document, QStringLiteral("J-7"));
    EXPECT_EQ(row.Code, batchRow.value(0).toString().trimmed());
    EXPECT_EQ(row.PaymentBatchInfo, row.Code);
    EXPECT_EQ(row.Nr, batchRow.value(1).toInt());
    EXPECT_EQ(row.AccountCode, QStringLiteral("KR"));
    EXPECT_EQ(std::make_pair(row.Debit, row.Credit), std::make_pair(0.0, 120.0));
    EXPECT_EQ(row.CashFlowId, LineOf("S"));
    EXPECT_EQ(row.CashFlowCode, QStringLiteral("S"));
    EXPECT_NEAR(row.Summa, 100, 0.001);
    EXPECT_NEAR(Db().ExecuteScalar(QStringLiteral("SELECT osaleb FROM memory.CashFlow1_1osaleb")).toDouble(),
                120, 0.001);
    EXPECT_NEAR(
        Db().ExecuteScalar(QStringLiteral("SELECT eiosale FROM memory.CashFlow1_1eiosale")).toDouble(), 20,
        0.001);
    for (const QString& table : CashFlowStepTables())
        EXPECT_TRUE(Db().TableExists(QStringLiteral("memory.") + table)) << table.toStdString();
    // A metadata batch moves nothing.
    Db().Execute(QStringLiteral("UPDATE BATCHES SET METADATAID = 3"));
    Classify(date);
    EXPECT_TRUE(Rows("CashFlow1_Details").empty());
}

// On the file engine the journal step reads the cash accounts' entries through the account-sums index
// and looks up each one's batch: neither the journal nor the batch table is read whole (reading every
// entry in batch order, to spare the engine sorting the few cash batches, cost ten times as much).
TEST_P(CashFlowTest, JournalStepReadsOnlyTheCashAccountsEntries)
{
    if (GetParam() != TCompanyEngine::File)
        GTEST_SKIP() << "the plan asked of is the file engine's";
    const TDateTime date = K::Day(2014, 8, 20);
    books->Batch("P", date, {{"KC", 100, 0}, {"KR", 0, 100}});
    // The statistics of a journal of a million lines on a hundred accounts, as ANALYZE left them: the
    // engine chooses its plan by them, not by the few rows here.
    Db().Execute(QStringLiteral("ANALYZE"));
    Db().Execute(QStringLiteral("DELETE FROM sqlite_stat1 WHERE tbl IN ('ENTRIES', 'BATCHES')"));
    for (const auto& [table, index, stat] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"ENTRIES", "ENTRIES_IDX_ACCOUNT_SUMS", "1000000 13334 1 1 1 1 1 1"},
             {"ENTRIES", "ENTRIES_IDX_BATCH_SUMS", "1000000 4 1 1 1 1 1 1"},
             {"ENTRIES", "ENTRIES_accountid", "1000000 13334"},
             {"ENTRIES", "ENTRIES_IDX_ENTRIES_ACCOUNT_ID", "1000000 13334"},
             {"ENTRIES", "ENTRIES_BATCHIDIDX", "1000000 4 1"},
             {"BATCHES", "BATCHES_IDX_MODULE_DATE", "250000 250000 343"},
             {"BATCHES", "BATCHES_IDX_DATE_LIVE", "250000 343 343"},
             {"BATCHES", "BATCHES_DATEIDX", "250000 343"}})
        Db().Execute(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"),
                     {QLatin1String(table), QLatin1String(index), QLatin1String(stat)});
    Db().Execute(QStringLiteral("ANALYZE sqlite_schema"));
    TProfitRules rules = company->Rules;
    QStringList plan;
    rules.OnStatement = [&](const QString& sql, const QVariantList& params) {
        if (!plan.isEmpty())
            return;
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
            plan << r.value(3).toString();
    };
    ClassifyCashFlows(Db(), rules, {date, date});
    const QString text = plan.join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QLatin1String("ENTRIES_IDX_ACCOUNT_SUMS"))) << text.toStdString();
    for (const QString& step : plan)
        EXPECT_FALSE(step.startsWith(QLatin1String("SCAN e")) || step.startsWith(QLatin1String("SCAN b")))
            << text.toStdString();
    EXPECT_EQ(Amounts(Rows("CashFlow1_1")), (Amounts_{{"KR", 100}}));
}

// The journal batches of the period's first and last day move cash; those a day outside it, and the
// batches of other modules on the same days, do not (each keeps its "EI" share as its own).
TEST_P(CashFlowTest, OnlyThePeriodsJournalBatchesMoveCash)
{
    const TDateTime from = K::Day(2014, 3, 1), to = K::Day(2014, 3, 31);
    const std::vector<E> sale = {{"KC", 30, 0}, {"KR", 0, 40}, {"KI", 10, 0}};
    books->Batch("P", from - 1, sale);
    const int first = books->Batch("P", from, sale);
    books->Batch("B", from, {{"KC", 0, 9}, {"KE", 9, 0}});
    books->Batch("M", to, {{"KC", 8, 0}, {"KR", 0, 8}});
    const int last = books->Batch("P", to, {{"KC", 0, 12.5}, {"KE", 12.5, 0}});
    books->Batch("P", to + 1, sale);
    Classify(from, to);
    std::vector<int> batches;
    for (const QVariantList& r :
         Db().ExecuteRows(QStringLiteral("SELECT batchid FROM memory.cashflowbatches ORDER BY batchid")))
        batches.push_back(r.value(0).toInt());
    EXPECT_EQ(batches, (std::vector<int>{first, last}));
    EXPECT_EQ(Amounts(Rows("CashFlow1_1")), (Amounts_{{"KR", 30}, {"KE", -12.5}}));
}

// ---- Documents and payments ----------------------------------------------------------------------

TEST_P(CashFlowTest, InvoiceAndBillPaymentsSpreadOverTheDocumentsEntries)
{
    const TDateTime booked = K::Day(2014, 7, 1), paid = K::Day(2014, 7, 10);
    struct Case {
        const char* Name;
        bool Bill;
        std::vector<L> Lines;
        double Paid;
        int Through; // 0 cash desk, 1 bank, 2 bank outside the cash
        Amounts_ Details;
    } cases[] = {
        {"half-paid invoice", false, {{"KR", 100, 20}}, 60, 0, {{"KR", 50}, {"KV", 10}}},
        {"a third of three lines",
         false,
         {{"KR", 33.33}, {"KR2", 33.33}, {"KR", 33.34}},
         50,
         1,
         {{"KR", 16.66}, {"KR", 16.67}, {"KR2", 16.67}}}, // the lowest entry takes the cent back
        {"bill", true, {{"KE", 50, 10}}, 60, 0, {{"KE", -50}, {"KV", -10}}},
        {"bank outside the cash", false, {{"KR", 100, 20}}, 120, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Db().Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS"));
        const auto doc = books->Document(c.Bill, booked, c.Lines);
        std::vector<PL> lines = {{QLatin1String(c.Bill ? "B" : "I"), doc.Id, doc.PaidId, nullptr, c.Paid}};
        const int bank = c.Through == 0 ? 0 : c.Through == 1 ? books->Bank : books->OtherBank;
        books->Payment(paid, bank, !c.Bill, lines, c.Bill ? books->Vendor : books->Customer,
                       QStringLiteral("PB1"));
        Classify(paid);
        auto details = Amounts(Rows("CashFlow1_Details"));
        std::sort(details.begin(), details.end());
        Amounts_ expected = c.Details;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(details, expected);
        // The rows of a payment line add up to the cash it moved.
        if (!expected.empty()) {
            EXPECT_NEAR(Sum(Rows("CashFlow1_Details")), c.Bill ? -c.Paid : c.Paid, 0.001);
        }
        EXPECT_EQ(Rows("CashFlow1_3").size(), c.Details.size());
    }
}

TEST_P(CashFlowTest, DocumentsPaidOnTheSpot)
{
    struct Case {
        const char* Name;
        bool Bill;
        std::vector<L> Lines;
        double Cash;
        Amounts_ Details;
    } cases[] = {
        {"whole", false, {{"KR", 100, 20}}, 120, {{"KR", 100}, {"KV", 20}}},
        {"part", false, {{"KR", 100, 20}}, 60, {{"KR", 50}, {"KV", 10}}},
        // A third of 0.10 three times: the last entry takes the rest to 0.10.
        {"part in thirds",
         false,
         {{"KR", 0.10}, {"KR2", 0.10}, {"KR", 0.10}},
         0.10,
         {{"KR", 0.03}, {"KR", 0.04}, {"KR2", 0.03}}},
        {"bill", true, {{"KE", 50, 10}}, 60, {{"KE", -50}, {"KV", -10}}},
    };
    int day = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDateTime date = K::Day(2014, 9, day++);
        books->Document(c.Bill, date, c.Lines, c.Cash);
        Classify(date);
        auto details = Amounts(Rows("CashFlow1_Details"));
        std::sort(details.begin(), details.end());
        Amounts_ expected = c.Details;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(details, expected);
        EXPECT_NEAR(Sum(Rows("CashFlow1_Details")), c.Bill ? -c.Cash : c.Cash, 0.001);
    }
}

// A dollar invoice of 36.54 (30.45 net, 6.09 VAT) posted at 1.2345 dollars to the euro (24.67,
// 4.93, 29.60) and paid on the spot in full: its whole revenue and VAT are the cash, in euros.
TEST_P(CashFlowTest, ForeignDocumentPaidOnTheSpotIsSharedInBaseCurrency)
{
    const TDateTime date = K::Day(2014, 9, 20);
    // In full, and half: half of 24.67 and 4.93 (12.335, 2.465) to the cent, the VAT entry taking
    // the rest to the 14.80 of cash.
    const struct {
        const char* Revenue;
        double Cash, CashBase;
    } documents[] = {{"KR", 36.54, 29.60}, {"KR2", 18.27, 14.80}};
    for (const auto& d : documents) {
        const auto doc = books->Document(false, date, {{d.Revenue, 30.45, 6.09}}, d.Cash, company->Usd);
        Db().Execute(QStringLiteral("UPDATE INVOICES SET CURRENCYRATE = 1.2345 WHERE ID = ?"), {doc.Id});
        // The entries as the invoice posted them: base amounts to the cent.
        for (const auto& [account, debit, credit] :
             {std::tuple{d.Revenue, 0.0, 24.67}, std::tuple{"KV", 0.0, 4.93},
              std::tuple{"KC", d.CashBase, 0.0}})
            Db().Execute(QStringLiteral(
                             "UPDATE ENTRIES SET DEBIT = ?, CREDIT = ? WHERE BATCHID = ? AND ACCOUNTID = ?"),
                         {debit, credit, doc.BatchId, books->Acc(account)});
    }
    TCashFlowRequest request;
    request.Period = {date, date};
    const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, request);
    ASSERT_TRUE(report.Ok);
    auto details = Amounts(report.Details);
    std::sort(details.begin(), details.end());
    const Amounts_ expected = {{"KR", 24.67}, {"KR2", 12.34}, {"KV", 2.46}, {"KV", 4.93}};
    EXPECT_EQ(details, expected);
    auto lines = LineAmounts(report);
    EXPECT_NEAR(lines[QStringLiteral("S")], 37.01, 0.001);
    EXPECT_NEAR(lines[QStringLiteral("T")], 7.39, 0.001);
    EXPECT_NEAR(report.CashChange, 44.40, 0.001);
}

// A dollar invoice of 100.00 posted at 0.80 (80.00) and paid in full at 0.85: the payment moved
// 85.00 of cash, and its rows say so (the document's entries at their share, the rest to the first).
TEST_P(CashFlowTest, ForeignPaymentCountsTheCashItMoved)
{
    const TDateTime booked = K::Day(2014, 9, 25), paid = K::Day(2014, 9, 26);
    const auto doc = books->Document(false, booked, {{"KR", 100}}, 0, company->Usd, 0.80);
    std::vector<PL> pay = {{QStringLiteral("I"), doc.Id, doc.PaidId, nullptr, 100}};
    books->Payment(paid, 0, true, pay, books->Customer, QStringLiteral("FX"), 0.85);
    TCashFlowRequest request;
    request.Period = {paid, paid};
    const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, request);
    ASSERT_TRUE(report.Ok);
    EXPECT_EQ(Amounts(report.Details), (Amounts_{{"KR", 85}}));
    EXPECT_NEAR(report.CashChange, 85, 0.001);
}

// Two payments of 5.00 of one invoice on one day are two movements of cash, whether their batch
// information differs or not: the lines add up to the cash change of 10.00.
TEST_P(CashFlowTest, TwoPaymentsOfOneInvoiceOnOneDayCountTwice)
{
    const struct {
        const char* Name;
        const char* First;
        const char* Second;
    } cases[] = {{"batch informations apart", "PB1", "PB2"},
                 {"one batch information", "PB1", "PB1"},
                 {"none", "", ""}};
    int day = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDateTime date = K::Day(2014, 10, 10 + day++);
        const auto doc = books->Document(false, date, {{"KR", 10}});
        for (const char* info : {c.First, c.Second}) {
            std::vector<PL> lines = {{QStringLiteral("I"), doc.Id, doc.PaidId, nullptr, 5}};
            books->Payment(date, 0, true, lines, books->Customer, QLatin1String(info));
        }
        TCashFlowRequest request;
        request.Period = {date, date};
        const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, request);
        ASSERT_TRUE(report.Ok);
        EXPECT_EQ(Amounts(report.Details), (Amounts_{{"KR", 5}, {"KR", 5}}));
        EXPECT_NEAR(LineAmounts(report)[QStringLiteral("S")], 10, 0.001);
        EXPECT_NEAR(report.CashChange, 10, 0.001);
    }
}

// Another workstation saves a cash movement of 10.00 before the n-th statement of a run, for every
// n: the lines and the cash change always stand on one state of the books (sales 120.00 and a change
// of 120.00 before, 130.00 and 130.00 after), never the lines before and the change after.
TEST_P(CashFlowTest, ARunReadsOneStateOfTheBooks)
{
    const TDateTime day = K::Day(2014, 11, 20);
    books->Batch("P", day, {{"KC", 100, 0}, {"KR", 0, 100}});
    const auto doc = books->Document(false, day, {{"KR2", 50}});
    std::vector<PL> pay = {{QStringLiteral("I"), doc.Id, doc.PaidId, nullptr, 20}};
    books->Payment(day, 0, true, pay, books->Customer, QStringLiteral("R1"));
    TCashFlowRequest request;
    request.Period = {day, day};
    TOtherWorkstationSave save(*company, day, QStringLiteral("KC"), QStringLiteral("KR"), 10);
    ExpectEveryRunReadsOneStateOfTheBooks(save, StatementHookOf(company->Rules), [&] {
        const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, request);
        QStringList figures;
        double lines = 0;
        for (const TCashFlowLine& l : report.Lines) {
            figures << QStringLiteral("%1 %2").arg(l.Nr).arg(l.Amount.value_or(0), 0, 'f', 2);
            if (l.TypeId == ltAccounts)
                lines += l.Amount.value_or(0);
        }
        EXPECT_NEAR(lines, report.CashChange, 0.001);
        return figures.join(QLatin1Char('\n'));
    });
}

TEST_P(CashFlowTest, TaxOtherAndArchivedPaymentLines)
{
    const TDateTime date = K::Day(2014, 10, 1);
    // A tax settlement reached by two sources counts once.
    std::vector<PL> tax = {{QStringLiteral("T"), 5, 0, "KV", 30}};
    books->Payment(date, 0, false, tax, books->Vendor);
    // A line on an expense account, and a bank outside the cash paying into the cash desk.
    std::vector<PL> other = {{QString(), 0, 0, "KE", 12.5}};
    books->Payment(date, 0, false, other, books->Vendor);
    std::vector<PL> intoCash = {{QString(), 0, 0, "KC", 40}};
    books->Payment(date, books->OtherBank, false, intoCash, books->Vendor);
    // A payment of an archived invoice, whatever the money account.
    Db().Execute(QStringLiteral("INSERT INTO BATCHES_ARCHIVE (ARCHIVEID, ID, NR) VALUES (1, 55555, 77)"));
    Db().Execute(
        QStringLiteral("INSERT INTO INVOICES_ARCHIVE (ARCHIVEID, ID, BATCHID) VALUES (1, 99999, 55555)"));
    std::vector<PL> archived = {{QStringLiteral("I"), 99999, 0, nullptr, 25, QStringLiteral("Old invoice")}};
    books->Payment(date, books->OtherBank, true, archived, books->Customer, QStringLiteral("ARCH"));
    Classify(date);

    EXPECT_EQ(Rows("CashFlow1_3_Tax").size(), 1u);
    EXPECT_EQ(Rows("CashFlow1_4").size(), 1u);
    const auto details = Rows("CashFlow1_Details");
    std::map<QString, std::vector<TCashFlowRow>> byCode;
    for (const TCashFlowRow& r : details)
        byCode[r.AccountCode].push_back(r);
    ASSERT_EQ(byCode[QStringLiteral("KV")].size(), 1u);
    EXPECT_NEAR(byCode[QStringLiteral("KV")][0].Summa, -30, 0.001);
    ASSERT_EQ(byCode[QStringLiteral("KE")].size(), 1u);
    EXPECT_NEAR(byCode[QStringLiteral("KE")][0].Summa, -12.5, 0.001);
    // Into the cash desk from a bank outside the cash: +40 on the bank's line.
    ASSERT_EQ(byCode[QStringLiteral("KX")].size(), 1u);
    EXPECT_NEAR(byCode[QStringLiteral("KX")][0].Summa, 40, 0.001);
    EXPECT_EQ(byCode[QStringLiteral("KX")][0].CashFlowId, LineOf("PUUDUB"));
    ASSERT_EQ(byCode[QStringLiteral("KD")].size(), 1u);
    const TCashFlowRow& ma = byCode[QStringLiteral("KD")][0];
    EXPECT_EQ(ma.Code, QStringLiteral("-MA"));
    EXPECT_EQ(ma.Nr, 77);
    EXPECT_EQ(ma.Document, QStringLiteral("Old invoice"));
    EXPECT_NEAR(ma.Summa, 25, 0.001);
    EXPECT_EQ(ma.CashFlowId, LineOf("R"));
}

TEST_P(CashFlowTest, ZeroTotalsGiveNoShareAndNeverNull)
{
    const TDateTime date = K::Day(2014, 11, 3);
    // An open item of total 0 and a document of rate 0 paid on the spot.
    auto doc = books->Document(false, date, {{"KR", 10}});
    Db().Execute(QStringLiteral("UPDATE PAID SET TOTALSUM = 0 WHERE ID = ?"), {doc.PaidId});
    std::vector<PL> lines = {{QStringLiteral("I"), doc.Id, doc.PaidId, nullptr, 10}};
    books->Payment(date, 0, true, lines, books->Customer);
    auto spot = books->Document(false, date, {{"KR2", 8}}, 8);
    Db().Execute(QStringLiteral("UPDATE INVOICES SET CURRENCYRATE = 0 WHERE ID = ?"), {spot.Id});
    Classify(date);
    for (const char* table : {"cashflowbatches_b4", "cashflowbatches_invoice1"})
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.%1 WHERE proportsioon IS NULL")
                                   .arg(QLatin1String(table)))
                .toInt(),
            0)
            << table;
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("SELECT COUNT(*) FROM memory.CashFlow1_Details WHERE summa IS NULL"))
                  .toInt(),
              0);
    // The payment's rounding gives the whole 10 to the document's entry.
    double kr = 0;
    for (const TCashFlowRow& r : Rows("CashFlow1_Details"))
        if (r.AccountCode == QLatin1String("KR"))
            kr += r.Summa;
    EXPECT_NEAR(kr, 10, 0.001);
}

// ---- The report ----------------------------------------------------------------------------------

TEST_P(CashFlowTest, LinesAddUpToTheCashChange)
{
    const TDateTime from = K::Day(2014, 1, 1), to = K::Day(2014, 12, 31);
    // An opening balance before the period, then movements of every source.
    books->Batch("P", K::Day(2013, 12, 1), {{"KC", 500, 0}, {"KL", 0, 500}});
    books->Batch("P", K::Day(2014, 2, 1),
                 {{"KC", 0, 33.33}, {"KE", 11.11, 0}, {"KE", 11.11, 0}, {"KE", 11.11, 0}});
    books->Batch("P", K::Day(2014, 2, 2), {{"KB", 200, 0}, {"KL", 0, 200}});
    const auto inv = books->Document(false, K::Day(2014, 3, 1), {{"KR", 100, 20}});
    std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, 60}};
    books->Payment(K::Day(2014, 3, 5), books->Bank, true, pay, books->Customer, QStringLiteral("B1"));
    books->Document(true, K::Day(2014, 4, 1), {{"KE", 10, 2}}, 12);
    books->Document(false, K::Day(2014, 4, 2), {{"KR2", 30, 6}}, 36);
    std::vector<PL> other = {{QString(), 0, 0, "KE", 7.5}};
    books->Payment(K::Day(2014, 5, 1), 0, false, other, books->Vendor);

    TCashFlowRequest request;
    request.Period = {from, to};
    const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, request);
    ASSERT_TRUE(report.Ok);
    const double expectedChange = -33.33 + 200 + 60 - 12 + 36 - 7.5;
    EXPECT_NEAR(report.CashChange, expectedChange, 0.001);
    double lines = 0;
    std::map<QString, std::optional<double>> byNr;
    for (const TCashFlowLine& l : report.Lines) {
        byNr[l.Nr] = l.Amount;
        if (l.TypeId == ltAccounts)
            lines += l.Amount.value_or(0);
    }
    EXPECT_NEAR(lines, expectedChange, 0.001);
    EXPECT_FALSE(byNr.count(QStringLiteral(" RAHA")));
    EXPECT_FALSE(byNr.count(QStringLiteral("EI"))); // never printed
    EXPECT_NEAR(*byNr[QStringLiteral("9999")], expectedChange, 0.001);
    EXPECT_NEAR(*byNr[QStringLiteral("F")], *byNr[QStringLiteral("S")] + *byNr[QStringLiteral("E")], 0.001);
    EXPECT_EQ(report.Lines.back().Id, 9999);
    ASSERT_EQ(report.CashAccounts.size(), 2u);
    EXPECT_NEAR(report.CashAccounts[1].StartBalance, 500, 0.001); // KC before the period
}

TEST_P(CashFlowTest, ConditionsRateRoundingAndFormulaErrors)
{
    const TDateTime day = K::Day(2014, 6, 6);
    books->Batch("P", day, {{"KC", 12345.67, 0}, {"KR", 0, 12345.67}});
    books->Batch("P", day, {{"KC", 0, 5}, {"KE", 5, 0}});
    Db().Execute(QStringLiteral("UPDATE REPORTDESCS SET CONDITION = 3 WHERE ID = ?"), {*LineOf("E")});
    TCashFlowRequest r;
    r.Period = {day, day};
    struct Case {
        const char* Rate;
        int Rounding;
        double S, Change;
    } cases[] = {
        {"1", crNone, 12345.67, 12340.67},    {"1", crThousands, 12, 12},
        {"2", crNone, 6172.84, 6170.34},                                         // 6172.835
        {"1", crWithoutDigits, 12346, 12341}, {"x", crNone, 12345.67, 12340.67}, // no number: 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rate);
        r.RateText = QLatin1String(c.Rate);
        r.Rounding = c.Rounding;
        const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, r);
        ASSERT_TRUE(report.Ok);
        std::map<QString, std::optional<double>> byNr;
        for (const TCashFlowLine& l : report.Lines)
            byNr[l.Nr] = l.Amount;
        EXPECT_DOUBLE_EQ(*byNr[QStringLiteral("S")], c.S);
        EXPECT_FALSE(byNr.count(QStringLiteral("E"))); // -5: "If greater than zero" hides it
        EXPECT_DOUBLE_EQ(*byNr[QStringLiteral("9999")], c.Change);
    }
    // The printed amount by the money rounding: halves away from zero on the amount as shown, a
    // negative the mirror of its positive.
    const struct {
        double Amount;
        const char* Rate;
        int Rounding;
        double Printed;
    } printed[] = {
        {2500, "1", crThousands, 3},    {3500, "1", crThousands, 4},    {-2500, "1", crThousands, -3},
        {2499.99, "1", crThousands, 2}, {2.5, "1", crWithoutDigits, 3}, {-2.5, "1", crWithoutDigits, -3},
        {1.005, "1", crNone, 1.01},     {-1.005, "1", crNone, -1.01},   {4.725, "1", crNone, 4.73},
        {4.7249, "1", crNone, 4.72},    {9.45, "2", crNone, 4.73},      {-9.45, "2", crNone, -4.73},
    };
    for (const auto& p : printed)
        EXPECT_EQ(CashFlowPrinted(p.Amount, QLatin1String(p.Rate), p.Rounding), p.Printed)
            << p.Amount << " / " << p.Rate << " rounding " << p.Rounding;

    // A formula naming no line next to one that has a value ends the run with the error, as does a cycle.
    for (const char* formula : {"#S+#NONE", "#F"}) {
        Db().Execute(QStringLiteral("UPDATE REPORTDESCS SET FORMULA = ? WHERE ID = ?"),
                     {QLatin1String(formula), *LineOf("F")});
        EXPECT_FALSE(ComputeCashFlowReport(Db(), company->Rules, r).Ok) << formula;
    }
}

TEST_P(CashFlowTest, EmptyPeriodPrintsZeros)
{
    TCashFlowRequest r;
    r.Period = {K::Day(2014, 12, 30), K::Day(2014, 12, 30)};
    const TCashFlowReport report = ComputeCashFlowReport(Db(), company->Rules, r);
    ASSERT_TRUE(report.Ok);
    for (const TCashFlowLine& l : report.Lines) {
        ASSERT_TRUE(l.Amount) << l.Nr.toStdString();
        EXPECT_EQ(*l.Amount, 0);
    }
    EXPECT_EQ(report.Lines.back().Nr, QStringLiteral("9999"));
}

// A cash-flow line is tied to its accounts through their cash-flow line, not their statement line.
TEST_P(CashFlowTest, CashFlowLineTiedToAccountsKeepsItsTypeAndStays)
{
    const int sales = *LineOf("S");
    const int unused = AddStatementLine(Db(), slCashFlow, QStringLiteral("U"), ltAccounts);
    TStatementLine line;
    line.ReportId = slCashFlow;
    line.Id = sales;
    line.TypeId = ltAccounts;
    EXPECT_TRUE(LineTypeLocked(Db(), line));
    line.Id = unused;
    EXPECT_FALSE(LineTypeLocked(Db(), line));
    // An account whose statement line has the same id does not tie the cash-flow line.
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE ID = ?"),
                 {unused, books->Acc("KN")});
    EXPECT_FALSE(LineTypeLocked(Db(), line));
    const TLineDeleteResult tied = DeleteStatementLine(Db(), sales, [] { return true; });
    EXPECT_TRUE(tied.TiedToAccounts);
    EXPECT_EQ(tied.UsedBy, QStringList{QStringLiteral("F")});
    EXPECT_FALSE(tied.Deleted);
    EXPECT_TRUE(DeleteStatementLine(Db(), unused, [] { return true; }).Deleted);
}

class EstonianCashFlowTest : public EstonianReportCompanyTest {
protected:
    void TearDown() override
    {
        if (company)
            DropCashFlowTables(Db());
        EstonianReportCompanyTest::TearDown();
    }
    void SetUp() override
    {
        EstonianReportCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        books = std::make_unique<TCashFlowBooks>(*company);
    }
    std::unique_ptr<TCashFlowBooks> books;
};

TEST_P(EstonianCashFlowTest, KroonDocumentsPaidInEurosAreCountedInEuros)
{
    const double rate = 15.6466;
    // Booked in kroons before the changeover, paid in full after it.
    const double kroons = std::round(100 * rate * 100) / 100;
    const auto inv = books->Document(false, K::Day(2010, 12, 20), {{"KR", kroons}});
    std::vector<PL> pay = {{QStringLiteral("I"), inv.Id, inv.PaidId, nullptr, kroons}};
    books->Payment(K::Day(2011, 1, 10), 0, true, pay, books->Customer, QStringLiteral("EE1"), 1);
    ClassifyCashFlows(Db(), company->Rules, {K::Day(2011, 1, 1), K::Day(2011, 1, 31)});
    const auto rows = ReadCashFlowRows(Db(), QStringLiteral("CashFlow1_Details"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].Summa, 100, 0.001);
    EXPECT_EQ(rows[0].AccountCode, QStringLiteral("KR"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CashFlowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, EstonianCashFlowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
