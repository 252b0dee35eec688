/*
 * Checks how a purchase bill becomes a bookkeeping transaction, and how a bill's PDF is named. The
 * posting tests store a bill with its lines, run PostBill inside a unit of work through
 * InBillUnit, then read the written BATCHES and ENTRIES rows back as text and compare them with
 * amounts worked out by hand. Posting again replaces the earlier transaction, so several tests
 * change the stored bill and post it a second time with a context that marks it as already saved.
 * The posting tests run once per database engine; the file name test needs no database.
 */
#include "documents/purchases/uBillPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/books/purchases/tBillPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Adds to the shared books fixture a standard bill and a way to read a bill's transaction number.
// The number is read through the bill's own BATCHID, not from what PostBill returned, so it shows
// what was really stored and linked.
class BillPostingTest : public BillBooksTest {
public:
    int BillBatchNr(int bill)
    {
        return Db()
            .ExecuteScalar(
                QStringLiteral(
                    "select B.NR from BATCHES B join BILLS I on (I.BATCHID = B.ID) where I.ID = ?"),
                {bill})
            .toInt();
    }
    // The bill of 100.00 + 20 % on one service line.
    int HundredBill(const QString& billNr = QStringLiteral("V-1"), TDateTime date = InvoiceBooksDay)
    {
        // The figures agree with each other: 4 * 25 = 100 net, 20 % of it is 20, and the total is
        // 120. Header and lines are stored separately, so a test that changes TAXSUM or TOTALSUM
        // alone makes them disagree, and the posting has to absorb the difference.
        const int bill = StoredBill(billNr, date);
        SetBill(bill, QStringLiteral("TAXSUM = 20, TOTALSUM = 120"));
        TBillBooksLine l;
        l.ArticleId = service;
        l.Quantity = 4;
        l.Price = 25;
        l.LSum = 100;
        l.TaxId = input20;
        l.Description = QStringLiteral("Repairs");
        l.DeclarationDate = QStringLiteral("2014-05-31");
        line = AddBillLine(bill, l);
        return bill;
    }
    // Id of the line that HundredBill stored last. A second call overwrites it, so a test with
    // several such bills can't use it to reach the earlier ones.
    int line = 0;
};

// Follows one simple bill through every table the posting touches: the batch, its entries, the
// link from the line to its entry and the link from the bill to its batch. It then saves the bill
// again to see which of these identities survive.
TEST_P(BillPostingTest, TheHundredPlusTwentyBillIsPostedFromEntryZero)
{
    const int bill = HundredBill();
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    EXPECT_EQ(posting.Nr, 1);
    // The stored code begins with a space, while the readable text drops it: " B" with number 1
    // reads "B - 1".
    EXPECT_EQ(posting.BatchCode, QStringLiteral(" B"));
    EXPECT_EQ(posting.BatchInfo, QStringLiteral("B - 1"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("purchases-batchcodeid")),
              QString::number(posting.BatchCodeId));
    // CURRENCYON is 0 because this bill is in the base currency; the foreign bill further down
    // expects 1.
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select MODULEID, NR, DOCUMENT, CURRENCYON, ISDELETED from BATCHES where "
                                  "ID = ?"),
                   {posting.BatchId}),
        QStringList{QStringLiteral("O|1|V-1|0|0")});
    // The values after the account are debit, credit, debit in the bill's currency and credit in
    // the bill's currency. In the base currency both pairs are equal. A list with commas needs the
    // extra parentheses, because the preprocessor would otherwise split the braces into several
    // macro arguments.
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20", "0", "20", "0"),
                                                     EntryRow(2, payable, "0", "120", "0", "120")}));
    // The line entry: the line's VAT code and declaring date, the article's type, the vendor's country;
    // the VAT entry: its code as VATID, declared; the payable: a debt.
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select TAXID, VATID, DeclarationDate, ShouldDeclared, ARTICLETYPEID, "
                                  "COUNTRY_ID, MODULEID, COMPANYNAME, MEMO from ENTRIES where "
                                  "BATCHID = ? order by NR"),
                   {posting.BatchId}),
        (QStringList{
            QStringLiteral("%1|<null>|2014-05-31|<null>|2|7|O|Puit AS|Repairs   4 h * 25").arg(input20) +
                FormatSettings().DecimalSeparator + QStringLiteral("00"),
            QStringLiteral("<null>|%1|2014-05-31|1|<null>|7|O|Puit AS|Puit AS - Input 20%").arg(input20),
            QStringLiteral("<null>|<null>|<null>|<null>|<null>|<null>|<null>|Puit AS|Puit AS - "
                           "V-1")}));
    // Exactly the payable entry carries the debt flag. Entries 0 and 1 are the line and its VAT,
    // so the payable has number 2.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select NR from ENTRIES where BATCHID = ? and ISDEBT = ?"),
                                 {posting.BatchId, true})
                  .toInt(),
              2);
    // The line keeps its entry: FIRSTID and DETAILID of the line entry are its ENTRYID.
    const int entry =
        Db().ExecuteScalar(QStringLiteral("select ENTRYID from BILLDETAILS where FIRSTID = ?"), {line})
            .toInt();
    // All three numbers come back only if each entry has the identity expected of its kind. The
    // line entry must have the id kept in BILLDETAILS and use it as both FIRSTID and DETAILID; the
    // VAT and payable entries point to themselves in FIRSTID but have DETAILID 0.
    BILL_EXPECT_ROWS(
        RowsAsText(
            Db(),
            QStringLiteral("select NR from ENTRIES where BATCHID = ? and ((NR = 0 and ID = ? and "
                           "FIRSTID = ID and DETAILID = ID) or (NR > 0 and FIRSTID = ID and DETAILID = "
                           "0)) order by NR"),
            {posting.BatchId, entry}),
        (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select BATCHID from BILLS where ID = ?"), {bill}).toInt(),
              posting.BatchId);

    // A re-save: the old transaction goes, the number and the line's entry identity stay.
    TBillPosting again;
    // The context now says the bill is not new and gives the date it was posted under before. That
    // date lets the posting decide whether the old number still holds.
    InBillUnit([&] { again = PostBill(Db(), bill, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(again.Nr, 1);
    // The batch is written anew and not updated, so its id changes although its number does not.
    // Code that keeps a batch id across a save would point to a row that is gone.
    EXPECT_NE(again.BatchId, posting.BatchId);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'O'")).toInt(),
              1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES where BATCHID = ?"),
                                 {posting.BatchId})
                  .toInt(),
              0);
    // The new line entry is another row, yet its FIRSTID is still the id of the first entry ever
    // written for the line. That keeps the chain from the line to its entry unbroken over
    // re-saves.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select FIRSTID from ENTRIES where BATCHID = ? and NR = 0"),
                                 {again.BatchId})
                  .toInt(),
              entry);
}

TEST_P(BillPostingTest, TheNumberIsKeptWithinTheYearAndTakenAnewInAnotherOne)
{
    // Adds 2015 as an active period that is not closed, since the bills below are moved into that
    // year.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    const int a = HundredBill(QStringLiteral("V-1"));
    const int b = HundredBill(QStringLiteral("V-2"));
    InBillUnit([&] { PostBill(Db(), a, Context()); });
    InBillUnit([&] { PostBill(Db(), b, Context()); });
    EXPECT_EQ(BillBatchNr(a), 1);
    EXPECT_EQ(BillBatchNr(b), 2);
    // Still within 2014, so number 1 must stay although the date changed.
    SetBill(a, QStringLiteral("TRANSDATE = '2014-11-30'"));
    InBillUnit([&] { PostBill(Db(), a, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BillBatchNr(a), 1);
    SetBill(a, QStringLiteral("TRANSDATE = '2015-01-01'"));
    // The date passed is the one the bill had at its last posting, 30 November 2014, while the
    // stored date is now in 2015. The years differ, so the number is taken from the 2015 sequence,
    // which is still empty and gives 1.
    InBillUnit([&] { PostBill(Db(), a, Context(false, EncodeDate(2014, 11, 30))); });
    EXPECT_EQ(BillBatchNr(a), 1); // the first of 2015
    SetBill(b, QStringLiteral("TRANSDATE = '2015-02-01'"));
    // The first bill already holds number 1 of 2015, so this one gets 2. The previous date passed
    // is the original day because this bill was not re-saved in between.
    InBillUnit([&] { PostBill(Db(), b, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BillBatchNr(b), 2);
    // A new bill always takes a new number.
    const int c = HundredBill(QStringLiteral("V-3"));
    InBillUnit([&] { PostBill(Db(), c, Context()); });
    EXPECT_EQ(BillBatchNr(c), 1); // 2014's transactions of a and b moved away with them
}

// Rate 3 (EE after the euro: divided): each line of 10 is 3.33, the total of 19.98 is 6.66 and the
// rounding of -0.02 a credit of 0.01, so the conversion leaves the credits a cent above the debits.
TEST_P(BillPostingTest, AForeignBillGetsItsRoundingAndTheCentTheConversionLeft)
{
    // The header agrees with its lines in dollars: 10 + 10 = 20, lowered by 0.02 to 19.98. A
    // difference can therefore only come from converting each amount on its own.
    const int bill = StoredBill(QStringLiteral("F-1"), InvoiceBooksDay, usd, 3);
    SetBill(bill, QStringLiteral("ROUNDSUM = -0.02, TOTALSUM = 19.98"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.Price = 10;
    l.LSum = 10;
    AddBillLine(bill, l);
    AddBillLine(bill, l);
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    // The dollar columns balance without help: 10 + 10 against 19.98 + 0.02. In euro it is 6.66
    // against 6.66 + 0.01, so the last entry debits 0.01. That entry has no dollar amount, and it
    // is written in euro at rate 1, as the next check shows.
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "3.33", "0", "10", "0"),
                                                     EntryRow(1, purchases, "3.33", "0", "10", "0"),
                                                     EntryRow(2, payable, "0", "6.66", "0", "19.98"),
                                                     EntryRow(3, roundRevenue, "0", "0.01", "0", "0.02"),
                                                     EntryRow(4, roundCost, "0.01", "0", "0", "0")}));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select CURRENCYID, CURRENCYRATE, MEMO from ENTRIES where BATCHID = ? and "
                                  "NR >= 3 order by NR"),
                   {posting.BatchId}),
        (QStringList{QStringLiteral("%1|3|Bill Rounding").arg(usd),
                     QStringLiteral("%1|1|Bill Rounding").arg(eur)}));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select CURRENCYON from BATCHES where ID = ?"), {posting.BatchId})
            .toInt(),
        1);

    // Where the conversion balances there is no correction entry of 0.00.
    SetBill(bill, QStringLiteral("ROUNDSUM = 0, TOTALSUM = 20, CURRENCYRATE = 2"));
    // At rate 2 each line of 10 is 5 and the total of 20 is 10, so debits and credits meet. With
    // ROUNDSUM 0 there is no rounding entry either, which leaves two lines and the payable.
    InBillUnit([&] { PostBill(Db(), bill, Context(false)); });
    EXPECT_EQ(BillEntries(bill).size(), 3);

    // A country that keeps amounts as they are: totals apart by less than half a cent balance in
    // whole cents, and no correction entry of 0.00 is written.
    SetBill(bill, QStringLiteral("TOTALSUM = 20"));
    // The lines now add up to 20.004 against a total of 20. The gap of 0.004 is under half a cent,
    // so it must not cause a correction entry. The currency columns still show the unrounded
    // 10.002.
    Db().Execute(QStringLiteral("update BILLDETAILS set LSUM = 10.002 where BILLID = ?"), {bill});
    TBillPostingContext keeping = Context(false);
    keeping.Country = QStringLiteral("UK");
    InBillUnit([&] { PostBill(Db(), bill, keeping); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "10", "0", "10.002", "0"),
                                                     EntryRow(1, purchases, "10", "0", "10.002", "0"),
                                                     EntryRow(2, payable, "0", "20", "0", "20")}));
}

// A rounding whose base amount converts to 0.00 is booked by its amount in the currency, as on the
// invoice: at 3 USD per euro the lowered total's 0.01 USD is revenue of 0.00 euro.
TEST_P(BillPostingTest, ARoundingConvertedToNothingIsBookedByItsCurrencyAmount)
{
    // The line of 1.00 and the lowered total of 0.99 both convert to 0.33, so the euro side
    // balances with no correction. The rounding of 0.01 converts to 0.0033, which is 0.00, and its
    // entry is kept only for its dollar amount.
    const int bill = StoredBill(QStringLiteral("F-2"), InvoiceBooksDay, usd, 3);
    SetBill(bill, QStringLiteral("ROUNDSUM = -0.01, TOTALSUM = 0.99"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.Price = 1;
    l.LSum = 1;
    AddBillLine(bill, l);
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "0.33", "0", "1", "0"),
                                                     EntryRow(1, payable, "0", "0.33", "0", "0.99"),
                                                     EntryRow(2, roundRevenue, "0", "0", "0", "0.01")}));
}

// A USD bill at 1.2345 USD per euro in Finland (divided by the rate) with VAT and 20.00 paid at once,
// by hand: 49.95 / 1.2345 = 40.46, 12.40 -> 10.04, the VAT 12.47 -> 10.10, the total 74.82 -> 60.61,
// the payment 20.00 -> 16.20. Debits 76.80 against credits 76.81: the conversion's cent is debited
// to the rounding cost in euro, and the batch balances.
TEST_P(BillPostingTest, AForeignCurrencyBillWithVatIsPostedToTheCent)
{
    const int bill = StoredBill(QStringLiteral("F-2"), InvoiceBooksDay, usd, 1.2345);
    SetBill(bill, QStringLiteral("TAXSUM = 12.47, TOTALSUM = 74.82, CASHPAYMENT = 20"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.Quantity = 3;
    l.Price = 16.65;
    l.LSum = 49.95;
    l.TaxId = input20;
    AddBillLine(bill, l);
    l.Quantity = 1;
    l.Price = 12.40;
    l.LSum = 12.40;
    AddBillLine(bill, l);
    // The country decides how the rate is applied, so it is set on the context and not on the
    // bill. With FI the amounts are divided by 1.2345.
    TBillPostingContext finnish = Context();
    finnish.Country = QStringLiteral("FI");
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, finnish); });
    // The payment adds a pair after the payable: the cash account is credited and the same payable
    // debited with 16.20, so the pair itself balances. The missing cent comes from the rest: 40.46
    // + 10.04 + 10.10 = 60.60 against 60.61.
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "40.46", "0", "49.95", "0"),
                                                     EntryRow(1, purchases, "10.04", "0", "12.4", "0"),
                                                     EntryRow(2, inputVat, "10.1", "0", "12.47", "0"),
                                                     EntryRow(3, payable, "0", "60.61", "0", "74.82"),
                                                     EntryRow(4, cashAccount, "0", "16.2", "0", "20"),
                                                     EntryRow(5, payable, "16.2", "0", "20", "0"),
                                                     EntryRow(6, roundCost, "0.01", "0", "0", "0")}));
    // The sums are compared as whole cents, so binary fractions in the added amounts can't spoil
    // the text comparison. The lowest rate of 1 belongs to the correction entry, the highest of
    // 1.2345 to the converted ones.
    BILL_EXPECT_ROWS(RowsAsText(Db(),
                                QStringLiteral("select round(sum(DEBIT) * 100), round(sum(CREDIT) * 100), "
                                               "min(CURRENCYRATE), max(CURRENCYRATE) from ENTRIES where "
                                               "BATCHID = ?"),
                                {posting.BatchId}),
                     QStringList{QStringLiteral("7681|7681|1|1.2345")});
}

// The same goods on a credit bill post exactly the negated amounts, also where the conversion meets a
// half cent: at 2 USD per euro 2.23 is 1.115, -2.23 is -1.115 (it went to -1.11 against 1.12).
TEST_P(BillPostingTest, ACreditBillMirrorsItsDebitEntryByEntry)
{
    // Posts the same two goods with the given sign. Quantity, line sums, VAT and total change
    // sign, but the price stays positive, so a credit bill is a negative quantity at the usual
    // price. VAT is 20 % of 3.47, rounded to 0.69, and the total is 3.47 + 0.69 = 4.16.
    const auto post = [&](double sign, const QString& number) {
        const int bill = StoredBill(number, InvoiceBooksDay, usd, 2);
        SetBill(bill, QStringLiteral("TAXSUM = ?, TOTALSUM = ?"), {sign * 0.69, sign * 4.16});
        for (const double lsum : {2.23, 1.24}) {
            TBillBooksLine l;
            l.ArticleId = service;
            l.Quantity = sign;
            l.Price = lsum;
            l.LSum = sign * lsum;
            l.TaxId = input20;
            AddBillLine(bill, l);
        }
        InBillUnit([&] { PostBill(Db(), bill, Context()); });
        return BillEntries(bill);
    };
    // The debits are 1.12 + 0.62 + 0.35 = 2.09 against a credit of 2.08, so one cent is credited
    // to rounding revenue.
    BILL_EXPECT_ROWS(post(1, QStringLiteral("D-1")),
                     (QStringList{EntryRow(0, purchases, "1.12", "0", "2.23", "0"),
                                  EntryRow(1, purchases, "0.62", "0", "1.24", "0"),
                                  EntryRow(2, inputVat, "0.35", "0", "0.69", "0"),
                                  EntryRow(3, payable, "0", "2.08", "0", "4.16"),
                                  EntryRow(4, roundRevenue, "0", "0.01", "0", "0")}));
    // Here the debits are -2.09 against -2.08, so the balancing cent is a debit. The correction is
    // not written as a negative revenue: it moves to the rounding cost account with a positive
    // 0.01.
    BILL_EXPECT_ROWS(post(-1, QStringLiteral("C-1")),
                     (QStringList{EntryRow(0, purchases, "-1.12", "0", "-2.23", "0"),
                                  EntryRow(1, purchases, "-0.62", "0", "-1.24", "0"),
                                  EntryRow(2, inputVat, "-0.35", "0", "-0.69", "0"),
                                  EntryRow(3, payable, "0", "-2.08", "0", "-4.16"),
                                  EntryRow(4, roundCost, "0.01", "0", "0", "0")}));
}

// Lines typed by their totals (MODELTOTAL): the VAT entry is what the lines' VAT adds up to, so a
// foreign vendor's bill of two lines of 10.00 at 20 % posts 3.34 and nothing is left to balance
// (20 % of the net 16.66 posted 3.33 and a correction of 0.01).
TEST_P(BillPostingTest, GrossTypedLinesPostTheVatTheyAddUpTo)
{
    const int bill = StoredBill(QStringLiteral("G-1"));
    SetBill(bill, QStringLiteral("MODELTOTAL = ?, TAXSUM = 3.34, TOTALSUM = 20"), {true});
    for (int i = 0; i < 2; ++i) {
        TBillBooksLine l;
        l.ArticleId = service;
        l.Price = 8.33;
        l.LSum = 8.33;
        l.TaxId = input20;
        AddBillLine(bill, l);
    }
    // Gives each line its own VAT and gross total: 8.33 + 1.67 = 10. The VAT of the group is then
    // 1.67 + 1.67 = 3.34, and 16.66 + 3.34 meets the total of 20 exactly.
    Db().Execute(QStringLiteral("update BILLDETAILS set LTAX = 1.67, LTOTAL = 10 where BILLID = ?"), {bill});
    TBillPostingContext foreign = Context();
    // For a foreign vendor the typed TAXSUM is not carried into the VAT entry, so the 3.34
    // expected below must come from the lines.
    foreign.Domestic = false;
    InBillUnit([&] { PostBill(Db(), bill, foreign); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "8.33", "0", "8.33", "0"),
                                                     EntryRow(1, purchases, "8.33", "0", "8.33", "0"),
                                                     EntryRow(2, inputVat, "3.34", "0", "3.34", "0"),
                                                     EntryRow(3, payable, "0", "20", "0", "20")}));
    EXPECT_NEAR(CalcBillTaxGroups(Db(), bill).VatTotal, 3.34, 1e-9);
    // With the flag off the same lines are taxed on their net sum again: 20 % of 16.66 is 3.332,
    // rounded to 3.33. The stored line VAT of 1.67 is then left out of account.
    SetBill(bill, QStringLiteral("MODELTOTAL = ?"), {false});
    EXPECT_NEAR(CalcBillTaxGroups(Db(), bill).VatTotal, 3.33, 1e-9);
}

// A VAT total typed by hand: a domestic vendor's first VAT entry carries it; a foreign vendor's VAT
// entries keep the computed VAT and the balance correction takes the difference.
TEST_P(BillPostingTest, ATypedVatTotalGoesToTheFirstVatEntryOfADomesticVendorOnly)
{
    const int bill = HundredBill();
    // One cent is added to both the VAT and the total, as if the user had copied them from the
    // vendor's paper. The line still computes to 20.00, which gives the cent that the two kinds of
    // vendor treat differently.
    SetBill(bill, QStringLiteral("TAXSUM = 20.01, TOTALSUM = 120.01"));
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20.01", "0", "20.01", "0"),
                                                     EntryRow(2, payable, "0", "120.01", "0", "120.01")}));
    TBillPostingContext foreign = Context(false);
    foreign.Domestic = false;
    // The VAT entry stays at 20, so the debits are 120 against a payable of 120.01, and the
    // missing cent goes to the rounding cost.
    InBillUnit([&] { PostBill(Db(), bill, foreign); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20", "0", "20", "0"),
                                                     EntryRow(2, payable, "0", "120.01", "0", "120.01"),
                                                     EntryRow(3, roundCost, "0.01", "0", "0", "0")}));
}

// VAT groups by code and declaring date, the highest rate first, lines without a code last; a bill
// without a VAT total gets no VAT entries.
TEST_P(BillPostingTest, VatGroupsByCodeAndDeclaringDate)
{
    const int input9 =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) "
                              "values ('I9', 'Input 9%', 9, ?, 1)"),
               {inputVat});
    // The four lines are stored in an order other than the expected one: the 9 % code first, then
    // 20 % with two dates, then no code. The expected list therefore proves the sorting as well as
    // the grouping.
    const int bill = StoredBill();
    SetBill(bill, QStringLiteral("TAXSUM = 24.5, TOTALSUM = 154.5"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.LSum = 50;
    l.TaxId = input9;
    AddBillLine(bill, l);
    l.TaxId = input20;
    l.DeclarationDate = QStringLiteral("2014-05-31");
    AddBillLine(bill, l);
    l.DeclarationDate = QStringLiteral("2014-06-30");
    l.LSum = 20;
    AddBillLine(bill, l);
    l.TaxId = 0;
    l.DeclarationDate = QVariant();
    l.LSum = 10;
    AddBillLine(bill, l);

    // The groups are calculated from the stored lines before anything is posted: 50 at 20 % is 10,
    // 20 at 20 % is 4, 50 at 9 % is 4.5, and the group without a code adds 0. That makes 18.5.
    const TBillTaxGroups groups = CalcBillTaxGroups(Db(), bill);
    QStringList seen;
    for (const TBillTaxGroup& g : groups.Groups)
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(g.TaxId.isNull() ? QStringLiteral("-") : g.Code, g.DeclarationDate.toString())
                    .arg(g.GroupSum)
                    .arg(g.Vat);
    BILL_EXPECT_ROWS(
        seen, (QStringList{QStringLiteral("I20|2014-05-31|50|10"), QStringLiteral("I20|2014-06-30|20|4"),
                           QStringLiteral("I9||50|4.5"), QStringLiteral("-||10|0")}));
    EXPECT_DOUBLE_EQ(groups.VatTotal, 18.5);

    // The typed VAT is 24.5, which is 6 more than the computed 18.5, so the first VAT entry
    // becomes 10 + 6 = 16. The four lines take numbers 0 to 3, and the VAT entries start at 4.
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    // The lines without a code have no VAT account: their 0.00 makes no entry. The domestic typed
    // difference of 6.00 goes to the first group.
    BILL_EXPECT_ROWS(
        RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.VATID, E.DeclarationDate, E.DEBIT from ENTRIES E join BILLS "
                           "B on (B.BATCHID = E.BATCHID) where B.ID = ? and E.VATID IS NOT NULL order "
                           "by E.NR"),
            {bill}),
        (QStringList{QStringLiteral("4|%1|2014-05-31|16").arg(input20),
                     QStringLiteral("5|%1|2014-06-30|4").arg(input20),
                     QStringLiteral("6|%1|<null>|4.5").arg(input9)}));

    // The lines keep their VAT codes, but a VAT total of 0 suppresses the VAT entries. What
    // remains is four line entries and the payable.
    SetBill(bill, QStringLiteral("TAXSUM = 0, TOTALSUM = 130"));
    InBillUnit([&] { PostBill(Db(), bill, Context(false)); });
    EXPECT_EQ(BillEntries(bill).size(), 5);
}

// The cash paid at once, a vendor without payable account (the default one), a stock line on
// department 1, a zero line without an entry.
TEST_P(BillPostingTest, CashPaymentDefaultPayableAndLineDepartments)
{
    const int defaultPayable = Account("B2111");
    SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString::number(defaultPayable));
    // Account id 1 on the vendor counts as no account, so the posting falls back to the default
    // payables account set above.
    Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = 1 where AutoInc = ?"), {vendor});
    const int division = Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D2', 'North')"));
    const int article = StockArticle(0, 0, 5);
    const int bill = StoredBill();
    SetBill(bill, QStringLiteral("TOTALSUM = 70, CASHPAYMENT = 50"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.LSum = 40;
    l.DivisionId = division;
    AddBillLine(bill, l);
    // The same line record is reused, so the division set above stays on the zero line and on the
    // stock line. The stock line must still post to department 1, which shows that its own
    // division is not used. The zero line takes no entry number, so the stock line is entry 1.
    l.LSum = 0;
    AddBillLine(bill, l);
    l.ArticleId = article;
    l.TypeId = 1;
    l.LSum = 30;
    AddBillLine(bill, l);
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    // The debt is booked in full first and then reduced by the payment: 70 credited, 50 debited,
    // which leaves 20 owed. Both payable entries use the same fallback account.
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "40", "0", "40", "0"),
                                                     EntryRow(1, purchases, "30", "0", "30", "0"),
                                                     EntryRow(2, defaultPayable, "0", "70", "0", "70"),
                                                     EntryRow(3, cashAccount, "0", "50", "0", "50"),
                                                     EntryRow(4, defaultPayable, "50", "0", "50", "0")}));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select DIVISIONID from ENTRIES where BATCHID = ? and NR < 2 order by NR"),
                   {posting.BatchId}),
        (QStringList{QString::number(division), QStringLiteral("1")}));
    BILL_EXPECT_ROWS(RowsAsText(Db(), QStringLiteral("select MEMO from ENTRIES where BATCHID = ? and NR = 3"),
                                {posting.BatchId}),
                     QStringList{QStringLiteral("Puit AS (Doc. No. V-1 ) Main desk")});
}

// A non-zero amount that would go to no account refuses the posting by name; the unit rolls back.
TEST_P(BillPostingTest, AnAmountToNoAccountRefusesNamingWhatIsMissing)
{
    // Each case damages one setting or row, then names the exact text the refusal must carry. A %1
    // in the text stands for the position of the bill's line, which is known only once the bill is
    // stored.
    struct TCase {
        const char* Name;
        std::function<void(int bill)> Break;
        QString Message;
    };
    const int bareVat =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('I5', 'Input "
                              "5%', 5, 1)"));
    const std::vector<TCase> cases = {
        {"no payable account",
         [&](int) {
             // Both sources of the payables account have to go: the vendor's own, by id 1, and the
             // default. With either one left, the posting would find an account.
             Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = 1 where AutoInc = ?"), {vendor});
             SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString());
         },
         QStringLiteral(
             "Vendor Puit AS has no payables account and the default payables account is not set. Can "
             "not save")},
        {"no input VAT account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update BILLDETAILS set TAXID = ? where BILLID = ?"),
                          {bareVat, bill});
         },
         QStringLiteral("VAT Input 5% has no purchase VAT account. Can not save")},
        {"no cash account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update CASH set ACCOUNTID = 0"));
             SetBill(bill, QStringLiteral("CASHPAYMENT = 10"));
         },
         QStringLiteral("Cash desk Main desk has no account. Can not save")},
        {"no rounding cost account",
         [&](int bill) {
             // The rounding of 0.03 raises the total, so it is a cost and needs the cost account.
             // Without an amount to book there, the missing setting would not matter.
             SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString());
             SetBill(bill, QStringLiteral("ROUNDSUM = 0.03, TOTALSUM = 120.03"));
         },
         QStringLiteral("The default account for rounding costs is not set. Can not save")},
        {"no line account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update BILLDETAILS set ACCOUNTID = 0 where BILLID = ?"), {bill});
         },
         QStringLiteral("Line %1 (Repairs) has no account. Can not save")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int bill = HundredBill();
        c.Break(bill);
        const QString position =
            Db().ExecuteScalar(QStringLiteral("select HIDENLINENO from BILLDETAILS where BILLID = ?"), {bill})
                .toString();
        // Taken after the damage is done, so the comparison covers only what the refused posting
        // might have left behind.
        const QStringList before = BillSnapshot();
        try {
            InBillUnit([&] { PostBill(Db(), bill, Context()); });
            ADD_FAILURE() << "posted";
        } catch (const EBillRefused& e) {
            // The position is filled in only where the text has a placeholder, because
            // QString::arg warns when there is nothing to replace.
            EXPECT_EQ(e.Message(),
                      c.Message.contains(QStringLiteral("%1")) ? c.Message.arg(position) : c.Message);
        }
        BILL_EXPECT_ROWS(BillSnapshot(), before);
        // Mend what was broken for the next case.
        Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = ? where AutoInc = ?"),
                     {payable, vendor});
        // The vendor, the cash desk and the rounding setting are shared by the later cases and
        // must be restored. The changed VAT code and line account belong to a single bill, and the
        // next case stores its own. The default payables setting can stay empty because the vendor
        // has its account back.
        Db().Execute(QStringLiteral("update CASH set ACCOUNTID = ?"), {cashAccount});
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundCost));
    }
}

// The bill is posted once beforehand, so the repeated posting has an old transaction to remove as
// well as a new one to write. A failure between the two would otherwise lose the bill's entries.
// At the end the bill must still have its three entries and number 1.
TEST_P(BillPostingTest, EachWriteFailingLeavesTheBooksAsTheyWere)
{
    const int bill = HundredBill();
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    // A re-save: the old transaction is removed and the new one written, or nothing.
    EXPECT_GT(EachBillWriteFailing([&] { PostBill(Db(), bill, Context(false, InvoiceBooksDay)); }), 5);
    EXPECT_EQ(BillEntries(bill).size(), 3);
    EXPECT_EQ(BillBatchNr(bill), 1);
}

TEST_P(BillPostingTest, OnlyTheBillsOwnBatchIsRemoved)
{
    const int a = HundredBill(QStringLiteral("V-1"));
    InBillUnit([&] { PostBill(Db(), a, Context()); });
    // A bill naming another bill's batch, or none, removes nothing.
    const int b = HundredBill(QStringLiteral("V-2"));
    // Points the second bill at the first one's batch. Removing by BATCHID alone would now delete
    // a transaction that belongs to another bill.
    SetBill(b, QStringLiteral("BATCHID = (select BATCHID from BILLS where ID = ?)"), {a});
    InBillUnit([&] { RemoveBillTransaction(Db(), b); });
    EXPECT_EQ(BillEntries(a).size(), 3);
    SetBill(b, QStringLiteral("BATCHID = 0"));
    InBillUnit([&] { RemoveBillTransaction(Db(), b); });
    InBillUnit([&] { RemoveBillTransaction(Db(), a); });
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'O'")).toInt(),
              0);
}

// Two workstations posting bills at once: every bill its own number.
TEST_P(BillPostingTest, BillsPostedAtOnceAllGetTheirOwnNumber)
{
    // Each worker has its own five bills, stored before the start, so the two compete for
    // transaction numbers and not for the same bill.
    std::vector<int> bills[2];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 5; ++i)
            bills[w].push_back(HundredBill(QStringLiteral("W%1-%2").arg(w).arg(i)));
    // The batch code is created and entered in the setting up front, so both workers find the same
    // one.
    SetUserSetting(
        Db(), QStringLiteral("purchases-batchcodeid"),
        QString::number(Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values "
                                              "(' B', 'Bill Transaction', 0)"))));
    // Each worker advances only its own slot. Every call uses up one bill, so the number of turns
    // passed below must not exceed the five stored per worker.
    int next[2] = {0, 0};
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 5,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              TTransaction unit(db);
                              // Both tables are claimed before PostBill looks for a number, and in
                              // the same order by both workers. Claiming later would let two units
                              // read the same highest number, and differing orders could make each
                              // wait for the other.
                              db.ClaimWrites(QStringLiteral("BILLS"));
                              db.ClaimWrites(QStringLiteral("BATCHES"));
                              const TBillPosting p = PostBill(db, bills[w][size_t(next[w]++)], Context());
                              // The commit comes before the number is handed back, so a number
                              // that is counted belongs to a stored transaction.
                              unit.Commit();
                              return p.Nr;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // Ten bills must give exactly 1 to 10: a number given twice or a gap would change the list.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The PDF's name: what a file name cannot hold becomes "_", the umlauts plain letters, dots and commas
// go; nothing is left that names another folder.
TEST(BillPdfFileName, CleansTheVendorAndTheNumber)
{
    struct TCase {
        const char* Vendor;
        const char* Number;
        const char* Expected;
    };
    // Characters a file name can't hold are replaced one by one, while dots and commas vanish
    // without a trace: "12/3" becomes "12_3" but "1,5" becomes "15". With the vendor ".." nothing
    // is left before the title, and the number "..\.." shrinks to a single "_".
    for (const TCase& c : {TCase{"Acme Ltd.", "12/3", "Acme_Ltd_Bill_No_12_3.pdf"},
                           TCase{"M\u00e4e \u00d6\u00dc", "A:1", "Mae_OU_Bill_No_A_1.pdf"},
                           TCase{"..", "..\\..", "_Bill_No__.pdf"},
                           TCase{"a*b?c\"d<e>f|g", "1,5", "a_b_c_d_e_f_g_Bill_No_15.pdf"}}) {
        SCOPED_TRACE(c.Vendor);
        EXPECT_EQ(
            BillPdfFileName(QString::fromUtf8(c.Vendor), QLatin1String(c.Number), QStringLiteral("Bill No."))
                .toStdString(),
            std::string(c.Expected));
    }
}

// Runs each posting test on both engines, since numbering, rounding in SQL and rollback have to
// give the same books on either.
INSTANTIATE_TEST_SUITE_P(Engines, BillPostingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
