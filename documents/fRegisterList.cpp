/*
 * Puts one read-only table under the register's grid and gives derived lists their common steps.
 * The constructor binds the table, AddColumns and SetCheckColumn shape the grid, and the row
 * helpers read the key of the table's current row for editing; deletion runs inside
 * DeleteKeepingRow.
 */
#include "documents/fRegisterList.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>
#include <utility>

TRegisterList::TRegisterList(QWidget* owner, TRegisterSetup setup, const char* table, const char* objectName,
                             const char* indexField)
    : TfrmRegisterBase(owner, std::move(setup))
{
    FRows = new TTable(Data ? Data->database : nullptr, QLatin1String(table), this);
    FRows->setObjectName(QLatin1String(objectName));
    FRows->SetIndexFieldNames(QLatin1String(indexField));
    FRows->SetReadOnly(true);
    BindDataSet(FRows);
}

TRegisterList::~TRegisterList() = default;

void TRegisterList::UpdateButtons()
{
    const bool rows = FRows->Active() && FRows->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

int TRegisterList::FocusedRowId(const char* keyField) const
{
    // 0 stands for "no row", so the register's real keys must not be 0; RowIdToEdit relies on
    // this.
    if (!FRows->Active() || FRows->RecordCount() == 0)
        return 0;
    return FRows->FieldByName(QLatin1String(keyField))->AsInteger();
}

int TRegisterList::RowIdToEdit(const char* keyField, const char* noneText)
{
    const int id = FocusedRowId(keyField);
    if (id == 0)
        Say(QLatin1String(noneText));
    return id;
}

bool TRegisterList::LoadUnlessDeleted(const std::function<void()>& load, const char* deletedText)
{
    try {
        load();
    } catch (const EDatabaseError& e) {
        // The cause is recognised by its message alone, so load has to raise exactly deletedText.
        // Another database error is rethrown unchanged.
        if (e.Message() != QLatin1String(deletedText))
            throw;
        Say(e.Message());
        return false;
    }
    return true;
}

void TRegisterList::AddColumns(std::initializer_list<TRegisterListColumn> columns)
{
    for (const TRegisterListColumn& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
}

void TRegisterList::SetCheckColumn(const char* column)
{
    // The column must already have been added by AddColumns, as the result is used untested.
    TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
    c->SetKind(TColumnKind::ckCheck);
    c->ValueChecked = 1;
    c->ValueUnchecked = 0;
}

void TRegisterList::DeleteTellingUses(const std::function<TDeleteResult()>& remove)
{
    DeleteKeepingRow([&] {
        const TDeleteResult r = remove();
        for (const QString& message : r.Messages)
            Say(message);
        // Messages are told before the outcome is returned, also when the row was deleted.
        return r.Outcome == TDeleteOutcome::Deleted;
    });
}
