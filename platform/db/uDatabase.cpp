#include "platform/db/uDatabase.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uPostgres.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uRowReading.h"
#include "platform/db/uSqlite.h"
#include "platform/db/uSqlFunctions.h"
#include "platform/rtl/uStrings.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

// The memory database: a named in-memory database with a shared cache, so that every connection of
// the process can attach the same one. read_uncommitted lets one connection read a memory table
// while another writes it (shared-cache locks are per table otherwise).
const char* const MemoryUri = "file:zolbek-memory?mode=memory&cache=shared";

int GFailAtWrite = 0; // 0: off; else the number of writes still to go before the failing one
bool GLoseCommitAnswer = false;
int GKillAtWrite = 0; // as GFailAtWrite, for KillAtNthWriteForTests

// A connection's idle prepared statements by their text. Parsing costs as much as running a short
// statement, so a statement run again finds its program ready. At most MaxIdle wait; past that the
// least recently given back goes. The engine re-prepares a statement by itself when the schema it
// was made on changed; the cache is emptied when its connection closes. Guarded, as the memory
// connection may be reached from any thread.
class StmtCache {
public:
    static constexpr int MaxIdle = 200;

    // An idle statement of that text, null when none waits.
    sqlite3_stmt* Take(const QString& sql)
    {
        std::lock_guard lock(FLock);
        const auto it = FIdle.find(sql);
        if (it == FIdle.end())
            return nullptr;
        sqlite3_stmt* s = it->second.Stmts.back();
        it->second.Stmts.pop_back();
        --FCount;
        if (it->second.Stmts.empty()) {
            FUse.erase(it->second.Use);
            FIdle.erase(it);
        }
        return s;
    }

    // Keeps a statement that is done with (reset, its values cleared).
    void Give(const QString& sql, sqlite3_stmt* s)
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        std::lock_guard lock(FLock);
        auto [it, added] = FIdle.try_emplace(sql);
        if (added) {
            FUse.push_front(sql);
            it->second.Use = FUse.begin();
        } else {
            FUse.splice(FUse.begin(), FUse, it->second.Use);
        }
        it->second.Stmts.push_back(s);
        if (++FCount <= MaxIdle)
            return;
        const auto oldest = FIdle.find(FUse.back());
        sqlite3_finalize(oldest->second.Stmts.back());
        oldest->second.Stmts.pop_back();
        --FCount;
        if (oldest->second.Stmts.empty()) {
            FIdle.erase(oldest);
            FUse.pop_back();
        }
    }

    void Clear()
    {
        std::lock_guard lock(FLock);
        for (auto& [sql, entry] : FIdle)
            for (sqlite3_stmt* s : entry.Stmts)
                sqlite3_finalize(s);
        FIdle.clear();
        FUse.clear();
        FCount = 0;
    }

    int Count()
    {
        std::lock_guard lock(FLock);
        return FCount;
    }

private:
    struct Entry {
        std::vector<sqlite3_stmt*> Stmts;
        std::list<QString>::iterator Use;
    };
    std::mutex FLock;
    std::unordered_map<QString, Entry> FIdle;
    std::list<QString> FUse; // the texts, most recently given back first
    int FCount = 0;
};

// Connections by engine handle, for the statement cache. A connection is used by one thread at a
// time, but threads may open their own connections: the map itself is guarded.
std::unordered_map<sqlite3*, StmtCache*>& Caches()
{
    static std::unordered_map<sqlite3*, StmtCache*> caches;
    return caches;
}

std::mutex& CachesMutex()
{
    static std::mutex m;
    return m;
}

StmtCache* CacheOf(sqlite3* db)
{
    std::lock_guard lock(CachesMutex());
    auto it = Caches().find(db);
    return it == Caches().end() ? nullptr : it->second;
}

std::exception_ptr& PendingException()
{
    thread_local std::exception_ptr pending;
    return pending;
}

// The file connection whose pump stopped its statement, and whether a unit was open then.
thread_local sqlite3* GStoppedFile = nullptr;
thread_local bool GStoppedInUnit = false;

void ExecPlain(sqlite3* db, const char* sql)
{
    dbinternal::FinishPendingReads();
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw EEngineError(msg, rc, QString::fromUtf8(sql));
    }
}

} // namespace

namespace dbinternal {

sqlite3* Handle(TDatabase* db)
{
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("Database is not connected"));
    return static_cast<sqlite3*>(db->Handle());
}

void RaiseEngineError(sqlite3* db, int rc, const QString& sql)
{
    if ((rc & 0xFF) == SQLITE_INTERRUPT && db && db == GStoppedFile) {
        GStoppedFile = nullptr;
        // A stopped write undoes the whole unit in the engine. The unit is begun again, empty and
        // doomed, so that no later statement of it is kept on its own before its rollback.
        if (std::exchange(GStoppedInUnit, false) && sqlite3_get_autocommit(db))
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        RethrowPendingException();
        RaiseStatementStopped(sql);
    }
    RethrowPendingException();
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    static const QRegularExpression noTable(QStringLiteral("^no such table: (.+)$"));
    const auto m = noTable.match(msg);
    if (m.hasMatch())
        throw EEngineError(QStringLiteral("Table or backup file '%1' does not exist").arg(m.captured(1)),
                           ErrTableNotFound, sql);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw EEngineError(msg, code, sql);
}

void BindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else if (IsIntegerVariant(value)) {
        rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDate:
            rc = sqlite3_bind_text(stmt, index, value.toDate().toString(Qt::ISODate).toUtf8().constData(), -1,
                                   SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text(
                stmt, index,
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8().constData(),
                -1, SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        RaiseEngineError(sqlite3_db_handle(stmt), rc, QString::fromUtf8(sqlite3_sql(stmt)));
}

void BindAll(sqlite3_stmt* stmt, const QVariantList& params)
{
    const int n = sqlite3_bind_parameter_count(stmt);
    if (params.size() > n)
        throw EDatabaseError(QStringLiteral("%1 values given for %2 parameters: %3")
                                 .arg(params.size())
                                 .arg(n)
                                 .arg(QString::fromUtf8(sqlite3_sql(stmt))));
    for (int i = 0; i < params.size(); ++i)
        BindValue(stmt, i + 1, params[i]);
}

QVariant ValueToVariant(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default:
        return QVariant();
    }
}

namespace {

// Reads the values in two passes: their kinds and sizes first, so that the row takes one block.
template <typename ValueAt> TRowValues RowValuesFrom(int count, ValueAt valueAt)
{
    if (count <= 0)
        return {};
    struct Raw {
        sqlite3_value* Value;
        const void* Data;
        int Size;
        int Type;
    };
    constexpr int InlineCount = 64;
    Raw inlineRaw[InlineCount];
    std::vector<Raw> heapRaw;
    Raw* raw = inlineRaw;
    if (count > InlineCount) {
        heapRaw.resize(size_t(count));
        raw = heapRaw.data();
    }
    size_t bytes = 0;
    for (int c = 0; c < count; ++c) {
        Raw& r = raw[c];
        r.Value = valueAt(c);
        r.Type = sqlite3_value_type(r.Value);
        r.Data = nullptr;
        r.Size = 0;
        if (r.Type == SQLITE_TEXT)
            r.Data = sqlite3_value_text(r.Value);
        else if (r.Type == SQLITE_BLOB)
            r.Data = sqlite3_value_blob(r.Value);
        else
            continue;
        r.Size = r.Data ? sqlite3_value_bytes(r.Value) : 0;
        bytes += size_t(r.Size);
    }
    TRowValues row(size_t(count), bytes);
    for (int c = 0; c < count; ++c) {
        const Raw& r = raw[c];
        switch (r.Type) {
        case SQLITE_INTEGER:
            row.SetInteger(size_t(c), sqlite3_value_int64(r.Value));
            break;
        case SQLITE_FLOAT:
            row.SetFloat(size_t(c), sqlite3_value_double(r.Value));
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            row.SetBytes(size_t(c), r.Type == SQLITE_TEXT ? TRowValues::vkText : TRowValues::vkBlob,
                         static_cast<const char*>(r.Data), r.Size);
            break;
        default:
            break;
        }
    }
    return row;
}

} // namespace

TRowValues ReadRowValues(sqlite3_stmt* stmt, int first, int count)
{
    // One call into the connection per column (each column call takes its lock).
    return RowValuesFrom(count, [&](int c) { return sqlite3_column_value(stmt, first + c); });
}

TRowValues ReadRowValues(sqlite3_value** values, int count)
{
    return RowValuesFrom(count, [&](int c) { return values[c]; });
}

void BindRowValue(sqlite3_stmt* stmt, int index, const TRowValues& row, size_t i)
{
    int rc = SQLITE_OK;
    switch (row.Kind(i)) {
    case TRowValues::vkNull:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case TRowValues::vkInteger:
        rc = sqlite3_bind_int64(stmt, index, row.Integer(i));
        break;
    case TRowValues::vkFloat:
        rc = sqlite3_bind_double(stmt, index, row.Float(i));
        break;
    case TRowValues::vkText:
        rc = sqlite3_bind_text64(stmt, index, row.Bytes(i), sqlite3_uint64(row.ByteSize(i)), SQLITE_STATIC,
                                 SQLITE_UTF8);
        break;
    case TRowValues::vkBlob:
        rc = sqlite3_bind_blob64(stmt, index, row.Bytes(i), sqlite3_uint64(row.ByteSize(i)), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK)
        RaiseEngineError(sqlite3_db_handle(stmt), rc, QString::fromUtf8(sqlite3_sql(stmt)));
}

QVariant ColumnValue(sqlite3_stmt* stmt, int column)
{
    // One call into the connection per column (each column call takes its lock).
    return ValueToVariant(sqlite3_column_value(stmt, column));
}

Stmt::Stmt(TDatabase* db, const QString& sql) : Stmt(Handle(db), sql) {}

Stmt::Stmt(sqlite3* db, const QString& sql) : FDb(db), FSql(sql)
{
    FinishPendingReads();
    if (StmtCache* cache = CacheOf(db)) {
        FCached = true;
        if ((FStmt = cache->Take(sql)))
            return;
    }
    Prepare();
}

void Stmt::Prepare()
{
    const QByteArray utf8 = FSql.toUtf8();
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(FDb, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &FStmt, &tail);
    if (rc != SQLITE_OK)
        RaiseEngineError(FDb, rc, FSql);
    if (!FStmt)
        throw EDatabaseError(QStringLiteral("Empty statement"));
}

Stmt::~Stmt()
{
    if (!FStmt)
        return;
    if (StmtCache* cache = FCached ? CacheOf(FDb) : nullptr)
        cache->Give(FSql, FStmt);
    else
        sqlite3_finalize(FStmt);
}

bool Stmt::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(FStmt);
    RaiseEngineError(FDb, rc, FSql);
}

void Stmt::Run()
{
    while (Step()) {
    }
}

bool IsRowWrite(sqlite3_stmt* stmt)
{
    if (sqlite3_stmt_readonly(stmt))
        return false;
    // The first word after blanks and comments, read in place: a statement run often is not copied.
    const char* p = sqlite3_sql(stmt);
    if (!p)
        return false;
    while (true) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            break;
        }
    }
    const char* word = p;
    while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'))
        ++p;
    const auto is = [&](const char* keyword) {
        return size_t(p - word) == std::strlen(keyword) &&
               sqlite3_strnicmp(word, keyword, int(p - word)) == 0;
    };
    return is("INSERT") || is("UPDATE") || is("DELETE") || is("REPLACE") || is("WITH");
}

void StorePendingException(std::exception_ptr e)
{
    if (!PendingException())
        PendingException() = e;
}

void RethrowPendingException()
{
    if (auto e = PendingException()) {
        PendingException() = nullptr;
        std::rethrow_exception(e);
    }
}

QString Quote(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

void SplitTableName(const QString& qualified, QString& schema, QString& name)
{
    const QString q = qualified.trimmed();
    for (const QChar sep : {QLatin1Char('.'), QLatin1Char('\\')}) {
        const auto pos = q.indexOf(sep);
        if (pos > 0 && q.left(pos).compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0) {
            schema = QStringLiteral("memory");
            name = q.mid(pos + 1);
            if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
                name = name.mid(1, name.size() - 2);
            return;
        }
    }
    schema = QStringLiteral("main");
    name = q;
    if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
}

QString QualifiedName(const QString& qualified)
{
    QString schema, name;
    SplitTableName(qualified, schema, name);
    return schema == QLatin1String("memory") ? QStringLiteral("memory.") + Quote(name) : Quote(name);
}

} // namespace dbinternal

using namespace dbinternal;

void CheckAllValuesUsed(qsizetype given, int used, const QString& sql)
{
    if (used < given)
        throw EDatabaseError(
            QStringLiteral("%1 values given for %2 parameters: %3").arg(given).arg(used).arg(sql));
}

bool IsTableNotFound(const EDatabaseError& e, QString* table)
{
    const auto* engine = dynamic_cast<const EEngineError*>(&e);
    if (!engine || engine->ErrorCode() != ErrTableNotFound)
        return false;
    if (table) {
        static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
        *table = quoted.match(e.Message()).captured(1);
    }
    return true;
}

void RaiseTableNotFound(const QString& table)
{
    throw EEngineError(QStringLiteral("Table or backup file '%1' does not exist").arg(table),
                       ErrTableNotFound);
}

namespace {
// The company file connection whose read snapshot the memory database's connection joins on this
// thread (TReadSnapshot).
thread_local TDatabase* GSnapshotFile = nullptr;

void LetGoOfSnapshot(TDatabase* db)
{
    if (GSnapshotFile == db)
        GSnapshotFile = nullptr;
}
} // namespace

struct TDatabasePrivate {
    sqlite3* Db = nullptr;
    std::unique_ptr<TDatabaseEngine> Server; // a database server instead of the file
    QString FileName;
    int Depth = 0;
    bool Doomed = false;
    bool Snapshot = false; // the outermost unit is a read snapshot
    // The process-wide memory connection may be reached from any thread: the engine locks it.
    bool AnyThread = false;
    StmtCache Cache;
    std::vector<QPointer<TDataSet>> DataSets;
    std::function<void()> AfterReconnect;
    // The statement pump (SetStatementPump) and when it last ran.
    std::function<bool()> Pump;
    std::chrono::steady_clock::time_point PumpedAt;
    bool Pumping = false;

    void Attach()
    {
        ExecPlain(Db, "PRAGMA foreign_keys = OFF");
        ExecPlain(Db, "PRAGMA read_uncommitted = 1");
        const QByteArray attach = QByteArray("ATTACH DATABASE '") + MemoryUri + "' AS memory";
        ExecPlain(Db, attach.constData());
        RegisterSqlFunctions(Db);
        RegisterLayerFunctions(Db);
    }

    // After a rollback the open datasets re-read, so none shows a row that was never kept. A
    // dataset in the middle of an edit keeps its edit.
    void RefreshDataSets()
    {
        // On a lost server connection each refresh would try to connect again: they read when next
        // used instead.
        if (Server && Server->Lost())
            return;
        const auto dataSets = DataSets;
        for (const auto& ds : dataSets) {
            if (!ds || ds->State() != dsBrowse)
                continue;
            try {
                ds->Refresh();
            } catch (...) {
                // The dataset shows its old rows; the rollback itself succeeded.
            }
        }
    }

    void FinalizeCache() { Cache.Clear(); }
};

TDatabase::TDatabase(QObject* parent) : QObject(parent), d(std::make_unique<TDatabasePrivate>()) {}

namespace {
// The engine's progress handler of a pumped file connection: the pump at most every 50 ms; its
// "stop" interrupts the statement (the pump's own error too, rethrown by the statement).
int FileStatementPump(void* context)
{
    auto* d = static_cast<TDatabasePrivate*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (d->Pumping || !d->Pump || now - d->PumpedAt < std::chrono::milliseconds(50))
        return 0;
    d->PumpedAt = now;
    d->Pumping = true;
    dbinternal::FilePumpRunning() = true;
    bool go = false;
    try {
        go = d->Pump();
    } catch (...) {
        PendingException() = std::current_exception();
    }
    d->Pumping = false;
    dbinternal::FilePumpRunning() = false;
    if (go)
        return 0;
    GStoppedFile = d->Db;
    GStoppedInUnit = d->Depth > 0;
    if (d->Depth > 0)
        d->Doomed = true;
    return 1;
}
} // namespace

void TDatabase::SetStatementPump(std::function<bool()> pump)
{
    if (d->Server) {
        // A stop dooms the unit under way here too: the server undoes only the stopped statement.
        d->Server->StatementPump = pump ? std::function<bool()>([d = d.get(), pump = std::move(pump)] {
            const bool go = pump();
            if (!go && d->Depth > 0)
                d->Doomed = true;
            return go;
        })
                                        : std::function<bool()>();
        return;
    }
    d->Pump = std::move(pump);
    d->PumpedAt = std::chrono::steady_clock::now();
    if (d->Db)
        sqlite3_progress_handler(d->Db, d->Pump ? 1000 : 0, d->Pump ? FileStatementPump : nullptr, d.get());
}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the connection is gone either way.
    }
}

void TDatabase::OpenCompanyFolder(const QString& folder, bool mayCreate)
{
    if (!QFileInfo(folder).isDir())
        throw EDatabaseError(QStringLiteral("The company folder '%1' does not exist").arg(folder));
    Open(QDir(folder).filePath(QString::fromLatin1(CompanyDatabaseFileName)), mayCreate);
}

void TDatabase::Open(const QString& filePath, bool mayCreate)
{
    if (Connected())
        Close();
    // SQLite takes a zero-byte file for a new database and would write one into it.
    if (!mayCreate && filePath != QLatin1String(":memory:")) {
        const QFileInfo file(filePath);
        if (!file.isFile())
            throw EDatabaseError(QStringLiteral("There is no database file '%1'").arg(filePath));
        if (file.size() == 0)
            throw EDatabaseError(QStringLiteral("The database file '%1' is empty").arg(filePath));
    }
    sqlite3* db = nullptr;
    const QByteArray path = filePath.toUtf8();
    // A connection is used by one thread at a time (a thread opens its own): the engine need not
    // lock the connection on every call, which a walk makes several times per row.
    const int rc =
        sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_URI |
                            (d->AnyThread ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX),
                        nullptr);
    if (rc != SQLITE_OK) {
        const QString msg =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EEngineError(QStringLiteral("Cannot open database '%1': %2").arg(filePath, msg), rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    d->Db = db;
    d->FileName = filePath;
    try {
        if (filePath != QLatin1String(":memory:"))
            ExecPlain(db, "PRAGMA journal_mode = WAL");
        d->Attach();
    } catch (...) {
        sqlite3_close_v2(db);
        d->Db = nullptr;
        d->FileName.clear();
        throw;
    }
    {
        std::lock_guard lock(CachesMutex());
        Caches()[db] = &d->Cache;
    }
    emit AfterConnect();
}

namespace {

// The server part of a server engine's name ("host:port/database"): which server a process is on.
QString ServerOfEngine(TDatabaseEngine& engine)
{
    const QString name = engine.Name();
    return name.left(name.lastIndexOf(QLatin1Char('/')));
}

// The server processes of the connections this program closed lately, with when.
struct TClosedSession {
    QString Server;
    qint64 Pid = 0;
    std::chrono::steady_clock::time_point At;
};
constexpr auto ClosedSessionMemory = std::chrono::seconds(5);
std::mutex ClosedSessionsMutex;
std::list<TClosedSession> ClosedSessions;

void NoteClosedServerSession(TDatabaseEngine& engine)
{
    const qint64 pid = ServerBackendPid(engine);
    if (pid <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(ClosedSessionsMutex);
    ClosedSessions.remove_if([&](const TClosedSession& c) { return now - c.At > ClosedSessionMemory; });
    ClosedSessions.push_back({ServerOfEngine(engine), pid, now});
}

} // namespace

bool TDatabase::ClosedHereLately(const TDatabase& db, qint64 pid)
{
    if (!db.d->Server)
        return false;
    const QString server = ServerOfEngine(*db.d->Server);
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(ClosedSessionsMutex);
    for (const TClosedSession& c : ClosedSessions)
        if (c.Pid == pid && c.Server == server && now - c.At <= ClosedSessionMemory)
            return true;
    return false;
}

void TDatabase::OpenServer(const TServerLogin& login)
{
    if (Connected())
        Close();
    d->Server = ConnectServer(login);
    d->Server->AfterReconnect = [this] {
        if (d->AfterReconnect)
            d->AfterReconnect();
    };
    emit AfterConnect();
}

void TDatabase::SetAfterReconnect(std::function<void()> hook)
{
    d->AfterReconnect = std::move(hook);
}

bool TDatabase::IsServer() const
{
    return d->Server != nullptr;
}

void dbinternal::RaiseStatementStopped(const QString& sql)
{
    throw EStatementStopped(QStringLiteral("The statement was stopped: %1").arg(sql));
}

TDatabaseEngine* dbinternal::ServerEngine(const TDatabase* db)
{
    return db ? db->d->Server.get() : nullptr;
}

void TDatabase::Close()
{
    if (!Connected())
        return;
    emit BeforeDisconnect();
    CloseDataSets();
    LetGoOfSnapshot(this);
    d->Snapshot = false;
    if (d->Server) {
        d->Depth = 0;
        d->Doomed = false;
        NoteClosedServerSession(*d->Server);
        d->Server.reset(); // the server rolls back what was not committed
        return;
    }
    if (d->Depth > 0) {
        sqlite3_exec(d->Db, "ROLLBACK", nullptr, nullptr, nullptr);
        d->Depth = 0;
        d->Doomed = false;
    }
    {
        std::lock_guard lock(CachesMutex());
        Caches().erase(d->Db);
    }
    d->FinalizeCache();
    sqlite3_close_v2(d->Db);
    d->Db = nullptr;
    d->FileName.clear();
}

bool TDatabase::Connected() const
{
    return d->Db != nullptr || d->Server != nullptr;
}

QString TDatabase::FileName() const
{
    return d->FileName;
}

QString TDatabase::Directory() const
{
    if (d->FileName.isEmpty() || d->FileName == QLatin1String(":memory:"))
        return {};
    return QFileInfo(d->FileName).absolutePath();
}

TDatabase* TDatabase::MemoryDatabase()
{
    // Lives as long as the program: it keeps the memory database alive across company reconnects.
    static TDatabase* keeper = [] {
        auto* db = new TDatabase();
        db->SetDatabaseName(QStringLiteral("Memory"));
        db->d->AnyThread = true;
        db->Open(QStringLiteral(":memory:"));
        return db;
    }();
    return keeper;
}

namespace {
QPointer<TDatabase>& MemoryTablesHome()
{
    static QPointer<TDatabase> home;
    return home;
}
} // namespace

TDatabase* TDatabase::MemoryTablesDatabase()
{
    TDatabase* home = MemoryTablesHome();
    return home && home->Connected() ? home : MemoryDatabase();
}

void TDatabase::SetMemoryTablesDatabase(TDatabase* db)
{
    TDatabase* before = MemoryTablesDatabase();
    MemoryTablesHome() = db;
    // A dataset still open on the memory tables' previous home would go on reading that home's
    // tables (a window kept over a company change), so it is closed and opens on the new home.
    if (before && before != MemoryTablesDatabase())
        before->CloseDataSets();
}

void TDatabase::CloseDataSets()
{
    const auto dataSets = d->DataSets;
    for (const auto& ds : dataSets)
        if (ds)
            ds->Close();
}

TDatabase* TDatabase::Joined() const
{
    // Only the memory database's own connection joins, and only when it has no unit of its own: the
    // memory database has one writer at a time, which under a snapshot is the snapshot's unit.
    TDatabase* self = const_cast<TDatabase*>(this);
    if (!d->AnyThread || d->Depth > 0 || !GSnapshotFile || GSnapshotFile == this ||
        !GSnapshotFile->Connected())
        return self;
    return GSnapshotFile;
}

void* TDatabase::Handle() const
{
    if (TDatabase* joined = Joined(); joined != this)
        return joined->d->Db;
    if (d->Server)
        throw EDatabaseError(QStringLiteral("This is not available on a database server connection yet (%1)")
                                 .arg(d->Server->Name()));
    return d->Db;
}

namespace {

// The ways a statement's rows are taken: its first row, every row as a list, or each row as read.
struct TRowTaking {
    QVariantList* FirstRow = nullptr;
    std::vector<QVariantList>* Rows = nullptr;
    const std::function<void(const TRowValues&)>* Each = nullptr;
};

// Runs one prepared statement with values from params (from `used` on); its changed rows.

int RunPrepared(sqlite3* db, sqlite3_stmt* stmt, const QVariantList& params, int& used, bool countWrites,
                const TRowTaking& taking)
{
    QVariantList* const firstRow = taking.FirstRow;
    std::vector<QVariantList>* const rows = taking.Rows;
    const int n = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= n && used < params.size(); ++i)
        BindValue(stmt, i, params[used++]);
    const bool write = IsRowWrite(stmt);
    if (write && countWrites)
        TDatabase::CheckWriteForTests();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (firstRow && firstRow->isEmpty()) {
            const int cols = sqlite3_column_count(stmt);
            for (int c = 0; c < cols; ++c)
                firstRow->append(ColumnValue(stmt, c));
        }
        if (rows) {
            QVariantList row;
            const int cols = sqlite3_column_count(stmt);
            row.reserve(cols);
            for (int c = 0; c < cols; ++c)
                row.append(ColumnValue(stmt, c));
            rows->push_back(std::move(row));
        }
        if (taking.Each)
            (*taking.Each)(ReadRowValues(stmt, 0, sqlite3_column_count(stmt)));
    }
    if (rc != SQLITE_DONE)
        RaiseEngineError(db, rc, QString::fromUtf8(sqlite3_sql(stmt)));
    return write ? sqlite3_changes(db) : 0;
}

// Runs every statement of the text; positional values are taken in order by the statements. A text
// of one statement is kept prepared in the connection's cache for its next run.
int RunStatements(sqlite3* db, const QString& sql, const QVariantList& params, bool countWrites,
                  const TRowTaking& taking = {})
{
    FinishPendingReads();
    StmtCache* const cache = CacheOf(db);
    // A statement given back to the cache (reset) or finalized, also when it raised.
    struct Holder {
        sqlite3_stmt* s = nullptr;
        StmtCache* keep = nullptr;
        const QString* text = nullptr;
        ~Holder()
        {
            if (keep)
                keep->Give(*text, s);
            else
                sqlite3_finalize(s);
        }
    };
    int changes = 0;
    int used = 0;
    const auto finish = [&] {
        CheckAllValuesUsed(params.size(), used, sql);
        return changes;
    };
    if (sqlite3_stmt* ready = cache ? cache->Take(sql) : nullptr) {
        const Holder held{ready, cache, &sql};
        changes = RunPrepared(db, ready, params, used, countWrites, taking);
        return finish();
    }
    const QByteArray utf8 = sql.toUtf8();
    const char* pos = utf8.constData();
    const char* end = pos + utf8.size();
    const auto blank = [end](const char* from) {
        while (from < end && std::isspace(static_cast<unsigned char>(*from)))
            ++from;
        return from == end;
    };
    bool first = true;
    while (pos < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(db, pos, int(end - pos), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK)
            RaiseEngineError(db, rc, sql);
        pos = tail;
        const bool only = std::exchange(first, false) && blank(tail);
        if (!stmt)
            continue;
        const Holder held{stmt, only ? cache : nullptr, &sql};
        changes += RunPrepared(db, stmt, params, used, countWrites, taking);
    }
    return finish();
}

} // namespace

int TDatabase::Execute(const QString& sql, const QVariantList& params)
{
    if (d->Server)
        return d->Server->Run(sql, params, {});
    return RunStatements(dbinternal::Handle(this), sql, params, true);
}

void TDatabase::ExecuteScript(const QString& sql)
{
    if (d->Server) {
        d->Server->Run(sql, {}, {});
        return;
    }
    RunStatements(dbinternal::Handle(this), sql, {}, true);
}

void dbinternal::ExecuteTogether(TDatabase& db, const QStringList& statements)
{
    if (TDatabaseEngine* server = ServerEngine(&db)) {
        RunTogether(*server, statements);
        return;
    }
    sqlite3* h = Handle(&db);
    ExecPlain(h, "SAVEPOINT zolbek_together");
    try {
        for (const QString& sql : statements)
            RunStatements(h, sql, {}, true);
    } catch (...) {
        sqlite3_exec(h, "ROLLBACK TO zolbek_together; RELEASE zolbek_together", nullptr, nullptr, nullptr);
        throw;
    }
    ExecPlain(h, "RELEASE zolbek_together");
}

QVariant TDatabase::ExecuteScalar(const QString& sql, const QVariantList& params)
{
    QVariantList row;
    if (d->Server) {
        d->Server->Run(sql, params, [&row](const TRowValues& values) {
            for (size_t c = 0; row.isEmpty() && c < values.size(); ++c)
                row.append(values[c]);
        });
        return row.value(0);
    }
    RunStatements(dbinternal::Handle(this), sql, params, true, {&row});
    return row.isEmpty() ? QVariant() : row.first();
}

std::vector<QVariantList> TDatabase::ExecuteRows(const QString& sql, const QVariantList& params)
{
    std::vector<QVariantList> rows;
    if (d->Server) {
        d->Server->Run(sql, params, [&rows](const TRowValues& values) {
            QVariantList row;
            for (size_t c = 0; c < values.size(); ++c)
                row.append(values[c]);
            rows.push_back(std::move(row));
        });
        return rows;
    }
    RunStatements(dbinternal::Handle(this), sql, params, true, {nullptr, &rows});
    return rows;
}

void ForEachRow(TDatabase& db, const QString& sql, const QVariantList& params,
                const std::function<void(const TRowValues& row)>& each)
{
    if (TDatabaseEngine* server = dbinternal::ServerEngine(&db)) {
        server->Run(sql, params, each);
        return;
    }
    RunStatements(dbinternal::Handle(&db), sql, params, true, {nullptr, nullptr, &each});
}

QStringList TDatabase::IntegrityProblems()
{
    if (d->Server)
        return ServerIntegrityProblems(*this);
    QStringList problems;
    for (const QVariantList& row : ExecuteRows(QStringLiteral("PRAGMA integrity_check")))
        if (row.value(0).toString() != QLatin1String("ok"))
            problems << row.value(0).toString();
    return problems;
}

qint64 TDatabase::LastInsertId() const
{
    if (d->Server)
        return d->Server->LastInsertId();
    return sqlite3_last_insert_rowid(dbinternal::Handle(const_cast<TDatabase*>(this)));
}

int TDatabase::Changes() const
{
    if (d->Server)
        return d->Server->Changes();
    return sqlite3_changes(dbinternal::Handle(const_cast<TDatabase*>(this)));
}

bool TDatabase::TableExists(const QString& table)
{
    if (d->Server)
        return d->Server->TableExists(table);
    QString schema, name;
    SplitTableName(table, schema, name);
    Stmt s(this, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') AND "
                                "name = ? COLLATE NOCASE")
                     .arg(schema));
    s.Bind(1, name);
    return s.Step();
}

QStringList TDatabase::GetTableNames(const QString& schema)
{
    if (d->Server)
        return ServerTableNames(*this, schema);
    const QString sch = schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("memory")
                            : QStringLiteral("main");
    Stmt s(this, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                "'sqlite\\_%' ESCAPE '\\' ORDER BY name")
                     .arg(sch));
    QStringList names;
    while (s.Step())
        names << s.Value(0).toString();
    return names;
}

std::vector<TColumnInfo> dbinternal::ColumnsAndIndexes(TDatabase& db, const QString& table,
                                                       std::vector<TIndexInfo>& indexes)
{
    if (ServerEngine(&db))
        return ServerColumnsAndIndexes(db, table, indexes);
    indexes = db.GetIndexes(table);
    return db.GetColumns(table);
}

std::vector<TColumnInfo> TDatabase::GetColumns(const QString& table)
{
    if (d->Server)
        return ServerColumns(*this, table);
    QString schema, name;
    SplitTableName(table, schema, name);
    Stmt s(this, QStringLiteral("PRAGMA %1.table_info(%2)").arg(schema, Quote(name)));
    std::vector<TColumnInfo> cols;
    while (s.Step()) {
        TColumnInfo c;
        c.Name = s.Value(1).toString();
        c.DeclaredType = s.Value(2).toString();
        c.DataType = FieldTypeFromDeclared(c.DeclaredType, &c.Size);
        c.NotNull = s.Value(3).toInt() != 0;
        c.Default = s.Value(4);
        c.PrimaryKey = s.Value(5).toInt() != 0;
        cols.push_back(c);
    }
    // An INTEGER PRIMARY KEY declared AUTOINCREMENT is the table's AutoInc field.
    for (auto& c : cols)
        if (c.PrimaryKey && c.DeclaredType.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
            const QVariant sql = ExecuteScalar(
                QStringLiteral(
                    "SELECT sql FROM %1.sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE")
                    .arg(schema),
                {name});
            if (sql.toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive))
                c.DataType = ftAutoInc;
        }
    return cols;
}

QStringList TDatabase::GetFieldNames(const QString& table)
{
    QStringList names;
    for (const auto& c : GetColumns(table))
        names << c.Name;
    return names;
}

std::vector<TIndexInfo> TDatabase::GetIndexes(const QString& table)
{
    if (d->Server)
        return ServerIndexes(*this, table);
    QString schema, name;
    SplitTableName(table, schema, name);
    std::vector<TIndexInfo> result;
    std::vector<std::pair<QString, bool>> list;
    {
        Stmt s(this, QStringLiteral("PRAGMA %1.index_list(%2)").arg(schema, Quote(name)));
        while (s.Step())
            list.emplace_back(s.Value(1).toString(), s.Value(2).toInt() != 0);
    }
    for (const auto& [indexName, unique] : list) {
        TIndexInfo info;
        info.Name = indexName;
        info.Unique = unique;
        Stmt x(this, QStringLiteral("PRAGMA %1.index_xinfo(%2)").arg(schema, Quote(indexName)));
        while (x.Step()) {
            if (x.Value(5).toInt() == 0)
                continue; // not a key column
            QString field = x.Value(2).toString();
            if (x.Value(3).toInt() != 0)
                field += QStringLiteral(" DESC");
            if (x.Value(4).toString().compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0)
                info.CaseInsensitive = true;
            info.Fields << field;
        }
        result.push_back(info);
    }
    return result;
}

QStringList TDatabase::IndexNames(const QString& table)
{
    QStringList names;
    for (const auto& i : GetIndexes(table))
        names << i.Name;
    return names;
}

void TDatabase::StartTransaction()
{
    if (TDatabase* joined = Joined(); joined != this) {
        joined->StartTransaction();
        return;
    }
    if (d->Depth == 0) {
        // Deferred: a unit that only reads the memory database does not hold it locked.
        if (d->Server)
            d->Server->Begin();
        else
            ExecPlain(dbinternal::Handle(this), "BEGIN");
        d->Doomed = false;
    }
    ++d->Depth;
}

void TDatabase::Commit()
{
    if (TDatabase* joined = Joined(); joined != this) {
        joined->Commit();
        return;
    }
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Database is not connected"));
    if (d->Depth == 0)
        throw EDatabaseError(QStringLiteral("No transaction is active"));
    if (d->Depth > 1) {
        --d->Depth;
        return;
    }
    d->Depth = 0;
    d->Snapshot = false;
    LetGoOfSnapshot(this);
    if (d->Doomed) {
        d->Doomed = false;
        if (d->Server)
            d->Server->Rollback();
        else
            sqlite3_exec(d->Db, "ROLLBACK", nullptr, nullptr, nullptr);
        d->RefreshDataSets();
        throw ETransactionRolledBack(
            QStringLiteral("The transaction was rolled back because a part of it failed"));
    }
    if (d->Server) {
        d->Server->Commit();
    } else {
        sqlite3* db = d->Db;
        try {
            ExecPlain(db, "COMMIT");
        } catch (...) {
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    if (std::exchange(GLoseCommitAnswer, false))
        throw ECommitOutcomeUnknown(QString::fromLatin1(CommitOutcomeUnknownText), QStringLiteral("COMMIT"));
}

void TDatabase::Rollback()
{
    if (TDatabase* joined = Joined(); joined != this) {
        joined->Rollback();
        return;
    }
    if (!Connected() || d->Depth == 0)
        return;
    if (d->Depth > 1) {
        --d->Depth;
        d->Doomed = true;
        return;
    }
    d->Depth = 0;
    d->Doomed = false;
    d->Snapshot = false;
    LetGoOfSnapshot(this);
    if (d->Server)
        d->Server->Rollback();
    else if (!sqlite3_get_autocommit(d->Db))
        ExecPlain(d->Db, "ROLLBACK");
    d->RefreshDataSets();
}

namespace {
// The advisory lock class of write claims on a server ("ZW").
constexpr qint32 WriteClaimLockClass = 0x5A57;
// SQLSTATE 55P03 (lock_not_available) as the server engine codes it (base 36).
const int ServerLockNotAvailable = int(std::strtol("55P03", nullptr, 36));
} // namespace

void TDatabase::ClaimWrites(const QString& subject)
{
    if (TDatabase* joined = Joined(); joined != this) {
        joined->ClaimWrites(subject);
        return;
    }
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Database is not connected"));
    if (d->Depth == 0)
        throw EDatabaseError(QStringLiteral("A write claim on %1 needs a transaction").arg(subject));
    const auto busy = [&subject](const EEngineError& e) {
        return EEngineError(QStringLiteral("Another workstation is saving %1; please try again (%2)")
                                .arg(subject, e.Message()),
                            ErrWriteClaimBusy, e.Statement());
    };
    if (d->Server) {
        // The key: a class of its own (the company lock has another), and the subject's FNV-1a
        // hash, the same in every program. lock_timeout bounds the wait as the file's busy timeout
        // does, for the rest of the transaction.
        const quint32 hash = StableNameHash(subject.toUpper().toUtf8());
        try {
            d->Server->Run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?) FROM (SELECT "
                                          "set_config('lock_timeout', '10s', true)) AS claim_timeout"),
                           {WriteClaimLockClass, qint32(hash)}, {});
        } catch (const EEngineError& e) {
            if (e.ErrorCode() == ServerLockNotAvailable)
                throw busy(e);
            throw;
        }
        return;
    }
    // A statement that writes no row still makes this transaction the file's writer; it runs before
    // anything is read, so the wait for another writer never meets a stale snapshot.
    if (sqlite3_txn_state(d->Db, "main") == SQLITE_TXN_WRITE)
        return;
    QString table = subject;
    table.replace(QLatin1Char('"'), QLatin1String("\"\""));
    try {
        ExecPlain(d->Db,
                  QStringLiteral("DELETE FROM main.\"%1\" WHERE 1 = 0").arg(table).toUtf8().constData());
    } catch (const EEngineError& e) {
        const int primary = e.ErrorCode() & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw busy(e);
        throw;
    }
}

bool TDatabase::InTransaction() const
{
    if (TDatabase* joined = Joined(); joined != this)
        return joined->InTransaction();
    return d->Depth > 0;
}

int TDatabase::TransactionDepth() const
{
    if (TDatabase* joined = Joined(); joined != this)
        return joined->TransactionDepth();
    return d->Depth;
}

bool TDatabase::InReadSnapshot() const
{
    if (TDatabase* joined = Joined(); joined != this)
        return joined->InReadSnapshot();
    return d->Snapshot;
}

void TDatabase::FailNthWriteForTests(int n)
{
    GFailAtWrite = n > 0 ? n : 0;
}

void TDatabase::KillAtNthWriteForTests(int n)
{
    GKillAtWrite = n > 0 ? n : 0;
}

void TDatabase::LoseNextCommitAnswerForTests(bool on)
{
    GLoseCommitAnswer = on;
}

namespace {
// Writes a dataset already counted (its Post or Delete) while it runs their statements.
thread_local int GCountedWriteDepth = 0;
} // namespace

dbinternal::TCountedWrite::TCountedWrite()
{
    ++GCountedWriteDepth;
}

dbinternal::TCountedWrite::~TCountedWrite()
{
    --GCountedWriteDepth;
}

void TDatabase::CheckWriteForTests()
{
    if (GCountedWriteDepth > 0)
        return;
    if (GKillAtWrite > 0 && --GKillAtWrite == 0)
        ::raise(SIGKILL);
    if (GFailAtWrite <= 0)
        return;
    if (--GFailAtWrite == 0)
        throw EEngineError(QStringLiteral("Simulated write failure"), ErrSimulatedWriteFailure);
}

void TDatabase::RegisterDataSet(TDataSet* dataSet)
{
    for (const auto& p : d->DataSets)
        if (p == dataSet)
            return;
    d->DataSets.emplace_back(dataSet);
}

void TDatabase::UnregisterDataSet(TDataSet* dataSet)
{
    std::erase_if(d->DataSets, [dataSet](const QPointer<TDataSet>& p) { return !p || p == dataSet; });
}

TTransaction::TTransaction(TDatabase* db) : FDb(db)
{
    FDb->StartTransaction();
}

TTransaction::~TTransaction()
{
    if (!FDone) {
        try {
            FDb->Rollback();
        } catch (...) {
            // The unit is abandoned; the engine has rolled back or the connection is gone.
        }
    }
}

void TTransaction::Commit()
{
    FDone = true;
    FDb->Commit();
}

void TTransaction::Rollback()
{
    FDone = true;
    FDb->Rollback();
}

TReadSnapshot::TReadSnapshot(TDatabase& db) : FDb(db)
{
    if (db.InTransaction())
        return;
    if (db.d->Server) {
        db.d->Server->BeginSnapshot();
    } else {
        // The memory connection is made before the snapshot: made inside it, its attach of the memory
        // database would meet this unit's writes to the memory tables and fail.
        TDatabase::MemoryDatabase();
        sqlite3* h = dbinternal::Handle(&db);
        ExecPlain(h, "BEGIN");
        try {
            // The read transaction of the company file begins at its first read: now.
            ExecPlain(h, "SELECT count(*) FROM main.sqlite_master");
        } catch (...) {
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        FFollowedBefore = GSnapshotFile;
        GSnapshotFile = &db;
    }
    db.d->Depth = 1;
    db.d->Doomed = false;
    db.d->Snapshot = true;
    FStarted = true;
}

TReadSnapshot::~TReadSnapshot()
{
    if (!FStarted)
        return;
    // Rows an open query has still to read are read from the snapshot, before it ends.
    FinishPendingReads();
    if (!FDb.d->Server && GSnapshotFile == &FDb)
        GSnapshotFile = FFollowedBefore;
    if (!FDb.Connected() || FDb.d->Depth == 0)
        return; // closed or ended meanwhile: nothing is left to end
    try {
        FDb.Commit();
    } catch (...) {
        // A reading writes nothing of the books: an end that fails (a unit joined to the snapshot
        // rolled back and raised to its caller, a lost connection) loses nothing to report here.
        // The connection is left without a transaction either way.
        if (FDb.d->Depth > 0)
            FDb.Rollback();
    }
}

int OpenCompanyLockFile(const QString& folder)
{
    const QByteArray path =
        QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(ExclusiveLockFileName)));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, CompanyLockFileMode);
    if (fd >= 0) {
        // Made here: its mode whatever the umask.
        ::fchmod(fd, CompanyLockFileMode);
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // A lock file another user of the group made is locked through a read-only descriptor.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

TExclusiveLock::~TExclusiveLock()
{
    Release();
}

void TExclusiveLock::Release()
{
    if (FFd >= 0) {
        flock(FFd, LOCK_UN);
        ::close(FFd);
        FFd = -1;
    }
}

std::unique_ptr<TExclusiveLock> TryLockExclusive(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return nullptr;
    const int fd = OpenCompanyLockFile(folder);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TExclusiveLock>(new TExclusiveLock(folder, fd));
}

bool IsLockedExclusive(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    return TryLockExclusive(folder) == nullptr;
}
