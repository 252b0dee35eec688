#pragma once
// A company on either engine with a mailing job queued the way Zolbek queues it (three invoices
// with PDFs), a test SMTP server, and the mailer's settings and hooks pointed at them: no pause,
// a fixed clock, short time-outs and the test certificate trusted.

#include "documents/sales/uInvoiceMailing.h"
#include "mailer/uYrvaCompany.h"
#include "mailer/uYrvaSend.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uCryptText.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uRtfText.h"
#include "tests/support/tServerCompany.h"
#include "tests/platform/net/tMimeReader.h"
#include "tests/support/tSmtpTestServer.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The company's folder (a server company's body folder) and how the mailer names it.
class TYrvaTestCompany {
public:
    explicit TYrvaTestCompany(TCompanyEngine engine)
    {
        if (engine == TCompanyEngine::Server) {
            FServer = std::make_unique<TServerCompany>();
            FPrivate = FServer->Folder().Path();
            const TServerLogin& login = FServer->Login();
            FArgument = YrvaServerArgument(login.Host, login.Port, login.Database);
            QDir().mkpath(FPrivate + QStringLiteral("data/") + login.Database);
        } else {
            FFile = std::make_unique<TTempCompany>();
            FPrivate = FKeys.path() + QLatin1Char('/');
            FArgument = FFile->Folder();
        }
        FCompany = YrvaCompanyOfArgument(FArgument, FPrivate);
    }
    TDatabase& Db() { return FServer ? FServer->Db() : FFile->Db(); }
    const TYrvaCompany& Company() const { return FCompany; }
    const QString& Argument() const { return FArgument; }
    // The private folder that holds the installation's key (and a server's account).
    const QString& PrivateFolder() const { return FPrivate; }

private:
    QTemporaryDir FKeys;
    std::unique_ptr<TTempCompany> FFile;
    std::unique_ptr<TServerCompany> FServer;
    QString FPrivate;
    QString FArgument;
    TYrvaCompany FCompany;
};

// A mail server that takes a LOGIN under the test certificate, over implicit TLS or after STARTTLS
// when it offers it (or plain with neither).
inline TSmtpServerOptions YrvaTlsServer(const TTestCertificate& certificate, bool implicitTls,
                                        bool offerStartTls)
{
    TSmtpServerOptions options;
    options.ImplicitTls = implicitTls;
    options.OfferStartTls = offerStartTls;
    options.AuthMechanisms = {QStringLiteral("LOGIN")};
    options.Certificate = &certificate;
    return options;
}

inline QByteArray YrvaTestPdf(int n)
{
    QByteArray pdf = "%PDF-1.4\n";
    for (int i = 0; i < 300; ++i)
        pdf += char((i * 37 + n) % 256); // every byte value, so a transfer encoding fault shows
    return pdf + "\n%%EOF\n";
}

class YrvaEngineTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    static constexpr int FirstInvoice = 501;

    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TYrvaTestCompany>(GetParam());
        for (int i = 0; i < 3; ++i)
            Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, BILLNR) VALUES (?, ?)"),
                         {FirstInvoice + i, QString::number(1001 + i)});
        Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME = 'unique-id'"));
        Db().Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('unique-id', 'CO77')"));
        clock = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 345);
    }
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    // Queues the invoices (three, or `count`, each of its own invoice) as Zolbek does, for a server with
    // these settings.
    void Queue(int port, int needsAuth, int security, const QString& password = QStringLiteral("secret"),
               int count = 3)
    {
        for (int i = 3; i < count; ++i)
            if (Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INVOICES WHERE ID = ?"),
                                   {FirstInvoice + i})
                    .toInt() == 0)
                Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, BILLNR) VALUES (?, ?)"),
                             {FirstInvoice + i, QString::number(1001 + i)});
        TMailingJob job;
        job.Server.ID = 1;
        job.Server.Address = QStringLiteral("localhost");
        job.Server.Port = port;
        job.Server.NeedsAuth = needsAuth;
        job.Server.Security = security;
        job.Server.Username = QStringLiteral("user");
        job.Server.Passwd = CryptText(QStringLiteral("E"), password, company->PrivateFolder());
        job.CompanyName = QStringLiteral("Books Ltd");
        job.SenderAddress = QStringLiteral("books@firma.ee");
        job.Version = QStringLiteral("2014.88");
        job.DataPath = company->Argument();
        std::vector<TQueuedInvoice> mails;
        for (int i = 0; i < count; ++i) {
            TQueuedInvoice mail;
            mail.InvoiceId = FirstInvoice + i;
            mail.RcptName = QStringLiteral("Customer %1").arg(i + 1);
            mail.RcptAddress = QStringLiteral("c%1@client.ee").arg(i + 1);
            mail.Subject = QStringLiteral("Books Ltd Invoice No. %1").arg(1001 + i);
            mail.AttachmentName = InvoiceMailAttachmentName(mail.Subject);
            mail.Pdf = YrvaTestPdf(i % 3);
            mails.push_back(mail);
        }
        ASSERT_EQ(QueueInvoiceMails(Db(), QStringLiteral("ws1"), job, mails, true), TQueueOutcome::Written);
    }

    // A plain job of three mails whose invoices are not marked sent yet; answers the rows' IDs.
    std::vector<int> QueueUnsent(int port)
    {
        Queue(port, 0, 0);
        Db().Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = NULL"));
        return MailRowIds();
    }

    // The claims of the rows being sent as they stand `seconds` later by the database's clock (a
    // sender that died leaves its claim to age).
    void AgeClaims(int seconds)
    {
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT ID, SPARAM2 FROM yrva WHERE STATUS = 3"))) {
            QDateTime claimed =
                QDateTime::fromString(row.value(1).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            ASSERT_TRUE(claimed.isValid()) << row.value(1).toString().toStdString();
            Db().Execute(QStringLiteral("UPDATE yrva SET SPARAM2 = ? WHERE ID = ?"),
                         {claimed.addSecs(-seconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                          row.value(0)});
        }
    }

    // A second workstation's connection to the company.
    void ConnectOther(TDatabase& other)
    {
        if (GetParam() == TCompanyEngine::Server)
            other.OpenServer(company->Company().Login);
        else
            other.OpenCompanyFolder(company->Company().Folder);
    }

    // How many times each Message-ID arrived at the server.
    static QMap<QByteArray, int> Arrived(const TSmtpTestServer& server)
    {
        QMap<QByteArray, int> arrived;
        for (const QByteArray& message : server.Messages())
            ++arrived[ParseMime(message).Headers.value("message-id")];
        return arrived;
    }
    // Each of `mails` mails arrived, once.
    static void ExpectEachArrivedOnce(const TSmtpTestServer& server, int mails)
    {
        const QMap<QByteArray, int> arrived = Arrived(server);
        EXPECT_EQ(arrived.size(), mails);
        for (auto it = arrived.cbegin(); it != arrived.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }

    std::vector<int> MailRowIds()
    {
        std::vector<int> ids;
        for (const TYrvaRow& row : ReadYrvaJob(Db()).Rows)
            ids.push_back(row.Id);
        return ids;
    }

    // The mailer's settings for the queued job, as its window makes them.
    TYrvaSendSettings Settings(const TTestCertificate* certificate = nullptr)
    {
        const TYrvaJob job = ReadYrvaJob(Db());
        TYrvaSendSettings s;
        s.Config = job.Config;
        s.Password = CryptText(QStringLiteral("D"), job.Config.Password, company->PrivateFolder());
        s.Body = YrvaMailBody(company->Company().Folder, job.Config.BodyFileName);
        s.Delay = 2;
        s.MessageKey = QStringLiteral("K77");
        s.ConnectTimeoutMs = 2000;
        s.ReadTimeoutMs = 1500;
        if (certificate)
            s.CaFile = certificate->CertFile();
        return s;
    }

    TYrvaSendHooks Hooks()
    {
        TYrvaSendHooks h;
        h.Sleep = [this](int ms) { slices << ms; };
        h.Now = [this] { return clock; };
        return h;
    }

    // The hooks, with `change` made once at the first mail's "sent" moment: the server has taken the
    // mail and the sender is about to record it.
    TYrvaSendHooks HooksChangingAtSent(std::function<void()> change)
    {
        TYrvaSendHooks h = Hooks();
        h.Checkpoint = [done = false, change = std::move(change)](const char* point) mutable {
            if (!done && QLatin1String(point) == QLatin1String("sent")) {
                done = true;
                change();
            }
        };
        return h;
    }

    // Runs the job on a connection of the mailer's own.
    int Run(const TYrvaSendSettings& settings, const TYrvaSendHooks& hooks, QString* databaseError = nullptr)
    {
        TYrvaConnection connection;
        connection.Open(company->Company());
        TYrvaSender sender(connection.Db(), settings, hooks);
        const int code = sender.Run(MailRowIds());
        if (databaseError)
            *databaseError = sender.DatabaseError();
        return code;
    }

    struct TRowState {
        int Status = 0;
        bool SentDate = false;
        QString Log;
        QString InvoiceSent; // EMAIL_SENT_DATE as stored, empty when not set
    };
    std::vector<TRowState> Rows()
    {
        std::vector<TRowState> rows;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("SELECT y.STATUS, y.SENTDATE, y.LOG, i.EMAIL_SENT_DATE FROM yrva y "
                                "LEFT JOIN INVOICES i ON i.ID = y.INVOICEID WHERE y.STATUS <> 999 "
                                "ORDER BY y.ID")))
            rows.push_back({r.value(0).toInt(), !r.value(1).isNull(),
                            QString::fromUtf8(r.value(2).toByteArray()),
                            r.value(3).isNull() ? QString() : r.value(3).toString()});
        return rows;
    }

    std::unique_ptr<TYrvaTestCompany> company;
    TDateTime clock = 0;
    QList<int> slices;
};
