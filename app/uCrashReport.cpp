/*
 * Decides what becomes of a program fault, mails crash reports, and leaves a note on disk when the
 * process dies. Faults caught while running reach ReportCrash, which passes them to the installed
 * handler or, without one, to the log. For fatal ends, InstallFatalCrashHandlers prepares a path
 * and texts in static buffers, the handlers write one of them to a file in the private folder, and
 * TakePendingCrashReport later reads and deletes that file.
 */
#include "app/uCrashReport.h"

#include "platform/net/uSmtp.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QFile>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Set for a scope by TCrashSignalGuard, read and cleared by TakeCrashSignal.
TCrashSignal CurrentSignal = TCrashSignal::None;
TCrashHandler InstalledCrashHandler;

const char* const LostConnectionText =
    "Connection to the database lost. Please restart the program to try again";
const char* const PrinterText =
    "There is no printer selected or it is unable to print. Please re-setup your printer";

// The engine's primary result codes that the old engine's errors stand for.
constexpr int EngineBusy = 5, EngineLocked = 6, EnginePermission = 3, EngineReadOnly = 8, EngineIoError = 10,
              EngineCantOpen = 14;

} // namespace

// EngineCode keeps its default unless the exception is an EEngineError.
TCrashEvent CrashEventOf(const Exception& e)
{
    TCrashEvent event;
    event.ClassName = QString::fromLatin1(e.ClassName());
    event.Message = e.Message();
    if (const auto* engine = dynamic_cast<const EEngineError*>(&e))
        event.EngineCode = engine->ErrorCode();
    return event;
}

// Message texts are compared first and win over the engine code, which is looked at only when no
// text matches.
TCrashDecision ClassifyCrash(const TCrashEvent& event, bool startupDone)
{
    const QString& m = event.Message;
    const auto equals = [&m](const char* text) {
        return m.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    const auto endsWith = [&m](const char* text) {
        return m.endsWith(QLatin1String(text), Qt::CaseInsensitive);
    };
    // Until startup is done, a fault that would show a message is passed on instead.
    const auto message = [startupDone](const char* text) {
        return startupDone ? TCrashDecision{TCrashAction::ShowMessage, QLatin1String(text), false}
                           : TCrashDecision{TCrashAction::PassOn, {}, false};
    };
    const TCrashDecision passOn{TCrashAction::PassOn, {}, false};
    if (equals("Control ' has no parent window.") || endsWith("has no parent window.") ||
        m.compare(QLatin1String("The window does not have scroll bars. "), Qt::CaseInsensitive) == 0 ||
        m == QLatin1String("The window does not have scroll bars.") ||
        equals("Unable to write to log.ini.") || equals("Cannot focus a disabled or invisible window"))
        return passOn;
    if (equals("Screen printer does not support printing.") || endsWith("Read of address 0000001D"))
        return message(PrinterText);
    if (endsWith("Read of address 00000341"))
        return {TCrashAction::FocusMain, {}, false};
    // The low byte of an extended SQLite code is its primary code: 266, a read error, gives 10 and
    // counts as EngineIoError. Codes without a case, 0 among them, are reported.
    switch (event.EngineCode & 0xFF) {
    case EngineBusy:
    case EngineLocked:
        return passOn;
    case EngineIoError:
    case EngineCantOpen:
        return message(LostConnectionText);
    case EnginePermission:
    case EngineReadOnly:
        return {TCrashAction::Report, {}, true};
    default:
        return {TCrashAction::Report, {}, false};
    }
}

// Guards nest: each remembers the value it replaced, so they must end in the reverse order of
// their creation, as local objects do.
TCrashSignalGuard::TCrashSignalGuard(TCrashSignal signal) : FPrevious(CurrentSignal)
{
    CurrentSignal = signal;
}

// Puts back the earlier value even when the signal was taken in the meantime.
TCrashSignalGuard::~TCrashSignalGuard()
{
    CurrentSignal = FPrevious;
}

// Reading clears the signal, so a second call gives None until a guard sets or restores one.
TCrashSignal TakeCrashSignal()
{
    const TCrashSignal signal = CurrentSignal;
    CurrentSignal = TCrashSignal::None;
    return signal;
}

QString CrashReportText(const TCrashReportParts& p)
{
    QStringList lines;
    lines << QStringLiteral("Database: ") + p.CompanyName
          << QStringLiteral("Version number: ") + p.ProgramVersion << QStringLiteral(" = ")
          << QStringLiteral("==================") << QString() << p.ProblemSummary << QString() << QString()
          << p.RegionalSettings << QString() << QString() << p.OpenWindows << QString() << QString()
          << p.Processes;
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Both servers share the TLS mode, the CA file and the time limits of 10 seconds to connect and 20
// to read. The user and password are filled in only when login is true and a user is set.
TSmtpResult SendOver(const TOnlineSettings& s, const QString& server, int port, bool login,
                     const TMailMessage& mail)
{
    TSmtpSettings smtp;
    smtp.Host = server;
    smtp.Port = quint16(port);
    smtp.TlsMode = s.CrashImplicitTls ? TSmtpTlsMode::Implicit : TSmtpTlsMode::StartTlsRequired;
    smtp.CaFile = s.CaFile;
    smtp.ConnectTimeoutMs = 10000;
    smtp.ReadTimeoutMs = 20000;
    if (login && !s.CrashUser.isEmpty()) {
        smtp.User = s.CrashUser;
        smtp.Password = s.CrashPassword;
        smtp.AuthMode = TSmtpAuthMode::Automatic;
    }
    TSmtpClient client(smtp);
    return client.Send(mail);
}

} // namespace

TCrashSendResult SendCrashReport(const TOnlineSettings& s, const QString& subject, const QString& body)
{
    TCrashSendResult result;
    // Without a mailbox or a server nothing is sent, and Configured stays false so that the caller
    // can tell this from a failed sending.
    result.Configured = !s.CrashMailbox.isEmpty() && !s.CrashServer.isEmpty();
    if (!result.Configured)
        return result;
    TMailMessage mail;
    mail.From = {s.CrashMailbox, {}};
    mail.To = {{s.CrashMailbox, {}}};
    mail.Subject = subject;
    mail.Body = body;
    TSmtpResult sent = SendOver(s, s.CrashServer, s.CrashPort, true, mail);
    // Any failure of the first server leads here, a refused login included. The fallback is used
    // without login, so the user and password do not go to it. Its result replaces the first, so
    // Error then describes the fallback's failure.
    if (!sent.Ok && !s.CrashFallbackServer.isEmpty()) {
        result.UsedFallback = true;
        sent = SendOver(s, s.CrashFallbackServer, s.CrashFallbackPort, false, mail);
    }
    result.Ok = sent.Ok;
    if (!sent.Ok)
        result.Error = SmtpStepName(sent.FailedStep) + QStringLiteral(": ") + sent.ErrorText;
    return result;
}

void SetCrashHandler(TCrashHandler handler)
{
    InstalledCrashHandler = std::move(handler);
}

bool CrashHandlerInstalled()
{
    return static_cast<bool>(InstalledCrashHandler);
}

void ReportCrash(const TCrashEvent& event)
{
    if (InstalledCrashHandler)
        InstalledCrashHandler(event);
    else
        qWarning().noquote() << "Program fault:" << event.ClassName << event.Message;
}

// ---- Fatal crashes ----
// A signal handler may only call async-signal-safe functions: the path and the texts are made
// when the handlers are installed, and the handler only opens, writes and closes.
namespace {

// An empty path means that the handlers were not installed, and WritePending then does nothing.
char PendingPath[4096] = {};
// Indexed by signal number, so only 1 to 31 have a place.
char SignalTexts[32][96] = {};

void WritePending(const char* text)
{
    if (!PendingPath[0])
        return;
    // Truncating means that the file holds only the latest note; a second write in the same
    // process replaces the first.
    const int fd = ::open(PendingPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
    ::close(fd);
}

void OnFatalSignal(int signal)
{
    if (signal > 0 && signal < 32)
        WritePending(SignalTexts[signal]);
    // With the default action back in place, raising the signal again ends the process by that
    // same signal, so its parent sees the real cause. Returning instead would resume at the
    // faulting instruction.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void OnTerminate()
{
    QString text = QStringLiteral("The program ended on an unhandled error");
    // Rethrowing is the way to reach the text of an exception of unknown type; one not derived
    // from std::exception leaves the general sentence alone.
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text += QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
    }
    WritePending(text.toUtf8().constData());
    // Without this, abort would enter OnFatalSignal, which would overwrite the text just written
    // with the plain line for SIGABRT.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

// Called while the handlers are installed and not from within them, because it allocates memory.
QString FatalSignalText(int signal)
{
    return QStringLiteral("The program ended on signal %1 (%2)")
        .arg(signal)
        .arg(QString::fromLocal8Bit(strsignal(signal)));
}

void InstallFatalCrashHandlers(const QString& privateFolder)
{
    const QByteArray path =
        QFile::encodeName(IncludeTrailingPathDelimiter(privateFolder) + QLatin1String(PendingCrashFile));
    // The longest path that fits has 4095 bytes, as the closing zero needs one. With a longer one
    // no handler is installed, the terminate handler included.
    if (path.size() >= qsizetype(sizeof PendingPath))
        return;
    std::memcpy(PendingPath, path.constData(), size_t(path.size()) + 1);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        // Cut to 95 bytes to leave room for the zero. Each text is in place before its handler is
        // set, so a signal arriving during installation finds it ready.
        const QByteArray text = FatalSignalText(signal).toUtf8().left(sizeof SignalTexts[0] - 1);
        std::memcpy(SignalTexts[signal], text.constData(), size_t(text.size()) + 1);
        std::signal(signal, OnFatalSignal);
    }
    std::set_terminate(OnTerminate);
}

QString TakePendingCrashReport(const QString& privateFolder)
{
    QFile file(IncludeTrailingPathDelimiter(privateFolder) + QLatin1String(PendingCrashFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    file.close();
    // Removed once read, so one crash is not reported at every start.
    file.remove();
    return text;
}
