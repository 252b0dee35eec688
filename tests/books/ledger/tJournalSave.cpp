/*
 * Runs SaveJournal and its helpers against real company databases: refusals, rounding to cents,
 * numbering within a financial year, locks, failing writes and loading back. The fixture opens a
 * company on the engine named by the test parameter, adds plain accounts and accounts that trip a
 * rule, and builds balanced transactions. A test changes such a transaction, saves it and reads
 * the tables back, or compares a snapshot taken before with one taken after. To edit a stored
 * transaction, a test first sets the header's starting code and number and puts a lock row under
 * the context's user.
 */
#include "ledger/uJournalSave.h"
#include "ledger/uJournalCopy.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/uCompanyFixture.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <limits>
#include <memory>
#include <thread>

namespace {

// A day in 2014. The tests insert periods for 2013 and 2015 but none for 2014, so they rely on the
// new company bringing an active year for this day.
const TDateTime JournalDay = EncodeDate(2014, 5, 6);

// Every case runs on a company folder and on a company database on a server.
class JournalSaveTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // The code is stored with a leading blank and is looked up with it; without the blank the
        // query would not match this row.
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        // The empty account under id 1 that a company of an earlier version holds, no code and no name:
        // a line on it must be refused for what it is, not because the row is missing.
        Db().Execute(QStringLiteral("insert into ACCOUNTS (ID, CODE, NAME, TYPEID, ISPARENT, ISDELETED, "
                                    "Prequired, Crequired) values (1, '', '', 0, 0, 0, 0, 0)"));
        bank = AddAccount(QStringLiteral("J1"));
        sales = AddAccount(QStringLiteral("J2"));
        // A projects rule of 1 makes a project compulsory on this account's lines.
        projects = AddAccount(QStringLiteral("J3"), 1, 0);
        summary = AddAccount(QStringLiteral("J8"));
        deleted = AddAccount(QStringLiteral("J9"));
        // The flags are set afterwards because AddAccount inserts accounts that are neither
        // summary nor deleted.
        Db().Execute(QStringLiteral("update ACCOUNTS set ISPARENT = 1 where ID = ?"), {summary});
        Db().Execute(QStringLiteral("update ACCOUNTS set ISDELETED = 1 where ID = ?"), {deleted});
        // A costs rule of 2 forbids cost centers on this account's lines.
        costsForbidden = AddAccount(QStringLiteral("J4"), 0, 2);
        taxDebt = AddAccount(QStringLiteral("J5"));
        taxPrepaid = AddAccount(QStringLiteral("J6"));
        taxBoth = AddAccount(QStringLiteral("J7"));
        // The first collector has separate accounts for its debt and its prepayments. The second
        // uses one account for both, which leads to the refusal text with the extra suffix.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, VACCOUNTID, VPPACCOUNTID, ISTAXCOLLECTOR) "
                           "values ('Tax', ?, ?, 1), ('Both', ?, ?, 1)"),
            {taxDebt, taxPrepaid, taxBoth, taxBoth});
        context.User = QStringLiteral("anna");
        // Lies before JournalDay, so a transaction in kroons on that day is refused.
        context.EuroDate = EncodeDate(2011, 1, 1);
    }

    TDatabase& Db() { return company->Db(); }

    int AddAccount(const QString& accountCode, int projectsRule = 0, int costsRule = 0)
    {
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, Prequired, "
                           "Crequired) values (?, ?, 0, 0, 0, ?, ?)"),
            {accountCode, accountCode, projectsRule, costsRule});
        return int(Db().LastInsertId());
    }

    // Builds the header of a new transaction. Id and Nr keep their defaults; an Id of 0 is what
    // marks it as not yet stored, and the save fills in both.
    TJournalHeader NewHeader(TDateTime date = JournalDay) const
    {
        TJournalHeader h;
        h.BatchCodeId = code;
        h.Date = date;
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        return h;
    }
    // Takes both sides, so that a test can also build a line the save must refuse. The amounts are
    // in the transaction's currency; the base amounts are left to the save.
    static TJournalLine Line(int account, double debit, double credit)
    {
        TJournalLine l;
        l.AccountId = account;
        l.DebitCurrency = debit;
        l.CreditCurrency = credit;
        return l;
    }
    std::vector<TJournalLine> Balanced() const { return {Line(bank, 100, 0), Line(sales, 0, 100)}; }

    // Every stored row of the journal as text, to compare before and after.
    QStringList Snapshot()
    {
        // Covers BATCHES and ENTRIES and no other table, so changes to locks or accounts do not
        // show in it. Ordering by ID makes two snapshots of the same rows equal as lists. A null
        // and an empty text look the same here, since both turn into an empty cell.
        QStringList out;
        for (const char* table : {"BATCHES", "ENTRIES"})
            for (const QVariantList& row :
                 Db().ExecuteRows(QStringLiteral("select * from %1 order by ID").arg(QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Writes a batch row without lines, which is enough for the numbering to count it. It goes
    // round the save, so a test can choose the number, date, module and deleted flag freely. A
    // batchCode of 0 means the fixture's own code.
    void AddStored(int nr, const QString& date, const char* module = "P", int deleted = 0, int batchCode = 0)
    {
        Db().Execute(QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED) "
                                    "values (?, ?, ?, ?, ?)"),
                     {batchCode ? batchCode : code, nr, date, QLatin1String(module), deleted});
    }
    void Lock(int id, const QString& user)
    {
        Db().Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values "
                                    "('GJOURNAL', ?, ?, '2014-05-06 10:00:00.000Z')"),
                     {id, user});
    }
    // A saved transaction under the user's lock, ready to be edited.
    TJournalHeader Saved(std::vector<TJournalLine>& lines)
    {
        // The save comes first because the lock row needs the id it gives. The starting code and
        // number are copied after it, as JournalNumber goes back to them when the code is
        // unchanged. The caller's lines come back with their stored ids.
        TJournalHeader h = NewHeader();
        lines = Balanced();
        EXPECT_TRUE(SaveJournal(Db(), h, lines, context).Saved);
        h.EditStartBatchCodeId = h.BatchCodeId;
        h.EditStartNr = h.Nr;
        Lock(h.Id, context.User);
        return h;
    }

    std::unique_ptr<TEngineCompany> company;
    TJournalSaveContext context;
    // Ids of rows that SetUp looks up or inserts; they are valid for this test's company alone.
    int eur = 0, usd = 0, code = 0;
    int bank = 0, sales = 0, projects = 0, costsForbidden = 0, taxDebt = 0, taxPrepaid = 0, taxBoth = 0;
    int summary = 0, deleted = 0;
};

TEST_P(JournalSaveTest, EachRefusalLeavesTheBooksAndTheEditAsTheyWere)
{
    // Gives the closed-year case a year that exists but is not active. The 2016 case gets no
    // period row here, and both end in the same message.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2013', '2013-01-01', '2013-12-31', 0)"));
    using Change = std::function<void(TJournalHeader&, std::vector<TJournalLine>&, TJournalSaveContext&)>;
    // Make turns a balanced new transaction into one with a single fault. Message is the last text
    // expected, and the two defaulted members say whether the editor is asked to add an empty line
    // or to open a split.
    struct Case {
        const char* Name;
        Change Make;
        QString Message;
        bool AppendEmptyLine = false;
        TJournalSplit Split = TJournalSplit::None;
    };
    const QString year = QLatin1String(JournalSaveText::YearNotActive) + QLatin1Char('\n') +
                         QLatin1String(JournalSaveText::CheckYears);
    const QString both = QLatin1String(JournalSaveText::BothAccountsSuffix);
    const Case cases[] = {
        {"payment being edited", [](auto&, auto&, auto& c) { c.PaymentBeingEdited = true; },
         QLatin1String(JournalSaveText::PaymentBeingEdited)},
        {"no currency", [](auto& h, auto&, auto&) { h.CurrencyId = 0; },
         QLatin1String(JournalSaveText::NoCurrency)},
        {"kroon after the euro date",
         [&](auto& h, auto&, auto&) {
             h.CurrencyCode = QStringLiteral("EEK");
             // The id changes together with the code, so the header names one currency in both
             // fields.
             h.CurrencyId =
                 Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
         },
         QLatin1String(JournalSaveText::Kroon)},
        {"closed year", [](auto& h, auto&, auto&) { h.Date = EncodeDate(2013, 6, 1); }, year},
        {"no year", [](auto& h, auto&, auto&) { h.Date = EncodeDate(2016, 6, 1); }, year},
        {"no code", [](auto& h, auto&, auto&) { h.BatchCodeId = 0; }, QLatin1String(JournalSaveText::NoCode)},
        {"no lines", [](auto&, auto& l, auto&) { l.clear(); }, QLatin1String(JournalSaveText::NoLines), true},
        {"only empty lines",
         [&](auto&, auto& l, auto&) {
             // The second line has an account but no amount and still counts as empty. Nothing is
             // left to save, so the answer is the same as for no lines.
             l = {Line(0, 0, 0), Line(bank, 0, 0)};
         },
         QLatin1String(JournalSaveText::NoLines), true},
        {"project total differs", [](auto&, auto& l, auto&) { l[1].ProjectSum = 99; },
         QLatin1String(JournalSaveText::ProjectTotal), false, TJournalSplit::Projects},
        {"cost total differs", [](auto&, auto& l, auto&) { l[0].ExpenseSum = 99; },
         QLatin1String(JournalSaveText::CostTotal), false, TJournalSplit::CostCenters},
        {"both sides", [](auto&, auto& l, auto&) { l[0].CreditCurrency = 5; },
         QLatin1String(JournalSaveText::BothSides)},
        {"missing account", [](auto&, auto& l, auto&) { l[1].AccountId = 0; },
         QLatin1String(JournalSaveText::NoAccount)},
        {"the empty account", [](auto&, auto& l, auto&) { l[1].AccountId = 1; },
         QLatin1String(JournalSaveText::NoAccount)},
        // Both sides are reported too, and the checks of the line go on.
        {"equal amounts", [&](auto&, auto& l, auto&) { l.push_back(Line(bank, 5, 5)); },
         QLatin1String(JournalSaveText::SameValue)},
        {"project required", [&](auto&, auto& l, auto&) { l[0].AccountId = projects; },
         QLatin1String(JournalSaveText::ProjectRequired)},
        {"cost center not allowed",
         [&](auto&, auto& l, auto&) {
             l[0].AccountId = costsForbidden;
             // Equals the line's debit of 100, so the cost total agrees and the account's own rule
             // is what refuses the line.
             l[0].ExpenseSum = 100;
         },
         QLatin1String(JournalSaveText::CostNotAllowed)},
        {"debit to the tax account", [&](auto&, auto& l, auto&) { l[0].AccountId = taxDebt; },
         QLatin1String(JournalSaveText::TaxDebit)},
        {"less than paid on the tax account",
         [&](auto&, auto& l, auto&) {
             l[1].AccountId = taxDebt;
             // The credit of 100 on the debt account would fall below the 150 already paid.
             l[1].AlreadyPaid = 150;
         },
         QLatin1String(JournalSaveText::BelowPaid)},
        {"a cent less than paid on the tax account",
         [&](auto&, auto& l, auto&) {
             l[1].AccountId = taxDebt;
             // One cent above the credit of 100 is enough for a refusal. Exactly 100 saves, as the
             // next test shows.
             l[1].AlreadyPaid = 100.01;
         },
         QLatin1String(JournalSaveText::BelowPaid)},
        {"credit to the prepayment account", [&](auto&, auto& l, auto&) { l[1].AccountId = taxPrepaid; },
         QLatin1String(JournalSaveText::PrepaymentCredit)},
        {"one account for both", [&](auto&, auto& l, auto&) { l[1].AccountId = taxBoth; },
         QLatin1String(JournalSaveText::PrepaymentCredit) + both},
        {"date after the paid date", [](auto&, auto& l, auto&) { l[0].PaidDate = EncodeDate(2014, 5, 1); },
         QLatin1String(JournalSaveText::BeforePaid)},
        {"unbalanced", [](auto&, auto& l, auto&) { l[1].CreditCurrency = 100.01; },
         QLatin1String(JournalSaveText::Unbalanced)},
        // Each amount counts as the cents shown: three debits shown 33.34 are 100.02, not 100.01.
        {"balanced as typed, not in the cents shown",
         [&](auto&, auto& l, auto&) {
             // The amounts as typed add up to 100.008, which would round to the credit's 100.01.
             // Rounding each line first gives 100.02, and so the refusal.
             l = {Line(sales, 33.336, 0), Line(sales, 33.336, 0), Line(sales, 33.336, 0),
                  Line(bank, 0, 100.01)};
         },
         QLatin1String(JournalSaveText::Unbalanced)},
        {"two half-cents rounded down against a cent more",
         [&](auto&, auto& l, auto&) {
             // The sum as typed is again 100.008, or 100.01 when rounded at the end. Each line
             // counts as 50.00, so the debits are 100.00 and a cent is missing.
             l = {Line(sales, 50.004, 0), Line(sales, 50.004, 0), Line(bank, 0, 100.01)};
         },
         QLatin1String(JournalSaveText::Unbalanced)},
        // An amount refusal names its line and column.
        {"one cent past the largest amount",
         [](auto&, auto& l, auto&) { l[0].DebitCurrency = l[1].CreditCurrency = 1e12; },
         QStringLiteral("Line 1, Debit: ") + QLatin1String(JournalSaveText::AmountTooLarge)},
        {"an amount no cents can hold",
         [](auto&, auto& l, auto&) { l[0].DebitCurrency = l[1].CreditCurrency = 1e17; },
         QStringLiteral("Line 1, Debit: ") + QLatin1String(JournalSaveText::AmountTooLarge)},
        {"a negative amount past the limit", [](auto&, auto& l, auto&) { l[1].CreditCurrency = -1e12; },
         QStringLiteral("Line 2, Credit: ") + QLatin1String(JournalSaveText::AmountTooLarge)},
        {"an amount that is no number",
         [](auto&, auto& l, auto&) { l[1].CreditCurrency = std::numeric_limits<double>::quiet_NaN(); },
         QStringLiteral("Line 2, Credit: ") + QLatin1String(JournalSaveText::NotANumber)},
        {"a total past the largest amount",
         [&](auto&, auto& l, auto&) {
             // Every amount is within the limit and the two sides agree; it is the total that goes
             // past. No one line is to blame, so the message has no line and column in front.
             l = {Line(sales, MaxJournalAmount, 0), Line(sales, 0.01, 0), Line(bank, 0, MaxJournalAmount),
                  Line(bank, 0, 0.01)};
         },
         QLatin1String(JournalSaveText::AmountTooLarge)},
        {"summary account", [&](auto&, auto& l, auto&) { l[1].AccountId = summary; },
         QString::fromLatin1(JournalSaveText::SummaryAccount).arg("J8")},
        {"deleted account", [&](auto&, auto& l, auto&) { l[0].AccountId = deleted; },
         QString::fromLatin1(JournalSaveText::DeletedAccount).arg("J9")},
    };
    // Taken once for the whole loop, because no case may write anything.
    const QStringList before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJournalHeader h = NewHeader();
        std::vector<TJournalLine> lines = Balanced();
        // A copy for each case: the first one sets PaymentBeingEdited, which would otherwise
        // refuse the cases after it.
        TJournalSaveContext ctx = context;
        c.Make(h, lines, ctx);
        // Copied after the case's change, so the later comparison shows what the save did to the
        // number and not what the case did.
        const TJournalHeader asTyped = h;
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, ctx);
        EXPECT_FALSE(r.Saved);
        // Has to stop the test here, since back() must not be called on an empty list.
        ASSERT_FALSE(r.Messages.isEmpty());
        // Compares the last message because a line can give more than one: 5 against 5 reports
        // both sides first and the equal amounts after that.
        EXPECT_EQ(r.Messages.back(), c.Message);
        EXPECT_EQ(r.AppendEmptyLine, c.AppendEmptyLine);
        EXPECT_EQ(r.OpenSplit, c.Split);
        // The Id stays 0, so another attempt is still a new transaction.
        EXPECT_EQ(h.Id, 0);
        EXPECT_EQ(h.Nr, asTyped.Nr);
        EXPECT_EQ(Snapshot(), before);
    }
    // A line with amounts on both sides does not stop the checks of the others.
    TJournalHeader h = NewHeader();
    // The two amounts differ on each line, 1 against 2 and 3 against 4, so the equal-amounts text
    // does not appear. The totals of 4 and 6 do not balance either, but the two line messages are
    // the whole answer.
    std::vector<TJournalLine> lines = {Line(bank, 1, 1 + 1), Line(bank, 3, 4), Line(sales, 0, 0)};
    const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    EXPECT_EQ(r.Messages, QStringList(2, QLatin1String(JournalSaveText::BothSides)));
    EXPECT_EQ(lines.size(), 2u); // the empty line went
}

// The amount already paid is the limit itself: a tax debt of 100 paid 100, and a prepayment of 100
// paid 100, save.
TEST_P(JournalSaveTest, ATaxLineOfExactlyWhatWasPaidSaves)
{
    for (const bool prepayment : {false, true}) {
        SCOPED_TRACE(prepayment ? "prepayment" : "debt");
        TJournalHeader h = NewHeader();
        // A debt stands on the credit side and a prepayment on the debit side, so the tax line is
        // second in one case and first in the other. AlreadyPaid is put on that line.
        std::vector<TJournalLine> lines = prepayment
                                              ? std::vector{Line(taxPrepaid, 100, 0), Line(bank, 0, 100)}
                                              : std::vector{Line(bank, 100, 0), Line(taxDebt, 0, 100)};
        lines[prepayment ? 0 : 1].AlreadyPaid = 100;
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    }
}

TEST_P(JournalSaveTest, SavesInTheBaseCurrencyAndAnEditKeepsNumberAndLines)
{
    TJournalHeader h = NewHeader();
    // The number shown is still free, so the save keeps it and gives no notice.
    h.Nr = 1;
    h.Document = QStringLiteral("D-1");
    // Each amount is the cents shown: 50.004 twice is 100.00, in balance with 100.004; empty lines
    // go.
    std::vector<TJournalLine> lines = {Line(bank, 50.004, 0), Line(0, 0, 0), Line(bank, 50.004, 0),
                                       Line(sales, 0, 100.004)};
    TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.Notice.isEmpty());
    ASSERT_EQ(lines.size(), 3u);
    // Captures the header by reference and reads its id at the time of the call, so the same query
    // serves after the first save and after the edit.
    auto stored = [&] {
        return Db().ExecuteRows(
            QStringLiteral("select ID, FIRSTID, INVENTORY, DIVISIONID, CURRENCYID, DEBIT, CREDIT, "
                           "DEBITCURRENCY, CREDITCURRENCY from ENTRIES where BATCHID = ? order by INVENTORY"),
            {h.Id});
    };
    auto rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // The save writes the new ids back into the caller's lines, which the edit further down
        // depends on.
        EXPECT_EQ(rows[i][0].toInt(), lines[i].Id);
        EXPECT_EQ(rows[i][1].toInt(), lines[i].Id); // FIRSTID of a new line is its ID
        // Positions start at 1 and have no gap where the empty line was.
        EXPECT_EQ(rows[i][2].toInt(), int(i) + 1);
        EXPECT_EQ(rows[i][3].toInt(), 1);
        EXPECT_EQ(rows[i][4].toInt(), eur);
    }
    // Stored as shown, in either currency column; the list's total is the same cents.
    for (int i : {0, 1}) {
        EXPECT_EQ(rows[size_t(i)][5].toDouble(), 50.00);
        EXPECT_EQ(rows[size_t(i)][7].toDouble(), 50.00);
    }
    EXPECT_EQ(rows[2][6].toDouble(), 100.00);
    EXPECT_EQ(rows[2][8].toDouble(), 100.00);
    auto header = Db().ExecuteRows(
        QStringLiteral(
            "select NR, DATE, PERIODID, TOTALSUM, MODULEID, ISDELETED, DOCUMENT from BATCHES where ID = ?"),
        {h.Id});
    EXPECT_EQ(header[0], (QVariantList{1, QStringLiteral("2014-05-06"), h.PeriodId, 100.00,
                                       QStringLiteral("P"), 0, QStringLiteral("D-1")}));

    // An edit of the lines keeps the number and the lines' FIRSTIDs; a new line takes its own.
    const int firstOfSecond = lines[1].FirstId;
    h.EditStartBatchCodeId = h.BatchCodeId;
    h.EditStartNr = h.Nr;
    Lock(h.Id, context.User);
    // Another transaction takes number 2. If the edit were numbered afresh it would become 3, so
    // the 1 expected below shows that it kept its own.
    AddStored(2, QStringLiteral("2014-06-01"));
    // The debits are now 50.00, 40.00 and, from 10.004, 10.00. Together they still match the
    // credit of 100.00.
    lines[1].DebitCurrency = 40;
    lines.push_back(Line(bank, 10.004, 0));
    r = SaveJournal(Db(), h, lines, context);
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.Nr, 1);
    EXPECT_EQ(r.OldNr, 0); // kept its number: nothing to tell
    EXPECT_EQ(r.NewNr, 0);
    rows = stored();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1][0].toInt(), lines[1].Id);
    // Changing the amount leaves the line's FIRSTID alone; payments refer to a line by that id, as
    // the loading test shows.
    EXPECT_EQ(rows[1][1].toInt(), firstOfSecond);
    EXPECT_EQ(rows[3][1].toInt(), rows[3][0].toInt());
    // Changing the code gives the next number of the new code; changing it back restores the first.
    const int other =
        Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' KD'")).toInt();
    h.BatchCodeId = other;
    EXPECT_EQ(JournalNumber(Db(), h, EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)), 1);
    // A deleted transaction of another module still uses up its number: with 5 stored, the next is
    // 6.
    AddStored(5, QStringLiteral("2014-02-01"), "M", 1, other);
    EXPECT_EQ(JournalNumber(Db(), h, EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)), 6);
    // Back on the starting code, the answer is 1 although the code already has a number 2.
    h.BatchCodeId = code;
    EXPECT_EQ(JournalNumber(Db(), h, EncodeDate(2014, 1, 1), EncodeDate(2014, 12, 31)), 1);
}

TEST_P(JournalSaveTest, AForeignCurrencyPutsTheRoundingOnTheLastLine)
{
    context.CurrencyIsBase = false;
    // Stands for a rate of 3: an amount of 10 becomes 3.33 and 30 becomes 10.00, so three
    // converted tens are a cent short of the converted thirty.
    context.ToBase = [](double amount) { return TData::RoundToStep(amount / 3, 0.01); };
    struct Case {
        const char* Name;
        bool CreditLast;
        double Debit[3];
        double Credit;
    };
    // The last line takes what the others leave. With the credit last, the debits make 9.99 and
    // the credit follows at 9.99 instead of 10.00. With a debit last, the credit is 10.00, the
    // first two debits make 6.66 and the third gets 3.34.
    const Case cases[] = {{"credit last", true, {3.33, 3.33, 3.33}, 9.99},
                          {"debit last", false, {3.33, 3.33, 3.34}, 10.00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJournalHeader h = NewHeader();
        h.CurrencyId = usd;
        h.CurrencyCode = QStringLiteral("USD");
        h.CurrencyRate = 3;
        std::vector<TJournalLine> lines = {Line(bank, 10, 0), Line(bank, 10, 0), Line(bank, 10, 0)};
        // The credit goes to the end or to the start, which decides whether it or the third debit
        // is the last line.
        lines.insert(c.CreditLast ? lines.end() : lines.begin(), Line(sales, 0, 30));
        ASSERT_TRUE(SaveJournal(Db(), h, lines, context).Saved);
        const auto rows =
            Db().ExecuteRows(QStringLiteral("select DEBIT, CREDIT, CURRENCYID, CURRENCYRATE from ENTRIES "
                                            "where BATCHID = ? order by INVENTORY"),
                             {h.Id});
        std::vector<double> debits;
        double credit = 0;
        for (const auto& r : rows) {
            EXPECT_EQ(r[2].toInt(), usd);
            EXPECT_EQ(r[3].toDouble(), 3);
            // Skips the credit line, whose debit is 0, and so keeps the three debits in grid
            // order.
            if (r[0].toDouble() != 0)
                debits.push_back(r[0].toDouble());
            credit += r[1].toDouble();
        }
        ASSERT_EQ(debits.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(debits[size_t(i)], c.Debit[i]);
        EXPECT_DOUBLE_EQ(credit, c.Credit);
        // The total stays in the transaction's currency: 30, not the converted 9.99 or 10.00.
        EXPECT_DOUBLE_EQ(
            Db().ExecuteScalar(QStringLiteral("select TOTALSUM from BATCHES where ID = ?"), {h.Id})
                .toDouble(),
            30);
    }
}

TEST_P(JournalSaveTest, NumbersCountTheWholeYearOfTheCode)
{
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2015', '2015-01-01', '2015-12-31', 1)"));
    // 1..41 of this year, of every module, one of them deleted; other years and codes do not count.
    for (int nr = 1; nr <= 41; ++nr)
        AddStored(nr, QStringLiteral("2014-03-01"), nr % 2 ? "P" : "M", nr == 41 ? 1 : 0);
    // Both rows hold higher numbers than the series, so counting either of them would push the
    // result past 42.
    AddStored(90, QStringLiteral("2013-12-31"));
    AddStored(91, QStringLiteral("2014-01-01"), "P", 0,
              Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' KD'")).toInt());
    TJournalHeader h = NewHeader();
    h.Nr = 7; // shown when the code was chosen; taken meanwhile
    std::vector<TJournalLine> lines = Balanced();
    TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    ASSERT_TRUE(r.Saved);
    EXPECT_EQ(h.Nr, 42);
    EXPECT_EQ(r.Notice, QStringLiteral("Tr. No. 7 is already used. The new number is 42"));
    EXPECT_EQ(r.OldNr, 7);
    EXPECT_EQ(r.NewNr, 42);

    // A new year starts at 1.
    TJournalHeader next = NewHeader(EncodeDate(2015, 1, 2));
    // The 2015 period was added above and has no transactions yet, so the number shown is free and
    // no notice is due.
    next.Nr = 1;
    lines = Balanced();
    r = SaveJournal(Db(), next, lines, context);
    ASSERT_TRUE(r.Saved);
    EXPECT_EQ(next.Nr, 1);
    EXPECT_TRUE(r.Notice.isEmpty());

    // Moving into the other year keeps the number while that year does not hold it, else takes the next.
    h.EditStartBatchCodeId = h.BatchCodeId;
    h.EditStartNr = h.Nr;
    Lock(h.Id, context.User);
    // In 2015 only number 1 is taken, by the transaction just saved, so 42 can move along
    // unchanged.
    h.Date = EncodeDate(2015, 3, 1);
    lines = Balanced();
    ASSERT_TRUE(SaveJournal(Db(), h, lines, context).Saved);
    EXPECT_EQ(h.Nr, 42);
    // Pretends that the edit began with number 1, which 2015 already holds. The answer is 2 and
    // not 43, although this transaction is itself stored there under 42: its own row does not
    // count.
    h.EditStartNr = 1;
    EXPECT_EQ(JournalNumber(Db(), h, EncodeDate(2015, 1, 1), EncodeDate(2015, 12, 31)), 2);
}

// The financial year's last day belongs to its year's series; the next day starts the next series,
// and neither year's transactions count in the other's.
TEST_P(JournalSaveTest, TheYearsLastDayNumbersInItsYearAndTheNextDayStartsAfresh)
{
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2015', '2015-01-01', '2015-12-31', 1)"));
    AddStored(7, QStringLiteral("2013-12-31"));
    AddStored(2, QStringLiteral("2014-01-01"));
    AddStored(3, QStringLiteral("2014-12-31"));
    const TDateTime lastDay = EncodeDate(2014, 12, 31), firstDay = EncodeDate(2015, 1, 1);
    // The highest number in 2014 is the 3 on its last day, giving 4. Including the day before the
    // year would give 8, and dropping the last day would give 3.
    EXPECT_EQ(NextJournalNr(Db(), code, EncodeDate(2014, 1, 1), lastDay, 0), 4);
    EXPECT_EQ(NextJournalNr(Db(), code, firstDay, EncodeDate(2015, 12, 31), 0), 1);

    // Saves with the number the editor would show. An empty notice then means that the save agreed
    // with that number.
    const auto save = [&](TDateTime date, int shown) {
        TJournalHeader h = NewHeader(date);
        h.Nr = shown;
        std::vector<TJournalLine> lines = Balanced();
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(r.Notice.isEmpty()) << r.Notice.toStdString();
        return h;
    };
    const TJournalHeader last = save(lastDay, 4);
    EXPECT_EQ(last.Nr, 4);
    const TJournalHeader first = save(firstDay, 1);
    EXPECT_EQ(first.Nr, 1);
    // The two years are saved in turn, so a series that ran on across the boundary would show up
    // here.
    EXPECT_EQ(save(lastDay, 5).Nr, 5);
    EXPECT_EQ(save(firstDay, 2).Nr, 2);
    // Keeps the yyyy-mm-dd part, so the comparison holds even if the engine's text goes on with a
    // time.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DATE from BATCHES where ID = ?"), {last.Id})
                  .toString()
                  .left(10),
              QStringLiteral("2014-12-31"));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select PERIODID from BATCHES where ID = ?"), {last.Id}).toInt(),
        JournalYear(Db(), lastDay).Id);
    EXPECT_NE(JournalYear(Db(), lastDay).Id, JournalYear(Db(), firstDay).Id);
}

TEST_P(JournalSaveTest, AnEditThatTakesANewNumberSaysSo)
{
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2015', '2015-01-01', '2015-12-31', 1)"));
    std::vector<TJournalLine> lines;
    TJournalHeader h = Saved(lines);
    ASSERT_EQ(h.Nr, 1);
    // Moved into a year where another transaction of its code holds its number.
    AddStored(1, QStringLiteral("2015-02-01"));
    h.Date = EncodeDate(2015, 3, 1);
    const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(h.Nr, 2);
    EXPECT_EQ(r.OldNr, 1);
    EXPECT_EQ(r.NewNr, 2);
    EXPECT_TRUE(r.Notice.isEmpty()); // the window's notice of a new transaction does not apply
    // The first placeholder takes the old number and the second the new one; swapped arguments
    // would change the sentence.
    EXPECT_EQ(QString::fromLatin1(JournalSaveText::Renumbered).arg(r.OldNr).arg(r.NewNr),
              QStringLiteral("Tr. No. 1 has been changed. The new number is 2"));
}

TEST_P(JournalSaveTest, AmountsAreStoredAsTheCentsShown)
{
    struct Case {
        const char* Name;
        double Typed;
        double Stored;
    };
    const Case cases[] = {
        {"a half cent is a cent", 0.005, 0.01},
        {"less than half a cent goes", 100.004, 100.00},
        {"the largest amount", MaxJournalAmount, MaxJournalAmount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TJournalHeader h = NewHeader();
        // The same amount on both sides keeps the transaction in balance however it is rounded.
        std::vector<TJournalLine> lines = {Line(bank, c.Typed, 0), Line(sales, 0, c.Typed)};
        ASSERT_TRUE(SaveJournal(Db(), h, lines, context).Saved);
        // A line has an amount on one side and 0 on the other, so adding the two columns gives its
        // amount whichever side it is on.
        const auto rows = Db().ExecuteRows(
            QStringLiteral(
                "select DEBITCURRENCY + CREDITCURRENCY, DEBIT + CREDIT from ENTRIES where BATCHID = ?"),
            {h.Id});
        ASSERT_EQ(rows.size(), 2u);
        for (const QVariantList& row : rows) {
            EXPECT_EQ(row[0].toDouble(), c.Stored);
            EXPECT_EQ(row[1].toDouble(), c.Stored);
        }
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select TOTALSUM from BATCHES where ID = ?"), {h.Id})
                      .toDouble(),
                  c.Stored);
    }
    // The refusal names the line past the limit.
    TJournalHeader h = NewHeader();
    // The third line leaves the debits far above the credits, yet the refused amount is the one
    // message; no balance message joins it.
    std::vector<TJournalLine> lines = {Line(bank, 5, 0), Line(sales, 0, 5), Line(bank, 1e12, 0)};
    const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Line 3, Debit: ") +
                                      QLatin1String(JournalSaveText::AmountTooLarge)});
    // Line counts from 0, while the text counts from 1.
    EXPECT_EQ(r.Line, 2);
}

// A copy takes the accounts of an earlier transaction as they were; the save refuses a line whose
// account has since become a summary account or been deleted, naming it.
TEST_P(JournalSaveTest, ALineOnASummaryOrDeletedAccountIsRefusedNamingIt)
{
    TJournalHeader source = NewHeader();
    // The line on the account that will change stands in the middle, so the index expected below
    // cannot be a default of first or last.
    std::vector<TJournalLine> lines = {Line(bank, 100, 0), Line(sales, 0, 60), Line(bank, 0, 40)};
    ASSERT_TRUE(SaveJournal(Db(), source, lines, context).Saved);
    struct Case {
        const char* Column;
        const char* Message;
    };
    for (const Case& c : {Case{"ISPARENT", JournalSaveText::SummaryAccount},
                          Case{"ISDELETED", JournalSaveText::DeletedAccount}}) {
        SCOPED_TRACE(c.Column);
        // Clears both flags first, so the second round tests a deleted account and not one that is
        // still a summary account too.
        Db().Execute(QStringLiteral("update ACCOUNTS set ISPARENT = 0, ISDELETED = 0 where ID = ?"), {sales});
        Db().Execute(QStringLiteral("update ACCOUNTS set %1 = 1 where ID = ?").arg(QLatin1String(c.Column)),
                     {sales});
        // Taken after the source was saved, so it holds the source's rows and shows that the
        // refused copy added none.
        const QStringList before = Snapshot();
        TJournalHeader copy = NewHeader();
        std::vector<TJournalLine> copied = JournalCopyLines(Db(), source.Id);
        const TJournalSaveResult r = SaveJournal(Db(), copy, copied, context);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Messages, QStringList{QString::fromLatin1(c.Message).arg("J2")});
        EXPECT_EQ(r.Line, 1);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_P(JournalSaveTest, AFailingWriteChangesNothingAndTheNextSaveWritesOnce)
{
    std::vector<TJournalLine> stored;
    TJournalHeader edited = Saved(stored);
    edited.Document = QStringLiteral("changed");
    // The edit changes two stored lines and adds two new ones, so its save has both kinds of line
    // to write. It stays in balance at 75 on each side.
    stored[0].DebitCurrency = stored[1].CreditCurrency = 70;
    stored.push_back(Line(bank, 5, 0));
    stored.push_back(Line(sales, 0, 5));
    struct Save {
        const char* Name;
        TJournalHeader Header;
        std::vector<TJournalLine> Lines;
    };
    const Save saves[] = {{"new", NewHeader(), Balanced()}, {"edit", edited, stored}};
    for (const Save& s : saves) {
        const QStringList before = Snapshot();
        // Lets the first write fail, then the second and so on, until n is higher than the number
        // of writes the save makes and it goes through. That way a failure is tried at each write
        // in turn.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << s.Name << ", write " << n);
            // Each attempt starts from fresh copies, and asTyped keeps the lines to compare with
            // after the failure.
            TJournalHeader h = s.Header;
            std::vector<TJournalLine> lines = s.Lines;
            const std::vector<TJournalLine> asTyped = lines;
            TDatabase::FailNthWriteForTests(n);
            try {
                SaveJournal(Db(), h, lines, context);
            } catch (const EEngineError& e) {
                // Another code would mean that something other than the planned failure stopped
                // the save.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
                EXPECT_EQ(h.Id, s.Header.Id);
                EXPECT_EQ(h.Nr, s.Header.Nr);
                ASSERT_EQ(lines.size(), asTyped.size());
                for (size_t i = 0; i < lines.size(); ++i) {
                    // Ids given out before the failure must not stay in the caller's lines, or the
                    // next attempt would take new lines for stored ones.
                    EXPECT_EQ(lines[i].Id, asTyped[i].Id);
                    EXPECT_EQ(lines[i].FirstId, asTyped[i].FirstId);
                }
                continue;
            }
            // The count was not used up by the save that succeeded. Clearing it keeps the failure
            // from hitting a later write.
            TDatabase::FailNthWriteForTests(0);
            // The loop ends one past the last write, so 3 means that at least two writes were made
            // to fail.
            EXPECT_GE(n, 3);
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
    // One transaction from the setup and one new one, despite the many attempts. Their lines are
    // four after the edit and two in the new one, which makes six.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES")).toInt(), 2);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES")).toInt(), 6);
}

TEST_P(JournalSaveTest, ASecondWorkstation)
{
    // Two new transactions of one code saved at once get consecutive numbers.
    constexpr int Saves = 10;
    // Each save makes its own header and lines, so the two sides share nothing they edit. A
    // refused save returns no number and would leave the list short of 20.
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Saves,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      TJournalHeader h = NewHeader();
                                                      std::vector<TJournalLine> lines = Balanced();
                                                      if (SaveJournal(db, h, lines, context).Saved)
                                                          return h.Nr;
                                                      return std::nullopt;
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    const std::vector<int>& all = taken.Numbers;
    ASSERT_EQ(all.size(), size_t(2 * Saves));
    // The list must be exactly 1 to 20, which rules out both a gap and a number given twice.
    for (int i = 0; i < 2 * Saves; ++i)
        EXPECT_EQ(all[size_t(i)], i + 1);

    // An editor whose lock another user took over cannot save; nor can one whose transaction was
    // deleted meanwhile, and its lines stay gone.
    std::vector<TJournalLine> lines;
    TJournalHeader h = Saved(lines);
    Db().Execute(QStringLiteral("update INUSE set USER_ID = 'bert' where ARVE_ID = ?"), {h.Id});
    const QStringList before = Snapshot();
    TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
    EXPECT_FALSE(r.Saved);
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(JournalSaveText::LockLost)});
    EXPECT_EQ(Snapshot(), before);
    // Gives the lock back first, so the next refusal comes from the missing transaction and not
    // from the lock.
    Db().Execute(QStringLiteral("update INUSE set USER_ID = ? where ARVE_ID = ?"), {context.User, h.Id});
    Db().Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {h.Id});
    Db().Execute(QStringLiteral("delete from BATCHES where ID = ?"), {h.Id});
    r = SaveJournal(Db(), h, lines, context);
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(JournalSaveText::Deleted)});
    // An edit must not write lines for a batch row that is gone, as they would belong to no
    // transaction.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES where BATCHID = ?"), {h.Id}).toInt(),
        0);

    // Releasing a lock that was taken over leaves the new holder's row.
    Lock(77, QStringLiteral("bert"));
    ReleaseJournalLock(Db(), 77, context.User);
    EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("select USER_ID from INUSE where ARVE_ID = 77")).isValid());
    ReleaseJournalLock(Db(), 77, QStringLiteral("bert"));
    EXPECT_FALSE(
        Db().ExecuteScalar(QStringLiteral("select USER_ID from INUSE where ARVE_ID = 77")).isValid());
}

// The writers of obligations and splits join the save's unit of work: they see the stored ids, and
// their failure stores nothing.
TEST_P(JournalSaveTest, TheWritersAfterTheLinesJoinTheUnitOfWork)
{
    TJournalHeader h = NewHeader();
    std::vector<TJournalLine> lines = Balanced();
    lines[0].Memo = QStringLiteral("A description longer than thirty characters");
    const QStringList before = Snapshot();
    // Runs after the header and lines are written, so the ids are already there for it to use. The
    // exception then has to undo those writes as well.
    auto failing = [&](const TJournalHeader& stored, const std::vector<TJournalLine>& storedLines) {
        EXPECT_GT(stored.Id, 0);
        EXPECT_EQ(storedLines[1].FirstId, storedLines[1].Id);
        throw EDatabaseError(QStringLiteral("obligations failed"));
    };
    EXPECT_THROW(SaveJournal(Db(), h, lines, context, failing), EDatabaseError);
    EXPECT_EQ(Snapshot(), before);
    // The caller's header and lines are as before the attempt, so the save below can use them
    // again and still stores a new transaction.
    EXPECT_EQ(h.Id, 0);
    EXPECT_EQ(lines[0].FirstId, 0);
    int seen = 0;
    ASSERT_TRUE(
        SaveJournal(Db(), h, lines, context, [&](const TJournalHeader& s, const std::vector<TJournalLine>&) {
            seen = s.Id;
        }).Saved);
    EXPECT_EQ(seen, h.Id);
    // The header's MEMOLINE takes the first line's memo, cut to 30 characters.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select MEMOLINE from BATCHES where ID = ?"), {h.Id}).toString(),
        QStringLiteral("A description longer than thir"));
}

// An edit starts from the stored rows in grid order, with what was paid on each line.
TEST_P(JournalSaveTest, AStoredTransactionLoadsInGridOrderWithItsPayments)
{
    std::vector<TJournalLine> saved;
    const TJournalHeader h = Saved(saved);
    // Swaps positions 1 and 2, so grid order is now the reverse of id order and the two cannot be
    // confused.
    Db().Execute(QStringLiteral("update ENTRIES set INVENTORY = 3 - INVENTORY where BATCHID = ?"), {h.Id});
    // The payment is tied to the line by its FIRSTID, together with the transaction's id and
    // module P.
    Db().Execute(
        QStringLiteral("insert into PAID2 (PARENTID, PAID, DETAILID, MODULE) values (?, 40, ?, 'P')"),
        {h.Id, saved[1].FirstId});
    // PAIDID takes the id of the PAID2 row just inserted, so no other insert may come between the
    // two statements. The paid date of the line comes from this row.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (INVOICEID, PAIDID, MODULEID, PAYMENTDATE) values "
                       "(?, ?, 'T', '2014-05-20')"),
        {h.Id, int(Db().LastInsertId())});
    TJournalHeader loaded;
    std::vector<TJournalLine> lines;
    ASSERT_TRUE(LoadJournal(Db(), h.Id, loaded, lines));
    EXPECT_EQ(loaded.Nr, h.Nr);
    EXPECT_EQ(loaded.EditStartNr, h.Nr);
    EXPECT_EQ(loaded.EditStartBatchCodeId, code);
    EXPECT_EQ(loaded.CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(loaded.Date, JournalDay);
    ASSERT_EQ(lines.size(), 2u);
    // The line saved second now comes first, and brings its payment of 40 with it.
    EXPECT_EQ(lines[0].Id, saved[1].Id);
    EXPECT_EQ(lines[0].AlreadyPaid, 40);
    EXPECT_EQ(lines[0].PaidDate, EncodeDate(2014, 5, 20));
    EXPECT_EQ(lines[1].AlreadyPaid, 0);
    EXPECT_FALSE(LoadJournal(Db(), 999, loaded, lines));

    // A new transaction's code: the remembered one of the same company, else the system code while
    // the company has no codes of its own.
    const int system = JournalSystemBatchCode(Db(), QStringLiteral(" GL"), QStringLiteral("GL"));
    // No row of the company's own matches yet, so the answer is the preset code 2. Once a matching
    // row is inserted below, that row's id is returned instead.
    EXPECT_EQ(system, 2);
    Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('  GL', 'Journal')"));
    const int gl = int(Db().LastInsertId());
    EXPECT_EQ(JournalSystemBatchCode(Db(), QStringLiteral(" GL"), QStringLiteral("GL")), gl);
    EXPECT_EQ(DefaultJournalBatchCode(Db(), gl, 0, {}, QStringLiteral("Firm")), gl);
    // The remembered code 3 belongs to another company name and is passed over. With the same
    // name, on the next line, it is used.
    EXPECT_EQ(DefaultJournalBatchCode(Db(), gl, 3, QStringLiteral("Other"), QStringLiteral("Firm")), gl);
    EXPECT_EQ(DefaultJournalBatchCode(Db(), gl, 3, QStringLiteral("Firm"), QStringLiteral("Firm")), 3);
    Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('MY', 'Mine')"));
    // The company now has a code of its own and nothing is remembered, so no code is preselected.
    // The GL row added earlier did not have this effect.
    EXPECT_EQ(DefaultJournalBatchCode(Db(), gl, 0, {}, QStringLiteral("Firm")), 0);
}

} // namespace

// Runs the suite's tests once per engine. GoogleTest builds the list when it starts up, so the
// test defined below this line is included too.
INSTANTIATE_TEST_SUITE_P(Engines, JournalSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

namespace {

// Texts at their columns' sizes are stored whole on both engines (letters beyond ASCII count as one
// character each); one character more, or a NUL, is refused naming the field and the line, before
// anything is written.
TEST_P(JournalSaveTest, TextsAreStoredWholeUpToTheirColumnsAndRefusedByNamePastThem)
{
    // The first case fills both fields with letters that take two bytes in UTF-8, so a limit
    // counted in bytes would refuse it. The others go one character past a limit or contain a NUL.
    const struct {
        const char* What;
        QString Document;
        QString Memo; // of the second line
        QString Refusal;
        // The index of the refused line, counted from 0; -1 when the refusal concerns the header
        // or when there is none.
        int Line;
    } cases[] = {
        {"at the limits", QString(16, QChar(0xF5)), QString(250, QChar(0xE4)), {}, -1},
        {"document one past",
         QString(17, QLatin1Char('D')),
         {},
         "Document can hold at most 16 characters",
         -1},
        {"memo one past",
         {},
         QString(251, QLatin1Char('M')),
         "Line 2, Description can hold at most 250 characters",
         1},
        {"memo with a NUL",
         {},
         QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
         "Line 2, Description cannot hold a NUL character",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Taken inside the loop, because the first case does save and changes the books.
        const QStringList before = Snapshot();
        TJournalHeader h = NewHeader();
        h.Document = c.Document;
        std::vector<TJournalLine> lines = Balanced();
        lines[1].Memo = c.Memo;
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context);
        if (c.Refusal.isEmpty()) {
            ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DOCUMENT from BATCHES where ID = ?"), {h.Id})
                          .toString(),
                      c.Document);
            // The memo was put on the second line, which is stored with NR 2.
            EXPECT_EQ(Db().ExecuteScalar(
                              QStringLiteral("select MEMO from ENTRIES where BATCHID = ? and NR = 2"), {h.Id})
                          .toString(),
                      c.Memo);
        } else {
            EXPECT_FALSE(r.Saved);
            EXPECT_EQ(r.Messages, QStringList{c.Refusal});
            EXPECT_EQ(r.Line, c.Line);
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

} // namespace
