#pragma once
// A TCP relay on 127.0.0.1 between the tests' connections and a server, which can be told to cut
// every connection: now, or when the client sends a message holding some bytes (passed on to the
// server first, or not), before any answer comes back; and to refuse new connections for a while.
// One thread relays every connection.

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TTcpProxy {
public:
    explicit TTcpProxy(int targetPort) : FTargetPort(targetPort)
    {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(FListener, 16) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        FPort = ntohs(address.sin_port);
        if (pipe2(FWake, O_CLOEXEC) != 0)
            return;
        FThread = std::thread([this] { Loop(); });
    }

    ~TTcpProxy()
    {
        if (FThread.joinable()) {
            FStop = true;
            Wake();
            FThread.join();
        }
        for (const TPair& p : FPairs)
            CloseBoth(p);
        for (const int fd : {FListener, FWake[0], FWake[1]})
            if (fd >= 0)
                close(fd);
    }

    TTcpProxy(const TTcpProxy&) = delete;
    TTcpProxy& operator=(const TTcpProxy&) = delete;

    // The port to connect to; 0 when the relay could not be set up.
    int Port() const { return FPort; }

    // Once a message from a client holds `bytes`: passes it on to the server when `passOn` (else drops
    // it), then cuts every connection before the server's answer is relayed.
    void CutAt(const QByteArray& bytes, bool passOn)
    {
        std::lock_guard lock(FMutex);
        FCutAt = bytes;
        FPassOn = passOn;
    }

    // Cuts every connection now; returns once they are closed.
    void CutAll()
    {
        std::unique_lock lock(FMutex);
        const int before = FCuts;
        FCutNow = true;
        Wake();
        FDone.wait(lock, [&] { return FCuts > before; });
    }

    // While set, a new connection is closed as soon as it is taken.
    void Refuse(bool refuse) { FRefuse = refuse; }

    // How many times the connections were cut.
    int Cuts()
    {
        std::lock_guard lock(FMutex);
        return FCuts;
    }

private:
    struct TPair {
        int Client;
        int Server;
    };

    void Wake() { [[maybe_unused]] const auto n = write(FWake[1], "x", 1); }

    static void CloseBoth(const TPair& p)
    {
        shutdown(p.Client, SHUT_RDWR);
        shutdown(p.Server, SHUT_RDWR);
        close(p.Client);
        close(p.Server);
    }

    // Closes every connection (under the mutex).
    void CutEverything()
    {
        for (const TPair& p : FPairs)
            CloseBoth(p);
        FPairs.clear();
        ++FCuts;
        FDone.notify_all();
    }

    static bool WriteAll(int fd, const char* data, ssize_t size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    int ConnectTarget() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(FTargetPort));
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            close(fd);
        return -1;
    }

    void Loop()
    {
        std::vector<char> buffer(65536);
        while (!FStop) {
            std::vector<pollfd> fds = {{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
            for (const TPair& p : FPairs) {
                fds.push_back({p.Client, POLLIN, 0});
                fds.push_back({p.Server, POLLIN, 0});
            }
            if (poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                continue;
            std::unique_lock lock(FMutex);
            if (fds[0].revents) {
                char drain[64];
                [[maybe_unused]] const auto n = read(FWake[0], drain, sizeof drain);
            }
            if (FCutNow) {
                FCutNow = false;
                CutEverything();
                continue;
            }
            if (fds[1].revents & POLLIN) {
                const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    const int server = FRefuse ? -1 : ConnectTarget();
                    if (server < 0)
                        close(client);
                    else
                        FPairs.push_back({client, server});
                }
            }
            // Relays what is waiting; the pairs polled are the first ones of FPairs (new ones follow).
            for (size_t i = 2; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const size_t pairIndex = (i - 2) / 2;
                if (pairIndex >= FPairs.size())
                    break; // cut meanwhile
                const TPair pair = FPairs[pairIndex];
                const bool fromClient = (i - 2) % 2 == 0;
                const int from = fromClient ? pair.Client : pair.Server;
                const int to = fromClient ? pair.Server : pair.Client;
                if (fds[i].fd != from)
                    break; // the pairs changed meanwhile; poll again
                const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    CloseBoth(pair);
                    FPairs.erase(FPairs.begin() + qsizetype(pairIndex));
                    break; // the indexes moved: poll again
                }
                const bool cut = fromClient && !FCutAt.isEmpty() &&
                                 QByteArray::fromRawData(buffer.data(), qsizetype(n)).contains(FCutAt);
                if (!cut || FPassOn)
                    WriteAll(to, buffer.data(), n);
                if (cut) {
                    FCutAt.clear();
                    CutEverything();
                    break;
                }
            }
        }
    }

    const int FTargetPort;
    int FListener = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRefuse{false};
    std::mutex FMutex;
    std::condition_variable FDone;
    std::vector<TPair> FPairs;
    QByteArray FCutAt;
    bool FPassOn = false;
    bool FCutNow = false;
    int FCuts = 0;
};
