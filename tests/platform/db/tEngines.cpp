// The layer's core operations on both engines: the company file and the database server. The
// application's SQL is written once, so each case runs unchanged on either.
#include "tDbFixture.h"

#include "platform/db/uTable.h"
#include "tests/support/tPgServer.h"

#include <QDateTime>

#include <memory>

namespace {

class EngineTest : public DbFixture {
protected:
    void AddEntry(TDatabase& db, int batch, const QString& account, double debit, const QVariant& memo = {})
    {
        db.Execute(
            QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT, DATE, MEMO) VALUES (?,?,?,?,?)"),
            {batch, account, debit, QStringLiteral("2014-01-31"), memo});
    }

    static qint64 Count(TDatabase& db)
    {
        return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")).toLongLong();
    }
};

TEST_P(EngineTest, WritesWithBoundValuesAndReadsThemBack)
{
    const QString hostile = QStringLiteral("O'B'; DROP TABLE X--"); // fits ACCOUNT's 20 characters
    AddEntry(Db, 1, hostile, 1234.56);
    AddEntry(Db, 1, QStringLiteral("1000"), 0.1, QStringLiteral("õun ja Ülle"));
    AddEntry(Db, 2, QStringLiteral("2000"), -3);
    EXPECT_EQ(Db.LastInsertId(), 3);

    const auto rows = Db.ExecuteRows(
        QStringLiteral(
            "SELECT ID, ACCOUNT, DEBIT, DATE, MEMO, CREDIT FROM ENTRIES WHERE BATCHID = :b ORDER BY ID"),
        {1});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(rows[0][0].toLongLong(), 1);
    EXPECT_EQ(rows[0][1].toString(), hostile);
    EXPECT_EQ(rows[0][2].typeId(), QMetaType::Double);
    EXPECT_EQ(rows[0][2].toDouble(), 1234.56);
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("2014-01-31"));
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[0][5].toDouble(), 0.0); // the column's default
    EXPECT_EQ(rows[1][2].toDouble(), 0.1); // a double goes and comes back exactly
    EXPECT_EQ(rows[1][4].toString(), QStringLiteral("õun ja Ülle"));

    // A name used twice is one value.
    EXPECT_EQ(Db.Execute(QStringLiteral("UPDATE ENTRIES SET CREDIT = :v, DEBIT = :v + 1 WHERE BATCHID = ?"),
                         {5.5, 1}),
              2);
    EXPECT_EQ(
        Db.ExecuteScalar(QStringLiteral("SELECT SUM(DEBIT) FROM ENTRIES WHERE CREDIT = ?"), {5.5}).toDouble(),
        13.0);
    // A whole number meets a text column as its digits.
    EXPECT_EQ(
        Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE ACCOUNT = ?"), {1000}).toInt(),
        1);
    EXPECT_EQ(Db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE ACCOUNT = ?"), {hostile}), 1);
    EXPECT_EQ(Db.Changes(), 1);
    EXPECT_EQ(Count(Db), 2);
    EXPECT_TRUE(Db.TableExists(QStringLiteral("entries")));
    EXPECT_FALSE(Db.TableExists(QStringLiteral("ENTRIES2")));
    EXPECT_THROW(Db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE ID = ?"), {1, 2}), EDatabaseError);
}

TEST_P(EngineTest, TheLayersSqlMeansTheSameOnBothEngines)
{
    struct TCase {
        const char* Sql;
        QVariant Expected;
    };
    // ROUND is the program's rounding of money: halves away from zero on the value as typed (15
    // significant digits), so 1.005 (binary 1.00499...) and its negative round like the decimal.
    const TCase cases[] = {
        {"SELECT ROUND(2.5)", 3.0},
        {"SELECT ROUND(3.5)", 4.0},
        {"SELECT ROUND(-2.5)", -3.0},
        {"SELECT ROUND(0.125, 2)", 0.13},
        {"SELECT ROUND(1.005, 2)", 1.01},
        {"SELECT ROUND(-1.005, 2)", -1.01},
        {"SELECT ROUND(4.725 * 100)", 473.0},
        {"SELECT ROUND(2.675, 2)", 2.68},
        {"SELECT ROUND(2.6749, 2)", 2.67},
        {"SELECT ROUND(NULL, 2)", QVariant()},
        {"SELECT 'a' || 'b' || CAST(1 AS VARCHAR(5))", QStringLiteral("ab1")},
        {"SELECT CASE WHEN COALESCE(NULL, 1) = 1 THEN 'y' ELSE 'n' END", QStringLiteral("y")},
        {"SELECT COUNT(*) FROM \"entries\"", 0},
    };
    for (const TCase& c : cases) {
        const QVariant v = Db.ExecuteScalar(QString::fromLatin1(c.Sql));
        if (c.Expected.isNull())
            EXPECT_TRUE(v.isNull()) << c.Sql;
        else
            EXPECT_EQ(v.toString(), c.Expected.toString()) << c.Sql;
    }

    // Case-blind comparison and order fold non-English letters too.
    for (const char* account : {"b", "ÕUN", "A", "c"})
        AddEntry(Db, 1, QString::fromUtf8(account), 1);
    EXPECT_EQ(
        Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE ACCOUNT = ? COLLATE NOCASE"),
                         {QStringLiteral("õun")})
            .toInt(),
        1);
    QStringList order;
    for (const auto& row :
         Db.ExecuteRows(QStringLiteral("SELECT ACCOUNT FROM ENTRIES WHERE ACCOUNT < 'd' COLLATE "
                                       "NOCASE ORDER BY ACCOUNT COLLATE NOCASE")))
        order << row[0].toString();
    EXPECT_EQ(order, (QStringList{"A", "b", "c"}));

    // A script: ';' inside literals and comments does not split it.
    Db.ExecuteScript(QStringLiteral("INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (7, 'a;b');\n"
                                    "-- a comment; with a semicolon\n"
                                    "INSERT INTO ENTRIES (BATCHID, MEMO) VALUES (7, 'c?');"));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT MIN(MEMO) FROM ENTRIES WHERE BATCHID = 7")).toString(),
              QStringLiteral("a;b"));

    // A memory table of the connection, made from its definition with its indexes.
    CreateTableFromDef(Db, EntriesDef(QStringLiteral("ENGINESCRATCH")), QStringLiteral("memory"));
    Db.Execute(QStringLiteral("INSERT INTO memory.ENGINESCRATCH (BATCHID, ACCOUNT) VALUES (?, ?)"),
               {1, QStringLiteral("kept")});
    EXPECT_TRUE(Db.TableExists(QStringLiteral("memory.ENGINESCRATCH")));
    EXPECT_FALSE(Db.TableExists(QStringLiteral("ENGINESCRATCH")));
    EXPECT_EQ(
        Db.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM memory.ENGINESCRATCH WHERE ID = 1")).toString(),
        QStringLiteral("kept"));
    Db.Execute(QStringLiteral("DROP TABLE memory.ENGINESCRATCH"));
}

TEST_P(EngineTest, ErrorsNameWhatFailedAndUndoOnlyTheFailedStatement)
{
    try {
        Db.Execute(QStringLiteral("SELECT * FROM surra_murra"));
        FAIL();
    } catch (const EEngineError& e) {
        QString table;
        EXPECT_TRUE(IsTableNotFound(e, &table));
        EXPECT_EQ(table, QStringLiteral("surra_murra"));
    }
    try {
        Db.Execute(QStringLiteral("SELEKT 1"));
        FAIL();
    } catch (const EEngineError& e) {
        EXPECT_FALSE(IsTableNotFound(e));
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("syntax error"))) << e.Message().toStdString();
        EXPECT_EQ(e.Statement(), QStringLiteral("SELEKT 1"));
    }
    // Inside a unit, a failed statement that the caller handles leaves the rest of the unit alive,
    // and fails as it does outside one, also right after another failure.
    {
        TTransaction tr(Db);
        AddEntry(Db, 1, QStringLiteral("1000"), 1);
        EXPECT_THROW(Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID) VALUES (NULL)")), EEngineError);
        try {
            Db.Execute(QStringLiteral("SELEKT 1"));
            ADD_FAILURE() << "no error";
        } catch (const EEngineError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("syntax error"))) << e.Message().toStdString();
            EXPECT_EQ(e.Statement(), QStringLiteral("SELEKT 1"));
        }
        AddEntry(Db, 2, QStringLiteral("2000"), 1);
        EXPECT_THROW(Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM surra_murra")), EEngineError);
        EXPECT_EQ(Count(Db), 2);
        AddEntry(Db, 3, QStringLiteral("3000"), 1);
        tr.Commit();
    }
    EXPECT_EQ(Count(Db), 3);
}

// A unit's first statement is the one the server may run with the unit's start: failing, it is
// undone alone as any other, the unit goes on, and what the unit then does is kept or undone whole.
TEST_P(EngineTest, AUnitsFailingFirstStatementIsUndoneAloneAndTheUnitGoesOn)
{
    const std::vector<std::pair<QString, const char*>> failures = {
        {QStringLiteral("INSERT INTO ENTRIES (BATCHID) VALUES (NULL)"), nullptr},
        {QStringLiteral("SELECT COUNT(*) FROM surra_murra"), "surra_murra"},
        {QStringLiteral("SELEKT 1"), "syntax error"},
    };
    int kept = 0;
    for (const auto& [sql, says] : failures) {
        SCOPED_TRACE(sql.toStdString());
        for (const bool commit : {true, false}) {
            TTransaction tr(Db);
            for (int twice = 0; twice < 2; ++twice) {
                try {
                    Db.Execute(sql);
                    ADD_FAILURE() << "no error";
                } catch (const EEngineError& e) {
                    EXPECT_EQ(e.Statement(), sql);
                    if (says) {
                        EXPECT_TRUE(e.Message().contains(QLatin1String(says))) << e.Message().toStdString();
                    }
                }
            }
            AddEntry(Db, 1, QStringLiteral("1000"), 1);
            EXPECT_EQ(Count(Db), kept + 1);
            if (commit) {
                tr.Commit();
                ++kept;
            }
        }
        EXPECT_EQ(Count(Db), kept);
        // A unit that holds only the failure commits nothing and leaves the connection usable.
        TTransaction alone(Db);
        EXPECT_THROW(Db.Execute(sql), EEngineError);
        alone.Commit();
        EXPECT_EQ(Count(Db), kept);
    }
}

// A table is made with its indexes and declared types as one step: an index that cannot be made
// leaves no table behind, inside a unit (which goes on) and outside one; one made whole reads back
// with its declared types, its key and its indexes, in a company table and a memory table.
TEST_P(EngineTest, ATableIsMadeWholeOrNotAtAll)
{
    for (const QString& schema : {QString(), QStringLiteral("memory")}) {
        SCOPED_TRACE(schema.toStdString());
        const QString name =
            (schema.isEmpty() ? QString() : schema + QLatin1Char('.')) + QStringLiteral("MADE");
        // The last index cannot be made: the server knows no such field; the file engine takes the
        // unknown name for a text, but the index's name is taken by a table.
        TTableDef broken = EntriesDef(QStringLiteral("MADE"));
        broken.Indexes.push_back(Idx("NOSUCH", {"NOSUCHFIELD"}));
        const QString taken =
            (schema.isEmpty() ? QString() : schema + QLatin1Char('.')) + QStringLiteral("MADE_NOSUCH");
        if (!IsServer())
            Db.Execute(QStringLiteral("CREATE TABLE %1 (A INTEGER)").arg(taken));
        for (const bool inUnit : {false, true}) {
            std::unique_ptr<TTransaction> tr(inUnit ? new TTransaction(Db) : nullptr);
            EXPECT_THROW(CreateTableFromDef(Db, broken, schema), EEngineError);
            EXPECT_FALSE(Db.TableExists(name));
            if (tr) {
                AddEntry(Db, 1, QStringLiteral("1000"), 1);
                tr->Commit();
            }
        }
        EXPECT_EQ(Count(Db), 1);
        Db.Execute(QStringLiteral("DELETE FROM ENTRIES"));
        if (!IsServer())
            Db.Execute(QStringLiteral("DROP TABLE ") + taken);

        CreateTableFromDef(Db, EntriesDef(QStringLiteral("MADE")), schema);
        EXPECT_TRUE(CheckTable(Db, EntriesDef(QStringLiteral("MADE")), schema).empty());
        TTable made;
        made.SetDatabase(&Db);
        made.SetTableName(name);
        made.SetIndexName(QStringLiteral("ACCOUNTIDX"));
        made.Open();
        EXPECT_EQ(made.FieldByName(QStringLiteral("ID"))->DataType(), ftAutoInc);
        EXPECT_EQ(made.FieldByName(QStringLiteral("MEMO"))->Size(), 40);
        EXPECT_EQ(made.IndexFields(), (QStringList{QStringLiteral("ACCOUNT")}));
        made.Close();
        Db.Execute(QStringLiteral("DROP TABLE ") + name);
    }
}

TEST_P(EngineTest, TransactionGuardKeepsOnlyCommittedUnitsForEveryWorkstation)
{
    TDatabase other;
    OpenOther(other);
    {
        TTransaction tr(Db);
        AddEntry(Db, 1, QStringLiteral("1000"), 5);
        EXPECT_EQ(Count(Db), 1);
        EXPECT_EQ(Count(other), 0); // not committed yet
    }
    EXPECT_FALSE(Db.InTransaction());
    EXPECT_EQ(Count(Db), 0);

    // A failed inner unit spoils the outer one.
    {
        TTransaction outer(Db);
        AddEntry(Db, 1, QStringLiteral("1000"), 5);
        try {
            TTransaction inner(Db);
            AddEntry(Db, 2, QStringLiteral("2000"), 5);
            throw EDatabaseError(QStringLiteral("posting failed"));
        } catch (const EDatabaseError&) {
        }
        EXPECT_THROW(outer.Commit(), ETransactionRolledBack);
    }
    EXPECT_EQ(Count(Db), 0);

    {
        TTransaction tr(Db);
        AddEntry(Db, 3, QStringLiteral("3000"), 1);
        tr.Commit();
    }
    EXPECT_EQ(Count(other), 1);
    AddEntry(other, 4, QStringLiteral("4000"), 1);
    EXPECT_EQ(Count(Db), 2);
}

TEST_P(EngineTest, NthWriteFailsOnceAndTheUnitLeavesTheBooksAsTheyWere)
{
    AddEntry(Db, 9, QStringLiteral("keep"), 1);
    TDatabase::FailNthWriteForTests(3);
    try {
        TTransaction tr(Db);
        AddEntry(Db, 1, QStringLiteral("1000"), 5);                                   // write 1
        Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES"));             // reads do not count
        Db.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 2 WHERE BATCHID = 9")); // write 2
        Db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {9});     // write 3 fails
        tr.Commit();
        FAIL() << "the third write should fail";
    } catch (const EEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
    }
    TDatabase other;
    OpenOther(other);
    for (TDatabase* db : {&Db, &other}) {
        EXPECT_EQ(Count(*db), 1);
        EXPECT_EQ(db->ExecuteScalar(QStringLiteral("SELECT DEBIT FROM ENTRIES WHERE BATCHID = 9")).toDouble(),
                  1.0);
    }
    // The switch fired and is off again.
    for (int batch = 2; batch <= 4; ++batch)
        AddEntry(Db, batch, QStringLiteral("x"), 1);
    EXPECT_EQ(Count(other), 4);
}

// A long statement with a pump: the pump runs while the statement works and a statement of its
// own on the connection is refused; its stop stops the statement, and a unit it ran in is undone
// whole, with what it wrote before and after the stop. The connection goes on working.
TEST_P(EngineTest, APumpRunsThroughALongStatementAndItsStopStopsIt)
{
    const auto counting = [](int n) {
        return QStringLiteral("SELECT COUNT(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                              "FROM n WHERE i < %1) SELECT i FROM n) x")
            .arg(n);
    };
    int calls = 0;
    bool refused = false;
    Db.SetStatementPump([&] {
        if (++calls == 1) {
            try {
                Db.ExecuteScalar(QStringLiteral("SELECT 1"));
            } catch (const EDatabaseError&) {
                refused = true;
            }
        }
        return true;
    });
    EXPECT_EQ(Db.ExecuteScalar(counting(1000000)).toLongLong(), 1000000);
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(refused);

    TDatabase other;
    OpenOther(other);
    calls = 0;
    Db.SetStatementPump([&] { return ++calls < 3; });
    EXPECT_THROW(Db.ExecuteScalar(counting(50000000)), EStatementStopped);
    EXPECT_EQ(calls, 3);
    {
        TTransaction unit(Db);
        AddEntry(Db, 1, QStringLiteral("before"), 5);
        calls = 0;
        EXPECT_THROW(Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT) SELECT 2, 'x', "
                                               "i FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i "
                                               "+ 1 FROM n WHERE i < 5000000) SELECT i FROM n) x")),
                     EStatementStopped);
        Db.SetStatementPump({});
        AddEntry(Db, 3, QStringLiteral("after"), 1);
        EXPECT_THROW(unit.Commit(), ETransactionRolledBack);
    }
    EXPECT_EQ(Count(Db), 0);
    EXPECT_EQ(Count(other), 0);
    AddEntry(Db, 4, QStringLiteral("next"), 1);
    EXPECT_EQ(Count(other), 1);
}

ZOLBEK_ON_BOTH_ENGINES(EngineTest);

// The layer's functions, LIKE and the stored forms of dates and times read the same on both.
TEST_P(EngineTest, FunctionsLikeAndDateTimesReadTheSameOnBothEngines)
{
    struct TCase {
        const char* Expression;
        QVariant Expected;
    };
    const TCase cases[] = {
        {"upper('õäöüšž')", QStringLiteral("ÕÄÖÜŠŽ")},
        {"lower('ÕÄÖÜŠŽ')", QStringLiteral("õäöüšž")},
        {"CASE WHEN 'Õunapuu' LIKE 'õUN%' THEN 1 ELSE 0 END", qint64(1)},
        {"CASE WHEN 'abc' NOT LIKE 'A_C' THEN 1 ELSE 0 END", qint64(0)},
        {"occurs('K1', 'K1+K1*K10')", qint64(3)},
        {"occurs('', 'abc')", qint64(0)},
        {"julianday('2000-01-01')", 2451544.5},
        {"julianday('2000-01-01 18:00:00.000')", 2451545.25},
        {"strftime('%Y-%m-%d %H:%M:%f', '2024-02-03 04:05:06.789')",
         QStringLiteral("2024-02-03 04:05:06.789")},
        {"strftime('%d.%m.%Y', '2024-02-03')", QStringLiteral("03.02.2024")},
        {"occurs(NULL, 'a')", QVariant()},
    };
    for (const TCase& c : cases) {
        const QVariant v = Db.ExecuteScalar(QStringLiteral("SELECT ") + QString::fromUtf8(c.Expression));
        EXPECT_EQ(v.typeId(), c.Expected.typeId()) << c.Expression;
        EXPECT_EQ(v, c.Expected) << c.Expression;
    }
    // Date-times and times come back in the layer's stored form (milliseconds always there), whole
    // sums as whole numbers.
    Db.Execute(QStringLiteral(
        "CREATE TABLE STAMPS (ID INTEGER PRIMARY KEY AUTOINCREMENT, TS TIMESTAMP, T TIME, D DATE)"));
    Db.Execute(QStringLiteral("INSERT INTO STAMPS (TS, T, D) VALUES (?, ?, ?), (?, ?, ?)"),
               {QStringLiteral("2024-02-03 04:05:06.780"), QStringLiteral("04:05:06.000"),
                QStringLiteral("2024-02-03"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 5)),
                QStringLiteral("23:59:59.999"), QDate(2024, 2, 29)});
    const auto rows = Db.ExecuteRows(QStringLiteral("SELECT TS, T, D FROM STAMPS ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("2024-02-03 04:05:06.780"),
                                     QStringLiteral("04:05:06.000"), QStringLiteral("2024-02-03")}));
    EXPECT_EQ(rows[1], (QVariantList{QStringLiteral("2024-02-29 23:59:59.005"),
                                     QStringLiteral("23:59:59.999"), QStringLiteral("2024-02-29")}));
    AddEntry(Db, 2, QStringLiteral("a"), 1.5);
    AddEntry(Db, 3, QStringLiteral("b"), 2);
    const auto sums =
        Db.ExecuteRows(QStringLiteral("SELECT SUM(BATCHID), SUM(DEBIT), AVG(BATCHID) FROM ENTRIES"));
    EXPECT_EQ(sums[0], (QVariantList{qint64(5), 3.5, 2.5}));
    EXPECT_EQ(sums[0][0].typeId(), QMetaType::LongLong);
}

// A statement run again after its table changed (a column added, the table made anew with others)
// gives the table as it is now, inside a unit as outside, and the value types it is given each
// time, whatever it was given before.
TEST_P(EngineTest, AStatementRunAgainSeesItsTableAsItIsNow)
{
    const QString read = QStringLiteral("SELECT * FROM SHAPES WHERE ID = ?");
    for (const bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit ? "in a unit" : "on its own");
        std::unique_ptr<TTransaction> unit(inUnit ? new TTransaction(Db) : nullptr);
        Db.Execute(QStringLiteral("CREATE TABLE SHAPES (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))"));
        Db.Execute(QStringLiteral("INSERT INTO SHAPES (ID, NAME) VALUES (1, 'a')"));
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(Db.ExecuteRows(read, {1}).at(0).size(), 2);
        Db.Execute(QStringLiteral("ALTER TABLE SHAPES ADD COLUMN SIDES INTEGER"));
        Db.Execute(QStringLiteral("UPDATE SHAPES SET SIDES = 3"));
        EXPECT_EQ(Db.ExecuteRows(read, {1}).at(0), (QVariantList{qint64(1), QStringLiteral("a"), qint64(3)}));
        Db.Execute(QStringLiteral("DROP TABLE SHAPES"));
        Db.Execute(QStringLiteral("CREATE TABLE SHAPES (ID INTEGER PRIMARY KEY, AREA FLOAT)"));
        Db.Execute(QStringLiteral("INSERT INTO SHAPES (ID, AREA) VALUES (1, 2.5)"));
        EXPECT_EQ(Db.ExecuteRows(read, {1}).at(0), (QVariantList{qint64(1), 2.5}));
        Db.Execute(QStringLiteral("DROP TABLE SHAPES"));
        EXPECT_THROW(Db.ExecuteRows(read, {1}), EEngineError);
        // One text given values of other types from run to run.
        const QString echo = QStringLiteral("SELECT ? AS V");
        for (const QVariant& v : {QVariant(7), QVariant(2.5), QVariant(QStringLiteral("x")), QVariant(7),
                                  QVariant(), QVariant(2.5)})
            EXPECT_EQ(Db.ExecuteScalar(echo, {v}).toString(), v.toString());
        if (unit)
            unit->Commit();
    }
}

// An index made by plain SQL on a server may key on an expression and cover columns beside its
// keys: its fields are its named keys alone, in key order, with their direction.
TEST_P(EngineTest, AnIndexListsItsNamedKeysInOrderWithoutExpressionsOrCoveredColumns)
{
    if (!IsServer())
        GTEST_SKIP() << "covered columns are a server's";
    Db.Execute(QStringLiteral("CREATE TABLE SHAPES (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), SIDES INTEGER, "
                              "AREA FLOAT)"));
    Db.Execute(
        QStringLiteral("CREATE INDEX SHAPES_MIXED ON SHAPES (SIDES DESC, lower(NAME), AREA) INCLUDE (NAME)"));
    Db.Execute(QStringLiteral("CREATE UNIQUE INDEX SHAPES_NAMES ON SHAPES (NAME COLLATE NOCASE, ID DESC)"));
    QStringList found;
    for (const TIndexInfo& i : Db.GetIndexes(QStringLiteral("SHAPES")))
        found << QStringLiteral("%1 %2%3: %4")
                     .arg(i.Name.toUpper(), i.Unique ? QStringLiteral("unique") : QStringLiteral("plain"),
                          i.CaseInsensitive ? QStringLiteral(" nocase") : QString(),
                          i.Fields.join(u',').toUpper());
    found.sort();
    EXPECT_EQ(
        found.join(QStringLiteral(" | ")),
        QStringLiteral("SHAPES_MIXED plain: SIDES DESC,AREA | SHAPES_NAMES unique nocase: NAME,ID DESC | "
                       "SHAPES_PKEY unique: ID"));
}

// A server connection keeps a bounded number of statements prepared, however many texts it runs.
TEST(ServerStatementsTest, AConnectionKeepsABoundedNumberOfStatementsPrepared)
{
    REQUIRE_TEST_SERVER();
    TDatabase db;
    db.OpenServer(TPgServer::Instance().NewDatabase());
    const auto prepared = [&] {
        return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements")).toInt();
    };
    for (int i = 0; i < 300; ++i)
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT ? + %1").arg(i), {run}).toInt(), i + run);
    EXPECT_GT(prepared(), 100);
    EXPECT_LE(prepared(), 200);
    // A statement that fails to prepare fails the same way each time and leaves none behind.
    for (int run = 0; run < 2; ++run)
        EXPECT_THROW(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM surra_murra WHERE ID = ?"), {run}),
                     EEngineError);
    EXPECT_EQ(
        db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE statement LIKE "
                                        "'%surra_murra%'"))
            .toInt(),
        0);
}

// Prepared statements dropped or taken on the session behind the connection's back (as a second
// client on the same session would): the connection goes by what the server says, and once the
// session is clear again each statement runs and is prepared anew.
TEST(ServerStatementsTest, PreparedNamesChangedBehindTheConnectionFollowTheServer)
{
    REQUIRE_TEST_SERVER();
    const TServerLogin login = TPgServer::Instance().NewDatabase();
    const QString plus = QStringLiteral("SELECT ? + 1"), twice = QStringLiteral("SELECT ? * 2");
    {
        // Dropped: the run that finds it gone fails with the server's word, the next prepares it again.
        TDatabase db;
        db.OpenServer(login);
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(db.ExecuteScalar(plus, {run}).toInt(), run + 1);
        db.Execute(QStringLiteral("DEALLOCATE ALL"));
        EXPECT_THROW(db.ExecuteScalar(plus, {5}), EEngineError);
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(db.ExecuteScalar(plus, {run}).toInt(), run + 1) << run;
    }
    // Taken: the names a new connection gives its first statements already hold others.
    TDatabase db;
    db.OpenServer(login);
    QStringList impostors;
    for (int n = 1; n <= 20; ++n)
        impostors << QStringLiteral("PREPARE zolbek_%1 AS SELECT -1").arg(n);
    db.Execute(impostors.join(QStringLiteral(";\n")));
    EXPECT_EQ(db.ExecuteScalar(twice, {4}).toInt(), 8);
    try {
        db.ExecuteScalar(twice, {5});
        ADD_FAILURE() << "the name was taken";
    } catch (const EEngineError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("already exists"))) << e.Message().toStdString();
    }
    db.Execute(QStringLiteral("DEALLOCATE ALL"));
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(db.ExecuteScalar(twice, {run}).toInt(), run * 2) << run;
}

// A server that cannot be reached fails at once with a message naming it, never the password.
TEST(ServerConnectTest, AnUnreachableServerFailsNamingItWithoutThePassword)
{
    // A port that was free a moment ago: nothing listens there.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    close(fd);

    TDatabase db;
    try {
        db.OpenServer({QStringLiteral("127.0.0.1"), port, QStringLiteral("books"), QStringLiteral("clerk"),
                       QStringLiteral("s3cret-pw")});
        FAIL() << "nothing listens on the port";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1:%1/books").arg(port)))
            << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("s3cret-pw")));
    }
    EXPECT_FALSE(db.Connected());
}

} // namespace
