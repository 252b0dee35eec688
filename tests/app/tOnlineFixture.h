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
#include <gtest/gtest.h>
#include <memory>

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
