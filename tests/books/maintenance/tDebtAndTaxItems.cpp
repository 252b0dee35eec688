// The debt blocks and the tax open items of the data verification, on both engines: open items
// brought in line with documents and payments, the partner report, PAID2 rebuilt from the books, and
// a failed write leaving every open item as it was.

#include "maintenance/uDebtRecalc.h"
#include "maintenance/uTaxOpenItems.h"
#include "tests/books/maintenance/tVerificationFixture.h"

namespace {

class DebtTest : public VerificationTest {};

QString Text(const QVariant& v)
{
    return v.isNull() ? QStringLiteral("<null>") : QString::number(v.toDouble());
}

} // namespace

// Each document is one case: its open item after the invoice block.
TEST_P(DebtTest, OpenItemsFollowDocumentsAndPayments)
{
    // Cash 50 and no open item: one is made with PAID 50 and the invoice's figures.
    const int cashOnly = Document("INVOICES", customer, 120, 50);
    // An open item, nothing paid, no cash: a missing PAID stays missing, 20 becomes 0.
    const int missing = Document("INVOICES", customer, 100);
    Item(missing, 0, customer, 100, QVariant());
    const int twenty = Document("INVOICES", customer, 100);
    Item(twenty, 0, customer, 100, 20);
    // 30 live + 20 archived + 10 by payment order: 60; a tax line with the item's number does not count.
    const int sixty = Document("INVOICES", customer, 100);
    const int sixtyItem = Item(sixty, 0, customer, 100, 0);
    Line(Payment(customer), sixtyItem, 30);
    Line(Payment(customer), sixtyItem, 20, QStringLiteral("I"), QStringLiteral("old"), false,
         "PAYMENTDETAILS_ARCHIVE");
    Line(Payment(customer), sixtyItem, 10, QStringLiteral("I"), QStringLiteral("order"), false,
         "BPAYMENTDETAILS");
    Line(Payment(customer), sixtyItem, 999, QStringLiteral("T"), QStringLiteral("tax"), true);
    // The total edited after posting: the open item takes it; 0.1 + 0.2 paid compares in cents.
    const int edited = Document("INVOICES", customer, 130.5);
    const int editedItem = Item(edited, 0, customer, 100, 0.3);
    Line(Payment(customer), editedItem, 0.1);
    Line(Payment(customer), editedItem, 0.2);

    EXPECT_TRUE(RecalculateDebt(Db(), TDebtKind::Invoices, Log()));

    const auto item = [this](int invoice) {
        return Db().ExecuteRows(
            QStringLiteral("select PAID, TOTALSUM, COUNT(*) from PAID where INVOICEID = ? group by "
                           "PAID, TOTALSUM"),
            {invoice});
    };
    const struct {
        int Invoice;
        const char* Paid;
        const char* Total;
    } cases[] = {{cashOnly, "50", "120"},
                 {missing, "<null>", "100"},
                 {twenty, "0", "100"},
                 {sixty, "60", "100"},
                 {edited, "0.3", "130.5"}};
    for (const auto& c : cases) {
        const auto rows = item(c.Invoice);
        ASSERT_EQ(rows.size(), 1u) << c.Invoice;
        EXPECT_EQ(Text(rows[0].value(0)), QLatin1String(c.Paid)) << c.Invoice;
        EXPECT_EQ(Text(rows[0].value(1)), QLatin1String(c.Total)) << c.Invoice;
        EXPECT_EQ(rows[0].value(2).toInt(), 1) << c.Invoice;
    }
    EXPECT_EQ(lines, QStringList{QStringLiteral(
                         "Customer debt checked: 4 open items of invoices made or corrected")});
}

// A document paid by another partner is listed once, in every mode; a bill's block also rebuilds
// nothing of PAID that it need not.
TEST_P(DebtTest, PartnerReportNamesTheOtherPayer)
{
    const int other = AddContact(QStringLiteral("Other Payer"), 0);
    const int invoice = Document("INVOICES", customer, 100, 0, 0, QStringLiteral("77"));
    const int paid = Item(invoice, 0, customer, 100, 100);
    Line(Payment(other), paid, 60);
    Line(Payment(other), paid, 40);
    const int bill = Document("BILLS", vendor, 80);
    Line(Payment(vendor), Item(0, bill, vendor, 80, 80), 80, QStringLiteral("B"));

    EXPECT_TRUE(RecalculateDebt(Db(), TDebtKind::Invoices, Log()));
    EXPECT_TRUE(RecalculateDebt(Db(), TDebtKind::Bills, Log()));
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Customer debt checked: 0 open items of invoices made or corrected"),
                         QStringLiteral("Invoice AR-77; 10.03.2014; N1; Customer is paid by  Other Payer"),
                         QStringLiteral("Vendor debt checked: 0 open items of bills made or corrected")}));
}

// The n-th write failing, for every n: the open items stay whole; then the block goes through.
TEST_P(DebtTest, AFailedWriteLeavesTheOpenItems)
{
    Document("INVOICES", customer, 120, 50);
    const int edited = Document("INVOICES", customer, 130);
    Line(Payment(customer), Item(edited, 0, customer, 100, 0), 30);
    const QStringList tables{QStringLiteral("PAID")};
    const QStringList before = Rows(tables);
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        lines.clear();
        if (RecalculateDebt(Db(), TDebtKind::Invoices, Log()))
            break;
        ASSERT_EQ(Rows(tables), before) << n;
        ASSERT_TRUE(lines.contains(QLatin1String(VerificationText::ErrorLine))) << n;
    }
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GE(n, 4); // one insert and two updates at least
    EXPECT_NE(Rows(tables), before);
}

class TaxItemsTest : public VerificationTest {
public:
    void SetUp() override
    {
        VerificationTest::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        taxAccount = AddAccount(QStringLiteral("T100"));
        board = Inserted(
            "insert into CONTACTS (Company, RELATIONTYPE, ISTAXCOLLECTOR, VACCOUNTID, Paymentterm_days) "
            "values ('Tax Board', 1, 1, ?, 20)",
            {taxAccount});
    }
    QStringList Items()
    {
        QStringList out;
        for (const QVariantList& row : Db().ExecuteRows(
                 QStringLiteral("select MODULE, PARENTID, DETAILID, TOTALSUM, PAID, DEADLINE, BILLNR, "
                                "DOCDATE, PARTNERID, ISARCHIVED "
                                "from PAID2 order by COALESCE(MODULE, ''), PARENTID, DETAILID, ID"))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.isNull() ? QStringLiteral("-") : v.toString());
            out << cells.join(u'|');
        }
        return out;
    }
    int taxAccount = 0;
    int board = 0;
};

TEST(TaxItemDueDate, NextMonthOnTheCollectorsDay)
{
    const struct {
        TDateTime Base;
        double Days;
        TDateTime Due;
    } cases[] = {
        {EncodeDate(2012, 3, 15), 20, EncodeDate(2012, 4, 20)},
        {EncodeDate(2012, 12, 31), 20, EncodeDate(2013, 1, 20)},
        {EncodeDate(2013, 1, 10), 31, EncodeDate(2013, 2, 28)},
        {EncodeDate(2012, 1, 31), 31, EncodeDate(2012, 2, 29)},
        {EncodeDate(2012, 1, 31), 29, EncodeDate(2012, 2, 29)},
        {EncodeDate(2012, 1, 5), 0, EncodeDate(2012, 2, 1)},
        {EncodeDate(2012, 1, 5), 14.5, EncodeDate(2012, 2, 14)},
        {EncodeDate(2012, 1, 5), 15.5, EncodeDate(2012, 2, 16)},
        {EncodeDate(2012, 1, 5), -3, EncodeDate(2012, 2, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaxItemDueDate(c.Base, c.Days), c.Due) << c.Days << " " << c.Base;
    EXPECT_EQ(DeclarationItemNumber(EncodeDate(2012, 12, 31)), QStringLiteral("KD-12-2012"));
    EXPECT_EQ(DeclarationItemNumber(EncodeDate(2012, 3, 31)), QStringLiteral("KD-3-2012"));
}

// Journal and declaration items, an advance payment, the payment lines counted again; the journal
// entry's item keeps its row (its id, which the payment line names) and takes the due date, number
// and date it lacked; an item without a source goes; an archived item is kept as it is; a second run
// gives the same items under the same ids.
TEST_P(TaxItemsTest, ItemsAreBuiltFromTheBooks)
{
    const int journal = Batch(QStringLiteral("P"), QStringLiteral("2012-03-15"), 1, QStringLiteral("Memo 7"));
    const int journalEntry = Entry(journal, 1, taxAccount, 0, 100, true);
    Entry(journal, 2, cash, 100, 0);
    Entry(Batch(QStringLiteral("A"), QStringLiteral("2012-03-16")), 1, taxAccount, 0, 55,
          true); // an archive's
    const int declarationBatch = Batch(QStringLiteral("D"), QStringLiteral("2012-12-31"));
    const int declarationEntry = Entry(declarationBatch, 1, taxAccount, 80, 0, true);
    const int declaration = Inserted("insert into TAXDECLARATION (BatchID, STARTDATE, ENDDATE, TaxID) values "
                                     "(?, '2012-12-01', '2012-12-31', ?)",
                                     {declarationBatch, board});
    // The old items: the journal entry's (settled by 40), one without a source, an archived one.
    const int oldJournal = Inserted("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID, "
                                    "PARTNERID) values ('P', ?, ?, 100, 40, ?)",
                                    {journal, journalEntry, board});
    const int orphan = Inserted(
        "insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID) values ('P', 999, 998, 5, 0)");
    Inserted("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID, PARTNERID, ISARCHIVED) values "
             "('P', 777, 776, 33, 33, ?, 1)",
             {board});
    const int payment = Payment(board, QStringLiteral("2012-04-18"));
    const int settling = Line(payment, oldJournal, 40, QStringLiteral("T"), QStringLiteral("tax"), true);
    const int lost = Line(payment, orphan, 5, QStringLiteral("T"), QStringLiteral("tax"), true);
    Exec("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, TAXENTRY, ACCOUNTID, DESCRIPTION) values "
         "(?, 0, 25, 1, 0, 'advance')",
         {payment});

    RebuildTaxOpenItems(Db());

    const QStringList expected{QStringLiteral("-|0|-|0|25|2012-04-18|-|2012-04-18|%1|0").arg(board),
                               QStringLiteral("D|%1|%2|-80|0|2013-01-20|KD-12-2012|2012-12-31|%3|0")
                                   .arg(declaration)
                                   .arg(declarationEntry)
                                   .arg(board),
                               QStringLiteral("P|%1|%2|100|40|2012-04-20|Memo 7|2012-03-15|%3|0")
                                   .arg(journal)
                                   .arg(journalEntry)
                                   .arg(board),
                               QStringLiteral("P|777|776|33|33|-|-|-|%1|1").arg(board)};
    // Dates come back as the engine keeps them; compare their first ten characters.
    QStringList items = Items();
    for (QString& item : items) {
        QStringList cells = item.split(u'|');
        for (QString& cell : cells)
            if (cell.size() > 10 && cell[4] == u'-' && cell[7] == u'-')
                cell.truncate(10);
        item = cells.join(u'|');
    }
    EXPECT_EQ(items, expected);
    const int newJournal =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID2 where MODULE = 'P' and PARENTID = ?"),
                           {journal})
            .toInt();
    EXPECT_EQ(newJournal, oldJournal);
    EXPECT_EQ(Scalar("select PAIDID from PAYMENTDETAILS where ID = ?", {settling}).toInt(), oldJournal);
    EXPECT_EQ(Scalar("select PAIDID from PAYMENTDETAILS where ID = ?", {lost}).toInt(), orphan);

    const QStringList once = Rows({QStringLiteral("PAID2"), QStringLiteral("PAYMENTDETAILS")});
    const TTaxItemsRebuilt again = RebuildTaxOpenItems(Db());
    EXPECT_EQ(again.Made + again.Corrected + again.Deleted, 0);
    EXPECT_EQ(Rows({QStringLiteral("PAID2"), QStringLiteral("PAYMENTDETAILS")}), once);
    EXPECT_EQ(Items().size(), expected.size());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ID from PAID2 where MODULE = 'P' and PARENTID = ?"),
                                 {journal})
                  .toInt(),
              newJournal);
    EXPECT_EQ(Scalar("select PAID from PAID2 where MODULE = 'P' and PARENTID = ?", {journal}).toDouble(), 40);
}

// The n-th write failing, for every n: PAID2 and the payment lines whole; then it goes through.
TEST_P(TaxItemsTest, AFailedWriteLeavesPaid2Whole)
{
    const int journal = Batch(QStringLiteral("P"), QStringLiteral("2012-03-15"));
    const int entry = Entry(journal, 1, taxAccount, 0, 100, true);
    const int old = Inserted("insert into PAID2 (MODULE, PARENTID, DETAILID, TOTALSUM, PAID, PARTNERID) "
                             "values ('P', ?, ?, 100, 40, ?)",
                             {journal, entry, board});
    Line(Payment(board), old, 40, QStringLiteral("T"), QStringLiteral("tax"), true);
    const QStringList tables{QStringLiteral("PAID2"), QStringLiteral("PAYMENTDETAILS"),
                             QStringLiteral("BPAYMENTDETAILS")};
    const QStringList before = Rows(tables);
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            RebuildTaxOpenItems(Db());
            break;
        } catch (const EDatabaseError&) {
            ASSERT_EQ(Rows(tables), before) << n;
        }
    }
    TDatabase::FailNthWriteForTests(0);
    EXPECT_GE(n, 2); // the item keeps its row: only what it lacks is written
    EXPECT_EQ(Scalar("select PAID from PAID2").toDouble(), 40);
    EXPECT_EQ(Scalar("select ID from PAID2").toInt(), old);
}

INSTANTIATE_TEST_SUITE_P(Engines, DebtTest, ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server),
                         CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, TaxItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
