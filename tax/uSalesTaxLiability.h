#pragma once
// The sales tax liability: for a period and one or all tax collectors, the tax collected per sales
// tax code and rate with the sales of the invoices that carry it, and per collector an opening
// balance, an "Adjustments" row and a closing balance. The figures come from the invoices' sales tax
// rows (INVOICES_TAXRATES), dated by their invoice:
// - a code row sums the rows of the period's invoices (from and to included); an invoice with two codes
//   of one collector counts in both code rows' sales;
// - the opening balance sums the collector's tax of the invoices before the period, the closing
//   balance of all invoices up to the period's end; an invoice after the end counts nowhere;
// - the collector's sales count each invoice of the period once; its "Adjustments" row is that less
//   the sum of its code rows' sales, so that the rows of a collector add up to its sales.
// The work is done in three memory tables of the caller's base name N: N (the code rows), N_abiks
// (the period's invoices, once per collector) and N_tulemus (the report rows).

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;

inline const char* const SalesTaxPeriodRefusedText = "Period end date can not be earlier than the start date";
inline const char* const SalesTaxAdjustmentsName = "Adjustments";

struct TSalesTaxLiabilityRow {
    int CollectorId = 0;
    QString CollectorName;
    QString CodeName; // "Adjustments" for a collector's correction row
    bool Adjustment = false;
    double TaxRate = 0;
    double Taxes = 0, TotalSales = 0, Taxable = 0, NonTaxable = 0;
    // The collector's figures, the same on each of its rows.
    double OpeningBalance = 0, ClosingBalance = 0;
    double CollectorTotalSales = 0, CollectorTaxable = 0, CollectorNonTaxable = 0;
};

struct TSalesTaxLiability {
    std::vector<TSalesTaxLiabilityRow> Rows; // by collector name, then code name and rate; adjustments last
    double TotalTaxes = 0, TotalSales = 0, TotalTaxable = 0, TotalNonTaxable = 0;
    int RateDecimals = 0; // 0 to 3: the most any row's rate needs
};

// The rate's decimals as the rate column needs them: 3 when rounding to 2 and to 3 differs, 2 when
// rounding to 1 and to 2 differs, 1 when rounding to 0 and to 1 differs, else 0.
int SalesTaxRateDecimals(double rate);
// The rate column's format for decimals 0 to 3 ("# ### ##0%;-# ### ##0%" and so on); the percent
// sign is a literal.
QString SalesTaxRateFormat(int decimals);

// Computes the report (collectorId 0: all collectors) into the memory tables of the base name.
TSalesTaxLiability ComputeSalesTaxLiability(TDatabase& database, TDateTime from, TDateTime to,
                                            int collectorId, const QString& tablesBase);
// Drops the three memory tables of the base name.
void DropSalesTaxLiabilityTables(TDatabase& database, const QString& tablesBase);
