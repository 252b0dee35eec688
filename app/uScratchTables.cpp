#include "app/uScratchTables.h"

#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"

TScratchRow::TScratchRow(TDataSet* table) : FTable(table)
{
    if (!FTable->Active())
        FTable->Open();
    FTable->CheckBrowseMode();
    FBefore = FTable->IsEmpty() ? TBookmark() : FTable->GetBookmark();
    FTable->Append();
    FWatch = QObject::connect(FTable, &TDataSet::StateChanged, [this] { StateChanged(); });
}

QVariantList TScratchRow::CurrentValues() const
{
    QVariantList values;
    for (TField* field : FTable->FieldList())
        if (field->FieldKind() == fkData)
            values << field->AsVariant();
    return values;
}

void TScratchRow::StateChanged()
{
    if (FTable->State() != dsBrowse || FTable->IsEmpty())
        return;
    const TBookmark here = FTable->GetBookmark();
    // A cancelled append goes back to the row it started from; a post stands on the new row.
    if (!FOwn.Valid && here != FBefore)
        FOwn = here;
    if (FOwn.Valid && here == FOwn)
        FOwnValues = CurrentValues();
}

TScratchRow::~TScratchRow()
{
    QObject::disconnect(FWatch);
    if (FKeep || !FTable->Active())
        return;
    try {
        if (FTable->State() == dsInsert || FTable->State() == dsEdit)
            FTable->Cancel();
        // Only a row that still holds what this object last saw in it: a row number reused after the
        // verification emptied the table belongs to someone else.
        if (FOwn.Valid && FTable->BookmarkValid(FOwn)) {
            FTable->GotoBookmark(FOwn);
            if (CurrentValues() == FOwnValues)
                FTable->Delete();
        }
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
