/*
 * Exercises the scratch tables TEMP and TEMP_IDS, and the country pick list, on a real company
 * database. A TScratchRow gives its table a new row to fill; the row reaches TEMP only through
 * Post, and the destructor takes it out again unless Keep was called. The tests therefore put each
 * TScratchRow in a block of its own and look at the table after the block ends. Where other users
 * matter, a second connection to the same folder plays their part.
 */
#include "app/uScratchTables.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "tests/support/tDataFixture.h"

namespace {

class ScratchTablesTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // Comes after the base SetUp, which has to provide data first.
        data->SetSessionActive(true);
    }
    // Asks the database itself and not the table's cursor, so a row that is being edited but not
    // posted doesn't count. The name is joined into the text because SQL can't bind a table name
    // as a parameter.
    int Count(const char* table)
    {
        return company->Db()
            .ExecuteScalar(QStringLiteral("select count(*) from ") + QLatin1String(table))
            .toInt();
    }
};

// A settings window's working row never outlives the window, whether it was posted or not.
TEST_F(ScratchTablesTest, AWorkingRowIsRemovedUnlessKept)
{
    {
        TScratchRow row(data->tblTemp);
        row.Table()->FieldByName(QStringLiteral("F1"))->SetAsString(QStringLiteral("cancelled"));
    }
    EXPECT_EQ(Count("TEMP"), 0);
    {
        TScratchRow row(data->tblTemp);
        row.Table()->FieldByName(QStringLiteral("F14"))->SetAsString(QStringLiteral("12"));
        row.Table()->Post();
        // Shows that the row was really written, so the zero after the block is the destructor's
        // work.
        EXPECT_EQ(Count("TEMP"), 1);
    }
    EXPECT_EQ(Count("TEMP"), 0);
    {
        TScratchRow row(data->tblTemp);
        row.Table()->FieldByName(QStringLiteral("F1"))->SetAsString(QStringLiteral("kept"));
        row.Table()->Post();
        row.Keep();
    }
    EXPECT_EQ(Count("TEMP"), 1);
}

// TEMP is shared by every user: wherever the cursor stands when the window goes, only the window's
// own row is removed, and a row that another user changed meanwhile is not taken for it.
TEST_F(ScratchTablesTest, AWorkingRowLeavesAnotherUsersRowAlone)
{
    TDatabase second;
    second.OpenCompanyFolder(company->Folder());
    {
        TScratchRow row(data->tblTemp);
        row.Table()->FieldByName(QStringLiteral("F1"))->SetAsString(QStringLiteral("mine"));
        row.Table()->Post();
        second.Execute(QStringLiteral("insert into TEMP (F1) values ('theirs')"));
        // Brings the other user's row into view so that Locate can put the cursor on it. A
        // destructor that simply deleted the current row would now remove the wrong one.
        row.Table()->Refresh();
        ASSERT_TRUE(row.Table()->Locate(QStringLiteral("F1"), QStringLiteral("theirs")));
    }
    // Listing the values tells which row survived; a count of 1 would be the same if the wrong one
    // had gone.
    EXPECT_EQ(second.ExecuteScalar(QStringLiteral("select group_concat(F1) from TEMP")).toString(),
              QStringLiteral("theirs"));

    // The verification emptied the table and another user's new row took over the row number.
    {
        TScratchRow row(data->tblTemp);
        row.Table()->FieldByName(QStringLiteral("F1"))->SetAsString(QStringLiteral("mine"));
        row.Table()->Post();
        // Read before the delete, while the row still exists. The new row below gets the same
        // number but other content, so the number alone is not enough to recognise the window's
        // own row.
        const qint64 mine = row.Table()->GetBookmark().RowId;
        second.Execute(QStringLiteral("delete from TEMP"));
        second.Execute(QStringLiteral("insert into TEMP (rowid, F1) values (?, 'reused')"), {mine});
        row.Table()->Refresh();
    }
    EXPECT_EQ(second.ExecuteScalar(QStringLiteral("select group_concat(F1) from TEMP")).toString(),
              QStringLiteral("reused"));
    // A cancelled append removes nothing that was there before.
    {
        // Nothing is filled in or posted, so the row left from the block above must still be
        // there.
        TScratchRow row(data->tblTemp);
    }
    EXPECT_EQ(Count("TEMP"), 1);
    second.Close();
}

TEST_F(ScratchTablesTest, VerificationEmptiesBothScratchTables)
{
    // Both tables get a row first, otherwise the zeros below would prove nothing.
    company->Db().ExecuteScript(
        QStringLiteral("insert into TEMP (F1) values ('a'); insert into TEMP_IDS (ID1, ID2) values (1, 2);"));
    ClearScratchTables(company->Db());
    EXPECT_EQ(Count("TEMP"), 0);
    EXPECT_EQ(Count("TEMP_IDS"), 0);
}

TEST_F(ScratchTablesTest, AnOlderDatabaseGainsTheFourthId)
{
    TDatabase& db = company->Db();
    db.ExecuteScript(
        QStringLiteral("drop table TEMP_IDS;"
                       "create table TEMP_IDS (ID integer primary key autoincrement, ID1 integer,"
                       " ID2 integer, ID3 integer);"
                       "insert into TEMP_IDS (ID1) values (5);"));
    EnsureTempIdsId4(db);
    // The second call finds the column already there and must do nothing, since SQLite refuses to
    // add a column twice.
    EnsureTempIdsId4(db);
    EXPECT_TRUE(db.GetFieldNames(QStringLiteral("TEMP_IDS")).contains(QStringLiteral("ID4")));
    // The row from before the change survives, with null in the new column.
    EXPECT_TRUE(db.ExecuteScalar(QStringLiteral("select ID4 from TEMP_IDS where ID1 = 5")).isNull());
}

TEST_F(ScratchTablesTest, CountriesAreThePickListRowsOfTypeCountry)
{
    TDatabase& db = company->Db();
    // Clears the rows a new company comes with, so the exact list can be expected: 4 and 6,
    // without 5, which is a unit.
    db.Execute(QStringLiteral("delete from COMBO"));
    db.ExecuteScript(
        QStringLiteral("insert into COMBO (AUTOINC, TYPE, VALUE1) values (4, 'country', 'Eesti');"
                       "insert into COMBO (AUTOINC, TYPE, VALUE1) values (5, 'unit', 'tk');"
                       "insert into COMBO (AUTOINC, TYPE, VALUE1) values (6, 'country', 'Soome');"));
    EXPECT_EQ(CountryIds(db), (QList<int>{4, 6}));
}

} // namespace
