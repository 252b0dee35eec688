#pragma once
// The data module on a company of either engine, as a workstation opens it, for window tests that
// need no main window: a company folder with its session active, or a company database on the test
// server opened through its session; the program's message window caught into messages.

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uServerLogin.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class TEngineSession {
public:
    // Opens the company; on a failure Data() stays null and the failure is recorded.
    void Open(TCompanyEngine engine, QStringList& messages)
    {
        if (engine == TCompanyEngine::Server) {
            FServerFolder = std::make_unique<TServerPrivateFolder>();
            TAddServerCompanyRequest request =
                FServerFolder->Request(QStringLiteral("Books Ltd"), TServerPrivateFolder::NewDatabaseName());
            request.Company.TemplateArchive = FixedYearTemplate(QStringLiteral("EE"));
            const TAddedCompany added = AddServerCompany(request);
            FLogin = ServerLoginOfEntry(added.Entry, FServerFolder->Path());
            TDataHooks hooks;
            hooks.ShowMessage = [&messages](const QString& text) { messages << text; };
            const QString path = FServerFolder->Path();
            hooks.LocalAppDataFolder = [path] { return path; };
            auto data = std::make_unique<TData>(hooks);
            data->PrivateFolder = path;
            TSessionSettings session;
            ASSERT_TRUE(SessionOfEntry(added.Entry, session));
            data->Session = session;
            data->OpenDatabase();
            ASSERT_TRUE(data->database->IsServer());
            FData = std::move(data);
        } else {
            FCompany = std::make_unique<TTempCompany>(QStringLiteral("EE"));
            FData = std::make_unique<TData>();
            FData->SetDatabaseDirectory(FCompany->Folder());
            FData->SetSessionActive(true);
            FData->PrivateFolder = FPrivate.path() + QLatin1Char('/');
        }
        SetMessageWindowHook([&messages](const QString& text) { messages << text; });
    }
    void Close()
    {
        if (FData)
            FData->SetSessionActive(false);
        FData.reset();
    }
    TData* Data() const { return FData.get(); }
    // Another workstation's connection to the company.
    void Connect(TDatabase& db) const
    {
        if (FCompany)
            db.OpenCompanyFolder(FCompany->Folder());
        else
            db.OpenServer(FLogin);
    }

private:
    std::unique_ptr<TTempCompany> FCompany;
    std::unique_ptr<TServerPrivateFolder> FServerFolder;
    TServerLogin FLogin;
    QTemporaryDir FPrivate;
    std::unique_ptr<TData> FData;
};
