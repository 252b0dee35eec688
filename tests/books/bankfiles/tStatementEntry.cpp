// A bank statement entry below its editor: the totals and MATCHVALUE, the
// amount checks, the open items it may settle (one fixture, both engines), and
// storing its settlement and account lines with their splits: a failed write, a
// second workstation and two at once.

#include "app/uData.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uStatementEntry.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uStoredDate.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QDate>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// These checks pass plain numbers and strings to the rule functions, so they need no company or
// database and run once, not once per engine.
TEST(StatementEntryRules, TotalsAndMatchValue)
{
    // Type is 0 for a customer and 1 for a vendor. Entry carries the bank's sign, negative for
    // money paid out, while Other and This are positive sums even for a vendor. Partner says
    // whether one is chosen; without one an entry with nothing left over still does not match.
    struct Case {
        const char* Name;
        int Type;
        double Entry;
        double Other; // the stored sum of the other part
        double This;
        bool Partner;
        double Difference;
        int Match;
    };
    // The difference is the settled sum, negated for a vendor, minus the entry. A customer at
    // 99.99 of 100 gives 99.99 - 100 = -0.01, a vendor at 100.01 of -100 gives -100.01 + 100 =
    // -0.01, and a fee of -2.50 with 2 on its line gives -2 + 2.5 = 0.5. The 0.004 in the stored
    // 40.004 must not show up, while a remaining -0.005 is kept as it is and prevents a match.
    const Case cases[] = {
        {"customer 100 of 100", 0, 100, 0, 100, true, 0, 1},
        {"vendor -100 by 100 of bills", 1, -100, 0, 100, true, 0, 1},
        {"customer a cent short", 0, 100, 0, 99.99, true, -0.01, 0},
        {"vendor a cent over", 1, -100, 0, 100.01, true, -0.01, 0},
        {"split over both parts", 0, 100, 40.004, 60, true, 0, 1},
        {"no partner", 0, 100, 0, 100, false, 0, 0},
        {"half a cent left counts as a cent", 0, 100, 0, 99.995, true, -0.005, 0},
        {"a fee fully on its line", 1, -2.5, 0, 2.5, true, 0, 1},
        {"a fee with a difference", 1, -2.5, 0, 2, true, 0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TEntryTotals t = EntryTotals(c.Type, c.Entry, c.Other, c.This);
        // Values such as 99.995 have no exact binary form, so the difference is compared within a
        // tolerance far below half a cent.
        EXPECT_NEAR(t.Difference, c.Difference, 1e-9);
        EXPECT_EQ(EntryMatchValue(c.Partner, t.Difference), c.Match);
    }
    // NaN compares false with everything, so a rule that only looked for a difference that is too
    // large would take it for a match. The result has to be 0.
    EXPECT_EQ(EntryMatchValue(true, std::numeric_limits<double>::quiet_NaN()), 0);

    // Either code is enough to make a fee: TT in the first argument with the second empty, or FEES
    // in the second with the first empty.
    EXPECT_TRUE(IsBankFee("TT", ""));
    EXPECT_TRUE(IsBankFee("", "FEES"));
    EXPECT_FALSE(IsBankFee("MK", "ESCT"));
    EXPECT_TRUE(IsBankInterest("I", "", ""));
    EXPECT_TRUE(IsBankInterest("", "MCOP", "INTR"));
    EXPECT_FALSE(IsBankInterest("", "RCDT", "INTR"));

    // The type an entry opens with: stored, else by the sign, and for 0 the one
    // shown before.
    EXPECT_EQ(EntryPartnerType(QVariant(1), 50, 0), 1);
    // A stored value other than 0 or 1 is not treated as missing. Here both the negative sign and
    // the type shown before would give 1, yet the result is 0.
    EXPECT_EQ(EntryPartnerType(QVariant(7), -50, 1), 0);
    EXPECT_EQ(EntryPartnerType(QVariant(), 50, 1), 0);
    EXPECT_EQ(EntryPartnerType(QVariant(), -50, 0), 1);
    EXPECT_EQ(EntryPartnerType(QVariant(), 0, 1), 1);
}

TEST(StatementEntryRules, AmountAndPrepaymentChecks)
{
    using namespace StatementEntryText;
    // Refusals holds the expected messages in the order the function returns them, and an empty
    // list means the amount is accepted.
    struct Amount {
        double Open;
        double Typed;
        QStringList Refusals;
    };
    // The typed amount has to have the sign of the open amount and may not exceed it, both judged
    // in whole cents. 50 typed against -30 breaks both rules and gives two messages. An open 0.004
    // counts as 0, so typing 1 is only too large. -0.004 counts as 0 and passes, 100.004 counts as
    // 100.00, and 100.005 is already a cent over.
    const Amount amounts[] = {
        {-30, 50, {AmountPositive, AmountTooLarge}},
        {0.004, 1, {AmountTooLarge}},
        {100, -1, {AmountNegative}},
        {100, -0.004, {}},
        {100, 100, {}},
        {100, 100.004, {}},
        {100, 100.005, {AmountTooLarge}},
        {100, 0, {}},
        {100, std::numeric_limits<double>::quiet_NaN(), {}},
    };
    for (const Amount& a : amounts) {
        SCOPED_TRACE(testing::Message() << a.Open << " / " << a.Typed);
        EXPECT_EQ(SettlementAmountRefusals(a.Open, a.Typed), a.Refusals);
    }

    struct Prepayment {
        int Type;
        double Entry;
        double Amount;
        const char* Refusal;
    };
    // The sign wanted depends on whether the entry runs in its type's usual direction, money in
    // for a customer and money out for a vendor. If it does, the prepayment may not be negative;
    // if it runs the other way, as a customer entry of -100 does, the prepayment may not be
    // positive. An entry of 0 accepts -10. An amount of -0.004 rounds to nothing, but -0.005
    // counts as a negative cent.
    const Prepayment prepayments[] = {
        {0, 100, -10, PrepaymentNegative},
        {1, -100, 10, nullptr},
        {1, -100, -10, PrepaymentNegative},
        {1, 100, 10, PrepaymentPositive},
        {0, -100, 10, PrepaymentPositive},
        {0, -100, -10, nullptr},
        {0, 0, -10, nullptr},
        {0, 100, -0.004, nullptr},
        {0, 100, -0.005, PrepaymentNegative},
    };
    for (const Prepayment& p : prepayments) {
        SCOPED_TRACE(testing::Message() << p.Type << " / " << p.Entry << " / " << p.Amount);
        const char* refusal = PrepaymentRefusal(p.Type, p.Entry, p.Amount);
        // Both sides go through QString because comparing two const char pointers would compare
        // addresses. A null pointer becomes a null QString, so no refusal equals no refusal.
        EXPECT_EQ(QString::fromLatin1(refusal), QString::fromLatin1(p.Refusal));
    }

    struct Line {
        double Quantity, Price;
        double StoredQuantity, StoredPrice, Summa;
    };
    // The quantity is stored with three decimals and the price with two, but the sum uses the
    // quantity rounded to two: 2.345 becomes 2.35 and gives 23.50, not 23.45, and 2.3444 becomes
    // 2.34 and gives 23.40. The price is rounded before multiplying, so 3 x 33.333 is 3 x 33.33 =
    // 99.99 and not 100.00.
    const Line lines[] = {
        {2.345, 10.00, 2.345, 10, 23.50}, {2.3444, 10, 2.344, 10, 23.40},
        {1, 0.005, 1, 0.01, 0.01},        {1, 0.0049, 1, 0, 0},
        {3, 33.333, 3, 33.33, 99.99},     {-1, 12.5, -1, 12.5, -12.5},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << l.Quantity << " x " << l.Price);
        const TAccountLineAmount a = AccountLineAmount(l.Quantity, l.Price);
        EXPECT_DOUBLE_EQ(a.Quantity, l.StoredQuantity);
        EXPECT_DOUBLE_EQ(a.Price, l.StoredPrice);
        EXPECT_DOUBLE_EQ(a.Summa, l.Summa);
    }

    // The split dialogs' amounts for a line of 50.00.
    struct Split {
        double Entry;
        int Type;
        double Project, CostCentre;
    };
    // For an entry other than 0 the type alone decides the signs: a customer line gives the
    // project 50 and the cost centre -50, a vendor line the reverse, whichever sign the entry has.
    // An entry of 0 gives -50 for both registers and both types.
    for (const Split& s : {Split{100, 0, 50, -50}, Split{100, 1, -50, 50}, Split{-100, 0, 50, -50},
                           Split{-100, 1, -50, 50}, Split{0, 0, -50, -50}, Split{0, 1, -50, -50}}) {
        SCOPED_TRACE(testing::Message() << s.Entry << " / " << s.Type);
        EXPECT_EQ(SplitDialogAmount(s.Entry, s.Type, true, 50), s.Project);
        EXPECT_EQ(SplitDialogAmount(s.Entry, s.Type, false, 50), s.CostCentre);
    }
}

// The text has to be a valid ISO date. QDate does not throw on a bad one but returns an invalid
// date whose year, month and day are all 0, and that would go on to EncodeDate.
TDateTime StatementDay(const char* iso)
{
    const QDate d = QDate::fromString(QLatin1String(iso), Qt::ISODate);
    return EncodeDate(d.year(), d.month(), d.day());
}

// A customer, two vendors and two tax collectors with open items of every kind,
// a payment order and a worklist of three entries.
class StatementEntryTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so this one
        // has to ask before it touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        usd = Id("select ID from CURRENCIES where CODE = 'USD'");
        // Each code is built from the current number of accounts, and each insert raises that
        // number, so the five codes differ: with 40 accounts present the first is S40 and the next
        // S41. The loop runs over pointers to the fields so that account[0] writes the new id into
        // the field itself.
        for (int* account : {&bank, &taxDebt, &taxPrepaid, &expenses, &fees}) {
            const QString code = QStringLiteral("S%1").arg(Id("select count(*) from ACCOUNTS"));
            account[0] = Add("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, "
                             "ISDELETED) values (?, ?, 0, 0, 0)",
                             {code, code});
        }
        // The customer number is left empty on purpose of the account line test, which stores an
        // entry for this customer by id and expects the partner to count.
        customer = Add("insert into CONTACTS (CUSTOMERNO, Company, RelationType, "
                       "ISTAXCOLLECTOR) values ('', "
                       "'Buyer', 0, 0)");
        vendor = Add("insert into CONTACTS (CUSTOMERNO, Company, RelationType, "
                     "ISTAXCOLLECTOR) values ('V1', "
                     "'Seller', 1, 0)");
        otherVendor = Add("insert into CONTACTS (CUSTOMERNO, Company, "
                          "RelationType, ISTAXCOLLECTOR) values ('V2', "
                          "'Other seller', 1, 0)");
        // These two accounts are what makes taxDebt and taxPrepaid tax accounts, which an account
        // line may not use. The reference number is the one the tax rows of the open item list
        // show, and the payment term sets when a journal's obligation falls due.
        collector = Add("insert into CONTACTS (Company, RelationType, "
                        "ISTAXCOLLECTOR, VACCOUNTID, VPPACCOUNTID, "
                        "REFERENCENR, Paymentterm_days) values ('Board', 1, 1, ?, "
                        "?, 'RF-TAX', 15)",
                        {taxDebt, taxPrepaid});
        // A collector with no accounts set. Its zeros must not turn account 0 into a tax account,
        // or a line with no account chosen would be refused for the wrong reason.
        Add("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, "
            "VACCOUNTID, VPPACCOUNTID) values "
            "('Bare board', 1, 1, 0, 0)");
        // -140 is chosen to equal the vendor's two open bills and a prepayment: 80 + 50 + 10.
        entry = Entry(-140, "Payment to Seller");
        otherEntry = Entry(-20, "Another payment");
        customerEntry = Entry(100, "Invoice 1");
        CreateStatementEntryTables(Db());
    }
    void TearDown() override
    {
        // SetUp can end before there is a company, and Db() can only be used with one. The working
        // tables are dropped first, while the base class still has the connection open.
        if (company)
            DropStatementEntryTables(Db());
        EngineCompanyTest::TearDown();
    }

    // A query without a usable value gives 0 here, because an empty QVariant converts to 0, so a
    // failed lookup appears as id 0 and not as an error.
    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    // The id belongs to the connection's latest insert, so it is read before anything else is
    // written.
    int Add(const char* sql, const QVariantList& values = {})
    {
        Db().Execute(QLatin1String(sql), values);
        return int(Db().LastInsertId());
    }
    // The partner columns are left unset, so an entry starts without a settlement. The sign of the
    // amount tells the direction: negative for a payment out, positive for one received.
    int Entry(double amount, const char* text)
    {
        return Add("insert into BIMPORT (AMOUNT, BOOKINGDATE, CURRENCYID, "
                   "DESCRIPTION, TRXPRTRYCODE) values (?, "
                   "'2014-05-10', ?, ?, 'MK')",
                   {amount, eur, QLatin1String(text)});
    }
    // An invoice (for a customer) or a bill and its open item.
    int Document(int partner, const char* nr, const char* date, double total, double paid, int currency = 0)
    {
        const bool bill = partner != customer;
        currency = currency == 0 ? eur : currency;
        const int document =
            Add(bill ? "insert into BILLS (PARTNERID, CURRENCYID, CURRENCYRATE, "
                       "DOCDATE, REFERENCENR) values "
                       "(?, ?, "
                       "1, ?, ?)"
                     : "insert into INVOICES (PARTNERID, CURRENCYID, CURRENCYRATE, "
                       "DOCDATE, REFERENCENR) "
                       "values (?, "
                       "?, 1, ?, ?)",
                {partner, currency, QLatin1String(date), QStringLiteral("RF%1").arg(QLatin1String(nr))});
        // The deadline is the document's own date, so a list sorted by deadline follows the dates
        // the tests pass in. Just one of INVOICEID and BILLID is filled and the other is 0.
        return Add("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, "
                   "CURRENCYID, CURRENCYRATE, "
                   "PARTNERID, BILLNR, DOCDATE) values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
                   {QLatin1String(date), bill ? 0 : document, bill ? document : 0, total, paid, currency,
                    partner, QLatin1String(nr), QLatin1String(date)});
    }
    // A payment order line on an item, its amount reserved in PAID.
    void Order(int paid, double summa)
    {
        const int order = Add("insert into BPAYMENTS (DATE, DOCNO, REFERENCENR, "
                              "CURRENCYID) values ('2014-05-05', "
                              "7, 'RF-ORDER', ?)",
                              {eur});
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, "
                                    "PAIDID, SUMMA, MODULEID, INVOICEID) "
                                    "values (?, ?, ?, 'B', 0)"),
                     {order, paid, summa});
        // After this a bill of 50 with an order of 50 has 50 - 50 = 0 left by its own columns. The
        // open item list can offer it only by adding the order's amount back.
        Db().Execute(QStringLiteral("update PAID set PAID = PAID + ? where ID = ?"), {summa, paid});
    }
    // A journal transaction with 500.00 owed to the tax collector, its obligation
    // written by the journal's obligation writer.
    int JournalObligation(int batchCode, const char* date)
    {
        // Debit 500 on the expense account and credit 500 on the tax account, so the transaction
        // balances. The credit on the collector's account is what the obligation is made from.
        TJournalLine debt, cost;
        cost.AccountId = expenses;
        cost.DebitCurrency = 500;
        debt.AccountId = taxDebt;
        debt.CreditCurrency = 500;
        std::vector<TJournalLine> lines{cost, debt};
        TJournalHeader h;
        h.BatchCodeId = batchCode;
        h.Date = StatementDay(date);
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        TJournalSaveContext context;
        context.User = QStringLiteral("anna");
        context.EuroDate = EncodeDate(2011, 1, 1);
        // SaveJournal puts the new transaction's id into the header, and the query below uses it
        // to find the obligation.
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context, TaxObligationsWriter(Db(), true));
        // An ASSERT macro can only be used in a function returning void, so a failed save is
        // reported here with its messages and the lookup still runs.
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('\n')).toStdString();
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'P'"), {h.Id})
            .toInt();
    }
    // A VAT declaration's obligation, in the columns its save writes.
    int DeclarationObligation(double total, const char* date)
    {
        const int declaration = Add("insert into TAXDECLARATION (BatchID, "
                                    "STARTDATE, ENDDATE, TOTALSUM) values (0, "
                                    "'2014-04-01', '2014-04-30', ?)",
                                    {total});
        return Add("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, "
                   "CURRENCYID, ACCOUNTID, CURRENCYRATE, "
                   "BILLNR, DOCDATE, PARTNERID, DETAILID, MODULE) values (?, ?, ?, "
                   "0, ?, ?, 1, 'KMD 04', ?, ?, 0, "
                   "'D')",
                   {QLatin1String(date), declaration, total, eur, taxDebt, QLatin1String(date), collector});
    }
    // A partner of 0 asks for every partner of the type. The archive code is 0 until Items() has
    // run, so a test that expects archived obligations to be left out has to call Items() first.
    TEntryOpenItemQuery Query(int partner, int type, int entryId) const
    {
        TEntryOpenItemQuery q;
        q.PartnerId = partner;
        q.PartnerType = type;
        q.Date = StatementDay("2014-05-10");
        q.CurrencyId = eur;
        q.EntryId = entryId;
        q.ArchiveBatchCodeId = archiveCode;
        return q;
    }
    // Turns the items into text so that a failed comparison shows whole rows. The amounts are the
    // open amount before settling and the amount ticked. Ids are not part of the text, so tests
    // that care which row it is compare PaidId as well.
    static QStringList Rows(const std::vector<TEntryOpenItem>& items)
    {
        QStringList out;
        for (const TEntryOpenItem& i : items)
            out << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                       .arg(i.ModuleId, QString::number(i.OldUnpaid, 'f', 2), QString::number(i.BPaymentNr),
                            i.Description, i.PartnerName, i.ReferenceNr, i.Ok,
                            QString::number(i.Summa, 'f', 2));
        return out;
    }
    // The worklist's rows, as text.
    QStringList Snapshot(TDatabase& db)
    {
        // Sorting by ID makes two snapshots comparable. Since every column is included, a row
        // deleted and written again under a new ID counts as a change even if the rest is the
        // same. NULL and empty text look alike here.
        QStringList out;
        for (const char* sql :
             {"select * from BIMPORT order by ID", "select * from BIMPORTDETAILS order by ID",
              "select * from BIMPORTPROJECTS order by ID"})
            for (const QVariantList& row : db.ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out;
    }
    QStringList Snapshot() { return Snapshot(Db()); }

    // The vendor fixture: a plain bill, a bill in a payment order reserved in
    // full, a bill another entry settles, a bill in dollars, a later bill, the
    // entry's own stored bill, journal and declaration obligations, and one
    // posted with the archive code.
    void Items()
    {
        plainBill = Document(vendor, "B-1", "2014-05-01", 80, 0);
        orderedBill = Document(vendor, "B-2", "2014-04-20", 50, 0);
        Order(orderedBill, 50);
        takenBill = Document(vendor, "B-3", "2014-05-02", 30, 0);
        // This row belongs to the other entry, so B-3 disappears from the first entry's list but
        // stays in the other entry's own.
        Add("insert into BIMPORTDETAILS (BIMPORTID, PAIDID, MODULEID, AMOUNT, "
            "DOCUMENTID) values (?, ?, 'B', "
            "30, 0)",
            {otherEntry, takenBill});
        Document(vendor, "B-4", "2014-05-03", 40, 0, usd);
        Document(vendor, "B-5", "2014-05-20", 60, 0);
        // 25 with 5 already paid, so the list has to show 20.00 open. It belongs to the second
        // vendor and must be missing when only the first is asked for.
        ownBill = Document(otherVendor, "B-6", "2014-05-04", 25, 5);
        // The code begins with a space, and the lookup has to spell it the same way to find the
        // row.
        const int code = Id("select ID from BATCHCODES where CODE = ' PR'");
        // Any other batch code will do as the archive code. It has to be set before the obligation
        // posted with it and before the first Query().
        archiveCode = Id("select min(ID) from BATCHCODES where CODE <> ' PR'");
        journal = JournalObligation(code, "2014-04-15");
        JournalObligation(archiveCode, "2014-04-16");
        declaration = DeclarationObligation(300, "2014-05-05");
    }

    // The line's split made in the dialog: the amount in full to the register's
    // one entry.
    double SplitInFull(const TStatementAccountLine& line, bool projectMode, double amount)
    {
        TAllocationRequest r;
        r.ProjectMode = projectMode;
        r.Module = SplitModule::BankStatement;
        r.LineAmount = amount;
        r.LineQuantity = line.Quantity;
        // The key serves both as the working id and as the stored id, so shares prepared before
        // the line is saved are found again afterwards.
        r.MemoryLineId = r.StoredLineId = line.TimestampId;
        r.Date = StatementDay("2014-05-10");
        std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
        EXPECT_EQ(rows.size(), 1u);
        // The check above does not stop the function, and indexing an empty vector would be
        // undefined.
        if (rows.empty())
            return 0;
        rows[0].Percent = 100;
        rows[0].Summa = amount;
        rows[0].InUse = true;
        // The edited rows have to be written to the working table before the commit, because the
        // commit is given only the line's key and not the rows. Nothing reaches BIMPORTPROJECTS
        // until the line itself is stored.
        UpdateWorkingRows(Db(), projectMode, rows);
        CommitAllocation(Db(), projectMode, SplitModule::BankStatement, line.TimestampId);
        return amount;
    }

    int eur = 0, usd = 0, bank = 0, taxDebt = 0, taxPrepaid = 0, expenses = 0, fees = 0;
    int customer = 0, vendor = 0, otherVendor = 0, collector = 0;
    int entry = 0, otherEntry = 0, customerEntry = 0, archiveCode = 0;
    // The bills are ids in PAID while journal and declaration are ids in PAID2. The two tables
    // number their rows separately, so an id identifies an item only together with its module. All
    // of these are 0 until Items() has run.
    int plainBill = 0, orderedBill = 0, takenBill = 0, ownBill = 0, journal = 0, declaration = 0;
};

TEST_P(StatementEntryTest, OpenItemsOfAnEntry)
{
    Items();
    // The journal's obligation is due 15 days after its date.
    const QString journalDue =
        DateToStr(StoredDay(Db().ExecuteScalar("select DOCDATE from PAID2 where ID = ?", {journal})));
    const auto dated = [](const char* iso) { return DateToStr(StatementDay(iso)); };

    // Every vendor and tax collector: each item once, by deadline; the ordered
    // bill with the order's number and its amount added back; not the bill
    // another entry settles, the dollar bill, the later bill or the archived
    // obligation.
    std::vector<TEntryOpenItem> all = LoadOpenItems(Db(), Query(0, 1, entry));
    // The open amounts are 50 - 50 + 50 = 50 for the ordered bill and 25 - 5 = 20 for B-6.
    // Comparing the whole list also proves the four rows that must be absent.
    EXPECT_EQ(Rows(all),
              (QStringList{
                  "B|50.00|7|Bill No. B-2 (" + dated("2014-04-20") + ")|Seller|RFB-2|-|0.00",
                  "B|80.00|0|Bill No. B-1 (" + dated("2014-05-01") + ")|Seller|RFB-1|-|0.00",
                  "B|20.00|0|Bill No. B-6 (" + dated("2014-05-04") + ")|Other seller|RFB-6|-|0.00",
                  "T|300.00|0|KMD 04 (" + dated("2014-05-05") + ")|Board|RF-TAX|-|0.00",
                  "T|500.00|0|" +
                      Db().ExecuteScalar("select BILLNR from PAID2 where ID = ?", {journal}).toString() +
                      " (" + journalDue + ")|Board|RF-TAX|-|0.00",
              }));
    // The list is the memory table the matching searches.
    EXPECT_EQ(Rows(ReadOpenItemList(Db())), Rows(all));
    // The ordered bill may be listed only under its order. A second row without an order would
    // offer the same 50.00 twice.
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from memory.TEMP_BIMPORT where "
                                 "BPAYMENTID = 0 and PAIDID = ?",
                                 {orderedBill})
                  .toInt(),
              0);

    // One vendor: its bills only. The tax collector: its obligations. The other
    // entry sees its own settled bill.
    EXPECT_EQ(Rows(ListEntryOpenItems(Db(), Query(vendor, 1, entry))).size(), 2);
    const std::vector<TEntryOpenItem> tax = ListEntryOpenItems(Db(), Query(collector, 1, entry));
    // The rows are indexed next, so a wrong count has to end the test here.
    ASSERT_EQ(tax.size(), 2u);
    EXPECT_EQ(tax[0].PaidId, declaration);
    EXPECT_EQ(tax[1].PaidId, journal);
    EXPECT_TRUE(tax[0].TaxEntry);
    bool seen = false;
    for (const TEntryOpenItem& i : ListEntryOpenItems(Db(), Query(vendor, 1, otherEntry)))
        seen = seen || i.PaidId == takenBill;
    EXPECT_TRUE(seen);
    // A tax row of another entry does not hide a bill whose open item has the
    // same id.
    Db().Execute("update BIMPORTDETAILS set MODULEID = 'T', PAIDID = ? where "
                 "BIMPORTID = ?",
                 {plainBill, otherEntry});
    // Three, because the changed row works both ways: B-3 is no longer taken by the other entry
    // and comes back beside B-1 and B-2, and B-1 stays because the row now names a tax item that
    // merely has the same number.
    EXPECT_EQ(ListEntryOpenItems(Db(), Query(vendor, 1, entry)).size(), 3u);

    // A customer: its invoice, once, and a prepayment; not an invoice in another
    // currency.
    const int invoice = Document(customer, "I-1", "2014-05-02", 100, 0);
    Document(customer, "I-2", "2014-05-02", 70, 0, usd);
    const std::vector<TEntryOpenItem> sales = ListEntryOpenItems(Db(), Query(customer, 0, customerEntry));
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0].PaidId, invoice);
    EXPECT_EQ(sales[0].ModuleId, "I");
    EXPECT_EQ(sales[0].Description, "Invoice No. I-1 (" + dated("2014-05-02") + ")");

    // The entry's stored settlement comes back ticked, with its prepayment.
    Add("insert into BIMPORTDETAILS (BIMPORTID, PAIDID, MODULEID, AMOUNT, "
        "DOCUMENTID, BPAYMENTID) values (?, "
        "?, 'B', "
        "50, ?, ?)",
        {entry, orderedBill, all[0].InvoiceId, all[0].BPaymentId});
    // Taken before the prepayment is inserted, since that insert would replace the last id.
    const int stored = int(Db().LastInsertId());
    Add("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, WDESC) values "
        "(?, 'E', 10, 'Ahead')",
        {entry});
    // The items are changed in place, and the prepayment, which is no open item, comes back as the
    // return value.
    const TEntryPrepayment prepayment = RestoreSettlement(Db(), entry, all);
    EXPECT_EQ(prepayment.Amount, 10);
    EXPECT_EQ(prepayment.Description, "Ahead");
    EXPECT_EQ(all[0].Ok, "X");
    EXPECT_EQ(all[0].Summa, 50);
    // 50 open less 50 settled leaves 0, while OldUnpaid keeps the 50 that Rows() prints.
    EXPECT_EQ(all[0].Unpaid, 0);
    EXPECT_EQ(all[0].BImportDetailId, stored);
    // The memory table has to carry the ticks too. It still holds the five rows of the first load,
    // so the ListEntryOpenItems calls in between have not replaced them.
    EXPECT_EQ(Rows(ReadOpenItemList(Db())), Rows(all));
    // An entry with no stored prepayment gets the default description.
    EXPECT_EQ(RestoreSettlement(Db(), customerEntry, all).Description, "Prepayment");
}

TEST_P(StatementEntryTest, StoringTheSettlement)
{
    Items();
    std::vector<TEntryOpenItem> items = LoadOpenItems(Db(), Query(vendor, 1, entry));
    ASSERT_EQ(items.size(), 2u);
    // Ticks both bills in full, as the editor would: the amount settled is the whole open amount
    // and nothing is left.
    for (TEntryOpenItem& i : items) {
        i.Summa = i.OldUnpaid;
        i.Unpaid = 0;
        i.Ok = QStringLiteral("X");
    }
    TEntryDebtsStore store{entry, 1, vendor, items, 10, QStringLiteral("Ahead")};

    // Without a partner nothing is stored; a prepayment of the wrong sign
    // neither.
    TEntryDebtsStore noPartner = store;
    noPartner.PartnerId = 0;
    // Not an empty list: it holds the three entries and the other entry's line for B-3. The
    // refused stores below have to leave exactly these rows.
    const QStringList empty = Snapshot();
    EXPECT_EQ(StoreEntryDebts(Db(), noPartner).Refusal, StatementEntryText::SelectPartner);
    TEntryDebtsStore negative = store;
    negative.Prepayment = -10;
    EXPECT_EQ(StoreEntryDebts(Db(), negative).Refusal, StatementEntryText::PrepaymentNegative);
    EXPECT_EQ(Snapshot(), empty);

    // 80 + 50 + 10 settles the payment of -140 in full.
    const TEntryStoreOutcome outcome = StoreEntryDebts(Db(), store);
    ASSERT_EQ(outcome.Refusal, QString());
    // The sum is positive although the entry is -140, since a vendor's settlement is counted in
    // the amounts of its bills.
    EXPECT_EQ(outcome.Summa, 140);
    EXPECT_EQ(outcome.MatchValue, 1);
    EXPECT_EQ(Db().ExecuteRows("select SUMMA1, PARTNERTYPE, PARTNERID, "
                               "MATCHVALUE from BIMPORT where ID = ?",
                               {entry})[0],
              (QVariantList{140.0, 1, vendor, 1}));
    std::vector<TEntryOpenItem> again = LoadOpenItems(Db(), Query(vendor, 1, entry));
    EXPECT_EQ(RestoreSettlement(Db(), entry, again).Amount, 10);
    // A full round trip: the items loaded afresh and restored from the database equal the ones
    // that were ticked before storing, including marks and amounts.
    EXPECT_EQ(Rows(again), Rows(items));
    // Storing again leaves one set of rows.
    ASSERT_EQ(StoreEntryDebts(Db(), store).Refusal, QString());
    // Two bills and the prepayment. A store that only added rows would leave six.
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS where BIMPORTID = ?", {entry}).toInt(),
              3);

    // Another entry cannot settle what this one settles.
    std::vector<TEntryOpenItem> other = items;
    // Without a stored line id the item looks untouched, as on a workstation that loaded its list
    // earlier. The store has to find out from the database that it is taken.
    other[0].BImportDetailId = 0;
    other.resize(1);
    EXPECT_EQ(StoreEntryDebts(Db(), {otherEntry, 1, vendor, other, 0, {}}).Refusal,
              QString::fromLatin1(StatementEntryText::ItemTaken).arg(other[0].Description));

    // A cent short leaves MATCHVALUE 0; another partner drops the settlement of
    // the one before.
    store.Prepayment = 9.99;
    // 80 + 50 + 9.99 = 139.99 against 140.
    EXPECT_EQ(StoreEntryDebts(Db(), store).MatchValue, 0);
    const TEntryStoreOutcome changed = StoreEntryDebts(Db(), {entry, 1, otherVendor, {}, 0, {}});
    EXPECT_EQ(changed.Summa, 0);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS where BIMPORTID = ?", {entry}).toInt(),
              0);
}

TEST_P(StatementEntryTest, AccountLinesAndTheirSplits)
{
    // One project and one cost centre, so each split offers a single row and SplitInFull can give
    // it 100 percent.
    const int project = Add("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Bridge', 1)");
    const int centre = Add("insert into EXPENSES (CODE, NAME, ISACTIVE) values ('C1', 'Office', 1)");
    // A customer entry of 100.00: one line of 50.00 split in full to the project
    // and the cost centre.
    TStatementAccountLine line = DefaultAccountLine(Db(), {}, QStringLiteral("Invoice 1"));
    EXPECT_EQ(line.Description, "Invoice 1");
    EXPECT_EQ(line.Quantity, 1);
    // The key ties the line to its splits, so it has to exist before the split is made, well
    // before the line is stored.
    ASSERT_GT(line.TimestampId, 0);
    line.AccountId = fees;
    line.Price = 50;
    // Set by hand because the split below is made from Summa before the store has calculated
    // anything.
    line.Summa = 50;
    line.DeclarationDate = StatementDay("2014-05-31");
    // For a customer entry of 100 the project gets 50 and the cost centre -50, the same signs the
    // stored shares must show.
    line.ProjectSum = SplitInFull(line, true, SplitDialogAmount(100, 0, true, line.Summa));
    line.ExpenseSum = SplitInFull(line, false, SplitDialogAmount(100, 0, false, line.Summa));
    // A default line left as it is, and a line of 2.345 x 10.00.
    TStatementAccountLine unchanged = DefaultAccountLine(Db(), {line}, {});
    // With no text given, the description is taken over from the line already there.
    EXPECT_EQ(unchanged.Description, "Invoice 1");
    // That line is not in the database yet, so its key can only be avoided by looking at the lines
    // passed in.
    EXPECT_NE(unchanged.TimestampId, line.TimestampId);
    TStatementAccountLine odd = DefaultAccountLine(Db(), {line, unchanged}, {});
    odd.AccountId = expenses;
    // Summa is left unset here. The store has to work it out from quantity and price.
    odd.Quantity = 2.345;
    odd.Price = 10;
    TEntryOthersStore store{customerEntry,         0, customer, 100, StatementDay("2014-05-10"),
                            {line, unchanged, odd}};

    // The customer has no code; chosen by its id it still counts as the partner.
    const TEntryStoreOutcome outcome = StoreEntryOthers(Db(), store);
    ASSERT_EQ(outcome.Refusal, QString());
    // 50.00 + 23.50, where 2.345 is taken as 2.35. The remaining 26.50 of the entry keeps
    // MATCHVALUE at 0.
    EXPECT_DOUBLE_EQ(outcome.Summa, 73.5);
    EXPECT_EQ(outcome.MatchValue, 0);
    const std::vector<TStatementAccountLine> stored = ReadAccountLines(Db(), customerEntry);
    // The default line nobody filled in is left out without a refusal, so two of the three lines
    // are stored.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].DeclarationDate, StatementDay("2014-05-31"));
    EXPECT_EQ(stored[1].Quantity, 2.345);
    EXPECT_EQ(stored[1].Summa, 23.5);
    // TypeID is 0 for the project and 1 for the cost centre. DETAILID shows that the line kept the
    // key it was split under, and DOCUMENTID ties the shares to the entry.
    EXPECT_EQ(Db().ExecuteRows("select TypeID, GROUPID, SUMMA, DETAILID, "
                               "DOCUMENTID, MODULEID from BIMPORTPROJECTS "
                               "order by TypeID"),
              (std::vector<QVariantList>{
                  {0, project, 50.0, line.TimestampId, customerEntry, 22},
                  {1, centre, -50.0, line.TimestampId, customerEntry, 22},
              }));
    // The prepared shares are used up by the store, so a later one cannot write them again.
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from memory.SAVEPROJECTS where MODULEID = 22").toInt(), 0);
    // Read back: the dialog prepared again from the stored shares.
    TAllocationRequest back;
    // ProjectMode keeps its default. The 50 expected below is the project's share, as the cost
    // centre's is -50.
    back.Module = SplitModule::BankStatement;
    back.LineAmount = 50;
    back.MemoryLineId = back.StoredLineId = stored[0].TimestampId;
    back.Date = StatementDay("2014-05-10");
    const std::vector<TAllocationRow> shares = PrepareAllocation(Db(), back);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].Summa, 50);

    // The line of 2.345 cleared: it goes on Close with nothing asked; the split
    // line stays with its splits as stored (prepared again from the stored
    // shares).
    std::vector<TStatementAccountLine> edited = stored;
    edited[1].Price = 0;
    // Drops the shares prepared in memory, so the line looks like one whose split was never
    // opened. The store must then keep the shares it finds in the database and not take the
    // missing ones for a cleared split.
    ForgetLineSplits(Db(), SplitModule::BankStatement, edited[0].TimestampId);
    ASSERT_EQ(StoreEntryOthers(Db(), {customerEntry, 0, customer, 100, back.Date, edited}).Refusal,
              QString());
    EXPECT_EQ(ReadAccountLines(Db(), customerEntry).size(), 1u);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTPROJECTS").toInt(), 2);
    // 50.00 more settles the entry.
    edited[1].Price = 50;
    // 1 x 50 beside the line already stored makes 100, the whole entry.
    edited[1].Quantity = 1;
    EXPECT_EQ(StoreEntryOthers(Db(), {customerEntry, 0, customer, 100, back.Date, edited}).MatchValue, 1);
}

TEST_P(StatementEntryTest, AccountLineRefusalsAndKeys)
{
    using namespace StatementEntryText;
    TStatementAccountLine plain;
    plain.Price = 5;
    plain.AccountId = fees;
    struct Case {
        const char* Name;
        int Account;
        double Quantity, Price;
        QString Refusal;
    };
    // A missing account is refused only when the line has an amount: a price of 0 or a quantity of
    // 0.004, which rounds to 0, lets it pass. A tax account is refused even with no amount,
    // whether it is the debt or the prepayment account.
    const Case cases[] = {
        {"an account", fees, 1, 5, {}},
        {"no account", 0, 1, 5, NoAccount},
        {"no account, no price: not stored, and account 0 is no tax account", 0, 1, 0, {}},
        {"a quantity rounding to 0", 0, 0.004, 5, {}},
        {"a tax account without amount", taxDebt, 0, 0, TaxAccount},
        {"a tax prepayment account", taxPrepaid, 1, 5, TaxAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TStatementAccountLine l = plain;
        l.AccountId = c.Account;
        l.Quantity = c.Quantity;
        l.Price = c.Price;
        // The case's line comes second, after a good one, so a check that stopped at the first
        // line would miss it.
        EXPECT_EQ(AccountLinesRefusal(Db(), {plain, l}), c.Refusal);
        const QStringList before = Snapshot();
        const TEntryStoreOutcome o = StoreEntryOthers(Db(), {entry, 1, vendor, -5, 0, {l}});
        EXPECT_EQ(o.Refusal, c.Refusal);
        // Only a refused store has to leave the worklist as it was. An accepted one may write,
        // which is why the snapshot is taken anew for each case.
        if (!c.Refusal.isEmpty()) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // A description longer than its column is refused, not cut.
    TStatementAccountLine wide = plain;
    wide.Description = QString(101, QLatin1Char('x'));
    // The message names the line, counting from 1.
    EXPECT_TRUE(StoreEntryOthers(Db(), {entry, 1, vendor, -5, 0, {wide}}).Refusal.contains("Line 1"));

    // A key another entry's line holds is renewed; the other entry's rows stay.
    Add("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, TIMESTAMPID, AMOUNT) "
        "values (?, 'W', 123, 1)",
        {otherEntry});
    // A share of the other entry under the same key. Deleting or replacing shares by key alone
    // would hit this row.
    Add("insert into BIMPORTPROJECTS (DETAILID, MODULEID, DOCUMENTID, SUMMA) "
        "values (123, 22, ?, 1)",
        {otherEntry});
    TStatementAccountLine clash = plain;
    clash.TimestampId = 123;
    const TEntryStoreOutcome o = StoreEntryOthers(Db(), {entry, 1, vendor, -5, 0, {clash}});
    ASSERT_EQ(o.Refusal, QString());
    // The keys come back to the caller because the store may have changed them, and an editor
    // still holding 123 would look for its splits under another entry's key.
    ASSERT_EQ(o.TimestampIds.size(), 1u);
    EXPECT_NE(o.TimestampIds[0], 123);
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTPROJECTS where DETAILID = 123").toInt(), 1);
    EXPECT_EQ(ReadAccountLines(Db(), otherEntry).size(), 1u);
    // 123 is still held by the other entry's line, so a new key has to avoid it.
    EXPECT_NE(NewTimestampId(Db()), 123);
}

TEST_P(StatementEntryTest, AFailedWriteChangesNothing)
{
    Items();
    Add("insert into PROJECTS (CODE, NAME, ISACTIVE) values ('P1', 'Bridge', 1)");
    std::vector<TEntryOpenItem> items = LoadOpenItems(Db(), Query(vendor, 1, entry));
    for (TEntryOpenItem& i : items) {
        i.Summa = i.OldUnpaid;
        i.Ok = QStringLiteral("X");
    }
    // Something stored before, so a store both deletes and writes.
    Add("insert into BIMPORTDETAILS (BIMPORTID, PAIDID, MODULEID, AMOUNT) values "
        "(?, ?, 'B', 1)",
        {entry, plainBill});
    Add("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, WDESC, "
        "TIMESTAMPID, QUANTITY, PRICE, "
        "ACCOUNTID) "
        "values (?, 'W', 1, 'Old', 555, 1, 1, ?)",
        {entry, fees});
    TStatementAccountLine line = DefaultAccountLine(Db(), {}, QStringLiteral("Fee"));
    line.AccountId = fees;
    line.Price = 2;
    line.Summa = 2;
    line.ProjectSum = SplitInFull(line, true, 2);
    const TEntryDebtsStore debts{entry, 1, vendor, items, 10, QStringLiteral("Ahead")};
    const TEntryOthersStore others{entry, 1, vendor, -140, StatementDay("2014-05-10"), {line}};
    // Taken before the first store, so a failure can be checked against the memory table as well
    // as the worklist.
    const std::vector<TEntryOpenItem> list = ReadOpenItemList(Db());
    for (const bool debtsPart : {true, false}) {
        const QStringList before = Snapshot();
        // Makes the first write fail, then the second, and so on, until n is beyond the store's
        // last write and it succeeds. This covers a break at each write without knowing how many
        // there are.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << (debtsPart ? "debts" : "others") << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                const TEntryStoreOutcome o =
                    debtsPart ? StoreEntryDebts(Db(), debts) : StoreEntryOthers(Db(), others);
                // Switched off as soon as the store returns, or a pending failure could hit a
                // later write of the test.
                TDatabase::FailNthWriteForTests(0);
                ASSERT_EQ(o.Refusal, QString());
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                TDatabase::FailNthWriteForTests(0);
                // Even when rows had been deleted before the failing write, the old ones have to
                // be back with their old ids.
                EXPECT_EQ(Snapshot(), before);
                EXPECT_EQ(Rows(ReadOpenItemList(Db())), Rows(list));
                continue;
            }
            // n is the first attempt that succeeded, so 3 means at least two writes were made to
            // fail. Without this the loop could end at once and prove nothing.
            EXPECT_GE(n, 3);
            break;
        }
    }
    // The share was prepared once, before the loop. It has to outlast the failed attempts and be
    // stored by the one that succeeds.
    EXPECT_EQ(
        Db().ExecuteScalar("select count(*) from BIMPORTPROJECTS where DOCUMENTID = ?", {entry}).toInt(), 1);
}

TEST_P(StatementEntryTest, ASecondWorkstation)
{
    Items();
    std::vector<TEntryOpenItem> items = LoadOpenItems(Db(), Query(vendor, 1, entry));
    for (TEntryOpenItem& i : items) {
        i.Summa = i.OldUnpaid;
        i.Ok = QStringLiteral("X");
    }
    TStatementAccountLine line = DefaultAccountLine(Db(), {}, QStringLiteral("Fee"));
    line.AccountId = fees;
    line.Price = 2;
    const TEntryDebtsStore debts{entry, 1, vendor, items, 10, QStringLiteral("Ahead")};

    // Two workstations storing one entry at once leave one set of rows.
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              // One worker stores the settlement and the other the account lines
                              // of the same entry, so each has to leave the other's rows alone.
                              const TEntryStoreOutcome o =
                                  w == 0 ? StoreEntryDebts(db, debts)
                                         : StoreEntryOthers(db, {entry, 1, vendor, -140, 0, {line}});
                              if (!o.Refusal.isEmpty())
                                  return std::nullopt;
                              return w;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // Each worker returns its own number only if its store was accepted, so both numbers together
    // mean that neither was refused.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{0, 1}));
    const TNumbersTaken twice = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 2,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      const TEntryStoreOutcome o = StoreEntryDebts(db, debts);
                                                      if (!o.Refusal.isEmpty())
                                                          return std::nullopt;
                                                      return o.MatchValue;
                                                  });
    EXPECT_EQ(twice.Errors, 0);
    // The two bills, the prepayment and the account line. Repeated settlement stores must neither
    // double their own rows nor remove the line.
    EXPECT_EQ(Db().ExecuteScalar("select count(*) from BIMPORTDETAILS where BIMPORTID = ?", {entry}).toInt(),
              4);
    // SUMMA1 is the settlement's total and SUMMA2 that of the account lines. Each store writes its
    // own, so a store that put back a value read too early would lose the other's.
    EXPECT_EQ(Db().ExecuteRows("select SUMMA1, SUMMA2 from BIMPORT where ID = ?", {entry})[0],
              (QVariantList{140.0, 2.0}));

    // A workstation that deleted the entry, or cleared the worklist, meanwhile:
    // the store is refused.
    TDatabase other;
    company->Connect(other);
    ASSERT_TRUE(DeleteBankImportEntry(other, entry));
    const QStringList afterDelete = Snapshot();
    EXPECT_EQ(StoreEntryDebts(Db(), debts).Refusal, BankImportText::EntryGone);
    EXPECT_EQ(StoreEntryOthers(Db(), {entry, 1, vendor, -140, 0, {line}}).Refusal, BankImportText::EntryGone);
    // A store that inserted its lines before finding the entry missing would leave rows here that
    // belong to no entry.
    EXPECT_EQ(Snapshot(), afterDelete);
    ClearBankImport(other, {});
    other.Close();
    EXPECT_EQ(StoreEntryDebts(Db(), {customerEntry, 0, customer, {}, 0, {}}).Refusal,
              BankImportText::EntryGone);
    // Nothing is left in the three tables, so the refused store has not brought back a line for
    // the cleared worklist.
    EXPECT_EQ(Snapshot(), QStringList());
}

} // namespace

// An import reads the open items once and lists each entry's from them: the lists are the queries'
// lists at the dates of the items and orders, and once an earlier entry of the import proposes an
// item, the later entries' lists leave it out as the queries do.
TEST_P(StatementEntryTest, AnImportListsWhatTheQueriesList)
{
    Items();
    // One invoice falls on the 10th and one on the 11th, so the last two days compared lie on
    // either side of a date limit. The dollar invoice must stay out of both kinds of list.
    Document(customer, "I-1", "2014-05-10", 100, 0);
    Document(customer, "I-2", "2014-05-11", 100, 0);
    Document(customer, "I-3", "2014-05-01", 100, 0, usd);
    // The same memo serves every call below, with different partners, entries and dates, so what
    // it keeps must not depend on the first query that filled it.
    TEntryOpenItemMemo memo;
    const auto compare = [&](const char* what) {
        SCOPED_TRACE(what);
        // The days are those of the fixture's own rows: the 20th of April is B-2's, the 4th of May
        // B-6's, and the 5th both the declaration's and the payment order's. An item or order
        // compared with the wrong side of its date would show up here.
        for (const char* day : {"2014-04-20", "2014-05-04", "2014-05-05", "2014-05-10", "2014-05-11"})
            for (const auto& [partner, type] : std::vector<std::pair<int, int>>{
                     {0, 1}, {vendor, 1}, {otherVendor, 1}, {collector, 1}, {0, 0}, {customer, 0}})
                for (const int id : {entry, otherEntry, customerEntry}) {
                    SCOPED_TRACE(QStringLiteral("%1 partner %2 entry %3")
                                     .arg(QLatin1String(day))
                                     .arg(partner)
                                     .arg(id)
                                     .toStdString());
                    TEntryOpenItemQuery q = Query(partner, type, id);
                    q.Date = StatementDay(day);
                    const QStringList queried = Rows(ListEntryOpenItems(Db(), q));
                    // Set only after the plain query has run, so the expected list comes from the
                    // database and not from the memo.
                    q.Memo = &memo;
                    EXPECT_EQ(Rows(ListEntryOpenItems(Db(), q)), queried);
                }
    };
    compare("as read");
    // One plain bill, one bill in a payment order and one tax obligation, so both modules and the
    // order case are covered.
    for (const auto& [paid, module] :
         std::vector<std::pair<int, const char*>>{{plainBill, "B"}, {orderedBill, "B"}, {journal, "T"}}) {
        Add("insert into BIMPORTDETAILS (BIMPORTID, PAIDID, MODULEID, AMOUNT, DOCUMENTID) values (?, ?, ?, "
            "1, 0)",
            {otherEntry, paid, QLatin1String(module)});
        // The memo does not see the row just inserted and has to be told. The entry id goes with
        // it because the entry that proposes the item must still find it in its own list, which
        // compare checks by including otherEntry.
        NoteStatementLine(memo, paid, QLatin1String(module), otherEntry);
    }
    compare("after an earlier entry's proposals");
}

// Runs each test of the fixture on a file company and on a server company. The rule tests at the
// top are plain TESTs and are not repeated.
INSTANTIATE_TEST_SUITE_P(Engines, StatementEntryTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
