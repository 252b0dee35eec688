/*
 * Checks how typed journal values are cleaned up and how the working copy of a journal is kept in
 * memory tables while it is edited. The plain tests call the rules directly, without a database.
 * The fixture tests write a header and its lines, read them back, rearrange them and store them
 * again. Through all of this a line keeps its key and its NR, while its position is counted afresh
 * from its place in the list.
 */
#include "ledger/uJournalEntry.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(JournalEntryRulesTest, TypedAmountsAndRatesAreKeptOrReplaced)
{
    struct AmountCase {
        QVariant Typed;
        double Kept;
    };
    // An amount that cannot be read or lies beyond 1000000000 in either direction becomes 0 and is
    // not cut to the limit; the limit itself is still accepted. Rounding goes to the nearest cent,
    // so 33,336 gives 33.34 and 0.005 gives 0.01.
    const AmountCase amounts[] = {
        {QStringLiteral("12,5"), 12.5},
        // The other separator where it can only be a decimal mark; groups with blanks.
        {QStringLiteral("12.5"), 12.5},
        {QStringLiteral("1 234,5"), 1234.5},
        {QStringLiteral("abc"), 0},
        {QStringLiteral("12,5,5"), 0},
        {QVariant(), 0},
        {1000000000.0, 1000000000.0},
        {1000000000.01, 0},
        {-1000000000.5, 0},
        {-250.0, -250},
        {QStringLiteral("1e10"), 0},
        // Kept in the whole cents shown.
        {QStringLiteral("33,336"), 33.34},
        {QStringLiteral("50,004"), 50.00},
        {0.005, 0.01},
    };
    for (const AmountCase& c : amounts)
        EXPECT_DOUBLE_EQ(JournalAmount(c.Typed), c.Kept) << c.Typed.toString().toStdString();

    struct RateCase {
        const char* Typed;
        const char* Kept;
    };
    // The result is text with a decimal comma and no outer blanks. Empty, unreadable or too large
    // input falls back to 1, which leaves amounts unchanged; 100000000 is the last rate accepted.
    const RateCase rates[] = {{"", "1"},
                              {"  ", "1"},
                              {"x", "1"},
                              {"15,6466", "15,6466"},
                              {"15.6466", "15,6466"},
                              {" 1,5 ", "1,5"},
                              {"100000000", "100000000"},
                              {"100000000,01", "1"}};
    for (const RateCase& c : rates)
        EXPECT_EQ(JournalRateText(QLatin1String(c.Typed)), QLatin1String(c.Kept)) << c.Typed;
}

TEST(JournalEntryRulesTest, DeclarationBatchCodesAndPositions)
{
    const TDateTime day = EncodeDate(2014, 5, 6);
    // An account with a VAT type is declared on the given day; type 0 gives an empty date and no
    // flag.
    EXPECT_EQ(JournalDeclaration(3, day).Date, day);
    EXPECT_EQ(JournalDeclaration(3, day).ShouldDeclared, 1);
    EXPECT_EQ(JournalDeclaration(0, day).Date, 0);
    EXPECT_EQ(JournalDeclaration(0, day).ShouldDeclared, 0);

    // Translated codes; the archive code also with two blanks.
    const QStringList reserved = JournalReservedBatchCodes(
        [](const QString& code) { return code == QLatin1String("B") ? QStringLiteral("O") : code; });
    // The reserved code is the translated one with a blank in front: B becomes O here, so " O" is
    // reserved and " B" is not.
    EXPECT_TRUE(reserved.contains(QStringLiteral(" O")));
    EXPECT_FALSE(reserved.contains(QStringLiteral(" B")));
    EXPECT_TRUE(reserved.contains(QStringLiteral("  AR")));
    EXPECT_FALSE(JournalBatchCodeOffered(7, QStringLiteral(" O"), reserved));
    // Id 1 is refused because of the id itself, since the same code X is offered under id 7 on the
    // next line.
    EXPECT_FALSE(JournalBatchCodeOffered(1, QStringLiteral("X"), reserved));
    EXPECT_TRUE(JournalBatchCodeOffered(7, QStringLiteral("X"), reserved));
    EXPECT_TRUE(JournalBatchCodeOffered(8, QStringLiteral(" PR"), reserved));

    // Dense means exactly 1 to n: a gap, a duplicate or a start at 0 fails, and an empty list
    // passes.
    EXPECT_TRUE(JournalPositionsDense({}));
    EXPECT_TRUE(JournalPositionsDense({1, 2, 3}));
    EXPECT_FALSE(JournalPositionsDense({1, 3, 4}));
    EXPECT_FALSE(JournalPositionsDense({1, 1, 2}));
    EXPECT_FALSE(JournalPositionsDense({0, 1}));
}

class JournalEntryMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        batches = std::make_unique<TMemTable>(QStringLiteral("MBATCHES"));
        lines = std::make_unique<TMemTable>(QStringLiteral("ENTRIESMEM"));
        DefineJournalMemoryTables(*batches, *lines);
        batches->CreateTable(true);
        lines->CreateTable(true);
    }
    TDatabase& Db() { return company->Db(); }
    static TJournalLine Line(const char* memo, double debit, double credit)
    {
        TJournalLine l;
        l.Memo = QLatin1String(memo);
        l.DebitCurrency = debit;
        l.CreditCurrency = credit;
        return l;
    }
    // Joins the memos into one string, so that an order of lines can be compared as a short word
    // such as "cna".
    static QString Memos(const std::vector<TJournalLine>& ls)
    {
        QString out;
        for (const TJournalLine& l : ls)
            out += l.Memo;
        return out;
    }
    // Reads the raw column by position, including columns that are not part of the line structure.
    QStringList Column(const char* column)
    {
        QStringList out;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("select %1 from memory.ENTRIESMEM order by INVENTORY")
                                  .arg(QLatin1String(column))))
            out << r[0].toString();
        return out;
    }

    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TMemTable> batches;
    std::unique_ptr<TMemTable> lines;
};

TEST_F(JournalEntryMemoryTest, TheWorkingCopyKeepsKeysAndDensePositions)
{
    TJournalHeader header;
    header.Id = 12;
    header.BatchCodeId = 3;
    header.Nr = 41;
    header.Date = EncodeDate(2014, 5, 6);
    header.CurrencyId = 2;
    header.CurrencyRate = 1;
    header.Document = QStringLiteral("D-1");
    std::vector<TJournalLine> ls = {Line("a", 10, 0), Line("b", 0, 4), Line("c", 0, 6)};
    // Only the middle line is given a stored id and a paid amount, which makes it the one that
    // must show 1 in SHOWPAID.
    ls[1].Id = 77;
    ls[1].FirstId = 70;
    ls[1].AlreadyPaid = 4;
    ls[2].DeclarationDate = header.Date;
    ls[2].ShouldDeclared = 1;
    WriteJournalMemory(Db(), header, ls);
    const TJournalHeader back = ReadJournalMemoryHeader(Db());
    EXPECT_EQ(back.Id, 12);
    EXPECT_EQ(back.Nr, 41);
    EXPECT_EQ(back.Date, header.Date);
    EXPECT_EQ(back.Document, QStringLiteral("D-1"));
    std::vector<TJournalLine> read = ReadJournalMemoryLines(Db());
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1].Id, 77);
    EXPECT_EQ(read[1].FirstId, 70);
    EXPECT_EQ(read[1].AlreadyPaid, 4);
    EXPECT_EQ(read[2].DeclarationDate, header.Date);
    EXPECT_EQ(read[2].ShouldDeclared, 1);
    EXPECT_EQ(Column("SHOWPAID"), (QStringList{"0", "1", "0"}));

    // Insert after a, drop b, move c first: NR grows, positions stay 1..n, keys stay.
    int counter = 3;
    const int cKey = read[2].Key;
    // From a, b, c the steps give a, n, b, c, then a, n, c and finally c, n, a.
    read.insert(read.begin() + 1, Line("n", 0, 0));
    read.erase(read.begin() + 2);
    std::swap(read[0], read[2]);
    StoreJournalMemoryLines(Db(), read, counter);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(Memos(ReadJournalMemoryLines(Db())), QStringLiteral("cna"));
    EXPECT_EQ(Column("INVENTORY"), (QStringList{"1", "2", "3"}));
    // The lines c and a keep 3 and 1, and the new line gets 4. The 2 of the dropped line is not
    // given out again.
    EXPECT_EQ(Column("NR"), (QStringList{"3", "4", "1"}));
    EXPECT_EQ(ReadJournalMemoryLines(Db()).front().Key, cKey);
    EXPECT_EQ(LargestJournalMemoryNr(Db()), 4);

    // A new transaction's header is not a stored one.
    std::vector<TJournalLine> none;
    // Writing an empty journal must also clear the lines of the one before it.
    WriteJournalMemory(Db(), TJournalHeader{}, none);
    EXPECT_EQ(ReadJournalMemoryHeader(Db()).Id, 0);
    EXPECT_TRUE(ReadJournalMemoryLines(Db()).empty());
}

TEST_F(JournalEntryMemoryTest, StoredPositionsAndTheAccountsVatType)
{
    Db().Execute(
        QStringLiteral("insert into ENTRIES (BATCHID, INVENTORY) values (5, 4), (5, 1), (5, 3), (6, 1)"));
    // Positions come back sorted and for batch 5 only, with the gap at 2 left in, so that the
    // density check can see it.
    EXPECT_EQ(StoredJournalPositions(Db(), 5), (std::vector<int>{1, 3, 4}));
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, VATTypeID) values ('V', 'Vat', 8)"));
    EXPECT_EQ(AccountVatType(Db(), int(Db().LastInsertId())), 8);
    // An unknown account gives 0, the same as an account without a VAT type.
    EXPECT_EQ(AccountVatType(Db(), 999999), 0);
}

} // namespace
