// Windows open on the screen: a stored placement from another or a larger desktop is put on the
// screen and fitted to it, and a window shown first without one opens in the middle of the screen.
#include "tUiFixture.h"

#include "platform/rtl/uIniFile.h"
#include "platform/ui/uForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>

namespace {

class TPlacedForm : public TForm {
public:
    TPlacedForm(const QString& name) : TForm(nullptr, name) { CreateForm(); }
};

TEST(FormPlacement, AWindowIsMovedOntoTheAreaAndFittedToIt)
{
    const QRect area(0, 0, 1000, 800);
    struct Case {
        const char* what;
        QRect wanted;
        bool shrink;
        QRect placed;
    };
    const Case cases[] = {
        {"inside stays", QRect(10, 20, 300, 200), true, QRect(10, 20, 300, 200)},
        {"right edge on the area's edge", QRect(700, 600, 300, 200), true, QRect(700, 600, 300, 200)},
        {"one pixel past the right edge", QRect(701, 600, 300, 200), true, QRect(700, 600, 300, 200)},
        {"left of the area", QRect(-2000, 100, 300, 200), true, QRect(0, 100, 300, 200)},
        {"below the area (a second screen gone)", QRect(50, 5000, 300, 200), true, QRect(50, 600, 300, 200)},
        {"exactly the area", QRect(0, 0, 1000, 800), true, QRect(0, 0, 1000, 800)},
        {"larger than the area", QRect(-10, -10, 1920, 1080), true, QRect(0, 0, 1000, 800)},
        {"larger, not shrunk", QRect(300, 300, 1920, 1080), false, QRect(0, 0, 1920, 1080)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormPlaceOnScreen(c.wanted, area, c.shrink), c.placed) << c.what;
    // An area offset on a second screen.
    EXPECT_EQ(FormPlaceOnScreen(QRect(0, 0, 300, 200), QRect(1920, 0, 1280, 1024)), QRect(1920, 0, 300, 200));
}

TEST(FormPlacement, AWindowShownFirstFitsTheScreenWithItsFrame)
{
    // The frame a window manager adds (1 px sides, a 20 px title bar, a 5 px bottom edge).
    const QMargins frame(1, 20, 1, 5);
    const QRect area(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QSize designed, wish;
        QMargins frame;
        QRect placed; // the frame's rectangle
    };
    const Case cases[] = {
        {"small, in the middle", QSize(800, 600), QSize(300, 200), frame, QRect(399, 187, 802, 625)},
        {"controls that wish the screen's height: the frame fits too", QSize(900, 600), QSize(1404, 1000),
         frame, QRect(97, 0, 1406, 1000)},
        {"frame and all exactly the screen", QSize(100, 100), QSize(1598, 975), frame,
         QRect(0, 0, 1600, 1000)},
        {"one pixel taller than that", QSize(100, 100), QSize(1598, 976), frame, QRect(0, 0, 1600, 1000)},
        {"no frame known", QSize(900, 600), QSize(1404, 1000), QMargins(), QRect(98, 0, 1404, 1000)},
        {"a designed size past the screen is kept", QSize(800, 1100), QSize(10, 10), frame,
         QRect(399, 0, 802, 1125)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormCentreFramed(c.designed, c.wish, area, c.frame), c.placed) << c.what;
}

// A place is saved as it is restored: the client area both ways. The first window of a start opens
// before the window manager has framed any window (no frame known), later ones with the frame of a
// shown window; a window saved and opened again, start after start, stays where it was (where the
// frame's top was saved, a start climbed by the title bar's height), and one that had its title bar
// off the screen moves onto it once and stays there.
TEST(FormPlacement, AStoredPlaceOpensWhereItWasStartAfterStart)
{
    const QRect area(0, 0, 1600, 1000);
    const QMargins frames[] = {QMargins(), QMargins(1, 20, 1, 1), QMargins(4, 30, 4, 4)};
    struct Case {
        const char* what;
        QRect stored;
        bool kept; // opens exactly where it was stored, with every frame
    };
    const Case cases[] = {
        {"in the middle", QRect(300, 200, 800, 600), true},
        {"its frame's top on the screen's top", QRect(300, 30, 800, 600), true},
        {"at the bottom right corner", QRect(796, 396, 800, 600), true},
        {"title bar above the screen", QRect(300, 5, 800, 600), false},
        {"client at the screen's left edge", QRect(0, 200, 800, 600), false},
    };
    for (const Case& c : cases)
        for (const QMargins& opening : frames) {
            SCOPED_TRACE(std::string(c.what) + ", frame top " + std::to_string(opening.top()));
            // Saving writes the client area the window opened at (the window manager keeps a client
            // placed before it framed the window where it was put).
            QRect saved = FormRestoredGeometry(c.stored, opening, area);
            if (c.kept) {
                EXPECT_EQ(saved, c.stored);
            }
            EXPECT_TRUE(area.contains(saved.marginsAdded(opening)));
            for (int start = 0; start < 3; ++start) {
                const QRect again = FormRestoredGeometry(saved, opening, area);
                EXPECT_EQ(again, saved) << "start " << start;
                saved = again;
            }
        }
}

// The frame the platform puts around a shown window (the room the screen has for a window's
// client area is the screen less that).
QSize FramedRoom()
{
    TPlacedForm probe(QStringLiteral("frmProbe"));
    probe.resize(100, 100);
    probe.Show();
    const QSize frame = probe.frameGeometry().size() - probe.geometry().size();
    return QApplication::primaryScreen()->availableGeometry().size() - frame;
}

using FormPlacementTest = TUiTest;

TEST_F(FormPlacementTest, AStoredPlacementOffTheScreenOpensOnIt)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    const QString ini = TempPath(QStringLiteral("forms2.ini"));
    {
        TIniFile file(ini);
        file.WriteInteger(QStringLiteral("frmJournalEntry"), QStringLiteral("Left"), avail.right() + 3000);
        file.WriteInteger(QStringLiteral("frmJournalEntry"), QStringLiteral("Top"), -500);
        file.WriteInteger(QStringLiteral("frmJournalEntry"), QStringLiteral("Width"), avail.width() + 400);
        file.WriteInteger(QStringLiteral("frmJournalEntry"), QStringLiteral("Height"), 300);
    }
    TPlacedForm form(QStringLiteral("frmJournalEntry"));
    form.SetPlacementFile(ini);
    form.Show();
    const QRect g = form.geometry();
    // The platform may add its window frame around the placed area.
    EXPECT_TRUE(avail.adjusted(-4, -4, 4, 4).contains(g))
        << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " in " << avail.x() << ","
        << avail.y() << " " << avail.width() << "x" << avail.height();
    EXPECT_EQ(form.height(), 300);
}

// A window stored a title bar's height above the screen (Top=-20, where a window placed before the
// window manager framed it leaves its frame): it opens with its frame whole on the screen, its size
// kept, also as the first window of the program.
TEST_F(FormPlacementTest, AStoredPlacementJustAboveTheScreenOpensWithItsFrameOnIt)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    const QString ini = TempPath(QStringLiteral("zolbek.ini"));
    {
        TIniFile file(ini);
        file.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Left"), avail.left() + 40);
        file.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Top"), avail.top() - 20);
        file.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Width"), 400);
        file.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Height"), 300);
    }
    for (QWidget* window : QApplication::topLevelWidgets())
        ASSERT_FALSE(window->isVisible()) << window->objectName().toStdString();
    TPlacedForm form(QStringLiteral("frmMain"));
    form.SetPlacementFile(ini);
    form.Show();
    EXPECT_TRUE(avail.contains(form.frameGeometry()));
    EXPECT_EQ(form.frameGeometry().top(), avail.top());
    EXPECT_EQ(form.size(), QSize(400, 300));
}

// A stored size below what the controls need near the screen's bottom: the window opens at the size
// it needs, moved up so that it stays whole on the screen.
TEST_F(FormPlacementTest, AStoredPlacementSmallerThanTheControlsNeedStaysOnTheScreen)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    const int need = avail.height() * 3 / 4;
    const QString ini = TempPath(QStringLiteral("forms.ini"));
    {
        TIniFile file(ini);
        file.WriteInteger(QStringLiteral("frmTall"), QStringLiteral("Left"), avail.left() + 10);
        file.WriteInteger(QStringLiteral("frmTall"), QStringLiteral("Top"), avail.bottom() - need / 2);
        file.WriteInteger(QStringLiteral("frmTall"), QStringLiteral("Width"), 300);
        file.WriteInteger(QStringLiteral("frmTall"), QStringLiteral("Height"), need / 3);
    }
    TPlacedForm form(QStringLiteral("frmTall"));
    auto* column = new QHBoxLayout(&form);
    auto* tall = new QWidget(&form);
    tall->setMinimumSize(200, need);
    column->addWidget(tall);
    form.SetPlacementFile(ini);
    form.Show();
    const QRect g = form.geometry();
    EXPECT_GE(form.height(), need);
    EXPECT_TRUE(avail.adjusted(-4, -4, 4, 4).contains(g))
        << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " in " << avail.width() << "x"
        << avail.height();
}

// A window stored as tall as the screen (its client area, as a window manager that frames it
// reports it): opened again, its frame and title bar are on the screen.
TEST_F(FormPlacementTest, AStoredPlacementAsTallAsTheScreenOpensWithItsFrameOnIt)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    const QString ini = TempPath(QStringLiteral("forms3.ini"));
    {
        TIniFile file(ini);
        file.WriteInteger(QStringLiteral("frmWhole"), QStringLiteral("Left"), avail.left() + 10);
        file.WriteInteger(QStringLiteral("frmWhole"), QStringLiteral("Top"), avail.top());
        file.WriteInteger(QStringLiteral("frmWhole"), QStringLiteral("Width"), 400);
        file.WriteInteger(QStringLiteral("frmWhole"), QStringLiteral("Height"), avail.height());
    }
    const QSize room = FramedRoom();
    TPlacedForm form(QStringLiteral("frmWhole"));
    form.SetPlacementFile(ini);
    form.Show();
    EXPECT_EQ(form.height(), room.height());
    EXPECT_TRUE(avail.contains(form.frameGeometry()));
}

// Closed and opened again (a start after a start) a window keeps its place and size, also when it
// was maximized.
TEST_F(FormPlacementTest, AWindowClosedAndOpenedAgainKeepsItsPlace)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    const QString ini = TempPath(QStringLiteral("round.ini"));
    const QRect placed(avail.left() + 37, avail.top() + 53, 420, 310);
    for (const bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        {
            TPlacedForm form(QStringLiteral("frmRound"));
            form.SetPlacementFile(ini);
            form.Show();
            form.setGeometry(placed);
            if (maximized)
                form.SetWindowState(TWindowState::wsMaximized);
            form.Close();
        }
        for (int start = 0; start < 3; ++start) {
            TPlacedForm form(QStringLiteral("frmRound"));
            form.SetPlacementFile(ini);
            form.Show();
            EXPECT_EQ(form.WindowState() == TWindowState::wsMaximized, maximized);
            EXPECT_EQ(maximized ? form.normalGeometry() : form.geometry(), placed) << "start " << start;
            form.Close();
        }
    }
}

TEST_F(FormPlacementTest, AWindowWithoutAPlacementOpensInTheMiddleOfTheScreen)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    TPlacedForm form(QStringLiteral("frmFresh"));
    form.resize(400, 300);
    form.Show();
    EXPECT_TRUE(avail.contains(form.geometry()));
    EXPECT_LE(std::abs(form.geometry().center().x() - avail.center().x()), 4);
    EXPECT_LE(std::abs(form.geometry().center().y() - avail.center().y()), 4);
}

// A control that asks for a given size and makes do with less.
class TWishWidget : public QWidget {
public:
    TWishWidget(QWidget* parent, QSize wish) : QWidget(parent), Wish(wish) {}
    QSize sizeHint() const override { return Wish; }
    QSize minimumSizeHint() const override { return {10, 10}; }
    QSize Wish;
};

TEST_F(FormPlacementTest, AWindowWithoutAPlacementGrowsToItsControlsButNotPastTheScreen)
{
    struct Case {
        const char* what;
        QSize designed, wish, opened;
    };
    const QSize room = FramedRoom();
    const int w = room.width(), h = room.height();
    const Case cases[] = {
        {"grows to what its controls ask", {300, 200}, {520, 150}, {520, 200}},
        {"a designed size above the wish is kept", {600, 400}, {520, 150}, {600, 400}},
        {"grows up to the screen's width, frame and all", {300, 200}, {w + 1, 150}, {w, 200}},
        {"exactly the screen, frame and all", {300, 200}, {w, h}, {w, h}},
    };
    for (const Case& c : cases) {
        TPlacedForm form(QStringLiteral("frmWish"));
        auto* row = new QHBoxLayout(&form);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new TWishWidget(&form, c.wish));
        form.resize(c.designed);
        form.Show();
        EXPECT_EQ(form.size(), c.opened) << c.what;
    }
}

TEST_F(FormPlacementTest, ControlsShownLaterWidenTheWindowWithinTheScreen)
{
    const int screenWidth = FramedRoom().width();
    for (const int later : {150, screenWidth}) {
        TPlacedForm form(QStringLiteral("frmLater"));
        auto* row = new QHBoxLayout(&form);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new TWishWidget(&form, {300, 100}));
        auto* extra = new TWishWidget(&form, {later, 100});
        row->addWidget(extra);
        extra->hide();
        form.resize(300, 200);
        form.Show();
        ASSERT_EQ(form.width(), 300);
        extra->show();
        form.GrowToFit();
        EXPECT_EQ(form.width(), std::min(300 + later, screenWidth)) << later;
        EXPECT_EQ(form.height(), 200);
        // Already wide enough: nothing changes.
        form.GrowToFit();
        EXPECT_EQ(form.width(), std::min(300 + later, screenWidth));
    }
}

// A window near the screen's right edge whose minimum grows (a caption of its bars grew) is moved
// back so that its frame stays on the screen.
TEST_F(FormPlacementTest, AWindowWidenedNearTheEdgeIsMovedBackOnTheScreen)
{
    const QRect avail = QApplication::primaryScreen()->availableGeometry();
    TPlacedForm form(QStringLiteral("frmEdge"));
    form.resize(300, 200);
    form.Show();
    form.move(avail.right() - 320, avail.top() + 10);
    ASSERT_TRUE(avail.contains(form.frameGeometry()));
    form.setMinimumWidth(400);
    ASSERT_EQ(form.width(), 400);
    EXPECT_FALSE(avail.contains(form.frameGeometry()));
    form.KeepOnScreen();
    EXPECT_TRUE(avail.contains(form.frameGeometry()));
    EXPECT_EQ(form.frameGeometry().right(), avail.right());
    EXPECT_EQ(form.width(), 400);
}

} // namespace
