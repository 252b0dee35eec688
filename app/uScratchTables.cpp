#include "app/uScratchTables.h"

#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"

TScratchRow::TScratchRow(TDataSet* table) : FTable(table)
{
    if (!FTable->Active())
        FTable->Open();
    FTable->Append();
}

TScratchRow::~TScratchRow()
{
    if (FKeep || !FTable->Active())
        return;
    try {
        if (FTable->State() == dsInsert || FTable->State() == dsEdit)
            FTable->Cancel();
        // A posted row is still the current one unless the window moved away from it.
        else if (!FTable->IsEmpty())
            FTable->Delete();
    } catch (const Exception& e) {
        qWarning().noquote() << "Removing a working row failed:" << e.Message();
    }
}

void ClearScratchTables(TDatabase& database)
{
    database.ExecuteScript(QStringLiteral("delete from TEMP; delete from TEMP_IDS; "));
}

void EnsureTempIdsId4(TDatabase& database)
{
    if (!database.GetFieldNames(QStringLiteral("TEMP_IDS"))
             .contains(QStringLiteral("ID4"), Qt::CaseInsensitive))
        database.Execute(QStringLiteral("ALTER TABLE TEMP_IDS ADD ID4 INTEGER"));
}

QList<int> CountryIds(TDatabase& database)
{
    QList<int> ids;
    for (const auto& row :
         database.ExecuteRows(QStringLiteral("select AutoInc from combo where type like 'country'")))
        ids << row.value(0).toInt();
    return ids;
}
