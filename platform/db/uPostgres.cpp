#include "platform/db/uPostgres.h"
#include "platform/db/uSqlDialect.h"
#include "platform/db/uSqlite.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <cstdlib>

namespace {

// Type numbers of the server's built-in types (fixed by the server's catalogue).
constexpr Oid PgBool = 16, PgBytea = 17, PgInt8 = 20, PgInt2 = 21, PgInt4 = 23, PgOid = 26, PgFloat4 = 700,
              PgFloat8 = 701, PgNumeric = 1700;

// The layer's own functions for this connection. ROUND: half to even on the exact binary value,
// as the file engine's registered ROUND and the program's Round do (the server's round of a
// double rounds half to even; from 2^52 up a double holds no fraction). The insert id: the
// sequence last drawn by this session, 0 before any.
const char* const SessionSetup = R"(
SET datestyle = 'ISO, YMD';
SET client_min_messages = warning;
CREATE FUNCTION pg_temp.zolbek_round(x double precision, d integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN abs(x * power(10::float8, least(greatest(d, 0), 30))) < 4503599627370496
              THEN round(x * power(10::float8, least(greatest(d, 0), 30))) / power(10::float8, least(greatest(d, 0), 30))
              ELSE x END $$;
CREATE FUNCTION pg_temp.zolbek_round(x double precision) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT pg_temp.zolbek_round(x, 0) $$;
CREATE FUNCTION pg_temp.zolbek_lastval() RETURNS bigint LANGUAGE plpgsql AS $$
  BEGIN RETURN lastval(); EXCEPTION WHEN object_not_in_prerequisite_state THEN RETURN 0; END $$;
)";

// The case-blind collation lives in the database (indexes use it): Unicode case folding through
// the server's ICU, accents kept apart, like the file engine's NOCASE.
const char* const NoCaseSetup = "CREATE COLLATION IF NOT EXISTS public.zolbek_nocase "
                                "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)";

// The server's five-character error state as a number (base 36), so EEngineError carries it.
int ErrorCodeOf(const char* state)
{
    if (!state || !*state)
        return -1;
    return int(std::strtol(state, nullptr, 36));
}

struct TResult {
    PGresult* R = nullptr;
    explicit TResult(PGresult* r) : R(r) {}
    ~TResult() { PQclear(R); }
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;
    bool Ok() const
    {
        const auto s = PQresultStatus(R);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

[[noreturn]] void RaiseServerError(PGconn* conn, const PGresult* r, const QString& sql)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString msg =
        primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (state && qstrcmp(state, "42P01") == 0) {
        static const QRegularExpression relation(QStringLiteral("relation \"(?:pg_temp\\.)?([^\"]+)\""));
        const auto m = relation.match(msg);
        throw EEngineError(QStringLiteral("Table or backup file '%1' does not exist")
                               .arg(m.hasMatch() ? m.captured(1) : msg),
                           ErrTableNotFound, sql);
    }
    throw EEngineError(msg, ErrorCodeOf(state), sql);
}

// A bound value as the server's text input, its type left for the server to infer from the
// statement (a whole number compares with a text column as in the file engine); a double is
// typed, a byte array goes as binary bytea.
struct TBoundValues {
    std::vector<QByteArray> Data;
    std::vector<const char*> Values;
    std::vector<int> Lengths, Formats;
    std::vector<Oid> Types;

    explicit TBoundValues(const QVariantList& params)
    {
        const size_t n = size_t(params.size());
        Data.resize(n);
        Values.assign(n, nullptr);
        Lengths.assign(n, 0);
        Formats.assign(n, 0);
        Types.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = params[qsizetype(i)];
            if (dbinternal::IsNullValue(v))
                continue;
            switch (v.typeId()) {
            case QMetaType::Bool:
                Data[i] = v.toBool() ? "1" : "0";
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                Data[i] = QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                Types[i] = PgFloat8; // so that one value used twice (":v, :v + 1") has one type
                break;
            case QMetaType::QByteArray:
                Data[i] = v.toByteArray();
                Formats[i] = 1;
                Types[i] = PgBytea;
                break;
            case QMetaType::QDate:
                Data[i] = v.toDate().toString(Qt::ISODate).toUtf8();
                break;
            case QMetaType::QDateTime:
                Data[i] = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
                break;
            default:
                Data[i] = dbinternal::IsIntegerVariant(v) ? QByteArray::number(v.toLongLong())
                                                          : v.toString().toUtf8();
                break;
            }
            Values[i] = Data[i].constData();
            Lengths[i] = int(Data[i].size());
        }
    }
};

// The rows of a result in the layer's row format: whole numbers, doubles, text and bytes.
void ReadRows(const PGresult* r, const TDatabaseEngine::TRowSink& onRow)
{
    const int cols = PQnfields(r);
    std::vector<TRowValues::TKind> kinds(size_t(cols), TRowValues::vkText);
    for (int c = 0; c < cols; ++c) {
        switch (PQftype(r, c)) {
        case PgBool:
        case PgInt2:
        case PgInt4:
        case PgInt8:
        case PgOid:
            kinds[size_t(c)] = TRowValues::vkInteger;
            break;
        case PgFloat4:
        case PgFloat8:
        case PgNumeric:
            kinds[size_t(c)] = TRowValues::vkFloat;
            break;
        case PgBytea:
            kinds[size_t(c)] = TRowValues::vkBlob;
            break;
        default:
            break;
        }
    }
    const int rows = PQntuples(r);
    for (int row = 0; row < rows; ++row) {
        size_t bytes = 0;
        for (int c = 0; c < cols; ++c)
            if (kinds[size_t(c)] != TRowValues::vkInteger && kinds[size_t(c)] != TRowValues::vkFloat)
                bytes += size_t(PQgetlength(r, row, c));
        TRowValues values(size_t(cols), bytes);
        for (int c = 0; c < cols; ++c) {
            if (PQgetisnull(r, row, c))
                continue;
            const char* text = PQgetvalue(r, row, c);
            switch (kinds[size_t(c)]) {
            case TRowValues::vkInteger:
                values.SetInteger(size_t(c), text[0] == 't'   ? 1
                                             : text[0] == 'f' ? 0
                                                              : std::strtoll(text, nullptr, 10));
                break;
            case TRowValues::vkFloat:
                values.SetFloat(size_t(c), std::strtod(text, nullptr));
                break;
            case TRowValues::vkBlob: {
                size_t size = 0;
                unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
                values.SetBytes(size_t(c), TRowValues::vkBlob, reinterpret_cast<const char*>(raw),
                                qsizetype(size));
                PQfreemem(raw);
                break;
            }
            default:
                values.SetBytes(size_t(c), TRowValues::vkText, text, PQgetlength(r, row, c));
                break;
            }
        }
        onRow(values);
    }
}

class TServerEngine final : public TDatabaseEngine {
public:
    TServerEngine(PGconn* conn, QString name) : FConn(conn), FName(std::move(name)) {}
    ~TServerEngine() override { PQfinish(FConn); }

    void Setup()
    {
        Plain(SessionSetup);
        // Two first connections may race to create the collation; the loser finds it there.
        TResult r(PQexec(FConn, NoCaseSetup));
        if (!r.Ok()) {
            Run(QStringLiteral("SELECT 1 FROM pg_catalog.pg_collation WHERE collname = ?"),
                {QString::fromLatin1(ServerNoCaseCollation)}, {});
            if (FLastRows == 0)
                RaiseServerError(FConn, r.R, QString::fromLatin1(NoCaseSetup));
        }
    }

    int Run(const QString& sql, const QVariantList& params, const TRowSink& onRow) override
    {
        int changes = 0;
        qsizetype used = 0;
        for (const TServerStatement& st : TranslateForServer(sql)) {
            QVariantList values = params.mid(used, st.ParamCount);
            used += values.size();
            while (values.size() < st.ParamCount)
                values.append(QVariant()); // an unbound value is null, as in the file engine
            if (st.RowWrite)
                TDatabase::CheckWriteForTests();
            const TBoundValues bound(values);
            // Inside a transaction a failed statement would spoil the whole unit on the server; a
            // savepoint keeps the file engine's rule that only the statement itself is undone.
            const bool guarded = PQtransactionStatus(FConn) == PQTRANS_INTRANS;
            if (guarded)
                Plain("SAVEPOINT zolbek_statement");
            TResult r(PQexecParams(FConn, st.Sql.constData(), st.ParamCount, bound.Types.data(),
                                   bound.Values.data(), bound.Lengths.data(), bound.Formats.data(), 0));
            if (!r.Ok()) {
                if (guarded)
                    PQclear(PQexec(
                        FConn, "ROLLBACK TO SAVEPOINT zolbek_statement; RELEASE SAVEPOINT zolbek_statement"));
                RaiseServerError(FConn, r.R, QString::fromUtf8(st.Sql));
            }
            if (guarded)
                Plain("RELEASE SAVEPOINT zolbek_statement");
            FChanges = std::atoi(PQcmdTuples(r.R));
            FLastRows = PQntuples(r.R);
            if (st.RowWrite)
                changes += FChanges;
            if (onRow)
                ReadRows(r.R, onRow);
        }
        if (used < params.size())
            throw EDatabaseError(QStringLiteral("%1 values given for %2 parameters: %3")
                                     .arg(params.size())
                                     .arg(used)
                                     .arg(sql));
        return changes;
    }

    void Begin() override { Plain("BEGIN"); }

    void Commit() override
    {
        if (PQtransactionStatus(FConn) == PQTRANS_INERROR) {
            Plain("ROLLBACK");
            throw ETransactionRolledBack(
                QStringLiteral("The transaction was rolled back because a part of it failed"));
        }
        TResult r(PQexec(FConn, "COMMIT"));
        if (!r.Ok())
            RaiseServerError(FConn, r.R, QStringLiteral("COMMIT"));
        // The server answers a COMMIT of a spoilt transaction by rolling it back.
        if (qstrcmp(PQcmdStatus(r.R), "ROLLBACK") == 0)
            throw ETransactionRolledBack(QStringLiteral("The transaction was rolled back by the server"));
    }

    void Rollback() override
    {
        if (PQtransactionStatus(FConn) != PQTRANS_IDLE)
            Plain("ROLLBACK");
    }

    qint64 LastInsertId() override
    {
        qint64 id = 0;
        Run(QStringLiteral("SELECT pg_temp.zolbek_lastval()"), {},
            [&](const TRowValues& row) { id = row.Integer(0); });
        return id;
    }

    int Changes() const override { return FChanges; }

    bool TableExists(const QString& table) override
    {
        QString schema, name;
        dbinternal::SplitTableName(table, schema, name);
        const QString where =
            schema == QLatin1String("memory")
                ? QStringLiteral("pg_my_temp_schema()")
                : QStringLiteral(
                      "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())");
        Run(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relnamespace = %1 AND relkind IN "
                           "('r', 'v', 'p', 'm') AND lower(relname) = lower(?)")
                .arg(where),
            {name}, {});
        return FLastRows > 0;
    }

    QString Name() const override { return FName; }

private:
    void Plain(const char* sql)
    {
        TResult r(PQexec(FConn, sql));
        if (!r.Ok())
            RaiseServerError(FConn, r.R, QString::fromUtf8(sql));
    }

    PGconn* FConn;
    QString FName;
    int FChanges = 0;
    int FLastRows = 0;
};

} // namespace

std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login)
{
    const QByteArray host = login.Host.toUtf8(), port = QByteArray::number(login.Port),
                     dbname = login.Database.toUtf8(), user = login.User.toUtf8(),
                     password = login.Password.toUtf8();
    // Each value goes to libpq as itself: nothing typed for the login becomes connection-string text.
    std::vector<const char*> keys = {
        "host", "port", "dbname", "user", "client_encoding", "application_name", "connect_timeout"};
    std::vector<const char*> values = {
        host.constData(), port.constData(), dbname.constData(), user.constData(), "UTF8", "zolbek", "10"};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const QString name = QStringLiteral("%1:%2/%3").arg(login.Host).arg(login.Port).arg(login.Database);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString msg =
            conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QStringLiteral("out of memory");
        PQfinish(conn);
        throw EEngineError(QStringLiteral("Cannot connect to the database server %1: %2").arg(name, msg), -1);
    }
    auto engine = std::make_unique<TServerEngine>(conn, name);
    engine->Setup();
    return engine;
}
