// The Estonian/Finnish VAT declaration window on both engines, driven through its handlers: New builds
// from the definition after the first-period dialog (15 November 2009 becomes 1 January 2010), the
// formula method copies lines and CALCMETHOD, Edit keeps typed amounts and is refused in an archived
// period, for a declaration another workstation deleted or holds; an account on two lines and an
// excluded account are refused (the latter shown first in the next dialog); the last line stays;
// Save refuses a definition-built declaration without its tax collector; the message window's
// texts per country.

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"
#include "tax/fAddFirstTaxDeclaration.h"
#include "tax/fTaxDeclAccounts.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationAdaptor.h"
#include "tax/fTaxDeclarationOpen.h"
#include "tax/fTaxDeclaration_Message.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include "platform/ui/uDBGrid.h"

namespace {

// Runs the tax declaration window without a user: tests call its handlers directly and then read
// back what the handlers left in the database. Saved declarations sit in TAXDECLARATION and its
// details table, while an open edit works on copies in the memory tables, so a check on a memory
// table shows the state before Save. Modal dialogs are answered from a queue that must be filled
// before the handler that opens them is called, and plain messages are collected in a separate
// list. The fixture pins the clock and the country and adds two accounts, and the window is built
// on first use so that a test can save its declarations beforehand. The last two tests need
// neither engine nor database and check the message window and the country adaptor on their own.
class TaxDeclarationWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The base set-up may already have ended the test, so nothing below may touch the database
        // in that case.
        if (Stopped())
            return;
        // A fixed time, 15 March 2014 at 10:00, keeps results that depend on today's date the same
        // on each run.
        SetClockForTests(EncodeDate(2014, 3, 15) + EncodeTime(10, 0, 0, 0));
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->FormsFolder =
            QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms")) + QLatin1Char('/');
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                    "('T3000', 'Sales', 2, 0, 0)"));
        // The id has to be read before the next insert, which would replace the last inserted id
        // with its own.
        revenue = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                    "('T2410', 'VAT', 1, 0, 0)"));
        vat = int(Db().LastInsertId());
        // Tying the VAT account to the newest tax rate makes it an account in use in VAT settings.
        // The refusal in the line accounts test depends on this link; the revenue account gets no
        // such link and stays free to choose.
        Db().Execute(
            QStringLiteral("UPDATE TAXES SET SALESACCOUNTID = ? WHERE ID = (SELECT MAX(ID) FROM TAXES)"),
            {vat});
    }
    void TearDown() override
    {
        // The window goes first, while the localization and the database it was built on still
        // exist; the base class then ends the session.
        window.reset();
        localization.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    TfrmTaxDeclaration& Window()
    {
        // Built at the first call and reused afterwards. Declarations saved later are therefore
        // not seen until something re-reads them, and a test that needs another country must fill
        // the member itself before calling this.
        if (!window)
            window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
        return *window;
    }
    // A saved declaration with lines (LINENO, TOTALSUM, CANENTER, CONDITION1, CALCULATION).
    int Saved(const char* start, const char* end, int calcMethod,
              const std::vector<std::tuple<const char*, const char*, int, int, const char*>>& lines)
    {
        // The '-' in redbatch is the unmarked state; the register test changes it to 'X' to get a
        // painted row.
        Db().Execute(
            QStringLiteral("INSERT INTO TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD, redbatch) VALUES "
                           "(?, ?, ?, '-')"),
            {QLatin1String(start), QLatin1String(end), calcMethod});
        const int id = int(Db().LastInsertId());
        // Display numbers follow the order of the list given, starting at 1, whatever the line
        // numbers say: lines "10" and "2" passed in that order get 1 and 2.
        int n = 0;
        for (const auto& [no, total, canEnter, condition, formula] : lines)
            Db().Execute(
                QStringLiteral(
                    "INSERT INTO TAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, TOTALSUM, "
                    "CANENTER, CONDITION1, CALCULATION, HIDENLINENO) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {id, QLatin1String(no), QStringLiteral("Line ") + QLatin1String(no), QLatin1String(total),
                 canEnter, condition, QLatin1String(formula), ++n});
        return id;
    }
    QString WorkingTotal(const char* lineNo)
    {
        // Reads the working copy, not the saved details, and returns text, so an empty total can
        // be told from "0".
        return Db()
            .ExecuteScalar(
                QStringLiteral("SELECT TOTALSUM FROM memory.MTAXDECLARATION_DETAILS WHERE LINENO = ?"),
                {QLatin1String(lineNo)})
            .toString();
    }
    int WorkingLine(const char* lineNo)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT ID FROM memory.MTAXDECLARATION_DETAILS WHERE LINENO = ?"),
                           {QLatin1String(lineNo)})
            .toInt();
    }
    void FocusWorkingLine(const char* lineNo)
    {
        // ASSERT_TRUE leaves only this helper when the line is missing. The failure is recorded,
        // but the calling test goes on with whatever line was current.
        ASSERT_TRUE(Window().qLines->Locate(QStringLiteral("LINENO"), QLatin1String(lineNo)));
    }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmTaxDeclaration> window;
    // Ids of the two accounts added in SetUp, zero until then.
    int revenue = 0, vat = 0;
};

// Runs each TEST_P of the fixture twice, once on the file engine and once on the server engine, so
// expected values must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, TaxDeclarationWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// With no earlier declaration to continue from, New has to ask for the start date. The test
// cancels once, then answers and follows the new declaration through a refused Save, a refused
// close and Cancel.
TEST_P(TaxDeclarationWindowTest, FirstNewAsksTheStartAndBuildsFromTheDefinition)
{
    // Cancel in the dialog: nothing is added.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    Window().btnNewClick();
    EXPECT_FALSE(Window().Editing());
    EXPECT_EQ(Window().Adding, QStringLiteral("NO"));

    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        // The cast trusts the queue order: this answer must meet the first-period dialog. If
        // another form were opened first, the cast would treat it as the wrong class.
        auto& dialog = static_cast<TfrmAddFirstTaxDeclaration&>(form);
        dialog.edtStartDate->setText(DateToStr(EncodeDate(2009, 11, 15)));
        dialog.btnOKClick();
        return int(mrOk);
    }));
    Window().btnNewClick();
    ASSERT_TRUE(Window().Editing());
    EXPECT_EQ(Window().Adding, QStringLiteral("YES"));
    EXPECT_EQ(Window().Period.Begin, EncodeDate(2010, 1, 1));
    EXPECT_EQ(Window().Period.End, EncodeDate(2010, 1, 31));
    EXPECT_EQ(Window().edtBegin->text(), DateToStr(EncodeDate(2010, 1, 1)));
    // The 2010 definition's thirteen lines, in order, by the definition method.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "SELECT LINENO FROM memory.MTAXDECLARATION_DETAILS ORDER BY HIDENLINENO"))
                  .join(QLatin1Char(' ')),
              QStringLiteral("1 2 3 3.1 3.1.1 3.2 4 5 6 6.1 10 11 12"));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT CalcMethod FROM memory.MTAXDECLARATION")).toInt(), 2);
    // During the edit New and Edit are off, but Delete stays on for a declaration that was just
    // added. When a saved one is edited, Delete is off as well, as the edit test checks.
    EXPECT_FALSE(Window().btnNew->isEnabled());
    EXPECT_FALSE(Window().btnEdit->isEnabled());
    EXPECT_TRUE(Window().btnDelete->isEnabled());
    // The window is never shown here, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the panel itself was hidden.
    EXPECT_FALSE(Window().RowCommands->isVisibleTo(&Window()));
    // A declaration built from a definition needs its tax collector: Save refuses and writes nothing.
    messages.clear();
    Window().btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select tax account")});
    // The working copy holds a declaration at this point, so the zero count shows that the refusal
    // came before anything reached the saved table.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXDECLARATION")).toInt(), 0);
    // Closing asks; Save whose save is refused keeps the window in its edit.
    bool canClose = true;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    // The flag starts as true, so only the handler can turn it to false. The queued btn0 chooses
    // Save, Save meets the same missing tax collector, and the edit goes on.
    Window().FormCloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(Window().Editing());
    Window().btnCancelClick();
    EXPECT_FALSE(Window().Editing());
    EXPECT_TRUE(Window().btnNew->isEnabled());
}

// Starts from one saved line, so that New with true has something to copy, then works through the
// row commands: insert, move up, Tab and delete.
TEST_P(TaxDeclarationWindowTest, FormulaMethodCopiesLinesAndCalcMethodAndKeepsTheLastLine)
{
    Saved("2014-01-01", "2014-01-31", 2, {{"1", "10", 0, 0, "10"}});
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick(true);
    ASSERT_TRUE(w.Editing());
    EXPECT_TRUE(w.FormulaMethod);
    // The new period begins on the day after the last one ends, 31 January to 1 February, so no
    // start date dialog is needed.
    EXPECT_EQ(w.Period.Begin, EncodeDate(2014, 2, 1));
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral(
                             "SELECT LINENO, CALCULATION, ACCOUNTID FROM memory.MTAXDECLARATION_DETAILS")),
        QStringList{QStringLiteral("1|10|0")});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT CalcMethod FROM memory.MTAXDECLARATION")).toInt(), 2);
    EXPECT_TRUE(w.RowCommands->isVisibleTo(&w));
    // The processor works on its buffer for the current line.
    w.Protsessor->setText(QStringLiteral("[1R]*2+[9R]"));
    TModalHub::QueueAnswer(TModalAnswer::Ok()); // "Line not found: 9"
    w.asendaprotsessorClick();
    EXPECT_EQ(w.Protsessor->text(), QStringLiteral("10*2+0"));
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QStringLiteral("Line not found: 9")));
    // Line number and caption take typing in the formula method.
    EXPECT_TRUE(w.cxRowsEditing(w.cxRows->ColumnByName(QStringLiteral("cxRowsLINENO"))));
    // The only line cannot be deleted: no question is asked.
    TModalHub::Reset();
    w.btnDelRowClick();
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MTAXDECLARATION_DETAILS")).toInt(), 1);
    // The Reset above also dropped the earlier "Line not found" text; without it this list would
    // not be empty even if no question was asked.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    // Insert, move and delete keep the display numbers 1..n.
    w.btnInsertRowClick();
    // An inserted line has a NULL LINENO, shown here as '-', but already has its display number 2.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COALESCE(LINENO, '-'), HIDENLINENO FROM "
                                              "memory.MTAXDECLARATION_DETAILS ORDER BY HIDENLINENO")),
              (QStringList{QStringLiteral("1|1"), QStringLiteral("-|2")}));
    w.btnUpClick();
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("SELECT COALESCE(LINENO, '-') FROM memory.MTAXDECLARATION_DETAILS ORDER BY "
                                  "HIDENLINENO")),
        (QStringList{QStringLiteral("-"), QStringLiteral("1")}));
    w.btnUpClick(); // the first line stays first
    // Tab in the last visible column: the next line's first cell, and past the last line a new line.
    TGridColumn* last = nullptr;
    // Hidden columns are passed over, so the loop ends with the column a user would see as the
    // last one, whatever is hidden after it.
    for (TGridColumn* column : w.cxRows->Columns())
        if (column->Visible())
            last = column;
    ASSERT_NE(last, nullptr);
    const QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    w.cxRows->SetFocusedRow(0);
    w.cxRows->SetFocusedColumn(last);
    // True means the handler has dealt with the key. From row 0 it goes to row 1 and leaves the
    // last column, which is why the next call with the same key returns false.
    EXPECT_TRUE(w.cxRowsLastColumnKey(&tab));
    EXPECT_EQ(w.cxRows->FocusedRow(), 1);
    EXPECT_NE(w.cxRows->FocusedColumn(), last);
    EXPECT_FALSE(w.cxRowsLastColumnKey(&tab)); // not in the last column: the grid moves on its own
    w.cxRows->SetFocusedColumn(last);
    // Row 1 is now the last row, so the same key adds a line and the count goes from 2 to 3.
    EXPECT_TRUE(w.cxRowsLastColumnKey(&tab));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MTAXDECLARATION_DETAILS")).toInt(), 3);
    TModalHub::QueueAnswer(TModalAnswer::Yes());
    w.btnDelRowClick();
    TModalHub::QueueAnswer(TModalAnswer::Yes());
    w.btnDelRowClick();
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT LINENO, HIDENLINENO FROM memory.MTAXDECLARATION_DETAILS")),
        QStringList{QStringLiteral("1|1")});
}

TEST_P(TaxDeclarationWindowTest, EditKeepsTypedAmountsAndIsRefusedWhereItMustBe)
{
    const int id = Saved("2014-01-01", "2014-01-31", 2, {{"10", "33", 1, 0, "33"}, {"2", "5", 0, 1, "5"}});
    TfrmTaxDeclaration& w = Window();
    ASSERT_EQ(w.ShownDeclarationId(), id);

    // Another workstation edits it.
    TDatabase other;
    // A second connection to the same company plays the other workstation; its changes reach the
    // window only through the shared database.
    session.Connect(other);
    TEditLocks otherLocks(&other);
    ASSERT_TRUE(otherLocks.Take(QLatin1String(LockKind::Declaration), id, QStringLiteral("other")));
    messages.clear();
    w.btnEditClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (other) is already editing selected document")});
    // The lock has to be given back, or the next Edit would be refused for the same reason again.
    otherLocks.Release(QLatin1String(LockKind::Declaration), id, QStringLiteral("other"));

    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    EXPECT_EQ(WorkingTotal("10"), QStringLiteral("33")); // typed, kept
    EXPECT_EQ(WorkingTotal("2"), QStringLiteral("0"));   // computed again on an empty journal
    EXPECT_FALSE(w.btnDelete->isEnabled());
    EXPECT_TRUE(w.cxRowsEditing(w.cxRows->ColumnByName(QStringLiteral("cxRowsCALCULATION"))));
    // Unlike in the formula method, the line number does not take typing here, while the
    // calculation column of the current line, one that allows entry, does.
    EXPECT_FALSE(w.cxRowsEditing(w.cxRows->ColumnByName(QStringLiteral("cxRowsLINENO"))));
    EXPECT_EQ(other
                  .ExecuteScalar(
                      QStringLiteral("SELECT USER_ID FROM INUSE WHERE TUNNUS = 'TAX' AND ARVE_ID = ?"), {id})
                  .toString()
                  .trimmed(),
              QString());
    w.btnCancelClick();
    // Cancel has to release the edit lock too, otherwise the declaration would stay blocked for
    // others; the count is taken from the other connection.
    EXPECT_EQ(other.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE WHERE TUNNUS = 'TAX'")).toInt(),
              0);

    // In an archived period.
    Db().Execute(
        QStringLiteral("UPDATE PERIODS SET transactionid = 1 WHERE START <= '2014-01-31' AND FINISH >= "
                       "'2014-01-31'"));
    messages.clear();
    // The period that contains the declaration's last day, 31 January, now has a nonzero
    // transactionid, which is what marks it as archived.
    w.btnEditClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(messages, QStringList{QStringLiteral("This document is in archive, can not edit")});
    // Opens the periods again, so that the next refusal can only come from the deleted
    // declaration.
    Db().Execute(QStringLiteral("UPDATE PERIODS SET transactionid = 0"));

    // Deleted by another workstation meanwhile.
    other.Execute(QStringLiteral("DELETE FROM TAXDECLARATION WHERE ID = ?"), {id});
    messages.clear();
    // The row is gone from the database but the window still shows it, so the start date in the
    // message comes from what was read before.
    w.btnEditClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Declaration from ") + DateToStr(EncodeDate(2014, 1, 1)) +
                          QStringLiteral(" has been deleted by another user. Editing is impossible")});
}

TEST_P(TaxDeclarationWindowTest, LineAccountsAreRefusedOnTwoLinesAndWhenExcluded)
{
    Saved("2014-01-01", "2014-01-31", 2, {{"1", "0", 0, 1, "0"}});
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick();
    ASSERT_TRUE(w.Editing());
    EXPECT_EQ(w.Period.Begin, EncodeDate(2014, 2, 1));
    // The revenue account on line 3.1; the same account ticked for line 3.2 is refused naming 3.1.
    Db().Execute(
        QStringLiteral("UPDATE memory.MTAXDECLARATION_DETAILS SET ACCOUNTIDLIST = ? WHERE LINENO = '3.1'"),
        {QString::number(revenue)});
    w.qLines->Close();
    w.qLines->Open();
    FocusWorkingLine("3.2");
    // Both flags start with the value that would fail the checks below, so the test cannot pass if
    // the callback never runs.
    bool closed = true;
    bool offered = false;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& dialog = static_cast<TfrmTaxDeclAccounts&>(form);
        // Rates without accounts leave no gap in the excluded list that would hide every account.
        for (const auto& row : dialog.qAccounts)
            offered = offered || row.Id == revenue;
        dialog.SetChecked(revenue, true);
        dialog.btnCloseClick();
        // A refused close leaves the dialog without mrOk. The callback then returns mrCancel to
        // get out of it, as the real result would never come.
        closed = dialog.ModalResult() == mrOk;
        return int(mrCancel);
    }));
    // Queued second because the refusal is shown inside btnCloseClick, after the accounts dialog
    // has already taken the first answer.
    TModalHub::QueueAnswer(TModalAnswer::Ok()); // the refusal
    w.cxRowsAccountsButtonPropertiesButtonClick();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(offered);
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QStringLiteral(
        "Account T3000 is already in use on declaration line no. 3.1\nIt is not allowed to use the "
        "same account on multiple lines.")))
        << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    // The line's total is recomputed after the dialog, changed or not.
    EXPECT_EQ(WorkingTotal("3.2"), QStringLiteral("0"));

    // The VAT account (a rate's account) on line 1: Save (with a tax collector chosen) refuses with the
    // condition's text, and the next dialog opens on that account.
    Db().Execute(
        QStringLiteral("UPDATE memory.MTAXDECLARATION_DETAILS SET ACCOUNTIDLIST = ? WHERE LINENO = '1'"),
        {QString::number(vat)});
    // Any tax collector will do: without one Save would stop at "Please select tax account",
    // before it looks at the accounts on the lines.
    Db().Execute(QStringLiteral("UPDATE memory.MTAXDECLARATION SET TaxID = 1"));
    TModalHub::Reset();
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w.btnSaveClick();
    EXPECT_EQ(TModalHub::ShownTexts().value(0),
              QStringLiteral(
                  "On the line no 1 you have selected the account T2410 which is in use in VAT settings.\n"
                  "Please cancel that selection."));
    // This refusal is a modal text that needs an answer, not an entry in the message list, so the
    // list must stay empty.
    EXPECT_TRUE(messages.isEmpty());
    // Save remembers the account it objected to, so that the accounts dialog can open on it; the
    // value is used for one dialog and is 0 again afterwards.
    EXPECT_EQ(w.OffendingAccountId, vat);
    int shownFirst = 0;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& dialog = static_cast<TfrmTaxDeclAccounts&>(form);
        shownFirst = dialog.CurrentAccountId();
        dialog.SetChecked(vat, false);
        dialog.btnCloseClick();
        return int(mrOk);
    }));
    FocusWorkingLine("1");
    w.cxRowsAccountsButtonPropertiesButtonClick();
    EXPECT_EQ(shownFirst, vat);
    EXPECT_EQ(w.OffendingAccountId, 0);
    // Unticking the only account leaves the list empty, and a null database value also reads as an
    // empty string here.
    EXPECT_EQ(
        Db().ExecuteScalar(
                QStringLiteral("SELECT ACCOUNTIDLIST FROM memory.MTAXDECLARATION_DETAILS WHERE LINENO = "
                               "'1'"))
            .toString(),
        QString());
}

TEST_P(TaxDeclarationWindowTest, AFormulaErrorNamesItsLine)
{
    Saved("2014-01-01", "2014-01-31", 1, {{"1", "", 0, 0, "2+3"}, {"5", "", 0, 0, "[1R]+("}});
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick(true);
    ASSERT_TRUE(w.Editing());
    EXPECT_TRUE(w.FormulaMethod);
    messages.clear();
    w.btnSaveClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Can not save the declaration as it has error on line 5")});
    EXPECT_EQ(WorkingTotal("1"), QStringLiteral("5"));
}

// With a three-month period the quarter after the last declaration can cross a change of
// definition. October to December 2010 does and is refused; January to March 2011 does not.
TEST_P(TaxDeclarationWindowTest, AFinnishQuarterWithoutOneDefinitionIsRefused)
{
    // Country, form folder and the period setting are changed before the window exists, and the
    // window is then built here because Window() would make an Estonian one.
    localization->Country = QStringLiteral("FI");
    localization->FormsFolder =
        QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms_FI")) + QLatin1Char('/');
    // Removing any earlier value first leaves exactly one row for this setting after the insert.
    Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'taxdeclaration-period'"));
    Db().Execute(
        QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('taxdeclaration-period', '3')"));
    Saved("2010-07-01", "2010-09-30", 1, {{"301", "0", 0, 0, "0"}});
    window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("FI"));
    messages.clear();
    window->btnNewClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("The period of declaration contains several calculation methods.\n"
                                         "Please assign the period to one month in the settings")});
    // The next quarter lies in one range: built from it.
    Saved("2010-10-01", "2010-12-31", 1, {{"301", "0", 0, 0, "0"}});
    // The window already exists and has read its declarations; without re-reading, New would still
    // continue from September and be refused again.
    window->ReadDeclarations();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->Period.End, EncodeDate(2011, 3, 31));
    EXPECT_FALSE(window->FormulaMethod);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MTAXDECLARATION_DETAILS")).toInt(),
        12);
}

// The list is a register of its own: Edit, Excel, Refresh and Help (topic "7"), a declaration whose
// closing entry needs a look painted red, and closing hides it with its layout kept.
TEST_P(TaxDeclarationWindowTest, TheListIsARegisterThatLivesWithTheWindow)
{
    // Two declarations that differ in redbatch, '-' and 'X', so that one row must be painted and
    // the other must not.
    Saved("2014-01-01", "2014-01-31", 2, {{"1", "1", 0, 0, "1"}});
    const int red = Saved("2014-02-01", "2014-02-28", 2, {{"1", "2", 0, 0, "2"}});
    Db().Execute(QStringLiteral("UPDATE TAXDECLARATION SET redbatch = 'X' WHERE ID = ?"), {red});
    TfrmTaxDeclaration& w = Window();
    w.ReadDeclarations();
    TfrmTaxDeclarationOpen& list = w.List();
    list.Show();
    EXPECT_EQ(list.Setup().HelpTopic, QStringLiteral("7"));
    EXPECT_FALSE(list.btnNew->isVisible());
    EXPECT_FALSE(list.btnDel->isVisible());
    EXPECT_TRUE(list.btnExcel->isVisible());
    EXPECT_TRUE(list.btnRefresh->isVisible());
    const auto background = [&list](int row) {
        QColor back(Qt::white), text;
        QFont font;
        // Calls the grid's style handler directly, as painting would. The colour goes in as white,
        // so white coming back means that the handler left the row unpainted.
        list.cxDeclarations->OnCellStyle(list.cxDeclarations, row, nullptr, back, text, font);
        return back;
    };
    // The test does not assume a sort order: if row 0 holds the marked declaration redRow is 0,
    // otherwise 1, and with two rows 1 - redRow is the other one.
    const int redRow = list.cxDeclarations->RowValue(0, QStringLiteral("ID")).toInt() == red ? 0 : 1;
    EXPECT_EQ(background(1 - redRow), QColor(Qt::white));
    EXPECT_NE(background(redRow), QColor(Qt::white));
    const QString layout = list.LayoutPath();
    // Removing a layout file left by an earlier run makes its existence after Close proof that
    // closing wrote it.
    QFile::remove(layout);
    EXPECT_TRUE(list.Close());
    EXPECT_TRUE(QFileInfo::exists(layout));
    EXPECT_EQ(&w.List(), &list); // hidden, not freed
}

// The totals "1" and "2" tell the two declarations apart, so the checks on qLines show that the
// lines follow the header and not just the id.
TEST_P(TaxDeclarationWindowTest, NavigationAndTheListFollowTheDeclarations)
{
    const int first = Saved("2014-01-01", "2014-01-31", 2, {{"1", "1", 0, 0, "1"}});
    const int second = Saved("2014-02-01", "2014-02-28", 2, {{"1", "2", 0, 0, "2"}});
    TfrmTaxDeclaration& w = Window();
    EXPECT_EQ(w.ShownDeclarationId(), second); // the latest
    EXPECT_TRUE(w.btnPrev->isEnabled());
    EXPECT_FALSE(w.btnNext->isEnabled());
    w.btnPrevClick();
    EXPECT_EQ(w.ShownDeclarationId(), first);
    EXPECT_FALSE(w.btnPrev->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());
    EXPECT_EQ(w.qLines->FieldByName(QStringLiteral("TOTALSUM"))->AsString(), QStringLiteral("1"));
    w.btnPrevClick(); // nothing before the first
    EXPECT_EQ(w.ShownDeclarationId(), first);

    // Pressing Enter on a list row closes the list; the window shows that row.
    TfrmTaxDeclarationOpen& list = w.List();
    list.Show();
    // The list and the window share this dataset, so moving it stands for choosing a row in the
    // list.
    ASSERT_TRUE(w.tblDeclarations->Locate(QStringLiteral("ID"), second));
    // The list reacts when the key is released, so the event is a KeyRelease to match OnKeyUp.
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    list.cxDeclarations->OnKeyUp(list.cxDeclarations, &enter);
    EXPECT_FALSE(list.Visible());
    EXPECT_EQ(w.ShownDeclarationId(), second);
    EXPECT_EQ(w.qLines->FieldByName(QStringLiteral("TOTALSUM"))->AsString(), QStringLiteral("2"));

    // Another workstation removed the lines of the next declaration: Next tells and re-reads.
    w.btnPrevClick();
    TDatabase other;
    session.Connect(other);
    // Only the lines are deleted and the header stays, so Next still has a declaration to go to
    // and notices the change when it finds no lines there.
    other.Execute(QStringLiteral("DELETE FROM TAXDECLARATION_DETAILS WHERE PARENTID = ?"), {second});
    messages.clear();
    w.btnNextClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Declarations have been changed by another user. Click OK to refresh your "
                            "database")});
}

// The expected texts are kept per country in a table; the country code streamed into the checks
// names the failing row.
TEST(TaxDeclarationMessage, TextsPerCountry)
{
    struct TCase {
        const char* Country;
        const char* Check;
        const char* First;
        bool SecondVisible;
    } cases[] = {
        {"EE", "Please check:",
         "* Sales VAT in the transactions of General Journal must equal to the VAT calculated on the "
         "declaration",
         true},
        {"FI", "Please check:",
         "Arvonlisäveron verokannat muuttuivat 01.01.2013 alkaen. Varmista että olet käyttänyt "
         "myyntilaskussa oikeaa "
         "ALV-verokantaa",
         true},
        {"PL",
         "Sales VAT in the declaration has to be equal with sales vat account balance in generla ledger",
         "Please make sure the sales vat is calculated correctly in the general ledger transactions.", false},
        {"UK", "Palun kontrollige:", "* Sales tax amount must match with declared turnover", true},
    };
    for (const TCase& c : cases) {
        TfrmTaxDeclaration_Message message(nullptr, QLatin1String(c.Country));
        // Must be set before SetTexts, which puts it unchanged into the closing sentence.
        message.DifferenceText = QStringLiteral("0,35 EUR");
        message.SetTexts();
        // The Finnish text has letters outside ASCII, so the expected strings must be read as
        // UTF-8; as Latin-1 they would not match.
        EXPECT_EQ(message.lblPleaseCheck->text(), QString::fromUtf8(c.Check)) << c.Country;
        EXPECT_EQ(message.lblChecks[0]->text(), QString::fromUtf8(c.First)) << c.Country;
        // isHidden() reports the label's own state; the form is never shown, so isVisible() would
        // be false for each country.
        EXPECT_EQ(!message.lblChecks[1]->isHidden(), c.SecondVisible) << c.Country;
        EXPECT_EQ(message.lblDifference->text(),
                  QStringLiteral("Mistake of 0,35 EUR was found when VAT closing entry was created"));
    }
}

// The country code is accepted in either case, as "fi" shows. Knowing the pair of windows does not
// create them: Form() is still null on a fresh adaptor.
TEST(TaxDeclarationAdaptor, EveryCountryHasItsPair)
{
    EXPECT_TRUE(TfrmTaxDeclarationAdaptor(QStringLiteral("EE")).HasWindows());
    EXPECT_TRUE(TfrmTaxDeclarationAdaptor(QStringLiteral("fi")).HasWindows());
    EXPECT_TRUE(TfrmTaxDeclarationAdaptor(QStringLiteral("UK")).HasWindows());
    EXPECT_TRUE(TfrmTaxDeclarationAdaptor(QStringLiteral("PL")).HasWindows());
    EXPECT_EQ(TfrmTaxDeclarationAdaptor(QStringLiteral("PL")).Form(), nullptr);
    EXPECT_EQ(TfrmTaxDeclarationAdaptor(QStringLiteral("EE")).GetReportTag(QStringLiteral("repcheck")), 0);
}

} // namespace
