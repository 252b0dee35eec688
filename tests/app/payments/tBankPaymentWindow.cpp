// The bank payment editor and its list on both engines, driven through their handlers: the bank
// account a new payment takes, the totals on working rows, the save question and the untouched new
// payment, Edit under the lock against a second workstation, locating a payment by its journal
// batch, a partner from the quick-add, the start-up hand-off, and the copy dialog's list.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tHeaderKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

QDateTime BankWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// Two bank accounts (euro first, then dollars), a customer and a vendor, Mari logged in.
class BankPaymentWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        bankEur = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                        "('Main', ?, 0, 1)"),
                         {eur});
        bankUsd = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                        "('Dollars', ?, 0, 1)"),
                         {usd});
        customer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Seller', 1)"));
    }
    void TearDown() override
    {
        delete frmBankPaymentOpen;
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        ResetClockForTests();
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
    int AddPayment(const char* date, int bank, int currency, double summa, int partner,
                   const char* docNo = "P-1")
    {
        const int batch = Insert(
            QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) VALUES ('B', ?, 0, 0)"),
            {QLatin1String(date)});
        const int id =
            Insert(QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                                  "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) "
                                  "VALUES (?, ?, ?, 1, 0, ?, ?, 1, ?, 0, ?)"),
                   {bank, QLatin1String(date), QLatin1String(docNo), partner, currency, summa, batch});
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, "
                           "PRICE, SUMMA, SUMMACURRENCY, FIRSTID) VALUES (?, 42, 'rent', 1, ?, ?, ?, 5)"),
            {id, summa, summa, summa});
        return id;
    }
    void Make()
    {
        window = std::make_unique<TfrmBankPayment>();
        window->Lock->Locks.Clock = [this] { return BankWindowUtc(clock); };
    }
    // The window shown and active, as a user finds it, and New clicked; nothing said yet.
    void ShowAndClickNew()
    {
        Make();
        window->Show();
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(window->btnNew, Qt::LeftButton);
        messages.clear();
    }
    QVariant Working(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)); }
    int Locks() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    int eur = 0, usd = 0, bankEur = 0, bankUsd = 0, customer = 0, vendor = 0;
    int clock = 0;
};

TEST_P(BankPaymentWindowTest, NewPaymentsTakeFirstThenLastUsedBankAndResetAfterCompanyChange)
{
    Make();
    window->Show();
    // No stored payment: nothing to edit, open or walk.
    for (QToolButton* b :
         {window->btnEdit, window->btnDelete, window->btnOpen, window->btnNext, window->btnPrev})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->FormState, QStringLiteral("INSERTED"));
    EXPECT_EQ(window->HeaderValue("BANKID").toInt(), bankEur);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), eur);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_TRUE(window->btnSaveAndNew->isVisibleTo(window.get()));
    EXPECT_FALSE(window->btnNew->isVisibleTo(window.get()));
    EXPECT_EQ(Locks(), 0); // a new payment takes no lock
    // The account list is filtered from its first drop-down on: only active accounts.
    EXPECT_EQ(window->lstBankAccount->ListFilter, QStringLiteral("(ACTIVEIN = 1) and (ID <> 1)"));

    // The dollar account chosen, then the payment dropped: the next one takes it.
    window->FormState = QStringLiteral("EDITED");
    window->SetHeaderValue("BANKID", bankUsd);
    window->lstBankAccountExit();
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    window->btnAddNewClick();
    EXPECT_EQ(window->HeaderValue("BANKID").toInt(), bankUsd);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
    window->btnCancelClick();

    // Another company opened (the window is closed first): the last used account is forgotten.
    ASSERT_TRUE(window->Close());
    TfrmBankPayment::DocumentEditor()->ClearListReloadFlag();
    window->Show();
    window->btnAddNewClick();
    EXPECT_EQ(window->HeaderValue("BANKID").toInt(), bankEur);
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), eur);
}

TEST_P(BankPaymentWindowTest, TotalsOnWorkingRows)
{
    Make();
    window->btnAddNewClick();
    // A vendor's -100 against a bill row of 100.
    window->modeCustomerVendor->setCurrentIndex(1);
    window->SetHeaderValue("SUMMA", -100.0);
    Db().Execute(QStringLiteral("INSERT INTO memory.TEMP_PAYMENTDETAILSB (SUMMA, OK) VALUES (100, 'X')"));
    window->RecalcTotals();
    EXPECT_NEAR(window->AmountDifference, 0, 1e-9);
    EXPECT_EQ(window->edtErinevus->text(), FormatFloat(QLatin1String(BankPaymentTotalFormat), 0));

    // A customer's 100 with 100 settled and 20 prepaid.
    window->modeCustomerVendor->setCurrentIndex(0);
    window->SetHeaderValue("SUMMA", 100.0);
    window->edtEttemaksSum->setText(QStringLiteral("20"));
    window->RecalcTotals();
    EXPECT_NEAR(window->AmountDifference, 20, 1e-9);
    EXPECT_EQ(window->edtTotal->text(), FormatFloat(QLatin1String(BankPaymentTotalFormat), 120));
}

TEST_P(BankPaymentWindowTest, AccountLinesComputeTheirAmountAndTheTotals)
{
    Make();
    window->btnAddNewClick();
    window->SetHeaderValue("COMMENT", QStringLiteral("rent"));
    window->SetHeaderValue("SUMMA", 1.02);
    window->btnNewItem->click();
    EXPECT_EQ(Working("SELECT DESCRIPTION FROM memory.TEMP_WITHB").toString(), QStringLiteral("rent"));
    window->View2QuantityEntered(QStringLiteral("3"));
    window->View2PriceEntered(QStringLiteral("0.335")); // the price is kept to the cent: 0.34
    EXPECT_DOUBLE_EQ(Working("SELECT PRICE FROM memory.TEMP_WITHB").toDouble(), 0.34);
    EXPECT_DOUBLE_EQ(Working("SELECT summa FROM memory.TEMP_WITHB").toDouble(), 1.02);
    EXPECT_NEAR(window->AmountDifference, 0, 1e-9);
    // Text that is no number is refused naming the line and the column; the line keeps its price.
    messages.clear();
    window->View2PriceEntered(QStringLiteral("0.3.4"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 1, Price: \"0.3.4\" is not a number")});
    EXPECT_DOUBLE_EQ(Working("SELECT PRICE FROM memory.TEMP_WITHB").toDouble(), 0.34);
    window->View2PriceEntered(QStringLiteral("-5"));
    EXPECT_EQ(Working("SELECT PRICE FROM memory.TEMP_WITHB").toDouble(), 0);
    EXPECT_EQ(Working("SELECT summa FROM memory.TEMP_WITHB").toDouble(), 0);
    EXPECT_NEAR(window->AmountDifference, -1.02, 1e-9);
    window->btnNewItem->click();
    EXPECT_EQ(Working("SELECT COUNT(*) FROM memory.TEMP_WITHB WHERE DESCRIPTION = 'rent'").toInt(), 2);
}

TEST_P(BankPaymentWindowTest, UntouchedNewGoesQuietlyAChangedOneAsksAndCancelReleasesTheLock)
{
    const int first = AddPayment("2014-05-01", bankEur, eur, 10, customer, "P-1");
    const int second = AddPayment("2014-05-02", bankEur, eur, 20, customer, "P-2");
    Make();
    window->Show();
    EXPECT_EQ(window->CurrentPaymentId(), second); // the highest id
    window->List().ReadRows();

    window->btnAddNewClick();
    window->btnPrevClick();
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->CurrentPaymentId(), first);

    // Changed: the question comes first; "Cancel" drops the changes.
    window->btnAddNewClick();
    window->Modified = true;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnNextClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->CurrentPaymentId(), second);

    // A stored payment edited: the lock is taken, and "Cancel" at the question releases it.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Locks(), 1);
    EXPECT_EQ(Working("SELECT SUMMA FROM memory.TEMP_PAYMENTSB").toDouble(), 20);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnPrevClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Locks(), 0);

    // "Save" refused (the bank account has no GL account): nothing claims to be saved and the edit
    // stays.
    window->btnEditClick();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->SaveFailed);
    window->btnCancelClick();
    EXPECT_EQ(Locks(), 0);
}

TEST_P(BankPaymentWindowTest, SecondWorkstationIsRefusedTakesOverAt45AndKeepsItsLock)
{
    const int payment = AddPayment("2014-05-02", bankEur, eur, 20, customer);
    Make();
    TDatabase other;
    session.Connect(other);
    TDocumentLock theirs(QLatin1String(LockKind::Bank), &other);
    theirs.Locks.Clock = [this] { return BankWindowUtc(clock); };
    theirs.ShowMessage = [](const QString&) {};
    ASSERT_TRUE(theirs.Lock(payment, QStringLiteral("Jaan")));

    clock = 44;
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("Jaan")));
    clock = 45;
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());

    // Now the other workstation takes it over in turn; this window's Cancel keeps their lock.
    clock = 90;
    ASSERT_TRUE(theirs.Lock(payment, QStringLiteral("Jaan")));
    window->btnCancelClick();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT USER_ID FROM INUSE WHERE ARVE_ID = ?"), {payment})
                  .toString(),
              QStringLiteral("Jaan"));
}

TEST_P(BankPaymentWindowTest, LocatedByBatchAndPartnerFromQuickAdd)
{
    const int first = AddPayment("2014-05-01", bankEur, eur, 10, vendor, "P-1");
    AddPayment("2014-05-02", bankEur, eur, 20, customer, "P-2");
    Make();
    TDocumentEditor* editor = TfrmBankPayment::DocumentEditor();
    const int batch =
        Db().ExecuteScalar(QStringLiteral("SELECT BATCHID FROM PAYMENTS WHERE ID = ?"), {first}).toInt();
    ASSERT_TRUE(editor->Locate(batch));
    editor->Refresh();
    EXPECT_EQ(window->CurrentPaymentId(), first);
    EXPECT_EQ(window->edtDocNr->text(), QStringLiteral("P-1"));
    EXPECT_EQ(window->modeCustomerVendor->currentIndex(), 1); // the vendor's relation
    EXPECT_FALSE(editor->Locate(99999));
    EXPECT_FALSE(editor->Busy());

    window->btnAddNewClick();
    EXPECT_TRUE(editor->Busy());
    window->PutNewPartner(vendor);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), vendor);
    EXPECT_EQ(window->modeCustomerVendor->currentIndex(), 1);
    window->PutNewPartner(customer);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), customer);
    EXPECT_EQ(window->modeCustomerVendor->currentIndex(), 0);
}

// The balance of the bank's account (100 booked before) with what the payment in hand adds: a new
// payment its whole amount, an edited one the change of its amount, one moved to another account
// its whole amount again.
TEST_P(BankPaymentWindowTest, BalanceCountsThePaymentInHand)
{
    TLocalization localization;
    localization.Country = QStringLiteral("EE");
    localization.EuroDate = EncodeDate(2011, 1, 1);
    const int account =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('1020', 'Bank', 0)"));
    const int batch = Insert(
        QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, ISDELETED) VALUES ('P', '2014-04-01', 0)"));
    Db().Execute(
        QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNTID, CURRENCYID, CURRENCYRATE, DEBIT, CREDIT, "
                       "DEBITCURRENCY, CREDITCURRENCY) VALUES (?, ?, ?, 1, 100, 0, 100, 0)"),
        {batch, account, eur});
    Db().Execute(QStringLiteral("UPDATE BANK SET ACCOUNTID = ? WHERE ID = ?"), {account, bankEur});
    const int otherEur =
        Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                              "('Second', ?, ?, 1)"),
               {eur, account});
    const int march = AddPayment("2014-03-01", bankEur, eur, 5, customer, "M-1");
    AddPayment("2014-05-02", bankEur, eur, 20, customer);
    Make();
    window->Show();
    // In the installation's number format, as the amounts beside it.
    const auto shown = [](double value) { return FormatFloat(QStringLiteral(",0.00;-,0.00"), value); };

    // A new payment shows the balance at once, on the date it takes (the shown payment's).
    window->btnAddNewClick();
    EXPECT_EQ(window->edtBalance->text(), shown(100));
    window->SetHeaderValue("DATE", QStringLiteral("2014-05-10"));
    window->SetHeaderValue("BANKID", bankEur);
    window->SetHeaderValue("SUMMA", 50.0);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), shown(150));
    window->btnCancelClick();

    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->edtBalance->text(), shown(100));
    window->SetHeaderValue("SUMMA", 30.0);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), shown(110));
    window->SetHeaderValue("BANKID", otherEur);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), shown(130));
    window->btnCancelClick();

    // A copy dated before the booking shows the balance of its own date.
    TModalHub::QueueAnswer(TModalAnswer::Do([march](TForm& form) {
        auto& picker = static_cast<TfrmBankCashPaymentCopy&>(form);
        picker.datDate->SetDate(EncodeDate(2014, 3, 31));
        picker.datDateExit();
        picker.btnSelectClick();
        EXPECT_EQ(picker.Selection.Id, march);
        return int(mrOk);
    }));
    window->btnNewReccurringClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->edtBalance->text(), shown(0));
    // An English installation's grouping and decimal mark, as its amount fields show them.
    const TFormatSettings kept = FormatSettings();
    CountryFormatSettings(QStringLiteral("UK"), FormatSettings());
    window->SetHeaderValue("DATE", QStringLiteral("2014-05-10"));
    window->SetHeaderValue("BANKID", bankEur);
    window->SetHeaderValue("SUMMA", 12000.0);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), QStringLiteral("12,100.00"));
    window->SetHeaderValue("SUMMA", -100.0);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), QStringLiteral("0.00"));
    FormatSettings() = kept;
    // An account without a general-ledger account has no balance to show, not the last one shown.
    window->SetHeaderValue("BANKID", bankUsd);
    window->btnCheckBalanceClick();
    EXPECT_EQ(window->edtBalance->text(), QString());
    window->btnCancelClick();
}

TEST_P(BankPaymentWindowTest, CreationEndsTheStartUp)
{
    session.Data()->lblAreAllFormsCreated = QStringLiteral("DoInitbtnOpenLoginOnFormMain");
    Make();
    EXPECT_EQ(session.Data()->lblAreAllFormsCreated, QStringLiteral("True"));
}

TEST_P(BankPaymentWindowTest, CopyDialogListsPaymentsWithAccountLinesOfTheYear)
{
    AddPayment("2013-02-28", bankEur, eur, 1, customer, "OLD");
    const int march = AddPayment("2013-03-01", bankEur, eur, 2, customer, "M-1");
    const int last = AddPayment("2014-03-15", bankUsd, usd, 3, vendor, "M-2");
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, "
                       "SUMMA) VALUES (?, 43, 'second line', 1, 1, 1)"),
        {last});
    AddPayment("2014-03-16", bankEur, eur, 4, customer, "LATE");
    Make();
    TfrmBankCashPaymentCopy& dialog = *window->CopyDialog;
    dialog.datDate->SetDate(EncodeDate(2014, 3, 15));
    dialog.BankMode = true;
    dialog.Show();
    EXPECT_EQ(dialog.RowCount(), 2);
    EXPECT_TRUE(dialog.btnSelect->isEnabled());
    dialog.btnSelectClick();
    EXPECT_FALSE(dialog.Cancelled);
    EXPECT_EQ(dialog.Selection.Id, last);
    EXPECT_EQ(dialog.Selection.RelationType, 1);
    (void)march;

    dialog.Close();

    // "Copy Payment": a new payment takes the chosen one's vendor, dollars and lines without amounts.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& picker = static_cast<TfrmBankCashPaymentCopy&>(form);
        picker.datDate->SetDate(EncodeDate(2014, 3, 15));
        picker.datDateExit();
        picker.btnSelectClick();
        return int(mrOk);
    }));
    window->btnNewReccurringClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Working("SELECT BANKID FROM memory.TEMP_PAYMENTSB").toInt(), bankUsd);
    EXPECT_EQ(Working("SELECT PARTNERID FROM memory.TEMP_PAYMENTSB").toInt(), vendor);
    EXPECT_EQ(Working("SELECT DATE FROM memory.TEMP_PAYMENTSB").toString(), QStringLiteral("2014-03-15"));
    EXPECT_EQ(Working("SELECT COUNT(*) FROM memory.TEMP_WITHB").toInt(), 2);
    EXPECT_EQ(window->modeCustomerVendor->currentIndex(), 1);
    EXPECT_EQ(window->edtErinevus->text(), FormatFloat(QLatin1String(BankPaymentTotalFormat), 0));
    window->btnCancelClick();

    dialog.datDate->SetDate(EncodeDate(2012, 1, 1));
    dialog.datDateExit();
    EXPECT_EQ(dialog.RowCount(), 0);
    EXPECT_FALSE(dialog.btnSelect->isEnabled());
}

// Keys as a user presses them in the window shown and active: typed text, then Tab.
void TypeAndTab(QLineEdit* edit, const QString& text)
{
    HeaderKeys::Type(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// A date is checked as typed, not as the field held it before; a date refused there leaves the window
// able to start the next payment: refusal, Cancel and New, three times over.
TEST_P(BankPaymentWindowTest, ADateIsCheckedAsTypedAndCancelAfterARefusalLeavesNewWorking)
{
    SetClockForTests(EncodeDate(2026, 12, 18) + 0.5);
    Db().ExecuteScript(QStringLiteral(
        "DELETE FROM PERIODS; "
        "INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES ('2025', '2025-01-01', '2025-12-31', 0); "
        "INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES ('2026', '2026-01-01', '2026-12-31', 1);"));
    AddPayment("2025-12-17", bankEur, eur, 100, customer);
    Make();
    window->Show();
    QApplication::setActiveWindow(window.get());
    const QString refused = QStringLiteral("Date is not in the active financial year. Can not use this date");
    QLineEdit* date = window->datDate->Editor();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        messages.clear();
        QTest::mouseClick(window->btnNew, Qt::LeftButton);
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(window->FormState, QStringLiteral("INSERTED"));
        // New takes the date of the payment shown (the closed year); the date typed over it counts.
        EXPECT_EQ(window->datDate->Date(), EncodeDate(2025, 12, 17));
        TypeAndTab(date, DateToStr(EncodeDate(2026, 12, 18)));
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(window->HeaderValue("DATE").toDate(), QDate(2026, 12, 18));
        EXPECT_NE(QApplication::focusWidget(), date);
        // A date of the closed year is refused; the field keeps the focus and the date typed.
        TypeAndTab(date, DateToStr(EncodeDate(2025, 12, 18)));
        EXPECT_EQ(messages, QStringList{refused});
        EXPECT_EQ(QApplication::focusWidget(), date);
        EXPECT_EQ(date->text(), DateToStr(EncodeDate(2025, 12, 18)));
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        EXPECT_FALSE(window->Editing());
        EXPECT_TRUE(window->btnNew->isEnabled());
    }
}

// An amount refused keeps the focus and the text typed; the amount typed next mends it.
TEST_P(BankPaymentWindowTest, ARefusedAmountKeepsTheFocusUntilItIsMended)
{
    ShowAndClickNew();
    ASSERT_TRUE(window->Editing());
    TypeAndTab(window->edtSum, QStringLiteral("12x"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(QStringLiteral("is not a number")))
        << messages.first().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), window->edtSum);
    EXPECT_EQ(window->edtSum->text(), QStringLiteral("12x"));
    // Mended in the amount field, the amount is taken and the partner comes next.
    TypeAndTab(window->edtSum, FormatFloat(QStringLiteral("0.00"), 12000));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 12000);
    EXPECT_EQ(window->lookClient->Text(), QString());
    EXPECT_NE(QApplication::focusWidget(), window->edtSum);
}

// The partner's list shows codes and names; the start of a code typed and Enter take the partner the
// list stands on.
TEST_P(BankPaymentWindowTest, EnterTakesThePartnerTheTypedStartOfACodeStandsOn)
{
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CUSTOMERNO = 'KLIENT1' WHERE AutoInc = ?"), {customer});
    if (session.Data()->tblCustomers->Active())
        session.Data()->tblCustomers->Refresh();
    ShowAndClickNew();
    ASSERT_TRUE(window->Editing());
    HeaderKeys::Click(window->lookClient->EditWidget());
    QTest::keyClick(window->lookClient->EditWidget(), 'K');
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->lookClient->DroppedDown());
    QStringList captions;
    for (const TGridColumn* c : window->lookClient->ListGrid()->Columns())
        if (c->Visible())
            captions << c->Caption();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Code"), QStringLiteral("Name")}));
    QTest::keyClicks(window->lookClient->ListGrid()->View(), QStringLiteral("LI"));
    QTest::keyClick(window->lookClient->ListGrid()->View(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList());
    EXPECT_FALSE(window->lookClient->DroppedDown());
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), customer);
    EXPECT_EQ(window->lookClient->Text(), QStringLiteral("KLIENT1"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BankPaymentWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
