// The bill window's printouts on both engines: the bill as a PDF in the print folder with every line
// (one without an item, one without a VAT code), its name cleaned of what a file name cannot hold;
// the transaction's PDF named by the transaction button and kept in the folder; nothing printed
// while the bill is being entered and its save stops.

#include "app/fUserLogin.h"
#include "app/uData.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fBillPrint.h"
#include "documents/purchases/uBillPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tReportPrinter.h"
#include "tests/support/tPdfText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Stores bill O/7 with three lines and a payment at purchase, then opens the bill window and sends
// its printing object's files to a temporary folder. The tests call that object directly and judge
// the result by the messages, the files in the folder, the text inside the PDF and the jobs of a
// test printer.
class BillPrintTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetProgramFolderForTests(TTempCompany::ProgramFolder()); // where the layouts are
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        // The name carries a slash, a letter with dots and a closing full stop, so that the file
        // name has something to clean while the printed text must keep it all.
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE, BusinessNo) VALUES "
                                       "('Kask/Pöld AS.', 1, '10203040')"));
        cash =
            Insert(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, ACTIVEIN) VALUES ('Main desk', 2, 1)"));
        const int tax =
            Insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('I20', 'Input "
                                  "20%', 20, 1)"));
        const int article =
            Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', "
                                  "'Service', 'h', 2)"));
        // Of the total of 115, 40 is paid at purchase from the cash desk, which leaves 75 to pay;
        // the desk's name and the amount due are printed because of this payment.
        bill = Insert(
            QStringLiteral("INSERT INTO BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, TAXSUM, "
                           "CASHPAYMENT, CASHID, BATCHID, BATCHINFO, ISDELETED, ADDRESS) VALUES ('O/7', "
                           "'2014-05-06', '2014-05-06', ?, 115, 15, 40, ?, 1, '', 0, ?)"),
            {vendor, cash, QStringLiteral("Tee 1\nTartu")});
        AddLine("Repairs", article, tax, 1, 75, 1);
        AddLine("Unvatted line", article, 0, 1.5, 10, 2);
        AddLine("Loose line", 0, tax, 1, 10, 3);
        window = std::make_unique<TfrmBill>();
        // The printing object is looked up by its object name among the window's children, so
        // renaming it breaks the whole fixture. The pointer is good just as long as the window
        // lives.
        printing = window->findChild<TBillPrinting*>(QStringLiteral("billPrinting"));
        ASSERT_NE(printing, nullptr);
        printing->Folder = folder.path();
    }
    void TearDown() override
    {
        window.reset();
        login.reset();
        // The program folder is a setting outside the fixture, so it is taken back here or later
        // tests would inherit it.
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The price is derived from the line sum, so quantity must not be zero: 10 for 1.5 units gives
    // about 6.67. A zero article or tax stands for a line without one.
    void AddLine(const char* text, int article, int tax, double quantity, double lsum, int place)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID, TAXID, DESCRIPTION, QUANTITY, PRICE, "
                           "LSUM, FIRSTID, HIDENLINENO) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)"),
            {bill, article, tax, QLatin1String(text), quantity, lsum / quantity, lsum, place});
    }
    // Hidden files are listed too, so a leftover working file would fail the comparisons of the
    // folder's content.
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBill> window;
    TBillPrinting* printing = nullptr;
    QTemporaryDir folder;
    int vendor = 0, cash = 0, bill = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillPrintTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillPrintTest, ThePdfHoldsEveryLineAndACleanedName)
{
    ASSERT_EQ(window->CurrentId(), bill);
    TDesktopOpenRecorder opened;
    printing->PrintBill(TBillPrintTarget::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Traced through: "Kask/Pöld AS." becomes Kask_Pold_AS, as the slash and the space turn into
    // underscores, the ö into o, and the last full stop goes; O/7 becomes O_7. Comparing the whole
    // list also proves that no second file was written.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Kask_Pold_AS_Bill_No_O_7.pdf")});
    EXPECT_EQ(opened.Targets(), QStringList{printing->LastPdf});
    const QString text = PdfFileText(printing->LastPdf);
    // Expected amounts are built with the separator in force, so the test holds under any regional
    // setting; the quantity 1.5 is looked for as 1, separator, 500.
    const QChar point = FormatSettings().DecimalSeparator;
    // Every line, the one without a VAT code and the one without an item too; a quantity with
    // decimals prints every quantity with three.
    for (const QString& expected :
         {QStringLiteral("Repairs"), QStringLiteral("Unvatted line"), QStringLiteral("Loose line"),
          QStringLiteral("1") + point + QStringLiteral("500"), QStringLiteral("Kask/Pöld AS."),
          QStringLiteral("Invoice No."), QStringLiteral("O/7"), QStringLiteral("Business ID: 10203040"),
          QStringLiteral("Tartu"), QStringLiteral("Main desk"),
          QStringLiteral("40") + point + QStringLiteral("00"),
          QStringLiteral("75") + point + QStringLiteral("00")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // What is left to pay after the payment at purchase.
    EXPECT_TRUE(text.contains(QStringLiteral("Amount Due:"))) << text.toStdString();
}

TEST_P(BillPrintTest, ANegativeBillIsACreditAndNoPaymentHidesItsLines)
{
    // The window was opened before this update and is not refreshed, so the printout must take the
    // sums from the database. CASHID still names the desk; it is the zero payment that hides it.
    Db().Execute(QStringLiteral("UPDATE BILLS SET TOTALSUM = -20, CASHPAYMENT = 0 WHERE ID = ?"), {bill});
    TDesktopOpenRecorder opened;
    printing->PrintBill(TBillPrintTarget::Pdf);
    const QString text = PdfFileText(printing->LastPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Credit Invoice No."))) << text.toStdString();
    for (const char* hidden : {"Main desk", "Amount Due:", "Rounding:"})
        EXPECT_FALSE(text.contains(QLatin1String(hidden))) << hidden;
}

// The transaction's PDF: refused without a transaction; named by the transaction button's text,
// cleaned, and written in the folder even when that text tries to leave it.
TEST_P(BillPrintTest, TheTransactionPdfStaysInTheFolder)
{
    TDesktopOpenRecorder opened;
    printing->PrintTransaction(TJournalPrintAction::Pdf);
    EXPECT_EQ(messages, QStringList{QLatin1String(BillPrintText::NoTransaction)});
    EXPECT_TRUE(Files().isEmpty());

    messages.clear();
    // Posting needs an account for the vendor, the VAT and the lines. One account serves for all
    // three, since the test looks at the printed texts and not at the balances.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET VACCOUNTID = 2 WHERE AutoInc = ?"), {vendor});
    Db().Execute(QStringLiteral("UPDATE TAXES SET PURCHASEACCOUNTID = 2"));
    Db().Execute(QStringLiteral("UPDATE BILLDETAILS SET ACCOUNTID = 2"));
    TBillPostingContext context;
    context.NewDocument = true;
    context.BaseCurrencyId = session.Data()->GetBaseCurrencyId(EncodeDate(2014, 5, 6));
    context.Country = QStringLiteral("EE");
    {
        // The bill is posted in a transaction that claims BATCHES before writing; the block ends
        // it before the next statement changes the bill.
        TTransaction unit(Db());
        Db().ClaimWrites(QStringLiteral("BATCHES"));
        PostBill(Db(), bill, context);
        unit.Commit();
    }
    // The button's text now tries to climb out of the folder. The leading "../" is dropped and "B
    // 1.pdf" remains, its space kept, unlike in the bill's own file name.
    Db().Execute(QStringLiteral("UPDATE BILLS SET BATCHINFO = '../B 1' WHERE ID = ?"), {bill});
    printing->PrintTransaction(TJournalPrintAction::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("B 1.pdf")});
    const QString text = PdfFileText(QDir(folder.path()).filePath(QStringLiteral("B 1.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("General Ledger Transaction"))) << text.toStdString();
    // Inside the document the entry's text joins the vendor's name and the VAT code's name
    // uncleaned; the cleaning concerns the file name alone.
    EXPECT_TRUE(text.contains(QStringLiteral("Kask/Pöld AS. - Input 20%"))) << text.toStdString();
}

// The drop-down's Print and Print 2 Copies go to the printer without a dialog; the Print button's
// dialog, cancelled, prints nothing.
TEST_P(BillPrintTest, ThePrinterCommandsPrintTheCopiesAsked)
{
    TTestPrinter printer;
    printing->PrintBill(TBillPrintTarget::PrintNow);
    printing->PrintBill(TBillPrintTarget::TwoCopies);
    // Two copies are one job with a copy count of 2, not two jobs. The size is asserted because
    // the lines below index into the list.
    ASSERT_EQ(printer.Jobs().size(), 2);
    EXPECT_EQ(printer.Jobs()[0].Copies, 1);
    EXPECT_EQ(printer.Jobs()[1].Copies, 2);
    EXPECT_EQ(printer.Jobs()[0].Pages, 1);
    // The answer must be queued before the call, which waits in the dialog; the job count staying
    // at 2 then shows that the cancel was obeyed.
    TModalHub::QueueAnswer(mrCancel);
    printing->PrintBill(TBillPrintTarget::Print);
    EXPECT_EQ(printer.Jobs().size(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// A new bill whose save stops prints nothing.
TEST_P(BillPrintTest, NothingPrintsWhenTheSaveStops)
{
    TTestPrinter printer;
    // The new bill is left unfilled, so its save cannot go through. The PDF, the printer and the
    // transaction commands are each tried, and the edit must still be open after all three.
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    printing->PrintBill(TBillPrintTarget::Pdf);
    printing->PrintBill(TBillPrintTarget::PrintNow);
    printing->PrintTransaction(TJournalPrintAction::Pdf);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(printer.Jobs().isEmpty());
}

} // namespace
