// The payments of a purchase bill, on both engines: the bank and cash payment lines of its open item
// (a payment without a bank is a cash payment), then its payment-order lines, without VAT lines and
// without the lines of a tax obligation that shares the open item's id; and the decision between
// none, the bill's own payment, one and several.

#include "documents/purchases/uBillPayments.h"
#include "documents/uDocumentPayments.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

class BillPaymentsTest : public EngineCompanyTest {
protected:
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Payment(int bankId, int cashId, const char* info, int partnerType)
    {
        return Insert(QStringLiteral("insert into PAYMENTS (BANKID, CASHID, BATCHINFO, BATCHID, PARTNERTYPE, "
                                     "DATE) values (?, ?, ?, 9, ?, '2014-05-10')"),
                      {bankId, cashId, QLatin1String(info), partnerType});
    }
    void Line(const char* table, int paymentId, int paidId, double sum, const QVariant& taxEntry,
              const char* module = "B")
    {
        Db().Execute(QStringLiteral("insert into %1 (PAYMENTID, PAIDID, SUMMA, TAXENTRY, MODULEID) "
                                    "values (?, ?, ?, ?, ?)")
                         .arg(QLatin1String(table)),
                     {paymentId, paidId, sum, taxEntry, QLatin1String(module)});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, BillPaymentsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillPaymentsTest, ListsThePaymentsThenThePaymentOrdersOfTheOpenItem)
{
    const int bill = Insert(QStringLiteral("insert into BILLS (BILLNR, CASHPAYMENT) values ('O-1', 0)"));
    const int other = Insert(QStringLiteral("insert into BILLS (BILLNR, CASHPAYMENT) values ('O-2', 7.5)"));
    EXPECT_TRUE(BillPayments(Db(), bill).Rows.empty()); // no open item yet
    const int paid = Insert(QStringLiteral("insert into PAID (BILLID, TOTALSUM) values (?, 300)"), {bill});
    const int otherPaid =
        Insert(QStringLiteral("insert into PAID (BILLID, TOTALSUM) values (?, 80)"), {other});
    // A tax obligation whose PAID2 id is the open item's id.
    Db().Execute(QStringLiteral("insert into PAID2 (ID, PARENTID, MODULE, TOTALSUM) values (?, 77, 'P', 5)"),
                 {paid});
    const int desk = Insert(QStringLiteral("insert into CASH (NAME, CASHTYPE) values ('Till', 4)"));
    const int bank = Payment(3, 0, "B-7", 2);
    const int noBank = Payment(0, 0, "B-8", 2); // entered in the bank window without a bank
    const int cash = Payment(0, desk, "K-2", 3);
    Line("PAYMENTDETAILS", bank, paid, -200, 0);
    Line("PAYMENTDETAILS", bank, paid, -40, 1); // its VAT line
    Line("PAYMENTDETAILS", noBank, paid, -30, QVariant());
    Line("PAYMENTDETAILS", cash, paid, -20, 0);
    Line("PAYMENTDETAILS", cash, paid, -5, 0, "T"); // the obligation's payment
    Line("PAYMENTDETAILS", cash, otherPaid, -80, 0);
    // Payment orders: listed even when the same amount was paid later.
    Line("BPAYMENTDETAILS", 61, paid, 200, 0);
    Line("BPAYMENTDETAILS", 62, paid, 40, 1);
    Line("BPAYMENTDETAILS", 63, paid, 5, 0, "T");
    Line("BPAYMENTDETAILS", 64, otherPaid, 80, 0);

    const TBillPaymentsList list = BillPayments(Db(), bill);
    EXPECT_DOUBLE_EQ(list.CashPayment, 0);
    ASSERT_EQ(list.Rows.size(), 4u);
    const struct {
        const char* Type;
        int Id;
        const char* Info;
        double Summa;
        int PartnerType, CashType;
    } expected[] = {{"BANK", bank, "B-7", -200, 2, 0},
                    {"CASH", noBank, "B-8", -30, 2, 0},
                    {"CASH", cash, "K-2", -20, 3, 4},
                    {"BANKCOM", 61, "Makseko.", 200, 0, 0}};
    for (std::size_t i = 0; i < list.Rows.size(); ++i) {
        const TLinkedDocument& r = list.Rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.Type, QLatin1String(expected[i].Type));
        EXPECT_EQ(r.Id, expected[i].Id);
        EXPECT_EQ(r.BatchInfo, QLatin1String(expected[i].Info));
        EXPECT_DOUBLE_EQ(r.Summa, expected[i].Summa);
        EXPECT_EQ(r.PartnerType, expected[i].PartnerType);
        EXPECT_EQ(r.CashType, expected[i].CashType);
    }
    EXPECT_EQ(list.Rows[3].Date, 0); // a payment order has no date

    const TBillPaymentsList second = BillPayments(Db(), other);
    EXPECT_DOUBLE_EQ(second.CashPayment, 7.5);
    ASSERT_EQ(second.Rows.size(), 2u);
    EXPECT_EQ(second.Rows[0].Type, QStringLiteral("CASH"));
    EXPECT_EQ(second.Rows[1].Type, QStringLiteral("BANKCOM"));
    EXPECT_TRUE(BillPayments(Db(), 0).Rows.empty());
}

TEST(DocumentPaymentsDecision, NoneTheDocumentsOwnPaymentOneOrSeveral)
{
    const struct {
        std::size_t Rows;
        double Cash;
        TDocumentPaymentsDecision Expected;
    } cases[] = {
        {0, 0, TDocumentPaymentsDecision::NoneFound},
        {0, 0.01, TDocumentPaymentsDecision::PaidOnDocument},
        {0, -5, TDocumentPaymentsDecision::PaidOnDocument},
        {1, 0, TDocumentPaymentsDecision::OpenOne},
        {1, 20, TDocumentPaymentsDecision::OpenOne},
        {2, 0, TDocumentPaymentsDecision::ShowList},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideDocumentPayments(c.Rows, c.Cash), c.Expected) << c.Rows << " " << c.Cash;
}

} // namespace
