#pragma once
// The data module on a test company of either engine, as a workstation opens it: a company folder
// with its session active, or a company database on the test server opened through its entry; the
// private folder set and the program's message window caught into messages.

#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uCompanyList.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uServerLogin.h"
#include "tests/support/tServerCompany.h"
#include "platform/ui/uModalHub.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline std::unique_ptr<TData> OpenLedgerSession(const TTempCompany& company, const QString& privateFolder,
                                                QStringList& messages)
{
    auto data = std::make_unique<TData>();
    data->SetDatabaseDirectory(company.Folder());
    data->SetSessionActive(true);
    data->PrivateFolder = privateFolder;
    SetMessageWindowHook([&messages](const QString& text) { messages << text; });
    return data;
}

// A company for the window tests on either engine: a company folder, or a company database on the
// test server added as the program adds one. Its session opens as a workstation opens it.
class TLedgerCompany {
public:
    explicit TLedgerCompany(TCompanyEngine engine, const QString& country = QStringLiteral("EE"))
    {
        if (engine == TCompanyEngine::File) {
            FFile = std::make_unique<TTempCompany>(country);
            return;
        }
        FServerFolder = std::make_unique<TServerPrivateFolder>();
        FEntry = AddTestServerCompany(*FServerFolder, country).Entry;
    }
    bool IsServer() const { return !FFile; }

    // The data module with the company's session active; privateFolder holds the window files.
    std::unique_ptr<TData> Open(const QString& privateFolder, QStringList& messages) const
    {
        if (FFile)
            return OpenLedgerSession(*FFile, privateFolder, messages);
        auto data = std::make_unique<TData>();
        TSessionSettings session;
        if (!SessionOfEntry(FEntry, session))
            throw EDatabaseError(QStringLiteral("The test server's company has no session"));
        data->Session = session;
        data->PrivateFolder = FServerFolder->Path(); // where the server's account is kept
        data->SetSessionActive(true);
        data->PrivateFolder = privateFolder;
        SetMessageWindowHook([&messages](const QString& text) { messages << text; });
        return data;
    }

    // Opens db as another workstation's connection to the same company.
    void Connect(TDatabase& db) const
    {
        if (FFile)
            db.OpenCompanyFolder(FFile->Folder());
        else
            db.OpenServer(ServerLoginOfEntry(FEntry, FServerFolder->Path()));
    }

private:
    std::unique_ptr<TTempCompany> FFile;
    std::unique_ptr<TServerPrivateFolder> FServerFolder;
    TCompanyEntry FEntry;
};

// Skips a window test of the server engine when the server programs are missing.
#define ZOLBEK_REQUIRE_SERVER_FOR(engine)                                                                    \
    do {                                                                                                     \
        if ((engine) == TCompanyEngine::Server) {                                                            \
            ZOLBEK_REQUIRE_TEST_SERVER();                                                                    \
        }                                                                                                    \
    } while (0)

// The same for tests that need no fixture of their own: the company, its session and a private
// folder; on a failure Data() stays null.
class TEngineSession {
public:
    void Open(TCompanyEngine engine, QStringList& messages)
    {
        FCompany = std::make_unique<TLedgerCompany>(engine);
        FData = FCompany->Open(FPrivate.path() + QLatin1Char('/'), messages);
    }
    void Close()
    {
        if (FData)
            FData->SetSessionActive(false);
        FData.reset();
    }
    TData* Data() const { return FData.get(); }
    // Another workstation's connection to the company.
    void Connect(TDatabase& db) const { FCompany->Connect(db); }

private:
    std::unique_ptr<TLedgerCompany> FCompany;
    QTemporaryDir FPrivate;
    std::unique_ptr<TData> FData;
};

// A window case on both engines on the data module alone (instantiated over File and Server with
// CompanyEngineName): modal answers queued, the question dialog made, and all of it undone after the
// case. A fixture that adds to SetUp calls this one first and stops when it skipped or failed.
class EngineWindowTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        session.Open(GetParam(), messages);
        ASSERT_NE(session.Data(), nullptr);
        question = std::make_unique<TfrmDialog>();
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        localization.reset();
        question.reset();
        InstallWindowHooks();
        session.Close();
        TModalHub::Reset();
    }
    bool Stopped() const { return IsSkipped() || HasFatalFailure(); }
    TDatabase& Db() { return *session.Data()->database; }
    // The country rules the program's conversions and postings read: Estonian, the euro from 2011.
    void UseEstonianRules()
    {
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
    }

    TEngineSession session;
    std::unique_ptr<TLocalization> localization; // made by UseEstonianRules, gone after the case
    std::unique_ptr<TfrmDialog> question;
    QStringList messages;
};
