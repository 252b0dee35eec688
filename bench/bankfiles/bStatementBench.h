#pragma once
// What the statement benchmarks share: the process's processor time, and the import's matching as
// the statement window hands it over.

#include "bankfiles/uBankImport.h"
#include "bankfiles/uStatementMatch.h"

#include <time.h>
#include <vector>

// The process's processor time in ms: on a shared machine the wall clock measures the neighbours too.
inline double StatementBenchCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The import's matching, as the statement window hands it over, for as long as a benchmark runs: each
// entry matched in a company keeping its books in euros.
class TStatementBenchMatching {
public:
    TStatementBenchMatching()
    {
        Context().BaseCurrencyCode = QStringLiteral("EUR");
        BankImportMatchBegin = [](TDatabase&, const std::vector<TBankImportWritten>& written) {
            Context().Books = NewStatementMatchBooks(true, written);
        };
        BankImportMatchEnd = [](TDatabase&) { FinishStatementMatch(*Context().Books); };
        BankImportMatchHook = [](TDatabase& db, int id) { return MatchStatementEntry(db, id, Context()); };
    }
    ~TStatementBenchMatching()
    {
        BankImportMatchHook = nullptr;
        BankImportMatchBegin = nullptr;
        BankImportMatchEnd = nullptr;
        Context().Books.reset();
    }
    TStatementBenchMatching(const TStatementBenchMatching&) = delete;
    TStatementBenchMatching& operator=(const TStatementBenchMatching&) = delete;

private:
    static TStatementMatchContext& Context()
    {
        static TStatementMatchContext context;
        return context;
    }
};
