#pragma once
// The archive window's rules below the window: the checks a new archive passes before it is moved,
// the period a new archive proposes, and when Previous and Next are enabled.

#include "platform/rtl/uDateTime.h"

#include <QString>

class TDatabase;

namespace ArchiveRulesText {
inline const char* const Section = "Archive";
inline const char* const InvalidDate = "Invalid date format";
inline const char* const Monthly =
    "Documents can be archived on monthly basis. Please change period start date "
    "to the first day of the month";
inline const char* const Exists = "Archive already exists in the selected period. Can not save";
inline const char* const Active =
    "It is possible to archive only inactive periods. The current period is active and cannot be archived";
inline const char* const EndBeforeStart = "Period end date can not be earlier than the start date";
inline const char* const AcrossYears = "Period can not exceed financial years";
inline const char* const NoModule = "You have to select at least one module you would like to archive";
inline const char* const NoRightAdd = "You don't have the permission to add new document";
inline const char* const NoRightDelete = "You don't have the permission to delete documents";
} // namespace ArchiveRulesText

// The last day of the date's month (28, 29, 30 or 31), without a time.
TDateTime ArchiveMonthEnd(TDateTime day);

// The checks of a new archive, in order; the first that fails gives its number, its message
// (translated) and whether a pending close of the window may go ahead and discard the edit.
struct TArchiveSaveCheck {
    int Failed = 0; // 0: every check passed
    QString Message;
    bool ClosePermission = true;
};
// start: the period start (ignored when !startReadable); end: the period end as the user left it,
// which check 5 compares with the start. An archive is always one month, so the later checks take
// the last day of the start's month as its end.
TArchiveSaveCheck CheckArchiveSave(TDatabase& db, bool startReadable, TDateTime start, TDateTime end,
                                   int currencyId, int modulesTicked);

// The period New proposes: after the latest archive the next month, when some batch is dated on or
// after its first day; with no archive the month of the oldest batch; else today and no end (End 0).
struct TArchivePeriod {
    TDateTime Start = 0;
    TDateTime End = 0;
};
TArchivePeriod ProposeArchivePeriod(TDatabase& db, TDateTime today);

// Previous and Next over the register's rows (row: 0-based current row, -1 none).
struct TArchiveNavigation {
    bool Previous = false;
    bool Next = false;
};
TArchiveNavigation ArchiveNavigation(int row, int count);
