// The inventory window and its list over documents of 2013 and 2014, on both engines, driven through
// their handlers: browsing, New's type and date, Edit under the lock with its working copies, Cancel,
// a second workstation, a document deleted elsewhere, Save and Delete.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "inventory/fInventoryWindows.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "inventory/fInventory.h"
#include "inventory/fInventoryOpen.h"
#include "inventory/uInventoryDocument.h"
#include "inventory/uInventorySave.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "platform/rtl/uFormatSettings.h"
#include "inventory/uStockTables.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tRows.h"

#include "ledger/fProjects.h"
#include "platform/os/uProcess.h"
#include "tests/support/tPdfText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

QDateTime InventoryWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

// Documents: closed (In, 2013), production (2014-03-01), out (2014-04-01, lines at positions 1, 3, 4:
// an incomplete issue of 2 of the average item, and two issues of 1 costed at 4 each; 10 left in stock
// at 25); Mari logged in.
class InventoryDocWindowTest : public EngineWindowTest {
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
        average = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, STOCKQUANTITY, "
                                        "STOCKPRICE, STOCKTOTAL) VALUES ('AVG', 'Bolt', 1, 2, 10, 2.5, 25)"));
        closed = AddDocument(InventoryType::In, "2013-06-01", "S-1");
        Line(closed, 1, 1, 4, "-");
        production = AddDocument(InventoryType::Production, "2014-03-01", "P-1");
        Line(production, 1, 1, 5, "-");
        out = AddDocument(InventoryType::Out, "2014-04-01", "V-1");
        Line(out, 1, 2, 9, "X");
        Line(out, 3, 1, 4, "-");
        Line(out, 4, 1, 4, "-");
        window = std::make_unique<TfrmInventory>();
        window->Lock->Locks.Clock = [this] { return InventoryWindowUtc(clock); };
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
    int AddDocument(int type, const char* date, const char* number)
    {
        return Insert(QStringLiteral("INSERT INTO INVENTORY (DATE, TYPEID, DOCNO, DIVISIONID, BATCHINFO) "
                                     "VALUES (?, ?, ?, 1, ?)"),
                      {QLatin1String(date), type, QLatin1String(number), QStringLiteral("L %1").arg(number)});
    }
    // A line as a save leaves it: its FIRSTID its own id, and on the Out document a costed line's
    // issue move (the stock above is what is left after it).
    void Line(int document, int position, double quantity, double price, const char* incomplete)
    {
        const int id = Insert(
            QStringLiteral("INSERT INTO INVENTORYDETAILS (INVENTORYID, ARTICLEID, QUANTITY, PRICE, "
                           "LSUM, HIDENLINENO, INVENTORYINCOMPLETE, ARTICLETYPEID, FIRSTID) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0)"),
            {document, average, quantity, price, quantity * price, position, QLatin1String(incomplete)});
        Db().Execute(QStringLiteral("UPDATE INVENTORYDETAILS SET FIRSTID = ID WHERE ID = ?"), {id});
        if (document == out && QLatin1String(incomplete) == QLatin1String("-"))
            Db().Execute(QStringLiteral("INSERT INTO ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, "
                                        "DOCUMENTDATE, QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, LINEID) "
                                        "VALUES (?, 'LV', ?, '2014-04-01', ?, ?, ?, 0, ?)"),
                         {average, document, quantity, price, quantity * price, id});
    }
    void Move(int document)
    {
        ASSERT_TRUE(window->LocateDocument(document));
        window->SetPrevNext();
        window->ShowDocument();
    }
    QStringList Locks()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT TUNNUS, ARVE_ID, USER_ID FROM INUSE"));
    }
    QStringList Stored()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT INVENTORYID, HIDENLINENO, QUANTITY, PRICE, LSUM, "
                                               "INVENTORYINCOMPLETE FROM INVENTORYDETAILS ORDER BY ID"));
    }
    QString Said() const { return messages.join(QLatin1Char('|')); }
    // One account for every line and the items' cost and stock accounts.
    int Accounts()
    {
        const int account = Insert(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('IS', 'Stock', 3, 0)"));
        Db().Execute(QStringLiteral("UPDATE ARTICLES SET COSTACCOUNTID = ?, LOSSACCOUNTID = ?"),
                     {account, account});
        return account;
    }
    // Out opened for editing with every line on the account.
    void EditOut(int account)
    {
        Move(out);
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << Said().toStdString();
        Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET ACCOUNTID = ?"), {account});
    }
    TGridColumn* Column(const char* name) { return window->cxItems->ColumnByName(QLatin1String(name)); }
    // Types into a cell of a working line as the user does: the line focused, the text taken or not.
    bool Type(int row, const char* column, const QString& text)
    {
        window->cxItems->SetFocusedRow(row);
        return window->cxItems->SetCellText(row, Column(column), text);
    }
    // The item of a line chosen as the user does: its code typed into the cell (the first key opens
    // the list) and Enter; false when the list did not take the code.
    bool Choose(int row, int item)
    {
        window->show();
        const TGridKeys keys(window->cxItems);
        keys.Focus(row, Column("cxItemsARTICLEID"));
        keys.Type(
            Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM ARTICLES WHERE ID = ?"), {item}).toString());
        if (!keys.ListDown())
            return false;
        keys.Press(Qt::Key_Return);
        return !keys.ListDown();
    }
    // A new document of the type, its first line empty.
    void NewOfType(int type)
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Said().toStdString();
        window->tmrToAvoidDoubleClick->SetEnabled(false); // the second after New has passed
        window->lstTypeChange(window->lstType->findData(type));
    }
    // A new document of the type with its first line's item chosen.
    void NewOfType(int type, int item)
    {
        NewOfType(type);
        ASSERT_TRUE(Choose(0, item));
    }
    QStringList WorkingLines(const char* fields = "HIDENLINENO, ARTICLEID, QUANTITY, PRICE, LSUM")
    {
        return RowsAsText(Db(), QStringLiteral("SELECT %1 FROM memory.MINVENTORYDETAILS ORDER BY HIDENLINENO")
                                    .arg(QLatin1String(fields)));
    }
    // A new Out of 3 of the average item typed into the grid, priced by the window from the stock
    // (3 x 2.5).
    void NewOut()
    {
        Move(out);
        NewOfType(InventoryType::Out, average);
        ASSERT_TRUE(Type(0, "cxItemsQUANTITY", QStringLiteral("3")));
        ASSERT_EQ(RowsAsText(Db(), QStringLiteral("SELECT PRICE, LSUM FROM memory.MINVENTORYDETAILS")),
                  QStringList{"2.5|7.5"});
    }
    QStringList Books()
    {
        QStringList all;
        for (const char* sql :
             {"SELECT * FROM INVENTORY ORDER BY ID", "SELECT * FROM INVENTORYDETAILS ORDER BY ID",
              "SELECT * FROM ARTICLES_OUT ORDER BY ARTICLEID, DOCUMENTID, LINEID",
              "SELECT ID, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE FROM ARTICLES ORDER BY ID",
              "SELECT * FROM BATCHES ORDER BY ID", "SELECT * FROM ENTRIES ORDER BY ID",
              "SELECT NAME, VALUE FROM USERSETTINGS ORDER BY NAME",
              "SELECT TUNNUS, ARVE_ID, USER_ID, TIMEOUT FROM INUSE"})
            all << RowsAsText(Db(), QLatin1String(sql));
        return all;
    }
    QStringList Working()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT * FROM memory.MINVENTORY")) +
               RowsAsText(Db(), QStringLiteral("SELECT * FROM memory.MINVENTORYDETAILS ORDER BY ID"));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInventory> window;
    int clock = 0; // seconds after 10:00 UTC of the lock clock
    int average = 0, closed = 0, production = 0, out = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InventoryDocWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InventoryDocWindowTest, CreationShowsTheLastDocumentInBrowse)
{
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->objectName(), QStringLiteral("frmInventory"));
    EXPECT_EQ(window->CurrentId(), out);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("V-1"));
    EXPECT_EQ(window->lstType->currentText(), QStringLiteral("Out"));
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("L V-1"));
    EXPECT_EQ(window->srcInventory->DataSet(), window->tblInventory);
    EXPECT_FALSE(window->Editing());
    for (QToolButton* b : {window->btnNew, window->btnEdit, window->btnDelete, window->btnPrev})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {window->btnSave, window->btnCancel, window->btnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(window->lstType->isEnabled());
    EXPECT_EQ(window->List().tblInventory->RecordCount(), 3);
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
}

TEST_P(InventoryDocWindowTest, EditAndDeleteAreOffInAClosedYear)
{
    for (const auto& [what, document, on] :
         {std::tuple{"open year", &production, true}, std::tuple{"closed year", &closed, false}}) {
        SCOPED_TRACE(what);
        Move(*document);
        EXPECT_EQ(window->btnEdit->isEnabled(), on);
        EXPECT_EQ(window->btnDelete->isEnabled(), on);
    }
    // The command itself does nothing on the closed year's document.
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(Locks().isEmpty());
}

TEST_P(InventoryDocWindowTest, PreviousAndNextWalkTheListByDate)
{
    QStringList walked{window->edtONr->text()};
    while (window->btnPrev->isEnabled()) {
        window->btnPrevClick();
        walked << window->edtONr->text();
    }
    EXPECT_EQ(walked, (QStringList{"V-1", "P-1", "S-1"}));
    window->btnNextClick();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("P-1"));
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();

    // The lines of the document reached were removed elsewhere: told once, the list read again.
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("DELETE FROM INVENTORYDETAILS WHERE INVENTORYID = ?"), {out});
    window->btnNextClick();
    EXPECT_EQ(window->CurrentId(), out);
    EXPECT_EQ(messages, QStringList{InventoryText::ListChanged});
}

// The Inventory command and the open of a document by its transaction reach this window.
TEST_P(InventoryDocWindowTest, TheDispatchReachesTheWindowByItsLetter)
{
    RegisterInventoryWindows();
    TDocumentEditor* editor = DocumentEditor('L');
    ASSERT_NE(editor, nullptr);
    Db().Execute(QStringLiteral("UPDATE INVENTORY SET BATCHID = 77 WHERE ID = ?"), {production});
    EXPECT_TRUE(editor->Locate(77));
    editor->Refresh();
    EXPECT_EQ(window->CurrentId(), production);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("P-1"));
    EXPECT_FALSE(editor->Locate(78));
    EXPECT_FALSE(editor->Busy());
    RegisterDocumentEditor('L', nullptr);
}

// New keeps an Out, makes an In of anything else, dated like the shown document; the number comes
// from the type's counter. Save + Add New within the second after New runs nothing.
TEST_P(InventoryDocWindowTest, NewAfterAnOutIsAnOutAndAfterAProductionAnIn)
{
    const QStringList stored = Stored();
    for (const auto& [what, document, header] :
         {std::tuple{"after Out", &out, "2|2014-04-01"},
          std::tuple{"after Production", &production, "1|2014-03-01"}}) {
        SCOPED_TRACE(what);
        Move(*document);
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Said().toStdString();
        EXPECT_EQ(window->srcInventory->DataSet(), window->tblMInventory);
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TYPEID, DATE FROM memory.MINVENTORY")),
                  QStringList{QLatin1String(header)});
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM memory.MINVENTORYDETAILS")),
                  QStringList{"1"});
        EXPECT_TRUE(window->tmrToAvoidDoubleClick->Enabled());
        EXPECT_TRUE(window->btnSaveAndNew->isEnabled());
        window->btnSaveAndNewClick();
        window->btnSaveAndNewClick();
        EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
        EXPECT_TRUE(Locks().isEmpty()); // a new document takes no lock
        window->btnCancelClick();
        EXPECT_FALSE(window->Editing());
        EXPECT_EQ(window->CurrentId(), *document);
    }
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY")), QStringList{"3"});
}

// While the document is new its type follows the type's counter; a stored document keeps its number.
TEST_P(InventoryDocWindowTest, ATypeChangeProposesTheNumberOnlyWhileNew)
{
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->edtONr->text(), ProposeInventoryNumber(Db(), InventoryType::Out, 1));
    window->lstType->setCurrentIndex(window->lstType->findData(InventoryType::Production));
    window->lstTypeChange(window->lstType->currentIndex());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TYPEID, DOCNO FROM memory.MINVENTORY")),
              QStringList{QStringLiteral("3|") + ProposeInventoryNumber(Db(), InventoryType::Production, 1)});
    window->btnCancelClick();

    Move(production);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_FALSE(window->lstType->isEnabled()); // it has lines
    window->lstTypeChange(window->lstType->findData(InventoryType::In));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TYPEID, DOCNO FROM memory.MINVENTORY")),
              QStringList{"1|P-1"});
    window->btnCancelClick();
}

// Save: a refusal keeps the edit under its lock with its message; a save stores the document with its
// stock moves and transaction, ends the edit and lets the lock go. Delete: Cancel keeps the document,
// Delete removes it with its moves, the stock coming back.
TEST_P(InventoryDocWindowTest, SaveStoresTheEditAndDeleteRemovesTheDocument)
{
    const int account = Insert(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('IS', 'Stock', 3, 0)"));
    Db().Execute(QStringLiteral("UPDATE ARTICLES SET COSTACCOUNTID = ?, LOSSACCOUNTID = ?"),
                 {account, account});
    Move(out);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET ACCOUNTID = ? WHERE HIDENLINENO <> 2"),
                 {account});
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventorySaveText::NoAccount)});
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.SaveFailed);
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INV|%1|Mari").arg(out)});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM ARTICLES_OUT")), QStringList{"2"});
    messages.clear();

    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET ACCOUNTID = ?"), {account});
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_FALSE(window->State.SaveFailed);
    EXPECT_TRUE(Locks().isEmpty());
    EXPECT_EQ(window->CurrentId(), out);
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("IT - 1"));
    // The incomplete line issues its 2 units at the average 2.5 (5.00); the two costed lines keep
    // their moves at 4: 4 units, 13.00 in all, and the stock 8 units worth 20.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT SUM(QUANTITY), SUM(LSUM) FROM ARTICLES_OUT")),
              QStringList{"4|13"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES")),
              QStringList{"8|20"});

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDeleteClick();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY")), QStringList{"3"});
    EXPECT_EQ(window->CurrentId(), out);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY")), QStringList{"2"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM ARTICLES_OUT")), QStringList{"0"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'L'")),
              QStringList{"0"});
    // All three issues come back: 8 + 4 units, 20 + 13.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES")),
              QStringList{"12|33"});
    EXPECT_NE(window->CurrentId(), out);
}

// Edit copies the document: positions 1, 3, 4 become 1, 2, 3, the incomplete issue line is costed
// from the stock now ('X' to 'C', 2 x 2.5), the stored rows stay; Cancel lets the lock go.
TEST_P(InventoryDocWindowTest, EditFillsTheWorkingCopiesAndCancelLetsTheLockGo)
{
    const QStringList stored = Stored();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    EXPECT_EQ(window->srcInventory->DataSet(), window->tblMInventory);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_TRUE(window->btnCancel->isEnabled());
    for (QToolButton* b : {window->btnNew, window->btnEdit, window->btnPrev, window->btnOpen})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT HIDENLINENO, PRICE, LSUM, INVENTORYINCOMPLETE, vanaartikkel "
                                        "FROM memory.MINVENTORYDETAILS ORDER BY HIDENLINENO")),
        (QStringList{"1|2.5|5|C|X", "2|4|4|-|X", "3|4|4|-|X"}));
    EXPECT_EQ(window->edtMSum->text(), InvoiceMoneyText(13, FormatSettings().DecimalSeparator));
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INV|%1|Mari").arg(out)});

    // A line deleted in the copies is still stored after Cancel.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM memory.MINVENTORYDETAILS")),
              QStringList{"2"});
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->srcInventory->DataSet(), window->tblInventory);
    EXPECT_TRUE(Locks().isEmpty());
    EXPECT_EQ(window->CurrentId(), out);
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Are you sure you want to delete selected record?"});
}

// Jaan's workstation holds the lock from 10:00:00: at 44 s Mari is refused, at 45 s she takes it over.
TEST_P(InventoryDocWindowTest, AnotherWorkstationsLockRefusesThenIsTakenOverAt45Seconds)
{
    TDatabase other;
    session.Connect(other);
    TDocumentLock jaan(QLatin1String(LockKind::Inventory), &other);
    jaan.Locks.Clock = [] { return InventoryWindowUtc(0); };
    ASSERT_TRUE(jaan.Lock(out, QStringLiteral("Jaan")));
    clock = 44;
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Another user (Jaan) is already editing selected document"});
    clock = 45;
    window->btnEditClick();
    EXPECT_TRUE(window->Editing());
    jaan.Release();
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INV|%1|Mari").arg(out)});
    window->btnCancelClick();
    EXPECT_TRUE(Locks().isEmpty());
}

TEST_P(InventoryDocWindowTest, EditOfADocumentDeletedElsewhereTellsItAndTakesNoLock)
{
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("DELETE FROM INVENTORY WHERE ID = ?"), {out});
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{"Document V-1 has been deleted by another user. Editing is impossible"});
    EXPECT_TRUE(Locks().isEmpty());
}

// Leaving an edit asks "Do you want to save changes?": Cancel keeps the edit, Don't Save lets the
// lock go and moves on; closing asks the same.
TEST_P(InventoryDocWindowTest, LeavingAnEditAsksAboutItsChanges)
{
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
    window->btnPrevClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->CurrentId(), out);

    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnPrevClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(Locks().isEmpty());
    EXPECT_EQ(window->CurrentId(), production);

    window->Show();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(window->Editing());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    EXPECT_TRUE(window->Close());
    EXPECT_TRUE(Locks().isEmpty());
}

// The list leads the window while it browses: the row moved to is shown with what may be done with
// it; while a document is edited the window stays on it.
TEST_P(InventoryDocWindowTest, TheListLeadsTheWindowOnlyWhileItBrowses)
{
    TfrmInventoryOpen& list = window->List();
    // The list keeps its placement apart from the other document lists.
    EXPECT_EQ(QFileInfo(list.PlacementFile()).fileName(), QStringLiteral("forms2.ini"));
    list.ReadRows();
    ASSERT_TRUE(list.tblInventory->Locate(QStringLiteral("ID"), closed));
    list.FollowInEditor();
    EXPECT_EQ(window->CurrentId(), closed);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("S-1"));
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->btnPrev->isEnabled());

    Move(out);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    ASSERT_TRUE(list.tblInventory->Locate(QStringLiteral("ID"), production));
    list.FollowInEditor();
    EXPECT_EQ(window->CurrentId(), out);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DOCNO FROM memory.MINVENTORY")), QStringList{"V-1"});
    window->btnCancelClick();
}

// A new Out, an edited Out and a Delete whose n-th write fails: the books and the working copies stay
// as they were and the edit goes on under its lock; the next attempt writes once.
TEST_P(InventoryDocWindowTest, ASaveOrDeleteWhoseNthWriteFailsChangesNothing)
{
    const int account = Accounts();
    const auto untilDone = [&](const char* what, const std::function<void()>& run,
                               const std::function<bool()>& done) {
        // The checks fill empty split sums with 0 before anything is written.
        Db().Execute(
            QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET PROJECTSUM = COALESCE(PROJECTSUM, 0), "
                           "EXPENSESUM = COALESCE(EXPENSESUM, 0)"));
        const QStringList books = Books();
        const QStringList working = Working();
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(testing::Message() << what << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            run();
            TDatabase::FailNthWriteForTests(0);
            if (done())
                break;
            ASSERT_LT(n, 200);
            EXPECT_EQ(Books().join(QLatin1Char('\n')).toStdString(),
                      books.join(QLatin1Char('\n')).toStdString());
            EXPECT_EQ(Working().join(QLatin1Char('\n')).toStdString(),
                      working.join(QLatin1Char('\n')).toStdString());
            EXPECT_FALSE(messages.isEmpty());
            messages.clear();
        }
        EXPECT_GT(n, 3) << what;
        EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    };

    NewOut();
    untilDone(
        "new", [&] { window->btnSaveClick(); }, [&] { return !window->Editing(); });
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES")),
              QStringList{"7|17.5"});

    EditOut(account);
    EXPECT_EQ(Locks(), QStringList{QStringLiteral("INV|%1|Mari").arg(out)});
    untilDone(
        "edited",
        [&] {
            window->btnSaveClick();
            if (window->Editing()) {
                EXPECT_TRUE(window->State.SaveFailed);
                EXPECT_EQ(Locks(), QStringList{QStringLiteral("INV|%1|Mari").arg(out)});
            }
        },
        [&] { return !window->Editing(); });
    // The incomplete line's 2 units at 2.5 went out once.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES")),
              QStringList{"5|12.5"});

    untilDone(
        "deleted",
        [&] {
            TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
            window->btnDeleteClick();
        },
        [&] {
            return RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ID = ?"), {out}) ==
                   QStringList{"0"};
        });
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES")),
              QStringList{"9|25.5"});
}

// A second workstation: the number it took meanwhile is not taken again, a lock it took over refuses
// the save, and its lock refuses a delete for 45 seconds.
TEST_P(InventoryDocWindowTest, AnotherWorkstationsNumberAndLockAreRespected)
{
    const int account = Accounts();
    TDatabase other;
    session.Connect(other);
    SetUserSetting(Db(), QStringLiteral("stockout-nr"), QStringLiteral("5"));
    NewOut();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("5"));
    // The other workstation stores an Out under 5 meanwhile.
    SetUserSetting(other, QStringLiteral("stockout-nr"), QStringLiteral("6"));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << Said().toStdString();
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("6"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("stockout-nr")), QStringLiteral("7"));

    EditOut(account);
    other.Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'Jaan'"));
    const QStringList books = Books();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventorySaveText::LockLost)});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Books(), books);
    other.Execute(QStringLiteral("DELETE FROM INUSE"));
    window->btnCancelClick();
    messages.clear();

    TDocumentLock jaan(QLatin1String(LockKind::Inventory), &other);
    jaan.Locks.Clock = [] { return InventoryWindowUtc(0); };
    ASSERT_TRUE(jaan.Lock(out, QStringLiteral("Jaan")));
    Move(out);
    clock = 30;
    window->btnDeleteClick();
    EXPECT_EQ(messages, QStringList{"Another user (Jaan) is currently editing selected document. Deletion is "
                                    "impossible"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ID = ?"), {out}),
              QStringList{"1"});
    messages.clear();
    clock = 50;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM INVENTORY WHERE ID = ?"), {out}),
              QStringList{"0"});
    EXPECT_TRUE(Locks().isEmpty());
}

// P and C hand the split dialog the line's amount as an Out line allocates it (-4.00 to projects,
// 4.00 to cost centres); the split's total becomes the line's sum, and the save stores the split
// linked to the line's entry. A split that no longer matches its line refuses the save and opens.
TEST_P(InventoryDocWindowTest, SplitButtonsOpenTheLinesSplitAndTheSaveStoresIt)
{
    const int account = Accounts();
    EditOut(account);
    ASSERT_TRUE(window->tblMInventoryDetails->Locate(QStringLiteral("HIDENLINENO"), 2));
    const int line = window->CurrentLineId();
    window->SplitLineClick(true);
    EXPECT_EQ(messages, QStringList{"No projects found"});
    messages.clear();
    for (const char* table : {"PROJECTS", "EXPENSES"})
        Db().Execute(QStringLiteral("INSERT INTO %1 (CODE, NAME, ISACTIVE) VALUES ('A', 'A', ?)")
                         .arg(QLatin1String(table)),
                     {true});
    const auto amountShown = [](TForm& form) {
        return static_cast<TfrmProjects&>(form)
            .edtAmount->text()
            .remove(QLatin1Char(' '))
            .replace(QLatin1Char(','), QLatin1Char('.'));
    };
    QString shown;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        shown = amountShown(form);
        return int(mrCancel);
    }));
    window->cxItems->ColumnByName(QStringLiteral("cxItemsExpensesButton"))->OnButtonClick(nullptr);
    EXPECT_EQ(shown, QStringLiteral("4.00"));
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& dialog = static_cast<TfrmProjects&>(form);
        shown = amountShown(form);
        dialog.RecalcRow(TAllocationColumn::Percent, 100);
        dialog.btnOKiCalcClick();
        return int(mrOk);
    }));
    window->cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton"))->OnButtonClick(nullptr);
    EXPECT_EQ(shown, QStringLiteral("-4.00"));
    EXPECT_EQ(
        RowsAsText(
            Db(),
            QStringLiteral(
                "SELECT PROJECTSUM, COALESCE(EXPENSESUM, 0) FROM memory.MINVENTORYDETAILS WHERE ID = ?"),
            {line}),
        QStringList{"-4|0"});

    // The line's amount changed under its split: refused, and the split opens again.
    window->Show();
    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET PRICE = 5, LSUM = 5 WHERE ID = ?"),
                 {line});
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        shown = amountShown(form);
        return int(mrCancel);
    }));
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventorySaveText::ProjectTotal)});
    EXPECT_EQ(shown, QStringLiteral("-5.00"));
    EXPECT_TRUE(window->Editing());
    messages.clear();

    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET PRICE = 4, LSUM = 4 WHERE ID = ?"),
                 {line});
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << Said().toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT P.SUMMA, P.DOCUMENTID, E.DEBIT FROM SPROJECTS P JOIN "
                                              "ENTRIES E ON E.FIRSTID = P.ENTRYID WHERE P.MODULEID = 5")),
              QStringList{QStringLiteral("-4|%1|13").arg(out)});
    EXPECT_TRUE(RowsAsText(Db(), QStringLiteral("SELECT * FROM SEXPENSES")).isEmpty());
}

// The production cost: the stored first line takes the materials' cost (-20 and -10 for 2 units: 30,
// 15 each); on an Out it does nothing. The transaction button finds no transaction before the save;
// "Save As PDF" saves the edit first and writes the transaction named after its caption.
TEST_P(InventoryDocWindowTest, ProductionCostAndTheTransactionPrintout)
{
    const int account = Accounts();
    Move(production);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    window->btnInsertNewRowClick();
    window->btnInsertNewRowClick();
    for (const auto& [position, quantity, price] :
         {std::tuple{1, 2, 5}, std::tuple{2, -2, 10}, std::tuple{3, -1, 10}})
        Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET QUANTITY = ?, PRICE = ?, LSUM = ? "
                                    "WHERE HIDENLINENO = ?"),
                     {quantity, price, quantity * price, position});
    window->btnArvutaTootmineClick();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT HIDENLINENO, QUANTITY, PRICE, LSUM FROM "
                                              "memory.MINVENTORYDETAILS ORDER BY HIDENLINENO")),
              (QStringList{"1|2|15|30", "2|-2|10|-20", "3|-1|10|-10"}));
    window->btnCancelClick();

    Move(out);
    window->btnBatchClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventorySaveText::NoTransaction)});
    messages.clear();
    EditOut(account);
    const QString sum =
        RowsAsText(Db(), QStringLiteral("SELECT SUM(LSUM) FROM memory.MINVENTORYDETAILS")).join(QString());
    window->btnArvutaTootmineClick();
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT SUM(LSUM) FROM memory.MINVENTORYDETAILS")).join(QString()),
        sum);
    QTemporaryDir folder;
    window->FilesFolder = folder.path();
    TDesktopOpenRecorder opened;
    window->dxBarButton5->trigger();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_FALSE(window->Editing());
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList{window->btnBatch->text() + QStringLiteral(".pdf")});
    EXPECT_EQ(opened.Targets().size(), 1);
    const QString text = PdfFileText(QDir(folder.path()).filePath(files.front()));
    EXPECT_TRUE(text.contains(QStringLiteral("General Ledger Transaction"))) << text.toStdString();
}

// Quantities typed into a line, as the line rules take them: kept to 3 decimals on Out and
// Production (ties to even), as typed on In; a text that is no number, or past the limit, becomes 0
// (1 on a production document's first line); refusals keep the line as it was and say why.
TEST_P(InventoryDocWindowTest, TypedQuantitiesFollowTheLineRules)
{
    struct Case {
        int DocumentType;
        const char* Typed;
        const char* Quantity; // as the line holds it afterwards
        const char* Refusal;
    };
    const Case cases[] = {
        {InventoryType::Out, "2.0625", "2.062", nullptr},
        {InventoryType::Out, "2.1875", "2.188", nullptr},
        {InventoryType::Out, "2.0004", "2", nullptr},
        {InventoryType::Out, "abc", "1", "Line 1, Quantity: \"abc\" is not a number"},
        {InventoryType::In, "1,2,3.4.5", "1", "Line 1, Quantity: \"1,2,3.4.5\" is not a number"},
        {InventoryType::In, "2.0625", "2.062", nullptr},
        {InventoryType::In, "100000000", "1e+08", nullptr},
        {InventoryType::In, "100000000.001", "0", nullptr},
        {InventoryType::In, "-1", "1", InventoryText::NegativeQuantity},
        {InventoryType::Production, "0", "1", nullptr},
        {InventoryType::Production, "abc", "1", "Line 1, Quantity: \"abc\" is not a number"},
        {InventoryType::Production, "-1", "1", InventoryText::FirstProductionLine},
    };
    Accounts();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.DocumentType << " " << c.Typed);
        NewOfType(c.DocumentType, average);
        EXPECT_EQ(Type(0, "cxItemsQUANTITY", QLatin1String(c.Typed)), c.Refusal == nullptr);
        EXPECT_EQ(WorkingLines("QUANTITY"), QStringList{QLatin1String(c.Quantity)});
        EXPECT_EQ(messages, c.Refusal ? QStringList{QLatin1String(c.Refusal)} : QStringList{});
        messages.clear();
        window->btnCancelClick();
    }
}

// Prices and amounts typed: the amount is quantity x price to the cent (3 x 0.335 = 1.01); a negative
// price becomes 0; an Out line's price is its cost and refuses a typed one; a stock item on an Out line
// takes its cost account, on a Beginning Balance its stock account, and a service on an In its cost.
TEST_P(InventoryDocWindowTest, TypedPricesAmountsAndTheChosenItemsAccount)
{
    const int stock = Accounts();
    const int cost = Insert(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('KU', 'Cost', 2, 0)"));
    Db().Execute(QStringLiteral("UPDATE ARTICLES SET COSTACCOUNTID = ?"), {cost});
    const int service =
        Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, COSTACCOUNTID, "
                              "LOSSACCOUNTID, LASTPURCHASEPRICE) VALUES ('SRV', 'Fitting', 2, -1, ?, ?, 7)"),
               {cost, stock});

    // The In list offers no service: one reaches an In line from the quick-add card.
    NewOfType(InventoryType::In);
    window->PutItem(service);
    EXPECT_EQ(WorkingLines("ACCOUNTID, PRICE, LSUM, DESCRIPTION"),
              QStringList{QStringLiteral("%1|7|7|Fitting").arg(stock)});
    EXPECT_TRUE(window->CanChangePrice());
    ASSERT_TRUE(Type(0, "cxItemsQUANTITY", QStringLiteral("3")));
    ASSERT_TRUE(Type(0, "cxItemsPRICE", QStringLiteral("0.335")));
    EXPECT_EQ(WorkingLines("QUANTITY, PRICE, LSUM"), QStringList{"3|0.335|1.01"});
    // Text that is no number is refused naming the line and the field; the line keeps its price.
    EXPECT_FALSE(Type(0, "cxItemsPRICE", QStringLiteral("0,3x")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 1, Price: \"0,3x\" is not a number")});
    EXPECT_EQ(WorkingLines("QUANTITY, PRICE, LSUM"), QStringList{"3|0.335|1.01"});
    messages.clear();
    EXPECT_EQ(window->cxItems->DisplayText(0, Column("cxItemsARTICLETYPEID")), QStringLiteral("S"));
    ASSERT_TRUE(Type(0, "cxItemsPRICE", QStringLiteral("-5")));
    EXPECT_EQ(WorkingLines("PRICE, LSUM"), QStringList{"0|0"});
    window->btnCancelClick();

    for (const auto& [type, account] :
         {std::tuple{InventoryType::Out, cost}, std::tuple{InventoryType::BeginningBalance, stock}}) {
        SCOPED_TRACE(type);
        NewOfType(type, average);
        EXPECT_EQ(WorkingLines("ACCOUNTID"), QStringList{QString::number(account)});
        window->btnCancelClick();
    }
    NewOfType(InventoryType::Out, average);
    EXPECT_FALSE(window->CanChangePrice());
    EXPECT_FALSE(Type(0, "cxItemsPRICE", QStringLiteral("9")));
    EXPECT_EQ(messages, QStringList{QLatin1String(InventoryText::PriceFixed)});
    EXPECT_EQ(WorkingLines("PRICE, LSUM"), QStringList{"2.5|2.5"});
    messages.clear();

    // An item without a costing method is refused: the line is left without item.
    const int noMethod = Insert(QStringLiteral(
        "INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, COSTACCOUNTID) VALUES ('NM', 'Nut', 1, 0, 5)"));
    ASSERT_TRUE(Choose(0, noMethod));
    EXPECT_EQ(messages, QStringList{QLatin1String(InventoryText::NoMethod)});
    EXPECT_EQ(WorkingLines("ARTICLEID"), QStringList{"1"});
    window->btnCancelClick();
}

// The item cell as a user fills it on an In document, the item list closed beforehand: F4 opens the
// list, the code typed (in either case) and Enter put the item's name, unit, price and cost account on
// the line; on the next line a typed code the list does not offer (a service, or no item at all) is
// told and leaves the line without item, and the list opened by a click takes a code and Tab; the
// save stores the two items chosen.
TEST_P(InventoryDocWindowTest, TheItemCellTakesTheCodeTypedIntoIt)
{
    const int stock = Accounts();
    const int cost = Insert(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('KU', 'Cost', 2, 0)"));
    const int wood = Insert(
        QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                       "LOSSACCOUNTID, LASTPURCHASEPRICE) VALUES ('PUIT', 'Wood', 'm', 1, 2, ?, ?, 4)"),
        {cost, stock});
    Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, COSTACCOUNTID, LOSSACCOUNTID) "
                          "VALUES ('SRV', 'Fitting', 2, -1, ?, ?)"),
           {cost, stock});
    window->show();
    Move(out);
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    window->tmrToAvoidDoubleClick->SetEnabled(false);
    window->lstTypeChange(window->lstType->findData(InventoryType::In));
    session.Data()->tblArticles->Close();
    TGridColumn* item = Column("cxItemsARTICLEID");
    const TGridKeys keys(window->cxItems);
    const auto line = [this](int row) {
        return WorkingLines("ARTICLEID, DESCRIPTION, PRICE, ACCOUNTID").value(row) + QLatin1Char('|') +
               window->cxItems->DisplayText(row, Column("cxItemsUNIT"));
    };

    keys.Focus(0, item);
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("puit"));
    keys.Press(Qt::Key_Return);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(line(0), QStringLiteral("%1|Wood|4|%2|m").arg(wood).arg(cost));
    EXPECT_EQ(window->cxItems->DisplayText(0, item), QStringLiteral("PUIT"));

    window->btnInsertNewRowClick();
    ASSERT_EQ(window->cxItems->FocusedRow(), 1);
    const QString empty = line(1);
    for (const char* code : {"SRV", "NOSUCH"}) {
        SCOPED_TRACE(code);
        keys.Focus(1, item);
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        keys.Type(QLatin1String(code)); // the first key opens the list
        ASSERT_TRUE(keys.ListDown());
        keys.Press(Qt::Key_Tab);
        EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
                  QStringLiteral("There is no entry with the code %1").arg(QLatin1String(code)));
        EXPECT_TRUE(keys.ListDown());
        keys.Press(Qt::Key_Escape);
        window->cxItems->PostEditor();
        EXPECT_EQ(line(1), empty);
    }
    keys.Focus(1, item);
    keys.ClickCell(1, item);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("AVG"));
    keys.Press(Qt::Key_Tab);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(line(1), QStringLiteral("%1|Bolt|0|%2|").arg(average).arg(stock));
    EXPECT_NE(window->cxItems->FocusedColumn(), item);
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT HIDENLINENO, ARTICLEID, DESCRIPTION, ACCOUNTID FROM "
                                        "INVENTORYDETAILS WHERE INVENTORYID = ? ORDER BY HIDENLINENO"),
                         {window->CurrentId()}),
              (QStringList{QStringLiteral("1|%1|Wood|%2").arg(wood).arg(cost),
                           QStringLiteral("2|%1|Bolt|%2").arg(average).arg(stock)}));
}

// A new document entered by keys as a user enters it: the first Item cell has the focus and takes the
// typed code at once; Tab and Enter pass over the cells that only show (the unit, the amount) and leave
// the line after the price for a new one; F4 opens the list on the line's item. Print and Preview wait
// for the saved document, and New after New keeps the window's size.
TEST_P(InventoryDocWindowTest, ANewDocumentIsWalkedByTabAndEnterAsAUserDoes)
{
    const int stock = Accounts();
    const int wood = Insert(
        QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                       "LOSSACCOUNTID, LASTPURCHASEPRICE) VALUES ('PUIT', 'Wood', 'm', 1, 2, ?, ?, 4)"),
        {stock, stock});
    window->show();
    window->activateWindow();
    Move(out);
    const QSize size = window->size();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    window->tmrToAvoidDoubleClick->SetEnabled(false);
    window->lstTypeChange(window->lstType->findData(InventoryType::In));
    EXPECT_FALSE(window->btnPrintMain->isEnabled());
    EXPECT_FALSE(window->btnPreview->isEnabled());
    EXPECT_EQ(window->size(), size);

    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    // The highlighted first cell has the focus and takes the keys typed, without a click.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), grid->View());
    ASSERT_EQ(grid->FocusedColumn(), Column("cxItemsARTICLEID"));
    keys.Type(QStringLiteral("PUIT"));
    ASSERT_TRUE(keys.ListDown());
    keys.Press(Qt::Key_Tab);
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsDESCRIPTION"));
    keys.Press(Qt::Key_Tab);                                     // the description kept
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsQUANTITY")); // not the unit
    keys.Type(QStringLiteral("2"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsPRICE"));
    keys.Type(QStringLiteral("3.5"));
    keys.Press(Qt::Key_Tab); // past the amount: a new line
    EXPECT_EQ(grid->FocusedRow(), 1);
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsARTICLEID"));
    EXPECT_EQ(WorkingLines(),
              (QStringList{QStringLiteral("1|%1|2|3.5|7").arg(wood), QStringLiteral("2|1|1|0|0")}));
    // The second line's item by keys, then Enter walks it the same way.
    keys.Type(QStringLiteral("AVG"));
    keys.Press(Qt::Key_Return); // taken
    EXPECT_FALSE(keys.ListDown());
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsDESCRIPTION"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsQUANTITY"));
    keys.Type(QStringLiteral("4"));
    keys.Press(Qt::Key_Return);
    keys.Type(QStringLiteral("2"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(grid->FocusedRow(), 2);
    EXPECT_EQ(WorkingLines().value(1), QStringLiteral("2|%1|4|2|8").arg(average));

    // F4 on the first line opens the list on its item.
    keys.Focus(0, Column("cxItemsARTICLEID"));
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    TDBGrid* list = grid->LookupEditor()->ListGrid();
    EXPECT_EQ(list->DisplayText(list->FocusedRow(), list->ColumnByField(QStringLiteral("CODE"))).trimmed(),
              QStringLiteral("PUIT"));
    keys.Press(Qt::Key_Escape);
    keys.Press(Qt::Key_Escape);

    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    ASSERT_FALSE(window->Editing());
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("SELECT HIDENLINENO, ARTICLEID, QUANTITY, PRICE, LSUM FROM "
                                  "INVENTORYDETAILS WHERE INVENTORYID = ? ORDER BY HIDENLINENO"),
                   {window->CurrentId()}),
        (QStringList{QStringLiteral("1|%1|2|3.5|7").arg(wood), QStringLiteral("2|%1|4|2|8").arg(average)}));
    EXPECT_TRUE(window->btnPrintMain->isEnabled());
    EXPECT_TRUE(window->btnPreview->isEnabled());
    // The saved document shows its transaction; New again, and again after a cancel: the window keeps its
    // size throughout.
    EXPECT_FALSE(window->btnBatch->text().isEmpty());
    EXPECT_EQ(window->size(), size);
    for (int i = 0; i < 3; ++i) {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing());
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), size);
        window->btnCancelClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), size);
    }
}

// The line commands through the window: a line inserted in the middle, moved and deleted keeps the
// positions 1, 2, 3, ...; Delete asks first; the first line of a production document stays; a
// document holds 33 lines and the 34th is refused.
TEST_P(InventoryDocWindowTest, LineCommandsNumberTheLinesAndStopAt33)
{
    Accounts();
    Move(out);
    NewOfType(InventoryType::In, average);
    // Enter past the amount of the last line makes the next line; on another line it goes down.
    window->cxItems->SetFocusedColumn(Column("cxItemsLSUM"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Return, false));
    window->btnInsertNewRowClick();
    ASSERT_EQ(window->tblMInventoryDetails->RecordCount(), 3);
    window->cxItems->SetFocusedRow(0);
    window->cxItems->SetFocusedColumn(Column("cxItemsLSUM"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab, false));
    EXPECT_EQ(window->cxItems->FocusedRow(), 1);
    EXPECT_EQ(window->tblMInventoryDetails->RecordCount(), 3);
    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET DESCRIPTION = 'L' || HIDENLINENO"));
    const auto order = [this] {
        return WorkingLines("HIDENLINENO, COALESCE(DESCRIPTION, 'new')").join(QLatin1Char(' '));
    };
    ASSERT_TRUE(window->tblMInventoryDetails->Locate(QStringLiteral("HIDENLINENO"), 2));
    window->btnInsertNewRowClick();
    EXPECT_EQ(order(), QStringLiteral("1|L1 2|L2 3|new 4|L3"));
    window->btnUpClick();
    EXPECT_EQ(order(), QStringLiteral("1|L1 2|new 3|L2 4|L3"));
    window->btnDownClick();
    window->btnDownClick();
    EXPECT_EQ(order(), QStringLiteral("1|L1 2|L2 3|L3 4|new"));
    ASSERT_TRUE(window->tblMInventoryDetails->Locate(QStringLiteral("HIDENLINENO"), 2));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("1|L1 2|L2 3|L3 4|new"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("1|L1 2|L3 3|new"));

    while (window->tblMInventoryDetails->RecordCount() < 33)
        window->btnInsertNewRowClick();
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    window->btnInsertNewRowClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventoryText::LineLimit)});
    EXPECT_EQ(window->tblMInventoryDetails->RecordCount(), 33);
    messages.clear();
    window->btnCancelClick();

    Move(production);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_TRUE(window->btnUp->isHidden());
    EXPECT_TRUE(window->btnDown->isHidden());
    window->tblMInventoryDetails->First();
    window->btnDelRowClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InventoryText::FirstProductionDelete)});
    EXPECT_EQ(window->tblMInventoryDetails->RecordCount(), 1);
    window->btnCancelClick();
}

// A deleted line that was stored without a settled cost leaves the other such lines of its item
// priced again from the stock as it is: the document now issues 2 more units at the average 2.5.
TEST_P(InventoryDocWindowTest, DeletingAnIncompleteLineRepricesItsItem)
{
    Move(out);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET INVENTORYINCOMPLETE = 'X' "
                                "WHERE HIDENLINENO IN (2, 3)"));
    ASSERT_TRUE(window->tblMInventoryDetails->Locate(QStringLiteral("HIDENLINENO"), 2));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(WorkingLines("HIDENLINENO, PRICE, LSUM, INVENTORYINCOMPLETE"),
              (QStringList{"1|2.5|5|C", "2|2.5|2.5|-"}));
    EXPECT_FALSE(window->State.MemoryQueryFailed);
    window->btnCancelClick();
}

// The quick-add of an item on the lines: the list held closed after the card takes nothing, the new
// item fills the current line; the card may change the item's type only on a production material.
TEST_P(InventoryDocWindowTest, TheQuickAddedItemFillsTheCurrentLine)
{
    Accounts();
    Move(out);
    NewOfType(InventoryType::Out, average);
    window->btnInsertNewRowClick();
    EXPECT_FALSE(window->InventoryTypeChangeable());
    window->HoldItemDropDown();
    window->ApplyArticle();
    EXPECT_EQ(WorkingLines("ARTICLEID"), (QStringList{QString::number(average), "1"}));
    window->PutItem(average);
    EXPECT_EQ(WorkingLines("ARTICLEID, PRICE"),
              (QStringList{QStringLiteral("%1|2.5").arg(average), QStringLiteral("%1|2.5").arg(average)}));
    window->btnCancelClick();

    Move(production);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    window->tblMInventoryDetails->First();
    EXPECT_FALSE(window->InventoryTypeChangeable());
    window->btnInsertNewRowClick();
    EXPECT_TRUE(window->InventoryTypeChangeable());
    window->btnCancelClick();
    EXPECT_FALSE(window->InventoryTypeChangeable());
}

// The columns follow what the company keeps and the document's type: "P" and "C" with projects and
// cost centres, never on a production document; the list names the types.
TEST_P(InventoryDocWindowTest, ColumnsFollowTheCompanyAndTheType)
{
    const auto shown = [this](const char* name) { return Column(name)->Visible(); };
    window->ShowDimensionColumns();
    EXPECT_FALSE(shown("cxItemsProjectButton"));
    EXPECT_FALSE(shown("cxItemsExpensesButton"));
    Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ISACTIVE) VALUES ('A', 'A', 1)"));
    window->ShowDimensionColumns();
    EXPECT_TRUE(shown("cxItemsProjectButton"));
    EXPECT_FALSE(shown("cxItemsExpensesButton"));
    Move(production);
    EXPECT_FALSE(shown("cxItemsProjectButton"));
    EXPECT_EQ(window->cxItems->DisplayText(0, Column("cxItemsARTICLETYPEID")), QStringLiteral("Inv"));

    TfrmInventoryOpen& list = window->List();
    list.ReadRows();
    QStringList types;
    for (int row = 0; row < list.tblInventory->RecordCount(); ++row)
        types << list.Grid->DisplayText(row, list.Grid->ColumnByName(QStringLiteral("colType")));
    EXPECT_EQ(types, (QStringList{"In", "Production", "Out"}));
}

// The editor's keys: Ctrl+N starts a document while New is enabled; Ctrl+S saves and F10 saves and
// starts the next only while they are enabled, F10 not in the second after New.
TEST_P(InventoryDocWindowTest, TheEditorsKeys)
{
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return window->PreviewKey(&event);
    };
    const auto documents = [this] {
        return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INVENTORY")).toInt();
    };
    const auto typeOut = [this](const char* quantity) {
        window->lstTypeChange(window->lstType->findData(InventoryType::Out));
        ASSERT_TRUE(Choose(0, average));
        ASSERT_TRUE(Type(0, "cxItemsQUANTITY", QLatin1String(quantity)));
    };
    Accounts();
    Move(out);
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_F10));
    EXPECT_FALSE(window->Editing());

    ASSERT_TRUE(press(Qt::Key_N, Qt::ControlModifier));
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    EXPECT_FALSE(press(Qt::Key_N, Qt::ControlModifier)); // New is off while editing
    typeOut("3");
    press(Qt::Key_F10); // within the second after New
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(documents(), 3);
    window->tmrToAvoidDoubleClick->SetEnabled(false); // the second has passed
    EXPECT_TRUE(press(Qt::Key_F10));
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_EQ(documents(), 4);
    ASSERT_TRUE(window->Editing()); // the next one begun
    window->tmrToAvoidDoubleClick->SetEnabled(false);
    typeOut("2");
    EXPECT_TRUE(press(Qt::Key_S, Qt::ControlModifier));
    EXPECT_TRUE(messages.isEmpty()) << Said().toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(documents(), 5);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY FROM ARTICLES WHERE ID = ?"), {average}),
              QStringList{"5"});
}

// The list's spreadsheet: a real workbook of every row under the shown columns' captions (in the
// list's order), the type by its name and the department by its code, as the list shows them; then
// opened.
TEST_P(InventoryDocWindowTest, TheListsSpreadsheetShowsTypesAndDepartmentsByName)
{
    const int division =
        Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('TLN', 'Tallinn')"));
    Db().Execute(QStringLiteral("UPDATE INVENTORY SET DIVISIONID = ? WHERE ID = ?"), {division, out});
    TfrmInventoryOpen& list = window->List();
    list.Show();
    list.ReadRows();
    const QString target = QDir(session.Data()->PrivateFolder).filePath(QStringLiteral("inventory.xlsx"));
    TDesktopOpenRecorder opened;
    TModalHub::QueueAnswer(TModalAnswer::WithText(target));
    list.btnExcelClick();
    EXPECT_EQ(opened.Targets(), QStringList{target});
    const QMap<QString, QString> cells = XlsxSheetCells(target);
    QStringList rows;
    for (int row = 1; row <= 4; ++row) {
        QStringList texts;
        for (const char column : {'B', 'C', 'D', 'E', 'F'})
            texts << cells.value(QLatin1Char(column) + QString::number(row));
        rows << texts.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{"Type|Doc. No.|Notes|Department|Transaction", "In|S-1|||L S-1",
                                 "Production|P-1|||L P-1", "Out|V-1||TLN|L V-1"}));
    EXPECT_FALSE(cells.contains(QStringLiteral("A5")));
}

} // namespace

// A document longer than a screenful of rows (150 lines, as an older version could store them) shows
// every line, is saved whole and opens whole again for the next edit, whose save keeps all 150.
TEST_P(InventoryDocWindowTest, ADocumentOf150LinesShowsSavesAndReopensWhole)
{
    const int account = Accounts();
    Move(out);
    NewOfType(InventoryType::In, average);
    for (int position = 2; position <= 150; ++position)
        AppendInventoryWorkingLine(Db(), position);
    Db().Execute(QStringLiteral("UPDATE memory.MINVENTORYDETAILS SET ARTICLEID = ?, DESCRIPTION = 'Bolt', "
                                "QUANTITY = 1, PRICE = HIDENLINENO, LSUM = HIDENLINENO, ACCOUNTID = ?, "
                                "ARTICLETYPEID = 1"),
                 {average, account});
    window->tblMInventoryDetails->Refresh();
    EXPECT_EQ(window->cxItems->Model()->rowCount(), 150);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << Said().toStdString();
    const int document = window->CurrentId();
    const auto stored = [this, document] {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT COUNT(*), SUM(LSUM), MAX(HIDENLINENO) FROM INVENTORYDETAILS "
                                         "WHERE INVENTORYID = ?"),
                          {document});
    };
    EXPECT_EQ(stored(), QStringList{"150|11325|150"});
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT COUNT(*), SUM(QUANTITY) FROM ARTICLES_IN WHERE "
                                        "DOCUMENTID = ?"),
                         {document}),
              QStringList{"150|150"});
    EXPECT_EQ(window->cxItems->Model()->rowCount(), 150);
    EXPECT_EQ(window->cxItems->RowValue(149, QStringLiteral("PRICE")).toDouble(), 150);

    Move(out);
    Move(document);
    EXPECT_EQ(window->cxItems->Model()->rowCount(), 150);
    // The last line shows as the first does, scrolled to.
    window->cxItems->SetFocusedRow(149);
    EXPECT_EQ(window->cxItems->DisplayText(149, Column("cxItemsARTICLEID")), QStringLiteral("AVG"));
    EXPECT_EQ(window->cxItems->RowValue(149, QStringLiteral("HIDENLINENO")).toInt(), 150);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << Said().toStdString();
    EXPECT_EQ(window->tblMInventoryDetails->RecordCount(), 150);
    EXPECT_EQ(window->cxItems->Model()->rowCount(), 150);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*), SUM(LSUM) FROM memory.MINVENTORYDETAILS")),
              QStringList{"150|11325"});
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << Said().toStdString();
    EXPECT_EQ(stored(), QStringList{"150|11325|150"});
    EXPECT_EQ(window->cxItems->Model()->rowCount(), 150);
    // The item's figures are its moves: 10 at 25 to start, 3 units worth 13 issued by the Out.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT STOCKQUANTITY, STOCKTOTAL FROM ARTICLES WHERE ID = ?"),
                         {average}),
              QStringList{"160|11350"});
}
