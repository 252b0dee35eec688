#pragma once
// A throw-away installation for the start-up and main-window tests: a program folder with the
// language folder, the user's data folder and the runtime folder of the mutexes, all temporary;
// modal questions answered from the queue.

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uStartup.h"
#include "assets/fAssetWindows.h"
#include "bankfiles/fBankFileWindows.h"
#include "inventory/fInventoryWindows.h"
#include "mailing/fMailingWindows.h"
#include "maintenance/fMaintenanceWindows.h"
#include "documents/purchases/fPurchaseWindows.h"
#include "documents/sales/fSalesWindows.h"
#include "payments/fPaymentWindows.h"
#include "tax/fTaxWindows.h"
#include "ledger/fLedgerWindows.h"
#include "reports/fReportWindows.h"
#include "platform/os/uFolders.h"
#include "platform/ui/uModalHub.h"
#include "tests/support/uCompanyFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <gtest/gtest.h>

class TInstallationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        for (const char* folder : {"prog/Languages", "data", "run"})
            QDir().mkpath(FRoot.filePath(QLatin1String(folder)));
        FSavedData = qgetenv("XDG_DATA_HOME");
        FSavedRuntime = qgetenv("ZOLBEK_RUNTIME_DIR");
        qputenv("XDG_DATA_HOME", FRoot.filePath(QStringLiteral("data")).toUtf8());
        qputenv("ZOLBEK_RUNTIME_DIR", FRoot.filePath(QStringLiteral("run")).toUtf8());
        SetProgramFolderForTests(ProgramDir());
        // The built language tables (the start opens the one of the installation's language).
        const QDir built(QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("Languages")));
        for (const QString& name : built.entryList({QStringLiteral("*.db")}, QDir::Files))
            QFile::copy(built.filePath(name), ProgramDir() + QStringLiteral("Languages/") + name);
        TModalHub::SetQueued(true);
        TModalHub::Reset();
    }
    void TearDown() override
    {
        TModalHub::Reset();
        SetProgramFolderForTests({});
        qputenv("XDG_DATA_HOME", FSavedData);
        qputenv("ZOLBEK_RUNTIME_DIR", FSavedRuntime);
    }
    QString ProgramDir() const { return FRoot.filePath(QStringLiteral("prog")) + QLatin1Char('/'); }
    // A data module that finds the user's local application folder as the program's does (here in the
    // temporary data home): the language table's copy goes there when the books lie beside the program.
    static std::unique_ptr<TData> InstallationDataModule()
    {
        TDataHooks hooks;
        hooks.LocalAppDataFolder = [] { return LocalAppDataFolder(); };
        return std::make_unique<TData>(hooks);
    }
    QString RootPath(const QString& name) const { return FRoot.filePath(name); }

    QTemporaryDir FRoot;
    QByteArray FSavedData;
    QByteArray FSavedRuntime;
};

// The data and localization modules over a company made from the Estonian template, ready for a
// main window; the tests create the window themselves, with their own command line.
class TMainWindowFixture : public TInstallationTest {
protected:
    void SetUp() override
    {
        TInstallationTest::SetUp();
        // The subsystems' windows, as the program's start registers them.
        RegisterLedgerWindows();
        RegisterSalesWindows();
        RegisterPurchaseWindows();
        RegisterPaymentWindows();
        RegisterTaxWindows();
        RegisterReportWindows();
        RegisterInventoryWindows();
        RegisterAssetWindows();
        RegisterMailingWindows();
        RegisterBankFileWindows();
        RegisterMaintenanceWindows();
        // This installation keeps its books beside the program, where the tests look for them.
        QFile settings(ProgramDir() + QStringLiteral("sets.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly) &&
                    settings.write("[Folders]\nPrivateFolder=.\n") > 0);
        settings.close();
        Company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        DataModule = InstallationDataModule();
        LocalizationModule = std::make_unique<TLocalization>();
    }
    void TearDown() override
    {
        Main.reset();
        // A test that closed its main window leaves the program marked as ending.
        ResetApplicationTerminated();
        LocalizationModule.reset();
        DataModule.reset();
        Company.reset();
        TInstallationTest::TearDown();
    }

    std::unique_ptr<TTempCompany> Company;
    std::unique_ptr<TData> DataModule;
    std::unique_ptr<TLocalization> LocalizationModule;
    std::unique_ptr<TfrmMain> Main;
};
