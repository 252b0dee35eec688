#pragma once
// The users' rights: the fields of USERS that hold them and the ribbon commands each one shows or
// hides. A right is denied only when its value is exactly "-"; "X" grants it and shows its
// commands; any other value grants it but leaves the ribbon as it was.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QVariant;
class TDataSource;
class TDatabase;
class TDBGrid;
class TRibbon;
class TTable;
class QObject;

// The ten task pairs (view, edit) and the fifteen maintenance rights, in the editor's order.
struct TTaskRight {
    const char* Label;
    const char* ViewField;
    const char* EditField;
    const char* ViewBox; // the user editor's check boxes
    const char* EditBox;
};
const std::vector<TTaskRight>& TaskRights();
struct TMaintenanceRight {
    const char* Label;
    const char* Field;
    const char* Box;
};
const std::vector<TMaintenanceRight>& MaintenanceRights();
// All 35 right fields.
QStringList AllRightFields();

// A cursor on USERS ordered by name ("tblUsers") and its data source ("srcUsers"), owned by owner.
TTable* MakeUsersTable(QObject* owner, TDataSource*& source);
// Opens a users cursor on the open company when it is closed.
void OpenUsersTable(TTable& table);

// Whether a user other than the row exceptId (null for a new row) already bears the name. Names
// compare without regard to letter case and surrounding blanks: " Mari " and "mari" are one user.
bool IsUserNameTaken(TDatabase& database, const QString& name, const QVariant& exceptId);

// A text of the user windows in the language of the installation (section "User").
QString TranslateUserText(const QString& text);

inline bool RightDenied(const QString& value)
{
    return value == QLatin1String("-");
}

// When the rights are applied: at login, or after the user editor closed (a few rows name other
// commands then).
enum class TRightsMoment { Login, EditorClosed };

struct TRibbonRight {
    QString Field;
    QStringList Commands;
};
// The rights that touch the ribbon, in the order they are applied. declarationCount is the number of
// VAT declaration definitions of the company (exactly one: the single declaration command).
std::vector<TRibbonRight> RibbonRights(TRightsMoment moment, int declarationCount);
