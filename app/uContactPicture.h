#pragma once
// The contact person's picture: "cperson.bmp" in the company folder, a thumbnail of at most 120 by
// 120 pixels. A picture wider than high becomes 120 wide, one higher than wide 120 high, the other
// side in proportion (whole pixels, rounded down: 400 x 200 gives 120 x 60); a square one 110 x 110.

#include <QSize>
#include <QString>

inline const char* const ContactPictureFileName = "cperson.bmp";
inline constexpr int ContactThumbnailSide = 120;
inline constexpr int ContactThumbnailSquare = 110;

// The thumbnail's size for a picture of w x h pixels; empty for an empty picture. A side that would
// round down to nothing keeps one pixel.
QSize ContactThumbnailSize(int w, int h);

// "cperson.bmp" in the company folder.
QString ContactPicturePath(const QString& companyFolder);
