#pragma once
// The process's peak resident memory for the benchmarks' memory counters (Linux /proc).

#include <fstream>
#include <string>

// The peak resident memory since the last reset, in MB (0 when /proc does not tell).
inline double BenchPeakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Starts a new peak at the memory resident now.
inline void BenchResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
