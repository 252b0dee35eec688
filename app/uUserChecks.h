#pragma once
// The checks of the user editor, before a user row is saved or deleted. The refusals are the texts
// the editor shows (translated there, in the section "User"), in the order it shows them.

#include <QString>
#include <QStringList>
#include <QVariant>

class TDatabase;

// What the editor holds when its row is to be saved.
struct TUserRowEdit {
    QString TypedName;
    QString OriginalName; // the name as the row was loaded (empty for a new row)
    QVariant Id;          // the row's ID; null for a new row
    bool IsAdminRow = false;
    // Whether the confirmation box is in use (not for the administrator) and the password was typed.
    bool ConfirmShown = true;
    bool PasswordTyped = false;
    QString Password;
    QString Confirm;
    QString Hint = {}; // the password hint
};

struct TUserRowCheck {
    bool Accepted = false;
    // The reserved name "Administrator" typed on another row: the editor empties the name box.
    bool ClearName = false;
    QString Name;     // as it is stored: apostrophes blanked, surrounding blanks removed
    QString Password; // apostrophes blanked; to be hashed when PasswordTyped or the row is new
    QStringList Refusals;
};

// Whether the typed name is the administrator's, typed on another row (the editor empties it).
bool IsReservedUserName(const QString& typedName, bool isAdminRow);
inline const char* const ReservedUserNameText = "Only one Administrator is allowed";

// The rules: only the administrator's row bears the name "Administrator"; a name is required and
// must be free (other users' names compare without regard to case and surrounding blanks); a new
// password must match its confirmation; the name and the hint fit their columns whole (a longer text,
// or one holding a NUL, is refused naming the field). Apostrophes in names and passwords become
// blanks.
TUserRowCheck CheckUserRow(TDatabase& database, const TUserRowEdit& edit);

// Why the user may not be deleted: the administrator's account, or the account of the user logged
// in; empty when it may be.
QString UserDeleteRefusal(bool isAdmin, const QString& name, const QString& loggedInName);
