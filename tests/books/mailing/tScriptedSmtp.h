/*
 * Gives a mail client a real SMTP conversation over loopback TCP. The constructor binds and
 * listens before it starts the thread, so a client can connect to Port() as soon as the object
 * exists. The thread then repeats accept, Serve and close, and Serve chooses each answer by the
 * first four letters of the line. Received lines and messages go into two lists shared with the
 * test's thread under one mutex, while the replies stay as constructed and need no lock.
 */
#pragma once
// A scripted SMTP server on 127.0.0.1 for the e-mail tests: it answers each command with the reply
// the test set for its verb (RCPT, AUTH, DATA's end, ...) or a plain success, and records the
// commands and messages it received. One connection at a time, on its own thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TScriptedSmtp {
public:
    // replies: verb ("RCPT", "AUTH", "DATAEND", "MAIL", "EHLO", "GREETING") to the reply line
    // without its CR LF.
    explicit TScriptedSmtp(QMap<QByteArray, QByteArray> replies = {}) : FReplies(std::move(replies))
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        // The port is left 0, so the system picks a free one and several servers can run side by
        // side; getsockname reads the choice back.
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        ::listen(FListen, 4);
        FThread = std::thread([this] { Run(); });
    }
    ~TScriptedSmtp()
    {
        // The shutdown wakes a thread blocked in accept. The join also waits for a running Serve,
        // which ends on QUIT or when the client closes, so the client must be done first.
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        ::close(FListen);
        FThread.join();
    }
    quint16 Port() const { return FPort; }
    QList<QByteArray> Commands() const
    {
        std::lock_guard lock(FMutex);
        return FCommands;
    }
    QList<QByteArray> Messages() const
    {
        std::lock_guard lock(FMutex);
        return FMessages;
    }

private:
    void Run()
    {
        while (!FStop) {
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                return;
            Serve(fd);
            ::close(fd);
        }
    }
    QByteArray Reply(const QByteArray& verb, const char* fallback) const
    {
        return FReplies.value(verb, fallback) + "\r\n";
    }
    void Serve(int fd)
    {
        QByteArray buffer;
        const auto write = [fd](const QByteArray& data) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            return ::send(fd, data.constData(), data.size(), MSG_NOSIGNAL);
        };
        // TCP keeps no line borders: bytes after the first CR LF stay in the buffer for the next
        // call, and a half line waits for the next recv.
        const auto readLine = [&](QByteArray& line) {
            for (;;) {
                const int end = buffer.indexOf("\r\n");
                if (end >= 0) {
                    line = buffer.left(end);
                    buffer.remove(0, end + 2);
                    return true;
                }
                char chunk[4096];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    return false;
                buffer.append(chunk, n);
            }
        };
        write(Reply("GREETING", "220 scripted ESMTP"));
        QByteArray line;
        while (readLine(line)) {
            const QByteArray verb = line.left(4).toUpper();
            {
                std::lock_guard lock(FMutex);
                FCommands << line;
            }
            if (verb == "EHLO") {
                // The default takes two lines: "250-" says that more follows, "250 " ends the
                // reply.
                write(FReplies.contains("EHLO") ? Reply("EHLO", "")
                                                : QByteArray("250-scripted\r\n250 AUTH PLAIN LOGIN\r\n"));
            } else if (verb == "AUTH") {
                write(Reply("AUTH", "235 2.7.0 Authentication successful"));
            } else if (verb == "MAIL") {
                write(Reply("MAIL", "250 2.1.0 Ok"));
            } else if (verb == "RCPT") {
                write(Reply("RCPT", "250 2.1.5 Ok"));
            } else if (verb == "DATA") {
                write("354 End data with <CR><LF>.<CR><LF>\r\n");
                QByteArray message;
                // The text is read here up to the lone dot, so it does not appear among the
                // commands.
                while (readLine(line) && line != ".")
                    message += line + "\r\n";
                {
                    std::lock_guard lock(FMutex);
                    FMessages << message;
                }
                write(Reply("DATAEND", "250 2.0.0 Ok: queued"));
            } else if (verb == "QUIT") {
                write("221 2.0.0 Bye\r\n");
                return;
            } else {
                write("250 2.0.0 Ok\r\n");
            }
        }
    }

    QMap<QByteArray, QByteArray> FReplies;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    mutable std::mutex FMutex;
    QList<QByteArray> FCommands;
    QList<QByteArray> FMessages;
};
