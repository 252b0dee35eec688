/*
 * Keeps a chain of financial years without gaps in memory and carries it between PERIODS and a
 * working copy. LoadYears reads the list, AddYear and ChangeYear edit a copy, rebuild its codes
 * and sort it by FINISH, and WriteBackYears compares the list first loaded with the table before
 * it stores the copy and re-links the batches. The edits sort the list again, so an index held
 * from before an edit has to be replaced by the one handed back. Checks that answer with a QString
 * mean "passed" when it is empty.
 */
#include "ledger/uFinancialYears.h"

#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uQueries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"

#include <QSet>
#include <algorithm>

namespace {

// The longest year: 559 calendar days counting both ends.
constexpr int FinancialYearsMaxDays = 558;

QString FinancialYearsSql(TDateTime date)
{
    return TData::DateToSql(date);
}

// Both ends count as inside the year. An empty list holds no date.
bool FinancialYearsHolds(const TYearList& years, TDateTime date)
{
    return std::any_of(years.begin(), years.end(),
                       [date](const TFinancialYear& y) { return y.Start <= date && date <= y.Finish; });
}

} // namespace

// The minimum and maximum of each column are tracked on their own, so the list need not be sorted
// or form a valid chain. The day given as today matters only for an empty list.
TYearBounds ComputeYearBounds(const TYearList& years, TDateTime today)
{
    TYearBounds b;
    if (years.empty()) {
        b.MinStart = b.MaxStart = b.MinFinish = b.MaxFinish = DateOf(today);
        return b;
    }
    b.MinStart = b.MaxStart = years.front().Start;
    b.MinFinish = b.MaxFinish = years.front().Finish;
    bool archived = false;
    for (const TFinancialYear& y : years) {
        b.MinStart = std::min(b.MinStart, y.Start);
        b.MaxStart = std::max(b.MaxStart, y.Start);
        b.MinFinish = std::min(b.MinFinish, y.Finish);
        b.MaxFinish = std::max(b.MaxFinish, y.Finish);
        if (!y.Archived())
            continue;
        // The first archived year sets all four values. Left at their initial 0, the minimums
        // would stay 0, since no real START is smaller.
        if (!archived) {
            b.ArchivedMinStart = b.ArchivedMaxStart = y.Start;
            b.ArchivedMinFinish = b.ArchivedMaxFinish = y.Finish;
            archived = true;
        }
        b.ArchivedMinStart = std::min(b.ArchivedMinStart, y.Start);
        b.ArchivedMaxStart = std::max(b.ArchivedMaxStart, y.Start);
        b.ArchivedMinFinish = std::min(b.ArchivedMinFinish, y.Finish);
        b.ArchivedMaxFinish = std::max(b.ArchivedMaxFinish, y.Finish);
    }
    return b;
}

// All codes are rebuilt, not just that of an edited year, because ChangeYear moves the dates of
// the neighbours too.
void RecomputeYearCodes(TYearList& years)
{
    for (TFinancialYear& y : years)
        y.Code = FormatYearSpan(y.Start, y.Finish);
}

void SortYearsByFinish(TYearList& years)
{
    // Stable, so years with equal ends keep the FINISH, ID order that LoadYears gave them;
    // WriteBackYears compares lists position by position and relies on that.
    std::stable_sort(years.begin(), years.end(),
                     [](const TFinancialYear& a, const TFinancialYear& b) { return a.Finish < b.Finish; });
}

bool IsYearSequenceValid(const TYearList& years)
{
    // Every year, the latest included: it ends after it starts, and in FINISH order each year is
    // followed by one starting the next day. Two years on the same START or FINISH cannot both
    // pass that, so a repeated or overlapping year breaks the chain wherever it lies.
    TYearList chain = years;
    // The copy is sorted, not the caller's list. An empty list passes, as the loop then finds
    // nothing to refuse.
    SortYearsByFinish(chain);
    for (size_t i = 0; i < chain.size(); ++i) {
        // A year of a single day fails here as well, since START and FINISH are then equal.
        if (chain[i].Finish <= chain[i].Start)
            return false;
        if (i + 1 < chain.size() && chain[i + 1].Start != chain[i].Finish + 1)
            return false;
    }
    return true;
}

void PlaceNewYear(const TYearList& years, TDateTime& start, TDateTime& finish)
{
    // The first year of an empty table goes where it was entered: there is no chain to join.
    if (years.empty())
        return;
    // The 0 for today is never used, because the empty list has already returned.
    const TYearBounds b = ComputeYearBounds(years, 0);
    // Only the edge facing the chain moves. With 2014 as the first year, 2013-02-01 to 2013-11-30
    // becomes 2013-02-01 to 2013-12-31. Dates inside a sole year meet both tests: 2014-03-01 to
    // 2014-06-30 would come out as 2015-01-01 to 2013-12-31, hence the check of the typed dates in
    // AddYear.
    if (finish < b.MinFinish)
        finish = b.MinStart - 1;
    if (start > b.MaxStart)
        start = b.MaxFinish + 1;
}

void DefaultNewYear(const TYearList& years, TDateTime today, TDateTime& start, TDateTime& finish)
{
    // With a latest FINISH of 2014-12-31 the offer is 2015-01-01 to 2015-12-31: the finish is
    // counted from the old end, not from the new start.
    const TDateTime latest = ComputeYearBounds(years, today).MaxFinish;
    start = latest + 1;
    finish = IncMonth(latest, 12);
}

int AddYear(TYearList& years, TDateTime start, TDateTime finish, bool active, QString* refusal)
{
    // Two spans share a day exactly when each starts no later than the other ends.
    const auto overlaps = [&years](TDateTime from, TDateTime to) {
        return std::any_of(years.begin(), years.end(),
                           [from, to](const TFinancialYear& y) { return y.Start <= to && from <= y.Finish; });
    };
    // A year typed over an existing one (or repeating it) is refused as typed: placed at an end of
    // the chain it would come out ending before it starts, or still over the other year.
    const bool typedOver = overlaps(DateOf(start), DateOf(finish));
    PlaceNewYear(years, start, finish);
    start = DateOf(start);
    finish = DateOf(finish);
    QString refused;
    // The placed dates are tested for overlap only when they run forwards; otherwise the refusal
    // is about their order.
    if (typedOver || (finish > start && overlaps(start, finish)))
        refused = QLatin1String(YearText::Overlaps);
    else if (finish <= start)
        refused = QLatin1String(YearText::StartAfterEnd);
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        // Nothing has touched the list up to here, so a refusal leaves it as it was.
        return -1;
    }
    int id = -1;
    // One below the smallest id, and at most -1: stored ids 5 and 7 give -1, and a further year
    // then gets -2. New years therefore stay distinct from each other and from stored ones.
    for (const TFinancialYear& y : years)
        id = std::min(id, y.Id - 1);
    TFinancialYear year;
    year.Id = id;
    year.Start = start;
    year.Finish = finish;
    year.Active = active;
    years.push_back(year);
    RecomputeYearCodes(years);
    SortYearsByFinish(years);
    // Sorting may have moved the new year, so it is found again by its id.
    return int(
        std::find_if(years.begin(), years.end(), [id](const TFinancialYear& y) { return y.Id == id; }) -
        years.begin());
}

// The neighbours are taken by position, so the list must be in FINISH order and the index within
// it.
QString CheckYearChange(const TYearList& years, int index, TDateTime start, TDateTime finish)
{
    start = DateOf(start);
    finish = DateOf(finish);
    if (finish <= start)
        return QLatin1String(YearText::StartAfterEnd);
    // The neighbours give way to the changed year; one that would be left ending on or before its
    // own start is swallowed: the change would overlap it.
    if (index > 0 && years[size_t(index) - 1].Start >= start - 1)
        return QLatin1String(YearText::Overlaps);
    // The next year would begin at finish + 1. With a finish of 2015-12-31, a next year ending
    // 2016-01-01 is refused, as it would shrink to a single day.
    if (size_t(index) + 1 < years.size() && years[size_t(index) + 1].Finish <= finish + 1)
        return QLatin1String(YearText::Overlaps);
    return {};
}

// Applies the dates without judging them; CheckYearChange has to have accepted them first, or a
// neighbour may end before it starts.
bool ChangeYear(TYearList& years, int& index, TDateTime start, TDateTime finish, bool active)
{
    start = DateOf(start);
    finish = DateOf(finish);
    TFinancialYear& year = years.at(size_t(index));
    if (year.Start == start && year.Finish == finish && year.Active == active)
        return false;
    // Both neighbours are set from the new dates even if only one edge moved; in a closed chain
    // the other assignment writes the value already there.
    if (index > 0)
        years[size_t(index) - 1].Finish = start - 1;
    if (size_t(index) + 1 < years.size())
        years[size_t(index) + 1].Start = finish + 1;
    year.Start = start;
    year.Finish = finish;
    year.Active = active;
    // A change of the active flag alone also resets this.
    year.Closed = 0;
    // Taken before sorting: the reference names a slot in the list, which may hold another year
    // afterwards.
    const int id = year.Id;
    RecomputeYearCodes(years);
    SortYearsByFinish(years);
    index =
        int(std::find_if(years.begin(), years.end(), [id](const TFinancialYear& y) { return y.Id == id; }) -
            years.begin());
    return true;
}

bool IsEndYear(const TYearList& years, int index)
{
    // Removing a year from the middle would open a gap that IsYearSequenceValid refuses. A sole
    // year is both ends.
    return !years.empty() && (index == 0 || index == int(years.size()) - 1);
}

TYearList LoadYears(TDatabase& database)
{
    const auto q =
        OpenOwnQuery(database, QStringLiteral("SELECT ID, CODE, START, FINISH, ACTIVE, CLOSED, "
                                              "ISDELETED, METADATAID, \"transaction\" AS TRANSTEXT, "
                                              "transactionid FROM PERIODS ORDER BY FINISH, ID"));
    TYearList years;
    for (q->First(); !q->Eof(); q->Next()) {
        TFinancialYear y;
        y.Id = q->FieldByName(QStringLiteral("ID"))->AsInteger();
        y.Code = q->FieldByName(QStringLiteral("CODE"))->AsString();
        // Times of day are dropped, so the comparisons and the "+ 1 day" steps of the chain work
        // on whole days.
        y.Start = DateOf(q->FieldByName(QStringLiteral("START"))->AsDateTime());
        y.Finish = DateOf(q->FieldByName(QStringLiteral("FINISH"))->AsDateTime());
        y.Active = q->FieldByName(QStringLiteral("ACTIVE"))->AsInteger() == 1;
        y.Closed = q->FieldByName(QStringLiteral("CLOSED"))->AsInteger();
        // Carried values take part in the comparison of years, so a change to them in the table
        // also makes WriteBackYears answer ChangedElsewhere.
        y.IsDeleted = q->FieldByName(QStringLiteral("ISDELETED"))->Value();
        y.MetadataId = q->FieldByName(QStringLiteral("METADATAID"))->Value();
        y.Transaction = q->FieldByName(QStringLiteral("TRANSTEXT"))->AsString();
        y.TransactionId = q->FieldByName(QStringLiteral("transactionid"))->AsInteger();
        years.push_back(y);
    }
    return years;
}

bool YearHasBatches(TDatabase& database, TDateTime start, TDateTime finish)
{
    return database
               .ExecuteScalar(
                   QStringLiteral("SELECT EXISTS (SELECT 1 FROM BATCHES WHERE DATE >= ? AND DATE <= ?)"),
                   {FinancialYearsSql(start), FinancialYearsSql(finish)})
               .toInt() != 0;
}

// Each edge is bound as a flag and a date. With only newStart set the flags are 1 and 0, so the
// second half of the condition can match no row.
bool BatchesOutside(TDatabase& database, TDateTime newStart, TDateTime newFinish)
{
    // A date bound as text compares with the stored 'yyyy-mm-dd'; an unset edge matches nothing.
    return database
               .ExecuteScalar(
                   QStringLiteral("SELECT EXISTS (SELECT 1 FROM BATCHES WHERE (? = 1 AND DATE < ?) "
                                  "OR (? = 1 AND DATE > ?))"),
                   {newStart > 0 ? 1 : 0, FinancialYearsSql(newStart), newFinish > 0 ? 1 : 0,
                    FinancialYearsSql(newFinish)})
               .toInt() != 0;
}

QString CheckYearDates(TDateTime start, TDateTime finish, TDateTime latestArchivedFinish)
{
    start = DateOf(start);
    finish = DateOf(finish);
    if (!(start < finish))
        return QLatin1String(YearText::StartAfterEnd);
    // The difference leaves out one of the end days: from 2014-01-01 a finish of 2015-07-13 is 558
    // days on and passes, 2015-07-14 does not.
    if (finish - start > FinancialYearsMaxDays)
        return QLatin1String(YearText::TooLong);
    if (!(start > DateOf(latestArchivedFinish)))
        return QLatin1String(YearText::BeforeArchived);
    return {};
}

// An edge that stayed or moved outward cannot drop a batch, so the database is asked only about
// edges that moved inward; the other goes along as 0, meaning unset.
bool ShortensPastBatches(TDatabase& database, TDateTime storedStart, TDateTime storedFinish, TDateTime start,
                         TDateTime finish)
{
    const bool startIn = storedStart > 0 && DateOf(start) > DateOf(storedStart);
    const bool finishIn = storedFinish > 0 && DateOf(finish) < DateOf(storedFinish);
    if (!startIn && !finishIn)
        return false;
    return BatchesOutside(database, startIn ? DateOf(start) : 0, finishIn ? DateOf(finish) : 0);
}

void RelinkBatchesToYears(TDatabase& database)
{
    // Where years overlapped, the one ending first wins; only batches whose year changes are written
    // (a missing year on either side counts as a value of its own).
    const QString yearOfBatch = QStringLiteral(
        "(SELECT P.ID FROM PERIODS P WHERE BATCHES.DATE >= P.START AND BATCHES.DATE <= P.FINISH ORDER BY "
        "P.FINISH, P.ID LIMIT 1)");
    // The subquery replaces both markers, so the value compared is the same one that is stored.
    database.Execute(QStringLiteral("UPDATE BATCHES SET PERIODID = %1 WHERE PERIODID IS DISTINCT FROM %1")
                         .arg(yearOfBatch));
}

TYearsWriteOutcome WriteBackYears(TDatabase& database, const TYearList& loaded, const TYearList& working)
{
    // Each refusal below returns before Commit.
    TTransaction unit(database);
    // The claims first: what is compared below is read under them. The batches are claimed as well:
    // a batch saved meanwhile is either seen by the check of removed years and the re-linking, or
    // saved after them against the years as written.
    database.ClaimWrites(QStringLiteral("PERIODS"));
    database.ClaimWrites(QStringLiteral("BATCHES"));
    TYearList stored = LoadYears(database);
    if (!IsYearSequenceValid(working))
        return TYearsWriteOutcome::InvalidSequence;
    // The stored list comes in FINISH order, so the loaded one is brought to the same order before
    // they are compared.
    TYearList before = loaded;
    SortYearsByFinish(before);
    if (stored != before)
        return TYearsWriteOutcome::ChangedElsewhere;

    QSet<int> kept;
    for (const TFinancialYear& y : working)
        if (!y.IsNew())
            kept.insert(y.Id);
    // A batch of a removed year may stay if another year of the copy now holds its date. A date
    // text that cannot be read counts as held by none.
    for (const TFinancialYear& y : stored) {
        if (kept.contains(y.Id))
            continue;
        const auto dates = database.ExecuteRows(
            QStringLiteral("SELECT DISTINCT DATE FROM BATCHES WHERE DATE >= ? AND DATE <= ?"),
            {FinancialYearsSql(y.Start), FinancialYearsSql(y.Finish)});
        for (const QVariantList& d : dates) {
            TDateTime date = 0;
            if (!TryIsoTextToDateTime(d[0].toString(), date) || !FinancialYearsHolds(working, DateOf(date)))
                return TYearsWriteOutcome::BatchInRemovedYear;
        }
    }

    for (const TFinancialYear& s : stored) {
        const auto w = std::find_if(working.begin(), working.end(),
                                    [&s](const TFinancialYear& y) { return y.Id == s.Id; });
        if (w == working.end()) {
            database.Execute(QStringLiteral("DELETE FROM PERIODS WHERE ID = ?"), {s.Id});
            continue;
        }
        // The code is compared too, so a year with unchanged dates is still written when its
        // rebuilt code differs from the stored one.
        if (w->Start == s.Start && w->Finish == s.Finish && w->Active == s.Active && w->Code == s.Code &&
            w->Closed == s.Closed)
            continue;
        database.Execute(
            QStringLiteral(
                "UPDATE PERIODS SET START = ?, FINISH = ?, ACTIVE = ?, CODE = ?, CLOSED = ? WHERE ID = ?"),
            {FinancialYearsSql(w->Start), FinancialYearsSql(w->Finish), w->Active ? 1 : 0, w->Code, w->Closed,
             s.Id});
    }
    for (const TFinancialYear& y : working)
        if (y.IsNew())
            database.Execute(
                QStringLiteral(
                    "INSERT INTO PERIODS (START, FINISH, ACTIVE, CODE, CLOSED) VALUES (?, ?, ?, ?, 0)"),
                {FinancialYearsSql(y.Start), FinancialYearsSql(y.Finish), y.Active ? 1 : 0, y.Code});
    // Runs after the inserts, because the new years have no PERIODS.ID to link to until then.
    RelinkBatchesToYears(database);
    unit.Commit();
    return TYearsWriteOutcome::Written;
}

std::unique_ptr<TQuery> OpenArchiveTransactions(TDatabase& database, int periodId, int archiveBatchCodeId,
                                                const QString& archiveCode)
{
    // The values follow the order in which the names first appear in the text: code, period, batch
    // code. The left join keeps a batch that has no currency.
    return OpenOwnQuery(
        database,
        QStringLiteral("SELECT B.ID AS TRANSACTIONID, :code || '  ' || CAST(B.NR AS TEXT) AS "
                       "\"transaction\", C.CODE AS CURRENCY FROM BATCHES B LEFT JOIN CURRENCIES C "
                       "ON C.ID = B.CURRENCYID WHERE B.ISDELETED = :period AND B.BATCHCODEID = "
                       ":batchcode ORDER BY B.NR"),
        {archiveCode, periodId, archiveBatchCodeId});
}
