#pragma once
// TDateTime: days since 1899-12-30 as a double, the time of day as the fraction.
// The program computes with dates as numbers (differences, + 1, comparisons), so the type stays
// a plain double. The empty date is -700000.

#include <QString>
#include <cstdint>

using TDateTime = double;

constexpr TDateTime EmptyDate = -700000.0;
constexpr double MSecsPerDay = 86400000.0;

// Calendar conversions; Encode* throw EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Whole days and the time fraction; correct for negative values (dates before 1899-12-30).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Storage forms used by the database layer: 'yyyy-mm-dd' and 'yyyy-mm-dd hh:nn:ss.zzz'.
QString DateToIsoText(TDateTime value);
QString DateTimeToIsoText(TDateTime value);
// Accepts 'yyyy-mm-dd', 'yyyy-mm-dd hh:nn[:ss[.zzz]]' and the 'T' separator; false on anything else.
bool TryIsoTextToDateTime(const QString& text, TDateTime& result);

// Date parts. DayOfWeek counts from Sunday = 1; DayOfTheWeek is ISO, Monday = 1.
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int DayOfWeek(TDateTime value);
int DayOfTheWeek(TDateTime value);

// Date arithmetic. IncMonth keeps the time and clamps the day to the target month's last day
// (31 January + 1 month = 28 or 29 February). EndOfTheMonth is the last day at 23:59:59.999.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncDay(TDateTime value, int days = 1);
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
// Whole days between two moments, whichever comes first.
int64_t DaysBetween(TDateTime a, TDateTime b);

// The clock. Tests fix it with SetClockForTests so that nothing depends on the real day;
// ResetClockForTests returns to the system clock. Times are local.
TDateTime Now();
TDateTime Date();
TDateTime Time();
void SetClockForTests(TDateTime now);
void ResetClockForTests();

// Qt conversions (local time). The empty date maps to an invalid QDate/QDateTime and back, so
// date editors can show "no date".
class QDate;
class QDateTime;
QDate DateToQDate(TDateTime value);
TDateTime QDateToDate(const QDate& date);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
