#include "maintenance/uArchiveTables.h"

#include "app/uCompanySchema.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/maintenance/tArchiveFixture.h"
#include "tests/support/tKilledChild.h"

#include <random>

namespace {

// Live columns whose twin column a structure step still has to add; each is dropped on the way out
// and comes back at its default.
const QStringList ArchiveTablesPending = {};

QVariant ArchiveTablesValue(const TColumnInfo& c, int i)
{
    switch (c.DataType) {
    case ftFloat:
    case ftCurrency:
        return 12.25 + i;
    case ftString:
        return (QStringLiteral("v%1").arg(i) + QString(c.Size, QLatin1Char('x'))).left(std::max(c.Size, 1));
    case ftMemo:
        return QStringLiteral("memo %1").arg(i);
    case ftBoolean:
        return 1;
    case ftDate:
        return QStringLiteral("2014-05-06");
    case ftDateTime:
        return QStringLiteral("2014-05-06 10:11:12.000");
    case ftTime:
        return QStringLiteral("10:11:12.000");
    case ftBlob:
    case ftGraphic:
        return QByteArray("blob");
    default:
        return 700 + i;
    }
}

QString ArchiveTablesText(const std::vector<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

// Every column a live table has, its twin has too, at least as wide: a value moved out comes back
// whole. PAID2's own columns are left out: its items stay in PAID2 (ISARCHIVED marks them).
TEST(ArchiveTwins, EveryLiveColumnHasItsTwinAtLeastAsWide)
{
    QStringList missing;
    for (const TArchiveTwin& twin : ArchiveTwins()) {
        const TTableDef* live = FindCompanyTable(QLatin1String(twin.Live));
        const TTableDef* archive = FindCompanyTable(QLatin1String(twin.Archive));
        ASSERT_TRUE(live && archive) << twin.Live;
        for (const QString& own : {QStringLiteral("TABLEID"), QStringLiteral("ARCHIVEID")})
            EXPECT_TRUE(archive->FindField(own)) << twin.Archive;
        for (const TFieldDef& f : live->Fields) {
            const TFieldDef* a = archive->FindField(f.Name);
            if (!a) {
                missing << QStringLiteral("%1.%2").arg(QLatin1String(twin.Live), f.Name.toUpper());
                continue;
            }
            const bool sameKind =
                a->DataType == f.DataType || (f.DataType == ftAutoInc && a->DataType == ftInteger);
            EXPECT_TRUE(sameKind) << twin.Archive << "." << f.Name.toStdString();
            if (f.DataType == ftString) {
                EXPECT_GE(a->Size, f.Size) << twin.Archive << "." << f.Name.toStdString();
            }
        }
    }
    EXPECT_EQ(missing, ArchiveTablesPending);
    EXPECT_EQ(ArchiveTwins().size(), 13u);
}

using ArchiveTablesTest = ArchiveBooksTest;

// Each kind of row goes out and comes back as it was: its own key (the stock rows' Autoinc, which
// ARTICLES_USAGE names) and every other column the twin shares, the archive's id on the twin row.
TEST_P(ArchiveTablesTest, EachKindOfRowComesBackAsItWent)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    for (const TArchiveTwin& twin : ArchiveTwins()) {
        SCOPED_TRACE(twin.Live);
        const std::vector<TColumnInfo> columns = Db().GetColumns(QLatin1String(twin.Live));
        QStringList names, marks;
        QVariantList values;
        QVariant key;
        for (size_t i = 0; i < columns.size(); ++i) {
            names << QuoteName(columns[i].Name);
            marks << QStringLiteral("?");
            values << ArchiveTablesValue(columns[i], int(i));
            if (columns[i].Name.compare(QLatin1String(twin.Key), Qt::CaseInsensitive) == 0)
                key = values.back();
        }
        ASSERT_TRUE(key.isValid());
        Db().Execute(
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(QLatin1String(twin.Live), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values);
        const QStringList shared = ArchiveSharedColumns(Db(), twin);
        QStringList quoted;
        for (const QString& c : shared)
            quoted << QuoteName(c);
        for (const TColumnInfo& c : columns)
            if (!shared.contains(c.Name, Qt::CaseInsensitive)) {
                EXPECT_TRUE(ArchiveTablesPending.contains(QLatin1String(twin.Live) + QLatin1Char('.') +
                                                          c.Name.toUpper()))
                    << c.Name.toStdString();
            }
        const QString where = QuoteName(QLatin1String(twin.Key)) + QStringLiteral(" = ?");
        const auto read = [&](const char* table, const QString& extra = {}) {
            return ArchiveTablesText(
                Db().ExecuteRows(QStringLiteral("select %1 from %2 where %3%4")
                                     .arg(quoted.join(QLatin1Char(',')), QLatin1String(table), where, extra),
                                 {key}));
        };
        const QString original = read(twin.Live);

        EXPECT_EQ(MoveRowsToArchive(Db(), twin, archive, where, {key}), 1);
        EXPECT_EQ(read(twin.Archive, QStringLiteral(" and ARCHIVEID = %1").arg(archive)), original);
        EXPECT_EQ(read(twin.Live), QString());

        EXPECT_EQ(MoveRowsFromArchive(Db(), twin, archive, where, {key}), 1);
        EXPECT_EQ(read(twin.Live), original);
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(twin.Archive)))
                .toInt(),
            0);
    }
}

// A row that is gone (a document's batch or open item deleted meanwhile) is skipped: no twin row of
// defaults stands for it. The other archive's rows are left where they are.
TEST_P(ArchiveTablesTest, MissingRowIsSkippedAndOtherArchivesStay)
{
    const TArchiveTwin& batches = *FindArchiveTwin(QStringLiteral("batches"));
    const TArchiveTwin& paid = *FindArchiveTwin(QStringLiteral("PAID"));
    const int first = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"), eur);
    const int second = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"), usd);
    EXPECT_EQ(CopyRowsToArchive(Db(), batches, first, QStringLiteral("ID = ?"), {4242}), 0);
    EXPECT_EQ(CopyRowsToArchive(Db(), paid, first, QStringLiteral("ID = ?"), {4242}), 0);
    EXPECT_EQ(Scalar("select count(*) from BATCHES_ARCHIVE").toInt(), 0);
    EXPECT_EQ(Scalar("select count(*) from PAID_ARCHIVE").toInt(), 0);

    const int a = Inserted("insert into BATCHES (NR, MODULEID, CURRENCYID) values (1, 'P', ?)", {eur});
    const int b = Inserted("insert into BATCHES (NR, MODULEID, CURRENCYID) values (2, 'P', ?)", {usd});
    EXPECT_EQ(MoveRowsToArchive(Db(), batches, first, QStringLiteral("ID = ?"), {a}), 1);
    EXPECT_EQ(MoveRowsToArchive(Db(), batches, second, QStringLiteral("ID = ?"), {b}), 1);
    // The first archive's move back takes its own row only, whatever the condition matches.
    EXPECT_EQ(MoveRowsFromArchive(Db(), batches, first, QStringLiteral("1 = 1")), 1);
    EXPECT_EQ(Scalar("select ID from BATCHES").toInt(), a);
    EXPECT_EQ(Scalar("select ID from BATCHES_ARCHIVE where ARCHIVEID = ?", {second}).toInt(), b);
    EXPECT_EQ(Scalar("select count(*) from BATCHES_ARCHIVE").toInt(), 1);
}

// A live column that the twin lacks (added to the live table after the twin was made) is dropped
// without an error.
TEST_P(ArchiveTablesTest, LiveColumnTheTwinLacksIsDropped)
{
    Exec("alter table SEXPENSES add EXTRACOLUMN INTEGER");
    const int id = Inserted("insert into SEXPENSES (SUMMA, EXTRACOLUMN, DOCUMENTID) values (5.5, 9, 3)");
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    const TArchiveTwin& twin = *FindArchiveTwin(QStringLiteral("SEXPENSES"));
    EXPECT_FALSE(
        ArchiveSharedColumns(Db(), twin).contains(QStringLiteral("EXTRACOLUMN"), Qt::CaseInsensitive));
    EXPECT_EQ(MoveRowsToArchive(Db(), twin, archive, QStringLiteral("ID = ?"), {id}), 1);
    EXPECT_EQ(Scalar("select SUMMA from SEXPENSES_ARCHIVE where ID = ?", {id}).toDouble(), 5.5);
    EXPECT_EQ(MoveRowsFromArchive(Db(), twin, archive, QStringLiteral("ID = ?"), {id}), 1);
    EXPECT_TRUE(Scalar("select EXTRACOLUMN from SEXPENSES where ID = ?", {id}).isNull());
}

// The flag over the whole table: a journal obligation whose transaction is archived, and a tax
// collector's item that an archived payment line settles, are marked; every other row is cleared,
// a wrongly set flag included. After the move back nothing is marked.
TEST_P(ArchiveTablesTest, Paid2FlagMarksArchivedObligationsAndTaxCollectorItems)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    Exec("insert into BATCHES_ARCHIVE (ARCHIVEID, ID, NR) values (?, 51, 1)", {archive});
    Exec("insert into BATCHES (ID, NR) values (52, 2)");
    const auto item = [&](const char* module, int parent, int flag) {
        return Inserted("insert into PAID2 (MODULE, PARENTID, TOTALSUM, ISARCHIVED) values (?, ?, 10, ?)",
                        {module ? QVariant(QLatin1String(module)) : QVariant(), parent, flag});
    };
    struct Case {
        const char* Name;
        int Id;
        int Expected;
    };
    const int taxItem = item("T", 0, 0);
    const int liveTaxItem = item("T", 0, 1);
    const int invoiceLineItem = item(nullptr, 0, 0);
    Exec("insert into PAYMENTDETAILS_ARCHIVE (ARCHIVEID, PAYMENTID, ID, PAIDID, MODULEID, SUMMA) values "
         "(?, 1, 1, ?, 'T', 10), (?, 1, 2, ?, 'I', 10)",
         {archive, taxItem, archive, invoiceLineItem});
    Exec("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, MODULEID, SUMMA) values (2, ?, 'T', 10)",
         {liveTaxItem});
    const std::vector<Case> cases = {
        {"obligation of an archived transaction", item("P", 51, 0), 1},
        {"obligation of a live transaction, flag wrongly set", item("P", 52, 1), 0},
        {"other module under an archived transaction", item("X", 51, 0), 0},
        {"no module, no parent", item(nullptr, 0, 1), 0},
        {"tax collector's item of an archived payment line", taxItem, 1},
        {"tax collector's item of a live payment line", liveTaxItem, 0},
        {"item named by an archived invoice line", invoiceLineItem, 0},
    };
    RecomputePaid2Archived(Db());
    for (const Case& c : cases)
        EXPECT_EQ(Scalar("select ISARCHIVED from PAID2 where ID = ?", {c.Id}).toInt(), c.Expected) << c.Name;

    Exec("delete from BATCHES_ARCHIVE");
    Exec("delete from PAYMENTDETAILS_ARCHIVE");
    RecomputePaid2Archived(Db());
    EXPECT_EQ(Scalar("select count(*) from PAID2 where ISARCHIVED <> 0").toInt(), 0);
}

// The n-th write failing, for every n, leaves the flags as they were.
TEST_P(ArchiveTablesTest, FailedRecomputeLeavesTheFlags)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    Exec("insert into BATCHES_ARCHIVE (ARCHIVEID, ID, NR) values (?, 51, 1)", {archive});
    Exec("insert into PAID2 (MODULE, PARENTID, ISARCHIVED) values ('P', 51, 0), ('P', 52, 1), ('P', 51, 0)");
    const QStringList before = Rows({QStringLiteral("PAID2")});
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            RecomputePaid2Archived(Db());
            break;
        } catch (const EDatabaseError&) {
            EXPECT_EQ(Rows({QStringLiteral("PAID2")}), before) << n;
        }
    }
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GT(n, 2);
    EXPECT_EQ(Scalar("select count(*) from PAID2 where ISARCHIVED <> 0").toInt(), 2);
}

// A program killed at any point while it recomputes leaves every flag as before or every flag as
// after: the recompute clears the table's flags before it sets them again.
TEST_P(ArchiveTablesTest, KilledRecomputeLeavesTheFlagsBeforeOrAfter)
{
    const int archive = AddArchive(QStringLiteral("2014-03-01"), QStringLiteral("2014-03-31"));
    Exec("insert into BATCHES_ARCHIVE (ARCHIVEID, ID, NR) values (?, 51, 1)", {archive});
    constexpr int half = 1500;
    {
        TTransaction unit(Db());
        for (int i = 0; i < half; ++i)
            Exec("insert into PAID2 (MODULE, PARENTID, ISARCHIVED) values ('P', 51, 0), ('P', 52, 1)");
        unit.Commit();
    }
    const auto flagged = [](TDatabase& db, int parent) {
        return db
            .ExecuteScalar(
                QStringLiteral("select count(*) from PAID2 where PARENTID = ? and ISARCHIVED <> 0"), {parent})
            .toInt();
    };
    std::mt19937 random(114);
    bool after = false;
    for (int trial = 0; trial < 5 && !after; ++trial) {
        ASSERT_TRUE(RunAndKillChild(
            [&] {
                TDatabase db;
                company->Connect(db);
                RecomputePaid2Archived(db);
            },
            random, 40000));

        TDatabase db;
        company->Connect(db);
        const int archived = flagged(db, 51), live = flagged(db, 52);
        after = archived == half;
        EXPECT_TRUE((archived == 0 && live == half) || (archived == half && live == 0))
            << trial << ": " << archived << " archived and " << live << " live items flagged";
        db.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveTablesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
