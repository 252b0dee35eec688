// The ledger reports read the journal from a date range, and an account's postings, by index: a new
// company has the indexes, and the upgrades 2014.011 and 2014.017 give them to a company of the
// version before, harmlessly twice, on both engines.

#include "app/uData.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "tests/support/tDataOn.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// The ledger reports' indexes by the step that brings them, with the version before it.
struct TIndexStep {
    const char* Version;
    const char* Before;
    QStringList Indexes;
};
const TIndexStep LedgerReportIndexSteps[] = {
    {"2014.011",
     "2014.010",
     {QStringLiteral("BATCHES_IDX_DATE_LIVE"), QStringLiteral("ENTRIES_IDX_BATCH_SUMS")}},
    {"2014.017", "2014.016", {QStringLiteral("ENTRIES_IDX_ACCOUNT_SUMS")}}};

class LedgerReportIndexTest : public EngineCompanyTest {
protected:
    QStringList Present(const QStringList& indexes)
    {
        QStringList found;
        for (const char* table : {"BATCHES", "ENTRIES"})
            for (const QString& name : Db().IndexNames(QLatin1String(table)))
                if (indexes.contains(name, Qt::CaseInsensitive))
                    found << name.toUpper();
        found.sort();
        return found;
    }
};

TEST_P(LedgerReportIndexTest, TheUpgradeAddsTheIndexesOfTheLedgerReports)
{
    for (const TIndexStep& s : LedgerReportIndexSteps) {
        SCOPED_TRACE(s.Version);
        EXPECT_EQ(Present(s.Indexes), s.Indexes) << "a new company has them";

        for (const QString& name : s.Indexes)
            Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
        ASSERT_EQ(Present(s.Indexes), QStringList{});
        const TUpgradeStep* step = FindUpgradeStep(QLatin1String(s.Version));
        ASSERT_NE(step, nullptr);
        // The step records its version through the data module, here on the engine's company.
        TData data;
        const TDataOn onDb(data, Db());
        for (int run = 0; run < 2; ++run) {
            SetUserSetting(Db(), QStringLiteral("database-version"), QLatin1String(s.Before));
            TUpdateForm form(data, Db());
            (*step)(form);
            EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("database-version")), QLatin1String(s.Version))
                << run;
            EXPECT_EQ(Present(s.Indexes), s.Indexes) << run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerReportIndexTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
