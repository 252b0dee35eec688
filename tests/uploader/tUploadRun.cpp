// The upload protocol against an HTTPS signing service and store on 127.0.0.1: what goes up, what
// leaves the queue, the retries, and every refusal that keeps an entry queued and sends nothing.
#include "tests/uploader/tRuvikFixture.h"

#include <QFileInfo>
#include <QTimeZone>

namespace {

// Returns the query parameters by name and leaves the values percent-encoded, so the tests can
// compare the exact text the uploader sent. A name that occurs twice keeps its last value.
QMap<QString, QString> RuvikQuery(const QByteArray& path)
{
    QMap<QString, QString> values;
    for (const QByteArray& pair : path.mid(path.indexOf('?') + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        values[QString::fromLatin1(pair.left(eq))] = QString::fromLatin1(pair.mid(eq + 1));
    }
    return values;
}

} // namespace

// Each entry that is uploaded costs four requests: sign and PUT for the archive, then sign and PUT
// for its info file. Two of the four entries go, which makes the eight requests expected below.
// The run reports no failure, so neither a missing archive nor an expired entry counts as one.
TEST_F(RuvikTest, QueueOfMissingExpiredDueAndFreshArchivesUploadsTheTwoDue)
{
    Queue(QStringLiteral("Missing"), 1, false);
    const QString expired = Queue(QStringLiteral("Old 29"), 29);
    // The age limit includes its last day: an entry queued exactly 28 days before the test clock
    // is still sent, one of 29 days is not.
    const QString due = Queue(QStringLiteral("Old 28"), 28);
    const QString fresh = Queue(QStringLiteral("Fresh"), 0.25);
    EXPECT_FALSE(Run()) << Logged().toStdString();

    const QList<THttpTestRequest> requests = store->Requests();
    ASSERT_EQ(requests.size(), 8) << Logged().toStdString();
    // The expected Date header comes from the test clock, so the comparison does not depend on
    // when the test runs.
    const QString date = Rfc822DateText(DateTimeToQDateTime(clock));
    int i = 0;
    // The requests must come in queue order, the older entry first; the index i runs on across
    // both archives.
    for (const QString& archive : {due, fresh}) {
        const QFileInfo info(archive);
        const QString infoPath =
            info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".info");
        const QByteArray infoBytes = "[General]\nBackupFile=" + info.fileName().toUtf8() + "\n";
        // A TDateTime counts days, so 0.25 is six hours. The stamp sent is the time the entry was
        // queued, not the time of the upload.
        const TDateTime queued = archive == due ? clock - 28 : clock - 0.25;
        const QString stamp = FormatDateTime(QLatin1String(UploadQueueTimeFormat), queued);
        // The archive goes before its info file.
        for (const bool isInfo : {false, true}) {
            SCOPED_TRACE((archive + (isInfo ? " info" : "")).toStdString());
            const THttpTestRequest& sign = requests[i++];
            const THttpTestRequest& put = requests[i++];
            EXPECT_EQ(sign.Method, "GET");
            const QMap<QString, QString> q = RuvikQuery(sign.Path);
            const QString name = isInfo ? info.completeBaseName() + QStringLiteral(".info") : info.fileName();
            // The folder is encoded as UTF-8 bytes, the slash between folder and file stays plain,
            // and a space becomes %20. The file names here hold no other character that needs
            // encoding, so replacing the spaces is enough.
            EXPECT_EQ(q.value("key"), QStringLiteral("Mets%20O%C3%9C/") + QString(name).replace(' ', "%20"));
            // Unlike the key, the content type has its slash encoded.
            EXPECT_EQ(q.value("content_type"), isInfo ? "text%2Fplain" : "application%2Fzip");
            EXPECT_EQ(q.value("program"), "vrenkzolbek");
            EXPECT_EQ(q.value("country"), "ee");
            // The same stamp is signed here and sent again below as the x-amz-meta-datetime
            // header; the two have to agree.
            EXPECT_EQ(q.value("meta_datetime"), stamp);
            EXPECT_EQ(put.Method, "PUT");
            EXPECT_TRUE(put.Path.startsWith("/store/Mets%20O%C3%9C/")) << put.Path.toStdString();
            EXPECT_EQ(put.Body, isInfo ? infoBytes : RuvikReadFile(archive));
            EXPECT_EQ(put.Headers.value("content-type"), isInfo ? "text/plain" : "application/zip");
            EXPECT_EQ(put.Headers.value("date"), date.toUtf8());
            EXPECT_EQ(put.Headers.value("x-amz-meta-datetime"), stamp.toUtf8());
            EXPECT_EQ(put.Headers.value("content-length").toLongLong(), put.Body.size());
        }
        EXPECT_FALSE(QFile::exists(infoPath)) << "an uploaded entry's info file is deleted";
        EXPECT_TRUE(QFile::exists(archive)) << "the archive stays for the rotation";
    }
    EXPECT_TRUE(FileLines().isEmpty()) << FileLines().join('\n').toStdString();
    // The expired entry leaves the queue; nothing of it is sent or deleted.
    EXPECT_TRUE(QFile::exists(expired));
    // Only a successful upload deletes an info file, so the one of the expired entry is still
    // there.
    EXPECT_TRUE(QFile::exists(backup + QStringLiteral("Old 29.info")));
    EXPECT_TRUE(Logged().contains(QStringLiteral("Missing.zip - File not found!")));
    EXPECT_TRUE(Logged().contains(
        QStringLiteral("Old 29.zip - File expired! Added into queue more than 28 days ago (")));
    EXPECT_TRUE(Logged().contains(QStringLiteral("(Uploaded OK, removed from queue)")));
}

TEST_F(RuvikTest, AnAnswerWithoutTheDigestKeepsTheEntry)
{
    // Far more answers lack the digest than one run can ask for, so a second attempt would show up
    // as a second PUT.
    store->NoDigestPuts = 100;
    Queue(QStringLiteral("Firma"), 0);
    const QStringList before = FileLines();
    EXPECT_TRUE(Run());
    // A single PUT also shows that a missing digest is not retried, unlike the server errors in
    // the next tests.
    EXPECT_EQ(store->Puts().size(), 1) << "no info upload after an unverified archive";
    EXPECT_EQ(FileLines(), before);
    EXPECT_TRUE(QFile::exists(backup + QStringLiteral("Firma.info")));
}

TEST_F(RuvikTest, TwoServerErrorsThenSuccessRetryAfterTwoAndFourSeconds)
{
    store->PutFailures = 2;
    Queue(QStringLiteral("Firma"), 0);
    EXPECT_FALSE(Run()) << Logged().toStdString();
    EXPECT_EQ(store->Puts().size(), 4); // three for the archive, one for its info
    ASSERT_GE(sleeps.size(), 2);
    // The pause grows by two seconds with each failed attempt. Only the first two pauses are
    // compared; the run may add others later.
    EXPECT_EQ(sleeps.mid(0, 2), (QList<int>{2000, 4000}));
    EXPECT_TRUE(statuses.contains(QStringLiteral("LBL_STATUS_WAITING_RESPONSE")));
    EXPECT_TRUE(FileLines().isEmpty());
}

TEST_F(RuvikTest, FivePutFailuresKeepTheEntryAndReportTheRunFailed)
{
    store->PutFailures = 5;
    Queue(QStringLiteral("Firma"), 0);
    EXPECT_TRUE(Run());
    // Five attempts are the limit for one file. The info file is not tried after that, or there
    // would be a sixth PUT.
    EXPECT_EQ(store->Puts().size(), 5);
    // Pauses lie only between attempts: five attempts give four pauses, 20 seconds in all, and
    // none follows the last failure.
    EXPECT_EQ(sleeps, (QList<int>{2000, 4000, 6000, 8000}));
    EXPECT_EQ(FileLines().size(), 1);
}

// A run whose last request succeeded still reports the failure of an earlier entry.
TEST_F(RuvikTest, AnyFailureOfTheRunIsReported)
{
    // Only the first PUT is answered without a digest, so First fails while the archive and info
    // file of Second go through.
    store->NoDigestPuts = 1;
    Queue(QStringLiteral("First"), 0);
    Queue(QStringLiteral("Second"), 0);
    EXPECT_TRUE(Run());
    // This flag follows the latest request, which is why the result of Run has to be kept apart
    // from it.
    EXPECT_FALSE(networkError) << "the last request went through";
    ASSERT_EQ(FileLines().size(), 1);
    EXPECT_TRUE(FileLines().value(0).contains(QStringLiteral("First.zip")));
}

// Each refusal: nothing reaches the store, the entry stays queued, the run counts as failed.
TEST_F(RuvikTest, UnsafeOrMissingSignedAddressesUploadNothing)
{
    // Its file takes the place of the CA file in the last case, so the certificate of the test
    // server no longer verifies. It is declared outside the table because that case refers to it
    // when the loop runs.
    TTestCertificate stranger;
    struct TCase {
        const char* name;
        std::function<void()> arrange;
        // A part of the log text that tells this refusal from the others, so a case cannot pass by
        // failing for another reason.
        const char* logged;
    };
    const std::vector<TCase> cases = {
        {"no upload_uri",
         [this] { store->SignAnswer = [](const QByteArray&) { return QByteArray("<x>none</x>"); }; },
         "WARNING: Signing server returned incorrect signed URL"},
        {"empty upload_uri",
         [this] {
             store->SignAnswer = [](const QByteArray&) { return QByteArray("<upload_uri></upload_uri>"); };
         },
         "WARNING: Signing server returned incorrect signed URL"},
        {"signed over http",
         [this] {
             // The port is that of the running store, so the scheme is what this case gets wrong.
             store->SignAnswer = [this](const QByteArray&) {
                 return "<upload_uri>http://localhost:" + QByteArray::number(store->Port()) +
                        "/store/x</upload_uri>";
             };
         },
         "not an https address of an allowed host"},
        {"signed for another host",
         [this] {
             // This address leads to the same machine and port as localhost, but hosts are
             // compared by name, so it is refused.
             store->SignAnswer = [this](const QByteArray&) {
                 return "<upload_uri>https://127.0.0.1:" + QByteArray::number(store->Port()) +
                        "/store/x</upload_uri>";
             };
         },
         "not an https address of an allowed host"},
        {"untrusted certificate", [&] { settings.CaFile = stranger.CertFile(); }, "certificate"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The certificate case changes the settings; the copy is put back at the end of each round
        // so that no case affects the next.
        const TRuvikSettings kept = settings;
        store->SignAnswer = nullptr;
        c.arrange();
        // A refused entry stays queued, so the file from the round before must go or the next run
        // would find two entries.
        QFile::remove(QueueFile());
        // Without this, a message from an earlier case could satisfy the check of the log below.
        log.clear();
        Queue(QStringLiteral("Firma"), 0);
        const QStringList before = FileLines();
        EXPECT_TRUE(Run());
        // The list of PUTs is not reset between the rounds, so this covers the earlier cases as
        // well.
        EXPECT_TRUE(store->Puts().isEmpty());
        EXPECT_EQ(FileLines(), before);
        EXPECT_TRUE(QFile::exists(backup + QStringLiteral("Firma.info")));
        EXPECT_TRUE(Logged().contains(QLatin1String(c.logged))) << Logged().toStdString();
        settings = kept;
    }
}

TEST_F(RuvikTest, NoAddressForTheEntrysEndpointKeepsItAndAnUnknownNumberDropsIt)
{
    const QString archive = Queue(QStringLiteral("Firma"), 0);
    // Three lines name the same archive and differ in their endpoint. The one written by Queue is
    // uploaded, 0 is a known endpoint without an address, and 7 is no endpoint at all.
    QueueLine(QStringLiteral("Mets"), archive, clock, QStringLiteral("0"));
    QueueLine(QStringLiteral("Mets"), archive, clock, QStringLiteral("7"));
    EXPECT_TRUE(Run());
    const QStringList left = FileLines();
    // An entry that only lacks an address waits for a later run, while an unknown number leaves
    // the queue.
    ASSERT_EQ(left.size(), 1) << left.join('\n').toStdString();
    EXPECT_TRUE(left[0].endsWith(QStringLiteral("|EE|0")));
    EXPECT_TRUE(Logged().contains(QStringLiteral("No upload address for endpoint 0")));
    EXPECT_TRUE(Logged().contains(QStringLiteral("Unknown endpoint number")));
}

// Queue lines are outside input: only a regular "*.zip" directly in the backup folder is read and
// sent, and only its own ".info" is ever deleted.
TEST_F(RuvikTest, PathsOutsideTheBackupFolderUploadAndDeleteNothing)
{
    QTemporaryDir elsewhere;
    const QString outsideZip = elsewhere.filePath(QStringLiteral("secret.zip"));
    RuvikWriteFile(outsideZip, "outside");
    RuvikWriteFile(elsewhere.filePath(QStringLiteral("secret.info")), "outside info");
    // The name and folder of this link are acceptable, so only a check for links can refuse it.
    ASSERT_TRUE(QFile::link(outsideZip, backup + QStringLiteral("link.zip")));
    // With this link, sub/secret.zip looks like a path below the backup folder but leads to the
    // file elsewhere.
    ASSERT_TRUE(QFile::link(elsewhere.path(), backup + QStringLiteral("sub")));
    RuvikWriteFile(backup + QStringLiteral("plain.txt"), "not a zip");
    // A safe archive whose ".info" is a link elsewhere: the archive goes, the link's target neither
    // goes nor is deleted.
    const QString safe = backup + QStringLiteral("Safe.zip");
    RuvikWriteFile(safe, RuvikArchiveBytes(1));
    ASSERT_TRUE(
        QFile::link(elsewhere.filePath(QStringLiteral("secret.info")), backup + QStringLiteral("Safe.info")));

    // Seven lines to refuse: an absolute path outside, a relative one, one that climbs out with
    // "..", a link, a file in a linked folder, a wrong suffix and an empty path. The count of log
    // messages at the end must match this list.
    for (const QString& path :
         {QStringLiteral("/etc/passwd"), QStringLiteral("../x.zip"), backup + QStringLiteral("../x.zip"),
          backup + QStringLiteral("link.zip"), backup + QStringLiteral("sub/secret.zip"),
          backup + QStringLiteral("plain.txt"), QString()})
        QueueLine(QStringLiteral("Mets"), path, clock);
    QueueLine(QStringLiteral("Mets"), safe, clock);
    // The run counts as failed although the queue ends up empty.
    EXPECT_TRUE(Run());
    const QList<THttpTestRequest> puts = store->Puts();
    // The one PUT is the archive Safe.zip; a second would mean that the linked info file had been
    // followed.
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].Body, RuvikArchiveBytes(1));
    // Refused paths are dropped from the queue, unlike entries whose upload failed.
    EXPECT_TRUE(FileLines().isEmpty()) << FileLines().join('\n').toStdString();
    for (const QString& kept : {outsideZip, elsewhere.filePath(QStringLiteral("secret.info")),
                                backup + QStringLiteral("plain.txt"), QStringLiteral("/etc/passwd")})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    // QFile::exists follows a link to its target, so the links themselves are checked with
    // isSymLink.
    EXPECT_TRUE(QFileInfo(backup + QStringLiteral("link.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo(backup + QStringLiteral("Safe.info")).isSymLink());
    EXPECT_EQ(Logged().count(QStringLiteral("NOT uploaded, removed from queue")), 7)
        << Logged().toStdString();
}

TEST(RuvikProtocol, SigningKeyEncoding)
{
    // Letters outside ASCII become their UTF-8 bytes, so õ gives %C3%B5. The underscore is encoded
    // too, while the slash, the apostrophe and the characters of the fourth row pass unchanged.
    const struct {
        const char* key;
        const char* encoded;
    } cases[] = {
        {"Põhja Mööbel O'Brien & Co #1/x_y.zip",
         "P%C3%B5hja%20M%C3%B6%C3%B6bel%20O'Brien%20%26%20Co%20%231/x%5Fy.zip"},
        {"a+b=c?d/e.zip", "a%2Bb%3Dc%3Fd/e.zip"},
        {"\"%<>[\\]^`{|}~", "%22%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {"!$'()*,-.:;@/Az09", "!$'()*,-.:;@/Az09"},
        {"tab\there\x7f", "tab%09here%7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeSigningKey(QString::fromUtf8(c.key)), QLatin1String(c.encoded)) << c.key;
    // The folder and file name are joined by a slash into the key. The "&x=1" in the program's
    // name must come out encoded, or it would add a parameter of its own, and the country is sent
    // in lower case.
    EXPECT_EQ(SigningRequestUrl(QStringLiteral("https://sign.example/s"), QStringLiteral("Mets"),
                                QStringLiteral("a.zip"), QStringLiteral("application/zip"),
                                QStringLiteral("vrenkzolbek&x=1"), QStringLiteral("EE"),
                                QStringLiteral("20240610120000")),
              QStringLiteral("https://sign.example/s?key=Mets/a.zip&content_type=application%2Fzip"
                             "&program=vrenkzolbek%26x%3D1&country=ee&meta_datetime=20240610120000"));
}

TEST(RuvikProtocol, SignedAddressDateAndChecksum)
{
    // Text before the tag is skipped and the first complete pair wins.
    EXPECT_EQ(
        ExtractSignedUrl("junk <upload_uri>https://a/b</upload_uri> <upload_uri>https://c</upload_uri>"),
        "https://a/b");
    // The closing tag has to follow the opening one; otherwise the result is empty.
    EXPECT_EQ(ExtractSignedUrl("</upload_uri><upload_uri>https://a"), "");
    const QStringList hosts = {QStringLiteral("store.example")};
    // Host names match without regard to case, and the path and query play no part.
    EXPECT_TRUE(SignedUrlAllowed(QStringLiteral("https://STORE.example/k?x=1"), hosts));
    EXPECT_FALSE(SignedUrlAllowed(QStringLiteral("http://store.example/k"), hosts));
    // The whole host must match, not just its beginning.
    EXPECT_FALSE(SignedUrlAllowed(QStringLiteral("https://store.example.evil/k"), hosts));
    // The part before the @ is a user name; the host here is "other".
    EXPECT_FALSE(SignedUrlAllowed(QStringLiteral("https://evil@other/k"), hosts));
    EXPECT_FALSE(SignedUrlAllowed(QStringLiteral("file:///etc/passwd"), hosts));

    // The offset is given in seconds: 10800 becomes +0300. The day of the month has no leading
    // zero.
    const QDateTime summer(QDate(2024, 5, 4), QTime(17, 45, 2), QTimeZone(3 * 3600));
    EXPECT_EQ(Rfc822DateText(summer), "Sat, 4 May 2024 17:45:02 +0300");
    // Minus 12600 seconds is three and a half hours west, written -0330; the sign applies to hours
    // and minutes together.
    const QDateTime west(QDate(2024, 12, 31), QTime(9, 5, 0), QTimeZone(-(3 * 3600 + 1800)));
    EXPECT_EQ(Rfc822DateText(west), "Tue, 31 Dec 2024 09:05:00 -0330");

    const THttpHeaders headers = {{"Server", "x"}, {"ETag", "\"0cc175b9c0f1b6a831c399e269772661\""}};
    // The ETag value carries quotes and lower-case digits, and neither may prevent the match.
    EXPECT_TRUE(ResponseHasChecksum(headers, QStringLiteral("0CC175B9C0F1B6A831C399E269772661")));
    EXPECT_FALSE(ResponseHasChecksum(headers, QStringLiteral("900150983cd24fb0d6963f7d28e17f72")));
    // An empty checksum must not pass: an empty string is contained in any text, so a plain search
    // would find it.
    EXPECT_FALSE(ResponseHasChecksum(headers, QString()));

    // The caller decides what fits; here eight characters stand in for a measured width.
    const auto fits = [](const QString& t) { return t.size() <= 8; };
    EXPECT_EQ(ElideFileText(QStringLiteral("short"), fits), "short");
    EXPECT_EQ(ElideFileText(QStringLiteral("12345678"), fits), "12345678");
    // Nine characters are too long, so the text is cut until it fits with its ending: four
    // characters and " ..." make exactly eight.
    EXPECT_EQ(ElideFileText(QStringLiteral("123456789"), fits), "1234 ...");
}
