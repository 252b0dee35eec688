// The cash order of a stored cash payment: the sign of its lines by the partner's relation type and
// the payment's sign, the prepayment mark taken off, totals without a minus sign, the cleaned file
// name; then the order read from a stored payment on both engines.

#include "payments/uCashOrder.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// The function returns the stored amount at its own size; the relation type and the payment's sign
// decide only whether it is negated. With relation type 1 and a payment of 100 a stored 40 becomes
// -40, with a payment of -100 it stays 40.
TEST(CashOrderRules, LineSignByRelationTypeAndPaymentSign)
{
    struct Case {
        int relationType;
        double summa;
        double expected; // of a stored 40
    };
    // The payments of 0.01, -0.01 and 0 pin the borders. Both comparisons are strict, so a payment
    // of 0 negates the line for relation types 0 and 1 alike; loosening either one to include 0
    // would break a row here.
    const Case cases[] = {
        {0, 100, 40},   {0, 0.01, 40},  {0, 0, -40}, {0, -100, -40}, // customer: as stored when paying in
        {1, -100, 40},  {1, -0.01, 40}, {1, 0, -40}, {1, 100, -40},  // vendor: as stored when paid out
        {2, 100, -40},  {2, -100, -40}, {2, 0, -40},                 // anyone else: always negated
        {-1, 100, -40}, {3, -100, -40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CashOrderLineAmount(c.relationType, c.summa, 40), c.expected)
            << "relation type " << c.relationType << ", payment " << c.summa;
    // A stored negative line follows the same rule.
    EXPECT_EQ(CashOrderLineAmount(0, 100, -15), -15);
    // Negating flips the sign and does not force a minus: a customer paid out turns a stored -15
    // into 15.
    EXPECT_EQ(CashOrderLineAmount(0, -100, -15), 15);
}

TEST(CashOrderRules, ReceiptOnlyAbove0)
{
    // The smallest amount above 0 is enough for a receipt. The test of 0 keeps the comparison
    // strict, so a payment of nothing falls on the expense side.
    EXPECT_TRUE(CashOrderIsReceipt(0.01));
    EXPECT_FALSE(CashOrderIsReceipt(0));
    EXPECT_FALSE(CashOrderIsReceipt(-0.01));
}

TEST(CashOrderRules, PrepaymentMarkOnlyAtTheStart)
{
    // Exactly three characters come off, once. "####" keeps its fourth sign, the space after the
    // mark stays in " Prepayment", two signs are no mark at all, and a mark in the middle of the
    // text is left alone. A bare mark gives an empty description.
    const std::pair<const char*, const char*> cases[] = {
        {"###Prepayment", "Prepayment"},  {"### Prepayment", " Prepayment"}, {"###", ""}, {"####", "#"},
        {"Invoice ###5", "Invoice ###5"}, {"##Prepayment", "##Prepayment"},  {"", ""},
    };
    for (const auto& [stored, printed] : cases)
        EXPECT_EQ(CashOrderLineDescription(QLatin1String(stored)), QLatin1String(printed)) << stored;
}

TEST(CashOrderRules, TotalsHaveNoMinusSign)
{
    // The decimal separator is taken from the current format settings, so the expected texts hold
    // whatever separator the process runs with.
    const QString point = FormatSettings().DecimalSeparator;
    // The sign is dropped but two decimals are kept: -150.5 and 150.5 print the same text, -0.01
    // keeps its cent, and 0 is written out in full instead of being left blank.
    const std::pair<double, QString> cases[] = {
        {-150.5, QStringLiteral("150") + point + QStringLiteral("50 EUR")},
        {150.5, QStringLiteral("150") + point + QStringLiteral("50 EUR")},
        {-1234567.25, QStringLiteral("1 234 567") + point + QStringLiteral("25 EUR")},
        {0, QStringLiteral("0") + point + QStringLiteral("00 EUR")},
        {-0.01, QStringLiteral("0") + point + QStringLiteral("01 EUR")},
    };
    for (const auto& [total, printed] : cases)
        EXPECT_EQ(CashOrderTotalText(total, QStringLiteral("EUR")), printed) << total;
}

TEST(CashOrderRules, FileNameLosesWhatAFileNameCannotHold)
{
    // Each forbidden character becomes one space and runs of spaces are not merged. The colon in
    // "Pöld: AS" therefore leaves two spaces, its own and the one that followed it. The partner is
    // joined to the desk by a comma and a space, the desk to the number by a space.
    EXPECT_EQ(CashOrderFileBaseName(QStringLiteral("Kask/Pöld: AS"), QStringLiteral("Main desk"),
                                    QStringLiteral("17")),
              QStringLiteral("Kask Pöld  AS, Main desk 17"));
    // The cleaning covers all three parts, not just the partner's name. Dots are kept: "../desk"
    // loses its slash and becomes ".. desk".
    EXPECT_EQ(CashOrderFileBaseName(QStringLiteral("A\\B*C?D\"E<F>G|H"), QStringLiteral("../desk"),
                                    QStringLiteral("K/1")),
              QStringLiteral("A B C D E F G H, .. desk K 1"));
}

// Runs on the engine given as the test's parameter. SetUp stores the rows that an order refers to,
// and the tests then add payments and lines through the helpers, which rely on the IDs kept here.
class CashOrderTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The ID is looked up by code, so the tests do not depend on how the currencies are
        // numbered. A missing row reads as 0, and the assertion then stops the test before a
        // payment is stored with no currency.
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        ASSERT_NE(eur, 0);
        // Company settings that are already there go first, so that each name inserted below has
        // one value.
        Db().Execute(QStringLiteral("delete from USERSETTINGS where NAME like 'company-%'"));
        // The address is stored in five parts. The order is expected to join them with spaces in
        // this sequence, as "Pikk 1 B 10115 Tallinn Estonia".
        const std::pair<const char*, const char*> settings[] = {
            {"company-name", "Sample Books OÜ"}, {"company-address", "Pikk 1"},
            {"company-address2", "B"},           {"company-index", "10115"},
            {"company-city", "Tallinn"},         {"company-country", "Estonia"},
            {"company-regnr", "12345678"},
        };
        // The values are decoded as UTF-8 because the company name holds a letter outside ASCII;
        // the setting names are plain ASCII.
        for (const auto& [name, value] : settings)
            Db().Execute(QStringLiteral("insert into USERSETTINGS (NAME, VALUE) values (?, ?)"),
                         {QLatin1String(name), QString::fromUtf8(value)});
        const QString contact = QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values (?, ?)");
        // The slash and the colon are there on purpose: the order must show the name unchanged
        // while its file name has them replaced.
        customer = Insert(contact, {QStringLiteral("Kask/Pöld: AS"), 0});
        vendor = Insert(contact, {QStringLiteral("Vendor Ltd"), 1});
        desk = Insert(QStringLiteral("insert into CASH (NAME, CASHTYPE) values ('Main desk', 1)"));
        // The code row comes first because the batch stores its ID. Together they give the caption
        // "CP - 17".
        const int code = Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('CP', 'Cash')"));
        batch = Insert(QStringLiteral("insert into BATCHES (BATCHCODEID, NR, IMPORTED) values (?, 17, 0)"),
                       {code});
    }
    // Returns the new row's ID. It must be read straight after the insert, before another
    // statement can change it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Stores a payment at the desk with a rate of 1 and the set-up's currency and batch, so it can
    // be called only after SetUp. A partner of 0 stands for none.
    int Payment(int partner, double summa, int deleted = 0)
    {
        // The values are bound by position in the order of the columns, which is not the order of
        // the parameters: the deleted mark goes before the partner.
        return Insert(
            QStringLiteral("insert into PAYMENTS (BANKID, CASHID, DATE, DOCNO, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, BATCHID, COMMENT) values (0, ?, "
                           "'2024-03-05', 'K-57', ?, ?, ?, 1, ?, ?, 'Rent for March')"),
            {desk, deleted, partner, eur, summa, batch});
    }
    // The amount goes into both sum columns, which agrees with the rate of 1 stored by Payment.
    void Line(int payment, const char* description, double summaCurrency, int account = 0)
    {
        Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, "
                                    "SUMMACURRENCY) values (?, ?, ?, ?, ?)"),
                     {payment, QLatin1String(description), account, summaCurrency, summaCurrency});
    }
    int eur = 0, customer = 0, vendor = 0, desk = 0, batch = 0;
};

// A customer's receipt: every line in order (the prepayment without its mark, the account line and
// the row of 0 too), amounts as stored, the head, the company and the file name.
TEST_P(CashOrderTest, AReceiptHoldsEveryStoredLine)
{
    // The payment equals the sum of its lines, 100 + 50.5 + 0, so the total checked below is the
    // same figure.
    const int payment = Payment(customer, 150.5);
    Line(payment, "Invoice 12", 100);
    Line(payment, "###Prepayment", 50.5);
    Line(payment, "Zero row", 0, 7);
    const std::optional<TCashOrder> order = ReadCashOrder(Db(), payment);
    // Fatal, because the checks that follow dereference the order.
    ASSERT_TRUE(order);
    EXPECT_TRUE(order->Receipt);
    EXPECT_EQ(order->DocNo, QStringLiteral("K-57"));
    EXPECT_EQ(order->Date, EncodeDate(2024, 3, 5));
    EXPECT_EQ(order->Comment, QStringLiteral("Rent for March"));
    EXPECT_EQ(order->CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(order->PartnerName, QStringLiteral("Kask/Pöld: AS"));
    EXPECT_EQ(order->DeskName, QStringLiteral("Main desk"));
    EXPECT_EQ(order->TransactionCaption, QStringLiteral("CP - 17"));
    EXPECT_EQ(order->Company.Name, QStringLiteral("Sample Books OÜ"));
    EXPECT_EQ(order->Company.Address, QStringLiteral("Pikk 1 B 10115 Tallinn Estonia"));
    EXPECT_EQ(order->Company.RegNr, QStringLiteral("12345678"));
    // Fatal too, since the lines are indexed next. A count of 3 also proves that the row of 0 was
    // not dropped.
    ASSERT_EQ(order->Lines.size(), 3u);
    EXPECT_EQ(order->Lines[0].Description, QStringLiteral("Invoice 12"));
    EXPECT_EQ(order->Lines[1].Description, QStringLiteral("Prepayment"));
    EXPECT_EQ(order->Lines[2].Description, QStringLiteral("Zero row"));
    EXPECT_EQ(order->Lines[1].Amount, 50.5);
    EXPECT_EQ(order->Lines[2].Amount, 0);
    EXPECT_DOUBLE_EQ(order->Total, 150.5);
    // The number at the end is the payment's document number, not the batch's 17.
    EXPECT_EQ(order->FileBaseName, QStringLiteral("Kask Pöld  AS, Main desk K-57"));
}

// A vendor paid out gets an expense order with its lines as stored; a customer paid out one with its
// lines negated; a payment of 0 is an expense order; a deleted or missing payment has none.
TEST_P(CashOrderTest, ExpensesAndPaymentsWithoutAnOrder)
{
    const int paidOut = Payment(vendor, -80);
    Line(paidOut, "Bill 9", -80);
    std::optional<TCashOrder> order = ReadCashOrder(Db(), paidOut);
    ASSERT_TRUE(order);
    EXPECT_FALSE(order->Receipt);
    EXPECT_EQ(order->Lines.at(0).Amount, -80);
    // The order's total keeps its minus sign; it is taken off when CashOrderTotalText writes the
    // text.
    EXPECT_EQ(order->Total, -80);

    const int refund = Payment(customer, -30);
    Line(refund, "Refund", -30);
    order = ReadCashOrder(Db(), refund);
    ASSERT_TRUE(order);
    // Relation type 0 with a payment below 0 negates the line, so the stored -30 becomes 30.
    EXPECT_EQ(order->Lines.at(0).Amount, 30);

    const int zero = Payment(customer, 0);
    Line(zero, "Offset", 0);
    order = ReadCashOrder(Db(), zero);
    ASSERT_TRUE(order);
    EXPECT_FALSE(order->Receipt);

    // Without a partner or a transaction: no name, no caption, the rule of relation type 0.
    const int loose = Payment(0, 10);
    // Payment always stores the set-up's batch, so the link has to be cleared afterwards.
    Db().Execute(QStringLiteral("update PAYMENTS set BATCHID = 0 where ID = ?"), {loose});
    Line(loose, "Cash in", 10);
    order = ReadCashOrder(Db(), loose);
    ASSERT_TRUE(order);
    EXPECT_TRUE(order->PartnerName.isEmpty());
    EXPECT_TRUE(order->TransactionCaption.isEmpty());
    // The payment is above 0, so only relation type 0 keeps the line at 10; types 1 and 2 would
    // give -10.
    EXPECT_EQ(order->Lines.at(0).Amount, 10);
    // The separator stays even when the partner's name is empty, so the file name begins with a
    // comma.
    EXPECT_EQ(order->FileBaseName, QStringLiteral(", Main desk K-57"));

    // The row exists but carries the deleted mark, and the result is as empty as for an ID that no
    // payment has.
    EXPECT_FALSE(ReadCashOrder(Db(), Payment(customer, 20, 1)));
    EXPECT_FALSE(ReadCashOrder(Db(), 999999));
}

// Runs each CashOrderTest case once per engine; the rule tests above need no database and run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, CashOrderTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
