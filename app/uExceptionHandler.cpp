#include "app/uExceptionHandler.h"

#include "app/uCrashReport.h"

#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"

#include <QDebug>
#include <QGuiApplication>

namespace {
TExceptionHandler InstalledHandler;
}

bool IsIgnoredExceptionClass(const QString& className)
{
    return className == QLatin1String("EVariantError") || className == QLatin1String("EDatabaseError");
}

void AppException(const Exception& e)
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (IsIgnoredExceptionClass(QString::fromLatin1(e.ClassName())))
        return;
    TModalHub::ShowMessage(e.Message());
}

void SetApplicationExceptionHandler(TExceptionHandler handler)
{
    InstalledHandler = std::move(handler);
}

bool ApplicationExceptionHandlerInstalled()
{
    return static_cast<bool>(InstalledHandler);
}

void HandleEventException(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent abort: whoever raised it has told the user already.
    } catch (const Exception& e) {
        if (InstalledHandler)
            InstalledHandler(e);
        else
            qWarning().noquote() << e.ClassName() << e.Message();
    } catch (const std::exception& e) {
        // A program fault rather than an error the program raised: the crash reporter's.
        if (CrashHandlerInstalled())
            return ReportCrash(
                {QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()), 0, false});
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        if (InstalledHandler)
            InstalledHandler(wrapped);
        else
            qWarning().noquote() << wrapped.Message();
    } catch (...) {
        // A raised object that is no exception.
        ReportCrash({});
    }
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
