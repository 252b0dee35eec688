// Saving and deleting a bank payment on both engines: the settlement of invoices, bills and tax
// obligations by deltas, the prepayment and its own open item, the refusals (nothing stored), a
// failure at every write, and a second workstation saving on the same items.

#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "ledger/uProjectSplits.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uDateTime.h"
#include "tests/books/payments/tPaymentSaveSupport.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// Drives SavePayment and DeletePayment against a real company database and compares the stored
// books with worked amounts. A test fills three working tables in the memory schema: Start makes
// the header, Item the settlements of open items and Line the account lines. It then passes a
// Context to the save and reads back PAID, PAYMENTDETAILS or the text snapshot from Books. Start
// has to come before Item and Line because it prepares the tables; for a stored payment Edit takes
// its place and also takes the edit lock. In a save that passes, the header's amount equals items
// plus lines plus the prepayment given in the Context.
const char* const PaymentSaveUser = "anna";

// Holds one company per test with a customer, a tax collector and a euro bank account, plus the
// helpers that build working copies. The member IDs are valid from the end of SetUp, and the tests
// share nothing but the invoice counter inside Invoice.
class PaymentSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the database that Db() answers.
        EngineCompanyTest::SetUp();
        // A skip or fatal failure raised in the base ends only the base's function, so it has to
        // be asked for here before Db() is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        // Made before the partners because its ID goes into the customer's row. PrepaymentUsed and
        // similar outcomes need a partner with such an account.
        prepaymentAccount = Account("PP");
        customer = Partner("Buyer", 0, prepaymentAccount);
        // The tax collector gets a prepayment account of its own, which RefusalsStoreNothing later
        // reads back to show that a plain account line may not use it.
        board = Partner("Board", 1, Account("TXP"), true);
        // There is no where clause, so every contact present at this moment gets the two accounts.
        // Contacts that a test inserts later, such as 'Bare', stay without them.
        Db().Execute(QStringLiteral("update CONTACTS set CACCOUNTID = ?, VACCOUNTID = ?"),
                     {Account("REC"), Account("PAY")});
        // The settings store the account's ID as text. The posting that runs within the save takes
        // its currency gain and loss accounts from settings 11 and 12.
        SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(Account("GAIN")));
        SetUserSetting(Db(), QStringLiteral("default-accounts-12"), QString::number(Account("LOSS")));
        // Taken before the bank insert, since Account inserts a row itself and would otherwise
        // move the last insert ID that is read for the bank.
        const int bankAccount = Account("BNK");
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, CURRENCYID, ACCOUNTID) values ('Main', ?, ?)"),
            {eur, bankAccount});
        bank = int(Db().LastInsertId());
        // Context hands out a raw pointer to this object, so it has to outlive every save of the
        // test; as a member it does.
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // Invoices dated before this day can be in kroons; payments dated from it on are refused
        // in kroons. The tests use 2010-06-01 for the first and 2014 for the second.
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }
    // Connections to the company file share their memory tables within the process, so working
    // copies left behind would meet the next test. The drops come before the base's TearDown
    // because they still need Db(), and the check on company covers a SetUp that ended early.
    void TearDown() override
    {
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (company)
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        // These names already carry their "memory." prefix, unlike the three above, so nothing is
        // put before them.
        for (const QString& t : secondTables)
            if (company)
                Db().Execute(QStringLiteral("drop table if exists %1").arg(t));
        EngineCompanyTest::TearDown();
    }
    // Inserts a new account on each call, with the code as its name, and answers its ID. It does
    // not look up an existing code: a second call with "FEE" makes a second account, so a test
    // keeps the ID it needs again.
    int Account(const char* code)
    {
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "(?, ?, 0, 0, 0)"),
                     {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    // Writes one prepayment account into both the customer and the vendor column, so the partner
    // can be used with either payment kind. The receivable and payable accounts are not set here;
    // SetUp adds them afterwards.
    int Partner(const char* name, int relation, int prepayment, bool tax = false)
    {
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, CPPAccountID, "
                           "VPPAccountID) values (?, ?, ?, ?, ?)"),
            {QLatin1String(name), relation, tax ? 1 : 0, prepayment, prepayment});
        return int(Db().LastInsertId());
    }
    // An invoice's open item; answers PAID.ID.
    int Invoice(double total, int currency = 0, const char* date = "2014-02-01")
    {
        // Static, so numbers go on from 501 across the tests of one run and two open items never
        // share an INVOICEID. A currency of 0 stands for the euro, and the stored rate is 1 even
        // for a kroon invoice.
        static int invoiceNr = 500;
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                           "PARTNERID, BILLNR, DOCDATE) values (?, ?, ?, 0, ?, 1, ?, 'A', ?)"),
            {QLatin1String(date), ++invoiceNr, total, currency ? currency : eur, customer,
             QLatin1String(date)});
        return int(Db().LastInsertId());
    }
    // The table name is put into the text because a name cannot be bound as a value. A missing row
    // also reads as 0, so tests that expect an item to be gone ask isValid on its ID instead.
    double Paid(int paidId, const char* table = "PAID")
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)),
                           {paidId})
            .toDouble();
    }
    // A new payment in the working copies of db.
    static void Start(TDatabase& db, int bankId, int currency, int partner, double summa,
                      const char* date = "2014-03-10")
    {
        // Tests call Start repeatedly, also after a refused save, and rely on this call to leave
        // no rows of the previous payment behind; otherwise old items would count towards the new
        // amount.
        PrepareBankPaymentWorkingTables(db, true);
        db.Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTSB (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                           "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                           "COMMENT) values (?, ?, '7', 1, 0, ?, ?, 1, ?, 0, 0, 'X', 0, 'rent')"),
            {bankId, QLatin1String(date), partner, currency, summa});
    }
    // Partner 0 is replaced by the customer, so a payment without a partner cannot be made through
    // this argument; that case clears PARTNERID afterwards.
    void Start(double summa, int partner = 0, const char* date = "2014-03-10")
    {
        Start(Db(), bank, eur, partner ? partner : customer, summa, date);
    }
    // Lists an open item with the amount to settle. A negative amount uses up a prepayment: 80 on
    // an invoice and -30 on a prepayment item make a payment of 50. IDs go up from 1, with
    // COALESCE covering the empty table, and module "T" also sets the tax flag, which sends the
    // settlement to PAID2 instead of PAID.
    static void Item(TDatabase& db, int paidId, double summa, const char* module = "I", int partner = 0,
                     const char* docDate = "2014-02-01")
    {
        db.Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTDETAILSB (ID, PAIDID, INVOICEID, MODULEID, "
                           "TAXENTRY, DESCRIPTION, SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values "
                           "((select COALESCE(MAX(ID), 0) + 1 from memory.TEMP_PAYMENTDETAILSB), ?, 0, "
                           "?, ?, 'Invoice No. A', ?, 'X', ?, ?, '-')"),
            {paidId, QLatin1String(module), QLatin1String(module) == QLatin1String("T") ? 1 : 0, summa,
             partner, QLatin1String(docDate)});
    }
    void Item(int paidId, double summa, const char* module = "I", int partner = 0,
              const char* docDate = "2014-02-01")
    {
        Item(Db(), paidId, summa, module, partner, docDate);
    }
    // Adds an account line of quantity 1, so price and sum are the same. The projects argument is
    // only the total claimed as split; no split rows are made, which is enough to test the
    // comparison of the two sums.
    void Line(int account, double summa, double projects = 0)
    {
        Db().Execute(
            QStringLiteral("insert into memory.TEMP_WITHB (ACCOUNTID, summa, DESCRIPTION, QUANTITY, PRICE, "
                           "PROJECTSUM, EXPENSESUM) values (?, ?, 'fee', 1, ?, ?, 0)"),
            {account, summa, summa, projects});
    }
    // Payment ID 0 asks for a new payment; another ID saves an edit of that one and needs Edit to
    // have run first. The prepayment is the part of the amount kept as an advance, and kind is 0
    // for a customer and 1 for the vendor side. The user is the same one Edit locks under,
    // otherwise the save would find the lock lost.
    TPaymentSaveContext Context(int paymentId = 0, int kind = 0, double prepayment = 0)
    {
        TPaymentSaveContext c = EstonianPaymentSaveContext(QLatin1String(PaymentSaveUser), kind, prepayment,
                                                           eur, eek, localization.get());
        c.PaymentId = paymentId;
        return c;
    }
    // Starts editing a stored payment under this user's lock.
    void Edit(int paymentId)
    {
        // Kept in a member so that the lock object lives on after Edit returns, until the save
        // that depends on it. A further Edit replaces the earlier object before it starts its own
        // edit.
        lock = std::make_unique<TDocumentLock>(QLatin1String(LockKind::Bank), &Db());
        // Replaces the message display with nothing, so a refusal shows up in the outcome checked
        // below.
        lock->ShowMessage = [](const QString&) {};
        // A failed ASSERT here returns from Edit only; the calling test goes on and then fails in
        // its save.
        ASSERT_EQ(StartBankPaymentEdit(Db(), *lock, paymentId, QLatin1String(PaymentSaveUser), *localization,
                                       [](const QString& text) { return text; }),
                  TBankPaymentEditOutcome::Started);
    }
    // The open item of a payment's prepayment line.
    int PrepaymentItem(int paymentId)
    {
        // Selects by payment alone, without asking for a prepayment line, so it gives the right
        // item only for a payment whose single line is its prepayment.
        return Db()
            .ExecuteScalar(QStringLiteral("select PAIDID from PAYMENTDETAILS where PAYMENTID = ?"),
                           {paymentId})
            .toInt();
    }
    // Saves without prepayment or account lines, so summa and settled have to agree to the cent.
    // It checks with EXPECT because ASSERT cannot be used in a function that returns a value;
    // after a failure the caller goes on with whatever ID the result holds.
    int SaveNew(double summa, int paidId, double settled)
    {
        Start(summa);
        Item(paidId, settled);
        const TPaymentSaveResult r = SavePayment(Db(), Context());
        EXPECT_TRUE(r.Saved) << r.Message.toStdString();
        return r.PaymentId;
    }
    // What a save or delete may change, as text.
    QString Books()
    {
        // Each query has a fixed order, so equal books give equal text. Line IDs are left out and
        // the lines are sorted by content instead. The locks in INUSE are included, so a refused
        // save or delete that drops or changes a lock is noticed too.
        return PaymentBooksText(Db(),
                                {"select ID, SUMMA, PARTNERID, BATCHINFO from PAYMENTS order by ID",
                                 "select PAYMENTID, PAIDID, SUMMA, SUMMACURRENCY, ACCOUNTID, DESCRIPTION, "
                                 "FIRSTID from PAYMENTDETAILS "
                                 "order by PAYMENTID, PAIDID, ACCOUNTID, SUMMA",
                                 "select ID, PAID, TOTALSUM, INVOICEID from PAID order by ID",
                                 "select ID, PAID from PAID2 order by ID",
                                 "select TUNNUS, ARVE_ID, USER_ID from INUSE order by ARVE_ID"});
    }
    int eur = 0, eek = 0, customer = 0, board = 0, bank = 0, prepaymentAccount = 0;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TDocumentLock> lock;
    QStringList secondTables; // a second workstation's working copies
};

TEST_P(PaymentSaveTest, SettlesAnInvoiceAndKeepsTheRestAsPrepayment)
{
    const int invoice = Invoice(100);
    Start(150);
    Item(invoice, 100);
    // The 150 received is 100 for the invoice plus the 50 passed here as prepayment; without it
    // the amounts would differ and the save would refuse.
    const TPaymentSaveResult r = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    EXPECT_TRUE(r.NewPayment);
    EXPECT_DOUBLE_EQ(Paid(invoice), 100);
    const auto settlement = Db().ExecuteRows(
        QStringLiteral(
            "select SUMMA, SUMMACURRENCY, MODULEID, DIVISIONID from PAYMENTDETAILS where PAYMENTID = ? "
            "and PAIDID = ?"),
        {r.PaymentId, invoice});
    ASSERT_EQ(settlement.size(), 1u);
    // SUMMA is in the currency of the item and SUMMACURRENCY in that of the payment. Both are
    // euros here, hence 100 twice; the kroon test shows them apart.
    EXPECT_DOUBLE_EQ(settlement[0][0].toDouble(), 100);
    EXPECT_DOUBLE_EQ(settlement[0][1].toDouble(), 100);
    EXPECT_EQ(settlement[0][2].toString().trimmed(), QStringLiteral("I"));
    // The prepayment line is recognised by its empty module. Its open item belongs to no invoice
    // and has a total of 0, so the 50 in PAID is the credit that later payments can draw on.
    const auto prepayment = Db().ExecuteRows(
        QStringLiteral("select d.DESCRIPTION, d.SUMMA, p.INVOICEID, p.TOTALSUM, p.PAID, p.PARTNERID from "
                       "PAYMENTDETAILS d join PAID p on p.ID = d.PAIDID where d.PAYMENTID = ? and "
                       "COALESCE(d.MODULEID, '') = ''"),
        {r.PaymentId});
    ASSERT_EQ(prepayment.size(), 1u);
    // Three mark characters stand before the caption, which comes from the save's context; they
    // count towards the length of the stored text.
    EXPECT_EQ(prepayment[0][0].toString().trimmed(), QStringLiteral("###Advance"));
    EXPECT_DOUBLE_EQ(prepayment[0][1].toDouble(), 50);
    EXPECT_EQ(prepayment[0][2].toInt(), 0);
    EXPECT_DOUBLE_EQ(prepayment[0][3].toDouble(), 0);
    EXPECT_DOUBLE_EQ(prepayment[0][4].toDouble(), 50);
    EXPECT_EQ(prepayment[0][5].toInt(), customer);
    // Posted in the same unit: a balanced transaction named on the payment.
    EXPECT_TRUE(r.BatchInfo.contains(QStringLiteral("BP - "))) << r.BatchInfo.toStdString();
    const auto sums = Db().ExecuteRows(
        QStringLiteral("select SUM(e.DEBIT), SUM(e.CREDIT), COUNT(*) from ENTRIES e join PAYMENTS p "
                       "on p.BATCHID = e.BATCHID where p.ID = ?"),
        {r.PaymentId});
    // Without entries both sums would be null and read as 0, and the balance check below would
    // pass on nothing, so the count is checked first.
    EXPECT_GT(sums[0][2].toInt(), 0);
    EXPECT_DOUBLE_EQ(sums[0][0].toDouble(), sums[0][1].toDouble());
}

TEST_P(PaymentSaveTest, AnEditSettlesByDifferenceAndReleasesWhatItDropped)
{
    const int invoice = Invoice(100);
    const int other = Invoice(80);
    // The invoice then has 60 paid. The second workstation adds 40, which makes 100, and the edit
    // that releases the 60 has to leave exactly that 40.
    const int payment = SaveNew(60, invoice, 60);
    // Another workstation's payment on the same invoice meanwhile.
    TDatabase second;
    company->Connect(second);
    // On the company file this refills the same memory tables the first connection uses. That does
    // no harm here because the steps run one after another and Edit loads them anew.
    Start(second, bank, eur, customer, 40);
    Item(second, invoice, 40);
    ASSERT_TRUE(SavePayment(second, Context()).Saved);
    second.Close();
    EXPECT_DOUBLE_EQ(Paid(invoice), 100);

    Edit(payment);
    // The first invoice released, the other settled instead.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSB set SUMMA = 0 where PAIDID = ?"),
                 {invoice});
    Item(other, 60);
    const TPaymentSaveResult r = SavePayment(Db(), Context(payment));
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    EXPECT_FALSE(r.NewPayment);
    // 100 less the released 60. Had the save written its own amount instead of the difference, the
    // other workstation's 40 would be lost.
    EXPECT_DOUBLE_EQ(Paid(invoice), 40);
    EXPECT_DOUBLE_EQ(Paid(other), 60);
    // The item set to 0 leaves no line behind; only the settlement of the other invoice is stored.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ?"),
                                 {payment})
                  .toInt(),
              1);
}

TEST_P(PaymentSaveTest, APrepaymentKeepsWhatOtherPaymentsUsed)
{
    const int invoice = Invoice(80);
    // A payment of 50 kept wholly as prepayment.
    Start(50);
    const TPaymentSaveResult first = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(first.Saved) << first.Message.toStdString();
    const int item = PrepaymentItem(first.PaymentId);
    // Another payment uses 30 of it towards the invoice.
    Start(50);
    Item(invoice, 80);
    // The invoice of 80 is covered by 50 from the bank and 30 from the prepayment, which drops
    // from 50 to 20.
    Item(item, -30);
    ASSERT_TRUE(SavePayment(Db(), Context()).Saved);
    EXPECT_DOUBLE_EQ(Paid(item), 20);

    Edit(first.PaymentId);
    // The header's amount and the prepayment in the Context are changed together, so the amounts
    // still agree and the refusal can come only from the 30 already used being more than 20.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 20"));
    const QString before = Books();
    const TPaymentSaveResult refused = SavePayment(Db(), Context(first.PaymentId, 0, 20));
    EXPECT_FALSE(refused.Saved);
    EXPECT_EQ(refused.Message, QLatin1String(PaymentSaveText::PrepaymentUsed));
    EXPECT_EQ(Books(), before);

    // The same edit goes on without a new Edit call: a refused save keeps both the working copies
    // and the lock. 35 is at least the 30 used, so it passes.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 35"));
    const TPaymentSaveResult saved = SavePayment(Db(), Context(first.PaymentId, 0, 35));
    ASSERT_TRUE(saved.Saved) << saved.Message.toStdString();
    // The item stood at 20 and moves by 35 - 50 = -15, which leaves 5: the new prepayment less the
    // 30 used elsewhere.
    EXPECT_DOUBLE_EQ(Paid(item), 5);
}

TEST_P(PaymentSaveTest, ARemovedPrepaymentTakesItsOpenItem)
{
    Start(50);
    const TPaymentSaveResult first = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(first.Saved) << first.Message.toStdString();
    const int item = PrepaymentItem(first.PaymentId);
    Edit(first.PaymentId);
    // A fee line of 50 takes over the whole amount, so the prepayment falls to 0 and its line and
    // open item have no further use.
    Line(Account("FEE"), 50);
    ASSERT_TRUE(SavePayment(Db(), Context(first.PaymentId, 0, 0)).Saved);
    EXPECT_FALSE(Db().ExecuteScalar(QStringLiteral("select ID from PAID where ID = ?"), {item}).isValid());
    // The one line left is the fee, and it must carry a FIRSTID, the key by which split rows find
    // their account line.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ? and "
                                                "COALESCE(ACCOUNTID, 0) <> 0 and FIRSTID <> 0"),
                                 {first.PaymentId})
                  .toInt(),
              1);
}

TEST_P(PaymentSaveTest, AKroonInvoiceIsSettledAtTheFixedRate)
{
    // The item's total is in kroons and its date lies before the euro date, while the payment of
    // 2014 is in euros.
    const int invoice = Invoice(1000, eek, "2010-06-01");
    Start(10);
    Item(invoice, 10, "I", 0, "2010-06-01");
    const TPaymentSaveResult r = SavePayment(Db(), Context());
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    const auto line = Db().ExecuteRows(
        QStringLiteral("select SUMMA, SUMMACURRENCY from PAYMENTDETAILS where PAYMENTID = ?"), {r.PaymentId});
    ASSERT_EQ(line.size(), 1u);
    // 10 euros at the fixed 15.6466 kroons make 156.466, rounded to 156.47. The item is settled in
    // its own currency, so PAID grows by the kroon amount while the line also keeps the 10 euros.
    EXPECT_DOUBLE_EQ(line[0][0].toDouble(), 156.47);
    EXPECT_DOUBLE_EQ(line[0][1].toDouble(), 10);
    EXPECT_DOUBLE_EQ(Paid(invoice), 156.47);
}

TEST_P(PaymentSaveTest, ATaxObligationIsSettledInItsOwnTable)
{
    Db().Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, BILLNR, "
                                "DOCDATE, MODULE) values (9, 30, 0, ?, ?, 'VAT', '2014-02-20', 'G')"),
                 {eur, board});
    const int obligation = int(Db().LastInsertId());
    // Money leaving the bank is negative in the header, while the item of the vendor side is
    // settled with a positive 30. The Context below therefore has kind 1.
    Start(-30, board);
    Item(obligation, 30, "T", board, "2014-02-20");
    const TPaymentSaveResult r = SavePayment(Db(), Context(0, 1));
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    // PAID and PAID2 number their rows independently, so the obligation's ID means something only
    // together with its table.
    EXPECT_DOUBLE_EQ(Paid(obligation, "PAID2"), 30);
    // Deleting it gives the obligation back.
    TPaymentDeleteRequest del;
    del.PaymentId = r.PaymentId;
    EXPECT_EQ(DeletePayment(Db(), del, [](const TPaymentDeleteQuestion&) { return true; }).Outcome,
              TPaymentDeleteOutcome::Deleted);
    EXPECT_DOUBLE_EQ(Paid(obligation, "PAID2"), 0);
}

TEST_P(PaymentSaveTest, SplitRowsStayWithTheirLineAndGoWithIt)
{
    const int fee = Account("FEE");
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Roof', 1)"));
    const int p1 = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P2', 'Wall', 1)"));
    const int p2 = int(Db().LastInsertId());
    Start(10);
    Line(fee, 10);
    const TPaymentSaveResult first = SavePayment(Db(), Context());
    ASSERT_TRUE(first.Saved) << first.Message.toStdString();
    // Split rows point at the line through FIRSTID, so this value, read after the first save, is
    // the one the later saves have to preserve.
    const int firstId =
        Db().ExecuteScalar(QStringLiteral("select FIRSTID from PAYMENTDETAILS where PAYMENTID = ? "
                                          "and ACCOUNTID = ?"),
                           {first.PaymentId, fee})
            .toInt();
    ASSERT_NE(firstId, 0);
    // The line split over two projects as the split dialog stores it.
    for (const auto& [project, share] : {std::pair{p1, 4.0}, std::pair{p2, 6.0}})
        Db().Execute(
            QStringLiteral("insert into SPROJECTS (PERCENT, QUANTITY, SUMMA, DETAILID, GROUPID, MODULEID, "
                           "DOCUMENTID, ISINVOICE) values (?, 0, ?, ?, ?, 2, ?, 0)"),
            {share * 10, share, firstId, project, first.PaymentId});
    // The stored split total has to match the 4 + 6 just inserted and the line's 10, because the
    // save compares the split total with the line to the cent.
    Db().Execute(QStringLiteral("update PAYMENTDETAILS set PROJECTSUM = 10 where FIRSTID = ?"), {firstId});
    // Counts by the FIRSTID of the first save. If a later save gave the line another one, the
    // count would fall to 0 even though the rows still existed.
    const auto rows = [&] {
        return Db()
            .ExecuteScalar(
                QStringLiteral("select COUNT(*) from SPROJECTS where MODULEID = 2 and DETAILID = ?"),
                {firstId})
            .toInt();
    };
    // A re-save keeps them.
    Edit(first.PaymentId);
    ASSERT_TRUE(SavePayment(Db(), Context(first.PaymentId)).Saved);
    EXPECT_EQ(rows(), 2);
    // The line removed in the edit: its rows go with the save.
    Edit(first.PaymentId);
    // The replacement line has the same amount, so the header's 10 is still covered and the save
    // differs only in which line is there.
    Db().Execute(QStringLiteral("delete from memory.TEMP_WITHB"));
    Line(Account("FEE2"), 10);
    const TPaymentSaveResult removed = SavePayment(Db(), Context(first.PaymentId));
    ASSERT_TRUE(removed.Saved) << removed.Message.toStdString();
    EXPECT_EQ(rows(), 0);
}

// Each refusal leaves the books as they were and says why.
TEST_P(PaymentSaveTest, RefusalsStoreNothing)
{
    const int invoice = Invoice(100);
    const int fee = Account("FEE");
    // The tax collector's own account, read back from the contact because SetUp does not keep its
    // ID.
    const int taxLine =
        Db().ExecuteScalar(QStringLiteral("select VPPAccountID from CONTACTS where AutoInc = ?"), {board})
            .toInt();
    const int required = Account("REQ");
    Db().Execute(QStringLiteral("update ACCOUNTS set Prequired = '1' where ID = ?"), {required});
    // A contact without a prepayment account, to be refused as soon as an amount is to be kept as
    // an advance.
    Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType) values ('Bare', 0)"));
    const int bare = int(Db().LastInsertId());
    // Arrange fills the working copies, Prepayment goes into the Context, and Message is the
    // expected beginning of the refusal.
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        double Prepayment;
        const char* Message;
    };
    // The cases are arranged to break one rule at a time, so that the message tells which check
    // refused. Their amounts otherwise agree, as in 100 received for 100 settled.
    const std::vector<TCase> cases = {
        {"no bank",
         [&] {
             Start(100);
             Item(invoice, 100);
             Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set BANKID = 0"));
         },
         0, PaymentSaveText::NoBank},
        {"closed year",
         [&] {
             // The first day after the year of the other payments, which is not open for booking.
             Start(100, 0, "2015-01-01");
             Item(invoice, 100);
         },
         0, PaymentSaveText::NotOpenYear},
        {"kroon payment",
         [&] {
             Start(Db(), bank, eek, customer, 100);
             Item(invoice, 100);
         },
         0, PaymentSaveText::Kroon},
        {"no prepayment account", [&] { Start(50, bare); }, 50, PaymentSaveText::NoCustomerPrepaymentAccount},
        {"no amount", [&] { Start(0); }, 0, PaymentSaveText::NoAmount},
        {"no partner",
         [&] {
             Start(100);
             Item(invoice, 100);
             // Cleared in the working copy because Start would turn a partner of 0 into the
             // customer.
             Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set PARTNERID = 0"));
         },
         0, PaymentSaveText::NoPartner},
        {"line without account",
         [&] {
             Start(10);
             Line(1, 10);
         },
         0, PaymentSaveText::NoLineAccount},
        {"tax account's account",
         [&] {
             Start(10);
             Line(taxLine, 10);
         },
         0, PaymentSaveText::TaxAccountLine},
        {"document after payment",
         [&] {
             // The payment keeps its date of 2014-03-10, so the document is one day younger than
             // the money that settles it.
             Start(100);
             Item(invoice, 100, "I", 0, "2014-03-11");
         },
         0, PaymentSaveText::DateBeforeDocument},
        {"project split short by a cent",
         [&] {
             // The line is 10.00 and its split total 9.99, the smallest difference that counts.
             Start(10);
             Line(fee, 10, 9.99);
         },
         0, PaymentSaveText::ProjectTotal},
        {"project required",
         [&] {
             // The account demands a project and the line claims a split total of 0.
             Start(10);
             Line(required, 10);
         },
         0, PaymentSaveText::ProjectRequired},
        {"amount differs by a cent",
         [&] {
             Start(100.01);
             Item(invoice, 100);
         },
         0, PaymentSaveText::AmountDifference},
        {"item gone",
         [&] {
             // No open item has this ID, which stands for one deleted after it was listed.
             Start(10);
             Item(invoice + 1000, 10);
         },
         0, PaymentSaveText::ItemGone},
    };
    // Taken once for all cases: since a refusal may store nothing, the same text has to hold after
    // each of them, and a leftover from one would show at once.
    const QString before = Books();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        const TPaymentSaveResult r = SavePayment(Db(), Context(0, 0, c.Prepayment));
        EXPECT_FALSE(r.Saved);
        EXPECT_TRUE(r.Message.startsWith(QLatin1String(c.Message))) << r.Message.toStdString();
        EXPECT_EQ(Books(), before);
    }
    // The boundary rows pass: a split equal to the line in cents, the payment date equal to the
    // document's.
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Roof', 1)"));
    Start(10);
    // 10.004 rounds to 10.00, so in cents the split equals the line even though the two numbers
    // differ.
    Line(fee, 10, 10.004);
    const TPaymentSaveResult split = SavePayment(Db(), Context());
    EXPECT_TRUE(split.Saved) << split.Message.toStdString();
    Start(100);
    Item(invoice, 100, "I", 0, "2014-03-10");
    EXPECT_TRUE(SavePayment(Db(), Context()).Saved);
}

// A text longer than its column, or holding a NUL, refuses the save naming the field (and the line);
// one that fits to the last character is stored whole.
TEST_P(PaymentSaveTest, TextsAreStoredWholeOrRefusedByName)
{
    const int invoice = Invoice(1000);
    const int fee = Account("FEE");
    struct TCase {
        const char* Name;
        const char* Set; // an update of the working copies, one text bound
        QString Text;
        const char* Refusal; // empty: saved
    };
    // The NUL sits in the middle, so text cut off there would be stored as "ab" and the loss would
    // go unnoticed without the refusal.
    const QString nul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    // The working copies made wider than their columns, so that the save meets what an import or an
    // older window could leave there (a server refuses it in a working table of the usual size).
    for (const TTableDef* def : {&BankPaymentHeaderDef(), &BankPaymentItemsDef(), &BankPaymentLinesDef()}) {
        // Works on a copy, since the definition is returned by reference and the program uses it
        // too. Columns of size 1 keep their size; the others get 200, wide enough for the longest
        // case of 101.
        TTableDef wide = *def;
        for (TFieldDef& f : wide.Fields)
            if (f.DataType == ftString && f.Size > 1)
                f.Size = 200;
        Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(wide.Name));
        CreateTableFromDef(Db(), wide, QStringLiteral("memory"));
    }
    // Limits are tried at the last length that fits and one past it: 16 and 17 for the number, 50
    // and 51 for the notes, 100 and 101 for an item's text.
    const std::vector<TCase> cases = {
        {"number of 16", "update memory.TEMP_PAYMENTSB set DOCNO = ?", QString(16, QLatin1Char('7')), ""},
        {"number of 17", "update memory.TEMP_PAYMENTSB set DOCNO = ?", QString(17, QLatin1Char('7')),
         "Doc. No. can hold at most 16 characters"},
        {"number with a NUL", "update memory.TEMP_PAYMENTSB set DOCNO = ?", nul,
         "Doc. No. cannot hold a NUL character"},
        {"notes of 50", "update memory.TEMP_PAYMENTSB set COMMENT = ?", QString(50, QLatin1Char('n')), ""},
        {"notes of 51", "update memory.TEMP_PAYMENTSB set COMMENT = ?", QString(51, QLatin1Char('n')),
         "Notes can hold at most 50 characters"},
        {"item text of 100", "update memory.TEMP_PAYMENTDETAILSB set DESCRIPTION = ?",
         QString(100, QLatin1Char('i')), ""},
        {"item text of 101", "update memory.TEMP_PAYMENTDETAILSB set DESCRIPTION = ?",
         QString(101, QLatin1Char('i')), "Line 1, Description can hold at most 100 characters"},
        {"line text of 101", "update memory.TEMP_WITHB set DESCRIPTION = ?", QString(101, QLatin1Char('l')),
         "Line 1, Description can hold at most 100 characters"},
        {"line text with a NUL", "update memory.TEMP_WITHB set DESCRIPTION = ?", nul,
         "Line 1, Description cannot hold a NUL character"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A server's working table never holds a NUL (its text ends there): the file's shows the refusal.
        if (c.Text.contains(QChar(0)) && GetParam() == TCompanyEngine::Server)
            continue;
        // 5 on an item and 5 on an account line make the 10 and put one row into each working
        // table, so the update of any case, which has no where clause, meets exactly one row.
        Start(10);
        Item(invoice, 5);
        Line(fee, 5);
        Db().Execute(QLatin1String(c.Set), {c.Text});
        // Taken per case, because the cases that save change the books. Each settles 5 of the
        // invoice of 1000, so it does not run out.
        const QString before = Books();
        const TPaymentSaveResult r = SavePayment(Db(), Context());
        // An empty refusal text means that the case is to be saved.
        if (*c.Refusal) {
            EXPECT_FALSE(r.Saved);
            EXPECT_EQ(r.Message.toStdString(), c.Refusal);
            EXPECT_EQ(Books(), before);
            continue;
        }
        ASSERT_TRUE(r.Saved) << r.Message.toStdString();
        // Filtering on the invoice's item picks that line and leaves out the fee line of the same
        // payment.
        const auto stored = Db().ExecuteRows(
            QStringLiteral(
                "select p.DOCNO, p.COMMENT, d.DESCRIPTION from PAYMENTS p join PAYMENTDETAILS d on "
                "d.PAYMENTID = p.ID where p.ID = ? and d.PAIDID = ?"),
            {r.PaymentId, invoice});
        ASSERT_EQ(stored.size(), 1u);
        const QStringList texts{stored[0][0].toString(), stored[0][1].toString(), stored[0][2].toString()};
        // One of the three columns has to hold the text unshortened; which one depends on the
        // case, so they are searched together.
        EXPECT_TRUE(texts.contains(c.Text)) << texts.join(QLatin1Char('|')).toStdString();
    }
    // The prepayment's caption is stored behind its three-character mark: 97 characters fit.
    for (const int size : {97, 98}) {
        SCOPED_TRACE(size);
        Start(10);
        TPaymentSaveContext context = Context(0, 0, 10);
        context.PrepaymentCaption = QString(size, QLatin1Char('p'));
        const TPaymentSaveResult r = SavePayment(Db(), context);
        EXPECT_EQ(r.Saved, size == 97) << r.Message.toStdString();
        if (!r.Saved) {
            EXPECT_EQ(r.Message.toStdString(), "Prepayment can hold at most 100 characters");
        }
    }
}

// A failure at any write of an edit leaves the books as they were; the next save writes once.
TEST_P(PaymentSaveTest, AFailureAtEveryWriteStoresNothing)
{
    const int invoice = Invoice(100);
    const int other = Invoice(50);
    Start(80);
    Item(invoice, 60);
    const TPaymentSaveResult first = SavePayment(Db(), Context(0, 0, 20));
    ASSERT_TRUE(first.Saved) << first.Message.toStdString();
    Edit(first.PaymentId);
    // The edited amounts are 30 and 50 on the invoices, 5 as fee and 15 as prepayment, together
    // the 100 set in the header below.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSB set SUMMA = 30 where PAIDID = ?"),
                 {invoice});
    Item(other, 50);
    Line(Account("FEE"), 5);
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 100"));
    const QString before = Books();
    bool saved = false;
    // With n past the last write nothing fails and the save passes, which ends the loop. The bound
    // of 60 keeps a save that never passes from looping on; the ASSERT after the loop reports it.
    for (int n = 1; n < 60 && !saved; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        // The working copies are not refilled between attempts, so a failed save must also leave
        // them fit for the next one.
        const TPaymentSaveResult r = SavePayment(Db(), Context(first.PaymentId, 0, 15));
        // Switched off before anything else touches the database, so that a leftover count cannot
        // fail a later write.
        TDatabase::FailNthWriteForTests(0);
        saved = r.Saved;
        if (!saved) {
            EXPECT_EQ(Books(), before);
        }
    }
    ASSERT_TRUE(saved);
    // 30 and not more: the failed attempts before the passing one have added nothing to the item.
    EXPECT_DOUBLE_EQ(Paid(invoice), 30);
    EXPECT_DOUBLE_EQ(Paid(other), 50);
    // Four lines: two settled invoices, the fee and the prepayment.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ?"),
                                 {first.PaymentId})
                  .toInt(),
              4);
}

TEST_P(PaymentSaveTest, ASecondWorkstationCanDefeatTheSave)
{
    const int invoice = Invoice(100);
    const int payment = SaveNew(60, invoice, 60);
    Edit(payment);
    TDatabase second;
    company->Connect(second);
    // The item it was going to settle goes.
    const int other = Invoice(30);
    // With the 60 already on the payment this makes the 90 set below, so only the missing item can
    // refuse the save.
    Item(other, 30);
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 90"));
    // Deleted after the working copy has listed it, so the save finds out only when it looks the
    // item up in the books.
    second.Execute(QStringLiteral("delete from PAID where ID = ?"), {other});
    QString before = Books();
    TPaymentSaveResult r = SavePayment(Db(), Context(payment));
    EXPECT_FALSE(r.Saved);
    EXPECT_TRUE(r.ItemGone);
    EXPECT_EQ(Books(), before);
    // Its lock taken over.
    second.Execute(QStringLiteral("update INUSE set USER_ID = 'ben' where TUNNUS = 'BANK' and ARVE_ID = ?"),
                   {payment});
    // Back to the first invoice and 60, so the payment is sound again and the lost lock is the
    // only reason left to refuse.
    Db().Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSB where PAIDID = ?"), {other});
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 60"));
    // Taken again because the foreign takeover has changed INUSE, which is part of the snapshot.
    before = Books();
    r = SavePayment(Db(), Context(payment));
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Message, QLatin1String(PaymentSaveText::LockLost));
    EXPECT_EQ(Books(), before);
    second.Close();
}

TEST_P(PaymentSaveTest, TwoWorkstationsSavingAtOnceAddUp)
{
    // The company file's connections in one process share their memory tables, so two working copies
    // cannot be filled at once here; the file has one writer anyway.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    // Large enough for all the saves below, so none is refused for lack of an open amount.
    const int invoice = Invoice(1000);
    const int bankId = bank;
    const int currency = eur;
    const int partner = customer;
    const TPaymentSaveContext context = Context();
    // Two workstations save three payments of 10 each on their own connections. All six have to be
    // stored and the item has to reach 60; a save that wrote a total computed from an older
    // reading would lose some of the others.
    const TNumbersTaken taken = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 3,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      Start(db, bankId, currency, partner, 10);
                                                      Item(db, invoice, 10);
                                                      return SavePaymentOrFail(db, context).PaymentId;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 6u);
    EXPECT_DOUBLE_EQ(Paid(invoice), 60);
}

// A settlement is judged under the claim by what is still open of its item: up to it passes, a cent
// past it is refused naming the document; a prepayment used keeps its sign; an edit that gives back is
// taken.
TEST_P(PaymentSaveTest, NothingIsSettledPastWhatIsStillOpen)
{
    const int invoice = Invoice(60);
    SaveNew(20, invoice, 20);
    // Listed at 60 open before the 20 was paid: 40.01 is a cent past it.
    Start(40.01);
    Item(invoice, 40.01);
    QString before = Books();
    TPaymentSaveResult r = SavePayment(Db(), Context());
    EXPECT_FALSE(r.Saved);
    // The name in the message is the description from the working copy's item. Open is 60 - 20 =
    // 40.00.
    EXPECT_EQ(r.Message.toStdString(),
              "Invoice No. A: only 40.00 of it is still open; another payment may have "
              "settled it meanwhile. Can not save");
    EXPECT_EQ(Books(), before);
    const int rest = SaveNew(40, invoice, 40);
    EXPECT_DOUBLE_EQ(Paid(invoice), 60);
    // Re-saving the payment that completed it, and lowering it, are taken.
    Edit(rest);
    // The item is fully settled, yet the save passes because its own 40 is already in there and
    // the difference is 0.
    ASSERT_TRUE(SavePayment(Db(), Context(rest)).Saved);
    Edit(rest);
    // The payment has a single item, so the update needs no where clause. The header follows so
    // that the amounts agree; the item then goes from 60 to 50.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSB set SUMMA = 30"));
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSB set SUMMA = 30"));
    ASSERT_TRUE(SavePayment(Db(), Context(rest)).Saved);
    EXPECT_DOUBLE_EQ(Paid(invoice), 50);

    // A prepayment of 50 used by 50.01 is refused, by 50 taken.
    Start(50);
    const TPaymentSaveResult prepaid = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(prepaid.Saved) << prepaid.Message.toStdString();
    const int item = PrepaymentItem(prepaid.PaymentId);
    const int other = Invoice(100);
    // The refused amount comes first: it leaves the prepayment at 50, which the second round then
    // uses up exactly.
    for (const double used : {-50.01, -50.0}) {
        SCOPED_TRACE(used);
        // 49.99 or 50 from the bank plus the used prepayment make up the 100 of the other invoice,
        // so the amounts agree in both rounds.
        Start(100 + used);
        Item(other, 100);
        Item(item, used);
        before = Books();
        r = SavePayment(Db(), Context());
        EXPECT_EQ(r.Saved, used == -50.0) << r.Message.toStdString();
        if (!r.Saved) {
            // Item gives each row the same description, so the prepayment is named like an invoice
            // here.
            EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Invoice No. A: only 50.00 of it")));
            EXPECT_EQ(Books(), before);
        }
    }
    EXPECT_DOUBLE_EQ(Paid(item), 0);
}

// Two workstations list one bill of 60 and both save a payment of 60: one is stored, the other is
// refused naming the bill, on the file and on the server.
TEST_P(PaymentSaveTest, TwoWorkstationsPayingOneItemAtOnceStoreOnePayment)
{
    const int invoice = Invoice(60);
    // On the company file every connection of this process shares the memory tables: the second
    // workstation works in tables of its own names.
    TPaymentSavePlace places[2];
    for (const TTableDef* def : {&BankPaymentHeaderDef(), &BankPaymentItemsDef(), &BankPaymentLinesDef()}) {
        TTableDef copy = *def;
        copy.Name += QStringLiteral("_W2");
        // On the server the copies are made later, by the connection that uses them. The names are
        // collected for both engines, in the order header, items, lines, which the three
        // assignments below and TearDown rely on.
        if (GetParam() == TCompanyEngine::File && !Db().TableExists(QStringLiteral("memory.") + copy.Name))
            CreateTableFromDef(Db(), copy, QStringLiteral("memory"));
        secondTables << QStringLiteral("memory.") + copy.Name;
    }
    places[1].Header = secondTables[0];
    places[1].Items = secondTables[1];
    places[1].Lines = secondTables[2];
    PrepareBankPaymentWorkingTables(Db(), true);
    // The memory tables a save may create are made before, as a running program has them: one
    // workstation's unit creating them would lock the memory schema of this process for the other.
    EnsureSplitMemoryTables(Db(), true);
    EnsureSplitMemoryTables(Db(), false);
    const int bankId = bank, currency = eur, partner = customer;
    std::vector<QString> refusals;
    // Both workstations run in threads of their own and add to one list of refusals, so the list
    // is filled under this mutex.
    std::mutex guard;
    // One save per workstation; the index w passed to the function, 0 or 1, chooses the working
    // tables.
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [this](TDatabase& db) { company->Connect(db); }, 1,
        [&](TDatabase& db, int w) -> std::optional<int> {
            const TPaymentSavePlace& place = places[w];
            if (GetParam() == TCompanyEngine::Server) {
                // A server connection's memory tables are its own.
                PrepareBankPaymentWorkingTables(db, true);
                if (w == 1)
                    for (const TTableDef* def :
                         {&BankPaymentHeaderDef(), &BankPaymentItemsDef(), &BankPaymentLinesDef()}) {
                        TTableDef copy = *def;
                        copy.Name += QStringLiteral("_W2");
                        CreateTableFromDef(db, copy, QStringLiteral("memory"));
                    }
            }
            // Written out instead of using Start, which knows only the usual table names.
            db.Execute(
                QStringLiteral("insert into %1 (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                               "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS) values "
                               "(?, '2014-03-10', '7', 1, 0, ?, ?, 1, 60, 0, 0, 'X', 0)")
                    .arg(place.Header),
                {bankId, partner, currency});
            db.Execute(
                QStringLiteral("insert into %1 (ID, PAIDID, INVOICEID, MODULEID, TAXENTRY, DESCRIPTION, "
                               "SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values (1, ?, 0, 'I', 0, "
                               "'Bill No. 5', 60, 'X', 0, '2014-02-01', '-')")
                    .arg(place.Items),
                {invoice});
            TPaymentSaveContext c = Context();
            // Tells the save which working tables to read; without it the second workstation would
            // save the first one's rows.
            c.Place = place;
            const TPaymentSaveResult r = SavePayment(db, c);
            if (r.Saved)
                return r.PaymentId;
            std::lock_guard lock(guard);
            refusals.push_back(r.Message);
            // A refusal is an expected result here, so it gives no number and is not raised as an
            // error. That is why Errors stays 0 while only one number is taken.
            return std::nullopt;
        });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 1u);
    ASSERT_EQ(refusals.size(), 1u);
    // The loser judges the item after the winner's 60 is stored: 60 - 60 leaves 0.00 open. Either
    // workstation may be the one refused, so the test does not ask which.
    EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Bill No. 5: only 0.00 of it is still open")))
        << refusals[0].toStdString();
    EXPECT_DOUBLE_EQ(Paid(invoice), 60);
    // Counted over the whole table, so a header stored without its settlement would be found as
    // well.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTS")).toInt(), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS")).toInt(), 1);
}

// ---- Deleting ----

TEST_P(PaymentSaveTest, DeleteGivesBackWhatThePaymentSettled)
{
    const int a = Invoice(100);
    const int b = Invoice(100);
    Start(100);
    Item(a, 60);
    Item(b, 40);
    const TPaymentSaveResult saved = SavePayment(Db(), Context());
    ASSERT_TRUE(saved.Saved) << saved.Message.toStdString();
    const QString before = Books();
    TPaymentDeleteRequest request;
    request.PaymentId = saved.PaymentId;
    // Declined and failing at each write: nothing changes.
    EXPECT_EQ(DeletePayment(Db(), request, [](const TPaymentDeleteQuestion&) { return false; }).Outcome,
              TPaymentDeleteOutcome::Declined);
    EXPECT_EQ(Books(), before);
    // Repeats the delete with a failing write, comparing the books through the function passed in,
    // until it goes through; the payment is therefore deleted when it returns.
    ASSERT_TRUE(DeletePaymentFailingAtEveryWrite(Db(), request, [this] { return Books(); }));
    EXPECT_DOUBLE_EQ(Paid(a), 0);
    EXPECT_DOUBLE_EQ(Paid(b), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTS")).toInt(), 0);
    // The payment no longer exists, so a second request answers Gone rather than an error.
    request.Number = QStringLiteral("7");
    const TPaymentDeleteResult gone =
        DeletePayment(Db(), request, [](const TPaymentDeleteQuestion&) { return true; });
    EXPECT_EQ(gone.Outcome, TPaymentDeleteOutcome::Gone);
}

TEST_P(PaymentSaveTest, DeleteRefusals)
{
    const int invoice = Invoice(80);
    Start(50);
    const TPaymentSaveResult prepaid = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(prepaid.Saved) << prepaid.Message.toStdString();
    const int item = PrepaymentItem(prepaid.PaymentId);
    const auto yes = [](const TPaymentDeleteQuestion&) { return true; };
    TPaymentDeleteRequest request;
    request.PaymentId = prepaid.PaymentId;
    // A fixed time in place of the real one, so the age of a lock can be set to the second.
    const QDateTime now = QDateTime(QDate(2014, 3, 10), QTime(12, 0, 0), Qt::UTC);
    QDateTime clock = now;
    // Captures the variable by reference: assigning to clock later moves the time for both the
    // request and the locks.
    request.Clock = [&] { return clock; };
    // "-" stands for a user without the right to delete; cleared, the request passes this check
    // and reaches the later ones.
    request.DeleteRight = QStringLiteral("-");
    EXPECT_EQ(DeletePayment(Db(), request, yes).Message, QLatin1String(PaymentDeleteText::NoRight));
    request.DeleteRight.clear();
    // A live lock refuses; 45 seconds later it is abandoned and removed.
    TEditLocks locks(&Db());
    // Set before Take, so that the lock is stamped with the test's time and not the computer's.
    locks.Clock = request.Clock;
    ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Bank), prepaid.PaymentId, QStringLiteral("ben")));
    // One second short of the 45 after which a lock counts as abandoned, so ben still holds the
    // payment and is named in the refusal.
    clock = now.addSecs(44);
    const QString before = Books();
    TPaymentDeleteResult r = DeletePayment(Db(), request, yes);
    EXPECT_EQ(r.Outcome, TPaymentDeleteOutcome::Refused);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("ben")));
    EXPECT_EQ(Books(), before);
    // The prepayment used by another payment refuses.
    Start(50);
    Item(invoice, 80);
    // Uses 30 of the 50, so deleting the first payment would take away money that the second one
    // has spent.
    Item(item, -30);
    const TPaymentSaveResult user = SavePayment(Db(), Context());
    ASSERT_TRUE(user.Saved) << user.Message.toStdString();
    // The lock is now stale and no longer refuses, which leaves the used prepayment as the reason.
    clock = now.addSecs(45);
    // The snapshot includes INUSE, so the comparison below also shows that a refused delete leaves
    // the stale lock in place.
    const QString used = Books();
    EXPECT_EQ(DeletePayment(Db(), request, yes).Message, QLatin1String(PaymentDeleteText::PrepaymentUsed));
    EXPECT_EQ(Books(), used);
    // Once the user is deleted, the stale lock goes and so does the payment with its item.
    TPaymentDeleteRequest userRequest;
    userRequest.PaymentId = user.PaymentId;
    ASSERT_EQ(DeletePayment(Db(), userRequest, yes).Outcome, TPaymentDeleteOutcome::Deleted);
    // Deleting the user gives the 30 back: 20 + 30 = 50, the full prepayment, so its own payment
    // can now go.
    EXPECT_DOUBLE_EQ(Paid(item), 50);
    r = DeletePayment(Db(), request, yes);
    EXPECT_EQ(r.Outcome, TPaymentDeleteOutcome::Deleted) << r.Message.toStdString();
    EXPECT_FALSE(Db().ExecuteScalar(QStringLiteral("select ID from PAID where ID = ?"), {item}).isValid());
    // Neither ben's stale lock nor one taken for the deletes is left behind.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
}

TEST_P(PaymentSaveTest, APrepaymentLineWithoutItsItemGoesWithThePayment)
{
    Start(50);
    const TPaymentSaveResult saved = SavePayment(Db(), Context(0, 0, 50));
    ASSERT_TRUE(saved.Saved) << saved.Message.toStdString();
    // Removes the open item while the payment line still refers to it. The delete must not take
    // the missing row for a prepayment in use, nor stop because there is nothing to remove.
    Db().Execute(QStringLiteral("delete from PAID"));
    TPaymentDeleteRequest request;
    request.PaymentId = saved.PaymentId;
    EXPECT_EQ(DeletePayment(Db(), request, [](const TPaymentDeleteQuestion&) { return true; }).Outcome,
              TPaymentDeleteOutcome::Deleted);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS")).toInt(), 0);
}

// Runs each test above once per engine, so an expectation written here has to hold on both; the
// tests that differ ask GetParam.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
