/*
 * Tests the life of a payment order from the list of open items to the saved order, on both
 * company engines, and then the amount, reference and bank name rules without a database. A
 * typical test takes a valid Header, reads Items, ticks a line with Pay and hands all of it to
 * Save; Paid and Books then show what happened to the reservations, the lines and the bank's
 * number counter. The list must be read before a line can be ticked, and a header with the Id of a
 * saved order turns the save into a change of that order.
 */
#include "bankfiles/uPaymentOrder.h"
#include "documents/purchases/uBillLines.h"
#include "bankfiles/uPaymentOrderSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <latch>
#include <limits>
#include <memory>
#include <thread>

namespace {

// The date of the orders and of the item lists. Documents dated after it, such as one of 11 May,
// must not be offered.
const TDateTime OrderDay = EncodeDate(2014, 5, 10);

// A company with two vendors, a tax collector, two own bank accounts and open items of every kind.
class PaymentOrderTest : public EngineCompanyTest {
protected:
    // Ends early when the base class skipped the test, because its skip does not stop this
    // function.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        usd = Id("select ID from CURRENCIES where CODE = 'USD'");
        eek = Id("select ID from CURRENCIES where CODE = 'EEK'");
        vendorA = Contact("Vendor A", 1, false, "EE382200221020145685");
        vendorB = Contact("Vendor B", 1, false, "EE382200221020145686");
        collector = Contact("Tax Board", 1, true, "EE932200221020145686");
        // The two counters start far apart, so a number taken from the wrong bank is seen at once.
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID, PAYMENTNR) values "
                           "('First', '221020145685', ?, 7), ('Second', '221020145686', ?, 30)"),
            {eur, eur});
        bank = Id("select ID from BANK where BANKNAME = 'First'");
        otherBank = Id("select ID from BANK where BANKNAME = 'Second'");
        // The code begins with a space, which the comparison needs. Items hands this id to the
        // list query, which leaves out obligations of transactions with that code.
        archiveCode = Id("select ID from BATCHCODES where CODE = ' KD'");
        billA = Bill(vendorA, "A-1", EncodeDate(2014, 5, 1), 100, eur);
    }

    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    int Contact(const char* name, int relation, bool tax, const char* bank1)
    {
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, IsTaxCollector, Bank1, REFERENCENR) "
                           "values (?, ?, ?, ?, '')"),
            {QLatin1String(name), relation, tax, QLatin1String(bank1)});
        return int(Db().LastInsertId());
    }
    // A bill and its open item; returns PAID.ID.
    int Bill(int partner, const char* nr, TDateTime date, double total, int currency, double paid = 0)
    {
        // The bill and its open item repeat the same total, partner and dates and are tied by
        // BILLID. The paid argument goes to the open item alone, as an amount already reserved or
        // paid.
        Db().Execute(
            QStringLiteral("insert into BILLS (BILLNR, DOCDATE, DEADLINE, PARTNERID, CURRENCYID, TOTALSUM, "
                           "BANKACCOUNT, REFERENCENR) values (?, ?, ?, ?, ?, ?, '', '')"),
            {QLatin1String(nr), Day(date), Day(date + 10), partner, currency, total});
        // Has to be read before the next insert, which replaces the last inserted id.
        const int bill = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                           "BILLID, BILLNR, DOCDATE) values (?, 0, ?, ?, ?, ?, ?, ?, ?)"),
            {Day(date + 10), total, paid, currency, partner, bill, QLatin1String(nr), Day(date)});
        return int(Db().LastInsertId());
    }
    // A tax obligation of the collector; returns PAID2.ID.
    int Obligation(const char* module, int parent, const char* nr, double total,
                   TDateTime date = EncodeDate(2014, 4, 30))
    {
        // What PARENTID points to depends on the module: a row of BATCHES for "P", a row of
        // TAXDECLARATION for "D". The same number can therefore mean two different documents.
        Db().Execute(
            QStringLiteral("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, BILLNR, "
                           "DOCDATE, PARTNERID, MODULE) values (?, ?, ?, 0, ?, ?, ?, ?, ?)"),
            {Day(date + 20), parent, total, eur, QLatin1String(nr), Day(date), collector,
             QLatin1String(module)});
        return int(Db().LastInsertId());
    }
    // Adds a transaction with the given batch code, dated 30 April 2014, for an obligation or a
    // declaration to refer to.
    int Batch(int code)
    {
        Db().Execute(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, ISDELETED) values (?, 1, ?, 0)"),
            {code, Day(EncodeDate(2014, 4, 30))});
        return int(Db().LastInsertId());
    }
    static QString Day(TDateTime date)
    {
        // A TDateTime counts days from 30 December 1899, and the cast drops the time of day.
        // OrderDay is 41769, which gives 2014-05-10.
        return QDate(1899, 12, 30).addDays(qint64(date)).toString(Qt::ISODate);
    }

    // A header that passes the save's checks as it stands, so a test changes just the field it is
    // about. The Id is not set here, which makes it a new order.
    TPaymentOrderHeader Header(int partner) const
    {
        TPaymentOrderHeader h;
        h.BankId = bank;
        h.Date = OrderDay;
        h.PartnerId = partner;
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.AccountNr = QStringLiteral("EE382200221020145685");
        return h;
    }
    // The changeover date decides which of EUR and EEK an order may use. The user is the one whose
    // edit lock a save may release.
    TPaymentOrderSaveContext Context() const
    {
        TPaymentOrderSaveContext c;
        c.User = QStringLiteral("anna");
        c.Country = QStringLiteral("EE");
        c.EuroDate = EncodeDate(2011, 1, 1);
        return c;
    }
    // Builds the list as the order form would need it. For a saved order its own lines come first,
    // and their documents are passed on so that the same bill is not offered a second time. The
    // same counter goes through both calls. A partner of 0 lists the items of all payees.
    std::vector<TPaymentOrderItem> Items(int partner, int orderId = 0)
    {
        TPaymentOrderListQuery q;
        q.OrderId = orderId;
        q.PartnerId = partner;
        q.CurrencyId = eur;
        q.Date = OrderDay;
        q.ArchiveBatchCodeId = archiveCode;
        std::vector<TPaymentOrderItem> items;
        int counter = 0;
        TPaymentOrderDocuments saved;
        if (orderId != 0) {
            TPaymentOrderLines loaded = LoadOrderLines(Db(), orderId, partner, counter);
            items = loaded.Items;
            saved = loaded.Documents;
        }
        AddPaymentOrderOpenItems(Db(), q, saved, items, counter);
        return items;
    }
    // Ticks a line with an amount, or unticks it with 0. The result points into the vector, so it
    // is valid just as long as the vector is neither resized nor destroyed. Lines are matched by
    // PaidId alone; in a list that mixes modules, the first match is taken.
    static TPaymentOrderItem& Pay(std::vector<TPaymentOrderItem>& items, int paidId, double amount)
    {
        for (TPaymentOrderItem& i : items)
            if (i.PaidId == paidId) {
                i.Summa = amount;
                i.Ok = amount != 0;
                return i;
            }
        // Without the exception a test could go on to save an order that lacks the line it is
        // about.
        throw Exception(QStringLiteral("item %1 not listed").arg(paidId));
    }
    double Paid(int paidId, const char* table = "PAID")
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)),
                           {paidId})
            .toDouble();
    }
    // Every table a save writes, and the counters, as text.
    QString Books()
    {
        // The bank counters are part of the text, so a refused save that still used up a number
        // shows as a difference. Sorting by ID makes two readings comparable.
        QString text;
        for (const char* sql :
             {"select * from BPAYMENTS order by ID", "select * from BPAYMENTDETAILS order by ID",
              "select ID, PAID from PAID order by ID", "select ID, PAID from PAID2 order by ID",
              "select ID, PAYMENTNR from BANK order by ID", "select * from INUSE order by ID"})
            for (const QVariantList& r : Db().ExecuteRows(QLatin1String(sql))) {
                for (const QVariant& v : r)
                    text += v.toString() + QLatin1Char('|');
                text += QLatin1Char('\n');
            }
        return text;
    }
    // The header is passed by reference because the save writes the order's Id and DocNo back into
    // it.
    TPaymentOrderSaveResult Save(TPaymentOrderHeader& h, const std::vector<TPaymentOrderItem>& items,
                                 const std::vector<TPaymentOrderAccountLine>& lines = {})
    {
        return SavePaymentOrder(Db(), h, items, lines, Context());
    }
    // A saved order for vendor A paying `amount` on bill A-1.
    int SavedOrder(double amount)
    {
        // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. After a
        // failed save the test goes on with whatever Id the header holds.
        TPaymentOrderHeader h = Header(vendorA);
        std::vector<TPaymentOrderItem> items = Items(vendorA);
        Pay(items, billA, amount);
        EXPECT_TRUE(Save(h, items).Saved);
        return h.Id;
    }

    int eur = 0, usd = 0, eek = 0, vendorA = 0, vendorB = 0, collector = 0, bank = 0, otherBank = 0;
    int archiveCode = 0, billA = 0;
};

// Mixes items that must be offered with ones that must not, one reason for each, and compares the
// list for all payees, for one vendor and for the collector.
TEST_P(PaymentOrderTest, ListsTheOpenItemsAnOrderMayPay)
{
    // These are left out for three reasons: the first is in another currency than the order, the
    // next is dated a day after it, and B-PAID is settled with 40 of 40.
    const int usdBill = Bill(vendorA, "A-USD", EncodeDate(2014, 5, 2), 50, usd);
    const int later = Bill(vendorA, "A-LATE", EncodeDate(2014, 5, 11), 70, eur);
    const int billB = Bill(vendorB, "B-1", EncodeDate(2014, 5, 3), 40, eur);
    const int settled = Bill(vendorB, "B-PAID", EncodeDate(2014, 5, 3), 40, eur, 40);
    // An item without a bill in another currency is offered; one whose only payment is later is not.
    Db().Execute(
        QStringLiteral("insert into PAID (TOTALSUM, PAID, CURRENCYID, PARTNERID, BILLID, INVOICEID, DOCDATE) "
                       "values (-20, 0, ?, ?, 0, 0, '2014-05-01'), (-30, 0, ?, ?, 0, 0, '2014-05-01')"),
        {usd, vendorA, eur, vendorA});
    // Both items were added by one statement and have no bill, so the lower id is the USD item and
    // the next one the EUR item.
    const int prepaid =
        int(Db().ExecuteScalar(QStringLiteral("select MIN(ID) from PAID where BILLID = 0")).toInt());
    const int laterPrepaid = prepaid + 1;
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, SUMMA, "
                                "PAYMENTDATE, MODULEID) values (1, ?, 0, 0, -30, '2014-05-20', 'B')"),
                 {laterPrepaid});
    // A journal obligation, a declaration's, one of an archive transaction, and a declaration whose
    // id is that archive transaction's id (its own transaction is not archived).
    const int journal = Obligation("P", Batch(2), "J-1", 200);
    // This id serves twice, as a transaction with the archive code and as a declaration's id. A
    // query that looked PARENTID up in BATCHES without regard to the module would wrongly drop the
    // declaration's obligation.
    const int archived = Batch(archiveCode);
    const int archivedObligation = Obligation("P", archived, "ARCH", 300);
    Db().Execute(QStringLiteral("insert into TAXDECLARATION (ID, BATCHID) values (?, ?)"),
                 {archived, Batch(2)});
    const int declaration = Obligation("D", archived, "DECL", 400);

    // Reduces a list to sorted pairs of module and id, so the comparison does not depend on the
    // order in which items are listed. The module is needed because PAID and PAID2 number their
    // rows separately.
    const auto listed = [](const std::vector<TPaymentOrderItem>& items) {
        std::vector<std::pair<QString, int>> ids;
        for (const TPaymentOrderItem& i : items)
            ids.emplace_back(i.ModuleId, i.PaidId);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    using L = std::vector<std::pair<QString, int>>;
    const QString B = QStringLiteral("B"), T = QStringLiteral("T");
    L all{{B, billA}, {B, billB}, {B, prepaid}, {T, journal}, {T, declaration}};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(listed(Items(0)), all);
    EXPECT_EQ(listed(Items(vendorA)), (L{{B, billA}, {B, prepaid}}));
    // Already in sorted order, because the journal obligation was inserted first and has the lower
    // id.
    L taxes{{T, journal}, {T, declaration}};
    EXPECT_EQ(listed(Items(collector)), taxes);
    (void)usdBill, (void)later, (void)settled, (void)archivedObligation;

    // A bill on the saved order is not offered again, even with an amount still open.
    const int order = SavedOrder(60);
    const std::vector<TPaymentOrderItem> again = Items(vendorA, order);
    ASSERT_EQ(again.size(), 2U);
    EXPECT_EQ(again[0].PaidId, billA);
    EXPECT_TRUE(again[0].Ok);
    // OldUnpaid is what the order could pay at most: the 40 still open plus the 60 it holds
    // itself. Unpaid is what remains after its 60.
    EXPECT_DOUBLE_EQ(again[0].OldUnpaid, 100);
    EXPECT_DOUBLE_EQ(again[0].Unpaid, 40);
    EXPECT_EQ(again[1].PaidId, prepaid);
    // A new order is offered what the saved one left open.
    const std::vector<TPaymentOrderItem> fresh = Items(0);
    EXPECT_EQ(listed(fresh), all);
    EXPECT_DOUBLE_EQ(fresh[0].PaidId == billA ? fresh[0].OldUnpaid : 40, 40);

    // "Show all debts": choosing vendor B's line makes B the payee and keeps that line and amount.
    std::vector<TPaymentOrderItem> every = Items(0);
    // Numbering goes on after the lines already listed.
    int counter = int(every.size());
    // A copy, so the chosen line keeps its amount whatever happens to the list it came from.
    TPaymentOrderItem chosen = Pay(every, billB, 25);
    // No payee is set in the query; it is taken from the chosen line.
    TPaymentOrderListQuery q;
    q.CurrencyId = eur;
    q.Date = OrderDay;
    const std::vector<TPaymentOrderItem> adopted = AdoptLinePayee(Db(), q, chosen, counter);
    // Vendor B's other bill is settled, so the chosen line is the only one. Of its 40, 25 are paid
    // here and 15 stay open.
    ASSERT_EQ(adopted.size(), 1U);
    EXPECT_EQ(adopted[0].PaidId, billB);
    EXPECT_TRUE(adopted[0].Ok);
    EXPECT_DOUBLE_EQ(adopted[0].Summa, 25);
    EXPECT_DOUBLE_EQ(adopted[0].Unpaid, 15);
}

TEST_P(PaymentOrderTest, NewOrderTakesItsBanksNumberAndReserves)
{
    const QString before = Books();
    TPaymentOrderHeader h = Header(vendorA);
    std::vector<TPaymentOrderItem> items = Items(vendorA);
    Pay(items, billA, 100);
    // Two pieces at 1.5 make 3, which with the bill's 100 gives the order total of 103 checked
    // below. The account is filled in on the next line, with an id above 1 because accounts 0 and
    // 1 are refused.
    std::vector<TPaymentOrderAccountLine> lines{{QStringLiteral("Fee"), 0, 1, 2, 1.5, 0}};
    lines[0].AccountId = Id("select MIN(ID) from ACCOUNTS where ID > 1");
    const TPaymentOrderSaveResult r = Save(h, items, lines);
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    // The order gets the number the counter held, and the counter moves on to 8. The other bank's
    // counter stays at 30.
    EXPECT_EQ(h.DocNo, 7);
    EXPECT_EQ(Id("select PAYMENTNR from BANK where BANKNAME = 'First'"), 8);
    EXPECT_EQ(Id("select PAYMENTNR from BANK where BANKNAME = 'Second'"), 30);
    EXPECT_DOUBLE_EQ(Paid(billA), 100);
    const auto row =
        Db().ExecuteRows(QStringLiteral("select DOCNO, SUMMA, DOPAY, COMMENT, CUSTOMERVENDOR, ACCOUNTNR "
                                        "from BPAYMENTS where ID = ?"),
                         {h.Id});
    ASSERT_EQ(row.size(), 1U);
    EXPECT_EQ(row[0][0].toInt(), 7);
    EXPECT_DOUBLE_EQ(row[0][1].toDouble(), 103);
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("X"));
    // The comment is put together from the line descriptions, the bill first and the account line
    // after it. Trimming takes off padding a fixed-width column may add.
    EXPECT_EQ(row[0][3].toString().trimmed(), QStringLiteral("Bill No. A-1 (01.05.2014) Fee"));
    EXPECT_EQ(row[0][4].toInt(), 1);
    EXPECT_EQ(row[0][5].toString().trimmed(), QStringLiteral("EE382200221020145685"));
    EXPECT_EQ(Id("select COUNT(*) from BPAYMENTDETAILS"), 2);
    // Shows that Books does notice a save; the tests that expect equal texts rely on that.
    EXPECT_NE(before, Books());
}

TEST_P(PaymentOrderTest, ChangingAnOrderMovesItsReservation)
{
    const int order = SavedOrder(100);
    ASSERT_DOUBLE_EQ(Paid(billA), 100);
    // 100 -> 60 gives 40 back.
    TPaymentOrderHeader h = Header(vendorA);
    // The Id makes this a change. The number is not set here, yet DocNo must be 7 after the save,
    // the number the order already had.
    h.Id = order;
    std::vector<TPaymentOrderItem> items = Items(vendorA, order);
    Pay(items, billA, 60);
    ASSERT_TRUE(Save(h, items).Saved);
    // The reservation moves by the difference between new and old amount: 100 + (60 - 100) = 60.
    EXPECT_DOUBLE_EQ(Paid(billA), 60);
    EXPECT_EQ(h.DocNo, 7);
    EXPECT_EQ(Id("select PAYMENTNR from BANK where BANKNAME = 'First'"), 8) << "a change takes no number";
    // Unticking gives the rest back and drops the line; an account line keeps the order.
    items = Items(vendorA, order);
    Pay(items, billA, 0);
    // With the bill unticked the order would have nothing to pay and be refused, so one account
    // line of 5 keeps it valid.
    std::vector<TPaymentOrderAccountLine> lines{
        {QStringLiteral("Fee"), Id("select MIN(ID) from ACCOUNTS where ID > 1"), 1, 1, 5, 0}};
    ASSERT_TRUE(Save(h, items, lines).Saved);
    EXPECT_DOUBLE_EQ(Paid(billA), 0);
    EXPECT_EQ(Id("select COUNT(*) from BPAYMENTDETAILS where PAIDID <> 0"), 0);
}

// Follows an obligation through the save: its line carries module "T" and the tax mark, and the
// reservation goes to PAID2.
TEST_P(PaymentOrderTest, TaxOrderReservesTheObligation)
{
    const int obligation = Obligation("P", Batch(2), "J-1", 200);
    TPaymentOrderHeader h = Header(collector);
    std::vector<TPaymentOrderItem> items = Items(collector);
    Pay(items, obligation, 150);
    ASSERT_TRUE(Save(h, items).Saved);
    EXPECT_DOUBLE_EQ(Paid(obligation, "PAID2"), 150);
    // Ids in PAID and PAID2 are counted separately and can be equal, so a save that chose the
    // wrong table could reserve the bill instead.
    EXPECT_DOUBLE_EQ(Paid(billA), 0) << "a PAID row sharing the id is not touched";
    const auto line = Db().ExecuteRows(QStringLiteral("select MODULEID, TAXENTRY from BPAYMENTDETAILS"));
    ASSERT_EQ(line.size(), 1U);
    EXPECT_EQ(line[0][0].toString(), QStringLiteral("T"));
    EXPECT_TRUE(line[0][1].toBool());
    // Reopened, the obligation shows what this order holds as open.
    const std::vector<TPaymentOrderItem> again = Items(collector, h.Id);
    ASSERT_EQ(again.size(), 1U);
    // The whole 200 counts as open to this order: 50 not reserved by anyone and the 150 it holds
    // itself.
    EXPECT_DOUBLE_EQ(again[0].OldUnpaid, 200);
}

TEST_P(PaymentOrderTest, RefusedSavesChangeNothing)
{
    using Edit = std::function<void(TPaymentOrderHeader&, std::vector<TPaymentOrderItem>&,
                                    std::vector<TPaymentOrderAccountLine>&)>;
    // One way to spoil an order that would otherwise be saved, and the refusal it must lead to.
    // The edit may change the header, the items or the account lines.
    struct Case {
        const char* name;
        Edit edit;
        TPaymentOrderRefusal refusal;
    };
    // Some edits break more than one rule, so the expected refusal also fixes which check comes
    // first. The order of 31 December 2010, for instance, is also older than its bill, but Euro is
    // expected. A NaN compares false with any limit, so a plain range check would not catch it.
    const Case cases[] = {
        {"EUR the day before the changeover",
         [](auto& h, auto&, auto&) { h.Date = EncodeDate(2010, 12, 31); }, TPaymentOrderRefusal::Euro},
        {"EEK on the changeover",
         [&](auto& h, auto&, auto&) {
             // This date is also earlier than that of bill A-1, and still Kroon is expected, so
             // the currency is checked before the document dates.
             h.Date = EncodeDate(2011, 1, 1);
             h.CurrencyCode = QStringLiteral("EEK");
             h.CurrencyId = eek;
         },
         TPaymentOrderRefusal::Kroon},
        {"date outside the year", [](auto& h, auto&, auto&) { h.Date = EncodeDate(2015, 1, 1); },
         TPaymentOrderRefusal::Period},
        {"no payee", [](auto& h, auto&, auto&) { h.PartnerId = 0; }, TPaymentOrderRefusal::NoPayee},
        {"amount without description", [](auto&, auto& i, auto&) { i[0].Description.clear(); },
         TPaymentOrderRefusal::NoDescription},
        {"no account number", [](auto& h, auto&, auto&) { h.AccountNr = QStringLiteral(" "); },
         TPaymentOrderRefusal::NoAccountNr},
        {"document dated after the order", [](auto& h, auto&, auto&) { h.Date = EncodeDate(2014, 4, 30); },
         TPaymentOrderRefusal::DocumentLater},
        {"no own bank chosen", [](auto& h, auto&, auto&) { h.BankId = 0; }, TPaymentOrderRefusal::NoBank},
        {"account line without account",
         [](auto&, auto&, auto& l) {
             l.push_back({QStringLiteral("Fee"), 0, 1, 1, 5, 0});
         },
         TPaymentOrderRefusal::NoAccount},
        {"account line on account 1",
         [](auto&, auto&, auto& l) {
             // Account 1 counts as no account at all, just like 0 in the case above.
             l.push_back({QStringLiteral("Fee"), 1, 1, 1, 5, 0});
         },
         TPaymentOrderRefusal::NoAccount},
        {"nothing to pay", [](auto&, auto& i, auto&) { i[0].Summa = 0, i[0].Ok = false; },
         TPaymentOrderRefusal::NothingToPay},
        {"less than half a cent is nothing",
         [](auto&, auto& i, auto&) { i[0].Summa = 0.004, i[0].Ok = false; },
         TPaymentOrderRefusal::NothingToPay},
        {"more than open", [](auto&, auto& i, auto&) { i[0].Summa = 100.01; }, TPaymentOrderRefusal::Changed},
        {"half a cent more than open", [](auto&, auto& i, auto&) { i[0].Summa = 100.005; },
         TPaymentOrderRefusal::Changed},
        {"below zero on a bill", [](auto&, auto& i, auto&) { i[0].Summa = -1; },
         TPaymentOrderRefusal::Changed},
        {"reference longer than its column",
         [](auto& h, auto&, auto&) { h.ReferenceNr = QStringLiteral("123456789012345678901"); },
         TPaymentOrderRefusal::Text},
        {"amount not a number",
         [](auto&, auto& i, auto&) { i[0].Summa = std::numeric_limits<double>::quiet_NaN(); },
         TPaymentOrderRefusal::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so a case that did write something fails by itself and does not
        // upset the ones after it.
        const QString before = Books();
        TPaymentOrderHeader h = Header(vendorA);
        std::vector<TPaymentOrderItem> items = Items(vendorA);
        // Before the edit the order pays the full open amount and is valid, so the refusal comes
        // from the edit.
        Pay(items, billA, 100);
        std::vector<TPaymentOrderAccountLine> lines;
        c.edit(h, items, lines);
        const TPaymentOrderSaveResult r = Save(h, items, lines);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Refusal, c.refusal) << r.Message.toStdString();
        // The user has to be told the reason, so a refusal without text counts as a failure too.
        EXPECT_FALSE(r.Message.isEmpty());
        EXPECT_EQ(Books(), before);
    }
    // Equality with the open amount and a half cent below it pass.
    for (double amount : {100.0, 99.995}) {
        TPaymentOrderHeader h = Header(vendorA);
        std::vector<TPaymentOrderItem> items = Items(vendorA);
        Pay(items, billA, amount);
        const TPaymentOrderSaveResult r = Save(h, items);
        EXPECT_TRUE(r.Saved) << amount << r.Message.toStdString();
        // Takes the lines and the reservation away so that the next amount finds the whole 100
        // open again. The order row itself stays.
        Db().Execute(QStringLiteral("delete from BPAYMENTDETAILS"));
        Db().Execute(QStringLiteral("update PAID set PAID = 0"));
    }
    // No own bank account at all.
    Db().Execute(QStringLiteral("delete from BANK"));
    // Taken after the banks were deleted, so the comparison covers just what the save does.
    const QString before = Books();
    TPaymentOrderHeader h = Header(vendorA);
    std::vector<TPaymentOrderItem> items = Items(vendorA);
    Pay(items, billA, 100);
    // The header still carries the id of a bank that is gone. With the table empty the answer is
    // NoBanks, not NoBank as in the case where none was chosen.
    EXPECT_EQ(Save(h, items).Refusal, TPaymentOrderRefusal::NoBanks);
    EXPECT_EQ(Books(), before);
}

TEST_P(PaymentOrderTest, ChangesMeanwhileRefuseTheSaveByName)
{
    // The item gone since it was listed.
    TPaymentOrderHeader h = Header(vendorA);
    std::vector<TPaymentOrderItem> items = Items(vendorA);
    Pay(items, billA, 50);
    // The list in memory still shows the bill as open, so the save has to look at the database
    // again to find out.
    Db().Execute(QStringLiteral("delete from PAID where ID = ?"), {billA});
    TPaymentOrderSaveResult r = Save(h, items);
    EXPECT_EQ(r.Refusal, TPaymentOrderRefusal::Changed);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("A-1"))) << r.Message.toStdString();
    // A refused save must not use up a number, or the bank's orders would have a gap.
    EXPECT_EQ(Id("select PAYMENTNR from BANK where BANKNAME = 'First'"), 7);

    // Another order reserved part of the bill meanwhile: the open amount now plus what this order
    // held decides.
    const int bill = Bill(vendorA, "A-2", EncodeDate(2014, 5, 1), 100, eur);
    items = Items(vendorA);
    Pay(items, bill, 80);
    // The list showed 100 open and 80 fits into that, but with 30 reserved elsewhere just 70 are
    // left and the save is refused.
    Db().Execute(QStringLiteral("update PAID set PAID = 30 where ID = ?"), {bill});
    r = Save(h, items);
    EXPECT_EQ(r.Refusal, TPaymentOrderRefusal::Changed);
    EXPECT_TRUE(r.Message.contains(QStringLiteral("A-2"))) << r.Message.toStdString();
    // Exactly what is left passes: 30 + 70 = 100.
    Pay(items, bill, 70);
    ASSERT_TRUE(Save(h, items).Saved);
    EXPECT_DOUBLE_EQ(Paid(bill), 100);

    // The order deleted meanwhile.
    TPaymentOrderHeader edit = h;
    // Loaded while the order still exists, as on a form that was open when someone else deleted
    // it.
    std::vector<TPaymentOrderItem> again = Items(vendorA, h.Id);
    Db().Execute(QStringLiteral("delete from BPAYMENTS where ID = ?"), {h.Id});
    // Taken after the delete, which left the order's lines behind. The save may neither bring the
    // order back nor touch those lines.
    const QString before = Books();
    r = Save(edit, again);
    EXPECT_EQ(r.Refusal, TPaymentOrderRefusal::Changed);
    EXPECT_EQ(r.Message, QLatin1String(PaymentOrderSaveText::OrderGone));
    EXPECT_EQ(Books(), before);
}

TEST_P(PaymentOrderTest, SaveWhoseNthWriteFailsChangesNothing)
{
    const int order = SavedOrder(100);
    // A lock on the order held by the user of Context. The save that changes this order has to
    // remove it, and a failed save has to leave it in place.
    Db().Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID) values ('BANKCOM', ?, 'anna')"),
                 {order});
    const int billB = Bill(vendorB, "B-9", EncodeDate(2014, 5, 1), 10, eur);
    // The new order runs first and then the change, because the two make different writes: taking
    // a number in one case, moving an existing reservation and releasing the lock in the other.
    for (const bool change : {false, true}) {
        bool saved = false;
        // Pass n fails the n-th write, and the loop ends once the save gets by with fewer than n.
        // The limit of 40 ends it in any case.
        for (int n = 1; !saved && n < 40; ++n) {
            SCOPED_TRACE(n);
            // Built anew in each pass, because the save gets the header by reference and a failed
            // one may already have changed it.
            TPaymentOrderHeader h = Header(change ? vendorA : vendorB);
            h.Id = change ? order : 0;
            std::vector<TPaymentOrderItem> items = Items(h.PartnerId, h.Id);
            // The change lowers the reservation on bill A-1 from 100 to 60; the new order reserves
            // all 10 of bill B-9.
            Pay(items, change ? billA : billB, change ? 60 : 10);
            const QString before = Books();
            TDatabase::FailNthWriteForTests(n);
            try {
                saved = Save(h, items).Saved;
            } catch (const EEngineError&) {
                // The write the switch failed: what matters is that the books are as they were.
            }
            // Cleared before anything else, because in the pass that succeeds the n-th write was
            // not reached and the switch would hit a later one.
            TDatabase::FailNthWriteForTests(0);
            if (!saved) {
                EXPECT_EQ(Books(), before);
            }
        }
        // A loop that ran into its limit ends with saved still false and fails here.
        EXPECT_TRUE(saved);
    }
    EXPECT_DOUBLE_EQ(Paid(billA), 60);
    EXPECT_EQ(Id("select COUNT(*) from INUSE"), 0) << "the save released its own lock";
}

TEST_P(PaymentOrderTest, TwoWorkstationsShareOneBankAndOneBill)
{
    // Two new orders at once on one bank get two numbers.
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 3,
                          [&](TDatabase& db, int) -> std::optional<int> {
                              // Works on the connection it is given, not on Db(), which is the
                              // test's own. Header and Context just read fields that SetUp has
                              // filled.
                              TPaymentOrderHeader h = Header(vendorB);
                              TPaymentOrderAccountLine fee{QStringLiteral("Fee"), 0, 1, 1, 1, 0};
                              // A fixed account above 1, so that nothing has to be looked up here.
                              fee.AccountId = 2;
                              const auto r = SavePaymentOrder(db, h, {}, {fee}, Context());
                              if (!r.Saved)
                                  return std::nullopt;
                              return h.DocNo;
                          });
    EXPECT_EQ(taken.Errors, 0);
    // Two connections with three orders each take six numbers, starting at the counter's 7, with
    // none missing and none given twice.
    EXPECT_EQ(taken.Numbers, (std::vector<int>{7, 8, 9, 10, 11, 12}));
    // Two orders on one bill of 100, each for 60: one is refused, 100 at most is reserved.
    const std::vector<TPaymentOrderItem> listed = Items(vendorA);
    // Both orders start from the list read above, in which all 100 are open. The second save can
    // find the shortage only by reading the bill again.
    const TNumbersTaken orders = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                                                   [&](TDatabase& db, int) -> std::optional<int> {
                                                       TPaymentOrderHeader h = Header(vendorA);
                                                       // Each call needs its own copy, because Pay writes
                                                       // the amount into the list.
                                                       std::vector<TPaymentOrderItem> items = listed;
                                                       Pay(items, billA, 60);
                                                       const auto r =
                                                           SavePaymentOrder(db, h, items, {}, Context());
                                                       if (!r.Saved)
                                                           return std::nullopt;
                                                       return h.DocNo;
                                                   });
    EXPECT_EQ(orders.Numbers.size(), 1U);
    // Two times 60 would be 120. The refused order must leave nothing behind, so 60 stay reserved
    // and not 100 or 120.
    EXPECT_DOUBLE_EQ(Paid(billA), 60);
}

// Needs ACCOUNTNR widened to an IBAN's 34 characters.
TEST_P(PaymentOrderTest, KeepsAnIbanOf22Characters)
{
    TPaymentOrderHeader h = Header(vendorA);
    // Two characters longer than the Estonian numbers of 20 used elsewhere in these tests, so a
    // column of just 20 would cut it or refuse it.
    h.AccountNr = QStringLiteral("DE89370400440532013000");
    std::vector<TPaymentOrderItem> items = Items(vendorA);
    Pay(items, billA, 100);
    const TPaymentOrderSaveResult r = Save(h, items);
    ASSERT_TRUE(r.Saved) << r.Message.toStdString();
    // This is the one order in the table, so the query needs no condition.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ACCOUNTNR from BPAYMENTS")).toString().trimmed(),
              QStringLiteral("DE89370400440532013000"));
}

TEST_P(PaymentOrderTest, BanksOfferedEitherSideOfTheChangeover)
{
    // Two kroon accounts that differ in one point: the second gets a payment order below. The
    // dollar account belongs to neither of the two currencies.
    Db().Execute(
        QStringLiteral("insert into BANK (BANKNAME, CURRENCYID) values ('Kroon', ?), ('Kroon orders', ?), "
                       "('Dollar', ?)"),
        {eek, eek, usd});
    const int kroon = Id("select ID from BANK where BANKNAME = 'Kroon'");
    const int kroonOrders = Id("select ID from BANK where BANKNAME = 'Kroon orders'");
    Db().Execute(QStringLiteral("insert into BPAYMENTS (BANKID, CURRENCYID) values (?, ?)"),
                 {kroonOrders, eek});
    const TDateTime euro = EncodeDate(2011, 1, 1);
    // Dates count in days, so this is the day before the changeover, when EUR and EEK accounts are
    // both offered.
    EXPECT_EQ(PaymentOrderBankIds(Db(), euro - 1, euro, eur, eek),
              (std::vector<int>{bank, otherBank, kroon, kroonOrders}));
    // From the changeover on, a kroon account is offered just when it already has orders, so the
    // one without any drops out.
    EXPECT_EQ(PaymentOrderBankIds(Db(), euro, euro, eur, eek),
              (std::vector<int>{bank, otherBank, kroonOrders}));
    // Without a changeover both currencies are one.
    EXPECT_EQ(PaymentOrderBankIds(Db(), euro, euro, usd, usd).size(), 1U);
}

TEST_P(PaymentOrderTest, ALineShowsItsDocument)
{
    const int batch = Batch(2);
    // This obligation and the declaration's below have the same PARENTID. Just the module of the
    // line's own obligation tells whether that is a transaction or a declaration.
    const int journal = Obligation("P", batch, "J-1", 200);
    // A declaration whose id is that of the journal transaction: the line's own obligation decides.
    Db().Execute(QStringLiteral("insert into TAXDECLARATION (ID, BATCHID) values (?, ?)"), {batch, Batch(2)});
    const int declarationBatch = Id("select BATCHID from TAXDECLARATION");
    const int declaration = Obligation("D", batch, "DECL", 400);
    std::vector<TPaymentOrderItem> items = Items(collector);
    // Pay serves here to find the line; the amount of 0 leaves it unticked.
    const TPaymentOrderLineDocument p = PaymentOrderLineDocument(Db(), Pay(items, journal, 0));
    EXPECT_EQ(p.Letter, QStringLiteral("P"));
    // For a journal obligation the parent is the transaction itself. For the declaration further
    // down, the transaction comes from the declaration's BATCHID.
    EXPECT_EQ(p.BatchId, batch);
    const TPaymentOrderLineDocument d = PaymentOrderLineDocument(Db(), Pay(items, declaration, 0));
    EXPECT_EQ(d.Letter, QStringLiteral("D"));
    EXPECT_EQ(d.BatchId, declarationBatch);
    items = Items(vendorA);
    const TPaymentOrderLineDocument b = PaymentOrderLineDocument(Db(), Pay(items, billA, 0));
    EXPECT_EQ(b.Letter, QStringLiteral("BILL"));
    EXPECT_DOUBLE_EQ(b.Summa, 100);
    // The open item stays but its bill is gone, and an empty letter says that there is no document
    // to show.
    Db().Execute(QStringLiteral("delete from BILLS"));
    EXPECT_TRUE(PaymentOrderLineDocument(Db(), Pay(items, billA, 0)).Letter.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, PaymentOrderTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The sign of the document's total sets the allowed range: from 0 up to the open amount for a
// bill, and from the open amount up to 0 for a negative one.
TEST(PaymentOrderAmounts, RefusalsOfATypedAmount)
{
    struct Case {
        double total, open, amount;
        const char* refusal; // empty when taken
    };
    // Amounts are compared to the cent: 100.004 still counts as 100, while 100.005 counts as more
    // and is refused. In the negative rows, -50.01 goes past the open amount and 0.01 has the
    // wrong sign.
    const Case cases[] = {
        {100, 100, 100, ""},
        {100, 100, 100.004, ""},
        {100, 100, 100.005, "Bill No. B7 total amount is smaller than the amount entered to payment"},
        {100, 100, 100.01, "Bill No. B7 total amount is smaller than the amount entered to payment"},
        {100, 100, 0, ""},
        {100, 100, -0.01, "Invoice No. B7 has the payment amount smaller than zero"},
        {-50, -50, -50, ""},
        {-50, -50, -50.01, "Bill No. B7 total amount is greater than the amount entered to payment"},
        {-50, -50, 0.01, "Invoice No. B7 has the payment amount greater than zero"},
        {-50, -50, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        // An accepted amount gives an empty text, which is compared in the same way as the
        // messages.
        EXPECT_EQ(PaymentOrderAmountRefusal(c.total, c.open, QStringLiteral("B7"), c.amount).trimmed(),
                  QLatin1String(c.refusal));
    }
}

// The second argument is the other factor of the line, price or quantity, because the product is
// limited as well. A value out of range becomes 0 and is not cut to the limit.
TEST(PaymentOrderAmounts, AccountLineClamps)
{
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(2.0004, 5), 2);
    EXPECT_DOUBLE_EQ(OrderLineAmount(ClampOrderLineQuantity(2.0004, 5), 5), 10);
    // Quantities are rounded to three decimals: 2.0005 becomes 2.001, while 2.0004 above becomes
    // 2.
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(2.0005, 5), 2.001);
    // A quantity may be negative, but a price may not.
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(-3, 5), -3);
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(-1, 1), 0);
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(0, 1), 0);
    // The product would be 1,000,000,000, which is too much; the next line's 999,000,000 is
    // accepted.
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(10, 100000000), 0);
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(9.99, 100000000), 9.99);
    // 100,000,000 itself is still allowed, one cent more is not.
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(100000000, 1), 100000000);
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(100000000.01, 1), 0);
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(100000000, 1), 100000000);
    // With a price of 0 the product is 0, so it is the quantity's own limit that refuses this one.
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(100000000.001, 0), 0);
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(100000000, 10), 0);
    // A NaN is neither below nor above a limit, so it needs its own way to 0.
    EXPECT_DOUBLE_EQ(ClampOrderLinePrice(std::numeric_limits<double>::quiet_NaN(), 1), 0);
    EXPECT_DOUBLE_EQ(ClampOrderLineQuantity(std::numeric_limits<double>::quiet_NaN(), 1), 0);
}

TEST(PaymentOrderAmounts, ReferenceAndBankName)
{
    // The last digit is a check digit with weights 7, 3, 1 from the right. For 13, 1 x 7 = 7 and 3
    // more make 10. For 1234561 the sum is 42 + 15 + 4 + 21 + 6 + 1 = 89, and 1 makes 90.
    for (const char* valid : {"1234561", "13"})
        EXPECT_TRUE(BillReferenceValid(QLatin1String(valid))) << valid;
    // The first has a wrong check digit and the second a wrong digit before it. The others are a
    // check digit with nothing to check, an empty text, a letter, and a leading space, which is
    // not trimmed away.
    for (const char* invalid : {"1234562", "1234571", "1", "", "12a4561", " 1234561"})
        EXPECT_FALSE(BillReferenceValid(QLatin1String(invalid))) << invalid;
    // An entry begins with the bank's two digits and ends with its name after the colon. The
    // digits 22 occur twice on purpose.
    const QStringList codes{QStringLiteral("22;x:Swedbank"), QStringLiteral("10;y:SEB"),
                            QStringLiteral("22;z:Swedbank AS")};
    // The fifth and sixth characters of the account number, here 22, choose the bank. With two
    // entries for them the later one wins.
    EXPECT_EQ(BankNameOfAccountNr(codes, QStringLiteral("EE382200221020145685")),
              QStringLiteral("Swedbank AS"));
    EXPECT_EQ(BankNameOfAccountNr(codes, QStringLiteral("EE381000221020145685")), QStringLiteral("SEB"));
    // No entry has 77, and the number on the next line is too short to hold the two digits; both
    // give an empty name.
    EXPECT_EQ(BankNameOfAccountNr(codes, QStringLiteral("EE387700221020145685")), QString());
    EXPECT_EQ(BankNameOfAccountNr(codes, QStringLiteral("EE3")), QString());
}

} // namespace
