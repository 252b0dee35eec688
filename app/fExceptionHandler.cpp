/*
 * Catches what escapes an event handler, answers that event as not handled, and shows a message
 * when the report step asks for one.
 */
#include "app/fExceptionHandler.h"

#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"

#include <QGuiApplication>

void AppException(const Exception& e)
{
    // Override cursors are stacked, so a single restore could leave an hourglass showing.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (ReportApplicationException(e))
        TModalHub::ShowMessage(e.Message());
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEventException(std::current_exception());
        return false;
    }
}
