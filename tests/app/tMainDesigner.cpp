// The main window's report designer: one window for the run, F1 added on its first show, and the
// mode of a new layout with "Save and Close" in place of the "File" menu.
#include "app/fMain.h"
#include "app/uMainRoutines.h"
#include "app/uStartup.h"
#include "platform/os/uProcess.h"
#include "platform/report/fReportDesigner.h"
#include "platform/report/uReportLayout.h"
#include "tMainFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

class MainDesignerTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        ResetApplicationTerminated();
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        File = RootPath(QStringLiteral("layout.rtm"));
        Report.Title()->AddLabel(QStringLiteral("lblTitle"), QStringLiteral("Invoice"), 0, 0, 40);
        SaveReportLayout(Report, File);
    }
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        ResetApplicationTerminated();
    }
    TppReport Report;
    QString File;
};

QList<QAction*> HelpKeys(QWidget* w)
{
    return w->findChildren<QAction*>(QStringLiteral("runHelp"), Qt::FindDirectChildrenOnly);
}

} // namespace

TEST_F(MainDesignerTest, ANewLayoutIsSavedAndClosedFromItsOwnCommandAndF1OpensTheHelpOnce)
{
    TDesktopOpenRecorder recorder;
    // Help as an installation that has set its address.
    Data->tblLanguage->Database()->Execute(QStringLiteral(
        "UPDATE LANGUAGE SET Translated = 'https://help.test' WHERE Original = 'URL_WWW_HELP'"));
    Data->tblLanguage->Refresh();
    TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& f) {
        auto& d = dynamic_cast<TppDesigner&>(f);
        EXPECT_EQ(f.Caption(), QStringLiteral("Aruannete generaator"));
        auto* file = d.MenuBar()->findChild<QMenu*>(QStringLiteral("mniFile"));
        EXPECT_FALSE(file->menuAction()->isVisible());
        QAction* first = d.MenuBar()->actions().value(0);
        EXPECT_EQ(first->text(), QStringLiteral("Save and Close"));
        const auto help = HelpKeys(&d);
        EXPECT_EQ(help.size(), 1);
        if (!help.isEmpty()) {
            EXPECT_EQ(help[0]->shortcut(), QKeySequence(Qt::Key_F1));
            help[0]->trigger();
        }
        d.Select(Report.FindComponent(QStringLiteral("lblTitle")));
        d.MoveSelection(10, 0);
        first->trigger();
        return mrNone; // the command closed the window
    }));
    EXPECT_EQ(Main->ShowRepDesigner(Report, File, true), mrOk);
    TppReport saved;
    LoadReportLayout(saved, File);
    EXPECT_DOUBLE_EQ(saved.FindComponent(QStringLiteral("lblTitle"))->Left, 10);
    ASSERT_EQ(recorder.Targets().size(), 1);
    EXPECT_EQ(recorder.Targets()[0], HelpTopicAddress(QStringLiteral("118")));

    // Shown again in the normal mode: the same window, the "File" menu back, one help key.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& f) {
        auto& d = dynamic_cast<TppDesigner&>(f);
        EXPECT_FALSE(d.SaveAndCloseMode());
        EXPECT_TRUE(d.MenuBar()->findChild<QMenu*>(QStringLiteral("mniFile"))->menuAction()->isVisible());
        EXPECT_EQ(HelpKeys(&d).size(), 1);
        return mrCancel;
    }));
    EXPECT_EQ(Main->ShowRepDesigner(Report, File), mrCancel);
    EXPECT_EQ(Main->RepDesigner()->Report(), nullptr) << "the designer lets go of the report";
}

// A changed layout asks as the program's other windows do, with the button dialog: Cancel keeps the
// designer and the change, Don't Save closes it with the file as it was.
TEST_F(MainDesignerTest, AChangedLayoutAsksWithTheButtonDialog)
{
    const TppComponent* title = Report.FindComponent(QStringLiteral("lblTitle"));
    const double left = title->Left;
    TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& f) {
        auto& d = dynamic_cast<TppDesigner&>(f);
        d.Select(Report.FindComponent(QStringLiteral("lblTitle")));
        d.MoveSelection(10, 0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
        EXPECT_FALSE(d.Close());
        EXPECT_EQ(TModalHub::Shown().last().FormName, QStringLiteral("frmDialog"));
        EXPECT_EQ(TModalHub::Shown().last().Text, QStringLiteral("Do you want to save changes?"));
        EXPECT_TRUE(d.Modified());
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        EXPECT_TRUE(d.Close());
        return mrNone;
    }));
    EXPECT_EQ(Main->ShowRepDesigner(Report, File), mrCancel);
    TppReport stored;
    LoadReportLayout(stored, File);
    EXPECT_DOUBLE_EQ(stored.FindComponent(QStringLiteral("lblTitle"))->Left, left);
}
