#include "platform/xml/uXmlDocument.h"
#include "tests/support/tPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One statement as banks write it, with the element prefix left open ("" or "ns:").
QByteArray Statement(const QByteArray& p)
{
    const QByteArray ns = p.isEmpty() ? "xmlns" : "xmlns:" + p.left(p.size() - 1);
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<PDocument NS="urn:iso:std:iso:20022:tech:xsd:camt.053.001.02">
  <PBkToCstmrStmt>
    <PGrpHdr><PMsgId>1</PMsgId></PGrpHdr>
    <PStmt>
      <PAcct><PId><PIBAN>EE382200221020145685</PIBAN></PId><PCcy>EUR</PCcy>
        <POwnr><PNm>Põld OÜ</PNm></POwnr></PAcct>
      <PNtry>
        <PAmt Ccy="EUR">12.50</PAmt>
        <PBookgDt><PDt>2024-01-02</PDt></PBookgDt>
        <PValDt><PDt>2024-01-03</PDt></PValDt>
        <PNtryDtls><PTxDtls><PRmtInf><PUstrd>/RFB/1232/TXT/Arve 17</PUstrd></PRmtInf></PTxDtls></PNtryDtls>
      </PNtry>
      <PNtry><PAmt Ccy="USD">3</PAmt></PNtry>
    </PStmt>
    <PStmt><PAcct><PCcy>USD</PCcy></PAcct></PStmt>
  </PBkToCstmrStmt>
</PDocument>
)";
    xml.replace("<P", "<" + p).replace("</P", "</" + p).replace("NS=", ns + "=");
    return xml;
}

TEST(XmlDocument, DefaultNamespaceAndPrefixReadTheSame)
{
    for (const QByteArray& prefix : {QByteArray(), QByteArray("ns:")}) {
        SCOPED_TRACE(prefix.toStdString());
        TXmlDocument doc;
        doc.LoadFromBuffer(Statement(prefix));
        const TXmlNode root = doc.Root();
        EXPECT_EQ(root.LocalName(), "Document");
        EXPECT_EQ(root.NamespaceUri(), "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");

        const TXmlNode bank = root.Find("BkToCstmrStmt");
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank.Find("GrpHdr").ChildText("MsgId"), "1");
        const QList<TXmlNode> statements = bank.Children("Stmt");
        ASSERT_EQ(statements.size(), 2);
        EXPECT_EQ(statements[0].PathText("Acct/Id/IBAN"), "EE382200221020145685");
        EXPECT_EQ(statements[0].Find("Ownr").ChildText("Nm"), QStringLiteral("Põld OÜ"));
        EXPECT_EQ(root.PathText("BkToCstmrStmt/Stmt/Acct/Ccy"), "EUR");
        EXPECT_EQ(statements[1].Find("Acct").ChildText("Ccy"), "USD");

        const QList<TXmlNode> entries = statements[0].Children("Ntry");
        ASSERT_EQ(entries.size(), 2);
        // Depth first in document order: the booking date's Dt comes before the value date's.
        EXPECT_EQ(entries[0].Find("Dt").Text(), "2024-01-02");
        EXPECT_EQ(entries[0].Find("ValDt").ChildText("Dt"), "2024-01-03");
        EXPECT_EQ(entries[0].Find("Amt").Attribute("Ccy"), "EUR");
        EXPECT_EQ(entries[0].ChildText("Amt"), "12.50");
        EXPECT_EQ(entries[0].PathText("NtryDtls/TxDtls/RmtInf/Ustrd"), "/RFB/1232/TXT/Arve 17");
        EXPECT_EQ(entries[1].Find("Amt").Attribute("Ccy"), "USD");

        // Missing steps give the defaults, chained without checks.
        EXPECT_TRUE(entries[1].Find("BookgDt").IsNull());
        EXPECT_EQ(entries[1].Find("BookgDt").ChildText("Dt", "none"), "none");
        EXPECT_EQ(entries[1].Path("NtryDtls/TxDtls").Find("Ustrd").Text(), "");
        EXPECT_EQ(entries[1].Find("Amt").Attribute("Missing", "dflt"), "dflt");
        EXPECT_EQ(entries[1].Parent(), statements[0]);
        EXPECT_TRUE(root.Parent().IsNull());
    }
}

TEST(XmlDocument, ParseErrorReportsLineAndColumn)
{
    struct Case {
        QByteArray xml;
        int line, column;
    };
    const Case cases[] = {
        {"<a>\n  <b>x</c>\n</a>", 2, 9},            // at the name of the mismatched closing tag
        {"<a>\n<b>P\xC3\xB5ld</b></c></a>", 2, 14}, // the column counts characters, not bytes
        {"\xEF\xBB\xBF<a attr=1/>", 1, 9},          // the byte order mark is no column
        {"<a>\n<b>", 2, 3},                         // an element that is never closed
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        try {
            doc.LoadFromBuffer(c.xml, "bank.xml");
            ADD_FAILURE() << "parsed: " << c.xml.constData();
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.xml.constData();
            EXPECT_EQ(e.Column(), c.column) << c.xml.constData();
            EXPECT_TRUE(e.Message().contains("bank.xml")) << e.what();
            EXPECT_TRUE(e.Message().contains(QString("line %1, column %2").arg(c.line).arg(c.column)))
                << e.what();
            EXPECT_FALSE(e.Description().isEmpty());
        }
        EXPECT_TRUE(doc.Root().IsNull());
    }

    TXmlDocument doc;
    EXPECT_THROW(doc.LoadFromFile("/nonexistent/statement.xml"), EInOutError);
    EXPECT_THROW(doc.LoadFromBuffer("not xml at all"), EXmlParseError);
}

TEST(XmlDocument, WrittenFileHasDeclarationAndParsesBack)
{
    QTemporaryDir temp;
    const QString path = temp.filePath("payments.xml");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }

    TXmlDocument doc;
    TXmlNode root = doc.CreateRoot("Document");
    root.DeclareNamespace("", "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03")
        .DeclareNamespace("xsi", XmlSchemaInstanceNamespace);
    const TXmlNode pmt = root.AddChild("CstmrCdtTrfInitn").AddChild("PmtInf");
    pmt.AddChild("Nm", QStringLiteral("Põld & Sons <\"Ltd\"> 'Ž'"));
    pmt.AddChild("Amt", "12.50").SetAttribute("Ccy", "EUR").SetAttribute("Ccy", "USD");
    pmt.AddChild("Ustrd", "");
    pmt.AddChild("Msg", "line one\r\nline two");
    pmt.AddChild("Bad", QString("a") + QChar(1) + "b");
    doc.SaveToFile(path, TXmlLayout::Compact);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines.first(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
    // The root takes one line except for the line feed held by the message's own text.
    EXPECT_TRUE(bytes.endsWith("</Document>\n"));
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(
        bytes.contains("<Nm>P\xC3\xB5ld &amp; Sons &lt;&quot;Ltd&quot;&gt; &apos;\xC5\xBD&apos;</Nm>"));
    EXPECT_TRUE(bytes.contains(R"(<Amt Ccy="USD">12.50</Amt><Ustrd/>)"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));

    TXmlDocument back;
    back.LoadFromFile(path);
    const TXmlNode pmtBack = back.Root().Path("CstmrCdtTrfInitn/PmtInf");
    EXPECT_EQ(back.Root().NamespaceUri(), "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03");
    EXPECT_EQ(back.Root().Attribute("xmlns:xsi"), XmlSchemaInstanceNamespace);
    EXPECT_EQ(pmtBack.ChildText("Nm"), QStringLiteral("Põld & Sons <\"Ltd\"> 'Ž'"));
    EXPECT_EQ(pmtBack.ChildText("Msg"), "line one\r\nline two");
    EXPECT_EQ(pmtBack.ChildText("Bad"), "ab");
    EXPECT_TRUE(pmtBack.Child("Ustrd"));
    EXPECT_EQ(pmtBack.ChildText("Ustrd", "missing"), "");

    EXPECT_THROW(doc.SaveToFile(temp.filePath("no/such/folder/x.xml")), EInOutError);
}

TEST(XmlDocument, IndentedLayout)
{
    TXmlDocument doc;
    doc.LoadFromBuffer("<E_Invoice a=\"1\"><Header><Date>2024-01-02</Date><Empty></Empty></Header>"
                       "<Mixed>text <b>bold</b> tail</Mixed></E_Invoice>");
    doc.Root().SetAttribute("a", "2").SetAttribute("b", "x\ty");
    EXPECT_EQ(doc.SaveToBuffer(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<E_Invoice a=\"2\" b=\"x&#9;y\">\n"
                                  "  <Header>\n"
                                  "    <Date>2024-01-02</Date>\n"
                                  "    <Empty/>\n"
                                  "  </Header>\n"
                                  "  <Mixed>text <b>bold</b> tail</Mixed>\n"
                                  "</E_Invoice>\n");
    TXmlDocument back;
    back.LoadFromBuffer(doc.SaveToBuffer());
    EXPECT_EQ(back.Root().Attribute("b"), "x\ty");
    EXPECT_EQ(back.Root().Child("Mixed").Text(), "text  tail");
}

} // namespace
