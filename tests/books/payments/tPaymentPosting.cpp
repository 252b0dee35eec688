/*
 * Checks the entries that a saved bank or cash payment makes in the ledger. A test stores a
 * payment with its lines, posts it through Post or PostPayment, and compares the resulting entries
 * with rows written out by hand. The accounts, partners and helpers come from the shared fixture,
 * and the tests go on to numbering, exchange differences, rounding, refusals and removal. Direct
 * calls to PostPayment and RemovePaymentPosting are wrapped in a payment unit or handed to the
 * helper that makes writes fail. Posting leaves its mark outside the entries as well, in the
 * payment's BATCHID and in the setting that remembers the batch code, and later postings build on
 * both.
 */
#include "app/uSettings.h"
#include "payments/uPaymentPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/payments/tPaymentPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Adds nothing of its own; the separate name lets this suite be instantiated for the engines apart
// from others built on the same fixture.
class PaymentPostingTest : public PaymentBooksTest {};

TEST_P(PaymentPostingTest, AReceiptAndAVendorPaymentSettlingOneItemEach)
{
    // A customer's 100.00 settling an invoice: the bank debited, the customer's account credited.
    const int invoice = StoredInvoice();
    // The comment 'May' is given so that it can be found again in the memo of the bank entry,
    // after the partner's name.
    const int receipt = StoredPayment(buyer, 100, 0, 1, InvoiceBooksDay, QStringLiteral("May"));
    const int line = AddPaymentLine(receipt, {.InvoiceId = invoice,
                                              .PaidId = PaidItem(buyer, invoice, 0, 1, eur),
                                              .ModuleId = QStringLiteral("I"),
                                              .Description = QStringLiteral("Invoice A-1"),
                                              .Summa = 100,
                                              .SummaCurrency = 100});
    // The second argument is the kind of payment: 0 for a customer's, 1 for a vendor's, the same
    // numbers as Kind in the table of exchange differences.
    const TPaymentPosting p = Post(receipt, 0);
    // A row reads number, account, then debit and credit in the base currency, then debit and
    // credit in the payment's currency. In a euro payment the two pairs are equal.
    EXPECT_EQ(PaymentEntries(receipt), (QStringList{Row(1, bankAccount, "100", "0", "100", "0"),
                                                    Row(2, receivable2, "0", "100", "0", "100")}));
    EXPECT_EQ(p.Nr, 1);
    EXPECT_EQ(p.BatchInfo, QStringLiteral(" BP - 1"));
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select CODE, NAME from BATCHCODES where ID = ?"), {p.BatchCodeId}),
        QStringList{QStringLiteral(" BP|Bank Transaction")});
    // The first posting creates the batch code and stores its id in this setting, which the cash
    // desk keeps under a name of its own.
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("bank-batchcodeid")), QString::number(p.BatchCodeId));
    // PAYMENTDETAILS is joined on the one line's id and not on the entry, so the last column tells
    // which entry the line points back to: 0 for the bank entry, 1 for the settlement. The link
    // has to hold both ways, through the entry's DETAILID and the line's ENTRYID.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select B.MODULEID, B.DOCUMENT, B.CURRENCYON, E.MEMO, E.DETAILID, "
                                  "E.ISINVOICEPAYMENT, CASE WHEN E.FIRSTID = E.ID THEN 1 ELSE 0 END, "
                                  "CASE WHEN D.ENTRYID = E.ID THEN 1 ELSE 0 END from BATCHES B join ENTRIES "
                                  "E on (E.BATCHID = B.ID) left join PAYMENTDETAILS D on (D.ID = ?) where "
                                  "B.ID = ? order by E.NR"),
                   {line, p.BatchId}),
        (QStringList{QStringLiteral("B|1|0|Mets OU May|0|0|1|0"),
                     QStringLiteral("B|1|0|Invoice A-1 Mets OU|%1|1|1|1").arg(line)}));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select BATCHID from PAYMENTS where ID = ?"), {receipt}).toInt(),
        p.BatchId);

    // A vendor's -100.00 settling a bill: the bank credited, the vendor's account debited.
    const int payment = StoredPayment(seller, -100);
    // The payment is negative, but the line that settles the bill is positive: a line's sign says
    // whether it reduces what is owed, not which way the money goes. The bill itself is not
    // stored; 77 is just its number in the line and in the open item.
    AddPaymentLine(payment, {.InvoiceId = 77,
                             .PaidId = PaidItem(seller, 0, 77, 1, eur),
                             .ModuleId = QStringLiteral("B"),
                             .Summa = 100,
                             .SummaCurrency = 100});
    // Customer and vendor payments of the bank share one series of numbers, so this one gets 2.
    EXPECT_EQ(Post(payment, 1).Nr, 2);
    EXPECT_EQ(PaymentEntries(payment), (QStringList{Row(1, bankAccount, "0", "100", "0", "100"),
                                                    Row(2, payable, "100", "0", "100", "0")}));
}

// The table of accounts: account line, the payment's prepayment, a used prepayment, and an obligation of
// a tax collector, by the sign of the line.
TEST_P(PaymentPostingTest, EachKindOfLineTakesItsAccount)
{
    const int other = Account("P6000");
    // The three lines below add up to the header: 20 + 150 - 20 = 150. No cent is left over, so
    // every entry shows its line's amount unchanged.
    const int receipt = StoredPayment(buyer, 150);
    AddPaymentLine(
        receipt,
        {.AccountId = other, .Description = QStringLiteral("Fee"), .Summa = 20, .SummaCurrency = 20});
    AddPaymentLine(receipt,
                   {.Description = QStringLiteral("###Prepayment"), .Summa = 150, .SummaCurrency = 150});
    // An open item without an invoice and with a negative amount is a prepayment being used, so it
    // debits the account that the line before it credits.
    AddPaymentLine(receipt, {.PaidId = PaidItem(buyer, 0, 0, 1, eur), .Summa = -20, .SummaCurrency = -20});
    Post(receipt, 0);
    EXPECT_EQ(PaymentEntries(receipt),
              (QStringList{Row(1, bankAccount, "150", "0", "150", "0"), Row(2, other, "0", "20", "0", "20"),
                           Row(3, customerPrepaid, "0", "150", "0", "150"),
                           Row(4, customerPrepaid, "20", "0", "20", "0")}));
    // The memo drops the ### and adds the partner's name.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select E.MEMO from ENTRIES E join PAYMENTS P on (P.BATCHID = "
                                          "E.BATCHID) where P.ID = ? and E.NR = 3"),
                           {receipt})
            .toString(),
        QStringLiteral("Prepayment Mets OU"));

    // A tax collector's obligation: the collector's main account for a payment towards it.
    const int board =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, VACCOUNTID, "
                              "VPPAccountID, ISTAXCOLLECTOR) values ('T1', 'Tax Board', 1, ?, ?, 1)"),
               {vat, vat2});
    // The collector's main and prepayment accounts differ (vat and vat2), so the entry shows which
    // of them was taken.
    const int tax = StoredPayment(board, -40);
    AddPaymentLine(
        tax,
        {.InvoiceId = 5, .PaidId = 1, .ModuleId = QStringLiteral("T"), .Summa = 40, .SummaCurrency = 40});
    Post(tax, 1);
    EXPECT_EQ(PaymentEntries(tax),
              (QStringList{Row(1, bankAccount, "0", "40", "0", "40"), Row(2, vat, "40", "0", "40", "0")}));
}

// USD at rate 1.3 (EE after the euro: divided): the lines 33.33 + 33.33 + 33.34 give 25.64 + 25.64 +
// 25.65 = 76.93 where the whole 100.00 gives 76.92: the bank entry's base amount takes the cent.
TEST_P(PaymentPostingTest, TheBankEntryAbsorbsTheCentTheConversionLeft)
{
    const int receipt = StoredPayment(buyer, 100, usd, 1.3);
    for (const double s : {33.33, 33.33, 33.34})
        AddPaymentLine(
            receipt,
            {.InvoiceId = 9, .PaidId = PaidItem(buyer, 9, 0, 1.3, usd), .Summa = s, .SummaCurrency = s});
    Post(receipt, 0);
    // Only the base amount of the bank entry moves, from 76.92 to 76.93. Its currency amount stays
    // at 100, the sum the bank really received.
    EXPECT_EQ(PaymentEntries(receipt), (QStringList{Row(1, bankAccount, "76.93", "0", "100", "0"),
                                                    Row(2, receivable2, "0", "25.64", "0", "33.33"),
                                                    Row(3, receivable2, "0", "25.64", "0", "33.33"),
                                                    Row(4, receivable2, "0", "25.65", "0", "33.34")}));
    // The batch is flagged as one in a foreign currency; the euro receipt in the first test has 0
    // here.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select CURRENCYON from BATCHES B join PAYMENTS P on (P.BATCHID = "
                                          "B.ID) where P.ID = ?"),
                           {receipt})
            .toInt(),
        1);

    // Without a bank entry (amount 0) the remainder goes to the rounding accounts, not a partner's: at
    // rate 3 two settlements of 0.05 are 0.02 each, the prepayment of 0.10 used 0.03.
    const int zero = StoredPayment(buyer, 0, usd, 3);
    // 0.05 / 3 = 0.0167, which rounds to 0.02. Two such lines credit 0.04 where their sum of 0.10
    // is worth 0.03.
    AddPaymentLine(
        zero,
        {.InvoiceId = 9, .PaidId = PaidItem(buyer, 9, 0, 3, usd), .Summa = 0.05, .SummaCurrency = 0.05});
    AddPaymentLine(
        zero,
        {.InvoiceId = 9, .PaidId = PaidItem(buyer, 9, 0, 3, usd), .Summa = 0.05, .SummaCurrency = 0.05});
    AddPaymentLine(zero, {.PaidId = PaidItem(buyer, 0, 0, 3, usd), .Summa = -0.1, .SummaCurrency = -0.1});
    Post(zero, 0);
    // The credits are 0.04 and the debit 0.03, so a cent is missing on the debit side and goes to
    // roundCost. That entry has no currency amounts, since the currency side already balances:
    // 0.05 + 0.05 = 0.10.
    EXPECT_EQ(PaymentEntries(zero), (QStringList{Row(1, receivable2, "0", "0.02", "0", "0.05"),
                                                 Row(2, receivable2, "0", "0.02", "0", "0.05"),
                                                 Row(3, customerPrepaid, "0.03", "0", "0.1", "0"),
                                                 Row(4, roundCost, "0.01", "0")}));
}

// An item booked at 1.25 USD per euro (100.00 = 80.00 EUR) settled at 1.20 (83.33) or 1.30 (76.92).
TEST_P(PaymentPostingTest, ExchangeDifferencesGainLossAndABillReversed)
{
    // Kind picks the partner, the sign of the payment and the partner's main account; Rate is the
    // payment's rate, while the settled item stays at 1.25 in every case.
    struct TCase {
        const char* Name;
        int Kind;
        double Rate;
        QString Module;
        QStringList Differences; // after the bank entry and the line entry
    };
    const int partnerMain[2] = {receivable2, payable};
    // A receipt worth 83.33 against an invoice booked at 80.00 credits the customer 3.33 too much,
    // so the customer is debited 3.33 and the gain credited. For a bill the same rate means paying
    // 83.33 for a debt of 80.00, which is a loss. Each difference is therefore a pair: the result
    // account and a correction that brings the partner's account back to the booked value.
    const std::vector<TCase> cases{
        {"invoice at a better rate: gain",
         0,
         1.2,
         QStringLiteral("I"),
         {Row(3, gain, "0", "3.33"), Row(4, receivable2, "3.33", "0")}},
        {"invoice at a worse rate: loss",
         0,
         1.3,
         QStringLiteral("I"),
         {Row(3, loss, "3.08", "0"), Row(4, receivable2, "0", "3.08")}},
        {"bill at a better rate: loss",
         1,
         1.2,
         QStringLiteral("B"),
         {Row(3, loss, "3.33", "0"), Row(4, payable, "0", "3.33")}},
        {"bill at a worse rate: gain",
         1,
         1.3,
         QStringLiteral("B"),
         {Row(3, gain, "0", "3.08"), Row(4, payable, "3.08", "0")}},
        {"same rate: none", 0, 1.25, QStringLiteral("I"), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int partner = c.Kind == 0 ? buyer : seller;
        const int payment = StoredPayment(partner, c.Kind == 0 ? 100 : -100, usd, c.Rate);
        AddPaymentLine(payment,
                       {.InvoiceId = 9,
                        .PaidId = PaidItem(partner, c.Kind == 0 ? 9 : 0, c.Kind == 0 ? 0 : 9, 1.25, usd),
                        .ModuleId = c.Module,
                        .Summa = 100,
                        .SummaCurrency = 100});
        Post(payment, c.Kind);
        const QStringList entries = PaymentEntries(payment);
        // Fatal, because the next lines read by position. The count also settles the case of equal
        // rates: exactly two entries and nothing after them.
        ASSERT_EQ(entries.size(), 2 + c.Differences.size());
        EXPECT_EQ(entries.mid(2), c.Differences);
        // Only the number and the account are compared, as the amount of the settlement changes
        // with the rate.
        EXPECT_TRUE(entries[1].startsWith(QStringLiteral("2|%1|").arg(partnerMain[c.Kind])));
    }

    // A payment in the base currency gets none, whatever the item's rate.
    const int inEuro = StoredPayment(buyer, 100);
    AddPaymentLine(
        inEuro,
        {.InvoiceId = 9, .PaidId = PaidItem(buyer, 9, 0, 1.25, usd), .Summa = 100, .SummaCurrency = 100});
    Post(inEuro, 0);
    EXPECT_EQ(PaymentEntries(inEuro).size(), 2);

    // An obligation's id names a PAID2 row: a PAID row of that id and another rate is never taken for it.
    const int board =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, VACCOUNTID, "
                              "ISTAXCOLLECTOR) values ('T1', 'Tax Board', 1, ?, 1)"),
               {vat});
    // A dollar item in PAID at 1.25, whose id the obligation line below uses as its own. If that
    // row were read, the payment's rate of 1.2 would give a difference and four entries in place
    // of two.
    const int clash = PaidItem(buyer, 9, 0, 1.25, usd);
    const int tax = StoredPayment(board, -100, usd, 1.2);
    AddPaymentLine(tax, {.InvoiceId = 5,
                         .PaidId = clash,
                         .ModuleId = QStringLiteral("T"),
                         .Summa = 100,
                         .SummaCurrency = 100});
    Post(tax, 1);
    EXPECT_EQ(PaymentEntries(tax).size(), 2);
}

// EE: a dollar payment after the changeover settling an item of 2010 booked at 12.5 kroons per dollar:
// A = 100 / 1.2 = 83.33, B = 100 × 12.5 / 15.6466 = 79.89, a gain of 3.44.
TEST_P(PaymentPostingTest, AnItemFromBeforeTheEuroIsValuedAtTheFixedKroonRate)
{
    const int payment = StoredPayment(buyer, 100, usd, 1.2);
    // The item's date, the last day of the kroon, decides how its rate is read: 12.5 is multiplied
    // and converted at the fixed rate. Read as dollars per euro it would value the item at 100 /
    // 12.5 = 8.00 and post a gain of 75.33.
    AddPaymentLine(payment, {.InvoiceId = 9,
                             .PaidId = PaidItem(buyer, 9, 0, 12.5, usd, "2010-12-31"),
                             .ModuleId = QStringLiteral("I"),
                             .Summa = 100,
                             .SummaCurrency = 100});
    Post(payment, 0);
    EXPECT_EQ(PaymentEntries(payment).mid(2),
              (QStringList{Row(3, gain, "0", "3.44"), Row(4, receivable2, "3.44", "0")}));
}

TEST_P(PaymentPostingTest, AMissingAccountRefusesByNameAndWritesNothing)
{
    // Break takes one account away from otherwise complete books, and Message is the refusal
    // expected for it, which has to name the bank, the partner or the setting concerned.
    struct TCase {
        const char* Name;
        std::function<void()> Break;
        QString Message;
    };
    const std::vector<TCase> cases{
        {"bank", [&] { Db().Execute(QStringLiteral("update BANK set ACCOUNTID = 0")); },
         QStringLiteral("Bank account EE12 has no account. Can not save")},
        {"partner",
         [&] {
             // The id 1 is used here, where the other cases use 0: it has to be refused as no
             // account as well.
             Db().Execute(QStringLiteral("update CONTACTS set CACCOUNTID = 1 where AutoInc = ?"), {buyer});
         },
         QStringLiteral("Partner Mets OU has no account. Can not save")},
        {"prepayment",
         [&] {
             Db().Execute(QStringLiteral("update CONTACTS set CPPAccountID = 0 where AutoInc = ?"), {buyer});
         },
         QStringLiteral("Partner Mets OU has no prepayment account. Can not save")},
        {"gain", [&] { SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QStringLiteral("0")); },
         QStringLiteral("The default account for currency revenue is not set. Can not save")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A prepayment and an invoice at a better rate: every account above is needed.
        const int payment = StoredPayment(buyer, 150, usd, 1.2);
        AddPaymentLine(payment,
                       {.Description = QStringLiteral("###Prepayment"), .Summa = 50, .SummaCurrency = 50});
        AddPaymentLine(payment, {.InvoiceId = 9,
                                 .PaidId = PaidItem(buyer, 9, 0, 1.25, usd),
                                 .ModuleId = QStringLiteral("I"),
                                 .Summa = 100,
                                 .SummaCurrency = 100});
        // The account is taken away after the payment is stored and before the snapshot, so the
        // snapshot holds the broken books and any difference later comes from the posting alone.
        InPaymentUnit([&] { c.Break(); });
        const QStringList before = PaymentSnapshot();
        try {
            Post(payment, 0);
            ADD_FAILURE() << "posted";
        } catch (const EPaymentPostingRefused& e) {
            // Nothing but the posting's own refusal is caught; any other exception ends the test
            // as a failure.
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(PaymentSnapshot(), before);
        // Mended again for the next case.
        Db().Execute(QStringLiteral("update BANK set ACCOUNTID = ?"), {bankAccount});
        Db().Execute(QStringLiteral("update CONTACTS set CACCOUNTID = ?, CPPAccountID = ? where AutoInc = ?"),
                     {receivable2, customerPrepaid, buyer});
        SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(gain));
    }
}

TEST_P(PaymentPostingTest, TheNumberIsKeptWithinTheYearAndTakenAnewInAnother)
{
    // The books need a period for the payment that moves to 2015 at the end.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    const int a = StoredPayment(buyer, 10);
    const int b = StoredPayment(buyer, 20);
    AddPaymentLine(a, {.Description = QStringLiteral("###P"), .Summa = 10, .SummaCurrency = 10});
    AddPaymentLine(b, {.Description = QStringLiteral("###P"), .Summa = 20, .SummaCurrency = 20});
    Post(a, 0);
    Post(b, 0);
    EXPECT_EQ(BatchNr(a), 1);
    EXPECT_EQ(BatchNr(b), 2);
    // A re-save in the same year keeps the number, the old transaction replaced.
    Db().Execute(QStringLiteral("update PAYMENTS set DATE = '2014-11-30' where ID = ?"), {a});
    // The payment already has its new date when it is posted again. Its number stays 1, although 2
    // was the last one given.
    const TPaymentPosting again = Post(a, 0, false, InvoiceBooksDay);
    EXPECT_EQ(again.Nr, 1);
    // Still two batches, and four entries below, two for each payment. A re-save that added a
    // transaction without removing the old one would make three and six.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'B'")).toInt(),
              2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES")).toInt(), 4);
    // Into 2015: the first number there.
    Db().Execute(QStringLiteral("update PAYMENTS set DATE = '2015-01-02' where ID = ?"), {b});
    // 2 was its number in 2014 and 3 would be the next one there; the series starts over with the
    // year.
    EXPECT_EQ(Post(b, 0, false, InvoiceBooksDay).Nr, 1);
}

TEST_P(PaymentPostingTest, EachWriteFailingLeavesTheBooksAsTheyWere)
{
    // A dollar payment at another rate than its item gives the longest posting: the bank, the
    // partner and the pair for the gain. There are more writes that can fail than in a plain euro
    // payment.
    const int payment = StoredPayment(buyer, 100, usd, 1.2);
    AddPaymentLine(payment, {.InvoiceId = 9,
                             .PaidId = PaidItem(buyer, 9, 0, 1.25, usd),
                             .ModuleId = QStringLiteral("I"),
                             .Summa = 100,
                             .SummaCurrency = 100});
    // The first posting (creating the code and its setting), then a re-save replacing it.
    EXPECT_GT(EachPaymentWriteFailing(
                  [&] { PostPayment(Db(), payment, BankPaymentPostingPlace(), PostingContext(0)); }),
              8);
    // The payment is posted by now, so this round also covers the removal of the old transaction,
    // where a failure must not leave the payment without entries.
    EXPECT_GT(EachPaymentWriteFailing([&] {
                  PostPayment(Db(), payment, BankPaymentPostingPlace(),
                              PostingContext(0, false, InvoiceBooksDay));
              }),
              8);
    // Four entries, the number 1 and a single batch: the re-save that finally went through
    // replaced the first transaction and kept its number.
    EXPECT_EQ(PaymentEntries(payment).size(), 4);
    EXPECT_EQ(BatchNr(payment), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES")).toInt(), 1);
}

TEST_P(PaymentPostingTest, OnlyThePaymentsOwnBatchOfItsModuleIsRemoved)
{
    const int a = StoredPayment(buyer, 10);
    AddPaymentLine(a, {.Description = QStringLiteral("###P"), .Summa = 10, .SummaCurrency = 10});
    Post(a, 0);
    // Another payment naming a's batch, or a cash removal of a bank batch, removes nothing.
    const int b = StoredPayment(buyer, 10);
    // Makes b point at a's batch. A removal that trusted BATCHID alone would delete a's
    // transaction here.
    Db().Execute(
        QStringLiteral("update PAYMENTS set BATCHID = (select BATCHID from PAYMENTS where ID = ?) where "
                       "ID = ?"),
        {a, b});
    InPaymentUnit([&] { RemovePaymentPosting(Db(), b, BankPaymentPostingPlace()); });
    // The payment is the right one this time but the place is not: the batch was posted by the
    // bank, so a removal for the cash desk has to pass it by.
    InPaymentUnit([&] { RemovePaymentPosting(Db(), a, CashPaymentPostingPlace()); });
    EXPECT_EQ(PaymentEntries(a).size(), 2);
    // Clears the borrowed link, so that a alone names the batch when it is removed for real.
    Db().Execute(QStringLiteral("update PAYMENTS set BATCHID = 0 where ID = ?"), {b});
    InPaymentUnit([&] { RemovePaymentPosting(Db(), a, BankPaymentPostingPlace()); });
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES")).toInt(), 0);
}

TEST_P(PaymentPostingTest, PaymentsPostedAtOnceFromTwoWorkstationsGetTheirOwnNumbers)
{
    // Five payments for each workstation, stored beforehand, so that the race covers the posting
    // and nothing else.
    std::vector<int> payments[2];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 5; ++i) {
            payments[w].push_back(StoredPayment(buyer, 10));
            AddPaymentLine(payments[w].back(),
                           {.Description = QStringLiteral("###P"), .Summa = 10, .SummaCurrency = 10});
        }
    // The batch code and its setting exist before the start. Otherwise the first posting on each
    // side would have to create them, and the workstations would compete for more than the
    // numbers.
    SetUserSetting(
        Db(), QStringLiteral("bank-batchcodeid"),
        QString::number(Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values "
                                              "(' BP', 'Bank Transaction', 0)"))));
    // One counter for each workstation. A callback moves only its own, so they need no lock.
    int next[2] = {0, 0};
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 5,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              TPaymentPosting p;
                              // The unit is opened on the workstation's own connection, passed as
                              // the last argument, because PostPayment writes through that one and
                              // not through the fixture's.
                              InPaymentUnit(
                                  [&] {
                                      p = PostPayment(db, payments[w][size_t(next[w]++)],
                                                      BankPaymentPostingPlace(), PostingContext(0));
                                  },
                                  &db);
                              return p.Nr;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // Ten postings, ten numbers from 1 to 10: none given twice and none left out, whichever
    // workstation came first.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The cash desk's payment: its module, code and setting, and the desk's account for the money entry.
TEST_P(PaymentPostingTest, ACashPaymentPostsUnderItsOwnModuleAndCode)
{
    const int payment = StoredPayment(buyer, 30);
    // The payment is stored as a bank payment and then moved to the desk. BANKID is cleared, so
    // the money entry can take its account only from CASH.
    Db().Execute(QStringLiteral("update PAYMENTS set BANKID = 0, CASHID = ? where ID = ?"),
                 {cashDesk, payment});
    AddPaymentLine(payment, {.Description = QStringLiteral("###P"), .Summa = 30, .SummaCurrency = 30});
    TPaymentPosting p;
    InPaymentUnit([&] { p = PostPayment(Db(), payment, CashPaymentPostingPlace(), PostingContext(0)); });
    EXPECT_EQ(PaymentEntries(payment), (QStringList{Row(1, cashAccount, "30", "0", "30", "0"),
                                                    Row(2, customerPrepaid, "0", "30", "0", "30")}));
    // The desk has its own code, CP, and its own setting for it.
    EXPECT_EQ(p.BatchInfo, QStringLiteral(" CP - 1"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("cash-batchcodeid")), QString::number(p.BatchCodeId));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select MODULEID from BATCHES where ID = ?"), {p.BatchId})
                  .toString(),
              QStringLiteral("C"));
    // The bank's removal leaves a cash batch alone; the cash desk's takes it.
    InPaymentUnit([&] { RemovePaymentPosting(Db(), payment, BankPaymentPostingPlace()); });
    EXPECT_EQ(PaymentEntries(payment).size(), 2);

    // Taken away after the payment was posted, so the refusal below strikes a re-save that already
    // has a transaction to lose.
    Db().Execute(QStringLiteral("update CASH set ACCOUNTID = 0"));
    try {
        InPaymentUnit(
            [&] { PostPayment(Db(), payment, CashPaymentPostingPlace(), PostingContext(0, false)); });
        ADD_FAILURE() << "posted";
    } catch (const EPaymentPostingRefused& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cash desk Main desk has no account. Can not save"));
    }
    // The entries of the first posting are still there: a refused re-save must leave the old
    // transaction in place.
    EXPECT_EQ(PaymentEntries(payment).size(), 2);
}

// Needs no company and no database, so it is a plain test that runs once and not for each engine.
TEST(PaymentBatchPdfFileName, CleansTheCaption)
{
    // Spaces, the backslash and the colon turn into underscores, while a leading space and the
    // dots and slash at the front are dropped. When nothing is left, as with two dots, the name
    // falls back to Transaction.
    for (const auto& [caption, expected] :
         {std::pair{" BP - 12", "BP_-_12.pdf"}, std::pair{"../a\\b:c - 1", "a_b_c_-_1.pdf"},
          std::pair{"..", "Transaction.pdf"}}) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(PaymentBatchPdfFileName(QLatin1String(caption)).toStdString(), std::string(expected));
    }
}

// Runs every parameterised test above on both engines; the file name test stays outside.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentPostingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
