/*
 * Turns the stored rows of a purchase bill into journal entries and supplies what its printout
 * needs. PostBill reads header and lines, collects debits and credits in one list, and passes them
 * to the shared document posting routines. The order matters: purchases and input VAT come first,
 * then the vendor's entries, then the balancing entry, and only then the search for missing
 * accounts. CalcBillTaxGroups feeds the VAT debits, and BillCurrency settles how amounts convert.
 * No transaction is opened here, so after an exception the caller has to roll back.
 */
#include "documents/purchases/uBillPosting.h"

#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uReportFiles.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/uDocumentPosting.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QVariant>
#include <utility>
#include <vector>

namespace {

// One stored line as the posting needs it. The QVariant fields carry a null column on into the
// entry, while the int fields turn null into 0, which PostBill reads as not set.
struct TBillPostingLineRow {
    int Id = 0;
    int EntryId = 0;
    int AccountId = 0;
    int DivisionId = 0;
    QVariant TaxId, DeclarationDate, ShouldDeclared;
    double Quantity = 0, Price = 0, LSum = 0;
    QString Description;
    QVariant ItemTypeId;
    QString Unit;
    int Position = 0;
};

// The texts are matched by position and are all plain strings, so two swapped ones would still
// compile and show the wrong refusal.
const TDocumentPostingTexts BillPostingTexts{BillPostingText::BatchCode,
                                             BillPostingText::BatchCodeName,
                                             BillPostingText::DocumentNo,
                                             BillPostingText::Rounding,
                                             BillPostingText::NoPayableAccount,
                                             BillPostingText::NoCashAccount,
                                             BillPostingText::NoRoundingRevenueAccount,
                                             BillPostingText::NoRoundingCostAccount};

// The price as an entry's memo shows it: two decimals, or three when the price has more than two,
// so 1.5 reads 1.50 and 1.125 stays 1.125.
QString BillPostingPriceText(double price)
{
    return FormatFloat(TData::CountDecimals(price) > 2 ? QStringLiteral("# ### ##0.000;-# ### ##0.000")
                                                       : QStringLiteral("# ### ##0.00;-# ### ##0.00"),
                       price);
}

} // namespace

TBillTaxGroups CalcBillTaxGroups(TDatabase& db, int billId)
{
    TBillTaxGroups result;
    const QVariant totalEntry =
        db.ExecuteScalar(QStringLiteral("select MODELTOTAL from BILLS where ID = ?"), {billId});
    // A null MODELTOTAL converts to false and so counts as net entry.
    const TLineEntry entry = totalEntry.toBool() ? TLineEntry::Gross : TLineEntry::Net;
    // Lines without a VAT code form a group of their own, after the rates (the engines sort a null
    // rate differently).
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select D.TAXID, T.ID, T.CODE, T.NAME, T.TAX, T.TAXTYPEID, T.REFERENCE, T.SALESACCOUNTID, "
                 "T.PURCHASEACCOUNTID, D.DeclarationDate, sum(D.LSUM), sum(D.LTAX) from BILLDETAILS D left "
                 "join TAXES T on "
                 "(T.ID = D.TAXID) where D.BILLID = ? group by D.TAXID, T.ID, T.CODE, T.NAME, T.TAX, "
                 "T.TAXTYPEID, T.REFERENCE, T.SALESACCOUNTID, T.PURCHASEACCOUNTID, D.DeclarationDate "
                 "order by CASE WHEN T.TAX IS NULL THEN 1 ELSE 0 END, T.TAX desc, T.ID, D.DeclarationDate"),
             {billId})) {
        TBillTaxGroup g;
        // Taken from the joined TAXES row, not from the line: a line whose code has no such row
        // also counts as having no VAT code.
        g.TaxId = r[1].isNull() ? QVariant() : QVariant(r[1].toInt());
        g.Code = r[2].toString().trimmed();
        g.Name = r[3].toString().trimmed();
        g.Rate = r[4].toDouble();
        g.TaxTypeId = r[5].toInt();
        g.Reference = r[6].toString().trimmed();
        g.SalesAccountId = r[7].toInt();
        g.PurchaseAccountId = r[8].toInt();
        g.DeclarationDate = r[9];
        g.GroupSum = r[10].toDouble();
        TVatGroup group;
        group.TaxExists = !g.TaxId.isNull();
        group.Rate = g.Rate;
        group.TaxType = g.TaxTypeId;
        group.NetSum = g.GroupSum;
        group.LineVat = r[11].toDouble();
        g.Vat = VatGroupAmount(group, VatTaxBoundYes, entry);
        // Rounded at each step so that no binary remainder builds up; PostBill compares this total
        // with the stored TAXSUM and would take a remainder for a typed correction.
        result.VatTotal = RoundMoney(result.VatTotal + g.Vat);
        result.Groups.push_back(g);
    }
    return result;
}

// Currency, rate and date come from the stored bill; the base currency, country and euro date come
// from the caller's context. An unknown bill raises instead of answering an empty currency.
TInvoiceCurrency BillCurrency(TDatabase& db, int billId, const TBillPostingContext& context)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("select CURRENCYID, CURRENCYRATE, TRANSDATE from BILLS where ID = ?"), {billId});
    if (rows.empty())
        throw EDatabaseError(QStringLiteral("Bill %1 does not exist").arg(billId));
    TInvoiceCurrency currency;
    currency.CurrencyId = rows.front()[0].toInt();
    currency.Rate = rows.front()[1].toDouble();
    currency.TransactionDate = DocumentPostingDate(rows.front()[2]);
    currency.BaseCurrencyId = context.BaseCurrencyId;
    currency.Country = context.Country;
    currency.EuroDate = context.EuroDate;
    return currency;
}

void RemoveBillTransaction(TDatabase& db, int billId)
{
    RemoveDocumentTransaction(db, BillDocumentTables, billId);
}

// All entries are gathered and checked for accounts before WriteDocumentPosting gets them.
// OpenDocumentBatch runs earlier, though, so a refusal after it relies on the caller's rollback.
TBillPosting PostBill(TDatabase& db, int billId, const TBillPostingContext& context)
{
    const auto t = [&context](const char* text) { return context.Text(text); };
    const auto headerRows = db.ExecuteRows(
        QStringLiteral("select TRANSDATE, BILLNR, PARTNERID, TAXSUM, TOTALSUM, ROUNDSUM, CASHPAYMENT, "
                       "CASHID, DIVISIONID from BILLS where ID = ?"),
        {billId});
    if (headerRows.empty())
        throw EDatabaseError(QStringLiteral("Bill %1 does not exist").arg(billId));
    const QVariantList& h = headerRows.front();
    const TDateTime transDate = DocumentPostingDate(h[0]);
    const QString billNr = h[1].toString().trimmed();
    const int partnerId = h[2].toInt();
    const TInvoiceCurrency currency = BillCurrency(db, billId, context);
    const auto toBase = [&currency](double amount) { return CalcCurrency(currency, amount); };
    const double taxSum = h[3].toDouble(), totalSum = h[4].toDouble(), roundSum = h[5].toDouble();
    const double cash = h[6].toDouble();
    const int cashId = h[7].toInt();
    // A bill without a division is posted under division 1, the same fallback the lines use.
    const int headerDivision = h[8].toInt() != 0 ? h[8].toInt() : 1;

    const TJournalYear year = JournalYear(db, transDate);
    // Checked before the batch is opened, which needs the year.
    if (year.Id == 0)
        throw EBillRefused(t(BillPostingText::NoYear));

    // The vendor and the payment type.
    const TDocumentParties parties = ReadDocumentParties(db, partnerId, "VACCOUNTID", "default-accounts-6",
                                                         cashId, context.PartnerName, context.CashName);
    const QString& partnerName = parties.PartnerName;
    const TDocumentBatch batch = OpenDocumentBatch(db, BillDocumentTables, billId, context, BillPostingTexts,
                                                   year, transDate, billNr, currency.CurrencyId);

    // The stored lines, first to last.
    std::vector<TBillPostingLineRow> lines;
    // Lines without a number come first, then by number and id, the same order as the printout.
    // The left join keeps a line whose article row is missing; its type is then null and it is not
    // treated as a stock item.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select D.ID, D.ENTRYID, D.ACCOUNTID, D.DIVISIONID, D.TAXID, D.QUANTITY, D.PRICE, "
                 "D.LSUM, D.DESCRIPTION, A.TYPEID, A.UNIT, D.HIDENLINENO, D.DeclarationDate, "
                 "D.ShouldDeclared from BILLDETAILS D left join ARTICLES A on (A.ID = D.ARTICLEID) "
                 "where D.BILLID = ? order by CASE WHEN D.HIDENLINENO IS NULL THEN 0 ELSE 1 END, "
                 "D.HIDENLINENO, D.ID"),
             {billId})) {
        TBillPostingLineRow l;
        l.Id = r[0].toInt();
        l.EntryId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.DivisionId = r[3].toInt();
        l.TaxId = r[4];
        l.Quantity = r[5].toDouble();
        l.Price = r[6].toDouble();
        l.LSum = r[7].toDouble();
        l.Description = r[8].toString();
        l.ItemTypeId = r[9];
        l.Unit = r[10].toString().trimmed();
        l.Position = r[11].toInt();
        l.DeclarationDate = r[12];
        l.ShouldDeclared = r[13];
        lines.push_back(l);
    }

    std::vector<TDocumentEntry> entries;
    const auto documentEntry = [&currency](int account, int division) {
        return DocumentEntryIn(currency.CurrencyId, currency.Rate, account, division);
    };
    // The purchases: a debit per line with an amount.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TBillPostingLineRow& l = lines[i];
        if (l.LSum == 0)
            continue;
        const bool stockItem = l.ItemTypeId.toInt() == 1;
        // A stock item is posted under division 1 whatever its line says; another line keeps its
        // own division, or gets 1 when it has none.
        TDocumentEntry e = documentEntry(l.AccountId, l.DivisionId != 0 && !stockItem ? l.DivisionId : 1);
        e.TaxId = l.TaxId;
        e.DeclarationDate = l.DeclarationDate;
        e.ShouldDeclared = l.ShouldDeclared;
        e.ArticleTypeId = l.ItemTypeId;
        e.CountryId = parties.CountryId;
        e.ModuleId = QLatin1String(BillDocumentTables.JournalModule);
        e.DebitCurrency = l.LSum;
        // Each amount is converted separately, so the base debits can miss the converted bill
        // total by a few cents; BalanceDocumentEntries evens that out below.
        e.Debit = toBase(l.LSum);
        e.Memo = l.Description.trimmed() + QStringLiteral("   ") + FloatToStr(l.Quantity) + QLatin1Char(' ') +
                 l.Unit + QStringLiteral(" * ") + BillPostingPriceText(l.Price);
        // The index into all lines, including those skipped for a zero amount: with sums 10, 0 and
        // 5 the two entries carry 0 and 2. It must match the order of entryLines below.
        e.Line = int(i);
        // Prepared for every line but shown only if the entry turns out to have no account.
        e.Missing = t(BillPostingText::NoLineAccount).arg(l.Position).arg(l.Description.trimmed());
        entries.push_back(e);
    }
    // Input VAT: a debit per VAT group, highest rate first; the first takes a domestic vendor's VAT
    // total typed by hand.
    if (taxSum != 0) {
        const TBillTaxGroups groups = CalcBillTaxGroups(db, billId);
        bool first = true;
        for (const TBillTaxGroup& g : groups.Groups) {
            TDocumentEntry e = documentEntry(g.PurchaseAccountId, 1);
            // A VAT entry names its code in VatId, whereas a purchase entry names the line's code
            // in TaxId.
            e.VatId = g.TaxId;
            e.DeclarationDate = g.DeclarationDate;
            e.ShouldDeclared = 1;
            e.CountryId = parties.CountryId;
            e.ModuleId = QLatin1String(BillDocumentTables.JournalModule);
            e.DebitCurrency = RoundMoney(g.Vat);
            e.Debit = toBase(g.Vat);
            // What the stored VAT total has beyond the computed one: 25.00 stored against 24.51
            // computed gives 0.49, which goes on top of the first group's debit. A lowered total
            // gives a negative difference.
            const double typed = RoundMoney(taxSum - groups.VatTotal);
            if (first && context.Domestic && typed != 0) {
                e.DebitCurrency = RoundMoney(e.DebitCurrency + typed);
                e.Debit += toBase(typed);
            }
            // Cleared before the skip below, so the difference is never offered to a second group.
            first = false;
            e.Memo = partnerName + QStringLiteral(" - ") + g.Name;
            e.OwnFirstId = true;
            e.Missing = t(BillPostingText::NoVatAccount).arg(g.Name);
            // A group of no VAT without an account of its own gets no entry rather than one to no
            // account.
            if (e.DebitCurrency == 0 && e.Debit == 0 && DocumentNoAccount(e.AccountId))
                continue;
            // A group with an amount but no account is added on purpose: the check below then
            // refuses the save by the VAT code's name.
            entries.push_back(e);
        }
    }
    // The payable, the payment made at once and the bill's rounding (a lowered total is revenue, a
    // raised one cost).
    AddDocumentPartnerEntries(db,
                              {-1, currency.CurrencyId, currency.Rate, toBase, parties, billNr, totalSum,
                               cash, roundSum, headerDivision},
                              context, BillPostingTexts, entries);
    // What the conversion left unbalanced, in whole cents; nothing when it left nothing.
    BalanceDocumentEntries(db, entries, context, BillPostingTexts, headerDivision);
    // Runs after the balancing, because the entries added for rounding can lack an account too.
    if (const TDocumentEntry* missing = DocumentEntryWithoutAccount(entries))
        throw EBillRefused(missing->Missing);

    // Every line goes in, also one without an entry, so that the positions agree with the Line
    // index set above.
    std::vector<TDocumentEntryLine> entryLines;
    for (const TBillPostingLineRow& l : lines)
        entryLines.push_back({l.Id, l.EntryId});
    return WriteDocumentPosting(db, BillDocumentTables, batch, partnerName, entries, std::move(entryLines));
}

// The numbering order repeats that of PostBill's line query; change both together, or the printout
// and the journal will list the lines differently.
QString BillPrintLinesSql()
{
    // Left joins: a line without an item row or a VAT code prints too.
    return QStringLiteral(
        "select D.DESCRIPTION, D.QUANTITY, D.PRICE, D.LSUM, A.UNIT as ARTICLEUNIT, T.TAX as "
        "TAXRATE, D.HIDENLINENO from BILLDETAILS D left join ARTICLES A on (A.ID = D.ARTICLEID) "
        "left join TAXES T on (T.ID = D.TAXID) where D.BILLID = :BILLID order by CASE WHEN "
        "D.HIDENLINENO IS NULL THEN 0 ELSE 1 END, D.HIDENLINENO, D.ID");
}

bool BillPrintQuantityDecimals(TDatabase& db, int billId)
{
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select QUANTITY from BILLDETAILS where BILLID = ?"), {billId})) {
        const double q = r[0].toDouble();
        if (RoundMoney(q, 0.001) != RoundMoney(q, 1))
            return true;
    }
    return false;
}

QString BillPdfFileName(const QString& vendorName, const QString& billNr, const QString& billNoText)
{
    // The invoice PDF's rule: cleaned first, then plain letters, "_" for blanks, no dots or commas.
    QString name = MakeAsciiFileName(
        CleanFileName(vendorName + QStringLiteral(", ") + billNoText + QLatin1Char(' ') + billNr));
    // Control characters cannot be in a file name either.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Added last, since the steps above drop dots and would take the one before the extension.
    return name + QStringLiteral(".pdf");
}
