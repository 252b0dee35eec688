// The invoice window and its list over invoices of 2014, on both engines, driven through their
// handlers: browsing, the paid and due amounts, the edit start under the lock, Cancel, and the
// totals that block a save when they cannot be computed.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uEditLocks.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceOpen.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QString InvoiceWindowMoney(double value)
{
    return InvoiceMoneyText(value, FormatSettings().DecimalSeparator);
}

QDateTime InvoiceWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// Invoices A-1 (March, its transaction imported), A-2 (April: total 240, cash 30, 100 paid on the
// open item and 50 on its archived part, a stock line whose issue is incomplete), A-3 (May, no open
// item), A-4 (deleted) and A-0 (2013, outside the open financial year); Mari logged in.
class InvoiceWindowTest : public EngineWindowTest {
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
        stock = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, STOCKQUANTITY, "
                                      "STOCKPRICE, STOCKTOTAL) VALUES ('ST', 'Stock', 1, 2, 10, 4, 40)"));
        a0 = AddInvoice("A-0", "2013-06-01", 10, 0);
        a1 = AddInvoice("A-1", "2014-03-01", 100, 0);
        Db().Execute(QStringLiteral("UPDATE BATCHES SET IMPORTED = 1 WHERE ID = ?"), {Batch(a1)});
        a2 = AddInvoice("A-2", "2014-04-01", 240, 30);
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                           "FIRSTID, INVENTORYINCOMPLETE, ARTICLETYPEID, itemstockprice, itemstocksum, "
                           "HIDENLINENO) VALUES (?, ?, 2, 100, 200, 900, 'X', 1, 3, 6, 1)"),
            {a2, stock});
        Db().Execute(QStringLiteral("INSERT INTO PAID (INVOICEID, TOTALSUM, PAID) VALUES (?, 240, 100)"),
                     {a2});
        Db().Execute(
            QStringLiteral("INSERT INTO PAID_ARCHIVE (ID, INVOICEID, TOTALSUM, PAID) VALUES (1, ?, 240, 50)"),
            {a2});
        a4 = AddInvoice("A-4", "2014-05-02", 70, 0);
        Db().Execute(QStringLiteral("UPDATE INVOICES SET ISDELETED = 1 WHERE ID = ?"), {a4});
        // Made last, so the newest of the invoices not deleted is also the last of the ids.
        a3 = AddInvoice("A-3", "2014-05-01", 80, 0);
        window = std::make_unique<TfrmInvoice>();
        window->Lock->Locks.Clock = [this] { return InvoiceWindowUtc(clock); };
    }
    void TearDown() override
    {
        window.reset();
        login.reset();
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int AddInvoice(const char* nr, const char* date, double total, double cash)
    {
        const int batch = Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                                "VALUES ('M', ?, 0, 0)"),
                                 {QLatin1String(date)});
        const int id =
            Insert(QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, CASHPAYMENT, "
                                  "BATCHID, BATCHINFO, ISDELETED) VALUES (?, ?, ?, ?, ?, ?, ?, 0)"),
                   {QLatin1String(nr), QLatin1String(date), QLatin1String(date), total, cash, batch,
                    QStringLiteral("M %1").arg(QLatin1String(nr))});
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                           "LTAXSUM, FIRSTID, HIDENLINENO) VALUES (?, 1, 1, ?, ?, ?, 0, 1)"),
            {id, total, total, total});
        return id;
    }
    int Batch(int invoice)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT BATCHID FROM INVOICES WHERE ID = ?"), {invoice})
            .toInt();
    }
    // The totals panel: total, paid, due.
    QStringList Shown() const
    {
        return {window->edtMSum->text(), window->edtMPaid->text(), window->edtMLeft->text()};
    }
    QStringList Money(double total, double paid, double due) const
    {
        return {InvoiceWindowMoney(total), InvoiceWindowMoney(paid), InvoiceWindowMoney(due)};
    }
    void Move(int invoice)
    {
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->SetPrevNext();
        window->ShowDocument();
    }
    QStringList Locks()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT TUNNUS, ARVE_ID, USER_ID FROM INUSE"));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInvoice> window;
    int clock = 0; // seconds after 10:00 UTC of the lock clock
    int stock = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, a4 = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceWindowTest, CreationLeavesTheWindowHiddenInBrowseOnTheLastInvoice)
{
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("frmInvoice"));
    EXPECT_EQ(window->CurrentId(), a3);
    EXPECT_FALSE(window->Editing());
    for (QToolButton* b : {window->btnNew, window->btnEdit, window->btnDelete, window->btnPrev})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {window->btnSave, window->btnCancel, window->btnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // No open item: nothing shows as paid, due or in total.
    EXPECT_EQ(Shown(), Money(0, 0, 0));
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("M A-3"));
    // Deleted invoices are not listed; the list is by date.
    TTable* list = window->List().tblInvoices;
    EXPECT_EQ(list->RecordCount(), 4);
    EXPECT_FALSE(list->Locate(QStringLiteral("ID"), a4));
    EXPECT_FALSE(window->LocateInvoice(a4));
}

// Delete and Save without their work joined say so and change nothing.
TEST_P(InvoiceWindowTest, CommandsNotYetInThisVersionSaySoAndChangeNothing)
{
    window->SaveCommand = {};
    window->DeleteCommand = {};
    const QStringList before =
        RowsAsText(Db(), QStringLiteral("SELECT ID, ISDELETED FROM INVOICES ORDER BY ID"));
    window->btnDeleteClick();
    EXPECT_EQ(messages, QStringList{"Deleting invoices is not available in this version"});
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->CurrentId(), a3);
    messages.clear();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{"Saving invoices is not available in this version"});
    EXPECT_TRUE(window->Editing());
    window->btnCancelClick();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ID, ISDELETED FROM INVOICES ORDER BY ID")), before);
}

TEST_P(InvoiceWindowTest, PaidCountsTheArchivedOpenItemAndTheCashPaymentCancelsOut)
{
    Move(a2);
    EXPECT_EQ(Shown(), Money(240, 150, 90));
    EXPECT_FALSE(window->lblSourceDocNr->isVisibleTo(window.get()));
    Db().Execute(QStringLiteral("UPDATE INVOICES SET TOTALSUM = -240 WHERE ID = ?"), {a2});
    window->ShowDocument();
    EXPECT_TRUE(window->lblSourceDocNr->isVisibleTo(window.get()));
}

TEST_P(InvoiceWindowTest, AnImportedTransactionStopsEditAndAClosedYearEditAndDelete)
{
    struct Case {
        const char* What;
        int* Invoice;
        bool Edit, Delete;
    };
    for (const Case& c : {Case{"imported", &a1, false, true}, Case{"closed year", &a0, false, false},
                          Case{"open", &a2, true, true}}) {
        SCOPED_TRACE(c.What);
        Move(*c.Invoice);
        EXPECT_EQ(window->btnEdit->isEnabled(), c.Edit);
        EXPECT_EQ(window->btnDelete->isEnabled(), c.Delete);
    }
}

TEST_P(InvoiceWindowTest, PreviousAndNextWalkTheListInItsOrderAndStopAtItsEnds)
{
    QStringList walked{window->edtONr->text()};
    while (window->btnPrev->isEnabled()) {
        window->btnPrevClick();
        walked << window->edtONr->text();
    }
    EXPECT_EQ(walked, (QStringList{"A-3", "A-2", "A-1", "A-0"}));
    EXPECT_TRUE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("A-1"));
    EXPECT_TRUE(window->btnPrev->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // The shown invoice deleted by another user: the list is read again.
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("UPDATE INVOICES SET ISDELETED = 1 WHERE ID = ?"), {a1});
    window->List().ReadRows();
    window->btnNextClick();
    EXPECT_EQ(messages,
              QStringList{"Invoices have been changed by another user. Click OK to refresh your database"});
    EXPECT_EQ(window->List().tblInvoices->RecordCount(), 3);
}

// Newer invoices stored while the window stands on the newest it read: Next follows the rows as read
// again, whether the window's Refresh judges it or the list's Refresh reads them, and walks to them.
TEST_P(InvoiceWindowTest, NextFollowsInvoicesStoredAfterTheListWasRead)
{
    ASSERT_EQ(window->CurrentId(), a3);
    ASSERT_FALSE(window->btnNext->isEnabled());
    const int a5 = AddInvoice("A-5", "2014-06-01", 50, 0);
    TfrmInvoice::DocumentEditor()->Refresh();
    EXPECT_EQ(window->CurrentId(), a3);
    ASSERT_TRUE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(window->CurrentId(), a5);
    EXPECT_FALSE(window->btnNext->isEnabled());

    const int a6 = AddInvoice("A-6", "2014-07-01", 60, 0);
    window->List().btnRefreshClick();
    EXPECT_EQ(window->CurrentId(), a5);
    ASSERT_TRUE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("A-6"));
    EXPECT_EQ(window->CurrentId(), a6);
    EXPECT_FALSE(window->btnNext->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(InvoiceWindowTest, EditFillsTheWorkingCopiesAndCancelLetsTheLockGo)
{
    Move(a2);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->srcInvoices->DataSet(), window->tblMInvoices);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ID, BILLNR FROM memory.MINVOICES")),
              QStringList{QStringLiteral("%1|A-2").arg(a2)});
    // The incomplete stock line is priced from the stock (4 a piece) and marked 'C'; the stored one
    // is not touched.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT InventoryIncomplete, itemstockprice, itemstocksum, "
                                        "Original_total FROM memory.MINVOICEDETAILS WHERE REALID = 900")),
        QStringList{"C|4|8|6"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT INVENTORYINCOMPLETE, itemstocksum FROM INVOICEDETAILS "
                                              "WHERE FIRSTID = 900")),
              QStringList{"X|6"});
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INVOICE|%1|Mari").arg(a2)});

    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->srcInvoices->DataSet(), window->tblInvoices);
    EXPECT_TRUE(Locks().isEmpty());
    EXPECT_EQ(window->CurrentId(), a2);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

// Jaan's workstation holds the lock from 10:00:00: at 44 s Mari is refused, at 45 s she takes it
// over, and Jaan's Cancel then keeps Mari's lock.
TEST_P(InvoiceWindowTest, AnotherWorkstationsLockRefusesThenIsTakenOverAt45Seconds)
{
    TDatabase other;
    session.Connect(other);
    TDocumentLock jaan(QLatin1String(LockKind::Invoice), &other);
    jaan.Locks.Clock = [] { return InvoiceWindowUtc(0); };
    ASSERT_TRUE(jaan.Lock(a3, QStringLiteral("Jaan")));
    clock = 44;
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Another user (Jaan) is already editing selected document"});
    clock = 45;
    window->btnEditClick();
    EXPECT_TRUE(window->Editing());
    jaan.Release();
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INVOICE|%1|Mari").arg(a3)});
    window->btnCancelClick();
    EXPECT_TRUE(Locks().isEmpty());
}

TEST_P(InvoiceWindowTest, EditOnAnInvoiceDeletedMeanwhileTellsItAndStaysInBrowse)
{
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("DELETE FROM INVOICES WHERE ID = ?"), {a3});
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Document A-3 has been deleted by another user. Editing is impossible"});
    EXPECT_TRUE(Locks().isEmpty());
}

// Totals that cannot be computed are told once and keep the invoice from being saved; the edit
// stays open.
TEST_P(InvoiceWindowTest, AFailingTotalsStepIsReportedAndBlocksTheSave)
{
    int saves = 0;
    window->SaveCommand = [&saves] { return ++saves > 0; };
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET LSUM = 1e300, LTAXSUM = 1e300"));
    window->RecalcTotals();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("The invoice totals could not be computed:")));
    window->btnSaveClick();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(window->State.SaveFailed);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(messages.size(), 2);

    // Amounts put right: the totals run again and the save goes ahead.
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET LSUM = 80, LTAXSUM = 80"));
    window->btnSaveClick();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(window->State.SaveFailed);
}

// Cancel and Previous drop a new invoice nobody touched without a question.
TEST_P(InvoiceWindowTest, CancelDropsAnUntouchedNewInvoiceWithoutAQuestion)
{
    for (const auto& [what, command] : {std::pair{"Cancel", &TfrmInvoice::btnCancelClick},
                                        std::pair{"Previous", &TfrmInvoice::btnPrevClick}}) {
        SCOPED_TRACE(what);
        window->EnterEditState();
        AppendWorkingInvoiceHeader(
            Db(), {QStringLiteral("12"), EncodeDate(2014, 5, 6), 0, 1, 0, QStringLiteral("Mari")});
        window->State.NewDocument = window->State.FreshDocument = true;
        ASSERT_TRUE(window->Editing());
        (window.get()->*command)();
        EXPECT_FALSE(window->Editing());
        EXPECT_FALSE(window->State.NewDocument);
        EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MINVOICES")).toInt(), 0);
        EXPECT_EQ(window->CurrentId(), a3);
    }
}

// Closing while editing asks Save, Don't Save or Cancel. Cancel, and Esc in the question, keep the
// window open and editing with the changes; Don't Save drops them and lets the lock go; Save closes
// only when the save succeeded.
TEST_P(InvoiceWindowTest, ClosingWhileEditingAsksSaveDontSaveOrCancelAndOnlyDontSaveDropsTheChanges)
{
    const auto escape = [](TForm& dialog) {
        // The key as a person presses it: on the focused button, passed up to the dialog.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.findChild<QPushButton*>(QStringLiteral("btn0")), &esc);
        return mrNone;
    };
    const struct {
        const char* Name;
        TModalAnswer Answer;
        bool SaveSucceeds, Closed, Editing, Kept;
    } cases[] = {
        {"Cancel", TModalAnswer::Press(QStringLiteral("btn2")), true, false, true, true},
        {"Esc", TModalAnswer::Do(escape), true, false, true, true},
        {"Save failing", TModalAnswer::Press(QStringLiteral("btn0")), false, false, true, true},
        {"Don't Save", TModalAnswer::Press(QStringLiteral("btn1")), true, true, false, false},
        {"Save", TModalAnswer::Press(QStringLiteral("btn0")), true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModalHub::Reset();
        window->Show();
        Move(a3);
        if (!window->Editing())
            window->btnEditClick();
        ASSERT_TRUE(window->Editing());
        Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET DESCRIPTION = 'Typed'"));
        int saves = 0;
        window->SaveCommand = [&] {
            ++saves;
            if (c.SaveSucceeds)
                window->ReleaseEditLock();
            return c.SaveSucceeds;
        };
        TModalHub::QueueAnswer(c.Answer);
        EXPECT_EQ(window->Close(), c.Closed);
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
        EXPECT_EQ(window->isVisible(), !c.Closed);
        EXPECT_EQ(window->Editing(), c.Editing);
        EXPECT_EQ(saves, c.Answer.Button == QLatin1String("btn0") ? 1 : 0);
        EXPECT_EQ(Locks().isEmpty(), !c.Editing);
        if (c.Kept) {
            EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DESCRIPTION FROM memory.MINVOICEDETAILS")),
                      QStringList{"Typed"});
        }
    }
    // The question offers its three answers.
    QStringList captions;
    for (QPushButton* b : frmDialog->Buttons())
        captions << b->text();
    EXPECT_EQ(captions, (QStringList{"Save", "Don't Save", "Cancel"}));
}

// The list leads: a row clicked is shown in the window with Previous off on the first row, Enter
// leaves the user in the window on it; an invoice without lines cannot be passed with Next.
TEST_P(InvoiceWindowTest, TheListMovesTheWindowAndEnterHidesIt)
{
    TfrmInvoiceOpen& list = window->List();
    list.Show();
    list.Grid->SetFocusedRow(0);
    list.OpenGridCellClick(0);
    EXPECT_EQ(window->CurrentId(), a0);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("A-0"));
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    list.Grid->SetFocusedRow(2);
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    list.OpenGridKeyUp(&enter);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(window->CurrentId(), a2);

    Db().Execute(QStringLiteral("DELETE FROM INVOICEDETAILS WHERE INVOICEID = ?"), {a2});
    window->ShowDocument();
    window->btnNextClick();
    EXPECT_EQ(messages, QStringList{"Please enter at least one record"});
    EXPECT_EQ(window->CurrentId(), a2);
}

// After the company was opened again the window's next showing reads the list anew and shows the
// newest invoice.
TEST_P(InvoiceWindowTest, TheNextShowingAfterTheReloadFlagIsClearedShowsTheNewestInvoice)
{
    window->Show();
    window->btnPrevClick();
    ASSERT_EQ(window->CurrentId(), a2);
    window->Close();
    const int added = AddInvoice("A-5", "2014-05-20", 5, 0);
    const int newest = a3 + 100;
    Db().Execute(QStringLiteral("UPDATE INVOICES SET ID = ? WHERE ID = ?"), {newest, added});
    TfrmInvoice::DocumentEditor()->ClearListReloadFlag();
    window->Show();
    EXPECT_EQ(window->CurrentId(), newest);
    EXPECT_EQ(window->List().tblInvoices->RecordCount(), 5);
    EXPECT_FALSE(window->btnNext->isEnabled());
}

} // namespace
