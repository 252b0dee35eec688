/*
 * Makes sales invoices from recurring contracts. ReadGeneratorPreview lists the due contracts,
 * GeneratorFooter totals the ticked ones, and GenerateInvoices passes them one by one to a single
 * TInvoiceGeneratorRun. Its Invoice method opens a transaction, checks the contract again, lets
 * WriteInvoice store and post the invoice, moves the contract's dates and commits. A contract is
 * skipped either through the skip argument or by an EInvoiceRefused thrown on the way; any other
 * Exception ends the loop. The entry counter is the state that passes from one contract to the
 * next.
 */
#include "mailing/uInvoiceGenerator.h"

#include "app/uBankNumbers.h"
#include "app/uCodeRegisters.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "documents/sales/uInvoicePosting.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceSplits.h"
#include "documents/sales/uInvoiceStock.h"
#include "documents/uDocumentSave.h"
#include "ledger/uNumberSeries.h"
#include "ledger/uWriteClaims.h"
#include "mailing/uContractDates.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <optional>

namespace {

// A contract that is not invoiced as it stands; the run goes on.
struct TGeneratorSkip {
    // Already translated, ready for the closing message.
    QString Reason;
};

// One object serves a whole run, since the entry counter lives in it. It keeps references to the
// database and the context, so both must outlive it.
class TInvoiceGeneratorRun {
public:
    TInvoiceGeneratorRun(TDatabase& db, const TGeneratorContext& context) : FDb(db), FContext(context) {}
    // One contract in its own unit; the invoice's id, or nothing when it was skipped (Skip set).
    std::optional<int> Invoice(const TGeneratorRow& row, std::optional<TGeneratorSkip>& skip);

    QString T(const char* text) const
    {
        return FContext.Translate ? FContext.Translate(QLatin1String(text)) : QLatin1String(text);
    }

private:
    int WriteInvoice(const TGeneratorRow& row, const QVariantList& contract);

    TDatabase& FDb;
    const TGeneratorContext& FContext;
    int FEntryCounter = 0; // the run's entry numbers go on from one batch to the next
};

// The contract's columns read under the claim.
enum TGeneratorColumn {
    // These names index the row selected in Invoice and follow the order of its select list. A
    // column added in the middle there needs its name at the same place here, or the later ones
    // read the wrong values.
    GcNextIssue,
    GcNextPayment,
    GcPartner,
    GcDivision,
    GcProject,
    GcCurrency,
    GcRate,
    GcRound,
    GcRoundSum,
    GcTaxSum,
    GcTotal,
    GcUser,
    GcVatBound,
    GcComment1,
    GcComment2,
    GcRecurrence,
    GcTurnAround,
    GcPaymentDay,
    GcECondition
};

std::optional<int> TInvoiceGeneratorRun::Invoice(const TGeneratorRow& row,
                                                 std::optional<TGeneratorSkip>& skip)
{
    // Both early returns and any exception leave before Commit, which undoes what was written for
    // this contract.
    TTransaction unit(FDb);
    // The claims in their order: the contract and the invoices (the number and the duplicate checks
    // are read under them), the open items, the journal; the counter's claim comes with the number.
    FDb.ClaimWrites(QStringLiteral("CONTRACTS"));
    FDb.ClaimWrites(QStringLiteral("INVOICES"));
    FDb.ClaimWrites(QLatin1String(OpenItemsClaim));
    FDb.ClaimWrites(QStringLiteral("BATCHES"));
    // Read after the claims, so the invoice gets the contract's present sums and texts. From the
    // preview row only the id, the issue date and the customer's name go into the writing.
    const auto rows = FDb.ExecuteRows(
        QStringLiteral(
            "select NextIssueDate, NextPaymentDate, PartnerID, DivisionID, ProjectID, CurrencyID, "
            "CurrencyRate, Round, RoundSum, TaxSum, TotalSum, UserName, Vat_Tax_Bound, Comment1, "
            "Comment2, Recurrence, TurnAround, PaymentDay, ECondition1 from CONTRACTS where ID = ?"),
        {row.ContractId});
    // The date the user saw is the key of the check. If the preview showed 1 March and another run
    // has since moved the contract to 1 April, the dates differ and it is skipped; a deleted
    // contract gives no row and the same reason.
    const TDateTime date = DateOf(row.NextIssueDate);
    if (rows.empty() || ContractStoredDate(rows.front()[GcNextIssue]) != date) {
        skip = TGeneratorSkip{T(InvoiceGeneratorText::NoLongerDue)};
        return std::nullopt;
    }
    // Catches a contract whose date was set back after it was invoiced: the dates then agree, but
    // the invoice is there. The query sets no condition on ISDELETED, so a row marked that way
    // counts too.
    if (FDb.ExecuteScalar(QStringLiteral("select ID from INVOICES where CONTRACTID = ? and DOCDATE = ?"),
                          {row.ContractId, DateToIsoText(date)})
            .isValid()) {
        skip = TGeneratorSkip{T(InvoiceGeneratorText::AlreadyInvoiced)};
        return std::nullopt;
    }
    const int invoiceId = WriteInvoice(row, rows.front());
    // The contract moves on by one recurrence.
    const QVariantList& c = rows.front();
    // Counted from the invoiced date, not from today, so a contract several periods behind
    // advances one period at a time. The payment date follows from the new issue date.
    const TDateTime next = GetNextIssueDate(c[GcRecurrence].toInt(), date);
    const TDateTime pay = GetPaymentDate(c[GcPaymentDay].toInt(), next);
    // LastIssueDate is assigned from the old NextIssueDate, the date just invoiced, before that
    // column gets its new value.
    FDb.Execute(QStringLiteral("update CONTRACTS set LastIssueDate = NextIssueDate, NextIssueDate = ?, "
                               "NextPaymentDate = ? where ID = ?"),
                {DateToIsoText(next), DateToIsoText(pay), row.ContractId});
    // The invoice and the moved dates are committed together; an invoice without the move would
    // leave the contract due on the same date.
    unit.Commit();
    return invoiceId;
}

// Stores the invoice with its open item, lines, project shares and journal batch and returns its
// id. It relies on the caller's claims and transaction: it commits nothing, and it refuses by
// throwing EInvoiceRefused, so whatever was written up to then goes with the caller's rollback.
int TInvoiceGeneratorRun::WriteInvoice(const TGeneratorRow& row, const QVariantList& c)
{
    const TDateTime date = DateOf(row.NextIssueDate);
    // Checked before a number is taken from the series.
    if (!IsDateInOpenPeriod(FDb, date))
        throw EInvoiceRefused(T(InvoicePostingText::NoYear));
    // The contract's user name is copied into INVOICES.USERNAME, so it is checked against that
    // column first. An empty answer means it fits.
    const QString userRefused =
        CheckColumnText(u"INVOICES", u"USERNAME", T("Issued By"), c[GcUser].toString());
    if (!userRefused.isEmpty())
        throw EInvoiceRefused(userRefused);

    // A contract without a division reads as 0, which is used in three ways below: the number is
    // taken with 0, the invoice is stored under division 1, and the reference number gets no
    // division digits.
    const int contractDivision = c[GcDivision].toInt();
    const TDocumentNumber number = TakeDocumentNumber(FDb, TNumberSeries::Invoice, contractDivision);
    // A number another invoice of the year holds is refused, as the invoice save refuses it.
    if (DocumentNumberTaken(FDb, InvoiceDocumentTables, date, number.Text, std::nullopt, 0))
        throw EInvoiceRefused(T(InvoiceSaveText::DuplicateNumber));
    // NR is kept apart from the printed number in BILLNR. A taken NR is simply replaced by the
    // next one, while a taken printed number refuses the invoice above.
    int nr = int(number.Counter);
    if (InvoiceRowNrTaken(FDb, 0, nr, date))
        nr = NextInvoiceRowNr(FDb, 0, date);

    const auto customerRows = FDb.ExecuteRows(
        QStringLiteral("select C.REFERENCENR, C.Address1, C.Address2, C.ZIP, C.City, C.State, C.Country_id, "
                       "K.Value1, C.Custom9 from CONTACTS C left join COMBO K on K.AutoInc = C.Country_id "
                       "where C.AutoInc = ?"),
        {c[GcPartner].toInt()});
    // A missing customer becomes nine null values, one for each selected column, so the indexes
    // below stay valid; keep the count in step with the select list.
    const QVariantList customer = customerRows.empty() ? QVariantList(9) : customerRows.front();
    const QString crlf = QStringLiteral("\r\n");
    // Two lines, street and then postcode, city and state. An empty part still leaves its
    // separating blank.
    QString address = customer[1].toString().trimmed() + QLatin1Char(' ') + customer[2].toString().trimmed() +
                      crlf + customer[3].toString().trimmed() + QLatin1Char(' ') +
                      customer[4].toString().trimmed() + QLatin1Char(' ') + customer[5].toString().trimmed() +
                      crlf;
    // The country line is added only for a customer from another country than the company's: with
    // company country 1, a customer of country 1 gets none and one of country 2 does. A setting
    // that is no whole number counts as 0, which is also what a customer without a country reads
    // as.
    bool countryOk = false;
    const int companyCountry =
        GetUserSetting(FDb, QStringLiteral("company-country_id")).trimmed().toInt(&countryOk);
    if (customer[6].toInt() != (countryOk ? companyCountry : 0))
        address += customer[7].toString().trimmed() + crlf;
    // The customer's own rate wins even when it is 0; only a null falls back to the setting. That
    // is typed text, so a decimal comma is accepted (\"0,5\" reads as 0.5), and text that is no
    // number gives 0.
    double fine = 0;
    if (!customer[8].isNull()) {
        fine = customer[8].toDouble();
    } else {
        bool ok = false;
        const double typed = GetUserSetting(FDb, QStringLiteral("default-fine"))
                                 .trimmed()
                                 .replace(QLatin1Char(','), QLatin1Char('.'))
                                 .toDouble(&ok);
        fine = ok ? RoundMoney(typed) : 0;
    }
    // Becomes the first line of COMMENT2MEMO, ahead of the contract's own second comment.
    const QString period = GetPeriodText(c[GcRecurrence].toInt(), c[GcTurnAround].toInt(), date,
                                         T(InvoiceGeneratorText::PeriodWord), FContext.DateText);
    const int division = contractDivision != 0 ? contractDivision : 1;
    const QString reference = GeneratorReferenceNr(
        customer[0].toString(), c[GcDivision].isNull() ? 0 : contractDivision, number.Text);

    // The values are bound by position, with constants in between, so a new column must be added
    // at the same place in all three lists. An unset payment date leaves DEADLINE null, a null
    // rate becomes 1 and null sums become 0. CONTRACTID and DOCDATE together are what Invoice
    // looks up to see that a period has already been invoiced.
    FDb.Execute(QStringLiteral("insert into INVOICES (DOCDATE, TRANSDATE, DEADLINE, NR, BILLNR, REFERENCENR, "
                               "DIVISIONID, PROJECTID, "
                               "PARTNERID, CURRENCYID, CURRENCYRATE, ROUND, ROUNDSUM, TAXSUM, TOTALSUM, "
                               "USERNAME, VAT_TAX_BOUND, "
                               "ADDRESS, CASHPAYMENT, CASHID, SALESPROFIT, DELIVERYTYPEID, "
                               "INVENTORYINCOMPLETE, MODELTOTAL, FINE, "
                               "COMMENT1MEMO, COMMENT2MEMO, CONTRACTID, ECONDITION, BATCHID, ISDELETED) "
                               "values (?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, 0, 0, '-', ?, ?, ?, ?, ?, ?, 1, 0)"),
                {DateToIsoText(date),
                 DateToIsoText(date),
                 ContractDateSet(ContractStoredDate(c[GcNextPayment]))
                     ? QVariant(DateToIsoText(ContractStoredDate(c[GcNextPayment])))
                     : QVariant(),
                 nr,
                 number.Text,
                 reference,
                 division,
                 c[GcProject],
                 c[GcPartner],
                 c[GcCurrency],
                 c[GcRate].isNull() ? QVariant(1.0) : c[GcRate],
                 c[GcRound],
                 c[GcRoundSum].isNull() ? QVariant(0.0) : c[GcRoundSum],
                 c[GcTaxSum].isNull() ? QVariant(0.0) : c[GcTaxSum],
                 c[GcTotal].isNull() ? QVariant(0.0) : c[GcTotal],
                 c[GcUser],
                 c[GcVatBound],
                 address,
                 false,
                 fine,
                 c[GcComment1],
                 period + crlf + c[GcComment2].toString(),
                 row.ContractId,
                 c[GcECondition].isNull() ? QVariant(0) : c[GcECondition]});
    // Taken before the next insert, which would change it.
    const int invoiceId = int(FDb.LastInsertId());
    // Copied from the stored invoice instead of bound again, so the open item has the same
    // amounts, number and deadline, with nothing paid yet.
    FDb.Execute(
        QStringLiteral("insert into PAID (INVOICEID, BILLID, BILLNR, DEADLINE, DOCDATE, TOTALSUM, ROUNDSUM, "
                       "TAXSUM, PARTNERID, CURRENCYID, CURRENCYRATE, PAID) select ID, 0, BILLNR, DEADLINE, "
                       "DOCDATE, TOTALSUM, ROUNDSUM, TAXSUM, PARTNERID, CURRENCYID, CURRENCYRATE, 0 from "
                       "INVOICES where ID = ?"),
        {invoiceId});

    // The lines as the contract stores them, and their project shares.
    const bool contractProject = c[GcProject].toInt() != 0;
    // Amounts are copied as stored, not calculated again from quantity and price. TIMESTAMPID, the
    // last column, is not copied to the invoice line; it serves to find the line's project shares.
    for (const QVariantList& l : FDb.ExecuteRows(
             QStringLiteral(
                 "select ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, LTAXSUM, ACCOUNTID, DESCRIPTION, "
                 "DIVISIONID, ENTRYID, PROJECTSUM, EXPENSESUM, ITEMSTOCKACCOUNTID, ARTICLETYPEID, "
                 "HIDENLINENO, ALERATE, ALESUM, LTAX, LTOTAL, TIMESTAMPID from CONTRACTDETAILS where "
                 "CONTRACTID = ? order by HIDENLINENO, ID"),
             {row.ContractId})) {
        FDb.Execute(
            QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, "
                           "LTAXSUM, ACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, PROJECTSUM, EXPENSESUM, "
                           "itemstockaccountid, ARTICLETYPEID, HIDENLINENO, ALERATE, ALESUM, LTAX, LTOTAL, "
                           "MEMORYID, INVENTORYINCOMPLETE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, 0, '-')"),
            {invoiceId,
             l[0],
             l[1],
             l[2],
             l[3],
             l[4],
             l[5],
             l[6],
             l[7],
             l[8].toInt() != 0 ? l[8] : QVariant(1),
             l[9].isNull() ? QVariant(0) : l[9],
             l[10].isNull() ? QVariant(0.0) : l[10],
             l[11].isNull() ? QVariant(0.0) : l[11],
             l[12],
             l[13],
             l[14],
             l[15].isNull() ? QVariant(0.0) : l[15],
             l[16].isNull() ? QVariant(0.0) : l[16],
             l[17].isNull() ? QVariant(0.0) : l[17],
             l[18].isNull() ? QVariant(0.0) : l[18]});
        // Read before the shares are inserted, since they refer to it. The new line is also its
        // own FIRSTID.
        const int lineId = int(FDb.LastInsertId());
        FDb.Execute(QStringLiteral("update INVOICEDETAILS set FIRSTID = ID where ID = ?"), {lineId});
        // Without a project sum on the line or a project on the contract there are no shares to
        // copy. A null sum reads as 0.
        if (l[10].toDouble() == 0 && !contractProject)
            continue;
        // The contract's shares are found by the line's TIMESTAMPID in DETAILID, not by its ID.
        // The copies point to the new invoice and its line and carry the invoice's date and
        // number; if none match, nothing is inserted.
        FDb.Execute(
            QStringLiteral("insert into SPROJECTS (MODULEID, ACCOUNTID, DETAILID, ENTRYID, GROUPID, PERCENT, "
                           "QUANTITY, SUMMA, INUSE, DESCRIPTION, DOCDATE, DOCNO, CUSTOMERVENDOR, "
                           "DOCUMENTID) select 0, ?, ?, 0, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                           "DESCRIPTION, ?, ?, ?, ? from CONTRACTPROJECTS where DETAILID = ? and "
                           "DOCUMENTID = ? and MODULEID = ? order by ID"),
            {l[6], lineId, DateToIsoText(date), number.Text, row.Customer.left(50), invoiceId, l[19],
             row.ContractId, 10});
    }

    // The journal, by the invoice's own posting.
    TInvoicePostingContext posting;
    // Posting comes after the lines and shares because PostInvoiceTransaction is given only the
    // invoice's id, not its contents.
    posting.NewDocument = true;
    posting.PartnerName = row.Customer;
    posting.BaseCurrencyId = FContext.BaseCurrencyOf ? FContext.BaseCurrencyOf(date) : 0;
    posting.Country = FContext.Country;
    posting.EuroDate = FContext.EuroDate;
    posting.Translate = FContext.Translate;
    const TInvoicePosting posted = PostInvoiceTransaction(FDb, invoiceId, posting);
    // The batch text is cut to 16 characters for this column.
    FDb.Execute(QStringLiteral("update INVOICES set BATCHINFO = ? where ID = ?"),
                {posted.BatchInfo.left(16), invoiceId});
    LinkInvoiceSplits(FDb, invoiceId);
    // The run's entries are numbered on across its invoices (through negative numbers, so that no
    // two entries of the batch ever share one on the way).
    const int count =
        FDb.ExecuteScalar(QStringLiteral("select count(*) from ENTRIES where BATCHID = ?"), {posted.BatchId})
            .toInt();
    // Shifts the batch behind the entries already numbered; the first batch keeps its numbers.
    // With 3 entries before it, entries 1 and 2 become -5 and -6 in the first update, then 4 and 5
    // in the second. Adding 3 directly could give an entry a number that another one of the batch
    // still holds.
    if (FEntryCounter != 0) {
        FDb.Execute(QStringLiteral("update ENTRIES set NR = -1 - (NR + ?) where BATCHID = ?"),
                    {FEntryCounter, posted.BatchId});
        FDb.Execute(QStringLiteral("update ENTRIES set NR = -1 - NR where BATCHID = ?"), {posted.BatchId});
    }
    // Raised only after the batch is numbered, so a contract refused earlier in this method leaves
    // no gap. Batches of 3 and 2 entries make the next one start behind 5.
    FEntryCounter += count;
    return invoiceId;
}

QString GeneratorRowName(const TGeneratorRow& row)
{
    return row.ContractNr.trimmed().isEmpty()
               ? row.Customer.trimmed()
               : row.Customer.trimmed() + QStringLiteral(" (") + row.ContractNr.trimmed() + QLatin1Char(')');
}

} // namespace

QString GeneratorReferenceNr(const QString& customerBase, int divisionId, const QString& billNr)
{
    // A base of blanks only counts as none.
    if (!customerBase.trimmed().isEmpty())
        return AddReferenceCheckDigit(customerBase.trimmed());
    QString digits;
    // Keeps the digits 0 to 9 and drops everything else: division 2 and number \"A-105/24\" give
    // 210524, to which the check digit is added.
    for (const QChar ch : (divisionId != 0 ? QString::number(divisionId) : QString()) + billNr)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits.append(ch);
    return AddReferenceCheckDigit(digits);
}

std::vector<TGeneratorRow> ReadGeneratorPreview(TDatabase& db, TDateTime upTo)
{
    std::vector<TGeneratorRow> rows;
    // The left joins keep a contract whose customer, division or project is missing; its name or
    // code is then empty.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select K.ID, C.Company, D.CODE, P.CODE, K.ContractNr, C.REFERENCENR, K.NextIssueDate, "
                 "K.NextPaymentDate, K.TotalSum, K.Recurrence, K.TurnAround, K.PaymentDay, "
                 "K.ECondition1, K.StartDate, K.EndDate, K.Comment1, K.Comment2 from CONTRACTS K "
                 "left join CONTACTS C on C.AutoInc = K.PartnerID left join DIVISIONS D on D.ID = "
                 "K.DivisionID left join PROJECTS P on P.ID = K.ProjectID where K.NextIssueDate is not "
                 "null and K.NextIssueDate <= ? order by K.ID"),
             {DateToIsoText(upTo)})) {
        TGeneratorRow g;
        g.ContractId = r[0].toInt();
        g.Customer = r[1].toString().trimmed();
        g.DivisionCode = r[2].toString().trimmed();
        g.ProjectCode = r[3].toString().trimmed();
        g.ContractNr = r[4].toString();
        g.ReferenceNr = r[5].toString().trimmed();
        g.NextIssueDate = ContractStoredDate(r[6]);
        g.NextPaymentDate = ContractStoredDate(r[7]);
        g.TotalSum = r[8].toDouble();
        g.Recurrence = r[9].toInt();
        g.TurnAround = r[10].toInt();
        g.PaymentDay = r[11].toInt();
        g.ECondition1 = r[12].toInt();
        g.StartDate = ContractStoredDate(r[13]);
        g.EndDate = ContractStoredDate(r[14]);
        g.Comment1 = r[15].toString();
        g.Comment2 = r[16].toString();
        // The query leaves out null dates; this also drops a stored value that counts as not set.
        if (ContractDateSet(g.NextIssueDate))
            rows.push_back(g);
    }
    return rows;
}

TGeneratorFooter GeneratorFooter(const std::vector<TGeneratorRow>& rows)
{
    TGeneratorFooter f;
    // Added up in whole cents so that binary fractions cannot build up: 0.10 and 0.20 are 10 and
    // 20 cents, shown as 0.30.
    int64_t cents = 0;
    for (const TGeneratorRow& r : rows)
        if (r.WillInvoice) {
            ++f.Count;
            cents += MoneyCents(r.TotalSum);
        }
    f.Total = double(cents) / 100;
    return f;
}

TGeneratorResult GenerateInvoices(TDatabase& db, const std::vector<TGeneratorRow>& rows,
                                  const TGeneratorContext& context)
{
    TGeneratorResult result;
    TInvoiceGeneratorRun run(db, context);
    for (int i = 0; i < int(rows.size()); ++i) {
        const TGeneratorRow& row = rows[i];
        // Unticked rows report no progress either, so the positions told can jump.
        if (!row.WillInvoice)
            continue;
        // Fresh for each row, so a reason cannot carry over to the next contract.
        std::optional<TGeneratorSkip> skip;
        try {
            if (const std::optional<int> id = run.Invoice(row, skip)) {
                ++result.Made;
                result.InvoiceIds.push_back(*id);
            }
        } catch (const EInvoiceRefused& e) {
            // WriteInvoice throws its refusals already translated, so the text is taken as it is.
            skip = TGeneratorSkip{e.Message()};
        } catch (const Exception& e) {
            // Refusals from the number series are translated here; other failures show their own
            // text.
            const QString why = dynamic_cast<const ENumberSeriesRefused*>(&e) && context.Translate
                                    ? context.Translate(e.Message())
                                    : e.Message();
            // The contract that stops the run is named here and not among the skipped, because the
            // break passes over that part. Both arguments go in with one call, so a \"%2\" inside
            // a customer's name is not taken for a placeholder.
            result.Failure = run.T(InvoiceGeneratorText::Stopped).arg(GeneratorRowName(row), why);
            break;
        }
        if (skip)
            result.Skipped
                << run.T(InvoiceGeneratorText::SkippedLine).arg(GeneratorRowName(row), skip->Reason);
        if (context.Progress)
            context.Progress(i);
    }
    // This text marks its place with %s, which QString::arg does not fill, hence the replace.
    QString message =
        run.T(InvoiceGeneratorText::Generated).replace(QStringLiteral("%s"), QString::number(result.Made));
    if (!result.Skipped.isEmpty())
        message += QLatin1Char('\r') + run.T(InvoiceGeneratorText::Skipped) + QLatin1Char('\r') +
                   result.Skipped.join(QLatin1Char('\r'));
    if (!result.Failure.isEmpty())
        message += QLatin1Char('\r') + result.Failure;
    result.Message = message;
    return result;
}
