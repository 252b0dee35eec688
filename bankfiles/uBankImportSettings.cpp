/*
 * Carries the import's settings between the company's stored texts and a struct of ids, with one
 * table driving the read, the check and the save. A row added to that table takes part in all
 * three, while the completeness test keeps its own list. Reading does not look the ids up, so one
 * whose row has since gone still loads and counts as complete. Only the check queries the tables,
 * and the save runs it again before writing.
 */
#include "bankfiles/uBankImportSettings.h"

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

namespace {

struct TBankImportSettingKey {
    const char* Name;
    const char* Caption;
    int TBankImportSettings::*Field;
    // The rows the value may name; the id is bound as the one parameter.
    const char* InList;
};

// COALESCE lets a row with a null flag pass as not set. A contact with RELATIONTYPE 2 is accepted
// both as vendor and as customer.
const TBankImportSettingKey BankImportSettingKeys[] = {
    {"default-accounts-15", BankImportSettingsText::FeeAccount, &TBankImportSettings::FeeAccount,
     "select 1 from ACCOUNTS where ID = ? and ID <> 1 and COALESCE(ISPARENT, 0) = 0 and COALESCE(ISDELETED, "
     "0) = 0"},
    {"default-accounts-16", BankImportSettingsText::InterestAccount, &TBankImportSettings::InterestAccount,
     "select 1 from ACCOUNTS where ID = ? and ID <> 1 and COALESCE(ISPARENT, 0) = 0 and COALESCE(ISDELETED, "
     "0) = 0"},
    {"bankimport-vendor", BankImportSettingsText::Vendor, &TBankImportSettings::Vendor,
     "select 1 from CONTACTS where AutoInc = ? and (RELATIONTYPE in (1, 2) or COALESCE(ISTAXCOLLECTOR, 0) <> "
     "0)"},
    {"bankimport-customer", BankImportSettingsText::Customer, &TBankImportSettings::Customer,
     "select 1 from CONTACTS where AutoInc = ? and RELATIONTYPE in (0, 2)"},
    {"bankimport-division", BankImportSettingsText::Division, &TBankImportSettings::Division,
     "select 1 from DIVISIONS where ID = ? and COALESCE(ISDELETED, 0) = 0"},
};

} // namespace

TBankImportSettings ReadBankImportSettings(TDatabase& database)
{
    TBankImportSettings settings;
    for (const TBankImportSettingKey& key : BankImportSettingKeys) {
        bool ok = false;
        // " 42 " gives 42; an empty text or "12a" fails to parse and "-3" is not positive, so all
        // three load as 0.
        const int value = GetUserSetting(database, QLatin1String(key.Name)).trimmed().toInt(&ok);
        settings.*key.Field = ok && value > 0 ? value : 0;
    }
    return settings;
}

bool SettingsComplete(const TBankImportSettings& s)
{
    return MissingBankImportSettings(s).isEmpty();
}

QStringList MissingBankImportSettings(const TBankImportSettings& s)
{
    QStringList missing;
    // Division is left out because it is optional.
    const std::pair<int, const char*> needed[] = {
        {s.FeeAccount, BankImportSettingsText::FeeAccount},
        {s.InterestAccount, BankImportSettingsText::InterestAccount},
        {s.Vendor, BankImportSettingsText::Vendor},
        {s.Customer, BankImportSettingsText::Customer}};
    for (const auto& [id, caption] : needed)
        if (id <= 0)
            missing << QLatin1String(caption);
    return missing;
}

QStringList CheckBankImportSettings(TDatabase& database, const TBankImportSettings& settings)
{
    QStringList refusals;
    for (const TBankImportSettingKey& key : BankImportSettingKeys) {
        const int id = settings.*key.Field;
        // 0 passes without a query, a negative id is refused without one, and any other must find
        // its row.
        if (id != 0 && (id < 0 || !database.ExecuteScalar(QLatin1String(key.InList), {id}).isValid()))
            refusals << QLatin1String(BankImportSettingsText::NotInList).arg(QLatin1String(key.Caption));
    }
    return refusals;
}

void SaveBankImportSettings(TDatabase& database, const TBankImportSettings& settings)
{
    TTransaction transaction(database);
    database.ClaimWrites(QStringLiteral("USERSETTINGS"));
    // Under the claim: a department or partner another workstation deleted is not saved.
    if (const QStringList refusals = CheckBankImportSettings(database, settings); !refusals.isEmpty())
        throw EDatabaseError(refusals.join(QLatin1Char('\n')));
    // Reached only when every value passed, so a refusal throws before the first write.
    for (const TBankImportSettingKey& key : BankImportSettingKeys) {
        const int id = settings.*key.Field;
        // An unset choice overwrites the earlier id with an empty text, which reads back as 0.
        SetUserSetting(database, QLatin1String(key.Name), id > 0 ? QString::number(id) : QString());
    }
    transaction.Commit();
}
