// "Save As PDF" and "Save As JPG" of the invoice window's transaction button, on both engines: the
// PDF read back as text and opened, the JPEG written, both named after the button's caption inside
// the folder; no transaction and a file that cannot be written say so.

#include "documents/sales/fInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tPdfText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The shown invoice has a transaction with one entry, and the files go to a temporary folder of
// the test's own. The tests depend on the button caption, from which the file names are made.
class InvoicePostingFilesTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        // These settings give the decimal comma that the PDF check relies on.
        SetCountryFormatSettings(QStringLiteral("EE"));
        TDatabase& db = Db();
        const int eur =
            db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        db.Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                  "('P3000', 'Sales', 0, 0, 0)"));
        const int account = int(db.LastInsertId());
        db.Execute(QStringLiteral(
                       "insert into BATCHES (MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, ISDELETED, "
                       "CURRENCYID, CURRENCYRATE, IMPORTED) values ('M', 2, 7, 'A-1', '2014-05-06', 0, ?, "
                       "1, 0)"),
                   {eur});
        // The id is read before the entry is inserted, because that insert would change
        // LastInsertId.
        batch = int(db.LastInsertId());
        db.Execute(QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                  "CURRENCYRATE, DEBIT, CREDIT, MEMO) values (?, 0, ?, 1, ?, 1, 0, 12.5, "
                                  "'Goods sold')"),
                   {batch, account, eur});
        // BATCHID leads to the transaction to print, while BATCHINFO supplies the caption of the
        // button; both are needed here.
        db.Execute(
            QStringLiteral("insert into INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, CASHPAYMENT, "
                           "ISDELETED, BATCHID, BATCHINFO, PARTNERID, DIVISIONID, CURRENCYID) values ('A-1', "
                           "'2014-05-06', '2014-05-06', 12.5, 0, 0, ?, 'I 7/06:05', 1, 1, ?)"),
            {batch, eur});
        invoice = int(db.LastInsertId());
        window = std::make_unique<TfrmInvoice>();
        // Must be set before a save is triggered, so that the files land where the tests look for
        // them.
        window->FilesFolder = folder.path();
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->ShowDocument();
        // The expected file names rest on this caption. If it differs, the fatal failure in SetUp
        // keeps the test body from running.
        ASSERT_EQ(window->btnBatch->text(), QStringLiteral("I 7/06:05"));
    }
    void TearDown() override
    {
        // The window is still null when SetUp returned early, hence the check before it is asked.
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        EngineWindowTest::TearDown();
    }

    QTemporaryDir folder;
    std::unique_ptr<TfrmInvoice> window;
    int batch = 0, invoice = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePostingFilesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoicePostingFilesTest, SavesThePdfAndTheJpegNamedAfterTheCaption)
{
    ASSERT_NE(window->dxBarButton8, nullptr);
    EXPECT_FALSE(window->dxBarButton7->isVisible()); // "Save As JPG" is hidden
    // Has to exist before the action is triggered, since it counts the files handed over for
    // opening; one PDF gives one target.
    TDesktopOpenRecorder opened;
    window->dxBarButton8->trigger();
    // The slash and the colon of the caption cannot stand in a file name on every platform, and
    // each becomes a space: "I 7/06:05" gives "I 7 06 05".
    const QString pdf = QDir(folder.path()).filePath(QStringLiteral("I 7 06 05.pdf"));
    ASSERT_TRUE(QFile::exists(pdf))
        << QDir(folder.path()).entryList(QDir::Files).join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(opened.Targets().size(), 1);
    const QString text = PdfFileText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("General Ledger Transaction"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Goods sold"))) << text.toStdString();
    // The entry's credit of 12.5 is printed with two decimals and a comma.
    EXPECT_TRUE(text.contains(QStringLiteral("12,50"))) << text.toStdString();

    // The action is hidden from the user, but triggering it from code must still write the
    // picture.
    window->dxBarButton7->trigger();
    QFile jpeg(QDir(folder.path()).filePath(QStringLiteral("I 7 06 05.jpg")));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // A JPEG file starts with these three bytes, so this tells a real picture from an empty or
    // wrongly typed file.
    EXPECT_TRUE(jpeg.read(3).startsWith("\xFF\xD8\xFF"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(InvoicePostingFilesTest, NoTransactionOrAnUnwritableFileSaysSo)
{
    // A plain file takes the place of a parent folder, so the path "blocker/Desktop" used below
    // can neither exist nor be created.
    const QString blocker = QDir(folder.path()).filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window->FilesFolder = blocker + QStringLiteral("/Desktop");
    window->dxBarButton8Click(false);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Printing failed. Please check your printer settings")});

    // The invoice keeps its BATCHID, which now points to a row that is gone.
    Db().Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch});
    // The folder is writable again, so the message that follows can only come from the missing
    // transaction.
    window->FilesFolder = folder.path();
    messages.clear();
    window->dxBarButton8Click(true);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No transaction found. Please resave the document")});
    // Neither attempt may leave a file behind, not even a partly written one.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("blocker")});
}

} // namespace
