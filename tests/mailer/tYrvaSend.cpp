/*
 * Runs whole mail jobs against a test SMTP server and compares three records of the result: the
 * mails and commands the server got, the rows of the yrva table, and the sent date of the
 * invoices. A test queues three invoices, runs the job and then reads the rows back. Hooks for
 * sleep, progress, stop and checkpoints let a test act at an exact moment of the run, such as in a
 * pause or just after the server has taken a mail. Much of the code is about claims: a row is
 * claimed by one sender before its mail goes, and that claim decides who may send it and record
 * it. A few plain tests check the claim and message id rules without a run.
 */
#include "tests/mailer/tYrvaFixture.h"
#include "tests/platform/net/tMimeReader.h"

#include <QRegularExpression>
#include <functional>

namespace {

// The callers pass header names in lower case, as the parsed mail keeps them. A missing header
// gives an empty value, so the comparison fails instead of the test breaking off.
QByteArray YrvaHeader(const TMimePart& part, const char* name)
{
    return part.Headers.value(QByteArray(name));
}

// Reads the envelope as the server saw it, one command for each recipient. Blind copies can be
// found here although no header shows them.
QStringList YrvaRcptCommands(const TSmtpTestServer& server)
{
    QStringList rcpt;
    for (const QString& c : server.Commands())
        if (c.startsWith(QLatin1String("RCPT TO")))
            rcpt << c;
    return rcpt;
}

} // namespace

// Every transport a job can ask for delivers the three mails whole, and each sent row and its
// invoice are marked together.
TEST_P(YrvaEngineTest, SendsTheQueuedInvoicesOverEveryTransportAndMarksThemSent)
{
    struct TCase {
        const char* Name;
        int NeedsAuth, Security;
        bool Implicit, OfferStartTls;
    };
    // The second case asks for SECURITY 3 without a login, and its server speaks plain SMTP: the
    // run must connect without TLS, or no mail arrives.
    const TCase cases[] = {{"plain", 0, 0, false, false},
                           {"plain although SECURITY asks for TLS", 0, 3, false, false},
                           {"STARTTLS required", 1, 1, false, true},
                           {"STARTTLS if offered", 1, 2, false, true},
                           {"implicit TLS", 1, 3, true, false}};
    // One certificate serves all the cases. It is given to the server and to the run's settings; a
    // run without it refuses the server, as AnUntrustedCertificateIsRefused shows.
    TTestCertificate certificate;
    WriteRtfTextFile(QDir(company->Company().Folder).filePath(QStringLiteral("emailfooter.rtf")),
                     QStringLiteral("Kind regards\nBooks Ltd"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server for each case starts with no messages or commands, so the counts below
        // belong to this case alone. Its port is written into the job by Queue.
        TSmtpTestServer server(YrvaTlsServer(certificate, c.Implicit, c.OfferStartTls));
        Queue(server.Port(), c.NeedsAuth, c.Security);
        // Just the second invoice gets a blind copy. Three recipients and this one make the four
        // RCPT commands expected below.
        Db().Execute(QStringLiteral("UPDATE yrva SET BCC = 'audit@firma.ee' WHERE INVOICEID = ?"),
                     {FirstInvoice + 1});
        // The pauses are gathered across runs, so without this the second case would find twelve
        // slices instead of six.
        slices.clear();

        EXPECT_EQ(Run(Settings(&certificate), Hooks()), yeFinished);

        EXPECT_EQ(server.LoggedIn(), c.NeedsAuth > 0);
        // Encryption must already be in place when the mail transaction starts, not merely have
        // been offered by the server.
        EXPECT_EQ(server.TlsAtMailFrom(), c.NeedsAuth > 0);
        const QList<QByteArray> messages = server.Messages();
        // The loop below indexes the list, so a wrong count has to end the test here.
        ASSERT_EQ(messages.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const TMimePart mail = ParseMime(messages[i]);
            EXPECT_EQ(DecodeEncodedWords(YrvaHeader(mail, "subject")),
                      QStringLiteral("Books Ltd Invoice No. %1").arg(1001 + i));
            EXPECT_TRUE(
                YrvaHeader(mail, "to").contains(QStringLiteral("c%1@client.ee").arg(i + 1).toLatin1()));
            EXPECT_TRUE(YrvaHeader(mail, "from").contains("books@firma.ee"));
            EXPECT_EQ(YrvaHeader(mail, "x-mailer"), QByteArray("Vrenk Zolbek (2014.88)"));
            EXPECT_FALSE(messages[i].contains("audit@firma.ee"))
                << "a blind copy stands only in the envelope";
            ASSERT_EQ(mail.Parts.size(), 2);
            EXPECT_TRUE(mail.Parts[0].Body.contains("Kind regards"));
            EXPECT_TRUE(YrvaHeader(mail.Parts[1], "content-type").startsWith("application/pdf"));
            // The attachment must come back byte for byte after its transfer encoding is undone,
            // and it must be the one that belongs to this invoice.
            EXPECT_EQ(mail.Parts[1].Body, YrvaTestPdf(i));
        }
        const QStringList rcpt = YrvaRcptCommands(server);
        EXPECT_EQ(rcpt.filter(QStringLiteral("audit@firma.ee")).size(), 1);
        EXPECT_EQ(rcpt.size(), 4);
        for (const TRowState& row : Rows()) {
            EXPECT_EQ(row.Status, ysSent);
            EXPECT_TRUE(row.SentDate);
            EXPECT_TRUE(row.Log.contains(QLatin1String("250"))) << row.Log.toStdString();
            EXPECT_TRUE(row.InvoiceSent.startsWith(QLatin1String("2014-05-06 13:45:00")))
                << row.InvoiceSent.toStdString();
        }
        // Two slices of 100 ms before the first mail, two of a second before each later one.
        EXPECT_EQ(slices, (QList<int>{100, 100, 1000, 1000, 1000, 1000}));
    }
}

// A row's Message-ID is made by the run that first claims it and kept: a later run, with a key of
// its own, sends the row again under the same id.
TEST_P(YrvaEngineTest, EachAttemptAtARowCarriesTheSameMessageId)
{
    TSmtpTestServer first({});
    Queue(first.Port(), 0, 0);
    const std::vector<int> ids = MailRowIds();
    ASSERT_EQ(Run(Settings(), Hooks()), yeFinished);
    // Changes the status alone, from sent back to pending. The key that the first run stored with
    // the row stays, and that is what the second run has to reuse.
    Db().Execute(QStringLiteral("UPDATE yrva SET STATUS = 1 WHERE STATUS = 2"));
    TYrvaSendSettings again = Settings();
    // A run that used its own key for a row that already has one would show K88 in the id instead
    // of K77.
    again.MessageKey = QStringLiteral("K88");
    ASSERT_EQ(Run(again, Hooks()), yeFinished);
    const QList<QByteArray> messages = first.Messages();
    ASSERT_EQ(messages.size(), 6);
    // Both runs send in row order, so messages 0 to 2 are the first attempts and 3 to 5 the second
    // ones: message 4 is the repeat of message 1.
    for (int i = 0; i < 3; ++i) {
        const QByteArray id = ParseMime(messages[i]).Headers.value("message-id");
        EXPECT_EQ(id, QStringLiteral("<yrva.K77.%1@firma.ee>").arg(ids[size_t(i)]).toLatin1());
        EXPECT_EQ(ParseMime(messages[i + 3]).Headers.value("message-id"), id);
    }
}

TEST(YrvaMessageId, TheSendersDomainOrAStandIn)
{
    struct TCase {
        const char* Sender;
        const char* Id;
    };
    const TCase cases[] = {{"books@firma.ee", "<yrva.K1.7@firma.ee>"},
                           {"books@öö.ee", "<yrva.K1.7@xn--ndaa.ee>"},
                           {"books@firma ee", "<yrva.K1.7@zolbek.invalid>"},
                           {"books@firma.ee>", "<yrva.K1.7@zolbek.invalid>"},
                           {"no address", "<yrva.K1.7@zolbek.invalid>"}};
    for (const TCase& c : cases)
        EXPECT_EQ(YrvaMessageId(QStringLiteral("K1"), 7, QString::fromUtf8(c.Sender)), QLatin1String(c.Id))
            << c.Sender;
    // A domain name may have 253 characters and a single label 63, so 254 letters without a dot
    // break both limits.
    EXPECT_EQ(YrvaMessageId(QStringLiteral("K1"), 7, QStringLiteral("b@") + QString(254, u'a')),
              QStringLiteral("<yrva.K1.7@zolbek.invalid>"));
    EXPECT_EQ(NewYrvaMessageKey().size(), 32);
    // Two keys made one after the other must differ, as the key is what tells the mails of
    // separate jobs apart when row numbers come round again.
    EXPECT_NE(NewYrvaMessageKey(), NewYrvaMessageKey());
    EXPECT_LE(NewYrvaClaimer().size(), 32);
}

// A failed mail keeps its row pending with the attempt's log, and the run goes on to the next.
TEST_P(YrvaEngineTest, AFailedMailStaysPendingWithItsReplyAndTheRunGoesOn)
{
    struct TCase {
        const char* Name;
        bool Drop, Silent;
        const char* Log;
        int Sent;
    };
    // A refused recipient concerns the first row, so the other two mails go out. A server that
    // drops the connection or stays silent spoils all three.
    const TCase cases[] = {{"refused recipient", false, false, "550 5.1.1", 2},
                           {"dropped connection", true, false, "", 0},
                           {"silent server", false, true, "", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmtpServerOptions options;
        options.DropAtDataEnd = c.Drop;
        options.Silent = c.Silent;
        TSmtpTestServer server(options);
        QueueUnsent(server.Port());
        // The test server answers this address with the 550 reply that the first case looks for in
        // the log.
        Db().Execute(QStringLiteral("UPDATE yrva SET RCPTADDRESS = 'refused@client.ee' WHERE INVOICEID = ?"),
                     {FirstInvoice});

        EXPECT_EQ(Run(Settings(), Hooks()), yeSomeFailed);

        const std::vector<TRowState> rows = Rows();
        ASSERT_EQ(rows.size(), 3u);
        int sent = 0;
        for (const TRowState& row : rows) {
            // Row and invoice have to agree both ways: no sent row without a date on its invoice,
            // and no dated invoice whose row is still waiting.
            EXPECT_EQ(row.Status == ysSent, !row.InvoiceSent.isEmpty());
            EXPECT_NE(row.Status, ysFailed) << "a failed send is stored as pending";
            if (row.Status == ysSent)
                ++sent;
            else
                EXPECT_FALSE(row.Log.isEmpty());
        }
        EXPECT_EQ(sent, c.Sent);
        EXPECT_EQ(rows[0].Status, ysPending);
        EXPECT_TRUE(rows[0].Log.contains(QLatin1String(c.Log))) << rows[0].Log.toStdString();
    }
}

TEST_P(YrvaEngineTest, AnEmptyAttachmentIsStoredAsFailedAndNothingIsSent)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    Db().Execute(QStringLiteral("UPDATE yrva SET ATTACHMENT = ? WHERE INVOICEID = ?"),
                 {QByteArray(), FirstInvoice});
    EXPECT_EQ(Run(Settings(), Hooks()), yeSomeFailed);
    const std::vector<TRowState> rows = Rows();
    // Unlike a failed send, which stays pending, this status takes the row out of the claimable
    // ones, so a later run does not try it again.
    EXPECT_EQ(rows[0].Status, ysFailed);
    EXPECT_TRUE(rows[0].InvoiceSent.isEmpty());
    EXPECT_EQ(server.Messages().size(), 2);
    // Two slices for each of the two mails that go out make 4; a wait for the empty row would make
    // it 6.
    EXPECT_EQ(slices.size(), 4) << "the empty row does not wait";
}

// A line break in a header value would add headers or commands of its own: the row fails instead.
TEST_P(YrvaEngineTest, ALineBreakInASubjectNameOrAddressFailsTheRowAndNothingIsInjected)
{
    TSmtpTestServer server({});
    // The job is queued anew for each column, so one bad value is tested at a time. The server is
    // shared by the four runs, and its commands and messages are searched once after the loop.
    for (const char* column : {"SUBJECT", "RCPTNAME", "RCPTADDRESS", "BCC"}) {
        SCOPED_TRACE(column);
        Queue(server.Port(), 0, 0);
        // A column name cannot be a bound parameter, so it is put into the text from the fixed
        // list above; the value itself is bound.
        Db().Execute(QStringLiteral("UPDATE yrva SET %1 = ? WHERE INVOICEID = ?").arg(QLatin1String(column)),
                     {QStringLiteral("x@client.ee\r\nRCPT TO:<evil@x.ee>"), FirstInvoice});
        EXPECT_EQ(Run(Settings(), Hooks()), yeSomeFailed);
        const std::vector<TRowState> rows = Rows();
        EXPECT_EQ(rows[0].Status, ysPending);
        EXPECT_TRUE(rows[0].Log.contains(QLatin1String("line break"))) << rows[0].Log.toStdString();
        // The bad row must not hold up the others: the next one is sent in the same run.
        EXPECT_EQ(rows[1].Status, ysSent);
    }
    for (const QString& command : server.Commands())
        EXPECT_FALSE(command.contains(QLatin1String("evil"))) << command.toStdString();
    for (const QByteArray& message : server.Messages())
        EXPECT_FALSE(message.contains("evil"));
}

// With a login and no encryption on offer, the login is never sent in the clear.
TEST_P(YrvaEngineTest, NoLoginGoesOverAPlainConnection)
{
    // With a login both settings lead to required STARTTLS, and this server does not offer it.
    for (int security : {0, 2}) {
        SCOPED_TRACE(security);
        TSmtpServerOptions options;
        // The server does offer a login, so it is the sender's own refusal that has to keep the
        // password back.
        options.AuthMechanisms = {QStringLiteral("LOGIN"), QStringLiteral("PLAIN")};
        TSmtpTestServer server(options);
        Queue(server.Port(), 1, security);
        EXPECT_EQ(Run(Settings(), Hooks()), yeSomeFailed);
        // Looks at what reached the server, since a log with the right text would not prove that
        // no login was tried.
        for (const QString& command : server.Commands())
            EXPECT_FALSE(command.startsWith(QLatin1String("AUTH"))) << command.toStdString();
        EXPECT_TRUE(server.Messages().isEmpty());
        const std::vector<TRowState> rows = Rows();
        EXPECT_TRUE(rows[0].Log.contains(QLatin1String(PlainLoginRefusalText().toLatin1())))
            << rows[0].Log.toStdString();
        // The last row is pending as well, so the job can be run again once the server or the
        // settings allow an encrypted login.
        EXPECT_EQ(rows[2].Status, ysPending);
    }
}

TEST_P(YrvaEngineTest, AWrongStoredPasswordFailsAtTheServerWithItsReply)
{
    TTestCertificate certificate;
    TSmtpTestServer server(YrvaTlsServer(certificate, false, true));
    // The server offers STARTTLS and its certificate is accepted, so the connection itself works
    // and the failure comes from the login, with reply 535.
    Queue(server.Port(), 1, 1, QStringLiteral("wrong"));
    EXPECT_EQ(Run(Settings(&certificate), Hooks()), yeSomeFailed);
    EXPECT_TRUE(Rows()[0].Log.contains(QLatin1String("535"))) << Rows()[0].Log.toStdString();
}

TEST_P(YrvaEngineTest, AnUntrustedCertificateIsRefused)
{
    TTestCertificate certificate;
    TSmtpTestServer server(YrvaTlsServer(certificate, true, false));
    Queue(server.Port(), 1, 3);
    // The settings carry no certificate here, unlike the runs above that succeed over TLS. The run
    // has to give up before the login, which the next check confirms.
    EXPECT_EQ(Run(Settings(), Hooks()), yeSomeFailed);
    EXPECT_FALSE(server.LoggedIn());
    EXPECT_EQ(Rows()[0].Status, ysPending);
}

// A stop in a pause ends the run at the next slice; the row being prepared keeps its state.
TEST_P(YrvaEngineTest, AStopInThePauseEndsTheRunAtTheNextSlice)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    TYrvaSendSettings settings = Settings();
    // A delay of 10 seconds gives ten slices for each mail, so the first two mails use up 20 and
    // the pause of the third starts at slice 21.
    settings.Delay = 10;
    bool stop = false;
    TYrvaSendHooks hooks = Hooks();
    hooks.Sleep = [&](int ms) {
        slices << ms;
        // The stop is raised inside slice 23 and must be seen before slice 24 is asked for.
        if (slices.size() == 10 + 10 + 3) // the third slice of the third mail's pause
            stop = true;
    };
    hooks.Stopped = [&] { return stop; };
    EXPECT_EQ(Run(settings, hooks), yeAborted);
    EXPECT_EQ(slices.size(), 23) << "no slice after the stop";
    const std::vector<TRowState> rows = Rows();
    EXPECT_EQ(rows[1].Status, ysSent);
    // The third row was still in its pause, so it must show neither a claim nor a log, and the
    // next run can send it.
    EXPECT_EQ(rows[2].Status, ysPending);
    EXPECT_TRUE(rows[2].Log.isEmpty());
}

// A failing write while a row is claimed ends the run and leaves the row pending; one while its
// sending is recorded is made again. Either way the next run sends what is left, and every mail
// arrives once, its row and its invoice marked together.
TEST_P(YrvaEngineTest, TheNthWriteFailingLeavesARowThatIsSentLaterOnce)
{
    // These gather over all values of n and prove that the loop really hit both a claim and a
    // record. Without them a change in the number of writes could let the test pass while testing
    // neither.
    bool claimFailed = false, recordRetried = false;
    for (int n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        TSmtpTestServer server({});
        QueueUnsent(server.Port());
        slices.clear();
        QString error;
        // Armed after the job is queued, so that n counts the writes of the run and not those of
        // the set-up. It is switched off again before the rows are read and the second run starts.
        TDatabase::FailNthWriteForTests(n);
        const int code = Run(Settings(), Hooks(), &error);
        TDatabase::FailNthWriteForTests(0);
        for (const TRowState& row : Rows()) {
            EXPECT_EQ(row.Status == ysSent, !row.InvoiceSent.isEmpty());
            EXPECT_EQ(row.Status == ysSent, row.SentDate);
            EXPECT_NE(row.Status, ysSending) << "no claim is left behind";
        }
        // An error text comes back when a claim could not be written and the run broke off. With
        // no error text the run must have finished, even if one record had to be written twice.
        if (!error.isEmpty()) {
            claimFailed = true;
            EXPECT_EQ(code, yeSomeFailed);
        } else {
            EXPECT_EQ(code, yeFinished);
        }
        // Three mails with two slices each make 6, so a seventh slice is the wait before a record
        // is tried again. This must be read before the second run adds its own pauses.
        recordRetried = recordRetried || slices.size() > 6;
        EXPECT_EQ(Run(Settings(), Hooks()), yeFinished);
        // The server has seen both runs, so a mail sent in the first and again in the second would
        // be counted twice.
        ExpectEachArrivedOnce(server, 3);
        for (const TRowState& row : Rows()) {
            EXPECT_EQ(row.Status, ysSent);
            EXPECT_FALSE(row.InvoiceSent.isEmpty());
        }
    }
    EXPECT_TRUE(claimFailed);
    EXPECT_TRUE(recordRetried);
}

// The database is gone at the moment the server has taken the first mail (on a server the session is
// ended as a restart ends it, and every write fails while it is down). The record waits for it while
// the claim lasts: back after three seconds, the mail is recorded once and the run goes on; not back
// within the claim's time, the run ends with the row still claimed, after one try a second.
TEST_P(YrvaEngineTest, TheSentRecordWaitsForTheDatabaseWhileTheClaimLasts)
{
    // Short enough to count the tries one by one. It goes straight into the settings and so
    // bypasses the lower limit of 300 that ClaimTimeoutOfText keeps.
    constexpr int claimSeconds = 6;
    for (const int downSeconds : {3, 1000}) {
        SCOPED_TRACE(downSeconds);
        TSmtpTestServer server({});
        QueueUnsent(server.Port());
        bool first = true, recording = false;
        int waited = 0;
        TYrvaSendHooks hooks = Hooks();
        hooks.Checkpoint = [&](const char* point) {
            // Once the row is recorded, the sleeps are ordinary pauses between mails again and
            // must not be counted as waiting.
            if (QLatin1String(point) == QLatin1String("recorded"))
                recording = false;
            // The outage is set off once, at the first mail; later mails pass this point
            // untouched.
            if (!first || QLatin1String(point) != QLatin1String("sent"))
                return;
            first = false;
            recording = true;
            // The query leaves out its own connection and so ends the other sessions on this
            // database. COUNT turns the result into one value and makes the call run for each of
            // them.
            if (GetParam() == TCompanyEngine::Server)
                Db().ExecuteScalar(
                    QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                   "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
            TDatabase::FailNthWriteForTests(1);
        };
        hooks.Sleep = [&](int) {
            // Arms one more failing write for each wait. With 3 seconds down, the first try and
            // those after waits 1 and 2 fail, and the try after wait 3 succeeds, so waited ends at
            // 3.
            if (recording && ++waited < downSeconds)
                TDatabase::FailNthWriteForTests(1);
        };
        TYrvaSendSettings settings = Settings();
        settings.ClaimTimeoutSeconds = claimSeconds;
        QString error;
        const int code = Run(settings, hooks, &error);
        TDatabase::FailNthWriteForTests(0);
        const std::vector<TRowState> rows = Rows();
        if (downSeconds < claimSeconds) {
            EXPECT_EQ(code, yeFinished) << error.toStdString();
            EXPECT_EQ(waited, downSeconds);
            ExpectEachArrivedOnce(server, 3);
            for (const TRowState& row : rows)
                EXPECT_EQ(row.Status, ysSent);
        } else {
            EXPECT_EQ(code, yeSomeFailed);
            EXPECT_FALSE(error.isEmpty());
            // Tries at seconds 0 to 5 need five waits. At second 6 the claim would be old enough
            // for another sender to take the row, so there must be no further try.
            EXPECT_EQ(waited, claimSeconds - 1);
            EXPECT_EQ(server.Messages().size(), 1);
            // The row keeps its claim because its mail did go out. As pending it could be sent a
            // second time at once.
            EXPECT_EQ(rows[0].Status, ysSending);
            EXPECT_EQ(rows[1].Status, ysPending);
        }
    }
}

// At the moment the server has taken the mail, the row is no longer this sender's: another sender
// took it over, or it was given back as pending. It is not marked sent by this sender; the invoice,
// whose mail did go, is.
TEST_P(YrvaEngineTest, ARowNoLongerClaimedAtTheSentMomentIsNotMarkedSent)
{
    struct TCase {
        const char* Name;
        std::function<void(TDatabase& other, int rowId)> Change;
        int Status;
    };
    const TCase cases[] = {{"taken over",
                            [](TDatabase& other, int rowId) {
                                // The status stays at sending and just the claimer and the claim
                                // time change, so the record has to compare the claimer; a check
                                // of the status alone would take the row for its own.
                                other.Execute(QStringLiteral("UPDATE yrva SET SPARAM1 = 'ws2.1', SPARAM2 = ? "
                                                             "WHERE ID = ?"),
                                              {YrvaDatabaseNow(other), rowId});
                            },
                            ysSending},
                           {"given back",
                            [](TDatabase& other, int rowId) {
                                // Clears the claimer and the claim time together with the status,
                                // as if the row had never been claimed.
                                other.Execute(QStringLiteral("UPDATE yrva SET STATUS = 1, SPARAM1 = NULL, "
                                                             "SPARAM2 = NULL WHERE ID = ?"),
                                              {rowId});
                            },
                            ysPending}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmtpTestServer server({});
        const std::vector<int> ids = QueueUnsent(server.Port());
        TDatabase other;
        ConnectOther(other);
        // The change is made over a second connection between the server's answer and the record.
        // The mail did go, so the run does not count this as a failure.
        EXPECT_EQ(Run(Settings(), HooksChangingAtSent([&] { c.Change(other, ids[0]); })), yeFinished);
        other.Close();
        EXPECT_EQ(server.Messages().size(), 3);
        const std::vector<TRowState> rows = Rows();
        EXPECT_EQ(rows[0].Status, c.Status);
        EXPECT_FALSE(rows[0].SentDate);
        // The log is held back together with the status, so nothing of this sender's attempt is
        // written over a row that belongs to someone else.
        EXPECT_TRUE(rows[0].Log.isEmpty());
        EXPECT_FALSE(rows[0].InvoiceSent.isEmpty());
        EXPECT_EQ(rows[1].Status, ysSent);
        EXPECT_EQ(rows[2].Status, ysSent);
    }
}

// A claim left by a sender that died is taken over once it is as old as the claim time-out (not a
// millisecond before), and the mail goes under the Message-ID that sender gave the row.
TEST_P(YrvaEngineTest, AClaimOfASenderThatDiedIsTakenOverAfterTheTimeOut)
{
    // One step below the time-out and exactly on it, to pin down that the limit itself counts as
    // timed out.
    for (const int age : {DefaultClaimTimeout - 1, DefaultClaimTimeout}) {
        SCOPED_TRACE(age);
        TSmtpTestServer server({});
        Queue(server.Port(), 0, 0);
        const std::vector<int> ids = MailRowIds();
        QString key;
        // A claim with no send after it stands for the sender that died. The key comes back
        // through the last argument.
        ASSERT_TRUE(ClaimYrvaRow(Db(), ids[1], QStringLiteral("dead.1"), QStringLiteral("KDEAD"),
                                 DefaultClaimTimeout, &key));
        EXPECT_EQ(key, QStringLiteral("KDEAD"));
        // The refused claim must also leave the stored key alone: the mail is expected under KDEAD
        // below, not K2.
        EXPECT_FALSE(
            ClaimYrvaRow(Db(), ids[1], QStringLiteral("other.2"), QStringLiteral("K2"), DefaultClaimTimeout))
            << "a claim just made is not taken";
        AgeClaims(age);
        EXPECT_EQ(Run(Settings(), Hooks()), yeFinished);
        const bool takenOver = age >= DefaultClaimTimeout;
        const std::vector<TRowState> rows = Rows();
        // While the claim is still good the row stays as it is and the run finishes with two
        // mails; a row held by another sender is not an error.
        EXPECT_EQ(rows[1].Status, takenOver ? ysSent : ysSending);
        QStringList sentIds;
        for (const QByteArray& message : server.Messages())
            sentIds << QString::fromLatin1(ParseMime(message).Headers.value("message-id"));
        EXPECT_EQ(sentIds.size(), takenOver ? 3 : 2);
        EXPECT_EQ(sentIds.contains(QStringLiteral("<yrva.KDEAD.%1@firma.ee>").arg(ids[1])), takenOver);
        // A row without a key gets that of the run that claims it, while the row taken over keeps
        // the older one, so both keys appear in one run.
        EXPECT_TRUE(sentIds.contains(QStringLiteral("<yrva.K77.%1@firma.ee>").arg(ids[0])));
    }
}

TEST(YrvaClaims, ARowIsClaimableWhenPendingOrItsClaimHasTimedOut)
{
    const QString now = QStringLiteral("2014-05-06 13:45:12.345");
    struct TCase {
        int Status;
        const char* ClaimedAt;
        bool Claimable;
    };
    // 900 seconds before now is 13:30:12.345, which just counts as timed out; .346 is one
    // millisecond too young. A time without milliseconds is read too. A sending row with no
    // readable time is claimable, or it would be stuck for good, while sent, failed and settings
    // rows are not, however old.
    const TCase cases[] = {{ysPending, "", true},
                           {ysSending, "2014-05-06 13:30:12.345", true},
                           {ysSending, "2014-05-06 13:30:12.346", false},
                           {ysSending, "2014-05-06 13:30:12", true},
                           {ysSending, "2014-05-06 13:45:12.345", false},
                           {ysSending, "", true},
                           {ysSending, "garbage", true},
                           {ysSent, "2000-01-01 00:00:00.000", false},
                           {ysFailed, "", false},
                           {ysSettings, "", false}};
    for (const TCase& c : cases)
        EXPECT_EQ(YrvaRowClaimable(c.Status, QLatin1String(c.ClaimedAt), now, 900), c.Claimable)
            << c.Status << " " << c.ClaimedAt;
}

TEST(YrvaClaims, TheClaimTimeOutSetting)
{
    struct TCase {
        const char* Text;
        int Seconds;
    };
    // Whole numbers are held between 300 and 86400 seconds, five minutes to a day. Text that is no
    // number gives 900, but "-5" is a number and so becomes 300.
    const TCase cases[] = {{"", 900},      {"word", 900},    {"299", 300},     {"300", 300},
                           {"1800", 1800}, {"86400", 86400}, {"86401", 86400}, {"-5", 300}};
    for (const TCase& c : cases)
        EXPECT_EQ(ClaimTimeoutOfText(QLatin1String(c.Text)), c.Seconds) << c.Text;
}

// Another workstation replaces the job between the server's answer and the record: its new rows are
// left alone, and the invoice that really went is marked sent.
TEST_P(YrvaEngineTest, AJobReplacedMeanwhileIsLeftAlone)
{
    TSmtpTestServer server({});
    Queue(server.Port(), 0, 0);
    TDatabase other;
    ConnectOther(other);
    const TYrvaSendHooks hooks = HooksChangingAtSent([&] {
        other.Execute(QStringLiteral("DELETE FROM yrva WHERE INVOICEID = ?"), {FirstInvoice});
        // The new row has the same invoice but another id. A record that looked for its row by
        // invoice would mark this one as sent.
        other.Execute(QStringLiteral("INSERT INTO yrva (SESSIONID, INVOICEID, STATUS) VALUES ('ws2', ?, 1)"),
                      {FirstInvoice});
    });
    EXPECT_EQ(Run(Settings(), hooks), yeFinished);
    other.Close();
    EXPECT_EQ(server.Messages().size(), 3);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT STATUS FROM yrva WHERE SESSIONID = 'ws2'")).toInt(),
              ysPending);
    EXPECT_FALSE(Db().ExecuteScalar(QStringLiteral("SELECT EMAIL_SENT_DATE FROM INVOICES WHERE ID = ?"),
                                    {FirstInvoice})
                     .isNull());
}

// Another process changes the second row during its pause (another mailer sent it, claimed it, or
// stored it as failed, or Zolbek replaced the job): the row is not sent again, what the other process wrote
// stays, and the list shows the row as it now stands; the run goes on with the rows still pending.
TEST_P(YrvaEngineTest, ARowChangedByAnotherProcessDuringItsPauseIsNotSent)
{
    enum class TChange { SentElsewhere, BeingSentElsewhere, EmptyElsewhere, JobReplaced };
    struct TCase {
        const char* Name;
        TChange Change;
        int Mails;  // mails the server got from this run
        int Listed; // the list status shown for the second row
    };
    // A row lost to another mailer costs one mail of three. A replaced job costs two, since the
    // third row is gone as well.
    const TCase cases[] = {{"sent by another mailer", TChange::SentElsewhere, 2, ysSent},
                           {"being sent by another mailer", TChange::BeingSentElsewhere, 2, ysSending},
                           {"stored as failed by another mailer", TChange::EmptyElsewhere, 2, ysFailed},
                           {"the job replaced", TChange::JobReplaced, 1, ysAborted}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmtpTestServer server({});
        const std::vector<int> ids = QueueUnsent(server.Port());
        const TDateTime elsewhere = clock - 1;
        TYrvaSendHooks hooks = Hooks();
        slices.clear();
        hooks.Sleep = [&](int ms) {
            slices << ms;
            // The first mail used slices 1 and 2, so slice 3 falls after the run has picked the
            // second row and before it claims it.
            if (slices.size() != 3) // the first slice of the second mail's pause
                return;
            switch (c.Change) {
            case TChange::SentElsewhere:
                // RecordYrvaSent works for a claimer, so the other mailer claims the row first, as
                // a real one would. A failed ASSERT_TRUE leaves this hook and not the whole test.
                ASSERT_TRUE(ClaimYrvaRow(Db(), ids[1], QStringLiteral("ws2.1"), QStringLiteral("K2"), 900));
                RecordYrvaSent(Db(), ids[1], QStringLiteral("ws2.1"), FirstInvoice + 1,
                               {QStringLiteral("250 sent by ws2")}, elsewhere);
                break;
            case TChange::BeingSentElsewhere:
                ASSERT_TRUE(ClaimYrvaRow(Db(), ids[1], QStringLiteral("ws2.1"), QStringLiteral("K2"), 900));
                break;
            case TChange::EmptyElsewhere:
                RecordYrvaEmpty(Db(), ids[1]);
                break;
            case TChange::JobReplaced:
                // Queuing again removes the old rows and makes new ones with ids of their own, so
                // the ids held by the run no longer exist.
                Queue(server.Port(), 0, 0);
                break;
            }
        };
        QList<int> listed;
        hooks.Progress = [&](const TYrvaProgress& p) {
            if (p.RowId == ids[1])
                listed << p.Status;
        };
        EXPECT_EQ(Run(Settings(), hooks), yeFinished);

        EXPECT_EQ(server.Messages().size(), c.Mails);
        EXPECT_TRUE(YrvaRcptCommands(server).filter(QStringLiteral("c2@client.ee")).isEmpty());
        // The list shows the second row as sending during its pause, before it is claimed, and
        // must then be corrected to what was found in the table.
        EXPECT_EQ(listed, (QList<int>{ysSending, c.Listed}));
        const std::vector<QVariantList> stored =
            Db().ExecuteRows(QStringLiteral("SELECT STATUS, LOG FROM yrva WHERE ID = ?"), {ids[1]});
        // A replaced row is not there any more. The empty list lets value() below give an empty
        // result instead of reading past the end.
        const QVariantList second = stored.empty() ? QVariantList() : stored.front();
        const QVariant invoiceSent = Db().ExecuteScalar(
            QStringLiteral("SELECT EMAIL_SENT_DATE FROM INVOICES WHERE ID = ?"), {FirstInvoice + 1});
        switch (c.Change) {
        case TChange::SentElsewhere:
            EXPECT_EQ(second.value(0).toInt(), ysSent);
            // Compared as a whole, so that anything this run added to the other mailer's log would
            // show.
            EXPECT_EQ(QString::fromUtf8(second.value(1).toByteArray()), QStringLiteral("250 sent by ws2"));
            EXPECT_FALSE(invoiceSent.isNull());
            break;
        case TChange::BeingSentElsewhere:
            EXPECT_EQ(second.value(0).toInt(), ysSending);
            EXPECT_TRUE(invoiceSent.isNull());
            // The other mailer must still hold the claim, or it could not record its own mail
            // afterwards.
            EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT SPARAM1 FROM yrva WHERE ID = ?"), {ids[1]}),
                      QStringLiteral("ws2.1"));
            break;
        case TChange::EmptyElsewhere:
            EXPECT_EQ(second.value(0).toInt(), ysFailed);
            EXPECT_TRUE(second.value(1).isNull() || second.value(1).toByteArray().isEmpty());
            EXPECT_TRUE(invoiceSent.isNull());
            break;
        case TChange::JobReplaced:
            EXPECT_TRUE(second.isEmpty());
            EXPECT_TRUE(invoiceSent.isNull());
            // The new job waits whole for its own run.
            for (const TRowState& row : Rows())
                EXPECT_EQ(row.Status, ysPending);
            break;
        }
        if (c.Change != TChange::JobReplaced) {
            EXPECT_EQ(Rows()[2].Status, ysSent);
        }
    }
}

TEST_P(YrvaEngineTest, TheJobIsReadFromTheFirstSettingsRowAndListsEveryMailRow)
{
    // No server listens for this test; the job is read and not run, so the port is just a number
    // to find again.
    Queue(2525, 0, 0);
    // A second settings row with another address. If it were read in place of the first, Address
    // would be "other".
    Db().Execute(QStringLiteral("INSERT INTO yrva (STATUS, LOG) VALUES (999, ?)"),
                 {QByteArray("[SMTP]\r\nADDRESS=other\r\n")});
    Db().Execute(QStringLiteral("UPDATE yrva SET STATUS = 2 WHERE INVOICEID = ?"), {FirstInvoice + 1});
    const TYrvaJob job = ReadYrvaJob(Db());
    ASSERT_TRUE(job.HasSettings);
    EXPECT_EQ(job.Config.Address, QStringLiteral("localhost"));
    EXPECT_EQ(job.Config.Port, 2525);
    EXPECT_EQ(job.Config.BodyFileName, QStringLiteral("emailfooter.rtf"));
    // The two settings rows are not mail rows, and the row already sent is listed with its status
    // instead of being left out.
    ASSERT_EQ(job.Rows.size(), 3u);
    EXPECT_EQ(job.Rows[1].Status, ysSent);
    // Removes both settings rows and leaves the mail rows, so the job must report that it has no
    // settings even though there are rows to send.
    Db().Execute(QStringLiteral("DELETE FROM yrva WHERE STATUS = 999"));
    EXPECT_FALSE(ReadYrvaJob(Db()).HasSettings);
}

// Runs each of the YrvaEngineTest tests twice, once on each database engine, so a change to the
// SQL or to the claim handling has to hold on both.
INSTANTIATE_TEST_SUITE_P(Engines, YrvaEngineTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
