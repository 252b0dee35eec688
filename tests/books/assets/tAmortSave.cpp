// Depreciation runs written on both engines: New, Edit, Save and Delete with the company-wide edit
// lock, the posting (one batch per run, kept through re-saves), later runs re-chained, the asset
// cards, the project and cost-centre split rows, each write failing in turn, and two workstations.

#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "assets/uAmortSave.h"
#include "assets/uAmortTables.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "tests/support/tRegisterSaves.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace amort_save_test {

// A fixed clock lets the tests decide how old a lock looks by shifting one side's clock, with no
// waiting.
const QDateTime AmortSaveT0(QDate(2014, 6, 1), QTime(10, 0), Qt::UTC);

// The helpers follow the window's order: New or Edit takes the lock and fills the memory copy, the
// test changes lines there, Save writes them to the books, and the test releases the lock. What
// New or Edit returned is kept in Begun, since Save needs part of it. Tests compare tables as
// text, often through Books, which takes in everything a run writes.
class AmortSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses the database.
        if (IsSkipped())
            return;
        // INUSE holds the edit locks, and a leftover row would refuse the first New. With
        // amort-batchcodeid gone the first save has to settle its batch code itself.
        Db().ExecuteScript(QStringLiteral(
            "DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; DELETE FROM FAssetGroups; "
            "DELETE FROM PERIODS; DELETE FROM ENTRIES; DELETE FROM BATCHES; DELETE FROM SPROJECTS; "
            "DELETE FROM SEXPENSES; DELETE FROM PROJECTS; DELETE FROM EXPENSES; DELETE FROM INUSE; "
            "DELETE FROM USERSETTINGS WHERE NAME IN ('amort_period', 'amort-batchcodeid');"));
        // Only 2014 is open, so a run past December needs a year added by the test.
        Db().Execute(QStringLiteral("INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2014-01-01', "
                                    "'2014-12-31', 1)"));
        Db().Execute(
            QStringLiteral("INSERT INTO FAssetGroups (ID, COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, "
                           "METHODID) VALUES (7, 61, 62, 63, 1)"));
        Context.User = QStringLiteral("anna");
        Context.BaseCurrencyId = 1;
        // The lock keeps a pointer to this connection, so it must not outlive it; TearDown drops
        // it before the base closes the company.
        Lock = std::make_unique<TDocumentLock>(QLatin1String(LockKind::Depreciation), &Db());
        Lock->Locks.Clock = [] { return AmortSaveT0; };
        // The split tables in memory can outlive a test, and rows left there could be taken for
        // this test's own splits.
        DropAmortSplitMemory(Db());
    }
    void TearDown() override
    {
        Lock.reset();
        EngineCompanyTest::TearDown();
    }
    // The default price gives 1200 x 20 % / 12 = 20 a month, the charge behind most totals below.
    int Asset(const QString& name, const char* start = "2014-01-01", double price = 1200)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (NAME, PRICE, PRICESTART, START, GROUPID, FIRSTPERCENT) "
                           "VALUES (?, ?, 0, ?, 7, 20)"),
            {name, price, QLatin1String(start)});
        return int(Db().LastInsertId());
    }
    // The highest id counts as the latest run, which holds because the tests make their runs in
    // order of period. With no runs MAX is NULL and the result is 0.
    int Latest() { return Db().ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM AMORT")).toInt(); }
    // Begun is replaced even when New is refused, so a Save after that would work from the refused
    // attempt.
    TAmortBegin New()
    {
        const TAmortBegin b = BeginNewAmortRun(Db(), Context, *Lock, Latest());
        Begun = b;
        IsNew = true;
        return b;
    }
    TAmortBegin Edit(int run)
    {
        const TAmortBegin b = BeginEditAmortRun(Db(), Context, *Lock, run);
        Begun = b;
        IsNew = false;
        return b;
    }
    // The run's id comes from the lock, so Save must follow New or Edit while the lock is held.
    // The lock is still there afterwards and each test releases it.
    TAmortSaveResult Save()
    {
        return SaveAmortRun(Db(), Context,
                            {IsNew, Lock->DocumentId(), Begun.NoQualifyingAssets, Begun.HeaderRed});
    }
    // New and Save, the lock let go after.
    int SavedNewRun()
    {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(New().Refusal, QString());
        const TAmortSaveResult r = Save();
        EXPECT_EQ(r.Refusal, QString());
        Lock->Release();
        return r.RunId;
    }
    // Gives 0 when the asset has no line in the memory copy.
    int MemoryId(int asset)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MAMORTDETAIL WHERE ASSETID = ?"), {asset})
            .toInt();
    }
    // The line editor: a typed amount for the asset's line.
    void Typed(int asset, double amount)
    {
        Db().Execute(
            QStringLiteral("UPDATE memory.MAMORTDETAIL SET METHODID = 2, PERIODSUM = ? WHERE ASSETID = ?"),
            {amount, asset});
        // The line must be calculated after the update: that is what caps the amount and sets the
        // value after, for example 1200 - 50 = 1150.
        CalcAmortMemoryLine(Db(), MemoryId(asset));
    }
    // The split dialog confirmed with these percents, the line's state set as the window does.
    void Split(bool projects, int asset, const std::vector<double>& percents)
    {
        // The shares are worked out from the line as it is now, so Typed has to come before Split.
        const TAmortLine l = AmortMemoryLine(Db(), MemoryId(asset));
        const TAllocationRequest r = AmortSplitRequest(Db(), l, projects, IsNew);
        std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
        // The shorter list ends the loop: percents beyond the offered rows are ignored, and rows
        // without a percent keep what they were offered.
        for (size_t k = 0; k < rows.size() && k < percents.size(); ++k)
            RecalcAllocationRow(rows[k], TAllocationColumn::Percent, percents[k], r.Line());
        UpdateWorkingRows(Db(), projects, rows);
        // The confirmed shares are kept under the line's AutoId, which is not the memory ID used
        // to find the line.
        CommitAllocation(Db(), projects, SplitModule::Depreciation, l.AutoId);
        // Project shares are negative, such as -60.006 and -40.004, while the line's column holds
        // the amount as positive, here 100.01.
        Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET %1 = ? WHERE ID = ?")
                         .arg(projects ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
                     {std::abs(AllocationTotals(rows).Amount), l.Id});
    }
    // A table name can't be bound as a parameter, so it is put into the text. A null end date
    // leaves the project or cost centre open.
    int Register(const char* table, const char* code, const char* ended = nullptr)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (CODE, NAME, ENDED) VALUES (?, ?, ?)").arg(QLatin1String(table)),
            {QLatin1String(code), QLatin1String(code), ended ? QVariant(QLatin1String(ended)) : QVariant()});
        return int(Db().LastInsertId());
    }
    // The order by batch and number fixes each entry's place in the list, so a test can pick one
    // by its index.
    QStringList Entries()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT NR, ACCOUNTID, DIVISIONID, DEBIT, CREDIT, DETAILID FROM "
                                         "ENTRIES ORDER BY BATCHID, NR"));
    }
    // A snapshot of all that a save or delete may change: runs, lines, cards, batches, entries,
    // splits and batch codes. Ids are included for most of them, so rows deleted and written again
    // under new ids count as a change. Lock rows are not in it, and tests that care count INUSE
    // themselves.
    QStringList Books()
    {
        return RowsAsText(
                   Db(), QStringLiteral("SELECT ID, PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, BATCHID, "
                                        "BATCHINFO, NOTOK FROM AMORT ORDER BY ID")) +
               RowsAsText(Db(), QStringLiteral("SELECT AMORTID, ASSETID, VALUEBEFORE, PERIODSUM, VALUEAFTER, "
                                               "FIRSTID, PROJECTSUM, EXPENSESUM FROM AMORTDETAIL ORDER BY "
                                               "AMORTID, ASSETID")) +
               RowsAsText(Db(), QStringLiteral(
                                    "SELECT ID, PRICE, LASTAMORT, LASTAMORTDATE, VALUEBEFORE, VALUEAFTER, "
                                    "METHODID, PERIODSUM, LOSSACCOUNTID FROM FASSETS ORDER BY ID")) +
               RowsAsText(Db(), QStringLiteral(
                                    "SELECT ID, BATCHCODEID, NR, DATE, MODULEID FROM BATCHES ORDER BY ID")) +
               Entries() +
               RowsAsText(
                   Db(), QStringLiteral("SELECT DETAILID, ENTRYID, GROUPID, SUMMA, DOCUMENTID FROM SPROJECTS "
                                        "ORDER BY ID")) +
               RowsAsText(Db(), QStringLiteral(
                                    "SELECT DETAILID, ENTRYID, GROUPID, SUMMA FROM SEXPENSES ORDER BY ID")) +
               RowsAsText(Db(), QStringLiteral("SELECT ID, CODE FROM BATCHCODES ORDER BY ID"));
    }
    // LASTAMORT is stored as display text, so the expected text is built with the same date
    // formatting and does not depend on one fixed format.
    QString DateText(int y, int m, int d) { return DateToStr(EncodeDate(y, m, d)); }
    TAmortContext Context;
    std::unique_ptr<TDocumentLock> Lock;
    TAmortBegin Begun;
    bool IsNew = false;
};

TEST_P(AmortSaveTest, PostsOneBatchOfTwoEntriesPerGroupAndKeepsItThroughResaves)
{
    int a[4];
    for (int k = 0; k < 4; ++k)
        a[k] = Asset(QStringLiteral("Asset %1").arg(k));
    ASSERT_EQ(New().Refusal, QString());
    // With no earlier run the period starts in the month of the earliest asset start, January.
    const TAmortRunHeader header = AmortMemoryRun(Db());
    EXPECT_EQ(header.Start, QDate(2014, 1, 1));
    EXPECT_EQ(header.End, QDate(2014, 1, 31));
    // Three lines in department 2, one without; all on expense 61 and accumulated 62.
    for (int k = 0; k < 3; ++k)
        Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET DIVISIONID = 2 WHERE ASSETID = ?"),
                     {a[k]});
    const TAmortSaveResult saved = Save();
    ASSERT_TRUE(saved.Saved()) << saved.Refusal.toStdString();
    Lock->Release();

    // Read again at each call, so the ids from before and after the re-save can be compared.
    const auto firstIds = [&] {
        return RowsAsText(Db(), QStringLiteral("SELECT FIRSTID FROM AMORTDETAIL ORDER BY ASSETID"));
    };
    const QStringList first = firstIds();
    ASSERT_EQ(first.size(), 4);
    // Lines are grouped by department and accounts: three of 20 give a debit of 60 in department
    // 2, and the line without a department gives 20 in department 1. Credits go to department 1 in
    // both groups. A debit's DETAILID is the lowest FIRSTID of its group; a credit's is 0.
    EXPECT_EQ(Entries(),
              (QStringList{QStringLiteral("1|61|2|60|0|") + first[0], QStringLiteral("2|62|1|0|60|0"),
                           QStringLiteral("3|61|1|20|0|") + first[3], QStringLiteral("4|62|1|0|20|0")}));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE FIRSTID <> ID")).toInt(),
              0);
    // The save stores the id of its batch code in this setting, which SetUp had removed.
    const QString code = GetUserSetting(Db(), QStringLiteral("amort-batchcodeid"));
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT CODE, NAME, ISDELETED FROM BATCHCODES WHERE ID = ?"), {code}),
        QStringList{QStringLiteral(" FA|Fixed Asset Depreciation|0")});
    // The batch total is 80, one side of the entries, not the 160 of debit and credit together.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT BATCHCODEID, NR, DOCUMENT, MODULEID, CURRENCYON, ISDELETED, "
                                        "CURRENCYRATE, TOTALSUM FROM BATCHES")),
        QStringList{code + QStringLiteral("|1|1|V|0|0|1|80")});
    // BATCHINFO is the code, a dash and the number. The code itself begins with a space, so the
    // text does too.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT LastPeriodID, TOTALSUM, BATCHINFO, NOTOK FROM AMORT")),
              QStringList{QStringLiteral("-1|80| FA - 1|-")});
    // At its first save a line takes its own AUTO_ID as FIRSTID. Later saves keep that value, so
    // whatever points to the line still finds it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM AMORTDETAIL WHERE FIRSTID <> AUTO_ID"))
                  .toInt(),
              0);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT LASTAMORT, LASTAMORTDATE, VALUEBEFORE, VALUEAFTER, METHODID, "
                                        "LOSSACCOUNTID FROM FASSETS WHERE ID = ?"),
                         {a[0]}),
              QStringList{DateText(2014, 1, 1) + QStringLiteral(" - ") + DateText(2014, 1, 31) +
                          QStringLiteral("|2014-01-31|1200|1180|1|61")});

    // A re-save keeps the batch's id and number and the lines' FIRSTID; its entries are written anew.
    const QString batch = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHES")).toString();
    ASSERT_EQ(Edit(saved.RunId).Refusal, QString());
    // This asset is the one without a department, so the change shows in the third entry alone: 30
    // in place of 20, and a total of 60 + 30 = 90.
    Typed(a[3], 30);
    ASSERT_TRUE(Save().Saved());
    Lock->Release();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ID, NR FROM BATCHES")),
              QStringList{batch + QStringLiteral("|1")});
    EXPECT_EQ(firstIds(), first);
    EXPECT_EQ(Entries()[2], QStringLiteral("3|61|1|30|0|") + first[3]);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT TOTALSUM FROM AMORT")).toDouble(), 90.0);

    // The next run carries the lines on and takes the next number of the code.
    SavedNewRun();
    // The new run gets number 2, which shows that the re-save in between used up no number.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT BATCHCODEID, NR FROM BATCHES ORDER BY ID")),
              (QStringList{code + QStringLiteral("|1"), code + QStringLiteral("|2")}));
    // The typed 30 is repeated in the next run, from 1200 - 30 = 1170. The department stays empty
    // on the line, although its entry was posted to department 1.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT VALUEBEFORE, PERIODSUM, DIVISIONID FROM AMORTDETAIL WHERE "
                                        "ASSETID = ? ORDER BY AMORTID"),
                         {a[3]}),
              (QStringList{QStringLiteral("1200|30|<null>"), QStringLiteral("1170|30|<null>")}));
}

// Every line of a new run (carried from the last run or entering for its first depreciation) and of
// a stored run opened again shows its asset's price as it is now.
TEST_P(AmortSaveTest, TheLinesShowTheirAssetsPriceNow)
{
    const int carried = Asset(QStringLiteral("Carried"));
    const int jan = SavedNewRun();
    // It starts after the January run, so it comes in through the asset list and not as a carried
    // line.
    Asset(QStringLiteral("Entering"), "2014-02-01", 900);
    // The January line was saved at 1200, so a price copied from that line would differ from the
    // card's 1500.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICE = 1500 WHERE ID = ?"), {carried});
    // NULL <> 1500 is NULL and not true, so a missing price has to be counted by its own test.
    const QString differing = QStringLiteral(
        "SELECT COUNT(*) FROM memory.MAMORTDETAIL m LEFT JOIN FASSETS f ON f.ID = m.ASSETID WHERE "
        "m.lookupPrice IS NULL OR m.lookupPrice <> f.PRICE");
    ASSERT_EQ(New().Refusal, QString());
    // Makes sure there are lines to compare, since an empty table would also give no differences.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MAMORTDETAIL")).toInt(), 2);
    EXPECT_EQ(Db().ExecuteScalar(differing).toInt(), 0);
    // The new run is given up without a save, so only January is stored when it is opened next.
    Lock->Release();
    ASSERT_EQ(Edit(jan).Refusal, QString());
    EXPECT_EQ(Db().ExecuteScalar(differing).toInt(), 0);
}

TEST_P(AmortSaveTest, ADepreciationToStartAboveTheCostChargesNothing)
{
    // Older books hold assets whose depreciation to start exceeds the cost (1,000 against 1,200),
    // straight-line and proportional; beside them an asset charging 15,000 x 20 % / 12 = 250.00.
    Db().Execute(QStringLiteral(
        "INSERT INTO FAssetGroups (ID, COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, METHODID) "
        "VALUES (8, 61, 62, 63, 3)"));
    const int sound = Asset(QStringLiteral("Press"), "2014-01-01", 15000);
    const int straight = Asset(QStringLiteral("Van"), "2014-01-01", 1000);
    const int proportional = Asset(QStringLiteral("Shed"), "2014-01-01", 1000);
    // The value before is cost less depreciation to start: 1000 - 1200 = -200.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICESTART = 1200 WHERE ID IN (?, ?)"),
                 {straight, proportional});
    // An asset takes its method from its group at its first depreciation, so the group has to
    // change before the first run.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET GROUPID = 8 WHERE ID = ?"), {proportional});
    // Two runs, because the first builds the lines from the assets and the second carries them on;
    // neither may charge a line below zero.
    SavedNewRun();
    SavedNewRun();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ASSETID, VALUEBEFORE, PERIODSUM, VALUEAFTER FROM "
                                              "AMORTDETAIL ORDER BY AMORTID, ASSETID")),
              (QStringList{QStringLiteral("%1|15000|250|14750").arg(sound),
                           QStringLiteral("%1|-200|0|-200").arg(straight),
                           QStringLiteral("%1|-200|0|-200").arg(proportional),
                           QStringLiteral("%1|14750|250|14500").arg(sound),
                           QStringLiteral("%1|-200|0|-200").arg(straight),
                           QStringLiteral("%1|-200|0|-200").arg(proportional)}));
    // Each total is the press's 250 alone. Had the lines at -200 been capped at their value before
    // without a floor of 0, each would have charged -200.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TOTALSUM FROM AMORT ORDER BY ID")),
              (QStringList{QStringLiteral("250"), QStringLiteral("250")}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TOTALSUM FROM BATCHES ORDER BY ID")),
              (QStringList{QStringLiteral("250"), QStringLiteral("250")}));
    // A charge below zero would be posted as a negative debit and credit.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE DEBIT < 0 OR CREDIT < 0"))
                  .toInt(),
              0);
}

TEST_P(AmortSaveTest, AnOlderRunRewritesLaterRunsAndDeleteSetsTheCardsBack)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    const int van = Asset(QStringLiteral("Van"));
    const int jan = SavedNewRun();
    // It starts in February, so only the second run holds it and deleting that run leaves its card
    // with no run at all.
    const int press = Asset(QStringLiteral("Press"), "2014-02-01");
    const int feb = SavedNewRun();

    ASSERT_EQ(Edit(jan).Refusal, QString());
    // February is already saved, so this change to January has to pass through it: 1200 - 50 =
    // 1150, and February's kept charge of 20 gives 1130.
    Typed(lathe, 50);
    ASSERT_TRUE(Save().Saved());
    Lock->Release();
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT AMORTID, VALUEBEFORE, PERIODSUM, VALUEAFTER FROM AMORTDETAIL "
                                        "WHERE ASSETID = ? ORDER BY AMORTID"),
                         {lathe}),
              (QStringList{QStringLiteral("%1|1200|50|1150").arg(jan),
                           QStringLiteral("%1|1150|20|1130").arg(feb)}));
    // Only the cards whose latest run it is take the older run's line; the lathe's follows its
    // re-chained latest line.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT ID, LASTAMORTDATE, VALUEAFTER, METHODID, PERIODSUM FROM "
                                        "FASSETS ORDER BY ID")),
        (QStringList{QStringLiteral("%1|2014-02-28|1130|1|20").arg(lathe),
                     QStringLiteral("%1|2014-02-28|1160|1|20").arg(van),
                     QStringLiteral("%1|2014-02-28|1180|1|20").arg(press)}));

    // Asking and deleting are separate calls. The delete checks again for itself, so calling it
    // directly is refused in the same way and changes nothing.
    EXPECT_EQ(AmortDeleteRefusal(Db(), Context, jan), QLatin1String(AmortText::NotLatest));
    const QStringList before = Books();
    EXPECT_EQ(DeleteAmortRun(Db(), jan), QLatin1String(AmortText::NotLatest));
    EXPECT_EQ(Books(), before);

    EXPECT_EQ(AmortDeleteRefusal(Db(), Context, feb), QString());
    EXPECT_EQ(DeleteAmortRun(Db(), feb), QString());
    // The cards go back to their January lines: the lathe to method 2 with 50 and 1150, the van to
    // 1180. The press has no other run, so its depreciation fields become NULL.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT ID, LASTAMORT, LASTAMORTDATE, VALUEBEFORE, VALUEAFTER, "
                                        "METHODID, PERIODSUM, LOSSACCOUNTID FROM FASSETS ORDER BY ID")),
        (QStringList{QStringLiteral("%1|%2 - %3|2014-01-31|1200|1150|2|50|61")
                         .arg(lathe)
                         .arg(DateText(2014, 1, 1), DateText(2014, 1, 31)),
                     QStringLiteral("%1|%2 - %3|2014-01-31|1200|1180|1|20|61")
                         .arg(van)
                         .arg(DateText(2014, 1, 1), DateText(2014, 1, 31)),
                     QStringLiteral("%1|<null>|<null>|<null>|<null>|<null>|<null>|<null>").arg(press)}));
    // February's batch went with its run, leaving January's single batch and its two entries.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM BATCHES")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(Entries().size(), 2);
    EXPECT_EQ(AmortRunIds(Db()), std::vector<int>{jan});

    // A cost changed since the run makes it red, judged in whole cents; a run made after a red run
    // is saved "X", and then New is refused until that run is saved again.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICE = 1200.004 WHERE ID = ?"), {van});
    // 1200.004 is still 1200.00 in whole cents, so the run is not red; 1200.01 below is a cent
    // more.
    EXPECT_FALSE(AmortRunNeedsResave(Db(), jan));
    Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICE = 1200.01 WHERE ID = ?"), {van});
    EXPECT_TRUE(AmortRunNeedsResave(Db(), jan));
    // January's stored flag is still "-" and only the comparison with the card makes it red, so
    // New is allowed here and the new run is the one marked.
    const int red = SavedNewRun();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT NOTOK FROM AMORT WHERE ID = ?"), {red}).toString(),
              QStringLiteral("X"));
    EXPECT_EQ(New().Refusal, QLatin1String(AmortText::PriorNotOkNew));
    // The red run itself may be edited, and its save clears the flag.
    ASSERT_EQ(Edit(red).Refusal, QString());
    ASSERT_TRUE(Save().Saved());
    Lock->Release();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT NOTOK FROM AMORT WHERE ID = ?"), {red}).toString(),
              QStringLiteral("-"));
}

TEST_P(AmortSaveTest, RefusalsLeaveTheBooksAsTheyWere)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    const int jan = SavedNewRun();
    const int feb = SavedNewRun();
    const QStringList before = Books();
    TAmortContext noRight = Context;
    noRight.Right = QStringLiteral("-");
    TDatabase other;
    company->Connect(other);
    TDocumentLock otherLock(QLatin1String(LockKind::Depreciation), &other);
    // Bert's clock is ten seconds behind, so his lock is already ten seconds old when Anna asks,
    // well short of the 45 at which it could be taken over.
    otherLock.Locks.Clock = [] { return AmortSaveT0.addSecs(-10); };

    // Each case puts back what it changed before it returns, because the loop then expects the
    // same books, no lock held and no row in INUSE.
    struct TCase {
        const char* Name;
        std::function<QString()> Run;
        const char* Refusal;
    };
    const TCase cases[] = {
        {"New without the right", [&] { return BeginNewAmortRun(Db(), noRight, *Lock, feb).Refusal; },
         AmortText::NoRightNew},
        {"Edit without the right", [&] { return BeginEditAmortRun(Db(), noRight, *Lock, feb).Refusal; },
         AmortText::NoRightEdit},
        {"Delete without the right", [&] { return AmortDeleteRefusal(Db(), noRight, feb); },
         AmortText::NoRightDelete},
        {"New after a red run",
         [&] {
             // The flag is set on January while the run just before the new one is February, so a
             // marked run further back refuses too.
             Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = 'X' WHERE ID = ?"), {jan});
             const QString r = New().Refusal;
             // NOTOK is part of the snapshot, so the flag has to be back before the books are
             // compared.
             Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-' WHERE ID = ?"), {jan});
             return r;
         },
         AmortText::PriorNotOkNew},
        {"Edit after a red run",
         [&] {
             Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = 'X' WHERE ID = ?"), {jan});
             const QString r = Edit(feb).Refusal;
             Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-' WHERE ID = ?"), {jan});
             return r;
         },
         AmortText::PriorNotOkEdit},
        {"another user's lock on another run",
         [&] {
             // The lock is on January, yet New is refused, because one lock of this kind holds off
             // the whole company's depreciation runs.
             EXPECT_TRUE(TakeAmortLock(other, otherLock, jan, QStringLiteral("bert"), nullptr));
             const TAmortBegin b = New();
             EXPECT_EQ(b.Holder, QStringLiteral("bert"));
             // Released inside the case, since the loop counts the lock rows of all users.
             otherLock.Release();
             return b.Refusal;
         },
         AmortText::LockedAfter},
        {"a line without its accounts",
         [&] {
             EXPECT_EQ(Edit(feb).Refusal, QString());
             // Save checks the lines before it writes and returns the memory ID of the line at
             // fault, so that the window can go to it.
             Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET AMORTACCOUNTID = 0"));
             const TAmortSaveResult r = Save();
             EXPECT_EQ(r.Line, MemoryId(lathe));
             Lock->Release();
             return r.Refusal;
         },
         AmortText::RequiredFields},
        {"a start that is no first day",
         [&] {
             EXPECT_EQ(Edit(feb).Refusal, QString());
             // Moves the start off the first of the month in the memory copy only. FocusStart
             // tells the window which field to return to.
             Db().Execute(QStringLiteral("UPDATE memory.MAMORT SET PeriodStart = '2014-02-02'"));
             const TAmortSaveResult r = Save();
             EXPECT_TRUE(r.FocusStart);
             Lock->Release();
             return r.Refusal;
         },
         AmortText::StartNotFirst},
        {"an end that is no last day",
         [&] {
             EXPECT_EQ(Edit(feb).Refusal, QString());
             // February 2014 ends on the 28th, so the 27th leaves the month unfinished.
             Db().Execute(QStringLiteral("UPDATE memory.MAMORT SET PeriodEnd = '2014-02-27'"));
             const QString r = Save().Refusal;
             Lock->Release();
             return r;
         },
         AmortText::EndNotLast},
        {"a lock taken over meanwhile",
         [&] {
             EXPECT_EQ(Edit(feb).Refusal, QString());
             // The row still exists but under another name, as after a takeover, so Save has to
             // check who holds the lock and not just that there is one.
             Db().Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'bert'"));
             const QString r = Save().Refusal;
             // The row now bears Bert's name, so the test deletes it itself and does not count on
             // Release to do so.
             Db().Execute(QStringLiteral("DELETE FROM INUSE"));
             Lock->Release();
             return r;
         },
         AmortText::LockLost},
        {"a run no financial year holds",
         [&] {
             // The next run would start on 2014-03-01, a day after the shortened year ends.
             Db().Execute(QStringLiteral("UPDATE PERIODS SET FINISH = '2014-02-28'"));
             const QString r = New().Refusal;
             Db().Execute(QStringLiteral("UPDATE PERIODS SET FINISH = '2014-12-31'"));
             return r;
         },
         AmortText::NoYear},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Run(), QLatin1String(c.Refusal));
        EXPECT_EQ(Books(), before);
        EXPECT_FALSE(Lock->Locked());
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(), 0);
    }
    // The stored runs are still there, so it is the missing assets that refuse New, and the lock
    // must not stay behind.
    Db().Execute(QStringLiteral("DELETE FROM FASSETS"));
    EXPECT_EQ(New().Refusal, QLatin1String(AmortText::NoAssets));
    EXPECT_FALSE(Lock->Locked());
    other.Close();
}

TEST_P(AmortSaveTest, EachFailingWriteOfSaveAndDeleteChangesNothing)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    const int van = Asset(QStringLiteral("Van"));
    Register("PROJECTS", "P1");
    Register("PROJECTS", "P2");
    Register("EXPENSES", "C1");
    const int jan = SavedNewRun();

    ASSERT_EQ(New().Refusal, QString());
    // One line is split by project and the other by cost centre, so the failing writes include
    // those to both split tables.
    Split(true, lathe, {60, 40});
    Split(false, van, {100});
    // Each write of the save is made to fail in turn, and the books must then equal the snapshot,
    // so the save has to be all or nothing. It goes through in the end, which is why the February
    // run can be read below.
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Books(); }, {{"new", [&] {
                                                                          const TAmortSaveResult r = Save();
                                                                          ASSERT_TRUE(r.Saved());
                                                                      }}});
    Lock->Release();
    const int feb = Latest();
    ASSERT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")).toInt(), 2);

    ASSERT_EQ(Edit(jan).Refusal, QString());
    // January is the older run, so this save also rewrites February's line and the cards, and each
    // of those writes is made to fail as well.
    Typed(lathe, 70);
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Books(); },
                                     {{"edit", [&] { ASSERT_TRUE(Save().Saved()); }}});
    Lock->Release();
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Books(); },
                                     {{"delete", [&] { ASSERT_EQ(DeleteAmortRun(Db(), feb), QString()); }}});
    // Deleting the run takes its split rows with it: the two project rows counted above and the
    // cost centre's.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SEXPENSES")).toInt(), 0);
}

TEST_P(AmortSaveTest, SecondWorkstation)
{
    Asset(QStringLiteral("Lathe"));
    const int jan = SavedNewRun();
    TDatabase other;
    company->Connect(other);
    TDocumentLock otherLock(QLatin1String(LockKind::Depreciation), &other);
    TAmortContext bert = Context;
    bert.User = QStringLiteral("bert");

    // Any live lock blocks New, Edit and Delete: refused at 44 s, taken over at 45 s.
    ASSERT_EQ(Edit(jan).Refusal, QString());
    // Anna's lock was taken at T0, so on Bert's clock it is 44 seconds old and still live.
    otherLock.Locks.Clock = [] { return AmortSaveT0.addSecs(44); };
    TAmortBegin b = BeginNewAmortRun(other, bert, otherLock, jan);
    EXPECT_EQ(b.Refusal, QLatin1String(AmortText::LockedAfter));
    EXPECT_EQ(b.Holder, QStringLiteral("anna"));
    EXPECT_EQ(BeginEditAmortRun(other, bert, otherLock, jan).Refusal, QLatin1String(AmortText::LockedAfter));
    QString holder;
    // The window's own check before a delete, which also names the holder for its message.
    EXPECT_FALSE(AmortLockFreeForDelete(other, otherLock, jan, &holder));
    EXPECT_EQ(holder, QStringLiteral("anna"));
    // The delete asks again under its claim: a lock taken after the window's check holds it off.
    holder.clear();
    // With a lock passed in, the delete repeats the check inside its own work, so what the window
    // found earlier is not relied on.
    EXPECT_EQ(DeleteAmortRun(other, jan, &otherLock, &holder), QLatin1String(AmortText::LockedDeleteAfter));
    EXPECT_EQ(holder, QStringLiteral("anna"));
    EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("SELECT ID FROM AMORT WHERE ID = ?"), {jan}).isValid());
    // One second more and the lock counts as abandoned, so Edit takes it over.
    otherLock.Locks.Clock = [] { return AmortSaveT0.addSecs(45); };
    EXPECT_EQ(BeginEditAmortRun(other, bert, otherLock, jan).Refusal, QString());
    // The first editor's save finds its lock gone.
    EXPECT_EQ(Save().Refusal, QLatin1String(AmortText::LockLost));
    otherLock.Release();
    Lock->Release();

    // A run deleted meanwhile is refused at Edit.
    EXPECT_EQ(DeleteAmortRun(other, jan), QString());
    // Edit has to look for the run again, since it may have gone after the list was shown, and it
    // must not keep a lock on a run that no longer exists.
    EXPECT_EQ(Edit(jan).Refusal, QLatin1String(AmortText::DeletedAfter));
    EXPECT_FALSE(Lock->Locked());
    other.Close();

    // Two New at once: one takes the lock.
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              // Each worker has its own connection and lock object. Both clocks
                              // show the same time, so neither can take the other's lock for an
                              // expired one.
                              TDocumentLock lock(QLatin1String(LockKind::Depreciation), &db);
                              lock.Locks.Clock = [] { return AmortSaveT0; };
                              // Run 0 stands for a new run that has no id yet. A refused worker
                              // returns nothing, so only the winner is counted.
                              if (!TakeAmortLock(db, lock, 0, QStringLiteral("user%1").arg(w), nullptr))
                                  return std::nullopt;
                              lock.Deamon->SetEnabled(false); // kept for the count below
                              return w;
                          });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(taken.Errors, 0);
    // One row: the loser left none behind.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(), 1);
}

TEST_P(AmortSaveTest, SplitRowsOfARun)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    const int van = Asset(QStringLiteral("Van"));
    const int idle = Asset(QStringLiteral("Idle"));
    Register("PROJECTS", "P1");
    Register("PROJECTS", "P2");
    const int c1 = Register("EXPENSES", "C1");
    ASSERT_EQ(New().Refusal, QString());
    Typed(lathe, 100.01);
    Typed(idle, 0);
    Split(true, lathe, {60, 40});
    Split(false, van, {100});
    Split(true, idle, {100});
    // -1 marks a split still to be worked out at save. It is set after Split, which would
    // otherwise overwrite it with an amount.
    Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET PROJECTSUM = -1 WHERE ASSETID = ?"), {idle});
    ASSERT_TRUE(Save().Saved());
    Lock->Release();

    // ExecuteScalar gives the first row, so the descending order picks the asset's line in the
    // newest run.
    const auto line = [&](int asset, const char* column) {
        return Db().ExecuteScalar(
            QStringLiteral("SELECT %1 FROM AMORTDETAIL WHERE ASSETID = ? ORDER BY AMORTID DESC")
                .arg(QLatin1String(column)),
            {asset});
    };
    const QString batch = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHES")).toString();
    // One group: its debit entry carries the group's lowest FIRSTID, and every line's rows point to it.
    const QVariant debit = Db().ExecuteScalar(QStringLiteral("SELECT FIRSTID FROM ENTRIES WHERE NR = 1"));
    // All lines share one department and one pair of accounts, so there is one debit entry, and
    // the lowest FIRSTID of the run stands for the group.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT DETAILID FROM ENTRIES WHERE NR = 1")).toInt(),
              Db().ExecuteScalar(QStringLiteral("SELECT MIN(FIRSTID) FROM AMORTDETAIL")).toInt());
    // The shares are stored unrounded: 60 % and 40 % of 100.01 are 60.006 and 40.004. Project rows
    // are negative, and they take the asset's name, the expense account and the run's end date.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT DETAILID, ENTRYID, SUMMA, PERCENT, ACCOUNTID, DOCUMENTID, "
                                        "DESCRIPTION, DOCDATE FROM SPROJECTS ORDER BY ID")),
        (QStringList{QStringLiteral("%1|%2|-60.006|60|61|%3|Lathe|2014-01-31")
                         .arg(line(lathe, "FIRSTID").toString(), debit.toString(), batch),
                     QStringLiteral("%1|%2|-40.004|40|61|%3|Lathe|2014-01-31")
                         .arg(line(lathe, "FIRSTID").toString(), debit.toString(), batch)}));
    // A cost-centre share keeps its sign, 20, where project shares are negative.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT DETAILID, ENTRYID, GROUPID, SUMMA FROM SEXPENSES")),
        QStringList{
            QStringLiteral("%1|%2|%3|20").arg(line(van, "FIRSTID").toString(), debit.toString()).arg(c1)});
    EXPECT_EQ(line(lathe, "PROJECTSUM").toDouble(), 100.01);
    EXPECT_EQ(line(van, "EXPENSESUM").toDouble(), 20.0);
    EXPECT_EQ(line(idle, "PROJECTSUM").toDouble(), 0.0); // PERIODSUM 0: no rows
    // A save clears its working rows, module 6, from memory; left there they could be mixed into
    // the next run's splits.
    for (const char* table : {"memory.SAVEPROJECTS", "memory.SPROJECTS", "memory.SAVEEXPENSES"})
        EXPECT_EQ(
            Db().ExecuteScalar(
                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MODULEID = 6").arg(QLatin1String(table)))
                .toInt(),
            0);

    // The next run: the lathe's split carries over (-1) while a project is open, and its shares meet
    // the new amount at save.
    ASSERT_EQ(New().Refusal, QString());
    // The flag says that the previous run had a split; the amounts follow only when the line's
    // final charge is known.
    EXPECT_EQ(AmortMemoryLine(Db(), MemoryId(lathe)).ProjectSum, -1);
    EXPECT_EQ(AmortMemoryLine(Db(), MemoryId(van)).ExpenseSum, -1);
    // Its split dialog offers the previous shares of the new amount to the cent: 60 % and 40 % of 50.01.
    Typed(lathe, 50.01);
    // 60 % of 50.01 is 30.006, rounded to 30.01, and the last share takes the rest, 20.00.
    std::vector<double> offered;
    for (const TAllocationRow& r :
         PrepareAllocation(Db(), AmortSplitRequest(Db(), AmortMemoryLine(Db(), MemoryId(lathe)), true, true)))
        offered.push_back(r.Summa);
    EXPECT_EQ(offered, (std::vector<double>{-30.01, -20.0}));
    // Removes what the dialog call just prepared, so the save has to work the shares out from the
    // -1 flag: 60 % and 40 % of 50 are 30 and 20.
    Db().Execute(QStringLiteral("DELETE FROM memory.SPROJECTS WHERE MODULEID = 6"));
    Typed(lathe, 50);
    ASSERT_TRUE(Save().Saved());
    Lock->Release();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT SUMMA FROM SPROJECTS WHERE DETAILID = ? ORDER BY ID"),
                         {line(lathe, "FIRSTID")}),
              (QStringList{QStringLiteral("-30"), QStringLiteral("-20")}));

    // Ended projects carry nothing; a flagged split that finds none open refuses before writing.
    Db().Execute(QStringLiteral("UPDATE PROJECTS SET ENDED = '2014-02-28'"));
    ASSERT_EQ(New().Refusal, QString());
    // The projects ended on 28 February and this run is for March, so none is open and the split
    // is not carried.
    EXPECT_EQ(AmortMemoryLine(Db(), MemoryId(lathe)).ProjectSum, 0);
    // Forces the flag back on, so that the save meets a split it can't place. It names the line
    // and must refuse before its first write.
    Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET PROJECTSUM = -1 WHERE ASSETID = ?"), {lathe});
    const QStringList before = Books();
    const TAmortSaveResult refused = Save();
    EXPECT_EQ(refused.Refusal, QLatin1String(SplitText::NoProjects));
    EXPECT_EQ(refused.Line, MemoryId(lathe));
    EXPECT_EQ(Books(), before);
    Lock->Release();
}

// A new run's line whose asset was split in the previous run is offered that split's percents of
// its new amount; the amounts add up to the line to the cent, the last share taking the rounding.
TEST_P(AmortSaveTest, SharesCarriedIntoANewRunAddUpToItsLine)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    // Three open projects mean three offered rows in each case, so a percent of 0 also has a row
    // to stand in.
    for (const char* p : {"P1", "P2", "P3"})
        Register("PROJECTS", p);
    // Before is split and saved in one run, Now is the next run's amount. In the first case 33.33
    // % of 100.01 is 33.33 twice, and the last share takes 100.01 - 66.66 = 33.35. In the second
    // 50.005 becomes 50.01 and the other half takes 50.00; the share of 0 % stays 0 and is not
    // given the remainder.
    const struct {
        const char* Name;
        double Before;
        std::vector<double> Percents;
        double Now;
        std::vector<double> Offered;
    } cases[] = {
        {"thirds that leave a cent", 100, {33.33, 33.33, 33.34}, 100.01, {-33.33, -33.33, -33.35}},
        {"halves of half cents", 100, {50, 50, 0}, 100.01, {-50.01, -50, 0}},
        // Kept as 33.33 % each from three typed amounts of 1.00 before Save took the rounding step.
        {"equal amounts of 99.99 percent", 3, {33.33, 33.33, 33.33}, 100.01, {-33.33, -33.33, -33.35}},
    };
    // The cases go on with the same asset. Only the first run of each is saved, so the value falls
    // by 100, 100 and 3 and stays high enough that no typed amount is capped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(New().Refusal, QString());
        Typed(lathe, c.Before);
        Split(true, lathe, c.Percents);
        ASSERT_TRUE(Save().Saved());
        Lock->Release();

        ASSERT_EQ(New().Refusal, QString());
        Typed(lathe, c.Now);
        const std::vector<TAllocationRow> rows = PrepareAllocation(
            Db(), AmortSplitRequest(Db(), AmortMemoryLine(Db(), MemoryId(lathe)), true, true));
        std::vector<double> offered;
        for (const TAllocationRow& r : rows)
            offered.push_back(r.Summa);
        EXPECT_EQ(offered, c.Offered);
        EXPECT_EQ(AllocationShown(AllocationTotals(rows).Amount), -c.Now);
        // This run is given up, so the rows its dialog prepared are dropped before the next case
        // reads the split tables.
        DropAmortSplitMemory(Db());
        Lock->Release();
    }
}

// A previous run's lines an older version stored without FIRSTID take their AUTO_ID at New, so their
// splits still reach the new run; lines of earlier runs are left as they are.
TEST_P(AmortSaveTest, ANewRunFindsTheSplitsOfPreviousLinesStoredWithoutTheirFirstId)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    Register("PROJECTS", "P1");
    // Two runs, so that one is the new run's direct predecessor and the other lies further back.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(New().Refusal, QString());
        Typed(lathe, 100);
        // Only one project exists, so the two extra percents are not used.
        Split(true, lathe, {100, 0, 0});
        ASSERT_TRUE(Save().Saved());
        Lock->Release();
    }
    // Clears the ids the lines were saved with. The split rows still hold them, and they equal
    // each line's AUTO_ID.
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET FIRSTID = NULL"));
    ASSERT_EQ(New().Refusal, QString());
    // -1 shows that the previous split was found again under the restored id.
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("SELECT PROJECTSUM FROM memory.MAMORTDETAIL WHERE ASSETID = ?"), {lathe})
                  .toInt(),
              -1);
    // A comparison with NULL gives NULL, so the first run's line is seen to be untouched and the
    // second's to be filled in.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT FIRSTID = AUTO_ID FROM AMORTDETAIL ORDER BY AMORTID")),
              (QStringList{QStringLiteral("<null>"), QStringLiteral("1")}));
    Lock->Release();
}

// A run is posted into the financial year that holds its end: a run ending on the year's last day
// is numbered and dated in that year, and the run from the next day on begins the next year's
// numbers. For method 3 the December run's base is still the year's opening value, and the
// January run's is December's value after.
TEST_P(AmortSaveTest, ARunEndingOnTheYearsLastDayBelongsToThatYear)
{
    Db().Execute(QStringLiteral("INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2015-01-01', "
                                "'2015-12-31', 1)"));
    // Looks the year's id up by its first day, so that the batches can be checked for the year
    // they were posted to.
    const auto year = [this](const char* start) {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT ID FROM PERIODS WHERE START = ?"), {QLatin1String(start)})
            .toString();
    };
    const int lathe = Asset(QStringLiteral("Lathe"), "2014-11-01");
    QStringList bases;
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(New().Refusal, QString());
        // The group gives method 1, so the line is switched to method 3 by hand, and it must then
        // be calculated again before the save.
        Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET METHODID = 3, PERCENT = 24"));
        CalcAmortMemoryLine(Db(), MemoryId(lathe));
        const TAmortLine l = AmortMemoryLine(Db(), MemoryId(lathe));
        // Notes the base beside the charge, so that a right amount from a wrong base would not
        // pass.
        bases << QStringLiteral("%1|%2").arg(l.ValueLastYear).arg(l.PeriodSum);
        const TAmortSaveResult r = Save();
        ASSERT_TRUE(r.Saved()) << r.Refusal.toStdString();
        Lock->Release();
    }
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT PeriodStart, PeriodEnd FROM AMORT ORDER BY ID")),
              (QStringList{QStringLiteral("2014-11-01|2014-11-30"), QStringLiteral("2014-12-01|2014-12-31"),
                           QStringLiteral("2015-01-01|2015-01-31")}));
    // November and December take numbers 1 and 2 of 2014, and January starts again at 1. A run
    // ending on the year's last day must not slip into the next year.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT NR, DATE, PERIODID FROM BATCHES ORDER BY ID")),
              (QStringList{QStringLiteral("1|2014-11-30|") + year("2014-01-01"),
                           QStringLiteral("2|2014-12-31|") + year("2014-01-01"),
                           QStringLiteral("1|2015-01-31|") + year("2015-01-01")}));
    // 1200 x 24 % / 12 = 24 in both November and December, since the base does not move within a
    // year. January starts from 1200 - 48 = 1152, which gives 23.04.
    EXPECT_EQ(bases, (QStringList{QStringLiteral("1200|24"), QStringLiteral("1200|24"),
                                  QStringLiteral("1152|23.04")}));
}

TEST_P(AmortSaveTest, ARunResavedWithoutQualifyingAssetsLosesItsBatch)
{
    const int lathe = Asset(QStringLiteral("Lathe"));
    const int jan = SavedNewRun();
    ASSERT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES")).toInt(), 1);
    // The only asset now starts after January, so the stored run has nothing left to depreciate.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET START = '2014-03-01' WHERE ID = ?"), {lathe});
    const TAmortBegin b = Edit(jan);
    ASSERT_EQ(b.Refusal, QString());
    // Edit reports this but does not refuse. Save gets the flag back through Begun and stores the
    // run without lines.
    EXPECT_TRUE(b.NoQualifyingAssets);
    ASSERT_TRUE(Save().Saved());
    Lock->Release();
    // The run itself stays, with a total of 0 and no batch; its former batch, entries and lines
    // are gone.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TOTALSUM, BATCHID, BATCHINFO FROM AMORT")),
              QStringList{QStringLiteral("0|0| ")});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM AMORTDETAIL")).toInt(), 0);
}

TEST_P(AmortSaveTest, RekeyingMovesEachRowOnce)
{
    // The table has to exist before the test can empty it and fill it by hand.
    EnsureSplitMemoryTables(Db(), true);
    Db().Execute(QStringLiteral("DELETE FROM memory.SAVEPROJECTS")); // what earlier tests of the process left
    // PERCENT repeats the starting key, so each row can still be recognised after its DETAILID has
    // changed.
    for (const int key : {-1, 5, 9})
        Db().Execute(
            QStringLiteral("INSERT INTO memory.SAVEPROJECTS (MODULEID, DETAILID, PERCENT) VALUES (6, ?, ?)"),
            {key, key});
    Db().Execute(
        QStringLiteral("INSERT INTO memory.SAVEPROJECTS (MODULEID, DETAILID, PERCENT) VALUES (4, 5, 0)"));
    // The pairs overlap: the row moved from -1 to 5 must not be caught by the second pair and end
    // at 7. Key 9 has no pair and stays, as does key 5 of module 4, since only module 6 is moved.
    RekeySavedSplits(Db(), {{-1, 5}, {5, 7}});
    EXPECT_EQ(RowsAsText(
                  Db(), QStringLiteral("SELECT MODULEID, PERCENT, DETAILID FROM memory.SAVEPROJECTS ORDER BY "
                                       "MODULEID, PERCENT")),
              (QStringList{QStringLiteral("4|0|5"), QStringLiteral("6|-1|5"), QStringLiteral("6|5|7"),
                           QStringLiteral("6|9|9")}));
    // The table stays in memory after the test, so its made-up keys are removed for the tests that
    // follow.
    Db().Execute(QStringLiteral("DELETE FROM memory.SAVEPROJECTS"));
}

// The same tests run on both engines, so the SQL written in them has to be valid on each.
INSTANTIATE_TEST_SUITE_P(Engines, AmortSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace amort_save_test
