#pragma once
// The transaction codes (BATCHCODES): every journal batch carries one, and batch numbers run per
// code. A code that begins with a blank is one of the program's own: no user creates one, changes
// its code or deletes it (its name may change). The row with ID 1 is never edited or deleted.
// Deleting goes through DeleteCodeListRecord (CodeList::BatchCodes).

#include <QString>

class TDatabase;

inline constexpr int ReservedBatchCodeId = 1;
inline const char* const BatchCodeDeletedText = "The transaction code was deleted by another user";

// Writes the code (a new row for id 0) in one transaction with the code dialog's checks
// (CheckCodeEdit); a program's own code keeps its code whatever is passed. Returns the row's id;
// raises EDatabaseError with the refusal's text (section "Base"), or BatchCodeDeletedText.
int SaveBatchCode(TDatabase& database, int id, const QString& code, const QString& name);
