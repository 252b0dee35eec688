#pragma once
// The cash reports' registration with the main window's command dispatch, and the Enter walk their
// parameter windows share.

#include <initializer_list>

class QKeyEvent;
class QWidget;

void RegisterCashReportWindows();

// Enter (or the keypad's) in one of the controls of walk, the last one excepted: the focus moves to the
// next control that is enabled and shown, and the key is taken (true).
bool CashReportEnterWalk(QWidget* window, QKeyEvent* key, std::initializer_list<QWidget*> walk);
