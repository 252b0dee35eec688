#pragma once
// The rules of a new sales invoice that do not need the window: whether the company card allows
// one, the dates it starts with and its default interest.

#include "platform/rtl/uDateTime.h"

#include <QChar>
#include <QString>
#include <functional>

class TDatabase;

// The name a company card carries until somebody fills it in (the company template's).
inline const char* const UnfilledCompanyName = "MUUDA FIRMA NIMI";

struct TNewInvoiceCompany {
    int VatTaxBound = 0; // vat_tax_bound: 0 not chosen, 1 not applicable for VAT, 2 applicable
    // A new invoice needs the VAT choice, the registration number and a name of the company's own.
    bool Complete = false;
};
TNewInvoiceCompany NewInvoiceCompanyCard(TDatabase& database);

// The dates of a new invoice from the date of the invoice shown when New was pressed (shown; the
// empty date or 0 when none): the document date is that date (today when none); the transaction
// date is the same when the document date lies in an open financial period, else today, and then
// the invoice gets no sequence number at New.
struct TNewInvoiceDates {
    TDateTime DocDate = 0;
    TDateTime TransDate = 0;
    bool NumberingSkip = false;
};
TNewInvoiceDates NewInvoiceDates(TDateTime shown, TDateTime today,
                                 const std::function<bool(TDateTime)>& inOpenPeriod);

// The interest of a new invoice from the setting default-fine: either decimal separator is taken
// ("0,5" and "0.5" are both a half); empty, "0" or not a number give 0.
double DefaultInterestOfText(const QString& text);
