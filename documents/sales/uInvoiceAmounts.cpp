#include "documents/sales/uInvoiceAmounts.h"

#include "platform/rtl/uMath.h"

#include <algorithm>

namespace InvoiceRounding {

double LineCents(double x)
{
    return RoundMoney(x);
}

double VatCents(double x)
{
    return RoundMoney(x);
}

double ToStep(double step, double x)
{
    return RoundMoney(x, step);
}

double Cents(double x)
{
    return RoundMoney(x);
}

double AddPercent(double percent, double x)
{
    return x + x * percent / 100;
}

} // namespace InvoiceRounding

using namespace InvoiceRounding;

namespace {

double InvoiceAmountsQuantity(const TInvoiceLineAmounts& line)
{
    return line.Quantity.value_or(1);
}

double InvoiceAmountsNet(const TInvoiceLineAmounts& line)
{
    return LineCents((100 - line.DiscountRate) / 100 * InvoiceAmountsQuantity(line) * line.Price.value_or(0));
}

// The VAT and total of a line with a rate, by what is typed.
void InvoiceAmountsEntryStep(TInvoiceLineAmounts& line, TLineEntry entry)
{
    const double rate = *line.TaxRate;
    const double net = line.LSum.value_or(0);
    if (entry == TLineEntry::Net) {
        line.LTax = VatCents(net * rate / 100);
        line.LTotal = net + line.LTax;
        return;
    }
    line.LTax = VatCents(line.LTotal - line.LTotal / (1 + rate / 100));
    line.LSum = line.LTotal - line.LTax;
    const double quantity = line.Quantity.value_or(0);
    line.Price = quantity != 0 ? *line.LSum / quantity : 0;
}

} // namespace

void RecalcInvoiceLine(TInvoiceLineAmounts& line, double itemSalesPrice, TLineEntry entry)
{
    if (!line.Quantity)
        line.Quantity = 1;
    if (!line.Price)
        line.Price = itemSalesPrice;
    if (!line.LSum)
        line.LSum = InvoiceAmountsNet(line);
    line.LSum = LineCents(*line.LSum);
    if (!line.TaxRate) {
        line.LTaxSum = *line.LSum;
        return;
    }
    line.LTaxSum = AddPercent(*line.TaxRate, *line.LSum);
    InvoiceAmountsEntryStep(line, entry);
}

void RecalcInvoiceLineFull(TInvoiceLineAmounts& line, TLineEntry entry)
{
    line.LSum = InvoiceAmountsNet(line);
    if (!line.TaxRate) {
        line.LTaxSum = ToStep(0.001, *line.LSum);
        line.LTax = 0;
        return;
    }
    line.LTaxSum = ToStep(0.001, AddPercent(*line.TaxRate, *line.LSum));
    InvoiceAmountsEntryStep(line, entry);
}

double VatGroupAmount(const TVatGroup& group, int vatTaxBound, TLineEntry entry)
{
    if (!group.TaxExists || group.TaxType == VatSpecialTaxType || vatTaxBound != VatTaxBoundYes)
        return 0;
    return entry == TLineEntry::Gross ? Cents(group.LineVat) : Cents(group.Rate / 100 * group.NetSum);
}

double InvoiceVatTotal(const std::vector<TVatGroup>& groups, int vatTaxBound, TLineEntry entry)
{
    int64_t cents = 0;
    for (const TVatGroup& group : groups)
        cents += MoneyCents(VatGroupAmount(group, vatTaxBound, entry));
    return double(cents) / 100;
}

std::vector<double> VatShares(double rateVat, const std::vector<double>& netSums, double rate)
{
    // In whole cents, on a positive net total: a credit is shared as its debit and negated after.
    std::vector<__int128> nets;
    __int128 total = 0;
    for (const double net : netSums) {
        nets.push_back(MoneyCents(net));
        total += nets.back();
    }
    const int sign = total < 0 ? -1 : 1;
    const __int128 vat = MoneyCents(rateVat) * sign;
    total *= sign;
    std::vector<__int128> cents(nets.size(), 0);
    __int128 left = vat;
    if (total == 0 && !nets.empty()) {
        // No proportion to share by: each line its own VAT, the first of the largest lines the rest.
        size_t largest = 0;
        const auto magnitude = [](__int128 v) { return v < 0 ? -v : v; };
        for (size_t i = 0; i < nets.size(); ++i) {
            cents[i] = MoneyCents(netSums[i] * rate / 100);
            left -= cents[i];
            if (magnitude(nets[i]) > magnitude(nets[largest]))
                largest = i;
        }
        cents[largest] += left;
    } else if (total != 0) {
        std::vector<__int128> remainders(nets.size(), 0);
        for (size_t i = 0; i < nets.size(); ++i) {
            // Rounded down (towards minus infinity), leaving a remainder in [0, total).
            const __int128 part = vat * nets[i] * sign;
            __int128 whole = part / total;
            __int128 remainder = part % total;
            if (remainder < 0) {
                --whole;
                remainder += total;
            }
            cents[i] = whole;
            remainders[i] = remainder;
            left -= whole;
        }
        std::vector<size_t> order(nets.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&remainders](size_t x, size_t y) { return remainders[x] > remainders[y]; });
        // Fewer cents are left than there are lines: one each, the largest remainders first.
        for (size_t k = 0; left > 0 && k < order.size(); ++k, --left)
            ++cents[order[k]];
    }
    std::vector<double> shares;
    for (const __int128 c : cents)
        shares.push_back(double(int64_t(c * sign)) / 100);
    return shares;
}

TInvoiceTotals InvoiceTotals(const TInvoiceTotalsInput& in)
{
    TInvoiceTotals out;
    out.NetSum = in.NetSum ? ToStep(0.01, *in.NetSum) : 0;
    out.TaxSum = ToStep(0.01, in.VatTotal);
    // Net and VAT as they are stored and posted, brought to the step: the rounding amount is exactly
    // what the total differs from them.
    const double beforeRounding = double(MoneyCents(out.NetSum) + MoneyCents(out.TaxSum)) / 100;
    out.TotalSum = ToStep(in.RoundStep, beforeRounding);
    // + 0.0 turns a negative zero into a plain one.
    out.RoundSum = double(MoneyCents(out.TotalSum) - MoneyCents(beforeRounding)) / 100 + 0.0;
    if (!in.OpenItemPaid) {
        out.Paid = in.CashPayment;
        out.Due = ToStep(0.01, out.TotalSum - in.CashPayment);
    } else {
        out.Paid = *in.OpenItemPaid + in.ArchivedPaid - in.ShownCashPayment + in.CashPayment;
        out.Due = ToStep(0.01, out.TotalSum - out.Paid);
    }
    return out;
}

TInvoiceShown InvoiceShownAmounts(const TInvoiceShownInput& in)
{
    TInvoiceShown out;
    if (!in.OpenItemBelongs)
        return out;
    const double cash = in.CashPayment.value_or(0);
    out.TotalSum = in.TotalSum.value_or(0);
    out.NetSum = in.NetSum ? ToStep(0.01, *in.NetSum) : 0;
    // The shown cash payment is the stored one: it is added back and taken off again.
    out.Paid = in.ArchivedPaid + in.OpenItemPaid - cash + cash;
    out.Due = ToStep(0.01, out.TotalSum - in.OpenItemPaid - in.ArchivedPaid + cash - cash);
    return out;
}

TRateWay BaseRateWay(const QString& country, TDateTime date, TDateTime euroDate)
{
    if (country == QLatin1String("FI") || (country == QLatin1String("EE") && date >= euroDate))
        return TRateWay::Divide;
    if (country == QLatin1String("EE") || country == QLatin1String("PL"))
        return TRateWay::Multiply;
    return TRateWay::Keep;
}

double CalcCurrency(const TInvoiceCurrency& currency, double amount)
{
    if (currency.CurrencyId == currency.BaseCurrencyId || currency.Rate == 0)
        return ToStep(0.01, amount);
    switch (BaseRateWay(currency.Country, currency.TransactionDate, currency.EuroDate)) {
    case TRateWay::Divide:
        return ToStep(0.01, amount / currency.Rate);
    case TRateWay::Multiply:
        return ToStep(0.01, amount * currency.Rate);
    case TRateWay::Keep:
        break;
    }
    return amount;
}

double LineSalesProfit(double lsum, double stockSum, double rate, TRateWay way)
{
    if (rate == 0 || way == TRateWay::Keep)
        return lsum - stockSum;
    return lsum - (way == TRateWay::Divide ? stockSum * rate : stockSum / rate);
}

QString InvoiceMoneyText(double value, QChar decimalSeparator)
{
    const int64_t cents = MoneyCents(value);
    const uint64_t whole = uint64_t(cents < 0 ? -cents : cents);
    QString digits = QString::number(whole / 100);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return (cents < 0 ? QStringLiteral("-") : QString()) + digits + decimalSeparator +
           QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
}
