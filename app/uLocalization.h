#pragma once
// TLocalization: which country the installation works for and which language table it uses, and
// the country rules the rest of the program asks for: the euro changeover date, the base currency
// of a date, conversion between a document currency and the base currency, the standard invoice
// layouts and the folder of the VAT declaration definitions. Decided once, at start.

#include "platform/rtl/uDateTime.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class TDBLookupBox;
class TDatabase;

// One standard invoice layout of a country.
struct TStandardInvoiceFormData {
    int Id = -1;
    QString Name;
    QString TemplateFile;
    QString Country;  // "EE", "FI", "PL"
    QString Language; // "EE", "FI", "PL", "EN"
    QString Folder;   // below the program folder
};

// Every file the program opens or starts from its own folder, relative to it ("/"-separated): the
// programs, "sets.ini" with the company templates, the language tables, the declaration definitions
// of every country, Ruvik's and Drolm's texts, the demo company. "Reports/" stands for every report layout
// the sources ship (resources/Reports), each of which a window names. The build target "installation" must
// write every one; a test asks the build for that target's inputs.
QStringList InstallationFiles();

class TLocalization : public QObject {
    Q_OBJECT
public:
    // Reads the settings at once (LoadSettings).
    explicit TLocalization(QObject* parent = nullptr);
    ~TLocalization() override;

    // "EE", "FI", "PL" or "UK".
    QString Country;
    // The language table's name, upper case ("EESTI").
    QString LanguageFile;
    // The first day on which the base currency is the euro.
    TDateTime EuroDate;
    // The folder of the VAT declaration definitions, with a trailing "/".
    QString FormsFolder;

    const QString& CountryCode() const { return Country; }

    // Reads "Language.ini" of the program folder (or of the given folder), makes the country's
    // number and date formats current and hands the language file name to the data module.
    void LoadSettings();
    void LoadSettings(const QString& programFolder);

    // "EEK" for EE before the euro date and "EUR" from it, "EUR" for FI, "PLN" for PL, "GBP" for
    // UK, "X" otherwise.
    QString GetBaseCurrencyCode(TDateTime date) const;
    // The CURRENCIES id of today's base currency in the open company; 0 when there is none, and 0
    // (logged) when the currencies cannot be read.
    int GetBaseCurrencyIdToday() const;
    // Limits a currency look-up's list to the base currencies on the euro date and the day before
    // (in Estonia the euro and the kroon); the box is enabled only when that leaves more than one.
    // Built with the windows (fWindowRoutines.cpp).
    void FilterBaseCurrencies(TDBLookupBox* box) const;
    // The default depreciation method: 1 for EE, 3 for FI, 0 otherwise.
    int GetCountryKind() const;
    bool IsFinlandOrPoland() const;
    // Kinds 0 to 2 convert a document-currency amount to the base currency, 3 and 4 back; 0 and 4
    // round the amount to cents first, 1 rounds the result to 0.01. A rate of 0 only rounds.
    double ConvertCurrency(int kind, TDateTime date, double rate, double amount) const;
    // The country's layout with that id; out.Id is -1 when there is none.
    void GetStandardInvoiceForm(int id, TStandardInvoiceFormData& out) const;
    // Makes the country's number and date formats current again.
    void ReloadFormatSettings();
};

// Currencies of the open company by code (without regard to case); each reads with a statement of
// its own. The id is 0 and the code empty when CURRENCIES has no such row.
int GetCurrencyIdByCode(TDatabase& database, const QString& code);
QString FindCurrencyCode(TDatabase& database, const QString& code);

// A country row of the pick-list table (COMBO, type 'country'); Id -1 when there is none. The home
// country is the one whose code is homeCountryCode.
struct TCountryInfo {
    int Id = -1;
    QString Name;
    QString Code;
    bool IsEU = false;
    bool IsHomeCountry = false;
};
TCountryInfo GetCountryInfo(TDatabase& database, int countryId, const QString& homeCountryCode);

// The ribbon commands that follow the country: hidden at start for Finland and Poland (the cash
// flow and user reports and the sole proprietor's cash report), and once a company is open the sole
// proprietor's cash report (an Estonian company whose name holds "FIE") and the VAT declaration
// settings (Finland and Poland).
struct TCommandVisibility {
    const char* Command;
    bool Visible;
};
std::vector<TCommandVisibility> CountryStartCommands(const QString& countryCode);
std::vector<TCommandVisibility> CountryCompanyCommands(const QString& countryCode,
                                                       const QString& companyName);

// The one localization module: set when it is created, cleared when it is freed.
extern TLocalization* Localization;
