/*
 * Checks that a journal transaction can be picked from a list and copied into the working tables
 * of a transaction still being created. One plain test covers how the list's first day is derived
 * from a date, and the fixture tests run the list query on BATCHES and the copy on stored ENTRIES
 * of a temporary company. The working tables are reached through the same connection under the
 * memory prefix, so they have to be created before anything is written or copied. The copy test
 * compares both the working rows and a stored source row afterwards.
 */
#include "ledger/uJournalCopy.h"
#include "app/uQueries.h"
#include "platform/db/uQuery.h"
#include "ledger/uJournalEntry.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// The start drops the day of the month, so no end-of-month clamping is needed: 29 February 2012
// gives 1 February 2011, although 2011 has no 29th. January and December check that the month
// stays the same while the year goes down by one.
TEST(JournalCopyListTest, TheListStartsOnTheFirstOfTheMonthAYearBefore)
{
    struct Case {
        TDateTime Date;
        TDateTime Start;
    };
    const Case cases[] = {
        {EncodeDate(2014, 3, 15), EncodeDate(2013, 3, 1)},
        {EncodeDate(2014, 1, 31), EncodeDate(2013, 1, 1)},
        {EncodeDate(2012, 2, 29), EncodeDate(2011, 2, 1)},
        {EncodeDate(2014, 12, 1), EncodeDate(2013, 12, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JournalCopyListStart(c.Date), c.Start) << DateToStr(c.Date).toStdString();
}

class JournalCopyTest : public ::testing::Test {
protected:
    // The fields are defined before CreateTable, which builds the two tables from them. GoogleTest
    // makes a new fixture object for each test, so rows and ids do not carry over.
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("PL"));
        batches = std::make_unique<TMemTable>(QStringLiteral("MBATCHES"));
        lines = std::make_unique<TMemTable>(QStringLiteral("ENTRIESMEM"));
        DefineJournalMemoryTables(*batches, *lines);
        batches->CreateTable(true);
        lines->CreateTable(true);
    }
    TDatabase& Db() { return company->Db(); }
    // The defaults give a live journal row. Number, code and sums are the same in each row, so
    // only date, module, deleted flag and id can decide whether and where a row is listed.
    int AddBatch(const char* date, const char* module = "P", int deleted = 0)
    {
        Db().Execute(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED, IMPORTED, "
                           "CURRENCYID, CURRENCYRATE, TOTALSUM) values (3, 1, ?, ?, ?, 0, 2, 4.25, 10)"),
            {QLatin1String(date), QLatin1String(module), deleted});
        return int(Db().LastInsertId());
    }
    // Keeps the ids in the order the query returns them, so a comparison with the result checks
    // the sorting as well as the filter.
    QList<int> Listed(TDateTime date)
    {
        const TJournalCopyList list = JournalCopyListQuery(date);
        QList<int> ids;
        for (const auto q = OpenOwnQuery(Db(), list.Sql, list.Values); !q->Eof(); q->Next())
            ids << q->FieldByName(QStringLiteral("ID"))->AsInteger();
        return ids;
    }

    // Members are destroyed in reverse order, so both memory tables go before the company whose
    // connection is used to read them.
    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TMemTable> batches;
    std::unique_ptr<TMemTable> lines;
};

TEST_F(JournalCopyTest, TheListHoldsTheJournalsLiveTransactionsOfTheYearNewestFirst)
{
    const int onTheDay = AddBatch("2014-03-15");
    const int sameDayLater = AddBatch("2014-03-15");
    // For 15 March 2014 the list starts on 1 March 2013; this row sits on that limit and must be
    // included, while 28 February just misses it.
    const int firstDay = AddBatch("2013-03-01");
    AddBatch("2013-02-28");         // thirteen months back
    AddBatch("2014-03-16");         // after the date
    AddBatch("2014-03-10", "M");    // an invoice
    AddBatch("2014-03-10", "P", 1); // deleted
    AddBatch("2014-03-10", "P", 2);
    const int middle = AddBatch("2013-11-30");
    // Newest date first, and on the same date the higher id first, which puts sameDayLater before
    // onTheDay.
    EXPECT_EQ(Listed(EncodeDate(2014, 3, 15)), (QList<int>{sameDayLater, onTheDay, middle, firstDay}));
    EXPECT_TRUE(Listed(EncodeDate(2012, 1, 1)).isEmpty());
}

TEST_F(JournalCopyTest, TheCopyReplacesTheLinesAndTakesTheSourcesHeader)
{
    // The VAT type separates the two accounts: 3 makes a line declarable in the second copy below,
    // 0 does not.
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, VATTypeID) "
                                "values ('VAT', 'VAT', 0, 0, 0, 3), ('BANK', 'Bank', 0, 0, 0, 0)"));
    const int vat = Db().ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = 'VAT'")).toInt();
    const int bank =
        Db().ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = 'BANK'")).toInt();
    const int source = AddBatch("2014-02-10");
    // Stored out of id order: the copy follows the places.
    Db().Execute(
        QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, MEMO, DEBITCURRENCY, "
                       "CREDITCURRENCY, DEBIT, "
                       "CREDIT, PROJECTSUM, EXPENSESUM, INVENTORY, DeclarationDate, ShouldDeclared) values "
                       "(?, 1, ?, 5, 'third', 0, 30, 0, 127.5, 30, 0, 3, '2014-02-10', 1), "
                       "(?, 2, ?, 0, 'first', 10, 0, 42.5, 0, 0, 10, 1, null, 0), "
                       "(?, 3, ?, 0, 'second', 20, 0, 85, 0, 0, 0, 2, null, 1)"),
        {source, vat, source, bank, source, bank});
    const QVariantList before =
        Db().ExecuteRows(QStringLiteral("select * from ENTRIES where BATCHID = ?"), {source}).front();

    // A new transaction being created, with a document and a line of its own.
    TJournalHeader header;
    // The document belongs to the new transaction and must survive the copy, whereas the line
    // "own" must be gone afterwards.
    header.Document = QStringLiteral("D-9");
    std::vector<TJournalLine> own(1);
    own[0].Memo = QStringLiteral("own");
    WriteJournalMemory(Db(), header, own);

    TJournalCopySource from;
    from.BatchId = source;
    from.BatchCodeId = 3;
    from.CurrencyId = 2;
    from.CurrencyRate = 4.25;
    const TDateTime date = EncodeDate(2014, 3, 15);
    // The result is the number of lines copied. With the last argument false the stored
    // ShouldDeclared flags are taken over, but the declaration date is left empty.
    EXPECT_EQ(CopyJournalIntoMemory(Db(), from, date, false), 3);

    const TJournalHeader copied = ReadJournalMemoryHeader(Db());
    // An id of 0 shows that the header still stands for a new transaction and did not take over
    // the source's id.
    EXPECT_EQ(copied.Id, 0);
    EXPECT_EQ(copied.Document, QStringLiteral("D-9"));
    EXPECT_EQ(copied.BatchCodeId, 3);
    EXPECT_EQ(copied.CurrencyId, 2);
    EXPECT_DOUBLE_EQ(copied.CurrencyRate, 4.25);
    EXPECT_EQ(copied.Date, date);
    const auto rows = Db().ExecuteRows(QStringLiteral(
        "select NR, INVENTORY, BATCHID, ACCOUNTID, DIVISIONID, MEMO, DEBITCURRENCY, CREDITCURRENCY, DEBIT, "
        "CREDIT, PROJECTSUM, EXPENSESUM, DeclarationDate, ShouldDeclared, ID, FIRSTID from memory.ENTRIESMEM "
        "order by INVENTORY"));
    ASSERT_EQ(rows.size(), 3u);
    const QStringList memos = {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
    const int memoryId = Db().ExecuteScalar(QStringLiteral("select ID from memory.MBATCHES")).toInt();
    for (int i = 0; i < 3; ++i) {
        const QVariantList& r = rows[size_t(i)];
        // NR is given out again along the places: the stored NR values in this order were 2, 3 and
        // 1, and become 1, 2 and 3.
        EXPECT_EQ(r[0].toInt(), i + 1);
        EXPECT_EQ(r[1].toInt(), i + 1);
        EXPECT_EQ(r[2].toInt(), memoryId);
        EXPECT_EQ(r[5].toString(), memos[i]);
        // The source had sums here, such as 42.5 for a debit of 10 at rate 4.25; the copy clears
        // them and keeps only the currency amounts.
        EXPECT_EQ(r[8].toDouble() + r[9].toDouble() + r[10].toDouble() + r[11].toDouble(), 0) << i;
        EXPECT_TRUE(r[12].isNull()) << i;
        // A copied line must not carry the id of the stored line it came from.
        EXPECT_TRUE(r[14].isNull() || r[14].toInt() == 0) << i;
    }
    EXPECT_EQ(rows[2][3].toInt(), vat);
    EXPECT_EQ(rows[2][4].toInt(), 5);
    EXPECT_DOUBLE_EQ(rows[2][7].toDouble(), 30);
    EXPECT_DOUBLE_EQ(rows[0][6].toDouble(), 10);
    EXPECT_EQ(rows[1][13].toInt(), 1);
    EXPECT_EQ(rows[2][13].toInt(), 1);

    // In Poland the declaration follows the account on the new date.
    EXPECT_EQ(CopyJournalIntoMemory(Db(), from, date, true), 3);
    const auto declared = Db().ExecuteRows(
        QStringLiteral("select DeclarationDate, ShouldDeclared from memory.ENTRIESMEM order by INVENTORY"));
    // The first and second lines are on BANK with VAT type 0, so the second loses its stored flag
    // of 1. The third is on VAT and gets the new date, not its stored 10 February.
    EXPECT_TRUE(declared[0][0].isNull());
    EXPECT_EQ(declared[1][1].toInt(), 0);
    EXPECT_EQ(declared[2][0].toString().left(10), QStringLiteral("2014-03-15"));
    EXPECT_EQ(declared[2][1].toInt(), 1);

    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("select * from ENTRIES where BATCHID = ?"), {source}).front(),
              before);
}

} // namespace
