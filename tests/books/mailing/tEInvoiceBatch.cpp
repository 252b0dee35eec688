// The batch e-invoice file: the selection of a period for a bank (currency, channel, customers'
// banks, refusals), the earlier debts strictly before each transaction date carried by a customer's
// first invoice, and the file against its golden copy and its structure, on both engines.

#include "app/uSettings.h"
#include "documents/sales/uInvoicePrint.h"
#include "mailing/uEInvoiceBatch.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stores banks, customers and invoices straight into the company tables, then checks which
// invoices the batch selection picks, what debts it adds and what XML comes out. Data runs from
// StoreBatch through SelectEInvoiceBatch into a TEInvoiceBatch, which is then summed, built in
// memory by Built or written to a folder. The helpers use ids that SetUp keeps in members, and
// StoreBatch fills in the invoice ids the selection is compared with. The expected amounts are
// worked out from the rows of StoreBatch, so a change there shifts them and the golden copy.
class EInvoiceBatchTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // The base may skip the test; nothing below may touch the database then.
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Põld OÜ"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(db, QStringLiteral("company-vatcode"), QStringLiteral("EE100200300"));
        SetUserSetting(db, QStringLiteral("company-invoiceuser"), QStringLiteral("Mari Maasikas"));
        eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        usd = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // A missing row reads as 0, so the dollar is added only where the company does not have it
        // yet.
        if (usd == 0)
            usd = Insert(QStringLiteral("insert into CURRENCIES (CODE, NAME) values ('USD', 'Dollar')"));
        // The spaces in the account and the BIC are deliberate: the selection must return both
        // without them.
        bank = Insert(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, "
                                     "ACTIVEIN) values ('North Bank', 'EE12 3456 7890', 'NORD EE2X', ?, 1)"),
                      {eur});
        otherBank = Insert(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, "
                                          "ACTIVEIN) values ('South Bank', 'EE99', 'SOUTEE2X', ?, 1)"),
                           {eur});
        mets = Customer("Mets OÜ", "12345678", "EE38 2200 2210", bank);
        kask = Customer("Kask AS", "87654321", "EE11 1000", bank);
        // Belongs to the other bank, so its invoices must stay out of a batch made for the first.
        south = Customer("Lõuna OÜ", "555", "EE22", otherBank);
        // The last argument is the tax type, which decides the VAT mark in the file. Exempt and
        // notTax share the rate 0 and differ only by type.
        vat20 = Tax("20%", 20, 1);
        exempt = Tax("0", 0, 2);
        notTax = Tax("-", 0, 5);
        customs = Tax("T", 20, 4);
        service = Insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Work', 'h', 2)"));
    }
    // The id is read right after the insert; another insert in between would give the wrong one.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The name is decoded as UTF-8 for its Estonian letters, while the other two texts are plain
    // ASCII. A customerBank of 0 stores a customer without an e-invoice bank.
    int Customer(const char* name, const char* regNr, const char* account, int customerBank)
    {
        return Insert(QStringLiteral("insert into CONTACTS (Company, BusinessNo, Bank1, CustomerBankID, "
                                     "RELATIONTYPE) values (?, ?, ?, ?, 0)"),
                      {QString::fromUtf8(name), QLatin1String(regNr), QLatin1String(account), customerBank});
    }
    int Tax(const char* code, double rate, int type)
    {
        return Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values (?, ?, ?, ?)"),
                      {QLatin1String(code), QLatin1String(code), rate, type});
    }
    // Filled by position in the tests, so the order of the fields matters. An ECondition of 0
    // keeps the invoice out of the batch; 1 and 2 both let it in.
    struct TInv {
        const char* Nr;
        int Partner;
        const char* Date; // document and transaction date
        double Total;
        int ECondition = 1;
        double Cash = 0;
        const char* Reference = "10016";
        // 0 stands for the euro, whose id is known only once SetUp has run.
        int Currency = 0;
        const char* Source = "";
        double Fine = 0;
    };
    // A stored invoice with its open item.
    int Invoice(const TInv& i)
    {
        const int id = Insert(
            QStringLiteral(
                "insert into INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, DOCDATE, DEADLINE, "
                "TRANSDATE, "
                "FINE, TOTALSUM, CASHPAYMENT, SOURCEDOCNR, VAT_TAX_BOUND, ECONDITION) values (?, ?, ?, ?, ?, "
                "'2014-06-15', ?, ?, ?, ?, ?, 2, ?)"),
            {QLatin1String(i.Nr), QLatin1String(i.Reference), i.Partner, i.Currency ? i.Currency : eur,
             QLatin1String(i.Date), QLatin1String(i.Date), i.Fine, i.Total, i.Cash, QLatin1String(i.Source),
             i.ECondition});
        // The open item is the full total; cash paid on the invoice is not taken off here.
        Insert(
            QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                           "values (?, 0, ?, ?, ?, '2014-06-15')"),
            {id, i.Total, i.Partner, i.Currency ? i.Currency : eur});
        return id;
    }
    // Sums are stored as given, not computed from quantity and price, so a test must pass figures
    // that agree. Article and tax are variants so that a line can have neither.
    void Line(int invoice, int order, const QVariant& article, const char* text, double quantity,
              double price, double sum, double withVat, const QVariant& tax)
    {
        Db().Execute(
            QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, DESCRIPTION, QUANTITY, "
                           "PRICE, LSUM, LTAXSUM, TAXID, HIDENLINENO) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {invoice, article, QString::fromUtf8(text), quantity, price, sum, withVat, tax, order});
    }
    void Receipt(int invoice, double summa, const char* date)
    {
        // Static, so the ids go on rising across the tests of one process and no two receipts
        // share one.
        static int id = 7000;
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ID, INVOICEID, ACCOUNTID, SUMMA, "
                           "PAIDID, MODULEID, PAYMENTDATE, TAXENTRY, DESCRIPTION) values (77, ?, ?, 1, "
                           "?, 0, 'I', ?, 0, 'Paid')"),
            {++id, invoice, summa, QLatin1String(date)});
    }
    // The period's file: Mets with an earlier debt and two invoices on two days, Kask with a credit
    // invoice smaller than its earlier debt; left out: another currency, another bank's customer, an
    // invoice not sent as an e-invoice.
    void StoreBatch()
    {
        // Earlier: Mets owes 100 - 30 received; an invoice not sent as an e-invoice does not count.
        const int old = Invoice({"90", mets, "2014-04-01", 100});
        // Leaves 70 of the 100 open before the first May invoice.
        Receipt(old, 30, "2014-04-10");
        // Counted by mistake, this would raise the earlier debt from 70 to 110.
        Invoice({"91", mets, "2014-04-02", 40, 0});
        Invoice({"92", kask, "2014-04-03", 80, 2});

        // The lines below add up to this total: 120 + 1 + 1.23 + 2.23 = 124.46. Of that, 20 is
        // paid in cash, and 0.05 is the fine rate.
        first = Invoice({"101", mets, "2014-05-05", 124.46, 2, 20, "10016", 0, "", 0.05});
        // Written as bytes. The second comment holds an ampersand and angle brackets to prove that
        // they survive the XML.
        Db().Execute(QStringLiteral("update INVOICES set COMMENT1MEMO = ?, COMMENT2MEMO = ? where ID = ?"),
                     {QByteArray("First comment"), QByteArray("Second & <comment>"), first});
        Line(first, 1, service, "Consulting õhtul", 1.5, 66.666666, 100, 120, vat20);
        Line(first, 2, service, "Exempt fee", 1, 1, 1, 1, exempt);
        Line(first, 3, service, "Not taxed", 1, 1.23, 1.23, 1.23, notTax);
        // The tax code has a rate of 20, yet the sum with VAT equals the sum without it.
        Line(first, 4, service, "Customs goods", 2, 1.115, 2.23, 2.23, customs);
        // A null article and tax code: the line has only text, and must still be in the file.
        Line(first, 5, QVariant(), "Free text line", 0, 0, 0, 0, QVariant());
        second = Invoice({"102", mets, "2014-05-10", 60, 1});
        Line(second, 1, service, "Work", 1, 50, 50, 60, vat20);
        // A negative total makes this the credit invoice; its source is invoice 92, which left
        // Kask owing 80.
        credit = Invoice({"103", kask, "2014-05-07", -50, 1, 0, "20012", 0, "92"});
        Line(credit, 1, service, "Returned", -1, 41.67, -41.67, -50, vat20);

        // These three fall within the period, and each has one thing that bars it: the currency,
        // the customer's bank, the channel.
        Invoice({"104", mets, "2014-05-06", 10, 1, 0, "1", usd});
        Invoice({"105", south, "2014-05-06", 10, 1});
        Invoice({"106", mets, "2014-05-06", 10, 0});
    }
    // Builds the file in memory with a fixed clock and a running number, so that the ids are the
    // same in every run and the golden copy can match. Texts passed to the last function come back
    // in brackets, which makes them recognisable in the output.
    QByteArray Built(const TEInvoiceBatch& batch)
    {
        TXmlDocument document;
        int next = 0;
        const auto ids = [&next] {
            return NewEInvoiceId(QDateTime(QDate(2014, 6, 1), QTime(9, 30, 15, 123)), ++next);
        };
        BuildEInvoiceBatch(document, batch, EncodeDate(2014, 6, 1), ids,
                           [](const QString& text) { return QStringLiteral("[%1]").arg(text); });
        return document.SaveToBuffer(TXmlLayout::Compact);
    }
    // The whole of May for the first bank, the selection most of the checks start from.
    TEInvoiceBatch May()
    {
        return SelectEInvoiceBatch(Db(), EncodeDate(2014, 5, 1), EncodeDate(2014, 5, 31), bank);
    }

    int eur = 0, usd = 0, bank = 0, otherBank = 0, mets = 0, kask = 0, south = 0;
    int vat20 = 0, exempt = 0, notTax = 0, customs = 0, service = 0;
    // 0 until StoreBatch has run.
    int first = 0, second = 0, credit = 0;
};

// Without the environment variable the path starts at the root, and the golden test then stops at
// opening the file.
QString EInvoiceBatchGoldenPath()
{
    return qEnvironmentVariable("ZOLBEK_SOURCE_DIR") +
           QStringLiteral("/tests/books/mailing/einvoice/batch.xml");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, EInvoiceBatchTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Checks the order of the rows, the debt carried by each and the sums over the batch. Mets has two
// invoices in the period, and its old debt may be asked for only once.
TEST_P(EInvoiceBatchTest, SelectionCarriesTheEarlierDebtOnTheCustomersFirstInvoice)
{
    StoreBatch();
    const TEInvoiceBatch batch = May();
    ASSERT_EQ(batch.Refusal, TEInvoiceBatchRefusal::None);
    EXPECT_EQ(batch.BankAccount, QStringLiteral("EE1234567890"));
    EXPECT_EQ(batch.Bic, QStringLiteral("NORDEE2X"));
    // Stops the test here on a wrong count, as the rows are read by index below.
    ASSERT_EQ(batch.Rows.size(), 3u); // by transaction date; other currency, bank and channel out
    EXPECT_EQ(batch.Rows[0].Id, first);
    EXPECT_EQ(batch.Rows[1].Id, credit);
    EXPECT_EQ(batch.Rows[2].Id, second);
    // 0 means that every selected invoice has a reference number.
    EXPECT_EQ(batch.FirstWithoutReference, 0);
    // Mets: 100 - 30 before 5 May; to pay 70 + 124.46 - 20 cash.
    EXPECT_NEAR(batch.Rows[0].Invoice.DebtBalance, 70, 1e-9);
    EXPECT_NEAR(batch.Rows[0].BalanceDue, 174.46, 1e-9);
    // Kask: 80 before 7 May; a credit of 50 leaves 30 to pay.
    EXPECT_NEAR(batch.Rows[1].Invoice.DebtBalance, 80, 1e-9);
    EXPECT_NEAR(batch.Rows[1].BalanceDue, 30, 1e-9);
    // Mets's second invoice: no earlier debt again.
    EXPECT_EQ(batch.Rows[2].Invoice.DebtBalance, 0);
    EXPECT_NEAR(batch.Rows[2].BalanceDue, 60, 1e-9);
    const TEInvoiceBatchSums sums = EInvoiceBatchSums(batch);
    EXPECT_EQ(sums.Count, 3);
    // 124.46 - 50 + 60: the credit invoice counts as negative.
    EXPECT_NEAR(sums.TotalSum, 134.46, 1e-9);
    // 70 of Mets and 80 of Kask; the second Mets invoice adds nothing.
    EXPECT_NEAR(sums.Debt, 150, 1e-9);
    // 174.46 + 30 + 60. It is also the total plus the debt, less the 20 in cash: 134.46 + 150 -
    // 20.
    EXPECT_NEAR(sums.BalanceDue, 264.46, 1e-9);
    // Every line stays, the one without item or VAT code too.
    EXPECT_EQ(batch.Rows[0].Invoice.Lines.size(), 5u);
}

// Changes one setting of the query at a time, so each new balance can be traced to it.
TEST_P(EInvoiceBatchTest, DebtsAreTakenStrictlyBeforeTheDateOfEInvoicedInvoices)
{
    StoreBatch();
    TDebtBalanceQuery query;
    // The very day of invoice 101, which makes the difference between strictly before and up to
    // the date visible.
    query.Date = EncodeDate(2014, 5, 5);
    query.BeforeDate = true;
    query.LiveEInvoicesOnly = true;
    auto debts = ComputeDebtBalances(Db(), query);
    EXPECT_NEAR(debts[std::pair(mets, eur)].Balance(), 70, 1e-9);
    // Up to and including the date: the invoice of that day counts (124.46 - 20 cash).
    query.BeforeDate = false;
    debts = ComputeDebtBalances(Db(), query);
    EXPECT_NEAR(debts[std::pair(mets, eur)].Balance(), 174.46, 1e-9);
    // With every live invoice: the one not sent as an e-invoice counts too.
    query.BeforeDate = true;
    query.LiveEInvoicesOnly = false;
    debts = ComputeDebtBalances(Db(), query);
    // Invoice 91 adds its 40 to the 70.
    EXPECT_NEAR(debts[std::pair(mets, eur)].Balance(), 110, 1e-9);
    // One customer only.
    query.PartnerId = kask;
    debts = ComputeDebtBalances(Db(), query);
    // Looked up with count, because the brackets used elsewhere would create the missing entry.
    EXPECT_EQ(debts.count(std::pair(mets, eur)), 0u);
    EXPECT_NEAR(debts[std::pair(kask, eur)].Balance(), 80, 1e-9);
}

// Covers what stops a selection and what does not. No bank, a bank without BIC and a customer
// without a bank refuse it; an empty period or a missing reference number does not.
TEST_P(EInvoiceBatchTest, RefusalsOfTheSelection)
{
    EXPECT_EQ(SelectEInvoiceBatch(Db(), EncodeDate(2014, 5, 1), EncodeDate(2014, 5, 31), 0).Refusal,
              TEInvoiceBatchRefusal::NoBank);
    // A BIC of blanks alone counts as none.
    Db().Execute(QStringLiteral("update BANK set BIC_SWIFT = '  ' where ID = ?"), {otherBank});
    EXPECT_EQ(SelectEInvoiceBatch(Db(), EncodeDate(2014, 5, 1), EncodeDate(2014, 5, 31), otherBank).Refusal,
              TEInvoiceBatchRefusal::NoBic);

    // No invoice: no rows, nothing refused.
    TEInvoiceBatch batch = May();
    EXPECT_EQ(batch.Refusal, TEInvoiceBatchRefusal::None);
    EXPECT_TRUE(batch.Rows.empty());

    // A missing reference number is remembered; the file is refused.
    const int noRef = Invoice({"201", mets, "2014-05-03", 10, 1, 0, ""});
    batch = May();
    // The selection still succeeds and only keeps the invoice's id; it is building the file that
    // throws.
    EXPECT_EQ(batch.FirstWithoutReference, noRef);
    EXPECT_THROW(Built(batch), EInOutError);

    // A customer without an e-invoice bank stops the selection and is named.
    const int none = Customer("Uus OÜ", "1", "EE1", 0);
    Invoice({"202", none, "2014-05-02", 10, 2});
    batch = May();
    // Invoice 201 is still in the period, but one customer without a bank leaves no rows at all,
    // and CustomerId tells which customer to correct.
    EXPECT_EQ(batch.Refusal, TEInvoiceBatchRefusal::NoCustomerBank);
    EXPECT_EQ(batch.CustomerId, none);
    EXPECT_TRUE(batch.Rows.empty());
}

// Compares the whole text, so an intended change in the file's layout or in StoreBatch needs a new
// golden copy.
TEST_P(EInvoiceBatchTest, TheFileMatchesItsGoldenCopy)
{
    StoreBatch();
    const QByteArray made = Built(May());
    QFile golden(EInvoiceBatchGoldenPath());
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Turned into standard strings so that a failure prints readable text.
    EXPECT_EQ(QString::fromUtf8(made).toStdString(), QString::fromUtf8(golden.readAll()).toStdString());
}

TEST_P(EInvoiceBatchTest, TheFilesStructure)
{
    StoreBatch();
    const TEInvoiceBatch batch = May();
    QTemporaryDir desktop;
    // This source returns the same id at every call, so the writer itself has to make the ids
    // differ.
    const QString name =
        WriteEInvoiceBatch(batch, desktop.path(), EncodeDate(2014, 6, 1),
                           [] { return NewEInvoiceId(QDateTime(QDate(2014, 6, 1), QTime(9, 0)), 7); }, {});
    EXPECT_EQ(name, QStringLiteral("North_Bank_e-arved_Pold_OU.xml"));
    QFile file(QDir(desktop.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Two lines, each ended, no BOM.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<E_Invoice"));
    // One break ends the XML declaration and one the document, which otherwise stands on a single
    // line.
    EXPECT_EQ(bytes.count('\n'), 2);
    EXPECT_TRUE(bytes.endsWith("</E_Invoice>\n"));

    TXmlDocument document;
    document.LoadFromBuffer(bytes);
    const TXmlNode root = document.Root();
    QStringList top;
    for (const TXmlNode& child : root.Children())
        top << child.Name();
    EXPECT_EQ(top,
              (QStringList{QStringLiteral("Header"), QStringLiteral("Invoice"), QStringLiteral("Invoice"),
                           QStringLiteral("Invoice"), QStringLiteral("Footer")}));
    // The same id source repeating itself still gives every id once.
    QStringList ids{root.PathText(QStringLiteral("Header/FileId"))};
    for (const TXmlNode& invoice : root.Children(QStringLiteral("Invoice")))
        ids << invoice.Attribute(QStringLiteral("invoiceId"))
            << invoice.Attribute(QStringLiteral("invoiceGlobUniqId"));
    // One file id and two ids for each of the three invoices.
    EXPECT_EQ(ids.size(), 7);
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 7);

    const QList<TXmlNode> invoices = root.Children(QStringLiteral("Invoice"));
    ASSERT_EQ(invoices.size(), 3);
    // The credit invoice: CRE with its source invoice, positive sums, and "Arve nr" as 30 is to pay.
    const TXmlNode cre = invoices[1];
    // This invoice was stored with condition 1; the first one has 2 and gets YES.
    EXPECT_EQ(cre.Attribute(QStringLiteral("presentment")), QStringLiteral("NO"));
    EXPECT_EQ(cre.Path(QStringLiteral("InvoiceInformation/Type")).Attribute(QStringLiteral("type")),
              QStringLiteral("CRE"));
    EXPECT_EQ(cre.PathText(QStringLiteral("InvoiceInformation/Type/SourceInvoice")), QStringLiteral("92"));
    EXPECT_EQ(cre.PathText(QStringLiteral("InvoiceInformation/DocumentName")), QStringLiteral("Kreeditarve"));
    // Stored as -50; the type CRE carries the sign.
    EXPECT_EQ(cre.PathText(QStringLiteral("InvoiceSumGroup/TotalSum")), QStringLiteral("50.00"));
    EXPECT_EQ(cre.PathText(QStringLiteral("PaymentInfo/PaymentDescription")), QStringLiteral("Arve nr 103"));
    // The earlier 80 less the credit of 50. Had the credit been larger than the debt, nothing
    // would be left to pay.
    EXPECT_EQ(cre.PathText(QStringLiteral("PaymentInfo/PaymentTotalSum")), QStringLiteral("30.00"));
    // The fine rate is 0 and no comments were stored, so both elements are left out rather than
    // written empty.
    EXPECT_TRUE(cre.Path(QStringLiteral("InvoiceInformation/FineRatePerDay")).IsNull());
    EXPECT_TRUE(cre.Child(QStringLiteral("AdditionalInformation")).IsNull());
    // The first: presentment, interest, both comments (second first), every line, VAT by tax type.
    const TXmlNode deb = invoices[0];
    EXPECT_EQ(deb.Attribute(QStringLiteral("presentment")), QStringLiteral("YES"));
    // The customer's account as stored, without its spaces.
    EXPECT_EQ(deb.Attribute(QStringLiteral("channelAddress")), QStringLiteral("EE3822002210"));
    EXPECT_EQ(deb.PathText(QStringLiteral("InvoiceInformation/FineRatePerDay")), QStringLiteral("0.05"));
    EXPECT_TRUE(deb.Path(QStringLiteral("InvoiceInformation/InvoiceDeliverer")).IsNull());
    const QList<TXmlNode> comments = deb.Children(QStringLiteral("AdditionalInformation"));
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments[0].ChildText(QStringLiteral("InformationContent")),
              QStringLiteral("Second & <comment>"));
    EXPECT_EQ(comments[1].ChildText(QStringLiteral("InformationContent")), QStringLiteral("First comment"));
    QStringList vat;
    // An entry without a VAT mark gives an empty string, which keeps the list in step with the
    // lines. The last two are the customs line and the free text.
    for (const TXmlNode& entry : deb.Path(QStringLiteral("InvoiceItem/InvoiceItemGroup")).Children())
        vat << entry.Child(QStringLiteral("VAT")).Attribute(QStringLiteral("vatId"));
    EXPECT_EQ(vat, (QStringList{QStringLiteral("TAX"), QStringLiteral("TAXEX"), QStringLiteral("NOTTAX"),
                                QString(), QString()}));
    // The debt from before the invoice, without the invoice itself.
    EXPECT_EQ(deb.PathText(QStringLiteral("InvoiceSumGroup/Balance/BalanceEnd")), QStringLiteral("70.00"));
    EXPECT_EQ(deb.PathText(QStringLiteral("PaymentInfo/PaymentTotalSum")), QStringLiteral("174.46"));
    EXPECT_EQ(deb.PathText(QStringLiteral("PaymentInfo/PayToAccount")), QStringLiteral("EE1234567890"));
    EXPECT_EQ(deb.PathText(QStringLiteral("PaymentInfo/PayToBIC")), QStringLiteral("NORDEE2X"));
    EXPECT_EQ(root.PathText(QStringLiteral("Footer/TotalNumberInvoices")), QStringLiteral("3"));
    // The sum of the amounts to pay, not of the invoice totals, which would be 134.46.
    EXPECT_EQ(root.PathText(QStringLiteral("Footer/TotalAmount")), QStringLiteral("264.46"));
}

// Needs no database. Accented letters lose their marks and spaces become underscores.
TEST(EInvoiceBatchRules, FileName)
{
    EXPECT_EQ(EInvoiceBatchFileName(QStringLiteral("North Bank"), QStringLiteral("Põld OÜ")),
              QStringLiteral("North_Bank_e-arved_Pold_OU.xml"));
    // In the bank's name the slash, colon and space each become an underscore, hence the two in a
    // row. In the company's name the comma and the full stop disappear.
    EXPECT_EQ(EInvoiceBatchFileName(QStringLiteral("A/B: Pank"), QStringLiteral("Ää, Öö. AS")),
              QStringLiteral("A_B__Pank_e-arved_Aa_Oo_AS.xml"));
}
