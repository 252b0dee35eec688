// The bill window and its list over bills of 2014, on both engines, driven through their handlers:
// the view state, the paid and due amounts, New and its date, the save question, Previous and Next,
// Edit under the lock with the renumbering of the stored lines, Copy Bill, and the invoice window
// working beside it.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fBillOpen.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceBillCopy.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "ledger/uJournalSave.h"
#include "ledger/fProjects.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QString BillWindowMoney(double value)
{
    return InvoiceMoneyText(value, FormatSettings().DecimalSeparator);
}

QDateTime BillWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// Bills O-0 (2013, outside the open financial year), O-1 (March, its transaction imported), O-2
// (April: total 240, immediate payment 30, 100 paid on the open item and 50 on its archived part,
// lines stored at the positions 1, 3, 4), O-4 (deleted) and O-3 (May); Mari logged in.
class BillWindowTest : public EngineWindowTest {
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
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 1)"));
        b0 = AddBill("O-0", "2013-06-01", 10, 0);
        b1 = AddBill("O-1", "2014-03-01", 100, 0);
        Db().Execute(QStringLiteral("UPDATE BATCHES SET IMPORTED = 1 WHERE ID = ?"), {Batch(b1)});
        b2 = AddBill("O-2", "2014-04-01", 240, 30);
        Db().Execute(QStringLiteral("UPDATE BILLDETAILS SET HIDENLINENO = 3, DESCRIPTION = 'second' "
                                    "WHERE BILLID = ?"),
                     {b2});
        AddLine(b2, "third", 4, 5);
        AddLine(b2, "first", 1, 2);
        Db().Execute(QStringLiteral("INSERT INTO PAID (BILLID, TOTALSUM, PAID) VALUES (?, 240, 100)"), {b2});
        Db().Execute(
            QStringLiteral("INSERT INTO PAID_ARCHIVE (ID, BILLID, TOTALSUM, PAID) VALUES (1, ?, 240, 50)"),
            {b2});
        b4 = AddBill("O-4", "2014-05-02", 70, 0);
        Db().Execute(QStringLiteral("UPDATE BILLS SET ISDELETED = 1 WHERE ID = ?"), {b4});
        // Made last, so the newest of the bills not deleted is also the last of the ids.
        b3 = AddBill("O-3", "2014-05-01", 80, 0);
        window = std::make_unique<TfrmBill>();
        window->Lock->Locks.Clock = [this] { return BillWindowUtc(clock); };
    }
    void TearDown() override
    {
        invoices.reset();
        window.reset();
        login.reset();
        TDatabase::FailNthWriteForTests(0);
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int AddBill(const char* nr, const char* date, double total, double cash)
    {
        const int batch = Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                                "VALUES ('O', ?, 0, 0)"),
                                 {QLatin1String(date)});
        const int id =
            Insert(QStringLiteral("INSERT INTO BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                  "CASHPAYMENT, BATCHID, BATCHINFO, ISDELETED) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                   {QLatin1String(nr), QLatin1String(date), QLatin1String(date), vendor, total, cash, batch,
                    QStringLiteral("O %1").arg(QLatin1String(nr))});
        AddLine(id, "line", 1, total);
        return id;
    }
    void AddLine(int bill, const char* text, int place, double amount)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, "
                           "LSUM, LTAXSUM, FIRSTID, HIDENLINENO) VALUES (?, 1, ?, 1, ?, ?, ?, ?, ?)"),
            {bill, QLatin1String(text), amount, amount, amount, 700 + place, place});
    }
    int Batch(int bill)
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT BATCHID FROM BILLS WHERE ID = ?"), {bill}).toInt();
    }
    QStringList Shown() const
    {
        return {window->edtMSum->text(), window->edtMPaid->text(), window->edtMLeft->text()};
    }
    QStringList Money(double total, double paid, double due) const
    {
        return {BillWindowMoney(total), BillWindowMoney(paid), BillWindowMoney(due)};
    }
    void Move(int bill)
    {
        ASSERT_TRUE(window->LocateBill(bill));
        window->SetPrevNext();
        window->ShowDocument();
    }
    QStringList Locks()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT TUNNUS, ARVE_ID, USER_ID FROM INUSE"));
    }
    QStringList StoredLines()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT DESCRIPTION, HIDENLINENO FROM BILLDETAILS WHERE BILLID = ? "
                                         "ORDER BY ID"),
                          {b2});
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    QVariant Working(const char* field)
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT %1 FROM memory.MBILLS").arg(QLatin1String(field)));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBill> window;
    std::unique_ptr<TfrmInvoice> invoices;
    int clock = 0; // seconds after 10:00 UTC of the lock clock
    int vendor = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillWindowTest, CreationLeavesTheWindowHiddenInViewOnTheLastBill)
{
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("frmBill"));
    EXPECT_EQ(window->findChild<TDataSet*>(QStringLiteral("tblMBills")), window->tblMBills);
    EXPECT_EQ(window->CurrentId(), b3);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("O-3"));
    EXPECT_FALSE(window->Editing());
    for (QToolButton* b : {window->btnNew, window->btnEdit, window->btnDelete, window->btnPrev})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {window->btnSave, window->btnCancel, window->btnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("O O-3"));
    // No open item: nothing shows as paid, due or in total.
    EXPECT_EQ(Shown(), Money(0, 0, 0));
    // Deleted bills are not listed.
    TTable* list = window->List().tblBills;
    EXPECT_EQ(list->RecordCount(), 4);
    EXPECT_FALSE(list->Locate(QStringLiteral("ID"), b4));
    EXPECT_FALSE(window->LocateBill(b4));
}

TEST_P(BillWindowTest, PaidCountsTheArchivedOpenItemAndAnImportedOrClosedBillCannotBeEdited)
{
    Move(b2);
    EXPECT_EQ(Shown(), Money(240, 150, 90));
    EXPECT_EQ(window->edtMBillSum->text(), BillWindowMoney(247));
    struct Case {
        const char* What;
        int* Bill;
        bool Edit, Delete;
    };
    for (const Case& c : {Case{"imported", &b1, false, true}, Case{"closed year", &b0, false, false},
                          Case{"open", &b2, true, true}}) {
        SCOPED_TRACE(c.What);
        Move(*c.Bill);
        EXPECT_EQ(window->btnEdit->isEnabled(), c.Edit);
        EXPECT_EQ(window->btnDelete->isEnabled(), c.Delete);
    }
}

// Without the right to edit bills neither New nor Edit starts; a bill of an archived year is not
// edited.
TEST_P(BillWindowTest, NewAndEditAreRefusedWithoutTheRightAndEditInAnArchivedYear)
{
    Db().Execute(QStringLiteral("UPDATE USERS SET BILLSE = '-' WHERE USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    // The commands are the frame's and the bill's own.
    using TBillCommand = void (TfrmBill::*)();
    for (TBillCommand command : std::initializer_list<TBillCommand>{
             &TfrmBill::btnNewClick, &TfrmBill::btnEditClick, &TfrmBill::btnNewRecurringClick}) {
        messages.clear();
        (window.get()->*command)();
        EXPECT_EQ(messages, QStringList{"You don't have the permission to edit documents"});
        EXPECT_FALSE(window->Editing());
    }
    Db().Execute(QStringLiteral("UPDATE USERS SET BILLSE = NULL WHERE USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    Db().Execute(QStringLiteral("UPDATE PERIODS SET transactionid = 1 WHERE START <= '2014-05-01' AND "
                                "FINISH >= '2014-05-01'"));
    TDataSet* periods = session.Data()->tblPeriods;
    if (periods->Active())
        periods->Refresh();
    else
        periods->Open();
    window->ShowDocument();
    messages.clear();
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"This document archived, cannot edit"});
    EXPECT_TRUE(Locks().isEmpty());
}

// Without bills nothing can be edited, deleted or printed; New starts the first one today in the
// base currency.
TEST_P(BillWindowTest, WithNoBillsOnlyNewWorks)
{
    window.reset();
    Db().Execute(QStringLiteral("DELETE FROM BILLS"));
    window = std::make_unique<TfrmBill>();
    window->Show();
    for (QToolButton* b : {window->btnEdit, window->btnDelete, window->btnPrintMain, window->btnSave})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    const TDateTime before = Date();
    ASSERT_TRUE(window->NewDocument());
    const TDateTime after = Date();
    TDateTime docDate = 0;
    ASSERT_TRUE(TryIsoTextToDateTime(Working("DOCDATE").toString().left(10), docDate));
    EXPECT_TRUE(docDate == before || docDate == after);
    EXPECT_EQ(Working("CURRENCYID").toInt(), session.Data()->GetBaseCurrencyId(docDate));
    EXPECT_LT(Working("ID").toInt(), 0);
    window->btnCancelClick();
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_EQ(Count("BILLS"), 0);
}

// A new bill takes the shown bill's date; an untouched one is dropped by Cancel without a question.
TEST_P(BillWindowTest, NewTakesTheShownDateAndCancelOfAnUntouchedBillAsksNothing)
{
    Move(b2);
    ASSERT_TRUE(window->NewDocument());
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->srcBills->DataSet(), window->tblMBills);
    EXPECT_EQ(Working("DOCDATE").toString().left(10), QStringLiteral("2014-04-01"));
    EXPECT_EQ(Working("TRANSDATE").toString().left(10), QStringLiteral("2014-04-01"));
    EXPECT_EQ(Working("ID").toInt(), window->TemporaryBillId());
    // Its first line: one of no article, with no VAT rate and no account until they are chosen.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select QUANTITY, ARTICLEID, TAXID, ACCOUNTID, HIDENLINENO "
                                              "from memory.MBILLDETAILS")),
              QStringList{"1|1|<null>|<null>|1"});
    EXPECT_EQ(window->State.NewBillFlag, QStringLiteral("true"));
    EXPECT_TRUE(window->lstCustomer->isEnabled() && !window->lstCustomer->ReadOnly());
    // Save + Add New right after New is the double click's second press: ignored.
    window->btnSaveAndNewClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(Count("memory.MBILLS"), 0);
    EXPECT_EQ(Count("BILLS"), 5);
    EXPECT_EQ(window->CurrentId(), b3);
    // Cancel never asks, even after a change.
    ASSERT_TRUE(window->NewDocument());
    window->RecalcLine();
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

// A changed new bill is asked about on Previous, Next, Open and closing; "Don't Save" there drops
// it, "Cancel" and Esc keep it with its changes and stop the command, a refused "Save" keeps it.
TEST_P(BillWindowTest, AChangedNewBillAsksOnLeavingAndCancelDropsIt)
{
    window->Show();
    using TCommand = std::function<void()>;
    const std::pair<const char*, TCommand> commands[] = {
        {"Previous", [this] { window->btnPrevClick(); }},
        {"Next", [this] { window->btnNextClick(); }},
        {"Open", [this] { window->btnOpenClick(); }},
        {"close", [this] { window->Close(); }},
        {"New",
         [this] {
             // New is disabled while a bill is entered; its routine still asks first.
             ASSERT_TRUE(window->NewDocument());
             window->btnCancelClick();
         }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        window->Show();
        TModalHub::Reset();
        ASSERT_TRUE(window->NewDocument());
        window->RecalcLine();
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        command();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
        EXPECT_FALSE(window->Editing());
        EXPECT_FALSE(window->State.NewDocument);
        EXPECT_EQ(Count("BILLS"), 5);
    }
    const auto escape = [](TForm& dialog) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog.findChild<QPushButton*>(QStringLiteral("btn0")), &esc);
        return mrNone;
    };
    for (const auto& [what, command] : commands) {
        if (QLatin1String(what) == QLatin1String("New"))
            continue; // its Cancel is the bill's own Cancel
        for (const TModalAnswer& keep :
             {TModalAnswer::Press(QStringLiteral("btn2")), TModalAnswer::Do(escape)}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(QLatin1String(what), keep.Button).toStdString());
            window->Show();
            TModalHub::Reset();
            ASSERT_TRUE(window->NewDocument());
            window->RecalcLine();
            Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET DESCRIPTION = 'Typed'"));
            window->List().hide();
            TModalHub::QueueAnswer(keep);
            command();
            EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
            EXPECT_TRUE(window->Editing());
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->State.NewDocument);
            EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DESCRIPTION FROM memory.MBILLDETAILS")),
                      QStringList{"Typed"});
            EXPECT_FALSE(window->List().isVisible());
            window->btnCancelClick();
        }
    }
    // "Save": refused, the bill stays and the window stays open.
    window->Show();
    TModalHub::Reset();
    ASSERT_TRUE(window->NewDocument());
    window->RecalcLine();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Please select customer or vendor"});
    // Previous on an untouched new bill drops it without a question.
    window->btnCancelClick();
    TModalHub::Reset();
    ASSERT_TRUE(window->NewDocument());
    window->btnPrevClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_P(BillWindowTest, PreviousAndNextWalkTheListAndARowThatNoLongerMovesReReadsIt)
{
    QStringList walked{window->edtONr->text()};
    while (window->btnPrev->isEnabled()) {
        window->btnPrevClick();
        walked << window->edtONr->text();
    }
    EXPECT_EQ(walked, (QStringList{"O-3", "O-2", "O-1", "O-0"}));
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("O-1"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The shown bill deleted by another user: the list no longer finds it and is read again.
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("UPDATE BILLS SET ISDELETED = 1 WHERE ID = ?"), {b1});
    window->List().ReadRows();
    window->btnNextClick();
    EXPECT_EQ(messages,
              QStringList{"Bills have been changed by another user. Click OK to refresh your database"});
    EXPECT_EQ(window->List().tblBills->RecordCount(), 3);
    EXPECT_NE(window->CurrentId(), b1);
    // A bill without lines cannot be passed with Next; Previous passes it.
    messages.clear();
    Move(b2);
    Db().Execute(QStringLiteral("DELETE FROM BILLDETAILS WHERE BILLID = ?"), {b2});
    window->ShowDocument();
    window->btnNextClick();
    EXPECT_EQ(messages, QStringList{"Please enter at least one record"});
    EXPECT_EQ(window->CurrentId(), b2);
    window->btnPrevClick();
    EXPECT_EQ(window->CurrentId(), b0);
}

// Edit puts the stored line positions right (1, 3, 4 become 1, 2, 3), copies the bill and takes
// its lock; Cancel lets the lock go.
TEST_P(BillWindowTest, EditRenumbersTheStoredLinesFillsTheWorkingCopiesAndTakesTheLock)
{
    Move(b2);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(StoredLines(), (QStringList{"second|2", "third|3", "first|1"}));
    EXPECT_EQ(window->srcBills->DataSet(), window->tblMBills);
    EXPECT_EQ(window->srcDetails->DataSet(), window->tblMBillDetails);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("O-2"));
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT DESCRIPTION, REALID, vanaartikkel FROM memory.MBILLDETAILS "
                                        "ORDER BY AUTOINC")),
        (QStringList{"first|701|X", "second|701|X", "third|704|X"}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT BILLID, PAID FROM memory.MBILLPAID")),
              QStringList{QStringLiteral("%1|100").arg(b2)});
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("BILLS|%1|Mari").arg(b2)});
    EXPECT_TRUE(window->State.NewBillFlag.isEmpty());
    // 150 paid of which 30 at once: the vendor and currency are kept.
    EXPECT_TRUE(window->lstCustomer->ReadOnly());
    for (QToolButton* b :
         {window->btnEdit, window->btnNew, window->btnPrev, window->btnNext, window->btnOpen})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->srcBills->DataSet(), window->tblBills);
    EXPECT_TRUE(Locks().isEmpty());
    EXPECT_EQ(window->CurrentId(), b2);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    // Closing while editing asks; "Cancel" closes the window and lets the lock go.
    window->Show();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(Locks().isEmpty());
}

// Every write of the edit start failing in turn: each failure is told, nothing is edited, no lock is
// left and the stored lines are never half renumbered.
TEST_P(BillWindowTest, AFailingWriteOfTheEditStartLeavesTheStoredLinesAndNoLock)
{
    Move(b2);
    const QStringList before = StoredLines();
    int failing = 1;
    for (;; ++failing) {
        messages.clear();
        TDatabase::FailNthWriteForTests(failing);
        window->btnEditClick();
        TDatabase::FailNthWriteForTests(0);
        if (window->Editing())
            break;
        SCOPED_TRACE(failing);
        EXPECT_EQ(messages.size(), 1);
        // The renumbering is a unit of its own: all positions as they were, or all put right.
        const QStringList stored = StoredLines();
        EXPECT_TRUE(stored == before || stored == (QStringList{"second|2", "third|3", "first|1"}))
            << stored.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(Locks().isEmpty());
    }
    EXPECT_GT(failing, 4); // the lock and the three lines' writes
    EXPECT_EQ(StoredLines(), (QStringList{"second|2", "third|3", "first|1"}));
    window->btnCancelClick();
}

TEST_P(BillWindowTest, EditOfABillDeletedMeanwhileTellsItAndStaysInView)
{
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("DELETE FROM BILLS WHERE ID = ?"), {b3});
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Document O-3 has been deleted by another user. Editing is impossible"});
    EXPECT_TRUE(Locks().isEmpty());
}

// Jaan's workstation holds the lock from 10:00:00: at 44 s Mari is refused, at 45 s she takes it
// over; Jaan then takes it back after her 45 s, and her Cancel keeps his lock.
TEST_P(BillWindowTest, AnotherWorkstationsLockRefusesThenIsTakenOverAt45Seconds)
{
    TDatabase other;
    session.Connect(other);
    int jaanClock = 0;
    TDocumentLock jaan(QLatin1String(LockKind::Bill), &other);
    jaan.Locks.Clock = [&jaanClock] { return BillWindowUtc(jaanClock); };
    jaan.ShowMessage = [](const QString&) {};
    ASSERT_TRUE(jaan.Lock(b3, QStringLiteral("Jaan")));
    clock = 44;
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Another user (Jaan) is already editing selected document"});
    clock = 45;
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("BILLS|%1|Mari").arg(b3)});
    jaanClock = 45 + 45;
    ASSERT_TRUE(jaan.Lock(b3, QStringLiteral("Jaan")));
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("BILLS|%1|Jaan").arg(b3)});
    jaan.Release();
}

// Copy Bill takes the chosen bill's lines in their order, the quantities only when asked.
TEST_P(BillWindowTest, CopyBillTakesTheChosenBillsLinesInOrder)
{
    Db().Execute(QStringLiteral("UPDATE BILLDETAILS SET QUANTITY = HIDENLINENO + 1 WHERE BILLID = ?"), {b2});
    Db().Execute(QStringLiteral("UPDATE BILLS SET FINE = 0.2, DIVISIONID = 3 WHERE ID = ?"), {b2});
    Db().Execute(QStringLiteral("UPDATE BILLDETAILS SET ShouldDeclared = 1 WHERE DESCRIPTION = 'third'"));
    const auto pick = [this](bool quantities) {
        TModalHub::QueueAnswer(TModalAnswer::Do([=, this](TForm& form) {
            auto& picker = static_cast<TfrmInvoiceBillCopy&>(form);
            EXPECT_EQ(picker.Mode, TDocumentCopyMode::Bill);
            picker.SetPartnerId(vendor);
            picker.datInvoiceBillDate->SetDate(EncodeDate(2014, 4, 20));
            picker.SearchDocuments();
            for (int row = 0; row < picker.RowCount(); ++row) {
                picker.Grid->SetFocusedRow(row);
                if (picker.Grid->RowValue(row, QStringLiteral("ID")).toInt() == b2)
                    break;
            }
            picker.chkIncludeQuantities->setChecked(quantities);
            picker.btnSelectClick();
            return int(mrNone);
        }));
    };
    const auto lines = [this] {
        return RowsAsText(
            Db(),
            QStringLiteral(
                "SELECT DESCRIPTION, QUANTITY, HIDENLINENO, ShouldDeclared, LSUM FROM memory.MBILLDETAILS "
                "ORDER BY HIDENLINENO"));
    };
    pick(true);
    ASSERT_TRUE(window->CopyBill(false)) << messages.join(QLatin1Char('|')).toStdString();
    // Each line is computed from its price and quantity.
    EXPECT_EQ(lines(), (QStringList{"first|2|1|<null>|4", "second|4|3|<null>|960", "third|5|4|1|25"}));
    EXPECT_EQ(Working("PARTNERID").toInt(), vendor);
    EXPECT_DOUBLE_EQ(Working("FINE").toDouble(), 0.2);
    EXPECT_EQ(Working("DIVISIONID").toInt(), 3);
    EXPECT_TRUE(window->State.Changed);
    // Recurring into the bill being entered, without quantities.
    window->tmrToAvoidDoubleClick->Fire();
    pick(false);
    ASSERT_TRUE(window->CopyBill(true));
    EXPECT_EQ(lines(), (QStringList{"first|0|1|<null>|0", "second|0|3|<null>|0", "third|0|4|1|0"}));
    // A cancelled picker leaves the new bill as New made it.
    window->btnCancelClick();
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm&) { return int(mrCancel); }));
    EXPECT_FALSE(window->CopyBill(false));
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("memory.MBILLDETAILS"), 1);
    window->btnCancelClick();
    EXPECT_EQ(Count("BILLS"), 5);
}

// The invoice window and the bill window in edit at once keep their own working rows.
TEST_P(BillWindowTest, AnInvoiceAndABillInEditAtOnceKeepTheirOwnWorkingRows)
{
    Db().Execute(QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, ISDELETED) "
                                "VALUES ('A-1', '2014-05-03', '2014-05-03', 12, 0)"));
    const int invoice = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                "HIDENLINENO) VALUES (?, 1, 1, 12, 12, 1)"),
                 {invoice});
    invoices = std::make_unique<TfrmInvoice>();
    invoices->btnEditClick();
    ASSERT_TRUE(invoices->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    Move(b2);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ID FROM memory.MINVOICES")),
              QStringList{QString::number(invoice)});
    EXPECT_EQ(Count("memory.MINVOICEDETAILS"), 1);
    EXPECT_EQ(Count("memory.MBILLDETAILS"), 3);
    window->btnCancelClick();
    ASSERT_TRUE(window->NewDocument());
    EXPECT_EQ(Count("memory.MINVOICEDETAILS"), 1);
    window->btnCancelClick();
    EXPECT_TRUE(invoices->Editing());
    EXPECT_EQ(invoices->edtONr->text(), QStringLiteral("A-1"));
    invoices->btnCancelClick();
    EXPECT_EQ(Count("memory.MBILLS"), 0);
}

// The list leads: a row clicked is shown in the window with Previous off on the first row; Enter
// leaves the user in the window on it; a double click after a click that did not move waits.
TEST_P(BillWindowTest, TheListMovesTheWindowAndEnterHidesIt)
{
    TfrmBillOpen& list = window->List();
    list.Show();
    list.Grid->SetFocusedRow(0);
    list.OpenGridCellClick(0);
    EXPECT_EQ(window->CurrentId(), b0);
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    list.OpenGridCellClick(2);
    EXPECT_TRUE(list.Timer1->Enabled());
    list.OpenGridDblClick();
    EXPECT_TRUE(list.isVisible());
    list.Timer1->Fire();
    EXPECT_FALSE(list.ClickPending);
    list.Grid->SetFocusedRow(2);
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    list.OpenGridKeyUp(&enter);
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(window->CurrentId(), b2);
    // A move of the list while a bill is edited leaves the window where it is.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_FALSE(list.Grid->isEnabled());
    list.tblBills->First();
    EXPECT_EQ(window->CurrentId(), b2);
    window->btnCancelClick();
    EXPECT_TRUE(list.Grid->isEnabled());
    // A navigation key that left the focus on a middle row waits for the delayed refresh; Refresh
    // reads the rows another workstation stored.
    list.Grid->SetFocusedRow(1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    list.OpenGridKeyDown(&down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    list.OpenGridKeyUp(&up);
    EXPECT_TRUE(list.Timer1->Enabled());
    list.Timer1->Fire();
    AddBill("O-6", "2014-05-21", 6, 0);
    list.btnRefreshClick();
    EXPECT_EQ(list.tblBills->RecordCount(), 5);
}

// After the company was opened again the window's next showing reads the list anew and shows the
// newest bill.
TEST_P(BillWindowTest, TheNextShowingAfterTheReloadFlagIsClearedShowsTheNewestBill)
{
    window->Show();
    window->btnPrevClick();
    ASSERT_EQ(window->CurrentId(), b2);
    window->Close();
    AddBill("O-5", "2014-05-20", 5, 0);
    TfrmBill::DocumentEditor()->ClearListReloadFlag();
    window->Show();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("O-5"));
    EXPECT_EQ(window->List().tblBills->RecordCount(), 5);
    EXPECT_FALSE(window->btnNext->isEnabled());
}

} // namespace

// The bill window while a bill is entered or edited, on both engines, driven through its handlers:
// what a vendor fills in, the dates and their colours, the reference and IBAN checks, the header
// amounts, the lines with their articles, totals and commands, and quick-added vendors and items.

namespace {

QString BillEditingMoney(double value)
{
    return InvoiceMoneyText(value, FormatSettings().DecimalSeparator);
}

// A stored bill of April 2014 with a stored line of an average-cost stock item; vendors Kask (a
// term of 14 days, a foreign currency, bank account and reference) and Mänd (no term); a 20 % rate;
// the service Cleaning bought last at 12.5.
class BillEditingTest : public EngineWindowTest {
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
        Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME) VALUES ('', '')")); // never id 1 below
        usd = Insert(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('USD', 'Dollar')"));
        kask =
            Insert(QStringLiteral(
                       "INSERT INTO CONTACTS (Company, RELATIONTYPE, Address1, Address2, ZIP, City, State, "
                       "Custom3_id, Paymentterm_days, BANK1, REFERENCENR) VALUES ('Kask', 1, 'Puu 1', 'k 2', "
                       "'10111', 'Tallinn', 'Harju', ?, 14, 'EE382200221020145685', '123')"),
                   {usd});
        mand = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Mand', 1)"));
        vat20 = Insert(
            QStringLiteral("INSERT INTO TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, PURCHASEACCOUNTID) "
                           "VALUES ('20', 20, 1, 30, 33)"));
        service = Insert(
            QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID, TAXID, "
                           "LASTPURCHASEPRICE, ACTIVEIN) VALUES ('SV', 'Cleaning', 2, 0, 44, ?, 12.5, 2)"),
            {vat20});
        stock = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, LOSSACCOUNTID) "
                                      "VALUES ('AV', 'Boards', 1, 2, 45)"));
        const int batch = Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                                "VALUES ('O', '2014-04-01', 0, 0)"));
        stored =
            Insert(QStringLiteral("INSERT INTO BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                  "CASHPAYMENT, BANKACCOUNT, REFERENCENR, BATCHID, ISDELETED) "
                                  "VALUES ('O-1', '2014-04-01', '2014-04-01', ?, 20, 0, 'kept', '13', ?, 0)"),
                   {mand, batch});
        for (int place : {1, 2})
            Db().Execute(
                QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID, ARTICLETYPEID, DESCRIPTION, "
                               "QUANTITY, PRICE, LSUM, LTAXSUM, FIRSTID, HIDENLINENO) "
                               "VALUES (?, ?, 1, 'boards', 2, 5, 10, 10, ?, ?)"),
                {stored, stock, 800 + place, place});
        window = std::make_unique<TfrmBill>();
        window->Show();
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
    QVariant Working(const char* field)
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT %1 FROM memory.MBILLS").arg(QLatin1String(field)));
    }
    QString WorkingDate(const char* field) { return Working(field).toString().left(10); }
    QStringList Lines()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT DESCRIPTION, HIDENLINENO FROM memory.MBILLDETAILS "
                                               "ORDER BY HIDENLINENO, AUTOINC"));
    }
    void ChooseVendor(int id)
    {
        window->lstCustomer->SetKeyValue(id);
        window->lstCustomerCloseUp();
    }
    void Describe(const char* text)
    {
        Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET DESCRIPTION = ? WHERE AUTOINC = ?"),
                     {QLatin1String(text), window->CurrentLineKey()});
        window->tblMBillDetails->Refresh();
    }
    // The header field the window's focus is in (a date or lookup editor has its own editor inside).
    bool FocusIn(const QWidget* field) const
    {
        const QWidget* focus = window->focusWidget();
        return focus && (focus == field || field->isAncestorOf(focus));
    }
    static QStringList BillListCodes(TDataSet* ds)
    {
        QStringList codes;
        for (ds->First(); !ds->Eof(); ds->Next())
            codes << ds->FieldByName(QStringLiteral("CODE"))->AsString().trimmed();
        codes.sort();
        return codes;
    }
    void StartNew(TDateTime date)
    {
        ASSERT_TRUE(window->NewDocument());
        window->datDoc->SetDate(date);
        window->datDocValidate(window->datDoc->Editor()->text());
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBill> window;
    int usd = 0, kask = 0, mand = 0, vat20 = 0, service = 0, stock = 0, stored = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillEditingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace

// The editors take no more than the stored columns hold: the number, the bank account and the
// reference stop at their columns' lengths; a line text longer than its column is refused naming the
// line and the field, one at the limit is taken whole.
TEST_P(BillEditingTest, TextsLongerThanTheirColumnsAreRefusedAtEntry)
{
    StartNew(EncodeDate(2014, 5, 5));
    EXPECT_EQ(window->edtONr->maxLength(), 16);
    EXPECT_EQ(window->edtBankAccount->maxLength(), 20);
    EXPECT_EQ(window->edtRef->maxLength(), 20);
    TGridColumn* description = window->cxItems->ColumnByName(QStringLiteral("cxItemsDESCRIPTION"));
    EXPECT_EQ(description->MaxLength(), 100);
    messages.clear();
    const int row = window->cxItems->FocusedRow();
    EXPECT_FALSE(window->cxItems->SetCellText(row, description, QString(120, QLatin1Char('d'))));
    EXPECT_EQ(messages, QStringList{"Line 1, Description can hold at most 100 characters"});
    messages.clear();
    EXPECT_TRUE(window->cxItems->SetCellText(row, description, QString(100, QLatin1Char('d'))));
    EXPECT_EQ(Lines().value(0).section(QLatin1Char('|'), 0, 0), QString(100, QLatin1Char('d')));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(BillEditingTest, AVendorFillsTheNewBillAndAStoredBillKeepsItsBankAccountAndReference)
{
    StartNew(EncodeDate(2014, 5, 5));
    EXPECT_EQ(WorkingDate("DEADLINE"), QStringLiteral("2014-05-05"));
    ChooseVendor(kask);
    EXPECT_EQ(Working("PARTNERID").toInt(), kask);
    const QStringList address =
        Working("ADDRESS").toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(address, (QStringList{"Puu 1 k 2", "10111 Tallinn Harju"}));
    EXPECT_EQ(Working("CURRENCYID").toInt(), usd);
    EXPECT_TRUE(window->edtRate->isEnabled());
    EXPECT_EQ(WorkingDate("DEADLINE"), QStringLiteral("2014-05-19"));
    EXPECT_EQ(Working("BANKACCOUNT").toString(), QStringLiteral("EE382200221020145685"));
    EXPECT_EQ(Working("REFERENCENR").toString(), QStringLiteral("123"));
    window->btnCancelClick();

    ASSERT_TRUE(window->LocateBill(stored));
    window->ShowDocument();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    ChooseVendor(kask);
    EXPECT_EQ(Working("BANKACCOUNT").toString(), QStringLiteral("kept"));
    EXPECT_EQ(Working("REFERENCENR").toString(), QStringLiteral("13"));
}

TEST_P(BillEditingTest, TheDocumentDateMovesTheTransactionDateAndOnlyOpenYearsPass)
{
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    window->datDoc->SetDate(EncodeDate(2014, 6, 1));
    window->datDocValidate(window->datDoc->Editor()->text());
    EXPECT_EQ(int(window->datDeal->Date()), int(EncodeDate(2014, 6, 1)));
    EXPECT_EQ(WorkingDate("DEADLINE"), QStringLiteral("2014-06-01"));
    EXPECT_FALSE(window->DealDateMarked());
    window->datDeal->SetDate(EncodeDate(2014, 6, 3));
    window->CheckDealDate();
    EXPECT_TRUE(window->DealDateMarked());
    EXPECT_TRUE(window->datDeal->Editor()->styleSheet().contains(QStringLiteral("#FF8080")));

    messages.clear();
    EXPECT_TRUE(window->CheckDocumentDates());
    window->datDeal->SetDate(EncodeDate(2013, 6, 3));
    EXPECT_FALSE(window->CheckDocumentDates());
    EXPECT_EQ(messages, QStringList{"Selected transaction date is not in the active financial year. Can not "
                                    "save\rPlease check the settings in Company>Financial Years"});
    messages.clear();
    window->datDoc->SetDate(EncodeDate(2013, 6, 3));
    EXPECT_FALSE(window->CheckDocumentDates());
    EXPECT_EQ(messages, QStringList{"Selected date is not in the active financial year. Can not save\rPlease "
                                    "check the settings in Company>Financial Years"});
}

TEST_P(BillEditingTest, ReferenceAndBankAccountAreDrawnRedAndBoldWhenWrong)
{
    StartNew(EncodeDate(2014, 5, 5));
    session.Data()->LanguageFileName = QStringLiteral("eesti");
    const struct {
        const char* Text;
        bool Warned;
    } references[] = {{"123", false}, {"124", true}, {"12A", true}, {"5", true}, {"13", false}};
    for (const auto& c : references) {
        window->edtRef->setText(QLatin1String(c.Text));
        window->CheckReferenceNumber();
        EXPECT_EQ(TfrmBill::WarningShown(window->edtRef), c.Warned) << c.Text;
    }
    session.Data()->LanguageFileName = QStringLiteral("English");
    window->edtRef->setText(QStringLiteral("124"));
    window->CheckReferenceNumber();
    EXPECT_FALSE(TfrmBill::WarningShown(window->edtRef)); // left as "13" drew it

    const struct {
        const char* Text;
        bool Warned;
    } accounts[] = {{"EE382200221020145685", false}, {"EE382200221020145686", true}, {"", false}};
    for (const auto& c : accounts) {
        window->edtBankAccount->setText(QLatin1String(c.Text));
        window->edtBankAccountExit();
        EXPECT_EQ(TfrmBill::WarningShown(window->edtBankAccount), c.Warned) << c.Text;
    }
}

TEST_P(BillEditingTest, TheHeaderAmountsAndTheBillNumberTakeWhatIsTyped)
{
    StartNew(EncodeDate(2014, 5, 5));
    const struct {
        const char* Typed;
        double Stored;
    } amounts[] = {{"100000001", 0}, {"100000000", 100000000}, {"-5", -5}, {"abc", -5}};
    for (const auto& c : amounts) {
        window->edtPaidCash->setText(QLatin1String(c.Typed));
        window->edtPaidCashValidate();
        EXPECT_EQ(Working("CASHPAYMENT").toDouble(), c.Stored) << c.Typed;
    }
    window->edtONr->setText(QStringLiteral("O'Neil 5"));
    window->edtONrExit();
    EXPECT_EQ(Working("BILLNR").toString(), QStringLiteral("O Neil 5"));
}

TEST_P(BillEditingTest, AmountsNoDocumentHoldsAreRefusedAtEntryNamingTheLineAndTheField)
{
    const QString large = QLatin1String(JournalSaveText::AmountTooLarge);
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    window->ApplyArticle(service);
    window->PriceValidate(QStringLiteral("10000000"));
    messages.clear();
    // A refused cell keeps its value; text that is no number, or past the cell's own range, is 0
    // without a word as before.
    EXPECT_FALSE(window->QuantityValidate(QStringLiteral("100000"))); // 1 000 000 000 000
    window->PriceValidate(QStringLiteral("inf"));
    window->PriceValidate(QStringLiteral("1e400"));
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("Line 1, Quantity: ") + large,
                           QStringLiteral("Line 1, Price: ") + QLatin1String(JournalSaveText::NotANumber),
                           QStringLiteral("Line 1, Price: ") + large}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT QUANTITY, PRICE FROM memory.MBILLDETAILS")),
              QStringList{QStringLiteral("1|1e+07")});
    messages.clear();
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("99999.999")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT QUANTITY FROM memory.MBILLDETAILS")),
              QStringList{QStringLiteral("0")});

    // The typed header amounts, as typed into their editors.
    const auto type = [](QLineEdit* edit, const char* text) {
        edit->selectAll();
        for (const QChar c : QLatin1String(text)) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
        emit edit->editingFinished();
    };
    const struct {
        QLineEdit* Edit;
        const char* Field;
        const char* Caption;
    } fields[] = {{window->edtRound, "ROUNDSUM", "Rounding"},
                  {window->edtTax, "TAXSUM", "VAT Total"},
                  {window->edtPaidCash, "CASHPAYMENT", "Immediate Payment"}};
    const auto shown = [this](const char* field) {
        return window->tblMBills->FieldByName(QLatin1String(field))->AsFloat();
    };
    for (const auto& f : fields) {
        messages.clear();
        const double before = shown(f.Field);
        type(f.Edit, "1e308");
        EXPECT_EQ(messages, QStringList{QLatin1String(f.Caption) + QStringLiteral(": ") + large}) << f.Field;
        EXPECT_EQ(shown(f.Field), before) << f.Field;
        type(f.Edit, "5");
        EXPECT_EQ(shown(f.Field), 5) << f.Field;
    }
}

TEST_P(BillEditingTest, AnArticleAndQuantitiesMakeTheLineAndTheTotals)
{
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("2")));
    window->ApplyArticle(service);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "SELECT DESCRIPTION, PRICE, LSUM, ACCOUNTID FROM memory.MBILLDETAILS")),
              QStringList{"Cleaning|12.5|25|44"});
    EXPECT_EQ(Working("TAXSUM").toDouble(), 5);
    EXPECT_EQ(Working("TOTALSUM").toDouble(), 30);
    EXPECT_EQ(window->edtMSum->text(), BillEditingMoney(30));
    EXPECT_EQ(window->edtMLeft->text(), BillEditingMoney(30));

    // A domestic vendor's VAT total follows the lines; a foreign one's stays as typed.
    window->edtTax->setText(QStringLiteral("7"));
    window->edtTaxValidate();
    EXPECT_TRUE(window->edtTaxExit());
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("3")));
    EXPECT_EQ(Working("TAXSUM").toDouble(), 7.5);
    window->PartnerCountry.IsHomeCountry = false;
    window->edtTax->setText(QStringLiteral("7"));
    window->edtTaxValidate();
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("4")));
    EXPECT_EQ(Working("TAXSUM").toDouble(), 7);
    EXPECT_EQ(Working("TOTALSUM").toDouble(), 57);

    // A domestic bill whose lines carry no VAT keeps no VAT total.
    window->PartnerCountry.IsHomeCountry = true;
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET TAXID = NULL"));
    window->tblMBillDetails->Refresh();
    window->RecalcCurrentLine();
    window->edtTax->setText(QStringLiteral("10"));
    window->edtTaxValidate();
    EXPECT_FALSE(window->edtTaxExit());
    window->edtTax->setText(QStringLiteral("0"));
    window->edtTaxValidate();
    EXPECT_TRUE(window->edtTaxExit());
}

// A payment type other than "none" (1) pays the whole amount due at once; "none" pays nothing.
TEST_P(BillEditingTest, APaymentTypePaysTheAmountDueAndNoneClearsIt)
{
    const int cash =
        Insert(QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID) VALUES ('Till', 3, 1)"));
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("2")));
    window->ApplyArticle(service);
    window->edtCash->SetKeyValue(cash);
    window->edtCashCloseUp(1);
    EXPECT_EQ(Working("CASHPAYMENT").toDouble(), 30);
    EXPECT_EQ(window->edtMPaid->text(), BillEditingMoney(30));
    EXPECT_EQ(window->edtMLeft->text(), BillEditingMoney(0));
    window->edtCash->SetKeyValue(1);
    window->edtCashCloseUp(cash);
    EXPECT_EQ(Working("CASHPAYMENT").toDouble(), 0);
    EXPECT_EQ(window->edtMLeft->text(), BillEditingMoney(30));
}

// A failing totals run leaves its re-entry guard clear: the next run computes again.
TEST_P(BillEditingTest, AFailingTotalsRunDoesNotBlockTheNextOne)
{
    StartNew(EncodeDate(2014, 5, 5));
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("2")));
    window->ApplyArticle(service);
    Db().Execute(QStringLiteral("DELETE FROM memory.MBILLPAID"));
    TDatabase::FailNthWriteForTests(1);
    EXPECT_ANY_THROW(window->RecalcTotals());
    TDatabase::FailNthWriteForTests(0);
    EXPECT_FALSE(window->TotalsRunning);
    EXPECT_TRUE(window->QuantityValidate(QStringLiteral("4")));
    EXPECT_EQ(Working("TOTALSUM").toDouble(), 60);
}

TEST_P(BillEditingTest, LineCommandsKeepTheOrderAndABadQuantityKeepsItsLine)
{
    StartNew(EncodeDate(2014, 5, 5));
    Describe("a");
    window->btnInsertNewRowClick();
    Describe("b");
    window->btnInsertNewRowClick();
    Describe("c");
    EXPECT_EQ(Lines(), (QStringList{"a|1", "b|2", "c|3"}));
    window->btnDownClick(); // the last line
    EXPECT_EQ(Lines(), (QStringList{"a|1", "b|2", "c|3"}));
    window->btnUpClick();
    EXPECT_EQ(Lines(), (QStringList{"a|1", "c|2", "b|3"}));
    window->tblMBillDetails->First();
    window->btnUpClick(); // the first line
    window->btnInsertNewRowClick();
    Describe("new");
    EXPECT_EQ(Lines(), (QStringList{"a|1", "new|2", "c|3", "b|4"}));

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(Lines(), (QStringList{"a|1", "c|2", "b|3"}));

    // Down on a line whose quantity is not a number: its message, and the line stays.
    messages.clear();
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET QUANTITY = NULL WHERE DESCRIPTION = 'a'"));
    window->tblMBillDetails->Refresh();
    window->tblMBillDetails->First();
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Down, 0));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Lines().size(), 3);
    // A negative quantity on a stock item is refused.
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ARTICLETYPEID = 1"));
    window->tblMBillDetails->Refresh();
    EXPECT_FALSE(window->QuantityValidate(QStringLiteral("-1")));
}

TEST_P(BillEditingTest, RemovingAStoredAverageCostLineListsItAndItsArticleCannotChange)
{
    ASSERT_TRUE(window->LocateBill(stored));
    window->ShowDocument();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_TRUE(window->RemovedStockLines.empty());
    messages.clear();
    EXPECT_FALSE(window->ArticleListOpens());
    EXPECT_EQ(messages.size(), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    ASSERT_EQ(window->RemovedStockLines.size(), 1u);
    EXPECT_EQ(window->RemovedStockLines[0].LineId, QStringLiteral("801"));
    EXPECT_EQ(window->RemovedStockLines[0].ArticleId, QString::number(stock));
    // A line added in this edit is not listed when removed.
    window->btnInsertNewRowClick();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(window->RemovedStockLines.size(), 1u);
}

TEST_P(BillEditingTest, QuickAddedVendorsAndItemsFillAnEditedBillOnly)
{
    window->PutNewPartner(kask); // a bill in view takes nothing
    window->PutItem(service);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PARTNERID FROM BILLS WHERE ID = ?"), {stored}).toInt(),
        mand);
    StartNew(EncodeDate(2014, 5, 5));
    window->PutNewPartner(kask);
    EXPECT_EQ(Working("PARTNERID").toInt(), kask);
    EXPECT_EQ(Working("CURRENCYID").toInt(), usd);
    EXPECT_EQ(WorkingDate("DEADLINE"), QStringLiteral("2014-05-19"));
    window->HoldItemDropDown();
    EXPECT_FALSE(window->ArticleListOpens());
    window->PutItem(service);
    EXPECT_FALSE(window->QuickAddBusy);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT DESCRIPTION FROM memory.MBILLDETAILS")).toString(),
              QStringLiteral("Cleaning"));
}

// Enter and Tab take the user through the header in its working order; Page Down and Page Up in the
// grid move one line.
TEST_P(BillEditingTest, HeaderKeysMoveTheFocusInTheWorkingOrder)
{
    StartNew(EncodeDate(2014, 5, 5));
    // No vendor yet: Enter opens the vendor list.
    EXPECT_TRUE(window->HeaderKeyDown(window->lstCustomer, Qt::Key_Return));
    EXPECT_TRUE(window->lstCustomer->DroppedDown());
    window->lstCustomer->CloseUp(false);
    ChooseVendor(mand);
    const struct {
        QWidget* From;
        int Key;
        QWidget* To;
    } moves[] = {
        {window->lstCustomer, Qt::Key_Return, window->datDoc},
        {window->datDoc->Editor(), Qt::Key_Tab, window->edtONr}, // from inside the date editor
        {window->edtONr, Qt::Key_Tab, window->edtBankAccount},
        {window->edtBankAccount, Qt::Key_Tab, window->edtRef},
        {window->datDoc, Qt::Key_Return, window->edtONr},
        {window->datDeal, Qt::Key_Enter, window->edtONr},
        {window->edtONr, Qt::Key_Return, window->datPayment},
        {window->datPayment, Qt::Key_Return, window->edtBankAccount},
        {window->edtBankAccount, Qt::Key_Return, window->edtRef},
        {window->edtTax, Qt::Key_Tab, window->edtRound},
        {window->edtRound, Qt::Key_Return, window->datDoc},
        {window->edtMBillSum, Qt::Key_Return, window->edtTax},
        {window->edtRef, Qt::Key_Return, window->cxItems},
    };
    for (const auto& m : moves) {
        window->lstCurrency->setFocus(); // somewhere else first
        EXPECT_TRUE(window->HeaderKeyDown(m.From, m.Key)) << m.From->objectName().toStdString();
        EXPECT_TRUE(FocusIn(m.To)) << m.From->objectName().toStdString() << " -> "
                                   << m.To->objectName().toStdString();
    }
    // Tab from the reference follows the tab order; a field outside the header is not the header's.
    EXPECT_FALSE(window->HeaderKeyDown(window->edtRef, Qt::Key_Tab));
    EXPECT_FALSE(window->HeaderKeyDown(window->cxItems, Qt::Key_Return));
    // Without a payment type chosen Enter stays.
    window->edtCash->SetKeyValue(0);
    EXPECT_FALSE(window->HeaderKeyDown(window->edtCash, Qt::Key_Return));

    Describe("a");
    window->btnInsertNewRowClick();
    Describe("b");
    window->tblMBillDetails->First();
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_PageDown, 0));
    EXPECT_EQ(window->tblMBillDetails->FieldByName(QStringLiteral("DESCRIPTION"))->AsString(),
              QStringLiteral("b"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_PageUp, 0));
    EXPECT_EQ(window->tblMBillDetails->FieldByName(QStringLiteral("DESCRIPTION"))->AsString(),
              QStringLiteral("a"));
    // Tab from the price reaches the line's VAT, account and department (the amounts passed over),
    // and only after the last of its cells the next line.
    const auto column = [this](const char* name) {
        return window->cxItems->ColumnByName(QLatin1String(name));
    };
    window->cxItems->SetFocusedColumn(column("cxItemsPRICE"));
    QStringList cells;
    for (int step = 0; step < 20 && window->tblMBillDetails->RecNo() == 1; ++step) {
        EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab, window->cxItems->FocusedColumn()->Index()));
        if (window->tblMBillDetails->RecNo() == 1)
            cells << window->cxItems->FocusedColumn()->objectName();
    }
    QStringList expected;
    for (const char* cell : {"cxItemsTAXID", "cxItemsACCOUNTID", "cxItemsDIVISIONID"})
        if (column(cell)->Visible())
            expected << QLatin1String(cell);
    EXPECT_EQ(cells.mid(0, expected.size()), expected);
    EXPECT_GE(expected.size(), 2);
    EXPECT_EQ(window->tblMBillDetails->FieldByName(QStringLiteral("DESCRIPTION"))->AsString(),
              QStringLiteral("b"));

    // A read-only target takes no focus: the key goes on to the field.
    window->edtONr->setReadOnly(true);
    EXPECT_FALSE(window->HeaderKeyDown(window->datDoc, Qt::Key_Tab));
    EXPECT_FALSE(window->HeaderKeyDown(window->datDeal, Qt::Key_Return));
}

// A bill whose document date is lost shows again the date it was started or shown with.
TEST_P(BillEditingTest, AnEmptyDocumentDateTakesTheRememberedOne)
{
    ASSERT_TRUE(window->LocateBill(stored));
    window->ShowDocument();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.MBILLS SET DOCDATE = NULL"));
    window->tblMBills->Refresh();
    EXPECT_TRUE(window->CheckDocumentDates());
    EXPECT_EQ(int(window->datDoc->Date()), int(EncodeDate(2014, 4, 1))); // not today
    // With a date stored the editor keeps what it shows.
    window->datDoc->SetDate(EncodeDate(2014, 4, 20));
    EXPECT_TRUE(window->CheckDocumentDates());
    EXPECT_EQ(int(window->datDoc->Date()), int(EncodeDate(2014, 4, 20)));
}

// The line's account list offers posting accounts other than the stock and current profit accounts,
// and does not open on a stock item's line; the VAT list and the project list are filtered as well.
TEST_P(BillEditingTest, TheLineAndProjectListsOfferWhatMayBeChosen)
{
    const struct {
        const char* Code;
        int Parent;
        QVariant IsWhat;
    } accounts[] = {{"POST", 0, QVariant()},
                    {"OTHER", 0, 0},
                    {"PARENT", 1, QVariant()},
                    {"STOCK", 0, 1},
                    {"PROFIT", 0, QVariant()}};
    int profit = 0;
    for (const auto& a : accounts)
        profit =
            Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, iswhat) VALUES (?, ?, ?, ?)"),
                   {QLatin1String(a.Code), QLatin1String(a.Code), a.Parent, a.IsWhat});
    session.Data()->lblWhereWeHoldCPPA = QString::number(profit);
    TDataSet* list = session.Data()->tblAccounts;
    if (list->Active())
        list->Refresh();
    else
        list->Open();
    StartNew(EncodeDate(2014, 5, 5));
    ASSERT_TRUE(window->AccountListOpens());
    const QStringList offered = BillListCodes(list);
    EXPECT_TRUE(offered.contains(QStringLiteral("POST")) && offered.contains(QStringLiteral("OTHER")));
    for (const char* hidden : {"PARENT", "STOCK", "PROFIT"})
        EXPECT_FALSE(offered.contains(QLatin1String(hidden))) << hidden;
    window->AccountListClosed();
    EXPECT_FALSE(list->Filtered());
    session.Data()->lblWhereWeHoldCPPA.clear();
    messages.clear();
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ARTICLETYPEID = 1"));
    window->tblMBillDetails->Refresh();
    EXPECT_FALSE(window->AccountListOpens());
    EXPECT_EQ(messages, QStringList{"You can not change account for inventory items. The account is taken "
                                    "from the item details"});
    EXPECT_FALSE(list->Filtered());

    // Projects ended before the transaction date are not offered; choosing one makes the bill's
    // projects its header's, choosing none leaves them to the lines.
    for (const auto& [code, ended] :
         {std::pair{"OLD", QVariant(QStringLiteral("2014-05-04"))},
          std::pair{"EDGE", QVariant(QStringLiteral("2014-05-05"))}, std::pair{"OPEN", QVariant()}})
        Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ENDED, ISACTIVE) VALUES (?, ?, ?, ?)"),
                     {QLatin1String(code), QLatin1String(code), ended, true});
    TDataSet* projects = session.Data()->tblProjects;
    if (projects->Active())
        projects->Refresh();
    else
        projects->Open();
    window->lstProject->DropDown();
    ASSERT_TRUE(window->lstProject->DroppedDown());
    EXPECT_EQ(BillListCodes(projects), (QStringList{"EDGE", "OPEN"}));
    projects->First();
    window->lstProject->CloseUp(true);
    EXPECT_FALSE(projects->Filtered());
    EXPECT_GT(Working("PROJECTID").toInt(), 0);
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InHeader);
    window->lstProject->SetKeyValue(0);
    window->lstProjectCloseUp();
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InLines);
}

// A vendor of another country than the company's has its country as the address's third line.
TEST_P(BillEditingTest, AForeignVendorsAddressEndsWithItsCountry)
{
    const int finland =
        Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Soome', 'FI')"));
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET Country_id = ? WHERE AutoInc = ?"), {finland, kask});
    SetUserSetting(Db(), QStringLiteral("company-country_id"), QStringLiteral("999"));
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(kask);
    EXPECT_EQ(Working("ADDRESS").toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              (QStringList{"Puu 1 k 2", "10111 Tallinn Harju", "Soome"}));
    EXPECT_FALSE(window->PartnerCountry.IsHomeCountry);
    // The company's own country: two lines.
    SetUserSetting(Db(), QStringLiteral("company-country_id"), QString::number(finland));
    window->LoadPartnerCountry(true);
    ChooseVendor(kask);
    EXPECT_EQ(Working("ADDRESS").toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              (QStringList{"Puu 1 k 2", "10111 Tallinn Harju"}));
}

// Poland: a line's VAT is declared in the month its account says; a domestic vendor's line with a
// "Not taxable" rate is not declared at all.
TEST_P(BillEditingTest, ThePolishDeclaringMonthFollowsTheLinesAccount)
{
    // The program's country is Poland for this test only.
    struct TBillPolandGuard {
        std::unique_ptr<TLocalization> Own;
        QString Was;
        TBillPolandGuard()
        {
            if (!Localization)
                Own = std::make_unique<TLocalization>();
            Was = Localization->Country;
            Localization->Country = QStringLiteral("PL");
        }
        ~TBillPolandGuard() { Localization->Country = Was; }
    } poland;
    const int notTaxable = Insert(QStringLiteral("INSERT INTO TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, "
                                                 "PURCHASEACCOUNTID) VALUES ('NT', 0, 5, 30, 33)"));
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(kask); // a term of 14 days: the deadline is 19 May
    ASSERT_EQ(WorkingDate("DEADLINE"), QStringLiteral("2014-05-19"));
    const struct {
        QVariant DeclaredBy;
        bool Foreign;
        int Tax;
        const char* Date;
        int Should;
    } cases[] = {{0, false, vat20, "<null>", 0},          {1, false, vat20, "2014-05-05", 1},
                 {2, false, vat20, "2014-05-19", 1},      {7, false, vat20, "2014-05-05", 1},
                 {QVariant(), false, vat20, "<null>", 0}, {2, false, notTaxable, "<null>", 0},
                 {2, true, notTaxable, "2014-05-19", 1}};
    for (const auto& c : cases) {
        const int account = Insert(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, DeclaredBy) VALUES ('D', 'D', 0, ?)"),
            {c.DeclaredBy});
        Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ACCOUNTID = ?, TAXID = ?"),
                     {account, c.Tax});
        window->tblMBillDetails->Refresh();
        window->PartnerCountry.IsHomeCountry = !c.Foreign;
        window->SetDeclarationDate();
        const QStringList row = RowsAsText(
            Db(), QStringLiteral("SELECT DeclarationDate, ShouldDeclared FROM memory.MBILLDETAILS"));
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(row.front().left(row.front().indexOf(QLatin1Char('|'))).left(10), QLatin1String(c.Date))
            << c.DeclaredBy.toString().toStdString() << " " << c.Tax;
        EXPECT_TRUE(row.front().endsWith(QStringLiteral("|%1").arg(c.Should))) << row.front().toStdString();
    }
}

// Leaving a header field by the mouse runs its check as the keyboard does: the vendor, a VAT total
// a domestic bill without VAT cannot take and a document date outside the open years take the
// cursor back; a press on a tool bar button is no leaving.
TEST_P(BillEditingTest, LeavingAHeaderFieldByTheMouseRunsItsCheck)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(window->isActiveWindow());
    StartNew(EncodeDate(2014, 5, 5));
    QLineEdit* vendor = window->lstCustomer->findChild<QLineEdit*>();
    vendor->setFocus(Qt::MouseFocusReason);
    window->edtONr->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(FocusIn(window->lstCustomer)); // no vendor yet
    window->btnSave->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(FocusIn(window->btnSave));
    // Leaving the vendor of a new bill takes its bank account again.
    ChooseVendor(kask);
    Db().Execute(QStringLiteral("UPDATE memory.MBILLS SET BANKACCOUNT = 'typed'"));
    window->tblMBills->Refresh();
    vendor->setFocus(Qt::MouseFocusReason);
    window->edtONr->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(FocusIn(window->edtONr));
    EXPECT_EQ(Working("BANKACCOUNT").toString(), QStringLiteral("EE382200221020145685"));
    ChooseVendor(mand);

    const struct {
        const char* Tax;
        bool Stays;
    } taxes[] = {{"10", true}, {"0", false}};
    for (const auto& t : taxes) {
        window->edtTax->setFocus(Qt::MouseFocusReason);
        window->edtTax->setText(QLatin1String(t.Tax));
        window->edtONr->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(FocusIn(window->edtTax), t.Stays) << t.Tax;
        EXPECT_EQ(Working("TAXSUM").toDouble(), QString::fromLatin1(t.Tax).toDouble()) << t.Tax;
    }

    messages.clear();
    window->datDoc->Editor()->setFocus(Qt::MouseFocusReason);
    window->datDoc->SetDate(EncodeDate(2013, 6, 1));
    window->edtONr->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(FocusIn(window->datDoc));
    EXPECT_EQ(messages, QStringList{"Selected date is not in the active financial year. Can not save\rPlease "
                                    "check the settings in Company>Financial Years"});
}

// Enter in an open header list picks its row; other keys drop a look-up's list down while the bill
// is edited. The vendor list offers no tax collectors.
TEST_P(BillEditingTest, EnterInAnOpenListPicksItsRowAndOtherKeysDropTheListDown)
{
    const int taxOffice = Insert(
        QStringLiteral(
            "INSERT INTO CONTACTS (Company, RELATIONTYPE, istaxcollector) VALUES ('Tax office', 1, ?)"),
        {true});
    TDataSet* vendors = session.Data()->tblVendors;
    if (vendors->Active())
        vendors->Refresh();
    else
        vendors->Open();
    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    window->lstCustomer->DropDown();
    ASSERT_TRUE(window->lstCustomer->DroppedDown());
    EXPECT_FALSE(vendors->Locate(QStringLiteral("AutoInc"), taxOffice));
    ASSERT_TRUE(vendors->Locate(QStringLiteral("AutoInc"), kask));
    EXPECT_TRUE(window->HeaderKeyDown(window->lstCustomer->ListGrid()->View(), Qt::Key_Return));
    EXPECT_FALSE(window->lstCustomer->DroppedDown());
    EXPECT_EQ(Working("PARTNERID").toInt(), kask);
    EXPECT_EQ(Working("CURRENCYID").toInt(), usd); // chosen as by the mouse

    const struct {
        QWidget* Field;
        int Key;
        bool Dropped;
    } keys[] = {{window->lstCustomer, Qt::Key_Backspace, true}, {window->lstCustomer, Qt::Key_Tab, false},
                {window->lstCurrency, Qt::Key_Down, true},      {window->lstDivision, Qt::Key_Escape, false},
                {window->lstDivision, Qt::Key_F2, true},        {window->edtCash, Qt::Key_Space, true},
                {window->edtCash, Qt::Key_Delete, false}};
    for (const auto& k : keys) {
        auto* box = static_cast<TDBLookupBox*>(k.Field);
        EXPECT_FALSE(window->HeaderKeyDown(box, k.Key)) << box->objectName().toStdString(); // the box goes on
        EXPECT_EQ(box->DroppedDown(), k.Dropped) << box->objectName().toStdString() << ' ' << k.Key;
        box->CloseUp(false);
    }
    EXPECT_FALSE(window->HeaderKeyDown(window->edtONr, Qt::Key_A));

    // A key typed into the vendor field reaches the window's handling.
    QApplication::setActiveWindow(window.get());
    QLineEdit* vendor = window->lstCustomer->findChild<QLineEdit*>();
    vendor->setFocus();
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(vendor, &backspace);
    EXPECT_TRUE(window->lstCustomer->DroppedDown());
    window->lstCustomer->CloseUp(false);

    window->btnCancelClick();
    for (TDBLookupBox* box :
         {window->lstCustomer, window->lstCurrency, window->lstDivision, window->edtCash}) {
        window->HeaderKeyDown(box, Qt::Key_Backspace);
        EXPECT_FALSE(box->DroppedDown()) << box->objectName().toStdString();
    }
}

// "P" and "C" hand the line to the split dialog in the base currency, negated for projects; a split
// ties the rate and a project split puts projects by line. A removed split line forgets its working
// rows at once and is listed for the save; its stored rows stay until then. A new edit starts with
// nothing removed and no working splits.
TEST_P(BillEditingTest, LineSplitsReachTheDialogAndARemovedSplitLineWaitsForTheSave)
{
    for (const char* table : {"PROJECTS", "EXPENSES"})
        Db().Execute(QStringLiteral("INSERT INTO %1 (CODE, NAME, ISACTIVE) VALUES ('A', 'A', ?)")
                         .arg(QLatin1String(table)),
                     {true});
    Db().Execute(QStringLiteral("INSERT INTO SEXPENSES (MODULEID, DETAILID, SUMMA) VALUES (?, 801, 10)"),
                 {SplitModule::Bill});
    window->UpdateDimensionColumns();
    const auto amountShown = [](TForm& form) {
        return static_cast<TfrmProjects&>(form)
            .edtAmount->text()
            .remove(QLatin1Char(' '))
            .replace(QLatin1Char(','), QLatin1Char('.'));
    };
    const auto line = [this](const char* field) {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT %1 FROM memory.MBILLDETAILS WHERE AUTOINC = ?")
                               .arg(QLatin1String(field)),
                           {window->CurrentLineKey()})
            .toDouble();
    };
    QString shown;
    const auto saveWhole = [&](TForm& form) {
        auto& dialog = static_cast<TfrmProjects&>(form);
        shown = amountShown(form);
        dialog.RecalcRow(TAllocationColumn::Percent, 100);
        dialog.btnOKiCalcClick();
        return int(mrOk);
    };

    StartNew(EncodeDate(2014, 5, 5));
    ChooseVendor(mand);
    EXPECT_TRUE(window->cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->ShowButtons);
    ASSERT_TRUE(window->QuantityValidate(QStringLiteral("2")));
    window->ApplyArticle(service); // 25.00
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        shown = amountShown(form);
        return int(mrCancel);
    }));
    window->cxItems->ClickButton(0, window->cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton")));
    EXPECT_EQ(shown, QStringLiteral("25.00"));
    EXPECT_EQ(line("EXPENSESUM"), 0);
    EXPECT_TRUE(window->lstProject->isEnabled());
    TModalHub::QueueAnswer(TModalAnswer::Do(saveWhole));
    window->cxItemsProjectButtonPropertiesButtonClick();
    EXPECT_EQ(shown, QStringLiteral("-25.00"));
    EXPECT_EQ(line("PROJECTSUM"), -25);
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InLines);
    EXPECT_FALSE(window->lstProject->isEnabled());
    EXPECT_EQ(SavedAllocation(Db(), true, SplitModule::Bill, window->CurrentLineKey()).size(), 1u);
    window->btnCancelClick();
    EXPECT_TRUE(window->lstProject->isEnabled());
    EXPECT_FALSE(window->cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->ShowButtons);

    ASSERT_TRUE(window->LocateBill(stored));
    window->ShowDocument();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    // The stored bill's lines are a stock item's: no project split, a cost-object one.
    messages.clear();
    window->cxItemsProjectButtonPropertiesButtonClick();
    EXPECT_EQ(messages, QStringList{"Project allocation is not allowed for inventory items as project based "
                                    "inventory management is not supported in the program."});
    ASSERT_EQ(line("FIRSTID"), 801);
    const int removedKey = window->CurrentLineKey();
    TModalHub::QueueAnswer(TModalAnswer::Do(saveWhole));
    window->cxItemsExpensesButtonPropertiesButtonClick();
    EXPECT_EQ(shown, QStringLiteral("10.00"));
    EXPECT_EQ(line("EXPENSESUM"), 10);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    window->btnDelRowClick();
    EXPECT_EQ(window->RemovedSplitLines, std::vector<int>{801});
    EXPECT_EQ(window->RemovedStockLines.size(), 1u);
    EXPECT_TRUE(SavedAllocation(Db(), false, SplitModule::Bill, removedKey).empty());
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SEXPENSES WHERE DETAILID = 801")).toInt(), 1);
    // The other line's split is left in the working rows by the cancel; the next edit starts clean.
    const int keptKey = window->CurrentLineKey();
    TModalHub::QueueAnswer(TModalAnswer::Do(saveWhole));
    window->cxItemsExpensesButtonPropertiesButtonClick();
    ASSERT_EQ(SavedAllocation(Db(), false, SplitModule::Bill, keptKey).size(), 1u);
    window->btnCancelClick();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_TRUE(window->RemovedSplitLines.empty());
    EXPECT_TRUE(window->RemovedStockLines.empty());
    EXPECT_TRUE(SavedAllocation(Db(), false, SplitModule::Bill, keptKey).empty());
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

namespace {

// The department and project captions show and hide with their lookups: a company without
// departments or projects shows neither caption nor editor.
TEST_P(BillEditingTest, DepartmentAndProjectCaptionsFollowTheirLookups)
{
    Db().Execute(QStringLiteral("DELETE FROM PROJECTS"));
    Db().Execute(QStringLiteral("DELETE FROM DIVISIONS WHERE ID > 1"));
    window->UpdateDimensionColumns();
    for (QWidget* w : {static_cast<QWidget*>(window->lblDivision), static_cast<QWidget*>(window->lstDivision),
                       static_cast<QWidget*>(window->lblProject), static_cast<QWidget*>(window->lstProject)})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('H', 'Shop')"));
    Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ISACTIVE) VALUES ('P', 'Roof', ?)"),
                 {true});
    window->UpdateDimensionColumns();
    for (QWidget* w : {static_cast<QWidget*>(window->lblDivision), static_cast<QWidget*>(window->lstDivision),
                       static_cast<QWidget*>(window->lblProject), static_cast<QWidget*>(window->lstProject)})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
}

} // namespace
