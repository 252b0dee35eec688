/*
 * Turns a VAT declaration into bookkeeping: a journal transaction that closes the period's VAT
 * accounts, and the PAID2 obligations that payments are then linked to. PlanClosingEntry only
 * reads and calculates, CreateClosingEntry stores its plan in BATCHES and ENTRIES and records the
 * batch on TAXDECLARATION. WriteTaxObligation has to come after that, because it finds the entries
 * through the recorded BatchID. Obligations belong to a declaration by PARENTID together with
 * MODULE 'D'. Nothing here begins or commits a transaction, and a refusal can follow a delete, so
 * the caller has to be able to roll back.
 */
#include "tax/uDeclarationClosing.h"

#include "app/uData.h"
#include "app/uSettings.h"
#include "ledger/uImportBulk.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QUrl>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// ENTRIES.MEMO and the payment lines' DESCRIPTION are that long.
constexpr int DeclClosingMemoSize = 250;
constexpr int DeclClosingDescriptionSize = 100;

// An empty translate function is allowed and leaves the text as it is.
QString DeclClosingTranslate(const std::function<QString(const QString&)>& translate, const char* text)
{
    const QString t = QString::fromLatin1(text);
    return translate ? translate(t) : t;
}

bool DeclClosingFinland(const QString& country)
{
    return country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0;
}

bool DeclClosingPoland(const QString& country)
{
    return country.compare(QLatin1String("PL"), Qt::CaseInsensitive) == 0;
}

// Settings are text, so blank, non-numeric, zero and negative values all become 0, which the
// callers read as not set: " 12 " gives 12 and "abc" gives 0.
int DeclClosingSettingId(TDatabase& db, const char* key)
{
    bool ok = false;
    const int id = GetUserSetting(db, QLatin1String(key)).trimmed().toInt(&ok);
    return ok && id > 0 ? id : 0;
}

// The obligation rows of a declaration carrying a payment.
const char* const DeclClosingCarriesPayment =
    "(COALESCE(PAID2.PAID, 0) <> 0 or exists (select 1 from PAYMENTDETAILS where PAYMENTDETAILS.PAIDID = "
    "PAID2.ID and PAYMENTDETAILS.MODULEID = 'T') or exists (select 1 from BPAYMENTDETAILS where "
    "BPAYMENTDETAILS.PAIDID = PAID2.ID and (BPAYMENTDETAILS.MODULEID = 'T' or "
    "COALESCE(BPAYMENTDETAILS.TAXENTRY, 0) <> 0)))";

// The VAT accounts' turnover in the period, per account: (account, debit sum, credit sum).
std::vector<QVariantList> DeclClosingTurnover(TDatabase& db, const char* accounts,
                                              const TClosingEntryRequest& r, int batchId)
{
    // A Polish declaration takes the entries by the date they are declared on, not by their batch's.
    const QString dated =
        r.Polish ? QStringLiteral("ENTRIES.DeclarationDate") : QStringLiteral("BATCHES.DATE");
    // Both ends of the period count. The declaration's own batch is left out, since a re-saved
    // declaration would otherwise add its previous closing entry to the turnover it closes; -1 is
    // passed when there is no such batch. The accounts come as a subquery under IN, so an account
    // shared by several rates is still summed once.
    return db.ExecuteRows(QStringLiteral("select ENTRIES.ACCOUNTID, sum(COALESCE(ENTRIES.DEBIT, 0)), "
                                         "sum(COALESCE(ENTRIES.CREDIT, 0)) from ENTRIES "
                                         "join BATCHES on BATCHES.ID = ENTRIES.BATCHID "
                                         "join ACCOUNTS on ACCOUNTS.ID = ENTRIES.ACCOUNTID "
                                         "where ENTRIES.ACCOUNTID in (") +
                              QLatin1String(accounts) +
                              QStringLiteral(") and %1 >= ? and %1 <= ? and BATCHES.ID <> ? "
                                             "group by ENTRIES.ACCOUNTID order by ENTRIES.ACCOUNTID")
                                  .arg(dated),
                          {TData::DateToSql(r.Begin), TData::DateToSql(r.End), batchId > 0 ? batchId : -1});
}

} // namespace

// Missing settings are not refused here. CreateClosingEntry refuses a missing batch code in every
// case, but a missing rounding account only when the plan needs a rounding line on it.
TClosingEntrySettings ReadClosingEntrySettings(TDatabase& db)
{
    TClosingEntrySettings s;
    s.BatchCodeId = DeclClosingSettingId(db, "taxdeclaration-batchcodeid");
    s.RoundingRevenueAccountId = DeclClosingSettingId(db, "default-accounts-9");
    s.RoundingCostAccountId = DeclClosingSettingId(db, "default-accounts-10");
    return s;
}

QString ClosingEntryBaseText(TDateTime end, const std::function<QString(const QString&)>& translate)
{
    static const char* const months[] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};
    // An unreadable date gives month 0, and the text then has no month name. An end of 31 March
    // gives month 3 and so months[2], "March".
    const int month = QDate::fromString(DateToIsoText(end).left(10), Qt::ISODate).month();
    return DeclClosingTranslate(translate, DeclarationClosingText::Declaration) + QLatin1Char(' ') +
           (month >= 1 ? DeclClosingTranslate(translate, months[month - 1]) : QString());
}

TClosingEntryPlan PlanClosingEntry(TDatabase& db, const TClosingEntryRequest& request, int batchId)
{
    TClosingEntryPlan plan;
    const QString base = ClosingEntryBaseText(request.End, request.Translate);
    const QString dash = QStringLiteral(" - ");
    // Rates with the same account on both sides are left out here and in the purchases query. A
    // rate with either account null drops out too, as <> is not true for null.
    for (const QVariantList& r :
         DeclClosingTurnover(db,
                             "select SALESACCOUNTID from TAXES where SALESACCOUNTID <> PURCHASEACCOUNTID and "
                             "COALESCE(TAXTYPEID, 0) <> 6",
                             request, batchId)) {
        // A balance on the unusual side stays a negative debit and is not moved to credit: debits
        // of 10.00 and credits of 4.00 give a debit of -6.00.
        const double balance = RoundMoney(r[2].toDouble() - r[1].toDouble());
        plan.SalesVatBalance += balance;
        plan.Lines.push_back(
            {base + dash + DeclClosingTranslate(request.Translate, DeclarationClosingText::SalesVat), balance,
             0, r[0].toInt(), 0});
    }
    plan.SalesVatBalance = RoundMoney(plan.SalesVatBalance);
    // The mirror of the sales side: debit minus credit, posted as a credit. These lines do not
    // enter SalesVatBalance, which the Polish check at the end compares with the declared output
    // VAT.
    for (const QVariantList& r : DeclClosingTurnover(
             db, "select PURCHASEACCOUNTID from TAXES where SALESACCOUNTID <> PURCHASEACCOUNTID", request,
             batchId))
        plan.Lines.push_back(
            {base + dash + DeclClosingTranslate(request.Translate, DeclarationClosingText::PurchasesVat), 0,
             RoundMoney(r[1].toDouble() - r[2].toDouble()), r[0].toInt(), 0});
    if (request.Polish) {
        // The declared total on the collector's account, linked to the decisive position.
        const double total = RoundMoney(request.Polish->DeclaredTotal);
        // The sign picks the side: a total of -50.00 becomes a debit of 50.00, and a zero total
        // adds no line.
        if (total != 0)
            plan.Lines.push_back({base, total < 0 ? -total : 0, total > 0 ? total : 0,
                                  request.Polish->TaxAccountId, request.Polish->DecisiveDetailId});
    }
    // A Polish request loops over an empty list because its single total is already posted above.
    // Elsewhere each declaration row with an account becomes a line, and the join drops rows whose
    // account no longer exists.
    for (const QVariantList& r :
         request.Polish
             ? std::vector<QVariantList>()
             : db.ExecuteRows(
                   QStringLiteral("select TAXDECLARATION_DETAILS.ID, TAXDECLARATION_DETAILS.ACCOUNTID, "
                                  "TAXDECLARATION_DETAILS.TOTALSUMNUM from TAXDECLARATION_DETAILS "
                                  "join ACCOUNTS on ACCOUNTS.ID = TAXDECLARATION_DETAILS.ACCOUNTID "
                                  "where TAXDECLARATION_DETAILS.ACCOUNTID > 0 and "
                                  "TAXDECLARATION_DETAILS.PARENTID = ? order by TAXDECLARATION_DETAILS.ID"),
                   {request.DeclarationId})) {
        const double amount = RoundMoney(r[2].toDouble());
        if (amount == 0)
            continue;
        // The row's own ID goes along as the detail link, so the entry can be traced back to its
        // declaration line.
        plan.Lines.push_back(
            {base, amount < 0 ? -amount : 0, amount > 0 ? amount : 0, r[1].toInt(), r[0].toInt()});
    }
    double credit = 0;
    double debit = 0;
    for (const TClosingEntryLine& l : plan.Lines) {
        credit += l.Credit;
        debit += l.Debit;
    }
    // The totals to the cent, halves away from zero, as every amount of the entry.
    plan.Credit = RoundMoney(credit);
    plan.Debit = RoundMoney(debit);
    plan.Difference = RoundMoney(plan.Credit - plan.Debit);
    // Brings both sides level. With debit 200.00 and credit 199.70 the difference is -0.30, so
    // 0.30 is credited to the revenue account and Warn is set, unless the request is Polish, where
    // the limit is 4.00. When credit is the larger side, the missing debit goes to the cost
    // account. plan.Credit and plan.Debit keep the totals from before this line.
    if (plan.Difference != 0) {
        plan.Rounding = true;
        const double size = std::fabs(plan.Difference);
        TClosingEntryLine rounding;
        rounding.Memo =
            base + dash + DeclClosingTranslate(request.Translate, DeclarationClosingText::Rounding);
        if (plan.Difference > 0) {
            rounding.AccountId = request.Settings.RoundingCostAccountId;
            rounding.Debit = size;
        } else {
            rounding.AccountId = request.Settings.RoundingRevenueAccountId;
            rounding.Credit = size;
        }
        // This must stay the last line added: CreateClosingEntry checks the rounding account
        // through plan.Lines.back().
        plan.Lines.push_back(rounding);
        // 0.30 itself warns; the cents compare exactly.
        plan.Warn = MoneyCents(size) >= (request.Polish ? 400 : 30);
    }
    // Positions are whole zloty: 4.00 between the sales VAT accounts and the declared output VAT
    // is flagged, 3.99 is not.
    if (request.Polish &&
        std::llabs(MoneyCents(plan.SalesVatBalance) - MoneyCents(request.Polish->OutputVat)) >= 400)
        plan.Warn = true;
    return plan;
}

// Makes or rewrites the declaration's transaction. Both refusals come before this function's first
// write, so a missing batch code or rounding account leaves the earlier entry as it was.
TClosingEntryResult CreateClosingEntry(TDatabase& db, const TClosingEntryRequest& request)
{
    if (request.Settings.BatchCodeId <= 0)
        throw EDeclarationRefused(
            DeclClosingTranslate(request.Translate, DeclarationClosingText::NoBatchCode));
    // A null or absent BatchID reads as 0, meaning that no transaction has been recorded yet.
    const int recorded =
        int(db.ExecuteScalar(QStringLiteral("select BatchID from TAXDECLARATION where ID = ?"),
                             {request.DeclarationId})
                .toDouble());
    // Only the declaration's own transaction is rewritten; one that vanished is made anew.
    const bool kept =
        recorded > 0 &&
        db.ExecuteScalar(QStringLiteral("select ID from BATCHES where ID = ? and MODULEID = 'D'"), {recorded})
            .isValid();
    const TClosingEntryPlan plan = PlanClosingEntry(db, request, kept ? recorded : 0);
    if (plan.Rounding && plan.Lines.back().AccountId <= 0)
        throw EDeclarationRefused(
            DeclClosingTranslate(request.Translate, DeclarationClosingText::NoRoundingAccount));

    const TJournalYear year = JournalYear(db, request.End);
    TClosingEntryResult result;
    // A rewrite keeps the batch's ID and number, so the transaction stays the same one for
    // whatever refers to it. Its lines are deleted and written anew, which gives them new IDs.
    if (kept) {
        result.BatchId = recorded;
        result.Nr =
            db.ExecuteScalar(QStringLiteral("select NR from BATCHES where ID = ?"), {recorded}).toInt();
        db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {recorded});
        db.Execute(
            QStringLiteral("update BATCHES set DATE = ?, PERIODID = ?, MODULEID = 'D', BATCHCODEID = ? "
                           "where ID = ?"),
            {TData::DateToSql(request.End), year.Id, request.Settings.BatchCodeId, recorded});
    } else {
        // Without a journal year the number is sought within the single end date instead of the
        // year's range.
        result.Nr = year.Id != 0
                        ? NextJournalNr(db, request.Settings.BatchCodeId, year.Start, year.Finish, 0)
                        : NextJournalNr(db, request.Settings.BatchCodeId, request.End, request.End, 0);
        db.Execute(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, PERIODID, MODULEID, ISDELETED, "
                           "CURRENCYID, CURRENCYRATE) values (?, ?, ?, ?, 'D', 0, ?, 1)"),
            {request.Settings.BatchCodeId, result.Nr, TData::DateToSql(request.End), year.Id,
             request.BaseCurrencyId});
        // Has to be read straight after the insert, before another insert replaces the value.
        result.BatchId = int(db.LastInsertId());
    }
    // Number 17 gives "DE - 17" for Poland, "VE - 17" for Finland and "KD - 17" for other
    // countries.
    result.BatchInfo = (DeclClosingPoland(request.Country)    ? QStringLiteral("DE - ")
                        : DeclClosingFinland(request.Country) ? QStringLiteral("VE - ")
                                                              : QStringLiteral("KD - ")) +
                       QString::number(result.Nr);
    result.Warn = plan.Warn;
    result.Difference = plan.Difference;
    // For Poland the reported difference is the sales VAT on the accounts less the declared output
    // VAT, not credit less debit: 1003.50 against 1000.00 reports 3.50.
    if (request.Polish) {
        result.Difference = RoundMoney(plan.SalesVatBalance - request.Polish->OutputVat);
        result.CurrencyCode = db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                               {request.BaseCurrencyId})
                                  .toString()
                                  .trimmed();
    }
    db.Execute(QStringLiteral("update TAXDECLARATION set batchinfo = ?, BatchID = ? where ID = ?"),
               {result.BatchInfo, result.BatchId, request.DeclarationId});
    // The batch's lines in one statement.
    TImportBulkInsert lines(db, QStringLiteral("ENTRIES"),
                            {QStringLiteral("BATCHID"), QStringLiteral("NR"), QStringLiteral("ACCOUNTID"),
                             QStringLiteral("DEBIT"), QStringLiteral("CREDIT"),
                             QStringLiteral("DEBITCURRENCY"), QStringLiteral("CREDITCURRENCY"),
                             QStringLiteral("DIVISIONID"), QStringLiteral("CURRENCYID"),
                             QStringLiteral("CURRENCYRATE"), QStringLiteral("MEMO"),
                             QStringLiteral("DETAILID"), QStringLiteral("FIRSTID")});
    int nr = 0;
    // Lines are numbered from 0 in plan order. The amounts are repeated in the currency columns
    // because the entry is in the base currency at rate 1, and the memo is cut to its column's
    // length.
    for (const TClosingEntryLine& l : plan.Lines)
        lines.Add({result.BatchId, nr++, l.AccountId, l.Debit, l.Credit, l.Debit, l.Credit, 1,
                   request.BaseCurrencyId, 1, l.Memo.left(DeclClosingMemoSize), l.DetailId, l.DetailId});
    lines.Flush();
    if (plan.Warn)
        db.Execute(QStringLiteral("update TAXDECLARATION set redbatch = 'X' where ID = ?"),
                   {request.DeclarationId});
    return result;
}

// Deletes the batch only if it is still a module 'D' transaction, so a recorded ID that now
// belongs to another module is left alone. Entries go before the batch they refer to.
void RemoveClosingEntry(TDatabase& db, int declarationId)
{
    const int recorded = int(
        db.ExecuteScalar(QStringLiteral("select BatchID from TAXDECLARATION where ID = ?"), {declarationId})
            .toDouble());
    if (recorded > 0 &&
        db.ExecuteScalar(QStringLiteral("select ID from BATCHES where ID = ? and MODULEID = 'D'"), {recorded})
            .isValid()) {
        db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {recorded});
        db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {recorded});
    }
    // The link is cleared even when no batch was deleted, so the declaration does not go on
    // pointing at one that has vanished.
    db.Execute(QStringLiteral("update TAXDECLARATION set BatchID = 0, batchinfo = '' where ID = ?"),
               {declarationId});
}

// Returns how many obligations are left, which are those carrying a payment; 0 means that all of
// them could be removed. A row counts as carrying one if its PAID is not zero or if a tax payment
// line points to it, even when PAID is still zero.
int RemoveUnpaidObligations(TDatabase& db, int declarationId)
{
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'D' and not ") +
                   QLatin1String(DeclClosingCarriesPayment),
               {declarationId});
    return db
        .ExecuteScalar(QStringLiteral("select count(*) from PAID2 where PARENTID = ? and MODULE = 'D'"),
                       {declarationId})
        .toInt();
}

// The month has no leading zero. A period ending in March 2024 gives "DE - 3-2024" for Poland,
// "VE-3-2024" for Finland and "KD-3-2024" elsewhere.
QString DeclarationBillNr(TDateTime end, const QString& country)
{
    const QDate day = QDate::fromString(DateToIsoText(end).left(10), Qt::ISODate);
    return (DeclClosingPoland(country)    ? QStringLiteral("DE - ")
            : DeclClosingFinland(country) ? QStringLiteral("VE-")
                                          : QStringLiteral("KD-")) +
           QString::number(day.month()) + QLatin1Char('-') + QString::number(day.year());
}

// Only Finland moves the common deadline. A due date of 31 January 2023 becomes 28 February 2023
// there, while other countries keep 31 January.
TDateTime DeclarationObligationDeadline(TDateTime end, double paymentDay, const QString& country)
{
    const TDateTime due = TaxObligationDeadline(end, paymentDay);
    if (!DeclClosingFinland(country))
        return due;
    // One month on, the same day or the last day of that month.
    const QDate day = QDate::fromString(DateToIsoText(due).left(10), Qt::ISODate).addMonths(1);
    return EncodeDate(day.year(), day.month(), day.day());
}

// Rebuilds the obligations from the closing entry's lines. The old rows are remembered and
// deleted, a new row is inserted for each line on a tax collector's account, and payments are
// moved over to it. New rows are needed because rewriting the transaction replaces the entries
// that DETAILID points to.
void WriteTaxObligation(TDatabase& db, const TTaxObligationRequest& request)
{
    struct TOld {
        int Id = 0;
        double Paid = 0;
        int AccountId = 0;
        bool CarriesPayment = false;
        bool Followed = false;
    };
    std::vector<TOld> old;
    // Whether a row carries a payment has to be read before the delete, since the condition looks
    // at the PAID2 row itself.
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, COALESCE(PAID, 0), COALESCE(ACCOUNTID, 0), ") +
                            QLatin1String(DeclClosingCarriesPayment) +
                            QStringLiteral(" from PAID2 where PARENTID = ? and MODULE = 'D' order by ID"),
                        {request.DeclarationId}))
        old.push_back({r[0].toInt(), r[1].toDouble(), r[2].toInt(), r[3].toInt() != 0, false});
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'D'"),
               {request.DeclarationId});

    const int batchId =
        int(db.ExecuteScalar(QStringLiteral("select BatchID from TAXDECLARATION where ID = ?"),
                             {request.DeclarationId})
                .toDouble());
    // Without a recorded batch no obligation is written, but the check at the end still refuses if
    // an old row carried a payment.
    if (batchId > 0) {
        // All flags are reset first, so in the end only the entries that received an obligation
        // are marked.
        db.Execute(QStringLiteral("update ENTRIES set TAXENTRY = 0 where BATCHID = ?"), {batchId});
        const QString billNr = DeclarationBillNr(request.End, request.Country);
        const QString description = (request.TaxesText + QLatin1Char(' ') + billNr + QStringLiteral(" (") +
                                     DateToStr(request.End) + QLatin1Char(')'))
                                        .left(DeclClosingDescriptionSize);
        for (const QVariantList& e : db.ExecuteRows(
                 QStringLiteral("select ID, ACCOUNTID, COALESCE(DEBITCURRENCY, 0), "
                                "COALESCE(CREDITCURRENCY, 0) from ENTRIES where BATCHID = ? order by NR, ID"),
                 {batchId})) {
            const int accountId = e[1].toInt();
            const std::optional<TTaxCollector> collector = TaxCollectorOfAccount(db, accountId);
            if (!collector)
                continue;
            const double debit = e[2].toDouble();
            // A debit becomes a negative obligation, money to be received: a debit of 35.00 gives
            // -35.00 and a credit of 120.00 gives 120.00.
            const double amount = debit != 0 ? -debit : e[3].toDouble();
            // The old row on the same account hands over what was paid and its payment lines.
            TOld* previous = nullptr;
            // Each old row is handed over once. If two entries use the same account, they take the
            // old rows of that account in ID order, so a paid amount is not counted twice.
            for (TOld& o : old)
                if (!o.Followed && o.AccountId == accountId) {
                    previous = &o;
                    break;
                }
            db.Execute(QStringLiteral(
                           "insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, PARTNERID, CURRENCYID, "
                           "CURRENCYRATE, BILLNR, DOCDATE, MODULE, DETAILID, ACCOUNTID) "
                           "values (?, ?, ?, ?, ?, ?, 1, ?, ?, 'D', ?, ?)"),
                       {TData::DateToSql(DeclarationObligationDeadline(request.End, collector->PaymentDay,
                                                                       request.Country)),
                        request.DeclarationId, amount, previous ? previous->Paid : 0.0, collector->Id,
                        request.BaseCurrencyId, billNr, TData::DateToSql(request.End), e[0].toInt(),
                        accountId});
            const int newId = int(db.LastInsertId());
            db.Execute(QStringLiteral("update ENTRIES set TAXENTRY = 1 where ID = ?"), {e[0].toInt()});
            if (!previous)
                continue;
            // Marked only after the new row exists. The two updates then point the payment lines
            // from the deleted row's ID to the new one and refresh their description.
            previous->Followed = true;
            db.Execute(
                QStringLiteral("update PAYMENTDETAILS set PAIDID = ?, DESCRIPTION = ? where PAIDID = ? and "
                               "MODULEID = 'T'"),
                {newId, description, previous->Id});
            db.Execute(
                QStringLiteral("update BPAYMENTDETAILS set PAIDID = ?, DESCRIPTION = ? where PAIDID = ? and "
                               "(MODULEID = 'T' or COALESCE(TAXENTRY, 0) <> 0)"),
                {newId, description, previous->Id});
        }
    }
    // An old row with a payment but no new entry on its account would leave that payment without
    // an obligation, so the whole save is refused. The old rows are already deleted at this point,
    // and only a rollback by the caller brings them back.
    for (const TOld& o : old)
        if (o.CarriesPayment && !o.Followed)
            throw EDeclarationRefused(QLatin1String(DeclarationClosingText::Paid));
}

// Uses the same condition that keeps rows in RemoveUnpaidObligations, so true here means that some
// would survive that call.
bool DeclarationObligationsPaid(TDatabase& db, int declarationId)
{
    return db
        .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'D' and ") +
                           QLatin1String(DeclClosingCarriesPayment),
                       {declarationId})
        .isValid();
}

// Account 0 asks for the sum over all accounts. With no matching rows the sum is null, which reads
// as 0.
double DeclarationPaidAmount(TDatabase& db, int declarationId, int accountId)
{
    if (accountId == 0)
        return db
            .ExecuteScalar(
                QStringLiteral(
                    "select sum(COALESCE(PAID, 0)) from PAID2 where PARENTID = ? and MODULE = 'D'"),
                {declarationId})
            .toDouble();
    return db
        .ExecuteScalar(
            QStringLiteral("select sum(COALESCE(PAID, 0)) from PAID2 where PARENTID = ? and MODULE = 'D' "
                           "and ACCOUNTID = ?"),
            {declarationId, accountId})
        .toDouble();
}

// Tests whether a changed declaration still covers what has been paid. Zero on either side leaves
// the default result. With opposite signs it is not accepted and the whole paid amount is shown;
// with equal signs the sizes count: declared 100.00 against paid 120.00 is not accepted and shows
// 20.00, as does -100.00 against -120.00.
TPaidComparison ComparePaidAmount(double declared, double paid)
{
    TPaidComparison c;
    if (declared == 0 || paid == 0)
        return c;
    double shown = 0;
    if ((declared > 0) != (paid > 0)) {
        c.Accepted = false;
        shown = paid;
    } else {
        c.Accepted = declared > 0 ? declared >= paid : declared <= paid;
        shown = declared - paid;
    }
    // The text carries no sign, so Accepted alone tells which way the difference goes.
    const QString digits = QString::number(std::fabs(RoundMoney(shown)), 'f', 2);
    QString whole = digits.left(digits.size() - 3);
    // Spaces go in from the right, so the positions still to come do not shift: 1234567 becomes
    // "1234 567", then "1 234 567".
    for (int i = int(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(' '));
    c.Text = whole + QLatin1Char('.') + digits.right(2);
    return c;
}

// Lists the payments obligation by obligation, for each one the PAYMENTDETAILS lines first and
// then the BPAYMENTDETAILS lines. A declaration with ID 0 gives an empty list.
std::vector<TLinkedDocument> DeclarationPayments(TDatabase& db, int declarationId)
{
    std::vector<TLinkedDocument> rows;
    if (declarationId == 0)
        return rows;
    for (const QVariantList& o : db.ExecuteRows(
             QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'D' order by ID"),
             {declarationId})) {
        const int obligation = o[0].toInt();
        // The outer joins keep a payment line even if its payment or cash desk row is gone;
        // without a bank ID such a line is shown as CASH.
        for (const QVariantList& p : db.ExecuteRows(
                 QStringLiteral(
                     "select PAYMENTDETAILS.PAYMENTID, PAYMENTDETAILS.PAYMENTDATE, PAYMENTDETAILS.SUMMA, "
                     "PAYMENTS.BATCHINFO, COALESCE(PAYMENTS.BANKID, 0), PAYMENTS.PARTNERTYPE, "
                     "CASH.CASHTYPE from PAYMENTDETAILS "
                     "left outer join PAYMENTS on PAYMENTS.ID = PAYMENTDETAILS.PAYMENTID "
                     "left outer join CASH on PAYMENTS.CASHID = CASH.ID "
                     "where PAYMENTDETAILS.PAIDID = ? and PAYMENTDETAILS.MODULEID = 'T' "
                     "order by PAYMENTDETAILS.ID"),
                 {obligation})) {
            TLinkedDocument row;
            row.Type = p[4].toInt() != 0 ? QStringLiteral("BANK") : QStringLiteral("CASH");
            row.Id = p[0].toInt();
            const QDate day = QDate::fromString(p[1].toString().left(10), Qt::ISODate);
            // A missing or unreadable date becomes 0 instead of failing the whole list.
            row.Date = day.isValid() ? EncodeDate(day.year(), day.month(), day.day()) : 0;
            row.Summa = p[2].toDouble();
            row.BatchInfo = p[3].toString();
            row.PartnerType = p[5].toInt();
            row.CashType = p[6].toInt();
            rows.push_back(row);
        }
        // These lines carry only a document ID and an amount, so the date, partner type and cash
        // type keep the row's defaults.
        for (const QVariantList& p : db.ExecuteRows(
                 QStringLiteral("select PAYMENTID, SUMMA from BPAYMENTDETAILS where PAIDID = ? and "
                                "COALESCE(TAXENTRY, 0) <> 0 order by ID"),
                 {obligation})) {
            TLinkedDocument row;
            row.Type = QStringLiteral("BANKCOM");
            row.Id = p[0].toInt();
            row.BatchInfo = QStringLiteral("Makseko.");
            row.Summa = p[1].toDouble();
            rows.push_back(row);
        }
    }
    return rows;
}

// Only an absolute http or https address with a host passes. One typed without its scheme is
// refused, as is a file path; surrounding spaces and the case of the scheme do not matter.
bool TaxOfficeAddressAllowed(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
