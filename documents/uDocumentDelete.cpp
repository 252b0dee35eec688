/*
 * Deletes a stored document together with its journal batch, open item, splits, stock moves, lines
 * and header. DeleteDocument runs the current checks twice: in a transaction that is dropped
 * before the user is asked, and again in the unit of work that deletes. Leaving either transaction
 * without Commit undoes what it did. DocumentDeletePaid turns the figures of DocumentSettled into
 * a yes or no by the rule of the kind, and the row helpers take their table and column names from
 * TDocumentTables.
 */
#include "documents/uDocumentDelete.h"

#include "app/uEditLocks.h"
#include "documents/uDocumentPosting.h"
#include "documents/uDocumentSplits.h"
#include "ledger/uWriteClaims.h"
#include "ledger/uTaxObligations.h"
#include "ledger/uJournalDelete.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

QString DocumentDeleteT(const TDocumentDeleteRequest& request, const char* text)
{
    return request.Translate ? request.Translate(QLatin1String(text)) : QLatin1String(text);
}

// PaymentLines has to be tested first, because DocumentSettled leaves both amounts at 0 when it
// finds one. With 50.00 counted as paid and a cash payment of 120.00 the difference is -7000
// cents: not settled when PaidOverCashOnly is set, settled when it is not. Equal amounts count as
// unpaid under both rules.
bool DocumentDeletePaid(TDatabase& db, const TDocumentDeleteKind& kind, int id)
{
    const TDocumentSettled settled = DocumentSettled(db, kind.Tables, id);
    return settled.PaymentLines || (kind.PaidOverCashOnly ? settled.PaidCents - settled.CashCents > 0
                                                          : settled.PaidCents != settled.CashCents);
}

// The checks another workstation can defeat at any time: the document gone, a payment, a live lock.
std::optional<TDocumentDeleteResult> DocumentDeleteCurrentChecks(TDatabase& db,
                                                                 const TDocumentDeleteKind& kind,
                                                                 const TDocumentDeleteRequest& request)
{
    // Existence comes first, since its outcome differs: Gone tells the window to refresh, while
    // the checks below can only refuse.
    if (!DocumentStored(db, kind.Tables, request.Id))
        return TDocumentDeleteResult{TDocumentDeleteOutcome::Gone,
                                     DocumentDeleteT(request, DocumentDeleteText::Document) +
                                         QLatin1Char(' ') + request.Number + QLatin1Char(' ') +
                                         DocumentDeleteT(request, DocumentDeleteText::DeletedByOther)};
    if (DocumentDeletePaid(db, kind, request.Id))
        return TDocumentDeleteResult{TDocumentDeleteOutcome::Refused,
                                     DocumentDeleteT(request, DocumentDeleteText::Paid)};
    TEditLocks locks(&db);
    locks.Clock = request.Clock;
    QString holder;
    // On a false return, holder carries the name that goes between the two halves of the message.
    if (!locks.CheckBeforeDelete(QLatin1String(kind.Tables.LockSubject), request.Id, &holder))
        return TDocumentDeleteResult{TDocumentDeleteOutcome::Refused,
                                     DocumentDeleteT(request, DocumentDeleteText::LockedBefore) + holder +
                                         DocumentDeleteT(request, DocumentDeleteText::LockedAfter)};
    // An unset StockFiguresRefusal skips this check; an empty text from it means no refusal.
    if (kind.StockFiguresRefusal)
        if (QString refusal = kind.StockFiguresRefusal(db); !refusal.isEmpty())
            return TDocumentDeleteResult{TDocumentDeleteOutcome::Refused, refusal};
    return std::nullopt;
}

// The claims in the one order of every save (ledger/uWriteClaims.h): the document's table, then the
// open items; the journal's too when the unit writes.
void ClaimDocumentDelete(TDatabase& db, const TDocumentTables& tables, bool writing)
{
    db.ClaimWrites(QLatin1String(tables.Header));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    if (writing)
        db.ClaimWrites(QStringLiteral("BATCHES"));
}

} // namespace

bool DocumentStored(TDatabase& db, const TDocumentTables& tables, int id)
{
    return db
        .ExecuteScalar(QStringLiteral("select ID from %1 where ID = ?").arg(QLatin1String(tables.Header)),
                       {id})
        .isValid();
}

// Only the first ten characters are parsed, so a stored 2024-03-15 00:00:00 is read as 2024-03-15.
// A missing document or an empty date gives an invalid QDate and counts as not archived; for a
// missing document DeleteDocument then goes on to the check that reports it as Gone.
bool DocumentDateArchived(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QVariant date = db.ExecuteScalar(
        QStringLiteral("select DOCDATE from %1 where ID = ?").arg(QLatin1String(tables.Header)), {id});
    const QDate day = QDate::fromString(date.toString().left(10), Qt::ISODate);
    return day.isValid() && IsJournalDateArchived(db, EncodeDate(day.year(), day.month(), day.day()));
}

// Payment lines are looked for in two ways: through the document's PAID rows, and through MODULEID
// with INVOICEID, which finds a line that names the document itself. One hit settles the question,
// and the amounts are then not read. SUM over no rows is NULL and becomes 0, so a document with
// neither open item nor cash payment compares 0 with 0. Whole cents keep that comparison exact.
TDocumentSettled DocumentSettled(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString ownId = QLatin1String(tables.OwnId);
    TDocumentSettled settled;
    settled.PaymentLines =
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS d where (d.PAIDID in "
                                        "(select ID from PAID where %1 = ?) and not %2) "
                                        "or (d.MODULEID = ? and d.INVOICEID = ?)")
                             .arg(ownId, PaymentLineInPaid2Sql(QStringLiteral("d"))),
                         {id, QLatin1String(tables.PaymentModule), id})
            .toInt() > 0;
    if (settled.PaymentLines)
        return settled;
    settled.PaidCents = MoneyCents(
        db.ExecuteScalar(QStringLiteral("select SUM(PAID) from PAID where %1 = ?").arg(ownId), {id})
            .toDouble());
    settled.CashCents = MoneyCents(
        db.ExecuteScalar(
              QStringLiteral("select CASHPAYMENT from %1 where ID = ?").arg(QLatin1String(tables.Header)),
              {id})
            .toDouble());
    return settled;
}

void DeleteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id)
{
    db.Execute(QStringLiteral("delete from PAID where %1 = ?").arg(QLatin1String(tables.OwnId)), {id});
}

void DeleteDocumentRows(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString ownId = QLatin1String(tables.OwnId);
    db.Execute(QStringLiteral("delete from %1 where %2 = ?").arg(QLatin1String(tables.Lines), ownId), {id});
    db.Execute(QStringLiteral("delete from %1 where ID = ?").arg(QLatin1String(tables.Header)), {id});
}

TDocumentDeleteResult DeleteDocument(TDatabase& db, const TDocumentDeleteKind& kind,
                                     const TDocumentDeleteRequest& request,
                                     const std::function<bool(const TDocumentDeleteQuestion&)>& confirm)
{
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return {TDocumentDeleteOutcome::Refused,
                request.TranslateRight ? request.TranslateRight(QLatin1String(DocumentDeleteText::NoRight))
                                       : DocumentDeleteT(request, DocumentDeleteText::NoRight)};
    if (DocumentDateArchived(db, kind.Tables, request.Id))
        return {TDocumentDeleteOutcome::Refused, DocumentDeleteT(request, DocumentDeleteText::Archived)};
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here and
        // done again by the unit of work.
        TTransaction look(db);
        ClaimDocumentDelete(db, kind.Tables, false);
        if (std::optional<TDocumentDeleteResult> refusal = DocumentDeleteCurrentChecks(db, kind, request))
            return *refusal;
    }
    const TDocumentDeleteQuestion question{DocumentDeleteT(request, DocumentDeleteText::ConfirmTitle),
                                           DocumentDeleteT(request, DocumentDeleteText::Confirm),
                                           DocumentDeleteT(request, DocumentDeleteText::DeleteButton),
                                           DocumentDeleteT(request, DocumentDeleteText::CancelButton)};
    // The block above has ended and its transaction with it, so no claim is held while the user
    // thinks. The answer may come long after the checks, which is why they run again below.
    if (!confirm || !confirm(question))
        return {TDocumentDeleteOutcome::Declined, {}};

    TTransaction unit(db);
    // The claims first: what is checked below (the document, its payments, the lock) stays so until
    // the commit, and a payment of the document commits wholly before or after.
    ClaimDocumentDelete(db, kind.Tables, true);
    if (std::optional<TDocumentDeleteResult> refusal = DocumentDeleteCurrentChecks(db, kind, request))
        return *refusal;
    // The transaction, the open item, the splits, the stock moves, the lines, the header: the order in
    // which the rows hang on each other.
    RemoveDocumentTransaction(db, kind.Tables, request.Id);
    DeleteDocumentOpenItem(db, kind.Tables, request.Id);
    RemoveDocumentSplits(db, kind.Tables, kind.SplitModule, request.Id);
    if (kind.RemoveStock) {
        // By now the journal batch, open item and splits are deleted. A refusal returns without
        // Commit, so the unit puts them back.
        const QString refusal = kind.RemoveStock(db);
        if (!refusal.isEmpty())
            return {TDocumentDeleteOutcome::Refused, refusal};
    }
    // The header goes last for the journal's sake too: RemoveDocumentTransaction finds the batch
    // through the header's BATCHID, so with the header deleted first the batch and its entries
    // would stay behind.
    DeleteDocumentRows(db, kind.Tables, request.Id);
    unit.Commit();
    return {TDocumentDeleteOutcome::Deleted, {}};
}
