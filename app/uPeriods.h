#pragma once
// Financial periods. A date lies in a period when START <= date <= FINISH (both inclusive, compared
// as 'yyyy-mm-dd' texts); where periods overlap, the first row the engine returns wins. A period is
// archived once its TRANSACTIONID is above 0. Each routine reads PERIODS afresh with a statement of
// its own; date texts are in the short date format.

#include "platform/rtl/uDateTime.h"

#include <QString>

class TDataSet;
class TDatabase;

// A period's first and last day, both without time; the zero date twice when no period holds the date.
struct TPeriodBounds {
    TDateTime Start = 0;
    TDateTime Finish = 0;
};

// The id of the period holding the date; 0 when none.
int GetPeriodIdOfDate(TDatabase& database, TDateTime date);
// The first day of the period holding the date; today when none.
TDateTime GetPeriodStart(TDatabase& database, TDateTime date);
// The first (start) or last day of the period holding a date text; today when none. The start
// accepts a date without time; the end raises EConvertError for anything but a date and time.
QString GetPeriodBoundText(TDatabase& database, const QString& dateText, bool start);
TPeriodBounds GetPeriodBounds(TDatabase& database, TDateTime date);
// The first or last day of the latest period that ends before the date text; empty when none.
QString GetPreviousPeriodDate(TDatabase& database, const QString& dateText, bool wantStart);
// Whether one period holds both days (false when finish is before start).
bool IsRangeInOnePeriod(TDatabase& database, TDateTime start, TDateTime finish);
// Whether the period holding the date is open (ACTIVE). The empty date counts as open: a document
// without a date yet is not refused for it. False when no period holds it.
bool IsDateInOpenPeriod(TDatabase& database, TDateTime date);

// The latest last day of an archived period of the open company; 0 when none, and 0 (logged) when
// there is no company or the periods cannot be read.
TDateTime GetLastArchivedPeriodEnd();

// Walks the periods table from its first row in table order; at the first row holding the date the
// answer is whether that period is archived, false when no row holds it. The table is left on the
// matching row (or after the last).
bool IsDateInArchivedPeriod(TDataSet* periods, TDateTime date);
