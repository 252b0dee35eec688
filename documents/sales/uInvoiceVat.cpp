/*
 * Works out the VAT of a stored invoice per tax code and, from those same amounts, per line. The
 * lines are grouped by code and each group is priced as a whole; the per-line function then
 * spreads a code's VAT over its lines, or keeps the lines' own VAT when they were entered gross.
 * The database is only read, so the result reflects the rows as stored at the call.
 */
#include "documents/sales/uInvoiceVat.h"

#include "documents/sales/uInvoiceAmounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QVariant>

namespace {

// These defaults also stand when the invoice row is not found.
struct TInvoiceVatHeader {
    int VatTaxBound = 0;
    TLineEntry Entry = TLineEntry::Net;
};

TInvoiceVatHeader InvoiceVatHeader(TDatabase& db, int invoiceId)
{
    TInvoiceVatHeader header;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select VAT_TAX_BOUND, MODELTOTAL from INVOICES where ID = ?"), {invoiceId});
    if (!rows.empty()) {
        header.VatTaxBound = rows.front()[0].toInt();
        header.Entry = rows.front()[1].toBool() ? TLineEntry::Gross : TLineEntry::Net;
    }
    return header;
}

// The inner join leaves out lines without a tax code or with one that is not in TAXES. Three lines
// of 100, 50 and 20 under one code give a single entry with a net sum of 170, and the highest rate
// comes first.
std::vector<TInvoiceVatRate> InvoiceVatRates(TDatabase& db, int invoiceId, int vatTaxBound, TLineEntry entry)
{
    std::vector<TInvoiceVatRate> rates;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select T.ID, T.CODE, T.NAME, T.TAX, T.TAXTYPEID, T.SALESACCOUNTID, S.NETSUM, "
                            "S.LINEVAT from TAXES T join (select TAXID, SUM(LSUM) as NETSUM, SUM(LTAX) as "
                            "LINEVAT from INVOICEDETAILS where INVOICEID = ? group by TAXID) S on "
                            "S.TAXID = T.ID order by T.TAX desc, T.ID"),
             {invoiceId})) {
        TInvoiceVatRate rate;
        rate.TaxId = r[0].toInt();
        rate.Code = r[1].toString();
        rate.Name = r[2].toString();
        rate.Rate = r[3].toDouble();
        rate.TaxTypeId = r[4].toInt();
        rate.SalesAccountId = r[5].toInt();
        rate.NetSum = r[6].toDouble();
        TVatGroup group;
        group.TaxExists = true;
        group.Rate = rate.Rate;
        group.TaxType = rate.TaxTypeId;
        group.NetSum = rate.NetSum;
        group.LineVat = r[7].toDouble();
        rate.Vat = VatGroupAmount(group, vatTaxBound, entry);
        rates.push_back(rate);
    }
    return rates;
}

} // namespace

// Only the entry mode is taken from the stored header; the VAT liability is the caller's and may
// differ from the stored one.
std::vector<TInvoiceVatRate> StoredInvoiceVatRates(TDatabase& db, int invoiceId, int vatTaxBound)
{
    return InvoiceVatRates(db, invoiceId, vatTaxBound, InvoiceVatHeader(db, invoiceId).Entry);
}

std::map<int, double> StoredInvoiceLineVat(TDatabase& db, int invoiceId)
{
    const TInvoiceVatHeader header = InvoiceVatHeader(db, invoiceId);
    struct TLine {
        int Id = 0;
        double Net = 0, Vat = 0;
    };
    std::map<int, std::vector<TLine>> byCode;
    std::map<int, double> shares;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ID, TAXID, LSUM, LTAX from INVOICEDETAILS where INVOICEID = ? order by "
                            "CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, ID"),
             {invoiceId})) {
        // Every line gets its entry before any VAT is known, so lines without a code, or whose
        // code is passed over below, are still in the result with 0.
        shares[r[0].toInt()] = 0;
        if (!r[1].isNull())
            byCode[r[1].toInt()].push_back({r[0].toInt(), r[2].toDouble(), r[3].toDouble()});
    }
    for (const TInvoiceVatRate& rate : InvoiceVatRates(db, invoiceId, header.VatTaxBound, header.Entry)) {
        const std::vector<TLine>& lines = byCode[rate.TaxId];
        if (header.VatTaxBound != VatTaxBoundYes || rate.TaxTypeId == VatSpecialTaxType)
            continue; // the code carries no VAT here: every line 0
        if (header.Entry == TLineEntry::Gross) {
            // Each line keeps its gross as typed: its own VAT, which the code's VAT adds up.
            for (const TLine& l : lines)
                shares[l.Id] = RoundMoney(l.Vat);
            continue;
        }
        // The nets are collected in line order because parts[i] is handed back to lines[i];
        // sorting or skipping here would give lines each other's VAT.
        std::vector<double> nets;
        for (const TLine& l : lines)
            nets.push_back(l.Net);
        const std::vector<double> parts = VatShares(rate.Vat, nets, rate.Rate);
        for (size_t i = 0; i < lines.size(); ++i)
            shares[lines[i].Id] = parts[i];
    }
    return shares;
}
