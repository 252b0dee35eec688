// Approving matched statement entries into bank payments on both engines: each kind of proposal as
// payment lines and open-item changes, the journal posting, a payment order released, the refusals
// that send an entry back unmatched, a failure at every write, and two workstations approving at once.

#include "bankfiles/uStatementApproval.h"

#include "bankfiles/uBankImport.h"
#include "bankfiles/uCamtReader.h"
#include "bankfiles/uCreditTransfer.h"
#include "tests/books/bankfiles/tCamtFixtures.h"
#include "tests/books/bankfiles/tStatementFixture.h"
#include "tests/support/tRace.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Runs statement approval against a real company database, once per engine given by the test
// parameter. A test puts documents and bank entries in through the fixture, lets matching propose
// lines for the entries, calls approval and then reads the tables directly: BIMPORT and
// BIMPORTDETAILS for the worklist, PAYMENTS and PAYMENTDETAILS for the payment, PAID or PAID2 for
// the open items, ENTRIES for the journal. An entry has to be matched before approval will take
// it, so the order is document, entry, match, approve. The helpers below cover the journal, the
// tax items and the lookup of a payment by its bank reference.
class StatementApprovalTest : public StatementFixture {
protected:
    // The connection is a parameter so that a test can approve as another workstation; the
    // overload without one uses the fixture's own connection. Both approve for the fixture's bank
    // account.
    TStatementApproval Approve(TDatabase& db) { return ApproveStatement(db, bank, Context()); }
    TStatementApproval Approve() { return Approve(Db()); }
    // The journal lines of the payment: account code, debit, credit, memo.
    QStringList Journal(int paymentId)
    {
        // Rows joins the columns of a row with "|", so a line compares as "1020|100.00|0.00|OÜ
        // Alfa". The order by NR puts the bank's line first when there is one, which is why the
        // tax tests read the partner's side with value(1).
        return Rows(
            "select a.CODE, e.DEBIT, e.CREDIT, e.MEMO from ENTRIES e join ACCOUNTS a on a.ID = e.ACCOUNTID "
            "where e.BATCHID = (select BATCHID from PAYMENTS where ID = ?) order by e.NR",
            {paymentId});
    }
    // A statement of the own account holding the entries, read as the import reads it.
    TCamtRead Statement(const QString& entries)
    {
        return CamtReadFile(
            Db(), CamtUtf8(CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", entries))));
    }
    // An obligation of the tax collector from a declaration, with what was paid of it.
    int Obligation(double total, double paid)
    {
        // What is open of the obligation is total less paid: Obligation(300.3, 100.1) leaves 200.2
        // for the entry to settle. The rate is 1 and the currency the euro, so no exchange
        // difference can enter the tax tests.
        Db().Execute(
            QStringLiteral("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                           "BILLNR, DOCDATE, PARTNERID, MODULE) values ('2014-05-05', 9, ?, ?, ?, 1, 'KMD', "
                           "'2014-04-20', ?, 'D')"),
            {total, paid, eur, collector});
        // The id has to be taken before another insert runs on this connection.
        return int(Db().LastInsertId());
    }
    // The collector's open items as the entry editor lists them for the entry.
    TEntryOpenItemQuery TaxItems(int entryId) const
    {
        // Partner, partner type and currency must agree with the obligation and with what
        // SettleTax stores, or the list comes back without the item. An EntryId of 0 asks without
        // naming an entry, as a test does after approval to see whether something is still open.
        TEntryOpenItemQuery q;
        q.PartnerId = collector;
        q.PartnerType = 1;
        q.Date = EncodeDate(2014, 5, 10);
        q.CurrencyId = eur;
        q.EntryId = entryId;
        return q;
    }
    // The collector's one open item ticked for what is open of it and stored as the entry editor
    // stores it; answers that amount (0 when not one item, or the store refused).
    double SettleTax(int entryId)
    {
        // Goes the editor's way instead of writing BIMPORTDETAILS by hand: list the open items,
        // tick one with "X", give it its whole unpaid amount and store. The stored proposal must
        // bring the entry to match value 1. The answer of 0 lets a caller's assertion on the
        // amount catch a missing item as well as a refused store.
        TEntryDebtsStore store;
        store.EntryId = entryId;
        store.PartnerType = 1;
        store.PartnerId = collector;
        store.Items = ListEntryOpenItems(Db(), TaxItems(entryId));
        if (store.Items.size() != 1)
            return 0;
        store.Items[0].Ok = QStringLiteral("X");
        store.Items[0].Summa = store.Items[0].Unpaid;
        return StoreEntryDebts(Db(), store).MatchValue == 1 ? store.Items[0].Summa : 0;
    }
    // Approval carries the entry's BankRef into BANKIMPORTREF, so the reference leads from the
    // entry to its payment. This needs a reference used once within the test.
    int PaymentOf(const char* reference)
    {
        return Int("select ID from PAYMENTS where BANKIMPORTREF = ?", {QLatin1String(reference)});
    }
};

// Five entries go in: an invoice, a bill, a bank fee and a prepayment that can be approved, and
// one that cannot. Approval must take the four and leave the fifth in the worklist without
// reporting it as refused.
TEST_P(StatementApprovalTest, EachKindOfProposalBecomesItsPaymentLineAndPosting)
{
    const int invoice = Document(alfa, "123", "RF123", 100, "2014-05-01");
    // The last argument is what was already paid of the bill. With 10 paid of 50, the entry of 40
    // closes it, and PAID is expected at 10 + 40 = 50 further down.
    const int bill = Document(seller, "S1", "RF-S1", 50, "2014-05-01", 10);
    Matched({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF123", .BankRef = "A-1"});
    Matched({.Side = "DBIT", .Amount = 40, .Name = "Seller", .Reference = "RF-S1", .BankRef = "A-2"});
    // The fee names no partner and no document. Its payment is expected on the bank's own vendor,
    // and its line on the fee account with the entry's description.
    Matched(
        {.Side = "DBIT", .Amount = 2.5, .Description = "Service fee", .PrtryCode = "TT", .BankRef = "A-3"});
    // A prepayment stored by the entry editor.
    const int prepaid = Entry({.Amount = 25, .Name = "Beta AS", .BankRef = "A-4"});
    // Match answers true even where it finds nothing to propose, as for the entry of Nobody below.
    // For the prepayment it is the store that brings the match value to 1.
    ASSERT_TRUE(Match(prepaid));
    TEntryDebtsStore store;
    store.EntryId = prepaid;
    store.PartnerId = beta;
    store.Prepayment = 25;
    store.PrepaymentDescription = QStringLiteral("Advance");
    ASSERT_EQ(StoreEntryDebts(Db(), store).MatchValue, 1);
    // And one the user left unmatched.
    const int open = Entry({.Amount = 7, .Name = "Nobody", .BankRef = "A-5"});
    ASSERT_TRUE(Match(open));

    const TStatementApproval r = Approve();
    EXPECT_EQ(r.Approved, 4);
    EXPECT_TRUE(r.Refused.isEmpty()) << r.Refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.Failure.isEmpty()) << r.Failure.toStdString();
    // The entry of Nobody is the one row left in the worklist. The proposed lines of the approved
    // entries must go with them, hence no rows in BIMPORTDETAILS.
    EXPECT_EQ(Rows("select ID from BIMPORT"), QStringList{QString::number(open)});
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS"), 0);

    // Money out is negative in PAYMENTS.SUMMA: the bill's payment is -40.00, while its line
    // further down holds 40.00. The period is tested for being set, not for its id, since the id
    // may differ between databases.
    EXPECT_EQ(Rows("select p.BANKIMPORTREF, p.BANKID, p.DATE, p.SUMMA, p.PARTNERID, p.CURRENCYRATE, CASE "
                   "WHEN p.PERIODID > 0 THEN 1 ELSE 0 END "
                   "from PAYMENTS p order by p.ID"),
              (QStringList{QStringLiteral("A-1|%1|2014-05-10|100.00|%2|1.00|1").arg(bank).arg(alfa),
                           QStringLiteral("A-2|%1|2014-05-10|-40.00|%2|1.00|1").arg(bank).arg(seller),
                           QStringLiteral("A-3|%1|2014-05-10|-2.50|%2|1.00|1").arg(bank).arg(bankVendor),
                           QStringLiteral("A-4|%1|2014-05-10|25.00|%2|1.00|1").arg(bank).arg(beta)}));
    // The lines by kind: settlement, account line, prepayment.
    EXPECT_EQ(Rows("select d.MODULEID, d.INVOICEID, d.SUMMA, d.ACCOUNTID, d.DESCRIPTION, d.PAIDID from "
                   "PAYMENTDETAILS d order by d.ID"),
              (QStringList{
                  QStringLiteral("I|%1|100.00|0|Invoice No. 123 (01.04.2014)|%2")
                      .arg(DocumentOf(invoice))
                      .arg(invoice),
                  QStringLiteral("B|%1|40.00|0|Bill No. S1 (01.04.2014)|%2").arg(DocumentOf(bill)).arg(bill),
                  QStringLiteral("|0|2.50|%1|Service fee|0").arg(feeAccount),
                  QStringLiteral("|0|25.00|0|###Advance|%1")
                      .arg(Int("select MAX(ID) from PAID where INVOICEID = 0 and BILLID = 0"))}));
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {invoice}), 100);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {bill}), 50);
    // A prepayment becomes an open item of its own without a document: total 0.00 and paid 25.00,
    // so 25 stands in the partner's favour for a later invoice.
    EXPECT_EQ(Rows("select TOTALSUM, PAID, PARTNERID, DOCDATE from PAID where INVOICEID = 0 and BILLID = 0"),
              QStringList{QStringLiteral("0.00|25.00|%1|2014-05-10").arg(beta)});

    // The postings: bank against the partner's or the line's account, memos with the partner's name.
    EXPECT_EQ(Journal(PaymentOf("A-1")), (QStringList{QStringLiteral("1020|100.00|0.00|OÜ Alfa"),
                                                      QStringLiteral("1210|0.00|100.00|Invoice No. 123 "
                                                                     "(01.04.2014) OÜ Alfa")}));
    EXPECT_EQ(Journal(PaymentOf("A-2")),
              (QStringList{QStringLiteral("1020|0.00|40.00|Seller"),
                           QStringLiteral("2110|40.00|0.00|Bill No. S1 (01.04.2014) "
                                          "Seller")}));
    EXPECT_EQ(Journal(PaymentOf("A-3")),
              (QStringList{QStringLiteral("1020|0.00|2.50|Home bank fees"),
                           QStringLiteral("8610|2.50|0.00|Service fee Home bank fees")}));
    // The payment line holds the description as "###Advance", but the journal memo must show it
    // without the marks and with the partner's name after it.
    EXPECT_EQ(Journal(PaymentOf("A-4")), (QStringList{QStringLiteral("1020|25.00|0.00|Beta AS"),
                                                      QStringLiteral("2310|0.00|25.00|Advance Beta AS")}));
    // One transaction code " BP", made once; numbered per code and period.
    EXPECT_EQ(Rows("select CODE from BATCHCODES where ID = ?",
                   {GetUserSetting(Db(), QStringLiteral("bank-batchcodeid")).toInt()}),
              QStringList{QStringLiteral("BP")});
    EXPECT_EQ(
        Rows("select NR from BATCHES order by NR"),
        (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

// A euro receipt booked before the changeover, while the kroon was the base: the payment takes the
// fixed 15.6466 kroons to the euro (at rate 1 it would post 100 kroons for 100 euros), and the invoice
// booked at 15.60 leaves a gain of 1564.66 - 1560.00 = 4.66 kroons.
TEST_P(StatementApprovalTest, AEuroEntryBeforeTheChangeoverPostsInKroonsWithItsDifference)
{
    // The code may already be among the currencies, so the kroon is added only when missing.
    if (Int("select COUNT(*) from CURRENCIES where CODE = 'EEK'") == 0)
        Db().Execute("insert into CURRENCIES (CODE) values ('EEK')");
    // The entry is booked on 2010-12-30 and needs an active period around that date. Without one
    // the approval is refused, as the case "no open period" shows further down.
    Db().Execute("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values ('2010', "
                 "'2010-01-01', '2010-12-31', 1, 0, 0)");
    // The gain must land on the account of setting 11, here 6710. Account 6720 of setting 12 is
    // set as well, and the expected rows prove that nothing is posted there.
    SetUserSetting(Db(), QStringLiteral("default-accounts-11"), QString::number(Account("6710")));
    SetUserSetting(Db(), QStringLiteral("default-accounts-12"), QString::number(Account("6720")));
    const int item = Document(alfa, "90", "RF90", 100, "2010-12-20");
    // The rate of 15.6 goes into the open item and into its invoice alike, so that whichever of
    // the two is read gives the same booked value of 100 × 15.6 = 1560.00.
    Db().Execute("update PAID set CURRENCYRATE = 15.6, DOCDATE = '2010-12-01' where ID = ?", {item});
    Db().Execute("update INVOICES set CURRENCYRATE = 15.6, DOCDATE = '2010-12-01' where ID = ?",
                 {DocumentOf(item)});
    Matched({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF90", .BankRef = "K-1", .Date = "2010-12-30"});

    const TStatementApproval r = Approve();
    ASSERT_EQ(r.Approved, 1) << r.Refused.join(QLatin1Char('\n')).toStdString() << r.Failure.toStdString();
    const int payment = PaymentOf("K-1");
    EXPECT_DOUBLE_EQ(Double("select CURRENCYRATE from PAYMENTS where ID = ?", {payment}), 15.6466);
    // The open item is kept in the invoice's currency: 100 euros are paid, not 1564.66 kroons. The
    // kroons appear in the journal alone.
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {item}), 100);
    // Net by account: the bank in kroons, the receivable cleared as booked, the gain.
    EXPECT_EQ(
        Rows("select a.CODE, SUM(e.DEBIT) - SUM(e.CREDIT) from ENTRIES e join ACCOUNTS a on a.ID = "
             "e.ACCOUNTID where e.BATCHID = (select BATCHID from PAYMENTS where ID = ?) group by a.CODE "
             "order by a.CODE",
             {payment}),
        (QStringList{QStringLiteral("1020|1564.66"), QStringLiteral("1210|-1560.00"),
                     QStringLiteral("6710|-4.66")}));
}

// An entry of 0 is a payment of 0: one that names nothing has no lines, one that nets an invoice with
// its credit note settles both; neither stays in the worklist.
TEST_P(StatementApprovalTest, AnEntryOfZeroBecomesAPaymentOfZero)
{
    // A credit note is an open item with a negative total. Together with the invoice it gives 100
    // - 100 = 0, the amount of the entry that names both numbers in its description.
    const int invoice = Document(alfa, "700", "RF700", 100, "2014-05-01");
    const int credit = Document(alfa, "701", "RF701", -100, "2014-05-02");
    const int nothing = Matched({.Amount = 0, .Name = "OÜ Alfa", .Description = "nothing", .BankRef = "Z-1"});
    const int netted =
        Matched({.Amount = 0, .Name = "OÜ Alfa", .Description = "Arve 700, 701", .BankRef = "Z-2"});
    // Both entries count as matched although one has no proposed lines: for an amount of 0, no
    // lines already add up to the amount. An approval that asked for at least one line would leave
    // the first entry in the worklist.
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS where BIMPORTID = ?", {nothing}), 0);
    EXPECT_EQ(Int("select COUNT(*) from BIMPORTDETAILS where BIMPORTID = ?", {netted}), 2);

    const TStatementApproval r = Approve();
    EXPECT_EQ(r.Approved, 2);
    EXPECT_TRUE(r.Refused.isEmpty()) << r.Refused.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
    // The payment without lines still carries the partner, so a zero entry is on record under the
    // payer's name.
    EXPECT_EQ(
        Rows("select BANKIMPORTREF, SUMMA, PARTNERID from PAYMENTS order by ID"),
        (QStringList{QStringLiteral("Z-1|0.00|%1").arg(alfa), QStringLiteral("Z-2|0.00|%1").arg(alfa)}));
    EXPECT_EQ(Int("select COUNT(*) from PAYMENTDETAILS where PAYMENTID = ?", {PaymentOf("Z-1")}), 0);
    // Sorting by amount puts the credit note's -100.00 before the invoice's 100.00, whatever order
    // the lines were written in.
    EXPECT_EQ(
        Rows("select PAIDID, SUMMA from PAYMENTDETAILS where PAYMENTID = ? order by SUMMA",
             {PaymentOf("Z-2")}),
        (QStringList{QStringLiteral("%1|-100.00").arg(credit), QStringLiteral("%1|100.00").arg(invoice)}));
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {invoice}), 100);
    // A credit note is settled when PAID reaches its negative total, so -100 here means closed,
    // just as 100 does for the invoice.
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {credit}), -100);
    // The bank line of nothing is left out; the receivable takes the invoice and gives the credit note.
    EXPECT_EQ(Journal(PaymentOf("Z-2")),
              (QStringList{QStringLiteral("1210|0.00|100.00|Invoice No. 700 (01.04.2014) OÜ Alfa"),
                           QStringLiteral("1210|100.00|0.00|Invoice No. 701 (01.04.2014) OÜ Alfa")}));
}

// Tax obligations live in PAID2 and not in PAID, so approval has to raise another table and mark
// the line as a tax entry. The proposal is made through SettleTax after matching.
TEST_P(StatementApprovalTest, ATaxObligationIsSettledForItsTaxAccount)
{
    const int obligation = Obligation(300, 0);
    const int id = Entry({.Side = "DBIT", .Amount = 300, .Name = "Tax Board", .BankRef = "T-1"});
    ASSERT_TRUE(Match(id));
    ASSERT_EQ(SettleTax(id), 300);

    EXPECT_EQ(Approve().Approved, 1);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID2 where ID = ?", {obligation}), 300);
    // The line is of module "T" with TAXENTRY 1 and names the collector itself. Its PAIDID is an
    // id of PAID2, so a reader of payment lines must look at the mark before joining it to an item
    // table.
    EXPECT_EQ(Rows("select MODULEID, TAXENTRY, PARTNERID, PAIDID from PAYMENTDETAILS"),
              QStringList{QStringLiteral("T|1|%1|%2").arg(collector).arg(obligation)});
    // The second journal line is the tax account's side. The section keeps code, debit and credit
    // and drops the memo, which this test does not check.
    EXPECT_EQ(Journal(PaymentOf("T-1")).value(1).section(QLatin1Char('|'), 0, 2),
              QStringLiteral("2410|300.00|0.00"));
}

// A tax obligation paid in two parts whose binary sum is not its total (100.10 + 200.20 is
// 300.29999...): the second payment closes it, no cent left open.
TEST_P(StatementApprovalTest, ATaxObligationPaidExactlyIsClosed)
{
    const int obligation = Obligation(300.3, 100.1);
    const int id = Entry({.Side = "DBIT", .Amount = 200.2, .Name = "Tax Board", .BankRef = "T-2"});
    ASSERT_TRUE(Match(id));
    ASSERT_DOUBLE_EQ(SettleTax(id), 200.2);

    EXPECT_EQ(Approve().Approved, 1);
    // The stored sum may miss 300.3 by a binary rounding error, so it is compared within a narrow
    // tolerance. The next check is the one that matters to a user: the obligation no longer shows
    // up as open.
    EXPECT_NEAR(Double("select PAID from PAID2 where ID = ?", {obligation}), 300.3, 1e-9);
    EXPECT_TRUE(ListEntryOpenItems(Db(), TaxItems(0)).empty());
    EXPECT_EQ(Journal(PaymentOf("T-2")).value(1).section(QLatin1Char('|'), 0, 2),
              QStringLiteral("2410|200.20|0.00"));
}

TEST_P(StatementApprovalTest, AnAccountLineKeepsItsProjectSplit)
{
    // The split of a line over projects sits in BIMPORTPROJECTS and must follow the line into
    // SPROJECTS. Two entries get a split under the same key, to prove that approving one does not
    // carry off or delete the other's rows.
    const int rent = Account("6000");
    Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Pier')"));
    const int project = int(Db().LastInsertId());
    const int id = Entry({.Side = "DBIT", .Amount = 60, .Name = "Seller", .BankRef = "P-1"});
    const int other = Entry({.Side = "DBIT", .Amount = 5, .Name = "Nobody", .BankRef = "P-2"});
    ASSERT_TRUE(Match(id));
    // The other entry is matched too but nothing is proposed for it, so it stays in the worklist
    // and its split must stay with it.
    ASSERT_TRUE(Match(other));
    // As the entry editor stores a line of the "Others" part with its split; the other entry's split
    // carries the same key and stays.
    Db().Execute(
        QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, WDESC, AMOUNT, ACCOUNTID, "
                       "DIVISIONID, QUANTITY, PRICE, PROJECTSUM, EXPENSESUM, TIMESTAMPID) values (?, 'W', "
                       "'Rent', 60, ?, 1, 1, 60, -60, 0, 123456789)"),
        {id, rent});
    // DETAILID repeats the line's TIMESTAMPID, 123456789, and that is the link from split to line.
    // As both entries use the same key here, DOCUMENTID, which holds the entry's id, is what tells
    // the two splits apart.
    for (const int entry : {id, other})
        Db().Execute(
            QStringLiteral("insert into BIMPORTPROJECTS (TypeID, MODULEID, DETAILID, GROUPID, PERCENT, "
                           "QUANTITY, SUMMA, INUSE, DESCRIPTION, DOCUMENTID) values (0, 22, 123456789, ?, "
                           "100, 0, -60, 1, 'Rent', ?)"),
            {project, entry});
    // The line was written by hand, so the entry has to be marked matched by hand as well, with 60
    // as its matched sum. Without the mark the approval would not take it.
    Db().Execute(QStringLiteral("update BIMPORT set MATCHVALUE = 1, SUMMA2 = 60 where ID = ?"), {id});

    const TStatementApproval r = Approve();
    EXPECT_EQ(r.Approved, 1) << r.Refused.join(QLatin1Char('\n')).toStdString();
    const int payment = PaymentOf("P-1");
    // The amount stays positive while the project sum is negative, since the money goes out. Both
    // signs must come through unchanged from the stored proposal.
    EXPECT_EQ(Rows("select ACCOUNTID, SUMMA, PROJECTSUM, DIVISIONID from PAYMENTDETAILS where PAYMENTID = ?",
                   {payment}),
              QStringList{QStringLiteral("%1|60.00|-60.00|1").arg(rent)});
    // The join goes by the line's FIRSTID, the key that its split carries. The rows change from
    // module 22 to module 2, DOCUMENTID now names the payment, and the CASE checks that split and
    // line point at the same existing journal entry.
    EXPECT_EQ(
        Rows("select s.MODULEID, s.GROUPID, s.SUMMA, s.DOCUMENTID, s.CUSTOMERVENDOR, CASE WHEN s.ENTRYID = "
             "d.ENTRYID and s.ENTRYID > 0 THEN 1 ELSE 0 END from SPROJECTS s join PAYMENTDETAILS d on "
             "d.FIRSTID = s.DETAILID"),
        QStringList{QStringLiteral("2|%1|-60.00|%2|Seller|1").arg(project).arg(payment)});
    // A deletion by DETAILID alone would have emptied this table. One row must be left, that of
    // the other entry.
    EXPECT_EQ(Rows("select DOCUMENTID from BIMPORTPROJECTS"), QStringList{QString::number(other)});
}

// A payment order covers several bills with one entry, here 30 + 45 = 75. Each bill takes the
// amount the order planned for it and not its full balance, so B2 with a total of 80 ends at 45
// paid and 35 open.
TEST_P(StatementApprovalTest, AnOrderIsReleasedOnceAndItsBillsKeepWhatWasPaid)
{
    const int b1 = Document(seller, "B1", "RF-ORD", 30, "2014-05-01");
    const int b2 = Document(seller, "B2", "RF-ORD", 80, "2014-05-02");
    const int order = Order(seller, 77, "RF-ORD", {{b1, 30}, {b2, 45}});
    // The entry carries the order's number 77 as its document number. Its reference and amount
    // agree with the order as well: 75 is the sum of the two planned parts, not the 110 of both
    // bills.
    Matched({.Side = "DBIT",
             .Amount = 75,
             .Name = "Seller",
             .Reference = "RF-ORD",
             .Document = "77",
             .BankRef = "O-1"});
    EXPECT_EQ(Approve().Approved, 1);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {b1}), 30);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {b2}), 45);
    // The order and its lines must be gone once the payment exists, or the same bills could be
    // released again. The number lives on as the payment's DOCNO.
    EXPECT_EQ(Int("select COUNT(*) from BPAYMENTS where ID = ?", {order}), 0);
    EXPECT_EQ(Int("select COUNT(*) from BPAYMENTDETAILS"), 0);
    EXPECT_EQ(Rows("select DOCNO, SUMMA from PAYMENTS"), QStringList{QStringLiteral("77|-75.00")});
}

// Follows an order through the whole round: a credit transfer file is made, the instruction id is
// read back out of it, and a statement quoting that id is imported, matched and approved. B2
// starts with 20 paid, so it must end at 20 + 45 = 65 of its 80.
TEST_P(StatementApprovalTest, AnOrderSentToTheBankIsMatchedByItsInstructionAndApproved)
{
    const int b1 = Document(seller, "B1", "RF-ORD", 30, "2014-05-01");
    const int b2 = Document(seller, "B2", "RF-ORD", 80, "2014-05-02", 20);
    const int order = Order(seller, 91, "RF-ORD", {{b1, 30}, {b2, 45}});
    // The credit transfer the bank executed, and its statement answering with the instruction's id.
    TCreditTransfer transfer;
    transfer.CompanyName = QStringLiteral("Books Ltd");
    transfer.AccountNr = CamtOwnIban;
    transfer.Bic = QStringLiteral("HABAEE2X");
    transfer.AccountCurrency = QStringLiteral("EUR");
    transfer.MessageId = QStringLiteral("M-1");
    transfer.Created = QDateTime(QDate(2014, 5, 6), QTime(9, 0));
    TCreditTransferOrder o;
    // The order's id and its number are two different values here. The assertion on "91" below
    // shows that the file names the order by DocNo, and that number is what the bank's answer
    // brings back.
    o.Id = order;
    o.Date = EncodeDate(2014, 5, 6);
    o.DocNo = 91;
    o.Summa = 75;
    o.CurrencyCode = QStringLiteral("EUR");
    o.ReferenceNr = QStringLiteral("RF-ORD");
    o.AccountNr = QStringLiteral("EE471000001020145685");
    o.PayeeName = QStringLiteral("Seller");
    transfer.Orders.push_back(o);
    // The id is cut from the generated file instead of being typed into the statement. If the file
    // should write it differently one day, this test notices that order and answer no longer fit
    // together.
    const QString sent = QString::fromUtf8(CreateFileEE(transfer));
    const QString instruction =
        QRegularExpression(QStringLiteral("<InstrId>([^<]*)</InstrId>")).match(sent).captured(1);
    ASSERT_EQ(instruction, QStringLiteral("91"));
    const QString entry =
        QStringLiteral(
            "<Ntry><Amt Ccy=\"EUR\">75.00</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2014-05-10</Dt>"
            "</BookgDt><AcctSvcrRef>B-91</AcctSvcrRef><NtryDtls><TxDtls><Refs><InstrId>%1</InstrId>"
            "</Refs><RltdPties><Cdtr><Nm>Seller</Nm></Cdtr></RltdPties><RmtInf><Strd><CdtrRefInf>"
            "<Ref>RF-ORD</Ref></CdtrRefInf></Strd></RmtInf></TxDtls></NtryDtls></Ntry>")
            .arg(instruction);
    const TCamtRead read = Statement(entry);
    ASSERT_TRUE(read.Refusal.isEmpty()) << read.Refusal.toStdString();
    // The hook is shared by the whole process and has to be put back. That happens before the next
    // assertion, because a failing ASSERT leaves the test at once and would hand the replaced hook
    // on to later tests.
    const auto previous = BankImportMatchHook;
    BankImportMatchHook = MatchInEuros;
    const TBankImportOutcome imported = ImportStatement(Db(), read, QStringLiteral("s.xml"), QString());
    BankImportMatchHook = previous;
    ASSERT_EQ(imported.Imported, 1);
    ASSERT_EQ(Int("select MATCHVALUE from BIMPORT"), 1);

    EXPECT_EQ(Approve().Approved, 1);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {b1}), 30);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {b2}), 65);
    EXPECT_EQ(Int("select COUNT(*) from BPAYMENTS"), 0);
    EXPECT_EQ(Int("select COUNT(*) from BPAYMENTDETAILS"), 0);
}

// Each case matches an entry of 100, changes one thing behind its back and approves. The outcome
// must be one refusal with its reason, no payment, and the entry back at match value 0 for the
// user to look at.
TEST_P(StatementApprovalTest, ARefusedEntryGoesBackUnmatchedAndChangesNothingElse)
{
    struct Case {
        const char* Name;
        std::function<void()> Change; // what happened after matching
        const char* Says;             // a part of the refusal
    };
    // Declared ahead of the table because the lambdas hold it by reference. The loop gives it a
    // new open item per case before Change runs, so the statements act on the item just created.
    // Having 60 of its 100 paid, for example, leaves 40 open, too little for the proposed 100.
    int item = 0;
    const Case cases[] = {
        {"a payment carries the reference",
         [&] {
             Db().Execute(
                 QStringLiteral("insert into PAYMENTS (BANKID, DATE, SUMMA, BANKIMPORTREF) values (?, "
                                "'2014-04-01', 1, 'R-1')"),
                 {bank});
         },
         "R-1"},
        {"the item was paid meanwhile",
         [&] { Db().Execute(QStringLiteral("update PAID set PAID = 60 where ID = ?"), {item}); },
         "still open"},
        {"the item is gone", [&] { Db().Execute(QStringLiteral("delete from PAID where ID = ?"), {item}); },
         "deleted"},
        {"no open period", [&] { Db().Execute(QStringLiteral("update PERIODS set ACTIVE = 0")); },
         "financial year"},
        {"the bank's account is not set",
         [&] { Db().Execute(QStringLiteral("update BANK set ACCOUNTID = 0")); }, "EE382200221020145685"},
        {"the partner's account is not set",
         [&] { Db().Execute(QStringLiteral("update CONTACTS set CACCOUNTID = 0")); }, "OÜ Alfa"},
        {"the lines no longer equal the amount",
         [&] { Db().Execute(QStringLiteral("update BIMPORTDETAILS set AMOUNT = 99.99")); }, "not equal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        item = Document(alfa, "123", "RF123", 100, "2014-05-01");
        const int id = Matched({.Amount = 100, .Name = "OÜ Alfa", .Reference = "RF123", .BankRef = "R-1"});
        c.Change();
        // Taken after Change, so that the picture holds the case's own alteration and the
        // comparison shows what approval did and nothing else.
        QStringList before = Books();
        const TStatementApproval r = Approve();
        EXPECT_EQ(r.Approved, 0);
        ASSERT_EQ(r.Refused.size(), 1);
        EXPECT_TRUE(r.Refused[0].startsWith(QStringLiteral("OÜ Alfa: "))) << r.Refused[0].toStdString();
        EXPECT_TRUE(r.Refused[0].contains(QString::fromUtf8(c.Says))) << r.Refused[0].toStdString();
        // The match flag is the single difference allowed: the entry's row turns from "id|1|" into
        // "id|0|". Everything else that Books lists must be as it was before the approval.
        before.replaceInStrings(QStringLiteral("%1|1|").arg(id), QStringLiteral("%1|0|").arg(id));
        EXPECT_EQ(Books(), before);
        // Reset for the next case.
        for (const char* sql : {"delete from BIMPORT", "delete from BIMPORTDETAILS", "delete from PAYMENTS",
                                "delete from PAID", "delete from INVOICES", "update PERIODS set ACTIVE = 1"})
            Db().Execute(QLatin1String(sql));
        Db().Execute(QStringLiteral("update BANK set ACCOUNTID = ?"), {bankAccount});
        Db().Execute(QStringLiteral("update CONTACTS set CACCOUNTID = ?"), {receivable});
    }
}

// Lets the first write fail, then the second, and so on until an approval gets through. The entry
// pays a bill by an order, so releasing the order is among the writes tried. Unlike a refusal, a
// failure must leave the entry matched, and the loop depends on this: each round approves the same
// entry again.
TEST_P(StatementApprovalTest, AFailureAtAnyWriteLeavesTheEntryAndTheBooksAsTheyWere)
{
    const int b1 = Document(seller, "B1", "RF-ORD", 30, "2014-05-01");
    Order(seller, 77, "RF-ORD", {{b1, 30}});
    Matched({.Side = "DBIT",
             .Amount = 30,
             .Name = "Seller",
             .Reference = "RF-ORD",
             .Document = "77",
             .BankRef = "F-1"});
    const QStringList before = Books();
    bool approved = false;
    // The limit of 80 only stops a loop that would not end. Reaching it without an approval is
    // caught by the check on approved after the loop.
    for (int n = 1; n < 80 && !approved; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        const TStatementApproval r = Approve();
        // Switched off before the books are read and before the next round counts its writes from
        // the start.
        TDatabase::FailNthWriteForTests(0);
        approved = r.Approved == 1;
        if (!approved) {
            EXPECT_FALSE(r.Failure.isEmpty());
            EXPECT_EQ(Books(), before);
        }
    }
    EXPECT_TRUE(approved);
    EXPECT_DOUBLE_EQ(Double("select PAID from PAID where ID = ?", {b1}), 30);
    EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
}

TEST_P(StatementApprovalTest, TwoWorkstationsPostEachEntryOnce)
{
    for (int i = 0; i < 4; ++i) {
        // The byte arrays stay in named variables because the entry's fields take plain character
        // pointers, which are valid only as long as the arrays are.
        const QByteArray nr = QByteArray::number(500 + i);
        Document(alfa, nr.constData(), ("RF" + nr).constData(), 10 + i, "2014-05-01");
        const QByteArray ref = "W-" + nr;
        const QByteArray rf = "RF" + nr;
        Matched(
            {.Amount = 10.0 + i, .Name = "OÜ Alfa", .Reference = rf.constData(), .BankRef = ref.constData()});
    }
    // One workstation read the worklist, the other approved it meanwhile.
    TDatabase second;
    company->Connect(second);
    // This stands for the worklist the first workstation still has on its screen: the id is read
    // before the second one approves and used afterwards.
    const int first = Int("select MIN(ID) from BIMPORT");
    EXPECT_EQ(Approve(second).Approved, 4);
    // The entry is gone from the worklist by now. That is neither a refusal nor a failure but
    // Skipped, and the counts below show that no second payment or posting was made.
    const TEntryApproval late = ApproveStatementEntry(Db(), first, bank, Context());
    EXPECT_EQ(late.Outcome, TEntryApprovalOutcome::Skipped);
    second.Close();
    EXPECT_EQ(Int("select COUNT(*) from PAYMENTS"), 4);
    EXPECT_EQ(Int("select COUNT(*) from BATCHES"), 4);
}

TEST_P(StatementApprovalTest, TwoWorkstationsApprovingAtOnce)
{
    // The company file's connections in one process share the payment's working copies.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    for (int i = 0; i < 6; ++i) {
        const QByteArray nr = QByteArray::number(600 + i);
        Document(alfa, nr.constData(), ("RF" + nr).constData(), 20 + i, "2014-05-01");
        const QByteArray ref = "X-" + nr;
        const QByteArray rf = "RF" + nr;
        Matched(
            {.Amount = 20.0 + i, .Name = "OÜ Alfa", .Reference = rf.constData(), .BankRef = ref.constData()});
    }
    // Context and bank are read once before the workers start, so that within the race they use
    // nothing but their own connection and these values.
    const TPaymentSaveContext context = Context();
    const int bankId = bank;
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int) -> std::optional<int> {
                              const TStatementApproval r = ApproveStatement(db, bankId, context);
                              EXPECT_TRUE(r.Failure.isEmpty()) << r.Failure.toStdString();
                              return r.Approved;
                          });
    EXPECT_EQ(taken.Errors, 0);
    ASSERT_EQ(taken.Numbers.size(), 2u);
    // How the six entries divide between the two workstations is left to chance, 6 and 0 as well
    // as 3 and 3. What must hold is the sum, together with six payments under six different
    // references.
    EXPECT_EQ(taken.Numbers[0] + taken.Numbers[1], 6);
    EXPECT_EQ(Int("select COUNT(*) from PAYMENTS"), 6);
    EXPECT_EQ(Int("select COUNT(distinct BANKIMPORTREF) from PAYMENTS"), 6);
    EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
}

TEST_P(StatementApprovalTest, ImportApproveClearImportAgainImportsNothing)
{
    Document(alfa, "123", "RF123", 100, "2014-05-01");
    Document(alfa, "124", "RF124", 3, "2014-05-01");
    // The statement is put together by hand with a reference of its own for each entry, so the
    // test does not depend on the file reader. The same object is imported twice.
    TCamtRead read;
    read.Header.Account = QStringLiteral("EE382200221020145685");
    read.Header.Currency = QStringLiteral("EUR");
    for (const auto& [bankRef, reference, amount] :
         {std::tuple{"I-1", "RF123", 100.0}, std::tuple{"I-2", "RF124", 3.0}}) {
        TCamtEntry e;
        e.AccServicerRef = QLatin1String(bankRef);
        e.DbtrName = QStringLiteral("Payer");
        e.CdtDbtInd = QStringLiteral("CRDT");
        e.Currency = QStringLiteral("EUR");
        e.ReferenceNr = QLatin1String(reference);
        e.Amount = amount;
        e.BookingDate = QStringLiteral("2014-05-10");
        e.TrxPrtryCode = QStringLiteral("MK");
        read.Entries.push_back(e);
    }
    const auto previous = BankImportMatchHook;
    BankImportMatchHook = MatchInEuros;
    const TBankImportOutcome first = ImportStatement(Db(), read, QStringLiteral("s.xml"), QString());
    EXPECT_EQ(first.Imported, 2);
    EXPECT_EQ(Approve().Approved, 2);
    // The approved entries have already left the worklist, so the second import cannot find them
    // there. It has to read both entries and still import neither.
    ClearBankImport(Db(), QString());
    const TBankImportOutcome again = ImportStatement(Db(), read, QStringLiteral("s.xml"), QString());
    BankImportMatchHook = previous;
    EXPECT_EQ(again.Read, 2);
    EXPECT_EQ(again.Imported, 0);
    EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
    EXPECT_EQ(Int("select COUNT(*) from PAYMENTS"), 2);
}

// Statements of a bank that writes "NONREF" as every entry's reference, as it sends them: several
// entries of a day, then the next statement after the first was approved.
TEST_P(StatementApprovalTest, NonrefStatementsAreImportedInFullAndOnce)
{
    // The amounts repeat on purpose: two payers send 10.00 on the same day, and Beta pays 70.00 in
    // May and again in June. Neither the shared "NONREF" nor the amount can tell such entries
    // apart.
    Document(alfa, "123", "RF123", 100, "2014-05-01");
    Document(alfa, "124", "RF124", 5, "2014-05-01");
    Document(beta, "300", "RF300", 70, "2014-05-01");
    Document(delta, "400", "RF400", 10, "2014-05-01");
    Document(epsilon, "401", "RF401", 10, "2014-05-01");
    Document(alfa, "125", "RF125", 20, "2014-06-01");
    Document(beta, "301", "RF301", 70, "2014-06-01");
    // The date and the amount each stand twice in the text, so one argument fills both places. The
    // payer is read as UTF-8 because of the "Ü", the other values are plain ASCII.
    const auto entry = [](const char* date, const char* amount, const char* payer, const char* reference) {
        return QStringLiteral(
                   "<Ntry><Amt Ccy=\"EUR\">%2</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts>"
                   "<BookgDt><Dt>%1</Dt></BookgDt><ValDt><Dt>%1</Dt></ValDt><AcctSvcrRef>NONREF</AcctSvcrRef>"
                   "<BkTxCd><Domn><Cd>PMNT</Cd><Fmly><Cd>RCDT</Cd><SubFmlyCd>ESCT</SubFmlyCd></Fmly></Domn>"
                   "<Prtry><Cd>NTRF+166+00931</Cd><Issr>ZKA</Issr></Prtry></BkTxCd><NtryDtls><TxDtls>"
                   "<Refs><EndToEndId>NOTPROVIDED</EndToEndId></Refs><AmtDtls><TxAmt><Amt Ccy=\"EUR\">%2"
                   "</Amt></TxAmt></AmtDtls><RltdPties><Dbtr><Nm>%3</Nm></Dbtr><DbtrAcct><Id>"
                   "<IBAN>DE02120300000000202051</IBAN></Id></DbtrAcct></RltdPties><RmtInf><Strd><CdtrRefInf>"
                   "<Ref>%4</Ref></CdtrRefInf></Strd></RmtInf></TxDtls></NtryDtls></Ntry>")
            .arg(QLatin1String(date), QLatin1String(amount), QString::fromUtf8(payer),
                 QLatin1String(reference));
    };
    const TCamtRead may = Statement(
        entry("2014-05-10", "100.00", "OÜ Alfa", "RF123") + entry("2014-05-10", "5.00", "OÜ Alfa", "RF124") +
        entry("2014-05-10", "70.00", "Beta AS", "RF300") + entry("2014-05-10", "10.00", "Delta", "RF400") +
        entry("2014-05-10", "10.00", "Epsilon", "RF401"));
    const TCamtRead june = Statement(entry("2014-06-10", "20.00", "OÜ Alfa", "RF125") +
                                     entry("2014-06-10", "70.00", "Beta AS", "RF301"));
    const auto previous = BankImportMatchHook;
    BankImportMatchHook = MatchInEuros;
    // One round as a user works: import, approve, clear. The number of matched rows is checked
    // before approval, so an entry that was imported without finding its invoice shows up here and
    // not as a missing payment later.
    const auto import = [&](const TCamtRead& statement, int expected) {
        const TBankImportOutcome o = ImportStatement(Db(), statement, QStringLiteral("s.xml"), QString());
        EXPECT_EQ(o.Read, int(statement.Entries.size()));
        EXPECT_EQ(o.Imported, expected);
        EXPECT_EQ(Int("select COUNT(*) from BIMPORT where MATCHVALUE = 1"), expected);
        EXPECT_EQ(Approve().Approved, expected);
        ClearBankImport(Db(), QString());
    };
    import(may, 5);
    import(june, 2);
    import(may, 0);
    import(june, 0);
    BankImportMatchHook = previous;
    EXPECT_EQ(Rows("select SUMMA from PAYMENTS order by ID"),
              QStringList({"100.00", "5.00", "70.00", "10.00", "10.00", "20.00", "70.00"}));
    // The bank sent the same reference seven times, yet the payments must carry seven different
    // ones. Recognising the entries in the repeated imports needs references that are distinct.
    EXPECT_EQ(Int("select COUNT(distinct BANKIMPORTREF) from PAYMENTS"), 7);
    // Nothing is left open on the seven documents, so each entry went to its own invoice. The
    // rounding keeps a binary remainder from counting as an open cent.
    EXPECT_EQ(Int("select COUNT(*) from PAID where ROUND(TOTALSUM - PAID, 2) <> 0"), 0);
}

// A bank gives one reference to the card fees of a day. The intraday report (camt.052) names those
// booked so far, the day's statement (camt.053) all of them: whichever file comes first and however
// often a fee is named, it is imported and posted once, and the second of two equal fees is a fee.
class StatementMetAgainTest : public StatementApprovalTest {
protected:
    // The day's file with a fee of each amount, all under the day's one reference, checked against its
    // message definition.
    TCamtRead DayFile(bool statement, const QString& day, const QStringList& amounts)
    {
        // Fees of one day share the reference "CARD-" and the day, so equal amounts give entries
        // that look the same. The schema check guards the test data: a file that is not valid
        // would prove nothing about the import.
        QString fees;
        for (const QString& amount : amounts)
            fees += CamtCardFee(QStringLiteral("CARD-") + day, amount, day);
        const QByteArray file = CamtDayFile(statement, day, fees);
        EXPECT_EQ(CamtSchemaErrors(file, statement ? "camt.053.001.02" : "camt.052.001.02"), QString());
        return CamtReadFile(Db(), file);
    }
    // Imported as the window imports it; answers the number imported.
    int Import(TDatabase& db, const TCamtRead& read)
    {
        // An engine error is not caught here. The test of failing writes relies on it reaching its
        // own handler.
        const TBankImportOutcome o = ImportStatement(db, read, QStringLiteral("day.xml"), QString());
        EXPECT_EQ(o.Refusal, QString());
        EXPECT_EQ(o.Read, int(read.Entries.size()));
        return o.Imported;
    }
    // Imported and the worklist approved whole; answers the number imported.
    int ImportAndApprove(const TCamtRead& read)
    {
        // Approved can equal imported only if the worklist was empty before the import. The check
        // that it is empty again afterwards sets up the next call.
        const int imported = Import(Db(), read);
        EXPECT_EQ(Approve().Approved, imported);
        EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
        return imported;
    }
    // The day's bank payments: their sum and number.
    QStringList Paid(const QString& day)
    {
        return Rows("select SUM(SUMMA), COUNT(*) from PAYMENTS where DATE = ?", {day});
    }
    void SetUp() override
    {
        // The hook is changed after the base class has set up and put back before the base class
        // tears down. Doing it here and not in the tests restores it even when a failing ASSERT
        // ends a test early.
        StatementApprovalTest::SetUp();
        previous = BankImportMatchHook;
        BankImportMatchHook = MatchInEuros;
    }
    void TearDown() override
    {
        BankImportMatchHook = previous;
        StatementApprovalTest::TearDown();
    }
    std::function<bool(TDatabase&, int)> previous;
};

TEST_P(StatementMetAgainTest, EachFeeIsImportedOnceWhicheverFileNamesIt)
{
    // One file of the day: statement or intraday report, the fees it names, and how many of them
    // must be new. With one fee of 1.00 from the report, a statement naming 1.00 twice must bring
    // exactly one more, as the bank did take two.
    struct Step {
        bool Statement;
        QStringList Amounts;
        int Imported;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        const char* Sum;
    };
    // A day each; the sums are the fees the bank took.
    const Case cases[] = {
        {"the report, then the statement", {{false, {"1.00"}, 1}, {true, {"1.00", "2.00"}, 1}}, "-3.00|2"},
        {"the statement, then the report", {{true, {"1.00", "2.00"}, 2}, {false, {"1.00"}, 0}}, "-3.00|2"},
        {"two equal fees: the report, then the statement",
         {{false, {"1.00"}, 1}, {true, {"1.00", "1.00"}, 1}},
         "-2.00|2"},
        {"two equal fees: the statement, then the report",
         {{true, {"1.00", "1.00"}, 2}, {false, {"1.00"}, 0}},
         "-2.00|2"},
        {"three equal fees named by two reports, then the statement",
         {{false, {"1.00"}, 1}, {false, {"1.00", "1.00"}, 1}, {true, {"1.00", "1.00", "1.00"}, 1}},
         "-3.00|3"},
        {"a later report naming both, then the statement in another order",
         {{false, {"1.00"}, 1}, {false, {"1.00", "2.50"}, 1}, {true, {"2.50", "1.00"}, 0}},
         "-3.50|2"},
    };
    // Each case has a day to itself, and with it a reference of its own, so the fees of earlier
    // cases cannot be taken for those of this one.
    int day = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString date = QStringLiteral("2014-05-%1").arg(day++);
        for (const Step& step : c.Steps)
            EXPECT_EQ(ImportAndApprove(DayFile(step.Statement, date, step.Amounts)), step.Imported);
        // Every file of the day again: nothing new.
        for (const Step& step : c.Steps)
            EXPECT_EQ(ImportAndApprove(DayFile(step.Statement, date, step.Amounts)), 0);
        EXPECT_EQ(Paid(date), QStringList{QLatin1String(c.Sum)});
    }
    // Over all the cases together, no two payments may share a reference, though the bank gave the
    // same one to several fees of a day.
    EXPECT_EQ(Int("select COUNT(*) from PAYMENTS"),
              Int("select COUNT(distinct BANKIMPORTREF) from PAYMENTS"));
}

// A bank's reference is its own per account, and names an entry with its side: account A's entries
// are never B's, and a debit and a credit of one day under one reference with equal amounts are two.
// Each file (A's or B's, the intraday report or the day's statement) holds fees (negative) and interest
// (positive) under the day's one reference, is checked against its message definition, imported and
// approved to the file's own account; the day's payments of each account are summed by hand.
TEST_P(StatementMetAgainTest, AReferenceNamesAnEntryOfOneAccountAndOneSide)
{
    // The second account has its own IBAN and its own ledger account, so that a file can be
    // assigned to it by its header.
    Db().Execute(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID, ACCOUNTID) values "
                                "('Second bank', ?, ?, ?)"),
                 {CamtOtherIban, eur, Account("1021")});
    const int bankB = int(Db().LastInsertId());
    struct Step {
        char Account; // 'A' or 'B'
        bool Statement;
        QStringList Amounts; // signed: a fee "-5.00", interest "+5.00"
        int Imported;
    };
    struct Case {
        const char* Name;
        std::vector<Step> Steps;
        const char* SumA; // the day's payments of the account: sum and number
        const char* SumB;
    };
    // In the first case with both sides, the report brings the debit of 5.00 and the statement
    // then adds the credit alone: -5.00 + 5.00 = 0.00 over 2 payments. An empty SumB means that
    // account B must have no payments that day.
    const Case cases[] = {
        {"A once, B twice",
         {{'A', true, {"-5.00"}, 1}, {'B', true, {"-5.00", "-7.00"}, 2}},
         "-5.00|1",
         "-12.00|2"},
        {"B twice, A once",
         {{'B', true, {"-5.00", "-7.00"}, 2}, {'A', true, {"-5.00"}, 1}},
         "-5.00|1",
         "-12.00|2"},
        {"A once, B once", {{'A', true, {"-5.00"}, 1}, {'B', true, {"-5.00"}, 1}}, "-5.00|1", "-5.00|1"},
        {"A's report once, B's statement once, then B's report",
         {{'A', false, {"-5.00"}, 1}, {'B', true, {"-5.00"}, 1}, {'B', false, {"-5.00"}, 0}},
         "-5.00|1",
         "-5.00|1"},
        {"both sides: the report names the debit, the statement credit then debit",
         {{'A', false, {"-5.00"}, 1}, {'A', true, {"+5.00", "-5.00"}, 1}},
         "0.00|2",
         ""},
        {"both sides: the statement names credit then debit, the report the debit",
         {{'A', true, {"+5.00", "-5.00"}, 2}, {'A', false, {"-5.00"}, 0}},
         "0.00|2",
         ""},
        {"both sides: the report names the credit, the statement debit then credit",
         {{'A', false, {"+5.00"}, 1}, {'A', true, {"-5.00", "+5.00"}, 1}},
         "0.00|2",
         ""},
        {"both sides in A, then in B",
         {{'A', true, {"+5.00", "-5.00"}, 2}, {'B', true, {"-5.00", "+5.00"}, 2}},
         "0.00|2",
         "0.00|2"},
    };
    int day = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString date = QStringLiteral("2014-06-%1").arg(day++);
        // The sign in the table picks the side of the entry and is then cut off by mid(1), so
        // "-5.00" becomes a debit of 5.00.
        const auto file = [&](const Step& step) {
            QString entries;
            for (const QString& amount : step.Amounts)
                entries += CamtBankEntry(amount.startsWith(QLatin1Char('+')), QStringLiteral("R-") + date,
                                         amount.mid(1), date);
            const QByteArray bytes =
                CamtDayFile(step.Statement, date, entries, step.Account == 'A' ? CamtOwnIban : CamtOtherIban);
            EXPECT_EQ(CamtSchemaErrors(bytes, step.Statement ? "camt.053.001.02" : "camt.052.001.02"),
                      QString());
            return CamtReadFile(Db(), bytes);
        };
        const auto importAndApprove = [&](const Step& step) {
            const TCamtRead read = file(step);
            const int imported = Import(Db(), read);
            // The account is found from the file's header and checked against the one the step
            // names. Approving for a fixed account would hide a statement that was assigned to the
            // wrong one.
            const int bankId = StatementBankId(Db(), read.Header.Account, read.Header.Currency);
            EXPECT_EQ(bankId, step.Account == 'A' ? bank : bankB);
            const TStatementApproval approved = ApproveStatement(Db(), bankId, Context());
            EXPECT_EQ(approved.Approved, imported) << approved.Refused.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(Int("select COUNT(*) from BIMPORT"), 0);
            return imported;
        };
        for (const Step& step : c.Steps)
            EXPECT_EQ(importAndApprove(step), step.Imported);
        // Every file of the day again: nothing new.
        for (const Step& step : c.Steps)
            EXPECT_EQ(importAndApprove(step), 0);
        // A sum without grouping gives a row even when there are no payments. The having clause
        // removes it, so an account without payments yields an empty list, which is what an empty
        // sum stands for.
        for (const auto& [account, sum] : {std::pair{bank, c.SumA}, std::pair{bankB, c.SumB}})
            EXPECT_EQ(Rows("select SUM(SUMMA), COUNT(*) from PAYMENTS where DATE = ? and BANKID = ? having "
                           "COUNT(*) > 0",
                           {date, account}),
                      *sum ? QStringList{QLatin1String(sum)} : QStringList());
    }
}

// A statement an earlier version imported kept each fee under the digest of what the fee says.
TEST_P(StatementMetAgainTest, FeesAnEarlierVersionImportedAreKnown)
{
    const QString day = QStringLiteral("2014-05-20");
    // The entries and their identities run in parallel: the identity at an index belongs to the
    // entry at that index. Each entry gets its former reference and the identities are dropped, so
    // the import sees the statement as it was stored then.
    TCamtRead earlier = DayFile(true, day, {"1.00", "1.00", "2.00"});
    ASSERT_EQ(earlier.Identities.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        earlier.Entries[i].AccServicerRef = earlier.Identities[i].FormerReference;
    earlier.Identities.clear();
    EXPECT_EQ(ImportAndApprove(earlier), 3);
    // The same three fees now come with identities, once as a statement and once, in part, as a
    // report. Both files must be recognised from the payments stored under the former references,
    // which leaves 1.00 + 1.00 + 2.00 = 4.00 paid in all.
    EXPECT_EQ(ImportAndApprove(DayFile(true, day, {"1.00", "1.00", "2.00"})), 0);
    EXPECT_EQ(ImportAndApprove(DayFile(false, day, {"2.00"})), 0);
    EXPECT_EQ(Paid(day), QStringList{"-4.00|3"});
}

TEST_P(StatementMetAgainTest, AFailedWriteLeavesTheBooksAndASecondWorkstationImportsOnce)
{
    const QString day = QStringLiteral("2014-05-21");
    ASSERT_EQ(ImportAndApprove(DayFile(false, day, {"1.00"})), 1);
    const TCamtRead statement = DayFile(true, day, {"1.00", "2.00"});
    const QStringList before = Books();
    // There is no upper limit: the loop goes on through the writes of the import until none of
    // them fails. The fee of 1.00 is already posted, so a successful import brings one entry, the
    // fee of 2.00.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        TDatabase::FailNthWriteForTests(n);
        try {
            EXPECT_EQ(Import(Db(), statement), 1);
        } catch (const EEngineError& e) {
            // Any other error would be a real one and not the simulated failure. The unchanged
            // books show that the import takes back what it wrote before the failing write.
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(Books(), before);
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // Success in the first round would mean that no write was made to fail and nothing was
        // tested.
        EXPECT_GE(n, 2);
        break;
    }
    // The successful round left the fee of 2.00 in the worklist. It has to go, or both
    // workstations below would be refused because the worklist is not empty.
    ClearBankImport(Db(), QString());

    // Two workstations import the report and the statement at once: the statement brings the second
    // fee alone, the report nothing (or it waits for the worklist).
    const TCamtRead report = DayFile(false, day, {"1.00"});
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              const TBankImportOutcome o =
                                  ImportStatement(db, w == 0 ? report : statement, QStringLiteral("f"), {});
                              if (o.Refusal == QLatin1String(BankImportText::WorklistNotEmpty))
                                  return std::nullopt;
                              // The worker's number is packed in with the count: the report gives
                              // 0 + 0 = 0, the statement 10 + 1 = 11. A worker that found the
                              // worklist in use returns no number.
                              return o.Imported + 10 * w;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // The statement must get through either way, since the report brings nothing that could fill
    // the worklist before it. The report either ran and gave 0, or came after the statement and
    // was turned away.
    EXPECT_TRUE(taken.Numbers == std::vector<int>({11}) || taken.Numbers == std::vector<int>({0, 11}));
    EXPECT_EQ(Approve().Approved, 1);
    EXPECT_EQ(Paid(day), QStringList{"-3.00|2"});
}

// One workstation approves the report's fee while the other imports the statement: the import waits
// for the worklist, or sees the fee posted.
TEST_P(StatementMetAgainTest, AnImportBesideAnApprovalImportsOnce)
{
    // The company file's connections in one process share the payment's working copies.
    if (GetParam() == TCompanyEngine::File)
        GTEST_SKIP() << "working copies are per process on the company file";
    const QString day = QStringLiteral("2014-05-22");
    // The report's fee stays in the worklist unapproved. That is the state in which approval and
    // the next import get in each other's way.
    ASSERT_EQ(Import(Db(), DayFile(false, day, {"1.00"})), 1);
    const TCamtRead statement = DayFile(true, day, {"2.00", "1.00"});
    const TPaymentSaveContext context = Context();
    const int bankId = bank;
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              if (w == 0)
                                  return ApproveStatement(db, bankId, context).Approved;
                              const TBankImportOutcome o =
                                  ImportStatement(db, statement, QStringLiteral("f"), {});
                              if (!o.Refusal.isEmpty())
                                  return std::nullopt;
                              // The 10 sets the import's answer apart from the approval's 1, so 11
                              // reads as an import that brought one entry.
                              return 10 + o.Imported;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // A lone 1 means that the import came too early and was refused, so it is repeated now that
    // the fee is posted. Otherwise 1 and 11 show that it ran after the approval. Both ways it
    // brings the 2.00 alone and knows the 1.00 as paid.
    if (taken.Numbers == std::vector<int>{1})
        EXPECT_EQ(Import(Db(), statement), 1); // refused while the fee was in the worklist
    else
        EXPECT_EQ(taken.Numbers, std::vector<int>({1, 11}));
    // The remaining fee of 2.00 is approved here, for a total of 3.00 in two payments whichever of
    // the two workers came first.
    EXPECT_EQ(Approve().Approved, 1);
    EXPECT_EQ(Paid(day), QStringList{"-3.00|2"});
}

// Tests belong to the class they are written for, so the derived class needs its own line and does
// not run the base class's tests again. The two values run each test on both engines.
INSTANTIATE_TEST_SUITE_P(Engines, StatementMetAgainTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

INSTANTIATE_TEST_SUITE_P(Engines, StatementApprovalTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
