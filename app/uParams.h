#pragma once
// The company settings of the settings window (TfrmParams): the keys each of its modes edits in
// USERSETTINGS, how it reads them, its checks in the order the window runs them, the installation
// files it keeps ("ZolbekColors.txt", the English option in "zolbek.ini") and the save.
//
// A save is one transaction that writes, in the fixed write order, only the keys whose value
// differs from what the window loaded. Before it writes it claims the write lock and reads each of
// those keys again: a key that another workstation changed since the window loaded is not
// overwritten unseen; the save then writes nothing and names the keys. Different keys changed on
// two workstations both stay. The company's stamp `unique-id` is written only while it is empty.

#include <QMap>
#include <QString>
#include <QStringList>

class TDatabase;

// The window's modes: program settings, default accounts, company information (the prompt after a
// company whose business id or VAT status is missing is opened), company information with the
// contact person.
enum class TParamsMode { Program = 1, DefaultAccounts = 2, CompanyPrompt = 3, Company = 4 };

// The pages, in the window's order.
enum class TParamsPage { Company = 0, Contact = 1, Program = 2, DefaultAccounts = 3 };

using TParamsValues = QMap<QString, QString>;

// The twelve default accounts in the window's order (its working row's F1..F12).
const QStringList& ParamsAccountKeys();
// The two profit accounts shown read-only: `pppa`, `cppa`.
const QStringList& ParamsProfitKeys();
// The company information and contact keys in write order, `vat_tax_bound` last (`unique-id` is
// apart: see SaveParams).
const QStringList& ParamsCompanyKeys();
// `backupdays`, `backupcount`, `backuptoserver`.
const QStringList& ParamsProgramKeys();
// The keys a mode writes, in write order (mode 4 adds `company-cperson_show_on_main`).
QStringList ParamsKeysOf(TParamsMode mode);

// A key as the window reads it: account ids with "0" for a missing value, every other key empty.
QString ReadParam(TDatabase& database, const QString& key);
TParamsValues LoadParams(TDatabase& database, const QStringList& keys);

// The VAT status: the choices "Yes", "No" and, only while the stored value is empty or "0", "Not
// assigned"; the one the stored value selects (-1: none, for a value of another kind).
enum TVatChoice { vcYes = 0, vcNo = 1, vcNotAssigned = 2 };
QStringList VatChoiceItems(const QString& stored);
int VatChoiceIndex(const QString& stored);
// "2" for yes, "1" for no, "0" for not assigned; empty for no choice.
QString VatChoiceValue(int choice);

// The accounts a default-account lookup offers, as a dataset filter on ACCOUNTS. cppa is the
// current-year profit account's id as the main window keeps it; not a whole number: no such
// condition.
QString ParamsAccountFilter(const QString& key, const QString& cppa);

// The checks, each giving its refusal (untranslated) and the page to show, or an empty text.
struct TParamsRefusal {
    QString Message;
    TParamsPage Page = TParamsPage::Company;
    bool Refused() const { return !Message.isEmpty(); }
};
inline const char* const AccountsMissingText = "Please select all accounts to continue";
inline const char* const CountryMissingText = "Please select country";
inline const char* const VatNotAssignedText =
    "Please select whether the company is applicable for VAT or not";
inline const char* const BusinessIdMissingText = "Please fill in business id";
inline const char* const BackupNumberText = "Please enter a whole number from %1 to %2";
inline const char* const ParamsConflictText =
    "These settings were changed on another workstation after this window was opened: %1. Please "
    "close the window and open it again to see them.";
// Asked when a window whose save failed is closed with its changes (title "Confirmation...", "Yes"
// drops them and closes, "No" keeps the window open).
inline const char* const DropChangesText = "Your changes were not saved. Close the window and lose them?";
inline const char* const ParamsNoRightsText = "Your user account has no rights to change the settings";
inline const char* const EnglishRestartText =
    "In order for the language change to take effect, please restart the program";
inline const char* const ColorRestartText =
    "For the color changes to take effect, please restart the porgram";

// Every account set: not empty, "0" or the reserved "1".
TParamsRefusal CheckDefaultAccountValues(const QStringList& ids);
// Country chosen, VAT status assigned, business id not blank, in that order.
TParamsRefusal CheckCompanyValues(const QString& countryId, int vatChoice, const QString& businessId);
// The backup frequency (1 to 7 days) and the number of backups kept (10 to 100) as whole numbers.
inline constexpr int BackupDaysMin = 1, BackupDaysMax = 7, BackupCountMin = 10, BackupCountMax = 100;
TParamsRefusal CheckBackupNumbers(const QString& days, const QString& count);

struct TParamsSaveResult {
    // The keys written, in order.
    QStringList Written;
    // The keys another workstation changed since they were loaded; nothing was written then.
    QStringList Conflicts;
    bool Saved() const { return Conflicts.isEmpty(); }
};
// Writes, in one transaction and in the order of keys, every key whose value differs from what the
// window showed when it loaded; stored holds the keys as they were read then (ReadParam), which the
// database must still hold. A non-empty stamp goes into `unique-id` when that key is still empty, at
// its place in keys. Raises on a database failure, with nothing written.
TParamsSaveResult SaveParams(TDatabase& database, const QStringList& keys, const TParamsValues& stored,
                             const TParamsValues& shown, const TParamsValues& values,
                             const QString& stamp = {});

// "ZolbekColors.txt": the user's panel colour (a Windows colour 0x00BBGGRR) on its first line;
// false when the file is missing or its first line is not a number.
bool ReadPanelColorFile(const QString& path, unsigned& color);
// The colour choice of the program settings: on writes the colour twice, off removes the file.
// Returns whether the colour changed; raises EInOutError when the file cannot be written or removed.
bool SavePanelColorChoice(const QString& path, bool on, unsigned color);

// "Use program in English": key "chkEnglish_Checked" ("True"/"False") of section "fParams2Window"
// in the ini file.
bool ReadEnglishOption(const QString& iniPath);
void WriteEnglishOption(const QString& iniPath, bool on);
