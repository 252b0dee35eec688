#pragma once
// Archived financial periods: a period is archived once its TRANSACTIONID is above 0.

#include "platform/rtl/uDateTime.h"

class TDataSet;

// The latest last day of an archived period of the open company; 0 when none, and 0 (logged) when
// there is no company or the periods cannot be read.
TDateTime GetLastArchivedPeriodEnd();

// Walks the periods table from its first row in table order; at the first row holding the date the
// answer is whether that period is archived, false when no row holds it. The table is left on the
// matching row (or after the last).
bool IsDateInArchivedPeriod(TDataSet* periods, TDateTime date);
