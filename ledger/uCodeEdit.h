#pragma once
// The checks of the code dialog of the transaction codes and currencies: an editable code does not
// begin with a blank, the name is filled in, and no other row of the table has the code. Apostrophes
// in codes become blanks. The register writes the row; the dialog writes nothing.

#include <QString>

class TDatabase;

inline const char* const CodeEditFirstBlankText = "First character can not be the space";
inline const char* const CodeEditEmptyText = "Some of the required fields are still empty. Can not save";
inline const char* const CodeEditTakenText = "The same code already exists. Can not save";

// The first refusal (untranslated, section "Base"), empty when the values may be saved. tableName is
// "BatchCodes" or "Currencies"; recordId 0 for a new row. Raises EDatabaseError for another table.
QString CheckCodeEdit(TDatabase& database, const QString& tableName, const QString& code, const QString& name,
                      int recordId, bool codeReadOnly);
