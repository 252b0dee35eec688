#pragma once
// The header row a document window (an invoice, a bill) shows through its data source: the stored
// document while browsing, the working copy while editing. Reading it when there is none gives
// nothing; writing puts it into edit first.

#include "documents/uDocumentSave.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDataSet.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"

#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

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

// The amount editors of a working header whose typed value no document may hold (one that is no
// finite number or lies past the journal's limit): such a value never reaches its field; the window
// is told why, naming the field by its caption, and the editor shows the field's value again. Only
// what is typed into the editor is judged: the totals the window computes are judged by the save.
// Hooked on the working header each time it opens (its fields are made then).
struct TDocumentAmountEditor {
    TDBEdit* Editor;
    const char* Field;
    const char* Caption;
};
inline void GuardDocumentHeaderAmounts(TDataSet* workingHeader, std::vector<TDocumentAmountEditor> editors,
                                       std::function<void(const QString&)> say,
                                       std::function<QString(const QString&)> translate)
{
    workingHeader->AfterOpen = [editors = std::move(editors), say = std::move(say),
                                translate = std::move(translate)](TDataSet* header) {
        for (const TDocumentAmountEditor& e : editors) {
            TField* field = header->FindField(QLatin1String(e.Field));
            if (!field)
                continue;
            field->OnValidate = [e, say, translate](TField* f) {
                if (!e.Editor->DataLink().Typing() || f->IsNull())
                    return;
                if (const char* refusal = AmountRefusal(f->AsFloat())) {
                    say(AmountRefusalText(refusal, 0, e.Caption, translate));
                    throw EAbort();
                }
            };
        }
    };
}
