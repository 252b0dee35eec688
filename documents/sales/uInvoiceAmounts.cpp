#include "documents/sales/uInvoiceAmounts.h"

#include "platform/rtl/uMath.h"

#include <algorithm>
#include <cstdlib>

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
    // Each line its own VAT as its line computes it; the rate's VAT less their sum (whole cents) is
    // moved a cent at a time to the lines whose own VAT was rounded furthest the other way.
    const size_t n = netSums.size();
    std::vector<int64_t> cents(n, 0);
    std::vector<double> remainders(n, 0); // the exact VAT less the own, in hundredths of a cent
    int64_t left = MoneyCents(rateVat);
    for (size_t i = 0; i < n; ++i) {
        cents[i] = MoneyCents(VatCents(netSums[i] * rate / 100));
        // Whole numbers for a rate of whole or half percents, so equal remainders compare equal.
        remainders[i] = double(MoneyCents(netSums[i])) * rate - double(cents[i]) * 100;
        left -= cents[i];
    }
    if (left != 0 && n > 0) {
        const int step = left > 0 ? 1 : -1;
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        // Furthest in the direction of the correction first; on a tie the larger line, then the earlier.
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            const double rx = remainders[x] * step, ry = remainders[y] * step;
            if (rx != ry)
                return rx > ry;
            return std::abs(MoneyCents(netSums[x])) > std::abs(MoneyCents(netSums[y]));
        });
        // One cent per line; only a rate's VAT not computed from these nets can ask for more, and
        // then the round goes on from the first line again.
        for (size_t k = 0; left != 0; k = (k + 1) % n, left -= step)
            cents[order[k]] += step;
    }
    std::vector<double> shares;
    for (const int64_t c : cents)
        shares.push_back(double(c) / 100 + 0.0);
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
