#pragma once
// The data verification as the verification window starts it: the run on the open company with the
// program's settings (development mode, translation, the program's temporary folders, the document
// windows' names, the country), the refusal told, and the company opened again afterwards.

#include "maintenance/uDataVerification.h"

// Runs the verification, its log going to the verification window's memo (LogLine). Returns what
// happened; the window enables its buttons again in every case.
TVerificationOutcome RunMainDataVerification(const TVerificationTasks& tasks);
