#pragma once
// A program killed at a random moment: the body runs in a child process that is killed (SIGKILL)
// after a random pause and then reaped, so a test can check what the books hold afterwards. The
// child leaves with 0 when the body returns and 1 when it throws; it never returns into the test.

#include <csignal>
#include <functional>
#include <random>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks, runs body in the child, kills it after 0..maxPauseUs microseconds and waits for it. False
// when the child could not be made or reaped.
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
    return ::waitpid(child, &status, 0) == child;
}
