/*
 * Works out a thumbnail's size in whole numbers and builds the picture's path inside a company
 * folder.
 */
#include "app/uContactPicture.h"

#include "platform/rtl/uPaths.h"

#include <algorithm>

QSize ContactThumbnailSize(int w, int h)
{
    if (w <= 0 || h <= 0)
        return {0, 0};
    if (w == h)
        return {ContactThumbnailSquare, ContactThumbnailSquare};
    // The product is taken in 64 bits, since a side above 17895697 times 120 overflows an int.
    const auto scaled = [](int side, int longSide) {
        return std::max(1, int(qint64(side) * ContactThumbnailSide / longSide));
    };
    if (w > h)
        return {ContactThumbnailSide, scaled(h, w)};
    return {scaled(w, h), ContactThumbnailSide};
}

QString ContactPicturePath(const QString& companyFolder)
{
    return IncludeTrailingPathDelimiter(companyFolder) + QLatin1String(ContactPictureFileName);
}
