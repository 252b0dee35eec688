// The declaration settings' save on both engines: a Polish save whose n-th write fails leaves every
// key as it was.

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tax/uTaxSettings.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Saves the Polish declaration settings again and again with the first, second and later write
// failing in turn, until a save gets through. After each failure the stored keys must equal the
// snapshot taken at the start and no transaction may stay open; after the success the stored
// values are read back.
class TaxSettingsTest : public EngineCompanyTest {};

TEST_P(TaxSettingsTest, EachWriteFailingLeavesTheSettingsAsTheyWere)
{
    // The save changes this key from 1 to 3, so a write that was not rolled back would show in the
    // snapshot.
    SetUserSetting(Db(), QLatin1String(TaxPeriodKey), QStringLiteral("1"));
    TTaxDeclarationSettings s;
    s.PeriodIndex = 1;
    s.TaxDepartment = QStringLiteral(" Office ");
    s.CompanyName = QStringLiteral("Firma");
    s.GivenName = QStringLiteral("Anna");
    s.Surname = QStringLiteral("Nowak");
    s.Phone = QStringLiteral("555");
    s.PayerIndex = 1;
    const auto snapshot = [this] {
        return RowsAsText(Db(), QStringLiteral("SELECT NAME, VALUE FROM USERSETTINGS WHERE NAME LIKE "
                                               "'taxdeclaration-%' ORDER BY NAME"));
    };
    const QStringList before = snapshot();
    // The number of writes need not be known: the loop ends at the first n that no write reaches.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            EXPECT_EQ(SaveTaxDeclarationSettings(Db(), QStringLiteral("PL"), s), QString());
        } catch (const EEngineError& e) {
            // Any other error ends the test here; going on with it could loop forever.
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(snapshot(), before);
            EXPECT_FALSE(Db().InTransaction());
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        break;
    }
    // Indexes are not stored as they stand: period index 1 is kept as 3 and payer index 1 as 2.
    // The department loses its outer blanks.
    EXPECT_EQ(GetUserSetting(Db(), QLatin1String(TaxPeriodKey)), QStringLiteral("3"));
    EXPECT_EQ(GetUserSetting(Db(), QLatin1String(TaxDepartmentKey)), QStringLiteral("Office"));
    EXPECT_EQ(GetUserSetting(Db(), QLatin1String(TaxPayerTypeKey)), QStringLiteral("2"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TaxSettingsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
