#pragma once
// Runs a window's handlers when one of its editors gets or loses the cursor, by the keyboard or by
// the mouse alike. Only a person's move to another editor of the window is leaving: the editor's own
// drop-down list, a menu, another window taking the cursor (also the window's closing), a press on
// the tool bars (Cancel, Save, close) and moves made by a leave handler are not. canLeave tells
// whether the editor that took the cursor counts.
//
// The hook belongs to the watched editor and goes with it.

#include "platform/ui/uWindowLayer.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

class TFocusHook : public QObject {
public:
    TFocusHook(QObject* target, std::function<void()> onEnter, std::function<void()> onLeave,
               std::function<bool(QWidget* to)> canLeave = {})
        : QObject(target), FOnEnter(std::move(onEnter)), FOnLeave(std::move(onLeave)),
          FCanLeave(std::move(canLeave))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && FOnEnter)
            FOnEnter();
        else if (event->type() == QEvent::FocusOut && FOnLeave && !LeaveRunning() &&
                 PersonLeaves(static_cast<QFocusEvent*>(event)->reason()) &&
                 (!FCanLeave || FCanLeave(QApplication::focusWidget()))) {
            LeaveRunning() = true;
            try {
                FOnLeave();
            } catch (...) {
                LeaveRunning() = false;
                throw;
            }
            LeaveRunning() = false;
        }
        return QObject::eventFilter(watched, event);
    }

    // Set while a leave handler runs: the cursor it puts back (or moves on) is no leave of its own,
    // so two editors that each want the cursor back cannot pass it to and fro.
    static bool& LeaveRunning()
    {
        static bool running = false;
        return running;
    }

private:
    static bool PersonLeaves(Qt::FocusReason reason)
    {
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
               reason != Qt::MenuBarFocusReason;
    }
    std::function<void()> FOnEnter;
    std::function<void()> FOnLeave;
    std::function<bool(QWidget*)> FCanLeave;
};
