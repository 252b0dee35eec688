/*
 * Builds a heap-owned query, binds values by position up to the shorter of the two lists, and
 * returns it opened.
 */
#include "app/uQueries.h"

#include "platform/db/uQuery.h"

std::unique_ptr<TQuery> OpenOwnQuery(TDatabase& database, const QString& sql, const QVariantList& values)
{
    auto query = std::make_unique<TQuery>(&database);
    query->SetSQL(sql);
    for (int i = 0; i < values.size() && i < query->Params().Count(); ++i)
        query->Params().Items(i)->SetValue(values.at(i));
    query->Open();
    return query;
}
