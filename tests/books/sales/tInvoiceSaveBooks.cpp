// A whole invoice through the save: a new invoice with two VAT rates, a discount, rounding to 0.05, a
// cash payment and a stock line split over two projects, written with its open item, stock issue,
// splits and transaction; saved again unchanged; edited with the stock line deleted while each write
// fails in turn, until the save that returns the goods once; and edited with only one line's price
// changed, which moves that line's sum, VAT, entries and the open item and nothing else.

#include "documents/sales/uInvoiceSave.h"
#include "app/uEditLocks.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tInvoiceBooksFixture.h"
#include "tests/support/tPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The fixture holds one invoice whose numbers the three tests share: NewInvoice fills the working
// tables, SaveInvoice carries them into the books, and Edit copies the stored invoice back into
// the working tables for the next save. The context member lives through one test, so what an edit
// puts into it, such as deleted lines, stays there for the saves that follow.
class InvoiceSaveBooksTest : public InvoiceBooksTest {
public:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // inserts below would still run against a company that was not opened.
        if (IsSkipped())
            return;
        // Ten pieces worth 70 give a cost of 7 each, while the last purchase price is 6. The two
        // differ on purpose in the results: a cost of 14 for two pieces shows that the stock value
        // was used, and 12 would show the purchase price.
        article = StockArticle(10, 70, 6);
        // An item of its own: on a server the fixture's service may be number 1, the reserved "no item".
        work =
            Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, PROFITACCOUNTID) values "
                                  "('WK', 'Work', 'h', 2, ?)"),
                   {sales2});
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        context.User = QStringLiteral("anna");
        context.EuroDate = EncodeDate(2011, 1, 1);
        context.Country = QStringLiteral("EE");
        context.BaseCurrencyId = eur;
        context.ProjectMode = TProjectMode::InLines;
        // The next free invoice number. Saving the new A-17 moves it to 18, and saving the same
        // invoice again must leave it at 18.
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("17"));
    }

    // The new invoice A-17 in the working copies: 2 × 60 of the stock item at 20 % split 50/50 over
    // two projects, 3 × 10 of the service less 10 % at 9 %, rounding 0.05, 50 paid in cash.
    void NewInvoice()
    {
        PrepareInvoiceWorkingTables(Db(), true);
        const int id =
            AppendWorkingInvoiceHeader(Db(), {QStringLiteral("77"), InvoiceBooksDay, 0, eur, 0.05, {}});
        // The update has no where clause, which works because the working table holds just the one
        // header appended above. The totals are left out here, since RecalcWorkingInvoiceTotals
        // derives them from the lines at the end.
        Db().Execute(
            QStringLiteral("update memory.MINVOICES set BILLNR = 'A-17', PARTNERID = ?, CASHPAYMENT = "
                           "50, CASHID = ?, VAT_TAX_BOUND = 2, DEADLINE = '2014-05-20'"),
            {customer, cashDesk});
        const auto line = [&](int item, int type, double quantity, double price, double discount, double sum,
                              double gross, int tax, int account, const char* text, double stockPrice,
                              double projects) {
            // The key of the appended row serves three purposes: it finds the row for the update,
            // it becomes HIDENLINENO, so that sorting by that column gives the order in which the
            // lines were added, and it is returned so that splits can refer to the line.
            const int key = AppendWorkingInvoiceLine(Db(), id, 0);
            Db().Execute(
                QStringLiteral("update memory.MINVOICEDETAILS set HIDENLINENO = AUTOINC, ARTICLEID = ?, "
                               "ARTICLETYPEID = ?, QUANTITY = ?, PRICE = ?, ALERATE = ?, LSUM = ?, "
                               "LTAXSUM = ?, TAXID = ?, ACCOUNTID = ?, description = ?, itemstockprice "
                               "= ?, itemstocksum = ?, PROJECTSUM = ?, InventoryIncomplete = '-' "
                               "where AUTOINC = ?"),
                {item, type, quantity, price, discount, sum, gross, tax, account, QLatin1String(text),
                 stockPrice, stockPrice * quantity, projects, key});
            return key;
        };
        // The key is kept because the split rows below name their line by it. PROJECTSUM is 120,
        // the whole line sum, and must agree with the two shares of 60.
        goods = line(article, StockItemType, 2, 60, 0, 120, 144, vat20, sales, "Goods", 7, 120);
        // The discounted sum is 3 × 10 = 30 less 10 %, so 27, and with 9 % VAT 29.43. Stock price
        // and project sum are 0, so this line adds neither a stock issue nor split rows.
        line(work, 2, 3, 10, 10, 27, 29.43, vat9, sales2, "Work", 0, 0);
        for (const int project : {p1, p2})
            Db().Execute(
                QStringLiteral(
                    "insert into memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, "
                    "DETAILID, MODULEID, ISINVOICE, ACCOUNTID) values (50, 1, 60, 1, ?, ?, 0, 1, 0)"),
                {project, goods});
        // This has to come after both lines are in place. Their gross sums 144 and 29.43 make
        // 173.43, which the rounding step of 0.05 turns into 173.45 with a rounding of 0.02.
        RecalcWorkingInvoiceTotals(Db(), 0, 0);
    }
    // Opens a stored invoice for editing: the lock is taken first, then the stored rows are copied
    // to the working tables. The ASSERT macros return from this function only, and they need it to
    // return void; a caller goes on after a failure here, with the failure already recorded.
    void Edit(int id)
    {
        TEditLocks locks(&Db());
        ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Invoice), id, context.User));
        ASSERT_TRUE(CopyInvoiceToWorking(Db(), id, false).Found);
        // The same day that NewInvoice gave the header, so the save sees an edit in which the
        // transaction date did not move.
        context.EditStartTransDate = InvoiceBooksDay;
    }
    // Adds the open items and the INUSE table to the fixture's snapshot, so that a failed save
    // which left a trace in either of them is noticed as well.
    QStringList Books()
    {
        QStringList out = Snapshot();
        out << TableAsText(Db(), QStringLiteral("PAID"))
            << TableAsText(Db(), QStringLiteral("INUSE"), QStringLiteral("ARVE_ID"));
        return out;
    }
    // Saves with the n-th write failing for n = 1, 2, … until the save passes, each failure leaving the
    // books as they were; answers the n that passed.
    int SaveWithEachWriteFailing()
    {
        // Taken once, before the first attempt. Each failed save is compared with this same state,
        // so a remnant of attempt 1 cannot become the accepted starting point of attempt 2.
        const QStringList before = Books();
        // Every round uses the same context and the same working tables, so a failed save must
        // also leave those fit for another attempt. The bound of 200 ends the loop if no save ever
        // passes.
        for (int n = 1; n < 200; ++n) {
            TDatabase::FailNthWriteForTests(n);
            const TInvoiceSaveResult r = SaveInvoice(Db(), context);
            // Disarmed before anything else touches the database, so that the failure is confined
            // to the save and cannot strike a later write of the test.
            TDatabase::FailNthWriteForTests(0);
            if (r.Saved())
                return n;
            // EXPECT lets the loop go on to the next write after a difference, and the text names
            // the write that caused it. An ASSERT would not compile here, because the function
            // returns a value.
            EXPECT_EQ(Books(), before) << "write " << n << ": " << r.Message.toStdString();
        }
        ADD_FAILURE() << "no save passed";
        // No round answers 0, since n starts at 1, so a caller that expects a minimum number of
        // writes fails on it too.
        return 0;
    }
    QString Stock()
    {
        return RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                          {article})
            .join(QLatin1Char(';'));
    }

    TInvoiceSaveContext context;
    int article = 0, work = 0, p1 = 0, p2 = 0, goods = 0;
};

// Each test below runs twice, once on the file engine and once on the server engine, with the same
// expected texts for both.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSaveBooksTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Follows one invoice through every table it reaches, then saves it a second time without changes
// and checks that nothing is numbered, issued or split anew.
TEST_P(InvoiceSaveBooksTest, AWholeInvoiceIsStoredBalancedAndASecondSaveKeepsItsIdentities)
{
    NewInvoice();
    const TInvoiceSaveResult r = SaveInvoice(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    const int id = r.InvoiceId;
    // TAXSUM is 24 + 2.43 = 26.43. SALESPROFIT is 106, the goods' 120 less their cost of 2 × 7 =
    // 14; the work line has no stock cost and its 27 is not counted in.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select BILLNR, NR, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, SALESPROFIT, "
                                  "BATCHINFO, INVENTORYINCOMPLETE, firstline from INVOICES where ID = ?"),
                   {id}),
        QStringList{QStringLiteral("A-17|1|173.45|26.43|0.02|50|106|I - 1|-|Goods")});
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("18"));
    // The open item holds the full rounded total and the cash beside it, not the difference:
    // 173.45 with 50 paid, which leaves 123.45 owing.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select TOTALSUM, PAID, ROUNDSUM, TAXSUM from PAID where INVOICEID = ?"),
                   {id}),
        QStringList{QStringLiteral("173.45|50|0.02|26.43")});
    // Each line is its own lasting id and carries its first entry.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select DESCRIPTION, CASE WHEN FIRSTID = ID THEN 1 ELSE 0 END, CASE WHEN "
                                  "ENTRYID > 0 THEN 1 ELSE 0 END, itemstocksum, dSALESPROFIT from "
                                  "INVOICEDETAILS where INVOICEID = ? order by HIDENLINENO"),
                   {id}),
        (QStringList{QStringLiteral("Goods|1|1|14|106"), QStringLiteral("Work|1|1|0|<null>")}));
    // The lasting id of the goods line. The stock move and the split rows refer to the line by
    // this id, so the checks below use it and not the working key.
    const int goodsFirst = Db().ExecuteScalar(QStringLiteral("select FIRSTID from INVOICEDETAILS where "
                                                             "INVOICEID = ? and DESCRIPTION = 'Goods'"),
                                              {id})
                               .toInt();
    // Two of the ten pieces left at 7 each: 10 − 2 = 8 and 70 − 14 = 56.
    EXPECT_EQ(Stock(), QStringLiteral("8|56"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select DOCUMENTTYPE, DOCUMENTID, QUANTITY, LINEID from ARTICLES_OUT")),
              QStringList{QStringLiteral("MA|%1|2|%2").arg(id).arg(goodsFirst)});
    // Each project gets two rows, its half of the sales sum (60) and its half of the cost of goods
    // (−7). Y in FROMINVENTORY marks the cost row, which tells it from the sales row of the same
    // project.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select GROUPID, SUMMA, FROMINVENTORY from SPROJECTS where DETAILID = ? "
                                  "order by ID"),
                   {goodsFirst}),
        (QStringList{QStringLiteral("%1|60|<null>").arg(p1), QStringLiteral("%1|-7|Y").arg(p1),
                     QStringLiteral("%1|60|<null>").arg(p2), QStringLiteral("%1|-7|Y").arg(p2)}));
    // Entries numbered from 0, in balance.
    const QString batch = QStringLiteral("(select BATCHID from INVOICES where ID = %1)").arg(id);
    // The sums are compared in whole cents, so that binary fractions cannot upset the comparison.
    // Debit is 173.45 receivable + 50 cash + 14 cost of goods = 237.45; credit is 120 + 27 sales,
    // 24 + 2.43 VAT, 0.02 rounding, 50 off the receivable and 14 out of stock, again 237.45.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select COUNT(*), MIN(NR), MAX(NR), round(sum(DEBIT) * 100), "
                                              "round(sum(CREDIT) * 100) from ENTRIES where BATCHID = ") +
                                   batch),
              QStringList{QStringLiteral("10|0|9|23745|23745")});

    // Saved again under the edit lock: lasting ids, the open item, the transaction's number and the
    // counter stay; the goods are not issued twice.
    const QStringList firstIds = RowsAsText(
        Db(), QStringLiteral("select FIRSTID from INVOICEDETAILS where INVOICEID = ? order by FIRSTID"),
        {id});
    const QString paidId =
        RowsAsText(Db(), QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).join(',');
    Edit(id);
    const TInvoiceSaveResult again = SaveInvoice(Db(), context);
    ASSERT_TRUE(again.Saved()) << again.Message.toStdString();
    EXPECT_EQ(again.InvoiceId, id);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select FIRSTID from INVOICEDETAILS where INVOICEID = ? order by "
                                        "FIRSTID"),
                         {id}),
              firstIds);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).join(','),
              paidId);
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("18"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BATCHINFO from INVOICES where ID = ?"), {id}),
              QStringList{QStringLiteral("I - 1")});
    // One transaction remains after two saves, so the second save may replace or reuse the first
    // one but must not add another beside it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'M'")).toInt(),
              1);
    EXPECT_EQ(Stock(), QStringLiteral("8|56"));
    // Still two projects with two rows each. Eight would mean that the second save had added its
    // rows without clearing the earlier ones.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from SPROJECTS where DETAILID = ?"), {goodsFirst})
            .toInt(),
        4);
}

// The hardest case for a retry: the line is no longer in the working tables, so its goods come
// back only through what the context carries, and they must come back once although many attempts
// fail before one passes.
TEST_P(InvoiceSaveBooksTest, AnEditThatDeletesTheStockLineReturnsTheGoodsOnceWhateverWriteFails)
{
    NewInvoice();
    const TInvoiceSaveResult saved = SaveInvoice(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    const int id = saved.InvoiceId;
    Edit(id);
    // The line is found by its text, because the edit's copy was read from the stored invoice and
    // the key remembered by NewInvoice belongs to the earlier working rows.
    const int key =
        Db().ExecuteScalar(
                QStringLiteral("select AUTOINC from memory.MINVOICEDETAILS where description = 'Goods'"))
            .toInt();
    // Deleting takes the line out of the working copy and answers what the save will need to undo
    // it: the stock it had issued, and the line id of its splits if there were some. Without
    // handing both to the context, the save could not tell what to reverse.
    const TDeletedLine deleted = DeleteWorkingLine(Db(), key);
    ASSERT_TRUE(deleted.Stock.has_value());
    context.DeletedStockLines = {*deleted.Stock};
    if (deleted.SplitLineId)
        context.DeletedSplitLines = {*deleted.SplitLineId};
    // The remaining line comes to 29.43, so the 50 in cash would exceed the invoice. It is cleared
    // before the totals are worked out again.
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 0"));
    RecalcWorkingInvoiceTotals(Db(), 50, 0);
    // The answer is the number of the attempt that passed, so a value above 10 proves that at
    // least ten different writes were made to fail. A small value would mean that the save was
    // hardly tested.
    EXPECT_GT(SaveWithEachWriteFailing(), 10);
    // Back to the state before the invoice: 8 + 2 = 10 pieces and 56 + 14 = 70.
    EXPECT_EQ(Stock(), QStringLiteral("10|70"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ARTICLES_OUT")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from SPROJECTS")).toInt(), 0);
    // What is left is 27 + 2.43 = 29.43, rounded to 29.45, with nothing paid.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID where INVOICEID = ?"), {id}),
              QStringList{QStringLiteral("29.45|0")});
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICEDETAILS where INVOICEID = ?"), {id})
            .toInt(),
        1);
}

TEST_P(InvoiceSaveBooksTest, AStoredLineWithOnlyItsPriceChangedMovesItsSumVatEntriesAndOpenItemAlone)
{
    NewInvoice();
    const TInvoiceSaveResult saved = SaveInvoice(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    const int id = saved.InvoiceId;
    // What a re-save keeps or moves, by lasting identities: rows that are written again get new ids.
    const auto books = [this, id] {
        QStringList out;
        const auto add = [&](const char* sql, const QVariantList& values) {
            for (const QString& row : RowsAsText(Db(), QLatin1String(sql), values))
                out << row;
        };
        add("select BILLNR, NR, BATCHINFO, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, SALESPROFIT, "
            "INVENTORYINCOMPLETE from INVOICES where ID = ?",
            {id});
        add("select FIRSTID, DESCRIPTION, QUANTITY, PRICE, ALERATE, LSUM, LTAXSUM, TAXID, ACCOUNTID, "
            "itemstocksum, dSALESPROFIT from INVOICEDETAILS where INVOICEID = ? order by HIDENLINENO",
            {id});
        add("select ID, TOTALSUM, PAID, ROUNDSUM, TAXSUM, DEADLINE from PAID where INVOICEID = ?", {id});
        add("select e.NR, e.ACCOUNTID, e.DEBIT, e.CREDIT, e.MEMO from ENTRIES e join INVOICES i on "
            "i.BATCHID = e.BATCHID where i.ID = ? order by e.NR",
            {id});
        add("select b.BATCHCODEID, b.NR, b.DOCUMENT, b.DATE from BATCHES b join INVOICES i on i.BATCHID = "
            "b.ID where i.ID = ?",
            {id});
        add("select GROUPID, SUMMA, FROMINVENTORY from SPROJECTS order by GROUPID, SUMMA", {});
        add("select DOCUMENTTYPE, DOCUMENTID, QUANTITY, LINEID from ARTICLES_OUT", {});
        add("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?", {article});
        add("select COUNT(*) from BATCHES", {});
        out << GetUserSetting(Db(), QStringLiteral("invoice-nr"));
        return out;
    };
    const QStringList before = books();
    Edit(id);
    // The price typed into the stored service line: 3 × 17 less 10 % (45.90, VAT 9 % 4.13) instead of
    // 3 × 10 (27.00, VAT 2.43). The total 194.03 rounds to 194.05 as 173.43 rounded to 173.45.
    const int key =
        Db().ExecuteScalar(
                QStringLiteral("select AUTOINC from memory.MINVOICEDETAILS where description = 'Work'"))
            .toInt();
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set PRICE = ? where AUTOINC = ?"),
                 {PriceCellValue(QStringLiteral("17"), 3), key});
    // The line has to be recalculated before the totals, which add up the line sums. Otherwise the
    // header would be totalled from the old 29.43.
    RecalcWorkingLine(Db(), key, false);
    RecalcWorkingInvoiceTotals(Db(), 0, 0);
    // The returned number is not needed here. The function itself reports any attempt that left
    // traces, and also the case that no save passed.
    SaveWithEachWriteFailing();
    const QStringList after = books();
    // Rows are compared by their text and not by their position. A changed row thus appears in
    // both lists, with its old text in gone and its new text in came, each in the order in which
    // the lambda reads the tables.
    QStringList gone, came;
    for (const QString& row : before)
        if (!after.contains(row))
            gone << row;
    for (const QString& row : after)
        if (!before.contains(row))
            came << row;
    // The header's totals, the line, its credit, the 9 % VAT, the receivable and the open item move;
    // the other line, the cash, the rounding, the stock, the splits and the numbers stay.
    const QString work = RowsAsText(Db(),
                                    QStringLiteral("select FIRSTID from INVOICEDETAILS where INVOICEID = ? "
                                                   "and DESCRIPTION = 'Work'"),
                                    {id})
                             .join(QString());
    const QString paid =
        RowsAsText(Db(), QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).join(QString());
    // SALESPROFIT stays 106 in both header rows, as it comes from the goods line alone. Of the ten
    // entries just numbers 1, 3 and 4 move.
    EXPECT_EQ(gone,
              (QStringList{
                  QStringLiteral("A-17|1|I - 1|173.45|26.43|0.02|50|106|-"),
                  QStringLiteral("%1|Work|3|10|10|27|29.43|%2|%3|0|<null>").arg(work).arg(vat9).arg(sales2),
                  QStringLiteral("%1|173.45|50|0.02|26.43|2014-05-20").arg(paid),
                  QStringLiteral("1|%1|0|27|Work   3 h * 10,00  (Disc. - 10%)").arg(sales2),
                  QStringLiteral("3|%1|0|2.43|Mets OU - VAT 9%").arg(vat2),
                  QStringLiteral("4|%1|173.45|0|Mets OU - A-17").arg(receivable)}));
    // The line keeps its gross sum unrounded, 45.9 × 1.09 = 50.031, while the VAT entry is in
    // cents, 4.13. The header's VAT becomes 24 + 4.13 = 28.13, and the rounding is 0.02 as before,
    // so its entry does not show up.
    EXPECT_EQ(
        came,
        (QStringList{
            QStringLiteral("A-17|1|I - 1|194.05|28.13|0.02|50|106|-"),
            QStringLiteral("%1|Work|3|17|10|45.9|50.031|%2|%3|0|<null>").arg(work).arg(vat9).arg(sales2),
            QStringLiteral("%1|194.05|50|0.02|28.13|2014-05-20").arg(paid),
            QStringLiteral("1|%1|0|45.9|Work   3 h * 17,00  (Disc. - 10%)").arg(sales2),
            QStringLiteral("3|%1|0|4.13|Mets OU - VAT 9%").arg(vat2),
            QStringLiteral("4|%1|194.05|0|Mets OU - A-17").arg(receivable)}));
}

} // namespace
