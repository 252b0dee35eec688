#pragma once
// What is typed into a document window's editors (an invoice, a bill) is held to what a stored
// document may hold: the header's amounts to the journal's limits, the texts to their stored columns.

#include "documents/uDocumentSave.h"
#include "app/uCodeRegisters.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDataSet.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"

#include <QLineEdit>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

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

// What is typed into a document's text editors fits its stored column (the working copies keep texts
// whole, so the limit is the stored table's, not the shown field's): each header editor stops at the
// column's length, and the line grid's text cell does too and refuses a longer text put into it
// otherwise (a paste, a handler) naming the line and the field; the cell keeps its value.
struct TDocumentTextEditor {
    QLineEdit* Editor;
    const char* Column;
};
inline void LimitDocumentTexts(const char* headerTable, std::initializer_list<TDocumentTextEditor> editors,
                               TDBGrid& lines, const char* linesTable,
                               std::function<void(const QString&)> say,
                               std::function<QString(const QString&)> translate)
{
    for (const TDocumentTextEditor& e : editors)
        if (const int size = ColumnSize(QLatin1String(headerTable), QLatin1String(e.Column)); size > 0)
            e.Editor->setMaxLength(size);
    TGridColumn* description = lines.ColumnByName(QStringLiteral("cxItemsDESCRIPTION"));
    description->SetMaxLength(ColumnSize(QLatin1String(linesTable), "DESCRIPTION"));
    description->OnValidate = [&lines, linesTable, say = std::move(say), translate = std::move(translate)](
                                  TGridColumn*, QVariant& value, bool& accept) {
        const QString refusal = DocumentTextRefusal(linesTable, "DESCRIPTION", "Description",
                                                    lines.FocusedRow() + 1, value.toString(), translate);
        if (!refusal.isEmpty()) {
            say(refusal);
            accept = false;
        }
    };
}
