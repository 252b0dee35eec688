/*
 * Removes a stored payment together with its settlements, splits, journal batch and lines.
 * DeletePayment tests the user's right and the archive rule, then runs the current checks in a
 * transaction that is not committed, asks the user, and repeats those checks in the transaction
 * that does the deleting. Refusals come back as a result with translated text, while engine errors
 * pass through as exceptions. The final unit depends on its order, because later steps delete rows
 * that earlier ones read.
 */
#include "payments/uPaymentDelete.h"

#include "app/uEditLocks.h"
#include "ledger/uJournalSave.h"
#include "payments/uPaymentPosting.h"
#include "payments/uPaymentSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QVariant>
#include <optional>

namespace {

QString PaymentDeleteT(const TPaymentDeleteRequest& request, const char* text)
{
    return request.Translate ? request.Translate(QLatin1String(text)) : QLatin1String(text);
}

TPaymentDeleteResult PaymentDeleteAnswer(TPaymentDeleteOutcome outcome, const QString& message)
{
    return {outcome, message};
}

// The prepayment line's open item: PAID2 for a tax account's (TAXENTRY), else PAID.
QString PaymentDeletePrepaymentTable(bool taxEntry)
{
    return taxEntry ? QStringLiteral("PAID2") : QStringLiteral("PAID");
}

// Another payment has used part of this payment's prepayment: its item's paid amount is no longer
// what the line put there.
bool PaymentDeletePrepaymentUsed(TDatabase& db, int paymentId)
{
    // A prepayment line is known by having neither an account nor a module; zero amounts are left
    // out because they put nothing on an item.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select PAIDID, SUMMA, TAXENTRY from PAYMENTDETAILS where PAYMENTID = ? "
                            "and COALESCE(ACCOUNTID, 0) = 0 and COALESCE(MODULEID, '') = '' and "
                            "SUMMA <> 0"),
             {paymentId})) {
        const QVariant paid = db.ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?")
                                                   .arg(PaymentDeletePrepaymentTable(r[2].toInt() != 0)),
                                               {r[0].toInt()});
        // Both sides are compared in whole cents, so binary noise in the doubles cannot look like
        // use. A line of 100.00 whose item now shows 70.00 paid counts as used; an item row that
        // no longer exists does not.
        if (paid.isValid() && JournalAmountCents(paid.toDouble()) != JournalAmountCents(r[1].toDouble()))
            return true;
    }
    return false;
}

// Answers the refusal to return, or nullopt when the deletion may go on. It runs once before the
// question and once inside the deleting unit, so it must stay repeatable and must be called within
// a transaction, since the lock check can remove an abandoned lock.
std::optional<TPaymentDeleteResult> PaymentDeleteCurrentChecks(TDatabase& db,
                                                               const TPaymentDeleteRequest& request)
{
    // Existence comes first and answers Gone, not Refused, so that the window knows to refresh its
    // list.
    if (!db.ExecuteScalar(QStringLiteral("select ID from PAYMENTS where ID = ?"), {request.PaymentId})
             .isValid())
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Gone,
                                   PaymentDeleteT(request, PaymentDeleteText::Document) + QLatin1Char(' ') +
                                       request.Number + QLatin1Char(' ') +
                                       PaymentDeleteT(request, PaymentDeleteText::DeletedByOther));
    const QString archived =
        ArchivedItemRefusal(db, PaymentSettledItems(db, request.PaymentId), request.Translate);
    if (!archived.isEmpty())
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Refused, archived);
    if (PaymentDeletePrepaymentUsed(db, request.PaymentId))
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Refused,
                                   PaymentDeleteT(request, PaymentDeleteText::PrepaymentUsed));
    TEditLocks locks(&db);
    locks.Clock = request.Clock;
    QString holder;
    if (!locks.CheckBeforeDelete(request.Place.LockKind, request.PaymentId, &holder))
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Refused,
                                   PaymentDeleteT(request, PaymentDeleteText::LockedBefore) + holder +
                                       PaymentDeleteT(request, PaymentDeleteText::LockedAfter));
    return std::nullopt;
}

// A payment dated before 2011 whose settled document is gone refers to the archive.
bool PaymentDeleteArchived(TDatabase& db, int paymentId)
{
    // Only the first ten characters are parsed, so a stored time of day does not spoil the ISO
    // date.
    const QDate day = QDate::fromString(
        db.ExecuteScalar(QStringLiteral("select DATE from PAYMENTS where ID = ?"), {paymentId})
            .toString()
            .left(10),
        Qt::ISODate);
    // 2010-12-31 is still examined, 2011-01-01 is not; a missing or unreadable date also counts as
    // not archived.
    if (!day.isValid() || day >= QDate(2011, 1, 1))
        return false;
    // Counts settlement lines whose document cannot be found: module T is looked up in PAID2,
    // every other module in PAID. An item that exists but has no DOCDATE counts as gone too. One
    // such line is enough to refuse.
    return db.ExecuteScalar(
                 QStringLiteral(
                     "select COUNT(*) from PAYMENTDETAILS d where d.PAYMENTID = ? and d.SUMMA <> 0 and "
                     "COALESCE(d.ACCOUNTID, 0) = 0 and COALESCE(d.MODULEID, '') <> '' and not exists "
                     "(select 1 from PAID p where p.ID = d.PAIDID and d.MODULEID <> 'T' and "
                     "p.DOCDATE is not null) and not exists (select 1 from PAID2 t where t.ID = "
                     "d.PAIDID and d.MODULEID = 'T' and t.DOCDATE is not null)"),
                 {paymentId})
               .toInt() > 0;
}

} // namespace

TPaymentDeleteResult DeletePayment(TDatabase& db, const TPaymentDeleteRequest& request,
                                   const std::function<bool(const TPaymentDeleteQuestion&)>& confirm)
{
    // Only a lone "-" denies, with surrounding blanks ignored; an empty right lets the deletion go
    // on.
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Refused,
                                   PaymentDeleteT(request, PaymentDeleteText::NoRight));
    if (PaymentDeleteArchived(db, request.PaymentId))
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Refused,
                                   PaymentDeleteT(request, PaymentDeleteText::Archived));
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here and
        // done again by the unit of work.
        TTransaction look(db);
        db.ClaimWrites(QStringLiteral("PAYMENTS"));
        // Returning from inside this block also ends the transaction without a commit, so a
        // refusal stores nothing.
        if (std::optional<TPaymentDeleteResult> refusal = PaymentDeleteCurrentChecks(db, request))
            return *refusal;
    }
    const TPaymentDeleteQuestion question{PaymentDeleteT(request, PaymentDeleteText::ConfirmTitle),
                                          PaymentDeleteT(request, PaymentDeleteText::Confirm),
                                          PaymentDeleteT(request, PaymentDeleteText::DeleteButton),
                                          PaymentDeleteT(request, PaymentDeleteText::CancelButton)};
    // The question is asked with no transaction open, so a user who takes long to answer holds up
    // no other workstation.
    if (!confirm || !confirm(question))
        return PaymentDeleteAnswer(TPaymentDeleteOutcome::Declined, {});

    TTransaction unit(db);
    // The claims first, in the save's order.
    db.ClaimWrites(QStringLiteral("PAYMENTS"));
    db.ClaimWrites(QStringLiteral("PAID"));
    db.ClaimWrites(QStringLiteral("PAID2"));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    // The answer may have taken minutes, in which another workstation could delete the payment,
    // use its prepayment or start editing it. Only this second pass, made under the claims, counts
    // for the deletion; leaving here rolls the unit back.
    if (std::optional<TPaymentDeleteResult> refusal = PaymentDeleteCurrentChecks(db, request))
        return *refusal;
    const int id = request.PaymentId;
    // The prepayment's own item goes (nothing of it is used: checked); its line goes with the payment
    // even when the item is already gone.
    const auto prepayments = db.ExecuteRows(
        QStringLiteral("select PAIDID, TAXENTRY from PAYMENTDETAILS where PAYMENTID = ? and "
                       "COALESCE(ACCOUNTID, 0) = 0 and COALESCE(MODULEID, '') = '' and SUMMA <> 0"),
        {id});
    // The prepayment lines are read above, before anything is removed, since their PAIDID and
    // TAXENTRY are what tell which items to delete below.
    GiveBackPaymentSettlements(db, id);
    for (const QVariantList& r : prepayments)
        db.Execute(QStringLiteral("delete from %1 where ID = ?")
                       .arg(PaymentDeletePrepaymentTable(r[1].toInt() != 0)),
                   {r[0].toInt()});
    RemovePaymentSplits(db, id, request.Place.SplitModule);
    // Must run while the PAYMENTS row still exists, because the batch is found through that row's
    // BATCHID. A batch that another payment also names is left in place.
    RemovePaymentPosting(db, id, request.Place.Posting);
    db.Execute(QStringLiteral("delete from PAYMENTDETAILS where PAYMENTID = ?"), {id});
    db.Execute(QStringLiteral("delete from PAYMENTS where ID = ?"), {id});
    // Until this commit, an exception in any step above undoes them all.
    unit.Commit();
    return PaymentDeleteAnswer(TPaymentDeleteOutcome::Deleted, {});
}
