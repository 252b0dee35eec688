#pragma once
// A publisher and a portable installation for the updater's tests: an HTTPS server on 127.0.0.1 that
// serves an update archive, its Ed25519 signature (made with the test's own key pair) and its SHA-256
// digest; a program folder of an "old version" that keeps its books beside the program
// (PrivateFolder=.) with a company in "data/" and settings; and the archive of a "new version".

#include "platform/net/uDigest.h"
#include "platform/os/uInstallJournal.h"
#include "platform/zip/uZip.h"
#include "tests/support/tSmtpTestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <memory>
#include <string>
#include <mutex>

// One answer of the server: the body, the size its headers announce (-1: the body's), whether HEAD
// fails, and a pause after every slice of the body (a slow transfer).
struct TUpdateRoute {
    QByteArray Body;
    qint64 Announced = -1;
    bool HeadFails = false;
    int SliceDelayMs = 0;
};

class TUpdateServer : public TTestServerBase {
public:
    explicit TUpdateServer(const TTestCertificate* certificate) : FCertificate(certificate) { Start(); }
    ~TUpdateServer() override { Stop(); }
    QString Url(const QString& path) const
    {
        return QStringLiteral("%1://localhost:%2%3")
            .arg(QLatin1String(FCertificate ? "https" : "http"))
            .arg(Port())
            .arg(path);
    }
    void SetRoute(const QByteArray& path, const TUpdateRoute& route)
    {
        std::lock_guard lock(FMutex);
        FRoutes[path] = route;
    }
    void RemoveRoute(const QByteArray& path)
    {
        std::lock_guard lock(FMutex);
        FRoutes.remove(path);
    }
    QStringList Requests() const
    {
        std::lock_guard lock(FMutex);
        return FRequests;
    }

protected:
    void Serve(int fd) override
    {
        tSmtpTestServerDetail::TConn c(fd);
        if (FCertificate && !c.StartTls(FCertificate->ServerContext()))
            return;
        QByteArray line;
        if (!c.ReadLine(line))
            return;
        const QList<QByteArray> first = line.split(' ');
        if (first.size() < 2)
            return;
        while (c.ReadLine(line) && !line.isEmpty()) {
        }
        TUpdateRoute route;
        bool found = false;
        {
            std::lock_guard lock(FMutex);
            FRequests << QString::fromLatin1(first[0] + ' ' + first[1]);
            found = FRoutes.contains(first[1]);
            route = FRoutes.value(first[1]);
        }
        const bool head = first[0] == "HEAD";
        if (!found || (head && route.HeadFails)) {
            c.Write("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 7\r\n\r\n" +
                    QByteArray(head ? "" : "missing"));
            return;
        }
        const qint64 announced = route.Announced >= 0 ? route.Announced : route.Body.size();
        c.Write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: " +
                QByteArray::number(announced) + "\r\n\r\n");
        if (head)
            return;
        for (qsizetype i = 0; i < route.Body.size() && !FStop; i += 8192) {
            if (!c.Write(route.Body.mid(i, 8192)))
                return;
            if (route.SliceDelayMs > 0)
                ::usleep(useconds_t(route.SliceDelayMs) * 1000);
        }
    }

private:
    const TTestCertificate* FCertificate;
    mutable std::mutex FMutex;
    QMap<QByteArray, TUpdateRoute> FRoutes;
    QStringList FRequests;
};

// The publisher's Ed25519 key pair.
class TUpdateKeys {
public:
    TUpdateKeys() : FKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TUpdateKeys() { EVP_PKEY_free(FKey); }
    QByteArray PublicKey() const
    {
        QByteArray raw(32, '\0');
        size_t n = 32;
        EVP_PKEY_get_raw_public_key(FKey, reinterpret_cast<unsigned char*>(raw.data()), &n);
        return raw;
    }
    QByteArray Sign(const QByteArray& data) const
    {
        QByteArray signature(64, '\0');
        size_t n = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, FKey);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &n,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }

private:
    EVP_PKEY* FKey;
};

// An archive of the given entries (name -> contents) as bytes.
inline QByteArray UpdateArchiveBytes(const QMap<QString, QByteArray>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    TZipWriter writer(path);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        writer.AddBuffer(it.key(), it.value(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    writer.Close();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Renames an entry in place (both headers; the new name has the old one's length), so that an
// archive can hold names no writer of ours would write.
inline QByteArray RenameArchiveEntry(QByteArray archive, const QByteArray& from, const QByteArray& to)
{
    EXPECT_EQ(from.size(), to.size());
    archive.replace(from, to);
    return archive;
}

// Marks an entry as made on Unix with the given file type (0120000 a link, 0020000 a device).
inline QByteArray SetArchiveEntryType(QByteArray archive, const QByteArray& name, quint32 type)
{
    for (qsizetype at = archive.indexOf("PK\x01\x02"); at >= 0; at = archive.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype o) {
            return quint16(uchar(archive[at + o]) | uchar(archive[at + o + 1]) << 8);
        };
        if (archive.mid(at + 46, u16(28)) != name)
            continue;
        archive[at + 5] = char(3); // made on Unix
        const quint32 attributes = (type | 0777) << 16;
        for (int i = 0; i < 4; ++i)
            archive[at + 38 + i] = char((attributes >> (8 * i)) & 0xff);
    }
    return archive;
}

// File names and their SHA-256, comparable and printable in a test's message.
using THashes = std::map<std::string, std::string>;

// Every file below the folder (relative name -> SHA-256), journal names left out.
inline THashes FolderHashes(const QString& folder, bool withWorkFiles = false)
{
    THashes hashes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (!withWorkFiles && IsInstallWorkName(name))
            continue;
        hashes[name.toStdString()] = Sha256FileHex(path).toStdString();
    }
    return hashes;
}

inline void WriteUpdateFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

inline QByteArray ReadUpdateFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program folder of a portable installation (PrivateFolder=.) at the old version, with the
// user's company and settings beside the program, and the new version's archive. The runtime folder,
// the user's cache and data homes are the fixture's own.
class TUpdateInstallation {
public:
    TUpdateInstallation()
        : FServer(&FCertificate), FProgram(FRoot.filePath(QStringLiteral("program")) + QLatin1Char('/'))
    {
        qputenv("ZOLBEK_RUNTIME_DIR", FRoot.filePath(QStringLiteral("run")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", FRoot.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("share")).toLocal8Bit());
        Old = {{QStringLiteral("zolbek"), "old program"},
               {QStringLiteral("Languages/US.db"), "old language"},
               {QStringLiteral("Reports/SalesInvoice.rtm"), "old layout"},
               {QStringLiteral("gone.set"), "old set"}};
        New = {{QStringLiteral("zolbek"), "new program, longer than the old one"},
               {QStringLiteral("Languages/US.db"), "new language"},
               {QStringLiteral("Languages/EE.db"), "a new language"},
               {QStringLiteral("Reports/SalesInvoice.rtm"), "new layout"},
               {QStringLiteral("drolm"), "an updater that is not installed while it runs"}};
        for (auto it = Old.begin(); it != Old.end(); ++it)
            WriteUpdateFile(FProgram + it.key(), it.value());
        WriteUpdateFile(FProgram + QStringLiteral("data/demo/company.db"), "the books");
        WriteUpdateFile(FProgram + QStringLiteral("zolbek.ini"), "[Settings]\nLanguage=US\n");
        WriteUpdateFile(FProgram + QStringLiteral("databases.lst"), "demo\n");
        SetSettings(true);
        PublishArchive(UpdateArchiveBytes(New));
    }

    // sets.ini: portable, the server's address and certificate, and the public key when signed.
    void SetSettings(bool withKey, const QString& baseAddress = {})
    {
        QByteArray ini =
            "[Folders]\nPrivateFolder=.\n[Online]\nUpdateBaseAddress=" +
            (baseAddress.isEmpty() ? FServer.Url(QStringLiteral("/update/")) : baseAddress).toUtf8() +
            "\nCaFile=" + FCertificate.CertFile().toUtf8() + "\n";
        if (withKey)
            ini += "UpdatePublicKey=" + FKeys.PublicKey().toBase64() + "\n";
        WriteUpdateFile(FProgram + QStringLiteral("sets.ini"), ini);
        FUserFiles = UserFiles();
    }

    // Serves the archive with its signature and digest as the publisher makes them.
    void PublishArchive(const QByteArray& archive, const TUpdateRoute& route = {})
    {
        TUpdateRoute r = route;
        r.Body = archive;
        FServer.SetRoute("/update/zolbek_ee.zip", r);
        FServer.SetRoute("/update/zolbek_ee.zip.sig", {FKeys.Sign(archive)});
        FServer.SetRoute(
            "/update/zolbek_ee.zip.sha256",
            {QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() + "  zolbek_ee.zip\n"});
        Archive = archive;
    }

    QString Address() const { return FServer.Url(QStringLiteral("/update/zolbek_ee.zip")); }
    const QString& Program() const { return FProgram; }
    QString Root() const { return FRoot.path() + QLatin1Char('/'); }
    TUpdateServer& Server() { return FServer; }
    const TUpdateKeys& Keys() const { return FKeys; }
    QString TempArchive() const { return FRoot.filePath(QStringLiteral("cache/zolbek/kvq_temp.zip")); }

    // The books and settings, byte for byte.
    THashes UserFiles() const
    {
        THashes files;
        for (const QString& name : {QStringLiteral("data/demo/company.db"), QStringLiteral("zolbek.ini"),
                                    QStringLiteral("databases.lst"), QStringLiteral("sets.ini")})
            files[name.toStdString()] = Sha256FileHex(FProgram + name).toStdString();
        return files;
    }
    void ExpectUserFilesKept() const { EXPECT_EQ(UserFiles(), FUserFiles); }

    // The program folder as the old version left it, or as the new one makes it.
    THashes OldHashes() const { return Hashes(Old, true); }
    THashes NewHashes() const { return Hashes(New, false); }
    THashes ProgramHashes() const { return FolderHashes(FProgram, true); }

    QMap<QString, QByteArray> Old;
    QMap<QString, QByteArray> New;
    QByteArray Archive;

private:
    THashes Hashes(const QMap<QString, QByteArray>& files, bool old) const
    {
        THashes hashes = FolderUserHashes();
        if (!old) {
            // The new set: its files over the old ones, the updater's own entry left out, "*.set" gone.
            for (auto it = Old.begin(); it != Old.end(); ++it)
                if (!it.key().endsWith(QLatin1String(".set")))
                    hashes[it.key().toStdString()] =
                        QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256)
                            .toHex()
                            .toStdString();
        }
        for (auto it = files.begin(); it != files.end(); ++it)
            if (old || it.key() != QLatin1String("drolm"))
                hashes[it.key().toStdString()] =
                    QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex().toStdString();
        return hashes;
    }
    THashes FolderUserHashes() const { return FUserFiles; }

    QTemporaryDir FRoot;
    TTestCertificate FCertificate;
    TUpdateServer FServer;
    TUpdateKeys FKeys;
    QString FProgram;
    THashes FUserFiles;
};
