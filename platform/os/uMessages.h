#pragma once
// Window messages between programs. A window that receives messages from other programs owns a
// TMessageEndpoint named after its window class; it listens on a local socket in the runtime folder,
// "cls-<class>-<handle>.sock". Finding a window by class is finding such a socket that accepts a
// connection; a socket file whose program died is removed when it is found. Several windows of
// one class (a second copy of a program) each have their own socket.
//
// The layer only carries message numbers and two parameters; their meaning belongs to the programs.
// Every call raises EOSError when the runtime folder is unusable (see RuntimeFolder).

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

using TMessageHandler = std::function<qintptr(unsigned msg, qintptr wParam, qintptr lParam)>;

// A window's identity as other programs are given it on their command line: unique among the running
// programs of this user, fits in 31 bits, written in decimal.
using TWindowHandle = quint32;

class TMessageEndpointPrivate;

// Receives messages for one window class. The handler runs on the thread that created the endpoint,
// from its event loop (that thread must run one); a sent message waits for the handler's result, and
// a handler that raises makes the sender's result Failed. The handler may destroy its own endpoint. Raises
// EOSError when the socket cannot be made. Only programs of the same user can reach it.
class TMessageEndpoint {
public:
    TMessageEndpoint(const QString& className, TMessageHandler handler);
    ~TMessageEndpoint();
    TMessageEndpoint(const TMessageEndpoint&) = delete;
    TMessageEndpoint& operator=(const TMessageEndpoint&) = delete;

    const QString& ClassName() const;
    TWindowHandle Handle() const;

private:
    TMessageEndpointPrivate* d;
};

enum class TMessageStatus {
    Delivered, // posted: handed to the window; sent: the handler answered
    NoWindow,  // no window of that class or handle is running
    TimedOut,  // sent: the handler did not answer in time
    Failed     // the connection broke, or the handler raised
};

struct TMessageResult {
    TMessageStatus Status = TMessageStatus::NoWindow;
    qintptr Result = 0; // the handler's answer of a sent message; 0 otherwise
    bool Delivered() const { return Status == TMessageStatus::Delivered; }
};

// Sends a message and waits for the handler's answer, at most timeoutMs (negative: no limit).
// A target on the calling thread is called directly, as a window procedure would be.
TMessageResult SendMessageToClass(const QString& className, unsigned msg, qintptr wParam, qintptr lParam,
                                  int timeoutMs);
TMessageResult SendMessageToHandle(TWindowHandle handle, unsigned msg, qintptr wParam, qintptr lParam,
                                   int timeoutMs);

// Posts a message: it is queued for the window's handler and the call does not wait for it.
// Reports NoWindow when no window of that class or handle runs.
TMessageResult PostMessageToClass(const QString& className, unsigned msg, qintptr wParam = 0,
                                  qintptr lParam = 0);
TMessageResult PostMessageToHandle(TWindowHandle handle, unsigned msg, qintptr wParam = 0,
                                   qintptr lParam = 0);

// True when a window of the class is running (its endpoint accepts a connection).
bool WindowClassExists(const QString& className);
