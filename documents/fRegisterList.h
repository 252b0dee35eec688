#pragma once
// TRegisterList, the frame of the lists of customers, vendors, bank accounts and payment types: one
// read-only table of the register's rows under the grid, the grid's columns from a table of names,
// fields and captions with their lookup and check columns, Edit, Delete and Excel enabled by rows,
// the focused row's key, and the Delete that shows each use it found.

#include "app/frames/fRegisterBase.h"
#include "ledger/uDeleteRecords.h"

#include <QString>
#include <functional>
#include <initializer_list>

class TTable;

struct TRegisterListColumn {
    const char* Name;
    const char* Field;
    const char* Caption; // untranslated, in the register's section
};

class TRegisterList : public TfrmRegisterBase {
    Q_OBJECT
public:
    ~TRegisterList() override;

    // Edit, Delete and Excel enabled while there are rows.
    void UpdateButtons();

protected:
    // The rows: the table of the register (objectName its name in the window), ordered by indexField.
    TRegisterList(QWidget* owner, TRegisterSetup setup, const char* table, const char* objectName,
                  const char* indexField);

    TTable* Rows() const { return FRows; }
    // The focused row's key field (0 when the list is empty).
    int FocusedRowId(const char* keyField) const;
    void AddColumns(std::initializer_list<TRegisterListColumn> columns);
    // The column shows 1 as checked, 0 as not.
    void SetCheckColumn(const char* column);
    // The focused row's key to edit; 0, with noneText told, when the list is empty.
    int RowIdToEdit(const char* keyField, const char* noneText);
    // Runs load; false, with the message told, when it raised EDatabaseError with deletedText (another
    // workstation deleted the row meanwhile). Any other error goes on.
    bool LoadUnlessDeleted(const std::function<void()>& load, const char* deletedText);
    // DeleteKeepingRow over remove (the row went when its outcome is Deleted), each use it found told.
    void DeleteTellingUses(const std::function<TDeleteResult()>& remove);

private:
    TTable* FRows;
};
