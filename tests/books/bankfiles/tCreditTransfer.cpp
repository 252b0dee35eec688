// The credit-transfer file: its parts on plain values, the golden Estonian and Finnish files of one
// fixture on both engines, the refusals in their order, the description's limit, the files checked
// against the message definitions, and the marking of the written orders whole or not at all.

#include "bankfiles/uCreditTransfer.h"
#include "platform/rtl/uExceptions.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/books/bankfiles/tPaymentOrderFixture.h"
#include "tests/support/tFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <iostream>

namespace {

// CheckOrder answers with a code for the first check that fails: 1 for the reference, 2 for the
// company's own account, 3 for the payee's account, 0 when nothing is wrong. Later tests turn the
// same three failures into refusal messages.
TEST(CreditTransferParts, ChecksReferenceAndAccountNumbersInOrder)
{
    struct Case {
        const char *reference, *own, *payee;
        int expected;
    };
    // The reference check digit weighs the digits 7, 3, 1 from the right: for 123 that is 3*7 +
    // 2*3 + 1*1 = 28, and 2 brings it up to 30, so 1232 passes and 1231 fails. An empty reference
    // is allowed, a lone digit or a blank inside is not. Account numbers may hold blanks and small
    // letters but no hyphen, and an empty payee account fails. The row with both accounts wrong
    // expects 2, which pins the order of the checks.
    const Case cases[] = {
        {"", "EE382200221020145685", "FI2112345600000785", 0},
        {"1232", "EE38 2200 2210 2014 5685", "fi21 1234 5600 0007 85", 0},
        {"1231", "EE382200221020145685", "FI2112345600000785", 1},
        {"7", "EE382200221020145685", "FI2112345600000785", 1},
        {"12 32", "EE382200221020145685", "FI2112345600000785", 1},
        {"1232", "EE382200221020145684", "x", 2},
        {"", "EE382200221020145685", "FI2112345600000786", 3},
        {"", "EE382200221020145685", "FI21-12345600000785", 3},
        {"", "EE382200221020145685", "", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckOrder(QLatin1String(c.reference), QLatin1String(c.own), QLatin1String(c.payee)),
                  c.expected)
            << c.reference << " " << c.own << " " << c.payee;
}

TEST(CreditTransferParts, DescriptionNamesTheDocumentsWithoutTheirDates)
{
    struct Case {
        QStringList lines;
        const char* expected;
    };
    // The words "Bill No." or "Invoice No." and a bracketed date at the end are dropped, while
    // brackets holding something else, as in "Rent (March)", stay. One line gives "Invoice",
    // several give "Invoices", and no lines give an empty text rather than a bare heading.
    const Case cases[] = {
        {{QStringLiteral("Bill No. 17 (5.03.2014)"), QStringLiteral("Bill No. 18 (15.03.2014)")},
         "Invoices 17, 18"},
        {{QStringLiteral("Invoice No. 5")}, "Invoice 5"},
        {{QStringLiteral("Rent (March)")}, "Invoice Rent (March)"},
        {{QStringLiteral("Fee"), QStringLiteral("Taxes (30.04.2014)")}, "Invoices Fee, Taxes"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildDescription(c.lines, {}), QLatin1String(c.expected))
            << c.lines.join('|').toStdString();
    // Only the ampersand goes, not the blanks around it, so "A & B" keeps two blanks. The same
    // double blank shows in the names of the expected files below.
    EXPECT_EQ(RemoveAmpersands(QStringLiteral("A & B&&C")), QStringLiteral("A  BC"));
    // With an empty middle part the street and the city are joined with nothing between them. The
    // expected Estonian file carries this form as "Pikk 1Tallinn", so a change of the joining
    // changes the file too.
    EXPECT_EQ(JoinAddressLine(QStringLiteral("Pikk 1"), QString(), QStringLiteral("Tallinn")),
              QStringLiteral("Pikk 1Tallinn"));
    EXPECT_EQ(JoinAddressLine(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
              QStringLiteral("a, b, c"));
}

TEST(CreditTransferParts, MessageIdAndProposedFileName)
{
    // The id is the date and time down to the millisecond followed by the random number in four
    // digits: 140305, 090807, 006 and 0042.
    const QString id = MakeMessageId(QDateTime(QDate(2014, 3, 5), QTime(9, 8, 7, 6)), 42);
    EXPECT_EQ(id, QStringLiteral("1403050908070060042"));
    // The random number is padded with zeros, so the id has 15 digits of time and 4 of random
    // number, 19 together, whatever the number of digits passed in.
    EXPECT_EQ(MakeMessageId(QDateTime(QDate(2014, 3, 5), QTime(23, 59, 59, 999)), 999).size(), 19);

    QTemporaryDir dir;
    const QDate day(2014, 3, 5);
    // Ampersands and blanks are taken out of the company name, the date is written as yyMMdd, and
    // the number after the hyphen starts at 1.
    EXPECT_EQ(MakeFileName(QStringLiteral("Acme & Sons Ltd"), QStringLiteral("Payment"), day, dir.path(),
                           QStringLiteral("xml")),
              QStringLiteral("AcmeSonsLtd Payment 140305-1.xml"));
    // Putting a file under the proposed name makes the next call go on to -2. That call also
    // passes the folder with a slash at its end, which must not hide the existing file.
    WriteBytes(dir.filePath(QStringLiteral("AcmeSonsLtd Payment 140305-1.xml")));
    EXPECT_EQ(MakeFileName(QStringLiteral("Acme & Sons Ltd"), QStringLiteral("Payment"), day,
                           dir.path() + '/', QStringLiteral("xml")),
              QStringLiteral("AcmeSonsLtd Payment 140305-2.xml"));
    // The company name is cut to 25 characters after its blanks are removed:
    // "Averylongcompanynamethatg" ends inside the word "goes".
    EXPECT_EQ(MakeFileName(QStringLiteral("A very long company name that goes on"), QStringLiteral("Payment"),
                           day, dir.path(), QStringLiteral("xml")),
              QStringLiteral("Averylongcompanynamethatg Payment 140305-1.xml"));
}

// The message definitions, where a copy is at hand: ZOLBEK_SCHEMA_DIR, else the repository's test data.
QString CreditTransferSchema(const char* name)
{
    // The folders are tried in this order, so a copy in the environment's folder wins, and a file
    // missing there is still looked for in the test data. An empty result tells the caller to
    // leave out the schema check.
    QStringList dirs;
    if (qEnvironmentVariableIsSet("ZOLBEK_SCHEMA_DIR"))
        dirs << qEnvironmentVariable("ZOLBEK_SCHEMA_DIR");
    // The path starts from the folder of this source file, not from the working directory of the
    // test run.
    dirs << QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("../../data/schemas"));
    for (const QString& d : dirs)
        if (QFile::exists(QDir(d).filePath(QLatin1String(name))))
            return QDir(d).filePath(QLatin1String(name));
    return {};
}

// Sets up two ticked orders at the main bank and one at another bank, and offers a request with a
// fixed clock and random number so that the built files can be compared byte for byte. Tests
// change the books first and call Request afterwards when the ticked rows must show the change,
// because the rows are read at that moment.
class CreditTransferTest : public PaymentOrderFixture {
protected:
    void SetUp() override
    {
        PaymentOrderFixture::SetUp();
        // A skip raised in the base SetUp ends just that function, so without this return the
        // lines below would go on to use a fixture that was not set up.
        if (IsSkipped())
            return;
        // The amount equals the two lines added below, 100 + 50.1. The account number is given in
        // small letters with blanks, and the expected files show it in capitals without them.
        first = Order(vendor, 7, 150.1, "1232", "gb29 nwbk 6016 1331 9268 19");
        // The vendor keeps its bank's BIC beside the account number.
        Db().Execute(QStringLiteral("update CONTACTS set Bank1 = 'GB29 NWBK 6016 1331 9268 19, BIC nwbkgb2l' "
                                    "where AutoInc = ?"),
                     {vendor});
        Line(first, QStringLiteral("Bill No. 17 (5.03.2014)"), 100);
        Line(first, QStringLiteral("Bill No. 18 (15.03.2014)"), 50.1);
        // This order has no reference and no lines, so it covers the empty remittance element, and
        // its payee appears in the Estonian file without an address.
        second = Order(bare, 8, 20, "", "FI2112345600000785", "2014-03-21");
        // An order at the other bank, which must stay out of the files and must not be marked when
        // they are saved. Its id is not kept because the tests find it through the list.
        Order(vendor, 31, 99, "", "FI2112345600000785", "2014-03-21", otherBank);
    }
    // Gives the rows that a user would have ticked, as they stand now. A bank id of 0 stands for
    // the fixture's main bank here and is replaced before the list is read.
    std::vector<TPaymentOrderListRow> Ticked(int bankId = 0)
    {
        std::vector<TPaymentOrderListRow> rows;
        for (const TPaymentOrderListRow& r : ListPaymentOrders(Db(), bankId ? bankId : bank))
            if (r.ToPay())
                rows.push_back(r);
        return rows;
    }
    // Time and random number are fixed because they go into the message id and the creation time.
    // Shorten is left unset, so a test whose description passes the limit has to supply it.
    TCreditTransferRequest Request(const char* country = "EE")
    {
        TCreditTransferRequest r;
        r.BankId = bank;
        r.Country = QLatin1String(country);
        r.Ticked = Ticked();
        r.Now = QDateTime(QDate(2014, 3, 5), QTime(9, 8, 7, 6));
        r.Random = 42;
        return r;
    }
    TCreditTransferRun Prepare(const TCreditTransferRequest& r) { return PrepareCreditTransfer(Db(), r); }

    int first = 0, second = 0;
};

// Each of the two orders gets its own PmtInf with its own execution date, and the control sum is
// 150.10 + 20.00 = 170.10. The first order carries both the free text and the reference. The
// creation time has milliseconds here, unlike in the Finnish file.
const char* const GoldenEE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.03\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><CstmrCdtTrfInitn><GrpHdr>"
    "<MsgId>1403050908070060042</MsgId><CreDtTm>2014-03-05T09:08:07.006</CreDtTm><NbOfTxs>2</NbOfTxs>"
    "<CtrlSum>170.10</CtrlSum><InitgPty><Nm>Acme  Sons &lt;Ltd&gt;</Nm></InitgPty></GrpHdr>"
    "<PmtInf><PmtInfId>PMTID001</PmtInfId><PmtMtd>TRF</PmtMtd><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl>"
    "</PmtTpInf><ReqdExctnDt>2014-03-20</ReqdExctnDt><Dbtr><Nm>Acme  Sons &lt;Ltd&gt;</Nm><PstlAdr>"
    "<Ctry>EE</Ctry><AdrLine>Pikk 1Tallinn</AdrLine></PstlAdr></Dbtr><DbtrAcct><Id>"
    "<IBAN>EE382200221020145685</IBAN></Id><Ccy>EUR</Ccy></DbtrAcct><DbtrAgt><FinInstnId>"
    "<BIC>HABAEE2X</BIC></FinInstnId></DbtrAgt><CdtTrfTxInf><PmtId><InstrId>7</InstrId>"
    "<EndToEndId>7</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">150.10</InstdAmt></Amt><Cdtr>"
    "<Nm>Smith  Co &lt;Ltd&gt;</Nm><PstlAdr><Ctry>EE</Ctry><AdrLine>Main St 1Tartu</AdrLine></PstlAdr>"
    "</Cdtr><CdtrAcct><Id><IBAN>GB29NWBK60161331926819</IBAN></Id></CdtrAcct><RmtInf>"
    "<Ustrd>Invoices 17, 18</Ustrd><Strd><CdtrRefInf><Ref>1232</Ref></CdtrRefInf></Strd></RmtInf>"
    "</CdtTrfTxInf></PmtInf>"
    "<PmtInf><PmtInfId>PMTID002</PmtInfId><PmtMtd>TRF</PmtMtd><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl>"
    "</PmtTpInf><ReqdExctnDt>2014-03-21</ReqdExctnDt><Dbtr><Nm>Acme  Sons &lt;Ltd&gt;</Nm><PstlAdr>"
    "<Ctry>EE</Ctry><AdrLine>Pikk 1Tallinn</AdrLine></PstlAdr></Dbtr><DbtrAcct><Id>"
    "<IBAN>EE382200221020145685</IBAN></Id><Ccy>EUR</Ccy></DbtrAcct><DbtrAgt><FinInstnId>"
    "<BIC>HABAEE2X</BIC></FinInstnId></DbtrAgt><CdtTrfTxInf><PmtId><InstrId>8</InstrId>"
    "<EndToEndId>8</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">20.00</InstdAmt></Amt><Cdtr>"
    "<Nm>O&apos;Brien "
    "&quot;Quotes&quot;</Nm></Cdtr><CdtrAcct><Id><IBAN>FI2112345600000785</IBAN></Id></CdtrAcct>"
    "<RmtInf/></CdtTrfTxInf></PmtInf></CstmrCdtTrfInitn></Document>\n";

// Built from the same orders, but with differences that must be kept: no control sum, no
// milliseconds, the registration number as the identity of the company, and the BIC of each
// payee's bank. The first order has a reference, so its description is left out. Its BIC comes
// from the vendor's card in capitals, the second one's is derived from the Finnish account number.
const char* const GoldenFI =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Document xsi:schemaLocation=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.02 pain.001.001.02.xsd\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.02\"><pain.001.001.02><GrpHdr>"
    "<MsgId>1403050908070060042</MsgId><CreDtTm>2014-03-05T09:08:07</CreDtTm><BtchBookg>true</BtchBookg>"
    "<NbOfTxs>2</NbOfTxs><Grpg>MIXD</Grpg><InitgPty><Nm>Acme  Sons &lt;Ltd&gt;</Nm><Id><OrgId>"
    "<BkPtyId>10000356</BkPtyId><PrtryId><Id>10000356</Id></PrtryId></OrgId></Id></InitgPty></GrpHdr>"
    "<PmtInf><PmtInfId>PMTID001</PmtInfId><PmtMtd>TRF</PmtMtd><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl>"
    "</PmtTpInf><ReqdExctnDt>2014-03-20</ReqdExctnDt><Dbtr><Nm>Acme  Sons &lt;Ltd&gt;</Nm><Id><OrgId>"
    "<BkPtyId>10000356</BkPtyId></OrgId></Id></Dbtr><DbtrAcct><Id><IBAN>EE382200221020145685</IBAN></Id>"
    "<Ccy>EUR</Ccy></DbtrAcct><DbtrAgt><FinInstnId><BIC>HABAEE2X</BIC></FinInstnId></DbtrAgt><CdtTrfTxInf>"
    "<PmtId><InstrId>7</InstrId><EndToEndId>7</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">150.10"
    "</InstdAmt></Amt><ChrgBr>SLEV</ChrgBr><CdtrAgt><FinInstnId><BIC>NWBKGB2L</BIC></FinInstnId></CdtrAgt>"
    "<Cdtr><Nm>Smith  Co &lt;Ltd&gt;</Nm></Cdtr><CdtrAcct><Id>"
    "<IBAN>GB29NWBK60161331926819</IBAN></Id></CdtrAcct><RmtInf><Strd><CdtrRefInf><CdtrRefTp><Cd>SCOR"
    "</Cd></CdtrRefTp><CdtrRef>1232</CdtrRef></CdtrRefInf></Strd></RmtInf></CdtTrfTxInf></PmtInf>"
    "<PmtInf><PmtInfId>PMTID002</PmtInfId><PmtMtd>TRF</PmtMtd><PmtTpInf><SvcLvl><Cd>SEPA</Cd></SvcLvl>"
    "</PmtTpInf><ReqdExctnDt>2014-03-21</ReqdExctnDt><Dbtr><Nm>Acme  Sons &lt;Ltd&gt;</Nm><Id><OrgId>"
    "<BkPtyId>10000356</BkPtyId></OrgId></Id></Dbtr><DbtrAcct><Id><IBAN>EE382200221020145685</IBAN></Id>"
    "<Ccy>EUR</Ccy></DbtrAcct><DbtrAgt><FinInstnId><BIC>HABAEE2X</BIC></FinInstnId></DbtrAgt><CdtTrfTxInf>"
    "<PmtId><InstrId>8</InstrId><EndToEndId>8</EndToEndId></PmtId><Amt><InstdAmt Ccy=\"EUR\">20.00"
    "</InstdAmt></Amt><ChrgBr>SLEV</ChrgBr><CdtrAgt><FinInstnId><BIC>NDEAFIHH</BIC></FinInstnId></CdtrAgt>"
    "<Cdtr><Nm>O&apos;Brien "
    "&quot;Quotes&quot;</Nm></Cdtr><CdtrAcct><Id>"
    "<IBAN>FI2112345600000785</IBAN></Id></CdtrAcct><RmtInf/></CdtTrfTxInf></PmtInf></pain.001.001.02>"
    "</Document>\n";

// Both engines are held to the same expected bytes, so a difference in how an engine returns
// amounts, dates or texts shows up here.
TEST_P(CreditTransferTest, GoldenFilesOfOneFixture)
{
    const TCreditTransferRun ee = Prepare(Request("EE"));
    ASSERT_EQ(ee.Outcome, TCreditTransferOutcome::Ready) << ee.Message.toStdString();
    EXPECT_EQ(ee.File.toStdString(), std::string(GoldenEE));
    const TCreditTransferRun fi = Prepare(Request("FI"));
    ASSERT_EQ(fi.Outcome, TCreditTransferOutcome::Ready) << fi.Message.toStdString();
    EXPECT_EQ(fi.File.toStdString(), std::string(GoldenFI));

    // Without a registration number the Finnish file names no organisation; without a reference an
    // order with a description carries the free text alone.
    SetUserSetting(Db(), QStringLiteral("company-regnr"), QString());
    Db().Execute(QStringLiteral("update BPAYMENTS set REFERENCENR = '' where ID = ?"), {first});
    TXmlDocument doc;
    doc.LoadFromBuffer(Prepare(Request("FI")).File);
    // The Finnish format puts one more element, named after the message, between Document and the
    // contents, so the paths have to start below it.
    const TXmlNode root = doc.Root().Child(QStringLiteral("pain.001.001.02"));
    EXPECT_TRUE(root.Path(QStringLiteral("GrpHdr/InitgPty/Id")).IsNull());
    EXPECT_TRUE(root.Path(QStringLiteral("PmtInf/Dbtr/Id")).IsNull());
    // This also proves that the node above was found: the checks for missing elements would pass
    // on a wrong path as well, this one would not.
    EXPECT_EQ(root.PathText(QStringLiteral("PmtInf/CdtTrfTxInf/RmtInf/Ustrd")),
              QStringLiteral("Invoices 17, 18"));
    EXPECT_TRUE(root.Path(QStringLiteral("PmtInf/CdtTrfTxInf/RmtInf/Strd")).IsNull());
}

// Amounts that binary floating point holds only nearly (19.99 is 19.98999..., 0.29 is 0.28999...) are
// written as the orders show them, and the control sum is their exact total.
TEST_P(CreditTransferTest, AmountsNotExactInBinaryAreWrittenToTheCent)
{
    // Cutting off instead of rounding would show here: 19.99 times 100 comes out just below 1999
    // in binary and would be written as 19.98, and 0.29 as 0.28.
    Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = ? where ID = ?"), {19.99, first});
    Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = ? where ID = ?"), {0.29, second});
    for (const char* country : {"EE", "FI"}) {
        SCOPED_TRACE(country);
        const TCreditTransferRun run = Prepare(Request(country));
        ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready) << run.Message.toStdString();
        QStringList amounts;
        // Collects the element name and the amount in document order, skipping the currency
        // attribute. The control sum stands in the header and so comes before the single amounts.
        for (const QRegularExpressionMatch& m :
             QRegularExpression(QStringLiteral("<(InstdAmt|CtrlSum)[^>]*>([^<]*)<"))
                 .globalMatch(QString::fromUtf8(run.File)))
            amounts << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        QStringList expected{QStringLiteral("InstdAmt 19.99"), QStringLiteral("InstdAmt 0.29")};
        // The Finnish file has no control sum, so it is expected in the Estonian one alone: 19.99
        // + 0.29 = 20.28.
        if (QLatin1String(country) == QLatin1String("EE"))
            expected.prepend(QStringLiteral("CtrlSum 20.28"));
        EXPECT_EQ(amounts, expected);
    }
}

TEST_P(CreditTransferTest, RefusalsInTheirOrderChangeNothing)
{
    const QString because = QStringLiteral("Failed to create transaction file, because ");
    struct Case {
        const char* name;
        std::function<void()> change;
        QString message;
        int orderId; // highlighted; 0 for none
    };
    // Each case spoils one thing in otherwise good books. The own account is checked together with
    // each order, so its failure highlights the first order though the fault is the bank's. The
    // total, the bank's BIC, a payee that is not found and the company name highlight no order. A
    // name made of just an ampersand and blanks counts as no name, because ampersands are removed
    // before the check.
    const std::vector<Case> cases = {
        {"total 0", [&] { Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = 0")); },
         QLatin1String(CreditTransferText::ZeroTotal), 0},
        {"no BIC", [&] { Db().Execute(QStringLiteral("update BANK set BIC_SWIFT = ' '")); },
         QStringLiteral("Can not create transaction file, bank account EE38 2200 2210 2014 5685 has no "
                        "BIC/SWIFT code.\rPlease enter the BIC/SWIFT in Bank Account Details."),
         0},
        {"malformed BIC", [&] { Db().Execute(QStringLiteral("update BANK set BIC_SWIFT = 'HABAEE1X'")); },
         QStringLiteral(
             "Can not create transaction file, the BIC/SWIFT code of bank account EE38 2200 2210 2014 "
             "5685 is not valid.\rPlease enter the BIC/SWIFT in Bank Account Details."),
         0},
        {"reference 1231",
         [&] {
             Db().Execute(QStringLiteral("update BPAYMENTS set REFERENCENR = '1231' where ID = ?"), {second});
         },
         because + QStringLiteral("reference number is not valid"), second},
        {"reference 7",
         [&] {
             Db().Execute(QStringLiteral("update BPAYMENTS set REFERENCENR = '7' where ID = ?"), {second});
         },
         because + QStringLiteral("reference number is not valid"), second},
        {"own IBAN",
         [&] { Db().Execute(QStringLiteral("update BANK set BANKACCOUNTNR = 'EE382200221020145684'")); },
         because + QStringLiteral("sender account number is not valid"), first},
        {"payee IBAN",
         [&] {
             Db().Execute(
                 QStringLiteral("update BPAYMENTS set ACCOUNTNR = 'FI2112345600000786' where ID = ?"),
                 {second});
         },
         because + QStringLiteral("recieving account number is not valid"), second},
        {"negative amount",
         [&] { Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = -5 where ID = ?"), {second}); },
         because + QStringLiteral("the amount of the payment order is negative"), second},
        {"no payee",
         [&] {
             Db().Execute(QStringLiteral("update BPAYMENTS set PARTNERID = 9999 where ID = ?"), {second});
         },
         QLatin1String(CreditTransferText::NoVendor), 0},
        {"payee without a name",
         [&] {
             Db().Execute(QStringLiteral("update CONTACTS set Company = ' & ' where AutoInc = ?"), {bare});
         },
         because + QStringLiteral("the vendor of the payment order has no name"), second},
        {"company without a name",
         [&] { SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("&")); },
         QLatin1String(CreditTransferText::NoCompanyName), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change lives in its own transaction and is rolled back at the end of the round, so
        // the cases do not add up.
        TTransaction scratch(Db());
        c.change();
        // Taken after the change of the case, so the comparison below shows what the preparation
        // itself did to the books.
        const QString before = Books();
        const TCreditTransferRun run = Prepare(Request());
        EXPECT_EQ(run.Outcome, TCreditTransferOutcome::Refused);
        EXPECT_EQ(run.Message, c.message);
        EXPECT_EQ(run.OrderId, c.orderId);
        EXPECT_TRUE(run.File.isEmpty());
        EXPECT_EQ(Books(), before);
        scratch.Rollback();
    }
    // A negative total of positive orders cannot be; a total that is not 0 goes on.
    Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = 0 where ID = ?"), {second});
    // The second order is now 0 and the first still 150.1. An order of 0 is not refused by itself,
    // only a total of 0 is.
    EXPECT_EQ(Prepare(Request()).Outcome, TCreditTransferOutcome::Ready);
}

// PayeeBic first looks for a BIC in the vendor's bank text and falls back on a table of Finnish
// bank numbers. An empty answer means that the bank is not known, on which the Finnish file is
// refused.
TEST(CreditTransferRules, PayeeBank)
{
    struct Case {
        const char* Iban;
        const char* BankAccounts; // the vendor's
        const char* Bic;
    };
    // The table goes by the digits after the check digits, and the prefixes differ in length: 1 is
    // enough for NDEAFIHH, while 713, 715 and 717 belong to three different banks and 710 to none.
    // Many rows share the check digits 90, which cannot be right for them all, so the lookup must
    // not depend on valid check digits. A BIC from the card counts if it has 8 or 11 characters
    // and names the country of the account.
    const Case cases[] = {
        {"FI2112345600000785", "", "NDEAFIHH"},
        {"FI37 2000 1234 5678 90", "", "NDEAFIHH"},
        {"FI1050000120253504", "", "OKOYFIHH"},
        {"FI5831301000000019", "", "HANDFIHH"},
        {"FI4233010000000011", "", "ESSEFIHX"},
        {"FI9034000000000011", "", "DABAFIHX"},
        {"FI9036000000000011", "", "SBANFIHH"},
        {"FI9039000000000011", "", "SBANFIHH"},
        {"FI9037000000000011", "", "DNBAFIHX"},
        {"FI9038000000000011", "", "SWEDFIHH"},
        {"FI9040500000000011", "", "HELSFIHH"},
        {"FI9049700000000011", "", "HELSFIHH"},
        {"FI1547133790000057", "", "POPFFI22"},
        {"FI9047900000000011", "", "POPFFI22"},
        {"FI9040600000000011", "", "ITELFIHH"},
        {"FI9049600000000011", "", "ITELFIHH"},
        {"FI9060000000000011", "", "AABAFI22"},
        {"FI9071300000000011", "", "CITIFIHX"},
        {"FI9071500000000011", "", "ITELFIHH"},
        {"FI9071700000000011", "", "BIGKFIH1"},
        {"FI9079900000000011", "", "HOLVFIHH"},
        {"FI9080000000000011", "", "DABAFIHH"},
        {"FI9030000000000011", "", ""},
        {"FI9071000000000011", "", ""},
        {"FI9090000000000011", "", ""},
        {"FI90900000000000111", "", ""}, // 19 characters
        {"EE382200221020145685", "", ""},
        {"GB29NWBK60161331926819", "NWBKGB2L", "NWBKGB2L"},
        {"GB29NWBK60161331926819", "BIC: NWBKGB2LXXX", "NWBKGB2LXXX"},
        {"GB29NWBK60161331926819", "HABAEE2X", ""}, // another country's bank
        {"GB29NWBK60161331926819", "NWBKGB2", ""},  // seven characters
        {"FI9030000000000011", "FI9030000000000011 OKOYFIHH", "OKOYFIHH"},
        {"FI2112345600000785", "DABAFIHH", "DABAFIHH"}, // the card's BIC before the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Iban) + " / " + c.BankAccounts);
        EXPECT_EQ(PayeeBic(QLatin1String(c.Iban), QLatin1String(c.BankAccounts)), QLatin1String(c.Bic));
    }
}

TEST_P(CreditTransferTest, AFinnishFileNeedsThePayeesBank)
{
    // Takes away the BIC that SetUp placed beside the account number. The account is British, so
    // the Finnish table cannot supply one either.
    Db().Execute(
        QStringLiteral("update CONTACTS set Bank1 = 'GB29 NWBK 6016 1331 9268 19' where AutoInc = ?"),
        {vendor});
    const QString before = Books();
    const TCreditTransferRun run = Prepare(Request("FI"));
    EXPECT_EQ(run.Outcome, TCreditTransferOutcome::Refused);
    EXPECT_EQ(
        run.Message,
        QStringLiteral("Failed to create transaction file, because the bank (BIC/SWIFT) of the account of "
                       "Smith  Co <Ltd> is not known (Invoices 17, 18). Please enter the BIC beside the "
                       "account number on the vendor's card."));
    // The order is highlighted and the message names payee and description, so the user can find
    // the vendor's card to correct.
    EXPECT_EQ(run.OrderId, first);
    EXPECT_TRUE(run.File.isEmpty());
    EXPECT_EQ(Books(), before);
    // The Estonian file does not name the payee's bank.
    EXPECT_EQ(Prepare(Request("EE")).Outcome, TCreditTransferOutcome::Ready);
}

TEST_P(CreditTransferTest, LongDescriptionGoesToTheUser)
{
    // Removes the lines from SetUp, so that the length of the description depends on the two lines
    // below alone.
    Db().Execute(QStringLiteral("delete from BPAYMENTDETAILS"));
    // "Invoices " has 9 characters and the separator 2, so the description is 9 + 50 + 2 + 49 =
    // 110 characters long, exactly the limit.
    Line(first, QString(50, 'a'), 100);
    Line(first, QString(49, 'b'), 50.1);
    int asked = 0;
    TCreditTransferRequest r = Request();
    // Returning false stands for Cancel. The counter shows whether the question was asked at all.
    r.Shorten = [&](int, QString&) {
        ++asked;
        return false;
    };
    // 110 characters are written unchanged.
    TCreditTransferRun run = Prepare(r);
    ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(run.Transfer.Orders[0].Description.size(), 110);

    // 111: the user is asked; Cancel ends the run with nothing built.
    Db().Execute(QStringLiteral("update BPAYMENTDETAILS set DESCRIPTION = ? where DESCRIPTION = ?"),
                 {QString(50, 'b'), QString(49, 'b')});
    // The same request is used again, yet the description is now 111 characters long: the
    // preparation reads the lines from the books and does not take them from the request.
    run = Prepare(r);
    EXPECT_EQ(run.Outcome, TCreditTransferOutcome::Cancelled);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(run.File.isEmpty());

    // OK: the corrected text without blanks at its ends.
    r.Shorten = [&](int orderId, QString& text) {
        EXPECT_EQ(orderId, first);
        EXPECT_EQ(text.size(), 111);
        // Blanks at both ends are trimmed, while the three blanks inside the text must survive.
        text = QStringLiteral("  Invoices 17   18  ");
        return true;
    };
    run = Prepare(r);
    ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready);
    EXPECT_EQ(run.Transfer.Orders[0].Description, QStringLiteral("Invoices 17   18"));
}

// Long names, addresses and texts stay within what the message definitions take.
TEST_P(CreditTransferTest, FilesKeepToTheMessageDefinitions)
{
    // A letter outside ASCII takes two bytes in UTF-8, so these 160 characters fill 320 bytes. The
    // limits below count characters, and a cut by bytes must not split a letter.
    SetUserSetting(Db(), QStringLiteral("company-name"), QString(160, QChar(0x00C4)));
    // With no address and no city there is nothing to put in the company's address line, and the
    // check below refuses an empty one.
    SetUserSetting(Db(), QStringLiteral("company-address"), QString());
    SetUserSetting(Db(), QStringLiteral("company-city"), QString());
    // The three parts joined with ", " would make 35 + 2 + 35 + 2 + 35 = 109 characters, more than
    // the 70 that one address line may hold.
    Db().Execute(QStringLiteral("update CONTACTS set Company = ?, Address1 = ?, Address2 = ?, City = ? where "
                                "AutoInc = ?"),
                 {QString(50, 'N'), QString(35, 'a'), QString(35, 'b'), QString(35, 'c'), vendor});
    // The two lines give a description of 9 + 100 + 2 + 100 = 211 characters, so Shorten is called
    // and has to cut it. The amounts still add up to the order's 20.
    Line(second, QString(100, 'x'), 20);
    Line(second, QString(100, 'y'), 0);
    TCreditTransferRequest r = Request();
    r.Shorten = [](int, QString& text) {
        text = text.left(CreditTransferDescriptionLimit);
        return true;
    };
    QTemporaryDir dir;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    for (const char* country : {"EE", "FI"}) {
        SCOPED_TRACE(country);
        r.Country = QLatin1String(country);
        const TCreditTransferRun run = Prepare(r);
        ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready) << run.Message.toStdString();
        TXmlDocument doc;
        doc.LoadFromBuffer(run.File);
        // The two message versions allow names of different length, so the 160 characters of the
        // company name are cut at different places.
        const int nameLimit = r.Country == QLatin1String("EE") ? 140 : 70;
        // The function calls itself for the children, which needs a named std::function: a lambda
        // held in an auto variable cannot refer to itself in its own body.
        const std::function<void(const TXmlNode&)> walk = [&](const TXmlNode& node) {
            for (const TXmlNode& child : node.Children()) {
                if (child.LocalName() == QLatin1String("Nm")) {
                    EXPECT_LE(child.Text().size(), nameLimit);
                }
                if (child.LocalName() == QLatin1String("AdrLine")) {
                    EXPECT_LE(child.Text().size(), 70);
                    EXPECT_FALSE(child.Text().isEmpty());
                }
                walk(child);
            }
        };
        walk(doc.Root());
        const QString schema = CreditTransferSchema(r.Country == QLatin1String("EE") ? "pain.001.001.03.xsd"
                                                                                     : "pain.001.001.02.xsd");
        // The length checks above have already run at this point. The schema check is left out
        // with a note and the loop goes on, as a skip of the test would also drop the other
        // country.
        if (xmllint.isEmpty() || schema.isEmpty()) {
            std::cout << "[ SKIPPED  ] schema check: "
                      << (xmllint.isEmpty() ? "xmllint (libxml2-utils)" : "the schema")
                      << " is not at hand\n";
            continue;
        }
        const QString file = dir.filePath(QLatin1String(country) + QStringLiteral(".xml"));
        WriteBytes(file, run.File);
        QProcess lint;
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file});
        // Has to succeed before the exit code is read, because a process that is still running has
        // none. The wait ends after 60 seconds.
        ASSERT_TRUE(lint.waitForFinished(60000));
        // xmllint ends with 0 when the file fits the schema. Otherwise its error output and the
        // file itself are printed to find the element at fault.
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << run.File.toStdString();
    }
}

TEST_P(CreditTransferTest, SavingMarksExactlyTheWrittenOrders)
{
    // The ticked rows are read here, before the other workstation adds its order, so the request
    // does not know that order.
    const TCreditTransferRequest r = Request();
    const TCreditTransferRun run = Prepare(r);
    ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready);
    // Another workstation ticks a new order of the bank after the list was read.
    TDatabase other;
    // A second connection to the same company plays the other workstation, and its insert is made
    // outside the connection under test.
    company->Connect(other);
    other.Execute(
        QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PARTNERID, CURRENCYID, SUMMA, DOPAY, SENT, "
                       "DOCNO) values (?, '2014-03-22', ?, ?, 5, 'X', ?, 9)"),
        {bank, vendor, eur, false});
    const int later = int(other.LastInsertId());
    other.Close();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pay.xml"));
    // An empty text means success, a refusal comes back as its message.
    EXPECT_TRUE(SaveCreditTransfer(Db(), run, r.Ticked, path).isEmpty());
    EXPECT_EQ(ReadBytes(path), run.File);
    for (const TPaymentOrderListRow& o : ListPaymentOrders(Db(), 0)) {
        const bool written = o.Id == first || o.Id == second;
        // Written orders become sent and lose their tick. The late order and the one at the other
        // bank must keep theirs, so the marking has to go by the orders in the run and not by
        // whatever is ticked at the moment of saving.
        EXPECT_EQ(o.Sent, written) << o.Id;
        EXPECT_EQ(o.DoPay, written ? QStringLiteral("-") : QStringLiteral("X")) << o.Id;
    }
    // Read by its id, so that this check of the late order does not depend on what the list
    // returns.
    EXPECT_EQ(ReadPaymentOrderRow(Db(), later).DoPay, QStringLiteral("X"));
}

TEST_P(CreditTransferTest, AFailedSaveChangesNoOrderAndNoFile)
{
    const TCreditTransferRequest r = Request();
    const TCreditTransferRun run = Prepare(r);
    ASSERT_EQ(run.Outcome, TCreditTransferOutcome::Ready);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pay.xml"));
    // The file exists beforehand with known contents, so a save that empties or replaces it before
    // failing is noticed.
    WriteBytes(path, "old");

    // An order changed since the list showed it: refused by its number.
    {
        TTransaction scratch(Db());
        // The ticked rows still hold 20 for this order while the books now say 21. Saving compares
        // the two and refuses, naming the order by its document number 8 and not by its id.
        Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = 21 where ID = ?"), {second});
        const QString before = Books();
        const QString refusal = SaveCreditTransfer(Db(), run, r.Ticked, path);
        EXPECT_TRUE(refusal.contains(QStringLiteral("payment order 8 has been changed")))
            << refusal.toStdString();
        EXPECT_EQ(Books(), before);
        EXPECT_EQ(ReadBytes(path), QByteArray("old"));
        scratch.Rollback();
    }
    // The file cannot be written.
    const QString before = Books();
    // The folder "missing" does not exist, so the file cannot be created. This failure comes as an
    // exception, not as a returned message, and must leave the orders unmarked.
    EXPECT_THROW(SaveCreditTransfer(Db(), run, r.Ticked, dir.filePath(QStringLiteral("missing/pay.xml"))),
                 EInOutError);
    EXPECT_EQ(Books(), before);
    // The n-th write fails.
    bool saved = false;
    // Fails the first write, then the second and so on, until n is greater than the number of
    // writes a save needs and the save goes through. Every write has then failed once. The limit
    // of 20 keeps the loop from running on if no save succeeds.
    for (int n = 1; !saved && n < 20; ++n) {
        SCOPED_TRACE(n);
        const QString books = Books();
        TDatabase::FailNthWriteForTests(n);
        try {
            saved = SaveCreditTransfer(Db(), run, r.Ticked, path).isEmpty();
        } catch (const EEngineError&) {
            // The failed write: neither the orders nor the file may show it.
        }
        // Switched off before the books are compared and before the next round, so that a failure
        // that was not used up cannot strike somewhere else.
        TDatabase::FailNthWriteForTests(0);
        if (!saved) {
            EXPECT_EQ(Books(), books);
            EXPECT_EQ(ReadBytes(path), QByteArray("old"));
        }
    }
    // Shows that the loop ended by a successful save and not by reaching its limit, and so that no
    // write was left untried.
    EXPECT_TRUE(saved);
    EXPECT_EQ(ReadBytes(path), run.File);
}

// Runs the tests of the fixture once on each engine. The tests on plain values above need no
// database and run once.
INSTANTIATE_TEST_SUITE_P(Engines, CreditTransferTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
