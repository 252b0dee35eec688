/*
 * Runs the saving and deleting of sales invoices against a real company database and checks the
 * stored rows afterwards. A test fills the in-memory working tables, bends one or two fields with
 * SQL, calls SaveInvoice or DeleteInvoice, and compares the outcome, the message and the tables.
 * Refusals and failed writes are judged by a text snapshot taken before the call, which must match
 * the one taken after. Editing a stored invoice needs the user's lock and a fresh working copy
 * before the save. The delete tests build on the save fixture, and both suites run on the file
 * engine and on the server engine.
 */
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceDelete.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "documents/sales/uInvoicePosting.h"
#include "documents/sales/uInvoiceWorking.h"
#include "documents/uDocumentSave.h"
#include "app/uEditLocks.h"
#include "ledger/uJournalSave.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

// The day falls inside the financial year 2014 the fixture starts with. That is why 2013-12-31 and
// 2015-01-01 serve as dates outside the years, and why a test that needs 2015 adds that period
// itself.
const TDateTime InvoiceSaveDay = EncodeDate(2014, 5, 6);

// A customer, a sales account and a cash desk; working copies made as New and Edit make them.
class InvoiceSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the queries below need its open company. A skip in
        // it leaves just that function, so the skip is asked for again here; otherwise the inserts
        // would run without a database.
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        customer = Insert(QStringLiteral("insert into CONTACTS (Company) values ('Buyer')"));
        sales = Account(QStringLiteral("S1"), 0);
        projectsForbidden = Account(QStringLiteral("S2"), 2);
        projectsRequired = Account(QStringLiteral("S3"), 1);
        // This account is entered below as default-accounts-5, the one the customer's debt is
        // posted to. When a test empties that setting, the posting refuses the whole save, so the
        // ordinary saves here depend on it.
        receivable = Account(QStringLiteral("S4"), 0);
        const int vatAccount = Account(QStringLiteral("S5"), 0);
        const int till = Account(QStringLiteral("S6"), 0);
        SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(receivable));
        vat = Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                                    "('20%', 'VAT 20%', 20, ?, 1)"),
                     {vatAccount});
        cash = Insert(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                     "values ('Till', ?, ?, 0, 1)"),
                      {till, eur});
        // Item 1 is the reserved "no item": an empty register numbers the first item 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k) {
            // The condition above repeats the insert while the id is still 0 or 1. In an empty
            // register the first insert gives 1, the second gives 2 and that one is kept; where
            // the first id is already 2 or more, the loop ends after one pass.
            Db().Execute(QStringLiteral(
                "insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Service', 'h', 2)"));
            service = int(Db().LastInsertId());
        }
        context.User = QStringLiteral("anna");
        // Kroon invoices are refused from this date on, the date itself included. One test moves
        // it to 2014-05-07 so that a kroon invoice of 2014-05-06 still passes.
        context.EuroDate = EncodeDate(2011, 1, 1);
        context.Country = QStringLiteral("EE");
        context.BaseCurrencyId = eur;
    }

    // Returns the id of the row just inserted. It has to be read straight after the insert on the
    // same connection, since a further insert in between would replace it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The rule goes into Prequired: 0 asks nothing, 1 requires a project on the line or the
    // header, 2 forbids one. The code serves as the name too, so an account needs just one
    // distinct text.
    int Account(const QString& code, int projectsRule)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, Prequired) "
                           "values (?, ?, 3, 0, 0, ?)"),
            {code, code, projectsRule});
    }

    // A new invoice in the working copies of db: number nr, one line of 100 (+20 VAT).
    static int NewWorking(TDatabase& db, const QString& nr, int partner, int account, int currency,
                          int article, int tax)
    {
        // Starts the working tables for a new invoice. The header update below has no where
        // clause, and neither do most updates in the tests, so they count on this invoice being
        // the one in the tables.
        PrepareInvoiceWorkingTables(db, true);
        const int id =
            AppendWorkingInvoiceHeader(db, {QStringLiteral("77"), InvoiceSaveDay, 0, currency, 0, {}});
        // The header agrees with the line written next: 100 net, 20 VAT, 120 in total. NR stays 0
        // because the row number within the year is given by the save, which stores 1 for the
        // first invoice.
        db.Execute(QStringLiteral("update memory.MINVOICES set BILLNR = ?, PARTNERID = ?, TOTALSUM = 120, "
                                  "TAXSUM = 20, NR = 0, DEADLINE = '2014-05-20', VAT_TAX_BOUND = 2"),
                   {nr, partner});
        const int line = AppendWorkingInvoiceLine(db, id, 1);
        // The line is found by AUTOINC, the key AppendWorkingInvoiceLine returned. The save
        // reports the same key as LineKey when it refuses a line, so tests with two lines keep it.
        db.Execute(QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, description = 'Work', "
                                  "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                  "ARTICLETYPEID = 2, TAXID = ? where AUTOINC = ?"),
                   {article, account, tax, line});
        // The open item starts with the full 120 and nothing paid. A cash payment set on the
        // header later is not copied here by the tests; the save brings it into the stored open
        // item.
        db.Execute(QStringLiteral("insert into memory.MINVOICEPAID (INVOICEID, TOTALSUM, PAID, PARTNERID, "
                                  "CURRENCYID) values (?, 120, 0, ?, ?)"),
                   {id, partner, currency});
        return id;
    }
    // The usual valid invoice: known customer, plain sales account, euro, the service at 20 % VAT.
    // Since it would be saved as it stands, a refusal in a test comes from what the test changed
    // afterwards.
    int NewWorking(const QString& nr = QStringLiteral("A-1"))
    {
        return NewWorking(Db(), nr, customer, sales, eur, service, vat);
    }
    // Edit of a stored invoice: the user's lock and the working copies.
    void EditWorking(int id)
    {
        TEditLocks locks(&Db());
        ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Invoice), id, context.User));
        ASSERT_TRUE(CopyInvoiceToWorking(Db(), id, false).Found);
    }
    // Saves a new invoice the ordinary way and returns its stored id, not the working one. EXPECT
    // is used since ASSERT cannot stand in a function that returns a value, so after a failed save
    // the caller goes on with whatever id the result holds.
    int SavedInvoice(const QString& nr = QStringLiteral("A-1"))
    {
        NewWorking(nr);
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
        return r.InvoiceId;
    }
    // The next number of the invoice series, kept as text in the settings. The tests show it
    // moving by one with each new invoice stored, typed numbers included, while saving an existing
    // invoice again leaves it alone.
    QString Counter()
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = 'invoice-nr'"))
            .toString();
    }
    // The snapshot that refusals are compared with: invoices, lines, open items and the counter as
    // text. The counter belongs to it because a refused save that had used up a number would
    // otherwise go unnoticed. Batches are not in it; the delete tests add them in All.
    QStringList Books()
    {
        QStringList out;
        for (const char* table : {"INVOICES", "INVOICEDETAILS", "PAID"})
            out << TableAsText(Db(), QLatin1String(table));
        out << Counter();
        return out;
    }

    // Passed to each save on this connection. Tests change the euro date, the base currency or the
    // proposed number in place, and the change holds for the later saves of the same test, so the
    // order of their steps matters.
    TInvoiceSaveContext context;
    // The ids are filled by SetUp. The zero in service is needed there: the loop that creates the
    // item runs only while the value is at most 1.
    int eur = 0, eek = 0, service = 0, vat = 0, receivable = 0, customer = 0, sales = 0,
        projectsForbidden = 0, projectsRequired = 0, cash = 0;
};

// The whole suite runs once per engine. Tests that need separate working tables for two
// connections ask GetParam and skip the file engine.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Saves one broken invoice per row of a table and expects the same books after each. Then come a
// refusal raised by the posting itself and the values that lie just on the permitted side of the
// limits.
TEST_P(InvoiceSaveTest, EachRefusalLeavesTheBooksAsTheyWere)
{
    // Gives the case of a taken number something to collide with: A-9 is stored in the same year
    // the working invoices are dated in.
    SavedInvoice(QStringLiteral("A-9"));
    // Returns a change to be run later, not the change itself: the table of cases is built first,
    // and NewWorking would overwrite anything written before it. The text is captured by value
    // because the argument is gone by the time the change runs. Cases with two changes call the
    // returned function at once, hence the double parentheses.
    const auto header = [this](const QString& set) {
        return [this, set] { Db().Execute(QStringLiteral("update memory.MINVOICES set ") + set); };
    };
    const auto line = [this](const QString& set) {
        return [this, set] { Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ") + set); };
    };
    // Message is just the start of the expected text, because a refusal may add details after it.
    // Split tells which dialog the caller should open, and stays None unless the project or cost
    // centre amounts do not add up.
    struct Case {
        const char* Name;
        std::function<void()> Make;
        TInvoiceSaveEnd End;
        const char* Message;
        TInvoiceSplitDialog Split = TInvoiceSplitDialog::None;
    };
    // Id 1 is the reserved empty entry for customers, items and accounts, so it is refused like a
    // missing one. A line with item 1 and no text counts as empty and leads to NoLines, while item
    // 1 with the text "Work" leads to NoArticle. The cost centre sum carries the opposite sign of
    // the line: for a line of 100, +100 is refused here and -100 passes further down.
    const Case cases[] = {
        {"no customer", header(QStringLiteral("PARTNERID = 1")), TInvoiceSaveEnd::Returned,
         InvoiceSaveText::NoCustomer},
        {"no customer at all", header(QStringLiteral("PARTNERID = NULL")), TInvoiceSaveEnd::Returned,
         InvoiceSaveText::NoCustomer},
        {"cash without type", header(QStringLiteral("CASHPAYMENT = 5, CASHID = 1")),
         TInvoiceSaveEnd::Returned, InvoiceSaveText::NoPaymentType},
        {"empty cash without type", header(QStringLiteral("CASHPAYMENT = NULL, CASHID = 1")),
         TInvoiceSaveEnd::Returned, InvoiceSaveText::NoPaymentType},
        {"kroon on the euro date",
         [&] {
             // The transaction date is the euro date itself, which shows that the ban begins on
             // that day and not on the day after.
             Db().Execute(
                 QStringLiteral("update memory.MINVOICES set CURRENCYID = ?, TRANSDATE = '2011-01-01'"),
                 {eek});
         },
         TInvoiceSaveEnd::Returned, InvoiceSaveText::Kroon},
        {"document date outside the years", header(QStringLiteral("DOCDATE = '2013-12-31'")),
         TInvoiceSaveEnd::Returned, InvoiceSaveText::DocDateYear},
        {"transaction date outside the years", header(QStringLiteral("TRANSDATE = '2015-01-01'")),
         TInvoiceSaveEnd::Returned, InvoiceSaveText::TransDateYear},
        {"only empty lines", line(QStringLiteral("ARTICLEID = 1, description = ''")),
         TInvoiceSaveEnd::SaveFailed, InvoiceSaveText::NoLines},
        {"zero total, no price",
         [&] {
             // Both changes are needed. A zero total on a line that still has a price is accepted,
             // as the A-2 invoice below shows, so the price has to go to zero as well.
             header(QStringLiteral("TOTALSUM = 0"))();
             line(QStringLiteral("PRICE = 0"))();
         },
         TInvoiceSaveEnd::Aborted, InvoiceSaveText::ZeroTotal},
        {"number taken in the year", header(QStringLiteral("BILLNR = 'A-9'")), TInvoiceSaveEnd::Aborted,
         InvoiceSaveText::DuplicateNumber},
        {"text without item", line(QStringLiteral("ARTICLEID = 1")), TInvoiceSaveEnd::Returned,
         InvoiceSaveText::NoArticle},
        {"no account", line(QStringLiteral("ACCOUNTID = 1")), TInvoiceSaveEnd::Aborted,
         InvoiceSaveText::NoAccount},
        {"projects not the line's amount", line(QStringLiteral("PROJECTSUM = 99.99")),
         TInvoiceSaveEnd::Aborted, InvoiceSaveText::ProjectTotal, TInvoiceSplitDialog::Projects},
        {"cost centres not the line's amount", line(QStringLiteral("EXPENSESUM = 100")),
         TInvoiceSaveEnd::Aborted, InvoiceSaveText::CostTotal, TInvoiceSplitDialog::CostCenters},
        {"projects forbidden, header project",
         [&] {
             // The project stands on the header, not on the line. The refusal shows that the
             // header's project counts for a line whose account forbids projects.
             header(QStringLiteral("PROJECTID = 5"))();
             Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ACCOUNTID = ?"),
                          {projectsForbidden});
         },
         TInvoiceSaveEnd::Aborted, InvoiceSaveText::ProjectNotAllowed},
        {"projects required, none",
         [&] {
             Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ACCOUNTID = ?"),
                          {projectsRequired});
         },
         TInvoiceSaveEnd::Aborted, InvoiceSaveText::ProjectRequired},
    };
    // Taken once, outside the loop: no case may store anything, so the books have to equal this
    // same state after the last case as after the first.
    const QStringList before = Books();
    for (const Case& c : cases) {
        // A new working copy for each case, so that the change made by the one before does not
        // remain and cause the wrong refusal.
        NewWorking();
        c.Make();
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        EXPECT_EQ(r.End, c.End) << c.Name;
        EXPECT_TRUE(r.Message.startsWith(QLatin1String(c.Message)))
            << c.Name << ": " << r.Message.toStdString();
        EXPECT_EQ(r.Split, c.Split) << c.Name;
        EXPECT_EQ(Books(), before) << c.Name;
    }
    // An amount that would go to no account: the posting refuses, naming it, and nothing stays.
    SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString());
    NewWorking(QStringLiteral("A-5"));
    const TInvoiceSaveResult noAccount = SaveInvoice(Db(), context);
    EXPECT_EQ(noAccount.End, TInvoiceSaveEnd::Aborted);
    EXPECT_EQ(noAccount.Message,
              QLatin1String(InvoicePostingText::NoReceivableAccount).arg(QStringLiteral("Buyer")));
    EXPECT_EQ(Books(), before);
    // Put back because the saves below are expected to succeed, and posting them needs the
    // receivable account again.
    SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(receivable));
    // The boundaries pass: no cash with no type, a kroon invoice the day before the euro, a zero total
    // with a priced line, the number in another year, a split equal to the amount, a header project
    // for a required rule.
    NewWorking(QStringLiteral("A-2"));
    // A cash payment of 0 needs no cash desk, whereas NULL with the same CASHID was refused above.
    // The zero total is accepted because the line still costs 100.
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 0, CASHID = 1, TOTALSUM = 0"));
    EXPECT_TRUE(SaveInvoice(Db(), context).Saved());
    // Split totals equal to the line's amount pass the check (the split rows themselves are asked
    // for later, by the splits of the save).
    NewWorking(QStringLiteral("A-4"));
    // The line's amount is 100. Projects match it with 100 and cost centres with -100, so neither
    // split dialog is asked for. Only Split is tested, not whether the invoice was saved.
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set PROJECTSUM = 100, EXPENSESUM = -100"));
    EXPECT_EQ(SaveInvoice(Db(), context).Split, TInvoiceSplitDialog::None);
    // One day after the invoice, so its date is the last on which kroons are allowed. Base
    // currency and invoice currency are then both kroon, and the header project 5 satisfies the
    // account that requires one.
    context.EuroDate = EncodeDate(2014, 5, 7);
    NewWorking(QStringLiteral("A-3"));
    Db().Execute(QStringLiteral("update memory.MINVOICES set CURRENCYID = ?, PROJECTID = 5"), {eek});
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ACCOUNTID = ?"), {projectsRequired});
    context.BaseCurrencyId = eek;
    const TInvoiceSaveResult kroon = SaveInvoice(Db(), context);
    EXPECT_TRUE(kroon.Saved()) << kroon.Message.toStdString();
}

// Checks what a first save writes beyond the working copy: the row number, the reference number,
// the first line's text, the lasting line ids, the open item and the moved counter.
TEST_P(InvoiceSaveTest, ANewInvoiceIsStoredWithItsOpenItemAndCounter)
{
    const QString counter = Counter();
    const int id = NewWorking();
    // Paying 20 of the 120 in cash makes the two amounts of the open item differ, so a mix-up of
    // total and paid would show.
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 20, CASHID = ?"), {cash});
    // The second line has no price and so leaves the total at 120. It carries the mark C, to see
    // that both the line and the header store a minus sign for it.
    const int second = AppendWorkingInvoiceLine(Db(), id, 2);
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, description = 'More', "
                                "PRICE = 0, ACCOUNTID = ?, InventoryIncomplete = 'C' where AUTOINC = ?"),
                 {service, sales, second});
    const TInvoiceSaveResult r = SaveInvoice(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_TRUE(r.NewInvoice);
    // The number A-1 was typed and does not come from the series, yet the counter still moves by
    // one.
    EXPECT_EQ(Counter().toInt(), counter.toInt() + 1);
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select BILLNR, NR, PARTNERID, TOTALSUM, CASHPAYMENT, firstline, "
                                        "INVENTORYINCOMPLETE, REFERENCENR from INVOICES where ID = ?"),
                         {r.InvoiceId}),
              QStringList{QStringLiteral("A-1|1|%1|120|20|Work|-|13").arg(customer)});
    // Each line's lasting id is its own first id; "C" is stored as "-".
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select DESCRIPTION, CASE WHEN FIRSTID = ID THEN 1 ELSE 0 END, "
                                        "HIDENLINENO, INVENTORYINCOMPLETE "
                                        "from INVOICEDETAILS where INVOICEID = ? order by HIDENLINENO"),
                         {r.InvoiceId}),
              (QStringList{QStringLiteral("Work|1|1|<null>"), QStringLiteral("More|1|2|-")}));
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select TOTALSUM, PAID, BILLID, BILLNR, PARTNERID from PAID "
                                        "where INVOICEID = ?"),
                         {r.InvoiceId}),
              QStringList{QStringLiteral("120|20|0|A-1|%1").arg(customer)});
    // The working copy follows the stored invoice.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ID from memory.MINVOICES")).toInt(), r.InvoiceId);
}

// Saves one invoice again three times with different cash payments beside a bank payment. The
// invoice, its open item and the first ids of its lines must stay the same rows, since payments
// refer to the open item by its id.
TEST_P(InvoiceSaveTest, AReSaveKeepsLastingIdsOpenItemAndCounterAndMovesPaidByTheCash)
{
    const int id = SavedInvoice();
    const QStringList firstIds =
        RowsAsText(Db(), QStringLiteral("select FIRSTID from INVOICEDETAILS where INVOICEID = ?"), {id});
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).toInt();
    // A bank payment of 40 settles it.
    Db().Execute(QStringLiteral("update PAID set PAID = 40 where ID = ?"), {paidId});
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID, "
                                "PAYMENTDATE) values (1, ?, 40, 'I', ?, '2014-05-10')"),
                 {paidId, id});
    const QString counter = Counter();
    // Cash 0 -> 30 -> 50 -> 0: the settled amount moves by the change only.
    for (const auto& [cashPayment, paid] : {std::pair{30.0, 70.0}, {50.0, 90.0}, {0.0, 40.0}}) {
        // Paid goes 40 + 30 = 70, then 70 + 20 = 90 as the cash rises from 30 to 50, then 90 - 50
        // = 40. Adding the whole cash payment each time would give 120 in the second pass, and
        // setting paid to the cash would lose the bank's 40.
        EditWorking(id);
        Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = ?, CASHID = ?"),
                     {cashPayment, cash});
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
        EXPECT_FALSE(r.NewInvoice);
        EXPECT_EQ(r.InvoiceId, id);
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID, PAID from PAID where INVOICEID = ?"), {id}),
                  QStringList{QStringLiteral("%1|%2").arg(paidId).arg(paid)});
        // Ends the edit as closing the invoice would, so each pass begins with its own lock and
        // its own copy of what was stored.
        TEditLocks(&Db()).Release(QLatin1String(LockKind::Invoice), id, context.User);
    }
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select FIRSTID from INVOICEDETAILS where INVOICEID = ?"), {id}),
        firstIds);
    EXPECT_EQ(Counter(), counter);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICES")).toInt(), 1);
    // The document date may not move past the payment.
    EditWorking(id);
    // The payment is dated 10 May, so 11 May would make the invoice younger than its own payment.
    // The refusal continues after a dash, which is why just its beginning is compared.
    Db().Execute(QStringLiteral("update memory.MINVOICES set DOCDATE = '2014-05-11'"));
    const TInvoiceSaveResult late = SaveInvoice(Db(), context);
    EXPECT_EQ(late.End, TInvoiceSaveEnd::Aborted);
    EXPECT_TRUE(
        late.Message.startsWith(QLatin1String(InvoiceSaveText::BeforePayment) + QStringLiteral(" - ")))
        << late.Message.toStdString();
}

// An invoice whose open item is gone gets a new one when it is saved again. It starts from the
// invoice total and the cash, 120 and 15, as there is no earlier paid amount to carry over.
TEST_P(InvoiceSaveTest, AStoredOpenItemMissingIsMadeAgain)
{
    const int id = SavedInvoice();
    Db().Execute(QStringLiteral("delete from PAID"));
    EditWorking(id);
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 15, CASHID = ?"), {cash});
    ASSERT_TRUE(SaveInvoice(Db(), context).Saved());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID where INVOICEID = ?"), {id}),
              QStringList{QStringLiteral("120|15")});
}

// An invoice open for editing while a payment of 40 is saved on another workstation: the edit (a
// cash payment of 30 and a second line) is stored and the open item counts both, 70 of 240; once
// more with the cash taken back, 40. The edit never drops the payment nor counts it twice.
TEST_P(InvoiceSaveTest, AnInvoiceEditedBesideAPaymentOfItKeepsThePayment)
{
    // Stored with 120 open and nothing paid. The payment is written later by a second connection,
    // after the edit has copied the invoice, so the copy is out of date when it is saved.
    const int id = SavedInvoice();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).toInt();
    TDatabase other;
    company->Connect(other);
    for (const auto& [cashPayment, paid] :
         {std::pair{30.0, QStringLiteral("240|70")}, {0.0, QStringLiteral("240|40")}}) {
        EditWorking(id);
        Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = ?, CASHID = ?"),
                     {cashPayment, cash});
        // Two units at 100 make 200 net and 240 with VAT. The header total is not touched here;
        // the save takes it from the line, which gives the 240 expected for the open item.
        Db().Execute(
            QStringLiteral("update memory.MINVOICEDETAILS set QUANTITY = 2, LSUM = 200, LTAXSUM = 240"));
        // Paid in the first pass only, between the copy and the save. The working copy still says
        // 0 paid, so the save has to start from the stored 40 and add the change in cash: 40 + 30
        // = 70. In the second pass the cash goes from 30 back to 0, and 70 - 30 leaves 40.
        if (cashPayment != 0) {
            // The payment, as its save writes it, under the open items' claim.
            TTransaction payment(other);
            other.ClaimWrites(QStringLiteral("PAYMENTS"));
            other.ClaimWrites(QStringLiteral("PAID"));
            other.Execute(QStringLiteral("update PAID set PAID = PAID + 40 where ID = ?"), {paidId});
            other.Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, "
                                         "INVOICEID, PAYMENTDATE) values (1, ?, 40, 'I', ?, '2014-05-10')"),
                          {paidId, id});
            payment.Commit();
        }
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
        EXPECT_EQ(
            RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID where INVOICEID = ?"), {id}),
            QStringList{paid});
        // The working open item shows what was stored.
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PAID from memory.MINVOICEPAID")),
                  QStringList{paid.section(QLatin1Char('|'), 1)});
        TEditLocks(&Db()).Release(QLatin1String(LockKind::Invoice), id, context.User);
    }
    other.Close();
}

// Three things another workstation can do during an edit: take over the lock, delete the invoice,
// or store the same number first. Each has its own message, and the save may write nothing in any
// of them.
TEST_P(InvoiceSaveTest, AnotherWorkstationsChangesRefuseTheSave)
{
    const int id = SavedInvoice();
    TDatabase other;
    company->Connect(other);
    QStringList before = Books();
    TInvoiceSaveResult r;

    // The lock taken over by another user after it was abandoned.
    EditWorking(id);
    // The row is changed directly, as if bert had taken the abandoned lock. The save runs as anna,
    // finds another holder and refuses, although the working copy itself is in order.
    other.Execute(QStringLiteral("update INUSE set USER_ID = 'bert' where ARVE_ID = ?"), {id});
    r = SaveInvoice(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(InvoiceSaveText::LockLost));
    EXPECT_EQ(Books(), before);

    // Deleted meanwhile.
    other.Execute(QStringLiteral("delete from INUSE"));
    EditWorking(id);
    other.Execute(QStringLiteral("delete from INVOICES where ID = ?"), {id});
    // The snapshot is taken again since the other connection has just removed the invoice row. The
    // refused save must leave that state alone and not bring the invoice back.
    before = Books();
    r = SaveInvoice(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(InvoiceSaveText::Deleted));
    EXPECT_EQ(Books(), before);

    // Two new invoices with one typed number: the one that commits first keeps it, the other is refused
    // and moves no counter.
    const QString counter = Counter();
    // The first invoice is prepared and saved before the second is prepared. On the file engine
    // both connections use the same memory tables, so two working copies could not exist side by
    // side here.
    NewWorking(other, QStringLiteral("B-1"), customer, sales, eur, service, vat);
    ASSERT_TRUE(SaveInvoice(other, context).Saved());
    NewWorking(Db(), QStringLiteral("B-1"), customer, sales, eur, service, vat);
    r = SaveInvoice(Db(), context);
    EXPECT_EQ(r.Message, QLatin1String(InvoiceSaveText::DuplicateNumber));
    // One step for the invoice that was stored. A second step would mean that the refused one had
    // used up a number.
    EXPECT_EQ(Counter().toInt(), counter.toInt() + 1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICES where BILLNR = 'B-1'")).toInt(), 1);
    other.Close();
}

// Makes the first write of the save fail, then the second, and so on until the save gets through.
// After each failure the books and the working copy must be as before, which shows that the save
// is one unit. It is done for a new invoice and for an edited one.
TEST_P(InvoiceSaveTest, AFailingWriteStoresNothingAndTheNextSaveStoresOnce)
{
    for (const bool edit : {false, true}) {
        const int id = edit ? SavedInvoice(QStringLiteral("E-1")) : 0;
        if (edit)
            EditWorking(id);
        else
            NewWorking(QStringLiteral("N-1"));
        // A total left stale: the save computes it again in its unit, which each failure undoes.
        Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 7, CASHID = ?, TOTALSUM = 99"),
                     {cash});
        const QStringList before = Books();
        // The working copy is compared as well because the save writes to it: it corrects the
        // total and enters the stored id. If a failed attempt left such changes behind, the next
        // attempt would start from something the user never entered.
        const auto workingCopy = [this] {
            return TableAsText(Db(), QStringLiteral("memory.MINVOICEDETAILS"), QStringLiteral("AUTOINC")) +
                   TableAsText(Db(), QStringLiteral("memory.MINVOICES"));
        };
        const QStringList working = workingCopy();
        // The same working copy saved again after each failure, until the n-th write is past the end.
        TInvoiceSaveResult r;
        int n = 1;
        for (;; ++n) {
            // Arms the failure for the n-th write and switches it off with 0 straight after the
            // save, before the snapshots are read. When n is larger than the number of writes,
            // nothing fails and the save succeeds, which ends the loop.
            TDatabase::FailNthWriteForTests(n);
            r = SaveInvoice(Db(), context);
            TDatabase::FailNthWriteForTests(0);
            if (r.Saved())
                break;
            // Bounds a loop that has no end of its own, in case the save is refused for a reason
            // that has nothing to do with the failed write.
            ASSERT_LT(n, 80) << "the save never completed";
            EXPECT_EQ(Books(), before) << "write " << n << (edit ? " (edit)" : " (new)");
            EXPECT_EQ(workingCopy(), working) << "write " << n;
        }
        // At least three attempts must have failed. Otherwise the loop could pass without a single
        // failure having been raised, and the comparisons above would prove nothing.
        EXPECT_GT(n, 3);
        const QString nr = edit ? QStringLiteral("E-1") : QStringLiteral("N-1");
        EXPECT_EQ(
            RowsAsText(Db(),
                       QStringLiteral("select COUNT(*), SUM(CASHPAYMENT) from INVOICES where BILLNR = ?"),
                       {nr}),
            QStringList{QStringLiteral("1|7")});
        // One open item with cash 7 counted once and a total of 120. The total shows that the
        // stale 99 was replaced by the sum of the line, and the 7 that the failed attempts added
        // nothing.
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("select COUNT(*), SUM(PAID), SUM(TOTALSUM) from PAID where "
                                            "INVOICEID = ?"),
                             {r.InvoiceId}),
                  QStringList{QStringLiteral("1|7|120")});
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICEDETAILS where INVOICEID = ?"),
                               {r.InvoiceId})
                .toInt(),
            1);
        // Clears the lock the edit has taken, as no editor closes it in this test.
        Db().Execute(QStringLiteral("delete from INUSE"));
    }
}

// The largest amount a document may hold is 999 999 999 999.99. The cases put one value past it,
// or make it infinite or not a number, and expect a message that names the line and the field;
// after them the limit itself and half a cent are stored.
TEST_P(InvoiceSaveTest, AmountsNoDocumentHoldsAreRefusedNamingTheLineAndTheField)
{
    const int usd =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
    ASSERT_GT(usd, 0);
    const QString large = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString none = QLatin1String(JournalSaveText::NotANumber);
    // Needed for the case with NaN, which is left out on the file engine: there the value would
    // arrive as NULL and there would be nothing to refuse.
    const bool server = GetParam() == TCompanyEngine::Server;
    struct Case {
        const char* Name;
        const char* Line; // what line 2 (10.00 of a service, no VAT) is set to
        // Infinity and NaN have no plain SQL notation and are therefore bound as a parameter. An
        // empty QVariant means that the fragment contains no question mark.
        QVariant Value;   // the value of a ? in it
        const char* Header;
        QString Message;
        bool OnLine = true;
        bool ServerOnly = false; // the file engine keeps no NaN: it stores NULL
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Where several values are too large, the message shows which is tested first. In the first
    // case both price and amount are, and Price is named. With 999 999 999 950 + 100 both the net
    // sum and the total are, and the net sum is named; for the total to be named, the net sum has
    // to be exactly the limit.
    const Case cases[] = {
        {"1e12 x 1e6",
         "QUANTITY = 1e6, PRICE = 1e12, LSUM = 1e18, LTAXSUM = 1e18",
         {},
         "",
         QStringLiteral("Line 2, Price: ") + large},
        {"1e308", "LSUM = 1e308, LTAXSUM = 1e308", {}, "", QStringLiteral("Line 2, Amount: ") + large},
        {"a cent past the limit",
         "LSUM = 1000000000000, LTAXSUM = 1000000000000",
         {},
         "",
         QStringLiteral("Line 2, Amount: ") + large},
        // 999 999 999 999 at 20 %: the gross amount passes the limit.
        {"gross past the limit",
         "LSUM = 999999999999, LTAXSUM = 1199999999998.8, LTOTAL = 1199999999998.8",
         {},
         "",
         QStringLiteral("Line 2, Amount incl. VAT: ") + large},
        {"infinite price", "PRICE = ?", inf, "", QStringLiteral("Line 2, Price: ") + none},
        {"negative infinite VAT", "LTAX = ?", -inf, "", QStringLiteral("Line 2, VAT: ") + none},
        {"NaN amount", "LSUM = ?", std::numeric_limits<double>::quiet_NaN(), "",
         QStringLiteral("Line 2, Amount: ") + none, true, true},
        // 999 999 999 899.99 + 100 is the limit itself without VAT; the 20.00 VAT passes it.
        {"total past the limit",
         "LSUM = 999999999899.99, LTAXSUM = 999999999899.99",
         {},
         "",
         QStringLiteral("Invoice Total: ") + large,
         false},
        {"net sum past the limit",
         "LSUM = 999999999950, LTAXSUM = 999999999950",
         {},
         "",
         QStringLiteral("Total excl. VAT: ") + large,
         false},
        // 1 000 000 000 dollars at 0.0001 dollars a euro are 10 000 000 000 000 euros.
        {"past the limit in the base currency",
         "LSUM = 1000000000, LTAXSUM = 1000000000",
         {},
         "CURRENCYRATE = 0.0001",
         QStringLiteral("Line 2, Amount: ") + large},
        {"cash payment past the limit",
         "",
         {},
         "CASHPAYMENT = 1000000000000",
         QStringLiteral("Amount: ") + large,
         false},
    };
    for (const Case& c : cases) {
        if (c.ServerOnly && !server)
            continue;
        const int id = NewWorking();
        const int second = AppendWorkingInvoiceLine(Db(), id, 2);
        Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, description = 'More', "
                                    "QUANTITY = 1, PRICE = 10, LSUM = 10, LTAXSUM = 10, ACCOUNTID = ? "
                                    "where AUTOINC = ?"),
                     {service, sales, second});
        // A cash desk is set in all cases, so that the large cash payment is refused for its
        // amount and not for a missing payment type. The currency is dollars only where the header
        // sets a rate.
        Db().Execute(QStringLiteral("update memory.MINVOICES set CASHID = ?, CURRENCYID = ?"),
                     {cash, QLatin1String(c.Header).startsWith(QLatin1String("CURRENCYRATE")) ? usd : eur});
        if (*c.Line) {
            QVariantList values;
            // The bound value comes before the line key, because its question mark stands in the
            // set part and the key's in the where part.
            if (c.Value.isValid())
                values << c.Value;
            values << second;
            Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set %1 where AUTOINC = ?")
                             .arg(QLatin1String(c.Line)),
                         values);
        }
        if (*c.Header)
            Db().Execute(QStringLiteral("update memory.MINVOICES set ") + QLatin1String(c.Header));
        const QStringList before = Books();
        const QStringList working = TableAsText(Db(), QStringLiteral("memory.MINVOICES"));
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        EXPECT_EQ(r.End, TInvoiceSaveEnd::Aborted) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(r.LineKey, c.OnLine ? second : 0) << c.Name;
        EXPECT_EQ(Books(), before) << c.Name;
        EXPECT_EQ(TableAsText(Db(), QStringLiteral("memory.MINVOICES")), working) << c.Name;
    }

    // The limit itself is an amount like any other: stored and posted in full.
    NewWorking(QStringLiteral("A-7"));
    // TAXID is cleared so that no VAT is added and the total equals the line. The amount has 14
    // digits, which a double still holds to the cent.
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set PRICE = 999999999999.99, "
                                "LSUM = 999999999999.99, LTAXSUM = 999999999999.99, TAXID = NULL"));
    const TInvoiceSaveResult limit = SaveInvoice(Db(), context);
    ASSERT_TRUE(limit.Saved()) << limit.Message.toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, TAXSUM, ROUNDSUM from INVOICES where ID = ?"),
                         {limit.InvoiceId}),
              QStringList{QStringLiteral("999999999999.99|0|0")});
    // Just two entries are expected, the customer's debt and the sale, both in full. A further row
    // would mean that a cent had been lost and posted as rounding. Sorting by DEBIT puts the
    // credit row with debit 0 first.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select DEBIT, CREDIT from ENTRIES where BATCHID = (select BATCHID "
                                        "from INVOICES where ID = ?) order by DEBIT"),
                         {limit.InvoiceId}),
              (QStringList{QStringLiteral("0|999999999999.99"), QStringLiteral("999999999999.99|0")}));

    // A half cent is a cent: the line, the cash payment and the totals are whole cents as shown.
    const int half = NewWorking(QStringLiteral("A-8"));
    const int small = AppendWorkingInvoiceLine(Db(), half, 2);
    // Half a cent in price, amount and gross, without VAT. The line becomes 0.01, and 120 + 0.01
    // gives the total of 120.01. Adding first and rounding afterwards would reach the same total
    // but leave a line that does not match it.
    Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, description = 'Small', "
                                "QUANTITY = 1, PRICE = 0.005, LSUM = 0.005, LTAXSUM = 0.005, LTOTAL = 0.005, "
                                "ACCOUNTID = ? where AUTOINC = ?"),
                 {service, sales, small});
    // The cash is half a cent too. It is stored as 0.01, and the open item has to count the same
    // rounded amount as paid.
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 0.005, CASHID = ?"), {cash});
    const TInvoiceSaveResult cent = SaveInvoice(Db(), context);
    ASSERT_TRUE(cent.Saved()) << cent.Message.toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, CASHPAYMENT from INVOICES where ID = ?"),
                         {cent.InvoiceId}),
              QStringList{QStringLiteral("120.01|0.01")});
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select LSUM, LTOTAL from INVOICEDETAILS where INVOICEID = ? and "
                                        "DESCRIPTION = 'Small'"),
                         {cent.InvoiceId}),
              QStringList{QStringLiteral("0.01|0.01")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID where INVOICEID = ?"),
                         {cent.InvoiceId}),
              QStringList{QStringLiteral("120.01|0.01")});
}

TEST_P(InvoiceSaveTest, AStaleHeaderIsStoredWithTheTotalsOfItsLinesAndARoundingWithinTheStep)
{
    // Rounding needs accounts of its own, one for gains and one for losses, found through the
    // settings 9 and 10. The other tests round nothing and therefore do without them.
    const int roundRevenue = Account(QStringLiteral("R9"), 0);
    const int roundCost = Account(QStringLiteral("R10"), 0);
    SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundRevenue));
    SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundCost));
    // One line at 20 % under a header that still says 120 + 20 VAT; the stored totals follow the
    // line and the rounding step, the rounding amount at most half a step.
    const struct {
        const char* Name;
        double Quantity, Price, Gross; // the line; its net sum is quantity × price
        // ROUND is the step to round to, and 0 means no rounding. A ROUNDSUM of 120 with step 0 is
        // left over from the old total, and the save has to replace it with 0.
        const char* Header;            // the stale header
        const char* Stored;            // TOTALSUM|TAXSUM|ROUNDSUM
    } rows[] = {
        {"lines of 200 + VAT", 1, 200, 240, "ROUND = 0, ROUNDSUM = 0", "240|40|0"},
        {"a rounding line of 120", 1, 200, 240, "ROUND = 0, ROUNDSUM = 120", "240|40|0"},
        // 10.02 + 2.00 to 0.05.
        {"to 0.05", 1, 10.02, 12.024, "ROUND = 0.05, ROUNDSUM = 0", "12|2|-0.02"},
        // 10.42 + 2.08 = 12.50: half a step goes up.
        {"half of 1.00", 1, 10.42, 12.504, "ROUND = 1, ROUNDSUM = 0", "13|2.08|0.5"},
        {"a credit mirrors", -1, 10.02, -12.024, "ROUND = 0.05, ROUNDSUM = 0", "-12|-2|0.02"},
    };
    int nr = 0;
    for (const auto& r : rows) {
        NewWorking(QStringLiteral("S-%1").arg(++nr));
        // The gross sum is written unrounded, for example 10.02 × 1.2 = 12.024. The save has to
        // make cents of it first: 10.02 + 2.00 = 12.02, which the step of 0.05 takes to 12.00 with
        // a rounding of -0.02.
        Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set QUANTITY = ?, PRICE = ?, LSUM = ?, "
                                    "LTAXSUM = ?"),
                     {r.Quantity, r.Price, r.Quantity * r.Price, r.Gross});
        // Puts back the old header of 120 and 20 on purpose. A save that trusted the header would
        // store those numbers in every row of the table.
        Db().Execute(QStringLiteral("update memory.MINVOICES set TOTALSUM = 120, TAXSUM = 20, ") +
                     QLatin1String(r.Header));
        const TInvoiceSaveResult saved = SaveInvoice(Db(), context);
        ASSERT_TRUE(saved.Saved()) << r.Name << ": " << saved.Message.toStdString();
        const QString stored = QLatin1String(r.Stored);
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("select TOTALSUM, TAXSUM, ROUNDSUM from INVOICES where ID = ?"),
                             {saved.InvoiceId}),
                  QStringList{stored})
            << r.Name;
        const QString total = stored.section(QLatin1Char('|'), 0, 0);
        const QString rounding = stored.section(QLatin1Char('|'), 2, 2);
        // The open item must carry the rounded total and the same rounding. Otherwise a customer
        // who pays the printed amount would leave a few cents open.
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, ROUNDSUM from PAID where INVOICEID = ?"),
                             {saved.InvoiceId}),
                  QStringList{total + QLatin1Char('|') + rounding})
            << r.Name;
        // In balance, with one rounding line of the rounding amount or none.
        const QString batch =
            QStringLiteral("(select BATCHID from INVOICES where ID = %1)").arg(saved.InvoiceId);
        // Two sums over the entries of the invoice's batch. The first, debit minus credit, must be
        // 0. The second adds both sides of the two rounding accounts, so it has no sign, which is
        // why a leading minus is cut from the expected value: -0.02 is looked for as 0.02.
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select round(SUM(DEBIT) - SUM(CREDIT), 2), SUM(CASE WHEN "
                                                  "ACCOUNTID in (%1, %2) THEN DEBIT + CREDIT ELSE 0 END) "
                                                  "from ENTRIES where BATCHID = ")
                                           .arg(roundRevenue)
                                           .arg(roundCost) +
                                       batch),
                  QStringList{QStringLiteral("0|") +
                              (rounding.startsWith(QLatin1Char('-')) ? rounding.mid(1) : rounding)})
            << r.Name;
    }
}

TEST_P(InvoiceSaveTest, InvoicesSavedAtOnceAllCount)
{
    // A company folder's memory database is the process's: two workstations in one test program
    // would share their working copies. On a server each connection has its own.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP()
            << "working copies of two workstations need two connections with their own memory tables";
    // The counter is compared with its value at the start, because the invoice numbers here are
    // typed and need not agree with it.
    const int start = Counter().toInt();
    // The engine, the ids and the context are copied to local names, so the workers use those and
    // no members of the fixture. This is also why NewWorking has a static form that takes the
    // connection and all ids.
    TEngineCompany* engine = company.get();
    const int partner = customer, account = sales, currency = eur, article = service, tax = vat;
    const TInvoiceSaveContext shared = context;
    // One count per worker. Each worker changes just its own entry, so the two need no lock
    // between them, and the number of the worker within the invoice number keeps the numbers
    // apart.
    int made[2] = {0, 0};
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [engine](TDatabase& db) { engine->Connect(db); }, 5,
        [&](TDatabase& db, int w) -> std::optional<int> {
            NewWorking(db, QStringLiteral("R%1-%2").arg(w).arg(++made[w]), partner, account, currency,
                       article, tax);
            const TInvoiceSaveResult r = SaveInvoice(db, shared);
            // A refusal is raised with its message and not passed over as a missing number, since
            // all ten invoices must be stored.
            if (!r.Saved())
                throw EDatabaseError(r.Message);
            return db.ExecuteScalar(QStringLiteral("select NR from INVOICES where ID = ?"), {r.InvoiceId})
                .toInt();
        });
    EXPECT_EQ(taken.Errors, 0);
    // Two workers with five invoices each give the row numbers 1 to 10. A number given twice or
    // left out would show here, and the counter must have moved by the same ten.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(Counter().toInt(), start + 10);
    // Each has its own transaction number.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select NR from BATCHES where MODULEID = 'M' order by NR")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                           QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                           QStringLiteral("9"), QStringLiteral("10")}));
}

// Two workstations are shown the same proposed number. The first stores it; the second is stored
// under the series' next free number and told so, also when numbers typed ahead of the counter hold
// the next ones. A proposed number nobody took is kept; a typed number that is taken is refused.
TEST_P(InvoiceSaveTest, AProposedNumberTakenMeanwhileIsTakenAfresh)
{
    TDatabase other;
    company->Connect(other);
    // Sets the series to a known start, so that the numbers below can be followed: 60 is proposed,
    // 62 is typed ahead of the counter, 61 stays free.
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("60"));
    // Looks at the next number without taking it. The counter moves when an invoice is stored, so
    // a second workstation would be shown 60 as well.
    const QString proposed = PeekInvoiceNumbers(Db(), 1, {}).BillNr;
    ASSERT_EQ(proposed, QStringLiteral("60"));
    // The other workstation stores the proposal, then an invoice with the typed number 62.
    TInvoiceSaveContext otherContext = context;
    // Tells the save that the number came from the program. When the invoice still has that same
    // number and it is taken, a new one may be chosen; without this, or with a different number,
    // the number counts as typed by the user.
    otherContext.ProposedNumber = proposed;
    NewWorking(other, proposed, customer, sales, eur, service, vat);
    ASSERT_TRUE(SaveInvoice(other, otherContext).Saved());
    otherContext.ProposedNumber.clear();
    NewWorking(other, QStringLiteral("62"), customer, sales, eur, service, vat);
    ASSERT_TRUE(SaveInvoice(other, otherContext).Saved());
    // The two saves moved the counter from 60 to 62, but 62 itself is already in use as a typed
    // number. The next save has to notice this and go on to 63.
    EXPECT_EQ(Counter(), QStringLiteral("62"));

    // This workstation's save, with its n-th write failing until it completes: each failure leaves
    // the books and the counter as they were.
    context.ProposedNumber = proposed;
    NewWorking(proposed);
    const QStringList before = Books();
    TInvoiceSaveResult r;
    for (int n = 1;; ++n) {
        // Taking a new number adds writes to the save, for the counter and for the places that
        // hold the number. Failing each write in turn checks that they are undone together with
        // the invoice.
        TDatabase::FailNthWriteForTests(n);
        r = SaveInvoice(Db(), context);
        TDatabase::FailNthWriteForTests(0);
        if (r.Saved())
            break;
        ASSERT_LT(n, 80) << r.Message.toStdString();
        EXPECT_EQ(Books(), before) << "write " << n;
    }
    EXPECT_EQ(r.NumberInfo, QStringLiteral("The invoice number 60 was taken by another document meanwhile. "
                                           "The invoice was saved with the number 63"));
    // The new number has to reach the invoice, the open item and the batch, and the reference
    // number is made from it again: 3 × 7 + 6 × 3 = 39, 1 is missing to 40, hence 631. A reference
    // made before the change would still belong to 60.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select i.BILLNR, i.REFERENCENR, p.BILLNR, b.DOCUMENT from INVOICES i "
                                  "join PAID p on p.INVOICEID = i.ID join BATCHES b on b.ID = i.BATCHID "
                                  "where i.ID = ?"),
                   {r.InvoiceId}),
        QStringList{QStringLiteral("63|631|63|63")});
    EXPECT_EQ(Counter(), QStringLiteral("64"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select BILLNR from memory.MINVOICES")).toString(),
              QStringLiteral("63"));

    // A proposal nobody took is kept, though the counter has moved past it.
    NewWorking(QStringLiteral("61"));
    // The counter stands at 64, but nobody has stored 61. Being behind the counter is no reason to
    // change the number; only a number in use is replaced.
    context.ProposedNumber = QStringLiteral("61");
    r = SaveInvoice(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_TRUE(r.NumberInfo.isEmpty());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select BILLNR from INVOICES where ID = ?"), {r.InvoiceId}),
              QVariant(QStringLiteral("61")));
    // A typed number is the user's: taken, it is refused.
    NewWorking(QStringLiteral("63"));
    // The invoice carries 63 while the proposal was 65, so the user has typed over it. The save
    // must not change a number the user chose, and refuses it.
    context.ProposedNumber = QStringLiteral("65");
    EXPECT_EQ(SaveInvoice(Db(), context).Message, QLatin1String(InvoiceSaveText::DuplicateNumber));
    other.Close();
}

// Two workstations making invoices at once, each saving the number its series proposed: every
// invoice is stored, under distinct numbers of the series.
TEST_P(InvoiceSaveTest, InvoicesProposedTheSameNumberAtOnceAreAllStored)
{
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP()
            << "working copies of two workstations need two connections with their own memory tables";
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("100"));
    TEngineCompany* engine = company.get();
    const int partner = customer, account = sales, currency = eur, article = service, tax = vat;
    const TInvoiceSaveContext shared = context;
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [engine](TDatabase& db) { engine->Connect(db); }, 5,
        [&](TDatabase& db, int) -> std::optional<int> {
            TInvoiceSaveContext own = shared;
            // Each worker looks up its own proposal before it saves. Both can see the same number
            // at that moment, and the one that comes second must be given the next free one by the
            // save.
            own.ProposedNumber = PeekInvoiceNumbers(db, 1, {}).BillNr;
            NewWorking(db, own.ProposedNumber, partner, account, currency, article, tax);
            const TInvoiceSaveResult r = SaveInvoice(db, own);
            if (!r.Saved())
                throw EDatabaseError(r.Message);
            return db.ExecuteScalar(QStringLiteral("select BILLNR from INVOICES where ID = ?"), {r.InvoiceId})
                .toInt();
        });
    EXPECT_EQ(taken.Errors, 0);
    std::vector<int> expected;
    // Expects 100 to 109 without a gap: a proposal that was lost to the other worker may not use
    // up a number of its own.
    for (int k = 100; k < 110; ++k)
        expected.push_back(k);
    EXPECT_EQ(taken.Numbers, expected);
    EXPECT_EQ(Counter(), QStringLiteral("110"));
}

// Every text of the header and the lines goes into its stored column whole: at the column's size it
// is stored, one character more or a NUL is refused naming the field, and nothing is written.
TEST_P(InvoiceSaveTest, TextsAreStoredWholeOrRefusedNamingTheField)
{
    const bool server = GetParam() == TCompanyEngine::Server;
    struct Case {
        const char* Table;   // the working table
        const char* Column;  // its column
        int Length;          // a text of this many characters; 0: "ab", NUL, "cd"
        const char* Refusal; // nullptr: stored whole
    };
    // The lengths come in pairs around the size of the column, such as 16 and 17 for BILLNR. The
    // working tables accept the longer text, which lets the save refuse it with the field's name
    // instead of cutting it.
    const Case cases[] = {
        {"MINVOICES", "BILLNR", 16, nullptr},
        {"MINVOICES", "BILLNR", 17, "Invoice No. can hold at most 16 characters"},
        {"MINVOICES", "BILLNR", 0, "Invoice No. cannot hold a NUL character"},
        {"MINVOICES", "SOURCEDOCNR", 20, nullptr},
        {"MINVOICES", "SOURCEDOCNR", 21, "Credited Invoice No. can hold at most 20 characters"},
        {"MINVOICES", "CODE", 8, nullptr},
        {"MINVOICES", "CODE", 9, "Code can hold at most 8 characters"},
        {"MINVOICES", "USERNAME", 30, nullptr},
        {"MINVOICES", "USERNAME", 31, "User can hold at most 30 characters"},
        {"MINVOICES", "ADDRESS", 500, nullptr},
        {"MINVOICES", "ADDRESS", 0, "Address cannot hold a NUL character"},
        {"MINVOICES", "COMMENT1MEMO", 0, "Comment cannot hold a NUL character"},
        {"MINVOICEDETAILS", "description", 100, nullptr},
        {"MINVOICEDETAILS", "description", 101, "Line 1, Description can hold at most 100 characters"},
        {"MINVOICEDETAILS", "description", 120, "Line 1, Description can hold at most 100 characters"},
        {"MINVOICEDETAILS", "description", 0, "Line 1, Description cannot hold a NUL character"},
    };
    int made = 0;
    for (const Case& c : cases) {
        const QString name =
            QStringLiteral("%1.%2 of %3").arg(QLatin1String(c.Table), QLatin1String(c.Column)).arg(c.Length);
        SCOPED_TRACE(name.toStdString());
        NewWorking(QStringLiteral("T-%1").arg(++made));
        const bool onLine = QLatin1String(c.Table) == QLatin1String("MINVOICEDETAILS");
        // Read before the save, since a refusal of the line's text has to point to this key.
        const int lineKey =
            Db().ExecuteScalar(QStringLiteral("select AUTOINC from memory.MINVOICEDETAILS")).toInt();
        // A text of its own length, unlike any other row's.
        const QString text =
            c.Length == 0 ? QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")
                          : (QString::number(made) + QString(c.Length, QLatin1Char('x'))).left(c.Length);
        try {
            Db().Execute(QStringLiteral("update memory.%1 set %2 = ?")
                             .arg(QLatin1String(c.Table), QLatin1String(c.Column)),
                         {text});
        } catch (const Exception& e) {
            // The server's working tables are the server's: a NUL is refused on its way there,
            // never cut.
            if (c.Length == 0 && server) {
                // On the server the text is already refused when it is sent to the working table,
                // so there is nothing left to save and the case is done.
                EXPECT_TRUE(e.Message().contains(QLatin1String("NUL"))) << e.Message().toStdString();
                continue;
            }
            // For all other texts the working table has to take the value. An error here would
            // mean that the user gets a database message and not the one of the save.
            ADD_FAILURE() << "the working table refused it: " << e.Message().toStdString();
            continue;
        }
        const QStringList before = Books();
        const TInvoiceSaveResult r = SaveInvoice(Db(), context);
        if (!c.Refusal) {
            ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
            EXPECT_EQ(Db().ExecuteScalar(
                              QStringLiteral("select %1 from %2 where %3 = ?")
                                  .arg(QLatin1String(c.Column),
                                       onLine ? QStringLiteral("INVOICEDETAILS") : QStringLiteral("INVOICES"),
                                       onLine ? QStringLiteral("INVOICEID") : QStringLiteral("ID")),
                              {r.InvoiceId})
                          .toString(),
                      text);
            continue;
        }
        EXPECT_EQ(r.End, TInvoiceSaveEnd::Aborted);
        EXPECT_EQ(r.Message, QLatin1String(c.Refusal));
        EXPECT_EQ(r.LineKey, onLine ? lineKey : 0);
        EXPECT_EQ(Books(), before);
    }
}

// An invoice moved by its date into another financial year takes that year's next row number when
// another invoice of the year holds its own; its invoice number, held there, is refused.
TEST_P(InvoiceSaveTest, AnInvoiceMovedIntoAnotherYearKeepsNoNumberOfThatYear)
{
    // The company starts with 2014 alone, so the second year has to exist before an invoice can be
    // dated in it.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    const int moved = SavedInvoice(QStringLiteral("Y-1"));
    NewWorking(QStringLiteral("Y-2"));
    Db().Execute(
        QStringLiteral("update memory.MINVOICES set DOCDATE = '2015-02-01', TRANSDATE = '2015-02-01'"));
    const TInvoiceSaveResult next = SaveInvoice(Db(), context);
    ASSERT_TRUE(next.Saved()) << next.Message.toStdString();
    const auto nr = [this](int id) {
        return Db().ExecuteScalar(QStringLiteral("select NR from INVOICES where ID = ?"), {id}).toInt();
    };
    // Both invoices have row number 1, each in its own year. This is the clash the move below
    // needs: the moved invoice brings its 1 into a year where 1 is taken.
    ASSERT_EQ(nr(moved), 1);
    ASSERT_EQ(nr(next.InvoiceId), 1);

    EditWorking(moved);
    Db().Execute(
        QStringLiteral("update memory.MINVOICES set DOCDATE = '2015-03-01', TRANSDATE = '2015-03-01'"));
    const TInvoiceSaveResult r = SaveInvoice(Db(), context);
    ASSERT_TRUE(r.Saved()) << r.Message.toStdString();
    EXPECT_EQ(nr(moved), 2);
    // The working copy must have the new row number as well. If it kept 1, another save from it
    // would start from a number the invoice no longer has.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select NR from memory.MINVOICES")).toInt(), 2);
    TEditLocks(&Db()).Release(QLatin1String(LockKind::Invoice), moved, context.User);
    // Back into 2014, where nobody holds 2: it keeps it.
    EditWorking(moved);
    // The number is changed only when it clashes. In 2014 nobody holds 2, so the invoice keeps it
    // and does not return to its former 1.
    Db().Execute(
        QStringLiteral("update memory.MINVOICES set DOCDATE = '2014-06-01', TRANSDATE = '2014-06-01'"));
    ASSERT_TRUE(SaveInvoice(Db(), context).Saved());
    EXPECT_EQ(nr(moved), 2);
    TEditLocks(&Db()).Release(QLatin1String(LockKind::Invoice), moved, context.User);
    // Its number held in 2015 by the other invoice: refused.
    EditWorking(moved);
    // Unlike the row number, the invoice number is not replaced when the other year already has
    // it: it is the user's number, so the save is refused.
    Db().Execute(QStringLiteral("update memory.MINVOICES set BILLNR = 'Y-2', DOCDATE = '2015-03-01', "
                                "TRANSDATE = '2015-03-01'"));
    EXPECT_EQ(SaveInvoice(Db(), context).Message, QLatin1String(InvoiceSaveText::DuplicateNumber));
}

// ---------------------------------------------------------------- Delete

const TDateTime InvoiceDeleteNow = EncodeDate(2014, 5, 6) + EncodeTime(12, 0, 0, 0);

// Takes over the save fixture, as an invoice must be stored before it can be deleted, and adds a
// request with a fixed clock, locks of a chosen age and a wider snapshot. The tests of the save
// suite are not repeated by the derivation.
class InvoiceDeleteTest : public InvoiceSaveTest {
protected:
    TInvoiceDeleteRequest Request(int id)
    {
        TInvoiceDeleteRequest request;
        // The id decides which invoice is deleted, and the number is there for the messages. The
        // case of a missing invoice changes the id alone and still expects A-1 in the text.
        request.InvoiceId = id;
        request.Number = QStringLiteral("A-1");
        // A clock that stands still at noon. The age of a lock then depends only on what LockBy
        // writes, and the limit between 44 and 45 seconds can be tested exactly.
        request.Clock = [] { return QDateTime(DateToQDate(InvoiceDeleteNow), QTime(12, 0), Qt::UTC); };
        return request;
    }
    // Writes another user's lock that was last renewed so many seconds before the fixed clock. The
    // seconds go into EncodeTime as the seconds of one minute, so the value has to stay below 60.
    void LockBy(int id, const QString& user, int secondsAgo)
    {
        Db().Execute(QStringLiteral(
                         "insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values ('INVOICE', ?, ?, ?)"),
                     {id, user, TEditLocks::StoredTime(InvoiceDeleteNow - EncodeTime(0, 0, secondsAgo, 0))});
    }
    // Books with the locks and the batches added, because a deletion touches those too. A refusal
    // must leave the other user's lock in place.
    QStringList All()
    {
        QStringList out = Books();
        out << TableAsText(Db(), QStringLiteral("INUSE"), QStringLiteral("ARVE_ID"))
            << TableAsText(Db(), QStringLiteral("BATCHES"));
        return out;
    }
    // Answers yes to whatever the deletion asks, for the tests in which it should go through.
    static bool Yes(const TInvoiceDeleteQuestion&) { return true; }
    // The batch is known only through the invoice row, so it has to be read before the deletion;
    // afterwards nothing leads to it.
    int Batch(int invoice)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select BATCHID from INVOICES where ID = ?"), {invoice})
            .toInt();
    }
};

// The derived class is a suite of its own for the test library and needs its own list of engines;
// the one given for the save tests does not cover it.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceDeleteTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// All cases use the same stored invoice. Each one sets up an obstacle, tries the deletion,
// compares the tables and removes the obstacle again, so that at the end the invoice can really be
// deleted.
TEST_P(InvoiceDeleteTest, EachRefusalLeavesTheInvoiceAsItWas)
{
    const int id = SavedInvoice();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).toInt();
    struct Case {
        const char* Name;
        std::function<void(TInvoiceDeleteRequest&)> Make;
        // Takes back what Make wrote to the tables. Without it the next case would meet the
        // earlier obstacle as well and could be refused for the wrong reason.
        std::function<void()> Undo;
        TInvoiceDeleteOutcome Outcome;
        QString Message;
    };
    const Case cases[] = {
        {"no right", [](TInvoiceDeleteRequest& r) { r.DeleteRight = QStringLiteral("-"); }, [] {},
         TInvoiceDeleteOutcome::Refused, QLatin1String(InvoiceDeleteText::NoRight)},
        {"archived year",
         [&](TInvoiceDeleteRequest&) {
             // A financial year counts as archived as soon as TRANSACTIONID has a value, and its
             // invoices may then not be deleted.
             Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = 5"));
         },
         [&] { Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = NULL")); },
         TInvoiceDeleteOutcome::Refused, QLatin1String(InvoiceDeleteText::Archived)},
        {"gone", [](TInvoiceDeleteRequest& r) { r.InvoiceId += 1000; }, [] {}, TInvoiceDeleteOutcome::Gone,
         QStringLiteral("Document A-1 has been deleted by another user. Editing is impossible")},
        {"a bank payment",
         [&](TInvoiceDeleteRequest&) {
             Db().Execute(
                 QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID) "
                                "values (1, ?, 40, 'I', ?)"),
                 {paidId, id});
             Db().Execute(QStringLiteral("update PAID set PAID = 40 where ID = ?"), {paidId});
         },
         [&] {
             Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
             Db().Execute(QStringLiteral("update PAID set PAID = 0"));
         },
         TInvoiceDeleteOutcome::Refused, QLatin1String(InvoiceDeleteText::Paid)},
        {"a refund, paid below zero",
         [&](TInvoiceDeleteRequest&) {
             // The payment row names no invoice and has a different module, so only PAIDID ties it
             // to the open item. With -10 the paid amount is also below zero; a test for more than
             // zero, or a search by the invoice's id, would miss it.
             Db().Execute(
                 QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID) "
                                "values (2, ?, -10, 'B', 0)"),
                 {paidId});
             Db().Execute(QStringLiteral("update PAID set PAID = -10 where ID = ?"), {paidId});
         },
         [&] {
             Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
             Db().Execute(QStringLiteral("update PAID set PAID = 0"));
         },
         TInvoiceDeleteOutcome::Refused, QLatin1String(InvoiceDeleteText::Paid)},
        {"locked 30 seconds ago", [&](TInvoiceDeleteRequest&) { LockBy(id, QStringLiteral("bert"), 30); },
         [&] { Db().Execute(QStringLiteral("delete from INUSE")); }, TInvoiceDeleteOutcome::Refused,
         QStringLiteral(
             "Another user (bert) is currently editing selected document. Deletion is impossible")},
        {"locked 44 seconds ago", [&](TInvoiceDeleteRequest&) { LockBy(id, QStringLiteral("bert"), 44); },
         [&] { Db().Execute(QStringLiteral("delete from INUSE")); }, TInvoiceDeleteOutcome::Refused,
         QStringLiteral(
             "Another user (bert) is currently editing selected document. Deletion is impossible")},
        {"cancelled", [](TInvoiceDeleteRequest&) {}, [] {}, TInvoiceDeleteOutcome::Declined, QString()},
    };
    for (const Case& c : cases) {
        TInvoiceDeleteRequest request = Request(id);
        c.Make(request);
        // Taken after Make, so that the obstacle itself is part of the state that must not change.
        const QStringList before = All();
        // The question is answered with no only in the case that expects Declined. The others
        // answer yes, so their refusal comes from the check and not from the answer.
        const bool cancel = c.Outcome == TInvoiceDeleteOutcome::Declined;
        const TInvoiceDeleteResult r =
            DeleteInvoice(Db(), request, [cancel](const TInvoiceDeleteQuestion&) { return !cancel; });
        EXPECT_EQ(r.Outcome, c.Outcome) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
        EXPECT_EQ(All(), before) << c.Name;
        c.Undo();
    }
    // A lock abandoned 45 seconds ago goes with the invoice.
    LockBy(id, QStringLiteral("bert"), 45);
    const TInvoiceDeleteResult r = DeleteInvoice(Db(), Request(id), Yes);
    EXPECT_EQ(r.Outcome, TInvoiceDeleteOutcome::Deleted);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INUSE")).toInt(), 0);
}

// A paid tax obligation in PAID2 whose id equals the invoice's open item is no payment of the
// invoice: the unpaid invoice is deleted, the obligation's payment stays.
TEST_P(InvoiceDeleteTest, APaymentOfATaxObligationWithTheOpenItemsIdIsNoPaymentOfTheInvoice)
{
    const int id = SavedInvoice();
    const int paidId =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID where INVOICEID = ?"), {id}).toInt();
    // The obligation gets the id of the open item on purpose. PAIDID alone is then ambiguous, and
    // only the module T of the payment tells that it belongs to PAID2.
    Db().Execute(QStringLiteral("insert into PAID2 (ID, TOTALSUM, PAID, MODULE) values (?, 50, 50, 'T')"),
                 {paidId});
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, MODULEID, INVOICEID) "
                                "values (1, ?, 50, 'T', 0)"),
                 {paidId});
    const TInvoiceDeleteResult r = DeleteInvoice(Db(), Request(id), Yes);
    EXPECT_EQ(r.Outcome, TInvoiceDeleteOutcome::Deleted) << r.Message.toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICES where ID = ?"), {id}).toInt(),
              0);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PAID from PAID2")), QStringList{QStringLiteral("50")});
    // The payment of the obligation must still be there. A deletion that cleared payments by
    // PAIDID alone would have taken it along.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAYMENTDETAILS")).toInt(), 1);
}

TEST_P(InvoiceDeleteTest, ADeletionRemovesAllThatHangsOnTheInvoiceOrNothing)
{
    // Paid in cash only: that does not hold it back.
    NewWorking();
    // The invoice is fully paid, but by its own cash payment, and there is no payment row for it.
    // What blocks a deletion is a payment made elsewhere, not the paid amount as such.
    Db().Execute(QStringLiteral("update memory.MINVOICES set CASHPAYMENT = 120, CASHID = ?"), {cash});
    const TInvoiceSaveResult saved = SaveInvoice(Db(), context);
    ASSERT_TRUE(saved.Saved());
    const int id = saved.InvoiceId;
    // A second invoice that must come through untouched; it would show a delete whose condition is
    // too wide.
    const int other = SavedInvoice(QStringLiteral("A-2"));
    const int batch = Batch(id);
    ASSERT_GT(batch, 0);
    const QStringList before = All();
    for (int n = 1;; ++n) {
        // Fails each write of the deletion in turn, as in the save tests. The difference is that
        // DeleteInvoice passes the error on as an exception, where SaveInvoice returns a result,
        // so the loop ends on the first run that raises nothing.
        TDatabase::FailNthWriteForTests(n);
        TInvoiceDeleteResult r;
        bool raised = false;
        try {
            r = DeleteInvoice(Db(), Request(id), Yes);
        } catch (const Exception&) {
            raised = true;
        }
        TDatabase::FailNthWriteForTests(0);
        if (!raised) {
            EXPECT_EQ(r.Outcome, TInvoiceDeleteOutcome::Deleted);
            break;
        }
        ASSERT_LT(n, 20);
        EXPECT_EQ(All(), before) << "write " << n;
    }
    for (const char* sql : {"select COUNT(*) from INVOICES where ID = ?",
                            "select COUNT(*) from INVOICEDETAILS where INVOICEID = ?",
                            "select COUNT(*) from PAID where INVOICEID = ?"})
        EXPECT_EQ(Db().ExecuteScalar(QLatin1String(sql), {id}).toInt(), 0) << sql;
    // The ledger is checked through the batch id read before. Entries left without their invoice
    // would still count in the accounts.
    for (const char* sql :
         {"select COUNT(*) from BATCHES where ID = ?", "select COUNT(*) from ENTRIES where BATCHID = ?"})
        EXPECT_EQ(Db().ExecuteScalar(QLatin1String(sql), {batch}).toInt(), 0) << sql;
    // The other invoice's batch must still have its entries, so the deletion has to go by the
    // batch of the one invoice.
    EXPECT_GT(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES where BATCHID = ?"), {Batch(other)})
            .toInt(),
        0);
    // The other invoice stays whole.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICEDETAILS where INVOICEID = ?"), {other})
            .toInt(),
        1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PAID where INVOICEID = ?"), {other}).toInt(),
        1);
}

} // namespace
