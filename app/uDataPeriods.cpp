// The data module's answers about financial periods and the base currency. Each call reads PERIODS or
// CURRENCIES afresh. A date lies in a period when START <= date <= FINISH (both inclusive, compared
// as 'yyyy-mm-dd' texts); where periods overlap, the first row the engine returns wins.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"

namespace {

const QString PeriodOfDateSql = QStringLiteral("select * from periods where start <= :d and finish >= :d");

// Opens the query on the statement with one bound value per parameter, in order of appearance.
void OpenWith(TQuery* query, const QString& sql, const QVariantList& values)
{
    query->Close();
    query->SetSQL(sql);
    for (int i = 0; i < values.size() && i < query->Params().Count(); ++i)
        query->Params().Items(i)->SetValue(values.at(i));
    query->Open();
}

// A date text read as a date and time, or (when allowed) as a date alone.
TDateTime ReadDateText(const QString& text, bool dateFallback)
{
    TDateTime value = 0;
    if (TryStrToDateTime(text, value))
        return value;
    if (dateFallback)
        return StrToDate(text);
    return StrToDateTime(text);
}

QString BaseCurrencyCode(TDateTime date)
{
    return Localization ? Localization->GetBaseCurrencyCode(date) : QString();
}

// The first or last day of the period holding a date text, in the short date format; today when no
// period holds it. The start accepts a date without time; the end raises for anything but a date
// and time.
QString PeriodBoundText(TQuery* query, const QString& dateText, bool start)
{
    const TDateTime value = ReadDateText(dateText, start);
    OpenWith(query, PeriodOfDateSql, {TData::DateTextToSql(DateToStr(value))});
    const QString result =
        query->IsEmpty()
            ? DateToStr(Now())
            : DateToStr(query->FieldByName(start ? QStringLiteral("start") : QStringLiteral("finish"))
                            ->AsDateTime());
    query->Close();
    return result;
}

} // namespace

int TData::GetPeriodIdOfDate(TDateTime date)
{
    OpenWith(queCheck, QStringLiteral("select id from periods where start <= :d and finish >= :d"),
             {DateToSql(date)});
    const int id = queCheck->IsEmpty() ? 0 : queCheck->FieldByName(QStringLiteral("id"))->AsInteger();
    queCheck->Close();
    queCheck->SQL()->Clear();
    return id;
}

TDateTime TData::GetPeriodStart(TDateTime date)
{
    OpenWith(queCalc, PeriodOfDateSql, {DateToSql(date)});
    const TDateTime start =
        queCalc->IsEmpty() ? Date() : queCalc->FieldByName(QStringLiteral("start"))->AsDateTime();
    queCalc->Close();
    return start;
}

QString TData::GetPeriodStartText(const QString& dateText)
{
    return PeriodBoundText(queCalc, dateText, true);
}

QString TData::GetPeriodEndText(const QString& dateText)
{
    return PeriodBoundText(queCalc, dateText, false);
}

TData::TPeriodBounds TData::GetPeriodBounds(TDateTime date)
{
    OpenWith(queCalc, PeriodOfDateSql, {DateToSql(date)});
    TPeriodBounds bounds;
    if (!queCalc->IsEmpty()) {
        bounds.Start = DateOf(queCalc->FieldByName(QStringLiteral("start"))->AsDateTime());
        bounds.Finish = DateOf(queCalc->FieldByName(QStringLiteral("finish"))->AsDateTime());
    }
    queCalc->Close();
    return bounds;
}

// The latest period that ends before the date.
QString TData::GetPreviousPeriodDate(const QString& dateText, bool wantStart)
{
    OpenWith(queCheck, QStringLiteral("select * from periods where finish < :d order by start desc"),
             {DateTextToSql(dateText)});
    QString result;
    if (!queCheck->IsEmpty())
        result =
            DateToStr(queCheck->FieldByName(wantStart ? QStringLiteral("start") : QStringLiteral("finish"))
                          ->AsDateTime());
    queCheck->Close();
    return result;
}

bool TData::IsRangeInOnePeriod(TDateTime start, TDateTime finish)
{
    if (finish < start)
        return false;
    OpenWith(queCheck, QStringLiteral("select * from periods where start <= :s and finish >= :f"),
             {DateToSql(start), DateToSql(finish)});
    const bool found = !queCheck->IsEmpty();
    queCheck->Close();
    return found;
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

// The empty date counts as open: a document without a date yet is not refused for it.
bool TData::IsDateInOpenPeriod(TDateTime date)
{
    if (date == EmptyDate || DateToStr(date).isEmpty())
        return true;
    try {
        OpenWith(queCheck,
                 QStringLiteral("select id, active from periods where start <= :d and finish >= :d "
                                "group by id order by id"),
                 {DateToSql(date)});
        const bool open =
            !queCheck->IsEmpty() && queCheck->FieldByName(QStringLiteral("active"))->AsInteger() != 0;
        queCheck->Close();
        return open;
    } catch (const Exception&) {
        queCheck->Close();
        return false;
    }
}

int TData::GetBaseCurrencyId(TDateTime date)
{
    return GetCurrencyIdByCode(BaseCurrencyCode(date));
}

QString TData::GetBaseCurrencyCodeOfDate(TDateTime date)
{
    OpenWith(queCurrency, QStringLiteral("select code from currencies where upper(code) = :c"),
             {BaseCurrencyCode(date).toUpper()});
    const QString code =
        queCurrency->IsEmpty() ? QString() : queCurrency->FieldByName(QStringLiteral("code"))->AsString();
    queCurrency->Close();
    return code;
}

bool TData::IsBaseCurrency(int currencyId, TDateTime date)
{
    return GetBaseCurrencyId(date) == currencyId;
}

int TData::GetCurrencyIdByCode(const QString& code)
{
    OpenWith(queCurrency, QStringLiteral("select id from currencies where upper(code) = :c"),
             {code.toUpper()});
    const int id = queCurrency->IsEmpty() ? 0 : queCurrency->FieldByName(QStringLiteral("id"))->AsInteger();
    queCurrency->Close();
    return id;
}
