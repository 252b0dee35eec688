#pragma once
// Groups of customers, vendors and items: one table GROUPS, the kind in TYPEID (1 vendors,
// 2 customers, 3 items). A code is required, unique within its kind only, and never holds an
// apostrophe (it becomes a blank); the name (INFO) is required but not trimmed, so blanks pass.

#include <QString>

class TDatabase;

inline const char* const GroupEmptyText = "Please fill all required fields";
inline const char* const GroupInUseText = "This group is in use. Can not delete";
inline const char* const GroupDeletedText = "The group was deleted by another user";

// One kind of group and its window's texts.
struct TGroupKind {
    int TypeId;
    const char* WindowName;
    const char* Caption;
    const char* KindText; // the dialog's kind text
    const char* DialogCaption;
    const char* TakenText; // the duplicate-code message
};

// The kind of a window name or of a dialog kind text (case ignored); null when none.
const TGroupKind* GroupKindOfWindow(const QString& windowName);
const TGroupKind* GroupKindOfText(const QString& kindText);

struct TGroupValues {
    int Id = 0; // 0 for a new group
    int TypeId = 0;
    QString Code;
    QString Info;
};

// The dialog's checks in their order; the first refusal (untranslated, section "EditGroup"), empty
// when the values may be saved. Raises EDatabaseError for an unknown kind.
QString CheckGroup(TDatabase& database, const TGroupValues& values);

// Writes the group in one transaction that holds the write lock from before its checks; returns its
// id. Raises EDatabaseError with the refusal's text, or GroupDeletedText when the edited row is gone.
int SaveGroup(TDatabase& database, const TGroupValues& values);
