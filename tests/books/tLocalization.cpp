// The country settings of the installation and the country rules: base currency, conversion
// between document and base currency, standard invoice layouts (the currency filter of a look-up box is
// tested with the windows).

#include "app/uLocalization.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tLocalizationFixture.h"

#include "platform/db/uDataSet.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Tests take this day minus 1 as the last kroon day and the day itself as the first euro day.
TDateTime EeEuroDate()
{
    return EncodeDate(2011, 1, 1);
}

// A program folder with the given "Language.ini" (none when the text is null).
class LocalizationTest : public ::testing::Test {
protected:
    // LoadSettings changes the global FormatSettings(), which outlives the fixture. Without this
    // reset, a test that ended on FI or PL would hand its date format and decimal separator to the
    // tests after it.
    void TearDown() override { SetCountryFormatSettings(QStringLiteral("EE")); }

    // A null text and an empty one differ here: null leaves the folder without "Language.ini",
    // while empty would write an empty file. A failed ASSERT_TRUE returns from this helper only,
    // so the calling test goes on with the settings of its previous Load.
    void Load(const QString& ini)
    {
        // A test may call Load several times in the same folder, so the file of the previous call
        // has to go before the case without a file can be tested.
        QFile::remove(dir.filePath(QStringLiteral("Language.ini")));
        if (!ini.isNull()) {
            QFile file(dir.filePath(QStringLiteral("Language.ini")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The QFile is closed and flushed by its destructor at the end of this block, which is
            // why LoadSettings comes after the block and not inside it.
            file.write(ini.toUtf8());
        }
        loc.LoadSettings(dir.path());
    }

    QTemporaryDir dir;
    TLocalization loc;
};

} // namespace

// A Country entry wins over the country implied by LanguageFile, in either letter case: UK with
// Country=ee gives EE, and the language file becomes EESTI as well. Suomi with Country=FI keeps
// SUOMI. An unknown country (SE) or an unknown language file (Deutsch) falls back to EE and EESTI
// as a pair, even where LanguageFile=FI alone would have been valid. PL and UK get a euro date in
// 2050, later than every date used in these tests.
TEST_F(LocalizationTest, LanguageIniChoosesCountryTableAndEuroDate)
{
    struct TCase {
        const char* Ini; // nullptr: no file
        const char* Country;
        const char* LanguageFile;
        TDateTime EuroDate;
    };
    const TCase cases[] = {
        {nullptr, "EE", "EESTI", EeEuroDate()},
        {"[Language]\nLanguageFile=Eesti\n", "EE", "EESTI", EeEuroDate()},
        {"[Language]\nLanguageFile=UK\nCountry=ee\n", "EE", "EESTI", EeEuroDate()},
        {"[Language]\nLanguageFile=fi\n", "FI", "FI", EncodeDate(2002, 1, 1)},
        {"[Language]\nLanguageFile=Suomi\nCountry=FI\n", "FI", "SUOMI", EncodeDate(2002, 1, 1)},
        {"[Language]\nLanguageFile=PL\n", "PL", "PL", EncodeDate(2050, 1, 1)},
        {"[Language]\nLanguageFile=UK\nCountry=UK\n", "UK", "UK", EncodeDate(2050, 1, 1)},
        {"[Language]\nLanguageFile=FI\nCountry=SE\n", "EE", "EESTI", EeEuroDate()},
        {"[Language]\nLanguageFile=Deutsch\n", "EE", "EESTI", EeEuroDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ini ? c.Ini : "no Language.ini");
        Load(c.Ini ? QString::fromUtf8(c.Ini) : QString());
        EXPECT_EQ(loc.CountryCode(), QLatin1String(c.Country));
        EXPECT_EQ(loc.LanguageFile, QLatin1String(c.LanguageFile));
        EXPECT_EQ(loc.EuroDate, c.EuroDate);
    }
}

// The expected formats are read from CountryFormatSettings, so the test checks that loading makes
// them current, not what they are. Each pass starts with the formats of the country before it.
TEST_F(LocalizationTest, CountryFormatsBecomeCurrent)
{
    for (const char* country : {"FI", "PL", "UK", "EE"}) {
        SCOPED_TRACE(country);
        Load(QStringLiteral("[Language]\nLanguageFile=%1\n").arg(QLatin1String(country)));
        TFormatSettings expected;
        ASSERT_TRUE(CountryFormatSettings(QLatin1String(country), expected));
        EXPECT_EQ(FormatSettings().ShortDateFormat, expected.ShortDateFormat);
        EXPECT_EQ(FormatSettings().DecimalSeparator, expected.DecimalSeparator);
    }
}

// The choice is made while loading, so the settings are loaded again once Forms_FI exists. The
// plain Forms folder is the fallback and is returned although the test never creates it. Both
// paths end with a slash.
TEST_F(LocalizationTest, FormsFolderPrefersTheCountryFolder)
{
    Load(QStringLiteral("[Language]\nLanguageFile=FI\n"));
    EXPECT_EQ(loc.FormsFolder, dir.path() + QStringLiteral("/Forms/"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Forms_FI")));
    Load(QStringLiteral("[Language]\nLanguageFile=FI\n"));
    EXPECT_EQ(loc.FormsFolder, dir.path() + QStringLiteral("/Forms_FI/"));
    // Another country's folder is not taken.
    Load(QStringLiteral("[Language]\nLanguageFile=PL\n"));
    EXPECT_EQ(loc.FormsFolder, dir.path() + QStringLiteral("/Forms/"));
}

TEST_F(LocalizationTest, CountryRules)
{
    struct TCase {
        const char* Country;
        TDateTime Date;
        const char* BaseCurrency;
        int Kind;
        bool FinlandOrPoland;
    };
    // FI already has EUR in 1999, before its own euro date of 2002, so that date does not decide
    // its base currency. EE keeps kind 1 on both sides of the changeover.
    const TCase cases[] = {
        {"EE", EeEuroDate() - 1, "EEK", 1, false},       {"EE", EeEuroDate(), "EUR", 1, false},
        {"FI", EncodeDate(1999, 6, 1), "EUR", 3, true},  {"PL", EncodeDate(2014, 6, 1), "PLN", 0, true},
        {"UK", EncodeDate(2014, 6, 1), "GBP", 0, false}, {"SE", EncodeDate(2014, 6, 1), "X", 0, false},
    };
    Load(QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Country) + " " + DateToIsoText(c.Date).toStdString());
        // The field is set directly because loading would replace SE with EE, and the rules for an
        // unknown country, currency "X" and kind 0, would never be reached.
        loc.Country = QLatin1String(c.Country);
        EXPECT_EQ(loc.GetBaseCurrencyCode(c.Date), QLatin1String(c.BaseCurrency));
        EXPECT_EQ(loc.GetCountryKind(), c.Kind);
        EXPECT_EQ(loc.IsFinlandOrPoland(), c.FinlandOrPoland);
    }
    // The last moment of the day before the changeover is still in kroons.
    loc.Country = QStringLiteral("EE");
    // A TDateTime holds the time as a fraction of a day, so this value is one second below the
    // euro date. Rounding it to a whole day would already give EUR.
    EXPECT_EQ(loc.GetBaseCurrencyCode(EeEuroDate() - 1 + EncodeTime(23, 59, 59, 0)), QStringLiteral("EEK"));
}

TEST_F(LocalizationTest, ConvertCurrencyByKindCountryAndDate)
{
    // A = 100.005 (cents(A) = 100.01), R = 3.
    const double a = 100.005, r = 3, c = 100.01;
    // Countries that multiply into the base currency, those that divide, and those that leave it.
    const double multiply[5] = {c * r, 300.02, a * r, a / r, c / r};
    const double divide[5] = {c / r, 33.34, a / r, a * r, c * r};
    const double unchanged[5] = {a, a, a, a, a};
    struct TCase {
        const char* Ini;
        TDateTime Date;
        // Points to five values, one for each kind from 0 to 4, so the loop over the kinds must
        // not run past 4.
        const double* Expected;
    };
    const TCase cases[] = {
        {"EE", EeEuroDate() - 1, multiply},        {"EE", EeEuroDate(), divide},
        {"FI", EncodeDate(2001, 6, 1), divide},    {"PL", EncodeDate(2014, 6, 1), multiply},
        {"UK", EncodeDate(2014, 6, 1), unchanged},
    };
    for (const auto& cs : cases) {
        Load(QStringLiteral("[Language]\nLanguageFile=%1\n").arg(QLatin1String(cs.Ini)));
        for (int kind = 0; kind <= 4; ++kind) {
            SCOPED_TRACE(std::string(cs.Ini) + " " + DateToIsoText(cs.Date).toStdString() + " kind " +
                         std::to_string(kind));
            // The tolerance is far below the 0.005 between the rounded and the unrounded amount,
            // so a rounding at the wrong step is noticed.
            EXPECT_NEAR(loc.ConvertCurrency(kind, cs.Date, r, a), cs.Expected[kind], 1e-9);
        }
        // A rate of 0 only rounds, whatever the kind and country.
        for (int kind : {0, 2, 4, 7})
            EXPECT_NEAR(loc.ConvertCurrency(kind, cs.Date, 0, a), 100.01, 1e-9) << cs.Ini << " kind " << kind;
        // Unknown kinds leave the amount as it is.
        EXPECT_EQ(loc.ConvertCurrency(5, cs.Date, r, a), a);
        EXPECT_EQ(loc.ConvertCurrency(-1, cs.Date, r, a), a);
    }
}

// The layout numbers belong to a country: 2 exists for FI but not for EE. An Id of -1 tells the
// caller that the country has no such layout, as with number 0 for UK. The same form object is
// passed to every call, so each call has to set the Id anew.
TEST_F(LocalizationTest, StandardInvoiceFormsOfTheCountry)
{
    TStandardInvoiceFormData form;
    Load(QStringLiteral("[Language]\nLanguageFile=FI\n"));
    loc.GetStandardInvoiceForm(2, form);
    EXPECT_EQ(form.Id, 2);
    EXPECT_EQ(form.Name, QStringLiteral("Vakiomalli, Ruotsi"));
    EXPECT_EQ(form.TemplateFile, QStringLiteral("InvoiceTemplate1SE_FI.rtm"));
    EXPECT_EQ(form.Folder, QStringLiteral("Reports"));

    Load(QString());
    loc.GetStandardInvoiceForm(2, form);
    EXPECT_EQ(form.Id, -1);
    loc.GetStandardInvoiceForm(1, form);
    EXPECT_EQ(form.Id, 1);
    EXPECT_EQ(form.TemplateFile, QStringLiteral("InvoiceTemplateENG_Eesti.rtm"));
    EXPECT_EQ(form.Language, QStringLiteral("EN"));

    Load(QStringLiteral("[Language]\nLanguageFile=PL\n"));
    loc.GetStandardInvoiceForm(0, form);
    EXPECT_EQ(form.TemplateFile, QStringLiteral("InvoiceTemplate1_PL.rtm"));

    Load(QStringLiteral("[Language]\nLanguageFile=UK\nCountry=UK\n"));
    loc.GetStandardInvoiceForm(0, form);
    EXPECT_EQ(form.Id, -1);
}

// Creating the object publishes it in the global Localization and writes the language name to the
// data object. Destroying it sets the global back to null, so no dangling pointer remains.
TEST_F(LocalizationDataTest, CreationSetsTheGlobalAndTheLanguageTableName)
{
    EXPECT_EQ(Localization, loc.get());
    EXPECT_EQ(data->LanguageFileName, QStringLiteral("EESTI"));
    loc.reset();
    EXPECT_EQ(Localization, nullptr);
}

TEST_F(LocalizationDataTest, BaseCurrencyIdToday)
{
    // The fixture's clock says 2014: the euro, also when it is stored in lower case.
    ASSERT_GT(CurrencyId(QStringLiteral("EUR")), 0);
    EXPECT_EQ(loc->GetBaseCurrencyIdToday(), CurrencyId(QStringLiteral("EUR")));
    company->Db().Execute(QStringLiteral("UPDATE CURRENCIES SET CODE = 'eur' WHERE CODE = 'EUR'"));
    EXPECT_EQ(loc->GetBaseCurrencyIdToday(), CurrencyId(QStringLiteral("eur")));

    loc->Country = QStringLiteral("SE"); // base currency "X": no such row
    EXPECT_EQ(loc->GetBaseCurrencyIdToday(), 0);
}
