#include "documents/sales/uInvoiceAmounts.h"

#include "platform/rtl/uMath.h"

namespace InvoiceRounding {

double LineCents(double x)
{
    return double(Round(x * 100 + 0.0001)) / 100;
}

double VatCents(double x)
{
    return double(Round(x * 100 + 0.001)) / 100;
}

double ToStep(double step, double x)
{
    if (step == 0)
        step = 0.01;
    const double k = 1 / step;
    return double(Round(x * k + 0.0001)) / k;
}

double Cents(double x)
{
    return double(Round((x + 0.00001) * 100)) / 100;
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

double InvoiceVatTotal(const std::vector<TVatGroup>& groups, int vatTaxBound)
{
    double total = 0;
    for (const TVatGroup& group : groups)
        if (group.TaxExists && group.TaxType != VatSpecialTaxType)
            total += Cents(group.Rate / 100 * group.NetSum);
    return vatTaxBound == VatTaxBoundYes ? total : 0;
}

TInvoiceTotals InvoiceTotals(const TInvoiceTotalsInput& in)
{
    TInvoiceTotals out;
    out.NetSum = in.NetSum ? ToStep(0.01, *in.NetSum) : 0;
    out.TaxSum = in.VatTotal;
    const double toStep = ToStep(in.RoundStep, ToStep(0.01, in.GrossSum));
    // + 0.0 turns a negative zero into a plain one.
    out.RoundSum = -ToStep(0.01, in.GrossSum - toStep) + 0.0;
    const double total = out.NetSum + out.TaxSum + out.RoundSum;
    out.TotalSum = out.RoundSum != 0 ? ToStep(in.RoundStep, total) : ToStep(0.01, total);
    out.TaxSum = ToStep(0.01, out.TaxSum);
    out.TotalSum = ToStep(0.01, out.TotalSum);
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
    const int64_t cents = Round(value * 100);
    const uint64_t whole = uint64_t(cents < 0 ? -cents : cents);
    QString digits = QString::number(whole / 100);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return (cents < 0 ? QStringLiteral("-") : QString()) + digits + decimalSeparator +
           QStringLiteral("%1").arg(whole % 100, 2, 10, QLatin1Char('0'));
}
