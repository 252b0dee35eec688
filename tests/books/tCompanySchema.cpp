#include "app/uCompanySchema.h"
#include "platform/rtl/uExceptions.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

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
    const auto& tables = CompanyTables();
    EXPECT_EQ(tables.size(), 86u);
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
    EXPECT_EQ(CompanyStructureVersion, QStringLiteral("2014.007"));
}

// Writers insert whole rows without column names into these tables: the leading columns must stay
// in this order.
TEST(CompanySchema, PositionalTablesKeepTheirColumnOrder)
{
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
        ASSERT_NE(t, nullptr) << c.table;
        EXPECT_EQ(FieldNames(*t).mid(0, c.leading.size()), c.leading) << c.table;
        if (QLatin1String(c.table) != QLatin1String("BATCHCODES")) {
            EXPECT_EQ(int(t->Fields.size()), c.leading.size()) << c.table;
        }
    }
}

TEST(CompanySchema, TypesSizesDefaultsAndKeysFollowTheEngineNotation)
{
    const TTableDef* accounts = FindCompanyTable(QStringLiteral("accounts"));
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(accounts->PrimaryKey, QStringList{QStringLiteral("ID")});
    EXPECT_EQ(accounts->FindField(QStringLiteral("ID"))->DataType, TFieldType::ftAutoInc);
    EXPECT_EQ(accounts->FindField(QStringLiteral("CODE"))->Size, 8);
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
        for (const auto& f : t.Fields)
            autoIncs += f.DataType == TFieldType::ftAutoInc;
        EXPECT_LE(autoIncs, 1) << qPrintable(t.Name);
    }
    EXPECT_EQ(FindCompanyTable(QStringLiteral("AMORTDETAIL"))->FindField(QStringLiteral("AUTO_ID"))->DataType,
              TFieldType::ftInteger);
}

// Archived rows come back into the live tables: a twin holds every live column, at least as wide.
TEST(CompanySchema, ArchiveTwinsHoldEveryLiveColumn)
{
    for (const char* live :
         {"BATCHES", "ENTRIES", "INVOICES", "INVOICEDETAILS", "BILLS", "BILLDETAILS", "PAID", "PAYMENTS",
          "PAYMENTDETAILS", "SEXPENSES", "SPROJECTS", "ARTICLES_IN", "ARTICLES_OUT"}) {
        const TTableDef* l = FindCompanyTable(QLatin1String(live));
        const TTableDef* a = FindCompanyTable(QLatin1String(live) + QStringLiteral("_ARCHIVE"));
        ASSERT_TRUE(l && a) << live;
        for (const auto& f : l->Fields) {
            if (QLatin1String(live) == QLatin1String("PAID") && f.Name == u"isarchived")
                continue; // the archive's own flag
            const TFieldDef* twin = a->FindField(f.Name);
            ASSERT_NE(twin, nullptr) << live << "." << qPrintable(f.Name);
            EXPECT_GE(twin->Size, f.Size) << live << "." << qPrintable(f.Name);
        }
    }
    // Tax open items archived with the invoices' items keep their collector's name.
    EXPECT_EQ(FindCompanyTable(QStringLiteral("PAID_ARCHIVE"))->FindField(QStringLiteral("BILLNR"))->Size,
              FindCompanyTable(QStringLiteral("PAID2"))->FindField(QStringLiteral("BILLNR"))->Size);
}

TEST(CompanySchema, MalformedDefinitionsAreRefused)
{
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

    const auto ok =
        ParseTableDefinitions(QStringLiteral("T\n  A INTEGER =-1, B VARCHAR(5) ='x', C FLOAT =0.5\n"
                                             "  @index i nocase: B;A\n"));
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].Fields[0].Default, QVariant(-1));
    EXPECT_EQ(ok[0].Fields[1].Default, QVariant(QStringLiteral("x")));
    EXPECT_EQ(ok[0].Fields[2].Default, QVariant(0.5));
    EXPECT_TRUE(ok[0].Indexes[0].CaseInsensitive);
    EXPECT_FALSE(ok[0].Indexes[0].Unique);
}
