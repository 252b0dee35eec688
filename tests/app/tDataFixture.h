/*
 * Each test gets its own company folder and a data module pointed at it, whose hooks append what
 * the module reports to lists the test compares. SetUp sets the formats and the clock before the
 * company is made, and leaves opening the session to the test. Upgrade tests register steps and
 * set the stored version first, then compare the run order and the settings left behind.
 */
#pragma once
// A data module on a company made from the template, with its messages, progress and upgrade
// window recorded, the clock fixed and the upgrade steps a test registers removed afterwards.

#include "app/uData.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0));
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        TDataHooks hooks;
        hooks.ShowMessage = [this](const QString& text) { messages << text; };
        hooks.ProgressShow = [this](const QString& caption, const QString& text) {
            progress << QStringLiteral("show %1 | %2").arg(caption, text);
        };
        hooks.ProgressPosition = [this](int position) { progress << QString::number(position); };
        hooks.ProgressClose = [this] { progress << QStringLiteral("close"); };
        hooks.UpdateFormChanged = [this](const TUpdateForm& form) {
            // A label is kept only while the window is visible and when it differs from the last
            // one kept, so A, A, B, A is recorded as A, B, A.
            if (form.Visible && (updateLabels.isEmpty() || updateLabels.back() != form.lblInfo))
                updateLabels << form.lblInfo;
        };
        hooks.LocalAppDataFolder = [this] { return appData.path(); };
        hooks.MachineId = [] { return QStringLiteral("12345678901234567890"); };
        data = std::make_unique<TData>(hooks);
        data->SetDatabaseDirectory(company->Folder());
    }

    void TearDown() override
    {
        // The hooks write to lists declared after data, which would be destroyed before it, so the
        // module is freed here while they still exist.
        data.reset();
        // A registered step captures this fixture, so one left behind would hold a dangling
        // pointer in the next test.
        for (const auto& v : registered)
            UnregisterUpgradeStep(v);
        ResetClockForTests();
        SetCountryFormatSettings(QStringLiteral("EE"));
    }

    // Registers a step that records its run and then runs `script` through the runner.
    void AddStep(const QString& version, const QString& script = {})
    {
        registered << version;
        RegisterUpgradeStep(version, [this, version, script](TUpdateForm& form) {
            // Recorded before the script runs, so a step whose script fails still counts as run.
            ran << version;
            if (!script.isEmpty())
                form.m << script;
            form.RunScript(version);
        });
    }

    void SetStoredVersion(const QString& version)
    {
        company->Db().Execute(
            QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'database-version'"), {version});
    }

    QString Setting(const QString& name)
    {
        return company->Db()
            .ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"), {name})
            .toString();
    }

    std::unique_ptr<TTempCompany> company;
    QTemporaryDir appData;
    std::unique_ptr<TData> data;
    QStringList messages;
    QStringList progress;
    QStringList updateLabels;
    QStringList ran;
    QStringList registered;
};
