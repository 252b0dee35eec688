// The document number series on both engines: a department's own series or the company counter,
// counters that are no whole number, the caller's unit with its n-th write failing, and two
// workstations taking numbers at once.

#include "app/uFieldChecks.h"
#include "app/uSettings.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

class NumberSeriesTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME IN ('invoice-nr', 'stockin-nr', "
                                    "'stockout-nr', 'production-nr')"));
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("500"));
        series = AddDivision(QStringLiteral("A-"), 1001, QStringLiteral("/24"));
        plain = AddDivision({}, QVariant(), {});
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    int AddDivision(const QString& prefix, const QVariant& invoiceNr, const QString& suffix)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, PREFIX, INVOICENR, STOCKINNR, SUFFIX) "
                           "VALUES (?, 'Dept', ?, ?, 7, ?)"),
            {QStringLiteral("D%1").arg(++made), prefix, invoiceNr, suffix});
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT ID FROM DIVISIONS WHERE CODE = ?"),
                           {QStringLiteral("D%1").arg(made)})
            .toInt();
    }
    qint64 Counter(int division, const char* column = "INVOICENR")
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT %1 FROM DIVISIONS WHERE ID = ?").arg(QLatin1String(column)),
                           {division})
            .toLongLong();
    }
    bool CounterIsNull(int division)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT INVOICENR FROM DIVISIONS WHERE ID = ?"), {division})
            .isNull();
    }
    QString Setting(const char* name) { return GetUserSetting(Db(), QLatin1String(name)); }
    void ExpectRefused(const std::function<void()>& run, const QString& text)
    {
        try {
            run();
            ADD_FAILURE() << "not refused";
        } catch (const ENumberSeriesRefused& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }

    std::unique_ptr<TEngineCompany> company;
    int series = 0, plain = 0, made = 0;
};

// A department with its own counter numbers prefix + counter + suffix and raises only its own
// counter; everything else falls back to the company counter of the series.
TEST_P(NumberSeriesTest, DepartmentSeriesElseCompanyCounter)
{
    struct Case {
        const char* Name;
        TNumberSeries Series;
        int Division;
        const char* Text;
        bool FromDivision;
    };
    const Case cases[] = {
        {"department series", TNumberSeries::Invoice, series, "A-1001/24", true},
        {"department without counter", TNumberSeries::Invoice, plain, "500", false},
        {"reserved department", TNumberSeries::Invoice, 1, "501", false},
        {"no department", TNumberSeries::Invoice, 0, "502", false},
        {"stock in of the department", TNumberSeries::StockIn, series, "A-7/24", true},
        {"missing stock-out counter", TNumberSeries::StockOut, series, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDocumentNumber peek = PeekDocumentNumber(Db(), c.Series, c.Division);
        const TDocumentNumber taken = TakeDocumentNumber(Db(), c.Series, c.Division);
        EXPECT_EQ(peek.Text, QLatin1String(c.Text));
        EXPECT_EQ(taken.Text, peek.Text);
        EXPECT_EQ(taken.FromDivision, c.FromDivision);
    }
    EXPECT_EQ(Counter(series), 1002);
    EXPECT_EQ(Counter(series, "STOCKINNR"), 8);
    EXPECT_TRUE(CounterIsNull(plain));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("503"));
    EXPECT_EQ(Setting("stockout-nr"), QStringLiteral("1"));
    // Clearing the department's counter sends its invoices back to the company counter.
    Db().Execute(QStringLiteral("UPDATE DIVISIONS SET INVOICENR = NULL WHERE ID = ?"), {series});
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("503"));
}

TEST_P(NumberSeriesTest, ACounterThatIsNoWholeNumberIsRefusedAndKept)
{
    const QString setting = QLatin1String(CounterNotWholeText).arg(QStringLiteral("invoice-nr"));
    // The rule of every counter: digits, blanks around them allowed; no sign, no fraction.
    for (const char* bad : {"12a", "1.5", "-", "+5", "-3"}) {
        SCOPED_TRACE(bad);
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QLatin1String(bad));
        ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::Invoice, 0); }, setting);
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, plain); }, setting);
        EXPECT_EQ(Setting("invoice-nr"), QLatin1String(bad));
    }
    // An empty counter starts from 0, one with blanks is read without them.
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QString());
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, 0).Text, QStringLiteral("0"));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("1"));
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral(" 41 "));
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, 0).Text, QStringLiteral("41"));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("42"));
    if (GetParam() == TCompanyEngine::File) {
        // Only the file keeps a text in the department's integer column.
        Db().Execute(QStringLiteral("UPDATE DIVISIONS SET INVOICENR = 'x1' WHERE ID = ?"), {series});
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, series); },
                      QLatin1String(CounterNotWholeText).arg(QStringLiteral("INVOICENR")));
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("SELECT INVOICENR FROM DIVISIONS WHERE ID = ?"), {series}),
            QVariant(QStringLiteral("x1")));
    }
}

TEST(NumberSeriesRule, WholeCountersAreDigitsOnly)
{
    const struct {
        const char* Text;
        bool Whole;
        qint64 Value;
    } cases[] = {{"0", true, 0},
                 {"00042", true, 42},
                 {" 7 ", true, 7},
                 {"999999999999999999", true, 999999999999999999}, // 18 digits, the most
                 {"1000000000000000000", false, 0},                // 19
                 {"+5", false, 0},
                 {"-3", false, 0},
                 {"", false, 0},
                 {"1 2", false, 0},
                 {"\u0663", false, 0}};
    for (const auto& c : cases) {
        qint64 value = -1;
        EXPECT_EQ(ParseWholeCounter(QString::fromUtf8(c.Text), value), c.Whole) << c.Text;
        if (c.Whole) {
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
}

// The number is taken in the caller's unit: a save that rolls back, or whose n-th write fails,
// leaves the counters as they were.
TEST_P(NumberSeriesTest, TheCallersUnitDecides)
{
    {
        TTransaction save(Db());
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("A-1001/24"));
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, 0).Text, QStringLiteral("500"));
    } // rolled back
    EXPECT_EQ(Counter(series), 1001);
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("500"));
    // A department without a counter of its own and no department both take the company counter.
    for (int division : {series, plain, 0}) {
        SCOPED_TRACE(division);
        const qint64 counter = Counter(series);
        const QString setting = Setting("invoice-nr");
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                TTransaction save(Db());
                TakeDocumentNumber(Db(), TNumberSeries::Invoice, division);
                Db().Execute(
                    QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('zz', 'document')"));
                save.Commit();
            } catch (const EEngineError& e) {
                ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
                EXPECT_EQ(Counter(series), counter);
                EXPECT_EQ(Setting("invoice-nr"), setting);
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(n, 3);
            break;
        }
        Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE CODE = 'zz'"));
    }
    EXPECT_EQ(Counter(series), 1002);
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("502"));
}

// Two workstations taking numbers at once get consecutive numbers: of one department, of the
// company counter, and of the company counter reached once through a department without a series.
TEST_P(NumberSeriesTest, TwoWorkstationsGetConsecutiveNumbers)
{
    constexpr int PerStation = 10;
    const struct {
        const char* Name;
        bool FirstIsSeries;  // the first workstation's division: `series`, else `plain`
        bool SecondIsSeries; // the second's: `series`, else none (0)
        qint64 First;
    } cases[] = {{"one department", true, true, 1001}, {"company counter both ways", false, false, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int divisions[] = {c.FirstIsSeries ? series : plain, c.SecondIsSeries ? series : 0};
        const TNumbersTaken taken =
            TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, PerStation,
                              [&](TDatabase& db, int w) -> std::optional<int> {
                                  TTransaction save(db);
                                  const TDocumentNumber n =
                                      TakeDocumentNumber(db, TNumberSeries::Invoice, divisions[w]);
                                  save.Commit();
                                  return int(n.Counter);
                              });
        EXPECT_EQ(taken.Errors, 0);
        ASSERT_EQ(taken.Numbers.size(), size_t(2 * PerStation));
        for (int i = 0; i < 2 * PerStation; ++i)
            EXPECT_EQ(taken.Numbers[size_t(i)], c.First + i);
    }
    EXPECT_EQ(Counter(series), 1001 + 2 * PerStation);
    EXPECT_EQ(Setting("invoice-nr"), QString::number(500 + 2 * PerStation));
}

// A series gives its last number while it fits 16 characters and its counter can still be raised;
// after that Peek and Take refuse with the program's own message and nothing moves.
TEST_P(NumberSeriesTest, ASeriesEndsWhereItsNumberOrItsCounterNoLongerFits)
{
    struct Case {
        const char* Name;
        const char* Prefix; // nullptr: the company counter
        const char* Counter;
        const char* Suffix;
        const char* Number;  // the number given; nullptr: refused
        const char* Refusal; // when refused
    };
    const Case cases[] = {
        {"department at 16 characters", "INV24-", "9999999", "/EE", "INV24-9999999/EE", nullptr},
        {"department at 17 characters", "INV24-", "10000000", "/EE", nullptr, SeriesFullText},
        {"company at 16 digits", nullptr, "9999999999999999", nullptr, "9999999999999999", nullptr},
        {"company at 17 digits", nullptr, "10000000000000000", nullptr, nullptr, SeriesFullText},
        {"department counter below its end", "", "2147483646", "", "2147483646", nullptr},
        {"department counter at its end", "", "2147483647", "", nullptr, CounterAtEndText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        int division = 0;
        if (c.Prefix)
            division = AddDivision(QLatin1String(c.Prefix), QString::fromLatin1(c.Counter).toLongLong(),
                                   QLatin1String(c.Suffix));
        else
            SetUserSetting(Db(), QStringLiteral("invoice-nr"), QLatin1String(c.Counter));
        const auto counter = [&] {
            return c.Prefix ? QString::number(Counter(division)) : Setting("invoice-nr");
        };
        if (c.Number) {
            EXPECT_EQ(PeekDocumentNumber(Db(), TNumberSeries::Invoice, division).Text,
                      QLatin1String(c.Number));
            EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, division).Text,
                      QLatin1String(c.Number));
            EXPECT_EQ(counter(), QString::number(QString::fromLatin1(c.Counter).toLongLong() + 1));
            continue;
        }
        ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::Invoice, division); },
                      QLatin1String(c.Refusal));
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, division); },
                      QLatin1String(c.Refusal));
        EXPECT_EQ(counter(), QLatin1String(c.Counter));
    }
}

// A cash desk numbers receipts from INCOMINGNR and expenses from OUTGOINGNR, in the caller's unit;
// two workstations taking at once get consecutive numbers.
class CashDeskSeriesTest : public NumberSeriesTest {
protected:
    void SetUp() override
    {
        NumberSeriesTest::SetUp();
        if (IsSkipped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, "
                                    "CASHTYPE, ACTIVEIN) VALUES ('Till', 1, 1, 17, 9, 1, 1)"));
        desk = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CASH WHERE NAME = 'Till'")).toInt();
    }
    QVariant DeskCounter(const char* column)
    {
        return Db().ExecuteScalar(
            QStringLiteral("SELECT %1 FROM CASH WHERE ID = ?").arg(QLatin1String(column)), {desk});
    }
    int desk = 0;
};

TEST_P(CashDeskSeriesTest, ReceiptsAndExpensesTakeTheirOwnCounter)
{
    EXPECT_EQ(CashDeskSeriesOf(50), TNumberSeries::CashReceipt);
    EXPECT_EQ(CashDeskSeriesOf(-0.01), TNumberSeries::CashExpense);
    EXPECT_FALSE(CashDeskSeriesOf(0).has_value());
    EXPECT_EQ(PeekDocumentNumber(Db(), TNumberSeries::CashReceipt, desk).Text, QStringLiteral("17"));
    EXPECT_EQ(PeekDocumentNumber(Db(), TNumberSeries::CashExpense, desk).Text, QStringLiteral("9"));
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk).Text, QStringLiteral("17"));
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashExpense, desk).Text, QStringLiteral("9"));
    EXPECT_EQ(DeskCounter("INCOMINGNR").toInt(), 18);
    EXPECT_EQ(DeskCounter("OUTGOINGNR").toInt(), 10);
    // Other series stay where they were.
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("500"));
    EXPECT_EQ(Counter(series), 1001);
    // An empty counter reads 0; a desk that is not there proposes nothing and takes nothing.
    Db().Execute(QStringLiteral("UPDATE CASH SET OUTGOINGNR = NULL WHERE ID = ?"), {desk});
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashExpense, desk).Text, QStringLiteral("0"));
    EXPECT_EQ(DeskCounter("OUTGOINGNR").toInt(), 1);
    EXPECT_TRUE(PeekDocumentNumber(Db(), TNumberSeries::CashReceipt, desk + 1000).Text.isEmpty());
    ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk + 1000); },
                  QLatin1String(CashDeskNotFoundText));
    // A negative counter is no whole number either.
    Db().Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = -4 WHERE ID = ?"), {desk});
    ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::CashReceipt, desk); },
                  QLatin1String(CounterNotWholeText).arg(QStringLiteral("INCOMINGNR")));
    if (GetParam() == TCompanyEngine::File) {
        // Only the file keeps a text in the desk's integer column: "12a" is refused and kept, a
        // whole text is read.
        Db().Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = '12a' WHERE ID = ?"), {desk});
        const QString refusal = QLatin1String(CounterNotWholeText).arg(QStringLiteral("INCOMINGNR"));
        ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::CashReceipt, desk); }, refusal);
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk); }, refusal);
        EXPECT_EQ(DeskCounter("INCOMINGNR"), QVariant(QStringLiteral("12a")));
        Db().Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = ' 12 ' WHERE ID = ?"), {desk});
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk).Text, QStringLiteral("12"));
        EXPECT_EQ(DeskCounter("INCOMINGNR").toInt(), 13);
    }
}

// A desk's counters are INTEGER columns: the counter at 2147483647 cannot be raised, so it gives no
// number, on the file (which would store 2147483648) and on the server (which would refuse in its
// own words) alike; the counter below it gives its number and reaches the end.
TEST_P(CashDeskSeriesTest, ACounterAtItsColumnsEndRefuses)
{
    Db().Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = 2147483646 WHERE ID = ?"), {desk});
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk).Text, QStringLiteral("2147483646"));
    EXPECT_EQ(DeskCounter("INCOMINGNR").toLongLong(), 2147483647LL);
    const QString end = QLatin1String(CounterAtEndText);
    ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::CashReceipt, desk); }, end);
    for (int k = 0; k < 2; ++k)
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk); }, end);
    EXPECT_EQ(DeskCounter("INCOMINGNR").toLongLong(), 2147483647LL);
    // The desk's other series goes on.
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashExpense, desk).Text, QStringLiteral("9"));
}

TEST_P(CashDeskSeriesTest, TheCallersUnitDecidesAndWorkstationsGetConsecutiveNumbers)
{
    {
        TTransaction save(Db());
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::CashReceipt, desk).Text, QStringLiteral("17"));
    } // rolled back
    EXPECT_EQ(DeskCounter("INCOMINGNR").toInt(), 17);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            TTransaction save(Db());
            TakeDocumentNumber(Db(), TNumberSeries::CashExpense, desk);
            Db().Execute(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('zz', 'document')"));
            save.Commit();
        } catch (const EEngineError& e) {
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(DeskCounter("OUTGOINGNR").toInt(), 9);
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GE(n, 2);
        break;
    }
    EXPECT_EQ(DeskCounter("OUTGOINGNR").toInt(), 10);

    constexpr int PerStation = 10;
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, PerStation,
                                                  [&](TDatabase& db, int) -> std::optional<int> {
                                                      TTransaction save(db);
                                                      const TDocumentNumber n = TakeDocumentNumber(
                                                          db, TNumberSeries::CashReceipt, desk);
                                                      save.Commit();
                                                      return int(n.Counter);
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    ASSERT_EQ(taken.Numbers.size(), size_t(2 * PerStation));
    for (int i = 0; i < 2 * PerStation; ++i)
        EXPECT_EQ(taken.Numbers[size_t(i)], 17 + i);
    EXPECT_EQ(DeskCounter("INCOMINGNR").toInt(), 17 + 2 * PerStation);
}

// Another workstation in the middle of a save holds the write lock: the department's number is
// refused once the wait is over, and nothing moves. On the file only: the server waits its 10 s.
class NumberSeriesFileTest : public NumberSeriesTest {};

TEST_P(NumberSeriesFileTest, ALockHeldElsewhereRefusesTheDepartmentNumber)
{
    TDatabase other;
    company->Connect(other);
    other.StartTransaction();
    other.Execute(QStringLiteral("UPDATE DIVISIONS SET NAME = 'Busy' WHERE ID = ?"), {series});
    Db().ExecuteRows(QStringLiteral("PRAGMA busy_timeout = 50"));
    ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, series); },
                  QLatin1String(DivisionNumberInUseText));
    other.Rollback();
    other.Close();
    EXPECT_EQ(Counter(series), 1001);
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("A-1001/24"));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, NumberSeriesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, CashDeskSeriesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, NumberSeriesFileTest, ::testing::Values(TCompanyEngine::File),
                         CompanyEngineName);
