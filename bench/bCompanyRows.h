#pragma once
// What the benchmarks that fill a large company file share: the Estonian company of 2014 made in a
// temporary folder, and its rows written straight through SQLite's prepared statements (the
// program's own saves would take hours for a hundred thousand documents).

#include "app/uCompanyTemplate.h"
#include "bench/bMain.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <sqlite3.h>
#include <vector>

// Makes the company in the folder and opens it; answers the euro's currency id.
inline int OpenBenchCompany(const QTemporaryDir& dir, TDatabase& db)
{
    SetCountryFormatSettings(QStringLiteral("EE"));
    const QString folder = dir.filePath(QStringLiteral("company"));
    CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
    db.OpenCompanyFolder(folder);
    return db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
}

// The prepared inserts of one fill of a company file; they are finalized when it goes.
class TBenchInserts {
public:
    explicit TBenchInserts(TDatabase& db) : FRaw(static_cast<sqlite3*>(db.Handle())) {}
    ~TBenchInserts()
    {
        for (sqlite3_stmt* s : FStatements)
            sqlite3_finalize(s);
    }
    TBenchInserts(const TBenchInserts&) = delete;
    TBenchInserts& operator=(const TBenchInserts&) = delete;

    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(FRaw, sql, -1, &s, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(FRaw));
        FStatements.push_back(s);
        return s;
    }
    static void Text(sqlite3_stmt* s, int i, const QByteArray& v)
    {
        sqlite3_bind_text(s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    // Inserts the bound row; a fill that fails stops the run, as its figures would mean nothing.
    static void Step(sqlite3_stmt* s)
    {
        if (sqlite3_step(s) != SQLITE_DONE)
            qFatal("insert failed: %s", sqlite3_errmsg(sqlite3_db_handle(s)));
        sqlite3_reset(s);
    }

private:
    sqlite3* FRaw;
    std::vector<sqlite3_stmt*> FStatements;
};
