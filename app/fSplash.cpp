/*
 * Builds the start-up window, loads the day's picture into one of two stacked labels and, when a
 * marker file asks for it, masks the window to a rounded or picture-shaped outline. The
 * constructor does all this before the window is shown, and the picture-shaped outline depends on
 * the label and picture that loading left behind. Afterwards SplashMessage shows or closes the
 * window, and the destructor withdraws the global pointer.
 */
#include "app/fSplash.h"

#include <QBitmap>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>

#include <QFileInfo>

TfrmSplash* frmSplash = nullptr;

TfrmSplash::TfrmSplash(const QString& programFolder, TDateTime today, QWidget* owner)
    : TForm(owner, QStringLiteral("frmSplash"))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetCaption(QStringLiteral("!Vrenk_Zolbek_Startup_Splash_Window!"));
    setFixedSize(SplashWidth, SplashHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    setPalette(pal);

    lblStarting = new QLabel(QStringLiteral("Starting, please wait..."), this);
    lblStarting->setObjectName(QStringLiteral("lblStarting"));
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setPixelSize(19);
    lblStarting->setFont(font);
    lblStarting->setAlignment(Qt::AlignCenter);
    lblStarting->setGeometry((SplashWidth - 433) / 2, SplashHeight / 2 - 15, 433, 30);

    // The fourth letter of the name picks the member: 'N' goes to imgNormal, 'R' to imgReede.
    for (const char* name : {"imgNormal", "imgReede"}) {
        auto* image = new QLabel(this);
        image->setObjectName(QLatin1String(name));
        image->setGeometry(0, 0, SplashWidth, SplashHeight);
        image->hide();
        (name[3] == 'N' ? imgNormal : imgReede) = image;
    }
    // The one-pixel frame along the edges.
    const QRect edges[] = {{0, 0, SplashWidth, 1},
                           {0, SplashHeight - 1, SplashWidth, 1},
                           {0, 0, 1, SplashHeight},
                           {SplashWidth - 1, 0, 1, SplashHeight}};
    for (const QRect& r : edges) {
        auto* line = new QFrame(this);
        line->setGeometry(r);
        line->setStyleSheet(QStringLiteral("background: #808080"));
        FEdges.append(line);
    }

    // ApplyShape reads the picture LoadPicture has set and may resize the window, so centring
    // comes after both.
    LoadPicture(programFolder, today);
    ApplyShape(programFolder);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    CreateForm();
}

TfrmSplash::~TfrmSplash()
{
    // The global is cleared only if it still points here, so destroying one splash cannot drop
    // another.
    if (frmSplash == this)
        frmSplash = nullptr;
}

// A picture that is missing or cannot be read leaves the label on the plain background.
void TfrmSplash::LoadPicture(const QString& programFolder, TDateTime today)
{
    const bool friday = DayOfTheWeek(today) == 5;
    QLabel* shown = friday ? imgReede : imgNormal;
    QLabel* hidden = friday ? imgNormal : imgReede;
    // The file name is appended directly, so programFolder must end with a separator.
    const QString file =
        programFolder + (friday ? QStringLiteral("Splash2.bmp") : QStringLiteral("Splash.bmp"));
    QPixmap picture;
    if (QFileInfo::exists(file) && picture.load(file))
        shown->setPixmap(picture);
    shown->show();
    hidden->hide();
    shown->raise();
    lblStarting->raise();
    // A loaded picture covers the text; without one the text stays on top.
    if (!picture.isNull())
        lblStarting->lower();
}

// Round.txt wins when both marker files exist. With neither, or with Shaped.txt but no loaded
// picture, FRegion stays empty.
void TfrmSplash::ApplyShape(const QString& programFolder)
{
    if (QFileInfo::exists(programFolder + QStringLiteral("Round.txt"))) {
        QPainterPath path;
        // The 2-pixel inset leaves the one-pixel frame outside the mask.
        path.addRoundedRect(QRectF(2, 2, width() - 4, height() - 4), 25, 25);
        FRegion = QRegion(path.toFillPolygon().toPolygon());
        setMask(FRegion);
        return;
    }
    if (!QFileInfo::exists(programFolder + QStringLiteral("Shaped.txt")))
        return;
    // The window is not shown yet, so isVisible would be false for both labels.
    QLabel* shown = imgReede->isVisibleTo(this) ? imgReede : imgNormal;
    const QPixmap picture = shown->pixmap();
    if (picture.isNull())
        return;
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB888);
    setFixedSize(image.size());
    for (QLabel* img : {imgNormal, imgReede})
        img->setGeometry(0, 0, image.width(), image.height());
    // The frame lines were placed for the default size, not the picture's.
    for (QFrame* edge : FEdges)
        edge->hide();
    FRegion = RegionFromPicture(image);
    setMask(FRegion);
}

// Matching is exact and also cuts holes inside the picture: with key K, a row K K A K loses x 0-1
// and x 3, keeping only x 2.
QRegion RegionFromPicture(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    QRegion region(0, 0, image.width(), image.height());
    // A null picture has no top-left pixel to read.
    if (image.isNull())
        return region;
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        int x = 0;
        while (x < image.width()) {
            if (image.pixel(x, y) != key) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && image.pixel(x, y) == key)
                ++x;
            region -= QRegion(start, y, x - start, 1);
        }
    }
    return region;
}

int TfrmSplash::SplashMessage(int wParam)
{
    const int wasVisible = isVisible() ? 1 : 0;
    if (wParam == 1) {
        Show();
        // Paints at once, without waiting for the message loop.
        repaint();
    } else if (wParam == 0) {
        Close();
    }
    return wasVisible;
}
