// The payment order list on both engines: the orders of a bank, ticks written through and their total,
// and Delete giving back the reservations under the edit-lock rule, whole or not at all.

#include "app/uEditLocks.h"
#include "bankfiles/uPaymentOrderList.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/bankfiles/tPaymentOrderFixture.h"

#include <QTimeZone>

namespace {

// A type of its own gives these tests their own suite name, which the instantiation at the end
// refers to.
class PaymentOrderListTest : public PaymentOrderFixture {};

TEST_P(PaymentOrderListTest, ListsABanksOrdersAndTotalsTheTickedInCents)
{
    // The first order inserted has the later date, so a list sorted by id would fail the check
    // below. The third order belongs to the other bank and shows up just when the bank asked for
    // is 0.
    const int a = Order(vendor, 7, 0.1, "", "EE382200221020145685", "2014-03-21");
    const int b = Order(vendor, 8, 0.2, "", "EE382200221020145685", "2014-03-20");
    const int c = Order(vendor, 30, 5, "", "EE382200221020145685", "2014-03-20", otherBank);
    std::vector<TPaymentOrderListRow> rows = ListPaymentOrders(Db(), bank);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].Id, b) << "by date";
    EXPECT_EQ(rows[1].Id, a);
    EXPECT_EQ(ListPaymentOrders(Db(), 0).size(), 3U);
    // Added as doubles, 0.1 and 0.2 give 0.30000000000000004. The exact comparison holds because
    // the total is brought to whole cents.
    EXPECT_EQ(PaymentOrdersToPay(rows), 0.3);

    // An untick is written through and survives a new reading; a tick on a gone order says so.
    EXPECT_TRUE(SetPaymentOrderToPay(Db(), a, false));
    // The rows are a copy taken earlier, so they have to be read again to see the untick. Order a
    // then counts for nothing and 0.2 remains.
    rows = ListPaymentOrders(Db(), bank);
    EXPECT_EQ(rows[1].DoPay, QStringLiteral("-"));
    EXPECT_EQ(PaymentOrdersToPay(rows), 0.2);
    EXPECT_TRUE(SetPaymentOrderToPay(Db(), a, true));
    EXPECT_EQ(ReadPaymentOrderRow(Db(), a).DoPay, QStringLiteral("X"));
    Db().Execute(QStringLiteral("delete from BPAYMENTS where ID = ?"), {c});
    EXPECT_FALSE(SetPaymentOrderToPay(Db(), c, true));
    // A row that is not found comes back with Id 0 instead of an exception.
    EXPECT_EQ(ReadPaymentOrderRow(Db(), c).Id, 0);
}

TEST_P(PaymentOrderListTest, DeleteGivesBackWhatEachLineReserved)
{
    // Of the 70 reserved here, 60 belong to the order deleted below and 10 stand for other
    // payments, so 10 must be left. The obligation works the same way: 120.5 less 100.5 leaves 20.
    const int bill = OpenItem("PAID", vendor, 100, 70);
    const int other = OpenItem("PAID", vendor, 50, 50);
    const int obligation = OpenItem("PAID2", collector, 300, 120.5);
    const int order = Order(vendor, 7, 80, "", "EE382200221020145685");
    Line(order, QStringLiteral("Bill No. 1"), 60, bill);
    Line(order, QStringLiteral("Fee"), 20);
    // No PAID row has this id. The line has nothing to give back and must not stop the delete.
    Line(order, QStringLiteral("Bill No. gone"), 5, 9999);
    const int taxOrder = Order(collector, 8, 100.5, "", "EE382200221020145685");
    Line(taxOrder, QStringLiteral("Taxes"), 100.5, obligation, "T");
    const int kept = Order(vendor, 9, 10, "", "EE382200221020145685");
    Line(kept, QStringLiteral("Bill No. 2"), 10, other);

    EXPECT_TRUE(DeletePaymentOrder(Db(), order).Deleted);
    EXPECT_DOUBLE_EQ(Paid("PAID", bill), 10);
    EXPECT_DOUBLE_EQ(Paid("PAID", other), 50) << "no other item changes";
    EXPECT_TRUE(DeletePaymentOrder(Db(), taxOrder).Deleted);
    EXPECT_DOUBLE_EQ(Paid("PAID2", obligation), 20);
    // The one line left is that of the order that was kept.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BPAYMENTDETAILS")).toInt(), 1);
    EXPECT_EQ(ListPaymentOrders(Db(), 0).size(), 1U);

    // Gone meanwhile.
    const TPaymentOrderDeleteResult gone = DeletePaymentOrder(Db(), order);
    EXPECT_FALSE(gone.Deleted);
    EXPECT_EQ(gone.Refusal, TPaymentOrderDeleteRefusal::Gone);
}

TEST_P(PaymentOrderListTest, DeleteIsRefusedUnderALiveLockOnly)
{
    const int bill = OpenItem("PAID", vendor, 100, 60);
    const int order = Order(vendor, 7, 60, "", "EE382200221020145685");
    Line(order, QStringLiteral("Bill No. 1"), 60, bill);
    // A fixed time and replaced clocks make the age of the lock exact, without waiting in the
    // test.
    const QDateTime taken(QDate(2014, 3, 20), QTime(10, 0), QTimeZone::utc());
    TEditLocks bob(&Db());
    bob.Clock = [&] { return taken; };
    ASSERT_TRUE(bob.Take(QLatin1String(LockKind::PaymentOrder), order, QStringLiteral("bob")));

    // Another editor is refused at 10 seconds and takes it over at 46.
    TEditLocks anna(&Db());
    anna.Clock = [&] { return taken.addSecs(10); };
    QString holder;
    EXPECT_FALSE(anna.Take(QLatin1String(LockKind::PaymentOrder), order, QStringLiteral("anna"), &holder));
    EXPECT_EQ(holder, QStringLiteral("bob"));

    const QString before = Books();
    // Ten seconds after it was taken the lock is still live, so the delete is refused with the
    // holder's name and the books stay as they were.
    const TPaymentOrderDeleteResult refused =
        DeletePaymentOrder(Db(), order, [&] { return taken.addSecs(10); });
    EXPECT_EQ(refused.Refusal, TPaymentOrderDeleteRefusal::Locked);
    EXPECT_EQ(refused.Holder, QStringLiteral("bob"));
    EXPECT_EQ(Books(), before);

    // The same call with a clock at 46 seconds treats the lock as abandoned. The whole 60 goes
    // back to the bill.
    const TPaymentOrderDeleteResult deleted =
        DeletePaymentOrder(Db(), order, [&] { return taken.addSecs(46); });
    EXPECT_TRUE(deleted.Deleted);
    EXPECT_DOUBLE_EQ(Paid("PAID", bill), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0)
        << "the abandoned lock goes with the order";
}

TEST_P(PaymentOrderListTest, DeleteWhoseNthWriteFailsChangesNothing)
{
    const int bill = OpenItem("PAID", vendor, 100, 60);
    const int obligation = OpenItem("PAID2", collector, 100, 40);
    const int order = Order(vendor, 7, 100, "", "EE382200221020145685");
    Line(order, QStringLiteral("Bill No. 1"), 60, bill);
    Line(order, QStringLiteral("Taxes"), 40, obligation, "T");
    Line(order, QStringLiteral("Fee"), 1);
    bool deleted = false;
    // Pass n makes the n-th write fail. Each failed delete must leave the order whole, or the next
    // pass would start from other books. The loop ends when the delete needs fewer than n writes;
    // the limit of 20 stops it if that does not happen.
    for (int n = 1; !deleted && n < 20; ++n) {
        SCOPED_TRACE(n);
        const QString before = Books();
        TDatabase::FailNthWriteForTests(n);
        try {
            deleted = DeletePaymentOrder(Db(), order).Deleted;
        } catch (const EEngineError&) {
            // The failed write: the books must be as they were.
        }
        // In the last pass the n-th write was not reached, so the switch is still set and has to
        // be cleared before anything else writes.
        TDatabase::FailNthWriteForTests(0);
        if (!deleted) {
            EXPECT_EQ(Books(), before);
        }
    }
    // Tells a delete that went through from a loop that ran into its limit.
    EXPECT_TRUE(deleted);
    EXPECT_DOUBLE_EQ(Paid("PAID", bill), 0);
    EXPECT_DOUBLE_EQ(Paid("PAID2", obligation), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, PaymentOrderListTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
