#pragma once
// The data verification run: checks and repairs a company step by step while this program holds it
// alone, and writes what it found into the verification window's memo.
//
// Order: the hold (refused while another program has the company open; on a server, while any other
// session is on its database), the developer checks ("Test user"), "Data verification started.
// Please wait...", the first half of the repairs (with the table rebuild), the customer debt, the
// vendor debt with the tax open items, the scratch tables emptied, a fresh connection, the second
// half of the repairs, "Verification completed". The hold is given back at the end. Each task ends
// with a line of what it did, in every mode (the debt blocks count the open items they made or
// corrected, the tax open items those made, corrected and deleted); on healthy books no row changes.

#include "maintenance/uDataRepairs.h"

#include <QString>
#include <QStringList>
#include <functional>

class TData;
class TDatabase;
class TVerificationLog;

struct TVerificationTasks {
    bool Customer = false;      // "Check customer debt"
    bool Vendor = false;        // "Check vendor debt" (and the tax open items)
    bool Technical = false;     // "Repair data files and structures"
    bool AccountMisuse = false; // shown by no window; no block reads it
    bool TestUser = false;      // the developer checks
};

namespace VerificationText {
inline const char* const Started = "Data verification started. Please wait...";
inline const char* const Completed = "Verification completed";
inline const char* const OtherUser = "Some other user is connected to the database. Can not continue";
} // namespace VerificationText

struct TVerificationSettings {
    bool Development = false; // "development.txt" beside the program
    std::function<QString(const QString& text, const QString& formName)> Translate;
    TRepairOptions Repair;
};

struct TVerificationOutcome {
    bool Refused = false;   // another program holds the company: nothing ran (show OtherUser)
    bool Completed = false; // the run reached its end line
};

// The run on a connection whose company the caller already holds alone.
void RunVerificationSteps(TDatabase& db, const TVerificationTasks& tasks,
                          const std::function<void(const QString&)>& logLine,
                          const TVerificationSettings& settings);

// The run on the data module's company: takes the hold, runs, and goes back to the shared hold. The
// window then opens the database again and lets the invoice and bill editors prepare their data anew.
// The reconnect of the repairs is the data module's own when settings give none.
TVerificationOutcome RunDataVerification(TData& data, const TVerificationTasks& tasks,
                                         const std::function<void(const QString&)>& logLine,
                                         TVerificationSettings settings);

// The developer checks D1 to D4 (log only).
void RunDeveloperChecks(TDatabase& db, const TVerificationLog& log);
