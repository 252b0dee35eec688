// The send-mail window against scripted SMTP servers on 127.0.0.1, on both engines: a sent mail stamps
// the invoice and raises the server's score; a refused login gives kind 3 without a scan; a relay refusal
// scans the other servers, best score first, and sends through the one found; with no server
// remembered the scan runs first; a list of SPType 2 servers finds nothing.

#include "app/fEmailInfo.h"
#include "documents/sales/fInvoiceMailing.h"
#include "documents/sales/uInvoiceMailing.h"
#include "mailing/fSendEmail.h"
#include "mailing/uInvoiceSettings.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/sales/tInvoiceMailingFixture.h"
#include "tests/books/mailing/tScriptedSmtp.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Sends an invoice by e-mail through scripted SMTP servers on the local machine and checks what
// the servers received and what was left in the database, the server list and the ini file.
// Window() writes the list and the remembered server, takes a draft from the invoice window and
// loads both into the send window. A test then clicks Send and, where a scan of other servers may
// follow, pumps events through WaitForScan before checking. Each server's score is kept in Param1.
class SendEmailWindowTest : public InvoiceMailingWindowTest {
protected:
    // The address is always the local machine, so the port alone tells the scripted servers apart.
    // Priority follows the id and the score is given separately, so an order by score can be told
    // from an order by id.
    TSmtpServerRow Server(int autoId, quint16 port, int score = 5, int spType = 0)
    {
        TSmtpServerRow row;
        row.AutoID = autoId;
        row.Description = QStringLiteral("S%1").arg(autoId);
        row.Address = QStringLiteral("127.0.0.1");
        row.Port = port;
        row.Priority = autoId;
        row.Param1 = score;
        row.SPType = spType;
        return row;
    }
    std::unique_ptr<TfrmSendEmail> Window(const std::vector<TSmtpServerRow>& servers, int remembered)
    {
        // Both files must be there before LoadServers reads them. A remembered id of 0 stands for
        // no server.
        WriteSmtpServerList(files.filePath(QStringLiteral("servers.json")), servers);
        WriteLastSmtpServerId(files.filePath(QStringLiteral("zolbek.ini")), remembered);
        TfrmInvoice::TInvoiceEmailDraft draft;
        // The invoice window fills the draft through this command, and it has to do so before
        // SendByEmail returns, because LoadDraft reads it below.
        window->SendEmailCommand = [&draft](TfrmInvoice::TInvoiceEmailDraft& d) { draft = d; };
        window->SendByEmail();
        auto w = std::make_unique<TfrmSendEmail>();
        w->ServerListPath = files.filePath(QStringLiteral("servers.json"));
        w->SettingsIniPath = files.filePath(QStringLiteral("zolbek.ini"));
        w->CompanyFolder = files.path();
        w->PrivateFolder = files.path();
        // The waits around a scan are dropped and the timeouts kept at two seconds, so a server
        // that stays silent cannot hold a test for long.
        w->ScanStartWaitMs = 0;
        w->ScanEndWaitMs = 0;
        w->ConnectTimeoutMs = 2000;
        w->ReadTimeoutMs = 2000;
        w->InvoiceId = window->CurrentId();
        w->AfterSent = [this] { ++afterSent; };
        w->LoadDraft(draft);
        w->LoadServers();
        return w;
    }
    // The scan reports back through the event loop, so events must be handled while waiting. The
    // first loop gives up after 20 seconds without failing by itself; the caller's checks then
    // show what is missing. The second one goes on for about 100 ms, for events still queued once
    // the thread is gone.
    static void WaitForScan()
    {
        QElapsedTimer timer;
        timer.start();
        while (TfrmSendEmail::ScanThread() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
    // An invoice that was never sent gives an empty string.
    QString SentDate()
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT EMAIL_SENT_DATE FROM INVOICES WHERE ID = ?"),
                           {window->CurrentId()})
            .toString();
    }
    // Reads the file again each time, so it shows what was saved and not what the window
    // remembers. An id that is not in the list gives -1.
    int Score(int autoId)
    {
        for (const TSmtpServerRow& r : ReadSmtpServerList(files.filePath(QStringLiteral("servers.json"))))
            if (r.AutoID == autoId)
                return r.Param1;
        return -1;
    }
    QTemporaryDir files;
    int afterSent = 0;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, SendEmailWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(SendEmailWindowTest, ASentMailStampsTheInvoiceAndRaisesTheScore)
{
    TScriptedSmtp server;
    auto w = Window({Server(1, server.Port(), 5)}, 1);
    EXPECT_EQ(w->edtTo->text(), QStringLiteral("mets@mets.test"));
    // Checked before sending, so the stamp found later can only come from this mail.
    EXPECT_TRUE(SentDate().isEmpty());
    TModalHub::QueueAnswer(TModalAnswer::Ok()); // the result window
    w->btnSendClick();
    EXPECT_EQ(w->ResultKind, 1) << w->EmailInfo->memLog->toPlainText().toStdString();
    EXPECT_FALSE(SentDate().isEmpty());
    EXPECT_EQ(afterSent, 1);
    // A success adds one to the score: 5 becomes 6.
    EXPECT_EQ(Score(1), 6);
    ASSERT_EQ(server.Messages().size(), 1);
    EXPECT_TRUE(server.Messages().front().contains("\r\n\r\n-\r\n") ||
                server.Messages().front().contains("\r\n-\r\n")); // the blank body goes as "-"
    EXPECT_TRUE(server.Messages().front().contains(QByteArray("X-Mailer: Vrenk Zolbek (") +
                                                   TData::ProgramVersion + ")\r\n"));
    EXPECT_TRUE(w->EmailInfo->memLog->toPlainText().contains(QStringLiteral("--- Sending finished OK ---")));
}

TEST_P(SendEmailWindowTest, TheDateAndSentQuestionsComeFirst)
{
    TScriptedSmtp server;
    auto w = Window({Server(1, server.Port())}, 1);
    // Fifteen days back brings up the question, while fourteen, further down, does not.
    w->InvoiceDate = Date() - 15;
    TModalHub::QueueAnswer(TModalAnswer::No());
    w->btnSendClick();
    EXPECT_TRUE(TModalHub::ShownTexts().last().startsWith(QStringLiteral("Invoice date is:")));
    w->InvoiceDate = Date() - 14;
    w->SentDate = Date() - 1;
    // A single No is queued. If the date were still asked about, it would be used up there and the
    // last text would be the wrong one.
    TModalHub::QueueAnswer(TModalAnswer::No());
    w->btnSendClick();
    EXPECT_TRUE(
        TModalHub::ShownTexts().last().startsWith(QStringLiteral("The invoice was already sent at:")));
    // Both refusals came before any mail went out.
    EXPECT_TRUE(server.Messages().isEmpty());
}

TEST_P(SendEmailWindowTest, ARefusedLoginGivesKindThreeWithoutAScan)
{
    TScriptedSmtp server({{"AUTH", "535 5.7.8 Authentication failed"}});
    TScriptedSmtp other;
    TSmtpServerRow login = Server(1, server.Port(), 5);
    // Without this the client would have no reason to log in, and the scripted 535 would never be
    // given.
    login.NeedsAuth = 1;
    login.Username = QStringLiteral("mari");
    auto w = Window({login, Server(2, other.Port())}, 1);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSendClick();
    EXPECT_EQ(w->ResultKind, 3);
    EXPECT_EQ(w->ResultCode, 535);
    EXPECT_EQ(TfrmSendEmail::ScanThread(), nullptr);
    // Another server would not cure a wrong password, so the second one must not even be
    // contacted.
    EXPECT_TRUE(other.Commands().isEmpty());
    // A failure takes one from the score: 5 becomes 4.
    EXPECT_EQ(Score(1), 4);
    EXPECT_TRUE(SentDate().isEmpty());
}

TEST_P(SendEmailWindowTest, ARelayRefusalScansTheOthersBestScoreFirstAndSendsThroughTheOneFound)
{
    TScriptedSmtp refusing({{"RCPT", "554 5.7.1 Relay access denied"}});
    TScriptedSmtp low, high;
    // The scores are 5, 1 and 8. With server 1 refusing, server 3 comes before server 2, against
    // the order of their ids.
    auto w = Window({Server(1, refusing.Port(), 5), Server(2, low.Port(), 1), Server(3, high.Port(), 8)}, 1);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSendClick();
    WaitForScan();
    EXPECT_EQ(w->ResultKind, 1) << w->EmailInfo->memLog->toPlainText().toStdString();
    EXPECT_EQ(Score(1), 4);
    EXPECT_EQ(high.Messages().size(), 1); // probed first and taken
    // The search ends with the first server that works, so the one with score 1 gets no command at
    // all.
    EXPECT_TRUE(low.Commands().isEmpty());
    EXPECT_EQ(w->RememberedServer, 3);
    // The server found is also written to the ini file, so it is the remembered one the next time.
    EXPECT_EQ(ReadInvoiceSettingsOptions(files.filePath(QStringLiteral("zolbek.ini"))).LastServerId, 3);
    EXPECT_FALSE(SentDate().isEmpty());
}

TEST_P(SendEmailWindowTest, WithNoServerRememberedTheScanRunsFirst)
{
    TScriptedSmtp first;
    // Both entries lead to the same scripted server with equal scores, so the type alone decides
    // which id is remembered.
    auto w = Window({Server(1, first.Port(), 0, 2), Server(2, first.Port(), 0)}, 0);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSendClick();
    WaitForScan();
    EXPECT_EQ(w->ResultKind, 1) << w->EmailInfo->memLog->toPlainText().toStdString();
    EXPECT_EQ(w->RememberedServer, 2); // SPType 2 is never probed
}

TEST_P(SendEmailWindowTest, OnlyServersOfKindTwoFindNothing)
{
    TScriptedSmtp server;
    auto w = Window({Server(1, server.Port(), 0, 2)}, 0);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnSendClick();
    WaitForScan();
    // Ends with the same kind as a refused login, though here no server was ever contacted.
    EXPECT_EQ(w->ResultKind, 3);
    EXPECT_TRUE(server.Commands().isEmpty());
    EXPECT_TRUE(w->EmailInfo->memLog->toPlainText().contains(
        QStringLiteral("Scan result: NO available SMTP server found")));
}

// The servers are probed once at a time in the whole program: while a scan of any window exists,
// neither the e-mail window nor the bulk mailing starts one of its own.
TEST_P(SendEmailWindowTest, AScanOfAnyWindowKeepsTheOthersFromStartingTheirs)
{
    TScriptedSmtp server;
    auto w = Window({Server(1, server.Port(), 0)}, 0);
    EXPECT_FALSE(TServerScanThread::AnyRunning());
    {
        // Made with an empty list and never started: the mere existence of the object counts as a
        // running scan.
        TServerScanThread other({}); // another window's scan, not yet finished
        EXPECT_TRUE(TServerScanThread::AnyRunning());
        w->StartServerScan(0, 0);
        // The call returns quietly without making a thread; it neither waits nor queues a scan for
        // later.
        EXPECT_EQ(TfrmSendEmail::ScanThread(), nullptr);
        TfrmInvoiceMailing bulk;
        bulk.StartServerScan();
        EXPECT_EQ(TfrmInvoiceMailing::ScanThread(), nullptr);
    }
    // Leaving the block destroys the other scan, which frees the place again.
    EXPECT_FALSE(TServerScanThread::AnyRunning());
    w->StartServerScan(0, 0);
    EXPECT_NE(TfrmSendEmail::ScanThread(), nullptr);
    // Lets the scan finish while the window and the scripted server still exist.
    WaitForScan();
}
