// The open items a cash payment lists, on both engines: what each kind lists, one row per item also
// when an edited payment is reloaded, the kroon items of a euro payment, the texts and the order of
// the rows; and the copy of a stored payment made by Edit.

#include "payments/uCashOpenItems.h"
#include "app/uLocalization.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tServerCompany.h"

#include <QDate>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Stands in for the translation of texts and returns them unchanged, so the expected descriptions
// can be written as the English source texts.
QString CashItemsSame(const QString& text)
{
    return text;
}

TDateTime CashItemsDay(const char* date)
{
    const QDate day = QDate::fromString(QLatin1String(date), Qt::ISODate);
    return EncodeDate(day.year(), day.month(), day.day());
}

// Each test gets two customers, a vendor, a tax collector and fresh working tables. The helpers
// write stored items and return their ids, LoadItems fills the working table from them, and Rows
// and Row read the result back by those ids.
class CashOpenItemsTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // Neither a skip nor a failed assertion in the base SetUp stops this function by itself,
        // so both are asked for.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        eek = Id("select ID from CURRENCIES where CODE = 'EEK'");
        // A currency that is not found has the id 0, which Document reads as its default, the
        // euro. Without this check the kroon test would quietly work on a euro invoice.
        ASSERT_NE(eek, 0);
        // The second argument is the relation: 0 for a customer, 1 for the vendor side. The board
        // is on the vendor side too and is set apart by the tax collector flag.
        buyer = Partner("Buyer", 0, false);
        other = Partner("Other buyer", 0, false);
        seller = Partner("Seller", 1, false);
        board = Partner("Board", 1, true);
        // The working tables are made anew, so that no lines of another payment are in them when a
        // test starts.
        RecreateCashPaymentWorkingTable(Db(), CashPaymentHeaderDef());
        RecreateCashPaymentWorkingTable(Db(), CashPaymentItemsDef());
        RecreateCashPaymentWorkingTable(Db(), CashPaymentLinesDef());
        // Country and euro date are given twice, here and in the query built by Load; the two
        // places have to agree.
        localization.Country = QStringLiteral("EE");
        localization.EuroDate = EncodeDate(2011, 1, 1);
    }
    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    int Partner(const char* name, int relation, bool taxCollector)
    {
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR) values (?, ?, ?)"),
            {QLatin1String(name), relation, taxCollector ? 1 : 0});
        return int(Db().LastInsertId());
    }
    // An invoice (a bill for a vendor) with its open item; the reference is "RF" and the number.
    int Document(int partner, const char* nr, const char* date, const char* deadline, double total,
                 double paid, int currency = 0)
    {
        // Only the seller gets bills; any other partner passed in gets an invoice.
        const bool bill = partner == seller;
        // A default argument cannot name a member such as eur, so 0 stands for the euro.
        if (currency == 0)
            currency = eur;
        // Only the table name is put into the text; the values are bound. The rate is 1 for kroons
        // as well, so the conversion in the kroon test cannot come from the document's own rate.
        Db().Execute(
            QStringLiteral("insert into %1 (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE, REFERENCENR) "
                           "values (?, ?, 1, ?, ?)")
                .arg(bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES")),
            {partner, currency, QLatin1String(date), QStringLiteral("RF%1").arg(QLatin1String(nr))});
        const int document = int(Db().LastInsertId());
        // The open item points to its document through INVOICEID or BILLID, and the other one is
        // 0.
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
            {QLatin1String(deadline), bill ? 0 : document, bill ? document : 0, total, paid, currency,
             partner, QLatin1String(nr), QLatin1String(date)});
        // This is the id of the open item, not of the document, because the working rows refer to
        // it as PAIDID.
        return int(Db().LastInsertId());
    }
    int Obligation(const char* nr, const char* date, double total)
    {
        // Tax obligations live in PAID2, a table with its own ids. An obligation and an invoice
        // item can therefore have the same number, and MODULEID is needed to tell their rows
        // apart.
        Db().Execute(
            QStringLiteral("insert into PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, "
                           "BILLNR, DOCDATE, MODULE, PARTNERID) values (?, 999999, ?, 0, ?, ?, ?, 'P', ?)"),
            {QLatin1String(date), total, eur, QLatin1String(nr), QLatin1String(date), board});
        return int(Db().LastInsertId());
    }
    // Builds the request of a new payment in euros. Tests that need a reload set EditedPaymentId,
    // and those about conversion set Rate; both keep their defaults here.
    TCashItemsLoad Load(int kind, int partnerKind, int partner, const char* date = "2014-05-10") const
    {
        TCashItemsLoad load;
        load.Kind = kind;
        // Passed separately from the partner's kind, since the board shares the vendor kind with
        // the seller.
        load.PartnerTaxCollector = partner == board;
        load.HeaderId = 1;
        TPaymentItemQuery& q = load.Query;
        q.PartnerKind = partnerKind;
        q.PartnerId = partner;
        q.CurrencyId = eur;
        q.Date = CashItemsDay(date);
        q.Country = QStringLiteral("EE");
        q.EuroDate = EncodeDate(2011, 1, 1);
        q.EuroBase = eur;
        q.PreEuroBase = eek;
        return load;
    }
    int LoadItems(const TCashItemsLoad& load)
    {
        // The result is the number of rows added by this call, not the number listed, so a reload
        // that finds nothing new gives 0.
        return LoadCashPaymentItems(Db(), load, localization, CashItemsSame);
    }
    // The rows in the order they were appended: PAIDID and MODULEID.
    QStringList Rows()
    {
        QStringList rows;
        // The module letter goes in front of the id, so open item 12 of an invoice reads I12.
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("select PAIDID, MODULEID from memory.TEMP_PAYMENTDETAILSC order by ID")))
            rows << r[1].toString() + r[0].toString();
        return rows;
    }
    // Returns an empty list unless exactly one row has this PAIDID, so a missing or doubled item
    // fails the comparison. Callers that index the result directly need the row to exist. The
    // column names go into the SQL as text and must be literals.
    QVariantList Row(int paidId, const char* columns)
    {
        const auto rows =
            Db().ExecuteRows(QStringLiteral("select %1 from memory.TEMP_PAYMENTDETAILSC where PAIDID = ?")
                                 .arg(QLatin1String(columns)),
                             {paidId});
        return rows.size() == 1 ? rows.front() : QVariantList();
    }

    int eur = 0, eek = 0, buyer = 0, other = 0, seller = 0, board = 0;
    TLocalization localization;
};

// One invoice, one bill and one obligation are enough to tell the kinds apart. The payment kinds
// run from 0 to 2, and partner 0 means all partners of the given kind.
TEST_P(CashOpenItemsTest, WhatEachKindListsForEachPartner)
{
    const int invoice = Document(buyer, "I-1", "2014-05-01", "2014-05-15", 50, 0);
    const int bill = Document(seller, "B-1", "2014-05-01", "2014-05-20", 60, 0);
    const int tax = Obligation("TX-1", "2014-05-02", 40);
    const QString i = QStringLiteral("I%1").arg(invoice);
    const QString b = QStringLiteral("B%1").arg(bill);
    const QString t = QStringLiteral("T%1").arg(tax);
    struct Case {
        int Kind;
        int PartnerKind;
        int Partner;
        QStringList Rows;
    };
    // Kind 1 differs from kind 0 on the vendor side: it leaves out obligations, so the board has
    // nothing to list. The second customer has no documents and checks that a chosen partner
    // narrows the list.
    const Case cases[] = {
        {0, 0, 0, {i}},
        {0, 0, buyer, {i}},
        {0, 0, other, {}},
        // A vendor-side payment without a partner: every vendor's bills, then the obligations.
        {0, 1, 0, {b, t}},
        {0, 1, seller, {b}},
        {0, 1, board, {t}},
        {1, 1, 0, {b}},
        {1, 0, 0, {i}},
        {1, 1, board, {}},
        // Tax equalizations list only tax obligations.
        {2, 1, 0, {t}},
        {2, 1, board, {t}},
    };
    // The cases share one working table, so a row left by the case before would show up in the
    // next one, most clearly where the expected list is empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1, partner kind %2, partner %3")
                         .arg(c.Kind)
                         .arg(c.PartnerKind)
                         .arg(c.Partner)
                         .toStdString());
        // A new payment's listing replaces whatever was listed before.
        EXPECT_EQ(LoadItems(Load(c.Kind, c.PartnerKind, c.Partner)), int(c.Rows.size()));
        EXPECT_EQ(Rows(), c.Rows);
        // A reload adds nothing.
        TCashItemsLoad again = Load(c.Kind, c.PartnerKind, c.Partner);
        // An id here marks an edited payment: the listed rows are kept and only missing items are
        // added. Since the same items are listed already, nothing may be added or repeated.
        again.Query.EditedPaymentId = 77;
        EXPECT_EQ(LoadItems(again), 0);
        EXPECT_EQ(Rows(), c.Rows);
    }
    // The rows carry the header they belong to and the cash table's own columns only.
    LoadItems(Load(0, 1, 0));
    // PAYMENTID is the HeaderId from Load. INVOICEID holds the bill's id although the item is a
    // bill, and OK is a minus sign as long as nothing is settled.
    EXPECT_EQ(
        Row(bill, "PAYMENTID, NR, INVOICEID, OK, PARTNERID, TAXENTRY"),
        (QVariantList{1, QStringLiteral("0"),
                      Db().ExecuteScalar(QStringLiteral("select BILLID from PAID where ID = ?"), {bill}),
                      QStringLiteral("-"), seller, false}));
}

TEST_P(CashOpenItemsTest, TextsAmountsAndDeadlineOrder)
{
    // The item due later is stored first, so that the order by deadline differs from the order of
    // the ids. Of 80, 30 is paid, which leaves 50 open.
    const int late = Document(buyer, "I-2", "2014-05-02", "2014-06-30", 80, 30);
    const int early = Document(buyer, "I-3", "2014-05-03", "2014-05-12", 20, 0);
    // Without a reference the description must end after the bracket and a blank, with no comma.
    Db().Execute(
        QStringLiteral("update INVOICES set REFERENCENR = NULL where ID = (select INVOICEID from PAID "
                       "where ID = ?)"),
        {early});
    // A prepayment made by a payment line of 2014-05-04.
    Db().Execute(
        QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                       "PARTNERID, DOCDATE) values (0, 0, 0, 25, ?, 1, ?, '2014-05-04')"),
        {eur, buyer});
    const int prepayment = int(Db().LastInsertId());
    // The item itself has no document, so this payment line is what shows where the prepayment
    // came from.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, "
                       "PAYMENTDATE, SUMMA, SUMMACURRENCY) values (900, ?, 0, 0, '2014-05-04', 25, 25)"),
        {prepayment});
    const int bill = Document(seller, "B-2", "2014-05-05", "2014-05-25", 60, 0);
    LoadItems(Load(0, 0, buyer));
    // The reference RFI-2 follows the date after a comma. A new listing has nothing settled yet,
    // so UNPAID and OLD_UNPAID both start at 80 - 30 = 50.
    EXPECT_EQ(Row(late, "DESCRIPTION, UNPAID, OLD_UNPAID, TOTALSUM, OLD_TOTALPAID"),
              (QVariantList{QStringLiteral("Invoice No. I-2 (") + DateToStr(CashItemsDay("2014-05-02")) +
                                QStringLiteral("), RFI-2"),
                            50.0, 50.0, 80.0, 30.0}));
    EXPECT_EQ(Row(early, "DESCRIPTION")[0].toString(), QStringLiteral("Invoice No. I-3 (") +
                                                           DateToStr(CashItemsDay("2014-05-03")) +
                                                           QStringLiteral(") "));
    EXPECT_EQ(Row(prepayment, "DESCRIPTION, UNPAID, MODULEID"),
              (QVariantList{QStringLiteral("Prepayment (") + DateToStr(CashItemsDay("2014-05-04")) +
                                QStringLiteral(") "),
                            -25.0, QStringLiteral("I")}));
    // By deadline, the prepayment (no deadline) first.
    const auto idOf = [&](int paid) { return Row(paid, "ID").value(0).toInt(); };
    // The function returns ids of working rows, not of open items, so idOf translates them. The
    // expected order is no deadline, then May 12, then June 30.
    EXPECT_EQ(CashPaymentItemIdsByDeadline(Db()),
              (std::vector<int>{idOf(prepayment), idOf(early), idOf(late)}));
    // Bills are listed only on the vendor side, so the table is filled again; this replaces the
    // customer's rows checked above.
    LoadItems(Load(0, 1, seller));
    EXPECT_EQ(Row(bill, "DESCRIPTION")[0].toString(), QStringLiteral("Bill No. B-2 (") +
                                                          DateToStr(CashItemsDay("2014-05-05")) +
                                                          QStringLiteral("), RFB-2"));
}

TEST_P(CashOpenItemsTest, KroonInvoiceInAEuroPayment)
{
    // The amount is chosen to come out even: at the fixed 15.6466 kroons to the euro, 1564.66
    // kroons are 100.00 euros.
    const int kroons = Document(buyer, "K-1", "2010-12-20", "2010-12-31", 1564.66, 0, eek);
    const int euros = Document(buyer, "E-1", "2011-01-03", "2011-01-20", 10, 0);
    // The payment is dated after the euro date, so the kroon invoice is listed next to the euro
    // one.
    EXPECT_EQ(LoadItems(Load(0, 0, buyer, "2011-01-05")), 2);
    // The amounts are in euros, while currencyid still names the kroon, the currency of the
    // document.
    EXPECT_EQ(Row(kroons, "UNPAID, OLD_UNPAID, TOTALSUM, currencyid"),
              (QVariantList{100.0, 100.0, 100.0, eek}));
    EXPECT_EQ(Row(euros, "UNPAID")[0].toDouble(), 10.0);
    // At another rate the kroons are divided by it too.
    TCashItemsLoad atTwo = Load(0, 0, buyer, "2011-01-05");
    // The payment's rate is applied after the change to euros: 1564.66 kroons are 100 euros, and
    // 100 / 2 = 50.
    atTwo.Query.Rate = 2;
    LoadItems(atTwo);
    EXPECT_EQ(Row(kroons, "UNPAID")[0].toDouble(), 50.0);
    // An edited payment's reload at a changed rate keeps the rows and converts the unsettled ones
    // afresh; an item with an amount on it keeps what it showed.
    TCashItemsLoad edit = Load(0, 0, buyer, "2011-01-05");
    // The rows still hold the amounts of rate 2. The reload keeps them but works out their amounts
    // again at the default rate, so 50 goes back to 100.
    edit.Query.EditedPaymentId = 77;
    LoadItems(edit);
    EXPECT_EQ(Row(kroons, "UNPAID, OLD_UNPAID, TOTALSUM"), (QVariantList{100.0, 100.0, 100.0}));
    // Makes the euro item look settled by the user: an amount on it, nothing left unpaid, and the
    // mark X.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTDETAILSC set SUMMA = 100, UNPAID = 0, OK = 'X' "
                                "where PAIDID = ?"),
                 {euros});
    edit.Query.Rate = 4;
    // No row is added. The kroon item, still without an amount, becomes 100 / 4 = 25.
    EXPECT_EQ(LoadItems(edit), 0);
    EXPECT_EQ(Row(kroons, "UNPAID, OLD_UNPAID, TOTALSUM"), (QVariantList{25.0, 25.0, 25.0}));
    // Had the settled item been converted again, its open amount would no longer be the 0 set
    // above.
    EXPECT_EQ(Row(euros, "SUMMA, UNPAID")[1].toDouble(), 0.0);
}

TEST_P(CashOpenItemsTest, EditCopiesTheLinesAndListsThePartnersOtherItemsOnce)
{
    // The 40 already paid on this item is the amount of the payment edited below, so the copy has
    // to give it back as still payable.
    const int settled = Document(buyer, "I-4", "2014-05-01", "2014-05-20", 100, 40);
    const int open = Document(buyer, "I-5", "2014-05-02", "2014-05-22", 70, 0);
    // Another partner's item, due on the same day; it must not turn up in the list of this
    // payment.
    const int others = Document(other, "I-6", "2014-05-02", "2014-05-22", 10, 0);
    Db().Execute(QStringLiteral("insert into CASH (NAME, CASHTYPE, CURRENCYID) values ('Desk', 1, ?)"),
                 {eur});
    const int desk = int(Db().LastInsertId());
    // BANKID 0 together with a CASHID makes this a cash payment, which the copy requires.
    Db().Execute(QStringLiteral("insert into PAYMENTS (BANKID, CASHID, DATE, DOCNO, ISDELETED, PARTNERID, "
                                "CURRENCYID, CURRENCYRATE, SUMMA, PARTNERTYPE) values (0, ?, '2014-05-10', "
                                "'17', 0, ?, ?, 1, 40, 0)"),
                 {desk, buyer, eur});
    const int payment = int(Db().LastInsertId());
    // The first line settles an open item through PAIDID and goes to the items table.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, MODULEID, "
                       "SUMMA, SUMMACURRENCY, PARTNERID) values (?, ?, (select INVOICEID from PAID "
                       "where ID = ?), 0, 'I', 40, 40, ?)"),
        {payment, settled, settled, buyer});
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                "('FEE', 'Fees', 0, 0, 0)"));
    const int account = int(Db().LastInsertId());
    // The second line has an account and no open item, so it is copied to the account lines table
    // instead.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, "
                       "DESCRIPTION, SUMMA, QUANTITY, PRICE) values (?, 0, 0, ?, 'Fee', 2.5, 1, 2.5)"),
        {payment, account});
    // Rows of an earlier payment are gone after the copy.
    LoadItems(Load(0, 0, other));
    // Asserted rather than expected, because the checks that follow index into the copied rows.
    ASSERT_TRUE(CopyCashPaymentToWorking(Db(), payment, localization, CashItemsSame));
    // The header is copied with its number, partner, desk and sum. PARTNERTYPE is stored as 0 but
    // is 1 in the working header.
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("select DOCNO, PARTNERID, CASHID, PARTNERTYPE, SUMMA from "
                                              "memory.TEMP_PAYMENTSC")),
              (std::vector<QVariantList>{{QStringLiteral("17"), buyer, desk, 1, 40.0}}));
    // Of 100, 40 is paid, so 60 is open. The 40 comes from this very payment, so OLD_UNPAID is 60
    // + 40 = 100, the most the edited line could settle. Unlike a listed item, the copied line
    // shows no reference after the date, although the invoice has one.
    EXPECT_EQ(
        Row(settled, "OK, SUMMA, OLD_SUM, OLD_PAID, UNPAID, OLD_UNPAID, TOTALSUM, OLD_TOTALPAID, Arhiivis, "
                     "DESCRIPTION"),
        (QVariantList{QStringLiteral("X"), 40.0, 40.0, 40.0, 60.0, 100.0, 100.0, 40.0, QStringLiteral("-"),
                      QStringLiteral("Invoice No. I-4 (") + DateToStr(CashItemsDay("2014-05-01")) +
                          QStringLiteral(") ")}));
    // The stored line has no currency amount of its own; the copy shows 2.5 in both amounts.
    EXPECT_EQ(Db().ExecuteRows(
                  QStringLiteral("select ACCOUNTID, summa, SUMMACURRENCY, REALID from memory.TEMP_WITHC")),
              (std::vector<QVariantList>{{account, 2.5, 2.5, 0}}));

    // The partner's other items below the copied line, once; again after a reload at another rate.
    TCashItemsLoad edit = Load(0, 0, buyer);
    // The same id goes into the query and the header: the first makes the load keep the copied
    // line, the second is written to the added rows as PAYMENTID.
    edit.Query.EditedPaymentId = payment;
    edit.HeaderId = payment;
    // Only I-5 is added. I-4 is also open with 60 left, but the copied line already stands for it.
    EXPECT_EQ(LoadItems(edit), 1);
    edit.Query.Rate = 1.5;
    EXPECT_EQ(LoadItems(edit), 0);
    // The copied line comes first, the added item below it, each once even after the second load.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("I%1").arg(settled), QStringLiteral("I%1").arg(open)}));
    EXPECT_EQ(Row(open, "PAYMENTID, OK, SUMMA")[0].toInt(), payment);
    // The change of rate must not touch the amount on the copied line.
    EXPECT_EQ(Row(settled, "SUMMA")[0].toDouble(), 40.0);
    (void)others;

    // A bank payment or a deleted payment is not copied, and leaves the working tables empty.
    Db().Execute(QStringLiteral("update PAYMENTS set BANKID = 1 where ID = ?"), {payment});
    // The same payment with a bank on it is refused, yet the rows of the earlier copy are cleared
    // all the same.
    EXPECT_FALSE(CopyCashPaymentToWorking(Db(), payment, localization, CashItemsSame));
    EXPECT_TRUE(Rows().isEmpty());
    // The bank is taken off again, so that the deletion alone is the reason for the second
    // refusal.
    Db().Execute(QStringLiteral("update PAYMENTS set BANKID = 0, ISDELETED = 1 where ID = ?"), {payment});
    EXPECT_FALSE(CopyCashPaymentToWorking(Db(), payment, localization, CashItemsSame));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.TEMP_PAYMENTSC")).toInt(), 0);
}

TEST_P(CashOpenItemsTest, AccountLinesAddedAndCopiedPastTheEditedPaymentsIds)
{
    // An edited payment's copied line keeps its stored id, which the engine's numbering has not seen.
    Db().Execute(QStringLiteral("insert into memory.TEMP_PAYMENTSC (DATE, SUMMA) values ('2014-05-10', 5)"));
    // The engine numbers this header itself. The lines first added below belong to payment 7
    // instead, and this id is used from the moment the table is emptied.
    const int header = Id("select ID from memory.TEMP_PAYMENTSC");
    // The id 40 is written by hand, ahead of the engine's own numbering.
    Db().Execute(QStringLiteral("insert into memory.TEMP_WITHC (ID, PAYMENTID, DESCRIPTION, QUANTITY, PRICE, "
                                "summa) values (40, 7, 'stored', 1, 5, 5)"));
    // The same function serves more than one set of working tables; this value points it at those
    // of the cash payment.
    const TWorkingLinesPlace cash = CashWorkingLinesPlace();
    // The name is 3 + 40 = 43 characters long, to show that USERID keeps the first 32.
    const QString machine = QStringLiteral("WS-%1").arg(QString(40, QLatin1Char('x')));
    // The new id follows the highest one in the table, 40 + 1 = 41. As the payment has a line
    // already, the new one takes the text stored and not the comment note.
    EXPECT_EQ(
        AppendWorkingAccountLine(Db(), cash, 7, QStringLiteral("note"), QStringLiteral("stored"), machine),
        41);
    EXPECT_EQ(
        AppendWorkingAccountLine(Db(), cash, 7, QStringLiteral("note"), QStringLiteral("again"), machine),
        42);
    // An added line starts with quantity 1 and with price, sum and account at 0.
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("select ID, PAYMENTID, DESCRIPTION, QUANTITY, PRICE, summa, "
                                        "ACCOUNTID, USERID, REALID from memory.TEMP_WITHC where ID > 40 "
                                        "order by ID")),
        (std::vector<QVariantList>{{41, 7, QStringLiteral("stored"), 1.0, 0.0, 0.0, 0, machine.left(32), 0},
                                   {42, 7, QStringLiteral("again"), 1.0, 0.0, 0.0, 0, machine.left(32), 0}}));
    // The first line of a payment takes its comment.
    Db().Execute(QStringLiteral("delete from memory.TEMP_WITHC"));
    // With the table empty this is the payment's first line, so the comment becomes its
    // description.
    AppendWorkingAccountLine(Db(), cash, header, QStringLiteral("note"), QString(), machine);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DESCRIPTION from memory.TEMP_WITHC")).toString(),
              QStringLiteral("note"));

    // A copy: the header takes the chosen payment's values and keeps its desk; the lines are replaced
    // by the chosen payment's account lines without quantities, amounts or splits.
    Db().Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set CASHID = 3, PARTNERID = ?"), {buyer});
    // The source differs from the open payment in desk, date, partner and currency, so that each
    // value below shows which side it came from.
    Db().Execute(
        QStringLiteral("insert into PAYMENTS (BANKID, CASHID, DATE, ISDELETED, PARTNERID, CURRENCYID, "
                       "CURRENCYRATE, SUMMA) values (0, 9, '2014-04-01', 0, ?, ?, 2.5, -30)"),
        {seller, eek});
    const int source = int(Db().LastInsertId());
    // An account line with amounts, a division and splits: the copy keeps the account, price and
    // division and sets the rest to 0.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, "
                       "SUMMA, DIVISIONID, PROJECTSUM, EXPENSESUM) values (?, 5, 'Rent', 1, 20, 20, 4, "
                       "20, 20)"),
        {source});
    // This line settles an open item and has no account, so it must not be copied; that is why the
    // copy below reports one line, not two.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ACCOUNTID, PAIDID, DESCRIPTION, SUMMA) "
                       "values (?, 0, 12, 'settled', 10)"),
        {source});
    // The header's new values are taken from this selection, so it is filled to match the stored
    // source.
    TBankPaymentCopySelection chosen;
    chosen.Id = source;
    chosen.CurrencyId = eek;
    chosen.CurrencyRate = 2.5;
    chosen.PartnerId = seller;
    chosen.RelationType = 1;
    chosen.CashId = 9;
    // Returns the number of lines copied. The date passed in is the one the header gets, not the
    // source's April 1.
    EXPECT_EQ(CopyCashPaymentIntoWorking(Db(), chosen, CashItemsDay("2014-05-12")), 1);
    // Desk 3 stays although both the source and the selection say 9. The sum starts at 0, because
    // the copied lines carry no amounts.
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("select CASHID, PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, DATE "
                                        "from memory.TEMP_PAYMENTSC")),
        (std::vector<QVariantList>{{3, seller, eek, 2.5, 0.0, QStringLiteral("2014-05-12")}}));
    // The single row shows that the line with the comment is gone. The new line belongs to the
    // open header, not to the source payment.
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("select PAYMENTID, DESCRIPTION, ACCOUNTID, PRICE, DIVISIONID, "
                                        "QUANTITY, summa, PROJECTSUM, EXPENSESUM from memory.TEMP_WITHC")),
        (std::vector<QVariantList>{{header, QStringLiteral("Rent"), 5, 20.0, 4, 0.0, 0.0, 0.0, 0.0}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, CashOpenItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Works on plain values without a database, so it runs once and not per engine.
TEST(CashOpenItemsPartnerColumn, ShownOnlyForAllPartnersOfAKind)
{
    struct Case {
        int Kind, PartnerKind;
        bool AnyRow, Enabled, Chosen;
        // A null caption also means that the column is expected to be hidden.
        const char* Caption; // null: hidden
        const char* List;
    };
    // The first five rows cover the captions. The last three each break one condition: there must
    // be rows, the column must be enabled, and no partner may be chosen.
    const Case cases[] = {
        {0, 0, true, true, false, "Customer", "layGrid_Customers"},
        {0, 1, true, true, false, "Vendor or tax account", "layGrid_VendorsTaxCollectors"},
        {1, 1, true, true, false, "Vendor", "layGrid_VendorsOnly"},
        {1, 0, true, true, false, "Customer", "layGrid_Customers"},
        {2, 1, true, true, false, "Tax account", "layGrid_TaxCollectors"},
        {0, 0, false, true, false, nullptr, ""},
        {0, 0, true, false, false, nullptr, ""},
        {0, 0, true, true, true, nullptr, ""},
    };
    for (const Case& c : cases) {
        const TCashItemsPartnerColumn column =
            CashItemsPartnerColumn(c.Kind, c.PartnerKind, c.AnyRow, c.Enabled, c.Chosen);
        SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.PartnerKind));
        EXPECT_EQ(column.Shown, c.Caption != nullptr);
        // A hidden column has empty texts and not null pointers; EXPECT_STREQ would tell the two
        // apart.
        EXPECT_STREQ(column.Caption, c.Caption ? c.Caption : "");
        EXPECT_STREQ(column.List, c.List);
    }
}

} // namespace
