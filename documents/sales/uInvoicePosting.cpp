/*
 * Turns a stored invoice into its journal transaction. PostInvoiceTransaction reads the header and
 * lines back from the database, opens the batch, and collects all entries in one vector: sales,
 * VAT, the partner's entries, the balancing entry and the cost of goods. Only when each entry has
 * an account is the vector written. The steps common to documents are called from the document
 * posting routines, which get the invoice's tables and texts as parameters.
 */
#include "documents/sales/uInvoicePosting.h"

#include "app/uData.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceVat.h"
#include "documents/uDocumentPosting.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace {

// One invoice line with what its article adds. The article is left-joined, so a line without one
// has a NULL ItemTypeId, an empty unit and 0 for both stock accounts.
struct TInvoicePostLine {
    int Id = 0;
    int EntryId = 0;
    int AccountId = 0;
    int DivisionId = 0;
    QVariant TaxId;
    double Quantity = 0, Price = 0, LSum = 0, DiscountRate = 0;
    QString Description;
    // The type kept on the line itself, which decides whether cost of goods is posted. ItemTypeId
    // is the type the article has now, and the two can differ once an article has been changed.
    int StoredTypeId = 0;
    QVariant ItemTypeId;
    QString Unit;
    double StockPrice = 0, StockSum = 0;
    int LossAccountId = 0, CostAccountId = 0;
    int Position = 0;
};

// Filled by position, so the order must follow the fields of TDocumentPostingTexts; two texts
// swapped here would still compile and show up as a wrong message.
const TDocumentPostingTexts InvoicePostingTexts{InvoicePostingText::BatchCode,
                                                InvoicePostingText::BatchCodeName,
                                                InvoicePostingText::DocumentNo,
                                                InvoicePostingText::Rounding,
                                                InvoicePostingText::NoReceivableAccount,
                                                InvoicePostingText::NoCashAccount,
                                                InvoicePostingText::NoRoundingRevenueAccount,
                                                InvoicePostingText::NoRoundingCostAccount};

// The price of a line's memo: two decimals, three when it has more than two.
QString InvoicePostingPriceText(double price, bool threeDecimals)
{
    return FormatFloat(threeDecimals ? QStringLiteral("# ### ##0.000;-# ### ##0.000")
                                     : QStringLiteral("# ### ##0.00;-# ### ##0.00"),
                       price);
}

} // namespace

void RemoveInvoiceTransaction(TDatabase& db, int invoiceId)
{
    RemoveDocumentTransaction(db, InvoiceDocumentTables, invoiceId);
}

TInvoicePosting PostInvoiceTransaction(TDatabase& db, int invoiceId, const TInvoicePostingContext& context)
{
    const auto t = [&context](const char* text) { return context.Text(text); };
    const auto headerRows = db.ExecuteRows(
        QStringLiteral("select BATCHID, TRANSDATE, BILLNR, PARTNERID, CURRENCYID, CURRENCYRATE, TAXSUM, "
                       "TOTALSUM, ROUNDSUM, CASHPAYMENT, CASHID, DIVISIONID, VAT_TAX_BOUND from INVOICES "
                       "where ID = ?"),
        {invoiceId});
    if (headerRows.empty())
        throw EDatabaseError(QStringLiteral("Invoice %1 does not exist").arg(invoiceId));
    const QVariantList& h = headerRows.front();
    const TDateTime transDate = DocumentPostingDate(h[1]);
    const QString billNr = h[2].toString();
    const int partnerId = h[3].toInt();
    TInvoiceCurrency currency;
    currency.CurrencyId = h[4].toInt();
    currency.BaseCurrencyId = context.BaseCurrencyId;
    currency.Rate = h[5].toDouble();
    currency.Country = context.Country;
    currency.TransactionDate = transDate;
    currency.EuroDate = context.EuroDate;
    // The sales, VAT and partner entries share this conversion. It refers to currency rather than
    // copying it, so changing currency further down would change the later amounts.
    const auto toBase = [&currency](double amount) { return CalcCurrency(currency, amount); };
    const double taxSum = h[6].toDouble(), totalSum = h[7].toDouble(), roundSum = h[8].toDouble();
    const double cash = h[9].toDouble();
    const int cashId = h[10].toInt();
    // A division of 0 or NULL becomes 1, as it does for the lines.
    const int headerDivision = h[11].toInt() != 0 ? h[11].toInt() : 1;
    const int vatTaxBound = h[12].toInt();

    const TJournalYear year = JournalYear(db, transDate);
    // Tested before the batch is opened, because the batch is opened for a given financial year.
    if (year.Id == 0)
        throw EInvoiceRefused(t(InvoicePostingText::NoYear));

    // The customer and the cash desk.
    const TDocumentParties parties = ReadDocumentParties(db, partnerId, "CACCOUNTID", "default-accounts-5",
                                                         cashId, context.PartnerName, context.CashName);
    const QString& partnerName = parties.PartnerName;
    const TDocumentBatch batch =
        OpenDocumentBatch(db, InvoiceDocumentTables, invoiceId, context, InvoicePostingTexts, year, transDate,
                          billNr, currency.CurrencyId);

    // The stored lines, first to last.
    std::vector<TInvoicePostLine> lines;
    // Lines without a HIDENLINENO come first, then the numbered ones, with ID settling ties. An
    // entry's Line is an index into this order, so the vector must not be sorted or filtered
    // afterwards.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select D.ID, D.ENTRYID, D.ACCOUNTID, D.DIVISIONID, D.TAXID, D.QUANTITY, D.PRICE, D.LSUM, "
                 "D.ALERATE, D.DESCRIPTION, D.ARTICLETYPEID, A.TYPEID, A.UNIT, D.itemstockprice, "
                 "D.itemstocksum, "
                 "A.LOSSACCOUNTID, A.COSTACCOUNTID, D.HIDENLINENO from INVOICEDETAILS D left join ARTICLES A "
                 "on "
                 "(A.ID = D.ARTICLEID) where D.INVOICEID = ? order by CASE WHEN D.HIDENLINENO IS NULL THEN 0 "
                 "ELSE 1 END, D.HIDENLINENO, D.ID"),
             {invoiceId})) {
        TInvoicePostLine l;
        // The columns are read by position; a column added to the select anywhere but at its end
        // shifts the indexes below.
        l.Id = r[0].toInt();
        l.EntryId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.DivisionId = r[3].toInt();
        l.TaxId = r[4];
        l.Quantity = r[5].toDouble();
        l.Price = r[6].toDouble();
        l.LSum = r[7].toDouble();
        l.DiscountRate = r[8].toDouble();
        l.Description = r[9].toString();
        l.StoredTypeId = r[10].toInt();
        l.ItemTypeId = r[11];
        l.Unit = r[12].toString().trimmed();
        l.StockPrice = r[13].toDouble();
        l.StockSum = r[14].toDouble();
        l.LossAccountId = r[15].toInt();
        l.CostAccountId = r[16].toInt();
        l.Position = r[17].toInt();
        lines.push_back(l);
    }

    std::vector<TDocumentEntry> entries;
    const auto documentEntry = [&currency](int account, int division) {
        return DocumentEntryIn(currency.CurrencyId, currency.Rate, account, division);
    };
    // Sales: a credit per line with an amount.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TInvoicePostLine& l = lines[i];
        // The line is skipped for sales only. It stays in the vector, so the indexes still hold
        // and its cost of goods is still posted.
        if (l.LSum == 0)
            continue;
        TDocumentEntry e = documentEntry(l.AccountId, l.DivisionId != 0 ? l.DivisionId : 1);
        e.TaxId = l.TaxId;
        e.DeclarationDate = TData::DateToSql(transDate);
        e.ArticleTypeId = l.ItemTypeId;
        e.CountryId = parties.CountryId;
        e.ModuleId = QLatin1String(InvoiceDocumentTables.JournalModule);
        e.CreditCurrency = l.LSum;
        e.Credit = toBase(l.LSum);
        // The number of decimals follows the price: 1.255 is written with three, 1.5 with two.
        e.Memo = l.Description + QStringLiteral("   ") + FloatToStr(l.Quantity) + QLatin1Char(' ') + l.Unit +
                 QStringLiteral(" * ") + InvoicePostingPriceText(l.Price, TData::CountDecimals(l.Price) > 2);
        if (l.DiscountRate > 0)
            e.Memo += QStringLiteral("  (") + t(InvoicePostingText::Discount) + QStringLiteral(" - ") +
                      FloatToStr(l.DiscountRate) + QStringLiteral("%)");
        e.Line = int(i);
        // The refusal is worded here, where the line is known, but raised only by the check after
        // all entries are collected.
        e.Missing = t(InvoicePostingText::NoSalesAccount).arg(l.Position).arg(l.Description.trimmed());
        entries.push_back(e);
    }
    // VAT: a credit per code the lines carry, highest rate first, as the invoice computes it.
    if (taxSum != 0) {
        for (const TInvoiceVatRate& rate : StoredInvoiceVatRates(db, invoiceId, vatTaxBound)) {
            // VAT is summed per code over the whole invoice, so the entry belongs to no single
            // line and goes to division 1.
            TDocumentEntry e = documentEntry(rate.SalesAccountId, 1);
            e.VatId = rate.TaxId;
            e.DeclarationDate = TData::DateToSql(transDate);
            e.CountryId = parties.CountryId;
            e.ModuleId = QLatin1String(InvoiceDocumentTables.JournalModule);
            e.CreditCurrency = rate.Vat;
            e.Credit = toBase(rate.Vat);
            e.Memo = partnerName + QStringLiteral(" - ") + rate.Name.trimmed();
            e.OwnFirstId = true;
            e.Missing = t(InvoicePostingText::NoVatAccount).arg(rate.Name.trimmed());
            // A code of no VAT without an account of its own gets no entry rather than one to no account.
            if (rate.Vat == 0 && DocumentNoAccount(e.AccountId))
                continue;
            entries.push_back(e);
        }
    }
    // The receivable, the cash payment taken at once and the document's rounding.
    AddDocumentPartnerEntries(db,
                              {1, currency.CurrencyId, currency.Rate, toBase, parties, billNr, totalSum, cash,
                               roundSum, headerDivision},
                              context, InvoicePostingTexts, entries);
    // What the conversion left unbalanced, in whole cents (a country that keeps amounts converts none).
    BalanceDocumentEntries(db, entries, context, InvoicePostingTexts, headerDivision);
    // The cost of goods of each stock line, in the base currency.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TInvoicePostLine& l = lines[i];
        // Lines of other types have no cost of goods; the type stored on the line counts, not the
        // article's present one.
        if (l.StoredTypeId != 1)
            continue;
        // The line's own division is used only when the article's type is no longer 1. While it
        // still is, the cost goes to division 1 whatever the line says.
        const int division = l.DivisionId != 0 && l.ItemTypeId.toInt() != 1 ? l.DivisionId : 1;
        const QString memo = l.Description + QStringLiteral("   ") + FloatToStr(l.Quantity) +
                             QLatin1Char(' ') + l.Unit + QStringLiteral(" * ") +
                             InvoicePostingPriceText(l.StockPrice, false);
        // Rounded once for both sides, so that the debit and the credit cannot differ by a cent.
        const double sum = RoundMoney(l.StockSum);
        // The pair balances by itself, which is why it can be added after BalanceDocumentEntries
        // has run. The credit goes to LOSSACCOUNTID and the debit to COSTACCOUNTID.
        for (const bool credit : {true, false}) {
            TDocumentEntry e;
            e.AccountId = credit ? l.LossAccountId : l.CostAccountId;
            e.DivisionId = division;
            e.CurrencyId = context.BaseCurrencyId;
            // The cost is already in the base currency, so it is used as it stands, without
            // toBase.
            e.Rate = 1;
            (credit ? e.Credit : e.Debit) = sum;
            e.Memo = memo;
            e.InvoiceInventory = l.Id;
            e.Line = int(i);
            e.Missing = t(InvoicePostingText::NoStockAccounts).arg(l.Position).arg(l.Description.trimmed());
            entries.push_back(e);
        }
    }
    // The batch has been opened by now, so after this exception the caller has to roll its
    // transaction back. The message is that of the one entry returned, even if several lack an
    // account.
    if (const TDocumentEntry* missing = DocumentEntryWithoutAccount(entries))
        throw EInvoiceRefused(missing->Missing);

    // Holds every line, also those without entries, in the order of lines, so that an entry's Line
    // is the index of its line here too.
    std::vector<TDocumentEntryLine> entryLines;
    for (const TInvoicePostLine& l : lines)
        entryLines.push_back({l.Id, l.EntryId});
    return WriteDocumentPosting(db, InvoiceDocumentTables, batch, partnerName, entries,
                                std::move(entryLines));
}
