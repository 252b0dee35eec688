/*
 * Checks a payment order and writes it with its lines, keeping the reservations on open items in
 * step. SavePaymentOrder first runs the checks that need no claim, and the first one that fails
 * decides the message. Then, in one transaction under write claims, it reads each paid item again,
 * swaps the order's old reservation for the new amount, writes the BPAYMENTS row and replaces its
 * detail lines. The caller's header is changed only after the commit, so a refused save leaves it
 * as it was.
 */
#include "bankfiles/uPaymentOrderSave.h"

#include "app/uCodeRegisters.h"
#include "app/uEditLocks.h"
#include "app/uPeriods.h"
#include "app/uData.h"
#include "ledger/uJournalSave.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// Without a translator the text is returned as written.
QString PayOrderSaveTr(const TPaymentOrderSaveContext& context, const char* text)
{
    return context.Translate ? context.Translate(QLatin1String(text)) : QLatin1String(text);
}

bool PayOrderSaveOpenPeriod(TDatabase& db, TDateTime date)
{
    try {
        return IsDateInOpenPeriod(db, date);
    } catch (const Exception& e) {
        // Periods that cannot be read count as closed, so nothing is written into them; logged.
        qWarning().noquote() << "Reading the periods failed:" << e.ClassName() << e.Message();
        return false;
    }
}

// An empty description adds nothing, not even the separating space.
void PayOrderSaveAppend(QString& comment, const QString& description)
{
    if (comment.isEmpty())
        comment = description;
    else if (!description.isEmpty())
        comment += QLatin1Char(' ') + description;
}

// The open item a line pays, as it stands now: a tax line's PAID2 row (with the line's parent document
// when it has one); a bill's PAID row by its bill; an item without a document by its id.
struct TPayOrderOpenItem {
    int Id = 0;
    double TotalSum = 0;
    // Still includes what the order being saved reserved earlier, until that is given back.
    double Paid = 0;
};

// Called for each line just before its update, so a second line on the same item sees the amount
// the first one has reserved. Returns nullopt when no row matches.
std::optional<TPayOrderOpenItem> PayOrderSaveFindItem(TDatabase& db, const TPaymentOrderItem& item)
{
    std::vector<QVariantList> rows;
    if (item.IsTax()) {
        rows = item.InvoiceId != 0
                   ? db.ExecuteRows(
                         QStringLiteral("select ID, TOTALSUM, PAID from PAID2 where ID = ? and PARENTID = ?"),
                         {item.PaidId, item.InvoiceId})
                   : db.ExecuteRows(QStringLiteral("select ID, TOTALSUM, PAID from PAID2 where ID = ?"),
                                    {item.PaidId});
    } else if (item.InvoiceId != 0) {
        // Only rows without an INVOICEID count as the bill's own item; should there be several,
        // the one with the lowest ID is taken.
        rows = db.ExecuteRows(
            QStringLiteral(
                "select ID, TOTALSUM, PAID from PAID where BILLID = ? and COALESCE(INVOICEID, 0) = 0 "
                "order by ID"),
            {item.InvoiceId});
    } else {
        rows =
            db.ExecuteRows(QStringLiteral("select ID, TOTALSUM, PAID from PAID where ID = ?"), {item.PaidId});
    }
    if (rows.empty())
        return std::nullopt;
    return TPayOrderOpenItem{rows[0][0].toInt(), rows[0][1].toDouble(), rows[0][2].toDouble()};
}

} // namespace

// Joins the descriptions of the ticked items, then those of the lines with an account, with single
// spaces: "Bill No. 7" and "Taxes" give "Bill No. 7 Taxes". The text is never empty, as "..."
// stands in, and is cut to 50 characters.
QString PaymentOrderComment(const std::vector<TPaymentOrderItem>& items,
                            const std::vector<TPaymentOrderAccountLine>& lines)
{
    QString comment;
    for (const TPaymentOrderItem& i : items)
        if (i.Ok)
            PayOrderSaveAppend(comment, i.Description);
    for (const TPaymentOrderAccountLine& l : lines)
        if (l.AccountId != 0)
            PayOrderSaveAppend(comment, l.Description);
    if (comment.isEmpty())
        comment = QStringLiteral("...");
    return comment.left(50);
}

TPaymentOrderSaveResult SavePaymentOrder(TDatabase& db, TPaymentOrderHeader& header,
                                         const std::vector<TPaymentOrderItem>& items,
                                         const std::vector<TPaymentOrderAccountLine>& lines,
                                         const TPaymentOrderSaveContext& context)
{
    TPaymentOrderSaveResult result;
    // Saved stays false here, and the result is returned by value, so a check can refuse in a
    // single return statement.
    const auto refuse = [&](TPaymentOrderRefusal why, const QString& text) {
        result.Refusal = why;
        result.Message = text;
        return result;
    };
    const auto refuseTr = [&](TPaymentOrderRefusal why, const char* text) {
        return refuse(why, PayOrderSaveTr(context, text));
    };
    // Amounts that no order may hold, before anything is computed from them.
    for (std::size_t n = 0; n < items.size(); ++n)
        if (const char* refusal = AmountRefusal(items[n].Summa))
            return refuse(
                TPaymentOrderRefusal::Text,
                AmountRefusalText(refusal, int(n) + 1, PaymentOrderSaveText::Amount, context.Translate));
    // The raw product is tested, before OrderLineAmount rounds it. Line numbers in the message
    // start at 1 in each of the two lists.
    for (std::size_t n = 0; n < lines.size(); ++n)
        if (const char* refusal = AmountRefusal(lines[n].Quantity * lines[n].Price))
            return refuse(
                TPaymentOrderRefusal::Text,
                AmountRefusalText(refusal, int(n) + 1, PaymentOrderSaveText::Amount, context.Translate));

    // The changeover of the kroon to the euro (Estonia only: elsewhere neither currency is refused).
    if (context.Country == QLatin1String("EE")) {
        // The changeover day itself belongs to the euro: on that date EEK is refused and EUR
        // accepted, one day earlier it is the other way round.
        if (header.Date >= context.EuroDate && header.CurrencyCode == QLatin1String("EEK"))
            return refuseTr(TPaymentOrderRefusal::Kroon, PaymentOrderSaveText::Kroon);
        if (header.Date < context.EuroDate && header.CurrencyCode == QLatin1String("EUR"))
            return refuseTr(TPaymentOrderRefusal::Euro, PaymentOrderSaveText::Euro);
    }
    if (!PayOrderSaveOpenPeriod(db, header.Date))
        return refuseTr(TPaymentOrderRefusal::Period, PaymentOrderSaveText::Period);
    if (header.PartnerId == 0)
        return refuseTr(TPaymentOrderRefusal::NoPayee, PaymentOrderSaveText::NoPayee);
    // A line without an amount is not saved, so its missing description does not matter.
    for (const TPaymentOrderItem& i : items)
        if (MoneyCents(i.Summa) != 0 && i.Description.trimmed().isEmpty())
            return refuseTr(TPaymentOrderRefusal::NoDescription, PaymentOrderSaveText::NoDescription);
    if (db.ExecuteScalar(QStringLiteral("select COUNT(*) from BANK")).toInt() == 0)
        return refuseTr(TPaymentOrderRefusal::NoBanks, PaymentOrderSaveText::NoBanks);
    if (header.AccountNr.trimmed().isEmpty())
        return refuseTr(TPaymentOrderRefusal::NoAccountNr, PaymentOrderSaveText::NoAccountNr);
    // Whole days are compared, so a document dated later on the same day passes; an item without a
    // date (0) is not checked.
    for (const TPaymentOrderItem& i : items)
        if (i.Ok && i.DocDate > 0 && int(header.Date) < int(i.DocDate))
            return refuseTr(TPaymentOrderRefusal::DocumentLater, PaymentOrderSaveText::DocumentLater);
    if (header.BankId == 0)
        return refuseTr(TPaymentOrderRefusal::NoBank, PaymentOrderSaveText::NoBank);
    // Account 1 is refused just like 0. The write loop below skips only 0 and relies on this check
    // for 1.
    for (const TPaymentOrderAccountLine& l : lines)
        if (MoneyCents(OrderLineAmount(l.Quantity, l.Price)) != 0 && (l.AccountId == 0 || l.AccountId == 1))
            return refuseTr(TPaymentOrderRefusal::NoAccount, PaymentOrderSaveText::NoAccount);
    const double total = PaymentOrderTotal(items, lines);
    // The total is tested, not the single lines: a bill of 50.00 and a credit note of -50.00
    // cancel out and are refused.
    if (MoneyCents(total) == 0)
        return refuseTr(TPaymentOrderRefusal::NothingToPay, PaymentOrderSaveText::NothingToPay);

    // Texts are refused, never cut; the payment text is the order's own summary and keeps 50.
    const auto textRefusal = [&](const char* table, const char* column, const char* caption,
                                 const QString& text) {
        return CheckColumnText(QLatin1String(table), QLatin1String(column), PayOrderSaveTr(context, caption),
                               text);
    };
    // From here the first text that does not fit is kept, and later ones are no longer checked.
    QString refusal =
        textRefusal("BPAYMENTS", "ACCOUNTNR", PaymentOrderSaveText::AccountNr, header.AccountNr);
    if (refusal.isEmpty())
        refusal =
            textRefusal("BPAYMENTS", "REFERENCENR", PaymentOrderSaveText::ReferenceNr, header.ReferenceNr);
    for (const TPaymentOrderItem& i : items)
        if (refusal.isEmpty() && MoneyCents(i.Summa) != 0)
            refusal = textRefusal("BPAYMENTDETAILS", "DESCRIPTION", PaymentOrderSaveText::Description,
                                  i.Description);
    for (const TPaymentOrderAccountLine& l : lines)
        if (refusal.isEmpty())
            refusal = textRefusal("BPAYMENTDETAILS", "DESCRIPTION", PaymentOrderSaveText::Description,
                                  l.Description);
    if (!refusal.isEmpty())
        return refuse(TPaymentOrderRefusal::Text, refusal);

    // Work goes on in a copy, so a refusal further down cannot leave a half-filled header with the
    // caller.
    TPaymentOrderHeader h = header;
    h.Comment = PaymentOrderComment(items, lines);
    h.Summa = total;
    h.PeriodId = GetPeriodIdOfDate(db, h.Date);
    // The payee alone decides the kind of every item line: PAID2 for a tax collector, PAID for
    // anyone else.
    const bool tax = IsTaxCollector(db, h.PartnerId);

    TTransaction unit(db);
    // Claimed before the reservations and open amounts are read, so no other save or delete under
    // the same claims can change them in between. BANK is claimed for the counter of a new order.
    db.ClaimWrites(QStringLiteral("BPAYMENTS"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    db.ClaimWrites(QStringLiteral("BANK"));
    // What the order holds on each item now, by kind and item: given back before the new amount.
    std::map<std::pair<bool, int>, qint64> held;
    if (h.Id != 0) {
        // Changes nothing in the row; the count of rows updated shows whether the order was
        // deleted while it was being edited.
        if (db.Execute(QStringLiteral("update BPAYMENTS set ID = ID where ID = ?"), {h.Id}) == 0)
            return refuseTr(TPaymentOrderRefusal::Changed, PaymentOrderSaveText::OrderGone);
        // Must be read before the detail lines are deleted below. Several lines on one item are
        // added together in cents.
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select MODULEID, PAIDID, SUMMA from BPAYMENTDETAILS where PAYMENTID = ? and "
                                "COALESCE(ACCOUNTID, 0) = 0"),
                 {h.Id}))
            held[{r[0].toString().trimmed() == QLatin1String(PaymentOrderModule::Tax), r[1].toInt()}] +=
                MoneyCents(r[2].toDouble());
    }
    // Each line's item: still there, still open for the amount, then its reservation moved.
    std::map<std::pair<bool, int>, bool> moved;
    for (const TPaymentOrderItem& i : items) {
        TPaymentOrderItem line = i;
        // The line's own kind is overruled by the payee's, so the lookup goes to the same table as
        // the update below.
        line.ModuleId = QLatin1String(tax ? PaymentOrderModule::Tax : PaymentOrderModule::Bill);
        const qint64 amount = MoneyCents(i.Summa);
        const std::pair<bool, int> key{tax, i.PaidId};
        // The whole old reservation is credited to the first line on an item; a second line on it
        // starts from 0.
        const qint64 before = moved.count(key) ? 0 : (held.count(key) ? held[key] : 0);
        // A line that neither holds nor asks for anything needs no lookup. One whose amount was
        // cleared goes on, since its old reservation must be given back.
        if (amount == 0 && before == 0)
            continue;
        const std::optional<TPayOrderOpenItem> item = PayOrderSaveFindItem(db, line);
        moved[key] = true;
        if (!item) {
            // A vanished item stops the save only if money is still to be paid on it; otherwise
            // there is nothing left to correct.
            if (amount != 0)
                return refuse(TPaymentOrderRefusal::Changed,
                              PayOrderSaveTr(context, PaymentOrderSaveText::ItemGone).arg(i.Nr));
            continue;
        }
        // The order's own reservation counts as open again. With a total of 100.00, PAID 60.00 and
        // 40.00 of that held by this order, 100 - 60 + 40 = 80.00 may be paid.
        const double open = double(MoneyCents(item->TotalSum) - MoneyCents(item->Paid) + before) / 100;
        const QString amountRefusal =
            PaymentOrderAmountRefusal(item->TotalSum, open, i.Nr, i.Summa, context.Translate);
        if (!amountRefusal.isEmpty())
            return refuse(TPaymentOrderRefusal::Changed, amountRefusal);
        // Old amount out and new amount in with one statement: PAID 60.00 with 40.00 held and
        // 50.00 now asked becomes 60 - 40 + 50 = 70.00.
        db.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) - ? + ? where ID = ?")
                       .arg(tax ? QStringLiteral("PAID2") : QStringLiteral("PAID")),
                   {double(before) / 100, double(amount) / 100, item->Id});
    }
    // What the order held on items it no longer lists goes back too.
    for (const auto& [key, cents] : held) {
        if (moved.count(key) || cents == 0)
            continue;
        db.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) - ? where ID = ?")
                       .arg(key.first ? QStringLiteral("PAID2") : QStringLiteral("PAID")),
                   {double(cents) / 100, key.second});
    }
    if (h.Id == 0) {
        // The bank's counter moves by a relative update, which also holds its row on a server.
        if (db.Execute(QStringLiteral("update BANK set PAYMENTNR = COALESCE(PAYMENTNR, 0) + 1 where ID = ?"),
                       {h.BankId}) == 0)
            return refuseTr(TPaymentOrderRefusal::Changed, PaymentOrderSaveText::BankGone);
        // The number used is the counter's value before the step: a counter at 7 moves to 8 and
        // the order gets 7; a NULL counter moves to 1 and the order gets 0.
        h.DocNo = db.ExecuteScalar(QStringLiteral("select PAYMENTNR - 1 from BANK where ID = ?"), {h.BankId})
                      .toInt();
        // A new order starts ticked for payment (DOPAY 'X') and not sent.
        db.Execute(
            QStringLiteral(
                "insert into BPAYMENTS (BANKID, DATE, ISDELETED, PARTNERID, PERIODID, CURRENCYID, "
                "CURRENCYRATE, SUMMA, CASHID, STATUS, COMMENT, DOPAY, SENT, DOCNO, CUSTOMERVENDOR, "
                "REFERENCENR, ACCOUNTNR) values (?, ?, 0, ?, ?, ?, ?, ?, 0, 0, ?, 'X', ?, ?, 1, ?, ?)"),
            {h.BankId, TData::DateToSql(h.Date), h.PartnerId, h.PeriodId, h.CurrencyId, h.CurrencyRate,
             h.Summa, h.Comment, false, h.DocNo, h.ReferenceNr, h.AccountNr});
        h.Id = int(db.LastInsertId());
    } else {
        // DOPAY, SENT and DOCNO are left out on purpose of the statement: an edited order keeps
        // its tick, its sent mark and its number, which is read back for the header.
        db.Execute(QStringLiteral(
                       "update BPAYMENTS set BANKID = ?, DATE = ?, ISDELETED = 0, PARTNERID = ?, "
                       "PERIODID = ?, CURRENCYID = ?, CURRENCYRATE = ?, SUMMA = ?, CASHID = 0, STATUS = 0, "
                       "COMMENT = ?, CUSTOMERVENDOR = 1, REFERENCENR = ?, ACCOUNTNR = ? where ID = ?"),
                   {h.BankId, TData::DateToSql(h.Date), h.PartnerId, h.PeriodId, h.CurrencyId, h.CurrencyRate,
                    h.Summa, h.Comment, h.ReferenceNr, h.AccountNr, h.Id});
        h.DocNo =
            db.ExecuteScalar(QStringLiteral("select DOCNO from BPAYMENTS where ID = ?"), {h.Id}).toInt();
    }
    // Lines are replaced as a whole, not matched one by one, so their row ids change with each
    // save.
    db.Execute(QStringLiteral("delete from BPAYMENTDETAILS where PAYMENTID = ?"), {h.Id});
    for (const TPaymentOrderItem& i : items) {
        const double amount = RoundMoney(i.Summa);
        // Same test as for the reservations above: a line without an amount holds nothing and is
        // not stored.
        if (MoneyCents(amount) == 0)
            continue;
        // ACCOUNTID 0 marks an open-item line. RemovePaymentOrder and the reading of held amounts
        // above select by it, and both take SUMMA as the amount reserved, so it must equal what
        // was added to PAID.
        db.Execute(
            QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, DESCRIPTION, SUMMA, "
                           "PRICE, QUANTITY, ACCOUNTID, DIVISIONID, MODULEID, TAXENTRY, PARTNERID) "
                           "values (?, ?, ?, ?, ?, ?, 1, 0, 1, ?, ?, ?)"),
            {h.Id, i.PaidId, i.InvoiceId, i.Description, amount, amount,
             QLatin1String(tax ? PaymentOrderModule::Tax : PaymentOrderModule::Bill), tax, i.PartnerId});
    }
    for (const TPaymentOrderAccountLine& l : lines) {
        const double amount = OrderLineAmount(l.Quantity, l.Price);
        if (l.AccountId == 0 || MoneyCents(amount) == 0)
            continue;
        // The nonzero ACCOUNTID and PAIDID 0 keep this line out of the give-back when the order is
        // deleted.
        db.Execute(QStringLiteral(
                       "insert into BPAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, DIVISIONID, "
                       "DESCRIPTION, SUMMA, ACCOUNTID, QUANTITY, PRICE) values (?, 0, 0, ?, ?, ?, ?, ?, ?)"),
                   {h.Id, l.DivisionId, l.Description, amount, l.AccountId, l.Quantity, l.Price});
    }
    // The caller's header still has the old id here: 0 means a new order, for which no lock is
    // released. Releasing before the commit keeps the lock's end in the same transaction as the
    // saved order.
    if (header.Id != 0)
        ReleasePaymentOrderLock(db, h.Id, context.User);
    unit.Commit();
    // Hands the new id, document number, period, total and payment text to the caller, so a
    // further save updates this order instead of adding another.
    header = h;
    result.Saved = true;
    return result;
}

void ReleasePaymentOrderLock(TDatabase& db, int orderId, const QString& user)
{
    // The user is passed along with the order, so the release is asked for that user's lock.
    TEditLocks(&db).Release(QLatin1String(LockKind::PaymentOrder), orderId, user);
}
