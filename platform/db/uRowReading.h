#pragma once
// A statement's rows read one at a time, for a reader that fills its own structure with typed values
// rather than a list of values per row (thousands of rows of many values each).

#include "platform/db/uRowValues.h"

#include <QString>
#include <QVariantList>
#include <functional>

class TDatabase;

// Hands each row of the statement to `each` as it is read (a row lives for its call only), on a
// company file and on a database server alike; the values are bound as TDatabase::ExecuteRows binds
// them.
void ForEachRow(TDatabase& db, const QString& sql, const QVariantList& params,
                const std::function<void(const TRowValues& row)>& each);
