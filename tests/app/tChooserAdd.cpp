// The company chooser and the entry editor over the add routine: refusals reach the user, the
// list file is never written over when it cannot be read, other programs' entries survive, and
// opening a company closes its folder to other users.

#include "app/uAddCompany.h"
#include "tests/app/tHelpAddress.h"
#include "platform/os/uProcess.h"
#include "app/uCompanyTemplate.h"
#include "tests/support/tFiles.h"
#include "tests/support/tServerCompany.h"
#include "tLoginFixture.h"

#include <QTest>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QPushButton>

namespace {

// Answers the entry editor: types the name, presses "Save", which must be refused, then "Cancel".
TModalAnswer RefusedAddAnswer(const QString& name)
{
    return TModalAnswer::Do([name](TForm& form) {
        auto& editor = static_cast<TfrmAddEdit&>(form);
        editor.edtName->setText(name);
        editor.btnOkClick();
        EXPECT_TRUE(editor.Visible());
        editor.btnCancelClick();
        return int(mrNone);
    });
}

} // namespace

TEST_F(LoginTest, NamesTheListCannotHoldAreRefusedByTheEditor)
{
    MakeLogin();
    const QByteArray list = ReadBytes(login->ListPath());
    for (const QString& name : {QStringLiteral("Acme\tLtd"), QString(150, QLatin1Char('a'))}) {
        SCOPED_TRACE(name.left(10).toStdString());
        TModalHub::Reset();
        TModalHub::QueueAnswer(RefusedAddAnswer(name));
        TModalHub::QueueAnswer(mrOk); // the refusal
        login->btnNewClick();
        EXPECT_FALSE(addEdit->Accepted);
        EXPECT_TRUE(TModalHub::ShownTexts().contains(QLatin1String(NoCompanyFolderText)));
        EXPECT_TRUE(
            QDir(DataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_EQ(ReadBytes(login->ListPath()), list);
        EXPECT_TRUE(login->Visible());
    }
}

TEST_F(LoginTest, AListThatCannotBeReadIsShownAsSuchAndNeverWrittenOver)
{
    // The header line was lost: the lines are companies, not column names.
    const QByteArray bad = "Acme\tlocalhost\tacme\tOptimistic\t\t12005\t127.0.0.1\r\n";
    WriteBytes(ProgramDir() + QStringLiteral("databases.lst"), bad);
    MakeLogin();
    TModalHub::QueueAnswer(mrOk);
    login->Show();
    ProcessMessages();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(CompanyListUnreadableText)});
    EXPECT_TRUE(login->mem.isEmpty());
    EXPECT_FALSE(login->btnNewLogin->isEnabled());

    // Adding is refused as well, and closing the chooser writes nothing.
    TModalHub::QueueAnswer(RefusedAddAnswer(QStringLiteral("Acme 2")));
    TModalHub::QueueAnswer(mrOk);
    login->btnNewClick();
    EXPECT_EQ(TModalHub::ShownTexts().last(), QLatin1String(CompanyListUnreadableText));
    login->btnCancelClick();
    EXPECT_EQ(ReadBytes(ProgramDir() + QStringLiteral("databases.lst")), bad);
    EXPECT_TRUE(QDir(DataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A second program changes the list while this chooser is up: deleting an entry, adding a company
// and closing the chooser keep the other program's entry.
TEST_F(LoginTest, AnEntryAnotherProgramAddedSurvivesTheChoosersChanges)
{
    MakeLogin();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    login->Show();
    ProcessMessages();
    QList<TCompanyEntry> other;
    ASSERT_EQ(ReadCompanyList(login->ListPath(), {}, other), TCompanyListRead::Read);
    other << NewLocalCompanyEntry(QStringLiteral("Other Workstation"), QStringLiteral("other"));
    WriteCompanyList(login->ListPath(), other);

    login->SetCurrent(0);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    login->btnDeleteClick();
    TModalHub::QueueAnswer(AddCompanyAnswer(QStringLiteral("Mine")));
    login->btnNewClick();
    ASSERT_TRUE(data->SessionActive());
    EXPECT_EQ(login->CurrentEntry()->Andmebaas, QStringLiteral("Mine"));
    login->Show();
    login->btnCancelClick();
    QList<TCompanyEntry> stored;
    ASSERT_EQ(ReadCompanyList(login->ListPath(), {}, stored), TCompanyListRead::Read);
    QStringList folders;
    for (const TCompanyEntry& entry : stored)
        folders << entry.Andmebaas;
    EXPECT_EQ(folders, (QStringList{QStringLiteral("other"), QStringLiteral("Mine")}));
}

TEST_F(LoginTest, OpeningACompanyClosesItsFolderToOtherUsers)
{
    const QString folder = DataDir() + QStringLiteral("open");
    CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    ::chmod(QFile::encodeName(folder + QStringLiteral("/company.db")).constData(), 0666);
    ASSERT_EQ(FileMode(folder), 0777);
    WriteCompanyList(ProgramDir() + QStringLiteral("databases.lst"),
                     {NewLocalCompanyEntry(QStringLiteral("Open"), QStringLiteral("open"))});
    MakeLogin();
    login->ReadList();
    login->SetCurrent(0);
    login->btnLoginClick();
    ASSERT_TRUE(data->SessionActive());
    EXPECT_EQ(FileMode(folder), 0750);
    EXPECT_EQ(FileMode(folder + QStringLiteral("/company.db")), 0640);
}

// A killed add's temporary folder is never offered, and a company it put in place is listed when
// the chooser is shown.
TEST_F(LoginTest, WhatAKilledAddLeftIsNeverOfferedOrIsListed)
{
    const QString leftover = DataDir() + QStringLiteral(".adding-1f");
    CreateCompanyDatabase(leftover, QStringLiteral("EE"), 2014);
    CreateCompanyDatabase(DataDir() + QStringLiteral("Placed"), QStringLiteral("EE"), 2014);
    WriteBytes(DataDir() + QStringLiteral("Placed/.unlisted"), "2f\nPlaced Ltd");
    MakeLogin();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    login->Show();
    ProcessMessages();
    ASSERT_EQ(login->mem.size(), 2);
    EXPECT_EQ(login->mem[1], NewLocalCompanyEntry(QStringLiteral("Placed Ltd"), QStringLiteral("Placed")));
    EXPECT_FALSE(QFileInfo::exists(leftover));

    QDir().mkpath(leftover);
    addEdit->edtName->setText(QStringLiteral("QUIM"));
    addEdit->lblCompanyNameDblClick();
    QStringList offered;
    for (int i = 0; i < addEdit->cmbFolders->count(); ++i)
        offered << addEdit->cmbFolders->itemText(i);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Placed")});
}

// A company added on a server from the editor's server fields: the account typed is stored (the
// password encrypted), the database is made and listed with the server's place; a database name
// that is not plain is refused with its message and nothing is listed. (Opening it is the chooser's.)
TEST_F(LoginTest, TheEditorAddsACompanyOnAServer)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    const TServerLogin server = TPgServer::Instance().Login(QStringLiteral("postgres"));
    const QString listPath = ProgramDir() + QStringLiteral("databases.lst");
    WriteCompanyList(listPath, {});
    const QByteArray list = ReadBytes(listPath);
    addEdit->ProgramFolder = addEdit->PrivateFolder = ProgramDir();
    const auto save = [&](const QString& database) {
        addEdit->LoadCompanyTypes();
        addEdit->edtName->setText(QStringLiteral("Server Books"));
        addEdit->edtServer->setText(QStringLiteral("books-server"));
        addEdit->edtAddress->setText(server.Host);
        addEdit->edtPort->setText(QString::number(server.Port));
        addEdit->edtDatabase->setText(database);
        addEdit->edtUser->setText(server.User);
        addEdit->edtPassword->setText(QStringLiteral("not needed"));
        addEdit->btnOkClick();
    };
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk); // the refusal
    save(QStringLiteral("Server-Books"));
    EXPECT_FALSE(addEdit->Accepted);
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QLatin1String(ServerDatabaseNameText)));
    EXPECT_EQ(ReadBytes(listPath), list);

    const QString database = TServerPrivateFolder::NewDatabaseName();
    save(database);
    ASSERT_TRUE(addEdit->Accepted);
    EXPECT_EQ(addEdit->FolderName, database);
    EXPECT_EQ(addEdit->ServerEntry.Andmebaas, database);
    EXPECT_EQ(addEdit->ServerEntry.Server, QStringLiteral("books-server"));
    QList<TCompanyEntry> listed;
    ASSERT_EQ(ReadCompanyList(listPath, QStringLiteral("EE"), listed), TCompanyListRead::Read);
    EXPECT_EQ(listed, QList<TCompanyEntry>{addEdit->ServerEntry});
    EXPECT_FALSE(ReadBytes(ProgramDir() + QStringLiteral("zolbek.ini")).contains("not needed"));
    EXPECT_FALSE(ReadBytes(listPath).contains("not needed"));
    TDatabase db;
    db.OpenServer(ServerLoginOfEntry(addEdit->ServerEntry, ProgramDir()));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'"))
                  .toString(),
              QStringLiteral("Server Books"));
}

// The entry editor's keys, as a user presses them: Enter in a typed name goes on to the type list
// and Enter there saves; Esc cancels, Ctrl+S and F10 save, F1 and the help button open page 22.
TEST_F(LoginTest, TheEntryEditorsKeys)
{
    const auto press = [](QWidget* target, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    const auto action = [this](const char* name) {
        auto* a = addEdit->findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    addEdit->Show();
    ASSERT_GT(addEdit->cmbType->count(), 0);
    EXPECT_EQ(addEdit->focusWidget(), addEdit->edtName);
    addEdit->edtName->setText(QStringLiteral("Acme"));
    press(addEdit->edtName, Qt::Key_Return);
    EXPECT_EQ(addEdit->focusWidget(), addEdit->cmbType);
    EXPECT_FALSE(addEdit->Accepted);
    EXPECT_TRUE(QDir(DataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    press(addEdit->cmbType, Qt::Key_Enter);
    EXPECT_TRUE(addEdit->Accepted);
    EXPECT_FALSE(addEdit->Visible());
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Acme")});

    // Enter where no field takes it (the window itself, or Save focused) presses the default button,
    // Save; on a focused Cancel it cancels.
    for (const bool onSave : {false, true}) {
        SCOPED_TRACE(onSave);
        addEdit->Show();
        addEdit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(addEdit.get()));
        addEdit->edtName->setText(onSave ? QStringLiteral("AcmeSave") : QStringLiteral("AcmeWindow"));
        if (onSave)
            addEdit->btnOk->setFocus();
        else
            addEdit->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                    : static_cast<QWidget*>(addEdit.get()),
                        Qt::Key_Return);
        EXPECT_TRUE(addEdit->Accepted);
        EXPECT_FALSE(addEdit->Visible());
    }
    addEdit->Show();
    addEdit->edtName->setText(QStringLiteral("AcmeNotSaved"));
    addEdit->btnCancel->setFocus();
    QTest::keyClick(addEdit->btnCancel, Qt::Key_Return);
    EXPECT_FALSE(addEdit->Accepted);
    EXPECT_FALSE(addEdit->Visible());
    EXPECT_FALSE(QDir(DataDir()).exists(QStringLiteral("AcmeNotSaved")));

    const struct {
        const char* Action;
        QKeySequence Key;
        bool Accepted;
    } keys[] = {{"actCancel", QKeySequence(Qt::Key_Escape), false},
                {"actSave", QKeySequence(Qt::CTRL | Qt::Key_S), true},
                {"actSaveF10", QKeySequence(Qt::Key_F10), true}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Action);
        addEdit->Show();
        addEdit->edtName->setText(QStringLiteral("Acme %1").arg(QLatin1String(k.Action)));
        QAction* a = action(k.Action);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), k.Key);
        a->trigger();
        EXPECT_EQ(addEdit->Accepted, k.Accepted);
        EXPECT_FALSE(addEdit->Visible());
    }

    QTemporaryDir languages;
    UseTestHelpSite(*data, languages.path());
    TDesktopOpenRecorder opened;
    addEdit->btnHelp->click();
    QAction* help = action("runHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    help->trigger();
    EXPECT_EQ(opened.Targets(), QStringList(2, QStringLiteral("https://help.test/22.htm")));
}
