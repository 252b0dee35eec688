/*
 * Tests reading, searching, building and writing XML through TXmlDocument and the nodes it hands
 * out. Reading tests load a buffer or a file and compare names, texts and attributes from Root()
 * downwards. Writing tests build or change a tree, save it and load the result into a second
 * document, so the two directions check each other. Broken input must raise EXmlParseError with a
 * one-based line and column and leave Root() null. TXmlSubtree is held against the plain node
 * lookups, which serve as its reference.
 */
#include "platform/xml/uXmlDocument.h"
#include "tests/support/tPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One statement as banks write it, with the element prefix left open ("" or "ns:").
QByteArray Statement(const QByteArray& p)
{
    // The colon is cut off for the declaration: "ns:" gives xmlns:ns, while an empty prefix gives
    // the default xmlns.
    const QByteArray ns = p.isEmpty() ? "xmlns" : "xmlns:" + p.left(p.size() - 1);
    // The P after "<" and "</" and the word NS are placeholders filled in below. The second entry
    // has no dates or details and the second statement has no entries, which gives the lookups
    // something to miss.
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
    // "<P" and "</P" match at a tag's start, so the P of the text Põld, which follows a ">",
    // stays. With "ns:" the tag <PStmt> becomes <ns:Stmt>; with an empty prefix it becomes <Stmt>.
    xml.replace("<P", "<" + p).replace("</P", "</" + p).replace("NS=", ns + "=");
    return xml;
}

// Runs the same expectations over both spellings of the sample: lookups go by local name, so a
// prefix in the file must not change any result.
TEST(XmlDocument, DefaultNamespaceAndPrefixReadTheSame)
{
    for (const QByteArray& prefix : {QByteArray(), QByteArray("ns:")}) {
        SCOPED_TRACE(prefix.toStdString());
        TXmlDocument doc;
        doc.LoadFromBuffer(Statement(prefix));
        const TXmlNode root = doc.Root();
        EXPECT_EQ(root.LocalName(), "Document");
        EXPECT_EQ(root.NamespaceUri(), "urn:iso:std:iso:20022:tech:xsd:camt.053.001.02");

        // Find searches all levels below a node, whereas Children and ChildText look at direct
        // children and Path follows one named child per step.
        const TXmlNode bank = root.Find("BkToCstmrStmt");
        ASSERT_TRUE(bank);
        EXPECT_EQ(bank.Find("GrpHdr").ChildText("MsgId"), "1");
        const QList<TXmlNode> statements = bank.Children("Stmt");
        ASSERT_EQ(statements.size(), 2);
        EXPECT_EQ(statements[0].PathText("Acct/Id/IBAN"), "EE382200221020145685");
        // Ownr sits inside Acct, not directly under Stmt, so this passes through Find's deeper
        // search.
        EXPECT_EQ(statements[0].Find("Ownr").ChildText("Nm"), QStringLiteral("Põld OÜ"));
        // Where a step has several matches the path takes the first: two Stmt elements exist, and
        // the answer is the EUR of the first, not the USD of the second.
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
        // The default comes back because the element is absent; a null node can be asked like a
        // real one, which lets callers chain lookups without testing each step.
        EXPECT_EQ(entries[1].Find("BookgDt").ChildText("Dt", "none"), "none");
        EXPECT_EQ(entries[1].Path("NtryDtls/TxDtls").Find("Ustrd").Text(), "");
        EXPECT_EQ(entries[1].Find("Amt").Attribute("Missing", "dflt"), "dflt");
        // Nodes compare by the element they stand for, so a parent reached from below equals the
        // one found from above.
        EXPECT_EQ(entries[1].Parent(), statements[0]);
        EXPECT_TRUE(root.Parent().IsNull());
    }
}

// The list of a part's elements answers every lookup as the nodes do: within the part, for a node
// outside it, for a missing, an empty or a prefixed name, and after being reused for another part.
TEST(XmlDocument, SubtreeLookupsAnswerAsTheNodes)
{
    for (const QByteArray& prefix : {QByteArray(), QByteArray("ns:")}) {
        SCOPED_TRACE(prefix.toStdString());
        TXmlDocument doc;
        doc.LoadFromBuffer(Statement(prefix));
        // Collects the nodes breadth first by growing the list while walking it. Slot 0 is a null
        // node that pulls in the root, and every later slot appends its own children. The null
        // node stays in the list so that lookups below nothing are compared too.
        QList<TXmlNode> nodes{TXmlNode()};
        for (qsizetype i = 0; i < nodes.size(); ++i)
            nodes += i == 0 ? QList<TXmlNode>{doc.Root()} : nodes[i].Children();
        const QList<TXmlNode> statements = doc.Root().Find("BkToCstmrStmt").Children("Stmt");
        // Besides names present in the sample, the list has one that is absent, an empty one and
        // one with a prefix, where the two ways of searching could most easily differ.
        const char* const names[] = {"Ntry", "Dt",      "ValDt", "Ustrd", "Amt", "Nm",
                                     "Ccy",  "Missing", "",      "ns:Dt", "Stmt"};
        // Declared outside the loop on purpose: entries left over from an earlier Reset would show
        // up as wrong answers for the next part.
        TXmlSubtree tree;
        // The parts go from one entry to its whole statement and then to the other statement, so
        // most nodes in the list lie outside the current part at some point.
        for (const TXmlNode& top : {statements[0].Children("Ntry")[0], statements[0], statements[1]}) {
            tree.Reset(top);
            for (const TXmlNode& below : nodes)
                for (const char* name : names) {
                    // Names the node and the lookup in a failure, since thousands of comparisons
                    // share the same three lines.
                    SCOPED_TRACE(below.Name().toStdString() + " / " + name);
                    EXPECT_EQ(tree.Find(below, name), below.Find(name));
                    EXPECT_EQ(tree.Child(below, QString::fromLatin1(name)), below.Child(name));
                    EXPECT_EQ(tree.ChildText(below, name), below.ChildText(name));
                }
        }
    }
}

// A file from outside may nest as deep as it likes: listing and searching it takes no stack.
TEST(XmlDocument, DeeplyNestedDocumentIsSearchedWithoutRecursion)
{
    // With one call per level, 200000 levels would need 200000 stack frames at once, enough to
    // overflow a usual thread stack. The b element sits at the very bottom, so finding it means
    // passing every level.
    constexpr int depth = 200000;
    TXmlDocument doc;
    doc.LoadFromBuffer(QByteArray("<a>").repeated(depth) + "<b>x</b>" + QByteArray("</a>").repeated(depth));
    const TXmlSubtree tree(doc.Root());
    EXPECT_EQ(tree.Find(doc.Root(), "b").Text(), "x");
    // A name that does not occur forces the search through the whole document before it may answer
    // null.
    EXPECT_TRUE(tree.Find(doc.Root(), "c").IsNull());
    EXPECT_EQ(doc.Root().Find("b").Text(), "x");
}

// Checks the position, the source name and the wording carried by a parse error, for each case in
// a fresh document.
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
            // The position must also be readable in the message itself, not just through Line()
            // and Column().
            EXPECT_TRUE(e.Message().contains(QString("line %1, column %2").arg(c.line).arg(c.column)))
                << e.what();
            EXPECT_FALSE(e.Description().isEmpty());
        }
        // A failed load leaves no half-built tree behind that a caller could mistake for a
        // document.
        EXPECT_TRUE(doc.Root().IsNull());
    }

    TXmlDocument doc;
    // A file that cannot be opened raises EInOutError, while content that cannot be parsed raises
    // EXmlParseError.
    EXPECT_THROW(doc.LoadFromFile("/nonexistent/statement.xml"), EInOutError);
    EXPECT_THROW(doc.LoadFromBuffer("not xml at all"), EXmlParseError);
}

// Builds a payment file over an existing one, checks the exact bytes and then reads them back, so
// that an error made alike by writer and reader would still be seen in the bytes.
TEST(XmlDocument, WrittenFileHasDeclarationAndParsesBack)
{
    QTemporaryDir temp;
    const QString path = temp.filePath("payments.xml");
    {
        // Saving has to replace a file already there. The inner block closes it, so its content is
        // on disk before SaveToFile runs.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }

    TXmlDocument doc;
    TXmlNode root = doc.CreateRoot("Document");
    // An empty prefix declares the default namespace, which is what NamespaceUri() returns after
    // reading back; xsi is declared alongside it.
    root.DeclareNamespace("", "urn:iso:std:iso:20022:tech:xsd:pain.001.001.03")
        .DeclareNamespace("xsi", XmlSchemaInstanceNamespace);
    const TXmlNode pmt = root.AddChild("CstmrCdtTrfInitn").AddChild("PmtInf");
    pmt.AddChild("Nm", QStringLiteral("Põld & Sons <\"Ltd\"> 'Ž'"));
    // Setting an attribute a second time replaces its value: the file must hold Ccy="USD" once and
    // no trace of EUR.
    pmt.AddChild("Amt", "12.50").SetAttribute("Ccy", "EUR").SetAttribute("Ccy", "USD");
    pmt.AddChild("Ustrd", "");
    // XML parsers turn a raw CR LF into a single LF, so the carriage return survives the round
    // trip only if it is written as a character reference.
    pmt.AddChild("Msg", "line one\r\nline two");
    doc.SaveToFile(path, TXmlLayout::Compact);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines.first(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
    // The root takes one line except for the line feed held by the message's own text.
    EXPECT_TRUE(bytes.endsWith("</Document>\n"));
    // Four pieces: the declaration, the root up to the line feed inside Msg, the rest of the root,
    // and the empty piece after the final line feed.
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
    EXPECT_TRUE(pmtBack.Child("Ustrd"));
    // Ustrd exists but is empty, so the default is not used; it is kept for an element that is
    // absent.
    EXPECT_EQ(pmtBack.ChildText("Ustrd", "missing"), "");

    // Saving does not create missing folders; it fails.
    EXPECT_THROW(doc.SaveToFile(temp.filePath("no/such/folder/x.xml")), EInOutError);
}

TEST(XmlDocument, IndentedLayout)
{
    TXmlDocument doc;
    doc.LoadFromBuffer("<E_Invoice a=\"1\"><Header><Date>2024-01-02</Date><Empty></Empty></Header>"
                       "<Mixed>text <b>bold</b> tail</Mixed></E_Invoice>");
    // Changing a keeps its place in the tag and b is added after it. The tab has to be written as
    // &#9;, because a raw tab in an attribute is read back as a blank.
    doc.Root().SetAttribute("a", "2").SetAttribute("b", "x\ty");
    // Elements that hold just other elements are broken over lines, two blanks per level. Mixed
    // stays on one line, since added blanks would become part of its text.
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
    // Text() joins the element's own pieces, "text " and " tail", and leaves out the bold child,
    // hence the two blanks.
    EXPECT_EQ(back.Root().Child("Mixed").Text(), "text  tail");
}

TEST(XmlDocument, DeclaredEncodingsAreDecoded)
{
    struct Case {
        const char* encoding;
        QByteArray text; // in that encoding
        QString expected;
    };
    // Encoding names are accepted in either case. The 1250 sample is split into two literals
    // because a hex escape takes in every hex digit that follows: "\xF3d" would be read as one
    // escape.
    const Case cases[] = {
        {"windows-1257", "P\xF5ld \xD0okk \xDEuk \xE0\x80", QStringLiteral("Põld Šokk Žuk ą€")},
        {"WINDOWS-1250",
         "\xA3\xF3"
         "d\xBF \x9F\xB9\x80",
         QStringLiteral("Łódż źą€")},
        {"windows-1252", "M\xFCller \x80 \x9C", QStringLiteral("Müller € œ")},
        {"ISO-8859-1", "M\xFCller \xD7", QStringLiteral("Müller ×")},
        {"iso-8859-15", "\xA4 \xA6\xA8 \xB4\xB8 \xBC", QStringLiteral("€ Šš Žž Œ")},
        {"UTF-8", "P\xC3\xB5ld", QStringLiteral("Põld")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        // The sample stands both in an attribute and in the text, as both have to be decoded.
        const QByteArray xml = QByteArray("<?xml version='1.0' encoding='") + c.encoding + "'?>\n<Nm a=\"" +
                               c.text + "\">" + c.text + "</Nm>";
        TXmlDocument doc;
        doc.LoadFromBuffer(xml);
        EXPECT_EQ(doc.Root().Text(), c.expected);
        EXPECT_EQ(doc.Root().Attribute("a"), c.expected);
        // Written back, the text is UTF-8 whatever it was read from.
        EXPECT_TRUE(doc.SaveToBuffer().contains("<Nm a=\"" + c.expected.toUtf8() + "\">"));
    }

    // UTF-16 with its byte order mark, the declaration then naming UTF-16.
    const QString utf16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Nm>Žuk €</Nm>");
    // The mark FF FE announces little-endian order, so the loop writes the low byte first: Ž,
    // U+017D, goes out as 7D 01.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : utf16)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    TXmlDocument doc;
    doc.LoadFromBuffer(bytes);
    EXPECT_EQ(doc.Root().Text(), QStringLiteral("Žuk €"));
}

TEST(XmlDocument, MarkupThatExpatRefusesIsAnError)
{
    struct Case {
        QByteArray xml;
        int line, column;
        const char* description;
    };
    // Positions point at the start of the offending piece. In the first case two blanks and the x
    // come before the ampersand, which gives column 4. In the last two the column is that of the
    // encoding's name: 30 characters up to and including the opening quote, so 31.
    const Case cases[] = {
        {"<a>\n  x&nbsp;y</a>", 2, 4, "undefined entity"},
        {"<a b=\"1&copy;\"/>", 1, 8, "undefined entity"},
        {"<a/>\n<b/>", 2, 1, "junk after document element"},
        {"<a></a>text", 1, 8, "junk after document element"},
        {"x<a/>", 1, 1, "text before the document element"},
        {"<a>&#1;</a>", 1, 4, "reference to invalid character number"},
        {"<a>&#xFFFE;</a>", 1, 4, "reference to invalid character number"},
        {"<a>a & b</a>", 1, 6, "not well-formed"},
        {"<a>\n\x01</a>", 2, 1, "not allowed in XML"},
        {"<a>\xEF\xBF\xBF</a>", 1, 4, "not allowed in XML"},
        // Declared (or taken as) UTF-8 but written in a code page: refused rather than garbled.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>P\xF5ld</a>", 2, 5, "invalid UTF-8"},
        {"<a>\xED\xA0\x80</a>", 1, 4, "invalid UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><a/>", 1, 31, "unknown encoding"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 1, 31, "does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        TXmlDocument doc;
        try {
            doc.LoadFromBuffer(c.xml, "invoice.xml");
            ADD_FAILURE() << "parsed";
        } catch (const EXmlParseError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
            // A fragment is compared, so the rest of the wording may change without breaking the
            // test.
            EXPECT_TRUE(e.Description().contains(c.description)) << e.what();
            EXPECT_TRUE(e.Message().contains("invoice.xml")) << e.what();
        }
        EXPECT_TRUE(doc.Root().IsNull());
    }

    // What stays allowed: the predefined entities, character references, references inside comments and
    // CDATA, comments, instructions and blanks around the root, a document type with an internal subset.
    TXmlDocument doc;
    // The ">" inside the comment of the internal subset must not end the document type early, and
    // &nbsp; is allowed here because CDATA and comments are not searched for references.
    doc.LoadFromBuffer(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ELEMENT a ANY> <!-- > -->]>\n<!-- before -->\n"
        "<a t=\"&lt;&#x10FFFF;&#9;\">&amp;&lt;&gt;&quot;&apos;&#245;&#x20AC;"
        "<![CDATA[&nbsp;]]><!-- &nbsp; --></a>\n<!-- after -->\n<?pi data?>\n");
    // The expected text is the five predefined entities, then &#245; as õ and &#x20AC; as €, then
    // the CDATA content letter for letter. The comment adds nothing.
    EXPECT_EQ(doc.Root().Text(), QStringLiteral("&<>\"'õ€&nbsp;"));
    // A character reference keeps its tab, where a written tab would be normalised to a blank.
    EXPECT_EQ(doc.Root().Attribute("t"), QStringLiteral("<") + QString::fromUcs4(U"\U0010FFFF") + "\t");
}

// Blanks are content where an element holds nothing else, and layout where they stand between
// child elements.
TEST(XmlDocument, WhitespaceOnlyTextIsKept)
{
    TXmlDocument doc;
    doc.LoadFromBuffer("<Doc>\n  <Ustrd> </Ustrd>\n  <Nm>\n\t</Nm>\n  <Empty></Empty>\n</Doc>\n");
    EXPECT_EQ(doc.Root().ChildText("Ustrd"), " ");
    EXPECT_EQ(doc.Root().ChildText("Nm"), "\n\t");
    EXPECT_EQ(doc.Root().ChildText("Empty", "missing"), "");
    // The layout between elements is no text: the document indents as before.
    EXPECT_EQ(doc.Root().Text(), "");
    // Ustrd and Nm keep their blanks exactly, while the blanks between elements are produced
    // afresh by the writer.
    EXPECT_EQ(doc.SaveToBuffer(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<Doc>\n  <Ustrd> </Ustrd>\n  <Nm>\n\t</Nm>\n  <Empty/>\n</Doc>\n");
}

TEST(XmlDocument, CharactersXmlCannotCarryAreRefusedNamingTheElement)
{
    // Control characters, the two noncharacters, both halves of a surrogate pair standing alone,
    // and NUL. The high half ends its string and the low half is followed by x, so neither finds a
    // partner.
    const QString forbidden[] = {
        QString("a") + QChar(1) + "b",
        QString("a") + QChar(0x1F),
        QString(QChar(0xFFFE)),
        QString(QChar(0xFFFF)),
        QString("x") + QChar(0xD83D),
        QString(QChar(0xDE00)) + "x",
        QString(QChar(0)),
    };
    for (const QString& text : forbidden) {
        SCOPED_TRACE(text.toUtf8().toHex().toStdString());
        TXmlDocument doc;
        const TXmlNode root = doc.CreateRoot("Document");
        try {
            // The text is refused together with its element: the check after the second block
            // expects no Ustrd left in the tree.
            root.AddChild("Ustrd", text);
            ADD_FAILURE() << "text accepted";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains("\"Ustrd\"")) << e.what();
        }
        try {
            // Here AddChild succeeds and only the attribute fails, so the message has to name both
            // the attribute and the element it was meant for.
            root.AddChild("Nm").SetAttribute("Ccy", text);
            ADD_FAILURE() << "attribute accepted";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains("\"Ccy\"") && e.Message().contains("\"Nm\"")) << e.what();
        }
        EXPECT_FALSE(doc.SaveToBuffer().contains("Ustrd"));
    }

    // Everything else that XML allows goes through, supplementary characters and U+FFFD included.
    const QString allowed = QStringLiteral("tab\t cr\r lf\n ") + QString::fromUcs4(U"\U0001F600") +
                            QChar(0xFFFD) + QChar(0x85) + QChar(0xE000);
    TXmlDocument doc;
    // The value holds a tab, CR and LF. A parser would turn them into blanks in an attribute, and
    // CR into LF in text, so equality after reading back depends on their being written as
    // references.
    doc.CreateRoot("Document").AddChild("Ustrd", allowed).SetAttribute("v", allowed);
    TXmlDocument back;
    back.LoadFromBuffer(doc.SaveToBuffer());
    EXPECT_EQ(back.Root().ChildText("Ustrd"), allowed);
    EXPECT_EQ(back.Root().Child("Ustrd").Attribute("v"), allowed);
}

} // namespace

namespace {

TEST(XmlDocument, LimitsForFilesFromOutside)
{
    const QByteArray withType = "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY x \"y\">]>\n<a>1</a>";
    // The first member refuses a document type and the second is the largest size in bytes.
    // withType is 61 bytes long, below 64, so its refusal comes from the document type and not
    // from the size.
    const TXmlReadLimits outside{true, 64};
    // One document serves the whole test, so a refused load must also clear what an earlier load
    // had put there.
    TXmlDocument doc;
    // Without limits the document type stays readable; refused, the document is left empty.
    doc.LoadFromBuffer(withType);
    EXPECT_EQ(doc.Root().Text(), "1");
    try {
        doc.LoadFromBuffer(withType, "bank.xml", outside);
        ADD_FAILURE() << "a document type was read";
    } catch (const EXmlParseError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_TRUE(e.Description().contains("DTD")) << e.Description().toStdString();
    }
    EXPECT_TRUE(doc.Root().IsNull());

    // The size: equal to the limit reads, one byte more is refused, from data and from a file.
    QByteArray fits = "<a>" + QByteArray(64 - 7, 'x') + "</a>";
    // The tags take 3 + 4 bytes, leaving 57 for the text; the next sample has 58 and comes to 65.
    ASSERT_EQ(fits.size(), 64);
    doc.LoadFromBuffer(fits, {}, outside);
    EXPECT_EQ(doc.Root().Text().size(), 57);
    const QByteArray over = "<a>" + QByteArray(58, 'x') + "</a>";
    EXPECT_THROW(doc.LoadFromBuffer(over, {}, outside), EXmlParseError);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(over);
    // Closing flushes the 65 bytes to disk before the reader opens the file.
    file.close();
    EXPECT_THROW(doc.LoadFromFile(path, outside), EXmlParseError);
    EXPECT_TRUE(doc.Root().IsNull());
    // The same file reads without limits, which shows that its size was the reason for the
    // refusal.
    doc.LoadFromFile(path);
    EXPECT_EQ(doc.Root().Text().size(), 58);
}

} // namespace
