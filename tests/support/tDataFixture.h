#pragma once
// A data module on a company made from the template, with its messages, progress and upgrade
// window recorded, the clock fixed and the upgrade steps a test registers removed afterwards.

#include "app/uData.h"
#include "app/uUpgradeSteps.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/uCompanyFixture.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Closes a company connection and overwrites the first page of one of its tables or indexes with
// garbage, as a failing disk would.
inline void OverwriteFirstPage(TDatabase& db, const QString& object)
{
    const QString file = db.FileName();
    const qint64 page =
        db.ExecuteScalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {object})
            .toLongLong();
    const qint64 pageSize = db.ExecuteScalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    db.ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    db.Close();
    QFile f(file);
    ASSERT_TRUE(page > 0 && f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * pageSize));
    f.write(QByteArray(int(pageSize), '\xA5'));
}

// Another program that has a company open, until the object goes.
class TOtherProgram {
public:
    explicit TOtherProgram(const QString& folder)
    {
        FProcess.start(QStringLiteral(HOLD_COMPANY_PROGRAM), {folder});
        if (FProcess.waitForReadyRead(10000))
            FOutput = QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    ~TOtherProgram()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
    }
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;
    // "open" once it holds the company, else its error.
    const QString& Output() const { return FOutput; }

private:
    QProcess FProcess;
    QString FOutput;
};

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
        data.reset();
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
            ran << version;
            if (!script.isEmpty())
                form.m << script;
            form.RunScript(version);
        });
    }

    // Registers a step that only records its version for every listed step that has none, so that a
    // run passes over no step without code.
    void FillMissingSteps()
    {
        for (const QString& version : UpgradeStepVersions())
            if (!FindUpgradeStep(version)) {
                registered << version;
                RegisterUpgradeStep(version, [version](TUpdateForm& form) { form.RunScript(version); });
            }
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
