/*
 * Settles the installation's country from "Language.ini" and answers the country-dependent
 * questions of the program from fixed tables and rules. LoadSettings runs in the constructor and
 * fixes Country, LanguageFile, EuroDate and FormsFolder; the currency, depreciation and
 * invoice-form methods then read those members, so their answers change when LoadSettings runs
 * again. The free functions below the class take a database or a country code as arguments and do
 * not touch the Localization object. The command lists at the end are plain data: they name
 * commands with a wanted visibility, and applying them is left to the caller.
 */
#include "app/uLocalization.h"

#include "app/uCompanyCommands.h"
#include "app/uCompanyTemplate.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"

#include <QStringList>
#include <array>

TLocalization* Localization = nullptr;

namespace {

// The language tables shipped, "Languages/<name>.db", one per country (LoadSettings).
const char* const LanguageTables[] = {"EESTI", "FI", "PL", "UK"};
// The countries with declaration definitions of their own, "Forms_<country>"; every other country
// reads the fallback folder "Forms" (LoadSettings).
const char* const OwnDeclarationCountries[] = {"FI", "PL"};

// Ids start again at 0 for each country, so a row is identified by Country and Id together. The
// rows need no order by id: the Finnish ones stand as 0, 2, 1.
const std::array<TStandardInvoiceFormData, 7>& StandardInvoiceForms()
{
    // Built on the first call and kept for the rest of the run, so references to it stay valid.
    // The array size is part of the type: an eighth row needs the 7 raised here and in the return
    // type.
    static const std::array<TStandardInvoiceFormData, 7> forms{{
        {0, QStringLiteral("Standardvorm"), QStringLiteral("InvoiceTemplate1_Eesti.rtm"),
         QStringLiteral("EE"), QStringLiteral("EE"), QStringLiteral("Reports")},
        {1, QStringLiteral("Standardvorm, inglise k."), QStringLiteral("InvoiceTemplateENG_Eesti.rtm"),
         QStringLiteral("EE"), QStringLiteral("EN"), QStringLiteral("Reports")},
        {0, QStringLiteral("Vakiomalli"), QStringLiteral("InvoiceTemplate1_FI.rtm"), QStringLiteral("FI"),
         QStringLiteral("FI"), QStringLiteral("Reports")},
        {2, QStringLiteral("Vakiomalli, Ruotsi"), QStringLiteral("InvoiceTemplate1SE_FI.rtm"),
         QStringLiteral("FI"), QStringLiteral("FI"), QStringLiteral("Reports")},
        {1, QStringLiteral("Vakiomalli, English"), QStringLiteral("InvoiceTemplateENG_FI.rtm"),
         QStringLiteral("FI"), QStringLiteral("EN"), QStringLiteral("Reports")},
        {0, QStringLiteral("Standardowy formular"), QStringLiteral("InvoiceTemplate1_PL.rtm"),
         QStringLiteral("PL"), QStringLiteral("PL"), QStringLiteral("Reports")},
        {1, QStringLiteral("Standardowy formularz po angielsku"),
         QStringLiteral("InvoiceTemplate1ENG_PL.rtm"), QStringLiteral("PL"), QStringLiteral("EN"),
         QStringLiteral("Reports")},
    }};
    return forms;
}

// The Estonian and Polish rates are base currency per unit of the document currency, the euro
// rates of Estonia and Finland document currency per euro.
enum class TRateDirection { None, Multiply, Divide };

} // namespace

// Builds the list from the same constants the program uses for its own files, so a new company
// type or language table is included without a change here. A country added to
// OwnDeclarationCountries must also have its "Forms_" folder shipped.
QStringList InstallationFiles()
{
    QStringList files;
    for (const char* name : {MainProgramName, MailerProgramName, UploaderProgramName, UpdaterProgramName,
                             UploaderTextsFileName, UpdaterTextsFileName, InstallSettingsFileName})
        files << QLatin1String(name);
    for (const TCompanyType& type : CompanyTypes())
        files << type.ArchiveName;
    for (const char* table : LanguageTables)
        files << QStringLiteral("Languages/%1.db").arg(QLatin1String(table));
    const QString definitions = QLatin1String(DeclarationDefinitionsFileName);
    files << QStringLiteral("Forms/") + definitions;
    for (const char* country : OwnDeclarationCountries)
        files << QStringLiteral("Forms_%1/%2").arg(QLatin1String(country), definitions);
    // The demo company, carried into a new private folder with the rest of the program folder's
    // "data/" (PreparePrivateFolder).
    files << QStringLiteral("data/demo/") + QLatin1String(CompanyDatabaseFileName);
    files << QStringLiteral("Reports/");
    return files;
}

// The global pointer is set before the settings are read, so code reached from LoadSettings can
// already use Localization.
TLocalization::TLocalization(QObject* parent) : QObject(parent), EuroDate(EncodeDate(2050, 1, 1))
{
    setObjectName(QStringLiteral("Localization"));
    Localization = this;
    LoadSettings();
}

// The pointer is cleared only if it still refers to this object; destroying an older instance
// leaves a newer one registered.
TLocalization::~TLocalization()
{
    if (Localization == this)
        Localization = nullptr;
}

void TLocalization::LoadSettings()
{
    LoadSettings(ProgramFolder());
}

// Ends with a country of EE, FI, PL or UK whatever the file holds. Values are upper-cased on
// reading, so "fi" works like "FI", and a missing file or entry reads as empty and leads to the
// Estonian settings.
void TLocalization::LoadSettings(const QString& programFolder)
{
    const QString folder = IncludeTrailingPathDelimiter(programFolder);
    EuroDate = EncodeDate(2050, 1, 1);
    {
        TIniFile ini(folder + QStringLiteral("Language.ini"));
        const QString section = QStringLiteral("Language");
        LanguageFile = ini.ReadString(section, QStringLiteral("LanguageFile"), QString()).toUpper();
        Country = ini.ReadString(section, QStringLiteral("Country"), QString()).toUpper();
    }
    // An explicit Country wins; the language table decides only when none is given. With
    // LanguageFile "PL" and no Country the country becomes PL, while an unknown table leaves it
    // empty for the fallback below.
    if (Country.isEmpty()) {
        if (LanguageFile == QLatin1String("EESTI") || LanguageFile == QLatin1String("EE"))
            Country = QStringLiteral("EE");
        else if (LanguageFile == QLatin1String("FI") || LanguageFile == QLatin1String("PL") ||
                 LanguageFile == QLatin1String("UK"))
            Country = LanguageFile;
    }
    if (Country == QLatin1String("FI")) {
        // Finland and Poland or the UK keep the LanguageFile that was read, even if it belongs to
        // another country; the Estonian branch overwrites it.
        EuroDate = EncodeDate(2002, 1, 1);
    } else if (Country == QLatin1String("PL") || Country == QLatin1String("UK")) {
        // A date far ahead stands for "no changeover", so comparisons with EuroDate need no
        // special case.
        EuroDate = EncodeDate(2050, 1, 1);
    } else {
        // Estonia, and any installation that names no known country, works with the Estonian table.
        Country = QStringLiteral("EE");
        LanguageFile = QStringLiteral("EESTI");
        EuroDate = EncodeDate(2011, 1, 1);
    }
    // Has to follow the country decision above, because the folder name contains the final
    // Country. The choice rests on whether the folder exists, so a country without one falls back
    // to "Forms/".
    const QString countryForms = folder + QStringLiteral("Forms_") + Country;
    FormsFolder = DirectoryExists(countryForms) ? IncludeTrailingPathDelimiter(countryForms)
                                                : folder + QStringLiteral("Forms/");
    ReloadFormatSettings();
    // The data module may not exist yet when this runs; the name is then kept in LanguageFile
    // alone.
    if (Data)
        Data->LanguageFileName = LanguageFile;
}

// The euro date itself already counts as euro: for EE, 31.12.2010 gives "EEK" and 1.1.2011 gives
// "EUR". Finland gives "EUR" for every date, also before its own EuroDate.
QString TLocalization::GetBaseCurrencyCode(TDateTime date) const
{
    if (Country == QLatin1String("EE"))
        return date < EuroDate ? QStringLiteral("EEK") : QStringLiteral("EUR");
    if (Country == QLatin1String("FI"))
        return QStringLiteral("EUR");
    if (Country == QLatin1String("PL"))
        return QStringLiteral("PLN");
    if (Country == QLatin1String("UK"))
        return QStringLiteral("GBP");
    return QStringLiteral("X");
}

int TLocalization::GetBaseCurrencyIdToday() const
{
    try {
        if (!Data || !Data->database || !Data->database->Connected())
            return 0;
        // Should a code occur twice, the lowest ID is taken, so the answer is the same on every
        // call.
        const QVariant id = Data->database->ExecuteScalar(
            QStringLiteral("SELECT ID FROM CURRENCIES WHERE UPPER(CODE) = ? ORDER BY ID LIMIT 1"),
            {GetBaseCurrencyCode(Date()).toUpper()});
        return id.isValid() ? id.toInt() : 0;
    } catch (const Exception& e) {
        // A guard for the windows' defaults: no id (0) when the currencies cannot be read; logged.
        qWarning().noquote() << "Reading today's base currency failed:" << e.Message();
        return 0;
    }
}

int TLocalization::GetCountryKind() const
{
    if (Country == QLatin1String("EE"))
        return 1;
    if (Country == QLatin1String("FI"))
        return 3;
    return 0;
}

bool TLocalization::IsFinlandOrPoland() const
{
    return Country == QLatin1String("FI") || Country == QLatin1String("PL");
}

// The rate is applied by division or multiplication depending on country and date, and the kind
// sets direction and rounding. For EE in 2010 a rate of 15.6466 turns 100 into 1564.66 kroons;
// from 2011, a rate of 1.25 turns 100 into 80 euros, and kind 3 turns 80 back into 100.
double TLocalization::ConvertCurrency(int kind, TDateTime date, double rate, double amount) const
{
    // Tested before the kind, so a zero rate never reaches a division and gives a rounded amount
    // even for an unknown kind.
    if (rate == 0)
        return TData::RoundToStep(amount, 0.01);
    if (kind < 0 || kind > 4)
        return amount;
    // Which way an amount goes into the base currency.
    TRateDirection toBase = TRateDirection::None;
    // Finland divides for every date; Estonia changes from multiplying to dividing on EuroDate, so
    // the document's date must be passed, not today's.
    if (Country == QLatin1String("FI") || (Country == QLatin1String("EE") && date >= EuroDate))
        toBase = TRateDirection::Divide;
    else if (Country == QLatin1String("EE") || Country == QLatin1String("PL"))
        toBase = TRateDirection::Multiply;
    // The UK has no direction and gets its amount back unrounded when the rate is not 0.
    if (toBase == TRateDirection::None)
        return amount;
    const auto into = [&](double a) { return toBase == TRateDirection::Divide ? a / rate : a * rate; };
    const auto outOf = [&](double a) { return toBase == TRateDirection::Divide ? a * rate : a / rate; };
    // The place of the rounding matters. In Finland with 10.006 at rate 1.25, kind 0 gives 10.01 /
    // 1.25 = 8.008, kind 1 gives 8.00 and kind 2 gives 8.0048.
    switch (kind) {
    case 0:
        return into(TData::RoundCents(amount));
    case 1:
        return TData::RoundToStep(into(amount), 0.01);
    case 2:
        return into(amount);
    case 3:
        return outOf(amount);
    default:
        return outOf(TData::RoundCents(amount));
    }
}

void TLocalization::GetStandardInvoiceForm(int id, TStandardInvoiceFormData& out) const
{
    for (const auto& form : StandardInvoiceForms()) {
        if (form.Country == Country && form.Id == id) {
            out = form;
            return;
        }
    }
    // On a miss only the id is changed; the other fields of out keep what the caller had in them,
    // so Id has to be checked first.
    out.Id = -1;
}

void TLocalization::ReloadFormatSettings()
{
    SetCountryFormatSettings(Country);
}

int GetCurrencyIdByCode(TDatabase& database, const QString& code)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral("select id from currencies where upper(code) = ? limit 1"), {code.toUpper()});
    return rows.empty() ? 0 : rows.front().value(0).toInt();
}

// Returns the code as the table spells it, so asking for "eur" can give "EUR"; an empty result
// also tells that the currency is missing.
QString FindCurrencyCode(TDatabase& database, const QString& code)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral("select code from currencies where upper(code) = ? limit 1"), {code.toUpper()});
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

TCountryInfo GetCountryInfo(TDatabase& database, int countryId, const QString& homeCountryCode)
{
    TCountryInfo info;
    const auto rows = database.ExecuteRows(
        QStringLiteral("select autoinc, value1, code, valuefloat from combo where autoinc = ? and type like "
                       "'country' limit 1"),
        {countryId});
    if (!rows.empty()) {
        const QVariantList& row = rows.front();
        info.Id = row.value(0).toInt();
        info.Name = row.value(1).toString();
        info.Code = row.value(2).toString().trimmed().toUpper();
        // The flag is stored as a number: 1 means a member, while an empty field converts to 0 and
        // means none.
        info.IsEU = Round(row.value(3).toDouble()) == 1;
    }
    // Code has been trimmed and upper-cased but homeCountryCode is compared as given, so callers
    // must pass it in upper case. The empty test keeps a missing row from matching an empty home
    // code.
    info.IsHomeCountry = !info.Code.isEmpty() && info.Code == homeCountryCode;
    return info;
}

// An empty list means that nothing is to be changed, not that everything is to be hidden.
std::vector<TCommandVisibility> CountryStartCommands(const QString& countryCode)
{
    if (countryCode != QLatin1String("FI") && countryCode != QLatin1String("PL"))
        return {};
    return {{"dxBarButton28", false}, {"menCashFlowReport", false}, {"menUserReports", false}};
}

// Gives an explicit true or false for the same three commands every time, so changing to another
// company also undoes what the previous one had shown. "dxBarButton28" is in the start list too,
// so this list has to be applied after that one.
std::vector<TCommandVisibility> CountryCompanyCommands(const QString& countryCode, const QString& companyName)
{
    // Payment orders are written only in the Estonian and Finnish banks' credit-transfer files.
    return {{"dxBarButton28", countryCode == QLatin1String("EE") && IsSoleProprietorName(companyName)},
            {"menTaxDeclarationSettings",
             countryCode == QLatin1String("FI") || countryCode == QLatin1String("PL")},
            {"Suhtleminepangaga1", countryCode == QLatin1String("EE") || countryCode == QLatin1String("FI")}};
}
