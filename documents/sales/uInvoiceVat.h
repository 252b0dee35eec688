#pragma once
// The VAT of a stored sales invoice per VAT code, as its posting, its VAT summary, its printout and
// its e-invoice file all take it, and each line's part of it. One routine for all of them, so that
// the journal, the paper and the file show the same VAT to the cent.

#include <QString>
#include <map>
#include <vector>

class TDatabase;

// One VAT code that the invoice's stored lines carry (a code in TAXES).
struct TInvoiceVatRate {
    int TaxId = 0;
    QString Code, Name;
    double Rate = 0; // TAXES.TAX, percent
    int TaxTypeId = 0;
    int SalesAccountId = 0;
    double NetSum = 0; // the lines' LSUM added up
    double Vat = 0;    // the rate's VAT as the document computes it (VatGroupAmount)
};

// The codes of the invoice's stored lines, highest rate first (then by id), with their VAT by the
// invoice's entry mode (MODELTOTAL): typing prices, the rate on the code's net sum; typing totals,
// the lines' VAT added up. 0 for the "VAT special" type and unless vatTaxBound is 2. Lines whose
// code is not in TAXES carry no VAT and are left out.
std::vector<TInvoiceVatRate> StoredInvoiceVatRates(TDatabase& db, int invoiceId, int vatTaxBound);

// Each stored line's VAT (by INVOICEDETAILS.ID) as printed and filed: its own VAT, so that the lines
// add up to each code's VAT and the items plus VAT to the invoice's total. Typing totals a line's VAT
// is its gross less its net; typing prices its net at the code's rate, a cent moved (at most one per
// line) only where the lines' own VAT does not add up to the code's (VatShares). A line whose code is
// not in TAXES, or whose code carries no VAT on this invoice, has 0. vatTaxBound as stored.
std::map<int, double> StoredInvoiceLineVat(TDatabase& db, int invoiceId);
