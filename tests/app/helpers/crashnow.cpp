// Installs the crash hook for the private folder given first and then crashes as the second
// argument says: "signal" (a fault) or "terminate" (an error nobody catches).
#include "app/uCrashReport.h"

#include <QString>
#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

namespace {
[[noreturn]] void Throw()
{
    throw std::runtime_error("nobody catches this");
}
void Unhandled() noexcept
{
    Throw();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // A test's crash leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    InstallFatalCrashHandlers(QString::fromLocal8Bit(argv[1]));
    if (std::string(argv[2]) == "terminate")
        Unhandled();
    std::raise(SIGSEGV);
    return 0;
}
