/*
 * Reads a zip archive: the constructor loads the whole central directory into two lists that share
 * one index, the public entries and the private details needed to reach their data. Testing,
 * extracting to files and extracting to memory all go through ReadEntry, which streams one entry
 * in chunks to a sink and checks size and CRC at the end. A sink therefore receives data before it
 * is verified, and its caller must drop the result when an exception comes. All reads share one
 * open file and its position, so operations on a reader must not overlap.
 */
#include "platform/zip/uZip.h"
#include "platform/zip/uZipIo.h"

#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

namespace {

using TSink = std::function<void(const char*, qint64)>;

// The nearest existing folder on the way to path, with links resolved.
QString ExistingCanonicalAncestor(QString path)
{
    // canonicalFilePath() is empty for a path that does not exist, so the path is shortened first.
    // If only "/data/x" exists, "/data/x/new/a.txt" ends up as "/data/x", or as wherever that
    // leads if it is a link.
    while (!QFileInfo::exists(path) && path.contains(QLatin1Char('/')))
        path = QFileInfo(path).absolutePath();
    return QFileInfo(path).canonicalFilePath();
}

using ZipIo::U16;
using ZipIo::U32;
using ZipIo::U64;

// A 32-bit size or offset holding this value says that the real one stands in the Zip64 extra
// field.
constexpr quint32 Max32 = 0xFFFFFFFFu;

// The Unix file type stands in the high word of the external attributes when the host system is Unix (3);
// other hosts store MS-DOS attributes in the low byte, where 0x10 marks a folder.
TZipEntryKind ZipEntryKind(const QString& name, quint32 versionMadeBy, quint32 externalAttributes)
{
    // For a Unix archive with attributes 0x81A40000 the high word is 0100644 in octal, and the
    // mask leaves 0100000, a regular file. A Unix archive that stores no type bits gives 0 and is
    // judged by name and MS-DOS attribute like the others.
    const quint32 type = (versionMadeBy >> 8) == 3 ? (externalAttributes >> 16) & 0170000 : 0;
    switch (type) {
    case 0:
        return name.endsWith(QLatin1Char('/')) || (externalAttributes & 0x10) != 0 ? TZipEntryKind::Folder
                                                                                   : TZipEntryKind::File;
    case 0100000:
        return TZipEntryKind::File;
    case 0040000:
        return TZipEntryKind::Folder;
    case 0120000:
        return TZipEntryKind::SymbolicLink;
    default:
        return TZipEntryKind::Other; // devices, pipes, sockets
    }
}

// Frees an inflate stream on every way out.
struct TInflater {
    z_stream Stream{};
    bool Ready = false;
    // Negative window bits select raw deflate data, since zip entries carry no zlib header or
    // checksum. The CRC check is therefore up to ReadEntry.
    TInflater() { Ready = inflateInit2(&Stream, -MAX_WBITS) == Z_OK; }
    ~TInflater()
    {
        if (Ready)
            inflateEnd(&Stream);
    }
};

} // namespace

// The directory is read here rather than by minizip: the minizip of our platform misreads Zip64 sizes
// and offsets on 64-bit systems, which breaks backups beyond 4 GB. The data is inflated with zlib.
struct TZipReader::TPrivate {
    // What is needed to read an entry but is not shown to callers. Locations[i] belongs to
    // Entries[i], so both lists must grow together.
    struct TLocation {
        qint64 LocalHeader = 0;
        int Method = 0;
        bool Encrypted = false;
        quint32 UnixMode = 0; // 0 when the archive was not made on a Unix system
    };

    QString ArchivePath;
    QFile File;
    QList<TZipEntry> Entries;
    QList<TLocation> Locations;
    TZipProgress Progress;

    [[noreturn]] void Fail(const QString& message) const
    {
        throw EInOutError(QStringLiteral("Archive \"%1\": %2").arg(ArchivePath, message));
    }

    [[noreturn]] void Damaged(int index) const
    {
        Fail(QStringLiteral("the entry \"%1\" is damaged").arg(Entries[index].Name));
    }

    // May return fewer bytes than asked at the end of the file, and nothing for a bad position, so
    // callers compare the size. It moves the shared file position.
    QByteArray ReadAt(qint64 pos, qint64 size)
    {
        if (pos < 0 || size < 0 || !File.seek(pos))
            return {};
        return File.read(size);
    }

    void ReadDirectory()
    {
        ZipIo::TDirectoryPlace place;
        if (!ZipIo::FindDirectory(File, place))
            Fail(QStringLiteral("the file is not a zip archive or it is damaged"));
        // FindDirectory has already limited the size to that of the file, which bounds this
        // allocation.
        const QByteArray dir = ReadAt(place.Offset, place.Size);
        if (dir.size() != qsizetype(place.Size))
            Fail(QStringLiteral("the file is not a zip archive or it is damaged"));
        const quint64 count = place.Count;

        qsizetype pos = 0;
        for (quint64 n = 0; n < count; ++n) {
            const char* h = dir.constData() + pos;
            // The fixed part of a header is 46 bytes; it must be there in full before the three
            // lengths in it can be read.
            if (pos + 46 > dir.size() || dir.mid(pos, 4) != "PK\x01\x02")
                Fail(QStringLiteral("the directory is damaged"));
            const int nameLen = U16(h + 28), extraLen = U16(h + 30), commentLen = U16(h + 32);
            if (pos + 46 + nameLen + extraLen + commentLen > dir.size())
                Fail(QStringLiteral("the directory is damaged"));
            const quint32 versionMadeBy = U16(h + 4), flag = U16(h + 8), externalAttributes = U32(h + 38);
            const QByteArray rawName = dir.mid(pos + 46, nameLen);
            const QByteArray extra = dir.mid(pos + 46 + nameLen, extraLen);
            quint64 compressed = U32(h + 20), size = U32(h + 24), local = U32(h + 42);
            // The 64-bit values stand in the Zip64 field in this order, each only when its 32-bit field is
            // full.
            const QByteArray zip64 = ZipIo::ExtraField(extra, 0x0001);
            qsizetype at = 0;
            // If size and local offset are full but the compressed size is not, bytes 0 to 7 of
            // the field give the size and bytes 8 to 15 the offset. The order of this list is thus
            // part of the format.
            for (quint64* value : {&size, &compressed, &local})
                if (*value == Max32) {
                    // Also reached when the Zip64 field is absent, because ExtraField then returns
                    // an empty array.
                    if (at + 8 > zip64.size())
                        Fail(QStringLiteral("the directory is damaged"));
                    *value = U64(zip64.constData() + at);
                    at += 8;
                }

            TZipEntry entry;
            // Some Windows archivers write backslashes between folders.
            entry.Name =
                ZipIo::DecodeEntryName(rawName, flag, extra).replace(QLatin1Char('\\'), QLatin1Char('/'));
            entry.Size = qint64(size);
            entry.CompressedSize = qint64(compressed);
            // The time word at 12 and the date word at 14 are read as one number, which puts the
            // date in the high half as FromDosTime expects.
            entry.Time = ZipIo::FromDosTime(U32(h + 12));
            entry.Crc = U32(h + 16);
            // Works on the name after the backslashes were replaced, so "docs\" is recognised as a
            // folder too.
            entry.Kind = ZipEntryKind(entry.Name, versionMadeBy, externalAttributes);
            entry.IsFolder = entry.Kind == TZipEntryKind::Folder;
            Entries.append(entry);
            // The shift is added once here, so LocalHeader is a real position in the file from now
            // on.
            Locations.append({qint64(local) + place.Shift, U16(h + 10), (flag & 1) != 0,
                              (versionMadeBy >> 8) == 3 ? externalAttributes >> 16 : 0});
            pos += 46 + nameLen + extraLen + commentLen;
        }
    }

    // Streams one entry's data to sink; data that does not match its size or CRC raises an error.
    void ReadEntry(int index, const TSink& sink, ZipIo::TProgressMeter& meter)
    {
        const TZipEntry& entry = Entries[index];
        const TLocation& where = Locations[index];
        if (where.Encrypted)
            Fail(QStringLiteral("the entry \"%1\" is encrypted").arg(entry.Name));
        if (where.Method != 0 && where.Method != Z_DEFLATED)
            Fail(QStringLiteral("the entry \"%1\" uses a compression method that is not supported (%2)")
                     .arg(entry.Name)
                     .arg(where.Method));
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, so the start of the data has to be computed from it. With a name of 8 bytes
        // and an extra block of 28 the data starts 30 + 8 + 28 = 66 bytes after the header. The
        // seek in the condition leaves the file there, and nothing may move it until the loop
        // below is done.
        const QByteArray header = ReadAt(where.LocalHeader, 30);
        if (header.size() != 30 || !header.startsWith("PK\x03\x04") ||
            !File.seek(where.LocalHeader + 30 + U16(header.constData() + 26) + U16(header.constData() + 28)))
            Damaged(index);

        TInflater inflater;
        if (!inflater.Ready)
            Fail(QStringLiteral("cannot start decompression"));
        QByteArray input(int(ZipIo::ChunkSize), Qt::Uninitialized);
        QByteArray output(int(ZipIo::ChunkSize), Qt::Uninitialized);
        qint64 remaining = entry.CompressedSize;
        qint64 total = 0;
        uLong crc = crc32(0, nullptr, 0);
        // Each chunk passes through here once: CRC and size first, then the sink, then the
        // progress, where a cancel throws out of the whole read.
        const auto deliver = [&](const char* data, qint64 n) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
            total += n;
            sink(data, n);
            meter.Advance(n);
        };
        bool ended = false;
        while (!ended) {
            // Never reads past the entry's compressed bytes, so the next entry's header is not
            // taken for data.
            const qint64 n =
                remaining > 0 ? File.read(input.data(), qMin<qint64>(remaining, input.size())) : 0;
            // No bytes although some are still due means that the file ends too early.
            if (n < 0 || (n == 0 && remaining > 0))
                Damaged(index);
            remaining -= n;
            if (where.Method == 0) {
                if (n > 0)
                    deliver(input.constData(), n);
                // An empty stored entry ends on the first pass without calling the sink.
                ended = remaining == 0;
                continue;
            }
            z_stream& z = inflater.Stream;
            z.next_in = reinterpret_cast<Bytef*>(input.data());
            z.avail_in = uInt(n);
            // One input chunk can inflate to many output chunks. A completely filled output buffer
            // means there may be more to fetch before the next read.
            do {
                z.next_out = reinterpret_cast<Bytef*>(output.data());
                z.avail_out = uInt(output.size());
                const int rc = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible, as when the previous call
                // used up the input and filled the output exactly. That is harmless while more
                // input is to come; with none left the stream is incomplete.
                if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && remaining > 0))
                    Damaged(index);
                deliver(output.constData(), output.size() - qint64(z.avail_out));
                ended = rc == Z_STREAM_END;
            } while (!ended && z.avail_out == 0);
            if (!ended && remaining == 0 && z.avail_in == 0)
                Damaged(index); // the compressed data ends before the stream does
        }
        if (total != entry.Size || quint32(crc) != entry.Crc)
            Damaged(index);
    }

    // QSaveFile writes to a temporary file and replaces the target only in commit(). An exception
    // before that, from damage, a full disk or a cancel, destroys it uncommitted and leaves an
    // existing file at path as it was.
    void ExtractToFile(int index, const QString& path, ZipIo::TProgressMeter& meter)
    {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            Fail(QStringLiteral("cannot write \"%1\" for the entry \"%2\": %3")
                     .arg(path, Entries[index].Name, out.errorString()));
        ReadEntry(
            index,
            [&](const char* data, qint64 size) {
                if (out.write(data, size) != size)
                    Fail(QStringLiteral("cannot write \"%1\" for the entry \"%2\": %3")
                             .arg(path, Entries[index].Name, out.errorString()));
            },
            meter);
        // The time goes on the temporary file after its last write; the rename keeps it.
        if (!out.flush())
            Fail(QStringLiteral("cannot write \"%1\": %2").arg(path, out.errorString()));
        // The result is not checked, so a file system that refuses the time does not fail the
        // extraction.
        out.setFileTime(Entries[index].Time, QFileDevice::FileModificationTime);
        if (!out.commit())
            Fail(QStringLiteral("cannot write \"%1\" for the entry \"%2\": %3")
                     .arg(path, Entries[index].Name, out.errorString()));
        // Programs in an update archive must stay executable; only the execute bits are taken over.
        const quint32 mode = Locations[index].UnixMode;
        // A mode of 0100755 sets the execute bits for owner, group and others; 0100644 has none
        // and skips the block. The bits are added to the permissions the file already has, so read
        // and write rights stay as they were created.
        if (mode & 0111) {
            QFile::Permissions p = QFile::permissions(path);
            if (mode & 0100)
                p |= QFile::ExeOwner | QFile::ExeUser;
            if (mode & 0010)
                p |= QFile::ExeGroup;
            if (mode & 0001)
                p |= QFile::ExeOther;
            QFile::setPermissions(path, p);
        }
    }

    // Looks the name up without regard to case, as IndexOf does by default. A folder entry counts
    // as missing because it has no data to extract.
    int RequireEntry(const QString& name, const TZipReader& owner) const
    {
        const int index = owner.IndexOf(name);
        if (index < 0 || Entries[index].IsFolder)
            Fail(QStringLiteral("there is no entry \"%1\"").arg(name));
        return index;
    }
};

TZipReader::TZipReader(const QString& archivePath) : d(std::make_unique<TPrivate>())
{
    // Set before anything can fail, because Fail() puts this path into its message.
    d->ArchivePath = archivePath;
    d->File.setFileName(archivePath);
    if (!d->File.open(QIODevice::ReadOnly))
        d->Fail(QStringLiteral("cannot open the file: %1").arg(d->File.errorString()));
    d->ReadDirectory();
}

// Defined here because destroying the unique_ptr needs the complete TPrivate.
TZipReader::~TZipReader() = default;

const QString& TZipReader::ArchivePath() const
{
    return d->ArchivePath;
}

const QList<TZipEntry>& TZipReader::Entries() const
{
    return d->Entries;
}

// Searches linearly, and of entries with the same name the first one is found.
int TZipReader::IndexOf(const QString& name, Qt::CaseSensitivity cs) const
{
    // An exact match wins over one that differs only in case.
    for (int i = 0; i < d->Entries.size(); ++i)
        if (d->Entries[i].Name == name)
            return i;
    if (cs == Qt::CaseInsensitive)
        for (int i = 0; i < d->Entries.size(); ++i)
            if (d->Entries[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

void TZipReader::SetProgress(TZipProgress progress)
{
    d->Progress = std::move(progress);
}

void TZipReader::Test()
{
    // Folders are counted in the total but not read; Finish() brings the progress to 100 in any
    // case.
    qint64 total = 0;
    for (const TZipEntry& e : d->Entries)
        total += e.Size;
    ZipIo::TProgressMeter meter(d->Progress, total);
    for (int i = 0; i < d->Entries.size(); ++i)
        if (!d->Entries[i].IsFolder)
            d->ReadEntry(
                i, [](const char*, qint64) {}, meter);
    meter.Finish();
}

int TZipReader::ExtractAll(const QString& folder, const std::function<bool(const TZipEntry&)>& accept)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Every entry is checked before anything is written: one hostile name refuses the whole archive.
    for (const TZipEntry& e : d->Entries)
        if (!IsSafeEntryName(e.Name))
            d->Fail(QStringLiteral("the entry \"%1\" points outside the target folder; nothing was extracted")
                        .arg(e.Name));
    if (!QDir().mkpath(root))
        d->Fail(QStringLiteral("cannot create the folder \"%1\"").arg(root));
    // Taken only after mkpath, since a folder that does not exist has no canonical path.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();

    QList<int> chosen;
    QStringList targets;
    qint64 total = 0;
    for (int i = 0; i < d->Entries.size(); ++i) {
        const TZipEntry& e = d->Entries[i];
        // The filter comes after the name check, so an entry that accept() would turn down can
        // still refuse the archive.
        if (accept && !accept(e))
            continue;
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + e.Name);
        // A link already inside the target folder must not carry files elsewhere.
        const QString reached = ExistingCanonicalAncestor(target);
        // The added slash keeps a sibling out: with the root "/data/a", the path "/data/ab" must
        // not pass as lying inside.
        if (reached != canonicalRoot && !reached.startsWith(canonicalRoot + QLatin1Char('/')))
            d->Fail(QStringLiteral("the entry \"%1\" points outside the target folder; nothing was extracted")
                        .arg(e.Name));
        // chosen and targets share the index k in the loop below, which starts only when every
        // target has been checked.
        chosen.append(i);
        targets.append(target);
        total += e.Size;
    }

    ZipIo::TProgressMeter meter(d->Progress, total);
    int written = 0;
    for (int k = 0; k < chosen.size(); ++k) {
        const int i = chosen[k];
        // Archives need not hold entries for their folders, so a file's parent folder is created
        // as well.
        const QString dir = d->Entries[i].IsFolder ? targets[k] : QFileInfo(targets[k]).absolutePath();
        if (!QDir().mkpath(dir))
            d->Fail(QStringLiteral("cannot create the folder \"%1\" for the entry \"%2\"")
                        .arg(dir, d->Entries[i].Name));
        // Only folders are skipped. A symbolic link entry is written as an ordinary file with the
        // entry's data; no link is created.
        if (d->Entries[i].IsFolder)
            continue;
        d->ExtractToFile(i, targets[k], meter);
        ++written;
    }
    meter.Finish();
    return written;
}

// The target is the caller's path as it stands, not one built from the entry name. Its folder must
// already exist, because none is created here.
void TZipReader::ExtractEntry(const QString& entryName, const QString& filePath)
{
    const int index = d->RequireEntry(entryName, *this);
    ZipIo::TProgressMeter meter(d->Progress, d->Entries[index].Size);
    d->ExtractToFile(index, filePath, meter);
    meter.Finish();
}

QByteArray TZipReader::ExtractToMemory(const QString& entryName)
{
    const int index = d->RequireEntry(entryName, *this);
    QByteArray data;
    data.reserve(d->Entries[index].Size);
    ZipIo::TProgressMeter meter(d->Progress, d->Entries[index].Size);
    // On damage or a cancel the exception leaves this method, so a partly filled array is never
    // returned.
    d->ReadEntry(
        index, [&](const char* p, qint64 n) { data.append(p, n); }, meter);
    meter.Finish();
    return data;
}

bool TZipReader::IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    QString path = name;
    // Names from Entries() already use "/", but this method is public and takes any name, so both
    // separators are treated alike.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return false;
    // "C:..." names a drive on Windows, absolute or relative to that drive's current folder.
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter())
        return false;
    // Only a whole part ".." is refused: "a..b/c" passes, while "a/../b" is refused although it
    // would stay inside the folder.
    const QStringList parts = path.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}
