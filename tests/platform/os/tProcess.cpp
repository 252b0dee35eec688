/*
 * Starts real programs and checks what they receive, and checks which targets may be handed to the
 * desktop. For arguments, the helper writes its own list to a file as a QDataStream and
 * ReadArguments waits for that file and decodes it, so the whole way through process start is
 * covered. Desktop opening is observed through a recorder that lists the targets passed on.
 */
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "tOsFixture.h"

#include <QDataStream>
#include <QDir>

using ProcessTest = OsTest;

namespace {

// Both sides use the default stream format of the same Qt, so no version is set. The helper
// renames the finished file into place, so it is complete once it exists.
QStringList ReadArguments(const QString& file)
{
    QStringList args;
    QDataStream stream(WaitForFile(file));
    stream >> args;
    return args;
}

} // namespace

TEST_F(ProcessTest, ArgumentsArriveUnchanged)
{
    // Each value breaks a different careless way of passing arguments: splitting at spaces,
    // stripping quotes, dropping empty ones, running them through a shell, taking a dash for an
    // option, a final backslash escaping a quote, and losing non-ASCII letters.
    const QStringList args = {QStringLiteral("two words"),
                              QStringLiteral("say \"hi\""),
                              QStringLiteral("it's"),
                              QString(),
                              QStringLiteral("$HOME;`id` | x"),
                              QStringLiteral("-x"),
                              QStringLiteral("C:\\Program Files\\"),
                              QStringLiteral("Õun ja Ä")};
    const QString out = TempPath(QStringLiteral("args"));
    EXPECT_GT(StartProcess(HelperProgram(), QStringList{QStringLiteral("args"), out} + args, FRuntime.path()),
              0);
    EXPECT_EQ(ReadArguments(out), args);
}

TEST_F(ProcessTest, ProgramBesideIsFoundInTheProgramFolder)
{
    // The helper lies beside the test program, so the program folder is pinned there.
    SetProgramFolderForTests(QCoreApplication::applicationDirPath());
    const QString out = TempPath(QStringLiteral("beside"));
    EXPECT_GT(StartProgramBeside(QStringLiteral("os_test_helper"),
                                 {QStringLiteral("args"), out, QStringLiteral("hidden")}),
              0);
    EXPECT_EQ(ReadArguments(out), QStringList{QStringLiteral("hidden")});
    // The Windows name of a program means the same program here.
    const QString outExe = TempPath(QStringLiteral("beside-exe"));
    EXPECT_GT(StartProgramBeside(QStringLiteral("os_test_helper.exe"), {QStringLiteral("args"), outExe}), 0);
    EXPECT_EQ(ReadArguments(outExe), QStringList{});

    EXPECT_THROW(StartProgramBeside(QStringLiteral("drolm-missing"), {}), EOSError);
    // The fixture's TearDown clears only the runtime folder variable, so the program folder has to
    // be restored here.
    SetProgramFolderForTests({});
    EXPECT_THROW(StartProcess(TempPath(QStringLiteral("no-such-program")), {}), EOSError);
}

TEST_F(ProcessTest, DesktopOpensOnlyAllowedSchemes)
{
    const QString file = TempPath(QStringLiteral("report 2014.pdf"));
    // The file has to exist: the row for "missing.pdf" shows that a path to nothing is refused
    // even when "file" is allowed.
    QFile(file).open(QIODevice::WriteOnly);
    const QStringList web = {QStringLiteral("http"), QStringLiteral("https")};
    // One target with the schemes its caller allows and the exact text that should reach the
    // desktop.
    struct Case {
        QString Target;
        QStringList Allowed;
        QString Opened; // empty: refused with an error
    };
    const QList<Case> cases = {
        {QStringLiteral("https://example.com/help/117.htm"), web,
         QStringLiteral("https://example.com/help/117.htm")},
        {QStringLiteral("HTTP://example.com"), web, QStringLiteral("HTTP://example.com")},
        {QStringLiteral("www.example.com"), web, QStringLiteral("http://www.example.com")},
        {QStringLiteral("mailto://info@example.com"),
         {QStringLiteral("mailto")},
         QStringLiteral("mailto://info@example.com")},
        {QStringLiteral("callto://+372 555 1234"),
         {QStringLiteral("callto"), QStringLiteral("tel")},
         QStringLiteral("callto://+372 555 1234")},
        {file, {QStringLiteral("file")}, file},
        {QStringLiteral("javascript:alert(1)"), web, {}},
        {QStringLiteral("file:///etc/passwd"), web, {}},
        {QStringLiteral("mailto:x@example.com"), web, {}},
        {file, web, {}},
        {TempPath(QStringLiteral("missing.pdf")), {QStringLiteral("file")}, {}},
        {QStringLiteral("  "), web, {}},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps targets of earlier cases out of the comparison.
        TDesktopOpenRecorder recorder;
        if (c.Opened.isEmpty()) {
            EXPECT_THROW(OpenWithDesktop(c.Target, c.Allowed), EOSError) << c.Target.toStdString();
            // An error alone is not enough: nothing may have reached the desktop before it was
            // thrown.
            EXPECT_TRUE(recorder.Targets().isEmpty());
        } else {
            EXPECT_NO_THROW(OpenWithDesktop(c.Target, c.Allowed)) << c.Target.toStdString();
            EXPECT_EQ(recorder.Targets(), QStringList{c.Opened});
        }
    }
}
