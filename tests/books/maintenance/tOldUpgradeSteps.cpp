// The structure upgrade steps of older company databases: a database made at an older version, with
// a row in every table, upgrades to exactly the structure that version's successors give, keeping
// its rows; the converting steps on their own fixtures; a failing write leaves the step undone.

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uDataUpgrade.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "app/uUpgradeStructure.h"
#include "maintenance/uOldUpgradeSteps.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/tOpenItemsPlan.h"
#include "tests/support/tDataOn.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/tKilledChild.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {

int OldStepsNumber(const QString& v)
{
    return UpgradeVersionNumber(v);
}

// An empty database of the engine, with the old steps registered while the case runs.
class OldStepsTest : public ::testing::TestWithParam<TCompanyEngine> {
public:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
            // As every company database on a server, it holds the layer's functions and collation.
            login = TPgServer::Instance().NewCopyOf(TPgServer::Instance().LayerTemplate());
            db.OpenServer(login);
        } else {
            ASSERT_TRUE(dir.isValid());
            db.OpenCompanyFolder(dir.path());
            // A throw-away file: its commits need not wait for the disk.
            db.ExecuteRows(QStringLiteral("PRAGMA synchronous = OFF"));
        }
        RegisterOldUpgradeSteps();
        onDb.emplace(data, db);
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        onDb.reset();
        for (const QString& v : OldUpgradeStepsWritten())
            UnregisterUpgradeStep(v);
    }

    // A database as the program of `version` left it, its version recorded.
    void MakeAt(const QString& version)
    {
        CreateStructureAtVersion(db, version);
        if (!version.isEmpty())
            SetUserSetting(db, QStringLiteral("database-version"), version);
    }
    // Runs the steps after `from` up to `to`, each in its own transaction.
    void Upgrade(const QString& from, const QString& to)
    {
        TUpdateForm form(data, db);
        for (const QString& v : UpgradeStepVersions())
            if (OldStepsNumber(v) > OldStepsNumber(from) && OldStepsNumber(v) <= OldStepsNumber(to))
                RunUpgradeStep(db, form, v);
    }
    // The last version the written steps reach from `from` without a gap.
    static QString Reach(const QString& from)
    {
        QString last = from;
        for (const QString& v : UpgradeStepVersions()) {
            if (OldStepsNumber(v) <= OldStepsNumber(from))
                continue;
            if (!FindUpgradeStep(v))
                break;
            last = v;
        }
        return last;
    }
    QString Version() { return StoredStructureVersion(db); }

    // One row in every table; engine-numbered columns get 7, so rows a step deletes by number 1
    // are not among them.
    void SeedEveryTable()
    {
        for (const QString& table : db.GetTableNames()) {
            QStringList names, marks;
            QVariantList values;
            for (const TColumnInfo& c : db.GetColumns(table)) {
                QVariant v;
                switch (c.DataType) {
                case ftString:
                case ftMemo:
                    v = QStringLiteral("x");
                    break;
                case ftDate:
                    v = QStringLiteral("2006-03-04");
                    break;
                case ftDateTime:
                    v = QStringLiteral("2006-03-04 05:06:07.000");
                    break;
                case ftBlob:
                case ftGraphic:
                    v = QByteArray("b");
                    break;
                case ftAutoInc:
                    v = 7;
                    break;
                default:
                    v = 7;
                    break;
                }
                names << QuoteName(c.Name);
                marks << QStringLiteral("?");
                values << v;
            }
            db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(QuoteName(table), names.join(u','), marks.join(u',')),
                       values);
            // The server numbers on after the number given, as a company moved there would.
            for (const TColumnInfo& c : db.GetColumns(table))
                if (db.IsServer() && c.DataType == ftAutoInc)
                    db.ExecuteScalar(
                        QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), 8, false)")
                            .arg(table.toLower(), c.Name.toLower()));
        }
    }
    // Every table's rows counted, in one statement.
    std::map<QString, int> RowCounts()
    {
        QStringList counts;
        for (const QString& table : db.GetTableNames())
            counts << QStringLiteral("SELECT '%1', COUNT(*) FROM %2").arg(table.toUpper(), QuoteName(table));
        std::map<QString, int> out;
        for (const QVariantList& row : db.ExecuteRows(counts.join(QStringLiteral(" UNION ALL "))))
            out[row.value(0).toString()] = row.value(1).toInt();
        return out;
    }

    // The whole structure as the engine keeps it, read in one statement: each table, index and
    // sequence as made, with its columns' types, defaults and notes on the server. A round of a loop
    // compares it with the shape it had before, once that was found to be the version's structure
    // (Differences asks the catalogue table by table, hundreds of statements on a server).
    QString Shape()
    {
        const QString sql =
            db.IsServer()
                ? QStringLiteral(
                      "SELECT c.relname || ' ' || c.relkind::text || ' ' || "
                      "COALESCE(string_agg(a.attname || ' ' || "
                      "format_type(a.atttypid, a.atttypmod) || ' ' || a.attnotnull::text || ' ' || "
                      "COALESCE(pg_get_expr(d.adbin, d.adrelid), '') || ' ' || "
                      "COALESCE(col_description(c.oid, a.attnum), ''), ', ' ORDER BY a.attnum), "
                      "'') || ' ' || "
                      "COALESCE(CASE WHEN c.relkind = 'i' THEN pg_get_indexdef(c.oid) END, '') "
                      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT "
                      "a.attisdropped "
                      "LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
                      "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'i', 'S') "
                      "GROUP BY c.oid, c.relname, c.relkind ORDER BY c.relname")
                : QStringLiteral("SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master "
                                 "ORDER BY name");
        QStringList out;
        for (const QVariantList& row : db.ExecuteRows(sql))
            out << row.value(0).toString();
        return out.join(u'\n');
    }

    // What differs between the database and the tables given: tables, columns in order with type,
    // width and default, the row key, and the indexes.
    QStringList Differences(const std::vector<TTableDef>& tables)
    {
        QStringList out, expected, found;
        for (const auto& t : tables)
            expected << t.Name.toUpper();
        for (const QString& t : db.GetTableNames())
            found << t.toUpper();
        expected.sort();
        found.sort();
        if (expected != found)
            out << QStringLiteral("tables: expected %1, found %2").arg(expected.join(u' '), found.join(u' '));
        for (const auto& t : tables) {
            if (!db.TableExists(t.Name))
                continue;
            const auto columns = db.GetColumns(t.Name);
            QStringList want, have;
            for (const auto& f : t.Fields)
                want << QStringLiteral("%1 %2 %3")
                            .arg(f.Name.toUpper(), DeclaredType(f),
                                 f.Default.isValid() ? SqlLiteral(f.Default) : QString());
            for (const auto& c : columns) {
                TFieldDef f{c.Name, c.DataType, c.Size, false, {}};
                have << QStringLiteral("%1 %2 %3")
                            .arg(c.Name.toUpper(), DeclaredType(f),
                                 c.Default.isValid() ? c.Default.toString() : QString());
            }
            if (want != have)
                out << QStringLiteral("%1 columns: expected [%2], found [%3]")
                           .arg(t.Name, want.join(QStringLiteral(", ")), have.join(QStringLiteral(", ")));
            QStringList wantIdx, haveIdx;
            for (const auto& i : t.Indexes)
                wantIdx << (t.Name + u'_' + i.Name).toUpper() + u':' + i.Fields.join(u';').toUpper();
            for (const auto& i : db.GetIndexes(t.Name))
                if (!i.Name.startsWith(QLatin1String("sqlite_autoindex")) &&
                    !i.Name.endsWith(QLatin1String("_pkey")))
                    haveIdx << i.Name.toUpper() + u':' + i.Fields.join(u';').toUpper();
            // A partial index, which the table's definition does not describe, is there from its step on.
            for (const TCompanyPartialIndex& p : CompanyPartialIndexes(t.Name)) {
                const bool partialDue = UpgradeVersionNumber(Version()) >= UpgradeVersionNumber(p.Version);
                const qsizetype before = haveIdx.size();
                haveIdx.removeIf([&](const QString& i) { return i.startsWith(p.Name.toUpper() + u':'); });
                if ((haveIdx.size() < before) != partialDue)
                    out << QStringLiteral("%1: partial index %2 %3")
                               .arg(t.Name, p.Name, QLatin1String(partialDue ? "missing" : "early"));
            }
            wantIdx.sort();
            haveIdx.sort();
            if (wantIdx != haveIdx)
                out << QStringLiteral("%1 indexes: expected %2, found %3")
                           .arg(t.Name, wantIdx.join(u' '), haveIdx.join(u' '));
        }
        return out;
    }

    // Opens the test's database on another connection, as another program would.
    void Connect(TDatabase& other)
    {
        if (GetParam() == TCompanyEngine::Server)
            other.OpenServer(login);
        else
            other.OpenCompanyFolder(dir.path());
    }

    QTemporaryDir dir;
    TServerLogin login;
    TDatabase db;
    TData data;
    std::optional<TDataOn> onDb; // from a set-up that reached the database
};

// The structure notes themselves: the newest version is the company structure, and every version's
// tables can be made.
TEST(OldUpgradeStructure, TheNewestVersionIsTheCompanyStructureAndOlderOnesUndoTheSteps)
{
    ASSERT_NO_THROW(StructureChanges());
    const auto newest = StructureAtVersion(QLatin1String(CurrentStructureVersion));
    ASSERT_EQ(newest.size(), CompanyTables().size());
    for (size_t i = 0; i < newest.size(); ++i) {
        ASSERT_EQ(newest[i].Fields.size(), CompanyTables()[i].Fields.size()) << newest[i].Name.toStdString();
        EXPECT_EQ(newest[i].Indexes.size(), CompanyTables()[i].Indexes.size())
            << newest[i].Name.toStdString();
    }
    const auto find = [](const std::vector<TTableDef>& tables, const char* name) -> const TTableDef* {
        for (const auto& t : tables)
            if (t.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return &t;
        return nullptr;
    };
    const auto oldest = StructureAtVersion(QString());
    EXPECT_EQ(find(oldest, "INVENTORY"), nullptr);
    EXPECT_EQ(find(oldest, "AMORT")->FindField(QStringLiteral("NOTOK")), nullptr);
    EXPECT_EQ(find(oldest, "ACCOUNTS")->FindField(QStringLiteral("NAME"))->Size, 60);
    EXPECT_NE(find(oldest, "TAXDECLARATION")->FindField(QStringLiteral("month")), nullptr);
    EXPECT_EQ(find(oldest, "USERSETTINGS")->FindField(QStringLiteral("ID")), nullptr);
    const auto at2007008 = StructureAtVersion(QStringLiteral("2007.008"));
    const TTableDef* details = find(at2007008, "USER_REPORTS_DETAIL");
    EXPECT_EQ(details->Fields[5].Name, QStringLiteral("TOTALSUM"));
    EXPECT_EQ(details->Fields[5].Size, 10);
    // A sub-step letter reads as the step before it.
    EXPECT_EQ(StructureAtVersion(QStringLiteral("2009.006a")).size(),
              StructureAtVersion(QStringLiteral("2009.005")).size());
    // The step list, the version a current database records, the company structure's version and the
    // banner's highest count all end at the same step; a partial index comes with a listed step.
    const QString last = UpgradeStepVersions().back();
    EXPECT_EQ(last, QLatin1String(CurrentStructureVersion));
    EXPECT_EQ(last, CompanyStructureVersion);
    EXPECT_EQ(UpgradeStepOrdinal(last), UpgradeMaxOrdinal);
    for (const TTableDef& t : CompanyTables())
        for (const TCompanyPartialIndex& p : CompanyPartialIndexes(t.Name))
            EXPECT_TRUE(UpgradeStepVersions().contains(p.Version)) << p.Name.toStdString();
}

TEST(OldUpgradeStructure, PatternCountsAndNextPaymentDates)
{
    EXPECT_EQ(CountPatternChars(QStringLiteral("#"), QStringLiteral("#1-#2+#3")), 3);
    EXPECT_EQ(CountPatternChars(QStringLiteral("#"), QStringLiteral("")), 0);
    EXPECT_EQ(CountPatternChars(QStringLiteral("ab"), QStringLiteral("abxab")), 4);
    EXPECT_EQ(CountPatternChars(QStringLiteral("A"), QStringLiteral("aA")), 1);
    struct TCase {
        int Day;
        QDate From;
        QDate Expected;
    } cases[] = {
        {15, {2014, 1, 14}, {2014, 1, 15}},  // day below the payment day: this month
        {15, {2014, 1, 15}, {2014, 2, 15}},  // equal: next month
        {31, {2014, 1, 31}, {2014, 2, 28}},  // clamped to February's last day
        {30, {2016, 1, 30}, {2016, 2, 29}},  // leap year
        {40, {2014, 3, 5}, {2014, 3, 31}},   // above 31 counts as 31
        {31, {2014, 12, 31}, {2015, 1, 31}}, // over the year's end
        {0, {2014, 3, 5}, {1900, 1, 1}},     // no payment day
        {65536 + 5, {2014, 3, 1}, {2014, 3, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalcNextPaymentDate(c.Day, QDateToDate(c.From)), c.Expected) << c.Day;
    EXPECT_EQ(CalcNextPaymentDate(5, 0.5), QDate(1900, 1, 1)); // the empty date
}

// Upgrades a database made at `from`, with a row in every table, to `to`: it ends with the
// structure given, `to` recorded, the database sound, and every seeded row still there.
void OldStepsCheckRun(OldStepsTest& t, const QString& from, const QString& to,
                      const std::vector<TTableDef>& expected)
{
    SCOPED_TRACE(("from \"" + from + "\" to " + to).toStdString());
    for (const QString& table : t.db.GetTableNames())
        t.db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(table)));
    t.MakeAt(from);
    t.SeedEveryTable();
    const auto before = t.RowCounts();
    t.Upgrade(from, to);
    const QStringList diff = t.Differences(expected);
    EXPECT_TRUE(diff.isEmpty()) << diff.join(u'\n').toStdString();
    // 2004.068 records nothing and 2008.006 the version before it.
    EXPECT_EQ(t.Version(), to == u"2004.068"   ? QStringLiteral("2004.067")
                           : to == u"2008.006" ? QStringLiteral("2008.005")
                                               : to);
    EXPECT_TRUE(t.db.IntegrityProblems().isEmpty());
    const auto after = t.RowCounts();
    // 2009.012 turns the stock moves up to the last archive date into balances and empties the
    // period archive with its register.
    const bool archiveEmptied = OldStepsNumber(from) < 2009012 && OldStepsNumber(to) >= 2009012;
    for (const auto& [table, count] : before) {
        if (archiveEmptied && (table.endsWith(QLatin1String("_ARCHIVE")) || table == u"ARCHIVES" ||
                               table == u"ARTICLES_IN" || table == u"ARTICLES_OUT"))
            continue;
        const auto it = after.find(table);
        if (it != after.end()) {
            EXPECT_GE(it->second, count) << table.toStdString();
        }
    }
}

// Every stored version ("" for none, each step's, the sub-steps of 2009.006 and the unlisted
// 2013.014), with a row in every table: the next step gives exactly the structure of its own
// version. With the newest version's structure being the company's, every older database thus
// reaches the company structure; the runs below check that whole way from a few of them.
TEST_P(OldStepsTest, EachStepTakesItsPredecessorsStructureToItsOwn)
{
    QStringList versions{QString()};
    versions << UpgradeStepVersions() << QStringLiteral("2009.006a") << QStringLiteral("2009.006b")
             << QStringLiteral("2009.006c") << QStringLiteral("2013.014");
    if (GetParam() == TCompanyEngine::Server) // a sample: each made database costs the server a second
        versions = QStringList{QString(),
                               QStringLiteral("2004.028"),
                               QStringLiteral("2005.012"),
                               QStringLiteral("2006.001"),
                               QStringLiteral("2007.005"),
                               QStringLiteral("2007.008"),
                               QStringLiteral("2009.005"),
                               QStringLiteral("2009.006a")};
    for (const QString& from : versions) {
        QString next;
        for (const QString& v : UpgradeStepVersions())
            if (next.isEmpty() && OldStepsNumber(v) > OldStepsNumber(from))
                next = v;
        if (!next.isEmpty() && FindUpgradeStep(next))
            OldStepsCheckRun(*this, from, next, StructureAtVersion(next));
    }
}

TEST_P(OldStepsTest, OlderDatabasesUpgradeToTheCompanyStructure)
{
    const QString newest = UpgradeStepVersions().back();
    for (const char* from : {"", "2006.014", "2009.006a", "2013.014"})
        OldStepsCheckRun(*this, QLatin1String(from), newest, CompanyTables());
}

// The n-th write failing inside a step of many statements leaves the database and its version as
// they were; the step then runs whole.
TEST_P(OldStepsTest, AFailingWriteLeavesTheStepUndone)
{
    MakeAt(QStringLiteral("2005.012"));
    db.Execute(QStringLiteral(
        "INSERT INTO TAXDECLARATION (ID, BatchID, \"month\", \"year\") VALUES (1, 5, 2, 2004)"));
    db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('a', 'b')"));
    ASSERT_TRUE(Differences(StructureAtVersion(QStringLiteral("2005.012"))).isEmpty());
    const QString shape = Shape();
    for (int n = 1;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            Upgrade(QStringLiteral("2005.012"), QStringLiteral("2006.001"));
        } catch (const EDatabaseError&) {
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(Version(), QStringLiteral("2005.012")) << n;
            EXPECT_EQ(Shape(), shape) << n;
            EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT \"month\" FROM TAXDECLARATION")).toInt(), 2)
                << n;
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, 3);
        break;
    }
    EXPECT_EQ(Version(), QStringLiteral("2006.001"));
    EXPECT_TRUE(Differences(StructureAtVersion(QStringLiteral("2006.001"))).isEmpty());
    EXPECT_EQ(db.ExecuteRows(QStringLiteral("SELECT STARTDATE, ENDDATE, DECLARATIONID FROM TAXDECLARATION"))
                  .front(),
              (QVariantList{QStringLiteral("2004-02-01"), QStringLiteral("2004-02-29"), 1}));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE ID IS NULL")).toInt(),
              0);
}

// The n-th write failing, for every n, inside steps of many statements (a rebuilt table, the
// four parts of 2009.006, the emptied archive) leaves the tables, their rows and the version as
// they were; the step then runs whole. A file the step removes stays until the step is committed.
TEST_P(OldStepsTest, EveryFailingWriteOfAStepLeavesItUndone)
{
    QTemporaryDir privateFolder;
    data.PrivateFolder = privateFolder.path();
    const QString grid = QDir(privateFolder.path()).filePath(QStringLiteral("grid_taxdeclaration.ini"));
    for (const char* stepText : {"2004.018", "2006.005", "2007.006", "2009.006", "2009.012"}) {
        const QString step = QLatin1String(stepText);
        QString from;
        for (const QString& v : UpgradeStepVersions())
            if (OldStepsNumber(v) < OldStepsNumber(step))
                from = v;
        SCOPED_TRACE(step.toStdString());
        for (const QString& t : db.GetTableNames())
            db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
        MakeAt(from);
        SeedEveryTable();
        QFile(grid).open(QIODevice::WriteOnly);
        const auto rows = RowCounts();
        ASSERT_TRUE(Differences(StructureAtVersion(from)).isEmpty());
        const QString shape = Shape();
        int n = 1;
        for (;; ++n) {
            TDatabase::FailNthWriteForTests(n);
            try {
                Upgrade(from, step);
            } catch (const EDatabaseError&) {
                TDatabase::FailNthWriteForTests(0);
                EXPECT_EQ(Version(), from) << n;
                EXPECT_EQ(Shape(), shape) << n;
                EXPECT_EQ(RowCounts(), rows) << n;
                EXPECT_TRUE(QFile::exists(grid)) << n;
                continue;
            }
            break;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, 1);
        EXPECT_EQ(Version(), step);
        EXPECT_EQ(QFile::exists(grid), step != u"2006.005");
    }
}

// A table that a step makes where it is missing, or rebuilds (a column widened, rows kept), gets the
// partial indexes due at the step's version, as a database made at that version has them: the open
// items are then found by their index, on this connection and on another workstation's. The n-th
// write failing leaves the structure, the rows and the version as they were before the step.
TEST_P(OldStepsTest, ATableAStepMakesOrRebuildsGetsThePartialIndexesOfItsVersion)
{
    const QString before = QStringLiteral("2014.019"), step = QStringLiteral("2014.020");
    const QString index = QStringLiteral("PAID_IDX_OPEN");
    MakeAt(step);
    EXPECT_TRUE(Differences(StructureAtVersion(step)).isEmpty()) << "made at its version";
    const TTableDef paid = *FindCompanyTable(QStringLiteral("PAID"));
    TTableDef widened = paid;
    for (TFieldDef& f : widened.Fields)
        if (f.Name == u"BILLNR")
            f.Size = 20;
    const struct {
        const char* Name;
        bool Missing;
        const TTableDef& Target;
    } cases[] = {{"made where missing", true, paid}, {"rebuilt with a column widened", false, widened}};
    struct TStandIn {
        QString Version;
        ~TStandIn() { UnregisterUpgradeStep(Version); }
    } standIn{step};
    const auto addItems = [&] {
        for (const double amount : {100.0, 99.99, 0.0})
            db.Execute(
                QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, PARTNERID, BILLNR) "
                               "VALUES ('2014-03-01', 1, 100, ?, 5, 'B-1')"),
                {amount});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& t : db.GetTableNames())
            db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
        MakeAt(before);
        ASSERT_TRUE(Differences(StructureAtVersion(before)).isEmpty()) << "no partial index yet";
        if (c.Missing)
            db.Execute(QStringLiteral("DROP TABLE PAID"));
        else
            addItems();
        const QString shape = Shape();
        const auto rows = RowCounts();
        // The step as one that brings the open items to a structure of its own.
        RegisterUpgradeStep(step, [&](TUpdateForm& form) {
            BringTableToStructure(form.Database(), c.Target, step);
            form.RunScript(step);
        });
        int n = 1;
        for (;; ++n) {
            TDatabase::FailNthWriteForTests(n);
            try {
                Upgrade(before, step);
            } catch (const EDatabaseError&) {
                TDatabase::FailNthWriteForTests(0);
                EXPECT_EQ(Version(), before) << n;
                EXPECT_EQ(Shape(), shape) << n;
                EXPECT_EQ(RowCounts(), rows) << n;
                continue;
            }
            break;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, 1);
        EXPECT_EQ(Version(), step);
        EXPECT_TRUE(CheckTable(db, c.Target).empty());
        EXPECT_TRUE(db.IndexNames(QStringLiteral("PAID")).contains(index, Qt::CaseInsensitive));
        if (c.Missing)
            addItems();
        TDatabase other;
        Connect(other);
        for (TDatabase* workstation : {&db, &other}) {
            const auto [plan, open] = OpenItemsAndTheirPlan(*workstation, 5);
            EXPECT_TRUE(plan.contains(index, Qt::CaseInsensitive)) << plan.toStdString();
            EXPECT_EQ(open, (QStringList{QStringLiteral("99.99"), QStringLiteral("0")}));
        }
    }
}

// A program killed at any moment of an upgrade leaves the database at the version of its last
// committed step, in exactly that version's structure; the next start goes on from there to the end.
TEST_P(OldStepsTest, AKilledUpgradeStopsAtAWholeStepAndTheNextOneFinishes)
{
    QTemporaryDir privateFolder;
    data.PrivateFolder = privateFolder.path();
    const QString to = QStringLiteral("2009.012");
    QString from;
    for (const QString& v : UpgradeStepVersions())
        if (OldStepsNumber(v) < OldStepsNumber(QStringLiteral("2009.006")))
            from = v;
    const auto remake = [&] {
        for (const QString& t : db.GetTableNames())
            db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
        MakeAt(from);
        SeedEveryTable();
    };
    remake();
    // How long the whole run takes here sets the range the kills fall in.
    QElapsedTimer timer;
    timer.start();
    {
        TDatabase mine; // a program's own start: its connection, then the steps
        Connect(mine);
        const TDataOn onMine(data, mine);
        TUpdateForm form(data, mine);
        for (const QString& v : UpgradeStepVersions())
            if (OldStepsNumber(v) > OldStepsNumber(from) && OldStepsNumber(v) <= OldStepsNumber(to))
                RunUpgradeStep(mine, form, v);
    }
    const qint64 spanUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);
    ASSERT_EQ(Version(), to);
    const auto rowsWhole = RowCounts();

    std::mt19937 random(96);
    // Each trial on the server rebuilds a database of a hundred tables: fewer there.
    const int trials = GetParam() == TCompanyEngine::Server ? 3 : 6;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        remake();
        ASSERT_TRUE(RunAndKillChild(
            [&] {
                TDatabase mine;
                Connect(mine);
                const TDataOn onMine(data, mine);
                TUpdateForm form(data, mine);
                for (const QString& v : UpgradeStepVersions())
                    if (OldStepsNumber(v) > OldStepsNumber(from) && OldStepsNumber(v) <= OldStepsNumber(to))
                        RunUpgradeStep(mine, form, v);
            },
            random, int(spanUs * 2)));

        // The test's own connection sees what another program opening the company would.
        db.Close();
        Connect(db);
        const QString reached = Version();
        EXPECT_GE(OldStepsNumber(reached), OldStepsNumber(from));
        EXPECT_LE(OldStepsNumber(reached), OldStepsNumber(to));
        EXPECT_TRUE(Differences(StructureAtVersion(reached)).isEmpty())
            << reached.toStdString() << ": "
            << Differences(StructureAtVersion(reached)).join(u'\n').toStdString();
        Upgrade(reached, to);
        EXPECT_EQ(Version(), to);
        EXPECT_TRUE(Differences(StructureAtVersion(to)).isEmpty());
        EXPECT_EQ(RowCounts(), rowsWhole) << reached.toStdString();
    }
}

// A report line's total moves to the end of its table, widened, keeping its text; default
// accounts 7 and 8 start as 5 and 6 unless 7 is there, 8 then staying as it is.
TEST_P(OldStepsTest, WidenedColumnsKeepTheirTextsAndDefaultAccountsStayWhereSet)
{
    MakeAt(QStringLiteral("2006.008"));
    SetUserSetting(db, QStringLiteral("default-accounts-5"), QStringLiteral("55"));
    SetUserSetting(db, QStringLiteral("default-accounts-6"), QStringLiteral("66"));
    Upgrade(QStringLiteral("2006.008"), QStringLiteral("2007.008"));
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("default-accounts-7")), QStringLiteral("55"));
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("default-accounts-8")), QStringLiteral("66"));
    db.Execute(
        QStringLiteral("INSERT INTO USER_REPORTS_DETAIL (PARENT_ID, TOTALSUM) VALUES (3, '1234567890')"));
    Upgrade(QStringLiteral("2007.008"), QStringLiteral("2007.009"));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT TOTALSUM FROM USER_REPORTS_DETAIL WHERE PARENT_ID = 3"))
                  .toString(),
              QStringLiteral("1234567890"));
    const auto columns = db.GetColumns(QStringLiteral("USER_REPORTS_DETAIL"));
    EXPECT_EQ(columns.back().Name.toUpper(), QStringLiteral("TOTALSUM"));
    EXPECT_EQ(columns.back().Size, 16);

    for (const QString& t : db.GetTableNames())
        db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
    MakeAt(QStringLiteral("2006.008"));
    SetUserSetting(db, QStringLiteral("default-accounts-5"), QStringLiteral("55"));
    SetUserSetting(db, QStringLiteral("default-accounts-7"), QStringLiteral("77"));
    Upgrade(QStringLiteral("2006.008"), QStringLiteral("2006.009"));
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("default-accounts-7")), QStringLiteral("77"));
    EXPECT_EQ(db.ExecuteScalar(
                    QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'default-accounts-8'"))
                  .toInt(),
              0);
}

// A country for the steps that look at it, for as long as the object lives.
struct TOldStepsCountry {
    explicit TOldStepsCountry(const char* code)
    {
        if (!Localization)
            Own = std::make_unique<TLocalization>();
        Saved = Localization->Country;
        Localization->Country = QLatin1String(code);
    }
    ~TOldStepsCountry() { Localization->Country = Saved; }
    std::unique_ptr<TLocalization> Own;
    QString Saved;
};

// An inventory item's invoice line with n entries, none linked: of 6 the 3rd and 4th (by NR) are
// its stock entries, of 4 all are, of 5 or 1 none is. Archived lines know only multiples of 3.
TEST_P(OldStepsTest, InvoiceLinesOfInventoryItemsFindTheirStockEntries)
{
    MakeAt(QStringLiteral("2007.002"));
    struct TCase {
        int Entries;
        QString Linked; // NRs that get the line's id
    } cases[] = {{6, "3 4"}, {4, "1 2 3 4"}, {5, ""}, {1, ""}, {3, "2 3"}};
    int line = 100;
    for (const auto& c : cases) {
        ++line;
        db.Execute(QStringLiteral("INSERT INTO INVOICES (ID, BATCHID) VALUES (?, ?)"), {line, line});
        db.Execute(
            QStringLiteral(
                "INSERT INTO INVOICEDETAILS (ID, INVOICEID, ENTRYID, ARTICLETYPEID) VALUES (?, ?, ?, 1)"),
            {line, line, line * 10});
        for (int nr = c.Entries; nr >= 1; --nr) // stored out of order: NR decides
            db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, DETAILID) VALUES (?, ?, ?)"),
                       {line, nr, line * 10});
    }
    db.Execute(QStringLiteral(
        "INSERT INTO INVOICEDETAILS_ARCHIVE (ID, ENTRYID, ARTICLETYPEID) VALUES (900, 9000, 1)"));
    for (int nr = 1; nr <= 4; ++nr)
        db.Execute(
            QStringLiteral("INSERT INTO ENTRIES_ARCHIVE (BATCHID, NR, ID, DETAILID) VALUES (9, ?, ?, 9000)"),
            {nr, 9000 + nr});
    Upgrade(QStringLiteral("2007.002"), QStringLiteral("2007.005"));
    line = 100;
    for (const auto& c : cases) {
        ++line;
        QStringList linked;
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral(
                     "SELECT NR FROM ENTRIES WHERE BATCHID = ? AND INVOICE_INVENTORY = ? ORDER BY NR"),
                 {line, line}))
            linked << r[0].toString();
        EXPECT_EQ(linked.join(u' '), c.Linked) << c.Entries << " entries";
    }
    EXPECT_EQ(
        db.ExecuteScalar(
              QStringLiteral("SELECT COUNT(*) FROM ENTRIES_ARCHIVE WHERE INVOICE_INVENTORY IS NOT NULL"))
            .toInt(),
        0);
}

// A stock issue's line without a division takes the division of its account's debit entry (1 when
// there is none, or it is empty or 0); its entry pair is marked only when the loss account follows.
TEST_P(OldStepsTest, StockIssueLinesAndTheirEntryPairs)
{
    MakeAt(QStringLiteral("2007.003"));
    db.Execute(QStringLiteral("INSERT INTO ARTICLES (ID, LOSSACCOUNTID) VALUES (5, 60)"));
    struct TCase {
        int Doc;
        QVariant EntryDivision; // division of the debit entry on account 40; invalid: no entry
        int Expected;
    } cases[] = {{1, 7, 7}, {2, QVariant(), 1}, {3, 0, 1}};
    for (const auto& c : cases) {
        db.Execute(QStringLiteral("INSERT INTO INVENTORY (ID, TYPEID, BATCHID) VALUES (?, 2, ?)"),
                   {c.Doc, c.Doc});
        db.Execute(
            QStringLiteral(
                "INSERT INTO INVENTORYDETAILS (INVENTORYID, ID, ARTICLEID, ACCOUNTID) VALUES (?, ?, 5, "
                "40)"),
            {c.Doc, c.Doc});
        if (c.EntryDivision.isValid())
            db.Execute(
                QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ID, ACCOUNTID, DIVISIONID, DEBIT, CREDIT) "
                               "VALUES (?, 1, ?, 40, ?, 10, 0)"),
                {c.Doc, c.Doc * 10, c.EntryDivision});
    }
    // Document 1's pair: the stock entry (division 7) and, next by ID, the loss account's entry.
    db.Execute(QStringLiteral(
        "INSERT INTO ENTRIES (BATCHID, NR, ID, ACCOUNTID, DEBIT, CREDIT) VALUES (1, 2, 11, 60, 0, "
        "10)"));
    Upgrade(QStringLiteral("2007.003"), QStringLiteral("2007.004"));
    for (const auto& c : cases)
        EXPECT_EQ(
            db.ExecuteScalar(QStringLiteral("SELECT DIVISIONID FROM INVENTORYDETAILS WHERE INVENTORYID = ?"),
                             {c.Doc})
                .toInt(),
            c.Expected)
            << c.Doc;
    EXPECT_EQ(
        db.ExecuteRows(QStringLiteral("SELECT ID, INVENTORY_ACCOUNTID, INVENTORY_DIVISIONID, INVENTORY FROM "
                                      "ENTRIES WHERE INVENTORY IS NOT NULL ORDER BY ID")),
        (std::vector<QVariantList>{{10, 40, 7, 60}, {11, 40, 7, 60}}));
}

// The depreciation period from the latest run; settings rows only where missing.
TEST_P(OldStepsTest, DepreciationPeriodAndSettingsOnlyWhereMissing)
{
    struct TCase {
        const char* Start;
        const char* End;
        const char* Period;
    } cases[] = {{"2006-07-01", "2006-09-30", "3"},
                 {"2006-01-01", "2006-12-31", "12"},
                 {"2006-05-01", "2006-05-31", "1"},
                 {"2006-05-01", "2006-06-30", "1"},
                 {"2006-11-01", "2007-01-31", "3"}};
    for (const auto& c : cases) {
        for (const QString& t : db.GetTableNames())
            db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
        MakeAt(QStringLiteral("2007.015"));
        db.Execute(QStringLiteral(
            "INSERT INTO AMORT (ID, PERIODSTART, PERIODEND) VALUES (1, '2000-01-01', '2000-03-31')"));
        db.Execute(QStringLiteral("INSERT INTO AMORT (ID, PERIODSTART, PERIODEND) VALUES (2, ?, ?)"),
                   {QLatin1String(c.Start), QLatin1String(c.End)});
        Upgrade(QStringLiteral("2007.015"), QStringLiteral("2007.016"));
        EXPECT_EQ(GetUserSetting(db, QStringLiteral("amort_period")), QLatin1String(c.Period)) << c.Start;
    }
    for (const QString& t : db.GetTableNames())
        db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
    MakeAt(QStringLiteral("2006.010"));
    SetUserSetting(db, QStringLiteral("last-backup"), QStringLiteral("01.02.2006"));
    SetUserSetting(db, QStringLiteral("default-EUR"), QStringLiteral("-"));
    Upgrade(QStringLiteral("2006.010"), QStringLiteral("2006.013"));
    const auto count = [&](const char* name) {
        return db
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = ?"),
                           {QLatin1String(name)})
            .toInt();
    };
    EXPECT_EQ(count("last-backup"), 1);
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("last-backup")), QStringLiteral("01.02.2006"));
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("default-EUR")), QStringLiteral("-"));
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("backupdays")), QStringLiteral("7"));
    EXPECT_EQ(count("last_used_version"), 1);
}

// Transaction codes: " PR" steps aside, the tax declaration's code by country, its setting kept.
TEST_P(OldStepsTest, SystemTransactionCodes)
{
    struct TCase {
        const char* Country;
        bool HasPr;
        bool HasSetting;
        const char* Code;
    } cases[] = {{"EE", true, false, " KD"}, {"FI", false, false, " TD"}, {"EE", false, true, " KD"}};
    for (const auto& c : cases) {
        TOldStepsCountry country(c.Country);
        for (const QString& t : db.GetTableNames())
            db.Execute(QStringLiteral("DROP TABLE %1").arg(QuoteName(t)));
        MakeAt(QStringLiteral("2007.010"));
        if (c.HasPr)
            db.Execute(QStringLiteral("INSERT INTO BATCHCODES (ID, CODE, NAME) VALUES (20, 'PR', 'Own')"));
        if (c.HasSetting)
            SetUserSetting(db, QStringLiteral("taxdeclaration-batchcodeid"), QStringLiteral("99"));
        Upgrade(QStringLiteral("2007.010"), QStringLiteral("2007.017"));
        const auto codes = [&](const char* code) {
            return db
                .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE CODE = ?"),
                               {QLatin1String(code)})
                .toInt();
        };
        EXPECT_EQ(codes("PR"), c.HasPr ? 0 : 1) << c.Country;
        EXPECT_EQ(codes(" PR"), c.HasPr ? 1 : 0);
        EXPECT_EQ(codes(c.Code), 1);
        const QString id = db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM BATCHCODES WHERE CODE = ?"),
                                            {QLatin1String(c.Code)})
                               .toString();
        EXPECT_EQ(GetUserSetting(db, QStringLiteral("taxdeclaration-batchcodeid")),
                  c.HasSetting ? QStringLiteral("99") : id);
    }
}

// Two stock items: receipts of 5 (also archived) and issues of 2 by the end of March 2008, one of
// 1 after it.
void OldStepsSeedStockMoves(TDatabase& db)
{
    for (const char* sql :
         {"INSERT INTO ARTICLES (ID, TYPEID) VALUES (1, 1)",
          "INSERT INTO ARTICLES (ID, TYPEID) VALUES (2, 1)",
          "INSERT INTO ARTICLES_IN (ARTICLEID, DOCUMENTDATE, QUANTITY, LSUM) VALUES (1, '2008-01-05', 5, 50)",
          "INSERT INTO ARTICLES_IN_ARCHIVE (ARTICLEID, DOCUMENTDATE, QUANTITY, LSUM) VALUES (1, "
          "'2008-01-05', 5, 50)",
          "INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTDATE, QUANTITY, LSUM) VALUES (1, '2008-03-31', -2, "
          "-20)",
          "INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTDATE, QUANTITY, LSUM) VALUES (1, '2008-04-01', 1, "
          "10)"})
        db.Execute(QLatin1String(sql));
}

// The archive of closed periods: without one nothing changes; with one, stock moves up to its last
// date become balances and the archive with its register goes.
TEST_P(OldStepsTest, StockBalancesAtTheLastArchiveDate)
{
    MakeAt(QStringLiteral("2009.011"));
    OldStepsSeedStockMoves(db);
    Upgrade(QStringLiteral("2009.011"), QStringLiteral("2009.012"));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_OUT")).toInt(), 2)
        << "no archive";
    EXPECT_TRUE(db.ExecuteScalar(QStringLiteral("SELECT BALANCEDATE FROM ARTICLES WHERE ID = 1")).isNull());

    for (const QString& t : db.GetTableNames())
        db.Execute(QStringLiteral("DELETE FROM %1").arg(QuoteName(t)));
    SetUserSetting(db, QStringLiteral("database-version"), QStringLiteral("2009.011"));
    OldStepsSeedStockMoves(db);
    db.Execute(
        QStringLiteral("INSERT INTO ARCHIVES (PERIODSTART, PERIODEND) VALUES ('2008-01-01', '2008-03-31')"));
    db.Execute(QStringLiteral("INSERT INTO BATCHES_ARCHIVE (ARCHIVEID, ID) VALUES (1, 1)"));
    db.Execute(QStringLiteral("INSERT INTO BATCHES (ID, MODULEID) VALUES (1, 'A')"));
    Upgrade(QStringLiteral("2009.011"), QStringLiteral("2009.012"));
    // Receipts and archived receipts of equal totals both count.
    EXPECT_EQ(db.ExecuteRows(QStringLiteral(
                  "SELECT ID, BALANCEDATE, BALANCEQUANTITY, BALANCESUM FROM ARTICLES ORDER BY ID")),
              (std::vector<QVariantList>{{1, QStringLiteral("2008-03-31"), 8.0, 80.0},
                                         {2, QStringLiteral("2008-03-31"), 0.0, 0.0}}));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_OUT")).toInt(), 1);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES_IN")).toInt(), 0);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES_ARCHIVE")).toInt(), 0);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARCHIVES")).toInt(), 0);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT MODULEID FROM BATCHES")).toString(),
              QStringLiteral("P"));
}

// The balance sheet's layout: #0-#7 becomes a line of its own with line 7's accounts, line 7 goes
// and #5+#7 elsewhere names the new line; #0-#3-#4 becomes #3+#4 and #1-#2 becomes #1+#2.
TEST_P(OldStepsTest, BalanceSheetLayoutAddsItsLinesOnly)
{
    MakeAt(QStringLiteral("2012.011"));
    const char* const lines[][3] = {{"1", "7", nullptr},    {"2", "N", "#0-#7"}, {"3", "S", "#5+#7"},
                                    {"4", "T", "#0-#3-#4"}, {"5", "U", "#1-#2"}, {"6", "V", "#70+#7"},
                                    {"7", "70", nullptr}};
    for (const auto& l : lines)
        db.Execute(
            QStringLiteral(
                "INSERT INTO REPORTDESCS (REPORTID, ID, NR, FORMULA, TYPEID) VALUES (0, ?, ?, ?, 3)"),
            {QLatin1String(l[0]), QLatin1String(l[1]), l[2] ? QVariant(QLatin1String(l[2])) : QVariant()});
    db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, REPORTDESCID) VALUES (30, 1)"));
    Upgrade(QStringLiteral("2012.011"), QStringLiteral("2012.012"));
    EXPECT_EQ(db.ExecuteRows(QStringLiteral("SELECT ID, FORMULA, TYPEID FROM REPORTDESCS ORDER BY ID")),
              (std::vector<QVariantList>{{2, QString(), 2},
                                         {3, QStringLiteral("#5+#N"), 3},
                                         {4, QStringLiteral("#3+#4"), 3},
                                         {5, QStringLiteral("#1+#2"), 3},
                                         {6, QStringLiteral("#70+#N"), 3},
                                         {7, QVariant(), 3}}));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT REPORTDESCID FROM ACCOUNTS WHERE ID = 30")).toInt(), 2);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM REPORTDESCS WHERE ID = 1")).toInt(), 0);
}

// A contract's next payment date from its payment day and next issue date.
TEST_P(OldStepsTest, ContractsNextPaymentDates)
{
    MakeAt(QStringLiteral("2014.006"));
    struct TCase {
        int Day;
        QVariant Issue;
        const char* Expected;
    } cases[] = {
        {15, QStringLiteral("2014-03-10"), "2014-03-15"}, {15, QStringLiteral("2014-03-15"), "2014-04-15"},
        {15, QStringLiteral("2014-03-20"), "2014-04-15"}, {31, QStringLiteral("2014-02-05"), "2014-02-28"},
        {0, QStringLiteral("2014-02-05"), "1900-01-01"},  {15, QVariant(), "1900-01-01"}};
    int id = 0;
    for (const auto& c : cases)
        db.Execute(QStringLiteral("INSERT INTO CONTRACTS (ID, PAYMENTDAY, NEXTISSUEDATE) VALUES (?, ?, ?)"),
                   {++id, c.Day, c.Issue});
    Upgrade(QStringLiteral("2014.006"), QStringLiteral("2014.007"));
    id = 0;
    for (const auto& c : cases)
        EXPECT_EQ(
            db.ExecuteScalar(QStringLiteral("SELECT NEXTPAYMENTDATE FROM CONTRACTS WHERE ID = ?"), {++id})
                .toString()
                .left(10),
            QLatin1String(c.Expected))
            << c.Day;
}

INSTANTIATE_TEST_SUITE_P(Engines, OldStepsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
