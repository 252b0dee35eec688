#pragma once
// Appending many rows to one table through multi-row INSERT statements, so that an import of a
// million rows prepares a statement per batch of rows, not per row. Every value is bound.

#include <QString>
#include <QStringList>
#include <QVariantList>

class TDatabase;

class TImportBulkInsert {
public:
    TImportBulkInsert(TDatabase& db, QString table, QStringList columns);
    // Queues one row (one value per column); writes when a batch is full.
    void Add(const QVariantList& row);
    // Writes the queued rows. Returns the id of the first of them (ids of one statement are
    // consecutive under the write lock), 0 when none were queued.
    qint64 Flush();
    int Pending() const { return FPending; }
    // The id of the first row of the last batch written by Add or Flush.
    qint64 LastFirstId() const { return FLastFirstId; }

private:
    TDatabase& FDb;
    QString FTable;
    QStringList FColumns;
    int FBatchRows = 1;
    int FPending = 0;
    QVariantList FValues;
    QString FFullSql;
    qint64 FLastFirstId = 0;
};
