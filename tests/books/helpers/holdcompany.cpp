// Another program with a company open: connects to the company the way the accounting program does,
// prints "open" (or the error) and keeps the company open until its standard input closes.
//   hold_company <company folder>
//   hold_company --server <private folder> <address> <port> <database>
// A company on a database server, its account kept in the private folder.
//   hold_company --server-upgrade <private folder> <address> <port> <database>
// Opens the server company from the server computer, so that its structure upgrade runs; the upgrade
// prints "upgrading" from within its last step and waits there until standard input closes.

#include "app/uData.h"
#include "app/uUpgradeSteps.h"
#include "platform/rtl/uExceptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

void WaitForInputToClose()
{
    std::string line;
    std::getline(std::cin, line);
}

void Say(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool server = argc == 6 && std::strcmp(argv[1], "--server") == 0;
    const bool upgrade = argc == 6 && std::strcmp(argv[1], "--server-upgrade") == 0;
    if (argc != 2 && !server && !upgrade) {
        std::fputs(
            "usage: hold_company <company folder> | --server[-upgrade] <private folder> <address> <port> "
            "<database>\n",
            stderr);
        return 2;
    }
    TDataHooks hooks;
    const QString privateFolder = argc == 6 ? QString::fromLocal8Bit(argv[2]) : QString();
    hooks.LocalAppDataFolder = [privateFolder] { return privateFolder; };
    TData data(hooks);
    if (argc == 2) {
        data.SetDatabaseDirectory(QString::fromLocal8Bit(argv[1]));
    } else {
        data.PrivateFolder = privateFolder;
        data.Session.Remote = true;
        // "LOCALHOST" in another case than "localhost" is a server session on the server computer.
        data.Session.RemoteHost = upgrade ? QStringLiteral("LOCALHOST") : QStringLiteral("dbhost");
        data.Session.RemoteAddress = QString::fromLocal8Bit(argv[3]);
        data.Session.RemotePort = QString::fromLocal8Bit(argv[4]).toInt();
        data.Session.RemoteDatabase = QString::fromLocal8Bit(argv[5]);
    }
    try {
        if (upgrade) {
            for (const QString& version : UpgradeStepVersions())
                RegisterUpgradeStep(version, [version](TUpdateForm& form) {
                    if (version == UpgradeStepVersions().last()) {
                        Say(QStringLiteral("upgrading"));
                        WaitForInputToClose();
                    }
                    form.RunScript(version);
                });
            data.OpenDatabase();
        } else {
            data.SetSessionActive(true);
        }
    } catch (const Exception& e) {
        Say(e.Message());
        return 1;
    }
    Say(QStringLiteral("open"));
    WaitForInputToClose();
    return 0;
}
