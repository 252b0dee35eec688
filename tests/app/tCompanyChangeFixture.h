#pragma once
// A run that changes companies as the chooser does: a company folder first, then a database on the
// test server (and back), with the long-lived windows a case makes kept across the change; each
// change ends as the open step does, telling the kept windows (CompanyEvents).

#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uCompanyEvents.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class CompanyChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZOLBEK_REQUIRE_TEST_SERVER();
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        local = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        server = AddTestServerCompany(serverFolder).Entry;
        data = OpenLedgerSession(*local, privateDir.path(), messages);
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
        dialog = std::make_unique<TfrmDialog>();
    }
    void TearDown() override
    {
        CloseWindows();
        dialog.reset();
        localization.reset();
        InstallWindowHooks();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    // The case's windows, freed before the session closes.
    virtual void CloseWindows() {}
    TDatabase& Db() { return *data->database; }

    // As the company chooser opens another company: the session closed, the entry's place taken,
    // the session opened again.
    void ChangeToServer()
    {
        data->SetSessionActive(false);
        ASSERT_TRUE(SessionOfEntry(server, data->Session));
        data->PrivateFolder = serverFolder.Path(); // where the server's account is kept
        data->SetSessionActive(true);
        data->PrivateFolder = privateDir.path() + QLatin1Char('/');
        ASSERT_TRUE(Db().IsServer());
        emit CompanyEvents().CompanyOpened(); // as the open step ends
    }
    void ChangeToLocal()
    {
        data->SetSessionActive(false);
        data->Session = TSessionSettings();
        data->SetDatabaseDirectory(local->Folder());
        data->SetSessionActive(true);
        ASSERT_FALSE(Db().IsServer());
        emit CompanyEvents().CompanyOpened();
    }

    std::unique_ptr<TTempCompany> local;
    TServerPrivateFolder serverFolder;
    TCompanyEntry server;
    QTemporaryDir privateDir;
    QStringList messages;
    std::unique_ptr<TData> data;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmDialog> dialog;
};
