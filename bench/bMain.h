#pragma once
// The main function of a benchmark program: the Qt application the measured code needs, then every
// benchmark the program registers. Window benchmarks draw offscreen unless a platform is chosen.

#include "platform/rtl/uHeap.h"

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <functional>
#include <vector>

// What a program made to last its whole run (a company its benchmarks share), released last made
// first once the benchmarks are done and before the application goes, so its folders are deleted.
inline std::vector<std::function<void()>>& BenchReleasedAtEnd()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

inline void BenchReleaseAtEnd()
{
    auto& releases = BenchReleasedAtEnd();
    while (!releases.empty()) {
        const std::function<void()> release = std::move(releases.back());
        releases.pop_back();
        release();
    }
}

// Takes what the program keeps for its run; it is deleted at the end of the run.
template <class T> T* KeptForTheRun(T* made)
{
    BenchReleasedAtEnd().push_back([made] { delete made; });
    return made;
}

#define ZOLBEK_BENCHMARK_MAIN_WITH(ApplicationClass, prepare)                                                \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        KeepFreedMemoryForReuse();                                                                           \
        prepare();                                                                                           \
        ApplicationClass app(argc, argv);                                                                    \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        BenchReleaseAtEnd();                                                                                 \
        return 0;                                                                                            \
    }

inline void BenchNothingToPrepare() {}
inline void BenchDrawOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

#define ZOLBEK_BENCHMARK_MAIN() ZOLBEK_BENCHMARK_MAIN_WITH(QCoreApplication, BenchNothingToPrepare)
#define ZOLBEK_WINDOW_BENCHMARK_MAIN() ZOLBEK_BENCHMARK_MAIN_WITH(QApplication, BenchDrawOffscreen)
