/*
 * Adapts opened Qt devices to minizip's file callbacks and handles the delicate parts of the zip
 * format: packed DOS times, extra fields, entry names and the place of the central directory.
 * FindDirectory works backwards from the end of the file and returns a directory offset already
 * corrected for leading data, together with that correction for the other offsets. The progress
 * meter adds up bytes and turns a callback's refusal into an exception, so a cancel unwinds
 * through the loop that is counting.
 */
#include "platform/zip/uZipIo.h"

#include "platform/rtl/uExceptions.h"

#include <QIODevice>
#include <QStringDecoder>

namespace ZipIo {

namespace {

// The device pointer passed as the path becomes the stream itself. The mode is ignored, so the
// device must already be open in a mode that fits.
voidpf ZCALLBACK DeviceOpen(voidpf, const void* device, int)
{
    return const_cast<void*>(device);
}

uLong ZCALLBACK DeviceRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n =
        static_cast<QIODevice*>(stream)->read(static_cast<char*>(buf), static_cast<qint64>(size));
    // Qt reports a failure as -1, which would become a huge count as an unsigned value; 0 reads as
    // a short transfer instead.
    return n < 0 ? 0 : static_cast<uLong>(n);
}

uLong ZCALLBACK DeviceWrite(voidpf, voidpf stream, const void* buf, uLong size)
{
    const qint64 n =
        static_cast<QIODevice*>(stream)->write(static_cast<const char*>(buf), static_cast<qint64>(size));
    return n < 0 ? 0 : static_cast<uLong>(n);
}

ZPOS64_T ZCALLBACK DeviceTell(voidpf, voidpf stream)
{
    return static_cast<ZPOS64_T>(static_cast<QIODevice*>(stream)->pos());
}

long ZCALLBACK DeviceSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* device = static_cast<QIODevice*>(stream);
    qint64 pos = static_cast<qint64>(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        pos += device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        pos += device->size();
    return device->seek(pos) ? 0 : -1;
}

// The device belongs to the reader or writer, which closes it itself.
int ZCALLBACK DeviceClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK DeviceError(voidpf, voidpf)
{
    return 0;
}

// Code page 437 above 0x7F, the encoding of zip entry names that carry no UTF-8 flag.
const char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

} // namespace

zlib_filefunc64_def DeviceFunctions()
{
    zlib_filefunc64_def f{};
    f.zopen64_file = DeviceOpen;
    f.zread_file = DeviceRead;
    f.zwrite_file = DeviceWrite;
    f.ztell64_file = DeviceTell;
    f.zseek64_file = DeviceSeek;
    f.zclose_file = DeviceClose;
    f.zerror_file = DeviceError;
    f.opaque = nullptr;
    return f;
}

// Packs the year since 1980 from bit 25, month from 21, day from 16, hour from 11, minute from 5
// and half the seconds from 0. An odd second is lost: 14:30:45 stores 22 and reads back as
// 14:30:44.
quint32 ToDosTime(const QDateTime& time)
{
    QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    if (!local.isValid() || date.year() < 1980)
        return (1u << 21) | (1u << 16); // 1980-01-01 00:00, the earliest DOS time
    // The year has seven bits, so 1980 + 127 = 2107 is the last one that fits.
    if (date.year() > 2107)
        local = QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58));
    const QDate d = local.date();
    const QTime t = local.time();
    return (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) | (quint32(d.day()) << 16) |
           (quint32(t.hour()) << 11) | (quint32(t.minute()) << 5) | quint32(t.second() / 2);
}

QDateTime FromDosTime(quint32 dosTime)
{
    const QDate date(int((dosTime >> 25) & 0x7F) + 1980, int((dosTime >> 21) & 0x0F),
                     int((dosTime >> 16) & 0x1F));
    const QTime time(int((dosTime >> 11) & 0x1F), int((dosTime >> 5) & 0x3F), int(dosTime & 0x1F) * 2);
    // Impossible time bits, such as a seconds field of 30 (60 seconds), fall back to midnight so
    // that the date survives. An impossible date, such as month 0, gives an invalid QDateTime.
    return QDateTime(date, time.isValid() ? time : QTime(0, 0));
}

QByteArray ExtraField(const QByteArray& extra, quint16 id)
{
    qsizetype pos = 0;
    while (pos + 4 <= extra.size()) {
        const auto* p = reinterpret_cast<const uchar*>(extra.constData()) + pos;
        const int fieldId = p[0] | (p[1] << 8);
        const int size = p[2] | (p[3] << 8);
        // A field that claims more bytes than are left ends the search, so a truncated value is
        // never returned.
        if (pos + 4 + size > extra.size())
            break;
        if (fieldId == id)
            return extra.mid(pos + 4, size);
        pos += 4 + size;
    }
    return {};
}

QString DecodeEntryName(const QByteArray& raw, unsigned long flag, const QByteArray& centralExtra)
{
    if (flag & 0x800)
        return QString::fromUtf8(raw);
    // The Info-ZIP Unicode path field: version 1, the CRC of the stored name, then the name in UTF-8.
    const QByteArray unicodePath = ExtraField(centralExtra, 0x7075);
    if (unicodePath.size() > 5 && unicodePath[0] == 1)
        return QString::fromUtf8(unicodePath.mid(5));
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call. The conversion to QString does the decoding, so hasError() only means something
    // after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8(raw);
    if (!utf8.hasError())
        return asUtf8;
    QString name;
    name.reserve(raw.size());
    for (const char c : raw) {
        const auto b = static_cast<uchar>(c);
        name += b < 0x80 ? QChar(b) : QChar(Cp437High[b - 0x80]);
    }
    return name;
}

bool FindDirectory(QIODevice& file, TDirectoryPlace& place)
{
    const auto readAt = [&file](qint64 pos, qint64 size) {
        return pos < 0 || size < 0 || !file.seek(pos) ? QByteArray() : file.read(size);
    };
    const qint64 fileSize = file.size();
    // The end record (22 bytes and a comment of up to 65535) closes the file.
    const qint64 tailSize = qMin<qint64>(fileSize, 22 + 0xFFFF);
    const QByteArray tail = readAt(fileSize - tailSize, tailSize);
    // The scan runs backwards and stops at the signature nearest the end of the file. A tail
    // shorter than 22 bytes makes the start negative, and the loop does not run.
    qsizetype end = tail.size() - 22;
    while (end >= 0 && !(tail.at(end) == 'P' && tail.mid(end, 4) == "PK\x05\x06"))
        --end;
    if (end < 0 || tail.size() < 22)
        return false;
    const char* eocd = tail.constData() + end;
    quint64 count = U16(eocd + 10);
    quint64 dirSize = U32(eocd + 12);
    quint64 dirOffset = U32(eocd + 16);
    // The directory really ends where the end records begin.
    qint64 dirEnd = fileSize - tailSize + end;
    // Zip64: a locator just before the end record points at the 64-bit end record. With data in front of
    // the archive that pointer falls short; the record then stands right before the locator.
    const QByteArray locator = readAt(dirEnd - 20, 20);
    if (locator.size() == 20 && locator.startsWith("PK\x06\x07")) {
        qint64 recordPos = qint64(U64(locator.constData() + 8));
        QByteArray record = readAt(recordPos, 56);
        if (!record.startsWith("PK\x06\x06")) {
            recordPos = dirEnd - 20 - 56;
            record = readAt(recordPos, 56);
        }
        if (record.size() != 56 || !record.startsWith("PK\x06\x06"))
            return false;
        count = U64(record.constData() + 32);
        dirSize = U64(record.constData() + 40);
        dirOffset = U64(record.constData() + 48);
        // In a Zip64 archive the directory ends at the 64-bit record, not at the short end record
        // behind it.
        dirEnd = recordPos;
    }
    // A central header takes at least 46 bytes, so 460 bytes of directory allow a count of at most
    // 11 here; the reader still checks each header. Bounding size and offset by the file size also
    // keeps their sum below from overflowing.
    if (dirSize > quint64(fileSize) || dirOffset > quint64(fileSize) || count > dirSize / 46 + 1)
        return false;
    // As unzip reads it: when the stated offset does not lead to where the directory ends, the difference
    // is data in front of the archive, unless the directory does stand at its stated offset.
    qint64 shift = dirEnd - qint64(dirOffset + dirSize);
    // With a stated offset of 1000, a size of 200 and a directory end at 1700, the shift is 500
    // and the directory starts at 1500. A negative shift means the records claim more bytes than
    // stand before them.
    if (shift < 0)
        return false;
    if (shift > 0 && count > 0 && readAt(qint64(dirOffset) + shift, 4) != "PK\x01\x02" &&
        readAt(qint64(dirOffset), 4) == "PK\x01\x02")
        shift = 0;
    place = {qint64(dirOffset) + shift, qint64(dirSize), count, shift};
    return true;
}

void TProgressMeter::Advance(qint64 bytes)
{
    FDone += bytes;
    // The cap matters when an entry yields more bytes than it declared, which is only found out at
    // its end. With a total of 0 nothing is reported until Finish().
    if (FTotal > 0)
        Report(int(qMin<qint64>(100, FDone * 100 / FTotal)));
}

void TProgressMeter::Finish()
{
    // FLast starts at -1, so an operation without bytes still reports 100, while one that already
    // reached it does not repeat it.
    if (FLast != 100)
        Report(100);
}

void TProgressMeter::Report(int percent)
{
    FLast = percent;
    if (FCallback && !FCallback(percent))
        Abort();
}

} // namespace ZipIo
