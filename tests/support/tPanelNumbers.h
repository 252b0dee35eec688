#pragma once
// A document window's panel number editors typed as a user types them and left: each row's text is
// typed over the editor's, then the editor is done with it; afterwards the field holds the row's
// value, and a refused text is told once naming the field and stays in the editor to be mended.

#include "platform/db/uDataSet.h"
#include "platform/ui/uDBControls.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct TPanelNumberField {
    const char* Field;
    TDBEdit* Editor;
    const char* Caption; // as the refusal names it
};
struct TPanelNumberRow {
    const char* Typed;
    double Value; // the field's afterwards
    bool Refused;
};

// The editor's text replaced by typed keys, then left.
inline void LeavePanelNumber(TDBEdit* editor, const QString& text)
{
    editor->setFocus();
    editor->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &erase);
    for (const QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &key);
    }
    emit editor->editingFinished();
}

// Every row typed into every field in turn; messages collects what the window tells.
inline void ExpectPanelNumbers(TDataSet* header, const std::vector<TPanelNumberField>& fields,
                               const std::vector<TPanelNumberRow>& rows, QStringList& messages)
{
    for (const TPanelNumberField& f : fields)
        for (const TPanelNumberRow& r : rows) {
            SCOPED_TRACE(std::string(f.Field) + " " + r.Typed);
            messages.clear();
            LeavePanelNumber(f.Editor, QString::fromUtf8(r.Typed));
            EXPECT_DOUBLE_EQ(header->FieldByName(QLatin1String(f.Field))->AsFloat(), r.Value);
            if (r.Refused) {
                EXPECT_EQ(messages, QStringList{QStringLiteral("%1: \"%2\" is not a number")
                                                    .arg(QLatin1String(f.Caption), QLatin1String(r.Typed))});
                EXPECT_EQ(f.Editor->text(), QString::fromUtf8(r.Typed));
            } else {
                EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
            }
        }
}
