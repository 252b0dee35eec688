// The Polish VAT-7 printout: its header record from the settings and the period, and the two-page
// form read back from its PDF (monthly "VAT-7" (14) with month boxes, quarterly "VAT-7K" (8) with
// the quarter box, NIP cut to ten boxes, zero amounts blank except the positions the form wants
// written, the refund request ticked only for an amount to refund).

#include "platform/report/uReport.h"
#include "platform/report/uReportEngine.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "tax/fTaxDeclarationPLPrint.h"
#include "tax/uDeclarationPL.h"
#include "tests/support/uCompanyFixture.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the VAT-7 form on two levels: the texts and visibility of the report's components after
// PrepareVat7Report, and the page text read back from its PDF. This helper writes the PDF to a
// temporary directory, runs pdftotext on it and returns the whole text, with the single pages in
// "pages" when the caller passes a list. The fixture supplies the settings and the report; a test
// builds a header from them with Header, fills a TDeclarationPL row and prepares the report before
// it reads anything.
QString Vat7TestPdfText(TppReport& report, QStringList* pages = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vat7.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(report.PrintToPdfBytes());
    // Closing flushes the buffered bytes to disk before another process reads the file.
    file.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. When
    // pdftotext cannot be started the wait returns false and the text is empty.
    EXPECT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    if (pages) {
        *pages = text.split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, so two pages split into three pieces, the
        // last one blank. Without it the list's size is the page count.
        if (!pages->isEmpty() && pages->last().trimmed().isEmpty())
            pages->removeLast();
    }
    return text;
}

QString Vat7TestText(TppReport& report, const char* name)
{
    TppComponent* c = report.FindComponent(QLatin1String(name));
    return c ? c->Text : QStringLiteral("<none>");
}

// A name the report lacks gives false, the same as a hidden component.
bool Vat7TestVisible(TppReport& report, const char* name)
{
    TppComponent* c = report.FindComponent(QLatin1String(name));
    return c && c->Visible;
}

class DeclarationVat7PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("PL"));
        SetProgramFolderForTests(TTempCompany::ProgramFolder());
        settings = {{"taxdeclaration-companyname", "Firma Testowa"},
                    {"company-regnr", "123456785"},
                    {"company-vatcode", "PL5260001246"},
                    {"taxdeclaration-taxdepartment", "Urząd Skarbowy Warszawa-Wola"},
                    {"taxdeclaration-phone", "22 555 01 01"},
                    {"taxdeclaration-personname1", "Anna"},
                    {"taxdeclaration-personname2", "Nowak"},
                    {"taxdeclaration-payertype", "1"}};
    }
    void TearDown() override { SetProgramFolderForTests({}); }
    // Reads the settings map at the time of the call, so a test changes a setting first and then
    // asks for the header. A key that is not in the map reads as an empty string.
    TVat7PrintHeader Header(TDateTime begin, TDateTime end)
    {
        return FillPrintHeader(
            [this](const QString& name) { return QString::fromUtf8(settings.value(name.toStdString())); },
            begin, end);
    }
    QMap<std::string, QByteArray> settings;
    // One report serves both the monthly and the quarterly form; PrepareVat7Report turns it into
    // either by the header. Each test has a fixture object of its own, so no texts carry over
    // between tests.
    TppReport report{QStringLiteral("repVAT7_14")};
};

TEST_F(DeclarationVat7PrintTest, HeaderRecordFromSettingsAndPeriod)
{
    const TVat7PrintHeader january = Header(EncodeDate(2014, 1, 1), EncodeDate(2014, 1, 31));
    EXPECT_EQ(january.CompanyName, QStringLiteral("Firma Testowa , 123456785"));
    EXPECT_EQ(january.NIP, QStringLiteral("PL5260001246"));
    EXPECT_EQ(january.TaxDepartment, QString::fromUtf8("Urząd Skarbowy Warszawa-Wola"));
    EXPECT_EQ(january.PayerType, 1);
    // The difference of the two dates, not the number of days covered: 31 minus 1 is 30.
    EXPECT_EQ(january.PeriodInDays, 30);
    EXPECT_EQ(january.Year, QStringLiteral("2014"));
    EXPECT_EQ(january.Month, QStringLiteral("01"));
    EXPECT_FALSE(Vat7Quarterly(january));

    // 31 days apart is still a month; 32 is not. A payer type that is no whole number ticks nothing.
    const struct {
        TDateTime Begin, End;
        const char* PayerType;
        int Days;
        bool Quarterly;
        int Payer;
        // The quarter follows the begin date: 1 March to 2 April ends in the second quarter but
        // still expects "1". It is filled for monthly periods too.
        const char* Quarter;
    } cases[] = {
        {EncodeDate(2014, 2, 1), EncodeDate(2014, 2, 28), "2", 27, false, 2, "1"},
        {EncodeDate(2014, 3, 1), EncodeDate(2014, 4, 1), "", 31, false, 0, "1"},
        {EncodeDate(2014, 3, 1), EncodeDate(2014, 4, 2), "x", 32, true, 0, "1"},
        {EncodeDate(2014, 1, 1), EncodeDate(2014, 3, 31), " 1 ", 89, true, 1, "1"},
        {EncodeDate(2014, 10, 1), EncodeDate(2014, 12, 31), "1.5", 91, true, 0, "4"},
    };
    for (const auto& c : cases) {
        settings["taxdeclaration-payertype"] = c.PayerType;
        const TVat7PrintHeader h = Header(c.Begin, c.End);
        // Two cases begin on 1 March, so the payer type is needed in the trace to tell them apart.
        SCOPED_TRACE(DateToStr(c.Begin).toStdString() + " " + c.PayerType);
        EXPECT_EQ(h.PeriodInDays, c.Days);
        EXPECT_EQ(Vat7Quarterly(h), c.Quarterly);
        EXPECT_EQ(h.PayerType, c.Payer);
        EXPECT_EQ(h.Quarter, QLatin1String(c.Quarter));
    }
}

TEST_F(DeclarationVat7PrintTest, ZeroAmountsAreBlankExceptTheWrittenPositions)
{
    for (int n = 1; n <= PolishLineCount; ++n) {
        // In these eight positions a zero is written as "0"; in the others it leaves the field
        // blank. A nonzero amount prints in every position.
        const bool written =
            n == 35 || n == 36 || n == 46 || n == 47 || n == 48 || n == 50 || n == 51 || n == 55;
        EXPECT_EQ(Vat7PositionText(n, 0), written ? QStringLiteral("0") : QString()) << n;
        EXPECT_EQ(Vat7PositionText(n, 1500), QStringLiteral("1500")) << n;
    }
    EXPECT_EQ(Vat7PositionText(50, -200), QStringLiteral("-200"));
    // Whole złoty, halves away from zero.
    const std::pair<double, const char*> whole[] = {{0.4, ""},    {0.49, ""},       {0.5, "1"},
                                                    {-0.5, "-1"}, {2.5, "3"},       {-2.5, "-3"},
                                                    {2.49, "2"},  {1499.5, "1500"}, {-0.49, ""}};
    // Position 10 is one of the blank-zero positions, and the blank is decided after rounding:
    // 0.49 and -0.49 both round to zero and print nothing, not "0" or "-0". 2.5 must give 3, which
    // rounding halves to even would turn into 2.
    for (const auto& [value, text] : whole)
        EXPECT_EQ(Vat7PositionText(10, value), QString::fromLatin1(text)) << value;
}

TEST_F(DeclarationVat7PrintTest, JanuaryPrintsTheMonthlyForm)
{
    TDeclarationPL row;
    row.Begin = EncodeDate(2014, 1, 1);
    row.End = EncodeDate(2014, 1, 31);
    row.SetLine(19, 250000); // 2 500 zł of base at 23 %
    row.SetLine(20, 57500);
    row.SetLine(48, 57500);
    row.SetLine(51, 0);
    // Header and row take the same dates, so the form chosen by the header fits the declaration's
    // period. SetLine takes hundredths, so 57500 prints as 575.
    PrepareVat7Report(report, Header(row.Begin, row.End), row);
    EXPECT_EQ(Vat7TestText(report, "lblPayer1Box"), QStringLiteral("X"));
    EXPECT_EQ(Vat7TestText(report, "lblPayer2Box"), QString());
    EXPECT_EQ(Vat7TestText(report, "lblRefundYesBox"), QString());
    EXPECT_TRUE(Vat7TestVisible(report, "lblMonth1"));

    QStringList pages;
    const QString text = Vat7TestPdfText(report, &pages);
    // ASSERT, because the checks below index pages[1].
    ASSERT_EQ(pages.size(), 2) << text.toStdString();
    // "VAT-7" is also found inside "VAT-7K", so the count proves the monthly form only together
    // with the next check.
    EXPECT_EQ(text.count(QStringLiteral("VAT-7")), 3) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("VAT-7K")));
    EXPECT_FALSE(text.contains(QStringLiteral("(8)")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("(14)")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("(14)")));
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8("4. Miesiąc")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Art.99 ust.1 ustawy")));
    // The month "01" is spread over two boxes, one digit each, and lblYear3 holds the last digit
    // of 2014.
    EXPECT_EQ(Vat7TestText(report, "lblMonth0"), QStringLiteral("0"));
    EXPECT_EQ(Vat7TestText(report, "lblMonth1"), QStringLiteral("1"));
    EXPECT_EQ(Vat7TestText(report, "lblYear3"), QStringLiteral("4"));
    // The NIP is cut to its first ten characters, one per box.
    QString nip;
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the call.
    for (int i = 0; i < 10; ++i)
        nip += Vat7TestText(report, QStringLiteral("lblNip%1").arg(i).toLatin1().constData());
    EXPECT_EQ(nip, QStringLiteral("PL52600012"));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("2500")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("575")));
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8("Firma Testowa , 123456785")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Nowak")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("22 555 01 01")));
    // Blank zeros: position 10 prints nothing, 35 and 55 print 0.
    EXPECT_EQ(Vat7TestText(report, "lblPos10"), QString());
    EXPECT_EQ(Vat7TestText(report, "lblPos35"), QStringLiteral("0"));
    EXPECT_EQ(Vat7TestText(report, "lblPos55"), QStringLiteral("0"));
    EXPECT_EQ(report.FindComponent(QStringLiteral("lblPos52")), nullptr); // not printed
}

TEST_F(DeclarationVat7PrintTest, QuarterPrintsTheQuarterlyFormAndARefundIsTicked)
{
    TDeclarationPL row;
    row.Begin = EncodeDate(2014, 1, 1);
    row.End = EncodeDate(2014, 3, 31);
    row.SetLine(50, 30000);
    row.SetLine(51, 30000);
    settings["company-vatcode"] = "5260001246";
    PrepareVat7Report(report, Header(row.Begin, row.End), row);
    // The quarterly form needs one digit only: the first month box takes the quarter number, while
    // the second box and the separators are hidden.
    EXPECT_EQ(Vat7TestText(report, "lblMonth0"), QStringLiteral("1"));
    EXPECT_FALSE(Vat7TestVisible(report, "lblMonth1"));
    EXPECT_FALSE(Vat7TestVisible(report, "lnMonthSep1"));
    EXPECT_FALSE(Vat7TestVisible(report, "lnMonthSep2"));
    EXPECT_EQ(Vat7TestText(report, "lblRefundYesBox"), QStringLiteral("X"));
    EXPECT_EQ(Vat7TestText(report, "lblRefundNoBox"), QString());
    QStringList pages;
    const QString text = Vat7TestPdfText(report, &pages);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(text.count(QStringLiteral("VAT-7K")), 3) << text.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("(8)")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("(8)")));
    EXPECT_FALSE(text.contains(QStringLiteral("(14)")));
    EXPECT_TRUE(pages[0].contains(QString::fromUtf8("4. Kwartał")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Mali podatnicy")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("300")));

    // No refund, or a negative one: the box stays empty.
    for (int64_t refund : {int64_t(0), int64_t(-100)}) {
        row.SetLine(51, refund);
        // The report still holds the "X" from the run above, so the first pass also shows that
        // preparing it again clears an earlier tick.
        PrepareVat7Report(report, Header(row.Begin, row.End), row);
        EXPECT_EQ(Vat7TestText(report, "lblRefundYesBox"), QString()) << refund;
    }
}

} // namespace
