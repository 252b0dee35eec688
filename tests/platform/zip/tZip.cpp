/*
 * Tests writing archives with TZipWriter and reading them with TZipReader. Most tests lay out
 * files in a temporary folder, archive them, call Close and then list, test or extract the result.
 * A writer's archive gets its final name on Close, so a cancelled or dropped writer must leave the
 * folder as it was. Archives that TZipWriter would not produce come from minizip directly or are
 * put together byte by byte, to check names, entry kinds, Zip64 fields and shifted offsets.
 * Refused extractions are followed by a look at the folder, because nothing may have been written.
 */
#include "platform/zip/uZip.h"

#include "platform/rtl/uExceptions.h"
#include "tests/support/tPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <zlib.h>

namespace {

// Creates the parent folders first, so tests can name nested paths directly. ASSERT_TRUE needs a
// void function and leaves just this helper; the calling test runs on with the failure recorded.
void WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A file that cannot be opened gives a marker instead of an empty array, so a missing file is not
// taken for an empty one such as empty.idx.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below a folder, relative, sorted.
QStringList FilesBelow(const QString& folder)
{
    // Hidden files are listed too, so a leftover temporary file with a dot name would be noticed.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Keeps the order of the archive's entries, which the tests compare as well as the names.
QStringList EntryNames(const TZipReader& reader)
{
    QStringList names;
    for (const TZipEntry& e : reader.Entries())
        names << e.Name;
    return names;
}

// Writes an archive with minizip alone, so a test can hold names our writer would never store.
void WriteRawArchive(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries,
                     uLong flag = 0, int zip64 = 0)
{
    // The optional flag goes into each entry's general purpose bits, where 0x800 declares the name
    // as UTF-8; without it a reader has to work out the encoding. A zip64 of 1 makes minizip
    // reserve Zip64 fields even for small data.
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        // Negative window bits ask for raw deflate data without a zlib header, which is the form
        // zip entries use.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, 6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                          flag, zip64),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.constData(), unsigned(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// An entry written with minizip alone with the host system and external attributes given, as other
// archivers store links, devices and folders.
struct TRawKindEntry {
    QByteArray Name;
    // The high byte names the host system, 3 for Unix and 0 for DOS, and so decides how the
    // attributes are to be read.
    uLong VersionMadeBy;
    // From a Unix host the upper 16 bits hold the file mode; the low byte holds DOS attributes.
    uLong ExternalAttributes;
};

void WriteArchiveWithAttributes(const QString& path, const QList<TRawKindEntry>& entries)
{
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const TRawKindEntry& e : entries) {
        zip_fileinfo info{};
        // minizip takes the attributes from this structure when the entry is opened, so they have
        // to be set before that call.
        info.external_fa = e.ExternalAttributes;
        ASSERT_EQ(zipOpenNewFileInZip4_64(zf, e.Name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, 6, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                          e.VersionMadeBy, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, "x", 1), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// A stored one-entry archive whose sizes and offset stand only in Zip64 fields, as in backups beyond 4 GB.
QByteArray Zip64Archive(const QByteArray& name, const QByteArray& data)
{
    // Appends the records in file order: local header, data, directory entry, Zip64 end record,
    // its locator and the classic end record. Offsets are taken from the growing buffer, so each
    // has to be read before anything further is appended.
    QByteArray out;
    // Zip numbers are little-endian. The wider helpers build on this one, low half first.
    const auto u16 = [&](quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](quint32 v) { u16(v & 0xFFFF), u16(v >> 16); };
    const auto u64 = [&](quint64 v) { u32(quint32(v)), u32(quint32(v >> 32)); };
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    // A field filled with ones sends the reader to the Zip64 field for the real value. The DOS
    // date 0x0021 is year 0 from 1980, month 1, day 1; its time is zero.
    const quint32 full = 0xFFFFFFFF, day1980 = 0x00210000;
    out += "PK\x03\x04";
    // Version needed 45 is the one that covers Zip64, 0x800 marks the name as UTF-8, and method 0
    // means stored.
    for (quint32 v : {45u, 0x800u, 0u})
        u16(v);
    for (quint32 v : {day1980, crc, full, full})
        u32(v);
    // The extra field takes 20 bytes: a tag and a length of two bytes each, then two sizes of
    // eight.
    u16(quint32(name.size())), u16(20);
    out += name;
    // The uncompressed size comes first, then the compressed one; they are equal because the data
    // is stored.
    u16(1), u16(16), u64(data.size()), u64(data.size());
    out += data;
    const qint64 dirStart = out.size();
    out += "PK\x01\x02";
    // The directory entry has one number more than the local header, the version made by: host 3
    // in the high byte.
    for (quint32 v : {0x031Eu, 45u, 0x800u, 0u})
        u16(v);
    for (quint32 v : {day1980, crc, full, full})
        u32(v);
    // 28 bytes of extra field here, since the offset joins the two sizes: 4 + 24. The ordinary
    // offset is filled with ones as well.
    u16(quint32(name.size())), u16(28), u16(0), u16(0), u16(0), u32(0), u32(full);
    out += name;
    u16(1), u16(24), u64(data.size()), u64(data.size()), u64(0);
    // Both values have to be taken before the next signature. For "big.dat" with 70000 bytes the
    // directory starts at 30 + 7 + 20 + 70000 = 70057, is 46 + 7 + 28 = 81 bytes long, and the
    // Zip64 end record lies at 70138.
    const qint64 dirSize = out.size() - dirStart, record = out.size();
    out += "PK\x06\x06";
    // 44 is the length of what follows the length field itself: two numbers of 2 bytes, two of 4
    // and four of 8.
    u64(44), u16(45), u16(45), u32(0), u32(0), u64(1), u64(1), u64(dirSize), u64(dirStart);
    out += "PK\x06\x07";
    // The locator gives the position of the Zip64 end record, which readers find by going back
    // from the end of the file.
    u32(0), u64(record), u32(1);
    out += "PK\x05\x06";
    // The classic end record has its counts, size and offset filled with ones, so the directory
    // can be found only through the Zip64 record.
    u16(0), u16(0), u16(0xFFFF), u16(0xFFFF), u32(full), u32(full), u16(0);
    return out;
}

// GoogleTest makes a new fixture for each test, so each one gets its own folder, which
// QTemporaryDir removes afterwards.
class ZipTest : public ::testing::Test {
protected:
    QTemporaryDir Temp;
    QString Path(const QString& relative) const { return Temp.filePath(relative); }
};

TEST_F(ZipTest, FolderRoundTripKeepsSubfoldersUnicodeNamesTimesAndModes)
{
    const QString src = Path("src");
    const QString nonAscii = QStringLiteral("sub/deeper/Põld ÕÜ žluť.txt");
    WriteFile(src + "/a.dat", QByteArray(100000, 'a'));
    WriteFile(src + "/sub/b.txt", "bee");
    WriteFile(src + "/" + nonAscii, QStringLiteral("Tere, Põld!").toUtf8());
    WriteFile(src + "/empty.idx", {});
    WriteFile(src + "/run.sh", "#!/bin/sh\n");
    QFile::setPermissions(src + "/run.sh",
                          QFile::permissions(src + "/run.sh") | QFile::ExeOwner | QFile::ExeUser);
    // The seconds are even because a zip entry's DOS time counts in steps of two; an odd value
    // could come back changed.
    const QDateTime stamp(QDate(2020, 5, 6), QTime(7, 8, 10));
    {
        // The time is set last, since a later write to the file would move it again.
        QFile f(src + "/sub/b.txt");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }

    const QString archive = Path("out/backup.zip");
    QDir().mkpath(Path("out"));
    {
        TZipWriter w(archive);
        w.SetBaseFolder(src);
        w.SetLevel(1);
        w.AddFolder(src);
        w.AddBuffer("notes/readme.txt", "from memory");
        EXPECT_FALSE(QFile::exists(archive)) << "the final name appears only on Close";
        w.Close();
        // Five files from the folder and one from memory.
        EXPECT_EQ(w.FileCount(), 6);
    }
    // Hidden files are included, so this also shows that no temporary file stays beside the
    // archive.
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.zip"});

    TZipReader r(archive);
    EXPECT_EQ(EntryNames(r),
              (QStringList{"a.dat", "empty.idx", "run.sh", "sub/b.txt", nonAscii, "notes/readme.txt"}));
    // IndexOf ignores case unless told otherwise: A.DAT finds a.dat.
    const TZipEntry& big = r.Entries()[r.IndexOf("A.DAT")];
    EXPECT_EQ(big.Size, 100000);
    EXPECT_LT(big.CompressedSize, 1000);
    EXPECT_EQ(r.Entries()[r.IndexOf("sub/b.txt")].Time, stamp);
    EXPECT_NO_THROW(r.Test());
    EXPECT_EQ(r.ExtractToMemory("notes/readme.txt"), "from memory");

    const QString dst = Path("dst");
    EXPECT_EQ(r.ExtractAll(dst), 6);
    // The names come sorted here, so notes/readme.txt moves ahead of run.sh, though it was added
    // last.
    EXPECT_EQ(FilesBelow(dst),
              (QStringList{"a.dat", "empty.idx", "notes/readme.txt", "run.sh", "sub/b.txt", nonAscii}));
    for (const QString& name : {QString("a.dat"), QString("sub/b.txt"), nonAscii, QString("empty.idx")})
        EXPECT_EQ(ReadFile(dst + "/" + name), ReadFile(src + "/" + name)) << name.toStdString();
    EXPECT_EQ(QFileInfo(dst + "/sub/b.txt").lastModified(), stamp);
    EXPECT_TRUE(QFileInfo(dst + "/run.sh").isExecutable());
    EXPECT_FALSE(QFileInfo(dst + "/a.dat").isExecutable());

    // The target is a complete file path; the entry's own folder sub is not added to it.
    r.ExtractEntry("sub/b.txt", Path("single.txt"));
    EXPECT_EQ(ReadFile(Path("single.txt")), "bee");
    EXPECT_THROW(r.ExtractToMemory("missing.dat"), EInOutError);
}

TEST_F(ZipTest, EntryNamesFollowBaseFolderAndMasks)
{
    const QString db = Path("db");
    WriteFile(db + "/USERSETTINGS.DAT", "u");
    WriteFile(db + "/accounts.idx", "i");
    WriteFile(db + "/notes.txt", "n");
    WriteFile(db + "/sub/inner.dat", "s");
    WriteFile(Path("private/ProblemLog.txt"), "log");

    const QString archive = db + "/backup.zip"; // written inside the folder it archives
    TZipWriter w(archive);
    w.SetBaseFolder(db);
    // Masks match without regard to case, so *.dat takes USERSETTINGS.DAT. The false keeps
    // subfolders out: sub/inner.dat arrives only through its own AddFile below.
    w.AddFolder(db, {"*.dat", "*.idx"}, false);
    w.AddFile(Path("private/ProblemLog.txt")); // outside the base folder: bare name
    w.AddFile(db + "/sub/inner.dat");          // inside it: relative path
    w.AddFile(db + "/notes.txt", "renamed.txt");
    w.Close();

    TZipReader r(archive);
    EXPECT_EQ(EntryNames(r), (QStringList{"accounts.idx", "USERSETTINGS.DAT", "ProblemLog.txt",
                                          "sub/inner.dat", "renamed.txt"}));
    EXPECT_EQ(r.IndexOf("usersettings.dat"), 1);
    EXPECT_EQ(r.IndexOf("usersettings.dat", Qt::CaseSensitive), -1);

    // A second archive of the folder never takes the archive being written, nor the one it replaces.
    TZipWriter again(archive);
    // The mask fits backup.zip itself, which already exists in the folder. The result must be an
    // empty archive, and one without entries can still be opened.
    again.AddFolder(db, {"*.zip"});
    again.Close();
    EXPECT_TRUE(TZipReader(archive).Entries().isEmpty());
}

TEST_F(ZipTest, ProgressReachesHundredAndCancelLeavesNoArchive)
{
    WriteFile(Path("src/one.dat"), QByteArray(600000, 'x'));
    WriteFile(Path("src/two.dat"), QByteArray(400000, 'y'));

    // Percentages rise to 100 both ways.
    const auto expectRising = [](const QList<int>& seen) {
        // A list that merely jumped to 100 would pass the other two checks, so several reports are
        // required.
        ASSERT_GT(seen.size(), 2);
        EXPECT_EQ(seen.last(), 100);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    };
    QList<int> written, extracted;
    // The callback keeps a reference to the list, so the list has to outlive the writer or reader
    // using it. Returning true means carry on.
    const auto recordInto = [](QList<int>& seen) -> TZipProgress {
        return [&seen](int percent) {
            seen << percent;
            return true;
        };
    };
    {
        TZipWriter w(Path("done.zip"));
        w.SetProgress(recordInto(written));
        w.AddFolder(Path("src"));
        w.Close();
    }
    expectRising(written);
    TZipReader r(Path("done.zip"));
    r.SetProgress(recordInto(extracted));
    r.ExtractAll(Path("dst"));
    expectRising(extracted);

    // Cancelling half way: no archive under the final name, the old archive of that name kept, no temp file.
    WriteFile(Path("out/backup.zip"), "previous backup");
    {
        TZipWriter w(Path("out/backup.zip"));
        // Returning false cancels: the first report of 50 or more ends the work. one.dat holds
        // 600000 of the 1000000 bytes, so the limit is passed before the folder is done.
        w.SetProgress([](int percent) { return percent < 50; });
        EXPECT_THROW(w.AddFolder(Path("src")), EAbort);
        // After a cancel the writer is no longer usable, and Close must fail instead of putting an
        // incomplete archive in place of the old one.
        EXPECT_THROW(w.Close(), EInOutError);
    }
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.zip"});
    EXPECT_EQ(ReadFile(Path("out/backup.zip")), "previous backup");

    // An archive dropped without Close leaves nothing either.
    {
        // The writer goes out of scope with an entry added but no Close, and its destructor has to
        // clear up.
        TZipWriter w(Path("out/never.zip"));
        w.AddBuffer("a.txt", "a");
    }
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.zip"});
}

TEST_F(ZipTest, HostileEntryRefusesTheWholeArchive)
{
    // Names that lead out of the target by parent steps, an absolute path, a drive letter or
    // backslashes. "sub/../../evil.txt" goes down one folder and up two, so a check of the first
    // part alone would miss it.
    const QList<QByteArray> hostile = {"../evil.txt",          "sub/../../evil.txt", "/tmp/evil.txt",
                                       "..\\evil.txt",         "C:/evil.txt",        "C:evil.txt",
                                       "sub\\..\\..\\evil.txt"};
    for (const QByteArray& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        const QString archive = Path("hostile.zip");
        // The bad name stands between two ordinary ones. As good.txt must not appear either, the
        // names have to be checked before the first file is written.
        WriteRawArchive(archive, {{"good.txt", "good"}, {name, "evil"}, {"later.txt", "later"}});
        const QString target = Path("target");
        TZipReader r(archive);
        // Opening and listing such an archive works; it is the extraction that is refused.
        EXPECT_FALSE(TZipReader::IsSafeEntryName(QString::fromUtf8(name)));
        try {
            r.ExtractAll(target);
            ADD_FAILURE() << "extracted";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains("hostile.zip")) << e.what();
            // The message shows the name with backslashes turned into slashes, the form in which
            // the reader holds it.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(name).replace('\\', '/'))) << e.what();
        }
        // The search covers the whole temporary folder, so it would also find a file written
        // beside the target.
        EXPECT_EQ(FilesBelow(Temp.path()), QStringList{"hostile.zip"});
    }
    // Two dots count only as a complete part between separators: "x..y.txt" and "..hidden" are
    // ordinary names, and a single dot stays in the same folder.
    for (const char* safe : {"a.txt", "a/b/c.txt", "a/./b.txt", "Põld.txt", "x..y.txt", "..hidden"})
        EXPECT_TRUE(TZipReader::IsSafeEntryName(QString::fromUtf8(safe))) << safe;

    // Our own writer refuses to store such a name and drops the archive.
    TZipWriter w(Path("own.zip"));
    EXPECT_THROW(w.AddBuffer("../x.txt", "x"), EInOutError);
    // The writer is still in scope here, so the archive must be missing already and not just after
    // the destructor.
    EXPECT_FALSE(QFile::exists(Path("own.zip")));
}

TEST_F(ZipTest, LinkInsideTargetCannotCarryFilesOut)
{
    QDir().mkpath(Path("outside"));
    QDir().mkpath(Path("target"));
    ASSERT_TRUE(QFile::link(Path("outside"), Path("target/link")));
    // "link/x.txt" has no parent step and passes a check of the name alone; it is the link on disk
    // that would carry it to the outside folder. ok.txt comes first and must still not be written.
    WriteRawArchive(Path("a.zip"), {{"ok.txt", "ok"}, {"link/x.txt", "x"}});
    TZipReader r(Path("a.zip"));
    EXPECT_THROW(r.ExtractAll(Path("target")), EInOutError);
    EXPECT_FALSE(QFile::exists(Path("outside/x.txt")));
    EXPECT_FALSE(QFile::exists(Path("target/ok.txt")));
}

TEST_F(ZipTest, DamagedByteIsFoundByTestAndKeepsTheOldFile)
{
    const QByteArray payload = QByteArray("Ledger rows ").repeated(5000);
    // Level 0 stores the bytes as they are, so the checksum has to reveal the change; with level 6
    // the damage hits compressed data, where unpacking itself may fail first.
    for (int level : {0, 6}) {
        SCOPED_TRACE(level);
        const QString archive = Path(QString("damaged%1.zip").arg(level));
        {
            TZipWriter w(archive);
            w.SetLevel(level);
            w.AddBuffer("ledger.dat", payload);
            w.Close();
        }
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // A local header has 30 fixed bytes and the name adds 10, so the byte changed is number 80
        // of the file, past the header and its name.
        const int dataStart = 30 + int(strlen("ledger.dat"));
        // Flipping one bit always changes the byte, whatever it was, and leaves the length and all
        // offsets as they were.
        bytes[dataStart + 40] = char(bytes[dataStart + 40] ^ 0x20);
        f.seek(0);
        f.write(bytes);
        f.close();

        TZipReader r(archive);
        try {
            r.Test();
            ADD_FAILURE() << "damage not found";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains("ledger.dat")) << e.what();
            EXPECT_TRUE(e.Message().contains(QString("damaged%1.zip").arg(level))) << e.what();
        }
        // An older file stands where the entry would go. It must survive the failed extraction,
        // with no partial file beside it.
        WriteFile(Path("dst/ledger.dat"), "old ledger");
        EXPECT_THROW(r.ExtractAll(Path("dst")), EInOutError);
        EXPECT_EQ(QDir(Path("dst")).entryList(QDir::Files | QDir::Hidden), QStringList{"ledger.dat"});
        EXPECT_EQ(ReadFile(Path("dst/ledger.dat")), "old ledger");
    }
}

TEST_F(ZipTest, NamesAndFilesFromOtherArchivers)
{
    // No UTF-8 flag: code page 437 ("\x94" is o with diaeresis) unless the bytes are valid UTF-8.
    WriteRawArchive(Path("legacy.zip"), {{"K\x94rv.dat", "1"}, {"dir\\inner.dat", "2"}, {"Põld.txt", "3"}});
    // The byte 0x94 alone is not valid UTF-8, so the first name is read as code page 437, while
    // the bytes of "Põld.txt" are valid UTF-8 and are taken as such. The backslash becomes a
    // slash.
    TZipReader r(Path("legacy.zip"));
    EXPECT_EQ(EntryNames(r),
              (QStringList{QStringLiteral("Körv.dat"), "dir/inner.dat", QStringLiteral("Põld.txt")}));
    // The filter picks entries before extraction, so Põld.txt is left out.
    r.ExtractAll(Path("dst"), [](const TZipEntry& e) { return e.Name.endsWith(".dat"); });
    EXPECT_EQ(FilesBelow(Path("dst")), (QStringList{QStringLiteral("Körv.dat"), "dir/inner.dat"}));

    // Entries with Zip64 fields, as large backups carry them: in the local header only, and in the directory.
    WriteRawArchive(Path("zip64.zip"), {{"big.dat", QByteArray(70000, 'z')}}, 0x800, 1);
    WriteFile(Path("zip64dir.zip"), Zip64Archive("big.dat", QByteArray(70000, 'z')));
    for (const char* name : {"zip64.zip", "zip64dir.zip"}) {
        TZipReader big(Path(name));
        ASSERT_EQ(big.Entries().size(), 1) << name;
        // A reader that ignored the Zip64 fields would report 0xFFFFFFFF for the second archive.
        EXPECT_EQ(big.Entries()[0].Size, 70000) << name;
        EXPECT_EQ(big.ExtractToMemory("big.dat"), QByteArray(70000, 'z')) << name;
    }

    WriteFile(Path("plain.txt"), "not a zip");
    EXPECT_THROW(TZipReader(Path("plain.txt")), EInOutError);
    EXPECT_THROW(TZipReader(Path("missing.zip")), EInOutError);
    // The writer fails in its constructor when the folder is missing, not later on Close.
    EXPECT_THROW(TZipWriter(Path("no/such/folder/a.zip")), EInOutError);
}

TEST_F(ZipTest, DataInFrontWithOffsetsNotAdjustedIsReadAsUnzipReadsIt)
{
    // A self-extractor: a program stub, then an archive whose offsets still count from its own start.
    const QByteArray stub = "MZ" + QByteArray(5000, '\x90');
    {
        TZipWriter w(Path("plain.zip"));
        w.AddBuffer("ledger.dat", QByteArray("Ledger rows ").repeated(500));
        w.AddBuffer("sub/Põld.txt", "tere");
        w.Close();
    }
    // The stub is 5002 bytes long, so the first entry, recorded at offset 0, really starts at
    // 5002. The reader has to work out this shift and add it to the offsets it reads.
    WriteFile(Path("sfx.zip"), stub + ReadFile(Path("plain.zip")));
    // Here the position held in the Zip64 locator is shifted too: 70138 stands for 75140.
    WriteFile(Path("sfx64.zip"), stub + Zip64Archive("big.dat", QByteArray(70000, 'z')));

    TZipReader sfx(Path("sfx.zip"));
    EXPECT_EQ(EntryNames(sfx), (QStringList{"ledger.dat", QStringLiteral("sub/Põld.txt")}));
    EXPECT_NO_THROW(sfx.Test());
    EXPECT_EQ(sfx.ExtractToMemory(QStringLiteral("sub/Põld.txt")), "tere");
    EXPECT_EQ(sfx.ExtractAll(Path("dst")), 2);
    EXPECT_EQ(ReadFile(Path("dst/ledger.dat")), QByteArray("Ledger rows ").repeated(500));

    TZipReader sfx64(Path("sfx64.zip"));
    ASSERT_EQ(sfx64.Entries().size(), 1);
    EXPECT_EQ(sfx64.ExtractToMemory("big.dat"), QByteArray(70000, 'z'));

    // A directory that claims more than the file holds is still refused.
    QByteArray cut = ReadFile(Path("plain.zip"));
    // Taking bytes out makes the file shorter than its records say, the opposite of a stub in
    // front, and no shift can make up for that.
    cut.remove(40, 200);
    WriteFile(Path("cut.zip"), cut);
    EXPECT_THROW(TZipReader(Path("cut.zip")), EInOutError);
}

// Writes more than 4 GB (stored, so the later entries' offsets pass the 4 GB mark): only when
// ZOLBEK_TEST_ZIP_4GB=1 asks for it.
TEST_F(ZipTest, EntriesPastFourGigabytesKeepModesAndUtf8Names)
{
    if (qEnvironmentVariableIntValue("ZOLBEK_TEST_ZIP_4GB") != 1)
        GTEST_SKIP() << "set ZOLBEK_TEST_ZIP_4GB=1 to write a 4.3 GB archive";
    const QString big = Path("src/big.dat");
    WriteFile(big, {});
    // 4400000000 is above 4294967296, the first size that no longer fits in 32 bits.
    ASSERT_TRUE(QFile::resize(big, 4400LL * 1000 * 1000)); // sparse: read as zeros, costs no disk
    WriteFile(Path("src/run.sh"), "#!/bin/sh\necho ok\n");
    QFile::setPermissions(Path("src/run.sh"),
                          QFile::permissions(Path("src/run.sh")) | QFile::ExeOwner | QFile::ExeUser);
    WriteFile(Path("src/Põld ÕÜ.txt"), "tere");
    QDir().mkpath(Path("out"));
    {
        TZipWriter w(Path("out/big.zip"));
        w.SetLevel(0);
        w.SetBaseFolder(Path("src"));
        // The big file goes first so that the two small ones start beyond the 4 GB mark.
        w.AddFiles({big, Path("src/run.sh"), Path("src/Põld ÕÜ.txt")});
        w.Close();
    }
    TZipReader r(Path("out/big.zip"));
    EXPECT_EQ(EntryNames(r), (QStringList{"big.dat", "run.sh", QStringLiteral("Põld ÕÜ.txt")}));
    EXPECT_EQ(r.Entries()[0].Size, 4400LL * 1000 * 1000);
    // The filter leaves the big file packed; extracting it would write another 4.4 GB without
    // showing anything about modes or names.
    r.ExtractAll(Path("dst"), [](const TZipEntry& e) { return e.Size < 100; });
    EXPECT_TRUE(QFileInfo(Path("dst/run.sh")).isExecutable());
    EXPECT_EQ(ReadFile(Path("dst/Põld ÕÜ.txt")), "tere");
    EXPECT_FALSE(QFileInfo(Path("dst/Põld ÕÜ.txt")).isExecutable());
}

} // namespace

TEST_F(ZipTest, EntryKindComesFromTheUnixModeElseFromTheNameAndDosAttributes)
{
    const uLong unixHost = 3u << 8, dosHost = 0;
    // The octal modes give the type in their leading digits: 0100000 is a regular file, 0040000 a
    // folder, 0120000 a link, 0020000 a character device and 0010000 a pipe. Shifted into the
    // upper half, 0100644 becomes 0x81A40000. With mode 0 the trailing slash decides, and for DOS
    // the attribute 0x10 marks a folder.
    WriteArchiveWithAttributes(Path("kinds.zip"), {{"file.dat", unixHost, 0100644u << 16},
                                                   {"dir", unixHost, 0040755u << 16},
                                                   {"link.dat", unixHost, 0120777u << 16},
                                                   {"device", unixHost, 0020644u << 16},
                                                   {"fifo", unixHost, 0010644u << 16},
                                                   {"nomode/", unixHost, 0},
                                                   {"nomode.dat", unixHost, 0},
                                                   {"dosdir", dosHost, 0x10},
                                                   {"dosfile.dat", dosHost, 0x20},
                                                   // On another host the high word means nothing.
                                                   {"dosbits.dat", dosHost, 0120777u << 16}});
    TZipReader r(Path("kinds.zip"));
    const QList<std::pair<QString, TZipEntryKind>> expected = {{"file.dat", TZipEntryKind::File},
                                                               {"dir", TZipEntryKind::Folder},
                                                               {"link.dat", TZipEntryKind::SymbolicLink},
                                                               {"device", TZipEntryKind::Other},
                                                               {"fifo", TZipEntryKind::Other},
                                                               {"nomode/", TZipEntryKind::Folder},
                                                               {"nomode.dat", TZipEntryKind::File},
                                                               {"dosdir", TZipEntryKind::Folder},
                                                               {"dosfile.dat", TZipEntryKind::File},
                                                               {"dosbits.dat", TZipEntryKind::File}};
    // Stops the test on a different count, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(r.Entries().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Entries()[i].Name, expected[i].first);
        EXPECT_EQ(r.Entries()[i].Kind, expected[i].second) << expected[i].first.toStdString();
        EXPECT_EQ(r.Entries()[i].IsFolder, expected[i].second == TZipEntryKind::Folder)
            << expected[i].first.toStdString();
    }

    // Our own writer stores regular files and folders as such.
    WriteFile(Path("src/a.dat"), "a");
    WriteFile(Path("src/sub/b.dat"), "b");
    {
        TZipWriter w(Path("own.zip"));
        w.SetBaseFolder(Path("src"));
        w.AddFolder(Path("src"));
        w.Close();
    }
    TZipReader own(Path("own.zip"));
    // A separate entry for the folder sub would fail here: each entry listed has to be a file.
    for (const TZipEntry& e : own.Entries())
        EXPECT_EQ(e.Kind, TZipEntryKind::File) << e.Name.toStdString();
}
