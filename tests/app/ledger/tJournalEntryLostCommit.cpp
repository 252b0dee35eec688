// A save whose commit answer was lost with the server connection: the user is told that it may or
// may not have been saved, never that it failed, both by the journal editor and by the application
// handler when such an error escapes a window.
#include "app/fExceptionHandler.h"
#include "tests/app/ledger/tJournalEntryFixture.h"

namespace {

// The lost answer is the test switch's, the same on both engines: the company folder suffices.
class JournalEntryLostCommitTest : public JournalEntryTest {};

TEST_P(JournalEntryLostCommitTest, ASaveWhoseCommitAnswerIsLostSaysToLookInTheJournalNotThatItFailed)
{
    Open();
    EnterBalanced(100);
    TDatabase::LoseNextCommitAnswerForTests();
    window->btnSaveClick();
    TDatabase::LoseNextCommitAnswerForTests(false);
    EXPECT_EQ(messages, QStringList{QLatin1String(CommitOutcomeUnknownText)});
    EXPECT_FALSE(messages.join(QString()).contains(QLatin1String("not saved")));
    // Here the unit was in fact kept (the worst case): the editor keeps its copy, so the user looks
    // in the journal before deciding.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), 1);
    EXPECT_TRUE(window->Editing());
}

TEST_P(JournalEntryLostCommitTest, ALostCommitAnswerEscapingAWindowIsShownAsItsOwnMessage)
{
    TModalHub::QueueAnswer(mrOk);
    SetApplicationExceptionHandler([](const Exception& e) { AppException(e); });
    try {
        TTransaction unit(Db());
        Db().Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = 'Renamed' WHERE NAME = 'company-name'"));
        TDatabase::LoseNextCommitAnswerForTests();
        unit.Commit();
    } catch (...) {
        HandleEventException(std::current_exception());
    }
    SetApplicationExceptionHandler({});
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(CommitOutcomeUnknownText)});
}

INSTANTIATE_TEST_SUITE_P(File, JournalEntryLostCommitTest, ::testing::Values(TCompanyEngine::File),
                         CompanyEngineName);

} // namespace
