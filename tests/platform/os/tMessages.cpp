/*
 * Exercises sending and posting messages between windows, addressed by class name or by handle,
 * through sockets in the runtime folder. Some tests talk to an endpoint in the helper process,
 * which answers with fixed message numbers: 100 adds, 101 accumulates, 102 reports the total, 103
 * is slow and 104 throws. Others create the endpoint in the test process, where posts and requests
 * from another thread are answered only while this thread's event loop runs. The helper must have
 * written its ready file before the first message goes out.
 */
#include "platform/os/uFolders.h"
#include "platform/os/uMessages.h"
#include "tOsFixture.h"

#include <QDir>
#include <QLocalSocket>

#include <atomic>
#include <optional>
#include <thread>

namespace {

const QString TestClass = QStringLiteral("TVrenkZolbekYRVAMainForm");

class MessagesTest : public OsTest {
protected:
    // Starts the helper's endpoint of TestClass and returns its handle.
    TWindowHandle StartEndpoint(std::optional<THelperProcess>& helper)
    {
        const QString ready = TempPath(QStringLiteral("endpoint-ready"));
        helper.emplace(QStringList{QStringLiteral("endpoint"), TestClass, ready});
        EXPECT_TRUE(helper->Started());
        // The helper writes its handle only after the endpoint exists, so the file doubles as the
        // ready signal. If it never appears, the empty text converts to 0, which callers reject.
        return WaitForFile(ready).toUInt();
    }

    QStringList SocketFiles() const
    {
        // QDir lists sockets only when System is among the filters; with Files alone the result
        // would be empty.
        return QDir(RuntimeFolder()).entryList({QStringLiteral("cls-*")}, QDir::System);
    }
};

// Runs this thread's event loop until the work on another thread is done, so that endpoints of this
// thread can answer it.
template <typename Work> void RunBesideEventLoop(Work work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    // Each turn waits at most 10 ms for events, so the end of the work is noticed soon even when
    // nothing arrives for this thread.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    // Deferred deletions may stay queued after a plain processEvents, so they are delivered by
    // hand before the caller checks what is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST_F(MessagesTest, SendToAnotherProgramGetsTheHandlersAnswer)
{
    std::optional<THelperProcess> helper;
    const TWindowHandle handle = StartEndpoint(helper);
    ASSERT_NE(handle, 0u);
    // The handle stays below 2^31, so it is still positive when kept in a signed 32-bit integer.
    EXPECT_LT(handle, 0x8000'0000u);
    EXPECT_TRUE(WindowClassExists(TestClass));

    TMessageResult result = SendMessageToClass(TestClass, 100, 40, 2, 10000);
    EXPECT_EQ(result.Status, TMessageStatus::Delivered);
    EXPECT_EQ(result.Result, 42);
    // Parameters keep their full width and sign.
    EXPECT_EQ(SendMessageToClass(TestClass, 100, -5'000'000'000, 1, 10000).Result, -4'999'999'999);
    EXPECT_EQ(SendMessageToHandle(handle, 100, 1, 2, 10000).Result, 3);

    // The handler sleeps 500 ms and the sender waits 200. The next send meets a throwing handler,
    // which must come back as Failed and leave the helper running.
    EXPECT_EQ(SendMessageToClass(TestClass, 103, 0, 0, 200).Status, TMessageStatus::TimedOut);
    EXPECT_EQ(SendMessageToClass(TestClass, 104, 0, 0, 10000).Status, TMessageStatus::Failed);
    EXPECT_EQ(SendMessageToClass(TestClass, 100, 2, 2, 10000).Result, 4); // still serving
}

TEST_F(MessagesTest, PostsReachTheOtherProgramWithoutWaiting)
{
    std::optional<THelperProcess> helper;
    const TWindowHandle handle = StartEndpoint(helper);
    ASSERT_NE(handle, 0u);

    EXPECT_EQ(PostMessageToClass(TestClass, 101, 5).Status, TMessageStatus::Delivered);
    EXPECT_EQ(PostMessageToHandle(handle, 101, 7).Status, TMessageStatus::Delivered);
    const QDeadlineTimer deadline(10000);
    qintptr total = 0;
    // The posts return before they are handled, so the total is polled until both have been added,
    // 5 + 7 = 12, or ten seconds have passed.
    while ((total = SendMessageToClass(TestClass, 102, 0, 0, 10000).Result) != 12 && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(total, 12);
}

TEST_F(MessagesTest, NoWindowIsReported)
{
    EXPECT_FALSE(WindowClassExists(QStringLiteral("TfrmZolbekUpdMain")));
    EXPECT_EQ(PostMessageToClass(QStringLiteral("TfrmZolbekUpdMain"), 32890).Status,
              TMessageStatus::NoWindow);
    EXPECT_EQ(SendMessageToClass(QStringLiteral("TfrmZolbekUpdMain"), 32770, 0, 0, 1000).Status,
              TMessageStatus::NoWindow);
    EXPECT_EQ(PostMessageToHandle(12345, 32817).Status, TMessageStatus::NoWindow);
}

TEST_F(MessagesTest, SocketOfADeadProgramIsReplaced)
{
    std::optional<THelperProcess> helper;
    ASSERT_NE(StartEndpoint(helper), 0u);
    helper->Kill();
    ASSERT_EQ(SocketFiles().size(), 1); // a killed program cannot tidy up

    // The failed send itself clears the stale socket: one file before it, none after. That leaves
    // the class free for the replacement below.
    EXPECT_EQ(SendMessageToClass(TestClass, 100, 1, 1, 1000).Status, TMessageStatus::NoWindow);
    EXPECT_TRUE(SocketFiles().isEmpty());
    EXPECT_FALSE(WindowClassExists(TestClass));

    // The handler echoes the message number, which shows that the answer comes from the new
    // endpoint.
    TMessageEndpoint replacement(TestClass, [](unsigned msg, qintptr, qintptr) -> qintptr { return msg; });
    EXPECT_EQ(SendMessageToClass(TestClass, 32816, 0, 0, 1000).Result, 32816);
}

TEST_F(MessagesTest, WindowOnTheCallingThreadIsCalledDirectlyAndPostsAreQueued)
{
    qintptr posted = 0;
    TMessageEndpoint endpoint(TestClass, [&posted](unsigned msg, qintptr wParam, qintptr) -> qintptr {
        if (msg == 32817)
            posted += wParam;
        return 2;
    });
    EXPECT_EQ(SendMessageToClass(TestClass, 32816, 0, 0, 1000).Result, 2);
    // The send above ran the handler at once on this thread, whereas this post only reports that
    // it was queued.
    EXPECT_EQ(PostMessageToHandle(endpoint.Handle(), 32817, 1).Status, TMessageStatus::Delivered);
    EXPECT_EQ(posted, 0); // a post waits for the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, 1);
}

TEST_F(MessagesTest, SecondWindowOfAClassTakesOverWhenTheFirstCloses)
{
    auto first = std::make_unique<TMessageEndpoint>(TestClass,
                                                    [](unsigned, qintptr, qintptr) -> qintptr { return 1; });
    TMessageEndpoint second(TestClass, [](unsigned, qintptr, qintptr) -> qintptr { return 2; });
    EXPECT_NE(first->Handle(), second.Handle());
    // Both windows share one class, so only the handle tells them apart. Once the first is gone,
    // the class name must lead to the second.
    EXPECT_EQ(SendMessageToHandle(first->Handle(), 0, 0, 0, 1000).Result, 1);
    EXPECT_EQ(SendMessageToHandle(second.Handle(), 0, 0, 0, 1000).Result, 2);
    first.reset();
    EXPECT_EQ(SendMessageToClass(TestClass, 0, 0, 0, 1000).Result, 2);
}

TEST_F(MessagesTest, WindowMayCloseItselfOnAMessageFromAnotherThread)
{
    std::unique_ptr<TMessageEndpoint> endpoint;
    // The handler captures the pointer by reference because the endpoint does not exist yet while
    // its own handler is being built.
    endpoint =
        std::make_unique<TMessageEndpoint>(TestClass, [&endpoint](unsigned msg, qintptr, qintptr) -> qintptr {
            if (msg == 32815)
                endpoint.reset(); // the mailer's stop: the window goes away
            // The reset above destroys the endpoint while its handler is still running, so nothing
            // captured is used from here on.
            return 0;
        });
    TMessageResult result;
    RunBesideEventLoop([&result] { result = SendMessageToClass(TestClass, 32815, 0, 0, 10000); });
    EXPECT_EQ(endpoint, nullptr);
    // The sender may get an answer or a failure, depending on how far the closing window came, but
    // it must not sit out the full ten seconds.
    EXPECT_NE(result.Status, TMessageStatus::TimedOut);
    EXPECT_FALSE(WindowClassExists(TestClass));
}

TEST_F(MessagesTest, MalformedRequestIsDroppedAndTheWindowKeepsServing)
{
    TMessageEndpoint endpoint(TestClass, [](unsigned, qintptr wParam, qintptr) -> qintptr { return wParam; });
    const QStringList files = SocketFiles();
    ASSERT_EQ(files.size(), 1);
    // The path is worked out on this thread and copied into the work, which then uses its own
    // blocking socket on the other thread.
    RunBesideEventLoop([path = QDir(RuntimeFolder()).filePath(files.first())] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000))
            return;
        socket.write(QByteArray(28, 'x'));
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000); // the endpoint hangs up
    });
    TMessageResult result;
    // A second, well-formed request proves the endpoint survived: its handler returns wParam, so 9
    // must come back.
    RunBesideEventLoop([&result] { result = SendMessageToClass(TestClass, 1, 9, 0, 10000); });
    EXPECT_EQ(result.Result, 9);
}
