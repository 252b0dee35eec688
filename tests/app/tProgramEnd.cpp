// The program's end is not left to its other windows: the message loop ends though a window refuses
// its close (a question answered Cancel, a window minimized), instead of running on with every
// window hidden.

#include "app/uStartup.h"
#include "platform/ui/uForm.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ProgramEndRefusingWindow : public TForm {
public:
    ProgramEndRefusingWindow() : TForm(nullptr, QStringLiteral("frmRefusing")) {}
    int Asked = 0;

protected:
    void FormCloseQuery(bool& canClose) override
    {
        ++Asked;
        canClose = false;
    }
};

} // namespace

TEST(ProgramEnd, TheMessageLoopEndsThoughAMinimizedWindowRefusesToClose)
{
    ResetApplicationTerminated();
    ProgramEndRefusingWindow window;
    window.Show();
    window.showMinimized();
    QTimer::singleShot(0, [] { TerminateApplication(); });
    // A loop left running ends here with 1 instead.
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    fallback.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(window.Asked, 1); // the windows were closed as their close boxes would be
    ResetApplicationTerminated();
}
