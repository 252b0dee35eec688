#pragma once
// A statement of a routine's own. Routines of the books never share a scratch query: a routine
// called inside another's loop would close that loop's cursor.

#include <QString>
#include <QVariantList>
#include <memory>

class TDatabase;
class TQuery;

// A query on the database opened on sql, one value bound per parameter in order of first appearance.
std::unique_ptr<TQuery> OpenOwnQuery(TDatabase& database, const QString& sql,
                                     const QVariantList& values = {});
