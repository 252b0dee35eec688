/*
 * Turns a picture file into a thumbnail and writes it as a bitmap in two steps.
 * LoadContactThumbnail decodes the file and resamples it with LanczosResample, which filters the
 * rows first and the columns after them, using weights from ContactTapsFor. TContactPictureWrite
 * then encodes the result in Prepare and replaces the stored file only in Commit.
 */
#include "app/fContactPicture.h"

#include "app/uContactPicture.h"
#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QImageReader>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double ContactLanczosA = 3.0;

// The kernel is 1 at 0, falls to 0 at the other whole distances and is negative between some of
// them: at 1.5 it gives about -0.135.
double ContactLanczos(double x)
{
    x = std::fabs(x);
    // The formula would divide 0 by 0 here; its limit is 1.
    if (x < 1e-12)
        return 1.0;
    if (x >= ContactLanczosA)
        return 0.0;
    const double px = M_PI * x;
    return ContactLanczosA * std::sin(px) * std::sin(px / ContactLanczosA) / (px * px);
}

// The source pixels and weights that make each target pixel along one axis.
struct TContactTaps {
    int First = 0;
    std::vector<double> Weights;
};

// Shrinking 400 pixels to 100 gives a scale of 0.25, a stretch of 4 and a support of 12. Target
// pixel 0 then has its centre at 1.5 and would reach from -10 to 13, which is cut to 0 to 13, so
// it gets 14 weights.
std::vector<TContactTaps> ContactTapsFor(int sourceLength, int targetLength)
{
    const double scale = double(targetLength) / sourceLength;
    // Shrinking widens the kernel so that it spans every source pixel of the target pixel.
    const double stretch = std::max(1.0, 1.0 / scale);
    const double support = ContactLanczosA * stretch;
    std::vector<TContactTaps> taps(static_cast<size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        // Pixel centres lie at half steps; without the two halves the picture would shift.
        const double center = (i + 0.5) / scale - 0.5;
        const int first = std::max(0, int(std::ceil(center - support)));
        const int last = std::min(sourceLength - 1, int(std::floor(center + support)));
        TContactTaps& tap = taps[size_t(i)];
        tap.First = first;
        double total = 0;
        for (int j = first; j <= last; ++j) {
            const double w = ContactLanczos((j - center) / stretch);
            tap.Weights.push_back(w);
            total += w;
        }
        // Weights that sum to 1 keep the brightness of an even area, also at the borders, where
        // part of the kernel is cut off.
        if (total != 0)
            for (double& w : tap.Weights)
                w /= total;
    }
    return taps;
}

} // namespace

QImage LanczosResample(const QImage& source, const QSize& size)
{
    if (source.isNull() || size.isEmpty())
        return {};
    // Premultiplied, so that transparent pixels lend no colour to their neighbours.
    const QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int sw = in.width(), sh = in.height(), tw = size.width(), th = size.height();
    const std::vector<TContactTaps> across = ContactTapsFor(sw, tw);
    const std::vector<TContactTaps> down = ContactTapsFor(sh, th);

    // Horizontal pass into four doubles a pixel (b, g, r, a as QRgb's channels).
    std::vector<double> middle(size_t(tw) * size_t(sh) * 4);
    // The middle picture has the new width but still the old height: 400 by 300 shrunk to 100 by
    // 75 passes through 100 by 300.
    for (int y = 0; y < sh; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < tw; ++x) {
            const TContactTaps& tap = across[size_t(x)];
            // The order is red, green, blue, alpha, as the second pass hands them to qRgba.
            double c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < tap.Weights.size(); ++k) {
                const QRgb p = line[tap.First + int(k)];
                const double w = tap.Weights[k];
                c[0] += w * qRed(p);
                c[1] += w * qGreen(p);
                c[2] += w * qBlue(p);
                c[3] += w * qAlpha(p);
            }
            std::copy(c, c + 4, middle.begin() + (ptrdiff_t(y) * tw + x) * 4);
        }
    }
    QImage out(tw, th, QImage::Format_ARGB32_Premultiplied);
    // The kernel's negative parts can push a sum below 0 or above 255. Only the final values are
    // rounded and clamped, so the middle picture loses no precision.
    const auto clamp = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < th; ++y) {
        const TContactTaps& tap = down[size_t(y)];
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < tw; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < tap.Weights.size(); ++k) {
                const double* p = &middle[(size_t(tap.First + int(k)) * size_t(tw) + size_t(x)) * 4];
                const double w = tap.Weights[k];
                for (int n = 0; n < 4; ++n)
                    c[n] += w * p[n];
            }
            const int a = clamp(c[3]);
            // A premultiplied channel never exceeds its alpha.
            line[x] = qRgba(std::min(clamp(c[0]), a), std::min(clamp(c[1]), a), std::min(clamp(c[2]), a), a);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32);
}

QImage LoadContactThumbnail(const QString& path, QString* error)
{
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    return LanczosResample(picture, ContactThumbnailSize(picture.width(), picture.height()));
}

QByteArray EncodeBitmap32(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    const int w = pixels.width(), h = pixels.height();
    const quint32 imageBytes = quint32(w) * quint32(h) * 4;
    const quint32 offset = 14 + 40;
    // Zero filled, so header fields not set below are 0. A picture of 2 by 2 takes 54 + 16 = 70
    // bytes; rows of four-byte pixels need no padding.
    QByteArray out(int(offset + imageBytes), '\0');
    uchar* p = reinterpret_cast<uchar*>(out.data());
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, p + at); };
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, p + at); };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, offset + imageBytes);
    put32(10, offset);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h)); // positive: bottom-up rows
    put16(26, 1);
    put16(28, 32);
    put32(30, 0); // BI_RGB
    put32(34, imageBytes);
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    uchar* row = p + offset;
    // The positive height promises the bottom row first.
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *row++ = uchar(qBlue(line[x]));
            *row++ = uchar(qGreen(line[x]));
            *row++ = uchar(qRed(line[x]));
            *row++ = uchar(qAlpha(line[x]));
        }
    }
    return out;
}

TContactPictureWrite::TContactPictureWrite() = default;
TContactPictureWrite::~TContactPictureWrite() = default; // an uncommitted QSaveFile removes its file

// Leaves one of two states for Commit: an open FFile to put in place, or none, which means
// removal. A further call drops the file prepared before.
void TContactPictureWrite::Prepare(const QString& companyFolder, const QImage& thumbnail)
{
    FPath = ContactPicturePath(companyFolder);
    FPrepared = true;
    FFile.reset();
    if (thumbnail.isNull())
        return;
    FFile = std::make_unique<QSaveFile>(FPath);
    const QByteArray bytes = EncodeBitmap32(thumbnail);
    if (!FFile->open(QIODevice::WriteOnly) || FFile->write(bytes) != bytes.size()) {
        // Read before the reset, which destroys the file object and its error text.
        const QString reason = FFile->errorString();
        FFile.reset();
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(FPath, reason));
    }
}

void TContactPictureWrite::Commit()
{
    if (!FPrepared)
        return;
    // Cleared before anything can throw, so a second Commit does nothing.
    FPrepared = false;
    if (FFile) {
        const bool done = FFile->commit();
        const QString reason = FFile->errorString();
        FFile.reset();
        if (!done)
            throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(FPath, reason));
    } else if (QFile::exists(FPath) && !QFile::remove(FPath)) {
        // Reached only when the file exists and cannot be removed; a picture that is already gone
        // is no error.
        throw EInOutError(QStringLiteral("Cannot delete file \"%1\"").arg(FPath));
    }
}
