#pragma once
// The number of invoices of the partner report benchmarks' companies: PARTNER_BENCH_INVOICES when set
// (to measure how a report grows with the rows), else the benchmark's own.

#include <QtGlobal>

inline int PartnerBenchInvoices(int standard)
{
    const int asked = qEnvironmentVariableIntValue("PARTNER_BENCH_INVOICES");
    return asked > 0 ? asked : standard;
}
