// The mailing queue and its list on both engines (the n-th write failing, a second workstation's job),
// the job's settings text as a golden file, the server list and its ini import, and the server scan
// against scripted SMTP servers on 127.0.0.1.

#include "documents/sales/uInvoiceMailing.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ---- A scripted SMTP server on 127.0.0.1 ----

// Greets, answers 250 to everything but RCPT TO, which gets RcptReply; a silent server accepts the
// connection and never says a word.
class TMailingSmtpStub {
public:
    // Port 0 makes the kernel pick a free port, so several stubs can run side by side in one test;
    // callers learn the choice from Port().
    explicit TMailingSmtpStub(QByteArray rcptReply, bool silent = false)
        : FRcptReply(std::move(rcptReply)), FSilent(silent)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        const int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(FListen, 4);
        // len goes in as the buffer size and comes back as the size written. Until this call addr
        // still holds port 0, so the real port has to be read back here.
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        // Started last, because Run polls FListen at once: the socket must already be listening
        // and the port known.
        FThread = std::thread([this] { Run(); });
    }
    // The flag comes first, or join would wait forever on the loops that test it. The socket is
    // closed after the join, so the thread never polls a descriptor that is gone or has been
    // reused.
    ~TMailingSmtpStub()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    int Port() const { return FPort; }
    // Counts accepted connections. It is atomic because the test reads it while the server thread
    // is still running.
    int Connections() const { return FConnections; }

private:
    // Serves one client at a time. The 50 ms poll keeps the thread from blocking in accept, so a
    // stop is noticed within about that time even when nobody connects.
    void Run()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Counted before the greeting goes out, so a client that has read any reply is already
            // in the count.
            ++FConnections;
            if (!FSilent)
                Serve(fd);
            else
                while (!FStop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::close(fd);
        }
    }
    // The ! is there because a plain cast to void does not silence the unused-result warning that
    // some C libraries put on write.
    void Say(int fd, const QByteArray& line) { (void)!::write(fd, line.constData(), size_t(line.size())); }
    // Plays one SMTP session until QUIT, a closed connection or the stop. The server has to speak
    // first: a client sends nothing before the 220 greeting.
    void Serve(int fd)
    {
        Say(fd, "220 stub ready\r\n");
        // TCP does not keep line boundaries. Bytes are collected here, so a command split over two
        // reads waits for its end, and two commands in one read are answered one after the other.
        QByteArray buffer;
        while (!FStop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char chunk[512];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // 0 means that the client has hung up, below 0 that the read failed; either way the
            // session is over and Run closes fd.
            if (n <= 0)
                return;
            buffer.append(chunk, n);
            qsizetype end;
            while ((end = buffer.indexOf("\r\n")) >= 0) {
                const QByteArray line = buffer.left(end).toUpper();
                // Takes the line and its two end characters off the front, so the loop goes on
                // with the next whole line and leaves an unfinished one in the buffer.
                buffer.remove(0, end + 2);
                // A reply of several lines has a hyphen after the code on all but the last one.
                // The client therefore reads on after "250-stub" and stops at "250 OK".
                if (line.startsWith("EHLO"))
                    Say(fd, "250-stub\r\n250 OK\r\n");
                else if (line.startsWith("RCPT"))
                    Say(fd, FRcptReply + "\r\n");
                else if (line.startsWith("QUIT")) {
                    Say(fd, "221 bye\r\n");
                    return;
                } else
                    Say(fd, "250 OK\r\n");
            }
        }
    }

    // Without a line end; Serve adds it.
    QByteArray FRcptReply;
    bool FSilent;
    int FListen = -1;
    int FPort = 0;
    // Set by the destructor and read by the server thread, hence atomic.
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::thread FThread;
};

// ID is ten times AutoID, so a result that mixes up the two shows at once: server 1 has ID 10. The
// score goes into Param1.
TSmtpServerRow MailingServer(int autoId, int port, int score, int spType = 0)
{
    TSmtpServerRow row;
    row.AutoID = autoId;
    row.ID = autoId * 10;
    row.Description = QStringLiteral("Server %1").arg(autoId);
    row.Address = QStringLiteral("127.0.0.1");
    row.Port = port;
    row.Param1 = score;
    row.SPType = spType;
    return row;
}

// The silent stub costs a scan the whole read timeout, so 700 ms keeps the test short while
// leaving ample time for the stubs that do answer on the loopback.
TSmtpScanSettings MailingScanSettings()
{
    TSmtpScanSettings s;
    s.From = s.To = QLatin1String(SmtpProbeAddress);
    s.ConnectTimeoutMs = 2000;
    s.ReadTimeoutMs = 700;
    return s;
}

// The rows are given out of score order, so the order of the report lines proves the sorting. With
// kind 2 left out, scores 9, 7 and 5 mean servers 4, 2 and 1.
TEST(InvoiceMailingScan, ProbesBestScoreFirstPassesOver550AndTimesOutASilentServer)
{
    TMailingSmtpStub refusing("550 no such user"), accepting("250 OK"), silent("250 OK", true),
        neverAsked("250 OK");
    // Scores: the silent server first (9), the refusing one (7), then the accepting one (5); the kind-2
    // server has the best score and is never probed.
    const std::vector<TSmtpServerRow> rows{
        MailingServer(1, accepting.Port(), 5), MailingServer(2, refusing.Port(), 7),
        MailingServer(3, neverAsked.Port(), 10, 2), MailingServer(4, silent.Port(), 9)};
    QStringList lines;
    // The empty third argument is the stop check, the last one receives the report, one line for
    // each server probed. The result 1 is the AutoID of the accepting server: its ID is 10 and its
    // index in rows is 0.
    const int found = ScanSmtpServers(rows, MailingScanSettings(), {}, [&](const QString& l) { lines << l; });
    EXPECT_EQ(found, 1);
    // An ASSERT, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    // The silent server heads the report although it has no reply to show: a timeout is reported
    // and the scan goes on.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("127.0.0.1:%1   ").arg(silent.Port())));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("550 no such user"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" 250 OK "))) << lines[2].toStdString();
    EXPECT_EQ(neverAsked.Connections(), 0);
}

// The three calls reach -1 by different ways: a refusal, no server left after kind 2 is dropped,
// and a stop before the first probe. The empty last argument shows that a scan can run without a
// report.
TEST(InvoiceMailingScan, NoServerAcceptsOrAllAreKindTwo)
{
    TMailingSmtpStub refusing("550 no");
    EXPECT_EQ(ScanSmtpServers({MailingServer(1, refusing.Port(), 0)}, MailingScanSettings(), {}, {}), -1);
    EXPECT_EQ(ScanSmtpServers({MailingServer(1, refusing.Port(), 0, 2)}, MailingScanSettings(), {}, {}), -1);
    // Told to stop: nothing more is probed.
    EXPECT_EQ(ScanSmtpServers({MailingServer(1, refusing.Port(), 0)}, MailingScanSettings(),
                              [] { return true; }, {}),
              -1);
    // One connection over all three calls: the first one's. The kind-2 row and the stopped scan
    // never touched the network.
    EXPECT_EQ(refusing.Connections(), 1);
}

// Sorts without connecting, so the ports 1 to 3 are mere fillers.
TEST(InvoiceMailingScan, OrderOfEqualScoresFollowsPriority)
{
    std::vector<TSmtpServerRow> rows{MailingServer(1, 1, 3), MailingServer(2, 2, 3), MailingServer(3, 3, 4)};
    // Servers 1 and 2 tie on score 3 and the lower Priority goes first, 10 before 20. The input
    // has them the other way round, so a sort that just kept ties in place would fail.
    rows[0].Priority = 20;
    rows[1].Priority = 10;
    const auto order = SmtpScanOrder(rows);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].AutoID, 3);
    EXPECT_EQ(order[1].AutoID, 2);
    EXPECT_EQ(order[2].AutoID, 1);
}

// ---- The server list ----

TEST(InvoiceMailingServers, IniImportSkipsSettingsSectionAndKeepsDefaults)
{
    // Removed with all its files when the test ends.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("SMTPServers.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Mail A sets all the keys, Mail B leaves most of them out to show the defaults. The first
    // section must not become a server.
    f.write("[_settings_]\r\nVersion=3\r\n\r\n[Mail A]\r\nID=7\r\nDesc=Mail A\r\nAddress=smtp.a.test\r\n"
            "Port=587\r\nAuth=1\r\nSPType=2\r\nSecurity=1\r\nPriority=5\r\nUsername=x\r\nPassword=y\r\n"
            "[Mail B]\r\nAddress=smtp.b.test\r\nAuth=2"); // no line end after the last line
    // Closing flushes the buffered text; the import opens the file by its name and would otherwise
    // miss it.
    f.close();
    const auto rows = ReadSmtpServerIni(ini);
    ASSERT_EQ(rows.size(), 2u);
    // AutoID is numbered from 1 over the imported sections, and the skipped settings section does
    // not use up a number. ID comes from the file.
    EXPECT_EQ(rows[0].AutoID, 1);
    EXPECT_EQ(rows[0].ID, 7);
    EXPECT_EQ(rows[0].Address, QStringLiteral("smtp.a.test"));
    EXPECT_EQ(rows[0].Port, 587);
    EXPECT_EQ(rows[0].NeedsAuth, 1);
    EXPECT_EQ(rows[0].SPType, 2);
    EXPECT_EQ(rows[0].Security, 1);
    EXPECT_EQ(rows[0].Priority, 5);
    // The section does hold a user name and a password, but the import leaves both fields empty.
    EXPECT_TRUE(rows[0].Username.isEmpty());
    EXPECT_TRUE(rows[0].Passwd.isEmpty());
    EXPECT_EQ(rows[1].AutoID, 2);
    // No Port gives 25 and no Priority gives 9999, which sorts behind lower values on equal
    // scores. Auth=2 is read as 0, where Auth=1 above gave 1.
    EXPECT_EQ(rows[1].Port, 25);
    EXPECT_EQ(rows[1].NeedsAuth, 0);
    EXPECT_EQ(rows[1].Priority, 9999);
    // A missing ini file is an empty import, whereas a missing list file throws, as the end of
    // this test shows.
    EXPECT_TRUE(ReadSmtpServerIni(dir.filePath(QStringLiteral("missing.ini"))).empty());

    // The list file keeps every field and AutoID; only its owner may read it.
    const QString list = dir.filePath(QLatin1String(SmtpServerListFileName));
    // Passwd and Param1 are filled in by hand, since the imported rows have nothing there that
    // could prove the round trip.
    std::vector<TSmtpServerRow> written = rows;
    written[1].Passwd = QStringLiteral("a1b2c3");
    written[1].Param1 = 6;
    WriteSmtpServerList(list, written);
    EXPECT_EQ(QFile::permissions(list) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const auto read = ReadSmtpServerList(list);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].Passwd, QStringLiteral("a1b2c3"));
    EXPECT_EQ(read[1].Param1, 6);
    EXPECT_EQ(read[0].Description, QStringLiteral("Mail A"));
    // The search goes by AutoID: 2 is Mail B. 3 is past the last one and 0 belongs to no row, and
    // both give a null pointer that callers have to check.
    EXPECT_EQ(FindSmtpServer(read, 2)->Address, QStringLiteral("smtp.b.test"));
    EXPECT_EQ(FindSmtpServer(read, 3), nullptr);
    EXPECT_EQ(FindSmtpServer(read, 0), nullptr);

    QFile broken(dir.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Cut off in the middle of an array. Text that cannot be parsed throws the same exception as a
    // missing file and is not taken for an empty list.
    broken.write("[1,2");
    broken.close();
    EXPECT_THROW(ReadSmtpServerList(broken.fileName()), EInOutError);
    EXPECT_THROW(ReadSmtpServerList(dir.filePath(QStringLiteral("none.json"))), EInOutError);
}

// ---- Texts ----

TMailingJob MailingJob()
{
    // All values are fixed, the creation time included, because the settings text made from them
    // is compared with the golden file. Changing any value that gets into the text means changing
    // that file too.
    TMailingJob job;
    job.Server = MailingServer(3, 587, 4);
    // Replaces the 30 that MailingServer derived from AutoID 3.
    job.Server.ID = 12;
    job.Server.Description = QStringLiteral("Office");
    job.Server.Address = QStringLiteral("smtp.office.test");
    job.Server.NeedsAuth = 1;
    job.Server.Username = QStringLiteral("kala");
    job.Server.Passwd = QStringLiteral("9f00aa17e2"); // as stored, never the password itself
    job.Server.Security = 2;
    job.CompanyName = QStringLiteral("Kala AS");
    job.SenderAddress = QStringLiteral("arved@kala.test");
    job.Bcc = QStringLiteral("copy@kala.test");
    job.Version = QStringLiteral("2014.088");
    job.MainWindowHandle = 4711;
    job.CreationTime = QStringLiteral("10.05.2014 12:30:00");
    job.DataPath = QStringLiteral("/data/Kala");
    return job;
}

TEST(InvoiceMailingTexts, JobSettingsTextIsTheGoldenFile)
{
    // The variable must name the root of the source tree. Unset, it gives an empty text, the path
    // then starts at /tests and the ASSERT on opening stops the test.
    QFile golden(qEnvironmentVariable("ZOLBEK_SOURCE_DIR") +
                 QStringLiteral("/tests/books/sales/mailing/jobsettings.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Compared byte by byte in UTF-8. The file is opened without text mode, so its line ends count
    // as well.
    EXPECT_EQ(MailingJobSettingsText(MailingJob()).toUtf8(), golden.readAll());
}

TEST(InvoiceMailingTexts, SubjectAndAttachmentName)
{
    const QString subject =
        InvoiceMailSubject(QStringLiteral("Kala AS"), QStringLiteral("Arve nr."), QStringLiteral("A-17"));
    EXPECT_EQ(subject, QStringLiteral("Kala AS Arve nr. A-17"));
    // Spaces become underscores and the full stop is dropped: "nr. A" turns into "nr_A".
    EXPECT_EQ(InvoiceMailAttachmentName(subject), QStringLiteral("Kala_AS_Arve_nr_A-17.pdf"));
    // Accented letters lose their accent. The colon, the space and the quote give one underscore
    // apiece, which makes the three in a row; runs are not merged.
    EXPECT_EQ(InvoiceMailAttachmentName(QStringLiteral("Õun: \"Ö\"")), QStringLiteral("Oun___O_.pdf"));
    // At most 250 characters: equal to the limit and one past it.
    const QString name248 = QString(246, QLatin1Char('x'));
    // 246 characters, a space, "N", a space and "1" make exactly 250. With "12" it would be 251,
    // and the last character is cut.
    EXPECT_EQ(InvoiceMailSubject(name248, QStringLiteral("N"), QStringLiteral("1")).size(), 250);
    EXPECT_EQ(InvoiceMailSubject(name248, QStringLiteral("N"), QStringLiteral("12")).size(), 250);
}

// Whole and part days below 1 count as not sent, exactly 1 is a mark of its own (-1), and anything
// above it is a real sending time (1).
TEST(InvoiceMailingTexts, SentMark)
{
    EXPECT_EQ(EmailSentMark(0), 0);
    EXPECT_EQ(EmailSentMark(0.999), 0);
    EXPECT_EQ(EmailSentMark(1), -1);
    EXPECT_EQ(EmailSentMark(1.001), 1);
    EXPECT_EQ(EmailSentMark(41769.5), 1);
}

// ---- The list and the queue, on both engines ----

class InvoiceMailingQueueTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the inserts below would run with no company open.
        if (IsSkipped() || HasFatalFailure())
            return;
        withMail = Customer("Mets OU", "mets@mets.test");
        // Two ways of having no address, blanks here and NULL on the next line; the list has to
        // leave out both.
        const int noMail = Customer("Puu OU", "  ");
        const int nullMail = Customer("Oks OU", nullptr);
        // A-1 and A-2 lie on the first and the last day of May, so they prove that both ends of
        // the period belong to it. A-2 is also the one invoice with a contract.
        first = Invoice("A-1", "2014-05-01", withMail, {}, 0);
        second = Invoice("A-2", "2014-05-31", withMail, {}, 3);
        Invoice("A-3", "2014-05-15", withMail, "2014-05-20 10:00:00", 0); // sent
        Invoice("A-4", "2014-05-10", noMail, {}, 0);
        Invoice("A-5", "2014-05-11", nullMail, {}, 0);
        Invoice("A-6", "2014-04-30", withMail, {}, 0); // the day before
        Invoice("A-7", "2014-06-01", withMail, {}, 0); // the day after
    }
    // A null mail is stored as SQL NULL, which is not the same as a blank text.
    int Customer(const char* name, const char* mail)
    {
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (Company, Email, RELATIONTYPE) VALUES (?, ?, 0)"),
                     {QLatin1String(name), mail ? QVariant(QLatin1String(mail)) : QVariant()});
        return int(Db().LastInsertId());
    }
    // For sent, {} is a null pointer and is stored as NULL, that is, not sent. Contract 0 is
    // stored as NULL too.
    int Invoice(const char* nr, const char* date, int partner, const char* sent, int contract)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                           "ISDELETED, EMAIL_SENT_DATE, CONTRACTID) VALUES (?, ?, ?, ?, 10, 0, ?, ?)"),
            {QLatin1String(nr), QLatin1String(date), QLatin1String(date), partner,
             sent ? QVariant(QLatin1String(sent)) : QVariant(), contract ? QVariant(contract) : QVariant()});
        return int(Db().LastInsertId());
    }
    static QStringList Numbers(const std::vector<TInvoiceMailingRow>& rows)
    {
        QStringList out;
        for (const auto& r : rows)
            out << r.BillNr;
        return out;
    }
    // The invoices alternate, so the third mail is for the first invoice again. Subjects count
    // from 1 but the contents from 0: the mail ending in A-2 carries "%PDF-1.4 1".
    std::vector<TQueuedInvoice> Mails(int count)
    {
        std::vector<TQueuedInvoice> mails;
        for (int i = 0; i < count; ++i)
            mails.push_back({i % 2 ? second : first, QStringLiteral("Mets OU"),
                             QStringLiteral("mets@mets.test"),
                             QStringLiteral("Kala AS Invoice No. A-%1").arg(i + 1),
                             QStringLiteral("Kala_AS_Invoice_No_A-%1.pdf").arg(i + 1),
                             QByteArray("%PDF-1.4 ") + QByteArray::number(i)});
        return mails;
    }
    // A picture of the queue in the order of insertion, for comparing before and after. NULL
    // columns come out as empty texts; the log and the attachment are left out and are checked on
    // their own.
    QList<QStringList> Queue(TDatabase& db)
    {
        QList<QStringList> rows;
        for (const QVariantList& r :
             db.ExecuteRows(QStringLiteral("SELECT SESSIONID, STATUS, INVOICEID, SUBJECT, ATTACHMENTNAME, "
                                           "RCPTADDRESS FROM yrva ORDER BY ID")))
            rows << QStringList{r[0].toString(), r[1].toString(), r[2].toString(),
                                r[3].toString(), r[4].toString(), r[5].toString()};
        return rows;
    }
    int withMail = 0, first = 0, second = 0;
};

TEST_P(InvoiceMailingQueueTest, TheListLeavesOutCustomersWithoutMailAndSentInvoices)
{
    TInvoiceMailingFilter filter;
    filter.From = EncodeDate(2014, 5, 1);
    filter.To = EncodeDate(2014, 5, 31);
    // Latest date first: 31 May, then 1 May. A-3 is missing because it was sent, A-4 and A-5
    // because they have no address, A-6 and A-7 because of their dates.
    EXPECT_EQ(Numbers(ReadInvoiceMailingList(Db(), filter)), (QStringList{"A-2", "A-1"}));
    filter.ContractsOnly = true;
    EXPECT_EQ(Numbers(ReadInvoiceMailingList(Db(), filter)), QStringList{"A-2"});
    filter.ContractsOnly = false;
    filter.Email = false; // printing lists every invoice of the period
    EXPECT_EQ(Numbers(ReadInvoiceMailingList(Db(), filter)),
              (QStringList{"A-2", "A-3", "A-5", "A-4", "A-1"}));
    const auto rows = ReadInvoiceMailingList(Db(), filter);
    EXPECT_EQ(rows[0].Email, QStringLiteral("mets@mets.test"));
    EXPECT_EQ(rows[0].Customer, QStringLiteral("Mets OU"));
    EXPECT_DOUBLE_EQ(rows[0].TotalSum, 10);
}

TEST_P(InvoiceMailingQueueTest, AJobReplacesTheLastOneWithItsSettingsRowAndOneRowPerInvoice)
{
    ASSERT_EQ(QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(3), false),
              TQueueOutcome::Written);
    // The same job again from the same session: its own waiting rows are replaced without asking.
    // If they stayed, the queue would hold 8 rows and not 4.
    ASSERT_EQ(QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(3), false),
              TQueueOutcome::Written);
    const auto queue = Queue(Db());
    ASSERT_EQ(queue.size(), 4);
    // The settings row has status 999 and is written ahead of the mails; it belongs to no invoice,
    // so its other columns are empty.
    EXPECT_EQ(queue[0], (QStringList{"77", "999", "", "", "", ""}));
    EXPECT_EQ(queue[1], (QStringList{"77", "1", QString::number(first), "Kala AS Invoice No. A-1",
                                     "Kala_AS_Invoice_No_A-1.pdf", "mets@mets.test"}));
    EXPECT_EQ(queue[3][2], QString::number(first));
    EXPECT_EQ(
        QString::fromUtf8(
            Db().ExecuteScalar(QStringLiteral("SELECT LOG FROM yrva WHERE STATUS = 999")).toByteArray()),
        MailingJobSettingsText(MailingJob()));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT ATTACHMENT FROM yrva WHERE SUBJECT LIKE '%A-2'"))
                  .toByteArray(),
              QByteArray("%PDF-1.4 1"));
}

// Makes the first write fail, then the second and so on, until a run gets through. After each
// failure the queue must equal the picture taken before, which holds only if the delete and the
// inserts share one transaction.
TEST_P(InvoiceMailingQueueTest, AFailingWriteLeavesTheLastJobAsItWas)
{
    ASSERT_EQ(QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(1), false),
              TQueueOutcome::Written);
    const auto before = Queue(Db());
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        TDatabase::FailNthWriteForTests(n);
        try {
            QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(3), false);
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(Queue(Db()), before);
            continue;
        }
        // The switch is static and outlives this test, so it is turned off before anything else
        // writes.
        TDatabase::FailNthWriteForTests(0);
        // The loop gets here on the first n that the job survives, so n - 1 different points of
        // failure have been tried.
        EXPECT_GE(n, 5); // the delete, the settings row and three invoices
        EXPECT_EQ(Queue(Db()).size(), 4);
        break;
    }
}

TEST_P(InvoiceMailingQueueTest, AnotherWorkstationsUnsentJobIsNotDeletedUnlessAllowed)
{
    // A second connection to the same company plays workstation 88, while Db() is workstation 77.
    TDatabase other;
    company->Connect(other);
    ASSERT_EQ(QueueInvoiceMails(other, QStringLiteral("88"), MailingJob(), Mails(2), false),
              TQueueOutcome::Written);
    const auto theirs = Queue(Db());
    // Two mails and not three rows: the settings row does not count as unsent. A session's own
    // mails are not foreign to it, hence the 0 below.
    EXPECT_EQ(ForeignUnsentMails(Db(), QStringLiteral("77")), 2);
    EXPECT_EQ(ForeignUnsentMails(Db(), QStringLiteral("88")), 0);
    EXPECT_EQ(QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(1), false),
              TQueueOutcome::ForeignJob);
    // The refusal comes before the delete, so nothing of their job is touched.
    EXPECT_EQ(Queue(Db()), theirs);
    // Sent by their mailer: the finished job goes without a question.
    other.Execute(QStringLiteral("UPDATE yrva SET STATUS = 2 WHERE STATUS = 1"));
    EXPECT_EQ(QueueInvoiceMails(Db(), QStringLiteral("77"), MailingJob(), Mails(1), false),
              TQueueOutcome::Written);
    // One settings row and one mail. The finished rows of session 88 went with the replacement,
    // though nobody allowed it, since none of them was waiting.
    EXPECT_EQ(Queue(Db()).size(), 2);
    // Allowed: the other workstation replaces this one's waiting job.
    ASSERT_EQ(QueueInvoiceMails(other, QStringLiteral("88"), MailingJob(), Mails(2), false),
              TQueueOutcome::ForeignJob);
    // The same call as before, now with the last argument true, which lets it delete the unsent
    // mail of session 77.
    ASSERT_EQ(QueueInvoiceMails(other, QStringLiteral("88"), MailingJob(), Mails(2), true),
              TQueueOutcome::Written);
    const auto now = Queue(Db());
    ASSERT_EQ(now.size(), 3);
    for (const QStringList& row : now)
        EXPECT_EQ(row[0], QStringLiteral("88"));
}

TEST_P(InvoiceMailingQueueTest, SentDateOfAnInvoice)
{
    EXPECT_EQ(InvoiceEmailSentDate(Db(), first), 0);
    Db().Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = '2014-05-20 10:30:00' WHERE ID = ?"),
                 {first});
    // 10:30 is 10.5 / 24 of a day. The tolerance of 1e-6 day is below a tenth of a second, so a
    // lost minute or second would show.
    EXPECT_NEAR(InvoiceEmailSentDate(Db(), first), EncodeDate(2014, 5, 20) + 10.5 / 24, 1e-6);
    // An unknown invoice gives 0 like an unsent one, so callers cannot tell the two apart.
    EXPECT_EQ(InvoiceEmailSentDate(Db(), 999999), 0);
}

// Runs each TEST_P of the class on the file engine and again on the server engine.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceMailingQueueTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
