// The data module's answers about financial periods and the base currency: forwarders to the books'
// routines (uPeriods.h, uLocalization.h), each of which reads with a statement of its own.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "platform/rtl/uFormat.h"

#include <QDebug>

namespace {

QString BaseCurrencyCode(TDateTime date)
{
    return Localization ? Localization->GetBaseCurrencyCode(date) : QString();
}

} // namespace

int TData::GetPeriodIdOfDate(TDateTime date)
{
    return ::GetPeriodIdOfDate(*database, date);
}

TDateTime TData::GetPeriodStart(TDateTime date)
{
    return ::GetPeriodStart(*database, date);
}

QString TData::GetPeriodStartText(const QString& dateText)
{
    return GetPeriodBoundText(*database, dateText, true);
}

QString TData::GetPeriodEndText(const QString& dateText)
{
    return GetPeriodBoundText(*database, dateText, false);
}

TData::TPeriodBounds TData::GetPeriodBounds(TDateTime date)
{
    return ::GetPeriodBounds(*database, date);
}

QString TData::GetPreviousPeriodDate(const QString& dateText, bool wantStart)
{
    return ::GetPreviousPeriodDate(*database, dateText, wantStart);
}

bool TData::IsRangeInOnePeriod(TDateTime start, TDateTime finish)
{
    return ::IsRangeInOnePeriod(*database, start, finish);
}

bool TData::AreDatesInSamePeriod(TDateTime date1, TDateTime date2)
{
    const int second = GetPeriodIdOfDate(date2);
    const int first = GetPeriodIdOfDate(date1);
    // Callers pass dates already checked against the periods; one outside them has no id to compare.
    if (first == 0 || second == 0)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(DateToStr(first == 0 ? date1 : date2)));
    return first == second;
}

bool TData::IsDateInOpenPeriod(TDateTime date)
{
    try {
        return ::IsDateInOpenPeriod(*database, date);
    } catch (const Exception& e) {
        // A guard of the saves: periods that cannot be read count as closed, so nothing is written into
        // them; the failure is logged.
        qWarning().noquote() << "Reading the periods failed:" << e.ClassName() << e.Message();
        return false;
    }
}

int TData::GetBaseCurrencyId(TDateTime date)
{
    return GetCurrencyIdByCode(BaseCurrencyCode(date));
}

QString TData::GetBaseCurrencyCodeOfDate(TDateTime date)
{
    return FindCurrencyCode(*database, BaseCurrencyCode(date));
}

bool TData::IsBaseCurrency(int currencyId, TDateTime date)
{
    return GetBaseCurrencyId(date) == currencyId;
}

int TData::GetCurrencyIdByCode(const QString& code)
{
    return ::GetCurrencyIdByCode(*database, code);
}
