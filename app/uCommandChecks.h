#pragma once
// The checks the main window's document commands make before they show a document window, and the
// routines below the main window's other handlers (the user-report entries, the login's
// last-user mark, the one-user login decision, the open-by-batch decision).
//
// Rule: a command is refused when a register it needs is empty; the refusal names the register's
// command as a follow-up only when the user's right for that register is not "-", so a user who may
// not enter the missing data is told so and gets no window. Nothing here writes except
// MarkLastLoggedInUser.

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

// The logged-in user's value of a rights field ("-" denies).
using TRightValue = std::function<QString(const QString& field)>;

// Handler names of the register commands a refusal may run.
inline constexpr const char* DefaultAccountsCommand = "Konteeringuteseadistus12Click";
inline constexpr const char* ItemsCommand = "_menArticlesClick";
inline constexpr const char* CustomersCommand = "_menClientsClick";
inline constexpr const char* VendorsCommand = "_menPurveyorsClick";
inline constexpr const char* BankAccountsCommand = "_menBankClick";
inline constexpr const char* PaymentTypesCommand = "menPaymentTypesClick";
inline constexpr const char* FixedAssetsCommand = "_Pohivarad1Click";

// A refusal (untranslated text of section "Main") and the command to run after it, if any. An empty
// text lets the command go on.
struct TCommandRefusal {
    QString Text;
    QString FollowUp;
    bool Refused() const { return !Text.isEmpty(); }
};

// Whether the default accounts are set: the setting "default-accounts-1" is present and not "0".
bool IsDefaultAccountSet(TDatabase& database);

// The template's empty first row of CONTACTS, ARTICLES and BANK is no register entry: the checks
// count real rows only (counting it would make every check pass).
TCommandRefusal CheckInvoiceCommand(TDatabase& database, const TRightValue& right);
TCommandRefusal CheckBillCommand(TDatabase& database, const TRightValue& right);
TCommandRefusal CheckBankPaymentCommand(TDatabase& database, const TRightValue& right);
// The register checks of the cash payments command (the window state is the caller's).
TCommandRefusal CheckCashPaymentCommand(TDatabase& database, const TRightValue& right);
TCommandRefusal CheckInventoryCommand(TDatabase& database, const TRightValue& right);
TCommandRefusal CheckDepreciationCommand(TDatabase& database);

// "Payment Types": the list mode by the drop-down the entry was clicked in (Cash 1, Sales 2,
// Purchases 3, Bank 4), or by the sending command (the two equalization entries 4, else 1).
int PaymentTypesListMode(const QString& clickedIn, const QString& senderCommand);

// The user-report entries: the names of the reports with a menu position, one per position (the
// lowest ID of a position gives its name), ordered by position, at most ten.
QStringList UserReportEntries(TDatabase& database);
// Whether a user report of that name exists.
bool UserReportExists(TDatabase& database, const QString& name);

// Marks the logged-in user as the last one ("1") and every other user "0", by one statement in one
// transaction on the user's ID.
void MarkLastLoggedInUser(TDatabase& database, int userId);
// The ID of the user marked last logged in; 0 when none.
int LastLoggedInUser(TDatabase& database);

// The login decision of the main window: whether the login window is shown, and whether the users
// command shows without it (one administrator without a password). A single user with a password
// is asked for it, whatever the kind of user.
struct TLoginDecision {
    bool AskLogin = true;
    bool ShowUsersCommand = false;
};
TLoginDecision DecideLogin(TDatabase& database);

// Opening a document by its journal batch: the letter's order of the busy and rights checks.
struct TOpenDocumentRule {
    char Letter;
    const char* RightField;
    bool RightFirst;       // the rights check comes before the busy check
    bool FrontWhenBusy;    // a busy window is brought to the front after the message
    const char* BusyText;  // untranslated
    const char* RightText; // untranslated
};
// The rule of a letter; null for any other letter.
const TOpenDocumentRule* OpenDocumentRule(const QString& letter);
enum class TOpenOutcome { Open, Busy, NoRight };
TOpenOutcome DecideOpenDocument(const TOpenDocumentRule& rule, bool busy, bool rightDenied);
// Whether BATCHES holds the batch with that module letter.
bool BatchOfModuleExists(TDatabase& database, const QString& letter, int batchId);
