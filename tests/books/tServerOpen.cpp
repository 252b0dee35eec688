// A whole company on the database server opened by the data module as a workstation opens it: its
// shared tables, its settings and a journal statement joining a memory table.

#include "app/uData.h"
#include "app/uServerLogin.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "tests/support/tServerCompany.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ServerOpen, AServerCompanyOpensWithItsSharedTablesAndMemoryTables)
{
    ZOLBEK_REQUIRE_TEST_SERVER();
    TServerPrivateFolder folder;
    TAddServerCompanyRequest request =
        folder.Request(QStringLiteral("Books Ltd"), TServerPrivateFolder::NewDatabaseName());
    request.Company.TemplateArchive = FixedYearTemplate(QStringLiteral("EE"));
    const TAddedCompany added = AddServerCompany(request);

    QStringList messages;
    TDataHooks hooks;
    hooks.ShowMessage = [&messages](const QString& text) { messages << text; };
    hooks.LocalAppDataFolder = [&folder] { return folder.Path(); };
    TData data(hooks);
    data.PrivateFolder = folder.Path();
    TSessionSettings session;
    ASSERT_TRUE(SessionOfEntry(added.Entry, session));
    ASSERT_TRUE(session.Remote);
    data.Session = session;
    data.OpenDatabase();
    ASSERT_TRUE(data.database->IsServer());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(data.GetUserSetting(QStringLiteral("company-name")), QStringLiteral("Books Ltd"));
    ASSERT_TRUE(data.tblAccounts->Active());
    EXPECT_GT(data.tblAccounts->RecordCount(), 0);
    ASSERT_TRUE(data.tblCurrencies->Active());
    EXPECT_TRUE(data.tblCurrencies->Locate(QStringLiteral("CODE"), QStringLiteral("EUR")));

    // A memory table made now lives on the company's connection, so company SQL joins it.
    TMemTable marks(QStringLiteral("SERVER_OPEN_MARKS"));
    marks.AddFieldDef(QStringLiteral("CODE"), ftString, 20);
    marks.CreateTable();
    marks.Open();
    marks.Append();
    marks.FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("EUR"));
    marks.Post();
    EXPECT_EQ(data.database
                  ->ExecuteScalar(
                      QStringLiteral("SELECT COUNT(*) FROM CURRENCIES c JOIN memory.SERVER_OPEN_MARKS m "
                                     "ON m.CODE = c.CODE"))
                  .toInt(),
              1);
    data.SetSessionActive(false);
    EXPECT_EQ(TDatabase::MemoryTablesDatabase(), TDatabase::MemoryDatabase());
}

} // namespace
