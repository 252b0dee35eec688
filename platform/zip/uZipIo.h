#pragma once
// Shared plumbing of the zip reader and writer: the writer's minizip file access through Qt files
// (Unicode paths, our own temporary names), DOS times, extra fields, entry names and progress.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtEndian>

#include <minizip/ioapi.h>

#include <functional>

class QIODevice;

namespace ZipIo {

// File functions for zipOpen2_64; pass the opened QIODevice* as the "path".
zlib_filefunc64_def DeviceFunctions();

// DOS date and time (local time, two-second steps, 1980..2107).
quint32 ToDosTime(const QDateTime& time);
QDateTime FromDosTime(quint32 dosTime);

// The data of one field of an extra block (without its id and size), empty when absent.
QByteArray ExtraField(const QByteArray& extra, quint16 id);

// An entry name as the archive stores it: UTF-8 when flagged (bit 11) or when a Unicode path extra field
// vouches for it, else UTF-8 when the bytes are valid UTF-8, else the DOS code page 437.
QString DecodeEntryName(const QByteArray& raw, unsigned long flag, const QByteArray& centralExtra);

// Little-endian fields of the zip format, read with bounds already checked by the caller.
inline quint16 U16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
inline quint32 U32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
inline quint64 U64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

// Where an archive's central directory stands, found from its end records (Zip64 included).
struct TDirectoryPlace {
    qint64 Offset = 0; // of the first central header in the file
    qint64 Size = 0;
    quint64 Count = 0;
    // Bytes in front of the archive that its offsets do not count, as a self-extractor whose offsets were
    // not adjusted has them; added to every offset the archive states.
    qint64 Shift = 0;
};
// False when the file has no end record or its records do not fit the file.
bool FindDirectory(QIODevice& file, TDirectoryPlace& place);

// Size of the read and write chunks.
constexpr qint64 ChunkSize = 256 * 1024;

// Counts the bytes of one operation and reports them to the progress callback; a cancel raises EAbort.
class TProgressMeter {
public:
    TProgressMeter(const std::function<bool(int)>& callback, qint64 total)
        : FCallback(callback), FTotal(total)
    {
    }
    void Advance(qint64 bytes);
    // Reports 100 once everything is done (also for an operation without bytes).
    void Finish();

private:
    void Report(int percent);
    const std::function<bool(int)>& FCallback;
    qint64 FTotal;
    qint64 FDone = 0;
    int FLast = -1;
};

} // namespace ZipIo
