// The ledger reports read the journal from a date range by index: a new company has the indexes, and
// the upgrade 2014.011 gives them to a company of the version before, harmlessly twice, on both
// engines.

#include "app/uData.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

const QStringList LedgerReportIndexes{QStringLiteral("BATCHES_IDX_DATE_LIVE"),
                                      QStringLiteral("ENTRIES_IDX_BATCH_SUMS")};

class LedgerReportIndexTest : public EngineCompanyTest {
protected:
    QStringList Present()
    {
        QStringList found;
        for (const char* table : {"BATCHES", "ENTRIES"})
            for (const QString& name : Db().IndexNames(QLatin1String(table)))
                if (LedgerReportIndexes.contains(name, Qt::CaseInsensitive))
                    found << name.toUpper();
        found.sort();
        return found;
    }
};

TEST_P(LedgerReportIndexTest, TheUpgradeAddsTheIndexesOfTheLedgerReports)
{
    EXPECT_EQ(Present(), LedgerReportIndexes) << "a new company has them";

    for (const QString& name : LedgerReportIndexes)
        Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_EQ(Present(), QStringList{});
    const TUpgradeStep* step = FindUpgradeStep(QStringLiteral("2014.011"));
    ASSERT_NE(step, nullptr);
    // The step records its version through the data module, here on the engine's company.
    TData data;
    TDatabase* const own = data.database;
    data.database = &Db();
    for (int run = 0; run < 2; ++run) {
        SetUserSetting(Db(), QStringLiteral("database-version"), QStringLiteral("2014.010"));
        TUpdateForm form(data, Db());
        (*step)(form);
        EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("database-version")), QStringLiteral("2014.011"))
            << run;
        EXPECT_EQ(Present(), LedgerReportIndexes) << run;
    }
    data.database = own;
}

INSTANTIATE_TEST_SUITE_P(Engines, LedgerReportIndexTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
