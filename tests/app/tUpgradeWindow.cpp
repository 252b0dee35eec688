// The upgrade window in the real program: on top with its counter and bar while the steps run, the
// main window's ribbon disabled, closing it or the main window refused; gone when the run ends,
// also after a failed step.

#include "app/fMain.h"
#include "app/fUpgrade.h"
#include "app/uData.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uRibbon.h"
#include "tMainFixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

// The fixture leaves the company one version behind, so opening the database has upgrade steps to
// run. The steps registered here inspect the window from inside the run, and the test checks what
// they recorded.
class UpgradeWindowTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{QStringLiteral("dontDoDatabaseLogin")});
        // The upgrade window is hooked up before any test calls OpenDatabase, because the run
        // starts inside that call.
        ConnectUpgradeWindow(DataModule->Hooks);
        DataModule->SetDatabaseDirectory(Company->Folder());
        Company->Db().Execute(
            QStringLiteral("UPDATE USERSETTINGS SET VALUE = '2014.005' WHERE NAME = 'database-version'"));
    }
    void TearDown() override
    {
        // The registered steps hold references to local variables of the test body, so they must
        // be gone before another test can run upgrades.
        for (const char* v : {"2014.006", "2014.007"})
            UnregisterUpgradeStep(QLatin1String(v));
        TMainWindowFixture::TearDown();
    }

    // The defaults are the opposite of what the first test expects, so a step that never ran, or
    // found no window, fails the checks instead of passing them.
    struct TSeen {
        bool Visible = false;
        bool OnTop = false;
        bool RibbonEnabled = true;
        bool Closed = true;
        bool AltF4Swallowed = false;
        bool MainClosed = true;
        QString Counter;
        int Bar = -1;
    };
    // A step that looks at the window while it runs.
    void Step(const char* version, TSeen& seen, const QString& script = {})
    {
        // The record is captured by reference and must outlive the run; the script is copied.
        RegisterUpgradeStep(QLatin1String(version), [&seen, version, script](TUpdateForm& form) {
            TfrmUpgrade* window = UpgradeWindow();
            if (!window)
                return;
            seen.Visible = window->Visible();
            seen.OnTop = window->StayOnTop();
            seen.RibbonEnabled = frmMain->dxRibbon1->isEnabled();
            // Counts as closed if Close reports success or the window has vanished anyway.
            seen.Closed = window->Close() || !window->Visible();
            seen.MainClosed = frmMain->Close();
            QKeyEvent altF4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
            seen.AltF4Swallowed = window->PreviewKey(&altF4);
            seen.Counter = window->lblInfo->text();
            form.SetPosition(40);
            seen.Bar = window->update_progress->value();
            // The script lines must be in the form before RunScript; the failing test uses this to
            // insert into a table that does not exist.
            if (!script.isEmpty())
                form.m << script;
            form.RunScript(QLatin1String(version));
        });
    }
};

TEST_F(UpgradeWindowTest, ShownOnTopWhileTheStepsRunAndGoneAfterwards)
{
    const bool ribbonBefore = Main->dxRibbon1->isEnabled();
    TSeen first, last;
    Step("2014.006", first);
    Step("2014.007", last);
    DataModule->OpenDatabase();

    EXPECT_TRUE(first.Visible);
    EXPECT_TRUE(first.OnTop);
    EXPECT_FALSE(first.RibbonEnabled);
    EXPECT_FALSE(first.Closed);
    EXPECT_TRUE(first.AltF4Swallowed);
    EXPECT_FALSE(first.MainClosed);
    const QString counter =
        DataModule->TranslateText(QStringLiteral("Processing update:"), QStringLiteral("Main"));
    // The total is 15 although two steps are registered here, so it counts more than this test's
    // own steps.
    EXPECT_EQ(first.Counter, counter + QStringLiteral("  1 / 15"));
    EXPECT_EQ(first.Bar, 40);
    EXPECT_EQ(last.Counter, counter + QStringLiteral("  2 / 15"));
    EXPECT_EQ(UpgradeWindow(), nullptr);
    EXPECT_EQ(Main->dxRibbon1->isEnabled(), ribbonBefore);
}

TEST_F(UpgradeWindowTest, AFailedStepClosesTheWindowToo)
{
    const bool ribbonBefore = Main->dxRibbon1->isEnabled();
    TSeen seen;
    Step("2014.006", seen, QStringLiteral("INSERT INTO NOSUCHTABLE VALUES (1);"));
    Step("2014.007", seen);
    // The exception leaves OpenDatabase, so the checks after it cover the cleanup on the failing
    // path.
    EXPECT_THROW(DataModule->OpenDatabase(), EDatabaseError);
    EXPECT_TRUE(seen.Visible);
    EXPECT_EQ(UpgradeWindow(), nullptr);
    EXPECT_EQ(Main->dxRibbon1->isEnabled(), ribbonBefore);
}
