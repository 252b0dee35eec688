#pragma once
// An HTTPS signing service and object store on 127.0.0.1 for the uploader's tests, and a backup
// folder with archives queued the way Zolbek queues them, a fixed clock and a recording sleep.

#include "platform/os/uUploadQueueFile.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "tests/platform/net/tNetServers.h"
#include "uploader/uRuvikQueue.h"
#include "uploader/uUploadThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <atomic>

// The store on THttpTestServer: GET /sign answers "<upload_uri>" + the store's address for the key +
// "</upload_uri>" (or SignAnswer when set); PUT /store/... answers 200 with the body's MD5 as ETag,
// after PutFailures answers of 503; the first NoDigestPuts 200s have no ETag; with SlowPut a PUT is
// never answered (until the server stops).
class TStoreTestServer {
public:
    explicit TStoreTestServer(const TTestCertificate& certificate) : FServer({}, 0, &certificate)
    {
        FServer.SetHandler([this](const THttpTestRequest& request, THttpTestReply& reply) {
            return Answer(request, reply);
        });
    }

    QString Url(const QString& path) const { return FServer.Url(path.toUtf8().constData()); }
    quint16 Port() const { return FServer.Port(); }
    QList<THttpTestRequest> Requests() const { return FServer.Requests(); }
    QList<THttpTestRequest> Puts() const
    {
        QList<THttpTestRequest> puts;
        for (const THttpTestRequest& r : Requests())
            if (r.Method == "PUT")
                puts << r;
        return puts;
    }

    std::atomic<int> PutFailures{0};
    std::atomic<int> NoDigestPuts{0};
    std::atomic<bool> SlowPut{false};
    // Replaces the signing answer (set while no request runs); the argument is the path with its query.
    std::function<QByteArray(const QByteArray& path)> SignAnswer;

private:
    bool Answer(const THttpTestRequest& request, THttpTestReply& reply)
    {
        if (request.Method == "GET" && request.Path.startsWith("/sign")) {
            reply.Headers = "Content-Type: text/xml\r\n";
            if (SignAnswer) {
                reply.Body = SignAnswer(request.Path);
                return true;
            }
            QByteArray key;
            for (const QByteArray& pair : request.Path.mid(request.Path.indexOf('?') + 1).split('&'))
                if (pair.startsWith("key="))
                    key = pair.mid(4);
            reply.Body = "<?xml version=\"1.0\"?><answer><note>signed</note><upload_uri>" +
                         Url(QStringLiteral("/store/")).toUtf8() + key + "?sig=abc</upload_uri></answer>";
            return true;
        }
        if (request.Method != "PUT" || !request.Path.startsWith("/store/"))
            return false;
        if (SlowPut) {
            reply.Hang = true;
        } else if (PutFailures > 0) {
            --PutFailures;
            reply.Status = "503 Service Unavailable";
            reply.Body = "busy";
        } else if (NoDigestPuts > 0) {
            --NoDigestPuts;
        } else {
            reply.Headers = "ETag: \"" +
                            QCryptographicHash::hash(request.Body, QCryptographicHash::Md5).toHex() +
                            "\"\r\n";
        }
        return true;
    }

    // Last, so that the server's thread stops before the state it reads goes.
    THttpTestServer FServer;
};

inline QByteArray RuvikArchiveBytes(int n, int size = 70000)
{
    QByteArray data = "PK\x03\x04";
    for (int i = 0; i < size; ++i)
        data += char((i * 31 + n * 7) % 256); // every byte value, so a transfer fault shows
    return data;
}

inline void RuvikWriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

inline QByteArray RuvikReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A backup folder, an installation folder with "sets.ini", the certificate and the store.
class RuvikTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        backup = root.filePath(QStringLiteral("Zolbek Backup/"));
        program = root.filePath(QStringLiteral("program/"));
        QDir().mkpath(backup);
        QDir().mkpath(program);
        qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("run"))));
        store = std::make_unique<TStoreTestServer>(certificate);
        WriteSettings(QStringLiteral("UploadEndpoint1=%1\nUploadHosts=localhost\nCaFile=%2\n")
                          .arg(store->Url(QStringLiteral("/sign")), certificate.CertFile()));
        clock = EncodeDate(2024, 6, 10) + EncodeTime(12, 0, 0, 0);
    }
    void TearDown() override
    {
        store.reset();
        qunsetenv("ZOLBEK_RUNTIME_DIR");
    }

    void WriteSettings(const QString& online)
    {
        RuvikWriteFile(program + QStringLiteral("sets.ini"), ("[Online]\n" + online).toUtf8());
        settings = ReadRuvikSettings(program);
        settings.ConnectTimeoutMs = 3000;
        settings.StallTimeoutMs = 3000;
    }
    QString QueueFile() const { return backup + QLatin1String(UploadQueueFileName); }

    // An archive and its ".info" in the backup folder, queued as Zolbek queues them daysAgo before the clock.
    QString Queue(const QString& name, double daysAgo, bool create = true,
                  const QString& owner = QStringLiteral("Mets OÜ"))
    {
        const QString archive = backup + name + QStringLiteral(".zip");
        if (create) {
            RuvikWriteFile(archive, RuvikArchiveBytes(int(FQueued)));
            RuvikWriteFile(backup + name + QStringLiteral(".info"),
                           "[General]\nBackupFile=" + name.toUtf8() + ".zip\n");
        }
        QueueLine(owner, archive, clock - daysAgo);
        return archive;
    }
    void QueueLine(const QString& owner, const QString& archive, TDateTime when,
                   const QString& endpoint = QStringLiteral("1"))
    {
        ++FQueued;
        AppendUploadQueueLine(
            QueueFile(),
            UploadQueueLine({owner, archive, FormatDateTime(QLatin1String(UploadQueueTimeFormat), when),
                             QStringLiteral("EE"), endpoint}));
    }
    QStringList FileLines() const
    {
        QStringList lines;
        ReadUploadQueue(QueueFile(), lines);
        return lines;
    }

    TUploadRunHooks Hooks()
    {
        TUploadRunHooks h;
        h.Sleep = [this](int ms) { sleeps << ms; };
        h.Now = [this] { return clock; };
        h.Log = [this](const QString& m) { log << m; };
        h.Status = [this](const QString&, const QString& key) { statuses << key; };
        return h;
    }
    // One run through the queue file, as the thread makes it; returns whether it reported a failure.
    bool Run()
    {
        const TUploadRunHooks hooks = Hooks();
        TUploadQueue queue(QueueFile(), {hooks.Sleep, hooks.Log});
        EXPECT_TRUE(queue.LoadFromFileToList());
        TUploadRun run(queue, settings, QStringLiteral("vrenkzolbek"), backup, hooks);
        run.Execute();
        networkError = run.NetworkError();
        return run.Failed();
    }
    QString Logged() const { return log.join(u'\n'); }

    QTemporaryDir root;
    QString backup;
    QString program;
    TTestCertificate certificate;
    std::unique_ptr<TStoreTestServer> store;
    TRuvikSettings settings;
    TDateTime clock = 0;
    bool networkError = false;
    QList<int> sleeps;
    QStringList log;
    QStringList statuses;

private:
    int FQueued = 0;
};
