#pragma once
// The application-wide exception handler. An exception that escapes an event handler reaches the
// application object, which passes it here: the silent abort ends quietly, the two engine classes
// that the windows already report themselves are ignored, anything else is shown in a plain box.

#include <QApplication>
#include <exception>
#include <functional>

class Exception;

// True for exactly "EVariantError" and "EDatabaseError"; classes derived from them have other
// names and are shown.
bool IsIgnoredExceptionClass(const QString& className);

// Normal cursor; then ignores or shows the exception as above.
void AppException(const Exception& e);

// What the application object does with an exception escaping an event: the silent abort is
// dropped, the rest goes to the installed handler (the main window installs AppException while it
// is created); with none installed it is only logged.
void HandleEventException(std::exception_ptr error);
using TExceptionHandler = std::function<void(const Exception&)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
bool ApplicationExceptionHandlerInstalled();

// The program's application object: every event runs under HandleEventException, so no exception
// unwinds through Qt's event loop.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
