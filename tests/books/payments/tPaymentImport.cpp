// Payment orders into saved bank payments on both engines: the order's header and lines in the working
// copies, the save and the order's deletion in one unit (a refusal, a failure at any write or another
// workstation's import keeps the books as they were), and no import without a started payment.

#include "payments/uPaymentImport.h"

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/uPaymentOrderList.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test first writes an order straight into BPAYMENTS, then starts a payment in the memory
// working copies with StartNew, and then runs the import. The saved books are read back as a whole
// through Books or singly through Count. The ids of the supplier, the euro bank and the currency
// are set up once per test, and the tests build their rows on them.
class PaymentImportTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure inside the base SetUp only returns from that function. Without
        // this check the inserts below would go on with no company ready to take them.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        const int payable = Account("PAY");
        // The same payable account stands as the vendor and the customer account. The two
        // prepayment accounts are separate rows that share the code PP, because Account inserts a
        // row at each call.
        Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType, VACCOUNTID, CACCOUNTID, "
                                    "VPPAccountID, CPPAccountID) values ('Supplier', 1, ?, ?, ?, ?)"),
                     {payable, payable, Account("PP"), Account("PP")});
        vendor = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, CURRENCYID, ACCOUNTID) values ('Main', ?, ?)"),
            {eur, Account("BNK")});
        bank = int(Db().LastInsertId());
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }
    void TearDown() override
    {
        // The working copies are dropped while the connection is still there, so this comes before
        // the base TearDown. The company check covers a SetUp that was skipped before it had one.
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (company)
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        EngineCompanyTest::TearDown();
    }
    // Inserts a new account at each call, without looking for one of the same code, and answers
    // its id. A test that needs the same account twice has to keep the id.
    int Account(const char* code)
    {
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "(?, ?, 0, 0, 0)"),
                     {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    // A vendor order with one account line; answers its id.
    int Order(double summa, int bankId)
    {
        // The amount is stored positive although money leaves the bank; the import turns the sign.
        // The order's date, 2014-03-10, differs from the 2014-03-01 that StartNew writes, so a
        // test can tell which of the two reached the saved payment.
        Db().Execute(QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PERIODID, ISDELETED, PARTNERID, "
                                    "CURRENCYID, CURRENCYRATE, SUMMA, DOPAY, COMMENT, DOCNO, CUSTOMERVENDOR) "
                                    "values (?, '2014-03-10', 1, 0, ?, ?, 1, ?, 'X', 'rent', 42, 1)"),
                     {bankId, vendor, eur, summa});
        const int id = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, QUANTITY, "
                           "PRICE, SUMMA) values (?, 'rent', ?, 1, ?, ?)"),
            {id, Account("RENT"), summa, summa});
        return id;
    }
    // A bill of the vendor of total settled by a line of the order, reserved as the order's save
    // reserves it; answers the bill's open item.
    int BillLine(int order, double total)
    {
        // The total goes into both TOTALSUM and PAID, so nothing is open on the bill while the
        // order stands. With a total of 40 the item reads 40 paid of 40, and the import has to
        // give those 40 back before it can settle the bill.
        Db().Execute(
            QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE, DEADLINE) values (0, 8, ?, ?, ?, "
                           "1, ?, 'B-8', '2014-02-01', '2014-03-01')"),
            {total, total, eur, vendor});
        const int item = int(Db().LastInsertId());
        // A settling line carries no account of its own (ACCOUNTID 0); it names the open item in
        // PAIDID and the bill in INVOICEID instead.
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, "
                                    "PAIDID, INVOICEID, MODULEID, PARTNERID) values (?, 'Bill No. B-8', 0, "
                                    "?, ?, 8, 'B', ?)"),
                     {order, total, item, vendor});
        // Keeps the header equal to the sum of its lines: an order of 250 with a bill line of 40
        // becomes 290.
        Db().Execute(QStringLiteral("update BPAYMENTS set SUMMA = SUMMA + ? where ID = ?"), {total, order});
        return item;
    }
    // A new payment started in db's working copies, as New leaves it.
    static void StartNew(TDatabase& db, int bankId, int currency)
    {
        // The tables have to exist before the row goes in. The connection is a parameter because
        // the test with two workstations starts a payment on each of their connections, not on the
        // fixture's.
        PrepareBankPaymentWorkingTables(db, true);
        db.Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTSB (BANKID, CASHID, CURRENCYID, DATE, "
                           "PERIODID, ISDELETED, CURRENCYRATE) values (?, 0, ?, '2014-03-01', 1, 0, 1)"),
            {bankId, currency});
    }
    // EuroDate lies before the 2014 dates of the orders, so these payments count as made after the
    // changeover. Localization is a borrowed pointer: the fixture owns the object and has to
    // outlive every context made here.
    TPaymentSaveContext Context()
    {
        TPaymentSaveContext c;
        c.User = QStringLiteral("anna");
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        c.BaseCurrencyId = eur;
        c.Localization = localization.get();
        return c;
    }
    // Flattens payments, orders, open items of both kinds and the number of entries into one text,
    // a line per row, so a test can compare the books before and after with a single check. PAID
    // and PAID2 are part of it, so a reservation given back by a refused import shows up too. The
    // working copies are left out, since StartNew and a load may change them.
    QString Books()
    {
        QStringList out;
        for (const char* sql :
             {"select ID, SUMMA, PARTNERID from PAYMENTS order by ID",
              "select PAYMENTID, ACCOUNTID, SUMMA from PAYMENTDETAILS order by PAYMENTID, SUMMA",
              "select ID, SUMMA from BPAYMENTS order by ID",
              "select PAYMENTID, SUMMA from BPAYMENTDETAILS order by PAYMENTID, SUMMA",
              "select ID, PAID from PAID order by ID", "select ID, PAID from PAID2 order by ID",
              "select COUNT(*) from ENTRIES"})
            for (const QVariantList& r : Db().ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out.join(QLatin1Char('\n'));
    }
    // A table name can't be bound as a parameter, so it is put into the text of the query; callers
    // pass literals only. A name with its schema, such as memory.TEMP_WITHB, works as well.
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select COUNT(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }
    int eur = 0, vendor = 0, bank = 0;
    std::unique_ptr<TLocalization> localization;
};

TEST_P(PaymentImportTest, AVendorOrderBecomesANegativeSavedPaymentAndGoes)
{
    const int order = Order(250, bank);
    StartNew(Db(), bank, eur);
    // The third argument tells the import that a new payment was really started; the next test
    // passes false for a New that was refused.
    const TPaymentSaveResult r = ImportPaymentOrder(Db(), order, true, Context());
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    const auto p = Db().ExecuteRows(
        QStringLiteral(
            "select SUMMA, CURRENCYRATE, BANKID, DATE, PARTNERID, DOCNO from PAYMENTS where ID = ?"),
        {r.PaymentId});
    ASSERT_EQ(p.size(), 1u);
    // The order's 250 comes out as -250: a payment to a vendor is saved as money leaving the bank.
    EXPECT_DOUBLE_EQ(p[0][0].toDouble(), -250.00);
    EXPECT_DOUBLE_EQ(p[0][1].toDouble(), 1);
    EXPECT_EQ(p[0][2].toInt(), bank);
    // The day is the order's, not the 2014-03-01 of the started payment. Only the beginning is
    // compared, so a time part after the date does no harm.
    EXPECT_TRUE(p[0][3].toString().startsWith(QStringLiteral("2014-03-10")))
        << p[0][3].toString().toStdString();
    EXPECT_EQ(p[0][4].toInt(), vendor);
    EXPECT_EQ(p[0][5].toString().trimmed(), QStringLiteral("42"));
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    EXPECT_EQ(Count("BPAYMENTDETAILS"), 0);
}

TEST_P(PaymentImportTest, ARefusedSaveOrNoStartedPaymentKeepsTheOrder)
{
    // No bank on the order: the save refuses at its check.
    const int refused = Order(250, 0);
    // The started payment has a valid bank. The save can refuse for want of one only because the
    // order's own BANKID of 0 replaces it in the working copy.
    StartNew(Db(), bank, eur);
    QString before = Books();
    TPaymentSaveResult r = ImportPaymentOrder(Db(), refused, true, Context());
    EXPECT_FALSE(r.Saved);
    EXPECT_FALSE(r.Message.isEmpty());
    EXPECT_EQ(Books(), before);

    // New refused: the payment shown stays as it was and the order is not touched.
    const int order = Order(100, bank);
    StartNew(Db(), bank, eur);
    // Marks the working copy, so that the check at the end can tell an untouched payment from one
    // overwritten by the order's comment, 'rent'.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 7, COMMENT = 'shown'"));
    before = Books();
    r = ImportPaymentOrder(Db(), order, false, Context());
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(Books(), before);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COMMENT from memory.TEMP_PAYMENTSB")).toString().trimmed(),
        QStringLiteral("shown"));

    // An order deleted meanwhile.
    r = ImportPaymentOrder(Db(), order + 100, true, Context());
    // No order has the id order + 100, so the import meets what it would meet after somebody else
    // removed the order: nothing to load.
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Message, QLatin1String(PaymentImportText::OrderDeleted));
}

// Without the payment orders' books connected the import refuses and keeps the order.
TEST_P(PaymentImportTest, AnUnconnectedOrderListRefusesAndKeepsTheOrder)
{
    const int order = Order(250, bank);
    StartNew(Db(), bank, eur);
    const QString before = Books();
    // PaymentOrderRemover answers a reference to a hook that can be set, so the old function is
    // copied first and put back straight after the import. Later tests in the same process need
    // it, since an import without it refuses.
    const std::function<bool(TDatabase&, int)> kept = PaymentOrderRemover();
    PaymentOrderRemover() = nullptr;
    const TPaymentSaveResult r = ImportPaymentOrder(Db(), order, true, Context());
    PaymentOrderRemover() = kept;
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Message, QLatin1String(PaymentImportText::OrdersUnavailable));
    EXPECT_EQ(Books(), before);
}

TEST_P(PaymentImportTest, AFailureAtEveryWriteKeepsTheOrderAndWritesNoPayment)
{
    const int order = Order(250, bank);
    // With the bill line the import also has to move the reservation in PAID, so failures among
    // those writes are covered along with those of the payment and the order.
    const int bill = BillLine(order, 40);
    const QString before = Books();
    bool saved = false;
    // Each round lets the next write fail, until the import needs fewer writes than n and goes
    // through. If it made 20 writes, rounds 1 to 20 would be refused and round 21 would save. The
    // limit of 60 stops an import that never succeeds, and the check of saved after the loop
    // reports it.
    for (int n = 1; n < 60 && !saved; ++n) {
        SCOPED_TRACE(n);
        // Started before the counter is set, so that its own writes are not counted and the
        // failure falls inside the import.
        StartNew(Db(), bank, eur);
        TDatabase::FailNthWriteForTests(n);
        TPaymentSaveResult r;
        try {
            r = ImportPaymentOrder(Db(), order, true, Context());
        } catch (...) {
            // Zero switches the failing off. It has to happen on this path too, or the setting
            // would stay behind for whatever writes next.
            TDatabase::FailNthWriteForTests(0);
            // A failed write has to come back as a result with Saved false. An exception that gets
            // out of the import is an error of its own, even if the books were kept.
            ADD_FAILURE() << "the import raised";
            break;
        }
        TDatabase::FailNthWriteForTests(0);
        saved = r.Saved;
        if (!saved) {
            // Compared after every failed round, not just at the end: a half-done import would
            // otherwise become the starting point of the next round.
            EXPECT_EQ(Books(), before);
        }
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    // The order's reservation went back as the payment settled the bill: paid once, not twice.
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAID from PAID where ID = ?"), {bill}).toDouble(), 40);
}

TEST_P(PaymentImportTest, AnOrderImportedOnAnotherWorkstationIsNotPaidTwice)
{
    const int order = Order(250, bank);
    // Loaded here; the other workstation imports it before this save.
    StartNew(Db(), bank, eur);
    // Load and save are called one by one here, where the other tests use ImportPaymentOrder, to
    // open a gap between them in which the order can disappear.
    const TPaymentOrderLoad load = LoadPaymentOrder(Db(), order, TPaymentSavePlace());
    ASSERT_TRUE(load.Loaded);
    TDatabase second;
    company->Connect(second);
    {
        // Stands for the other workstation's import as far as the order is concerned: it claims
        // the table, deletes the lines and the header, and commits. It writes no payment, so the
        // count of 0 at the end speaks for this workstation's save alone.
        TTransaction unit(second);
        second.ClaimWrites(QStringLiteral("BPAYMENTS"));
        second.Execute(QStringLiteral("delete from BPAYMENTDETAILS where PAYMENTID = ?"), {order});
        second.Execute(QStringLiteral("delete from BPAYMENTS where ID = ?"), {order});
        unit.Commit();
    }
    second.Close();
    TPaymentSaveContext c = Context();
    // Context doesn't fill in the kind of partner; it is known only after the load, and a caller
    // that saves separately has to carry it over.
    c.PartnerKind = load.PartnerKind;
    const TPaymentSaveResult r = SaveImportedPayment(Db(), order, c);
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Message, QLatin1String(PaymentImportText::OrderDeleted));
    EXPECT_EQ(Count("PAYMENTS"), 0);
}

TEST_P(PaymentImportTest, TwoWorkstationsImportingOneOrderMakeOnePayment)
{
    // The company file's connections in one process share their working copies.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    const int order = Order(250, bank);
    const int bill = BillLine(order, 40);
    // The bank, the currency and the context are taken from the fixture before the race starts, so
    // the callbacks share only values that no longer change.
    const int bankId = bank;
    const int currency = eur;
    const TPaymentSaveContext context = Context();
    // Both workstations try the same order once. The winner answers its payment's id, and the
    // other is to find the order gone and answer nothing, so one number and no errors are
    // expected.
    const TNumbersTaken taken = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 1,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      StartNew(db, bankId, currency);
                                                      const TPaymentSaveResult r =
                                                          ImportPaymentOrder(db, order, true, context);
                                                      // Losing the race is a normal outcome, a result that
                                                      // was not saved. It must not be raised, or it would
                                                      // count under Errors.
                                                      if (!r.Saved)
                                                          return std::nullopt;
                                                      return r.PaymentId;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAID from PAID where ID = ?"), {bill}).toDouble(), 40);
}

TEST_P(PaymentImportTest, ATaxCollectorsOrderSettlesItsObligationAndAPrepaymentLineIsAnswered)
{
    const int payable = Account("TAX");
    Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, VACCOUNTID, "
                                "VPPAccountID) values ('Board', 1, 1, ?, ?)"),
                 {payable, Account("TPP")});
    const int board = int(Db().LastInsertId());
    // The obligation lives in PAID2, not in PAID, and starts with nothing paid; the order below
    // reserves it.
    Db().Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, BILLNR, "
                                "DOCDATE, DEADLINE, MODULE) values (9, 30, 0, ?, ?, 'VAT', '2014-02-20', "
                                "'2014-03-20', 'G')"),
                 {eur, board});
    const int obligation = int(Db().LastInsertId());
    // Builds the same order of 30 twice in this test, with or without a prepayment line. Each call
    // adds 30 to the obligation's PAID, so the first order has to be deleted before the second is
    // made.
    const auto order = [&](bool prepayment) {
        Db().Execute(QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PERIODID, ISDELETED, PARTNERID, "
                                    "CURRENCYID, CURRENCYRATE, SUMMA, DOPAY, COMMENT, DOCNO, CUSTOMERVENDOR) "
                                    "values (?, '2014-03-10', 1, 0, ?, ?, 1, 30, 'X', 'VAT', 43, 1)"),
                     {bank, board, eur});
        const int id = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, "
                                    "PAIDID, MODULEID, TAXENTRY, PARTNERID) values (?, 'VAT', 0, 30, ?, 'T', "
                                    "?, ?)"),
                     {id, obligation, true, board});
        Db().Execute(QStringLiteral("update PAID2 set PAID = PAID + 30 where ID = ?"), {obligation});
        // The ### in front marks the prepayment line. The load answers it as the caption Advance,
        // the amount 12.5 and the id 77, which here is just a number to be handed through.
        if (prepayment)
            Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, "
                                        "SUMMA, PAIDID) values (?, '###Advance', 0, 12.5, 77)"),
                         {id});
        return id;
    };

    // The prepayment line is answered; the settlement takes its open item from PAID2.
    const int withPrepayment = order(true);
    StartNew(Db(), bank, eur);
    const TPaymentOrderLoad load = LoadPaymentOrder(Db(), withPrepayment, TPaymentSavePlace());
    ASSERT_TRUE(load.Loaded);
    EXPECT_TRUE(load.TaxCollector);
    EXPECT_EQ(load.PrepaymentCaption, QStringLiteral("Advance"));
    EXPECT_DOUBLE_EQ(load.Prepayment, 12.5);
    EXPECT_EQ(load.PrepaymentPaidId, 77);
    const auto item =
        Db().ExecuteRows(QStringLiteral("select PAIDID, MODULEID, TAXENTRY, SUMMA, TOTALSUM, UNPAID, "
                                        "OLD_UNPAID, OK from memory.TEMP_PAYMENTDETAILSB"));
    // One row only: the prepayment line is answered to the caller and must not become a line of
    // the payment as well.
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(item[0][0].toInt(), obligation);
    EXPECT_EQ(item[0][1].toString(), QStringLiteral("T"));
    EXPECT_EQ(item[0][2].toInt(), 1);
    EXPECT_DOUBLE_EQ(item[0][3].toDouble(), 30);
    EXPECT_DOUBLE_EQ(item[0][4].toDouble(), 30);
    // PAID2 reads 30 paid of 30 at this point, all of it this order's own reservation. The load
    // has to count that as open: 30 - 30 + 30 = 30.
    EXPECT_DOUBLE_EQ(item[0][5].toDouble(), 30);
    EXPECT_DOUBLE_EQ(item[0][6].toDouble(), 30);
    EXPECT_EQ(item[0][7].toString(), QStringLiteral("X"));
    EXPECT_EQ(Count("memory.TEMP_WITHB"), 0);
    // Deleting the order gives its reservation back, so PAID falls from 30 to 0 and the second
    // order can reserve the obligation anew. If it stayed, the last check would find 60.
    ASSERT_TRUE(DeletePaymentOrder(Db(), withPrepayment).Deleted);

    // Without a prepayment line nothing is answered; the import settles the obligation.
    const int plain = order(false);
    StartNew(Db(), bank, eur);
    const TPaymentOrderLoad cleared = LoadPaymentOrder(Db(), plain, TPaymentSavePlace());
    EXPECT_TRUE(cleared.PrepaymentCaption.isEmpty());
    EXPECT_DOUBLE_EQ(cleared.Prepayment, 0);
    // The load above has already filled the working copies, so the payment is started afresh
    // before the whole import runs.
    StartNew(Db(), bank, eur);
    const TPaymentSaveResult r = ImportPaymentOrder(Db(), plain, true, Context());
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    // The second order's reservation took PAID from 0 to 30; the import gives it back and the
    // payment settles the same 30, so it ends at 30 and not at 60.
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAID from PAID2 where ID = ?"), {obligation}).toDouble(),
        30);
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select SUMMA from PAYMENTS where ID = ?"), {r.PaymentId})
            .toDouble(),
        -30);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
}

// A dollar bill of 36.57 booked at 1.25 dollars a euro (29.26 EUR), paid by an order made at that
// rate: the bank is credited 29.26 and no exchange difference is posted (taken at rate 1, the bank
// was credited 36.57 and a loss of 7.31 posted). The same order imported again after the bill was
// paid is refused naming the bill, and the order stays.
TEST_P(PaymentImportTest, AnOrderKeepsItsRateAndDoesNotPayAPaidBillAgain)
{
    // A missing row reads as 0, and then the currency is added, so the test doesn't depend on
    // which currencies the company starts with.
    int usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
    if (usd == 0) {
        Db().Execute(QStringLiteral("insert into CURRENCIES (CODE) values ('USD')"));
        usd = int(Db().LastInsertId());
    }
    // With both accounts set, a wrongly calculated difference would be posted and appear as an
    // extra row in the entries compared below.
    SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(Account("GAIN")));
    SetUserSetting(Db(), QStringLiteral("default-accounts-12"), QString::number(Account("LOSS")));
    const int bankAccount = Account("USDBANK");
    Db().Execute(
        QStringLiteral("insert into BANK (BANKNAME, CURRENCYID, ACCOUNTID) values ('Dollars', ?, ?)"),
        {usd, bankAccount});
    const int usdBank = int(Db().LastInsertId());
    Db().Execute(
        QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                       "PARTNERID, BILLNR, DOCDATE, DEADLINE) values (0, 9, 36.57, 0, ?, 1.25, ?, "
                       "'B-9', '2014-02-01', '2014-03-01')"),
        {usd, vendor});
    const int bill = int(Db().LastInsertId());
    // Writes the same order again at each call and reserves the full 36.57 once more, whether or
    // not the bill still has that much open. That is what the second half of the test needs.
    const auto order = [&] {
        Db().Execute(QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PERIODID, ISDELETED, PARTNERID, "
                                    "CURRENCYID, CURRENCYRATE, SUMMA, DOPAY, COMMENT, DOCNO, CUSTOMERVENDOR) "
                                    "values (?, '2014-03-10', 1, 0, ?, ?, 1.25, 36.57, 'X', 'B-9', 44, 1)"),
                     {usdBank, vendor, usd});
        const int id = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, "
                                    "PAIDID, INVOICEID, MODULEID, PARTNERID) values (?, 'Bill No. B-9', 0, "
                                    "36.57, ?, 9, 'B', ?)"),
                     {id, bill, vendor});
        Db().Execute(QStringLiteral("update PAID set PAID = PAID + 36.57 where ID = ?"), {bill});
        return id;
    };
    const int first = order();
    StartNew(Db(), usdBank, usd);
    const TPaymentSaveResult r = ImportPaymentOrder(Db(), first, true, Context());
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select CURRENCYRATE from PAYMENTS where ID = ?"), {r.PaymentId})
            .toDouble(),
        1.25);
    QStringList entries;
    // Sorted by account code, so the expected text doesn't depend on the order in which the
    // entries were written. Amounts are printed with two decimals and the codes trimmed, to read
    // alike on both engines.
    for (const QVariantList& e : Db().ExecuteRows(
             QStringLiteral("select a.CODE, e.DEBIT, e.CREDIT from ENTRIES e join PAYMENTS p on p.BATCHID = "
                            "e.BATCHID join ACCOUNTS a on a.ID = e.ACCOUNTID where p.ID = ? order by a.CODE"),
             {r.PaymentId}))
        entries << QStringLiteral("%1 %2 %3")
                       .arg(e[0].toString().trimmed())
                       .arg(e[1].toDouble(), 0, 'f', 2)
                       .arg(e[2].toDouble(), 0, 'f', 2);
    // 36.57 / 1.25 = 29.256, so 29.26 on both sides. The text holds two rows only, which also
    // proves that neither GAIN nor LOSS was posted.
    EXPECT_EQ(entries.join(QStringLiteral("; ")).toStdString(), "PAY 29.26 0.00; USDBANK 0.00 29.26");
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAID from PAID where ID = ?"), {bill}).toDouble(), 36.57);

    // PAID goes from 36.57 to 73.14 with this reservation. Taking the order's own part off leaves
    // 36.57 paid of 36.57, hence the 0.00 still open in the message.
    const int again = order();
    StartNew(Db(), usdBank, usd);
    const QString before = Books();
    const TPaymentSaveResult refused = ImportPaymentOrder(Db(), again, true, Context());
    EXPECT_FALSE(refused.Saved);
    EXPECT_TRUE(refused.Message.startsWith(QStringLiteral("Bill No. B-9: only 0.00 of it is still open")))
        << refused.Message.toStdString();
    EXPECT_EQ(Books(), before);
    // The first order went with its import, so the one left is the refused one.
    EXPECT_EQ(Count("BPAYMENTS"), 1);
}

// Runs each test above once on the company file and once on the server, with the engine's name in
// the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentImportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
