// The cash payment window's Save, Delete and Process on both engines, driven through their handlers:
// a new receipt numbered from its desk and posted, shown in view mode without a lock; an edit whose
// lock another workstation took over is refused; a save failing at each write keeps the edit and then
// saves once; Delete asks, removes and shows the next payment, and is refused under a live lock.

#include "app/fWindowRoutines.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "ledger/fJournalPrint.h"
#include "payments/uBankPayment.h"
#include "payments/uPaymentPosting.h"
#include "platform/os/uProcess.h"
#include "tests/support/tPdfText.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/app/payments/tTypedAmountRows.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QStringList>
#include <QToolButton>
#include <vector>

namespace {

QDateTime CashSaveWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

class CashPaymentSaveWindowTest : public CashPaymentWindowTest {
protected:
    void SetUp() override
    {
        CashPaymentWindowTest::SetUp();
        if (Stopped() || HasFatalFailure())
            return;
        till = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                     "('KASSA', 'Till', 0, 0, 0)"));
        rent = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                     "('RENT', 'Rent', 0, 0, 0)"));
        Db().Execute(QStringLiteral("UPDATE CASH SET ACCOUNTID = ?, INCOMINGNR = 57, OUTGOINGNR = 12"),
                     {till});
        Make();
        window->Lock->Locks.Clock = [this] { return CashSaveWindowUtc(clock); };
        window->Show();
    }
    // New, the desk, the customer, the amount, the date fixed and one account line on the rent account.
    void EnterReceipt(const char* amount = "100")
    {
        window->btnAddNewClick();
        ASSERT_TRUE(window->Editing());
        window->lstCashAccount->OnInitPopup(window->lstCashAccount);
        window->lstCashAccount->SetKeyValue(desk);
        window->lstCashAccountCloseUp();
        window->PutNewPartner(customer, false);
        window->edtSum->setText(QLatin1String(amount));
        window->edtSum->DataLink().BeginTyping();
        emit window->edtSum->editingFinished();
        Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSC SET DATE = '2014-05-06'"));
        Db().Execute(
            QStringLiteral("UPDATE memory.TEMP_WITHC SET ACCOUNTID = ?, SUMMA = ?, DESCRIPTION = 'rent'"),
            {rent, QString::fromLatin1(amount).toDouble()});
        window->tblPayments->Refresh();
        window->tblWith->Refresh();
        window->RecalcTotals();
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    int Receipts()
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT INCOMINGNR FROM CASH WHERE ID = ?"), {desk}).toInt();
    }

    int till = 0, rent = 0;
    int clock = 0;
};

TEST_P(CashPaymentSaveWindowTest, ANewReceiptIsNumberedFromItsDeskPostedAndShown)
{
    // The partner field shows the code; the journal carries the name.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CUSTOMERNO = 'C-7' WHERE AutoInc = ?"), {customer});
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(window->HeaderValue("DOCNO").toString(), QStringLiteral("57"));
    messages.clear();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window->SaveFailed);
    EXPECT_TRUE(window->CanProceed);
    const auto rows =
        Db().ExecuteRows(QStringLiteral("SELECT ID, DOCNO, SUMMA, CASHID, BATCHID FROM PAYMENTS"));
    ASSERT_EQ(rows.size(), 1u);
    const int id = rows[0][0].toInt();
    EXPECT_EQ(rows[0][1].toString().trimmed(), QStringLiteral("57"));
    EXPECT_DOUBLE_EQ(rows[0][2].toDouble(), 100);
    EXPECT_EQ(rows[0][3].toInt(), desk);
    EXPECT_EQ(Receipts(), 58);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT MODULEID FROM BATCHES WHERE ID = ?"), {rows[0][4]})
                  .toString(),
              QStringLiteral("C"));
    EXPECT_GT(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = ?"), {rows[0][4]})
            .toInt(),
        0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT MEMO FROM ENTRIES WHERE BATCHID = ? AND NR = 1"),
                                 {rows[0][4]})
                  .toString()
                  .trimmed(),
              QStringLiteral("Buyer"));
    // View mode showing it, the desk remembered, no lock, the transaction on its button.
    EXPECT_EQ(window->CurrentPaymentId(), id);
    EXPECT_EQ(window->FormState, QStringLiteral("SCROLLING"));
    EXPECT_EQ(window->LastUsedCashID, QString::number(desk));
    EXPECT_EQ(Count("INUSE"), 0);
    EXPECT_FALSE(window->Lock->Deamon->Enabled());
    EXPECT_FALSE(window->btnSave->isEnabled());
    EXPECT_TRUE(window->btnEdit->isEnabled());
    EXPECT_TRUE(window->btnBatch->isEnabled());
    // The kind had no payment before: the first one saved prints.
    EXPECT_TRUE(window->btnPrint->isEnabled());
    EXPECT_TRUE(window->btnPreview->isEnabled());
    EXPECT_EQ(list.FocusedPaymentId(), id);

    // Process after a save starts the next payment; on a refused save it does not.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    window->btnOKClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->IsNewPayment);
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Receipts(), 58); // no sign or desk change: the number kept
    messages.clear();
    window->btnOKClick(); // no partner, no amount
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_FALSE(window->CanProceed);
    EXPECT_TRUE(window->Editing());
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(Count("PAYMENTS"), 1);
}

// A saved payment, or a closed window, blocks nothing: the declaration's and the journal's "finish
// editing in the payment window" asks whether a payment window is editing.
TEST_P(CashPaymentSaveWindowTest, ASavedOrClosedPaymentWindowIsNotEditing)
{
    ASSERT_EQ(window->objectName(), QStringLiteral("frmCashPayment"));
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(IsWindowEditing("frmCashPayment", "btnEdit"));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(IsWindowEditing("frmCashPayment", "btnEdit"));
    // Process: saved, and the next payment started is nothing typed yet.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    window->btnOKClick();
    EXPECT_TRUE(window->Editing());
    window->Close();
    EXPECT_FALSE(IsWindowEditing("frmCashPayment", "btnEdit"));
}

TEST_P(CashPaymentSaveWindowTest, AnEditWhoseLockWasTakenOverIsRefused)
{
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    const int id = window->CurrentPaymentId();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSC SET SUMMA = 80"));
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_WITHC SET SUMMA = 80"));
    window->tblPayments->Refresh();
    window->tblWith->Refresh();
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'Jaan'"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_FALSE(window->CanProceed);
    EXPECT_TRUE(messages.contains(QLatin1String(PaymentSaveText::LockLost)));
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM PAYMENTS WHERE ID = ?"), {id}).toDouble(), 100);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 80); // the input kept
    other.Close();
}

TEST_P(CashPaymentSaveWindowTest, ASaveFailingAtEachWriteKeepsTheEditThenSavesOnce)
{
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    bool saved = false;
    for (int n = 1; n < 60 && !saved; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        saved = !window->Editing();
        if (!saved) {
            EXPECT_TRUE(window->SaveFailed);
            EXPECT_FALSE(messages.isEmpty());
            EXPECT_EQ(Count("PAYMENTS"), 0);
            EXPECT_EQ(Count("BATCHES"), 0);
            EXPECT_EQ(Receipts(), 57);
            EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 100);
            EXPECT_EQ(window->HeaderValue("DOCNO").toString(), QStringLiteral("57"));
            EXPECT_EQ(window->tblWith->RecordCount(), 1);
        }
    }
    ASSERT_TRUE(saved) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window->SaveFailed);
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("PAYMENTDETAILS"), 1);
    EXPECT_EQ(Count("BATCHES"), 1);
    EXPECT_EQ(Receipts(), 58);
}

// English number settings, the amount 12,100.00 and a prepayment of 12,000.00 typed by keys beside a
// rent line of 100. Another workstation taking the receipt's number meanwhile gets the next one told;
// a save failing at any write keeps the edit with what was typed; the save then stores twelve thousand.
TEST_P(CashPaymentSaveWindowTest, TypedEnglishAmountsAreSavedAsTyped)
{
    // The second workstation first: opening a company takes that company's number settings.
    TDatabase other;
    session.Connect(other);
    const TNumberSettingsKept kept;
    UseNumberSettings(true);
    // The customer's prepayment account, where the prepayment is posted.
    Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                "('PRE', 'Prepayments received', 1, 0, 0)"));
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CPPAccountID = ? WHERE AutoInc = ?"),
                 {Db().LastInsertId(), customer});
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    messages.clear();
    TypeIntoField(window->edtSum, QStringLiteral("12,100.00"));
    TypeIntoField(window->edtEttemaksSum, QStringLiteral("12,000.00"));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QString shownPrepayment = FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 12000);
    ASSERT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
    ASSERT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 12100);

    other.Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = 58 WHERE ID = ?"), {desk});
    other.Close();
    const bool stored = SaveFailingEachWrite(*window, messages, [&] {
        EXPECT_EQ(Count("PAYMENTS"), 0);
        EXPECT_EQ(Count("PAID"), 0);
        EXPECT_EQ(Receipts(), 58);
        EXPECT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
        EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 12100);
    });
    ASSERT_TRUE(stored) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Cash document no. 57 will be changed. New number is 58")});
    const auto rows = Db().ExecuteRows(QStringLiteral("SELECT ID, SUMMA, DOCNO FROM PAYMENTS"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 12100);
    EXPECT_EQ(rows[0][2].toString().trimmed(), QStringLiteral("58"));
    EXPECT_DOUBLE_EQ(Db().ExecuteScalar(QStringLiteral("SELECT SUMMACURRENCY FROM PAYMENTDETAILS WHERE "
                                                       "PAYMENTID = ? AND DESCRIPTION LIKE '###%'"),
                                        {rows[0][0]})
                         .toDouble(),
                     12000);
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PAID FROM PAID WHERE TOTALSUM = 0")).toDouble(), 12000);
    EXPECT_EQ(window->edtEttemaksSum->text(), shownPrepayment);
}

TEST_P(CashPaymentSaveWindowTest, DeleteAsksRemovesAndShowsTheNextPaymentButNotUnderALiveLock)
{
    const int first = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int second = AddPayment("2014-05-02", desk, customer, 1, 20);
    window->tblPayments1->Refresh();
    list.RefreshRows();
    ShowPayment(first);
    // Another workstation edits it: refused while its lock lives, removed once it is stale.
    TDatabase other;
    session.Connect(other);
    TDocumentLock theirs(QLatin1String(LockKind::Cash), &other);
    theirs.Locks.Clock = [this] { return CashSaveWindowUtc(clock); };
    theirs.ShowMessage = [](const QString&) {};
    ASSERT_TRUE(theirs.Lock(first, QStringLiteral("Jaan")));
    clock = 10;
    messages.clear();
    window->btnDeleteClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (Jaan) is currently editing selected document. "
                                         "Deletion is impossible")});
    EXPECT_EQ(Count("PAYMENTS"), 2);
    EXPECT_EQ(window->CurrentPaymentId(), first);

    clock = 100;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    window->btnDeleteClick();
    EXPECT_EQ(Count("PAYMENTS"), 2);
    EXPECT_EQ(window->CurrentPaymentId(), first);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    window->btnDeleteClick();
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAYMENTS WHERE ID = ?"), {first}).toInt(), 0);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAYMENTDETAILS WHERE PAYMENTID = ?"), {first})
            .toInt(),
        0);
    EXPECT_EQ(window->CurrentPaymentId(), second);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 20);
    EXPECT_TRUE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled()); // one payment left

    // The last one: the empty look.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_EQ(Count("PAYMENTS"), 0);
    EXPECT_EQ(window->CurrentPaymentId(), 0);
    EXPECT_FALSE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_TRUE(window->edtSum->text().isEmpty());
    other.Close();
}

// The number taken meanwhile by another workstation is told and the next one stored; the saved
// payment's transaction then goes to a PDF named by its button.
TEST_P(CashPaymentSaveWindowTest, ARenumberingIsToldAndTheTransactionPrintsToItsPdf)
{
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = 58 WHERE ID = ?"), {desk});
    messages.clear();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Cash document no. 57 will be changed. New number is 58")});
    EXPECT_EQ(window->HeaderValue("DOCNO").toString().trimmed(), QStringLiteral("58"));
    EXPECT_EQ(Receipts(), 59);
    other.Close();

    QTemporaryDir folder;
    window->BatchPdfFolder = folder.path();
    TDesktopOpenRecorder opened;
    messages.clear();
    ASSERT_FALSE(window->btnBatch->text().isEmpty());
    window->btnBatchPrint(TJournalPrintAction::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(window->LastBatchPdf,
              QDir(folder.path()).filePath(PaymentBatchPdfFileName(window->btnBatch->text())));
    EXPECT_EQ(opened.Targets(), QStringList{window->LastBatchPdf});
    EXPECT_TRUE(PdfFileText(window->LastBatchPdf).contains(QStringLiteral("General Ledger Transaction")));
}

// A line whose project split does not add up refuses the save and opens that line's split dialog.
TEST_P(CashPaymentSaveWindowTest, ASplitThatDoesNotAddUpOpensTheLinesSplit)
{
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<bool> opened;
    window->LineSplitDialog = [&opened](bool projects) { opened.push_back(projects); };
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_WITHC SET PROJECTSUM = 50"));
    window->tblWith->Refresh();
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_EQ(messages, QStringList{QLatin1String(PaymentSaveText::ProjectTotal)});
    EXPECT_EQ(opened, std::vector<bool>{true});
    EXPECT_EQ(Count("PAYMENTS"), 0);
    EXPECT_EQ(Receipts(), 57);
}

// A payment in kroons after the changeover is refused and marked so that leaving it drops it.
TEST_P(CashPaymentSaveWindowTest, KroonsAfterTheChangeoverAreRefusedAndMarked)
{
    TLocalization localization;
    localization.Country = QStringLiteral("EE");
    localization.EuroDate = EncodeDate(2011, 1, 1);
    EnterReceipt();
    ASSERT_FALSE(HasFatalFailure());
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSC SET CURRENCYID = (SELECT ID FROM CURRENCIES "
                                "WHERE CODE = 'EEK')"));
    window->tblPayments->Refresh();
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->CurrencyRefused);
    EXPECT_EQ(messages, QStringList{QLatin1String(PaymentSaveText::Kroon)});
    EXPECT_EQ(Count("PAYMENTS"), 0);
    EXPECT_EQ(Receipts(), 57);
}

INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentSaveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
