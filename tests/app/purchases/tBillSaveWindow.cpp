// Save and Delete in the bill window, on both engines, through their handlers: a new bill saved and
// shown, a refusal that keeps the edit with SaveFailed set, a save failing at each write that keeps
// the edit until the next Save stores it once, an edit saved under its lock, Delete asked, refused
// under a live lock and done, and the keys of Save and Save + Add New.

#include "app/fUserLogin.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fBillOpen.h"
#include "documents/purchases/uBillSave.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/purchases/tPurchaseAccounts.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tPanelNumbers.h"
#include "tests/support/tRows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace {

const TDateTime BillSaveWindowToday = EncodeDate(2014, 9, 15);

QDateTime BillSaveWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 9, 15), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

class BillSaveWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(BillSaveWindowToday + 0.5);
        TDatabase& db = Db();
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 1)"));
        const TPurchaseAccounts accounts = AddPurchaseAccounts(db);
        expense = accounts.Expense;
        vat = accounts.Vat;
        // Article 1 is the reserved "no article": an empty register numbers the first article 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k)
            service = Insert(QStringLiteral(
                "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        window = std::make_unique<TfrmBill>();
        window->Lock->Locks.Clock = [this] { return BillSaveWindowUtc(clock); };
        window->Show();
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        window.reset();
        login.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // The working copy as the editors would leave it: the vendor, the number and one line of
    // 100 + 20 VAT.
    void FillWorking(const QString& nr = QStringLiteral("K-1"), int article = 0)
    {
        if (article == 0)
            article = service;
        Db().Execute(QStringLiteral("UPDATE memory.MBILLS SET PARTNERID = ?, BILLNR = ?, TAXSUM = 20"),
                     {vendor, nr});
        Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ARTICLEID = ?, DESCRIPTION = 'Paper', "
                                    "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                    "ARTICLETYPEID = 2, TAXID = ?"),
                     {article, expense, vat});
        for (TMemTable* table : {window->tblMBills, window->tblMBillDetails, window->tblMemPaid})
            table->Refresh();
    }
    void New(const QString& nr = QStringLiteral("K-1"))
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        window->tmrToAvoidDoubleClick->Fire();
        FillWorking(nr);
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    QStringList Books()
    {
        QStringList out;
        for (const char* table : {"BILLS", "BILLDETAILS", "PAID", "INUSE", "BATCHES", "ENTRIES"})
            out << RowsAsText(Db(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        return out;
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBill> window;
    int clock = 0;
    int vendor = 0, expense = 0, service = 0, vat = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillSaveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillSaveWindowTest, ANewBillIsSavedAndShownAndARefusalKeepsTheEdit)
{
    New();
    // A line with text and no article refuses; the edit stays as it was.
    FillWorking(QStringLiteral("K-1"), 1);
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(BillSaveText::NoArticle)});
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.SaveFailed);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_EQ(Count("BILLS"), 0);
    messages.clear();

    // An amount no document holds: refused naming the line and the field, nothing stored.
    FillWorking();
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET LSUM = 1e12, LTAXSUM = 1.2e12"));
    window->tblMBillDetails->Refresh();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 1, Amount: ") +
                                    QLatin1String(JournalSaveText::AmountTooLarge)});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("BILLS"), 0);
    messages.clear();

    FillWorking();
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_FALSE(window->State.SaveFailed);
    EXPECT_FALSE(window->State.NewDocument);
    ASSERT_EQ(Count("BILLS"), 1);
    const int id = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM BILLS")).toInt();
    EXPECT_EQ(window->CurrentId(), id);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("K-1"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TOTALSUM, PAID FROM PAID WHERE BILLID = ?"), {id}),
              QStringList{QStringLiteral("120|0")});
    for (QToolButton* b : {window->btnEdit, window->btnDelete, window->btnNew, window->btnBatch})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {window->btnSave, window->btnCancel})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(window->List().PlaceOf(id).Count, 1);
    EXPECT_FALSE(frmBillOpen->SuppressSync);

    // Edit under the lock, then Save: the lock goes, the bill stays one.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Count("INUSE"), 1);
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("INUSE"), 0);
    EXPECT_EQ(Count("BILLS"), 1);
}

TEST_P(BillSaveWindowTest, ASaveFailingAtEachWriteKeepsTheEditUntilTheNextSaveStoresItOnce)
{
    New();
    const QStringList before = Books();
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (!window->Editing())
            break;
        ASSERT_LT(n, 80);
        EXPECT_EQ(Books(), before) << "write " << n;
        EXPECT_TRUE(window->State.SaveFailed) << "write " << n;
        messages.clear();
    }
    EXPECT_GT(n, 3);
    EXPECT_EQ(Count("BILLS"), 1);
    EXPECT_EQ(Count("BILLDETAILS"), 1);
    EXPECT_EQ(Count("PAID"), 1);
}

TEST_P(BillSaveWindowTest, DeleteAsksIsRefusedUnderALiveLockAndRemovesTheBill)
{
    New();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    const int id = window->CurrentId();

    // Another user's lock refreshed 44 seconds ago holds it.
    Db().Execute(QStringLiteral(
                     "INSERT INTO INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) VALUES ('BILLS', ?, 'Jaan', ?)"),
                 {id, TEditLocks::StoredTime(BillSaveWindowToday + EncodeTime(9, 59, 16, 0))});
    window->btnDeleteClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral(
                  "Another user (Jaan) is currently editing selected document. Deletion is impossible")});
    EXPECT_EQ(Count("BILLS"), 1);
    messages.clear();

    // Abandoned at 45 seconds; Cancel keeps the bill shown.
    clock = 1;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count("BILLS"), 1);
    EXPECT_EQ(window->CurrentId(), id);

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    for (const char* table : {"BILLS", "BILLDETAILS", "PAID", "INUSE", "ENTRIES"})
        EXPECT_EQ(Count(table), 0) << table;
    // The last bill gone: the window is empty.
    EXPECT_FALSE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_TRUE(window->btnBatch->text().isEmpty()) << window->btnBatch->text().toStdString();
    EXPECT_EQ(TModalHub::ShownTexts().size(), 2);
}

// A stock line on a bill with a project of its own: saved, then the warning.
TEST_P(BillSaveWindowTest, AStockLineUnderAHeaderProjectIsSavedAndWarnedOf)
{
    const int stock =
        Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, LOSSACCOUNTID) "
                              "VALUES ('ST', 'Stock', 'pc', 1, 2, ?)"),
               {expense});
    New();
    Db().Execute(QStringLiteral("UPDATE memory.MBILLS SET PROJECTID = 5"));
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ARTICLEID = ?, ARTICLETYPEID = 1"), {stock});
    for (TMemTable* table : {window->tblMBills, window->tblMBillDetails})
        table->Refresh();
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("BILLS"), 1);
    EXPECT_EQ(messages, QStringList{QLatin1String(BillSaveText::StockProject)});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT STOCKQUANTITY FROM ARTICLES WHERE ID = ?"), {stock})
                  .toInt(),
              1);
}

// Ctrl+S saves; F10 is Save + Add New: the bill stored, a new one started.
TEST_P(BillSaveWindowTest, CtrlSSavesAndF10SavesAndStartsANewBill)
{
    New();
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(window->PreviewKey(&ctrlS));
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("BILLS"), 1);
    // Outside editing F10 offers nothing.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    EXPECT_FALSE(window->PreviewKey(&f10));

    New(QStringLiteral("K-2"));
    EXPECT_TRUE(window->PreviewKey(&f10));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count("BILLS"), 2);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.NewDocument);
}

} // namespace

// A cost-object split that no longer adds up to its line refuses the save and opens on that line.
TEST_P(BillSaveWindowTest, ASplitThatDoesNotAddUpRefusesAndOpensItsDialog)
{
    Insert(QStringLiteral("INSERT INTO EXPENSES (CODE, NAME) VALUES ('K1', 'Office')"));
    New();
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET EXPENSESUM = 60"));
    window->tblMBillDetails->Refresh();
    QString opened;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        opened = form.objectName();
        return int(mrCancel);
    }));
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(BillSaveText::CostTotal)});
    EXPECT_EQ(opened, QStringLiteral("frmProjects"));
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("BILLS"), 0);
}

// A second workstation takes the bill's edit lock over while it is edited here: Save is refused, the
// edit stays and the stored bill is as it was.
TEST_P(BillSaveWindowTest, ASecondWorkstationTakingTheLockOverRefusesTheSave)
{
    New();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    const auto stored = [this] {
        QStringList out;
        for (const char* table : {"BILLS", "BILLDETAILS", "PAID", "BATCHES", "ENTRIES"})
            out << RowsAsText(Db(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        return out;
    };
    const QStringList before = stored();
    // A change the refused save must not write.
    Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET PRICE = 90, LSUM = 90, LTAXSUM = 108"));
    window->tblMBillDetails->Refresh();
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'Jaan'"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(BillSaveText::LockLost)});
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.SaveFailed);
    EXPECT_EQ(stored(), before);
    other.Close();
}

// The item cell as a user fills it: a click on the cell opens the list (read from the item table
// even when that was never opened), the code typed picks the item, Enter applies it to the line.
TEST_P(BillSaveWindowTest, TheItemCellTakesATypedCode)
{
    session.Data()->tblArticles->Close();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    window->tmrToAvoidDoubleClick->Fire();
    TDBGrid* grid = window->cxItems;
    TGridColumn* item = grid->ColumnByName(QStringLiteral("cxItemsARTICLEID"));
    const TGridKeys keys(grid);
    keys.Focus(0, item);
    keys.ClickCell(0, item);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("SV"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ARTICLEID, DESCRIPTION FROM memory.MBILLDETAILS")),
              QStringList{QStringLiteral("%1|Service").arg(service)});
    EXPECT_EQ(grid->DisplayText(0, item), QStringLiteral("SV"));
}

// The panel's numbers typed as a user types them and left: a number in either separator is taken and
// blank text empties the field; text that is no number, or may mean two, is refused naming the field
// and stays in its editor while the field keeps its value. Save refuses while it stays, storing
// nothing, and stores the mended value.
TEST_P(BillSaveWindowTest, PanelNumbersRefuseTextThatIsNoNumberAndSaveOnlyMendedOnes)
{
    const auto leave = LeavePanelNumber;
    // The rate of a bill in another currency: refused text stays and Save refuses while it does.
    New();
    const int other = Insert(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('XYZ', 'Other')"));
    Db().Execute(QStringLiteral("UPDATE memory.MBILLS SET CURRENCYID = ?, CURRENCYRATE = 2"), {other});
    window->tblMBills->Refresh();
    window->edtRate->setEnabled(true);
    window->edtRate->setReadOnly(false);
    messages.clear();
    leave(window->edtRate, QStringLiteral("2,5x"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Rate: \"2,5x\" is not a number")});
    EXPECT_DOUBLE_EQ(window->tblMBills->FieldByName(QStringLiteral("CURRENCYRATE"))->AsFloat(), 2);
    messages.clear();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Rate: \"2,5x\" is not a number")});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("BILLS"), 0);
    window->btnCancelClick();
    ASSERT_FALSE(window->Editing());

    New();
    ExpectPanelNumbers(window->tblMBills,
                       {{"CASHPAYMENT", window->edtPaidCash, "Immediate Payment"},
                        {"FINE", window->edtFine, "Interest %"},
                        {"TAXSUM", window->edtTax, "VAT Total"},
                        {"ROUNDSUM", window->edtRound, "Rounding"}},
                       {{"12,5", 12.5, false},
                        {"0.25", 0.25, false},
                        {"abc", 0.25, true},
                        {"1.2.3", 0.25, true},
                        {"0,05x", 0.25, true},
                        {"", 0, false}},
                       messages);

    // The VAT total the line carries and the rest of the panel as typed before the save.
    for (const auto& [editor, typed] : {std::pair{window->edtTax, "20"}, std::pair{window->edtPaidCash, "0"},
                                        std::pair{window->edtRound, "0"}})
        leave(editor, QLatin1String(typed));

    leave(window->edtFine, QStringLiteral("0,05x"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Interest %: \"0,05x\" is not a number")});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->edtFine->text(), QStringLiteral("0,05x"));
    EXPECT_EQ(Count("BILLS"), 0);
    leave(window->edtFine, QStringLiteral("0,05"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT FINE, TAXSUM FROM BILLS")), QStringList{"0.05|20"});
}
