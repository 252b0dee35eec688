#pragma once
// A company database in a temporary folder with a small journal-like table.

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class DbFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Db.OpenCompanyFolder(Dir.path());
        CreateTableFromDef(Db, EntriesDef());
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

    QTemporaryDir Dir;
    TDatabase Db;
};
