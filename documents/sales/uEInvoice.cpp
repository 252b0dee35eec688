/*
 * Reads a stored sales invoice into plain values and writes such values as e-invoice XML, either a
 * single invoice or a batch under one header and footer. Reading stops at the first missing
 * requirement and hands back a refusal, while an invoice that is not stored raises an exception.
 * Writing takes no database: header, invoices and footer are appended in that order, with the day,
 * the ids and the translation passed in. Both builders use the same element writer and differ in
 * their options, in how the footer's total is made up and in whether a repeated id is replaced.
 * Between reading and writing, the caller fills in the values that reading leaves at zero.
 */
#include "documents/sales/uEInvoice.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uReportFiles.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceVat.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/xml/uXmlDocument.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QVariant>
#include <cmath>
#include <map>

TDateTime EInvoiceStoredDate(const QVariant& stored)
{
    return StoredDay(stored);
}

// Memo columns come as text on one engine and as bytes on the other.
QString EInvoiceStoredText(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(stored.toByteArray());
    return stored.toString();
}

namespace {

QString EInvoiceDateText(TDateTime date)
{
    // 0 stands for no date. The callers add their element anyway, so a missing date gives an empty
    // element rather than none.
    return date == 0 ? QString() : TData::DateToSql(date);
}

QString EInvoiceAmount(double value)
{
    // Rounded first, so that a value a hair below zero is written 0.00, not -0.00.
    const double cents = RoundMoney(value);
    // -0.004 rounds to a negative zero, which still compares equal to 0, so the literal 0.0 takes
    // its place before formatting.
    return TData::FormatAmountDot(cents == 0 ? 0.0 : cents);
}

} // namespace

bool IsEInvoiceDebit(double totalSum)
{
    return totalSum > 0;
}

QString EInvoiceVatId(int taxType)
{
    // An empty result is a signal to AddEInvoice to leave out the line's whole VAT element, so a
    // new tax type has to be added here before its VAT shows in the file.
    switch (taxType) {
    case 1:
    case 3:
    case 6:
        return QStringLiteral("TAX");
    case 2:
        return QStringLiteral("TAXEX");
    case 5:
        return QStringLiteral("NOTTAX");
    default:
        return {};
    }
}

QString NewEInvoiceId(const QDateTime& at, int random)
{
    // 5 March 2024, 14:07:09.042 with the number 7 gives 240305140709042 and 0007, 19 digits in
    // all. The padding to four digits matters: BuildEInvoices replaces exactly the last four
    // characters when it has to make an id unique.
    return at.toString(QStringLiteral("yyMMddhhmmsszzz")) +
           QStringLiteral("%1").arg(random, 4, 10, QLatin1Char('0'));
}

QString NewEInvoiceId()
{
    // The bound is exclusive, so the number runs from 0 to 999.
    return NewEInvoiceId(QDateTime::currentDateTime(), int(QRandomGenerator::global()->bounded(1000)));
}

QString EInvoiceNoBlanks(const QString& text)
{
    QString result = text;
    return result.remove(QLatin1Char(' '));
}

double EInvoiceAmountDue(const TEInvoice& invoice)
{
    // Each part is rounded before adding, so the result agrees with amounts shown in cents: a debt
    // of 10.004 and a total of 5.004 give 10.00 + 5.00 = 15.00, where rounding only the sum 15.008
    // would give 15.01. The outer rounding removes what binary addition leaves behind. The sign is
    // kept, so a result below zero means nothing is left to pay.
    return RoundMoney(RoundMoney(invoice.DebtBalance) + RoundMoney(invoice.TotalSum) -
                      RoundMoney(invoice.CashPayment));
}

double EInvoicePaymentTotal(const TEInvoice& invoice)
{
    // The parts go in unrounded; EInvoiceAmount rounds when the value is written. The sign is
    // dropped, so a credit of -50 without debt or cash payment is carried as 50.00.
    return std::fabs(invoice.DebtBalance + invoice.TotalSum - invoice.CashPayment);
}

TEInvoiceOptions EInvoiceBatchOptions()
{
    // Starts from the defaults, which are the one-invoice file's choices, so an option added to
    // the struct applies to batches with its default until it is set here.
    TEInvoiceOptions options;
    options.PresentmentByCondition = true;
    options.Deliverer = false;
    options.BalanceAtDueDate = true;
    options.DescriptionByAmountDue = true;
    return options;
}

std::vector<TEInvoiceLine> ReadEInvoiceLines(TDatabase& db, int invoiceId, bool keepAll)
{
    // The one word chosen here fills both %1 places in the statement, so items and VAT codes are
    // treated alike: the inner join drops a line lacking either, the outer join keeps it with
    // nulls.
    const QString join = keepAll ? QStringLiteral("left outer join") : QStringLiteral("join");
    std::vector<TEInvoiceLine> lines;
    // Fetched once for the whole invoice and looked up by the line's ID below. The VAT is a share
    // of its rate's total, so it cannot be worked out from one line alone.
    const std::map<int, double> lineVat = StoredInvoiceLineVat(db, invoiceId);
    // The CASE puts lines without a HIDENLINENO first, whatever the engine's own rule for sorting
    // nulls, and the ID settles equal numbers so that the order is the same on each read. The
    // fields below are taken by position, so a change to the column list must be matched there.
    for (const QVariantList& l : db.ExecuteRows(
             QStringLiteral("select D.DESCRIPTION, A.UNIT, D.QUANTITY, D.PRICE, D.LSUM, D.ID, T.TAXTYPEID, "
                            "T.TAX from INVOICEDETAILS D %1 ARTICLES A on (A.ID = D.ARTICLEID) %1 TAXES T "
                            "on (T.ID = D.TAXID) where D.INVOICEID = ? order by CASE WHEN D.HIDENLINENO IS "
                            "NULL THEN 0 ELSE 1 END, D.HIDENLINENO, D.ID")
                 .arg(join),
             {invoiceId})) {
        TEInvoiceLine line;
        line.Description = EInvoiceStoredText(l[0]);
        line.Unit = l[1].toString();
        line.Quantity = l[2].toDouble();
        line.Price = l[3].toDouble();
        line.Sum = l[4].toDouble();
        const auto vat = lineVat.find(l[5].toInt());
        line.Vat = vat != lineVat.end() ? vat->second : 0;
        // A line kept without a VAT code gets type 0, for which EInvoiceVatId has no id.
        line.TaxType = l[6].isNull() ? 0 : l[6].toInt();
        line.VatRate = l[7].toDouble();
        lines.push_back(line);
    }
    return lines;
}

TEInvoiceRead ReadEInvoice(TDatabase& db, int invoiceId)
{
    // The outer join keeps an invoice without a currency readable, with an empty code. The values
    // are used by position, h[0] to h[12], so new columns belong at the end.
    const auto head = db.ExecuteRows(
        QStringLiteral("select I.REFERENCENR, I.PARTNERID, I.BILLNR, I.SOURCEDOCNR, I.DOCDATE, I.DEADLINE, "
                       "I.TRANSDATE, I.FINE, I.TOTALSUM, I.CASHPAYMENT, I.COMMENT1MEMO, I.COMMENT2MEMO, "
                       "C.CODE from INVOICES I left outer join CURRENCIES C on (C.ID = I.CURRENCYID) "
                       "where I.ID = ?"),
        {invoiceId});
    if (head.empty())
        throw EDatabaseFailure(QStringLiteral("The invoice %1 is not stored").arg(invoiceId));
    const QVariantList& h = head.front();
    TEInvoiceRead read;
    // Set before the first check, so the caller knows the customer even when the invoice is
    // refused.
    read.CustomerId = h[1].toInt();
    TEInvoice& e = read.Invoice;
    e.ReferenceNr = h[0].toString().trimmed();
    if (e.ReferenceNr.isEmpty()) {
        read.Refusal = TEInvoiceRefusal::NoReference;
        return read;
    }
    const auto customer = db.ExecuteRows(
        QStringLiteral("select Company, BusinessNo, Bank1, CustomerBankID from CONTACTS where AutoInc = ?"),
        {read.CustomerId});
    // A missing contact and an empty CustomerBankID both become 0, which skips the bank query.
    // Together with an id that has no BANK row they end in the same refusal below.
    const int bankId = customer.empty() ? 0 : customer.front()[3].toInt();
    const auto bank =
        bankId < 1 ? std::vector<QVariantList>{}
                   : db.ExecuteRows(QStringLiteral("select BANKACCOUNTNR, BIC_SWIFT from BANK where ID = ?"),
                                    {bankId});
    if (bank.empty()) {
        read.Refusal = TEInvoiceRefusal::NoCustomerBank;
        return read;
    }
    e.BankAccount = EInvoiceNoBlanks(bank.front()[0].toString());
    e.Bic = EInvoiceNoBlanks(bank.front()[1].toString());
    // Tested after the blanks are removed, so a BIC made of spaces alone is refused too.
    if (e.Bic.isEmpty()) {
        read.Refusal = TEInvoiceRefusal::NoBic;
        return read;
    }
    // There is a customer row at this point: without one the bank id was 0 and the refusal above
    // has already returned.
    const QVariantList& c = customer.front();
    e.CustomerName = c[0].toString();
    e.CustomerRegNr = c[1].toString();
    e.CustomerAccount = EInvoiceStoredText(c[2]);
    e.BillNr = h[2].toString();
    e.SourceDocNr = h[3].toString().trimmed();
    e.DocDate = EInvoiceStoredDate(h[4]);
    e.DueDate = EInvoiceStoredDate(h[5]);
    e.TransDate = EInvoiceStoredDate(h[6]);
    e.Fine = h[7].toDouble();
    e.TotalSum = h[8].toDouble();
    e.CashPayment = h[9].toDouble();
    e.Comment1 = EInvoiceStoredText(h[10]);
    e.Comment2 = EInvoiceStoredText(h[11]);
    e.CurrencyCode = h[12].toString();
    e.CompanyName = GetUserSetting(db, QStringLiteral("company-name"));
    e.CompanyRegNr = GetUserSetting(db, QStringLiteral("company-regnr"));
    e.CompanyVatCode = GetUserSetting(db, QStringLiteral("company-vatcode"));
    e.InvoiceUser = GetUserSetting(db, QStringLiteral("company-invoiceuser"));
    // The printout's lines: a line prints only with its item and VAT code.
    e.Lines = ReadEInvoiceLines(db, invoiceId, false);
    // DebtBalance and ECondition are still 0. Unless the caller sets them, the amount to pay
    // covers this invoice alone, and a file written with PresentmentByCondition gets no
    // presentment attribute.
    return read;
}

namespace {

TXmlNode AddEInvoiceHeader(TXmlDocument& document, TDateTime today, const std::function<QString()>& newId)
{
    const TXmlNode root = document.CreateRoot(QStringLiteral("E_Invoice"));
    // The xsi prefix must be declared on the root for the schema attribute that uses it to be
    // valid.
    root.DeclareNamespace(QStringLiteral("xsi"), QLatin1String(XmlSchemaInstanceNamespace));
    root.SetAttribute(QStringLiteral("xsi:noNamespaceSchemaLocation"),
                      QStringLiteral("e-invoice_ver1.11.xsd"));
    const TXmlNode header = root.AddChild(QStringLiteral("Header"));
    header.AddChild(QStringLiteral("Date"), EInvoiceDateText(today));
    header.AddChild(QStringLiteral("FileId"), newId());
    // The same version is part of the schema file name above; the two have to change together.
    header.AddChild(QStringLiteral("Version"), QStringLiteral("1.11"));
    return root;
}

// Call it after the last invoice, since the footer is appended where the root then ends. Count and
// total are the caller's: the total is written with whatever sign it has.
void AddEInvoiceFooter(const TXmlNode& root, std::size_t count, double total)
{
    const TXmlNode footer = root.AddChild(QStringLiteral("Footer"));
    footer.AddChild(QStringLiteral("TotalNumberInvoices"), QString::number(count));
    footer.AddChild(QStringLiteral("TotalAmount"), EInvoiceAmount(total));
}

// Appends one Invoice element under the root. The order of the AddChild calls is the order of the
// elements in the file, so moving a block changes the document's structure, not just the code.
void AddEInvoice(const TXmlNode& root, const TEInvoice& invoice, const std::function<QString()>& newId,
                 const std::function<QString(const QString&)>& translate, const TEInvoiceOptions& options)
{
    // Without a translate function the words stay as they are in EInvoiceText.
    const auto tr = [&translate](const char* text) {
        const QString t = QString::fromUtf8(text);
        return translate ? translate(t) : t;
    };
    const bool debit = IsEInvoiceDebit(invoice.TotalSum);
    const double paymentTotal = EInvoicePaymentTotal(invoice);
    // The words can differ from the document type. With a total of -50, a debt of 80 and no cash
    // payment, the type is CRE, yet 30 is still to pay, so a batch writes "Arve nr" while the
    // one-invoice file writes "Kreeditarve nr".
    const bool debitWords = options.DescriptionByAmountDue ? EInvoiceAmountDue(invoice) > 0 : debit;

    const TXmlNode inv = root.AddChild(QStringLiteral("Invoice"));
    inv.SetAttribute(QStringLiteral("invoiceId"), newId());
    inv.SetAttribute(QStringLiteral("invoiceGlobUniqId"), newId());
    inv.SetAttribute(QStringLiteral("serviceId"), invoice.ReferenceNr);
    // ReadEInvoice has already stripped the BIC, but the values may have been filled in some other
    // way; the customer's account is kept as stored up to here.
    inv.SetAttribute(QStringLiteral("channelId"), EInvoiceNoBlanks(invoice.Bic));
    inv.SetAttribute(QStringLiteral("channelAddress"), EInvoiceNoBlanks(invoice.CustomerAccount));
    inv.SetAttribute(QStringLiteral("regNumber"), invoice.CustomerRegNr);
    inv.SetAttribute(QStringLiteral("sellerRegnumber"), invoice.CompanyRegNr);
    if (!options.PresentmentByCondition)
        inv.SetAttribute(QStringLiteral("presentment"), QStringLiteral("YES"));
    else if (invoice.ECondition == 2 || invoice.ECondition == 1)
        inv.SetAttribute(QStringLiteral("presentment"),
                         invoice.ECondition == 2 ? QStringLiteral("YES") : QStringLiteral("NO"));

    const TXmlNode parties = inv.AddChild(QStringLiteral("InvoiceParties"));
    const TXmlNode seller = parties.AddChild(QStringLiteral("SellerParty"));
    seller.AddChild(QStringLiteral("Name"), invoice.CompanyName);
    seller.AddChild(QStringLiteral("RegNumber"), invoice.CompanyRegNr);
    seller.AddChild(QStringLiteral("VATRegNumber"), invoice.CompanyVatCode);
    parties.AddChild(QStringLiteral("BuyerParty")).AddChild(QStringLiteral("Name"), invoice.CustomerName);

    const TXmlNode info = inv.AddChild(QStringLiteral("InvoiceInformation"));
    const TXmlNode type = info.AddChild(QStringLiteral("Type"));
    type.SetAttribute(QStringLiteral("type"), debit ? QStringLiteral("DEB") : QStringLiteral("CRE"));
    // A source number on a debit invoice is not written; a total of 0 counts as a credit and does
    // get it.
    if (!debit && !invoice.SourceDocNr.isEmpty())
        type.AddChild(QStringLiteral("SourceInvoice"), invoice.SourceDocNr);
    // These names are fixed Estonian words and do not pass through tr, unlike the payment
    // description further down.
    info.AddChild(QStringLiteral("DocumentName"),
                  debit ? QStringLiteral("Arve") : QStringLiteral("Kreeditarve"));
    info.AddChild(QStringLiteral("InvoiceNumber"), invoice.BillNr);
    info.AddChild(QStringLiteral("InvoiceDate"), EInvoiceDateText(invoice.DocDate));
    info.AddChild(QStringLiteral("DueDate"), EInvoiceDateText(invoice.DueDate));
    if (invoice.Fine > 0)
        info.AddChild(QStringLiteral("FineRatePerDay"), EInvoiceAmount(invoice.Fine));
    if (options.Deliverer && !invoice.InvoiceUser.isEmpty())
        info.AddChild(QStringLiteral("InvoiceDeliverer"))
            .AddChild(QStringLiteral("ContactName"), invoice.InvoiceUser);

    const TXmlNode sums = inv.AddChild(QStringLiteral("InvoiceSumGroup"));
    const TXmlNode balance = sums.AddChild(QStringLiteral("Balance"));
    balance.AddChild(QStringLiteral("BalanceDate"),
                     EInvoiceDateText(options.BalanceAtDueDate ? invoice.DueDate : invoice.TransDate));
    balance.AddChild(QStringLiteral("BalanceEnd"), EInvoiceAmount(invoice.DebtBalance));
    // The sign is left to the type: a total of -50 is written as 50.00 under CRE. BalanceEnd above
    // and the line sums below keep their signs.
    sums.AddChild(QStringLiteral("TotalSum"), EInvoiceAmount(std::fabs(invoice.TotalSum)));

    // All lines share one group, which is written even when the invoice has no lines.
    const TXmlNode group =
        inv.AddChild(QStringLiteral("InvoiceItem")).AddChild(QStringLiteral("InvoiceItemGroup"));
    for (const TEInvoiceLine& line : invoice.Lines) {
        const TXmlNode entry = group.AddChild(QStringLiteral("ItemEntry"));
        entry.AddChild(QStringLiteral("Description"), line.Description);
        const TXmlNode detail = entry.AddChild(QStringLiteral("ItemDetailInfo"));
        detail.AddChild(QStringLiteral("ItemUnit"), line.Unit);
        detail.AddChild(QStringLiteral("ItemAmount"), TData::FloatToSql(line.Quantity));
        // Prices are cut to four decimals, so 1.23456 is written as 1.2346, while the quantity
        // goes out unrounded.
        detail.AddChild(QStringLiteral("ItemPrice"), TData::FloatToSql(RoundMoney(line.Price, 0.0001)));
        entry.AddChild(QStringLiteral("ItemSum"), EInvoiceAmount(line.Sum));
        const QString vatId = EInvoiceVatId(line.TaxType);
        if (!vatId.isEmpty()) {
            const TXmlNode vat = entry.AddChild(QStringLiteral("VAT"));
            vat.SetAttribute(QStringLiteral("vatId"), vatId);
            vat.AddChild(QStringLiteral("VATRate"), TData::FloatToSql(line.VatRate));
            vat.AddChild(QStringLiteral("VATSum"), EInvoiceAmount(line.Vat));
        }
    }
    // Comment2 comes before Comment1, and each one that has text gets its own
    // AdditionalInformation element.
    for (const QString* comment : {&invoice.Comment2, &invoice.Comment1})
        if (!comment->isEmpty())
            inv.AddChild(QStringLiteral("AdditionalInformation"))
                .AddChild(QStringLiteral("InformationContent"), *comment);

    const TXmlNode pay = inv.AddChild(QStringLiteral("PaymentInfo"));
    pay.AddChild(QStringLiteral("Currency"), invoice.CurrencyCode);
    // Never empty after a successful ReadEInvoice; the check serves values that were filled in
    // another way.
    if (!invoice.ReferenceNr.isEmpty())
        pay.AddChild(QStringLiteral("PaymentRefId"), invoice.ReferenceNr);
    pay.AddChild(QStringLiteral("PaymentDescription"),
                 tr(debitWords ? EInvoiceText::DebitWords : EInvoiceText::CreditWords) + QLatin1Char(' ') +
                     invoice.BillNr);
    pay.AddChild(QStringLiteral("Payable"), QStringLiteral("YES"));
    pay.AddChild(QStringLiteral("PayDueDate"), EInvoiceDateText(invoice.DueDate));
    pay.AddChild(QStringLiteral("PaymentTotalSum"), EInvoiceAmount(paymentTotal));
    pay.AddChild(QStringLiteral("PayerName"), invoice.CustomerName);
    pay.AddChild(QStringLiteral("PaymentId"), invoice.BillNr);
    pay.AddChild(QStringLiteral("PayToAccount"), EInvoiceNoBlanks(invoice.BankAccount));
    pay.AddChild(QStringLiteral("PayToName"), invoice.CompanyName);
    pay.AddChild(QStringLiteral("PayToBIC"), EInvoiceNoBlanks(invoice.Bic));
}

} // namespace

void BuildEInvoice(TXmlDocument& document, const TEInvoice& invoice, TDateTime today,
                   const std::function<QString()>& newId,
                   const std::function<QString(const QString&)>& translate)
{
    const TXmlNode root = AddEInvoiceHeader(document, today, newId);
    // Default options: presentment is YES whatever the ECondition, the deliverer is named, the
    // balance is dated by the transaction and the words follow the invoice total.
    AddEInvoice(root, invoice, newId, translate, TEInvoiceOptions{});
    // The footer repeats the invoice's own PaymentTotalSum, so both are free of a sign.
    AddEInvoiceFooter(root, 1, EInvoicePaymentTotal(invoice));
}

void BuildEInvoices(TXmlDocument& document, const std::vector<TEInvoice>& invoices, TDateTime today,
                    const std::function<QString()>& newId,
                    const std::function<QString(const QString&)>& translate, const TEInvoiceOptions& options)
{
    // Ids made within one millisecond may meet; the file needs each once. A source that keeps
    // repeating itself gets the time part kept and the first free number part.
    QSet<QString> used;
    // One function serves the header and all invoices, so the file id and the invoice ids are
    // checked against each other. It holds references to local variables and must not outlive this
    // call.
    const std::function<QString()> uniqueId = [&used, &newId] {
        QString id = newId();
        for (int tries = 0; used.contains(id) && tries < 20; ++tries)
            id = newId();
        for (int n = 0; used.contains(id); ++n) {
            if (n > 9999)
                throw EInOutError(QStringLiteral("No free e-invoice id is left for this file"));
            // If the source keeps giving an id ending in 0007, the first use keeps it, the next
            // becomes 0000 and the one after that 0001. This relies on ids ending in a four-digit
            // number, as NewEInvoiceId makes them.
            id = id.left(id.size() - 4) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        }
        used.insert(id);
        return id;
    };
    const TXmlNode root = AddEInvoiceHeader(document, today, uniqueId);
    double total = 0;
    for (const TEInvoice& invoice : invoices) {
        AddEInvoice(root, invoice, uniqueId, translate, options);
        // Rounding after each addition keeps the running total in whole cents over a long batch.
        // Credits lower it: amounts of 100.00 and -30.00 give a footer of 70.00, although the two
        // invoices carry 100.00 and 30.00 as their payment totals.
        total = RoundMoney(total + EInvoiceAmountDue(invoice));
    }
    // An empty list still gives a complete file, with a count of 0 and a total of 0.00.
    AddEInvoiceFooter(root, invoices.size(), total);
}

QString EInvoiceFileName(const QString& name, const QString& number, const QString& reportLanguage,
                         const std::function<QString(const QString&)>& translate)
{
    // For the customer "Äri OÜ" and the number 1024 in an English report, the name becomes
    // Ari_OU_Invoice_No_1024.xml. The extension is added last because the cleaning removes every
    // dot.
    const QString invoiceNo = QLatin1String(EInvoiceText::InvoiceNo);
    const QString words =
        reportLanguage == QLatin1String("EN") || !translate ? invoiceNo : translate(invoiceNo);
    // Cleaned first, so nothing in the customer's name can name another folder.
    return MakeAsciiFileName(CleanFileName(name + QStringLiteral(", ") + words + QLatin1Char(' ') + number)) +
           QStringLiteral(".xml");
}
