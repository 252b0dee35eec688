/*
 * Decides whether a new archive may be saved, which month to propose next, and which way the
 * register can be stepped through. The answers come from ARCHIVES, BATCHES and the period helpers;
 * the SQL here only reads, and no state is kept between calls. CheckArchiveSave and
 * ProposeArchivePeriod both take a month's last day from ArchiveMonthEnd, so a proposed end and a
 * checked end agree.
 */
#include "maintenance/uArchiveRules.h"

#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uStoredDate.h"

namespace {

QString ArchiveRulesTr(const char* text)
{
    return TranslatedText(QLatin1String(text), QLatin1String(ArchiveRulesText::Section));
}

TArchiveSaveCheck ArchiveRulesRefusal(int number, const char* text, bool closePermission)
{
    return {number, ArchiveRulesTr(text), closePermission};
}

} // namespace

TDateTime ArchiveMonthEnd(TDateTime day)
{
    return DateOf(EndOfTheMonth(DateOf(day)));
}

TArchiveSaveCheck CheckArchiveSave(TDatabase& db, bool startReadable, TDateTime start, TDateTime end,
                                   int currencyId, int modulesTicked)
{
    if (!startReadable)
        return ArchiveRulesRefusal(1, ArchiveRulesText::InvalidDate, false);
    // Times are dropped first, so the comparisons below are between whole days.
    start = DateOf(start);
    end = DateOf(end);
    int year = 0, month = 0, day = 0;
    DecodeDate(start, year, month, day);
    if (day != 1)
        return ArchiveRulesRefusal(2, ArchiveRulesText::Monthly, true);
    // The currency is part of the key: one month can be archived once for each currency.
    if (db.ExecuteScalar(
              QStringLiteral("SELECT COUNT(*) FROM ARCHIVES WHERE PERIODSTART = ? AND CURRENCYID = ?"),
              {TData::DateToSql(start), currencyId})
            .toInt() != 0)
        return ArchiveRulesRefusal(3, ArchiveRulesText::Exists, true);
    if (IsDateInOpenPeriod(db, start))
        return ArchiveRulesRefusal(4, ArchiveRulesText::Active, true);
    if (end < start)
        return ArchiveRulesRefusal(5, ArchiveRulesText::EndBeforeStart, false);
    // From here on the period is the archive's: the start's whole month.
    end = ArchiveMonthEnd(start);
    // Example: start 01.02.2023 with end 10.05.2023 passes check 5, and the range tested here is
    // 01.02.2023 to 28.02.2023.
    if (!IsRangeInOnePeriod(db, start, end))
        return ArchiveRulesRefusal(6, ArchiveRulesText::AcrossYears, false);
    if (modulesTicked <= 0)
        return ArchiveRulesRefusal(7, ArchiveRulesText::NoModule, false);
    return {};
}

TArchivePeriod ProposeArchivePeriod(TDatabase& db, TDateTime today)
{
    TArchivePeriod p{DateOf(today), 0};
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARCHIVES")).toInt() != 0) {
        // The latest end is taken over all currencies.
        const TDateTime last = StoredDay(db.ExecuteScalar(
            QStringLiteral("SELECT MAX(PERIODEND) FROM ARCHIVES WHERE PERIODEND IS NOT NULL")));
        if (last == 0)
            return p;
        // Going to the month's first day before adding a month avoids short-month clipping:
        // 31.01.2024 gives 01.01.2024, then 01.02.2024.
        const TDateTime next = StartOfTheMonth(IncMonth(StartOfTheMonth(last), 1));
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE DATE >= ?"),
                             {TData::DateToSql(next)})
                .toInt() != 0)
            p = {next, ArchiveMonthEnd(next)};
        return p;
    }
    const TDateTime oldest =
        StoredDay(db.ExecuteScalar(QStringLiteral("SELECT MIN(DATE) FROM BATCHES WHERE DATE IS NOT NULL")));
    if (oldest != 0)
        p = {DateOf(StartOfTheMonth(oldest)), ArchiveMonthEnd(oldest)};
    return p;
}

TArchiveNavigation ArchiveNavigation(int row, int count)
{
    // An empty register or no current row disables both; row 0 of 3 enables Next alone.
    if (count <= 0 || row < 0)
        return {};
    return {row > 0, row < count - 1};
}
