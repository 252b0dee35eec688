/*
 * Works out the three numbers of a sales invoice. The row number follows the highest one in the
 * financial year of the document date; the invoice number comes from the number series; the
 * reference number is built from that or from the customer's own base. Peek and Take differ only
 * in the series call they make and share InvoiceNumbersOf, so the numbers shown and the numbers
 * saved are formed alike.
 */
#include "documents/sales/uInvoiceNumbers.h"

#include "app/uBankNumbers.h"
#include "app/uPeriods.h"
#include "documents/sales/uInvoiceHeader.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"

#include <QVariant>

int NextInvoiceRowNr(TDatabase& db, int invoiceId, TDateTime docDate)
{
    // Row numbers start again each year, and the highest is nearly always that of the year saved into:
    // found by index, it spares reading the whole year's invoices.
    const QVariant top =
        db.ExecuteScalar(QStringLiteral("SELECT MAX(NR) FROM INVOICES WHERE ID <> ?"), {invoiceId});
    if (top.isNull() || !top.isValid())
        return 1;
    // The overall highest, when it lies in this year, is also the year's highest: 57 found here
    // gives 58 at once. If 57 belongs to another year, the query below decides.
    if (InvoiceRowNrTaken(db, invoiceId, top.toInt(), docDate))
        return top.toInt() + 1;
    const TPeriodBounds year = GetPeriodBounds(db, docDate);
    const QVariant highest = db.ExecuteScalar(
        QStringLiteral("SELECT MAX(NR) FROM INVOICES WHERE ID <> ? AND DOCDATE >= ? AND DOCDATE <= ?"),
        {invoiceId, DateToIsoText(year.Start), DateToIsoText(year.Finish)});
    return highest.isNull() ? 1 : highest.toInt() + 1;
}

bool InvoiceRowNrTaken(TDatabase& db, int invoiceId, int nr, TDateTime docDate)
{
    const TPeriodBounds year = GetPeriodBounds(db, docDate);
    // Relies on ExecuteScalar giving an invalid value when no row matches.
    return db
        .ExecuteScalar(QStringLiteral("SELECT ID FROM INVOICES WHERE ID <> ? AND NR = ? AND DOCDATE >= ? AND "
                                      "DOCDATE <= ?"),
                       {invoiceId, nr, DateToIsoText(year.Start), DateToIsoText(year.Finish)})
        .isValid();
}

QString InvoiceReferenceNr(const QString& billNr, int divisionId)
{
    // Department 3 with invoice number "A-105" gives "3A-105", of which the digits 3105 go on to
    // get their check digit.
    const QString source = IsDepartmentId(divisionId) ? QString::number(divisionId) + billNr : billNr;
    QString digits;
    for (const QChar c : source)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return AddReferenceCheckDigit(digits);
}

namespace {

TInvoiceNumbers InvoiceNumbersOf(const TDocumentNumber& number, int divisionId,
                                 const QString& customerReference)
{
    return {number.Text, customerReference.trimmed().isEmpty() ? InvoiceReferenceNr(number.Text, divisionId)
                                                               : ReferenceOfBase(customerReference)};
}

} // namespace

TInvoiceNumbers PeekInvoiceNumbers(TDatabase& db, int divisionId, const QString& customerReference)
{
    return InvoiceNumbersOf(PeekDocumentNumber(db, TNumberSeries::Invoice, divisionId), divisionId,
                            customerReference);
}

TInvoiceNumbers TakeInvoiceNumbers(TDatabase& db, int divisionId, const QString& customerReference)
{
    return InvoiceNumbersOf(TakeDocumentNumber(db, TNumberSeries::Invoice, divisionId), divisionId,
                            customerReference);
}
