#pragma once
// Appending many rows to one table through multi-row INSERT statements, so that an import of a
// million rows prepares a statement per batch of rows, not per row. Every value is bound.
//
// The ids a statement gives its rows are not assumed to run consecutively: on a database server
// another connection's rows of the same table take ids between them, whatever this unit of work
// has claimed. A caller that needs them names the columns the statement gives back.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <string>
#include <unordered_map>
#include <vector>

class TDatabase;

class TImportBulkInsert {
public:
    // returning: the columns each written row gives back ("ID, NR"), empty for none.
    TImportBulkInsert(TDatabase& db, QString table, QStringList columns, QString returning = {});
    // Queues one row (one value per column); writes when a batch is full.
    void Add(const QVariantList& row);
    void Add(QVariantList&& row);
    // Queues rows given one after another in one list (one value per column each), taking the values.
    void AddRows(QVariantList&& rows);
    // The rows a statement carries for a table of that many columns.
    static int BatchRows(qsizetype columns);
    // Writes the queued rows.
    void Flush();
    int Pending() const { return FPending; }
    // What the rows of the last batch written by Add or Flush gave back, in no particular order.
    const std::vector<QVariantList>& LastReturned() const { return FReturned; }

private:
    TDatabase& FDb;
    QString FTable;
    QStringList FColumns;
    QString FReturning;
    int FBatchRows = 1;
    int FPending = 0;
    QVariantList FValues;
    QString FFullSql;
    std::vector<QVariantList> FReturned;
};

// Updates of many rows by their keys: the rows' keys and new values are held until Flush, then
// written into a working table in the memory database a block of rows to a statement and carried
// into the table by one UPDATE ... FROM. A null value leaves its column as it is, so one update can
// carry different columns for different rows. A row given twice before a flush takes its later
// values over the earlier ones, as two updates in turn would leave it. A row that already holds its
// values is not written. Keys and columns are named with their
// types as in the table definitions ("ID INTEGER", "MEMO CHAR(250)"); the working table is memory.<work>.
class TRowsUpdate {
public:
    TRowsUpdate(TDatabase& db, QString table, QString work, QStringList keys, QStringList columns);
    // The lists' values are moved when the lists are the caller's alone.
    void Add(QVariantList key, QVariantList values);
    void Flush();
    // The rows held until the next Flush.
    qsizetype Held() const { return FHeld; }

private:
    TDatabase& FDb;
    QString FTable, FWork;
    QStringList FKeyDefs, FColumnDefs, FKeys, FColumns;
    QString FUpdateSql;
    bool FMade = false;
    // The rows one after another, each its key values, then its new values, in lists of as many
    // rows as a statement of the working table's insert carries: no list of its own per row, and
    // each list bound as it is.
    std::vector<QVariantList> FChunks;
    int FChunkRows = 1;
    qsizetype FHeld = 0;
    std::unordered_map<std::string, qsizetype> FRowOfKey;
    std::unordered_map<qint64, qsizetype> FRowOfId; // rows of a key of one whole number
};
