/*
 * Writes a zip archive through minizip into a hidden temporary file beside the target, and gives
 * it the final name as the last step of Close. The methods that add files collect them as TSource
 * records first and then stream them chunk by chunk, one entry after another; AddBuffer streams
 * from memory the same way. They share the state in TPrivate and run inside Guarded, so an
 * exception on the way removes the temporary file and ends the writer's use. Settings apply to
 * what is added after them. A writer destroyed before Close leaves an existing archive of that
 * name untouched.
 */
#include "platform/zip/uZip.h"
#include "platform/zip/uZipIo.h"

#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <minizip/zip.h>

#include <cstdio>
#include <unistd.h>

namespace {

// Unix as the host system, zip format 2.0; readers take the permission bits from the high word of the
// external attributes.
constexpr uLong VersionMadeBy = (3u << 8) | 20u;
// General purpose flag bit 11: the entry name is UTF-8.
constexpr uLong Utf8NameFlag = 0x800;
// Entries from this size on get Zip64 fields; the margin leaves room for deflate's growth on data that
// does not compress.
constexpr qint64 Zip64Threshold = 0xF0000000LL;

// Builds a Unix file mode from the regular-file type and the nine permission bits. A file that
// everyone may read and its owner may write gives 0100644, the same value AddBuffer uses for its
// entries.
quint32 UnixMode(const QFileInfo& info)
{
    const QFile::Permissions p = info.permissions();
    quint32 mode = 0100000; // regular file
    const std::pair<QFile::Permission, quint32> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 040},  {QFile::WriteGroup, 020},  {QFile::ExeGroup, 010},
        {QFile::ReadOther, 04},   {QFile::WriteOther, 02},   {QFile::ExeOther, 01}};
    for (const auto& [perm, bit] : bits)
        if (p.testFlag(perm))
            mode |= bit;
    return mode;
}

// A file waiting to be added. Size is taken while collecting and feeds the progress total;
// OpenEntry gets the size of the opened file instead.
struct TSource {
    QString Path;
    QString EntryName;
    qint64 Size;
};

} // namespace

struct TZipWriter::TPrivate {
    // The state leaves Open once and does not return to it. Closed is set at the very end of
    // Close, so a failure before that still counts as open and can be discarded.
    enum class TState { Open, Closed, Discarded };

    QString ArchivePath;
    QString TempPath;
    QFile File;
    // Null once minizip has closed the handle, which keeps Discard from closing it a second time.
    zipFile Zip = nullptr;
    QString BaseFolder;
    // From -1 (zlib's default) to 9; 0 stores the data without compression.
    int Level = Z_DEFAULT_COMPRESSION;
    TZipProgress Progress;
    // Raised when an entry is finished, so an entry that failed halfway is not counted. Buffers
    // count like files.
    int Count = 0;
    TState State = TState::Open;

    // Throws and leaves the clean-up to Guarded. The constructor works outside Guarded and has to
    // clean up before it calls this.
    [[noreturn]] void Fail(const QString& message) const
    {
        throw EInOutError(QStringLiteral("Archive \"%1\": %2").arg(ArchivePath, message));
    }

    void CheckOpen() const
    {
        if (State != TState::Open)
            Fail(QStringLiteral("the archive is already closed"));
    }

    // Names an entry by its path below the base folder, or by the bare file name when it lies
    // elsewhere. With the base /data, /data/a/b.txt becomes a/b.txt, while /database/c.txt becomes
    // c.txt, because the compared prefix ends in a slash.
    QString EntryNameFor(const QString& filePath) const
    {
        const QString path = QDir::cleanPath(QFileInfo(filePath).absoluteFilePath());
        if (!BaseFolder.isEmpty() && path.startsWith(BaseFolder + QLatin1Char('/')))
            return path.mid(BaseFolder.size() + 1);
        return QFileInfo(path).fileName();
    }

    void OpenEntry(const QString& entryName, const QDateTime& time, quint32 unixMode, qint64 size)
    {
        if (!TZipReader::IsSafeEntryName(entryName))
            Fail(QStringLiteral("the entry name \"%1\" is not a relative path").arg(entryName));
        zip_fileinfo info{};
        info.dosDate = ZipIo::ToDosTime(time);
        // The mode fills the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000.
        info.external_fa = uLong(unixMode) << 16;
        const QByteArray name = entryName.toUtf8();
        const int method = Level == 0 ? 0 : Z_DEFLATED;
        // Negative window bits give raw deflate data without the zlib header, as zip entries need
        // it. The Zip64 choice must be made now, since the local header goes out before the data;
        // the threshold lies 256 MiB below 4 GiB.
        const int rc = zipOpenNewFileInZip4_64(
            Zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method, Level, 0, -MAX_WBITS, 8,
            Z_DEFAULT_STRATEGY, nullptr, 0, VersionMadeBy, Utf8NameFlag, size >= Zip64Threshold ? 1 : 0);
        if (rc != ZIP_OK)
            Fail(QStringLiteral("cannot add the entry \"%1\" (error %2)").arg(entryName).arg(rc));
    }

    // The size is narrowed to unsigned, so callers hand over pieces no longer than ChunkSize. The
    // error text comes from File, the device minizip writes through.
    void WriteData(const QString& entryName, const char* data, qint64 size)
    {
        if (zipWriteInFileInZip(Zip, data, unsigned(size)) != ZIP_OK)
            Fail(QStringLiteral("cannot write the entry \"%1\": %2").arg(entryName, File.errorString()));
    }

    void CloseEntry(const QString& entryName)
    {
        if (zipCloseFileInZip(Zip) != ZIP_OK)
            Fail(QStringLiteral("cannot finish the entry \"%1\": %2").arg(entryName, File.errorString()));
        ++Count;
    }

    void AddSource(const TSource& source, ZipIo::TProgressMeter& meter)
    {
        // The source is opened before the entry, so an unreadable file fails before its header is
        // written.
        QFile in(source.Path);
        if (!in.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("cannot read \"%1\": %2").arg(source.Path, in.errorString()));
        const QFileInfo info(source.Path);
        OpenEntry(source.EntryName, info.lastModified(), UnixMode(info), in.size());
        QByteArray buffer(int(ZipIo::ChunkSize), Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            // A negative count is a read error and zero is the end of the file. Treating both as
            // the end would store a cut-off file as if it were complete.
            if (n < 0)
                Fail(QStringLiteral("cannot read \"%1\": %2").arg(source.Path, in.errorString()));
            if (n == 0)
                break;
            WriteData(source.EntryName, buffer.constData(), n);
            meter.Advance(n);
        }
        CloseEntry(source.EntryName);
    }

    void AddSources(const QList<TSource>& sources)
    {
        // The sizes are summed before the first byte is written, so one meter runs across all the
        // files instead of starting again for each.
        qint64 total = 0;
        for (const TSource& s : sources)
            total += s.Size;
        ZipIo::TProgressMeter meter(Progress, total);
        for (const TSource& s : sources)
            AddSource(s, meter);
        meter.Finish();
    }

    TSource SourceOf(const QString& filePath, const QString& entryName) const
    {
        const QFileInfo info(filePath);
        // False for a missing path as well as for a folder.
        if (!info.isFile())
            Fail(QStringLiteral("\"%1\" is not a file").arg(filePath));
        return {filePath, entryName.isEmpty() ? EntryNameFor(filePath) : entryName, info.size()};
    }

    // Files of a folder in name order, then its subfolders; never the archive being written.
    void CollectFolder(const QDir& dir, const QString& prefix, const QStringList& masks, bool recursive,
                       QList<TSource>& sources) const
    {
        // The masks filter file names only. Subfolders are listed further down without them, so a
        // mask like *.txt still reaches text files in a folder of any name. Folders get no entry
        // of their own, and an empty one leaves no trace.
        const QFileInfoList files =
            dir.entryInfoList(masks, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& f : files) {
            const QString path = QDir::cleanPath(f.absoluteFilePath());
            // Both stored paths are clean and absolute, like this one, so plain comparison works.
            // An older archive of the same name is also kept out of its replacement.
            if (path == TempPath || path == ArchivePath)
                continue;
            sources.append({path, prefix + f.fileName(), f.size()});
        }
        if (!recursive)
            return;
        const QFileInfoList subfolders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                           QDir::Name | QDir::IgnoreCase);
        // The prefix grows with each level: the file c.txt in a/b below the start gets the prefix
        // a/b/.
        for (const QFileInfo& sub : subfolders)
            CollectFolder(QDir(sub.absoluteFilePath()), prefix + sub.fileName() + QLatin1Char('/'), masks,
                          true, sources);
    }

    // minizip marks every entry that needs Zip64 fields (from 4 GB on, by size or by offset) as made on
    // MS-DOS, so readers drop its Unix mode and read its UTF-8 name as a DOS name. The finished directory
    // gets our host system back.
    void RestoreHostSystem()
    {
        // Runs after zipClose has written the directory and before the file is flushed, and needs
        // File to be readable.
        ZipIo::TDirectoryPlace place;
        if (!ZipIo::FindDirectory(File, place) || !File.seek(place.Offset))
            Fail(QStringLiteral("cannot read back the directory: %1").arg(File.errorString()));
        QByteArray dir = File.read(place.Size);
        if (dir.size() != place.Size)
            Fail(QStringLiteral("cannot read back the directory: %1").arg(File.errorString()));
        bool changed = false;
        // A directory record has 46 fixed bytes, then the name, extra field and comment, whose
        // lengths stand at offsets 28, 30 and 32. With a 10-byte name and nothing else the next
        // record begins 56 bytes on. Byte 5 holds the host system.
        for (qsizetype pos = 0; pos + 46 <= dir.size() && dir.mid(pos, 4) == "PK\x01\x02";) {
            if (quint8(dir[pos + 5]) != VersionMadeBy >> 8) {
                dir[pos + 5] = char(VersionMadeBy >> 8);
                changed = true;
            }
            // Taken after the change above, because writing through dir may move its data.
            const char* h = dir.constData() + pos;
            pos += 46 + ZipIo::U16(h + 28) + ZipIo::U16(h + 30) + ZipIo::U16(h + 32);
        }
        if (changed && (!File.seek(place.Offset) || File.write(dir) != dir.size()))
            Fail(QStringLiteral("cannot finish the archive: %1").arg(File.errorString()));
    }

    // Any failure or cancel drops the whole archive: a partial archive must never look like a backup.
    template <typename F> void Guarded(F&& work)
    {
        // A call on a closed or discarded writer throws here, before the work can use the null Zip
        // handle.
        CheckOpen();
        try {
            work();
        } catch (...) {
            Discard();
            throw;
        }
    }

    // Does nothing after Close or an earlier Discard, so the destructor may call it regardless.
    // The state changes first; zipClose still writes through File, so the file is closed and
    // removed after it.
    void Discard() noexcept
    {
        if (State != TState::Open)
            return;
        State = TState::Discarded;
        if (Zip)
            zipClose(Zip, nullptr);
        Zip = nullptr;
        File.close();
        QFile::remove(TempPath);
    }
};

TZipWriter::TZipWriter(const QString& archivePath) : d(std::make_unique<TPrivate>())
{
    d->ArchivePath = QDir::cleanPath(QFileInfo(archivePath).absoluteFilePath());
    const QFileInfo target(d->ArchivePath);
    // A hidden sibling, so the rename at the end stays on one file system and is atomic.
    for (int attempt = 0; attempt < 100 && !d->File.isOpen(); ++attempt) {
        // For backup.zip the name looks like .backup.zip.0000abcd.part, with eight random hex
        // digits.
        d->TempPath =
            target.absolutePath() + QStringLiteral("/.%1.%2.part")
                                        .arg(target.fileName())
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        d->File.setFileName(d->TempPath);
        // NewOnly refuses a name that exists, and then another is tried. If the open fails and no
        // such file exists, the cause is something else, such as a missing folder, and trying
        // again is pointless. Reading is needed for RestoreHostSystem.
        if (!d->File.open(QIODevice::ReadWrite | QIODevice::NewOnly) && !QFile::exists(d->TempPath))
            break;
    }
    if (!d->File.isOpen()) {
        // Discard is not called here: after 100 taken names, TempPath is a file that belongs to
        // someone else and must not be removed.
        d->State = TPrivate::TState::Discarded;
        d->Fail(QStringLiteral("cannot create the file: %1").arg(d->File.errorString()));
    }
    zlib_filefunc64_def functions = ZipIo::DeviceFunctions();
    d->Zip = zipOpen2_64(&d->File, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!d->Zip) {
        // A constructor that throws does not run the destructor, so the temporary file is removed
        // here.
        d->Discard();
        d->Fail(QStringLiteral("cannot start the archive"));
    }
}

TZipWriter::~TZipWriter()
{
    d->Discard();
}

void TZipWriter::SetBaseFolder(const QString& folder)
{
    d->BaseFolder = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void TZipWriter::SetLevel(int level)
{
    // Values outside the range are clamped: 12 becomes 9 and -5 becomes -1.
    d->Level = qBound(-1, level, 9);
}

void TZipWriter::SetProgress(TZipProgress progress)
{
    d->Progress = std::move(progress);
}

void TZipWriter::AddFile(const QString& filePath, const QString& entryName)
{
    d->Guarded([&] { d->AddSources({d->SourceOf(filePath, entryName)}); });
}

void TZipWriter::AddFiles(const QStringList& filePaths)
{
    // The whole list is checked before anything is written, but a path that is not a file still
    // drops the archive with the entries added earlier.
    d->Guarded([&] {
        QList<TSource> sources;
        for (const QString& path : filePaths)
            sources.append(d->SourceOf(path, {}));
        d->AddSources(sources);
    });
}

void TZipWriter::AddFolder(const QString& folder, const QStringList& masks, bool recursive)
{
    d->Guarded([&] {
        const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!QFileInfo(root).isDir())
            d->Fail(QStringLiteral("the folder \"%1\" does not exist").arg(folder));
        // With the base /data, the folder /data/docs gets the prefix docs/. The base folder
        // itself, or a folder outside it, gets none, so its entry names start below the folder.
        QString prefix;
        if (!d->BaseFolder.isEmpty() && root.startsWith(d->BaseFolder + QLatin1Char('/')))
            prefix = root.mid(d->BaseFolder.size() + 1) + QLatin1Char('/');
        QList<TSource> sources;
        d->CollectFolder(QDir(root), prefix, masks, recursive, sources);
        d->AddSources(sources);
    });
}

void TZipWriter::AddBuffer(const QString& entryName, const QByteArray& data, const QDateTime& time)
{
    d->Guarded([&] {
        ZipIo::TProgressMeter meter(d->Progress, data.size());
        d->OpenEntry(entryName, time, 0100644, data.size());
        // An empty buffer skips the loop and still gives an entry, with no data.
        for (qint64 pos = 0; pos < data.size(); pos += ZipIo::ChunkSize) {
            const qint64 n = qMin(ZipIo::ChunkSize, data.size() - pos);
            d->WriteData(entryName, data.constData() + pos, n);
            meter.Advance(n);
        }
        d->CloseEntry(entryName);
        meter.Finish();
    });
}

int TZipWriter::FileCount() const
{
    return d->Count;
}

const QString& TZipWriter::ArchivePath() const
{
    return d->ArchivePath;
}

void TZipWriter::Close()
{
    d->Guarded([&] {
        const int rc = zipClose(d->Zip, nullptr);
        // Cleared before the result is checked, since zipClose releases the handle even when it
        // fails.
        d->Zip = nullptr;
        if (rc != ZIP_OK)
            d->Fail(QStringLiteral("cannot finish the archive: %1").arg(d->File.errorString()));
        d->RestoreHostSystem();
        // The data must be on the disk before the rename, or a crash could leave the final name on
        // an incomplete file.
        if (!d->File.flush() || ::fsync(d->File.handle()) != 0)
            d->Fail(QStringLiteral("cannot finish the archive: %1").arg(d->File.errorString()));
        d->File.close();
        // rename() replaces an existing archive in one step.
        if (std::rename(QFile::encodeName(d->TempPath).constData(),
                        QFile::encodeName(d->ArchivePath).constData()) != 0)
            d->Fail(QStringLiteral("cannot give the archive its name: %1").arg(qt_error_string(errno)));
        d->State = TPrivate::TState::Closed;
    });
}

void TZipWriter::Discard()
{
    d->Discard();
}
