#pragma once
// Company settings: name/value rows of USERSETTINGS. Names and values are bound, never placed into
// the statement text. An empty value reads like a missing one: databases converted from the earlier
// format hold no empty texts, only missing ones. Each routine uses a statement of its own.

#include <QString>

class TDatabase;

// The value of the first row of the name (by ID); empty when there is none.
QString GetUserSetting(TDatabase& database, const QString& name);
// Whether a row of the name exists, and the value of the first one.
bool FindUserSetting(TDatabase& database, const QString& name, QString& value);
// Updates every row of the name, or inserts one when there is none, in one transaction (joining the
// caller's) that claims the settings' write lock first. Names are cut to 64 characters, values to 250.
void SetUserSetting(TDatabase& database, const QString& name, const QString& value);
