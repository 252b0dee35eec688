#pragma once
// The schedule of a recurring-invoice contract: which period an invoice is for, the date of the next
// invoice and its due date. A recurrence is 1 (a month), 2 (a quarter) or 3 (a year); adding months
// keeps the day number and takes the month's last day when the month is shorter. A date before
// 1899-12-31 (the empty date too) counts as missing; ContractNoDate stands for "no date" in answers.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>

// 1900-01-01.
inline constexpr TDateTime ContractNoDate = 2;

// Whether the date is a real one (on or after 1899-12-31).
bool ContractDateSet(TDateTime date);
// A stored DATE column as a date; EmptyDate when it holds none.
TDateTime ContractStoredDate(const QVariant& value);
// The months of a recurrence; 0 for a value other than 1..3.
int ContractRecurrenceMonths(int recurrence);

struct TContractPeriod {
    TDateTime Start = ContractNoDate;
    TDateTime End = ContractNoDate;
};

// The period an invoice dated D is for. invoiceFor 1 (previous period): up to D, from D less the
// recurrence's months, or from the first of D's month when D is a month end; 2 (next period): from
// the first of the next month for the recurrence's months; 3 (current period): D's month. Any other
// recurrence or invoiceFor: no dates.
TContractPeriod GetInvoicePeriod(int recurrence, int invoiceFor, TDateTime date);

// The invoice comment's period line: "Period: start - end" in the date text given (periodWord is the
// translated "Period:"); empty when the period has no dates.
QString GetPeriodText(int recurrence, int invoiceFor, TDateTime date, const QString& periodWord,
                      const std::function<QString(TDateTime)>& dateText);

// The next invoice date after D: D plus the recurrence's months, a month end staying a month end. No
// date when D is missing or the recurrence is not 1..3.
TDateTime GetNextIssueDate(int recurrence, TDateTime date);

// The due date of an invoice dated D with payment day P (above 31 counts as 31): day P of D's month
// when D's day is smaller than P, else of the next month; the month's last day when it is shorter.
// No date when P < 1 or D is missing.
TDateTime GetPaymentDate(int paymentDay, TDateTime date);
