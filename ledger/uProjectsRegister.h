#pragma once
// The project (PROJECTS) and cost-centre (EXPENSES) registers, the two dimensions the split dialog
// shares document lines over (allocations in SPROJECTS and SEXPENSES, GROUPID = the row's ID). A row
// has a required code (at most 8 characters, unique in its table, apostrophes stored as blanks), a
// required name and an end date. The end date rule: a project or cost centre may end only on or
// after the date of its last current allocation (archived allocations do not count); an empty end
// date (also the date editors' empty value) means open. Deleting goes through DeleteCodeListRecord,
// which keeps a row with any allocation, current or archived.

#include "platform/rtl/uDateTime.h"

#include <QString>

class TDatabase;

enum class TDimensionKind { Project, CostCentre };

// What differs between the two registers: tables, list name, texts (untranslated, section
// "CostCentersProjects") and help topic.
struct TDimensionSetup {
    const char* Table;       // PROJECTS, EXPENSES
    const char* Allocations; // SPROJECTS, SEXPENSES
    const char* ListName;    // the CodeList name of DeleteCodeListRecord
    const char* DialogCaption;
    const char* TakenText;
    const char* FutureText;
    const char* NoneToEditText;
    const char* NoneToDeleteText;
    const char* DeleteQuestion;
    const char* HelpTopic;
};
const TDimensionSetup& DimensionSetup(TDimensionKind kind);

inline const char* const DimensionNameText = "Please enter name";
inline const char* const DimensionCodeText = "Please enter code";
inline const char* const DimensionDeletedText = "The record was deleted by another user";

struct TDimensionValues {
    int Id = 0; // 0 for a new row
    QString Code;
    QString Name;
    TDateTime Ended = EmptyDate; // EmptyDate: open
};

// The row as the list hands it to the dialog; an ENDED that is empty or holds the empty date reads
// as EmptyDate. Raises EDatabaseError when the row no longer exists.
TDimensionValues LoadDimension(TDatabase& database, TDimensionKind kind, int id);

// The dialog's checks in their order: name, code, unique code, end date. The first refusal, empty
// when the row may be saved.
QString CheckDimension(TDatabase& database, TDimensionKind kind, const TDimensionValues& values);

// Writes the row in one transaction with its checks (WriteCodeRow); returns its id. Raises
// EDatabaseError with the refusal's text, or DimensionDeletedText.
int SaveDimension(TDatabase& database, TDimensionKind kind, const TDimensionValues& values);
