/*
 * Drives the project allocation dialog against a temporary company with three projects, checking
 * how one line's amount and quantity are divided among them. Each test opens a line through
 * ShowAllocation, moves to a project's row, enters percents, amounts or ticks, and then reads the
 * dialog's rows, its Save button or the saved allocation. Rows are saved per module and memory
 * line id, so reopening the same id brings back what was saved earlier. The row handlers act on
 * the current row of tblWork, so a row must be located before a value is entered. Modal runs take
 * their answers from a queue filled beforehand.
 */
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/fWindowRoutines.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/uCompanyFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const TDateTime ProjectsDialogDay = EncodeDate(2014, 5, 6);

// The session, the dialog and the message list are shared by the helpers and the test bodies.
// Messages the windows would show end up in that list, so tests that check it exactly clear it
// first.
class ProjectsDialogTest : public ::testing::Test {
protected:
    // The order matters: the session needs the company, the inserts need the session's database,
    // and the dialog is built last, when data and projects are in place.
    void SetUp() override
    {
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // The slash is added because QTemporaryDir's path has none at its end, and the session
        // takes the folder as a prefix for file names.
        data = OpenLedgerSession(*company, privateDir.path() + QLatin1Char('/'), messages);
        // Allocation rows live in these memory tables, so they are dropped to start each test
        // without saved lines; "if exists" covers a session that has not made them yet.
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(table)));
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME) values (?, ?)"),
                         {QLatin1String(name).left(3), QLatin1String(name)});
            // Ids are collected in insertion order, so projects[0] is Alpha, projects[1] Beta and
            // projects[2] Gamma. Each must be read before the next insert replaces it.
            projects << int(Db().LastInsertId());
        }
        dialog = std::make_unique<TfrmProjects>();
    }
    void TearDown() override
    {
        // The dialog goes first because it works on the session's data, which is closed and
        // released after it.
        dialog.reset();
        InstallWindowHooks();
        data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
    }
    TDatabase& Db() { return *data->database; }
    // Defaults describe a journal line of 10 for a quantity of 1 under memory id 7. Pass another
    // id to get a line with no saved rows.
    void Open(int module = SplitModule::Journal, double amount = 10, double quantity = 1, int memoryId = 7)
    {
        dialog->ShowAllocation(true, module, amount, quantity, QStringLiteral("Line"), memoryId, 0,
                               ProjectsDialogDay);
    }
    // A failed ASSERT returns from this helper only, so the calling test goes on with whatever row
    // was current before.
    void Focus(int group) { ASSERT_TRUE(dialog->tblWork->Locate(QStringLiteral("GROUPID"), group)); }
    // The current row's numbers as text.
    QString Row(int group)
    {
        // Finds the row by project id among the dialog's own rows, whichever row is current, and
        // gives percent/quantity/amount/tick, such as 33.33/0.33/3.33/x. The default number format
        // drops trailing zeros, so 50.00 reads 50.
        for (const TAllocationRow& r : dialog->Rows())
            if (r.GroupId == group)
                return QStringLiteral("%1/%2/%3/%4")
                    .arg(r.Percent)
                    .arg(r.Quantity)
                    .arg(r.Summa)
                    .arg(r.InUse ? QStringLiteral("x") : QStringLiteral("-"));
        // An unknown project gives an empty string, which matches no expected row text.
        return {};
    }

    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmProjects> dialog;
    QTemporaryDir privateDir;
    QStringList messages;
    QList<int> projects;
};

TEST_F(ProjectsDialogTest, HiddenItPreparesAndCommitsTheLine)
{
    // A negative line is allocated like a positive one: 100 percent of -40 must give -40, sign
    // kept.
    Open(SplitModule::Journal, -40, 1);
    EXPECT_EQ(dialog->Caption(), QStringLiteral("Project Allocation"));
    EXPECT_EQ(dialog->edtDescription->text(), QStringLiteral("Line"));
    EXPECT_EQ(dialog->tblWork->RecordCount(), 3);
    EXPECT_FALSE(dialog->Visible());
    Focus(projects[1]);
    dialog->RecalcRow(TAllocationColumn::Percent, 100);
    dialog->btnOKiCalcClick();
    EXPECT_TRUE(dialog->Saved);
    EXPECT_EQ(dialog->AmountTotal(), -40);
    const std::vector<TAllocationRow> saved = SavedAllocation(Db(), true, SplitModule::Journal, 7);
    // Rows without a share are saved too, hence three for one allocated project. The check is an
    // ASSERT because the lines below index into the vector.
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1].GroupId, projects[1]);
    EXPECT_EQ(saved[1].Summa, -40);
    EXPECT_TRUE(saved[1].InUse);

    // The same instance serves the next line; cancelling leaves that line's saved rows as they were.
    Open(SplitModule::Journal, 5, 1, 8);
    EXPECT_EQ(dialog->AmountTotal(), 0);
    Focus(projects[0]);
    dialog->RecalcRow(TAllocationColumn::Percent, 100);
    dialog->btnCancelClick();
    EXPECT_FALSE(dialog->Saved);
    EXPECT_TRUE(SavedAllocation(Db(), true, SplitModule::Journal, 8).empty());
    // The amount passed now is 10, yet the total stays -40: saved rows are taken as they are and
    // not rescaled to the amount given.
    Open();
    EXPECT_EQ(dialog->AmountTotal(), -40); // line 7 again: its saved rows
}

TEST_F(ProjectsDialogTest, TypedValuesRecalcTheRowAndTheTotalsDecideSave)
{
    Open();
    dialog->Show();
    EXPECT_TRUE(dialog->btnOK->isEnabled()); // nothing allocated
    EXPECT_EQ(dialog->ActiveColumn(), TAllocationColumn::Percent);
    EXPECT_FALSE(dialog->tableViewPERCENT->ReadOnly());
    EXPECT_TRUE(dialog->tableViewSUMMA->ReadOnly());
    const char* thirds[] = {"33.33", "33.33", "33.34"};
    for (int i = 0; i < 3; ++i) {
        Focus(projects[i]);
        dialog->CellEntered(QString::fromLatin1(thirds[i]));
        // Checked before the rounding step runs. The percents add up to 33.33, 66.66 and then 100,
        // and only the last allows Save.
        EXPECT_EQ(dialog->btnOK->isEnabled(), i == 2);
        // Fires the timer by hand so the rounding step runs without waiting. 33.34 percent of 10
        // rounds to 3.33, and the missing 0.01 goes to the last row, making 3.34.
        dialog->anomaaliatimer->Fire();
    }
    EXPECT_EQ(Row(projects[0]), QStringLiteral("33.33/0.33/3.33/x"));
    EXPECT_EQ(Row(projects[2]), QStringLiteral("33.34/0.34/3.34/x")); // the rounding went to the last row
    EXPECT_EQ(AllocationShown(dialog->Totals().Amount), 10);
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    // The grid shows the rows as the dialog holds them.
    Focus(projects[2]);
    EXPECT_EQ(dialog->tblWork->FieldByName(QStringLiteral("SUMMA"))->AsFloat(), 3.34);

    // An amount beyond the line counts as 0; the Amount column becomes active by its header.
    dialog->tableViewSUMMAHeaderClick();
    EXPECT_FALSE(dialog->tableViewSUMMA->ReadOnly());
    EXPECT_TRUE(dialog->tableViewPERCENT->ReadOnly());
    Focus(projects[0]);
    // 11 is more than the line's 10, so the row drops to zero but stays ticked. The other two rows
    // still hold 66.67 percent, which is neither nothing nor the whole, so Save is off.
    dialog->CellEntered(QStringLiteral("11"));
    EXPECT_EQ(Row(projects[0]), QStringLiteral("0/0/0/x"));
    EXPECT_FALSE(dialog->btnOK->isEnabled());

    // Ticking a row gives it 100 %: with another row ticked as well Save is refused; unticking
    // the others brings it back.
    for (int group : projects) {
        Focus(group);
        dialog->tableViewINUSEPropertiesChange(group == projects[1]);
    }
    EXPECT_EQ(Row(projects[1]), QStringLiteral("100/1/10/x"));
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    Focus(projects[2]);
    dialog->tableViewINUSEPropertiesChange(true);
    EXPECT_FALSE(dialog->btnOK->isEnabled()); // 200 %
    // Gamma is still the current row, so this takes back the tick just set and leaves Beta alone
    // with 100 percent.
    dialog->tableViewINUSEPropertiesChange(false);
    dialog->btnOKClick();
    EXPECT_TRUE(dialog->Saved);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(dialog->AmountTotal(), 10);
}

// Save pressed before the timer's rounding step (the last amount posted by Save itself) still keeps
// percents that add up to 100, so that a later recompute by percents covers the line.
TEST_F(ProjectsDialogTest, SaveTakesTheRoundingStepOfAValueTypedJustBefore)
{
    Open(SplitModule::Journal, 3);
    dialog->Show();
    dialog->tableViewSUMMAHeaderClick();
    for (int group : projects) {
        Focus(group);
        // An amount of 1 out of 3 is 33.33 percent, so three rows give 99.99. The timer is not
        // fired here, which leaves the missing 0.01 for Save to add to the last row.
        dialog->CellEntered(QStringLiteral("1"));
    }
    dialog->btnOKClick();
    ASSERT_TRUE(dialog->Saved);
    const std::vector<TAllocationRow> saved = SavedAllocation(Db(), true, SplitModule::Journal, 7);
    const TAllocationTotals totals = AllocationTotals(saved);
    EXPECT_EQ(AllocationShown(totals.Percent), 100);
    EXPECT_EQ(AllocationShown(totals.Amount), 3);
    EXPECT_EQ(saved.back().Percent, 33.34);
}

TEST_F(ProjectsDialogTest, TheGridsEditsGoThroughTheHandlers)
{
    Open();
    dialog->Show();
    // Rows show by name: Alpha, Beta, Gamma. Only the active column takes a value.
    EXPECT_FALSE(dialog->tableView->SetCellText(0, dialog->tableViewSUMMA, QStringLiteral("5")));
    dialog->tableView->SetCellText(0, dialog->tableViewPERCENT, QStringLiteral("50"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Row(projects[0]), QStringLiteral("50/0.5/5/x"));
    // A tick gives the row the whole line whatever the others hold, so Alpha's 50 and Beta's 100
    // make 150 percent.
    dialog->tableView->ToggleCheck(1, dialog->tableViewINUSE);
    QCoreApplication::processEvents();
    EXPECT_EQ(Row(projects[1]), QStringLiteral("100/1/10/x"));
    EXPECT_FALSE(dialog->btnOK->isEnabled()); // 150 %
    // Emptying Alpha's cell leaves Beta's 100 percent alone, which is why Save comes back.
    dialog->tableView->SetCellText(0, dialog->tableViewPERCENT, QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(Row(projects[0]), QStringLiteral("0/0/0/x")); // emptied: 0
    EXPECT_TRUE(dialog->btnOK->isEnabled());
    // Enter moves down the active column and from the last row to the first.
    dialog->tableView->SetFocusedRow(2);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    bool handled = false;
    dialog->tableView->OnKeyDown(dialog->tableView, &enter, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(dialog->tableView->FocusedRow(), 0);
    EXPECT_EQ(dialog->tableView->FocusedColumn(), dialog->tableViewPERCENT);
}

// What is typed into the active column's cell: a number in either separator is taken, one past the
// column's range is 0 and an emptied cell 0; text that is no number, or may mean two, is refused
// naming the column and the row keeps its numbers.
TEST_F(ProjectsDialogTest, TypedCellsTakeNumbersAndRefuseTextThatIsNoNumber)
{
    Open(); // 10.00 for a quantity of 1
    dialog->Show();
    // The cases run in order on one dialog, and a refused text must leave the numbers of the case
    // before it: "abc" keeps the 50.5 percent row. Percent cases come first because the loop
    // switches to the Amount column and never back. Rounding shows in 50.5 percent of a quantity
    // of 1, which is 0.505 and becomes 0.51.
    const struct {
        TGridColumn* Column;
        const char* Typed;
        const char* Row;
        const char* Refusal;
    } rows[] = {
        {dialog->tableViewPERCENT, "100", "100/1/10/x", nullptr},
        {dialog->tableViewPERCENT, "100,01", "0/0/0/x", nullptr},
        {dialog->tableViewPERCENT, "50,5", "50.5/0.51/5.05/x", nullptr},
        {dialog->tableViewPERCENT, "abc", "50.5/0.51/5.05/x", "Percent: \"abc\" is not a number"},
        {dialog->tableViewPERCENT, "", "0/0/0/x", nullptr},
        {dialog->tableViewPERCENT, "25.5", "25.5/0.26/2.55/x", nullptr},
        {dialog->tableViewSUMMA, "10", "100/1/10/x", nullptr},
        {dialog->tableViewSUMMA, "10,01", "0/0/0/x", nullptr},
        {dialog->tableViewSUMMA, "1,2,3", "0/0/0/x", "Amount: \"1,2,3\" is not a number"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Typed);
        if (r.Column == dialog->tableViewSUMMA)
            dialog->tableViewSUMMAHeaderClick();
        messages.clear();
        dialog->tableView->SetCellText(0, r.Column, QString::fromUtf8(r.Typed));
        QCoreApplication::processEvents();
        EXPECT_EQ(Row(projects[0]), QLatin1String(r.Row));
        EXPECT_EQ(messages, r.Refusal ? QStringList{QString::fromUtf8(r.Refusal)} : QStringList());
    }
}

TEST_F(ProjectsDialogTest, TheColumnLayoutIsKeptInThePrivateFolder)
{
    Open();
    dialog->Show();
    dialog->tableViewNAME->SetWidth(123);
    // Cancel keeps the layout as well, so column widths do not depend on the allocation being
    // saved.
    dialog->btnCancelClick();
    EXPECT_TRUE(QFileInfo::exists(privateDir.filePath(QStringLiteral("frmProjectjagamine.ini"))));
    // The new dialog is built before the old one is destroyed, so the width it shows must come
    // from what was written on closing.
    dialog = std::make_unique<TfrmProjects>();
    EXPECT_EQ(dialog->tableViewNAME->Width(), 123);
    EXPECT_EQ(dialog->tableViewPERCENT->Caption(), QStringLiteral("Percent"));
    EXPECT_EQ(dialog->ActiveColumn(), TAllocationColumn::Percent);
}

TEST_F(ProjectsDialogTest, ADepreciationLineIsAllocatedByTicksOneAtATimeWithoutAmount)
{
    // The hook is static and outlives the dialog, so it is cleared at the end of the test;
    // otherwise later tests would see this state.
    TfrmProjects::DepreciationState = [] { return TDepreciationSplitState{false, 0, 0}; };
    Open(SplitModule::Depreciation, 0, 1);
    dialog->Show();
    EXPECT_FALSE(dialog->tableViewPERCENT->Visible());
    EXPECT_FALSE(dialog->tableViewQUANTITY->Visible());
    // With no amount to divide, the header click must not make Amount the active column.
    dialog->tableViewSUMMAHeaderClick();
    EXPECT_EQ(dialog->ActiveColumn(), TAllocationColumn::Percent);
    for (int group : {projects[0], projects[1]}) {
        Focus(group);
        dialog->tableViewINUSEPropertiesChange(true);
    }
    messages.clear();
    // Two ticked projects are refused: the user gets the message, Save goes off and the dialog
    // stays open with nothing saved.
    dialog->btnOKClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(SplitText::OneProject)});
    EXPECT_FALSE(dialog->btnOK->isEnabled());
    EXPECT_TRUE(dialog->Visible());
    EXPECT_FALSE(dialog->Saved);
    TfrmProjects::DepreciationState = {};
}

TEST_F(ProjectsDialogTest, NothingToAllocateAbortsAndTheModalEditReturnsTheTotal)
{
    TAllocationRequest r;
    r.Module = SplitModule::Journal;
    r.LineAmount = 25;
    r.LineQuantity = 1;
    r.MemoryLineId = 30;
    r.Date = ProjectsDialogDay;
    // Shown modally: the user gives Gamma the whole line and saves.
    TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& form) {
        // The cast relies on the allocation dialog being the next modal form shown, so the answer
        // has to be queued right before the edit that opens it.
        auto& d = static_cast<TfrmProjects&>(form);
        EXPECT_TRUE(d.tblWork->Locate(QStringLiteral("GROUPID"), projects[2]));
        d.RecalcRow(TAllocationColumn::Percent, 100);
        d.btnOKClick();
        return int(mrNone);
    }));
    double sum = 0;
    EXPECT_TRUE(EditLineSplit(nullptr, r, sum));
    EXPECT_EQ(sum, 25);
    // Cancelled, nothing changes.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    // Set to a value the edit would not produce, so that an untouched sum can be told from one
    // written on cancel.
    sum = 1;
    EXPECT_FALSE(EditLineSplit(nullptr, r, sum));
    EXPECT_EQ(sum, 1);

    // The cost-centre register is empty: the edit says so; the dialog itself aborts silently.
    r.ProjectMode = false;
    EXPECT_FALSE(EditLineSplit(nullptr, r, sum));
    EXPECT_EQ(messages.back(), QLatin1String(SplitText::NoCostCenters));
    messages.clear();
    // The list was cleared just before, so the single message expected below comes from this call,
    // which then ends in EAbort.
    EXPECT_THROW(dialog->ShowAllocation(false, 4, 5, 1, QString(), 31, 0, ProjectsDialogDay), EAbort);
    EXPECT_EQ(messages, QStringList{QLatin1String(SplitText::NoCostCenters)});
}

} // namespace
