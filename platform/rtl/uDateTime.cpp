/*
 * Converts between TDateTime values, calendar dates, ISO text and Qt's date classes, and supplies
 * date arithmetic and the clock. Calendar work goes through day counts from 1970, shifted by
 * kDelphiEpoch to the 1899-12-30 origin. The whole part of a value is its day and the size of the
 * fraction is the time, so on days before the origin the time must be subtracted from the day:
 * -2.25 is 06:00 on 1899-12-28. Code that joins a day and a time has to keep that rule, as the
 * decoding relies on it. The current moment comes from Now(), which a pair of atomics can pin to a
 * fixed value.
 */
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm), valid for
// every year, so the empty date (-700000) converts both ways like any other.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end.
    y -= m <= 2;
    // Rounds down for negative years as well; plain division would round toward zero and break
    // yoe's range of 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0 and 28 February gives 364.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. The last constant moves day 0 to 1970-01-01, whose sum
    // before the subtraction is exactly 719468.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // Rounds down, as in DaysFromCivil, so that doe stays within 0..146096 for days before the
    // first era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of doe first, so that dividing by 365 gives the year within the era,
    // 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February go back to the following calendar year, undoing the shift made in
    // DaysFromCivil.
    year = static_cast<int>(y + (month <= 2));
}

// Evaluates to -25569; subtracting it turns a count from 1970 into a TDateTime day.
constexpr int64_t kDelphiEpoch = DaysFromCivil(1899, 12, 30);

// Milliseconds of the day held in the fraction, rounded to the nearest millisecond as the
// runtime does; a value that rounds up to midnight stays on its own day.
int64_t MSecsOfDay(TDateTime value)
{
    // The absolute value makes the time count forward for negative values too: -2.25 gives 0.25,
    // which is 06:00.
    double frac = std::fabs(value - std::trunc(value));
    auto ms = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    if (ms >= static_cast<int64_t>(MSecsPerDay))
        ms = static_cast<int64_t>(MSecsPerDay) - 1;
    return ms;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month 0 or 13 yields 0 days instead of reading outside the table.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // The month is tested before DaysInAMonth is asked about it. Years outside 1..9999 are
    // refused, so the empty date cannot be built here.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDelphiEpoch);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    // Hour 24 and second 60 are refused, which keeps the result below 1 and so within one day.
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = ((hour * 3600000.0) + (min * 60000.0) + (sec * 1000.0) + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    // Truncation toward zero finds the right day on both sides of the origin, because the time
    // fraction points away from zero before it: -2.25 gives day -2.
    CivilFromDays(static_cast<int64_t>(std::trunc(value)) + kDelphiEpoch, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int64_t ms = MSecsOfDay(value);
    hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    min = static_cast<int>(ms / 60000);
    ms %= 60000;
    sec = static_cast<int>(ms / 1000);
    msec = static_cast<int>(ms % 1000);
}

TDateTime DateOf(TDateTime value)
{
    return std::trunc(value);
}

TDateTime TimeOf(TDateTime value)
{
    return std::fabs(value - std::trunc(value));
}

QString DateToIsoText(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // The year is padded without its sign, which is put in front afterwards. The empty date comes
    // out as "-0017-06-18" and TryIsoTextToDateTime reads that back to -700000.
    QString year = QStringLiteral("%1").arg(std::abs(y), 4, 10, QLatin1Char('0'));
    if (y < 0)
        year.prepend(QLatin1Char('-'));
    return QStringLiteral("%1-%2-%3")
        .arg(year)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'));
}

QString DateTimeToIsoText(TDateTime value)
{
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    return QStringLiteral("%1 %2:%3:%4.%5")
        .arg(DateToIsoText(value))
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(z, 3, 10, QLatin1Char('0'));
}

bool TryIsoTextToDateTime(const QString& text, TDateTime& result)
{
    const QString t = text.trimmed();
    // The year may carry a sign (dates before year 1, such as the empty date).
    int pos = 0;
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        pos = 1;
    }
    const int dash1 = t.indexOf(QLatin1Char('-'), pos);
    // At least one character must stand for the year, and "-mm-dd" must follow it in full. This
    // also covers a missing dash (-1) and makes the at() call stay inside the text.
    if (dash1 < pos + 1 || t.size() < dash1 + 6 || t.at(dash1 + 3) != QLatin1Char('-'))
        return false;
    bool ok1, ok2, ok3;
    int y = t.mid(pos, dash1 - pos).toInt(&ok1);
    int m = t.mid(dash1 + 1, 2).toInt(&ok2);
    int d = t.mid(dash1 + 4, 2).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return false;
    if (negative)
        y = -y;
    if (m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Years below 1 are held only to days 1..31.
    if (y >= 1 && d > DaysInAMonth(y, m))
        return false;
    double days = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) -
                                      kDelphiEpoch);
    QString rest = t.mid(dash1 + 6);
    double frac = 0;
    if (!rest.isEmpty()) {
        if (rest.at(0) != QLatin1Char(' ') && rest.at(0) != QLatin1Char('T'))
            return false;
        rest = rest.mid(1);
        const QStringList parts = rest.split(QLatin1Char(':'));
        if (parts.size() < 2 || parts.size() > 3)
            return false;
        // Seconds and their fraction may be missing, so their flags start out true while those for
        // hour and minute must be earned.
        bool okh = false, okn = false, oks = true, okz = true;
        const int h = parts[0].toInt(&okh);
        const int n = parts[1].toInt(&okn);
        int s = 0, z = 0;
        if (parts.size() == 3) {
            const QStringList sz = parts[2].split(QLatin1Char('.'));
            s = sz[0].toInt(&oks);
            // The fraction is padded or cut to three digits: ".5" means 500 ms and ".1234" means
            // 123 ms.
            if (sz.size() > 1)
                z = sz[1].left(3).leftJustified(3, QLatin1Char('0')).toInt(&okz);
        }
        if (!okh || !okn || !oks || !okz || !TryEncodeTime(h, n, s, z, frac))
            return false;
    }
    // Before the epoch the time still counts forward from the start of the day.
    result = days < 0 ? days - frac : days + frac;
    return true;
}

namespace {

struct YearMonthDay {
    int year, month, day;
};

YearMonthDay Decoded(TDateTime value)
{
    YearMonthDay r{};
    DecodeDate(value, r.year, r.month, r.day);
    return r;
}

} // namespace

int YearOf(TDateTime value)
{
    return Decoded(value).year;
}

int MonthOf(TDateTime value)
{
    return Decoded(value).month;
}

int DayOf(TDateTime value)
{
    return Decoded(value).day;
}

int DayOfWeek(TDateTime value)
{
    // Day 0 (1899-12-30) was a Saturday, day 7 of a week that starts on Sunday.
    const int64_t day = static_cast<int64_t>(std::trunc(value));
    // The second modulo brings negative days into 0..6. Day 0 gives 6 + 1 = 7, Saturday; day -8
    // gives 5 + 1 = 6, Friday.
    return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
}

int DayOfTheWeek(TDateTime value)
{
    const int d = DayOfWeek(value);
    return d == 1 ? 7 : d - 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Months are counted in one running number from year 0, so the year carries by division.
    // November 2026 plus 3 is 24325, which is 2027 and remainder 1: February.
    const int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
    y = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
    m = static_cast<int>(total - static_cast<int64_t>(y) * 12) + 1;
    d = std::min(d, DaysInAMonth(y, m));
    // Throws EConvertError when the target year leaves 1..9999, which includes a call with the
    // empty date.
    const TDateTime date = EncodeDate(y, m, d);
    const TDateTime time = TimeOf(value);
    // The time is joined afresh, since the move may cross the origin and change the sign it needs.
    return date < 0 ? date - time : date + time;
}

TDateTime IncDay(TDateTime value, int days)
{
    return value + days;
}

TDateTime StartOfTheMonth(TDateTime value)
{
    const YearMonthDay d = Decoded(value);
    return EncodeDate(d.year, d.month, 1);
}

TDateTime EndOfTheMonth(TDateTime value)
{
    const YearMonthDay d = Decoded(value);
    return EncodeDate(d.year, d.month, DaysInAMonth(d.year, d.month)) + EncodeTime(23, 59, 59, 999);
}

int64_t DaysBetween(TDateTime a, TDateTime b)
{
    // On the millisecond scale, where the time of a day before the epoch still counts forward.
    auto msecs = [](TDateTime v) { return static_cast<int64_t>(std::trunc(v)) * 86400000 + MSecsOfDay(v); };
    // Subtracting the doubles would go wrong across the origin: -1.75 (18:00) and 0.25 (06:00 the
    // next day) differ by 2, yet only 12 hours lie between them and the answer here is 0.
    const int64_t span = msecs(a) - msecs(b);
    return (span < 0 ? -span : span) / 86400000;
}

namespace {

// While true, Now() returns gFixedNow in place of the system clock.
std::atomic<bool> gClockFixed{false};
std::atomic<double> gFixedNow{0};

} // namespace

TDateTime Now()
{
    if (gClockFixed.load())
        return gFixedNow.load();
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    // Reads the clock anew, as Time() does, so a Date() and a Time() call may fall on either side
    // of midnight. Take both from one Now() value when they must match.
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

void SetClockForTests(TDateTime now)
{
    // The value is stored before the flag, so a thread that sees the flag set does not read the
    // old value.
    gFixedNow.store(now);
    gClockFixed.store(true);
}

void ResetClockForTests()
{
    gClockFixed.store(false);
}

QDate DateToQDate(TDateTime value)
{
    if (value == EmptyDate)
        return {};
    int y, m, d;
    DecodeDate(value, y, m, d);
    return QDate(y, m, d);
}

TDateTime QDateToDate(const QDate& date)
{
    if (!date.isValid())
        return EmptyDate;
    // Goes straight to DaysFromCivil, so the 1..9999 limit of TryEncodeDate does not apply.
    return static_cast<double>(
        DaysFromCivil(date.year(), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day())) -
        kDelphiEpoch);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    if (value == EmptyDate)
        return {};
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    return QDateTime(DateToQDate(value), QTime(h, n, s, z));
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return EmptyDate;
    // Takes the date and the clock time as the QDateTime shows them, without converting between
    // time zones.
    const QTime t = value.time();
    const TDateTime date = QDateToDate(value.date());
    const TDateTime time = (t.msecsSinceStartOfDay()) / MSecsPerDay;
    return date < 0 ? date - time : date + time;
}
