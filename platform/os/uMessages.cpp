#include "platform/os/uMessages.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Frames, little-endian. A connection carries one request and, for a sent message, one reply:
//   request: magic u32, version u8, kind u8, reserved u16, msg u32, wParam i64, lParam i64
//   reply:   magic u32, version u8, status u8, reserved u16, result i64
namespace {

constexpr quint32 FrameMagic = 0x4753'4D5Au; // "ZMSG"
constexpr quint8 FrameVersion = 1;
constexpr int RequestSize = 28;
constexpr int ReplySize = 16;
enum : quint8 { KindSend = 1, KindPost = 2 };
enum : quint8 { ReplyDelivered = 0, ReplyFailed = 1 };

// Posting and probing do not wait for a handler, only for the socket; a live endpoint answers at once.
constexpr int ConnectTimeoutMs = 2000;

struct TRequest {
    quint8 Kind = 0;
    unsigned Msg = 0;
    qint64 WParam = 0;
    qint64 LParam = 0;
};

QByteArray EncodeRequest(const TRequest& request)
{
    QByteArray frame(RequestSize, '\0');
    char* p = frame.data();
    qToLittleEndian<quint32>(FrameMagic, p);
    p[4] = char(FrameVersion);
    p[5] = char(request.Kind);
    qToLittleEndian<quint32>(request.Msg, p + 8);
    qToLittleEndian<qint64>(request.WParam, p + 12);
    qToLittleEndian<qint64>(request.LParam, p + 20);
    return frame;
}

bool DecodeRequest(const QByteArray& frame, TRequest& request)
{
    const char* p = frame.constData();
    if (frame.size() != RequestSize || qFromLittleEndian<quint32>(p) != FrameMagic ||
        quint8(p[4]) != FrameVersion)
        return false;
    request.Kind = quint8(p[5]);
    request.Msg = qFromLittleEndian<quint32>(p + 8);
    request.WParam = qFromLittleEndian<qint64>(p + 12);
    request.LParam = qFromLittleEndian<qint64>(p + 20);
    return request.Kind == KindSend || request.Kind == KindPost;
}

QByteArray EncodeReply(quint8 status, qint64 result)
{
    QByteArray frame(ReplySize, '\0');
    char* p = frame.data();
    qToLittleEndian<quint32>(FrameMagic, p);
    p[4] = char(FrameVersion);
    p[5] = char(status);
    qToLittleEndian<qint64>(result, p + 8);
    return frame;
}

QString ClassFilePrefix(const QString& className)
{
    return QStringLiteral("cls-") + SafeFileName(className, 48) + QLatin1Char('-');
}

const QString SocketSuffix = QStringLiteral(".sock");

// The handle at the end of "cls-<class>-<handle>.sock"; 0 when the name has another form.
TWindowHandle HandleOfFile(const QString& fileName)
{
    if (!fileName.startsWith(QStringLiteral("cls-")) || !fileName.endsWith(SocketSuffix))
        return 0;
    const QString stem = fileName.chopped(SocketSuffix.size());
    bool ok = false;
    const TWindowHandle handle = stem.mid(stem.lastIndexOf(QLatin1Char('-')) + 1).toUInt(&ok);
    return ok ? handle : 0;
}

bool FillAddress(const QByteArray& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// --- the receiving side ---------------------------------------------------------------------------

class TMessageEndpointPrivate : public QObject {
public:
    QString ClassName;
    TWindowHandle Handle = 0;
    TMessageHandler Handler;
    QString SocketPath;
    QLocalServer* Server = nullptr;
    int DispatchDepth = 0;

    void Listen();
    void Shutdown();
    void AcceptConnections();
    void ReadRequest(QLocalSocket* socket);
    bool Dispatch(const TRequest& request, qint64& result);
};

namespace {

// The endpoints of this process by handle, so that a message to a window of the calling thread is
// handled directly instead of waiting on a socket that this same thread would have to serve.
QMutex RegistryGuard;
QHash<TWindowHandle, TMessageEndpointPrivate*> Registry;
quint32 HandleCounter = 0;

// Process id in the high bits and a counter in the low eight: unique among running programs,
// below 2^31.
TWindowHandle NewHandle(TMessageEndpointPrivate* endpoint)
{
    QMutexLocker lock(&RegistryGuard);
    const quint32 base = (quint32(::getpid()) & 0x7F'FFFFu) << 8;
    for (int attempt = 0; attempt < 256; ++attempt) {
        HandleCounter = HandleCounter % 255 + 1;
        const TWindowHandle handle = base | HandleCounter;
        if (!Registry.contains(handle)) {
            Registry.insert(handle, endpoint);
            return handle;
        }
    }
    throw EOSError(QStringLiteral("Too many message endpoints in one program"));
}

bool PeerIsSameUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::geteuid();
}

} // namespace

void TMessageEndpointPrivate::Listen()
{
    // Bound under a temporary name and renamed once listening, so that a client never sees the
    // final name refuse a connection and take a live socket for a dead one.
    const QString folder = RuntimeFolder();
    SocketPath = folder + ClassFilePrefix(ClassName) + QString::number(Handle) + SocketSuffix;
    const QByteArray finalPath = QFile::encodeName(SocketPath);
    const QByteArray tempPath = finalPath + ".new";
    sockaddr_un address{};
    if (!FillAddress(tempPath, address))
        throw EOSError(QStringLiteral("The socket path \"%1\" is too long").arg(SocketPath));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw EOSError(QStringLiteral("Cannot create a socket for \"%1\": %2").arg(ClassName, ErrnoText()));
    ::unlink(tempPath.constData()); // left by a dead program that had the same process id
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::rename(tempPath.constData(), finalPath.constData()) != 0) {
        const QString error = ErrnoText();
        ::close(fd);
        ::unlink(tempPath.constData());
        throw EOSError(QStringLiteral("Cannot listen for messages to \"%1\": %2").arg(ClassName, error));
    }
    Server = new QLocalServer(this);
    if (!Server->listen(qintptr(fd))) {
        ::close(fd);
        ::unlink(finalPath.constData());
        throw EOSError(
            QStringLiteral("Cannot listen for messages to \"%1\": %2").arg(ClassName, Server->errorString()));
    }
    QObject::connect(Server, &QLocalServer::newConnection, this, [this] { AcceptConnections(); });
}

void TMessageEndpointPrivate::Shutdown()
{
    // The files go before the handle is given up, so a new endpoint of this program that is given the
    // same handle never has its socket removed.
    if (Server) {
        Server->close();
        ::unlink(QFile::encodeName(SocketPath).constData());
    }
    QMutexLocker lock(&RegistryGuard);
    Registry.remove(Handle);
}

void TMessageEndpointPrivate::AcceptConnections()
{
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        socket->setParent(this);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        if (socket->bytesAvailable() > 0)
            ReadRequest(socket);
    }
}

void TMessageEndpointPrivate::ReadRequest(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < RequestSize || socket->property("zolbekAnswered").toBool())
        return;
    socket->setProperty("zolbekAnswered", true);
    TRequest request;
    if (!DecodeRequest(socket->read(RequestSize), request)) {
        socket->abort();
        return;
    }
    qint64 result = 0;
    if (request.Kind == KindPost) {
        socket->disconnectFromServer(); // the poster is not waiting
        Dispatch(request, result);
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    const bool ok = Dispatch(request, result);
    if (!guard) // the endpoint went away inside the handler
        return;
    socket->write(EncodeReply(ok ? ReplyDelivered : ReplyFailed, result));
    socket->disconnectFromServer(); // writes what is pending first
}

bool TMessageEndpointPrivate::Dispatch(const TRequest& request, qint64& result)
{
    // A copy: the handler may destroy its own endpoint (a window that closes on a message).
    const TMessageHandler handler = Handler;
    if (!handler)
        return true;
    ++DispatchDepth;
    bool ok = true;
    try {
        result = handler(request.Msg, qintptr(request.WParam), qintptr(request.LParam));
    } catch (const std::exception& e) {
        qWarning("Message %u to %s failed: %s", request.Msg, qPrintable(ClassName), e.what());
        ok = false;
    } catch (...) {
        qWarning("Message %u to %s failed", request.Msg, qPrintable(ClassName));
        ok = false;
    }
    --DispatchDepth;
    return ok;
}

TMessageEndpoint::TMessageEndpoint(const QString& className, TMessageHandler handler)
    : d(new TMessageEndpointPrivate)
{
    d->ClassName = className;
    d->Handler = std::move(handler);
    try {
        if (className.isEmpty())
            throw EOSError(QStringLiteral("A message endpoint needs a window class name"));
        d->Handle = NewHandle(d);
        d->Listen();
    } catch (...) {
        d->Shutdown();
        delete d;
        throw;
    }
}

TMessageEndpoint::~TMessageEndpoint()
{
    d->Shutdown();
    d->Handler = nullptr;
    if (d->DispatchDepth > 0)
        d->deleteLater(); // destroyed from inside its own handler: its socket is still in use
    else
        delete d;
}

const QString& TMessageEndpoint::ClassName() const
{
    return d->ClassName;
}

TWindowHandle TMessageEndpoint::Handle() const
{
    return d->Handle;
}

// --- the sending side -----------------------------------------------------------------------------

namespace {

struct TTarget {
    QString Path;
    TWindowHandle Handle = 0;
};

QList<TTarget> TargetsOfClass(const QString& className)
{
    QList<TTarget> targets;
    const QString prefix = ClassFilePrefix(className);
    const QDir folder(RuntimeFolder());
    // The newest window first, as the most recently started copy is the likeliest to be in front.
    for (const QString& name :
         folder.entryList({prefix + QLatin1Char('*') + SocketSuffix}, QDir::System, QDir::Time)) {
        const TWindowHandle handle = HandleOfFile(name);
        // The rest after the prefix must be the handle alone: class "A" must not find class "A-1".
        if (handle != 0 &&
            name.size() == prefix.size() + QString::number(handle).size() + SocketSuffix.size())
            targets.append({folder.filePath(name), handle});
    }
    return targets;
}

QList<TTarget> TargetsOfHandle(TWindowHandle handle)
{
    QList<TTarget> targets;
    const QDir folder(RuntimeFolder());
    const QString pattern = QStringLiteral("cls-*-") + QString::number(handle) + SocketSuffix;
    for (const QString& name : folder.entryList({pattern}, QDir::System))
        if (HandleOfFile(name) == handle)
            targets.append({folder.filePath(name), handle});
    return targets;
}

int RemainingMs(const QDeadlineTimer& deadline)
{
    return deadline.isForever() ? -1 : int(qMax<qint64>(0, deadline.remainingTime()));
}

// A file descriptor that closes itself.
struct TSocket {
    int Fd = -1;
    ~TSocket()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

enum class TConnect { Connected, NoListener, Busy };

TConnect ConnectTo(const TTarget& target, const QDeadlineTimer& deadline, TSocket& socket)
{
    sockaddr_un address{};
    if (!FillAddress(QFile::encodeName(target.Path), address))
        return TConnect::NoListener;
    socket.Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket.Fd < 0)
        return TConnect::Busy;
    for (;;) {
        if (::connect(socket.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return TConnect::Connected;
        if (errno == ECONNREFUSED) {
            // Nobody listens: its program died without removing it.
            ::unlink(QFile::encodeName(target.Path).constData());
            return TConnect::NoListener;
        }
        if (errno != EAGAIN && errno != EINTR)
            return errno == ENOENT ? TConnect::NoListener : TConnect::Busy;
        if (deadline.hasExpired())
            return TConnect::Busy; // the listener's queue stays full
        QThread::msleep(5);
    }
}

bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, RemainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// Writes all or nothing within the time; false when it could not.
bool WriteAll(int fd, const QByteArray& data, const QDeadlineTimer& deadline)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!WaitFor(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

TMessageResult ReadReply(int fd, const QDeadlineTimer& deadline)
{
    QByteArray frame(ReplySize, '\0');
    qsizetype done = 0;
    while (done < ReplySize) {
        const ssize_t n = ::recv(fd, frame.data() + done, size_t(ReplySize - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return {TMessageStatus::Failed, 0}; // the endpoint closed without answering
        if (!WaitFor(fd, POLLIN, deadline))
            return {deadline.hasExpired() ? TMessageStatus::TimedOut : TMessageStatus::Failed, 0};
    }
    const char* p = frame.constData();
    if (qFromLittleEndian<quint32>(p) != FrameMagic || quint8(p[4]) != FrameVersion ||
        quint8(p[5]) != ReplyDelivered)
        return {TMessageStatus::Failed, 0};
    return {TMessageStatus::Delivered, qintptr(qFromLittleEndian<qint64>(p + 8))};
}

// An endpoint of this process on the calling thread, or null.
TMessageEndpointPrivate* EndpointOnThisThread(TWindowHandle handle)
{
    QMutexLocker lock(&RegistryGuard);
    TMessageEndpointPrivate* endpoint = Registry.value(handle);
    return endpoint && endpoint->thread() == QThread::currentThread() ? endpoint : nullptr;
}

TMessageResult DeliverLocally(TMessageEndpointPrivate* endpoint, const TRequest& request)
{
    if (request.Kind == KindPost) {
        QMetaObject::invokeMethod(
            endpoint,
            [endpoint, request] {
                qint64 ignored = 0;
                endpoint->Dispatch(request, ignored);
            },
            Qt::QueuedConnection);
        return {TMessageStatus::Delivered, 0};
    }
    qint64 result = 0;
    if (!endpoint->Dispatch(request, result))
        return {TMessageStatus::Failed, 0};
    return {TMessageStatus::Delivered, qintptr(result)};
}

TMessageResult DeliverTo(const TTarget& target, const TRequest& request, int timeoutMs)
{
    if (TMessageEndpointPrivate* endpoint = EndpointOnThisThread(target.Handle))
        return DeliverLocally(endpoint, request);

    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    TSocket socket;
    switch (ConnectTo(target, deadline, socket)) {
    case TConnect::NoListener:
        return {TMessageStatus::NoWindow, 0};
    case TConnect::Busy:
        return {TMessageStatus::TimedOut, 0};
    case TConnect::Connected:
        break;
    }
    if (!WriteAll(socket.Fd, EncodeRequest(request), deadline))
        return {deadline.hasExpired() ? TMessageStatus::TimedOut : TMessageStatus::Failed, 0};
    if (request.Kind == KindPost)
        return {TMessageStatus::Delivered, 0};
    return ReadReply(socket.Fd, deadline);
}

// The first window of the list that is still there gets the message, as a look-up by class would
// give one window.
TMessageResult DeliverToFirst(const QList<TTarget>& targets, const TRequest& request, int timeoutMs)
{
    for (const TTarget& target : targets) {
        const TMessageResult result = DeliverTo(target, request, timeoutMs);
        if (result.Status != TMessageStatus::NoWindow)
            return result;
    }
    return {TMessageStatus::NoWindow, 0};
}

TRequest MakeRequest(quint8 kind, unsigned msg, qintptr wParam, qintptr lParam)
{
    return {kind, msg, qint64(wParam), qint64(lParam)};
}

} // namespace

TMessageResult SendMessageToClass(const QString& className, unsigned msg, qintptr wParam, qintptr lParam,
                                  int timeoutMs)
{
    return DeliverToFirst(TargetsOfClass(className), MakeRequest(KindSend, msg, wParam, lParam), timeoutMs);
}

TMessageResult SendMessageToHandle(TWindowHandle handle, unsigned msg, qintptr wParam, qintptr lParam,
                                   int timeoutMs)
{
    return DeliverToFirst(TargetsOfHandle(handle), MakeRequest(KindSend, msg, wParam, lParam), timeoutMs);
}

TMessageResult PostMessageToClass(const QString& className, unsigned msg, qintptr wParam, qintptr lParam)
{
    return DeliverToFirst(TargetsOfClass(className), MakeRequest(KindPost, msg, wParam, lParam),
                          ConnectTimeoutMs);
}

TMessageResult PostMessageToHandle(TWindowHandle handle, unsigned msg, qintptr wParam, qintptr lParam)
{
    return DeliverToFirst(TargetsOfHandle(handle), MakeRequest(KindPost, msg, wParam, lParam),
                          ConnectTimeoutMs);
}

bool WindowClassExists(const QString& className)
{
    for (const TTarget& target : TargetsOfClass(className)) {
        if (EndpointOnThisThread(target.Handle))
            return true;
        TSocket socket;
        if (ConnectTo(target, QDeadlineTimer(ConnectTimeoutMs), socket) != TConnect::NoListener)
            return true;
    }
    return false;
}
