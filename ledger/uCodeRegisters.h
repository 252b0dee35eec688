#pragma once
// The write of one row of a simple code register (comments, projects, cost centres, transaction
// codes). The window's dialog checks first; the write then claims the database's write lock and runs
// the same checks again before it inserts or updates, so two workstations saving one code at once
// give one row and one refusal, and nothing is written unless all of it is.

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class TDatabase;

// Whether another row of `table` (a program's own table name) than `id` has the code.
bool CodeRegisterCodeTaken(TDatabase& database, const char* table, const QString& code, int id);

// In one transaction: check() (a refusal is raised as EDatabaseError with its text), then a new row
// (id 0) or the update of the row `id` with the columns and values. An update of a row that another
// workstation deleted raises goneText. Returns the row's id.
int SaveCodeRegisterRow(TDatabase& database, const char* table, int id, const QStringList& columns,
                        const QVariantList& values, const std::function<QString()>& check,
                        const char* goneText);
