// Saving and deleting a VAT declaration on both engines: refusals and stops leave the books as they
// were; the closing entry (rounding, warning, re-save, empty header, vanished transaction); the
// obligation (due dates, refund, payments carried and refused); deletion; every write failing in
// turn; two workstations.

#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationSave.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Fixture for one small company, built anew for each test on the engine the parameter names. SetUp
// lays down the accounts, tax code, tax office, settings and March turnover that a closing entry
// needs. The helpers then save through SaveDeclaration and read the tables back as text, so a test
// compares stored rows and not only the returned result.
class DeclarationSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip raised in the base SetUp ends just that function, so without this check the
        // inserts below would still run, against a company that was not set up.
        if (IsSkipped())
            return;
        // The first two accounts carry the VAT turnover. The tax office's two accounts take what
        // is payable (D2400) or refundable (D1500), and the last two take the rounding difference.
        vatOut = Account("D2410");
        vatIn = Account("D1510");
        taxDebt = Account("D2400");
        taxPrepaid = Account("D1500");
        roundingRevenue = Account("D8000");
        roundingCost = Account("D8100");
        Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                    "TAXTYPEID) values ('D20', 'D20', 20, ?, ?, 1)"),
                     {vatOut, vatIn});
        Db().Execute(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, VPPACCOUNTID, "
                           "ISTAXCOLLECTOR, Paymentterm_days) values ('TAX', 'Tax Office', ?, ?, 1, 20)"),
            {taxDebt, taxPrepaid});
        // LastInsertId has to be read straight after its insert, because the next insert on this
        // connection would replace it.
        collector = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('KD', 'Declarations')"));
        code = int(Db().LastInsertId());
        // The closing entry takes its transaction code and rounding accounts from these user
        // settings. Setting 9 names the account credited when too little is declared, setting 10
        // the one debited when too much is. The refusal test blanks or spoils them to provoke its
        // messages.
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QString::number(code));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundingRevenue));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundingCost));
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        // March: 200.00 sales VAT, 150.49 input VAT; 49.51 payable.
        Db().Execute(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, '2014-03-10', "
                           "'M', 0)"));
        const int sales = int(Db().LastInsertId());
        // Sales VAT sits in credit and input VAT in debit, so the closing entry must post the
        // opposite sides to clear them: 200 debit and 150.49 credit, leaving 49.51 to credit to
        // the tax office.
        Entry(sales, 1, vatOut, 0, 200);
        Entry(sales, 2, vatIn, 150.49, 0);
        context.Country = QStringLiteral("EE");
        context.User = QStringLiteral("anna");
        context.BaseCurrencyId = eur;
    }

    int Account(const char* accountCode)
    {
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, "
                           "1, 0, 0)"),
            {QLatin1String(accountCode), QLatin1String(accountCode)});
        return int(Db().LastInsertId());
    }
    void Entry(int batch, int nr, int account, double debit, double credit)
    {
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT) values (?, ?, ?, ?, "
                           "?)"),
            {batch, nr, account, debit, credit});
    }

    // A new declaration header, March unless told otherwise. The Id is left unset, which makes
    // SaveDeclaration insert. A later save with the same object edits, since the Id is filled in
    // by the first one.
    TDeclarationHeader Header(TDateTime begin = EncodeDate(2014, 3, 1),
                              TDateTime end = EncodeDate(2014, 3, 31))
    {
        TDeclarationHeader h;
        h.Begin = begin;
        h.End = end;
        h.TaxId = collector;
        h.CalcMethod = 1;
        return h;
    }
    static std::vector<TDeclarationLine> Lines(double payable, const char* payableNo = "12")
    {
        std::vector<TDeclarationLine> lines(2);
        lines[0].LineNo = QStringLiteral("1");
        lines[0].Description = QStringLiteral("Sales");
        lines[0].Calculation = QStringLiteral("1000");
        lines[0].Total = 1000;
        lines[1].LineNo = QLatin1String(payableNo);
        lines[1].Description = QStringLiteral("Payable");
        lines[1].Calculation = QStringLiteral("[1]");
        lines[1].Total = payable;
        return lines;
    }
    // A stored declaration (new) with its lock held by the user, as an edit holds it.
    TDeclarationHeader Stored(double payable)
    {
        TDeclarationHeader h = Header();
        std::vector<TDeclarationLine> lines = Lines(payable);
        const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
        EXPECT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
        // The lock is taken after the save because it needs the new Id. Resave depends on it: when
        // the lock belongs to another user the save is refused, as the workstation test shows.
        TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), h.Id, context.User);
        return h;
    }
    // Saves the same declaration again with a new payable total. The header goes by reference and
    // keeps its Id, so repeated calls edit one declaration. The lines are built anew and carry no
    // line Ids.
    TDeclarationSaveResult Resave(TDeclarationHeader& h, double payable)
    {
        std::vector<TDeclarationLine> lines = Lines(payable);
        return SaveDeclaration(Db(), h, lines, context);
    }
    // The text of the tables a save or delete may touch, used to prove that a refused or failed
    // call changed nothing. Locks and settings are not part of it, so changing those does not
    // count as changing the books.
    QStringList Snapshot()
    {
        QStringList all;
        for (const char* table :
             {"TAXDECLARATION", "TAXDECLARATION_DETAILS", "BATCHES", "ENTRIES", "PAID2", "PAYMENTDETAILS"})
            all << TableAsText(Db(), QLatin1String(table));
        return all;
    }
    // The lines of a closing transaction; the declaration line they come from unless amountsOnly
    // (a re-save writes the lines anew).
    QStringList ClosingLines(int batchId, bool amountsOnly = false)
    {
        return RowsAsText(Db(),
                          QStringLiteral("select NR, ACCOUNTID, DEBIT, CREDIT, MEMO%1 from ENTRIES where "
                                         "BATCHID = ? order by NR")
                              .arg(amountsOnly ? QString() : QStringLiteral(", DETAILID")),
                          {batchId});
    }
    // The closing transaction linked to a declaration. A missing link reads as 0, which is what
    // the test expects once the closing entry has been taken away.
    int BatchOf(int declarationId)
    {
        return int(Db().ExecuteScalar(QStringLiteral("select BatchID from TAXDECLARATION where ID = ?"),
                                      {declarationId})
                       .toDouble());
    }
    // A payment of the obligation, as a bank payment writes it.
    void Pay(int obligation, double amount) { PayOn(Db(), obligation, amount); }
    // Writes the three parts of a payment: the payment, its line pointing at the obligation, and
    // the raised PAID sum. It takes the database as a parameter so that a second connection can
    // pay inside its own transaction. Amounts add up, so 600 and then 50 leave PAID at 650, and
    // COALESCE lets the first payment start from null.
    static void PayOn(TDatabase& db, int obligation, double amount)
    {
        db.Execute(QStringLiteral("insert into PAYMENTS (DATE, BANKID, SUMMA) values ('2014-04-10', 1, ?)"),
                   {amount});
        const int payment = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, MODULEID, SUMMA, PAYMENTDATE, "
                           "DESCRIPTION) values (?, ?, 'T', ?, '2014-04-10', 'tax')"),
            {payment, obligation, amount});
        db.Execute(QStringLiteral("update PAID2 set PAID = COALESCE(PAID, 0) + ? where ID = ?"),
                   {amount, obligation});
    }
    // Looks up the obligation's present Id, or 0 if there is none. Ask again after each re-save:
    // the obligation is written as a new row, so an Id read earlier no longer points at it. The
    // module filter keeps out open items of other kinds that share the parent number.
    int Obligation(int declarationId)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'D'"),
                           {declarationId})
            .toInt();
    }

    // The context belongs to the fixture object, which is new for each test, so a test may change
    // it without affecting the next one.
    TDeclarationSaveContext context;
    int vatOut = 0, vatIn = 0, taxDebt = 0, taxPrepaid = 0, roundingRevenue = 0, roundingCost = 0;
    int collector = 0, code = 0, eur = 0;
};

// Runs each test below once on the file engine and once on the server engine, so both must give
// the same rows, messages and numbers.
INSTANTIATE_TEST_SUITE_P(Engines, DeclarationSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Each case starts from a valid April declaration, spoils one thing and expects a given outcome
// and message with nothing written. The last part checks the near misses that must pass.
TEST_P(DeclarationSaveTest, RefusalsAndStopsLeaveTheBooksAsTheyWere)
{
    Stored(49.51); // February's declaration is not there; March is stored
    // Drops the lock that Stored took, so no case starts with March held for editing.
    Db().Execute(QStringLiteral("delete from INUSE"));
    using O = TDeclarationOutcome;
    // Change receives the case's own header, lines and context, so what it spoils there ends with
    // the case. Refused and Stopped are told apart because a caller may treat them differently.
    struct Case {
        const char* Name;
        std::function<void(TDeclarationHeader&, std::vector<TDeclarationLine>&, TDeclarationSaveContext&)>
            Change;
        O Outcome;
        QString Message;
    };
    const TDateTime april = EncodeDate(2014, 4, 1), aprilEnd = EncodeDate(2014, 4, 30);
    const Case cases[] = {
        {"payment window", [](auto&, auto&, auto& c) { c.PaymentBeingEdited = true; }, O::Refused,
         QLatin1String(DeclarationSaveText::PaymentBeingEdited)},
        {"invalid date", [](auto&, auto&, auto& c) { c.BeginValid = false; }, O::Refused,
         QLatin1String(DeclarationSaveText::InvalidDate)},
        {"first before 2010",
         [](auto& h, auto&, auto& c) {
             // The limit needs all of this together: a first declaration, calculation method 2 and
             // a period before 2010, under the fixture's country EE. The same header passes
             // further down with country FI.
             c.FirstDeclaration = true;
             h.CalcMethod = 2;
             h.Begin = EncodeDate(2009, 12, 1);
             h.End = EncodeDate(2009, 12, 31);
         },
         O::Refused, QString::fromUtf8(DeclarationSaveText::Before2010)},
        {"no collector on a definition", [](auto& h, auto&, auto&) { h.CalcMethod = 2, h.TaxId = 0; },
         O::Refused, QLatin1String(DeclarationSaveText::NoTaxAccount)},
        {"overlapping period", [](auto& h, auto&, auto&) { h.Begin = EncodeDate(2014, 3, 31); }, O::Stopped,
         QLatin1String(DeclarationSaveText::PeriodTaken)},
        {"formula without line number", [](auto&, auto& l, auto&) { l[0].LineNo.clear(); }, O::Stopped,
         QLatin1String(DeclarationSaveText::Required)},
        {"two lines 3", [](auto&, auto& l, auto&) { l[0].LineNo = l[1].LineNo = QStringLiteral("3"); },
         O::Stopped, QLatin1String(DeclarationSaveText::Unique)},
        {"total past its field", [](auto&, auto& l, auto&) { l[0].Total = 123456789.12; }, O::Refused,
         QString::fromLatin1(DeclarationSaveText::TooLong).arg(QStringLiteral("1"))},
        {"formula past its field",
         [](auto&, auto& l, auto&) { l[1].Calculation = QString(101, QLatin1Char('1')); }, O::Refused,
         QString::fromLatin1(DeclarationSaveText::TooLong).arg(QStringLiteral("12"))},
        {"no transaction code",
         [this](auto&, auto&, auto&) {
             // A setting lives in the database and not in the case's copies, so it stays changed
             // until the loop puts it back.
             SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), {});
         },
         O::Refused, QLatin1String(DeclarationClosingText::NoBatchCode)},
        {"no rounding account",
         [this](auto&, auto& l, auto&) {
             // April has no turnover, so a payable of 50 leaves a difference of 50 that must be
             // debited to the account in setting 10. With "x" there is no such account. At a
             // payable of 0 the broken setting would not matter, which is why the total changes
             // too.
             SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QStringLiteral("x"));
             l[1].Total = 50;
         },
         O::Refused, QLatin1String(DeclarationClosingText::NoRoundingAccount)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeclarationHeader h = Header(april, aprilEnd);
        std::vector<TDeclarationLine> lines = Lines(0);
        TDeclarationSaveContext ctx = context;
        // Must run before the snapshot, so that the snapshot shows the books as they stand just
        // before the save.
        c.Change(h, lines, ctx);
        const QStringList before = Snapshot();
        const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, ctx);
        EXPECT_EQ(r.Outcome, c.Outcome);
        EXPECT_EQ(r.Message, c.Message);
        // The Id must stay 0 after a refusal. If it were set, the caller's next attempt would be
        // taken for an edit of a declaration that does not exist.
        EXPECT_EQ(h.Id, 0);
        EXPECT_EQ(Snapshot(), before);
        // Both settings are restored after each case, whichever it was. Otherwise the missing
        // transaction code would also be what stops the rounding case.
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QString::number(code));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundingCost));
    }
    // Finland has no 2010 limit; a period that only follows the stored one saves.
    TDeclarationHeader h = Header(EncodeDate(2009, 12, 1), EncodeDate(2009, 12, 31));
    h.CalcMethod = 2;
    TDeclarationSaveContext finland = context;
    finland.Country = QStringLiteral("FI");
    finland.FirstDeclaration = true;
    // This calls the header check alone and writes nothing, so Saved here means that the header
    // raises no objection.
    EXPECT_EQ(CheckDeclarationHeader(h, finland).Outcome, O::Saved);
    // April 1 follows March 31 directly and must be accepted, while the overlapping case above,
    // beginning on March 31, shares just one day with the stored period and is stopped.
    h = Header(april, aprilEnd);
    std::vector<TDeclarationLine> lines = Lines(0);
    TDeclarationLine empty;
    // A line with an Id but no content stands for one the user has emptied. The save leaves it
    // out, keeps the order of the others and reports 77 so that the caller can drop it as well.
    empty.Id = 77;
    lines.insert(lines.begin() + 1, empty);
    const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
    EXPECT_EQ(r.Outcome, O::Saved);
    EXPECT_EQ(r.RemovedLineIds, std::vector<int>{77});
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select LINENO from TAXDECLARATION_DETAILS where PARENTID = ? order by "
                                  "ID"),
                   {h.Id}),
        (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
}

// Runs payable totals around the balance of 49.51 through a full save and compares each entry
// line, then follows one closing transaction through re-saves, loss, an empty month and removal.
TEST_P(DeclarationSaveTest, TheClosingEntryBalancesRoundsAndKeepsItsNumber)
{
    struct Case {
        double Payable;  // the line's total as computed
        double Declared; // to the cent, halves away from zero
        double Difference;
        bool Warn;
        // 1 stands for the rounding cost account, debited when more is declared than the turnover
        // gives. 2 stands for the revenue account, credited when less is.
        int RoundingAccount; // 0: no rounding line
    };
    // 200.00 off sales VAT, 150.49 off input VAT: a payable 49.51 balances.
    const Case cases[] = {
        {49.51, 49.51, 0, false, 0},     {49.80, 49.80, 0.29, false, 1},
        {49.81, 49.81, 0.30, true, 1},   {49.21, 49.21, -0.30, true, 2},
        {49.22, 49.22, -0.29, false, 2}, {49.505, 49.51, 0, false, 0}, // a half cent up: balances
        {49.515, 49.52, 0.01, false, 1},                               // and up again, not to the even cent
        {49.805, 49.81, 0.30, true, 1},                                // the half cent reaches the warning
        {0.004, 0, -49.51, true, 2},                                   // below half a cent: nothing declared
        {-0.005, -0.01, -49.52, true, 2}};                             // a refund's half cent: from zero
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Payable);
        // Frees March for this round. With the previous round's declaration still there, the save
        // would be stopped because the period is taken.
        Db().Execute(QStringLiteral("delete from TAXDECLARATION"));
        TDeclarationHeader h = Header();
        std::vector<TDeclarationLine> lines = Lines(c.Payable);
        const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
        ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
        // The difference is the declared sum less 49.51, and the warning starts at 0.30 in either
        // direction. A total of 49.80 gives 0.29 and no warning, 49.81 gives 0.30 and a warning.
        // The total is rounded to the cent first, so 49.805 counts as 49.81 and warns.
        EXPECT_EQ(r.Closing.Warn, c.Warn);
        // Compared with a tolerance because the difference comes from subtracting binary
        // fractions, where 49.81 - 49.51 need not be exactly 0.30.
        EXPECT_NEAR(r.Closing.Difference, c.Difference, 1e-9);
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select redbatch from TAXDECLARATION where ID = ?"), {h.Id})
                .toString()
                .trimmed(),
            c.Warn ? QStringLiteral("X") : QStringLiteral("-"));
        QStringList expected{QStringLiteral("0|%1|200|0|Declaration March - Sales VAT|0").arg(vatOut),
                             QStringLiteral("1|%1|0|150.49|Declaration March - Purchases VAT|0").arg(vatIn)};
        const int payableLine =
            Db().ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION_DETAILS where "
                                              "PARENTID = ? and LINENO = '12'"),
                               {h.Id})
                .toInt();
        // A payable credits the tax debt account and a refund debits the prepayment account with
        // the sign removed. For 0 there is no such line, so the rounding line moves up.
        if (c.Declared > 0)
            expected << QStringLiteral("2|%1|0|%2|Declaration March|%3")
                            .arg(taxDebt)
                            .arg(c.Declared)
                            .arg(payableLine);
        if (c.Declared < 0)
            expected << QStringLiteral("2|%1|%2|0|Declaration March|%3")
                            .arg(taxPrepaid)
                            .arg(-c.Declared)
                            .arg(payableLine);
        // Numbers start at 0, so the count of lines so far is the next number: 3 after a payable
        // or refund, 2 when nothing is declared.
        const QString nr = QString::number(expected.size());
        // The rounding line makes both sides equal. With 49.80 declared the credits are 150.49 +
        // 49.80 = 200.29 against a debit of 200, so 0.29 is debited to the cost account.
        if (c.RoundingAccount == 1)
            expected << QStringLiteral("%1|%2|%3|0|Declaration March - Rounding|0")
                            .arg(nr)
                            .arg(roundingCost)
                            .arg(c.Difference);
        // With 49.21 declared the credits reach 199.70 against a debit of 200, so 0.30 is credited
        // to the revenue account. For the refund of 0.01 the debits are 200.01, and 49.52 closes
        // the gap.
        if (c.RoundingAccount == 2)
            expected << QStringLiteral("%1|%2|0|%3|Declaration March - Rounding|0")
                            .arg(nr)
                            .arg(roundingRevenue)
                            .arg(-c.Difference);
        EXPECT_EQ(ClosingLines(r.Closing.BatchId), expected);
        // An obligation is made for the rounded sum, negative for a refund. When 0 is declared no
        // row may exist at all.
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM from PAID2 where PARENTID = ?"), {h.Id}),
                  c.Declared != 0 ? QStringList{QString::number(c.Declared)} : QStringList());
        // The closing entry goes together with its obligation, so that the next round starts again
        // from the plain March turnover. The check for "KD - 1" below also needs number 1 to be
        // free.
        Db().Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {r.Closing.BatchId});
        Db().Execute(QStringLiteral("delete from BATCHES where ID = ?"), {r.Closing.BatchId});
        Db().Execute(QStringLiteral("delete from PAID2"));
    }

    // A re-save keeps the number and label and leaves its own transaction out of the turnover.
    Db().Execute(QStringLiteral("delete from TAXDECLARATION"));
    TDeclarationHeader h = Stored(49.51);
    const int batch = BatchOf(h.Id);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select batchinfo from TAXDECLARATION where ID = ?"), {h.Id})
                  .toString(),
              QStringLiteral("KD - 1"));
    // Taken without DETAILID, since the re-save gives the declaration lines new Ids while the
    // amounts, accounts and texts must stay the same.
    const QStringList first = ClosingLines(batch, true);
    TDeclarationSaveResult r = Resave(h, 49.51);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    // The same transaction with the same number is rewritten. If its own lines counted as
    // turnover, the VAT accounts would look cleared already and the lines compared next would
    // differ.
    EXPECT_EQ(r.Closing.BatchId, batch);
    EXPECT_EQ(r.Closing.Nr, 1);
    EXPECT_EQ(ClosingLines(batch, true), first);

    // A transaction that vanished is made anew, never another one edited.
    Db().Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch});
    // Removes the transaction but leaves the declaration's link to it in place, so the re-save
    // meets a BatchID that leads nowhere.
    Db().Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch});
    r = Resave(h, 49.51);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved);
    EXPECT_NE(r.Closing.BatchId, batch);
    EXPECT_EQ(ClosingLines(r.Closing.BatchId, true), first);

    // More debit than credit on the sales VAT account gives a negative debit; no turnover and nothing
    // payable leaves an empty header, numbered like any other.
    Db().Execute(
        QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, '2014-05-03', 'M', "
                       "0)"));
    Entry(int(Db().LastInsertId()), 1, vatOut, 30, 0);
    TDeclarationHeader may = Header(EncodeDate(2014, 5, 1), EncodeDate(2014, 5, 31));
    std::vector<TDeclarationLine> lines = Lines(-30);
    // Turnover is -30 and the refund is -30, so the sales VAT line has debit -30 and the
    // prepayment line debit 30. They cancel out and need no rounding.
    r = SaveDeclaration(Db(), may, lines, context);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    EXPECT_EQ(ClosingLines(r.Closing.BatchId).value(0),
              QStringLiteral("0|%1|-30|0|Declaration May - Sales VAT|0").arg(vatOut));
    TDeclarationHeader june = Header(EncodeDate(2014, 6, 1), EncodeDate(2014, 6, 30));
    lines = Lines(0);
    r = SaveDeclaration(Db(), june, lines, context);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved);
    EXPECT_GT(r.Closing.BatchId, 0);
    EXPECT_EQ(r.Closing.Nr, 3); // the vanished one's number 1 came back, then May's 2
    // The header exists and has used up a number, but has no entry lines.
    EXPECT_TRUE(ClosingLines(r.Closing.BatchId).isEmpty());

    // Without a collector no closing entry is made, and the old one goes; the notice says why.
    TDeclarationHeader none = june;
    // The copy keeps June's Id, so this edits June. A missing collector is accepted here under
    // calculation method 1, while the refusal test shows that method 2 rejects it.
    none.TaxId = 0;
    const int juneBatch = BatchOf(june.Id);
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), june.Id, context.User);
    r = Resave(none, 0);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved);
    EXPECT_EQ(r.Notice, QString::fromUtf8(DeclarationSaveText::NoCollector));
    EXPECT_FALSE(
        Db().ExecuteScalar(QStringLiteral("select ID from BATCHES where ID = ?"), {juneBatch}).isValid());
    EXPECT_EQ(BatchOf(june.Id), 0);
    lines = Lines(0, "13");
    r = SaveDeclaration(Db(), none, lines, context);
    EXPECT_EQ(r.Notice, QString::fromUtf8(DeclarationSaveText::NoPayableLine).arg(QStringLiteral("12")));
}

// Checks the pure date, number and comparison functions first, then follows the PAID2 row through
// a refund, a payment, re-saves and an amount below what was paid.
TEST_P(DeclarationSaveTest, ObligationsFollowTheDeclarationAndItsPayments)
{
    // Due dates: the term's day in the next month, Finland a month later.
    struct Due {
        TDateTime End;
        double Term;
        const char* Country;
        TDateTime Expected;
    };
    // A term longer than the next month ends on its last day: 31 after January gives February 28,
    // or 29 in 2016. The Finnish month is added after that cut, so the same term gives March 28
    // and not March 31. A term of 0 gives the first day of the month.
    const Due dues[] = {{EncodeDate(2014, 3, 31), 20, "EE", EncodeDate(2014, 4, 20)},
                        {EncodeDate(2014, 3, 31), 20, "FI", EncodeDate(2014, 5, 20)},
                        {EncodeDate(2014, 1, 31), 31, "EE", EncodeDate(2014, 2, 28)},
                        {EncodeDate(2016, 1, 31), 31, "EE", EncodeDate(2016, 2, 29)},
                        {EncodeDate(2014, 1, 31), 31, "FI", EncodeDate(2014, 3, 28)},
                        {EncodeDate(2014, 12, 31), 20, "EE", EncodeDate(2015, 1, 20)},
                        {EncodeDate(2014, 3, 31), 0, "EE", EncodeDate(2014, 4, 1)}};
    for (const Due& d : dues)
        EXPECT_EQ(DeclarationObligationDeadline(d.End, d.Term, QLatin1String(d.Country)), d.Expected)
            << DateToStr(d.End).toStdString() << " " << d.Term << " " << d.Country;
    // The number is built from a prefix for the country, then the month and year of the period's
    // end. The month has no leading zero.
    EXPECT_EQ(DeclarationBillNr(EncodeDate(2014, 3, 31), QStringLiteral("EE")), QStringLiteral("KD-3-2014"));
    EXPECT_EQ(DeclarationBillNr(EncodeDate(2014, 12, 31), QStringLiteral("FI")),
              QStringLiteral("VE-12-2014"));

    // Declared against paid.
    struct Paid {
        double Declared, Paid;
        bool Accepted;
        const char* Text;
    };
    // Amounts are compared in the direction of the declared sum, so -100 against -150 paid is too
    // little just as 100 against 150 is. With opposite signs the whole paid sum is in the way: 100
    // against -20 gives 20.00. A declared 0 is not judged here and gives no text. Thousands are
    // parted by spaces.
    const Paid paid[] = {
        {100, 150, false, "50.00"},   {150, 100, true, "50.00"},   {100, 100, true, "0.00"},
        {-100, -150, false, "50.00"}, {-150, -100, true, "50.00"}, {100, -20, false, "20.00"},
        {-100, 20, false, "20.00"},   {0, 50, true, ""},           {1234567.5, 1, true, "1 234 566.50"}};
    for (const Paid& p : paid) {
        const TPaidComparison c = ComparePaidAmount(p.Declared, p.Paid);
        EXPECT_EQ(c.Accepted, p.Accepted) << p.Declared << " " << p.Paid;
        EXPECT_EQ(c.Text, QLatin1String(p.Text)) << p.Declared << " " << p.Paid;
    }

    // A refund: the collector's prepayment account, a negative amount due.
    TDeclarationHeader refund = Header(EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28));
    std::vector<TDeclarationLine> lines = Lines(-30);
    ASSERT_EQ(SaveDeclaration(Db(), refund, lines, context).Outcome, TDeclarationOutcome::Saved);
    // The due date is March 20: the collector's term of 20 days is used as the day in the month
    // after February.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select TOTALSUM, ACCOUNTID, BILLNR, DEADLINE, PARTNERID from PAID2 "
                                        "where PARENTID = ?"),
                         {refund.Id}),
              QStringList{QStringLiteral("-30|%1|KD-2-2014|2014-03-20|%2").arg(taxPrepaid).arg(collector)});

    // 1000 declared, 600 paid: a re-save keeps what was paid and moves the payment line.
    TDeclarationHeader h = Stored(1000);
    EXPECT_TRUE(DeclarationPayments(Db(), h.Id).empty());
    const int first = Obligation(h.Id);
    Pay(first, 600);
    // Saving the same 1000 again still replaces the obligation row. PAID and the payment line must
    // follow it, or 600 would be owed a second time and the payment would point at a row that is
    // gone.
    ASSERT_EQ(Resave(h, 1000).Outcome, TDeclarationOutcome::Saved);
    const int second = Obligation(h.Id);
    EXPECT_NE(second, first);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, PAID from PAID2 where ID = ?"), {second}),
              QStringList{QStringLiteral("1000|600")});
    // The payment line now points at the new row, and its text changes from "tax" to one that
    // names the bill number and the period's end.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select PAIDID, DESCRIPTION from PAYMENTDETAILS")),
        QStringList{
            QStringLiteral("%1|Taxes KD-3-2014 (%2)").arg(second).arg(DateToStr(EncodeDate(2014, 3, 31)))});
    EXPECT_EQ(DeclarationPayments(Db(), h.Id).size(), 1u);
    Pay(second, 50);
    EXPECT_EQ(DeclarationPayments(Db(), h.Id).size(), 2u);

    // Below what was paid: stopped, naming what the payment must give up, payments listed.
    const QStringList before = Snapshot();
    // By now 600 + 50 = 650 is paid, so declaring 550 leaves 100.00 too much, the sum named in the
    // message. The result is Stopped with the payments to show, as the user can correct them and
    // save again.
    TDeclarationSaveResult r = Resave(h, 550);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Stopped);
    EXPECT_TRUE(r.ShowPayments);
    EXPECT_EQ(r.Message,
              QStringLiteral("Declared amount is smaller than already paid amount.\nPlease edit the "
                             "payment and enter as prepayment the sum: 100.00"));
    EXPECT_EQ(Snapshot(), before);
    // A paid obligation never goes without a successor: no collector, or no payable line, refuses.
    TDeclarationHeader none = h;
    none.TaxId = 0;
    // The amount itself would cover the payments, so the refusal comes from the missing collector
    // alone: without one there would be no new obligation to carry the 650.
    r = Resave(none, 1000);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
    EXPECT_EQ(r.Message, QLatin1String(DeclarationClosingText::Paid));
    EXPECT_EQ(Snapshot(), before);
}

// Takes the refusals one after another on the same two declarations, then deletes April and checks
// that nothing of it is left and March stays.
TEST_P(DeclarationSaveTest, OnlyTheLatestUnpaidUnheldDeclarationIsDeleted)
{
    TDeclarationHeader march = Stored(49.51);
    TDeclarationHeader april = Header(EncodeDate(2014, 4, 1), EncodeDate(2014, 4, 30));
    std::vector<TDeclarationLine> lines = Lines(10);
    ASSERT_EQ(SaveDeclaration(Db(), april, lines, context).Outcome, TDeclarationOutcome::Saved);
    // Removes March's lock. A live lock bars deletion even for the user who holds it.
    Db().Execute(QStringLiteral("delete from INUSE"));
    TDeclarationDeleteContext del;
    del.User = context.User;
    // The text used to name the declaration in the message when its row is gone and its date can
    // no longer be read.
    del.BeginText = QStringLiteral("01.04.2014");
    struct Case {
        const char* Name;
        int Id;
        std::function<void(TDeclarationDeleteContext&)> Change;
        QString Message;
    };
    // The order of the cases matters, because what Change writes stays in the database. The
    // payment from "paid" is undone by "held", and bert's lock from "held" is still there when the
    // loop ends and serves the check after it.
    const Case cases[] = {
        {"no right", april.Id, [](auto& c) { c.MayDelete = false; },
         QLatin1String(DeclarationSaveText::NoDeleteRight)},
        {"archived", april.Id, [](auto& c) { c.Archived = true; },
         QLatin1String(DeclarationSaveText::Archived)},
        {"not latest", march.Id, [](auto&) {}, QLatin1String(DeclarationSaveText::NotLatest)},
        {"paid", april.Id, [this, &april](auto&) { Pay(Obligation(april.Id), 1); },
         QLatin1String(DeclarationClosingText::Paid)},
        {"held", april.Id,
         [this, &april](auto&) {
             // Clears the payment first, so that the lock is the reason left for refusing.
             Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
             Db().Execute(QStringLiteral("update PAID2 set PAID = 0"));
             TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), april.Id, QStringLiteral("bert"));
         },
         QStringLiteral(
             "Another user (bert) is currently editing selected document. Deletion is impossible")},
        {"gone", 999, [](auto&) {},
         QStringLiteral(
             "Declaration from 01.04.2014 has been deleted by another user. Editing is impossible")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeclarationDeleteContext ctx = del;
        // Runs before the snapshot, since the "paid" case writes to tables that the snapshot
        // covers.
        c.Change(ctx);
        const QStringList before = Snapshot();
        const TDeclarationSaveResult r = DeleteDeclaration(Db(), c.Id, ctx);
        EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(Snapshot(), before);
    }
    // An abandoned lock is no obstacle.
    Db().Execute(QStringLiteral("update INUSE set TIMEOUT = ?"),
                 {TEditLocks::StoredTime(EncodeDate(2014, 1, 1))});
    // Read before the delete, because the link to the transaction disappears with the declaration
    // row.
    const int batch = BatchOf(april.Id);
    const TDeclarationSaveResult r = DeleteDeclaration(Db(), april.Id, del);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    // One query for each table that held something of April, including the abandoned lock. An
    // invalid result means that no row was found.
    for (const auto& [sql, id] :
         {std::pair{"select ID from TAXDECLARATION where ID = ?", april.Id},
          std::pair{"select ID from TAXDECLARATION_DETAILS where PARENTID = ?", april.Id},
          std::pair{"select ID from BATCHES where ID = ?", batch},
          std::pair{"select ID from ENTRIES where BATCHID = ?", batch},
          std::pair{"select ID from PAID2 where PARENTID = ? and MODULE = 'D'", april.Id},
          std::pair{"select ID from INUSE where ARVE_ID = ?", april.Id}})
        EXPECT_FALSE(Db().ExecuteScalar(QLatin1String(sql), {id}).isValid()) << sql;
    EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION where ID = ?"), {march.Id})
                    .isValid());
}

// Makes the first write fail, then the second, and so on, until the step gets through. This covers
// each point at which a save, re-save or delete can break off.
TEST_P(DeclarationSaveTest, AFailingWriteKeepsNothingAndTheNextSaveWritesOnce)
{
    TDeclarationHeader stored = Stored(49.80);
    // With a payment present, the re-save also has to carry it to the new obligation, which puts
    // those writes under test too.
    Pay(Obligation(stored.Id), 10);
    struct Step {
        const char* Name;
        std::function<bool()> Run; // true when done
    };
    const Step steps[] = {
        {"new",
         [this] {
             TDeclarationHeader h = Header(EncodeDate(2014, 4, 1), EncodeDate(2014, 4, 30));
             std::vector<TDeclarationLine> lines = Lines(5);
             const TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
             return r.Outcome == TDeclarationOutcome::Saved;
         }},
        {"edit", [this, &stored] { return Resave(stored, 49.81).Outcome == TDeclarationOutcome::Saved; }},
        {"delete",
         [this] {
             TDeclarationDeleteContext del;
             del.User = context.User;
             // The first step's header is local to it, so April is found by its start date. It is
             // the latest declaration and unpaid, and may therefore be deleted.
             const int april =
                 Db().ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION where STARTDATE = "
                                                   "'2014-04-01'"))
                     .toInt();
             return DeleteDeclaration(Db(), april, del).Outcome == TDeclarationOutcome::Saved;
         }},
    };
    for (const Step& s : steps) {
        // Taken once for each step: each failed attempt is compared with the state before the
        // first one, so small leftovers cannot build up unnoticed.
        const QStringList before = Snapshot();
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << s.Name << ", write " << n);
            // Ends the loop if a step never gets through. The limit just has to be above the
            // number of writes a step makes.
            ASSERT_LT(n, 60);
            TDatabase::FailNthWriteForTests(n);
            try {
                const bool done = s.Run();
                // Switched off before anything else is done, so that a count not yet used up
                // cannot hit a later write.
                TDatabase::FailNthWriteForTests(0);
                EXPECT_TRUE(done);
                // Success at n = 1 would mean that no write had been made to fail, and the step
                // would have proved nothing.
                EXPECT_GE(n, 2);
                EXPECT_NE(Snapshot(), before);
                break;
            } catch (const EEngineError& e) {
                // Makes sure the simulated failure is what came out, not some other engine error
                // that happened on the way.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
            }
        }
    }
    // April was added and deleted again, so March is left alone, with its 10 paid carried to the
    // new sum of 49.81 and a single closing transaction. Doubled rows from the failed attempts
    // would show here.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION")).toInt(), 1);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PAID, TOTALSUM from PAID2")),
              QStringList{QStringLiteral("10|49.81")});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              1);
}

TEST_P(DeclarationSaveTest, ASecondWorkstation)
{
    // Two workstations saving the same new period at once: one declaration, the other is stopped.
    std::atomic<int> stopped = 0;
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int) -> std::optional<int> {
                              // Header and lines are built for each call, so the workstations
                              // share no object that a save changes. The returned number is the
                              // closing transaction's, and an empty result means that nothing was
                              // saved.
                              TDeclarationHeader h = Header();
                              std::vector<TDeclarationLine> lines = Lines(49.51);
                              const TDeclarationSaveResult r = SaveDeclaration(db, h, lines, context);
                              if (r.Outcome == TDeclarationOutcome::Saved)
                                  return r.Closing.Nr;
                              if (r.Message == QLatin1String(DeclarationSaveText::PeriodTaken))
                                  ++stopped;
                              return std::nullopt;
                          });
    // The loser must get the ordinary message that the period is taken, not an engine error from
    // the collision, and must not use up a number.
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, std::vector<int>{1});
    EXPECT_EQ(stopped, 1);

    // An edit whose lock another user took over, or whose declaration another deleted, is refused.
    TDeclarationHeader h;
    // The declaration was saved on another connection and its header is gone, so one is put
    // together with the stored Id and the same March values.
    h.Id = Db().ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION")).toInt();
    h.Begin = EncodeDate(2014, 3, 1);
    h.End = EncodeDate(2014, 3, 31);
    h.TaxId = collector;
    h.CalcMethod = 1;
    // The edit runs as anna, so a lock under bert means that she no longer holds the declaration.
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), h.Id, QStringLiteral("bert"));
    QStringList before = Snapshot();
    TDeclarationSaveResult r = Resave(h, 49.51);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
    EXPECT_EQ(r.Message, QLatin1String(DeclarationSaveText::LockLost));
    EXPECT_EQ(Snapshot(), before);
    TDatabase other;
    company->Connect(other);
    TDeclarationDeleteContext del;
    del.User = QStringLiteral("bert");
    del.BeginText = QStringLiteral("x");
    ASSERT_EQ(DeleteDeclaration(other, h.Id, del).Outcome, TDeclarationOutcome::Refused); // bert's own lock
    // With the lock gone the second connection can delete the declaration, while this one still
    // has the header in hand.
    Db().Execute(QStringLiteral("delete from INUSE"));
    ASSERT_EQ(DeleteDeclaration(other, h.Id, del).Outcome, TDeclarationOutcome::Saved);
    other.Close();
    // Anna holds the lock again, so the refusal that follows comes from the missing declaration
    // and not from a lost lock.
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), h.Id, context.User);
    before = Snapshot();
    r = Resave(h, 49.51);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
    EXPECT_TRUE(r.Message.endsWith(QLatin1String(DeclarationSaveText::DeletedByOther)))
        << r.Message.toStdString();
    EXPECT_EQ(Snapshot(), before);
}

// A payment of the obligation under way on another workstation (it holds the open items' claim and
// has paid 49.51 of it, not yet committed): the delete and a re-save below what is paid wait for it and
// then judge the payment, instead of removing or lowering an obligation that is paid meanwhile.
TEST_P(DeclarationSaveTest, APaymentUnderWayIsJudgedByTheDeleteAndTheResave)
{
    for (const bool del : {true, false}) {
        SCOPED_TRACE(del ? "delete" : "re-save");
        Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
        Db().Execute(QStringLiteral("delete from PAYMENTS"));
        TDeclarationHeader h = Stored(49.51);
        // Stored leaves anna's lock behind. The re-save needs it, but the delete would be refused
        // because of it and never get as far as judging the payment.
        if (del)
            Db().Execute(QStringLiteral("delete from INUSE"));
        const int obligation = Obligation(h.Id);
        TDatabase other;
        company->Connect(other);
        // Declared outside the block because the thread writes it. It is read only after join,
        // which makes that reading well defined.
        TDeclarationSaveResult result;
        {
            TTransaction payment(other);
            // Taken before the payment is written, so the workstation's save or delete has to
            // queue behind this transaction.
            other.ClaimWrites(QLatin1String(OpenItemsClaim));
            PayOn(other, obligation, 49.51);
            // From here until join the thread is using Db(), so this thread keeps to the other
            // connection.
            std::thread workstation([&] {
                if (del) {
                    TDeclarationDeleteContext context;
                    context.User = QStringLiteral("anna");
                    result = DeleteDeclaration(Db(), h.Id, context);
                } else {
                    // 10 is below the 49.51 being paid. If the re-save looked too early it would
                    // see nothing paid and go through, and the outcome check below would fail.
                    result = Resave(h, 10);
                }
            });
            // Gives the workstation time to reach the claim while the payment is still
            // uncommitted. If the thread starts late it finds the payment already committed and
            // must still turn the request down, so slowness does not make the test fail.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            payment.Commit();
            workstation.join();
        }
        other.Close();
        EXPECT_NE(result.Outcome, TDeclarationOutcome::Saved) << result.Message.toStdString();
        // Read by the old Id: the row must still be the same one, neither deleted nor replaced,
        // with the payment on it.
        EXPECT_DOUBLE_EQ(
            Db().ExecuteScalar(QStringLiteral("select PAID from PAID2 where ID = ?"), {obligation})
                .toDouble(),
            49.51);
        // The declared sum must also stay at 49.51. A 10 here would mean that the lines had been
        // rewritten although the save was turned down.
        EXPECT_DOUBLE_EQ(Db().ExecuteScalar(QStringLiteral("select TOTALSUMNUM from TAXDECLARATION_DETAILS "
                                                           "where PARENTID = ? and LINENO = '12'"),
                                            {h.Id})
                             .toDouble(),
                         49.51);
        // The next round starts from no declaration.
        for (const char* table : {"TAXDECLARATION_DETAILS", "PAID2", "TAXDECLARATION", "INUSE"})
            Db().Execute(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    }
}

// Turnover at a rate that no line counts stops the save before anything is written, naming the rate
// and its amount, until the user accepts it; then the declaration is saved.
TEST_P(DeclarationSaveTest, TurnoverNoLineCountsIsToldBeforeTheSave)
{
    // Each entry gives a code, a rate and an amount. The second is a single negative cent, which
    // shows that small and negative amounts are reported too.
    context.Uncounted = {{QStringLiteral("K20"), 20, 54}, {QStringLiteral("K5"), 5, -0.01}};
    const QStringList before = Snapshot();
    TDeclarationHeader h = Header();
    std::vector<TDeclarationLine> lines = Lines(49.51);
    TDeclarationSaveResult r = SaveDeclaration(Db(), h, lines, context);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Stopped);
    EXPECT_TRUE(r.AskUncounted);
    // Formatted with the same function as the amounts in the message, so the expected text does
    // not depend on the decimal sign in use.
    const QString amount = FormatFloat(QStringLiteral("0.00"), 54),
                  cent = FormatFloat(QStringLiteral("0.00"), -0.01);
    EXPECT_EQ(r.Message, QString::fromUtf8(DeclarationSaveText::Uncounted) +
                             QStringLiteral("\nK20 (20 %): ") + amount + QStringLiteral("\nK5 (5 %): ") +
                             cent + QLatin1Char('\n') +
                             QString::fromUtf8(DeclarationSaveText::UncountedQuestion));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(h.Id, 0);
    // The list of uncounted turnover stays as it was and just the answer changes. The header and
    // lines that were stopped are used again, as when a user says yes to the question.
    context.UncountedAccepted = true;
    r = SaveDeclaration(Db(), h, lines, context);
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    EXPECT_FALSE(r.AskUncounted);
    EXPECT_GT(h.Id, 0);
}

} // namespace
