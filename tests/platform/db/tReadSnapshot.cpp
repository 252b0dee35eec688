// One reading of the books (TReadSnapshot) on both engines: a second workstation's save between two
// statements is seen by neither, the memory tables stay writable, the guard nests; and the company
// folder's lock file is made with the mode of the folder's files.
#include "tDbFixture.h"

#include "platform/db/uMemTable.h"

#include <QFile>
#include <sys/stat.h>

namespace {

class ReadSnapshotTest : public DbFixture {
protected:
    void TearDown() override
    {
        for (const char* table : {"SnapRows", "SnapKept"})
            DropMemoryTable(&Db, QLatin1String(table));
    }

    double Sum(TDatabase& db)
    {
        return db.ExecuteScalar(QStringLiteral("SELECT SUM(DEBIT) FROM ENTRIES")).toDouble();
    }

    // Another workstation's save: its own unit, claimed as a save claims.
    void SaveOnOther(double debit)
    {
        TDatabase other;
        OpenOther(other);
        TTransaction unit(other);
        other.ClaimWrites(QStringLiteral("ENTRIES"));
        other.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT) VALUES (9, 'X', ?)"),
                      {debit});
        unit.Commit();
    }
};

// Statements inside the guard see the books of its start; the save shows once it ends. Without the
// guard the second statement sees it (what a run that read twice printed). The run's memory tables
// are made and written in between, and stay after the end, also when the run ends by an error.
TEST_P(ReadSnapshotTest, StatementsSeeOneStateWhileAnotherWorkstationSaves)
{
    AddEntry(1, QStringLiteral("1000"), 10);
    AddEntry(1, QStringLiteral("2000"), 5);
    const double before = Sum(Db);
    SaveOnOther(100);
    EXPECT_EQ(Sum(Db), before + 100); // no guard: each statement reads anew

    try {
        TReadSnapshot reading(Db);
        EXPECT_TRUE(reading.Started());
        EXPECT_TRUE(Db.InReadSnapshot());
        const double first = Sum(Db);
        SaveOnOther(1000);
        EXPECT_EQ(Sum(Db), first);
        SelectIntoMemory(&Db, QStringLiteral("SnapRows"),
                         QStringLiteral("SELECT ACCOUNT, SUM(DEBIT) AS DEBIT FROM ENTRIES GROUP BY ACCOUNT"));
        Db.Execute(QStringLiteral("INSERT INTO memory.SnapRows (ACCOUNT, DEBIT) VALUES ('M', 1)"));
        EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT SUM(DEBIT) FROM memory.SnapRows")).toDouble(),
                  first + 1);
        throw EDatabaseError(QStringLiteral("the run fails after its tables"));
    } catch (const EDatabaseError&) {
    }
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_FALSE(Db.InReadSnapshot());
    EXPECT_EQ(Sum(Db), before + 1100);
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.SnapRows")).toInt(), 4);
}

// Inside a running unit the guard joins it; a unit begun inside the guard joins the snapshot and its
// writes are kept at the end; an inner guard leaves the outer one reading.
TEST_P(ReadSnapshotTest, GuardsNestAndUnitsJoinTheSnapshot)
{
    {
        TTransaction unit(Db);
        TReadSnapshot reading(Db);
        EXPECT_FALSE(reading.Started());
        EXPECT_FALSE(Db.InReadSnapshot());
        unit.Commit();
    }
    {
        TReadSnapshot outer(Db);
        const double first = Sum(Db);
        {
            TReadSnapshot inner(Db);
            EXPECT_FALSE(inner.Started());
        }
        EXPECT_TRUE(Db.InReadSnapshot());
        SaveOnOther(7);
        {
            TTransaction unit(Db);
            EXPECT_EQ(Db.TransactionDepth(), 2);
            SelectIntoMemory(&Db, QStringLiteral("SnapKept"), QStringLiteral("SELECT 1 AS N"));
            unit.Commit();
        }
        EXPECT_EQ(Db.TransactionDepth(), 1);
        EXPECT_EQ(Sum(Db), first);
    }
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.SnapKept")).toInt(), 1);
}

ZOLBEK_ON_BOTH_ENGINES(ReadSnapshotTest);

class ReadSnapshotFileTest : public FileDbFixture {
protected:
    void TearDown() override { DropMemoryTable(TDatabase::MemoryDatabase(), QStringLiteral("SnapShared")); }
};

// On a company file the program's memory database connection writes its tables while a snapshot that
// wrote memory tables runs on the same thread: it joins the snapshot's unit (the memory database has
// one writer), and its rows are there after the end.
TEST_F(ReadSnapshotFileTest, TheMemoryDatabaseConnectionJoinsTheSnapshot)
{
    TDatabase* memory = TDatabase::MemoryDatabase();
    {
        TReadSnapshot reading(Db);
        SelectIntoMemory(&Db, QStringLiteral("SnapShared"), QStringLiteral("SELECT 1 AS N"));
        EXPECT_TRUE(memory->InReadSnapshot());
        {
            TTransaction unit(memory);
            memory->Execute(QStringLiteral("INSERT INTO memory.SnapShared (N) VALUES (2)"));
            unit.Commit();
        }
        memory->Execute(QStringLiteral("INSERT INTO memory.SnapShared (N) VALUES (3)"));
        EXPECT_EQ(Db.TransactionDepth(), 1);
    }
    EXPECT_FALSE(memory->InTransaction());
    EXPECT_EQ(memory->ExecuteScalar(QStringLiteral("SELECT SUM(N) FROM memory.SnapShared")).toInt(), 6);
    // Afterwards it writes on its own again.
    TTransaction unit(memory);
    memory->Execute(QStringLiteral("INSERT INTO memory.SnapShared (N) VALUES (4)"));
    EXPECT_EQ(memory->TransactionDepth(), 1);
    EXPECT_FALSE(Db.InTransaction());
    unit.Commit();
}

// The lock file is made 0640, as every file of a company folder, whatever the umask; an existing one
// keeps its mode.
TEST_F(ReadSnapshotFileTest, TheCompanyLockFileIsMadeWithTheFoldersFileMode)
{
    const QString path = Dir.filePath(QLatin1String(ExclusiveLockFileName));
    const auto mode = [&path] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    for (const mode_t umaskValue : {mode_t(022), mode_t(0), mode_t(077)}) {
        SCOPED_TRACE(umaskValue);
        QFile::remove(path);
        const mode_t before = ::umask(umaskValue);
        auto lock = TryLockExclusive(Dir.path());
        ::umask(before);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(mode(), 0640);
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_NE(TryLockExclusive(Dir.path()), nullptr);
    EXPECT_EQ(mode(), 0600);
}

} // namespace
