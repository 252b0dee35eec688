/*
 * Translates between the stored texts of the tax declaration settings and the list positions a
 * form works with, and loads or saves them as one set. Reading is tolerant and falls back to a
 * default entry, while saving can refuse before anything is written.
 */
#include "tax/uTaxSettings.h"

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

namespace {

// A stored whole number; -1 for anything else ("3.5", "x", empty).
int TaxSettingsWhole(const QString& stored)
{
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok ? value : -1;
}

} // namespace

QStringList TaxPeriodCaptions(const QString& country)
{
    // The position carries the meaning: TaxPeriodIndexOf and TaxPeriodOfIndex take 1 as the
    // quarter and 2 as the year, so the order here must match theirs.
    QStringList captions{QStringLiteral("One Month")};
    if (country == QLatin1String("FI") || country == QLatin1String("PL"))
        captions << QStringLiteral("Quarter of a Year");
    if (country == QLatin1String("FI"))
        captions << QStringLiteral("One Year");
    return captions;
}

int TaxPeriodIndexOf(const QString& stored, int entries)
{
    const int period = TaxSettingsWhole(stored);
    const int index = period == 3 ? 1 : period == 12 ? 2 : 0;
    // A stored "12" gives index 2, which a Polish list of two entries doesn't have, so the first
    // entry is selected.
    return index < entries ? index : 0;
}

QString TaxPeriodOfIndex(int index)
{
    return index == 1 ? QStringLiteral("3") : index == 2 ? QStringLiteral("12") : QStringLiteral("1");
}

int TaxPayerIndexOf(const QString& stored)
{
    const int type = TaxSettingsWhole(stored);
    return type == 1 ? 0 : type == 2 ? 1 : 2;
}

TTaxDeclarationSettings LoadTaxDeclarationSettings(TDatabase& db, const QString& country)
{
    TTaxDeclarationSettings s;
    const auto get = [&](const char* key) { return GetUserSetting(db, QLatin1String(key)); };
    s.PeriodIndex = TaxPeriodIndexOf(get(TaxPeriodKey), int(TaxPeriodCaptions(country).size()));
    s.PayerIndex = TaxPayerIndexOf(get(TaxPayerTypeKey));
    s.TaxDepartment = get(TaxDepartmentKey);
    s.CompanyName = get(TaxCompanyNameKey);
    s.GivenName = get(TaxPersonName1Key);
    s.Surname = get(TaxPersonName2Key);
    s.Phone = get(TaxPhoneKey);
    return s;
}

QString SaveTaxDeclarationSettings(TDatabase& db, const QString& country, const TTaxDeclarationSettings& s)
{
    const bool poland = country == QLatin1String("PL");
    // Index 2, not assigned, must not get past this point, since the type is stored as index + 1.
    // The test precedes the transaction, so a refusal leaves the settings untouched.
    if (poland && (s.PayerIndex < 0 || s.PayerIndex > 1))
        return QLatin1String(TaxPayerTypeMissingText);
    TTransaction unit(db);
    const auto set = [&](const char* key, const QString& value) {
        SetUserSetting(db, QLatin1String(key), value);
    };
    set(TaxPeriodKey, TaxPeriodOfIndex(s.PeriodIndex));
    // For other countries the taxpayer data already stored stays as it is.
    if (poland) {
        set(TaxDepartmentKey, s.TaxDepartment.trimmed());
        set(TaxCompanyNameKey, s.CompanyName.trimmed());
        set(TaxPersonName1Key, s.GivenName.trimmed());
        set(TaxPersonName2Key, s.Surname.trimmed());
        set(TaxPhoneKey, s.Phone.trimmed());
        set(TaxPayerTypeKey, QString::number(s.PayerIndex + 1));
    }
    unit.Commit();
    return {};
}
