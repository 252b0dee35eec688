#pragma once
// The comment register (COMMENTS): reusable comment texts under a short code, picked by invoices and
// bills as their first and second comment. A code is required and unique among comments; its
// apostrophes are stored as blanks. The row with ID 1 is never deleted. Deleting goes through
// DeleteCodeListRecord (CodeList::Comments), which keeps a comment that any invoice or bill, current
// or archived, refers to.

#include <QString>

class TDatabase;

struct TCommentValues {
    int Id = 0; // 0 for a new comment
    QString Code;
    QString Comment;
};

inline constexpr int ReservedCommentId = 1;
inline const char* const CommentCodeTakenText = "Comment with the same code already exists. Can not save";
inline const char* const CommentDeletedText = "The comment was deleted by another user";

// The dialog's checks in their order; the first refusal (untranslated, section "Comments"), empty
// when the comment may be saved.
QString CheckComment(TDatabase& database, const TCommentValues& values);

// Writes the comment in one transaction with its checks (WriteCodeRow); returns its id.
// Raises EDatabaseError with the refusal's text, or CommentDeletedText.
int SaveComment(TDatabase& database, const TCommentValues& values);
