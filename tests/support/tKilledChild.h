#pragma once
// A program killed at a random moment: the body runs in a child process that is killed (SIGKILL)
// after a random pause and then reaped, so a test can check what the books hold afterwards. The
// child leaves with 0 when the body returns and 1 when it throws; it never returns into the test.
//
// The child must work on connections of its own. One it inherited is the parent's session: its
// statements would go into the parent's stream (the parent then reads the child's answers, or finds
// the names of its next prepared statements taken), and a kill in the middle of a message leaves
// that stream broken. Fixtures call LeaveIfChildOf where they hand out the parent's connection.

#include <csignal>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// What a child leaves with when it reached for a connection of its parent's.
constexpr int KilledChildUsedParentConnection = 86;

// Code that hands out a connection opened by process owner: in any other process (a child of
// RunAndKillChild) it leaves at once, before anything is sent on it.
inline void LeaveIfChildOf(pid_t owner)
{
    if (::getpid() == owner)
        return;
    std::fputs("The killed child reached for its parent's connection: it must open its own\n", stderr);
    ::_exit(KilledChildUsedParentConnection);
}

// Forks and runs body in the child, which leaves with 0 when body returns and 1 when it throws; the
// child's id to the parent, negative when it could not be made.
inline pid_t ForkChild(const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    return child;
}

// Forks, runs body in the child, kills it after 0..maxPauseUs microseconds and waits for it. False
// when the child could not be made or reaped, or when it reached for its parent's connection.
inline bool RunAndKillChild(const std::function<void()>& body, std::mt19937& random, int maxPauseUs)
{
    const pid_t child = ForkChild(body);
    if (child < 0)
        return false;
    ::usleep(std::uniform_int_distribution<int>(0, maxPauseUs)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == KilledChildUsedParentConnection);
}

// How a child that ends itself ended.
enum class TChildEnd { Failed, Returned, Killed };
// Forks, runs body in the child (which kills itself at a chosen point, e.g. by
// TDatabase::KillAtNthWriteForTests) and waits for it: Killed when a signal ended it, Returned when
// it left, Failed when it could not be made or reaped, left with 1 or reached for its parent's
// connection.
inline TChildEnd RunChildToItsEnd(const std::function<void()>& body)
{
    const pid_t child = ForkChild(body);
    if (child < 0)
        return TChildEnd::Failed;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return TChildEnd::Failed;
    if (WIFSIGNALED(status))
        return TChildEnd::Killed;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TChildEnd::Returned : TChildEnd::Failed;
}
