// The payments of a sales invoice, on both engines: the bank and cash payment lines of its open item,
// without VAT lines and without the lines of a tax obligation that shares the open item's id; and
// the decision between none, the invoice's own payment, one and several.

#include "documents/sales/uInvoicePayments.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Builds payments directly in the tables, a PAYMENTS header first and then its PAYMENTDETAILS
// lines, so that each test decides which line belongs to which open item. As a parameterised
// fixture it runs its tests once per engine.
class InvoicePaymentsTest : public EngineCompanyTest {
protected:
    // The id is read right after the insert on the same connection; a statement put between the
    // two could change what LastInsertId returns.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Payment(int bankId, int cashId, const char* info, int batchId, int partnerType)
    {
        return Insert(
            QStringLiteral("insert into PAYMENTS (BANKID, CASHID, BATCHINFO, BATCHID, PARTNERTYPE, DATE) "
                           "values (?, ?, ?, ?, ?, '2014-05-10')"),
            {bankId, cashId, QLatin1String(info), batchId, partnerType});
    }
    // taxEntry is a QVariant so that a line can store NULL as well as 0 or 1; module defaults to
    // the invoice's own "I".
    void Line(int paymentId, int paidId, double sum, const QVariant& taxEntry, const char* module = "I")
    {
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, TAXENTRY, MODULEID, "
                           "PAYMENTDATE) values (?, ?, ?, ?, ?, '2014-05-11')"),
            {paymentId, paidId, sum, taxEntry, QLatin1String(module)});
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePaymentsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoicePaymentsTest, ListsTheOpenItemsBankAndCashPaymentLines)
{
    const int invoice =
        Insert(QStringLiteral("insert into INVOICES (BILLNR, CASHPAYMENT) values ('1001', 0)"));
    const int other =
        Insert(QStringLiteral("insert into INVOICES (BILLNR, CASHPAYMENT) values ('1002', 12.5)"));
    EXPECT_TRUE(InvoicePayments(Db(), invoice).Rows.empty()); // no open item yet
    const int paid =
        Insert(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM) values (?, 300)"), {invoice});
    const int otherPaid =
        Insert(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM) values (?, 80)"), {other});
    // A tax obligation whose PAID2 id is the open item's id.
    Db().Execute(QStringLiteral("insert into PAID2 (ID, PARENTID, MODULE, TOTALSUM) values (?, 77, 'P', 5)"),
                 {paid});
    const int desk = Insert(QStringLiteral("insert into CASH (NAME, CASHTYPE) values ('Till', 2)"));
    const int bank = Payment(3, 0, "B-7 10.05.2014", 41, 0);
    const int cash = Payment(0, desk, "K-2 10.05.2014", 42, 1);
    Line(bank, paid, 200, 0);
    Line(bank, paid, 40, 1);          // its VAT line
    Line(cash, paid, 60, QVariant()); // an older line without the flag
    Line(cash, paid, 5, 0, "T");      // the obligation's payment
    Line(cash, otherPaid, 80, 0);     // another invoice's

    // Five lines go in and two come out: 40 drops out by its TAXENTRY of 1, 5 by its module T and
    // 80 by its PAIDID. The 60 stays although its TAXENTRY is NULL, so a plain comparison with 0
    // in SQL would lose it.
    const TInvoicePaymentsList list = InvoicePayments(Db(), invoice);
    EXPECT_DOUBLE_EQ(list.CashPayment, 0);
    ASSERT_EQ(list.Rows.size(), 2u);
    const TInvoicePayment& b = list.Rows[0];
    EXPECT_EQ(b.Row.Type, QStringLiteral("BANK"));
    EXPECT_EQ(b.Row.Id, bank);
    EXPECT_EQ(b.Row.BatchInfo, QStringLiteral("B-7 10.05.2014"));
    // The date is that of the payment line, 11 May, not the 10 May of its header.
    EXPECT_EQ(b.Row.Date, EncodeDate(2014, 5, 11));
    EXPECT_DOUBLE_EQ(b.Row.Summa, 200);
    EXPECT_EQ(b.Row.PartnerType, 0);
    EXPECT_EQ(b.BatchId, 41);
    EXPECT_EQ(b.Letter(), 'B');
    const TInvoicePayment& c = list.Rows[1];
    EXPECT_EQ(c.Row.Type, QStringLiteral("CASH"));
    EXPECT_EQ(c.Row.Id, cash);
    EXPECT_DOUBLE_EQ(c.Row.Summa, 60);
    EXPECT_EQ(c.Row.PartnerType, 1);
    EXPECT_EQ(c.Row.CashType, 2);
    EXPECT_EQ(c.BatchId, 42);
    EXPECT_EQ(c.Letter(), 'C');

    // The cash amount comes from the invoice itself and is reported beside the rows, not as one of
    // them: 12.5 here and a single row of 80.
    const TInvoicePaymentsList second = InvoicePayments(Db(), other);
    EXPECT_DOUBLE_EQ(second.CashPayment, 12.5);
    ASSERT_EQ(second.Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(second.Rows[0].Row.Summa, 80);
    EXPECT_TRUE(InvoicePayments(Db(), 0).Rows.empty());
}

TEST(InvoicePaymentsDecision, NoneTheInvoicesOwnPaymentOneOrSeveral)
{
    // The row count decides first and the cash amount counts only when there are no rows: one row
    // with 20 in cash is still OpenOne. With no rows, any cash other than 0 in the table gives
    // PaidOnInvoice, a negative amount included.
    const struct {
        std::size_t Rows;
        double Cash;
        TInvoicePaymentsDecision Expected;
    } cases[] = {
        {0, 0, TInvoicePaymentsDecision::NoneFound},      {0, 0.01, TInvoicePaymentsDecision::PaidOnInvoice},
        {0, -5, TInvoicePaymentsDecision::PaidOnInvoice}, {1, 0, TInvoicePaymentsDecision::OpenOne},
        {1, 20, TInvoicePaymentsDecision::OpenOne},       {2, 0, TInvoicePaymentsDecision::ShowList},
        {7, 20, TInvoicePaymentsDecision::ShowList},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideInvoicePayments(c.Rows, c.Cash), c.Expected) << c.Rows << " " << c.Cash;
}

} // namespace
