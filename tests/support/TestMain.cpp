// One main for every test executable: a QApplication on the offscreen platform (windows can be
// created and rendered), then GoogleTest.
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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
