/*
 * Exercises queries from SQL text to result rows: parameters, field types, scripts, editing,
 * filters, paging and Locate. The fixture adds three entries before each test, and the expected
 * counts and sums follow from them. Most tests drive the shared query by setting its text, binding
 * parameters and then opening or executing it. They then compare the dataset with what the
 * database itself holds, which shows whether an edit stayed in the result or reached the table.
 */
#include "tDbFixture.h"

#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"

class QueryTest : public DbFixture {
protected:
    // The debits are 10, 20 and 30, in batches 1, 1 and 2. Tests below rely on these rows having
    // the IDs 1 to 3 in this order.
    void SetUp() override
    {
        DbFixture::SetUp();
        AddEntry(1, QStringLiteral("1000"), 10, QStringLiteral("2014-01-05"), QStringLiteral("it's"));
        AddEntry(1, QStringLiteral("2000"), 20, QStringLiteral("2014-02-05"));
        AddEntry(2, QStringLiteral("1000"), 30, QStringLiteral("2014-03-05"));
    }
    TQuery Q{&Db};
};

TEST_P(QueryTest, NamedParametersBindByNameAndNotInsideLiterals)
{
    Q.SQL()->Add(QStringLiteral("select * from entries"));
    Q.SQL()->Add(
        QStringLiteral("where account = :Acc and memo is distinct from ':notaparam' and date >= :FROM"));
    // Names keep the spelling and order of the text, while the lookups below ignore case. The
    // quoted ':notaparam' is not listed.
    EXPECT_EQ(Q.Params().Names(), (QStringList{"Acc", "FROM"}));
    Q.ParamByName(QStringLiteral("acc"))->SetAsString(QStringLiteral("1000"));
    Q.ParamByName(QStringLiteral("from"))->SetAsDate(EncodeDate(2014, 2, 1));
    Q.Open();
    // Account 1000 has entries in January and March; the date limit leaves the March one, with
    // debit 30.
    EXPECT_EQ(Q.RecordCount(), 1);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 30);
    EXPECT_THROW(Q.ParamByName(QStringLiteral("nope")), EDatabaseError);

    // A value with an apostrophe is a value, never SQL.
    Q.SetSQL(QStringLiteral("select count(*) as N from entries where memo = :m"));
    Q.ParamByName(QStringLiteral("m"))->SetAsString(QStringLiteral("it's"));
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("N"))->AsInteger(), 1);
}

TEST_P(QueryTest, FieldTypesFromColumnsAndFromValues)
{
    // The select mixes declared columns with computed ones, which have no declared type and take
    // theirs from the value. The window sum has no partition, so each row carries 10 + 20 + 30 =
    // 60.
    Q.SetSQL(
        QStringLiteral("select e.*, e.ID, debit * 2 as D2, 'x' as T, sum(debit) over () as S, null as NADA "
                       "from entries e order by e.id"));
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("ACCOUNT"))->DataType(), ftString);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("ACCOUNT"))->Size(), 20);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("DATE"))->DataType(), ftDate);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("ID_1"))->AsInteger(), 1); // a repeated name gets a suffix
    EXPECT_EQ(Q.FieldByName(QStringLiteral("D2"))->DataType(), ftFloat);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("T"))->DataType(), ftString);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("S"))->AsFloat(), 60);
    EXPECT_TRUE(Q.FieldByName(QStringLiteral("NADA"))->IsNull());
    EXPECT_EQ(Q.FieldByName(QStringLiteral("DATE"))->AsDateTime(), EncodeDate(2014, 1, 5));
}

TEST_P(QueryTest, ExecSqlRunsScriptsAndCountsRows)
{
    // The semicolon inside the quotes must not split the script, and the parameter belongs to the
    // first statement only.
    Q.SetSQL(QStringLiteral("update entries set memo = 'a;b' where batchid = :b;\n"
                            "delete from entries where batchid = 2"));
    Q.ParamByName(QStringLiteral("b"))->SetAsInteger(1);
    Q.ExecSQL();
    // The count adds up over the script: two rows updated and one deleted.
    EXPECT_EQ(Q.RowsAffected(), 3);
    EXPECT_EQ(Count(), 2);
    // Semicolons in quotes and comments do not split, and the empty piece between two separators
    // is dropped.
    EXPECT_EQ(SplitSqlScript(QStringLiteral("a ';' ; b /* ; */ ; ; c -- ;\n")),
              (QStringList{"a ';'", "b /* ; */", "c -- ;"}));

    // The second write from here on fails, so the first delete has already run when the error
    // comes.
    TDatabase::FailNthWriteForTests(2);
    Q.SetSQL(QStringLiteral("delete from entries where id = 1; delete from entries"));
    {
        // Leaving the block without Commit rolls the first delete back. The block must end before
        // the count below, which still finds both rows.
        TTransaction tr(Db);
        EXPECT_THROW(Q.ExecSQL(), EEngineError);
    }
    EXPECT_EQ(Count(), 2);
}

TEST_P(QueryTest, ResultRowsCanBeEditedAndLiveOnesAreWrittenBack)
{
    // A plain result is a private copy: edits stay in it.
    Q.SetSQL(
        QStringLiteral("select account, sum(debit) as total from entries group by account order by account"));
    Q.Open();
    EXPECT_EQ(Q.RecordCount(), 2);
    Q.Append();
    Q.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("profit"));
    Q.FieldByName(QStringLiteral("TOTAL"))->SetAsFloat(5);
    Q.Post();
    EXPECT_EQ(Q.RecordCount(), 3);
    // Locate also moves to the row it finds, so the Edit that follows changes the appended row.
    EXPECT_TRUE(Q.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("PROFIT"), loCaseInsensitive));
    Q.Edit();
    Q.FieldByName(QStringLiteral("TOTAL"))->SetAsFloat(6);
    Q.Post();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("TOTAL"))->AsFloat(), 6);
    Q.First();
    Q.Delete();
    EXPECT_EQ(Q.RecordCount(), 2);
    EXPECT_EQ(Count(), 3);

    TQuery live(&Db);
    // Set before Open; with it, posts and deletes go to the table the rows came from.
    live.SetRequestLive(true);
    live.SetSQL(QStringLiteral("select id, account, debit from entries where batchid = 1 order by id"));
    live.Open();
    // Batch 1 holds entries 1 and 2, so the last row is the one with ID 2 that the check below
    // reads.
    live.Last();
    live.Edit();
    live.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(99);
    live.Post();
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT DEBIT FROM ENTRIES WHERE ID = 2")).toDouble(), 99);
    live.Append();
    live.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("new"));
    EXPECT_THROW(live.Post(), EEngineError); // BATCHID is required by the table
    // The refused record is dropped before the query moves to another row.
    live.Cancel();
    live.First();
    live.Delete();
    // The live delete removed entry 1; entries 2 and 3 remain.
    EXPECT_EQ(Count(), 2);
}

TEST_P(QueryTest, FilterOnAQueryAndMemoryTablesFromSql)
{
    Q.SetSQL(QStringLiteral("select * from entries"));
    Q.SetFilter(QStringLiteral("ACCOUNT = '1000'"));
    Q.SetFiltered(true);
    Q.Open();
    EXPECT_EQ(Q.RecordCount(), 2);
    // The handler works on top of the filter text: account 1000 has debits 10 and 30, and only 30
    // is above 15. On its own the handler would also let the 20 of account 2000 through. The rows
    // are picked anew by Refresh.
    Q.OnFilterRecord = [](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("DEBIT"))->AsFloat() > 15;
    };
    Q.Refresh();
    EXPECT_EQ(Q.RecordCount(), 1);

    // The value in braces is bound to the question mark; batch 1 gives two rows.
    SelectIntoMemory(&Db, QStringLiteral("MENTRIES"),
                     QStringLiteral("select * from entries where batchid = ?"), {1});
    TQuery mem(&Db);
    mem.SetSQL(QStringLiteral("select * from memory.MENTRIES"));
    mem.Open();
    EXPECT_EQ(mem.RecordCount(), 2);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ACCOUNT"))->DataType(), ftString); // declared types kept
    EXPECT_EQ(mem.FieldByName(QStringLiteral("ACCOUNT"))->Size(), 20);
    EXPECT_EQ(mem.FieldByName(QStringLiteral("DATE"))->DataType(), ftDate);
    // The prefix with a backslash names the same memory table, and the existing one is replaced:
    // three rows, not five.
    SelectIntoMemory(&Db, QStringLiteral("memory\\MENTRIES"), QStringLiteral("select id from entries"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("select count(*) from memory.MENTRIES")).toInt(), 3);
    DropMemoryTable(&Db, QStringLiteral("MENTRIES"));
    EXPECT_FALSE(Db.TableExists(QStringLiteral("memory.MENTRIES")));
}

// A result larger than a page is read as it is shown; it stays the rows of the moment it was
// opened, while the connection goes on to see what others wrote and may drop the table it reads.
TEST_P(QueryTest, AResultReadPageByPageKeepsItsRowsAndHoldsNothing)
{
    // The numbers run from 4 to 700, which with the three entries of the fixture makes 700 rows.
    // Starting at 4 keeps ID, debit and the number in the account equal, so row 650 is 'a650'.
    Db.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
                              "INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT) SELECT i, 'a' || i, i FROM n"));
    TDatabase other;
    OpenOther(other);
    // Copied before the loop, because the first pass deletes most of ENTRIES.
    SelectIntoMemory(&Db, QStringLiteral("MROWS"), QStringLiteral("select * from entries"));
    for (const bool memory : {false, true}) {
        TQuery q(&Db);
        q.SetSQL(memory ? QStringLiteral("select * from memory.MROWS order by id")
                        : QStringLiteral("select * from entries order by id"));
        q.Open();
        // A few steps leave the query partly read when its source changes below.
        for (int i = 0; i < 10; ++i)
            q.Next();
        if (memory) {
            // Dropping the table while the query is open shows that the unfinished result does not
            // lock it.
            DropMemoryTable(&Db, QStringLiteral("MROWS"));
        } else {
            other.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE ID > 5"));
            EXPECT_EQ(Count(), 5); // this connection sees the other's delete
        }
        QList<qint64> ids;
        // The walk has to return rows that are no longer in the table.
        for (q.First(); !q.Eof(); q.Next())
            ids << q.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        EXPECT_EQ(ids.size(), 700) << memory;
        EXPECT_EQ(ids.last(), 700);
        EXPECT_EQ(q.RecordCount(), 700);
        EXPECT_TRUE(q.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("A650"), loCaseInsensitive));
        EXPECT_EQ(q.RecNo(), 650);
        // From the found row the walk back crosses the pages read around it.
        QList<qint64> back;
        // Bof turns true only when Prior is tried on the first row, so that row is collected too.
        for (; !q.Bof(); q.Prior())
            back.prepend(q.FieldByName(QStringLiteral("ID"))->AsLargeInt());
        EXPECT_EQ(back, ids.mid(0, 650)) << memory;
    }
}

// Locate on a query compares as the field's kind: texts with or without case, numbers given as
// text, dates given as dates, missing values; rows added or changed afterwards are found too.
TEST_P(QueryTest, LocateOnAQueryComparesByTheFieldsKind)
{
    // The fourth row has neither account nor date, for the cases that look for missing values.
    Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT) VALUES (3, NULL, 40)"));
    Q.SetSQL(QStringLiteral("select batchid, account, debit, date from entries order by id"));
    Q.Open();
    // RecNo counts from 1 in ID order. Account 1000 with batch 2 skips row 1, whose batch is 1,
    // and stops at row 3. A trailing blank makes a text different, and a text that is no number
    // finds nothing in a number field instead of raising.
    const struct {
        const char* Fields;
        QVariant Values;
        TLocateOptions Options;
        int RecNo; // 0: not found
    } cases[] = {
        {"ACCOUNT", QStringLiteral("2000"), 0, 2},
        {"account", QStringLiteral("2000 "), 0, 0},
        {"ACCOUNT;BATCHID", QVariantList{QStringLiteral("1000"), 2}, 0, 3},
        {"DEBIT", QStringLiteral("30"), 0, 3},
        {"DEBIT", 30.0, 0, 3},
        {"BATCHID", QStringLiteral("x"), 0, 0},
        {"DATE", EncodeDate(2014, 2, 5), 0, 2},
        {"DATE", QStringLiteral("2014-03-05"), 0, 3},
        {"ACCOUNT", QVariant(), 0, 4},
        {"ACCOUNT;DATE", QVariantList{QVariant(), QVariant()}, 0, 4},
    };
    for (const auto& c : cases) {
        // Each search starts from the first row, so a position left by the case before cannot pass
        // for a match.
        Q.First();
        EXPECT_EQ(Q.Locate(QString::fromLatin1(c.Fields), c.Values, c.Options), c.RecNo != 0) << c.Fields;
        if (c.RecNo != 0) {
            EXPECT_EQ(Q.RecNo(), c.RecNo) << c.Fields;
        }
    }
    Q.SetSQL(QStringLiteral("select account as name from entries order by id"));
    Q.Open();
    EXPECT_FALSE(Q.Locate(QStringLiteral("NAME"), QStringLiteral("ABC")));
    Q.Append();
    Q.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("abc"));
    Q.Post();
    EXPECT_FALSE(Q.Locate(QStringLiteral("NAME"), QStringLiteral("ABC")));
    EXPECT_TRUE(Q.Locate(QStringLiteral("NAME"), QStringLiteral("ABC"), loCaseInsensitive));
    // Four rows were read and one appended, so the new row is the fifth.
    EXPECT_EQ(Q.RecNo(), 5);
    Q.First();
    Q.Edit();
    Q.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("changed"));
    Q.Post();
    // Moves off the edited row, so that Locate has to find it by its new value.
    Q.Last();
    EXPECT_TRUE(Q.Locate(QStringLiteral("NAME"), QStringLiteral("changed")));
    EXPECT_EQ(Q.RecNo(), 1);
}

ZOLBEK_ON_BOTH_ENGINES(QueryTest);
