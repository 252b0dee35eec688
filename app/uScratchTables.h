#pragma once
// The scratch tables every company database holds: TEMP (rows of sixteen text slots) and TEMP_IDS
// (rows of four id slots), the working rows of settings windows, imports and lookup editors; and the
// countries of the pick-list table COMBO.

#include "platform/db/uDataSet.h"

#include <QList>
#include <QVariantList>

class TDatabase;

// A window's working row in a scratch table: appended when made, bound to the window's editors, and
// never left behind: unless Keep() is called it is cancelled (still being inserted) or deleted (posted)
// when the row goes. The scratch tables are shared by every user of the company, so only the row this
// object appended is ever deleted, wherever the table's cursor stands by then.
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
    // Follows the table's state: the first post after the append names the row; later posts of the
    // same row update what it is known to hold.
    void StateChanged();
    QVariantList CurrentValues() const;
    TDataSet* FTable;
    bool FKeep = false;
    TBookmark FBefore; // the row the cursor stood on before the append
    TBookmark FOwn;    // the appended row once posted
    QVariantList FOwnValues;
    QMetaObject::Connection FWatch;
};

// Data verification: removes the working rows of every user.
void ClearScratchTables(TDatabase& database);

// A database from a version without TEMP_IDS.ID4 gains the column; its rows hold null there.
void EnsureTempIdsId4(TDatabase& database);

// The pick-list's country rows (their Autoinc), in table order.
QList<int> CountryIds(TDatabase& database);
