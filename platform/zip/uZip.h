#pragma once
// Zip archives: backups of a company folder, their restore, company templates and program updates.
// Entry names are stored in UTF-8 with "/" between folders. A new archive is written under a temporary
// name and only takes its final name when closed successfully, so a failure or a cancel never leaves a
// half archive behind. Extraction refuses an archive that holds any entry which would land outside the
// target folder, before a single file is written. Every failure raises EInOutError naming the archive
// and the entry.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Called with the percentage of bytes done (0..100). Returning false cancels the operation, which then
// raises EAbort.
using TZipProgress = std::function<bool(int percent)>;

// What an entry stands for, from the Unix file type in the external attributes when the archive was
// made on Unix, else from the name (a trailing "/") and the MS-DOS folder attribute.
enum class TZipEntryKind { File, Folder, SymbolicLink, Other };

struct TZipEntry {
    QString Name;    // as stored, "/" between folders; a folder entry ends with "/"
    qint64 Size = 0; // uncompressed bytes
    qint64 CompressedSize = 0;
    QDateTime Time; // the modification time stored in the archive (local time)
    quint32 Crc = 0;
    bool IsFolder = false; // Kind == TZipEntryKind::Folder
    TZipEntryKind Kind = TZipEntryKind::File;
};

class TZipWriter {
public:
    // Starts a new archive; an existing file of that name is replaced only when Close() succeeds.
    explicit TZipWriter(const QString& archivePath);
    ~TZipWriter(); // an archive that was not closed is discarded
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Files inside the base folder are stored under their path relative to it; others under their bare name.
    void SetBaseFolder(const QString& folder);
    // 0 stores, 1 is fastest, 9 smallest; -1 is zlib's default.
    void SetLevel(int level);
    // Progress of each Add call, by bytes read.
    void SetProgress(TZipProgress progress);

    void AddFile(const QString& filePath, const QString& entryName = {});
    void AddFiles(const QStringList& filePaths);
    // Adds the files of a folder matching any of the name masks ("*.dat"; case-insensitive; all files when
    // empty), sorted by name, folder by folder. Entry names are relative to the base folder when the folder
    // lies in it, else relative to the folder itself.
    void AddFolder(const QString& folder, const QStringList& masks = {}, bool recursive = true);
    void AddBuffer(const QString& entryName, const QByteArray& data,
                   const QDateTime& time = QDateTime::currentDateTime());

    int FileCount() const;
    const QString& ArchivePath() const;
    // Finishes the archive and gives it its final name.
    void Close();
    // Drops the unfinished archive; the final name is left untouched.
    void Discard();

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

class TZipReader {
public:
    // Opens an archive and reads its directory; a file that is not a zip archive raises EInOutError.
    explicit TZipReader(const QString& archivePath);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    const QString& ArchivePath() const;
    const QList<TZipEntry>& Entries() const;
    // Index of the entry with this name ("/" between folders), or -1.
    int IndexOf(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;

    // Progress of each Test or Extract call, by uncompressed bytes.
    void SetProgress(TZipProgress progress);

    // Reads every entry and checks its CRC; the first damaged entry raises EInOutError.
    void Test();
    // Extracts the entries that accept() takes (all when empty) into folder, keeping their folders and
    // replacing existing files; each file is written under a temporary name and renamed when complete.
    // Returns the number of files written.
    int ExtractAll(const QString& folder, const std::function<bool(const TZipEntry&)>& accept = {});
    void ExtractEntry(const QString& entryName, const QString& filePath);
    QByteArray ExtractToMemory(const QString& entryName);

    // True when the entry name is a relative path that stays inside the folder it is extracted to.
    static bool IsSafeEntryName(const QString& name);

private:
    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};
