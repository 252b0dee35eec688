// Saving and deleting a Polish VAT-7 declaration on both engines: the 60 positions and the decisive
// one the tax line follows; the closing batch (entries by declaration date, rounding, the 4.00 flag,
// the number kept, a vanished batch made anew); the obligation and its payments; no collector;
// refusals that leave the books as they were; deletion; every write failing in turn; two
// workstations.

#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationPL.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Fixture that builds a small Polish company on the engine named by the test parameter, then
// drives SavePolishDeclaration and DeletePolishDeclaration against it and reads the tables back as
// text. SetUp seeds accounts, a tax, a collector, settings and the VAT entries of March 2014, and
// the expected amounts in the tests derive from those entries. Tests build a declaration with Row,
// store it with Save or Stored, and edit it through Resave, which carries over the ids. Editing
// needs the declaration's lock held by context.User, so Stored takes it after saving. Snapshot is
// compared before and after an operation that must change nothing.
class PolishDeclarationSaveTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // Checked before the company is built, since the server variant cannot be opened without a
        // test server.
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("PL"));
        vatOut = Account("S221");
        vatIn = Account("S222");
        taxDebt = Account("S225");
        taxPrepaid = Account("S226");
        roundingRevenue = Account("S762");
        roundingCost = Account("S763");
        // Ties both VAT accounts to one 23 % tax: S221 on the sales side and S222 on the purchase
        // side. The first two lines of the closing batch are expected on these accounts.
        Insert(QStringLiteral(
                   "insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, TAXTYPEID) "
                   "values ('S23', 'S23', 23, ?, ?, 1)"),
               {vatOut, vatIn});
        // The collector supplies the account of the tax line: S225 when tax is owed, S226 when the
        // total is negative and becomes a prepayment. Its 25 days set the deadline: 31 March plus
        // 25 days is 25 April.
        collector =
            Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, VPPACCOUNTID, "
                                  "ISTAXCOLLECTOR, Paymentterm_days) values ('US', 'Urząd', ?, ?, 1, 25)"),
                   {taxDebt, taxPrepaid});
        code = Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('DE', 'Deklaracje')"), {});
        // The setting holds the id of the batch code, not its text; 'DE' then shows up in batch
        // names such as "DE - 1". The refusal test overwrites this setting and the next one to
        // provoke errors.
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QString::number(code));
        // Slot 9 takes rounding in the company's favour (declared less than the books show), slot
        // 10 rounding against it. With 600.10 net in the books, declaring 600.00 uses slot 9 and
        // 604.10 uses slot 10.
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundingRevenue));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundingCost));
        context.User = QStringLiteral("anna");
        context.BaseCurrencyId =
            Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'PLN'")).toInt();
        // March 2014 by declaration date: 1 000.40 sales VAT (50 of it from a February batch
        // declared in March), 400.30 input VAT; 77 of a March batch declared in April stays out.
        const int march = Batch("2014-03-10");
        // These two entries and the 50 below give the March balances: 950.40 + 50.00 = 1000.40
        // sales VAT, less 400.30 input VAT, makes 600.10 net. Changing any amount here shifts the
        // rounding and difference figures throughout the tests.
        Entry(march, 1, vatOut, 0, 950.40, "2014-03-10");
        Entry(march, 2, vatIn, 400.30, 0, "2014-03-10");
        Entry(Batch("2014-02-27"), 1, vatOut, 0, 50, "2014-03-02");
        Entry(Batch("2014-03-20"), 1, vatOut, 0, 77, "2014-04-01");
    }
    // The write failure hook is static and outlives the fixture, so a test that stops early would
    // leave it armed and break the next SetUp. It is reset here without touching the company,
    // which may never have been built.
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    // The id comes from the same connection right after the insert, so no other statement on Db()
    // may slip in between.
    int Insert(const QString& sql, const QVariantList& values)
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Account(const char* accountCode)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, "
                           "1, 0, 0)"),
            {QLatin1String(accountCode), QLatin1String(accountCode)});
    }
    // Batches are all numbered 1 under module 'M'. Closing batches use module 'D', which lets the
    // tests count them separately and expect their numbering to start at 1 as well.
    int Batch(const char* date)
    {
        return Insert(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, ?, 'M', 0)"),
            {QLatin1String(date)});
    }
    // The declaration date is passed apart from the batch date because the closing selects by the
    // former; the February batch in SetUp relies on the two being different.
    void Entry(int batch, int nr, int account, double debit, double credit, const char* declared)
    {
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, DeclarationDate) "
                           "values (?, ?, ?, ?, ?, ?)"),
            {batch, nr, account, debit, credit, QLatin1String(declared)});
    }

    // March with 37, 48, 50 and 20 (output VAT) in cents.
    TDeclarationPL Row(int64_t p48, int64_t p50 = 0, int64_t p37 = 0, int64_t p20 = 100000)
    {
        TDeclarationPL row;
        row.DefinitionId = 1;
        row.Begin = EncodeDate(2014, 3, 1);
        row.End = EncodeDate(2014, 3, 31);
        row.TaxId = collector;
        // Amounts are in cents, and the parameters come in the order 48, 50, 37, 20 rather than by
        // position number. The default 100000 in position 20 is 1000.00, only 0.40 away from the
        // 1000.40 in the books and so below the 4.00 flag.
        row.SetLine(20, p20);
        row.SetLine(37, p37);
        row.SetLine(48, p48);
        row.SetLine(50, p50);
        return row;
    }
    // The row is passed by reference because a successful save fills in its id, batch, total and
    // batch name. A second workstation passes its own connection in db; without one the fixture's
    // connection is used.
    TDeclarationSaveResult Save(TDeclarationPL& row, TDatabase* db = nullptr)
    {
        return SavePolishDeclaration(db ? *db : Db(), row, TVat7Layout(), context);
    }
    // A stored declaration with its lock held by the user, as an edit holds it.
    TDeclarationPL Stored(TDeclarationPL row)
    {
        const TDeclarationSaveResult r = Save(row);
        EXPECT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
        // The lock can only be taken after the save, which is what gives a new declaration its id.
        TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), row.Id, context.User);
        return row;
    }
    // Edits by putting fresh values under the stored declaration's id and batch id. The values are
    // a copy, so one prepared row can be reused for several edits, and stored is replaced only
    // when the save succeeds; after a refusal it still matches the database.
    TDeclarationSaveResult Resave(TDeclarationPL& stored, TDeclarationPL values)
    {
        values.Id = stored.Id;
        values.BatchId = stored.BatchId;
        const TDeclarationSaveResult r = Save(values);
        if (r.Outcome == TDeclarationOutcome::Saved)
            stored = values;
        return r;
    }
    // Holds every row of the six tables a declaration save or delete may touch. PAYMENTS, INUSE
    // and the settings are not among them, so taking a lock or changing a setting does not show up
    // as a difference.
    QStringList Snapshot()
    {
        QStringList all;
        for (const char* table :
             {"TAXDECLARATION", "TAXDECLARATION_DETAILS", "BATCHES", "ENTRIES", "PAID2", "PAYMENTDETAILS"})
            all << TableAsText(Db(), QLatin1String(table));
        return all;
    }
    QStringList ClosingLines(int batchId)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select NR, ACCOUNTID, DEBIT, CREDIT, MEMO, DETAILID from ENTRIES where "
                           "BATCHID = ? order by NR"),
            {batchId});
    }
    // Builds the text that ClosingLines returns for one entry. Amounts must be written the way the
    // rows print, without trailing zeros: 1000.40 is "1000.4". A detail of 0 stands for a line not
    // tied to a declaration position.
    QString Line(int nr, int account, const char* debit, const char* credit, const char* memo, int detail = 0)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6")
            .arg(nr)
            .arg(account)
            .arg(QLatin1String(debit), QLatin1String(credit), QString::fromUtf8(memo))
            .arg(detail);
    }
    // The stored line number is trimmed before comparison because it may come back padded, and it
    // is compared as text. A position that does not exist gives 0.
    int DetailId(int declarationId, int position)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION_DETAILS where PARENTID = ? and "
                                          "TRIM(LINENO) = ?"),
                           {declarationId, QString::number(position)})
            .toInt();
    }
    // Gives 0 when the declaration has no obligation. A save may replace the obligation by a new
    // row, so an id read before a save must be read again after it.
    int Obligation(int declarationId)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'D'"),
                           {declarationId})
            .toInt();
    }
    // Writes both sides of a payment: the detail row pointing at the obligation and the paid total
    // on the obligation itself. The two must agree, as a re-save has to carry both over to the new
    // obligation.
    void Pay(int obligation, double amount)
    {
        const int payment =
            Insert(QStringLiteral("insert into PAYMENTS (DATE, BANKID, SUMMA) values ('2014-04-10', 1, ?)"),
                   {amount});
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, MODULEID, SUMMA, PAYMENTDATE, "
                           "DESCRIPTION) values (?, ?, 'T', ?, '2014-04-10', 'tax')"),
            {payment, obligation, amount});
        Db().Execute(QStringLiteral("update PAID2 set PAID = COALESCE(PAID, 0) + ? where ID = ?"),
                     {amount, obligation});
    }

    // Made in SetUp, so Db() and the helpers built on it work only from then on.
    std::unique_ptr<TEngineCompany> company;
    TPolishSaveContext context;
    int vatOut = 0, vatIn = 0, taxDebt = 0, taxPrepaid = 0, roundingRevenue = 0, roundingCost = 0;
    int collector = 0, code = 0;
};

// Runs each test once per engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, PolishDeclarationSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Saves a new declaration, checks everything it wrote, then edits it so that the total changes
// sign and checks what was kept and what moved.
TEST_P(PolishDeclarationSaveTest, SixtyPositionsTheClosingBatchAndTheDecisivePosition)
{
    // Position 48 is 500.00 and position 37 is 100.00, which add up to the 600.00 total expected
    // below.
    TDeclarationPL row = Row(50000, 0, 10000);
    const TDeclarationSaveResult saved = Save(row);
    ASSERT_EQ(saved.Outcome, TDeclarationOutcome::Saved) << saved.Message.toStdString();
    EXPECT_TRUE(saved.Notice.isEmpty());
    EXPECT_FALSE(saved.Closing.Warn);
    ASSERT_GT(row.Id, 0);
    EXPECT_EQ(saved.DeclarationId, row.Id);
    EXPECT_EQ(row.TotalSumCents, 60000);
    EXPECT_EQ(row.BatchInfo, QStringLiteral("DE - 1"));
    EXPECT_EQ(row.RedBatch, QStringLiteral("-"));

    QStringList numbers;
    for (int n = 1; n <= PolishLineCount; ++n)
        numbers << QString::number(n);
    // Ordering by ID shows that the positions were inserted from 1 to 60 and that positions
    // without an amount get a row too.
    QStringList stored;
    for (const QString& no : RowsAsText(
             Db(), QStringLiteral("select LINENO from TAXDECLARATION_DETAILS where PARENTID = ? order by ID"),
             {row.Id}))
        stored << no.trimmed();
    EXPECT_EQ(stored, numbers);
    // The non-zero amounts in position order: 20 is 1000, 37 is 100 and 48 is 500.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select TOTALSUMNUM from TAXDECLARATION_DETAILS where PARENTID = ? and "
                                  "TOTALSUMNUM <> 0 order by ID"),
                   {row.Id}),
        (QStringList{"1000", "100", "500"}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select DECLARATIONID, STARTDATE, ENDDATE, batchinfo, redbatch, TaxID, "
                                   "TOTALSUM from TAXDECLARATION")),
              QStringList{QStringLiteral("1|2014-03-01|2014-03-31|DE - 1|-|%1|600").arg(collector)});

    // 1 000.40 sales and 400.30 input VAT by declaration date, 600 declared: 0.10 to the revenue
    // rounding account; the tax line follows position 48.
    const int p48 = DetailId(row.Id, 48), p50 = DetailId(row.Id, 50);
    // The batch balances: 1000.40 debit against 400.30 + 600.00 + 0.10 credit. Only the tax line
    // carries a detail id, that of the row for position 48.
    EXPECT_EQ(ClosingLines(row.BatchId),
              (QStringList{Line(0, vatOut, "1000.4", "0", "Declaration March - Sales VAT"),
                           Line(1, vatIn, "0", "400.3", "Declaration March - Purchases VAT"),
                           Line(2, taxDebt, "0", "600", "Declaration March", p48),
                           Line(3, roundingRevenue, "0", "0.1", "Declaration March - Rounding")}));
    // The links run in a chain: the obligation's DETAILID is the id of this ledger entry, while
    // the entry's own DETAILID is the id of the declaration position.
    const int taxEntry =
        Db().ExecuteScalar(QStringLiteral("select ID from ENTRIES where BATCHID = ? and NR = 2"),
                           {row.BatchId})
            .toInt();
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select DEADLINE, TOTALSUM, PAID, PARTNERID, BILLNR, DOCDATE, DETAILID, "
                                  "ACCOUNTID from PAID2 where PARENTID = ? and MODULE = 'D'"),
                   {row.Id}),
        QStringList{QStringLiteral("2014-04-25|600|0|%1|DE - 3-2014|2014-03-31|%2|%3")
                        .arg(collector)
                        .arg(taxEntry)
                        .arg(taxDebt)});

    // 50 = 300 with 37 = 100: -200, a prepayment; the same batch and number, the tax line now on
    // position 50's row, the rows of the positions kept.
    const int batch = row.BatchId;
    // The first save was made with Save rather than Stored, so the lock an edit requires is taken
    // here.
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), row.Id, context.User);
    // The total is now 100.00 less 300.00. A negative total moves the tax line from the credit of
    // S225 to the debit of S226, and its link from position 48 to position 50.
    const TDeclarationSaveResult again = Resave(row, Row(0, 30000, 10000));
    ASSERT_EQ(again.Outcome, TDeclarationOutcome::Saved) << again.Message.toStdString();
    EXPECT_EQ(row.TotalSumCents, -20000);
    EXPECT_EQ(row.BatchId, batch);
    EXPECT_EQ(row.BatchInfo, QStringLiteral("DE - 1"));
    // An unchanged id, with the count still at 60, proves the position rows were updated in place
    // and not deleted and inserted again.
    EXPECT_EQ(DetailId(row.Id, 48), p48);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION_DETAILS")).toInt(), 60);
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select ACCOUNTID, DEBIT, CREDIT, DETAILID from ENTRIES where BATCHID = ? "
                                  "and NR = 2"),
                   {batch}),
        QStringList{QStringLiteral("%1|200|0|%2").arg(taxPrepaid).arg(p50)});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM, ACCOUNTID from PAID2 where MODULE = 'D'")),
              QStringList{QStringLiteral("-200|%1").arg(taxPrepaid)});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              1);
}

// Re-saves one declaration with amounts on either side of each 4.00 limit. The output VAT
// difference and the rounding amount are separate checks, and either one reaching 4.00 sets the
// flag.
TEST_P(PolishDeclarationSaveTest, ClosingDifferencesAndTheKeptNumber)
{
    TDeclarationPL stored = Stored(Row(60000));
    const int batch = stored.BatchId;
    // Two figures vary. Difference is 1000.40 less position 20: 996.40 gives 4.00 and the flag,
    // 996.41 gives 3.99 and none. Rounding is position 48 against the net 600.10: 604.10 gives
    // 4.00 and the flag, 604.09 gives 3.99 and none, and 600.10 needs no rounding line. The
    // rounding cases put 1000.40 in position 20 so that the difference stays 0.
    const struct {
        const char* Name;
        int64_t P48, P20;
        const char* Red;
        int RoundingAccount; // 0: no rounding line
        const char* Rounding;
        double Difference; // sales VAT balance less 16 + 18 + 20
    } cases[] = {
        {"600 declared", 60000, 100000, "-", roundingRevenue, "0.1", 0.40},
        {"output VAT 4.00 apart", 60000, 99640, "X", roundingRevenue, "0.1", 4.00},
        {"output VAT 3.99 apart", 60000, 99641, "-", roundingRevenue, "0.1", 3.99},
        {"output VAT 4.00 above", 60000, 100440, "X", roundingRevenue, "0.1", -4.00},
        {"rounding 4.00", 60410, 100040, "X", roundingCost, "4", 0},
        {"rounding 3.99", 60409, 100040, "-", roundingCost, "3.99", 0},
        {"balanced", 60010, 100040, "-", 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case edits the result of the one before, so the flag must also be cleared again
        // when a flagged declaration is followed by one within the limits.
        const TDeclarationSaveResult r = Resave(stored, Row(c.P48, 0, 0, c.P20));
        ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
        EXPECT_EQ(stored.RedBatch, QLatin1String(c.Red));
        EXPECT_EQ(r.Closing.Warn, QLatin1String(c.Red) == QLatin1String("X"));
        EXPECT_DOUBLE_EQ(r.Closing.Difference, c.Difference);
        EXPECT_EQ(r.Closing.CurrencyCode, QStringLiteral("PLN"));
        // The batch is rewritten in place throughout; the id and number 1 stay the same however
        // its lines change.
        EXPECT_EQ(stored.BatchId, batch);
        EXPECT_EQ(r.Closing.Nr, 1);
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select redbatch from TAXDECLARATION")).toString().trimmed(),
            QLatin1String(c.Red));
        const QStringList lines = ClosingLines(batch);
        // Three lines are fixed: sales VAT, purchase VAT and tax. The fourth exists only when
        // there is something to round.
        ASSERT_EQ(lines.size(), c.RoundingAccount ? 4 : 3);
        EXPECT_EQ(lines[0],
                  Line(0, vatOut, "1000.4", "0", "Declaration March - Sales VAT")); // own batch left out
        if (c.RoundingAccount) {
            // A rounding cost is debited and a rounding revenue credited, so the amount changes
            // column along with the account.
            const bool cost = c.RoundingAccount == roundingCost;
            EXPECT_EQ(lines[3], Line(3, c.RoundingAccount, cost ? c.Rounding : "0", cost ? "0" : c.Rounding,
                                     "Declaration March - Rounding"));
        }
    }
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              1);

    // A batch deleted meanwhile is made anew, never another one edited.
    Db().Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch});
    Db().Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch});
    // The stored declaration still carries the id of the deleted batch, so this save starts from a
    // reference that leads nowhere.
    const TDeclarationSaveResult r = Resave(stored, Row(60000));
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    EXPECT_NE(stored.BatchId, batch);
    EXPECT_EQ(ClosingLines(stored.BatchId).size(), 4);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              1);
}

// Follows one declaration as it loses and regains its collector, with and without a payment, to
// show when the obligation may be removed, replaced or must stay.
TEST_P(PolishDeclarationSaveTest, PaymentsTheObligationAndNoCollector)
{
    TDeclarationPL stored = Stored(Row(60000));
    // Without a collector an unpaid obligation goes with the batch, and the user is told.
    TDeclarationPL none = Row(60000);
    // The collector supplies the tax account and the partner of the obligation, so without one
    // neither the batch nor the obligation can be written; the declaration itself is still saved,
    // with a notice.
    none.TaxId = 0;
    TDeclarationSaveResult r = Resave(stored, none);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    EXPECT_EQ(r.Notice, QString::fromUtf8(DeclarationSaveText::NoCollector));
    EXPECT_EQ(stored.BatchId, 0);
    EXPECT_EQ(stored.BatchInfo, QString());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from PAID2")).toInt(), 0);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BatchID, batchinfo, TaxID from TAXDECLARATION")),
              QStringList{QStringLiteral("0||0")});

    // Back with the collector; a payment of 600 is kept by a re-save and follows the new obligation.
    ASSERT_EQ(Resave(stored, Row(60000)).Outcome, TDeclarationOutcome::Saved);
    // The earlier obligation was removed with the batch, so this is the id of a new row.
    const int first = Obligation(stored.Id);
    Pay(first, 600);
    r = Resave(stored, Row(60000));
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    const int second = Obligation(stored.Id);
    // A save replaces the obligation even when the amount is unchanged. The payment detail must
    // therefore be pointed at the new id, or the 600 paid would hang on a row that is gone.
    EXPECT_NE(second, first);
    EXPECT_EQ(stored.AlreadyPaidCents, 60000);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PAID, TOTALSUM from PAID2")), QStringList{"600|600"});
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select PAIDID, DESCRIPTION from PAYMENTDETAILS")),
        QStringList{
            QStringLiteral("%1|Taxes DE - 3-2014 (%2)").arg(second).arg(DateToStr(EncodeDate(2014, 3, 31)))});

    // Declared 500 against 600 paid: stopped with the amount to turn into a prepayment; nothing changes.
    QStringList before = Snapshot();
    // Declaring 500.00 with 600.00 already paid leaves 100.00 too much, the amount quoted at the
    // end of the message. ShowPayments accompanies this stop.
    r = Resave(stored, Row(50000));
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Stopped);
    EXPECT_TRUE(r.ShowPayments);
    EXPECT_EQ(r.Message, QString::fromUtf8(DeclarationSaveText::BelowPaid) + QLatin1Char('\n') +
                             QString::fromUtf8(DeclarationSaveText::EnterPrepayment) +
                             QStringLiteral(" 100.00"));
    EXPECT_EQ(Snapshot(), before);

    // Without a collector now, the paid obligation stays; the batch goes.
    r = Resave(stored, none);
    ASSERT_EQ(r.Outcome, TDeclarationOutcome::Saved) << r.Message.toStdString();
    EXPECT_EQ(r.Notice, QString::fromUtf8(DeclarationSaveText::NoCollector));
    // Compare with the unpaid case above: there the obligation was deleted, here the same row
    // stays with its 600, since the payment detail still refers to it.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID, PAID from PAID2")),
              QStringList{QStringLiteral("%1|600").arg(second)});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              0);
}

// Breaks one precondition at a time and expects the matching message, no id on the row and
// unchanged tables.
TEST_P(PolishDeclarationSaveTest, RefusalsLeaveTheBooksAsTheyWere)
{
    // Marked as a collector but with 0 for both tax accounts, so the contact is found and only the
    // account is missing.
    const int noAccounts =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, "
                              "VPPACCOUNTID, ISTAXCOLLECTOR) values ('US0', 'x', 0, 0, 1)"),
               {});
    const struct {
        const char* Name;
        // Changes the row, the layout or, through the captured fixture, the user settings. It runs
        // inside the loop, right before the save it is meant to spoil.
        std::function<void(TDeclarationPL&, TVat7Layout&)> Change;
        QString Message;
    } cases[] = {
        {"no transaction code",
         [this](TDeclarationPL&, TVat7Layout&) {
             SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QStringLiteral("abc"));
         },
         QString::fromUtf8(DeclarationClosingText::NoBatchCode)},
        {"no rounding account",
         [this](TDeclarationPL&, TVat7Layout&) {
             SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString());
         },
         QString::fromUtf8(DeclarationClosingText::NoRoundingAccount)},
        {"a collector without accounts",
         [noAccounts](TDeclarationPL& row, TVat7Layout&) { row.TaxId = noAccounts; },
         QString::fromUtf8(DeclarationSaveText::NoTaxAccount)},
        {"a failing formula",
         [](TDeclarationPL&, TVat7Layout& layout) {
             layout.Layout = 1;
             // Slots are indexed from 0 and positions numbered from 1, so Slots[44] holds the
             // formula of position 45, the number expected in the message. The formula divides by
             // zero to make the calculation fail.
             for (int n = 1; n <= PolishLineCount; ++n) {
                 layout.Slots[size_t(n - 1)].LineNo = n;
                 layout.Slots[size_t(n - 1)].HasEditor = n >= 10 && n <= 55;
             }
             layout.Slots[44].Calculation = QStringLiteral("select LineNo44 / 0 as Result");
         },
         QString::fromUtf8(DeclarationPLText::FormulaFailed).arg(45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Restores what an earlier case may have broken; otherwise the later cases would be
        // refused for the wrong reason.
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"), QString::number(code));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(roundingRevenue));
        TDeclarationPL row = Row(60000);
        TVat7Layout layout;
        c.Change(row, layout);
        // Taken after the change, so that only the save itself can account for a difference.
        const QStringList before = Snapshot();
        const TDeclarationSaveResult r = SavePolishDeclaration(Db(), row, layout, context);
        EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(row.Id, 0);
        EXPECT_EQ(Snapshot(), before);
    }
}

// Removes the obstacles to deletion one by one: a later declaration, a payment, another user's
// lock. Each refusal is provoked while the other obstacles are absent.
TEST_P(PolishDeclarationSaveTest, OnlyTheLatestUnpaidDeclarationIsDeleted)
{
    TDeclarationPL february = Row(10000);
    february.Begin = EncodeDate(2014, 2, 1);
    february.End = EncodeDate(2014, 2, 28);
    february = Stored(february);
    TDeclarationPL march = Stored(Row(60000));
    // Drops the locks that Stored took, so they play no part in the refusals below.
    Db().Execute(QStringLiteral("delete from INUSE"));
    TDeclarationDeleteContext del;
    del.User = context.User;
    EXPECT_EQ(CheckPolishDeclarationDelete(Db(), february.Id, del).Message,
              QString::fromUtf8(DeclarationSaveText::NotLatest));
    EXPECT_EQ(DeletePolishDeclaration(Db(), february.Id, del).Outcome, TDeclarationOutcome::Refused);

    // Even 1.00 paid against 600.00 blocks the deletion.
    Pay(Obligation(march.Id), 1);
    EXPECT_EQ(DeletePolishDeclaration(Db(), march.Id, del).Message,
              QString::fromUtf8(DeclarationClosingText::Paid));
    // Undoes both halves of Pay, the detail row and the paid total, to make the declaration unpaid
    // again.
    Db().Execute(QStringLiteral("delete from PAYMENTDETAILS"));
    Db().Execute(QStringLiteral("update PAID2 set PAID = 0"));

    // Another user's live edit refuses; then the declaration goes with its batch and obligation.
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), march.Id, QStringLiteral("bert"));
    EXPECT_EQ(DeletePolishDeclaration(Db(), march.Id, del).Outcome, TDeclarationOutcome::Refused);
    Db().Execute(QStringLiteral("delete from INUSE"));
    ASSERT_EQ(DeletePolishDeclaration(Db(), march.Id, del).Outcome, TDeclarationOutcome::Saved);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ID from TAXDECLARATION")),
              QStringList{QString::number(february.Id)});
    // The 60 rows left are those of February; those of March went with their declaration.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION_DETAILS")).toInt(), 60);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where ID = ?"), {march.BatchId})
                  .toInt(),
              0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES where BATCHID = ?"), {march.BatchId})
            .toInt(),
        0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from PAID2 where PARENTID = ?"), {march.Id})
                  .toInt(),
              0);
}

// Runs each operation with its first write failing, then its second, and so on until it gets
// through. Every failed attempt must roll back completely, so the final success also shows that no
// remains of earlier attempts are doubled.
TEST_P(PolishDeclarationSaveTest, AFailingWriteKeepsNothingAndTheNextSaveWritesOnce)
{
    TDeclarationPL stored = Stored(Row(60000));
    // A payment of 10.00 is in place so that the edit also has to move a payment, with failures
    // striking in the middle of that too.
    Pay(Obligation(stored.Id), 10);
    // The order matters: "new" adds April, which "delete" later removes. "delete" looks it up by
    // start date because the row created in the first step is local to it.
    const struct {
        const char* Name;
        std::function<bool()> Run; // true when done
    } steps[] = {
        {"new",
         [this] {
             TDeclarationPL april = Row(500);
             april.Begin = EncodeDate(2014, 4, 1);
             april.End = EncodeDate(2014, 4, 30);
             return Save(april).Outcome == TDeclarationOutcome::Saved;
         }},
        {"edit",
         [this, &stored] {
             // Works on a copy so that every attempt starts from the same ids.
             TDeclarationPL copy = stored;
             return Resave(copy, Row(0, 30000, 40000)).Outcome == TDeclarationOutcome::Saved;
         }},
        {"delete",
         [this] {
             TDeclarationDeleteContext del;
             del.User = context.User;
             const int april =
                 Db().ExecuteScalar(
                         QStringLiteral("select ID from TAXDECLARATION where STARTDATE = '2014-04-01'"))
                     .toInt();
             return DeletePolishDeclaration(Db(), april, del).Outcome == TDeclarationOutcome::Saved;
         }},
    };
    for (const auto& s : steps) {
        const QStringList before = Snapshot();
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << s.Name << ", write " << n);
            // Stops the test if an operation never gets through; without a bound the loop would
            // run for ever.
            ASSERT_LT(n, 200);
            TDatabase::FailNthWriteForTests(n);
            try {
                const bool done = s.Run();
                // Reaching this point means the operation made fewer than n writes, so the failure
                // is still armed and must be cleared before anything else writes.
                TDatabase::FailNthWriteForTests(0);
                EXPECT_TRUE(done);
                // Finishing at n = 1 would mean no write was ever made to fail and the step proved
                // nothing.
                EXPECT_GE(n, 2);
                EXPECT_NE(Snapshot(), before);
                break;
            } catch (const EEngineError& e) {
                // Only the simulated failure is accepted here; another error code would point to a
                // fault of its own. The next round arms the hook again with a higher n.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
            }
        }
    }
    // April was added and deleted again, which leaves March with its 60 positions.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION")).toInt(), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION_DETAILS")).toInt(), 60);
    // 400 carried in less 300 excess: 100 to pay, the 10 paid carried to the new obligation.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select TOTALSUM from TAXDECLARATION")), QStringList{"100"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select PAID, TOTALSUM from PAID2")), QStringList{"10|100"});
}

// Starts with a race for the same period, then uses the surviving declaration for two conflicts
// that arise while it is being edited.
TEST_P(PolishDeclarationSaveTest, ASecondWorkstation)
{
    // Two workstations saving the same new period at once: one declaration, the other is stopped.
    std::atomic<int> stopped = 0;
    // Each workstation saves over its own connection and reports the batch number it got, or
    // nothing when it was turned away. The counter is atomic because the saves run at the same
    // time.
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [&](TDatabase& db, int) -> std::optional<int> {
                              TDeclarationPL row = Row(60000);
                              const TDeclarationSaveResult r = Save(row, &db);
                              if (r.Outcome == TDeclarationOutcome::Saved)
                                  return r.Closing.Nr;
                              // Only the period message is counted, so a loser turned away for
                              // another reason makes the test fail.
                              if (r.Message == QString::fromUtf8(DeclarationSaveText::PeriodTaken))
                                  ++stopped;
                              return std::nullopt;
                          });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, std::vector<int>{1});
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION_DETAILS")).toInt(), 60);

    // An edit whose lock another user holds is refused; one whose declaration another deleted is stopped.
    TDeclarationPL stored = LoadDeclarations(Db()).front();
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), stored.Id, QStringLiteral("bert"));
    QStringList before = Snapshot();
    TDeclarationSaveResult r = Resave(stored, Row(70000));
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Refused);
    // A lock held by another user gives Refused, while a declaration that has vanished gives
    // Stopped further down; the two outcomes must not be mixed up.
    EXPECT_EQ(r.Message, QString::fromUtf8(DeclarationSaveText::LockLost));
    EXPECT_EQ(Snapshot(), before);
    TDatabase other;
    company->Connect(other);
    // Bert's lock is cleared first so that the deletion on the second connection meets no lock.
    Db().Execute(QStringLiteral("delete from INUSE"));
    TDeclarationDeleteContext del;
    del.User = QStringLiteral("bert");
    ASSERT_EQ(DeletePolishDeclaration(other, stored.Id, del).Outcome, TDeclarationOutcome::Saved);
    other.Close();
    // The user takes the lock again, so the save gets past the lock check and stops on the missing
    // declaration instead.
    TEditLocks(&Db()).Take(QLatin1String(LockKind::Declaration), stored.Id, context.User);
    before = Snapshot();
    r = Resave(stored, Row(70000));
    EXPECT_EQ(r.Outcome, TDeclarationOutcome::Stopped);
    EXPECT_TRUE(r.Message.endsWith(QString::fromUtf8(DeclarationSaveText::DeletedByOther)))
        << r.Message.toStdString();
    // The save must not bring the deleted declaration back, nor leave a batch or obligation
    // without one.
    EXPECT_EQ(Snapshot(), before);
}

} // namespace
