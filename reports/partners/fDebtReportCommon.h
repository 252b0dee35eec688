#pragma once
// What the partner debt report windows share: the report date as one date edit of the frame, the
// refusal of a date before the end of the last archived period, and the amount texts.

#include "reports/fReportWindow.h"

// Shows the frame's period row as the report date alone (the "to" edit) with the picker on it.
void UseSingleReportDate(TfrmReportWindow& window);
// False, with the message, when the date lies before the end of the last archived period.
bool CheckReportDateAgainstArchive(TfrmReportWindow& window, TDateTime date);
