#pragma once
// The start-up splash: a borderless picture window in the centre of the screen while the program
// starts; a Friday picture on Fridays; optionally rounded, or shaped to its picture.

#include "platform/ui/uWindowLayer.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <QRegion>

class QImage;
class QLabel;
class QFrame;

class TfrmSplash : public TForm {
    Q_OBJECT
public:
    static constexpr int SplashWidth = 790;
    static constexpr int SplashHeight = 530;

    // Reads its pictures and marker files from programFolder as of `today`.
    TfrmSplash(const QString& programFolder, TDateTime today, QWidget* owner = nullptr);
    ~TfrmSplash() override;

    QLabel* lblStarting;
    QLabel* imgNormal;
    QLabel* imgReede;

    // Window message 1121: 1 shows the window and repaints it, 0 closes it, anything else does
    // nothing; answers 1 when the window was visible before, else 0.
    int SplashMessage(int wParam);

    // The window's region: empty unless rounded or shaped.
    QRegion WindowRegion() const { return FRegion; }

private:
    void LoadPicture(const QString& programFolder, TDateTime today);
    void ApplyShape(const QString& programFolder);
    QList<QFrame*> FEdges;
    QRegion FRegion;
};

// The region of a shaped window: the picture less every run of pixels of the key colour (the
// top-left pixel's colour).
QRegion RegionFromPicture(const QImage& picture);

// The splash while start-up runs (null when none is shown).
extern TfrmSplash* frmSplash;
