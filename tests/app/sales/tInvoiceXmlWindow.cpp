// "Save As E-Invoice XML" in the invoice window, on both engines, through its handler: the file in
// the folder under its cleaned name with the printing's debt balance, an older file replaced; the
// date question; no reference, no customer bank (its card opens) or no BIC write no file; a folder
// that cannot be written says why and nothing else.

#include "app/uSettings.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uModalHub.h"
#include "platform/xml/uXmlDocument.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test starts from one stored invoice that can be saved as an e-invoice, then changes one
// thing and calls btnSaveToXMLClick directly. SetUp adds a bank, a customer on that bank and the
// customer's invoice, in that order because each row carries the id of the one before, and opens
// the window on that invoice. Results are read from the files in a temporary folder, from messages
// for plain notices, and from TModalHub for questions and cards, whose answers must be queued
// before the click. The debt balance and the e-invoice id come from stubs, except in the test that
// builds its own window.
class InvoiceXmlWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // Returning here leaves window null, which is why TearDown tests it before use.
        if (Stopped())
            return;
        // Noon rather than midnight: the document dates are whole days, so the 14-day limit is
        // tried with half a day of clock time on top.
        SetClockForTests(EncodeDate(2014, 5, 20) + 0.5);
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        const int eur =
            db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        // The BIC is stored with a space on purpose; the file must carry it as EEUHEE2X.
        db.Execute(QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID) values "
                                  "('SEB', '10 22', 'EEUH EE2X', ?)"),
                   {eur});
        bank = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, CustomerBankID) values ('M1', 'Mets "
                           "OÜ', ?)"),
            {bank});
        customer = int(db.LastInsertId());
        // Total 250 with 50 paid in cash leaves 200 for this invoice; the tests add a debt balance
        // to that to get the sum to pay.
        db.Execute(
            QStringLiteral("insert into INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, DOCDATE, "
                           "DEADLINE, TRANSDATE, TOTALSUM, CASHPAYMENT, ISDELETED, BATCHID, DIVISIONID) "
                           "values ('1001', '10016', ?, ?, '2014-05-06', '2014-05-20', '2014-05-06', 250, "
                           "50, 0, 1, 1)"),
            {customer, eur});
        invoice = int(db.LastInsertId());
        window = std::make_unique<TfrmInvoice>();
        window->FilesFolder = folder.path();
        window->NewEInvoiceIdSource = [] { return QStringLiteral("1405200930151230001"); };
        // Remembers which invoice the balance was asked for. askedBalanceOf starts at 0, so 0
        // afterwards means the save stopped before it got as far as the balance.
        window->EInvoiceDebtBalance = [this](int id) {
            askedBalanceOf = id;
            return 100.0;
        };
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->ShowDocument();
    }
    void TearDown() override
    {
        // Deactivates the window while it is still a whole object, so that it does not lose the
        // activation in the middle of its destruction.
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files); }
    // Changes the stored date, then rereads the window's list and shows the document again;
    // without the Refresh the open dataset would still hold the old date.
    void SetDocDate(const char* date)
    {
        Db().Execute(QStringLiteral("update INVOICES set DOCDATE = ? where ID = ?"),
                     {QLatin1String(date), invoice});
        window->tblInvoices->Refresh();
        window->ShowDocument();
    }

    QTemporaryDir folder;
    std::unique_ptr<TfrmInvoice> window;
    int bank = 0, customer = 0, invoice = 0, askedBalanceOf = 0;
};

// The fixture is built anew for each test on each engine, so rows and files from one run are not
// there in the next.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceXmlWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceXmlWindowTest, WritesTheFileUnderItsCleanedNameReplacingAnOlderOne)
{
    const QString name = QStringLiteral("Mets_OU_Invoice_No_1001.xml");
    QFile older(QDir(folder.path()).filePath(name));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // This text is not XML, so the LoadFromFile below works only if the content was really
    // replaced.
    older.write("old");
    older.close();
    window->btnSaveToXMLClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The file %1 was saved to desktop").arg(name)});
    // Exactly one file also rules out a second copy saved beside the old one under another name.
    EXPECT_EQ(Files(), QStringList{name});
    EXPECT_EQ(askedBalanceOf, invoice);
    TXmlDocument file;
    file.LoadFromFile(QDir(folder.path()).filePath(name));
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Invoice/InvoiceInformation/InvoiceNumber")),
              QStringLiteral("1001"));
    // 250 total - 50 cash + 100 from the stubbed balance = 300.
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Invoice/PaymentInfo/PaymentTotalSum")),
              QStringLiteral("300.00"));
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Invoice/PaymentInfo/PayToBIC")),
              QStringLiteral("EEUHEE2X"));
    // The header carries the day of the test clock, not the document date of 6 May.
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Header/Date")), QStringLiteral("2014-05-20"));

    // The English layout's language keeps "Invoice No." as it is in the name either way.
    window->EInvoiceReportLanguage = [] { return QStringLiteral("EN"); };
    messages.clear();
    window->btnSaveToXMLClick();
    EXPECT_EQ(Files(), QStringList{name});
}

// The window's own hook: the customer's open debt before this invoice (an earlier invoice of 80 with
// its open item) is the file's balance, as the printout computes it.
TEST_P(InvoiceXmlWindowTest, TheWindowsOwnDebtBalanceIsTheCustomersEarlierOpenDebt)
{
    TDatabase& db = Db();
    const int eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    db.Execute(
        QStringLiteral("insert into INVOICES (BILLNR, PARTNERID, CURRENCYID, DOCDATE, DEADLINE, TRANSDATE, "
                       "TOTALSUM, CASHPAYMENT, ISDELETED, BATCHID, DIVISIONID) values ('990', ?, ?, "
                       "'2014-04-01', '2014-04-15', '2014-04-01', 80, 0, 0, 1, 1)"),
        {customer, eur});
    const int earlier = int(db.LastInsertId());
    db.Execute(QStringLiteral("update CONTACTS set RELATIONTYPE = 0 where AutoInc = ?"), {customer});
    // The shown invoice's own open item, as every stored invoice has.
    db.Execute(
        QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                       "values (?, 0, 250, ?, ?, '2014-05-20')"),
        {invoice, customer, eur});
    db.Execute(
        QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                       "values (?, 0, 80, ?, ?, '2014-04-15')"),
        {earlier, customer, eur});
    // A second window is needed because the fixture's has its balance hook replaced; this one
    // keeps the hook it was constructed with.
    auto own = std::make_unique<TfrmInvoice>();
    own->FilesFolder = folder.path();
    own->Show();
    ASSERT_TRUE(own->LocateInvoice(invoice));
    own->ShowDocument();
    own->btnSaveToXMLClick();
    const QStringList files = Files();
    ASSERT_EQ(files.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    TXmlDocument file;
    file.LoadFromFile(QDir(folder.path()).filePath(files.front()));
    // Only the earlier 80 counts. If the invoice's own open item of 250 were included, the balance
    // would be 330.
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Invoice/InvoiceSumGroup/Balance/BalanceEnd")),
              QStringLiteral("80.00"));
    // 250 - 50 + 80 = 280.
    EXPECT_EQ(file.Root().PathText(QStringLiteral("Invoice/PaymentInfo/PaymentTotalSum")),
              QStringLiteral("280.00"));
    if (own->isActiveWindow())
        QApplication::setActiveWindow(nullptr);
}

// 14 whole days from the document date asks nothing; 15 asks, and only "Yes" writes.
TEST_P(InvoiceXmlWindowTest, ADocumentDateMoreThanFourteenDaysAwayIsAskedAbout)
{
    window->btnSaveToXMLClick(); // 2014-05-06 is 14 days before the 20th: no question
    EXPECT_EQ(Files().size(), 1);
    // removeRecursively deletes the folder itself as well, so it is made again under the same
    // path, which the window still has in FilesFolder.
    QDir(folder.path()).removeRecursively();
    QDir().mkpath(folder.path());
    // One date on each side of 20 May, both 15 calendar days away. Counted from noon, 4 June is
    // only 14.5 days ahead and 6 May is 14.5 days back, yet the first must ask and the second must
    // not, so the distance has to be taken between dates without the time.
    for (const char* date : {"2014-05-05", "2014-06-04"}) {
        SetDocDate(date);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // No
        window->btnSaveToXMLClick();
        // An answer still pending would mean that the question never came up.
        EXPECT_EQ(TModalHub::PendingAnswers(), 0) << date;
        EXPECT_TRUE(Files().isEmpty()) << date;
    }
    EXPECT_TRUE(TModalHub::ShownTexts().last().startsWith(QStringLiteral("Invoice date is: ")));
    EXPECT_TRUE(
        TModalHub::ShownTexts().last().endsWith(QStringLiteral("\rWould you like to save it anyway?")));
    // The document date is still 4 June from the last round of the loop, so the same question
    // comes again.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    window->btnSaveToXMLClick();
    EXPECT_EQ(Files().size(), 1);
}

TEST_P(InvoiceXmlWindowTest, NoReferenceBankOrBicWritesNoFile)
{
    // The row changes behind the open window, with no Refresh as in SetDocDate; the save must
    // notice the missing reference all the same.
    Db().Execute(QStringLiteral("update INVOICES set REFERENCENR = NULL where ID = ?"), {invoice});
    window->btnSaveToXMLClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Reference number usage is required on e-invoices.\rPlease "
                                         "re-save the invoice.")});

    // Each stage repairs the previous fault before making the next, so that the save gets past the
    // earlier check and stops at the one under test.
    Db().Execute(QStringLiteral("update INVOICES set REFERENCENR = '10016' where ID = ?"), {invoice});
    Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = 0 where AutoInc = ?"), {customer});
    messages.clear();
    // The customer's card opens on its bank.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        // The cast is unchecked and relies on the customer card being the first modal form this
        // save opens.
        EXPECT_TRUE(static_cast<TfrmCustomer&>(form).FocusBank);
        // Cancelling leaves the customer without a bank, so the save has to end here.
        return int(mrCancel);
    }));
    window->btnSaveToXMLClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Warning! There is no bank information available to use on the "
                                         "e-invoice for the selected customer.\rPlease select bank to "
                                         "the customer card.")});

    Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = ? where AutoInc = ?"),
                 {bank, customer});
    Db().Execute(QStringLiteral("update BANK set BIC_SWIFT = '' where ID = ?"), {bank});
    messages.clear();
    // The bank's card opens where the code is entered.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm&) { return int(mrCancel); }));
    window->btnSaveToXMLClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("In the Bank window, please enter BIC/SWIFT code.")});
    // Checked once for all three refusals, since nothing clears the folder in between.
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(askedBalanceOf, 0);
}

// A folder that cannot be written ends with the error; nothing is said to be saved.
TEST_P(InvoiceXmlWindowTest, AFolderThatCannotBeWrittenSaysWhy)
{
    // A plain file stands where a parent folder is needed, so the path can neither be created nor
    // written, whatever rights the user running the tests has.
    const QString blocker = QDir(folder.path()).filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    window->FilesFolder = blocker + QStringLiteral("/Desktop");
    window->btnSaveToXMLClick();
    // Stops the test when there is no message, because first() needs a list that is not empty.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages.first().contains(QStringLiteral("was saved")));
}

} // namespace
