#pragma once
// Departments (DIVISIONS): the dialog's checks and the write of a row. The row with ID 1 is the
// reserved "no department" and is never edited or deleted. A code is unique among the departments
// and never holds an apostrophe (it becomes a blank). The four counters (next invoice, stock in,
// stock out and production number) are texts in the dialog: empty stores empty (the documents then
// use the company counter), a whole number stores it, any other text is refused. STOCKCHECKNR is
// carried and never written here.

#include <QString>

class TDatabase;

inline constexpr int ReservedDivisionId = 1;

inline const char* const DivisionCodeEmptyText = "Please enter code";
inline const char* const DivisionNameEmptyText = "Please enter name";
inline const char* const DivisionCodeTakenText = "Department with the same code already exists";
inline const char* const DivisionNumberText = "Next numbers must be whole numbers";
inline const char* const DivisionDeletedText = "The department was deleted by another user";

// The dialog's texts.
struct TDivisionValues {
    int Id = 0; // 0 for a new department
    QString Code;
    QString Name;
    QString Prefix;
    QString Suffix;
    QString InvoiceNr;
    QString StockInNr;
    QString StockOutNr;
    QString ProductionNr;
};

// The department's row as the dialog shows it (numbers as text, empty for none); raises
// EDatabaseError when it no longer exists.
TDivisionValues LoadDivision(TDatabase& database, int id);

// The dialog's checks in their order: code, name, the code of another department, the counters.
// The first refusal (untranslated, section "Departments"), empty when the values may be saved.
QString CheckDivision(TDatabase& database, const TDivisionValues& values);

// Writes the department (a new row or the row values.Id) in one transaction that holds the write
// lock from before its checks; returns its id. Raises EDatabaseError with the refusal's text when a
// check fails there (another workstation took the code meanwhile) and with DivisionDeletedText when
// the edited row is gone.
int SaveDivision(TDatabase& database, const TDivisionValues& values);
