// What a stored cash payment shows, on both engines: the unpaid amounts and texts of the items its
// lines settle (invoice, bill, archived items, tax obligations, prepayments, kroon items after the
// changeover), its transaction button, and the test that finds a payment emptied by another
// workstation; then the rules without a database.

#include "payments/uCashPaymentShow.h"
#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tServerCompany.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Handed to CashPaymentShownSettlements as its text function. Because it returns its input
// unchanged, the expected descriptions below can be written as the plain English source texts.
QString CashShowSame(const QString& text)
{
    return text;
}

// Builds the date part expected after a document number. The spaces on both sides belong to the
// compared text, and DateToStr does the formatting, so the tests fix no date format of their own.
QString CashShowDated(int y, int m, int d)
{
    return QStringLiteral(" (") + DateToStr(EncodeDate(y, m, d)) + QStringLiteral(") ");
}

class CashPaymentShowTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before Db() is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        eek = Id("select ID from CURRENCIES where CODE = 'EEK'");
        usd = Id("select ID from CURRENCIES where CODE = 'USD'");
        // A currency that isn't found reads as id 0 through Id. Stopping here keeps the kroon and
        // dollar tests from running with an id that points at nothing.
        ASSERT_NE(eek, 0);
        ASSERT_NE(usd, 0);
        localization.Country = QStringLiteral("EE");
        // The kroon item below is dated 2010, before this day, and the payments 2014, after it.
        // That puts them on opposite sides of the changeover.
        localization.EuroDate = EncodeDate(2011, 1, 1);
    }
    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    // Stores a payment with a cash id and bank id 0. The default sum of 100 is not matched to the
    // lines a test adds, so the expected values come from the items and lines alone.
    int Payment(const char* date, int currency, double rate, double summa = 100)
    {
        Db().Execute(QStringLiteral("insert into PAYMENTS (BANKID, CASHID, DATE, ISDELETED, PARTNERID, "
                                    "CURRENCYID, CURRENCYRATE, SUMMA, PARTNERTYPE) values (0, 1, ?, 0, 1, "
                                    "?, ?, ?, 1)"),
                     {QLatin1String(date), currency, rate, summa});
        // Has to be read straight after the insert on the same connection, or it would give the id
        // of some later row.
        return int(Db().LastInsertId());
    }
    // Adds an open item and returns its id. The table name goes into the text because SQL can't
    // bind it, while all values are bound. One date serves as both deadline and document date, and
    // bills are passed with negative sums.
    int Item(const char* table, const char* nr, const char* date, double total, double paid, int currency,
             int invoice = 0, int bill = 0)
    {
        Db().Execute(
            QStringLiteral("insert into %1 (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "BILLNR, DOCDATE) values (?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(QLatin1String(table)),
            {QLatin1String(date), invoice, bill, total, paid, currency, QLatin1String(nr),
             QLatin1String(date)});
        return int(Db().LastInsertId());
    }
    // Tax obligations live in PAID2. An archived one stays in that table with ISARCHIVED set,
    // unlike the items written by Archived, which sit in a separate table.
    int Obligation(const char* nr, const char* date, double total, double paid, bool archived)
    {
        Db().Execute(
            QStringLiteral("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, BILLNR, "
                           "DOCDATE, MODULE, ISARCHIVED) values (?, 5, ?, ?, ?, ?, ?, 'P', ?)"),
            {QLatin1String(date), total, paid, eur, QLatin1String(nr), QLatin1String(date), archived});
        return int(Db().LastInsertId());
    }
    // The caller chooses the id, since a payment line finds the archived item by the id it carries
    // in PAIDID. The test uses 9001 and 9002, which it doesn't insert into PAID.
    void Archived(int id, const char* nr, const char* date, double total, double paid)
    {
        Db().Execute(QStringLiteral("insert into PAID_ARCHIVE (ARCHIVEID, ID, DEADLINE, TOTALSUM, PAID, "
                                    "CURRENCYID, BILLNR, DOCDATE) values (1, ?, ?, ?, ?, ?, ?, ?)"),
                     {id, QLatin1String(date), total, paid, eur, QLatin1String(nr), QLatin1String(date)});
    }
    // Adds one payment line. Here summa is in the item's currency and summaCurrency in the
    // payment's. The account is the last parameter but is bound before the module, following the
    // column list. Item figures are not touched, so tests must store PAID with the payment already
    // counted.
    void Line(int payment, int paid, int invoice, const QVariant& module, double summa, double summaCurrency,
              int account = 0)
    {
        Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, "
                                    "MODULEID, SUMMA, SUMMACURRENCY) values (?, ?, ?, ?, ?, ?, ?)"),
                     {payment, paid, invoice, account, module, summa, summaCurrency});
    }
    std::vector<TStoredPaymentSettlementLine> Shown(int payment)
    {
        return CashPaymentShownSettlements(Db(), payment, localization, CashShowSame);
    }

    TLocalization localization;
    // Zero until SetUp has looked the ids up in the company of the engine under test.
    int eur = 0, eek = 0, usd = 0;
};

TEST_P(CashPaymentShowTest, EachKindOfItemShowsItsTextAndWhatIsStillOpen)
{
    const int payment = Payment("2014-05-10", eur, 1);
    // Open now is 100 - 40 = 60. Before this payment it was 60 + 40 = 100, the line's own amount
    // being added back.
    const int invoice = Item("PAID", "S-7", "2014-04-01", 100, 40, eur, 31);
    Line(payment, invoice, 31, QStringLiteral("I"), 40, 40);
    // Bills keep the same arithmetic with negative signs: -80 - (-30) = -50 open, and -50 + (-30)
    // = -80 before the payment.
    const int bill = Item("PAID", "B-9", "2014-04-02", -80, -30, eur, 0, 32);
    Line(payment, bill, 32, QStringLiteral("B"), -30, -30);
    // Archived items: gone from PAID, their figures kept in the archive.
    Archived(9001, "A-1", "2013-02-01", 90, 60);
    Line(payment, 9001, 33, QStringLiteral("I"), 60, 60);
    // Paid in full: -50 - (-50) = 0 is open, yet the line is still shown, with -50 as the earlier
    // amount.
    Archived(9002, "A-2", "2013-02-03", -50, -50);
    Line(payment, 9002, 34, QStringLiteral("B"), -50, -50);
    const int tax = Obligation("KMD 04", "2014-04-20", -300, -100, false);
    Line(payment, tax, 5, QStringLiteral("T"), -100, -100);
    // Settled and archived, so 0 is open and -20 was before. Its text gains the "Archived Taxes"
    // prefix that the live obligation above doesn't have.
    const int oldTax = Obligation("KMD 01", "2013-01-20", -20, -20, true);
    Line(payment, oldTax, 5, QStringLiteral("T"), -20, -20);
    // A prepayment used: an item with no document.
    const int prepaid = Item("PAID", "", "2014-03-01", 0, -25, eur);
    // The item has total 0 and paid -25, so 0 - (-25) = 25 is left of the prepayment. Adding back
    // the 15 used here gives 40.
    Line(payment, prepaid, 0, QStringLiteral("I"), 15, 15);
    // Neither the prepayment the payment leaves nor an account line is a settlement.
    Line(payment, 0, 0, QVariant(), 12, 12);
    // Nine lines are stored by now, but only the seven with a PAIDID may come back.
    Line(payment, 0, 0, QVariant(), 7, 7, 44);

    const std::vector<TStoredPaymentSettlementLine> lines = Shown(payment);
    struct Expected {
        QString Description;
        double Unpaid;
        // What was open before this payment: Unpaid plus the amount of the payment's line.
        double OldUnpaid;
        bool Archived;
    };
    // Listed in the order the lines were inserted, because the loop below compares by position.
    const Expected expected[] = {
        {QStringLiteral("Invoice No. S-7") + CashShowDated(2014, 4, 1), 60, 100, false},
        {QStringLiteral("Bill No. B-9") + CashShowDated(2014, 4, 2), -50, -80, false},
        // Total minus paid, as a live item shows it.
        {QStringLiteral("Archived Invoice No. A-1") + CashShowDated(2013, 2, 1), 30, 90, true},
        {QStringLiteral("Archived Bill No. A-2") + CashShowDated(2013, 2, 3), 0, -50, true},
        {QStringLiteral("KMD 04") + CashShowDated(2014, 4, 20), -200, -300, false},
        {QStringLiteral("Archived Taxes KMD 01") + CashShowDated(2013, 1, 20), 0, -20, true},
        {QStringLiteral("Prepayment") + CashShowDated(2014, 3, 1), 25, 40, false},
    };
    // Fatal on purpose: the loop runs to lines.size() and indexes expected with it, so a longer
    // result would read past the array.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i].Description.toStdString());
        EXPECT_EQ(lines[i].Shown.Description, expected[i].Description);
        EXPECT_DOUBLE_EQ(lines[i].Shown.Unpaid, expected[i].Unpaid);
        EXPECT_DOUBLE_EQ(lines[i].Shown.OldUnpaid, expected[i].OldUnpaid);
        EXPECT_EQ(lines[i].Shown.Archived, expected[i].Archived);
    }
    EXPECT_DOUBLE_EQ(lines[0].Shown.OldPaid, 40);
    // The archived invoice's own deadline.
    EXPECT_EQ(lines[2].Shown.Deadline, EncodeDate(2013, 2, 1));
}

TEST_P(CashPaymentShowTest, KroonItemsAfterTheChangeoverAtTheFixedRate)
{
    // The line keeps the item's amount (kroons) and the payment's (euros, or dollars at 2).
    const int kroons = Item("PAID", "K-1", "2010-06-01", 469.40, 156.47, eek, 41);
    const int inEuros = Payment("2014-05-10", eur, 1);
    // Both payments settle the same stored item with the same 156.47 kroons. Only the amount in
    // the payment's currency differs, 10 here and 5 in dollars.
    Line(inEuros, kroons, 41, QStringLiteral("I"), 156.47, 10);
    const int inDollars = Payment("2014-05-10", usd, 2);
    Line(inDollars, kroons, 41, QStringLiteral("I"), 156.47, 5);
    // 312.93 kroons are 20.00 euros (19.99987 to cents), 10.00 dollars.
    const auto euros = Shown(inEuros);
    ASSERT_EQ(euros.size(), 1u);
    // Holds only if the converted amount is rounded to cents, since 19.99987 is not equal to 20
    // for this comparison.
    EXPECT_DOUBLE_EQ(euros[0].Shown.Unpaid, 20);
    // The amount added back is the one in the payment's currency: 20 + 10 = 30, not 20 plus the
    // 156.47 kroons.
    EXPECT_DOUBLE_EQ(euros[0].Shown.OldUnpaid, 30);
    const auto dollars = Shown(inDollars);
    ASSERT_EQ(dollars.size(), 1u);
    EXPECT_DOUBLE_EQ(dollars[0].Shown.Unpaid, 10);
    EXPECT_DOUBLE_EQ(dollars[0].Shown.OldUnpaid, 15);
    // A euro item of a dollar payment goes at the payment's rate.
    const int euroItem = Item("PAID", "E-1", "2014-05-01", 100, 40, eur, 42);
    const int second = Payment("2014-05-10", usd, 2);
    Line(second, euroItem, 42, QStringLiteral("I"), 40, 80);
    const auto converted = Shown(second);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_DOUBLE_EQ(converted[0].Shown.Unpaid, 120);
    // Again the payment's own currency is added back: 120 + 80 = 200.
    EXPECT_DOUBLE_EQ(converted[0].Shown.OldUnpaid, 200);
}

TEST_P(CashPaymentShowTest, TransactionButtonByKind)
{
    Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values ('CP', 'Cash', 0)"));
    const int code = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED, IMPORTED) "
                                "values (?, 17, '2014-05-10', 'C', 0, 1)"),
                 {code});
    const int batch = int(Db().LastInsertId());
    // For kind 0 the caption is built from the stored code and number, "CP" and 17, and the text
    // passed in has no effect.
    const auto cash = CashPaymentBatchButton(Db(), 0, batch, QStringLiteral("ignored"));
    ASSERT_TRUE(cash.has_value());
    EXPECT_EQ(cash->Caption, QStringLiteral("CP - 17"));
    EXPECT_TRUE(cash->Imported);
    // Kinds 1 and 2 show the caption passed in. They get the same batch as above, so reading it
    // from the database would give "CP - 17" and fail.
    for (int kind : {1, 2}) {
        const auto equalization = CashPaymentBatchButton(Db(), kind, batch, QStringLiteral("EQ - 3"));
        ASSERT_TRUE(equalization.has_value());
        EXPECT_EQ(equalization->Caption, QStringLiteral("EQ - 3"));
    }
    // No transaction, or a cash payment's transaction no longer stored: the button stays as it was.
    EXPECT_FALSE(CashPaymentBatchButton(Db(), 0, 0, QString()).has_value());
    // A ready caption isn't enough: without a transaction id there is still no button.
    EXPECT_FALSE(CashPaymentBatchButton(Db(), 1, 0, QStringLiteral("EQ - 3")).has_value());
    // The batch was the last one inserted, so the next id has no row.
    EXPECT_FALSE(CashPaymentBatchButton(Db(), 0, batch + 1, QString()).has_value());
}

TEST_P(CashPaymentShowTest, PaymentsEmptiedOrDeletedElsewhereAreFound)
{
    const int onlyPrepayment = Payment("2014-05-10", eur, 1);
    Line(onlyPrepayment, 0, 0, QVariant(), 12, 12);
    const int onlyAccount = Payment("2014-05-10", eur, 1);
    // Both amounts are zero, but the account id alone keeps the payment from counting as emptied.
    // The zero line without an account further down does count.
    Line(onlyAccount, 0, 0, QVariant(), 0, 0, 44);
    const int settling = Payment("2014-05-10", eur, 1);
    Line(settling, 1, 31, QStringLiteral("I"), 5, 5);
    const int zeroLinesOnly = Payment("2014-05-10", eur, 1);
    Line(zeroLinesOnly, 1, 31, QStringLiteral("I"), 0, 0);
    const int deleted = Payment("2014-05-10", eur, 1);
    // This line has an amount, so only the ISDELETED flag set next can make the payment count as
    // lost.
    Line(deleted, 1, 31, QStringLiteral("I"), 5, 5);
    Db().Execute(QStringLiteral("update PAYMENTS set ISDELETED = 1 where ID = ?"), {deleted});

    EXPECT_FALSE(CashPaymentLostItsLines(Db(), onlyPrepayment));
    EXPECT_FALSE(CashPaymentLostItsLines(Db(), onlyAccount));
    EXPECT_FALSE(CashPaymentLostItsLines(Db(), settling));
    EXPECT_TRUE(CashPaymentLostItsLines(Db(), zeroLinesOnly));
    EXPECT_TRUE(CashPaymentLostItsLines(Db(), deleted));
    // An id well past the few payments stored here stands for a payment that no longer exists at
    // all.
    EXPECT_TRUE(CashPaymentLostItsLines(Db(), settling + 100));

    // Another workstation deletes the lines.
    TDatabase other;
    // A second connection to the same company. The payment was found intact through Db() a moment
    // ago, so the changed answer shows that the lines are read from the database at each call.
    company->Connect(other);
    other.Execute(QStringLiteral("delete from PAYMENTDETAILS where PAYMENTID = ?"), {settling});
    EXPECT_TRUE(CashPaymentLostItsLines(Db(), settling));
}

// Runs each TEST_P above once per engine, with the engine's name in the test name. A rule that
// holds on only one of them fails under that name.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentShowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// ---- Rules without a database ----

TEST(CashPaymentShowRules, PartnerWarningColour)
{
    // The sign that warns depends on the kind: below zero for kind 0, above zero for kind 1. Zero
    // warns for neither, and a single cent is already enough.
    struct Case {
        int Kind;
        double Amount;
        bool Warn;
    };
    const Case cases[] = {
        {0, -10, true}, {0, 10, false},  {0, 0, false}, {0, -0.01, true},
        {1, 10, true},  {1, -10, false}, {1, 0, false}, {1, 0.01, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CashPaymentPartnerWarning(c.Kind, c.Amount), c.Warn) << c.Kind << " " << c.Amount;
    // Packed with 255 in the lowest byte and 128 in each of the next two, 8421631 in all. The byte
    // order matters to code that unpacks it.
    EXPECT_EQ(CashPaymentWarningColour, 255 + 128 * 256 + 128 * 65536);
}

TEST(CashPaymentShowRules, PreviousAndNextAtTheListsEnds)
{
    // Rows count from 0, and -1 means no row. Previous needs a row before a valid one, Next a row
    // after it. With 3 rows, row 2 has only Previous, while row 3 lies outside the list and has
    // neither, as does -1.
    struct Case {
        int Row;
        int Count;
        bool Previous;
        bool Next;
    };
    const Case cases[] = {
        {-1, 0, false, false}, {-1, 3, false, false}, {0, 1, false, false}, {0, 3, false, true},
        {1, 3, true, true},    {2, 3, true, false},   {3, 3, false, false},
    };
    for (const Case& c : cases) {
        const TCashPaymentSteps steps = CashPaymentSteps(c.Row, c.Count);
        EXPECT_EQ(steps.Previous, c.Previous) << c.Row << "/" << c.Count;
        EXPECT_EQ(steps.Next, c.Next) << c.Row << "/" << c.Count;
    }
}

TEST(CashPaymentShowRules, AccountLineIds)
{
    // A null id reads as 0, the value the payment lines above use for "no account".
    EXPECT_EQ(CashPaymentRealId(QVariant()), 0);
    EXPECT_EQ(CashPaymentRealId(QVariant(12)), 12);
    const QString id = QString(40, QLatin1Char('m'));
    // Longer ids are cut to 32 characters, and shorter ones pass unchanged.
    EXPECT_EQ(CashPaymentUserId(id).size(), 32);
    EXPECT_EQ(CashPaymentUserId(QStringLiteral("abc")), QStringLiteral("abc"));
}

TEST(CashPaymentShowRules, ListTotalsKeepEachCurrencyApart)
{
    // Expected sums go through the same formatter instead of being typed out, so the separators in
    // use can't break the comparison.
    const auto money = [](double v) { return FormatFloat(QStringLiteral(",0.00;-,0.00"), v); };
    struct Case {
        const char* Name;
        std::vector<TCashListAmount> Rows;
        QString Shown;
    };
    // Totals are ordered by currency code, not by first appearance: the dollars come first in the
    // rows but second in the text, as 500 - 100 = 400. No rows give an empty text, whereas 10 - 10
    // still shows a zero total with its currency.
    const Case cases[] = {
        {"no rows", {}, QString()},
        {"one currency", {{"EUR", 1000}, {"EUR", 220}}, money(1220) + QStringLiteral(" EUR")},
        // 500 dollars and 1,220 euros are never 1,720 of anything.
        {"two currencies by code",
         {{"USD", 500}, {"EUR", 1220}, {"USD", -100}},
         money(1220) + QStringLiteral(" EUR; ") + money(400) + QStringLiteral(" USD")},
        {"cents that binary sums blur", {{"EUR", 0.1}, {"EUR", 0.2}}, money(0.3) + QStringLiteral(" EUR")},
        {"a currency that sums to zero stays",
         {{"EUR", 10}, {"EUR", -10}},
         money(0) + QStringLiteral(" EUR")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CashPaymentListTotals(c.Rows), c.Shown) << c.Name;
}

} // namespace
