#include "platform/db/uPostgres.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uSqlDialect.h"
#include "platform/db/uSqlTokens.h"
#include "platform/db/uSqlite.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <libpq-fe.h>
#include <poll.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <cstdlib>
#include <cstring>

namespace {

// Type numbers of the server's built-in types (fixed by the server's catalogue).
constexpr Oid PgBool = 16, PgBytea = 17, PgInt8 = 20, PgInt2 = 21, PgInt4 = 23, PgText = 25, PgOid = 26,
              PgFloat4 = 700, PgFloat8 = 701, PgBpChar = 1042, PgVarChar = 1043, PgDate = 1082, PgTime = 1083,
              PgTimestamp = 1114, PgTimestampTz = 1184, PgNumeric = 1700;

// The layer's SQL functions, made in the schema {S}: in the company database's public, or in the
// session's pg_temp for a database that lacks them (see TServerFunctions). ROUND: the program's
// rounding of money (halves away from zero on the value as a decimal of 15 significant digits): the
// cast of a double to numeric writes it with those 15 digits, and the numeric round takes halves
// away from zero, as the file engine's registered ROUND and RoundMoney do. The insert id: the
// sequence last drawn by this session, 0 before any. The bodies name no schema for the server's own
// functions: pg_catalog is searched first whatever the search path says.
const char* const LayerFunctionsSql = R"(
CREATE OR REPLACE FUNCTION {S}.zolbek_round(x double precision, d integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN x = 'NaN'::float8 OR x = 'Infinity'::float8 OR x = '-Infinity'::float8 THEN x
              ELSE round(x::numeric, least(greatest(d, 0), 30))::float8 END $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_round(x double precision) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT {S}.zolbek_round(x, 0) $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_lastval() RETURNS bigint LANGUAGE plpgsql AS $$
  BEGIN RETURN lastval(); EXCEPTION WHEN object_not_in_prerequisite_state THEN RETURN 0; END $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_rowkey(t tid) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT ((t::text::point)[0]::bigint << 16) + (t::text::point)[1]::bigint $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_tid(k bigint) RETURNS tid LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT ('(' || (k >> 16) || ',' || (k & 65535) || ')')::tid $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_upper(t text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT upper(t COLLATE "und-x-icu") $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_lower(t text) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT lower(t COLLATE "und-x-icu") $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_occurs(s text, x text) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT CASE WHEN s = '' THEN 0 ELSE (length(x) - length(replace(x, s, ''))) / length(s) END $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_time(t text) RETURNS timestamp LANGUAGE sql STABLE STRICT AS
  $$ SELECT CASE WHEN lower(t) = 'now' THEN statement_timestamp() AT TIME ZONE 'UTC' ELSE t::timestamp END $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_julianday(t timestamp) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT extract(epoch FROM t)::float8 / 86400 + 2440587.5 $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_julianday(t text) RETURNS double precision LANGUAGE sql STABLE STRICT AS
  $$ SELECT {S}.zolbek_julianday({S}.zolbek_time(t)) $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_julianday(t date) RETURNS double precision LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT {S}.zolbek_julianday(t::timestamp) $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_strftime(f text, t timestamp) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT replace(replace(replace(replace(replace(replace(replace(replace(replace(f,
       '%Y', to_char(t, 'YYYY')), '%m', to_char(t, 'MM')), '%d', to_char(t, 'DD')),
       '%H', to_char(t, 'HH24')), '%M', to_char(t, 'MI')), '%f', to_char(t, 'SS.MS')),
       '%S', to_char(t, 'SS')), '%j', to_char(t, 'DDD')), '%%', '%') $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_strftime(f text, t text) RETURNS text LANGUAGE sql STABLE STRICT AS
  $$ SELECT {S}.zolbek_strftime(f, {S}.zolbek_time(t)) $$;
CREATE OR REPLACE FUNCTION {S}.zolbek_strftime(f text, t date) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS
  $$ SELECT {S}.zolbek_strftime(f, t::timestamp) $$;
)";

// The version of LayerFunctionsSql. The database's set carries it in the name of a marker function,
// so that a connection asks for it by a catalogue lookup rather than a query; a set of another
// version is not used (its functions may mean something else), the session makes its own until the
// structure upgrade replaces the set.
const char* const LayerFunctionsMarker = "public.zolbek_functions_v1()";

QByteArray LayerFunctionsIn(const char* schema)
{
    QByteArray sql(LayerFunctionsSql);
    sql.replace("{S}", schema);
    if (qstrcmp(schema, "public") == 0)
        sql += QByteArray("CREATE OR REPLACE FUNCTION ") + LayerFunctionsMarker +
               " RETURNS integer LANGUAGE sql IMMUTABLE AS $$ SELECT 1 $$;\n";
    return sql;
}

// What a connection asks of its database at the start, in one round trip with its settings: whether
// the case-blind collation and the layer's functions of this version are there (lookups by name,
// which a new session answers far sooner than a query of the catalogue's tables).
const char* const SessionStart = R"(
SET datestyle = 'ISO, YMD';
-- The connection's memory tables are temporary tables; searched last, one named like a company table
-- never hides it from a statement that names the company's.
SET search_path = "$user", public, pg_temp;
SET client_min_messages = warning;
SELECT to_regcollation('public.zolbek_nocase') IS NOT NULL,
       to_regprocedure('public.zolbek_functions_v1()') IS NOT NULL
)";

// A text that holds a whole number (a numeric result such as SUM over whole numbers): the file
// engine gives such a result as a whole number.
bool IsWholeNumberText(const char* text)
{
    const char* p = text + (*text == '-');
    if (!*p)
        return false;
    for (; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return std::strlen(text) < 19;
}

// A server date-time ("2024-01-02 03:04:05.12", fraction left out when zero) in the layer's
// storage form "2024-01-02 03:04:05.120"; a time likewise "03:04:05.120".
QByteArray StorageDateTime(const char* text, int length, int secondsEnd)
{
    if (length < secondsEnd)
        return QByteArray(text, length);
    QByteArray out(text, secondsEnd);
    QByteArray fraction = length > secondsEnd + 1 && text[secondsEnd] == '.'
                              ? QByteArray(text + secondsEnd + 1, std::min(3, length - secondsEnd - 1))
                              : QByteArray();
    out += '.';
    out += fraction.leftJustified(3, '0');
    return out;
}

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

// SQLSTATE 55000 (object_not_in_prerequisite_state) as EEngineError carries it: lastval before the
// session drew a value from any sequence.
const int NoValueDrawnYet = int(std::strtol("55000", nullptr, 36));

// Statements run more than once on a session are prepared there, parsed and planned once.
constexpr bool PrepareRepeatedStatements = true;

struct TResult {
    PGresult* R = nullptr;
    explicit TResult(PGresult* r) : R(r) {}
    ~TResult() { PQclear(R); }
    TResult(const TResult&) = delete;
    TResult& operator=(const TResult&) = delete;
    TResult(TResult&& other) noexcept : R(std::exchange(other.R, nullptr)) {}
    TResult& operator=(TResult&& other) noexcept
    {
        if (this != &other) {
            PQclear(R);
            R = std::exchange(other.R, nullptr);
        }
        return *this;
    }
    bool Ok() const
    {
        const auto s = PQresultStatus(R);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

// What a connection keeps of the statements it ran lately, by key: at most Limit entries, the least
// recently used giving way (as the file engine's statement cache).
template <class Key, class Value> class TRecentlyUsed {
public:
    static constexpr int Limit = 200;

    // The entry of key, made the most recently used; nullptr when there is none.
    Value* Find(const Key& key)
    {
        const auto it = FIndex.find(key);
        if (it == FIndex.end())
            return nullptr;
        FUse.splice(FUse.begin(), FUse, *it);
        return &FUse.front().second;
    }

    // Adds the entry of a key that has none; gives back the one that made room, if any.
    std::optional<std::pair<Key, Value>> Add(const Key& key, Value value)
    {
        FUse.emplace_front(key, std::move(value));
        FIndex.insert(key, FUse.begin());
        if (FUse.size() <= size_t(Limit))
            return std::nullopt;
        std::pair<Key, Value> oldest = std::move(FUse.back());
        FUse.pop_back();
        FIndex.remove(oldest.first);
        return oldest;
    }

    void Remove(const Key& key)
    {
        const auto it = FIndex.find(key);
        if (it == FIndex.end())
            return;
        FUse.erase(*it);
        FIndex.erase(it);
    }

    void Clear()
    {
        FIndex.clear();
        FUse.clear();
    }

private:
    using TEntries = std::list<std::pair<Key, Value>>;
    TEntries FUse; // most recently used first
    QHash<Key, typename TEntries::iterator> FIndex;
};

// lostMemoryTables: the memory tables of a session lost before this connection was made again; a
// statement that names one is told why it is missing.
[[noreturn]] void RaiseServerError(PGconn* conn, const PGresult* r, const QString& sql,
                                   const QSet<QString>* lostMemoryTables = nullptr)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString msg =
        primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    if (state && qstrcmp(state, "42P01") == 0) {
        static const QRegularExpression relation(QStringLiteral("relation \"(pg_temp\\.)?([^\"]+)\""));
        const auto m = relation.match(msg);
        const QString table = m.hasMatch() ? m.captured(2) : msg;
        QString text = QStringLiteral("Table or backup file '%1' does not exist").arg(table);
        if (m.hasMatch() && lostMemoryTables && lostMemoryTables->contains(table.toLower()))
            text += QStringLiteral(": it was a working table of the connection to the database server that "
                                   "was lost. Close the window that uses it and open it again.");
        throw EEngineError(text, ErrTableNotFound, sql);
    }
    throw EEngineError(msg, ErrorCodeOf(state), sql);
}

// The first word of a statement, after blanks and comments, in capitals.
QByteArray FirstWord(const QByteArray& sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    for (;;) {
        while (i < n && std::isspace(static_cast<unsigned char>(sql[i])))
            ++i;
        if (sql.mid(i, 2) == "--") {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (sql.mid(i, 2) == "/*") {
            const qsizetype end = sql.indexOf("*/", i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    qsizetype end = i;
    while (end < n && (std::isalpha(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
        ++end;
    return sql.mid(i, end - i).toUpper();
}

// A statement that only reads (a SELECT, or a WITH without writes): run once more when its answer
// was lost outside a transaction, it gives the same rows.
bool IsRead(const TServerStatement& st)
{
    if (st.RowWrite)
        return false;
    const QByteArray word = FirstWord(st.Sql);
    return word == "SELECT" || word == "WITH" || word == "VALUES" || word == "SHOW";
}

// The name of the memory table (a temporary table) that a statement creates; empty for another.
// ifNotExists (when given): whether it is made only when not there (IF NOT EXISTS).
QString CreatedMemoryTable(const QByteArray& sql, bool* ifNotExists = nullptr)
{
    if (FirstWord(sql) != "CREATE")
        return {};
    static const QRegularExpression create(
        QStringLiteral(
            "^\\s*CREATE\\s+TABLE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?pg_temp\\.(?:\"((?:[^\"]|\"\")+)\"|(\\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = create.match(QString::fromUtf8(sql));
    if (!m.hasMatch())
        return {};
    if (ifNotExists)
        *ifNotExists = m.hasCaptured(1);
    return m.captured(2).isEmpty() ? m.captured(3)
                                   : m.captured(2).replace(QLatin1String("\"\""), QLatin1String("\""));
}

// A name as the server keeps it: a quoted one as written, an unquoted one folded (A to Z alone).
QString ServerKeptName(const QString& quoted, const QString& plain)
{
    if (!quoted.isEmpty())
        return QString(quoted).replace(QLatin1String("\"\""), QLatin1String("\""));
    return ServerFoldedName(plain);
}

// A kept name as SQL.
QByteArray QuotedServerName(const QString& name)
{
    return '"' + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")).toUtf8() + '"';
}

// A statement that may change what the catalogue says of tables: anything but reads, row writes and
// the session's own transaction and setting statements.
bool ChangesStructure(const QByteArray& sql)
{
    static const QSet<QByteArray> plain = {"SELECT",   "INSERT",    "UPDATE",  "DELETE",     "WITH",
                                           "VALUES",   "SHOW",      "SET",     "BEGIN",      "COMMIT",
                                           "ROLLBACK", "SAVEPOINT", "RELEASE", "DEALLOCATE", "LOCK"};
    return !plain.contains(FirstWord(sql));
}

// The memory table (name in small letters) that a change of structure reaches when its text tells
// it: the making, dropping or altering (but renaming) of a pg_temp table it names, or an index or a
// note on its columns, which change only what the catalogue says of its columns and indexes
// (notesOnly). Empty for another change, whose reach is not told ("DROP TABLE X" finds a temporary
// table when the schema has none of that name).
QString MemoryTableChanged(const QByteArray& sql, bool& notesOnly)
{
    static const QRegularExpression target(
        QStringLiteral(
            "^\\s*(?:(DROP\\s+TABLE\\s+(?:IF\\s+EXISTS\\s+)?)|CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+"
            "EXISTS\\s+)?|"
            "(CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(?:\\w+\\s+|\"(?:[^\"]|"
            "\"\")+\"\\s*)?ON\\s+(?:ONLY\\s+)?|COMMENT\\s+ON\\s+COLUMN\\s+)|"
            "(ALTER\\s+TABLE\\s+(?:IF\\s+EXISTS\\s+)?(?:ONLY\\s+)?))"
            "pg_temp\\.(?:\"((?:[^\"]|\"\")+)\"|(\\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rename(QStringLiteral("\\bRENAME\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression end(QStringLiteral("^\\s*$"));
    const QString text = QString::fromUtf8(sql);
    const auto m = target.match(text);
    if (!m.hasMatch())
        return {};
    const QString rest = text.mid(m.capturedEnd());
    // A list of tables dropped, a cascade, or a renaming reaches further than the name.
    if (!m.captured(1).isEmpty() && !end.match(rest).hasMatch())
        return {};
    if (!m.captured(3).isEmpty() && rename.match(rest).hasMatch())
        return {};
    notesOnly = !m.captured(2).isEmpty();
    return ServerKeptName(m.captured(4), m.captured(5)).toLower();
}

// The identity column of a memory table that a statement creates with its columns (as the server
// keeps its name); empty when it names none.
QString CreatedIdentity(const QByteArray& sql)
{
    static const QRegularExpression identity(
        QStringLiteral(
            "[(,]\\s*(?:\"((?:[^\"]|\"\")+)\"|(\\w+))\\s+\\w+\\s+GENERATED\\s+(?:BY\\s+DEFAULT|ALWAYS)"
            "\\s+AS\\s+IDENTITY\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = identity.match(QString::fromUtf8(sql));
    return m.hasMatch() ? ServerKeptName(m.captured(1), m.captured(2)) : QString();
}

// A name token (a word or a quoted name) as the server keeps it; empty for another token.
QString KeptNameOf(const QString& token)
{
    if (token.startsWith(QLatin1Char('"')))
        return ServerKeptName(token.mid(1, token.size() - 2), {});
    if (token.isEmpty() || !(token[0].isLetter() || token[0] == QLatin1Char('_')))
        return {};
    return ServerKeptName({}, token);
}

// "INSERT INTO t (columns) VALUES (values)" of one row and nothing more, whose values draw from no
// sequence themselves: its table (in the schema, or pg_temp) and its columns, as the server keeps
// the names. For such a statement into a table numbered by the server the row's key comes back with
// it, and is the value lastval would give.
struct TSingleRowInsert {
    bool Temporary = false;
    QString Table;
    QStringList Columns;
};

std::optional<TSingleRowInsert> SingleRowInsert(const QByteArray& sql)
{
    if (FirstWord(sql) != "INSERT")
        return std::nullopt;
    const QStringList t = SqlTokens(QString::fromUtf8(sql));
    qsizetype i = 0;
    const auto is = [&](const char* word) {
        return i < t.size() && t[i].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const auto name = [&] { return i < t.size() ? KeptNameOf(t[i++]) : QString(); };
    const auto take = [&](const char* word) { return is(word) && ++i > 0; };
    if (!take("INSERT") || !take("INTO"))
        return std::nullopt;
    TSingleRowInsert insert;
    insert.Table = name();
    if (is(".")) {
        if (insert.Table != u"pg_temp")
            return std::nullopt; // another schema than the company's or the session's
        ++i;
        insert.Temporary = true;
        insert.Table = name();
    }
    if (insert.Table.isEmpty() || !is("("))
        return std::nullopt;
    do {
        ++i;
        const QString column = name();
        if (column.isEmpty())
            return std::nullopt;
        insert.Columns << column;
    } while (is(","));
    if (!take(")") || !take("VALUES") || !is("("))
        return std::nullopt;
    for (int depth = 0; i < t.size(); ++i) {
        if (is("("))
            ++depth;
        else if (is(")") && --depth == 0)
            break;
        else if (is("SELECT") || is("NEXTVAL") || is("SETVAL"))
            return std::nullopt; // a value that may draw from a sequence after the row's key
    }
    if (i + 1 != t.size())
        return std::nullopt; // more rows, a conflict clause, a RETURNING of its own
    return insert;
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
                // The server's text input ends at a NUL, so such a text would be stored cut, silently.
                if (v.typeId() == QMetaType::QString && v.toString().contains(QChar(0)))
                    throw EDatabaseError(QStringLiteral("A text holding a NUL character cannot be stored"));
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
    // Where the seconds of a date-time or time end (0: no such column).
    std::vector<int> secondsEnd(size_t(cols), 0);
    for (int c = 0; c < cols; ++c) {
        switch (PQftype(r, c)) {
        case PgTimestamp:
            secondsEnd[size_t(c)] = 19;
            break;
        case PgTime:
            secondsEnd[size_t(c)] = 8;
            break;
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
                bytes += size_t(PQgetlength(r, row, c)) + (secondsEnd[size_t(c)] > 0 ? 4 : 0);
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
                if (PQftype(r, c) == PgNumeric && IsWholeNumberText(text))
                    values.SetInteger(size_t(c), std::strtoll(text, nullptr, 10));
                else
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
                if (secondsEnd[size_t(c)] > 0) {
                    const QByteArray stored =
                        StorageDateTime(text, PQgetlength(r, row, c), secondsEnd[size_t(c)]);
                    values.SetBytes(size_t(c), TRowValues::vkText, stored.constData(), stored.size());
                } else {
                    values.SetBytes(size_t(c), TRowValues::vkText, text, PQgetlength(r, row, c));
                }
                break;
            }
        }
        onRow(values);
    }
}

// The statements of a text as the server takes them, and where they find the layer's functions.
// Runs: how many times the text was run while its translation was kept; Plannable: which statements
// the server plans (reads and row writes), which alone are worth preparing.
struct TTranslation {
    TServerFunctions Functions;
    std::vector<TServerStatement> Statements;
    std::vector<bool> Plannable;
    std::vector<std::optional<TSingleRowInsert>> Inserts; // a single-row insert's parts, by statement
    int Runs = 1;
};

class TServerEngine final : public TDatabaseEngine {
public:
    TServerEngine(PGconn* conn, QString name) : FConn(conn), FName(std::move(name)) {}
    ~TServerEngine() override { PQfinish(FConn); }

    // One round trip sets the session up and reads what the database has. The layer's functions are
    // the company database's own (TServerFunctions); a database without them at this version gets
    // the session's, which any role may make. The collation is the company database's own: made
    // once, by a role that may create in its schema public (its owner, when the company is added); a
    // connection only finds it there after that. Nothing is made in a database the program only
    // passes through but the session's functions.
    void Setup()
    {
        bool hasCollation = false;
        {
            TResult r(PQexec(FConn, SessionStart));
            if (!r.Ok()) {
                if (ConnectionTrouble(r.R))
                    RaiseLost(QStringLiteral("SET"));
                RaiseServerError(FConn, r.R, QString::fromLatin1(SessionStart));
            }
            hasCollation = PQntuples(r.R) == 1 && PQgetvalue(r.R, 0, 0)[0] == 't';
            const bool current = PQntuples(r.R) == 1 && PQgetvalue(r.R, 0, 1)[0] == 't';
            const auto functions = current ? TServerFunctions::Database : TServerFunctions::Session;
            if (std::exchange(FFunctions, functions) != functions)
                FTranslations.Clear(); // they name the functions where the last session found them
        }
        if (FFunctions == TServerFunctions::Session)
            Plain(LayerFunctionsIn("pg_temp").constData());
        if (FPassingThrough || hasCollation)
            return;
        // Two first connections may race to create the collation; the loser finds it there.
        TResult r(PQexec(FConn, NoCaseSetup));
        if (!r.Ok() && !HasNoCaseCollation()) {
            const QString reason = QString::fromUtf8(PQresultErrorMessage(r.R)).trimmed();
            throw EEngineError(
                QStringLiteral("The database %1 has no case-blind collation public.%2, and this "
                               "login may not make it (%3). Let the database's owner open "
                               "it once.")
                    .arg(FName, QString::fromLatin1(ServerNoCaseCollation), reason),
                ErrorCodeOf(PQresultErrorField(r.R, PG_DIAG_SQLSTATE)));
        }
    }

    bool HasNoCaseCollation()
    {
        Run(QStringLiteral("SELECT 1 FROM pg_catalog.pg_collation c JOIN pg_catalog.pg_namespace n "
                           "ON n.oid = c.collnamespace WHERE c.collname = ? AND n.nspname = 'public'"),
            {QString::fromLatin1(ServerNoCaseCollation)}, {});
        return FLastRows > 0;
    }

    // Makes the layer's functions in the database's schema public, inside the caller's transaction.
    // This connection goes on with the functions it found at its start; the next ones use these.
    void CreateDatabaseFunctions()
    {
        EnsureConnected();
        Plain(LayerFunctionsIn("public").constData());
    }

    // The layer's functions of this version are in the database's schema public.
    bool HasDatabaseFunctions()
    {
        bool found = false;
        Run(QStringLiteral("SELECT to_regprocedure(?) IS NOT NULL"),
            {QString::fromLatin1(LayerFunctionsMarker)},
            [&](const TRowValues& row) { found = row.Integer(0) != 0; });
        return found;
    }

    void SetPassingThrough(bool passing) { FPassingThrough = passing; }

    // Statements that take no values, in one round trip as one step (dbinternal::ExecuteTogether).
    // Their texts are not kept with the translations: they are made for one table and run once.
    void RunTogether(const QStringList& texts)
    {
        if (texts.isEmpty())
            return;
        // A line end before each ';', so that a text ending in a comment does not take it in.
        const QString sql = texts.join(QStringLiteral("\n;\n"));
        TTranslation made;
        made.Functions = FFunctions;
        made.Statements = TranslateForServer(sql, FFunctions);
        made.Plannable.assign(made.Statements.size(), false);
        for (const TServerStatement& st : made.Statements)
            if (st.ParamCount > 0)
                throw EDatabaseError(QStringLiteral("Statements run together take no values: %1").arg(sql));
        if (!made.Statements.empty())
            Execute(sql, made, 0, {}, true);
    }

    int Run(const QString& sql, const QVariantList& params, const TRowSink& onRow) override
    {
        int changes = 0;
        qsizetype used = 0;
        const auto translation = Translated(sql);
        for (size_t i = 0; i < translation->Statements.size(); ++i) {
            const TServerStatement& st = translation->Statements[i];
            QVariantList values = params.mid(used, st.ParamCount);
            used += values.size();
            bool keyTaken = false;
            const TResult r = Execute(sql, *translation, i, std::move(values), false, &keyTaken);
            if (st.RowWrite)
                changes += FChanges;
            if (onRow && !keyTaken)
                ReadRows(r.R, onRow);
        }
        CheckAllValuesUsed(params.size(), used, sql);
        return changes;
    }

    std::vector<TResultColumn> Select(const QString& sql, const QVariantList& params,
                                      const TRowSink& onRow) override
    {
        const auto translation = Translated(sql);
        if (translation->Statements.size() != 1)
            throw EDatabaseError(QStringLiteral("One statement that returns rows is expected: %1").arg(sql));
        const TServerStatement& st = translation->Statements.front();
        if (params.size() > st.ParamCount)
            throw EDatabaseError(QStringLiteral("%1 values given for %2 parameters: %3")
                                     .arg(params.size())
                                     .arg(st.ParamCount)
                                     .arg(sql));
        const TResult r = Execute(sql, *translation, 0, params);
        std::vector<TResultColumn> columns(size_t(PQnfields(r.R)));
        for (int c = 0; c < PQnfields(r.R); ++c) {
            TResultColumn& col = columns[size_t(c)];
            col.Name = QString::fromUtf8(PQfname(r.R, c));
            const Oid table = PQftable(r.R, c);
            if (table == InvalidOid)
                continue; // an expression: its type is told by its values, as in the file engine
            col.DataType = FieldTypeOf(PQftype(r.R, c), PQfmod(r.R, c), col.Size);
            const auto& names = TableColumns(table);
            col.Table = names.value(0);
            col.Column = names.value(PQftablecol(r.R, c));
        }
        if (onRow)
            ReadRows(r.R, onRow);
        return columns;
    }

    qint64 TotalChanges() const override { return FTotalChanges; }

    // The BEGIN goes to the server with the unit's first statement, in its round trip: a unit
    // that runs nothing costs no trip at all. A connection found lost is made again here, before
    // the unit begins, as when the BEGIN went at once.
    void Begin() override
    {
        EnsureConnected();
        FInTransaction = true;
        FStatementSavepoint = false;
        FBeginPending = true;
    }

    void BeginSnapshot() override
    {
        // Repeatable read takes its snapshot at the first statement of the unit, so one goes with
        // the BEGIN, in its round trip; the memory tables (temporary tables) stay writable, as a
        // read-only unit would not.
        BeginWith("BEGIN ISOLATION LEVEL REPEATABLE READ; SELECT 1");
    }

    void BeginWith(const char* begin)
    {
        EnsureConnected();
        for (bool again = false;; again = true) {
            TResult r(PQexec(FConn, begin));
            if (r.Ok())
                break;
            if (!ConnectionTrouble(r.R)) {
                if (PQtransactionStatus(FConn) != PQTRANS_IDLE) // begun, then its first statement failed
                    PQclear(PQexec(FConn, "ROLLBACK"));
                RaiseServerError(FConn, r.R, QString::fromLatin1(begin));
            }
            // Nothing had begun: starting on a new connection loses nothing.
            FLost = true;
            if (again || FReconnecting)
                RaiseLost(QStringLiteral("BEGIN"));
            Reconnect();
        }
        FInTransaction = true;
        FStatementSavepoint = false;
        FBeginPending = false;
    }

    void Commit() override
    {
        FInTransaction = false;
        FStatementSavepoint = false; // the unit's end takes it
        // Nothing of the unit reached the server, unless the connection was lost on the way.
        if (std::exchange(FBeginPending, false) && !FLost)
            return;
        // Whatever its outcome, the unit has ended: a failed commit undid its changes of structure.
        const int failing = std::uncaught_exceptions();
        const auto ended = qScopeGuard([this, failing] {
            if (std::uncaught_exceptions() > failing)
                UnitUndone();
            FStructureChangedInUnit = false;
        });
        if (FLost || PQstatus(FConn) != CONNECTION_OK) {
            // The unit's statements went with the lost session: the COMMIT was never sent.
            FLost = true;
            ++FTotalChanges;
            throw EConnectionLost(QString::fromLatin1(ConnectionLostText), QStringLiteral("COMMIT"));
        }
        if (PQtransactionStatus(FConn) == PQTRANS_INERROR) {
            TResult r(PQexec(FConn, "ROLLBACK"));
            if (!r.Ok() && ConnectionTrouble(r.R))
                FLost = true; // the server drops the unit with the session all the same
            ++FTotalChanges;
            throw ETransactionRolledBack(
                QStringLiteral("The transaction was rolled back because a part of it failed"));
        }
        TResult r(PQexec(FConn, "COMMIT"));
        if (!r.Ok()) {
            ++FTotalChanges;
            if (ConnectionTrouble(r.R)) {
                // The COMMIT may have reached the server and been carried out before its answer
                // was lost: whether the unit was kept cannot be known here.
                FLost = true;
                throw ECommitOutcomeUnknown(QString::fromLatin1(CommitOutcomeUnknownText),
                                            QStringLiteral("COMMIT"));
            }
            RaiseServerError(FConn, r.R, QStringLiteral("COMMIT"));
        }
        // The server answers a COMMIT of a spoilt transaction by rolling it back.
        if (qstrcmp(PQcmdStatus(r.R), "ROLLBACK") == 0) {
            ++FTotalChanges;
            throw ETransactionRolledBack(QStringLiteral("The transaction was rolled back by the server"));
        }
    }

    void Rollback() override
    {
        FInTransaction = false;
        FStatementSavepoint = false;
        if (std::exchange(FBeginPending, false))
            return; // nothing of the unit reached the server
        UnitUndone();
        ++FTotalChanges; // rows written in the unit are gone: what was kept of them is stale
        // A lost session's unit was rolled back by the server when the session ended.
        if (FLost || PQstatus(FConn) != CONNECTION_OK) {
            FLost = true;
            return;
        }
        if (PQtransactionStatus(FConn) == PQTRANS_IDLE)
            return;
        TResult r(PQexec(FConn, "ROLLBACK"));
        if (r.Ok())
            return;
        if (ConnectionTrouble(r.R)) {
            FLost = true;
            return;
        }
        RaiseServerError(FConn, r.R, QStringLiteral("ROLLBACK"));
    }

    qint64 LastInsertId() override
    {
        // A session lost meanwhile is made again (with what it drew), as asking would.
        EnsureConnected();
        if (FInsertId)
            return *FInsertId;
        // The server's own lastval rather than the layer's zolbek_lastval, whose handler of the
        // session without one costs each call a subtransaction and a new session its procedural
        // language; that session's refusal is taken here instead. After a single-row insert into a
        // table not learnt yet, the same question learns the table's identity column, so that its
        // next inserts bring their keys back.
        const QString table = std::exchange(FUnlearntInsertTable, {});
        qint64 id = 0;
        try {
            if (table.isEmpty()) {
                Run(QStringLiteral("SELECT pg_catalog.lastval()"), {},
                    [&](const TRowValues& row) { id = row.Integer(0); });
            } else {
                Run(QStringLiteral(
                        "SELECT pg_catalog.lastval(), (SELECT a.attname FROM pg_catalog.pg_class c "
                        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid WHERE c.relnamespace = %1 "
                        "AND c.relkind IN ('r', 'p') AND c.relname = ? AND a.attnum > 0 AND "
                        "a.attidentity <> '' AND NOT a.attisdropped)")
                        .arg(ServerNamespaceOf(QStringLiteral("main"))),
                    {table}, [&](const TRowValues& row) {
                        id = row.Integer(0);
                        FIdentityColumns.insert(table, row.Text(1)); // empty: it has none
                    });
            }
        } catch (const EEngineError& e) {
            if (e.ErrorCode() != NoValueDrawnYet)
                throw;
        }
        return id;
    }

    int Changes() const override { return FChanges; }

    // A memory table this session knows is there is not asked for; company tables (which another
    // workstation may change) and a table not known are.
    bool TableExists(const QString& table) override
    {
        QString schema, name;
        dbinternal::SplitTableName(table, schema, name);
        const bool memory = IsMemorySchema(schema);
        if (memory)
            EnsureConnected(); // a session found lost is made again without the tables it had
        if (memory && FKnownMemory.contains(name.toLower()))
            return true;
        Run(QStringLiteral("SELECT 1 FROM pg_catalog.pg_class WHERE relnamespace = %1 AND relkind IN "
                           "('r', 'v', 'p', 'm') AND relname IN (?, ?)")
                .arg(ServerNamespaceOf(schema)),
            ServerRelationNames(name), {});
        if (memory && FLastRows > 0)
            FKnownMemory.insert(name.toLower(), {});
        return FLastRows > 0;
    }

    // A memory table's rows of the catalogue question of uPgCatalog.cpp, as this session read them
    // last while nothing it ran since may have changed them; none when not kept.
    std::optional<std::vector<QVariantList>> KeptMemoryCatalog(const QString& name)
    {
        EnsureConnected();
        const auto it = FKnownMemory.find(name.toLower());
        return it == FKnownMemory.end() ? std::nullopt : it->Catalog;
    }

    void KeepMemoryCatalog(const QString& name, std::vector<QVariantList> rows)
    {
        FKnownMemory[name.toLower()].Catalog = std::move(rows);
    }

    QString Name() const override { return FName; }

    bool Lost() const override { return FLost; }

    // The server process of this connection (0 when there is none).
    qint64 BackendPid() const { return FConn ? PQbackendPID(FConn) : 0; }

private:
    // The connection is closed, or gave no answer, or the server reports a connection failure.
    bool ConnectionTrouble(const PGresult* r) const
    {
        if (!r || PQstatus(FConn) != CONNECTION_OK)
            return true;
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return state && state[0] == '0' && state[1] == '8';
    }

    // Raises the loss of the connection: inside a transaction the unit is lost; outside one the
    // connection could not be used even after it was made again.
    [[noreturn]] void RaiseLost(const QString& sql)
    {
        FLost = true;
        if (FInTransaction)
            throw EConnectionLost(QString::fromLatin1(ConnectionLostText), sql);
        throw EConnectionLost(QString::fromLatin1(ReconnectFailedText).arg(FName, Reason()), sql);
    }

    // libpq's account of the connection's failure, on one line.
    QString Reason() const
    {
        QString reason = QString::fromUtf8(PQerrorMessage(FConn)).simplified();
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        return reason.isEmpty() ? QStringLiteral("no answer") : reason;
    }

    // Before a statement or a transaction start. A server that ended the session while the
    // connection sat idle (a restart) has left its goodbye and the end of the connection on the
    // socket: reading them without waiting notices the loss before anything is sent, so no write is
    // sent into a dead connection. A lost connection is made again outside a transaction; inside one
    // the unit is lost.
    void EnsureConnected()
    {
        if (FReconnecting)
            return;
        if (!FLost && !FInTransaction && PQstatus(FConn) == CONNECTION_OK) {
            // The first read takes what waits; the second meets the end of the connection, if any.
            for (int i = 0; i < 2 && PQstatus(FConn) == CONNECTION_OK; ++i)
                PQconsumeInput(FConn);
        }
        if (!FLost && PQstatus(FConn) == CONNECTION_OK)
            return;
        FLost = true;
        if (FInTransaction)
            throw EConnectionLost(QString::fromLatin1(ConnectionLostText));
        Reconnect();
    }

    // Makes the lost connection again with the same login and sets the session up as at connect;
    // then the owner's hook runs. Until all of it succeeds the connection stays lost.
    void Reconnect()
    {
        FReconnecting = true;
        const auto done = qScopeGuard([this] { FReconnecting = false; });
        FLost = true;
        ++FTotalChanges; // rows a dataset keeps may have changed while the connection was away
        FTableColumns.clear();
        ForgetStructureAll(); // with the session go its temporary tables and its lastval
        FInsertId.reset();
        FPrepared.Clear(); // prepared statements end with their session
        FUnprepare.clear();
        FLostMemoryTables.unite(FMemoryTables); // the old session's temporary tables went with it
        FMemoryTables.clear();
        PQreset(FConn);
        if (PQstatus(FConn) != CONNECTION_OK)
            throw EConnectionLost(QString::fromLatin1(ReconnectFailedText).arg(FName, Reason()));
        Setup();
        if (AfterReconnect)
            AfterReconnect();
        FLost = false;
    }

    // The statements of sql as the server takes them. A text's translation depends only on where
    // the session finds the layer's functions, so those of the texts run lately are kept; Setup
    // empties them when a new session finds the functions elsewhere. Shared, so that a statement
    // that makes the connection again (and runs statements of its own) leaves the caller's intact.
    std::shared_ptr<const TTranslation> Translated(const QString& sql)
    {
        if (const auto* kept = FTranslations.Find(sql)) {
            ++(*kept)->Runs;
            return *kept;
        }
        auto made = std::make_shared<TTranslation>();
        made->Functions = FFunctions;
        made->Statements = TranslateForServer(sql, FFunctions);
        for (const TServerStatement& st : made->Statements) {
            const QByteArray word = FirstWord(st.Sql);
            made->Plannable.push_back(word == "SELECT" || word == "INSERT" || word == "UPDATE" ||
                                      word == "DELETE" || word == "WITH" || word == "VALUES");
            made->Inserts.push_back(word == "INSERT" ? SingleRowInsert(st.Sql) : std::nullopt);
        }
        FTranslations.Add(sql, made);
        return made;
    }

    // Runs statement index of sql's translation with its values (missing ones null, as in the file
    // engine). A session made again on the way may find the layer's functions elsewhere than the
    // translation names them: the statement is then translated for it. together: the statements
    // after it (which take no values) go in the same round trip, as one step with it. keyTaken
    // (when given): a single-row insert into a table numbered by the server brings its row key back
    // with it (kept for LastInsertId, the result then shows no rows); set when it did.
    TResult Execute(const QString& sql, const TTranslation& translation, size_t index, QVariantList values,
                    bool together = false, bool* keyTaken = nullptr)
    {
        if (FPumping)
            throw EDatabaseError(QStringLiteral("The connection is busy with a statement: %1").arg(sql));
        TServerStatement st = translation.Statements[index];
        std::vector<TServerStatement> more;
        if (together)
            more.assign(translation.Statements.begin() + qsizetype(index) + 1, translation.Statements.end());
        TServerFunctions translatedFor = translation.Functions;
        // A statement run before is prepared, parsed and planned once; most texts are run once.
        bool repeated = !together && translation.Runs > 1 && translation.Plannable[index];
        const auto forThisSession = [&] {
            if (translatedFor == FFunctions)
                return;
            const auto again = Translated(sql);
            st = again->Statements[index];
            if (together)
                more.assign(again->Statements.begin() + qsizetype(index) + 1, again->Statements.end());
            translatedFor = again->Functions;
            repeated = false;
        };
        while (values.size() < st.ParamCount)
            values.append(QVariant());
        if (st.RowWrite)
            TDatabase::CheckWriteForTests();
        for (const TServerStatement& next : more)
            if (next.RowWrite)
                TDatabase::CheckWriteForTests();
        const TBoundValues bound(values);
        EnsureConnected();
        forThisSession();
        FInsertId.reset(); // any statement may draw from a sequence
        FUnlearntInsertTable.clear();
        // What the statements may change is forgotten before they run (a failure may leave it
        // changed in part); what they made is known once they succeeded.
        ForgetStructure(st);
        for (const TServerStatement& next : more)
            ForgetStructure(next);
        const std::optional<TSingleRowInsert> none;
        const auto& insert =
            keyTaken && index < translation.Inserts.size() ? translation.Inserts[index] : none;
        QByteArray keyColumn = ReturnedKeyColumn(insert);
        if (insert && !insert->Temporary && !FIdentityColumns.contains(insert->Table))
            FUnlearntInsertTable = insert->Table;
        TResult r(nullptr);
        bool again = false, replanned = false;
        for (;;) {
            TServerStatement sent = st;
            if (!keyColumn.isEmpty())
                sent.Sql += " RETURNING " + keyColumn;
            // Inside a transaction a failed statement would spoil the whole unit on the server; a
            // savepoint keeps the file engine's rule that only the statement itself is undone. The
            // savepoint goes in the statement's round trip, with the release of the one of the
            // statement before (kept after its success). The unit's first statement goes with its
            // BEGIN and needs none: should it fail, the unit holds nothing else and is undone whole.
            const bool opening = FBeginPending;
            const bool guarded = !opening && PQtransactionStatus(FConn) == PQTRANS_INTRANS;
            const QByteArray key =
                repeated && PrepareRepeatedStatements ? PreparedKey(sent, bound) : QByteArray();
            QByteArray name;
            bool prepare = false;
            if (const QByteArray* kept = key.isEmpty() ? nullptr : FPrepared.Find(key)) {
                name = *kept;
            } else if (!key.isEmpty()) {
                name = "zolbek_" + QByteArray::number(++FPreparedNames);
                prepare = true;
                Unprepare(FPrepared.Add(key, name));
            }
            TPipelineAnswer answer;
            // A pumped statement goes the asynchronous way, whose answer is awaited in steps.
            if (opening || guarded || !name.isEmpty() || !FUnprepare.empty() || !more.empty() ||
                StatementPump) {
                answer = RunPipeline(sent, bound, opening, guarded, name, prepare, more);
                if (prepare && !answer.Prepared)
                    FPrepared.Remove(key); // not made: the next run is its first again
                r = std::move(answer.Result);
            } else {
                r = TResult(PQexecParams(FConn, sent.Sql.constData(), st.ParamCount, bound.Types.data(),
                                         bound.Values.data(), bound.Lengths.data(), bound.Formats.data(), 0));
            }
            if (r.Ok())
                break;
            ++FTotalChanges; // the statement may have written rows before it failed
            if (ConnectionTrouble(r.R)) {
                FLost = true;
                if (FInTransaction || FReconnecting || again)
                    RaiseLost(QString::fromUtf8(st.Sql));
                // Outside a transaction a write that was sent was also committed, or not: unknown.
                if (!IsRead(st))
                    throw ECommitOutcomeUnknown(QString::fromLatin1(CommitOutcomeUnknownText),
                                                QString::fromUtf8(st.Sql));
                Reconnect();
                forThisSession();
                keyColumn.clear();
                again = true;
                continue;
            }
            if (IsMissingRelation(r.R))
                ForgetStructureAll(); // a table this session knew of is gone (another session's doing)
            if (opening && !FBeginPending) {
                // The unit begins again with its next statement, as if this one had not been run.
                PQclear(PQexec(FConn, "ROLLBACK"));
                FBeginPending = true;
            }
            if (!answer.FailedStep.isEmpty())
                RaiseServerError(FConn, r.R, QString::fromUtf8(answer.FailedStep));
            if (guarded) {
                PQclear(PQexec(FConn,
                               "ROLLBACK TO SAVEPOINT zolbek_statement; RELEASE SAVEPOINT zolbek_statement"));
                FStatementSavepoint = false;
            }
            if (std::exchange(FStopSent, false)) {
                if (std::exception_ptr e = std::exchange(FPumpError, nullptr))
                    std::rethrow_exception(e);
                RaiseStatementStopped(sql);
            }
            // A prepared statement whose table changed its columns since: it is made again.
            if (!name.isEmpty() && !replanned && IsStalePlan(r.R)) {
                replanned = true;
                FPrepared.Remove(key);
                FUnprepare.push_back(name);
                continue;
            }
            // A prepared statement the session no longer has (dropped on it behind this connection's
            // back): forgotten, so that its next run prepares it again rather than fail the same way.
            if (!name.isEmpty() && !prepare && IsMissingPrepared(r.R))
                FPrepared.Remove(key);
            // The key column known for the table is not there (another session made the table
            // anew): the statement is run again as it was written, the key left to lastval.
            if (!keyColumn.isEmpty() && IsUndefinedColumn(r.R)) {
                keyColumn.clear();
                FIdentityColumns.clear();
                FKnownMemory.clear();
                continue;
            }
            const TServerStatement& failed = answer.FailedMore >= 0 ? more[size_t(answer.FailedMore)] : st;
            RaiseServerError(FConn, r.R, QString::fromUtf8(failed.Sql), &FLostMemoryTables);
        }
        more.insert(more.begin(), st);
        for (const TServerStatement& ran : more) {
            ForgetStructure(ran); // in their order: a table made and dropped again is not there
            bool ifNotExists = false;
            if (const QString created = CreatedMemoryTable(ran.Sql, &ifNotExists); !created.isEmpty()) {
                FMemoryTables.insert(created.toLower());
                FLostMemoryTables.remove(created.toLower());
                // A table that was there already (IF NOT EXISTS) keeps the columns it had.
                FKnownMemory[created.toLower()].Identity = ifNotExists ? QString() : CreatedIdentity(ran.Sql);
            }
        }
        FChanges = std::atoi(PQcmdTuples(r.R));
        FLastRows = PQntuples(r.R);
        if (!keyColumn.isEmpty()) {
            if (FLastRows == 1 && !PQgetisnull(r.R, 0, 0))
                FInsertId = std::strtoll(PQgetvalue(r.R, 0, 0), nullptr, 10);
            FLastRows = 0; // the key is the engine's, not a row of the statement's
            *keyTaken = true;
        }
        for (size_t i = 1; i < more.size(); ++i)
            if (more[i].RowWrite)
                ++FTotalChanges; // rows written by a statement run together with this one
        if (st.RowWrite)
            FTotalChanges += FChanges;
        return TResult(std::exchange(r.R, nullptr));
    }

    // The key of a statement's prepared form: its text with the types of its values, which the
    // server fixes when it prepares.
    static QByteArray PreparedKey(const TServerStatement& st, const TBoundValues& bound)
    {
        QByteArray key(reinterpret_cast<const char*>(bound.Types.data()),
                       qsizetype(bound.Types.size() * sizeof(Oid)));
        return key + st.Sql;
    }

    // A prepared statement's plan no longer fits its table (the server re-plans it, but refuses a
    // result of other columns than those it was prepared with).
    static bool IsStalePlan(const PGresult* r)
    {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        return state && qstrcmp(state, "0A000") == 0 && primary &&
               std::strstr(primary, "cached plan must not change result type");
    }

    // A prepared statement of that name is not on the session.
    static bool IsMissingPrepared(const PGresult* r)
    {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return state && qstrcmp(state, "26000") == 0;
    }

    // A prepared statement that gave way in FPrepared is dropped on the server with the next pipeline.
    void Unprepare(std::optional<std::pair<QByteArray, QByteArray>> gone)
    {
        if (gone && !gone->second.isEmpty())
            FUnprepare.push_back(gone->second);
    }

    struct TPipelineAnswer {
        TResult Result{nullptr}; // the statement's, or the first failure; null: the connection failed
        QByteArray FailedStep;   // the text of the step before the statement that failed, if one did
        bool Prepared = false;   // the statement's preparing succeeded
        int FailedMore = -1;     // which of the statements after the first failed, if one did
    };

    // Sends the statement and what goes before it in one round trip, as a pipeline: the unit's
    // BEGIN (opening), the dropping of prepared statements that gave way, inside a transaction
    // (guarded) the release of the last statement's savepoint and a new savepoint, and the
    // statement's preparing under name (when prepare). The server skips what follows a failure up
    // to the pipeline's end.
    // Statements after the first (more) take no values and are not prepared; the answer is the
    // last one's, or the first failure.
    TPipelineAnswer RunPipeline(const TServerStatement& st, const TBoundValues& bound, bool opening,
                                bool guarded, const QByteArray& name, bool prepare,
                                const std::vector<TServerStatement>& more = {})
    {
        TPipelineAnswer answer;
        std::vector<QByteArray> before;
        if (opening)
            before.emplace_back("BEGIN");
        for (const QByteArray& gone : std::exchange(FUnprepare, {}))
            before.push_back("DEALLOCATE " + gone);
        if (guarded) {
            if (std::exchange(FStatementSavepoint, false))
                before.emplace_back("RELEASE SAVEPOINT zolbek_statement");
            before.emplace_back("SAVEPOINT zolbek_statement");
        }
        if (PQenterPipelineMode(FConn) != 1)
            return answer;
        bool sent = true;
        for (const QByteArray& step : before)
            sent = sent &&
                   PQsendQueryParams(FConn, step.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        if (prepare)
            sent = sent && PQsendPrepare(FConn, name.constData(), st.Sql.constData(), st.ParamCount,
                                         bound.Types.data()) == 1;
        if (name.isEmpty())
            sent = sent &&
                   PQsendQueryParams(FConn, st.Sql.constData(), st.ParamCount, bound.Types.data(),
                                     bound.Values.data(), bound.Lengths.data(), bound.Formats.data(), 0) == 1;
        else
            sent = sent && PQsendQueryPrepared(FConn, name.constData(), st.ParamCount, bound.Values.data(),
                                               bound.Lengths.data(), bound.Formats.data(), 0) == 1;
        for (const TServerStatement& next : more)
            sent = sent && PQsendQueryParams(FConn, next.Sql.constData(), 0, nullptr, nullptr, nullptr,
                                             nullptr, 0) == 1;
        // A pipeline ends at its sync, also one whose sending stopped midway on a working connection.
        const bool synced = PQpipelineSync(FConn) == 1;
        const int first = int(before.size()) + (prepare ? 1 : 0); // the step of the first statement
        const int steps = first + 1 + int(more.size());
        int step = 0;
        FStopSent = false;
        FPumpError = nullptr;
        while (synced && PQstatus(FConn) == CONNECTION_OK) {
            AwaitAnswer();
            PGresult* next = PQgetResult(FConn);
            if (!next) { // the end of one step's answer; none is expected past the last step's
                if (++step > steps)
                    break;
                continue;
            }
            const auto status = PQresultStatus(next);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(next);
                break;
            }
            if (status == PGRES_PIPELINE_ABORTED || (answer.Result.R && !answer.Result.Ok())) {
                PQclear(next); // skipped after a failure, or a second answer of a failed step
                continue;
            }
            answer.Result = TResult(next);
            if (prepare && step == first - 1)
                answer.Prepared = answer.Result.Ok();
            if (!answer.Result.Ok() && step < int(before.size()))
                answer.FailedStep = before[size_t(step)];
            else if (!answer.Result.Ok() && step > first)
                answer.FailedMore = step - first - 1;
        }
        // Leaving the mode fails only on a broken connection, which its reset leaves anyway.
        PQexitPipelineMode(FConn);
        if (opening && PQtransactionStatus(FConn) != PQTRANS_IDLE)
            FBeginPending = false; // the BEGIN was sent (on a lost connection: maybe carried out)
        if (!sent || PQstatus(FConn) != CONNECTION_OK) {
            answer.Result = TResult(nullptr);
            return answer;
        }
        if (guarded && answer.FailedStep.isEmpty())
            FStatementSavepoint = true; // the savepoint was made (undone by the caller on a failure)
        return answer;
    }

    // The field type of a table column's server type (size: characters of a text column).
    static TFieldType FieldTypeOf(Oid type, int modifier, int& size)
    {
        size = 0;
        switch (type) {
        case PgBool:
            return ftBoolean;
        case PgInt2:
            return ftSmallint;
        case PgInt4:
            return ftInteger;
        case PgInt8:
            return ftLargeint;
        case PgFloat4:
        case PgFloat8:
        case PgNumeric:
            return ftFloat;
        case PgBpChar:
        case PgVarChar:
            size = modifier > 4 ? modifier - 4 : 0;
            return size > 0 ? ftString : ftMemo;
        case PgText:
            return ftMemo;
        case PgDate:
            return ftDate;
        case PgTime:
            return ftTime;
        case PgTimestamp:
        case PgTimestampTz:
            return ftDateTime;
        case PgBytea:
            return ftBlob;
        default:
            return ftString;
        }
    }

    // A table's name (at 0; "memory.X" for one of the session's temporary tables) and its columns
    // by number, read once per table until this session changes its structure.
    const QStringList& TableColumns(Oid table)
    {
        auto it = FTableColumns.find(table);
        if (it != FTableColumns.end())
            return *it;
        QStringList names;
        Run(QStringLiteral(
                "SELECT c.relname, a.attnum, a.attname, c.relnamespace = pg_catalog.pg_my_temp_schema() "
                "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
                "WHERE c.oid = ?::oid AND a.attnum > 0"),
            {qint64(table)}, [&names](const TRowValues& row) {
                if (names.isEmpty())
                    names << (row.Integer(3) != 0 ? QStringLiteral("memory.") : QString()) + row.Text(0);
                const auto at = qsizetype(row.Integer(1));
                while (names.size() <= at)
                    names << QString();
                names[at] = row.Text(2);
            });
        return *FTableColumns.insert(table, names);
    }

    static bool IsMemorySchema(const QString& schema)
    {
        return schema.compare(QLatin1String("memory"), Qt::CaseInsensitive) == 0;
    }

    static bool HasErrorState(const PGresult* r, const char* state)
    {
        const char* got = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return got && qstrcmp(got, state) == 0;
    }
    static bool IsMissingRelation(const PGresult* r) { return HasErrorState(r, "42P01"); }
    static bool IsUndefinedColumn(const PGresult* r) { return HasErrorState(r, "42703"); }

    // Before and after a statement that may change the structure of tables, what this session
    // knows of the tables it reaches is forgotten: of the memory table its text names, or of all
    // tables when its reach is not told.
    void ForgetStructure(const TServerStatement& st)
    {
        if (!ChangesStructure(st.Sql))
            return;
        if (FInTransaction)
            FStructureChangedInUnit = true;
        bool notesOnly = false;
        const QString reached = MemoryTableChanged(st.Sql, notesOnly);
        if (reached.isEmpty()) {
            ForgetStructureAll();
            return;
        }
        if (!notesOnly) {
            FKnownMemory.remove(reached);
            const QString origin = QStringLiteral("memory.") + reached;
            for (auto it = FTableColumns.begin(); it != FTableColumns.end();)
                it = it->value(0).compare(origin, Qt::CaseInsensitive) == 0 ? FTableColumns.erase(it)
                                                                            : std::next(it);
        } else if (const auto known = FKnownMemory.find(reached); known != FKnownMemory.end()) {
            known->Catalog.reset();
        }
    }

    void ForgetStructureAll()
    {
        FKnownMemory.clear();
        FTableColumns.clear();
        FIdentityColumns.clear();
    }

    // A unit was undone, and with it the memory tables it made or dropped (and, after a change of
    // structure in it, the rest of what it changed).
    void UnitUndone()
    {
        FKnownMemory.clear();
        if (std::exchange(FStructureChangedInUnit, false))
            ForgetStructureAll();
    }

    // The key column (as SQL) that a single-row insert brings back: its table's column numbered by
    // the server, unless the statement gives it a value (lastval then tells what it tells); empty
    // when the table has none or it is not known.
    QByteArray ReturnedKeyColumn(const std::optional<TSingleRowInsert>& insert) const
    {
        if (!insert)
            return {};
        QString column;
        if (insert->Temporary) {
            const auto it = FKnownMemory.find(insert->Table.toLower());
            if (it != FKnownMemory.end())
                column = it->Identity;
        } else {
            column = FIdentityColumns.value(insert->Table);
        }
        if (column.isEmpty() || insert->Columns.contains(column))
            return {};
        return QuotedServerName(column);
    }

    // Runs sql as it stands, inside the unit when one has begun.
    void Plain(const char* sql)
    {
        const QByteArray text =
            std::exchange(FBeginPending, false) ? QByteArray("BEGIN;\n") + sql : QByteArray(sql);
        TResult r(PQexec(FConn, text.constData()));
        if (r.Ok())
            return;
        if (ConnectionTrouble(r.R))
            RaiseLost(QString::fromUtf8(sql));
        RaiseServerError(FConn, r.R, QString::fromUtf8(sql));
    }

    // While a statement pump is set, the answer is awaited in steps of 50 ms with the pump between
    // them; a pump that says stop has the server cancel the statement (once), which then fails.
    void AwaitAnswer()
    {
        if (!StatementPump || PQflush(FConn) != 0)
            return; // PQgetResult waits and tells what is wrong
        auto last = std::chrono::steady_clock::now();
        while (PQisBusy(FConn) == 1) {
            pollfd wait{PQsocket(FConn), POLLIN, 0};
            if (::poll(&wait, 1, 50) < 0 && errno != EINTR)
                return; // PQgetResult waits and tells what is wrong
            if (PQconsumeInput(FConn) != 1)
                return;
            const auto now = std::chrono::steady_clock::now();
            if (FStopSent || now - last < std::chrono::milliseconds(50))
                continue;
            last = now;
            FPumping = true;
            bool go = false;
            try {
                go = StatementPump();
            } catch (...) {
                FPumpError = std::current_exception(); // told once the statement has ended
            }
            FPumping = false;
            if (go)
                continue;
            if (PGcancel* cancel = PQgetCancel(FConn)) {
                char error[256];
                FStopSent = PQcancel(cancel, error, int(sizeof error)) == 1;
                PQfreeCancel(cancel);
            }
        }
    }

    PGconn* FConn;
    QString FName;
    bool FPumping = false;         // the statement pump runs: a statement of its own is refused
    bool FStopSent = false;        // the server was asked to cancel the statement under way
    std::exception_ptr FPumpError; // what the pump raised, which stopped the statement
    int FChanges = 0;
    int FLastRows = 0;
    qint64 FTotalChanges = 0;
    QHash<Oid, QStringList> FTableColumns;
    bool FInTransaction = false; // between Begin and Commit or Rollback
    // The unit's BEGIN waits to go with its first statement.
    bool FBeginPending = false;
    // The last statement's savepoint is still there (released with the next one's, or with the unit).
    bool FStatementSavepoint = false;
    // The connection broke (or making it again failed or was refused): it is made again at the
    // next statement or transaction start outside a transaction.
    bool FLost = false;
    bool FReconnecting = false;
    // Memory tables (temporary tables) made on this session, and those lost with an earlier one;
    // names in small letters.
    QSet<QString> FMemoryTables, FLostMemoryTables;
    // What this session knows of its memory tables, by name in small letters. Only this session
    // makes, changes or drops them: one it made or found is known to be there until a statement of
    // its own may have changed it, a unit is undone or the session is made again (a table not known
    // is asked for).
    struct TKnownMemoryTable {
        QString Identity; // its identity column as the server keeps the name; empty: none known
        std::optional<std::vector<QVariantList>> Catalog; // uPgCatalog.cpp's rows, once read
    };
    QHash<QString, TKnownMemoryTable> FKnownMemory;
    // The identity column of each table of the company's schema that a key was asked after a
    // single-row insert into (empty: it has none), as the server keeps the names; forgotten when
    // this session changes the structure of tables (another session's change to a table makes an
    // insert that brings the old column back fail, and run again without it).
    QHash<QString, QString> FIdentityColumns;
    // The table of the company's schema that the last statement, a single-row insert, went into
    // while its identity column was not learnt.
    QString FUnlearntInsertTable;
    // The key that the last statement, a single-row insert, brought back.
    std::optional<qint64> FInsertId;
    bool FStructureChangedInUnit = false;
    bool FPassingThrough = false;
    // Where this session finds the layer's functions, as its start found them.
    TServerFunctions FFunctions = TServerFunctions::Session;
    TRecentlyUsed<QString, std::shared_ptr<TTranslation>> FTranslations;
    // The statements prepared on this session by their keys (PreparedKey), under names numbered
    // by FPreparedNames. FUnprepare: names that gave way, to drop.
    TRecentlyUsed<QByteArray, QByteArray> FPrepared;
    std::vector<QByteArray> FUnprepare;
    int FPreparedNames = 0;
};

} // namespace

std::unique_ptr<TDatabaseEngine> ConnectServer(const TServerLogin& login)
{
    const QByteArray host = login.Host.toUtf8(), port = QByteArray::number(login.Port),
                     dbname = login.Database.toUtf8(), user = login.User.toUtf8(),
                     password = login.Password.toUtf8();
    // Each value goes to libpq as itself: nothing typed for the login becomes connection-string text.
    // TLS when the server offers it; a server that cannot be reached fails within seconds, and a
    // connection whose server went away is noticed by the keepalive instead of hanging.
    std::vector<const char*> keys = {"host",
                                     "port",
                                     "dbname",
                                     "user",
                                     "client_encoding",
                                     "application_name",
                                     "sslmode",
                                     "connect_timeout",
                                     "keepalives",
                                     "keepalives_idle",
                                     "keepalives_interval",
                                     "keepalives_count"};
    std::vector<const char*> values = {host.constData(),
                                       port.constData(),
                                       dbname.constData(),
                                       user.constData(),
                                       "UTF8",
                                       "zolbek",
                                       "prefer",
                                       "5",
                                       "1",
                                       "60",
                                       "10",
                                       "3"};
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
    engine->SetPassingThrough(login.PassingThrough);
    engine->Setup();
    return engine;
}

qint64 ServerBackendPid(TDatabaseEngine& engine)
{
    return static_cast<TServerEngine&>(engine).BackendPid();
}

bool HasDatabaseFunctions(TDatabaseEngine& engine)
{
    return static_cast<TServerEngine&>(engine).HasDatabaseFunctions();
}

void RunTogether(TDatabaseEngine& engine, const QStringList& statements)
{
    static_cast<TServerEngine&>(engine).RunTogether(statements);
}

void CreateDatabaseFunctions(TDatabaseEngine& engine)
{
    static_cast<TServerEngine&>(engine).CreateDatabaseFunctions();
}

std::optional<std::vector<QVariantList>> KeptMemoryCatalog(TDatabaseEngine& engine, const QString& table)
{
    return static_cast<TServerEngine&>(engine).KeptMemoryCatalog(table);
}

void KeepMemoryCatalog(TDatabaseEngine& engine, const QString& table, std::vector<QVariantList> rows)
{
    static_cast<TServerEngine&>(engine).KeepMemoryCatalog(table, std::move(rows));
}
