/*
 * Loads settings by key from the database, turns them into choices and account filters for a
 * settings window, checks what the user entered and saves the difference. A mode selects a key
 * list through ParamsKeysOf, and that list drives both LoadParams and SaveParams, so its order is
 * also the write order. SaveParams compares three snapshots, as loaded, as shown and as entered,
 * with a fresh read made through the same ReadParam. The check functions only return a refusal, so
 * the caller has to run them before saving. The panel colour and the English option live in files
 * outside that transaction.
 */
#include "app/uParams.h"

#include "app/uSettings.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString ParamsStampKey = QStringLiteral("unique-id");
const QString ParamsVatKey = QStringLiteral("vat_tax_bound");

// Decides which keys read "0" instead of empty; the two profit accounts count as account ids
// although they lack the common prefix.
bool ParamsIsAccountKey(const QString& key)
{
    return key.startsWith(QLatin1String("default-accounts-")) || key == QLatin1String("pppa") ||
           key == QLatin1String("cppa");
}

QStringList ParamsList(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// The comparison is made in 64 bits, so a huge entry is refused rather than wrapped into the
// range. Surrounding blanks are accepted, while "7.5" or an empty text fails the conversion.
bool ParamsIsWholeNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

// Position matters here, not the number in the key: 14 stands third, and there is no key 3 or 13.
// Sorting the list would change both the column and the write order.
const QStringList& ParamsAccountKeys()
{
    // The working row keeps the inventory cost account in F3.
    static const QStringList keys = ParamsList(
        {"default-accounts-1", "default-accounts-4", "default-accounts-14", "default-accounts-2",
         "default-accounts-5", "default-accounts-6", "default-accounts-7", "default-accounts-8",
         "default-accounts-9", "default-accounts-10", "default-accounts-11", "default-accounts-12"});
    return keys;
}

const QStringList& ParamsProfitKeys()
{
    static const QStringList keys = ParamsList({"pppa", "cppa"});
    return keys;
}

const QStringList& ParamsCompanyKeys()
{
    static const QStringList keys = ParamsList(
        {"company-country_id",   "company-name",          "company-address",       "company-regnr",
         "company-phone",        "company-skype",         "company-fax",           "company-email",
         "company-address2",     "company-city",          "company-country",       "company-index",
         "company-vatcode",      "company-phone2",        "company-url",           "company-taxdepartment",
         "company-cperson_name", "company-cperson_phone", "company-cperson_email", "vat_tax_bound"});
    return keys;
}

const QStringList& ParamsProgramKeys()
{
    static const QStringList keys = ParamsList({"backupdays", "backupcount", "backuptoserver"});
    return keys;
}

QStringList ParamsKeysOf(TParamsMode mode)
{
    switch (mode) {
    case TParamsMode::Program:
        return ParamsProgramKeys();
    case TParamsMode::DefaultAccounts:
        return ParamsAccountKeys();
    case TParamsMode::CompanyPrompt:
    case TParamsMode::Company: {
        QStringList keys = ParamsCompanyKeys();
        // The stamp goes directly before the VAT key, which must therefore stay in the company
        // list: indexOf would otherwise give -1, no valid place to insert. The insertion changes a
        // local copy, not the shared static list.
        keys.insert(keys.indexOf(ParamsVatKey), ParamsStampKey);
        if (mode == TParamsMode::Company)
            keys << QStringLiteral("company-cperson_show_on_main");
        return keys;
    }
    }
    return {};
}

// SaveParams reads through here as well, so an unset account gives "0" both at load and at save
// and is not mistaken for a change made elsewhere.
QString ReadParam(TDatabase& database, const QString& key)
{
    const QString value = GetUserSetting(database, key);
    return value.isEmpty() && ParamsIsAccountKey(key) ? QStringLiteral("0") : value;
}

// Each requested key gets an entry, even when its value is empty. The map sorts by key, so the
// write order has to come from the key list.
TParamsValues LoadParams(TDatabase& database, const QStringList& keys)
{
    TParamsValues values;
    for (const QString& key : keys)
        values.insert(key, ReadParam(database, key));
    return values;
}

QStringList VatChoiceItems(const QString& stored)
{
    QStringList items{QStringLiteral("Yes"), QStringLiteral("No")};
    if (stored.isEmpty() || stored == QLatin1String("0"))
        items << QStringLiteral("Not assigned");
    return items;
}

// The index matches the order of VatChoiceItems, not the stored number: stored "2" gives index 0,
// "Yes". VatChoiceValue turns it back, except that an empty value returns as "0".
int VatChoiceIndex(const QString& stored)
{
    if (stored.isEmpty() || stored == QLatin1String("0"))
        return vcNotAssigned;
    if (stored == QLatin1String("1"))
        return vcNo;
    if (stored == QLatin1String("2"))
        return vcYes;
    return -1;
}

QString VatChoiceValue(int choice)
{
    switch (choice) {
    case vcYes:
        return QStringLiteral("2");
    case vcNo:
        return QStringLiteral("1");
    case vcNotAssigned:
        return QStringLiteral("0");
    default:
        return {};
    }
}

// Builds the conditions as a list and joins them with AND; an empty result means no restriction.
// For "default-accounts-5" and cppa "57" it gives "ID <> 1 AND ISPARENT <> 1 AND TYPEID = 0 AND ID
// <> 57".
QString ParamsAccountFilter(const QString& key, const QString& cppa)
{
    bool whole = false;
    const qlonglong x = cppa.trimmed().toLongLong(&whole);
    const QString notProfit = whole ? QStringLiteral("ID <> %1").arg(x) : QString();
    const QString detail = QStringLiteral("ID <> 1 AND ISPARENT <> 1");
    QStringList parts;
    const auto both = [&](const QString& type) {
        parts << detail << type;
        if (whole)
            parts << notProfit;
    };
    // The text after the second dash is the account number; a key without one, such as "pppa",
    // gives 0 and falls to the default branch.
    const int number = key.section(QLatin1Char('-'), 2).toInt();
    switch (number) {
    case 1:
    case 2:
    case 8:
        if (whole)
            parts << notProfit;
        break;
    case 14:
        parts << detail << QStringLiteral("TYPEID = 3");
        break;
    case 5:
        both(QStringLiteral("TYPEID = 0"));
        break;
    case 6:
        both(QStringLiteral("TYPEID = 1"));
        break;
    case 7:
        // The parentheses are needed because the parts are joined with AND, which binds tighter
        // than OR.
        both(QStringLiteral("(TYPEID = 0 OR TYPEID = 1)"));
        break;
    case 9:
    case 10:
    case 11:
    case 12:
        both(QStringLiteral("(TYPEID = 2 OR TYPEID = 3)"));
        break;
    default: // the cost account: every account
        break;
    }
    return parts.join(QStringLiteral(" AND "));
}

// The id "1" must be refused here too, since ParamsAccountFilter does not exclude it for each key.
// An empty list passes.
TParamsRefusal CheckDefaultAccountValues(const QStringList& ids)
{
    for (const QString& id : ids) {
        const QString text = id.trimmed();
        if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("1"))
            return {QLatin1String(AccountsMissingText), TParamsPage::DefaultAccounts};
    }
    return {};
}

TParamsRefusal CheckCompanyValues(const QString& countryId, int vatChoice, const QString& businessId)
{
    const QString country = countryId.trimmed();
    if (country.isEmpty() || country == QLatin1String("0"))
        return {QLatin1String(CountryMissingText), TParamsPage::Company};
    // This also refuses -1, which VatChoiceIndex returns for a stored value it does not recognise.
    if (vatChoice != vcYes && vatChoice != vcNo)
        return {QLatin1String(VatNotAssignedText), TParamsPage::Company};
    if (businessId.trimmed().isEmpty())
        return {QLatin1String(BusinessIdMissingText), TParamsPage::Company};
    return {};
}

TParamsRefusal CheckBackupNumbers(const QString& days, const QString& count)
{
    if (!ParamsIsWholeNumberIn(days, BackupDaysMin, BackupDaysMax))
        return {QString::fromLatin1(BackupNumberText).arg(BackupDaysMin).arg(BackupDaysMax),
                TParamsPage::Program};
    if (!ParamsIsWholeNumberIn(count, BackupCountMin, BackupCountMax))
        return {QString::fromLatin1(BackupNumberText).arg(BackupCountMin).arg(BackupCountMax),
                TParamsPage::Program};
    return {};
}

TParamsSaveResult SaveParams(TDatabase& database, const QStringList& keys, const TParamsValues& stored,
                             const TParamsValues& shown, const TParamsValues& values, const QString& stamp)
{
    TParamsSaveResult result;
    TTransaction unit(database);
    // The claim first: no other workstation writes between the reads below and the writes.
    database.ClaimWrites(QStringLiteral("USERSETTINGS"));
    QList<QPair<QString, QString>> writes;
    for (const QString& key : keys) {
        // The stamp comes from its own parameter; an entry for this key in values is ignored.
        if (key == ParamsStampKey) {
            // Another workstation's stamp, written since the window loaded, stays.
            if (!stamp.isEmpty() && ReadParam(database, key).isEmpty())
                writes.append({key, stamp});
            continue;
        }
        if (!values.contains(key))
            continue;
        const QString value = values.value(key);
        // The comparison is with what was shown, which may differ from what was stored: an empty
        // VAT value shown as "0" and left alone is not written.
        if (value == shown.value(key, stored.value(key)))
            continue;
        const QString now = ReadParam(database, key);
        if (now == value)
            continue; // the other workstation made the same change
        // With "5" loaded and "9" entered, a current "5" is written, "9" is skipped above and "7"
        // is a conflict. The loop goes on after a conflict so that the result names each one.
        if (now != stored.value(key)) {
            result.Conflicts << key;
            continue;
        }
        writes.append({key, value});
    }
    if (!result.Conflicts.isEmpty())
        return result; // rolled back: nothing was written
    for (const auto& [key, value] : std::as_const(writes)) {
        SetUserSetting(database, key, value);
        result.Written << key;
    }
    unit.Commit();
    return result;
}

bool ReadPanelColorFile(const QString& path, unsigned& color)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool ok = false;
    const qlonglong value = QString::fromUtf8(file.readLine()).trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    // Masking keeps the low 32 bits, so -1 becomes 4294967295. On the failure paths above, color
    // keeps the caller's value.
    color = unsigned(value & 0xFFFFFFFF); // a colour may have been written signed
    return true;
}

bool SavePanelColorChoice(const QString& path, bool on, unsigned color)
{
    if (!on) {
        if (!QFile::exists(path))
            return false;
        if (!QFile::remove(path))
            throw EInOutError(QStringLiteral("Cannot delete file \"%1\"").arg(path));
        return true;
    }
    unsigned stored = 0;
    // A missing or unreadable colour file does not count as equal, so it is written anew.
    if (ReadPanelColorFile(path, stored) && stored == color)
        return false;
    // QSaveFile replaces the target only at commit, so a failed write leaves the previous file
    // intact.
    QSaveFile file(path);
    const QByteArray line = QByteArray::number(color) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(line + line) < 0 || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
    return true;
}

// Only the exact text "True" switches the option on; a missing key reads as off.
bool ReadEnglishOption(const QString& iniPath)
{
    return TIniFile(iniPath).ReadString(QStringLiteral("fParams2Window"),
                                        QStringLiteral("chkEnglish_Checked"),
                                        QStringLiteral("False")) == QLatin1String("True");
}

void WriteEnglishOption(const QString& iniPath, bool on)
{
    TIniFile(iniPath).WriteString(QStringLiteral("fParams2Window"), QStringLiteral("chkEnglish_Checked"),
                                  on ? QStringLiteral("True") : QStringLiteral("False"));
}
