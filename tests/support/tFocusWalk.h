#pragma once
// A window's fields walked as a user walks them with Tab or Shift+Tab: the key goes to the focused
// field and the names of the fields the focus lands on are collected.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

// The focused field's name, then each one's after a key, until `until` or 60 keys.
inline QStringList WalkFocus(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers,
                             const QString& until)
{
    QStringList names{window.focusWidget() ? window.focusWidget()->objectName() : QString()};
    for (int step = 0; step < 60 && names.last() != until && window.focusWidget(); ++step) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(window.focusWidget(), &press);
        names << (window.focusWidget() ? window.focusWidget()->objectName() : QString());
    }
    return names;
}
