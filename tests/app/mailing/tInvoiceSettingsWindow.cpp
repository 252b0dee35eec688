// The invoice settings window on both engines: the settings shown and saved with the message file and
// the options, a failed write telling and keeping every key, the server editor adding and changing a
// server, a stored layout that is gone, the layout commands where the company's folder is reached (a
// server company's too), a held logo tried again; and the layout chooser's refusals. Every mailing
// window is translated in its own section, and its help button and F1 open its help topic.

#include "app/uMainRoutines.h"
#include "mailing/fEInvoiceReport.h"
#include "mailing/fEInvoicesPreview.h"
#include "mailing/fSendEmail.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uProcess.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceMailing.h"
#include "mailing/fChooseReport.h"
#include "mailing/fEditSMTPServer.h"
#include "mailing/fInvoiceSettings.h"
#include "platform/rtl/uRtfText.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

namespace {

// Opens the invoice settings window on a temporary folder and a seeded database, works its fields
// and buttons, and reads the outcome back from the database, the server list, the ini file and the
// disk. Values must be seeded before Window(), which shows the window, and modal answers queued
// before the click that needs them. The layout chooser is driven the same way on its own. A second
// fixture fills a language table and opens each mailing window against it to check captions and
// help.
class InvoiceSettingsWindowTest : public EngineWindowTest {
protected:
    // The paths and the standard layout are in place before Show, so that the fields are filled
    // from the temporary folder. The company and private folders are one and the same here.
    std::unique_ptr<TfrmInvoiceSettings> Window()
    {
        auto w = std::make_unique<TfrmInvoiceSettings>();
        w->ServerListPath = files.filePath(QStringLiteral("servers.json"));
        w->ServerIniPath = files.filePath(QStringLiteral("SMTPServers.ini"));
        w->SettingsIniPath = files.filePath(QStringLiteral("zolbek.ini"));
        w->CompanyFolder = files.path();
        w->PrivateFolder = files.path();
        w->StandardLayouts = {{0, QStringLiteral("Arve")}};
        w->Show();
        return w;
    }
    // Reads the database, not the window, so it shows what a save has really written.
    QString Stored(const char* key) { return GetUserSetting(Db(), QLatin1String(key)); }
    QTemporaryDir files;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSettingsWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceSettingsWindowTest, SavesTheSettingsTheMessageAndTheOptions)
{
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("100"));
    // The stored name differs from the file on disk in letter case only. The window must still
    // match them, and it shows the file's own spelling, which the save then stores.
    SetUserSetting(Db(), QStringLiteral("default-arvekuju"), QStringLiteral("MyLayout.rtm"));
    {
        // An empty file will do. The block closes it before the window lists the folder.
        QFile layout(files.filePath(QStringLiteral("mylayout.rtm")));
        ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    }
    auto w = Window();
    EXPECT_EQ(w->edtInvoiceNr->text(), QStringLiteral("100"));
    // No value was stored for this key, so 0 is what the window falls back on.
    EXPECT_EQ(w->edtFine->text(), QStringLiteral("0"));
    EXPECT_EQ(w->cbInvoiceForm->currentText(), QStringLiteral("mylayout.rtm"));
    EXPECT_TRUE(w->btnReportDropDown->isEnabled());
    // Another workstation takes invoice numbers meanwhile.
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("104"));
    w->edtFine->setText(QStringLiteral("0.5"));
    w->edtInvoiceUserEMail->setText(QStringLiteral("arved@kala.ee"));
    w->edtInvoiceColor->setCurrentIndex(
        w->edtInvoiceColor->findData(QVariant::fromValue<qlonglong>(15395562)));
    w->edtEmailFooter->setPlainText(QStringLiteral("Lugupidamisega\nKala AS"));
    w->chkUseExternalEmailClient->setChecked(true);
    // A server company's folder on this workstation, not made yet.
    w->CompanyFolder = files.filePath(QStringLiteral("company"));
    w->btnSaveClick();
    EXPECT_TRUE(w->Saved) << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    // The field still shows 100 from loading. Writing an untouched number back would undo the
    // other workstation's step to 104 and hand out 100 to 103 a second time.
    EXPECT_EQ(Stored("invoice-nr"), QStringLiteral("104"));
    EXPECT_EQ(Stored("default-fine"), QStringLiteral("0.5"));
    EXPECT_EQ(Stored("company-invoiceuser_email"), QStringLiteral("arved@kala.ee"));
    // The entry chosen above carries 15395562, yet this key holds 14540253: what is stored here is
    // not the number of the chosen entry itself.
    EXPECT_EQ(Stored("default-arvecolor2"), QStringLiteral("14540253"));
    EXPECT_EQ(Stored("default-arvekuju"), QStringLiteral("mylayout.rtm"));
    // Reading the text back through the RTF reader shows that the line break survives the
    // conversion.
    EXPECT_EQ(ReadRtfTextFile(files.filePath(QStringLiteral("company/emailfooter.rtf"))),
              QStringLiteral("Lugupidamisega\nKala AS"));
    // This option lives in the workstation's ini file, not in the company database.
    EXPECT_TRUE(
        ReadInvoiceSettingsOptions(files.filePath(QStringLiteral("zolbek.ini"))).UseExternalEmailClient);
    // The running session takes the option over as well, without being opened again.
    EXPECT_TRUE(session.Data()->UseExternalEmailClient);
}

TEST_P(InvoiceSettingsWindowTest, AFailedWriteTellsAndKeepsEveryKey)
{
    auto w = Window();
    // Taken before the edits, as the state that must be found again after the failure.
    const TParamsValues before = LoadInvoiceSettingValues(Db());
    w->edtInvoiceNr->setText(QStringLiteral("250"));
    w->edtInvoiceUser->setText(QStringLiteral("Mari"));
    // The second write fails, at a point where an earlier one has gone through. The comparison
    // with before then proves that the earlier one was taken back too.
    TDatabase::FailNthWriteForTests(2);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSaveClick();
    // Zero switches the failure off. The setting is static and would otherwise reach into later
    // writes.
    TDatabase::FailNthWriteForTests(0);
    EXPECT_FALSE(w->Saved);
    EXPECT_FALSE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(LoadInvoiceSettingValues(Db()), before);
    // The footer file must not appear either, or the folder and the database would disagree after
    // a failed save.
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("emailfooter.rtf"))));
    // A text that is not a number in the interest field stops the save.
    w->edtFine->setText(QStringLiteral("x"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSaveClick();
    // Writes work again by now, so this refusal is owed to the field's text alone.
    EXPECT_FALSE(w->Saved);
    EXPECT_TRUE(TModalHub::ShownTexts().last().contains(QStringLiteral("interests %")));
}

TEST_P(InvoiceSettingsWindowTest, TheServerEditorAddsAndChangesServers)
{
    auto w = Window();
    // There is no server list file yet, so nothing can be chosen.
    EXPECT_EQ(w->cbSMTPServer->currentIndex(), -1);
    // The function plays the user in the next modal form. The cast holds only because that form is
    // the server editor, so one answer must be queued for each click, in order.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmEditSMTPServer&>(form);
        editor.edtDescription->setText(QStringLiteral("Post"));
        editor.edtAddress->setText(QStringLiteral("smtp.post.ee"));
        editor.chkAuth->setChecked(true);
        editor.edtUserName->setText(QStringLiteral("mari"));
        editor.edtPassword->setText(QStringLiteral("salajane"));
        editor.btnOKClick();
        return mrOk;
    }));
    // True adds a server; false, further down, changes the chosen one.
    w->btnAddEditSMTPServerClick(true);
    std::vector<TSmtpServerRow> servers = ReadSmtpServerList(files.filePath(QStringLiteral("servers.json")));
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].Address, QStringLiteral("smtp.post.ee"));
    // A new server gets priority 9999 without the editor being asked for one.
    EXPECT_EQ(servers[0].Priority, 9999);
    EXPECT_FALSE(servers[0].Passwd.isEmpty());
    // The server just added becomes the chosen one, which is what the change below works on.
    EXPECT_EQ(w->ServerId, servers[0].AutoID);
    const QString password = servers[0].Passwd;

    // Changed without touching the password: kept.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmEditSMTPServer&>(form);
        // The editor shows the password as it was typed, whatever form the list keeps it in.
        EXPECT_EQ(editor.edtPassword->text(), QStringLiteral("salajane"));
        editor.edtPort->setText(QStringLiteral("587"));
        editor.btnOKClick();
        return mrOk;
    }));
    w->btnAddEditSMTPServerClick(false);
    servers = ReadSmtpServerList(files.filePath(QStringLiteral("servers.json")));
    EXPECT_EQ(servers[0].Port, 587);
    // Compared in its stored form: changing the port must leave that string exactly as it was.
    EXPECT_EQ(servers[0].Passwd, password);

    // An empty address drops the edit.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmEditSMTPServer&>(form);
        editor.edtAddress->clear();
        editor.btnOKClick();
        return mrOk;
    }));
    // The form answers mrOk and this is an add, so a server without an address would have made the
    // list two long.
    w->btnAddEditSMTPServerClick(true);
    EXPECT_EQ(ReadSmtpServerList(files.filePath(QStringLiteral("servers.json"))).size(), 1u);

    // Deleting asks first; the queued yes lets it go ahead.
    TModalHub::QueueAnswer(mrYes);
    w->btnDeleteSMTPServerClick();
    EXPECT_TRUE(ReadSmtpServerList(files.filePath(QStringLiteral("servers.json"))).empty());
    // Zero means that no server is chosen.
    EXPECT_EQ(w->ServerId, 0);
}

TEST_P(InvoiceSettingsWindowTest, AStoredLayoutThatIsGoneIsShownAndBlocksTheLayoutCommands)
{
    // No file of this name is made in the folder, which is what makes the layout gone.
    SetUserSetting(Db(), QStringLiteral("default-arvekuju"), QStringLiteral("gone.rtm"));
    auto w = Window();
    EXPECT_EQ(w->cbInvoiceForm->currentText(), QStringLiteral("gone.rtm"));
    EXPECT_FALSE(w->btnReportDropDown->isEnabled());
    EXPECT_TRUE(w->cbInvoiceForm->toolTip().contains(QStringLiteral("gone.rtm")));
    // Saved as it stands.
    w->btnSaveClick();
    EXPECT_TRUE(w->Saved);
    // Saving other settings must not quietly clear or replace a layout whose file is missing for
    // now.
    EXPECT_EQ(Stored("default-arvekuju"), QStringLiteral("gone.rtm"));
}

TEST_P(InvoiceSettingsWindowTest, LayoutCommandsWorkWhereTheCompanysFolderIsReached)
{
    {
        QFile layout(files.filePath(QStringLiteral("Oma.rtm")));
        ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    }
    auto w = Window();
    // The host is the session's: a server company's is its server, elsewhere.
    EXPECT_EQ(w->DatabaseHost, GetParam() == TCompanyEngine::File ? QStringLiteral("localhost")
                                                                  : QStringLiteral("books-server"));
    auto* menu = w->btnReportDropDown->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // The company's folder is here: the menu opens on either engine, and Delete removes the layout.
    w->btnReportDropDown->click();
    // The check runs right after the click, so the menu has to open without waiting for a choice.
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    // The server engine's host is books-server, yet nothing is refused: a folder that can be
    // reached is enough, whatever the host.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty())
        << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    w->cbInvoiceForm->setCurrentIndex(w->cbInvoiceForm->findText(QStringLiteral("Oma.rtm")));
    // Answers the question asked before the layout file is deleted.
    TModalHub::QueueAnswer(mrYes);
    w->menDelClick();
    EXPECT_FALSE(QFile::exists(files.filePath(QStringLiteral("Oma.rtm"))));
    // The list is brought up to date with the folder after the deletion.
    EXPECT_EQ(w->cbInvoiceForm->findText(QStringLiteral("Oma.rtm")), -1);

    // A folder this workstation does not hold refuses the commands only for a server elsewhere.
    w->CompanyFolder = files.filePath(QStringLiteral("elsewhere"));
    if (GetParam() == TCompanyEngine::Server) {
        // Counted first, so that exactly one new message can be demanded.
        const qsizetype shown = TModalHub::ShownTexts().size();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        w->btnReportDropDown->click();
        EXPECT_FALSE(menu->isVisible());
        ASSERT_EQ(TModalHub::ShownTexts().size(), shown + 1);
        EXPECT_TRUE(TModalHub::ShownTexts().last().startsWith(QStringLiteral(
            "You can edit report designs only from the computer where your database is located")));
        // The menu opens after this although the folder is still missing, so the host name counts
        // as this computer in capitals too.
        w->DatabaseHost = QStringLiteral("LOCALHOST"); // the server of this computer
    }
    // Both engines get here with the folder missing and a local host: the file engine had one from
    // the start, the server engine since the line above.
    w->btnReportDropDown->click();
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_P(InvoiceSettingsWindowTest, RemoveTriesAHeldLogoAgainAndSaysWhenItStays)
{
    // An empty file of this name in the folder is enough for the window to report a selected logo.
    const QString logo = files.filePath(QStringLiteral("ilogo.png"));
    {
        QFile f(logo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto w = Window();
    EXPECT_EQ(w->lblLogo->text(), QStringLiteral("Logo (selected):"));
    ASSERT_TRUE(w->btnClearLogo->isEnabled());
    QList<int> pauses;
    // The pauses are noted instead of waited out, so the test takes no real time over them.
    w->LogoRemoval.Pause = [&pauses](int ms) { pauses << ms; };
    w->LogoRemoval.Remove = [](const QString&) { return false; }; // another program holds it
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnClearLogo->click();
    // Each pause is 500 ms longer than the one before, 5 seconds in all, and then the window gives
    // up.
    EXPECT_EQ(pauses, (QList<int>{500, 1000, 1500, 2000}));
    EXPECT_TRUE(QFile::exists(logo));
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    // The message names the full path, so the user can tell which file is being held.
    EXPECT_TRUE(TModalHub::ShownTexts()[0].contains(logo)) << TModalHub::ShownTexts()[0].toStdString();
    // The logo is still there, so the window must go on showing it and leave the button usable for
    // another try.
    EXPECT_EQ(w->lblLogo->text(), QStringLiteral("Logo (selected):"));
    EXPECT_TRUE(w->btnClearLogo->isEnabled());

    // Let go after one more refusal: gone, and said so by the window's state alone.
    pauses.clear();
    int refusals = 1;
    w->LogoRemoval.Remove = [&refusals](const QString& path) {
        // The counter is tested before it is lowered: at 1 the first call refuses, at 0 the second
        // one really removes the file.
        return refusals-- > 0 ? false : QFile::remove(path);
    };
    w->btnClearLogo->click();
    // One refusal costs one pause, and the lengths start again from 500 for a new click.
    EXPECT_EQ(pauses, QList<int>{500});
    EXPECT_FALSE(QFile::exists(logo));
    // Still the one message from the first attempt: success adds none.
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_EQ(w->lblLogo->text(), QStringLiteral("Logo (not selected):"));
    EXPECT_FALSE(w->btnClearLogo->isEnabled());
    // Without a logo there is nothing to align, so this choice is switched off along with the
    // button.
    EXPECT_FALSE(w->cbLogoAlignment->isEnabled());
}

TEST_P(InvoiceSettingsWindowTest, TheChooserRefusesBadAndTakenNames)
{
    QTemporaryDir program;
    {
        // Both files live in this block, which closes them and so flushes the written bytes before
        // the chooser looks at them.
        QFile t(program.filePath(QStringLiteral("Arve.rtm")));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("layout");
        QFile taken(files.filePath(QStringLiteral("Taken.rtm")));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    TfrmChooseReport chooser;
    chooser.CompanyFolder = files.path();
    // There is one standard layout here, so its number is ignored.
    chooser.StandardLayoutPath = [&program](int) { return program.filePath(QStringLiteral("Arve.rtm")); };
    QStringList opened;
    chooser.OpenDesigner = [&opened](const QString& path) { opened << path; };
    chooser.SetItems({{0, true, QStringLiteral("Arve")}});
    // A dot inside the name is refused; the chooser adds the extension itself.
    chooser.edtName->setText(QStringLiteral("my.layout"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    chooser.btnOKClick();
    EXPECT_EQ(TModalHub::ShownTexts().last(), QStringLiteral("File name entered is invalid"));
    // Typed without an extension, yet it collides with Taken.rtm: the full file name is what gets
    // compared.
    chooser.edtName->setText(QStringLiteral("Taken"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    chooser.btnOKClick();
    EXPECT_EQ(TModalHub::ShownTexts().last(),
              QStringLiteral("File already exists. Please enter some other name"));
    EXPECT_FALSE(chooser.Created);
    chooser.edtName->setText(QStringLiteral("  Uus arve  "));
    chooser.btnOKClick();
    EXPECT_TRUE(chooser.Created);
    // The outer spaces are trimmed and the inner one is kept. A list of exactly one path also
    // shows that the two refusals never opened the designer.
    EXPECT_EQ(opened, QStringList{QDir(files.path()).filePath(QStringLiteral("Uus arve.rtm"))});
}

namespace {

// One window to check. Section and Caption are the keys of its row in the language table, so both
// must match what the window itself looks up. Make builds the window on demand, after the table
// has been opened.
struct TMailingWindowCase {
    const char* Section;
    const char* Caption;
    const char* HelpTopic; // empty: the window has no help
    std::function<std::unique_ptr<TForm>()> Make;
};

// Translates each caption into itself in angle brackets, under the window's own section. A window
// that looks in another section would keep its plain caption and fail.
class MailingWindowTextsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        const QString folder = languages.path();
        TDatabase table;
        // Written under the name TEST, the one the session is told to open below.
        table.Open(LanguageFilePath(folder, QStringLiteral("TEST")));
        CreateTableFromDef(table, LanguageTableDef());
        table.Execute(QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) VALUES "
                                     "('#SYSTEM#', 'URL_WWW_HELP', 'https://help.test', '')"));
        for (const TMailingWindowCase& c : Cases()) {
            table.Execute(QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) VALUES "
                                         "(?, ?, ?, '')"),
                          {QLatin1String(c.Section), QLatin1String(c.Caption),
                           QStringLiteral("<%1>").arg(QLatin1String(c.Caption))});
            // Two windows share the section Settings, so the Help row is inserted only where the
            // section has none yet. The section is bound twice, once for the new row and once for
            // that check.
            table.Execute(QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) "
                                         "SELECT ?, 'Help', 'Abi', '' WHERE NOT EXISTS (SELECT 1 FROM "
                                         "LANGUAGE WHERE Form = ? AND Original = 'Help')"),
                          {QLatin1String(c.Section), QLatin1String(c.Section)});
        }
        // Closed before the session opens the same file for itself.
        table.Close();
        // The folder and the name must be set before OpenLanguageTable, which takes no arguments
        // and has to find the file through them.
        session.Data()->LanguageFolder = folder;
        session.Data()->LanguageFileName = QStringLiteral("TEST");
        session.Data()->OpenLanguageTable();
    }

    // Used both to fill the table and to run the checks, so a window added here is covered by
    // both.
    static std::vector<TMailingWindowCase> Cases()
    {
        return {
            {"Settings", "Invoice settings", "201303121058",
             [] { return std::make_unique<TfrmInvoiceSettings>(); }},
            {"Settings", "SMTP server settings", "", [] { return std::make_unique<TfrmEditSMTPServer>(); }},
            {"ChooseReport", "Valikuaken", "76", [] { return std::make_unique<TfrmChooseReport>(); }},
            {"SendEmail", "Sending Invoice to e-mail", "", [] { return std::make_unique<TfrmSendEmail>(); }},
            {"EInvoiceReport", "Summary file of E-Invoices", "201401251020",
             [] { return std::make_unique<TfrmEInvoiceReport>(); }},
            {"EInvoicesPreview", "Preview for summary file of E-Invoices", "201401251020",
             [] { return std::make_unique<TfrmEInvoicesPreview>(); }},
        };
    }

    QTemporaryDir languages;
};

} // namespace

// One engine is enough, since the texts come from the language table and not from the company's
// database.
INSTANTIATE_TEST_SUITE_P(Engines, MailingWindowTextsTest, ::testing::Values(TCompanyEngine::File),
                         CompanyEngineName);

TEST_P(MailingWindowTextsTest, EachWindowIsTranslatedInItsSectionAndItsHelpOpensItsTopic)
{
    for (const TMailingWindowCase& c : Cases()) {
        SCOPED_TRACE(c.Caption);
        // New for each window, so its targets hold that window's calls alone.
        TDesktopOpenRecorder opened;
        const std::unique_ptr<TForm> w = c.Make();
        EXPECT_EQ(w->Caption(), QStringLiteral("<%1>").arg(QLatin1String(c.Caption)));
        auto* help = w->findChild<QPushButton*>(QStringLiteral("btnHelp"));
        // Limited to the window's direct children, so a key action belonging to some inner widget
        // would not be counted.
        const auto keys = w->findChildren<QAction*>(QStringLiteral("runHelp"), Qt::FindDirectChildrenOnly);
        // An empty topic means neither a button nor a key; the checks further down would fail on
        // the missing button.
        if (*c.HelpTopic == 0) {
            EXPECT_EQ(help, nullptr);
            EXPECT_TRUE(keys.isEmpty());
            continue;
        }
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->text(), QStringLiteral("Abi"));
        ASSERT_EQ(keys.size(), 1);
        EXPECT_EQ(keys[0]->shortcut(), QKeySequence(Qt::Key_F1));
        help->click();
        // Triggers the action behind F1 without a real key press. With the click before it, that
        // makes the two equal targets expected below.
        keys[0]->trigger();
        const QString address = HelpTopicAddress(QLatin1String(c.HelpTopic));
        // The address joins the help site from the language table with the topic: the chooser's 76
        // gives a page called 76.htm.
        EXPECT_EQ(address, QStringLiteral("https://help.test/%1.htm").arg(QLatin1String(c.HelpTopic)));
        EXPECT_EQ(opened.Targets(), QStringList({address, address}));
    }
}
