/*
 * Drives the company chooser and the dialogs it opens (add, edit, delete, backup) by calling their
 * click handlers, then checks both the objects and the files left on disk. A dialog's answer is
 * queued in the modal hub before the call that opens it, so a test queues first, clicks second and
 * reads the result last. MakeLogin comes after the list, template or settings files a test
 * prepares. The chooser's entries sit in login->mem and SetCurrent picks the one that the next
 * login, edit, delete or backup works on. Success shows as an active session in data, refusal as
 * texts in the modal hub.
 */
#include "app/fCompanyDetail.h"
#include "app/uCompanyList.h"
#include "app/uServerLogin.h"
#include "app/uCompanyTemplate.h"
#include "app/uEmergencyBackup.h"
#include "app/uRepair.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uIniFile.h"
#include "platform/zip/uZip.h"
#include "tests/support/tFreePort.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tFiles.h"
#include "tLoginFixture.h"

#include <QApplication>
#include <QKeyEvent>

#include <QCryptographicHash>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Fills just the name, server and folder; the other fields, the port and address among them, keep
// their defaults.
TCompanyEntry Entry(const QString& name, const QString& server, const QString& folder)
{
    TCompanyEntry entry;
    entry.FirmaNimi = name;
    entry.Server = server;
    entry.Andmebaas = folder;
    return entry;
}

} // namespace

// Without a company list the chooser writes one with a demo entry and offers to add a company;
// cancelling that offer leaves the chooser open with the demo entry alone.
TEST_F(LoginTest, FirstStartWritesTheDemoListAndOpensTheAddDialog)
{
    // The rest holds only for a first start, so a list left in the program folder would make the
    // test meaningless.
    ASSERT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("databases.lst")));
    MakeLogin();
    // The exact bytes count: seven tab-separated columns and CRLF line ends. In the demo row the
    // protocol is a single space, not empty, and the port is empty, which gives the two tabs in a
    // row before 127.0.0.1.
    EXPECT_EQ(ReadBytes(ProgramDir() + QStringLiteral("databases.lst")),
              QByteArray("FirmaNimi\tServer\tAndmebaas\tProtokoll\tConnectionType\tPort\tIP\r\n"
                         "DEMO\tlocalhost\tdemo\t \tlocalhost\t\t127.0.0.1\r\n"));
    // Queued before Show because the add dialog comes up by itself, with no click in the test,
    // while the chooser is shown and its messages run.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    login->Show();
    ProcessMessages();
    ASSERT_FALSE(TModalHub::Shown().isEmpty());
    EXPECT_EQ(TModalHub::Shown().last().FormName, QStringLiteral("frmAddEdit"));
    EXPECT_FALSE(addEdit->Accepted);
    EXPECT_TRUE(login->Visible());
    ASSERT_EQ(login->mem.size(), 1);
    EXPECT_EQ(login->mem[0].FirmaNimi, QStringLiteral("DEMO"));

    // The next chooser of the same installation does not open it again.
    login.reset();
    // Forgets the first chooser's dialog; otherwise the check for no shown dialog below would
    // still find it.
    TModalHub::Reset();
    MakeLogin();
    login->Show();
    ProcessMessages();
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
}

// Adds one company per template type, 0 to 3, in the same chooser, and follows each name to the
// places it is kept: the folder, the database, the list and the last login.
TEST_F(LoginTest, ACompanyAddedFromEachTemplateOpens)
{
    MakeLogin();
    for (int type = 0; type < 4; ++type) {
        // The outer spaces and the õ are there on purpose: " Põld & Co 0 " must give the folder
        // "Pold & Co 0", trimmed and without the accent, while the database keeps the text
        // unchanged.
        const QString name = QStringLiteral(u" Põld & Co %1 ").arg(type);
        TModalHub::QueueAnswer(AddCompanyAnswer(name, type));
        login->btnNewClick();
        SCOPED_TRACE(type);
        ASSERT_TRUE(addEdit->Accepted);
        // Adding a company also opens it, with no separate click on the login button.
        ASSERT_TRUE(data->SessionActive());
        EXPECT_EQ(QDir::cleanPath(data->DatabaseDirectory()),
                  QDir::cleanPath(DataDir() + addEdit->FolderName));
        EXPECT_EQ(addEdit->FolderName, QStringLiteral(u"Pold & Co %1").arg(type));
        // The name as typed goes into the database, the list shows it from there.
        EXPECT_EQ(CompanySetting(data->DatabaseDirectory(), QStringLiteral("company-name")), name);
        EXPECT_EQ(CompanySetting(data->DatabaseDirectory(), QStringLiteral("unique-id")).size(), 16);
        ASSERT_NE(login->CurrentEntry(), nullptr);
        // The list takes at most the first 64 characters. This name has 13, so it is expected
        // whole, spaces included.
        EXPECT_EQ(login->CurrentEntry()->FirmaNimi, name.left(64));
        EXPECT_EQ(login->CurrentEntry()->Port, QStringLiteral("12005"));
        EXPECT_TRUE(ReadBytes(ProgramDir() + QStringLiteral("databases.lst")).contains(name.toUtf8()));
        // The last login is kept per user: the section is the user's name, or "Unknown" when there
        // is none, and key "2" holds the folder name, not the company name.
        EXPECT_EQ(TIniFile(ProgramDir() + QStringLiteral("lastlogin.ini"))
                      .ReadString(UserName().isEmpty() ? QStringLiteral("Unknown") : UserName(),
                                  QStringLiteral("2"), {}),
                  addEdit->FolderName);
        EXPECT_FALSE(login->Visible());
    }
    // A second company of the same name gets the next numbered folder.
    TModalHub::QueueAnswer(AddCompanyAnswer(QStringLiteral(u"Põld & Co 0")));
    // The first pass of the loop took the folder "Pold & Co 0", so the same name now ends in "
    // (2)"; numbering starts at 2.
    login->btnNewClick();
    EXPECT_EQ(addEdit->FolderName, QStringLiteral("Pold & Co 0 (2)"));
}

// Enter in the name goes on to the type; Enter there presses Save, as the default button.
TEST_F(LoginTest, EnterSavesTheNewCompany)
{
    MakeLogin();
    // The handler works the dialog itself and returns mrNone, so the outcome comes from the key
    // presses and not from the returned value.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmAddEdit&>(form);
        editor.edtName->setText(QStringLiteral("Enter Ltd"));
        EXPECT_TRUE(editor.btnOk->isDefault());
        for (QWidget* target :
             {static_cast<QWidget*>(editor.edtName), static_cast<QWidget*>(editor.cmbType)}) {
            // The key is sent straight to each widget, so the test does not depend on which one
            // has the focus.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            // After the first Enter the dialog must still be open for the type. The second Enter's
            // effect is checked through Accepted once the dialog has closed.
            if (target == editor.edtName) {
                EXPECT_FALSE(editor.Accepted);
            }
        }
        return int(mrNone);
    }));
    login->btnNewClick();
    ASSERT_TRUE(addEdit->Accepted);
    EXPECT_EQ(addEdit->FolderName, QStringLiteral("Enter Ltd"));
    EXPECT_EQ(CompanySetting(data->DatabaseDirectory(), QStringLiteral("company-name")),
              QStringLiteral("Enter Ltd"));
}

// Takes "Acme" and "Acme (2)" to "Acme (200)", 200 folders in all, after which the search for a
// free name must give up instead of using a folder that exists.
TEST_F(LoginTest, AddingIsRefusedWhenNoFreeFolderNameIsLeft)
{
    MakeLogin();
    QDir().mkpath(DataDir() + QStringLiteral("Acme"));
    // A file already in the first folder shows afterwards that the refused attempt neither wrote
    // there nor emptied it.
    WriteBytes(DataDir() + QStringLiteral("Acme/keep.txt"), "mine");
    for (int n = 2; n <= 200; ++n)
        QDir().mkpath(DataDir() + QStringLiteral("Acme (%1)").arg(n));
    const int entries = int(login->mem.size());
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmAddEdit&>(form);
        editor.edtName->setText(QStringLiteral("Acme"));
        // The refusal leaves the dialog open with its input, so the handler has to cancel it or
        // the click on New would not return.
        editor.btnOkClick();
        EXPECT_TRUE(editor.Visible());
        editor.btnCancelClick();
        return int(mrNone);
    }));
    // Queued second because the message appears while the first answer's handler is still running
    // inside the dialog.
    TModalHub::QueueAnswer(mrOk); // the refusal
    login->btnNewClick();
    EXPECT_FALSE(addEdit->Accepted);
    EXPECT_TRUE(TModalHub::ShownTexts().join(u'|').contains(QStringLiteral("cannot be made")));
    EXPECT_EQ(QDir(DataDir() + QStringLiteral("Acme")).entryList(QDir::Files),
              QStringList{QStringLiteral("keep.txt")});
    // The refused company must not leave an entry in the chooser either.
    EXPECT_EQ(login->mem.size(), entries);
}

TEST_F(LoginTest, ATemplateWithAnEntryOutsideItsFolderIsRefused)
{
    // A valid archive whose entry "xx/evil.txt" becomes "../evil.txt" by patching its name.
    const QString archive = ProgramDir() + QStringLiteral("template_bad.zip");
    {
        // The inner block ends the writer's life before the archive is read back and patched.
        TZipWriter zip(archive);
        zip.AddBuffer(QStringLiteral("company.txt"), "ok");
        zip.AddBuffer(QStringLiteral("xx/evil.txt"), "evil");
        zip.Close();
    }
    // Both names are 11 bytes long, so the lengths and offsets stored in the zip stay right. The
    // replacement changes each occurrence, in the entry's own header and in the central directory,
    // and the checksum covers the contents, not the name.
    WriteBytes(archive, ReadBytes(archive).replace("xx/evil.txt", "../evil.txt"));
    // Offers the patched archive as a template, so that the ordinary way of adding a company
    // unpacks it.
    WriteBytes(ProgramDir() + QStringLiteral("sets.ini"), "[Type1]\nName=Bad\nFileName=template_bad.zip\n");
    MakeLogin();
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmAddEdit&>(form);
        editor.edtName->setText(QStringLiteral("Evil"));
        // The failed unpacking leaves the dialog open, hence the cancel that follows.
        editor.btnOkClick();
        editor.btnCancelClick();
        return int(mrNone);
    }));
    TModalHub::QueueAnswer(mrOk); // the archive's error
    login->btnNewClick();
    EXPECT_FALSE(addEdit->Accepted);
    // From the new folder Evil, "../evil.txt" would land in the data folder. The half-made company
    // folder must be gone too, although "company.txt" in the same archive is harmless.
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("Evil")));
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("evil.txt")));
}

// Three ways an open can fail, each with its own message: no such folder, a port that is not a
// number, and a server that does not answer.
TEST_F(LoginTest, FailedOpensShowTheChooserAgainAndForgetTheLastLogin)
{
    MakeLogin();
    // A database server at a port of this computer where nothing listens.
    const QByteArray closedPort = QByteArray::number(FreeLocalPort());
    // The third case points into closedPort's buffer, so that byte array has to outlive this
    // table.
    const struct {
        const char* server;
        const char* folder;
        const char* port;
        const char* message;
    } cases[] = {
        {"localhost", "missing", "", "There is no company database in the folder"},
        {"localhost", "demo", "abc", "Please check network parameters"},
        {"server1", "remote", closedPort.constData(),
         "Can not connect to the database. Please check network parameters"},
    };
    // The folder of the "abc" case exists, so the port alone is to blame there, and the check
    // after the loop can tell whether a database file was created in it.
    QDir().mkpath(DataDir() + QStringLiteral("demo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // Drops the texts of the case before, so that a message can match only its own case.
        TModalHub::Reset();
        // The values follow the order of the list's columns: name, server, folder, protocol,
        // connection type, port, address.
        login->mem = {{QStringLiteral("X"),
                       QLatin1String(c.server),
                       QLatin1String(c.folder),
                       {},
                       {},
                       QLatin1String(c.port),
                       QStringLiteral("127.0.0.1")}};
        login->SetCurrent(0);
        TModalHub::QueueAnswer(mrOk);
        login->btnLoginClick();
        EXPECT_TRUE(TModalHub::ShownTexts().join(u'|').contains(QLatin1String(c.message)));
        EXPECT_FALSE(data->SessionActive());
        // A failed open must not leave a remembered login behind.
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("lastlogin.ini")));
        EXPECT_TRUE(login->Visible());
        EXPECT_FALSE(login->btnNewCancel->isEnabled());
    }
    // No database file is left in a folder that had none.
    EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("demo/company.db")));
}

// A local file that cannot be opened is reported by its own state (absent, empty, damaged) and not
// as a network problem, and the attempt must not replace it with something new.
TEST_F(LoginTest, ALocalCompanyThatCannotBeReadIsNamedForWhatItsFileIs)
{
    MakeLogin();
    // A missing file gives an empty digest while an empty file gives the hash of no bytes, so
    // comparing digests also notices a file that was created or removed.
    const auto digest = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    // Either damage or bytes picks how the file is made. With both null there is no file, and an
    // empty string for bytes makes a file of zero length.
    const struct {
        const char* folder;
        const char* damage; // a table whose first page is overwritten; nullptr: `bytes` as the file
        const char* bytes;  // nullptr: no file
        QStringList told;
    } cases[] = {
        {"nofile", nullptr, nullptr, {"There is no company database in the folder"}},
        {"empty", nullptr, "", {"Your database is permanently damaged.", "Backups are kept in:"}},
        {"settings",
         "USERSETTINGS",
         nullptr,
         {"Zolbek will repair", "Your database is permanently damaged."}},
        {"accounts", "ACCOUNTS", nullptr, {"Zolbek will repair", "Your database is permanently damaged."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = DataDir() + QLatin1String(c.folder);
        const QString file = folder + QStringLiteral("/company.db");
        QDir().mkpath(folder);
        // The damage is done in a temporary company of its own and the file then copied under the
        // tested folder, so the chooser meets it as an ordinary company.
        if (c.damage) {
            TTempCompany source(QStringLiteral("EE"));
            OverwriteFirstPage(source.Db(), QLatin1String(c.damage));
            ASSERT_TRUE(QFile::copy(QDir(source.Folder()).filePath(QStringLiteral("company.db")), file));
        } else if (c.bytes) {
            WriteBytes(file, c.bytes);
        }
        const QByteArray before = digest(file);
        TModalHub::Reset();
        login->mem = {
            {QStringLiteral("X"), QStringLiteral("localhost"), QLatin1String(c.folder), {}, {}, {}, {}}};
        login->SetCurrent(0);
        // Queues one OK for each text expected.
        for (int i = 0; i < c.told.size(); ++i)
            TModalHub::QueueAnswer(mrOk);
        login->btnLoginClick();

        const QString shown = TModalHub::ShownTexts().join(u'|');
        for (const QString& text : c.told)
            EXPECT_TRUE(shown.contains(text)) << shown.toStdString();
        // A repair that failed must not be announced as completed.
        EXPECT_FALSE(shown.contains(QLatin1String("Repairing completed")));
        EXPECT_FALSE(shown.contains(QLatin1String("network parameters")));
        EXPECT_FALSE(data->SessionActive());
        EXPECT_TRUE(login->Visible());
        // Nothing created, nothing written over; a damaged file that was not repaired stays in place.
        EXPECT_EQ(QFileInfo::exists(file), c.damage || c.bytes);
        // A damaged file is judged by its state and not its bytes, since a repair is announced for
        // it; files without table damage must stay the same byte for byte.
        if (c.damage)
            EXPECT_EQ(CheckCompanyFile(folder), TCompanyFileState::Damaged);
        else
            EXPECT_EQ(digest(file), before);
    }
}

// Checks the archive's name and then its contents, calling the backup routines directly without
// the chooser.
TEST_F(LoginTest, EmergencyBackupNameAndContent)
{
    EXPECT_EQ(EmergencyBackupFileName(QStringLiteral("Acme"), Now(), FormatSettings()),
              QStringLiteral("Acme24.12.2014_09 05.zip"));
    // Characters not fit for a file name become spaces. In "A/B: C" the colon's space joins the
    // one already there, which gives the two spaces before C.
    EXPECT_EQ(EmergencyBackupFileName(QStringLiteral("A/B: C"), Now(), FormatSettings()),
              QStringLiteral("A B  C24.12.2014_09 05.zip"));

    const QString company = DataDir() + QStringLiteral("acme/");
    QDir().mkpath(company + QStringLiteral("sub"));
    // Of these five only the first three belong in the archive; the picture and the file in the
    // subfolder must be left out.
    for (const char* name : {"company.db", "layout.rtm", "notes.txt", "photo.png", "sub/inner.txt"})
        WriteBytes(company + QLatin1String(name), name);
    WriteBytes(ProgramDir() + QStringLiteral("ProblemLog.txt"), "problem");
    const QString archive = RootPath(QStringLiteral("backup.zip"));
    QList<int> progress;
    MakeEmergencyBackup(company, ProgramDir(), archive, [&](int index) { progress << index; });
    QStringList names;
    const TZipReader reader(archive); // the entries live as long as their reader
    for (const TZipEntry& entry : reader.Entries())
        names << entry.Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("company.db"), QStringLiteral("layout.rtm"),
                                  QStringLiteral("notes.txt"), QStringLiteral("ProblemLog.txt")}));
    // Progress counts the company's own files from 0: three calls for four entries, as the problem
    // log added at the end reports none.
    EXPECT_EQ(progress, (QList<int>{0, 1, 2}));
}

// Attaching adds a list entry without a name and opens nothing; the first login reads the name
// from the database and fills it in.
TEST_F(LoginTest, TheCodeWordAttachesAnExistingFolderWhoseNameComesFromItsDatabase)
{
    CreateCompanyDatabase(DataDir() + QStringLiteral("old"), QStringLiteral("FI"), 2014);
    // A list with a heading and no rows, so the chooser has a list and does not start with the
    // demo entry. It also has just two of the seven columns.
    WriteBytes(ProgramDir() + QStringLiteral("databases.lst"), "FirmaNimi\tAndmebaas\r\n");
    MakeLogin();
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& editor = static_cast<TfrmAddEdit&>(form);
        // The typed word counts even with spaces around it, and only together with the double
        // click on the label; the dialog then offers existing folders in place of the template
        // types.
        editor.edtName->setText(QStringLiteral(" quim "));
        editor.lblCompanyNameDblClick();
        EXPECT_FALSE(editor.IsNewMode);
        EXPECT_TRUE(editor.cmbFolders->isVisible());
        EXPECT_FALSE(editor.cmbType->isVisible());
        editor.cmbFolders->setCurrentText(QStringLiteral("old"));
        editor.btnOkClick();
        return int(mrNone);
    }));
    login->btnNewClick();
    ASSERT_TRUE(addEdit->Accepted);
    ASSERT_NE(login->CurrentEntry(), nullptr);
    EXPECT_EQ(login->CurrentEntry()->Andmebaas, QStringLiteral("old"));
    EXPECT_TRUE(login->CurrentEntry()->FirmaNimi.isEmpty());
    EXPECT_FALSE(data->SessionActive());

    login->btnLoginClick();
    ASSERT_TRUE(data->SessionActive());
    const QString name = CompanySetting(DataDir() + QStringLiteral("old"), QStringLiteral("company-name"));
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(login->CurrentEntry()->FirmaNimi, name);
}

// The hidden Edit command (Ctrl+M) sets an entry's server, address, port and database in the list
// and the server's account in the installation's settings, the password encrypted and kept when left
// empty; a port that is no port changes nothing.
TEST_F(LoginTest, EditSetsTheServerOfAnEntryAndItsAccount)
{
    MakeLogin();
    login->mem = {{QStringLiteral("Acme"),
                   {},
                   QStringLiteral("acme"),
                   QStringLiteral("Optimistic"),
                   {},
                   QStringLiteral("12005"),
                   QStringLiteral("127.0.0.1")}};
    login->SetCurrent(0);
    // Builds the answer for one run of the dialog. With ok false the dialog stays open after OK,
    // so it is cancelled as well.
    const auto edit = [](const char* port, const char* password, bool ok) {
        return TModalAnswer::Do([=](TForm& form) {
            auto& detail = static_cast<TfrmCompanyDetail&>(form);
            detail.edtServer->setText(QStringLiteral("dbhost"));
            detail.edtIP->setText(QStringLiteral("10.0.0.5"));
            detail.edtPort->setText(QLatin1String(port));
            detail.edtDatabase->setText(QStringLiteral("acme_books"));
            detail.edtUser->setText(QStringLiteral("anna"));
            detail.edtPassword->setText(QLatin1String(password));
            detail.btnOkClick();
            if (!ok)
                detail.btnCancelClick();
            return int(mrNone);
        });
    };
    const QString listPath = ProgramDir() + QStringLiteral("databases.lst");

    // 70000 is a number but above 65535, so the range is tested and not just the digits.
    TModalHub::QueueAnswer(edit("70000", "s3cr3t-pw", false));
    TModalHub::QueueAnswer(mrOk); // the port's refusal
    login->btnEditClick();
    EXPECT_TRUE(
        TModalHub::ShownTexts().contains(QStringLiteral("The port must be a number from 1 to 65535")));
    EXPECT_EQ(login->CurrentEntry()->Server, QString());
    // The settings file may exist for other reasons; what must be absent is a stored server
    // account.
    EXPECT_FALSE(QFileInfo::exists(ServerAccountFile(ProgramDir())) &&
                 ReadBytes(ServerAccountFile(ProgramDir())).contains("DatabaseServer"));

    // The order matters: the first pass stores the password and the second leaves the field empty,
    // after which the account read back must still hold the first one.
    for (const char* password : {"s3cr3t-pw", ""}) {
        SCOPED_TRACE(password);
        TModalHub::QueueAnswer(edit("5433", password, true));
        login->btnEditClick();
        // The dialog changes the server, database, port and address; the name and the protocol
        // "Optimistic" must come through untouched.
        EXPECT_EQ(*login->CurrentEntry(), (TCompanyEntry{QStringLiteral("Acme"),
                                                         QStringLiteral("dbhost"),
                                                         QStringLiteral("acme_books"),
                                                         QStringLiteral("Optimistic"),
                                                         {},
                                                         QStringLiteral("5433"),
                                                         QStringLiteral("10.0.0.5")}));
        EXPECT_TRUE(ReadBytes(listPath).contains("\tdbhost\tacme_books\tOptimistic\t\t5433\t10.0.0.5"));
        // The account is looked up by address and port, not by the company's name.
        EXPECT_EQ(ReadServerAccount(ProgramDir(), QStringLiteral("10.0.0.5"), 5433),
                  (TServerAccount{QStringLiteral("anna"), QStringLiteral("s3cr3t-pw")}));
        // Searches for the first part of the password only, so a partly readable copy would be
        // found as well.
        for (const QString& file : {listPath, ServerAccountFile(ProgramDir())})
            EXPECT_FALSE(ReadBytes(file).contains("s3cr3t")) << file.toStdString();
    }
}

// Starts with the demo entry of a first start and a second one added in memory, first declines the
// deletion and then confirms it twice.
TEST_F(LoginTest, DeletingEntriesKeepsTheFolders)
{
    MakeLogin();
    QDir().mkpath(DataDir() + QStringLiteral("demo"));
    login->mem << Entry(QStringLiteral("B"), QStringLiteral("localhost"), QStringLiteral("b"));
    login->SetCurrent(0);
    // btn1 declines the question and btn0 in the loop confirms it.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    login->btnDeleteClick();
    EXPECT_EQ(login->mem.size(), 2);
    for (int left = 1; left >= 0; --left) {
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        login->btnDeleteClick();
        QList<TCompanyEntry> stored;
        // Reads the list back from disk, since the entries in memory alone would not show that the
        // deletion was saved.
        ReadCompanyList(login->ListPath(), QStringLiteral("EE"), stored);
        EXPECT_EQ(stored.size(), left);
        // With the last entry gone there is nothing left to log in to, so the button goes off when
        // left is 0.
        EXPECT_EQ(login->btnNewLogin->isEnabled(), left > 0);
    }
    EXPECT_TRUE(QFileInfo(DataDir() + QStringLiteral("demo")).isDir());
}

TEST_F(LoginTest, EmergencyBackupToTheDesktop)
{
    const QString desktop = RootPath(QStringLiteral("desktop"));
    QDir().mkpath(RootPath(QStringLiteral("config")));
    // On Linux Qt finds the desktop through this file under XDG_CONFIG_HOME, so the archive goes
    // to the test's own folder and not to the user's desktop.
    WriteBytes(RootPath(QStringLiteral("config/user-dirs.dirs")),
               QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(desktop).toUtf8());
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", RootPath(QStringLiteral("config")).toUtf8());
    MakeLogin();
    QDir().mkpath(DataDir() + QStringLiteral("acme"));
    WriteBytes(DataDir() + QStringLiteral("acme/company.db"), "data");

    // One entry for each outcome: a remote server, which is refused; a local one whose folder is
    // missing, with LOCALHOST in capitals still counting as local; and an empty server, which also
    // means this computer and succeeds.
    login->mem = {Entry(QStringLiteral("Acme"), QStringLiteral("server1"), QStringLiteral("acme")),
                  Entry(QStringLiteral("Gone"), QStringLiteral("LOCALHOST"), QStringLiteral("gone")),
                  Entry(QStringLiteral("Acme"), QString(), QStringLiteral("acme"))};
    login->SetCurrent(0);
    TModalHub::QueueAnswer(mrOk);
    login->actDoBackupExecute();
    login->SetCurrent(1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    TModalHub::QueueAnswer(mrOk);
    login->actDoBackupExecute();
    login->SetCurrent(2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    login->actDoBackupExecute();
    // Put back before the checks, because a failed ASSERT returns at once and would leave the
    // changed variable to later tests.
    qputenv("XDG_CONFIG_HOME", savedConfig);

    const QStringList texts = TModalHub::ShownTexts();
    // One message for the remote entry, a question and a message for the missing folder, and one
    // question for the backup that works: 1 + 2 + 1 = 4. This makes texts[2] the missing folder's
    // message.
    ASSERT_EQ(texts.size(), 4) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("As the database is not located on your local computer")));
    EXPECT_EQ(texts[2], QStringLiteral("Folder gone does not exists"));
    const QString archive = desktop + QStringLiteral("/Acme24.12.2014_09 05.zip");
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(TZipReader(archive).ExtractToMemory(QStringLiteral("company.db")), QByteArray("data"));
    EXPECT_FALSE(login->backup->isVisible());
}
