// The small settings windows through their handlers: the inventory number series (with a failing
// write and a second workstation), the About window's lines and links, and the e-mail result window's
// states and log toggle.
#include "app/fAbout.h"
#include "app/fDialog.h"
#include "app/fEmailInfo.h"
#include "app/fInventorySettings.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uParams.h"
#include "app/uSettings.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tFiles.h"
#include "tMainFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SmallSettingsWindowsTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        TMainWindowFixture::TearDown();
    }
    TDatabase& Db() { return *Data->database; }
    QString Setting(const char* name) { return GetUserSetting(Db(), QLatin1String(name)); }
};

TEST_F(SmallSettingsWindowsTest, TheNumberSeriesShowsValidatesAndSavesWhatChanged)
{
    Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME IN ('stockout-nr', 'production-nr')"));
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("15"));
    TfrmInventorySettings window(Main.get());
    window.Show();
    EXPECT_EQ(window.edtStockIn->text(), QStringLiteral("15"));
    EXPECT_EQ(window.edtStockOut->text(), QString()); // no setting yet
    window.edtProduction->setText(QStringLiteral("00042"));
    // Over the limit: refused with a message, kept as typed, nothing stored.
    window.edtStockOut->setText(QStringLiteral("100000001"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    window.btnSaveClick();
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts().front().contains(QStringLiteral("100000000")));
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.edtStockOut->text(), QStringLiteral("100000001"));
    EXPECT_EQ(Setting("stockout-nr"), QString());
    TModalHub::Reset();
    window.edtStockOut->clear();

    // A write that fails keeps the window open and stores nothing.
    TDatabase::FailNthWriteForTests(2);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    window.btnSaveClick();
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("15"));
    EXPECT_EQ(Setting("production-nr"), QString());

    window.btnSaveClick();
    EXPECT_FALSE(window.Visible());
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    EXPECT_EQ(GetUserSetting(other, QStringLiteral("stockout-nr")), QString()); // left as it was
    EXPECT_EQ(GetUserSetting(other, QStringLiteral("production-nr")), QStringLiteral("00042"));

    // Cancel stores nothing.
    TfrmInventorySettings again(Main.get());
    again.Show();
    again.edtStockIn->setText(QStringLiteral("99"));
    again.btnCancelClick();
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("15"));
}

// Documents of another workstation take stock-in numbers while the window is open: a number typed
// over them is refused with the settings' message and kept; closing then asks before dropping it.
TEST_F(SmallSettingsWindowsTest, AStaleNumberSeriesIsRefusedKeptAndClosingAsksFirst)
{
    SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("15"));
    const auto question = std::make_unique<TfrmDialog>(); // freed with the test, as the program's is
    TfrmInventorySettings window(Main.get());
    window.Show();
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    for (int expected : {15, 16, 17}) {
        TTransaction save(other);
        EXPECT_EQ(TakeDocumentNumber(other, TNumberSeries::StockIn, 0).Counter, expected);
        save.Commit();
    }
    window.edtStockIn->setText(QStringLiteral("16"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    window.btnSaveClick();
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts().front().contains(QStringLiteral("\"Next Inventory In Tr. No.\"")))
        << TModalHub::ShownTexts().front().toStdString();
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.edtStockIn->text(), QStringLiteral("16"));
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("18"));
    TModalHub::Reset();

    // "No" keeps the window and what was typed; "Yes" closes it with nothing written.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window.btnCancelClick();
    EXPECT_TRUE(window.Visible());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window.btnCancelClick();
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(TModalHub::ShownTexts().filter(QLatin1String(DropChangesText)).size(), 2);
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("18"));
}

TEST_F(SmallSettingsWindowsTest, AboutShowsTheVersionTheBuildTimeAndOpensOnlyItsKindsOfLinks)
{
    WriteBytes(ProgramDir() + QStringLiteral("development.txt"));
    TfrmAbout about(Main.get());
    about.Show();
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("version 2014.088"));
    EXPECT_FALSE(about.lblCompilation->isHidden());
    EXPECT_TRUE(about.lblCompilation->text().startsWith(QStringLiteral("[Compilation date ")));
    EXPECT_EQ(about.lblPhone->text(), QStringLiteral("+372 000 0000"));

    // The shipped tables name no e-mail or home page: those labels are empty and open nothing.
    EXPECT_TRUE(about.lblEmail->text().isEmpty());
    EXPECT_TRUE(about.lblWeb->text().isEmpty());
    TDesktopOpenRecorder opened;
    about.lblEmailClick();
    about.lblWebClick();
    EXPECT_TRUE(opened.Targets().isEmpty());
    // As an installation sets them.
    about.lblEmail->setText(QStringLiteral("support@books.test"));
    about.lblWeb->setText(QStringLiteral("books.test/et"));
    about.lblPhoneClick();
    about.lblEmailClick();
    about.lblWebClick();
    EXPECT_EQ(opened.Targets(),
              (QStringList{QStringLiteral("callto:+3720000000"), QStringLiteral("mailto:support@books.test"),
                           QStringLiteral("https://books.test/et")}));
    // Texts edited into the language table open nothing else.
    about.lblWeb->setText(QStringLiteral("file:///etc/passwd"));
    about.lblEmail->setText(QStringLiteral("a@b.ee?attach=/etc/passwd"));
    about.lblWebClick();
    about.lblEmailClick();
    EXPECT_EQ(opened.Targets().size(), 3);

    about.lblVersionDblClick();
    const QString details = about.lblVersion->text();
    EXPECT_EQ(details, QStringLiteral("2014.088  Lang=EESTI  Locale=EE"));
    about.lblVersion->setText(QStringLiteral("x"));
    about.lblVersionDblClick();
    EXPECT_EQ(about.lblVersion->text(), QStringLiteral("x"));

    // Without the development marker there is no build line.
    QFile::remove(ProgramDir() + QStringLiteral("development.txt"));
    TfrmAbout plain(Main.get());
    EXPECT_TRUE(plain.lblCompilation->isHidden());
}

TEST_F(SmallSettingsWindowsTest, TheSendingResultLaysOutEachStateAndTheLogToggleRestoresTheHeight)
{
    TfrmEmailInfo info;
    info.ShowInfoText = QStringLiteral("Show information");
    info.HideInfoText = QStringLiteral("Hide information");
    EXPECT_EQ(info.width(), 390);
    EXPECT_EQ(info.height(), 136);
    const struct {
        int State;
        int Height;
        bool Progress;
        int Lines;
        int OkTop; // -1 hidden
        int ToggleTop;
    } cases[] = {{1, 126, false, 1, 60, -1},
                 {2, 136, false, 2, 70, 75},
                 {3, 150, false, 3, 84, 89},
                 {4, 100, true, 1, -1, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.State);
        info.lblInfo1->setText(QStringLiteral("left over"));
        info.SetState(c.State);
        EXPECT_EQ(info.State(), c.State);
        EXPECT_EQ(info.height(), c.Height);
        EXPECT_EQ(!info.ProgressBar->isHidden(), c.Progress);
        EXPECT_EQ(!info.lblInfo2->isHidden(), c.Lines >= 2);
        EXPECT_EQ(!info.lblInfo3->isHidden(), c.Lines >= 3);
        EXPECT_TRUE(info.lblInfo1->text().isEmpty());
        EXPECT_EQ(!info.btnOK->isHidden(), c.OkTop >= 0);
        if (c.OkTop >= 0) {
            EXPECT_EQ(info.btnOK->y(), c.OkTop);
        }
        EXPECT_EQ(!info.lblShowInfo->isHidden(), c.ToggleTop >= 0);
        if (c.ToggleTop >= 0) {
            EXPECT_EQ(info.lblShowInfo->y(), c.ToggleTop);
        }
        EXPECT_TRUE(info.memLog->isHidden());
    }
    // Another state only repaints.
    info.SetState(9);
    EXPECT_EQ(info.height(), 100);

    info.SetState(3);
    info.Show();
    info.lblShowInfoClick();
    EXPECT_EQ(info.height(), 460);
    EXPECT_FALSE(info.memLog->isHidden());
    EXPECT_EQ(info.memLog->geometry().bottom(), 459);
    EXPECT_EQ(info.lblShowInfo->text(), QStringLiteral("Hide information"));
    // Closing with the log open closes the log first.
    info.btnOKClick();
    EXPECT_EQ(info.height(), 150);
    // "E-mail sent successfully." goes with Enter on its OK as with Space.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        info.SetState(1);
        info.Show();
        info.btnOK->setFocus();
        QTest::keyClick(info.btnOK, key);
        EXPECT_FALSE(info.isVisible()) << key;
    }
    EXPECT_TRUE(info.memLog->isHidden());
    EXPECT_EQ(info.lblShowInfo->text(), QStringLiteral("Show information"));

    info.SetState(2);
    info.lblShowInfoClick();
    info.lblShowInfoClick();
    EXPECT_EQ(info.height(), 136);
}

} // namespace

namespace {

// The inventory number series window on both engines, on the data module alone.
class InventorySettingsEngineTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetUserSetting(Db(), QStringLiteral("stockin-nr"), QStringLiteral("15"));
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'production-nr'"));
    }
    QString Setting(const char* name) { return GetUserSetting(Db(), QLatin1String(name)); }
};

TEST_P(InventorySettingsEngineTest, AFailedSaveKeepsTheSeriesAndAStaleOneIsRefused)
{
    TfrmInventorySettings window;
    window.Show();
    window.edtProduction->setText(QStringLiteral("00042"));
    TDatabase::FailNthWriteForTests(1);
    window.btnSaveClick();
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.edtProduction->text(), QStringLiteral("00042"));
    EXPECT_EQ(Setting("production-nr"), QString());
    // "No" keeps the window with what was typed; the next save stores it and closes.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window.btnCancelClick();
    EXPECT_TRUE(window.Visible());
    window.btnSaveClick();
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(Setting("production-nr"), QStringLiteral("00042"));
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("15"));

    // Another workstation's documents take stock-in numbers while a window is open.
    messages.clear();
    TfrmInventorySettings stale;
    stale.Show();
    TDatabase other;
    session.Connect(other);
    for (int expected : {15, 16, 17}) {
        TTransaction save(other);
        EXPECT_EQ(TakeDocumentNumber(other, TNumberSeries::StockIn, 0).Counter, expected);
        save.Commit();
    }
    stale.edtStockIn->setText(QStringLiteral("16"));
    stale.btnSaveClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("\"Next Inventory In Tr. No.\"")))
        << messages.front().toStdString();
    EXPECT_TRUE(stale.Visible());
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("18"));
    // Put back as loaded, the other series saves and the taken numbers stay.
    stale.edtStockIn->setText(QStringLiteral("15"));
    stale.edtStockOut->setText(QStringLiteral("7"));
    stale.btnSaveClick();
    EXPECT_FALSE(stale.Visible());
    EXPECT_EQ(Setting("stockin-nr"), QStringLiteral("18"));
    EXPECT_EQ(Setting("stockout-nr"), QStringLiteral("7"));
    other.Close();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, InventorySettingsEngineTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
