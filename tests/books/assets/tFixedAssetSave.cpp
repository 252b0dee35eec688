// The fixed assets' writes on both engines: the runs a change marks stale, on a fixture of three
// quarterly runs; the card's Save read again under its claims (a name, a deleted asset, the run
// copy another workstation wrote); Delete by the sum of the run lines; every write whose n-th write
// fails; and two workstations saving new assets of one name at once.

#include "assets/uAmortTables.h"
#include "assets/uFixedAssets.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRegisterSaves.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace fixed_asset_save_test {

// Three runs of 2026: Q1 (1), Q2 (2), Q3 (3). The lathe is held by Q1 and Q3, the van by Q2 only.
class FixedAssetSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // The base may skip the test, so the check after it has to come before the first use of
        // the database.
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        Db().ExecuteScript(QStringLiteral(
            "DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; DELETE FROM FAssetGroups;"));
        Lathe = Insert(QStringLiteral("Lathe"), QStringLiteral("2026-01-01"));
        Van = Insert(QStringLiteral("Van"), QStringLiteral("2026-04-01"));
        const char* runs[][2] = {
            {"2026-01-01", "2026-03-31"}, {"2026-04-01", "2026-06-30"}, {"2026-07-01", "2026-09-30"}};
        // The runs get fixed IDs 1 to 3, so that the tests can name them in text such as "1,3".
        // LastPeriodID links each to the run before it: -1 for the first, then 1 and 2.
        for (int k = 0; k < 3; ++k)
            Db().Execute(
                QStringLiteral("INSERT INTO AMORT (ID, PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, "
                               "BATCHID, BATCHINFO, NOTOK) VALUES (?, ?, ?, ?, 0, 0, ' ', '-')"),
                {k + 1, QLatin1String(runs[k][0]), QLatin1String(runs[k][1]), k == 0 ? -1 : k});
        // The lathe has no line in the second run. That gap tells apart marking the runs that hold
        // an asset (1,3) from marking every run from a date on (1,2,3).
        Line(1, Lathe, 30);
        Line(2, Van, 40);
        Line(3, Lathe, 30);
    }
    // Writes the row directly, past the checks and marks of SaveFixedAsset, so the fixture starts
    // with no stale run.
    int Insert(const QString& name, const QString& start)
    {
        Db().Execute(QStringLiteral("INSERT INTO FASSETS (NAME, PRICE, PRICESTART, START, LASTAMORT) "
                                    "VALUES (?, 1200, 0, ?, 'x')"),
                     {name, start});
        return int(Db().LastInsertId());
    }
    void Line(int run, int asset, double sum)
    {
        Db().Execute(
            QStringLiteral(
                "INSERT INTO AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, PRICE) VALUES (?, ?, ?, 1200)"),
            {run, asset, sum});
    }
    // The marked run IDs in ascending order joined by commas, or an empty text when no run is
    // marked.
    QString Marked()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT ID FROM AMORT WHERE NOTOK = 'X' ORDER BY ID"))
            .join(u',');
    }
    // Assets, run marks and run lines as one list, to compare before and after a write that must
    // change nothing. The ORDER BY clauses keep equal contents in equal order on both engines. A
    // column takes part in the comparison only if it is selected here.
    QStringList Snapshot()
    {
        return RowsAsText(
                   Db(), QStringLiteral("SELECT ID, NAME, PRICE, PRICESTART, START, \"END\", NOTES, GROUPID, "
                                        "LASTAMORT FROM FASSETS ORDER BY ID")) +
               RowsAsText(Db(), QStringLiteral("SELECT ID, NOTOK FROM AMORT ORDER BY ID")) +
               RowsAsText(
                   Db(),
                   QStringLiteral(
                       "SELECT AMORTID, ASSETID, PERIODSUM FROM AMORTDETAIL ORDER BY AMORTID, ASSETID"));
    }
    // Names no group, which Save accepts because SetUp has emptied the groups table. With a group
    // in the fixture it would be refused.
    TAssetValues NewAsset(const QString& name, QDate start)
    {
        TAssetValues v;
        v.Name = name;
        v.Price = 500;
        v.Start = start;
        return v;
    }
    // Upper case removes differences in how the engines report names, while the order of the
    // columns still counts.
    QString ColumnsOf(const QString& table) { return Db().GetFieldNames(table).join(u',').toUpper(); }
    int Lathe = 0, Van = 0;
};

TEST_P(FixedAssetSaveTest, MarksTheRunsEachChangeMakesStale)
{
    const QDate none;
    struct TCase {
        const char* Name;
        TAssetRunMarks Marks;
        const char* Marked;
    };
    // Every case is about the lathe, whose lines are in runs 1 and 3. The flags are given by hand,
    // so MarkStaleRuns is tested apart from the check that normally sets them.
    const auto marks = [&](bool isNew, QDate start, QDate openingStart, QDate end, QDate openingEnd,
                           bool cost, bool startChanged, bool written) {
        TAssetRunMarks m;
        m.AssetId = Lathe;
        m.IsNew = isNew;
        m.Start = start;
        m.OpeningStart = openingStart;
        m.End = end;
        m.OpeningEnd = openingEnd;
        m.CostChanged = cost;
        m.StartChanged = startChanged;
        m.WrittenOffChanged = written;
        return m;
    };
    // A new asset marks runs ending on or after its start: 30 June gives 2,3 and 30 March gives
    // all three. A changed cost marks only the runs holding the asset. A write-off on 15 March
    // leaves out run 2, which has no lathe line, but moving the write-off from 31 March to 30 June
    // marks run 2 just because the asset now belongs there. A write-off on 1 July spares run 3,
    // which starts that day.
    const TCase cases[] = {
        {"new asset after every run", marks(true, QDate(2026, 10, 1), none, none, none, false, false, false),
         ""},
        {"new asset on a run's last day",
         marks(true, QDate(2026, 6, 30), none, none, none, false, false, false), "2,3"},
        {"new asset a day before a run's end",
         marks(true, QDate(2026, 3, 30), none, none, none, false, false, false), "1,2,3"},
        {"start moved later",
         marks(false, QDate(2026, 8, 1), QDate(2026, 7, 5), none, none, false, true, false), "3"},
        {"start moved earlier",
         marks(false, QDate(2026, 3, 31), QDate(2026, 7, 5), none, none, false, true, false), "1,2,3"},
        {"cost changed", marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), none, none, true, false, false),
         "1,3"},
        {"written off inside a run",
         marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 3, 15), none, false, false, true),
         "3"},
        {"written off earlier than before",
         marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 6, 30), QDate(2026, 9, 30), false,
               false, true),
         "3"},
        {"written off on the start of a run",
         marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 7, 1), none, false, false, true), ""},
        {"31 March to 30 June",
         marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), QDate(2026, 6, 30), QDate(2026, 3, 31), false,
               false, true),
         "2"},
        {"write-off removed",
         marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), none, QDate(2026, 6, 30), false, false, true),
         "3"},
        {"notes only", marks(false, QDate(2026, 1, 1), QDate(2026, 1, 1), none, none, false, false, false),
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the marks of the case before, which would otherwise be counted in this one.
        Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-'"));
        MarkStaleRuns(Db(), c.Marks);
        EXPECT_EQ(Marked(), QLatin1String(c.Marked));
    }
    Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-'"));
    // Goes by the lines alone, with no dates: the van has one line, in run 2.
    MarkRunsOfAsset(Db(), Van);
    EXPECT_EQ(Marked(), QStringLiteral("2"));
}

TEST_P(FixedAssetSaveTest, SaveReadsAgainWritesTheCardsFieldsAndMarksInOneUnit)
{
    // A new asset is written at Save only, and marks the runs from its start.
    TAssetValues fresh = NewAsset(QStringLiteral("Bob's press"), QDate(2026, 9, 30));
    // 30 September is the last day of the latest run, so the first call comes back with a
    // question. The count of 2 below shows that nothing was written while it was open.
    TAssetSaveCheck c = SaveFixedAsset(Db(), fresh, {}, {});
    ASSERT_EQ(c.Question, TAssetQuestion::StartsInRuns);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM FASSETS")).toInt(), 2);
    TAssetSaveAnswers yes;
    yes.Answer(c.Question, true);
    c = SaveFixedAsset(Db(), fresh, {}, yes);
    ASSERT_TRUE(c.MayWrite());
    // The returned values are those of the written row: they carry its new ID and the name with
    // the apostrophe turned into a space.
    EXPECT_GT(c.Values.Id, 0);
    EXPECT_EQ(c.Values.Name, QStringLiteral("Bob s press"));
    EXPECT_EQ(Marked(), QStringLiteral("3"));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT NAME FROM FASSETS WHERE ID = ?"), {c.Values.Id}).toString(),
        QStringLiteral("Bob s press"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT PRICESTART FROM FASSETS WHERE ID = ?"), {c.Values.Id})
                  .toDouble(),
              0.0);

    // Its own name is no other asset's; another's is, read again at Save.
    TAssetCard lathe = LoadFixedAsset(Db(), Lathe);
    // Taken before the edits, because Save compares the card with it to find what changed. The
    // later saves in this test use the same opening.
    const TAssetOpening opening = OpeningOf(lathe.Values);
    lathe.Values.Notes = QStringLiteral("hall 2");
    // Removes the mark left by saving the new asset, so that the empty result below proves that a
    // change of notes marks no run.
    Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-'"));
    EXPECT_TRUE(SaveFixedAsset(Db(), lathe.Values, opening, {}).MayWrite());
    EXPECT_EQ(Marked(), QString());
    TAssetValues renamed = lathe.Values;
    renamed.Name = QStringLiteral("Van");
    const QStringList before = Snapshot();
    EXPECT_EQ(SaveFixedAsset(Db(), renamed, opening, {}).Refusal, QLatin1String(AssetText::NameTaken));
    EXPECT_EQ(Snapshot(), before);

    // Another workstation's run copied its line into the card meanwhile: the card leaves the copy be.
    TDatabase other;
    // A second connection to the same company plays the other workstation.
    company->Connect(other);
    other.Execute(QStringLiteral("UPDATE FASSETS SET LASTAMORT = '01.07.26 - 30.09.26', VALUEAFTER = 1140, "
                                 "PERIODSUM = 30, ASSETACCOUNTID = 12 WHERE ID = ?"),
                  {Lathe});
    // The card was loaded before the other workstation wrote and is not loaded again. The row must
    // end with the new price of 1300 beside the four columns written over there, so Save may not
    // write those columns from the card.
    lathe.Values.Price = 1300;
    TAssetSaveAnswers keep;
    // Answered in advance, so that a single call goes through to the write.
    keep.Answer(TAssetQuestion::KeepCostChange, true);
    c = SaveFixedAsset(Db(), lathe.Values, opening, keep);
    ASSERT_TRUE(c.MayWrite());
    EXPECT_TRUE(c.CostChanged);
    EXPECT_EQ(Marked(), QStringLiteral("1,3"));
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT PRICE, LASTAMORT, VALUEAFTER, PERIODSUM, ASSETACCOUNTID "
                                        "FROM FASSETS WHERE ID = ?"),
                         {Lathe}),
              QStringList{QStringLiteral("1300|01.07.26 - 30.09.26|1140|30|12")});

    // Deleted meanwhile: refused, not written again.
    other.Execute(QStringLiteral("DELETE FROM FASSETS WHERE ID = ?"), {Lathe});
    // A taken name comes back in the check's Refusal, but a deleted asset is raised as an
    // exception, so a caller has to handle both ways.
    EXPECT_EQ(RefusalOf([&] { SaveFixedAsset(Db(), lathe.Values, opening, keep); }),
              QLatin1String(AssetText::Deleted));
    EXPECT_FALSE(Db().ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS WHERE ID = ?"), {Lathe}).isValid());
    other.Close();

    // A text past its column is refused naming the field, nothing cut.
    TAssetValues longName = NewAsset(QString(51, QLatin1Char('n')), QDate(2026, 10, 1));
    // One character over the limit of 50. The start on 1 October lies after every run, so no
    // question comes up before the length is looked at.
    EXPECT_EQ(RefusalOf([&] { SaveFixedAsset(Db(), longName, {}, {}); }),
              QStringLiteral("Description can hold at most 50 characters"));
}

TEST_P(FixedAssetSaveTest, DeleteGoesWithItsLinesOnlyWhenTheyChargeNothing)
{
    // The lathe's lines add up to 30 + 30 = 60, so it still carries depreciation.
    EXPECT_EQ(AssetDeleteRefusal(Db(), Lathe), QLatin1String(AssetText::ActiveDepreciations));
    const QStringList before = Snapshot();
    // Delete applies the rule itself, so it holds for a caller that did not ask AssetDeleteRefusal
    // first.
    EXPECT_EQ(RefusalOf([&] { DeleteFixedAsset(Db(), Lathe); }),
              QLatin1String(AssetText::ActiveDepreciations));
    EXPECT_EQ(Snapshot(), before);
    // Lines that cancel out to the cent, as binary sums do not: 0.1 + 0.2 - 0.3.
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = 0.1 WHERE AMORTID = 1"));
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = 0.2 WHERE AMORTID = 3"));
    // Gives the lathe a line in run 2, beside the van's. From here on an update of run 2 must name
    // the asset too, or it would change the van's line.
    Line(2, Lathe, -0.3);
    EXPECT_EQ(AssetDeleteRefusal(Db(), Lathe), QString());
    // 0.1 + 0.2 - 0.29 leaves 0.01, and a single cent is enough to refuse. Going back to -0.3
    // makes the sum zero again.
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = -0.29 WHERE AMORTID = 2 AND ASSETID = ?"),
                 {Lathe});
    EXPECT_EQ(AssetDeleteRefusal(Db(), Lathe), QLatin1String(AssetText::ActiveDepreciations));
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = -0.3 WHERE AMORTID = 2 AND ASSETID = ?"),
                 {Lathe});
    // The lathe's three lines go with it, and the van's line in the shared run 2 stays.
    DeleteFixedAsset(Db(), Lathe);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ASSETID FROM AMORTDETAIL")),
              QStringList{QString::number(Van)});
    // The row is already gone, so a second Delete is refused with the text for a deleted asset
    // instead of passing silently.
    EXPECT_EQ(RefusalOf([&] { DeleteFixedAsset(Db(), Lathe); }), QLatin1String(AssetText::Deleted));
    // An asset never depreciated goes at once.
    const int fresh = Insert(QStringLiteral("Desk"), QStringLiteral("2026-10-01"));
    DeleteFixedAsset(Db(), fresh);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM FASSETS")).toInt(), 1);
}

TEST_P(FixedAssetSaveTest, EachFailingWriteLeavesTheBooksAsTheyWere)
{
    TAssetCard lathe = LoadFixedAsset(Db(), Lathe);
    const TAssetOpening opening = OpeningOf(lathe.Values);
    TAssetValues edited = lathe.Values;
    // A new cost makes the save mark runs 1 and 3 as well as write the asset's row, so there is
    // more than one write that can fail. The write-off on 30 September is the latest run's end,
    // the earliest date that is not refused.
    edited.Price = 1500;
    edited.End = QDate(2026, 9, 30);
    TAssetSaveAnswers keep;
    keep.Answer(TAssetQuestion::KeepCostChange, true);
    // Brings the van's sum to zero so that Delete is allowed, yet keeps the line, so Delete has to
    // remove both the line and the asset.
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = 0 WHERE ASSETID = ?"), {Van});
    ExpectEachFailingWriteLeavesRows(
        Db(), [&] { return Snapshot(); },
        {{"new",
          [&] {
              // The start on 1 March lies inside the first run. The true answers the question this
              // raises, since without it the save would stop before its first write and test
              // nothing. All three runs are then due to be marked.
              SaveFixedAsset(Db(), NewAsset(QStringLiteral("Press"), QDate(2026, 3, 1)), {}, {true, {}, {}});
          }},
         {"edit", [&] { SaveFixedAsset(Db(), edited, opening, keep); }},
         {"delete", [&] { DeleteFixedAsset(Db(), Van); }}});
}

TEST_P(FixedAssetSaveTest, TwoWorkstationsSavingOneNewNameGetOneRow)
{
    ExpectOneOfTwoSavesAtOnce(
        Db(), [&](TDatabase& db) { company->Connect(db); },
        [&](TDatabase& db, int) {
            // The start after the latest run keeps questions away, so the name is all that can
            // hold up either save.
            const TAssetSaveCheck c =
                SaveFixedAsset(db, NewAsset(QStringLiteral("Crane"), QDate(2026, 10, 1)), {}, {});
            // The save that loses gets its refusal as a return value. It is thrown here so that it
            // counts as a failed save and not as a second success.
            if (!c.MayWrite())
                throw EDatabaseError(c.Refusal);
            return c.Values.Id;
        },
        QStringLiteral("SELECT COUNT(*) FROM FASSETS WHERE NAME = 'Crane'"));
}

TEST_P(FixedAssetSaveTest, RunTablesAndTheirMemoryCopies)
{
    // A line written without AUTO_ID takes its ID there, its lasting identity.
    Db().Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID, PERIODSUM) VALUES (3, ?, 0)"),
                 {Van});
    // SetUp gave run 3 a line of the lathe only, so this reads exactly the row just inserted.
    const QVariantList ids =
        Db().ExecuteRows(
                QStringLiteral("SELECT ID, AUTO_ID FROM AMORTDETAIL WHERE AMORTID = 3 AND ASSETID = ?"),
                {Van})
            .front();
    EXPECT_EQ(ids[0].toInt(), ids[1].toInt());
    // Compares the full list, so an added, missing or moved column fails here.
    EXPECT_EQ(ColumnsOf(QStringLiteral("AMORT")),
              QStringLiteral("ID,PERIODSTART,PERIODEND,LASTPERIODID,TOTALSUM,"
                             "BATCHID,BATCHINFO,NOTOK"));

    // Creates the memory copies that the next statements fill. The second call, further down,
    // shows that with true it also empties them.
    PrepareAmortWorkingTables(Db(), true);
    Db().Execute(QStringLiteral("INSERT INTO memory.MAMORT (ID, PeriodStart, PeriodEnd, NOTOK) VALUES (-1, "
                                "'2026-10-01', '2026-12-31', '-')"));
    Db().Execute(
        QStringLiteral("INSERT INTO memory.MAMORTDETAIL (AMORTID, ASSETID, PRICE) VALUES (-1, ?, 1000)"),
        {Lathe});
    Db().Execute(
        QStringLiteral("INSERT INTO memory.MAMORTDETAIL (AMORTID, ASSETID, PRICE) VALUES (-1, 999, 10)"));
    // Fills lookupPrice from the asset's own card and leaves the line's PRICE alone: the lathe's
    // line keeps 1000 and gets 1200 beside it. No asset has ID 999, so that line's lookupPrice
    // stays null.
    RefreshAmortLookupPrices(Db());
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral(
                             "SELECT ASSETID, PRICE, lookupPrice FROM memory.MAMORTDETAIL ORDER BY ASSETID")),
        (QStringList{QStringLiteral("%1|1000|1200").arg(Lathe), QStringLiteral("999|10|<null>")}));
    // The copy has the columns of AMORTDETAIL in the same order, with the lookup price last. A
    // column added to one table must be added to the other.
    EXPECT_EQ(ColumnsOf(QStringLiteral("memory.MAMORTDETAIL")),
              ColumnsOf(QStringLiteral("AMORTDETAIL")) + ",LOOKUPPRICE");
    PrepareAmortWorkingTables(Db(), true);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MAMORTDETAIL")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MAMORT")).toInt(), 0);
}

// Runs every test of the fixture once on the file engine and once on the server, so an expected
// text has to hold on both.
INSTANTIATE_TEST_SUITE_P(Engines, FixedAssetSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace fixed_asset_save_test
