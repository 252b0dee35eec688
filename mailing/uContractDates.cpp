/*
 * Works out the dates of a contract's schedule from the values passed in, with no state of its
 * own. The period and next-date routines first turn the recurrence into months and stop with
 * ContractNoDate when that gives 0 or the date is missing. The time of day is cut off before the
 * months are added, so the answers are whole days.
 */
#include "mailing/uContractDates.h"

#include "platform/rtl/uStoredDate.h"
#include <QDate>
#include <algorithm>

bool ContractDateSet(TDateTime date)
{
    return date >= 1; // 1899-12-31
}

TDateTime ContractStoredDate(const QVariant& value)
{
    return StoredDay(value, EmptyDate);
}

int ContractRecurrenceMonths(int recurrence)
{
    switch (recurrence) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 12;
    default:
        return 0;
    }
}

namespace {

bool ContractDatesMonthEnd(TDateTime date)
{
    return DateOf(date) == DateOf(EndOfTheMonth(date));
}

} // namespace

TContractPeriod GetInvoicePeriod(int recurrence, int invoiceFor, TDateTime date)
{
    TContractPeriod period;
    const int months = ContractRecurrenceMonths(recurrence);
    if (months == 0 || !ContractDateSet(date))
        return period;
    const TDateTime day = DateOf(date);
    switch (invoiceFor) {
    case 1:
        period.End = day;
        period.Start = ContractDatesMonthEnd(day) ? StartOfTheMonth(day) : IncMonth(day, -months);
        break;
    case 2:
        period.Start = IncMonth(StartOfTheMonth(day), 1);
        // For a quarter and 15 April, Start is 1 May; three months on is 1 August, and a day less
        // makes End 31 July.
        period.End = IncMonth(period.Start, months) - 1;
        break;
    case 3:
        period.Start = StartOfTheMonth(day);
        period.End = DateOf(EndOfTheMonth(day));
        break;
    default:
        break;
    }
    return period;
}

QString GetPeriodText(int recurrence, int invoiceFor, TDateTime date, const QString& periodWord,
                      const std::function<QString(TDateTime)>& dateText)
{
    const TContractPeriod p = GetInvoicePeriod(recurrence, invoiceFor, date);
    if (p.Start <= ContractNoDate || p.End <= ContractNoDate)
        return QString();
    const auto text = [&dateText](TDateTime d) { return dateText ? dateText(d) : DateToIsoText(d); };
    return periodWord + QLatin1Char(' ') + text(p.Start) + QStringLiteral(" - ") + text(p.End);
}

TDateTime GetNextIssueDate(int recurrence, TDateTime date)
{
    const int months = ContractRecurrenceMonths(recurrence);
    if (months == 0 || !ContractDateSet(date))
        return ContractNoDate;
    const TDateTime day = DateOf(date);
    const TDateTime next = IncMonth(day, months);
    // In a common year 28 February plus a month is 28 March, which the month-end rule moves on to
    // 31 March.
    return ContractDatesMonthEnd(day) ? DateOf(EndOfTheMonth(next)) : next;
}

TDateTime GetPaymentDate(int paymentDay, TDateTime date)
{
    if (paymentDay < 1 || !ContractDateSet(date))
        return ContractNoDate;
    const int p = std::min(paymentDay, 31);
    const TDateTime day = DateOf(date);
    // A day equal to P already belongs to the next month: with P 7, 6 March gives 7 March but 7
    // March gives 7 April.
    const TDateTime month = StartOfTheMonth(DayOf(day) < p ? day : IncMonth(day, 1));
    // The month's start is already day 1, hence the less one; P 31 in a 30-day month gives the
    // 30th.
    return month + std::min(p, DaysInAMonth(YearOf(month), MonthOf(month))) - 1;
}
