/*
 * Stores a comment through WriteCodeRow, with CheckComment as the check inside its transaction.
 */
#include "ledger/uComments.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "ledger/uCodeEdit.h"

QString CheckComment(TDatabase& db, const TCommentValues& v)
{
    // SaveComment has already converted the code, and a second pass changes nothing; it matters
    // for a caller that passes the code as typed.
    const QString code = AccountCodeAsStored(v.Code);
    if (code.isEmpty())
        return QLatin1String(CodeEditEmptyText);
    // Passing the id keeps an edited comment from clashing with its own code.
    if (CodeRegisterCodeTaken(db, "COMMENTS", code, v.Id))
        return QLatin1String(CommentCodeTakenText);
    return {};
}

int SaveComment(TDatabase& db, const TCommentValues& typed)
{
    // The checks see the code as it is stored.
    TCommentValues v = typed;
    v.Code = AccountCodeAsStored(v.Code);
    return WriteCodeRow(db,
                        {"COMMENTS",
                         "ID",
                         v.Id,
                         {QStringLiteral("CODE"), QStringLiteral("COMMENT")},
                         {v.Code, v.Comment},
                         CommentDeletedText},
                        [&] { return CheckComment(db, v); });
}
