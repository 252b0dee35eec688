#pragma once
// The window side of the contact person's picture (uContactPicture.h): loading a BMP, JPEG or PNG
// file into its thumbnail with a Lanczos-3 resample, and the thumbnail saved as a 32-bit "cperson.bmp"
// that replaces the old one atomically: the new file is written beside it first and renamed over it
// only when the save it belongs to has committed.

#include "platform/ui/uWindowLayer.h"

#include <QImage>
#include <QString>
#include <memory>

class QSaveFile;

// The picture resampled to size with a separable Lanczos-3 filter (a = 3; widened when shrinking so
// every source pixel counts), in 32-bit ARGB.
QImage LanczosResample(const QImage& source, const QSize& size);

// The thumbnail of a picture file (ContactThumbnailSize); null with the reader's error in error when
// the file cannot be loaded.
QImage LoadContactThumbnail(const QString& path, QString* error = nullptr);

// The picture as a 32-bit bitmap file (bottom-up, BI_RGB, blue-green-red-alpha).
QByteArray EncodeBitmap32(const QImage& image);

// A replacement of the company's "cperson.bmp": Prepare writes the new picture (or notes its removal)
// without touching the old file; Commit puts it in place; going without Commit leaves the old one.
class TContactPictureWrite {
public:
    TContactPictureWrite();
    ~TContactPictureWrite();
    TContactPictureWrite(const TContactPictureWrite&) = delete;
    TContactPictureWrite& operator=(const TContactPictureWrite&) = delete;
    // A null thumbnail removes the picture. Raises EInOutError when the new file cannot be written.
    void Prepare(const QString& companyFolder, const QImage& thumbnail);
    // Raises EInOutError when the picture cannot be put in place or removed.
    void Commit();

private:
    QString FPath;
    std::unique_ptr<QSaveFile> FFile;
    bool FPrepared = false;
};
