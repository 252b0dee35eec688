#pragma once
// The online services' test ground: a program folder and a private folder, an HTTPS server on
// 127.0.0.1 with a certificate made for the test (the clients trust it through CaFile), the stand-in
// updater that records its arguments, and the record every online routine copies.

#include "app/uVersionCheck.h"
#include "tests/platform/net/tNetServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A server on 127.0.0.1 that takes connections into its backlog and never says a word, not even
// the TLS greeting.
class TSilentServer {
public:
    TSilentServer()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(FSocket, 4) == 0 &&
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~TSilentServer() { ::close(FSocket); }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;
    // 0 when it could not listen.
    quint16 Port() const { return FPort; }

private:
    int FSocket = -1;
    quint16 FPort = 0;
};

class TOnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        QDir().mkpath(ProgramDir());
        QDir().mkpath(PrivateDir());
        Server = std::make_unique<THttpTestServer>(QByteArray(), 0, &Certificate);
        // An empty channel, so that the version check does not pause over a missing one.
        Server->SetRoute("/channel/ichannel.txt", {});
    }

    QString ProgramDir() const { return FRoot.filePath(QStringLiteral("prog")) + QLatin1Char('/'); }
    QString PrivateDir() const { return FRoot.filePath(QStringLiteral("private")) + QLatin1Char('/'); }
    QString BaseAddress() const { return Server->Url("/update/"); }

    TProgramVersionInfo Info() const
    {
        TVersionInfoSources sources;
        sources.ProgramVersion = QStringLiteral("2014.088");
        sources.CountryCode = QStringLiteral("EE");
        sources.ProgramFolder = ProgramDir();
        sources.PrivateFolder = PrivateDir();
        sources.IChnRemoteName = QStringLiteral("ichannel.txt");
        sources.IChnBaseAddress = Server->Url("/channel/");
        sources.Settings.UpdateBaseAddress = BaseAddress();
        sources.Settings.CaFile = Certificate.CertFile();
        return MakeProgramVersionInfo(sources);
    }

    // The stand-in updater as "drolm" in the program folder; its arguments land in ArgsFile().
    void InstallUpdater() const
    {
        QFile::remove(ProgramDir() + QStringLiteral("drolm"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(RECORD_ARGS_PROGRAM), ProgramDir() + QStringLiteral("drolm")));
    }
    QString ArgsFile() const { return ProgramDir() + QStringLiteral("drolm.args"); }
    // The stand-in's arguments once it has written them (it runs detached); empty when it never does.
    QStringList UpdaterArgs(int waitMs = 10000) const
    {
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(ArgsFile()) && timer.elapsed() < waitMs)
            QThread::msleep(20);
        QFile file(ArgsFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void WriteFile(const QString& path, const QByteArray& bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir FRoot;
    TTestCertificate Certificate;
    std::unique_ptr<THttpTestServer> Server;
};
