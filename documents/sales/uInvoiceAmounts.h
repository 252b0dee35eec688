#pragma once
// The money of a sales invoice: each line's net sum, VAT, gross sum and total, the document's VAT
// total, rounding amount, total, paid and due, and the conversion of a document amount into the
// base currency for the posting.
//
// Every amount is rounded by the program's one rounding of money (RoundMoney): to the nearest cent
// or step, halves away from zero on the amount as typed, so that a credit document with the same
// lines negated gives exactly the negated amounts. Unlike the data module's guards (which answer
// 0), every routine here raises EInvalidOp when a value is no finite number: a wrong total is never
// shown or saved as if it were right.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <optional>
#include <vector>

namespace InvoiceRounding {
// A line's net sum, its VAT and any amount to whole cents (RoundMoney).
double LineCents(double x);
double VatCents(double x);
double Cents(double x);
// To a multiple of the step (RoundMoney); a step of 0 counts as 0.01.
double ToStep(double step, double x);
// x + x × p / 100.
double AddPercent(double percent, double x);
} // namespace InvoiceRounding

// Which line column is typed: the unit price (net) or the line total incl. VAT (gross).
enum class TLineEntry { Net, Gross };

// The amount columns of one invoice line.
struct TInvoiceLineAmounts {
    std::optional<double> Quantity; // empty counts as 1
    std::optional<double> Price;
    double DiscountRate = 0; // ALERATE, percent
    // The line's VAT rate (TAXES.TAX through TAXID); empty when the line has no tax code or the
    // code is not in TAXES.
    std::optional<double> TaxRate;
    std::optional<double> LSum;
    double LTaxSum = 0;
    double LTax = 0;
    double LTotal = 0;
};

// Fills the empty amounts of a line and brings the others in line: an empty quantity becomes 1, an
// empty price the item's sales price, an empty net sum quantity × price less the discount; the net
// sum always to cents. With a rate the gross sum is net plus VAT (not rounded) and then, typing
// prices, VAT := VAT cents of net × rate, total := net + VAT; typing totals, VAT := VAT cents of the
// VAT part of the total, net := total − VAT, price := net / quantity (0 for quantity 0). Without a
// rate the gross sum is the net sum and VAT and total stay.
void RecalcInvoiceLine(TInvoiceLineAmounts& line, double itemSalesPrice, TLineEntry entry);

// After an edit of quantity, price, discount, rate or total: the net sum computed again whatever it
// held; the gross sum to 0.001; without a rate VAT 0 (total unchanged), with one the entry's step
// as in RecalcInvoiceLine.
void RecalcInvoiceLineFull(TInvoiceLineAmounts& line, TLineEntry entry);

// The net sum of the lines of one VAT code and that code's row of TAXES.
struct TVatGroup {
    bool TaxExists = false; // a code not in TAXES (or no code) adds nothing
    double Rate = 0;        // TAXES.TAX, percent
    int TaxType = 0;        // TAXES.TAXTYPEID; 6 is "VAT special", which adds nothing
    double NetSum = 0;
    double LineVat = 0; // the lines' LTAX added up
};
constexpr int VatSpecialTaxType = 6;
constexpr int VatTaxBoundYes = 2;

// The VAT of one rate as the document computes it. Typing prices, it is the rate on the rate's net
// sum, to cents (not the lines' VAT added up). Typing totals, it is what the lines' VAT adds up to
// (each line's gross less its net), so that every line keeps the gross typed and the document's
// total is the sum of the totals typed. 0 for a code not in TAXES, for the "VAT special" type and
// unless the document is applicable for VAT (VAT_TAX_BOUND 2).
double VatGroupAmount(const TVatGroup& group, int vatTaxBound, TLineEntry entry = TLineEntry::Net);
// The VAT total: the rates' VAT added up.
double InvoiceVatTotal(const std::vector<TVatGroup>& groups, int vatTaxBound,
                       TLineEntry entry = TLineEntry::Net);

// A rate's VAT over its lines, in whole cents: each line its own VAT (its net at `rate` percent, as
// the line computes it); only where these do not add up to the rate's VAT does a cent move, one per
// line at most, to the lines whose own VAT was rounded furthest the other way (the larger line, then
// the earlier, on a tie). Partly cancelling lines (10.00 and -8.97) so keep their own VAT (2.00 and
// -1.79) instead of a share of the rate's by their nets.
std::vector<double> VatShares(double rateVat, const std::vector<double>& netSums, double rate);

// What the document totals are computed from.
struct TInvoiceTotalsInput {
    double GrossSum = 0;                // the lines' LTAXSUM added up (the new open item's total)
    std::optional<double> NetSum;       // the lines' LSUM added up; empty without lines
    double VatTotal = 0;                // InvoiceVatTotal
    double RoundStep = 0;               // ROUND: 0, 0.05, 0.1 or 1
    double CashPayment = 0;             // CASHPAYMENT (0 when null)
    std::optional<double> OpenItemPaid; // PAID of the open item; empty when it is null or missing
    double ArchivedPaid = 0;            // PAID of the archived open item
    double ShownCashPayment = 0;        // CASHPAYMENT as last shown or saved
};

struct TInvoiceTotals {
    double NetSum = 0;   // "Total excl. VAT:"
    double TaxSum = 0;   // TAXSUM
    double RoundSum = 0; // ROUNDSUM
    double TotalSum = 0; // TOTALSUM
    double Paid = 0;     // "Paid:"
    double Due = 0;      // "Amount Due:"
};

// The document totals. The rounding amount is what brings net + VAT (each in cents) to the step, so
// that the total is exactly net + VAT + rounding amount (and a total typed gross stays as typed).
// Paid is what the open item (and its archived part) says was
// paid, with this invoice's cash payment as it stands now in place of the one last shown; without
// a payment on the open item, the cash payment.
TInvoiceTotals InvoiceTotals(const TInvoiceTotalsInput& in);

// What the browse view shows of a stored invoice: its open item (when the row belongs to the
// invoice; a null total or payment of it counts 0) and archived open item, its cash payment.
struct TInvoiceShownInput {
    bool OpenItemBelongs = false;
    double OpenItemPaid = 0;
    double ArchivedPaid = 0;
    std::optional<double> CashPayment; // CASHPAYMENT; empty when null
    std::optional<double> TotalSum;    // TOTALSUM; empty when null
    std::optional<double> NetSum;      // the lines' LSUM added up; empty without lines
};
struct TInvoiceShown {
    double NetSum = 0;
    double TotalSum = 0;
    double Paid = 0;
    double Due = 0;
};
// Paid is what the open item and its archived part say (the cash payment shown is the invoice's
// own, so it cancels out), due the total less that; an invoice whose open item is missing shows 0
// throughout.
TInvoiceShown InvoiceShownAmounts(const TInvoiceShownInput& in);

// The base currency's rule of a company country (EE, FI, PL, UK): how a document amount goes into
// the base currency on a date. Estonia multiplies by the rate before the euro date and divides
// after it, Finland divides, Poland multiplies, the United Kingdom keeps the amount.
enum class TRateWay { Keep, Multiply, Divide };
TRateWay BaseRateWay(const QString& country, TDateTime date, TDateTime euroDate);

// The posting's base-currency amount of a document amount: in the base currency of the transaction
// date, the amount to cents; otherwise converted by the rate and rounded to cents (a rate of 0
// gives the amount to cents; a country that keeps amounts, the amount as it is).
struct TInvoiceCurrency {
    int CurrencyId = 0;
    int BaseCurrencyId = 0; // of the transaction date
    double Rate = 1;
    QString Country;
    TDateTime TransactionDate = 0;
    TDateTime EuroDate = 0;
};
double CalcCurrency(const TInvoiceCurrency& currency, double amount);

// The margin of a stock item's line against its stock cost (base currency brought back into the
// document currency by the rate, when there is one).
double LineSalesProfit(double lsum, double stockSum, double rate, TRateWay way);

// A money amount as the totals panel shows it ("# ### ##0.00"): two decimals with the given
// separator, the whole part in groups of three digits separated by blanks, a minus in front of a
// negative amount. Raises EInvalidOp for a value that cannot be rounded to whole cents.
QString InvoiceMoneyText(double value, QChar decimalSeparator);
