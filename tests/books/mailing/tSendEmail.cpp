// One invoice by e-mail: the questions, the result kinds and scores, the hints, the log's lines and
// information block, the message's refusals, the sends and the server scan against scripted servers
// on 127.0.0.1, and the sent stamp on both engines.

#include "documents/sales/uInvoiceMailing.h"
#include "mailing/uSendEmail.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uMailMessage.h"
#include "platform/net/uSmtp.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/mailing/tScriptedSmtp.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The score is kept in Param1. Tests that only need an address and a port leave priority, score
// and SPType at their defaults.
TSmtpServerRow SendEmailServer(int autoId, quint16 port, int priority = 9999, int score = 0, int spType = 0)
{
    TSmtpServerRow row;
    row.AutoID = autoId;
    row.Description = QStringLiteral("S%1").arg(autoId);
    row.Address = QStringLiteral("127.0.0.1");
    row.Port = port;
    row.Priority = priority;
    row.Param1 = score;
    row.SPType = spType;
    return row;
}

// A mail that BuildOneEmail accepts, with one To, one Bcc and a body of white space only. Tests
// change one field of it, so a refusal can be traced to that field.
TOneEmail SendEmailMail()
{
    TOneEmail mail;
    mail.SenderName = QStringLiteral("Kala AS");
    mail.SenderAddress = QStringLiteral("arved@kala.ee");
    mail.To = QStringLiteral("Mets OÜ <mets@example.ee>");
    mail.Bcc = QStringLiteral("koopia@kala.ee");
    mail.Subject = QStringLiteral("Kala AS Arve nr 1001");
    mail.Body = QStringLiteral(" \r\n\t ");
    mail.AttachmentName = QStringLiteral("Kala_AS_Arve_nr_1001.pdf");
    mail.Pdf = QByteArray("%PDF-1.4 test");
    mail.Version = QStringLiteral("1.0");
    return mail;
}

// Sets no login and no TLS mode. The timeouts of three seconds let a stuck conversation fail the
// test instead of holding it up.
TSmtpSettings SendEmailPlain(quint16 port)
{
    TSmtpSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = port;
    s.ConnectTimeoutMs = 3000;
    s.ReadTimeoutMs = 3000;
    return s;
}

} // namespace

TEST(SendEmailRules, QuestionsBeforeSending)
{
    const TDateTime today = EncodeDate(2014, 5, 20);
    // Fourteen days either way pass without a question and fifteen ask about the date. A Sent of 0
    // means not sent yet. The last case meets both conditions, and the date question wins.
    struct Case {
        TDateTime Doc, Sent;
        TSendQuestion Asked;
    } cases[] = {
        {today - 14, 0, TSendQuestion::None},           {today + 14, 0, TSendQuestion::None},
        {today - 15, 0, TSendQuestion::Date},           {today + 15, 0, TSendQuestion::Date},
        {today, today - 1, TSendQuestion::AlreadySent}, {today - 15, today - 1, TSendQuestion::Date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Doc - today);
        EXPECT_EQ(SendEmailQuestion(c.Doc, c.Sent, today), c.Asked);
    }
}

TEST(SendEmailRules, ResultKindsScansAndScores)
{
    // A success adds one to the score up to 10, a failure takes one off down to 0. In mode 10 a
    // failure with a server failure code gives kind 0 and asks for a scan, as 554 does; other
    // failures, such as 535, give kind 3 without one. The failure in mode 11 gives kind 2 and no
    // scan, although its code is the same 554.
    struct Case {
        int Mode;
        bool Ok;
        int Code, Score;
        int Kind;
        bool Scan;
        int NewScore;
    } cases[] = {
        {10, true, 250, 5, 1, false, 6},  {10, true, 250, 10, 1, false, 10}, {11, true, 250, 0, 1, false, 1},
        {10, false, 535, 5, 3, false, 4}, {10, false, 554, 5, 0, true, 4},   {10, false, 0, 0, 3, false, 0},
        {11, false, 554, 3, 2, false, 2}, {10, false, 10061, 1, 0, true, 0}, {10, false, 451, 2, 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << " " << c.Code);
        const TSendDecision d = DecideAfterSend(c.Mode, c.Ok, c.Code, c.Score);
        EXPECT_EQ(d.Kind, c.Kind);
        EXPECT_EQ(d.Scan, c.Scan);
        EXPECT_EQ(d.Score, c.NewScore);
    }
    // The list goes by exact codes, not by ranges: 450 belongs to it but 451 does not, 550 and 554
    // do but 552 does not. The numbers above 10000 are socket errors, not SMTP replies.
    for (int code : {450, 504, 550, 554, 10038, 10060, 10061, 11001})
        EXPECT_TRUE(IsServerFailureCode(code)) << code;
    for (int code : {0, 1, 451, 530, 535, 552, 10013})
        EXPECT_FALSE(IsServerFailureCode(code)) << code;
    // The hints divide the codes more finely than IsServerFailureCode does: 550, 554 and 11001 are
    // all server failures, yet each has its own text. A code without a hint gives an empty string.
    EXPECT_EQ(SendResultHint(2), QStringLiteral("Please check outgoing server settings."));
    EXPECT_EQ(SendResultHint(550), QStringLiteral("Please check the recipient and sender address."));
    EXPECT_EQ(SendResultHint(554), QStringLiteral("Relaying denied using selected server."));
    EXPECT_EQ(SendResultHint(535), QStringLiteral("Please check your username and password."));
    EXPECT_EQ(SendResultHint(11001), QStringLiteral("Cannot connect to the server."));
    EXPECT_EQ(SendResultHint(552), QString());
}

TEST(SendEmailRules, LogLinesBodyAndInformationBlock)
{
    const QDateTime at(QDate(2014, 5, 20), QTime(9, 5, 7));
    // CR and LF each become one space, hence the two spaces between a and b, and an entry stays on
    // one line of the log. An empty text gives an empty line without even the time.
    EXPECT_EQ(SendEmailLogLine(QStringLiteral("a\r\nb"), at), QStringLiteral("[20.05.2014 09:05:07] a  b"));
    EXPECT_EQ(SendEmailLogLine(QString(), at), QString());
    // A body of white space only is replaced by a dash; any other body keeps its outer spaces.
    EXPECT_EQ(EmailBodyText(QStringLiteral(" \t\r\n")), QStringLiteral("-"));
    EXPECT_EQ(EmailBodyText(QStringLiteral(" x ")), QStringLiteral(" x "));

    // No password is marked as present here, so the block must say NO for it while the user name
    // gets YES.
    TEmailInfo info;
    info.To = {QStringLiteral("a@x.ee"), QStringLiteral("b@x.ee")};
    info.AttachmentSize = 2100;
    info.Host = QStringLiteral("smtp.x.ee");
    info.Port = 587;
    info.NeedsAuth = true;
    info.HasUser = true;
    info.Security = 2;
    const QStringList block = EmailInfoBlock(info);
    EXPECT_EQ(block.front(), QStringLiteral("--- e-mail information ---"));
    EXPECT_TRUE(block.contains(QStringLiteral("Recipients: a@x.ee, b@x.ee")));
    EXPECT_TRUE(block.contains(QStringLiteral("Attached file size: 2100 bytes (2 Kb)")));
    EXPECT_TRUE(block.contains(QStringLiteral("SMTP auth username present: YES")));
    EXPECT_TRUE(block.contains(QStringLiteral("SMTP password present: NO")));
    EXPECT_TRUE(block.contains(QStringLiteral("SMTP security: TLS if available")));
    // The closing mark is the last entry but one, as one more entry follows it in the list.
    EXPECT_EQ(block.at(block.size() - 2), QStringLiteral("--- eof e-mail information ---"));
    // HasUser is still true, so the NO comes from NeedsAuth alone.
    info.NeedsAuth = false;
    EXPECT_TRUE(EmailInfoBlock(info).contains(QStringLiteral("SMTP auth: NO")));
}

TEST(SendEmailRules, TheTlsModeAppliesWithOrWithoutLogin)
{
    // Security alone decides the TLS mode, 3 for implicit TLS and 1 for required STARTTLS, while
    // NeedsAuth decides the login. A server without a login must still get its encrypted
    // connection.
    TSmtpServerRow row = SendEmailServer(1, 465);
    row.Security = 3;
    row.NeedsAuth = 0;
    TSmtpSettings s = SmtpSettingsOfServer(row, QString());
    EXPECT_EQ(s.TlsMode, TSmtpTlsMode::Implicit);
    EXPECT_EQ(s.AuthMode, TSmtpAuthMode::None);
    EXPECT_TRUE(s.VerifyCertificate);
    row.NeedsAuth = 1;
    row.Security = 1;
    row.Username = QStringLiteral("mari");
    s = SmtpSettingsOfServer(row, QString());
    EXPECT_EQ(s.TlsMode, TSmtpTlsMode::StartTlsRequired);
    EXPECT_EQ(s.AuthMode, TSmtpAuthMode::Automatic);
    EXPECT_EQ(s.User, QStringLiteral("mari"));
}

TEST(SendEmailRules, AMessageWithAnUnsafeAddressOrAnUnreadableFileIsRefused)
{
    TOneEmail mail = SendEmailMail();
    // The unchanged mail must build first, or the refusals below would prove nothing.
    const TMailMessage m = BuildOneEmail(mail);
    EXPECT_EQ(m.Body, QStringLiteral("-"));
    ASSERT_EQ(m.Bcc.size(), 1);
    EXPECT_TRUE(m.Cc.isEmpty());
    EXPECT_EQ(m.Attachments.size(), 1);
    // A line break inside an address could start a new header in the message, so it is refused
    // rather than cut out. Text that is no address, and an empty recipient, are refused as well.
    for (const char* to : {"a@x.ee\r\nBcc: spy@evil.ee", "a@x.ee\nb@x.ee", "not an address", ""}) {
        mail = SendEmailMail();
        mail.To = QLatin1String(to);
        EXPECT_THROW(BuildOneEmail(mail), EInOutError) << to;
    }
    // Each attempt starts from a fresh mail, so the fault of the one before cannot cause the
    // exception. Bcc is checked like To, although it is not written into the message.
    mail = SendEmailMail();
    mail.Bcc = QStringLiteral("x@y.ee\r\nSubject: other");
    EXPECT_THROW(BuildOneEmail(mail), EInOutError);
    mail = SendEmailMail();
    // A file that cannot be read stops the build, so the mail does not go out without it.
    mail.FilePaths << QStringLiteral("/nonexistent/file.txt");
    EXPECT_THROW(BuildOneEmail(mail), EInOutError);
}

TEST(SendEmailSmtp, SendsAndReportsTheServersCode)
{
    {
        TScriptedSmtp server;
        const TSendOutcome sent = SendOneEmail(SendEmailPlain(server.Port()), BuildOneEmail(SendEmailMail()));
        EXPECT_TRUE(sent.Ok);
        // The code is that of the reply to the message itself, not the 221 that answers QUIT.
        EXPECT_EQ(sent.Code, 250);
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(server.Messages().size(), 1);
        const QByteArray message = server.Messages().front();
        EXPECT_TRUE(message.contains("X-Mailer: Vrenk Zolbek (1.0)"));
        EXPECT_FALSE(message.contains("koopia@kala.ee")); // the copy travels as Bcc
        QStringList rcpt;
        for (const QByteArray& c : server.Commands())
            if (c.startsWith("RCPT"))
                rcpt << QString::fromLatin1(c);
        // One RCPT for To and one for Bcc: the hidden copy is named to the server only in the
        // conversation.
        EXPECT_EQ(rcpt.size(), 2);
    }
    // Each case refuses one step of the conversation, and the outcome must carry the three digits
    // of that reply. DATAEND refuses after the whole text has been received, which must count as a
    // failure too.
    struct Case {
        const char* Verb;
        const char* Reply;
        int Code;
    } cases[] = {{"RCPT", "554 5.7.1 Relay access denied", 554},
                 {"MAIL", "550 5.1.0 Sender rejected", 550},
                 {"DATAEND", "451 4.3.0 Try again later", 451}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Verb);
        TScriptedSmtp server({{QByteArray(c.Verb), QByteArray(c.Reply)}});
        const TSendOutcome failed =
            SendOneEmail(SendEmailPlain(server.Port()), BuildOneEmail(SendEmailMail()));
        EXPECT_FALSE(failed.Ok);
        EXPECT_EQ(failed.Code, c.Code);
    }
    {
        // A login refused: 535.
        TScriptedSmtp server({{"AUTH", "535 5.7.8 Authentication failed"}});
        TSmtpSettings s = SendEmailPlain(server.Port());
        // The scripted EHLO reply offers PLAIN and LOGIN, so the automatic mode has a method to
        // choose.
        s.AuthMode = TSmtpAuthMode::Automatic;
        s.User = QStringLiteral("mari");
        s.Password = QStringLiteral("vale");
        const TSendOutcome failed = SendOneEmail(s, BuildOneEmail(SendEmailMail()));
        EXPECT_FALSE(failed.Ok);
        EXPECT_EQ(failed.Code, 535);
        // The refused login must end the attempt before DATA, so the server has recorded no
        // message.
        EXPECT_TRUE(server.Messages().isEmpty());
    }
    // The inner block starts a server just to learn a port; its destructor closes the socket, so
    // the connection below is refused.
    quint16 closed = 0;
    {
        TScriptedSmtp gone;
        closed = gone.Port();
    }
    const TSendOutcome refused = SendOneEmail(SendEmailPlain(closed), BuildOneEmail(SendEmailMail()));
    EXPECT_FALSE(refused.Ok);
    // A refused connection is reported as 10061, which DecideAfterSend answers with a scan in mode
    // 10.
    EXPECT_EQ(refused.Code, 10061);
    EXPECT_TRUE(IsServerFailureCode(refused.Code));
}

TEST(SendEmailSmtp, ScanOrderAndTheScanFindsAServerThatTakesTheRecipient)
{
    // The arguments after the port are priority, score and SPType. Server 4 has the best priority
    // and the best score, so its absence from both orders can only come from its SPType. By
    // priority the others run 10, 20, 30, which is 2, 3, 1; by score, without server 1, they run
    // 7, 2, which is 3, 2.
    const std::vector<TSmtpServerRow> rows{SendEmailServer(1, 1, 30, 9), SendEmailServer(2, 2, 10, 2),
                                           SendEmailServer(3, 3, 20, 7), SendEmailServer(4, 4, 5, 10, 2)};
    const auto ids = [](const std::vector<TSmtpServerRow>& order) {
        std::vector<int> out;
        for (const TSmtpServerRow& r : order)
            out.push_back(r.AutoID);
        return out;
    };
    // None remembered: by Priority; after a failure of 1: best score first, 1 left out; SPType 2 never.
    EXPECT_EQ(ids(SendScanServers(rows, 0)), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(ids(SendScanServers(rows, 1)), (std::vector<int>{3, 2}));

    TScriptedSmtp relayDenied({{"RCPT", "554 5.7.1 Relay access denied"}});
    TScriptedSmtp accepting;
    // Server 1 counts as the one that just failed and is left out. Server 2 comes next with score
    // 8 and shares the refusing port, and server 3 with score 1 is tried last.
    std::vector<TSmtpServerRow> servers{SendEmailServer(1, relayDenied.Port(), 1, 9),
                                        SendEmailServer(2, relayDenied.Port(), 2, 8),
                                        SendEmailServer(3, accepting.Port(), 3, 1)};
    TSmtpScanSettings scan;
    scan.From = QStringLiteral("arved@kala.ee");
    scan.To = QStringLiteral("mets@example.ee");
    scan.ConnectTimeoutMs = 3000;
    scan.ReadTimeoutMs = 3000;
    QStringList lines;
    const int found = ScanSmtpServers(SendScanServers(servers, 1), scan, {},
                                      [&lines](const QString& line) { lines << line; });
    // The result is the AutoID of the server found, not its place in the scanned list, which would
    // be 1.
    EXPECT_EQ(found, 3);
    // An ASSERT, because the two lines are read by index below.
    ASSERT_EQ(lines.size(), 2); // server 2 refused, then 3
    EXPECT_TRUE(lines[0].contains(QStringLiteral("554"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" 250 OK "))) << lines[1].toStdString();
    // A list of SPType 2 servers only finds nothing.
    for (TSmtpServerRow& r : servers)
        r.SPType = 2;
    EXPECT_EQ(ScanSmtpServers(SendScanServers(servers, 0), scan, {}, {}), -1);
}

TEST(SendEmailRules, ScoresAreStoredInTheListWhenTheyChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(SmtpServerListFileName));
    std::vector<TSmtpServerRow> rows{SendEmailServer(1, 25, 1, 5), SendEmailServer(2, 25, 2, 0)};
    WriteSmtpServerList(path, rows);
    // The new score is limited to 0 to 10 before it is compared with the stored one. So -1 for
    // server 2 becomes the 0 it already has and reports no change, and 15 for server 1 is stored
    // as 10.
    EXPECT_TRUE(StoreServerScore(path, rows, 1, 4));
    EXPECT_FALSE(StoreServerScore(path, rows, 2, -1)); // clamped to 0: unchanged
    EXPECT_FALSE(StoreServerScore(path, rows, 9, 3));  // no such server
    // Read back from the file, to show that the score was written there and not just in memory.
    EXPECT_EQ(ReadSmtpServerList(path).front().Param1, 4);
    EXPECT_TRUE(StoreServerScore(path, rows, 1, 15));
    EXPECT_EQ(ReadSmtpServerList(path).front().Param1, 10);
}

namespace {

class SendEmailStampTest : public EngineCompanyTest {
protected:
    // The insert leaves EMAIL_SENT_DATE out, so the invoice starts without a stamp.
    int StoreInvoice()
    {
        Db().Execute(QStringLiteral(
            "insert into INVOICES (BILLNR, DOCDATE, TOTALSUM) values ('1', '2014-05-06', 10)"));
        return int(Db().LastInsertId());
    }
    // Besides the stamp it reads two columns that the stamp must not touch, so one comparison
    // covers both.
    QStringList Row(int id)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("SELECT BILLNR, TOTALSUM, EMAIL_SENT_DATE FROM INVOICES WHERE ID = %1").arg(id));
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, SendEmailStampTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(SendEmailStampTest, TheStampWritesTheSentDateOnly)
{
    const int id = StoreInvoice();
    const QStringList before = Row(id);
    // The first write is made to fail: the stamp must throw and leave the row as it was. The count
    // goes back to 0 before the writes below, which have to succeed.
    TDatabase::FailNthWriteForTests(1);
    EXPECT_THROW(StampEmailSent(Db(), id, QDateTime(QDate(2014, 5, 20), QTime(10, 15))), EEngineError);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Row(id), before);

    // Another workstation changes the invoice meanwhile: its change stays beside the stamp.
    TDatabase other;
    // A second connection raises the sum from 10 to 12 behind the first one's back. A stamp that
    // wrote back the whole row from older values would bring the 10 back, so it has to update its
    // own column alone.
    company->Connect(other);
    other.Execute(QStringLiteral("UPDATE INVOICES SET TOTALSUM = 12 WHERE ID = ?"), {id});
    StampEmailSent(Db(), id, QDateTime(QDate(2014, 5, 20), QTime(10, 15)));
    other.Close();
    EXPECT_NEAR(
        Db().ExecuteScalar(QStringLiteral("SELECT TOTALSUM FROM INVOICES WHERE ID = ?"), {id}).toDouble(), 12,
        1e-9);
    // Dates are counted in days, so the tolerance of 1e-6 is a little under a tenth of a second.
    EXPECT_NEAR(InvoiceEmailSentDate(Db(), id), EncodeDate(2014, 5, 20) + EncodeTime(10, 15, 0, 0), 1e-6);
    // An id without an invoice must raise an error, as an update that meets no row would otherwise
    // pass for a stamp.
    EXPECT_THROW(StampEmailSent(Db(), id + 1000, QDateTime::currentDateTime()), EDatabaseError);
}
