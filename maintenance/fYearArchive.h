#pragma once
// "Start Archiving" on the year card: the wizard that refuses a year or data unfit for archiving,
// asks three times, and runs the archiving (maintenance/uYearArchive.h) under a progress window.

class TfrmEditPeriods;

// The card's archiving run; set as the card's runner by the maintenance registration.
void RunYearArchiveWizard(TfrmEditPeriods& card);
// Sets YearArchiveRunner() (called by RegisterMaintenanceWindows).
void RegisterYearArchive();
