#pragma once
// The header row a document window (an invoice, a bill) shows through its data source: the stored
// document while browsing, the working copy while editing. Reading it when there is none gives
// nothing; writing puts it into edit first.

#include "platform/db/uDataSet.h"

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
