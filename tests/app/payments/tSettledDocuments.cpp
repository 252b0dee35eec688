// The bank payment window's links, on both engines, through its handlers: a line's invoice opens at
// once, a tax obligation's line opens its transaction, a prepayment used twice lists two payments,
// none says why; the partner's card is refused by the partner kind's right; the pop-up filled from
// the window closes with it.

#include "app/fUserLogin.h"
#include "documents/sales/fCustomer.h"
#include "ledger/uTaxObligations.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fLinkedDocuments.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QCoreApplication>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// A customer's bank payment B-9 of 2014-05-10; Mari logged in.
class SettledDocumentsWindowTest : public EngineWindowTest {
protected:
    // The order matters: the customer needs the bank, account, currency and country ids, the
    // payment needs the customer, and the window is opened after these rows are stored.
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // TearDown still runs after this return, with window and login null, which is why it tests
        // window before using it.
        if (Stopped())
            return;
        // The hook is a global that outlives the fixture, so its value is kept before the recorder
        // replaces it. The recorder captures this and has to be gone before the fixture is
        // destroyed.
        keptPopUp = ShowLinkedDocuments;
        ShowLinkedDocuments = [this](const TLinkedDocumentsRequest& request) { shown.push_back(request); };
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        const int eur =
            Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        // With the table emptied first, 'Main' is the one bank account there is.
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        bank = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                     "('Main', ?, 0, 1)"),
                      {eur});
        const int account = Db().ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS")).toInt();
        const int country = Insert(
            QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Soome', 'FI')"));
        // The reference '123' and the bank id stored here are what the last test reads back after
        // the card is saved.
        customer =
            Insert(QStringLiteral("INSERT INTO CONTACTS (Company, CUSTOMERNO, RelationType, REFERENCENR, "
                                  "CustomerBankID, CACCOUNTID, CPPAccountID, Custom3_id, Country_id) "
                                  "VALUES ('Buyer', 'B1', 0, '123', ?, ?, ?, ?, ?)"),
                   {bank, account, account, eur, country});
        payment = Payment(bank, "B-9", eur);
        window = std::make_unique<TfrmBankPayment>();
        // Stands in for opening a transaction: the module letter and the batch id are recorded as
        // text, so module P with batch 7 gives "P 7".
        window->OpenLinkedTransaction = [this](char module, int batchId) {
            opened << QStringLiteral("%1 %2").arg(QLatin1Char(module)).arg(batchId);
        };
        window->Show();
        // The tests add lines to this payment and reload them with doScroll, so the window has to
        // stand on it before a test begins.
        ASSERT_TRUE(window->LocatePayment(payment));
        window->doScroll();
        ASSERT_EQ(window->CurrentPaymentId(), payment);
    }
    void TearDown() override
    {
        ShowLinkedDocuments = keptPopUp;
        // Deleting a null pointer does nothing, so this needs no test of whether the form was
        // made.
        delete frmBankPaymentOpen;
        // The window gives up activation before it is destroyed, so the application is not left
        // with it as the active window.
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        // The window goes before the login that was made ahead of it, and both go before the
        // temporary tables are dropped.
        window.reset();
        login.reset();
        // The drops need the session's data, which may be absent when SetUp stopped early, and
        // have to come before the base class's TearDown. IF EXISTS covers a table that was never
        // made.
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    // Returns the id of the row just inserted; it is read at once, because another insert in
    // between would change it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The partner is the fixture's customer, so that row must exist first. The info text becomes
    // both the document number and the batch info. A bankId of 0 makes a payment outside the bank,
    // as K-3 is in the prepayment test.
    int Payment(int bankId, const char* info, int currency)
    {
        return Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, BATCHINFO, PARTNERTYPE) "
                           "VALUES (?, '2014-05-10', ?, 1, 0, ?, ?, 1, 100, 0, 0, ?, 1)"),
            {bankId, QLatin1String(info), customer, currency, QLatin1String(info)});
    }
    // The one sum fills both the base and the currency amount, which agree because Payment stores
    // a rate of 1. Pass 0 as invoiceId or paidId when the line has no such link.
    int Line(int paymentId, int invoiceId, const char* module, int paidId, const char* text, double sum)
    {
        return Insert(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, MODULEID, PAIDID, "
                                     "DESCRIPTION, SUMMA, SUMMACURRENCY, TAXENTRY, PAYMENTDATE, ACCOUNTID) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, 0, '2014-05-10', 0)"),
                      {paymentId, invoiceId, QLatin1String(module), paidId, QLatin1String(text), sum, sum});
    }
    // Needed after a right is changed by SQL: the login's user table is read again before Mari is
    // selected, so that the selection works from the new row.
    void Relogin()
    {
        login->tblUsers->Refresh();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    std::function<void(const TLinkedDocumentsRequest&)> keptPopUp;
    // Requests pile up in call order, so a test clears the list between steps to count those of
    // the next step alone.
    std::vector<TLinkedDocumentsRequest> shown;
    QStringList opened;
    int bank = 0, customer = 0, payment = 0;
};

// Each test below runs twice, once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, SettledDocumentsWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(SettledDocumentsWindowTest, ALinesInvoiceOpensAtOnceAndATaxLineItsTransaction)
{
    const int invoice =
        Insert(QStringLiteral("INSERT INTO INVOICES (BATCHINFO, DOCDATE, TOTALSUM, ISDELETED) "
                              "VALUES ('M 1001', '2014-05-02', 100, 0)"));
    const int entry =
        Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE) VALUES ('P', '2014-04-30')"));
    // The tax line reaches its transaction through this item: the line's PAIDID names the item,
    // and the item's PARENTID and MODULE name the batch.
    const int item =
        Insert(QStringLiteral("INSERT INTO PAID2 (PARENTID, MODULE, TOTALSUM) VALUES (?, 'P', 15)"), {entry});
    const int paysInvoice = Line(payment, invoice, "I", 0, "Invoice 1001", 100);
    // The line's own module is "T", yet "P" is expected below, so the letter passed on has to be
    // the transaction's and not the line's.
    const int paysEntry = Line(payment, entry, "T", item, "Taxes", 15);

    window->RequestedLine = paysInvoice;
    window->btnInvoicesAndBillsClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].OpenAtOnce);
    EXPECT_EQ(shown[0].CallerKind, QStringLiteral("Bank"));
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Paid invoice"));
    ASSERT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("INV"));
    EXPECT_EQ(shown[0].Rows[0].Id, invoice);

    // The same through a click on the line's description in view mode.
    shown.clear();
    // Cleared so that the click itself has to tell which line is meant; doScroll then brings the
    // inserted lines into the grid.
    window->RequestedLine = 0;
    window->doScroll();
    TGridColumn* description = window->View1->ColumnByName(QStringLiteral("View1DESCRIPTION"));
    // Makes sure row 0 is the invoice's line before it is clicked, as the tax line is in the same
    // payment.
    ASSERT_EQ(window->View1->RowValue(0, QStringLiteral("ID")).toInt(), paysInvoice);
    window->View1->OnCellClick(window->View1, 0, description);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_EQ(shown[0].Rows[0].Id, invoice);

    shown.clear();
    window->RequestedLine = paysEntry;
    window->btnInvoicesAndBillsClick();
    // The list was never cleared, so equality also shows that the two invoice steps opened no
    // transaction.
    EXPECT_EQ(opened, QStringList{QStringLiteral("P %1").arg(entry)});
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(SettledDocumentsWindowTest, APrepaymentUsedTwiceListsBothPaymentsAndNoneSaysWhy)
{
    // Not used yet: the message follows the prepayment amount shown.
    window->RequestedLine = SettledPrepaymentUsages;
    window->edtEttemaksSum->clear();
    window->btnInvoicesAndBillsClick();
    window->edtEttemaksSum->setText(QStringLiteral("40"));
    window->btnInvoicesAndBillsClick();
    // Both messages are compared in order: the first answers the empty amount, the second the
    // amount of 40.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("No prepayment found"),
                                     QStringLiteral("This prepayment is not yet used in any payment")}));
    EXPECT_TRUE(shown.empty());

    // This row ties three lines together by its id: the prepayment of 40 in B-9, then the uses of
    // 25 in B-10 and 15 in K-3.
    const int item = Insert(QStringLiteral("INSERT INTO PAID (INVOICEID, TOTALSUM) VALUES (0, 0)"));
    Line(payment, 0, "", item, "###Prepayment", 40);
    const int later = Payment(bank, "B-10", 1);
    Line(later, 0, "", item, "Prepayment used", 25);
    const int cash = Payment(0, "K-3", 1);
    Line(cash, 0, "", item, "Prepayment used", 15);
    messages.clear();
    // With no line requested, the link's own target "usages" has to select the list.
    window->RequestedLine = 0;
    emit window->lblPrepaymentLink->linkActivated(QStringLiteral("usages"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0].OpenAtOnce);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Prepayment usage"));
    // Two rows and not three: B-9, where the prepayment was made, is not listed among its uses.
    ASSERT_EQ(shown[0].Rows.size(), 2u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("ETTEM_B"));
    EXPECT_EQ(shown[0].Rows[0].Id, later);
    EXPECT_TRUE(shown[0].Rows[0].IsBank);
    EXPECT_EQ(shown[0].Rows[1].Id, cash);
    EXPECT_FALSE(shown[0].Rows[1].IsBank);

    // The pop-up filled from the window closes with it.
    TfrmTest popUp;
    // The recorder kept a real pop-up from showing, so one is filled here from the recorded
    // request.
    popUp.Fill(shown[0]);
    ASSERT_TRUE(popUp.isVisible());
    window->Close();
    EXPECT_FALSE(popUp.isVisible());
}

TEST_P(SettledDocumentsWindowTest, ThePartnersCardIsRefusedByItsKindsRight)
{
    // Index 0 is the customer kind, so the CUSTOMERS right changed below is the one that decides.
    ASSERT_EQ(window->modeCustomerVendor->currentIndex(), 0);
    Db().Execute(QStringLiteral("UPDATE USERS SET CUSTOMERS = '-' WHERE USERNAME = 'Mari'"));
    Relogin();
    window->paintboxPartnerClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Your user account has no rights to add new customers")});
    // No modal form was shown, so the refusal came before the card was opened.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_P(SettledDocumentsWindowTest, ThePartnersCardOpensByTheKindAndKeepsTheCustomersReference)
{
    // The partner area names the partner, not the code the look-up shows (read once the header holds it).
    QCoreApplication::processEvents();
    // The brackets match the name as the whole content of a tag; the customer's number B1 would
    // not pass.
    EXPECT_TRUE(window->paintboxPartner->text().contains(QLatin1String(">Buyer<")))
        << window->paintboxPartner->text().toStdString();
    // A customer's card saved unchanged keeps the reference number and the bank account for invoices.
    QStringList cards;
    // The answer is queued before the click because the card is modal and the click does not
    // return until it closes. The cast holds for the customer's card alone, and the form's name is
    // recorded before it.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        auto& card = static_cast<TfrmCustomer&>(form);
        card.btnOKClick();
        // Reports OK when the card did save, and otherwise cancels so that the modal form still
        // ends.
        return card.Saved ? int(mrOk) : int(mrCancel);
    }));
    window->paintboxPartnerClick();
    EXPECT_EQ(cards, QStringList{QStringLiteral("frmCustomer")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const auto stored = Db().ExecuteRows(
        QStringLiteral("SELECT REFERENCENR, CustomerBankID FROM CONTACTS WHERE AutoInc = ?"), {customer});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front()[0].toString().trimmed(), QStringLiteral("123"));
    EXPECT_EQ(stored.front()[1].toInt(), bank);
    // The vendor kind opens the vendor's card.
    window->modeCustomerVendor->setCurrentIndex(1);
    // This answer only notes the form's name and cancels, without a cast, since another kind of
    // card is expected.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        return int(mrCancel);
    }));
    window->paintboxPartnerClick();
    EXPECT_EQ(cards, (QStringList{QStringLiteral("frmCustomer"), QStringLiteral("frmVendor")}));
}

} // namespace
