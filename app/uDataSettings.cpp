#include "app/uData.h"

#include "app/uSettings.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

#include <QDebug>

// The settings store of the data module forwards to the books' settings routines (uSettings.h).

QString TData::GetUserSetting(const QString& name)
{
    return ::GetUserSetting(*database, name);
}

QString TData::GetUserSettingOrZero(const QString& name)
{
    const QString value = GetUserSetting(name);
    return value.isEmpty() ? QStringLiteral("0") : value;
}

void TData::SetUserSetting(const QString& name, const QString& value)
{
    ::SetUserSetting(*database, name, value);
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
    // A settings table of an older format has no readable name; SQLite keeps one format.
    if (!database->TableExists(QStringLiteral("USERSETTINGS"))) {
        lblCompanyNameExsists = QStringLiteral("NO");
        return {};
    }
    try {
        return ::GetUserSetting(*database, QStringLiteral("company-name"));
    } catch (const Exception& e) {
        // The name only labels the caption and the company list: an unreadable one leaves them blank.
        qWarning().noquote() << "Reading the company name failed:" << e.ClassName() << e.Message();
        return {};
    }
}
