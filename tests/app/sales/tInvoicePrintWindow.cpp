// The invoice window's print commands on both engines, through their handlers: the PDF on the desktop
// read back as text on the Estonian and the English layout, the printer with its copies, a failing
// printer, a local layout without a bank account, the date question and a company layout that cannot
// be read. Under the main window: the override printer and the main window's report output.

#include "../tMainFixture.h"

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/fDocumentLinks.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoicePrint.h"
#include "payments/fEditBanks.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/report/uReportOutput.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tReportPrinter.h"
#include "tests/support/tRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const TDateTime InvoicePrintWindowToday = EncodeDate(2014, 5, 10);

class InvoicePrintWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(InvoicePrintWindowToday + 0.5);
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // The desktop of the XDG user folders.
        QDir().mkpath(desktop.path());
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop.path()).toUtf8());
        dirs.close();
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

        TDatabase& db = Db();
        for (const auto& [name, value] :
             {std::pair{"company-name", "Kala AS"}, std::pair{"company-address", "Sadama 1"},
              std::pair{"company-address2", ""}, std::pair{"company-index", "10111"},
              std::pair{"company-city", "Tallinn"}, std::pair{"company-regnr", "10203040"},
              std::pair{"company-vatcode", "EE100200300"}, std::pair{"company-phone", "6 123 456"},
              std::pair{"company-invoiceuser", "Mari Maasikas"}})
            SetUserSetting(db, QLatin1String(name), QLatin1String(value));
        eur = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        db.Execute(
            QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE, BusinessNo, VATREG, Custom15) "
                           "VALUES ('Mets OU', 0, '12345678', 'EE999', 'X')"));
        customer = int(db.LastInsertId());
        db.Execute(QStringLiteral(
                       "INSERT INTO BANK (BANKNAME, BANKACCOUNTNR, ACCOUNTID, CURRENCYID, ISPRINTED, IBAN, "
                       "BIC_SWIFT, DESCRIPTION) VALUES ('North Bank', 'EE382200221020145685', 1, ?, 1, "
                       "'EE382200221020145685', 'NRTHEE22', ?)"),
                   {eur, QStringLiteral("North Bank, Tallinn\r\nAccount 221020145685\r\nSWIFT NRTHEE22")});
        bank = int(db.LastInsertId());
        const auto tax = [&db](const char* code, double rate) {
            db.Execute(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES (?, ?, ?, 1)"),
                       {QLatin1String(code), QLatin1String(code), rate});
            return int(db.LastInsertId());
        };
        const int vat20 = tax("20%", 20), vat9 = tax("9%", 9);
        db.Execute(QStringLiteral(
            "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        const int service = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) VALUES "
                                  "('Main desk', 1, ?, 0, 1)"),
                   {eur});
        const int cash = int(db.LastInsertId());
        db.Execute(QStringLiteral(
                       "INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, "
                       "CURRENCYID, CURRENCYRATE, TOTALSUM, TAXSUM, ROUNDSUM, CASHPAYMENT, CASHID, FINE, "
                       "VAT_TAX_BOUND, ISDELETED, REFERENCENR, ADDRESS, USERNAME) VALUES ('A-17', "
                       "'2014-05-06', '2014-05-06', '2014-05-20', ?, ?, 1, 134.6, 24.6, 0, 0, ?, 0.05, 2, "
                       "0, '1234567', ?, 'Mari')"),
                   {customer, eur, cash, QStringLiteral("Mets OU\nMetsa 5\nTartu")});
        invoice = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                           "VALUES (?, 0, 134.6, ?, ?, '2014-05-20')"),
            {invoice, customer, eur});
        // An earlier unpaid invoice: the debt balance.
        db.Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, "
                           "TOTALSUM, ISDELETED) VALUES ('A-3', '2014-04-01', '2014-04-01', ?, ?, 45.5, 0)"),
            {customer, eur});
        db.Execute(
            QStringLiteral("INSERT INTO PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                           "VALUES (?, 0, 45.5, ?, ?, '2014-04-15')"),
            {int(db.LastInsertId()), customer, eur});
        const auto line = [&](int position, const char* text, double quantity, double price, double sum,
                              int taxId, double lineTax) {
            db.Execute(
                QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, "
                               "LSUM, LTAX, DESCRIPTION, HIDENLINENO, FIRSTID) VALUES (?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, 0)"),
                {invoice, service, quantity, price, taxId, sum, lineTax, QLatin1String(text), position});
        };
        // Stored out of order: the printout follows the line order.
        line(2, "Second work", 2, 30, 60, vat9, 5.4);
        line(1, "First work", 1, 50, 50, vat20, 10);
        line(3, "Only a note", 0, 0, 0, vat20, 0);
        line(4, "Third work", 1.5, 6.125, 9.19, vat20, 1.84);

        window = std::make_unique<TfrmInvoice>();
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->ShowDocument();
    }
    void TearDown() override
    {
        window.reset();
        localization.reset();
        qputenv("XDG_CONFIG_HOME", savedConfig);
        SetProgramFolderForTests({});
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    QStringList DesktopFiles() const { return QDir(desktop.path()).entryList(QDir::Files, QDir::Name); }
    QString PdfText(const QString& name) const
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), QDir(desktop.path()).filePath(name), QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        // Runs of blanks as one, so that the texts read as the handlers wrote them.
        return QString::fromUtf8(p.readAllStandardOutput())
            .replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    }
    // The texts appear in this order in the printout, compared without their blanks (the columns of
    // a line are as far apart as the layout places them).
    static void ExpectInOrder(const QString& printed, const QStringList& parts)
    {
        const auto squeeze = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s+"))); };
        const QString text = squeeze(printed);
        qsizetype at = 0;
        for (const QString& part : parts) {
            const qsizetype found = text.indexOf(squeeze(part), at);
            EXPECT_GE(found, 0) << part.toStdString() << " after " << at << " in\n" << printed.toStdString();
            if (found >= 0)
                at = found + squeeze(part).size();
        }
    }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmInvoice> window;
    QTemporaryDir desktop, config;
    QByteArray savedConfig;
    int eur = 0, customer = 0, bank = 0, invoice = 0;
};

TEST_P(InvoicePrintWindowTest, EstonianLayoutSavedAsPdfOnTheDesktop)
{
    TDesktopOpenRecorder opened;
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Named in the layout's language, as the printout reads.
    const QString file = QStringLiteral("Mets_OU_Arve_nr_A-17.pdf");
    ASSERT_EQ(DesktopFiles(), QStringList{file});
    EXPECT_EQ(opened.Targets(), QStringList{QDir(desktop.path()).filePath(file)});
    EXPECT_EQ(window->InvoicePrint->ReportLanguage, QStringLiteral("EE"));
    const QString text = PdfText(file);
    // The header's two columns, the lines in their order with their figures, the totals, the VAT
    // by rate and the bank block; the program's texts in the layout's language too.
    ExpectInOrder(text,
                  {QStringLiteral("Kala AS"), QStringLiteral("Sadama 1"), QStringLiteral("10111 Tallinn"),
                   QStringLiteral("Registrikood: 10203040"), QStringLiteral("KMKR nr: EE100200300")});
    ExpectInOrder(text, {QStringLiteral("Arve nr. A-17"), QStringLiteral("Kuupäev: 06.05.2014"),
                         QStringLiteral("20.05.2014"), QStringLiteral("1234567"), QStringLiteral("EUR"),
                         QStringLiteral("Mari")});
    ExpectInOrder(text, {QStringLiteral("Mets OU"), QStringLiteral("Metsa 5"), QStringLiteral("Tartu"),
                         QStringLiteral("Registrikood: 12345678"), QStringLiteral("KMKR nr: EE999")});
    for (const char* english : {"Invoice", "Date:", "Business ID", "VAT ID", "Interests", "per day", "Phone"})
        EXPECT_FALSE(text.contains(QLatin1String(english))) << english << " in\n" << text.toStdString();
    // No line has a discount: no discount column.
    EXPECT_FALSE(text.contains(QStringLiteral("Ale %")));
    ExpectInOrder(text, {QStringLiteral("First work"), QStringLiteral("1h 50,00 20 % 10,00 50,00"),
                         QStringLiteral("Second work"), QStringLiteral("2h 30,00 9% 5,40 60,00"),
                         QStringLiteral("Only a note"), QStringLiteral("Third work"),
                         QStringLiteral("1,5 h 6,125 20 % 1,84 9,19"), QStringLiteral("Viivis 0,05% päevas"),
                         QStringLiteral("24,60"), QStringLiteral("134,60"), QStringLiteral("45,50"),
                         QStringLiteral("20% 59,19 11,84"), QStringLiteral("9% 60,00 5,40"),
                         QStringLiteral("North Bank EE382200221020145685"), QStringLiteral("NRTHEE22")});
    // A text line prints its description and amount only; no kroon amount on a euro invoice.
    ExpectInOrder(text, {QStringLiteral("Only a note 0,00 Third work")});
    EXPECT_FALSE(text.contains(QStringLiteral("EUR ")));
    // The print-settings record as the layout read it.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT \"PriceMaxDecimalCount\", \"ShowDebtBalance\", "
                                              "\"DebtBalanceSum\", \"BankID1\", \"HasDiscountVAT\" FROM "
                                              "memory.CompanyDataForInvoice")),
              QStringList{QStringLiteral("3|X|45.5|%1|2").arg(bank)});
}

TEST_P(InvoicePrintWindowTest, EnglishLayoutAndCreditInvoice)
{
    Db().Execute(
        QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = '1', CustomerBankID = ? WHERE AutoInc = ?"),
        {bank, customer});
    Db().Execute(QStringLiteral("UPDATE INVOICES SET TOTALSUM = 0 WHERE ID = ?"), {invoice});
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(DesktopFiles(), QStringList{QStringLiteral("Mets_OU_Invoice_No_A-17.pdf")});
    EXPECT_EQ(window->InvoicePrint->ReportLanguage, QStringLiteral("EN"));
    const QString text = PdfText(QStringLiteral("Mets_OU_Invoice_No_A-17.pdf"));
    ExpectInOrder(text, {QStringLiteral("Kala AS"), QStringLiteral("Business ID: 10203040")});
    ExpectInOrder(text, {QStringLiteral("Credit Invoice No. A-17"), QStringLiteral("Date: 06.05.2014"),
                         QStringLiteral("Due date: 20.05.2014"), QStringLiteral("Issued by: Mari Maasikas")});
    ExpectInOrder(text, {QStringLiteral("Mets OU"), QStringLiteral("VAT ID: EE999")});
    ExpectInOrder(text,
                  {QStringLiteral("First work"), QStringLiteral("1h 50,00 20 % 10,00 50,00"),
                   QStringLiteral("Second work"), QStringLiteral("Only a note"), QStringLiteral("Third work"),
                   QStringLiteral("Interests 0,05% per day"), QStringLiteral("VAT: 24,60"),
                   QStringLiteral("Total: 0,00"), QStringLiteral("20% 59,19 11,84"),
                   QStringLiteral("9% 60,00 5,40"), QStringLiteral("North Bank, Tallinn"),
                   QStringLiteral("Account 221020145685"), QStringLiteral("SWIFT NRTHEE22")});
    EXPECT_TRUE(text.contains(QStringLiteral("IBAN: EE382200221020145685"))) << text.toStdString();
}

// A line with a discount: the layout's discount column prints its rate beside the price (blank on
// the lines without one), on the local layout and on the English one.
TEST_P(InvoicePrintWindowTest, TheDiscountPrintsWhereTheLayoutHasIt)
{
    Db().Execute(
        QStringLiteral("UPDATE INVOICEDETAILS SET ALERATE = 12.5 WHERE DESCRIPTION = 'Second work'"));
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    QString text = PdfText(QStringLiteral("Mets_OU_Arve_nr_A-17.pdf"));
    ExpectInOrder(text, {QStringLiteral("Hind Ale % KM %"), QStringLiteral("First work"),
                         QStringLiteral("1h 50,00 20 % 10,00 50,00"), QStringLiteral("Second work"),
                         QStringLiteral("2h 30,00 12,5 % 9 % 5,40 60,00"), QStringLiteral("Third work"),
                         QStringLiteral("1,5 h 6,125 20 % 1,84 9,19")});

    Db().Execute(
        QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = '1', CustomerBankID = ? WHERE AutoInc = ?"),
        {bank, customer});
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    text = PdfText(QStringLiteral("Mets_OU_Invoice_No_A-17.pdf"));
    ExpectInOrder(text, {QStringLiteral("Price Discount % VAT %"), QStringLiteral("Second work"),
                         QStringLiteral("2h 30,00 12,5 % 9 % 5,40 60,00")});
}

TEST_P(InvoicePrintWindowTest, PrinterCopiesFailureAndMissingBank)
{
    {
        TTestPrinter printer;
        window->btnPrintClick(TInvoicePrintSender::Print);
        window->btnPrintClick(TInvoicePrintSender::Print2Copies);
        ASSERT_EQ(printer.Jobs().size(), 2);
        EXPECT_EQ(printer.Jobs()[0].Copies, 1);
        EXPECT_EQ(printer.Jobs()[1].Copies, 2);
        EXPECT_TRUE(window->PrintToPrinter(false));
        EXPECT_EQ(printer.Jobs().size(), 3);
        // Print: through the print dialog; bulk printing with the dialog cancelled prints nothing.
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        window->btnPrintClick(TInvoicePrintSender::PrintMain);
        EXPECT_EQ(printer.Jobs().size(), 4);
        TModalHub::QueueAnswer(TModalAnswer::Cancel());
        EXPECT_FALSE(window->PrintToPrinter(true));
        EXPECT_EQ(printer.Jobs().size(), 4);
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
        // Preview: the report's pages in the preview window.
        window->btnPrintClick(TInvoicePrintSender::Preview);
        TppPreview* preview = window->InvoicePrint->Report().Preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->Pages().at(0).Texts().contains(QStringLiteral("Third work")));
        preview->Close();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // A printer that fails: told, and the window stays usable.
    const TPrinterCapture previous = SetPrinterCapture([](const QString&, int, const TppPageList&) {
        throw EReportError(QStringLiteral("The printer is out of paper"));
    });
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_FALSE(window->PrintToPrinter(false));
    SetPrinterCapture(previous);
    EXPECT_EQ(messages, QStringList(2, window->T(QLatin1String(InvoicePrintWindowText::PrintingFailed))));
    messages.clear();

    // No bank account on a local layout: no message of its own (the bank hook offers the register),
    // the bank card's hook, no output.
    Db().Execute(QStringLiteral("DELETE FROM BANK"));
    TTestPrinter printer;
    QList<int> cards;
    window->EditBankAccountCommand = [&cards](int id) { cards << id; };
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_TRUE(printer.Jobs().isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cards, QList<int>{0});
    // Bulk printing has no bank check.
    messages.clear();
    EXPECT_TRUE(window->PrintToPrinter(false)) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(printer.Jobs().size(), 1);
}

// The window as it is made: the missing-bank message opens the bank card of the bank the printout
// lacked, or of the current bank account when none was chosen; a company without bank accounts is
// asked once whether the bank register should open.
TEST_P(InvoicePrintWindowTest, TheMissingBankMessageOpensTheBankCard)
{
    TTestPrinter printer;
    Db().Execute(QStringLiteral("UPDATE BANK SET BANKACCOUNTNR = '' WHERE ID = ?"), {bank});
    QStringList cards;
    const auto card = [&cards] {
        return TModalAnswer::Do([&cards](TForm& form) {
            auto& banks = static_cast<TfrmEditBanks&>(form);
            cards << form.objectName() + QLatin1Char('|') + banks.edtBankName->text();
            return int(mrCancel);
        });
    };
    TModalHub::QueueAnswer(card());
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_EQ(messages, QStringList{window->T(QLatin1String(InvoicePrintWindowText::FillBankAccount))});
    EXPECT_EQ(cards, QStringList{"frmEditBanks|North Bank"});
    EXPECT_TRUE(printer.Jobs().isEmpty());

    // No printable bank in the invoice's currency: the card of the current bank account.
    Db().Execute(QStringLiteral("UPDATE BANK SET ISPRINTED = 0, BANKACCOUNTNR = 'EE38' WHERE ID = ?"),
                 {bank});
    cards.clear();
    TModalHub::QueueAnswer(card());
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_EQ(cards, QStringList{"frmEditBanks|North Bank"});

    // No bank account at all: one question, which opens the bank register (Save As PDF as well as Print).
    Db().Execute(QStringLiteral("DELETE FROM BANK"));
    if (session.Data()->tblBanks->Active())
        session.Data()->tblBanks->Refresh();
    int registers = 0;
    const std::function<void()> kept = OpenInvoiceBankRegister;
    OpenInvoiceBankRegister = [&registers] { ++registers; };
    for (const TInvoicePrintSender sender : {TInvoicePrintSender::Print, TInvoicePrintSender::SaveToPdf}) {
        messages.clear();
        const int shown = int(TModalHub::ShownTexts().size());
        TModalHub::QueueAnswer(TModalAnswer::Yes());
        window->btnPrintClick(sender);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(TModalHub::ShownTexts().mid(shown),
                  QStringList{window->T(QLatin1String(InvoicePrintWindowText::NoBankAccounts))});
    }
    OpenInvoiceBankRegister = kept;
    EXPECT_EQ(registers, 2);
    EXPECT_TRUE(printer.Jobs().isEmpty());
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// Without the payment windows' bank card connected the invoice says so rather than open nothing.
TEST_P(InvoicePrintWindowTest, AnUnconnectedBankCardIsSaid)
{
    const std::function<void(int)> kept = BankAccountCardOpener();
    BankAccountCardOpener() = nullptr;
    window->EditBankAccount(bank);
    BankAccountCardOpener() = kept;
    EXPECT_EQ(messages, QStringList{window->T(QLatin1String(InvoicePrintWindowText::BankCardUnavailable))});
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_P(InvoicePrintWindowTest, DateQuestionAndUnreadableCompanyLayout)
{
    TTestPrinter printer;
    // Fifteen days from today: asked; "No" prints nothing.
    Db().Execute(QStringLiteral("UPDATE INVOICES SET DOCDATE = '2014-04-25' WHERE ID = ?"), {invoice});
    window->ShowDocument();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_TRUE(printer.Jobs().isEmpty());
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts()[0].contains(QStringLiteral("25.04.2014")));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_EQ(printer.Jobs().size(), 1);
    // Fourteen days: no question.
    Db().Execute(QStringLiteral("UPDATE INVOICES SET DOCDATE = '2014-04-26' WHERE ID = ?"), {invoice});
    window->ShowDocument();
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_EQ(printer.Jobs().size(), 2);
    EXPECT_EQ(TModalHub::ShownTexts().size(), 2);

    // A company layout our layer cannot read: the standard layout, with a warning.
    if (session.Data()->DatabaseDirectory().isEmpty())
        return; // a server company has no folder of its own
    QFile custom(QDir(session.Data()->DatabaseDirectory()).filePath(QStringLiteral("Old.rtm")));
    ASSERT_TRUE(custom.open(QIODevice::WriteOnly));
    custom.write("TPF0\x0bTppReport");
    custom.close();
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = 'Old.rtm' WHERE AutoInc = ?"), {customer});
    messages.clear();
    window->btnPrintClick(TInvoicePrintSender::Print);
    EXPECT_EQ(printer.Jobs().size(), 3);
    EXPECT_EQ(
        messages,
        QStringList{
            window->T(QLatin1String(InvoicePrintText::LayoutNotReadable)).arg(QStringLiteral("Old.rtm"))});
    EXPECT_EQ(window->InvoicePrint->ReportLanguage, QStringLiteral("EE"));
}

// The preparation writes only its work tables: a write failing at any of them is told as a failed
// printout, prints nothing and leaves the books as they were; the next command prints.
TEST_P(InvoicePrintWindowTest, AFailingWriteDuringThePreparationIsTold)
{
    TTestPrinter printer;
    const QStringList before = RowsAsText(Db(), QStringLiteral("SELECT * FROM INVOICES ORDER BY ID")) +
                               RowsAsText(Db(), QStringLiteral("SELECT * FROM PAID ORDER BY ID"));
    int n = 1;
    for (; n < 50; ++n) {
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window->btnPrintClick(TInvoicePrintSender::Print);
        TDatabase::FailNthWriteForTests(0);
        if (!printer.Jobs().isEmpty())
            break;
        EXPECT_EQ(messages, QStringList{window->T(QLatin1String(InvoicePrintWindowText::PrintingFailed))})
            << n;
    }
    EXPECT_GT(n, 1); // the work tables are written
    EXPECT_EQ(printer.Jobs().size(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT * FROM INVOICES ORDER BY ID")) +
                  RowsAsText(Db(), QStringLiteral("SELECT * FROM PAID ORDER BY ID")),
              before);
}

// Every standard layout of every country loads with the handlers and prints without a missing
// component, in its report language; the handlers stay bound when the layout is saved and read back
// as the layout designer does.
TEST_P(InvoicePrintWindowTest, EveryStandardLayoutPrints)
{
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CustomerBankID = ? WHERE AutoInc = ?"),
                 {bank, customer});
    const struct {
        const char* Country;
        const char* Form;
        const char* File;
        const char* Language;
    } cases[] = {
        {"EE", "0", "InvoiceTemplate1_Eesti.json", "EE"}, {"EE", "1", "InvoiceTemplateENG_Eesti.json", "EN"},
        {"FI", "0", "InvoiceTemplate1_FI.json", "FI"},    {"FI", "1", "InvoiceTemplateENG_FI.json", "EN"},
        {"FI", "2", "InvoiceTemplate1SE_FI.json", "FI"},  {"PL", "0", "InvoiceTemplate1_PL.json", "PL"},
        {"PL", "1", "InvoiceTemplate1ENG_PL.json", "EN"},
    };
    TInvoicePrint& print = window->InvoicePrinter();
    for (const auto& c : cases) {
        localization->Country = QLatin1String(c.Country);
        Db().Execute(QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = ? WHERE AutoInc = ?"),
                     {QLatin1String(c.Form), customer});
        ASSERT_TRUE(print.Prepare(Db(), invoice, window->InvoicePrintSetup()).Ready) << c.File;
        EXPECT_EQ(QFileInfo(print.LayoutPath).fileName(), QLatin1String(c.File));
        EXPECT_EQ(print.ReportLanguage, QLatin1String(c.Language)) << c.File;
        EXPECT_TRUE(print.Report().PrintToPdfBytes().startsWith("%PDF")) << c.File;
        EXPECT_TRUE(messages.isEmpty()) << c.File << messages.join(QLatin1Char('|')).toStdString();
        messages.clear();
        const QByteArray text = ReportLayoutText(print.Report());
        EXPECT_TRUE(text.contains(c.Language == QLatin1String("EN") ? "ppHeaderBand3AfterGenerate"
                                                                    : "headerAfterGenerate"))
            << c.File;
        LoadReportLayoutText(print.Report(), text, BoundHandlers(print.Report()));
        EXPECT_EQ(ReportLayoutText(print.Report()), text) << c.File;
    }
}

// The euro amount of a kroon invoice, by the base currency of its transaction date.
TEST_P(InvoicePrintWindowTest, KroonInvoiceShowsItsEuroAmount)
{
    const int eek =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EEK'")).toInt();
    ASSERT_GT(eek, 0);
    Db().Execute(QStringLiteral("UPDATE INVOICES SET CURRENCYID = ?, DOCDATE = '2010-12-01', TRANSDATE = "
                                "'2010-12-01' WHERE ID = ?"),
                 {eek, invoice});
    Db().Execute(QStringLiteral("UPDATE BANK SET CURRENCYID = ?"), {eek});
    window->ShowDocument();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // print it anyway
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    ASSERT_EQ(DesktopFiles().size(), 1);
    // 134.60 / 15.6466
    EXPECT_TRUE(PdfText(DesktopFiles().front()).contains(QStringLiteral("EUR 8,60")));
    // A euro invoice of the same day is not converted again.
    QFile::remove(QDir(desktop.path()).filePath(DesktopFiles().front()));
    Db().Execute(QStringLiteral("UPDATE INVOICES SET CURRENCYID = ? WHERE ID = ?"), {eur, invoice});
    Db().Execute(QStringLiteral("UPDATE BANK SET CURRENCYID = ?"), {eur});
    window->ShowDocument();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnPrintClick(TInvoicePrintSender::SaveToPdf);
    ASSERT_EQ(DesktopFiles().size(), 1);
    EXPECT_FALSE(PdfText(DesktopFiles().front()).contains(QStringLiteral("EUR 8,60")));
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePrintWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The invoice printout under the main window: its report takes the override printer when it is made,
// and the printer and preview commands go out through the main window's report output.
class InvoicePrintMainTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The installed invoice layouts.
        const QDir built(QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("Reports")));
        QDir().mkpath(ProgramDir() + QStringLiteral("Reports"));
        for (const QString& name : built.entryList({QStringLiteral("Invoice*.json")}, QDir::Files))
            QFile::copy(built.filePath(name), ProgramDir() + QStringLiteral("Reports/") + name);
        SetClockForTests(EncodeDate(2014, 5, 10) + 0.5);
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        TDatabase& db = Company->Db();
        const int eur =
            db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Mets OU', 0)"));
        const int customer = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, BANKACCOUNTNR, ACCOUNTID, CURRENCYID, ISPRINTED) "
                           "VALUES ('North Bank', 'EE382200221020145685', 1, ?, 1)"),
            {eur});
        db.Execute(
            QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, TAXTYPEID) VALUES ('20%', '20%', 20, 1)"));
        const int vat = int(db.LastInsertId());
        db.Execute(QStringLiteral(
            "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        const int service = int(db.LastInsertId());
        db.Execute(QStringLiteral(
                       "INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, CURRENCYID, "
                       "TOTALSUM, TAXSUM, VAT_TAX_BOUND, ISDELETED) VALUES ('A-1', '2014-05-06', "
                       "'2014-05-06', '2014-05-20', ?, ?, 12, 2, 2, 0)"),
                   {customer, eur});
        invoice = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, "
                           "DESCRIPTION, HIDENLINENO, FIRSTID) VALUES (?, ?, 1, 10, ?, 10, 'Work', 1, 0)"),
            {invoice, service, vat});
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    }
    void TearDown() override
    {
        window.reset();
        // The program's own message route again, as the other window tests leave it.
        InstallWindowHooks();
        ResetClockForTests();
        TMainWindowFixture::TearDown();
    }
    TfrmInvoice& Window()
    {
        if (!frmInvoice)
            window = std::make_unique<TfrmInvoice>();
        frmInvoice->Show();
        EXPECT_TRUE(frmInvoice->LocateInvoice(invoice));
        frmInvoice->ShowDocument();
        return *frmInvoice;
    }

    std::unique_ptr<TfrmInvoice> window;
    QStringList messages;
    int invoice = 0;
};

TEST_F(InvoicePrintMainTest, OverridePrinterAndTheMainWindowsOutput)
{
    Main->PrinterOverridden = true;
    Main->OverridePrinterName = QStringLiteral("Office");
    TfrmInvoice& w = Window();
    TTestPrinter printer;
    w.btnPrintClick(TInvoicePrintSender::Print);
    w.btnPrintClick(TInvoicePrintSender::Print2Copies);
    ASSERT_EQ(printer.Jobs().size(), 2) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(printer.Jobs()[0].PrinterName, QStringLiteral("Office"));
    EXPECT_EQ(printer.Jobs()[0].Copies, 1);
    EXPECT_EQ(printer.Jobs()[1].PrinterName, QStringLiteral("Office"));
    EXPECT_EQ(printer.Jobs()[1].Copies, 2);
    // A layout loaded for the next output keeps the printer.
    EXPECT_EQ(w.InvoicePrint->Report().PrinterName, QStringLiteral("Office"));

    w.btnPrintClick(TInvoicePrintSender::Preview);
    TppPreview* preview = w.InvoicePrint->Report().Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->Pages().at(0).Texts().contains(QStringLiteral("Work")));
    preview->Close();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
