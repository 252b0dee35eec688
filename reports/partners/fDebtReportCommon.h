#pragma once
// What the partner debt report windows share: the report date as one date edit of the frame and the
// refusal of a date before the end of the last archived period.

#include "app/frames/fReportWindow.h"

// Shows the frame's period row as the report date alone (the "to" edit); each window points its
// quick-period picker's date at that edit once the frame has made the picker.
void UseSingleReportDate(TfrmReportWindow& window);
// False, with the message, when the date lies before the end of the last archived period.
bool CheckReportDateAgainstArchive(TfrmReportWindow& window, TDateTime date);
