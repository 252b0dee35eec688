/*
 * Keeps the payment being entered or edited in memory tables (one for the header, one for the
 * offered open items, one for the account lines) and works out the amounts shown around them. A
 * new payment empties those tables and gets a fresh header row; editing a stored one first checks
 * that it still exists, then takes its lock, and only then copies it in. Later calls read and
 * change the same tables, so they must have been prepared before sums are taken, lines appended or
 * another payment's lines copied over. The rest is calculation on values handed in: the difference
 * between the amount and what covers it, limits on a line's quantity and price, and the signs of
 * splits. The account balance is read from the journal, with separate rules for Estonia on either
 * side of the currency changeover.
 */
#include "payments/uBankPayment.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/uCashPayment.h"
#include "payments/uCashPaymentShow.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchema.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <cmath>

namespace {

// The size is passed for string columns only; the other types leave it at 0.
TFieldDef BankWorkingField(const char* name, TFieldType type, int size = 0)
{
    TFieldDef field;
    field.Name = QLatin1String(name);
    field.DataType = type;
    field.Size = size;
    return field;
}

// Only the name, the fields and case sensitivity are set. No uniqueness is asked for, so an index
// with "Primary" in its name gets no such flag here.
TIndexDef BankWorkingIndex(const char* name, const QStringList& fields, bool noCase)
{
    TIndexDef index;
    index.Name = QLatin1String(name);
    index.Fields = fields;
    index.CaseInsensitive = noCase;
    return index;
}

// Used when a balance query names no work table of its own. Each balance before the changeover
// drops and rebuilds it, so nothing may be kept under this name between calls.
const char* const BankBalanceWorkTable = "qbalance_bankpayment";

} // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. ID
// numbers itself: a stored payment copied in does not bring its own id along, and the editor must
// remember that separately.
const TTableDef& BankPaymentHeaderDef()
{
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QLatin1String(BankPaymentWorking::Header);
        t.Fields = {BankWorkingField("ID", ftAutoInc),         BankWorkingField("BANKID", ftInteger),
                    BankWorkingField("DATE", ftDate),          BankWorkingField("DOCNO", ftString, 16),
                    BankWorkingField("PERIODID", ftInteger),   BankWorkingField("ISDELETED", ftSmallint),
                    BankWorkingField("PARTNERID", ftInteger),  BankWorkingField("CURRENCYID", ftInteger),
                    BankWorkingField("CURRENCYRATE", ftFloat), BankWorkingField("SUMMA", ftFloat),
                    BankWorkingField("CASHID", ftInteger),     BankWorkingField("BATCHID", ftInteger),
                    BankWorkingField("DOPAY", ftString, 1),    BankWorkingField("STATUS", ftInteger),
                    BankWorkingField("COMMENT", ftString, 50)};
        return t;
    }();
    return table;
}

// Rows come here both from stored settlements and from the lists of open items. ID is
// self-numbering, yet CopyStoredSettlementLines writes the stored line's id into it. The OLD_
// columns hold the state before the current edit, against which a typed amount is checked.
const TTableDef& BankPaymentItemsDef()
{
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QLatin1String(BankPaymentWorking::Items);
        // NR holds the listed item's number: as wide as the widest stored one (a tax obligation's).
        t.Fields = {BankWorkingField("NR", ftString, 50),
                    BankWorkingField("PAYMENTID", ftInteger),
                    BankWorkingField("INVOICEID", ftInteger),
                    BankWorkingField("DESCRIPTION", ftString, 100),
                    BankWorkingField("SUMMA", ftFloat),
                    BankWorkingField("ACCOUNTID", ftInteger),
                    BankWorkingField("QUANTITY", ftFloat),
                    BankWorkingField("PRICE", ftFloat),
                    BankWorkingField("DEADLINE", ftDate),
                    BankWorkingField("UNPAID", ftFloat),
                    BankWorkingField("ID", ftAutoInc),
                    BankWorkingField("OLD_SUM", ftFloat),
                    BankWorkingField("OK", ftString, 1),
                    BankWorkingField("OLD_UNPAID", ftFloat),
                    BankWorkingField("OLD_PAID", ftFloat),
                    BankWorkingField("TOTALSUM", ftFloat),
                    BankWorkingField("CASHPAYMENT", ftFloat),
                    BankWorkingField("OLD_TOTALPAID", ftFloat),
                    BankWorkingField("PAIDID", ftInteger),
                    BankWorkingField("ISBANK", ftBoolean),
                    BankWorkingField("MODULEID", ftString, 1),
                    BankWorkingField("REALID", ftInteger),
                    BankWorkingField("DOCDATE", ftDate),
                    BankWorkingField("Arhiivis", ftString, 1),
                    BankWorkingField("Arhiivismakstud", ftFloat),
                    BankWorkingField("PARTNERID", ftInteger),
                    BankWorkingField("TAXENTRY", ftBoolean),
                    BankWorkingField("DEADLINE2", ftDate),
                    BankWorkingField("SUMMACURRENCY", ftFloat),
                    BankWorkingField("currencyid", ftInteger),
                    BankWorkingField("DeclarationDate", ftDate),
                    BankWorkingField("ShouldDeclared", ftInteger)};
        t.Indexes = {
            BankWorkingIndex("BankItemsPaymentID", {QStringLiteral("PAYMENTID")}, true),
            BankWorkingIndex("BankItemsPrimary", {QStringLiteral("INVOICEID"), QStringLiteral("ID")}, true),
            BankWorkingIndex("BankItemsDeadline", {QStringLiteral("DEADLINE")}, false)};
        return t;
    }();
    return table;
}

// Amounts of this table are read by WorkingBankPaymentSums under the column name summa, and the
// split totals in PROJECTSUM and EXPENSESUM by WorkingBankLinesSplit. A renamed column has to be
// changed in those statements too, since they are plain SQL text.
const TTableDef& BankPaymentLinesDef()
{
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QLatin1String(BankPaymentWorking::Lines);
        // AUTOINC is the row key; ID keeps the stored line's id.
        t.Fields = {
            BankWorkingField("PAYMENTID", ftInteger),    BankWorkingField("ID", ftInteger),
            BankWorkingField("INVOICEID", ftInteger),    BankWorkingField("DESCRIPTION", ftString, 100),
            BankWorkingField("ACCOUNTID", ftInteger),    BankWorkingField("QUANTITY", ftFloat),
            BankWorkingField("PRICE", ftFloat),          BankWorkingField("summa", ftFloat),
            BankWorkingField("DIVISIONID", ftInteger),   BankWorkingField("USERID", ftString, 32),
            BankWorkingField("REALID", ftInteger),       BankWorkingField("PROJECTSUM", ftFloat),
            BankWorkingField("EXPENSESUM", ftFloat),     BankWorkingField("AUTOINC", ftAutoInc),
            BankWorkingField("FIRSTID", ftInteger),      BankWorkingField("SUMMACURRENCY", ftFloat),
            BankWorkingField("DeclarationDate", ftDate), BankWorkingField("ShouldDeclared", ftInteger)};
        t.Indexes = {BankWorkingIndex("BankLinesPaymentIdx", {QStringLiteral("PAYMENTID")}, false)};
        return t;
    }();
    return table;
}

// Creates whichever of the three tables is absent. One that already exists is kept as it is and
// not compared with its definition, so a changed definition takes effect only once the table is
// created anew. With emptyRows false the rows stay, which CopyBankPaymentIntoWorking relies on to
// keep the header.
void PrepareBankPaymentWorkingTables(TDatabase& db, bool emptyRows)
{
    const QString memory = QStringLiteral("memory");
    for (const TTableDef* table : {&BankPaymentHeaderDef(), &BankPaymentItemsDef(), &BankPaymentLinesDef()})
        if (!db.TableExists(memory + QLatin1Char('.') + table->Name))
            CreateTableFromDef(db, *table, memory);
    if (!emptyRows)
        return;
    for (const char* table :
         {BankPaymentWorking::Header, BankPaymentWorking::Items, BankPaymentWorking::Lines})
        db.Execute(QStringLiteral("delete from memory.%1").arg(QLatin1String(table)));
}

// Reads the text and rounds the value to cents. A refused text gives the value 0 together with its
// refusal, so a caller must ask Taken() before treating that 0 as an amount the user typed.
TTypedAmount PaymentTypedAmount(const QString& text, const char* field,
                                const std::function<QString(const QString&)>& translate)
{
    // The amount field's old rule: a lone minus sign is 0.
    if (text.trimmed() == QLatin1String("-"))
        return {};
    TTypedAmount typed = ReadTypedAmount(text, 0, field, translate);
    const double cents = typed.Taken() ? BankPaymentCents(typed.Value) : 0;
    // Something like -0.004 rounds to a zero that can still carry the minus sign, which would then
    // show in the formatted text.
    typed.Value = cents == 0 ? 0.0 : cents; // never -0.00
    return typed;
}

// The typed amounts and the difference in BankPaymentTotals both round through here, so that two
// amounts that look equal on screen also compare as equal.
double BankPaymentCents(double value)
{
    return TData::RoundCents(value);
}

TBankPaymentTotals BankPaymentTotals(const TBankPaymentTotalsInput& in)
{
    const QString totalFormat = QLatin1String(BankPaymentTotalFormat);
    TBankPaymentTotals out;
    out.PrepaymentText = in.PrepaymentText;
    // While the user moves through stored payments nothing is computed: the total repeats the
    // amount's text, the difference shows as zero and the prepayment text is handed back
    // unchanged.
    if (in.Scrolling) {
        out.Difference = FormatFloat(totalFormat, 0);
        out.Total = in.AmountText;
        return out;
    }
    const QString prepaymentFormat = QLatin1String(BankPaymentPrepaymentFormat);
    // An emptied prepayment field is filled with a formatted zero before it is read, so it counts
    // as 0 and is not refused as unreadable.
    if (out.PrepaymentText.trimmed().isEmpty())
        out.PrepaymentText = FormatFloat(prepaymentFormat, 0);
    // A prepayment refused as typed keeps its text for the user to mend and counts nothing meanwhile.
    const TTypedAmount typed = PaymentTypedAmount(out.PrepaymentText, PaymentSaveText::PrepaymentField);
    const double prepayment = typed.Value;
    if (typed.Taken())
        out.PrepaymentText = FormatFloat(prepaymentFormat, prepayment);
    const double covered = in.OpenItems + in.AccountLines + prepayment;
    out.Total = FormatFloat(totalFormat, covered);
    // With the amount field disabled or no amount entered there is nothing to compare with, and
    // the difference keeps its initial value.
    if (in.AmountEnabled && in.Summa) {
        const double target = in.Vendor ? -covered : covered;
        // Each side is rounded before subtracting. Sums of binary fractions such as 0.1 + 0.2
        // would otherwise differ from 0.30 by a tiny remainder, and a balanced payment would
        // appear unbalanced.
        out.AmountDifference = BankPaymentCents(target) - BankPaymentCents(*in.Summa);
    }
    out.Difference = FormatFloat(totalFormat, out.AmountDifference);
    return out;
}

// Sums all rows of each table, whether or not an item is ticked; an unticked item therefore has to
// carry 0 or NULL in SUMMA. COALESCE makes an empty table count as 0.
TBankPaymentSums WorkingBankPaymentSums(TDatabase& db)
{
    TBankPaymentSums sums;
    sums.OpenItems =
        db.ExecuteScalar(QStringLiteral("select COALESCE(SUM(SUMMA), 0) from memory.TEMP_PAYMENTDETAILSB"))
            .toDouble();
    sums.AccountLines =
        db.ExecuteScalar(QStringLiteral("select COALESCE(SUM(summa), 0) from memory.TEMP_WITHB")).toDouble();
    return sums;
}

// Chooses the account in three steps: the last used one, then that of the payment on screen, then
// the first active one in the list. The currency decides whether a last used account is known, not
// the bank id. If no step finds anything, the last used bank id is returned with currency 0.
TBankAndCurrency NewBankPaymentAccount(TDatabase& db, const TNewBankPaymentSource& source)
{
    TBankAndCurrency chosen{source.LastUsedBankId, source.LastUsedCurrency};
    if (source.LastUsedCurrency != 0)
        return chosen;
    // The pair holds the bank id first and the currency second. It is taken as it stands, even
    // when its currency is 0.
    if (source.ShownPayment) {
        chosen.BankId = source.ShownPayment->first;
        chosen.CurrencyId = source.ShownPayment->second;
        return chosen;
    }
    // The first active account; row 1 without a name is the templates' empty placeholder.
    const auto rows = db.ExecuteRows(QStringLiteral(
        "select ID, CURRENCYID from BANK where not (ID = 1 and COALESCE(BANKNAME, '') = '') and "
        "COALESCE(ACTIVEIN, 1) = 1 order by ID LIMIT 1"));
    if (!rows.empty()) {
        chosen.BankId = rows.front()[0].toInt();
        chosen.CurrencyId = rows.front()[1].toInt();
    }
    return chosen;
}

// Keeps the date on screen for the next payment, and falls back to today when it is zero, negative
// or cannot be written as a calendar date.
TDateTime NewPaymentDate(TDateTime shown)
{
    if (shown <= 0 || FormatDateTime(QStringLiteral("yyyy-mm-dd"), shown).isEmpty())
        return Date();
    return shown;
}

// Leaves the chosen window with exactly one header row and no items or lines. Whatever was being
// entered in that window is discarded, so unsaved work must be dealt with before the call.
void StartNewBankPayment(TDatabase& db, const TNewBankPaymentHeader& header, TPaymentWindow window)
{
    QString table = QLatin1String(BankPaymentWorking::Header);
    if (window == TPaymentWindow::Bank) {
        PrepareBankPaymentWorkingTables(db, true);
    } else {
        // The cash window has its own three tables. Those already present are emptied and the
        // missing ones created, so both branches end in the same state.
        table = CashPaymentHeaderDef().Name;
        for (const TTableDef* def :
             {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()}) {
            const QString name = QStringLiteral("memory.") + def->Name;
            if (db.TableExists(name))
                db.Execute(QStringLiteral("delete from ") + name);
            else
                CreateTableFromDef(db, *def, QStringLiteral("memory"));
        }
    }
    // One statement serves both windows, so the bank and the cash header must both have the
    // columns named here. The rate starts at 1, and the columns left out, such as SUMMA and
    // PARTNERID, are not given a value.
    db.Execute(QStringLiteral("insert into memory.%1 (BANKID, CASHID, CURRENCYID, DATE, PERIODID, ISDELETED, "
                              "CURRENCYRATE) values (?, ?, ?, ?, ?, 0, 1)")
                   .arg(table),
               {header.Account.BankId, header.CashId, header.Account.CurrencyId,
                TData::DateToSql(header.Date), header.PeriodId});
}

// Copies a stored payment's settlements, already ticked, together with their open items. An id in
// PAIDID may exist in both PAID and PAID2, so both are joined and MODULEID decides: 'T' reads
// PAID2, anything else PAID. The outer joins keep a line whose open item is gone; outside tax
// lines, one without number and document date gets the archive mark 'X'. Zero amounts, account
// lines and lines without a module are passed over. With oldPaid, a column and its value are
// inserted at matching places in the two lists, and both must move together if the order changes.
void CopyStoredSettlementLines(TDatabase& db, int paymentId, const QString& workingTable, bool oldPaid)
{
    // Amounts swap their places: the working SUMMA is in the payment currency, SUMMACURRENCY in the
    // base currency.
    db.Execute(
        QStringLiteral(
            "insert into %1 (TAXENTRY, PAYMENTID, ID, INVOICEID, DESCRIPTION, "
            "ACCOUNTID, QUANTITY, PRICE, SUMMA, SUMMACURRENCY, PAIDID, MODULEID, OK, PARTNERID, OLD_SUM, "
            "%2OLD_TOTALPAID, TOTALSUM, NR, DEADLINE, DEADLINE2, DOCDATE, currencyid, Arhiivis, "
            "Arhiivismakstud) "
            "select d.TAXENTRY, d.PAYMENTID, d.ID, d.INVOICEID, d.DESCRIPTION, d.ACCOUNTID, d.QUANTITY, "
            "d.PRICE, d.SUMMACURRENCY, d.SUMMA, d.PAIDID, d.MODULEID, 'X', d.PARTNERID, d.SUMMACURRENCY, "
            "%3"
            "CASE WHEN d.MODULEID = 'T' THEN t.PAID ELSE p.PAID END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.TOTALSUM ELSE p.TOTALSUM END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.BILLNR ELSE p.BILLNR END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.DEADLINE ELSE p.DEADLINE END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.DEADLINE ELSE p.DEADLINE END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.DOCDATE ELSE p.DOCDATE END, "
            "CASE WHEN d.MODULEID = 'T' THEN t.CURRENCYID ELSE p.CURRENCYID END, "
            "CASE WHEN d.MODULEID = 'T' THEN NULL WHEN COALESCE(p.BILLNR, '') = '' and p.DOCDATE IS NULL "
            "THEN 'X' "
            "ELSE '-' END, (select MAX(a.PAID) from PAID_ARCHIVE a where a.ID = d.PAIDID) "
            "from PAYMENTDETAILS d left outer join PAID p on p.ID = d.PAIDID "
            "left outer join PAID2 t on t.ID = d.PAIDID "
            "where d.PAYMENTID = ? and d.SUMMA <> 0 and COALESCE(d.ACCOUNTID, 0) = 0 and "
            "COALESCE(d.MODULEID, '') <> '' order by d.ID")
            .arg(workingTable, oldPaid ? QStringLiteral("OLD_PAID, ") : QString(),
                 oldPaid ? QStringLiteral("COALESCE(d.SUMMA, 0), ") : QString()),
        {paymentId});
}

namespace {

// The copy of a stored payment into the emptied working tables (the header, then the settlements
// with their open items from PAID, or PAID2 for tax accounts, then the account lines). False when
// the payment is not a stored bank payment.
bool CopyBankPaymentToWorking(TDatabase& db, int paymentId, const TLocalization& localization,
                              const std::function<QString(const QString&)>& translate)
{
    // The statements below only append, so rows left from a previous payment would mix with this
    // one.
    PrepareBankPaymentWorkingTables(db, true);
    // The condition again asks for a bank payment that is not deleted, because the payment can
    // change between the caller's check and this copy. The number of rows copied tells whether it
    // was still there.
    const int copied = db.Execute(
        QStringLiteral("insert into memory.TEMP_PAYMENTSB (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                       "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                       "COMMENT) select BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                       "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, COMMENT "
                       "from PAYMENTS where ID = ? and COALESCE(CASHID, 0) = 0 and "
                       "COALESCE(ISDELETED, 0) = 0"),
        {paymentId});
    // The working tables have already been emptied at this point, so the editor holds nothing
    // after a false answer.
    if (copied == 0)
        return false;
    // The lines come with what this payment settled and the items' open amounts, as the cash copy's
    // do: an amount typed on them is checked against those.
    CopyStoredSettlementLines(db, paymentId, QStringLiteral("memory.TEMP_PAYMENTDETAILSB"), true);
    // Has to follow the copy, as it works on the rows just put into the items table.
    ShowCopiedSettlementLines(db, paymentId, QStringLiteral("memory.TEMP_PAYMENTDETAILSB"), localization,
                              translate);
    // Account lines are those with an account, the counterpart of the settlement copy, which takes
    // lines without one. The stored SUMMA fills both amount columns, and FIRSTID also goes into
    // REALID. The stored id is kept in ID, while AUTOINC numbers the rows anew.
    db.Execute(
        QStringLiteral("insert into memory.TEMP_WITHB (PAYMENTID, ID, INVOICEID, DESCRIPTION, ACCOUNTID, "
                       "PRICE, summa, SUMMACURRENCY, QUANTITY, DIVISIONID, DeclarationDate, ShouldDeclared, "
                       "FIRSTID, REALID, PROJECTSUM, EXPENSESUM) select PAYMENTID, ID, INVOICEID, "
                       "DESCRIPTION, ACCOUNTID, PRICE, SUMMA, SUMMA, QUANTITY, DIVISIONID, DeclarationDate, "
                       "ShouldDeclared, FIRSTID, FIRSTID, PROJECTSUM, EXPENSESUM from PAYMENTDETAILS "
                       "where PAYMENTID = ? and COALESCE(ACCOUNTID, 0) <> 0 order by ID"),
        {paymentId});
    return true;
}

} // namespace

// Opens a stored payment for editing in either window, with the copying itself passed in by the
// caller. The lock is still held on return only when the answer is Started; the caller then has to
// release it when editing ends. On Locked the copy has not run, so the working tables still hold
// what they held before.
TBankPaymentEditOutcome StartPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                         const QString& user, TPaymentWindow window,
                                         const std::function<bool()>& copy)
{
    // A payment belongs to the bank window when it has no CASHID, and to the cash window when it
    // has no BANKID. NULL and 0 both mean none.
    const QString side = window == TPaymentWindow::Bank ? QStringLiteral("COALESCE(CASHID, 0) = 0")
                                                        : QStringLiteral("COALESCE(BANKID, 0) = 0");
    const bool stored =
        db.ExecuteScalar(
              QStringLiteral(
                  "select COUNT(*) from PAYMENTS where ID = ? and %1 and COALESCE(ISDELETED, 0) = 0")
                  .arg(side),
              {paymentId})
            .toInt() > 0;
    if (!stored)
        return TBankPaymentEditOutcome::Deleted;
    // Taken only after the payment was found, so a deleted payment leaves no lock behind, and
    // before copying, so that the rows are read under the lock.
    if (!lock.Lock(paymentId, user))
        return TBankPaymentEditOutcome::Locked;
    try {
        // The payment can disappear between the first check and the copy; that is reported the
        // same way as one that was missing from the start.
        if (!copy()) {
            lock.Release();
            return TBankPaymentEditOutcome::Deleted;
        }
    } catch (...) {
        // Without this a failed copy would leave the payment locked although nobody is editing it.
        // The error itself goes on to the caller.
        lock.Release();
        throw;
    }
    return TBankPaymentEditOutcome::Started;
}

// The copy captures its arguments by reference, which holds because StartPaymentEdit runs it
// before returning and does not keep it.
TBankPaymentEditOutcome StartBankPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                             const QString& user, const TLocalization& localization,
                                             const std::function<QString(const QString&)>& translate)
{
    return StartPaymentEdit(db, lock, paymentId, user, TPaymentWindow::Bank,
                            [&] { return CopyBankPaymentToWorking(db, paymentId, localization, translate); });
}

// The end is exclusive: a payment dated 31 December 2010 is still checked, one dated 1 January
// 2011 is not.
TDateTime PaymentArchiveCheckEnd()
{
    return EncodeDate(2011, 1, 1);
}

// Looks for settled invoices whose open item can no longer be found. The outer join yields no
// DOCDATE when the PAID row is gone, and that is what is counted; a row that exists without a date
// counts as well. Tax lines are excluded because their ids point into PAID2, and lines without an
// invoice are not considered.
bool PaymentSettlesArchivedItem(TDatabase& db, int paymentId, TDateTime paymentDate)
{
    if (paymentDate >= PaymentArchiveCheckEnd())
        return false;
    const int gone =
        db.ExecuteScalar(QStringLiteral("select count(*) from PAYMENTDETAILS d left outer join PAID p on "
                                        "p.ID = d.PAIDID where d.PAYMENTID = ? and d.SUMMA <> 0 and "
                                        "COALESCE(d.ACCOUNTID, 0) = 0 and COALESCE(d.MODULEID, '') <> '' and "
                                        "d.MODULEID <> 'T' and p.DOCDATE IS NULL and "
                                        "COALESCE(d.INVOICEID, 0) <> 0"),
                         {paymentId})
            .toInt();
    // A missing item is put down to archiving only if the company has at least one row in
    // ARCHIVES. That table is not queried when no item is missing.
    return gone > 0 && db.ExecuteScalar(QStringLiteral("select count(*) from ARCHIVES")).toInt() > 0;
}

// Answers debits minus credits of one account up to and including the date. Entries whose batch
// carries a METADATAID are left out, and so are entries without a batch, since the date condition
// cannot hold for them. An account without entries gives 0, because the sums come back as NULL.
double BankAccountBalance(TDatabase& db, const TBankBalanceQuery& q)
{
    // An account in the base currency valid on that date is summed in base amounts. Any other is
    // summed in its own currency's amounts, and then only over entries in that currency.
    const bool inCurrency = q.CurrencyId != q.BaseCurrencyOfDate;
    const QString sums = inCurrency ? QStringLiteral("SUM(e.DEBITCURRENCY), SUM(e.CREDITCURRENCY)")
                                    : QStringLiteral("SUM(e.DEBIT), SUM(e.CREDIT)");
    QString where = QStringLiteral(" from ENTRIES e left outer join BATCHES b on b.ID = e.BATCHID "
                                   "where e.ACCOUNTID = :ACCOUNT");
    QVariantList values;
    if (inCurrency)
        where += QStringLiteral(" and e.CURRENCYID = :CURRENCY");
    const QString noMetadata = QStringLiteral(" and (b.METADATAID IS NULL or b.METADATAID = 0)");
    const QString day = TData::DateToSql(q.Date);
    const QString euroDay = TData::DateToSql(q.EuroDate);
    // Values are matched by position, so they must follow the order of the placeholders in the
    // text: the account, then the currency if it is asked for, then whatever the branch adds.
    auto bind = [&](QVariantList v) {
        v.prepend(q.AccountId);
        if (inCurrency)
            v.insert(1, q.CurrencyId);
        return v;
    };
    const bool estonia = q.Country == QLatin1String("EE");
    if (!estonia) {
        const auto rows = db.ExecuteRows(QStringLiteral("select ") + sums + where +
                                             QStringLiteral(" and b.DATE <= :DAY") + noMetadata,
                                         bind({day}));
        // Sums without grouping return one row even when nothing matches, so the first row can be
        // read without a test.
        return rows.front()[0].toDouble() - rows.front()[1].toDouble();
    }
    if (q.Date >= q.EuroDate) {
        // The new base currency sees the entries since the changeover and the older ones booked in
        // it at rate 1.
        const bool newBase = q.CurrencyId == q.BaseCurrencyOnEuro;
        // For the new base currency, an entry before the changeover counts only through the second
        // alternative, at rate 1; that is why the first one gets a lower date limit. For another
        // foreign currency the second alternative cannot match, as the condition on the account's
        // currency already rules it out, and the date limit alone decides.
        QString sql = QStringLiteral("select ") + sums + where + QStringLiteral(" and ((b.DATE <= :DAY");
        QVariantList v{day};
        if (newBase) {
            sql += QStringLiteral(" and b.DATE >= :EURO");
            v << euroDay;
        }
        sql += QStringLiteral(") or (e.CURRENCYRATE = 1 and e.CURRENCYID = :NEWBASE and b.DATE < :EURO2))") +
               noMetadata;
        // Follows the optional changeover day added above. That day is bound a second time under
        // its own placeholder, EURO2.
        v << q.BaseCurrencyOnEuro << euroDay;
        const auto rows = db.ExecuteRows(sql, bind(v));
        return rows.front()[0].toDouble() - rows.front()[1].toDouble();
    }
    // Before the changeover: the entries booked in the later base currency at rate 1 are left out,
    // by currency and rate groups in a memory table.
    const QString workName = q.WorkTable.isEmpty() ? QLatin1String(BankBalanceWorkTable) : q.WorkTable;
    const QString work = QStringLiteral("memory.") + workName;
    // Starts from a new table, so rows left by an earlier run cannot enter the sums.
    db.Execute(QStringLiteral("drop table if exists ") + work);
    TTableDef t;
    t.Name = workName;
    t.Fields = {BankWorkingField("DEBIT", ftFloat), BankWorkingField("CREDIT", ftFloat),
                BankWorkingField("CURRENCYRATE", ftFloat), BankWorkingField("CURRENCYID", ftInteger)};
    CreateTableFromDef(db, t, QStringLiteral("memory"));
    double balance = 0;
    try {
        // Grouping by currency and rate keeps the two values the next query filters on, while
        // reducing the journal to a few rows.
        db.Execute(QStringLiteral("insert into ") + work +
                       QStringLiteral(" (DEBIT, CREDIT, CURRENCYRATE, CURRENCYID) select ") + sums +
                       QStringLiteral(", e.CURRENCYRATE, e.CURRENCYID") + where +
                       QStringLiteral(" and b.DATE <= :DAY") + noMetadata +
                       QStringLiteral(" group by e.CURRENCYID, e.CURRENCYRATE"),
                   bind({day}));
        const auto rows =
            db.ExecuteRows(QStringLiteral("select SUM(DEBIT), SUM(CREDIT) from ") + work +
                               QStringLiteral(" where not (CURRENCYRATE = 1 and CURRENCYID = ?)"),
                           {q.BaseCurrencyOnEuro});
        balance = rows.front()[0].toDouble() - rows.front()[1].toDouble();
    } catch (...) {
        // The table is removed on failure too, and the original error is passed on.
        db.Execute(QStringLiteral("drop table if exists ") + work);
        throw;
    }
    db.Execute(QStringLiteral("drop table if exists ") + work);
    return balance;
}

// Tells how much the payment on screen changes the stored balance. A saved payment is already in
// the balance with its starting amount, so only the change counts: opened at 100 and now 130 gives
// 30. A new payment, or one moved to another account, is not in that account's balance yet and
// counts in full, here 130.
double BankBalanceAdjustment(bool editing, std::optional<double> summa, bool newUnsaved, bool bankChanged,
                             double editStartAmount)
{
    if (!editing || !summa)
        return 0;
    if (newUnsaved || bankChanged)
        return *summa;
    return *summa - editStartAmount;
}

// Gives the transaction's label and whether it was imported, or nothing when the payment has no
// batch or the batch is gone. Code "AB" with number 12 reads "AB - 12"; without a transaction code
// the label begins with the separator.
std::optional<TBankPaymentBatchInfo> BankPaymentBatchInfo(TDatabase& db, int batchId)
{
    if (batchId == 0)
        return std::nullopt;
    const auto rows =
        db.ExecuteRows(QStringLiteral("select c.CODE, b.NR, b.IMPORTED from BATCHES b left outer "
                                      "join BATCHCODES c on b.BATCHCODEID = c.ID where b.ID = ?"),
                       {batchId});
    if (rows.empty())
        return std::nullopt;
    return TBankPaymentBatchInfo{rows.front()[0].toString() + QStringLiteral(" - ") +
                                     rows.front()[1].toString(),
                                 rows.front()[2].toInt() == 1};
}

// Goes back one year and to the first of the month: 15 March 2024 gives 1 March 2023. Using day 1
// also keeps 29 February from turning into a day the previous year does not have.
TDateTime BankPaymentCopyListStart(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return EncodeDate(year - 1, month, 1);
}

// Offers the payments that have at least one account line, newest first, with both end dates
// included; a payment that only settles invoices is not listed. The outer joins keep payments
// without a partner or currency record. The two values must stay in the order first day, last day.
TBankPaymentListQuery BankPaymentCopyListQuery(TDateTime date, bool bankMode)
{
    // One row per payment however many account lines it has.
    return {
        QStringLiteral("select p.ID, p.DATE, p.DOCNO, p.PARTNERID, p.BANKID, p.CASHID, c.Company as "
                       "PARTNERNAME, c.RelationType as RELATIONTYPE, p.CURRENCYID, cu.CODE as CURRENCYNAME, "
                       "p.CURRENCYRATE, p.SUMMA from PAYMENTS p "
                       "left outer join CONTACTS c on c.AutoInc = p.PARTNERID "
                       "left outer join CURRENCIES cu on cu.ID = p.CURRENCYID "
                       "where p.DATE >= :FIRSTDAY and p.DATE <= :LASTDAY and exists (select 1 from "
                       "PAYMENTDETAILS d where d.PAYMENTID = p.ID and d.ACCOUNTID > 0) and ") +
            (bankMode ? QStringLiteral("COALESCE(p.BANKID, 0) <> 0")
                      : QStringLiteral("COALESCE(p.BANKID, 0) = 0")) +
            QStringLiteral(" order by p.DATE desc, p.ID desc"),
        {TData::DateToSql(BankPaymentCopyListStart(date)), TData::DateToSql(date)}};
}

// Fills the payment being entered from another one and answers the number of account lines copied.
// It updates the header and does not insert one, so a header row must already be there. Offered
// items already in the working table are not touched.
int CopyBankPaymentIntoWorking(TDatabase& db, const TBankPaymentCopySelection& chosen, TDateTime date)
{
    PrepareBankPaymentWorkingTables(db, false);
    // The bank account follows the chosen payment only when the currency changes with it.
    db.Execute(
        QStringLiteral("update memory.TEMP_PAYMENTSB set BANKID = CASE WHEN CURRENCYID IS DISTINCT FROM ? "
                       "THEN ? ELSE BANKID END, SUMMA = 0, CURRENCYID = ?, CURRENCYRATE = ?, PARTNERID = ?, "
                       "DATE = ?"),
        {chosen.CurrencyId, chosen.BankId, chosen.CurrencyId, chosen.CurrencyRate, chosen.PartnerId,
         TData::DateToSql(date)});
    db.Execute(QStringLiteral("delete from memory.TEMP_WITHB"));
    // Only description, account, price and department are taken over. Quantity, amounts and splits
    // start at 0, so the copied lines add nothing to the total until they are filled in.
    return db.Execute(
        QStringLiteral("insert into memory.TEMP_WITHB (QUANTITY, summa, SUMMACURRENCY, INVOICEID, "
                       "PROJECTSUM, EXPENSESUM, DESCRIPTION, ACCOUNTID, PRICE, DIVISIONID) "
                       "select 0, 0, 0, 0, 0, 0, DESCRIPTION, ACCOUNTID, PRICE, DIVISIONID from "
                       "PAYMENTDETAILS where PAYMENTID = ? and ACCOUNTID > 0 order by ID"),
        {chosen.Id});
}

// Conversion applies only when the currency differs from the base currency. An amount already in
// the base currency ignores the rate and is just rounded to 0.01.
double BankPaymentCalcCurrency(const TLocalization& localization, TDateTime date, int currencyId,
                               int baseCurrencyId, double rate, double amount)
{
    if (currencyId != baseCurrencyId)
        return localization.ConvertCurrency(1, date, rate, amount);
    return TData::RoundToStep(amount, 0.01);
}

namespace {

// A factor as the line takes it, or nothing when it is refused.
std::optional<double> BankLineFactor(double value, double other)
{
    // Both the factor and its product with the other one are limited, regardless of sign: a
    // quantity of 20,000 passes at price 100 but is refused at price 100,000, where the product
    // would be 2,000,000,000.
    if (!std::isfinite(value) || std::fabs(value) > 100000000 || std::fabs(value * other) > 999999999.99)
        return std::nullopt;
    return value;
}

} // namespace

// A refused quantity becomes 0, not the nearest allowed value. Negative quantities within the
// limits are kept.
double BankLineQuantityOf(double typed, double price)
{
    return BankLineFactor(typed, price).value_or(0);
}

// Follows the same limits as the quantity, but a negative price becomes 0 as well; the sign of a
// line can therefore come only from its quantity.
double BankLinePriceOf(double typed, double quantity)
{
    const double price = BankLineFactor(typed, quantity).value_or(0);
    return price < 0 ? 0 : price;
}

double BankLineAmount(double quantity, double price)
{
    // The size is tested before rounding, so a product that is not finite or is too large gives 0
    // and does not reach RoundMoney.
    const double amount = quantity * price;
    if (!std::isfinite(amount) || std::fabs(amount) > 9e13)
        return 0;
    return RoundMoney(amount);
}

// Adds a line with quantity 1 and price 0 and answers its key. The texts are cut to the widths of
// their columns, 100 and 32 characters.
int AppendWorkingBankLine(TDatabase& db, int paymentId, const QString& comment,
                          const QString& currentDescription, const QString& machineId)
{
    // Counted before the insert, because afterwards the table would no longer be empty and the
    // payment's comment would not be used for the first line.
    const bool first =
        db.ExecuteScalar(QStringLiteral("select count(*) from memory.TEMP_WITHB")).toInt() == 0;
    db.Execute(QStringLiteral(
                   "insert into memory.TEMP_WITHB (PAYMENTID, ACCOUNTID, INVOICEID, QUANTITY, PRICE, "
                   "summa, PROJECTSUM, EXPENSESUM, DESCRIPTION, USERID, REALID) values (?, 0, 0, 1, 0, 0, "
                   "0, 0, ?, ?, 0)"),
               {paymentId, (first ? comment : currentDescription).left(100), machineId.left(32)});
    // Must directly follow the insert, since another insert on the same connection would change
    // the answer.
    return int(db.LastInsertId());
}

// A line gets the payment date and the mark 1 only when its account has a nonzero DeclaredBy. No
// account, an unknown one or an empty rule gives the default values.
TBankLineDeclaration BankLineDeclaration(TDatabase& db, int accountId, TDateTime paymentDate)
{
    if (accountId == 0)
        return {};
    const int rule =
        db.ExecuteScalar(QStringLiteral("select DeclaredBy from ACCOUNTS where ID = ?"), {accountId}).toInt();
    if (rule == 0)
        return {};
    return {paymentDate, 1};
}

// Looks only at ticked items and at strictly later days: an item dated on the payment day does not
// count, nor does one without a date.
bool WorkingItemsDatedAfter(TDatabase& db, TDateTime date)
{
    return db.ExecuteScalar(QStringLiteral("select COUNT(*) from memory.TEMP_PAYMENTDETAILSB "
                                           "where OK = 'X' and DOCDATE > ?"),
                            {TData::DateToSql(date)})
               .toInt() > 0;
}

// Chooses the sign for a split of a line. With a base amount of 50 and a nonzero payment, a
// customer's project split is 50 and the expense split -50; for a vendor both signs are reversed.
// While the payment amount is 0 the result is -50 in every case.
double BankLineSplitAmount(double baseAmount, double paymentSumma, bool vendor, bool projects)
{
    if (paymentSumma == 0)
        return -baseAmount;
    if (projects)
        return vendor ? -baseAmount : baseAmount;
    return vendor ? baseAmount : -baseAmount;
}

// Tests each line and each of the two columns separately, so splits of opposite sign cannot cancel
// out and go unnoticed.
bool WorkingBankLinesSplit(TDatabase& db)
{
    return db.ExecuteScalar(QStringLiteral("select COUNT(*) from memory.TEMP_WITHB where "
                                           "COALESCE(PROJECTSUM, 0) <> 0 or COALESCE(EXPENSESUM, 0) <> 0"))
               .toInt() > 0;
}
