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
    // A separate temporary object takes the failing open, so Db keeps its own connection. A folder
    // that does not exist must raise an error.
    EXPECT_THROW(TDatabase().OpenCompanyFolder(Dir.filePath(QStringLiteral("missing"))), EDatabaseError);
}

TEST_P(DatabaseTest, BoundApostropheStoresAndMatches)
{
    // The memo holds a quote that would end an SQL literal and a second statement behind it. Bound
    // as a value it is plain text: the equality search finds exactly one row and the table is
    // still there, looked up here in lower case.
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
        // FAIL returns from the test function, so a statement that raises nothing cannot slip past
        // the checks in the handler.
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
        // A syntax error has a non-zero code of its own and must not pass for a missing table, or
        // callers that tolerate a missing table would swallow it.
        EXPECT_FALSE(IsTableNotFound(e));
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("syntax error")));
    }
    // The same recognition has to work when a dataset opens the table and the error is caught as
    // the base class. The failed open must leave the dataset inactive.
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
    // Two semicolons here end no statement: the one inside 'a;b' and the one in the comment line.
    // Splitting at either would cut the script into broken pieces; handled rightly, it gives two
    // rows and the first memo whole.
    Db.ExecuteScript(QStringLiteral("INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (1, 'a;b');\n"
                                    "-- a comment; with a semicolon\n"
                                    "INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (2, 'c');"));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT MEMO FROM ENTRIES WHERE BATCHID = 1")).toString(),
              QStringLiteral("a;b"));
    // Execute returns the number of rows changed: the update has no WHERE, so both rows count.
    EXPECT_EQ(Db.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 1")), 2);
    EXPECT_EQ(Db.ExecuteRows(QStringLiteral("SELECT BATCHID FROM ENTRIES ORDER BY 1")).size(), 2u);
}

TEST_P(DatabaseTest, RolledBackTransactionLeavesNothing)
{
    {
        // The inner braces matter: the guard's destructor has to run before the count below is
        // taken.
        TTransaction tr(Db);
        AddEntry(1, QStringLiteral("1000"), 5);
        // no Commit: the guard rolls back
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(Db.InTransaction());

    // Here the exception unwinds through the guard, so the rollback is done by the time the
    // handler is entered.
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
    // The handler below swallows the inner failure, yet the outer unit must not save half the
    // work. It stays open after the inner rollback, but its Commit throws, ends the transaction
    // and leaves neither row 1 nor row 2.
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
        // Depth 1 after the inner commit shows that the outer unit is still open and has its own
        // commit to make.
        EXPECT_EQ(Db.TransactionDepth(), 1);
        a.Commit();
    }
    EXPECT_EQ(Count(), 1);
}

TEST_P(DatabaseTest, NthWriteFailsOnceAndTheUnitLeavesTheBooksAsTheyWere)
{
    // Written before the switch is armed, so this row does not use up one of the three writes.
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
    // Writes 1 and 2 were undone and the delete never took effect, so batch 9 alone is left.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(tbl.RecordCount(), 1); // the open table re-read after the rollback
    EXPECT_EQ(tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 9);
    // The switch fired and is off again; reads never count.
    Db.ExecuteScalar(QStringLiteral("SELECT 1"));
    // Three more writes, as many as the switch was set to: were it still armed, the third would
    // fail. With the kept row they make 4.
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
    // -1 means the second thread has not read yet. It is atomic because that thread writes it
    // while this one looks.
    std::atomic<int> seen = -1;
    // Declared outside the block so that the join comes after the unit has ended. Joining inside
    // would wait for ever, as the thread itself waits for that unit to end.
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
        // This check must not return from the test: destroying a thread that was not joined
        // terminates the process.
        EXPECT_EQ(seen.load(), -1);
        AddEntry(1, QStringLiteral("1000"), 1);
        unit.Commit();
    }
    second->join();
    // The second unit counts the row added while it was waiting; 0 would mean that it read before
    // the first had committed.
    EXPECT_EQ(seen.load(), 1);
}

TEST_F(FileDatabaseTest, MemoryTablesSurviveAReconnectOfTheCompanyDatabase)
{
    // Memory tables outlive the company connection, so one left behind earlier is cleared first.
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
    // The missing table proves that Db now stands on the new, empty folder, which gives the next
    // two checks their meaning.
    EXPECT_FALSE(Db.TableExists(QStringLiteral("ENTRIES")));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT NAME FROM memory.SURVIVOR WHERE ID = 1")).toString(),
              QStringLiteral("kept"));
    EXPECT_EQ(mem.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("kept"));
    Db.Execute(QStringLiteral("DROP TABLE memory.SURVIVOR"));
}

TEST_F(FileDatabaseTest, IntrospectionReportsTypesSizesAndIndexes)
{
    const QStringList names = Db.GetFieldNames(QStringLiteral("ENTRIES"));
    // The order counts as well: the checks below pick columns by position, 1 for BATCHID, 2 for
    // ACCOUNT and 5 for DATE.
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

// A statement run again comes prepared from the connection: it must read what the books hold now,
// with only the values of its own run.
TEST_P(DatabaseTest, AStatementRunAgainSeesTheSchemaAndValuesOfItsOwnRun)
{
    const QString select = QStringLiteral("SELECT * FROM CHANGING");
    Db.Execute(QStringLiteral("CREATE TABLE CHANGING (A INTEGER)"));
    Db.Execute(QStringLiteral("INSERT INTO CHANGING VALUES (1)"));
    EXPECT_EQ(Db.ExecuteRows(select), (std::vector<QVariantList>{{1}}));
    Db.Execute(QStringLiteral("DROP TABLE CHANGING"));
    try {
        Db.ExecuteRows(select);
        ADD_FAILURE() << "a dropped table was read";
    } catch (const EDatabaseError& e) {
        QString table;
        EXPECT_TRUE(IsTableNotFound(e, &table));
        // Compared in upper case, so the spelling in which an engine reports the name does not
        // matter.
        EXPECT_EQ(table.toUpper(), QStringLiteral("CHANGING"));
    }
    // The new table has one column more, so a result still shaped by the old table would lack the
    // 'x'.
    Db.Execute(QStringLiteral("CREATE TABLE CHANGING (A INTEGER, B VARCHAR(5))"));
    Db.Execute(QStringLiteral("INSERT INTO CHANGING VALUES (2, 'x')"));
    EXPECT_EQ(Db.ExecuteRows(select), (std::vector<QVariantList>{{2, QStringLiteral("x")}}));

    // A run that failed leaves nothing behind for the next: the same insert goes in with new values.
    const QString insert = QStringLiteral("INSERT INTO ENTRIES (ID, BATCHID) VALUES (?, ?)");
    Db.Execute(insert, {1, 1});
    EXPECT_THROW(Db.Execute(insert, {1, 2}), EDatabaseError);
    EXPECT_EQ(Db.Execute(insert, {2, 3}), 1);
    // 1 from the first insert and 3 from the last; the run refused for its duplicate ID adds
    // nothing, where its 2 would have made 6.
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT SUM(BATCHID) FROM ENTRIES")).toInt(), 4);
}

TEST_F(FileDatabaseTest, AStatementRunAgainBindsNoValueOfTheRunBefore)
{
    const QString pair = QStringLiteral("SELECT ?, ?");
    EXPECT_EQ(Db.ExecuteRows(pair, {1, 2}), (std::vector<QVariantList>{{1, 2}}));
    // Two placeholders but one value: the second must read as null, and a 2 there would be left
    // over from the run before.
    const std::vector<QVariantList> again = Db.ExecuteRows(pair, {3});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][0], QVariant(3));
    EXPECT_TRUE(again[0][1].isNull());
}

TEST_F(FileDatabaseTest, StatementsKeptForAConnectionReadTheBooksOpenedAfterIt)
{
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ENTRIES");
    AddEntry(1, QStringLiteral("1000"), 5);
    EXPECT_EQ(Db.ExecuteScalar(count).toInt(), 1);
    Db.Close();
    QTemporaryDir other;
    Db.OpenCompanyFolder(other.path());
    // The same text goes to three states of the books: no table here, then an empty one (0), then
    // the first folder again (1). A statement still tied to the closed connection would give the
    // wrong answer in one of them.
    EXPECT_THROW(Db.ExecuteScalar(count), EDatabaseError);
    CreateTableFromDef(Db, EntriesDef());
    EXPECT_EQ(Db.ExecuteScalar(count).toInt(), 0);
    Db.Close();
    Db.OpenCompanyFolder(Dir.path());
    EXPECT_EQ(Db.ExecuteScalar(count).toInt(), 1);
}

// More texts than the connection keeps: every one still runs as written, the often-run one too.
TEST_F(FileDatabaseTest, ManyDifferentStatementsEachRunAsWritten)
{
    const QString hot = QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = ?");
    for (int k = 0; k < 500; ++k) {
        EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT %1").arg(k)).toInt(), k);
        // The often-run text returns after every fifty others, ten times in all, each time with a
        // batch number that has exactly one row.
        if (k % 50 == 0) {
            AddEntry(k, QStringLiteral("1000"), 1);
            EXPECT_EQ(Db.ExecuteScalar(hot, {k}).toInt(), 1);
        }
    }
}

// The n-th write counts rows written whatever stands before the statement's first word.
TEST_F(FileDatabaseTest, WritesAreCountedBehindCommentsAndCommonTableExpressions)
{
    AddEntry(1, QStringLiteral("1000"), 5);
    // Write says whether the statement must use up the armed failure. The delete looks for ID 0
    // and still has to count, while a write word inside a comment must not.
    const struct {
        const char* Sql;
        bool Write;
    } cases[] = {
        {"/* a note */ UPDATE ENTRIES SET DEBIT = 6", true},
        {"-- a note\n  delete from ENTRIES where ID = 0", true},
        {"WITH k AS (SELECT 1) INSERT INTO ENTRIES (BATCHID) SELECT * FROM k", true},
        {"replace into ENTRIES (ID, BATCHID) values (1, 1)", true},
        {"SELECT COUNT(*) FROM ENTRIES", false},
        {"/* UPDATE */ SELECT 1", false},
    };
    for (const auto& c : cases) {
        TDatabase::FailNthWriteForTests(1);
        bool failed = false;
        try {
            Db.Execute(QString::fromUtf8(c.Sql));
        } catch (const EEngineError& e) {
            failed = e.ErrorCode() == ErrSimulatedWriteFailure;
        }
        // A read leaves the switch armed, so it is turned off here before it can hit the next case
        // or a later test.
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(failed, c.Write) << c.Sql;
    }
}

TEST(ExclusiveLockTest, SecondHolderIsRefusedUntilRelease)
{
    QTemporaryDir dir;
    auto first = TryLockExclusive(dir.path());
    ASSERT_NE(first, nullptr);
    // The refusal holds even within one process, and it is a null result, not an exception. A
    // missing folder gives the same null below.
    EXPECT_EQ(TryLockExclusive(dir.path()), nullptr);
    EXPECT_TRUE(IsLockedExclusive(dir.path()));
    first->Release();
    EXPECT_FALSE(IsLockedExclusive(dir.path()));
    EXPECT_NE(TryLockExclusive(dir.path()), nullptr);
    EXPECT_EQ(TryLockExclusive(dir.filePath(QStringLiteral("missing"))), nullptr);
}

// Tests written with TEST_P run only for the parameters instantiated here; the TEST_F and TEST
// cases do not depend on it.
ZOLBEK_ON_BOTH_ENGINES(DatabaseTest);
