#pragma once
// The data module on a test company, as the ledger's window tests open it: the company's session
// active, the private folder set and the program's message window caught into messages.

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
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
