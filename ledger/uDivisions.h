#pragma once
// Departments (DIVISIONS): the dialog's checks and the write of a row. The row with ID 1 is the
// reserved "no department" and is never edited or deleted. A code is unique among the departments
// and never holds an apostrophe (it becomes a blank). The four counters (next invoice, stock in,
// stock out and production number) are texts in the dialog: empty stores empty (the documents then
// use the company counter), a whole number of digits stores it (the documents' rule, so "+5" and "-3"
// are refused), any other text is refused. STOCKCHECKNR is carried and never written here.
// Documents raise the counters while a department window is open: an edit writes a counter only
// when it was changed in the window, and refuses when the window's counter was changed elsewhere
// since the window loaded it, so a stale window never puts back a number already taken.

#include "platform/rtl/uExceptions.h"

#include <QString>
#include <QStringList>

class TDatabase;

inline constexpr int ReservedDivisionId = 1;

inline const char* const DivisionCodeEmptyText = "Please enter code";
inline const char* const DivisionNameEmptyText = "Please enter name";
inline const char* const DivisionCodeTakenText = "Department with the same code already exists";
inline const char* const DivisionNumberText = "Next numbers must be whole numbers";
inline const char* const DivisionDeletedText = "The department was deleted by another user";
// Arguments: the field's label, its most characters.
inline const char* const DivisionTooLongText = "%1 can hold at most %2 characters";

// The counters' labels in the dialog, in the order of TDivisionValues' counters.
inline const char* const DivisionCounterLabels[] = {"Next Invoice No.", "Next Inventory In Tr. No.",
                                                    "Next Inventory Out Tr. No.",
                                                    "Next Inventory Production Tr. No."};

// The save of an edit refused because counters changed in the window were changed on another
// workstation since it loaded them; Message() is the untranslated text, Labels() the counters'
// untranslated labels (the settings' conflict message, app/uParams.h).
class EDivisionCountersChanged : public EDatabaseError {
public:
    explicit EDivisionCountersChanged(const QStringList& labels);
    const QStringList& Labels() const { return FLabels; }
    const char* ClassName() const noexcept override { return "EDivisionCountersChanged"; }

private:
    QStringList FLabels;
};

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

// Whether the company has departments of its own (row 1 is the reserved "no department"): windows
// offer a department choice only then.
bool HasOwnDivisions(TDatabase& database);

// The department's row as the dialog shows it (numbers as text, empty for none); raises
// EDatabaseError when it no longer exists.
TDivisionValues LoadDivision(TDatabase& database, int id);

// The dialog's checks in their order: code, name, the code of another department, the lengths the
// columns hold (code 3, name 40, prefix 6, suffix 3), the counters.
// The first refusal (untranslated, section "Departments"), empty when the values may be saved.
QString CheckDivision(TDatabase& database, const TDivisionValues& values);

// Writes the department (a new row or the row values.Id) in one transaction that holds the write
// lock from before its checks; returns its id. loaded is the department as the window loaded it
// (LoadDivision): an edit then writes only the counters changed from it. Without it every counter is
// written (a new department, or a write that comes from no window).
// Raises EDatabaseError with the refusal's text when a check fails there (another workstation took
// the code meanwhile), with DivisionDeletedText when the edited row is gone, and
// EDivisionCountersChanged when a counter changed in the window was changed elsewhere since it was
// loaded; nothing is written then.
int SaveDivision(TDatabase& database, const TDivisionValues& values, const TDivisionValues* loaded = nullptr);
