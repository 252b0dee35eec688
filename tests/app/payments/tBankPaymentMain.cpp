// The bank payment editor with the main window: the start-up hand-off runs the waiting login once,
// OpenDocumentById("B", …) lands on the payment and is refused by the right before the busy editor,
// the quick-add of a customer or a vendor fills the payment's partner, the "Bank Journal" and second
// "Bank Journals" commands start a payment or open the list, and a currency saved in the register
// shows in the payment list.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uMainHelpers.h"
#include "ledger/fCurrencies.h"
#include "ledger/fEditBase.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tMainFixture.h"
#include "platform/ui/uDBLookup.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

// Runs the main window and the bank payment editor together on one company database, reaching the
// editor and its list through the globals frmBankPayment and frmBankPaymentOpen. SetUp logs in
// Mari, who is no administrator, and stores two payments whose batch ids go into Batches. The
// tests enter through the main window's hooks and commands or the editor's own handlers, and read
// the outcome from the widgets. Message windows are caught in Messages, so a test that counts them
// clears the list just before the call it judges.
class BankPaymentMainTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // ISADMIN is 0 so that Mari's rights columns matter: the rights test later sets one of
        // them to '-' and expects a refusal.
        Company->Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        // The hook captures this fixture, so TearDown has to clear it before the fixture goes.
        SetMessageWindowHook([this](const QString& text) { Messages << text; });
        TDatabase& db = *Data->database;
        // Leaves 'Main' below as the sole bank, so both payments belong to the same account.
        db.Execute(QStringLiteral("DELETE FROM BANK"));
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES ('Main', 1, "
                           "0, 1)"));
        const int bank = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        Customer = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Seller', 1)"));
        Vendor = int(db.LastInsertId());
        // The batch row goes in first because the payment row carries its id. P-1 is stored before
        // P-2, so Batches.front() belongs to P-1 and Batches.back() to P-2.
        for (const char* nr : {"P-1", "P-2"}) {
            db.Execute(QStringLiteral(
                "INSERT INTO BATCHES (MODULEID, DATE, ISDELETED) VALUES ('B', '2014-05-02', 0)"));
            const int batch = int(db.LastInsertId());
            db.Execute(QStringLiteral(
                           "INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, ISDELETED, PARTNERID, CURRENCYID, "
                           "CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES (?, '2014-05-02', ?, 0, ?, 1, 1, "
                           "5, 0, ?)"),
                       {bank, QLatin1String(nr), Customer, batch});
            Batches << batch;
        }
    }
    void TearDown() override
    {
        SetMessageWindowHook({});
        // Deleting a null pointer does nothing, so a test that never opened the list passes here
        // as well.
        delete frmBankPaymentOpen;
        delete frmBankPayment;
        // IF EXISTS covers tests that never made some of these tables.
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (Data && Data->database)
                Data->database->Execute(
                    QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        Login.reset();
        TMainWindowFixture::TearDown();
    }

    // Kept for the whole test because the rights test has to refresh its user table and select
    // Mari again.
    std::unique_ptr<TfrmUserLogin> Login;
    QStringList Messages;
    QList<int> Batches;
    int Customer = 0, Vendor = 0;
};

TEST_F(BankPaymentMainTest, CreationRunsTheWaitingLoginOnce)
{
    int logins = 0;
    // Counts the calls in place of opening a login window.
    Main->StartHooks.OpenLogin = [&logins] { ++logins; };
    // The login asked before the last window existed: its creation runs it.
    Data->lblAreAllFormsCreated = QStringLiteral("DoInitbtnOpenLoginOnFormMain");
    // The result is not kept: the editor is reached, and deleted below, through frmBankPayment.
    new TfrmBankPayment(Main.get());
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(Data->lblAreAllFormsCreated, QStringLiteral("True"));
    delete frmBankPayment;
    // Nothing waiting: nothing runs (the start-up timer opens the login itself).
    Data->lblAreAllFormsCreated.clear();
    new TfrmBankPayment(Main.get());
    // The counter is not reset between the two creations, so 1 means that the second one added
    // nothing.
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(Data->lblAreAllFormsCreated, QStringLiteral("True"));
}

TEST_F(BankPaymentMainTest, OpenDocumentByIdLandsOnThePaymentAndChecksTheRightFirst)
{
    // The id passed is the batch's, not the payment's; the document number P-1 proves that it was
    // resolved to the right payment.
    Main->OpenDocumentById(QStringLiteral("B"), Batches.front());
    ASSERT_NE(frmBankPayment, nullptr);
    EXPECT_EQ(frmBankPayment->edtDocNr->text(), QStringLiteral("P-1"));
    EXPECT_TRUE(frmBankPayment->isVisible());

    // A payment in edit: busy. Without the right, the right is what is said.
    frmBankPayment->btnAddNewClick();
    ASSERT_TRUE(frmBankPayment->Editing());
    Messages.clear();
    Main->OpenDocumentById(QStringLiteral("B"), Batches.back());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.front().contains(QStringLiteral("finish the current document")));
    Data->database->Execute(QStringLiteral("UPDATE USERS SET BANKJOURNALSV = '-' WHERE USERNAME = 'Mari'"));
    // The change was written straight to the table, so the login's dataset is refreshed and Mari
    // selected again before the new right counts.
    Login->tblUsers->Refresh();
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    Messages.clear();
    Main->OpenDocumentById(QStringLiteral("B"), Batches.back());
    // The payment is still in edit, so both reasons to refuse hold now. A single message, the one
    // about rights, shows that the right is checked first and ends the call.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.front().contains(QStringLiteral("no rights to access bank payments")));
}

TEST_F(BankPaymentMainTest, QuickAddFillsThePartner)
{
    TfrmBankPayment::DocumentEditor()->Show();
    frmBankPayment->btnAddNewClick();
    ASSERT_TRUE(Main->QuickAddHooks.PutPartner);
    // Tags 6 and 9 both write PARTNERID. Vendor is put first and Customer second, so each call has
    // to change the value to pass.
    Main->QuickAddHooks.PutPartner(6, Vendor);
    EXPECT_EQ(frmBankPayment->HeaderValue("PARTNERID").toInt(), Vendor);
    Main->QuickAddHooks.PutPartner(9, Customer);
    EXPECT_EQ(frmBankPayment->HeaderValue("PARTNERID").toInt(), Customer);
    // Another tag is not the bank payment's.
    Main->QuickAddHooks.PutPartner(1, Vendor);
    // The call before passed Vendor, so a wrongly accepted tag would show here as a changed
    // partner.
    EXPECT_EQ(frmBankPayment->HeaderValue("PARTNERID").toInt(), Customer);
}

TEST_F(BankPaymentMainTest, BankJournalStartsAPaymentAndTheSecondBankJournalsOpensTheList)
{
    ASSERT_TRUE(Main->RunCommand(QStringLiteral("dxBarButton5Click")));
    ASSERT_NE(frmBankPayment, nullptr);
    EXPECT_TRUE(frmBankPayment->isVisible());
    EXPECT_TRUE(frmBankPayment->Editing());
    EXPECT_EQ(frmBankPayment->FormState, QStringLiteral("INSERTED"));
    // Ends the new payment, so that the next command does not meet an editor in edit.
    frmBankPayment->btnCancelClick();

    ASSERT_TRUE(Main->RunCommand(QStringLiteral("dxBarButton14Click")));
    EXPECT_FALSE(frmBankPayment->Editing());
    ASSERT_NE(frmBankPaymentOpen, nullptr);
    EXPECT_TRUE(frmBankPaymentOpen->isVisible());
    // The plain command only shows the editor.
    frmBankPaymentOpen->close();
    // The list was closed just before, so if it were visible afterwards this command would have
    // opened it.
    ASSERT_TRUE(Main->RunCommand(QStringLiteral("_menBankPaymentsClick")));
    EXPECT_FALSE(frmBankPayment->Editing());
    EXPECT_FALSE(frmBankPaymentOpen->isVisible());
}

TEST_F(BankPaymentMainTest, ACurrencySavedInTheRegisterShowsInThePaymentList)
{
    // Dialogs are answered from a queue in this test. The setting is static and outlives the test
    // body, so the last lines switch it back.
    TModalHub::SetQueued(true);
    TModalHub::Reset();
    // The payments are in dollars, a currency no journal entry uses: its code can change.
    TDatabase& db = *Data->database;
    const int usd = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
    db.Execute(QStringLiteral("UPDATE PAYMENTS SET CURRENCYID = ?"), {usd});
    TfrmBankPayment::DocumentEditor()->Show();
    frmBankPayment->btnOpenClick();
    ASSERT_NE(frmBankPaymentOpen, nullptr);
    TDBGrid* grid = frmBankPaymentOpen->Grid;
    TGridColumn* currency = grid->ColumnByName(QStringLiteral("colCurrency"));
    // Fixes the starting point: the open list shows USD, so the later UDX can only come from the
    // edit.
    ASSERT_EQ(grid->DisplayText(0, currency), QStringLiteral("USD"));
    auto currencies = std::make_unique<TfrmCurrencies>();
    currencies->Show();
    // Puts the register on the dollar row, the one btnEditClick is to open.
    ASSERT_TRUE(currencies->tblCurrencies->Locate(QStringLiteral("ID"), usd));
    // Queued before btnEditClick, whose dialog needs the answer while it is open. The cast to
    // TfrmEditBase is unchecked, so the next dialog to appear must be the currency's edit form.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& d = static_cast<TfrmEditBase&>(form);
        d.edtCode->setText(QStringLiteral("UDX"));
        d.btnOKClick();
        return mrNone;
    }));
    currencies->btnEditClick();
    ASSERT_EQ(db.ExecuteScalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE ID = ?"), {usd})
                  .toString()
                  .trimmed(),
              QStringLiteral("UDX"));
    // The test refreshes neither the list nor the editor, so saving the currency must itself bring
    // the new code to both.
    EXPECT_EQ(grid->DisplayText(0, currency), QStringLiteral("UDX"));
    EXPECT_EQ(frmBankPayment->edtCurrency->Text(), QStringLiteral("UDX"));
    currencies.reset();
    TModalHub::Reset();
    TModalHub::SetQueued(false);
}

} // namespace
