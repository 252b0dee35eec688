/*
 * Runs the in-memory working copy of an invoice through its whole life, mostly on a file company
 * and a server company alike. The fixture stores one invoice with awkward lines; a test then
 * either appends a new working header and lines or copies the stored invoice, and compares table
 * rows as text. An edit start joins the document lock, the renumbering of stored lines and the
 * copy, so its tests also watch INUSE and the stored rows. Failing writes come from one static
 * switch on TDatabase, which has to go back to 0 before the rows are read again.
 */
#include "documents/sales/uInvoiceWorking.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "app/uEditLocks.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Carries a time of day on purpose: a new header must store only the date 2014-05-06. The lock
// test also counts its seconds from here, as fractions of a day.
const TDateTime InvoiceWorkingT0 = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0);

// Relabels the clock fields as UTC without shifting them, so 13:45:12 stays 13:45:12 whatever the
// time zone of the machine running the test.
QDateTime InvoiceWorkingUtc(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return QDateTime(DateToQDate(t), QTime(h, m, s, ms), Qt::UTC);
}

// A stored invoice with three lines: a stock line whose issue is incomplete ('X'), a service line
// allocated to projects, and a line of an item deleted from the register that has one stock issue.
class InvoiceWorkingTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // inserts below would run with no company prepared.
        if (IsSkipped())
            return;
        PrepareInvoiceWorkingTables(Db(), true);
        // The average price 4 (400 / 100) differs from the last purchase price 5 and from the 3.5
        // stored on the invoice line, so a test can tell which of the three a repricing took.
        stock =
            Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, STOCKQUANTITY, "
                                  "STOCKPRICE, STOCKTOTAL, LASTPURCHASEPRICE) "
                                  "values ('ST', 'Stock', 'pcs', 1, 2, 100, 4, 400, 5)"));
        service = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID) "
                                        "values ('SV', 'Service', 'h', 2)"));
        invoice =
            Insert(QStringLiteral("insert into INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                  "CASHPAYMENT, MODELTOTAL, ISDELETED, CASHID) "
                                  "values ('A-7', '2014-05-06', '2014-05-06', 1, 120, 0, ?, 0, 1)"),
                   {true});
        // Line positions with a gap and a hole: 2, 5, none.
        Insert(
            QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, FIRSTID, "
                           "INVENTORYINCOMPLETE, ARTICLETYPEID, itemstockprice, itemstocksum, HIDENLINENO) "
                           "values (?, ?, 3, 10, 501, 'X', 1, 3.5, 10.5, 2)"),
            {invoice, stock});
        // PROJECTSUM is set while EXPENSESUM is NULL: the copy has to see a project allocation in
        // the lines and turn the NULL into 0.
        Insert(QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, FIRSTID, "
                              "ARTICLETYPEID, PROJECTSUM, EXPENSESUM, HIDENLINENO) "
                              "values (?, ?, 1, 50, 502, 2, 50, NULL, 5)"),
               {invoice, service});
        // Article 999 has no row in ARTICLES, and the line has neither an ARTICLETYPEID nor a
        // position. The copy must therefore find the type elsewhere and put the line somewhere in
        // the order; it is expected first.
        Insert(QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, FIRSTID, "
                              "INVENTORYINCOMPLETE) values (?, 999, 2, 5, 503, '-')"),
               {invoice});
        // The issue points at the line through its FIRSTID 503, not through its ID. It is the one
        // trace from which the copy can tell that the deleted article was a stock item.
        Insert(
            QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, QUANTITY, LINEID) "
                           "values (999, 'MA', ?, 2, 503)"),
            {invoice});
        Insert(
            QStringLiteral("insert into PAID (INVOICEID, TOTALSUM, PAID, PARTNERID) values (?, 120, 100, 1)"),
            {invoice});
    }

    // Returns the id of the row just written, which is why LastInsertId is read straight after the
    // statement on the same connection. Callers that need no id ignore it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Takes the columns that a copy reprices or fills in on the working side, so an equal result
    // before and after proves that nothing leaked back into the stored lines. HIDENLINENO is not
    // among them: a renumbering does not show here.
    QStringList Stored()
    {
        return RowsAsText(Db(),
                          QStringLiteral("select ID, INVENTORYINCOMPLETE, itemstockprice, "
                                         "itemstocksum, ARTICLETYPEID from INVOICEDETAILS order by ID"));
    }

    int stock = 0, service = 0, invoice = 0;
};

// Runs each TEST_P of this fixture once per engine. The plain TEST of the temporary id needs no
// database and runs once.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceWorkingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceWorkingTest, PreparingCreatesTheTablesOnceAndEmptiesThem)
{
    EXPECT_TRUE(Db().TableExists(QStringLiteral("memory.MINVOICEDETAILS")));
    // SetUp has already prepared the tables. The name is matched by part and without regard to
    // case, so the check does not depend on how an engine spells index names.
    EXPECT_EQ(Db().IndexNames(QStringLiteral("memory.MINVOICEDETAILS"))
                  .filter(QStringLiteral("InvoiceIdx"), Qt::CaseInsensitive)
                  .size(),
              1);
    const int id =
        AppendWorkingInvoiceHeader(Db(), {QStringLiteral("42"), InvoiceWorkingT0, 0, 1, 0, QString()});
    AppendWorkingInvoiceLine(Db(), id, 1);
    // With this row each of the three tables holds one, so the emptying below is proven for each
    // of them and not just for the lines.
    Db().Execute(QStringLiteral("insert into memory.MINVOICEPAID (INVOICEID) values (?)"), {id});
    // The second argument decides about existing rows: false leaves them, true deletes them. The
    // line appended above must survive this call and be gone after the next.
    PrepareInvoiceWorkingTables(Db(), false); // found, kept
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MINVOICEDETAILS")).toInt(), 1);
    PrepareInvoiceWorkingTables(Db(), true);
    for (const char* table : {"MINVOICES", "MINVOICEDETAILS", "MINVOICEPAID"})
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.%1").arg(QLatin1String(table)))
                .toInt(),
            0)
            << table;
}

// The last nine digits are kept, so 1234567890123456 gives 890123456, and nine digits always fit a
// 32-bit int. The minus sign keeps the id apart from the positive ids of stored invoices. A number
// that comes to 0, or an empty one, gives -1, because 0 is the header id of a copy made as a new
// document.
TEST(InvoiceTemporaryId, MinusTheMachineNumberOfAtMostNineDigits)
{
    const std::pair<const char*, int> cases[] = {{"1234567890123456", -890123456},
                                                 {"123456789", -123456789},
                                                 {"1234567890", -234567890},
                                                 {"42", -42},
                                                 {"0", -1},
                                                 {"", -1},
                                                 {"000000000000000", -1}};
    for (const auto& [machine, id] : cases)
        EXPECT_EQ(NewTemporaryId(QLatin1String(machine)), id) << machine;
}

TEST_P(InvoiceWorkingTest, ANewHeaderAndLineTakeTheirDefaults)
{
    // Both settings are cleared first so that a row the company already had cannot decide the
    // result. 'invoice-nr' stays absent, and the expected BILLNR is then 0.
    Db().Execute(
        QStringLiteral("delete from USERSETTINGS where NAME in ('company-invoiceuser', 'invoice-nr')"));
    Db().Execute(
        QStringLiteral("insert into USERSETTINGS (NAME, VALUE) values ('company-invoiceuser', 'Sales')"));
    // Expected is user, division and bill number. "Administrator" and an empty user are replaced
    // by the company's invoice user, while "anna" stays; division 0 becomes 1, while 4 stays.
    struct Case {
        const char* User;
        int Division;
        const char* Expected;
    };
    for (const Case& c :
         {Case{"Administrator", 0, "Sales|1|0"}, Case{"", 0, "Sales|1|0"}, Case{"anna", 4, "anna|4|0"}}) {
        SCOPED_TRACE(c.User);
        // Every pass makes a header with the same id -77, and the comparison expects exactly one
        // row, so the header of the pass before has to go.
        PrepareInvoiceWorkingTables(Db(), true);
        const int id = AppendWorkingInvoiceHeader(
            Db(), {QStringLiteral("77"), InvoiceWorkingT0, c.Division, 2, 0.05, QLatin1String(c.User)});
        EXPECT_EQ(id, -77);
        EXPECT_EQ(
            RowsAsText(Db(), QStringLiteral("select USERNAME, DIVISIONID, BILLNR from memory.MINVOICES")),
            QStringList{QLatin1String(c.Expected)});
    }
    // This is the header of the last pass. UNIQUEID keeps the machine number as given, 77, while
    // ID is its negative; the time of day is gone from DOCDATE.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select ID, UNIQUEID, DOCDATE, CURRENCYID, CURRENCYRATE, ROUND, "
                                        "CASHID, TOTALSUM from memory.MINVOICES")),
        QStringList{QStringLiteral("-77|77|2014-05-06|2|1|0.05|1|0")});
    // The returned key is the line's AUTOINC. ID and FIRSTID are still 0 on a new line and could
    // not tell two new lines apart.
    const int key = AppendWorkingInvoiceLine(Db(), -77, 1);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select ID, FIRSTID, QUANTITY, PRICE, INVOICEID, ARTICLEID, TAXID, ACCOUNTID "
                             "from memory.MINVOICEDETAILS where AUTOINC = ?"),
                         {key}),
              QStringList{QStringLiteral("0|0|1|0|-77|1|<null>|<null>")});
}

TEST_P(InvoiceWorkingTest, EditCopiesTheInvoiceAndPricesIncompleteStockLinesAgain)
{
    // The working stock line must hold both states: the new price 4 and total 3 * 4 = 12 in the
    // working columns, and the stored 3.5, 3 and 10.5 with the old 'X' in the Original_ and Oli
    // columns. The stored rows themselves must equal this snapshot after the copy.
    const QStringList before = Stored();
    const TInvoiceEditCopy copy = CopyInvoiceToWorking(Db(), invoice, false);
    ASSERT_TRUE(copy.Found);
    EXPECT_TRUE(copy.RateLocked);
    EXPECT_TRUE(copy.GrossEntry);
    EXPECT_EQ(copy.ProjectMode, TProjectMode::InLines);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID, BILLNR, TOTALSUM from memory.MINVOICES")),
              QStringList{QStringLiteral("%1|A-7|120").arg(invoice)});
    EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("select modeltotal from memory.MINVOICES")).toBool());
    // In line order (the line without a position first). The stock line: 'X' became 'C' at the average price
    // of the 3 needed (4), total 12; the others keep their stored state. The deleted item's line is a stock
    // item by its one issue.
    EXPECT_EQ(RowsAsText(
                  Db(), QStringLiteral("select INVOICEID, REALID, unit, InventoryIncomplete, itemstockprice, "
                                       "itemstocksum, Original_price, Original_quantity, Original_total, "
                                       "vanaartikkel, OliInventoryIncomplete, ARTICLETYPEID, PROJECTSUM, "
                                       "EXPENSESUM from memory.MINVOICEDETAILS order by AUTOINC")),
              (QStringList{
                  QStringLiteral("%1|503|<null>|-|<null>|<null>|<null>|2|<null>|X|-|1|0|0").arg(invoice),
                  QStringLiteral("%1|501|pcs|C|4|12|3.5|3|10.5|X|X|1|0|0").arg(invoice),
                  QStringLiteral("%1|502|h|<null>|<null>|<null>|<null>|1|<null>|X|-|2|50|0").arg(invoice)}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select INVOICEID, TOTALSUM, PAID from memory.MINVOICEPAID")),
              QStringList{QStringLiteral("%1|120|100").arg(invoice)});
    EXPECT_EQ(Stored(), before);

    // A copy as a new document has the header id 0.
    EXPECT_EQ(CopyInvoiceToWorking(Db(), invoice, true).HeaderId, 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ID from memory.MINVOICES")).toInt(), 0);
    // The service line still has its PROJECTSUM of 50, so this shows that a project in the header
    // takes precedence over allocations in the lines.
    Db().Execute(QStringLiteral("update INVOICES set PROJECTID = 3"));
    EXPECT_EQ(CopyInvoiceToWorking(Db(), invoice, false).ProjectMode, TProjectMode::InHeader);
    // The invoice was the last one inserted, so the next id belongs to no document.
    EXPECT_FALSE(CopyInvoiceToWorking(Db(), invoice + 1, false).Found);
}

// Gaps in the stored positions are closed before the copy; a failing write leaves them as they were.
TEST_P(InvoiceWorkingTest, StoredLinePositionsAreRenumberedAsAWhole)
{
    const QString sql = QStringLiteral("select HIDENLINENO from INVOICEDETAILS order by ID");
    const QStringList before = RowsAsText(Db(), sql);
    for (int failing = 1; failing <= 3; ++failing) {
        TDatabase::FailNthWriteForTests(failing);
        EXPECT_THROW(RenumberStoredInvoiceLines(Db(), invoice), EEngineError) << failing;
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(RowsAsText(Db(), sql), before);
    }
    RenumberStoredInvoiceLines(Db(), invoice);
    // By position, the line without one first: 503, 501, 502.
    EXPECT_EQ(RowsAsText(Db(), sql),
              (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}));
    // Armed to fail at the very first write: a renumbering that wrote anything at all would throw
    // here and fail the test.
    TDatabase::FailNthWriteForTests(1);
    RenumberStoredInvoiceLines(Db(), invoice); // dense: nothing written
    TDatabase::FailNthWriteForTests(0);
}

// Two workstations start editing one invoice: the second is refused while the first refreshes its
// lock, takes it over 45 s (not 44 s) after the last refresh, and the first one's Cancel then keeps
// the second one's lock.
TEST_P(InvoiceWorkingTest, ASecondWorkstationIsRefusedThenTakesOverAnAbandonedEdit)
{
    TDatabase other;
    company->Connect(other);
    // Both locks read this variable by reference through their Clock, so assigning to it moves the
    // time for both workstations at once and no test has to wait.
    TDateTime now = InvoiceWorkingT0;
    QStringList messages;
    // Each call gives a separate lock on the given connection. The clock and the message list are
    // shared by reference and must outlive the locks.
    const auto lockOf = [&](TDatabase& db) {
        auto lock = std::make_unique<TDocumentLock>(QLatin1String(LockKind::Invoice), &db);
        lock->Locks.Clock = [&now] { return InvoiceWorkingUtc(now); };
        lock->ShowMessage = [&messages](const QString& text) { messages << text; };
        return lock;
    };
    auto first = lockOf(Db());
    auto second = lockOf(other);
    ASSERT_EQ(StartInvoiceEdit(Db(), *first, invoice, QStringLiteral("mari")).Outcome,
              TInvoiceEditOutcome::Started);
    // The first lock was last refreshed by its start at T0, so 44 seconds on it still counts as
    // held.
    now = InvoiceWorkingT0 + 44 / 86400.0;
    EXPECT_EQ(StartInvoiceEdit(other, *second, invoice, QStringLiteral("jaan")).Outcome,
              TInvoiceEditOutcome::Locked);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (mari) is already editing selected document")});
    // Exactly 45 seconds is already enough to take over: the limit itself counts as abandoned.
    now = InvoiceWorkingT0 + 45 / 86400.0;
    EXPECT_EQ(StartInvoiceEdit(other, *second, invoice, QStringLiteral("jaan")).Outcome,
              TInvoiceEditOutcome::Started);
    // The first workstation no longer owns the row, so its release must leave jaan's entry in
    // INUSE. Only the second release, by the owner, empties the table.
    first->Release();
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select USER_ID from INUSE where TUNNUS = 'INVOICE' and ARVE_ID = ?"),
                         {invoice}),
              QStringList{QStringLiteral("jaan")});
    second->Release();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);

    // An invoice deleted meanwhile: no lock is taken.
    Db().Execute(QStringLiteral("delete from INVOICES"));
    // The released lock object is used again here, so a lock can start another edit after Release.
    // The outcome must be Deleted, with nothing held.
    EXPECT_EQ(StartInvoiceEdit(Db(), *first, invoice, QStringLiteral("mari")).Outcome,
              TInvoiceEditOutcome::Deleted);
    EXPECT_FALSE(first->Locked());
}

// A failure anywhere in the start (the lock, the renumbering, the copy) leaves no lock behind and
// the stored invoice as it was; the start then succeeds once nothing fails.
TEST_P(InvoiceWorkingTest, AFailedEditStartLetsTheLockGo)
{
    // One lock object serves every attempt, so state left in it by a failed start would show in
    // the next one.
    TDocumentLock lock(QLatin1String(LockKind::Invoice), &Db());
    const QStringList stored = Stored();
    int failing = 1;
    // Each pass lets one more write succeed before the failure, until a start needs fewer writes
    // than that and leaves the loop by the break. The bound 60 only stops an endless run; reaching
    // it means no start succeeded, and the Locked check at the end then fails.
    for (; failing < 60; ++failing) {
        SCOPED_TRACE(failing);
        TDatabase::FailNthWriteForTests(failing);
        try {
            StartInvoiceEdit(Db(), lock, invoice, QStringLiteral("mari"));
            // A start that succeeds never reached the armed write, so the switch is still set and
            // would hit a later write.
            TDatabase::FailNthWriteForTests(0);
            break;
        } catch (const EDatabaseError&) {
            TDatabase::FailNthWriteForTests(0);
        }
        EXPECT_FALSE(lock.Locked());
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
        EXPECT_EQ(Stored(), stored);
    }
    // The counter is one more than the number of failed starts, so more than 3 means that at least
    // three different writes were made to fail.
    EXPECT_GT(failing, 3);
    EXPECT_TRUE(lock.Locked());
}

// The totals of an edited invoice from its working lines: VAT per rate, rounding to the step, the
// open item added; a total that cannot be computed raises and leaves the working header as it was.
TEST_P(InvoiceWorkingTest, TheWorkingTotalsComeFromTheWorkingLines)
{
    const int twenty =
        Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID) values ('20', 20, 1)"));
    const int id =
        AppendWorkingInvoiceHeader(Db(), {QStringLiteral("5"), InvoiceWorkingT0, 0, 1, 0.05, QString()});
    // CASHPAYMENT starts as NULL to show that the totals treat it as 0 and write 0 back.
    Db().Execute(QStringLiteral("update memory.MINVOICES set VAT_TAX_BOUND = 2, CASHPAYMENT = NULL"));
    // The line grosses are 0.024, 0.024 and 12.024, which add up to 12.072 and would give a VAT of
    // 2.03. Taking 20 % of the summed net 10.04 gives 2.008, so 2.01: the two ways differ by a
    // cent, and the test tells them apart.
    for (double net : {0.02, 0.02, 10.0}) {
        const int key = AppendWorkingInvoiceLine(Db(), id, 1);
        Db().Execute(
            QStringLiteral(
                "update memory.MINVOICEDETAILS set TAXID = ?, LSUM = ?, LTAXSUM = ? where AUTOINC = ?"),
            {twenty, net, net * 1.2 + (net == 10.0 ? 0.024 : 0), key});
    }
    const TInvoiceTotals totals = RecalcWorkingInvoiceTotals(Db(), 0, 0);
    EXPECT_DOUBLE_EQ(totals.NetSum, 10.04);
    EXPECT_DOUBLE_EQ(totals.TaxSum, 2.01); // 20 % of the net 10.04 of the one rate
    // 10.04 + 2.01 is 12.05 already: no rounding amount (the total is net + VAT + rounding amount).
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select TAXSUM, ROUNDSUM, TOTALSUM, CASHPAYMENT from memory.MINVOICES")),
              QStringList{QStringLiteral("2.01|0|12.05|0")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select INVOICEID, PAID from memory.MINVOICEPAID")),
              QStringList{QStringLiteral("%1|0").arg(id)});

    // 1e300 is still a finite number, and so is the sum of the three lines. The calculation has to
    // raise all the same, before it writes anything to the header, which must still show the
    // totals of the run above.
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set LSUM = 1e300, LTAXSUM = 1e300"));
    EXPECT_THROW(RecalcWorkingInvoiceTotals(Db(), 0, 0), EInvalidOp);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TAXSUM, ROUNDSUM, TOTALSUM from memory.MINVOICES")),
              QStringList{QStringLiteral("2.01|0|12.05")});
}

// The working totals of lines typed gross keep the gross typed (two lines of 10.00 at 20 % were
// stored as 19.99), and a credit invoice of the same goods negated totals exactly the negated
// amounts (29.92 charged was credited as -29.89).
TEST_P(InvoiceWorkingTest, GrossLinesKeepTheirTotalAndACreditMirrorsItsDebit)
{
    const int twenty =
        Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID) values ('20', 20, 1)"));
    const int nine = Insert(QStringLiteral("insert into TAXES (CODE, TAX, TAXTYPEID) values ('9', 9, 1)"));
    const int id =
        AppendWorkingInvoiceHeader(Db(), {QStringLiteral("5"), InvoiceWorkingT0, 0, 1, 0.05, QString()});
    Db().Execute(QStringLiteral("update memory.MINVOICES set VAT_TAX_BOUND = 2"));
    // Completes the typed amounts first and stores them afterwards. Quantity, Price and LSum are
    // dereferenced, so they must hold a value by then; for a gross line the price and the net come
    // from the calculation alone. The amounts are passed by value, so the caller's copy stays as
    // typed.
    const auto line = [&](TInvoiceLineAmounts amounts, int tax, TLineEntry entry) {
        RecalcInvoiceLineFull(amounts, entry);
        const int key = AppendWorkingInvoiceLine(Db(), id, 1);
        Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set TAXID = ?, QUANTITY = ?, PRICE = ?, "
                                    "LSUM = ?, LTAXSUM = ?, LTAX = ?, LTOTAL = ? where AUTOINC = ?"),
                     {tax, *amounts.Quantity, *amounts.Price, *amounts.LSum, amounts.LTaxSum, amounts.LTax,
                      amounts.LTotal, key});
    };
    const auto totals = [&] {
        return RowsAsText(Db(), QStringLiteral("select TAXSUM, ROUNDSUM, TOTALSUM from memory.MINVOICES"));
    };
    for (int i = 0; i < 2; ++i) {
        TInvoiceLineAmounts typed;
        typed.Quantity = 1;
        typed.TaxRate = 20;
        typed.LTotal = 10;
        line(typed, twenty, TLineEntry::Gross);
    }
    RecalcWorkingInvoiceTotals(Db(), 0, 0, TLineEntry::Gross);
    // Each gross 10.00 splits into 8.33 net and 1.67 VAT. The VAT is 2 * 1.67 = 3.34, and with the
    // net 16.66 it makes exactly 20, so nothing is left to round.
    EXPECT_EQ(totals(), QStringList{QStringLiteral("3.34|0|20")});
    // The same lines taken as priced: 20 % of the net 16.66, the rounding to 0.05 on 19.99.
    RecalcWorkingInvoiceTotals(Db(), 0, 0, TLineEntry::Net);
    EXPECT_EQ(totals(), QStringList{QStringLiteral("3.33|0.01|20")});

    // The same goods are charged and then credited. Each net ends on half a cent (2.225, 1.235, 5
    // * 4.725 = 23.625), so the halves must round away from zero in both directions. Rounding them
    // upwards for the credit would give -2.22, -1.23 and -23.62, and a total of -29.89.
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        Db().Execute(QStringLiteral("delete from memory.MINVOICEDETAILS"));
        // With a step of 0 no rounding amount can hide a difference of a few cents between the
        // charge and the credit.
        Db().Execute(QStringLiteral("update memory.MINVOICES set ROUND = 0"));
        for (const auto& [quantity, price, rate, tax] :
             {std::tuple{1.0, 2.225, 20.0, twenty}, {1.0, 1.235, 20.0, twenty}, {5.0, 4.725, 9.0, nine}}) {
            TInvoiceLineAmounts priced;
            // Only the quantity carries the sign; the price stays positive on a credit.
            priced.Quantity = sign * quantity;
            priced.Price = price;
            priced.TaxRate = rate;
            line(priced, tax, TLineEntry::Net);
        }
        const TInvoiceTotals got = RecalcWorkingInvoiceTotals(Db(), 0, 0);
        // The nets 2.23, 1.24 and 23.63 make 27.10. The VAT is taken per rate: 20 % of 3.47 is
        // 0.69, although the two lines show 0.45 and 0.25, which add up to 0.70. The lines' own
        // VAT therefore need not add up to the invoice's.
        EXPECT_DOUBLE_EQ(got.NetSum, sign * 27.10);
        EXPECT_DOUBLE_EQ(got.TaxSum, sign * 2.82); // 0.69 at 20 % and 2.13 at 9 %
        EXPECT_DOUBLE_EQ(got.TotalSum, sign * 29.92);
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select LSUM, LTAX from memory.MINVOICEDETAILS order by "
                                                  "AUTOINC")),
                  sign > 0 ? (QStringList{QStringLiteral("2.23|0.45"), QStringLiteral("1.24|0.25"),
                                          QStringLiteral("23.63|2.13")})
                           : (QStringList{QStringLiteral("-2.23|-0.45"), QStringLiteral("-1.24|-0.25"),
                                          QStringLiteral("-23.63|-2.13")}));
    }
}

} // namespace
