#pragma once
// The fastest of a benchmark's runs, in wall and thread CPU time: on a loaded machine the ratio of a
// report to its floor is taken of those.

#include <algorithm>
#include <chrono>
#include <ctime>

struct TFastestRun {
    double Wall = 1e300, Cpu = 1e300; // ms

    static double CpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    }

    template <class F> void Measure(F&& run)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuMs();
        run();
        Cpu = std::min(Cpu, CpuMs() - cpu);
        Wall = std::min(
            Wall,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
};
