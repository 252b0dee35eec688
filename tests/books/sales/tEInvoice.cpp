// The e-invoice file of a stored invoice, on both engines: the whole file against golden files for a
// debit and a credit invoice, the refusals that write no file, and the values' rules (VAT ids, ids,
// the file name).

#include "app/uSettings.h"
#include "documents/sales/uEInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// With ZOLBEK_SOURCE_DIR unset the path starts at /tests, and opening the golden file then
// normally fails the test.
QString EInvoiceGoldenPath(const QString& name)
{
    return qEnvironmentVariable("ZOLBEK_SOURCE_DIR") + QStringLiteral("/tests/books/sales/einvoice/") + name;
}

// The file against its golden copy; a difference leaves the file made beside the build for a look.
void ExpectEInvoiceGolden(const QByteArray& made, const QString& name)
{
    QFile golden(EInvoiceGoldenPath(name));
    // An ASSERT in a helper leaves only the helper; the calling test goes on, marked as failed.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    const QByteArray expected = golden.readAll();
    if (made != expected) {
        // Goes to the system's temporary directory, for example as made-deb.xml, and replaces the
        // one from an earlier run. Failing to write it is ignored, since the comparison below
        // reports the difference anyway.
        QFile out(QDir::temp().filePath(QStringLiteral("made-") + name));
        if (out.open(QIODevice::WriteOnly))
            out.write(made);
    }
    EXPECT_EQ(QString::fromUtf8(made).toStdString(), QString::fromUtf8(expected).toStdString());
}

// Fills a fresh company with a seller, a bank, a customer, three tax rates and one article, then
// stores invoices that refer to them by id. The tests read an invoice with ReadEInvoice and turn
// the result into XML through Built. The golden files depend on these values, so a change here
// means changing them too.
class EInvoiceTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // inserts below would still run.
        if (IsSkipped())
            return;
        SetCountryFormatSettings(QStringLiteral("EE"));
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(db, QStringLiteral("company-vatcode"), QStringLiteral("EE100200300"));
        SetUserSetting(db, QStringLiteral("company-invoiceuser"), QStringLiteral("Mari Maasikas"));
        // The currency is looked up, not inserted, so the new company must already have EUR; toInt
        // would give 0 if it were missing.
        eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        // The blanks in the account number and the BIC are deliberate: the golden files expect
        // them removed.
        bank = Insert(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, ISPRINTED) "
                           "values ('SEB', '10 2200 3344', 'EEUH EE2X', ?, 1)"),
            {eur});
        // Inserted after the bank because CustomerBankID holds its id. The NoCustomerBank test
        // later overwrites that link.
        customer =
            Insert(QStringLiteral("insert into CONTACTS (Company, BusinessNo, Bank1, CustomerBankID, "
                                  "RELATIONTYPE) values ('Mets OÜ', '12345678', 'EE38 2200 2210', ?, 0)"),
                   {bank});
        vat20 = Insert(
            QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('20%', 'VAT', 20, 1)"));
        // Has the same 20 % as the VAT rate but tax type 4, so the file can only leave its VAT out
        // by looking at the type, not at the percentage.
        customs = Insert(
            QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('T', 'Customs', 20, 4)"));
        exempt = Insert(
            QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('0', 'Exempt', 0, 2)"));
        service = Insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Work', 'h', 2)"));
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // A stored invoice with three printable lines out of order and one whose item is gone.
    int StoreInvoice(double total, const QString& sourceDocNr,
                     const QString& reference = QStringLiteral("10016"))
    {
        // The total is stored as passed in and is not summed from the lines. The three dates
        // differ, so that swapping two of them changes the file. The second memo has & and < in it
        // to exercise XML escaping.
        const int id = Insert(
            QStringLiteral(
                "insert into INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, DOCDATE, DEADLINE, "
                "TRANSDATE, FINE, TOTALSUM, CASHPAYMENT, COMMENT1MEMO, COMMENT2MEMO, SOURCEDOCNR, "
                "VAT_TAX_BOUND) values ('1001', ?, ?, ?, '2014-05-06', '2014-05-20', '2014-05-07', 0.05, ?, "
                "50, ?, ?, ?, 2)"),
            {reference, customer, eur, total, QByteArray("Second comment"),
             QByteArray("Thank you & <welcome>"), sourceDocNr});
        // Takes its arguments in another order than the columns: the place in the invoice comes
        // first here and is bound last, as HIDENLINENO.
        const auto line = [&](int order, int article, const char* text, double quantity, double price,
                              double sum, double withVat, int tax) {
            Db().Execute(QStringLiteral(
                             "insert into INVOICEDETAILS (INVOICEID, ARTICLEID, DESCRIPTION, QUANTITY, "
                             "PRICE, LSUM, LTAXSUM, TAXID, HIDENLINENO) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         {id, article, QString::fromUtf8(text), quantity, price, sum, withVat, tax, order});
        };
        // A credit invoice has negative line sums, while quantities and prices stay positive. A
        // total of 0 counts as credit here, as it does in IsEInvoiceDebit.
        const double sign = total > 0 ? 1 : -1;
        line(3, service, "Exempt fee", 1, 10, sign * 10, sign * 10, exempt);
        line(1, service, "Consulting õhtul", 1.5, 100.123456, sign * 150.19, sign * 180.23, vat20);
        line(2, service, "Customs goods", 2, 25, sign * 50, sign * 50, customs);
        // No article has the id 999, so this line must be missing from the file; its sums
        // therefore need no sign.
        line(4, 999, "Gone item", 1, 5, 5, 6, vat20);
        return id;
    }
    // Makes the file repeatable: the date, the clock and the counter are fixed, so the first id is
    // 1405080930151230001 in each run and the next ends in 0002. With the real clock no golden
    // file could match.
    QByteArray Built(const TEInvoice& invoice)
    {
        TXmlDocument document;
        int next = 0;
        const auto ids = [&next] {
            return NewEInvoiceId(QDateTime(QDate(2014, 5, 8), QTime(9, 30, 15, 123)), ++next);
        };
        BuildEInvoice(document, invoice, EncodeDate(2014, 5, 8), ids,
                      [](const QString& text) { return QStringLiteral("[%1]").arg(text); });
        return document.SaveToBuffer();
    }

    int eur = 0, bank = 0, customer = 0, vat20 = 0, customs = 0, exempt = 0, service = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, EInvoiceTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// A debit invoice: the whole tree in order; lines by their order, the one without its item left
// out; tax type 4 without VAT; blanks gone from the account and BIC; 100 + 250 - 50 to pay.
TEST_P(EInvoiceTest, ADebitInvoiceMakesTheGoldenFile)
{
    // A debit invoice must not carry a source invoice, so the number stored here may not turn up
    // in deb.xml.
    const TEInvoiceRead read = ReadEInvoice(Db(), StoreInvoice(250, QStringLiteral("ignored on DEB")));
    ASSERT_EQ(read.Refusal, TEInvoiceRefusal::None);
    EXPECT_EQ(read.CustomerId, customer);
    TEInvoice invoice = read.Invoice;
    // The debt is set on a copy of what was read, before the file is built, because the amount to
    // pay depends on it.
    invoice.DebtBalance = 100;
    ExpectEInvoiceGolden(Built(invoice), QStringLiteral("deb.xml"));
}

// A credit invoice keeps its source invoice and "Payable" YES; its sums are positive; without an
// invoice user and with interest 0 the two optional elements are left out.
TEST_P(EInvoiceTest, ACreditInvoiceMakesTheGoldenFile)
{
    SetUserSetting(Db(), QStringLiteral("company-invoiceuser"), QString());
    // The negative total is what makes this a credit invoice; StoreInvoice then gives the line
    // sums the same sign.
    const int id = StoreInvoice(-250, QStringLiteral("1000"));
    // Besides the interest, the cash payment is cleared and the first memo set to NULL, so the
    // file is also built from a missing comment.
    Db().Execute(
        QStringLiteral("update INVOICES set FINE = 0, CASHPAYMENT = 0, COMMENT1MEMO = NULL where ID = ?"),
        {id});
    const TEInvoiceRead read = ReadEInvoice(Db(), id);
    ASSERT_EQ(read.Refusal, TEInvoiceRefusal::None);
    ExpectEInvoiceGolden(Built(read.Invoice), QStringLiteral("cre.xml"));
}

// Each line's VAT in the file is its part of its rate's VAT, so that the lines add up to the
// invoice's 3.66 and the items plus VAT to its 30.46: 5.03 and 6.33 at 20 % share the rate's 2.27 as
// 1.01 and 1.26 (their own 1.006 and 1.266 made 1.01 and 1.27, 3.67 in all).
TEST_P(EInvoiceTest, LineVatAddsUpToTheInvoicesVat)
{
    const int nine =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('9%', 'VAT 9', 9, 1)"));
    // The nets 5.03, 6.33 and 15.44 make 26.80, and with 3.66 of VAT the total is 30.46. The VAT
    // is 2.27 on the 11.36 at 20 % plus 1.39 on the 15.44 at 9 %.
    const int id = Insert(QStringLiteral("insert into INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, "
                                         "TOTALSUM, TAXSUM, CASHPAYMENT, VAT_TAX_BOUND) values ('1002', "
                                         "'10029', ?, ?, 30.46, 3.66, 0, 2)"),
                          {customer, eur});
    int order = 0;
    // LTAXSUM is stored unrounded, as in 6.036, so that rounding to cents is left to the code
    // under test.
    for (const auto& [sum, withVat, tax] :
         {std::tuple{5.03, 6.036, vat20}, {6.33, 7.596, vat20}, {15.44, 16.8296, nine}})
        Db().Execute(
            QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, DESCRIPTION, QUANTITY, "
                           "PRICE, LSUM, LTAXSUM, TAXID, HIDENLINENO) values (?, ?, 'Work', 1, ?, ?, "
                           "?, ?, ?)"),
            {id, service, sum, sum, withVat, tax, ++order});
    const TEInvoiceRead read = ReadEInvoice(Db(), id);
    ASSERT_EQ(read.Refusal, TEInvoiceRefusal::None);
    // The loop below indexes three lines, so a shorter list has to end the test here.
    ASSERT_EQ(read.Invoice.Lines.size(), 3u);
    const double vat[] = {1.01, 1.26, 1.39};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(read.Invoice.Lines[i].Vat, vat[i]) << i;
    const QString file = QString::fromUtf8(Built(read.Invoice));
    QStringList sums;
    // Collects the text of each VATSum element in file order. The 8 is the length of the opening
    // tag, and the text runs up to the next angle bracket.
    for (qsizetype at = file.indexOf(QLatin1String("<VATSum>")); at >= 0;
         at = file.indexOf(QLatin1String("<VATSum>"), at + 1))
        sums << file.mid(at + 8, file.indexOf(QLatin1Char('<'), at + 8) - at - 8);
    EXPECT_EQ(sums, (QStringList{QStringLiteral("1.01"), QStringLiteral("1.26"), QStringLiteral("1.39")}));
    EXPECT_TRUE(file.contains(QLatin1String("<TotalSum>30.46</TotalSum>")));
}

// A discount line that nearly cancels its line: the file carries each line's own VAT, 2.00 and -1.79
// of 10.00 and -8.97 at 20 % (shared by the nets they were 2.04 and -1.83), adding up to the 0.21.
TEST_P(EInvoiceTest, PartlyCancellingLinesFileTheirOwnVat)
{
    // The nets leave 1.03, whose 20 % is 0.206 and rounds to 0.21, giving the total of 1.24.
    const int id = Insert(QStringLiteral("insert into INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, "
                                         "TOTALSUM, TAXSUM, CASHPAYMENT, VAT_TAX_BOUND) values ('1003', "
                                         "'10032', ?, ?, 1.24, 0.21, 0, 2)"),
                          {customer, eur});
    int order = 0;
    for (const double sum : {10.0, -8.97})
        Db().Execute(
            QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, DESCRIPTION, QUANTITY, "
                           "PRICE, LSUM, LTAXSUM, TAXID, HIDENLINENO) values (?, ?, 'Work', 1, ?, ?, "
                           "?, ?, ?)"),
            {id, service, sum, sum, sum * 1.2, vat20, ++order});
    const TEInvoiceRead read = ReadEInvoice(Db(), id);
    ASSERT_EQ(read.Refusal, TEInvoiceRefusal::None);
    ASSERT_EQ(read.Invoice.Lines.size(), 2u);
    EXPECT_DOUBLE_EQ(read.Invoice.Lines[0].Vat, 2.0);
    EXPECT_DOUBLE_EQ(read.Invoice.Lines[1].Vat, -1.79);
    const QString file = QString::fromUtf8(Built(read.Invoice));
    // The invoice as a whole is a debit one, so the discount line keeps its minus sign in the
    // file.
    EXPECT_TRUE(file.contains(QLatin1String("<VATSum>-1.79</VATSum>"))) << file.toStdString();
}

// No reference number, no chosen bank (none, 0, a bank that is gone) or a BIC of blanks: no values
// to write, in that order.
TEST_P(EInvoiceTest, MissingReferenceBankOrBicRefuses)
{
    // A reference of two blanks counts as none.
    const int id = StoreInvoice(250, QString(), QStringLiteral("  "));
    EXPECT_EQ(ReadEInvoice(Db(), id).Refusal, TEInvoiceRefusal::NoReference);
    Db().Execute(QStringLiteral("update INVOICES set REFERENCENR = '10016' where ID = ?"), {id});
    // With the reference filled in nothing else is refused, so each refusal below comes from the
    // one value changed before it.
    EXPECT_EQ(ReadEInvoice(Db(), id).Refusal, TEInvoiceRefusal::None);
    // An empty QVariant binds NULL. The last value is a positive id that no bank has, so the bank
    // itself must be looked up and not just the number tested.
    for (const QVariant& chosen : {QVariant(), QVariant(0), QVariant(-1), QVariant(bank + 50)}) {
        Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = ? where AutoInc = ?"),
                     {chosen, customer});
        EXPECT_EQ(ReadEInvoice(Db(), id).Refusal, TEInvoiceRefusal::NoCustomerBank)
            << chosen.toString().toStdString();
    }
    // The bank is put back first; otherwise NoCustomerBank would hide the BIC check.
    Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = ? where AutoInc = ?"),
                 {bank, customer});
    Db().Execute(QStringLiteral("update BANK set BIC_SWIFT = '   ' where ID = ?"), {bank});
    EXPECT_EQ(ReadEInvoice(Db(), id).Refusal, TEInvoiceRefusal::NoBic);
    // The BIC is still blank here, so this also shows that a missing bank is reported before a
    // missing BIC. An invoice without a customer has no chosen bank either.
    Db().Execute(QStringLiteral("update INVOICES set PARTNERID = 0 where ID = ?"), {id});
    EXPECT_EQ(ReadEInvoice(Db(), id).Refusal, TEInvoiceRefusal::NoCustomerBank);
    // An invoice that does not exist is an error and throws; the refusals are for stored invoices
    // that lack a value.
    EXPECT_THROW(ReadEInvoice(Db(), id + 100), EDatabaseFailure);
}

TEST(EInvoiceRules, VatIdsDebitAndIds)
{
    // Types without an id, such as 0, 4 and 7, give an empty text; type 4 is the one the customs
    // line in the golden files uses.
    const std::pair<int, const char*> vat[] = {{0, ""}, {1, "TAX"},    {2, "TAXEX"}, {3, "TAX"},
                                               {4, ""}, {5, "NOTTAX"}, {6, "TAX"},   {7, ""}};
    for (const auto& [type, id] : vat)
        EXPECT_EQ(EInvoiceVatId(type), QLatin1String(id)) << type;
    EXPECT_TRUE(IsEInvoiceDebit(0.01));
    // Zero falls on the credit side: a debit invoice needs a total above 0.
    EXPECT_FALSE(IsEInvoiceDebit(0));
    EXPECT_FALSE(IsEInvoiceDebit(-0.01));
    const QDateTime at(QDate(2014, 12, 31), QTime(23, 59, 58, 7));
    // An id is 19 digits: two each for year, month, day, hour, minute and second, three for
    // milliseconds and four for the number. So 7 ms is padded to 007 and 999 to 0999.
    EXPECT_EQ(NewEInvoiceId(at, 0), QStringLiteral("1412312359580070000"));
    EXPECT_EQ(NewEInvoiceId(at, 999), QStringLiteral("1412312359580070999"));
    const QString fresh = NewEInvoiceId();
    EXPECT_EQ(fresh.size(), 19);
    // Position 15 is the first of the four number digits; a 0 there means that the number made
    // without arguments stays below 1000.
    EXPECT_TRUE(fresh.at(15) == QLatin1Char('0')) << fresh.toStdString();
    TEInvoice sums;
    sums.DebtBalance = 100;
    sums.TotalSum = 250;
    sums.CashPayment = 50;
    // 100 of debt plus 250 less 50 paid in cash is 300; with -400 of debt the same sum is -200 and
    // comes back as 200.
    EXPECT_DOUBLE_EQ(EInvoicePaymentTotal(sums), 300);
    sums.DebtBalance = -400; // a customer in credit: the amount is still positive
    EXPECT_DOUBLE_EQ(EInvoicePaymentTotal(sums), 200);
}

TEST(EInvoiceRules, FileNamesAreCleanedAndStayInTheirFolder)
{
    // Knows a single phrase and returns other text unchanged, so the expected names show when
    // translation was applied.
    const auto translate = [](const QString& text) {
        return text == QLatin1String("Invoice No.") ? QStringLiteral("Arve nr.") : text;
    };
    // EN keeps the English phrase; EE and an empty language are translated. Dots and commas
    // vanish, while blanks, slashes, & and the other special characters each become an underscore,
    // and Õ becomes O. So "../../etc/x" turns into "__etc_x", and an empty number still gives a
    // name.
    const struct {
        const char* Name;
        const char* Number;
        const char* Language;
        const char* Expected;
    } cases[] = {
        {"Alpha Ltd", "1001", "EN", "Alpha_Ltd_Invoice_No_1001.xml"},
        {"Alpha Ltd", "1001", "EE", "Alpha_Ltd_Arve_nr_1001.xml"},
        {"Alpha Ltd", "1001", "", "Alpha_Ltd_Arve_nr_1001.xml"},
        {"Mets OÜ", "A/7", "EN", "Mets_OU_Invoice_No_A_7.xml"},
        {"Õun, Äär & Söök", "1", "EN", "Oun_Aar___Sook_Invoice_No_1.xml"},
        {"../../etc/x", "..\\2", "EN", "__etc_x_Invoice_No__2.xml"},
        {"a:b*c?d\"e<f>g|h", "", "EN", "a_b_c_d_e_f_g_h_Invoice_No_.xml"},
    };
    for (const auto& c : cases) {
        const QString name = EInvoiceFileName(QString::fromUtf8(c.Name), QString::fromUtf8(c.Number),
                                              QLatin1String(c.Language), translate);
        EXPECT_EQ(name, QString::fromUtf8(c.Expected)) << c.Name;
        // Tested apart from the expected names, so that a case added with a wrong expectation
        // cannot let a path separator through.
        EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')));
    }
}

} // namespace
