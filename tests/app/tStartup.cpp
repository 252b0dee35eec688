/*
 * Tests the program's start: the staged creation of its objects by TStartup, the first start in a
 * fresh home folder, and the splash window with the region cut from its picture. The TStartup
 * tests hand it a table of small factories that note their names, then read the order, the start
 * marker file and the main mutex. The fresh-home tests redirect HOME and the XDG variables before
 * the main window is built and put them back after it is gone. The splash tests write pictures and
 * marker files into the program folder before each window is constructed.
 */
#include "app/fSplash.h"
#include "app/uAddCompany.h"
#include "app/uMainHelpers.h"
#include "app/fStartup.h"
#include "platform/os/uMutex.h"
#include "tMainFixture.h"
#include "tests/support/tFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <stdexcept>
#include <sys/stat.h>

namespace {

class StartupTest : public TInstallationTest {
protected:
    // A table of recorders; the row named "Broken" raises when created.
    std::vector<TStartupRow> Table(std::initializer_list<std::pair<const char*, TStartupStage>> rows)
    {
        std::vector<TStartupRow> table;
        // The init-capture copies the pointer, because the binding itself ends with each turn of
        // the loop. The text it points to is a string literal and stays valid when TStartup calls
        // the factory later.
        for (const auto& [name, stage] : rows)
            table.push_back({name, stage, [this, name = name]() -> QObject* {
                                 // Noted before the throw, so the row that fails still appears in
                                 // Order.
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
        // Opening for writing is enough to create the empty file; the temporary QFile closes it at
        // the end of the statement.
        QFile(ProgramDir() + QStringLiteral("development.txt")).open(QIODevice::WriteOnly);
    }
    QStringList Order;
};

TEST_F(StartupTest, CreatesCoreThenDialogsThenWindowsAndHoldsTheMainMutexUntilFinish)
{
    // The rows are mixed on purpose. Stages decide first, and within a stage the table's order
    // holds: Core2 stands after Dialogs1 here but is created before it, right behind Core1.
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
    // Queued beforehand, because the message appears inside Start() and needs its answer there.
    TModalHub::QueueAnswer(mrOk);
    TStartup startup(Table({{"Core1", TStartupStage::Core},
                            {"Windows1", TStartupStage::Windows},
                            {"Broken", TStartupStage::Windows},
                            {"Windows3", TStartupStage::Windows}}));
    EXPECT_EQ(startup.Start(), TStartResult::Failed);
    // Rows created before the failure stay in the list, and Windows3 after it is never tried.
    EXPECT_EQ(Order, QStringList({"Core1", "Windows1", "Broken"}));
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_TRUE(QFileInfo::exists(StartMarkerPath()));
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts().first().startsWith(
        QStringLiteral("Zolbek had problems opening your database.")));
}

TEST_F(StartupTest, TheUpdaterReplacingFilesEndsTheStartSilently)
{
    // The test itself holds the mutex in the updater's place. Start() has to notice it before
    // creating a row, writing the marker or keeping the main mutex, as the checks below show.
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

// A first start on a fresh account: HOME and the XDG folders point into a temporary folder, and the
// program folder stands for a build folder.
class FreshHomeTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        // A failed start leaves the terminated state set, so it is cleared here and again in
        // TearDown to keep tests independent.
        ResetApplicationTerminated();
        ResetVisualSettingsOnExit = false;
        TMainWindowFixture::SetUp();
        // The installation names no place for the books.
        QFile::remove(ProgramDir() + QStringLiteral("sets.ini"));
        // Read after the base SetUp, so these are the values the fixture works with. A variable
        // that is not set comes back as a null array, which TearDown tells apart from a value.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            FSaved.append({name, qgetenv(name)});
        qputenv("HOME", QFile::encodeName(Home()));
        // The data home is the default one below HOME.
        qunsetenv("XDG_DATA_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home() + QStringLiteral(".config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Home() + QStringLiteral(".cache")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(Home() + QStringLiteral(".local/state")));
    }
    void TearDown() override
    {
        // The window goes while its folders are still the fresh ones; then the fixture's own
        // environment comes back before the fixture restores the one it found.
        Main.reset();
        // Writing a null value back would leave the variable set but empty, so one that did not
        // exist is removed instead.
        for (const auto& [name, value] : FSaved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        TMainWindowFixture::TearDown();
        ResetApplicationTerminated();
    }
    QString Home() const { return RootPath(QStringLiteral("home")) + QLatin1Char('/'); }

    QList<QPair<const char*, QByteArray>> FSaved;
};

TEST_F(FreshHomeTest, TheFirstCompanyLiesInTheUsersDataFolderClosedToOthers)
{
    // Clears the umask for this test and restores it on every way out. Without this, a strict
    // umask could hide a mistake: under 077 a folder requested with 0777 comes out as 0700 and
    // would pass the checks below.
    struct TAnyoneMayWrite {
        mode_t Old = ::umask(0);
        ~TAnyoneMayWrite() { ::umask(Old); }
    } umask;
    Main = std::make_unique<TfrmMain>(
        QStringList{QStringLiteral("dontDoDatabaseLogin"), QStringLiteral("norights")});
    // With XDG_DATA_HOME unset, the standard's default applies: .local/share below HOME.
    const QString books = Home() + QStringLiteral(".local/share/zolbek/");
    EXPECT_EQ(Main->PrivateFolder, books);

    TAddCompanyRequest request;
    request.PrivateFolder = Main->PrivateFolder;
    request.TemplateArchive = QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("template_ee.zip"));
    request.TypedName = QStringLiteral("First Company");
    request.CountryCode = QStringLiteral("EE");
    const TAddedCompany added = AddCompany(request);

    // Only the beginning is compared, since AddCompany chooses the company's own folder.
    EXPECT_TRUE(added.FolderPath.startsWith(books + QStringLiteral("data/")))
        << added.FolderPath.toStdString();
    EXPECT_FALSE(added.FolderPath.startsWith(ProgramDir()));
    EXPECT_FALSE(added.FolderPath.startsWith(qEnvironmentVariable("ZOLBEK_BIN_DIR")));
    EXPECT_TRUE(QFileInfo::exists(added.FolderPath + QStringLiteral("/company.db")));
    // Under umask 000 nothing on the way to the books is open to other users.
    for (const QString& path : {Home() + QStringLiteral(".local"), Home() + QStringLiteral(".local/share"),
                                books, books + QStringLiteral("data")})
        EXPECT_EQ(FileMode(path), 0700) << path.toStdString();
    EXPECT_EQ(FileMode(books + QStringLiteral("databases.lst")), 0600);
    EXPECT_EQ(FileMode(books + QStringLiteral("zolbek.ini")), 0600);
    // The group may read and enter this folder by its own mode, but the 0700 folders above it
    // already keep everyone except the owner from reaching it.
    EXPECT_EQ(FileMode(added.FolderPath), 0750);
    // Nothing of the books beside the program.
    for (const char* name : {"data", "databases.lst", "zolbek.ini"})
        EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QLatin1String(name))) << name;
}

TEST_F(FreshHomeTest, AHomeWhereNoFolderCanBeMadeStopsTheStartWithAMessage)
{
    // Creating a folder below a plain file fails whatever the permissions, so the test holds for
    // root too.
    QFile(RootPath(QStringLiteral("home"))).open(QIODevice::WriteOnly); // a file, not a folder
    TModalHub::QueueAnswer(mrOk);
    Main = std::make_unique<TfrmMain>(
        QStringList{QStringLiteral("dontDoDatabaseLogin"), QStringLiteral("norights")});
    EXPECT_TRUE(Main->StartFailed);
    EXPECT_TRUE(ApplicationTerminated());
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(TModalHub::ShownTexts().first().contains(Home()))
        << TModalHub::ShownTexts().first().toStdString();
    // The start must not fall back to the program folder for the books.
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("data")));
}

// 2014-06-13 was a Friday, 2014-06-12 a Thursday (days since 1899-12-30).
constexpr TDateTime Friday = 41803;
// Day 0 was a Saturday, so the remainder by 7 gives the weekday: 41803 = 7 * 5971 + 6 is six days
// on, a Friday, and 41802 leaves 5, a Thursday.
constexpr TDateTime Thursday = 41802;

class SplashTest : public TInstallationTest {
protected:
    void Touch(const char* name) { QFile(ProgramDir() + QLatin1String(name)).open(QIODevice::WriteOnly); }
    // A picture in a key colour with a differently coloured block in the middle.
    void WritePicture(const char* name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 255));
        // The block covers the middle half each way. A 100 by 80 picture gets x 25 to 74 and y 20
        // to 59, which is the 50 by 40 region at (25, 20) expected of the shaped splash.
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
    // isVisibleTo tells whether the control would show once its window does, so the splash need
    // not be opened.
    EXPECT_TRUE(friday.imgReede->isVisibleTo(&friday));
    EXPECT_FALSE(friday.imgNormal->isVisibleTo(&friday));
    EXPECT_TRUE(friday.imgReede->pixmap().isNull());
    EXPECT_TRUE(friday.lblStarting->isVisibleTo(&friday));

    TfrmSplash thursday(ProgramDir(), Thursday);
    EXPECT_TRUE(thursday.imgNormal->isVisibleTo(&thursday));
    EXPECT_FALSE(thursday.imgNormal->pixmap().isNull());
    EXPECT_EQ(thursday.size(), QSize(TfrmSplash::SplashWidth, TfrmSplash::SplashHeight));
    // An empty region means the window has no cut shape.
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
    // Shaped.txt is still there, so both markers are present now. The size returns to the fixed
    // one instead of the picture's 100 by 80.
    Touch("Round.txt");
    TfrmSplash round(ProgramDir(), Thursday);
    EXPECT_EQ(round.size(), QSize(TfrmSplash::SplashWidth, TfrmSplash::SplashHeight));
    EXPECT_TRUE(
        round.WindowRegion().contains(QPoint(TfrmSplash::SplashWidth / 2, TfrmSplash::SplashHeight / 2)));
    // The corner lies outside the round shape, while the centre is inside.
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
    // The top-left pixel is white, so white is cut and the three black pixels remain, each as a 1
    // by 1 rectangle. Adding regions unites them. Both rows end in a white run, which must be cut
    // without a black pixel to close it.
    EXPECT_EQ(region, QRegion(2, 0, 1, 1) + QRegion(0, 1, 1, 1) + QRegion(3, 1, 1, 1));
}

TEST_F(SplashTest, MessageShowsAndClosesAndAnswersWhetherItWasVisible)
{
    TfrmSplash splash(ProgramDir(), Thursday);
    // The answer describes the state before the call: 0 here, because the window was still hidden,
    // although it is visible afterwards.
    EXPECT_EQ(splash.SplashMessage(1), 0);
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.SplashMessage(7), 1);
    EXPECT_TRUE(splash.isVisible());
    // Message 0 closes the window, yet still answers 1, as it was visible until then.
    EXPECT_EQ(splash.SplashMessage(0), 1);
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
