#include "app/uSettings.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "tests/support/uCompanyFixture.h"

#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <memory>
#include <thread>

namespace {

class NumberSeriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME IN ('invoice-nr', 'stockin-nr', "
                                    "'stockout-nr', 'production-nr')"));
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("500"));
        series = AddDivision(QStringLiteral("A-"), 1001, QStringLiteral("/24"));
        plain = AddDivision({}, QVariant(), {});
    }
    TDatabase& Db() { return company->Db(); }
    int AddDivision(const QString& prefix, const QVariant& invoiceNr, const QString& suffix)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, PREFIX, INVOICENR, STOCKINNR, SUFFIX) "
                           "VALUES (?, 'Dept', ?, ?, 7, ?)"),
            {QStringLiteral("D%1").arg(++made), prefix, invoiceNr, suffix});
        return int(Db().LastInsertId());
    }
    QVariant Counter(int division, const char* column = "INVOICENR")
    {
        return Db().ExecuteScalar(
            QStringLiteral("SELECT %1 FROM DIVISIONS WHERE ID = ?").arg(QLatin1String(column)), {division});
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

    std::unique_ptr<TTempCompany> company;
    int series = 0, plain = 0, made = 0;
};

// A department with its own counter numbers prefix + counter + suffix and raises only its own
// counter; everything else falls back to the company counter of the series.
TEST_F(NumberSeriesTest, DepartmentSeriesElseCompanyCounter)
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
    EXPECT_EQ(Counter(series), QVariant(1002));
    EXPECT_EQ(Counter(series, "STOCKINNR"), QVariant(8));
    EXPECT_TRUE(Counter(plain).isNull());
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("503"));
    EXPECT_EQ(Setting("stockout-nr"), QStringLiteral("1"));
    // Clearing the department's counter sends its invoices back to the company counter.
    Db().Execute(QStringLiteral("UPDATE DIVISIONS SET INVOICENR = NULL WHERE ID = ?"), {series});
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("503"));
}

TEST_F(NumberSeriesTest, ACounterThatIsNoWholeNumberIsRefusedAndKept)
{
    const QString setting = QLatin1String(CounterNotWholeText).arg(QStringLiteral("invoice-nr"));
    for (const char* bad : {"12a", "1.5", "-"}) {
        SCOPED_TRACE(bad);
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QLatin1String(bad));
        ExpectRefused([&] { PeekDocumentNumber(Db(), TNumberSeries::Invoice, 0); }, setting);
        ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, plain); }, setting);
        EXPECT_EQ(Setting("invoice-nr"), QLatin1String(bad));
    }
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral(" 41 "));
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, 0).Text, QStringLiteral("41"));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("42"));
    // A text in the department's counter column.
    Db().Execute(QStringLiteral("UPDATE DIVISIONS SET INVOICENR = 'x1' WHERE ID = ?"), {series});
    ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, series); },
                  QLatin1String(CounterNotWholeText).arg(QStringLiteral("INVOICENR")));
    EXPECT_EQ(Counter(series), QVariant(QStringLiteral("x1")));
}

// The number is taken in the caller's unit: a save that rolls back, or whose n-th write fails,
// leaves the counters as they were.
TEST_F(NumberSeriesTest, TheCallersUnitDecides)
{
    {
        TTransaction save(Db());
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("A-1001/24"));
        EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, 0).Text, QStringLiteral("500"));
    } // rolled back
    EXPECT_EQ(Counter(series), QVariant(1001));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("500"));
    for (int division : {series, 0}) {
        const QVariant counter = Counter(series);
        const QString setting = Setting("invoice-nr");
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                TTransaction save(Db());
                TakeDocumentNumber(Db(), TNumberSeries::Invoice, division);
                Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, BILLNR) VALUES (900, 'x')"));
                save.Commit();
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Counter(series), counter);
                EXPECT_EQ(Setting("invoice-nr"), setting);
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_GE(n, 3);
            break;
        }
        Db().Execute(QStringLiteral("DELETE FROM INVOICES WHERE ID = 900"));
    }
    EXPECT_EQ(Counter(series), QVariant(1002));
    EXPECT_EQ(Setting("invoice-nr"), QStringLiteral("501"));
}

// Another workstation in the middle of a save holds the write lock: the department's number is
// refused once the wait is over, and nothing moves.
TEST_F(NumberSeriesTest, ALockHeldElsewhereRefusesTheDepartmentNumber)
{
    TDatabase other;
    other.OpenCompanyFolder(company->Folder());
    other.StartTransaction();
    other.Execute(QStringLiteral("UPDATE DIVISIONS SET NAME = 'Busy' WHERE ID = ?"), {series});
    Db().ExecuteRows(QStringLiteral("PRAGMA busy_timeout = 50"));
    ExpectRefused([&] { TakeDocumentNumber(Db(), TNumberSeries::Invoice, series); },
                  QLatin1String(DivisionNumberInUseText));
    other.Rollback();
    other.Close();
    EXPECT_EQ(Counter(series), QVariant(1001));
    EXPECT_EQ(TakeDocumentNumber(Db(), TNumberSeries::Invoice, series).Text, QStringLiteral("A-1001/24"));
}

// Two workstations saving documents of one department at once never share a number.
TEST_F(NumberSeriesTest, TwoWorkstationsGetDifferentNumbers)
{
    constexpr int PerStation = 10;
    const QString folder = company->Folder();
    std::unique_ptr<std::latch> ready;
    std::mutex guard;
    QStringList numbers;
    std::atomic<int> failures = 0;
    auto station = [&](int division) {
        TDatabase db;
        db.OpenCompanyFolder(folder);
        ready->arrive_and_wait();
        for (int i = 0; i < PerStation; ++i) {
            try {
                TTransaction save(db);
                const TDocumentNumber n = TakeDocumentNumber(db, TNumberSeries::Invoice, division);
                save.Commit();
                std::lock_guard lock(guard);
                numbers << n.Text;
            } catch (const Exception&) {
                ++failures;
            }
        }
        db.Close();
    };
    for (int division : {series, 0}) {
        numbers.clear();
        ready = std::make_unique<std::latch>(2);
        std::thread a(station, division), b(station, division);
        a.join();
        b.join();
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * PerStation);
    }
    EXPECT_EQ(Counter(series), QVariant(1001 + 2 * PerStation));
    EXPECT_EQ(Setting("invoice-nr"), QString::number(500 + 2 * PerStation));
}

} // namespace
