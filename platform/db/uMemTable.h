#pragma once
// A table of the memory database, which lives as long as the program and is attached to every
// connection as `memory`: any TQuery reaches it as memory.NAME.

#include "platform/db/uTable.h"

class TMemTable : public TTable {
    Q_OBJECT
public:
    explicit TMemTable(QObject* parent = nullptr);
    TMemTable(const QString& tableName, QObject* parent = nullptr);
    ~TMemTable() override;

    // The structure CreateTable makes (AutoInc fields become the row key).
    std::vector<TFieldDef>& FieldDefs() { return FFieldDefs; }
    std::vector<TIndexDef>& IndexDefs() { return FIndexDefs; }
    void AddFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);

    // Creates the table from FieldDefs when it does not exist; with dropExisting a present table is
    // dropped and made again (empty).
    void CreateTable(bool dropExisting = false);
    using TTable::CreateTable;

protected:
    TDatabase* DefaultDatabase() const override;
    bool IsMemoryTable() const override { return true; }

private:
    std::vector<TFieldDef> FFieldDefs;
    std::vector<TIndexDef> FIndexDefs;
};

// "select ... into memory\T": drops memory.T when present and creates it from the SELECT, run on db
// (so the SELECT can read the company tables). params bind the SELECT's '?' or ':name' marks.
void SelectIntoMemory(TDatabase* db, const QString& tableName, const QString& selectSql,
                      const QVariantList& params = {});
// Drops memory.T when present.
void DropMemoryTable(TDatabase* db, const QString& tableName);
