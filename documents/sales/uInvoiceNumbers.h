#pragma once
// The numbers of a sales invoice: NR runs within the financial year of the document date, across all
// departments; BILLNR comes from the department's invoice series or the company counter
// ("invoice-nr", ledger/uNumberSeries.h); REFERENCENR is the invoice number's digits (after the
// department's id for a department) with their 7-3-1 check digit, unless the customer has a
// reference base of its own. A new invoice shows the number its series would give; its save takes
// the number in its own transaction, so a refused save leaves the counter and two invoices saved at
// once never share one.

#include "platform/rtl/uDateTime.h"

#include <QString>

class TDatabase;

// The highest NR of the invoices other than invoiceId dated in the financial year of docDate, plus 1
// (1 when there is none).
int NextInvoiceRowNr(TDatabase& database, int invoiceId, TDateTime docDate);
// Whether an invoice other than invoiceId dated in the financial year of docDate has the NR.
bool InvoiceRowNrTaken(TDatabase& database, int invoiceId, int nr, TDateTime docDate);

// The reference number of an invoice number: its digits, after the department's id when divisionId
// is a department (above 1), with the check digit; "0" for a number without digits.
QString InvoiceReferenceNr(const QString& billNr, int divisionId);

struct TInvoiceNumbers {
    QString BillNr;
    QString ReferenceNr; // of the customer's reference base when it has one
};

// The numbers a new invoice of the department would get now; nothing is written. Raises
// ENumberSeriesRefused when the counter in use is not a whole number.
TInvoiceNumbers PeekInvoiceNumbers(TDatabase& database, int divisionId, const QString& customerReference);

// The numbers of a new invoice being saved: the series' number is taken and its counter raised in the
// caller's transaction (ledger/uNumberSeries.h TakeDocumentNumber and its refusals).
TInvoiceNumbers TakeInvoiceNumbers(TDatabase& database, int divisionId, const QString& customerReference);
