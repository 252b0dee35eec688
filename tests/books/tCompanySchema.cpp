/*
 * Checks the catalogue of company tables, the parser behind its text notation, and the tables that
 * a database engine makes from it. The first tests work in memory on CompanyTables,
 * FindCompanyTable and ParseTableDefinitions and need no database. The SchemaOnEngine tests then
 * run once per engine: each gets a fresh database, creates tables from definitions, and compares
 * what the engine reports with what was declared. CheckTable joins the two halves, returning a
 * list of differences that is empty when a table matches. The last test works on a server alone
 * and breaks an index on purpose.
 */
#include "app/uCompanySchema.h"
#include "app/uCompanyTemplate.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Keeps the order of the definition, so that callers can compare columns by position.
QStringList FieldNames(const TTableDef& t)
{
    QStringList names;
    for (const auto& f : t.Fields)
        names << f.Name;
    return names;
}

} // namespace

TEST(CompanySchema, ListsEveryCompanyTableOnceAndNoForeignOnes)
{
    // The count is exact, so adding or dropping a table means changing this number as well.
    const auto& tables = CompanyTables();
    EXPECT_EQ(tables.size(), 86u);
    // Names are folded to upper case first, so two tables that differ only in case collapse into
    // one entry and leave the set smaller than the catalogue.
    QSet<QString> names;
    for (const auto& t : tables)
        names.insert(t.Name.toUpper());
    EXPECT_EQ(names.size(), int(tables.size()));
    for (const char* name :
         {"ACCOUNTS", "ENTRIES", "USERSETTINGS", "yrva", "test", "ARCHIVES", "FAssetGroups", "PAID_ARCHIVE",
          "TEMP_WITH2", "MATCHED_PAYMENTS", "INVOICES_TAXRATES"})
        EXPECT_NE(FindCompanyTable(QLatin1String(name)), nullptr) << name;
    // The language table and the declaration definitions live outside the company folder.
    for (const char* name : {"DECLARATIONS", "CALCULATIONS", "POSITIONS", "EESTI"})
        EXPECT_EQ(FindCompanyTable(QLatin1String(name)), nullptr) << name;
    // Pinned on purpose: raising the structure version has to be repeated here.
    EXPECT_EQ(CompanyStructureVersion, QStringLiteral("2014.020"));
}

// Writers insert whole rows without column names into these tables: the leading columns must stay
// in this order.
TEST(CompanySchema, PositionalTablesKeepTheirColumnOrder)
{
    // The leading columns are listed in the order in which an insert without column names would
    // fill them.
    struct Case {
        const char* table;
        QStringList leading;
    } cases[] = {
        {"USERSETTINGS", {"NAME", "VALUE", "SETTINGTYPE", "ID"}},
        {"INUSE", {"ID", "TUNNUS", "ARVE_ID", "USER_ID", "TIMEOUT"}},
        {"BATCHCODES", {"ID", "CODE", "NAME", "ISDELETED", "RESERVED"}},
        {"ARTICLES_IN",
         {"Autoinc", "ARTICLEID", "DOCUMENTTYPE", "DOCUMENTID", "DOCUMENTDATE", "QUANTITY", "PRICE", "LSUM",
          "QUANTITYLEFT", "LSUMLEFT", "DATESAVED", "DATECHANGED", "LINEID"}},
        {"ARTICLES_OUT",
         {"Autoinc", "ARTICLEID", "DOCUMENTTYPE", "DOCUMENTID", "DOCUMENTDATE", "QUANTITY", "PRICE", "LSUM",
          "QUANTITYDIFFERENCE", "DATESAVED", "DATECHANGED", "LINEID"}},
    };
    for (const auto& c : cases) {
        const TTableDef* t = FindCompanyTable(QLatin1String(c.table));
        // Stops the test here, because the pointer is dereferenced on the next line.
        ASSERT_NE(t, nullptr) << c.table;
        // The table's names are cut to the length of the expected list, so for BATCHCODES only the
        // first five are compared. A table with fewer columns gives a shorter list and fails.
        EXPECT_EQ(FieldNames(*t).mid(0, c.leading.size()), c.leading) << c.table;
        // BATCHCODES alone may go on after its leading columns. For the others the list is the
        // whole table, so a column appended at the end fails here too.
        if (QLatin1String(c.table) != QLatin1String("BATCHCODES")) {
            EXPECT_EQ(int(t->Fields.size()), c.leading.size()) << c.table;
        }
    }
}

TEST(CompanySchema, TypesSizesDefaultsAndKeysFollowTheEngineNotation)
{
    // Asked for in lower case here and in upper case above, so the lookup has to ignore case.
    const TTableDef* accounts = FindCompanyTable(QStringLiteral("accounts"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->PrimaryKey, QStringList{QStringLiteral("ID")});
    EXPECT_EQ(accounts->FindField(QStringLiteral("ID"))->DataType, TFieldType::ftAutoInc);
    EXPECT_EQ(accounts->FindField(QStringLiteral("CODE"))->Size, 8);
    // Defaults are kept as typed values, not as SQL text: a number here, the text X for DOPAY and
    // a false for MODELTOTAL below.
    EXPECT_EQ(accounts->FindField(QStringLiteral("CASHFLOWID"))->Default, QVariant(0));
    ASSERT_EQ(accounts->Indexes.size(), 1u);
    EXPECT_EQ(accounts->Indexes[0].Name, QStringLiteral("CODEIDX"));

    const TTableDef* payments = FindCompanyTable(QStringLiteral("PAYMENTS"));
    EXPECT_EQ(payments->FindField(QStringLiteral("DOPAY"))->Default, QVariant(QStringLiteral("X")));
    EXPECT_EQ(payments->FindField(QStringLiteral("BANKIMPORTREF"))->Size, 35);
    const TTableDef* invoices = FindCompanyTable(QStringLiteral("INVOICES"));
    EXPECT_EQ(invoices->FindField(QStringLiteral("MODELTOTAL"))->Default, QVariant(false));
    EXPECT_EQ(invoices->FindField(QStringLiteral("EMAIL_SENT_DATE"))->DataType, TFieldType::ftDateTime);
    EXPECT_EQ(invoices->FindField(QStringLiteral("ADDRESS"))->DataType, TFieldType::ftMemo);

    // A composite key around the engine-numbered column stays unique as an index.
    const TTableDef* entries = FindCompanyTable(QStringLiteral("ENTRIES"));
    // ID alone is the key, so the pair of BATCHID and NR needs the unique index: two entries
    // numbered 1 in the same batch are refused even though their IDs differ.
    EXPECT_EQ(entries->PrimaryKey, QStringList{QStringLiteral("ID")});
    EXPECT_EQ(entries->Indexes[0].Name, QStringLiteral("PrimaryIndex"));
    EXPECT_EQ(entries->Indexes[0].Fields, (QStringList{QStringLiteral("BATCHID"), QStringLiteral("NR")}));
    EXPECT_TRUE(entries->Indexes[0].Unique);

    // Tables kept in insertion order have no key of their own.
    EXPECT_TRUE(FindCompanyTable(QStringLiteral("TEMP"))->PrimaryKey.isEmpty());
    EXPECT_EQ(FindCompanyTable(QStringLiteral("test"))->PrimaryKey, QStringList{QStringLiteral("ID")});

    // Every table has at most one engine-numbered column; the second of a pair is an integer.
    for (const auto& t : CompanyTables()) {
        int autoIncs = 0;
        // Each comparison adds 0 or 1, so the sum is the number of auto-increment columns in the
        // table.
        for (const auto& f : t.Fields)
            autoIncs += f.DataType == TFieldType::ftAutoInc;
        EXPECT_LE(autoIncs, 1) << qPrintable(t.Name);
    }
    // ID is the numbered column of this table, which leaves AUTO_ID to be declared as a plain
    // integer.
    EXPECT_EQ(FindCompanyTable(QStringLiteral("AMORTDETAIL"))->FindField(QStringLiteral("AUTO_ID"))->DataType,
              TFieldType::ftInteger);
}

// Archived rows come back into the live tables: a twin holds every live column, at least as wide.
TEST(CompanySchema, ArchiveTwinsHoldEveryLiveColumn)
{
    // Only live names are listed; the twin's name is the live one with _ARCHIVE added, so a new
    // archived table needs one entry here.
    for (const char* live :
         {"BATCHES", "ENTRIES", "INVOICES", "INVOICEDETAILS", "BILLS", "BILLDETAILS", "PAID", "PAYMENTS",
          "PAYMENTDETAILS", "SEXPENSES", "SPROJECTS", "ARTICLES_IN", "ARTICLES_OUT"}) {
        const TTableDef* l = FindCompanyTable(QLatin1String(live));
        const TTableDef* a = FindCompanyTable(QLatin1String(live) + QStringLiteral("_ARCHIVE"));
        // One check covers both pointers, as the loop below dereferences each of them.
        ASSERT_TRUE(l && a) << live;
        for (const auto& f : l->Fields) {
            // The name is compared in exact case, so the exception holds only while the definition
            // spells the column in lower case.
            if (QLatin1String(live) == QLatin1String("PAID") && f.Name == u"isarchived")
                continue; // the archive's own flag
            const TFieldDef* twin = a->FindField(f.Name);
            ASSERT_NE(twin, nullptr) << live << "." << qPrintable(f.Name);
            // A wider twin is fine and a narrower one is not: a live column of 35 characters
            // passes against 35 or 40 but fails against 30.
            EXPECT_GE(twin->Size, f.Size) << live << "." << qPrintable(f.Name);
        }
    }
    // Tax open items archived with the invoices' items keep their collector's name.
    EXPECT_EQ(FindCompanyTable(QStringLiteral("PAID_ARCHIVE"))->FindField(QStringLiteral("BILLNR"))->Size,
              FindCompanyTable(QStringLiteral("PAID2"))->FindField(QStringLiteral("BILLNR"))->Size);
}

// In the notation a table name starts at the left margin, its fields are indented and separated by
// commas, and lines with @key or @index follow them. Each sample breaks one rule and is otherwise
// well formed, so the refusal can be put down to that rule.
TEST(CompanySchema, MalformedDefinitionsAreRefused)
{
    // The repeated table is written as T and then as t, so names that differ only in case count as
    // the same table.
    const char* bad[] = {
        "T\n  A CHAR\n",                    // text without size
        "T\n  A NUMBER\n",                  // unknown type
        "T\n  A INTEGER(4)\n",              // size on a number
        "T\n  A INTEGER =x\n",              // default of the wrong kind
        "T\n  A BOOLEAN =1\n",              // boolean default must be TRUE or FALSE
        "T\n  A AUTOINC, B AUTOINC\n",      // two engine-numbered columns
        "T\n  A INTEGER\n  @key B\n",       // key on a missing field
        "T\n  A INTEGER\n  @index i: B\n",  // index on a missing field
        "T\n  A INTEGER, A INTEGER\n",      // field twice
        "T\n  A INTEGER\nt\n  B INTEGER\n", // table twice
        "  A INTEGER\n",                    // field outside a table
        "T\n",                              // table without fields
    };
    for (const char* text : bad)
        EXPECT_THROW(ParseTableDefinitions(QString::fromLatin1(text)), EDatabaseError) << text;

    // The counterpart to the refused samples, with a negative, a quoted and a fractional default.
    // Index fields are separated by semicolons, since the comma already separates fields.
    const auto ok =
        ParseTableDefinitions(QStringLiteral("T\n  A INTEGER =-1, B VARCHAR(5) ='x', C FLOAT =0.5\n"
                                             "  @index i nocase: B;A\n"));
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].Fields[0].Default, QVariant(-1));
    // The quotes belong to the notation and are not part of the value.
    EXPECT_EQ(ok[0].Fields[1].Default, QVariant(QStringLiteral("x")));
    EXPECT_EQ(ok[0].Fields[2].Default, QVariant(0.5));
    EXPECT_TRUE(ok[0].Indexes[0].CaseInsensitive);
    // An index is not unique unless its definition says so; the word nocase sets the other flag
    // only.
    EXPECT_FALSE(ok[0].Indexes[0].Unique);
}

// What the engine reports about a table: the same on the company file and on a database server.
namespace {

// Gives each test its own empty database on the engine named by the parameter, so tables created
// by one test are not seen by the next.
class SchemaOnEngine : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            // Has to come before the first use of TPgServer, which the next statement needs.
            ZOLBEK_REQUIRE_TEST_SERVER();
            // An empty database with the layer's functions and collation, as a company's has them.
            Db.OpenServer(TPgServer::Instance().NewCopyOf(TPgServer::Instance().LayerTemplate()));
        } else {
            // A failed assertion in SetUp keeps the test body from running, so no test works on a
            // database that was not opened.
            ASSERT_TRUE(Dir.isValid());
            Db.OpenCompanyFolder(Dir.path());
        }
    }
    // Declared before Db because members are destroyed in reverse order: the database object goes
    // first and the folder is deleted after it.
    QTemporaryDir Dir;
    TDatabase Db;
};

// Builds a table with a wide mix of column types, defaults and index forms, so that one round trip
// through the engine covers them together. The column order matters, as the test compares by
// position.
TTableDef SchemaProbeTable()
{
    // The first definition is copied into t within this statement, while the list that front()
    // refers to still exists.
    TTableDef t =
        ParseTableDefinitions(
            QStringLiteral("PROBE\n"
                           "  ID AUTOINC, CODE CHAR(8) ='X', FLAG BOOLEAN =FALSE, AMOUNT FLOAT =0.5, "
                           "NOTE MEMO, PIC GRAPHIC, DATA BLOB, DAY DATE, AT TIMESTAMP, SMALL SMALLINT =-1\n"
                           "  @key ID\n"
                           "  @index CodeIdx nocase: CODE;DAY\n"
                           "  @index AmountIdx: AMOUNT"))
            .front();
    // These columns are added directly as name, type, size, required flag and default. PRICE is
    // the only required column of the probe and W has no default.
    t.Fields.push_back({QStringLiteral("PRICE"), ftCurrency, 0, true, 0});
    t.Fields.push_back({QStringLiteral("W"), ftWord, 0, false, {}});
    // The direction is part of the field text, and the first of the two flags makes the index
    // unique.
    t.Indexes.push_back({QStringLiteral("DayIdx"), {QStringLiteral("DAY DESC")}, true, false});
    return t;
}

} // namespace

TEST_P(SchemaOnEngine, ColumnsAndIndexesReadBackAsDeclared)
{
    const TTableDef probe = SchemaProbeTable();
    CreateTableFromDef(Db, probe);
    EXPECT_TRUE(Db.GetTableNames().contains(QStringLiteral("PROBE"), Qt::CaseInsensitive));
    EXPECT_TRUE(CheckTable(Db, probe).empty());

    // What both engines have to report, in the order of the definition. The declared type may
    // differ from the notation: CHAR(8) comes back as VARCHAR(8) and AUTOINC as INTEGER. Defaults
    // come back as SQL text, so X keeps its quotes and FALSE reads as 0.
    struct Column {
        const char* Name;
        const char* Declared;
        TFieldType Type;
        int Size;
        bool NotNull, Key;
        QVariant Default;
    } expected[] = {
        {"ID", "INTEGER", ftAutoInc, 0, false, true, {}},
        {"CODE", "VARCHAR(8)", ftString, 8, false, false, QStringLiteral("'X'")},
        {"FLAG", "BOOLEAN", ftBoolean, 0, false, false, QStringLiteral("0")},
        {"AMOUNT", "FLOAT", ftFloat, 0, false, false, QStringLiteral("0.5")},
        {"NOTE", "TEXT", ftMemo, 0, false, false, {}},
        {"PIC", "GRAPHIC", ftGraphic, 0, false, false, {}},
        {"DATA", "BLOB", ftBlob, 0, false, false, {}},
        {"DAY", "DATE", ftDate, 0, false, false, {}},
        {"AT", "TIMESTAMP", ftDateTime, 0, false, false, {}},
        {"SMALL", "SMALLINT", ftSmallint, 0, false, false, QStringLiteral("-1")},
        {"PRICE", "DOUBLE PRECISION", ftCurrency, 0, true, false, QStringLiteral("0")},
        {"W", "UNSIGNED SMALLINT", ftWord, 0, false, false, {}},
    };
    const auto columns = Db.GetColumns(QStringLiteral("PROBE"));
    // The loop indexes expected by the position of the reported column, so the counts must agree
    // before it starts.
    ASSERT_EQ(columns.size(), std::size(expected));
    for (size_t i = 0; i < columns.size(); ++i) {
        const TColumnInfo& c = columns[i];
        const Column& e = expected[i];
        SCOPED_TRACE(e.Name);
        EXPECT_EQ(c.Name.toUpper(), QLatin1String(e.Name));
        EXPECT_EQ(c.DeclaredType, QLatin1String(e.Declared));
        EXPECT_EQ(c.DataType, e.Type);
        EXPECT_EQ(c.Size, e.Size);
        EXPECT_EQ(c.NotNull, e.NotNull);
        EXPECT_EQ(c.PrimaryKey, e.Key);
        // Both sides are compared as text, which makes a column without a default equal to an
        // empty entry in the list above.
        EXPECT_EQ(c.Default.toString(), e.Default.toString());
    }
    EXPECT_EQ(Db.GetFieldNames(QStringLiteral("probe")).size(), qsizetype(std::size(expected)));
    // An unknown table gives an empty list and not an exception.
    EXPECT_TRUE(Db.GetColumns(QStringLiteral("NOSUCHTABLE")).empty());

    const auto indexes = Db.GetIndexes(QStringLiteral("PROBE"));
    // Returns a pointer into indexes, which therefore has to outlive the results, or null when no
    // name matches. Case is ignored in the comparison.
    const auto find = [&](const char* name) -> const TIndexInfo* {
        for (const auto& i : indexes)
            if (i.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return &i;
        return nullptr;
    };
    // The table name is put before the declared index name, so CodeIdx becomes PROBE_CodeIdx in
    // the database.
    const TIndexInfo* code = find("PROBE_CodeIdx");
    const TIndexInfo* day = find("PROBE_DayIdx");
    const TIndexInfo* amount = find("PROBE_AmountIdx");
    ASSERT_TRUE(code && day && amount);
    EXPECT_EQ(code->Fields.join(u',').toUpper(), QStringLiteral("CODE,DAY"));
    EXPECT_TRUE(code->CaseInsensitive);
    EXPECT_FALSE(code->Unique);
    EXPECT_EQ(day->Fields.join(u',').toUpper(), QStringLiteral("DAY DESC"));
    EXPECT_TRUE(day->Unique);
    EXPECT_FALSE(amount->CaseInsensitive);
    EXPECT_TRUE(Db.IndexNames(QStringLiteral("PROBE"))
                    .contains(QStringLiteral("PROBE_AmountIdx"), Qt::CaseInsensitive));

    // A newer structure's field and index are added, and the table checks clean again.
    TTableDef newer = probe;
    // EXTRA is required and so brings a default, which SQL needs to fill such a column in rows
    // that already exist.
    newer.Fields.push_back({QStringLiteral("EXTRA"), ftString, 12, true, QStringLiteral("e")});
    newer.Fields.push_back({QStringLiteral("EXTRAFLAG"), ftBoolean, 0, false, {}});
    newer.Indexes.push_back({QStringLiteral("ExtraIdx"), {QStringLiteral("EXTRA")}, false, false});
    const auto problems = CheckTable(Db, newer);
    // Two fields and one index are new, which makes three problems: the fields first, in the order
    // of the definition, and then the index.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].Problem, TSchemaProblem::MissingField);
    EXPECT_EQ(problems[1].Problem, TSchemaProblem::MissingField);
    EXPECT_EQ(problems[2].Problem, TSchemaProblem::MissingIndex);
    // Only the added fields are returned, but the missing index is created as well, or the check
    // that follows would still report it.
    EXPECT_EQ(AddMissingFields(Db, newer),
              (QStringList{QStringLiteral("EXTRA"), QStringLiteral("EXTRAFLAG")}));
    EXPECT_TRUE(CheckTable(Db, newer).empty());

    // A memory table is found among the connection's own tables, not the database's.
    TTableDef scratch = probe;
    // Only the name changes, so the column count expected below is still that of the probe.
    scratch.Name = QStringLiteral("SCRATCHPROBE");
    CreateTableFromDef(Db, scratch, QStringLiteral("memory"));
    EXPECT_TRUE(Db.GetTableNames(QStringLiteral("memory"))
                    .contains(QStringLiteral("SCRATCHPROBE"), Qt::CaseInsensitive));
    EXPECT_FALSE(Db.GetTableNames().contains(QStringLiteral("SCRATCHPROBE"), Qt::CaseInsensitive));
    // The schema may be given as a prefix of the table name.
    EXPECT_EQ(Db.GetFieldNames(QStringLiteral("memory.SCRATCHPROBE")).size(), qsizetype(std::size(expected)));
    Db.Execute(QStringLiteral("DROP TABLE memory.\"SCRATCHPROBE\""));
}

// A new company's tables, indexes and triggers: created in one unit, every table checks clean, and
// the whole database passes the integrity check.
TEST_P(SchemaOnEngine, TheCompanySchemaIsCreatedAndChecksClean)
{
    {
        // The inner block ends the transaction object before the tables are read back.
        TTransaction unit(Db);
        CreateCompanyTables(Db);
        unit.Commit();
    }
    // Both lists are lowered and sorted, since the case and order of an engine's answer need not
    // follow the catalogue. Comparing whole lists catches an extra table as well as a missing one.
    QStringList expected, found = Db.GetTableNames();
    for (const auto& t : CompanyTables())
        expected << t.Name.toLower();
    for (QString& name : found)
        name = name.toLower();
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
    for (const auto& t : CompanyTables())
        EXPECT_TRUE(CheckTable(Db, t).empty()) << t.Name.toStdString();
    EXPECT_TRUE(Db.IntegrityProblems().isEmpty()) << Db.IntegrityProblems().join(u'\n').toStdString();

    // A missing table is what the check reports.
    Db.Execute(QStringLiteral("DROP TABLE \"TEMP\""));
    // The definition is still found after the drop, because it comes from the catalogue and not
    // from the database.
    EXPECT_FALSE(CheckTable(Db, *FindCompanyTable(QStringLiteral("TEMP"))).empty());
}

// Runs every SchemaOnEngine test once on the company file and once on the server.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaOnEngine,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// On a server the integrity check finds an index that a failed build left unusable.
TEST(ServerSchema, AnIndexLeftInvalidIsAnIntegrityProblem)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TDatabase db;
    db.OpenServer(TPgServer::Instance().NewDatabase());
    db.Execute(QStringLiteral("CREATE TABLE TWICE (CODE VARCHAR(4))"));
    db.Execute(QStringLiteral("INSERT INTO TWICE (CODE) VALUES ('a'), ('a')"));
    // Duplicate rows alone are no problem, so the one reported at the end must come from the
    // index.
    EXPECT_TRUE(db.IntegrityProblems().isEmpty());
    // PostgreSQL leaves an invalid index behind when a concurrent build fails, here on the second
    // 'a'. A plain CREATE UNIQUE INDEX would be rolled back and leave nothing to find.
    EXPECT_THROW(db.Execute(QStringLiteral("CREATE UNIQUE INDEX CONCURRENTLY TWICE_CODE ON TWICE (CODE)")),
                 EDatabaseError);
    // The name was not quoted when the index was created, so the server folded it to lower case.
    EXPECT_EQ(db.IntegrityProblems(), QStringList{QStringLiteral("Index twice_code is not valid")});
}
