#pragma once
// Crash reports: what an error that reaches the crash reporter leads to (known harmless or
// explained errors are sorted out first), the report text, its sending by SMTP over TLS with one
// retry over the fallback server, and the program's own crash hook: program faults escaping an event
// of the application object, std::terminate and fatal signals. A fatal crash cannot ask the user, so
// its report is written to the private folder and offered at the next start; no report is ever sent
// before the user has seen it in the error window.

#include "app/uVersionCheck.h"

#include <QString>
#include <QStringList>
#include <functional>

class Exception;

// What the crash reporter is told about an error.
struct TCrashEvent {
    QString ClassName; // empty for a raised object that is no exception
    QString Message;
    int EngineCode = 0; // the database layer's error code, 0 for other errors
    bool Fatal = false; // the program could not go on (terminate, signal)
};
TCrashEvent CrashEventOf(const Exception& e);

enum class TCrashAction {
    PassOn,      // no report: the plain error handling shows it
    Handled,     // swallowed
    ShowMessage, // no report: Text is shown (after start-up only)
    FocusMain,   // no report: the main window takes the focus
    Report       // the error window; Antivirus adds its note
};
struct TCrashDecision {
    TCrashAction Action = TCrashAction::Report;
    QString Text; // untranslated
    bool Antivirus = false;
};

// The known-errors table. The engine's old error numbers map to the database layer's kinds: a
// record or table another user holds (busy, locked) is passed on; a lost file or I/O failure means
// the connection to the database is lost; a file the program may not open or write is the
// antivirus case.
TCrashDecision ClassifyCrash(const TCrashEvent& event, bool startupDone);

// The one-shot signals a window gives the crash reporter for the next error of one operation: the
// guard sets it and clears it again when the operation ends, whether or not an error came.
enum class TCrashSignal { None, DateError, DisableException };
class TCrashSignalGuard {
public:
    explicit TCrashSignalGuard(TCrashSignal signal);
    ~TCrashSignalGuard();
    TCrashSignalGuard(const TCrashSignalGuard&) = delete;
    TCrashSignalGuard& operator=(const TCrashSignalGuard&) = delete;

private:
    TCrashSignal FPrevious;
};
// Takes the signal in force (it is used once).
TCrashSignal TakeCrashSignal();

// The report text's blocks, gathered by the main window.
struct TCrashReportParts {
    QString CompanyName;
    QString ProgramVersion;
    QString ProblemSummary;
    QString RegionalSettings;
    QString OpenWindows;
    QString Processes;
};
QString CrashReportText(const TCrashReportParts& parts);

// Sends the report to the crash mailbox over the main server (logged in) and, when that fails,
// once over the fallback server (no login); TLS is required on both. Ok false also when the
// service is not configured (no mailbox or server).
struct TCrashSendResult {
    bool Ok = false;
    bool Configured = false;
    bool UsedFallback = false;
    QString Error; // what failed, without secrets
};
TCrashSendResult SendCrashReport(const TOnlineSettings& settings, const QString& subject,
                                 const QString& body);

// The hook every program fault goes to (set by the main window); none: only logged.
using TCrashHandler = std::function<void(const TCrashEvent&)>;
void SetCrashHandler(TCrashHandler handler);
bool CrashHandlerInstalled();
void ReportCrash(const TCrashEvent& event);

// Installs std::terminate's handler and the fatal signals' handlers; a fatal crash writes its
// report to PendingCrashFile in the private folder and ends the program.
inline const char* const PendingCrashFile = "ZolbekCrash.txt";
void InstallFatalCrashHandlers(const QString& privateFolder);
// The report a fatal crash left, removed as it is taken; empty when none.
QString TakePendingCrashReport(const QString& privateFolder);
// The text a fatal signal leaves (also used by the handler, whose text is made in advance).
QString FatalSignalText(int signal);
