/*
 * Runs SQL text on a file database through sqlite3, or on a server through TDatabaseEngine, and
 * holds the resulting rows in memory. Opening needs DoGetFieldDefs first, which runs the statement
 * and works out the fields, then DoOpenSource, which keeps those rows or runs the last statement
 * again under a filter. Rows of a file are stepped on demand, so a half-read statement is listed
 * in PendingReaders until FinishPendingReads or its own query ends it; a server's rows are read at
 * once. Edits reach the table through a row writer when the query is live, and otherwise change
 * only the rows in memory.
 */
#include "platform/db/uQuery.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uServerRows.h"
#include "platform/db/uSqlDialect.h"
#include "platform/db/uSqlite.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <unordered_map>

using namespace dbinternal;

namespace {

// Walks SQL text outside literals, quoted names and comments; calls visit(i) for each such char.
template <typename Visit> void ScanSql(const QString& sql, Visit visit)
{
    // The index is moved inside the loop body: each skipping branch leaves i on the last char of
    // what it skipped and the loop's own ++i steps past it. An unterminated literal or comment
    // runs i to the end, so nothing after its start is visited.
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql[i] == close) {
                    // A doubled quote stands for the quote itself: in 'it''s' the second quote is
                    // followed by another, so both are skipped and the literal ends at the last
                    // one. A ] has no doubled form here and closes at once.
                    if (close != QLatin1Char(']') && i + 1 < n && sql[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(sql[i] == QLatin1Char('*') && sql[i + 1] == QLatin1Char('/')))
                ++i;
            ++i;
            continue;
        }
        visit(i);
    }
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Collects the names of :name marks in order of first appearance, each once whatever its case:
// ":Id, :name, :ID" gives Id and name. Marks inside literals, quoted names and comments never get
// here, since ScanSql skips them.
QStringList ParseParamNames(const QString& sql)
{
    QStringList names;
    ScanSql(sql, [&](int i) {
        if (sql[i] != QLatin1Char(':') || i + 1 >= sql.size())
            return;
        // Keeps a cast such as x::text from giving a parameter: the first colon is followed by a
        // colon and not a letter, the second one is preceded by a colon. A colon right after a
        // name char, as in a:b, is no mark either.
        if (i > 0 && (sql[i - 1] == QLatin1Char(':') || IsNameChar(sql[i - 1])))
            return;
        const QChar first = sql[i + 1];
        if (!(first.isLetter() || first == QLatin1Char('_')))
            return;
        int j = i + 1;
        while (j < sql.size() && IsNameChar(sql[j]))
            ++j;
        const QString name = sql.mid(i + 1, j - i - 1);
        bool known = false;
        for (const auto& n : names)
            known = known || n.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            names << name;
    });
    return names;
}

// Binds named marks from the parameter list and '?' marks from the extra values in order.
void BindStatement(sqlite3_stmt* stmt, const TParams* params, const QVariantList& positional)
{
    // sqlite3 numbers its parameters from 1 and gives a repeated :name a single number, so each
    // name is bound once. A mark left without a value, because the list lacks the name or the
    // extra values have run out, stays unbound and reads as NULL.
    const int n = sqlite3_bind_parameter_count(stmt);
    int next = 0;
    for (int i = 1; i <= n; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        // A plain '?' has no name in sqlite3, which is how the two kinds of marks are told apart.
        if (!raw) {
            if (next < positional.size())
                BindValue(stmt, i, positional[next++]);
            continue;
        }
        if (!params)
            continue;
        // The name comes with its prefix char, as in ":id"; raw + 1 drops it, since the parameter
        // list holds bare names.
        const QString name = QString::fromUtf8(raw + 1);
        if (TParam* p = params->FindParam(name))
            BindValue(stmt, i, p->Value());
    }
}

// The values of a statement on a server, in the order of its placeholders: named marks from the
// parameter list, '?' marks from the extra values in order.
QVariantList ServerValues(const QString& sql, const TParams* params, const QVariantList& positional)
{
    // The list runs over the whole script: next and values go on from one translated statement to
    // the following one, so their order is that of the placeholders in the full text.
    QVariantList values;
    int next = 0;
    for (const TServerStatement& st : TranslateForServer(sql))
        for (const QString& name : st.Names) {
            // An empty name stands for a '?' mark. When the extra values have run out, value()
            // returns an invalid QVariant instead of failing, just as an unknown name does below.
            if (name.isEmpty()) {
                values << positional.value(next++);
                continue;
            }
            const TParam* p = params ? params->FindParam(name) : nullptr;
            values << (p ? p->Value() : QVariant());
        }
    return values;
}

// Owns a prepared statement for one scope, so that an exception between prepare and the end still
// finalizes it. Finalizing null does nothing; code that hands the statement over therefore sets S
// to null afterwards. Copying is barred because two holders would finalize the same statement.
struct StmtHolder {
    sqlite3_stmt* S = nullptr;
    StmtHolder() = default;
    StmtHolder(const StmtHolder&) = delete;
    StmtHolder& operator=(const StmtHolder&) = delete;
    ~StmtHolder() { sqlite3_finalize(S); }
};

} // namespace

// ---------------------------------------------------------------------------------------------

void TParam::SetAsDate(TDateTime value)
{
    // The value is kept as ISO text, not as a number, and is bound in that form.
    FValue = DateToIsoText(value);
}

void TParam::SetAsDateTime(TDateTime value)
{
    FValue = DateTimeToIsoText(value);
}

// Looks the name up without regard to case and returns null when it is absent. The parameter still
// belongs to the list, and the pointer dies with the next Rebuild, which a change of the SQL text
// can cause.
TParam* TParams::FindParam(const QString& name) const
{
    for (const auto& p : FItems)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& name) const
{
    if (TParam* p = FindParam(name))
        return p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
}

// Makes a new list with exactly the given names and carries over the values of names that were
// there before: with id=5 and names id, day the result is id=5 and an empty day. Every TParam is a
// new object, so pointers from FindParam or ParamByName must not be kept across this call.
void TParams::Rebuild(const QStringList& names)
{
    std::vector<std::unique_ptr<TParam>> items;
    for (const auto& n : names) {
        auto p = std::make_unique<TParam>(n);
        if (TParam* old = FindParam(n))
            p->SetValue(old->Value());
        items.push_back(std::move(p));
    }
    // The old list is replaced only now, because FindParam reads the old values from it during the
    // loop.
    FItems = std::move(items);
}

QStringList TParams::Names() const
{
    QStringList names;
    for (const auto& p : FItems)
        names << p->Name();
    return names;
}

// OnChange makes the owning query close and rebuild its parameters, so clearing the text also
// drops the parameters and their values. Setting a new text in one step with SetText keeps the
// values of names that occur in both texts.
void TSqlLines::Clear()
{
    FLines.clear();
    if (OnChange)
        OnChange();
}

void TSqlLines::Add(const QString& line)
{
    FLines << line;
    if (OnChange)
        OnChange();
}

void TSqlLines::SetText(const QString& text)
{
    FLines = text.split(QLatin1Char('\n'));
    // Splitting an empty text gives one empty line, while an empty SQL must have no lines.
    if (text.isEmpty())
        FLines.clear();
    if (OnChange)
        OnChange();
}

// Cuts a script at the semicolons that ScanSql visits, so one inside a literal or comment does not
// split. Pieces are trimmed and blank ones dropped: "A; ;B" gives A and B, and the last piece
// needs no semicolon.
QStringList SplitSqlScript(const QString& script)
{
    QStringList statements;
    int start = 0;
    ScanSql(script, [&](int i) {
        if (script[i] == QLatin1Char(';')) {
            const QString s = script.mid(start, i - start).trimmed();
            if (!s.isEmpty())
                statements << s;
            start = i + 1;
        }
    });
    const QString last = script.mid(start).trimmed();
    if (!last.isEmpty())
        statements << last;
    return statements;
}

// ---------------------------------------------------------------------------------------------

struct TQueryPrivate;

namespace {

// Queries of this thread whose statement is still being read. Any other statement on a connection
// first reads them to the end: the rows stay the ones of the moment the query was opened, no
// connection keeps an old view of the database, and no table stays locked by a half-read result.
std::vector<TQueryPrivate*>& PendingReaders()
{
    // One list per thread, holding plain pointers that it does not own. StartReading adds a query
    // and StopReading, which the destructor of TQueryPrivate also calls, takes it out, so no entry
    // outlives its query.
    thread_local std::vector<TQueryPrivate*> readers;
    return readers;
}

// The rows whose values give the types of expression columns.
constexpr size_t QueryPage = 256;

} // namespace

// The state behind a TQuery: its text and parameters, the rows read so far, the statement they
// still come from, and two lookup indexes over the rows. Any change of Rows other than appending
// must be followed by RowsChanged, since both indexes store positions.
struct TQueryPrivate {
    // Db is the connection the query is set to, OpenDb the one it was last opened on; rows are
    // read from and written to OpenDb. Both turn null by themselves when the database object is
    // destroyed.
    QPointer<TDatabase> Db;
    QPointer<TDatabase> OpenDb;
    TSqlLines Sql;
    TParams Params;
    bool ParamCheck = true;
    bool Prepared = false;
    bool RequestLive = false;
    int RowsAffected = 0;

    QString LastStatement;   // the statement whose rows the query shows
    bool Live = false;       // rows are written back to LiveTable through the row key
    QString LiveTable;       // qualified
    QStringList LiveColumns; // the table column behind each field
    // Writer serves live rows of a file, ServerWriter those of a server.
    RowWriter Writer;
    ServerRowWriter ServerWriter;
    TDatabaseEngine* Server = nullptr; // the server the rows come from, when not a file
    std::vector<TFieldDef> Defs;
    std::vector<TQuery::TRow> Rows;
    // Set when DoGetFieldDefs has just run the statement, so that DoOpenSource can use these rows
    // and need not run it a second time.
    bool FreshRows = false;
    // Row ids of a query that is not live: they count from 1 in reading order and go on for
    // inserted rows. Live rows carry the table's row key instead.
    qint64 NextId = 1;

    // The statement still being read (null when every row is read) and an error met while it was
    // read on behalf of another statement, raised at the query's next read.
    sqlite3_stmt* Pending = nullptr;
    bool ReadScheduled = false;
    std::exception_ptr PendingError;

    // Row key to position, for the rows [0, IndexedUpTo).
    std::unordered_map<qint64, int> Positions;
    size_t IndexedUpTo = 0;
    // Locate's index: the key text of the first row with each value of the located fields.
    QString LocateFields;
    std::unordered_map<QString, int> LocateIndex;

    ~TQueryPrivate() { StopReading(); }

    sqlite3* Handle() const
    {
        TDatabase* db = OpenDb ? OpenDb.data() : Db.data();
        if (!db || !db->Connected())
            throw EDatabaseError(QStringLiteral("Database is not connected"));
        return static_cast<sqlite3*>(db->Handle());
    }

    // The rows changed other than by reading more of them.
    void RowsChanged()
    {
        Positions.clear();
        IndexedUpTo = 0;
        LocateFields.clear();
        LocateIndex.clear();
    }

    // Finds the position of a row by its key, or -1. The index grows with the rows: those read
    // since the last call are added first, and if the key is still not found while the statement
    // is running, the rest is read and the search repeated. The loop ends because ReadAll either
    // leaves no pending statement or throws.
    int IndexOf(qint64 id)
    {
        while (true) {
            for (; IndexedUpTo < Rows.size(); ++IndexedUpTo)
                Positions.emplace(Rows[IndexedUpTo].RowId, int(IndexedUpTo));
            const auto it = Positions.find(id);
            if (it != Positions.end())
                return it->second;
            if (!Pending)
                return -1;
            ReadAll();
        }
    }

    // Starts reading a prepared statement (taken over); the first column is the row key when live.
    void StartReading(sqlite3_stmt* stmt)
    {
        // An earlier statement is finalized before its rows are dropped. From here on this object
        // owns stmt, so the caller must let go of it without finalizing.
        StopReading();
        Rows.clear();
        RowsChanged();
        NextId = 1;
        Pending = stmt;
        PendingReaders().push_back(this);
    }

    // Ends the reading at any point, with the rows read so far left in place. Harmless when
    // nothing is being read.
    void StopReading()
    {
        if (!Pending)
            return;
        sqlite3_finalize(Pending);
        Pending = nullptr;
        std::erase(PendingReaders(), this);
    }

    // Reads until at least count rows are there or the statement ends.
    void ReadUpTo(size_t count)
    {
        // An error met while another statement forced the reading is raised here, once: it is
        // cleared before it is thrown, so the next read goes on with the rows that are there.
        if (PendingError) {
            auto e = PendingError;
            PendingError = nullptr;
            std::rethrow_exception(e);
        }
        if (!Pending || Rows.size() >= count)
            return;
        sqlite3_stmt* stmt = Pending;
        const int cols = sqlite3_column_count(stmt);
        const int first = Live ? 1 : 0;
        // Stays SQLITE_ROW when the loop stops because enough rows are there; the statement then
        // remains pending. With 300 rows, a call for 256 stops that way, and a later ReadAll adds
        // 44, meets SQLITE_DONE and finalizes.
        int rc = SQLITE_ROW;
        while (Rows.size() < count && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            TQuery::TRow& row = Rows.emplace_back();
            row.RowId = Live ? sqlite3_column_int64(stmt, 0) : NextId++;
            row.Values = ReadRowValues(stmt, first, cols - first);
        }
        if (rc == SQLITE_ROW)
            return;
        if (rc != SQLITE_DONE) {
            // The SQL and the message are copied before StopReading, because finalizing the
            // statement frees its text.
            const QString sql = QString::fromUtf8(sqlite3_sql(stmt));
            sqlite3* db = sqlite3_db_handle(stmt);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            StopReading();
            throw EEngineError(msg, rc, sql);
        }
        StopReading();
    }

    void ReadAll() { ReadUpTo(std::numeric_limits<size_t>::max()); }

    // Reads every row of a statement on the server (the first column is the row key when live);
    // returns its columns.
    std::vector<TDatabaseEngine::TResultColumn> ReadServerRows(const QString& sql, const QVariantList& values)
    {
        // Unlike a file's statement, this one leaves nothing pending: Select hands over the rows
        // one by one and they are all stored when it returns. Live must be set before the call, as
        // it decides whether column 0 is taken as the row key and cut from the values.
        StopReading();
        Rows.clear();
        RowsChanged();
        NextId = 1;
        return Server->Select(sql, values, [&](const TRowValues& values) {
            TQuery::TRow& row = Rows.emplace_back();
            row.RowId = Live ? values.Integer(0) : NextId++;
            row.Values = Live ? values.Slice(1, values.size() - 1) : values;
        });
    }
    const TParams* BoundParams() const { return ParamCheck ? &Params : nullptr; }
};

// While this thread's flag is true, FinishPendingReads throws instead of stepping other
// statements.
bool& dbinternal::FilePumpRunning()
{
    thread_local bool running = false;
    return running;
}

// Reads the pending queries of this thread to the end, whichever connection they belong to. Must
// run before a new statement starts. A failure belongs to the query being read, not to the caller,
// so it is stored in that reader and raised at its next read.
void dbinternal::FinishPendingReads()
{
    if (FilePumpRunning())
        throw EDatabaseError(QStringLiteral("The connection is busy with a statement"));
    // Each turn removes the last reader from the list, through StopReading at the end of ReadAll
    // or in the handler, so the loop comes to an end.
    while (!PendingReaders().empty()) {
        TQueryPrivate* reader = PendingReaders().back();
        try {
            reader->ReadAll();
        } catch (...) {
            reader->PendingError = std::current_exception();
            reader->StopReading();
        }
    }
}

TQuery::TQuery(QObject* parent) : TDataSet(parent), q(std::make_unique<TQueryPrivate>())
{
    // Any change of the text closes the query first, since its rows and fields belong to the old
    // statement, then rebuilds the parameters, where names that remain keep their values.
    q->Sql.OnChange = [this] {
        Close();
        q->Prepared = false;
        if (q->ParamCheck)
            q->Params.Rebuild(ParseParamNames(q->Sql.Text()));
    };
}

TQuery::TQuery(TDatabase* database, QObject* parent) : TQuery(parent)
{
    q->Db = database;
}

TQuery::~TQuery()
{
    try {
        Close();
    } catch (...) {
        // Closing in a destructor must not throw.
    }
    // Done here again because Close may have thrown before it unregistered; the database must not
    // keep a pointer to a destroyed dataset.
    if (q->OpenDb)
        q->OpenDb->UnregisterDataSet(this);
}

TDatabase* TQuery::Database() const
{
    return q->Db;
}

void TQuery::SetDatabase(TDatabase* value)
{
    if (q->Db == value)
        return;
    Close();
    q->Db = value;
}

TSqlLines* TQuery::SQL()
{
    return &q->Sql;
}

void TQuery::SetSQL(const QString& text)
{
    q->Sql.SetText(text);
}

void TQuery::SetSQL(const QStringList& lines)
{
    q->Sql.SetText(lines.join(QLatin1Char('\n')));
}

QString TQuery::SQLText() const
{
    return q->Sql.Text();
}

TParams& TQuery::Params()
{
    return q->Params;
}

TParam* TQuery::ParamByName(const QString& name)
{
    return q->Params.ParamByName(name);
}

bool TQuery::ParamCheck() const
{
    return q->ParamCheck;
}

// Turning the check off empties the parameter list, and named marks are then bound to nothing, so
// they read as NULL. Turning it on again finds the names in the text, but without their former
// values.
void TQuery::SetParamCheck(bool value)
{
    q->ParamCheck = value;
    q->Params.Rebuild(value ? ParseParamNames(q->Sql.Text()) : QStringList());
}

int TQuery::RowsAffected() const
{
    return q->RowsAffected;
}

// Only notes the request: statements are prepared when they run, and a change of the SQL text
// resets the flag.
void TQuery::Prepare()
{
    q->Prepared = true;
}

void TQuery::UnPrepare()
{
    q->Prepared = false;
}

bool TQuery::Prepared() const
{
    return q->Prepared;
}

bool TQuery::RequestLive() const
{
    return q->RequestLive;
}

void TQuery::SetRequestLive(bool value)
{
    if (q->RequestLive == value)
        return;
    Close();
    q->RequestLive = value;
}

// True for a query that is not live as well: its edits then stay in the rows in memory and are
// gone after closing.
bool TQuery::CanModify() const
{
    return true;
}

// Runs the whole text and returns no rows. On a server the script goes to Execute in one call with
// the values of all its marks; on a file the statements are prepared and run one after the other.
// If one fails, those before it have already run and RowsAffected keeps its old value.
void TQuery::ExecSQL()
{
    TDatabase* db = q->Db;
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    FinishPendingReads();
    if (db->IsServer()) {
        const QString text = q->Sql.Text();
        q->RowsAffected = db->Execute(text, ServerValues(text, q->BoundParams(), {}));
        return;
    }
    sqlite3* h = static_cast<sqlite3*>(db->Handle());
    const QString text = q->Sql.Text();
    const QByteArray utf8 = text.toUtf8();
    const char* pos = utf8.constData();
    const char* end = pos + utf8.size();
    int affected = 0;
    while (pos < end) {
        StmtHolder st;
        const char* tail = nullptr;
        // sqlite3 compiles one statement and points tail at the rest. The next one is compiled
        // only after this one has run, so a script can create a table and use it further on.
        int rc = sqlite3_prepare_v2(h, pos, int(end - pos), &st.S, &tail);
        if (rc != SQLITE_OK)
            RaiseEngineError(h, rc, text);
        pos = tail;
        // Blank text or a lone comment compiles to no statement.
        if (!st.S)
            continue;
        BindStatement(st.S, q->ParamCheck ? &q->Params : nullptr, {});
        const bool write = IsRowWrite(st.S);
        if (write)
            TDatabase::CheckWriteForTests();
        // Rows are stepped over and dropped: a statement has done its work only when it reports
        // SQLITE_DONE.
        while ((rc = sqlite3_step(st.S)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            RaiseEngineError(h, rc, QString::fromUtf8(sqlite3_sql(st.S)));
        // Added up for row writes only, because sqlite3_changes keeps the count of the last write
        // after other statements. An INSERT of 3 rows and an UPDATE of 2 give 5.
        if (write)
            affected += sqlite3_changes(h);
    }
    q->RowsAffected = affected;
}

// Finding the fields means running the script, as the types of expressions come from real values.
// The last statement is left running in Pending, with its first rows possibly read, for
// DoOpenSource to go on with.
std::vector<TFieldDef> TQuery::DoGetFieldDefs()
{
    TDatabase* db = q->Db;
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    q->OpenDb = db;
    FinishPendingReads();
    const QString text = q->Sql.Text();
    const QStringList statements = SplitSqlScript(text);
    if (statements.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement").arg(Name()));
    q->Server = ServerEngine(db);
    if (q->Server)
        return ServerFieldDefs(statements);
    sqlite3* h = static_cast<sqlite3*>(db->Handle());
    // Earlier statements of a script run first (drop, select into ...); the last one gives the rows.
    for (int i = 0; i + 1 < statements.size(); ++i) {
        StmtHolder st;
        const QByteArray s = statements[i].toUtf8();
        int rc = sqlite3_prepare_v2(h, s.constData(), int(s.size()), &st.S, nullptr);
        if (rc != SQLITE_OK)
            RaiseEngineError(h, rc, statements[i]);
        if (!st.S)
            continue;
        BindStatement(st.S, q->ParamCheck ? &q->Params : nullptr, {});
        if (IsRowWrite(st.S))
            TDatabase::CheckWriteForTests();
        while ((rc = sqlite3_step(st.S)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            RaiseEngineError(h, rc, statements[i]);
    }
    q->LastStatement = statements.last();

    StmtHolder st;
    {
        const QByteArray s = q->LastStatement.toUtf8();
        const int rc = sqlite3_prepare_v2(h, s.constData(), int(s.size()), &st.S, nullptr);
        if (rc != SQLITE_OK)
            RaiseEngineError(h, rc, q->LastStatement);
    }
    // A statement without columns, such as an UPDATE, is refused here before it has been stepped.
    const int cols = sqlite3_column_count(st.S);
    if (cols == 0)
        throw EDatabaseError(QStringLiteral("%1: The statement returns no result set").arg(Name()));

    // A single-table SELECT can be written back through the table's row key.
    q->Live = false;
    q->LiveColumns.clear();
    q->LiveTable.clear();
    if (q->RequestLive) {
        // With these words a result row does not stand for one row of one table, so it has no
        // single key. They are looked for in the plain text, so even one inside a literal makes
        // the query not live.
        static const QRegularExpression blocked(
            QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT|JOIN)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QString table, schema;
        bool single = !blocked.match(q->LastStatement).hasMatch();
        QStringList origins;
        for (int c = 0; c < cols && single; ++c) {
            const char* t = sqlite3_column_table_name(st.S, c);
            const char* o = sqlite3_column_origin_name(st.S, c);
            const char* dbn = sqlite3_column_database_name(st.S, c);
            // sqlite3 gives no origin for an expression. One such column is enough to make the
            // query not live, since its value could not be written back.
            if (!t || !o || !dbn) {
                single = false;
                break;
            }
            if (table.isEmpty()) {
                table = QString::fromUtf8(t);
                schema = QString::fromUtf8(dbn);
            } else if (table != QString::fromUtf8(t)) {
                single = false;
            }
            origins << QString::fromUtf8(o);
        }
        static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        const auto m = select.match(q->LastStatement);
        if (single && m.hasMatch()) {
            q->Live = true;
            q->LiveColumns = origins;
            q->LiveTable =
                (schema == QLatin1String("memory") ? QStringLiteral("memory.") : QString()) + Quote(table);
            q->Writer.Reset(h, schema, table, origins);
            // Puts the key first in the column list: "SELECT a FROM t" becomes "SELECT rowid AS
            // zolbek_rowid, a FROM t". ReadUpTo relies on this place when it takes column 0 as the
            // row id.
            q->LastStatement = q->LastStatement.left(m.capturedEnd()) +
                               QStringLiteral(" rowid AS zolbek_rowid,") +
                               q->LastStatement.mid(m.capturedEnd());
        }
    }
    if (q->Live) {
        // The statement compiled for the checks lacks the key column, so it is replaced by one for
        // the changed text.
        sqlite3_finalize(st.S);
        st.S = nullptr;
        const QByteArray s = q->LastStatement.toUtf8();
        const int rc = sqlite3_prepare_v2(h, s.constData(), int(s.size()), &st.S, nullptr);
        if (rc != SQLITE_OK)
            RaiseEngineError(h, rc, q->LastStatement);
    }
    const int first = q->Live ? 1 : 0;
    std::vector<TFieldDef> defs;
    QStringList names;
    for (int c = first; c < sqlite3_column_count(st.S); ++c) {
        TFieldDef f;
        QString name = QString::fromUtf8(sqlite3_column_name(st.S, c));
        // Repeated names (joins) get a suffix, so every field has its own name.
        QString unique = name;
        // The comparison ignores case and covers names already made: Id, ID, Id become Id, ID_1,
        // Id_2, because Id_1 is taken by ID_1.
        for (int k = 1; names.contains(unique, Qt::CaseInsensitive); ++k)
            unique = QStringLiteral("%1_%2").arg(name).arg(k);
        names << unique;
        f.Name = unique;
        const char* decl = sqlite3_column_decltype(st.S, c);
        f.DataType = decl ? FieldTypeFromDeclared(QString::fromUtf8(decl), &f.Size) : ftUnknown;
        defs.push_back(f);
    }
    BindStatement(st.S, q->ParamCheck ? &q->Params : nullptr, {});
    // The values must be bound before this, and the holder emptied right after it, as the
    // statement now belongs to the private object.
    q->StartReading(st.S);
    st.S = nullptr;
    q->FreshRows = true;
    // Columns of expressions take their type from the values of the first rows; when every column
    // has a declared type, the rows are read only as they are asked for.
    if (std::any_of(defs.begin(), defs.end(), [](const TFieldDef& f) { return f.DataType == ftUnknown; }))
        q->ReadUpTo(QueryPage);
    TypesFromValues(defs);
    q->Defs = defs;
    return defs;
}

// Gives a type to columns that have none, from the rows read so far. Text wins over blob, blob
// over float, float over integer: 1, 2.5 and NULL give ftFloat. Columns with only NULLs, or a
// result without rows, become ftString.
void TQuery::TypesFromValues(std::vector<TFieldDef>& defs) const
{
    for (size_t c = 0; c < defs.size(); ++c) {
        if (defs[c].DataType != ftUnknown)
            continue;
        bool anyFloat = false, anyInt = false, anyText = false, anyBlob = false, big = false;
        for (const auto& r : q->Rows) {
            switch (r.Values.Kind(c)) {
            case TRowValues::vkFloat:
                anyFloat = true;
                break;
            case TRowValues::vkInteger:
                anyInt = true;
                // One value outside the 32-bit range is enough: 1 and 3000000000 give ftLargeint.
                big = big || r.Values.Integer(c) > std::numeric_limits<int>::max() ||
                      r.Values.Integer(c) < std::numeric_limits<int>::min();
                break;
            case TRowValues::vkText:
                anyText = true;
                break;
            case TRowValues::vkBlob:
                anyBlob = true;
                break;
            case TRowValues::vkNull:
                break;
            }
        }
        if (anyText)
            defs[c].DataType = ftString;
        else if (anyBlob)
            defs[c].DataType = ftBlob;
        else if (anyFloat)
            defs[c].DataType = ftFloat;
        else if (anyInt)
            defs[c].DataType = big ? ftLargeint : ftInteger;
        else
            defs[c].DataType = ftString;
    }
}

// The server's part of DoGetFieldDefs. The rows are read completely here, so the types of
// expressions rest on all of them and not on a first page.
std::vector<TFieldDef> TQuery::ServerFieldDefs(const QStringList& statements)
{
    TDatabase* db = q->OpenDb;
    const TParams* params = q->BoundParams();
    // Earlier statements of a script run first (drop, select into ...); the last one gives the rows.
    for (int i = 0; i + 1 < statements.size(); ++i)
        db->Execute(statements[i], ServerValues(statements[i], params, {}));
    q->LastStatement = statements.last();
    // Must be false before the rows are read, or ReadServerRows would take the first column of the
    // user's statement for a row key.
    q->Live = false;
    q->LiveColumns.clear();
    q->LiveTable.clear();
    // The tables behind the columns are known only from a result. A SELECT that turns out to be
    // live therefore runs a second time below, with the key added.
    auto columns = q->ReadServerRows(q->LastStatement, ServerValues(q->LastStatement, params, {}));
    if (columns.empty())
        throw EDatabaseError(QStringLiteral("%1: The statement returns no result set").arg(Name()));
    if (q->RequestLive) {
        // A single-table SELECT can be written back through the table's row key.
        static const QRegularExpression blocked(
            QStringLiteral("\\b(DISTINCT|GROUP\\s+BY|UNION|INTERSECT|EXCEPT|JOIN)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
        const auto m = select.match(q->LastStatement);
        bool single = m.hasMatch() && !blocked.match(q->LastStatement).hasMatch();
        QStringList origins;
        for (const auto& c : columns) {
            // Every column must come from the same named table; an expression without a table
            // rules out writing back.
            single = single && !c.Table.isEmpty() && c.Table == columns.front().Table;
            origins << c.Column;
        }
        if (single) {
            // The engine names a table of the connection's temporary schema (a memory table) "memory.X".
            const QString named = columns.front().Table;
            const TServerRowKey key = ServerRowKey(db->GetColumns(named));
            q->Live = true;
            q->LiveColumns = origins;
            q->LiveTable = QualifiedName(named);
            q->ServerWriter.Reset(q->Server, q->LiveTable, origins, key);
            q->LastStatement = q->LastStatement.left(m.capturedEnd()) +
                               QStringLiteral(" %1 AS zolbek_rowid,").arg(key.Select) +
                               q->LastStatement.mid(m.capturedEnd());
            columns = q->ReadServerRows(q->LastStatement, ServerValues(q->LastStatement, params, {}));
            // The key column is not a field. The stored values were already cut by it, so the
            // columns must be too, or names and values would be off by one.
            columns.erase(columns.begin());
        }
    }
    std::vector<TFieldDef> defs;
    QStringList names;
    for (const auto& c : columns) {
        TFieldDef f;
        // Repeated names (joins) get a suffix, so every field has its own name.
        QString unique = c.Name;
        for (int k = 1; names.contains(unique, Qt::CaseInsensitive); ++k)
            unique = QStringLiteral("%1_%2").arg(c.Name).arg(k);
        names << unique;
        f.Name = unique;
        f.DataType = c.DataType;
        f.Size = c.Size;
        defs.push_back(f);
    }
    TypesFromValues(defs);
    q->FreshRows = true;
    q->Defs = defs;
    return defs;
}

// Needs LastStatement, Server and Live from DoGetFieldDefs. When the query opens again without
// fresh rows, only the last statement of the script is repeated, not the ones before it.
void TQuery::DoOpenSource()
{
    if (q->OpenDb)
        q->OpenDb->RegisterDataSet(this);
    const TSqlCondition filter = FilterCondition();
    // A row filter may read other datasets while rows are read: then all rows are read at once.
    const bool recordFilter = HasRecordFilter();
    if (!q->FreshRows || !filter.Where.isEmpty()) {
        // The query's own statement is dropped first: FinishPendingReads would otherwise read to
        // the end rows that are about to be replaced.
        q->StopReading();
        FinishPendingReads();
        QString sql = q->LastStatement;
        // The filter goes around the whole statement, so it sees the result's column names. SELECT
        // * keeps the order of columns, and with it the row key of a live query in first place.
        if (!filter.Where.isEmpty())
            sql = QStringLiteral("SELECT * FROM (%1) AS zolbek_rows WHERE %2").arg(sql, filter.Where);
        if (q->Server) {
            q->ReadServerRows(sql, ServerValues(sql, q->BoundParams(), filter.Params));
        } else {
            sqlite3* h = q->Handle();
            StmtHolder st;
            const QByteArray s = sql.toUtf8();
            const int rc = sqlite3_prepare_v2(h, s.constData(), int(s.size()), &st.S, nullptr);
            if (rc != SQLITE_OK)
                RaiseEngineError(h, rc, sql);
            BindStatement(st.S, q->ParamCheck ? &q->Params : nullptr, filter.Params);
            q->StartReading(st.S);
            st.S = nullptr;
        }
    }
    q->FreshRows = false;
    if (recordFilter) {
        // A statement run by AcceptRow would call FinishPendingReads, which appends to Rows; with
        // everything read beforehand the list cannot grow during the pass.
        q->ReadAll();
        std::erase_if(q->Rows, [this](const TRow& r) { return !AcceptRow(r.Values); });
        // Removing rows shifts the positions of those after them.
        q->RowsChanged();
    }
}

void TQuery::DoCloseSource()
{
    if (q->OpenDb)
        q->OpenDb->UnregisterDataSet(this);
    // The connection may close next: its statements are let go.
    q->Writer.Finalize();
    q->StopReading();
    // An error stored for these rows must not come up when the query is opened again.
    q->PendingError = nullptr;
    q->Rows.clear();
    q->RowsChanged();
    q->FreshRows = false;
}

// The number is known only when the statement has ended, so asking for it gives up reading on
// demand.
int TQuery::DoRowCount()
{
    q->ReadAll();
    return int(q->Rows.size());
}

void TQuery::DoFetchRows(int from, int count, std::vector<TRow>& out)
{
    out.clear();
    if (from < 0 || count <= 0)
        return;
    // Reads no further than the asked range: from 64 with count 64 reads until 128 rows are there.
    // If the statement is still running then, the rest is put off to the event loop.
    q->ReadUpTo(size_t(from) + size_t(count));
    if (q->Pending)
        ScheduleReadAll();
    for (int i = from; i < from + count && i < int(q->Rows.size()); ++i)
        out.push_back(q->Rows[size_t(i)]);
}

int TQuery::DoFirstPageSize() const
{
    // The rows come from one running statement or from memory, so a screenful is enough to start.
    return 64;
}

int TQuery::DoIndexOfRowId(qint64 rowId)
{
    return q->IndexOf(rowId);
}

// The new row goes after all rows of the result, so these are read first. The write comes before
// push_back: if it throws, no row appears in memory.
qint64 TQuery::DoInsertRow(TRowValues& values)
{
    q->ReadAll();
    q->RowsChanged();
    TRow row;
    row.RowId = !q->Live    ? q->NextId++
                : q->Server ? q->ServerWriter.Insert(values)
                            : q->Writer.Insert(q->Handle(), values);
    row.Values = values;
    q->Rows.push_back(row);
    return row.RowId;
}

void TQuery::DoUpdateRow(qint64& rowId, const TRowValues&, TRowValues& values,
                         const std::vector<bool>& changed)
{
    // Kept as a position, not a reference: reading more rows only appends, which leaves positions
    // valid but can move the row objects.
    const int index = q->IndexOf(rowId);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    // The table is written before the row in memory, so a failed write leaves the old values
    // showing. A query that is not live skips both writers.
    if (q->Live && q->Server)
        rowId = q->ServerWriter.Update(rowId, values, changed, Name());
    else if (q->Live)
        q->Writer.Update(q->Handle(), rowId, values, changed, Name());
    if (q->Rows[size_t(index)].RowId != rowId)
        q->RowsChanged(); // the row's key moved with the write
    q->Rows[size_t(index)].RowId = rowId;
    q->Rows[size_t(index)].Values = values;
    q->Rows[size_t(index)].CalcDone = false;
    // Changed values make only the Locate index stale, and clearing its name is enough for
    // DoLocate to rebuild it. Positions by key still hold, unless the key itself changed above.
    q->LocateFields.clear();
}

void TQuery::DoDeleteRow(qint64 rowId)
{
    const int index = q->IndexOf(rowId);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    if (q->Live && q->Server)
        q->ServerWriter.Delete(rowId, Name());
    else if (q->Live)
        q->Writer.Delete(q->Handle(), rowId, Name());
    // Removed from memory only after the table's row is gone; the rows behind it move up by one,
    // so both indexes are dropped.
    q->Rows.erase(q->Rows.begin() + index);
    q->RowsChanged();
}

void TQuery::ScheduleReadAll()
{
    // The rest of the rows are read in the next event-loop turn: a half-read statement would keep
    // this connection's view of the database from moving on.
    if (q->ReadScheduled)
        return;
    q->ReadScheduled = true;
    // Bound to this object, so the call is dropped if the query is destroyed first. It finishes
    // the pending queries of the whole thread, and a read error waits in the query it belongs to.
    QTimer::singleShot(0, this, [this] {
        q->ReadScheduled = false;
        FinishPendingReads();
    });
}

namespace {

// The text Locate compares a value by: texts as text (folded when case does not matter), numbers
// as numbers, other kinds (dates) in their storage form; the value looked for is first made the
// field's kind, as an assignment would.
QString LocateKeyPart(const TField* f, const QVariant& value, bool caseInsensitive, bool wanted)
{
    // The first char marks the kind, so a NULL, a number and a text never give the same key: the
    // number 5 gives D5, the text 5 gives S5.
    if (IsNullValue(value))
        return QStringLiteral("\x01");
    const bool text = f->DataType() == ftString || f->DataType() == ftMemo;
    QVariant v = value;
    if (!text && wanted) {
        try {
            v = f->Normalize(value);
        } catch (const EConvertError&) {
            return QStringLiteral("\x02"); // matches no stored value
        }
        // A value that turns into NULL only by conversion must not find the rows that hold NULL.
        if (IsNullValue(v))
            return QStringLiteral("\x02");
    }
    if (!text && IsNumericVariant(v)) {
        const double d = v.toDouble();
        // 17 digits tell any two doubles apart, and whole and fractional forms of the same number
        // agree: 1 and 1.0 both give D1. Negative zero is made plain zero, as its text would
        // differ.
        return QLatin1Char('D') + QString::number(d == 0 ? 0.0 : d, 'g', 17);
    }
    const QString s = v.toString();
    return QLatin1Char('S') + (caseInsensitive ? s.toCaseFolded() : s);
}

} // namespace

// Finds the first row whose fields equal the values, through a hash of key texts, or returns -1.
// The values must be at least as many as the fields.
int TQuery::DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options)
{
    std::vector<TField*> fs;
    for (const auto& n : fields) {
        TField* f = FieldByName(n);
        // The index holds whole values of stored columns, so calculated fields and partial keys go
        // to the general search.
        if (f->FieldKind() != fkData || (options & loPartialKey) != 0)
            return TDataSet::DoLocate(fields, values, options);
        fs.push_back(f);
    }
    const bool ci = (options & loCaseInsensitive) != 0;
    auto keyOf = [&](auto valueAt, bool wanted) {
        QString key;
        // The separator ends each part, so that the pairs a, bc and ab, c do not run together into
        // the same key.
        for (size_t k = 0; k < fs.size(); ++k)
            key += LocateKeyPart(fs[k], valueAt(k), ci, wanted) + QChar(0x1f);
        return key;
    };
    // One pass over the rows builds the index; later Locates on the same fields look it up.
    q->ReadAll();
    // Names the index by its fields and case rule, as in NAME;CITY/i, so a search with other
    // fields or another rule builds a new one.
    const QString key = fields.join(QLatin1Char(';')).toUpper() + (ci ? QStringLiteral("/i") : QString());
    if (q->LocateFields != key) {
        q->LocateIndex.clear();
        for (size_t i = 0; i < q->Rows.size(); ++i) {
            const auto& row = q->Rows[i].Values;
            // emplace leaves an existing entry alone, so among rows with equal values the first
            // one is found.
            q->LocateIndex.emplace(keyOf([&](size_t k) { return row[size_t(fs[k]->Index())]; }, false),
                                   int(i));
        }
        q->LocateFields = key;
    }
    const auto it = q->LocateIndex.find(keyOf([&](size_t k) { return values[int(k)]; }, true));
    return it == q->LocateIndex.end() ? -1 : it->second;
}

// One empty value for each field, so a new row starts with NULLs.
std::vector<QVariant> TQuery::DoDefaultValues()
{
    return std::vector<QVariant>(q->Defs.size());
}
