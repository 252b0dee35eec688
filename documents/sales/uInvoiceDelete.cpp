#include "documents/sales/uInvoiceDelete.h"

#include "app/uEditLocks.h"
#include "documents/sales/uInvoicePosting.h"
#include "documents/sales/uInvoiceSplits.h"
#include "documents/sales/uInvoiceStock.h"
#include "documents/uDocumentDelete.h"
#include "ledger/uJournalDelete.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

QString InvoiceDeleteT(const TInvoiceDeleteRequest& request, const char* text)
{
    return request.Translate ? request.Translate(QLatin1String(text)) : QLatin1String(text);
}

TInvoiceDeleteResult InvoiceDeleteAnswer(TInvoiceDeleteOutcome outcome, const QString& message)
{
    return {outcome, message};
}

// Settled by anything but its own cash payment: a payment line on its open item (a refund too), or
// a paid amount above the cash payment.
bool InvoiceDeletePaid(TDatabase& db, int invoiceId)
{
    const TDocumentSettled settled = DocumentSettled(db, InvoiceDocumentTables, invoiceId);
    return settled.PaymentLines || settled.PaidCents - settled.CashCents > 0;
}

// The checks another workstation can defeat at any time: the invoice gone, a payment, a live lock.
std::optional<TInvoiceDeleteResult> InvoiceDeleteCurrentChecks(TDatabase& db,
                                                               const TInvoiceDeleteRequest& request)
{
    if (!DocumentStored(db, InvoiceDocumentTables, request.InvoiceId))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Gone,
                                   InvoiceDeleteT(request, InvoiceDeleteText::Document) + QLatin1Char(' ') +
                                       request.Number + QLatin1Char(' ') +
                                       InvoiceDeleteT(request, InvoiceDeleteText::DeletedByOther));
    if (InvoiceDeletePaid(db, request.InvoiceId))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Refused,
                                   InvoiceDeleteT(request, InvoiceDeleteText::Paid));
    TEditLocks locks(&db);
    locks.Clock = request.Clock;
    QString holder;
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::Invoice), request.InvoiceId, &holder))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Refused,
                                   InvoiceDeleteT(request, InvoiceDeleteText::LockedBefore) + holder +
                                       InvoiceDeleteT(request, InvoiceDeleteText::LockedAfter));
    return std::nullopt;
}

} // namespace

TInvoiceDeleteResult DeleteInvoice(TDatabase& db, const TInvoiceDeleteRequest& request,
                                   const std::function<bool(const TInvoiceDeleteQuestion&)>& confirm)
{
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Refused,
                                   InvoiceDeleteT(request, InvoiceDeleteText::NoRight));
    if (DocumentDateArchived(db, InvoiceDocumentTables, request.InvoiceId))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Refused,
                                   InvoiceDeleteT(request, InvoiceDeleteText::Archived));
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here and
        // done again by the unit of work.
        TTransaction look(db);
        db.ClaimWrites(QStringLiteral("INVOICES"));
        db.ClaimWrites(QLatin1String(OpenItemsClaim));
        if (std::optional<TInvoiceDeleteResult> refusal = InvoiceDeleteCurrentChecks(db, request))
            return *refusal;
    }
    const TInvoiceDeleteQuestion question{InvoiceDeleteT(request, InvoiceDeleteText::ConfirmTitle),
                                          InvoiceDeleteT(request, InvoiceDeleteText::Confirm),
                                          InvoiceDeleteT(request, InvoiceDeleteText::DeleteButton),
                                          InvoiceDeleteT(request, InvoiceDeleteText::CancelButton)};
    if (!confirm || !confirm(question))
        return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Declined, {});

    TTransaction unit(db);
    // The claims first, in their order: what is checked below stays so until the commit, and a payment
    // of the invoice commits wholly before or after.
    db.ClaimWrites(QStringLiteral("INVOICES"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    if (std::optional<TInvoiceDeleteResult> refusal = InvoiceDeleteCurrentChecks(db, request))
        return *refusal;
    RemoveInvoiceTransaction(db, request.InvoiceId);
    DeleteDocumentOpenItem(db, InvoiceDocumentTables, request.InvoiceId);
    RemoveInvoiceSplits(db, request.InvoiceId);
    RemoveInvoiceStock(db, request.InvoiceId);
    DeleteDocumentRows(db, InvoiceDocumentTables, request.InvoiceId);
    unit.Commit();
    return InvoiceDeleteAnswer(TInvoiceDeleteOutcome::Deleted, {});
}
