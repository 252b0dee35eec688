/*
 * Stores the project and cost center shares of a payment's account lines in SPROJECTS and
 * SEXPENSES, ties them to journal entries and deletes them. WritePaymentSplits reads the account
 * lines back from PAYMENTDETAILS, so these must be stored first; it turns each line's working
 * split into register rows. LinkPaymentSplits then needs both those rows and the ENTRYID of the
 * payment's lines. None of these functions begins a transaction itself, so a failure halfway is
 * undone only by the caller's.
 */
#include "payments/uPaymentSplits.h"

#include "app/uLocalization.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QStringList>
#include <QVariant>

namespace {

// A stored account line as its splits read it.
struct TPaymentSplitLine {
    // Key of the line's register rows (DETAILID). A line with ID 120 and FIRSTID 87 uses 87; with
    // FIRSTID 0 or null it uses 120.
    int DetailId = 0; // FIRSTID, else ID
    // Finds the split kept in the working tables during the edit, while DetailId finds the stored
    // one.
    int MemoryId = 0; // the working id it had when saved
    int AccountId = 0;
    QString Description;
    double Quantity = 0;
    double Amount = 0; // the line's amount in the base currency
    // Not 0 means the line carries a project split that must be recomputed; ExpenseSum says the
    // same for cost centers.
    double ProjectSum = 0;
    double ExpenseSum = 0;
};

std::vector<TPaymentSplitLine> PaymentSplitLines(TDatabase& db, const TPaymentSplitDocument& d)
{
    std::vector<TPaymentSplitLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ID, FIRSTID, MEMORYID, ACCOUNTID, DESCRIPTION, QUANTITY, SUMMA, "
                            "SUMMACURRENCY, PROJECTSUM, EXPENSESUM from PAYMENTDETAILS where PAYMENTID = ? "
                            "and ACCOUNTID <> 0 order by ID"),
             {d.PaymentId})) {
        TPaymentSplitLine l;
        l.DetailId = r[1].toInt() != 0 ? r[1].toInt() : r[0].toInt();
        l.MemoryId = r[2].toInt();
        l.AccountId = r[3].toInt();
        l.Description = r[4].toString();
        l.Quantity = r[5].toDouble();
        // SUMMACURRENCY wins even when it is 0; only a null falls back to SUMMA.
        const double amount = r[7].isNull() ? r[6].toDouble() : r[7].toDouble();
        // Without a Localization no conversion is done and the amount is used as stored.
        l.Amount = d.Localization ? BankPaymentCalcCurrency(*d.Localization, d.Date, d.CurrencyId,
                                                            d.BaseCurrencyId, d.Rate, amount)
                                  : amount;
        l.ProjectSum = r[8].toDouble();
        l.ExpenseSum = r[9].toDouble();
        lines.push_back(l);
    }
    return lines;
}

// The line's pending split brought up to date for its amount as it is now (the rows kept in the
// edit, else its stored shares laid over the open register entries), as the split dialog's confirm
// would keep it.
std::vector<TAllocationRow> PaymentSplitPending(TDatabase& db, bool projectMode,
                                                const TPaymentSplitDocument& d, const TPaymentSplitLine& l)
{
    TAllocationRequest request;
    request.ProjectMode = projectMode;
    request.Module = d.Module;
    request.LineAmount = BankLineSplitAmount(l.Amount, d.Summa, d.PartnerKind == 1, projectMode);
    request.LineQuantity = l.Quantity;
    request.Description = l.Description;
    request.MemoryLineId = l.MemoryId;
    request.StoredLineId = l.DetailId;
    request.Date = d.Date;
    // Throws when there is nothing to allocate to, although the line has a split sum: going on
    // would store the line without its shares.
    std::vector<TAllocationRow> rows = PrepareAllocation(db, request);
    if (rows.empty())
        throw Exception(QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters));
    AllocateByPercent(rows, request.Line());
    // The recomputed shares go through the working tables and are read back by SavedAllocation, so
    // both branches in WritePaymentSplits get their rows from the same source.
    UpdateWorkingRows(db, projectMode, rows);
    CommitAllocation(db, projectMode, d.Module, l.MemoryId);
    return SavedAllocation(db, projectMode, d.Module, l.MemoryId);
}

} // namespace

void WritePaymentSplits(TDatabase& db, const TPaymentSplitDocument& document,
                        const std::vector<int>& deletedSplitLines)
{
    const std::vector<TPaymentSplitLine> lines = PaymentSplitLines(db, document);
    for (const int key : deletedSplitLines)
        ForgetLineSplits(db, document.Module, key);

    for (const bool projectMode : {true, false}) {
        const QString table = projectMode ? QStringLiteral("SPROJECTS") : QStringLiteral("SEXPENSES");
        EnsureSplitMemoryTables(db, projectMode);
        for (const TPaymentSplitLine& l : lines) {
            // A line with a sum is recomputed, since its amount may have changed after the split
            // was made. A line without one takes just what the edit kept, which may be nothing.
            const std::vector<TAllocationRow> pending =
                (projectMode ? l.ProjectSum : l.ExpenseSum) != 0
                    ? PaymentSplitPending(db, projectMode, document, l)
                    : SavedAllocation(db, projectMode, document.Module, l.MemoryId);
            // With nothing pending, the line's stored rows in this table stay untouched.
            if (pending.empty())
                continue;
            // Replaces the line's rows as a whole, so saving again does not double them. If every
            // pending row is zero, the delete still runs and the line ends with no rows.
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(table),
                       {document.Module, l.DetailId});
            for (const TAllocationRow& p : pending) {
                if (p.IsZero())
                    continue;
                // ENTRYID is not set here; LinkPaymentSplits fills it in. The texts are cut to 16,
                // 50 and 100 characters.
                db.Execute(
                    QStringLiteral("insert into %1 (MODULEID, ACCOUNTID, DETAILID, GROUPID, PERCENT, "
                                   "QUANTITY, SUMMA, INUSE, DOCDATE, DOCNO, CUSTOMERVENDOR, DESCRIPTION, "
                                   "DOCUMENTID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(table),
                    {document.Module, l.AccountId, l.DetailId, p.GroupId, p.Percent, p.Quantity, p.Summa,
                     p.InUse ? 1 : 0, DateToIsoText(document.Date), document.DocNo.left(16),
                     document.PartnerName.left(50), l.Description.left(100), document.PaymentId});
            }
        }
    }
    // The kept rows are written: the buffers of the payment's lines are done with.
    for (const TPaymentSplitLine& l : lines)
        ForgetLineSplits(db, document.Module, l.MemoryId);

    // The rows of lines no longer on the payment (removed in the edit) go with the save.
    QVariantList params{document.Module, document.PaymentId};
    QStringList marks;
    for (const TPaymentSplitLine& l : lines) {
        params << l.DetailId;
        marks << QStringLiteral("?");
    }
    const QString notKept =
        marks.isEmpty() ? QString()
                        : QStringLiteral(" and DETAILID not in (%1)").arg(marks.join(QStringLiteral(", ")));
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DOCUMENTID = ?%2")
                       .arg(QLatin1String(table), notKept),
                   params);
}

// The inner join passes over lines without a journal entry. The account is taken from the entry,
// replacing the one written with the split. IS DISTINCT FROM also matches rows whose ENTRYID is
// null, which a plain <> would miss, and leaves rows already linked to this entry alone.
void LinkPaymentSplits(TDatabase& db, int paymentId, int module)
{
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select D.ID, D.FIRSTID, E.ID, E.ACCOUNTID from PAYMENTDETAILS D join ENTRIES E on "
                 "(E.ID = D.ENTRYID) where D.PAYMENTID = ? and D.ACCOUNTID <> 0 order by D.ID"),
             {paymentId})) {
        const int detailId = r[1].toInt() != 0 ? r[1].toInt() : r[0].toInt();
        for (const char* table : {"SPROJECTS", "SEXPENSES"})
            db.Execute(
                QStringLiteral("update %1 set ENTRYID = ?, ACCOUNTID = ?, UNIT = '', DOCUMENTID = ? where "
                               "MODULEID = ? and DETAILID = ? and ENTRYID IS DISTINCT FROM ?")
                    .arg(QLatin1String(table)),
                {r[2].toInt(), r[3].toInt(), paymentId, module, detailId, r[2].toInt()});
    }
}

// Must run while the payment's PAYMENTDETAILS rows still exist: the subselect finds by line the
// rows that do not carry this DOCUMENTID. Its COALESCE repeats the FIRSTID-else-ID rule of
// DetailId and has to change together with it.
void RemovePaymentSplits(TDatabase& db, int paymentId, int module)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and (DOCUMENTID = ? or DETAILID in (select "
                           "COALESCE(NULLIF(FIRSTID, 0), ID) from PAYMENTDETAILS where PAYMENTID = ? and "
                           "ACCOUNTID <> 0))")
                .arg(QLatin1String(table)),
            {module, paymentId, paymentId});
}
