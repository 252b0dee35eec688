#pragma once
// Two workstations, each on its own connection to one company folder, started together and taking
// numbers in turn: what a numbering under the write lock must survive.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

struct TNumbersTaken {
    std::vector<int> Numbers; // every number taken by either workstation, sorted
    int Errors = 0;           // attempts that raised
};

// Each workstation runs take(its connection, its index 0 or 1) `count` times on a connection that
// open opened (to a company folder or a server's database); a number it gives back counts as taken.
inline TNumbersTaken TakeNumbersAtOnce(const std::function<void(TDatabase&)>& open, int count,
                                       const std::function<std::optional<int>(TDatabase&, int)>& take)
{
    std::latch ready(2);
    std::vector<int> numbers[2];
    std::atomic<int> errors = 0;
    auto workstation = [&](int w) {
        TDatabase db;
        open(db);
        ready.arrive_and_wait();
        for (int i = 0; i < count; ++i) {
            try {
                if (const std::optional<int> nr = take(db, w))
                    numbers[w].push_back(*nr);
            } catch (const Exception&) {
                ++errors;
            }
        }
        db.Close();
    };
    std::thread a(workstation, 0);
    std::thread b(workstation, 1);
    a.join();
    b.join();
    TNumbersTaken taken;
    taken.Numbers = numbers[0];
    taken.Numbers.insert(taken.Numbers.end(), numbers[1].begin(), numbers[1].end());
    std::sort(taken.Numbers.begin(), taken.Numbers.end());
    taken.Errors = errors;
    return taken;
}

// The same on connections to one company folder.
inline TNumbersTaken TakeNumbersAtOnce(const QString& folder, int count,
                                       const std::function<std::optional<int>(TDatabase&, int)>& take)
{
    return TakeNumbersAtOnce([&](TDatabase& db) { db.OpenCompanyFolder(folder); }, count, take);
}
