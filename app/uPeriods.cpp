/*
 * Looks up rows of the periods table by date and reads the id, bounds or state from the row found.
 * The functions that take a database bind their dates through TData and use no more than the first
 * row, each with its own answer for an empty result. GetLastArchivedPeriodEnd works on the global
 * Data instead, and IsDateInArchivedPeriod runs no query but moves the cursor of the caller's
 * dataset.
 */
#include "app/uPeriods.h"

#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "app/uQueries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

#include <QDebug>

namespace {

const QString PeriodOfDateSql = QStringLiteral("select * from periods where start <= :d and finish >= :d");

// A date text read as a date and time, or (when allowed) as a date alone.
TDateTime ReadDateText(const QString& text, bool dateFallback)
{
    TDateTime value = 0;
    if (TryStrToDateTime(text, value))
        return value;
    if (dateFallback)
        return StrToDate(text);
    // The text has already failed the attempt above; parsing it again lets the conversion error
    // reach the caller.
    return StrToDateTime(text);
}

} // namespace

int GetPeriodIdOfDate(TDatabase& database, TDateTime date)
{
    const auto period = OpenOwnQuery(database, PeriodOfDateSql, {TData::DateToSql(date)});
    return period->IsEmpty() ? 0 : period->FieldByName(QStringLiteral("id"))->AsInteger();
}

TDateTime GetPeriodStart(TDatabase& database, TDateTime date)
{
    const auto period = OpenOwnQuery(database, PeriodOfDateSql, {TData::DateToSql(date)});
    return period->IsEmpty() ? Date() : period->FieldByName(QStringLiteral("start"))->AsDateTime();
}

QString GetPeriodBoundText(TDatabase& database, const QString& dateText, bool start)
{
    const TDateTime value = ReadDateText(dateText, start);
    // Going through DateToStr drops the time of day, so 14:30 on a period's last day is looked up
    // as that day.
    const auto period = OpenOwnQuery(database, PeriodOfDateSql, {TData::DateTextToSql(DateToStr(value))});
    if (period->IsEmpty())
        return DateToStr(Now());
    return DateToStr(
        period->FieldByName(start ? QStringLiteral("start") : QStringLiteral("finish"))->AsDateTime());
}

TPeriodBounds GetPeriodBounds(TDatabase& database, TDateTime date)
{
    const auto period = OpenOwnQuery(database, PeriodOfDateSql, {TData::DateToSql(date)});
    TPeriodBounds bounds;
    if (!period->IsEmpty()) {
        bounds.Start = DateOf(period->FieldByName(QStringLiteral("start"))->AsDateTime());
        bounds.Finish = DateOf(period->FieldByName(QStringLiteral("finish"))->AsDateTime());
    }
    return bounds;
}

QString GetPreviousPeriodDate(TDatabase& database, const QString& dateText, bool wantStart)
{
    // The strict comparison leaves out a period ending on the given date itself: with monthly
    // periods, both 15 March and 31 March give February.
    const auto period =
        OpenOwnQuery(database, QStringLiteral("select * from periods where finish < :d order by start desc"),
                     {TData::DateTextToSql(dateText)});
    if (period->IsEmpty())
        return {};
    return DateToStr(
        period->FieldByName(wantStart ? QStringLiteral("start") : QStringLiteral("finish"))->AsDateTime());
}

bool IsRangeInOnePeriod(TDatabase& database, TDateTime start, TDateTime finish)
{
    // Needed because the query alone would accept a reversed range: from 20 to 10 March, a March
    // period satisfies both conditions.
    if (finish < start)
        return false;
    return !OpenOwnQuery(database, QStringLiteral("select * from periods where start <= :s and finish >= :f"),
                         {TData::DateToSql(start), TData::DateToSql(finish)})
                ->IsEmpty();
}

bool IsDateInOpenPeriod(TDatabase& database, TDateTime date)
{
    if (date == EmptyDate || DateToStr(date).isEmpty())
        return true;
    // Ordering by id makes the lowest id decide when several periods hold the date.
    const auto period = OpenOwnQuery(database,
                                     QStringLiteral("select id, active from periods where start <= :d and "
                                                    "finish >= :d group by id order by id"),
                                     {TData::DateToSql(date)});
    return !period->IsEmpty() && period->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
}

TDateTime GetLastArchivedPeriodEnd()
{
    // A guard for the callers that refuse a date on or before the archive's end: with no company, or
    // when the periods cannot be read, nothing counts as archived (0). The failure is logged.
    if (!Data || !Data->database->Connected())
        return 0;
    try {
        const QVariant end = Data->database->ExecuteScalar(
            QStringLiteral("select max(finish) as maxdate from periods where transactionid > 0"));
        TDateTime result = 0;
        // With no archived period max gives null and the result stays 0; a text that cannot be
        // read is raised as an error so that the handler below logs it.
        if (!end.isNull() && !TryIsoTextToDateTime(end.toString(), result))
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(end.toString()));
        return result;
    } catch (const Exception& e) {
        qWarning().noquote() << "Reading the last archived period failed:" << e.ClassName() << e.Message();
        return 0;
    }
}

bool IsDateInArchivedPeriod(TDataSet* periods, TDateTime date)
{
    // Compared by day, as the stored dates are: a time of day on the last day still lies in it.
    const TDateTime day = DateOf(date);
    periods->First();
    while (!periods->Eof()) {
        // The first match settles the answer: an unarchived period met first gives false even if a
        // later row holding the same day is archived.
        if (periods->FieldByName(QStringLiteral("start"))->AsDateTime() <= day &&
            periods->FieldByName(QStringLiteral("finish"))->AsDateTime() >= day)
            return periods->FieldByName(QStringLiteral("transactionid"))->AsInteger() > 0;
        periods->Next();
    }
    return false;
}
