#pragma once
// The five company settings of the bank statement import: the GL accounts for bank fees and interest,
// the default vendor and customer of such entries, and their department (optional). Ids; 0 = not set.

#include <QString>
#include <QStringList>

class TDatabase;

struct TBankImportSettings {
    int FeeAccount = 0;      // default-accounts-15
    int InterestAccount = 0; // default-accounts-16
    int Vendor = 0;          // bankimport-vendor
    int Customer = 0;        // bankimport-customer
    int Division = 0;        // bankimport-division
    bool operator==(const TBankImportSettings&) const = default;
};

namespace BankImportSettingsText {
inline const char* const Incomplete = "Please complete the settings for bank statement import";
inline const char* const FeeAccount = "Account for bank service fees:";
inline const char* const InterestAccount = "Account for interests from bank:";
inline const char* const Vendor = "Default vendor for service fees and other outgoing transactions:";
inline const char* const Customer = "Default customer for other incoming transactions:";
inline const char* const Division = "Default department for bank service fees:";
// %1 the field's caption.
inline const char* const NotInList = "%1 the chosen value is not in its list";
} // namespace BankImportSettingsText

TBankImportSettings ReadBankImportSettings(TDatabase& database);
// The import can run: the accounts and partners set (the department may stay empty).
bool SettingsComplete(const TBankImportSettings& settings);
// The captions (untranslated, BankImportSettingsText) of the settings the import needs and lacks, in
// the settings window's order; empty when complete.
QStringList MissingBankImportSettings(const TBankImportSettings& settings);
// What cannot be saved: a chosen value that is not (or no longer) in its list: an account that takes
// entries (not the first, not a summary or deleted account), a vendor or tax collector, a customer,
// a department. Empty when it can be saved.
QStringList CheckBankImportSettings(TDatabase& database, const TBankImportSettings& settings);
// Writes the five keys in one unit of work; an empty choice writes an empty text. Raises EDatabaseError
// with the refusals of CheckBankImportSettings and writes nothing then.
void SaveBankImportSettings(TDatabase& database, const TBankImportSettings& settings);
