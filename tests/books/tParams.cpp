// The company settings below the settings window: the VAT choice, the default accounts' lookup rules
// on a small chart, the checks in order, the thumbnail size, the installation files, and on both
// engines the saves of the settings and of the inventory number series: only changed keys, in one
// transaction, a failing n-th write, a second workstation.

#include "app/uContactPicture.h"
#include "app/uParams.h"
#include "app/uSettings.h"
#include "app/uSmallSettings.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uFilterExpr.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRows.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Checks the company settings from pure rules up to competing saves. The ParamsRules and
// SmallSettings tests call functions that need no company; ParamsTest looks up accounts in a
// temporary one; ParamsSaveTest runs on both engines. The save tests share one pattern: load the
// values, keep them as the window's memory, change a copy, and pass both to the save, which
// compares them with what is stored by then. Snapshots of the settings table taken before and
// after show that a refused or failed save left nothing behind.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override { company = std::make_unique<TTempCompany>(QStringLiteral("EE")); }
    // The write failure is set on the class and not on a database object, so one still armed would
    // strike in a later test; 0 disarms it.
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    QString Stored(const QString& key) { return GetUserSetting(Db(), key); }
    // Lays the changes over a copy of the base, so the loaded values stay as they were and can
    // still be passed to a save as what the window remembered.
    TParamsValues Changed(const TParamsValues& base, const TParamsValues& changes)
    {
        TParamsValues values = base;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values[it.key()] = it.value();
        return values;
    }
    std::unique_ptr<TTempCompany> company;
};

// The saves, on a company folder and on a company database on a server.
class ParamsSaveTest : public EngineCompanyTest {
protected:
    QString Stored(const QString& key) { return GetUserSetting(Db(), key); }
    TParamsValues Changed(const TParamsValues& base, const TParamsValues& changes)
    {
        TParamsValues values = base;
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values[it.key()] = it.value();
        return values;
    }
    // Every settings row as text, to compare before and after.
    QStringList Snapshot()
    {
        // The ids are compared too, so a row that was deleted and inserted again under a new id
        // counts as a difference even when its value is the same.
        return RowsAsText(Db(), QStringLiteral("SELECT ID, NAME, VALUE FROM USERSETTINGS ORDER BY ID"));
    }
};

} // namespace

TEST(ParamsRules, VatChoiceFollowsTheStoredValueAndMapsBack)
{
    struct Case {
        const char* Stored;
        int Items;
        // The third choice, not assigned, is offered only while nothing has been chosen: an empty
        // or 0 setting has three items, 1 and 2 have two. An unknown value such as 7 selects
        // nothing, index -1, and gets the two real choices.
        int Index;
    } cases[] = {
        {"", 3, vcNotAssigned}, {"0", 3, vcNotAssigned}, {"1", 2, vcNo}, {"2", 2, vcYes}, {"7", 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(VatChoiceItems(QLatin1String(c.Stored)).size(), c.Items);
        EXPECT_EQ(VatChoiceIndex(QLatin1String(c.Stored)), c.Index);
    }
    EXPECT_EQ(VatChoiceItems({}).last(), QStringLiteral("Not assigned"));
    // The stored digits are checked one by one against the named choices, so reordering the list
    // must not change what is written to a company.
    EXPECT_EQ(VatChoiceValue(vcYes), QStringLiteral("2"));
    EXPECT_EQ(VatChoiceValue(vcNo), QStringLiteral("1"));
    EXPECT_EQ(VatChoiceValue(vcNotAssigned), QStringLiteral("0"));
    EXPECT_EQ(VatChoiceValue(-1), QString());
}

TEST(ParamsRules, ChecksRefuseInTheirOrderWithTheirPage)
{
    struct Case {
        const char* Country;
        int Vat;
        const char* BusinessId;
        // Each row is wrong in the field its message names, and some also in later ones: the first
        // lacks all three values and must report the country. A country of 0 counts as missing, a
        // VAT index of -1 as not assigned, and a business id of blanks as empty, while " 1 "
        // passes.
        const char* Message;
    } cases[] = {
        {"", vcNotAssigned, " ", CountryMissingText},  {"0", vcYes, "1", CountryMissingText},
        {"5", vcNotAssigned, " ", VatNotAssignedText}, {"5", -1, "1", VatNotAssignedText},
        {"5", vcNo, "  ", BusinessIdMissingText},      {"5", vcYes, " 1 ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const TParamsRefusal r =
            CheckCompanyValues(QLatin1String(c.Country), c.Vat, QLatin1String(c.BusinessId));
        EXPECT_EQ(r.Message, QLatin1String(c.Message));
        // The page is Company for the accepted row as well, so the page alone doesn't tell a
        // refusal.
        EXPECT_EQ(r.Page, TParamsPage::Company);
    }
    QStringList ids(12, QStringLiteral("20"));
    EXPECT_FALSE(CheckDefaultAccountValues(ids).Refused());
    // One bad id among twelve good ones is enough to refuse. Id 1 is refused like an empty one,
    // since it is the reserved account and not a real choice.
    for (const char* bad : {"", "0", "1"}) {
        ids[7] = QLatin1String(bad);
        const TParamsRefusal r = CheckDefaultAccountValues(ids);
        EXPECT_EQ(r.Message, QLatin1String(AccountsMissingText)) << bad;
        EXPECT_EQ(r.Page, TParamsPage::DefaultAccounts);
    }
    // 7 and 100 are the upper limits and still pass. In the next two calls just one number is
    // wrong, so the message shows which of the two was refused.
    EXPECT_FALSE(CheckBackupNumbers(QStringLiteral("7"), QStringLiteral("100")).Refused());
    EXPECT_EQ(CheckBackupNumbers(QStringLiteral("8"), QStringLiteral("10")).Message,
              QStringLiteral("Please enter a whole number from 1 to 7"));
    EXPECT_EQ(CheckBackupNumbers(QStringLiteral("1"), QStringLiteral("1.5")).Message,
              QStringLiteral("Please enter a whole number from 10 to 100"));
    EXPECT_TRUE(CheckBackupNumbers(QStringLiteral("x"), QStringLiteral("10")).Refused());
}

TEST(ParamsRules, ThumbnailSizeRoundsDownAndSquaresAre110)
{
    struct Case {
        // The longer side becomes 120 and the other is scaled and cut down: 333 x 120 / 1000 =
        // 39.96 gives 39. A side that would vanish stays at 1, as 3 x 120 / 5000 = 0.072 shows.
        // Small pictures are enlarged, 60 x 30 to 120 x 60, and a width of 0 gives an empty size.
        int W, H, TW, TH;
    } cases[] = {{400, 200, 120, 60},  {200, 400, 60, 120}, {300, 300, 110, 110}, {50, 50, 110, 110},
                 {1000, 333, 120, 39}, {60, 30, 120, 60},   {5000, 3, 120, 1},    {0, 10, 0, 0}};
    for (const Case& c : cases) {
        const QSize size = ContactThumbnailSize(c.W, c.H);
        EXPECT_EQ(size.width(), c.TW) << c.W << "x" << c.H;
        EXPECT_EQ(size.height(), c.TH) << c.W << "x" << c.H;
    }
}

TEST(ParamsRules, ColourFileAndEnglishOption)
{
    QTemporaryDir dir;
    const QString colors = dir.filePath(QStringLiteral("ZolbekColors.txt"));
    unsigned color = 0;
    EXPECT_FALSE(ReadPanelColorFile(colors, color));
    EXPECT_FALSE(SavePanelColorChoice(colors, false, 0)); // off and absent: nothing changes
    // The return value tells whether the file was changed, which is why saving the same colour
    // again below gives false.
    EXPECT_TRUE(SavePanelColorChoice(colors, true, 0x00FF8000));
    QFile file(colors);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The colour is written in decimal, 0x00FF8000 = 16744448, and stands on two lines.
    EXPECT_EQ(file.readAll(), QByteArray("16744448\n16744448\n"));
    // Closed before the later saves rewrite and delete the file, which an open handle can prevent
    // on Windows.
    file.close();
    ASSERT_TRUE(ReadPanelColorFile(colors, color));
    EXPECT_EQ(color, 0x00FF8000u);
    EXPECT_FALSE(SavePanelColorChoice(colors, true, 0x00FF8000)); // the same colour
    EXPECT_TRUE(SavePanelColorChoice(colors, true, 0x000000FF));
    // Switching the choice off removes the file, so its presence is what marks the choice as on.
    EXPECT_TRUE(SavePanelColorChoice(colors, false, 0));
    EXPECT_FALSE(QFile::exists(colors));

    const QString ini = dir.filePath(QStringLiteral("zolbek.ini"));
    EXPECT_FALSE(ReadEnglishOption(ini));
    WriteEnglishOption(ini, true);
    EXPECT_TRUE(ReadEnglishOption(ini));
    WriteEnglishOption(ini, false);
    EXPECT_FALSE(ReadEnglishOption(ini));
}

TEST_F(ParamsTest, AccountLookupsOfferWhatTheirRuleAllows)
{
    // The template's accounts go first, so that the ids offered below come from these seven rows
    // alone.
    Db().Execute(QStringLiteral("DELETE FROM ACCOUNTS"));
    // id: 1 reserved, 2 asset, 3 liability, 4 revenue, 5 cost, 6 cost parent, 7 the year's profit (liability)
    Db().Execute(QStringLiteral(
        "INSERT INTO ACCOUNTS (ID, CODE, NAME, TYPEID, ISPARENT) VALUES (1, '', '', 0, 0), (2, '1000', 'a', "
        "0, 0), "
        "(3, '2000', 'l', 1, 0), (4, '3000', 'r', 2, 0), (5, '4000', 'c', 3, 0), (6, '40', 'cp', 3, 1), "
        "(7, '2900', 'p', 1, 0)"));
    // Runs the filter as a lookup would: the rule becomes a filter expression, that becomes SQL
    // with parameters, and the ids it lets through come back in order. An empty condition must
    // drop the WHERE as well, or the statement would not parse.
    const auto offered = [&](const char* key, const QString& cppa) {
        const TFilterSql where = TranslateFilter(ParamsAccountFilter(QLatin1String(key), cppa),
                                                 Db().GetFieldNames(QStringLiteral("ACCOUNTS")));
        QStringList ids;
        for (const QVariantList& row : Db().ExecuteRows(
                 QStringLiteral("SELECT ID FROM ACCOUNTS %1 ORDER BY ID")
                     .arg(where.Where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.Where),
                 where.Params))
            ids << row[0].toString();
        return ids.join(QLatin1Char(' '));
    };
    struct Case {
        const char* Key;
        const char* Offered;
    } cases[] = {
        {"default-accounts-1", "1 2 3 4 5 6"},
        {"default-accounts-2", "1 2 3 4 5 6"},
        {"default-accounts-4", "1 2 3 4 5 6 7"},
        {"default-accounts-14", "5"},
        {"default-accounts-5", "2"},
        {"default-accounts-6", "3"},
        {"default-accounts-7", "2 3"},
        {"default-accounts-8", "1 2 3 4 5 6"},
        {"default-accounts-9", "4 5"},
        {"default-accounts-10", "4 5"},
        {"default-accounts-11", "4 5"},
        {"default-accounts-12", "4 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offered(c.Key, QStringLiteral("7")), QLatin1String(c.Offered)) << c.Key;
    // Without a known profit account its condition falls away.
    EXPECT_EQ(offered("default-accounts-6", QStringLiteral("none")), QStringLiteral("3 7"));
    EXPECT_EQ(offered("default-accounts-1", QString()), QStringLiteral("1 2 3 4 5 6 7"));
}

TEST_P(ParamsSaveTest, SaveWritesOnlyChangedKeysAsTypedAndStampsOnce)
{
    const QStringList keys = ParamsKeysOf(TParamsMode::Company);
    // The order matters to the list of written keys checked below, which follows the order of the
    // keys and not that of the changes.
    EXPECT_EQ(keys.indexOf(QStringLiteral("unique-id")), keys.indexOf(QStringLiteral("vat_tax_bound")) - 1);
    // The stamp is emptied before loading, because a save fills it only where there is none.
    SetUserSetting(Db(), QStringLiteral("unique-id"), {});
    SetUserSetting(Db(), QStringLiteral("company-fax"), QStringLiteral("old fax"));
    const TParamsValues stored = LoadParams(Db(), keys);
    // Quotes, an ampersand and a piece of SQL must come back unchanged, which holds only if the
    // value reaches the database as data and not as part of the statement.
    const QString name = QStringLiteral("O'Hara & \"Sons\" ' OR 1=1 --");
    const TParamsValues values = Changed(stored, {{QStringLiteral("company-name"), name},
                                                  {QStringLiteral("company-city"), QStringLiteral(" Tartu ")},
                                                  {QStringLiteral("vat_tax_bound"), QStringLiteral("2")}});
    const TParamsSaveResult result = SaveParams(Db(), keys, stored, stored, values, QStringLiteral("stamp1"));
    ASSERT_TRUE(result.Saved());
    // The stamp is written though no change named it, and the fax is absent because its value is
    // the same as when it was loaded.
    EXPECT_EQ(result.Written, (QStringList{QStringLiteral("company-name"), QStringLiteral("company-city"),
                                           QStringLiteral("unique-id"), QStringLiteral("vat_tax_bound")}));
    EXPECT_EQ(Stored(QStringLiteral("company-name")), name);
    EXPECT_EQ(Stored(QStringLiteral("company-city")), QStringLiteral(" Tartu ")); // not trimmed
    EXPECT_EQ(Stored(QStringLiteral("unique-id")), QStringLiteral("stamp1"));
    EXPECT_EQ(Stored(QStringLiteral("company-fax")), QStringLiteral("old fax"));

    // A stamp is never replaced, also when the window remembered none.
    const TParamsValues again = LoadParams(Db(), keys);
    EXPECT_TRUE(SaveParams(Db(), keys, again, again, again, QStringLiteral("stamp2")).Written.isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("unique-id")), QStringLiteral("stamp1"));
}

TEST_P(ParamsSaveTest, AFailingWriteLeavesEveryKeyAsItWas)
{
    const QStringList keys = ParamsKeysOf(TParamsMode::DefaultAccounts);
    const TParamsValues stored = LoadParams(Db(), keys);
    TParamsValues values = stored;
    for (const QString& key : keys)
        values[key] = QStringLiteral("42");
    const QStringList before = Snapshot();
    // Each round fails one write later than the last. A save of k writes throws for n = 1 to k and
    // goes through at k + 1, which ends the loop. The rounds all start from the same rows, since
    // each failed one must have rolled back.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveParams(Db(), keys, stored, stored, values);
        } catch (const EEngineError& e) {
            // Another engine error must not pass for the planned one: it ends the test here with
            // its own message.
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        // The successful save made fewer than n writes, so the failure is still waiting and would
        // hit a later write of this test.
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, keys.size() - 1); // every key was a write that failed once
        break;
    }
    EXPECT_EQ(LoadParams(Db(), keys), values);
}

TEST_P(ParamsSaveTest, AKeyChangedOnAnotherWorkstationIsNotOverwrittenUnseen)
{
    const QStringList keys = ParamsKeysOf(TParamsMode::CompanyPrompt);
    const TParamsValues stored = LoadParams(Db(), keys);
    TDatabase other;
    company->Connect(other);

    // Different keys: both stay.
    SetUserSetting(other, QStringLiteral("company-phone"), QStringLiteral("555 other"));
    // These values still carry the old phone, read before the other workstation changed it. The
    // phone survives because it equals what was loaded and so isn't written.
    TParamsValues values = Changed(stored, {{QStringLiteral("company-email"), QStringLiteral("me@here.ee")}});
    ASSERT_TRUE(SaveParams(Db(), keys, stored, stored, values).Saved());
    EXPECT_EQ(Stored(QStringLiteral("company-phone")), QStringLiteral("555 other"));
    EXPECT_EQ(Stored(QStringLiteral("company-email")), QStringLiteral("me@here.ee"));

    // The same key: the later save writes nothing and names it.
    SetUserSetting(other, QStringLiteral("company-name"), QStringLiteral("Theirs"));
    values = Changed(stored, {{QStringLiteral("company-name"), QStringLiteral("Mine")},
                              {QStringLiteral("company-city"), QStringLiteral("Pärnu")}});
    const TParamsSaveResult result = SaveParams(Db(), keys, stored, stored, values);
    EXPECT_EQ(result.Conflicts, QStringList{QStringLiteral("company-name")});
    EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("Theirs"));
    // The city had no conflict of its own, yet it must stay unwritten: a save with one conflict is
    // refused as a whole.
    EXPECT_NE(Stored(QStringLiteral("company-city")), QStringLiteral("Pärnu"));

    // The same change made on both is no conflict.
    values = Changed(stored, {{QStringLiteral("company-name"), QStringLiteral("Theirs")},
                              {QStringLiteral("company-city"), QStringLiteral("Pärnu")}});
    // The save still passes the first, outdated load. The name differs from it but equals what is
    // stored now, so there is nothing to overwrite and the city goes through.
    EXPECT_TRUE(SaveParams(Db(), keys, stored, stored, values).Saved());
    EXPECT_EQ(Stored(QStringLiteral("company-city")), QStringLiteral("Pärnu"));
}

// Two workstations saving one key from windows loaded alike, at once: one is stored, the other is
// refused and names it, never both written over each other.
TEST_P(ParamsSaveTest, TwoWorkstationsSavingOneKeyAtOnceGiveOneSaveAndOneRefusal)
{
    const QStringList keys = ParamsKeysOf(TParamsMode::CompanyPrompt);
    // Loaded once, before the workers start, so both compare against the same old name and neither
    // can have seen the other's save.
    const TParamsValues stored = LoadParams(Db(), keys);
    // Atomic because the workers count their refusals at the same time.
    std::atomic<int> refused = 0;
    // The helper for taking numbers is borrowed to run the saves side by side, each on its own
    // connection. A worker returns its own index when its save went through and nothing when it
    // was refused, so Numbers ends up holding the winner.
    const TNumbersTaken saved = TakeNumbersAtOnce(
        [&](TDatabase& db) { company->Connect(db); }, 1,
        [&](TDatabase& db, int w) -> std::optional<int> {
            const TParamsValues values =
                Changed(stored, {{QStringLiteral("company-name"), QStringLiteral("Station %1").arg(w)}});
            const TParamsSaveResult r = SaveParams(db, keys, stored, stored, values);
            if (r.Saved())
                return w;
            EXPECT_EQ(r.Conflicts, QStringList{QStringLiteral("company-name")});
            ++refused;
            return std::nullopt;
        });
    EXPECT_EQ(saved.Errors, 0);
    ASSERT_EQ(saved.Numbers.size(), size_t(1));
    EXPECT_EQ(refused, 1);
    // Ties the stored name to the worker that reported success, so a refused save that had written
    // after all would show here.
    EXPECT_EQ(Stored(QStringLiteral("company-name")),
              QStringLiteral("Station %1").arg(saved.Numbers.front()));
}

TEST(SmallSettings, ANumberSeriesTakesWholeNumbersUpToTheLimitAsTyped)
{
    const struct {
        const char* Typed;
        bool Taken;
    } cases[] = {{"00042", true}, {"100000000", true}, {"100000001", false},   {"-3", false},
                 {"+5", false},   {"12.5", false},     {"abc", false},         {"", true},
                 {" 7", false},   {"0", true},         {"99999999999", false}, {"$1F", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNumberSeriesText(QLatin1String(c.Typed)), c.Taken) << c.Typed;
}

// The inventory number series: a series is written only when it was changed in the window, an
// emptied one as "0", as typed; a text that is no series refuses the whole save unwritten.
TEST_P(ParamsSaveTest, TheInventorySeriesWritesWhatChangedInTheWindow)
{
    // Two series start without a row, so the test covers both inserting a setting and changing
    // one.
    Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME IN ('stockout-nr', 'production-nr')"));
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("15"));
    const TInventoryNumberSeries loaded = ReadInventoryNumberSeries(Db());
    EXPECT_EQ(loaded.StockIn, QStringLiteral("15"));
    EXPECT_EQ(loaded.StockOut, QString()); // no setting yet
    const QStringList before = Snapshot();
    for (const char* bad : {"+5", "-3", "100000001", "1x"}) {
        SCOPED_TRACE(bad);
        // The stock-in number 16 is valid and comes before the bad text, so a save that checked
        // each series just before writing it would leave 16 behind.
        EXPECT_THROW(SaveInventoryNumberSeries(Db(), loaded, {QStringLiteral("16"), QLatin1String(bad), {}}),
                     EDatabaseError);
        EXPECT_EQ(Snapshot(), before);
    }
    // Untouched: nothing written, the missing setting stays missing.
    EXPECT_TRUE(SaveInventoryNumberSeries(Db(), loaded, loaded).Written.isEmpty());
    EXPECT_EQ(Snapshot(), before);

    // Emptying the stock-in series stores 0 and not an empty text, and 00042 keeps its zeros. All
    // three differ from what was loaded, so all three keys are reported as written.
    const TParamsSaveResult r = SaveInventoryNumberSeries(
        Db(), loaded, {QString(), QStringLiteral("100000000"), QStringLiteral("00042")});
    ASSERT_TRUE(r.Saved());
    EXPECT_EQ(r.Written, InventoryNumberSeriesKeys());
    const TInventoryNumberSeries now = ReadInventoryNumberSeries(Db());
    EXPECT_EQ(now.StockIn, QStringLiteral("0"));
    EXPECT_EQ(now.StockOut, QStringLiteral("100000000"));
    EXPECT_EQ(now.Production, QStringLiteral("00042"));
    // One row shows that the missing setting was inserted once and not doubled.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'production-nr'"))
            .toInt(),
        1);
}

TEST_P(ParamsSaveTest, AnInventorySeriesSaveWhoseWriteFailsWritesNothing)
{
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("10"));
    const TInventoryNumberSeries loaded = ReadInventoryNumberSeries(Db());
    // Each series differs from its loaded value, so the save has three writes for the loop below
    // to fail in turn.
    const TInventoryNumberSeries typed = {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")};
    const QStringList before = Snapshot();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveInventoryNumberSeries(Db(), loaded, typed);
        } catch (const EEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // Rounds 1, 2 and 3 fail on the three keys, so 4 is the first that can succeed.
        EXPECT_GE(n, 4); // each of the three keys failed once
        break;
    }
    const TInventoryNumberSeries now = ReadInventoryNumberSeries(Db());
    EXPECT_EQ(QStringList({now.StockIn, now.StockOut, now.Production}),
              QStringList({typed.StockIn, typed.StockOut, typed.Production}));
}

// Documents of another workstation take stock-in numbers while the window is open: saving another
// series keeps them, and a stock-in number typed over them is refused with the settings' message.
TEST_P(ParamsSaveTest, AStaleInventoryWindowNeverWritesBackATakenNumber)
{
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("15"));
    SetUserSetting(Db(), QStringLiteral("production-nr"), QStringLiteral("3"));
    const TInventoryNumberSeries loaded = ReadInventoryNumberSeries(Db());
    TDatabase other;
    company->Connect(other);
    // Each taking raises the stored setting by one, so after 15, 16 and 17 it holds 18, the next
    // number to give out, while the window still remembers 15.
    for (int expected : {15, 16, 17})
        EXPECT_EQ(TakeDocumentNumber(other, TNumberSeries::StockIn, 0).Counter, expected);

    TInventoryNumberSeries typed = loaded;
    typed.Production = QStringLiteral("40");
    ASSERT_TRUE(SaveInventoryNumberSeries(Db(), loaded, typed).Saved());
    // The window's 15 was not typed, so it must not be written; putting it back would give out 15,
    // 16 and 17 a second time.
    EXPECT_EQ(Stored(QStringLiteral("stockin-nr")), QStringLiteral("18"));
    EXPECT_EQ(Stored(QStringLiteral("production-nr")), QStringLiteral("40"));

    const QStringList before = Snapshot();
    typed.StockIn = QStringLiteral("16");
    typed.StockOut = QStringLiteral("7");
    // The typed 16 differs from the remembered 15 and from the stored 18, which makes it a
    // conflict. The production number is outdated in the window as well, 3 against 40, but the
    // typed 40 equals the stored one and isn't named. The stock-out number 7 stays unwritten with
    // the rest.
    const TParamsSaveResult r = SaveInventoryNumberSeries(Db(), loaded, typed);
    EXPECT_EQ(r.Conflicts, QStringList{QStringLiteral("stockin-nr")});
    EXPECT_EQ(Snapshot(), before);
    // The next document still gets 18, so the refused save neither moved the series back nor used
    // up a number.
    EXPECT_EQ(TakeDocumentNumber(other, TNumberSeries::StockIn, 0).Counter, 18);
    other.Close();
}

INSTANTIATE_TEST_SUITE_P(Engines, ParamsSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
