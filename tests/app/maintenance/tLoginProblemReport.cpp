// The company chooser's "show errors" (Ctrl+Alt+E) writes the problem report that maintenance builds
// from the crash reporter's entries and the problem log, and hands it to the desktop; with nothing
// logged it writes and opens nothing.
#include "app/fLogin.h"
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/uAmortFix.h"
#include "platform/os/uProcess.h"
#include "tests/app/tLoginFixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class LoginProblemReportTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        RegisterProblemReport();
        MakeLogin();
        login->PrivateFolder = ProgramDir();
    }
    void TearDown() override
    {
        ProblemReportBuilder() = {};
        LoginTest::TearDown();
    }
    void Write(const char* name, const QByteArray& text)
    {
        QFile f(ProgramDir() + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString Report() const
    {
        QFile f(ProgramDir() + QStringLiteral("ZolbekProblems.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

TEST_F(LoginProblemReportTest, ShowErrorsWritesMaintenanceReport)
{
    TDesktopOpenRecorder opened;
    login->doShowErrorsExecute();
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("ZolbekProblems.txt")));
    EXPECT_TRUE(opened.Targets().isEmpty());

    Write("Zolbek.elf", "  2.1 Date   : 01.02.2014 10:00\r\n  2.5 Message: Access violation\r\n");
    Write("ProblemLog.txt", "first || x\n");
    login->doShowErrorsExecute();
    const QString expected = ShowProblemLog(ProgramDir(), [](const QString& text) { return text; });
    ASSERT_FALSE(expected.isEmpty());
    // The numbered entry and the log's lines, as the one report routine joins them (not the raw files).
    EXPECT_EQ(Report(), expected);
    EXPECT_TRUE(Report().contains(QStringLiteral("1.)  Access violation   ||    01.02.2014 10:00")));
    ASSERT_EQ(opened.Targets().size(), 1);
    EXPECT_EQ(QFileInfo(opened.Targets().first()).fileName(), QStringLiteral("ZolbekProblems.txt"));
}
