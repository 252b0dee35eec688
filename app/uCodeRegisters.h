#pragma once
// The write of one row of a code register (comments, projects, cost centres, transaction codes,
// departments, countries, currencies, groups): in one transaction that claims the write lock before
// the register's checks run, so that what was checked is still true when the row is written, and two
// workstations saving one new code at once give one row and one refusal. A text longer than its
// column is refused, naming the field, never cut. Codes are compared as the user reads them: "abc",
// "ABC" and "abc " are one code.

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class TDatabase;

// %1 the field's caption, %2 its size.
inline const char* const ColumnTooLongText = "%1 can hold at most %2 characters";
// %1 the field's caption. A NUL ends a text on the server and not on the file, so no text holds one.
inline const char* const ColumnNulText = "%1 cannot hold a NUL character";

// The size of a text column of the company's tables; 0 for a column without a size (or no text).
int ColumnSize(QAnyStringView table, QAnyStringView column);

// The refusal of a text longer than its column (ColumnTooLongText with the field's caption) or
// holding a NUL (ColumnNulText), empty when it fits. Nothing is ever cut to fit.
QString CheckColumnText(QAnyStringView table, QAnyStringView column, const QString& caption,
                        const QString& text);

// A code as codes are compared: without its trailing blanks, in upper case.
QString CodeKey(const QString& code);

// Whether a row of `table` other than the one whose `key` is id has the code (CodeKey). `where` is a
// further condition of the program's own (for instance the group kind), with its values bound.
bool CodeTaken(TDatabase& database, const char* table, const char* key, const QString& code, int id,
               const QString& where = {}, const QVariantList& values = {});

// The key of the row of `table` whose code is the code (CodeKey; the lowest key when old data holds
// several), 0 when there is none.
int FindCode(TDatabase& database, const char* table, const char* key, const QString& code,
             const QString& where = {}, const QVariantList& values = {});

// Whether another row of `table` (a program's own table name, key ID) than `id` has the code.
bool CodeRegisterCodeTaken(TDatabase& database, const char* table, const QString& code, int id);

struct TCodeRowWrite {
    const char* Table;
    const char* Key;     // the key column
    int Id = 0;          // the edited row's key, 0 for a new row
    QStringList Columns; // the columns written, in the order of Values
    QVariantList Values;
    const char* DeletedText; // the refusal when the edited row is gone
    QStringList Captions =
        {}; // the fields' captions for the size refusal, by column ("Code" for CODE when empty)
    QStringList ClaimsFirst =
        {}; // claims taken before the table's own: those of saves whose rows the check reads
};

// Refuses a text longer than its column (EDatabaseError with CheckColumnText's text), then claims the
// write lock (ClaimsFirst, then ClaimWrites on the table), runs check (its non-empty result is raised
// as EDatabaseError with that text; check may raise itself), then inserts or updates the row; returns
// its key. Table and column names are the program's own, every value is bound.
int WriteCodeRow(TDatabase& database, const TCodeRowWrite& row, const std::function<QString()>& check);
