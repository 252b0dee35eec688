#include "documents/sales/uInvoicePosting.h"

#include "app/uData.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace {

const char* const InvoicePostingModule = "M";

// An entry to write, in the order written.
struct TInvoicePostEntry {
    int AccountId = 0;
    int DivisionId = 1;
    int CurrencyId = 0;
    double Rate = 1;
    double DebitCurrency = 0, CreditCurrency = 0, Debit = 0, Credit = 0;
    QString Memo;
    QVariant TaxId, VatId, DeclarationDate, ArticleTypeId, CountryId, ModuleId, IsDebt, InvoiceInventory;
    // The stored line whose ENTRYID links the entry (FIRSTID, DETAILID); -1: the entry's own ID.
    int Line = -1;
    bool OwnFirstId = false; // FIRSTID := its own ID
    bool InTotals = true;    // counts in the debit and credit totals of the balancing step
    QString Missing;         // the refusal when a non-zero amount would go to account 0 or 1
};

struct TInvoicePostLine {
    int Id = 0;
    int EntryId = 0;
    int AccountId = 0;
    int DivisionId = 0;
    QVariant TaxId;
    double Quantity = 0, Price = 0, LSum = 0, DiscountRate = 0;
    QString Description;
    int StoredTypeId = 0;
    QVariant ItemTypeId;
    QString Unit;
    double StockPrice = 0, StockSum = 0;
    int LossAccountId = 0, CostAccountId = 0;
    int Position = 0;
};

QDate InvoicePostingDate(const QVariant& v)
{
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

TDateTime InvoicePostingDateTime(const QVariant& v)
{
    const QDate d = InvoicePostingDate(v);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

int InvoicePostingSettingInt(TDatabase& db, const char* name)
{
    bool ok = false;
    const int value = GetUserSetting(db, QLatin1String(name)).trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool InvoicePostingNoAccount(int accountId)
{
    return accountId == 0 || accountId == 1;
}

// The sales batch code: the setting's, else a new " I" code written to the setting.
int InvoiceSalesBatchCode(TDatabase& db, const std::function<QString(const QString&)>& t)
{
    const int code = InvoicePostingSettingInt(db, "sales-batchcodeid");
    if (code != 0)
        return code;
    db.Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values (?, ?, 0)"),
               {(QStringLiteral(" ") + t(QLatin1String(InvoicePostingText::BatchCode))).left(8),
                t(QLatin1String(InvoicePostingText::BatchCodeName)).left(40)});
    const int id = int(db.LastInsertId());
    SetUserSetting(db, QStringLiteral("sales-batchcodeid"), QString::number(id));
    return id;
}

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
    // Only the invoice's own batch: a sales batch that no other invoice names (an invoice never posted
    // still names batch 1, "none", which may be another invoice's), never entries of another document.
    const QVariant batch = db.ExecuteScalar(
        QStringLiteral("select B.ID from INVOICES I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                       "B.MODULEID = ? and not exists (select 1 from INVOICES O where O.BATCHID = B.ID and "
                       "O.ID <> I.ID)"),
        {invoiceId, QLatin1String(InvoicePostingModule)});
    if (!batch.isValid() || batch.isNull())
        return;
    db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch.toInt()});
    db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch.toInt()});
}

TInvoicePosting PostInvoiceTransaction(TDatabase& db, int invoiceId, const TInvoicePostingContext& context)
{
    const auto t = [&context](const char* text) {
        return context.Translate ? context.Translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    const auto headerRows = db.ExecuteRows(
        QStringLiteral("select BATCHID, TRANSDATE, BILLNR, PARTNERID, CURRENCYID, CURRENCYRATE, TAXSUM, "
                       "TOTALSUM, ROUNDSUM, CASHPAYMENT, CASHID, DIVISIONID, VAT_TAX_BOUND from INVOICES "
                       "where ID = ?"),
        {invoiceId});
    if (headerRows.empty())
        throw EDatabaseError(QStringLiteral("Invoice %1 does not exist").arg(invoiceId));
    const QVariantList& h = headerRows.front();
    const TDateTime transDate = InvoicePostingDateTime(h[1]);
    const QString billNr = h[2].toString();
    const int partnerId = h[3].toInt();
    TInvoiceCurrency currency;
    currency.CurrencyId = h[4].toInt();
    currency.BaseCurrencyId = context.BaseCurrencyId;
    currency.Rate = h[5].toDouble();
    currency.Country = context.Country;
    currency.TransactionDate = transDate;
    currency.EuroDate = context.EuroDate;
    const auto toBase = [&currency](double amount) { return CalcCurrency(currency, amount); };
    const double taxSum = h[6].toDouble(), totalSum = h[7].toDouble(), roundSum = h[8].toDouble();
    const double cash = h[9].toDouble();
    const int cashId = h[10].toInt();
    const int headerDivision = h[11].toInt() != 0 ? h[11].toInt() : 1;
    const int vatTaxBound = h[12].toInt();

    const TJournalYear year = JournalYear(db, transDate);
    if (year.Id == 0)
        throw EInvoiceRefused(t(InvoicePostingText::NoYear));

    // The customer and the cash desk.
    QString partnerName = context.PartnerName;
    int receivable = 0;
    QVariant countryId;
    const auto partner = db.ExecuteRows(
        QStringLiteral("select Company, CACCOUNTID, Country_id from CONTACTS where AutoInc = ?"),
        {partnerId});
    if (!partner.empty()) {
        if (partnerName.isEmpty())
            partnerName = partner.front()[0].toString();
        receivable = partner.front()[1].toInt();
        if (!partner.front()[2].isNull())
            countryId = partner.front()[2].toInt();
    }
    if (InvoicePostingNoAccount(receivable))
        receivable = InvoicePostingSettingInt(db, "default-accounts-5");
    QString cashName = context.CashName;
    int cashAccount = 0;
    const auto cashRows =
        db.ExecuteRows(QStringLiteral("select NAME, ACCOUNTID from CASH where ID = ?"), {cashId});
    if (!cashRows.empty()) {
        if (cashName.isEmpty())
            cashName = cashRows.front()[0].toString();
        cashAccount = cashRows.front()[1].toInt();
    }

    // The old number, then the old transaction goes.
    int oldNr = 0;
    if (!context.NewDocument) {
        const QVariant nr = db.ExecuteScalar(
            QStringLiteral(
                "select B.NR from INVOICES I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                "B.MODULEID = ?"),
            {invoiceId, QLatin1String(InvoicePostingModule)});
        oldNr = nr.isValid() && !nr.isNull() ? nr.toInt() : 0;
    }
    // A new invoice has no transaction yet: the batch its BATCHID names is another's.
    if (!context.NewDocument)
        RemoveInvoiceTransaction(db, invoiceId);

    const int code = InvoiceSalesBatchCode(
        db, context.Translate ? context.Translate : [](const QString& s) { return s; });
    const int periodId = GetPeriodIdOfDate(db, transDate);
    const bool keep = oldNr != 0 && (context.EditStartTransDate == 0 ||
                                     DateOf(context.EditStartTransDate) == DateOf(transDate) ||
                                     GetPeriodIdOfDate(db, context.EditStartTransDate) == periodId);
    const int nr = keep ? oldNr : NextJournalNr(db, code, year.Start, year.Finish, 0);
    db.Execute(QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, "
                              "CURRENCYON, ISDELETED) values (?, ?, ?, ?, ?, ?, ?, 0)"),
               {QLatin1String(InvoicePostingModule), code, nr, billNr.left(16), TData::DateToSql(transDate),
                periodId, currency.CurrencyId == context.BaseCurrencyId ? 0 : 1});
    const int batchId = int(db.LastInsertId());
    db.Execute(QStringLiteral("update INVOICES set BATCHID = ? where ID = ?"), {batchId, invoiceId});

    // The stored lines, first to last.
    std::vector<TInvoicePostLine> lines;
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

    std::vector<TInvoicePostEntry> entries;
    const auto documentEntry = [&](int account, int division) {
        TInvoicePostEntry e;
        e.AccountId = account;
        e.DivisionId = division;
        e.CurrencyId = currency.CurrencyId;
        e.Rate = currency.Rate;
        return e;
    };
    // Sales: a credit per line with an amount.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TInvoicePostLine& l = lines[i];
        if (l.LSum == 0)
            continue;
        TInvoicePostEntry e = documentEntry(l.AccountId, l.DivisionId != 0 ? l.DivisionId : 1);
        e.TaxId = l.TaxId;
        e.DeclarationDate = TData::DateToSql(transDate);
        e.ArticleTypeId = l.ItemTypeId;
        e.CountryId = countryId;
        e.ModuleId = QLatin1String(InvoicePostingModule);
        e.CreditCurrency = l.LSum;
        e.Credit = toBase(l.LSum);
        e.Memo = l.Description + QStringLiteral("   ") + FloatToStr(l.Quantity) + QLatin1Char(' ') + l.Unit +
                 QStringLiteral(" * ") + InvoicePostingPriceText(l.Price, TData::CountDecimals(l.Price) > 2);
        if (l.DiscountRate > 0)
            e.Memo += QStringLiteral("  (") + t(InvoicePostingText::Discount) + QStringLiteral(" - ") +
                      FloatToStr(l.DiscountRate) + QStringLiteral("%)");
        e.Line = int(i);
        e.Missing = t(InvoicePostingText::NoSalesAccount).arg(l.Position).arg(l.Description.trimmed());
        entries.push_back(e);
    }
    // VAT: a credit per code the lines carry, highest rate first.
    if (taxSum != 0) {
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select T.ID, T.NAME, T.TAX, T.TAXTYPEID, T.SALESACCOUNTID, sum(D.LSUM) from "
                                "TAXES T join INVOICEDETAILS D on (D.TAXID = T.ID) where D.INVOICEID = ? "
                                "group by T.ID, T.NAME, T.TAX, T.TAXTYPEID, T.SALESACCOUNTID "
                                "order by T.TAX desc, T.ID"),
                 {invoiceId})) {
            const double rate = r[2].toDouble();
            const bool counts = r[3].toInt() != VatSpecialTaxType && vatTaxBound == VatTaxBoundYes;
            const double summa = counts ? InvoiceRounding::Cents(rate / 100 * r[5].toDouble()) : 0;
            TInvoicePostEntry e = documentEntry(r[4].toInt(), 1);
            e.VatId = r[0].toInt();
            e.DeclarationDate = TData::DateToSql(transDate);
            e.CountryId = countryId;
            e.ModuleId = QLatin1String(InvoicePostingModule);
            e.CreditCurrency = InvoiceRounding::ToStep(0.01, summa);
            e.Credit = toBase(summa);
            e.Memo = partnerName + QStringLiteral(" - ") + r[1].toString().trimmed();
            e.OwnFirstId = true;
            e.Missing = t(InvoicePostingText::NoVatAccount).arg(r[1].toString().trimmed());
            // A code of no VAT without an account of its own gets no entry rather than one to no account.
            if (summa == 0 && InvoicePostingNoAccount(e.AccountId))
                continue;
            entries.push_back(e);
        }
    }
    // The receivable.
    {
        TInvoicePostEntry e = documentEntry(receivable, 1);
        e.IsDebt = true;
        e.DebitCurrency = totalSum;
        e.Debit = toBase(totalSum);
        e.Memo = partnerName + QStringLiteral(" - ") + billNr;
        e.OwnFirstId = true;
        e.Missing = t(InvoicePostingText::NoReceivableAccount).arg(partnerName.trimmed());
        entries.push_back(e);
    }
    // The cash payment taken at once.
    if (InvoiceRounding::ToStep(0.01, cash) != 0) {
        const QString memo = partnerName + QStringLiteral(" (") + t(InvoicePostingText::DocumentNo) +
                             QLatin1Char(' ') + billNr + QStringLiteral(" ) ") + cashName;
        TInvoicePostEntry debit = documentEntry(cashAccount, 1);
        debit.DebitCurrency = cash;
        debit.Debit = toBase(cash);
        debit.Memo = memo;
        debit.OwnFirstId = true;
        debit.Missing = t(InvoicePostingText::NoCashAccount).arg(cashName.trimmed());
        entries.push_back(debit);
        TInvoicePostEntry credit = documentEntry(receivable, 1);
        credit.IsDebt = true;
        credit.CreditCurrency = cash;
        credit.Credit = toBase(cash);
        credit.Memo = memo;
        credit.OwnFirstId = true;
        credit.Missing = t(InvoicePostingText::NoReceivableAccount).arg(partnerName.trimmed());
        entries.push_back(credit);
    }
    // The document's rounding.
    if (roundSum != 0) {
        const double base = toBase(roundSum);
        TInvoicePostEntry e = documentEntry(0, headerDivision);
        e.Memo = t(InvoicePostingText::Rounding);
        if (base > 0) {
            e.AccountId = InvoicePostingSettingInt(db, "default-accounts-9");
            e.CreditCurrency = InvoiceRounding::ToStep(0.01, roundSum);
            e.Credit = std::abs(base);
            e.Missing = t(InvoicePostingText::NoRoundingRevenueAccount);
        } else {
            e.AccountId = InvoicePostingSettingInt(db, "default-accounts-10");
            e.DebitCurrency = std::abs(InvoiceRounding::ToStep(0.01, roundSum));
            e.Debit = std::abs(base);
            e.Missing = t(InvoicePostingText::NoRoundingCostAccount);
        }
        entries.push_back(e);
    }
    // What the conversion left unbalanced, in whole cents (a country that keeps amounts converts none).
    {
        qint64 debitCents = 0, creditCents = 0;
        for (TInvoicePostEntry& e : entries) {
            e.Debit = RoundJournalAmount(e.Debit);
            e.Credit = RoundJournalAmount(e.Credit);
            debitCents += JournalAmountCents(e.Debit);
            creditCents += JournalAmountCents(e.Credit);
        }
        if (debitCents != creditCents) {
            TInvoicePostEntry e = documentEntry(0, headerDivision);
            e.CurrencyId = context.BaseCurrencyId;
            e.Rate = 1;
            e.Memo = t(InvoicePostingText::Rounding);
            if (debitCents > creditCents) {
                e.Credit = double(debitCents - creditCents) / 100;
                e.AccountId = InvoicePostingSettingInt(db, "default-accounts-9");
                e.Missing = t(InvoicePostingText::NoRoundingRevenueAccount);
            } else {
                e.Debit = double(creditCents - debitCents) / 100;
                e.AccountId = InvoicePostingSettingInt(db, "default-accounts-10");
                e.Missing = t(InvoicePostingText::NoRoundingCostAccount);
            }
            entries.push_back(e);
        }
    }
    // The cost of goods of each stock line, in the base currency.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TInvoicePostLine& l = lines[i];
        if (l.StoredTypeId != 1)
            continue;
        const int division = l.DivisionId != 0 && l.ItemTypeId.toInt() != 1 ? l.DivisionId : 1;
        const QString memo = l.Description + QStringLiteral("   ") + FloatToStr(l.Quantity) +
                             QLatin1Char(' ') + l.Unit + QStringLiteral(" * ") +
                             InvoicePostingPriceText(l.StockPrice, false);
        const double sum = InvoiceRounding::Cents(l.StockSum);
        for (const bool credit : {true, false}) {
            TInvoicePostEntry e;
            e.AccountId = credit ? l.LossAccountId : l.CostAccountId;
            e.DivisionId = division;
            e.CurrencyId = context.BaseCurrencyId;
            e.Rate = 1;
            (credit ? e.Credit : e.Debit) = sum;
            e.Memo = memo;
            e.InvoiceInventory = l.Id;
            e.Line = int(i);
            e.InTotals = false;
            e.Missing = t(InvoicePostingText::NoStockAccounts).arg(l.Position).arg(l.Description.trimmed());
            entries.push_back(e);
        }
    }
    for (const TInvoicePostEntry& e : entries)
        if (InvoicePostingNoAccount(e.AccountId) &&
            (e.Debit != 0 || e.Credit != 0 || e.DebitCurrency != 0 || e.CreditCurrency != 0))
            throw EInvoiceRefused(e.Missing);

    // The entries, numbered from 0.
    const QString dbPartner = partnerName.left(25);
    for (size_t n = 0; n < entries.size(); ++n) {
        const TInvoicePostEntry& e = entries[n];
        db.Execute(QStringLiteral(
                       "insert into ENTRIES (BATCHID, NR, ACCOUNTID, COMPANYNAME, DIVISIONID, CURRENCYID, "
                       "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, TAXID, VATID, "
                       "DeclarationDate, ARTICLETYPEID, COUNTRY_ID, MODULEID, ISDEBT, INVOICE_INVENTORY) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {batchId,
                    int(n),
                    e.AccountId,
                    dbPartner,
                    e.DivisionId,
                    e.CurrencyId,
                    e.Rate,
                    e.DebitCurrency,
                    e.CreditCurrency,
                    e.Debit,
                    e.Credit,
                    e.Memo.left(250),
                    e.TaxId,
                    e.VatId,
                    e.DeclarationDate,
                    e.ArticleTypeId,
                    e.CountryId,
                    e.ModuleId,
                    e.IsDebt.isValid() ? QVariant(1) : QVariant(),
                    e.InvoiceInventory});
        const int id = int(db.LastInsertId());
        int firstId = 0;
        if (e.Line >= 0) {
            TInvoicePostLine& l = lines[size_t(e.Line)];
            if (l.EntryId == 0) {
                l.EntryId = id;
                db.Execute(QStringLiteral("update INVOICEDETAILS set ENTRYID = ? where ID = ?"), {id, l.Id});
            }
            firstId = l.EntryId;
        } else if (e.OwnFirstId || n + 1 == entries.size()) {
            firstId = id;
        }
        if (e.Line >= 0)
            db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ?, DETAILID = ? where ID = ?"),
                       {firstId, firstId, id});
        else if (firstId != 0)
            db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ? where ID = ?"), {firstId, id});
    }

    TInvoicePosting posting;
    posting.BatchId = batchId;
    posting.BatchCodeId = code;
    posting.BatchCode =
        db.ExecuteScalar(QStringLiteral("select CODE from BATCHCODES where ID = ?"), {code}).toString();
    posting.Nr = nr;
    posting.BatchInfo = (posting.BatchCode.trimmed() + QStringLiteral(" - ") + QString::number(nr)).left(16);
    return posting;
}
