#pragma once
// The financial years (PERIODS) as the years window edits them: a working copy of all years in
// FINISH order, the rules that keep the chain of years closed, and the write-back of the copy.
//
// The chain: every year ends after it starts, and every year but the latest is followed by a year
// starting the next day; so no two years overlap or share a START or FINISH. Dates are whole days. A year is
// archived once its TRANSACTIONID is above 0.
//
// A year added in the working copy carries a negative id until the write-back stores it; a stored
// year keeps its PERIODS.ID. The write-back is one unit of work begun as a writer: it refuses when
// PERIODS is no longer what the copy was loaded from (another workstation changed the years) or
// when a journal batch dated in a removed year would be left in no year, and it never stores a copy
// that breaks the chain; otherwise PERIODS becomes
// the copy and every batch is linked to the year that holds its date (PERIODID null outside every
// year). A refusal or a failure leaves the books as they were.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TDatabase;
class TQuery;

struct TFinancialYear {
    int Id = 0; // PERIODS.ID; negative for a year added in the working copy
    QString Code;
    TDateTime Start = 0;
    TDateTime Finish = 0;
    bool Active = true;
    int Closed = 0;
    QVariant IsDeleted;  // carried
    QVariant MetadataId; // carried
    QString Transaction; // the archive link's text
    int TransactionId = 0;

    bool IsNew() const { return Id < 0; }
    bool Archived() const { return TransactionId > 0; }
    bool operator==(const TFinancialYear&) const = default;
};
using TYearList = std::vector<TFinancialYear>;

// The earliest and latest START and FINISH of all years (today for all four when there is none), and
// the same over the archived years only (0 when none is archived).
struct TYearBounds {
    TDateTime MinStart = 0, MaxStart = 0, MinFinish = 0, MaxFinish = 0;
    TDateTime ArchivedMinStart = 0, ArchivedMaxStart = 0, ArchivedMinFinish = 0, ArchivedMaxFinish = 0;
};
TYearBounds ComputeYearBounds(const TYearList& years, TDateTime today);

// Every year's CODE from its dates ("2014", "2014/15").
void RecomputeYearCodes(TYearList& years);
// Puts the years in FINISH order, keeping the order of equal ends.
void SortYearsByFinish(TYearList& years);
bool IsYearSequenceValid(const TYearList& years);

// Where a new year goes: wholly before the first year it ends the day before the earliest START;
// starting after the latest START it begins the day after the latest FINISH; else as entered.
// With no years at all the dates stay as entered.
void PlaceNewYear(const TYearList& years, TDateTime& start, TDateTime& finish);
// The dates offered for a new year: the day after the latest FINISH to a year after it (from
// tomorrow to a year after today when there is no year).
void DefaultNewYear(const TYearList& years, TDateTime today, TDateTime& start, TDateTime& finish);
// Adds a year placed by PlaceNewYear with a new negative id; returns its index after sorting. A year
// that placed ends before it starts, or shares a day with another year, is refused: -1, the years
// unchanged, and the refusal's text (untranslated) in *refusal.
int AddYear(TYearList& years, TDateTime start, TDateTime finish, bool active, QString* refusal = nullptr);
// Whether the year at index may take the dates: the refusal's text (untranslated), empty when it
// may. Refused when the year would end before it starts or swallow a neighbour (leave it without
// a day, or ending before it starts, once its edge moved).
QString CheckYearChange(const TYearList& years, int index, TDateTime start, TDateTime finish);
// Changes the year at index, moving the previous year's FINISH and the next year's START so that
// the chain stays closed. False (nothing changed) when start, finish and active are as they were.
// Returns the year's index after sorting in `index`.
bool ChangeYear(TYearList& years, int& index, TDateTime start, TDateTime finish, bool active);
// Only the first and the last year may be removed.
bool IsEndYear(const TYearList& years, int index);

// PERIODS in FINISH order.
TYearList LoadYears(TDatabase& database);
// Whether a journal batch is dated from start to finish inclusive.
bool YearHasBatches(TDatabase& database, TDateTime start, TDateTime finish);
// The edge check of the year editor: whether a batch lies before newStart (when it is set) or after
// newFinish (when set).
bool BatchesOutside(TDatabase& database, TDateTime newStart, TDateTime newFinish);

enum class TYearsWriteOutcome { Written, ChangedElsewhere, BatchInRemovedYear, InvalidSequence };
TYearsWriteOutcome WriteBackYears(TDatabase& database, const TYearList& loaded, const TYearList& working);
// Every batch to the year holding its date; null when none does.
void RelinkBatchesToYears(TDatabase& database);

namespace YearText {
inline const char* const ChangedElsewhere =
    "The financial years were changed on another workstation. Your changes were not saved; the years "
    "are shown as they are now";
inline const char* const InTransactions = "This period was found in transactions, can not delete";
inline const char* const StartAfterEnd = "Start date of the period must be less than end date";
inline const char* const TooLong = "Duration of finance year is too long";
inline const char* const BeforeArchived =
    "Lisatav periood peab olema viimasest arhiveeritud perioodist hilisem";
inline const char* const Overlaps = "The period overlaps another financial year";
inline const char* const InvalidSequence = "Sequence of periods is invalid, changes were not saved";
inline const char* const CannotShorten = "This period was found in transactions, can not shorten";
} // namespace YearText

// The year editor's date rules 1 to 3: the refusal's text (untranslated), empty when they pass.
// A year spans at most 559 days counting both ends; a year must start after the latest archived
// FINISH (0 when none).
QString CheckYearDates(TDateTime start, TDateTime finish, TDateTime latestArchivedFinish);
// Rule 4, for a changed year: the earliest year's stored START (0 when the year is not the earliest)
// and the latest year's stored FINISH (0 likewise); refused when an edge moved inward past a batch.
bool ShortensPastBatches(TDatabase& database, TDateTime storedStart, TDateTime storedFinish, TDateTime start,
                         TDateTime finish);

// The archive transactions of an archived year made one per currency: the batches held back under
// the year (ISDELETED = its id) with the archive transaction code, each as the archive code text, two
// blanks and its number, with its currency; fields TRANSACTIONID, TRANSACTION, CURRENCY.
std::unique_ptr<TQuery> OpenArchiveTransactions(TDatabase& database, int periodId, int archiveBatchCodeId,
                                                const QString& archiveCode);
