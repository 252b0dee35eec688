#include "app/uExceptionHandler.h"

#include "app/uCrashReport.h"
#include "app/uProblemLog.h"
#include "platform/rtl/uExceptions.h"

#include <QDebug>

namespace {
TExceptionHandler InstalledHandler;
}

bool IsIgnoredExceptionClass(const QString& className)
{
    return className == QLatin1String("EVariantError") || className == QLatin1String("EDatabaseError");
}

bool ReportApplicationException(const Exception& e)
{
    LogProblem(e);
    return !IsIgnoredExceptionClass(QString::fromLatin1(e.ClassName()));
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
    const auto handle = [](const Exception& e) {
        if (InstalledHandler) {
            InstalledHandler(e);
        } else {
            LogProblem(e);
            qWarning().noquote() << e.ClassName() << e.Message();
        }
    };
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        // The silent abort: whoever raised it has told the user already.
    } catch (const Exception& e) {
        handle(e);
    } catch (const std::exception& e) {
        // A program fault rather than an error the program raised: the crash reporter's.
        if (CrashHandlerInstalled())
            return ReportCrash(
                {QStringLiteral("std::exception"), QString::fromLocal8Bit(e.what()), 0, false});
        handle(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        // A raised object that is no exception.
        ReportCrash({});
    }
}
