#pragma once
// The money of a contract: each line's amount without and with VAT, the VAT total, the rounding
// amount and the total, as the invoice made from it will carry them. Every amount goes through the
// rounding of money (RoundMoney): a line's amount to cents, its amount with VAT to 0.001, the VAT of
// each rate to cents on the rate's net sum, and the rounding amount is exactly what brings net + VAT
// to the rounding step, so total = net + VAT + rounding.

#include "mailing/uContract.h"

#include <map>
#include <optional>

class TDatabase;

// The rates of TAXES by id: percent and tax type.
struct TContractTax {
    double Rate = 0;
    int TypeId = 0;
};
using TContractTaxes = std::map<int, TContractTax>;
TContractTaxes ReadContractTaxes(TDatabase& db);

// LSUM = quantity × price less the discount, to cents; LTAXSUM = LSUM plus the rate, to 0.001 (LSUM
// itself and LTAX 0 without a rate).
void RecalcLine(TContractLine& line, const TContractTaxes& taxes);

// The VAT of the lines not deleted: per rate the rate on its net sum, to cents; nothing for a rate
// not in TAXES, of tax type 6, or unless the contract charges VAT (Vat_Tax_Bound 2).
double CalcVatTotal(const TContract& contract, const TContractTaxes& taxes);

// TaxSum, RoundSum and TotalSum from the lines not deleted (each recomputed first). Without lines
// the VAT and the total are 0 and the rounding amount stays. Answers the net sum.
double RecalcTotals(TContract& contract, const TContractTaxes& taxes);

// The cells typed: a payment day that is no whole number or below 1 becomes 7, above 31 becomes 31;
// quantity and price as an invoice line's (not a number or out of range: 0; 3 and 8 decimals).
int PaymentDayCellValue(const QString& typed);

// The discount of an item picked for the customer: the customer's, or by the customer's discount
// type with the item's own (0: the item's, 1: the larger, 2: their sum, at most 100).
double ContractPickDiscount(TDatabase& db, int partnerId, int articleId);
