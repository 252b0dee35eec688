#pragma once
// The main function of a benchmark program: the Qt application the measured code needs, then every
// benchmark the program registers. Window benchmarks draw offscreen unless a platform is chosen.

#include "platform/rtl/uHeap.h"

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

#define ZOLBEK_BENCHMARK_MAIN_WITH(ApplicationClass, prepare)                                                \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        KeepFreedMemoryForReuse();                                                                           \
        prepare();                                                                                           \
        ApplicationClass app(argc, argv);                                                                    \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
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
