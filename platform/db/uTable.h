#pragma once
// A dataset over one table of the database. Rows are read in pages in the chosen order, so a very
// large table opens at once; counts, Last and Locate go through SQL.

#include "platform/db/uDataSet.h"

class TDatabase;
struct TTablePrivate;

class TTable : public TDataSet {
    Q_OBJECT
public:
    explicit TTable(QObject* parent = nullptr);
    TTable(TDatabase* database, const QString& tableName, QObject* parent = nullptr);
    ~TTable() override;

    TDatabase* Database() const;
    void SetDatabase(TDatabase* value);
    // The table's name; "memory.X" (or "memory\X") names a table of the memory database.
    const QString& TableName() const;
    void SetTableName(const QString& value);

    // Order: by a named index of the table, or by fields ("A;B", "A DESC;B"). The empty index name
    // orders by the primary key (the row key). Setting one clears the other.
    const QString& IndexName() const;
    void SetIndexName(const QString& value);
    const QString& IndexFieldNames() const;
    void SetIndexFieldNames(const QString& value);
    // The fields of the current order (without " DESC").
    QStringList IndexFields() const;

    // Ranges over the leading order fields: rows whose order fields lie between start and end
    // (inclusive). SetRangeStart/SetRangeEnd switch to the key state, in which assigning fields
    // sets the range values; ApplyRange applies them.
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    void SetRangeStart();
    void SetRangeEnd();
    void ApplyRange();
    void CancelRange();
    // Moves to the first row whose order fields equal the values; false when there is none.
    bool FindKey(const QVariantList& keyValues);

    bool Exists();
    // Creates the table (and its indexes) from the definition; the definition's name is used when
    // TableName is empty.
    void CreateTable(const TTableDef& definition);
    // Deletes every row (the dataset may be open; it is re-read).
    void EmptyTable();
    // Drops the table (closing the dataset first).
    void DeleteTable();

    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // Kept for the callers that set it; SQLite has no exclusive table open.
    bool Exclusive() const;
    void SetExclusive(bool value);

    bool CanModify() const override;

protected:
    std::vector<TFieldDef> DoGetFieldDefs() override;
    void DoOpenSource() override;
    void DoCloseSource() override;
    void DoInvalidate() override;
    int DoRowCount() override;
    void DoFetchRows(int from, int count, std::vector<TRow>& out) override;
    int DoIndexOfRowId(qint64 rowId) override;
    int DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options) override;
    int DoFindRowId(const QStringList& fields, const QVariantList& values, TLocateOptions options,
                    qint64& rowId) override;
    int DoAnchorRow(qint64 rowId, int position, TRow* row) override;
    void DoShiftPositions(int delta) override;
    qint64 DoInsertRow(TRowValues& values) override;
    void DoUpdateRow(qint64& rowId, const TRowValues& oldValues, TRowValues& values,
                     const std::vector<bool>& changed) override;
    void DoDeleteRow(qint64 rowId) override;
    std::vector<QVariant> DoDefaultValues() override;
    bool DoAggregate(int fieldIndex, qint64 exceptRowId, TFieldAggregate& result) override;
    QStringList DetailFieldNames() const override;
    void MasterChanged() override;

    // The database the table lives in when none was set (memory tables use the memory database).
    virtual TDatabase* DefaultDatabase() const;
    // True when a name without a schema means a table of the memory database.
    virtual bool IsMemoryTable() const { return false; }
    // The table name as SQL: "T" or memory."T".
    QString QualifiedTableName() const;
    // The table name with its schema where it has one ("memory.T" or "T").
    QString SchemaTableName() const;

private:
    friend struct TTablePrivate;
    std::vector<QVariant> ReadDefaults();
    // The rows a row filter accepts, on a server.
    const std::vector<TRow>& AcceptedRows();
    std::unique_ptr<TTablePrivate> t;
};
