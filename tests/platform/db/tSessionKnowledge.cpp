// What a connection keeps of its own session rather than ask the server again: the key of the row an
// insert made, and the memory tables (only this session makes, changes or drops them). Each read
// must give what asking would give, whatever ran since.
#include "tDbFixture.h"

#include "platform/db/uQuery.h"
#include "tests/support/tPgServer.h"

namespace {

// The key of each kind of insert is what the server's lastval gives (0 before the session drew any),
// as it was asked each time: the single-row insert into a numbered table brings it back with it.
TEST(ServerInsertKeyTest, EachKindOfInsertGivesTheKeyTheSessionLastDrew)
{
    REQUIRE_TEST_SERVER();
    const TServerLogin login = TPgServer::Instance().NewDatabase();
    TDatabase db;
    db.OpenServer(login);
    db.Execute(QStringLiteral("CREATE TABLE NUMBERED (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(10) "
                              "NOT NULL)"));
    db.Execute(QStringLiteral("CREATE TABLE PLAIN (CODE INTEGER, NAME VARCHAR(10))"));
    // A row given 0 for its key is numbered by a trigger, as the settings rows of a company are.
    db.Execute(
        QStringLiteral("CREATE TABLE ZEROED (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(10))"));
    db.Execute(QStringLiteral(
        "CREATE FUNCTION zeroed_id() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.id = 0 THEN NEW.id := "
        "nextval(pg_get_serial_sequence(''zeroed'', ''id'')); END IF; RETURN NEW; END'"));
    db.Execute(QStringLiteral(
        "CREATE TRIGGER zeroed_id BEFORE INSERT ON ZEROED FOR EACH ROW EXECUTE FUNCTION zeroed_id()"));
    db.Execute(QStringLiteral("CREATE TABLE memory.MNUMBERED (ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME "
                              "VARCHAR(10))"));
    struct TStep {
        const char* Sql;
        qint64 Key;
        int Rows = 1;
    };
    const TStep steps[] = {
        {"INSERT INTO PLAIN (CODE, NAME) VALUES (7, 'a')", 0}, // nothing drawn yet
        {"INSERT INTO NUMBERED (NAME) VALUES ('a')", 1},
        {"INSERT INTO NUMBERED (NAME) VALUES ('b')", 2},
        {"INSERT INTO PLAIN (CODE, NAME) VALUES (8, 'b')", 2}, // a table without a numbered column
        {"INSERT INTO NUMBERED (NAME) SELECT NAME FROM PLAIN ORDER BY CODE", 4, 2},
        {"INSERT INTO NUMBERED (NAME) VALUES ('c'), ('d')", 6, 2},
        {"INSERT INTO NUMBERED (ID, NAME) VALUES (50, 'e')", 6}, // the key given: nothing drawn
        {"INSERT INTO \"NUMBERED\" (\"NAME\") VALUES ('f')", 7},
        {"INSERT INTO ZEROED (ID, NAME) VALUES (0, 'a')", 1}, // the trigger's number
        {"INSERT INTO ZEROED (NAME) VALUES ('b')", 2},
        {"INSERT INTO memory.MNUMBERED (NAME) VALUES ('m')", 1},
        {"INSERT INTO NUMBERED (NAME) VALUES ('g') ON CONFLICT DO NOTHING", 8},
        {"INSERT INTO memory.MNUMBERED (NAME) VALUES ('n')", 2},
    };
    for (const TStep& step : steps) {
        EXPECT_EQ(db.Execute(QString::fromLatin1(step.Sql)), step.Rows) << step.Sql;
        EXPECT_EQ(db.Changes(), step.Rows) << step.Sql;
        EXPECT_EQ(db.LastInsertId(), step.Key) << step.Sql;
        EXPECT_EQ(db.LastInsertId(), step.Key) << step.Sql; // asked twice
    }
    // An insert shows no rows of its own, whatever the engine asks with it.
    EXPECT_TRUE(db.ExecuteRows(QStringLiteral("INSERT INTO NUMBERED (NAME) VALUES ('h')")).empty());
    EXPECT_EQ(db.LastInsertId(), 9);
    {
        // Inside a unit; a failed insert had drawn its number before it failed, a failed read draws none.
        TTransaction tr(db);
        db.Execute(QStringLiteral("INSERT INTO NUMBERED (NAME) VALUES (?)"), {QStringLiteral("u")});
        EXPECT_EQ(db.LastInsertId(), 10);
        EXPECT_THROW(db.Execute(QStringLiteral("INSERT INTO NUMBERED (NAME) VALUES (?)"), {QVariant()}),
                     EDatabaseError);
        EXPECT_EQ(db.LastInsertId(), 11);
        db.Execute(QStringLiteral("INSERT INTO NUMBERED (NAME) VALUES (?)"), {QStringLiteral("v")});
        EXPECT_THROW(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM NOSUCHTABLE")), EDatabaseError);
        EXPECT_EQ(db.LastInsertId(), 12);
        tr.Commit();
    }
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM NUMBERED WHERE NAME = 'v'")).toInt(), 12);
    // Another workstation makes the table anew, numbered in another column: the inserts of the
    // statement prepared before still go in, and their keys are the new column's.
    TDatabase other;
    other.OpenServer(login);
    other.Execute(QStringLiteral("DROP TABLE NUMBERED"));
    other.Execute(
        QStringLiteral("CREATE TABLE NUMBERED (NR INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(10))"));
    for (int n = 1; n <= 3; ++n) {
        db.Execute(QStringLiteral("INSERT INTO NUMBERED (NAME) VALUES (?)"), {QStringLiteral("w")});
        EXPECT_EQ(db.LastInsertId(), n);
    }
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM NUMBERED")).toInt(), 3);
}

// Memory tables read back as they are after each change a session can make to them, on both engines.
class MemoryTableStateTest : public DbFixture {
protected:
    const QString Name = QStringLiteral("memory.MSCRATCH");

    static TTableDef Def(std::vector<TFieldDef> fields, std::vector<TIndexDef> indexes = {})
    {
        TTableDef def;
        def.Name = QStringLiteral("MSCRATCH");
        def.Fields = std::move(fields);
        def.Indexes = std::move(indexes);
        return def;
    }

    // The table's columns (name, field type, size) and indexes as the layer reads them; "missing"
    // when the table is not there.
    std::string Shape()
    {
        if (!Db.TableExists(Name))
            return Db.GetColumns(Name).empty() ? "missing" : "columns of none";
        QStringList parts;
        for (const auto& c : Db.GetColumns(Name))
            parts << QStringLiteral("%1 %2 %3").arg(c.Name).arg(int(c.DataType)).arg(c.Size);
        for (const auto& i : Db.GetIndexes(Name))
            if (!i.Name.endsWith(QLatin1String("_pkey"), Qt::CaseInsensitive)) // the server's own key index
                parts << i.Name.toUpper() + QLatin1Char('(') + i.Fields.join(QLatin1Char(',')) +
                             QLatin1Char(')');
        return parts.join(QStringLiteral("; ")).toStdString();
    }

    static std::string ShapeOf(const TTableDef& def)
    {
        QStringList parts;
        for (const auto& f : def.Fields)
            parts << QStringLiteral("%1 %2 %3").arg(f.Name).arg(int(f.DataType)).arg(f.Size);
        for (const auto& i : def.Indexes)
            parts << QStringLiteral("MSCRATCH_%1(%2)").arg(i.Name, i.Fields.join(QLatin1Char(',')));
        return parts.join(QStringLiteral("; ")).toStdString();
    }
};

TEST_P(MemoryTableStateTest, EachChangeReadsBackAsItIs)
{
    const TTableDef first = Def({Fd("ID", ftAutoInc), Fd("CODE", ftString, 10)}, {Idx("CODEIDX", {"CODE"})});
    const TTableDef second = Def({Fd("FLAG", ftBoolean), Fd("NOTE", ftString, 30)});
    TTableDef third = second;
    third.Fields.push_back(Fd("AMOUNT", ftFloat));

    EXPECT_EQ(Shape(), "missing");
    CreateTableFromDef(Db, first, QStringLiteral("memory"));
    EXPECT_EQ(Shape(), ShapeOf(first));
    Db.Execute(QStringLiteral("DROP TABLE memory.MSCRATCH"));
    EXPECT_EQ(Shape(), "missing");
    CreateTableFromDef(Db, second, QStringLiteral("memory")); // the same name, other columns
    EXPECT_EQ(Shape(), ShapeOf(second));
    AddMissingFields(Db, third, QStringLiteral("memory"));
    EXPECT_EQ(Shape(), ShapeOf(third));
    {
        // Dropped in a unit that is undone: there again.
        TTransaction tr(Db);
        Db.Execute(QStringLiteral("DROP TABLE memory.MSCRATCH"));
        EXPECT_EQ(Shape(), "missing");
    }
    EXPECT_EQ(Shape(), ShapeOf(third));
    // Dropped by a statement that names no schema (no company table has the name).
    Db.Execute(QStringLiteral("DROP TABLE MSCRATCH"));
    EXPECT_EQ(Shape(), "missing");
    {
        // Made and read in a unit that is undone: gone again.
        TTransaction tr(Db);
        CreateTableFromDef(Db, first, QStringLiteral("memory"));
        EXPECT_EQ(Shape(), ShapeOf(first));
    }
    EXPECT_EQ(Shape(), "missing");
    // Made in a unit whose n-th write fails: not there until the unit that succeeds.
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 10);
        TDatabase::FailNthWriteForTests(n);
        try {
            TTransaction tr(Db);
            CreateTableFromDef(Db, second, QStringLiteral("memory"));
            EXPECT_EQ(Shape(), ShapeOf(second));
            Db.Execute(QStringLiteral("INSERT INTO memory.MSCRATCH (FLAG, NOTE) VALUES (1, 'a')"));
            Db.Execute(QStringLiteral("INSERT INTO memory.MSCRATCH (FLAG, NOTE) VALUES (0, 'b')"));
            tr.Commit();
            TDatabase::FailNthWriteForTests(0);
            break;
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
        }
        EXPECT_EQ(Shape(), "missing") << n;
    }
    EXPECT_EQ(Shape(), ShapeOf(second));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MSCRATCH")).toInt(), 2);
}

// A live query of a memory table named like a company table writes to the memory table.
TEST_P(MemoryTableStateTest, ALiveQueryOfAMemoryTableWritesToItWhenACompanyTableHasItsName)
{
    AddEntry(1, QStringLiteral("1000"), 5);
    Db.Execute(QStringLiteral("CREATE TABLE memory.ENTRIES (ID INTEGER PRIMARY KEY AUTOINCREMENT, ACCOUNT "
                              "VARCHAR(20))"));
    Db.Execute(QStringLiteral("INSERT INTO memory.ENTRIES (ACCOUNT) VALUES ('m')"));
    TQuery live(&Db);
    live.SetRequestLive(true);
    live.SetSQL(QStringLiteral("select id, account from memory.ENTRIES"));
    live.Open();
    live.Edit();
    live.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("edited"));
    live.Post();
    live.Close();
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM memory.ENTRIES")).toString(),
              QStringLiteral("edited"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM ENTRIES")).toString(),
              QStringLiteral("1000"));
    Db.Execute(QStringLiteral("DROP TABLE memory.ENTRIES"));
}

ZOLBEK_ON_BOTH_ENGINES(MemoryTableStateTest);

} // namespace
