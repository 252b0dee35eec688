/*
 * Builds and fills the memory tables in which a purchase bill is edited. Their definitions are
 * derived from the company's stored tables, so a column added there reaches the working copy too.
 * A new bill is put together by the Append functions around one temporary id; a stored bill goes
 * through StartBillEdit, which locks it, makes its line places dense and then copies it. The copy
 * also keeps each line's figures from before the edit, which the stock receipts of the save
 * compare against. The amount functions at the end read only what they are handed.
 */
#include "documents/purchases/uBillWorking.h"

#include "app/uCompanySchema.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "documents/uDocumentTables.h"
#include "documents/uDocumentWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <cmath>

namespace {

// The working table of a stored one: its columns but the dropped ones, with the stored types
// (ids plain integers: working ids are copies), then the working table's own.
TTableDef BillWorkingTable(const char* name, const char* stored, const QStringList& dropped,
                           const std::vector<TFieldDef>& own)
{
    const TTableDef* source = FindCompanyTable(QLatin1String(stored));
    if (!source)
        throw EDatabaseFailure(
            QStringLiteral("The company structure has no table %1").arg(QLatin1String(stored)));
    TTableDef table;
    table.Name = QLatin1String(name);
    for (const TFieldDef& field : source->Fields) {
        if (dropped.contains(field.Name, Qt::CaseInsensitive))
            continue;
        TFieldDef copy = field;
        // Without the stored default, a column that an insert leaves out stays null.
        // AppendWorkingBillLine counts on this for the VAT rate and account.
        copy.Default = QVariant();
        if (copy.DataType == ftAutoInc)
            copy.DataType = ftInteger;
        table.Fields.push_back(copy);
    }
    for (const TFieldDef& field : own)
        table.Fields.push_back(field);
    // What is typed reaches the save whole, which refuses what the stored column cannot hold.
    DocumentWorkingTextsWhole(table);
    return table;
}

// Accepts a date value, a date with time or ISO text, whichever the column yields. Text that does
// not parse gives 0 instead of raising.
TDateTime BillWorkingDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return QDateToDate(value.toDate());
    if (value.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(value.toDateTime());
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? date : 0;
}

} // namespace

const TTableDef& BillWorkingHeaderDef()
{
    static const TTableDef table =
        BillWorkingTable(BillWorking::Header, "BILLS", {QStringLiteral("ISDELETED")},
                         {DocumentWorkingField("UNIQUEID", ftString, 32)});
    return table;
}

// AUTOINC identifies a line during the edit, since FIRSTID is 0 for each new one. REALID keeps the
// stored FIRSTID, the Original_ columns hold the figures before the edit, and vanaartikkel is 'X'
// on lines that were already stored.
const TTableDef& BillWorkingLinesDef()
{
    static const TTableDef table = [] {
        TTableDef t = BillWorkingTable(BillWorking::Lines, "BILLDETAILS",
                                       {QStringLiteral("MEMORYID"), QStringLiteral("ITEMTAXID"),
                                        QStringLiteral("TAXRATE2"), QStringLiteral("PRICEWITHTAX")},
                                       {DocumentWorkingField("AUTOINC", ftAutoInc),
                                        DocumentWorkingField("REALID", ftInteger),
                                        DocumentWorkingField("Original_price", ftFloat),
                                        DocumentWorkingField("Original_quantity", ftFloat),
                                        DocumentWorkingField("Original_total", ftFloat),
                                        DocumentWorkingField("vanaartikkel", ftString, 1),
                                        DocumentWorkingField("OliInventoryIncomplete", ftString, 1)});
        t.Indexes.push_back({QStringLiteral("BillIdx"), {QStringLiteral("BILLID")}, false, true});
        return t;
    }();
    return table;
}

const TTableDef& BillWorkingPaidDef()
{
    static const TTableDef table = [] {
        // Not checked for null here because BillWorkingTable raises first when PAID is missing.
        // FindField finds each column too: the working table has no columns of its own.
        const TTableDef* paid = FindCompanyTable(QStringLiteral("PAID"));
        TTableDef t = BillWorkingTable(BillWorking::Paid, "PAID", {}, {});
        // An open item added while editing starts as the stored table's would: nothing paid.
        for (TFieldDef& field : t.Fields)
            field.Default = paid->FindField(field.Name)->Default;
        return t;
    }();
    return table;
}

void PrepareBillWorkingTables(TDatabase& db, bool emptyRows)
{
    // Emptied, the open item too: a row left from an earlier edit of the same bill would be taken for
    // its own.
    PrepareDocumentWorkingTables(db, {&BillWorkingLinesDef(), &BillWorkingHeaderDef(), &BillWorkingPaidDef()},
                                 emptyRows);
}

int TemporaryBillId(const QString& machineId)
{
    return NewTemporaryId(machineId);
}

// The working tables must already be prepared. The returned temporary id is what the bill's lines
// and open item have to carry as BILLID. The rate is 1 because the bill starts in the base
// currency.
int AppendWorkingBillHeader(TDatabase& db, const TBillHeaderDefaults& d)
{
    const int id = TemporaryBillId(d.MachineId);
    const QString now = DateToIsoText(d.Now);
    db.Execute(
        QStringLiteral("insert into memory.MBILLS (ID, UNIQUEID, DOCDATE, TRANSDATE, DIVISIONID, "
                       "DELIVERYTYPEID, CURRENCYID, CURRENCYRATE, CASHPAYMENT, CASHID, ROUND, ROUNDSUM, "
                       "TOTALSUM, TAXSUM, FINE, PARTNERID) "
                       "values (?, '0', ?, ?, 1, 0, ?, 1, 0, 1, ?, 0, 0, 0, 0, 1)"),
        {id, now, now, d.BaseCurrencyId, d.Rounding});
    return id;
}

// FIRSTID and ID of 0 mean the line has no stored row yet. vanaartikkel is not set, so
// WriteBillStock takes a stock line as a new receipt and not as a correction.
int AppendWorkingBillLine(TDatabase& db, int billId, int hiddenLineNo)
{
    // Quantity 1 of the placeholder article; the VAT rate and account stay empty until the line's
    // article or the user gives them.
    db.Execute(QStringLiteral("insert into memory.MBILLDETAILS (BILLID, FIRSTID, ID, QUANTITY, PRICE, "
                              "ARTICLEID, DIVISIONID, HIDENLINENO, LSUM, LTAXSUM, LTAX, "
                              "LTOTAL, ENTRYID, PROJECTSUM, EXPENSESUM) "
                              "values (?, 0, 0, 1, 0, 1, 1, ?, 0, 0, 0, 0, 0, 0, 0)"),
               {billId, hiddenLineNo});
    // This is the line's AUTOINC, so it must be read before anything else is inserted on the
    // connection.
    return int(db.LastInsertId());
}

void AppendWorkingBillPaid(TDatabase& db, int billId, int partnerId, int currencyId)
{
    // The rate is 1 whatever currency is passed in. Columns not named here take the stored table's
    // defaults, which BillWorkingPaidDef puts back.
    db.Execute(
        QStringLiteral("insert into memory.MBILLPAID (BILLID, INVOICEID, ROUNDSUM, TOTALSUM, PAID, "
                       "TAXSUM, PARTNERID, CURRENCYID, CURRENCYRATE) values (?, 0, 0, 0, 0, 0, ?, ?, 1)"),
        {billId, partnerId, currencyId});
}

// Keeps the day already shown and drops its time, so 45000.75 gives 45000. An empty, zero or
// negative date falls back to today.
TDateTime NewBillStartDate(TDateTime shown, TDateTime today)
{
    const TDateTime day = DateOf(shown);
    return day > 0 && shown != EmptyDate ? day : DateOf(today);
}

TBillRenumber RenumberStoredBillLines(TDatabase& db, int billId, TEditLocks& locks, const QString& holder,
                                      QString* lockHolder)
{
    // A first look without the write claim, so that a bill already in order costs no transaction.
    if (DocumentLinePlacesDense(StoredDocumentLinePlaces(db, BillDocumentTables, billId)))
        return TBillRenumber::Unchanged;
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("BILLS"));
    // Under the claim: whose lock the bill is under, and its lines as they are now.
    const auto lock =
        db.ExecuteRows(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                       {QLatin1String(LockKind::Bill), billId});
    // No lock row, or one held by the given holder, lets the renumbering go on. With an empty
    // holder or another user's lock, CheckBeforeDelete decides and can report who holds it.
    // Returning Locked skips the commit, but nothing has been written by then.
    if (!lock.empty() && (holder.isEmpty() || lock.front()[0].toString().trimmed() != holder) &&
        !locks.CheckBeforeDelete(QLatin1String(LockKind::Bill), billId, lockHolder))
        return TBillRenumber::Locked;
    // Read again because another session may have changed or renumbered the lines between the
    // first look and the claim. The places read earlier must not be used for the update.
    const auto rows = StoredDocumentLinePlaces(db, BillDocumentTables, billId);
    if (DocumentLinePlacesDense(rows)) {
        unit.Commit();
        return TBillRenumber::Unchanged;
    }
    RenumberStoredDocumentLines(db, BillDocumentTables, rows);
    unit.Commit();
    return TBillRenumber::Renumbered;
}

TBillEditCopy CopyBillToWorking(TDatabase& db, int billId, const TBillToBase& toBase, int companyCountryId)
{
    TBillEditCopy copy;
    // The tables are emptied before the bill is looked up, so a bill that is not found still
    // clears the previous working copy.
    PrepareBillWorkingTables(db, true);
    const auto header = db.ExecuteRows(
        QStringLiteral("select b.MODELTOTAL, b.PROJECTID, b.CURRENCYRATE, b.TRANSDATE, c.Country_id "
                       "from BILLS b left join CONTACTS c on c.AutoInc = b.PARTNERID where b.ID = ?"),
        {billId});
    if (header.empty())
        return copy;
    copy.Found = true;
    copy.TotalEntry = header.front()[0].toBool();
    // Only a missing rate becomes 1; a stored 0 is passed on to toBase as it is.
    const double rate = header.front()[2].isNull() ? 1 : header.front()[2].toDouble();
    const TDateTime transDate = BillWorkingDate(header.front()[3]);

    // The same column list serves the insert and the select, which keeps the two sides in step.
    const QStringList shared = DocumentWorkingShared(BillWorkingHeaderDef(), "BILLS");
    db.Execute(QStringLiteral("insert into memory.MBILLS (%1) select %1 from BILLS where ID = ?")
                   .arg(shared.join(QStringLiteral(", "))),
               {billId});

    // The lines in line order; the stored line type decides the stock account before the item's
    // type replaces it.
    const QStringList lineShared =
        DocumentWorkingShared(BillWorkingLinesDef(), "BILLDETAILS", {"PROJECTSUM", "EXPENSESUM"});
    const QStringList lineFrom = DocumentAliasedColumns(lineShared, QStringLiteral("d."));
    // The two split sums are kept out of the shared list because they are selected here with null
    // turned into 0, and a column may be named only once. Inserting in line order makes AUTOINC
    // rise with the line's place. The 'X' tells the save to correct the existing receipt instead
    // of adding a second one.
    db.Execute(QStringLiteral("insert into memory.MBILLDETAILS (PROJECTSUM, EXPENSESUM, REALID, "
                              "Original_quantity, vanaartikkel, OliInventoryIncomplete, %1) "
                              "select COALESCE(d.PROJECTSUM, 0), COALESCE(d.EXPENSESUM, 0), d.FIRSTID, "
                              "d.QUANTITY, 'X', '-', %2 from BILLDETAILS d where d.BILLID = ? order by %3")
                   .arg(lineShared.join(QStringLiteral(", ")), lineFrom.join(QStringLiteral(", ")),
                        DocumentStoredLineOrder(QStringLiteral("d."))),
               {billId});

    const auto lines = db.ExecuteRows(QStringLiteral(
        "select d.AUTOINC, d.PRICE, d.LSUM, d.PROJECTSUM, d.EXPENSESUM, d.ARTICLETYPEID, d.ACCOUNTID, "
        "a.ID, a.TYPEID, a.LOSSACCOUNTID from memory.MBILLDETAILS d left join ARTICLES a on a.ID = "
        "d.ARTICLEID "
        "order by d.AUTOINC"));
    for (const QVariantList& line : lines) {
        // Either split sum locks the rate, but only a project sum sets the mode: a line with
        // PROJECTSUM 0 and EXPENSESUM 50 locks the rate and leaves ProjectMode alone.
        if (line[3].toDouble() != 0 || line[4].toDouble() != 0)
            copy.RateLocked = true;
        if (line[3].toDouble() != 0)
            copy.ProjectMode = TProjectMode::InLines;
        QVariant type = line[5];
        QVariant account = line[6];
        // A line whose article no longer exists keeps its stored type and account. For a stored
        // type 1 line with account 4000 and an item whose LOSSACCOUNTID is 1510, the account
        // becomes 1510; a null LOSSACCOUNTID leaves 4000.
        if (!line[7].isNull()) {
            // A stock line is posted to its item's stock account, whatever the stored line says.
            if (type.toInt() == 1 && !line[9].isNull() && line[9].toInt() != account.toInt())
                account = line[9];
            type = line[8];
        }
        // WriteBillStock compares Original_total exactly with the line's value from
        // BillStockValue. A toBase that rounds differently would make an untouched line of an
        // average-cost article count as changed. Without a toBase the amounts stay in the bill's
        // currency.
        const auto base = [&](const QVariant& amount) {
            return toBase ? toBase(amount.toDouble(), rate, transDate) : amount.toDouble();
        };
        db.Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLETYPEID = ?, ACCOUNTID = ?, "
                                  "Original_price = ?, Original_total = ? where AUTOINC = ?"),
                   {type, account, base(line[1]), base(line[2]), line[0]});
    }

    QStringList paid;
    for (const TFieldDef& field : BillWorkingPaidDef().Fields)
        paid << field.Name;
    // The second condition keeps open items that belong to no bill out of the copy, even when
    // billId is 0.
    db.Execute(QStringLiteral(
                   "insert into memory.MBILLPAID (%1) select %1 from PAID where BILLID = ? and BILLID <> 0")
                   .arg(paid.join(QStringLiteral(", "))),
               {billId});

    const int country = header.front()[4].isNull() ? 0 : int(header.front()[4].toDouble());
    if (country > 0 && companyCountryId > 0 && country != companyCountryId) {
        // Needs no condition because the table was emptied above and holds just this bill. It runs
        // only when both countries are known and differ: a partner without a country keeps the tax
        // sum. The lines' own tax amounts are not touched.
        db.Execute(QStringLiteral("update memory.MBILLS set TAXSUM = 0"));
        copy.VatCleared = true;
    }
    // Comes after the line loop so that a header project overrides the InLines mode set there.
    if (header.front()[1].toInt() != 0)
        copy.ProjectMode = TProjectMode::InHeader;
    return copy;
}

TBillEditStart StartBillEdit(TDatabase& db, TDocumentLock& lock, int billId, const QString& user,
                             const TBillToBase& toBase, int companyCountryId)
{
    TBillEditStart start;
    const auto stored = [&] {
        return db.ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS where ID = ?"), {billId}).toInt() >
               0;
    };
    // Checked before locking, so a bill that does not exist never takes a lock.
    if (!stored())
        return start;
    // The lock must be held before the renumbering and the copy, or another user could change the
    // bill between them and the start of the edit.
    if (!lock.Lock(billId, user)) {
        start.Outcome = TBillEditOutcome::Locked;
        return start;
    }
    try {
        // Our own lock was just taken: only a takeover since then refuses the renumbering.
        if (RenumberStoredBillLines(db, billId, lock.Locks, user, &start.TakenOverBy) ==
            TBillRenumber::Locked) {
            lock.Release();
            start.Outcome = TBillEditOutcome::Locked;
            return start;
        }
        start.Copy = CopyBillToWorking(db, billId, toBase, companyCountryId);
    } catch (...) {
        // An edit that failed to start must not leave the bill locked, so the lock is released
        // before the error goes on to the caller.
        lock.Release();
        throw;
    }
    // The existence check ran before the lock was taken, so the bill can have been deleted in
    // between.
    if (!start.Copy.Found) {
        lock.Release();
        return start;
    }
    // From here the lock stays held, and it is for the caller to release it when the edit ends.
    start.Outcome = TBillEditOutcome::Started;
    return start;
}

// When the open item does not belong to the bill, the result keeps its defaults. Otherwise a total
// of 120.00 with 50.00 paid on the open item and 20.00 archived shows 70.00 paid and 50.00 due. A
// missing total or net sum counts as 0.
TBillShown BillShownAmounts(const TBillShownInput& in)
{
    TBillShown out;
    if (!in.OpenItemBelongs)
        return out;
    out.TotalSum = in.TotalSum.value_or(0);
    out.NetSum = in.NetSum ? RoundMoney(*in.NetSum) : 0;
    out.Paid = in.OpenItemPaid + in.ArchivedPaid;
    out.Due = RoundMoney(out.TotalSum - in.OpenItemPaid - in.ArchivedPaid);
    return out;
}

// A stored bill may change partner only while what is open equals the total less the cash payment.
// With a total of 100.00, no cash and an open item of 100.00, both sides are 100.00 and it may;
// after a payment of 30.00 it is 70.00 against 100.00 and it may not.
bool BillPartnerChangeable(const TBillShownInput& in, bool newBill)
{
    if (newBill)
        return true;
    const double open = (in.OpenItemBelongs ? in.OpenItemTotal - in.OpenItemPaid : 0) - in.ArchivedPaid;
    const double unpaid = in.TotalSum.value_or(0) - in.CashPayment.value_or(0);
    // Compared in whole cents, so that floating-point remainders of the subtractions do not block
    // the change.
    return MoneyCents(open) == MoneyCents(unpaid);
}
