// Crash reports below the window: the known-errors table, the one-shot signals, the report text,
// its sending over TLS with the fallback server, and the report a fatal crash leaves for the next start.

#include "app/uCrashReport.h"
#include "app/uExceptionHandler.h"
#include "platform/rtl/uExceptions.h"
#include "tests/platform/net/tNetServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes the crash path piece by piece: an error is classified, a signal may change how one error
// is treated, a report text is put together, and the report is sent or, after a fatal crash, left
// in a folder for the next start. The sending tests talk to mail servers run by the test itself,
// and the fatal crashes happen in a child process, because they end the process they occur in.
TEST(CrashRules, KnownErrorsAreSortedOut)
{
    // A row gives the error's text, its engine code and whether the program had started, then the
    // expected decision. Some codes carry a second number above the low byte: 6 | (1 << 8) is 262
    // and 10 | (3 << 8) is 778. Code 10 appears both with and without start-up finished, since
    // that alone turns a message into passing the error on.
    struct Case {
        const char* Message;
        int EngineCode;
        bool Started;
        TCrashAction Action;
        bool Antivirus;
    } cases[] = {
        {"database is locked", 5, true, TCrashAction::PassOn, false},
        {"database table is locked", 6 | (1 << 8), true, TCrashAction::PassOn, false},
        {"disk I/O error", 10 | (3 << 8), true, TCrashAction::ShowMessage, false},
        {"disk I/O error", 10, false, TCrashAction::PassOn, false}, // during start-up nothing is shown
        {"unable to open database file", 14, true, TCrashAction::ShowMessage, false},
        {"access permission denied", 3, true, TCrashAction::Report, true},
        {"attempt to write a readonly database", 8, true, TCrashAction::Report, true},
        {"Control 'x' has no parent window.", 0, true, TCrashAction::PassOn, false},
        {"SCREEN PRINTER DOES NOT SUPPORT PRINTING.", 0, true, TCrashAction::ShowMessage, false},
        {"Access violation. Read of address 00000341", 0, true, TCrashAction::FocusMain, false},
        {"The window does not have scroll bars. ", 0, true, TCrashAction::PassOn, false},
        {"Cannot focus a disabled or invisible window", 0, true, TCrashAction::PassOn, false},
        {"Something else broke", 0, true, TCrashAction::Report, false},
        {"", 0, true, TCrashAction::Report, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        // The class name is the same in every row, so differing decisions can come only from the
        // text, the code and the start-up flag.
        const TCrashDecision d = ClassifyCrash(
            {QStringLiteral("EEngineError"), QLatin1String(c.Message), c.EngineCode, false}, c.Started);
        EXPECT_EQ(d.Action, c.Action);
        EXPECT_EQ(d.Antivirus, c.Antivirus);
    }
    // The user is shown this advice in place of the engine's own wording.
    EXPECT_EQ(ClassifyCrash({{}, QStringLiteral("disk I/O error"), 10, false}, true).Text,
              QStringLiteral("Connection to the database lost. Please restart the program to try again"));
}

TEST(CrashRules, ASignalHoldsForOneOperationAndIsTakenOnce)
{
    // The signal is shared state: one left over from an earlier test would show up here.
    EXPECT_EQ(TakeCrashSignal(), TCrashSignal::None);
    {
        TCrashSignalGuard guard(TCrashSignal::DateError);
        EXPECT_EQ(TakeCrashSignal(), TCrashSignal::DateError);
        // Taking the signal clears it even while the guard is still alive, so a second error in
        // the same operation is treated as an ordinary one.
        EXPECT_EQ(TakeCrashSignal(), TCrashSignal::None);
    }
    {
        TCrashSignalGuard guard(TCrashSignal::DisableException);
        // No error came: the signal does not outlive its operation.
    }
    // The guard went out of scope with its signal untaken, and its destructor has to clear it;
    // otherwise the next unrelated error would be treated as the expected one.
    EXPECT_EQ(TakeCrashSignal(), TCrashSignal::None);
}

TEST(CrashRules, ReportTextHasItsBlocksInOrder)
{
    // The last four blocks are single letters, so a swapped pair or a missing blank line shows at
    // once in the expected text.
    const QString text =
        CrashReportText({QStringLiteral("Firma OÜ"), QStringLiteral("2014.088"), QStringLiteral("P"),
                         QStringLiteral("R"), QStringLiteral("W"), QStringLiteral("X")});
    EXPECT_EQ(text, QStringLiteral(
                        "Database: Firma OÜ\nVersion number: 2014.088\n = \n==================\n\nP\n\n\nR"
                        "\n\n\nW\n\n\nX"));
}

// Builds settings and server options that fit together: the certificate the server presents is
// also the one the sender is told to accept, so the TLS check can succeed on a local machine.
class CrashSendTest : public ::testing::Test {
protected:
    TOnlineSettings Settings(quint16 port, quint16 fallbackPort = 0) const
    {
        TOnlineSettings s;
        s.CrashMailbox = QStringLiteral("errors@maker.test");
        s.CrashServer = QStringLiteral("localhost");
        s.CrashPort = port;
        s.CrashUser = QStringLiteral("user");
        s.CrashPassword = QStringLiteral("secret");
        s.CaFile = Certificate.CertFile();
        // Port 0 means that no fallback is wanted; server and port then keep their defaults.
        if (fallbackPort) {
            s.CrashFallbackServer = QStringLiteral("localhost");
            s.CrashFallbackPort = fallbackPort;
        }
        return s;
    }
    TSmtpServerOptions Tls(QStringList auth = {}) const
    {
        TSmtpServerOptions o;
        o.OfferStartTls = true;
        o.AuthMechanisms = std::move(auth);
        // The options hold a pointer, not a copy. The certificate is a fixture member, so it
        // outlives the servers, which are locals of the test bodies.
        o.Certificate = &Certificate;
        return o;
    }
    TTestCertificate Certificate;
};

TEST_F(CrashSendTest, TheReportArrivesOverTlsLoggedIn)
{
    TSmtpTestServer server(Tls({QStringLiteral("PLAIN")}));
    const TCrashSendResult r =
        SendCrashReport(Settings(server.Port()), QStringLiteral("Boom"), QStringLiteral("the body"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_FALSE(r.UsedFallback);
    EXPECT_TRUE(server.LoggedIn());
    // Encryption was on before the sender's address was given, not just at some point in the
    // session.
    EXPECT_TRUE(server.TlsAtMailFrom());
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_TRUE(server.Messages()[0].contains("Subject: Boom"));
    EXPECT_TRUE(server.Messages()[0].contains("the body"));
}

TEST_F(CrashSendTest, WithoutTlsTheFirstServerIsRefusedAndTheFallbackTakesIt)
{
    // Offers a login but is not told to offer TLS, so a sender willing to log in unencrypted would
    // be caught by the AUTH check below.
    TSmtpServerOptions plain;
    plain.AuthMechanisms = {QStringLiteral("PLAIN")};
    TSmtpTestServer first(plain);
    TSmtpTestServer fallback(Tls());
    const TCrashSendResult r = SendCrashReport(Settings(first.Port(), fallback.Port()),
                                               QStringLiteral("Boom"), QStringLiteral("body"));
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_TRUE(r.UsedFallback);
    // Nothing, not even the login, went to the server that offered no TLS.
    EXPECT_FALSE(first.DataSeen());
    for (const QString& command : first.Commands())
        EXPECT_FALSE(command.startsWith(QLatin1String("AUTH")));
    ASSERT_EQ(fallback.Messages().size(), 1);
    // Tls() without arguments lists no login method, so the fallback has to accept the report
    // without one.
    EXPECT_FALSE(fallback.LoggedIn());
    EXPECT_TRUE(fallback.TlsAtMailFrom());

    // The fallback is tried once; when it refuses too, the report is not sent.
    TSmtpTestServer plainFallback(plain);
    const TCrashSendResult none = SendCrashReport(Settings(first.Port(), plainFallback.Port()),
                                                  QStringLiteral("Boom"), QStringLiteral("body"));
    EXPECT_FALSE(none.Ok);
    // The error text may be shown or logged, so the password from the settings must not appear in
    // it.
    EXPECT_FALSE(none.Error.contains(QLatin1String("secret")));
    // With empty settings Configured is false, which tells "nothing set up" apart from a sending
    // that failed.
    EXPECT_FALSE(SendCrashReport(TOnlineSettings{}, QStringLiteral("x"), QStringLiteral("y")).Configured);
}

TEST(CrashHook, ProgramFaultsEscapingAnEventGoToTheCrashReporter)
{
    QStringList faults, handled;
    // Both handlers write to local lists by reference, so they are removed again before the test
    // returns.
    SetCrashHandler([&](const TCrashEvent& e) { faults << e.ClassName + QLatin1Char('|') + e.Message; });
    SetApplicationExceptionHandler([&](const Exception& e) { handled << e.Message(); });
    HandleEventException(std::make_exception_ptr(std::out_of_range("index 7")));
    HandleEventException(std::make_exception_ptr(42));
    HandleEventException(std::make_exception_ptr(EConvertError(QStringLiteral("not a number"))));
    SetCrashHandler({});
    SetApplicationExceptionHandler({});
    // The standard exception is recorded under its base class name with its text. The thrown 42 is
    // no exception object, so both name and text are empty and just the separator remains. The
    // program's own exception type goes to the other handler.
    EXPECT_EQ(faults, (QStringList{"std::exception|index 7", "|"}));
    EXPECT_EQ(handled, QStringList{"not a number"});
}

TEST(CrashHook, AFatalCrashLeavesItsReportForTheNextStart)
{
    for (const char* how : {"signal", "terminate"}) {
        SCOPED_TRACE(how);
        // A new folder for each way of crashing, so the second pass cannot pick up the first one's
        // report.
        QTemporaryDir dir;
        QProcess crash;
        crash.start(QStringLiteral(CRASH_NOW_PROGRAM), {dir.path(), QLatin1String(how)});
        ASSERT_TRUE(crash.waitForFinished(20000));
        // CrashExit shows that the child really died from the fault and did not merely return an
        // error code.
        EXPECT_EQ(crash.exitStatus(), QProcess::CrashExit);
        const QString report = TakePendingCrashReport(dir.path());
        // The text for a signal is known beforehand and compared whole; for an uncaught exception
        // just its message has to appear somewhere in the report.
        if (QLatin1String(how) == QLatin1String("signal"))
            EXPECT_EQ(report, FatalSignalText(SIGSEGV));
        else
            EXPECT_TRUE(report.contains(QLatin1String("nobody catches this"))) << report.toStdString();
        // Taken once.
        EXPECT_TRUE(TakePendingCrashReport(dir.path()).isEmpty());
    }
}

} // namespace
