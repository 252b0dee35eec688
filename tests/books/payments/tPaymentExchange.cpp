// Foreign-currency payments against the books on both engines: the exchange difference is taken
// between amounts as posted, so that a fully paid invoice or bill leaves exactly 0.00 on its
// receivable or payable, by bank and by cash, in one payment or several, saved again or saved by two
// workstations at once; and every amount of a payment is whole cents within the journal's limit.

#include "payments/uPaymentSave.h"
#include "tests/books/payments/tPaymentSaveSupport.h"

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/sales/uInvoicePosting.h"
#include "ledger/uJournalSave.h"
#include "payments/uBankPayment.h"
#include "payments/uCashOpenItems.h"
#include "payments/uCashPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "tests/books/payments/tPaymentPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <gtest/gtest.h>

namespace {

const char* const ExchangeUser = "anna";

QString ExchangeSame(const QString& text)
{
    return text;
}

// Rows as one text, so that a difference prints readably.
std::string ExchangeText(const QStringList& rows)
{
    return rows.join(QLatin1Char('\n')).toStdString();
}

// An invoice's or bill's open item, with the partner and the account that hold only it.
struct TExchangeItem {
    int Paid = 0;
    int Partner = 0;
    int Account = 0;
    bool Bill = false;
};

class PaymentExchangeTest : public PaymentBooksTest {
protected:
    void SetUp() override
    {
        PaymentBooksTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        localization.Country = QStringLiteral("EE");
        localization.EuroDate = EncodeDate(2011, 1, 1);
        till = Insert(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, "
                                     "CASHTYPE, ACTIVEIN) values ('Till', ?, ?, 1, 1, 1, 1)"),
                      {cashAccount, eur});
        fee = Account("FEE");
        Prepare(Db());
    }
    void TearDown() override
    {
        if (company)
            for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB", "TEMP_PAYMENTSC",
                                  "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        PaymentBooksTest::TearDown();
    }
    static void Prepare(TDatabase& db)
    {
        PrepareBankPaymentWorkingTables(db, true);
        for (const TTableDef* t : {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()})
            RecreateCashPaymentWorkingTable(db, *t);
    }

    // A customer or vendor whose receivable or payable account is its own.
    TExchangeItem OwnPartner(bool bill)
    {
        static int n = 0;
        TExchangeItem item;
        item.Bill = bill;
        item.Account = Account(QStringLiteral("X%1").arg(++n).toLatin1().constData());
        item.Partner = Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, "
                                             "CACCOUNTID, VACCOUNTID, CPPAccountID, VPPAccountID) values "
                                             "(?, ?, ?, ?, ?, ?, ?)"),
                              {QStringLiteral("P%1").arg(n), QStringLiteral("Partner %1").arg(n),
                               bill ? 1 : 0, item.Account, item.Account, customerPrepaid, vendorPrepaid});
        return item;
    }
    // A USD invoice (or bill) of one line, posted as its save posts it, with its open item; cash is
    // the part paid at once on the document.
    TExchangeItem PostedDocument(bool bill, double total, double rate, double cash = 0,
                                 const char* day = "2014-05-06")
    {
        static int number = 0;
        const TExchangeItem item = OwnPartner(bill);
        const QString nr = QStringLiteral("D-%1").arg(++number);
        const QString header = bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES");
        const int document = Insert(
            QStringLiteral("insert into %1 (BILLNR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                           "TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CASHID, DIVISIONID, ISDELETED, BATCHID) "
                           "values (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, 1, 0, 1)")
                .arg(header),
            {nr, QLatin1String(day), QLatin1String(day), item.Partner, usd, rate, total, cash, cashDesk});
        Db().Execute(QStringLiteral("insert into %1 (%2, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, ACCOUNTID, "
                                    "DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, ARTICLETYPEID, HIDENLINENO) "
                                    "values (?, ?, 1, ?, 1, ?, ?, 'Goods', 1, 0, 0, 2, 1)")
                         .arg(bill ? QStringLiteral("BILLDETAILS") : QStringLiteral("INVOICEDETAILS"),
                              bill ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID")),
                     {document, service, total, total, bill ? cost : sales});
        // The two postings' contexts name the same things.
        const auto context = [this](auto c) {
            c.NewDocument = true;
            c.BaseCurrencyId = eur;
            c.Country = QStringLiteral("EE");
            c.EuroDate = localization.EuroDate;
            return c;
        };
        InDocumentUnit(bill ? "BILLS" : "INVOICES", [&] {
            if (bill)
                PostBill(Db(), document, context(TBillPostingContext()));
            else
                PostInvoiceTransaction(Db(), document, context(TInvoicePostingContext()));
        });
        TExchangeItem posted = item;
        posted.Paid =
            Insert(QStringLiteral(
                       "insert into PAID (DEADLINE, TOTALSUM, ROUNDSUM, TAXSUM, PARTNERID, CURRENCYID, "
                       "CURRENCYRATE, BILLNR, DOCDATE, INVOICEID, BILLID, PAID) values (?, ?, 0, 0, ?, ?, ?, "
                       "?, ?, ?, ?, ?)"),
                   {QLatin1String(day), total, item.Partner, usd, rate, nr, QLatin1String(day),
                    bill ? 0 : document, bill ? document : 0, cash});
        return posted;
    }

    // The working copies of a new USD payment (money in for a customer, out to a vendor) settling
    // `settled` of the item, by bank or by cash.
    static void Start(TDatabase& db, bool cash, int moneyId, int usdId, const TExchangeItem& item,
                      double settled, double rate, const char* day)
    {
        if (cash)
            for (const TTableDef* t :
                 {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()})
                RecreateCashPaymentWorkingTable(db, *t);
        else
            PrepareBankPaymentWorkingTables(db, true);
        db.Execute(QStringLiteral(
                       "insert into %1 (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, CURRENCYID, "
                       "CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, COMMENT) values (?, ?, '1', 1, "
                       "0, ?, ?, ?, ?, ?, 0, 'X', 0, '')")
                       .arg(cash ? QStringLiteral("memory.TEMP_PAYMENTSC")
                                 : QStringLiteral("memory.TEMP_PAYMENTSB")),
                   {cash ? 0 : moneyId, QLatin1String(day), item.Partner, usdId, rate,
                    item.Bill ? -settled : settled, cash ? moneyId : 0});
        db.Execute(QStringLiteral("insert into %1 (ID, PAIDID, INVOICEID, MODULEID, TAXENTRY, DESCRIPTION, "
                                  "SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values (1, ?, 1, ?, 0, 'Doc', ?, "
                                  "'X', ?, '2014-05-06', '-')")
                       .arg(cash ? QStringLiteral("memory.TEMP_PAYMENTDETAILSC")
                                 : QStringLiteral("memory.TEMP_PAYMENTDETAILSB")),
                   {item.Paid, item.Bill ? QStringLiteral("B") : QStringLiteral("I"), settled, item.Partner});
    }
    TPaymentSaveContext SaveContext(bool cash, bool vendor, int paymentId = 0)
    {
        TPaymentSaveContext c = EstonianPaymentSaveContext(QLatin1String(ExchangeUser), vendor ? 1 : 0, 0,
                                                           eur, eek, &localization);
        if (cash)
            c.Place = CashPaymentSavePlace(0);
        c.PaymentId = paymentId;
        return c;
    }
    int Pay(const TExchangeItem& item, double settled, double rate, bool cash, const char* day = "2014-05-20")
    {
        Start(Db(), cash, cash ? till : bank, usd, item, settled, rate, day);
        const TPaymentSaveResult r = SavePayment(Db(), SaveContext(cash, item.Bill));
        EXPECT_TRUE(r.Saved) << r.Message.toStdString();
        return r.PaymentId;
    }
    // Opens a stored payment for editing as its window does and saves it unchanged.
    void SaveAgain(int paymentId, bool cash, bool vendor)
    {
        TDocumentLock lock(QLatin1String(cash ? LockKind::Cash : LockKind::Bank), &Db());
        lock.ShowMessage = [](const QString&) {};
        ASSERT_EQ(cash ? StartCashPaymentEdit(Db(), lock, paymentId, QLatin1String(ExchangeUser),
                                              localization, ExchangeSame)
                       : StartBankPaymentEdit(Db(), lock, paymentId, QLatin1String(ExchangeUser),
                                              localization, ExchangeSame),
                  TBankPaymentEditOutcome::Started);
        const TPaymentSaveResult r = SavePayment(Db(), SaveContext(cash, vendor, paymentId));
        EXPECT_TRUE(r.Saved) << r.Message.toStdString();
    }

    // What an account holds, debits less credits, in cents.
    qint64 BalanceCents(int account)
    {
        qint64 cents = 0;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("select DEBIT, CREDIT from ENTRIES where ACCOUNTID = ?"), {account}))
            cents += MoneyCents(r[0].toDouble()) - MoneyCents(r[1].toDouble());
        return cents;
    }
    std::string Balance(const TExchangeItem& item)
    {
        return QString::number(double(BalanceCents(item.Account)) / 100, 'f', 2).toStdString();
    }
    // The batches whose debits and credits differ in cents.
    QStringList UnbalancedBatches()
    {
        QStringList out;
        for (const QVariantList& b : Db().ExecuteRows(QStringLiteral("select ID from BATCHES order by ID"))) {
            qint64 d = 0, c = 0;
            for (const QVariantList& r : Db().ExecuteRows(
                     QStringLiteral("select DEBIT, CREDIT from ENTRIES where BATCHID = ?"), {b[0]})) {
                d += MoneyCents(r[0].toDouble());
                c += MoneyCents(r[1].toDouble());
            }
            if (d != c)
                out << QStringLiteral("%1: %2 against %3").arg(b[0].toInt()).arg(d).arg(c);
        }
        return out;
    }
    int Money(bool cash) const { return cash ? cashAccount : bankAccount; }

    int eek = 0, till = 0, fee = 0;
};

// ---- The hand figures ----

// A USD invoice of 50.00 at 1.2000 (receivable 41.67) paid in one go with 50.00 at 1.2345 (40.50):
// the loss is what stays of the receivable, 1.17 (the unrounded conversions would give 1.16). The
// payment is dated on the invoice's own day.
TEST_P(PaymentExchangeTest, AnInvoicePaidInOneGoLeavesNothingOnTheReceivable)
{
    for (const bool cash : {false, true}) {
        SCOPED_TRACE(cash ? "cash" : "bank");
        const TExchangeItem invoice = PostedDocument(false, 50, 1.2);
        EXPECT_EQ(Balance(invoice), "41.67");
        const int payment = Pay(invoice, 50, 1.2345, cash, "2014-05-06");
        EXPECT_EQ(ExchangeText(PaymentEntries(payment)),
                  ExchangeText(QStringList{Row(1, Money(cash), "40.5", "0", "50", "0"),
                                           Row(2, invoice.Account, "0", "40.5", "0", "50"),
                                           Row(3, loss, "1.17", "0"), Row(4, invoice.Account, "0", "1.17")}));
        EXPECT_EQ(Balance(invoice), "0.00");
    }
}

// A USD bill of 36.57 at 1.2345 (payable 29.62) paid at 1.25: in one go (29.26, a gain of 0.36), and in
// two parts of 18.28 and 18.29 (14.62 and 14.63; the first settles 14.81 of the payable's value, the
// second what is left, 14.81). The second part is dated on the last day of the year. Saved again, the
// first part keeps its figures.
TEST_P(PaymentExchangeTest, ABillPaidInOneGoOrInTwoPartsLeavesNothingOnThePayable)
{
    for (const bool cash : {false, true}) {
        SCOPED_TRACE(cash ? "cash" : "bank");
        const TExchangeItem once = PostedDocument(true, 36.57, 1.2345);
        EXPECT_EQ(Balance(once), "-29.62");
        const int whole = Pay(once, 36.57, 1.25, cash);
        EXPECT_EQ(ExchangeText(PaymentEntries(whole)),
                  ExchangeText(QStringList{Row(1, Money(cash), "0", "29.26", "0", "36.57"),
                                           Row(2, once.Account, "29.26", "0", "36.57", "0"),
                                           Row(3, gain, "0", "0.36"), Row(4, once.Account, "0.36", "0")}));
        EXPECT_EQ(Balance(once), "0.00");

        const TExchangeItem twice = PostedDocument(true, 36.57, 1.2345);
        const int first = Pay(twice, 18.28, 1.25, cash, "2014-05-06");
        EXPECT_EQ(ExchangeText(PaymentEntries(first).mid(2)),
                  ExchangeText(QStringList{Row(3, gain, "0", "0.19"), Row(4, twice.Account, "0.19", "0")}));
        EXPECT_EQ(Balance(twice), "-14.81");
        const int second = Pay(twice, 18.29, 1.25, cash, "2014-12-31");
        EXPECT_EQ(ExchangeText(PaymentEntries(second).mid(2)),
                  ExchangeText(QStringList{Row(3, gain, "0", "0.18"), Row(4, twice.Account, "0.18", "0")}));
        EXPECT_EQ(Balance(twice), "0.00");
        SaveAgain(first, cash, true);
        EXPECT_EQ(ExchangeText(PaymentEntries(first).mid(2)),
                  ExchangeText(QStringList{Row(3, gain, "0", "0.19"), Row(4, twice.Account, "0.19", "0")}));
        EXPECT_EQ(Balance(twice), "0.00");
    }
    EXPECT_EQ(ExchangeText(UnbalancedBatches()), ExchangeText(QStringList()));
}

// The document's own cash payment clears its part at the document's rate: an invoice of 50.00 at 1.20
// (41.67) with 25.00 paid at once (20.83) leaves 20.84, which the payment of 25.00 at 1.2345 (20.25)
// settles with a loss of 0.59.
TEST_P(PaymentExchangeTest, TheDocumentsOwnCashPaymentCountsAsCleared)
{
    const TExchangeItem invoice = PostedDocument(false, 50, 1.2, 25);
    EXPECT_EQ(Balance(invoice), "20.84");
    const int payment = Pay(invoice, 25, 1.2345, false);
    EXPECT_EQ(ExchangeText(PaymentEntries(payment).mid(2)),
              ExchangeText(QStringList{Row(3, loss, "0.59", "0"), Row(4, invoice.Account, "0", "0.59")}));
    EXPECT_EQ(Balance(invoice), "0.00");
}

// Books the older version left: a USD invoice of 50.00 at 1.20 (41.67) paid 25.00 at 1.2345 (20.25)
// whose exchange difference was taken on the conversions, 0.58, and written without the line's
// DETAILID. The payment that completes it now, 25.00 at 1.2345 (20.25), takes what is still on the
// item, 41.67 - 20.25 - 0.58 = 20.84: a loss of 0.59, the receivable at 0.00 (counting only the earlier
// line's entry it took 1.17 and left -0.58). The same by cash.
TEST_P(PaymentExchangeTest, AnItemPartlyPaidByTheOlderVersionIsCompletedToNothing)
{
    for (const bool cash : {false, true}) {
        SCOPED_TRACE(cash ? "cash" : "bank");
        const TExchangeItem invoice = PostedDocument(false, 50, 1.2);
        const int older = Pay(invoice, 25, 1.2345, cash, "2014-05-10");
        const QVariant batch =
            Db().ExecuteScalar(QStringLiteral("select BATCHID from PAYMENTS where ID = ?"), {older});
        Db().Execute(
            QStringLiteral("update ENTRIES set DETAILID = 0, DEBIT = CASE WHEN DEBIT <> 0 THEN 0.58 ELSE "
                           "0 END, CREDIT = CASE WHEN CREDIT <> 0 THEN 0.58 ELSE 0 END where BATCHID = ? "
                           "and NR in (3, 4)"),
            {batch});
        ASSERT_EQ(ExchangeText(PaymentEntries(older).mid(2)),
                  ExchangeText(QStringList{Row(3, loss, "0.58", "0"), Row(4, invoice.Account, "0", "0.58")}));
        EXPECT_EQ(Balance(invoice), "20.84");

        const int completing = Pay(invoice, 25, 1.2345, cash);
        EXPECT_EQ(ExchangeText(PaymentEntries(completing).mid(2)),
                  ExchangeText(QStringList{Row(3, loss, "0.59", "0"), Row(4, invoice.Account, "0", "0.59")}));
        EXPECT_EQ(Balance(invoice), "0.00");
        SaveAgain(completing, cash, false);
        EXPECT_EQ(Balance(invoice), "0.00");
    }
    EXPECT_EQ(ExchangeText(UnbalancedBatches()), ExchangeText(QStringList()));
}

// A prepayment of 50.00 USD received at 1.20 (41.67 on the prepayment account) used by a payment at
// 1.2345 (40.50): the difference of the two rounded amounts, 1.17, clears it (the unrounded
// conversions would give 1.16).
TEST_P(PaymentExchangeTest, AUsedPrepaymentIsClearedByTheDifferenceOfTheRoundedAmounts)
{
    const int prepayment = Insert(
        QStringLiteral(
            "insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID, CURRENCYRATE, "
            "BILLNR, DOCDATE) values (0, 0, 0, 50, ?, ?, 1.2, '', '2014-05-01')"),
        {usd, buyer});
    const int payment = StoredPayment(buyer, 0, usd, 1.2345);
    AddPaymentLine(
        payment,
        {.InvoiceId = 9, .PaidId = PaidItem(buyer, 9, 0, 1.2345, usd), .Summa = 50, .SummaCurrency = 50});
    AddPaymentLine(payment, {.PaidId = prepayment, .Summa = -50, .SummaCurrency = -50});
    Post(payment, 0);
    EXPECT_EQ(ExchangeText(PaymentEntries(payment)),
              ExchangeText({Row(1, receivable2, "0", "40.5", "0", "50"),
                            Row(2, customerPrepaid, "40.5", "0", "50", "0"), Row(3, gain, "0", "1.17"),
                            Row(4, customerPrepaid, "1.17", "0")}));
}

// For random rates and one to five partial payments, by bank or by cash, of random USD invoices and
// bills (some partly paid at once on the document), every fully paid item leaves exactly 0.00 and every
// batch balances; saving one payment of each item again changes neither.
TEST_P(PaymentExchangeTest, EveryFullyPaidItemLeavesExactlyNothing)
{
    std::mt19937 random(20240611);
    const auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto rate = [&] { return between(5000, 20000) / 10000.0; };
    struct TPaid {
        int Id;
        bool Cash;
    };
    for (int n = 0; n < 8; ++n) {
        const bool bill = between(0, 1) == 1;
        const int totalCents = between(100, 500000);
        const int cashCents = between(0, 3) == 0 ? between(1, totalCents - 1) : 0;
        const TExchangeItem item = PostedDocument(bill, totalCents / 100.0, rate(), cashCents / 100.0);
        // The rest in 1 to 5 parts of at least a cent.
        const int parts = std::min(between(1, 5), totalCents - cashCents);
        std::vector<int> cuts{0, totalCents - cashCents};
        while (int(cuts.size()) < parts + 1) {
            const int cut = between(1, totalCents - cashCents - 1);
            if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end())
                cuts.push_back(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        SCOPED_TRACE(QStringLiteral("item %1: %2 of %3 cents, %4 parts")
                         .arg(n)
                         .arg(bill ? "bill" : "invoice")
                         .arg(totalCents)
                         .arg(parts)
                         .toStdString());
        std::vector<TPaid> paid;
        for (size_t p = 1; p < cuts.size(); ++p) {
            const bool cash = between(0, 1) == 1;
            paid.push_back({Pay(item, (cuts[p] - cuts[p - 1]) / 100.0, rate(), cash), cash});
        }
        EXPECT_EQ(Balance(item), "0.00");
        const TPaid& again = paid[size_t(between(0, int(paid.size()) - 1))];
        SaveAgain(again.Id, again.Cash, bill);
        EXPECT_EQ(Balance(item), "0.00");
    }
    EXPECT_EQ(ExchangeText(UnbalancedBatches()), ExchangeText(QStringList()));
}

// Two workstations paying parts of one invoice at once: the payment that completes it, whichever it
// is, finds the others' postings and takes what is left.
TEST_P(PaymentExchangeTest, PartsSavedAtOnceFromTwoWorkstationsLeaveNothing)
{
    // The company file's connections in one process share their memory tables: two working copies
    // cannot be filled at once there.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    const TExchangeItem invoice = PostedDocument(false, 60, 1.2);
    const int bankId = bank, currency = usd;
    TPaymentSaveContext context = SaveContext(false, false);
    const TNumbersTaken taken = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 3,
                                                  [&](TDatabase& db, int w) -> std::optional<int> {
                                                      Start(db, false, bankId, currency, invoice, 10,
                                                            w == 0 ? 1.2345 : 1.1111, "2014-05-20");
                                                      return SavePaymentOrFail(db, context).PaymentId;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 6u);
    EXPECT_EQ(Balance(invoice), "0.00");
    EXPECT_EQ(ExchangeText(UnbalancedBatches()), ExchangeText(QStringList()));
}

// The save that reads the other payments' postings fails at each write in turn: nothing is stored
// until it goes through, and then the item is cleared.
TEST_P(PaymentExchangeTest, TheCompletingSaveFailingAtEachWriteStoresNothing)
{
    const TExchangeItem bill = PostedDocument(true, 36.57, 1.2345);
    Pay(bill, 18.28, 1.25, true);
    const QStringList before = PaymentSnapshot() + TableAsText(Db(), QStringLiteral("PAID"));
    bool saved = false;
    for (int n = 1; n < 60 && !saved; ++n) {
        SCOPED_TRACE(n);
        Start(Db(), false, bank, usd, bill, 18.29, 1.25, "2014-05-20");
        TDatabase::FailNthWriteForTests(n);
        const TPaymentSaveResult r = SavePayment(Db(), SaveContext(false, true));
        TDatabase::FailNthWriteForTests(0);
        saved = r.Saved;
        if (!saved) {
            EXPECT_EQ(ExchangeText(PaymentSnapshot() + TableAsText(Db(), QStringLiteral("PAID"))),
                      ExchangeText(before));
        }
    }
    EXPECT_TRUE(saved);
    EXPECT_EQ(Balance(bill), "0.00");
}

// ---- Amounts in whole cents within the journal's limit ----

// Every amount is taken in whole cents as shown when the save starts; one that is no finite number or
// lies past the journal's limit refuses the save, naming where it stands, and nothing is stored.
TEST_P(PaymentExchangeTest, AmountsAreWholeCentsWithinTheLimit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QString tooLarge = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString notANumber = QLatin1String(JournalSaveText::NotANumber);
    struct TCase {
        const char* Name;
        double Summa;
        std::vector<double> Lines; // account lines in EUR
        double Prepayment;
        double Rate; // 0: EUR
        QString Refusal;
        const char* Stored; // PAYMENTS.SUMMA when saved
    };
    const std::vector<TCase> cases{
        {"the limit itself", 999999999999.99, {999999999999.99}, 0, 0, QString(), "999999999999.99"},
        {"a cent past it",
         1000000000000.00,
         {1000000000000.00},
         0,
         0,
         QStringLiteral("Amount: ") + tooLarge,
         nullptr},
        {"a line past it", 100, {1, 1e12}, 0, 0, QStringLiteral("Line 2, Amount: ") + tooLarge, nullptr},
        {"a prepayment past it", 100, {100}, 1e12, 0, QStringLiteral("Prepayment: ") + tooLarge, nullptr},
        {"an infinite amount", inf, {1}, 0, 0, QStringLiteral("Amount: ") + notANumber, nullptr},
        {"an infinite line", 1, {-inf}, 0, 0, QStringLiteral("Line 1, Amount: ") + notANumber, nullptr},
        {"a prepayment of no number", 1, {1}, nan, 0, QStringLiteral("Prepayment: ") + notANumber, nullptr},
        {"in base past the limit",
         999999999999.99,
         {999999999999.99},
         0,
         0.5,
         QStringLiteral("Amount: ") + tooLarge,
         nullptr},
        {"half a cent", 0.005, {0.005}, 0, 0, QString(), "0.01"},
        {"less than half a cent", 0.004, {0.004}, 0, 0, QLatin1String(PaymentSaveText::NoAmount), nullptr},
        {"a thousandth", 0.001, {0.001}, 0, 0, QLatin1String(PaymentSaveText::NoAmount), nullptr},
        {"halves of binary values", 2.675, {1.005, 1.665}, 0, 0, QString(), "2.68"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Prepare(Db());
        Db().Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTSB (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                           "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                           "COMMENT) values (?, '2014-05-20', '1', 1, 0, ?, ?, ?, ?, 0, 0, 'X', 0, '')"),
            {bank, buyer, c.Rate != 0 ? usd : eur, c.Rate != 0 ? c.Rate : 1.0, c.Summa});
        for (const double line : c.Lines)
            Db().Execute(
                QStringLiteral("insert into memory.TEMP_WITHB (ACCOUNTID, summa, DESCRIPTION, QUANTITY, "
                               "PRICE, PROJECTSUM, EXPENSESUM) values (?, ?, 'fee', 1, 0, 0, 0)"),
                {fee, line});
        const QStringList before = PaymentSnapshot() + TableAsText(Db(), QStringLiteral("PAID"));
        TPaymentSaveContext context = SaveContext(false, false);
        context.Prepayment = c.Prepayment;
        const TPaymentSaveResult r = SavePayment(Db(), context);
        if (!c.Stored) {
            EXPECT_FALSE(r.Saved);
            EXPECT_EQ(r.Message.toStdString(), c.Refusal.toStdString());
            EXPECT_EQ(ExchangeText(PaymentSnapshot() + TableAsText(Db(), QStringLiteral("PAID"))),
                      ExchangeText(before));
            continue;
        }
        ASSERT_TRUE(r.Saved) << r.Message.toStdString();
        EXPECT_EQ(ExchangeText(RowsAsText(Db(), QStringLiteral("select SUMMA from PAYMENTS where ID = ?"),
                                          {r.PaymentId})),
                  ExchangeText(QStringList{QLatin1String(c.Stored)}));
        qint64 lines = 0;
        for (const QVariantList& l : Db().ExecuteRows(
                 QStringLiteral("select SUMMA, SUMMACURRENCY from PAYMENTDETAILS where PAYMENTID = ?"),
                 {r.PaymentId})) {
            EXPECT_EQ(l[0].toDouble(), RoundMoney(l[0].toDouble()));
            EXPECT_EQ(l[0].toDouble(), l[1].toDouble());
            lines += MoneyCents(l[0].toDouble());
        }
        EXPECT_EQ(lines, MoneyCents(std::stod(c.Stored)));
        const QStringList entries = PaymentEntries(r.PaymentId);
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.front().toStdString(),
                  Row(1, bankAccount, c.Stored, "0", c.Stored, "0").toStdString());
    }
    EXPECT_EQ(ExchangeText(UnbalancedBatches()), ExchangeText(QStringList()));
}

// An item settled with half a cent: the amount shown, 0.01, settles it, and its PAID is 0.01.
TEST_P(PaymentExchangeTest, HalfACentSettlesTheCentShown)
{
    const int item = PaidItem(buyer, 9, 0, 1, eur);
    Db().Execute(QStringLiteral("update PAID set TOTALSUM = 0.01 where ID = ?"), {item});
    Prepare(Db());
    Db().Execute(
        QStringLiteral("insert into memory.TEMP_PAYMENTSB (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                       "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                       "COMMENT) values (?, '2014-05-20', '1', 1, 0, ?, ?, 1, 0.005, 0, 0, 'X', 0, '')"),
        {bank, buyer, eur});
    Db().Execute(
        QStringLiteral("insert into memory.TEMP_PAYMENTDETAILSB (ID, PAIDID, INVOICEID, MODULEID, TAXENTRY, "
                       "DESCRIPTION, SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values (1, ?, 9, 'I', 0, "
                       "'Doc', 0.005, 'X', ?, '2014-05-01', '-')"),
        {item, buyer});
    const TPaymentSaveResult r = SavePayment(Db(), SaveContext(false, false));
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    EXPECT_EQ(ExchangeText(RowsAsText(Db(), QStringLiteral("select PAID from PAID where ID = ?"), {item})),
              ExchangeText(QStringList{QStringLiteral("0.01")}));
    EXPECT_EQ(ExchangeText(RowsAsText(
                  Db(), QStringLiteral("select SUMMA, SUMMACURRENCY from PAYMENTDETAILS where PAYMENTID = ?"),
                  {r.PaymentId})),
              ExchangeText(QStringList{QStringLiteral("0.01|0.01")}));
    EXPECT_EQ(ExchangeText(PaymentEntries(r.PaymentId)),
              ExchangeText(QStringList{Row(1, bankAccount, "0.01", "0", "0.01", "0"),
                                       Row(2, receivable2, "0", "0.01", "0", "0.01")}));
}

INSTANTIATE_TEST_SUITE_P(Engines, PaymentExchangeTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
