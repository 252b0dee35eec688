/*
 * Loads, checks, writes and deletes rows of the CASH table for the payment type card. Loading
 * turns the two counters into text, and saving parses that text back and hands the columns to
 * WriteCodeRow. CheckPaymentType goes along as a callback, so one set of rules can serve both a
 * check beforehand and the write itself. The check stops at its first refusal, and an empty Text
 * lets the values pass. Check and write both read currency 0 as 1; they must stay alike, or the
 * duplicate test would search another currency than the one stored.
 */
#include "payments/uPaymentTypes.h"

#include "app/uCodeRegisters.h"
#include "app/uFieldChecks.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <limits>

namespace {

QString PaymentTypesText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// A counter as stored: empty is 0; false for a text that is no whole number the column holds.
bool PaymentTypesCounter(const QString& text, qint64& value)
{
    if (text.trimmed().isEmpty()) {
        value = 0;
        return true;
    }
    // The upper bound is 2147483647, so 2147483648 is refused here although it fits the qint64 it
    // was parsed into.
    return ParseWholeCounter(text, value) && value <= std::numeric_limits<qint32>::max();
}

} // namespace

QString PaymentTypeCaption(int type)
{
    // Types count from 1 and the array from 0: type 4 reads PaymentTypeCaptions[3], and 0 or 5
    // give an empty text.
    return type >= 1 && type <= 4 ? QLatin1String(PaymentTypeCaptions[type - 1]) : QString();
}

TPaymentTypeValues LoadPaymentType(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT NAME, CASHTYPE, INCOMINGNR, OUTGOINGNR, ACCOUNTID, "
                                      "CURRENCYID, ACTIVEIN FROM CASH WHERE ID = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(PaymentTypeDeletedText));
    const QVariantList& r = rows.front();
    TPaymentTypeValues v;
    v.Id = id;
    v.Name = PaymentTypesText(r[0]);
    v.Type = r[1].toInt();
    v.IncomingNr = r[2].isNull() ? QString() : QString::number(r[2].toLongLong());
    v.OutgoingNr = r[3].isNull() ? QString() : QString::number(r[3].toLongLong());
    v.AccountId = r[4].toInt();
    v.CurrencyId = r[5].toInt();
    // A NULL flag counts as active; a stored number other than 1 does not.
    v.Active = r[6].isNull() || r[6].toInt() == 1;
    return v;
}

bool PaymentTypeCurrencyLocked(TDatabase& db, int id)
{
    return id != 0 &&
           db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM PAYMENTS WHERE CASHID = ?)"), {id})
               .toBool();
}

TPaymentTypeRefusal CheckPaymentType(TDatabase& db, const TPaymentTypeValues& v)
{
    using F = TPaymentTypeField;
    if (v.Name.isEmpty())
        return {QLatin1String(PaymentTypeRequiredText), F::Name};
    qint64 counter = 0;
    if (!PaymentTypesCounter(v.IncomingNr, counter))
        return {QLatin1String(PaymentTypeCounterText), F::Incoming,
                QString::fromUtf8(PaymentTypeIncomingCaption)};
    if (!PaymentTypesCounter(v.OutgoingNr, counter))
        return {QLatin1String(PaymentTypeCounterText), F::Outgoing,
                QString::fromUtf8(PaymentTypeOutgoingCaption)};
    if (v.AccountId == 0)
        return {QLatin1String(PaymentTypeAccountMissingText), F::Account};
    // The comparison runs before the payments are searched, so that search happens only when an
    // existing type really changes its currency. A stored NULL or 0 reads as 0 and therefore
    // differs from 1.
    const int currency = v.CurrencyId == 0 ? 1 : v.CurrencyId;
    if (v.Id != 0 &&
        db.ExecuteScalar(QStringLiteral("SELECT CURRENCYID FROM CASH WHERE ID = ?"), {v.Id}).toInt() !=
            currency &&
        PaymentTypeCurrencyLocked(db, v.Id))
        return {QLatin1String(PaymentTypeCurrencyLockedText), F::Currency};
    // Names compared here, trimmed and as typed otherwise: both engines alike.
    const QString name = PaymentTypeNameOfText(v.Name).trimmed();
    // The condition on ID leaves out the row being saved, so a type keeps its own name without
    // being taken for a duplicate; a new type passes 0 there.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT NAME FROM CASH WHERE CURRENCYID = ? AND ID <> ?"), {currency, v.Id}))
        if (PaymentTypesText(r[0]).trimmed() == name)
            return {QLatin1String(PaymentTypeTakenText), F::Name};
    return {};
}

int SavePaymentType(TDatabase& db, const TPaymentTypeValues& v)
{
    // A counter that is no whole number is refused by the check, before anything is written.
    qint64 incoming = 0, outgoing = 0;
    PaymentTypesCounter(v.IncomingNr, incoming);
    PaymentTypesCounter(v.OutgoingNr, outgoing);
    TCodeRowWrite row{"CASH", "ID", v.Id, {}, {}, PaymentTypeDeletedText};
    row.Columns = {QStringLiteral("NAME"),      QStringLiteral("INCOMINGNR"), QStringLiteral("OUTGOINGNR"),
                   QStringLiteral("ACCOUNTID"), QStringLiteral("CURRENCYID"), QStringLiteral("CASHTYPE"),
                   QStringLiteral("ACTIVEIN")};
    row.Captions = {QStringLiteral("Name")};
    row.Values = {PaymentTypeNameOfText(v.Name),        incoming, outgoing,        v.AccountId,
                  v.CurrencyId == 0 ? 1 : v.CurrencyId, v.Type,   v.Active ? 1 : 0};
    // The currency check reads the payments: their saves' lock comes first.
    row.ClaimsFirst = {QStringLiteral("BATCHES")};
    // Only the refusal's text goes on from here; the field and caption matter to a caller that
    // runs the check directly.
    return WriteCodeRow(db, row, [&] { return CheckPaymentType(db, v).Text; });
}

TDeleteResult DeletePaymentType(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    if (id == 1)
        return {};
    return DeleteCodeListRecord(db, QLatin1String(CodeList::PaymentTypes), id, {}, confirm);
}

QString PaymentTypeNameOfText(const QString& text)
{
    QString name = text;
    // Replaced rather than removed, so "O'Neil" becomes "O Neil" and the length stays the same.
    return name.replace(QLatin1Char('\''), QLatin1Char(' '));
}
