/*
 * Checks what OpenJournalPrintData reads back for one stored transaction, and the small rules that
 * decide what the printout shows and how its file is named. The fixture makes a temporary company
 * and a TJournalPrintRows on its database; a test stores batches, lines and splits through that
 * helper, opens the print data by batch id and compares header fields and query columns. The rules
 * test needs no company and fills its header by hand.
 */
#include "ledger/uJournalPrint.h"

#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/ledger/tJournalPrintRows.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

namespace {

class JournalPrintDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // The company has to exist first, because the rows keep a reference to its database. The
        // members are declared in the same order, so the rows are destroyed before the company.
        rows = std::make_unique<TJournalPrintRows>(company->Db());
    }
    // Reads one column of the whole result as text, so a single comparison checks values, order
    // and row count. It leaves the query at its end; the First() at the start lets the next call
    // read another column of the same query.
    static QStringList Column(TQuery& q, const char* field)
    {
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q.FieldByName(QLatin1String(field))->AsString();
        return out;
    }
    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TJournalPrintRows> rows;
};

// The header carries the editor's texts; the lines come in position order, not in the order they
// were stored, and the printed rate is the rate of the line at position 1.
TEST_F(JournalPrintDataTest, ReadsTheHeaderAndTheLinesInPositionOrder)
{
    const int batch = rows->AddBatch(17, QStringLiteral("INV-12"), EncodeDate(2014, 3, 5), rows->Usd, 0.8);
    // Position 2 is stored first and at a different rate, so reading in storage order would swap
    // the memos and give 0.75 as the first line's rate.
    rows->AddLine(batch, 2, rows->Sales, 0, 100, QStringLiteral("second"), 0.75);
    rows->AddLine(batch, 1, rows->Bank, 100, 0, QStringLiteral("first"), 0.8);

    TJournalPrintData data = OpenJournalPrintData(company->Db(), batch);
    const TJournalPrintHeader& h = data.Header;
    EXPECT_EQ(h.BatchCode, QStringLiteral("GJ"));
    EXPECT_EQ(h.BatchCodeName, QStringLiteral("General journal"));
    EXPECT_EQ(h.Nr, 17);
    EXPECT_EQ(h.Date, EncodeDate(2014, 3, 5));
    EXPECT_EQ(h.Document, QStringLiteral("INV-12"));
    EXPECT_EQ(h.CurrencyId, rows->Usd);
    EXPECT_EQ(h.CurrencyCode, QStringLiteral("USD"));
    EXPECT_DOUBLE_EQ(h.StoredRate, 0.8);
    EXPECT_DOUBLE_EQ(h.FirstLineRate, 0.8);
    EXPECT_EQ(Column(*data.Lines, "MEMO"), (QStringList{"first", "second"}));
    EXPECT_EQ(Column(*data.Lines, "ACCOUNTCODE"), (QStringList{"1010", "3000"}));
    EXPECT_EQ(Column(*data.Lines, "DIVISIONCODE"), (QStringList{"D7", "D7"}));
    // CREDIT holds the base amount: 100 at the line's own rate of 0.75 is 75.
    EXPECT_EQ(Column(*data.Lines, "CREDIT"), (QStringList{"0", "75"}));
}

// Only the journal's own splits of this transaction are printed: a split of another module under
// the same document id and a journal split of another transaction stay out.
TEST_F(JournalPrintDataTest, ReadsOnlyTheTransactionsJournalSplits)
{
    const int batch = rows->AddBatch(1, {}, EncodeDate(2014, 3, 5), rows->Eur, 1);
    const int other = rows->AddBatch(2, {}, EncodeDate(2014, 3, 5), rows->Eur, 1);
    rows->AddLine(batch, 1, rows->Sales, 0, 100, QStringLiteral("sale"));
    // This row has both module 4 and this batch. The next one differs in the module, the one after
    // in the batch.
    rows->AddSplit("SPROJECTS", batch, 4, rows->Project, 60, 1, QStringLiteral("h"), 60,
                   QStringLiteral("ours"));
    rows->AddSplit("SPROJECTS", batch, 0, rows->Project, 40, 1, {}, 40, QStringLiteral("an invoice's"));
    rows->AddSplit("SPROJECTS", other, 4, rows->Project, 100, 1, {}, 9, QStringLiteral("another's"));
    rows->AddSplit("SEXPENSES", batch, 4, rows->CostCentre, 100, 2, QStringLiteral("pcs"), 100,
                   QStringLiteral("cost"));

    TJournalPrintData data = OpenJournalPrintData(company->Db(), batch);
    EXPECT_EQ(Column(*data.Projects, "DESCRIPTION"), QStringList{"ours"});
    EXPECT_EQ(Column(*data.Projects, "DESC"), QStringList{"Harbour bridge"});
    EXPECT_EQ(Column(*data.Projects, "ACCOUNT"), QStringList{"3000"});
    EXPECT_EQ(Column(*data.Expenses, "DESC"), QStringList{"Workshop"});
    EXPECT_EQ(Column(*data.Expenses, "UNIT"), QStringList{"pcs"});
    EXPECT_DOUBLE_EQ(data.Header.FirstLineRate, 1);
}

// A transaction another workstation deleted in the meantime cannot be printed.
TEST_F(JournalPrintDataTest, RefusesATransactionThatIsNotStored)
{
    const int batch = rows->AddBatch(1, {}, EncodeDate(2014, 3, 5), rows->Eur, 1);
    // The row is deleted through a second connection to the same folder, so the company's own
    // connection learns of it only by reading.
    TDatabase second;
    second.OpenCompanyFolder(company->Folder());
    second.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {batch});
    EXPECT_THROW(OpenJournalPrintData(company->Db(), batch), EDatabaseFailure);
}

TEST(JournalPrintRules, RateCurrencyAndFileName)
{
    TJournalPrintHeader h;
    // The sign alone does not decide: -1 hides the rate as 0 does, while -0.5 shows it.
    for (const auto& [rate, shown] : std::initializer_list<std::pair<double, bool>>{
             {0, false}, {-1, false}, {1, true}, {0.8, true}, {-0.5, true}}) {
        h.StoredRate = rate;
        EXPECT_EQ(JournalPrintShowsRate(h), shown) << rate;
    }
    h.CurrencyId = 3;
    EXPECT_FALSE(JournalPrintShowsCurrency(h, 3));
    EXPECT_TRUE(JournalPrintShowsCurrency(h, 4));

    const QString caption = QStringLiteral("General Journal Transaction");
    // Separators become blanks one for one and dots stay: "../a/b:c*" gives ".. a b c ", with the
    // star's blank left before ".pdf". An empty document still keeps the " - " after the date.
    struct Case {
        const char* date;
        const char* document;
        const char* name;
    };
    // Neither the document nor a date written with "/" makes a folder.
    for (const Case& c :
         {Case{"05.03.2014", "INV-12", "/desk/General Journal Transaction 05.03.2014 - INV-12.pdf"},
          Case{"05.03.2014", "../a/b:c*", "/desk/General Journal Transaction 05.03.2014 - .. a b c .pdf"},
          Case{"05/03/2014", "A/B:1", "/desk/General Journal Transaction 05 03 2014 - A B 1.pdf"},
          Case{"05.03.2014", "", "/desk/General Journal Transaction 05.03.2014 - .pdf"}})
        EXPECT_EQ(JournalPrintFileName(QStringLiteral("/desk"), caption, QLatin1String(c.date),
                                       QLatin1String(c.document), QStringLiteral(".pdf")),
                  QLatin1String(c.name));
}

} // namespace
