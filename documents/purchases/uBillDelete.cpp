#include "documents/purchases/uBillDelete.h"

#include "app/uEditLocks.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSplits.h"
#include "documents/purchases/uBillStock.h"
#include "documents/uDocumentDelete.h"
#include "ledger/uJournalDelete.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uMath.h"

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
// paid amount other than the cash payment. PAID and PAID2 number their rows apart, so a line of a tax
// obligation or a tax account's prepayment (module "T", or a VAT line) whose PAID2 id happens to equal
// the bill's open item is no payment of the bill.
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
        db.ClaimWrites(QLatin1String(OpenItemsClaim));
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
    // The claims first, in the one order of every save (ledger/uWriteClaims.h): what is checked below
    // (the bill, its payments, the lock) stays so until the commit.
    db.ClaimWrites(QStringLiteral("BILLS"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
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
    try {
        RemoveBillStock(db, stock);
    } catch (const EBillStockRefused& e) {
        // Goods of the bill already issued cannot be taken back; the unit keeps nothing.
        return BillDeleteAnswer(TBillDeleteOutcome::Refused, e.Message());
    }
    DeleteDocumentRows(db, BillDocumentTables, request.BillId);
    unit.Commit();
    return BillDeleteAnswer(TBillDeleteOutcome::Deleted, {});
}
