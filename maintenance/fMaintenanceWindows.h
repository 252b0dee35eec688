#pragma once
// The maintenance subsystem's part of the main window: the backup on exit with its upload hand-off
// and the start of the uploader.

class TDatabase;
class TfrmMain;

// Sets the main window's backup-on-exit handler and the uploader start of its start hooks; the
// program's start calls it once.
void RegisterMaintenanceWindows();
// The archive window's factory for "Archive Management" (called by RegisterMaintenanceWindows).
void RegisterArchiveWindows();
// The company chooser's problem report (ProblemReportBuilder), built by ShowProblemLog (called by
// RegisterMaintenanceWindows).
void RegisterProblemReport();
// The main window's rebuild of the company's tables (CompanyTablesRebuilder), the maintenance
// rebuild with what it did as the repair's log (called by RegisterMaintenanceWindows).
void RegisterTablesRebuild();

// The backup on exit of the open company (reason 0 program exit, 1 company change): made when due on
// a company of this computer, handed to the uploader, rotated; a failure is told and logged.
void RunBackupOnExit(TfrmMain& main, int reason);
// Asks whether uploading is to be switched on (only when the uploader is installed); "Yes" writes
// `backuptoserver` "X" on db, the company's connection of the backup (the program's own has let go of
// the company by then).
bool AskEnableBackupUpload(TDatabase& db);
// Shows an uploader that runs, then starts one (visible or in the tray only) when installed.
void StartUploaderProgram(bool visible);

// The backup and restore windows and the language backup: registers "frmBackup" and "frmRestore"
// and sets the main window's language backup. Called by RegisterMaintenanceWindows.
void RegisterBackupWindows();
// The test for other users: takes the open company for this program alone (the company folder's lock,
// or the server's company lock, held exclusively) and answers true when another program or
// workstation has it open; an error counts as busy. ReleaseExclusiveHold goes back to the shared hold.
bool AnyTableFileLocked();
void ReleaseExclusiveHold();
// Tells the user that an archive could not be read or written, as the open backup or restore window
// asks ("An error occured on restoring the database" / "... on backing up the database"); nothing
// when neither is open.
void ReportZipFailure();
// The language backup on close: the language tables into "Languages/" of the backup folder.
void RunLanguageBackup();
