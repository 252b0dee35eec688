#include "maintenance/uArchiveMove.h"
#include "payments/uPaymentDelete.h"

#include "platform/rtl/uExceptions.h"
#include "tests/books/maintenance/tArchiveMonthFixture.h"
#include "tests/books/maintenance/tArchiveSavedMonth.h"

using ArchivePaymentsTest = ArchiveMonthTest;

namespace {

// A document of 120 paid 70 in March and 50 in April, by bank (an invoice) or cash (a bill), each
// payment saved by the editors' save; March then archived, the document with it (it is settled).
struct TArchivePaymentsMonth {
    TArchivePaymentsMonth(TDatabase& db, bool bank) : Month(db), Bank(bank)
    {
        if (bank) {
            Document = Month.SaveSalesInvoice();
            Item = Month.PaidOf("INVOICEID", Document);
            March = Pay(QStringLiteral("2014-03-20"), 70);
            April = Pay(QStringLiteral("2014-04-10"), 50);
        } else {
            Document = Month.SavePurchaseBill();
            Item = Month.PaidOf("BILLID", Document);
            March = Pay(QStringLiteral("2014-03-21"), 70);
            April = Pay(QStringLiteral("2014-04-11"), 50);
        }
    }
    int Pay(const QString& day, double summa, int editing = 0)
    {
        if (Bank)
            return Month.SaveBankPayment(day, Month.customer, 0, summa, {{"I", Item, Document, summa}}, 0,
                                         editing);
        return Month.SaveCashPayment(day, Month.vendor, {"B", Item, Document, summa}, editing);
    }
    TPaymentDeleteResult Delete(TDatabase& db, int payment)
    {
        TPaymentDeleteRequest request;
        request.Place = Bank ? TPaymentSavePlace{} : CashPaymentSavePlace(0);
        request.PaymentId = payment;
        request.Number = QStringLiteral("B2");
        db.Execute(QStringLiteral("delete from INUSE"));
        return DeletePayment(db, request, [](const TPaymentDeleteQuestion&) { return true; });
    }
    QVariant PaidOfItem(TDatabase& db, const char* table)
    {
        return db.ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)),
                                {Item});
    }

    TArchiveSavedMonth Month;
    bool Bank;
    int Document = 0, Item = 0, March = 0, April = 0;
};

} // namespace

// The April payment of a document archived with March cannot be deleted, changed, nor the document
// paid anew while it lies in the archive: each is refused naming the document and the archive, and
// nothing changes (the archived item would be left reading paid 120 with 70 received), also an edit
// that drops the payment's line of it. Brought back,
// the April payment deletes and the item reads 70 paid, 50 open. The archive was made on another
// workstation after the payment's edit had begun.
class ArchivePaymentsRefusalTest : public ArchivePaymentsTest {
protected:
    void Run(bool bank)
    {
        TArchivePaymentsMonth m(Db(), bank);
        ASSERT_FALSE(HasFailure());
        TDatabase other;
        company->Connect(other);
        const TArchiveRunResult moved = MoveIntoArchive(other, March(), HeldHooks(other));
        ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done) << moved.Message.toStdString();
        other.Close();
        ASSERT_TRUE(m.PaidOfItem(Db(), "PAID_ARCHIVE").isValid());
        const QStringList archived = State();

        const auto namesTheArchive = [&](const QString& message) {
            EXPECT_TRUE(message.contains(QLatin1String(bank ? "S-17" : "O-5")) &&
                        message.contains(QLatin1String("archive")))
                << message.toStdString();
        };
        const TPaymentDeleteResult deleted = m.Delete(Db(), m.April);
        EXPECT_EQ(deleted.Outcome, TPaymentDeleteOutcome::Refused);
        namesTheArchive(deleted.Message);
        m.Month.expectSaved = false;
        m.Pay(bank ? QStringLiteral("2014-04-10") : QStringLiteral("2014-04-11"), 40, m.April);
        EXPECT_FALSE(m.Month.last.Saved);
        EXPECT_FALSE(m.Month.last.ItemGone);
        namesTheArchive(m.Month.last.Message);
        m.Pay(QStringLiteral("2014-04-12"), 10); // a new payment of the archived item
        EXPECT_FALSE(m.Month.last.Saved);
        namesTheArchive(m.Month.last.Message);
        if (bank) {
            // The April payment edited to drop its line, the money kept as a prepayment: the save
            // names no archived item, the stored payment does, and the edit would take 50 off it.
            m.Month.SaveBankPayment(QStringLiteral("2014-04-10"), m.Month.customer, 0, 50, {}, 50, m.April);
            EXPECT_FALSE(m.Month.last.Saved);
            namesTheArchive(m.Month.last.Message);
        }
        m.Month.expectSaved = true;
        Exec("delete from INUSE");
        EXPECT_EQ(State(), archived);

        const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
        ASSERT_EQ(back.Outcome, TArchiveOutcome::Done) << back.Message.toStdString();
        EXPECT_EQ(m.Delete(Db(), m.April).Outcome, TPaymentDeleteOutcome::Deleted);
        EXPECT_DOUBLE_EQ(m.PaidOfItem(Db(), "PAID").toDouble(), 70);
    }
};

TEST_P(ArchivePaymentsRefusalTest, BankPaymentOfAnArchivedInvoice)
{
    Run(true);
}

TEST_P(ArchivePaymentsRefusalTest, CashPaymentOfAnArchivedBill)
{
    Run(false);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchivePaymentsRefusalTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Books an older version left behind: the April payment deleted while the document lay in the
// archive (its rows gone, the archived item still reading 120 paid). The debt totals are built from
// the payment lines and agree; the bring-back compares the item itself and refuses, naming it, with
// the books as they were.
TEST_P(ArchivePaymentsTest, BringBackComparesTheOpenItemsWithTheirPayments)
{
    TArchivePaymentsMonth m(Db(), true);
    ASSERT_FALSE(HasFailure());
    const TArchiveRunResult moved = MoveIntoArchive(Db(), March(), HeldHooks(Db()));
    ASSERT_EQ(moved.Outcome, TArchiveOutcome::Done) << moved.Message.toStdString();
    const QVariant batch = Scalar("select BATCHID from PAYMENTS where ID = ?", {m.April});
    Exec("delete from ENTRIES where BATCHID = ?", {batch});
    Exec("delete from BATCHES where ID = ?", {batch});
    Exec("delete from PAYMENTDETAILS where PAYMENTID = ?", {m.April});
    Exec("delete from PAYMENTS where ID = ?", {m.April});
    const QStringList before = State();

    const TArchiveRunResult back = BringBackArchive(Db(), moved.ArchiveId, HeldHooks(Db()));
    EXPECT_EQ(back.Outcome, TArchiveOutcome::Failed);
    EXPECT_TRUE(back.Differences.empty());
    EXPECT_EQ(back.OpenItemsOutOfStep,
              QStringList{
                  QStringLiteral("Invoice S-17: its open item records 120.00 as paid, its payments 70.00")});
    EXPECT_TRUE(back.Message.contains(back.OpenItemsOutOfStep.value(0))) << back.Message.toStdString();
    EXPECT_EQ(State(), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchivePaymentsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
