/*
 * Google Test cases that drive the chart of accounts window, its account card, the default
 * accounts window and the code dialog through their own click handlers, on a company made afresh
 * for each test. AccountsTableBase opens the company, the session data and the list window, and
 * closes them again. Dialog answers wait in the TModalHub queue, so they must be queued before the
 * click that raises the dialog. Message texts collect in one list, and the results are then read
 * back by SQL or from the grid. The save tests run once on a company folder and once on a server
 * database; the others run on a folder only.
 */
#include "app/fDialog.h"
#include "app/fMsg.h"
#include "app/uMainRoutines.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fAccountCard.h"
#include "ledger/fAccountsTable.h"
#include "ledger/fDefaultAccounts.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/fEditBase.h"
#include "ledger/uDefaultAccounts.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/uCompanyFixture.h"

#include <QAction>
#include <QImageReader>
#include <QCoreApplication>
#include <QEvent>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include "platform/report/uReport.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The shared state does not derive from ::testing::Test, so each fixture can add its own gtest
// base. TestWithParam already derives from Test, and a second copy of Test in one fixture would
// make its members ambiguous.
class AccountsTableBase {
protected:
    // The steps depend on each other: the modal queue is emptied before any form exists, and Db()
    // dereferences data, so every statement has to come after company->Open.
    void Open(TCompanyEngine engine)
    {
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TLedgerCompany>(engine);
        data = company->Open(privateDir.path(), messages);
        // Kept because tests replace the runner with lambdas that capture their own locals. Close
        // puts this one back, so no such lambda outlives its test.
        cardRunner = AccountCardRunner();
        localization = std::make_unique<TLocalization>();
        // With EE the card asks a detail account for a cash-flow line as well as a statement line.
        // A test that needs another country changes this before it opens the window.
        localization->Country = QStringLiteral("EE");
        dialog = std::make_unique<TfrmDialog>();
        Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                    "(1, 'B1', 'Cash line', 2)"));
        // Read before the next statement runs, since a later insert would change the last ID.
        line = int(Db().LastInsertId());
        // A chart of our own, with the reserved row.
        Db().Execute(QStringLiteral("DELETE FROM ACCOUNTS"));
        // The row with ID 1 and a blank code shows up in the grid too, so tests that walk the rows
        // have to count it.
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, CODE, NAME) VALUES (1, '', '')"));
    }
    // Runs after each test, also after a failed one. The windows go before the session data they
    // work on.
    void Close()
    {
        // Disarms a write failure that a test may have left pending, so it can't hit a write made
        // while closing.
        TDatabase::FailNthWriteForTests(0);
        window.reset();
        dialog.reset();
        localization.reset();
        AccountCardRunner() = cardRunner;
        InstallWindowHooks();
        // gtest calls TearDown even when SetUp ended before Open ran, and data is still null then.
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
    }
    TDatabase& Db() { return *data->database; }
    // Makes a detail account of type 0 on the statement line from Open, and returns its ID. It
    // sets no cash-flow line, so a test that saves such an account through the Estonian card must
    // fill CASHFLOWID first.
    int AddAccount(const QString& code)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, REPORTDESCID) VALUES (?, "
                           "'Account', 0, 0, ?)"),
            {code, line});
        return int(Db().LastInsertId());
    }
    // Accounts are best added before this call. Tests that insert rows behind an open window
    // refresh tblAccounts before they focus them.
    void OpenWindow()
    {
        window = std::make_unique<TfrmAccountsTable>();
        window->Show();
    }
    // ASSERT_TRUE can only be used in a function that returns void. A miss marks the test as
    // failed but leaves only this helper, not the test body.
    void Focus(int id) { ASSERT_TRUE(window->tblAccounts->Locate(QStringLiteral("ID"), id)); }
    int Count(const QString& sql) { return Db().ExecuteScalar(sql).toInt(); }

    // Close does not reset the company, so it lives until the fixture is destroyed, after data is
    // gone.
    std::unique_ptr<TLedgerCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmDialog> dialog;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmAccountsTable> window;
    QTemporaryDir privateDir;
    // Message texts arrive here in the order they were shown, so takeFirst reads the oldest one.
    // Tests clear the list before a step whose messages they count.
    QStringList messages;
    // ID of the "Cash line" row; AddAccount and the card tests use it as a valid statement line.
    int line = 0;
    TAccountCardRunner cardRunner;
};

// The chart's printouts, layouts, keys and rights, on a company folder.
class AccountsTableTest : public AccountsTableBase, public ::testing::Test {
protected:
    void SetUp() override { Open(TCompanyEngine::File); }
    void TearDown() override { Close(); }
};

// The chart's saves and deletes, on a company folder and on a company database on a server.
class AccountsTableSaveTest : public AccountsTableBase, public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        ZOLBEK_REQUIRE_SERVER_FOR(GetParam());
        Open(GetParam());
    }
    void TearDown() override { Close(); }
};

// The first half replaces the card with a lambda to see what the list hands over and writes. The
// second half brings the real card back to test writes that are refused or fail.
TEST_P(AccountsTableSaveTest, NewAndEditGoThroughTheCardAndTheSummaryParent)
{
    const int summary = AddAccount(QStringLiteral("12"));
    // As a summary account, "12" can become the parent of any code that starts with it.
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET ISPARENT = 1 WHERE ID = ?"), {summary});
    OpenWindow();
    QList<TAccountCardRequest> seen;
    AccountCardRunner() = [&](TAccountCardRequest& r) {
        // Copied before the values change below, so the later checks see the request as the window
        // sent it.
        seen << r;
        r.Values.Code = r.Adding ? QStringLiteral("121") : r.Values.Code;
        r.Values.Name = QStringLiteral("Made");
        r.Values.IsParent = 1;
        // Code "121" starts with the summary code "12", so this gives the ID of that account,
        // which the stored PARENTID is checked against.
        r.Values.ParentId = DeriveParentId(Db(), r.Values.Code, r.Values.ParentId);
        // The runner does not touch the table itself: Write is the list's own callback, and it
        // inserts or updates the row.
        r.Write(r.Values);
        return true;
    };
    window->btnNewClick();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].Adding);
    const auto rows = Db().ExecuteRows(
        QStringLiteral("SELECT ID, PARENTID, REPORTDESCID FROM ACCOUNTS WHERE CODE = '121'"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].toInt(), summary);
    // A summary account carries no statement line, which is stored as 0.
    EXPECT_EQ(rows[0][2], QVariant(0));
    // The list moves to the row it has just added. The Edit click further down relies on this, as
    // nothing focuses the account in between.
    EXPECT_EQ(window->FocusedAccountId(), rows[0][0].toInt());

    // The account with an entry: its kind and its code stay; the edit writes by ID.
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (1, 1, ?)"),
                 {rows[0][0]});
    window->btnEditClick();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[1].Adding);
    EXPECT_TRUE(seen[1].KindLocked);
    EXPECT_TRUE(seen[1].CodeLocked);
    EXPECT_EQ(seen[1].Values.Code, QStringLiteral("121"));

    // Deleted by another workstation while the card was open: refused at the write, the card stays
    // open with what was typed; a write that fails keeps it too, and Cancel asks before it drops it.
    AccountCardRunner() = cardRunner;
    Db().Execute(QStringLiteral("DELETE FROM ENTRIES"));
    Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                "(2, 'CF', 'Operating', 2)"));
    const int flow = int(Db().LastInsertId());
    const int late = AddAccount(QStringLiteral("LATE"));
    // Without a cash-flow line the Estonian card would stop at its own check, and the save would
    // never get as far as the write under test.
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET CASHFLOWID = ? WHERE ID = ?"), {flow, late});
    window->tblAccounts->Refresh();
    Focus(late);
    // The lambda runs inside btnEditClick below, while the card is open, and its captures must
    // still be alive then. Everything up to the card's closing has to happen in here.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmAccountsTableCard&>(form);
        card.edtName->setText(QStringLiteral("Late"));
        // The row goes away after the card has loaded it, so the first save finds no account to
        // update and is refused.
        Db().Execute(QStringLiteral("DELETE FROM ACCOUNTS WHERE ID = ?"), {late});
        card.btnSaveClick();
        EXPECT_TRUE(card.IsModal());
        // The row comes back under the same ID, so the second save gets past the deleted check and
        // reaches the database.
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (ID, CODE, NAME, TYPEID, ISPARENT, REPORTDESCID, "
                                    "CASHFLOWID) VALUES (?, 'LATE', 'Account', 0, 0, ?, ?)"),
                     {late, line, flow});
        // Makes the next write fail. It is armed after the insert above, which would otherwise be
        // the write that fails.
        TDatabase::FailNthWriteForTests(1);
        card.btnSaveClick();
        EXPECT_TRUE(card.IsModal());
        EXPECT_EQ(card.edtName->text(), QStringLiteral("Late"));
        EXPECT_FALSE(card.Saved);
        // btn1 is "No" and keeps the card open; btn0 further down is "Yes" and lets it close. Each
        // answer is queued just before the Cancel that uses it.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        card.btnCancelClick();
        EXPECT_TRUE(card.IsModal());
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        card.btnCancelClick();
        // The card's own Cancel has already closed it, so the answer adds no modal result.
        return int(mrNone);
    }));
    messages.clear();
    window->btnEditClick();
    // One message for the deleted account and one for the failed write; the Cancel questions are
    // counted apart, in ShownTexts.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QLatin1String(AccountDeletedText));
    EXPECT_EQ(TModalHub::ShownTexts().count(QLatin1String(DropChangesText)), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE NAME = 'Late'")), 0);
}

// A card opened on a free account: another workstation posts on the account before Save, and the
// save refuses the new code and the change to a summary account; the card stays open.
TEST_P(AccountsTableSaveTest, TheCardsLocksHoldWhenTheAccountIsPostedMeanwhile)
{
    const int account = AddAccount(QStringLiteral("3000"));
    Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                "(2, 'CF', 'Operating', 2)"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET CASHFLOWID = ? WHERE ID = ?"),
                 {Db().LastInsertId(), account});
    OpenWindow();
    Focus(account);
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmAccountsTableCard&>(form);
        EXPECT_FALSE(card.edtCode->isReadOnly());
        // Posted after the card opened with a free code. The locks it took at opening are out of
        // date by now, so only a check made at the save itself can refuse the change.
        Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (1, 1, ?)"),
                     {account});
        card.edtCode->setText(QStringLiteral("3001"));
        card.btnSaveClick();
        EXPECT_TRUE(card.IsModal());
        // With the old code back, the kind is the only change left, so the second refusal can only
        // be about the kind.
        card.edtCode->setText(QStringLiteral("3000"));
        // Index 1 is the summary kind. KindChanged is called directly to apply the choice to the
        // card.
        card.cmbIsParent->setCurrentIndex(1);
        card.KindChanged();
        card.btnSaveClick();
        EXPECT_TRUE(card.IsModal());
        EXPECT_FALSE(card.Saved);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        card.btnCancelClick();
        return int(mrNone);
    }));
    messages.clear();
    window->btnEditClick();
    // The order follows the two saves: the code first, then the kind. The row read next shows that
    // neither change was stored.
    EXPECT_EQ(messages,
              (QStringList{QLatin1String(AccountCodeLockedText), QLatin1String(AccountKindLockedText)}));
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("SELECT CODE, ISPARENT FROM ACCOUNTS WHERE ID = ?"), {account})
                  .front(),
              (QVariantList{QStringLiteral("3000"), 0}));
}

// Goes from silent refusals to refusals with a message, and then to a delete that is asked about
// and done.
TEST_P(AccountsTableSaveTest, EditAndDeleteRefusals)
{
    OpenWindow();
    bool carded = false;
    // Only records that a card was asked for; the assignment also serves as the result true.
    AccountCardRunner() = [&](TAccountCardRequest&) { return carded = true; };
    // The reserved row: nothing happens, nothing is said.
    Focus(ReservedAccountId);
    window->btnEditClick();
    window->btnDelClick();
    EXPECT_FALSE(carded);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    const int blank = AddAccount(QString());
    const int used = AddAccount(QStringLiteral("0001"));
    const int archived = AddAccount(QStringLiteral("0002"));
    const int free = AddAccount(QStringLiteral("0003"));
    // Follows "0003" in code order, so there is a row to move up into its place when "0003" is
    // deleted.
    AddAccount(QStringLiteral("0004"));
    // Being one of a user's default accounts is enough to make an account count as in use, even
    // with no entry on it.
    Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('default-accounts-7', ?)"),
                 {QString::number(used)});
    // Archived entries hold an account just as current ones do.
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES_ARCHIVE (BATCHID, NR, ACCOUNTID) VALUES (1, 1, ?)"),
                 {archived});
    window->tblAccounts->Refresh();
    // Unlike the reserved row, an ordinary account with a blank code gets a message when Edit
    // refuses it.
    Focus(blank);
    window->btnEditClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Can not edit this record"));
    EXPECT_FALSE(carded);

    const QString before = QString::number(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")));
    // Both deletes are refused before any question is asked. That is why no answer is queued, and
    // why ShownTexts must still be empty after the loop.
    for (int id : {used, archived}) {
        Focus(id);
        window->btnDelClick();
        EXPECT_EQ(messages.takeFirst(), QLatin1String(AccountInUseText));
    }
    EXPECT_EQ(QString::number(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS"))), before);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    // "No" keeps it; "Yes" deletes it and the row index keeps the focus.
    Focus(free);
    // After the delete, "0004" takes the row that "0003" had, so an unchanged index means the
    // focus now stands on "0004".
    const int row = window->Grid->FocusedRow();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = '0003'")), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = '0003'")), 0);
    EXPECT_EQ(window->Grid->FocusedRow(), row);
    EXPECT_EQ(window->tblAccounts->FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("0004"));
}

TEST_F(AccountsTableTest, ExportWritesAnXlsxUnderACleanName)
{
    OpenWindow();
    TDesktopOpenRecorder opened;
    const QString target = privateDir.filePath(QStringLiteral("chart.xlsx"));
    // The text answers the file dialog with the path to write to.
    TModalHub::QueueAnswer(TModalAnswer::WithText(target));
    window->btnExcelClick();
    EXPECT_TRUE(QFile::exists(target));
    // A slash, as some date formats have, would be read as a folder separator in the file name.
    EXPECT_FALSE(window->DatedFileName(QStringLiteral(".xlsx")).contains(QLatin1Char('/')));
    // Cancelled: nothing written.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    // The file from the first export has to go, or its presence would hide whether the cancelled
    // export wrote anything.
    QFile::remove(target);
    window->btnExcelClick();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(AccountsTableTest, TheLayoutIsKeptAcrossWindows)
{
    OpenWindow();
    window->Grid->ColumnByName(QStringLiteral("colName"))->SetWidth(333);
    window->Close();
    window.release(); // freed by its close
    // No event loop runs here to deliver deferred deletes, so they are sent by hand. The old
    // window is then gone before the new one opens and reads the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OpenWindow();
    EXPECT_EQ(window->Grid->ColumnByName(QStringLiteral("colName"))->Width(), 333);
    // Estonia shows the cash flow and hides the Polish columns.
    EXPECT_TRUE(window->Grid->ColumnByName(QStringLiteral("colCashFlow"))->Visible());
    EXPECT_FALSE(window->Grid->ColumnByName(QStringLiteral("colVatType"))->Visible());
}

// In Poland the VAT column reads as the declaration's line; an unknown value keeps its number.
TEST_F(AccountsTableTest, ThePolishVatColumnShowsItsText)
{
    // Set before OpenWindow, so that the window is built with the Polish columns.
    localization->Country = QStringLiteral("PL");
    // AddAccount is an argument, so it has run before Execute starts and the row is there to
    // update. Value 8 has a text, while 14 has none and must show as "14".
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET VATTYPEID = 8 WHERE ID = ?"),
                 {AddAccount(QStringLiteral("10"))});
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET VATTYPEID = 14 WHERE ID = ?"),
                 {AddAccount(QStringLiteral("11"))});
    OpenWindow();
    TGridColumn* column = window->Grid->ColumnByName(QStringLiteral("colVatType"));
    ASSERT_TRUE(column->Visible());
    std::map<QString, QString> shown;
    // Three rows: the reserved one and the two added here. Keying the map by code keeps the checks
    // independent of the row order.
    for (int row = 0; row < 3; ++row)
        shown[window->Grid->RowValue(row, QStringLiteral("CODE")).toString()] =
            window->Grid->DisplayText(row, column);
    EXPECT_EQ(shown[QStringLiteral("10")],
              QStringLiteral("C. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane "
                             "stawką 22% albo 23%"));
    EXPECT_EQ(shown[QStringLiteral("11")], QStringLiteral("14"));
}

// The card through the list's New: it refuses until its checks pass, and the list writes the row.
TEST_P(AccountsTableSaveTest, TheCardChecksBeforeTheListWrites)
{
    // Not a parent for the first card's code; it is the parent that "121" must find in the second
    // half.
    const int twelve = AddAccount(QStringLiteral("12"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET ISPARENT = 1 WHERE ID = ?"), {twelve});
    Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                "(2, 'CF', 'Operating', 2)"));
    const int flow = int(Db().LastInsertId());
    OpenWindow();
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmAccountsTableCard&>(form);
        auto* help = card.findChild<QAction*>(QStringLiteral("runHelp"));
        EXPECT_TRUE(help && help->shortcut() == QKeySequence(Qt::Key_F1));
        // The apostrophe is turned into a blank on the way to the table, so the row is looked up
        // below as "2 1".
        card.edtCode->setText(QStringLiteral("2'1"));
        card.edtName->setText(QStringLiteral("Bank"));
        card.btnSaveClick(); // no statement line
        card.cmbDescription->setCurrentIndex(card.cmbDescription->findData(line));
        card.btnSaveClick(); // Estonia wants the cash-flow line
        // Close is refused here, so the same card is still open for the last field and the third
        // save.
        EXPECT_FALSE(card.Close());
        card.cmbCashFlow->setCurrentIndex(card.cmbCashFlow->findData(flow));
        card.btnSaveClick();
        return int(mrNone);
    }));
    window->btnNewClick();
    // Two of the three saves were refused, each with its own message; the third passes without
    // one.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Please make selection for Balance Sheet Description"),
                                     QStringLiteral("Select Cash Flow description")}));
    // PARENTID is 0 because "2 1" does not start with the only summary code, "12".
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT NAME, REPORTDESCID, CASHFLOWID, PARENTID FROM ACCOUNTS WHERE "
                                        "CODE = '2 1'"))
            .front(),
        (QVariantList{QStringLiteral("Bank"), line, flow, 0}));

    // A summary: no lines, the parent from the longest summary prefix; a switch of statement
    // empties the line.
    TAccountCardRequest request;
    request.Values.ReportDescId = line;
    // Built directly, without the list, and the test gives the request no Write. Save is then
    // judged by Saved and Values alone.
    TfrmAccountsTableCard card(nullptr, request, QStringLiteral("EE"));
    card.edtCode->setText(QStringLiteral("121"));
    card.cmbType->setCurrentIndex(2);
    card.TypeChanged();
    // The line preset in the request is dropped with the change of type, because it belongs to the
    // other statement.
    EXPECT_EQ(card.Values().ReportDescId, 0);
    card.cmbIsParent->setCurrentIndex(1);
    card.KindChanged();
    card.edtName->setText(QStringLiteral("Group"));
    card.btnSaveClick();
    // A summary account passes the checks without a statement line or a cash-flow line, even in
    // Estonia.
    EXPECT_TRUE(card.Saved);
    // "121" has the summary "12" as its longest prefix, so the card finds the parent by itself.
    EXPECT_EQ(card.Values().ParentId, twelve);
    EXPECT_EQ(card.Values().CashFlowId, 0);
}

// The card's own keys: Enter or Tab moves on by the fields that can take the focus, a key in a
// description line drops its list; lines that carry no accounts are greyed and never stay chosen;
// the user's panel colours reach the card.
TEST_F(AccountsTableTest, TheCardsKeysListsAndColours)
{
    Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                "(1, 'B0', 'Heading', 1)"));
    const int heading = int(Db().LastInsertId());
    // The colours are held as blue, green, red from the high byte down: 0x0000FF is red, and
    // 0x00FF00 is green either way. They must be set before the card is built, as it takes them
    // over in its constructor.
    PanelColors() = {true, 0x0000FF, 0x00FF00};
    TAccountCardRequest request;
    TfrmAccountsTableCard card(nullptr, request, QStringLiteral("EE"));
    // Put back at once, since the setting is shared and would colour the cards of later tests.
    PanelColors() = {};
    EXPECT_EQ(card.Panel1->Color(), QColor(255, 0, 0));
    EXPECT_EQ(card.Panel1->ColorTo(), QColor(0, 255, 0));

    const int headingItem = card.cmbDescription->findData(heading);
    const int lineItem = card.cmbDescription->findData(line);
    // A greyed line carries its own text colour. An ordinary line has none, so its role data is an
    // invalid QVariant.
    EXPECT_TRUE(card.cmbDescription->itemData(headingItem, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(card.cmbDescription->itemData(lineItem, Qt::ForegroundRole).isValid());
    card.cmbDescription->setCurrentIndex(headingItem);
    card.DescriptionPicked();
    // The heading can be clicked in the list but does not stay chosen, so no ID of a heading
    // reaches the account.
    EXPECT_EQ(card.Values().ReportDescId, 0);
    card.cmbDescription->setCurrentIndex(lineItem);
    card.DescriptionPicked();
    EXPECT_EQ(card.Values().ReportDescId, line);

    // One key press on a card laid out for a country and an account kind: From is the field that
    // has the focus, and Tab tells Tab from Enter.
    struct Case {
        const char* Name;
        const char* Country;
        bool Summary;
        bool KindLocked;
        const char* From;
        bool Tab;
        const char* To; // empty: the key keeps its own meaning
    };
    // From cmbType the next field is cmbIsParent. With the kind locked that field is passed over:
    // a detail account goes on to cmbDescription, and a summary, which takes no statement line, to
    // cmbCRule. The cash-flow field is a stop in Estonia but not in Finland.
    const Case cases[] = {
        {"code", "EE", false, false, "edtCode", true, "edtName"},
        {"name", "EE", false, false, "edtName", false, "cmbType"},
        {"type", "EE", false, false, "cmbType", false, "cmbIsParent"},
        {"type, kind locked", "EE", false, true, "cmbType", true, "cmbDescription"},
        {"type, locked summary", "EE", true, true, "cmbType", false, "cmbCRule"},
        {"kind to cash flow", "EE", false, false, "cmbIsParent", false, "cmbCashFlow"},
        {"kind without cash flow", "FI", false, false, "cmbIsParent", false, "btnSave"},
        {"summary kind", "EE", true, false, "cmbIsParent", true, "btnSave"},
        {"description", "EE", false, false, "cmbDescription", false, "cmbCRule"},
        {"description by Tab", "EE", false, false, "cmbDescription", true, ""},
        {"cash flow", "EE", false, false, "cmbCashFlow", false, "cmbDescription"},
        {"Polish VAT field", "PL", false, false, "cmbVatType", false, "cmbIsParent"},
        {"project rule", "EE", false, false, "cmbPRule", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccountCardRequest r;
        r.Values.IsParent = c.Summary ? 1 : 0;
        r.KindLocked = c.KindLocked;
        // Each case needs a new card, because the country, the kind and the lock are given to the
        // constructor.
        TfrmAccountsTableCard laid(nullptr, r, QLatin1String(c.Country));
        QWidget* next = laid.NextField(laid.findChild<QWidget*>(QLatin1String(c.From)), c.Tab);
        // A null result becomes an empty name, which matches the empty To of the keys that keep
        // their own meaning.
        EXPECT_EQ(next ? next->objectName() : QString(), QLatin1String(c.To));
    }

    // Through real keys on the shown card.
    card.Show();
    // Sends the key straight to the given widget, whether or not it has the focus, and returns
    // once it is handled, so the result can be checked on the next line.
    const auto press = [](QWidget* w, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier,
                        key == Qt::Key_A ? QStringLiteral("a") : QString());
        QApplication::sendEvent(w, &event);
    };
    press(card.edtCode, Qt::Key_Return);
    EXPECT_EQ(card.focusWidget(), card.edtName);
    press(card.edtName, Qt::Key_Tab);
    EXPECT_EQ(card.focusWidget(), card.cmbType);
    press(card.cmbDescription, Qt::Key_A);
    EXPECT_TRUE(card.cmbDescription->view()->isVisible());
    card.cmbDescription->hidePopup();
    card.btnCancelClick();
}

TEST_P(AccountsTableSaveTest, TheDefaultAccountsNeedAFullSetWithoutMoneyAccounts)
{
    // Removes stored choices, so that a new window starts with 0 in all eleven places.
    Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME LIKE 'default-accounts%'"));
    Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                "(2, ' RAHA', 'Money', 2)"));
    // An account whose cash-flow line is this one counts as a money account; the bank account
    // below gets it.
    const int moneyLine = int(Db().LastInsertId());
    // One detail account of each type, and a bank account.
    int byType[4];
    for (int type = 0; type < 4; ++type) {
        byType[type] = AddAccount(QStringLiteral("T%1").arg(type));
        Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET TYPEID = ? WHERE ID = ?"), {type, byType[type]});
    }
    const int bank = AddAccount(QStringLiteral("BANK"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET CASHFLOWID = ? WHERE ID = ?"), {moneyLine, bank});
    // One account for each of the eleven places, in the order of the window. A place takes only
    // accounts of fitting types: place 2 gets type 3 here and refuses the type 0 account below.
    const int choice[] = {byType[2], byType[0], byType[3], byType[0], byType[1], byType[1],
                          byType[1], byType[2], byType[3], byType[2], byType[3]};

    TfrmDefault window;
    EXPECT_EQ(window.Values(), QStringList(11, QStringLiteral("0")));
    // The cost of sales lookup offers detail cost accounts only.
    EXPECT_FALSE(window.Choose(2, byType[0]));
    // Stops at place 9, so place 10 is still empty and the first save is refused as incomplete.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(window.Choose(i, choice[i]));
    window.btnSaveClick();
    EXPECT_EQ(messages.takeFirst(), QLatin1String(DefaultAccountsIncompleteText));
    ASSERT_TRUE(window.Choose(10, choice[10]));
    // The bank account has type 0, the same as the account meant for place 3, so the lookup
    // accepts it. Only the save finds that it is a money account.
    ASSERT_TRUE(window.Choose(3, bank));
    window.btnSaveClick();
    EXPECT_EQ(messages.takeFirst(), QLatin1String(DefaultAccountsMoneyText));
    // Neither refused save has stored a part of the set.
    EXPECT_EQ(LoadDefaultAccounts(Db()), QStringList(11, QStringLiteral("0")));
    ASSERT_TRUE(window.Choose(3, choice[3]));
    window.btnSaveClick();
    EXPECT_TRUE(messages.isEmpty());
    QStringList expected;
    for (int id : choice)
        expected << QString::number(id);
    EXPECT_EQ(LoadDefaultAccounts(Db()), expected);

    // Cancel stores nothing.
    TfrmDefault again;
    ASSERT_TRUE(again.Choose(0, byType[3]));
    // No answer is queued because this Cancel asks nothing: both questions counted at the end of
    // the test come from the last window.
    again.cxButton1Click();
    EXPECT_EQ(LoadDefaultAccounts(Db()), expected);

    // A write that fails keeps the choices in the window; Cancel then asks before it drops them.
    TfrmDefault failing;
    failing.Show();
    ASSERT_TRUE(failing.Choose(0, byType[3]));
    // Armed after the choice, right before the save, so that the save's first write is the one
    // that fails.
    TDatabase::FailNthWriteForTests(1);
    failing.btnSaveClick();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(failing.isVisible());
    EXPECT_EQ(failing.Values().front(), QString::number(byType[3]));
    EXPECT_EQ(LoadDefaultAccounts(Db()), expected);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    failing.cxButton1Click();
    EXPECT_TRUE(failing.isVisible());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    failing.cxButton1Click();
    EXPECT_FALSE(failing.isVisible());
    EXPECT_EQ(TModalHub::ShownTexts().count(QLatin1String(DropChangesText)), 2);
}

// A user without the chart's right changes nothing through any handler, whatever the ribbon shows.
TEST_F(AccountsTableTest, EveryHandlerChecksTheRight)
{
    // A user who is no administrator and has "-" for the chart, which means no right to change it.
    Db().Execute(
        QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, CHARTOFACCOUNTS, SETTINGS) VALUES ('Mari', 0, "
                       "'-', '-')"));
    TfrmUserLogin login;
    login.OpenUsers();
    // Makes Mari the current user before the windows under test are opened.
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    const int id = AddAccount(QStringLiteral("R1"));
    OpenWindow();
    Focus(id);
    bool carded = false;
    AccountCardRunner() = [&](TAccountCardRequest&) { return carded = true; };
    window->btnNewClick();
    window->btnEditClick();
    window->btnDelClick();
    EXPECT_FALSE(carded);
    // One refusal for each of New, Edit and Delete. No answer is queued for Delete, so the right
    // has to be checked before its question.
    EXPECT_EQ(messages.size(), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = 'R1'")), 1);
    TfrmDefault defaults;
    defaults.btnSaveClick();
    EXPECT_EQ(messages.size(), 4);
}

// The chart's PDF holds every account but the reserved row, in code order, over two pages.
TEST_F(AccountsTableTest, TheChartsPdfHoldsEveryAccount)
{
    // The codes run from P000 to P079. Padding to three digits makes their text order the same as
    // their number order, which the position check below needs.
    for (int i = 0; i < 80; ++i)
        AddAccount(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')));
    OpenWindow();
    TDesktopOpenRecorder opened;
    const QString pdf = privateDir.filePath(QStringLiteral("chart.pdf"));
    window->PrintChartToFile(ppDevice::PDF, pdf);
    QProcess p;
    // The test needs the pdftotext program on the machine; the last "-" sends the text to standard
    // output. If it can't start, waitForFinished returns false and the test stops there.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Chart of Accounts")));
    // Starts at -1 so that position 0 would pass. A code that is not found also gives -1, which is
    // never greater than last, so a missing account fails just like one out of order.
    int last = -1;
    for (int i = 0; i < 80; ++i) {
        const int at = text.indexOf(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_GT(at, last) << i;
        last = at;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Cash line")));
    EXPECT_TRUE(text.contains(QStringLiteral("Asset")));
    EXPECT_GE(text.count(QLatin1Char('\f')), 1);
}

// The dialog takes its input from data and answers there as well: CodeEditCaption goes in as a
// title and comes back as "OK" only after a save that passed.
TEST_F(AccountsTableTest, TheCodeDialogLocksBuiltInCodesAndAnswersOk)
{
    data->CodeEditCaption = QStringLiteral("Transaction Code Detail");
    data->CodeEditCode = QStringLiteral("  PR");
    data->CodeEditName = QStringLiteral("System");
    TfrmEditBase dialog;
    dialog.TableName = QStringLiteral("BatchCodes");
    // Called by hand because the dialog is never shown; this loads the code and the name from
    // data.
    dialog.Activate();
    EXPECT_TRUE(dialog.edtCode->isReadOnly());
    dialog.edtName->clear();
    dialog.btnOKClick();
    EXPECT_EQ(messages.takeFirst(),
              QStringLiteral("Some of the required fields are still empty. Can not save"));
    // The refused save leaves the caption alone, so a caller that looks for "OK" sees that nothing
    // was saved.
    EXPECT_EQ(data->CodeEditCaption, QStringLiteral("Transaction Code Detail"));
    dialog.edtName->setText(QStringLiteral("Renamed"));
    // Activated again when the message closes: what was typed stays.
    dialog.Activate();
    EXPECT_EQ(dialog.edtName->text(), QStringLiteral("Renamed"));
    dialog.btnOKClick();
    EXPECT_EQ(data->CodeEditCaption, QStringLiteral("OK"));
    // The leading blanks are part of the built-in code and must come back untrimmed.
    EXPECT_EQ(data->CodeEditCode, QStringLiteral("  PR"));

    // A new code with an apostrophe comes back with a blank.
    data->CodeEditCaption = QStringLiteral("Transaction Code Detail");
    data->CodeEditCode.clear();
    TfrmEditBase fresh;
    fresh.TableName = QStringLiteral("BatchCodes");
    fresh.Activate();
    fresh.edtCode->setText(QStringLiteral("A'B"));
    fresh.edtName->setText(QStringLiteral("New"));
    fresh.btnOKClick();
    EXPECT_EQ(data->CodeEditCode, QStringLiteral("A B"));
}

// Runs each TEST_P of the fixture twice, once for each engine, and CompanyEngineName puts the
// engine into the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, AccountsTableSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace

TEST_F(AccountsTableTest, TheChartsJpegIsAPicture)
{
    AddAccount(QStringLiteral("10"));
    OpenWindow();
    TDesktopOpenRecorder opened;
    const QString jpg = privateDir.filePath(QStringLiteral("chart.jpg"));
    window->PrintChartToFile(ppDevice::JPEG, jpg);
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A JPEG file starts with the bytes FF D8 FF, so this looks at the content and not at the
    // file's extension.
    EXPECT_TRUE(file.read(3).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_EQ(QImageReader(jpg).format(), QByteArray("jpeg"));
}
