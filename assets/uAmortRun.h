#pragma once
// A depreciation run while it is made or edited: its period, the assets that enter it, the
// computation of each line, and the re-chaining of later runs. Every step works on the memory copy
// (memory.MAMORT, memory.MAMORTDETAIL, assets/uAmortTables.h); nothing reaches the books before the
// save (assets/uAmortSave.h), except the re-chaining, which runs inside that save.
//
// A line charges whole months: m = the months from the run's start to its end, both included, also
// across a year end; days are not counted, so an asset that starts or is written off inside the run
// is charged all m months. Straight-line (1): cost x rate / 12 x m / 100. Proportional (3): the
// value at the start of the financial year x rate / 12 x m / 100. Any other method charges the
// amount typed. The charge is rounded to cents by the rounding of money, never exceeds the value
// before, so the last period ends at exactly 0, and is never below zero (a value before below zero,
// from a depreciation to start above the cost in older books, charges nothing).
//
// Loading, updating and computing a run take a few statements whatever the number of its lines.

#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class TDatabase;
class TDocumentLock;

namespace AmortText {
inline const char* const Section = "Amort";
inline const char* const StartNotFirst = "Period start date has to be the first day of month";
inline const char* const EndNotLast = "Period end date has to be the last day of month";
inline const char* const NoAssets = "You have no fixed assets to depreciate";
inline const char* const NoRightNew = "You don't have the permission to add new document";
inline const char* const NoRightEdit = "You do not have the permission to edit documents";
inline const char* const NoRightDelete = "You don't have the permission to delete documents";
inline const char* const PriorNotOkNew =
    "Some of the prior depreciations (red color) are incorrect. You can not add new depreciations "
    "before prior depreciations are re-saved and correct";
inline const char* const PriorNotOkEdit =
    "Some of the prior depreciations (red color) are incorrect. You can not edit the depreciation "
    "before prior depreciations are re-saved and correct";
// The three parts joined without blanks around the run's start date.
inline const char* const DeletedBefore = "Amortization beginning with";
inline const char* const DeletedAfter = "has been deleted by another user. Editing is impossible";
inline const char* const LockedBefore = "Another user (";
inline const char* const LockedAfter = ") is already editing selected document";
inline const char* const LockedDeleteAfter =
    ") is currently editing selected document. Deletion is impossible";
inline const char* const RequiredFields = "Some of the required fields are not filled. Can not save";
inline const char* const NotLatest = "You can delete only the last depreciation. Selected depreciation is "
                                     "not the last and can not be deleted currently";
inline const char* const DeleteQuestion = "Are you sure you want to delete selected depreciation?";
inline const char* const ExpenseCut = "Period depreciation expense can not exceed the after-depreciation "
                                      "value. Depreciation expense changed";
inline const char* const NeedsResave = "This document requires re-saving!";
// No financial year holds the start of the run New would make.
inline const char* const NoYear = "Selected date is not in the active financial year. Can not save";
inline const char* const LockLost =
    "Another user has taken over the editing of this depreciation. Can not save";
inline const char* const RunsChanged = "Amortizations have been changed by another user. Click OK to refresh "
                                       "your database";
} // namespace AmortText

// What the run routines need besides the books.
struct TAmortContext {
    int CountryKind = 0; // 1 Estonia, 3 Finland, 0 elsewhere
    QDate EuroDate{2011, 1, 1};
    QString User;
    QString Right; // FIXEDASSETDEPRECIATIONSE of the user: "-" refuses New, Edit and Delete
    int BaseCurrencyId = 0;
    // Translation of the texts the books write (the batch code and the entries' memo); as written
    // when unset.
    std::function<QString(const QString&)> Translate;
    QString Tr(const char* text) const
    {
        return Translate ? Translate(QLatin1String(text)) : QLatin1String(text);
    }
};

// USERSETTINGS amort_period: the months one run covers; a missing value, or one that is no whole
// number from 1 to 12, counts as 1.
int AmortPeriodMonths(TDatabase& database);

// The months a run charges: end's month - start's month + 1, + 12 when the end's month number is
// the smaller.
int AmortMonths(QDate start, QDate end);

bool AmortStartOk(QDate start); // the first day of a month
bool AmortEndOk(QDate end);     // the last day of a month

struct TAmortPeriod {
    QDate Start, End;
    int LastPeriodId = -1; // the latest run, -1 when there is none
    bool InYear = false;   // a financial year holds the start
};
// The period of a new run: the day after the latest run for `months` months, or from the first of
// the month of the earliest asset start; cut at the end of the financial year holding the start; for
// more than one month ended on a quarter's last day; always ending on a month's last day. Start null
// when there is no run and no asset.
TAmortPeriod NewAmortPeriod(TDatabase& database, int months);

// A run line as the memory copy holds it; Has* false for an empty field.
struct TAmortLine {
    int Id = 0; // the memory row
    int AssetId = 0;
    double Price = 0, ValueBefore = 0, ValueAfter = 0, Percent = 0, PeriodSum = 0, ValueLastYear = 0;
    bool HasValueBefore = false, HasMethod = false;
    int MethodId = 0;
    int DivisionId = 0, LossAccountId = 0, AmortAccountId = 0, AssetAccountId = 0;
    double ExpenseSum = 0, ProjectSum = 0;
    int FirstId = 0; // 0: never stored
    int AutoId = 0;  // the memory key of the line's split rows
};
std::vector<TAmortLine> AmortMemoryLines(TDatabase& database);
TAmortLine AmortMemoryLine(TDatabase& database, int memoryId);
void WriteAmortMemoryLine(TDatabase& database, const TAmortLine& line);

// The memory run's period and chain.
struct TAmortRunHeader {
    int Id = -1; // -1: a new run
    QDate Start, End;
    int LastPeriodId = -1;
    int BatchId = 0;
    QString BatchInfo;
    QString NotOk;
};
TAmortRunHeader AmortMemoryRun(TDatabase& database);

// btnCalcInMemClick: PERIODSUM and VALUEAFTER of every memory line (of the one line memoryId when
// given), in a few statements whatever the number of lines. Method 3 takes as its base
// (VALUELASTYEAR) the value after the asset's last line in runs that ended before the financial year
// of the run's end began, PRICE - PRICESTART when there is none. The charge is never below zero: a
// line whose value before is below zero charges nothing.
void CalcAmortMemoryLines(TDatabase& database, int memoryId = 0);
// The card's recalculation of one memory line.
void CalcAmortMemoryLine(TDatabase& database, int memoryId);

// ToMemClick of a new run: the memory copy emptied and filled with the period and the lines carried
// from the latest run.
void LoadNewAmortRun(TDatabase& database, const TAmortContext& context, const TAmortPeriod& period);
// ToMemClick of a stored run; false when it is gone.
bool LoadStoredAmortRun(TDatabase& database, int runId);
// btnUpdatePeriodClick: every qualifying asset without a line gets one, then every line is computed.
// Answers NoQualifyingAssets.
bool UpdateAmortAssets(TDatabase& database, const TAmortContext& context);
// The carried lines' split flags (-1) from the latest stored run, where a split of a project or
// cost centre still open on the run's start stands.
void FlagCarriedAmortSplits(TDatabase& database);

// Rewrites VALUEBEFORE and VALUEAFTER of the asset's lines in runs after runId from valueAfter on,
// each keeping its PERIODSUM; the asset's card follows when its latest line was rewritten.
void RechainAmortRuns(TDatabase& database, int runId, int assetId, double valueAfter);

// The red header of a stored run: NOTOK "X", or its lines' PRICE differing in whole cents from their
// assets' current PRICE.
bool AmortRunNeedsResave(TDatabase& database, int runId);

// ---- Edit lock: one run edited at a time in the company ----

// Takes the lock of kind AMORT through `lock` for runId, unless any run's lock is live; abandoned
// ones are removed. A unit of its own. False with the holder when refused.
bool TakeAmortLock(TDatabase& database, TDocumentLock& lock, int runId, const QString& user, QString* holder);
// Before Delete: true when no run's lock is live (an abandoned lock of the run is removed).
bool AmortLockFreeForDelete(TDatabase& database, TDocumentLock& lock, int runId, QString* holder);

// ---- New and Edit ----

struct TAmortBegin {
    QString Refusal;    // untranslated text; empty: the run is loaded and locked
    QString Holder;     // with LockedBefore/LockedAfter
    QDate DeletedStart; // with DeletedBefore/DeletedAfter
    bool NoQualifyingAssets = false;
    bool HeaderRed = false; // New: the latest run shows the red header, so the new run is saved "X"
};
// New: the right, no run NOTOK "X", the lock (for shownRunId), assets exist, a financial year
// holds the start; then the memory copy made, its splits flagged and its assets updated.
TAmortBegin BeginNewAmortRun(TDatabase& database, const TAmortContext& context, TDocumentLock& lock,
                             int shownRunId);
// Edit: the right, the run still there, no earlier run NOTOK "X", the lock; then loaded and updated.
TAmortBegin BeginEditAmortRun(TDatabase& database, const TAmortContext& context, TDocumentLock& lock,
                              int runId);

// The stored runs' ids in order (the run data set that the list shares).
std::vector<int> AmortRunIds(TDatabase& database);

// Date values as the books store them.
QVariant AmortDateValue(QDate date);
QDate AmortDate(const QVariant& value);
