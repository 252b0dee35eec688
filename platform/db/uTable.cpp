/*
 * Gives a database table to the dataset base class as numbered rows read a page at a time, on the
 * file engine or on a server. DoGetFieldDefs must run first: it sets the open database, columns
 * and indexes from which DoOpenSource builds the order, the conditions and the writer. Pages are
 * then found from remembered rows ("anchors", a position with its order values and row key), so
 * that a page next to a known one is read through the index and not by skipping rows. Locates and
 * writes leave the row they handled in Known, which DoAnchorRow takes over if nothing was written
 * since. Whatever changes the rows or their order has to drop the anchors, the count and the rows
 * read ahead, because these are tied to positions.
 */
#include "platform/db/uTable.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uServerRows.h"
#include "platform/db/uSqlite.h"

#include <QPointer>
#include <QRegularExpression>

#include <deque>
#include <map>
#include <optional>
#include <tuple>

using namespace dbinternal;

namespace {

// One column of the order. FieldIndex points into TTablePrivate::Columns, so a list of these is
// good only for the columns it was built from.
struct OrderItem {
    QString Column;
    int FieldIndex = -1;
    bool Desc = false;
    bool NoCase = false;

    // The sort, the page conditions and the range conditions all take the column through this
    // text. If one of them left out the NOCASE, it would compare differently from the sort and
    // pages would skip or repeat rows.
    QString Expr() const { return Quote(Column) + (NoCase ? QStringLiteral(" COLLATE NOCASE") : QString()); }
    // In an ORDER BY: missing values come first going up, as in the file engine (the server puts
    // them last unless told).
    QString Ordered(bool descending, bool server) const
    {
        // For a column A going down this gives "A" DESC in the file and "A" DESC NULLS LAST on a
        // server, so missing values end up at the same end on both.
        return Expr() + (descending ? QStringLiteral(" DESC") : QString()) +
               (!server      ? QString()
                : descending ? QStringLiteral(" NULLS LAST")
                             : QStringLiteral(" NULLS FIRST"));
    }
};

// A row's place in the order: its order values and its row key.
struct Key {
    // One value per order field, in the sequence of Order. The row key settles ties between rows
    // whose order values are equal.
    std::vector<QVariant> Values;
    qint64 RowId = 0;
};

// Parses "A;B DESC" into names and directions.
std::vector<std::pair<QString, bool>> ParseFieldList(const QString& text)
{
    // "Name; City desc;" gives (Name, false) and (City, true): blank parts are dropped and the
    // direction words are matched in either case. The blank before DESC is part of the match, so a
    // column that is itself called Desc stays a name.
    std::vector<std::pair<QString, bool>> result;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString p = part.trimmed();
        bool desc = false;
        if (p.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
            desc = true;
            p.chop(5);
        } else if (p.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
            p.chop(4);
        }
        p = p.trimmed();
        if (!p.isEmpty())
            result.emplace_back(p, desc);
    }
    return result;
}

} // namespace

// The table's settings, what the open derives from them, and the caches of positions and rows. Db
// is the database that was set, while OpenDb is the one the open really took, which may be the
// default database for memory tables.
struct TTablePrivate {
    QPointer<TDatabase> Db;
    QString TableName;
    QString IndexName;
    QString IndexFieldNames;
    bool ReadOnly = false;
    bool Exclusive = false;

    QPointer<TDatabase> OpenDb;
    QString From;
    std::vector<TColumnInfo> Columns;
    // The table's indexes as read with Columns at the open, for its order (then let go).
    std::optional<std::vector<TIndexInfo>> OpenIndexes;
    QString SelectColumns; // "A", "B", ..., rowid
    // The row key (rowid in the file; see uServerRows.h on a server) and the server's engine.
    TServerRowKey RowKey;
    // Null on the file engine. The methods that run SQL choose their path by this pointer.
    TDatabaseEngine* Server = nullptr;
    ServerRowWriter ServerWriter;
    // On a server a row filter (OnFilterRecord) runs here: the rows the SQL conditions give are
    // read in order and the accepted ones kept until the rows change (the file engine calls the
    // filter from its SQL).
    bool ClientFilter = false;
    std::optional<std::vector<TTable::TRow>> Accepted;
    std::vector<OrderItem> Order;
    QString OrderBy;
    QString ReverseOrderBy;
    QString Where = QStringLiteral("1");
    // The condition that takes every row.
    QString AllRows() const { return Server ? QStringLiteral("TRUE") : QStringLiteral("1"); }
    // Bound by position, so they must stay in the sequence of the marks in Where. A statement that
    // repeats Where has to repeat these values too.
    QVariantList WhereParams;
    QString DefaultsSql;
    std::vector<int> DefaultColumns;

    bool RangeActive = false;
    QVariantList RangeStart;
    QVariantList RangeEnd;
    TTable::TRow KeyStart;
    TTable::TRow KeyEnd;

    // Known rows by zero-based position. They may have gaps, and losing them costs speed but no
    // rows, since a page can still be read by its offset.
    std::map<int, Key> Anchors;
    // -1 means not counted yet.
    int TotalCount = -1;
    bool OrderValid = false;

    // Rows read ahead by a forward walk, from position AheadFrom; AheadEnd when the last of them
    // is the last row. Each further step of the walk reads more at once (up to MaxAhead), so a
    // walk over a filter runs few statements, each sorting the matching rows once.
    std::deque<TTable::TRow> Ahead; // a deque: pages are taken from its front
    // Has a second use when Ahead is empty: it then marks where a forward walk would go on, which
    // is how DoFetchRows recognises the next step of that walk. -1 means neither.
    int AheadFrom = -1;
    bool AheadEnd = false;
    int AheadFactor = 1;
    static constexpr int MaxAheadFactor = 16;
    // The database's state when the rows were read ahead: they are used only while nothing wrote.
    QByteArray Schema = "main";
    sqlite3_int64 AheadChanges = -1;
    unsigned AheadVersion = 0;

    void ForgetAhead()
    {
        // AheadFactor is left as it is, because DoFetchRows calls this first and then doubles the
        // old factor for a walk that goes on.
        Ahead.clear();
        AheadFrom = -1;
        AheadEnd = false;
    }

    // The connection's own changes and the database's version (moved by other connections' commits).
    std::pair<sqlite3_int64, unsigned> DatabaseState() const
    {
        // The server tells of no other connection's commit: rows read ahead serve one walk
        // while this connection writes nothing, and Refresh reads anew.
        if (Server)
            return {Server->TotalChanges(), 0};
        sqlite3* db = Handle();
        unsigned version = 0;
        sqlite3_file_control(db, Schema.constData(), SQLITE_FCNTL_DATA_VERSION, &version);
        return {sqlite3_total_changes64(db), version};
    }

    RowWriter Writer;
    // A row just written or found, as stored, with whether it is known to be in the set and the
    // connection's change count when it was read: the cursor settles on it without reading it
    // again. Taken by the next DoAnchorRow.
    TTable::TRow Known;
    bool KnownInSet = false;
    sqlite3_int64 KnownChanges = -1;

    void SetKnown(TTable::TRow row, bool inSet)
    {
        Known = std::move(row);
        KnownInSet = inSet;
        // Taken after the write or read that produced the row, so that the row's own write does
        // not make it look outdated.
        KnownChanges = TotalChanges();
    }
    sqlite3_int64 TotalChanges() const
    {
        return Server ? Server->TotalChanges() : sqlite3_total_changes64(Handle());
    }
    void ForgetKnown()
    {
        Known = {};
        KnownInSet = false;
        KnownChanges = -1;
    }
    // True when the order compares this field case-blind (its index is a case-blind one).
    bool CaseBlindOrderField(const QString& name) const
    {
        return std::any_of(Order.begin(), Order.end(), [&name](const OrderItem& o) {
            return o.NoCase && o.Column.compare(name, Qt::CaseInsensitive) == 0;
        });
    }
    // When this holds, a row just written is surely in the set. With a range, master or filter the
    // write may have moved the row out of it, and it must be checked by a query.
    bool NoCondition() const { return Where == AllRows() && WhereParams.isEmpty() && !ClientFilter; }
    // The column defaults when they are all constants (read once per open).
    bool DefaultsConstant = false;
    std::vector<QVariant> Defaults;

    QStringList ColumnNames() const;

    // Indexes of a table are created as "<TABLE>_<name>"; either form names them.
    bool IsIndex(const QString& engineName, const QString& name) const
    {
        // For a table ORDERS the name ByDate fits both an index called ByDate and one called
        // ORDERS_ByDate, whatever the case of the letters. The table's schema is left out of the
        // comparison.
        QString schema, table;
        SplitTableName(TableName, schema, table);
        return engineName.compare(name, Qt::CaseInsensitive) == 0 ||
               engineName.compare(table + QLatin1Char('_') + name, Qt::CaseInsensitive) == 0;
    }

    sqlite3* Handle() const
    {
        // OpenDb turns null by itself when the database object is destroyed, so this check also
        // covers a database that went away before the table.
        if (!OpenDb || !OpenDb->Connected())
            throw EDatabaseError(QStringLiteral("Database is not connected"));
        return static_cast<sqlite3*>(OpenDb->Handle());
    }

    Key KeyOf(const TTable::TRow& row) const
    {
        Key k;
        k.RowId = row.RowId;
        for (const auto& o : Order)
            k.Values.push_back(row.Values[size_t(o.FieldIndex)]);
        return k;
    }

    void Remember(int pos, const TTable::TRow& row)
    {
        // Dropping the whole map is a simple limit on its size: it never holds more than 513
        // entries, and the next pages fill it again.
        if (Anchors.size() > 512)
            Anchors.clear();
        Anchors[pos] = KeyOf(row);
    }

    // Rows after (forward) or before the key in the order; inclusive takes the key's row too.
    QString KeysetCondition(const Key& key, bool forward, bool inclusive, QVariantList& params) const
    {
        // Builds the condition from the inside out, beginning with the row key and wrapping one
        // order field around it per turn. For an order A;B, both going up, and a key of A=5, B=7,
        // row 12, a forward read after the key gives: A > 5 or (A = 5 and (B > 7 or (B = 7 and row
        // key > 12))).
        const QString rowCmp = forward ? (inclusive ? QStringLiteral(">=") : QStringLiteral(">"))
                                       : (inclusive ? QStringLiteral("<=") : QStringLiteral("<"));
        QString cond = QStringLiteral("%1 %2 %3").arg(RowKey.Column, rowCmp, RowKey.Mark);
        QVariantList tailParams{key.RowId};
        for (int i = int(Order.size()) - 1; i >= 0; --i) {
            const OrderItem& o = Order[size_t(i)];
            const QVariant& v = key.Values[size_t(i)];
            // Reading forward over a descending field goes towards smaller values, and so does
            // reading backward over an ascending one. The other two cases go up.
            const bool up = forward != o.Desc; // towards larger values
            const QString e = o.Expr();
            QString gt;
            QString eq;
            QVariantList gtParams;
            QVariantList eqParams;
            // Missing values sort below all others. Going up from one, every filled value comes
            // later. Going down from one, nothing comes later on this field, hence the condition
            // that is never true. Equality needs IS NULL, because "= NULL" matches no row in SQL.
            if (IsNullValue(v)) {
                gt = up ? e + QStringLiteral(" IS NOT NULL") : QStringLiteral("1 = 0");
                eq = e + QStringLiteral(" IS NULL");
            } else {
                // Going down, the missing values come after the smallest filled one, so they have
                // to be named beside the smaller values; a plain "<" would lose them.
                gt = up ? e + QStringLiteral(" > ?") : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(e);
                gtParams << v;
                eq = e + QStringLiteral(" = ?");
                eqParams << v;
            }
            cond = QStringLiteral("(%1 OR (%2 AND %3))").arg(gt, eq, cond);
            // The field's own text now stands in front of the earlier condition, so its values
            // must go in front of the earlier values. In the example above the sequence becomes 5,
            // 5, 7, 7, 12.
            QVariantList p = gtParams;
            p += eqParams;
            p += tailParams;
            tailParams = p;
        }
        // A plain lower bound lets the engine start the index walk at the key.
        if (!Order.empty() && !IsNullValue(key.Values[0]) && forward != Order[0].Desc) {
            // This bound follows from the condition behind it and removes no row. It is added just
            // when the first field is walked upwards: going down, the rows still to come include
            // missing values, which a comparison would throw out. Its value goes first, as its
            // mark does.
            cond = QStringLiteral("%1 >= ? AND %2").arg(Order[0].Expr(), cond);
            tailParams.prepend(key.Values[0]);
        }
        params += tailParams;
        return cond;
    }

    // A statement counting the rows before the key in the order, as index ranges that each count
    // reaches through the order's index (one condition over the whole order would walk every row):
    // for each order field, the rows equal to the key on the fields before it that come before the
    // key on it (missing values come first going up, last going down), then the rows equal on every
    // field with a smaller row key.
    QString CountBefore(const Key& key, QVariantList& params) const
    {
        // With A going up, B going down and a key of A=5, B=7, row 12, the parts are: A missing, A
        // < 5, A = 5 with B > 7, and A = 5 with B = 7 and a smaller row key. If they count 2, 10,
        // 3 and 1 rows, the key's row stands at position 16, counted from zero.
        QStringList counts;
        QStringList equal;
        QVariantList equalParams;
        // Each part is a whole subselect that repeats the table's conditions, so the values are
        // added anew per call, in the sequence of the text: table conditions, fields held equal,
        // then the new condition.
        auto count = [&](const QString& condition, const QVariantList& conditionParams) {
            QStringList all{QStringLiteral("(") + Where + QStringLiteral(")")};
            all += equal;
            all << condition;
            counts << QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2)")
                          .arg(From, all.join(QStringLiteral(" AND ")));
            params += WhereParams;
            params += equalParams;
            params += conditionParams;
        };
        for (size_t i = 0; i < Order.size(); ++i) {
            const OrderItem& o = Order[i];
            const QVariant& v = key.Values[i];
            const QString e = o.Expr();
            // A column that cannot be missing needs no count of missing values, which saves a
            // subselect.
            const bool required = Columns[size_t(o.FieldIndex)].NotNull;
            if (IsNullValue(v)) {
                // Before a missing value stand all the filled ones when the field goes down, and
                // nothing when it goes up, so an ascending field adds no count here.
                if (o.Desc)
                    count(e + QStringLiteral(" IS NOT NULL"), {});
                equal << e + QStringLiteral(" IS NULL");
                continue;
            }
            if (o.Desc) {
                count(e + QStringLiteral(" > ?"), {v});
            } else {
                if (!required)
                    count(e + QStringLiteral(" IS NULL"), {});
                count(e + QStringLiteral(" < ?"), {v});
            }
            equal << e + QStringLiteral(" = ?");
            equalParams << v;
        }
        count(RowKey.Column + QStringLiteral(" < ") + RowKey.Mark, {key.RowId});
        return QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + "));
    }

    // The current row of a statement over SelectColumns.
    TTable::TRow ReadRow(const Stmt& s) const
    {
        TTable::TRow row;
        // SelectColumns lists the table's columns first and the row key last, so the key's index
        // equals the number of columns.
        row.RowId = sqlite3_column_int64(s.Get(), int(Columns.size()));
        row.Values = ReadRowValues(s.Get(), 0, int(Columns.size()));
        return row;
    }
    // A row of the server over SelectColumns.
    TTable::TRow ReadRow(const TRowValues& values) const
    {
        TTable::TRow row;
        row.RowId = values.Integer(Columns.size());
        row.Values = values.Slice(0, Columns.size());
        return row;
    }
    // The rows of a statement over SelectColumns on the server.
    void ServerRows(const QString& sql, const QVariantList& params, std::vector<TTable::TRow>& out) const
    {
        Server->Select(sql, params, [&](const TRowValues& values) { out.push_back(ReadRow(values)); });
    }
    // The first row of a statement over SelectColumns, on either engine; false when none.
    bool FirstRow(const QString& sql, const QVariantList& params, TTable::TRow& out) const
    {
        if (Server) {
            // The server path gathers the complete result before taking its first row. Callers
            // therefore keep the statement to one row, by a LIMIT 1 or by the row key.
            std::vector<TTable::TRow> rows;
            ServerRows(sql, params, rows);
            if (rows.empty())
                return false;
            out = std::move(rows.front());
            return true;
        }
        Stmt s(Handle(), sql);
        s.Bind(params);
        if (!s.Step())
            return false;
        out = ReadRow(s);
        return true;
    }
    // The first column of the first row as a whole number (-1 when no row).
    qint64 Scalar(const QString& sql, const QVariantList& params) const
    {
        if (Server) {
            qint64 n = -1;
            // The callback runs per row, and the test on n keeps the first row's number. This
            // works because the callers ask for counts, which are not negative, leaving -1 free to
            // mean "no row".
            Server->Select(sql, params, [&n](const TRowValues& row) { n = n < 0 ? row.Integer(0) : n; });
            return n;
        }
        Stmt s(Handle(), sql);
        s.Bind(params);
        return s.Step() ? sqlite3_column_int64(s.Get(), 0) : -1;
    }

    // Reads up to limit rows into out; true when the rows ended before. A forward read may take up
    // to readAhead rows more, when the engine had to sort the matching rows for this statement (a
    // filter whose index does not give the order): each further statement would sort them again.
    bool Fetch(const QString& extraWhere, const QVariantList& extraParams, bool reverse, int limit,
               int offset, std::vector<TTable::TRow>& out, int readAhead = 0) const
    {
        // Adds to out without clearing it, so that DoFetchRows can join two reads into one page.
        // The values go in the sequence of the text: table conditions, the extra condition, limit,
        // offset.
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE (%3)").arg(SelectColumns, From, Where);
        if (!extraWhere.isEmpty())
            sql += QStringLiteral(" AND ") + extraWhere;
        sql += QStringLiteral(" ORDER BY ") + (reverse ? ReverseOrderBy : OrderBy);
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        QVariantList params = WhereParams;
        params += extraParams;
        if (Server) {
            params << limit << offset;
            const size_t start = out.size();
            ServerRows(sql, params, out);
            // Exactly limit rows count as "not ended", even if no more exist; the next read finds
            // that out by returning nothing.
            const bool ended = int(out.size() - start) < limit;
            // A reverse read delivers the last row first. Just the part added by this call is
            // turned round, since out may already hold earlier rows.
            if (reverse)
                std::reverse(out.begin() + long(start), out.end());
            return ended;
        }
        Stmt s(Handle(), sql);
        if (reverse)
            readAhead = 0;
        // The larger limit is merely permission: rows are stepped one by one below, and stepping
        // stops at limit unless the sort counter shows that going on is cheap.
        params << limit + readAhead << offset;
        s.Bind(params);
        sqlite3_stmt_status(s.Get(), SQLITE_STMTSTATUS_SORT, 1); // counts for this run only
        const size_t start = out.size();
        out.reserve(start + size_t(limit));
        bool ended = false;
        // Steps until upTo rows have been added by this call or the statement runs out. A second
        // call with a larger number goes on where the first one stopped.
        auto take = [&](int upTo) {
            while (!ended && int(out.size() - start) < upTo) {
                if (s.Step())
                    out.push_back(ReadRow(s));
                else
                    ended = true;
            }
        };
        take(limit);
        // A sort means the engine has already gathered and ordered the matching rows, so the
        // additional ones cost little. Without a sort the rows come straight from an index, and a
        // later page can start there by itself.
        if (readAhead > 0 && !ended && sqlite3_stmt_status(s.Get(), SQLITE_STMTSTATUS_SORT, 0) > 0)
            take(limit + readAhead);
        if (reverse)
            std::reverse(out.begin() + long(start), out.end());
        return ended;
    }

    // Rows read past the page of count rows from position from are kept for the walk's next pages.
    void KeepAhead(int from, int count, bool ended, std::vector<TTable::TRow>& out)
    {
        // With from 40, count 20 and 100 rows read, out keeps rows 40 to 59 and the other 80 wait
        // in Ahead, with AheadFrom at 60. With exactly 20 rows nothing is kept, but 60 is still
        // noted as the place where the walk would go on. With fewer the walk is over.
        if (int(out.size()) > count) {
            std::tie(AheadChanges, AheadVersion) = DatabaseState();
            AheadEnd = ended;
            Ahead.assign(std::make_move_iterator(out.begin() + count), std::make_move_iterator(out.end()));
            out.resize(size_t(count));
            AheadFrom = from + count;
        } else {
            AheadFrom = int(out.size()) == count ? from + count : -1;
        }
    }
};

TTable::TTable(QObject* parent) : TDataSet(parent), t(std::make_unique<TTablePrivate>()) {}

TTable::TTable(TDatabase* database, const QString& tableName, QObject* parent) : TTable(parent)
{
    t->Db = database;
    t->TableName = tableName;
}

TTable::~TTable()
{
    try {
        Close();
    } catch (...) {
        // Closing in a destructor must not throw.
    }
    // Reached also when Close threw before it could unregister, or when the fields were read and
    // the table was not opened. The database must not keep a pointer to a destroyed dataset.
    if (t->OpenDb)
        t->OpenDb->UnregisterDataSet(this);
}

TDatabase* TTable::Database() const
{
    return t->Db;
}

void TTable::SetDatabase(TDatabase* value)
{
    if (t->Db == value)
        return;
    // The columns, order and writer of an open table belong to its database, so the database can
    // be changed on a closed table alone. Setting the same one again is accepted at any time.
    if (Active())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(Name()));
    t->Db = value;
}

const QString& TTable::TableName() const
{
    return t->TableName;
}

void TTable::SetTableName(const QString& value)
{
    if (t->TableName == value)
        return;
    if (Active())
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(Name()));
    t->TableName = value;
}

TDatabase* TTable::DefaultDatabase() const
{
    // Used when no database was set. Apart from memory tables there is no default, and callers
    // turn the null into a "not connected" error.
    QString schema, name;
    SplitTableName(t->TableName, schema, name);
    return schema == QLatin1String("memory") || IsMemoryTable() ? TDatabase::MemoryTablesDatabase() : nullptr;
}

QString TTable::SchemaTableName() const
{
    // Memory tables get the "memory." prefix whether they were named with it or are marked by
    // IsMemoryTable. Another schema in the name is left out of the result.
    QString schema, name;
    SplitTableName(t->TableName, schema, name);
    return IsMemoryTable() || schema == QLatin1String("memory") ? QStringLiteral("memory.") + name : name;
}

QString TTable::QualifiedTableName() const
{
    return QualifiedName(SchemaTableName());
}

const QString& TTable::IndexName() const
{
    return t->IndexName;
}

void TTable::SetIndexName(const QString& value)
{
    // An index name and a list of index fields exclude each other, so setting one clears the
    // other. The early return needs both to be unchanged: the same name still has work to do while
    // a field list is in force.
    if (t->IndexName == value && t->IndexFieldNames.isEmpty())
        return;
    t->IndexName = value;
    t->IndexFieldNames.clear();
    t->OrderValid = false;
    // The index list from the open may be older than the index now asked for; without it
    // DoOpenSource reads the indexes again.
    t->OpenIndexes.reset();
    ReapplySource(true);
}

const QString& TTable::IndexFieldNames() const
{
    return t->IndexFieldNames;
}

void TTable::SetIndexFieldNames(const QString& value)
{
    if (t->IndexFieldNames == value && t->IndexName.isEmpty())
        return;
    // The mirror of SetIndexName: the field list takes the place of the index name, and the order
    // is built anew.
    t->IndexFieldNames = value;
    t->IndexName.clear();
    t->OrderValid = false;
    t->OpenIndexes.reset();
    ReapplySource(true);
}

QStringList TTable::IndexFields() const
{
    // While the table is open this is the order really in use, which is empty when the row key
    // alone orders the rows. While closed it comes from the settings, and a primary key is not
    // looked up, so a table without either setting gives an empty list.
    QStringList names;
    if (Active()) {
        for (const auto& o : t->Order)
            names << o.Column;
        return names;
    }
    if (!t->IndexFieldNames.isEmpty()) {
        for (const auto& [n, desc] : ParseFieldList(t->IndexFieldNames))
            names << n;
        return names;
    }
    TDatabase* db = t->Db ? t->Db.data() : DefaultDatabase();
    if (!t->IndexName.isEmpty() && db && db->Connected())
        for (const auto& info : db->GetIndexes(SchemaTableName()))
            if (t->IsIndex(info.Name, t->IndexName))
                for (const auto& [n, desc] : ParseFieldList(info.Fields.join(QLatin1Char(';'))))
                    names << n;
    return names;
}

std::vector<TFieldDef> TTable::DoGetFieldDefs()
{
    TDatabase* db = t->Db ? t->Db.data() : DefaultDatabase();
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    if (t->TableName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Missing table name").arg(Name()));
    // Columns and indexes in one question; only a table without columns may not be there at all.
    std::vector<TIndexInfo> indexes;
    std::vector<TColumnInfo> columns = ColumnsAndIndexes(*db, SchemaTableName(), indexes);
    if (columns.empty() && !db->TableExists(SchemaTableName()))
        RaiseTableNotFound(t->TableName);
    // The state changes after the checks have passed, so a missing table leaves the earlier
    // columns in place. The order is marked outdated because its field indexes point into the
    // columns being replaced here.
    t->OpenDb = db;
    t->OrderValid = false;
    t->Columns = std::move(columns);
    t->OpenIndexes = std::move(indexes);
    std::vector<TFieldDef> defs;
    for (const auto& c : t->Columns) {
        TFieldDef f;
        f.Name = c.Name;
        f.DataType = c.DataType;
        f.Size = c.Size;
        f.Required = c.NotNull;
        defs.push_back(f);
    }
    return defs;
}

void TTable::DoOpenSource()
{
    TDatabase* db = t->OpenDb;
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    db->RegisterDataSet(this);
    t->From = QualifiedTableName();
    t->Server = ServerEngine(db);
    t->RowKey = t->Server ? ServerRowKey(t->Columns) : TServerRowKey();
    QStringList cols;
    for (const auto& c : t->Columns)
        cols << Quote(c.Name);
    // The row key must come last, since both forms of ReadRow look for it right behind the
    // columns.
    cols << t->RowKey.Select;
    t->SelectColumns = cols.join(QStringLiteral(", "));

    auto fieldIndex = [this](const QString& name) {
        for (size_t i = 0; i < t->Columns.size(); ++i)
            if (t->Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        throw EFieldNotFound(QStringLiteral("%1: Field '%2' not found").arg(Name(), name));
    };
    auto isText = [this](int i) {
        const TFieldType type = t->Columns[size_t(i)].DataType;
        return type == ftString || type == ftMemo;
    };

    // The order; kept while the order settings stay (a master moving re-reads only the rows).
    if (!t->OrderValid) {
        t->Order.clear();
        std::vector<TIndexInfo> indexes =
            t->OpenIndexes ? std::move(*t->OpenIndexes) : db->GetIndexes(SchemaTableName());
        // The list was moved out above and may now be an empty shell. Without this reset a later
        // change of order would take it for a table without indexes.
        t->OpenIndexes.reset();
        if (!t->IndexFieldNames.trimmed().isEmpty()) {
            const auto fields = ParseFieldList(t->IndexFieldNames);
            // Text compares as the index that covers these fields does (NOCASE indexes).
            bool noCase = false;
            // An index on Name;City covers the fields "Name" and "Name;City" but not "City",
            // because the fields must be its leading ones. Directions are not compared. One
            // covering case-blind index is enough to make the text fields of the order case-blind.
            for (const auto& info : indexes) {
                const auto ifields = ParseFieldList(info.Fields.join(QLatin1Char(';')));
                bool covers = info.CaseInsensitive && ifields.size() >= fields.size();
                for (size_t i = 0; covers && i < fields.size(); ++i)
                    covers = ifields[i].first.compare(fields[i].first, Qt::CaseInsensitive) == 0;
                noCase = noCase || covers;
            }
            for (const auto& [name, desc] : fields) {
                const int fi = fieldIndex(name);
                t->Order.push_back({t->Columns[size_t(fi)].Name, fi, desc, noCase && isText(fi)});
            }
        } else if (!t->IndexName.trimmed().isEmpty()) {
            // The loop does not stop at the first hit, so if both forms of the name exist the
            // later index in the list is taken.
            const TIndexInfo* found = nullptr;
            for (const auto& info : indexes)
                if (t->IsIndex(info.Name, t->IndexName.trimmed()))
                    found = &info;
            if (!found)
                throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(Name(), t->IndexName));
            for (const auto& [name, desc] : ParseFieldList(found->Fields.join(QLatin1Char(';')))) {
                const int fi = fieldIndex(name);
                t->Order.push_back(
                    {t->Columns[size_t(fi)].Name, fi, desc, found->CaseInsensitive && isText(fi)});
            }
        } else {
            // The primary key; an INTEGER key is the row key itself.
            std::vector<int> pk;
            // The key columns are taken in the sequence of the table's columns. For a single
            // INTEGER key Order stays empty, and sorting, page conditions and counts all shrink to
            // one comparison of the row key.
            for (size_t i = 0; i < t->Columns.size(); ++i)
                if (t->Columns[i].PrimaryKey)
                    pk.push_back(int(i));
            const bool rowidKey = pk.size() == 1 && (t->Columns[size_t(pk[0])].DataType == ftAutoInc ||
                                                     t->Columns[size_t(pk[0])].DeclaredType.compare(
                                                         QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0);
            if (!rowidKey)
                for (int i : pk)
                    t->Order.push_back({t->Columns[size_t(i)].Name, i, false, false});
        }
        // The two texts must be exact opposites, missing values and row key included, because
        // pages are read in both directions and then joined. The row key makes the order complete:
        // without it, rows with equal values could change places between two statements.
        QStringList order;
        QStringList reverse;
        const bool server = t->Server != nullptr;
        for (const auto& o : t->Order) {
            order << o.Ordered(o.Desc, server);
            reverse << o.Ordered(!o.Desc, server);
        }
        // The row key last, ordered like the index columns before it (it is never missing).
        order << t->RowKey.Column + (server ? QStringLiteral(" NULLS FIRST") : QString());
        reverse << t->RowKey.Column + (server ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC"));
        t->OrderBy = order.join(QStringLiteral(", "));
        t->ReverseOrderBy = reverse.join(QStringLiteral(", "));
        t->OrderValid = true;
    }

    // The conditions: range, master, filter and the row filter.
    QStringList where;
    QVariantList params;
    if (t->RangeActive) {
        // Values beyond the order's fields are ignored, and each side uses as many as it was
        // given. A start of (5) and an end of (5, 9) on the order A;B become A >= 5 and (A, B) <=
        // (5, 9). An empty side gives no condition.
        const int n = int(
            std::min<size_t>(t->Order.size(), size_t(std::max(t->RangeStart.size(), t->RangeEnd.size()))));
        for (const bool start : {true, false}) {
            const QVariantList& values = start ? t->RangeStart : t->RangeEnd;
            const int k = std::min(n, int(values.size()));
            if (k == 0)
                continue;
            QStringList exprs;
            QStringList marks;
            bool anyNull = false;
            for (int i = 0; i < k; ++i) {
                const OrderItem& o = t->Order[size_t(i)];
                exprs << o.Expr();
                marks << QStringLiteral("?");
                QVariant v = FieldList()[size_t(o.FieldIndex)]->Normalize(values[i]);
                anyNull = anyNull || IsNullValue(v);
                params << v;
            }
            // SQL cannot match a missing value with >= or <=, so a single one is asked for with IS
            // NULL. That text has no mark, so the value just added has to go out again or the
            // later ones would be bound one place too far.
            if (k == 1 && anyNull) {
                params.removeLast();
                where << exprs[0] + QStringLiteral(" IS NULL");
                continue;
            }
            const QString lhs =
                k == 1 ? exprs[0]
                       : QStringLiteral("(") + exprs.join(QStringLiteral(", ")) + QStringLiteral(")");
            const QString rhs =
                k == 1 ? marks[0]
                       : QStringLiteral("(") + marks.join(QStringLiteral(", ")) + QStringLiteral(")");
            where << QStringLiteral("%1 %2 %3")
                         .arg(lhs, start ? QStringLiteral(">=") : QStringLiteral("<="), rhs);
        }
    }
    // The master and filter conditions go in brackets, so that an OR inside one of them cannot
    // reach over the conditions joined with AND.
    const TSqlCondition master = MasterCondition();
    if (!master.Where.isEmpty()) {
        where << QStringLiteral("(") + master.Where + QStringLiteral(")");
        params += master.Params;
    }
    const TSqlCondition filter = FilterCondition();
    if (!filter.Where.isEmpty()) {
        where << QStringLiteral("(") + filter.Where + QStringLiteral(")");
        params += filter.Params;
    }
    t->ClientFilter = HasRecordFilter() && t->Server;
    t->Accepted.reset();
    if (HasRecordFilter() && !t->Server) {
        // The filter's number and the row's column values go to an SQL function. As it is part of
        // Where, counts, locates and aggregates on the file engine keep to the row filter without
        // code of their own.
        QStringList args{QString::number(RecordFilterId())};
        for (const auto& c : t->Columns)
            args << Quote(c.Name);
        where << QStringLiteral("zolbek_accept(%1)").arg(args.join(QStringLiteral(", ")));
    }
    t->Where = where.isEmpty() ? t->AllRows() : where.join(QStringLiteral(" AND "));
    t->WhereParams = params;

    // Column defaults, read when a row is inserted.
    QStringList defaults;
    // Runs parallel to the defaults' SELECT. If columns 1 and 4 have the defaults 0 and 'N', the
    // statement is SELECT 0, 'N' and this list is {1, 4}, which tells ReadDefaults where the
    // results go.
    t->DefaultColumns.clear();
    for (size_t i = 0; i < t->Columns.size(); ++i)
        if (t->Columns[i].Default.isValid() && !t->Columns[i].Default.isNull()) {
            defaults << t->Columns[i].Default.toString();
            t->DefaultColumns.push_back(int(i));
        }
    t->DefaultsSql =
        defaults.isEmpty() ? QString() : QStringLiteral("SELECT ") + defaults.join(QStringLiteral(", "));
    // Literal defaults (numbers, texts, NULL) are the same for every row; others (dates of the day,
    // expressions) are evaluated for each new row.
    static const QRegularExpression literal(
        QStringLiteral("^\\(*\\s*(-?[0-9.]+(e-?[0-9]+)?|'([^']|'')*'|NULL)\\s*\\)*$"),
        QRegularExpression::CaseInsensitiveOption);
    // 0, -1.5 and ('N') pass as literals, while CURRENT_DATE does not. One default that fails
    // makes the whole set be read per new row. A table without defaults counts as constant, and
    // its values are then empty without a statement being run.
    t->DefaultsConstant = std::all_of(defaults.begin(), defaults.end(),
                                      [](const QString& d) { return literal.match(d.trimmed()).hasMatch(); });
    t->Defaults.clear();
    if (t->DefaultsConstant)
        t->Defaults = ReadDefaults();
    QString schema, name;
    SplitTableName(SchemaTableName(), schema, name);
    t->Schema = schema.toUtf8();
    if (t->Server)
        t->ServerWriter.Reset(t->Server, t->From, t->ColumnNames(), t->RowKey);
    else
        t->Writer.Reset(t->Handle(), schema, name, t->ColumnNames(), &t->Columns);
    // A row kept from before may not satisfy the new conditions, although it was noted as being in
    // the set.
    t->ForgetKnown();
    DoInvalidate();
}

void TTable::DoCloseSource()
{
    if (t->OpenDb)
        t->OpenDb->UnregisterDataSet(this);
    // The connection may close next: its statements are let go.
    t->Writer.Finalize();
    t->Anchors.clear();
    t->TotalCount = -1;
    t->ForgetAhead();
}

const std::vector<TDataSet::TRow>& TTable::AcceptedRows()
{
    // Reads the complete set on first use, as the server cannot run the filter itself. A row's
    // position is then simply its index in this list, so anchors and counting statements are not
    // needed for it.
    if (!t->Accepted) {
        std::vector<TRow> rows;
        t->ServerRows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                          .arg(t->SelectColumns, t->From, t->Where, t->OrderBy),
                      t->WhereParams, rows);
        std::erase_if(rows, [this](const TRow& row) { return !AcceptRow(row.Values); });
        t->Accepted = std::move(rows);
    }
    return *t->Accepted;
}

void TTable::DoInvalidate()
{
    // Drops what depends on positions or on the set of rows. Known is not touched, since its
    // change count already tells whether it may still be used.
    t->Accepted.reset();
    t->Anchors.clear();
    t->TotalCount = -1;
    t->ForgetAhead();
}

int TTable::DoRowCount()
{
    if (t->ClientFilter)
        return int(AcceptedRows().size());
    if (t->TotalCount < 0) {
        // Without a condition the engine counts the table from its smallest index at once.
        const qint64 n = t->Scalar(
            t->NoCondition() ? QStringLiteral("SELECT COUNT(*) FROM %1").arg(t->From)
                             : QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(t->From, t->Where),
            t->WhereParams);
        t->TotalCount = n < 0 ? 0 : int(n);
    }
    return t->TotalCount;
}

void TTable::DoFetchRows(int from, int count, std::vector<TRow>& out)
{
    // Tries the cheapest source first: the filtered list, rows read ahead, a known row inside the
    // page, one just before it, one just after it, and last an offset. A page may come back
    // shorter than asked, which happens at the end of the rows.
    out.clear();
    if (count <= 0 || from < 0)
        return;
    if (t->ClientFilter) {
        const auto& rows = AcceptedRows();
        for (int i = from; i < from + count && i < int(rows.size()); ++i)
            out.push_back(rows[size_t(i)]);
        return;
    }
    // The rows kept must fill the page or reach the end of the set; otherwise a short page would
    // wrongly look like the end. They are also refused if the database was written to since they
    // were read.
    if (from == t->AheadFrom && (int(t->Ahead.size()) >= count || t->AheadEnd) &&
        t->DatabaseState() == std::pair(t->AheadChanges, t->AheadVersion)) {
        // May be 0 when the walk has already taken the last row. The page is then empty, and there
        // is no row to remember.
        const int n = std::min(count, int(t->Ahead.size()));
        out.assign(std::make_move_iterator(t->Ahead.begin()), std::make_move_iterator(t->Ahead.begin() + n));
        t->Ahead.erase(t->Ahead.begin(), t->Ahead.begin() + n);
        t->AheadFrom += n;
        if (!out.empty()) {
            t->Remember(from, out.front());
            t->Remember(from + n - 1, out.back());
        }
        return;
    }
    // Must be worked out before ForgetAhead, which sets AheadFrom to -1.
    const bool walking = from == t->AheadFrom;
    t->ForgetAhead();
    // With pages of 20 rows the steps of a walk read at least 40, 80, 160 and then 320 rows, where
    // it stays. A jump elsewhere starts again at 1, so a single page does not pay for rows nobody
    // asked for.
    t->AheadFactor = walking ? std::min(t->AheadFactor * 2, TTablePrivate::MaxAheadFactor) : 1;
    // A known row inside the page splits it into a backward and a forward walk from that row.
    auto inside = t->Anchors.lower_bound(from);
    // For a page of rows 100 to 119 with row 110 known, rows 100 to 109 are read backward from it,
    // and rows 110 to 119 forward with the known row included.
    if (inside != t->Anchors.end() && inside->first < from + count) {
        const int pos = inside->first;
        const Key key = inside->second;
        if (pos > from) {
            QVariantList p;
            const QString c = t->KeysetCondition(key, false, false, p);
            t->Fetch(c, p, true, pos - from, 0, out);
            // The anchor says how many rows stand before it inside the page. Finding fewer proves
            // its position outdated, and the others are no better, so all are dropped.
            if (int(out.size()) != pos - from) {
                // The rows changed since the key was seen: read by position instead.
                out.clear();
                t->Anchors.clear();
                t->Fetch({}, {}, false, count, from, out);
                if (!out.empty()) {
                    t->Remember(from, out.front());
                    t->Remember(from + int(out.size()) - 1, out.back());
                }
                return;
            }
        }
        QVariantList p;
        const QString c = t->KeysetCondition(key, true, true, p);
        t->Fetch(c, p, false, from + count - pos, 0, out);
    } else if (auto before = t->Anchors.find(from - 1); before != t->Anchors.end()) {
        QVariantList p;
        const QString c = t->KeysetCondition(before->second, true, false, p);
        // The additional rows offered to Fetch fill up to 16 pages together with the limit, so a
        // statement that had to sort can read that far whatever the present factor is.
        const int limit = count * t->AheadFactor;
        const bool ended =
            t->Fetch(c, p, false, limit, 0, out, count * TTablePrivate::MaxAheadFactor - limit);
        t->KeepAhead(from, count, ended, out);
    } else if (auto after = t->Anchors.find(from + count); after != t->Anchors.end()) {
        // The known row stands right behind the page, so the page is read backward from it and the
        // row itself is left out.
        QVariantList p;
        const QString c = t->KeysetCondition(after->second, false, false, p);
        t->Fetch(c, p, true, count, 0, out);
        // Fewer rows than asked: they are the ones just before the known row.
        from += count - int(out.size());
    } else {
        // Takes the count if it is already known and does not ask for it; with -1 the page is read
        // from the front.
        const int total = t->TotalCount;
        if (total >= 0 && from > total / 2) {
            // Near the end: walk from the end in reverse order.
            int offset = total - (from + count);
            // Of 1000 rows, a page of 20 from 900 skips 80 rows from the end instead of 900 from
            // the front. From 990 the offset would be -10, so the limit becomes 10 and the offset
            // 0. From 1005 the limit falls below zero and nothing is read.
            int limit = count;
            if (offset < 0) {
                limit += offset;
                offset = 0;
            }
            if (limit > 0)
                t->Fetch({}, {}, true, limit, offset, out);
        } else {
            const bool ended =
                t->Fetch({}, {}, false, count, from, out, count * (TTablePrivate::MaxAheadFactor - 1));
            t->KeepAhead(from, count, ended, out);
        }
    }
    if (!out.empty()) {
        // Both ends are remembered, so the page before this one finds an anchor right behind it
        // and the page after finds one right in front.
        t->Remember(from, out.front());
        t->Remember(from + int(out.size()) - 1, out.back());
    }
}

int TTable::DoIndexOfRowId(qint64 rowId)
{
    // Works in two steps: the row's order values are read under the table's conditions, where a
    // row outside the set gives -1, and then the rows before it are counted. That count is the
    // zero-based position.
    if (t->ClientFilter) {
        const auto& rows = AcceptedRows();
        const auto it =
            std::find_if(rows.begin(), rows.end(), [rowId](const TRow& r) { return r.RowId == rowId; });
        return it == rows.end() ? -1 : int(it - rows.begin());
    }
    QStringList cols;
    for (const auto& o : t->Order)
        cols << Quote(o.Column);
    Key key;
    {
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 AND (%5)")
                                .arg(cols.isEmpty() ? QStringLiteral("1") : cols.join(QStringLiteral(", ")),
                                     t->From, t->RowKey.Column, t->RowKey.Mark, t->Where);
        // The row key's mark stands before the table's conditions in this statement, so its value
        // goes first.
        QVariantList params{rowId};
        params += t->WhereParams;
        if (t->Server) {
            bool found = false;
            t->Server->Select(sql, params, [&](const TRowValues& row) {
                found = true;
                for (size_t i = 0; i < t->Order.size(); ++i)
                    key.Values.push_back(row[i]);
            });
            if (!found)
                return -1;
        } else {
            Stmt s(t->Handle(), sql);
            s.Bind(params);
            if (!s.Step())
                return -1;
            for (size_t i = 0; i < t->Order.size(); ++i)
                key.Values.push_back(s.Value(int(i)));
        }
        key.RowId = rowId;
    }
    QVariantList params;
    const int index = int(t->Scalar(t->CountBefore(key, params), params));
    if (index >= 0) {
        if (t->Anchors.size() > 512)
            t->Anchors.clear();
        // Remembering the row here lets the page around it be read from its key, without skipping
        // the rows before it.
        t->Anchors[index] = key;
    }
    return index;
}

// Returns 1 with rowId set, 0 when no row matches, and -1 when SQL cannot answer and the caller
// has to search another way.
int TTable::DoFindRowId(const QStringList& fields, const QVariantList& values, TLocateOptions options,
                        qint64& rowId)
{
    if (t->ClientFilter)
        return -1;
    const bool ci = (options & loCaseInsensitive) != 0;
    const bool partial = (options & loPartialKey) != 0;
    QStringList conds;
    QVariantList params = t->WhereParams;
    for (int i = 0; i < fields.size(); ++i) {
        TField* f = FieldByName(fields[i]);
        // A field that is not a data field has no column to compare with, so the whole search is
        // passed back.
        if (f->FieldKind() != fkData)
            return -1;
        const QString col = Quote(f->FieldName());
        const QVariant& v = values[i];
        const bool text = f->DataType() == ftString || f->DataType() == ftMemo;
        if (IsNullValue(v)) {
            conds << col + QStringLiteral(" IS NULL");
        } else if (text && partial) {
            const QString s = v.toString();
            // For "Mar" this compares the first 3 characters of the column with the text. Unlike a
            // LIKE pattern, it gives % and _ in the text no special meaning.
            conds << QStringLiteral("substr(%1, 1, ?) = ?%2")
                         .arg(col, ci ? QStringLiteral(" COLLATE NOCASE") : QString());
            params << qint64(s.size()) << s;
        } else if (text) {
            conds << col + (ci ? QStringLiteral(" = ? COLLATE NOCASE") : QStringLiteral(" = ?"));
            params << v.toString();
            // An exact match is also a case-blind one: said so, the engine finds it through a
            // case-blind order's index instead of walking the index and reading every row.
            if (!ci && t->CaseBlindOrderField(f->FieldName())) {
                conds << col + QStringLiteral(" = ? COLLATE NOCASE");
                params << v.toString();
            }
        } else {
            const QVariant n = f->Normalize(v);
            conds << col + (IsNullValue(n) ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?"));
            if (!IsNullValue(n))
                params << n;
        }
    }
    // The whole row is read at once: the cursor goes to it without reading it again.
    t->ForgetKnown();
    // Several rows may match. The table's own ORDER BY with LIMIT 1 picks the one that comes first
    // as the user sees the rows.
    const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND %4 ORDER BY %5 LIMIT 1")
            .arg(t->SelectColumns, t->From, t->Where, conds.join(QStringLiteral(" AND ")), t->OrderBy);
    TRow found;
    if (!t->FirstRow(sql, params, found))
        return 0;
    rowId = found.RowId;
    // The statement included the table's conditions, so the row is known to be in the set.
    t->SetKnown(std::move(found), true);
    return 1;
}

int TTable::DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options)
{
    qint64 rowId = 0;
    const int found = DoFindRowId(fields, values, options, rowId);
    // This way of locating returns a position and no row, so the row just kept is let go. A
    // negative answer goes to the base class's search, and "none found" changes from 0 to -1, the
    // mark for "no position".
    t->ForgetKnown();
    if (found < 0)
        return TDataSet::DoLocate(fields, values, options);
    return found == 0 ? -1 : DoIndexOfRowId(rowId);
}

// Returns 1 when the row is in the set, 0 when it is not, and -1 when the filter runs here and the
// base class must find the row itself.
int TTable::DoAnchorRow(qint64 rowId, int position, TRow* row)
{
    if (t->ClientFilter)
        return -1;
    TRow known = std::move(t->Known);
    // The kept row must be the one asked for, known to be in the set, and read since the last
    // change on this connection. If one of these fails it is read again under the table's
    // conditions. A row key of 0 does not count as known.
    const bool usable =
        known.RowId == rowId && rowId != 0 && t->KnownInSet && t->KnownChanges == t->TotalChanges();
    t->ForgetKnown();
    // The row the last locate or write read is taken as it is while nothing has written since.
    TRow found;
    if (usable) {
        found = std::move(known);
    } else {
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4 AND (%5)")
                                .arg(t->SelectColumns, t->From, t->RowKey.Column, t->RowKey.Mark, t->Where);
        QVariantList params{rowId};
        params += t->WhereParams;
        if (!t->FirstRow(sql, params, found))
            return 0;
    }
    // The caller fixes the row's position, and the older anchors may not agree with it, for
    // example after an insert before them. So this row becomes the one anchor that later pages
    // start from. With a negative position nothing is noted.
    if (position >= 0) {
        t->ForgetAhead();
        t->Anchors.clear();
        t->Anchors[position] = t->KeyOf(found);
    }
    if (row)
        *row = std::move(found);
    return 1;
}

void TTable::DoShiftPositions(int delta)
{
    // With a delta of -1, anchors at 10 and 20 move to 9 and 19. The keys of a map cannot be
    // changed in place, hence the new one. Rows read ahead stay valid and just begin elsewhere.
    std::map<int, Key> shifted;
    for (auto& [pos, key] : t->Anchors)
        shifted.emplace(pos + delta, std::move(key));
    t->Anchors = std::move(shifted);
    if (t->AheadFrom >= 0)
        t->AheadFrom += delta;
}

QStringList TTablePrivate::ColumnNames() const
{
    QStringList names;
    for (const auto& c : Columns)
        names << c.Name;
    return names;
}

qint64 TTable::DoInsertRow(TRowValues& values)
{
    if (t->ReadOnly)
        RaiseReadOnly(Name());
    // Done before the write, so that a failed insert leaves no older row behind as known.
    t->ForgetKnown();
    TRow written;
    written.RowId = t->Server ? t->ServerWriter.Insert(values) : t->Writer.Insert(t->Handle(), values);
    // Copied after the write, so whatever the writer has filled into values is part of the kept
    // row.
    written.Values = values;
    t->SetKnown(std::move(written), t->NoCondition());
    return t->Known.RowId;
}

void TTable::DoUpdateRow(qint64& rowId, const TRowValues&, TRowValues& values,
                         const std::vector<bool>& changed)
{
    if (t->ReadOnly)
        RaiseReadOnly(Name());
    t->ForgetKnown();
    // The server's writer returns the row's key as it is after the update. It goes back through
    // rowId, and the caller must use it from then on.
    if (t->Server)
        rowId = t->ServerWriter.Update(rowId, values, changed, Name());
    else
        t->Writer.Update(t->Handle(), rowId, values, changed, Name());
    TRow written;
    written.RowId = rowId;
    written.Values = values;
    t->SetKnown(std::move(written), t->NoCondition());
}

void TTable::DoDeleteRow(qint64 rowId)
{
    if (t->ReadOnly)
        RaiseReadOnly(Name());
    t->ForgetKnown();
    if (t->Server)
        t->ServerWriter.Delete(rowId, Name());
    else
        t->Writer.Delete(t->Handle(), rowId, Name());
}

std::vector<QVariant> TTable::DoDefaultValues()
{
    return t->DefaultsConstant ? t->Defaults : ReadDefaults();
}

std::vector<QVariant> TTable::ReadDefaults()
{
    // One entry per column, left invalid where there is no default. The results of the SELECT are
    // spread over it through DefaultColumns.
    std::vector<QVariant> values(t->Columns.size());
    if (t->DefaultsSql.isEmpty())
        return values;
    if (t->Server) {
        t->Server->Select(t->DefaultsSql, {}, [&](const TRowValues& row) {
            for (size_t i = 0; i < t->DefaultColumns.size(); ++i)
                values[size_t(t->DefaultColumns[i])] = row[i];
        });
        return values;
    }
    Stmt s(t->Handle(), t->DefaultsSql);
    if (s.Step())
        for (size_t i = 0; i < t->DefaultColumns.size(); ++i)
            values[size_t(t->DefaultColumns[i])] = s.Value(int(i));
    return values;
}

// False means that the sums cannot be had by SQL and must be formed in another way. The row
// exceptRowId is left out of the figures.
bool TTable::DoAggregate(int fieldIndex, qint64 exceptRowId, TFieldAggregate& result)
{
    if (fieldIndex < 0 || size_t(fieldIndex) >= t->Columns.size() || t->ClientFilter)
        return false;
    const QString c = Quote(t->Columns[size_t(fieldIndex)].Name);
    if (t->Server) {
        // The server sums and compares numbers only.
        if (!IsNumericType(t->Columns[size_t(fieldIndex)].DataType))
            return false;
        QVariantList params = t->WhereParams;
        params << exceptRowId;
        bool read = false;
        t->Server->Select(
            QStringLiteral("SELECT COUNT(%1), COUNT(%1), COALESCE(SUM(%1), 0), MIN(%1), MAX(%1) "
                           "FROM %2 WHERE (%3) AND %4 <> %5")
                .arg(c, t->From, t->Where, t->RowKey.Column, t->RowKey.Mark),
            params, [&](const TRowValues& row) {
                read = true;
                result.Count = row.Integer(0);
                result.Filled = row.Integer(1);
                result.Sum = row.Float(2);
                result.Min = row.Float(3);
                result.Max = row.Float(4);
            });
        return read;
    }
    // Count takes the values that are not NULL, and Filled leaves out empty texts too: 'a', '' and
    // NULL give 2 and 1. TOTAL gives 0.0 where there are no values, while SUM would give NULL; the
    // server statement reaches the same with COALESCE.
    Stmt s(t->Handle(), QStringLiteral("SELECT COUNT(%1), COUNT(NULLIF(%1, '')), TOTAL(%1), MIN(%1), MAX(%1) "
                                       "FROM %2 WHERE (%3) AND rowid <> ?")
                            .arg(c, t->From, t->Where));
    QVariantList params = t->WhereParams;
    params << exceptRowId;
    s.Bind(params);
    if (!s.Step())
        return false;
    result.Count = sqlite3_column_int64(s.Get(), 0);
    result.Filled = sqlite3_column_int64(s.Get(), 1);
    result.Sum = sqlite3_column_double(s.Get(), 2);
    result.Min = sqlite3_column_double(s.Get(), 3);
    result.Max = sqlite3_column_double(s.Get(), 4);
    return true;
}

QStringList TTable::DetailFieldNames() const
{
    // A table ordered by its row key alone has no index fields. The detail fields are then taken
    // to have the same names as the master fields.
    QStringList names = IndexFields();
    if (names.isEmpty())
        for (const QString& part : MasterFields().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            names << part.trimmed();
    return names;
}

void TTable::MasterChanged()
{
    TDataSet::MasterChanged();
}

void TTable::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    CheckBrowseMode();
    // The values belong to the leading fields of the order, and the two lists may differ in
    // length. DoOpenSource turns them into conditions.
    t->RangeStart = startValues;
    t->RangeEnd = endValues;
    t->RangeActive = true;
    ReapplySource();
}

void TTable::SetRangeStart()
{
    // The key has one place per table column, not per order field, since it is filled by field.
    // The calls go SetRangeStart, the start values, SetRangeEnd, the end values, then ApplyRange,
    // which ends the key state.
    t->KeyStart.Values.Reset(t->Columns.size());
    SetKeyState(&t->KeyStart);
}

void TTable::SetRangeEnd()
{
    t->KeyEnd.Values.Reset(t->Columns.size());
    SetKeyState(&t->KeyEnd);
}

void TTable::ApplyRange()
{
    SetKeyState(nullptr);
    // The range covers the leading order fields that were given a value.
    auto leading = [this](const TRow& key) {
        // Stops at the first order field without a value: with the order A;B;C and values for A
        // and C, just A is used. A key without a value for the first field gives an empty list,
        // which leaves that side of the range open.
        QVariantList values;
        for (const auto& o : t->Order) {
            if (key.Values.IsNull(size_t(o.FieldIndex)))
                break;
            values << key.Values[size_t(o.FieldIndex)];
        }
        return values;
    };
    t->RangeStart = leading(t->KeyStart);
    t->RangeEnd = leading(t->KeyEnd);
    t->RangeActive = true;
    ReapplySource();
}

void TTable::CancelRange()
{
    if (!t->RangeActive)
        return;
    t->RangeActive = false;
    t->RangeStart.clear();
    t->RangeEnd.clear();
    ReapplySource();
}

bool TTable::FindKey(const QVariantList& keyValues)
{
    const QStringList fields = IndexFields();
    if (keyValues.isEmpty() || keyValues.size() > fields.size())
        throw EDatabaseError(
            QStringLiteral("%1: FindKey needs at most one value per index field").arg(Name()));
    // The values go with the leading index fields one by one, so fewer values than fields search
    // by the first part of the key.
    return Locate(fields.mid(0, keyValues.size()).join(QLatin1Char(';')), QVariant(keyValues));
}

bool TTable::Exists()
{
    TDatabase* db = t->Db ? t->Db.data() : DefaultDatabase();
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    return db->TableExists(SchemaTableName());
}

void TTable::CreateTable(const TTableDef& definition)
{
    TDatabase* db = t->Db ? t->Db.data() : DefaultDatabase();
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    if (t->TableName.isEmpty())
        t->TableName = definition.Name;
    QString schema, name;
    SplitTableName(SchemaTableName(), schema, name);
    // The caller's definition stays unchanged. The copy carries the bare table name, and the
    // schema is handed over separately, for memory tables alone.
    TTableDef def = definition;
    def.Name = name;
    CreateTableFromDef(*db, def, schema == QLatin1String("memory") ? schema : QString());
}

void TTable::EmptyTable()
{
    TDatabase* db = Active() ? t->OpenDb.data() : (t->Db ? t->Db.data() : DefaultDatabase());
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    // A row being edited has no place in a table that is about to be emptied, so the edit is
    // dropped first. The DELETE itself takes no notice of range, master or filter: all rows go.
    if (Active())
        Cancel();
    if (db->IsServer()) {
        db->Execute(QStringLiteral("DELETE FROM %1").arg(QualifiedTableName()));
    } else {
        TDatabase::CheckWriteForTests();
        Stmt s(static_cast<sqlite3*>(db->Handle()),
               QStringLiteral("DELETE FROM %1").arg(QualifiedTableName()));
        s.Run();
    }
    ReapplySource();
}

void TTable::DeleteTable()
{
    // Closing first lets go of the table's prepared statements; the file engine refuses to drop a
    // table while a statement is still reading it. A table that does not exist is no error.
    Close();
    TDatabase* db = t->Db ? t->Db.data() : DefaultDatabase();
    if (!db || !db->Connected())
        throw EDatabaseError(QStringLiteral("%1: Database is not connected").arg(Name()));
    db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QualifiedTableName()));
}

bool TTable::ReadOnly() const
{
    return t->ReadOnly;
}

void TTable::SetReadOnly(bool value)
{
    // Read again at each insert, update and delete, so a change takes effect at once on an open
    // table.
    t->ReadOnly = value;
}

bool TTable::Exclusive() const
{
    return t->Exclusive;
}

void TTable::SetExclusive(bool value)
{
    t->Exclusive = value;
}

bool TTable::CanModify() const
{
    return !t->ReadOnly;
}
