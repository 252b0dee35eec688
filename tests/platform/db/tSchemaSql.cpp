/*
 * Checks the SQL text the layer makes from table definitions, and the comparison of such a
 * definition with the table in a database. The first two tests work on strings alone and open no
 * database. The last one changes a copy of the ENTRIES definition, reads the differences found,
 * then lets the missing parts be added and compares again.
 */
#include "tDbFixture.h"

TEST(SchemaSqlTest, DeclaredTypesReadBackAsTheirFieldTypes)
{
    const TFieldType types[] = {ftString,   ftMemo,     ftSmallint, ftInteger,  ftWord,
                                ftLargeint, ftBoolean,  ftFloat,    ftCurrency, ftDate,
                                ftTime,     ftDateTime, ftBlob,     ftGraphic};
    for (TFieldType type : types) {
        const TFieldDef def = Fd("X", type, type == ftString ? 40 : 0);
        // Starts at -1 so that a type without a size must have 0 written here, not be left
        // untouched.
        int size = -1;
        EXPECT_EQ(FieldTypeFromDeclared(DeclaredType(def), &size), type) << DeclaredType(def).toStdString();
        EXPECT_EQ(size, def.Size);
    }
    EXPECT_EQ(FieldTypeFromDeclared(QStringLiteral("varchar(12)")), ftString);
    EXPECT_EQ(FieldTypeFromDeclared(QStringLiteral("")), ftUnknown);
    EXPECT_EQ(SqlLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
}

TEST(SchemaSqlTest, CreateSqlHasKeysDefaultsAndIndexes)
{
    TTableDef def = EntriesDef();
    // The direction is part of the field text: "MEMO DESC" must come out as the quoted name, then
    // the collation, then DESC.
    def.Indexes.push_back(Idx("UNIQ", {"MEMO DESC"}, true, true));
    EXPECT_EQ(
        CreateTableSql(def),
        QStringLiteral(
            "CREATE TABLE \"ENTRIES\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"BATCHID\" INTEGER NOT "
            "NULL, \"ACCOUNT\" VARCHAR(20), \"DEBIT\" FLOAT DEFAULT 0, \"CREDIT\" FLOAT DEFAULT 0, "
            "\"DATE\" DATE, \"MEMO\" VARCHAR(40))"));
    const QStringList indexes = CreateIndexSql(def, QStringLiteral("memory"));
    ASSERT_EQ(indexes.size(), 3);
    EXPECT_EQ(indexes[2],
              QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS memory.\"ENTRIES_UNIQ\" ON \"ENTRIES\" "
                             "(\"MEMO\" COLLATE NOCASE DESC)"));
}

using SchemaCheckTest = FileDbFixture;

TEST_F(SchemaCheckTest, CheckFindsDifferencesAndAddMissingFieldsMendsThem)
{
    EXPECT_TRUE(CheckTable(Db, EntriesDef()).empty());
    TTableDef newer = EntriesDef();
    // Fields count from 0 in the order of the CREATE TABLE text above: 2 is ACCOUNT (20 wide), 4
    // is CREDIT (a float).
    newer.Fields[2].Size = 30;
    newer.Fields[4].DataType = ftCurrency;
    newer.Fields.push_back(Fd("PROJECTSUM", ftFloat, 0, true, 0.0));
    newer.Fields.push_back(Fd("NOTE", ftString, 10, true));
    newer.Indexes.push_back(Idx("DATEIDX", {"DATE"}));
    const auto problems = CheckTable(Db, newer);
    QStringList seen;
    for (const auto& p : problems)
        seen << QStringLiteral("%1:%2").arg(int(p.Problem)).arg(p.Field);
    // Problem number, then name: 3 a changed size, 2 a changed type, 1 a missing field, 4 a
    // missing index; fields come in definition order, indexes after them.
    EXPECT_EQ(seen, (QStringList{"3:ACCOUNT", "2:CREDIT", "1:PROJECTSUM", "1:NOTE", "4:DATEIDX"}));

    Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID) VALUES (1)"));
    EXPECT_EQ(AddMissingFields(Db, newer), (QStringList{"PROJECTSUM", "NOTE"}));
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT PROJECTSUM FROM ENTRIES")).toDouble(), 0.0);
    // Of the five, both new fields and DATEIDX are gone, though the returned list names only the
    // fields; ACCOUNT and CREDIT remain.
    EXPECT_EQ(CheckTable(Db, newer).size(), 2u); // type and size changes are reported, not rewritten

    TTableDef missing = EntriesDef(QStringLiteral("OTHER"));
    // A table that is not there counts as one problem, not one for each field.
    ASSERT_EQ(CheckTable(Db, missing).size(), 1u);
    EXPECT_EQ(CheckTable(Db, missing)[0].Problem, TSchemaProblem::MissingTable);
    AddMissingFields(Db, missing);
    EXPECT_TRUE(CheckTable(Db, missing).empty());
}
