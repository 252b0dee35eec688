// The bank payment window's Save and Delete on both engines, driven through their handlers: a save
// that settles an invoice ends in view mode with the lock released; a refused or failing save keeps
// the edit, the lock and the books; a lock taken over refuses; Delete asks and gives back.

#include "app/fUserLogin.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/uBankPayment.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/payments/tTypedAmountRows.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tGridKeys.h"
#include "platform/db/uMemTable.h"

#include <QLineEdit>
#include <QStringList>
#include <QToolButton>
#include <memory>

namespace {

// Drives the bank payment window's Save and Delete on the file and the server engine, checking the
// window's state and the stored rows after each step. SetUp stores an invoice of 100 with 20 paid
// and the payment that paid it, then shows the window on that payment. EditTo30 starts an edit and
// changes it through the memory tables, while the typed test goes through the grid and the fields.
// Paid() then tells whether a save reached the books, and Locks() whether the edit still holds its
// lock. The function here turns seconds into a time counted from 10:00 UTC on 6 May 2014, which
// the window's locks use as their clock.
QDateTime BankSaveWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// A euro bank account, a customer with an invoice of 100 and a stored payment of 20 on it, Mari
// logged in.
class BankPaymentSaveWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        UseEstonianRules();
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        const int bankAccount = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, "
                                                      "ISDELETED) VALUES ('BNK', 'Bank', 0, 0, 0)"));
        const int receivable = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, "
                                                     "ISDELETED) VALUES ('REC', 'Receivable', 0, 0, 0)"));
        bank = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                     "('Main', ?, ?, 1)"),
                      {eur, bankAccount});
        customer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType, CACCOUNTID) VALUES "
                                         "('Buyer', 0, ?)"),
                          {receivable});
        // The 20 already paid is exactly what the stored payment below settles. Raising that
        // payment to 30 must therefore give 20 - 20 + 30 = 30 paid, not 50.
        invoice =
            Insert(QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, "
                                  "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) VALUES ('2014-04-01', 900, "
                                  "100, 20, ?, 1, ?, 'A-1', '2014-04-01')"),
                   {eur, customer});
        payment = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES (?, "
                           "'2014-05-02', 'P-1', 1, 0, ?, ?, 1, 20, 0, 0)"),
            {bank, customer, eur});
        // PAIDID ties the item to the invoice's row in PAID, and INVOICEID 900 matches that row as
        // well.
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, "
                           "SUMMA, SUMMACURRENCY, PAIDID, MODULEID, PARTNERID, DIVISIONID) VALUES (?, "
                           "900, 'Invoice No. A-1', 0, 20, 20, ?, 'I', ?, 1)"),
            {payment, invoice, customer});
        window = std::make_unique<TfrmBankPayment>();
        // Set before the window is shown, so its locks use the test's clock from the start. The
        // lambda reads the member at each call and captures this fixture, so the window must go
        // first, as it does in TearDown.
        window->Lock->Locks.Clock = [this] { return BankSaveWindowUtc(clock); };
        window->Show();
        ASSERT_TRUE(window->LocatePayment(payment));
        // Runs the scroll handler by hand, so that the window is brought to the located payment
        // before a test starts.
        window->doScroll();
    }
    void TearDown() override
    {
        delete frmBankPaymentOpen;
        window.reset();
        login.reset();
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Edits the payment to settle 30 of the invoice.
    void EditTo30()
    {
        // The edit has to start first: the updates below change the working copies in the memory
        // tables, not the stored payment.
        window->btnEditClick();
        // A failed ASSERT leaves only this helper, which is why its callers check
        // HasFatalFailure() before going on.
        ASSERT_TRUE(window->Editing());
        Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTDETAILSB SET SUMMA = 30 WHERE PAIDID = ?"),
                     {invoice});
        // The header's amount must follow the item's. With 31 against 30 the save is refused, as
        // the refusal test shows.
        Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSB SET SUMMA = 30"));
        // The SQL went past the datasets, so both are reread; otherwise the window would go on
        // with the old 20.
        window->tblPayments->Refresh();
        window->tblDetails->Refresh();
    }
    // The invoice's paid sum in the books: 20 at the start, 30 after the edited payment is saved
    // and 0 after it is deleted.
    double Paid()
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT PAID FROM PAID WHERE ID = ?"), {invoice}).toDouble();
    }
    // Counts the lock rows of all users: 1 during an edit, 0 once a save has released it.
    int Locks() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    int eur = 0, bank = 0, customer = 0, invoice = 0, payment = 0;
    // Seconds added to the fixed start time. The tests here leave it at 0, so no lock grows older
    // while they run.
    int clock = 0;
};

TEST_P(BankPaymentSaveWindowTest, ASaveFailingAtEachWriteKeepsTheEditThenSavesOnce)
{
    EditTo30();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Locks(), 1);
    bool saved = false;
    // Fails write 1, then write 2 and so on within the same edit, until n lies beyond the save's
    // last write and it goes through. The limit of 40 ends the loop if no save ever succeeds.
    for (int n = 1; n < 40 && !saved; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        // Switched off right after the save, so that neither the checks nor a later step meets the
        // failure.
        TDatabase::FailNthWriteForTests(0);
        // Leaving edit mode is the sign of a finished save, since the handler's result is not
        // returned.
        saved = !window->Editing();
        if (!saved) {
            EXPECT_TRUE(window->SaveFailed);
            EXPECT_FALSE(window->CanProceed);
            EXPECT_EQ(Locks(), 1);
            // Still 20 after each failure: whatever the save wrote before the failing write was
            // undone.
            EXPECT_DOUBLE_EQ(Paid(), 20);
            EXPECT_FALSE(messages.isEmpty());
        }
    }
    ASSERT_TRUE(saved) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window->SaveFailed);
    EXPECT_TRUE(window->CanProceed);
    EXPECT_EQ(window->FormState, QStringLiteral("SCROLLING"));
    EXPECT_EQ(Locks(), 0);
    // 30 after several failed attempts shows that the invoice was settled once and that no attempt
    // left a part behind.
    EXPECT_DOUBLE_EQ(Paid(), 30);
    EXPECT_EQ(window->CurrentPaymentId(), payment);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 30);
    EXPECT_TRUE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->btnSave->isEnabled());
}

TEST_P(BankPaymentSaveWindowTest, RefusedSavesKeepTheEditAndStopTheSaveQuestion)
{
    EditTo30();
    ASSERT_FALSE(HasFatalFailure());
    // The amount no longer matches the items.
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSB SET SUMMA = 31"));
    // The header now says 31 while the item still says 30.
    window->tblPayments->Refresh();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Save" at the question
    // Leaving a payment in edit raises the save question, so the answer had to be queued before
    // this call. The refused save must also stop the move to the next payment.
    window->btnNextClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(messages.contains(QLatin1String(PaymentSaveText::AmountDifference)));
    EXPECT_DOUBLE_EQ(Paid(), 20);
    // A second workstation takes the lock over: the save is refused.
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSB SET SUMMA = 30"));
    // With the amount back at 30 the sums agree again, so the lost lock is the one reason left for
    // a refusal.
    window->tblPayments->Refresh();
    TDatabase other;
    session.Connect(other);
    // No WHERE is needed, because the edit's lock is the one row in the table.
    other.Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'Jaan'"));
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(messages.contains(QLatin1String(PaymentSaveText::LockLost)));
    EXPECT_DOUBLE_EQ(Paid(), 20);
    other.Close();
}

// English number settings, everything typed by keys: 30 on the invoice, 12,030.00 as the amount and a
// prepayment of 12,000.00. Another workstation settling the invoice meanwhile refuses the save; a save
// failing at any write keeps the edit with what was typed; the save then stores twelve thousand.
TEST_P(BankPaymentSaveWindowTest, TypedEnglishAmountsAreSavedAsTyped)
{
    // The second workstation first: opening a company takes that company's number settings.
    TDatabase other;
    session.Connect(other);
    // Not used by name: it stands before the switch to hold the present number settings until the
    // test ends.
    const TNumberSettingsKept kept;
    UseNumberSettings(true);
    // The customer's prepayment account, where the prepayment is posted.
    const int prepayments =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, "
                              "ISDELETED) VALUES ('PRE', 'Prepayments received', 1, 0, 0)"));
    // The customer id came from the insert into CONTACTS, whose key column is AutoInc.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CPPAccountID = ? WHERE AutoInc = ?"),
                 {prepayments, customer});
    window->btnEditClick();

    ASSERT_TRUE(window->Editing());
    TDBGrid* grid = window->View1;
    // Moves the dataset to the invoice's item, so that the grid's focused row, used just below, is
    // the one to type into.
    ASSERT_TRUE(window->tblDetails->Locate(QStringLiteral("PAIDID"), invoice));
    const TGridKeys keys(grid);
    keys.Focus(grid->FocusedRow(), grid->ColumnByName(QStringLiteral("View1SUMMA")));
    // The view gets the focus before the typing, and Return then finishes the cell, so the amount
    // goes in through the grid's editor as a user's would.
    grid->View()->setFocus();
    keys.Type(QStringLiteral("30"));
    keys.Press(Qt::Key_Return);
    // 30 on the invoice and 12,000 as prepayment make 12,030. The comma here groups thousands;
    // read as a decimal comma, the amount would be about twelve.
    TypeIntoField(window->edtSum, QStringLiteral("12,030.00"));

    TypeIntoField(window->edtEttemaksSum, QStringLiteral("12,000.00"));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The expected text is built with the window's own format constant, so the comparison follows
    // the number settings in force.
    const QString shownPrepayment = FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 12000);
    ASSERT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
    ASSERT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 12030);
    // Shared by the refused save and the failing ones. The stored prepayment is the row in PAID
    // with TOTALSUM 0, so a count of 0 shows that none was left behind.
    const auto keptAsTyped = [&] {
        EXPECT_TRUE(window->Editing());
        EXPECT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
        EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 12030);
        EXPECT_DOUBLE_EQ(Paid(), 20);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAID WHERE TOTALSUM = 0")).toInt(),
                  0);
    };

    // The invoice now counts as fully paid, 100 of 100, so raising this payment's share from 20 to
    // 30 would take it to 110.
    other.Execute(QStringLiteral("UPDATE PAID SET PAID = 100 WHERE ID = ?"), {invoice});
    messages.clear();
    window->btnSaveClick();
    EXPECT_FALSE(messages.isEmpty());
    // Puts the 20 back, because the saves that follow must be able to succeed.
    other.Execute(QStringLiteral("UPDATE PAID SET PAID = 20 WHERE ID = ?"), {invoice});
    other.Close();
    keptAsTyped();

    // The helper calls keptAsTyped for its checks and reports whether a save was stored in the
    // end.
    const bool stored = SaveFailingEachWrite(*window, messages, keptAsTyped);
    ASSERT_TRUE(stored) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(Paid(), 30);
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM PAYMENTS WHERE ID = ?"), {payment}).toDouble(),
        12030);
    // The prepayment's item is found by its description, which begins with ###.
    EXPECT_DOUBLE_EQ(Db().ExecuteScalar(QStringLiteral("SELECT SUMMACURRENCY FROM PAYMENTDETAILS WHERE "
                                                       "PAYMENTID = ? AND DESCRIPTION LIKE '###%'"),
                                        {payment})
                         .toDouble(),
                     12000);
    // ExecuteScalar reads one value, and there is one such row to find, as keptAsTyped saw none
    // before the successful save.
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PAID FROM PAID WHERE TOTALSUM = 0")).toDouble(), 12000);
    EXPECT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
}

TEST_P(BankPaymentSaveWindowTest, DeleteAsksThenGivesBack)
{
    // The answer is queued first because btnDeleteClick asks its question before it does anything.
    // Cancel must leave both the payment and the invoice's 20 untouched.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    window->btnDeleteClick();
    EXPECT_DOUBLE_EQ(Paid(), 20);
    EXPECT_EQ(window->CurrentPaymentId(), payment);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    window->btnDeleteClick();
    // Deleting gives the payment's 20 back to the invoice: 20 - 20 = 0.
    EXPECT_DOUBLE_EQ(Paid(), 0);
    // Counts all rows without looking at ISDELETED, so the payment must really be gone and not
    // just be marked.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAYMENTS")).toInt(), 0);
    // No payment is left to stand on, so there is nothing more to delete.
    EXPECT_FALSE(window->btnDelete->isEnabled());
}

// Each TEST_P above runs twice, once per engine, and CompanyEngineName supplies the engine's part
// of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, BankPaymentSaveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
