#pragma once
// What every register's save must survive: its first, second, … write failing (each failure leaves the
// rows as they were and no transaction open; the run that no longer fails changes them), and two
// workstations saving the same row at once.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>

// The message of the EDatabaseError run raised; "<saved>" when it raised none.
inline QString RefusalOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return QStringLiteral("<saved>");
}

struct TFailingWrite {
    const char* Name;
    std::function<void()> Run;
};

// Runs each write again and again with its n-th write failing (n = 1, 2, …) until it gets through;
// snapshot gives the rows the write may touch.
inline void ExpectEachFailingWriteLeavesRows(TDatabase& db, const std::function<QStringList()>& snapshot,
                                             std::initializer_list<TFailingWrite> writes)
{
    for (const TFailingWrite& w : writes) {
        SCOPED_TRACE(w.Name);
        const QStringList before = snapshot();
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                w.Run();
            } catch (const EEngineError& e) {
                ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
                EXPECT_EQ(snapshot(), before);
                EXPECT_FALSE(db.InTransaction());
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_NE(snapshot(), before);
            break;
        }
    }
}

// Two workstations (connections that open opened) running save at once: one row is saved, the other
// save is refused, and countSql counts the one row.
inline void ExpectOneOfTwoSavesAtOnce(TDatabase& db, const std::function<void(TDatabase&)>& open,
                                      const std::function<int(TDatabase&, int)>& save,
                                      const QString& countSql)
{
    const TNumbersTaken taken = TakeNumbersAtOnce(
        open, 1, [&](TDatabase& workstation, int w) { return std::optional<int>(save(workstation, w)); });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(taken.Errors, 1);
    EXPECT_EQ(db.ExecuteScalar(countSql).toInt(), 1);
}
