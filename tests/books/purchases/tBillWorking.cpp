// The bill editor's working copies on both engines: the copy of a stored bill for editing, the
// renumbering of its stored lines under the edit lock, and the edit start of two workstations.

#include "app/uEditLocks.h"
#include "documents/purchases/uBillWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

const TDateTime BillWorkingT0 = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0);

QDateTime BillWorkingUtc(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return QDateTime(DateToQDate(t), QTime(h, m, s, ms), Qt::UTC);
}

// The base currency of a test: the amount times the rate, so that a copy shows which rate it used.
double BillWorkingToBase(double amount, double rate, TDateTime)
{
    return amount * rate;
}

// A stored bill of a Finnish vendor (the company is Estonian) at rate 2, with lines stored at the
// positions 1, 3, 4 in another order: a stock line whose account is not its item's stock account, a
// service line split to projects, and a line of an item deleted from the register.
class BillWorkingTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        vendor = Insert(QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE, Country_id) values "
                                       "('Mänty Oy', 1, 72)"));
        stock = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID) "
                                      "values ('ST', 'Stock', 1, 2, 41)"));
        service =
            Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, TYPEID) values ('SV', 'Service', 2)"));
        bill = Insert(
            QStringLiteral("insert into BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, TAXSUM, "
                           "CURRENCYRATE, CASHPAYMENT, MODELTOTAL, ISDELETED) "
                           "values ('O-7', '2014-05-06', '2014-05-06', ?, 150, 25, 2, 0, ?, 0)"),
            {vendor, true});
        Line(service, 3, 802, 50, "50", "service");
        Line(stock, 1, 801, 0, "NULL", "stock");
        Line(999, 4, 803, 0, "0", "gone");
        Db().Execute(QStringLiteral("update BILLDETAILS set ACCOUNTID = 7 where FIRSTID = 801"));
        Insert(QStringLiteral("insert into PAID (BILLID, TOTALSUM, PAID, PARTNERID) values (?, 150, 40, ?)"),
               {bill, vendor});
    }

    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    void Line(int article, int place, int firstId, double projectSum, const char* expenseSum,
              const char* text)
    {
        Insert(
            QStringLiteral("insert into BILLDETAILS (BILLID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, LSUM, "
                           "FIRSTID, ARTICLETYPEID, PROJECTSUM, EXPENSESUM, HIDENLINENO) "
                           "values (?, ?, ?, 2, 5, 10, ?, 1, ?, %1, ?)")
                .arg(QLatin1String(expenseSum)),
            {bill, article, QLatin1String(text), firstId, projectSum, place});
    }
    QStringList Places()
    {
        return RowsAsText(Db(), QStringLiteral("select FIRSTID, HIDENLINENO from BILLDETAILS order by ID"));
    }
    std::unique_ptr<TDocumentLock> LockOf(TDatabase& db, TDateTime& now, QStringList& messages)
    {
        auto lock = std::make_unique<TDocumentLock>(QLatin1String(LockKind::Bill), &db);
        lock->Locks.Clock = [&now] { return BillWorkingUtc(now); };
        lock->ShowMessage = [&messages](const QString& text) { messages << text; };
        return lock;
    }

    int vendor = 0, stock = 0, service = 0, bill = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillWorkingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The bill's working tables are its own: preparing them neither needs nor empties the invoice's.
TEST_P(BillWorkingTest, TheWorkingTablesAreTheBillsOwnAndPreparingEmptiesThem)
{
    PrepareInvoiceWorkingTables(Db(), true);
    Db().Execute(QStringLiteral("insert into memory.MINVOICES (ID) values (5)"));
    PrepareBillWorkingTables(Db(), true);
    EXPECT_EQ(Db().IndexNames(QStringLiteral("memory.MBILLDETAILS"))
                  .filter(QStringLiteral("BillIdx"), Qt::CaseInsensitive)
                  .size(),
              1);
    const int id = AppendWorkingBillHeader(Db(), {QStringLiteral("ws-42"), BillWorkingT0, 3, 0.05});
    EXPECT_EQ(id, -42);
    AppendWorkingBillLine(Db(), id, 1);
    AppendWorkingBillPaid(Db(), id, 1, 3);
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select ID, DOCDATE, TRANSDATE, CURRENCYID, CURRENCYRATE, ROUND, "
                                        "CASHID, TOTALSUM, FINE from memory.MBILLS")),
        QStringList{"-42|2014-05-06|2014-05-06|3|1|0.05|1|0|0"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BILLID, PAID, TOTALSUM from memory.MBILLPAID")),
              QStringList{"-42|0|0"});
    PrepareBillWorkingTables(Db(), false); // found, kept
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MBILLDETAILS")).toInt(), 1);
    PrepareBillWorkingTables(Db(), true);
    for (const char* table : {"MBILLS", "MBILLDETAILS", "MBILLPAID"})
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.%1").arg(QLatin1String(table)))
                .toInt(),
            0)
            << table;
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MINVOICES")).toInt(), 1);
}

TEST_P(BillWorkingTest, EditCopiesTheBillWithOriginalsInBaseCurrencyAndTheStockAccount)
{
    const QStringList stored = RowsAsText(Db(), QStringLiteral("select * from BILLDETAILS order by ID"));
    const TBillEditCopy copy = CopyBillToWorking(Db(), bill, BillWorkingToBase, 67);
    ASSERT_TRUE(copy.Found);
    EXPECT_TRUE(copy.RateLocked);
    EXPECT_TRUE(copy.TotalEntry);
    EXPECT_EQ(copy.ProjectMode, TProjectMode::InLines);
    // A vendor of another country: the working VAT total starts at 0; the stored one stays.
    EXPECT_TRUE(copy.VatCleared);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID, BILLNR, TAXSUM, TOTALSUM from memory.MBILLS")),
              QStringList{QStringLiteral("%1|O-7|0|150").arg(bill)});
    // In line order; the stock line takes its item's stock account, the gone item keeps its line.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select BILLID, REALID, DESCRIPTION, ACCOUNTID, ARTICLETYPEID, "
                                        "Original_price, Original_quantity, Original_total, vanaartikkel, "
                                        "OliInventoryIncomplete, PROJECTSUM, EXPENSESUM "
                                        "from memory.MBILLDETAILS order by AUTOINC")),
        (QStringList{QStringLiteral("%1|801|stock|41|1|10|2|20|X|-|0|0").arg(bill),
                     QStringLiteral("%1|802|service|2|2|10|2|20|X|-|50|50").arg(bill),
                     QStringLiteral("%1|803|gone|2|1|10|2|20|X|-|0|0").arg(bill)}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BILLID, TOTALSUM, PAID from memory.MBILLPAID")),
              QStringList{QStringLiteral("%1|150|40").arg(bill)});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select * from BILLDETAILS order by ID")), stored);

    // Same country, or the company's unknown: the VAT total is kept.
    for (int company : {72, 0}) {
        EXPECT_FALSE(CopyBillToWorking(Db(), bill, BillWorkingToBase, company).VatCleared) << company;
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select TAXSUM from memory.MBILLS")).toDouble(), 25);
    }
    Db().Execute(QStringLiteral("update BILLS set PROJECTID = 3"));
    EXPECT_EQ(CopyBillToWorking(Db(), bill, BillWorkingToBase, 67).ProjectMode, TProjectMode::InHeader);
    EXPECT_FALSE(CopyBillToWorking(Db(), bill + 1, BillWorkingToBase, 67).Found);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MBILLDETAILS")).toInt(), 0);
}

// Positions 1, 3, 4 become 1, 2, 3 as one unit: a write failing at any point leaves them all as they
// were; positions already dense write nothing.
TEST_P(BillWorkingTest, StoredLinesAreRenumberedAsAWholeOrNotAtAll)
{
    TEditLocks locks(&Db());
    const QStringList before = Places();
    // Every write in turn fails, until the renumbering has no write left to fail.
    int failing = 1;
    for (;; ++failing) {
        TDatabase::FailNthWriteForTests(failing);
        try {
            EXPECT_EQ(RenumberStoredBillLines(Db(), bill, locks, QString()), TBillRenumber::Renumbered);
            TDatabase::FailNthWriteForTests(0);
            break;
        } catch (const EEngineError&) {
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(Places(), before) << failing;
        }
    }
    EXPECT_GT(failing, 3); // the three lines' writes all failed in turn
    EXPECT_EQ(Places(), (QStringList{"802|2", "801|1", "803|3"}));
    TDatabase::FailNthWriteForTests(1);
    EXPECT_EQ(RenumberStoredBillLines(Db(), bill, locks, QString()), TBillRenumber::Unchanged);
    TDatabase::FailNthWriteForTests(0);
}

// Another workstation's live lock refuses the renumbering (nothing written); at 45 s it is
// abandoned and no longer refuses; the holder's own lock never does.
TEST_P(BillWorkingTest, RenumberingIsRefusedWhileAnotherUserHoldsTheBill)
{
    TDatabase other;
    company->Connect(other);
    TDateTime now = BillWorkingT0;
    QStringList messages;
    auto jaan = LockOf(other, now, messages);
    ASSERT_TRUE(jaan->Lock(bill, QStringLiteral("jaan")));
    TEditLocks mine(&Db());
    mine.Clock = [&now] { return BillWorkingUtc(now); };
    const QStringList before = Places();
    now = BillWorkingT0 + 44 / 86400.0;
    QString holder;
    EXPECT_EQ(RenumberStoredBillLines(Db(), bill, mine, QStringLiteral("mari"), &holder),
              TBillRenumber::Locked);
    EXPECT_EQ(holder, QStringLiteral("jaan"));
    EXPECT_EQ(RenumberStoredBillLines(Db(), bill, mine, QString()), TBillRenumber::Locked);
    EXPECT_EQ(Places(), before);
    EXPECT_EQ(RenumberStoredBillLines(other, bill, jaan->Locks, QStringLiteral("jaan")),
              TBillRenumber::Renumbered);
    Db().Execute(QStringLiteral("update BILLDETAILS set HIDENLINENO = 9 where FIRSTID = 803"));
    now = BillWorkingT0 + 45 / 86400.0;
    EXPECT_EQ(RenumberStoredBillLines(Db(), bill, mine, QStringLiteral("mari")), TBillRenumber::Renumbered);
    EXPECT_EQ(Places(), (QStringList{"802|2", "801|1", "803|3"}));
}

// Two workstations start editing one bill: the second is refused, takes over 45 s (not 44 s) after
// the first one's last refresh, and the first one's release then keeps the second one's lock.
TEST_P(BillWorkingTest, ASecondWorkstationIsRefusedThenTakesOverAnAbandonedEdit)
{
    TDatabase other;
    company->Connect(other);
    TDateTime now = BillWorkingT0;
    QStringList messages;
    auto first = LockOf(Db(), now, messages);
    auto second = LockOf(other, now, messages);
    const auto start = [&](TDatabase& db, TDocumentLock& lock, const char* user) {
        return StartBillEdit(db, lock, bill, QLatin1String(user), BillWorkingToBase, 67).Outcome;
    };
    ASSERT_EQ(start(Db(), *first, "mari"), TBillEditOutcome::Started);
    EXPECT_EQ(Places(), (QStringList{"802|2", "801|1", "803|3"}));
    now = BillWorkingT0 + 44 / 86400.0;
    EXPECT_EQ(start(other, *second, "jaan"), TBillEditOutcome::Locked);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (mari) is already editing selected document")});
    now = BillWorkingT0 + 45 / 86400.0;
    EXPECT_EQ(start(other, *second, "jaan"), TBillEditOutcome::Started);
    first->Release();
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select USER_ID from INUSE where TUNNUS = 'BILLS' and ARVE_ID = ?"),
                         {bill}),
              QStringList{QStringLiteral("jaan")});
    second->Release();

    // A failing renumbering lets the lock go again and leaves the lines as they were.
    Db().Execute(QStringLiteral("update BILLDETAILS set HIDENLINENO = 7 where FIRSTID = 803"));
    const QStringList before = Places();
    TDatabase::FailNthWriteForTests(2);
    EXPECT_THROW(start(Db(), *first, "mari"), EEngineError);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Places(), before);
    EXPECT_FALSE(first->Locked());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);

    // A bill deleted meanwhile: no lock is taken.
    Db().Execute(QStringLiteral("delete from BILLS"));
    EXPECT_EQ(start(Db(), *first, "mari"), TBillEditOutcome::Deleted);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
}

TEST(BillShown, PaidCountsTheArchivedPartAndAForeignOpenItemShowsNothing)
{
    struct Case {
        const char* What;
        bool Belongs;
        double Paid, Archived;
        std::optional<double> Total;
        double ShownPaid, Due;
    };
    for (const Case& c :
         {Case{"paid and archived", true, 100, 50, 240.004, 150, 90},
          Case{"nothing paid", true, 0, 0, 80, 0, 80}, Case{"null total", true, 10, 0, std::nullopt, 10, -10},
          Case{"half cent", true, 0, 0, 10.005, 0, 10.01},
          Case{"not the bill's", false, 100, 50, 240, 0, 0}}) {
        TBillShownInput in;
        in.OpenItemBelongs = c.Belongs;
        in.OpenItemPaid = c.Paid;
        in.ArchivedPaid = c.Archived;
        in.TotalSum = c.Total;
        in.NetSum = 99.996;
        const TBillShown shown = BillShownAmounts(in);
        EXPECT_DOUBLE_EQ(shown.Paid, c.ShownPaid) << c.What;
        EXPECT_DOUBLE_EQ(shown.Due, c.Due) << c.What;
        EXPECT_DOUBLE_EQ(shown.NetSum, c.Belongs ? 100 : 0) << c.What;
    }
}

// The vendor stays changeable while only the immediate payment has been paid, to the cent.
TEST(BillShown, TheVendorIsChangeableWhileNothingButTheImmediatePaymentIsPaid)
{
    struct Case {
        double OpenTotal, OpenPaid, Archived, Total, Cash;
        bool Changeable;
    };
    for (const Case& c : {Case{100, 30, 0, 100, 30, true}, Case{100, 30.004, 0, 100, 30, true},
                          Case{100, 30.01, 0, 100, 30, false}, Case{100, 30, 5, 100, 30, false},
                          Case{100, 0, 0, 100, 0, true}}) {
        TBillShownInput in;
        in.OpenItemBelongs = true;
        in.OpenItemTotal = c.OpenTotal;
        in.OpenItemPaid = c.OpenPaid;
        in.ArchivedPaid = c.Archived;
        in.TotalSum = c.Total;
        in.CashPayment = c.Cash;
        EXPECT_EQ(BillPartnerChangeable(in, false), c.Changeable) << c.OpenPaid << " " << c.Archived;
        EXPECT_TRUE(BillPartnerChangeable(in, true));
    }
}

TEST(BillTemporaryId, MinusTheMachineNumberNeverZeroAndApartForTwoMachines)
{
    EXPECT_EQ(TemporaryBillId(QStringLiteral("1234567890123")), -567890123);
    EXPECT_EQ(TemporaryBillId(QStringLiteral("x")), -1);
    EXPECT_NE(TemporaryBillId(QStringLiteral("ws-0007")), TemporaryBillId(QStringLiteral("ws-0008")));
    EXPECT_EQ(NewBillStartDate(EncodeDate(2014, 3, 15) + 0.5, EncodeDate(2014, 5, 6)),
              EncodeDate(2014, 3, 15));
    EXPECT_EQ(NewBillStartDate(EmptyDate, EncodeDate(2014, 5, 6) + 0.25), EncodeDate(2014, 5, 6));
    EXPECT_EQ(NewBillStartDate(0, EncodeDate(2014, 5, 6)), EncodeDate(2014, 5, 6));
}

} // namespace
