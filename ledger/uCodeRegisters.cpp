/*
 * Writes one row of a code table in a transaction, with the caller's check run under the table's
 * write claim. WriteCodeRow claims, checks, cuts texts to their columns, writes and commits, in
 * that order. CodeRegisterCodeTaken is the uniqueness query such a check can use.
 */
#include "ledger/uCodeRegisters.h"

#include "app/uCompanySchema.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

QString FitToColumn(QAnyStringView table, QAnyStringView column, const QString& text)
{
    const TTableDef* def = FindCompanyTable(table.toString());
    // Text passes unchanged when the schema does not know the table or column, or when the column
    // is no string with a size.
    const TFieldDef* field = def ? def->FindField(column.toString()) : nullptr;
    if (!field || field->DataType != ftString || field->Size <= 0)
        return text;
    return text.left(field->Size);
}

bool CodeRegisterCodeTaken(TDatabase& db, const char* table, const QString& code, int id)
{
    // The row's own id is left out, so saving an unchanged code is no clash. The table name goes
    // into the SQL text and must be a program constant.
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE CODE = ? AND ID <> ?)")
                           .arg(QLatin1String(table)),
                       {code, id})
        .toBool();
}

int WriteCodeRow(TDatabase& db, const TCodeRowWrite& row, const std::function<QString()>& check)
{
    const QString table = QLatin1String(row.Table);
    TTransaction unit(db);
    // The claim comes before the check: otherwise another workstation could store the same code
    // between the check and the write.
    db.ClaimWrites(table);
    const QString refusal = check();
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    QVariantList values = row.Values;
    for (int i = 0; i < values.size() && i < row.Columns.size(); ++i)
        if (values[i].typeId() == QMetaType::QString)
            values[i] = FitToColumn(row.Table, row.Columns[i], values[i].toString());
    int id = row.Id;
    if (id == 0) {
        const QStringList marks(row.Columns.size(), QStringLiteral("?"));
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table, row.Columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   values);
        id = int(db.LastInsertId());
    } else {
        // The id goes last because the key's placeholder follows those of the columns: "CODE = ?,
        // NAME = ? WHERE ID = ?". No row updated means that the edited row is gone.
        values << id;
        if (db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                           .arg(table, row.Columns.join(QStringLiteral(" = ?, ")), QLatin1String(row.Key)),
                       values) == 0)
            throw EDatabaseError(QLatin1String(row.DeletedText));
    }
    unit.Commit();
    return id;
}
