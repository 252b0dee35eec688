// One main for every test executable: a QApplication on the offscreen platform (windows can be
// created and rendered), then GoogleTest.
#include "platform/os/uProcess.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Where the built programs and installation files are, and the source tree (fixtures).
    if (qEnvironmentVariableIsEmpty("ZOLBEK_BIN_DIR"))
        qputenv("ZOLBEK_BIN_DIR", ZOLBEK_BUILD_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("ZOLBEK_SOURCE_DIR"))
        qputenv("ZOLBEK_SOURCE_DIR", ZOLBEK_SOURCE_ROOT);
    QApplication app(argc, argv);
    // No test hands a file or an address to the desktop: every open is recorded and dropped, and a
    // test that checks its opens puts its own recorder on top of this one.
    TDesktopOpenRecorder noDesktopOpens;
    ::testing::InitGoogleTest(&argc, argv);
    // A question nobody queued an answer for fails the test even where the code swallows the
    // exception the hub raises.
    TModalHub::SetUnansweredHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    return RUN_ALL_TESTS();
}
