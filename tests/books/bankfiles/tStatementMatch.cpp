// Matching statement entries to their partner and the open items they pay: the word test, the name
// normalisation, and one table of entries (rows in; partner, proposed lines and MATCHVALUE out) on
// both engines; a reference an older bill save kept with blanks, found after the structure upgrade.

#include "bankfiles/uStatementMatch.h"

#include "app/uData.h"
#include "app/uUpgradeSteps.h"

#include "bankfiles/uBankImport.h"
#include "platform/db/uDatabase.h"
#include "tests/books/bankfiles/tStatementFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A word counts only when no digit or letter a-z touches it on either side, and case is ignored:
// "123" is in "Invoices:123" but not in "Invoice 1234" or "x123y". An empty word is not found.
TEST(StatementMatchRules, ContainsWord)
{
    struct Case {
        const char* Text;
        const char* Word;
        bool Found;
    };
    const Case cases[] = {
        {"Invoice 123.", "123", true},  {"Invoices:123", "123", true},
        {"Invoice 1234", "123", false}, {"Invoice 0123", "123", false},
        {"123,124", "124", true},       {"bill ab-17 paid", "AB-17", true},
        {"x123y", "123", false},        {"", "123", false},
        {"...", "123", false},          {"Invoice 123", "", false},
        {"Arve 5ä", "5", true}, // a letter outside a-z delimits
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as the cases share one line of checks.
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ContainsWord(QString::fromUtf8(c.Text), QLatin1String(c.Word)), c.Found);
    }
}

// The name is put in capitals, words that are legal forms are left out at either end, and the rest
// is joined without blanks: "Alfa Trade AS" gives "ALFATRADE". A name of nothing but a legal form
// gives an empty string.
TEST(StatementMatchRules, NormalizedPartnerName)
{
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("OÜ Alfa")), QStringLiteral("ALFA"));
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("alfa  oü")), QStringLiteral("ALFA"));
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("Alfa Trade AS")), QStringLiteral("ALFATRADE"));
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("mtü Õnne kü")), QStringLiteral("ÕNNE"));
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("AS")), QString());
    // Words are parted by blanks only; other white space is dropped at a word's ends, kept inside it.
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("Alfa\t OÜ\n")), QStringLiteral("ALFA"));
    // With a tab between them the two are one word, so the legal form is not recognised and the
    // tab stays in the result.
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("OÜ\tAlfa")), QStringLiteral("OÜ\tALFA"));
    EXPECT_EQ(NormalizedPartnerName(QStringLiteral("  ")), QString());
    // The result is cut to 255 characters; here 300 go in.
    EXPECT_EQ(NormalizedPartnerName(QString(300, QLatin1Char('a'))).size(), 255);
}

// Adds the open items, one payment order and one earlier payment that the cases below are matched
// against. Amounts and references repeat on purpose, so that the choice between candidates shows.
class StatementMatchTest : public StatementFixture {
protected:
    void SetUp() override
    {
        StatementFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Document(alfa, "123", "RF123", 100, "2014-05-01");
        Document(beta, "300", "RF300", 70, "2014-05-02");
        // The same reference and amount as number 300, stored later but due a day earlier. A match
        // must answer 301, which tells the choice by deadline from the choice by order of storing.
        Document(beta, "301", "RF300", 70, "2014-05-01");
        Document(delta, "400", "RF-SHARED", 10, "2014-05-01");
        // Two partners carry this reference, so it cannot point to either of them.
        Document(epsilon, "401", "RF-SHARED", 10, "2014-05-01");
        Document(seller, "S1", "RF-S1", 40, "2014-05-01");
        // An item without a reference, found by its amount alone when the entry has no reference
        // either.
        Document(seller, "S5", "", 12.5, "2014-05-01");
        b1 = Document(seller, "B1", "RF-ORD", 30, "2014-05-01");
        b2 = Document(seller, "B2", "RF-ORD", 30, "2014-05-03");
        // Due between the other two, so the order's lines are expected as B1, B3, B2 and not as
        // they were stored. B1 and B2 have equal amounts, which leaves the deadline to decide
        // between them.
        b3 = Document(seller, "B3", "RF-ORD", 45, "2014-05-02");
        Order(seller, 77, "RF-ORD", {{b1, 30}, {b2, 30}, {b3, 45}});
        // An entry carrying "REF-OLD" counts as already paid in through this row, so bank
        // references are compared without regard to case.
        Db().Execute(QStringLiteral("insert into PAYMENTS (BANKID, DATE, SUMMA, BANKIMPORTREF) values (?, "
                                    "'2014-04-01', 5, 'ref-old')"),
                     {bank});
        CreateStatementEntryTables(Db());
    }
    void TearDown() override
    {
        // Dropped before the base class takes the company down, and only if SetUp got as far as
        // having one.
        if (company)
            DropStatementEntryTables(Db());
        StatementFixture::TearDown();
    }
    int b1 = 0, b2 = 0, b3 = 0;
};

// Each case stores one entry, matches it, compares the worklist row and its proposed lines with
// the table, and then empties the worklist for the next.
TEST_P(StatementMatchTest, OneEntryAtATime)
{
    struct Case {
        const char* Name;
        TRawEntry Entry;
        // What the matching answers: false means that the entry was dropped and its row deleted
        // from BIMPORT.
        bool Kept;
        const char* Partner; // the contact's name; "" none
        int Match;
        const char* Lines; // "module amount number", joined by "; "
    };
    // One reference on two invoices of different amounts, the older first.
    Document(alfa, "130", "RF-TWO", 50, "2014-05-01");
    // An entry of 80 has to take this one, although 130 carries the same reference and is older.
    Document(alfa, "131", "RF-TWO", 80, "2014-05-02");
    // A fee or interest goes to the partner in the settings even when the name fits a contact, as
    // the fee from "OÜ Alfa" shows. Where a name or reference fits several partners, none is
    // taken. A found partner does not imply a match: 69.99 against 70 keeps Beta AS with
    // MATCHVALUE 0. An entry of amount 0 is matched without lines, unless its description names an
    // open invoice.
    const Case cases[] = {
        {"another currency", {.Amount = 100, .Name = "OÜ Alfa", .Currency = "USD"}, false, "", 0, ""},
        {"a bank reference on a payment",
         {.Amount = 100, .Name = "OÜ Alfa", .BankRef = "REF-OLD"},
         false,
         "",
         0,
         ""},
        {"a fee with the vendor setting",
         {.Side = "DBIT", .Amount = 2.5, .Name = "OÜ Alfa", .Description = "Fee", .PrtryCode = "TT"},
         true,
         "Home bank fees",
         1,
         "W 2.50 8610"},
        {"interest",
         {.Amount = 1.2, .Name = "Nobody", .Description = "Interest", .PrtryCode = "I"},
         true,
         "Home bank interest",
         1,
         "W 1.20 8510"},
        {"an exact name on the wrong side", {.Amount = 10, .Name = "Omega"}, true, "", 0, ""},
        {"the exact name",
         {.Amount = 70, .Name = "beta as", .Reference = "RF300"},
         true,
         "Beta AS",
         1,
         "I 70.00 301"},
        {"\"OÜ Alfa\" as \"ALFA\"",
         {.Amount = 100, .Name = "ALFA", .Reference = "RF123"},
         true,
         "OÜ Alfa",
         1,
         "I 100.00 123"},
        {"\"Alfa Trade\" is someone else",
         {.Amount = 100, .Name = "Alfa Trade", .Description = "x"},
         true,
         "",
         0,
         ""},
        {"two contacts normalising alike", {.Amount = 5, .Name = "OY Gamma"}, true, "", 0, ""},
        {"the reference gives the partner",
         {.Amount = 100, .Name = "Unknown", .Reference = "RF123"},
         true,
         "OÜ Alfa",
         1,
         "I 100.00 123"},
        {"a vendor's reference on money in",
         {.Amount = 40, .Name = "Unknown", .Reference = "RF-S1"},
         true,
         "",
         0,
         ""},
        {"a vendor's reference on money out",
         {.Side = "DBIT", .Amount = 40, .Name = "X", .Reference = "RF-S1"},
         true,
         "Seller",
         1,
         "B 40.00 S1"},
        {"a reference two partners carry",
         {.Amount = 10, .Name = "Unknown", .Reference = "RF-SHARED"},
         true,
         "",
         0,
         ""},
        {"the whole order",
         {.Side = "DBIT", .Amount = 105, .Name = "Seller", .Reference = "RF-ORD", .Document = "77"},
         true,
         "Seller",
         1,
         "B 30.00 B1; B 45.00 B3; B 30.00 B2"},
        {"one order line",
         {.Side = "DBIT", .Amount = 45, .Name = "Seller", .Reference = "RF-ORD", .Document = "77"},
         true,
         "Seller",
         1,
         "B 45.00 B3"},
        {"two equal order lines: the oldest",
         {.Side = "DBIT", .Amount = 30, .Name = "Seller", .Reference = "RF-ORD", .Document = "77"},
         true,
         "Seller",
         1,
         "B 30.00 B1"},
        {"reference and amount: the oldest of two",
         {.Amount = 70, .Name = "Beta AS", .Reference = "RF300"},
         true,
         "Beta AS",
         1,
         "I 70.00 301"},
        {"a cent off", {.Amount = 69.99, .Name = "Beta AS", .Reference = "RF300"}, true, "Beta AS", 0, ""},
        {"reference and amount: the item of the amount, not the oldest",
         {.Amount = 80, .Name = "OÜ Alfa", .Reference = "RF-TWO"},
         true,
         "OÜ Alfa",
         1,
         "I 80.00 131"},
        {"\"123.\" in the description",
         {.Amount = 100, .Name = "OÜ Alfa", .Description = "Arve 123."},
         true,
         "OÜ Alfa",
         1,
         "I 100.00 123"},
        {"\":123\" in the description",
         {.Amount = 100, .Name = "OÜ Alfa", .Description = "Arve:123"},
         true,
         "OÜ Alfa",
         1,
         "I 100.00 123"},
        {"not \"1234\"",
         {.Amount = 100, .Name = "OÜ Alfa", .Description = "Arve 1234"},
         true,
         "OÜ Alfa",
         0,
         ""},
        {"no reference: the amount of an item without one",
         {.Side = "DBIT", .Amount = 12.5, .Name = "Seller"},
         true,
         "Seller",
         1,
         "B 12.50 S5"},
        {"amount 0: covered by nothing",
         {.Amount = 0, .Name = "OÜ Alfa", .Description = "nothing"},
         true,
         "OÜ Alfa",
         1,
         ""},
        {"amount 0 naming an open invoice",
         {.Amount = 0, .Name = "OÜ Alfa", .Description = "Arve 123"},
         true,
         "OÜ Alfa",
         0,
         ""},
        // Three transactions in one entry: its own amount, the first transaction's details.
        {"a three-transaction entry",
         {.Amount = 100, .Name = "First payer", .Reference = "RF123"},
         true,
         "OÜ Alfa",
         1,
         "I 100.00 123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int id = Entry(c.Entry);
        EXPECT_EQ(Match(id), c.Kept);
        // The answer and the table have to agree: a dropped entry leaves no row, a kept one
        // exactly one.
        EXPECT_EQ(Int("select COUNT(*) from BIMPORT where ID = ?", {id}), c.Kept ? 1 : 0);
        if (c.Kept) {
            // The outer join keeps the row when no partner was found, and the empty name then
            // equals the "" in the table of cases.
            const auto row = Db().ExecuteRows(
                QStringLiteral(
                    "select COALESCE(c.Company, ''), b.MATCHVALUE, b.AMOUNT from BIMPORT b left outer "
                    "join CONTACTS c on c.AutoInc = b.PARTNERID where b.ID = ?"),
                {id});
            EXPECT_EQ(row.front()[0].toString().trimmed(), QString::fromUtf8(c.Partner));
            EXPECT_EQ(row.front()[1].toInt(), c.Match);
            const bool out = QLatin1String(c.Entry.Side) == QLatin1String("DBIT");
            // Matching gives the stored amount its sign: a DBIT entry written as 105 reads -105
            // afterwards, while its proposed lines stay positive.
            EXPECT_DOUBLE_EQ(row.front()[2].toDouble(), out ? -c.Entry.Amount : c.Entry.Amount);
            QStringList lines;
            // A 'W' line points to an account and the others to an open item, so the last column
            // is the account's code or else the document's number: "W 2.50 8610" beside "I 100.00
            // 123". Sorting by d.ID checks the order of the proposals too.
            for (const QVariantList& l : Db().ExecuteRows(
                     QStringLiteral(
                         "select d.MODULEID, d.AMOUNT, COALESCE(a.CODE, p.BILLNR) from BIMPORTDETAILS d "
                         "left outer join ACCOUNTS a on a.ID = d.ACCOUNTID left outer join PAID p on "
                         "p.ID = d.PAIDID where d.BIMPORTID = ? order by d.ID"),
                     {id}))
                lines << QStringLiteral("%1 %2 %3")
                             .arg(l[0].toString(), QString::number(l[1].toDouble(), 'f', 2),
                                  l[2].toString().trimmed());
            EXPECT_EQ(lines.join(QStringLiteral("; ")), QLatin1String(c.Lines));
        }
        // An item proposed by one entry is not offered to another. Several cases pay invoice 123,
        // so a line left behind would make the later ones fail.
        Db().Execute(QStringLiteral("delete from BIMPORTDETAILS"));
        Db().Execute(QStringLiteral("delete from BIMPORT"));
    }
}

// The steps share one worklist and build on each other: the third entry below finds its invoice
// taken only because the first was matched before it.
TEST_P(StatementMatchTest, TheSettingsAndTheWorklistDecideTheRest)
{
    // A fee without the vendor setting: its line, no partner, no name search.
    SetUserSetting(Db(), QStringLiteral("bankimport-vendor"), QStringLiteral("0"));
    // Seller is a known contact, so a partner of 0 afterwards shows that the name was not looked
    // up.
    const int fee = Entry({.Side = "DBIT", .Amount = 2.5, .Name = "Seller", .PrtryCode = "TT"});
    EXPECT_TRUE(Match(fee));
    // The fee has its line, yet MATCHVALUE stays 0 as long as there is no partner. SUMMA2 holds
    // the amount without a sign.
    EXPECT_EQ(Rows("select COALESCE(PARTNERID, 0), MATCHVALUE, SUMMA2 from BIMPORT where ID = ?", {fee}),
              QStringList{QStringLiteral("0|0|2.50")});
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS where BIMPORTID = ? and MODULEID = 'W'", {fee}), 1);

    // A reference twice in the file: the second entry is dropped.
    const int first = Entry({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF123", .BankRef = "R-1"});
    // Differs from the first only in case. Both rows are stored before either is matched, so the
    // first must also survive the presence of the second.
    const int second = Entry({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF123", .BankRef = "r-1"});
    EXPECT_TRUE(Match(first));
    EXPECT_FALSE(Match(second));
    // An item another entry already proposes is not proposed again.
    const int third = Entry({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF123", .BankRef = "R-3"});
    // The entry itself is kept, since its bank reference is new; it just gets no line, because
    // RF123 stands on a single invoice.
    EXPECT_TRUE(Match(third));
    EXPECT_EQ(Int("select MATCHVALUE from BIMPORT where ID = ?", {third}), 0);
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS where BIMPORTID = ?", {third}), 0);
    // The texts from the statement are bound: a quote is a character like any other.
    const int quoted =
        Entry({.Amount = 100, .Name = "O'Brien", .Reference = "RF'1", .Description = "x'; --"});
    // It is enough that the statements run; no partner or line is checked here.
    EXPECT_TRUE(Match(quoted));
}

// A fee's description goes whole onto its line (100 characters); one its line cannot hold refuses the
// matching naming the column, and nothing of the entry's lines is written. The entry's own column
// holds 140.
TEST_P(StatementMatchTest, AFeesDescriptionIsCopiedWholeOrRefused)
{
    // Exactly the most that the line's column holds.
    const QString whole(100, QLatin1Char('f'));
    // TRawEntry keeps only a pointer, so the bytes need a variable that lives until the entry is
    // stored.
    const QByteArray wholeText = whole.toUtf8();
    const int fee = Entry({.Side = "DBIT",
                           .Amount = 2.5,
                           .Name = "Bank",
                           .Description = wholeText.constData(),
                           .PrtryCode = "TT"});
    EXPECT_TRUE(Match(fee));
    EXPECT_EQ(Rows("select WDESC from BIMPORTDETAILS where BIMPORTID = ?", {fee}), QStringList{whole});

    // One character past the line's limit but well within the entry's 140, so Entry succeeds and
    // the refusal comes from the matching.
    const QByteArray longer = QByteArray(101, 'f');
    const int past = Entry({.Side = "DBIT",
                            .Amount = 2.5,
                            .Name = "Bank",
                            .Description = longer.constData(),
                            .PrtryCode = "TT"});
    // Caught by hand so that the message can be read as well; the failure line is reached only if
    // nothing was thrown.
    try {
        Match(past);
        ADD_FAILURE() << "a description past the line's column was taken";
    } catch (const EDatabaseError& e) {
        // The message has to state the limit of 100.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("100"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS where BIMPORTID = ?", {past}), 0);
}

// The same entry is matched twice, before and after the upgrade step, so that only the trimmed
// reference can account for the different outcome.
TEST_P(StatementMatchTest, AReferenceAnOlderBillSaveKeptWithBlanksIsFoundOnceTheUpgradeTrimsIt)
{
    // An older bill save stored the reference as typed, blanks and all.
    Document(seller, "B-OLD", "  RF-77 ", 25, "2014-05-01");
    // No contact is called Somebody, which leaves the reference as the only way to the partner.
    const TRawEntry paying{.Side = "DBIT", .Amount = 25, .Name = "Somebody", .Reference = "RF-77"};
    const int before = Entry(paying);
    EXPECT_TRUE(Match(before));
    // "  RF-77 " is not equal to "RF-77": neither a partner nor a match.
    EXPECT_EQ(Rows("select COALESCE(PARTNERID, 0), MATCHVALUE from BIMPORT where ID = ?", {before}),
              QStringList{QStringLiteral("0|0")});
    // Removed so that the second run starts from an empty worklist. The first one proposed
    // nothing, so there are no lines to delete.
    Db().Execute(QStringLiteral("delete from BIMPORT"));

    const TUpgradeStep* step = FindUpgradeStep(QStringLiteral("2014.016"));
    // Fatal, because the pointer is dereferenced below.
    ASSERT_NE(step, nullptr);
    TData data;
    // The step works through a TData, so the fixture's database is lent to it. Its own pointer is
    // kept here and put back before data goes out of scope.
    TDatabase* const own = data.database;
    data.database = &Db();
    // The version just before the step, as a company waiting for this upgrade would have it.
    SetUserSetting(Db(), QStringLiteral("database-version"), QStringLiteral("2014.015"));
    {
        // The inner block ends the form and the transaction while data still points to the
        // fixture's database.
        TUpdateForm form(data, Db());
        TTransaction unit(Db());
        (*step)(form);
        // The step's changes are made inside the transaction and last only through this commit.
        unit.Commit();
    }
    data.database = own;

    const int after = Entry(paying);
    EXPECT_TRUE(Match(after));
    // All joins are inner, so a missing partner, line or item gives no row at all, and the one
    // expected text covers the three together.
    EXPECT_EQ(Rows("select c.Company, b.MATCHVALUE, d.AMOUNT, p.BILLNR from BIMPORT b join CONTACTS c on "
                   "c.AutoInc = b.PARTNERID join BIMPORTDETAILS d on d.BIMPORTID = b.ID join PAID p on "
                   "p.ID = d.PAIDID where b.ID = ?",
                   {after}),
              QStringList{QStringLiteral("Seller|1|25.00|B-OLD")});
}

// An import shares what it read between its entries and writes the proposed lines and the entries'
// columns when it ends: it proposes and stores what entries matched one at a time do, and an item an
// earlier entry of the import proposes is not proposed again before its line is written.
TEST_P(StatementMatchTest, AnImportProposesWhatEntriesMatchedOneAtATimePropose)
{
    // Builds an entry as the reader of statement files would hand it over, with the name on the
    // other party's side: the debtor for CRDT, the creditor otherwise.
    const auto entry = [](const char* bankRef, const char* side, double amount, const char* name,
                          const char* reference, const char* document) {
        TCamtEntry e;
        e.AccServicerRef = QLatin1String(bankRef);
        e.CdtDbtInd = QLatin1String(side);
        e.Amount = amount;
        (QLatin1String(side) == QLatin1String("CRDT") ? e.DbtrName : e.CdtrName) = QLatin1String(name);
        e.ReferenceNr = QLatin1String(reference);
        e.Document = QLatin1String(document);
        e.Currency = QStringLiteral("EUR");
        e.BookingDate = e.ValueDate = QStringLiteral("2014-05-10");
        e.TrxPrtryCode = QStringLiteral("MK");
        return e;
    };
    TCamtRead read;
    // R-A and R-B both aim at invoice 123, so the second must stay without a line. R-D pays the
    // whole order with three lines. "r-a" repeats the first bank reference in another case and is
    // dropped, which is why five of the six count as imported.
    read.Entries = {entry("R-A", "CRDT", 100, "Unknown", "RF123", ""),
                    entry("R-B", "CRDT", 100, "Unknown", "RF123", ""),
                    entry("R-C", "CRDT", 70, "Beta AS", "RF300", ""),
                    entry("R-D", "DBIT", 105, "Seller", "RF-ORD", "77"),
                    entry("r-a", "CRDT", 5, "x", "", ""),
                    entry("R-F", "DBIT", 2.5, "Bank", "", "")};
    // A service fee: its line at the settings' account, without a partner.
    read.Entries.back().TrxPrtryCode = QStringLiteral("TT");
    // Nulls are replaced by values the columns would not hold otherwise, such as -1 and '-', so
    // that null and zero stay apart. The entry's own id is left out, as the two imports need not
    // number their rows alike.
    const auto proposals = [&] {
        return Rows(
            "select b.ACCSERVICERREF, b.MATCHVALUE, COALESCE(d.MODULEID, ''), COALESCE(d.AMOUNT, 0.0), "
            "COALESCE(d.PAIDID, 0), COALESCE(b.PARTNERID, -1), COALESCE(b.PARTNERTYPE, -1), "
            "COALESCE(b.PARTNERNAME, '-'), COALESCE(b.CURRENCYID, -1), COALESCE(b.CDTAMOUNT, -1.0), "
            "COALESCE(b.DBTAMOUNT, -1.0), COALESCE(b.AMOUNT, -1.0), COALESCE(b.SUMMA1, -1.0), "
            "COALESCE(b.SUMMA2, -1.0) from BIMPORT b left outer join BIMPORTDETAILS d on d.BIMPORTID = "
            "b.ID order by b.ID, d.ID");
    };
    // The hooks are global and outlive this test, so their values are kept and put back at the
    // end.
    const auto begin = BankImportMatchBegin;
    const auto hook = BankImportMatchHook;
    const auto end = BankImportMatchEnd;
    // Without a begin and an end nothing is shared, and the first import matches each entry by
    // itself. Its result is the yardstick for the second.
    BankImportMatchBegin = nullptr;
    BankImportMatchEnd = nullptr;
    BankImportMatchHook = MatchInEuros;
    EXPECT_EQ(ImportStatement(Db(), read, QStringLiteral("s.xml"), QString()).Imported, 5);
    const QStringList alone = proposals();
    // Otherwise the second import would meet its own bank references and proposed items in the
    // worklist.
    ClearBankImport(Db(), QString());

    // Static, so that the lambdas below can use it without capturing anything.
    static TStatementMatchContext context;
    context.BaseCurrencyCode = QStringLiteral("EUR");
    // The shared books are made anew for each import, from the rows it has written, so a failed
    // attempt passes nothing on to the next.
    BankImportMatchBegin = [](TDatabase&, const std::vector<TBankImportWritten>& written) {
        context.Books = NewStatementMatchBooks(true, written);
    };
    BankImportMatchHook = [](TDatabase& db, int id) { return MatchStatementEntry(db, id, context); };
    // The proposed lines and the entries' columns held back in the books are written here, after
    // the last entry.
    BankImportMatchEnd = [](TDatabase&) { FinishStatementMatch(*context.Books); };
    // A write that fails, one of the blocks written at the end too, leaves the worklist empty.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        // Makes the n-th write fail, with n growing by one each round. The first round that gets
        // through has fewer than n writes, so by then each write of the import has failed once.
        TDatabase::FailNthWriteForTests(n);
        try {
            EXPECT_EQ(ImportStatement(Db(), read, QStringLiteral("s.xml"), QString()).Imported, 5);
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            // A failure at any point has to undo the whole import, the entries already stored
            // included.
            EXPECT_EQ(proposals(), QStringList());
            continue;
        }
        // Disarmed, because the successful import did not reach the n-th write and a later
        // statement would.
        TDatabase::FailNthWriteForTests(0);
        break;
    }
    BankImportMatchBegin = begin;
    BankImportMatchHook = hook;
    BankImportMatchEnd = end;
    // The context is static, so its books would otherwise be carried over into the run on the
    // other engine.
    context.Books.reset();
    EXPECT_EQ(proposals(), alone);
    // R-A, R-B, R-C and R-F give one row each and R-D three, one for each line of the order: 4 + 3
    // = 7.
    EXPECT_EQ(alone.size(), 7);
    // Two equal results could share the same mistake, so this pins one down: R-B is kept with
    // MATCHVALUE 0, no module, no amount and no item.
    EXPECT_TRUE(std::any_of(alone.cbegin(), alone.cend(), [](const QString& r) {
        return r.startsWith(QStringLiteral("R-B|0||0.00|0|"));
    })) << alone.join(QLatin1Char('\n')).toStdString();
}

// Runs each TEST_P above once per engine. The two StatementMatchRules tests need no company and
// run just once.
INSTANTIATE_TEST_SUITE_P(Engines, StatementMatchTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
