#pragma once
// The rows of a statement as text, to compare what a database holds before and after a write.

#include "platform/db/uDatabase.h"

#include <QStringList>

// Each row's values joined by '|', a missing value as "<null>".
inline QStringList RowsAsText(TDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QStringList out;
    for (const QVariantList& row : db.ExecuteRows(sql, values)) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Every row of a table in the order of its key.
inline QStringList TableAsText(TDatabase& db, const QString& table, const QString& key = QStringLiteral("ID"))
{
    return RowsAsText(db, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
}
