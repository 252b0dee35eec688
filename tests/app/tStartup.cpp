#include "app/fSplash.h"
#include "app/uMainHelpers.h"
#include "app/fStartup.h"
#include "platform/os/uMutex.h"
#include "tMainFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <stdexcept>

namespace {

class StartupTest : public TInstallationTest {
protected:
    // A table of recorders; the row named "Broken" raises when created.
    std::vector<TStartupRow> Table(std::initializer_list<std::pair<const char*, TStartupStage>> rows)
    {
        std::vector<TStartupRow> table;
        for (const auto& [name, stage] : rows)
            table.push_back({name, stage, [this, name = name]() -> QObject* {
                                 Order.append(QLatin1String(name));
                                 if (qstrcmp(name, "Broken") == 0)
                                     throw std::runtime_error("cannot create");
                                 return new QObject;
                             }});
        return table;
    }
    void SetUp() override
    {
        TInstallationTest::SetUp();
        QFile(ProgramDir() + QStringLiteral("development.txt")).open(QIODevice::WriteOnly);
    }
    QStringList Order;
};

TEST_F(StartupTest, CreatesCoreThenDialogsThenWindowsAndHoldsTheMainMutexUntilFinish)
{
    TStartup startup(Table({{"Windows1", TStartupStage::Windows},
                            {"Core1", TStartupStage::Core},
                            {"Dialogs1", TStartupStage::Dialogs},
                            {"Core2", TStartupStage::Core},
                            {"Windows2", TStartupStage::Windows}}));
    EXPECT_EQ(startup.Start(), TStartResult::Running);
    EXPECT_EQ(Order, QStringList({"Core1", "Core2", "Dialogs1", "Windows1", "Windows2"}));
    EXPECT_TRUE(MutexExists(QStringLiteral("VrenkZolbekMainAppIsRunning")));
    startup.Finish();
    EXPECT_FALSE(MutexExists(QStringLiteral("VrenkZolbekMainAppIsRunning")));
    EXPECT_FALSE(QFileInfo::exists(StartMarkerPath()));
}

TEST_F(StartupTest, AWindowThatCannotBeCreatedLeavesTheMarkerAndTheMessageAndEnds)
{
    TModalHub::QueueAnswer(mrOk);
    TStartup startup(Table({{"Core1", TStartupStage::Core},
                            {"Windows1", TStartupStage::Windows},
                            {"Broken", TStartupStage::Windows},
                            {"Windows3", TStartupStage::Windows}}));
    EXPECT_EQ(startup.Start(), TStartResult::Failed);
    EXPECT_EQ(Order, QStringList({"Core1", "Windows1", "Broken"}));
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_TRUE(QFileInfo::exists(StartMarkerPath()));
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts().first().startsWith(
        QStringLiteral("Zolbek had problems opening your database.")));
}

TEST_F(StartupTest, TheUpdaterReplacingFilesEndsTheStartSilently)
{
    TNamedMutex updater(QStringLiteral("ZolbekUpdaterUnzipOnProgress"));
    ASSERT_TRUE(updater.TryAcquire());
    TStartup startup(Table({{"Core1", TStartupStage::Core}}));
    EXPECT_EQ(startup.Start(), TStartResult::UpdaterBusy);
    EXPECT_TRUE(Order.isEmpty());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(StartMarkerPath()));
    EXPECT_FALSE(startup.MainMutexHeld());
}

} // namespace

namespace {

// 2014-06-13 was a Friday, 2014-06-12 a Thursday (days since 1899-12-30).
constexpr TDateTime Friday = 41803;
constexpr TDateTime Thursday = 41802;

class SplashTest : public TInstallationTest {
protected:
    void Touch(const char* name) { QFile(ProgramDir() + QLatin1String(name)).open(QIODevice::WriteOnly); }
    // A picture in a key colour with a differently coloured block in the middle.
    void WritePicture(const char* name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        for (int y = height / 4; y < height * 3 / 4; ++y)
            for (int x = width / 4; x < width * 3 / 4; ++x)
                image.setPixelColor(x, y, QColor(10, 120, 200));
        ASSERT_TRUE(image.save(ProgramDir() + QLatin1String(name), "BMP"));
    }
};

TEST_F(SplashTest, OnAFridayWithoutItsPictureTheFridayControlShowsEmptyUnderTheLabel)
{
    WritePicture("Splash.bmp", 100, 80);
    TfrmSplash friday(ProgramDir(), Friday);
    EXPECT_TRUE(friday.imgReede->isVisibleTo(&friday));
    EXPECT_FALSE(friday.imgNormal->isVisibleTo(&friday));
    EXPECT_TRUE(friday.imgReede->pixmap().isNull());
    EXPECT_TRUE(friday.lblStarting->isVisibleTo(&friday));

    TfrmSplash thursday(ProgramDir(), Thursday);
    EXPECT_TRUE(thursday.imgNormal->isVisibleTo(&thursday));
    EXPECT_FALSE(thursday.imgNormal->pixmap().isNull());
    EXPECT_EQ(thursday.size(), QSize(TfrmSplash::SplashWidth, TfrmSplash::SplashHeight));
    EXPECT_TRUE(thursday.WindowRegion().isEmpty());
}

TEST_F(SplashTest, RoundWinsOverShapedAndShapedCutsTheKeyColourAway)
{
    WritePicture("Splash.bmp", 100, 80);
    Touch("Shaped.txt");
    {
        TfrmSplash shaped(ProgramDir(), Thursday);
        EXPECT_EQ(shaped.size(), QSize(100, 80));
        EXPECT_EQ(shaped.WindowRegion(), QRegion(25, 20, 50, 40));
    }
    Touch("Round.txt");
    TfrmSplash round(ProgramDir(), Thursday);
    EXPECT_EQ(round.size(), QSize(TfrmSplash::SplashWidth, TfrmSplash::SplashHeight));
    EXPECT_TRUE(
        round.WindowRegion().contains(QPoint(TfrmSplash::SplashWidth / 2, TfrmSplash::SplashHeight / 2)));
    EXPECT_FALSE(round.WindowRegion().contains(QPoint(3, 3)));
}

TEST(SplashRegion, CutsEveryRunOfTheTopLeftColourIncludingRunsThatReachTheRowEnd)
{
    QImage image(6, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(2, 0, Qt::black);
    image.setPixelColor(0, 1, Qt::black);
    image.setPixelColor(3, 1, Qt::black);
    // Row 0: white white black white white white; row 1: black white white black white white.
    const QRegion region = RegionFromPicture(image);
    EXPECT_EQ(region, QRegion(2, 0, 1, 1) + QRegion(0, 1, 1, 1) + QRegion(3, 1, 1, 1));
}

TEST_F(SplashTest, MessageShowsAndClosesAndAnswersWhetherItWasVisible)
{
    TfrmSplash splash(ProgramDir(), Thursday);
    EXPECT_EQ(splash.SplashMessage(1), 0);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.SplashMessage(7), 1);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.SplashMessage(0), 1);
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
