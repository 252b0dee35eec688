/*
 * Runs the archive transaction print against a temporary company database and reads the resulting
 * PDF back as text. The fixture prepares the company, the euro id and a fixed print setup; each
 * test then inserts its own rows and goes through PdfText, which returns the PDF's text and hands
 * back the print's message separately. The stored transaction has to be created before printing,
 * and the two tests cover the print with and without that step.
 */
#include "maintenance/fArchiveTransactionPrint.h"

#include "maintenance/uArchiveTransaction.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/support/uCompanyFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ArchiveTransactionPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        setup.CompanyName = QStringLiteral("Harbour OÜ");
        // The date and the time of day add up to one fixed moment, 6 May 2014 13:45:12, so the
        // printed text does not depend on when the test runs.
        setup.PrintedAt = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0);
        setup.BaseCurrencyId = eur;
    }
    TDatabase& Db() { return company->Db(); }
    // The statement is read as Latin-1, so keep it plain ASCII and pass other text through the
    // bound values. Returns the new row's id for use as a key in later inserts.
    int Insert(const char* sql, const QVariantList& values = {})
    {
        Db().Execute(QLatin1String(sql), values);
        return int(Db().LastInsertId());
    }
    QString PdfText(int archive, QString& message)
    {
        const QString pdf = dir.filePath(QStringLiteral("archive.pdf"));
        TDesktopOpenRecorder opened;
        TJournalPrint print;
        message = RunArchiveTransactionPrint(print, Db(), archive, setup, TJournalPrintAction::Pdf, pdf);
        // A print that wrote no file gives an empty text; the message is already set by then, so
        // the caller can still check it.
        if (!QFile::exists(pdf))
            return {};
        QProcess p;
        // "-layout" keeps the columns in place as on the page, and the final "-" sends the text to
        // standard output instead of a file.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    std::unique_ptr<TTempCompany> company;
    TJournalPrintSetup setup;
    int eur = 0;
};

} // namespace

// The archive's transaction as printed: its code and number, the period end, every restated entry
// with its account and department, the totals and the footer.
TEST_F(ArchiveTransactionPrintTest, PrintsTheArchivesTransaction)
{
    const int bank =
        Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values ('1010', 'Bank', 0, 0)");
    const int sales =
        Insert("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values ('3000', 'Sales', 3, 0)");
    const int department = Insert("insert into DIVISIONS (CODE, NAME) values ('D7', 'Tallinn')");
    const int archive = Insert("insert into ARCHIVES (PERIODSTART, PERIODEND, CURRENCYID, BATCHID) values "
                               "('2014-03-01', '2014-03-31', ?, 0)",
                               {eur});
    const auto entry = [&](int account, int division, double debit, double credit) {
        Insert("insert into ENTRIES_ARCHIVE (ARCHIVEID, BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
               "DEBIT, CREDIT, "
               "DEBITCURRENCY, CREDITCURRENCY) values (?, 5, 1, ?, ?, ?, ?, ?, ?, ?)",
               {archive, account, division, eur, debit, credit, debit, credit});
    };
    // The three entries balance: debit 1234.5 against credit 200 + 1034.5 = 1234.5. The second has
    // division 0, an entry without a department.
    entry(bank, department, 1234.5, 0);
    entry(bank, 0, 0, 200);
    entry(sales, department, 0, 1034.5);
    ASSERT_EQ(CreateArchiveTransaction(Db(), archive).Entries, 3);

    QString message;
    const QString text = PdfText(archive, message);
    EXPECT_EQ(message, QString());
    ExpectReportGolden(text, QStringLiteral("archiveTransaction.txt"));
}

// Without a stored transaction nothing is printed.
TEST_F(ArchiveTransactionPrintTest, WithoutATransactionNothingIsPrinted)
{
    const int archive = Insert("insert into ARCHIVES (PERIODSTART, PERIODEND, CURRENCYID, BATCHID) values "
                               "('2014-03-01', '2014-03-31', ?, 77)",
                               {eur});
    QString message;
    EXPECT_EQ(PdfText(archive, message), QString());
    EXPECT_EQ(message, QStringLiteral("No transaction found. Please resave the document"));
}
