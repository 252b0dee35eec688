// The hand-over to the mailer against a stand-in mailer window (an endpoint of the inter-program
// messages): every reason with the mailer absent, idle and sending, and both answers.

#include "app/uMailerHandOver.h"
#include "platform/os/uMessages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A mailer in state 1 (sending) or 2 (idle) that records what it is told and closes on "stop"
// unless it is stuck.
class TStandInMailer {
public:
    TStandInMailer(int state, bool stuck = false) : FState(state), FStuck(stuck)
    {
        // The handler holds this, so the object has to stay where it was built; the tests keep
        // each one as a local. The endpoint goes by the mailer's window class, the name under
        // which a mailer is looked for.
        FEndpoint = std::make_unique<TMessageEndpoint>(QLatin1String(MailerWindowClass),
                                                       [this](unsigned msg, qintptr, qintptr) -> qintptr {
                                                           Received << msg;
                                                           if (msg == MailerQueryMessage)
                                                               return FState;
                                                           if (msg == MailerStopMessage && !FStuck)
                                                               FEndpoint.reset();
                                                           return 0;
                                                       });
    }
    bool Running() const { return FEndpoint != nullptr; }
    QList<unsigned> Received;

private:
    int FState;
    bool FStuck;
    // Declared last, so it is destroyed first and its handler can't run on members that are
    // already gone.
    std::unique_ptr<TMessageEndpoint> FEndpoint;
};

class MailerHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = qgetenv("ZOLBEK_RUNTIME_DIR");
        qputenv("ZOLBEK_RUNTIME_DIR", FRun.path().toUtf8());
        Hooks.Ask = [this](const QString& q) {
            Asked << q;
            return Answer;
        };
        Hooks.Show = [this](const QString& t) { Shown << t; };
        Hooks.Wait = [](int) { QCoreApplication::processEvents(); };
        // Bounds the test with the stuck mailer, which sits out the whole timeout.
        Hooks.StopTimeoutMs = 300;
    }
    void TearDown() override { qputenv("ZOLBEK_RUNTIME_DIR", FSaved); }

    QTemporaryDir FRun;
    QByteArray FSaved;
    TMailerHandOverHooks Hooks;
    bool Answer = true;
    QStringList Asked;
    QStringList Shown;
};

TEST_F(MailerHandOverTest, NoMailerLetsEveryReasonGoOnWithoutAQuestion)
{
    for (int reason = 0; reason <= 5; ++reason)
        EXPECT_TRUE(ConfirmStopMailing(reason, Hooks));
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MailerHandOverTest, AnIdleMailerIsStoppedOnlyForClosingAndChangingTheCompany)
{
    for (int reason = 0; reason <= 5; ++reason) {
        SCOPED_TRACE(reason);
        TStandInMailer mailer(2);
        EXPECT_TRUE(ConfirmStopMailing(reason, Hooks));
        // Only these two reasons need the mailer gone: they send the query 32816 and then the stop
        // 32815. For the others the query alone is sent and the mailer keeps running.
        const bool stops = reason == StopForClose || reason == StopForCompanyChange;
        EXPECT_EQ(mailer.Running(), !stops);
        EXPECT_EQ(mailer.Received, stops ? (QList<unsigned>{32816, 32815}) : (QList<unsigned>{32816}));
    }
    EXPECT_TRUE(Asked.isEmpty());
}

TEST_F(MailerHandOverTest, ASendingMailerIsStoppedOnYesAndBroughtToTheFrontOnNo)
{
    // Reason 1 is left out. StopForNewMailing, which is refused without a question, has its own
    // test below.
    for (int reason : {0, 2, 3, 4, 5})
        for (bool yes : {true, false}) {
            // Names the round in a failure: reason 4 answered yes gives 41, answered no gives 40.
            SCOPED_TRACE(reason * 10 + yes);
            Asked.clear();
            Answer = yes;
            TStandInMailer mailer(1);
            EXPECT_EQ(ConfirmStopMailing(reason, Hooks), yes);
            ASSERT_EQ(Asked.size(), 1);
            EXPECT_TRUE(
                Asked[0].startsWith(QLatin1String("E-mailing invoices is in progress. Are you sure")));
            EXPECT_EQ(Asked[0].endsWith(QLatin1String(" If you cancel then start emailing later again.")),
                      reason == 2 || reason == 4 || reason == 5);
            QCoreApplication::processEvents(); // the posted message
            // Yes sends the stop after the query; no sends 32814 instead, which is posted and so
            // is recorded only once the events have run.
            EXPECT_EQ(mailer.Received,
                      yes ? (QList<unsigned>{32816, 32815}) : (QList<unsigned>{32816, 32814}));
            EXPECT_EQ(mailer.Running(), !yes);
        }
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(MailerHandOverTest, ASecondMailingIsRefusedWhileOneRuns)
{
    TStandInMailer mailer(1);
    EXPECT_FALSE(ConfirmStopMailing(StopForNewMailing, Hooks));
    EXPECT_EQ(Shown, QStringList{"E-mailing invoices is already in progress."});
    EXPECT_TRUE(Asked.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(mailer.Received, (QList<unsigned>{32816, 32814}));
}

TEST_F(MailerHandOverTest, AMailerThatDoesNotStopRefusesWithAMessage)
{
    // The default answer is yes, so the stop 32815 is sent, the timeout runs out, and the mailer
    // is then brought forward with 32814 as after a no.
    TStandInMailer mailer(1, true);
    EXPECT_FALSE(ConfirmStopMailing(StopForBackup, Hooks));
    EXPECT_EQ(Shown, QStringList{"The e-mailing program did not stop. Please close it and try again."});
    QCoreApplication::processEvents();
    EXPECT_EQ(mailer.Received, (QList<unsigned>{32816, 32815, 32814}));
}

} // namespace
