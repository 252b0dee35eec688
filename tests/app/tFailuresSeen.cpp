// The database layer's own failures escape a handler and reach the user (the modal hub's message)
// and the problem log through the application handler, as in the running program; an ignored
// engine class is only logged.
#include "app/fExceptionHandler.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"
#include "tests/support/tFiles.h"
#include "tests/support/uCompanyFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class FailuresSeenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        Company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        Module = std::make_unique<TData>();
        Module->PrivateFolder = Private.path() + QLatin1Char('/');
        Module->SetDatabaseDirectory(Company->Folder());
        Module->SetSessionActive(true);
        SetApplicationExceptionHandler([](const Exception& e) { AppException(e); });
    }
    void TearDown() override
    {
        SetApplicationExceptionHandler({});
        Module.reset();
        TModalHub::Reset();
    }
    // A window's handler run as the application object runs it.
    static void RunHandler(const std::function<void()>& handler)
    {
        try {
            handler();
        } catch (...) {
            HandleEventException(std::current_exception());
        }
    }
    QString ProblemLog() const
    {
        return QString::fromUtf8(ReadBytes(Private.filePath(QStringLiteral("ProblemLog.txt"))));
    }

    QTemporaryDir Private;
    std::unique_ptr<TTempCompany> Company;
    std::unique_ptr<TData> Module;
};

TEST_F(FailuresSeenTest, AMisspeltFieldNameInAHandlerReachesTheUserAndTheProblemLog)
{
    TModalHub::QueueAnswer(mrOk);
    RunHandler([this] {
        Module->tblAccounts->Open();
        (void)Module->tblAccounts->FieldByName(QStringLiteral("CDOE"))->AsString();
    });
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("tblAccounts: Field 'CDOE' not found")});
    EXPECT_TRUE(
        ProblemLog().startsWith(QStringLiteral("EFieldNotFound || tblAccounts: Field 'CDOE' not found || ")))
        << ProblemLog().toStdString();
}

// A handler that passes over a failed part and commits loses the whole unit of work: the user is told.
TEST_F(FailuresSeenTest, ACommitThatWasRolledBackReachesTheUserAndTheProblemLog)
{
    TDatabase& db = *Module->database;
    TModalHub::QueueAnswer(mrOk);
    RunHandler([&db] {
        TTransaction unit(db);
        db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'Renamed' WHERE NAME = 'company-name'"));
        try {
            TTransaction part(db);
            db.Execute(QStringLiteral("INSERT INTO NOSUCHTABLE (ID) VALUES (1)"));
            part.Commit();
        } catch (const EDatabaseError&) {
            // The part's failure is passed over, as a careless handler would.
        }
        unit.Commit();
    });
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("The transaction was rolled back because a part of it failed")});
    EXPECT_TRUE(ProblemLog().startsWith(QStringLiteral("ETransactionRolledBack || ")))
        << ProblemLog().toStdString();
    EXPECT_NE(db.ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'")),
              QStringLiteral("Renamed"));
}

// The class the windows report themselves is not shown again but is logged; an engine error is shown
// and logged with its statement.
TEST_F(FailuresSeenTest, IgnoredAndEngineErrorsAreLoggedTheEngineOnesWithTheirStatement)
{
    RunHandler([] { throw EDatabaseError(QStringLiteral("reported by the window")); });
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    TModalHub::QueueAnswer(mrOk);
    RunHandler([this] { Module->database->Execute(QStringLiteral("SELECT * FROM NOSUCHTABLE")); });
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    const QStringList log = ProblemLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 2) << ProblemLog().toStdString();
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("EDatabaseError || reported by the window || ")));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("EEngineError || ")));
    EXPECT_TRUE(log[1].contains(QStringLiteral(" || SELECT * FROM NOSUCHTABLE || "))) << log[1].toStdString();
}

} // namespace
