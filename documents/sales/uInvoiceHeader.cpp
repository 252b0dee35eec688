/*
 * Reads a customer's values for an invoice header and works out what the header's fields hold:
 * address text, due date, reference number, state of the rate edit, immediate payment and typed
 * values. Only LoadHeaderPartner queries the database; the other functions compute from their
 * arguments and keep no state. PartnerAddressText takes the customer it returns, and a payment
 * term left null there makes InvoiceDueDate fall back on the default setting.
 */
#include "documents/sales/uInvoiceHeader.h"

#include "app/uBankNumbers.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uTypedNumber.h"

#include <cmath>

namespace {

constexpr double HeaderNumberMax = 100000000;

} // namespace

THeaderPartner LoadHeaderPartner(TDatabase& db, int partnerId)
{
    // The left join keeps a customer whose country is not in COMBO; its CountryName is then empty.
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT c.Address1, c.Address2, c.ZIP, c.City, c.State, c.Country_id, c.Custom9, "
                       "c.Custom3_id, c.Paymentterm_days, c.REFERENCENR, k.VALUE1, c.Company FROM CONTACTS c "
                       "LEFT JOIN COMBO k ON k.AUTOINC = c.Country_id WHERE c.AutoInc = ?"),
        {partnerId});
    THeaderPartner p;
    if (rows.empty())
        return p;
    const QVariantList& r = rows.front();
    p.Id = partnerId;
    p.Address1 = r[0].toString();
    p.Address2 = r[1].toString();
    p.Zip = r[2].toString();
    p.City = r[3].toString();
    p.State = r[4].toString();
    // A null country becomes 0, while interest, currency and payment term stay null, so that a
    // missing value differs from 0. Whole numbers are read as doubles and rounded to the nearest,
    // so 2.9999 gives 3.
    p.CountryId = r[5].isNull() ? 0 : int(std::lround(r[5].toDouble()));
    p.Interest = r[6].isNull() ? QVariant() : QVariant(r[6].toDouble());
    p.CurrencyId = r[7].isNull() ? QVariant() : QVariant(int(std::lround(r[7].toDouble())));
    p.PaymentTermDays = r[8].isNull() ? QVariant() : QVariant(int(std::lround(r[8].toDouble())));
    p.ReferenceBase = r[9].toString().trimmed();
    p.CountryName = r[10].toString();
    p.Name = r[11].toString();
    return p;
}

QString PartnerAddressText(const THeaderPartner& p, int companyCountryId)
{
    const QString end = QStringLiteral("\r\n");
    QString text = p.Address1 + QLatin1Char(' ') + p.Address2 + end + p.Zip + QLatin1Char(' ') + p.City +
                   QLatin1Char(' ') + p.State + end;
    if (companyCountryId != p.CountryId)
        text += p.CountryName + end;
    return text;
}

TDateTime InvoiceDueDate(TDateTime docDate, const QVariant& customerTerm, const QString& defaultDeadline)
{
    // A term of 0 days is a term and makes the invoice due on its own date; only null takes the
    // default. Without a term, the setting " 14 " gives docDate + 14.
    if (!customerTerm.isNull())
        return docDate + customerTerm.toInt();
    return docDate + StrToIntDef(defaultDeadline.trimmed(), 0);
}

QString ReferenceOfBase(const QString& base)
{
    return AddReferenceCheckDigit(base.trimmed());
}

// The order of the tests decides: base currency locks even a new document, and a new document
// stays editable whatever is paid.
TRateState DecideRateEdit(bool baseCurrency, bool newDocument, bool editing, const QVariant& paid,
                          double cashPayment)
{
    if (baseCurrency)
        return {TRateEdit::Locked, true};
    if (newDocument)
        return {TRateEdit::Editable, false};
    // Other payments than the immediate one settle the invoice at its rate.
    if (!paid.isNull() && std::abs(paid.toDouble() - cashPayment) > 1e-9)
        return {TRateEdit::Locked, false};
    if (!editing)
        return {TRateEdit::Untouched, false};
    return {TRateEdit::Editable, false};
}

double CashPaymentOfType(int cashId, double amountDue)
{
    return cashId == 0 || cashId == 1 ? 0.0 : amountDue;
}

QString CashListSql()
{
    return QStringLiteral("SELECT * FROM CASH WHERE (CURRENCYID = :CURRENCYID OR ID = 1) AND "
                          "(CASHTYPE = 2 OR ID = 1) ORDER BY UPPER(NAME)");
}

std::optional<double> PanelNumberOfText(const QString& text, bool absolute)
{
    const TTypedNumber reading = ReadTypedNumber(text);
    if (reading.Kind == TTypedNumberKind::Empty)
        return 0.0;
    if (!reading.IsNumber())
        return std::nullopt;
    // Without absolute only the upper side is limited: -200000000 comes back as typed, with
    // absolute it gives 0.
    if ((absolute ? std::abs(reading.Value) : reading.Value) > HeaderNumberMax)
        return 0.0;
    return reading.Value;
}

QString InvoiceNumberOfText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1Char(' '));
    return out;
}

bool HeaderDateOfText(const QString& text, TDateTime today, TDateTime& date)
{
    if (text.trimmed().isEmpty()) {
        date = today;
        return true;
    }
    if (!TryStrToDate(text.trimmed(), date)) {
        date = today;
        return false;
    }
    return true;
}
