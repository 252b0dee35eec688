/*
 * Checks how a partner's earlier invoices and bills are listed and how a document's lines are
 * loaded for a copy, with their quantities kept, negated or set to zero. The database tests share
 * a fixture that inserts rows straight into the company's tables, keeps the new ids and compares
 * them with what the functions under test read back. Each of those tests runs once per engine, so
 * sorting and NULL handling have to agree on both. The start of the list's window is plain date
 * arithmetic and is tested without a database.
 */
#include "documents/sales/uDocumentCopy.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DocumentCopyListStart, IsTheFirstOfTheMonthAYearBefore)
{
    // The day of the month is dropped, so 29 February 2016 gives 1 February 2015 and never needs a
    // 29th in a common year. The last case adds 0.75 of a day (18:00) to show that a time part
    // does not shift the result.
    const struct {
        TDateTime Date;
        TDateTime Start;
    } cases[] = {
        {EncodeDate(2014, 3, 15), EncodeDate(2013, 3, 1)},
        {EncodeDate(2014, 3, 1), EncodeDate(2013, 3, 1)},
        {EncodeDate(2014, 1, 1), EncodeDate(2013, 1, 1)},
        {EncodeDate(2014, 12, 31), EncodeDate(2013, 12, 1)},
        {EncodeDate(2016, 2, 29), EncodeDate(2015, 2, 1)},
        {EncodeDate(2014, 3, 15) + 0.75, EncodeDate(2013, 3, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DocumentCopyListStart(c.Date), c.Start) << DateToIsoText(c.Date).toStdString();
}

// One customer's invoices and bills around the window of 2014-03-15, another customer's inside it.
class DocumentCopyTest : public EngineCompanyTest {
protected:
    // Sets DOCDATE and TRANSDATE to the same day, so these tests do not tell which of the two the
    // list filters on. The fixed sums, division, currency, fine and rate are the values the list
    // test reads back; change them in both places.
    int Invoice(int partner, const char* date, const char* number, int eCondition = 0)
    {
        Db().Execute(
            QStringLiteral("insert into INVOICES (PARTNERID, DOCDATE, TRANSDATE, BILLNR, TOTALSUM, "
                           "DIVISIONID, CURRENCYID, FINE, CURRENCYRATE, firstline, ECONDITION, ISDELETED) "
                           "values (?, ?, ?, ?, 12.5, 3, 2, 0.5, 1.25, 'first', ?, 0)"),
            {partner, QLatin1String(date), QLatin1String(date), QLatin1String(number), eCondition});
        // Has to be read right after the insert, before another one replaces it.
        return int(Db().LastInsertId());
    }
    // Unlike Invoice, names no ECONDITION column, in line with the check that the bill query does
    // not mention it either.
    int Bill(int partner, const char* date, const char* number)
    {
        Db().Execute(QStringLiteral("insert into BILLS (PARTNERID, DOCDATE, TRANSDATE, BILLNR, TOTALSUM, "
                                    "DIVISIONID, CURRENCYID, FINE, CURRENCYRATE, firstline, ISDELETED) "
                                    "values (?, ?, ?, ?, 7, 1, 1, 0, 1, 'bill', 0)"),
                     {partner, QLatin1String(date), QLatin1String(date), QLatin1String(number)});
        return int(Db().LastInsertId());
    }
    // Reduces the rows to their ids in the order returned, so that one comparison covers both the
    // filter and the sorting.
    std::vector<int> Ids(TDocumentCopyMode mode, int partner, TDateTime date)
    {
        std::vector<int> ids;
        for (const TDocumentCopyRow& r : DocumentCopyRows(Db(), mode, partner, date))
            ids.push_back(r.Id);
        return ids;
    }
    // Bare partner numbers: the tests here add no contact rows for them.
    const int customer = 7, other = 8;
};

// For 2014-03-15 the window runs from 2013-03-01 to the date itself, both ends included. The rows
// dated 2013-02-28 and 2014-03-16 lie one day outside it.
TEST_P(DocumentCopyTest, ListsThePartnersDocumentsOfTwelveMonthsNewestFirst)
{
    Invoice(customer, "2013-02-28", "before");
    const int boundary = Invoice(customer, "2013-03-01", "boundary");
    // Two invoices of one day settle the tie: the one stored later, with the higher id, is listed
    // first.
    const int sameDayLow = Invoice(customer, "2013-06-10", "low");
    const int sameDayHigh = Invoice(customer, "2013-06-10", "high", 1);
    const int onDate = Invoice(customer, "2014-03-15", "on date");
    Invoice(customer, "2014-03-16", "after");
    Invoice(other, "2014-01-01", "other");
    const int bill = Bill(customer, "2014-02-01", "B-1");
    Bill(customer, "2013-02-28", "B-0");

    const TDateTime date = EncodeDate(2014, 3, 15);
    EXPECT_EQ(Ids(TDocumentCopyMode::Invoice, customer, date),
              (std::vector<int>{onDate, sameDayHigh, sameDayLow, boundary}));
    EXPECT_EQ(Ids(TDocumentCopyMode::Bill, customer, date), std::vector<int>{bill});
    // A partner without documents in the range lists nothing.
    EXPECT_TRUE(Ids(TDocumentCopyMode::Invoice, other, EncodeDate(2013, 12, 31)).empty());

    const std::vector<TDocumentCopyRow> rows =
        DocumentCopyRows(Db(), TDocumentCopyMode::Invoice, customer, date);
    // Stops the test here if the count is wrong, since rows[1] below would otherwise read past the
    // end.
    ASSERT_EQ(rows.size(), 4u);
    // The second newest row is "high", the one invoice stored with an ECONDITION of 1, so a field
    // left at zero would show.
    const TDocumentCopyRow& r = rows[1];
    EXPECT_EQ(r.DocDate, EncodeDate(2013, 6, 10));
    EXPECT_EQ(r.Number, QStringLiteral("high"));
    EXPECT_DOUBLE_EQ(r.TotalSum, 12.5);
    EXPECT_EQ(r.DivisionId, 3);
    EXPECT_EQ(r.CurrencyId, 2);
    EXPECT_DOUBLE_EQ(r.Fine, 0.5);
    EXPECT_DOUBLE_EQ(r.CurrencyRate, 1.25);
    EXPECT_EQ(r.FirstLine, QStringLiteral("first"));
    EXPECT_EQ(r.ECondition, 1);

    // The partner and the dates are bound values, never statement text.
    const TDocumentCopyList list = DocumentCopyListQuery(TDocumentCopyMode::Bill, customer, date);
    EXPECT_FALSE(list.Sql.contains(QLatin1String("2014")));
    EXPECT_FALSE(list.Sql.contains(QLatin1String("ECONDITION")));
    // The order of the values must follow the placeholders: partner, first day, last day. The
    // dates are bound as ISO text.
    EXPECT_EQ(list.Values,
              (QVariantList{customer, QStringLiteral("2013-03-01"), QStringLiteral("2014-03-15")}));
}

TEST_P(DocumentCopyTest, OnlyStockItemLinesRefuseACreditInvoice)
{
    const int stock = Invoice(customer, "2014-03-01", "S");
    const int services = Invoice(customer, "2014-03-02", "V");
    const int empty = Invoice(customer, "2014-03-03", "E");
    // The invoice "S" gets article types 2 and 1, "V" gets 2, NULL and 3, and "E" gets no lines. A
    // single line of type 1 is enough for true; a NULL type does not count as stock.
    Db().Execute(
        QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLETYPEID) values (?, 2), (?, 1), "
                       "(?, 2), (?, NULL), (?, 3)"),
        {stock, stock, services, services, services});
    EXPECT_TRUE(InvoiceHasStockLines(Db(), stock));
    EXPECT_FALSE(InvoiceHasStockLines(Db(), services));
    EXPECT_FALSE(InvoiceHasStockLines(Db(), empty));
}

TEST_P(DocumentCopyTest, CopiedLinesKeepTheSourcesOrderWithTheirQuantitiesAsAsked)
{
    const int invoice = Invoice(customer, "2014-03-01", "A-1");
    // Stored out of their places; one line without a place, one of no quantity.
    Db().Execute(
        QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, "
                       "TAXID, ACCOUNTID, DIVISIONID, ARTICLETYPEID, HIDENLINENO, ALERATE, LSUM, "
                       "LTAXSUM, PROJECTSUM, EXPENSESUM) values "
                       "(?, 11, 'third', 3, 30, 4, 40, 5, 2, 3, 0.5, 90, 18, 90, 0), "
                       "(?, 12, 'first', 1.5, 10, 4, 41, 5, 2, 1, 0, 15, 3, 0, 15), "
                       "(?, 13, 'second', 0, 20, 4, 42, 5, 2, 2, 0, 0, 0, 0, 0), "
                       "(?, 14, 'unplaced', 2, 5, 4, 43, 5, 2, NULL, 0, 10, 2, 0, 0)"),
        {invoice, invoice, invoice, invoice});
    // Sorted by HIDENLINENO, with the line whose place is NULL ahead of place 1 on both engines.
    const QStringList order{QStringLiteral("unplaced"), QStringLiteral("first"), QStringLiteral("second"),
                            QStringLiteral("third")};
    // Expected holds the quantities in the sorted order above, not in the order of the insert.
    // Credit turns 1.5 into -1.5; without Quantities each line gets 0, whatever Credit says.
    const struct {
        bool Credit;
        bool Quantities;
        double Expected[4];
    } cases[] = {
        {false, true, {2, 1.5, 0, 3}},
        {true, true, {-2, -1.5, 0, -3}},
        {true, false, {0, 0, 0, 0}},
        {false, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<TDocumentCopyLine> lines =
            LoadDocumentCopyLines(Db(), TDocumentCopyMode::Invoice, invoice, c.Credit, c.Quantities);
        ASSERT_EQ(lines.size(), 4u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Description, order[int(i)]) << c.Credit << c.Quantities;
            EXPECT_DOUBLE_EQ(lines[i].Quantity, c.Expected[i]) << c.Credit << c.Quantities << i;
            // Negating a quantity of 0 gives -0.0, which compares equal to 0 and would pass the
            // check above, so the sign bit is tested on its own.
            EXPECT_FALSE(std::signbit(lines[i].Quantity) && lines[i].Quantity == 0) << "no -0 in line " << i;
        }
    }
    // The line in place 3 comes last. Credit changes the sign of its quantity alone: the price
    // stays 30.
    const TDocumentCopyLine third =
        LoadDocumentCopyLines(Db(), TDocumentCopyMode::Invoice, invoice, true, true).back();
    EXPECT_EQ(third.ArticleId, 11);
    EXPECT_DOUBLE_EQ(third.Price, 30);
    EXPECT_EQ(third.TaxId, 4);
    EXPECT_EQ(third.AccountId, 40);
    EXPECT_EQ(third.DivisionId, 5);
    EXPECT_EQ(third.ArticleTypeId, 2);
    EXPECT_EQ(third.HidenLineNo, 3);
    EXPECT_DOUBLE_EQ(third.AleRate, 0.5);

    // A bill's lines come from its own table, in their places too.
    const int bill = Bill(customer, "2014-03-01", "B-1");
    Db().Execute(QStringLiteral("insert into BILLDETAILS (BILLID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, "
                                "HIDENLINENO) values (?, 21, 'b2', 4, 1, 2), (?, 22, 'b1', 5, 2, 1)"),
                 {bill, bill});
    const std::vector<TDocumentCopyLine> billLines =
        LoadDocumentCopyLines(Db(), TDocumentCopyMode::Bill, bill, false, true);
    ASSERT_EQ(billLines.size(), 2u);
    EXPECT_EQ(billLines[0].Description, QStringLiteral("b1"));
    EXPECT_DOUBLE_EQ(billLines[0].Quantity, 5);
    // The insert above gives no ALERATE, and the line reads as 0.
    EXPECT_DOUBLE_EQ(billLines[0].AleRate, 0);
    // An id with no lines gives an empty list, not an exception.
    EXPECT_TRUE(LoadDocumentCopyLines(Db(), TDocumentCopyMode::Bill, invoice + 1000, false, true).empty());
}

TEST_P(DocumentCopyTest, TheQuantitiesBoxIsRememberedAsXOrDash)
{
    // With nothing stored yet the answer is false.
    EXPECT_FALSE(ReadIncludeQuantities(Db()));
    WriteIncludeQuantities(Db(), true);
    EXPECT_TRUE(ReadIncludeQuantities(Db()));
    // Reads the stored text itself, because a round trip through the two functions would pass with
    // any pair of markers. The second write has to replace the first under the same name.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                                 {QLatin1String(IncludeQuantitiesSetting)})
                  .toString(),
              QStringLiteral("X"));
    WriteIncludeQuantities(Db(), false);
    EXPECT_FALSE(ReadIncludeQuantities(Db()));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                                 {QLatin1String(IncludeQuantitiesSetting)})
                  .toString(),
              QStringLiteral("-"));
}

// Runs the fixture's tests on both engines; the plain TEST above runs once.
INSTANTIATE_TEST_SUITE_P(Engines, DocumentCopyTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
