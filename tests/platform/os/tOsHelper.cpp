// The other program of the operating-system tests. Modes:
//   hold <mutex> <ready-file>       owns the mutex, starts a "sleep" child, writes the child's pid
//   endpoint <class> <ready-file>   serves messages, writes its window handle
//   args <out-file> <args...>       writes its arguments
//   sleep                           waits
// Every mode that waits ends by itself after two minutes, so a failed test leaves nothing behind.
#include "platform/os/uMessages.h"
#include "platform/os/uMutex.h"
#include "platform/os/uProcess.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int LifetimeMs = 120000;

// Written under another name and renamed, so the test never reads half a file.
void WriteFileAtomically(const QString& path, const QByteArray& data)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        std::exit(3);
    file.close();
    if (!QFile::rename(file.fileName(), path))
        std::exit(3);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    QTimer::singleShot(LifetimeMs, &app, &QCoreApplication::quit);

    if (mode == QLatin1String("sleep"))
        return app.exec();

    if (mode == QLatin1String("args") && args.size() >= 2) {
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << args.mid(2);
        WriteFileAtomically(args.at(1), data);
        return 0;
    }

    if (mode == QLatin1String("hold") && args.size() == 3) {
        TNamedMutex mutex(args.at(1));
        if (!mutex.TryAcquire())
            return 2;
        const qint64 child = StartProcess(app.applicationFilePath(), {QStringLiteral("sleep")});
        WriteFileAtomically(args.at(2), QByteArray::number(child));
        return app.exec();
    }

    if (mode == QLatin1String("endpoint") && args.size() == 3) {
        qintptr posted = 0;
        TMessageEndpoint endpoint(args.at(1),
                                  [&posted](unsigned msg, qintptr wParam, qintptr lParam) -> qintptr {
                                      switch (msg) {
                                      case 100: // sum
                                          return wParam + lParam;
                                      case 101: // posted: accumulate
                                          posted += wParam;
                                          return 0;
                                      case 102: // what the posts added up to
                                          return posted;
                                      case 103: // slower than the sender wants to wait
                                          QThread::msleep(500);
                                          return 1;
                                      case 104:
                                          throw std::runtime_error("handler failure");
                                      default:
                                          return -1;
                                      }
                                  });
        WriteFileAtomically(args.at(2), QByteArray::number(endpoint.Handle()));
        return app.exec();
    }

    std::fprintf(stderr, "unknown mode\n");
    return 1;
}
