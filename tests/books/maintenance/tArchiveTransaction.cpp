/*
 * Checks the journal transaction that stands in for an archive's entries once they are moved out.
 * The tests put rows into the archive tables through the shared fixture, call
 * CreateArchiveTransaction and read back the batch, its entries, its code and the link in
 * ARCHIVES. The first tests pin down grouping, numbering and refusals. The later ones disturb the
 * call with failing writes, a second workstation and a killed process, and check that a
 * transaction is there whole or not at all. Each test runs on both engines.
 */
#include "maintenance/uArchiveTransaction.h"

#include "app/uSettings.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uStoredDate.h"
#include "tests/books/maintenance/tArchiveFixture.h"
#include "tests/support/tRace.h"

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One stored entry as the tests compare it; each amount stands in the base currency and in the
// document's currency.
struct TArchiveEntryRow {
    int Nr;
    int Account;
    int Division;
    int Currency;
    double Debit;
    double DebitCurrency;
    double Credit;
    double CreditCurrency;
    // Compares the amounts exactly, with no tolerance, so a sum that is not rounded to cents can
    // fail the test.
    bool operator==(const TArchiveEntryRow&) const = default;
};

// gtest finds this function by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failure would print raw bytes.
void PrintTo(const TArchiveEntryRow& r, std::ostream* os)
{
    *os << "{nr " << r.Nr << ", account " << r.Account << ", division " << r.Division << ", currency "
        << r.Currency << ", " << r.Debit << "/" << r.DebitCurrency << " : " << r.Credit << "/"
        << r.CreditCurrency << "}";
}

} // namespace

class ArchiveTransactionTest : public ArchiveBooksTest {
protected:
    // Sorted by NR, so that a comparison with an expected list also checks the order of the
    // entries. A NULL number reads as 0.
    std::vector<TArchiveEntryRow> Entries(int batchId)
    {
        std::vector<TArchiveEntryRow> out;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("select NR, ACCOUNTID, DIVISIONID, CURRENCYID, DEBIT, DEBITCURRENCY, CREDIT, "
                                "CREDITCURRENCY from ENTRIES where BATCHID = ? order by NR"),
                 {batchId}))
            out.push_back({r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toDouble(),
                           r[5].toDouble(), r[6].toDouble(), r[7].toDouble()});
        return out;
    }
    // A snapshot of the tables that creating a transaction may write. The codes and settings
    // belong to it because the first transaction also makes the ' AR' code and stores its id.
    QStringList JournalTables()
    {
        return Rows({QStringLiteral("BATCHES"), QStringLiteral("ENTRIES"), QStringLiteral("BATCHCODES"),
                     QStringLiteral("USERSETTINGS"), QStringLiteral("ARCHIVES")});
    }
};

// The entries restate the archived ones per account, division and currency, debit and credit apart
// and never netted, in whole cents; an empty or 0 division goes to division 1; another archive's
// entries stay out. The batch, its code (made on first use) and the archive's link as stored.
TEST_P(ArchiveTransactionTest, EntriesPerAccountDivisionAndCurrency)
{
    const int other = AddAccount(QStringLiteral("A300"));
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    const int elsewhere = AddArchive(QStringLiteral("2014-04-01"), QStringLiteral("2014-04-30"));
    AddArchivedEntry(archive, sales, 1, 0, 100.1);
    AddArchivedEntry(archive, cash, 1, 100, 0);
    // The next three credits carry a missing division or 0 and all land in division 1: 30 + 0.1 +
    // 0.2 = 30.3. The debit of 100 in that division stays a separate entry; netted, the two would
    // give 69.7.
    AddArchivedEntry(archive, cash, QVariant(), 0, 30);
    AddArchivedEntry(archive, cash, 0, 0, 0.1);
    AddArchivedEntry(archive, cash, 0, 0, 0.2);
    AddArchivedEntry(archive, sales, 1, 0, 0.2);
    AddArchivedEntry(archive, cash, 2, 50, 0);
    AddArchivedEntry(archive, other, 1, 0, 0);
    AddArchivedEntry(archive, other, 1, 0.001, 0.002); // sums of 0.00 give no entry
    AddArchivedEntry(elsewhere, cash, 1, 999, 0);
    // Makes sure that the code does not exist yet, so the call below has to create it.
    ASSERT_EQ(GetUserSetting(Db(), QStringLiteral("archive-batchcodeid")), QString());

    const TArchiveTransaction t = CreateArchiveTransaction(Db(), archive);
    const int code = Scalar("select ID from BATCHCODES where CODE = ' AR'").toInt();
    ASSERT_NE(code, 0);
    EXPECT_EQ(Scalar("select NAME from BATCHCODES where ID = ?", {code}).toString(),
              QStringLiteral("Archive Transaction"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("archive-batchcodeid")), QString::number(code));
    EXPECT_EQ(t.BatchCodeId, code);
    EXPECT_EQ(t.Nr, 1);
    // The code keeps its leading space here, which is why the memo checked below has two spaces
    // before AR.
    EXPECT_EQ(t.BatchInfo, QStringLiteral(" AR - 1"));
    EXPECT_EQ(t.Entries, 4);

    const auto batch = Db().ExecuteRows(
        QStringLiteral(
            "select MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, CURRENCYID, CURRENCYRATE, "
            "CURRENCYON, ISDELETED from BATCHES where ID = ?"),
        {t.BatchId});
    ASSERT_EQ(batch.size(), 1u);
    const QVariantList& b = batch.front();
    EXPECT_EQ(b[0].toString(), QStringLiteral("A"));
    EXPECT_EQ(b[1].toInt(), code);
    EXPECT_EQ(b[2].toInt(), 1);
    EXPECT_EQ(b[3].toString(), QStringLiteral("1"));
    // The batch is dated on the last day of the archived period, and its accounting period is the
    // one that contains this day.
    EXPECT_EQ(StoredDay(b[4]), EncodeDate(2014, 3, 31));
    EXPECT_EQ(
        b[5].toInt(),
        Scalar("select ID from PERIODS where START <= '2014-03-31' and FINISH >= '2014-03-31'").toInt());
    EXPECT_EQ(b[6].toInt(), eur);
    // The batch itself has rate 0, while its entries have rate 1.
    EXPECT_EQ(b[7].toDouble(), 0);
    EXPECT_EQ(b[8].toInt() + b[9].toInt(), 0);
    EXPECT_EQ(Scalar("select BATCHID from ARCHIVES where AutoInc = ?", {archive}).toInt(), t.BatchId);
    EXPECT_EQ(Scalar("select BATCHINFO from ARCHIVES where AutoInc = ?", {archive}).toString(), t.BatchInfo);
    EXPECT_EQ(ArchiveTransactionBatch(Db(), archive), t.BatchId);
    // 0 stands for an archive that has no transaction yet.
    EXPECT_EQ(ArchiveTransactionBatch(Db(), elsewhere), 0);

    // The order is part of the check: cash before sales, division 1 before 2, and within one group
    // the debit before the credit.
    const std::vector<TArchiveEntryRow> expected = {
        {1, cash, 1, eur, 100, 100, 0, 0},
        {2, cash, 1, eur, 0, 0, 30.3, 30.3},
        {3, cash, 2, eur, 50, 50, 0, 0},
        {4, sales, 1, eur, 0, 0, 100.3, 100.3},
    };
    EXPECT_EQ(Entries(t.BatchId), expected);
    // Counts the entries that break a rule, so 0 means that all hold. NULL is tested apart because
    // a comparison with NULL is never true in SQL and such a row would slip through.
    EXPECT_EQ(
        Scalar("select count(*) from ENTRIES where BATCHID = ? and (FIRSTID IS NULL or FIRSTID <> ID or "
               "MEMO <> 'Archive transaction  AR - 1' or CURRENCYRATE <> 1)",
               {t.BatchId})
            .toInt(),
        0);
}

// Two currencies on one account and division are two groups: their document-currency sums are never
// added together.
TEST_P(ArchiveTransactionTest, CurrenciesAreNotMixed)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    // 7.5 in the base currency for 10 dollars; added to the 5 euros of the next line, the
    // document-currency sum would be a meaningless 15.
    AddArchivedEntry(archive, cash, 1, 7.5, 0, usd, 10, 0);
    AddArchivedEntry(archive, cash, 1, 5, 0, eur);
    const TArchiveTransaction t = CreateArchiveTransaction(Db(), archive);
    const auto rows = Db().ExecuteRows(
        QStringLiteral(
            "select CURRENCYID, DEBIT, DEBITCURRENCY from ENTRIES where BATCHID = ? order by CURRENCYID"),
        {t.BatchId});
    ASSERT_EQ(rows.size(), 2u);
    // The rows come sorted by currency id, and which id is smaller depends on the database, so the
    // positions are worked out.
    const bool eurFirst = eur < usd;
    const QVariantList& e = rows[eurFirst ? 0 : 1];
    const QVariantList& u = rows[eurFirst ? 1 : 0];
    EXPECT_EQ(e[0].toInt(), eur);
    EXPECT_EQ(e[2].toDouble(), 5);
    EXPECT_EQ(u[0].toInt(), usd);
    EXPECT_EQ(u[1].toDouble(), 7.5);
    EXPECT_EQ(u[2].toDouble(), 10);
}

// Numbers run within the code and the financial year of the period start, over every module's
// batches of the code; the code is made once; an archive without entries still gets its batch.
TEST_P(ArchiveTransactionTest, NumberedWithinCodeAndYearCodeMadeOnce)
{
    // The archive of November 2013 needs a financial year around it; without one its transaction
    // is refused.
    AddYear(2013);
    const int march = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    const int april = AddArchive(QStringLiteral("2014-04-01"), QStringLiteral("2014-04-30"));
    const int may = AddArchive(QStringLiteral("2014-05-01"), QStringLiteral("2014-05-31"));
    const int earlier = AddArchive(QStringLiteral("2013-11-01"), QStringLiteral("2013-11-30"));
    AddArchivedEntry(march, cash, 1, 10, 0);

    const TArchiveTransaction first = CreateArchiveTransaction(Db(), march);
    const TArchiveTransaction second = CreateArchiveTransaction(Db(), april);
    // A batch of the code written by another module counts too.
    Exec("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID) values (?, 7, '2014-06-01', 'P')",
         {first.BatchCodeId});
    // The highest number of the code in 2014 is now 7, so this one gets 8, not 3.
    const TArchiveTransaction third = CreateArchiveTransaction(Db(), may);
    const TArchiveTransaction previousYear = CreateArchiveTransaction(Db(), earlier);
    EXPECT_EQ(first.Nr, 1);
    EXPECT_EQ(second.Nr, 2);
    EXPECT_EQ(third.Nr, 8);
    // A new year starts again at 1, though 2014 already has numbers up to 8.
    EXPECT_EQ(previousYear.Nr, 1);
    EXPECT_EQ(third.BatchInfo, QStringLiteral(" AR - 8"));
    for (const TArchiveTransaction& t : {second, third, previousYear}) {
        EXPECT_EQ(t.BatchCodeId, first.BatchCodeId);
        EXPECT_EQ(t.Entries, 0);
        EXPECT_EQ(Scalar("select count(*) from ENTRIES where BATCHID = ?", {t.BatchId}).toInt(), 0);
    }
    EXPECT_EQ(Scalar("select count(*) from BATCHCODES where CODE = ' AR'").toInt(), 1);
    // Four transactions were created; the batch inserted by hand belongs to module P and is not
    // counted.
    EXPECT_EQ(Scalar("select count(*) from BATCHES where MODULEID = 'A'").toInt(), 4);
}

// Refused without a write: an archive that is not stored, one that already has its transaction, one
// whose dates lie in no financial year.
TEST_P(ArchiveTransactionTest, Refusals)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    const int outside = AddArchive(QStringLiteral("2011-03-01"), QStringLiteral("2011-03-31"));
    CreateArchiveTransaction(Db(), archive);
    // Taken after the first, successful transaction, so the snapshot includes it and the refused
    // calls must leave it alone as well.
    const QStringList before = JournalTables();
    EXPECT_THROW(CreateArchiveTransaction(Db(), archive), EDatabaseError);
    EXPECT_THROW(CreateArchiveTransaction(Db(), 4242), EDatabaseError);
    EXPECT_THROW(CreateArchiveTransaction(Db(), outside), EDatabaseError);
    EXPECT_EQ(JournalTables(), before);
}

// The n-th write failing, for every n, leaves the journal, the codes, the settings and the register
// as they were; the first run after that writes the whole transaction.
TEST_P(ArchiveTransactionTest, FailedWriteLeavesTheTablesAsBefore)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    // One archived row with both a debit and a credit gives two entries; with the credit on sales
    // that makes the 3 checked at the end.
    AddArchivedEntry(archive, cash, 1, 10, 4);
    AddArchivedEntry(archive, sales, 2, 0, 6);
    const QStringList before = JournalTables();
    int n = 1;
    TArchiveTransaction t;
    // Each round lets one more write through before the failure. The loop ends when n is larger
    // than the number of writes the call makes, so the final n is that number plus one.
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            t = CreateArchiveTransaction(Db(), archive);
            break;
        } catch (const EDatabaseError&) {
            // An ASSERT, since later rounds would start from tables that are already changed.
            ASSERT_EQ(JournalTables(), before) << n;
        }
    }
    // Switches the failure off again; the count set for the last round was not reached and could
    // still hit a later write.
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GT(n, 6);
    // The failed attempts have used up no number.
    EXPECT_EQ(t.Nr, 1);
    EXPECT_EQ(Entries(t.BatchId).size(), 3u);
}

// Two workstations creating the transactions of their own archives at once: every number once, one
// code row.
TEST_P(ArchiveTransactionTest, TwoWorkstationsNumberApart)
{
    constexpr int count = 4;
    std::vector<int> archives[2];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < count; ++i)
            archives[w].push_back(AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31")));
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, count,
                                                  [&](TDatabase& db, int w) -> std::optional<int> {
                                                      // Each worker takes archives from its own list only,
                                                      // so the two threads of work never share one and
                                                      // compete just for the numbers and the code.
                                                      const int archive = archives[w].front();
                                                      archives[w].erase(archives[w].begin());
                                                      return CreateArchiveTransaction(db, archive).Nr;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    // With 4 archives on each side the numbers must be 1 to 8, without a gap or a repeat.
    std::vector<int> expected;
    for (int i = 1; i <= 2 * count; ++i)
        expected.push_back(i);
    EXPECT_EQ(taken.Numbers, expected);
    EXPECT_EQ(Scalar("select count(*) from BATCHCODES where CODE = ' AR'").toInt(), 1);
}

// A program killed at any point while it creates transactions leaves each archive with its whole
// transaction or with none, and no batch that no archive links.
TEST_P(ArchiveTransactionTest, KilledProgramLeavesEachTransactionWholeOrNone)
{
    constexpr int archives = 6;
    std::vector<int> ids;
    for (int i = 0; i < archives; ++i) {
        ids.push_back(AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31")));
        // Gives each archive a cash debit of 10 in division 1, a sales credit of 20 in division 2
        // and a cash debit of 10 in division 3. These are three separate groups, so a whole
        // transaction has exactly 3 entries.
        for (int e = 0; e < 3; ++e)
            AddArchivedEntry(ids.back(), e == 1 ? sales : cash, e + 1, e == 1 ? 0 : 10, e == 1 ? 20 : 0);
    }
    std::mt19937 random(98);
    for (int trial = 0; trial < 4; ++trial) {
        ASSERT_TRUE(RunKilledChild(random, 60000, [&](TDatabase& db) {
            // The trials go on with the same database, so archives finished before an earlier kill
            // are skipped; a second transaction for them would be refused.
            for (const int id : ids)
                if (ArchiveTransactionBatch(db, id) == 0)
                    CreateArchiveTransaction(db, id);
        }));

        // A fresh connection reads what the killed process really left in the database.
        TDatabase db;
        company->Connect(db);
        std::set<int> numbers;
        int linked = 0;
        for (const int id : ids) {
            const int batch = ArchiveTransactionBatch(db, id);
            EXPECT_EQ(db.ExecuteScalar(QStringLiteral("select BATCHID from ARCHIVES where AutoInc = ?"), {id})
                          .toInt(),
                      batch);
            if (batch == 0)
                continue;
            ++linked;
            EXPECT_EQ(
                db.ExecuteScalar(QStringLiteral("select count(*) from ENTRIES where BATCHID = ?"), {batch})
                    .toInt(),
                3)
                << trial;
            numbers.insert(
                db.ExecuteScalar(QStringLiteral("select NR from BATCHES where ID = ?"), {batch}).toInt());
        }
        // A batch written without its link would make this count larger than the number of linked
        // archives.
        EXPECT_EQ(
            db.ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'A'")).toInt(),
            linked);
        // The set drops duplicates, so equal sizes mean that no two transactions share a number.
        EXPECT_EQ(int(numbers.size()), linked);
        // None at all is allowed too: the child may be killed before its first transaction is
        // complete.
        EXPECT_LE(
            db.ExecuteScalar(QStringLiteral("select count(*) from BATCHCODES where CODE = ' AR'")).toInt(),
            1);
        db.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveTransactionTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
