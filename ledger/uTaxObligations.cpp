/*
 * Keeps the PAID2 open items of a journal transaction's tax lines in step with its entries, and
 * finds the payments made on them. KeepTaxObligations settles the user's choice before the save;
 * the function from TaxObligationsWriter then runs inside the save, looks for payments again, and
 * rebuilds or removes the items. A rebuild gives the items new ids, so it carries paid sums over
 * and repoints payment lines, matching old to new by the line's lasting id. It deletes before it
 * can refuse, so it relies on the caller's transaction to undo a failed attempt.
 * JournalLinePayments follows the same links from a line to its payments.
 */
#include "ledger/uTaxObligations.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <algorithm>
#include <cmath>

// Callers must test this before use, because calling an empty std::function throws.
std::function<void(const TLinkedDocumentsRequest&)> ShowLinkedDocuments;

namespace {

// PAID2's BILLNR and the payment lines' DESCRIPTION are that long.
constexpr int TaxObligationBillNrSize = 50;
constexpr int TaxObligationDescriptionSize = 100;

// An obligation of the transaction as it was before the rebuild.
struct TOldTaxObligation {
    // The old PAID2.ID, which payment lines still hold in PAIDID after the row itself is deleted.
    int Id = 0;
    // The lasting id of the journal line, the key by which a new row finds this one.
    int DetailId = 0;
    double Paid = 0;
    bool CarriesPayment = false;
    // Set once a new row has taken this one over, so that no two new rows inherit the same paid
    // sum.
    bool Followed = false;
};

// The condition on a PAID2 row (named PAID2) that it carries a payment: what was paid, a bank or
// cash payment line, or a payment order line (a tax line of an order: PAID.ID of a vendor's open
// item can be the same number).
const char* const TaxObligationCarriesPayment =
    "(COALESCE(PAID2.PAID, 0) <> 0 or exists (select 1 from PAYMENTDETAILS where PAYMENTDETAILS.PAIDID = "
    "PAID2.ID and PAYMENTDETAILS.INVOICEID = PAID2.PARENTID and PAYMENTDETAILS.MODULEID = 'T') or exists "
    "(select 1 from BPAYMENTDETAILS where BPAYMENTDETAILS.PAIDID = PAID2.ID and "
    "(BPAYMENTDETAILS.MODULEID = 'T' or COALESCE(BPAYMENTDETAILS.TAXENTRY, 0) <> 0)))";

TDateTime TaxObligationDate(const QVariant& stored)
{
    return StoredDay(stored);
}

// The texts are decoded as UTF-8 because the question contains a letter outside ASCII; the section
// name is plain ASCII.
QString TaxObligationTranslated(const char* text)
{
    return TranslatedText(QString::fromUtf8(text), QLatin1String(TaxObligationText::Section));
}

} // namespace

std::optional<TTaxCollector> TaxCollectorOfAccount(TDatabase& db, int accountId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("select AutoInc, Company, VACCOUNTID, VPPACCOUNTID, Paymentterm_days from CONTACTS "
                       "where (VACCOUNTID = ? or VPPACCOUNTID = ?) and COALESCE(ISTAXCOLLECTOR, 0) <> 0 "
                       "order by AutoInc limit 1"),
        {accountId, accountId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    // NULL columns read as 0 here; a missing payment day thus ends up as the 1st of the month in
    // TaxObligationDeadline.
    return TTaxCollector{r[0].toInt(), r[1].toString(), r[2].toInt(), r[3].toInt(), r[4].toDouble()};
}

// Only the year and month of the shifted date are used. For 2024-01-15 the month is February 2024
// with 29 days: payment day 10 gives 10 February, 31 gives 29 February, and 0 gives 1 February.
TDateTime TaxObligationDeadline(TDateTime date, double paymentDay)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(IncMonth(DateOf(date), 1), year, month, day);
    const int last = DaysInAMonth(year, month);
    // Beyond any month either way: the limits below decide, so the rounding cannot overflow.
    const double bounded = std::clamp(paymentDay, -1.0, 32.0);
    const int wanted = int(Round(bounded));
    return EncodeDate(year, month, std::clamp(wanted, 1, last));
}

// The sign of the entry does not matter: a credit of 120 and a debit of -120 both give 120, or
// -120 on the prepayment account.
double TaxObligationAmount(double debitCurrency, double creditCurrency, bool prepayment)
{
    const double amount = std::fabs(debitCurrency + creditCurrency);
    return prepayment ? -amount : amount;
}

bool TaxObligationsPaid(TDatabase& db, int batchId)
{
    return db
        .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'P' and ") +
                           QLatin1String(TaxObligationCarriesPayment),
                       {batchId})
        .isValid();
}

bool HasJournalTaxLines(TDatabase& db, const std::vector<TJournalLine>& lines)
{
    // Comparing rounded amounts first drops lines that come to nothing and spares them the
    // collector query.
    for (const TJournalLine& line : lines)
        if (RoundJournalAmount(line.DebitCurrency) != RoundJournalAmount(line.CreditCurrency) &&
            TaxCollectorOfAccount(db, line.AccountId))
            return true;
    return false;
}

TTaxObligationsQuestion TaxObligationsQuestion()
{
    return {TaxObligationTranslated(TaxObligationText::QuestionTitle),
            TaxObligationTranslated(TaxObligationText::Question),
            TaxObligationTranslated(TaxObligationText::Yes), TaxObligationTranslated(TaxObligationText::No)};
}

// The order of the tests matters: the user is asked only when no rule has already decided.
bool KeepTaxObligations(TDatabase& db, const TJournalHeader& header, const std::vector<TJournalLine>& lines,
                        const QString& countryCode,
                        const std::function<bool(const TTaxObligationsQuestion&)>& ask)
{
    if (!HasJournalTaxLines(db, lines))
        return true;
    const QString country = countryCode.trimmed().toUpper();
    if (country == QLatin1String("FI") || country == QLatin1String("PL"))
        return true;
    // A new transaction has id 0 and no stored items, so there is nothing to look up.
    if (header.Id != 0 && TaxObligationsPaid(db, header.Id))
        return true;
    if (country == QLatin1String("EE") && DateOf(header.Date) >= EncodeDate(2012, 1, 1))
        return true;
    // Without an ask function the answer is no, and the writer then removes the items unless one
    // carries a payment.
    return ask && ask(TaxObligationsQuestion());
}

// Works in three steps: remember and delete the old items, insert one per tax line while moving
// payments across, then look for paid items nobody took over. An old item without payment or line
// simply disappears. Sums are recomputed but PAID is carried over: an item of 120 with 50 paid,
// whose line is now 100, becomes 100 with 50 paid.
void WriteTaxObligations(TDatabase& db, int batchId, TDateTime date)
{
    // The old rows are kept in memory rather than in a scratch table: the memory database is shared
    // by every connection of the program, and two saves must not see each other's copies.
    std::vector<TOldTaxObligation> old;
    // The payment condition reads the PAID2 row itself, so it must be evaluated before the delete.
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, DETAILID, COALESCE(PAID, 0), ") +
                            QLatin1String(TaxObligationCarriesPayment) +
                            QStringLiteral(" from PAID2 where PARENTID = ? and MODULE = 'P' order by ID"),
                        {batchId}))
        old.push_back({r[0].toInt(), r[1].toInt(), r[2].toDouble(), r[3].toInt() != 0, false});
    // This has to precede the inserts, which use the same PARENTID and MODULE and would be deleted
    // too.
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'P'"), {batchId});
    // All flags are cleared first, so a line moved off a tax account does not keep its old mark.
    db.Execute(QStringLiteral("update ENTRIES set TAXENTRY = 0 where BATCHID = ?"), {batchId});

    const auto header = db.ExecuteRows(
        QStringLiteral("select CURRENCYID, CURRENCYRATE from BATCHES where ID = ?"), {batchId});
    const QVariant currencyId = header.empty() ? QVariant() : header.front()[0];
    const QVariant currencyRate = header.empty() ? QVariant() : header.front()[1];
    const QString day = DateToStr(date);
    for (const QVariantList& e :
         db.ExecuteRows(QStringLiteral("select ID, FIRSTID, ACCOUNTID, COALESCE(DEBITCURRENCY, 0), "
                                       "COALESCE(CREDITCURRENCY, 0) from ENTRIES where BATCHID = ? "
                                       "order by COALESCE(INVENTORY, 0), ID"),
                        {batchId})) {
        const int lineId = e[0].toInt();
        const int accountId = e[2].toInt();
        const std::optional<TTaxCollector> collector = TaxCollectorOfAccount(db, accountId);
        if (!collector)
            continue;
        // The line's lasting id: the one its payments and splits refer to across saves.
        const int firstId = e[1].toInt() > 0 ? e[1].toInt() : lineId;
        TOldTaxObligation* previous = nullptr;
        // The old rows are in id order, so if several share a DETAILID the lowest one not yet
        // taken is used.
        for (TOldTaxObligation& o : old)
            if (o.DetailId == firstId && !o.Followed) {
                previous = &o;
                break;
            }
        const double amount = TaxObligationAmount(e[3].toDouble(), e[4].toDouble(),
                                                  accountId == collector->PrepaymentAccountId);
        db.Execute(QStringLiteral("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, "
                                  "CURRENCYRATE, BILLNR, DOCDATE, PARTNERID, MODULE, DETAILID) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 'P', ?)"),
                   {TData::DateToSql(TaxObligationDeadline(date, collector->PaymentDay)), batchId, amount,
                    previous ? previous->Paid : 0.0, currencyId, currencyRate,
                    collector->Company.left(TaxObligationBillNrSize), TData::DateToSql(date), collector->Id,
                    firstId});
        // Read straight after the insert, before another statement on the connection can change
        // it.
        const int newId = int(db.LastInsertId());
        db.Execute(QStringLiteral("update ENTRIES set TAXENTRY = 1 where ID = ?"), {lineId});
        if (!previous)
            continue;
        previous->Followed = true;
        const QString description =
            (TranslatedText(QLatin1String(TaxObligationText::Taxes),
                            QLatin1String(TaxObligationText::PaymentSection)) +
             QLatin1Char(' ') + collector->Company + QStringLiteral(" (") + day + QLatin1Char(')'))
                .left(TaxObligationDescriptionSize);
        // PAIDID still names the deleted row. The transaction id and module are matched as well,
        // because PAID has ids of its own that can equal a PAID2 id.
        for (const char* table : {"PAYMENTDETAILS", "BPAYMENTDETAILS"})
            db.Execute(QStringLiteral("update %1 set PAIDID = ?, DESCRIPTION = ? where PAIDID = ? and "
                                      "INVOICEID = ? and MODULEID = 'T'")
                           .arg(QLatin1String(table)),
                       {newId, description, previous->Id, batchId});
    }
    // A payment of a line that is gone (or no longer on a tax account) would point at nothing.
    for (const TOldTaxObligation& o : old)
        if (o.CarriesPayment && !o.Followed)
            throw EDatabaseFailure(TaxObligationTranslated(TaxObligationText::Paid));
}

// Does not look for payments itself; TaxObligationsWriter calls it only after finding none.
void RemoveTaxObligations(TDatabase& db, int batchId)
{
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'P'"), {batchId});
    db.Execute(QStringLiteral("update ENTRIES set TAXENTRY = 0 where BATCHID = ?"), {batchId});
}

std::function<void(const TJournalHeader&, const std::vector<TJournalLine>&)>
TaxObligationsWriter(TDatabase& db, bool keep)
{
    // The function holds db by reference, so the connection must outlive it. The lines argument is
    // ignored because the rebuild reads ENTRIES, which must therefore be written before this runs.
    return [&db, keep](const TJournalHeader& header, const std::vector<TJournalLine>&) {
        // Under the save's write lock: a payment that came after the question still keeps them.
        if (keep || TaxObligationsPaid(db, header.Id))
            WriteTaxObligations(db, header.Id, header.Date);
        else
            RemoveTaxObligations(db, header.Id);
    };
}

std::vector<TLinkedDocument> JournalLinePayments(TDatabase& db, int batchId, int firstId)
{
    std::vector<TLinkedDocument> rows;
    if (firstId == 0)
        return rows;
    // Gives the item with the lowest id if the line has several.
    const QVariant obligation = db.ExecuteScalar(
        QStringLiteral("select ID from PAID2 where DETAILID = ? and MODULE = 'P' order by ID"), {firstId});
    if (!obligation.isValid() || obligation.toInt() == 0)
        return rows;
    // The outer joins keep a payment line even when its PAYMENTS or CASH row is absent. BANKID
    // decides the type: 3 gives BANK, while 0 or NULL gives CASH.
    for (const QVariantList& p : db.ExecuteRows(
             QStringLiteral("select PAYMENTDETAILS.PAYMENTID, PAYMENTDETAILS.PAYMENTDATE, "
                            "PAYMENTDETAILS.SUMMA, PAYMENTS.BATCHINFO, COALESCE(PAYMENTS.BANKID, 0), "
                            "PAYMENTS.PARTNERTYPE, CASH.CASHTYPE from PAYMENTDETAILS "
                            "left outer join PAYMENTS on PAYMENTS.ID = PAYMENTDETAILS.PAYMENTID "
                            "left outer join CASH on PAYMENTS.CASHID = CASH.ID "
                            "where PAYMENTDETAILS.PAIDID = ? and PAYMENTDETAILS.INVOICEID = ? and "
                            "PAYMENTDETAILS.MODULEID = 'T' order by PAYMENTDETAILS.ID"),
             {obligation, batchId})) {
        TLinkedDocument row;
        row.Type = p[4].toInt() != 0 ? QStringLiteral("BANK") : QStringLiteral("CASH");
        row.Id = p[0].toInt();
        row.Date = TaxObligationDate(p[1]);
        row.Summa = p[2].toDouble();
        row.BatchInfo = p[3].toString();
        row.PartnerType = p[5].toInt();
        row.CashType = p[6].toInt();
        rows.push_back(row);
    }
    // TAXENTRY keeps out order lines whose PAIDID is an equal number from PAID.
    for (const QVariantList& p :
         db.ExecuteRows(QStringLiteral("select PAYMENTID, SUMMA from BPAYMENTDETAILS where PAIDID = ? and "
                                       "COALESCE(TAXENTRY, 0) <> 0 order by ID"),
                        {obligation})) {
        TLinkedDocument row;
        row.Type = QStringLiteral("BANKCOM");
        row.Id = p[0].toInt();
        row.BatchInfo = QStringLiteral("Makseko.");
        row.Summa = p[1].toDouble();
        rows.push_back(row);
    }
    return rows;
}

// Payments are looked up before the pop-up is tested, so a line without any reports NoPayments
// even while the pop-up is unconnected.
TLinePaymentsOutcome ShowJournalLinePayments(TDatabase& db, int batchId, int firstId)
{
    TLinkedDocumentsRequest request;
    request.Rows = JournalLinePayments(db, batchId, firstId);
    if (request.Rows.empty())
        return TLinePaymentsOutcome::NoPayments;
    if (!ShowLinkedDocuments)
        return TLinePaymentsOutcome::Unavailable;
    request.Caption = TaxObligationTranslated(TaxObligationText::PaymentsCaption);
    request.CallerKind = QLatin1String(TaxObligationText::CallerKind);
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
    return TLinePaymentsOutcome::Shown;
}

// TAXENTRY counts only when MODULEID is empty or NULL: a line with MODULEID 'P' and TAXENTRY 1
// does not match. COALESCE keeps the condition from becoming NULL, so it can also be negated. The
// alias goes into the SQL as plain text, so it must be a name fixed in the code.
QString PaymentLineInPaid2Sql(const QString& line)
{
    return QStringLiteral("(COALESCE(%1.MODULEID, '') = 'T' or (COALESCE(%1.MODULEID, '') = '' and "
                          "COALESCE(%1.TAXENTRY, 0) <> 0))")
        .arg(line);
}
