/*
 * Rebuilds the tax open items in PAID2 from the books, inside one transaction. The existing items
 * are read first, then three passes go over their sources: journal entries, VAT declarations and
 * advance payments. Each pass hands its candidate items to one shared step, which either reuses
 * the old row or inserts a new one. The set of reused ids then decides which old rows are deleted,
 * and a last loop recomputes the paid amounts. Archived items are never written, and a source that
 * already has one is skipped.
 */
#include "maintenance/uTaxOpenItems.h"

#include "ledger/uWriteClaims.h"
#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

// An item as it stood before the rebuild.
struct TOldTaxItem {
    qint64 Id = 0;
    QVariant ParentId;
    QVariant DetailId;
    QString Module;
    bool Archived = false;
    QVariant TotalSum, PartnerId, CurrencyId, Paid;
    int Missing = 0; // bits of what the row lacks: 1 due date, 2 number, 4 date, 8 rate
};

// An item as its source says it should be. Fields a source leaves unset stay null or EmptyDate,
// which the rebuild reads as "the source has nothing to give here".
struct TNewTaxItem {
    TDateTime Deadline = EmptyDate;
    QVariant ParentId;
    double TotalSum = 0;
    double Paid = 0;
    QVariant PartnerId;
    QVariant CurrencyId;
    QVariant CurrencyRate;
    QVariant BillNr;
    TDateTime DocDate = EmptyDate;
    QVariant Module;
    QVariant DetailId;
};

// EmptyDate is stored as NULL, so a later rebuild sees the date as missing and can still fill it.
QVariant DateValue(TDateTime date)
{
    return date == EmptyDate ? QVariant() : QVariant(DateToQDate(date));
}

// Stores the item as not archived and returns its new id. The paid amount written here is only the
// item's own advance; the last loop of the rebuild adds the tax payments.
qint64 InsertItem(TDatabase& db, const TNewTaxItem& item)
{
    db.Execute(QStringLiteral("INSERT INTO PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, PARTNERID, CURRENCYID, "
                              "CURRENCYRATE, BILLNR, DOCDATE, MODULE, DETAILID, ISARCHIVED) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               {DateValue(item.Deadline), item.ParentId, RoundMoney(item.TotalSum), RoundMoney(item.Paid),
                item.PartnerId, item.CurrencyId, item.CurrencyRate, item.BillNr, DateValue(item.DocDate),
                item.Module, item.DetailId});
    return db.LastInsertId();
}

// A null id matches nothing, not even another null, so items without a parent or entry are never
// paired by accident.
bool SameId(const QVariant& a, const QVariant& b)
{
    return !a.isNull() && !b.isNull() && a.toLongLong() == b.toLongLong();
}

// The old item of the same source (parent and entry under the module), or nullptr.
const TOldTaxItem* OldItemOf(const std::vector<TOldTaxItem>& old, const QString& module,
                             const QVariant& parent, const QVariant& detail)
{
    // The list is in id order, so of several items with the same source the one with the lowest id
    // is found.
    for (const TOldTaxItem& item : old)
        if (item.Module == module && SameId(item.ParentId, parent) && SameId(item.DetailId, detail))
            return &item;
    return nullptr;
}

// The rows of a source, one per entry (a tax account shared by two collectors names the first).
std::vector<QVariantList> OnePerEntry(const std::vector<QVariantList>& rows)
{
    // The first column must be the entry's id, and the query's ORDER BY decides which of an
    // entry's rows survives.
    std::vector<QVariantList> result;
    std::set<qint64> seen;
    for (const QVariantList& row : rows)
        if (seen.insert(row.value(0).toLongLong()).second)
            result.push_back(row);
    return result;
}

} // namespace

// The payment term is a day of the month after the base date, not a number of days to add. A base
// of 31 January 2023 with a term of 30 gives 28 February 2023, as the day is held to the month's
// length; a term of 0 gives the 1st.
TDateTime TaxItemDueDate(TDateTime base, double paymentTermDays)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(base, year, month, day);
    // The month is stepped from the 1st, a day that every month has; this also carries December
    // into January of the next year.
    const TDateTime first = IncMonth(EncodeDate(year, month, 1), 1);
    DecodeDate(first, year, month, day);
    const int last = QDate(year, month, 1).daysInMonth();
    // A term that is not a finite number counts as 0, and the clamp to a million either way keeps
    // the rounding within integer range before the day is limited.
    const double wanted = std::isfinite(paymentTermDays) ? paymentTermDays : 0.0;
    const int n = int(std::clamp<int64_t>(Round(std::clamp(wanted, -1e6, 1e6)), 1, last));
    return EncodeDate(year, month, n);
}

// The month has no leading zero: an end date in March 2024 gives "KD-3-2024".
QString DeclarationItemNumber(TDateTime endDate)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(endDate, year, month, day);
    return QStringLiteral("KD-%1-%2").arg(month).arg(year);
}

// Returns how many items were made, deleted and corrected. Running it again on unchanged books
// finds the items it made by the same module, parent and entry, or by the id the advance line
// names.
TTaxItemsRebuilt RebuildTaxOpenItems(TDatabase& db)
{
    TTaxItemsRebuilt counts;
    // A set, because one item can be written in several steps below and still counts once.
    std::set<qint64> changed; // kept items written
    TTransaction unit(db);
    // Claimed before PAID2 is read, so that the items compared below are read under the claim.
    db.ClaimWrites(QLatin1String(OpenItemsClaim));

    std::vector<TOldTaxItem> old;
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT ID, PARENTID, DETAILID, MODULE, ISARCHIVED, TOTALSUM, PARTNERID, CURRENCYID, PAID, "
             "CASE WHEN DEADLINE IS NULL THEN 1 ELSE 0 END + CASE WHEN BILLNR IS NULL THEN 2 ELSE 0 END + "
             "CASE "
             "WHEN DOCDATE IS NULL THEN 4 ELSE 0 END + CASE WHEN CURRENCYRATE IS NULL THEN 8 ELSE 0 END FROM "
             "PAID2 "
             "ORDER BY ID"))) {
        TOldTaxItem item;
        item.Id = row.value(0).toLongLong();
        item.ParentId = row.value(1);
        item.DetailId = row.value(2);
        item.Module = row.value(3).toString();
        item.Archived = RowAmount(row.value(4)) != 0;
        item.TotalSum = row.value(5);
        item.PartnerId = row.value(6);
        item.CurrencyId = row.value(7);
        item.Paid = row.value(8);
        // The bits add up: a row without due date and document date has 1 + 4 = 5.
        item.Missing = row.value(9).toInt();
        old.push_back(item);
    }
    // Archived items are kept apart so that each pass can skip a source that has one.
    std::vector<TOldTaxItem> kept;
    for (const TOldTaxItem& item : old)
        if (item.Archived)
            kept.push_back(item);

    // An item whose source stands again keeps its row (its id, number and dates, which payments and
    // reports know it by); only its amount, tax collector and currency follow the books. Sources
    // without an item get a new one; items whose source is gone go at the end.
    std::set<qint64> stays;
    std::vector<qint64> made; // every item built, kept or new, for the paid amounts
    // Runs parallel to made: both grow by one on each call of add, and the last loop pairs them by
    // index.
    std::vector<double> advance;
    // The insert into stays also takes the old row. A second source that finds the same row
    // therefore fails the test and gets a new item, so no two sources share one.
    const auto add = [&](const TNewTaxItem& item, const TOldTaxItem* before) {
        if (before && !before->Archived && stays.insert(before->Id).second) {
            // Amounts are compared in cents, so rounding noise causes no write; a null total is
            // written even when the new one is zero.
            if (MoneyCents(RowAmount(before->TotalSum)) != MoneyCents(item.TotalSum) ||
                before->TotalSum.isNull()) {
                db.Execute(QStringLiteral("UPDATE PAID2 SET TOTALSUM = ? WHERE ID = ?"),
                           {RoundMoney(item.TotalSum), before->Id});
                changed.insert(before->Id);
            }
            if (before->PartnerId.toLongLong() != item.PartnerId.toLongLong() || before->PartnerId.isNull()) {
                db.Execute(QStringLiteral("UPDATE PAID2 SET PARTNERID = ? WHERE ID = ?"),
                           {item.PartnerId, before->Id});
                changed.insert(before->Id);
            }
            if (before->CurrencyId.toLongLong() != item.CurrencyId.toLongLong() ||
                before->CurrencyId.isNull()) {
                db.Execute(QStringLiteral("UPDATE PAID2 SET CURRENCYID = ? WHERE ID = ?"),
                           {item.CurrencyId, before->Id});
                changed.insert(before->Id);
            }
            // What the row lacks it takes from its source; what it has stays.
            const int fills = (item.Deadline != EmptyDate ? 1 : 0) | (item.BillNr.isNull() ? 0 : 2) |
                              (item.DocDate != EmptyDate ? 4 : 0) | (item.CurrencyRate.isNull() ? 0 : 8);
            // Written only if the source can fill a gap. With Missing 5 and a source giving due
            // date and number (1 + 2 = 3), 5 & 3 = 1, so the due date is filled and the document
            // date stays null. COALESCE protects the values already there.
            if ((before->Missing & fills) != 0) {
                db.Execute(
                    QStringLiteral("UPDATE PAID2 SET DEADLINE = COALESCE(DEADLINE, ?), BILLNR = "
                                   "COALESCE(BILLNR, ?), DOCDATE = COALESCE(DOCDATE, ?), CURRENCYRATE = "
                                   "COALESCE(CURRENCYRATE, ?) WHERE ID = ?"),
                    {DateValue(item.Deadline), item.BillNr, DateValue(item.DocDate), item.CurrencyRate,
                     before->Id});
                changed.insert(before->Id);
            }
            made.push_back(before->Id);
        } else {
            made.push_back(InsertItem(db, item));
            ++counts.Made;
        }
        // Pushed for a reused row too, since the updates above leave its PAID alone.
        advance.push_back(item.Paid);
    };

    // Tax lines of journal entries on a tax collector's account; an item names its entry by the
    // entry's lasting id (FIRSTID) or its own.
    for (const QVariantList& row : OnePerEntry(db.ExecuteRows(QStringLiteral(
             "SELECT e.ID, e.BATCHID, e.DEBITCURRENCY, e.CREDITCURRENCY, e.CURRENCYID, e.CURRENCYRATE, "
             "b.DATE, "
             "b.DOCUMENT, c.AUTOINC, c.Paymentterm_days, e.FIRSTID FROM ENTRIES e JOIN BATCHES b ON b.ID = "
             "e.BATCHID "
             "JOIN CONTACTS c ON (c.VACCOUNTID = e.ACCOUNTID OR c.VPPACCOUNTID = e.ACCOUNTID) "
             "AND COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 "
             "WHERE COALESCE(e.TAXENTRY, 0) <> 0 AND b.MODULEID = 'P' ORDER BY e.ID, c.AUTOINC")))) {
        // The lasting id is tried first, then the entry's own id, which is what new items store in
        // DETAILID.
        const auto oldOf = [&](const std::vector<TOldTaxItem>& items) {
            const TOldTaxItem* found = OldItemOf(items, QStringLiteral("P"), row.value(1), row.value(10));
            return found ? found : OldItemOf(items, QStringLiteral("P"), row.value(1), row.value(0));
        };
        if (oldOf(kept))
            continue;
        TNewTaxItem item;
        const TDateTime date = RowDate(row.value(6));
        item.Deadline = TaxItemDueDate(date, RowAmount(row.value(9)));
        item.ParentId = row.value(1);
        // Credit less debit: a credit of 120 gives 120 owed, a debit of 50 gives -50.
        item.TotalSum = RowAmount(row.value(3)) - RowAmount(row.value(2));
        item.PartnerId = row.value(8);
        item.CurrencyId = row.value(4);
        item.CurrencyRate = row.value(5);
        item.BillNr = row.value(7);
        item.DocDate = date;
        item.Module = QStringLiteral("P");
        item.DetailId = row.value(0);
        add(item, oldOf(old));
    }

    // Tax lines of VAT declarations' transactions whose declaration names a tax collector.
    for (const QVariantList& row : OnePerEntry(db.ExecuteRows(QStringLiteral(
             "SELECT e.ID, t.ID, e.DEBITCURRENCY, e.CREDITCURRENCY, e.CURRENCYID, e.CURRENCYRATE, t.ENDDATE, "
             "c.AUTOINC, c.Paymentterm_days FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID "
             "JOIN TAXDECLARATION t ON t.BATCHID = e.BATCHID "
             "JOIN CONTACTS c ON c.AUTOINC = t.TAXID AND COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 "
             "WHERE COALESCE(e.TAXENTRY, 0) <> 0 AND b.MODULEID = 'D' ORDER BY e.ID, t.ID")))) {
        if (OldItemOf(kept, QStringLiteral("D"), row.value(1), row.value(0)))
            continue;
        TNewTaxItem item;
        const TDateTime end = RowDate(row.value(6));
        const double debit = RowAmount(row.value(2));
        item.Deadline = TaxItemDueDate(end, RowAmount(row.value(8)));
        // The parent is the declaration here, not the batch as for journal entries.
        item.ParentId = row.value(1);
        // A debit of 80 gives -80; without a positive debit the amount is made positive, so a
        // credit of 120 gives 120.
        item.TotalSum = debit > 0 ? -debit : std::fabs(debit + RowAmount(row.value(3)));
        item.PartnerId = row.value(7);
        item.CurrencyId = row.value(4);
        item.CurrencyRate = row.value(5);
        item.BillNr = DeclarationItemNumber(end);
        item.DocDate = end;
        item.Module = QStringLiteral("D");
        item.DetailId = row.value(0);
        add(item, OldItemOf(old, QStringLiteral("D"), item.ParentId, item.DetailId));
    }

    // Advance payments to tax collectors: the item the line names.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT pd.ID, pd.PAIDID, pd.SUMMA, p.DATE, p.PARTNERID, p.CURRENCYID, p.CURRENCYRATE "
             "FROM PAYMENTDETAILS pd JOIN PAYMENTS p ON p.ID = pd.PAYMENTID "
             "JOIN CONTACTS c ON c.AUTOINC = p.PARTNERID AND COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 "
             "WHERE COALESCE(pd.SUMMA, 0) <> 0 AND pd.ACCOUNTID = 0 AND COALESCE(pd.MODULEID, '') = '' "
             "AND COALESCE(pd.TAXENTRY, 0) <> 0 ORDER BY pd.ID"))) {
        // An advance has no source entry to match, so its item is found by the id in the line's
        // PAIDID.
        const auto byLine = [&row](const TOldTaxItem& item) {
            return SameId(QVariant(item.Id), row.value(1));
        };
        if (std::any_of(kept.begin(), kept.end(), byLine))
            continue;
        TNewTaxItem item;
        const TDateTime date = RowDate(row.value(3));
        // Nothing is owed on an advance: the total stays 0 and only the paid amount is set, so a
        // line of 200 gives total 0, paid 200.
        item.ParentId = 0;
        item.PartnerId = row.value(4);
        item.CurrencyId = row.value(5);
        item.CurrencyRate = row.value(6);
        item.Paid = RowAmount(row.value(2));
        item.Deadline = date;
        item.DocDate = date;
        const auto before = std::find_if(old.begin(), old.end(), byLine);
        // If two lines name item 40, the first keeps it; the second gets a new item and its PAIDID
        // is changed to that one.
        const bool reused = before != old.end() && !stays.count(before->Id);
        add(item, reused ? &*before : nullptr);
        // A line whose item was lost names the one made for it.
        if (!reused && !SameId(QVariant(made.back()), row.value(1)))
            db.Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET PAIDID = ? WHERE ID = ?"),
                       {made.back(), row.value(0)});
    }

    // The items whose source is gone.
    for (const TOldTaxItem& item : old)
        if (!item.Archived && !stays.count(item.Id)) {
            // Only right after all three passes, because until then stays does not hold every item
            // whose source still stands.
            db.Execute(QStringLiteral("DELETE FROM PAID2 WHERE ID = ?"), {item.Id});
            ++counts.Deleted;
        }

    // What the tax payments paid on the items: an advance its own line, then the tax payments.
    for (size_t k = 0; k < made.size(); ++k) {
        const qint64 id = made[k];
        // Advance lines have an empty MODULEID, so the sum over 'T' does not count them twice. An
        // advance of 200 with tax payments of 50 and 30 gives 280.
        const double paid =
            advance[k] +
            RowAmount(db.ExecuteScalar(QStringLiteral("SELECT SUM(SUMMA) FROM PAYMENTDETAILS WHERE "
                                                      "MODULEID = 'T' AND PAIDID = ?"),
                                       {id}));
        const QVariant stored = db.ExecuteScalar(QStringLiteral("SELECT PAID FROM PAID2 WHERE ID = ?"), {id});
        if (stored.isNull() || MoneyCents(RowAmount(stored)) != MoneyCents(paid)) {
            db.Execute(QStringLiteral("UPDATE PAID2 SET PAID = ? WHERE ID = ?"), {RoundMoney(paid), id});
            // A new item is already counted as made, so only reused ones count as corrected.
            if (stays.count(id))
                changed.insert(id);
        }
    }
    unit.Commit();
    counts.Corrected = int(changed.size());
    return counts;
}
