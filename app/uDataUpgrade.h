#pragma once
// Running one structure upgrade step: its work and its version write in one transaction, and the
// file effects it asked for once that transaction is committed.

#include <QString>
#include <functional>

class TDatabase;
class TUpdateForm;

// Runs the step registered for `version` (raises EDatabaseError when none is) in one transaction
// on `db`, with the fix-up that belongs to its version, and then the step's deferred file effects.
// A failure rolls the step back whole and drops its deferred effects.
void RunUpgradeStep(TDatabase& db, TUpdateForm& form, const QString& version);

// A file effect of the running step (deleting or moving a file), done only once the step's
// transaction is committed, so that a step rolled back leaves the files as they were. Outside a
// step run it happens at once.
void DeferUntilStepCommitted(std::function<void()> effect);

// The structure version a database records (USERSETTINGS `database-version`), read in a way every
// older structure answers; empty when none is recorded.
QString StoredStructureVersion(TDatabase& db);
