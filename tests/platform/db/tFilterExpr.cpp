// Filter texts run as WHERE clauses against a small SQLite table with the layer's functions.
#include "platform/db/uFilterExpr.h"
#include "platform/db/uSqlFunctions.h"
#include "platform/rtl/uExceptions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

namespace {

// Runs translated filters on a real SQLite table, so the tests judge the rows selected and not the
// wording of the SQL. Each test gets its own in-memory database, filled in SetUp and closed in
// TearDown.
class FilterExprTest : public ::testing::Test {
protected:
    sqlite3* Db = nullptr;
    // The spelling here is the one the translated SQL must use, whatever case the filter is
    // written in.
    const QStringList Fields{"ID",      "ModuleID",  "RELATIONTYPE", "NAME",          "AMOUNT",
                             "DOCDATE", "ISDELETED", "METADATAID",   "istaxcollector"};

    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
        // The functions belong to this connection and must be registered before a statement that
        // calls them is prepared.
        RegisterSqlFunctions(Db);
        // The rows are picked for the edge cases: 1 and 2 start with the same letter in different
        // case, 5 is null in all but ID and ModuleID, and 6 has both an apostrophe and a real
        // asterisk in its name.
        Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, ModuleID TEXT, RELATIONTYPE INTEGER, NAME TEXT, "
             "AMOUNT REAL, DOCDATE TEXT, ISDELETED INTEGER, METADATAID INTEGER, istaxcollector INTEGER);"
             "INSERT INTO T VALUES (1, 'P', 0, 'Õun', 10.5, '2014-01-15', 0, NULL, 0);"
             "INSERT INTO T VALUES (2, 'P', 1, 'õunapuu', 20, '2014-02-01', 1, NULL, 1);"
             "INSERT INTO T VALUES (3, 'P', 2, 'Šokolaad', -5, '2014-02-28', 1, 7, 1);"
             "INSERT INTO T VALUES (4, 'B', 1, 'Łódź', 0, '2013-12-31', 0, 0, 0);"
             "INSERT INTO T VALUES (5, 'C', NULL, NULL, NULL, NULL, NULL, NULL, NULL);"
             "INSERT INTO T VALUES (6, 'M', 0, 'O''Brien*', 100, '2014-03-01', 2, 0, 0);");
    }
    void TearDown() override { sqlite3_close(Db); }

    // ASSERT_EQ returns only from this void function; the caller carries on after a failure.
    void Exec(const char* sql)
    {
        ASSERT_EQ(sqlite3_exec(Db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
    }

    // The IDs of the rows that pass, in ID order.
    std::vector<int> Rows(const QString& filter, const TFilterOptions& options = {})
    {
        const TFilterSql sql = TranslateFilter(filter, Fields, options);
        // Checked for each filter that passes through here: a quote in the SQL would mean that a
        // text was written into it and not bound.
        EXPECT_FALSE(sql.Where.contains(u'\'')) << "a literal reached the SQL: " << sql.Where.toStdString();
        // Parameters are bound by position, so a missing or extra mark would shift the values
        // after it.
        EXPECT_EQ(sql.Where.count(u'?'), sql.Params.size());
        const QByteArray text = "SELECT ID FROM T WHERE " + sql.Where.toUtf8() + " ORDER BY ID";
        sqlite3_stmt* stmt = nullptr;
        std::vector<int> ids;
        if (sqlite3_prepare_v2(Db, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            // The failure has to be recorded here, because the empty list returned would satisfy a
            // case that expects no rows.
            ADD_FAILURE() << sqlite3_errmsg(Db) << " in " << text.constData();
            return ids;
        }
        for (int i = 0; i < sql.Params.size(); ++i) {
            const QVariant& v = sql.Params[i];
            // Numbers are bound as numbers, since SQLite orders any number before any text when no
            // column affinity converts them. Positions start at 1. Texts are copied by SQLite
            // because the UTF-8 buffer is a temporary that dies with the call.
            if (v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(stmt, i + 1, v.toDouble());
            else
                sqlite3_bind_text(stmt, i + 1, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int(stmt, 0));
        // An unfinalized statement would keep sqlite3_close from closing the database in TearDown.
        sqlite3_finalize(stmt);
        return ids;
    }
};

// Options comes last and has a default, so a case lists it only when it departs from the usual
// rules.
struct TCase {
    const char* Filter;
    std::vector<int> Expected;
    TFilterOptions Options = {};
};

TEST_F(FilterExprTest, SelectsTheRowsTheFilterDescribes)
{
    // The first flag ignores case in comparisons; the second takes a trailing asterisk as a plain
    // character instead of a prefix mark.
    const TFilterOptions nocase{true, false};
    const TFilterOptions literalStar{false, true};
    // Expected lists are in ID order. Plain SQL would drop row 5 from "RELATIONTYPE <> 1", as a
    // comparison with null is neither true nor false; here it passes, and NOT gives the same rows.
    // In the first case row 2 passes because METADATAID is null, while row 3 fails on 7. "NAME >
    // 'z'" without case leaves out row 6, which folds to a name starting with o, but keeps the
    // names that start with letters beyond ASCII. LIKE ignores case even without the option.
    const TCase cases[] = {
        // Texts as the windows set them.
        {"(ModuleID='P') and (isdeleted = 0 or (isdeleted > 0 and (metadataid = null or metadataid = 0)))",
         {1, 2}},
        {"(RELATIONTYPE=0 or RELATIONTYPE=2) or ID = 4", {1, 3, 4, 6}},
        {"((RELATIONTYPE=1 or RELATIONTYPE=2) and (istaxcollector=true) ) or ID = 6", {2, 3, 6}},
        {"((RELATIONTYPE=1 or RELATIONTYPE=2) and (istaxcollector=false) ) or ID = 6", {4, 6}},
        {"ModuleID='B' OR ModuleID='C'", {4, 5}},
        {"ISDELETED=0 and RELATIONTYPE IN (0, 2)", {1}},
        {"ID IN (-1)", {}},
        {"ID = 99999999999", {}},
        // A missing value is a value of its own.
        {"RELATIONTYPE <> 1", {1, 3, 5, 6}},
        {"RELATIONTYPE != 1", {1, 3, 5, 6}},
        {"NOT RELATIONTYPE = 1", {1, 3, 5, 6}},
        {"not (RELATIONTYPE = 1 or AMOUNT > 50)", {1, 3, 5}},
        {"RELATIONTYPE NOT IN (0, 2)", {2, 4, 5}},
        {"RELATIONTYPE = NULL", {5}},
        {"NULL <> NAME", {1, 2, 3, 4, 6}},
        {"NAME IS NULL", {5}},
        {"METADATAID = 0", {4, 6}},
        {"NOT (METADATAID = 7)", {1, 2, 4, 5, 6}},
        {"not (METADATAID = 0 and ID > 1) and ID < 6", {1, 2, 3, 5}},
        {"ID = 3 or not (METADATAID = 0 or RELATIONTYPE = 1)", {1, 3, 5}},
        {"RELATIONTYPE = ISDELETED", {1, 2, 5}}, // two missing values are equal
        {"name is not null AND AMOUNT < 1", {3, 4}},
        // Numbers, dates, booleans.
        {"AMOUNT >= 10.5", {1, 2, 6}},
        {"AMOUNT <= 0", {3, 4}},
        {"AMOUNT = -5", {3}},
        {"DOCDATE >= '2014-02-01' and DOCDATE <= '2014-02-28'", {2, 3}},
        {"DOCDATE < '2014-01-01'", {4}},
        {"ISDELETED = FALSE", {1, 4}},
        // Texts: quotes, case, prefixes, LIKE, UPPER/LOWER.
        {"NAME = 'O''Brien'", {}},
        {"NAME = 'O''Brien*'", {6}, literalStar},
        {"NAME = 'Õun*'", {1}},
        {"NAME = 'Õun*'", {1, 2}, nocase},
        {"NAME <> 'Õun*'", {2, 3, 4, 5, 6}},
        {"NAME = 'Õun*'", {}, literalStar},
        {"NAME = '*'", {1, 2, 3, 4, 6}},
        {"NAME = 'šokolaad'", {}},
        {"NAME = 'šokolaad'", {3}, nocase},
        {"NAME IN ('ÕUN', 'łódź')", {1, 4}, nocase},
        {"NAME > 'z'", {1, 2, 3, 4}, nocase},
        {"UPPER(NAME) = 'ŁÓDŹ'", {4}},
        {"lower(\"NAME\") = 'šokolaad'", {3}},
        {"(NAME) = 'Łódź'", {4}},
        {"NAME LIKE 'ÕUN%'", {1, 2}},
        {"NAME NOT LIKE '%a%'", {1, 4, 5, 6}},
        {"NAME LIKE '%!*' ESCAPE '!'", {6}},
        {"\"ModuleID\" = 'M'", {6}},
        {"MODULEID = 'M'", {6}},
    };
    // The filters hold UTF-8 letters, so they are decoded explicitly.
    for (const TCase& c : cases)
        EXPECT_EQ(Rows(QString::fromUtf8(c.Filter), c.Options), c.Expected)
            << c.Filter << " (nocase " << c.Options.CaseInsensitive << ")";
}

TEST_F(FilterExprTest, UsesTheListedFieldNameAndBindsEveryValue)
{
    const TFilterSql sql = TranslateFilter("moduleid='P' and RelationType in (1, 2)", Fields, {});
    EXPECT_TRUE(sql.Where.contains("\"ModuleID\"")) << sql.Where.toStdString();
    EXPECT_TRUE(sql.Where.contains("\"RELATIONTYPE\"")) << sql.Where.toStdString();
    // Values keep the order in which they stand in the filter, and whole numbers arrive as 64-bit
    // integers, the type Rows tests for when binding.
    EXPECT_EQ(sql.Params, (QVariantList{QString("P"), 1LL, 2LL}));
    // A blank filter gives an empty condition, so a caller must leave out the WHERE keyword as
    // well.
    EXPECT_TRUE(TranslateFilter("  ", Fields, {}).Where.isEmpty());
}

TEST_F(FilterExprTest, InjectionInALiteralStaysAValue)
{
    // A doubled quote is one quote inside the text, so this is a single comparison with the value
    // x' OR '1'='1, which no row has.
    EXPECT_EQ(Rows("NAME = 'x'' OR ''1''=''1'"), std::vector<int>{});
    EXPECT_EQ(Rows("NAME = 'a''); DROP TABLE T; --'"), std::vector<int>{});
    EXPECT_EQ(Rows("ID = 1"), std::vector<int>{1}); // the table is still there
}

TEST_F(FilterExprTest, RefusesUnknownFieldsAndBadSyntax)
{
    // SQLite itself would accept several of these, such as "ID == 1", "ID IN ()" or a bare "ID",
    // so the refusal has to come from the translator. No SQL is run here.
    const char* bad[] = {
        "FOO = 1",  // unknown field
        "T.ID = 1", // no qualified names
        "ID = ",
        "NAME = 'abc",    // unterminated text
        "\"NAME = 'abc'", // unterminated name
        "(ID = 1",
        "ID = 1)",
        "ID", // a value is no condition
        "(ID)",
        "ID = 1 AND",
        "ID == 1",
        "NOT ID",
        "ID IN ()",
        "ID IS 5",
        "ID = 1 ID = 2",
        "ID = 1 # 2",
        "ID = (ID = 1)", // a condition is no value
        "ID = 1 AND NAME",
        "ID = 12abc",
        "UPPER(ID = 1) = 'X'",
    };
    for (const char* filter : bad)
        EXPECT_THROW(TranslateFilter(filter, Fields, {}), EDatabaseError) << filter;
    // The message is examined too, so the exception is caught by hand, and the line after the call
    // reports a missing one.
    try {
        TranslateFilter("Foo = 1", Fields, {});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The message names the field as it was typed.
        EXPECT_TRUE(e.Message().contains("'Foo'")) << e.what();
    }
    try {
        TranslateFilter("NAME LIKE '%1%2' AND", Fields, {});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The filter is 20 characters long, so position 21, counted from 1, is just past its end,
        // where the condition after AND is missing. The %1 and %2 in it look like QString::arg
        // placeholders and must come through the message unchanged.
        EXPECT_TRUE(e.Message().contains("\"NAME LIKE '%1%2' AND\" at position 21")) << e.what();
    }
}

} // namespace
