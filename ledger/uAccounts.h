#pragma once
// The chart of accounts: the account card's working row, its save checks in their order, the parent
// of a summary account, and the write of the row into ACCOUNTS. The row with ID 1 is the reserved
// "no account" and is never edited or deleted. Empty numbers of the working row are written as 0.

#include <QString>

class TDatabase;

// The card's working row with its code and name. 0 stands for an empty number.
struct TAccountValues {
    int Id = 0; // 0 for a new account
    QString Code;
    QString Name;
    int TypeId = 0;   // 0 asset, 1 liability, 2 revenue, 3 cost
    int IsParent = 0; // 0 detail, 1 summary
    int ParentId = 0;
    int ReportDescId = 0;
    int CashFlowId = 0;
    int DeclaredBy = 0;
    int VatTypeId = 0;
    int CRequired = 0; // 0 not limited, 1 required, 2 forbidden
    int PRequired = 0;
};

inline constexpr int ReservedAccountId = 1;

// The account as the list hands it to the card; raises EDatabaseError when it no longer exists.
TAccountValues LoadAccount(TDatabase& database, int id);

// A code as stored: every apostrophe becomes a blank.
QString AccountCodeAsStored(const QString& typed);

// The current journal entries on the account (archived ones do not count): the card keeps the code
// of such an account read-only and the list keeps it a detail or a summary account.
int CountAccountEntries(TDatabase& database, int accountId);

// The summary account whose code is the longest proper prefix of code; `current` when none is.
int DeriveParentId(TDatabase& database, const QString& code, int current);

// Whether the type's statement is the balance sheet (types 0 and 1) or the income statement.
inline bool IsBalanceSheetType(int typeId)
{
    return typeId == 0 || typeId == 1;
}

// What the card holds when Save is pressed.
struct TAccountCardSave {
    bool Adding = true;
    QString OriginalCode; // the code when the card opened (edit)
    TAccountValues Values;
    QString Country; // "EE", "FI", "PL", "UK"
};

// The card's checks in their order; the first refusal's text (untranslated, section
// "AccountTableCard"), empty when the account may be saved. clearDescription is set when the
// refusal also empties the statement line (a chosen line that cannot carry accounts).
QString CheckAccountCard(TDatabase& database, const TAccountCardSave& save, bool* clearDescription = nullptr);

inline const char* const AccountCodeExistsText =
    "Account with this code already exists. Please use some other code";
inline const char* const AccountDeletedText = "The account was deleted by another user";
inline const char* const AccountCodeLockedText =
    "The account has journal entries: its code can not be changed";
inline const char* const AccountKindLockedText =
    "The account is in use: it can not change between detail and summary";

// Writes the account (a new row, or the row of values.Id) in one transaction with the check that no
// other account has the code (codes compared as CodeKey compares them) and, for an edit, the card's
// locks, all under the write claims (an edit claims those of the account's uses first, as a delete
// does); returns the account's id. Raises EDatabaseError with ColumnTooLongText for a code or name
// longer than its column, AccountCodeExistsText on a clash, AccountCodeLockedText for a changed code
// of an account with journal entries, AccountKindLockedText for a change between detail and summary
// of an account in use (entries, or !IsAccountFree) and AccountDeletedText when the edited row is gone.
int SaveAccount(TDatabase& database, const TAccountValues& values);
