#pragma once
// The header row a document window shows through its data source: the stored document while
// browsing, the working copy while editing. Reading it when there is none gives nothing; writing
// puts it into edit first. And the order in which Tab and Enter walk a document's line grid.

#include "platform/db/uDataSet.h"
#include "platform/ui/uDBGrid.h"

#include <QVariant>

// The shown header row: null while the dataset is closed or empty.
inline TDataSet* ShownDocumentHeader(TDataSource* source)
{
    TDataSet* header = source ? source->DataSet() : nullptr;
    return header && header->Active() && !header->IsEmpty() ? header : nullptr;
}

inline QVariant DocumentHeaderValue(TDataSource* source, const char* field)
{
    TDataSet* header = ShownDocumentHeader(source);
    if (!header)
        return {};
    const TField* f = header->FieldByName(QLatin1String(field));
    return f->IsNull() ? QVariant() : f->AsVariant();
}

inline void SetDocumentHeaderValue(TDataSource* source, const char* field, const QVariant& value)
{
    TDataSet* header = ShownDocumentHeader(source);
    if (!header)
        return;
    if (header->State() == dsBrowse)
        header->Edit();
    header->FieldByName(QLatin1String(field))->SetAsVariant(value);
}

// Tab and Enter in a document's line grid walk the cells a user fills, in the grid's order: the
// next visible cell after `from` that is not computed (the amounts and the item type are passed
// over, a split button is not). Null after the last of them: the line is done.
inline TGridColumn* NextLineEntryColumn(const TDBGrid& grid, const TGridColumn* from)
{
    const QList<TGridColumn*> columns = grid.Columns();
    for (qsizetype i = columns.indexOf(const_cast<TGridColumn*>(from)) + 1; i > 0 && i < columns.size(); ++i)
        if (columns[i]->Visible() && !columns[i]->ReadOnly())
            return columns[i];
    return nullptr;
}
