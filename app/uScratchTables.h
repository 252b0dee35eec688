#pragma once
// The scratch tables every company database holds: TEMP (rows of sixteen text slots) and TEMP_IDS
// (rows of four id slots), the working rows of settings windows, imports and lookup editors; and the
// countries of the pick-list table COMBO.

#include <QList>

class TDataSet;
class TDatabase;

// A window's working row in a scratch table: appended when made, bound to the window's editors, and
// never left behind: unless Keep() is called it is cancelled (still being inserted) or deleted (posted)
// when the row goes.
class TScratchRow {
public:
    explicit TScratchRow(TDataSet* table);
    ~TScratchRow();
    TScratchRow(const TScratchRow&) = delete;
    TScratchRow& operator=(const TScratchRow&) = delete;
    TDataSet* Table() const { return FTable; }
    // The row stays (a report window that reads it later deletes it itself).
    void Keep() { FKeep = true; }

private:
    TDataSet* FTable;
    bool FKeep = false;
};

// Data verification: removes the working rows of every user.
void ClearScratchTables(TDatabase& database);

// A database from a version without TEMP_IDS.ID4 gains the column; its rows hold null there.
void EnsureTempIdsId4(TDatabase& database);

// The pick-list's country rows (their Autoinc), in table order.
QList<int> CountryIds(TDatabase& database);
