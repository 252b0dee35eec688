// Saving, posting and deleting a cash payment on both engines: the cash window's own refusals (nothing
// stored), the desk's receipt and expense order numbers taken in the save's unit, the settlement of
// items by deltas, the journal transaction of each kind, a failure at every write, a second
// workstation on the same items and desk, and the delete under the edit lock.

#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "ledger/uNumberSeries.h"
#include "payments/uCashOpenItems.h"
#include "payments/uCashPayment.h"
#include "payments/uCashPaymentFields.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "tests/books/payments/tPaymentSaveSupport.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <functional>
#include <tuple>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The user name goes into both the save context and the edit lock that Edit takes, so the payment
// is saved by the same user who holds its lock.
const char* const CashSaveUser = "anna";

// The text function that Edit hands to CopyCashPaymentToWorking. It gives back its argument, so a
// text passed through it reaches the working copy unchanged.
QString CashSaveSame(const QString& text)
{
    return text;
}

// A payment is built in the three memory.TEMP_ tables and then moved to the books by SavePayment.
// A test calls Start for the header, adds rows with Item and Line, and saves with a Context. To
// change a stored payment it calls Edit, updates the TEMP_ tables and saves with the payment's id.
// Start has to come first, because it recreates the tables and drops rows added before it.
class CashPaymentSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skipped or failed base set-up leaves nothing to fill. GoogleTest still runs TearDown
        // after this return, which is why TearDown tests the company pointer itself.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // A currency that is not found reads as id 0, and a zero currency means euro to Invoice
        // and Start. A dollar payment would then turn into a euro one without notice, so the
        // set-up stops here.
        ASSERT_NE(usd, 0);
        customer = Partner("Buyer", 0, false);
        vendor = Partner("Seller", 1, false);
        board = Partner("Board", 1, true);
        // Customers, the vendor and the tax board each get their own pair of accounts, one for
        // open items and one for prepayments. The codes that Entries lists therefore show which
        // partner and which account the posting chose. This update works by RelationType, so it
        // must follow the insert of the customer.
        Db().Execute(
            QStringLiteral("update CONTACTS set CACCOUNTID = ?, CPPAccountID = ? where RelationType = 0"),
            {Account("REC"), Account("CPP")});
        Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = ?, VPPAccountID = ? where AutoInc = ?"),
                     {Account("PAY"), Account("VPP"), vendor});
        Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = ?, VPPAccountID = ? where AutoInc = ?"),
                     {Account("TAX"), Account("TPP"), board});
        // The numbers at the end of the setting names pick the role of the account. The dollar
        // payment in PostsEachKindOfPayment expects a rate gain on the account of number 11 and a
        // loss on that of number 12.
        SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(Account("GAIN")));
        SetUserSetting(Db(), QStringLiteral("default-accounts-12"), QString::number(Account("LOSS")));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(Account("RREV")));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(Account("RCOST")));
        // Two ordinary desks of CASHTYPE 1 and one equalization desk of CASHTYPE 4, each on its
        // own account. The second ordinary desk is there for the test that moves a payment from
        // one desk to another.
        till = Desk("Till", Account("KASSA"), 1);
        other = Desk("Safe", Account("SAFE"), 1);
        equalization = Desk("Equalization", Account("EQ"), 4);
        for (const TTableDef* t : {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()})
            RecreateCashPaymentWorkingTable(Db(), *t);
        // The changeover day lies before the 2014 date that Start uses by default, so the payments
        // here are counted with the euro as base currency unless a test picks an earlier date.
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }
    void TearDown() override
    {
        // On the company file the memory tables are shared by the connections of one process, so
        // they are dropped here while the connection is still there, before the base class tears
        // the company down. The "if exists" covers a set-up that stopped before creating them.
        if (company)
            for (const char* t : {"TEMP_PAYMENTSC", "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        EngineCompanyTest::TearDown();
    }
    int Account(const char* code)
    {
        // Inserts a row at each call without looking for an existing code. Call it once for a code
        // and keep the id; a second call with the same code would ask for a second account.
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "(?, ?, 0, 0, 0)"),
                     {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    int Partner(const char* name, int relation, bool tax)
    {
        // Relation 0 makes a customer and 1 a vendor. The tax board is a vendor with the collector
        // flag set, so it is saved with partner kind 1 like any other vendor.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR) values (?, ?, ?)"),
            {QLatin1String(name), relation, tax ? 1 : 0});
        return int(Db().LastInsertId());
    }
    // A desk whose receipt counter stands at 57 and expense counter at 12.
    int Desk(const char* name, int account, int type)
    {
        // The desk's currency is the euro whatever payment is made on it, and both counters start
        // at the same values on each desk. After a move between desks the numbers alone cannot
        // tell the desks apart, so tests read the counters as well.
        Db().Execute(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, "
                                    "CASHTYPE, ACTIVEIN) values (?, ?, ?, 57, 12, ?, 1)"),
                     {QLatin1String(name), account, eur, type});
        return int(Db().LastInsertId());
    }
    // An invoice's (a bill's for module "B") open item; answers PAID.ID.
    int Invoice(double total, int partner = 0, int currency = 0, double rate = 1)
    {
        // The count is static, so it runs on through the tests of one process and no two open
        // items made here share an INVOICEID. The first one made gets 701.
        static int invoiceNr = 700;
        // The item starts with nothing paid. A zero partner means the customer and a zero currency
        // the euro, which lets a test name just what differs, as in Invoice(100, 0, usd, 1.2).
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                           "PARTNERID, BILLNR, DOCDATE) values ('2014-02-01', ?, ?, 0, ?, ?, ?, 'A', "
                           "'2014-02-01')"),
            {++invoiceNr, total, currency ? currency : eur, rate, partner ? partner : customer});
        return int(Db().LastInsertId());
    }
    double Paid(int paidId, const char* table = "PAID")
    {
        // PAID is both a table and the column in it that holds the sum settled so far. Tax
        // obligations and tax credits sit in PAID2 with a column of the same name, so the table is
        // a parameter.
        return Db()
            .ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)),
                           {paidId})
            .toDouble();
    }
    int Counter(int desk, const char* column = "INCOMINGNR")
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select %1 from CASH where ID = ?").arg(QLatin1String(column)),
                           {desk})
            .toInt();
    }
    // A new payment in the working copies of db (recreated).
    static void Start(TDatabase& db, int desk, int partner, double summa, const char* docNo = "57",
                      const char* date = "2014-03-10", int currency = 0, double rate = 1)
    {
        // Recreating the three tables drops the rows of the payment before, so a case in a loop
        // starts with a header alone and no leftover items or account lines.
        for (const TTableDef* t : {&CashPaymentHeaderDef(), &CashPaymentItemsDef(), &CashPaymentLinesDef()})
            RecreateCashPaymentWorkingTable(db, *t);
        // The euro's id is looked up through db instead of read from the fixture, because this
        // function is static and also fills the working copies of other connections. BATCHID 0
        // marks a payment that has no journal transaction yet.
        db.Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTSC (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                           "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                           "COMMENT) values (0, ?, ?, 1, 0, ?, ?, ?, ?, ?, 0, 'X', 0, 'till')"),
            {QLatin1String(date), QLatin1String(docNo), partner,
             currency ? currency
                      : db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = "
                                                        "'EUR'")),
             rate, summa, desk});
    }
    void Start(double summa, int partner = 0, const char* docNo = "57", const char* date = "2014-03-10")
    {
        Start(Db(), till, partner ? partner : customer, summa, docNo, date);
    }
    static void Item(TDatabase& db, int paidId, double summa, const char* module = "I", int partner = 0,
                     const char* docDate = "2014-02-01")
    {
        // Module "P" is not stored as such: the row becomes module "I" with INVOICEID 0, which is
        // how a prepayment is told from an invoice. Module "T" also sets TAXENTRY to 1. The other
        // modules get INVOICEID 1 whatever the item is, since the save finds the item by PAIDID.
        db.Execute(QStringLiteral("insert into memory.TEMP_PAYMENTDETAILSC (PAIDID, INVOICEID, MODULEID, "
                                  "TAXENTRY, DESCRIPTION, SUMMA, OK, PARTNERID, DOCDATE, Arhiivis) values "
                                  "(?, ?, ?, ?, 'Invoice No. A', ?, 'X', ?, ?, '-')"),
                   {paidId, QLatin1String(module) == QLatin1String("P") ? 0 : 1,
                    QLatin1String(module) == QLatin1String("P") ? QStringLiteral("I") : QLatin1String(module),
                    QLatin1String(module) == QLatin1String("T") ? 1 : 0, summa, partner,
                    QLatin1String(docDate)});
    }
    void Item(int paidId, double summa, const char* module = "I", int partner = 0,
              const char* docDate = "2014-02-01")
    {
        Item(Db(), paidId, summa, module, partner, docDate);
    }
    void Line(int account, double summa, double projects = 0, double costs = 0)
    {
        // With quantity 1 the price equals the sum. The project and cost totals are put on the
        // line without any split rows behind them, which is enough for the sign checks in
        // RefusalsStoreNothing.
        Db().Execute(
            QStringLiteral("insert into memory.TEMP_WITHC (ACCOUNTID, summa, DESCRIPTION, QUANTITY, PRICE, "
                           "PROJECTSUM, EXPENSESUM) values (?, ?, 'fee', 1, ?, ?, ?)"),
            {account, summa, summa, projects, costs});
    }
    TPaymentSaveContext Context(int paymentId = 0, int partnerKind = 0, double prepayment = 0, int kind = 0)
    {
        // A payment id of 0 means a new payment. Partner kind is 0 for a customer and 1 for a
        // vendor; kind is 0 for a cash payment, 1 for a customer equalization and 2 for a tax one.
        // The context gets a bare pointer to the fixture's localization, so it must not outlive
        // the test.
        TPaymentSaveContext c = EstonianPaymentSaveContext(QLatin1String(CashSaveUser), partnerKind,
                                                           prepayment, eur, eek, localization.get());
        c.Place = CashPaymentSavePlace(kind);
        c.PaymentId = paymentId;
        // An equalization's amount cannot be typed in; it follows from the rows. With this flag
        // off, a header amount of 0 over rows that leave 10 is stored as 10, as
        // EqualizationsPostOnTheirOwnCodes shows.
        c.AmountEnabled = kind == 0;
        return c;
    }
    TPaymentSaveResult Save(const TPaymentSaveContext& c)
    {
        const TPaymentSaveResult r = SavePayment(Db(), c);
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // After a refused save the test goes on with the unsaved result, so look at the first
        // failure reported.
        EXPECT_TRUE(r.Saved) << r.Message.toStdString();
        return r;
    }
    // Starts editing a stored payment as the window does: its lock, its working copies.
    void Edit(int paymentId)
    {
        // The lock row goes into INUSE, and Books reads that table. A test that compares the books
        // around an edit must therefore take its "before" text after this call. A failed ASSERT
        // here leaves just this function, not the calling test.
        TEditLocks locks(&Db());
        ASSERT_TRUE(locks.Take(QStringLiteral("CASH"), paymentId, QLatin1String(CashSaveUser)));
        ASSERT_TRUE(CopyCashPaymentToWorking(Db(), paymentId, *localization, CashSaveSame));
    }
    static TPaymentDeleteRequest Deletion(int paymentId)
    {
        // The number is fixed at 57, the first receipt number of a fresh desk, so the request
        // suits a test's first receipt.
        TPaymentDeleteRequest r;
        r.Place = CashPaymentSavePlace(0);
        r.PaymentId = paymentId;
        r.Number = QStringLiteral("57");
        return r;
    }
    // The journal lines of a payment: account code, debit, credit.
    QStringList Entries(int paymentId)
    {
        // The lines come in the order of their NR, so an expected list fixes the order of posting
        // as well as the sums. Codes are trimmed and sums written with two decimals, which lets
        // both engines be compared with the same text.
        QStringList out;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("select a.CODE, e.DEBIT, e.CREDIT from ENTRIES e join PAYMENTS p on "
                                "p.BATCHID = e.BATCHID join ACCOUNTS a on a.ID = e.ACCOUNTID where p.ID = ? "
                                "order by e.NR"),
                 {paymentId}))
            out << QStringLiteral("%1 %2 %3")
                       .arg(r[0].toString().trimmed())
                       .arg(r[1].toDouble(), 0, 'f', 2)
                       .arg(r[2].toDouble(), 0, 'f', 2);
        return out;
    }
    // What a save or delete may change, as text: payments, lines, items, journal, desk counters.
    QString Books()
    {
        // Each query has a fixed order, so two texts differ just when the data does. INUSE is read
        // too, which means a refused save or delete must leave the locks alone. Split rows in
        // SPROJECTS and the working tables are not among these queries; a test that cares about
        // them has to read them itself.
        return PaymentBooksText(
            Db(),
            {"select ID, SUMMA, DOCNO, PARTNERTYPE, BATCHID, BATCHINFO from PAYMENTS order by ID",
             "select PAYMENTID, PAIDID, SUMMA, SUMMACURRENCY, ACCOUNTID, DESCRIPTION, FIRSTID from "
             "PAYMENTDETAILS order by PAYMENTID, PAIDID, ACCOUNTID, SUMMA",
             "select ID, PAID, TOTALSUM from PAID order by ID", "select ID, PAID from PAID2 order by ID",
             "select ID, NR, DOCUMENT from BATCHES order by ID",
             "select BATCHID, NR, ACCOUNTID, DEBIT, CREDIT from ENTRIES order by BATCHID, NR",
             "select ID, INCOMINGNR, OUTGOINGNR from CASH order by ID",
             "select TUNNUS, ARVE_ID, USER_ID from INUSE order by ARVE_ID"});
    }
    int eur = 0, eek = 0, usd = 0, customer = 0, vendor = 0, board = 0, till = 0, other = 0, equalization = 0;
    std::unique_ptr<TLocalization> localization;
};

// ---- The checks ----

// Each refusal says why and leaves the books, the desk's counters included, as they were. The rows
// that pass a check are stopped by a later one (a document dated after the payment), which shows the
// check let them through.
TEST_P(CashPaymentSaveTest, RefusalsStoreNothing)
{
    // Years 2011 and 2012 open, for the tax account rule's boundary.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values ('2011', "
                                "'2011-01-01', '2011-12-31', 1)"));
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values ('2012', "
                                "'2012-01-01', '2012-12-31', 1)"));
    const int invoice = Invoice(100);
    const int fee = Account("FEE");
    // Read back from the contact because SetUp does not keep the id. An account line on this
    // account is what the rule from 2012 on turns away.
    const int taxAccount =
        Db().ExecuteScalar(QStringLiteral("select VACCOUNTID from CONTACTS where AutoInc = ?"), {board})
            .toInt();
    Db().Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, BILLNR, "
                                "DOCDATE, MODULE) values (9, 30, 0, ?, ?, 'VAT', '2014-02-20', 'G')"),
                 {eur, board});
    const int obligation = int(Db().LastInsertId());
    // Account 0 stands for a desk without an account. The posting finds that out, after the
    // earlier checks have passed.
    const int bareDesk = Desk("Bare till", 0, 1);
    const char* const later = "2014-03-11"; // a document dated after the payment
    // The cases are listed before any of them runs. What to arrange and which context to use are
    // therefore functions, called in the loop when the case's turn comes, after the previous
    // case's working copies are done with.
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        std::function<TPaymentSaveContext()> Context;
        QString Message;
    };
    const auto plain = [this] { return Context(); };
    const auto vendorKind = [this] { return Context(0, 1); };
    // The tax refusal is put together from three texts in this order, and the test compares the
    // whole message.
    const QString taxTotal = QLatin1String(PaymentSaveText::TaxEqualizationTotal) +
                             QLatin1String(PaymentSaveText::TaxEqualizationSums) +
                             QLatin1String(PaymentSaveText::TaxEqualizationChange);
    const QString after = QLatin1String(PaymentSaveText::DateBeforeDocument);
    const QString projects = QLatin1String(PaymentSaveText::ProjectTotal);
    const QString costs = QLatin1String(PaymentSaveText::CostTotal);
    const std::vector<TCase> cases = {
        {"no desk",
         [&] {
             // Start takes a desk id as a number, so the empty desk is set afterwards. A null desk
             // and the id of a desk that is gone, in the next case, give the same refusal.
             Start(100);
             Item(invoice, 100);
             Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set CASHID = NULL"));
         },
         plain, QLatin1String(PaymentSaveText::NoCashDesk)},
        {"desk gone",
         [&] {
             Start(100);
             Item(invoice, 100);
             Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set CASHID = 999999"));
         },
         plain, QLatin1String(PaymentSaveText::NoCashDesk)},
        {"negative prepayment of a receipt", [&] { Start(20); }, [this] { return Context(0, 0, -20); },
         QLatin1String(PaymentSaveText::PrepaymentNegative)},
        {"positive prepayment of a refund", [&] { Start(-20); }, [this] { return Context(0, 0, 20); },
         QLatin1String(PaymentSaveText::PrepaymentPositive)},
        // A tax equalization's rows add up to nothing: 0.01 is refused, 0 passes.
        {"tax equalization off by a cent",
         [&] {
             // The rows leave 30 - 29.99 = 0.01, the smallest difference in cents. The next case
             // leaves 30 - 30 = 0, passes this check and is stopped by the later document date
             // instead.
             Start(Db(), equalization, board, 0, "");
             Item(obligation, 30, "T", board, later);
             Line(fee, -29.99);
         },
         [this] { return Context(0, 1, 0, 2); }, taxTotal},
        {"tax equalization at 0",
         [&] {
             Start(Db(), equalization, board, 0, "");
             Item(obligation, 30, "T", board, later);
             Line(fee, -30);
         },
         [this] { return Context(0, 1, 0, 2); }, after},
        // The tax account's accounts on an account line: from 2012 on.
        {"tax account line on 2011-12-31",
         [&] {
             // The line alone covers the amount of 10. The item of 0 changes no total and is there
             // for its date, one day after the payment's, so the date refusal proves that the
             // account line got through on the last day of 2011.
             Start(10, 0, "57", "2011-12-31");
             Line(taxAccount, 10);
             Item(invoice, 0, "I", 0, "2012-01-01");
         },
         plain, after},
        {"tax account line on 2012-01-01",
         [&] {
             Start(10, 0, "57", "2012-01-01");
             Line(taxAccount, 10);
         },
         plain, QLatin1String(PaymentSaveText::TaxAccountLine)},
        // The split totals by the sign of the amount and the partner kind.
        {"receipt from a customer, right signs",
         [&] {
             // In the four passing cases of this group the project total has the sign of the
             // payment and the cost total the opposite one, whoever the partner is. The line's own
             // sum follows the payment's sign for a customer and is reversed for a vendor. Here a
             // receipt of 100 takes a line of 100, projects 100 and costs -100.
             Start(100);
             Line(fee, 100, 100, -100);
             Item(invoice, 0, "I", 0, later);
         },
         plain, after},
        {"receipt from a customer, project sign wrong",
         [&] {
             // Differs from the case above by the project sign alone: -100 where a receipt needs
             // 100. The cost total is right, so the project refusal is the one expected.
             Start(100);
             Line(fee, 100, -100, -100);
         },
         plain, projects},
        {"receipt from a vendor, right signs",
         [&] {
             Start(100, vendor);
             // The line is negative because the partner is a vendor, yet the totals keep the signs
             // of a receipt: projects 100, costs -100. Copying the line's sign to the totals would
             // be wrong here.
             Line(fee, -100, 100, -100);
             Item(invoice, 0, "I", 0, later);
         },
         vendorKind, after},
        {"receipt from a vendor, cost sign wrong",
         [&] {
             Start(100, vendor);
             Line(fee, -100, 100, 100);
         },
         vendorKind, costs},
        {"refund to a customer, right signs",
         [&] {
             // With the money going out the totals turn round: projects -100, costs 100, and the
             // line is -100 as the partner is a customer.
             Start(-100);
             Line(fee, -100, -100, 100);
             Item(invoice, 0, "I", 0, later);
         },
         plain, after},
        {"refund to a customer, cost sign wrong",
         [&] {
             Start(-100);
             Line(fee, -100, -100, -100);
         },
         plain, costs},
        {"payment to a vendor, right signs",
         [&] {
             Start(-100, vendor);
             // For money paid to a vendor the line is positive, 100, while the project total stays
             // negative with the payment and the cost total is positive.
             Line(fee, 100, -100, 100);
             Item(invoice, 0, "I", 0, later);
         },
         vendorKind, after},
        {"payment to a vendor, project sign wrong",
         [&] {
             Start(-100, vendor);
             Line(fee, 100, 100, 100);
         },
         vendorKind, projects},
        // An equalization's amount follows from its rows: here 0, both splits the line's negative.
        {"equalization at 0, right signs",
         [&] {
             // The item of 10 and the line of -10 leave an amount of 0, which has no sign for the
             // totals to follow. They are measured against the line instead: a line of -10 takes
             // 10 for both projects and costs.
             Start(Db(), equalization, customer, 0, "");
             Item(invoice, 10, "I", 0, later);
             Line(fee, -10, 10, 10);
         },
         [this] { return Context(0, 0, 0, 1); }, after},
        {"equalization at 0, project sign wrong",
         [&] {
             Start(Db(), equalization, customer, 0, "");
             Item(invoice, 10);
             Line(fee, -10, -10, 10);
         },
         [this] { return Context(0, 0, 0, 1); }, projects},
        // Found again under the claim: the item by its id, the desk's account by the posting.
        {"item gone",
         [&] {
             Start(10);
             // An id 1000 above the invoice's matches no open item, while the amount agrees with
             // the row, so the missing item is what stops the save.
             Item(invoice + 1000, 10);
         },
         plain, QLatin1String(PaymentSaveText::ItemGone)},
        {"desk without account",
         [&] {
             Start(Db(), bareDesk, customer, 100);
             Item(invoice, 100);
         },
         plain, QStringLiteral("Cash desk Bare till has no account. Can not save")},
        {"amount differs by a cent",
         [&] {
             Start(100.01);
             Item(invoice, 100);
         },
         plain, QLatin1String(PaymentSaveText::AmountDifference)},
    };
    // Taken once for the whole loop. As no case may store anything, the same text has to hold
    // after each of them, and a case that did leave something behind would show up in the later
    // ones too.
    const QString before = Books();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Arrange();
        const TPaymentSaveResult r = SavePayment(Db(), c.Context());
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(Books(), before);
    }
}

// A vendor's bill of 10.90 paid in cash with +10.90: the amount shown equals the rows but has the other
// sign; the refusal says the payment takes a minus sign, and -10.90 saves. A customer's receipt the
// other way round.
TEST_P(CashPaymentSaveTest, AnAmountOfTheOtherSignIsRefusedNamingTheSign)
{
    // This item has a BILLID and an INVOICEID of 0, the other way round from what Invoice writes,
    // so it is a vendor's bill and not an invoice.
    Db().Execute(
        QStringLiteral("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                       "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) values ('2014-02-01', 0, 77, 10.9, 0, "
                       "?, 1, ?, 'B-77', '2014-02-01')"),
        {eur, vendor});
    const int bill = int(Db().LastInsertId());
    const int invoice = Invoice(10.90);
    struct TCase {
        const char* Name;
        int Item, Partner, Kind;
        double Summa;
        QString Message; // empty: saved
    };
    const QString differs =
        QStringLiteral("Amount is not equal to the total amount selected for document. Can not save");
    // The order matters: the refused cases come first, and each item is saved once at the end. The
    // bill a cent off has the right sign but differs in size, -10.91 against 10.90, so it gets the
    // plain message without the hint about the sign.
    const TCase cases[] = {
        {"bill with a plus", bill, vendor, 1, 10.90,
         differs + QStringLiteral(" The amount is entered with a minus sign here: ") +
             FormatFloat(QStringLiteral("0.00"), -10.90)},
        {"bill a cent off", bill, vendor, 1, -10.91, differs},
        {"invoice with a minus", invoice, customer, 0, -10.90,
         differs + QStringLiteral(" The amount is entered without a minus sign here: ") +
             FormatFloat(QStringLiteral("0.00"), 10.90)},
        {"bill with a minus", bill, vendor, 1, -10.90, {}},
        {"invoice with a plus", invoice, customer, 0, 10.90, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Start(c.Summa, c.Partner);
        // The row's sum is positive for the bill and for the invoice alike. Just the header's
        // amount changes its sign between the cases, and that is what the save compares with the
        // partner kind.
        Item(c.Item, 10.90, c.Kind ? "B" : "I", c.Partner);
        // Read anew for each case, because the last two cases do change the books.
        const QString before = Books();
        const TPaymentSaveResult r = SavePayment(Db(), Context(0, c.Kind));
        EXPECT_EQ(r.Saved, c.Message.isEmpty()) << r.Message.toStdString();
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(r.Message, c.Message);
            EXPECT_EQ(Books(), before);
        }
    }
    // Both items end at 10.90, so they were settled once, by the cases that saved, and not by the
    // refused ones as well.
    EXPECT_DOUBLE_EQ(Paid(bill), 10.90);
    EXPECT_DOUBLE_EQ(Paid(invoice), 10.90);
}

// ---- The desk's numbers ----

// A new payment takes its desk's counter in the save: the number proposed is kept while the counter
// still holds it; one taken meanwhile by another workstation is replaced, with a word of it.
TEST_P(CashPaymentSaveTest, ANewPaymentTakesItsDesksNumber)
{
    struct TCase {
        const char* Proposed;
        double Summa;
        int TakenMeanwhile; // numbers another workstation took from the counter first
        const char* Number;
        const char* Info;
        int Receipts, Expenses; // the counters after
    };
    // In the third case the other workstation takes 57 and moves the counter to 58; the save then
    // takes 58 and leaves 59. In the last case the amount of -0.01 makes an expense, so the
    // proposed receipt number 57 gives way to 12 from the other counter, and the receipt counter
    // stays at 57.
    const TCase cases[] = {
        {"57", 100, 0, "57", "", 58, 12},
        {"", 100, 0, "57", "", 58, 12},
        {"57", 100, 1, "58", "Cash document no. 57 will be changed. New number is 58", 59, 12},
        {"57", -0.01, 0, "12", "Cash document no. 57 will be changed. New number is 12", 57, 13},
    };
    const int fee = Account("FEE");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Number);
        // The cases share one till, and each one moves a counter, so both are put back before the
        // next. Without this the second case would start at 58.
        Db().Execute(QStringLiteral("update CASH set INCOMINGNR = 57, OUTGOINGNR = 12"));
        if (c.TakenMeanwhile) {
            // The second connection takes one receipt number before the save starts, and it is
            // gone again at the end of the block.
            TDatabase second;
            company->Connect(second);
            TakeDocumentNumber(second, TNumberSeries::CashReceipt, till);
        }
        Start(c.Summa, 0, c.Proposed);
        // The line is written with a positive sum and then turned negative for an expense, since a
        // customer's account line must have the sign of the payment.
        Line(fee, std::fabs(c.Summa));
        if (c.Summa < 0)
            Db().Execute(QStringLiteral("update memory.TEMP_WITHC set summa = -summa"));
        const TPaymentSaveResult r = Save(Context());
        EXPECT_EQ(r.DocNo, QLatin1String(c.Number));
        EXPECT_EQ(r.Info, QLatin1String(c.Info));
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DOCNO from PAYMENTS where ID = ?"), {r.PaymentId})
                      .toString()
                      .trimmed(),
                  QLatin1String(c.Number));
        // The journal transaction must carry the number actually taken, not the one proposed, so
        // that the document and the journal agree after a renumbering.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select b.DOCUMENT from BATCHES b join PAYMENTS p on "
                                                    "p.BATCHID = b.ID where p.ID = ?"),
                                     {r.PaymentId})
                      .toString()
                      .trimmed(),
                  QLatin1String(c.Number));
        EXPECT_EQ(Counter(till), c.Receipts);
        EXPECT_EQ(Counter(till, "OUTGOINGNR"), c.Expenses);
    }
}

// A desk whose receipt counter is at its column's end (2147483647) stores nothing and says so in the
// program's words, on both engines; reset, the desk numbers again.
TEST_P(CashPaymentSaveTest, ADeskCounterAtItsEndRefusesAndTheResetDeskNumbersAgain)
{
    const int fee = Account("FEE");
    // The counter is stored after being raised by one, and 2147483648 does not fit its column. The
    // number cannot be given out, and the counter must stay as it is instead of wrapping round.
    Db().Execute(QStringLiteral("update CASH set INCOMINGNR = 2147483647 where ID = ?"), {till});
    Start(100, 0, "");
    Line(fee, 100);
    const QString before = Books();
    const TPaymentSaveResult refused = SavePayment(Db(), Context());
    EXPECT_FALSE(refused.Saved);
    EXPECT_EQ(refused.Message, QLatin1String(CounterAtEndText));
    EXPECT_EQ(Books(), before);
    EXPECT_EQ(Counter(till), 2147483647);

    Db().Execute(QStringLiteral("update CASH set INCOMINGNR = 5 where ID = ?"), {till});
    // There is no Start between the two saves: the refused one left the working copies in place,
    // so the user can try again without entering the payment anew. The reset desk gives 5 and goes
    // on to 6.
    const TPaymentSaveResult saved = Save(Context());
    EXPECT_EQ(saved.DocNo, QStringLiteral("5"));
    EXPECT_EQ(Counter(till), 6);
}

// An edit keeps its number unless its money turns round or it moves to another desk; equalizations
// are never numbered.
TEST_P(CashPaymentSaveTest, AnEditIsRenumberedOnlyWhenItsDirectionOrDeskChanges)
{
    const int fee = Account("FEE");
    Start(100);
    Line(fee, 100);
    const int payment = Save(Context()).PaymentId;
    const auto docNo = [&] {
        return Db()
            .ExecuteScalar(QStringLiteral("select DOCNO from PAYMENTS where ID = ?"), {payment})
            .toString()
            .trimmed();
    };
    ASSERT_EQ(docNo(), QStringLiteral("57"));
    // The same direction and desk: kept, counters alone.
    Edit(payment);
    // The header and the account line change together. Changing one of them alone would be refused
    // as a difference between the amount and the rows.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = 80"));
    Db().Execute(QStringLiteral("update memory.TEMP_WITHC set summa = 80"));
    EXPECT_TRUE(Save(Context(payment)).Info.isEmpty());
    EXPECT_EQ(docNo(), QStringLiteral("57"));
    EXPECT_EQ(Counter(till), 58);
    // Turned into an expense: the expense counter.
    Edit(payment);
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = -100"));
    Db().Execute(QStringLiteral("update memory.TEMP_WITHC set summa = -100"));
    Save(Context(payment));
    EXPECT_EQ(docNo(), QStringLiteral("12"));
    EXPECT_EQ(Counter(till, "OUTGOINGNR"), 13);
    // Moved to another desk: that desk's counter.
    Edit(payment);
    // The payment is still an expense of -100, so it takes 12 from the other desk's expense
    // counter, the same text it had before. The counters show that it was renumbered: the other
    // desk goes to 13, while the till stays at 13 from the step before.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set CASHID = ?"), {other});
    Save(Context(payment));
    EXPECT_EQ(docNo(), QStringLiteral("12"));
    EXPECT_EQ(Counter(other, "OUTGOINGNR"), 13);
    EXPECT_EQ(Counter(till, "OUTGOINGNR"), 13);

    // An equalization keeps whatever number it has and moves no counter.
    const int invoice = Invoice(40);
    // An item with INVOICEID 0, total 0 and 40 paid is money of the customer's that is still
    // unused. Using it up brings PAID down to 0, while settling the invoice brings that item's
    // PAID up to 40.
    Db().Execute(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                                "PARTNERID, DOCDATE) values (0, 0, 40, ?, 1, ?, '2014-02-01')"),
                 {eur, customer});
    const int credit = int(Db().LastInsertId());
    Start(Db(), equalization, customer, 0, "");
    Item(invoice, 40);
    Item(credit, -40, "P");
    const TPaymentSaveResult eq = Save(Context(0, 0, 0, 1));
    EXPECT_TRUE(eq.DocNo.isEmpty());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select SUMMA from PAYMENTS where ID = ?"), {eq.PaymentId})
                  .toDouble(),
              0);
    EXPECT_DOUBLE_EQ(Paid(invoice), 40);
    EXPECT_DOUBLE_EQ(Paid(credit), 0);
    // Both counters are read as one text, so a move of either one shows. 57/12 is where Desk put
    // them.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select INCOMINGNR || '/' || OUTGOINGNR from CASH where ID = ?"),
                           {equalization})
            .toString(),
        QStringLiteral("57/12"));
    EXPECT_TRUE(eq.BatchInfo.startsWith(QStringLiteral(" EQ - "))) << eq.BatchInfo.toStdString();
}

TEST_P(CashPaymentSaveTest, TwoWorkstationsOnOneDeskGetConsecutiveNumbers)
{
    // The company file's connections in one process share their memory tables, so two working copies
    // cannot be filled at once here; the file has one writer anyway.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    // The invoice is large enough for six payments of 10, so no save is held up by the item being
    // paid in full.
    const int invoice = Invoice(1000);
    const int desk = till;
    const int partner = customer;
    const TPaymentSaveContext context = Context();
    // Six saves take 57 to 62 without a gap or a repeat, although each of them proposes 57. The
    // desk and partner ids and the context are copied to locals beforehand, and each worker fills
    // the working copies of its own connection.
    const TNumbersTaken taken = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 3,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      Start(db, desk, partner, 10, "57");
                                                      Item(db, invoice, 10);
                                                      return SavePaymentOrFail(db, context).DocNo.toInt();
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, (std::vector<int>{57, 58, 59, 60, 61, 62}));
    EXPECT_EQ(Counter(till), 63);
    // Six payments of 10 on one item make 60. A save that wrote a total worked out from an old
    // reading, and not its own difference, would lose some of them.
    EXPECT_DOUBLE_EQ(Paid(invoice), 60);
}

// ---- What the save writes ----

TEST_P(CashPaymentSaveTest, ResavingSettlesByDifference)
{
    const int invoice = Invoice(100);
    Start(100);
    Item(invoice, 100);
    const TPaymentSaveResult first = Save(Context());
    EXPECT_DOUBLE_EQ(Paid(invoice), 100);
    // The stored partner type is not the context's partner kind: a customer is stored as 1, a
    // vendor as 2 and a tax equalization as 3, as the other tests here check.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PARTNERTYPE from PAYMENTS where ID = ?"), {first.PaymentId})
            .toInt(),
        1);
    const int fee = Account("FEE");
    const struct {
        double Settled;
        double Expected;
    } steps[] = {{100, 100}, {60, 60}, {0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Settled);
        Edit(first.PaymentId);
        // Edit copies back the account line of the step before, so it is removed and written anew
        // with the sum now needed. For 60 the line is 40, for 0 it is 100, and the payment stays
        // at 100 throughout.
        Db().Execute(QStringLiteral("delete from memory.TEMP_WITHC"));
        // A step of 0 also clears the OK mark, and the save then keeps no row for the item, hence
        // the expected count of 0. The item moves by the difference from the last save: 0, then
        // -40, then -60.
        Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSC set SUMMA = ?, OK = ?"),
                     {step.Settled, step.Settled != 0 ? QStringLiteral("X") : QString()});
        if (step.Settled != 100)
            Line(fee, 100 - step.Settled);
        Save(Context(first.PaymentId));
        EXPECT_DOUBLE_EQ(Paid(invoice), step.Expected);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ? "
                                                    "and PAIDID = ?"),
                                     {first.PaymentId, invoice})
                      .toInt(),
                  step.Settled != 0 ? 1 : 0);
    }
    // Another workstation's payment on the same item adds up with this one's.
    TDatabase second;
    // The first payment now settles nothing on the invoice, so the 20 paid here stand alone. When
    // the first payment takes up the item again with 70, the 20 must survive, which gives 90.
    company->Connect(second);
    Start(second, till, customer, 20, "58");
    Item(second, invoice, 20);
    ASSERT_TRUE(SavePayment(second, Context()).Saved);
    second.Close();
    EXPECT_DOUBLE_EQ(Paid(invoice), 20);
    Edit(first.PaymentId);
    Db().Execute(QStringLiteral("delete from memory.TEMP_WITHC"));
    // The item has to be added again and not updated, because the last step saved the payment
    // without a row for it. Together with the line of 30 it makes up the amount of 100.
    Item(invoice, 70);
    Line(fee, 30);
    Save(Context(first.PaymentId));
    EXPECT_DOUBLE_EQ(Paid(invoice), 90);
}

TEST_P(CashPaymentSaveTest, APrepaymentKeepsWhatOtherPaymentsUsed)
{
    const int invoice = Invoice(80);
    Start(50);
    // The payment has no rows; the prepayment in the context equals the whole amount. The save
    // makes an open item for it, and the payment's detail row leads to that item through PAIDID.
    const TPaymentSaveResult first = Save(Context(0, 0, 50));
    const int item =
        Db().ExecuteScalar(QStringLiteral("select PAIDID from PAYMENTDETAILS where PAYMENTID = ?"),
                           {first.PaymentId})
            .toInt();
    EXPECT_DOUBLE_EQ(Paid(item), 50);
    // Another payment uses 30 of it.
    Start(50, 0, "58");
    Item(invoice, 80);
    // Using a prepayment is a negative row: 80 for the invoice less 30 gives the 50 received in
    // cash. The prepayment's item goes from 50 to 20.
    Item(item, -30, "P");
    Save(Context());
    EXPECT_DOUBLE_EQ(Paid(item), 20);
    // 70 keeps the 30 used: 40 left.
    Edit(first.PaymentId);
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = 70"));
    Save(Context(first.PaymentId, 0, 70));
    EXPECT_DOUBLE_EQ(Paid(item), 40);
    // Below what is used: refused, nothing written.
    Edit(first.PaymentId);
    // The lowest amount allowed is the 30 that the other payment has used, and 29.99 is a cent
    // below it. The header and the context's prepayment are lowered together, so the refusal does
    // not come from a difference between them.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = 29.99"));
    const QString before = Books();
    const TPaymentSaveResult refused = SavePayment(Db(), Context(first.PaymentId, 0, 29.99));
    EXPECT_EQ(refused.Message, QLatin1String(PaymentSaveText::PrepaymentUsed));
    EXPECT_EQ(Books(), before);
}

// The splits of an account line are module 3's, kept by the line's lasting id across re-saves and
// gone with the line; a bank line's rows of the same id stay.
TEST_P(CashPaymentSaveTest, SplitRowsStayWithTheirLineAndGoWithIt)
{
    const int fee = Account("FEE");
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Roof', 1)"));
    const int p1 = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P2', 'Wall', 1)"));
    const int p2 = int(Db().LastInsertId());
    Start(10);
    Line(fee, 10);
    const TPaymentSaveResult first = Save(Context());
    // FIRSTID is the line's lasting id. The split rows name it in DETAILID, so they still find
    // their line after a re-save has written the detail rows again.
    const int firstId =
        Db().ExecuteScalar(QStringLiteral("select FIRSTID from PAYMENTDETAILS where PAYMENTID = ?"),
                           {first.PaymentId})
            .toInt();
    ASSERT_NE(firstId, 0);
    // The first two rows are this payment's, module 3, and share the line of 10 as 4 and 6. The
    // third belongs to module 2 and another document but has the same DETAILID. Percent is ten
    // times the share because the line is 10: a share of 4 is 40 percent.
    for (const auto& [project, share, module] :
         {std::tuple{p1, 4.0, 3}, std::tuple{p2, 6.0, 3}, std::tuple{p1, 10.0, 2}})
        Db().Execute(
            QStringLiteral("insert into SPROJECTS (PERCENT, QUANTITY, SUMMA, DETAILID, GROUPID, MODULEID, "
                           "DOCUMENTID, ISINVOICE) values (?, 0, ?, ?, ?, ?, ?, 0)"),
            {share * 10, share, firstId, project, module, module == 3 ? first.PaymentId : 999999});
    // The line's project total is set to 4 + 6 = 10, so that it agrees with the split rows when
    // the payment is opened and saved again.
    Db().Execute(QStringLiteral("update PAYMENTDETAILS set PROJECTSUM = 10 where FIRSTID = ?"), {firstId});
    const auto rows = [&](int module) {
        return Db()
            .ExecuteScalar(
                QStringLiteral("select COUNT(*) from SPROJECTS where MODULEID = ? and DETAILID = ?"),
                {module, firstId})
            .toInt();
    };
    // A re-save keeps them on the line's lasting id.
    Edit(first.PaymentId);
    Save(Context(first.PaymentId));
    EXPECT_EQ(rows(3), 2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ? and "
                                                "FIRSTID = ? and PROJECTSUM = 10"),
                                 {first.PaymentId, firstId})
                  .toInt(),
              1);
    // The line removed in the edit: its rows go with the save.
    Edit(first.PaymentId);
    Db().Execute(QStringLiteral("delete from memory.TEMP_WITHC"));
    // A new line takes the place of the old one so that the rows still cover the amount of 10. It
    // does not inherit the old line's lasting id, and the old splits have nothing left to belong
    // to.
    Line(Account("FEE2"), 10);
    Save(Context(first.PaymentId));
    EXPECT_EQ(rows(3), 0);
    EXPECT_EQ(rows(2), 1);
}

// ---- The journal ----

TEST_P(CashPaymentSaveTest, PostsEachKindOfPayment)
{
    const int invoice = Invoice(100);
    const int bill = Invoice(50, vendor);
    const int expense = Account("EXP");
    // A receipt settling an invoice.
    Start(100);
    Item(invoice, 100);
    const TPaymentSaveResult receipt = Save(Context());
    EXPECT_EQ(Entries(receipt.PaymentId), (QStringList{"KASSA 100.00 0.00", "REC 0.00 100.00"}));
    EXPECT_TRUE(receipt.BatchInfo.startsWith(QStringLiteral(" CP - "))) << receipt.BatchInfo.toStdString();
    // An expense paying a vendor's bill and a cost.
    Start(-80, vendor, "12");
    Item(bill, 50, "B");
    Line(expense, 30);
    const TPaymentSaveResult paid = Save(Context(0, 1));
    // The bill's row and the cost line, 50 and 30, are debits against one credit of 80 on the
    // desk. The bill settles on the vendor's account, the cost goes to its own, and the two sides
    // balance.
    EXPECT_EQ(Entries(paid.PaymentId), (QStringList{"KASSA 0.00 80.00", "PAY 50.00 0.00", "EXP 30.00 0.00"}));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PARTNERTYPE from PAYMENTS where ID = ?"), {paid.PaymentId})
            .toInt(),
        2);
    // A new prepayment.
    Start(30, 0, "58");
    const TPaymentSaveResult prepaid = Save(Context(0, 0, 30));
    EXPECT_EQ(Entries(prepaid.PaymentId), (QStringList{"KASSA 30.00 0.00", "CPP 0.00 30.00"}));
    // An invoice in dollars settled at a higher rate than its own: the difference is a gain.
    const int dollars = Invoice(100, 0, usd, 1.2);
    Start(Db(), till, customer, 100, "59", "2014-03-10", usd, 1.3);
    Item(dollars, 100);
    const TPaymentSaveResult exchange = Save(Context());
    const TDateTime day = EncodeDate(2014, 3, 10);
    // The expected sums are worked out with the same localization the save uses, so the test does
    // not depend on whether a rate multiplies or divides the amount.
    const double atPayment = localization->ConvertCurrency(0, day, 1.3, 100);
    const double atInvoice = localization->ConvertCurrency(0, day, 1.2, 100);
    const double gain = atPayment - atInvoice;
    // A difference below a cent would leave no gain or loss line to compare, and the expected list
    // would be wrong for a reason that has nothing to do with posting.
    ASSERT_GE(std::fabs(gain), 0.01);
    const QString amount = QString::number(std::fabs(gain), 'f', 2);
    const QString base =
        QString::number(std::fabs(CashPaymentCalcCurrency(*localization, day, usd, eur, 1.3, 100)), 'f', 2);
    // The first two lines clear the item at the payment's own rate. The last two move the rate
    // difference between the customer's account and the gain or loss account, with the debit and
    // credit sides changing places between the two outcomes.
    EXPECT_EQ(
        Entries(exchange.PaymentId),
        gain > 0
            ? QStringList({QStringLiteral("KASSA %1 0.00").arg(base), QStringLiteral("REC 0.00 %1").arg(base),
                           QStringLiteral("GAIN 0.00 %1").arg(amount),
                           QStringLiteral("REC %1 0.00").arg(amount)})
            : QStringList({QStringLiteral("KASSA %1 0.00").arg(base), QStringLiteral("REC 0.00 %1").arg(base),
                           QStringLiteral("LOSS %1 0.00").arg(amount),
                           QStringLiteral("REC 0.00 %1").arg(amount)}));
}

// Equalizations post on their own codes, created on first use and kept in the settings; the code a
// setting names is the caption's.
TEST_P(CashPaymentSaveTest, EqualizationsPostOnTheirOwnCodes)
{
    Db().Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, BILLNR, "
                                "DOCDATE, MODULE) values (9, 30, 0, ?, ?, 'VAT', '2014-02-20', 'G')"),
                 {eur, board});
    const int obligation = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                                "DOCDATE) values (0, 0, 30, ?, ?, '2014-02-20')"),
                 {eur, board});
    const int credit = int(Db().LastInsertId());
    Start(Db(), equalization, board, 0, "");
    Item(obligation, 30, "T", board);
    Item(credit, -30, "T", board);
    const TPaymentSaveResult tax = Save(Context(0, 1, 0, 2));
    EXPECT_TRUE(tax.BatchInfo.startsWith(QStringLiteral(" TE - "))) << tax.BatchInfo.toStdString();
    EXPECT_DOUBLE_EQ(Paid(obligation, "PAID2"), 30);
    EXPECT_DOUBLE_EQ(Paid(credit, "PAID2"), 0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PARTNERTYPE from PAYMENTS where ID = ?"), {tax.PaymentId})
            .toInt(),
        3);
    // No cash line: the two rows only.
    EXPECT_EQ(Entries(tax.PaymentId), (QStringList{"TAX 30.00 0.00", "TPP 0.00 30.00"}));
    // The save wrote this setting when it made the code, so the test follows it from the settings
    // to the row in BATCHCODES instead of searching for the code's text.
    const QString code = GetUserSetting(Db(), QStringLiteral("tax-eq-batchcodeid"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select CODE from BATCHCODES where ID = ?"), {code.toInt()})
                  .toString()
                  .trimmed(),
              QStringLiteral("TE"));
    // A customer equalization whose rows leave 10: the amount follows from them, on the desk's account.
    const int invoice = Invoice(40);
    Db().Execute(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                                "PARTNERID, DOCDATE) values (0, 0, 30, ?, 1, ?, '2014-02-01')"),
                 {eur, customer});
    const int prepaid = int(Db().LastInsertId());
    Start(Db(), equalization, customer, 0, "");
    Item(invoice, 40);
    Item(prepaid, -30, "P");
    const TPaymentSaveResult eq = Save(Context(0, 0, 0, 1));
    EXPECT_TRUE(eq.BatchInfo.startsWith(QStringLiteral(" EQ - "))) << eq.BatchInfo.toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select SUMMA from PAYMENTS where ID = ?"), {eq.PaymentId})
                  .toDouble(),
              10);
    // The desk's 10 and the prepayment's 30 together balance the 40 credited for the invoice.
    EXPECT_EQ(Entries(eq.PaymentId), (QStringList{"EQ 10.00 0.00", "REC 0.00 40.00", "CPP 30.00 0.00"}));
    // A setting naming the company's own code: the caption carries that code.
    Db().Execute(
        QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values ('KASSA', 'Till', 0)"));
    // LastInsertId must be read before another insert takes place. Account("SALE") a little
    // further on also inserts a row, so the setting is stored first.
    SetUserSetting(Db(), QStringLiteral("cash-batchcodeid"), QString::number(Db().LastInsertId()));
    Start(40);
    Line(Account("SALE"), 40);
    EXPECT_TRUE(Save(Context()).BatchInfo.startsWith(QStringLiteral("KASSA - ")));
}

// ---- Failures ----

// A failure at any write of a numbered save or of an edit that renumbers leaves payments, items,
// journal and counters as they were; the next save writes once.
TEST_P(CashPaymentSaveTest, AFailureAtEveryWriteStoresNothing)
{
    const int invoice = Invoice(100);
    const int fee = Account("FEE");
    // Saves again and again with the nth write made to fail, n growing by one each time. The first
    // n beyond the number of writes lets the save through, so each write has failed once by then
    // and the result returned is that of a complete save.
    const auto saveFailing = [&](const std::function<void()>& arrange, int paymentId, double prepayment) {
        bool saved = false;
        TPaymentSaveResult r;
        for (int n = 1; n < 80 && !saved; ++n) {
            SCOPED_TRACE(n);
            // Arranging is repeated for each try and comes before the books are read, since Edit
            // stores a lock there. The failure is switched on after both, so that the save's own
            // writes are the ones counted.
            arrange();
            const QString before = Books();
            TDatabase::FailNthWriteForTests(n);
            r = SavePayment(Db(), Context(paymentId, 0, prepayment));
            // Switched off at once, so that a failure not used up cannot strike the next try's
            // arranging.
            TDatabase::FailNthWriteForTests(0);
            saved = r.Saved;
            if (!saved) {
                EXPECT_EQ(Books(), before);
            }
        }
        // The bound of 80 keeps the loop from running on for ever. Should a save come to need that
        // many writes, it would not get through and this check would fail; the bound then has to
        // be raised.
        EXPECT_TRUE(saved);
        return r;
    };
    const TPaymentSaveResult first = saveFailing(
        [&] {
            // The amount of 100 is made up of 60 for the invoice, 20 on the account line and a new
            // prepayment of 20, so that the writes of each of these are among those that fail.
            Start(100);
            Item(invoice, 60);
            Line(fee, 20);
        },
        0, 20);
    // The failed tries used up no number: the payment still gets 57, and the counter has moved by
    // one.
    EXPECT_EQ(first.DocNo, QStringLiteral("57"));
    EXPECT_EQ(Counter(till), 58);
    EXPECT_DOUBLE_EQ(Paid(invoice), 60);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTS")).toInt(), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'C'")).toInt(),
              1);
    // The edit turns the money round: the expense counter, the invoice given back.
    const TPaymentSaveResult edited = saveFailing(
        [&] {
            // A failed try leaves the lock it was editing under. Clearing the table lets Edit take
            // the lock anew each time.
            Db().Execute(QStringLiteral("delete from INUSE"));
            Edit(first.PaymentId);
            Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = -20"));
            Db().Execute(QStringLiteral("delete from memory.TEMP_PAYMENTDETAILSC"));
            Db().Execute(QStringLiteral("update memory.TEMP_WITHC set summa = -20"));
        },
        first.PaymentId, 0);
    EXPECT_EQ(edited.DocNo, QStringLiteral("12"));
    EXPECT_EQ(Counter(till, "OUTGOINGNR"), 13);
    EXPECT_EQ(Counter(till), 58);
    EXPECT_DOUBLE_EQ(Paid(invoice), 0);
    // The item of the earlier prepayment has a total of 0. The edit no longer has a prepayment, so
    // its item must be gone and not just be brought down to nothing.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAID where TOTALSUM = 0")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'C'")).toInt(),
              1);
}

// ---- Deleting ----

TEST_P(CashPaymentSaveTest, DeleteGivesBackWhatThePaymentSettled)
{
    const int a = Invoice(100);
    const int b = Invoice(100);
    // The amount of 130 settles 60 and 40 and leaves 30 as a prepayment, so the delete has two
    // invoices to give back and one item of its own to remove.
    Start(130);
    Item(a, 60);
    Item(b, 40);
    const TPaymentSaveResult saved = Save(Context(0, 0, 30));
    const TPaymentDeleteRequest request = Deletion(saved.PaymentId);
    // The helper makes the delete fail at each write in turn and compares the books around each
    // failure by means of the function given; the checks below look at the delete that got
    // through.
    ASSERT_TRUE(DeletePaymentFailingAtEveryWrite(Db(), request, [this] { return Books(); }));
    EXPECT_DOUBLE_EQ(Paid(a), 0);
    EXPECT_DOUBLE_EQ(Paid(b), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAID where TOTALSUM = 0")).toInt(), 0);
    // The last of these queries looks for journal lines whose transaction no longer exists, which
    // a count of transactions alone would not show.
    for (const char* sql : {"select COUNT(*) from PAYMENTDETAILS", "select COUNT(*) from PAYMENTS",
                            "select COUNT(*) from BATCHES where MODULEID = 'C'",
                            "select COUNT(*) from ENTRIES e where not exists (select 1 from BATCHES b where "
                            "b.ID = e.BATCHID)"})
        EXPECT_EQ(Db().ExecuteScalar(QLatin1String(sql)).toInt(), 0) << sql;
    // The number stays taken.
    EXPECT_EQ(Counter(till), 58);
}

TEST_P(CashPaymentSaveTest, DeleteIsRefusedUnderALiveLockOnly)
{
    Start(40);
    Line(Account("SALE"), 40);
    const TPaymentSaveResult saved = Save(Context());
    // The line's split rows, and a bank line's of the same lasting id.
    const int firstId =
        Db().ExecuteScalar(QStringLiteral("select FIRSTID from PAYMENTDETAILS where PAYMENTID = ?"),
                           {saved.PaymentId})
            .toInt();
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Roof', 1)"));
    const int project = int(Db().LastInsertId());
    // Two split rows with the same DETAILID: module 3 is this payment's, module 2 another
    // document's. The delete must choose by module as well as by line id, or it would take both.
    for (const auto& [module, document] : {std::pair{3, saved.PaymentId}, std::pair{2, 999999}})
        Db().Execute(
            QStringLiteral("insert into SPROJECTS (PERCENT, QUANTITY, SUMMA, DETAILID, GROUPID, MODULEID, "
                           "DOCUMENTID, ISINVOICE) values (100, 0, 40, ?, ?, ?, ?, 0)"),
            {firstId, project, module, document});
    TPaymentDeleteRequest request = Deletion(saved.PaymentId);
    const QDateTime now = QDateTime(QDate(2014, 3, 10), QTime(12, 0, 0), Qt::UTC);
    QDateTime clock = now;
    // The function holds the variable by reference, and the locks use the same function. Setting
    // clock later moves the time for the delete and for the locks together, without waiting.
    request.Clock = [&] { return clock; };
    const auto yes = [](const TPaymentDeleteQuestion&) { return true; };
    TEditLocks locks(&Db());
    locks.Clock = request.Clock;
    ASSERT_TRUE(locks.Take(QStringLiteral("CASH"), saved.PaymentId, QStringLiteral("ben")));
    // A bank payment's lock of the same id is another document's.
    ASSERT_TRUE(locks.Take(QStringLiteral("BANK"), saved.PaymentId, QStringLiteral("eve")));
    // The lock was taken at 12:00:00. At 44 seconds it still holds and the message names ben, not
    // eve; at 45 seconds it has run out and the delete goes through.
    clock = now.addSecs(44);
    // Read after both locks are taken, as the books include the lock table.
    const QString before = Books();
    const TPaymentDeleteResult refused = DeletePayment(Db(), request, yes);
    EXPECT_EQ(refused.Outcome, TPaymentDeleteOutcome::Refused);
    EXPECT_EQ(refused.Message, QStringLiteral("Another user (ben) is currently editing selected document. "
                                              "Deletion is impossible"));
    EXPECT_EQ(Books(), before);
    clock = now.addSecs(45);
    const TPaymentDeleteResult r = DeletePayment(Db(), request, yes);
    EXPECT_EQ(r.Outcome, TPaymentDeleteOutcome::Deleted) << r.Message.toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE where TUNNUS = 'CASH'")).toInt(),
              0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select MODULEID from SPROJECTS where DETAILID = ?"), {firstId})
            .toInt(),
        2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTS")).toInt(), 0);
}

// Each test of the fixture runs twice, on the company file and on the server, and
// CompanyEngineName puts the engine into the test's name. A rule that holds for one engine alone
// needs a check of GetParam, as in the test with two workstations.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
