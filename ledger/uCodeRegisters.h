#pragma once
// The write of one row of a code register (comments, projects, cost centres, transaction codes,
// departments, countries, currencies, groups): in one
// transaction that claims the write lock before the register's checks run, so that what was checked
// is still true when the row is written, and two workstations saving one new code at once give one
// row and one refusal.

#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class TDatabase;

// The text as its column of the company's table holds it: cut to the column's size, as the
// register's table cut what was typed (the server refuses a longer text). A column without a size
// keeps the whole text.
QString FitToColumn(QAnyStringView table, QAnyStringView column, const QString& text);

// Whether another row of `table` (a program's own table name) than `id` has the code.
bool CodeRegisterCodeTaken(TDatabase& database, const char* table, const QString& code, int id);

struct TCodeRowWrite {
    const char* Table;
    const char* Key;     // the key column
    int Id = 0;          // the edited row's key, 0 for a new row
    QStringList Columns; // the columns written, in the order of Values
    QVariantList Values;
    const char* DeletedText; // the refusal when the edited row is gone
};

// Claims the write lock (ClaimWrites on the table), runs check (its non-empty result is raised as
// EDatabaseError with that text; check may raise itself), then inserts or updates the row with its texts
// fitted to their columns (FitToColumn); returns its key. Table and column names are the program's own, every
// value is bound.
int WriteCodeRow(TDatabase& database, const TCodeRowWrite& row, const std::function<QString()>& check);
