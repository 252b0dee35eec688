#pragma once
// The application-wide exception handler's rules. An exception that escapes an event handler reaches
// the application object (TApplication, fExceptionHandler.h), which passes it here: the silent abort
// ends quietly; everything else is written to the problem log with its statement; the two classes
// that the windows already report themselves are not shown again, anything else is shown (by the
// window layer's AppException).

#include <QString>
#include <exception>
#include <functional>

class Exception;

// True for exactly "EVariantError" and "EDatabaseError"; classes derived from them have other
// names (the database layer's own failures among them) and are shown.
bool IsIgnoredExceptionClass(const QString& className);

// Writes the exception to the problem log and answers whether it is to be shown to the user.
bool ReportApplicationException(const Exception& e);

// What the application object does with an exception escaping an event: the silent abort is
// dropped, the rest goes to the installed handler (the main window installs AppException while it
// is created); with none installed it is written to the problem log and the console.
void HandleEventException(std::exception_ptr error);
using TExceptionHandler = std::function<void(const Exception&)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
bool ApplicationExceptionHandlerInstalled();
