#include "app/uAddCompany.h"
#include "app/uCompanyFolder.h"
#include "app/uCompanySchema.h"
#include "app/uCompanyTemplate.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/zip/uZip.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"
#include "tests/support/tFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <latch>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The umask of a test, so modes are proven whatever it is.
class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

// A private folder with its "data/" folder and a list holding the demo entry.
class AddCompanyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        QDir().mkpath(DataDir());
        WriteCompanyList(ListPath(), {DefaultCompanyEntry()});
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }

    QString PrivateDir() const { return FRoot.path() + QLatin1Char('/'); }
    QString DataDir() const { return PrivateDir() + QStringLiteral("data/"); }
    QString ListPath() const { return PrivateDir() + QStringLiteral("databases.lst"); }
    static QString Template()
    {
        return QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("template_ee.zip"));
    }
    TAddCompanyRequest Request(const QString& name, const QString& archive = Template()) const
    {
        return {PrivateDir(), archive, name, QStringLiteral("1412240905070005"), QStringLiteral("EE")};
    }
    QList<TCompanyEntry> List() const
    {
        QList<TCompanyEntry> list;
        EXPECT_EQ(ReadCompanyList(ListPath(), QStringLiteral("EE"), list), TCompanyListRead::Read);
        return list;
    }
    // Every name below the private folder (hidden ones too) and the list's bytes.
    QStringList Snapshot() const
    {
        QStringList names;
        QDirIterator it(PrivateDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next().mid(PrivateDir().size());
        names.sort();
        names << QString::fromUtf8(ReadBytes(ListPath()));
        return names;
    }
    // A whole company: in its folder with the modes, named as typed, with its unique id, listed once.
    void ExpectWholeListedCompany(const TAddedCompany& added, const QString& typedName) const
    {
        EXPECT_EQ(added.FolderPath, DataDir() + added.FolderName);
        EXPECT_EQ(CompanySetting(added.FolderPath, QStringLiteral("company-name")), typedName);
        EXPECT_EQ(CompanySetting(added.FolderPath, QStringLiteral("unique-id")),
                  QStringLiteral("1412240905070005"));
        EXPECT_EQ(FileMode(added.FolderPath), 0750);
        EXPECT_EQ(FileMode(added.FolderPath + QStringLiteral("/company.db")), 0640);
        EXPECT_FALSE(QFileInfo::exists(added.FolderPath + QStringLiteral("/.unlisted")));
        int listed = 0;
        for (const TCompanyEntry& entry : List())
            if (entry.Andmebaas == added.FolderName) {
                ++listed;
                EXPECT_EQ(entry, NewLocalCompanyEntry(typedName, added.FolderName));
            }
        EXPECT_EQ(listed, 1);
    }
    // What adds leave beside the companies while they run.
    QStringList TemporaryEntries() const
    {
        return QDir(DataDir()).entryList({QStringLiteral(".adding-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir FRoot;
};

} // namespace

TEST_F(AddCompanyTest, AddsANamedListedCompanyClosedToOtherUsers)
{
    const TUmask anyoneMayRead(0);
    const TAddedCompany first = AddCompany(Request(QStringLiteral(u" Põld & Co ")));
    EXPECT_EQ(first.FolderName, QStringLiteral("Pold & Co"));
    ExpectWholeListedCompany(first, QStringLiteral(u" Põld & Co "));
    EXPECT_EQ(List().first(), DefaultCompanyEntry());

    // The same name again gets the next numbered folder; the first stays as it was.
    const TAddedCompany second = AddCompany(Request(QStringLiteral(u"Põld & Co")));
    EXPECT_EQ(second.FolderName, QStringLiteral("Pold & Co (2)"));
    ExpectWholeListedCompany(second, QStringLiteral(u"Põld & Co"));
    EXPECT_EQ(List().size(), 3);
    EXPECT_TRUE(TemporaryEntries().isEmpty());
}

// The n-th write of an add fails, for every n until the add no longer writes that often: each
// failure leaves everything exactly as it was, and the add that succeeds is whole.
TEST_F(AddCompanyTest, EveryFailingWriteLeavesNoTraceOrAWholeListedCompany)
{
    const QStringList before = Snapshot();
    int failures = 0;
    bool added = false;
    for (int n = 1; n < 100 && !added; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            const TAddedCompany company = AddCompany(Request(QStringLiteral("Acme")));
            TDatabase::FailNthWriteForTests(0);
            ExpectWholeListedCompany(company, QStringLiteral("Acme"));
            EXPECT_TRUE(TemporaryEntries().isEmpty());
            added = true;
        } catch (const EEngineError& e) {
            TDatabase::FailNthWriteForTests(0);
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.what();
            ++failures;
            EXPECT_EQ(Snapshot(), before);
        }
    }
    EXPECT_TRUE(added);
    // The lock, the folder, its modes, the extraction, the two settings, the mark, the rename and
    // the list each failed once.
    EXPECT_GE(failures, 10);
}

// The types offered are the built installation's, each with its template; a request without a unique
// id gets a fresh stamp.
TEST_F(AddCompanyTest, TheOfferedTypesAddCompaniesWithAFreshUniqueId)
{
    const QList<TOfferedCompanyType> types = ReadCompanyTypes(TTempCompany::ProgramFolder());
    ASSERT_FALSE(types.isEmpty());
    for (const TOfferedCompanyType& type : types)
        EXPECT_TRUE(QFileInfo::exists(type.TemplateArchive)) << type.TemplateArchive.toStdString();
    TAddCompanyRequest request = Request(QStringLiteral("Stamped"), types.first().TemplateArchive);
    request.UniqueId.clear();
    const TAddedCompany added = AddCompany(request);
    const QString id = CompanySetting(added.FolderPath, QStringLiteral("unique-id"));
    EXPECT_EQ(id.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(id).hasMatch()) << id.toStdString();
}

// What a program killed during an add leaves, and how the next chooser or add deals with it.
TEST_F(AddCompanyTest, WhatAKilledAddLeavesIsRemovedOrListed)
{
    const TAddedCompany renamed = AddCompany(Request(QStringLiteral("Killed Before Listing")));
    const TAddedCompany listed = AddCompany(Request(QStringLiteral("Killed After Listing")));
    const TAddedCompany placed = AddCompany(Request(QStringLiteral("Placed While Running")));
    // Killed before the rename: a hidden temporary folder, with or without its lock file.
    const QString leftover = DataDir() + QStringLiteral(".adding-abc123");
    QDir().mkpath(leftover);
    QFile::copy(Template(), leftover + QStringLiteral("/template.zip"));
    const pid_t holder = ::fork();
    if (holder == 0) {
        QLockFile lock(DataDir() + QStringLiteral(".adding-def456.lock"));
        ::_exit(lock.tryLock(0) ? 0 : 1); // dies holding it
    }
    int status = -1;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(QFileInfo::exists(DataDir() + QStringLiteral(".adding-def456.lock")));
    // Killed after the rename: a whole company carrying the mark, not listed.
    WriteBytes(renamed.FolderPath + QStringLiteral("/.unlisted"), "77aa\nKilled Before Listing");
    // Killed after listing: listed and still marked.
    WriteBytes(listed.FolderPath + QStringLiteral("/.unlisted"), "77ab\nKilled After Listing");
    // An add still running in another program: its lock is held, so its folders are left alone.
    const QString running = DataDir() + QStringLiteral(".adding-99");
    QDir().mkpath(running);
    QLockFile runningLock(running + QStringLiteral(".lock"));
    ASSERT_TRUE(runningLock.tryLock(0));
    WriteBytes(placed.FolderPath + QStringLiteral("/.unlisted"), "99\nPlaced While Running");
    QList<TCompanyEntry> list = List();
    list.removeIf([&](const TCompanyEntry& e) {
        return e.Andmebaas == renamed.FolderName || e.Andmebaas == placed.FolderName;
    });
    WriteCompanyList(ListPath(), list);

    FinishInterruptedAdds(PrivateDir(), QStringLiteral("EE"));
    FinishInterruptedAdds(PrivateDir(), QStringLiteral("EE"));
    EXPECT_EQ(TemporaryEntries(),
              (QStringList{QStringLiteral(".adding-99"), QStringLiteral(".adding-99.lock")}));
    ExpectWholeListedCompany(renamed, QStringLiteral("Killed Before Listing"));
    ExpectWholeListedCompany(listed, QStringLiteral("Killed After Listing"));
    EXPECT_TRUE(QFileInfo::exists(placed.FolderPath + QStringLiteral("/.unlisted")));
    for (const TCompanyEntry& entry : List())
        EXPECT_NE(entry.Andmebaas, placed.FolderName);

    // Once that add has ended, the next add finishes it.
    runningLock.unlock();
    QDir(running).removeRecursively();
    AddCompany(Request(QStringLiteral("Later")));
    ExpectWholeListedCompany(placed, QStringLiteral("Placed While Running"));
    EXPECT_EQ(List().last().Andmebaas, QStringLiteral("Later"));
    EXPECT_TRUE(TemporaryEntries().isEmpty());
}

// Names the list could not hold would give companies that can never be opened.
TEST_F(AddCompanyTest, NamesWithoutAFolderTheListCanHoldAreRefused)
{
    const QStringList refused = {QStringLiteral("Acme\tLtd"), QStringLiteral("Acme\rLtd"),
                                 QStringLiteral("Acme\nLtd"), QString(150, QLatin1Char('a')),
                                 QString(128, QChar(0x0161)), QStringLiteral("   ")};
    const QStringList before = Snapshot();
    for (const QString& name : refused) {
        SCOPED_TRACE(name.left(10).toStdString());
        try {
            AddCompany(Request(name));
            ADD_FAILURE() << "added";
        } catch (const ECompanyRefused& e) {
            EXPECT_EQ(e.Message(),
                      QLatin1String(name.trimmed().isEmpty() ? EmptyCompanyNameText : NoCompanyFolderText));
        }
        EXPECT_EQ(Snapshot(), before);
    }
    // The longest name the list holds is added, and reads back as the same folder.
    const TAddedCompany longest = AddCompany(Request(QString(128, QLatin1Char('a'))));
    ExpectWholeListedCompany(longest, QString(128, QLatin1Char('a')));
    // Its numbered twin would be too long.
    EXPECT_THROW(AddCompany(Request(QString(128, QLatin1Char('a')))), ECompanyRefused);
}

TEST_F(AddCompanyTest, EmptyOrForeignTemplatesAreRefused)
{
    const QString dir = FRoot.filePath(QStringLiteral("templates"));
    QDir().mkpath(dir);
    const auto archive = [&](const QString& name, const QByteArray& database) {
        const QString path = dir + QLatin1Char('/') + name;
        TZipWriter zip(path);
        if (!database.isNull())
            zip.AddBuffer(QStringLiteral("company.db"), database);
        zip.AddBuffer(QStringLiteral("readme.txt"), "x");
        zip.Close();
        return path;
    };
    // A company database of an older structure, and a database of another structure that claims
    // the current version.
    const auto changedTemplate = [](QTemporaryDir& folder, const std::function<void(TDatabase&)>& change) {
        TZipReader(Template()).ExtractAll(folder.path());
        TDatabase db;
        db.OpenCompanyFolder(folder.path());
        change(db);
        db.Close();
        return ReadBytes(folder.filePath(QStringLiteral("company.db")));
    };
    QTemporaryDir oldFolder, foreignFolder;
    const QByteArray old = changedTemplate(oldFolder, [](TDatabase& db) {
        db.Execute(
            QStringLiteral("UPDATE USERSETTINGS SET VALUE = '2000.001' WHERE NAME = 'database-version'"));
    });
    const QByteArray foreign = changedTemplate(foreignFolder, [](TDatabase& db) {
        for (const QString& table : db.GetTableNames())
            if (table.compare(QLatin1String("USERSETTINGS"), Qt::CaseInsensitive) != 0)
                db.Execute(QStringLiteral("DROP TABLE \"%1\"").arg(table));
    });
    // A whole company database with one page in its middle overwritten.
    QByteArray damaged = TZipReader(Template()).ExtractToMemory(QStringLiteral("company.db"));
    ASSERT_GT(damaged.size(), 8 * 4096);
    damaged.replace(damaged.size() / 4096 / 2 * 4096, 4096, QByteArray(4096, '\x55'));
    WriteBytes(dir + QStringLiteral("/notzip.zip"), "not a zip archive");
    const QStringList archives = {
        dir + QStringLiteral("/missing.zip"),
        dir + QStringLiteral("/notzip.zip"),
        archive(QStringLiteral("empty.zip"), QByteArray()),
        archive(QStringLiteral("text.zip"), "this is no database"),
        archive(QStringLiteral("zero.zip"), QByteArray("")),
        archive(QStringLiteral("old.zip"), old),
        archive(QStringLiteral("foreign.zip"), foreign),
        archive(QStringLiteral("damaged.zip"), damaged),
    };
    const QStringList before = Snapshot();
    for (const QString& path : archives) {
        SCOPED_TRACE(path.toStdString());
        try {
            AddCompany(Request(QStringLiteral("Acme"), path));
            ADD_FAILURE() << "added";
        } catch (const ECompanyRefused& e) {
            EXPECT_EQ(e.Message(), QLatin1String(UnusableTemplateText));
        }
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(AddCompanyTest, AListThatCannotBeReadRefusesTheAddAndStaysAsItWas)
{
    const QByteArray bad = "DEMO\tlocalhost\tdemo\t \tlocalhost\t\t127.0.0.1\r\n";
    WriteBytes(ListPath(), bad);
    const QStringList before = Snapshot();
    try {
        AddCompany(Request(QStringLiteral("Acme")));
        ADD_FAILURE() << "added";
    } catch (const ECompanyRefused& e) {
        EXPECT_EQ(e.Message(), QLatin1String(CompanyListUnreadableText));
    }
    EXPECT_EQ(Snapshot(), before);
}

// Two programs sharing the private folder add a company of the same name at the same time: both
// companies are whole, in their own folders, and both are listed.
TEST_F(AddCompanyTest, TwoProgramsAddingAtOnceKeepBothCompanies)
{
    const auto addInChild = [this](const QString& name) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 0;
            try {
                AddCompany(Request(name));
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        return pid;
    };
    const pid_t first = addInChild(QStringLiteral("Acme"));
    const pid_t second = addInChild(QStringLiteral("Acme"));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (const pid_t pid : {first, second}) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const QString& folder : {QStringLiteral("Acme"), QStringLiteral("Acme (2)")})
        ExpectWholeListedCompany({folder, DataDir() + folder, {}}, QStringLiteral("Acme"));
    EXPECT_EQ(List().size(), 3);
}

TEST(CompanyFolderModes, ExistingFoldersAreTightenedNeverLoosened)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("acme"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (const char* name : {"company.db", "company.db-wal", "private.txt"})
        WriteBytes(folder + QLatin1Char('/') + QLatin1String(name), "x");
    const QByteArray path = QFile::encodeName(folder);
    ::chmod(path.constData(), 0777);
    ::chmod((path + "/company.db").constData(), 0666);
    ::chmod((path + "/company.db-wal").constData(), 0664);
    ::chmod((path + "/private.txt").constData(), 0600);
    TightenCompanyFolderModes(folder);
    EXPECT_EQ(FileMode(folder), 0750);
    EXPECT_EQ(FileMode(folder + QStringLiteral("/company.db")), 0640);
    EXPECT_EQ(FileMode(folder + QStringLiteral("/company.db-wal")), 0640);
    EXPECT_EQ(FileMode(folder + QStringLiteral("/private.txt")), 0600);

    // A company made here gets its modes whatever the umask.
    const TUmask anyoneMayRead(0);
    const QString made = dir.filePath(QStringLiteral("made"));
    CreateCompanyDatabase(made, QStringLiteral("EE"), 2014);
    EXPECT_EQ(FileMode(made), 0750);
    EXPECT_EQ(FileMode(made + QStringLiteral("/company.db")), 0640);
}

// Adding a company on either engine: a company folder, or a database on a server. Both are made from
// the same template and must come out alike.
namespace {

class CompanyOnEngine : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (Server()) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        Database = TServerPrivateFolder::NewDatabaseName();
        if (Server())
            Folder.Place(Database); // the server's account is stored before anything is compared
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }

    bool Server() const { return GetParam() == TCompanyEngine::Server; }

    TAddedCompany Add(const QString& name)
    {
        if (Server())
            return AddServerCompany(Folder.Request(name, Database));
        return AddCompany({Folder.Path(), TServerPrivateFolder::Template(QStringLiteral("EE")), name,
                           QStringLiteral("1412240905070005"), QStringLiteral("EE")});
    }
    // A connection to the company added, as another workstation opens it.
    std::unique_ptr<TDatabase> Open(const TAddedCompany& added) const
    {
        auto db = std::make_unique<TDatabase>();
        if (Server())
            db->OpenServer(ServerLoginOfEntry(added.Entry, Folder.Path()));
        else
            db->OpenCompanyFolder(added.FolderPath);
        return db;
    }
    // What a failed add must leave as it was: the list, the private folder's names and, on a
    // server, the absence of the company's database.
    QStringList Snapshot() const
    {
        QStringList names;
        QDirIterator it(Folder.Path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        names.sort();
        names << QString::fromUtf8(ReadBytes(Folder.ListPath()));
        if (Server())
            names << TPgServer::Instance().Catalog("SELECT datname FROM pg_database WHERE datname = $1",
                                                   {Database.toUtf8()});
        return names;
    }

    TServerPrivateFolder Folder;
    QString Database;
};

qint64 CountRows(TDatabase& db, const QString& table)
{
    return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toLongLong();
}

} // namespace

// The company holds the template's rows, passes the checks a company is opened with, and numbers new
// rows after the copied ones, as the file engine does.
TEST_P(CompanyOnEngine, AddsAWholeCompanyLikeTheTemplate)
{
    const TAddedCompany added = Add(QStringLiteral(u" Põld & Co "));
    QList<TCompanyEntry> list;
    ASSERT_EQ(ReadCompanyList(Folder.ListPath(), QStringLiteral("EE"), list), TCompanyListRead::Read);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first(), added.Entry);
    EXPECT_EQ(added.Entry.FirmaNimi, QStringLiteral(u"Põld & Co"));
    if (Server()) {
        EXPECT_EQ(added.Entry.Andmebaas, Database);
    }

    const auto db = Open(added);
    const auto setting = [&](const char* name) {
        return db
            ->ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"),
                            {QLatin1String(name)})
            .toString();
    };
    EXPECT_EQ(setting("company-name"), QStringLiteral(u" Põld & Co "));
    EXPECT_EQ(setting("unique-id"), QStringLiteral("1412240905070005"));
    EXPECT_EQ(setting("database-version"), CompanyStructureVersion);
    EXPECT_TRUE(db->IntegrityProblems().isEmpty()) << db->IntegrityProblems().join(u'\n').toStdString();

    QTemporaryDir templateDir;
    TZipReader(TServerPrivateFolder::Template(QStringLiteral("EE"))).ExtractAll(templateDir.path());
    TDatabase source;
    source.OpenCompanyFolder(templateDir.path(), false);
    for (const TTableDef& table : CompanyTables()) {
        SCOPED_TRACE(table.Name.toStdString());
        EXPECT_TRUE(CheckTable(*db, table).empty());
        if (table.Name != u"USERSETTINGS") {
            EXPECT_EQ(CountRows(*db, table.Name), CountRows(source, table.Name));
        }
    }
    EXPECT_GT(CountRows(*db, QStringLiteral("ACCOUNTS")), 50);

    // New rows: numbered after the copied ones; a settings row given ID 0 gets a fresh one; the
    // second number of a pair follows the first.
    const qint64 maxAccount = db->ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM ACCOUNTS")).toLongLong();
    db->Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME) VALUES ('Z1', 'New')"));
    EXPECT_EQ(db->LastInsertId(), maxAccount + 1);
    db->Execute(
        QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE, ID) VALUES ('x', 'y', 0, 0)"));
    EXPECT_GT(db->ExecuteScalar(QStringLiteral("SELECT ID FROM USERSETTINGS WHERE NAME = 'x'")).toLongLong(),
              0);
    db->Execute(QStringLiteral("INSERT INTO AMORTDETAIL (AMORTID, ASSETID) VALUES (1, 2)"));
    const auto pair = db->ExecuteRows(QStringLiteral("SELECT ID, AUTO_ID FROM AMORTDETAIL"));
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_EQ(pair[0][1].toLongLong(), pair[0][0].toLongLong());
}

// Id 1 means "none" in the registers: the template holds the empty rows documents point at and has
// used id 1 of the others, so on either engine the first item, bank account, comment and transaction
// code the user makes get the ids the company file gives them.
TEST_P(CompanyOnEngine, PlaceholderRowsAndTheFirstIdsAreThoseOfTheFile)
{
    const auto db = Open(Add(QStringLiteral("Acme")));
    for (const char* sql : {"SELECT COUNT(*) FROM DIVISIONS WHERE ID = 1 AND CODE = ''",
                            "SELECT COUNT(*) FROM CONTACTS WHERE AutoInc = 1 AND Company = ''",
                            "SELECT COUNT(*) FROM CASH WHERE ID = 1 AND NAME = ''"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(db->ExecuteScalar(QLatin1String(sql)).toInt(), 1);
    }
    for (const char* sql : {"SELECT COUNT(*) FROM ACCOUNTS WHERE ID = 1", "SELECT COUNT(*) FROM ARTICLES",
                            "SELECT COUNT(*) FROM BANK", "SELECT COUNT(*) FROM BATCHCODES WHERE ID = 1",
                            "SELECT COUNT(*) FROM COMMENTS"}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(db->ExecuteScalar(QLatin1String(sql)).toInt(), 0);
    }
    db->Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN) VALUES ('A1', 'Screw', 2)"));
    EXPECT_EQ(db->LastInsertId(), 2);
    db->Execute(QStringLiteral("INSERT INTO BANK (BANKNAME) VALUES ('Home bank')"));
    EXPECT_EQ(db->LastInsertId(), 2);
    db->Execute(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('C1')"));
    EXPECT_EQ(db->LastInsertId(), 2);
    db->Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('D1', 'Shop')"));
    EXPECT_EQ(db->LastInsertId(), 2);
    // The template's tax authority is the company's first partner.
    EXPECT_EQ(db->ExecuteScalar(QStringLiteral("SELECT MAX(AutoInc) FROM CONTACTS")).toInt(), 2);
    db->Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company) VALUES ('K1', 'Buyer')"));
    EXPECT_EQ(db->LastInsertId(), 3);
}

// The n-th write of an add fails, for n doubling until the add writes fewer times (a server add
// writes a row per template row): each failure leaves the list, the folders and the server as they
// were (no half database), and the add that succeeds is whole.
TEST_P(CompanyOnEngine, AFailingWriteLeavesNoHalfCompany)
{
    const QStringList before = Snapshot();
    int failures = 0;
    for (int n = 1;; n *= 2) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            const TAddedCompany added = Add(QStringLiteral("Acme"));
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(Open(added)
                          ->ExecuteScalar(
                              QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'"))
                          .toString(),
                      QStringLiteral("Acme"));
            break;
        } catch (const EEngineError& e) {
            TDatabase::FailNthWriteForTests(0);
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.what();
            ++failures;
        }
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_GE(failures, 3);
}

INSTANTIATE_TEST_SUITE_P(Engines, CompanyOnEngine,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// A database name becomes part of a statement: only plain names are taken, and a name in use on the
// server is never written into. Each refusal leaves the list and the server as they were.
TEST(ServerCompany, RefusesNamesThatAreNotPlainOrAreTaken)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TServerPrivateFolder folder;
    const QByteArray list = ReadBytes(folder.ListPath());
    struct Case {
        QString Database;
        const char* Text;
    } cases[] = {
        {QString(), ServerDatabaseNameText},
        {QStringLiteral("Books"), ServerDatabaseNameText},
        {QStringLiteral("books-2014"), ServerDatabaseNameText},
        {QStringLiteral("1books"), ServerDatabaseNameText},
        {QStringLiteral("x\"; DROP DATABASE postgres; --"), ServerDatabaseNameText},
        {QStringLiteral(u"põld"), ServerDatabaseNameText},
        {QString(64, QLatin1Char('a')), ServerDatabaseNameText},
        {QStringLiteral("postgres"), ServerDatabaseExistsText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Database.toStdString());
        try {
            AddServerCompany(folder.Request(QStringLiteral("Acme"), c.Database));
            ADD_FAILURE() << "added";
        } catch (const ECompanyRefused& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.Text));
        }
        EXPECT_EQ(ReadBytes(folder.ListPath()), list);
    }
    // A host the list reads as "this computer" would list a company that never opens: refused before
    // the server is asked for anything ("LOCALHOST" is the server on this computer).
    for (const QString& host : {QString(), QStringLiteral(" localhost ")}) {
        SCOPED_TRACE(host.toStdString());
        TAddServerCompanyRequest request =
            folder.Request(QStringLiteral("Acme"), TServerPrivateFolder::NewDatabaseName());
        request.Place.Server = host;
        try {
            AddServerCompany(request);
            ADD_FAILURE() << "added";
        } catch (const ECompanyRefused& e) {
            EXPECT_EQ(e.Message(), QLatin1String(ServerHostNameText));
        }
        EXPECT_EQ(TPgServer::Instance().Catalog("SELECT datname FROM pg_database WHERE datname = $1",
                                                {request.Place.Andmebaas.toUtf8()}),
                  QStringList());
        EXPECT_EQ(ReadBytes(folder.ListPath()), list);
    }
    EXPECT_TRUE(IsPlainServerDatabaseName(QString(63, QLatin1Char('a'))));
    EXPECT_TRUE(IsPlainServerDatabaseName(QStringLiteral("_books_2014")));

    // Two workstations add a company under one database name at once: one is added, whole; the other
    // is refused and drops nothing of the first.
    const QString name = TServerPrivateFolder::NewDatabaseName();
    TServerPrivateFolder other;
    const TAddServerCompanyRequest requests[2] = {folder.Request(QStringLiteral("First"), name),
                                                  other.Request(QStringLiteral("Second"), name)};
    std::latch ready(2);
    QString added[2], refused[2];
    const auto workstation = [&](int w) {
        ready.arrive_and_wait();
        try {
            AddServerCompany(requests[w]);
            added[w] = requests[w].Company.TypedName;
        } catch (const ECompanyRefused& e) {
            refused[w] = e.Message();
        }
    };
    std::thread a(workstation, 0), b(workstation, 1);
    a.join();
    b.join();
    ASSERT_EQ(int(added[0].isEmpty()) + int(added[1].isEmpty()), 1);
    const int winner = added[0].isEmpty() ? 1 : 0;
    EXPECT_EQ(refused[1 - winner], QLatin1String(ServerDatabaseExistsText));
    TDatabase db;
    db.OpenServer(TPgServer::Instance().Login(name));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'"))
                  .toString(),
              added[winner]);
    EXPECT_TRUE(db.IntegrityProblems().isEmpty());
    EXPECT_EQ(ReadBytes((winner == 0 ? other : folder).ListPath()), list);
}

// Every company type's template fits the server's columns (the server refuses text longer than its
// field, where the company file would keep it).
TEST(ServerCompany, EveryCompanyTypeIsAddedOnAServer)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TServerPrivateFolder folder;
    for (const TCompanyType& type : CompanyTypes()) {
        SCOPED_TRACE(type.Country.toStdString());
        const TAddedCompany added = AddServerCompany(
            folder.Request(type.Name, TServerPrivateFolder::NewDatabaseName(), type.Country));
        TDatabase db;
        db.OpenServer(ServerLoginOfEntry(added.Entry, folder.Path()));
        EXPECT_EQ(
            db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-country'"))
                .toString()
                .isEmpty(),
            false);
    }
}

// The server account's password is stored encrypted, and read back for the entry's server.
TEST(ServerCompany, TheAccountIsStoredEncryptedPerServer)
{
    QTemporaryDir dir;
    TCompanyEntry entry;
    entry.Server = QStringLiteral("books");
    entry.IP = QStringLiteral("10.0.0.5");
    entry.Andmebaas = QStringLiteral("acme");
    StoreServerAccount(dir.path(), entry, QStringLiteral("anna"), QStringLiteral("s3cret pass"));
    EXPECT_FALSE(ReadBytes(dir.filePath(QStringLiteral("zolbek.ini"))).contains("s3cret"));
    const TServerLogin login = ServerLoginOfEntry(entry, dir.path());
    EXPECT_EQ(login.Host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(login.Port, DefaultServerPort);
    EXPECT_EQ(login.Database, QStringLiteral("acme"));
    EXPECT_EQ(login.User, QStringLiteral("anna"));
    EXPECT_EQ(login.Password, QStringLiteral("s3cret pass"));
    // Another server (here: another port) has no account yet; a port that is none is refused.
    entry.Port = QStringLiteral("5433");
    EXPECT_TRUE(ServerLoginOfEntry(entry, dir.path()).User.isEmpty());
    entry.Port = QStringLiteral("54x");
    EXPECT_THROW(ServerLoginOfEntry(entry, dir.path()), EDatabaseError);
}
