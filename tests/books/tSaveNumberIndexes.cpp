// A save looks up the journal's next number and a document's number by index: a new company has the
// indexes, and the upgrade 2014.010 adds them to a company of the version before, harmlessly twice.

#include "tests/support/tDataFixture.h"

#include <gtest/gtest.h>

namespace {

const QStringList SaveNumberIndexes{QStringLiteral("BATCHES_IDX_CODE_NR"),
                                    QStringLiteral("INVOICES_IDX_BILLNR"), QStringLiteral("INVOICES_IDX_NR"),
                                    QStringLiteral("BILLS_IDX_BILLNR")};

TEST_F(DataTest, TheUpgradeIndexesTheNumbersASaveLooksUp)
{
    const auto present = [&] {
        QStringList found;
        for (const QString& name : SaveNumberIndexes)
            if (company->Db()
                    .ExecuteScalar(
                        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                       "name = ?"),
                        {name})
                    .toInt() == 1)
                found << name;
        return found;
    };
    EXPECT_EQ(present(), SaveNumberIndexes) << "a new company has them";
    for (const QString& name : SaveNumberIndexes)
        company->Db().Execute(QStringLiteral("DROP INDEX \"%1\"").arg(name));
    ASSERT_EQ(present(), QStringList{});
    for (int run = 0; run < 2; ++run) {
        SetStoredVersion(QStringLiteral("2014.009"));
        data->OpenDatabase();
        EXPECT_EQ(Setting(QStringLiteral("database-version")), QLatin1String(CurrentStructureVersion)) << run;
        EXPECT_EQ(present(), SaveNumberIndexes) << run;
    }
}

} // namespace
