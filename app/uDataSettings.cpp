#include "app/uData.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

// Company settings are name/value rows of USERSETTINGS. Names and values are bound, never placed
// into the statement text. An empty value reads like a missing one: databases converted from the
// earlier format hold no empty texts, only missing ones.

namespace {

constexpr int SettingNameSize = 64;
constexpr int SettingValueSize = 250;

} // namespace

QString TData::GetUserSetting(const QString& name)
{
    queParam->Close();
    queParam->SetSQL(QStringLiteral("select VALUE from usersettings where name = :name order by ID"));
    queParam->ParamByName(QStringLiteral("name"))->SetAsString(name);
    queParam->Open();
    const QString value = queParam->FieldByName(QStringLiteral("VALUE"))->AsString();
    queParam->Close();
    return value;
}

QString TData::GetUserSettingOrZero(const QString& name)
{
    const QString value = GetUserSetting(name);
    return value.isEmpty() ? QStringLiteral("0") : value;
}

// Updates every row of the name; inserts one row when there is none.
void TData::SetUserSetting(const QString& name, const QString& value)
{
    const QString key = name.left(SettingNameSize);
    const QString text = value.left(SettingValueSize);
    TTransaction transaction(database);
    queParam->Close();
    queParam->SetSQL(QStringLiteral("update usersettings set VALUE = :value where NAME = :name"));
    queParam->ParamByName(QStringLiteral("value"))->SetAsString(text);
    queParam->ParamByName(QStringLiteral("name"))->SetAsString(key);
    queParam->ExecSQL();
    if (queParam->RowsAffected() == 0) {
        queParam->SetSQL(
            QStringLiteral("insert into usersettings (NAME, VALUE, SETTINGTYPE) values (:name, :value, 0)"));
        queParam->ParamByName(QStringLiteral("name"))->SetAsString(key);
        queParam->ParamByName(QStringLiteral("value"))->SetAsString(text);
        queParam->ExecSQL();
    }
    queParam->Close();
    transaction.Commit();
}

int TData::GetPrimaryCurrencyId()
{
    return StrToInt(GetUserSettingOrZero(QStringLiteral("primary-currency")));
}

void TData::SetDefaultRounding(double step)
{
    SetUserSetting(QStringLiteral("default-round"), FormatFloat(QStringLiteral("#0.00"), step));
}

// The step is read by position (integer part, separator, two decimals), so a value written under
// either decimal separator reads the same under any locale.
double TData::GetDefaultRounding()
{
    QString text = GetUserSettingOrZero(QStringLiteral("default-round"));
    if (text.size() < 4) {
        double value = 0;
        if (!TryStrToFloat(text, value)) {
            SetDefaultRounding(0);
            return 0;
        }
        text = FormatFloat(QStringLiteral("#0.00"), value);
    }
    const int whole = StrToInt(text.left(text.size() - 3));
    const int hundredths = StrToInt(text.right(2));
    return whole + hundredths / 100.0;
}

QString TData::GetCompanyName()
{
    try {
        // A settings table of an older format has no readable name; SQLite keeps one format.
        if (!database->TableExists(QStringLiteral("USERSETTINGS"))) {
            lblCompanyNameExsists = QStringLiteral("NO");
            return {};
        }
        queCheck->Close();
        queCheck->SetSQL(
            QStringLiteral("select VALUE from usersettings where name = 'company-name' order by ID"));
        queCheck->Open();
        const QString name = queCheck->FieldByName(QStringLiteral("VALUE"))->AsString();
        queCheck->Close();
        return name;
    } catch (const Exception&) {
        queCheck->Close();
        return {};
    }
}
