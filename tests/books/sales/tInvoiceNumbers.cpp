// The numbers of a sales invoice on both engines: NR per financial year, the invoice number from a
// department's series or the company counter, the reference number, a refused counter and a save
// that is rolled back.

#include "app/uBankNumbers.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Department 1 puts no digit in front, just like 0, while 3 does. Weights 7, 3, 1 run from the
// right: 3100124 gives 28 + 6 + 1 + 0 + 0 + 1 + 21 = 57, and 3 is missing to 60. Without any digit
// the result is a bare "0", with no check digit.
TEST(InvoiceReference, DigitsOfTheNumberAfterTheDepartment)
{
    const struct {
        const char* BillNr;
        int Division;
        const char* Reference;
    } cases[] = {
        {"1001", 1, "10016"},         // 1*7 + 0 + 0 + 1*7 = 14: check digit 6
        {"1001", 0, "10016"},         // no department
        {"A-1001/24", 3, "31001243"}, // 3, then 1 0 0 1 2 4, then the check digit
        {"A-1001/24", 1, "1001244"},  {"no digits", 1, "0"}, {"", 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.BillNr);
        EXPECT_EQ(InvoiceReferenceNr(QLatin1String(c.BillNr), c.Division), QLatin1String(c.Reference));
    }
}

class InvoiceNumbersTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base SetUp does not end this function, so the inserts have to be left out
        // here.
        if (IsSkipped())
            return;
        // Both counters start at 1001, so the two sources differ just by the prefix and suffix:
        // "A-1001/24" from the series, "1001" from the company.
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, PREFIX, INVOICENR, SUFFIX) "
                                    "VALUES ('A', 'Series', 'A-', 1001, '/24')"));
        // No INVOICENR is given, so this department falls back on the company counter.
        Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('B', 'No series')"));
        series = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM DIVISIONS WHERE CODE = 'A'")).toInt();
        plain = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM DIVISIONS WHERE CODE = 'B'")).toInt();
    }
    // Sets NR directly, past the numbering code, so a test can build gaps and numbers out of date
    // order.
    int AddInvoice(int nr, TDateTime date)
    {
        Db().Execute(QStringLiteral("INSERT INTO INVOICES (NR, DOCDATE, TRANSDATE) VALUES (?, ?, ?)"),
                     {nr, DateToIsoText(date), DateToIsoText(date)});
        return int(Db().LastInsertId());
    }
    QString Setting() { return GetUserSetting(Db(), QStringLiteral("invoice-nr")); }
    qint64 SeriesCounter()
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT INVOICENR FROM DIVISIONS WHERE ID = ?"), {series})
            .toLongLong();
    }
    int series = 0, plain = 0;
};

TEST_P(InvoiceNumbersTest, RowNumberRunsWithinTheFinancialYear)
{
    const int year = TTempCompany::DefaultYear;
    // NextInvoiceRowNr is also asked about the following year, so that year gets its own period
    // here.
    Db().Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) "
                                "VALUES ('next', ?, ?, 1, 0, 0)"),
                 {DateToIsoText(EncodeDate(year + 1, 1, 1)), DateToIsoText(EncodeDate(year + 1, 12, 31))});
    EXPECT_EQ(NextInvoiceRowNr(Db(), 0, EncodeDate(year, 3, 1)), 1);
    // The later date gets the lower number, so the highest NR of the year is not on its latest
    // invoice.
    const int june = AddInvoice(1, EncodeDate(year, 6, 1));
    const int may = AddInvoice(2, EncodeDate(year, 5, 1));
    AddInvoice(40, EncodeDate(year + 1, 1, 1));
    // Dated earlier, it still gets the highest + 1; the invoice itself is left out.
    EXPECT_EQ(NextInvoiceRowNr(Db(), 0, EncodeDate(year, 1, 1)), 3);
    // Without the May invoice the highest is 1, so it gets its own 2 back. Without the June one
    // the highest is still 2, so the next line expects 3: a gap lower down is not filled.
    EXPECT_EQ(NextInvoiceRowNr(Db(), may, EncodeDate(year, 5, 1)), 2);
    EXPECT_EQ(NextInvoiceRowNr(Db(), june, EncodeDate(year, 12, 31)), 3);
    // 40 + 1, with this year's numbers left out.
    EXPECT_EQ(NextInvoiceRowNr(Db(), 0, EncodeDate(year + 1, 12, 31)), 41);
    // The year's last day holds the year's highest number: it counts in its year (next 4, and it
    // keeps its own 3), while the next year's higher numbers do not.
    const int last = AddInvoice(3, EncodeDate(year, 12, 31));
    EXPECT_EQ(NextInvoiceRowNr(Db(), 0, EncodeDate(year, 3, 1)), 4);
    EXPECT_EQ(NextInvoiceRowNr(Db(), last, EncodeDate(year, 12, 31)), 3);
    EXPECT_EQ(NextInvoiceRowNr(Db(), 0, EncodeDate(year + 1, 1, 1)), 41);
}

TEST_P(InvoiceNumbersTest, NumbersComeFromTheSeriesInUseAndATakenOneRaisesItsCounter)
{
    // The first two references are made from the department's ID and the digits of the number.
    // With a customer's base the invoice number plays no part: 778899 gives 63 + 27 + 8 + 56 + 21
    // + 7 = 182, so the check digit is 8.
    const struct {
        const char* Name;
        int Division;
        const char* Customer;
        const char* BillNr;
        QString Reference;
    } cases[] = {
        {"department series", series, "", "A-1001/24",
         AddReferenceCheckDigit(QString::number(series) + QStringLiteral("100124"))},
        {"department without series", plain, "", "1001",
         AddReferenceCheckDigit(QString::number(plain) + QStringLiteral("1001"))},
        {"default department", 1, "", "1001", QStringLiteral("10016")},
        {"customer's reference base", 0, "778899", "1001", QStringLiteral("7788998")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TInvoiceNumbers shown = PeekInvoiceNumbers(Db(), c.Division, QLatin1String(c.Customer));
        EXPECT_EQ(shown.BillNr, QLatin1String(c.BillNr));
        EXPECT_EQ(shown.ReferenceNr, c.Reference);
        // A save refused after taking the number leaves the counter.
        {
            // Leaves its scope without a Commit, which rolls the raised counter back.
            TTransaction refused(Db());
            TakeInvoiceNumbers(Db(), c.Division, QLatin1String(c.Customer));
        }
        EXPECT_EQ(PeekInvoiceNumbers(Db(), c.Division, QLatin1String(c.Customer)).BillNr, shown.BillNr);
        // Both counters are noted before the take, since a case has to raise the one in use and
        // leave the other alone.
        const qint64 before = SeriesCounter();
        const QString setting = Setting();
        TTransaction saved(Db());
        EXPECT_EQ(TakeInvoiceNumbers(Db(), c.Division, QLatin1String(c.Customer)).BillNr, shown.BillNr);
        saved.Commit();
        if (c.Division == series) {
            EXPECT_EQ(SeriesCounter(), before + 1);
            EXPECT_EQ(Setting(), setting);
        } else {
            EXPECT_EQ(SeriesCounter(), before);
            EXPECT_EQ(Setting(), QString::number(setting.toInt() + 1));
            // The later cases expect 1001 again. The series counter needs no reset, as a single
            // case draws on it.
            SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        }
    }
    // A counter that is not a whole number is refused with its message, on the window and the save.
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("12a"));
    const QString refusal = QString::fromLatin1(CounterNotWholeText).arg(QStringLiteral("invoice-nr"));
    // Peek goes first, then take; both have to refuse, so a bad counter is noticed before anything
    // is saved.
    for (const bool take : {false, true}) {
        try {
            if (take)
                TakeInvoiceNumbers(Db(), 1, {});
            else
                PeekInvoiceNumbers(Db(), 1, {});
            // Reached only if neither call threw.
            ADD_FAILURE() << "not refused";
        } catch (const ENumberSeriesRefused& e) {
            EXPECT_EQ(e.Message(), refusal);
        }
    }
    // The refused take has not overwritten the faulty text with a number.
    EXPECT_EQ(Setting(), QStringLiteral("12a"));
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceNumbersTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
