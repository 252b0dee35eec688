#pragma once
// Companies on both engines for the tests: a company folder, or a company database on the test
// server added the way the program adds one (AddServerCompany from the country's template archive).

#include "app/uAddCompany.h"
#include "app/uCompanyList.h"
#include "app/uCompanyTemplate.h"
#include "app/uServerLogin.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tPgServer.h"
#include "platform/zip/uZip.h"
#include "tests/support/uCompanyFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <mutex>

enum class TCompanyEngine { File, Server };

inline std::string CompanyEngineName(const ::testing::TestParamInfo<TCompanyEngine>& info)
{
    return info.param == TCompanyEngine::File ? "File" : "Server";
}

// Skips the test when the server programs are not installed; fails it when the server would not start.
#define ZOLBEK_REQUIRE_TEST_SERVER()                                                                         \
    do {                                                                                                     \
        if (!TPgServer::Instance().Missing().isEmpty())                                                      \
            GTEST_SKIP() << TPgServer::Instance().Missing().toStdString();                                   \
        ASSERT_TRUE(TPgServer::Instance().Failure().isEmpty())                                               \
            << TPgServer::Instance().Failure().toStdString();                                                \
    } while (0)

// A private folder with its "data/" folder and an empty company list, and the test server's account
// stored for the server entries it makes.
class TServerPrivateFolder {
public:
    TServerPrivateFolder()
    {
        QDir().mkpath(Path() + QStringLiteral("data"));
        WriteCompanyList(ListPath(), {});
    }
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    QString ListPath() const { return Path() + QLatin1String(CompanyListFileName); }

    // A server entry for a database of the test server; its account stored for that server.
    TCompanyEntry Place(const QString& database) const
    {
        const TServerLogin server = TPgServer::Instance().Login(database);
        TCompanyEntry place;
        place.Server = QStringLiteral("books-server");
        place.IP = server.Host;
        place.Port = QString::number(server.Port);
        place.Andmebaas = database;
        StoreServerAccount(Path(), place, server.User, server.Password);
        return place;
    }

    static QString Template(const QString& country)
    {
        return QDir(TTempCompany::ProgramFolder())
            .filePath(QStringLiteral("template_%1.zip").arg(country.toLower()));
    }

    TAddServerCompanyRequest Request(const QString& name, const QString& database,
                                     const QString& country = QStringLiteral("EE")) const
    {
        return {{Path(), Template(country), name, QStringLiteral("1412240905070005"), country},
                Place(database)};
    }

    // A database name no other test program of the run uses.
    static QString NewDatabaseName() { return TPgServer::UniqueName(QStringLiteral("zolbek_company")); }

private:
    QTemporaryDir FDir;
};

// A template archive of the country's empty company with the fixed financial year of test companies
// (the built templates carry the year of the build), made once per test program.
inline QString FixedYearTemplate(const QString& country)
{
    static QTemporaryDir cache;
    const QString archive = cache.filePath(QStringLiteral("template_%1.zip").arg(country.toLower()));
    if (!QFileInfo::exists(archive)) {
        const QString folder = cache.filePath(country);
        CreateCompanyDatabase(folder, country, TTempCompany::DefaultYear);
        TZipWriter zip(archive);
        zip.SetBaseFolder(folder);
        zip.AddFile(QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName)));
        zip.Close();
    }
    return archive;
}

// The template database of a country's empty test company on the test server, added once per server
// the way the program adds a company (AddServerCompany from FixedYearTemplate), so that every test's
// company is the server's copy of it (TPgServer::Template).
inline QString ServerCompanyTemplate(const QString& country)
{
    return TPgServer::Instance().Template(
        readydb::TemplatePrefix + country.toLower(), [&country](const QString& name) {
            TServerPrivateFolder folder;
            TAddServerCompanyRequest request = folder.Request(QStringLiteral("Books Ltd"), name, country);
            request.Company.TemplateArchive = FixedYearTemplate(country);
            AddServerCompany(request);
        });
}

// The company AddServerCompany adds on the test server from FixedYearTemplate(country), named
// "Books Ltd" and listed in folder's company list with the same entry, but made in a moment: its
// database is the server's copy of the country's template database. For tests that open a server
// company through its entry, as a workstation does.
inline TAddedCompany AddTestServerCompany(const TServerPrivateFolder& folder,
                                          const QString& country = QStringLiteral("EE"))
{
    const QString database = TPgServer::Instance().NewCopyOf(ServerCompanyTemplate(country)).Database;
    TCompanyEntry entry = folder.Place(database);
    entry.FirmaNimi = QStringLiteral("Books Ltd");
    entry.Protokoll = QStringLiteral("Optimistic");
    for (int column = 0; column < int(CompanyListFields().size()); ++column)
        SetCompanyEntryValue(entry, column, CompanyEntryValue(entry, column));
    QList<TCompanyEntry> list;
    if (ReadCompanyList(folder.ListPath(), country, list) == TCompanyListRead::Unreadable)
        throw ECompanyRefused(QLatin1String(CompanyListUnreadableText));
    list << entry;
    WriteCompanyList(folder.ListPath(), list);
    return {database, {}, entry};
}

// An empty company of a country on the test server (AddTestServerCompany), opened; its entry and
// login for more connections.
class TServerCompany {
public:
    explicit TServerCompany(const QString& country = QStringLiteral("EE"))
    {
        FEntry = AddTestServerCompany(FFolder, country).Entry;
        FLogin = ServerLoginOfEntry(FEntry, FFolder.Path());
        FDb = std::make_unique<TDatabase>();
        FDb->OpenServer(FLogin);
    }
    TDatabase& Db() { return *FDb; }
    const TServerLogin& Login() const { return FLogin; }
    // The company's entry as listed in the private folder that stores the server's account.
    const TCompanyEntry& Entry() const { return FEntry; }
    const TServerPrivateFolder& Folder() const { return FFolder; }

private:
    TServerPrivateFolder FFolder;
    TCompanyEntry FEntry;
    TServerLogin FLogin;
    std::unique_ptr<TDatabase> FDb;
};

// A company on either engine: a company folder from the schema and seeds, or a server company. The
// server company is the database TServerCompany opens, without the private folder and list entry
// that nobody here reads (a file company has none either).
class TEngineCompany {
public:
    explicit TEngineCompany(TCompanyEngine engine, const QString& country = QStringLiteral("EE"))
    {
        if (engine == TCompanyEngine::Server) {
            FLogin = TPgServer::Instance().NewCopyOf(ServerCompanyTemplate(country));
            FServer = std::make_unique<TDatabase>();
            FServer->OpenServer(FLogin);
        } else {
            FFile = std::make_unique<TTempCompany>(country);
        }
    }
    TDatabase& Db() { return FServer ? *FServer : FFile->Db(); }
    // Opens db as another workstation's connection to the same company.
    void Connect(TDatabase& db) const
    {
        if (FServer)
            db.OpenServer(FLogin);
        else
            db.OpenCompanyFolder(FFile->Folder());
    }

private:
    std::unique_ptr<TTempCompany> FFile;
    TServerLogin FLogin;
    std::unique_ptr<TDatabase> FServer;
};

// A case on both engines (instantiated over File and Server with CompanyEngineName): an empty
// Estonian company of the engine given, and the write failure switch off again after each case.
class EngineCompanyTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }
    std::unique_ptr<TEngineCompany> company;
};
