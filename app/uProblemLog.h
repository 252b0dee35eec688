#pragma once
// The problem log, "ProblemLog.txt" in the private folder: one line per failure the user may need to
// report, "class || message || statement || version || folder || time" (fields left empty where
// unknown). A file holding more than 30 lines is emptied first.

#include <QString>

class Exception;

// Appends a line to "ProblemLog.txt" in the folder. A failure to write is only logged to the
// console: the log must never become a failure of its own.
void AppendProblemLog(const QString& privateFolder, const QString& line);

// The problem log's line for an exception: its class, message and statement, the program's version,
// the company folder and the time.
QString ProblemLogLine(const Exception& e, const QString& companyFolder);

// Writes ProblemLogLine to the data module's private folder (the program folder without one).
void LogProblem(const Exception& e);
