/*
 * Writes one row of a code table in a transaction and holds the shared rules for text sizes and
 * for when two codes are equal. WriteCodeRow measures the texts before it opens the transaction,
 * then takes the write claims, runs the caller's check and only then inserts or updates. CodeTaken
 * and FindCode rest on one scan that folds both sides with CodeKey; a uniqueness test belongs
 * inside the check, where the claims are already held.
 */
#include "app/uCodeRegisters.h"

#include "app/uCompanySchema.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uStrings.h"

int ColumnSize(QAnyStringView table, QAnyStringView column)
{
    const TTableDef* def = FindCompanyTable(table.toString());
    const TFieldDef* field = def ? def->FindField(column.toString()) : nullptr;
    // An unknown table or column gives 0 just as a numeric one does, and CheckColumnText takes 0
    // as no limit, so the names must match the schema for a size to be enforced.
    if (!field || field->DataType != ftString || field->Size <= 0)
        return 0;
    return field->Size;
}

QString CheckColumnText(QAnyStringView table, QAnyStringView column, const QString& caption,
                        const QString& text)
{
    // Tested before the size, so that it also holds for columns without one.
    if (text.contains(QChar(0)))
        return QString::fromLatin1(ColumnNulText).arg(caption);
    const int size = ColumnSize(table, column);
    // A column's length counts characters; one outside the basic plane is two units of a QString.
    if (size == 0 || CharacterCount(text) <= size)
        return {};
    return QString::fromLatin1(ColumnTooLongText).arg(caption).arg(size);
}

QString CodeKey(const QString& code)
{
    qsizetype end = code.size();
    // Only blanks at the end go: "ab " gives "AB", " ab" keeps its leading blank and stays another
    // code, and a text of blanks gives an empty key.
    while (end > 0 && code.at(end - 1) == QLatin1Char(' '))
        --end;
    return code.left(end).toUpper();
}

namespace {

// The rows of the table whose code is the code, lowest key first. The codes are compared here, not
// by the engine, so that both engines fold the case of every letter alike.
QList<int> CodeRegistersMatches(TDatabase& db, const char* table, const char* key, const QString& code,
                                const QString& where, const QVariantList& values)
{
    const QString sql = QStringLiteral("SELECT %1, CODE FROM %2%3 ORDER BY %1")
                            .arg(QLatin1String(key), QLatin1String(table),
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    const QString wanted = CodeKey(code);
    QList<int> found;
    for (const QVariantList& r : db.ExecuteRows(sql, values))
        if (CodeKey(r[1].toString()) == wanted)
            found << r[0].toInt();
    return found;
}

} // namespace

bool CodeTaken(TDatabase& db, const char* table, const char* key, const QString& code, int id,
               const QString& where, const QVariantList& values)
{
    // Skipping id lets an edited row keep its own code; with id 0 a match under any other key
    // counts as taken.
    for (const int found : CodeRegistersMatches(db, table, key, code, where, values))
        if (found != id)
            return true;
    return false;
}

int FindCode(TDatabase& db, const char* table, const char* key, const QString& code, const QString& where,
             const QVariantList& values)
{
    const QList<int> found = CodeRegistersMatches(db, table, key, code, where, values);
    return found.isEmpty() ? 0 : found.front();
}

bool CodeRegisterCodeTaken(TDatabase& db, const char* table, const QString& code, int id)
{
    return CodeTaken(db, table, "ID", code, id);
}

int WriteCodeRow(TDatabase& db, const TCodeRowWrite& row, const std::function<QString()>& check)
{
    for (int i = 0; i < row.Values.size() && i < row.Columns.size(); ++i) {
        if (row.Values[i].typeId() != QMetaType::QString)
            continue;
        QString caption = row.Captions.value(i);
        if (caption.isEmpty())
            caption = row.Columns[i].left(1).toUpper() + row.Columns[i].mid(1).toLower();
        const QString refusal = CheckColumnText(row.Table, row.Columns[i], caption, row.Values[i].toString());
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    const QString table = QLatin1String(row.Table);
    TTransaction unit(db);
    // A check that reads rows of other tables needs those tables' claims here, since the claim on
    // the row's own table does not name them.
    for (const QString& claim : row.ClaimsFirst)
        db.ClaimWrites(claim);
    db.ClaimWrites(table);
    const QString refusal = check();
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    QVariantList values = row.Values;
    int id = row.Id;
    if (id == 0) {
        const QStringList marks(row.Columns.size(), QStringLiteral("?"));
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, row.Columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
        id = int(db.LastInsertId());
    } else {
        // The key is bound last, to match the final mark: columns CODE and NAME with key ID give
        // "SET CODE = ?, NAME = ? WHERE ID = ?".
        values << id;
        // A count of 0 is taken to mean that the edited row is gone; the throw comes before
        // Commit.
        if (db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                           .arg(table, row.Columns.join(QStringLiteral(" = ?, ")), QLatin1String(row.Key)),
                       values) == 0)
            throw EDatabaseError(QLatin1String(row.DeletedText));
    }
    unit.Commit();
    return id;
}
