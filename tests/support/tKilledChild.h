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

// Forks, runs body in the child, kills it after 0..maxPauseUs microseconds and waits for it. False
// when the child could not be made or reaped, or when it reached for its parent's connection.
inline bool RunAndKillChild(const std::function<void()>& body, std::mt19937& random, int maxPauseUs)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        int code = 0;
        try {
            body();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    ::usleep(std::uniform_int_distribution<int>(0, maxPauseUs)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return !(WIFEXITED(status) && WEXITSTATUS(status) == KilledChildUsedParentConnection);
}
