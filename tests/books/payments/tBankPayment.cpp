// The bank payment editor's books: totals and the amount difference, amount texts, the bank
// account a new payment takes, the edit of a stored payment under the lock (a second workstation,
// the 45-second take-over), the account balance outside and inside Estonia either side of the euro
// date, the copy list and the copy, on both engines.

#include "payments/uBankPayment.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "ledger/uJournalSave.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>

namespace {

// Passes captions through unchanged, for edits where the translated text does not matter.
// ACopiedLineKeepsItsWholeText hands in a translator of its own instead.
QString BankPaymentSame(const QString& text)
{
    return text;
}

// ---- Amounts (no database) ----

// Halves away from zero, so that money out mirrors money in; 4.725 is a half though binary holds less.
TEST(BankPaymentAmounts, CentsRoundHalvesAwayFromZero)
{
    EXPECT_DOUBLE_EQ(BankPaymentCents(0.005), 0.01);
    EXPECT_DOUBLE_EQ(BankPaymentCents(0.015), 0.02);
    EXPECT_DOUBLE_EQ(BankPaymentCents(-0.005), -0.01);
    EXPECT_DOUBLE_EQ(BankPaymentCents(-0.015), -0.02);
    EXPECT_DOUBLE_EQ(BankPaymentCents(4.725), 4.73);
    EXPECT_DOUBLE_EQ(BankPaymentCents(12.344), 12.34);
    // Rounding has to happen in one step: going through 12.345 first would make 12.35 of this.
    EXPECT_DOUBLE_EQ(BankPaymentCents(12.3449), 12.34);
}

// An amount field's text is read as every typed amount is and kept in whole cents as shown; what the
// reader refuses is refused naming the field, never read as 0. English settings: "12,345" may be
// either number.
TEST(BankPaymentAmounts, ATypedAmountIsKeptInWholeCentsOrRefusedByName)
{
    // FormatSettings() hands out a reference to shared settings, so a copy is kept here and
    // written back after the loop. Otherwise the UK separators would stay in force for the tests
    // that follow.
    const TFormatSettings saved = FormatSettings();
    ASSERT_TRUE(CountryFormatSettings(QStringLiteral("UK"), FormatSettings()));
    // A refusal is the field name, a colon and the reason. The name is the one handed to
    // PaymentTypedAmount in the loop below.
    const QString tooLarge = QStringLiteral("Prepayment: ") + QLatin1String(JournalSaveText::AmountTooLarge);
    // Each row holds the text, the value kept and the refusal, where an empty refusal means the
    // text was accepted. With both separators present the last one is the decimal sign, so
    // "1.234,50" is 1234.5 even under UK settings. 999999999999.99 is still accepted, while
    // 999999999999.995 would round up to 1000000000000.00 and is refused.
    const std::tuple<const char*, double, QString> cases[] = {
        {"0.005", 0.01, {}},
        {"0.004", 0, {}},
        {"-0.005", -0.01, {}},
        {"2.675", 2.68, {}},
        {"12,000.00", 12000, {}},
        {"1.234,50", 1234.5, {}},
        {"1 000.555", 1000.56, {}},
        {"100000000.01", 100000000.01, {}},
        {"999999999999.99", 999999999999.99, {}},
        {"-0", 0, {}},
        {"-", 0, {}},
        {"", 0, {}},
        {"12,345", 0,
         QStringLiteral("Prepayment: \"12,345\" may mean 12345 or 12.345; please type the one you mean")},
        {"abc", 0, QStringLiteral("Prepayment: \"abc\" is not a number")},
        {"NaN", 0, QStringLiteral("Prepayment: \"NaN\" is not a number")},
        {"inf", 0, QStringLiteral("Prepayment: \"inf\" is not a number")},
        {"999999999999.995", 0, tooLarge},
        {"1e300", 0, tooLarge},
    };
    for (const auto& [text, amount, refusal] : cases) {
        const TTypedAmount typed = PaymentTypedAmount(QLatin1String(text), "Prepayment");
        EXPECT_DOUBLE_EQ(typed.Value, amount) << text;
        // -0.0 compares equal to 0, so the check above would let it through; only the sign bit
        // tells them apart. The rows "-0" and "-" are the likeliest to produce it.
        EXPECT_FALSE(typed.Value == 0 && std::signbit(typed.Value)) << text; // never -0.00
        EXPECT_EQ(typed.Refusal, refusal) << text;
    }
    FormatSettings() = saved;
}

// The last argument picks the split: true for projects, false for cost objects. For a customer
// 12.5 stays positive on projects and is negated on cost objects, and a vendor swaps the two. The
// sign of a non-zero payment changes nothing, but a payment of exactly 0 gives -12.5 in all four
// combinations.
TEST(BankPaymentAmounts, SplitAmountSignedByPaymentAndPartnerKind)
{
    struct Case {
        double Summa;
        bool Vendor;
        double Projects, CostObjects;
    };
    const Case cases[] = {
        {100, false, 12.5, -12.5}, {100, true, -12.5, 12.5}, {-100, false, 12.5, -12.5},
        {-100, true, -12.5, 12.5}, {0, false, -12.5, -12.5}, {0, true, -12.5, -12.5},
    };
    for (const Case& c : cases) {
        // Both checks of a row share this trace, so a failure tells which amount and partner kind
        // it came from.
        SCOPED_TRACE(std::to_string(c.Summa) + (c.Vendor ? " vendor" : " customer"));
        EXPECT_DOUBLE_EQ(BankLineSplitAmount(12.5, c.Summa, c.Vendor, true), c.Projects);
        EXPECT_DOUBLE_EQ(BankLineSplitAmount(12.5, c.Summa, c.Vendor, false), c.CostObjects);
    }
}

TEST(BankPaymentAmounts, TotalsBalanceByPartnerKind)
{
    // The expected text is built with the same format the totals use, so the test does not depend
    // on the separators in force.
    const QString zero = FormatFloat(QLatin1String(BankPaymentTotalFormat), 0);
    struct Case {
        const char* Name;
        TBankPaymentTotalsInput In;
        double Difference;
    };
    // Fills only what the difference depends on. Scrolling and AmountText keep their defaults and
    // are set by hand in the last case of this test.
    auto in = [](double openItems, double lines, const char* prepayment, bool vendor,
                 std::optional<double> summa, bool enabled = true) {
        TBankPaymentTotalsInput i;
        i.OpenItems = openItems;
        i.AccountLines = lines;
        i.PrepaymentText = QLatin1String(prepayment);
        i.Vendor = vendor;
        i.Summa = summa;
        i.AmountEnabled = enabled;
        return i;
    };
    // The difference is open items plus account lines plus prepayment, less the payment amount,
    // whose sign is turned for a vendor. So the vendor row is 100 - 100 = 0, the prepayment row
    // 100 + 20 - 100 = 20 and the short one 100 + 5 - 120 = -15. The amount is rounded first:
    // 0.005 becomes 0.01 and matches the 0.01 of open items. An amount that is missing or not
    // enabled gives 0, whatever the lines add up to.
    const Case cases[] = {
        {"vendor pays a bill", in(100, 0, "", true, -100), 0},
        {"customer with prepayment", in(100, 0, "20.00", false, 100), 20},
        {"customer short", in(100, 5, "", false, 120), -15},
        {"half cent of the amount", in(0.01, 0, "", false, 0.005), 0},
        {"amount not enabled", in(100, 0, "", false, 5, false), 0},
        {"no amount", in(100, 0, "", false, std::nullopt), 0},
    };
    for (const Case& c : cases) {
        const TBankPaymentTotals t = BankPaymentTotals(c.In);
        EXPECT_NEAR(t.AmountDifference, c.Difference, 1e-9) << c.Name;
    }
    // A prepayment refused as typed keeps its text and counts nothing; a large one shows every group
    // apart, so that it reads back.
    const TBankPaymentTotals refused = BankPaymentTotals(in(100, 0, "12.5.1", false, 100));
    EXPECT_EQ(refused.PrepaymentText, QStringLiteral("12.5.1"));
    // 100 + 0 - 100: had the leading 12.5 of the refused text been counted, this would be 12.5.
    EXPECT_NEAR(refused.AmountDifference, 0, 1e-9);
    const TBankPaymentTotals large = BankPaymentTotals(in(0, 0, "1234567890.5", false, std::nullopt));
    EXPECT_DOUBLE_EQ(PaymentTypedAmount(large.PrepaymentText, "Prepayment").Value, 1234567890.5)
        << large.PrepaymentText.toStdString();
    const TBankPaymentTotals prepaid = BankPaymentTotals(in(100, 0, "20", false, 100));
    // An accepted prepayment comes back rewritten in its own format, and an empty one, checked
    // below, comes back as a formatted zero.
    EXPECT_EQ(prepaid.PrepaymentText, FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 20));
    EXPECT_EQ(prepaid.Total, FormatFloat(QLatin1String(BankPaymentTotalFormat), 120));
    EXPECT_EQ(BankPaymentTotals(in(0, 0, "", false, 0)).PrepaymentText,
              FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));

    // These inputs would otherwise give a difference of 95 and a total of 100. While scrolling,
    // the difference is shown as zero and the total is the amount's own text, taken over as it
    // stands.
    TBankPaymentTotalsInput shown = in(100, 0, "", false, 5);
    shown.Scrolling = true;
    shown.AmountText = QStringLiteral("5.00");
    const TBankPaymentTotals s = BankPaymentTotals(shown);
    EXPECT_EQ(s.Difference, zero);
    EXPECT_EQ(s.Total, QStringLiteral("5.00"));
}

// The adjustment is the part of the amount on screen that the stored balance does not hold yet.
// For an edited payment the stored 30 is already in it, so 50 - 30 = 20 is left. After a move to
// another account the old 30 lies elsewhere, and the whole 50 counts.
TEST(BankPaymentAmounts, BalanceAdjustment)
{
    EXPECT_EQ(BankBalanceAdjustment(false, 50, true, false, 0), 0); // a payment shown
    // No amount at all also adjusts nothing, even for a new payment.
    EXPECT_EQ(BankBalanceAdjustment(true, std::nullopt, true, false, 0), 0);
    EXPECT_EQ(BankBalanceAdjustment(true, 50, true, false, 0), 50);   // new
    EXPECT_EQ(BankBalanceAdjustment(true, 50, false, false, 30), 20); // edited
    EXPECT_EQ(BankBalanceAdjustment(true, 50, false, true, 30), 50);  // moved to another account
}

TEST(BankPaymentAmounts, CalcCurrencyRoundsHalfCentUp)
{
    TLocalization localization;
    localization.Country = QStringLiteral("PL");
    localization.EuroDate = EncodeDate(2011, 1, 1);
    // The two currency ids differ, so the rate is applied: 0.5 * 0.05 = 0.025, which rounds to
    // 0.03.
    EXPECT_DOUBLE_EQ(BankPaymentCalcCurrency(localization, EncodeDate(2014, 1, 1), 7, 1, 0.05, 0.5), 0.03);
    // With equal ids the rate 0.05 is left aside and 0.125 is only rounded. It is an exact binary
    // half, so rounding halves to even would show up here as 0.12.
    EXPECT_DOUBLE_EQ(BankPaymentCalcCurrency(localization, EncodeDate(2014, 1, 1), 1, 1, 0.05, 0.125), 0.13);
}

TEST(BankPaymentLines, FactorsAreClampedAndTheAmountRounded)
{
    // Each row is tried twice: Typed as the quantity with Other as the price, then Typed as the
    // price with Other as the quantity. The last two fields are the results expected.
    struct Case {
        double Typed;
        double Other;
        double Quantity;
        double Price;
    };
    // A factor out of range becomes 0 and is not pulled back to the limit. Two limits apply: the
    // factor itself may reach 100000000, and its product with the other factor must stay below
    // 1000000000. Hence 99999999.99 * 10 = 999999999.9 is kept and 50000000 * 20 = 1000000000 is
    // not. In the 100000000.01 row the other factor is 0, so only the first limit can be what
    // refuses it.
    const Case cases[] = {
        {2, 3, 2, 2},
        {-2, 3, -2, 0}, // a negative quantity stays, a price does not
        {-5, 1, -5, 0},
        {100000000, 1, 100000000, 100000000},        // the limit itself
        {100000000.01, 0, 0, 0},                     // just past it
        {100000, 20000, 0, 0},                       // 2000000000 as a line amount
        {99999999.99, 10, 99999999.99, 99999999.99}, // 999999999.9 as a line amount
        {50000000, 20, 0, 0},                        // 1000000000
        {999999999.99, 1, 0, 0},
        {1000.5, 2, 1000.5, 1000.5},
        {std::numeric_limits<double>::infinity(), 1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BankLineQuantityOf(c.Typed, c.Other), c.Quantity) << c.Typed;
        EXPECT_DOUBLE_EQ(BankLinePriceOf(c.Typed, c.Other), c.Price) << c.Typed;
    }
    EXPECT_DOUBLE_EQ(BankLineAmount(3, 0.335), 1.01); // 1.005, a half
    EXPECT_DOUBLE_EQ(BankLineAmount(1, 0.125), 0.13);
    // Rounding a half upwards instead of away from zero would give -0.12 here.
    EXPECT_DOUBLE_EQ(BankLineAmount(-1, 0.125), -0.13);
    EXPECT_DOUBLE_EQ(BankLineAmount(2, 10), 20);
}

TEST(BankPaymentCopyList, StartsOnTheFirstOfTheMonthAYearBefore)
{
    EXPECT_EQ(BankPaymentCopyListStart(EncodeDate(2014, 3, 15)), EncodeDate(2013, 3, 1));
    // 29 February has no counterpart a year earlier; going to the first of the month gives a date
    // that exists in every year.
    EXPECT_EQ(BankPaymentCopyListStart(EncodeDate(2012, 2, 29)), EncodeDate(2011, 2, 1));
}

// ---- On both engines ----

class BankPaymentTest : public EngineCompanyTest {
protected:
    // Prepares the currencies, two bank accounts and one customer that the tests below refer to by
    // id.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked about
        // here before the database is touched.
        if (IsSkipped())
            return;
        // Ids are looked up by code, so the tests do not rely on the order in which the currencies
        // were stored.
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // The tests of the first bank account need Main to be the first one, so existing accounts
        // go and Main is added before Dollars.
        Db().Execute(QStringLiteral("delete from BANK"));
        bankEur = AddBank("Main", eur);
        bankUsd = AddBank("Dollars", usd);
        Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType) values ('Buyer', 0)"));
        customer = int(Db().LastInsertId());
    }
    // Runs after a skipped SetUp too, when there may be no company to clean up; hence the check
    // inside the loop. The working tables go before the base class tears down, and "if exists" is
    // needed because not every test creates them.
    void TearDown() override
    {
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (company)
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        EngineCompanyTest::TearDown();
    }
    int AddBank(const char* name, int currency)
    {
        Db().Execute(QStringLiteral("insert into BANK (BANKNAME, CURRENCYID, ACCOUNTID) values (?, ?, 0)"),
                     {QLatin1String(name), currency});
        return int(Db().LastInsertId());
    }
    // A bank payment has a bank account and cash id 0; a cash payment is made by passing bank 0
    // and a cash id. The rate is fixed at 1 and the comment at 'rent', which the edit test looks
    // for in the working header.
    int AddPayment(TDateTime date, int bank, int currency, double summa, int cash = 0)
    {
        Db().Execute(
            QStringLiteral("insert into PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, COMMENT) values "
                           "(?, ?, 'D1', 3, 0, ?, ?, 1, ?, ?, 0, 'rent')"),
            {bank, TData::DateToSql(date), customer, currency, summa, cash});
        return int(Db().LastInsertId());
    }
    // The arguments decide the kind of line: an account other than 0 makes an account line, module
    // "I" with a PAID id makes a settlement. The quantity is 1, so the same amount serves as
    // price, sum and currency sum. FIRSTID 77 is a marker that EditCopiesThePaymentUnderTheLock
    // finds again as REALID.
    void AddLine(int payment, int account, double summa, const char* module = "", int paid = 0)
    {
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, "
                           "QUANTITY, PRICE, SUMMA, SUMMACURRENCY, PAIDID, DIVISIONID, MODULEID, FIRSTID, "
                           "PROJECTSUM, EXPENSESUM) values (?, 0, 'line', ?, 1, ?, ?, ?, ?, 2, ?, 77, 0, 0)"),
            {payment, account, summa, summa, summa, paid, QLatin1String(module)});
    }
    QVariant Working(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)); }

    int eur = 0, eek = 0, usd = 0, bankEur = 0, bankUsd = 0, customer = 0;
};

TEST_P(BankPaymentTest, NewPaymentTakesFirstBankThenLastUsedThenShown)
{
    // A first new payment: the first bank account and its currency.
    TBankAndCurrency first = NewBankPaymentAccount(Db(), {});
    EXPECT_EQ(first.BankId, bankEur);
    EXPECT_EQ(first.CurrencyId, eur);
    // After a choice: the last bank account and currency.
    TBankAndCurrency last = NewBankPaymentAccount(Db(), {bankUsd, usd, std::make_pair(bankEur, eur)});
    EXPECT_EQ(last.BankId, bankUsd);
    EXPECT_EQ(last.CurrencyId, usd);
    // Reset (company change) with a stored payment shown: that payment's account.
    TBankAndCurrency shown = NewBankPaymentAccount(Db(), {0, 0, std::make_pair(bankUsd, usd)});
    EXPECT_EQ(shown.BankId, bankUsd);
    EXPECT_EQ(shown.CurrencyId, usd);

    // The empty placeholder row 1 and an inactive account are not taken.
    Db().Execute(QStringLiteral("UPDATE BANK SET ACTIVEIN = 0 WHERE ID = ?"), {bankEur});
    EXPECT_EQ(NewBankPaymentAccount(Db(), {}).BankId, bankUsd);
    Db().Execute(QStringLiteral("UPDATE BANK SET ACTIVEIN = 1 WHERE ID = ?"), {bankEur});
    // The placeholder must have id 1, so this part can only be set up when Main did not get that
    // id itself. Without an exclusion the placeholder, having the lowest id, could be taken in
    // place of Main.
    if (bankEur != 1) {
        Db().Execute(QStringLiteral("INSERT INTO BANK (ID, BANKNAME) SELECT 1, '' WHERE NOT EXISTS "
                                    "(SELECT 1 FROM BANK WHERE ID = 1)"));
        EXPECT_EQ(NewBankPaymentAccount(Db(), {}).BankId, bankEur);
    }

    StartNewBankPayment(Db(), {first, EncodeDate(2014, 6, 30), 5});
    EXPECT_EQ(Working("select count(*) from memory.TEMP_PAYMENTSB").toInt(), 1);
    EXPECT_EQ(Working("select BANKID from memory.TEMP_PAYMENTSB").toInt(), bankEur);
    EXPECT_EQ(Working("select PERIODID from memory.TEMP_PAYMENTSB").toInt(), 5);
    EXPECT_EQ(Working("select DATE from memory.TEMP_PAYMENTSB").toString(), QStringLiteral("2014-06-30"));
    EXPECT_EQ(Working("select CURRENCYRATE from memory.TEMP_PAYMENTSB").toDouble(), 1.0);
    // A second start leaves one header.
    StartNewBankPayment(Db(), {last, EncodeDate(2014, 6, 30), 5});
    EXPECT_EQ(Working("select count(*) from memory.TEMP_PAYMENTSB").toInt(), 1);
}

TEST_P(BankPaymentTest, AppendedLinesTakeTheCommentThenTheCurrentDescription)
{
    PrepareBankPaymentWorkingTables(Db(), true);
    // The working table is still empty, so this line takes the payment's comment and passes over
    // the current description; the next call does the opposite. The 40-character user id is there
    // to be cut to the 32 checked below.
    AppendWorkingBankLine(Db(), 7, QStringLiteral("rent"), QStringLiteral("ignored"),
                          QString(40, QLatin1Char('m')));
    AppendWorkingBankLine(Db(), 7, QStringLiteral("rent"), QStringLiteral("heating"), QStringLiteral("m"));
    // AUTOINC gives the order of appending, which the row numbers below rely on.
    const auto rows = Db().ExecuteRows(QStringLiteral(
        "select DESCRIPTION, QUANTITY, PRICE, ACCOUNTID, USERID from memory.TEMP_WITHB order by AUTOINC"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("rent"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("heating"));
    EXPECT_EQ(rows[0][1].toDouble(), 1);
    EXPECT_EQ(rows[0][2].toDouble(), 0);
    EXPECT_EQ(rows[0][3].toInt(), 0);
    EXPECT_EQ(rows[0][4].toString().size(), 32);

    // One account with DeclaredBy 2 and one with 0: the first yields the given day and the declare
    // flag, the second leaves both at 0.
    Db().Execute(QStringLiteral(
        "insert into ACCOUNTS (CODE, NAME, ISPARENT, DeclaredBy) values ('D1', 'Declared', 0, 2)"));
    const int declared = int(Db().LastInsertId());
    Db().Execute(QStringLiteral(
        "insert into ACCOUNTS (CODE, NAME, ISPARENT, DeclaredBy) values ('D2', 'Plain', 0, 0)"));
    const int plain = int(Db().LastInsertId());
    const TDateTime day = EncodeDate(2014, 5, 6);
    EXPECT_EQ(BankLineDeclaration(Db(), declared, day).Date, day);
    EXPECT_EQ(BankLineDeclaration(Db(), declared, day).ShouldDeclared, 1);
    EXPECT_EQ(BankLineDeclaration(Db(), plain, day).ShouldDeclared, 0);
    EXPECT_EQ(BankLineDeclaration(Db(), plain, day).Date, 0);
}

TEST_P(BankPaymentTest, WorkingSumsFeedTheTotals)
{
    PrepareBankPaymentWorkingTables(Db(), true);
    Db().Execute(
        QStringLiteral("insert into memory.TEMP_PAYMENTDETAILSB (SUMMA, OK) values (100, 'X'), (0, '-')"));
    Db().Execute(QStringLiteral("insert into memory.TEMP_WITHB (summa) values (2.5)"));
    const TBankPaymentSums sums = WorkingBankPaymentSums(Db());
    EXPECT_DOUBLE_EQ(sums.OpenItems, 100);
    EXPECT_DOUBLE_EQ(sums.AccountLines, 2.5);
    TBankPaymentTotalsInput in;
    in.OpenItems = sums.OpenItems;
    in.AccountLines = sums.AccountLines;
    // For a vendor the payment of -102.5 counts as 102.5, which the sums 100 + 2.5 cover exactly.
    // PrepaymentText is left empty and adds nothing.
    in.Vendor = true;
    in.AmountEnabled = true;
    in.Summa = -102.5;
    EXPECT_NEAR(BankPaymentTotals(in).AmountDifference, 0, 1e-9);
}

// A copied settled line shows its text whole, however long a translation makes it: it is not cut to
// the column here, the save refuses a text its column cannot hold by name, as for an item listed
// afresh.
TEST_P(BankPaymentTest, ACopiedLineKeepsItsWholeText)
{
    Db().Execute(
        QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                       "BILLNR, DOCDATE) values ('2014-05-10', 9, 100, 60, ?, ?, 'A-7', '2014-05-01')"),
        {eur, customer});
    const int paid = int(Db().LastInsertId());
    const int payment = AddPayment(EncodeDate(2014, 5, 20), bankEur, eur, 60);
    AddLine(payment, 0, 60, "I", paid);
    // Longer than the 100 characters checked below, so a cut at that length could not go
    // unnoticed.
    const QString caption(110, QLatin1Char('N'));
    TDocumentLock lock(QLatin1String(LockKind::Bank), &Db());
    ASSERT_EQ(StartBankPaymentEdit(
                  Db(), lock, payment, QStringLiteral("anna"), TLocalization(),
                  [&](const QString& text) { return text == QLatin1String("Prepayment") ? caption : text; }),
              TBankPaymentEditOutcome::Started);
    const QString shown = Working("select DESCRIPTION from memory.TEMP_PAYMENTDETAILSB").toString();
    EXPECT_GT(shown.size(), 100);
    // After the caption come the document date of the PAID row, as day.month.year in brackets, and
    // a closing space.
    EXPECT_EQ(shown, caption + QStringLiteral(" (01.05.2014) "));
}

TEST_P(BankPaymentTest, EditCopiesThePaymentUnderTheLock)
{
    // An item of 100 of which 60 is paid, all of it by the payment created below, so 40 is still
    // open.
    Db().Execute(
        QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                       "BILLNR, DOCDATE) values ('2014-05-10', 9, 100, 60, ?, ?, 'A-7', '2014-05-01')"),
        {eur, customer});
    const int paid = int(Db().LastInsertId());
    const int payment = AddPayment(EncodeDate(2014, 5, 20), bankEur, eur, 70);
    // Four lines that the edit has to sort. Only this one becomes a settled item and only the one
    // on account 42 an account line; the two between them reach neither working table.
    AddLine(payment, 0, 60, "I", paid);
    AddLine(payment, 0, 10, ""); // prepayment: not a settlement
    AddLine(payment, 0, 0, "I"); // no kind
    AddLine(payment, 42, 5);     // account line

    // Both lock objects read this one clock by reference, so moving it forward ages the lock
    // without any waiting.
    const QDateTime t0(QDate(2014, 5, 20), QTime(10, 0, 0), Qt::UTC);
    QDateTime clock = t0;
    QStringList shown;
    TDocumentLock mine(QLatin1String(LockKind::Bank), &Db());
    mine.Locks.Clock = [&] { return clock; };
    mine.ShowMessage = [&](const QString& text) { shown << text; };
    ASSERT_EQ(
        StartBankPaymentEdit(Db(), mine, payment, QStringLiteral("anna"), TLocalization(), BankPaymentSame),
        TBankPaymentEditOutcome::Started);

    EXPECT_EQ(Working("select SUMMA from memory.TEMP_PAYMENTSB").toDouble(), 70);
    EXPECT_EQ(Working("select COMMENT from memory.TEMP_PAYMENTSB").toString(), QStringLiteral("rent"));
    EXPECT_EQ(Working("select count(*) from memory.TEMP_PAYMENTDETAILSB").toInt(), 1);
    EXPECT_EQ(Working("select NR from memory.TEMP_PAYMENTDETAILSB").toString(), QStringLiteral("A-7"));
    EXPECT_EQ(Working("select OLD_TOTALPAID from memory.TEMP_PAYMENTDETAILSB").toDouble(), 60);
    // The item's open amount before this payment (40 still open + the 60 it settled) and after it, so
    // that an amount typed on the line is checked against them.
    EXPECT_EQ(Working("select OLD_UNPAID from memory.TEMP_PAYMENTDETAILSB").toDouble(), 100);
    EXPECT_EQ(Working("select UNPAID from memory.TEMP_PAYMENTDETAILSB").toDouble(), 40);
    EXPECT_EQ(Working("select OLD_PAID from memory.TEMP_PAYMENTDETAILSB").toDouble(), 60);
    EXPECT_EQ(Working("select Arhiivis from memory.TEMP_PAYMENTDETAILSB").toString(), QStringLiteral("-"));
    EXPECT_EQ(Working("select OK from memory.TEMP_PAYMENTDETAILSB").toString(), QStringLiteral("X"));
    EXPECT_EQ(Working("select count(*) from memory.TEMP_WITHB").toInt(), 1);
    EXPECT_EQ(Working("select ACCOUNTID from memory.TEMP_WITHB").toInt(), 42);
    // The stored line's FIRSTID comes back under this name.
    EXPECT_EQ(Working("select REALID from memory.TEMP_WITHB").toInt(), 77);

    // A second workstation is refused while the lock is fresh, takes it over at 45 s, not at 44 s.
    TDatabase other;
    company->Connect(other);
    TDocumentLock theirs(QLatin1String(LockKind::Bank), &other);
    theirs.Locks.Clock = [&] { return clock; };
    theirs.ShowMessage = [&](const QString& text) { shown << text; };
    clock = t0.addSecs(44);
    EXPECT_EQ(StartBankPaymentEdit(other, theirs, payment, QStringLiteral("mari"), TLocalization(),
                                   BankPaymentSame),
              TBankPaymentEditOutcome::Locked);
    // Both lock objects write to the same list, so one entry also proves that the first start
    // showed no message. The text names the holder, so the user knows who has the payment open.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains(QStringLiteral("anna")));
    clock = t0.addSecs(45);
    EXPECT_EQ(StartBankPaymentEdit(other, theirs, payment, QStringLiteral("mari"), TLocalization(),
                                   BankPaymentSame),
              TBankPaymentEditOutcome::Started);
    // The first one's Cancel keeps the new holder's lock.
    mine.Release();
    // The lock is one INUSE row keyed by kind and payment id. Its user shows that a release by
    // someone who has lost the lock does not remove the row.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = 'BANK' and ARVE_ID = ?"),
                           {payment})
            .toString(),
        QStringLiteral("mari"));
    // Released by its present holder, the row does go, and the table ends up empty.
    theirs.Release();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE")).toInt(), 0);
}

// Whichever write of the edit start fails, the lock does not outlive it.
TEST_P(BankPaymentTest, AFailedEditStartLeavesNoLock)
{
    const int payment = AddPayment(EncodeDate(2014, 5, 20), bankEur, eur, 70);
    AddLine(payment, 42, 5);
    bool started = false;
    // Each pass lets one more write succeed before the failure, so every write of the start is hit
    // in turn. Once n exceeds their number nothing fails, the start succeeds and the loop ends.
    // The bound of 20 only keeps it from running on, and the check after the loop reports that
    // case.
    for (int n = 1; !started && n < 20; ++n) {
        TDocumentLock lock(QLatin1String(LockKind::Bank), &Db());
        lock.ShowMessage = [](const QString&) {};
        TDatabase::FailNthWriteForTests(n);
        try {
            started = StartBankPaymentEdit(Db(), lock, payment, QStringLiteral("anna"), TLocalization(),
                                           BankPaymentSame) == TBankPaymentEditOutcome::Started;
        } catch (const std::exception&) {
        }
        // Switched off before the queries and the release below, so that the failure stays inside
        // the edit start.
        TDatabase::FailNthWriteForTests(0);
        if (started) {
            // Still one line after several broken attempts: what they had copied is not added to.
            EXPECT_EQ(Working("select count(*) from memory.TEMP_WITHB").toInt(), 1) << n;
            lock.Release();
        }
        // The lock object is still in scope here, so after a failed start it is the start itself,
        // not the end of the object's life, that must have removed the row.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE")).toInt(), 0) << n;
    }
    EXPECT_TRUE(started);
}

TEST_P(BankPaymentTest, EditOfAGonePaymentTakesNoLock)
{
    // Three ways for a bank payment to be gone: it is a cash payment, it is marked deleted, or its
    // id does not exist. All give the same outcome.
    const int cashPayment = AddPayment(EncodeDate(2014, 5, 20), 0, eur, 70, 4);
    const int deleted = AddPayment(EncodeDate(2014, 5, 20), bankEur, eur, 70);
    Db().Execute(QStringLiteral("update PAYMENTS set ISDELETED = 1 where ID = ?"), {deleted});
    TDocumentLock lock(QLatin1String(LockKind::Bank), &Db());
    for (int id : {cashPayment, deleted, 999})
        EXPECT_EQ(
            StartBankPaymentEdit(Db(), lock, id, QStringLiteral("anna"), TLocalization(), BankPaymentSame),
            TBankPaymentEditOutcome::Deleted);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE")).toInt(), 0);
}

TEST_P(BankPaymentTest, CopyListsEachPaymentWithAccountLinesOnce)
{
    const TDateTime day = EncodeDate(2014, 3, 15);
    // For 15 March 2014 the list runs from 1 March 2013 to that day, both included. This payment
    // misses it by one day at the start and the one of 16 March by one day at the end.
    const int before = AddPayment(EncodeDate(2013, 2, 28), bankEur, eur, 1);
    const int firstDay = AddPayment(EncodeDate(2013, 3, 1), bankEur, eur, 2);
    const int lastDay = AddPayment(day, bankEur, eur, 3);
    const int after = AddPayment(EncodeDate(2014, 3, 16), bankEur, eur, 4);
    // Well inside the dates, but its only line is a settlement, so there would be nothing to copy.
    const int settlesOnly = AddPayment(EncodeDate(2014, 1, 1), bankEur, eur, 5);
    const int cash = AddPayment(EncodeDate(2014, 1, 1), 0, eur, 6, 4);
    for (int p : {before, firstDay, after, cash})
        AddLine(p, 42, 1);
    AddLine(lastDay, 42, 1);
    // The second account line would list the payment twice if the query simply joined the lines.
    AddLine(lastDay, 43, 2);
    AddLine(settlesOnly, 0, 5, "I");

    // Runs the query with its own bound values and keeps the first column, the payment id, in the
    // order returned.
    auto listed = [&](bool bankMode) {
        const TBankPaymentListQuery q = BankPaymentCopyListQuery(day, bankMode);
        QList<int> ids;
        for (const QVariantList& r : Db().ExecuteRows(q.Sql, q.Values))
            ids << r[0].toInt();
        return ids;
    };
    // The newest payment comes first. Without bank mode, below, only the cash payment is listed.
    EXPECT_EQ(listed(true), (QList<int>{lastDay, firstDay}));
    EXPECT_EQ(listed(false), (QList<int>{cash}));
}

TEST_P(BankPaymentTest, CopyTakesAccountLinesWithoutAmounts)
{
    const int source = AddPayment(EncodeDate(2014, 3, 1), bankUsd, usd, -50);
    AddLine(source, 42, -30);
    AddLine(source, 43, -20);
    // A line without an account, which must not be copied; hence the count of 2 below.
    AddLine(source, 0, 7, "B");

    StartNewBankPayment(Db(), {{bankEur, eur}, EncodeDate(2014, 4, 1), 3});
    // A line left from earlier typing, which the copy has to replace and not add to.
    Db().Execute(
        QStringLiteral("insert into memory.TEMP_WITHB (DESCRIPTION, ACCOUNTID, summa) values ('old', 9, 1)"));
    TBankPaymentCopySelection chosen{source, usd, 4.5, customer, 0, bankUsd, 0};
    // Returns the number of account lines copied. The date passed here replaces the 1 April the
    // working header was started with.
    EXPECT_EQ(CopyBankPaymentIntoWorking(Db(), chosen, EncodeDate(2014, 4, 2)), 2);
    // The working header was in euros and the source is in dollars, so the source's bank account
    // is taken along with its currency.
    EXPECT_EQ(Working("select BANKID from memory.TEMP_PAYMENTSB").toInt(), bankUsd);
    EXPECT_EQ(Working("select CURRENCYID from memory.TEMP_PAYMENTSB").toInt(), usd);
    EXPECT_EQ(Working("select CURRENCYRATE from memory.TEMP_PAYMENTSB").toDouble(), 4.5);
    EXPECT_EQ(Working("select PARTNERID from memory.TEMP_PAYMENTSB").toInt(), customer);
    EXPECT_EQ(Working("select DATE from memory.TEMP_PAYMENTSB").toString(), QStringLiteral("2014-04-02"));
    EXPECT_EQ(Working("select SUMMA from memory.TEMP_PAYMENTSB").toDouble(), 0);
    EXPECT_EQ(Working("select count(*) from memory.TEMP_WITHB").toInt(), 2);
    // ABS keeps amounts of opposite sign from cancelling out and looking like zeros.
    EXPECT_EQ(Working("select SUM(ABS(QUANTITY)) + SUM(ABS(summa)) from memory.TEMP_WITHB").toDouble(), 0);
    // The prices are kept, -30 + -20, so typing a quantity is enough to bring an amount back.
    EXPECT_EQ(Working("select SUM(PRICE) from memory.TEMP_WITHB").toDouble(), -50);
    // Had the old line on account 9 survived, the lowest account would be 9.
    EXPECT_EQ(Working("select MIN(ACCOUNTID) from memory.TEMP_WITHB").toInt(), 42);

    // Same currency: the bank account stays.
    StartNewBankPayment(Db(), {{bankEur, usd}, EncodeDate(2014, 4, 1), 3});
    CopyBankPaymentIntoWorking(Db(), chosen, EncodeDate(2014, 4, 2));
    EXPECT_EQ(Working("select BANKID from memory.TEMP_PAYMENTSB").toInt(), bankEur);
}

// The balance on fixture entries: a kroon entry at rate 1 before the euro date that is really a euro
// entry of the changeover, other entries either side, and a batch with metadata left out.
class BankBalanceTest : public BankPaymentTest {
protected:
    void SetUp() override
    {
        BankPaymentTest::SetUp();
        if (IsSkipped())
            return;
        // The last four amounts are debit and credit in the currency, then debit and credit in the
        // base currency. Base amounts are given, not worked out, and the rate turns round at the
        // euro date: 50 dollars at 8 are 400 before it, 20 dollars at 0.5 are 40 after it.
        Entry("2010-06-01", eek, 1, 1000, 0, 1000, 0);  // kroons before
        Entry("2010-12-20", eur, 1, 10, 0, 10, 0);      // euros at rate 1 before the changeover
        Entry("2010-12-21", usd, 8, 50, 0, 400, 0);     // dollars before
        Entry("2011-02-01", eur, 1, 0, 30, 0, 30);      // euros after
        Entry("2011-02-02", usd, 0.5, 20, 0, 40, 0);    // dollars after
        Entry("2011-02-03", eur, 1, 999, 0, 999, 0, 5); // a batch with metadata
    }
    // Stores one batch with one entry on account 7, the account Balance asks for. The batch goes
    // in first because the entry needs its id. Metadata 0 marks a batch that counts; any other
    // value here is meant to keep it out.
    void Entry(const char* date, int currency, double rate, double debitCur, double creditCur, double debit,
               double credit, int metadata = 0)
    {
        Db().Execute(QStringLiteral(
                         "insert into BATCHES (DATE, ISDELETED, METADATAID, MODULEID) values (?, 0, ?, 'P')"),
                     {QLatin1String(date), metadata});
        const int batch = int(Db().LastInsertId());
        Db().Execute(QStringLiteral(
                         "insert into ENTRIES (BATCHID, ACCOUNTID, CURRENCYID, CURRENCYRATE, DEBITCURRENCY, "
                         "CREDITCURRENCY, DEBIT, CREDIT) values (?, 7, ?, ?, ?, ?, ?, ?)"),
                     {batch, currency, rate, debitCur, creditCur, debit, credit});
    }
    // Country, date, currency and the base currency of that date vary from case to case; the euro
    // date and the base currency from then on are the same for all.
    double Balance(const char* country, TDateTime date, int currency, int base)
    {
        TBankBalanceQuery q;
        q.AccountId = 7;
        q.Date = date;
        q.CurrencyId = currency;
        q.BaseCurrencyOfDate = base;
        q.Country = QLatin1String(country);
        q.EuroDate = EncodeDate(2011, 1, 1);
        q.BaseCurrencyOnEuro = eur;
        return BankAccountBalance(Db(), q);
    }
};

TEST_P(BankBalanceTest, ByCountryAndEuroDate)
{
    const TDateTime before = EncodeDate(2010, 12, 31), after = EncodeDate(2011, 12, 31);
    // Outside Estonia: every base amount up to the date, or the currency's own amounts.
    EXPECT_DOUBLE_EQ(Balance("FI", after, eur, eur), 1000 + 10 + 400 - 30 + 40);
    // Asked for a currency other than the base, the balance adds that currency's own amounts, 50 +
    // 20, and not their base values of 400 and 40.
    EXPECT_DOUBLE_EQ(Balance("FI", after, usd, eur), 70);
    EXPECT_DOUBLE_EQ(Balance("FI", EncodeDate(2011, 2, 1), usd, eur), 50); // the date itself counts
    // The entry of 20 December is counted on its own day, 1000 + 10, while the dollars of the 21st
    // are not in yet.
    EXPECT_DOUBLE_EQ(Balance("FI", EncodeDate(2010, 12, 20), eur, eur), 1010);
    // Estonia after the changeover, in euros: entries since then plus euros at rate 1 before.
    EXPECT_DOUBLE_EQ(Balance("EE", after, eur, eur), -30 + 40 + 10);
    // In dollars: every dollar entry up to the date.
    EXPECT_DOUBLE_EQ(Balance("EE", after, usd, eur), 70);
    // Before it, in kroons: the euro entry at rate 1 is left out.
    EXPECT_DOUBLE_EQ(Balance("EE", before, eek, eek), 1000 + 400);
    EXPECT_DOUBLE_EQ(Balance("EE", before, usd, eek), 50);
    // The balance may leave no helper table behind in the connection's memory schema.
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.qbalance_bankpayment")));
}

// Runs every test of the fixture once per engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, BankPaymentTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
// Parameters given to a base fixture do not carry over to a derived one, so the balance tests need
// a line of their own to run.
INSTANTIATE_TEST_SUITE_P(Engines, BankBalanceTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
