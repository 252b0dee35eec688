// The layer's SQL functions and NOCASE collation, run through SQLite.
#include "platform/db/uSqlFunctions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace {

// Each test gets a private in-memory database with the functions registered on that one
// connection. Checks go through ExpectValues, Value and Column, which turn every result, NULL or
// error into text, so one table of string pairs can hold all three kinds.
class SqlFunctionsTest : public ::testing::Test {
protected:
    sqlite3* Db = nullptr;

    void SetUp() override
    {
        // ASSERT leaves SetUp on failure, so nothing is registered on a connection that did not
        // open.
        ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
        RegisterSqlFunctions(Db);
    }
    // sqlite3_close refuses to close while a prepared statement is still alive, so Column has to
    // finalize each one it steps.
    void TearDown() override { sqlite3_close(Db); }

    int Exec(const QString& sql)
    {
        return sqlite3_exec(Db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }

    // The first column of every row as text ("NULL" for null); "ERROR: ..." when the statement fails.
    QStringList Column(const QString& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        // A statement that does not compile gives its message as the single entry, which lets a
        // case expect an error by its text.
        if (sqlite3_prepare_v2(Db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return {"ERROR: " + QString::fromUtf8(sqlite3_errmsg(Db))};
        QStringList out;
        int rc;
        // rc outlives the loop because a step can also fail while running; rows read before that
        // stay in the list and the error text follows them.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << (sqlite3_column_type(stmt, 0) == SQLITE_NULL
                        ? QStringLiteral("NULL")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
        if (rc != SQLITE_DONE)
            out << "ERROR: " + QString::fromUtf8(sqlite3_errmsg(Db));
        sqlite3_finalize(stmt);
        return out;
    }
    // value(0) gives an empty string instead of failing when no row came back.
    QString Value(const QString& expression) { return Column("SELECT " + expression).value(0); }
    // Each expression's value as text.
    void ExpectValues(std::initializer_list<std::pair<const char*, const char*>> cases)
    {
        for (const auto& [expression, expected] : cases)
            EXPECT_EQ(Value(QString::fromUtf8(expression)), QString::fromUtf8(expected)) << expression;
    }
};

TEST_F(SqlFunctionsTest, UpperAndLowerFoldEveryLetter)
{
    ExpectValues({
        {"upper('õäöüšžąęłńóśźżåÄÖ')", "ÕÄÖÜŠŽĄĘŁŃÓŚŹŻÅÄÖ"},
        {"lower('ÕÄÖÜŠŽĄĘŁŃÓŚŹŻÅäö')", "õäöüšžąęłńóśźżåäö"},
        {"upper('abc-Xy 1')", "ABC-XY 1"},
        {"lower('ABC-Xy 1')", "abc-xy 1"},
        {"upper(NULL)", "NULL"},
        {"upper(12)", "12"},
    });
}

TEST_F(SqlFunctionsTest, NoCaseComparesUnicodeLettersWithoutCase)
{
    // Accents count although case does not: 'Õ' and 'O' differ. 'Ä' folds to ä (U+00E4), which
    // lies above b (U+0062), and a trailing space makes 'AB ' the longer and greater text.
    ExpectValues({
        {"'ŠILLA' = 'šilla' COLLATE NOCASE", "1"},
        {"'Łukasz Żółw' = 'łUKASZ żÓŁW' COLLATE NOCASE", "1"},
        {"'Õie' = 'Oie' COLLATE NOCASE", "0"},
        {"'a' < 'ä' COLLATE NOCASE", "1"},
        {"'Ä' < 'b' COLLATE NOCASE", "0"},
        {"'ab' < 'AB ' COLLATE NOCASE", "1"},
    });

    ASSERT_EQ(
        Exec("CREATE TABLE P (NAME TEXT);"
             "CREATE UNIQUE INDEX PN ON P (NAME COLLATE NOCASE);"
             "INSERT INTO P VALUES ('Õie'), ('aadu'), ('Zelma'), ('Łukasz'), ('Ants'), ('šampus'), ('Ölo');"),
        SQLITE_OK);
    // Ordered by folded code points: a < z < õ < ö < ł < š.
    const QStringList sorted{"aadu", "Ants", "Zelma", "Õie", "Ölo", "Łukasz", "šampus"};
    EXPECT_EQ(Column("SELECT NAME FROM P ORDER BY NAME COLLATE NOCASE"), sorted);
    // INDEXED BY makes SQLite reject the statement if it cannot use PN, so the order seen here
    // comes from the index. 'a' is a prefix of 'aadu' and sorts below it, so all seven names pass.
    EXPECT_EQ(Column("SELECT NAME FROM P INDEXED BY PN WHERE NAME > 'a' COLLATE NOCASE"), sorted);
    EXPECT_EQ(Column("SELECT NAME FROM P WHERE NAME = 'ŁUKASZ' COLLATE NOCASE"), QStringList{"Łukasz"});
    // The unique index sees 'ŠAMPUS' as the same name.
    EXPECT_NE(Exec("INSERT INTO P VALUES ('ŠAMPUS')"), SQLITE_OK);
}

TEST_F(SqlFunctionsTest, LikeIgnoresUnicodeCase)
{
    // '_' stands for one character, not one UTF-8 byte, or 'Ł' would need two. '%x_c' on 'aXbXyc'
    // fails at the first X, where 'bX' follows, and has to try again at the second, where 'yc'
    // fits.
    ExpectValues({
        {"'ÕUNAPUU' LIKE 'õun%'", "1"},
        {"'Łódź' LIKE '_ÓDŹ'", "1"},
        {"'Łódź' LIKE 'Ł_dź_'", "0"},
        {"'Šokolaad' NOT LIKE '%LAAD'", "0"},
        {"'aXbXyc' LIKE '%x_c'", "1"},
        {"'aXbXd' LIKE '%x_c'", "0"},
        {"'' LIKE '%'", "1"},
        {"'10%' LIKE '10!%' ESCAPE '!'", "1"},
        {"'100' LIKE '10!%' ESCAPE '!'", "0"},
        {"'a_b' LIKE '%!_%' ESCAPE '!'", "1"},
        {"NULL LIKE 'a'", "NULL"},
        {"'a' LIKE NULL", "NULL"},
        {"'a' LIKE 'a' ESCAPE 'ab'", "ERROR: ESCAPE expression must be a single character"},
    });
}

TEST_F(SqlFunctionsTest, RoundTakesHalvesAwayFromZeroOnTheDecimalValue)
{
    const struct {
        const char* Expression;
        double Expected;
    } cases[] = {
        {"round(2.5)", 3},
        {"round(3.5)", 4},
        {"round(-2.5)", -3},
        {"round(0.5)", 1},
        {"round(0.49)", 0},
        {"round(2.51)", 3},
        {"round(-3.5)", -4},
        {"round(1.005 * 100)", 101}, // 100.49999... in binary, 100.5 as a decimal
        {"round(-1.005 * 100)", -101},
        {"round(0.125, 2)", 0.13},
        {"round(0.375, 2)", 0.38},
        {"round(4.725, 2)", 4.73},
        {"round(-4.725, 2)", -4.73},
        {"round(1e20)", 1e20},
        {"round('2.5')", 3},
        {"round(7)", 7},
    };
    // Value hands the result over as text, so it is parsed back to a double. 1e20 lies beyond the
    // 64-bit integer range, so it cannot pass through such an integer on the way.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Value(c.Expression).toDouble(), c.Expected) << c.Expression;
    EXPECT_EQ(Value("round(NULL)"), "NULL");
    EXPECT_EQ(Value("round(2.5, NULL)"), "NULL");
}

TEST_F(SqlFunctionsTest, OccursCountsWithoutOverlap)
{
    // The text sought comes first. It is matched as plain characters, so 'K1' is also found at the
    // start of 'K10', giving 3. In 'aaaa' the search resumes after each hit, giving 2 and not 3.
    // Case counts, and an empty text is found 0 times.
    ExpectValues({
        {"occurs('K1', 'K1+K10-K1')", "3"},
        {"occurs('aa', 'aaaa')", "2"},
        {"occurs('k1', 'K1')", "0"},
        {"occurs('', 'abc')", "0"},
        {"occurs('õ', 'Õõõ')", "2"},
        {"occurs(NULL, 'abc')", "NULL"},
    });
}

} // namespace
