#include "documents/purchases/uBillDelete.h"

#include "app/uEditLocks.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSplits.h"
#include "documents/purchases/uBillStock.h"
#include "documents/uDocumentDelete.h"
#include "ledger/uJournalDelete.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

QString BillDeleteT(const TBillDeleteRequest& request, const char* text)
{
    return request.Translate ? request.Translate(QLatin1String(text)) : QLatin1String(text);
}

TBillDeleteResult BillDeleteAnswer(TBillDeleteOutcome outcome, const QString& message)
{
    return {outcome, message};
}

// Settled by anything but its own cash payment: a payment line on its open item (a refund too), or a
// paid amount other than the cash payment.
bool BillDeletePaid(TDatabase& db, int billId)
{
    const TDocumentSettled settled = DocumentSettled(db, BillDocumentTables, billId);
    return settled.PaymentLines || settled.PaidCents != settled.CashCents;
}

// The checks another workstation can defeat at any time: the bill gone, a payment, a live lock.
std::optional<TBillDeleteResult> BillDeleteCurrentChecks(TDatabase& db, const TBillDeleteRequest& request)
{
    if (!DocumentStored(db, BillDocumentTables, request.BillId))
        return BillDeleteAnswer(TBillDeleteOutcome::Gone,
                                BillDeleteT(request, BillDeleteText::Document) + QLatin1Char(' ') +
                                    request.Number + QLatin1Char(' ') +
                                    BillDeleteT(request, BillDeleteText::DeletedByOther));
    if (BillDeletePaid(db, request.BillId))
        return BillDeleteAnswer(TBillDeleteOutcome::Refused, BillDeleteT(request, BillDeleteText::Paid));
    TEditLocks locks(&db);
    locks.Clock = request.Clock;
    QString holder;
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::Bill), request.BillId, &holder))
        return BillDeleteAnswer(TBillDeleteOutcome::Refused,
                                BillDeleteT(request, BillDeleteText::LockedBefore) + holder +
                                    BillDeleteT(request, BillDeleteText::LockedAfter));
    return std::nullopt;
}

} // namespace

TBillDeleteResult DeleteBill(TDatabase& db, const TBillDeleteRequest& request,
                             const std::function<bool(const TBillDeleteQuestion&)>& confirm)
{
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return BillDeleteAnswer(TBillDeleteOutcome::Refused,
                                request.TranslateData
                                    ? request.TranslateData(QLatin1String(BillDeleteText::NoRight))
                                    : BillDeleteT(request, BillDeleteText::NoRight));
    if (DocumentDateArchived(db, BillDocumentTables, request.BillId))
        return BillDeleteAnswer(TBillDeleteOutcome::Refused, BillDeleteT(request, BillDeleteText::Archived));
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here and
        // done again by the unit of work.
        TTransaction look(db);
        db.ClaimWrites(QStringLiteral("BILLS"));
        if (std::optional<TBillDeleteResult> refusal = BillDeleteCurrentChecks(db, request))
            return *refusal;
    }
    const TBillDeleteQuestion question{BillDeleteT(request, BillDeleteText::ConfirmTitle),
                                       BillDeleteT(request, BillDeleteText::Confirm),
                                       BillDeleteT(request, BillDeleteText::DeleteButton),
                                       BillDeleteT(request, BillDeleteText::CancelButton)};
    if (!confirm || !confirm(question))
        return BillDeleteAnswer(TBillDeleteOutcome::Declined, {});

    TTransaction unit(db);
    // The claim first: what is checked below stays so until the commit.
    db.ClaimWrites(QStringLiteral("BILLS"));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    if (std::optional<TBillDeleteResult> refusal = BillDeleteCurrentChecks(db, request))
        return *refusal;
    // The transaction (with the cash payment's entries), the open item, the splits, the stock
    // receipts, the lines, the header: the order in which the rows hang on each other.
    RemoveBillTransaction(db, request.BillId);
    DeleteDocumentOpenItem(db, BillDocumentTables, request.BillId);
    RemoveBillSplits(db, request.BillId);
    TBillStockDocument stock;
    stock.BillId = request.BillId;
    stock.Country = request.Country;
    stock.EuroDate = request.EuroDate;
    RemoveBillStock(db, stock);
    DeleteDocumentRows(db, BillDocumentTables, request.BillId);
    unit.Commit();
    return BillDeleteAnswer(TBillDeleteOutcome::Deleted, {});
}
