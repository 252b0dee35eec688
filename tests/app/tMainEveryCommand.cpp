// Every command a user can click on the main window, over a company with the real windows: each
// one acts where the user sees it.

#include "app/fDialog.h"
#include "app/fLogin.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fUsers.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uUi.h"
#include "tMainFixture.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The program as it stands after the start-up: the main window on a company, the message and
// question windows, the user windows, and the Administrator logged in with every right.
class MainEveryCommandTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Dialog = std::make_unique<TfrmDialog>();
        Users.reset(MakeUsersWindow());
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Administrator")));
        Login->btnLoginClick();
        Data->lblAreAllFormsCreated = QStringLiteral("True");
        // The company chooser, and the commands a company given on the command line switches off.
        Chooser = std::make_unique<TfrmLogin>();
        Chooser->AddOnShow = false;
        for (const char* name : {"menChange", "menBackup", "menRestore", "menRestore2"})
            Main->Command(QLatin1String(name))->SetEnabled(true);
        Main->Show();
    }
    void TearDown() override
    {
        TModalHub::Reset();
        Chooser.reset();
        Login.reset();
        Users.reset();
        Dialog.reset();
        TMainWindowFixture::TearDown();
    }
    static QSet<QWidget*> VisibleWindows()
    {
        QSet<QWidget*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                windows.insert(window);
        return windows;
    }
    // Answers any question: a message with OK, the button dialog (which closes only by a button)
    // with its last button (its No or Cancel), a window by closing it.
    static void AnswerEverythingAhead()
    {
        TModalHub::Reset();
        for (int i = 0; i < 10; ++i)
            TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
                if (form.objectName() == QLatin1String("frmDialog")) {
                    QPushButton* last = nullptr;
                    for (int n = 0;
                         auto* button = form.findChild<QPushButton*>(QStringLiteral("btn%1").arg(n)); ++n)
                        last = button;
                    if (last) {
                        last->click();
                        return int(mrNone);
                    }
                }
                return int(mrCancel);
            }));
    }

    std::unique_ptr<TfrmDialog> Dialog;
    std::unique_ptr<TForm> Users;
    std::unique_ptr<TfrmUserLogin> Login;
    std::unique_ptr<TfrmLogin> Chooser;
};

TEST_F(MainEveryCommandTest, EveryEnabledCommandShowsAWindowOrAMessage)
{
    TDesktopOpenRecorder desktop;
    // The refresh shows nothing when it works: the shared tables show another workstation's rows.
    {
        TDatabase other;
        other.OpenCompanyFolder(Company->Folder(), false);
        other.Execute(QStringLiteral("INSERT INTO TAXES (NAME) VALUES ('Teise jaama maks')"));
    }
    AnswerEverythingAhead();
    Main->Command(QStringLiteral("Vrskenda1"))->Click();
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_TRUE(Data->tblTaxes->Locate(QStringLiteral("NAME"), QStringLiteral("Teise jaama maks")));

    QStringList clicked, silent;
    for (TRibbonCommand* command : Main->dxRibbon1->findChildren<TRibbonCommand*>()) {
        const QString name = command->objectName();
        // A button that only drops its menu down is no command of its own; the refresh was seen
        // above, Exit comes last.
        if (!command->Visible() || !command->Enabled() || (!command->OnClick && command->DropDown()) ||
            name == QLatin1String("Vrskenda1") || name == QLatin1String("menExit"))
            continue;
        AnswerEverythingAhead();
        const QSet<QWidget*> before = VisibleWindows();
        const qsizetype opened = desktop.Targets().size();
        command->Click();
        const QSet<QWidget*> shown = VisibleWindows() - before;
        clicked << name;
        if (TModalHub::Shown().isEmpty() && shown.isEmpty() && desktop.Targets().size() == opened)
            silent << name;
        for (QWidget* window : shown) {
            QPointer<QWidget> open = window;
            if (window == Chooser.get())
                Chooser->btnCancelClick();
            else if (auto* form = qobject_cast<TForm*>(window))
                form->Close();
            else
                window->close();
            ProcessMessages();
            if (open && open->isVisible())
                delete open.data();
        }
    }
    EXPECT_EQ(silent, QStringList{}) << "clicked: " << clicked.join(QLatin1Char(' ')).toStdString();
    // The ledger's windows, the settings, the import, the help and the company's own commands were
    // among them.
    for (const char* name :
         {"menChart", "Majandusaastad1", "Riigid1", "menItemGroups", "Pearaamatukandeimport1",
          "menProgramSettings", "menHelp", "Akendealgseadistusetaastamine1", "UserManagment", "menChange"})
        EXPECT_TRUE(clicked.contains(QLatin1String(name))) << name;
    // The maintenance commands, the data verification's window among them.
    for (const char* name : {"menArchive", "Andmetekorrastamine1", "menInventoryCalc"})
        EXPECT_TRUE(clicked.contains(QLatin1String(name))) << name;

    // Every window closed again, the refresh runs: a long-lived window that was shown (the journal
    // editor) is no open window.
    ASSERT_TRUE(clicked.contains(QStringLiteral("menGeneralJournals")));
    AnswerEverythingAhead();
    Main->Command(QStringLiteral("Vrskenda1"))->Click();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{});

    // Exit closes the main window.
    AnswerEverythingAhead();
    Main->Command(QStringLiteral("menExit"))->Click();
    EXPECT_FALSE(Main->Visible());
}

// A command refused for what the company lacks opens the register where it is added; closed by its
// close box, the register leaves no window behind that would stop the refresh.
TEST_F(MainEveryCommandTest, TheRegisterOpenedAfterARefusalLeavesNothingBehind)
{
    Data->database->Execute(QStringLiteral("DELETE FROM CONTACTS WHERE AUTOINC <> 1"));
    const struct {
        const char* Command;
        const char* Text;
        const char* Register;
    } cases[] = {
        {"menCash", "No customers and vendors found in the database. Can not continue", "frmVendors"},
        {"menBank", "No customers and vendors found in the database. Can not continue", "frmVendors"},
        {"menSettlement", "No customers and vendors found in the database. Can not continue", "frmVendors"},
        {"menTaxSettlement", "No customers and vendors found in the database. Can not continue",
         "frmVendors"},
        {"menInvoices", "No active invoice items or services found in the database. Can not continue",
         "frmArticles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        const QSet<QWidget*> before = VisibleWindows();
        Main->Command(QLatin1String(c.Command))->Click();
        QApplication::processEvents();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(c.Text)});
        const QList<QWidget*> opened = (VisibleWindows() - before).values();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0]->objectName(), QLatin1String(c.Register));
        // Closed as the window manager's close box closes it.
        QPointer<QWidget> shown = opened[0];
        QCloseEvent close;
        QApplication::sendEvent(shown, &close);
        QApplication::processEvents();
        EXPECT_TRUE(!shown || !shown->isVisible());
        // The refresh finds no open window.
        TModalHub::Reset();
        Main->Command(QStringLiteral("Vrskenda1"))->Click();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{});
    }
}

} // namespace
