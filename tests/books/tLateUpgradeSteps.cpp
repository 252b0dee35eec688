// The latest structure steps: the stock moves indexed by item and date and by document and line
// (2014.012), a payment order's bank account as wide as an IBAN (2014.013), a statement's names and
// references as wide as the bank files' and archived payments indexed by id (2014.014), the indexes the
// matching of statement entries looks up by (2014.015), the reference numbers of invoices and bills
// without blanks around them and the tax accounts, payment orders and their lines indexed by what
// the matching looks up (2014.016), the layer's SQL functions in a server company's database
// (2014.018), the transactions indexed by module and date (2014.019), the open items indexed
// (2014.020). A new company has each; the step gives it to a company of the version before, rows
// kept, harmlessly twice, on both engines.

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSchemaSql.h"
#include "tests/books/tOpenItemsPlan.h"
#include "tests/support/tDataOn.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

const char* const StockMoveTables[] = {"ARTICLES_IN", "ARTICLES_OUT", "ARTICLES_IN_ARCHIVE",
                                       "ARTICLES_OUT_ARCHIVE"};
const QString LateUpgradeIban = QStringLiteral("MT84MALT011000012345MTLCAST001S");

class LateUpgradeStepTest : public EngineCompanyTest {
protected:
    QStringList Present()
    {
        QStringList found;
        for (const char* table : StockMoveTables)
            for (const QString& name : Db().IndexNames(QLatin1String(table)))
                if (name.contains(QLatin1String("IDX_ARTICLE_DATE"), Qt::CaseInsensitive) ||
                    name.contains(QLatin1String("IDX_DOCUMENT_LINE"), Qt::CaseInsensitive))
                    found << name.toUpper();
        found.sort();
        return found;
    }
    QStringList Expected()
    {
        QStringList names;
        for (const char* table : StockMoveTables)
            for (const char* index : {"IDX_ARTICLE_DATE", "IDX_DOCUMENT_LINE"})
                names << QStringLiteral("%1_%2").arg(QLatin1String(table), QLatin1String(index));
        names.sort();
        return names;
    }
    QStringList Rows(const char* table)
    {
        QStringList out;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    int ColumnSize(const char* table, const char* column)
    {
        for (const TColumnInfo& c : Db().GetColumns(QLatin1String(table)))
            if (c.Name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                return c.Size;
        return -1;
    }
    int AccountNrSize(const char* table) { return ColumnSize(table, "ACCOUNTNR"); }
    // Makes the table again as an older version had it, with the given columns at their older size.
    void MakeOlder(const char* name, const std::vector<std::pair<const char*, int>>& sizes)
    {
        TTableDef old = *FindCompanyTable(QLatin1String(name));
        for (TFieldDef& f : old.Fields)
            for (const auto& [column, size] : sizes)
                if (f.Name == QLatin1String(column))
                    f.Size = size;
        Db().Execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(name)));
        CreateTableFromDef(Db(), old);
    }
    // Runs the step from the version before it, twice.
    void RunTwice(const QString& version, const QString& before, const std::function<void(int)>& check)
    {
        const TUpgradeStep* step = FindUpgradeStep(version);
        ASSERT_NE(step, nullptr);
        TData data;
        const TDataOn onDb(data, Db());
        for (int run = 0; run < 2; ++run) {
            SetUserSetting(Db(), QStringLiteral("database-version"), before);
            TUpdateForm form(data, Db());
            {
                TTransaction unit(Db());
                (*step)(form);
                unit.Commit();
            }
            EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("database-version")), version) << run;
            check(run);
        }
    }
};

TEST_P(LateUpgradeStepTest, TheStockMovesAreIndexedByItemAndDateAndByDocumentLine)
{
    EXPECT_EQ(Present(), Expected()) << "a new company has them";
    Db().Execute(
        QStringLiteral("INSERT INTO ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, LINEID) VALUES (5, 'LS', 7, '2014-05-06', 2, 1.5, 3, 11)"));
    Db().Execute(
        QStringLiteral("INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, LINEID) VALUES (5, 'MA', 8, '2014-05-07', 1, 1.5, 1.5, 12)"));
    const QStringList in = Rows("ARTICLES_IN"), out = Rows("ARTICLES_OUT");
    for (const QString& name : Expected())
        Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_EQ(Present(), QStringList{});
    RunTwice(QStringLiteral("2014.012"), QStringLiteral("2014.011"), [&](int run) {
        EXPECT_EQ(Present(), Expected()) << run;
        EXPECT_EQ(Rows("ARTICLES_IN"), in) << run;
        EXPECT_EQ(Rows("ARTICLES_OUT"), out) << run;
    });
    if (GetParam() == TCompanyEngine::File) {
        // A line's move is found through the index, not by reading the table.
        const auto plan = [&](const QString& sql) {
            QStringList steps;
            for (const QVariantList& row : Db().ExecuteRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
                steps << row.last().toString();
            return steps.join(QLatin1Char(';'));
        };
        EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM ARTICLES_IN WHERE ARTICLEID = 5 AND DOCUMENTTYPE = "
                                        "'LS' AND DOCUMENTID = 7 AND LINEID = 11"))
                        .contains(QLatin1String("INDEX ARTICLES_IN_IDX_")));
        EXPECT_TRUE(plan(QStringLiteral("SELECT SUM(QUANTITY) FROM ARTICLES_OUT_ARCHIVE WHERE ARTICLEID = 5 "
                                        "AND DOCUMENTDATE <= '2014-12-31'"))
                        .contains(QLatin1String("INDEX ARTICLES_OUT_ARCHIVE_IDX_ARTICLE_DATE")));
    }
}

TEST_P(LateUpgradeStepTest, APaymentOrdersAccountHoldsAnIban)
{
    for (const char* table : {"BPAYMENTS", "TEMP_BPAYMENTS"})
        EXPECT_EQ(AccountNrSize(table), 34) << "a new company: " << table;
    // The company as the version before made it: the column of 20 characters, rows in it.
    for (const char* name : {"BPAYMENTS", "TEMP_BPAYMENTS"}) {
        MakeOlder(name, {{"ACCOUNTNR", 20}});
        ASSERT_EQ(AccountNrSize(name), 20) << name;
        Db().Execute(QStringLiteral("INSERT INTO %1 (ID, BANKID, DATE, SUMMA, COMMENT, ACCOUNTNR) VALUES "
                                    "(4, 2, '2014-05-06', 12.5, 'rent', 'EE382200221020145685'), "
                                    "(9, 2, '2014-05-07', 7, 'it''s', NULL)")
                         .arg(QLatin1String(name)));
    }
    const QStringList orders = Rows("BPAYMENTS"), temp = Rows("TEMP_BPAYMENTS");
    RunTwice(QStringLiteral("2014.013"), QStringLiteral("2014.012"), [&](int run) {
        EXPECT_EQ(AccountNrSize("BPAYMENTS"), 34) << run;
        EXPECT_EQ(AccountNrSize("TEMP_BPAYMENTS"), 34) << run;
        EXPECT_EQ(Rows("BPAYMENTS"), orders) << run;
        EXPECT_EQ(Rows("TEMP_BPAYMENTS"), temp) << run;
    });
    // A whole IBAN is stored as it stands.
    Db().Execute(QStringLiteral("INSERT INTO BPAYMENTS (BANKID, ACCOUNTNR) VALUES (2, ?)"),
                 {LateUpgradeIban});
    const int id = int(Db().LastInsertId());
    // The company file's table was made again: its numbering goes on after the rows it kept.
    if (GetParam() == TCompanyEngine::File) {
        EXPECT_EQ(id, 10);
    }
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT ACCOUNTNR FROM BPAYMENTS WHERE ID = ?"), {id}).toString(),
        LateUpgradeIban);
}

TEST_P(LateUpgradeStepTest, StatementNamesTakeWholeBankFileNamesAndArchivedPaymentsAreIndexedById)
{
    const std::vector<std::pair<const char*, int>> older{
        {"DBTRNAME", 64}, {"CDTRNAME", 64}, {"PARTNERNAME", 64}, {"REFERENCENR", 48}};
    for (const auto& [column, size] : older)
        EXPECT_EQ(ColumnSize("BIMPORT", column), 140) << "a new company: " << column;
    const auto archiveIndexed = [&] {
        for (const QString& name : Db().IndexNames(QStringLiteral("PAYMENTS_ARCHIVE")))
            if (name.contains(QLatin1String("IDX_ID"), Qt::CaseInsensitive))
                return true;
        return false;
    };
    EXPECT_TRUE(archiveIndexed()) << "a new company";

    // The company as 2014.013 made it: the narrower columns with a statement in them, no index.
    MakeOlder("BIMPORT", older);
    for (const auto& [column, size] : older)
        ASSERT_EQ(ColumnSize("BIMPORT", column), size) << column;
    Db().Execute(
        QStringLiteral("INSERT INTO BIMPORT (ID, DBTRNAME, CDTRNAME, PARTNERNAME, REFERENCENR, AMOUNT, "
                       "BOOKINGDATE) VALUES (3, 'Ants & Sons', 'O''Brien OU', 'Ants', 'RF18539007547034', "
                       "12.34, '2014-05-06'), (8, NULL, 'Kask', NULL, NULL, -5, '2014-05-07')"));
    for (const QString& name : Db().IndexNames(QStringLiteral("PAYMENTS_ARCHIVE")))
        if (name.contains(QLatin1String("IDX_ID"), Qt::CaseInsensitive))
            Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_FALSE(archiveIndexed());
    // The archived open items as 2014.013 kept them: no archived flag.
    TTableDef paid = *FindCompanyTable(QStringLiteral("PAID_ARCHIVE"));
    paid.Fields.pop_back();
    Db().Execute(QStringLiteral("DROP TABLE PAID_ARCHIVE"));
    CreateTableFromDef(Db(), paid);
    Db().Execute(
        QStringLiteral("INSERT INTO PAID_ARCHIVE (ARCHIVEID, ID, TOTALSUM, PAID) VALUES (2, 7, 10.5, 3)"));
    const QStringList statements = Rows("BIMPORT");
    RunTwice(QStringLiteral("2014.014"), QStringLiteral("2014.013"), [&](int run) {
        for (const auto& [column, size] : older)
            EXPECT_EQ(ColumnSize("BIMPORT", column), 140) << run << column;
        EXPECT_EQ(Rows("BIMPORT"), statements) << run;
        EXPECT_TRUE(archiveIndexed()) << run;
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAID_ARCHIVE WHERE ID = 7 AND "
                                                    "TOTALSUM = 10.5 AND COALESCE(isarchived, 0) = 0"))
                      .toInt(),
                  1)
            << run;
    });
    // A debtor's name of 140 characters is stored whole.
    const QString name(140, u'\u00e4');
    Db().Execute(QStringLiteral("INSERT INTO BIMPORT (DBTRNAME) VALUES (?)"), {name});
    const int id = int(Db().LastInsertId());
    if (GetParam() == TCompanyEngine::File) {
        EXPECT_EQ(id, 9) << "the numbering goes on after the rows kept";
    }
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT DBTRNAME FROM BIMPORT WHERE ID = ?"), {id}).toString(),
        name);
}

TEST_P(LateUpgradeStepTest, StatementMatchingLooksUpByIndex)
{
    const std::pair<const char*, const char*> indexes[] = {
        {"BIMPORTDETAILS", "IDX_PAIDID"},  {"BIMPORTDETAILS", "IDX_BIMPORTID"},
        {"BIMPORT", "IDX_ACCSERVICERREF"}, {"PAYMENTS", "IDX_BANKIMPORTREF"},
        {"INVOICES", "IDX_REFERENCENR"},   {"BILLS", "IDX_REFERENCENR"}};
    const auto present = [&] {
        QStringList found;
        for (const auto& [table, index] : indexes) {
            const QString name = QStringLiteral("%1_%2").arg(QLatin1String(table), QLatin1String(index));
            if (Db().IndexNames(QLatin1String(table)).contains(name, Qt::CaseInsensitive))
                found << name;
        }
        return found;
    };
    ASSERT_EQ(present().size(), 6) << "a new company has them";
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (ID, SUMMA, BANKIMPORTREF) VALUES (4, 10, 'Ref-A')"));
    const QStringList payments = Rows("PAYMENTS");
    for (const QString& name : present())
        Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_EQ(present(), QStringList{});
    RunTwice(QStringLiteral("2014.015"), QStringLiteral("2014.014"), [&](int run) {
        EXPECT_EQ(present().size(), 6) << run;
        EXPECT_EQ(Rows("PAYMENTS"), payments) << run;
        // The bank reference is found whatever its case.
        EXPECT_EQ(Db().ExecuteScalar(
                          QStringLiteral("SELECT ID FROM PAYMENTS WHERE BANKIMPORTREF = ? COLLATE NOCASE"),
                          {QStringLiteral("REF-a")})
                      .toInt(),
                  4)
            << run;
    });
    if (GetParam() == TCompanyEngine::File) {
        // The lookups of the matching use them.
        const auto plan = [&](const char* sql) {
            QStringList steps;
            for (const QVariantList& r :
                 Db().ExecuteRows(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(sql)))
                steps << r.back().toString();
            return steps.join(QLatin1Char(';'));
        };
        EXPECT_TRUE(plan("SELECT 1 FROM PAYMENTS WHERE BANKIMPORTREF = 'x' COLLATE NOCASE")
                        .contains(QLatin1String("IDX_BANKIMPORTREF")));
        EXPECT_TRUE(plan("SELECT 1 FROM BIMPORT WHERE ACCSERVICERREF = 'x' COLLATE NOCASE AND ID < 5")
                        .contains(QLatin1String("IDX_ACCSERVICERREF")));
        EXPECT_TRUE(plan("SELECT 1 FROM PAID p WHERE NOT EXISTS (SELECT 1 FROM BIMPORTDETAILS m WHERE "
                         "m.PAIDID = p.ID)")
                        .contains(QLatin1String("IDX_PAIDID")));
    }
}

TEST_P(LateUpgradeStepTest, ReferencesLoseTheirBlanksAndOrdersAreIndexed)
{
    const std::pair<const char*, const char*> indexes[] = {
        {"CONTACTS", "IDX_REFERENCENR"}, {"BPAYMENTS", "IDX_REFERENCENR"}, {"BPAYMENTDETAILS", "IDX_PAIDID"}};
    const auto present = [&] {
        int found = 0;
        for (const auto& [table, index] : indexes)
            found += Db().IndexNames(QLatin1String(table))
                         .contains(QStringLiteral("%1_%2").arg(QLatin1String(table), QLatin1String(index)),
                                   Qt::CaseInsensitive);
        return found;
    };
    ASSERT_EQ(present(), 3) << "a new company has them";
    for (const auto& [table, index] : indexes)
        Db().Execute(QStringLiteral("DROP INDEX \"%1_%2\"").arg(QLatin1String(table), QLatin1String(index)));
    // References as an older save stored them: typed with blanks, plain, none.
    for (const char* reference : {"  RF-1 ", " 1234561", "RF-2", ""})
        Db().Execute(QStringLiteral("INSERT INTO BILLS (PARTNERID, REFERENCENR) VALUES (1, ?)"),
                     {QLatin1String(reference)});
    Db().Execute(QStringLiteral("INSERT INTO BILLS (PARTNERID) VALUES (1)"));
    Db().Execute(QStringLiteral("INSERT INTO INVOICES (PARTNERID, REFERENCENR) VALUES (1, ' 77 ')"));
    const QStringList otherTables = Rows("CONTACTS") + Rows("BPAYMENTS");
    RunTwice(QStringLiteral("2014.016"), QStringLiteral("2014.015"), [&](int run) {
        EXPECT_EQ(present(), 3) << run;
        // A fixed-width column may come back padded on the right; the lookups below see the rest.
        QStringList bills;
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral(
                 "SELECT CASE WHEN REFERENCENR IS NULL THEN '<null>' WHEN REFERENCENR LIKE ' %' THEN "
                 "'<blank first>' ELSE RTRIM(REFERENCENR) END FROM BILLS ORDER BY ID")))
            bills << r[0].toString();
        EXPECT_EQ(bills, (QStringList{"RF-1", "1234561", "RF-2", "", "<null>"})) << run;
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BILLS WHERE REFERENCENR = 'RF-1'"))
                      .toInt(),
                  1)
            << run;
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INVOICES WHERE REFERENCENR = '77'"))
                      .toInt(),
                  1)
            << run;
        EXPECT_EQ(Rows("CONTACTS") + Rows("BPAYMENTS"), otherTables) << run;
    });
}

TEST_P(LateUpgradeStepTest, AServerCompanyHoldsTheLayersFunctionsAndAnOlderOneWorksBeforeItsStep)
{
    const bool server = GetParam() == TCompanyEngine::Server;
    EXPECT_EQ(HasServerFunctions(Db()), server) << "a new company";
    // The layer's functions as a connection uses them; the functions a server session made itself.
    const auto use = [](TDatabase& db) {
        QStringList seen;
        const auto rows = db.ExecuteRows(QStringLiteral(
            "SELECT ROUND(1.005, 2), ROUND(-2.5), UPPER('õun'), LOWER('ÄÖ'), "
            "julianday('2014-05-06'), strftime('%Y-%m', '2014-05-06'), occurs('a', 'banana')"));
        for (const QVariant& v : rows.at(0))
            seen << v.toString();
        db.Execute(QStringLiteral("INSERT INTO COMMENTS (COMMENT) VALUES ('probe')"));
        seen << QString::number(
            db.LastInsertId() ==
            db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM COMMENTS")).toLongLong());
        return seen;
    };
    const QStringList expected{"1.01", "-3", "ÕUN", "äö", "2456783.5", "2014-05", "3", "1"};
    const auto sessionFunctions = [](TDatabase& db) {
        return db
            .ExecuteScalar(QStringLiteral(
                "SELECT COUNT(*) FROM pg_catalog.pg_proc WHERE pronamespace = pg_my_temp_schema()"))
            .toInt();
    };
    EXPECT_EQ(use(Db()), expected);
    if (server) {
        EXPECT_EQ(sessionFunctions(Db()), 0);
        // The company as 2014.017 left it: none of the functions, opened again.
        Db().Execute(QStringLiteral(
            "DROP FUNCTION public.zolbek_round(double precision, integer), public.zolbek_round(double "
            "precision), public.zolbek_lastval(), public.zolbek_rowkey(tid), public.zolbek_tid(bigint), "
            "public.zolbek_upper(text), public.zolbek_lower(text), public.zolbek_occurs(text, text), "
            "public.zolbek_time(text), public.zolbek_julianday(timestamp), public.zolbek_julianday(text), "
            "public.zolbek_julianday(date), public.zolbek_strftime(text, timestamp), "
            "public.zolbek_strftime(text, text), public.zolbek_strftime(text, date), "
            "public.zolbek_functions_v1()"));
        company->Connect(Db());
        ASSERT_FALSE(HasServerFunctions(Db()));
        EXPECT_GT(sessionFunctions(Db()), 0);
        // The functions a row is found by its place with (a table without a whole-number key's datasets).
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM COMMENTS WHERE "
                                                    "zolbek_tid(zolbek_rowkey(ctid)) = ctid"))
                      .toInt(),
                  Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")).toInt());
    }
    EXPECT_EQ(use(Db()), expected) << "before the step";
    RunTwice(QStringLiteral("2014.018"), QStringLiteral("2014.017"), [&](int run) {
        EXPECT_EQ(HasServerFunctions(Db()), server) << run;
        EXPECT_EQ(use(Db()), expected) << "the connection that ran the step: " << run;
        TDatabase next;
        company->Connect(next);
        EXPECT_EQ(use(next), expected) << "a connection after the step: " << run;
        if (server) {
            EXPECT_EQ(sessionFunctions(next), 0) << run;
        }
    });
}

TEST_P(LateUpgradeStepTest, TransactionsAreIndexedByModuleAndDate)
{
    const QString name = QStringLiteral("BATCHES_IDX_MODULE_DATE");
    const auto present = [&] {
        return Db().IndexNames(QStringLiteral("BATCHES")).contains(name, Qt::CaseInsensitive);
    };
    ASSERT_TRUE(present()) << "a new company has it";
    Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_FALSE(present());
    for (const char* module : {"B", "C", "P", ""})
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (NR, \"DATE\", MODULEID) VALUES (1, '2014-03-01', ?)"),
            {QLatin1String(module)});
    const QStringList batches = Rows("BATCHES");
    RunTwice(QStringLiteral("2014.019"), QStringLiteral("2014.018"), [&](int run) {
        EXPECT_TRUE(present()) << run;
        EXPECT_EQ(Rows("BATCHES"), batches) << run;
    });
    if (GetParam() == TCompanyEngine::File) {
        // Cash flow's reading of the period's bank and cash transactions uses it.
        QStringList steps;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("EXPLAIN QUERY PLAN SELECT ID FROM BATCHES b WHERE (b.MODULEID "
                                             "= 'B' OR b.MODULEID = 'C') AND "
                                             "b.\"DATE\" >= '2014-01-01' AND b.\"DATE\" <= '2014-12-31'")))
            steps << r.back().toString();
        EXPECT_TRUE(steps.join(QLatin1Char(';')).contains(QLatin1String("IDX_MODULE_DATE")))
            << steps.join(QLatin1Char(';')).toStdString();
    }
}

// The open items' index holds the items whose total and paid differ: an item paid exactly is not in
// it, one paid by a cent less is; a statement stating its condition is answered from it.
TEST_P(LateUpgradeStepTest, OpenItemsAreIndexedAndFoundByTheirIndex)
{
    const QString name = QStringLiteral("PAID_IDX_OPEN");
    const auto present = [&] {
        return Db().IndexNames(QStringLiteral("PAID")).contains(name, Qt::CaseInsensitive);
    };
    ASSERT_TRUE(present()) << "a new company has it";
    Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_FALSE(present());
    for (const double paid : {100.0, 99.99, 0.0})
        Db().Execute(
            QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, PARTNERID) VALUES "
                           "('2014-03-01', 1, 100, ?, 5)"),
            {paid});
    const QStringList items = Rows("PAID");
    RunTwice(QStringLiteral("2014.020"), QStringLiteral("2014.019"), [&](int run) {
        EXPECT_TRUE(present()) << run;
        EXPECT_EQ(Rows("PAID"), items) << run;
        // The items the index answers for: the condition stated as the open-item lists state it.
        const auto [plan, paid] = OpenItemsAndTheirPlan(Db(), 5);
        EXPECT_TRUE(plan.contains(name, Qt::CaseInsensitive)) << plan.toStdString();
        EXPECT_EQ(paid, (QStringList{QStringLiteral("99.99"), QStringLiteral("0")})) << run;
    });
}

INSTANTIATE_TEST_SUITE_P(Engines, LateUpgradeStepTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
