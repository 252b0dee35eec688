// Saving and deleting a purchase bill below the window, on both engines: what is stored, the checks
// as a table with the books unchanged, the open item moved by the cash payment only, a save or delete
// failing at each write, and a second workstation.

#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "documents/purchases/uBillDelete.h"
#include "documents/purchases/uBillLines.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSave.h"
#include "documents/purchases/uBillWorking.h"
#include "ledger/uJournalSave.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {

// Stores and deletes purchase bills through SaveBill and DeleteBill in a test company and reads
// the tables back as text to compare them with expected rows. A test fills the memory working
// tables with NewWorking for a new bill or EditWorking for a stored one, changes them by SQL and
// then saves. EditWorking also takes the user's lock, so a repeated edit is preceded by Unlock or
// by clearing INUSE. Refusals and injected write failures are judged by snapshots of the books
// taken before and after. New bills start from this day, and tests move the dates from there.
const TDateTime BillSaveDay = EncodeDate(2014, 5, 6);

// A vendor, an expense account, a 20 % VAT rate with its input-VAT account, a payment type with its
// account, the default payable and rounding accounts; working copies made as New and Edit make them.
class BillSaveTest : public EngineCompanyTest {
protected:
    // Runs before each test on a fresh set of ids, so later code refers to rows by these fields
    // and not by numbers. A skip raised in the base SetUp ends just that function, hence the
    // IsSkipped check: without it the inserts below would run with no company behind them.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        vendor = Insert(QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values ('Kask', 1)"));
        otherVendor =
            Insert(QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values ('Mets', 1)"));
        // The two numbers are the account's rules for projects and for cost centres. As the
        // refusal table below shows, 0 leaves the choice free, 1 requires an allocation and 2
        // forbids it. Each of E2 to E5 sets one rule and leaves the other at 0, so that a refusal
        // can be traced to a single rule.
        expense = Account(QStringLiteral("E1"), 0, 0);
        projectsForbidden = Account(QStringLiteral("E2"), 2, 0);
        projectsRequired = Account(QStringLiteral("E3"), 1, 0);
        costsForbidden = Account(QStringLiteral("E4"), 0, 2);
        costsRequired = Account(QStringLiteral("E5"), 0, 1);
        payable = Account(QStringLiteral("P1"), 0, 0);
        inputVat = Account(QStringLiteral("V1"), 0, 0);
        const int till = Account(QStringLiteral("C1"), 0, 0);
        // The vendors are stored without a payable account of their own, so posting falls back on
        // setting 6. Settings 9 and 10 hold the accounts for rounding revenue and rounding cost.
        // The refusal table blanks these settings one at a time and puts them back afterwards.
        SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString::number(payable));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(Account("R9", 0, 0)));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(Account("R10", 0, 0)));
        vat =
            Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) values "
                                  "('20%', 'VAT 20%', 20, ?, 1)"),
                   {inputVat});
        // A rate without PURCHASEACCOUNTID: a bill line using it passes the line checks but cannot
        // be posted, which is what the refusal for a missing input-VAT account needs.
        vatNoAccount = Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values "
                                             "('9%', 'VAT 9%', 9, 1)"));
        cash = Insert(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                     "values ('Till', ?, ?, 0, 1)"),
                      {till, eur});
        // The counterpart of the till above without an ACCOUNTID, for the refusal of an immediate
        // payment that has no account to be posted to.
        cashNoAccount = Insert(QStringLiteral("insert into CASH (NAME, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                              "values ('Box', ?, 0, 1)"),
                               {eur});
        // Article 1 is the reserved "no article": an empty register numbers the first article 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k)
            service = Insert(QStringLiteral(
                "insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Service', 'h', 2)"));
        // Something to allocate a line to.
        Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Roof', ?)"),
                     {true});
        Db().Execute(QStringLiteral("insert into EXPENSES (CODE, NAME, ISACTIVE) values ('C1', 'Office', ?)"),
                     {true});
        // The save compares this user with the holder of the bill's lock, and EditWorking and
        // Unlock use the same name, so the three have to agree. The base currency is the euro, so
        // a bill in euros needs no conversion.
        context.User = QStringLiteral("anna");
        context.EuroDate = EncodeDate(2011, 1, 1);
        context.Country = QStringLiteral("EE");
        context.BaseCurrencyId = eur;
    }

    // Answers the id of the row just written. LastInsertId belongs to the connection's latest
    // insert, so nothing may be executed between the two calls.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Stores a postable account whose code doubles as its name. The rules go into Prequired
    // (projects) and Crequired (cost centres), in that order, so swapped arguments would test the
    // other rule without any error.
    int Account(const QString& code, int projectsRule, int costsRule)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, Prequired, "
                           "Crequired) values (?, ?, 3, 0, 0, ?, ?)"),
            {code, code, projectsRule, costsRule});
    }
    int Account(const char* code, int projectsRule, int costsRule)
    {
        return Account(QLatin1String(code), projectsRule, costsRule);
    }

    // A new bill in the working copies of db: number nr of the vendor, one line of 100 (+20 VAT).
    static int NewWorking(TDatabase& db, const QString& nr, int partner, int account, int currency,
                          int article, int tax)
    {
        // Static and given its connection, so that the racing tests can call it from worker
        // threads without touching the fixture's own database. The updates below that have no
        // where clause count on the working tables holding just this one bill, which is why the
        // tables are prepared anew at each call.
        PrepareBillWorkingTables(db, true);
        const int id = AppendWorkingBillHeader(db, {QStringLiteral("77"), BillSaveDay, currency, 0});
        db.Execute(QStringLiteral("update memory.MBILLS set BILLNR = ?, PARTNERID = ?, TOTALSUM = 120, "
                                  "TAXSUM = 20, DEADLINE = '2014-05-20'"),
                   {nr, partner});
        // LTAXSUM is the line's amount including VAT, not the VAT itself: 100 net at 20 % gives
        // 120. Header, line and open item are made to agree here, so a test that changes one of
        // them decides by itself which of the others becomes stale.
        const int line = AppendWorkingBillLine(db, id, 1);
        db.Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Paper', "
                                  "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                  "ARTICLETYPEID = 2, TAXID = ? where AUTOINC = ?"),
                   {article, account, tax, line});
        AppendWorkingBillPaid(db, id, partner, currency);
        db.Execute(QStringLiteral("update memory.MBILLPAID set TOTALSUM = 120, TAXSUM = 20"));
        return id;
    }
    int NewWorking(const QString& nr = QStringLiteral("O-1"))
    {
        return NewWorking(Db(), nr, vendor, expense, eur, service, vat);
    }
    // Edit of a stored bill: the user's lock and the working copies.
    void EditWorking(int id)
    {
        // The lock comes before the copy, as the save refuses a bill whose lock the user does not
        // hold. The assertions end this helper alone; the calling test goes on after a failure,
        // with whatever the working tables then hold.
        TEditLocks locks(&Db());
        ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Bill), id, context.User));
        ASSERT_TRUE(CopyBillToWorking(Db(), id, nullptr, 0).Found);
    }
    void Unlock(int id) { TEditLocks(&Db()).Release(QLatin1String(LockKind::Bill), id, context.User); }
    // Stores a standard bill and answers its stored id, which differs in meaning from the working
    // id that NewWorking returns. The check is an EXPECT because an ASSERT returns without a value
    // and cannot be used in a function that answers an int.
    int SavedBill(const QString& nr = QStringLiteral("O-1"))
    {
        NewWorking(nr);
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
        return r.BillId;
    }
    // The bill's open item as total and paid amount, for example "120|7" for a bill of 120 with 7
    // paid. Several rows would be joined by a semicolon, so a doubled open item fails the
    // comparison instead of passing unnoticed.
    QString Paid(int bill)
    {
        return RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID where BILLID = ?"), {bill})
            .join(QLatin1Char(';'));
    }
    // The stored side of a bill as text: header, lines, open item, posting, splits and stock. A
    // test takes it before and after a step that must change nothing. Locks and user settings are
    // not part of it, so a change there has to be checked separately.
    QStringList Books()
    {
        QStringList out;
        for (const char* table :
             {"BILLS", "BILLDETAILS", "PAID", "BATCHES", "ENTRIES", "SPROJECTS", "SEXPENSES"})
            out << TableAsText(Db(), QLatin1String(table));
        out << TableAsText(Db(), QStringLiteral("ARTICLES_IN"), QStringLiteral("Autoinc"))
            << TableAsText(Db(), QStringLiteral("ARTICLES"));
        return out;
    }
    // The working side as text. It is compared in addition to Books where a refused or failed save
    // must leave the user's unsaved input as it was, so that the same copy can be corrected and
    // saved again.
    QStringList Working()
    {
        QStringList out = TableAsText(Db(), QStringLiteral("memory.MBILLDETAILS"), QStringLiteral("AUTOINC"));
        out << TableAsText(Db(), QStringLiteral("memory.MBILLS"))
            << TableAsText(Db(), QStringLiteral("memory.MBILLPAID"));
        return out;
    }

    // Tests change this between saves, for instance the start date of the edit or the stock lines
    // removed. A change lasts until the end of the test unless it is reset, so loops over cases
    // keep a copy and restore it.
    TBillSaveContext context;
    int eur = 0, eek = 0, vendor = 0, otherVendor = 0, expense = 0, projectsForbidden = 0,
        projectsRequired = 0, costsForbidden = 0, costsRequired = 0, payable = 0, inputVat = 0, vat = 0,
        vatNoAccount = 0, cash = 0, cashNoAccount = 0, service = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The second line carries no amount, so the header's 120 and 20 stay right with two lines present.
// It is there for the line numbering and for the inventory mark.
TEST_P(BillSaveTest, ANewBillIsStoredWithItsLinesAndOpenItem)
{
    const int id = NewWorking();
    const int second = AppendWorkingBillLine(Db(), id, 2);
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Ink', PRICE = 0, "
                       "ACCOUNTID = ?, InventoryIncomplete = 'C' where AUTOINC = ?"),
        {service, expense, second});
    // A reference typed with blanks around it is stored plain, as a bank statement looks it up.
    Db().Execute(QStringLiteral("update memory.MBILLS set REFERENCENR = '  1234561 '"));
    const TBillSaveResult r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_TRUE(r.NewBill);
    EXPECT_FALSE(r.StockLineProject);
    // The column firstline receives the text of the line in first position, "Paper", although a
    // second line exists. CASHPAYMENT was not entered and is stored as 0.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select BILLNR, PARTNERID, TOTALSUM, TAXSUM, CASHPAYMENT, firstline, "
                                        "ISDELETED, REFERENCENR from BILLS where ID = ?"),
                         {r.BillId}),
              QStringList{QStringLiteral("O-1|%1|120|20|0|Paper|0|1234561").arg(vendor)});
    // Each line's lasting id is its own first id; "C" is stored as "-".
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select DESCRIPTION, CASE WHEN FIRSTID = ID THEN 1 ELSE 0 END, HIDENLINENO, "
                             "INVENTORYINCOMPLETE from BILLDETAILS where BILLID = ? order by HIDENLINENO"),
                         {r.BillId}),
              (QStringList{QStringLiteral("Paper|1|1|<null>"), QStringLiteral("Ink|1|2|-")}));
    // The open item repeats the number and the vendor of the bill and starts with nothing paid. It
    // is tied to the bill by BILLID, while INVOICEID stays 0.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select TOTALSUM, PAID, INVOICEID, BILLNR, PARTNERID from PAID where "
                                        "BILLID = ?"),
                         {r.BillId}),
              QStringList{QStringLiteral("120|0|0|O-1|%1").arg(vendor)});
    // The working copy follows the stored bill.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ID from memory.MBILLS")).toInt(), r.BillId);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BILLID from memory.MBILLPAID")),
              QStringList{QString::number(r.BillId)});
}

// Each row spoils one thing in an otherwise correct bill and names the end, the text and the split
// dialog the save must answer. A second part then saves values that lie just inside the same
// limits, which shows that the checks refuse no more than they should.
TEST_P(BillSaveTest, EachRefusalLeavesTheBooksAsTheyWere)
{
    SavedBill(QStringLiteral("O-9"));
    // The same number from the same vendor in the year before does not count.
    Insert(QStringLiteral("insert into BILLS (BILLNR, PARTNERID, DOCDATE, TRANSDATE, TOTALSUM, ISDELETED) "
                          "values ('O-8', ?, '2013-06-01', '2013-06-01', 5, 0)"),
           {vendor});
    // Builds an action to run later, once NewWorking has filled the tables. The text is captured
    // by value because the argument is gone by the time the action runs.
    const auto header = [this](const QString& set) {
        return [this, set] { Db().Execute(QStringLiteral("update memory.MBILLS set ") + set); };
    };
    const auto line = [this](const QString& set) {
        return [this, set] { Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ") + set); };
    };
    // Holds a reference to the account and not its value, so the argument has to outlive the table
    // of cases. The callers pass fields of the fixture, which do; a number written in place would
    // not.
    const auto lineAccount = [this](const int& account) {
        return [this, &account] {
            Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ACCOUNTID = ?"), {account});
        };
    };
    // Split defaults to None, so just the rows about project and cost centre totals name a dialog.
    // Message is compared in full, so a row that expects an empty text also proves that none was
    // given.
    struct Case {
        const char* Name;
        std::function<void()> Make;
        TBillSaveEnd End;
        QString Message;
        TBillSplitDialog Split = TBillSplitDialog::None;
    };
    const auto text = [](const char* t) { return QLatin1String(t); };
    // Id 1 means "nothing chosen" for vendor, payment type, article and account alike, and a NULL
    // vendor counts the same. A project total is held negated and a cost centre total is not: for
    // a line of 100 the valid sums are -100 and 100, so rows with the opposite sign are refused.
    // The zero check reads the total as entered, since the line and its VAT would still give 120.
    // Of the same kind is 0.004, which is 0.00 in cents.
    const Case cases[] = {
        {"no vendor", header(QStringLiteral("PARTNERID = 1")), TBillSaveEnd::Returned,
         text(BillSaveText::NoVendor)},
        {"no vendor at all", header(QStringLiteral("PARTNERID = NULL")), TBillSaveEnd::Returned,
         text(BillSaveText::NoVendor)},
        {"cash without type", header(QStringLiteral("CASHPAYMENT = 5, CASHID = 1")), TBillSaveEnd::Returned,
         text(BillSaveText::NoPaymentType)},
        {"kroon on the euro date",
         [&] {
             // The changeover day itself counts as after the changeover: the transaction date
             // equals EuroDate and the kroon is refused. The passing case further down has the
             // bill one day before it. The expected text is two messages joined by a carriage
             // return.
             Db().Execute(QStringLiteral("update memory.MBILLS set CURRENCYID = ?, TRANSDATE = '2011-01-01'"),
                          {eek});
         },
         TBillSaveEnd::Returned,
         text(BillSaveText::Kroon) + QLatin1Char('\r') + text(BillSaveText::KroonCard)},
        {"document date outside the years", header(QStringLiteral("DOCDATE = '2013-12-31'")),
         TBillSaveEnd::Returned, text(BillSaveText::DocDateYear)},
        {"transaction date outside the years", header(QStringLiteral("TRANSDATE = '2015-01-01'")),
         TBillSaveEnd::Returned, text(BillSaveText::TransDateYear)},
        {"only empty lines", line(QStringLiteral("ARTICLEID = 1, DESCRIPTION = ''")),
         TBillSaveEnd::SaveFailed, text(BillSaveText::NoLines)},
        {"no number", header(QStringLiteral("BILLNR = ''")), TBillSaveEnd::SaveFailed,
         text(BillSaveText::NoNumber)},
        {"zero total", header(QStringLiteral("TOTALSUM = 0")), TBillSaveEnd::Aborted,
         text(BillSaveText::ZeroTotal)},
        {"half a cent is zero", header(QStringLiteral("TOTALSUM = 0.004")), TBillSaveEnd::Aborted,
         text(BillSaveText::ZeroTotal)},
        {"number of the vendor taken in the year", header(QStringLiteral("BILLNR = 'O-9'")),
         TBillSaveEnd::Aborted, text(BillSaveText::DuplicateNumber)},
        {"text without article", line(QStringLiteral("ARTICLEID = 1")), TBillSaveEnd::Returned,
         text(BillSaveText::NoArticle)},
        {"no account", line(QStringLiteral("ACCOUNTID = 1")), TBillSaveEnd::Aborted,
         text(BillSaveText::NoAccount)},
        {"projects not negated", line(QStringLiteral("PROJECTSUM = 100")), TBillSaveEnd::Aborted,
         text(BillSaveText::ProjectTotal), TBillSplitDialog::Projects},
        {"projects a cent short", line(QStringLiteral("PROJECTSUM = -99.99")), TBillSaveEnd::Aborted,
         text(BillSaveText::ProjectTotal), TBillSplitDialog::Projects},
        {"cost centres negated", line(QStringLiteral("EXPENSESUM = -100")), TBillSaveEnd::Aborted,
         text(BillSaveText::CostTotal), TBillSplitDialog::CostCenters},
        {"projects forbidden, header project",
         [&] {
             // A project on the header counts for the lines too. The line has no project sum of
             // its own here, yet the account that forbids projects refuses it; the same header
             // project satisfies an account that requires one.
             header(QStringLiteral("PROJECTID = 5"))();
             lineAccount(projectsForbidden)();
         },
         TBillSaveEnd::Aborted, text(BillSaveText::ProjectNotAllowed)},
        {"projects required, none", lineAccount(projectsRequired), TBillSaveEnd::Aborted,
         text(BillSaveText::ProjectRequired)},
        {"cost centres forbidden",
         [&] {
             // The cost sum equals the line's 100, so the check of the split total passes and the
             // account's rule is what refuses the bill. Any other sum would be stopped by the
             // total check with a different text.
             lineAccount(costsForbidden)();
             line(QStringLiteral("EXPENSESUM = 100"))();
         },
         TBillSaveEnd::Aborted, text(BillSaveText::CostNotAllowed)},
        {"cost centres required, none", lineAccount(costsRequired), TBillSaveEnd::Aborted,
         text(BillSaveText::CostRequired)},
        {"VAT total of a domestic bill without VAT lines",
         [&] { context.VatTotalAllowed = [] { return false; }; }, TBillSaveEnd::Aborted, QString()},
        {"no payable account",
         [&] { SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QStringLiteral("1")); },
         TBillSaveEnd::Aborted, text(BillPostingText::NoPayableAccount).arg(QStringLiteral("Kask"))},
        {"VAT rate without input-VAT account",
         [&] { Db().Execute(QStringLiteral("update memory.MBILLDETAILS set TAXID = ?"), {vatNoAccount}); },
         TBillSaveEnd::Aborted, text(BillPostingText::NoVatAccount).arg(QStringLiteral("VAT 9%"))},
        {"payment type without account",
         [&] {
             // An immediate payment of 10 is within the 120 owed, so the amount is accepted and
             // the missing account of the payment type is what remains to refuse.
             Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = 10, CASHID = ?"),
                          {cashNoAccount});
         },
         TBillSaveEnd::Aborted, text(BillPostingText::NoCashAccount).arg(QStringLiteral("Box"))},
        {"rounding cost without account",
         [&] {
             // A positive rounding is a cost and uses setting 10, a negative one is revenue and
             // uses setting 9. The totals are moved along (100 + 20 + 0.03 = 120.03) so that the
             // header stays consistent.
             header(QStringLiteral("ROUNDSUM = 0.03, TOTALSUM = 120.03"))();
             SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString());
         },
         TBillSaveEnd::Aborted, text(BillPostingText::NoRoundingCostAccount)},
        {"rounding revenue without account",
         [&] {
             // Here 100 + 20 - 0.02 gives 119.98. An account setting of "0" counts as unset, just
             // as the empty text does for the cost account and "1" for the payable account.
             header(QStringLiteral("ROUNDSUM = -0.02, TOTALSUM = 119.98"))();
             SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QStringLiteral("0"));
         },
         TBillSaveEnd::Aborted, text(BillPostingText::NoRoundingRevenueAccount)},
    };
    // One snapshot serves the whole table, as no row may store anything. If a row did save, the
    // rows after it would fail as well, so the first failing name is the one to look at.
    const QStringList before = Books();
    // Copies of the context and of the three account settings, since some rows change them.
    // Without putting them back, a blanked account or the refused VAT total would also refuse the
    // rows that follow, and for the wrong reason.
    const TBillSaveContext start = context;
    QStringList settings;
    for (const char* s : {"default-accounts-6", "default-accounts-9", "default-accounts-10"})
        settings << GetUserSetting(Db(), QLatin1String(s));
    for (const Case& c : cases) {
        NewWorking();
        c.Make();
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_EQ(r.End, c.End) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(r.Split, c.Split) << c.Name;
        EXPECT_EQ(Books(), before) << c.Name;
        context = start;
        int k = 0;
        for (const char* s : {"default-accounts-6", "default-accounts-9", "default-accounts-10"})
            SetUserSetting(Db(), QLatin1String(s), settings[k++]);
    }
    // An empty line goes, the last one gives an empty line to fill.
    NewWorking();
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = 1, DESCRIPTION = NULL"));
    // The save drops the empty line from the working copy even though it then stores nothing. It
    // does not add a new line itself but sets AppendEmptyLine, which leaves that to the caller;
    // the count of 0 confirms it.
    EXPECT_TRUE(SaveBill(Db(), context).AppendEmptyLine);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MBILLDETAILS")).toInt(), 0);

    // The boundaries pass: no cash with no type, a kroon bill the day before the euro, the number of
    // another vendor and of the year before, splits equal to the line's amount in cents whatever their
    // last binary digits, a header project for a required rule, a negative total.
    const auto saves = [&](const char* name, const std::function<void()>& make) {
        // The name doubles as the bill number, so it is not free text: "O-9" and "O-8" are chosen
        // because bills with these numbers exist. Each saved bill also uses up its number for the
        // vendor in that year, which is why the names differ.
        NewWorking(QLatin1String(name));
        make();
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_TRUE(r.Saved()) << name << ": " << r.Message.toStdString();
        context = start;
    };
    // Payment type 1 is refused together with an amount of 5 above. With a cash payment of 0 it is
    // accepted, as there is nothing to pay out.
    saves("O-2", [&] { header(QStringLiteral("CASHPAYMENT = 0, CASHID = 1"))(); });
    saves("O-9", [&] { header(QStringLiteral("PARTNERID = %1").arg(otherVendor))(); });
    saves("O-8", [] {});
    // Compared in cents, -100.000000000001 is -100.00 and 99.9999999999 is 100.00, so both splits
    // match the line of 100. An exact comparison of the doubles would refuse them.
    saves("O-3",
          [&] { line(QStringLiteral("PROJECTSUM = -100.000000000001, EXPENSESUM = 99.9999999999"))(); });
    saves("O-4", [&] {
        header(QStringLiteral("PROJECTID = 5"))();
        lineAccount(projectsRequired)();
    });
    saves("O-5", [&] { header(QStringLiteral("TOTALSUM = -120"))(); });
    saves("O-6", [&] {
        // The bill's day is 6 May 2014 and the changeover is set to 7 May, so the kroon is still
        // allowed. The base currency is changed as well, which leaves the bill without a
        // conversion.
        context.EuroDate = EncodeDate(2014, 5, 7);
        Db().Execute(QStringLiteral("update memory.MBILLS set CURRENCYID = ?"), {eek});
        context.BaseCurrencyId = eek;
    });
}

// Each case puts one amount outside what can be stored and expects a text that names the field,
// preceded by the line number where the field is on a line. Both the books and the working copy
// must come through unchanged.
TEST_P(BillSaveTest, AmountsNoDocumentHoldsAreRefusedNamingTheLineAndTheField)
{
    const QString large = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString none = QLatin1String(JournalSaveText::NotANumber);
    const double inf = std::numeric_limits<double>::infinity();
    // Value is bound to the ? in Set and stays invalid where the text has none; infinity needs it,
    // as it cannot be written as an SQL number. OnLine tells whether the result must point to the
    // second line or, for a header field, to no line.
    struct Case {
        const char* Name;
        const char* Set; // "line: ..." sets the second line (10.00, no VAT), else the header
        QVariant Value;  // the value of a ? in it
        QString Message;
        bool OnLine = true;
    };
    // The largest amount held is 999 999 999 999.99, so 1 000 000 000 000 is one cent too many. In
    // the first case price and amount are both too large and the price is named, which shows that
    // it is checked before the amount. An infinite value has a text of its own.
    const Case cases[] = {
        {"1e12 x 1e6",
         "line: QUANTITY = 1e6, PRICE = 1e12, LSUM = 1e18, LTAXSUM = 1e18",
         {},
         QStringLiteral("Line 2, Price: ") + large},
        {"a cent past the limit",
         "line: LSUM = 1000000000000, LTAXSUM = 1000000000000",
         {},
         QStringLiteral("Line 2, Amount: ") + large},
        {"infinite gross amount", "line: LTAXSUM = ?", inf,
         QStringLiteral("Line 2, Amount incl. VAT: ") + none},
        {"typed VAT total past the limit", "TAXSUM = 1e13", {}, QStringLiteral("VAT Total: ") + large, false},
        {"typed rounding 1e308", "ROUNDSUM = 1e308", {}, QStringLiteral("Rounding: ") + large, false},
        {"infinite immediate payment", "CASHPAYMENT = ?", -inf, QStringLiteral("Immediate Payment: ") + none,
         false},
        // 999 999 999 889.99 + 100 + 10 is the limit itself without VAT; the 20.00 VAT passes it.
        {"total past the limit",
         "line: LSUM = 999999999889.99, LTAXSUM = 999999999889.99",
         {},
         QStringLiteral("Bill Total: ") + large,
         false},
    };
    for (const Case& c : cases) {
        const int id = NewWorking();
        const int second = AppendWorkingBillLine(Db(), id, 2);
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Ink', "
                                    "QUANTITY = 1, PRICE = 10, LSUM = 10, LTAXSUM = 10, ACCOUNTID = ? "
                                    "where AUTOINC = ?"),
                     {service, expense, second});
        // What the checks normalise stays so; the rest does not move.
        Db().Execute(QStringLiteral("update memory.MBILLS set TOTALSUM = 130, CASHID = ?, NR = 0"), {cash});
        // Parameters are bound in the order of their question marks: the value belongs to the set
        // part and comes first, the line's key to the where part and comes last.
        QVariantList values;
        if (c.Value.isValid())
            values << c.Value;
        const QString set = QLatin1String(c.Set);
        if (set.startsWith(QLatin1String("line: "))) {
            values << second;
            Db().Execute(
                QStringLiteral("update memory.MBILLDETAILS set %1 where AUTOINC = ?").arg(set.mid(6)),
                values);
        } else {
            Db().Execute(QStringLiteral("update memory.MBILLS set ") + set, values);
        }
        const QStringList before = Books();
        const QStringList working = Working();
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_EQ(r.End, TBillSaveEnd::Aborted) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        // LineKey is the AUTOINC of the working line, by which a caller can find the row; it is
        // not the position shown in the message. It is 0 when the fault lies in the header.
        EXPECT_EQ(r.LineKey, c.OnLine ? second : 0) << c.Name;
        EXPECT_EQ(Books(), before) << c.Name;
        EXPECT_EQ(Working().join(QLatin1Char('\n')).toStdString(),
                  working.join(QLatin1Char('\n')).toStdString())
            << c.Name;
    }

    // A half cent of VAT typed is a cent, and so is the total that follows.
    NewWorking(QStringLiteral("O-5"));
    // The total still says 120 here. The save rounds the VAT to 20.01 and then derives the total
    // from line, VAT and rounding, giving 120.01, so the two stored figures agree.
    Db().Execute(QStringLiteral("update memory.MBILLS set TAXSUM = 20.005"));
    const TBillSaveResult cent = SaveBill(Db(), context);
    ASSERT_TRUE(cent.Saved()) << cent.Message.toStdString();
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select TAXSUM, TOTALSUM from BILLS where ID = ?"), {cent.BillId}),
        QStringList{QStringLiteral("20.01|120.01")});
}

TEST_P(BillSaveTest, AStaleTotalIsStoredAsTheLinesVatAndRoundingGiveIt)
{
    // Lines of 200 with the VAT total 40 and a rounding amount of 0.03 typed, under a total that still
    // says 120: stored 240.03, posted without a second rounding line.
    NewWorking();
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set PRICE = 200, LSUM = 200, LTAXSUM = 240"));
    Db().Execute(QStringLiteral("update memory.MBILLS set TAXSUM = 40, ROUNDSUM = 0.03, TOTALSUM = 120"));
    // The total entered has to be non-zero to pass the first check, but it is not what is stored:
    // 200 + 40 + 0.03 gives 240.03. The open item takes the recomputed figure too, otherwise the
    // bill and what is owed for it would differ.
    const TBillSaveResult r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, TAXSUM, ROUNDSUM from BILLS where ID = ?"),
                         {r.BillId}),
              QStringList{QStringLiteral("240.03|40|0.03")});
    EXPECT_EQ(Paid(r.BillId), QStringLiteral("240.03|0"));
    // Four entries are expected: the line's 200, the VAT of 40, the rounding of 0.03 and the
    // payable of 240.03. A second correction for the gap between 120 and 240.03 would show up as a
    // fifth.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select SUM(DEBIT), SUM(CREDIT), COUNT(*) from ENTRIES where BATCHID = "
                                  "(select BATCHID from BILLS where ID = ?)"),
                   {r.BillId}),
        QStringList{QStringLiteral("240.03|240.03|4")});
}

// Walks through the date rules that apply with the country set to PL. The bill is spoiled in a
// different way at each step, and after a refusal the same working copy is changed further and
// saved again, so the order of the updates matters.
TEST_P(BillSaveTest, PolishRulesOfTheDeclaringMonth)
{
    // This zero rate has a VAT account. A later refusal of a line that uses it can therefore not
    // come from a missing account, just from the date rules under test.
    const int zero =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) values "
                              "('0%', 'VAT 0%', 0, ?, 1)"),
               {inputVat});
    context.Country = QStringLiteral("PL");
    const QStringList before = Books();
    // A taxed line to be declared without its date.
    NewWorking();
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ShouldDeclared = 1, DeclarationDate = NULL"));
    EXPECT_EQ(SaveBill(Db(), context).Message, QLatin1String(BillSaveText::PlNoDeclaredDate));
    // A corrected VAT total: one declaring month for all lines, and a zero-rate line needs one too.
    NewWorking();
    const int second = AppendWorkingBillLine(
        Db(), Db().ExecuteScalar(QStringLiteral("select ID from memory.MBILLS")).toInt(), 2);
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Pen', LSUM = 10, "
                       "ACCOUNTID = ?, TAXID = ? where AUTOINC = ?"),
        {service, expense, zero, second});
    // Both lines first get May 2014, then the second is moved to June. The VAT total of 20.01 is
    // what makes the rule apply: the lines give 100 at 20 % and 10 at 0 %, which is 20.00, so
    // 20.01 counts as corrected by hand.
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ShouldDeclared = 1, DeclarationDate = '2014-05-01'"));
    Db().Execute(QStringLiteral("update memory.MBILLS set TAXSUM = 20.01, TOTALSUM = 130.01"));
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set DeclarationDate = '2014-06-01' where AUTOINC = ?"),
        {second});
    EXPECT_EQ(SaveBill(Db(), context).Message, QLatin1String(BillSaveText::PlOneMonth));
    // The zero-rate line the only one to declare, without its month.
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ShouldDeclared = 0 where AUTOINC <> ?"),
                 {second});
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set DeclarationDate = NULL where AUTOINC = ?"),
                 {second});
    EXPECT_EQ(SaveBill(Db(), context).Message, QLatin1String(BillSaveText::PlNoMonth));
    // One comparison after three refusals is enough, because the books are read as a whole: a row
    // stored by any of the three saves would still be there.
    EXPECT_EQ(Books(), before);
    // Not corrected: the zero-rate line needs no month.
    Db().Execute(QStringLiteral("update memory.MBILLS set TAXSUM = 20, TOTALSUM = 130"));
    const TBillSaveResult r = SaveBill(Db(), context);
    EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
}

// Shows that the save applies its cash payment to the paid amount found in the database and not to
// the one copied when the edit began. Saving the copied figure would wipe out a payment booked in
// the meantime.
TEST_P(BillSaveTest, AReSaveKeepsLastingIdsAndOpenItemAndMovesPaidByTheCashOnly)
{
    const int id = SavedBill();
    const QStringList firstIds =
        RowsAsText(Db(), QStringLiteral("select FIRSTID from BILLDETAILS where BILLID = ?"), {id});
    const QString paidId =
        RowsAsText(Db(), QStringLiteral("select ID from PAID where BILLID = ?"), {id}).join(QString());
    TDatabase other;
    company->Connect(other);
    // While the bill is edited, a bank payment of 50 is saved on another workstation.
    EditWorking(id);
    // A payment consists of two parts, the raised PAID of the open item and the payment line that
    // refers to it. The line's date, 10 May, is used again at the end of the test as the limit for
    // the document date.
    other.Execute(QStringLiteral("update PAID set PAID = PAID + 50 where BILLID = ?"), {id});
    other.Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID, "
                                 "PAYMENTDATE) values (1, ?, 50, 'B', ?, '2014-05-10')"),
                  {paidId.toInt(), id});
    // Cash 70, then 60, then 0: the payment stays, the cash replaces the one before.
    for (const auto& [cashPayment, paid] : {std::pair{70.0, 120.0}, {60.0, 110.0}, {0.0, 50.0}}) {
        if (cashPayment != 70.0)
            EditWorking(id);
        Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = ?, CASHID = ?"),
                     {cashPayment, cash});
        const TBillSaveResult r = SaveBill(Db(), context);
        ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
        EXPECT_FALSE(r.NewBill);
        EXPECT_EQ(r.BillId, id);
        // The id is compared together with the amount. Deleting and recreating the open item would
        // give the right sum but a new id, and the bank's payment line would then refer to a row
        // that no longer exists.
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID, PAID from PAID where BILLID = ?"), {id}),
                  QStringList{paidId + QStringLiteral("|%1").arg(paid)});
        Unlock(id);
    }
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select FIRSTID from BILLDETAILS where BILLID = ?"), {id}),
              firstIds);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS")).toInt(), 1);
    // The document date may not move past the payment; on the payment's day it may.
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MBILLS set DOCDATE = '2014-05-11'"));
    const TBillSaveResult late = SaveBill(Db(), context);
    EXPECT_EQ(late.End, TBillSaveEnd::Aborted);
    EXPECT_EQ(late.Message, QLatin1String(BillSaveText::BeforePayment) + QStringLiteral(" - 2014-05-10"));
    Db().Execute(QStringLiteral("update memory.MBILLS set DOCDATE = '2014-05-10'"));
    EXPECT_TRUE(SaveBill(Db(), context).Saved());
    other.Close();
}

// Covers three ways in which a second connection changes what the first one is working on. The
// snapshot is taken after the other side's change, so that this change is not mistaken for
// something the refused save did.
TEST_P(BillSaveTest, AnotherWorkstationsChangesRefuseTheSave)
{
    const int id = SavedBill();
    TDatabase other;
    company->Connect(other);

    // The lock taken over by another user after it was abandoned.
    EditWorking(id);
    // The lock row stays but names another user. It is therefore not enough for the save to find
    // some lock on the bill; it has to belong to the user in the context.
    other.Execute(QStringLiteral("update INUSE set USER_ID = 'bert' where ARVE_ID = ?"), {id});
    QStringList before = Books();
    TBillSaveResult r = SaveBill(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(BillSaveText::LockLost));
    EXPECT_EQ(Books(), before);

    // Deleted meanwhile.
    other.Execute(QStringLiteral("delete from INUSE"));
    EditWorking(id);
    other.Execute(QStringLiteral("delete from BILLS where ID = ?"), {id});
    before = Books();
    r = SaveBill(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(BillSaveText::Deleted));
    EXPECT_EQ(Books(), before);

    // Two new bills of one vendor and number: the one saved first keeps it, the other is refused.
    NewWorking(other, QStringLiteral("B-1"), vendor, expense, eur, service, vat);
    ASSERT_TRUE(SaveBill(other, context).Saved());
    NewWorking(Db(), QStringLiteral("B-1"), vendor, expense, eur, service, vat);
    r = SaveBill(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(BillSaveText::DuplicateNumber));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS where BILLNR = 'B-1'")).toInt(),
              1);
    other.Close();
}

// Two workstations try three times each to save the same number, which makes six attempts. One may
// succeed and the other five have to be refused, whichever of them comes first.
TEST_P(BillSaveTest, TwoBillsOfOneVendorAndNumberSavedAtOnceGiveOneBill)
{
    // A company folder's memory database is the process's: two workstations in one test program would
    // share their working copies. On a server each connection has its own.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP()
            << "working copies of two workstations need two connections with their own memory tables";
    // The workers get plain copies of the ids and of the context, and they connect through this
    // pointer. The fixture's own connection is not used by them and serves for reading the result
    // after they have ended.
    TEngineCompany* engine = company.get();
    const int partner = vendor, account = expense, currency = eur, article = service, tax = vat;
    const TBillSaveContext shared = context;
    const TNumbersTaken taken =
        TakeNumbersAtOnce([engine](TDatabase& db) { engine->Connect(db); }, 3,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              static_cast<void>(w);
                              NewWorking(db, QStringLiteral("R-1"), partner, account, currency, article, tax);
                              const TBillSaveResult r = SaveBill(db, shared);
                              // A refused save is an ordinary result, not an exception. It is
                              // turned into one here because the helper counts a failed attempt by
                              // the exception it raises.
                              if (!r.Saved())
                                  throw EDatabaseError(r.Message);
                              return r.BillId;
                          });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(taken.Errors, 5);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS where BILLNR = 'R-1'")).toInt(),
              1);
}

// Lets the first write fail, then the second and so on, each time with the same working copy,
// until a save gets through. After each failure neither the books nor the working copy may differ
// from before, once for a new bill and once for an edited one.
TEST_P(BillSaveTest, AFailingWriteStoresNothingAndTheNextSaveStoresOnce)
{
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edit" : "new");
        const int id = edit ? SavedBill(QStringLiteral("E-1")) : 0;
        if (edit)
            EditWorking(id);
        else
            NewWorking(QStringLiteral("N-1"));
        // A total left stale: the save computes it again in its unit, which each failure undoes.
        Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = 7, CASHID = ?, TOTALSUM = 99"),
                     {cash});
        // What the checks normalise on the first try stays so after a failure; the rest does not move.
        Db().Execute(QStringLiteral("update memory.MBILLS set NR = 0 where NR is null"));
        const QStringList before = Books();
        const QStringList working = Working();
        // The same working copy saved again after each failure, until the n-th write is past the end.
        TBillSaveResult r;
        int n = 1;
        for (;; ++n) {
            // Armed just before the save and disarmed directly after it with 0. Left armed, the
            // failure could strike a write of the test itself. Here a failed write ends in a
            // result that is not Saved, while DeleteBill raises an exception in its counterpart
            // further down.
            TDatabase::FailNthWriteForTests(n);
            r = SaveBill(Db(), context);
            TDatabase::FailNthWriteForTests(0);
            if (r.Saved())
                break;
            // Ends the loop if the save fails for a reason that has nothing to do with the
            // injected failure; without a bound it would run forever.
            ASSERT_LT(n, 80) << "the save never completed";
            EXPECT_EQ(Books(), before) << "write " << n;
            EXPECT_EQ(Working(), working) << "write " << n;
        }
        // If the injected failure did not take effect, the save would pass at n = 1 and the test
        // would prove nothing. Several failures must have happened before the first success.
        EXPECT_GT(n, 3);
        const QString nr = edit ? QStringLiteral("E-1") : QStringLiteral("N-1");
        // One row with the cash of 7 after many attempts: no failed attempt left a bill behind,
        // and no later one added the cash a second time. The open item confirms it with 7 paid of
        // 120.
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("select COUNT(*), SUM(CASHPAYMENT) from BILLS where BILLNR = ?"),
                             {nr}),
                  QStringList{QStringLiteral("1|7")});
        EXPECT_EQ(Paid(r.BillId), QStringLiteral("120|7"));
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLDETAILS where BILLID = ?"),
                                     {r.BillId})
                      .toInt(),
                  1);
        Db().Execute(QStringLiteral("delete from INUSE"));
    }
}

// Follows one bill through three states: first posting, a change within the year and a move into
// the next year. The bill number O-1 stays throughout, while the transaction number and the
// entries are what is watched.
TEST_P(BillSaveTest, TheBillIsPostedAndAReSaveKeepsItsNumberAndEntryIdentities)
{
    // This bill takes transaction number 1, so the bill under test gets 2. With number 1 a
    // renumbering on the second save could go unnoticed, because starting over would give 1 again.
    SavedBill(QStringLiteral("O-0"));
    const int id = SavedBill();
    const auto entries = [&] {
        return RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.ACCOUNTID, E.DEBIT, E.CREDIT from ENTRIES E join BILLS B on "
                           "(B.BATCHID = E.BATCHID) where B.ID = ? order by E.NR"),
            {id});
    };
    const auto number = [&] {
        return RowsAsText(
                   Db(),
                   QStringLiteral("select BA.NR, BA.MODULEID from BATCHES BA join BILLS B on (B.BATCHID = "
                                  "BA.ID) where B.ID = ?"),
                   {id})
            .join(QString());
    };
    // The link between a bill line and its entry runs over lasting ids: the line's ENTRYID equals
    // the entry's FIRSTID. The entries' own row ids are left out on purpose, as only the lasting
    // ids are promised to stay the same.
    const auto identities = [&] {
        return RowsAsText(
            Db(),
            QStringLiteral("select D.FIRSTID, D.ENTRYID, E.FIRSTID, E.DETAILID from BILLDETAILS D "
                           "join ENTRIES E on (E.FIRSTID = D.ENTRYID) where D.BILLID = ?"),
            {id});
    };
    // 100 on the line's account, 20 on the input-VAT account, 120 to the payable account.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("0|%1|100|0").arg(expense),
                                      QStringLiteral("1|%1|20|0").arg(inputVat),
                                      QStringLiteral("2|%1|0|120").arg(payable)}));
    EXPECT_EQ(number(), QStringLiteral("2|O"));
    // The vendor's name from the register when the window gives none.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select E.COMPANYNAME from ENTRIES E join BILLS B on (B.BATCHID = E.BATCHID) "
                             "where B.ID = ? and E.ACCOUNTID = ?"),
                         {id, payable}),
              QStringList{QStringLiteral("Kask")});
    EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("select BATCHINFO from BILLS where ID = ?"), {id})
                    .toString()
                    .endsWith(QStringLiteral(" - 2")));
    const QStringList kept = identities();
    ASSERT_EQ(kept.size(), 1);

    // Edited to 50 + 10 in the same year: the number and the line's identities stay.
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set PRICE = 50, LSUM = 50, LTAXSUM = 60"));
    Db().Execute(
        QStringLiteral("update memory.MBILLS set TOTALSUM = 60, TAXSUM = 10, TRANSDATE = '2014-06-01'"));
    // The save has to be told on which date the bill stood when the edit began, as it is by this
    // date and the new one that a change of the financial year shows. Both lie in 2014 here, so
    // number 2 is kept.
    context.EditStartTransDate = BillSaveDay;
    TBillSaveResult r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    Unlock(id);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("0|%1|50|0").arg(expense),
                                      QStringLiteral("1|%1|10|0").arg(inputVat),
                                      QStringLiteral("2|%1|0|60").arg(payable)}));
    EXPECT_EQ(number(), QStringLiteral("2|O"));
    EXPECT_EQ(identities(), kept);
    // There are two transactions for the two bills. Posting again replaced the entries of the
    // existing transaction and did not leave an old one beside a new one.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'O'")).toInt(),
              2);

    // Moved into the next financial year: that year's first number.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MBILLS set TRANSDATE = '2015-01-05'"));
    // The start date is now 1 June, the date stored by the previous save, not the bill's first
    // one. The move to 5 January 2015 crosses the year, so the number starts at 1 in 2015 while
    // the line's link to its entry remains.
    context.EditStartTransDate = EncodeDate(2014, 6, 1);
    r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_EQ(number(), QStringLiteral("1|O"));
    EXPECT_EQ(identities(), kept);
}

TEST_P(BillSaveTest, AForeignBillBalancesItsConversionInTheBaseCurrency)
{
    const int usd =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
    const int id = NewWorking(Db(), QStringLiteral("F-1"), vendor, expense, usd, service, vat);
    // Two lines of 10.00 and a rounding of 0.03 at a rate of 3: each converts to cents on its own.
    Db().Execute(QStringLiteral("update memory.MBILLDETAILS set PRICE = 10, LSUM = 10, LTAXSUM = 12"));
    const int second = AppendWorkingBillLine(Db(), id, 2);
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Ink', PRICE = 10, "
                       "LSUM = 10, LTAXSUM = 12, ACCOUNTID = ?, TAXID = ?, ARTICLETYPEID = 2 where "
                       "AUTOINC = ?"),
        {service, expense, vat, second});
    Db().Execute(QStringLiteral("update memory.MBILLS set CURRENCYRATE = 3, TAXSUM = 4, ROUNDSUM = 0.03, "
                                "TOTALSUM = 24.03"));
    const TBillSaveResult r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    const QString batch =
        RowsAsText(Db(), QStringLiteral("select BATCHID from BILLS where ID = ?"), {r.BillId})
            .join(QString());
    // Sums of doubles can carry stray last digits, so they are compared in whole cents: 801 on
    // both sides, which includes the correcting cent.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select ROUND(SUM(DEBIT) * 100), ROUND(SUM(CREDIT) * 100) from ENTRIES "
                                  "where BATCHID = ?"),
                   {batch.toInt()}),
        QStringList{QStringLiteral("801|801")});
    // The payable carries the total in both currencies; the correction only the base currency.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select CREDITCURRENCY, CREDIT from ENTRIES where BATCHID = ? and "
                                        "ACCOUNTID = ?"),
                         {batch.toInt(), payable}),
              QStringList{QStringLiteral("24.03|8.01")});
    // The correcting entry is found by having no amount in either currency column. It is a debit
    // of 0.01 at rate 1, since the missing cent exists in the base currency alone.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select DEBITCURRENCY, CREDITCURRENCY, DEBIT, CURRENCYRATE from ENTRIES "
                                  "where BATCHID = ? and DEBITCURRENCY = 0 and CREDITCURRENCY = 0"),
                   {batch.toInt()}),
        QStringList{QStringLiteral("0|0|0.01|1")});
}

// Takes one average-cost article through the life of a bill and checks after each save that stock
// quantity and value moved by the difference to the save before. An edit that booked the full
// quantity again would show in the totals at once.
TEST_P(BillSaveTest, AverageStockFollowsNewChangedZeroedAndRemovedLinesAndDelete)
{
    const int article =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, "
                              "LOSSACCOUNTID, STOCKQUANTITY, STOCKTOTAL) values ('ST', 'Stock', "
                              "'pc', 1, 2, ?, 0, 0)"),
               {expense});
    const auto stock = [&] {
        return RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                          {article})
            .join(QString());
    };
    const auto receipts = [&](int bill) {
        return RowsAsText(
            Db(),
            QStringLiteral("select QUANTITY, LSUM from ARTICLES_IN where DOCUMENTTYPE = 'OA' and "
                           "DOCUMENTID = ? order by LINEID"),
            {bill});
    };
    // Writes a complete line at 20 apiece: 5 pieces give 100 net and 120 with VAT. Type 1 makes it
    // a stock line, whereas NewWorking creates a line of type 2. Price, net and gross are set
    // together so that the line stays consistent at each quantity.
    const auto stockLine = [&](int key, double quantity) {
        Db().Execute(
            QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, QUANTITY = ?, "
                           "PRICE = 20, LSUM = ?, LTAXSUM = ?, ACCOUNTID = ?, TAXID = ?, "
                           "DESCRIPTION = 'Stock' where AUTOINC = ?"),
            {article, quantity, quantity * 20, quantity * 24, expense, vat, key});
    };
    const auto total = [&](double net) {
        Db().Execute(QStringLiteral("update memory.MBILLS set TOTALSUM = ?, TAXSUM = ?"),
                     {net * 1.2, net * 0.2});
    };
    // The list of removed lines is handed to the save once and then cleared. Left in place, it
    // would be passed to the next save as well, although that line's stock has already been taken
    // back.
    const auto save = [&] {
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
        context.RemovedStockLines.clear();
        return r.BillId;
    };
    // Finds the line by its position. The bill is copied into the working tables anew for each
    // edit, so a key remembered from an earlier copy must not be relied on.
    const auto lineKey = [&](int position) {
        return Db()
            .ExecuteScalar(QStringLiteral("select AUTOINC from memory.MBILLDETAILS where HIDENLINENO = ?"),
                           {position})
            .toInt();
    };

    // New: 5 at 20; a second line of 2.
    const int id = NewWorking();
    // 5 and 2 pieces at 20 are 140 net. Each line gets its own receipt row, ordered by line, so a
    // change to one of them can be told from a change to the other.
    stockLine(lineKey(1), 5);
    stockLine(AppendWorkingBillLine(Db(), id, 2), 2);
    total(140);
    const int bill = save();
    EXPECT_EQ(stock(), QStringLiteral("7|140"));
    EXPECT_EQ(receipts(bill), (QStringList{QStringLiteral("5|100"), QStringLiteral("2|40")}));
    // Changed from 5 to 3.
    EditWorking(bill);
    // Two pieces fewer at 20 take 40 off: the stock goes from 7 and 140 to 5 and 100. The second
    // line is not touched and must not be booked again.
    stockLine(lineKey(1), 3);
    total(100);
    save();
    Unlock(bill);
    EXPECT_EQ(stock(), QStringLiteral("5|100"));
    // Zeroed: its receipt row stays at 0.
    EditWorking(bill);
    stockLine(lineKey(1), 0);
    total(40);
    save();
    Unlock(bill);
    EXPECT_EQ(stock(), QStringLiteral("2|40"));
    EXPECT_EQ(receipts(bill), (QStringList{QStringLiteral("0|0"), QStringLiteral("2|40")}));
    // The second line removed: its receipt goes.
    EditWorking(bill);
    stockLine(lineKey(1), 1);
    // Removing a line that was already stored answers what is needed to take its receipt back, and
    // the caller has to pass this on in the context. The first line goes from 0 back to 1 piece in
    // the same save, so the stock ends at 1 and 20: the 2 removed and the 1 added are both
    // counted.
    const std::optional<TBillRemovedStockLine> removed = DeleteBillLine(Db(), lineKey(2));
    ASSERT_TRUE(removed.has_value());
    context.RemovedStockLines.push_back(*removed);
    total(20);
    save();
    Unlock(bill);
    EXPECT_EQ(stock(), QStringLiteral("1|20"));
    EXPECT_EQ(receipts(bill), QStringList{QStringLiteral("1|20")});
    // Delete takes the rest back.
    TBillDeleteRequest request;
    // The bill now holds a single piece, and the deletion takes back exactly that one. Stock and
    // value return to the 0 they had before the bill, with no receipt row left.
    request.BillId = bill;
    request.Country = context.Country;
    request.EuroDate = context.EuroDate;
    EXPECT_EQ(DeleteBill(Db(), request, [](const TBillDeleteQuestion&) { return true; }).Outcome,
              TBillDeleteOutcome::Deleted);
    EXPECT_EQ(stock(), QStringLiteral("0|0"));
    EXPECT_TRUE(receipts(bill).isEmpty());
}

// Split rows refer to a bill line by its FIRSTID, not by its place in the bill. Removing a line
// must remove its rows too, but not before the save succeeds, as the user may still give up the
// edit.
TEST_P(BillSaveTest, ARemovedLinesSplitRowsGoWithTheSave)
{
    const int id = NewWorking();
    const int second = AppendWorkingBillLine(Db(), id, 2);
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = 'Ink', PRICE = 10, "
                       "LSUM = 10, LTAXSUM = 12, ACCOUNTID = ?, TAXID = ?, ARTICLETYPEID = 2 where "
                       "AUTOINC = ?"),
        {service, expense, vat, second});
    Db().Execute(QStringLiteral("update memory.MBILLS set TOTALSUM = 132, TAXSUM = 22"));
    const TBillSaveResult saved = SaveBill(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    const int bill = saved.BillId;
    // Each line split to a cost object, as an earlier save would have left it.
    for (const QVariantList& line : Db().ExecuteRows(
             QStringLiteral("select FIRSTID, LSUM from BILLDETAILS where BILLID = ? order by HIDENLINENO"),
             {bill}))
        Db().Execute(
            QStringLiteral("insert into SEXPENSES (PERCENT, SUMMA, DETAILID, GROUPID, MODULEID, ACCOUNTID, "
                           "DOCUMENTID) values (100, ?, ?, 1, 1, ?, ?)"),
            {line[1], line[0], expense, bill});
    const auto splits = [&] {
        return RowsAsText(Db(),
                          QStringLiteral("select SUMMA from SEXPENSES where MODULEID = 1 order by SUMMA"));
    };
    ASSERT_EQ(splits(), (QStringList{QStringLiteral("10"), QStringLiteral("100")}));
    // The second line removed in an edit: a refused save keeps its rows, the save takes them.
    EditWorking(bill);
    Db().Execute(QStringLiteral("delete from memory.MBILLDETAILS where HIDENLINENO = 2"));
    // A total of 0 is refused, which serves as a simple way to let a save fail after the line was
    // removed. Both split rows must still be there, and the same working copy is then saved with
    // the right total.
    Db().Execute(QStringLiteral("update memory.MBILLS set TOTALSUM = 0"));
    EXPECT_FALSE(SaveBill(Db(), context).Saved());
    EXPECT_EQ(splits().size(), 2);
    Db().Execute(QStringLiteral("update memory.MBILLS set TOTALSUM = 120, TAXSUM = 20"));
    const TBillSaveResult r = SaveBill(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_EQ(splits(), QStringList{QStringLiteral("100")});
}

// Each save reads the article's stock and writes it back increased. If two saves read the same
// figure, one receipt would be lost and the result would stay below 8.
TEST_P(BillSaveTest, TwoBillsReceivingOneAverageArticleAtOnceBothCount)
{
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP()
            << "working copies of two workstations need two connections with their own memory tables";
    const int article =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, "
                              "LOSSACCOUNTID, STOCKQUANTITY, STOCKTOTAL) values ('ST', 'Stock', "
                              "'pc', 1, 2, ?, 0, 0)"),
               {expense});
    TEngineCompany* engine = company.get();
    const int partner = vendor, account = expense, currency = eur, tax = vat;
    const TBillSaveContext shared = context;
    // One counter for each workstation, and a worker touches just its own, so they need no
    // locking. The numbers become S0-1, S1-1 and so on, which keeps the check for duplicate
    // numbers out of this test.
    int made[2] = {0, 0};
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [engine](TDatabase& db) { engine->Connect(db); }, 4,
        [&](TDatabase& db, int w) -> std::optional<int> {
            NewWorking(db, QStringLiteral("S%1-%2").arg(w).arg(++made[w]), partner, account, currency,
                       article, tax);
            db.Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLETYPEID = 1, QUANTITY = 1"));
            const TBillSaveResult r = SaveBill(db, shared);
            if (!r.Saved())
                throw EDatabaseError(r.Message);
            return r.BillId;
        });
    // Two workstations with four bills each make eight, and none may fail: waiting for each other
    // is allowed, giving up is not. Eight pieces at 100 give a stock value of 800.
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 8u);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                         {article}),
              QStringList{QStringLiteral("8|800")});
    // Each bill has its own transaction number.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(DISTINCT NR) from BATCHES where MODULEID = 'O'"))
            .toInt(),
        8);
}

// Every text of the header and the lines is refused at save, naming the field, when it is longer than
// its column or holds a NUL: nothing is cut, so two numbers that would be cut alike are never stored as
// one. At the limit it is stored whole.
TEST_P(BillSaveTest, TextsLongerThanTheirColumnOrHoldingANulAreRefusedNamingTheField)
{
    // The NUL is added as a character, because text converted from a plain C string ends at the
    // first NUL and the rest would be lost before the test begins.
    const QString nul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    const QString x120 = QString(120, QLatin1Char('x'));
    struct Case {
        const char* Name;
        const char* Column; // "line: ..." a column of the line, else of the header
        QString Value;
        QString Message; // empty: stored whole
    };
    // The number may have 16 characters, bank account and reference 20, the line text 100.
    // "2014-PURCHASE-01" has exactly 16 and is stored, "2014-PURCHASE-001" has 17 and is refused.
    // An empty message marks a value that must come back from the database unshortened.
    const Case cases[] = {
        {"number at the limit", "BILLNR", QStringLiteral("2014-PURCHASE-01"), {}},
        {"number one past", "BILLNR", QStringLiteral("2014-PURCHASE-001"),
         QStringLiteral("Invoice No. can hold at most 16 characters")},
        {"number with a NUL", "BILLNR", QStringLiteral("H9") + QChar(0) + QStringLiteral("X"),
         QStringLiteral("Invoice No. cannot hold a NUL character")},
        {"bank account at the limit", "BANKACCOUNT", QString(20, QLatin1Char('1')), {}},
        {"bank account one past", "BANKACCOUNT", QString(21, QLatin1Char('1')),
         QStringLiteral("Bank Account can hold at most 20 characters")},
        {"reference one past", "REFERENCENR", QString(21, QLatin1Char('2')),
         QStringLiteral("Reference can hold at most 20 characters")},
        {"address with a NUL", "ADDRESS", nul, QStringLiteral("Address cannot hold a NUL character")},
        {"line text at the limit", "line: DESCRIPTION", QString(100, QLatin1Char('d')), {}},
        {"line text one past", "line: DESCRIPTION", QString(101, QLatin1Char('d')),
         QStringLiteral("Line 1, Description can hold at most 100 characters")},
        {"line text of 120", "line: DESCRIPTION", x120,
         QStringLiteral("Line 1, Description can hold at most 100 characters")},
        {"line text with a NUL", "line: DESCRIPTION", nul,
         QStringLiteral("Line 1, Description cannot hold a NUL character")},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString column = QLatin1String(c.Column);
        const bool line = column.startsWith(QLatin1String("line: "));
        // Each case gets a number of its own, since the cases at the limit do store a bill and a
        // repeated number would refuse the next one for another reason. Where the number itself is
        // tested, it is overwritten below.
        NewWorking(QStringLiteral("T-%1").arg(++k));
        // A server's text holds no NUL: such a value is refused where it is typed, before it reaches the
        // working copy.
        if (GetParam() == TCompanyEngine::Server && c.Value.contains(QChar(0)))
            continue;
        Db().Execute(QStringLiteral("update memory.%1 set %2 = ?")
                         .arg(line ? QStringLiteral("MBILLDETAILS") : QStringLiteral("MBILLS"),
                              line ? column.mid(6) : column),
                     {c.Value});
        // Taken anew for each case and not once before the loop, because the cases that are stored
        // change the books for those that follow.
        const QStringList before = Books();
        const TBillSaveResult r = SaveBill(Db(), context);
        if (c.Message.isEmpty()) {
            ASSERT_TRUE(r.Saved()) << c.Name << ": " << r.Message.toStdString();
            const QString stored =
                line ? Db().ExecuteScalar(
                               QStringLiteral("select DESCRIPTION from BILLDETAILS where BILLID = ?"),
                               {r.BillId})
                           .toString()
                     : Db().ExecuteScalar(QStringLiteral("select %1 from BILLS where ID = ?").arg(column),
                                          {r.BillId})
                           .toString();
            EXPECT_EQ(stored, c.Value) << c.Name;
            continue;
        }
        EXPECT_EQ(r.End, TBillSaveEnd::Aborted) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(Books(), before) << c.Name;
    }
    // The number at the limit is on the open item whole, and it is the number the duplicate check sees.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BILLNR from PAID where BILLNR like '2014-%'")),
              QStringList{QStringLiteral("2014-PURCHASE-01")});
    // Both bills have the same 16 characters and the same year, so the second one is a duplicate.
    // This shows that the comparison uses the full number at the limit as well.
    NewWorking(QStringLiteral("2014-PURCHASE-01"));
    EXPECT_EQ(SaveBill(Db(), context).Message, QLatin1String(BillSaveText::DuplicateNumber));
}

// "2014-PURCHASE-0001" and "…0002" of one vendor: neither is stored as "2014-PURCHASE-00".
TEST_P(BillSaveTest, TwoNumbersCutAlikeAreNeverStoredAsOne)
{
    for (const char* nr : {"2014-PURCHASE-0001", "2014-PURCHASE-0002"}) {
        NewWorking(QLatin1String(nr));
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_EQ(r.Message, QStringLiteral("Invoice No. can hold at most 16 characters")) << nr;
    }
    // Neither bill is in the books. If the numbers were shortened, the first would have been
    // stored and the second refused as its duplicate, so a single row here would already give the
    // fault away.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS")).toInt(), 0);
}

// A bill moved by its date into another financial year is judged by the number the vendor's bills of
// that year hold: the last day of the year counts, the first day of the next does not.
TEST_P(BillSaveTest, ABillMovedIntoAnotherYearNeverKeepsANumberOfThatYear)
{
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2016', '2016-01-01', '2016-12-31', 1, 0, 0)"));
    const int id = SavedBill(QStringLiteral("Y-1"));
    // The same number is accepted for the same vendor because the second bill is dated in 2015.
    // From here on each year holds one Y-1, and moving the first bill into 2015 would bring the
    // two together.
    NewWorking(QStringLiteral("Y-1"));
    Db().Execute(QStringLiteral("update memory.MBILLS set DOCDATE = '2015-12-31', TRANSDATE = '2015-12-31'"));
    ASSERT_TRUE(SaveBill(Db(), context).Saved());
    const QStringList before = Books();
    // The stored bill of 2015 is dated on the last day of the year, and the moved bill is tried on
    // the first and on the last day. Both are refused, so it is the shared year that counts and
    // not the same date.
    for (const char* day : {"2015-01-01", "2015-12-31"}) {
        EditWorking(id);
        Db().Execute(QStringLiteral("update memory.MBILLS set DOCDATE = ?, TRANSDATE = ?"),
                     {QLatin1String(day), QLatin1String(day)});
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_EQ(r.Message, QLatin1String(BillSaveText::DuplicateNumber)) << day;
        EXPECT_EQ(Books(), before) << day;
        Unlock(id);
    }
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MBILLS set DOCDATE = '2016-01-01', TRANSDATE = '2016-01-01'"));
    const TBillSaveResult r = SaveBill(Db(), context);
    EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
}

// The immediate payment settles what the bank left open and no more: a bill of 120 paid 50 by the
// bank takes 70 in cash, not 70.01; paid in full meanwhile, it takes none.
TEST_P(BillSaveTest, TheImmediatePaymentSettlesNoMoreThanIsStillOpen)
{
    const int id = SavedBill();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where BILLID = ?"), {id}).toInt();
    // Books a bank payment the way it appears in the tables: the open item's PAID rises and a
    // payment line records the amount. Both are needed, as PAID alone also contains the bill's own
    // cash payment and does not tell the two apart.
    const auto pay = [&](double amount) {
        Db().Execute(QStringLiteral("update PAID set PAID = PAID + ? where ID = ?"), {amount, paidId});
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID, "
                           "PAYMENTDATE) values (1, ?, ?, 'B', ?, '2014-05-10')"),
            {paidId, amount, id});
    };
    pay(50);
    struct Case {
        double Cash;
        QString Message; // empty: saved
        const char* Paid;
    };
    // With 50 paid by the bank, 70 of 120 are open. 70.01 is refused and leaves the 50, 70 closes
    // the bill. Changing the cash to 30 afterwards is measured against the same 70, as the bill's
    // former cash payment is set aside first, and gives 80 paid.
    const Case cases[] = {
        {70.01,
         QStringLiteral("Bill O-1: the immediate payment 70.01 is more than the 70.00 still open of it. "
                        "Can not save"),
         "120|50"},
        {70, {}, "120|120"},
        {30, {}, "120|80"},
    };
    for (const Case& c : cases) {
        EditWorking(id);
        Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = ?, CASHID = ?"), {c.Cash, cash});
        const QStringList before = Books();
        const TBillSaveResult r = SaveBill(Db(), context);
        EXPECT_EQ(r.Message.toStdString(), c.Message.toStdString()) << c.Cash;
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(Books(), before) << c.Cash;
        }
        EXPECT_EQ(Paid(id), QLatin1String(c.Paid)) << c.Cash;
        Unlock(id);
    }
    // With 30 in cash, the bank pays the 40 left while the bill is edited: the cash raised to 70 would
    // pay 40 of it twice.
    EditWorking(id);
    // The bank has now paid 90, which leaves 30 for the cash, and the 30 stored uses it up. The
    // payment type needs no setting here, as it came along with the stored bill. After the refusal
    // the item stays at 120 of 120.
    pay(40);
    Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = 70"));
    EXPECT_EQ(SaveBill(Db(), context).Message.toStdString(),
              "Bill O-1: the immediate payment 70.00 is more than the 30.00 still open of it. Can not save");
    EXPECT_EQ(Paid(id), QStringLiteral("120|120"));
}

// Another workstation saving a payment of the bill holds the open items' claim: the bill's save waits
// for it and then sees the payment, so the immediate payment does not pay the bill a second time.
TEST_P(BillSaveTest, ABillSaveWaitsForAPaymentOfItsOpenItemAndSeesIt)
{
    const int id = SavedBill();
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = 120, CASHID = ?"), {cash});
    TDatabase other;
    company->Connect(other);
    TBillSaveResult r;
    {
        TTransaction payment(other);
        // Both claims are held before the other thread starts, so the save cannot get ahead of the
        // payment. The new PAID is not yet committed; a save that did not wait would still see 0
        // and accept the 120.
        other.ClaimWrites(QStringLiteral("PAYMENTS"));
        other.ClaimWrites(QLatin1String(OpenItemsClaim));
        other.Execute(QStringLiteral("update PAID set PAID = PAID + 120 where BILLID = ?"), {id});
        // The pause gives the save time to arrive at the claim and wait there. The commit has to
        // come before the join: the thread waits for the claim, and joining first would leave both
        // sides waiting for each other. The result is read after the join, when the thread no
        // longer writes to it.
        std::thread workstation([&] { r = SaveBill(Db(), context); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        payment.Commit();
        workstation.join();
    }
    EXPECT_EQ(r.End, TBillSaveEnd::Aborted);
    EXPECT_TRUE(r.Message.startsWith(QStringLiteral("Bill O-1: the immediate payment 120.00 is more than")))
        << r.Message.toStdString();
    EXPECT_EQ(Paid(id), QStringLiteral("120|120"));
    other.Close();
}

// ---------------------------------------------------------------- Delete

const TDateTime BillDeleteNow = EncodeDate(2014, 5, 6) + EncodeTime(12, 0, 0, 0);

// Takes over the company and the helpers of the save tests and adds what a deletion needs: a
// request with a set time, locks of a chosen age and a snapshot with the locks in it. The tests of
// the base class are not run again, as they belong to their own suite.
class BillDeleteTest : public BillSaveTest {
protected:
    // Number is the name of the document in messages, while the bill is found by BillId; a wrong
    // id therefore still gives a text with O-1. The clock answers the same noon at each call.
    TBillDeleteRequest Request(int id)
    {
        TBillDeleteRequest request;
        request.BillId = id;
        request.Number = QStringLiteral("O-1");
        request.Clock = [] { return QDateTime(DateToQDate(BillDeleteNow), QTime(12, 0), Qt::UTC); };
        return request;
    }
    // Writes the lock directly, so that it can belong to another user and have any age below a
    // minute. The age goes into EncodeTime as its seconds part, which has to stay under 60.
    void LockBy(int id, const QString& user, int secondsAgo)
    {
        Db().Execute(
            QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values ('BILLS', ?, ?, ?)"),
            {id, user, TEditLocks::StoredTime(BillDeleteNow - EncodeTime(0, 0, secondsAgo, 0))});
    }
    // Books with the locks added. A refused deletion must not remove another user's lock or leave
    // one of its own.
    QStringList All()
    {
        QStringList out = Books();
        out << TableAsText(Db(), QStringLiteral("INUSE"), QStringLiteral("ARVE_ID"));
        return out;
    }
    static bool Yes(const TBillDeleteQuestion&) { return true; }
};

INSTANTIATE_TEST_SUITE_P(Engines, BillDeleteTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillDeleteTest, EachRefusalLeavesTheBillAsItWas)
{
    const int id = SavedBill();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where BILLID = ?"), {id}).toInt();
    const auto undoPayments = [&] {
        Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
        Db().Execute(QStringLiteral("update PAID set PAID = 0"));
    };
    // Make spoils either the request or the database, and Undo puts the database back for the next
    // row. A request needs no undoing, as each row starts with a new one.
    struct Case {
        const char* Name;
        std::function<void(TBillDeleteRequest&)> Make;
        std::function<void()> Undo;
        TBillDeleteOutcome Outcome;
        QString Message;
    };
    // A single cent from the bank is enough to hold the bill, and so is a paid amount of -10
    // without any payment line, so it is not just a positive sum that counts. A lock 44 seconds
    // old still protects the document; at 45 seconds, after the table, it no longer does.
    const Case cases[] = {
        {"no right", [](TBillDeleteRequest& r) { r.DeleteRight = QStringLiteral("-"); }, [] {},
         TBillDeleteOutcome::Refused, QLatin1String(BillDeleteText::NoRight)},
        {"archived year",
         [&](TBillDeleteRequest&) { Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = 5")); },
         [&] { Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = NULL")); },
         TBillDeleteOutcome::Refused, QLatin1String(BillDeleteText::Archived)},
        {"gone", [](TBillDeleteRequest& r) { r.BillId += 1000; }, [] {}, TBillDeleteOutcome::Gone,
         QStringLiteral("Document O-1 has been deleted by another user. Editing is impossible")},
        {"a bank payment",
         [&](TBillDeleteRequest&) {
             Db().Execute(
                 QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID) "
                                "values (1, ?, 0.01, 'B', ?)"),
                 {paidId, id});
             Db().Execute(QStringLiteral("update PAID set PAID = 0.01 where ID = ?"), {paidId});
         },
         undoPayments, TBillDeleteOutcome::Refused, QLatin1String(BillDeleteText::Paid)},
        {"paid below zero without a payment line",
         [&](TBillDeleteRequest&) {
             Db().Execute(QStringLiteral("update PAID set PAID = -10 where ID = ?"), {paidId});
         },
         undoPayments, TBillDeleteOutcome::Refused, QLatin1String(BillDeleteText::Paid)},
        {"locked 44 seconds ago", [&](TBillDeleteRequest&) { LockBy(id, QStringLiteral("bert"), 44); },
         [&] { Db().Execute(QStringLiteral("delete from INUSE")); }, TBillDeleteOutcome::Refused,
         QStringLiteral(
             "Another user (bert) is currently editing selected document. Deletion is impossible")},
        {"cancelled", [](TBillDeleteRequest&) {}, [] {}, TBillDeleteOutcome::Declined, QString()},
    };
    for (const Case& c : cases) {
        TBillDeleteRequest request = Request(id);
        c.Make(request);
        // Taken after Make, so that the row's own preparation is already in it and just the
        // deletion can cause a difference. It must also come before Undo, which changes the tables
        // again.
        const QStringList before = All();
        // In the refused rows the question would be answered with yes, so the refusal comes from
        // the checks and not from the answer. The row that expects Declined is the one that
        // answers no.
        const bool cancel = c.Outcome == TBillDeleteOutcome::Declined;
        const TBillDeleteResult r =
            DeleteBill(Db(), request, [cancel](const TBillDeleteQuestion&) { return !cancel; });
        EXPECT_EQ(r.Outcome, c.Outcome) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(All(), before) << c.Name;
        c.Undo();
    }
    // A lock abandoned 45 seconds ago goes with the bill.
    LockBy(id, QStringLiteral("bert"), 45);
    const TBillDeleteResult r = DeleteBill(Db(), Request(id), Yes);
    EXPECT_EQ(r.Outcome, TBillDeleteOutcome::Deleted);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
}

// PAID and PAID2 number their rows apart: a paid tax obligation (module "T") or a tax account's
// prepayment line whose PAID2 id equals the bill's open item is no payment of the bill.
TEST_P(BillDeleteTest, ATaxObligationWithTheOpenItemsIdIsNoPaymentOfTheBill)
{
    const int id = SavedBill();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where BILLID = ?"), {id}).toInt();
    // The tax obligation is given the id of the bill's open item on purpose. A check that looks at
    // PAIDID alone would take the two payment lines below for payments of this bill and refuse the
    // deletion.
    Db().Execute(
        QStringLiteral("insert into PAID2 (ID, PARENTID, TOTALSUM, PAID, MODULE) values (?, 0, 80, 80, "
                       "'P')"),
        {paidId});
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID, "
                                "TAXENTRY) values (1, ?, 80, 'T', 0, ?)"),
                 {paidId, true});
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID, "
                                "TAXENTRY) values (2, ?, 5, '', 0, ?)"),
                 {paidId, true});
    const TBillDeleteResult r = DeleteBill(Db(), Request(id), Yes);
    EXPECT_EQ(r.Outcome, TBillDeleteOutcome::Deleted) << r.Message.toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLS")).toInt(), 0);
    // The tax account's rows are its own.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS")).toInt(), 2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select PAID from PAID2 where ID = ?"), {paidId}).toDouble(),
              80);
}

// A bill whose layer (FIFO) goods were partly issued keeps them: the deletion is refused naming the
// line and the item, and nothing changes.
TEST_P(BillDeleteTest, ABillWhoseGoodsWereIssuedIsNotDeleted)
{
    // METHODID 1 is the layer method, in contrast to the average method 2 of the stock tests
    // above. Here the received goods are tied to this bill, so it matters whether any of them have
    // left.
    const int article =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, "
                              "LOSSACCOUNTID, STOCKQUANTITY, STOCKTOTAL) values ('FI', 'Bolts', "
                              "'pc', 1, 1, ?, 0, 0)"),
               {expense});
    NewWorking();
    Db().Execute(
        QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, QUANTITY = 10, "
                       "PRICE = 10, DESCRIPTION = 'Bolts'"),
        {article});
    const TBillSaveResult saved = SaveBill(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    // An issue of 0.001 out of 10 is enough to hold the whole bill; the part still in stock is not
    // taken back on its own. The message gives both quantities together with the line and the item
    // code.
    Db().Execute(
        QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, LINEID) values (?, 'MA', 1, '2014-05-08', 0.001, 0, 0, 1)"),
        {article});
    const QStringList before = All();
    const TBillDeleteResult r = DeleteBill(Db(), Request(saved.BillId), Yes);
    EXPECT_EQ(r.Outcome, TBillDeleteOutcome::Refused);
    EXPECT_EQ(r.Message,
              QStringLiteral("Line 1 (Bolts): 0.001 of the 10 received of item FI have already been "
                             "issued and can not be taken back"));
    EXPECT_EQ(All(), before);
}

TEST_P(BillDeleteTest, ADeletionRemovesAllThatHangsOnTheBillOrNothing)
{
    // Paid by its own cash payment only: that does not hold it back.
    NewWorking();
    Db().Execute(QStringLiteral("update memory.MBILLS set CASHPAYMENT = 120, CASHID = ?"), {cash});
    const TBillSaveResult saved = SaveBill(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    const int id = saved.BillId;
    // The transaction's id has to be read before the deletion, because the bill's row that refers
    // to it will be gone when the entries are checked.
    const int batch =
        Db().ExecuteScalar(QStringLiteral("select BATCHID from BILLS where ID = ?"), {id}).toInt();
    // A second bill of the same vendor, which the deletion must not touch. It would reveal a
    // delete statement that reaches further than the one bill.
    const int other = SavedBill(QStringLiteral("O-2"));
    const QStringList before = All();
    for (int n = 1;; ++n) {
        // As with the save, the first write fails, then the second, until the deletion gets
        // through. The failure arrives as an exception here, so the flag and not the outcome tells
        // whether another round is needed.
        TDatabase::FailNthWriteForTests(n);
        TBillDeleteResult r;
        bool raised = false;
        try {
            r = DeleteBill(Db(), Request(id), Yes);
        } catch (const Exception&) {
            raised = true;
        }
        TDatabase::FailNthWriteForTests(0);
        if (!raised) {
            EXPECT_EQ(r.Outcome, TBillDeleteOutcome::Deleted);
            break;
        }
        // Stops a deletion that keeps failing for some other reason. The comparison after it
        // covers the lock table too, so a lock taken by the failed attempt would be noticed.
        ASSERT_LT(n, 30);
        EXPECT_EQ(All(), before) << "write " << n;
    }
    // The rows are looked up by the bill's id and the transaction's id separately, as the entries
    // know the transaction but not the bill. A remaining row of either kind would be left without
    // its owner.
    for (const char* sql :
         {"select COUNT(*) from BILLS where ID = ?", "select COUNT(*) from BILLDETAILS where BILLID = ?",
          "select COUNT(*) from PAID where BILLID = ?"})
        EXPECT_EQ(Db().ExecuteScalar(QLatin1String(sql), {id}).toInt(), 0) << sql;
    for (const char* sql :
         {"select COUNT(*) from BATCHES where ID = ?", "select COUNT(*) from ENTRIES where BATCHID = ?"})
        EXPECT_EQ(Db().ExecuteScalar(QLatin1String(sql), {batch}).toInt(), 0) << sql;
    // The other bill stays whole.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BILLDETAILS where BILLID = ?"), {other})
                  .toInt(),
              1);
    EXPECT_EQ(Paid(other), QStringLiteral("120|0"));
}

} // namespace
