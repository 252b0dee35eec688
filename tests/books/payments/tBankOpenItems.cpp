// The open items a bank payment offers, on both engines: which invoices, bills, prepayments and tax
// obligations are listed (one row each, the same on either engine), their amounts in the payment
// currency, the working rows they become, the amount checks and the stored lines' shown values.

#include "payments/uBankOpenItems.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/uJournalSave.h"
#include "ledger/uTaxObligations.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <tuple>

namespace {

// Stands in for the translator the payment functions take. It hands each text back unchanged, so
// the expected descriptions and refusals below can be written out literally.
QString PaymentItemsSame(const QString& text)
{
    return text;
}

// Customers, a vendor and a tax account with their open items, all in euros unless said.
class PaymentItemsTest : public EngineCompanyTest {
protected:
    // Builds the master data the tests share. The order matters: the tax account comes before the
    // collector that refers to it, and the currencies before any document that falls back to the
    // euro.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before the database is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Id("select ID from CURRENCIES where CODE = 'EUR'");
        eek = Id("select ID from CURRENCIES where CODE = 'EEK'");
        usd = Id("select ID from CURRENCIES where CODE = 'USD'");
        // The second argument is the RelationType, 0 for a customer and 1 for a vendor. Document
        // reads it back to decide between an invoice and a bill.
        buyer = Partner("Buyer", 0);
        other = Partner("Other buyer", 0);
        seller = Partner("Seller", 1);
        // JournalObligation posts its entry on this account, and the same id goes into the
        // collector's VACCOUNTID, which ties an obligation to the partner it is owed to.
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "('TX', 'Tax debt', 0, 0, 0)"));
        taxDebt = int(Db().LastInsertId());
        // The collector has RelationType 1 like a vendor, but is marked ISTAXCOLLECTOR and linked
        // to the tax account. Obligations are expected to name this contact as their partner.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR, VACCOUNTID, "
                           "Paymentterm_days) values ('Board', 1, 1, ?, 15)"),
            {taxDebt});
        board = int(Db().LastInsertId());
        // The tests append to and read from memory.TEMP_PAYMENTDETAILSB and memory.TEMP_WITHB, so
        // the working tables have to be there before any test body runs.
        PrepareBankPaymentWorkingTables(Db(), true);
        // Country and euro date repeat what Query puts into each query. The conversion takes both
        // objects, so a test that changes the country has to change it in both.
        localization.Country = QStringLiteral("EE");
        localization.EuroDate = EncodeDate(2011, 1, 1);
    }
    int Id(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    int Partner(const char* name, int relation)
    {
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR) values (?, ?, 0)"),
            {QLatin1String(name), relation});
        return int(Db().LastInsertId());
    }
    // An invoice (or, for a vendor, a bill) and its open item.
    int Document(int partner, const char* nr, const char* date, double total, double paid, int currency = 0,
                 double rate = 1)
    {
        // The partner's stored relation decides the kind of document, so a caller cannot ask for a
        // bill from a customer: any RelationType other than 1 gives an invoice.
        const bool bill =
            Db().ExecuteScalar(QStringLiteral("select RelationType from CONTACTS where AutoInc = ?"),
                               {partner})
                .toInt() == 1;
        // Zero stands for the euro because a default argument cannot name a non-static member such
        // as eur.
        if (currency == 0)
            currency = eur;
        Db().Execute(
            QStringLiteral("insert into %1 (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE, REFERENCENR) "
                           "values (?, ?, ?, ?, ?)")
                .arg(bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES")),
            {partner, currency, rate, QLatin1String(date), QStringLiteral("RF%1").arg(QLatin1String(nr))});
        // Taken before the next insert, which replaces the last inserted id with that of the PAID
        // row.
        const int document = int(Db().LastInsertId());
        // Just one of INVOICEID and BILLID is filled and the other is 0. The deadline equals the
        // document date, and the reference stays on the document row, not here.
        Db().Execute(
            QStringLiteral("insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QLatin1String(date), bill ? 0 : document, bill ? document : 0, total, paid, currency, rate,
             partner, QLatin1String(nr), QLatin1String(date)});
        // This is the id of the PAID row, not of the invoice or bill. The tests compare it with
        // PaidId and pass it to Line.
        return int(Db().LastInsertId());
    }
    // A prepayment of the partner, offered from the day of the payment line that made it.
    int Prepayment(int partner, double open, const char* lineDate)
    {
        // A prepayment has no document and no total, and its money is stored as a negative PAID.
        // An open 25 is kept as TOTALSUM 0 and PAID -25, so 0 - (-25) = 25 is what can still be
        // used.
        Db().Execute(
            QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
                           "PARTNERID, DOCDATE) values (0, 0, 0, ?, ?, 1, ?, ?)"),
            {-open, eur, partner, QLatin1String(lineDate)});
        const int paid = int(Db().LastInsertId());
        // The day of this line decides from when the prepayment is offered: one made on 2014-05-15
        // is missing on 05-10 and listed on 05-15. Payment 900 is shared by every prepayment made
        // here.
        Line(900, paid, 0, 0, lineDate, QString());
        return paid;
    }
    // Writes a payment line only and leaves PAID.PAID alone, so a test that wants an item partly
    // paid gives that amount to Document itself. The same summa goes into both amount columns, as
    // for a payment at rate 1.
    void Line(int payment, int paid, int invoice, int account, const char* date, const QString& module,
              double summa = 10)
    {
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, "
                           "PAYMENTDATE, MODULEID, SUMMA, SUMMACURRENCY) values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {payment, paid, invoice, account, QLatin1String(date), module, summa, summa});
    }
    // A stored journal transaction with a tax line of `amount` and the obligation the journal writes.
    int JournalObligation(double amount, const char* date, int batchCode = 0)
    {
        // Builds the posting in the order its ids become known: transaction, entry, then the
        // obligation derived from them. Only the batch code differs between an ordinary obligation
        // and an archived one.
        Db().Execute(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED, IMPORTED, "
                           "CURRENCYID, CURRENCYRATE) values (?, 7, ?, 'P', 0, 0, ?, 1)"),
            {batchCode, QLatin1String(date), eur});
        const int batch = int(Db().LastInsertId());
        // The amount is a credit on the tax account, which is a debt. A credit of 40 becomes an
        // obligation with 40 unpaid.
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, CREDITCURRENCY, DEBITCURRENCY) "
                           "values (?, 1, ?, ?, 0)"),
            {batch, taxDebt, amount});
        // FIRSTID refers to the entry's own ID, which exists only after the insert, hence the
        // second statement.
        Db().Execute(QStringLiteral("update ENTRIES set FIRSTID = ID where BATCHID = ?"), {batch});
        const QDate day = QDate::fromString(QLatin1String(date), Qt::ISODate);
        // The production routine writes the PAID2 row, so the tests list what a real posting would
        // leave. If it wrote none, the lookup below would have no id to give, which is why callers
        // assert that the result is not 0.
        WriteTaxObligations(Db(), batch, EncodeDate(day.year(), day.month(), day.day()));
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'P'"),
                           {batch})
            .toInt();
    }
    // A euro payment in Estonia on the given day, by default 2014-05-10, well after the
    // changeover. Partner 0 means every partner of the kind. Rate, edited payment and archive code
    // keep their defaults until a test sets them.
    TPaymentItemQuery Query(int kind, int partner, const char* date = "2014-05-10") const
    {
        TPaymentItemQuery q;
        q.PartnerKind = kind;
        q.PartnerId = partner;
        q.CurrencyId = eur;
        const QDate day = QDate::fromString(QLatin1String(date), Qt::ISODate);
        q.Date = EncodeDate(day.year(), day.month(), day.day());
        q.Country = QStringLiteral("EE");
        q.EuroDate = EncodeDate(2011, 1, 1);
        // After the changeover the euro is the base currency and the kroon the one before it. The
        // pair lets a kroon item be offered to a euro payment.
        q.EuroBase = eur;
        q.PreEuroBase = eek;
        return q;
    }
    // Sorting makes the comparison independent of list order, and expected ids can be written in
    // the order the rows were created. Duplicates are kept, so an item listed twice still fails.
    static std::vector<int> Ids(const std::vector<TPaymentItem>& items)
    {
        std::vector<int> ids;
        for (const TPaymentItem& i : items)
            ids.push_back(i.PaidId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Tests read these columns by position, so a new one belongs at the end: 0 is PAIDID, 1
    // MODULEID, 2 UNPAID, 5 OK, 6 DESCRIPTION and 7 PARTNERID. Sorting by module first puts a
    // bill, B, before an obligation, T.
    std::vector<QVariantList> Working()
    {
        return Db().ExecuteRows(QStringLiteral("select PAIDID, MODULEID, UNPAID, OLD_UNPAID, TOTALSUM, OK, "
                                               "DESCRIPTION, PARTNERID from memory.TEMP_PAYMENTDETAILSB "
                                               "order by MODULEID, PAIDID"));
    }

    int eur = 0, eek = 0, usd = 0, buyer = 0, other = 0, seller = 0, board = 0, taxDebt = 0;
    TLocalization localization;
};

// Next to items that qualify, the buyer gets others that each miss one condition: dated too late,
// settled, matched to a statement, in another currency. A wrong id in the list then points to the
// condition that failed.
TEST_P(PaymentItemsTest, CustomerItemsListedByTheirConditionsOncePerItem)
{
    const int open = Document(buyer, "1", "2014-05-01", 100, 0);
    // Two payment lines refer to this item, so a plain join with the lines would list it twice.
    const int twicePaid = Document(buyer, "2", "2014-05-02", 100, 30);
    Line(901, twicePaid, 1, 0, "2014-05-03", QStringLiteral("I"));
    Line(902, twicePaid, 1, 0, "2014-05-04", QStringLiteral("I"));
    const int later = Document(buyer, "3", "2014-05-20", 50, 0);
    const int settled = Document(buyer, "4", "2014-05-01", 50, 50);
    const int matched = Document(buyer, "5", "2014-05-01", 70, 0);
    // A statement import row already refers to this item, which is enough to keep it out of every
    // list below, although its 70 is unpaid.
    Db().Execute(QStringLiteral("insert into BIMPORTDETAILS (PAIDID) values (?)"), {matched});
    const int dollars = Document(buyer, "6", "2014-05-01", 70, 0, usd);
    const int ownLine = Document(buyer, "7", "2014-05-01", 80, 0);
    // Without an edited payment this line does not hide the item, since 80 is still open. It
    // matters only once 903 is the payment being edited.
    Line(903, ownLine, 1, 0, "2014-05-05", QStringLiteral("I"));
    const int prepaid = Prepayment(buyer, 25, "2014-05-01");
    const int laterPrepaid = Prepayment(buyer, 15, "2014-05-15");
    const int otherBuyers = Document(other, "8", "2014-05-01", 10, 0);
    const int sellers = Document(seller, "9", "2014-05-01", 10, 0);
    (void)later, (void)settled, (void)dollars, (void)laterPrepaid, (void)sellers;

    TPaymentItemQuery q = Query(0, buyer);
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), q)), (std::vector<int>{open, twicePaid, ownLine, prepaid}));
    // Editing payment 903: its own line is in the working table already.
    q.EditedPaymentId = 903;
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), q)), (std::vector<int>{open, twicePaid, prepaid}));
    // No partner chosen: every customer's items.
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), Query(0, 0))),
              (std::vector<int>{open, twicePaid, ownLine, prepaid, otherBuyers}));
    // The day the later prepayment was made offers it too.
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), Query(0, buyer, "2014-05-15"))),
              (std::vector<int>{open, twicePaid, ownLine, prepaid, laterPrepaid}));

    // Listed twice, appended once; a row per open item with its amounts and description.
    for (int pass = 0; pass < 2; ++pass)
        AppendPaymentItems(Db(), {}, ListDocumentPaymentItems(Db(), Query(0, buyer)), Query(0, buyer),
                           localization, PaymentItemsSame);
    const auto rows = Working();
    ASSERT_EQ(rows.size(), 4u);
    const auto row = [&](int paid) {
        for (const QVariantList& r : rows)
            if (r[0].toInt() == paid)
                return r;
        return QVariantList();
    };
    // 100 less the 30 already paid. The OK mark is still a dash because appending an item does not
    // select it for payment.
    EXPECT_EQ(row(twicePaid)[2].toDouble(), 70);
    EXPECT_EQ(row(twicePaid)[5].toString(), QStringLiteral("-"));
    EXPECT_EQ(row(twicePaid)[6].toString(), QStringLiteral("Invoice No. 2 (") +
                                                DateToStr(EncodeDate(2014, 5, 2)) + QStringLiteral("), RF2"));
    // The open amount is shown as positive although PAID holds -25, and the row carries the module
    // of customer invoices, I, having no document of its own.
    EXPECT_EQ(row(prepaid)[2].toDouble(), 25);
    EXPECT_EQ(row(prepaid)[1].toString(), QStringLiteral("I"));
    EXPECT_TRUE(row(prepaid)[6].toString().startsWith(QStringLiteral("Prepayment (")));
}

// A statement import reads each kind's items once and chooses for each entry in memory: the choice
// lists what the query lists, in its order, at the edges of every condition.
TEST_P(PaymentItemsTest, ItemsReadOnceAreChosenAsTheQueryChoosesThem)
{
    const int twicePaid = Document(buyer, "2", "2014-05-02", 100, 30);
    Line(901, twicePaid, 1, 0, "2014-05-03", QStringLiteral("I"));
    Document(buyer, "3", "2014-05-20", 50, 0);
    const int paidExactly = Document(buyer, "4", "2014-05-01", 50, 50);
    // As plain doubles 50 - 49.99 falls about 2e-15 short of 0.01, more than EXPECT_DOUBLE_EQ
    // tolerates. The check at the end therefore also requires the unpaid amount to be in exact
    // cents.
    const int aCentShort = Document(buyer, "5", "2014-05-01", 50, 49.99);
    Document(buyer, "6", "2014-05-01", 70, 0, usd);
    const int onTheDay = Document(buyer, "on the day", "2014-05-10", 40, 0);
    const int aDayLate = Document(buyer, "a day late", "2014-05-11", 40, 0);
    Prepayment(buyer, 25, "2014-05-01");
    Prepayment(buyer, 15, "2014-05-15");
    // A prepayment whose later line is an account line is offered before its date.
    const int withAccount = Prepayment(other, 5, "2014-05-01");
    Line(906, withAccount, 0, 7, "2014-06-01", QStringLiteral("I"));
    Document(other, "8", "2014-05-01", 10, 0);
    // An invoice whose document names another partner is its partner's only when no partner is chosen.
    const int moved = Document(other, "9", "2014-05-01", 10, 0);
    // Only the open item moves to the buyer. The invoice row still names the other partner, so the
    // two partner fields disagree.
    Db().Execute(QStringLiteral("update PAID set PARTNERID = ? where ID = ?"), {buyer, moved});
    Document(seller, "B-1", "2014-05-01", 60, 0);
    // A credit bill: its open amount is -20, so a condition that asked for more than zero would
    // lose it. Its date is the day of one of the vendor cases.
    Document(seller, "B-2", "2014-05-10", -20, 0);
    const int obligation = JournalObligation(40, "2014-05-02");
    // The code is stored with a leading space, and the lookup has to match it exactly.
    const int archiveCode = Id("select ID from BATCHCODES where CODE = ' PR'");
    JournalObligation(5, "2014-05-02", archiveCode);
    ASSERT_NE(obligation, 0);

    // Every value of the items, as the query's rows give them.
    const auto ids = [](const std::vector<TPaymentItem>& items) {
        // Joins the values of an item into one string and keeps the list order, unlike Ids, so a
        // difference in order fails as well as one in a value. Number and Reference go in by one
        // call, which keeps a percent mark in the first from being filled with the second.
        QStringList out;
        for (const TPaymentItem& i : items)
            out << QStringLiteral("%1 %2 %3/%4/%5 %6 '%7' '%8' %9 %10 %11 %12 %13")
                       .arg(i.PaidId)
                       .arg(i.Tax)
                       .arg(i.InvoiceId)
                       .arg(i.BillId)
                       .arg(i.PartnerId)
                       .arg(i.CurrencyId)
                       .arg(i.Number, i.Reference)
                       .arg(i.DocDate)
                       .arg(i.Deadline)
                       .arg(i.TotalSum)
                       .arg(i.Paid)
                       .arg(i.Unpaid);
        return out;
    };
    struct Case {
        int Kind;
        int Partner;
        const char* Date;
        int Currency;
    };
    // The dates stand on both sides of the limits: 05-09 and 05-10 around an invoice of the 10th,
    // 05-14 and 05-15 around the later prepayment, and 04-30 before every document.
    const Case cases[] = {
        {0, buyer, "2014-05-10", eur}, {0, buyer, "2014-05-09", eur}, {0, buyer, "2014-05-14", eur},
        {0, buyer, "2014-05-15", eur}, {0, 0, "2014-05-10", eur},     {0, other, "2014-05-10", eur},
        {0, buyer, "2014-05-10", usd}, {1, 0, "2014-05-10", eur},     {1, seller, "2014-05-01", eur},
        {1, 0, "2014-05-01", eur},     {0, buyer, "2014-04-30", eur}};
    // Keyed by what a read depends on. Partner and date are not part of the key, so the eleven
    // cases need only three document reads and two tax reads.
    std::map<std::pair<int, int>, std::vector<TPaymentItemCandidate>> documents;
    std::map<int, std::vector<TPaymentItemCandidate>> taxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1, partner %2, %3, currency %4")
                         .arg(c.Kind)
                         .arg(c.Partner)
                         .arg(QLatin1String(c.Date))
                         .arg(c.Currency)
                         .toStdString());
        TPaymentItemQuery q = Query(c.Kind, c.Partner, c.Date);
        // The candidates are read for one currency, while an Estonian query after the changeover
        // also takes kroon items into a euro payment. Without a country both sides select by the
        // same currency.
        q.Country.clear();
        q.CurrencyId = c.Currency;
        q.ArchiveBatchCodeId = archiveCode;
        q.StatementEntryId = 0;
        // Looked up with count because operator[] would create an empty entry, and a list never
        // read would then look like a read that found nothing.
        if (!documents.count({c.Kind, c.Currency}))
            documents[{c.Kind, c.Currency}] = ReadDocumentPaymentCandidates(Db(), c.Kind, c.Currency);
        // The archive code is the same in every case, so the currency alone is enough as the key.
        if (!taxes.count(c.Currency))
            taxes[c.Currency] = ReadTaxObligationCandidates(Db(), c.Currency, archiveCode);
        std::vector<TPaymentItem> chosen, chosenTaxes;
        // The pool holds every partner's items of all dates. PaymentCandidateOffered applies the
        // rest of the query to one candidate at a time, and the order of the read is kept.
        for (const TPaymentItemCandidate& i : documents[{c.Kind, c.Currency}])
            if (PaymentCandidateOffered(i, q))
                chosen.push_back(i.Item);
        for (const TPaymentItemCandidate& i : taxes[c.Currency])
            if (PaymentCandidateOffered(i, q))
                chosenTaxes.push_back(i.Item);
        EXPECT_EQ(ids(chosen), ids(ListDocumentPaymentItems(Db(), q)));
        EXPECT_EQ(ids(chosenTaxes), ids(ListTaxObligations(Db(), q)));
    }
    // A document of the payment's own day is open on it; one of the next day is not yet.
    const std::vector<int> offered = Ids(ListDocumentPaymentItems(Db(), Query(0, buyer, "2014-05-10")));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), onTheDay), 1);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), aDayLate), 0);
    // An item paid exactly is no open item; one paid by a cent less is, for that cent.
    const auto pooled = [&](int paid) -> const TPaymentItem* {
        for (const TPaymentItemCandidate& i : documents[{0, eur}])
            if (i.Item.PaidId == paid)
                return &i.Item;
        return nullptr;
    };
    // A settled item is left out by the read itself, not by the later choice.
    EXPECT_EQ(pooled(paidExactly), nullptr);
    ASSERT_NE(pooled(aCentShort), nullptr);
    EXPECT_DOUBLE_EQ(pooled(aCentShort)->Unpaid, 0.01);
}

// One partner's items read on their own are that partner's items of every partner's read, in the same
// order with the same values: a statement import reads no more than the partners its entries name.
TEST_P(PaymentItemsTest, OnePartnersItemsReadAloneAreItsItemsOfTheWholeRead)
{
    const int paid = Document(buyer, "1", "2014-05-02", 100, 30);
    Line(901, paid, 1, 0, "2014-05-03", QStringLiteral("I"));
    Document(buyer, "2", "2014-05-01", 50, 50);
    Document(buyer, "3", "2014-05-01", 50, 49.99);
    Document(buyer, "4", "2014-05-01", 70, 0, usd);
    Prepayment(buyer, 25, "2014-05-01");
    Document(other, "5", "2014-05-01", 10, 0);
    // An open item whose document names another partner is the item's partner's.
    const int moved = Document(other, "6", "2014-05-01", 10, 0);
    // Only PAID is changed, so PartnerId and DocumentPartnerId differ for this item. The
    // one-partner read has to go by the first.
    Db().Execute(QStringLiteral("update PAID set PARTNERID = ? where ID = ?"), {buyer, moved});
    Document(seller, "B-1", "2014-05-01", 60, 0);
    // Also compares the facts kept beside the item, not just the item. A missing optional is
    // written as -1, so it cannot be taken for a stored 0.
    const auto values = [](const std::vector<TPaymentItemCandidate>& items) {
        QStringList out;
        for (const TPaymentItemCandidate& c : items)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                       .arg(c.Item.PaidId)
                       .arg(c.Item.PartnerId)
                       .arg(c.Item.Unpaid)
                       .arg(c.Prepayment)
                       .arg(c.DocumentPartnerId.value_or(-1))
                       .arg(c.DocumentCurrencyId.value_or(-1))
                       .arg(c.DocDay.value_or(-1))
                       .arg(c.PaymentLines)
                       .arg(c.FirstPaymentLineDay.value_or(-1));
        return out;
    };
    // The last two combinations ask for a vendor's invoices and a customer's bills. Both reads
    // have to come back empty there rather than fall back to other partners.
    for (const auto& [kind, currency, partner] :
         {std::tuple(0, eur, buyer), std::tuple(0, eur, other), std::tuple(0, usd, buyer),
          std::tuple(1, eur, seller), std::tuple(0, eur, seller), std::tuple(1, eur, buyer)}) {
        SCOPED_TRACE(QStringLiteral("kind %1, currency %2, partner %3")
                         .arg(kind)
                         .arg(currency)
                         .arg(partner)
                         .toStdString());
        // The expected list is the whole read filtered by the item's own partner, in its original
        // order, so the comparison covers order too.
        std::vector<TPaymentItemCandidate> own;
        for (const TPaymentItemCandidate& c : ReadDocumentPaymentCandidates(Db(), kind, currency))
            if (c.Item.PartnerId == partner)
                own.push_back(c);
        EXPECT_EQ(values(ReadDocumentPaymentCandidates(Db(), kind, currency, partner)), values(own));
    }
    // The four are the invoice with 70 open, the one a cent short, the prepayment and the moved
    // item. The settled and the dollar invoices drop out. A fixed count also rules out that both
    // sides agreed only by being empty.
    EXPECT_EQ(ReadDocumentPaymentCandidates(Db(), 0, eur, buyer).size(), 4u);
}

// Bills come from PAID and obligations from PAID2 through two separate lists, which share one
// working table. The test follows both from listing to settlement.
TEST_P(PaymentItemsTest, VendorsBillsThenEveryTaxAccountsObligations)
{
    const int bill = Document(seller, "B-1", "2014-05-01", 60, 0);
    const int obligation = JournalObligation(40, "2014-05-02");
    ASSERT_NE(obligation, 0);
    // An obligation posted with the archive transaction code is never offered.
    const int archiveCode = Id("select ID from BATCHCODES where CODE = ' PR'");
    const int archived = JournalObligation(5, "2014-05-02", archiveCode);
    // Shows that the archived obligation really was written, so its absence from the list below
    // comes from the archive code and not from a missing row.
    ASSERT_NE(archived, 0);
    TPaymentItemQuery q = Query(1, 0);
    q.ArchiveBatchCodeId = archiveCode;
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), q)), std::vector<int>{bill});
    const std::vector<TPaymentItem> taxes = ListTaxObligations(Db(), q);
    // Asserted rather than expected, because front() on an empty list would be undefined.
    ASSERT_EQ(Ids(taxes), std::vector<int>{obligation});
    EXPECT_EQ(taxes.front().PartnerId, board);
    EXPECT_DOUBLE_EQ(taxes.front().Unpaid, 40);

    // A bill and an obligation may share an id: each is its own row.
    Db().Execute(QStringLiteral("update PAID2 set ID = ? where ID = ?"), {bill, obligation});
    AppendPaymentItems(Db(), {}, ListDocumentPaymentItems(Db(), q), q, localization, PaymentItemsSame);
    AppendPaymentItems(Db(), {}, ListTaxObligations(Db(), q), q, localization, PaymentItemsSame);
    // The repeated append must add nothing. The bill's row with the same id must not count as the
    // obligation already present either: three appends, two rows.
    AppendPaymentItems(Db(), {}, ListTaxObligations(Db(), q), q, localization, PaymentItemsSame);
    const auto rows = Working();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("B"));
    EXPECT_EQ(rows[1][1].toString(), QStringLiteral("T"));
    EXPECT_EQ(rows[1][7].toInt(), board);

    // Settled in full by a payment: no longer offered.
    Db().Execute(QStringLiteral("update PAID2 set PAID = TOTALSUM where ID = ?"), {bill});
    Line(904, bill, 0, 0, "2014-05-05", QStringLiteral("T"), 40);
    EXPECT_TRUE(ListTaxObligations(Db(), q).empty());
}

// PAID and PAID2 ids overlap: a tax account's later prepayment line on PAID2 id K neither hides the
// bill whose PAID id is K, nor does an edited tax payment's line on K keep the bill out of the list.
TEST_P(PaymentItemsTest, ALineOnATaxItemNeverJudgesTheBillOfTheSameId)
{
    const int bill = Document(seller, "B-1", "2014-05-01", 60, 0);
    // Written out in full because Line does not set TAXENTRY, the mark that makes PAIDID refer to
    // PAID2. The date is later than the query's 05-10, so if the line were taken for the bill's
    // own it could hide the bill.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, "
                       "PAYMENTDATE, MODULEID, TAXENTRY, SUMMA, SUMMACURRENCY) values (905, ?, 0, 0, "
                       "'2014-06-01', '', 1, 10, 10)"),
        {bill});
    TPaymentItemQuery q = Query(1, seller);
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), q)), std::vector<int>{bill});
    // Lines of the edited payment normally take their items off the list, as with payment 903
    // above. This one belongs to a tax item, so the bill stays.
    q.EditedPaymentId = 905;
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), q)), std::vector<int>{bill});
}

TEST_P(PaymentItemsTest, EstonianItemsEitherSideOfTheEuroDate)
{
    // Three items from before the changeover: euros at rate 1, kroons, and euros at the kroon
    // rate. The last two tell apart a filter by currency from one by rate.
    const int inEuros = Document(buyer, "E", "2010-06-01", 100, 0, eur, 1);
    const int inKroons = Document(buyer, "K", "2010-06-01", 156.47, 0, eek, 1);
    const int euroAtRate = Document(buyer, "R", "2010-06-01", 50, 0, eur, 15.6466);
    // From the changeover a euro payment takes both, the kroon item by the fixed rate.
    TPaymentItemQuery after = Query(0, buyer, "2014-05-10");
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), after)), (std::vector<int>{inEuros, inKroons, euroAtRate}));
    AppendPaymentItems(Db(), {}, ListDocumentPaymentItems(Db(), after), after, localization,
                       PaymentItemsSame);
    // 156.47 / 15.6466 is about 10.0003, which is stored as 10.00 in whole cents.
    EXPECT_DOUBLE_EQ(Db().ExecuteScalar(QStringLiteral("select UNPAID from memory.TEMP_PAYMENTDETAILSB where "
                                                       "PAIDID = ?"),
                                        {inKroons})
                         .toDouble(),
                     10.0);
    // Before it, a payment in euros takes only items at a rate other than 1.
    EXPECT_EQ(Ids(ListDocumentPaymentItems(Db(), Query(0, buyer, "2010-12-31"))),
              std::vector<int>{euroAtRate});
}

TEST_P(PaymentItemsTest, OtherCurrencyAtThePaymentRate)
{
    TPaymentItemQuery q = Query(0, buyer);
    q.Rate = 2;
    // An item already in the payment currency keeps its amount, and the rate of 2 is ignored.
    EXPECT_DOUBLE_EQ(PaymentItemInPaymentCurrency(localization, q, eur, 33.33), 33.33);
    // Estonia from the changeover: the item's amount times the payment rate.
    EXPECT_DOUBLE_EQ(PaymentItemInPaymentCurrency(localization, q, usd, 33.333), 66.66);
    // A kroon item goes through the changeover rate and is then divided by the payment rate, not
    // multiplied: 156.47 / 15.6466 / 2 is 5.00 in cents.
    EXPECT_DOUBLE_EQ(PaymentItemInPaymentCurrency(localization, q, eek, 156.47), 5.0);
    TLocalization poland;
    poland.Country = QStringLiteral("PL");
    q.Country = QStringLiteral("PL");
    // Outside Estonia the amount is divided by the rate, and the result is not rounded to cents:
    // 33.33 / 2 stays 16.665.
    EXPECT_DOUBLE_EQ(PaymentItemInPaymentCurrency(poland, q, usd, 33.33), 16.665);
}

TEST_P(PaymentItemsTest, StoredLinesShowTheirItemsAndArchivedOnes)
{
    // The 40 already paid is the amount of this payment's own line, added next, so the item shows
    // the state after the payment was saved.
    const int live = Document(buyer, "L", "2014-05-01", 100, 40);
    Line(905, live, 1, 0, "2014-05-05", QStringLiteral("I"), 40);
    // An archived invoice: only its archive row is left.
    Db().Execute(QStringLiteral("insert into PAID_ARCHIVE (ID, TOTALSUM, PAID, CURRENCYID, BILLNR, DOCDATE) "
                                "values (?, 90, 60, ?, 'A-1', '2013-02-01')"),
                 {live + 1000, eur});
    // The id lies far above the live item's and has no PAID row, so the line can find its item
    // only in PAID_ARCHIVE.
    Line(905, live + 1000, 1, 0, "2013-03-01", QStringLiteral("I"), 60);
    const auto lines = StoredPaymentSettlements(Db(), 905, localization, Query(0, buyer), PaymentItemsSame);
    ASSERT_EQ(lines.size(), 2u);
    // The stored line's description ends in a space and carries no reference, although the invoice
    // has RFL. Appended open items do show theirs.
    EXPECT_EQ(lines[0].Shown.Description,
              QStringLiteral("Invoice No. L (") + DateToStr(EncodeDate(2014, 5, 1)) + QStringLiteral(") "));
    // Unpaid is what remains now, 100 - 40 = 60. OldUnpaid adds this payment's own 40 back and so
    // gives the 100 that was open before it.
    EXPECT_DOUBLE_EQ(lines[0].Shown.Unpaid, 60);
    EXPECT_DOUBLE_EQ(lines[0].Shown.OldUnpaid, 100);
    EXPECT_FALSE(lines[0].Shown.Archived);
    EXPECT_TRUE(lines[1].Shown.Archived);
    EXPECT_EQ(lines[1].Shown.Description, QStringLiteral("Archived Invoice No. A-1 (") +
                                              DateToStr(EncodeDate(2013, 2, 1)) + QStringLiteral(") "));
    // What was still open of it, with the sign a live item shows.
    EXPECT_DOUBLE_EQ(lines[1].Shown.Unpaid, 30);
}

// The account-line routines the cash editor uses serve the bank editor's lines alike: the same rows
// as the bank's own append and copy.
TEST_P(PaymentItemsTest, AccountLinesOfTheBankPlaceAreTheBanksOwn)
{
    // Left at its defaults, the place means the bank editor's working table, memory.TEMP_WITHB.
    const TWorkingLinesPlace bank;
    // AUTOINC orders the rows but is not among the columns, since rows written in two rounds may
    // get different keys while being otherwise equal.
    const auto lines = [&] {
        return Db().ExecuteRows(
            QStringLiteral("select PAYMENTID, DESCRIPTION, ACCOUNTID, QUANTITY, PRICE, summa, "
                           "SUMMACURRENCY, DIVISIONID, PROJECTSUM, EXPENSESUM, USERID, REALID "
                           "from memory.TEMP_WITHB order by AUTOINC"));
    };
    AppendWorkingBankLine(Db(), 7, QStringLiteral("rent"), QString(), QStringLiteral("ws"));
    AppendWorkingBankLine(Db(), 7, QStringLiteral("rent"), QStringLiteral("heating"), QStringLiteral("ws"));
    const auto banks = lines();
    // The second round has to start from an empty table, or its result would also hold the lines
    // of the first.
    Db().Execute(QStringLiteral("delete from memory.TEMP_WITHB"));
    AppendWorkingAccountLine(Db(), bank, 7, QStringLiteral("rent"), QString(), QStringLiteral("ws"));
    // The returned key is the AUTOINC of the new row, which the lookup below confirms by finding
    // its description.
    const int key = AppendWorkingAccountLine(Db(), bank, 7, QStringLiteral("rent"), QStringLiteral("heating"),
                                             QStringLiteral("ws"));
    EXPECT_EQ(lines(), banks);
    EXPECT_EQ(Db().ExecuteScalar(
                      QStringLiteral("select DESCRIPTION from memory.TEMP_WITHB where AUTOINC = ?"), {key})
                  .toString(),
              QStringLiteral("heating"));

    Db().Execute(
        QStringLiteral("insert into PAYMENTS (BANKID, DATE, ISDELETED, PARTNERID, CURRENCYID, CURRENCYRATE, "
                       "SUMMA) values (1, '2014-04-01', 0, ?, ?, 1, 30)"),
        {buyer, eur});
    const int source = int(Db().LastInsertId());
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, "
                       "SUMMA, DIVISIONID, PROJECTSUM) values (?, 5, 'Rent', 1, 30, 30, 4, 30)"),
        {source});
    // Takes over the source payment's currency and its rate of 1, so the bank's copy has nothing
    // to convert and can be compared with the plain copy of the lines.
    TBankPaymentCopySelection chosen;
    chosen.Id = source;
    chosen.CurrencyId = eur;
    chosen.CurrencyRate = 1;
    EXPECT_EQ(CopyBankPaymentIntoWorking(Db(), chosen, EncodeDate(2014, 5, 1)), 1);
    const auto copied = lines();
    // The table is not cleared between the two copies. The rows can be equal only if this copy
    // replaces the working lines instead of adding to them.
    EXPECT_EQ(CopyAccountLinesToWorking(Db(), bank, source, QVariant()), 1);
    EXPECT_EQ(lines(), copied);
}

// Runs each test of the fixture once on the file engine and once on the server engine. The amount
// checks below use plain TEST and need neither.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// ---- Amount checks (no database) ----

TEST(PaymentItemAmounts, RefusalsInTheirOrder)
{
    // After the archived flag come the amounts the limits are taken from. A row whose first amount
    // is 0 is judged by the prepayment rules, and there the other two add up: -20 and -10 allow
    // down to -30.
    const TPaymentItemAmountRow invoice{QStringLiteral("Inv 1"), false, 100, 100, 0};
    const TPaymentItemAmountRow credit{QStringLiteral("Credit 2"), false, -40, -40, 0};
    const TPaymentItemAmountRow prepayment{QStringLiteral("Prepayment"), false, 0, -20, -10};
    const TPaymentItemAmountRow archived{QStringLiteral("Inv 3"), true, 100, 100, 0};
    const TPaymentItemAmountRow second{QStringLiteral("Inv 4"), false, 100, 100, 0, 2};
    const QString limit = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString number = QLatin1String(JournalSaveText::NotANumber);
    struct Case {
        const TPaymentItemAmountRow* Row;
        double Typed;
        const char* Refusal; // null: taken
    };
    // The typed amount is rounded to cents before it is compared, with halves going away from zero
    // for both signs. The double nearest to 100.005 lies slightly below it and must still count as
    // 100.01. On an archived row even 0 is refused, while an ordinary invoice takes it.
    const Case cases[] = {
        {&invoice, 100, nullptr},
        {&invoice, 0, nullptr},
        {&invoice, 100.01, "Inv 1 total amount is smaller than the amount entered to payment"},
        {&invoice, 100.004, nullptr}, // rounds to 100.00
        {&invoice, 100.005, "Inv 1 total amount is smaller than the amount entered to payment"},   // 100.01
        {&credit, -40.005, "Credit 2 total amount is greater than the amount entered to payment"}, // -40.01
        {&invoice, -5, "Inv 1 has the payment amount smaller than zero"},
        {&credit, -40, nullptr},
        {&credit, -40.01, "Credit 2 total amount is greater than the amount entered to payment"},
        {&credit, 1, "Credit 2 has the payment amount greater than zero"},
        {&prepayment, -30, nullptr},
        {&prepayment, 10, "Entered amount has to be smaller than zero"},
        {&prepayment, -30.01, "More prepayment is selected than possible"},
        {&archived, 1, "The document is archived. Cannot edit the amount"},
        {&archived, 0, "The document is archived. Cannot edit the amount"},
    };
    // An amount no payment may hold, before the row's own rules, naming the line; one without a line
    // names the field alone.
    EXPECT_EQ(PaymentItemAmountRefusal(second, 1e12, PaymentItemsSame),
              QStringLiteral("Line 2, Amount: ") + limit);
    // An infinity is refused as not being a number, not as too large, although it is beyond any
    // limit.
    EXPECT_EQ(PaymentItemAmountRefusal(second, -std::numeric_limits<double>::infinity(), PaymentItemsSame),
              QStringLiteral("Line 2, Amount: ") + number);
    EXPECT_EQ(PaymentItemAmountRefusal(invoice, std::numeric_limits<double>::quiet_NaN(), PaymentItemsSame),
              QStringLiteral("Amount: ") + number);
    for (const Case& c : cases) {
        const std::optional<QString> refusal = PaymentItemAmountRefusal(*c.Row, c.Typed, PaymentItemsSame);
        SCOPED_TRACE(c.Row->Description.toStdString() + " " + std::to_string(c.Typed));
        // A null Refusal expects an empty optional, meaning the amount is taken. The text streamed
        // on failure is read only when there is a refusal, so the empty optional is never
        // dereferenced.
        if (c.Refusal)
            EXPECT_EQ(refusal, QLatin1String(c.Refusal));
        else
            EXPECT_FALSE(refusal.has_value()) << refusal->toStdString();
    }
    // A positive prepayment refuses a negative amount.
    const TPaymentItemAmountRow positive{QStringLiteral("Prepayment"), false, 0, 30, 0};
    // With an open amount of 30 the sign rule turns around: the earlier prepayment of -20 refuses
    // amounts above zero, this one those below.
    EXPECT_EQ(PaymentItemAmountRefusal(positive, -1, PaymentItemsSame),
              QStringLiteral("Entered amount has to be greater than zero"));
}

// The first argument is the open amount and the second the typed one. The result holds the amount
// taken, what stays open and the mark, X when something is paid.
TEST(PaymentItemAmounts, SettlingAndTicking)
{
    const TPaymentItemSettled part = SettlePaymentItem(100, 40);
    EXPECT_DOUBLE_EQ(part.Summa, 40);
    EXPECT_DOUBLE_EQ(part.Unpaid, 60);
    EXPECT_EQ(part.Ok, QStringLiteral("X"));
    // Taken in whole cents as shown.
    EXPECT_DOUBLE_EQ(SettlePaymentItem(100, 0.005).Summa, 0.01);
    // The remainder is worked out from the rounded amount, 100 - 0.01, so the two parts always add
    // up to the open amount in cents.
    EXPECT_DOUBLE_EQ(SettlePaymentItem(100, 0.005).Unpaid, 99.99);
    EXPECT_DOUBLE_EQ(SettlePaymentItem(-100, -0.005).Summa, -0.01);
    // The mark follows the rounded amount: 0.004 becomes 0.00, and the item counts as not
    // selected.
    EXPECT_EQ(SettlePaymentItem(100, 0.004).Ok, QStringLiteral("-"));
    const TPaymentItemSettled none = SettlePaymentItem(100, 0);
    EXPECT_DOUBLE_EQ(none.Unpaid, 100);
    EXPECT_EQ(none.Ok, QStringLiteral("-"));
    // Ticking takes the whole open amount with its sign, so a credit of -40 is settled by -40 and
    // leaves 0. Unticking takes nothing and leaves the -40 open.
    EXPECT_DOUBLE_EQ(TickPaymentItem(-40, true).Summa, -40);
    EXPECT_DOUBLE_EQ(TickPaymentItem(-40, true).Unpaid, 0);
    EXPECT_DOUBLE_EQ(TickPaymentItem(-40, false).Unpaid, -40);
}

} // namespace
