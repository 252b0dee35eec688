#pragma once
// The company the report benchmarks share, made once per run: a million journal lines spread over
// the chart of accounts, three departments and two financial years (2013 and 2014), and the timed
// round with the process's peak memory growth.

#include "app/uProfitFigures.h"
#include "platform/db/uDatabase.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

struct TReportBench {
    QTemporaryDir Dir;
    TDatabase Db;
    TProfitRules Rules;
    int Eur = 0;
    int OneAccount = 0;
    int Accounts = 0;
};

// The company and its journal, made on first use.
TReportBench& ReportBench();

double ReportBenchMs(std::chrono::steady_clock::time_point start);

// One unmeasured round, then one measured round per iteration, with the peak memory growth of the last;
// ms is the measured rounds' mean.
void ReportBenchRun(benchmark::State& state, double& ms, const std::function<void(TReportBench&)>& round);
