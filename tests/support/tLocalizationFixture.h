#pragma once
// A data module on a company with the localization module loaded from an empty program folder (the
// Estonian defaults).

#include "app/uLocalization.h"
#include "tests/support/tDataFixture.h"

#include <QTemporaryDir>
#include <memory>

class LocalizationDataTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        data->SetSessionActive(true);
        loc = std::make_unique<TLocalization>();
        loc->LoadSettings(programDir.path());
    }
    void TearDown() override
    {
        loc.reset();
        DataTest::TearDown();
    }

    int CurrencyId(const QString& code)
    {
        return company->Db()
            .ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = ?"), {code})
            .toInt();
    }

    QTemporaryDir programDir;
    std::unique_ptr<TLocalization> loc;
};
