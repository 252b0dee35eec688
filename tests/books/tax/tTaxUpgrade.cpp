// The invoices' sales tax rows are indexed by invoice in a new company, and the upgrade 2014.009 adds
// the index to a company of the version before.

#include "tests/support/tDataFixture.h"

#include <gtest/gtest.h>

namespace {

TEST_F(DataTest, TheUpgradeIndexesTheInvoicesSalesTaxRows)
{
    const auto count = [&] {
        return company->Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                          "lower(name) = lower('INVOICES_TAXRATES_IDX_INVOICEID')"))
            .toInt();
    };
    EXPECT_EQ(count(), 1) << "a new company has it";
    company->Db().Execute(QStringLiteral("DROP INDEX IF EXISTS INVOICES_TAXRATES_IDX_INVOICEID"));
    SetStoredVersion(QStringLiteral("2014.008"));
    data->OpenDatabase();
    EXPECT_EQ(Setting(QStringLiteral("database-version")), QLatin1String(CurrentStructureVersion));
    EXPECT_EQ(count(), 1);
}

} // namespace
