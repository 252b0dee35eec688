/*
 * Decides whether an edited user row may be saved and whether a user may be deleted. CheckUserRow
 * cleans the typed name and password first and, apart from the reserved name, returns at the first
 * failed rule; Name and Password are therefore filled even on a refusal, while Accepted is set
 * only at the end.
 */
#include "app/uUserChecks.h"

#include "app/uCodeRegisters.h"
#include "app/uRights.h"

#include <tuple>

namespace {

QString WithoutApostrophes(const QString& text)
{
    return QString(text).replace(QLatin1Char('\''), QLatin1Char(' '));
}

} // namespace

bool IsReservedUserName(const QString& typedName, bool isAdminRow)
{
    return typedName == QLatin1String("Administrator") && !isAdminRow;
}

TUserRowCheck CheckUserRow(TDatabase& database, const TUserRowEdit& edit)
{
    TUserRowCheck check;
    QString typed = edit.TypedName;
    // The reserved name does not return here: with the text emptied it also fails the next test,
    // so the editor gets two refusals, this one first.
    if (IsReservedUserName(typed, edit.IsAdminRow)) {
        check.ClearName = true;
        check.Refusals << QLatin1String(ReservedUserNameText);
        typed.clear();
    }
    // Blanking comes before trimming, so a name of apostrophes alone ends up empty and is refused.
    // The password is not trimmed: blanks at its ends count.
    check.Name = WithoutApostrophes(typed).trimmed();
    check.Password = WithoutApostrophes(edit.Password);
    const bool isNew = edit.Id.isNull();
    if (check.Name.isEmpty()) {
        check.Refusals << QStringLiteral("Please enter user name");
        return check;
    }
    for (const auto& [column, caption, text] : {std::tuple{"USERNAME", "User Name", check.Name},
                                                std::tuple{"PASSWORDHINT", "Password hint", edit.Hint}})
        if (const QString refusal = CheckColumnText("USERS", column, QLatin1String(caption), text);
            !refusal.isEmpty()) {
            check.Refusals << refusal;
            return check;
        }
    if ((isNew || check.Name != edit.OriginalName) && IsUserNameTaken(database, check.Name, edit.Id)) {
        check.Refusals << QStringLiteral("User with the same name already exists");
        return check;
    }
    // The confirmation is blanked the same way, or a password with an apostrophe would not match
    // its own repetition.
    if (edit.ConfirmShown && (edit.PasswordTyped || isNew) &&
        WithoutApostrophes(edit.Confirm) != check.Password) {
        check.Refusals << QStringLiteral("The password and password confirmation entered are not identical");
        return check;
    }
    check.Accepted = true;
    return check;
}

QString UserDeleteRefusal(bool isAdmin, const QString& name, const QString& loggedInName)
{
    if (isAdmin)
        return QStringLiteral("You cannot delete Administrator account");
    if (name == loggedInName)
        return QStringLiteral("You cannot delete your own account as long as you are logged in");
    return {};
}
