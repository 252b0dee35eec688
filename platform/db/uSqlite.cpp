/*
 * Writes single rows of a table by rowid and, for inserts and updates, replaces the caller's
 * values with the row as the engine stored it. RowWriter::Reset must come first: it sets the
 * table, the columns' storage rules and whether triggers stand in the way of taking the row from
 * the write itself. Insert and Update choose a prepared statement by the set of columns written,
 * bind the values and run it. The stored row then comes from RETURNING, from StoredRow's
 * calculation or from a SELECT in ReadBack. Delete goes through a Stmt of its own.
 */
#include "platform/db/uSqlite.h"

#include <algorithm>
#include <cmath>

namespace dbinternal {

bool IsIntegerVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// A bool counts as a number here, though IsIntegerVariant leaves it out.
bool IsNumericVariant(const QVariant& v)
{
    return IsIntegerVariant(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ||
           v.typeId() == QMetaType::Bool;
}

void RaiseReadOnly(const QString& owner)
{
    throw EDatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(owner));
}

void RaiseRowGone(const QString& owner)
{
    throw EDatabaseError(QStringLiteral("%1: Record has been changed or deleted by another user").arg(owner));
}

namespace {

// Resets a write statement and lets go of its bound values when the write is done.
struct ResetAfterWrite {
    sqlite3_stmt* Handle;
    // Runs on an exception as well. The values are bound without a copy, so a statement kept for
    // the next row must not go on pointing into this row's memory.
    ~ResetAfterWrite()
    {
        sqlite3_reset(Handle);
        sqlite3_clear_bindings(Handle);
    }
};

// One step of a write statement: true while it gives back a row; raises on an error.
bool StepWrite(sqlite3* db, sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // rc is already taken, so the reset does not lose the error; the statement's text stays
    // readable until it is finalized.
    sqlite3_reset(stmt);
    RaiseEngineError(db, rc, QString::fromUtf8(sqlite3_sql(stmt)));
}

// Whether the engine might take a text for a number when it is stored in a column of numeric
// affinity: optional spaces, a sign, digits with an optional point, an optional exponent, spaces.
// Unsure cases answer yes (the row is then read back).
bool MayBeNumber(const char* p, qsizetype n)
{
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    qsizetype i = 0;
    while (i < n && space(p[i]))
        ++i;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    int digits = 0;
    for (; i < n && digit(p[i]); ++i)
        ++digits;
    if (i < n && p[i] == '.')
        for (++i; i < n && digit(p[i]); ++i)
            ++digits;
    // One digit on either side of the point is enough: "5." and ".5" go on, while "", "-" and "."
    // are no numbers.
    if (digits == 0)
        return false;
    // The exponent is not checked: "1e" answers yes too, which costs no more than reading the row
    // back.
    if (i < n && (p[i] == 'e' || p[i] == 'E'))
        return true;
    while (i < n && space(p[i]))
        ++i;
    // Anything left over rules a number out: " 12.50 " ends at n, "12a" stops at the a.
    return i == n;
}

// Doubles whose every whole value up to this size is exact.
constexpr double ExactWholeLimit = 9007199254740992.0; // 2^53

} // namespace

// Changes values in place, column by column, as the column's affinity would on storing. When it
// gives up midway, some values may already be converted; Insert then calls ReadBack, which
// replaces the whole row.
bool RowWriter::StoredRow(qint64 rowId, TRowValues& values) const
{
    if (values.size() != FRules.size())
        return false;
    for (size_t i = 0; i < FRules.size(); ++i) {
        const ColumnRule& rule = FRules[i];
        if (rule.RowKey) {
            // An INTEGER PRIMARY KEY is the rowid under another name, so a key left null gets the
            // number the engine assigned.
            values.SetInteger(i, rowId);
            continue;
        }
        switch (values.Kind(i)) {
        case TRowValues::vkNull:
            // Insert leaves nulls out, so the column took its default, and that value is not
            // worked out here.
            if (rule.HasDefault)
                return false;
            break;
        case TRowValues::vkBlob:
            break;
        case TRowValues::vkText:
            // A numeric column turns the text "12" into the number 12, so such a text cannot be
            // kept as given. Text and Blob columns store a text unchanged.
            if (rule.Kind != Affinity::Text && rule.Kind != Affinity::Blob &&
                MayBeNumber(values.Bytes(i), values.ByteSize(i)))
                return false;
            break;
        case TRowValues::vkInteger: {
            // A text column stores the number 5 as the text "5", so the row has to be read back.
            if (rule.Kind == Affinity::Text)
                return false;
            if (rule.Kind == Affinity::Real) {
                const qint64 n = values.Integer(i);
                // Past 2^53 a whole number may have no exact double: 9007199254740993 has none.
                if (n > qint64(ExactWholeLimit) || n < -qint64(ExactWholeLimit))
                    return false;
                values.SetFloat(i, double(n));
            }
            break;
        }
        case TRowValues::vkFloat: {
            const double x = values.Float(i);
            // The engine stores NaN as NULL, and a text column stores a float in its text form;
            // both are left to the read-back.
            if (rule.Kind == Affinity::Text || !std::isfinite(x))
                return false;
            // Integer and numeric columns store 3.0 as the integer 3, while 3.5 stays a float. The
            // size limit also keeps the cast to qint64 in range.
            if ((rule.Kind == Affinity::Integer || rule.Kind == Affinity::Numeric) && x == std::trunc(x)) {
                if (std::fabs(x) >= ExactWholeLimit)
                    return false;
                values.SetInteger(i, qint64(x));
            }
            break;
        }
        }
    }
    return true;
}

void RowWriter::Reset(sqlite3* db, const QString& schema, const QString& name, const QStringList& columns,
                      const std::vector<TColumnInfo>* info)
{
    // Must come before the maps are cleared: they hold the only pointers to the prepared
    // statements, which would otherwise leak.
    Finalize();
    FInsert.clear();
    FUpdate.clear();
    FRules.clear();
    // Without exactly one description per column FRules stays empty, and Insert does not try to
    // work the row out.
    if (info && info->size() == size_t(columns.size())) {
        int keys = 0;
        for (const auto& c : *info)
            keys += c.PrimaryKey ? 1 : 0;
        for (const auto& c : *info) {
            // The engine's rules for a declared type's affinity, in their order.
            const QString t = c.DeclaredType.toUpper();
            ColumnRule rule;
            // The first hit wins: BIGINT is Integer, VARCHAR(20) is Text, and DECIMAL(10,2)
            // matches none of the words and ends as Numeric.
            if (t.contains(QLatin1String("INT")))
                rule.Kind = Affinity::Integer;
            else if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) ||
                     t.contains(QLatin1String("TEXT")))
                rule.Kind = Affinity::Text;
            else if (t.contains(QLatin1String("BLOB")) || t.trimmed().isEmpty())
                rule.Kind = Affinity::Blob;
            else if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
                     t.contains(QLatin1String("DOUB")))
                rule.Kind = Affinity::Real;
            else
                rule.Kind = Affinity::Numeric;
            // Only a single key column declared exactly INTEGER stands for the rowid; an INT or
            // BIGINT key, or one of several key columns, is stored as a column of its own.
            rule.RowKey = keys == 1 && c.PrimaryKey && t.trimmed() == QLatin1String("INTEGER");
            rule.HasDefault = c.Default.isValid() && !c.Default.isNull();
            FRules.push_back(rule);
        }
    }
    FDb = db;
    FTable = QualifiedName(schema == QLatin1String("memory") ? QStringLiteral("memory.") + name : name);
    FColumns = columns;
    QStringList quoted;
    for (const auto& c : columns)
        quoted << Quote(c);
    FColumnList = quoted.join(QStringLiteral(", "));
    // A trigger may change the row after the write (or skip it): then the row is read again.
    Stmt s(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM %1.sqlite_master WHERE type = 'trigger' AND "
                              "tbl_name = ?1 COLLATE NOCASE) + (SELECT COUNT(*) FROM temp.sqlite_master "
                              "WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE)")
                   .arg(Quote(schema)));
    // Triggers in temp are counted too, as they may watch a table of another schema. The count is
    // taken only here, so a trigger added or dropped later needs another Reset.
    s.Bind(1, name);
    FReturning = s.Step() && sqlite3_column_int64(s.Get(), 0) == 0;
}

// Follows the column order in which the statement's marks were written. With FKey true, false,
// true, value 0 goes to mark 1, value 2 to mark 2, and 2 is returned; Update puts the rowid at the
// next mark.
int RowWriter::BindWritten(sqlite3_stmt* stmt, const TRowValues& values) const
{
    int mark = 0;
    for (size_t i = 0; i < FKey.size(); ++i)
        if (FKey[i])
            BindRowValue(stmt, ++mark, values, i);
    return mark;
}

// Keeps the SQL texts and only drops the handles, so Statement can prepare them again on the next
// write. A second call does nothing, as finalizing a null handle has no effect.
void RowWriter::Finalize()
{
    for (auto* statements : {&FInsert, &FUpdate})
        for (auto& [key, p] : *statements) {
            sqlite3_finalize(p.Handle);
            p.Handle = nullptr;
        }
}

sqlite3_stmt* RowWriter::Statement(sqlite3* db, Prepared& p)
{
    FinishPendingReads();
    // A prepared statement belongs to the connection that made it, so a change of connection drops
    // them all.
    if (db != FDb) {
        Finalize();
        FDb = db;
    }
    if (!p.Handle) {
        const QByteArray utf8 = p.Sql.toUtf8();
        const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                          &p.Handle, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(p.Handle);
            p.Handle = nullptr;
            RaiseEngineError(db, rc, p.Sql);
        }
    }
    return p.Handle;
}

// Column 0 is the rowid, so the row's values start at 1. When no such row exists, values stay as
// they were and nothing is raised.
void RowWriter::ReadBack(sqlite3* db, qint64 rowId, TRowValues& values) const
{
    Stmt s(db, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?").arg(FColumnList, FTable));
    s.Bind(1, rowId);
    if (s.Step())
        values = ReadRowValues(s.Get(), 1, int(FColumns.size()));
}

qint64 RowWriter::Insert(sqlite3* db, TRowValues& values)
{
    const int n = int(std::min<size_t>(size_t(FColumns.size()), values.size()));
    // There are three ways to the stored row: with no triggers and known rules it is worked out,
    // with no triggers but no rules it comes from RETURNING, and with triggers it is read by a
    // SELECT.
    const bool workOut = FReturning && !FRules.empty();
    const bool returning = FReturning && !workOut;
    FKey.assign(size_t(n), false);
    // Nulls are left out so that the row key and the defaults are filled in by the engine. The
    // pattern of nulls is also the key under which the statement is kept.
    for (int i = 0; i < n; ++i)
        FKey[size_t(i)] = !values.IsNull(size_t(i));
    auto it = FInsert.find(FKey);
    if (it == FInsert.end()) {
        QStringList cols;
        QStringList marks;
        for (int i = 0; i < n; ++i)
            if (FKey[size_t(i)]) {
                cols << Quote(FColumns[i]);
                marks << QStringLiteral("?");
            }
        // A row of nulls only names no column, and SQL has no INSERT with an empty column list.
        QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(FTable)
                                     : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(FTable, cols.join(QStringLiteral(", ")),
                                                marks.join(QStringLiteral(", ")));
        if (returning)
            sql += QStringLiteral(" RETURNING rowid, ") + FColumnList;
        it = FInsert.emplace(FKey, Prepared{sql, nullptr}).first;
    }
    sqlite3_stmt* s = Statement(db, it->second);
    qint64 rowId = 0;
    TRowValues stored;
    {
        const ResetAfterWrite done{s};
        BindWritten(s, values);
        if (returning && StepWrite(db, s)) {
            rowId = sqlite3_column_int64(s, 0);
            stored = ReadRowValues(s, 1, int(FColumns.size()));
        }
        // Steps on until the engine reports the end, so that the write is complete and a late
        // error is raised.
        while (StepWrite(db, s)) {
        }
        // Asked for before ReadBack or any other statement can run on the connection.
        if (!returning)
            rowId = sqlite3_last_insert_rowid(db);
    }
    // The values were bound as they are: replaced only once the statement let go of them.
    if (returning) {
        if (!stored.empty())
            values = std::move(stored);
    } else if (!workOut || !StoredRow(rowId, values)) {
        ReadBack(db, rowId, values);
    }
    return rowId;
}

// Here the changed flags choose the columns, so a changed value that is null is written as NULL,
// unlike in Insert.
void RowWriter::Update(sqlite3* db, qint64 rowId, TRowValues& values, const std::vector<bool>& changed,
                       const QString& owner)
{
    const int n = int(std::min({size_t(FColumns.size()), values.size(), changed.size()}));
    FKey.assign(changed.begin(), changed.begin() + n);
    // With nothing changed the SET list would be empty, so the row is only read afresh.
    if (std::find(FKey.begin(), FKey.end(), true) == FKey.end()) {
        ReadBack(db, rowId, values);
        return;
    }
    auto it = FUpdate.find(FKey);
    if (it == FUpdate.end()) {
        QStringList sets;
        for (int i = 0; i < n; ++i)
            if (FKey[size_t(i)])
                sets << Quote(FColumns[i]) + QStringLiteral(" = ?");
        QString sql =
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(FTable, sets.join(QStringLiteral(", ")));
        if (FReturning)
            sql += QStringLiteral(" RETURNING rowid, ") + FColumnList;
        it = FUpdate.emplace(FKey, Prepared{sql, nullptr}).first;
    }
    sqlite3_stmt* s = Statement(db, it->second);
    bool found = false;
    TRowValues stored;
    {
        const ResetAfterWrite done{s};
        int mark = BindWritten(s, values);
        // The rowid takes the mark after the last changed column: mark 3 when two columns are
        // written.
        if (sqlite3_bind_int64(s, ++mark, rowId) != SQLITE_OK)
            RaiseEngineError(db, sqlite3_errcode(db), QString::fromUtf8(sqlite3_sql(s)));
        if (FReturning && StepWrite(db, s)) {
            found = true;
            stored = ReadRowValues(s, 1, int(FColumns.size()));
        }
        while (StepWrite(db, s)) {
        }
        // Counts only rows the UPDATE itself touched, not those changed by its triggers.
        if (!FReturning)
            found = sqlite3_changes(db) > 0;
    }
    // Raised after the block above has closed, so the kept statement is already reset and values
    // are still the caller's own.
    if (!found)
        RaiseRowGone(owner);
    if (FReturning)
        values = std::move(stored);
    else
        ReadBack(db, rowId, values);
}

void RowWriter::Delete(sqlite3* db, qint64 rowId, const QString& owner)
{
    Stmt s(db, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(FTable));
    s.Bind(1, rowId);
    s.Run();
    // The count belongs to the latest write on the connection, so it must be read right after Run.
    if (sqlite3_changes(db) == 0)
        RaiseRowGone(owner);
}

} // namespace dbinternal
