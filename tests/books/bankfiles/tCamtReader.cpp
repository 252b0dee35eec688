/*
 * Feeds bank statement XML to the reader and compares the resulting header, entries or refusal
 * with values written by hand. Each sample entry stands beside a function giving the row it must
 * become, and the fixture helpers wrap the entries in a report and a document of a chosen version.
 * A file passes through the XML layer first, then its kind is determined, then the reports of the
 * company's own account are picked by the bank register, which is why the fixture registers an
 * account before any reading. The remaining tests cover encodings, the references that identify
 * entries, amounts, dates and the splitting of remittance text.
 */
#include "bankfiles/uCamtReader.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/books/bankfiles/tCamtFixtures.h"
#include "tests/support/tServerCompany.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The fields every entry of the fixtures has: the bank's reference, the amount in EUR, the side, the dates.
TCamtEntry CamtRow(const char* ref, double amount, const char* side, const char* booking, const char* value)
{
    // Fields not named here stay at their defaults, and the tests compare whole entries, so a
    // value the reader sets by mistake is noticed. The arguments are taken as Latin-1; texts with
    // other letters are assigned separately.
    TCamtEntry e;
    e.AccServicerRef = QLatin1String(ref);
    e.Amount = amount;
    e.Currency = QStringLiteral("EUR");
    e.CdtDbtInd = QLatin1String(side);
    e.BookingDate = QLatin1String(booking);
    e.ValueDate = QLatin1String(value);
    return e;
}

// A credit with everything the reader takes, its remittance text carrying both markers.
const QString CamtFullCredit = QStringLiteral(
    "<Ntry><NtryRef>1</NtryRef><Amt Ccy=\"EUR\">100.50</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
    "<BookgDt><Dt>2014-05-02</Dt></BookgDt><ValDt><Dt>2014-05-03</Dt></ValDt><AcctSvcrRef>R-1</AcctSvcrRef>"
    "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn>"
    "<Prtry><Cd>MK</Cd><Issr>BANK</Issr></Prtry></BkTxCd>"
    "<NtryDtls><TxDtls><Refs><EndToEndId>E2E</EndToEndId><InstrId>PO-7</InstrId></Refs>"
    "<RltdPties><Dbtr><Nm>Põld OÜ</Nm></Dbtr><DbtrAcct><Id><IBAN>EE111</IBAN></Id></DbtrAcct>"
    "<Cdtr><Nm>Books "
    "Ltd</Nm></Cdtr><CdtrAcct><Id><IBAN>EE382200221020145685</IBAN></Id></CdtrAcct></RltdPties>"
    "<RmtInf><Ustrd>/RFB/1232/TXT/Invoice 17</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>");
// The row for CamtFullCredit. NtryRef and EndToEndId are present in the XML but appear in no
// field.
TCamtEntry CamtFullCreditRow()
{
    TCamtEntry e = CamtRow("R-1", 100.5, "CRDT", "2014-05-02", "2014-05-03");
    e.Status = QStringLiteral("BOOK");
    e.TrxDomnCode = QStringLiteral("PMNT");
    e.TrxFmlyCode = QStringLiteral("RCDT");
    e.TrxSubFmlyCode = QStringLiteral("ESCT");
    e.TrxPrtryCode = QStringLiteral("MK");
    e.TrxPrtryIssuer = QStringLiteral("BANK");
    // Taken from InstrId, not from the EndToEndId standing before it.
    e.Document = QStringLiteral("PO-7");
    e.DbtrName = QStringLiteral("Põld OÜ");
    e.DbtrAccount = QStringLiteral("EE111");
    e.CdtrName = QStringLiteral("Books Ltd");
    e.CdtrAccount = CamtOwnIban;
    // Both this and the description come out of the one text "/RFB/1232/TXT/Invoice 17", split at
    // its markers.
    e.ReferenceNr = QStringLiteral("1232");
    e.Description = QStringLiteral("Invoice 17");
    return e;
}

// A debit without booking date, with a structured reference beside the markers.
const QString CamtDebitWithReference = QStringLiteral(
    "<Ntry><Amt Ccy=\"EUR\">20,00</Amt><CdtDbtInd>DBIT</CdtDbtInd><ValDt><Dt>2014-05-04</Dt></ValDt>"
    "<AcctSvcrRef>R-2</AcctSvcrRef><NtryDtls><TxDtls><RmtInf><Ustrd>/RFB/1232/TXT/Invoice 17</Ustrd>"
    "<Strd><CdtrRefInf><Ref>555</Ref></CdtrRefInf></Strd></RmtInf></TxDtls></NtryDtls></Ntry>");
TCamtEntry CamtDebitWithReferenceRow()
{
    // The entry has no booking date, so the value date fills both. "20,00" with a comma reads as
    // 20, and the missing status stays empty.
    TCamtEntry e = CamtRow("R-2", 20, "DBIT", "2014-05-04", "2014-05-04");
    // The structured reference wins over the 1232 in the text, while the description is still
    // taken from the text.
    e.ReferenceNr = QStringLiteral("555");
    e.Description = QStringLiteral("Invoice 17");
    return e;
}

// No details, no booking date; follows one with markers, so nothing of those may carry over.
const QString CamtBare =
    QStringLiteral("<Ntry><Amt Ccy=\"EUR\">5</Amt><CdtDbtInd>DBIT</CdtDbtInd>"
                   "<ValDt><Dt>2014-05-05</Dt></ValDt><AcctSvcrRef>R-3</AcctSvcrRef></Ntry>");
TCamtEntry CamtBareRow()
{
    // Here too the booking date is borrowed from the value date. Everything else is a default, so
    // a reference or description left over from the entry before would break the comparison.
    TCamtEntry e = CamtRow("R-3", 5, "DBIT", "2014-05-05", "2014-05-05");
    return e;
}

// A pending entry: not booked, not read.
const QString CamtPending =
    QStringLiteral("<Ntry><Amt Ccy=\"EUR\">7</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>PDNG</Sts>"
                   "<AcctSvcrRef>R-P</AcctSvcrRef></Ntry>");

// A batch of three transactions: the entry's amount, the first transaction's details.
const QString CamtBatch = QStringLiteral(
    "<Ntry><Amt Ccy=\"EUR\">60</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2014-05-06</Dt></BookgDt>"
    "<AcctSvcrRef>R-4</AcctSvcrRef><NtryDtls><Btch><NbOfTxs>3</NbOfTxs></Btch>"
    "<TxDtls><Refs><InstrId>A</InstrId></Refs><AmtDtls><TxAmt><Amt Ccy=\"USD\">10</Amt></TxAmt></AmtDtls>"
    "<RltdPties><Cdtr><Nm>First</Nm></Cdtr></RltdPties><RmtInf><Ustrd>one</Ustrd></RmtInf></TxDtls>"
    "<TxDtls><Refs><InstrId>B</InstrId></Refs><RltdPties><Cdtr><Nm>Second</Nm></Cdtr></RltdPties></TxDtls>"
    "<TxDtls><Refs><InstrId>C</InstrId></Refs><RmtInf><Ustrd>three</Ustrd></RmtInf></TxDtls>"
    "</NtryDtls></Ntry>");
TCamtEntry CamtBatchRow()
{
    // The amount is the entry's 60 EUR, not the 10 USD of its first transaction. The value date
    // stays empty: a missing booking date is filled from the value date, but not the other way
    // round.
    TCamtEntry e = CamtRow("R-4", 60, "DBIT", "2014-05-06", "");
    e.Document = QStringLiteral("A");
    e.CdtrName = QStringLiteral("First");
    // A remittance text without markers becomes the description as a whole. Nothing of the second
    // or third transaction is added, neither "Second" nor "three".
    e.Description = QStringLiteral("one");
    return e;
}

// The standard's later versions: the status and the party names a level deeper, a date-time alone.
const QString CamtLaterVersion = QStringLiteral(
    "<Ntry><Amt Ccy=\"EUR\">8.25</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts><Cd>BOOK</Cd></Sts>"
    "<BookgDt><DtTm>2014-05-07T23:30:00+02:00</DtTm></BookgDt><ValDt><Dt>2014-05-08</Dt></ValDt>"
    "<AcctSvcrRef>R-5</AcctSvcrRef><NtryDtls><TxDtls><RltdPties><Dbtr><Pty><Nm>Deep Payer</Nm></Pty></Dbtr>"
    "<DbtrAcct><Id><IBAN>EE222</IBAN></Id></DbtrAcct><UltmtCdtr><Pty><Nm>Not This</Nm></Pty></UltmtCdtr>"
    "<Cdtr><Pty><Nm>Deep Payee</Nm></Pty></Cdtr></RltdPties></TxDtls></NtryDtls></Ntry>");
TCamtEntry CamtLaterVersionRow()
{
    // The booking day is the date part of 2014-05-07T23:30:00+02:00 as written.
    TCamtEntry e = CamtRow("R-5", 8.25, "CRDT", "2014-05-07", "2014-05-08");
    e.Status = QStringLiteral("BOOK");
    e.DbtrName = QStringLiteral("Deep Payer");
    e.DbtrAccount = QStringLiteral("EE222");
    // The ultimate creditor "Not This" comes earlier in the XML, so the name has to be looked up
    // under Cdtr itself and not under the first similar element.
    e.CdtrName = QStringLiteral("Deep Payee");
    return e;
}

// Parameterised by company engine, because the reader looks up accounts and their currencies in
// the company database.
class CamtReaderTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp ends only that function. Without this check the insert below
        // would run with no company behind it.
        if (IsSkipped())
            return;
        // Reports are matched against the registered accounts; without this row every file would
        // be refused as having no account of the company.
        CamtAddOwnAccount(Db());
    }
    // Takes the bytes as they are, for files that declare an encoding of their own. The overload
    // for text adds the UTF-8 declaration first.
    TCamtRead Read(const QByteArray& bytes) { return CamtReadFile(Db(), bytes); }
    TCamtRead Read(const QString& document) { return Read(CamtUtf8(document)); }
    // The entries' references in order, each checked to fit its column.
    static QStringList References(const TCamtRead& read)
    {
        QStringList refs;
        for (const TCamtEntry& e : read.Entries) {
            // An expectation and not an assertion, so the list stays complete and the caller can
            // still index it.
            EXPECT_LE(e.AccServicerRef.size(), 35);
            refs << e.AccServicerRef;
        }
        return refs;
    }
};

TEST_P(CamtReaderTest, EntriesFieldByField)
{
    // Five entries go in and four come out, as the pending one has no row. The bare entry stands
    // behind two with markers on purpose.
    const QString entries = CamtFullCredit + CamtDebitWithReference + CamtBare + CamtPending + CamtBatch;
    const std::vector<TCamtEntry> rows = {CamtFullCreditRow(), CamtDebitWithReferenceRow(), CamtBareRow(),
                                          CamtBatchRow()};
    struct Case {
        const char* Name;
        QString Document;
        std::vector<TCamtEntry> Rows;
    };
    // The first three cases hold the same entries under another namespace, prefix or report
    // element and must give identical rows. In the last case the account's own USD report is
    // passed over as well, so of four reports two are read.
    const Case cases[] = {
        {"camt.053", CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", entries)), rows},
        {"camt.053 with a prefix",
         CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", entries), "ns"), rows},
        {"camt.052", CamtDocument("camt.052.001.02", CamtReport(CamtOwnIban, "EUR", entries)), rows},
        {"a later version",
         CamtDocument("camt.053.001.08", CamtReport(CamtOwnIban, "EUR", CamtLaterVersion)),
         {CamtLaterVersionRow()}},
        // Another account's report first: the header and the entries are the own account's, of both its
        // statements; the other account's entry is not read.
        {"a foreign report first, two of the account",
         CamtDocument("camt.053.001.02", CamtReport(CamtOtherIban, "EUR", CamtFullCredit, "0") +
                                             CamtReport(CamtOwnIban, "EUR", CamtBare, "1") +
                                             CamtReport(CamtOwnIban, "USD", CamtDebitWithReference, "2") +
                                             CamtReport(CamtOwnIban, "EUR", CamtBatch, "3")),
         {CamtBareRow(), CamtBatchRow()}},
    };
    // Built with the program's own date formatting, so the expectation follows the same date
    // format as the header.
    const QString period = DateToStr(EncodeDate(2014, 5, 1)) + " - " + DateToStr(EncodeDate(2014, 5, 31));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCamtRead read = Read(c.Document);
        // Compared with an empty text so that a failure prints the refusal.
        ASSERT_EQ(read.Refusal, QString());
        EXPECT_EQ(read.Header.Date, period);
        EXPECT_EQ(read.Header.Account, CamtOwnIban);
        EXPECT_EQ(read.Header.Name, "Books Ltd");
        EXPECT_EQ(read.Header.Currency, "EUR");
        // Has to stop the test on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(read.Entries.size(), c.Rows.size());
        for (size_t i = 0; i < c.Rows.size(); ++i)
            EXPECT_EQ(read.Entries[i], c.Rows[i]) << "row " << i;
    }
}

TEST_P(CamtReaderTest, DeclaredEncodings)
{
    // The payer's name uses letters outside Latin-1, so a reader that ignored the declared
    // encoding would give a different name.
    const QString document = CamtDocument(
        "camt.053.001.02",
        CamtReport(
            CamtOwnIban, "EUR",
            "<Ntry><Amt Ccy=\"EUR\">1</Amt><CdtDbtInd>CRDT</CdtDbtInd><AcctSvcrRef>R</AcctSvcrRef>"
            "<NtryDtls><TxDtls><RltdPties><Dbtr><Nm>Žuk Šokk ąč</Nm></Dbtr></RltdPties></TxDtls></NtryDtls>"
            "</Ntry>"));
    // The bytes and the declaration have to agree, so each variant gets its own declaration
    // instead of the UTF-8 one that CamtUtf8 adds.
    QStringEncoder baltic("windows-1257");
    const QByteArray windows1257 =
        "<?xml version=\"1.0\" encoding=\"windows-1257\"?>" + QByteArray(baltic(document));
    const QString wide = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + document;
    // A little-endian byte order mark, followed by each code unit with its low byte first: "Ž",
    // U+017D, becomes 7D 01.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar c : wide)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    for (const QByteArray& bytes : {windows1257, utf16}) {
        const TCamtRead read = Read(bytes);
        ASSERT_EQ(read.Entries.size(), 1u);
        EXPECT_EQ(read.Entries[0].DbtrName, QStringLiteral("Žuk Šokk ąč"));
    }
}

TEST_P(CamtReaderTest, RefusedFiles)
{
    struct Case {
        const char* Name;
        QString Document;
        QString Refusal;
    };
    // This report is acceptable by itself, so where it is used the refusal comes from what
    // surrounds it.
    const QString own = CamtReport(CamtOwnIban, "EUR", CamtBare);
    // CamtDocument writes statement elements for any version that is not camt.052, so the camt.054
    // case differs from an accepted file in its namespace only. The replace in the camt.052 case
    // changes the root's name along with the report's, while the namespace stays.
    const Case cases[] = {
        {"no group header", CamtDocument("camt.053.001.02", own, {}, false), CamtText::IncorrectFormat},
        {"no report", CamtDocument("camt.053.001.02", {}), CamtText::IncorrectFormat},
        {"a statement's elements in an account report",
         CamtDocument("camt.052.001.02", own).replace("Rpt", "Stmt"), CamtText::IncorrectFormat},
        {"only USD", CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "USD", CamtBare)),
         QStringLiteral("Importing is possible only for statement in base currency (EUR)")},
        {"another account only", CamtDocument("camt.053.001.02", CamtReport(CamtOtherIban, "EUR", CamtBare)),
         CamtText::NoOwnAccount},
        {"an unknown namespace", CamtDocument("camt.054.001.02", own), CamtText::UnknownFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCamtRead read = Read(c.Document);
        EXPECT_EQ(read.Refusal, c.Refusal);
        // A refusal never comes with entries, so a caller cannot take over part of a refused file.
        EXPECT_TRUE(read.Entries.empty());
    }

    // The account stored with blanks is not the file's account.
    Db().Execute(QStringLiteral("delete from BANK"));
    // The plain number added by SetUp is deleted first, as it would still match. Numbers are
    // compared as stored: blanks are not taken out.
    CamtAddOwnAccount(Db(), QStringLiteral("EE38 2200 2210 2014 5685"));
    EXPECT_EQ(Read(CamtDocument("camt.053.001.02", own)).Refusal, CamtText::NoOwnAccount);
}

TEST_P(CamtReaderTest, EntriesWithoutTheBanksReferenceGetOneOfTheirOwn)
{
    // Two identical entries and one that differs in its text only.
    const QString same = QStringLiteral("<Ntry><Amt Ccy=\"EUR\">9.99</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                                        "<BookgDt><Dt>2014-05-09</Dt></BookgDt><NtryDtls><TxDtls><RmtInf>"
                                        "<Ustrd>rent</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>");
    // Differs from the others in its remittance text alone, so that text has to have a part in the
    // reference.
    QString other = same;
    other.replace("rent", "rent for May");
    const QString document =
        CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", same + same + other + CamtFullCredit));
    const TCamtRead first = Read(document);
    ASSERT_EQ(first.Entries.size(), 4u);
    const QStringList refs = References(first);
    // An entry that brings a usable reference keeps it, even among entries that get a made one.
    EXPECT_EQ(refs[3], "R-1");
    // The set drops duplicates, so equal sizes mean that all four differ, including those of the
    // two identical entries.
    EXPECT_EQ(refs.size(), QSet<QString>(refs.begin(), refs.end()).size()) << refs.join(' ').toStdString();
    // The same file read again (another day, another workstation) gives the same references.
    const TCamtRead again = Read(document);
    // Nothing random and nothing taken from the clock may go into a made reference, or an entry
    // could not be recognised when its file is read again.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(again.Entries[i].AccServicerRef, refs[int(i)]);
}

TEST_P(CamtReaderTest, OnlyARealReferenceGivenOnceIsTheEntrysIdentity)
{
    // Entries as a bank writes them that puts "NONREF" on every entry, one real reference twice, one
    // given once.
    const auto entry = [](const char* ref, const char* amount, const char* text) {
        // Every entry also carries the same EndToEndId, which therefore cannot serve to tell them
        // apart.
        return QStringLiteral("<Ntry><Amt Ccy=\"EUR\">%2</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
                              "<BookgDt><Dt>2014-05-09</Dt></BookgDt><AcctSvcrRef>%1</AcctSvcrRef>"
                              "<NtryDtls><TxDtls><Refs><EndToEndId>NOTPROVIDED</EndToEndId></Refs>"
                              "<RmtInf><Ustrd>%3</Ustrd></RmtInf></TxDtls></NtryDtls></Ntry>")
            .arg(QLatin1String(ref), QLatin1String(amount), QLatin1String(text));
    };
    // Entries 0 and 1 are identical, 2 writes the placeholder in lower case, 3 has another amount,
    // and 4 has no reference but otherwise says what 0 says. Entries 5 and 6 share a reference
    // that differs only in case, and 7 has one to itself.
    const QString document =
        CamtDocument("camt.053.001.02",
                     CamtReport(CamtOwnIban, "EUR",
                                entry("NONREF", "10.00", "rent") + entry("NONREF", "10.00", "rent") +
                                    entry("nonref", "10.00", "rent May") + entry("NONREF", "11.00", "rent") +
                                    entry("", "10.00", "rent") + entry("DUP-1", "5.00", "a") +
                                    entry("dup-1", "6.00", "b") + entry("ONCE-1", "7.00", "c")));
    const TCamtRead first = Read(document);
    ASSERT_EQ(first.Entries.size(), 8u);
    const QStringList refs = References(first);
    EXPECT_EQ(refs[7], "ONCE-1");
    // Made references begin with Z. "DUP-1" and "dup-1" count as the same reference, so both
    // entries lose it, the first one included.
    for (qsizetype i = 0; i < 7; ++i)
        EXPECT_TRUE(refs[i].startsWith(QLatin1Char('Z'))) << refs[i].toStdString();
    // Entries 0, 1 and 4 have the same content once the placeholder is ignored, and still need
    // three different references.
    EXPECT_EQ(refs.size(), QSet<QString>(refs.begin(), refs.end()).size()) << refs.join(' ').toStdString();
    // An entry without a reference and one with "NONREF" that say the same are one with the other
    // (a statement after an account report of the day), and every reading gives the same references.
    const TCamtRead again = Read(document);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(again.Entries[i].AccServicerRef, refs[int(i)]);
    const TCamtRead bare = Read(
        CamtDocument("camt.053.001.02",
                     CamtReport(CamtOwnIban, "EUR", entry("", "11.00", "rent") + entry("", "5.00", "a"))));
    // The 11.00 entry stood fourth with "NONREF" and stands first here with nothing, yet gets the
    // same reference. Neither the placeholder nor the position in the file may influence it.
    EXPECT_EQ(bare.Entries[0].AccServicerRef, refs[3]);
}

TEST_P(CamtReaderTest, AnAmountThatIsNoAmountRefusesTheFile)
{
    struct Case {
        const char* Amount;
        // No accepted amount is negative, so -1 is free to mark a refusal.
        double Read; // -1 refused
    };
    // One decimal mark is allowed, a dot or a comma, with digits on both sides; blanks are
    // accepted only at the ends. That rules out texts a general number parser might take, such as
    // "1e3", "NaN" and ".5". "1,000.50" fails for its two marks, and leading zeros do no harm.
    const Case cases[] = {{"12.50", 12.5},
                          {"12,5", 12.5},
                          {" 7 ", 7},
                          {"0.00001", 0.00001},
                          {"NaN", -1},
                          {"nan", -1},
                          {"INF", -1},
                          {"1e3", -1},
                          {"-5.00", -1},
                          {"+5", -1},
                          {"", -1},
                          {"1.2.3", -1},
                          {".5", -1},
                          {"5.", -1},
                          {"1 000", -1},
                          {"1,000.50", -1},
                          {"000000000000000000000000000000000000000012.5", 12.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Amount);
        // The entry under test follows a good one, so a bad amount is shown to refuse the whole
        // file and not just its own entry.
        const TCamtRead read = Read(CamtDocument(
            "camt.053.001.02",
            CamtReport(CamtOwnIban, "EUR",
                       CamtBare + QStringLiteral("<Ntry><Amt Ccy=\"EUR\">%1</Amt><CdtDbtInd>CRDT</CdtDbtInd>"
                                                 "<AcctSvcrRef>R-9</AcctSvcrRef></Ntry>")
                                      .arg(QLatin1String(c.Amount)))));
        if (c.Read < 0) {
            EXPECT_EQ(read.Refusal, CamtText::IncorrectFormat);
            // The reason counts entries from one and quotes the amount trimmed, so an empty amount
            // appears as a pair of quotes with nothing between them.
            EXPECT_EQ(read.Reason,
                      QStringLiteral("Entry 2 of the account: the amount \"%1\" is not an amount.")
                          .arg(QString::fromLatin1(c.Amount).trimmed()));
            EXPECT_TRUE(read.Entries.empty());
        } else {
            // Stops before the second entry is accessed if the amount was refused after all.
            ASSERT_EQ(read.Entries.size(), 2u) << read.Refusal.toStdString();
            EXPECT_DOUBLE_EQ(read.Entries[1].Amount, c.Read);
        }
    }
    // A pending entry's amount is not read.
    EXPECT_EQ(Read(CamtDocument("camt.053.001.02",
                                CamtReport(CamtOwnIban, "EUR",
                                           CamtBare + QString(CamtPending).replace(">7<", ">NaN<"))))
                  .Entries.size(),
              1u);
}

TEST_P(CamtReaderTest, ADateWithAZoneIsThatDay)
{
    struct Case {
        const char* Written;
        const char* Read; // empty: no date
    };
    // The offset is cut off, not applied: 2014-05-31+14:00 stays the 31st although that day begins
    // on the 30th in UTC. It must be a full sign, hours and minutes or a capital Z; anything else
    // makes the date unreadable, and so does a day that does not exist, such as 30 February.
    const Case cases[] = {{"2014-05-31", "2014-05-31"},
                          {"2014-05-31+02:00", "2014-05-31"},
                          {"2014-05-31-05:00", "2014-05-31"},
                          {"2014-05-31+14:00", "2014-05-31"},
                          {"2014-05-31Z", "2014-05-31"},
                          {"2014-05-31+2", ""},
                          {"2014-05-31+02:0", ""},
                          {"2014-05-31 02:00", ""},
                          {"2014-05-31z", ""},
                          {"2014-02-30+02:00", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        const TCamtRead read = Read(CamtDocument(
            "camt.053.001.02",
            CamtReport(
                CamtOwnIban, "EUR",
                QStringLiteral("<Ntry><Amt Ccy=\"EUR\">5</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>%1"
                               "</Dt></BookgDt><ValDt><Dt>%1</Dt></ValDt><AcctSvcrRef>R-9</AcctSvcrRef>"
                               "</Ntry>")
                    .arg(QLatin1String(c.Written)))));
        // Unlike a bad amount, an unreadable date does not refuse the file; the entry is kept and
        // its date is empty.
        ASSERT_EQ(read.Entries.size(), 1u) << read.Refusal.toStdString();
        EXPECT_EQ(read.Entries[0].BookingDate, QLatin1String(c.Read));
        EXPECT_EQ(read.Entries[0].ValueDate, QLatin1String(c.Read));
    }
}

TEST_P(CamtReaderTest, AnAccountWithoutCurrencyOrIban)
{
    // The number other tests use as a foreign account. Registered here in USD, it belongs to the
    // company, so the refusal changes from an unknown account to a wrong currency.
    const QString usdAccount = QStringLiteral("EE471000001020145685");
    Db().Execute(
        QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID) values ('Own USD', ?, "
                       "(select ID from CURRENCIES where CODE = 'USD'))"),
        {usdAccount});
    const QString ownIban = CamtReport(CamtOwnIban, "EUR", CamtBare);
    // Removes only the account's currency element; the amounts still carry their EUR attribute.
    QString noCurrency = ownIban;
    noCurrency.replace(QLatin1String("<Ccy>EUR</Ccy>"), QString());
    QString otherId = ownIban;
    // The same number moves from the IBAN element to Othr/Id and must be found in the register
    // just the same.
    otherId.replace(QStringLiteral("<IBAN>%1</IBAN>").arg(CamtOwnIban),
                    QStringLiteral("<Othr><Id>%1</Id></Othr>").arg(CamtOwnIban));
    QString otherIdNoCurrency = otherId;
    otherIdNoCurrency.replace(QLatin1String("<Ccy>EUR</Ccy>"), QString());
    // Built with EUR so that the replace below finds its text. The amounts keep saying EUR, so the
    // refusal can only come from the USD in the bank register.
    QString usdNoCurrency = CamtReport(usdAccount, "EUR", CamtBare);
    usdNoCurrency.replace(QLatin1String("<Ccy>EUR</Ccy>"), QString());
    QString unknownNoCurrency = CamtReport(QStringLiteral("EE999"), "EUR", CamtBare);
    unknownNoCurrency.replace(QLatin1String("<Ccy>EUR</Ccy>"), QString());
    struct Case {
        const char* Name;
        QString Report;
        QString Refusal;
    };
    const Case cases[] = {
        {"no currency: the account's", noCurrency, {}},
        {"Othr/Id", otherId, {}},
        {"Othr/Id without currency", otherIdNoCurrency, {}},
        {"an account in USD without currency", usdNoCurrency,
         QStringLiteral("Importing is possible only for statement in base currency (EUR)")},
        {"an unknown account without currency", unknownNoCurrency, CamtText::NoOwnAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCamtRead read = Read(CamtDocument("camt.053.001.02", c.Report));
        // Accepted cases have an empty refusal, which makes this one comparison serve both kinds.
        EXPECT_EQ(read.Refusal, c.Refusal);
        if (!c.Refusal.isEmpty())
            continue;
        EXPECT_EQ(read.Header.Account, CamtOwnIban);
        // Where the report names no currency, this value comes from the registered account.
        EXPECT_EQ(read.Header.Currency, "EUR");
        ASSERT_EQ(read.Entries.size(), 1u);
        EXPECT_EQ(read.Entries[0], CamtBareRow());
    }
}

TEST_P(CamtReaderTest, FilesTheXmlLayerRefuses)
{
    QTemporaryDir dir;
    // The file object is destroyed on return, which closes it, so the content is on disk before
    // the path is used.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QByteArray good =
        CamtUtf8(CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", CamtBare)));
    QByteArray invalid = good;
    // C3 opens a two-byte UTF-8 sequence, but a blank follows, so the text is invalid in the
    // encoding it declares.
    invalid.replace("Books Ltd", "Books \xC3 Ltd");
    QByteArray typed = good;
    // The entity is declared and never used: a document type declaration is enough for the
    // refusal.
    typed.replace("?>\n", "?>\n<!DOCTYPE Document [<!ENTITY a \"aaaaaaaaaa\">]>\n");
    TXmlDocument doc;
    for (const QString& path : {write("invalid.xml", invalid), write("dtd.xml", typed)})
        EXPECT_THROW(LoadStatementFile(doc, path), EXmlParseError) << path.toStdString();
    const QString path = write("good.xml", good);
    // The limit is inclusive. One byte less than the file's size refuses it, the exact size loads
    // it, and the same document object can be used again after the failed loads.
    EXPECT_THROW(LoadStatementFile(doc, path, good.size() - 1), EXmlParseError);
    LoadStatementFile(doc, path, good.size());
    EXPECT_EQ(CamtKindOf(doc), TCamtKind::Statement);
}

// Works on plain text without a company, so it is an ordinary test that does not run for each
// engine.
TEST(CamtReader, RemittanceParts)
{
    struct Case {
        const char* Text;
        const char* Rfb;
        const char* Txt;
    };
    // Each part runs from its marker to the other marker if that comes later, else to the end;
    // text before the first marker is dropped. In "/TXT/a/RFB/b/TXT/c" the first TXT lies before
    // RFB, so it cannot end the RFB part, which becomes "b/TXT/c".
    const Case cases[] = {
        {"/RFB/1232/TXT/Invoice 17", "1232", "Invoice 17"},
        {"/TXT/rent/RFB/1232", "1232", "rent"},
        {"Payment /RFB/1232/TXT/rent", "1232", "rent"},
        {"rent for May", "", ""},
        {"/RFB/", "", ""},                      // five characters, nothing after the marker
        {"/RFB", "", ""},                       // shorter than a marker
        {"/RFB/ 12 ", " 12 ", ""},              // nothing trimmed
        {"/TXT/a/RFB/b/TXT/c", "b/TXT/c", "a"}, // only the first of each marker counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Text without a marker gives an empty part, not the text itself; taking such a text whole
        // as the description is left to the reader.
        EXPECT_EQ(GetRfbPart(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Rfb));
        EXPECT_EQ(GetTxtPart(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Txt));
    }
}

} // namespace

// Applies to the fixture's tests only, each of which runs once for a file company and once for a
// server company.
INSTANTIATE_TEST_SUITE_P(Engines, CamtReaderTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
