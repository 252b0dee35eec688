#include "ledger/uCodeRegisters.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

bool CodeRegisterCodeTaken(TDatabase& db, const char* table, const QString& code, int id)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE CODE = ? AND ID <> ?)")
                           .arg(QLatin1String(table)),
                       {code, id})
        .toBool();
}

int SaveCodeRegisterRow(TDatabase& db, const char* table, int id, const QStringList& columns,
                        const QVariantList& values, const std::function<QString()>& check,
                        const char* goneText)
{
    const QString name = QLatin1String(table);
    TTransaction unit(db);
    // Claims the write lock before the checks read.
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE 0").arg(name));
    if (const QString refusal = check ? check() : QString(); !refusal.isEmpty())
        throw EDatabaseError(refusal);
    int rowId = id;
    if (id == 0) {
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(name, columns.join(QStringLiteral(", ")),
                            QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))),
                   values);
        rowId = int(db.LastInsertId());
    } else {
        QVariantList withId = values;
        withId << id;
        if (db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?")
                           .arg(name, columns.join(QStringLiteral(" = ?, "))),
                       withId) == 0)
            throw EDatabaseError(QLatin1String(goneText));
    }
    unit.Commit();
    return rowId;
}
