// The data verification run on a company with one fault per repair, on both engines: each row as
// the repairs leave it, the log against golden files in both modes, a failed write in any step
// rolled back alone, and the run refused while another program holds the company.

#include "maintenance/uDataVerification.h"
#include "maintenance/uDebtRecalc.h"
#include "maintenance/uTaxOpenItems.h"
#include "tests/books/maintenance/tArchiveSavedMonth.h"
#include "tests/books/maintenance/tVerificationFixture.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tKilledChild.h"

#include <QElapsedTimer>
#include <map>
#include <random>

namespace {

class VerificationRunTest : public VerificationTest {
public:
    // One fault per repair; the ids the checks need are kept.
    void BuildFaults()
    {
        Exec("insert into BATCHES (NR) values (5)");                                 // R2
        Exec("insert into PAYMENTS (PARTNERID, BATCHID) values (?, 0)", {customer}); // R3
        cashPayment = Inserted("insert into PAYMENTS (PARTNERID, DATE, PERIODID, BANKID, CASHID, BATCHID, "
                               "BATCHINFO) values (?, '2014-03-05', 1, 0, 1, 0, 'CASH')",
                               {vendor}); // R4
        const int journal = Batch(QStringLiteral("P"), QStringLiteral("2014-03-01"), 3);
        splitEntry = Entry(journal, 1, cash, 50, 0);
        Entry(journal, 2, sales, 0, 50);
        Exec("update ENTRIES set FIRSTID = ID, PROJECTSUM = NULL where BATCHID = ?", {journal});
        Exec("insert into SEXPENSES (MODULEID, DETAILID, SUMMA) values (4, ?, 30), (4, ?, 20)",
             {splitEntry, splitEntry}); // R5, R6
        topAccount = AddAccount(QStringLiteral("Z9"));
        Exec("update ACCOUNTS set REPORTDESCID = 99999, PARENTID = NULL where ID = ?", {topAccount}); // R8
        Exec("insert into BPAYMENTDETAILS (PAYMENTID, SUMMA) values (9999, 1)");                      // R9
        prepaymentItem = Item(0, 0, customer, 0, 15);
        Line(8888, prepaymentItem, 15, QString(), QStringLiteral("### prepayment")); // R10
        Line(8888, 0, 3, QStringLiteral("I"), QStringLiteral("rest"));               // R13
        for (int k = 0; k < 3; ++k)
            duplicates << AddAccount(QStringLiteral("100"));                      // R11
        Document("INVOICES", customer, 10, 0, QVariant(), QStringLiteral("NOB")); // R28; invoice 1
        twoItems = Document("INVOICES", customer, 100, 0, journal, QStringLiteral("2I"));
        Item(twoItems, 0, customer, 100, 0);
        surplusItem = Inserted("insert into PAID (INVOICEID, PARTNERID, TOTALSUM) values (?, ?, 0)",
                               {twoItems, customer}); // R12
        Exec("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, FIRSTID) values (?, 1, 0)", {twoItems});
        asset = Inserted("insert into FASSETS (CODE, PRICE, PRICESTART) values ('A', 1000, 200)");
        const int run =
            Inserted("insert into AMORT (PeriodStart, BATCHID) values ('2014-01-01', ?)", {journal});
        Exec("insert into AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, VALUEBEFORE) values (?, ?, 100, 1000)",
             {run, asset}); // R14
        article = Inserted("insert into ARTICLES (CODE, TYPEID, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL) "
                           "values ('S', 2, 5, 2, 10)"); // R15
        otherPartner = Document("INVOICES", customer, 40, 0, journal, QStringLiteral("OP"));
        otherPartnerItem = Item(otherPartner, 0, vendor, 40, 0);                       // R16
        Exec("update ENTRIES set DIVISIONID = 0 where ID = ?", {splitEntry});          // R17
        Exec("update PAID set DOCDATE = '2014-02-01' where ID = ?", {prepaymentItem}); // R18
        const int imported = Batch(QStringLiteral("M"), QStringLiteral("2014-03-02"), 4);
        Exec("update BATCHES set IMPORTED = 1 where ID = ?", {imported});
        importedInvoice = Document("INVOICES", customer, 70, 0, imported, QStringLiteral("IM"));
        Item(importedInvoice, 0, customer, 75, 0); // R19
        const int unbalanced =
            Batch(QStringLiteral("P"), QStringLiteral("2014-03-03"), 6, QStringLiteral("UB"));
        Entry(unbalanced, 1, cash, 100.006, 0);
        Entry(unbalanced, 2, sales, 0, 100); // R24, R31
        const int billBatch = Batch(QStringLiteral("O"), QStringLiteral("2014-03-04"), 7);
        Entry(billBatch, 1, 99999, 10, 0);
        Document("BILLS", vendor, 10, 0, billBatch, QStringLiteral("B1")); // R25
        const int payment = Payment(customer);
        relinked = Line(payment, otherPartnerItem, 40);
        Exec(
            "update PAYMENTDETAILS set INVOICEID = 555, PAYMENTDATE = '2000-01-01', FIRSTID = 0 where ID = ?",
            {relinked});                                                                       // R32-R34
        Exec("insert into SPROJECTS (MODULEID, DETAILID, DOCUMENTID) values (0, 4242, 1)");    // R35
        Exec("insert into PAID (INVOICEID, PARTNERID, BILLID, TOTALSUM) values (0, 0, 0, 0)"); // R43
        Item(0, 0, customer, 0, 9);                                                            // R44
        Exec("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT) values (7777, 1, ?, 1, 1)",
             {cash}); // R47
        Exec("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, LINEID) values (?, 'LV', 5555)",
             {article}); // R48
        Exec("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM) values ('P', 6666, 1, 5)");
        Exec("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, ISARCHIVED) values ('P', 6667, 1, 5, "
             "1)"); // R52
        const int orphanBatch = Batch(QStringLiteral("M"), QStringLiteral("2014-03-06"), 8);
        Entry(orphanBatch, 1, cash, 5, 5); // R54
        for (const QChar module : QStringLiteral("OBCVLD"))
            Entry(Batch(QString(module), QStringLiteral("2014-03-06"), 20), 1, cash, 1, 1);
        const int euro = Batch(QStringLiteral("P"), QStringLiteral("2011-02-01"), 9, QStringLiteral("EURO"));
        Exec("insert into ENTRIES (BATCHID, NR, ACCOUNTID, CURRENCYID, CURRENCYRATE, DEBIT, CREDIT) values "
             "(?, 1, ?, ?, 15.6466, 1, 1)",
             {euro, cash, eur}); // R55
    }

    QString Value(const char* sql, const QVariantList& params = {})
    {
        const QVariant v = Scalar(sql, params);
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }

    TVerificationTasks All(bool testUser = false)
    {
        TVerificationTasks tasks;
        tasks.Customer = tasks.Vendor = tasks.Technical = true;
        tasks.TestUser = testUser;
        return tasks;
    }

    void ExpectRepaired(const std::string& context);

    // The blocks of the run that write rows, in the run's order.
    void RunRepairs(TDatabase& db)
    {
        const TVerificationLog log = Log();
        RepairRecordsAndLinks(db, log);
        RecalculateDebt(db, TDebtKind::Invoices, log);
        RecalculateDebt(db, TDebtKind::Bills, log);
        RunLooseStep(log, [&db] { RebuildTaxOpenItems(db); });
        RepairFilesBalancesAndOrphans(db, log, Settings().Repair);
    }

    int cashPayment = 0, splitEntry = 0, topAccount = 0, prepaymentItem = 0, twoItems = 0, surplusItem = 0;
    int asset = 0, article = 0, otherPartner = 0, otherPartnerItem = 0, importedInvoice = 0, relinked = 0;
    QList<int> duplicates;
};

} // namespace

// Each row of BuildFaults as the whole run leaves it.
void VerificationRunTest::ExpectRepaired(const std::string& context)
{
    const struct {
        const char* Sql;
        QVariantList Params;
        QString Expected;
    } checks[] = {
        {"select COUNT(*) from BATCHES where NR = 5 and DATE is null", {}, "0"},
        {"select COUNT(*) from PAYMENTS where DATE is null", {}, "0"},
        {"select PARTNERTYPE from PAYMENTS where ID = ?", {cashPayment}, "2"},
        {"select EXPENSESUM from ENTRIES where ID = ?", {splitEntry}, "50"},
        {"select PROJECTSUM from ENTRIES where ID = ?", {splitEntry}, "0"},
        {"select REPORTDESCID from ACCOUNTS where ID = ?", {topAccount}, "<null>"},
        {"select COUNT(*) from BPAYMENTDETAILS", {}, "0"},
        {"select COUNT(*) from PAYMENTDETAILS where PAYMENTID = 8888", {}, "0"},
        {"select COUNT(*) from PAID where ID = ?", {prepaymentItem}, "0"},
        {"select CODE from ACCOUNTS where ID = ?", {duplicates.value(0)}, "100???1"},
        {"select CODE from ACCOUNTS where ID = ?", {duplicates.value(1)}, "100???"},
        {"select CODE from ACCOUNTS where ID = ?", {duplicates.value(2)}, "100"},
        {"select COUNT(*) from PAID where ID = ?", {surplusItem}, "0"},
        {"select COUNT(*) from PAID where INVOICEID = ?", {twoItems}, "1"},
        {"select COUNT(*) from INVOICEDETAILS where ARTICLEID = 1", {}, "0"},
        {"select VALUEBEFORE from AMORTDETAIL where ASSETID = ?", {asset}, "800"},
        {"select VALUEAFTER from AMORTDETAIL where ASSETID = ?", {asset}, "700"},
        {"select STOCKQUANTITY + STOCKPRICE + STOCKTOTAL from ARTICLES where ID = ?", {article}, "0"},
        {"select PARTNERID from PAID where ID = ?", {otherPartnerItem}, QString::number(customer)},
        {"select COUNT(*) from ENTRIES where DIVISIONID = 0 or DIVISIONID is null", {}, "0"},
        {"select TOTALSUM from INVOICES where ID = ?", {importedInvoice}, "75"},
        {"select DEBIT from ENTRIES where DEBIT > 100 and DEBIT < 101", {}, "100.01"},
        {"select INVOICEID from PAYMENTDETAILS where ID = ?", {relinked}, QString::number(otherPartner)},
        {"select PAYMENTDATE from PAYMENTDETAILS where ID = ?", {relinked}, "2014-03-20"},
        {"select FIRSTID from PAYMENTDETAILS where ID = ?", {relinked}, QString::number(relinked)},
        {"select COUNT(*) from SPROJECTS", {}, "0"},
        {"select COUNT(*) from PAID where INVOICEID = 0 and BILLID = 0", {}, "0"},
        {"select COUNT(*) from ENTRIES where BATCHID = 7777", {}, "0"},
        {"select COUNT(*) from ARTICLES_OUT", {}, "0"},
        {"select COUNT(*) from PAID2 where PARENTID = 6666", {}, "0"},
        {"select COUNT(*) from PAID2 where PARENTID = 6667", {}, "1"},
        {"select COUNT(*) from BATCHES where NR in (8, 20)", {}, "0"},
        {"select COUNT(*) from ENTRIES e where not exists (select 1 from BATCHES b where b.ID = e.BATCHID)",
         {},
         "0"},
        {"select PAID from PAID where INVOICEID = ?", {otherPartner}, "40"},
    };
    for (const auto& c : checks) {
        QString value = Value(c.Sql, c.Params);
        if (value.endsWith(QLatin1String(".0")))
            value.chop(2);
        if (value.size() > 10 && value[4] == u'-')
            value.truncate(10);
        EXPECT_EQ(value, c.Expected) << context << " " << c.Sql << "\n" << lines.join(u'\n').toStdString();
    }
}

TEST_P(VerificationRunTest, EachFaultIsRepaired)
{
    BuildFaults();
    RunVerificationSteps(
        Db(), All(), [this](const QString& line) { lines << line; }, Settings());
    ExpectRepaired("one run");
}

// A program killed at random points of the run: the step it was in is undone whole, what it finished
// stays, the books pass their integrity check, and the next run finishes with every fault repaired as
// a run without a kill leaves it. The table rebuild takes most of a run, so every other kill falls
// into the steps that write rows, run alone as the verification runs them.
TEST_P(VerificationRunTest, KilledRunLeavesEachStepDoneOrUndone)
{
    const auto pauseFor = [this](const std::function<void()>& work) {
        SetUp();
        BuildFaults();
        QElapsedTimer timer;
        timer.start();
        work();
        // The pauses spread over the work as long as it took here, and the child's own connection.
        return int(timer.nsecsElapsed() / 1000) * 3 / 2 + 20000;
    };
    const int wholeRun = pauseFor([this] {
        RunVerificationSteps(
            Db(), All(), [](const QString&) {}, Settings());
    });
    const int rowSteps = pauseFor([this] { RunRepairs(Db()); });
    std::mt19937 random(11);
    for (int trial = 0; trial < 10; ++trial) {
        SetUp();
        BuildFaults();
        const TVerificationSettings settings = Settings();
        const bool whole = trial % 2 == 0;
        ASSERT_TRUE(RunKilledChild(random, whole ? wholeRun : rowSteps, [&](TDatabase& db) {
            if (whole)
                RunVerificationSteps(
                    db, All(), [](const QString&) {}, settings);
            else
                RunRepairs(db);
        }));
        ASSERT_TRUE(Db().IntegrityProblems().isEmpty()) << trial;
        lines.clear();
        RunVerificationSteps(
            Db(), All(), [this](const QString& line) { lines << line; }, Settings());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(), QLatin1String(VerificationText::Completed)) << trial;
        EXPECT_FALSE(lines.contains(QLatin1String(VerificationText::ErrorLine)))
            << trial << "\n"
            << lines.join(u'\n').toStdString();
        ExpectRepaired("trial " + std::to_string(trial));
    }
}

// Only "Check customer debt": the start line, what the task did, the findings and the end line.
TEST_P(VerificationRunTest, CustomerDebtAloneLogsLittle)
{
    TVerificationTasks tasks;
    tasks.Customer = true;
    RunVerificationSteps(
        Db(), tasks, [this](const QString& line) { lines << line; }, Settings());
    EXPECT_EQ(lines, (QStringList{
                         QLatin1String(VerificationText::Started),
                         QStringLiteral("Customer debt checked: 0 open items of invoices made or corrected"),
                         QLatin1String(VerificationText::Completed)}));
}

// The n-th write failing in any step: that step is rolled back and logged, the run goes on to its
// end, and a clean run afterwards finds everything in order (nothing was left half-written). The
// steps that write rows run as the verification runs them; the table rebuild writes no rows.
TEST_P(VerificationRunTest, AFailedStepRollsBackAlone)
{
    int n = 1;
    for (;; ++n) {
        SetUp();
        BuildFaults();
        lines.clear();
        TDatabase::FailNthWriteForTests(n);
        RunRepairs(Db());
        TDatabase::FailNthWriteForTests(0);
        if (!lines.contains(QLatin1String(VerificationText::ErrorLine)))
            break;
        ASSERT_EQ(lines.count(QLatin1String(VerificationText::ErrorLine)), 1) << n;
        ASSERT_EQ(lines.back(),
                  QStringLiteral("EUR perioodi on sisestatud vale kursiga dokument mis vajab üle "
                                 "salvestamist: 01.02.2011,  PR-9, EURO"))
            << n;
        lines.clear();
        RunRepairs(Db());
        ASSERT_FALSE(lines.contains(QLatin1String(VerificationText::ErrorLine))) << n;
        ASSERT_TRUE(Db().IntegrityProblems().isEmpty()) << n;
    }
    EXPECT_GT(n, 30);
}

// The repairs ended at any write, by the write failing (the step rolled back, the steps before it
// committed) or by the program killed (SIGKILL) just before it: the journal entries' split totals
// are, column by column, either all as they were or all repaired; a total is never left missing where
// it was set. The totals are put back before each try; the other repairs find their faults mended
// after the first.
TEST_P(VerificationRunTest, RepairsEndedAtAnyWriteLeaveSplitTotalsWhole)
{
    struct TEnded {};
    const auto column = [this](const char* name) {
        std::map<int, QVariant> values;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("select ID, %1 from ENTRIES").arg(QLatin1String(name))))
            values[row.value(0).toInt()] = row.value(1);
        return values;
    };
    const auto repaired = [this](const char* splits) {
        std::map<int, QVariant> values;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("select e.ID, COALESCE((select SUM(s.SUMMA) from %1 s "
                                             "where s.MODULEID = 4 and s.DETAILID = e.FIRSTID), 0) "
                                             "from ENTRIES e")
                                  .arg(QLatin1String(splits))))
            values[row.value(0).toInt()] = row.value(1);
        return values;
    };
    const auto same = [](const std::map<int, QVariant>& a, const std::map<int, QVariant>& b) {
        for (const auto& [id, value] : a)
            if (!b.count(id) || b.at(id).isNull() != value.isNull() ||
                (!value.isNull() && b.at(id).toDouble() != value.toDouble()))
                return false;
        return true;
    };
    BuildFaults();
    const struct {
        const char* Name;
        const char* Splits;
        std::map<int, QVariant> Before;
    } columns[] = {{"PROJECTSUM", "SPROJECTS", column("PROJECTSUM")},
                   {"EXPENSESUM", "SEXPENSES", column("EXPENSESUM")}};
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "failed");
        int n = 1;
        for (;; ++n) {
            for (const auto& c : columns)
                for (const auto& [id, value] : c.Before)
                    Db().Execute(
                        QStringLiteral("update ENTRIES set %1 = ? where ID = ?").arg(QLatin1String(c.Name)),
                        {value, id});
            bool ended = false;
            if (killed) {
                const TChildEnd end = RunChildToItsEnd([&] {
                    TDatabase db;
                    company->Connect(db);
                    TDatabase::KillAtNthWriteForTests(n);
                    RepairRecordsAndLinks(db, TVerificationLog([](const QString&) {}, {}, false));
                });
                ASSERT_NE(end, TChildEnd::Failed) << "write " << n;
                ended = end == TChildEnd::Killed;
                ASSERT_TRUE(Db().IntegrityProblems().isEmpty()) << "write " << n;
            } else {
                TDatabase::FailNthWriteForTests(n);
                try {
                    RepairRecordsAndLinks(Db(),
                                          TVerificationLog(
                                              [](const QString& line) {
                                                  if (line == QLatin1String(VerificationText::ErrorLine))
                                                      throw TEnded();
                                              },
                                              {}, false));
                } catch (const TEnded&) {
                    ended = true;
                }
                TDatabase::FailNthWriteForTests(0);
            }
            for (const auto& c : columns) {
                const auto now = column(c.Name);
                EXPECT_TRUE(same(now, c.Before) || same(now, repaired(c.Splits)))
                    << (killed ? "killed at" : "failed") << " write " << n << " " << c.Name;
                for (const auto& [id, value] : now)
                    EXPECT_FALSE(value.isNull() && !c.Before.at(id).isNull())
                        << "entry " << id << " " << c.Name;
            }
            if (!ended)
                break;
        }
        EXPECT_GT(n, 5);
    }
}

// A step of several statements is one unit: whichever write fails, a transaction whose invoice is
// gone keeps its lines or goes with them.
TEST_P(VerificationRunTest, TransactionsWithoutDocumentGoWhole)
{
    int orphan = 0;
    int kept = 0;
    int n = 1;
    for (;; ++n) {
        if (!orphan || Scalar("select COUNT(*) from BATCHES where ID = ?", {orphan}).toInt() == 0) {
            orphan = Batch(QStringLiteral("M"), QStringLiteral("2014-03-06"), 8);
            Entry(orphan, 1, cash, 5, 5);
        }
        lines.clear();
        TDatabase::FailNthWriteForTests(n);
        RepairFilesBalancesAndOrphans(Db(), Log(), TRepairOptions());
        TDatabase::FailNthWriteForTests(0);
        const bool batch = Scalar("select COUNT(*) from BATCHES where ID = ?", {orphan}).toInt() == 1;
        const int entries = Scalar("select COUNT(*) from ENTRIES where BATCHID = ?", {orphan}).toInt();
        ASSERT_EQ(entries, batch ? 1 : 0) << n;
        kept += batch ? 1 : 0;
        if (!lines.contains(QLatin1String(VerificationText::ErrorLine)))
            break;
    }
    EXPECT_GE(kept, 1); // a failure inside the removal itself
    EXPECT_GT(n, 2);
}

// Another program holding the company: refused, nothing changed; afterwards the run takes the hold,
// makes the connection again under it and gives it back.
TEST_F(DataTest, VerificationIsRefusedWhileAnotherProgramHoldsTheCompany)
{
    company->Db().Execute(QStringLiteral("insert into BATCHES (NR) values (5)"));
    TVerificationTasks tasks;
    tasks.Technical = true;
    TVerificationSettings settings;
    QStringList lines;
    const auto sink = [&lines](const QString& line) { lines << line; };
    {
        TOtherProgram other(company->Folder());
        ASSERT_EQ(other.Output(), QStringLiteral("open"));
        const TVerificationOutcome refused = RunDataVerification(*data, tasks, sink, settings);
        EXPECT_TRUE(refused.Refused);
        EXPECT_FALSE(refused.Completed);
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_EQ(company->Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES")).toInt(), 1);
    }
    settings.Development = true;
    const TVerificationOutcome done = RunDataVerification(*data, tasks, sink, settings);
    EXPECT_TRUE(done.Completed);
    EXPECT_FALSE(lines.contains(QLatin1String(VerificationText::ErrorLine)))
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("Establishing database connection")), 2);
    EXPECT_FALSE(data->UpgradeMarkerHeld());
    company->Reopen();
    EXPECT_EQ(company->Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, VerificationRunTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// ---- Healthy books and repairs that keep them consistent ----
// The verification on healthy books changes nothing; its repairs keep what they mend consistent: a
// batch stays balanced when its lines are rounded, a lost open item is rebuilt paid as its payments
// paid it.

namespace {

class VerificationHealthyTest : public VerificationTest {
public:
    // Every table of the company, row by row in key order (the engine's own tables left out).
    std::map<QString, QStringList> Tables()
    {
        std::map<QString, QStringList> tables;
        for (const QString& table : Db().GetTableNames()) {
            if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                continue;
            QStringList rows;
            for (const QVariantList& row : Db().ExecuteRows(QStringLiteral("select * from %1").arg(table))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                rows << cells.join(QLatin1Char('|'));
            }
            rows.sort();
            tables[table.toUpper()] = rows;
        }
        return tables;
    }
    // The rows of a statement, cells joined by "|".
    QStringList Query(const QString& sql)
    {
        QStringList rows;
        for (const QVariantList& row : Db().ExecuteRows(sql)) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    void Verify(bool development = false)
    {
        TVerificationTasks tasks;
        tasks.Customer = tasks.Vendor = tasks.Technical = true;
        RunVerificationSteps(
            Db(), tasks, [this](const QString& line) { lines << line; }, Settings(development));
    }
};

} // namespace

// A month the editors' saves made (an invoice with stock and a project split paid by bank, a bill
// paid in cash, a tax journal with its obligation paid, an unused prepayment) comes out of every
// task of the verification as it went in, table by table, row by row: no tax open item numbered
// again, no document number or line id written over. The log says each task's outcome.
TEST_P(VerificationHealthyTest, AHealthyMonthComesOutUnchanged)
{
    TArchiveSavedMonth month(Db());
    month.Make();
    ASSERT_FALSE(HasFailure());
    const auto before = Tables();
    Verify(true);
    const auto after = Tables();
    for (const auto& [table, rows] : before) {
        SCOPED_TRACE(table.toStdString());
        const auto found = after.find(table);
        ASSERT_NE(found, after.end());
        EXPECT_EQ(found->second.join(u'\n').toStdString(), rows.join(u'\n').toStdString());
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String("ERROR")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

// 10.005 + 10.005 against 20.01 balances; each line rounded alone made 20.02 against 20.01. The
// rounding keeps it balanced, moving a cent back on one debit line, and says so in the log; the
// next run finds nothing out of balance. The currency columns are kept in balance on their own: a
// batch in a currency at rate 2 whose base columns are whole cents and whose currency columns are
// 10.005 + 10.005 against 20.01 gets its cent moved there.
TEST_P(VerificationHealthyTest, RoundingKeepsABatchBalanced)
{
    const int batch = Batch(QStringLiteral("P"), QStringLiteral("2014-03-03"), 7);
    const int first = Entry(batch, 1, cash, 10.005, 0);
    Entry(batch, 2, cash, 10.005, 0);
    Entry(batch, 3, sales, 0, 20.01);
    const int foreign = Batch(QStringLiteral("P"), QStringLiteral("2014-03-04"), 8);
    const int foreignFirst = Entry(foreign, 1, cash, 20.01, 0);
    Entry(foreign, 2, cash, 20.01, 0);
    Entry(foreign, 3, sales, 0, 40.02);
    Exec("update ENTRIES set CURRENCYRATE = 2, DEBITCURRENCY = DEBIT / 2, CREDITCURRENCY = CREDIT / 2 "
         "where BATCHID = ?",
         {foreign});
    TVerificationTasks tasks;
    tasks.Technical = true;
    RunVerificationSteps(
        Db(), tasks, [this](const QString& line) { lines << line; }, Settings());
    const auto rows = [this](int id) {
        return Query(QStringLiteral("select NR, DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY from ENTRIES "
                                    "where BATCHID = %1 order by NR")
                         .arg(id));
    };
    EXPECT_EQ(rows(batch), (QStringList{QStringLiteral("1|10|0|10|0"), QStringLiteral("2|10.01|0|10.01|0"),
                                        QStringLiteral("3|0|20.01|0|20.01")}));
    EXPECT_EQ(rows(foreign),
              (QStringList{QStringLiteral("1|20.01|0|10|0"), QStringLiteral("2|20.01|0|10.01|0"),
                           QStringLiteral("3|0|40.02|0|20.01")}));
    const QString log = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("a cent moved to keep it in balance: 7")) &&
                log.contains(QString::number(first)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("a cent moved to keep it in balance: 8")) &&
                log.contains(QString::number(foreignFirst)))
        << log.toStdString();
    lines.clear();
    RunVerificationSteps(
        Db(), tasks, [this](const QString& line) { lines << line; }, Settings());
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String("equilibrium")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QLatin1String(" in balance")))
        << lines.join(QLatin1Char('\n')).toStdString();
}

// A bill paid 120 in cash whose open item was lost is rebuilt under the id the cash payment's line
// still names, paid 120, nothing open: it cannot be paid twice. (Rebuilt unpaid, a new id, it was
// 120 open with the line naming a row that is no more.)
TEST_P(VerificationHealthyTest, ALostOpenItemIsRebuiltPaidAsItsPaymentsPaidIt)
{
    TArchiveSavedMonth month(Db());
    month.bill = month.SavePurchaseBill();
    const int item = month.PaidOf("BILLID", month.bill);
    month.cashPayment =
        month.SaveCashPayment(QStringLiteral("2014-03-21"), month.vendor, {"B", item, month.bill, 120});
    ASSERT_FALSE(HasFailure());
    const QStringList paid = Query(QStringLiteral("select * from PAID where ID = %1").arg(item));
    Exec("delete from PAID where ID = ?", {item});

    RecalculateDebt(Db(), TDebtKind::Bills, Log());
    EXPECT_EQ(Scalar("select count(*) from PAID where BILLID = ?", {month.bill}).toInt(), 1);
    EXPECT_EQ(Scalar("select PAID from PAID where ID = ?", {item}).toDouble(), 120);
    EXPECT_EQ(Scalar("select TOTALSUM from PAID where ID = ?", {item}).toDouble(), 120);
    EXPECT_EQ(Scalar("select PAIDID from PAYMENTDETAILS where PAYMENTID = ?", {month.cashPayment}).toInt(),
              item);
    EXPECT_EQ(paid.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, VerificationHealthyTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
