#pragma once
// A company open that failed, handled in one place for the main window's start and the company
// chooser: what kind of failure it is, what goes to the problem log and what the window tells.

#include <QString>

class Exception;

// How a failed company open is answered, by the text of its error.
enum class TOpenFailure {
    Refusal, // one of the data module's missing-table signals: nothing to log
    Repair,  // a damaged index: the tables are rebuilt
    Damaged, // the database cannot be repaired
    Other
};
TOpenFailure ClassifyOpenFailure(const Exception& e);

// What the window tells after HandleOpenFailure: the server computer must upgrade the database
// first (RemoteUpgradeText), else by Kind: the repair (Repair), the damage report (Damaged), and for
// the demo company the "cannot connect" text (DemoCannotConnectText).
struct TOpenFailureAnswer {
    TOpenFailure Kind = TOpenFailure::Other;
    bool RemoteUpgradeNeeded = false;
    bool Demo = false;
};

// Below the private folder: the folder a start without a last company points at, which never exists.
inline const char* const NoCompanyFolder = "data/demo_not_exists";

inline const char* const RemoteUpgradeText =
    "The database upgrade is required before you can log in to this company. Please start the program "
    "from the server computer first (where the database is located), to upgrade the database. After "
    "that you can log in from this computer again";
inline const char* const DemoCannotConnectText =
    "Can not connect to database. Please change database location in Company Management";

// After a failed open of the data module's company: lets go of the upgrade marker, writes the error
// to the problem log (not a refusal, and not for the demo company below privateFolder's "data/demo")
// and forgets the company for the next start ("lastlogin.ini" of the private folder).
TOpenFailureAnswer HandleOpenFailure(const Exception& e, const QString& privateFolder);
