#pragma once
// The open items of a partner read as the payments and the statement import read them, and the plan
// the engine chose for that reading, so a test can see whether the open items' partial index answers
// it. The engine is made to use an index where it can (a server plans a scan of so few rows
// otherwise); nothing is written.

#include "platform/db/uDatabase.h"

#include <QStringList>
#include <utility>

// The plan's steps joined by ';', and the open items' PAID values in row order.
inline std::pair<QString, QStringList> OpenItemsAndTheirPlan(TDatabase& db, int partnerId)
{
    const bool server = db.IsServer();
    TTransaction unit(db);
    if (server)
        db.Execute(QStringLiteral("SET LOCAL enable_seqscan = off"));
    const QString sql = QStringLiteral("SELECT p.PAID FROM PAID p WHERE COALESCE(p.TOTALSUM, 0) <> "
                                       "COALESCE(p.PAID, 0) AND p.PARTNERID = %1 ORDER BY p.ID")
                            .arg(partnerId);
    QStringList plan;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("EXPLAIN ") +
                                                (server ? QString() : QStringLiteral("QUERY PLAN ")) + sql))
        plan << r.back().toString();
    QStringList paid;
    for (const QVariantList& r : db.ExecuteRows(sql))
        paid << QString::number(r[0].toDouble());
    unit.Rollback();
    return {plan.join(QLatin1Char(';')), paid};
}
