#include "tDbFixture.h"

#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using DatabaseTest = DbFixture;
using FileDatabaseTest = FileDbFixture;

TEST_F(FileDatabaseTest, CompanyFolderOpensOneWalFileWithoutForeignKeys)
{
    EXPECT_TRUE(QFileInfo::exists(QDir(Dir.path()).filePath(QStringLiteral("company.db"))));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 0);
    EXPECT_EQ(Db.Directory(), QFileInfo(Dir.path()).absoluteFilePath());
    EXPECT_THROW(TDatabase().OpenCompanyFolder(Dir.filePath(QStringLiteral("missing"))), EDatabaseError);
}

TEST_P(DatabaseTest, BoundApostropheStoresAndMatches)
{
    AddEntry(1, QStringLiteral("1000"), 1, QStringLiteral("2014-01-31"),
             QStringLiteral("O'Brien'; DROP TABLE ENTRIES; --"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE MEMO = :a"),
                               {QStringLiteral("O'Brien'; DROP TABLE ENTRIES; --")})
                  .toInt(),
              1);
    EXPECT_TRUE(Db.TableExists(QStringLiteral("entries")));
}

TEST_P(DatabaseTest, EngineErrorsCarryCodeStatementAndMissingTable)
{
    try {
        Db.Execute(QStringLiteral("SELECT * FROM surra_murra"));
        FAIL();
    } catch (const EEngineError& e) {
        QString table;
        EXPECT_TRUE(IsTableNotFound(e, &table));
        EXPECT_EQ(table, QStringLiteral("surra_murra"));
        EXPECT_EQ(e.ErrorCode(), ErrTableNotFound);
        EXPECT_EQ(e.Message(), QStringLiteral("Table or backup file 'surra_murra' does not exist"));
        EXPECT_EQ(e.Statement(), QStringLiteral("SELECT * FROM surra_murra"));
    }
    try {
        Db.Execute(QStringLiteral("SELEKT 1"));
        FAIL();
    } catch (const EEngineError& e) {
        EXPECT_FALSE(IsTableNotFound(e));
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("syntax error")));
    }
    TTable missing(&Db, QStringLiteral("xxxxxxx"));
    try {
        missing.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(IsTableNotFound(e));
    }
    EXPECT_FALSE(missing.Active());
}

TEST_P(DatabaseTest, ScriptsRunEveryStatementAndRespectLiterals)
{
    Db.ExecuteScript(QStringLiteral("INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (1, 'a;b');\n"
                                    "-- a comment; with a semicolon\n"
                                    "INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (2, 'c');"));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT MEMO FROM ENTRIES WHERE BATCHID = 1")).toString(),
              QStringLiteral("a;b"));
    EXPECT_EQ(Db.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 1")), 2);
    EXPECT_EQ(Db.ExecuteRows(QStringLiteral("SELECT BATCHID FROM ENTRIES ORDER BY 1")).size(), 2u);
}

TEST_P(DatabaseTest, RolledBackTransactionLeavesNothing)
{
    {
        TTransaction tr(Db);
        AddEntry(1, QStringLiteral("1000"), 5);
        // no Commit: the guard rolls back
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(Db.InTransaction());

    try {
        TTransaction tr(Db);
        AddEntry(1, QStringLiteral("1000"), 5);
        throw EDatabaseError(QStringLiteral("save failed"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_EQ(Count(), 0);

    {
        TTransaction tr(Db);
        AddEntry(1, QStringLiteral("1000"), 5);
        tr.Commit();
    }
    EXPECT_EQ(Count(), 1);
}

TEST_P(DatabaseTest, FailedInnerUnitRollsBackTheOuterOne)
{
    TTransaction outer(Db);
    AddEntry(1, QStringLiteral("1000"), 5);
    try {
        TTransaction inner(Db);
        AddEntry(2, QStringLiteral("2000"), 5);
        throw EDatabaseError(QStringLiteral("posting failed"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_TRUE(Db.InTransaction());
    EXPECT_THROW(outer.Commit(), EDatabaseError);
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Count(), 0);

    // A committed inner unit joins the outer one.
    {
        TTransaction a(Db);
        {
            TTransaction b(Db);
            AddEntry(3, QStringLiteral("3000"), 1);
            b.Commit();
        }
        EXPECT_EQ(Db.TransactionDepth(), 1);
        a.Commit();
    }
    EXPECT_EQ(Count(), 1);
}

TEST_P(DatabaseTest, NthWriteFailsOnceAndTheUnitLeavesTheBooksAsTheyWere)
{
    AddEntry(9, QStringLiteral("keep"), 1);
    TDatabase::FailNthWriteForTests(3);
    TTable tbl(&Db, QStringLiteral("ENTRIES"));
    tbl.Open();
    try {
        TTransaction tr(Db);
        AddEntry(1, QStringLiteral("1000"), 5); // write 1
        tbl.Append();
        tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(1);
        tbl.Post();                                                          // write 2
        Db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = 9")); // write 3 fails
        tr.Commit();
        FAIL() << "the third write should fail";
    } catch (const EEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
    }
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(tbl.RecordCount(), 1); // the open table re-read after the rollback
    EXPECT_EQ(tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 9);
    // The switch fired and is off again; reads never count.
    Db.ExecuteScalar(QStringLiteral("SELECT 1"));
    AddEntry(2, QStringLiteral("2000"), 1);
    AddEntry(3, QStringLiteral("3000"), 1);
    AddEntry(4, QStringLiteral("4000"), 1);
    EXPECT_EQ(Count(), 4);
}

// Two workstations' claims of one subject: the second waits until the first unit has ended, so what
// the first read under its claim is still so when it writes; a claim outside a unit is refused.
TEST_P(DatabaseTest, AWriteClaimHoldsTheNextClaimOfItsSubjectUntilTheUnitEnds)
{
    EXPECT_THROW(Db.ClaimWrites(QStringLiteral("ENTRIES")), EDatabaseError);
    TDatabase other;
    OpenOther(other);
    std::atomic<int> seen = -1;
    std::unique_ptr<std::thread> second;
    {
        TTransaction unit(Db);
        Db.ClaimWrites(QStringLiteral("ENTRIES"));
        Db.ClaimWrites(QStringLiteral("entries")); // again in the same unit: already held
        second = std::make_unique<std::thread>([&] {
            TTransaction theirs(other);
            other.ClaimWrites(QStringLiteral("Entries"));
            seen = int(other.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")).toLongLong());
            theirs.Commit();
        });
        QThread::msleep(300); // time enough for the second claim to get through if it could
        EXPECT_EQ(seen.load(), -1);
        AddEntry(1, QStringLiteral("1000"), 1);
        unit.Commit();
    }
    second->join();
    EXPECT_EQ(seen.load(), 1);
}

TEST_F(FileDatabaseTest, MemoryTablesSurviveAReconnectOfTheCompanyDatabase)
{
    Db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.SURVIVOR"));
    Db.Execute(QStringLiteral("CREATE TABLE memory.SURVIVOR (ID INTEGER, NAME VARCHAR(10))"));
    Db.Execute(QStringLiteral("INSERT INTO memory.SURVIVOR VALUES (1, 'kept')"));
    TMemTable mem(QStringLiteral("SURVIVOR"));
    mem.Open();
    TTable tbl(&Db, QStringLiteral("ENTRIES"));
    tbl.Open();
    Db.Close();
    EXPECT_FALSE(tbl.Active()); // closing a connection closes its datasets
    EXPECT_TRUE(mem.Active());  // memory tables have their own connection

    QTemporaryDir other;
    Db.OpenCompanyFolder(other.path());
    EXPECT_FALSE(Db.TableExists(QStringLiteral("ENTRIES")));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT NAME FROM memory.SURVIVOR WHERE ID = 1")).toString(),
              QStringLiteral("kept"));
    EXPECT_EQ(mem.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("kept"));
    Db.Execute(QStringLiteral("DROP TABLE memory.SURVIVOR"));
}

TEST_F(FileDatabaseTest, IntrospectionReportsTypesSizesAndIndexes)
{
    const QStringList names = Db.GetFieldNames(QStringLiteral("ENTRIES"));
    EXPECT_EQ(names, (QStringList{"ID", "BATCHID", "ACCOUNT", "DEBIT", "CREDIT", "DATE", "MEMO"}));
    const auto cols = Db.GetColumns(QStringLiteral("ENTRIES"));
    EXPECT_EQ(cols[0].DataType, ftAutoInc);
    EXPECT_EQ(cols[2].DataType, ftString);
    EXPECT_EQ(cols[2].Size, 20);
    EXPECT_EQ(cols[5].DataType, ftDate);
    EXPECT_TRUE(cols[1].NotNull);
    EXPECT_TRUE(Db.IndexNames(QStringLiteral("ENTRIES")).contains(QStringLiteral("ENTRIES_BATCHIDX")));
    EXPECT_TRUE(Db.GetTableNames().contains(QStringLiteral("ENTRIES")));
    AddEntry(1, QStringLiteral("x"), 1);
    EXPECT_EQ(Db.LastInsertId(), 1);
    EXPECT_EQ(Db.Changes(), 1);
}

TEST(ExclusiveLockTest, SecondHolderIsRefusedUntilRelease)
{
    QTemporaryDir dir;
    auto first = TryLockExclusive(dir.path());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TryLockExclusive(dir.path()), nullptr);
    EXPECT_TRUE(IsLockedExclusive(dir.path()));
    first->Release();
    EXPECT_FALSE(IsLockedExclusive(dir.path()));
    EXPECT_NE(TryLockExclusive(dir.path()), nullptr);
    EXPECT_EQ(TryLockExclusive(dir.filePath(QStringLiteral("missing"))), nullptr);
}

ZOLBEK_ON_BOTH_ENGINES(DatabaseTest);
