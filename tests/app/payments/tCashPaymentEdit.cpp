// The cash payment window's New, Edit, save question, Cancel and save short-cuts on both engines,
// driven through their handlers: the desk and currency of a new payment, the right to add and edit,
// the question before leaving a changed payment, the double-click guard of "Save + Add New", the
// edit lock against a second workstation, the copy of the stored lines, the archive check, and the
// main window's refusal to open a cash document while one is edited.

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "payments/uPaymentSave.h"
#include "payments/uCashPayment.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/app/tMainFixture.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <QToolButton>

namespace {

// Presses the cash payment window's handlers and checks the outcome in three places: the window's
// own fields, the working tables in the memory schema, and the INUSE rows that hold the edit
// locks. Stored payments are added and shown through the base fixture, and the parameterized tests
// run once for each engine. Lock ages are counted from this function and a counter of seconds, so
// lock time moves when a test sets the counter. Answers to the save question are queued before the
// handler that asks it. The last fixture works through the main window instead and drops the
// working tables itself.
QDateTime CashEditUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

class CashPaymentEditTest : public CashPaymentWindowTest {
protected:
    // The clock is replaced before the window is shown, so no lock taken through the shown window
    // is dated by the real time. The lambda reads the counter at each call, so a later change to
    // it takes effect at once.
    void MakeShown()
    {
        Make();
        window->Lock->Locks.Clock = [this] { return CashEditUtc(clock); };
        window->Show();
    }
    // Counts the lock rows of all users and documents, so 0 means that nobody holds anything.
    int Locks() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(); }
    // The working tables belong to the same connection as the company's data, so a query through
    // Db() sees what the window has put there.
    QVariant Working(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)); }
    // A null pointer stores NULL, not an empty text. The users are reopened and Mari is selected
    // again so that the sign-in works from the changed row.
    void SetRight(const char* value)
    {
        Db().Execute(QStringLiteral("UPDATE USERS SET CASHJOURNALSE = ? WHERE USERNAME = 'Mari'"),
                     {value ? QVariant(QLatin1String(value)) : QVariant()});
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    }
    // Seconds after 10:00:00 UTC, so 45 stands for 10:00:45.
    int clock = 0;
};

TEST_P(CashPaymentEditTest, ANewPaymentsDeskAndCurrencyFollowTheRuleAndResetAfterACompanyChange)
{
    const int usd =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
    ASSERT_NE(usd, 0);
    // This desk's currency differs from currency 1, so the checks below can tell whether a
    // currency came from the desk or from elsewhere.
    const int dollars = Insert(
        QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Dollars', 1, ?, 1)"),
        {usd});
    MakeShown();
    // No stored payment, nothing remembered: the first desk's currency, and the desk left to choose.
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->FormState, QStringLiteral("INSERTED"));
    EXPECT_EQ(window->HeaderValue("CASHID").toInt(), 0);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), 1);
    EXPECT_DOUBLE_EQ(window->HeaderValue("CURRENCYRATE").toDouble(), 1);
    EXPECT_EQ(window->lblDoEdit, QStringLiteral("EI"));
    EXPECT_TRUE(window->btnSaveAndNew->isVisibleTo(window.get()));
    EXPECT_FALSE(window->btnNew->isVisibleTo(window.get()));
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_EQ(Locks(), 0); // a new payment takes no lock
    EXPECT_TRUE(window->btnRecurring->isEnabled());
    EXPECT_FALSE(window->btnBImport2->isVisible());
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(window->btnNew->isVisibleTo(window.get()));

    // A stored dollar payment shown: its currency and date; still no desk saved in the run.
    const int shown = AddPayment("2014-05-01", dollars, customer, 1, 10);
    Db().Execute(QStringLiteral("UPDATE PAYMENTS SET CURRENCYID = ? WHERE ID = ?"), {usd, shown});
    // The currency was changed by SQL, past the window, so both its dataset and the list are read
    // again before the payment is shown.
    window->tblPayments1->Refresh();
    list.RefreshRows();
    ShowPayment(shown);
    window->btnAddNewClick();
    // The shown payment lies in the dollar desk, yet the desk stays 0, because LastUsedCashID has
    // not been set yet.
    EXPECT_EQ(window->HeaderValue("CASHID").toInt(), 0);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
    EXPECT_EQ(window->HeaderValue("DATE").toDate(), QDate(2014, 5, 1));
    window->btnCancelClick();

    // A desk and currency left in the desk field: the desk, in its own currency.
    window->LastUsedCashID = QString::number(dollars);
    // Currency 1 is set against the desk's own on purpose. The new payment comes out in dollars,
    // so the desk's currency wins over the remembered one.
    window->LastCurrencyId = 1;
    window->btnAddNewClick();
    EXPECT_EQ(window->HeaderValue("CASHID").toInt(), dollars);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
    window->btnCancelClick();

    // Another company opened (the window closed first): the remembered desk and currency are gone.
    ASSERT_TRUE(window->Close());
    // The flag is cleared between Close and Show, and the remembered values are checked once the
    // window is up again.
    TfrmCashPayment::DocumentEditor()->ClearListReloadFlag();
    window->Show();
    EXPECT_EQ(window->LastUsedCashID, QStringLiteral("0"));
    EXPECT_EQ(window->LastCurrencyId, 0);
    window->btnAddNewClick();
    EXPECT_EQ(window->HeaderValue("CASHID").toInt(), 0);
    // The dollars now come from the payment still shown. By the first desk's rule the currency
    // would have been 1, as at the start of the test.
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
}

TEST_P(CashPaymentEditTest, TheCurrencyRuleInEachCase)
{
    const int usd =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
    const int noCurrency = Insert(
        QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Plain', 1, 0, 1)"));
    const int usdOffset =
        Insert(QStringLiteral(
                   "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Offset $', 4, ?, 1)"),
               {usd});
    // With the equalization desk in dollars, the first-desk rule gives kind 1 a different currency
    // from kind 0, which gets 1. A lookup that ignored the kind would fail one of the first two
    // cases.
    Db().Execute(QStringLiteral("UPDATE CASH SET CURRENCYID = ? WHERE ID = ?"), {usd, equalization});
    struct Case {
        const char* Name;
        // The values are given in order: the payment kind, the desk last saved, the remembered
        // currency, and the shown payment's desk and currency if there is one. Zero means that
        // nothing is remembered.
        TNewCashPaymentSource Source;
        TCashDeskAndCurrency Expected;
    };
    // The shown payment is in dollars while its desk has no currency, so dollars in the result
    // cannot have come from that desk.
    const std::pair<int, int> shownUsd{noCurrency, usd};
    const Case cases[] = {
        // Nothing remembered, nothing shown: the first desk of the kind's type, the desk left empty.
        {"first cash desk", {0, 0, 0, std::nullopt}, {0, 1}},
        {"first equalization", {1, 0, 0, std::nullopt}, {0, usd}},
        // No remembered currency: the payment shown, its desk only once a desk was saved.
        {"shown, no desk saved", {0, 0, 0, shownUsd}, {0, usd}},
        {"shown, a desk saved", {0, desk, 0, shownUsd}, {noCurrency, usd}},
        // A remembered currency gives way to the saved desk's own; a desk without one keeps it.
        {"desk's own currency", {1, usdOffset, 1, shownUsd}, {usdOffset, usd}},
        {"desk without currency", {0, noCurrency, usd, std::nullopt}, {noCurrency, usd}},
        {"currency, no desk saved", {0, 0, usd, std::nullopt}, {0, usd}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rule is called directly, without a window. For example, {0, desk, 0, shownUsd} has a
        // saved desk but no remembered currency, so both values come from the shown payment, and
        // its desk noCurrency replaces the saved one.
        const TCashDeskAndCurrency got = NewCashPaymentDesk(Db(), c.Source);
        EXPECT_EQ(got.CashId, c.Expected.CashId);
        EXPECT_EQ(got.CurrencyId, c.Expected.CurrencyId);
    }
}

TEST_P(CashPaymentEditTest, AUserWithoutTheRightOnlyBrowses)
{
    const int first = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int second = AddPayment("2014-05-02", desk, customer, 1, 20);
    MakeShown();
    // The one right refuses New as well as Edit, each with its own message.
    SetRight("-");
    ShowPayment(second);
    // Drops whatever was said while the payment was being shown, since the whole list is compared
    // below.
    messages.clear();
    window->btnAddNewClick();
    window->btnEditClick();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("You do not have the permission to add new document"),
                                     QStringLiteral("You don't have the permission to edit documents")}));
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Locks(), 0);
    // Moving between payments must still work after both refusals.
    window->btnPrevClick();
    EXPECT_EQ(Shown(), first);
}

// The partner's name beside its code follows the payment in the editor, not the one shown before.
TEST_P(CashPaymentEditTest, ThePartnersNameFollowsThePaymentInTheEditor)
{
    const int payment = AddPayment("2014-05-02", desk, customer, 1, 20);
    MakeShown();
    ShowPayment(payment);
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    // A new payment has no partner yet, so a name here would be left over from the payment shown
    // before it.
    EXPECT_TRUE(window->edtCustomerName->text().isEmpty());
    window->btnCancelClick();
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    window->btnCancelClick();
}

TEST_P(CashPaymentEditTest, AChangedNewPaymentAsksBeforeNewAnUntouchedOneDoesNot)
{
    MakeShown();
    window->btnAddNewClick();
    // The second New meets a payment that nobody has touched, so it starts over without a
    // question.
    window->btnAddNewClick();
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    ASSERT_TRUE(window->Editing());

    // Changed: "Cancel" drops it and the next payment starts.
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSC SET COMMENT = 'first'"));
    // The comment was written by SQL, past the controls, so the test raises the flag itself.
    // Without it New would treat the payment as untouched and not ask.
    window->Modified = true;
    // In this question btn1 is "Cancel" and btn0 is "Save".
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnAddNewClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
    ASSERT_TRUE(window->Editing());
    EXPECT_FALSE(window->Modified);
    EXPECT_TRUE(window->HeaderValue("COMMENT").toString().isEmpty());

    // "Save", refused (dated in the closed year): the payment stays in the editor as it was.
    window->tblPayments->Edit();
    // This time the change goes through the dataset and is posted, so the save finds the new date
    // and comment in the current record.
    window->tblPayments->FieldByName(QStringLiteral("COMMENT"))->SetAsString(QStringLiteral("second"));
    window->tblPayments->FieldByName(QStringLiteral("DATE"))->SetAsVariant(QDate(2013, 6, 1));
    window->tblPayments->Post();
    window->Modified = true;
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnAddNewClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QLatin1String(PaymentSaveText::NotOpenYear)))
        << messages.first().toStdString();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_TRUE(window->CanProceed);
    // The comment shows that the refused payment was neither cleared nor replaced by a new one.
    EXPECT_EQ(window->HeaderValue("COMMENT").toString(), QStringLiteral("second"));
    // A single header row means that New added nothing beside the refused payment.
    EXPECT_EQ(Working("SELECT COUNT(*) FROM memory.TEMP_PAYMENTSC").toInt(), 1);
}

TEST_P(CashPaymentEditTest, SaveAndAddNewTwiceWithinASecondDoesNothingMore)
{
    MakeShown();
    int saves = 0;
    bool refuse = false;
    // A save that completes as the real one does: the window back in view mode.
    window->SaveCommand = [&] {
        // Counted before the refusal, so the number is that of the attempts and not of the
        // payments saved.
        ++saves;
        // A refused save returns before doCancelChanges, so the window stays in the editor with
        // its payment.
        if (refuse)
            return false;
        window->doCancelChanges();
        return true;
    };
    // Outside editing F10 offers nothing; Ctrl+N starts a payment.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    EXPECT_FALSE(window->PreviewKey(&f10));
    EXPECT_TRUE(window->PreviewKey(&ctrlN));
    ASSERT_TRUE(window->Editing());
    // Starting the payment is what arms the guard, so the save short-cuts are held back from here
    // until the timer fires.
    ASSERT_TRUE(window->tmrToAvoidButtonDoubleClick->Enabled());
    window->btnSaveAndNewClick(); // the double click's second press
    // The key is still taken while the guard is on. It is used up without a save, so a true result
    // alone does not prove that anything was saved.
    EXPECT_TRUE(window->PreviewKey(&f10));
    EXPECT_EQ(saves, 0);
    // Fired by hand in place of waiting for the interval to pass.
    ASSERT_TRUE(window->tmrToAvoidButtonDoubleClick->Fire());
    EXPECT_FALSE(window->tmrToAvoidButtonDoubleClick->Enabled());
    EXPECT_TRUE(window->PreviewKey(&f10));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(window->Editing()); // the next payment
    // The save by F10 has already started the next payment, which armed the guard again, so this
    // press is dropped and the count stays at 1.
    window->btnSaveAndNew2->trigger();
    EXPECT_EQ(saves, 1);

    // A refused save goes on to no new payment, from either short-cut.
    window->tmrToAvoidButtonDoubleClick->Fire();
    refuse = true;
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSC SET COMMENT = 'kept'"));
    // The working row was changed by SQL, so the dataset is read again before HeaderValue is asked
    // for the comment.
    window->tblPayments->Refresh();
    window->btnSaveAndNewClick();
    window->btnOKClick();
    // One save went through earlier and two were refused here, one from each handler: 1 + 2 = 3.
    // The first refusal started no new payment, so the guard did not stop the second press.
    EXPECT_EQ(saves, 3);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->HeaderValue("COMMENT").toString(), QStringLiteral("kept"));
}

TEST_P(CashPaymentEditTest, ASecondWorkstationIsRefusedTakesOverAt45AndTheFirstOnesCancelKeepsItsLock)
{
    const int payment = AddPayment("2014-05-02", desk, customer, 1, 20);
    // The invoice row has to exist, because the payment's detail line points to it by PAIDID and
    // the working copy must carry the same id.
    const int invoice =
        Insert(QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, "
                              "CURRENCYRATE, PARTNERID, BILLNR, "
                              "DOCDATE) VALUES ('2014-04-01', 900, 100, 20, 1, 1, ?, 'A-1', '2014-04-01')"),
               {customer});
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, SUMMA, "
                       "SUMMACURRENCY, PAIDID, MODULEID, PARTNERID) VALUES (?, 900, 'Invoice', 0, "
                       "20, 20, ?, 'I', ?)"),
        {payment, invoice, customer});
    MakeShown();
    ShowPayment(payment);
    // A connection of its own plays the second workstation. Its lock object shares nothing with
    // the window's but the database and the test's clock.
    TDatabase other;
    session.Connect(other);
    TDocumentLock theirs(QLatin1String(LockKind::Cash), &other);
    theirs.Locks.Clock = [this] { return CashEditUtc(clock); };
    // Their messages are swallowed so that they do not appear among those the window is checked
    // for.
    theirs.ShowMessage = [](const QString&) {};
    // Taken at second 0, which is what the 44 and 45 below are measured against.
    ASSERT_TRUE(theirs.Lock(payment, QStringLiteral("Jaan")));

    // At 44 seconds Jaan's lock still holds. At 45 it may be taken over, so the limit itself
    // counts as expired.
    clock = 44;
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("Another user (Jaan) is already editing selected document"));
    clock = 45;
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    // The takeover leaves the lock row under the new user's name, which is how a later release can
    // tell whose it is.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT USER_ID FROM INUSE WHERE TUNNUS = 'CASH' AND ARVE_ID = ?"),
                           {payment})
            .toString(),
        QStringLiteral("Mari"));
    EXPECT_TRUE(window->Lock->Deamon->Enabled());
    // The stored payment in the working tables, the partner fixed, and leaving it asks.
    EXPECT_EQ(window->FormState, QStringLiteral("EDITED"));
    EXPECT_EQ(window->lblDoEdit, QStringLiteral("JAH"));
    // The date is kept as the text the date field shows, so the two are compared as texts.
    EXPECT_EQ(window->lblDatDealBeforeEdit, window->datDate->Text());
    EXPECT_FALSE(window->lblDatDealBeforeEdit.isEmpty());
    EXPECT_DOUBLE_EQ(window->AmountBeforeEdit, 20);
    // Raised as soon as the edit starts, with nothing typed yet. This is why the later steps that
    // leave an edit must queue an answer first.
    EXPECT_TRUE(window->Modified);
    EXPECT_FALSE(window->lookClient->isEnabled());
    EXPECT_FALSE(window->DebtFilterCheckBox->isVisibleTo(window.get()));
    EXPECT_EQ(window->LockedPaymentId, payment);
    EXPECT_FALSE(window->btnRecurring->isEnabled()); // a recurring payment fills a new payment only
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), customer);
    // One account line and one settled invoice: the first came with the payment the fixture added,
    // the second is the detail line inserted above.
    EXPECT_EQ(window->tblWith->RecordCount(), 1);
    EXPECT_EQ(window->tblDetails->RecordCount(), 1);
    EXPECT_EQ(Working("SELECT DESCRIPTION FROM memory.TEMP_WITHC").toString(), QStringLiteral("rent"));
    EXPECT_EQ(Working("SELECT PAIDID FROM memory.TEMP_PAYMENTDETAILSC").toInt(), invoice);

    // The other workstation takes it over in turn; this window's Cancel keeps their lock.
    clock = 90;
    // The window took its lock at second 45, so at 90 it is 45 seconds old and can be taken over
    // in the same way.
    ASSERT_TRUE(theirs.Lock(payment, QStringLiteral("Jaan")));
    // Cancel asks nothing, so no answer is queued. It must end the edit without removing a lock
    // row that now carries Jaan's name.
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->FormState, QStringLiteral("OK"));
    EXPECT_EQ(window->lblDoEdit, QStringLiteral("EI"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT USER_ID FROM INUSE WHERE ARVE_ID = ?"), {payment})
                  .toString(),
              QStringLiteral("Jaan"));
    // Without this release the next Edit would be refused, as the clock still stands at 90 and
    // Jaan's lock is new.
    theirs.Release();

    // An own edit ends with its lock: Cancel at the question, and closing the window.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    // Opening the list leaves the edit, so the question comes up and the queued "Cancel" answers
    // it. The lock must go with the dropped edit.
    window->btnOpenClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Locks(), 0);
    window->btnEditClick();
    ASSERT_EQ(Locks(), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    // Close must go through after the answer and also give up the lock, since the window can no
    // longer do so once it is shut.
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(Locks(), 0);
    other.Close();
}

TEST_P(CashPaymentEditTest, NewAndEditFailingAtEachWriteLeaveTheWindowInViewModeWithoutALock)
{
    const int payment = AddPayment("2014-05-02", desk, customer, 1, 20);
    struct Case {
        const char* Command;
        // A pointer to the handler lets the same loop drive both commands.
        void (TfrmCashPayment::*Click)();
        int Locks;        // once started
        int WorkingLines; // the account lines in the working table once started
    };
    for (const Case& c : {Case{"Edit", &TfrmCashPayment::btnEditClick, 1, 1},
                          Case{"New", &TfrmCashPayment::btnAddNewClick, 0, 0}}) {
        SCOPED_TRACE(c.Command);
        MakeShown();
        ShowPayment(payment);
        bool started = false;
        // The failing write moves on by one each round until the command gets through. If a start
        // made five writes, rounds 1 to 5 would fail and round 6 would open the editor. The limit
        // of 60 keeps the loop finite, and the assertion after it catches a command that never
        // started.
        for (int n = 1; n < 60 && !started; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            // A failed write may come out of the handler as an exception or be dealt with inside
            // it. Either is accepted, because the state left behind is what counts.
            try {
                (window.get()->*c.Click)();
            } catch (const Exception&) {
            }
            // Switched off before going on, since in the round that succeeds the failure has not
            // been used up and would hit a later write.
            TDatabase::FailNthWriteForTests(0);
            started = window->Editing();
            if (!started) {
                EXPECT_EQ(Locks(), 0);
                EXPECT_FALSE(window->IsNewPayment);
                EXPECT_FALSE(window->btnSave->isEnabled());
                EXPECT_TRUE(window->btnEdit->isEnabled());
                // The failed start must leave the stored payment on show, not an empty or
                // half-filled one.
                EXPECT_EQ(Shown(), payment);
            }
        }
        ASSERT_TRUE(started);
        EXPECT_EQ(Locks(), c.Locks);
        // The failed rounds ran on the same window, so a line left over from one of them would
        // show up here as an extra record.
        EXPECT_EQ(window->tblWith->RecordCount(), c.WorkingLines);
        EXPECT_EQ(Working("SELECT COUNT(*) FROM memory.TEMP_PAYMENTSC").toInt(), 1);
        window->btnCancelClick();
        // The next case begins with a window that has no failed attempts behind it.
        window.reset();
    }
}

TEST_P(CashPaymentEditTest, APaymentBefore2011SettlingAnArchivedItemIsNotEdited)
{
    // The period covers both dates tried below, so the two cases differ in the archive check and
    // not in whether their year is open.
    Insert(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES ('2010', '2010-01-01', "
                          "'2011-12-31', 1)"));
    Insert(
        QStringLiteral("INSERT INTO ARCHIVES (PERIODSTART, PERIODEND) VALUES ('2009-01-01', '2009-12-31')"));
    struct Case {
        const char* Date;
        bool Refused;
    };
    // The last day before 2011 and the first day of it. Both payments settle an item missing from
    // PAID, yet the earlier one alone is refused.
    for (const Case c : {Case{"2010-12-31", true}, Case{"2011-01-01", false}}) {
        SCOPED_TRACE(c.Date);
        // The settled invoice has left PAID (its row id 9999 is not there).
        const int payment = AddPayment(c.Date, desk, customer, 1, 20);
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, "
                           "SUMMA, SUMMACURRENCY, PAIDID, MODULEID, PARTNERID) VALUES (?, 900, "
                           "'Invoice', 0, 20, 20, 9999, 'I', ?)"),
            {payment, customer});
        MakeShown();
        ShowPayment(payment);
        messages.clear();
        window->btnEditClick();
        EXPECT_EQ(window->Editing(), !c.Refused);
        EXPECT_EQ(messages.contains(QStringLiteral("Related document is archived, cannot edit")), c.Refused);
        // A refusal must leave no lock behind, or the payment would stay blocked for others
        // although nobody edits it.
        EXPECT_EQ(Locks(), c.Refused ? 0 : 1);
        window->btnCancelClick();
        window.reset();
    }
}

TEST_P(CashPaymentEditTest, APaymentDeletedMeanwhileIsNotEdited)
{
    const int payment = AddPayment("2014-05-02", desk, customer, 1, 20);
    MakeShown();
    ShowPayment(payment);
    // Deleted by SQL with no refresh, so the window still shows the payment and finds out when
    // Edit is pressed.
    Db().Execute(QStringLiteral("DELETE FROM PAYMENTS WHERE ID = ?"), {payment});
    messages.clear();
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Document K-1 has been deleted by another user. Editing is "
                                         "impossible")});
    // The button goes off after the refusal, as there is nothing left to edit.
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_EQ(Locks(), 0);
}

// Runs every test of this fixture on the file engine and again on the server engine.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentEditTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The main window does not open a cash document while the cash window edits one, whatever the right.
class CashPaymentEditMainTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        db.ExecuteScript(
            QStringLiteral("DELETE FROM CASH;"
                           "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Till', 1, 1, 1);"
                           "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Buyer', 0);"
                           "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        // Message texts are gathered in a list, which the test then compares.
        SetMessageWindowHook([this](const QString& text) { Messages << text; });
    }
    void TearDown() override
    {
        // The hook holds this fixture's pointer, so it is removed before the fixture goes away.
        SetMessageWindowHook({});
        // The tables are dropped while the connection is still there, before the base class takes
        // it down. Data is checked because TearDown also runs when SetUp stopped at a failed
        // assertion.
        for (const char* t : {"TEMP_PAYMENTSC", "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
            if (Data && Data->database)
                Data->database->Execute(
                    QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    std::unique_ptr<TfrmUserLogin> Login;
    QStringList Messages;
};

TEST_F(CashPaymentEditMainTest, OpenDocumentByIdIsRefusedWhileACashPaymentIsEditedBeforeTheRight)
{
    TDatabase& db = *Data->database;
    db.Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, NR, IMPORTED, ISDELETED) VALUES ('C', "
                              "'2014-05-02', 2, 0, 0)"));
    const int batch = int(db.LastInsertId());
    db.Execute(
        QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, ISDELETED, PARTNERID, PARTNERTYPE, CURRENCYID, "
                       "CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES (0, '2014-05-02', 0, (SELECT "
                       "MIN(AUTOINC) FROM CONTACTS WHERE COMPANY = 'Buyer'), 1, 1, 1, 10, (SELECT MIN(ID) "
                       "FROM CASH), ?)"),
        {batch});
    // Opened once while the right is still there, which gives the test a window in which to start
    // a payment.
    Main->OpenDocumentById(QStringLiteral("C"), batch);
    ASSERT_NE(frmCashPayment, nullptr);
    EXPECT_TRUE(frmCashPayment->isVisible());
    frmCashPayment->btnAddNewClick();
    ASSERT_TRUE(frmCashPayment->Editing());
    // This is the right to view, a different column from the one that governs adding and editing.
    db.Execute(QStringLiteral("UPDATE USERS SET CASHJOURNALSV = '-' WHERE USERNAME = 'Mari'"));
    // The row is read again and the user selected anew, so the withdrawn right is in force before
    // the second attempt.
    Login->tblUsers->Refresh();
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    Messages.clear();
    Main->OpenDocumentById(QStringLiteral("C"), batch);
    // Both reasons to refuse now hold, yet just one message may come, and it must be about the
    // unfinished payment. This fixes the order of the two checks.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.front().contains(QStringLiteral("finish the current document")))
        << Messages.front().toStdString();
    EXPECT_TRUE(frmCashPayment->Editing());
    // Once the payment is dropped, the right is what is said.
    frmCashPayment->btnCancelClick();
    Messages.clear();
    Main->OpenDocumentById(QStringLiteral("C"), batch);
    EXPECT_EQ(Messages,
              QStringList{QStringLiteral("Your user account has no rights to access cash payments")});
}

} // namespace
