// The main window's small services on a real company: the contact person panel, help and the
// maker's pages through the desktop opener's recorder, the calculator key, the translator picture,
// the payment-in-edit test, and the relocation of the data folders.
#include "app/fMain.h"
#include "app/fTranslate.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uStartup.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uRibbon.h"
#include "tests/support/tFiles.h"
#include "tMainFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

namespace {

// Exercises the main window's small services by clicking its labels, triggering its actions and
// then checking what was shown, opened or started. Click hands a press and a release straight to
// the widget, so the handler has run by the time it returns. The fixture prepares a company but
// leaves the main window to CreateMain, since some tests must put files in place before it starts.
// Pages and links go to a TDesktopOpenRecorder and messages take their answers from TModalHub, so
// both must be ready before the click. The relocation test needs no window and works on plain
// folders.
void Click(QWidget* widget)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

class MainServicesTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        // An earlier test may have left the program marked as ending; the mark is cleared before
        // the modules are made.
        ResetApplicationTerminated();
        TMainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        ResetApplicationTerminated();
    }
    void CreateMain() { Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()}); }
    void SetContact(const QString& show, const QString& name, const QString& phone, const QString& email)
    {
        // All four settings are stored before the update, which fills the panel from them. "X"
        // switches the panel on and "-" switches it off.
        Data->SetUserSetting(QStringLiteral("company-cperson_show_on_main"), show);
        Data->SetUserSetting(QStringLiteral("company-cperson_name"), name);
        Data->SetUserSetting(QStringLiteral("company-cperson_phone"), phone);
        Data->SetUserSetting(QStringLiteral("company-cperson_email"), email);
        Main->UpdateContactPanel(QStringLiteral("UpdateAllFromSettings"));
    }
};

TEST_F(MainServicesTest, TheContactPanelShowsTheCompanysContactWithLinksWhereThereIsSomethingToOpen)
{
    CreateMain();
    ASSERT_FALSE(Main->NoDatabase);
    EXPECT_TRUE(Main->ContactPersonPanel->isHidden()); // the company does not ask for it

    TDesktopOpenRecorder recorder;
    SetContact(QStringLiteral("X"), QStringLiteral("Mari Maasikas"), QStringLiteral("+372 555 1234"), {});
    EXPECT_FALSE(Main->ContactPersonPanel->isHidden());
    EXPECT_EQ(Main->lblCPersonName->text(), QStringLiteral("Mari Maasikas"));
    // The company folder has no cperson.bmp yet, so there is no picture to show.
    EXPECT_TRUE(Main->imgCPersonThumb->isHidden());
    // A phone but no address: the name is plain text, the phone a link.
    EXPECT_FALSE(Main->lblCPersonName->font().underline());
    EXPECT_TRUE(Main->lblCPersonPhone->font().underline());
    Click(Main->lblCPersonName);
    Click(Main->lblCPersonPhone);
    // One entry for two clicks: the name has no address behind it and opens nothing. The number is
    // passed on as it was typed, spaces included.
    EXPECT_EQ(recorder.Targets(), QStringList{QStringLiteral("callto://+372 555 1234")});

    QImage picture(12, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The picture must be in the company folder before the next update, which loads it and gives
    // the label the picture's own size.
    ASSERT_TRUE(picture.save(Company->Folder() + QStringLiteral("/cperson.bmp"), "BMP"));
    SetContact(QStringLiteral("X"), QStringLiteral("Mari Maasikas"), {}, QStringLiteral("mari@example.com"));
    EXPECT_FALSE(Main->imgCPersonThumb->isHidden());
    EXPECT_EQ(Main->imgCPersonThumb->size(), QSize(12, 16));
    EXPECT_TRUE(Main->lblCPersonName->font().underline());
    EXPECT_FALSE(Main->lblCPersonPhone->font().underline());
    Click(Main->lblCPersonName);
    Click(Main->lblCPersonPhone);
    EXPECT_EQ(recorder.Targets().last(), QStringLiteral("mailto:mari@example.com"));
    // Still one call and one mail: with the phone now empty, clicking its label adds nothing.
    EXPECT_EQ(recorder.Targets().size(), 2);

    // Switched off in the settings: nothing left behind.
    SetContact(QStringLiteral("-"), QStringLiteral("Mari Maasikas"), {}, QStringLiteral("mari@example.com"));
    EXPECT_TRUE(Main->ContactPersonPanel->isHidden());
    EXPECT_TRUE(Main->lblCPersonName->text().isEmpty());
    Click(Main->lblCPersonName);
    // The address is still stored, yet with the panel switched off the emptied name no longer acts
    // as a link.
    EXPECT_EQ(recorder.Targets().size(), 2);
}

TEST_F(MainServicesTest, HelpSupportAndTheHomePageOpenTheLanguagesAddresses)
{
    CreateMain();
    TDesktopOpenRecorder recorder;
    auto* help = Main->findChild<QAction*>(QStringLiteral("runHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    const auto openAll = [&] {
        help->trigger();
        Main->Command(QStringLiteral("Saadaksimusedjaettepanekud1"))->Click();
        Main->Command(QStringLiteral("MenZolbekHomePage"))->Click();
    };
    // The shipped tables set no address: each says so and opens nothing.
    TModalHub::Reset();
    // One answer for each of the three messages that follow.
    for (int i = 0; i < 3; ++i)
        TModalHub::QueueAnswer(mrOk);
    openAll();
    EXPECT_TRUE(recorder.Targets().isEmpty());
    EXPECT_EQ(TModalHub::ShownTexts(),
              (QStringList{QStringLiteral("Help is not set up in this installation"),
                           QStringLiteral("The support page is not set up in this installation"),
                           QStringLiteral("The home page is not set up in this installation")}));

    // As an installation sets them in its language table.
    for (const char* key : {"URL_WWW_HELP", "URL_REQUEST_SUPPORT", "URL_PRODUCT_HOMEPAGE"})
        DataModule->LanguageDatabase->Execute(
            QStringLiteral("UPDATE LANGUAGE SET Translated = ? WHERE Form = '#SYSTEM#' AND Original = ?"),
            {QString(QStringLiteral("https://books.test/") + QLatin1String(key).toString().toLower()),
             QString(QLatin1String(key))});
    openAll();
    ASSERT_EQ(recorder.Targets().size(), 3);
    // Help adds the page "/117.htm" to the stored address; the other two addresses are opened as
    // they stand.
    EXPECT_EQ(recorder.Targets()[0], SystemText(QStringLiteral("URL_WWW_HELP")) + QStringLiteral("/117.htm"));
    // The comparison above reads the address through SystemText on both sides and would also hold
    // for a wrong text, so the stored beginning is checked here.
    EXPECT_TRUE(recorder.Targets()[0].startsWith(QLatin1String("https://")));
    EXPECT_EQ(recorder.Targets()[1], SystemText(QStringLiteral("URL_REQUEST_SUPPORT")));
    EXPECT_EQ(recorder.Targets()[2], SystemText(QStringLiteral("URL_PRODUCT_HOMEPAGE")));
}

TEST_F(MainServicesTest, TheCalculatorKeyStartsTheDesktopsCalculatorOrSaysThereIsNone)
{
    CreateMain();
    auto* key = Main->findChild<QAction*>(QStringLiteral("runcalc"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    const QByteArray savedPath = qgetenv("PATH");
    const QString bin = RootPath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    // With only an empty folder on the PATH, a calculator installed on the test machine cannot be
    // found.
    qputenv("PATH", bin.toUtf8());
    EXPECT_TRUE(FindCalculatorProgram().isEmpty());
    TModalHub::QueueAnswer(mrOk);
    key->trigger();
    EXPECT_EQ(
        TModalHub::ShownTexts().last(),
        QStringLiteral("No calculator program was found. Please install one, for example gnome-calculator "
                       "or kcalc"));

    const QString started = RootPath(QStringLiteral("started"));
    WriteBytes(bin + QStringLiteral("/kcalc"), QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(started).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/kcalc"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    key->trigger();
    qputenv("PATH", savedPath);
    QElapsedTimer waited;
    waited.start();
    // The calculator runs on its own and the trigger does not wait for it, so its file is looked
    // for every 20 ms, for at most 10 seconds.
    while (!QFileInfo::exists(started) && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(started));
}

TEST_F(MainServicesTest, TheTranslatorPictureOpensOneTranslator)
{
    // The picture is shown because this file lies in the program folder, so it has to be there
    // before the main window is made.
    WriteBytes(ProgramDir() + QStringLiteral("translator.txt"));
    CreateMain();
    EXPECT_FALSE(Main->imgTranslate->isHidden());
    Click(Main->imgTranslate);
    auto* translator = qobject_cast<TfrmTranslate*>(Main->FindOwnedForm(QStringLiteral("FRMTRANSLATE")));
    ASSERT_NE(translator, nullptr);
    // Minimized first, so that the second click has something to do: it must restore this same
    // window and not make another. The form is found whichever case its name is written in.
    translator->SetWindowState(TWindowState::wsMinimized);
    Main->imgTranslateClick();
    EXPECT_EQ(Main->FindOwnedForm(QStringLiteral("frmTranslate")), translator);
    EXPECT_EQ(translator->WindowState(), TWindowState::wsNormal);
}

TEST_F(MainServicesTest, APaymentIsBeingEditedWhileAPaymentWindowShowsItsNewButtonDisabled)
{
    CreateMain();
    for (const char* name : {"frmBankPayment", "frmCashPayment"}) {
        SCOPED_TRACE(name);
        TForm window(nullptr, QLatin1String(name));
        auto* create = new QPushButton(&window);
        // The buttons are found by their object names, so these must match the ones in the real
        // payment windows.
        create->setObjectName(QStringLiteral("btnNew"));
        auto* edit = new QPushButton(&window);
        edit->setObjectName(QStringLiteral("btnEdit"));
        create->setEnabled(false);
        edit->setEnabled(false);
        // Both buttons are already disabled here, but a window that is not shown does not count.
        EXPECT_FALSE(Main->IsPaymentBeingEdited()); // hidden
        window.Show();
        EXPECT_TRUE(Main->IsPaymentBeingEdited());
        // A saved payment shown with Edit disabled (a closed period, no right to edit) is not being
        // edited.
        create->setEnabled(true);
        EXPECT_FALSE(Main->IsPaymentBeingEdited());
    }
}

TEST(Relocation, TheDataOfASystemWideProgramMovesOnceIntoTheUsersDataFolder)
{
    // The first folder of the program's path is dropped and the rest kept: "/usr/lib/zolbek" ends
    // in "lib/zolbek/", "/opt/zolbek/" in "zolbek/". The closing slash may be missing in the input
    // but is present in the result. A program in the user's home gives an empty path, meaning no
    // move.
    const struct {
        const char* Program;
        const char* Expected;
    } cases[] = {{"/opt/zolbek/", "/home/u/.local/share/Vrenk/zolbek/"},
                 {"/usr/lib/zolbek", "/home/u/.local/share/Vrenk/lib/zolbek/"},
                 {"/home/u/zolbek/", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(RelocatedPrivateFolder(QLatin1String(c.Program), QStringLiteral("/home/u/.local/share")),
                  QLatin1String(c.Expected))
            << c.Program;

    QTemporaryDir root;
    const QString old = root.filePath(QStringLiteral("prog/"));
    const QString relocated = root.filePath(QStringLiteral("home/Vrenk/zolbek/"));
    WriteBytes(old + QStringLiteral("data/demo/company.db"), "db");
    WriteBytes(old + QStringLiteral("data/Firma/company.db"), "firma");
    // Each file holds its own name, so its content can be recognised after the move. The first
    // three move along with the data, while "sets.ini" and the program file "zolbek" stay.
    for (const char* name : {"zolbek.ini", "lastlogin.ini", "secret.key", "sets.ini", "zolbek"})
        WriteBytes(old + QLatin1String(name), name);
    // The list names companies by folder name and by full path: a full path below the old "data/"
    // follows the move; another path, one that only begins alike, and the other columns stay.
    const QByteArray list = "FirmaNimi\tServer\tAndmebaas\r\n"
                            "Demo\tlocalhost\tdemo\r\n"
                            "Firma\tlocalhost\t" +
                            (old + "data/Firma").toUtf8() +
                            "\r\n"
                            "Muu\tlocalhost\t" +
                            (old + "data2/Muu").toUtf8() +
                            "\r\n"
                            "Kolmas\tlocalhost\t/srv/kolmas\r\n";
    WriteBytes(old + QStringLiteral("databases.lst"), list);
    ASSERT_TRUE(MovePrivateFolder(old, relocated));
    for (const char* name : {"data/demo/company.db", "zolbek.ini", "lastlogin.ini"})
        EXPECT_TRUE(QFileInfo::exists(relocated + QLatin1String(name))) << name;
    EXPECT_EQ(ReadBytes(relocated + QStringLiteral("data/Firma/company.db")), "firma");
    EXPECT_EQ(ReadBytes(relocated + QStringLiteral("secret.key")), "secret.key");
    // The expected list is the original with that one path replaced, so the line ends, the header
    // and the "data2" path must come through byte for byte.
    QByteArray moved = list;
    moved.replace((old + "data/Firma").toUtf8(), (relocated + "data/Firma").toUtf8());
    EXPECT_EQ(ReadBytes(relocated + QStringLiteral("databases.lst")), moved);
    for (const char* name : {"sets.ini", "zolbek", "data.moving"})
        EXPECT_FALSE(QFileInfo::exists(relocated + QLatin1String(name))) << name;
    EXPECT_FALSE(QFileInfo::exists(old + QStringLiteral("data")));
    EXPECT_TRUE(QFileInfo::exists(old + QStringLiteral("sets.ini")));
    // Once moved, later starts only use the new folder.
    WriteBytes(old + QStringLiteral("databases.lst"), "new");
    // False means that nothing was moved: a new list in the old folder does not start a second
    // move.
    EXPECT_FALSE(MovePrivateFolder(old, relocated));

    // A folder that cannot be made: the error, and no "data" folder that a later start would trust.
    WriteBytes(root.filePath(QStringLiteral("blocked")));
    // The parent of the target is a plain file, so no folder can be made below it. This failure is
    // thrown, unlike the false returned when no move is due.
    EXPECT_THROW(MovePrivateFolder(old, root.filePath(QStringLiteral("blocked/zolbek/"))), EOSError);
}

} // namespace
