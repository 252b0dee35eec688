#pragma once
// A window's header editors filled as a user fills them: a click into the editor, then keys to
// where the focus is (the open list of a look-up once it is down); what the window queued on a key
// runs before the next one, and the click into the next editor ends the typing of the last.

#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

namespace HeaderKeys {

inline void Click(QWidget* editor)
{
    editor->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}

// The text of a line edit (a date edit's too) replaced by typed keys.
inline void Type(QLineEdit* edit, const QString& text)
{
    Click(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
}

// A code typed into a look-up (the first key opens its list), taken with Enter.
inline void TypeCode(TDBLookupBox* box, const QString& code)
{
    Click(box->EditWidget());
    const auto target = [box]() -> QWidget* {
        return box->DroppedDown() ? box->ListGrid()->View() : static_cast<QWidget*>(box->EditWidget());
    };
    for (const QChar c : code) {
        QTest::keyClick(target(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    QTest::keyClick(target(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Text added at the end of a memo.
inline void Append(QPlainTextEdit* memo, const QString& text)
{
    Click(memo);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(memo, text);
    QCoreApplication::processEvents();
}

// A choice box moved down by the arrow key.
inline void Down(QComboBox* box, int steps)
{
    Click(box);
    for (int k = 0; k < steps; ++k)
        QTest::keyClick(box, Qt::Key_Down);
    QCoreApplication::processEvents();
}

// A memo's text on one line, its line breaks as "/".
inline QString MemoLine(const QPlainTextEdit* memo)
{
    return memo->toPlainText().replace(QLatin1Char('\n'), QLatin1Char('/'));
}

} // namespace HeaderKeys
