#include "tDbFixture.h"

#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"

// On a server memory tables are the company connection's own: it is made their home while the
// test runs (the program does so while a server company is open).
class MemTableTest : public DbFixture {
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        if (IsServer())
            TDatabase::SetMemoryTablesDatabase(&Db);
    }
    void TearDown() override { TDatabase::SetMemoryTablesDatabase(nullptr); }
};

TEST_P(MemTableTest, CreatedFromFieldDefsAndReachableFromSql)
{
    TMemTable mem(QStringLiteral("FOR_BANKCOMDETAILS_T"));
    mem.AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    mem.AddFieldDef(QStringLiteral("DOPAY"), ftString, 1);
    mem.AddFieldDef(QStringLiteral("SUMMA"), ftFloat);
    mem.AddFieldDef(QStringLiteral("SENT"), ftBoolean);
    mem.IndexDefs().push_back(Idx("BYSUM", {"SUMMA DESC"}));
    mem.CreateTable(true);
    mem.CreateTable(); // present: kept
    mem.SetIndexName(QStringLiteral("BYSUM"));
    mem.Open();
    for (double s : {5.0, 15.0, 10.0}) {
        mem.Append();
        mem.FieldByName(QStringLiteral("DOPAY"))->SetAsString(QStringLiteral("yes"));
        mem.FieldByName(QStringLiteral("SUMMA"))->SetAsFloat(s);
        mem.Post();
    }
    EXPECT_EQ(mem.FieldByName(QStringLiteral("DOPAY"))->AsString(), QStringLiteral("y"));
    mem.First();
    EXPECT_EQ(mem.FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 15);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);

    TDatabase& company = Db;
    TQuery q(&company);
    q.SetSQL(QStringLiteral("select sum(summa) as total from memory.FOR_BANKCOMDETAILS_T"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("TOTAL"))->AsFloat(), 30);
    company.Execute(QStringLiteral("update memory.FOR_BANKCOMDETAILS_T set sent = 1"));
    mem.Refresh();
    EXPECT_TRUE(mem.FieldByName(QStringLiteral("SENT"))->AsBoolean());

    mem.SetFilter(QStringLiteral("SUMMA < 12"));
    mem.SetFiltered(true);
    EXPECT_EQ(mem.RecordCount(), 2);
    mem.EmptyTable();
    EXPECT_TRUE(mem.IsEmpty());
    mem.CreateTable(true); // drop and make again
    EXPECT_FALSE(mem.Active());
    mem.DeleteTable();
    EXPECT_FALSE(mem.Exists());
}

// A memory table left open when the memory tables' home moves (a company change to a server while
// a window keeps its working tables) is closed, so it opens again on the new home instead of going on
// reading the old one.
TEST_P(MemTableTest, AMoveOfTheMemoryTablesHomeClosesTheTablesOpenOnTheOldOne)
{
    TDatabase::SetMemoryTablesDatabase(nullptr);
    TMemTable mem(QStringLiteral("HOME_MOVE_T"));
    mem.AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    mem.CreateTable(true);
    mem.Open();
    ASSERT_TRUE(mem.Active());
    TDatabase::SetMemoryTablesDatabase(&Db);
    ASSERT_EQ(TDatabase::MemoryTablesDatabase(), &Db);
    EXPECT_FALSE(mem.Active());
}

TEST_P(MemTableTest, WritableWhileACompanyUnitReadsIt)
{
    TDatabase& company = Db;
    TMemTable mem(QStringLiteral("MLINES_T"));
    mem.AddFieldDef(QStringLiteral("ACCOUNT"), ftString, 20);
    mem.CreateTable(true);
    mem.Open();
    mem.Append();
    mem.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("1000"));
    mem.Post();

    // A save copies the memory lines into the books and then clears them, in one unit.
    TTransaction tr(company);
    company.Execute(
        QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT) SELECT 1, ACCOUNT FROM memory.MLINES_T"));
    mem.Edit();
    mem.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("2000"));
    mem.Post();
    tr.Commit();
    EXPECT_EQ(company.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM ENTRIES")).toString(),
              QStringLiteral("1000"));
    EXPECT_EQ(company.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM memory.MLINES_T")).toString(),
              QStringLiteral("2000"));
    mem.DeleteTable();
}

ZOLBEK_ON_BOTH_ENGINES(MemTableTest);

// A memory table named like a company table (the split dialog's SPROJECTS) never hides the company's
// from a statement that names it without "memory.".
TEST_P(MemTableTest, AMemoryTableNamedLikeACompanyTableHidesItFromNoStatement)
{
    AddEntry(1, QStringLiteral("1000"), 5);
    Db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.ENTRIES"));
    Db.Execute(QStringLiteral("CREATE TABLE memory.ENTRIES (OTHER INTEGER)"));
    Db.Execute(QStringLiteral("INSERT INTO memory.ENTRIES (OTHER) VALUES (1), (2)"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = 1")).toInt(), 1);
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.ENTRIES")).toInt(), 2);
    AddEntry(2, QStringLiteral("2000"), 7);
    EXPECT_EQ(Count(), 2);
    Db.Execute(QStringLiteral("DROP TABLE memory.ENTRIES"));
}
