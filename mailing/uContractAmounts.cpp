/*
 * Computes a contract's money from its lines and finds the discount for an item picked for the
 * customer. RecalcTotals drives the work: it refreshes each undeleted line through RecalcLine,
 * adds up the net, groups the same lines by tax id for the VAT and hands both sums to
 * InvoiceTotals. The tax table is read beforehand by ReadContractTaxes and passed in, so
 * recomputing a contract does not query the database.
 */
#include "mailing/uContractAmounts.h"

#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceLines.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QVariant>

TContractTaxes ReadContractTaxes(TDatabase& db)
{
    TContractTaxes taxes;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("select ID, TAX, TAXTYPEID from TAXES")))
        taxes[r[0].toInt()] = {r[1].toDouble(), r[2].toInt()};
    return taxes;
}

void RecalcLine(TContractLine& line, const TContractTaxes& taxes)
{
    // With quantity 3, price 19.99 and discount 10 this is 53.973, kept as 53.97. The VAT is put
    // on that rounded amount: at rate 24 it gives 66.9228, kept as 66.923.
    line.LSum = RoundMoney((100 - line.DiscountRate) / 100 * line.Quantity * line.Price);
    const auto tax = taxes.find(line.TaxId);
    if (line.TaxId == 0 || tax == taxes.end()) {
        line.LTaxSum = RoundMoney(line.LSum, 0.001);
        line.LTax = 0;
    } else {
        line.LTaxSum = RoundMoney(line.LSum + line.LSum * tax->second.Rate / 100, 0.001);
    }
}

namespace {

std::vector<TVatGroup> ContractAmountsGroups(const TContract& contract, const TContractTaxes& taxes)
{
    // Groups by tax id, not by percent, so two ids with the same rate stay separate groups. LSum
    // is taken as it stands, so changed lines must have been through RecalcLine first.
    std::map<int, double> sums;
    for (const TContractLine& l : contract.Lines)
        if (!l.Deleted)
            sums[l.TaxId] += l.LSum;
    std::vector<TVatGroup> groups;
    for (const auto& [taxId, sum] : sums) {
        TVatGroup g;
        const auto tax = taxes.find(taxId);
        g.TaxExists = tax != taxes.end();
        if (g.TaxExists) {
            g.Rate = tax->second.Rate;
            g.TaxType = tax->second.TypeId;
        }
        g.NetSum = sum;
        groups.push_back(g);
    }
    return groups;
}

} // namespace

double CalcVatTotal(const TContract& contract, const TContractTaxes& taxes)
{
    return InvoiceVatTotal(ContractAmountsGroups(contract, taxes), contract.VatTaxBound);
}

double RecalcTotals(TContract& contract, const TContractTaxes& taxes)
{
    bool any = false;
    double net = 0;
    for (TContractLine& l : contract.Lines) {
        if (l.Deleted)
            continue;
        RecalcLine(l, taxes);
        net += l.LSum;
        any = true;
    }
    if (!any) {
        contract.TaxSum = 0;
        contract.TotalSum = 0;
        return 0;
    }
    TInvoiceTotalsInput in;
    in.NetSum = net;
    in.VatTotal = CalcVatTotal(contract, taxes);
    in.RoundStep = contract.Round;
    const TInvoiceTotals totals = InvoiceTotals(in);
    contract.TaxSum = totals.TaxSum;
    contract.RoundSum = totals.RoundSum;
    contract.TotalSum = totals.TotalSum;
    return totals.NetSum;
}

int PaymentDayCellValue(const QString& typed)
{
    bool ok = false;
    const int day = typed.trimmed().toInt(&ok);
    // " 15 " gives 15, "0" and "abc" give 7, "45" gives 31.
    if (!ok || day < 1)
        return 7;
    return day > 31 ? 31 : day;
}

double ContractPickDiscount(TDatabase& db, int partnerId, int articleId)
{
    const auto partner = db.ExecuteRows(
        QStringLiteral("select ALERATE, ALETYPE from CONTACTS where AutoInc = ?"), {partnerId});
    // An unknown customer gives 0 even when the item has a discount of its own.
    if (partner.empty())
        return 0;
    TPartnerDiscount discount;
    discount.Rate = partner.front()[0].toDouble();
    discount.Type = partner.front()[1].toInt();
    double itemRate = 0;
    if (articleId > 1)
        if (const std::optional<TLineItem> item = LoadLineItem(db, articleId))
            itemRate = item->AleRate;
    return LineDiscount(discount, itemRate);
}
