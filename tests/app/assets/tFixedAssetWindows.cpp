// The fixed-asset windows on both engines through their handlers: the register's New writes the
// asset only at Save (Cancel leaves nothing), a failed save keeps the card open with what was typed,
// the cost question's "No" keeps the old cost, the written-off filter and footers, Delete refused
// while run lines charge something; the card closes only through Save or Cancel and, in run-line
// mode, says while no run window is connected that it cannot recalculate; the group list and editor.

#include "app/fDialog.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "assets/fAssetWindows.h"
#include "assets/fEditFAsset.h"
#include "assets/fEditFAssetGroup.h"
#include "assets/fFAssetGroups.h"
#include "assets/fFAssets.h"
#include "assets/uAssetGroups.h"
#include "assets/uFixedAssets.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "app/uEditLocks.h"
#include "platform/os/uProcess.h"
#include "assets/fAmortization.h"
#include "assets/fAmortizationOpen.h"
#include "app/fMainStyles.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tHelpAddress.h"
#include "tests/support/tHeaderKeys.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

// The first row of a statement, its cells joined by "|" ("<none>" without a row).
static QString FirstRowCells(TDatabase& db, const char* sql)
{
    const std::vector<QVariantList> rows = db.ExecuteRows(QLatin1String(sql));
    if (rows.empty())
        return QStringLiteral("<none>");
    QStringList cells;
    // A null cell becomes an empty string, and a double loses needless decimals, so 640.0 with
    // 12.5 reads "640|12.5".
    for (const QVariant& v : rows.front())
        cells << v.toString();
    return cells.join(u'|');
}

namespace fixed_asset_windows_test {

// Gives each test a register with two assets: the lathe, in a group and charged 30 by run 1, and
// the van, written off at the end of 2025. Modal windows are answered from a queue, so the answer
// has to be queued before the handler that opens the window is called.
class FixedAssetWindowsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The base SetUp may have stopped the test; nothing below can work without its database.
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        Db().ExecuteScript(QStringLiteral(
            "DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; DELETE FROM FAssetGroups;"
            "INSERT INTO AMORT (ID, PeriodStart, PeriodEnd, NOTOK) VALUES (1, '2026-01-01', '2026-03-31', "
            "'-');"
            "INSERT INTO FAssetGroups (Description, MethodID, CostAccountID, AmortAccountID, AssetAccountID, "
            "Percent) VALUES ('Cars', 1, 5, 6, 7, 20);"));
        // Holds the group's id because that insert is the script's last statement; an insert added
        // after it would change what is returned.
        group = int(Db().LastInsertId());
        // VALUEAFTER agrees with the run line below: 1200 - 30 = 1170.
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (CODE, NAME, PRICE, PRICESTART, START, GROUPID, VALUEAFTER) "
                           "VALUES ('A1', 'Lathe', 1200, 0, '2026-01-01', ?, 1170)"),
            {group});
        lathe = int(Db().LastInsertId());
        // The end date and the value of 0 make this the written-off asset that the register hides
        // at first. END is quoted because it is an SQL keyword.
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (CODE, NAME, PRICE, PRICESTART, START, \"END\", VALUEAFTER) "
                           "VALUES ('A2', 'Old van', 800, 0, '2025-01-01', '2025-12-31', 0)"));
        // This charge of 30 is what makes Delete refuse the lathe until a test sets it to 0.
        Db().Execute(
            QStringLiteral(
                "INSERT INTO AMORTDETAIL (AMORTID, ASSETID, PERIODSUM, PRICE) VALUES (1, ?, 30, 1200)"),
            {lathe});
        window = std::make_unique<TfrmFAssets>();
        window->Show();
    }
    void TearDown() override
    {
        // The window goes first, while the localization it was created under still exists.
        window.reset();
        localization.reset();
        // The hook is static and outlives a test. One test stores a lambda that refers to its own
        // local counter, so it must be emptied here.
        TfrmEditFAsset::RecalculateRunLine = {};
        EngineWindowTest::TearDown();
    }
    // Queues an action for the next modal window. T has to be the class that really opens, since
    // the cast is not checked. The action returns mrNone, leaving the closing to whichever button
    // handler it calls; without such a call the card stays open.
    template <typename T> static void Answer(std::function<void(T&)> action)
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<T&>(form));
            return mrNone;
        }));
    }
    int Count(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }
    QString RowsAsList(const char* sql) { return FirstRowCells(Db(), sql); }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmFAssets> window;
    int group = 0, lathe = 0;
};

// Runs New three ways: cancelled, saved with a failing write, and saved again from the same card.
// The row count shows when the asset reaches the table.
TEST_P(FixedAssetWindowsTest, NewWritesAtSaveOnlyAndAFailedSaveKeepsTheCardOpen)
{
    RegisterAssetWindows();
    EXPECT_TRUE(WindowFactory(QStringLiteral("frmFAssets")) != nullptr);
    EXPECT_TRUE(WindowFactory(QStringLiteral("frmFAssetGroups")) != nullptr);

    Answer<TfrmEditFAsset>([](TfrmEditFAsset& card) {
        EXPECT_TRUE(card.pgcPages->isTabVisible(card.pgcPages->indexOf(card.tabFirst)));
        card.edtName->setText(QStringLiteral("Press"));
        // cxButton1 is the card's Cancel; with the name typed, the count must still be 2
        // afterwards.
        card.cxButton1Click();
    });
    window->btnNewClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 2);

    Answer<TfrmEditFAsset>([&](TfrmEditFAsset& card) {
        card.edtName->setText(QStringLiteral("Press"));
        card.edtPrice->setText(QStringLiteral("500"));
        card.edtStart->SetDate(EncodeDate(2026, 4, 1));
        card.edtFAssetGroup->setCurrentIndex(card.edtFAssetGroup->findData(group));
        // Makes the next write fail. The 0 after the click switches this off again, so that the
        // second Save can go through.
        TDatabase::FailNthWriteForTests(1);
        card.btnOKClick();
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(card.IsModal());
        EXPECT_EQ(card.edtName->text(), QStringLiteral("Press"));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 2);
        // Nothing is typed again: the second Save works from what the card kept after the failure.
        card.btnOKClick();
    });
    window->btnNewClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS WHERE NAME = 'Press' AND PRICE = 500"), 1);
    // The register has read the new asset and stands on it, although it was on another row before
    // New.
    EXPECT_EQ(window->tblFAssets->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Press"));
}

// Changes the cost twice with the same input and differs just in the answer, so the effect on the
// price and on the runs comes from the question.
TEST_P(FixedAssetWindowsTest, CostQuestionNoKeepsTheOldCostAndYesMarksTheRuns)
{
    ASSERT_TRUE(window->tblFAssets->Locate(QStringLiteral("ID"), lathe));
    // Here keep means keeping the new cost: true presses btn0 (Yes) and false presses btn1 (No).
    // The answer is queued inside the card's action, just before the Save that raises the
    // question.
    const auto edit = [&](bool keep) {
        Answer<TfrmEditFAsset>([&, keep](TfrmEditFAsset& card) {
            card.edtPrice->setText(QStringLiteral("1500"));
            card.memNotes->setPlainText(QStringLiteral("hall 2"));
            TModalHub::QueueAnswer(
                TModalAnswer::Press(keep ? QStringLiteral("btn0") : QStringLiteral("btn1")));
            card.btnOKClick();
        });
        window->btnEditClick();
    };
    // No drops the new price but not the rest of the card: the price stays 1200 while the note is
    // stored, and no run is marked.
    edit(false);
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT PRICE, NOTES FROM FASSETS WHERE ID = ?"), {lathe}).front(),
        (QVariantList{1200.0, QStringLiteral("hall 2")}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AMORT WHERE NOTOK = 'X'"), 0);
    // Yes stores 1500 and marks the run that charged the lathe with "X", meaning it has to be
    // saved again.
    edit(true);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PRICE FROM FASSETS WHERE ID = ?"), {lathe}).toDouble(),
        1500);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AMORT WHERE NOTOK = 'X'"), 1);
    // An answer left over would mean that one of the two saves did not ask.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// Takes the lathe from a refused Delete through No to Yes, and ends with a register that shows no
// rows.
TEST_P(FixedAssetWindowsTest, WrittenOffFilterFootersAndDelete)
{
    EXPECT_EQ(window->tblFAssets->RecordCount(), 1);
    // The footer follows the filter: 1200 for the lathe alone, then 1200 + 800 = 2000 once the van
    // is shown.
    EXPECT_EQ(window->Grid->SummaryValue(0).toDouble(), 1200);
    window->SetWrittenOffShown(true);
    EXPECT_EQ(window->tblFAssets->RecordCount(), 2);
    EXPECT_EQ(window->Grid->SummaryValue(0).toDouble(), 2000);
    window->SetWrittenOffShown(false);
    EXPECT_FALSE(window->Grid->ColumnByName(QStringLiteral("colDivision"))->Visible());

    ASSERT_TRUE(window->tblFAssets->Locate(QStringLiteral("ID"), lathe));
    // No answer is queued, because the refusal must come before any question.
    window->btnDelClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(AssetText::ActiveDepreciations)});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 2);
    // The run line is still there but charges nothing, which is enough for Delete to go on to its
    // question.
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET PERIODSUM = 0"));
    // btn1 is No, so both assets remain; btn0 in the next attempt is Yes.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDelClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 1);
    // The lathe's zero line goes with it, leaving no run line that points to a deleted asset.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AMORTDETAIL"), 0);
    // Every asset left is written off: the view is empty, Edit and Delete do nothing.
    EXPECT_EQ(window->tblFAssets->RecordCount(), 0);
    // The button remains enabled on an empty view, so the handlers themselves have to cope with
    // having no current row.
    EXPECT_TRUE(window->btnEdit->isEnabled());
    messages.clear();
    window->btnEditClick();
    window->btnDelClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS"), 1);
}

// Shows the card without a modal loop in both of its modes. Register mode is about closing;
// run-line mode is about which fields open and when a recalculation is asked for.
TEST_P(FixedAssetWindowsTest, CardClosesOnlyThroughSaveOrCancelAndRunLineModeNeedsTheRunWindow)
{
    TfrmEditFAsset card(nullptr, TAssetCardMode::Register);
    card.LoadAsset(lathe);
    card.Show();
    // Close is refused without a message, so typed values can't be lost by closing the window;
    // Cancel then closes it and leaves "cancel" in indi.
    EXPECT_FALSE(card.Close());
    EXPECT_TRUE(card.Visible());
    card.cxButton1Click();
    EXPECT_FALSE(card.Visible());
    EXPECT_EQ(card.indi, QStringLiteral("cancel"));

    TfrmEditFAsset line(nullptr, TAssetCardMode::RunLine);
    TAssetRunLine run;
    run.Price = 1200;
    // With the Sum method the period's amount is entered directly, so the amount field is open and
    // the percent field closed.
    run.Line.MethodId = DepreciationMethod::Sum;
    run.Line.PeriodSum = 30;
    line.LoadRunLine(LoadFixedAsset(Db(), lathe), run);
    line.Show();
    EXPECT_FALSE(line.edtName->isEnabled());
    EXPECT_TRUE(line.edtMethod->isEnabled());
    EXPECT_TRUE(line.edtPeriodSum->isEnabled());
    EXPECT_FALSE(line.edtPercent->isEnabled());
    EXPECT_FALSE(line.pgcPages->isTabVisible(line.pgcPages->indexOf(line.tabFirst)));
    // RecalculateRunLine is still empty here, and the card says so through this label.
    EXPECT_FALSE(line.lblRecalcUnavailable->isHidden());
    int recalculated = 0;
    // Replaces the run window with a counter. It refers to a local variable, which is why TearDown
    // clears the hook.
    TfrmEditFAsset::RecalculateRunLine = [&](TfrmEditFAsset&) { ++recalculated; };
    line.edtMethod->setCurrentIndex(line.edtMethod->findData(DepreciationMethod::StraightLine));
    // Setting the index from code is not a user's pick, so the close-up handler is called by hand.
    // It must ask for one recalculation and open the percent field.
    line.edtMethodPropertiesCloseUp();
    EXPECT_EQ(recalculated, 1);
    EXPECT_TRUE(line.edtPercent->isEnabled());
    line.edtPercent->setText(QStringLiteral("100000000.01"));
    // setText does not emit editingFinished, so the signal is sent by hand. The oversized percent
    // must not reach the line, whose value reads 0.
    emit line.edtPercent->editingFinished();
    EXPECT_EQ(line.RunLine().Line.Percent, 0);
    line.btnOKClick();
    EXPECT_EQ(line.indi, QStringLiteral("ok"));
    // OK in run-line mode leaves the asset's own PERCENT unwritten; the result is held in the
    // card's RunLine.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PERCENT FROM FASSETS WHERE ID = ?"), {lathe}).isNull(),
        true);
}

// Checks the locale's formatting both ways and the limit on the starting depreciation, first above
// the cost and then equal to it.
TEST_P(FixedAssetWindowsTest, TheCardShowsAmountsInTheLocaleAndRefusesAStartValueAboveTheCost)
{
    // The settings are global and TearDown does not restore them, so the test keeps a copy and
    // puts it back itself.
    const TFormatSettings saved = FormatSettings();
    SetCountryFormatSettings(QStringLiteral("EE"));
    Answer<TfrmEditFAsset>([&](TfrmEditFAsset& card) {
        EXPECT_EQ(card.edtPrice->text(), QStringLiteral("1 200,00"));
        // Typed with either separator, shown back in the locale's way.
        card.edtPriceStart->setText(QStringLiteral("1234.5"));
        emit card.edtPriceStart->editingFinished();
        EXPECT_EQ(card.edtPriceStart->text(), QStringLiteral("1 234,50"));
        // 1234.50 is above the cost of 1200: Save is refused, the card stays open and no question
        // is asked.
        card.btnOKClick();
        EXPECT_TRUE(card.IsModal());
        EXPECT_EQ(messages, QStringList{QLatin1String(AssetText::StartAboveCost)});
        // Exactly the cost is allowed. Since the starting value changes from 0 to 1200, Save then
        // asks whether to keep it.
        card.edtPriceStart->setText(QStringLiteral("1 200,00"));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // keep the new value
        card.btnOKClick();
    });
    // No Locate is needed: with written-off assets hidden, the lathe is the one row in view.
    window->btnEditClick();
    FormatSettings() = saved;
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PRICESTART FROM FASSETS WHERE ID = ?"), {lathe}).toDouble(),
        1200);
}

// Follows the Yes answer when no group exists, up to an asset stored without a group.
TEST_P(FixedAssetWindowsTest, WithoutGroupsTheCardOffersTheGroupListOnce)
{
    Db().Execute(QStringLiteral("DELETE FROM FAssetGroups"));
    // Yes opens the group list on the spot and keeps the card; the next Save asks no more.
    Answer<TfrmEditFAsset>([&](TfrmEditFAsset& card) {
        card.edtName->setText(QStringLiteral("Press"));
        card.edtPrice->setText(QStringLiteral("500"));
        card.edtStart->SetDate(EncodeDate(2026, 4, 1));
        // Two answers are queued in the order the windows appear: Yes to the question, then the
        // group list that it opens.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        // The list is closed without adding a group, so the next Save meets the same lack of
        // groups and must still not ask again.
        Answer<TfrmFAssetGroups>([](TfrmFAssetGroups& list) { list.Close(); });
        card.btnOKClick();
        EXPECT_TRUE(card.IsModal());
        // The card turns to the page that holds the group field, where the user would now choose
        // one.
        EXPECT_EQ(card.pgcPages->currentWidget(), card.tabFirst);
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
        card.btnOKClick();
    });
    window->btnNewClick();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS WHERE NAME = 'Press' AND GROUPID IS NULL"), 1);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// Without groups the card's own checks still come first: a card they refuse asks nothing else; the
// group question comes once they pass.
TEST_P(FixedAssetWindowsTest, WithoutGroupsARefusedCardAsksNoGroupQuestion)
{
    Db().Execute(QStringLiteral("DELETE FROM FAssetGroups"));
    Answer<TfrmEditFAsset>([&](TfrmEditFAsset& card) {
        card.edtName->setText(QStringLiteral("Press"));
        card.edtPrice->setText(QStringLiteral("500"));
        // 600 is above the cost of 500, so this Save has to stop at the card's own check.
        card.edtPriceStart->setText(QStringLiteral("600"));
        card.edtStart->SetDate(EncodeDate(2026, 4, 1));
        card.btnOKClick(); // nothing is queued: a question here fails the test
        EXPECT_TRUE(card.IsModal());
        EXPECT_EQ(messages, QStringList{QLatin1String(AssetText::StartAboveCost)});
        card.edtPriceStart->setText(QStringLiteral("100"));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // not now
        card.btnOKClick();
    });
    window->btnNewClick();
    // The question is counted over both saves: the refused one adds nothing, the accepted one adds
    // one.
    EXPECT_EQ(TModalHub::ShownTexts().count(QLatin1String(AssetText::NoGroupsYet)), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FASSETS WHERE NAME = 'Press' AND PRICESTART = 100"), 1);
}

// Covers the group editor with the method field shown (PL) and hidden (GB), and the list's
// messages when it has nothing to edit or delete.
TEST_P(FixedAssetWindowsTest, GroupListAndEditor)
{
    localization->Country = QStringLiteral("PL");
    std::unique_ptr<TfrmFAssetGroups> groups = std::make_unique<TfrmFAssetGroups>();
    groups->Show();
    Answer<TfrmEditFAssetGroup>([](TfrmEditFAssetGroup& editor) {
        EXPECT_FALSE(editor.edtMethod->isHidden());
        EXPECT_EQ(editor.edtMethod->currentData().toInt(), 0);
        editor.edtDescription->setText(QStringLiteral("  Tools"));
        // No account is chosen yet, so the editor stays open with a message. The same Save passes
        // after the three accounts are set, leaving that message the only one.
        editor.btnSaveClick();
        EXPECT_TRUE(editor.IsModal());
        editor.edtCostAccount->setCurrentIndex(1);
        editor.edtAmortAccount->setCurrentIndex(1);
        editor.edtAssetAccount->setCurrentIndex(1);
        editor.btnSaveClick();
    });
    groups->btnNewClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(AssetGroupAccountsText)})
        << messages.join(u'\n').toStdString();
    // The leading blanks of the description are stored as typed, and the untouched method is
    // stored as 0.
    EXPECT_EQ(RowsAsList("SELECT Description, MethodID FROM FAssetGroups WHERE Description = '  Tools'"),
              QStringLiteral("  Tools|0"));
    // Deleted behind the list's back, so the list has to be refreshed before its buttons see that
    // it is empty.
    Db().Execute(QStringLiteral("DELETE FROM FAssetGroups"));
    groups->tblGroups->Refresh();
    messages.clear();
    groups->btnEditClick();
    groups->btnDelClick();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("No groups found to edit"),
                                     QStringLiteral("No groups found to delete")}));

    localization->Country = QStringLiteral("GB");
    TfrmEditFAssetGroup hidden(nullptr, QStringLiteral("GB"));
    EXPECT_TRUE(hidden.edtMethod->isHidden());
    // A hidden method field still has to give a defined value, which is 0.
    EXPECT_EQ(hidden.Values().MethodId, 0);
}

// A new asset's card filled by keys: the name and cost typed, the first-depreciation page clicked
// and its group chosen by typing the start of its description, which brings the group's rate and
// shows its accounts; saved, the asset holds the group and the rate.
TEST_P(FixedAssetWindowsTest, TheGroupIsChosenByTypingIntoItsLookupAndSaved)
{
    // A second group beside "Cars", with its own rate of 12.5, so a wrong pick would show in the
    // description and in the percent.
    Db().Execute(
        QStringLiteral("INSERT INTO FAssetGroups (Description, MethodID, CostAccountID, "
                       "AmortAccountID, AssetAccountID, Percent) VALUES ('Tools', 1, 5, 6, 7, 12.5)"));
    const int tools = int(Db().LastInsertId());
    Answer<TfrmEditFAsset>([](TfrmEditFAsset& card) {
        HeaderKeys::Type(card.edtName, QStringLiteral("Drill"));
        HeaderKeys::Type(card.edtPrice, QStringLiteral("640"));
        QTest::keyClick(card.edtPrice, Qt::Key_Return);
        card.edtStart->SetDate(EncodeDate(2026, 4, 1));
        QTabBar* tabs = card.pgcPages->tabBar();
        // The click goes to the tab bar, at the centre of the page's tab, as a user's would; the
        // page is not switched from code.
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(card.pgcPages->indexOf(card.tabFirst)).center());
        // A failed ASSERT leaves just this lambda, so the card would then not be saved and the
        // checks after New would fail too.
        ASSERT_EQ(card.pgcPages->currentWidget(), card.tabFirst);
        HeaderKeys::Click(card.edtFAssetGroup);
        // Two lower-case letters are enough to find "Tools", so the look-up ignores case and
        // completes from the start of the text.
        QTest::keyClicks(card.edtFAssetGroup, QStringLiteral("to"));
        EXPECT_EQ(card.edtFAssetGroup->currentText(), QStringLiteral("Tools"));
        EXPECT_EQ(card.edtFirstPercent->text(), QStringLiteral("12,50"));
        EXPECT_FALSE(card.lblGroupAssetAccount->text().isEmpty());
        card.btnOKClick();
    });
    window->btnNewClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // The asset must hold its own copy of the group's rate and not merely the group's id.
    EXPECT_EQ(RowsAsList("SELECT PRICE, GROUPID, FIRSTPERCENT FROM FASSETS WHERE NAME = 'Drill'"),
              QStringLiteral("640|%1|12.5").arg(tools));
}

INSTANTIATE_TEST_SUITE_P(Engines, FixedAssetWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace fixed_asset_windows_test

// The depreciation run editor on both engines through its handlers: New and Save in its modes, a
// save whose write fails keeps the edit and its lock, Previous and Next over the shared run set,
// Delete after its question, and the close question's three answers.

namespace amortization_window_test {

// Gives each test the run editor over one active period, 2014, and one asset, so each run has a
// single line. The line is easy to work out: 1200 x 20 % / 12 = 20 for a month. Run numbers and
// ids are read from the shared AmortRunSet, which changes with each New, Save and Delete.
class AmortizationWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // INUSE holds the editing locks. It starts empty so that tests can count its rows and know
        // they belong to this window.
        Db().ExecuteScript(QStringLiteral(
            "DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; DELETE FROM FAssetGroups; "
            "DELETE FROM INUSE; DELETE FROM PERIODS; "
            "INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2014-01-01', '2014-12-31', 1); "
            "INSERT INTO FAssetGroups (ID, COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, METHODID) VALUES "
            "(7, "
            "61, 62, 63, 1); "
            "INSERT INTO FASSETS (NAME, PRICE, PRICESTART, START, GROUPID, FIRSTPERCENT) VALUES ('Lathe', "
            "1200, 0, "
            "'2014-01-01', 7, 20);"));
        window = std::make_unique<TfrmAmortization>();
        window->Show();
    }
    void TearDown() override
    {
        window.reset();
        localization.reset();
        EngineWindowTest::TearDown();
    }
    // Counts stored runs; a run still being edited must not show up here.
    int Runs() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM AMORT")).toInt(); }
    QString Rows(const char* sql) { return FirstRowCells(Db(), sql); }
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmAmortization> window;
};

// Walks through a run's life: New, a failed Save, a good Save, a second run, moving between the
// two and deleting the latest.
TEST_P(AmortizationWindowTest, NewSaveFailedSaveAndTheRunSet)
{
    EXPECT_FALSE(window->btnEdit->isEnabled());
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(window->btnNew->isEnabled());
    EXPECT_EQ(window->justadded, QStringLiteral("YES"));
    // New has already worked out the line for the one asset, before anything is stored.
    EXPECT_EQ(window->cxItems->DataSet()->RecordCount(), 1);
    EXPECT_TRUE(window->Lock->Locked());

    // A failing write: still editing, with its lock, and nothing stored.
    TDatabase::FailNthWriteForTests(3);
    EXPECT_FALSE(window->SaveDocument());
    TDatabase::FailNthWriteForTests(0);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->Lock->Locked());
    EXPECT_EQ(Runs(), 0);

    // The same edit is saved without entering anything again, then its lock is released and
    // justadded turns to "NO".
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_FALSE(window->Lock->Locked());
    EXPECT_EQ(window->justadded, QStringLiteral("NO"));
    EXPECT_EQ(Runs(), 1);
    EXPECT_TRUE(window->btnBatch->isEnabled());

    window->btnNewClick();
    ASSERT_TRUE(window->SaveDocument());
    // Both runs are in the set and the window stands on the second, so there is nothing for Next.
    EXPECT_EQ(AmortRunSet().Ids.size(), 2u);
    EXPECT_FALSE(window->btnNext->isEnabled());
    window->btnPrevClick();
    EXPECT_EQ(AmortRunSet().Index, 0);
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());

    // Only the latest run goes; asked first.
    messages.clear();
    // The window now shows the first run. Delete refuses it because a later one exists, and does
    // so before asking.
    window->btnDeleteClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(AmortText::NotLatest)});
    window->btnNextClick();
    // btn0 is Yes; this time the window is back on the latest run.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_EQ(Runs(), 1);
}

// Closing an edited run asks Save, Don't Save or Cancel: a refused save and Cancel keep the window,
// the edit, its lock and its lines; Don't Save drops the edit and its lock; Save stores the run.
TEST_P(AmortizationWindowTest, TheCloseQuestionKeepsTheEditUnlessSavedOrDropped)
{
    // The order of the rows matters. The first two leave the edit open for the next row, "Don't
    // Save" ends it, and "Save" begins with a fresh run. FailWrite 0 means that no write fails.
    const struct {
        const char* Name;
        const char* Button;
        int FailWrite;
        bool Closes;
        int Runs;
    } cases[] = {
        {"Save, refused", "btn0", 3, false, 0},
        {"Cancel", "btn2", 0, false, 0},
        {"Don't Save", "btn1", 0, true, 0},
        {"Save", "btn0", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!window->Editing())
            window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
        // Forgets the texts of the earlier rows, so the list compared below holds this row's
        // question alone.
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        TDatabase::FailNthWriteForTests(c.FailWrite);
        // Starts as true, so a false can come from nowhere but the handler.
        bool canClose = true;
        window->FormCloseQuery(canClose);
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
        // Permission to close, the end of the edit and the release of the lock go together: either
        // all three happen or none.
        EXPECT_EQ(canClose, c.Closes);
        EXPECT_EQ(window->Editing(), !c.Closes);
        EXPECT_EQ(window->Lock->Locked(), !c.Closes);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(), c.Closes ? 0 : 1);
        EXPECT_EQ(Runs(), c.Runs);
        if (!c.Closes) {
            // A kept edit must still have its line, or the user would go on with an empty run.
            EXPECT_EQ(window->cxItems->DataSet()->RecordCount(), 1);
        }
    }
}

// The red header of a run to be saved again, cleared by Edit; Previous over a run that another
// workstation deleted tells so and reads the runs again.
TEST_P(AmortizationWindowTest, TheRedHeaderAndARunGoneUnderPrevious)
{
    // Two runs are needed: the second gets the red mark, and the first is the one deleted behind
    // the window's back.
    window->btnNewClick();
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    const int first = AmortRunSet().Current();
    window->btnNewClick();
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    const int second = AmortRunSet().Current();
    EXPECT_TRUE(window->lblNeedsResave->isHidden());

    Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = 'X' WHERE ID = ?"), {second});
    // The mark was written straight to the table, so the window has to read the run again before
    // it can show it.
    window->viewmodeClick();
    EXPECT_FALSE(window->lblNeedsResave->isHidden());
    EXPECT_EQ(window->pnlHeader->palette().color(QPalette::Window), QColor(255, 202, 202));
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
    // Edit already hides the warning, before the run is saved, and it stays hidden when the saved
    // run is shown.
    EXPECT_TRUE(window->lblNeedsResave->isHidden());
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(window->lblNeedsResave->isHidden());

    // The lines go before their run, and AmortRunSet is not told about either.
    Db().Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {first});
    Db().Execute(QStringLiteral("DELETE FROM AMORT WHERE ID = ?"), {first});
    messages.clear();
    // Still enabled, because the set in memory lists the deleted run; the loss is noticed on the
    // click itself.
    ASSERT_TRUE(window->btnPrev->isEnabled());
    window->btnPrevClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(AmortText::RunsChanged)});
    // After the new reading the set holds the second run alone. The window stays on it, with
    // nowhere to go in either direction.
    EXPECT_EQ(AmortRunSet().Ids, std::vector<int>{second});
    EXPECT_EQ(window->StoredDocumentId(), second);
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_FALSE(window->btnNext->isEnabled());
}

// The window's keys: Ctrl+N makes a run while New is enabled, Ctrl+S and F10 save while Save is,
// F1 and the Help button open topic 6; the line editor opens on Enter, the ellipsis or a double
// click only while editing; the C and P buttons show and click only while editing.
TEST_P(AmortizationWindowTest, KeysHelpAndTheButtonsOfTheLines)
{
    // Hands a key to the window's own preview and returns whether the window took it, so false
    // means that the shortcut did nothing.
    const auto press = [this](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return window->PreviewKey(&event);
    };
    // Calls the grid's key handler as the grid would. handled starts as false, so true shows that
    // the line editor's branch was taken.
    const auto enterInGrid = [this] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        bool handled = false;
        window->cxItems->OnKeyDown(window->cxItems, &event, handled);
        return handled;
    };
    TGridColumn* const ellipsis = window->cxItems->ColumnByName(QStringLiteral("cxItemsEditButton"));
    ASSERT_NE(ellipsis, nullptr);
    EXPECT_EQ(ellipsis->Index(), 0);
    // Returns the visibility of the two split buttons, cost centres first and projects second.
    const auto splitButtons = [this] {
        QList<bool> shown;
        for (const char* c : {"cxItemsExpensesButton", "cxItemsProjectButton"})
            shown << window->cxItems->ColumnByName(QLatin1String(c))->ShowButtons;
        return shown;
    };

    {
        // The inner block ends the opener's recording and removes the temporary help folder before
        // the rest of the test runs.
        QTemporaryDir languages;
        UseTestHelpSite(*session.Data(), languages.path());
        TDesktopOpenRecorder opened;
        auto* help = window->findChild<QToolButton*>(QStringLiteral("btnHelp"));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->parentWidget()->objectName(), QStringLiteral("Help"));
        help->click();
        EXPECT_TRUE(press(Qt::Key_F1));
        // Two equal entries: one from the button, one from F1.
        EXPECT_EQ(opened.Targets(), QStringList(2, QStringLiteral("https://help.test/6.htm")));
    }

    // Browsing: Save's keys do nothing, Ctrl+N makes a run.
    EXPECT_FALSE(press(Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(press(Qt::Key_F10));
    EXPECT_EQ(splitButtons(), QList<bool>({false, false}));
    ASSERT_TRUE(press(Qt::Key_N, Qt::ControlModifier));
    ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(splitButtons(), QList<bool>({true, true}));
    EXPECT_FALSE(press(Qt::Key_N, Qt::ControlModifier)); // New is disabled while editing
    // One lock row: the refused second Ctrl+N has not started another edit.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(), 1);

    // The line editor opens from each of its three places (each answered Cancel: the line stays).
    for (const auto& open : std::initializer_list<std::function<void()>>{
             [&] { EXPECT_TRUE(enterInGrid()); }, [&] { window->cxItems->ClickButton(0, ellipsis); },
             [&] { window->cxItems->OnDblClick(window->cxItems); }}) {
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
        open();
        // The queued Cancel was used up, which proves that the editor really opened from this
        // place.
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    }

    EXPECT_TRUE(press(Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(window->Editing()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Runs(), 1);
    EXPECT_EQ(splitButtons(), QList<bool>({false, false}));
    // A second run is started so that F10 gets an edit of its own to save.
    ASSERT_TRUE(press(Qt::Key_N, Qt::ControlModifier));
    ASSERT_TRUE(window->Editing());
    EXPECT_TRUE(press(Qt::Key_F10));
    EXPECT_FALSE(window->Editing()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Runs(), 2);

    // Browsing again: nothing of a line opens (an unanswered window would fail the case).
    EXPECT_FALSE(enterInGrid());
    window->cxItems->ClickButton(0, ellipsis);
    window->cxItems->ClickButton(0, window->cxItems->ColumnByName(QStringLiteral("cxItemsProjectButton")));
    EXPECT_EQ(Runs(), 2);
}

// A run line's accounts typed into the line editor's account look-ups (the codes' first keys) are
// what the saved run and the asset card hold.
TEST_P(AmortizationWindowTest, TheLineEditorsAccountsAreChosenByTypingTheirCodes)
{
    const auto account = [this](const char* code) {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES (?, 'A', 0, 0)"),
            {QLatin1String(code)});
        return int(Db().LastInsertId());
    };
    // The three codes share their first three digits, so just the fourth key decides between them.
    const int expense = account("7771"), accumulated = account("7772"), asset = account("7773");
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
    // Queued before Enter is sent, since the line editor opens inside that call and is filled in
    // there.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& card = static_cast<TfrmEditFAsset&>(form);
        // For a run line the card opens on tabLast, where the three account boxes are.
        EXPECT_EQ(card.pgcPages->currentWidget(), card.tabLast);
        for (const auto& [box, code] :
             {std::pair{card.edtLossAccount, "7771"}, std::pair{card.edtAmortAccount, "7772"},
              std::pair{card.edtAssetAccount, "7773"}}) {
            HeaderKeys::Click(box);
            QTest::keyClicks(box, QLatin1String(code));
            EXPECT_TRUE(box->currentText().startsWith(QLatin1String(code))) << code;
        }
        card.btnOKClick();
        return mrNone;
    }));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    bool handled = false;
    window->cxItems->OnKeyDown(window->cxItems, &enter, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    // The ids are listed in the order of the selected columns: loss, accumulated depreciation,
    // asset.
    const QString typed = QStringLiteral("%1|%2|%3").arg(expense).arg(accumulated).arg(asset);
    EXPECT_EQ(Rows("SELECT LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID FROM AMORTDETAIL"), typed);
    // Saving the run also carries the line's accounts over to the asset's own row.
    EXPECT_EQ(Rows("SELECT LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID FROM FASSETS"), typed);
}

// The line grid wears the main window's disabled look while a stored run is shown and its editing
// look while a run is made or changed, the split cells green over either; New and Edit switch off
// the run list's filter (the search text typed into it).
TEST_P(AmortizationWindowTest, TheGridsLookFollowsTheModeAndNewAndEditClearTheListsFilter)
{
    const TGridStyles styles = SharedGridStyles();
    // If both looks had the same colour, the comparisons below would pass without proving
    // anything.
    ASSERT_NE(styles.Gridirida.Background, styles.Disabled_Gridirida.Background);
    // Asks the grid's style handler for the first row's background in the given column. The colour
    // starts as invalid, so a handler that sets nothing is noticed.
    const auto background = [this](const char* column) {
        QColor back, text;
        QFont font;
        window->cxItems->OnCellStyle(window->cxItems, 0, window->cxItems->ColumnByName(QLatin1String(column)),
                                     back, text, font);
        return back;
    };
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(background("cxItemsASSETID"), styles.Gridirida.Background);
    // Changes the working copy that the edit uses. Any split total other than 0 should colour its
    // cell; -1 shows that a negative one counts.
    Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET PROJECTSUM = -1"));
    window->tblMAmortDetail->Refresh();
    EXPECT_EQ(background("cxItemsProjectButton"), QColor(208, 248, 199));
    // The other split cell keeps the editing look: each button follows its own total.
    EXPECT_EQ(background("cxItemsExpensesButton"), styles.Gridirida.Background);
    // Puts the working copy back to 0 before the run is saved; the next total is written to the
    // stored lines instead.
    Db().Execute(QStringLiteral("UPDATE memory.MAMORTDETAIL SET PROJECTSUM = 0"));
    ASSERT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(background("cxItemsASSETID"), styles.Disabled_Gridirida.Background);
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET EXPENSESUM = 20"));
    // Reads the stored run again. The green must now win over the disabled look as it did over the
    // editing one.
    window->viewmodeClick();
    EXPECT_EQ(background("cxItemsExpensesButton"), QColor(208, 248, 199));

    window->btnOpenClick();
    TfrmAmortizationOpen& list = window->RunList();
    ASSERT_TRUE(list.Visible());
    TDBGrid* grid = list.Grid;
    // Types the first letter of what row 0 shows in the focused column, so the search has a match
    // and its text is kept.
    const auto typeIntoList = [grid] {
        QTest::keyClicks(grid->View(), grid->DisplayText(0, grid->FocusedColumn()).left(1));
        return grid->IncSearchText();
    };
    for (const auto& [name, command] :
         {std::pair<const char*, std::function<void()>>{"New", [this] { window->btnNewClick(); }},
          {"Edit", [this] { window->btnEditClick(); }}}) {
        SCOPED_TRACE(name);
        // Without a search text to begin with, finding it empty after the command would prove
        // nothing.
        ASSERT_FALSE(typeIntoList().isEmpty());
        command();
        ASSERT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
        EXPECT_EQ(grid->IncSearchText(), QString());
        // Ends the edit so that the next command starts from browsing, with the list ready to be
        // typed into again.
        window->btnCancelClick();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AmortizationWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace amortization_window_test
