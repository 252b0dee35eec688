#pragma once
// A company database with a small journal-like table: a file in a temporary folder, or a new
// database on the test server.

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "tests/support/tPgServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

inline TFieldDef Fd(const QString& name, TFieldType type, int size = 0, bool required = false,
                    const QVariant& defaultValue = {})
{
    return TFieldDef{name, type, size, required, defaultValue};
}

inline TIndexDef Idx(const QString& name, const QStringList& fields, bool unique = false, bool noCase = false)
{
    return TIndexDef{name, fields, unique, noCase};
}

inline TTableDef EntriesDef(const QString& name = QStringLiteral("ENTRIES"))
{
    TTableDef def;
    def.Name = name;
    def.Fields = {Fd("ID", ftAutoInc),
                  Fd("BATCHID", ftInteger, 0, true),
                  Fd("ACCOUNT", ftString, 20),
                  Fd("DEBIT", ftFloat, 0, false, 0.0),
                  Fd("CREDIT", ftFloat, 0, false, 0.0),
                  Fd("DATE", ftDate),
                  Fd("MEMO", ftString, 40)};
    def.Indexes = {Idx("BATCHIDX", {"BATCHID", "ID"}), Idx("ACCOUNTIDX", {"ACCOUNT"}, false, true)};
    return def;
}

// The engine a test runs on: the company file or the database server (tests/support/tPgServer.h).
enum class TEngineKind { File, Server };

inline std::string EngineKindName(const ::testing::TestParamInfo<TEngineKind>& info)
{
    return info.param == TEngineKind::File ? "CompanyFile" : "Server";
}

// Runs a suite of DbFixture tests on both engines; once per suite, in its file.
#define ZOLBEK_ON_BOTH_ENGINES(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(TEngineKind::File, TEngineKind::Server),      \
                             EngineKindName)

// The company database with the journal-like table, on the engine given (Base is ::testing::Test
// for cases that belong to the company file alone).
template <typename Base> class DbFixtureOn : public Base {
protected:
    void SetUp() override
    {
        if (IsServer()) {
            TPgServer& server = TPgServer::Instance();
            if (!server.Missing().isEmpty())
                GTEST_SKIP() << server.Missing().toStdString();
            ASSERT_TRUE(server.Failure().isEmpty()) << server.Failure().toStdString();
            // A database the layer's owner has set up as in every company database: the layer's
            // functions and collation are not what these tests are about.
            Login = server.NewCopyOf(server.LayerTemplate());
        }
        ASSERT_TRUE(Dir.isValid());
        OpenOther(Db);
        CreateTableFromDef(Db, EntriesDef());
    }

    bool IsServer() const
    {
        if constexpr (std::is_base_of_v<::testing::WithParamInterface<TEngineKind>, Base>)
            return this->GetParam() == TEngineKind::Server;
        else
            return false;
    }

    // A connection to the same books: Db itself, or another workstation's.
    void OpenOther(TDatabase& db)
    {
        if (IsServer())
            db.OpenServer(Login);
        else
            db.OpenCompanyFolder(Dir.path());
    }

    void AddEntry(int batch, const QString& account, double debit,
                  const QString& date = QStringLiteral("2014-01-31"), const QVariant& memo = {})
    {
        Db.Execute(
            QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT, DATE, MEMO) VALUES (?,?,?,?,?)"),
            {batch, account, debit, date, memo});
    }

    qint64 Count(const QString& table = QStringLiteral("ENTRIES"))
    {
        return Db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

    TServerLogin Login;
    QTemporaryDir Dir;
    TDatabase Db;
};

// A case about the company file's own engine (its triggers, its storage classes).
#define ZOLBEK_FILE_ENGINE_ONLY(why)                                                                         \
    if (IsServer())                                                                                          \
    GTEST_SKIP() << "The company file's engine only: " why

// On both engines (instantiate with ZOLBEK_ON_BOTH_ENGINES).
using DbFixture = DbFixtureOn<::testing::TestWithParam<TEngineKind>>;
// On the company file alone: its file, its lock and the file engine's own statements.
using FileDbFixture = DbFixtureOn<::testing::Test>;
