/*
 * Reads and writes company settings by name; GetUserSetting is FindUserSetting without the answer
 * whether a row exists.
 */
#include "app/uSettings.h"

#include "platform/db/uDatabase.h"

namespace {

constexpr int SettingNameSize = 64;
constexpr int SettingValueSize = 250;

} // namespace

bool FindUserSetting(TDatabase& database, const QString& name, QString& value)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral("select VALUE from usersettings where name = ? order by ID limit 1"), {name});
    // The value is overwritten even when no row is found, so a caller's default does not survive
    // the call.
    value = rows.empty() ? QString() : rows.front().value(0).toString();
    return !rows.empty();
}

QString GetUserSetting(TDatabase& database, const QString& name)
{
    QString value;
    FindUserSetting(database, name, value);
    return value;
}

void SetUserSetting(TDatabase& database, const QString& name, const QString& value)
{
    const QString key = name.left(SettingNameSize);
    const QString text = value.left(SettingValueSize);
    TTransaction transaction(database);
    // The claim before the update, so that two workstations adding one missing name make one row.
    database.ClaimWrites(QStringLiteral("USERSETTINGS"));
    // The count of changed rows decides whether to insert. Updating all duplicates keeps the
    // lowest ID, the one FindUserSetting reads, in step with the others.
    if (database.Execute(QStringLiteral("update usersettings set VALUE = ? where NAME = ?"), {text, key}) ==
        0)
        database.Execute(
            QStringLiteral("insert into usersettings (NAME, VALUE, SETTINGTYPE) values (?, ?, 0)"),
            {key, text});
    transaction.Commit();
}
