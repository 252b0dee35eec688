#include "app/uData.h"

#include "app/uSettings.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

#include <QDebug>
#include <cmath>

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

double ParseRoundingStep(const QString& stored, bool* readable)
{
    QString text = stored.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    ok = ok && !text.isEmpty() && std::isfinite(value);
    if (readable)
        *readable = ok;
    return ok && value > 0 ? TData::RoundCents(value) : 0;
}

// A stored text that is no number is reset to no rounding, so that every reader finds a step.
double TData::GetDefaultRounding()
{
    bool readable = false;
    const double step = ParseRoundingStep(GetUserSettingOrZero(QStringLiteral("default-round")), &readable);
    if (!readable)
        SetDefaultRounding(0);
    return step;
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
