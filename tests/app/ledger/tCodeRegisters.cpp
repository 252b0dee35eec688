/*
 * Drives the registers of comments, transaction codes, projects and cost centres through their own
 * click handlers, then checks the rows, messages, buttons and focus that result. A test queues its
 * answers to modal windows first and then calls a handler; the answer runs inside that call, so
 * the lines after it see the finished outcome. Reported messages gather in one list and the texts
 * of questions in TModalHub, and both keep growing until a test takes them out or resets them. A
 * smaller suite at the end opens the same windows through the main window's commands and checks
 * that a second click reuses the first window.
 */
#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "ledger/fBaseProjects.h"
#include "ledger/fBatchCodes.h"
#include "ledger/fComments.h"
#include "ledger/fEditBase.h"
#include "ledger/fEditBaseProjects.h"
#include "ledger/fEditComments.h"
#include "ledger/uComments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "app/frames/fRegisterBase.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/uCompanyFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every case runs on a company folder and on a company database on a server.
class CodeRegisterWindowsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    // Queued mode is set before the company opens, so a modal window raised from then on takes its
    // answer from the queue instead of waiting for a user. The texts, shown and queued, are static
    // in TModalHub and would otherwise carry over from the test before.
    void SetUp() override
    {
        ZOLBEK_REQUIRE_SERVER_FOR(GetParam());
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TLedgerCompany>(GetParam());
        data = company->Open(privateDir.path(), messages);
        dialog = std::make_unique<TfrmDialog>();
    }
    // Googletest calls this even when SetUp was cut short, so data may still be null here. The
    // forced write failure is switched off before that check, because it is static and would hit
    // the next test's writes. The dialog goes while the session is still there, and the session
    // ends before its TData is destroyed.
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        if (!data)
            return;
        dialog.reset();
        InstallWindowHooks();
        data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
    }
    TDatabase& Db() { return *data->database; }
    // The new key is read from the same connection right after the statement, so the SQL has to be
    // an INSERT and no other write may come between.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Reads the first value of the result as an int, so it also serves to fetch a single ID, as
    // the transaction code test does.
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // Answers the next modal window with the dialog's own handlers.
    template <class TDialog> void Answer(std::function<void(TDialog&)> action)
    {
        // The action runs while the window is modal. Returning mrNone gives no result of its own,
        // so the window closes only through the OK or Cancel handler that the action calls. The
        // cast is unchecked: TDialog must be the class of the window that opens next. Locals
        // captured by reference must live until the handler under test has returned.
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<TDialog&>(form));
            return int(mrNone);
        }));
    }

    std::unique_ptr<TLedgerCompany> company;
    std::unique_ptr<TData> data;
    // Lives through the whole test although no test body touches it.
    std::unique_ptr<TfrmDialog> dialog;
    QTemporaryDir privateDir;
    // Texts the handlers report, oldest first. Tests take each expected one out at once, so a
    // later isEmpty or size check proves that nothing else was said.
    QStringList messages;
};

// One table is followed from empty to two rows: "C 1" is created, refused as a duplicate and then
// edited, and "RACE" comes in from a second connection. Later steps rely on the rows the earlier
// ones left.
TEST_P(CodeRegisterWindowsTest, CommentsNewEditAndTheirRefusals)
{
    TfrmComments window;
    window.Show();
    // A disabled button does not stop a direct call of its handler, so the calls below show that
    // the handlers themselves cope with an empty list.
    EXPECT_FALSE(window.btnEdit->isEnabled());
    window.btnEditClick(); // nothing, not even a message
    window.btnDelClick();
    // Had Edit said anything, its text would stand first in the list and this comparison would
    // fail.
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("No comments found to delete"));

    Answer<TfrmEditComments>([](TfrmEditComments& d) {
        EXPECT_EQ(d.Caption(), QStringLiteral("Comment Detail"));
        // The refused OK leaves the dialog open, so the same action can go on, fill in the fields
        // and press OK again.
        d.btnOKClick(); // no code
        d.edtCode->setText(QStringLiteral("C'1"));
        d.edtComment->setPlainText(QStringLiteral("Paid in advance\nThank you"));
        d.btnOKClick();
    });
    window.btnNewClick();
    EXPECT_EQ(messages.takeFirst(),
              QStringLiteral("Some of the required fields are still empty. Can not save"));
    // The apostrophe is stored as a space: C'1 is typed and "C 1" is in the table. The line break
    // inside the comment text survives.
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("SELECT CODE, COMMENT FROM COMMENTS")).front(),
              (QVariantList{QStringLiteral("C 1"), QStringLiteral("Paid in advance\nThank you")}));
    EXPECT_TRUE(window.btnEdit->isEnabled());

    // A taken code keeps the dialog open; Cancel then writes nothing.
    Answer<TfrmEditComments>([](TfrmEditComments& d) {
        d.edtCode->setText(QStringLiteral("C 1"));
        d.btnOKClick();
        EXPECT_TRUE(d.IsModal());
        d.btnCancelClick();
    });
    // The refused duplicate is dropped without a question here; the count of questions at the end
    // of the test depends on that.
    window.btnNewClick();
    EXPECT_EQ(messages.takeFirst(), QLatin1String(CommentCodeTakenText));
    // Edit under its own code; then another workstation takes a code between the dialog and the write.
    Answer<TfrmEditComments>([](TfrmEditComments& d) {
        EXPECT_EQ(d.edtCode->text(), QStringLiteral("C 1"));
        d.edtComment->clear();
        // "C 1" is in the table already, but in the very row being edited, and that does not count
        // as taken.
        d.btnOKClick();
    });
    window.btnEditClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS WHERE COMMENT = ''")), 1);
    // Another workstation takes the code while the dialog is open: refused, the dialog stays. A
    // write that fails keeps what was typed; Cancel then asks before it drops it.
    Answer<TfrmEditComments>([&](TfrmEditComments& d) {
        d.edtCode->setText(QStringLiteral("RACE"));
        d.edtComment->setPlainText(QStringLiteral("Typed"));
        // A second connection plays the other workstation. Its row goes in after the dialog has
        // opened, so only a check made when OK is pressed can find it.
        TDatabase other;
        company->Connect(other);
        other.Execute(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('RACE')"));
        other.Close();
        d.btnOKClick();
        EXPECT_TRUE(d.IsModal());
        // The code has to be a free one: with "RACE" still in the field the save would be refused
        // before it reached a write, and the failure armed below would not be met.
        d.edtCode->setText(QStringLiteral("MINE"));
        TDatabase::FailNthWriteForTests(1);
        d.btnOKClick();
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(d.edtCode->text(), QStringLiteral("MINE"));
        EXPECT_EQ(d.edtComment->toPlainText(), QStringLiteral("Typed"));
        // Cancel opens its question inside the call, so the answer must be queued before the
        // click. Here btn1 keeps the dialog and btn0 closes it.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // keep them
        d.btnCancelClick();
        EXPECT_TRUE(d.IsModal());
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // drop them
        d.btnCancelClick();
    });
    window.btnNewClick();
    // One message is the taken code, the other the failed write. Only the first text is compared.
    // The assertion stops the test before messages[0] could be read from an empty list.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QLatin1String(CommentCodeTakenText));
    // The hub has recorded texts since the start of the test, so two means that just the two
    // Cancels after the failed write asked.
    EXPECT_EQ(TModalHub::ShownTexts().count(QLatin1String(DropChangesText)), 2);
    // The two rows are "C 1" and "RACE"; neither the failed write nor the dropped dialog left one
    // behind.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS WHERE CODE = 'MINE'")), 0);
}

// Three rows play three parts: ID 1 with an empty code is the reserved one, "A" is used by a bill
// and "B" is free to go.
TEST_P(CodeRegisterWindowsTest, CommentsDeleteAsksFirstAndSkipsTheReservedRow)
{
    // The numbering moves past 1 first: a server's does not follow a key written by hand.
    Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE ID = ?"),
                 {Insert(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('X')"))});
    // If "X" was given ID 1, its deletion has freed that key for this row, and "A" and "B" are
    // numbered after it.
    Db().Execute(QStringLiteral("INSERT INTO COMMENTS (ID, CODE) VALUES (1, '')"));
    const int used = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('A')"));
    Insert(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('B')"));
    // A bill that names the comment in COMMENT2ID is enough to make it count as used.
    Db().Execute(QStringLiteral("INSERT INTO BILLS (COMMENT2ID) VALUES (?)"), {used});
    TfrmComments window;
    window.Show();
    // On the reserved row Delete asks about the next one: "A", which a bill uses.
    ASSERT_TRUE(window.tblComments->Locate(QStringLiteral("ID"), 1));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window.btnDelClick();
    // The question comes before the check for use here: one text was shown and confirmed, and only
    // then was the deletion refused. Transaction codes and projects are checked the other way
    // round.
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Comment is in use. Can not delete"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")), 3);
    // "Cancel" keeps "B"; "Delete" removes it and the focus stays on that row index.
    ASSERT_TRUE(window.tblComments->Locate(QStringLiteral("CODE"), QStringLiteral("B")));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window.btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")), 3);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window.btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS WHERE CODE = 'B'")), 0);
    // "B" was the last row, so "A", now the last one left, takes the focus.
    EXPECT_EQ(window.FocusedId(), used);
    // The reserved row alone: nothing is asked.
    Db().Execute(QStringLiteral("DELETE FROM BILLS"));
    Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE ID <> 1"));
    // The rows were removed by SQL behind the window's back, so its list has to be read again
    // before Delete looks at it.
    window.tblComments->Refresh();
    window.btnDelClick();
    // Three questions in the whole test: one for "A" and two for "B". The Delete just above added
    // none.
    EXPECT_EQ(TModalHub::ShownTexts().size(), 3);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMMENTS")), 1);
}

// A code that starts with a space belongs to the program, like " GL". The user can neither enter
// such a code nor delete it, but may change its name.
TEST_P(CodeRegisterWindowsTest, TransactionCodes)
{
    Db().Execute(QStringLiteral("DELETE FROM BATCHCODES")); // the template's codes
    const int own = Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES (' GL', 'General')"));
    TfrmBatchCodes window;
    window.Show();
    // The table holds one row, " GL", and Edit still reports that there are no records. Once "NEW"
    // stands beside it, the same row opens for editing further down.
    window.btnEditClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("No records found. Can not edit"));

    Answer<TfrmEditBase>([](TfrmEditBase& d) {
        EXPECT_EQ(d.Caption(), QStringLiteral("Transaction Code Detail"));
        EXPECT_FALSE(d.edtCode->isReadOnly());
        // The leading space is refused and the dialog stays open with its name filled in, so
        // correcting the code alone is enough for the second OK.
        d.edtCode->setText(QStringLiteral(" NEW"));
        d.edtName->setText(QStringLiteral("New"));
        d.btnOKClick();
        d.edtCode->setText(QStringLiteral("NEW"));
        d.btnOKClick();
    });
    window.btnNewClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("First character can not be the space"));
    // Count returns the ID itself here, not a number of rows. The new row is expected to have the
    // focus once the dialog closes.
    const int added = Count(QStringLiteral("SELECT ID FROM BATCHCODES WHERE CODE = 'NEW'"));
    EXPECT_EQ(window.FocusedId(), added);

    // The program's own code: greyed in the dialog, its name saved, never deleted.
    ASSERT_TRUE(window.tblBatchCodes->Locate(QStringLiteral("ID"), own));
    Answer<TfrmEditBase>([](TfrmEditBase& d) {
        EXPECT_EQ(d.edtCode->text(), QStringLiteral(" GL"));
        EXPECT_TRUE(d.edtCode->isReadOnly());
        d.edtName->setText(QStringLiteral("Ledger"));
        d.btnOKClick();
    });
    window.btnEditClick();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT NAME FROM BATCHCODES WHERE ID = ?"), {own}),
              QVariant(QStringLiteral("Ledger")));
    // No batch was made with " GL", so the refusal comes from the code being the program's own,
    // though the message speaks of use.
    window.btnDelClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Transaction Code is in use. Can not delete"));
    // Shown texts add up over the test, so this has to be checked before the first real question
    // is asked further down.
    EXPECT_FALSE(
        TModalHub::ShownTexts().contains(QStringLiteral("Are you sure you want to delete selected record?")));
    // A used code stays; "No" keeps a free one, "Yes" deletes it.
    ASSERT_TRUE(window.tblBatchCodes->Locate(QStringLiteral("ID"), added));
    // No answer is queued for the Delete that follows: a used code is refused before the question
    // would come up.
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (BATCHCODEID) VALUES (?)"), {added});
    window.btnDelClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Transaction Code is in use. Can not delete"));
    Db().Execute(QStringLiteral("DELETE FROM BATCHES"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window.btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE ID = ?"), {added}), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window.btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE ID = ?"), {added}), 0);

    // The row with ID 1: Edit and Delete do nothing.
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (ID, CODE, NAME) VALUES (1, 'A1', 'One')"));
    // The row was written by SQL, so the list must be read again before Locate can find it.
    window.tblBatchCodes->Refresh();
    ASSERT_TRUE(window.tblBatchCodes->Locate(QStringLiteral("ID"), 1));
    window.btnEditClick();
    window.btnDelClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE ID = 1")), 1);
}

// One script runs twice, once per kind. The same window class serves both; the setup record
// supplies the table names and the texts, so the checks hold for either kind.
TEST_P(CodeRegisterWindowsTest, ProjectsAndCostCentres)
{
    const TDateTime may31 = EncodeDate(2014, 5, 31);
    // The name passed to the constructor decides the kind of the window. The second one is written
    // in capitals, so matching must not depend on case.
    for (const char* name : {"frmBaseProjects", "FRMBASEEXPENSES"}) {
        SCOPED_TRACE(name);
        TfrmBaseProjects window(nullptr, QLatin1String(name));
        const bool project = window.Kind() == TDimensionKind::Project;
        const TDimensionSetup& setup = DimensionSetup(window.Kind());
        window.Show();
        EXPECT_EQ(window.Caption(), project ? QStringLiteral("Projects") : QStringLiteral("Cost Centers"));
        window.btnEditClick();
        window.btnDelClick();
        EXPECT_EQ(messages,
                  (QStringList{QLatin1String(setup.NoneToEditText), QLatin1String(setup.NoneToDeleteText)}));
        messages.clear();

        Answer<TfrmEditBaseProjects>([&](TfrmEditBaseProjects& d) {
            EXPECT_EQ(d.Caption(), QLatin1String(setup.DialogCaption));
            d.edtCode->setText(QStringLiteral("P1"));
            // OK without a name is refused with DimensionNameText, and the action carries on in
            // the same open dialog.
            d.btnOKClick();
            d.edtName->setText(QStringLiteral("Bridge"));
            // Text that cannot be read as a date gives EmptyDate; the real date set next replaces
            // it before the save.
            d.edtLopp->SetText(QStringLiteral("no date"));
            EXPECT_EQ(d.edtLopp->Date(), EmptyDate);
            d.edtLopp->SetDate(may31);
            d.btnOKClick();
        });
        window.btnNewClick();
        EXPECT_EQ(messages.takeFirst(), QLatin1String(DimensionNameText));
        // The new row has the focus after the dialog closes, which gives its ID without a query.
        const int id = window.FocusedId();
        EXPECT_EQ(LoadDimension(Db(), window.Kind(), id).Ended, may31);
        EXPECT_TRUE(window.btnEdit->isEnabled());

        // An allocation after the new end date refuses it; Cancel leaves the row.
        Db().Execute(QStringLiteral("INSERT INTO %1 (GROUPID, DOCDATE) VALUES (?, '2014-06-15')")
                         .arg(QLatin1String(setup.Allocations)),
                     {id});
        Answer<TfrmEditBaseProjects>([&](TfrmEditBaseProjects& d) {
            EXPECT_EQ(d.edtID->text(), QString::number(id));
            // Adding 1 moves the end by a day, from 31 May to 1 June 2014. The allocation of 15
            // June is still later, so the save is refused and the stored date stays 31 May.
            d.edtLopp->SetDate(may31 + 1);
            d.btnOKClick();
            d.btnCancelClick();
        });
        window.btnEditClick();
        EXPECT_EQ(messages.takeFirst(), QLatin1String(setup.FutureText));
        EXPECT_EQ(LoadDimension(Db(), window.Kind(), id).Ended, may31);

        window.btnDelClick();
        EXPECT_EQ(messages.takeFirst(), project ? QStringLiteral("Project is in use. Can not delete")
                                                : QStringLiteral("Cost Center is in use. Can not delete"));
        // A row in use is refused before the delete question. The text may appear only after the
        // allocations are gone, when btn1 keeps the row and btn0 deletes it.
        EXPECT_FALSE(TModalHub::ShownTexts().contains(QLatin1String(setup.DeleteQuestion)));
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(setup.Allocations)));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        window.btnDelClick();
        EXPECT_TRUE(TModalHub::ShownTexts().contains(QLatin1String(setup.DeleteQuestion)));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        window.btnDelClick();
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(setup.Table))), 0);
        // Only the project window follows the row count with its buttons.
        EXPECT_EQ(window.btnEdit->isEnabled(), !project);
        EXPECT_TRUE(messages.isEmpty());
        // Deleted by another workstation after the list read it: Edit says so, no dialog.
        Db().Execute(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('G', 'Gone')")
                         .arg(QLatin1String(setup.Table)));
        // The list reads the row first and the table loses it afterwards, so the window still
        // shows a row that no longer exists.
        window.tblRows->Refresh();
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(setup.Table)));
        window.btnEditClick();
        EXPECT_EQ(messages.takeFirst(), QLatin1String(DimensionDeletedText));
        // The next round starts with no shown texts, so its check that no delete question appeared
        // is not answered by this round.
        TModalHub::Reset();
        TModalHub::SetQueued(true);
    }
}

// A user without a register's right changes nothing through any of its handlers.
TEST_P(CodeRegisterWindowsTest, EveryHandlerChecksTheRight)
{
    // The user is no administrator and has '-' in the columns of all four registers.
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, COMMENTS, PROJECTS, COSTCENTERS, "
                                "TRANSACTIONSCODES) VALUES ('Mari', 0, '-', '-', '-', '-')"));
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    const QString total =
        QStringLiteral("SELECT (SELECT COUNT(*) FROM COMMENTS) + (SELECT COUNT(*) FROM PROJECTS) + "
                       "(SELECT COUNT(*) FROM EXPENSES) + (SELECT COUNT(*) FROM BATCHCODES)");
    // Each register gets a row, so that a handler stopped by the missing right has something it
    // could have changed. The total is taken after these inserts.
    Db().Execute(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('C')"));
    Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P', 'P')"));
    Db().Execute(QStringLiteral("INSERT INTO EXPENSES (CODE, NAME) VALUES ('E', 'E')"));
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('B', 'B'), ('B2', 'B2')"));
    const int before = Count(total);
    std::vector<std::unique_ptr<TfrmRegisterBase>> windows;
    windows.push_back(std::make_unique<TfrmComments>());
    windows.push_back(std::make_unique<TfrmBatchCodes>());
    windows.push_back(std::make_unique<TfrmBaseProjects>());
    windows.push_back(std::make_unique<TfrmBaseExpenses>());
    for (auto& window : windows) {
        SCOPED_TRACE(window->Name().toStdString());
        window->Show();
        window->btnNewClick();
        window->btnEditClick();
        window->btnDelClick();
        // One message per handler. No answers are queued, and the empty list of shown texts after
        // the loop proves that no dialog or question came up.
        EXPECT_EQ(messages.size(), 3);
        messages.clear();
    }
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(Count(total), before);
}

} // namespace

// Each TEST_P case of this suite runs twice, once per engine, and CompanyEngineName supplies the
// ending of its test name.
INSTANTIATE_TEST_SUITE_P(Engines, CodeRegisterWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

#include "platform/ui/uRibbon.h"
#include "tests/app/tMainFixture.h"

namespace {

// Adds nothing to the fixture; the class gives these tests a suite name of their own.
class CodeRegisterCommandsTest : public TMainWindowFixture {};

// The main window's commands open the real register windows, once each.
TEST_F(CodeRegisterCommandsTest, EachCommandOpensItsRegisterOnce)
{
    // The user is an administrator, so a missing right cannot be what keeps a window from opening.
    Company->Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 1)"));
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    TfrmUserLogin login;
    // The login works on the main window's ribbon, so it is handed over before a user is selected.
    login.Ribbon = Main->dxRibbon1;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    struct Case {
        const char* Command;
        const char* Window;
        std::function<bool(TForm*)> IsRight;
    };
    // Commands and windows are looked up by these strings, so each must be spelled as the main
    // window knows it, "menExpesneses" included.
    const Case cases[] = {
        {"menComments", "frmComments", [](TForm* f) { return qobject_cast<TfrmComments*>(f) != nullptr; }},
        {"menBatchcodes", "frmBatchCodes",
         [](TForm* f) { return qobject_cast<TfrmBatchCodes*>(f) != nullptr; }},
        {"menProjects", "frmBaseProjects",
         [](TForm* f) {
             // The class alone does not settle the matter: TfrmBaseProjects can show either kind,
             // so Kind is checked as well.
             auto* w = qobject_cast<TfrmBaseProjects*>(f);
             return w && w->Kind() == TDimensionKind::Project;
         }},
        {"menExpesneses", "frmBaseExpenses",
         [](TForm* f) {
             auto* w = qobject_cast<TfrmBaseExpenses*>(f);
             return w && w->Kind() == TDimensionKind::CostCentre;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        Main->Command(QLatin1String(c.Command))->Click({});
        TForm* opened = Main->FindOwnedForm(QLatin1String(c.Window));
        ASSERT_TRUE(opened);
        EXPECT_TRUE(c.IsRight(opened));
        // The second click must find the open window: the lookup has to return the same pointer as
        // before.
        Main->Command(QLatin1String(c.Command))->Click({});
        EXPECT_EQ(Main->FindOwnedForm(QLatin1String(c.Window)), opened);
        // FindOwnedForm returns a single form, so a duplicate under the same name could go
        // unnoticed. Going through all child forms and adding 1 for each match reveals it.
        int count = 0;
        for (TForm* f : Main->findChildren<TForm*>())
            count += f->objectName() == QLatin1String(c.Window);
        EXPECT_EQ(count, 1);
    }
}

} // namespace
