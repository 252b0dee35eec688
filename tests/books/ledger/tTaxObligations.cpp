/*
 * Tests how saving a ledger transaction creates, renews and removes the obligations in PAID2 that
 * stand for its tax lines, and how payments made on them survive an edit. The fixture builds a tax
 * collector with two tax accounts, and Save runs SaveJournal with a TaxObligationsWriter, so that
 * obligations are written as part of the save. A renewed obligation gets a new id, so payment
 * lines that refer to it have to move along, or the whole save must be undone. Pay fakes a payment
 * by direct inserts, and Snapshot shows whether a refused save left the tables as they were. Most
 * cases first save a new transaction and then edit the same header and lines, which carry the ids
 * from one save to the next.
 */
#include "ledger/uTaxObligations.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// With the collector's payment day of 31 this date falls due on 2014-04-30: the following month,
// cut to its last day.
const TDateTime TaxObligationsDay = EncodeDate(2014, 3, 15);

// Every case runs on a company folder and on a company database on a server.
class TaxObligationsTest : public EngineCompanyTest {
protected:
    // The base SetUp has to come first because it provides the company that Db() works on.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal assertion inside the base SetUp only returns from that function, so it
        // is checked again here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        // The loop runs over pointers so that each new id lands in its own member. The row count
        // serves as the account code: with 40 accounts stored the first becomes T40, and as each
        // insert adds a row the next becomes T41, so these four never clash with one another.
        for (int* account : {&bank, &taxDebt, &taxPrepaid, &expenses}) {
            const QString accountCode = QStringLiteral("T%1").arg(
                Db().ExecuteScalar(QStringLiteral("select count(*) from ACCOUNTS")).toInt());
            Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                        "values (?, ?, 0, 0, 0)"),
                         {accountCode, accountCode});
            *account = int(Db().LastInsertId());
        }
        // This contact turns two of the accounts into tax accounts: lines on taxDebt and
        // taxPrepaid yield obligations, lines on bank and expenses do not. The name holds an
        // apostrophe, doubled for SQL here, and the tests expect it back as O'Brien in BILLNR and
        // in payment descriptions.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, VACCOUNTID, VPPACCOUNTID, ISTAXCOLLECTOR, "
                           "Paymentterm_days) values ('O''Brien', ?, ?, 1, 31)"),
            {taxDebt, taxPrepaid});
        collector = int(Db().LastInsertId());
        context.User = QStringLiteral("anna");
        context.EuroDate = EncodeDate(2011, 1, 1);
    }

    // Sets only the account and the two currency amounts. The line's id is filled in by the save,
    // and tests read it afterwards as FirstId.
    static TJournalLine Line(int account, double debit, double credit)
    {
        TJournalLine l;
        l.AccountId = account;
        l.DebitCurrency = debit;
        l.CreditCurrency = credit;
        return l;
    }
    // 500.00 of tax owed and 200.00 prepaid, from the bank.
    std::vector<TJournalLine> TaxLines() const
    {
        // Debits and credits both come to 700. The order matters: tests address the owed tax as
        // lines[1] and the prepayment as lines[2], and their obligations come back as rows 0 and
        // 1.
        return {Line(expenses, 500, 0), Line(taxDebt, 0, 500), Line(taxPrepaid, 200, 0), Line(bank, 0, 200)};
    }
    // Id is not set here, which is how Save tells a new transaction from an edit.
    TJournalHeader Header() const
    {
        TJournalHeader h;
        h.BatchCodeId = code;
        h.Date = TaxObligationsDay;
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        return h;
    }
    // Saves with the obligations kept; an edit of a stored transaction first takes its lock.
    void Save(TJournalHeader& h, std::vector<TJournalLine>& lines, bool keep = true)
    {
        // Any lock row left for this transaction is deleted first, so that exactly one remains,
        // held by the user who is also passed to SaveJournal.
        if (h.Id != 0) {
            Db().Execute(QStringLiteral("delete from INUSE where TUNNUS = 'GJOURNAL' and ARVE_ID = ?"),
                         {h.Id});
            Db().Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) "
                                        "values ('GJOURNAL', ?, ?, '2014-03-15 10:00:00.000Z')"),
                         {h.Id, context.User});
        }
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context, TaxObligationsWriter(Db(), keep));
        // A fatal assertion only leaves this helper; the calling test carries on. The message
        // lists what SaveJournal reported.
        ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('\n')).toStdString();
        // The header remembers the batch code and number just stored as the starting point of the
        // next edit, so one header can be saved several times in a row.
        h.EditStartBatchCodeId = h.BatchCodeId;
        h.EditStartNr = h.Nr;
    }
    std::vector<QVariantList> Obligations(int batchId)
    {
        // Tests read these columns by position: 0 is ID, 2 TOTALSUM, 3 PAID, 6 DETAILID. Changing
        // the column list shifts those indexes. Ordering by ID puts the obligation of the earlier
        // tax line first.
        return Db().ExecuteRows(
            QStringLiteral("select ID, DEADLINE, TOTALSUM, PAID, BILLNR, PARTNERID, DETAILID, "
                           "DOCDATE, CURRENCYID from PAID2 where PARENTID = ? and "
                           "MODULE = 'P' order by ID"),
            {batchId});
    }
    // No obligation and no line marked as having one.
    void ExpectNoObligations(int batchId)
    {
        // Checks both sides of the link: the PAID2 rows are gone, and the TAXENTRY marks of the
        // batch add up to 0, where one line still marked would give 1.
        EXPECT_TRUE(Obligations(batchId).empty());
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select sum(TAXENTRY) from ENTRIES where BATCHID = ?"),
                                     {batchId})
                      .toInt(),
                  0);
    }
    // A bank payment of 300.00 and a payment-order line on the obligation.
    void Pay(TDatabase& db, int batchId, int obligation, double amount = 300)
    {
        // The connection is a parameter so that a test can pay from a second one. The new
        // payment's id must be read before the next insert replaces it.
        db.Execute(QStringLiteral("insert into PAYMENTS (BANKID, DATE, BATCHINFO, PARTNERTYPE) values "
                                  "(1, '2014-03-20', 'PANK 1', 3)"));
        const int payment = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, "
                           "PAYMENTDATE, SUMMA, DESCRIPTION) values (?, ?, ?, 'T', '2014-03-20', ?, 'old')"),
            {payment, batchId, obligation, amount});
        // The order's PAYMENTID is the fixed number 9, which the payments list later returns as
        // its Id. The description 'old' makes it visible whether a save rewrote the line.
        db.Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, "
                                  "SUMMA, TAXENTRY, DESCRIPTION) values (9, ?, ?, 'T', ?, 1, 'old')"),
                   {batchId, obligation, amount});
        // PAID is set to the amount, not increased by it, so a second call for the same obligation
        // would replace the first figure.
        db.Execute(QStringLiteral("update PAID2 set PAID = ? where ID = ?"), {amount, obligation});
    }
    // Turns the rows of five tables into text, each starting with its table name, so two snapshots
    // compare as plain lists and a difference shows where it arose. INUSE and PAYMENTS are not
    // included, so changes there go unnoticed.
    QStringList Snapshot()
    {
        QStringList out;
        for (const char* table : {"BATCHES", "ENTRIES", "PAID2", "PAYMENTDETAILS", "BPAYMENTDETAILS"})
            for (const QVariantList& row :
                 Db().ExecuteRows(QStringLiteral("select * from %1 order by ID").arg(QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }

    TJournalSaveContext context;
    int eur = 0, code = 0, collector = 0;
    int bank = 0, taxDebt = 0, taxPrepaid = 0, expenses = 0;
};

TEST(TaxObligationRules, DeadlineAndAmount)
{
    struct Case {
        TDateTime Date;
        double Day;
        TDateTime Due;
    };
    // The due date lies in the month after the given one. Day 31 from January 2016 stops at 29
    // February, and December runs into January of the next year. Days of 0 or below count as 1,
    // and fractions go to a whole day: 10.5 gives 10 and 12.6 gives 13. The last case adds a time
    // of day, which is dropped, and a day far beyond the int range, which still ends at the
    // month's last day.
    const Case cases[] = {
        {EncodeDate(2014, 3, 15), 31, EncodeDate(2014, 4, 30)},
        {EncodeDate(2014, 1, 31), 20, EncodeDate(2014, 2, 20)},
        {EncodeDate(2016, 1, 31), 31, EncodeDate(2016, 2, 29)},
        {EncodeDate(2014, 12, 10), 20, EncodeDate(2015, 1, 20)},
        {EncodeDate(2014, 3, 15), 0, EncodeDate(2014, 4, 1)},
        {EncodeDate(2014, 3, 15), -5, EncodeDate(2014, 4, 1)},
        {EncodeDate(2014, 3, 15), 10.5, EncodeDate(2014, 4, 10)},
        {EncodeDate(2014, 3, 15), 12.6, EncodeDate(2014, 4, 13)},
        {EncodeDate(2014, 3, 15) + 0.75, 1e12, EncodeDate(2014, 4, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << DateToIsoText(c.Date).toStdString() << " day " << c.Day);
        EXPECT_EQ(TaxObligationDeadline(c.Date, c.Day), c.Due);
    }
    // Both results equal credit less debit: 0 and 500 give 500 owed, 200 and 0 give -200 for the
    // prepayment. Stored TOTALSUM values carry the same signs.
    EXPECT_EQ(TaxObligationAmount(0, 500, false), 500);
    EXPECT_EQ(TaxObligationAmount(200, 0, true), -200);
}

TEST_P(TaxObligationsTest, EachTaxLineGetsOneObligationDueOnTheCollectorsDay)
{
    TJournalHeader h = Header();
    std::vector<TJournalLine> lines = TaxLines();
    Save(h, lines);
    const auto rows = Obligations(h.Id);
    // Fatal on purpose, since the checks below index into the rows.
    ASSERT_EQ(rows.size(), 2u);
    const QString due = QStringLiteral("2014-04-30");
    EXPECT_EQ(rows[0][1].toString(), due);
    EXPECT_EQ(rows[0][2].toDouble(), 500);
    EXPECT_EQ(rows[0][3].toDouble(), 0);
    EXPECT_EQ(rows[0][4].toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(rows[0][5].toInt(), collector);
    // DETAILID ties the obligation to its own ledger line, whose id the save wrote back into
    // lines.
    EXPECT_EQ(rows[0][6].toInt(), lines[1].FirstId);
    EXPECT_EQ(rows[0][7].toString(), QStringLiteral("2014-03-15"));
    EXPECT_EQ(rows[0][8].toInt(), eur);
    EXPECT_EQ(rows[1][2].toDouble(), -200);
    EXPECT_EQ(rows[1][6].toInt(), lines[2].FirstId);
    const auto taxEntries = Db().ExecuteRows(
        QStringLiteral("select TAXENTRY from ENTRIES where BATCHID = ? order by INVENTORY"), {h.Id});
    ASSERT_EQ(taxEntries.size(), 4u);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. The marks follow the line order: expenses, owed tax, prepaid tax, bank.
    EXPECT_EQ((std::vector<int>{taxEntries[0][0].toInt(), taxEntries[1][0].toInt(), taxEntries[2][0].toInt(),
                                taxEntries[3][0].toInt()}),
              (std::vector<int>{0, 1, 1, 0}));

    // Moving the tax to ordinary accounts leaves no obligation and no line marked.
    lines[1].AccountId = bank;
    lines[2].AccountId = expenses;
    Save(h, lines);
    ExpectNoObligations(h.Id);
}

TEST_P(TaxObligationsTest, APaymentFollowsItsLineToTheNewObligation)
{
    TJournalHeader h = Header();
    std::vector<TJournalLine> lines = TaxLines();
    Save(h, lines);
    // Remembered because the next save replaces the row, and the payment must then no longer point
    // to this id.
    const int old = Obligations(h.Id)[0][0].toInt();
    Pay(Db(), h.Id, old);
    // Another document's payment line on the same id stays where it is.
    Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, "
                                "DESCRIPTION) values (5, 999, ?, 'T', 'other')"),
                 {old});

    h.Date = EncodeDate(2014, 3, 18);
    // Both sides drop by 50 so that the transaction still balances, at 650 each. The 300 already
    // paid stays below the new 450.
    lines[0].DebitCurrency = lines[1].CreditCurrency = 450;
    Save(h, lines);
    const auto rows = Obligations(h.Id);
    ASSERT_EQ(rows.size(), 2u);
    const int renewed = rows[0][0].toInt();
    EXPECT_NE(renewed, old);
    EXPECT_EQ(rows[0][2].toDouble(), 450);
    // The paid amount is carried over to the new row, although the row itself was written afresh.
    EXPECT_EQ(rows[0][3].toDouble(), 300);
    EXPECT_EQ(rows[1][3].toDouble(), 0);
    // The description uses the edited date, 18 March, so it also proves that the text 'old' was
    // replaced.
    const QString description = QStringLiteral("Taxes O'Brien (%1)").arg(DateToStr(h.Date));
    for (const char* table : {"PAYMENTDETAILS", "BPAYMENTDETAILS"}) {
        SCOPED_TRACE(table);
        const auto moved =
            Db().ExecuteRows(QStringLiteral("select PAIDID, DESCRIPTION from %1 where INVOICEID = ?")
                                 .arg(QLatin1String(table)),
                             {h.Id});
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0][0].toInt(), renewed);
        EXPECT_EQ(moved[0][1].toString(), description);
    }
    // The line of document 999 has the same PAIDID but another INVOICEID, so moving payments by
    // PAIDID alone would fail here.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAIDID from PAYMENTDETAILS where INVOICEID = 999")).toInt(),
        old);

    // The Paid click: the bank payment and the payment order, to the pop-up once it is connected.
    const std::vector<TLinkedDocument> payments = JournalLinePayments(Db(), h.Id, lines[1].FirstId);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].Type, QStringLiteral("BANK"));
    EXPECT_EQ(payments[0].BatchInfo, QStringLiteral("PANK 1"));
    EXPECT_EQ(payments[0].Date, EncodeDate(2014, 3, 20));
    EXPECT_EQ(payments[0].Summa, 300);
    EXPECT_EQ(payments[0].PartnerType, 3);
    EXPECT_EQ(payments[1].Type, QStringLiteral("BANKCOM"));
    EXPECT_EQ(payments[1].Id, 9);
    EXPECT_EQ(payments[1].BatchInfo, QStringLiteral("Makseko."));
    // No handler is connected yet, so the payments exist but cannot be shown. This check has to
    // stay ahead of the assignment below.
    EXPECT_EQ(ShowJournalLinePayments(Db(), h.Id, lines[1].FirstId), TLinePaymentsOutcome::Unavailable);
    TLinkedDocumentsRequest shown;
    // The handler outlives this test and captures a local variable by reference, so it must be
    // reset before the test ends. No fatal assertion may stand between setting and resetting it.
    ShowLinkedDocuments = [&](const TLinkedDocumentsRequest& r) { shown = r; };
    EXPECT_EQ(ShowJournalLinePayments(Db(), h.Id, lines[1].FirstId), TLinePaymentsOutcome::Shown);
    // The prepaid line has an obligation but no payment, and line id 0 matches no line: both give
    // NoPayments even with a handler connected.
    EXPECT_EQ(ShowJournalLinePayments(Db(), h.Id, lines[2].FirstId), TLinePaymentsOutcome::NoPayments);
    EXPECT_EQ(ShowJournalLinePayments(Db(), h.Id, 0), TLinePaymentsOutcome::NoPayments);
    ShowLinkedDocuments = nullptr;
    EXPECT_EQ(shown.Caption, QStringLiteral("General Ledger Tax Account payments"));
    EXPECT_EQ(shown.CallerKind, QStringLiteral("GeneralLedger"));
    EXPECT_EQ(shown.Rows.size(), 2u);
    EXPECT_FALSE(shown.OpenAtOnce);
    // One cash payment alone is opened at once.
    Db().Execute(QStringLiteral("delete from BPAYMENTDETAILS"));
    Db().Execute(QStringLiteral("insert into CASH (NAME, CASHTYPE) values ('Desk', 2)"));
    // Turns the bank payment into a cash one. LastInsertId still refers to the CASH row, because
    // it is evaluated before this statement runs.
    Db().Execute(QStringLiteral("update PAYMENTS set BANKID = 0, CASHID = ?"), {Db().LastInsertId()});
    ShowLinkedDocuments = [&](const TLinkedDocumentsRequest& r) { shown = r; };
    EXPECT_EQ(ShowJournalLinePayments(Db(), h.Id, lines[1].FirstId), TLinePaymentsOutcome::Shown);
    ShowLinkedDocuments = nullptr;
    ASSERT_EQ(shown.Rows.size(), 1u);
    EXPECT_EQ(shown.Rows[0].Type, QStringLiteral("CASH"));
    EXPECT_EQ(shown.Rows[0].CashType, 2);
    EXPECT_TRUE(shown.OpenAtOnce);

    // A paid line that stopped being a tax line would cut its payment loose: the save is undone.
    const QStringList before = Snapshot();
    lines[1].AccountId = bank;
    // The edit is made on copies, because a save may write into the header and lines it is given.
    TJournalHeader edited = h;
    std::vector<TJournalLine> edit = lines;
    EXPECT_THROW(SaveJournal(Db(), edited, edit, context, TaxObligationsWriter(Db(), true)),
                 EDatabaseFailure);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(TaxObligationsTest, KeepingIsAskedOnlyWhereNoRuleDecides)
{
    TJournalHeader stored = Header();
    std::vector<TJournalLine> storedLines = TaxLines();
    Save(stored, storedLines);
    struct Case {
        const char* Country;
        TDateTime Date;
        bool TaxLines;
        bool Paid;
        bool Asked;
    };
    const TDateTime before2012 = EncodeDate(2011, 12, 31);
    // Nobody is asked when there is no tax line, for FI and PL, for EE from 2012 on, or once
    // something is paid. EE up to the end of 2011 and UK are asked.
    const Case cases[] = {
        {"UK", before2012, false, false, false}, {"FI", before2012, true, false, false},
        {"PL", before2012, true, false, false},  {"EE", EncodeDate(2012, 1, 1), true, false, false},
        {"EE", before2012, true, false, true},   {"UK", TaxObligationsDay, true, false, true},
        {"EE", before2012, true, true, false},
    };
    for (const Case& c : cases) {
        // Both answers are tried in each case, so an answer of false also proves that cases
        // decided by a rule ignore it.
        for (const bool answer : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.Country << " " << DateToIsoText(c.Date).toStdString() << " answer " << answer);
            TJournalHeader h = stored;
            h.Date = c.Date;
            // The lines without tax include one on the tax account with zero amounts, which does
            // not count as a tax line.
            std::vector<TJournalLine> lines =
                c.TaxLines
                    ? TaxLines()
                    : std::vector<TJournalLine>{Line(bank, 5, 0), Line(expenses, 0, 5), Line(taxDebt, 0, 0)};
            // Any amount other than 0 is meant to count as paid, hence a negative figure. The
            // header copy keeps the stored Id, so these rows are the ones looked up.
            Db().Execute(QStringLiteral("update PAID2 set PAID = ? where PARENTID = ?"),
                         {c.Paid ? -10 : 0, h.Id});
            TTaxObligationsQuestion asked;
            const bool keep =
                KeepTaxObligations(Db(), h, lines, QLatin1String(c.Country), [&](const auto& q) {
                    asked = q;
                    return answer;
                });
            // The text stays empty unless the callback ran, so it doubles as the sign that the
            // question was put. Without a question the result must be true.
            EXPECT_EQ(!asked.Text.isEmpty(), c.Asked);
            EXPECT_EQ(keep, c.Asked ? answer : true);
        }
    }
    const TTaxObligationsQuestion q = TaxObligationsQuestion();
    EXPECT_EQ(q.Text, QStringLiteral("Kas soovite salvestada maksuvõlgnevused pangas tasumiseks?"));
    EXPECT_EQ(q.Title, QStringLiteral("Confirmation..."));
    EXPECT_EQ(q.Yes, QStringLiteral("Jah"));
    EXPECT_EQ(q.No, QStringLiteral("Ei"));

    // Not kept: the obligations go and no line stays marked.
    Db().Execute(QStringLiteral("update PAID2 set PAID = 0"));
    // The last case left PAID at -10, which counts as paid. Back at 0, nothing stands against
    // dropping the obligations.
    Save(stored, storedLines, false);
    ExpectNoObligations(stored.Id);
}

TEST_P(TaxObligationsTest, AFailingWriteChangesNothingPaymentsIncluded)
{
    TJournalHeader h = Header();
    std::vector<TJournalLine> lines = TaxLines();
    Save(h, lines);
    Pay(Db(), h.Id, Obligations(h.Id)[0][0].toInt());
    // Save takes a lock only for a transaction already stored, and this one was new, so the lock
    // for the direct SaveJournal calls below is inserted here.
    Db().Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values "
                                "('GJOURNAL', ?, ?, '2014-03-15 10:00:00.000Z')"),
                 {h.Id, context.User});
    lines[2].DebitCurrency = lines[3].CreditCurrency = 150;
    for (const bool keep : {true, false}) {
        const QStringList before = Snapshot();
        // Each round lets a later write fail: the first, then the second, and so on. Once n
        // exceeds the number of writes in the save, the save succeeds and the loop breaks, so it
        // needs no upper bound.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << "keep " << keep << ", write " << n);
            // Fresh copies per round, so that nothing a failed attempt wrote into them reaches the
            // next one.
            TJournalHeader edited = h;
            std::vector<TJournalLine> edit = lines;
            TDatabase::FailNthWriteForTests(n);
            try {
                SaveJournal(Db(), edited, edit, context, TaxObligationsWriter(Db(), keep));
            } catch (const EEngineError& e) {
                // The code shows that the planned failure stopped the save and not some other
                // error.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
                continue;
            }
            // Disarms the simulated failure before further statements run. Passing n > 6 means at
            // least six different writes were made to fail and were undone.
            TDatabase::FailNthWriteForTests(0);
            EXPECT_GT(n, 6);
            break;
        }
        // Kept either way: a payment is attached.
        const auto rows = Obligations(h.Id);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][3].toDouble(), 300);
        EXPECT_EQ(rows[1][2].toDouble(), -150);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select PAIDID from PAYMENTDETAILS where INVOICEID = ?"),
                                     {h.Id})
                      .toInt(),
                  rows[0][0].toInt());
    }
}

// A payment order settles an obligation too, before anything is recorded as paid: its line keeps the
// obligations without a question, and "do not keep" cannot cut it loose. A vendor's order line whose
// open item has the same id is no payment of the obligation.
TEST_P(TaxObligationsTest, APaymentOrderLineCountsAsAPayment)
{
    TJournalHeader h = Header();
    std::vector<TJournalLine> lines = TaxLines();
    Save(h, lines);
    const int obligation = Obligations(h.Id)[0][0].toInt();
    // This line has the obligation's id in PAIDID, but module 'B', no invoice and no tax mark. The
    // next one differs in all three and is the one that counts.
    Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, SUMMA, "
                                "TAXENTRY) values (9, 0, ?, 'B', 500, 0)"),
                 {obligation});
    EXPECT_FALSE(TaxObligationsPaid(Db(), h.Id));
    Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, SUMMA, "
                                "TAXENTRY) values (9, ?, ?, 'T', 500, 1)"),
                 {h.Id, obligation});
    EXPECT_TRUE(TaxObligationsPaid(Db(), h.Id));
    bool asked = false;
    // The callback would answer false, so a result of true together with asked still false shows
    // that the order line decided alone.
    EXPECT_TRUE(KeepTaxObligations(Db(), h, lines, QStringLiteral("UK"), [&](const auto&) {
        asked = true;
        return false;
    }));
    EXPECT_FALSE(asked);
    // Answered "no" before the order was made: the save keeps them, the order line moved along.
    Save(h, lines, false);
    // The vendor's line has INVOICEID 0, so the query by transaction id finds only the tax order
    // line.
    const auto rows = Obligations(h.Id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAIDID from BPAYMENTDETAILS where INVOICEID = ?"), {h.Id})
            .toInt(),
        rows[0][0].toInt());

    // The ordered line stops being a tax line while nothing is paid yet (PAID 0): the order line
    // would point at nothing, so the save is undone as for a paid one.
    ASSERT_EQ(rows[0][3].toDouble(), 0);
    const QStringList before = Snapshot();
    TJournalHeader edited = h;
    std::vector<TJournalLine> edit = lines;
    edit[1].AccountId = bank;
    EXPECT_THROW(SaveJournal(Db(), edited, edit, context, TaxObligationsWriter(Db(), true)),
                 EDatabaseFailure);
    EXPECT_EQ(Snapshot(), before);
}

// The answer "do not keep" was given before another workstation paid the obligation: the save sees
// the payment under its write lock and keeps the obligations, with the payment moved along.
TEST_P(TaxObligationsTest, APaymentFromASecondWorkstationAfterTheQuestionKeepsThem)
{
    TJournalHeader h = Header();
    std::vector<TJournalLine> lines = TaxLines();
    Save(h, lines);
    bool asked = false;
    const bool keep = KeepTaxObligations(Db(), h, lines, QStringLiteral("UK"), [&](const auto&) {
        asked = true;
        return false;
    });
    ASSERT_TRUE(asked);
    ASSERT_FALSE(keep);
    // Takes the second obligation, the prepayment of -200, so the move is also tested on a row
    // other than the first.
    const int old = Obligations(h.Id)[1][0].toInt();
    {
        // A separate connection to the same company stands for the other workstation. It is closed
        // before the save starts, so its payment is already stored by then.
        TDatabase other;
        company->Connect(other);
        Pay(other, h.Id, old, 120);
        other.Close();
    }
    // keep is false here, yet both obligations must remain, with the 120 paid carried to the
    // renewed second row.
    Save(h, lines, keep);
    const auto rows = Obligations(h.Id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][3].toDouble(), 120);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PAIDID from PAYMENTDETAILS where INVOICEID = ?"), {h.Id})
            .toInt(),
        rows[1][0].toInt());
}

} // namespace

// Runs each TEST_P case once per engine, with the engine in the test name. The plain deadline and
// amount test needs no database and runs once.
INSTANTIATE_TEST_SUITE_P(Engines, TaxObligationsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
