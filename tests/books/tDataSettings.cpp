// The settings store and the money, number, text and date helpers of the data module.

#include "app/uSettings.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include "platform/rtl/uExceptions.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

class DataSettingsTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        data->SetSessionActive(true);
    }

    int Rows(const QString& name)
    {
        return company->Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = ?"), {name})
            .toInt();
    }
};

} // namespace

TEST_F(DataSettingsTest, ReadWriteAndMissingRows)
{
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("no-such-key")), QString());
    EXPECT_EQ(data->GetUserSettingOrZero(QStringLiteral("no-such-key")), QStringLiteral("0"));

    data->SetUserSetting(QStringLiteral("no-such-key"), QStringLiteral("O'Brien's \"shop\""));
    EXPECT_EQ(Rows(QStringLiteral("no-such-key")), 1);
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("no-such-key")), QStringLiteral("O'Brien's \"shop\""));
    const auto row = company->Db().ExecuteRows(
        QStringLiteral("SELECT SETTINGTYPE, ID FROM USERSETTINGS WHERE NAME = 'no-such-key'"));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toInt(), 0);
    EXPECT_GT(row[0][1].toInt(), 0);

    // A name with an apostrophe is a name like any other.
    data->SetUserSetting(QStringLiteral("it's"), QStringLiteral("1"));
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("it's")), QStringLiteral("1"));

    // A write updates every row of the name and adds none.
    company->Db().Execute(
        QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES ('twice', 'a', 0), "
                       "('twice', 'b', 0)"));
    data->SetUserSetting(QStringLiteral("twice"), QStringLiteral("c"));
    EXPECT_EQ(company->Db()
                  .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'twice' "
                                                "AND VALUE = 'c'"))
                  .toInt(),
              2);

    // A row whose value is null (or empty) reads like a missing one and is written in place.
    company->Db().Execute(
        QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES ('nothing', NULL, 0), "
                       "('blank', '', 0)"));
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("nothing")), QString());
    EXPECT_EQ(data->GetUserSettingOrZero(QStringLiteral("nothing")), QStringLiteral("0"));
    EXPECT_EQ(data->GetUserSettingOrZero(QStringLiteral("blank")), QStringLiteral("0"));
    data->SetUserSetting(QStringLiteral("nothing"), QStringLiteral("5"));
    EXPECT_EQ(Rows(QStringLiteral("nothing")), 1);
    EXPECT_EQ(data->GetUserSetting(QStringLiteral("nothing")), QStringLiteral("5"));

    EXPECT_EQ(data->GetPrimaryCurrencyId(), 1);
    data->SetUserSetting(QStringLiteral("primary-currency"), QStringLiteral("EUR"));
    EXPECT_THROW(data->GetPrimaryCurrencyId(), EConvertError);
}

// Settings written in one unit of work: a failing write leaves none of them; a second workstation
// writing the same new name adds no second row.
TEST_F(DataSettingsTest, AFailedWriteLeavesNoRowsAndTwoWorkstationsShareOne)
{
    int failures = 0;
    for (int n = 1; n < 20; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            TTransaction unit(data->database);
            SetUserSetting(*data->database, QStringLiteral("first-new"), QStringLiteral("1"));
            SetUserSetting(*data->database, QStringLiteral("second-new"), QStringLiteral("2"));
            unit.Commit();
            TDatabase::FailNthWriteForTests(0);
            break;
        } catch (const EEngineError& e) {
            TDatabase::FailNthWriteForTests(0);
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Rows(QStringLiteral("first-new")) + Rows(QStringLiteral("second-new")), 0);
            ++failures;
        }
    }
    EXPECT_GE(failures, 2);
    EXPECT_EQ(Rows(QStringLiteral("second-new")), 1);

    TDatabase other;
    other.OpenCompanyFolder(company->Folder(), false);
    SetUserSetting(other, QStringLiteral("shared-new"), QStringLiteral("from the other"));
    data->SetUserSetting(QStringLiteral("shared-new"), QStringLiteral("from here"));
    EXPECT_EQ(Rows(QStringLiteral("shared-new")), 1);
    EXPECT_EQ(GetUserSetting(other, QStringLiteral("shared-new")), QStringLiteral("from here"));
}

// The settings store on both engines: a setting written by two workstations at once, missing before,
// is one row; the n-th write failing leaves no row.
class SettingsStoreTest : public EngineCompanyTest {
protected:
    int Rows(const QString& name)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = ?"), {name})
            .toInt();
    }
};

TEST_P(SettingsStoreTest, AWriteIsOneRowAlsoFromTwoWorkstationsAtOnce)
{
    TDatabase& db = company->Db();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SetUserSetting(db, QStringLiteral("first-new"), QStringLiteral("1"));
        } catch (const EEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Rows(QStringLiteral("first-new")), 0);
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(n, 3); // the update that finds no row, then the insert
        break;
    }
    EXPECT_EQ(GetUserSetting(db, QStringLiteral("first-new")), QStringLiteral("1"));

    constexpr int Names = 20;
    const TNumbersTaken written =
        TakeNumbersAtOnce([&](TDatabase& c) { company->Connect(c); }, Names,
                          [](TDatabase& c, int w) -> std::optional<int> {
                              static thread_local int next = 0;
                              if (next == Names)
                                  next = 0;
                              SetUserSetting(c, QStringLiteral("race-%1").arg(next++), QString::number(w));
                              return w;
                          });
    EXPECT_EQ(written.Errors, 0);
    for (int i = 0; i < Names; ++i)
        EXPECT_EQ(Rows(QStringLiteral("race-%1").arg(i)), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsStoreTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_F(DataSettingsTest, DefaultRounding)
{
    // Written under a comma locale, read under a point locale.
    data->SetDefaultRounding(0.05);
    EXPECT_EQ(Setting(QStringLiteral("default-round")), QStringLiteral("0,05"));
    SetCountryFormatSettings(QStringLiteral("UK"));
    EXPECT_DOUBLE_EQ(data->GetDefaultRounding(), 0.05);

    // One reading for every reader of the step (the invoice settings read it through the same
    // routine): a decimal comma or point, kept to cents; a negative step is no rounding; a text that
    // is no number is no rounding and is reset.
    const struct {
        const char* Stored;
        double Result;
        const char* StoredAfter;
    } cases[] = {
        {"5", 5, "5"},
        {"0,1", 0.1, "0,1"}, // short, written under a comma locale, read under a point locale
        {"0.10", 0.1, "0.10"},
        {"12.5", 12.5, "12.5"},
        {"10,50", 10.5, "10,50"},
        {"1234", 1234, "1234"},
        {"0,005", 0.01, "0,005"}, // the half cent goes up
        {"0,004", 0, "0,004"},
        {"0", 0, "0"},
        {"-0,05", 0, "-0,05"}, // negative: no rounding, the text left as it stands
        {" 0,05 ", 0.05, " 0,05 "},
        {"x", 0, "0.00"},
        {"1x.00", 0, "0.00"},
        {"nan", 0, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        data->SetUserSetting(QStringLiteral("default-round"), QLatin1String(c.Stored));
        EXPECT_DOUBLE_EQ(data->GetDefaultRounding(), c.Result);
        EXPECT_EQ(Setting(QStringLiteral("default-round")), QLatin1String(c.StoredAfter));
        EXPECT_DOUBLE_EQ(ParseRoundingStep(QLatin1String(c.Stored)), c.Result);
    }
    company->Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'default-round'"));
    EXPECT_DOUBLE_EQ(data->GetDefaultRounding(), 0);
}

TEST_F(DataSettingsTest, CompanyName)
{
    EXPECT_EQ(data->GetCompanyName(), QStringLiteral("MUUDA FIRMA NIMI"));
    data->database->Execute(QStringLiteral("DROP TABLE USERSETTINGS"));
    EXPECT_EQ(data->GetCompanyName(), QString());
    EXPECT_EQ(data->lblCompanyNameExsists, QStringLiteral("NO"));
}

TEST(DataHelpers, Rounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double Value, Step, Result;
    } cents[] = {
        // Halves away from zero on the amount as typed, the same for a credit as for a debit; a
        // value that is no number answers 0, one too large for cents is whole cents already.
        {1.005, -1, 1.01},     {-1.005, -1, -1.01},   {2.675, -1, 2.68},       {0.125, -1, 0.13},
        {-4.725, -1, -4.73},   {nan, -1, 0},          {1e300, -1, 1e300},      {7.3, 0, 7.30},
        {10.024, 0.05, 10.00}, {10.025, 0.05, 10.05}, {-10.025, 0.05, -10.05}, {12.4, 0.5, 12.5},
        {1e300, 0.01, 1e300},
    };
    for (const auto& c : cents) {
        SCOPED_TRACE(testing::Message() << c.Value << " step " << c.Step);
        EXPECT_DOUBLE_EQ(c.Step < 0 ? TData::RoundCents(c.Value) : TData::RoundToStep(c.Value, c.Step),
                         c.Result);
    }
    EXPECT_DOUBLE_EQ(TData::AddPercent(200, 20), 240);
    EXPECT_DOUBLE_EQ(TData::AddPercent(-50, 10), -55);
}

TEST(DataHelpers, NumbersAndDatesAsText)
{
    SetCountryFormatSettings(QStringLiteral("EE"));
    EXPECT_EQ(TData::FloatToSql(1234.5), QStringLiteral("1234.5"));
    EXPECT_EQ(TData::FloatToSql(0.1 + 0.2), QStringLiteral("0.3"));
    EXPECT_EQ(TData::FloatToSql(-7), QStringLiteral("-7"));
    EXPECT_EQ(TData::FormatAmountDot(-1234.567), QStringLiteral("-1234.57"));
    EXPECT_EQ(TData::FormatAmountDot(-0.001), QStringLiteral("0.00"));
    EXPECT_EQ(TData::FormatAmountDot(1234567.5), QStringLiteral("1234567.50"));
    EXPECT_EQ(TData::CountDecimals(1.25), 2);
    EXPECT_EQ(TData::CountDecimals(3), 0);
    EXPECT_EQ(TData::CountDecimals(0.00001), 0);

    const TDateTime d = EncodeDate(2014, 11, 3) + EncodeTime(8, 5, 9, 0);
    EXPECT_EQ(TData::DateToSql(d), QStringLiteral("2014-11-03"));
    EXPECT_EQ(TData::DateTimeToSql(d), QStringLiteral("2014-11-03 08:05:09"));
    EXPECT_EQ(TData::DateTextToSql(QStringLiteral("03.11.2014")), QStringLiteral("2014-11-03"));
    EXPECT_THROW(TData::DateTextToSql(QStringLiteral("2014-11-03x")), EConvertError);
    EXPECT_EQ(TData::QuarterOfDate(EncodeDate(2014, 3, 31)), 1);
    EXPECT_EQ(TData::QuarterOfDate(EncodeDate(2014, 4, 1)), 2);
    EXPECT_EQ(TData::QuarterOfDate(EncodeDate(2014, 9, 30)), 3);
    EXPECT_EQ(TData::QuarterOfDate(EncodeDate(2014, 12, 31)), 4);

    SetCountryFormatSettings(QStringLiteral("UK"));
    EXPECT_EQ(TData::FormatAmountDot(2.5), QStringLiteral("2.50"));
    EXPECT_EQ(TData::DateTextToSql(QStringLiteral("03/11/2014")), QStringLiteral("2014-11-03"));
    SetCountryFormatSettings(QStringLiteral("EE"));
}

TEST(DataHelpers, Texts)
{
    EXPECT_EQ(TData::KeepDigits(QStringLiteral("EE12 3456-7")), QStringLiteral("1234567"));
    EXPECT_EQ(TData::KeepDigits(QStringLiteral("ÕÄ-")), QString());
    const struct {
        const char* Text;
        bool Blank;
    } blanks[] = {{"", true}, {"   ", true}, {"\t", false}, {" a ", false}};
    for (const auto& b : blanks)
        EXPECT_EQ(TData::IsBlank(QString::fromLatin1(b.Text)), b.Blank) << b.Text;
}

TEST_F(DataTest, NormalizeNumberTextAndMachineFolders)
{
    // Estonian: a decimal comma.
    EXPECT_EQ(data->NormalizeNumberText(QStringLiteral("12,5")), QStringLiteral("12,5"));
    EXPECT_EQ(data->NormalizeNumberText(QStringLiteral("12.5")), QStringLiteral("12,5"));
    EXPECT_EQ(data->NormalizeNumberText(QStringLiteral("1.234,5")), QStringLiteral("1234,5"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(data->NormalizeNumberText(QStringLiteral("12,5,5")), QString());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter appropriate number")});
    SetCountryFormatSettings(QStringLiteral("UK"));
    EXPECT_EQ(data->NormalizeNumberText(QStringLiteral("12,5")), QStringLiteral("12.5"));

    EXPECT_EQ(data->GetMachineId(), QStringLiteral("5678901234567890"));
    EXPECT_EQ(data->GetLocalAppDataPath(), appData.path() + QStringLiteral("/"));
    EXPECT_EQ(data->LocalProgramDataFolder(), appData.path() + QStringLiteral("/Vrenk Zolbek/"));

    TData bare;
    EXPECT_EQ(bare.GetMachineId(), QStringLiteral("0"));
    EXPECT_EQ(bare.GetLocalAppDataPath(), QString());
}
