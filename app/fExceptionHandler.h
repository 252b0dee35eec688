#pragma once
// The window side of the application-wide exception handler: the application object that runs every
// event under HandleEventException, and AppException, which shows what the rules
// (uExceptionHandler.h) say is to be shown.

#include "platform/ui/uWindowLayer.h"
#include "app/uExceptionHandler.h"

#include <QApplication>

// Normal cursor; then logs the exception and shows it unless its class is ignored.
void AppException(const Exception& e);

// The program's application object: every event runs under HandleEventException, so no exception
// unwinds through Qt's event loop.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
