// The cash orders on both engines, read back from their PDF: the receipt order with both copies on one
// page and its totals without a minus sign, the expense order, the file named by the partner, desk
// and number with what a file name cannot hold made blanks; the printer, the preview after a PDF,
// and the message when the output fails.

#include "app/uData.h"
#include "payments/fCashOrderPrint.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uForm.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tReportPrinter.h"
#include "tests/support/tPdfText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class CashOrderPrintTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetProgramFolderForTests(TTempCompany::ProgramFolder()); // where the layouts are
        Db().Execute(QStringLiteral("delete from USERSETTINGS where NAME like 'company-%'"));
        const std::pair<const char*, const char*> settings[] = {
            {"company-name", "Sample Books"},
            {"company-address", "Pikk 1"},
            {"company-city", "Tallinn"},
            {"company-regnr", "12345678"},
        };
        for (const auto& [name, value] : settings)
            Db().Execute(QStringLiteral("insert into USERSETTINGS (NAME, VALUE) values (?, ?)"),
                         {QLatin1String(name), QLatin1String(value)});
        const int eur =
            Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        const QString contact = QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values (?, ?)");
        const int customer = Insert(contact, {QStringLiteral("Kask/Pold: AS"), 0});
        const int vendor = Insert(contact, {QStringLiteral("Vendor Ltd"), 1});
        const int desk = Insert(QStringLiteral("insert into CASH (NAME, CASHTYPE) values ('Main desk', 1)"));
        const int code = Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('CP', 'Cash')"));
        const int batch = Insert(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, IMPORTED) values (?, 17, 0)"), {code});
        const QString payment = QStringLiteral(
            "insert into PAYMENTS (BANKID, CASHID, DATE, DOCNO, ISDELETED, PARTNERID, CURRENCYID, "
            "CURRENCYRATE, "
            "SUMMA, BATCHID, COMMENT) values (0, ?, '2024-03-05', ?, 0, ?, ?, 1, ?, ?, 'Rent for March')");
        receipt = Insert(payment, {desk, QStringLiteral("K-57"), customer, eur, 1150.5, batch});
        Line(receipt, "Invoice 12", 1100);
        Line(receipt, "###Prepayment", 50.5);
        Line(receipt, "Zero row", 0, 7); // an account line of 0, which the window's grid does not show
        expense = Insert(payment, {desk, QStringLiteral("V-3"), vendor, eur, -80, 0});
        Line(expense, "Bill 9", -80);
        Line(expense, "Bill 10 ###", 0);
        window = std::make_unique<TForm>(nullptr, QStringLiteral("frmCashPayment"));
    }
    void TearDown() override
    {
        window.reset();
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    void Line(int payment, const char* description, double summaCurrency, int account = 0)
    {
        Db().Execute(QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, "
                                    "SUMMACURRENCY) values (?, ?, ?, ?, ?)"),
                     {payment, QLatin1String(description), account, summaCurrency, summaCurrency});
    }
    bool Print(int payment, TCashOrderOutput output)
    {
        if (TCashOrderPrinting* printing = CashOrderPrinting(*window))
            printing->Folder = folder.path();
        else
            (new TCashOrderPrinting(*window))->Folder = folder.path();
        return PrintCashOrder(*window, Db(), payment, output);
    }
    TCashOrderPrinting& Printing() { return *CashOrderPrinting(*window); }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    static QString Money(const char* whole, const char* cents)
    {
        return QLatin1String(whole) + FormatSettings().DecimalSeparator + QLatin1String(cents);
    }

    std::unique_ptr<TForm> window;
    QTemporaryDir folder;
    int receipt = 0, expense = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, CashOrderPrintTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(CashOrderPrintTest, TheReceiptOrderHasBothCopiesOnOnePage)
{
    TDesktopOpenRecorder opened;
    ASSERT_TRUE(Print(receipt, TCashOrderOutput::Pdf));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The slash and the colon of the partner's name are blanks in the file's name.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Kask Pold  AS, Main desk K-57.pdf")});
    EXPECT_EQ(opened.Targets(), QStringList{Printing().LastPdf});
    const QString text = PdfFileText(Printing().LastPdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LE(text.count(QLatin1Char('\f')), 1) << "more than one page:\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Cash Receipt Order No. K-57")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Receipt for Order No. K-57")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("CP - 17")), 1) << text.toStdString();
    // Each copy: the company, the partner, the comment, every line (the prepayment without its mark,
    // the row of 0 too) and the total.
    for (const QString& twice :
         {QStringLiteral("Sample Books"), QStringLiteral("Tallinn"), QStringLiteral("Business ID 12345678"),
          QStringLiteral("Main desk"), QStringLiteral("Kask/Pold: AS"), QStringLiteral("Rent for March"),
          QStringLiteral("Invoice 12"), QStringLiteral("Prepayment"), QStringLiteral("Zero row"),
          Money("1 100", "00"), Money("1 150", "50") + QStringLiteral(" EUR")})
        EXPECT_EQ(text.count(twice), 2) << twice.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Amount total:")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Amount Total:")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Cashier:")), 2);
    EXPECT_FALSE(text.contains(QStringLiteral("###")));
    EXPECT_FALSE(text.contains(QLatin1Char('-') + Money("1 150", "50")));
}

// A vendor paid out: the expense order, its lines as stored (with their minus sign), the totals
// without one, a "###" later in a description left as it is. ("Identification" is looked for by its
// end: its "fi" comes back from the PDF as a ligature.)
TEST_P(CashOrderPrintTest, TheExpenseOrderShowsItsTotalsWithoutAMinusSign)
{
    TDesktopOpenRecorder opened;
    ASSERT_TRUE(Print(expense, TCashOrderOutput::Pdf));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Vendor Ltd, Main desk V-3.pdf")});
    const QString text = PdfFileText(Printing().LastPdf);
    for (const QString& expected :
         {QStringLiteral("Cash Expense Document No. V-3"), QStringLiteral("Pay To: Vendor Ltd"),
          QStringLiteral("Business ID 12345678"), QStringLiteral("Main desk"),
          QStringLiteral("Rent for March"), QStringLiteral("Bill 10 ###"),
          QStringLiteral("-") + Money("80", "00"), QStringLiteral("Signature:"), QStringLiteral("Document:"),
          QStringLiteral("Created By:")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Date: ") + DateToStr(EncodeDate(2024, 3, 5))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Receipt")));
    // "Amount total:" and "Received:" each with 80.00 EUR, without a minus sign.
    EXPECT_EQ(text.count(Money("80", "00") + QStringLiteral(" EUR")), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('-') + Money("80", "00") + QStringLiteral(" EUR")));
}

// The printer commands print one copy of the one page; the dialog cancelled prints nothing; a
// preview after "Save As PDF" shows the order on screen and writes no file.
TEST_P(CashOrderPrintTest, PrinterAndPreviewAfterAPdf)
{
    TTestPrinter printer;
    TDesktopOpenRecorder opened;
    EXPECT_TRUE(Print(receipt, TCashOrderOutput::PrintNow));
    ASSERT_EQ(printer.Jobs().size(), 1);
    EXPECT_EQ(printer.Jobs()[0].Copies, 1);
    EXPECT_EQ(printer.Jobs()[0].Pages, 1);
    TModalHub::QueueAnswer(mrCancel);
    EXPECT_FALSE(Print(receipt, TCashOrderOutput::Print));
    EXPECT_EQ(printer.Jobs().size(), 1);

    ASSERT_TRUE(Print(expense, TCashOrderOutput::Pdf));
    ASSERT_TRUE(Print(expense, TCashOrderOutput::Preview));
    TppReport* report = Printing().Report();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->DeviceType, ppDevice::Screen);
    EXPECT_FALSE(report->AllowPrintToFile);
    ASSERT_NE(report->Preview(), nullptr);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_EQ(opened.Targets().size(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// A PDF that cannot be written, and a payment that is not stored, print nothing and say why.
TEST_P(CashOrderPrintTest, FailuresAreTold)
{
    const QString blocker = QDir(folder.path()).filePath(QStringLiteral("not a folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TDesktopOpenRecorder opened;
    new TCashOrderPrinting(*window);
    Printing().Folder = blocker;
    EXPECT_FALSE(PrintCashOrder(*window, Db(), receipt, TCashOrderOutput::Pdf));
    EXPECT_EQ(messages, QStringList{QLatin1String(CashOrderText::Failed)});
    EXPECT_TRUE(opened.Targets().isEmpty());

    messages.clear();
    Db().Execute(QStringLiteral("update PAYMENTS set ISDELETED = 1 where ID = ?"), {receipt});
    EXPECT_FALSE(PrintCashOrder(*window, Db(), receipt, TCashOrderOutput::Preview));
    EXPECT_EQ(messages, QStringList{QLatin1String(CashOrderText::NotStored)});
}

} // namespace
