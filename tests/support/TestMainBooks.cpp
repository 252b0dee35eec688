// The main of the books' tests: a QCoreApplication only, so nothing below the windows can lean on a
// window, a screen or the modal hub. Sets ZOLBEK_BIN_DIR and ZOLBEK_SOURCE_DIR like the window tests'
// main.
#include "platform/os/uProcess.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("ZOLBEK_BIN_DIR"))
        qputenv("ZOLBEK_BIN_DIR", ZOLBEK_BUILD_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("ZOLBEK_SOURCE_DIR"))
        qputenv("ZOLBEK_SOURCE_DIR", ZOLBEK_SOURCE_ROOT);
    QCoreApplication app(argc, argv);
    // No test hands a file or an address to the desktop: every open is recorded and dropped, and a
    // test that checks its opens puts its own recorder on top of this one.
    TDesktopOpenRecorder noDesktopOpens;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
