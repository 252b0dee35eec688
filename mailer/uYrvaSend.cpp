#include "mailer/uYrvaSend.h"

#include "platform/db/uDatabase.h"
#include "platform/net/uMailMessage.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uRtfText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>

namespace {

QStringList YrvaReplyLines(const TSmtpClient& smtp)
{
    return smtp.LastReply().Lines;
}

QByteArray YrvaLogBytes(const QStringList& log)
{
    return log.join(QStringLiteral("\r\n")).toUtf8();
}

// The invoice's sent mark keeps the minute only.
QDateTime YrvaMinute(TDateTime now)
{
    QDateTime time = DateTimeToQDateTime(now);
    time.setTime(QTime(time.time().hour(), time.time().minute()));
    return time;
}

// A time of the database's clock as stored in a claim.
QDateTime YrvaClockTime(const QString& text)
{
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss"}) {
        QDateTime time = QDateTime::fromString(text.trimmed(), QLatin1String(format));
        if (time.isValid()) {
            time.setTimeSpec(Qt::UTC);
            return time;
        }
    }
    return {};
}

} // namespace

TYrvaJob ReadYrvaJob(TDatabase& db)
{
    TYrvaJob job;
    const auto settings =
        db.ExecuteRows(QStringLiteral("SELECT LOG FROM yrva WHERE STATUS = 999 ORDER BY ID LIMIT 1"));
    if (settings.empty())
        return job;
    job.HasSettings = true;
    job.Config = ReadConfigData(QString::fromUtf8(settings.front().value(0).toByteArray()));
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT ID, RCPTNAME, RCPTADDRESS, STATUS FROM yrva WHERE STATUS IS NULL OR "
                            "STATUS <> 999 ORDER BY ID")))
        job.Rows.push_back(
            {row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(), row.value(3).toInt()});
    return job;
}

QString YrvaMailBody(const QString& companyFolder, const QString& bodyFileName)
{
    QString body;
    const QString path = QDir(companyFolder).filePath(bodyFileName);
    if (!bodyFileName.trimmed().isEmpty() && !companyFolder.isEmpty() && QFileInfo(path).isFile()) {
        try {
            body = ReadRtfTextFile(path);
        } catch (const Exception&) {
            body.clear(); // an unreadable footer gives the placeholder body, as a missing one does
        }
    }
    for (const QChar ch : body)
        if (!ch.isSpace())
            return body;
    return QStringLiteral("-");
}

QString NewYrvaClaimer()
{
    return QStringLiteral("%1.%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QCoreApplication::applicationPid());
}

QString NewYrvaMessageKey()
{
    return QStringLiteral("%1%2")
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

QString YrvaDatabaseNow(TDatabase& db)
{
    // The server's clock keeps the claims of workstations whose clocks differ comparable.
    const QString text =
        db.ExecuteScalar(QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f', 'now')")).toString();
    TDateTime now = 0;
    if (!TryIsoTextToDateTime(text, now))
        throw EDatabaseError(QStringLiteral("The database's clock answered \"%1\"").arg(text));
    return DateTimeToIsoText(now);
}

bool YrvaRowClaimable(int status, const QString& claimedAt, const QString& now, int timeoutSeconds)
{
    if (status == ysPending)
        return true;
    if (status != ysSending)
        return false;
    const QDateTime claimed = YrvaClockTime(claimedAt), current = YrvaClockTime(now);
    if (!claimed.isValid() || !current.isValid())
        return true; // a claim without a readable time cannot be told alive
    return claimed.msecsTo(current) >= qint64(timeoutSeconds) * 1000;
}

bool ClaimYrvaRow(TDatabase& db, int rowId, const QString& claimer, const QString& messageKey,
                  int timeoutSeconds, QString* key)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("yrva"));
    const QString now = YrvaDatabaseNow(db);
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT STATUS, SPARAM2 FROM yrva WHERE ID = ?"), {rowId});
    if (rows.empty() || !YrvaRowClaimable(rows.front().value(0).toInt(), rows.front().value(1).toString(),
                                          now, timeoutSeconds))
        return false;
    // The condition repeats what was read, so that of two senders only one changes the row even
    // where the write claim does not keep the second from reading first.
    const int won =
        db.Execute(QStringLiteral("UPDATE yrva SET STATUS = 3, SPARAM1 = :me, SPARAM2 = :now, SPARAM3 = "
                                  "COALESCE(SPARAM3, :key) WHERE ID = :id AND (STATUS = 1 OR (STATUS = 3 AND "
                                  "SPARAM2 IS NOT DISTINCT FROM :was))"),
                   {claimer, now, messageKey, rowId,
                    rows.front().value(1).toString().isNull() ? QVariant() : rows.front().value(1)});
    if (won != 1)
        return false;
    const QString kept =
        db.ExecuteScalar(QStringLiteral("SELECT SPARAM3 FROM yrva WHERE ID = ?"), {rowId}).toString();
    unit.Commit();
    if (key)
        *key = kept;
    return true;
}

bool RecordYrvaSent(TDatabase& db, int rowId, const QString& claimer, int invoiceId, const QStringList& log,
                    TDateTime now)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("yrva"));
    // STATUS 2 too: a record whose commit answer was lost and that is made again.
    const bool recorded =
        db.Execute(QStringLiteral("UPDATE yrva SET STATUS = 2, SENTDATE = ?, LOG = ? WHERE ID = ? AND "
                                  "STATUS IN (2, 3) AND SPARAM1 = ?"),
                   {DateTimeToQDateTime(now), YrvaLogBytes(log), rowId, claimer}) == 1;
    // The invoice was sent even when another workstation has replaced the job or taken the row over
    // meanwhile.
    if (invoiceId != 0)
        db.Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = ? WHERE ID = ?"),
                   {YrvaMinute(now), invoiceId});
    unit.Commit();
    return recorded;
}

void RecordYrvaFailed(TDatabase& db, int rowId, const QString& claimer, const QStringList& log)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("yrva"));
    db.Execute(QStringLiteral("UPDATE yrva SET STATUS = 1, SPARAM1 = NULL, SPARAM2 = NULL, LOG = ? WHERE ID "
                              "= ? AND STATUS = 3 AND SPARAM1 = ?"),
               {YrvaLogBytes(log), rowId, claimer});
    unit.Commit();
}

void RecordYrvaEmpty(TDatabase& db, int rowId)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("yrva"));
    db.Execute(QStringLiteral("UPDATE yrva SET STATUS = 4 WHERE ID = ? AND STATUS = 1"), {rowId});
    unit.Commit();
}

TYrvaSender::TYrvaSender(TDatabase& db, TYrvaSendSettings settings, TYrvaSendHooks hooks)
    : FDb(db), FSettings(std::move(settings)), FHooks(std::move(hooks))
{
    if (FSettings.Claimer.isEmpty())
        FSettings.Claimer = NewYrvaClaimer();
    if (FSettings.MessageKey.isEmpty())
        FSettings.MessageKey = NewYrvaMessageKey();
    TSmtpSettings& smtp = FSmtp.Settings();
    smtp = TransportOfConfig(FSettings.Config, FSettings.Password);
    smtp.ConnectTimeoutMs = FSettings.ConnectTimeoutMs;
    smtp.ReadTimeoutMs = FSettings.ReadTimeoutMs;
    smtp.CaFile = FSettings.CaFile;
}

TYrvaSender::~TYrvaSender()
{
    FSmtp.Disconnect();
}

void TYrvaSender::Point(const char* name) const
{
    if (FHooks.Checkpoint)
        FHooks.Checkpoint(name);
}

TDateTime TYrvaSender::Clock() const
{
    return FHooks.Now ? FHooks.Now() : Now();
}

void TYrvaSender::Show(int rowId, int index, int count, int status)
{
    if (!FHooks.Progress)
        return;
    TYrvaProgress p;
    p.Processed = FProcessed;
    p.Percentage = count > 0 ? double(index) / count * 100 : 100;
    p.RowId = rowId;
    p.Status = status;
    FHooks.Progress(p);
}

// The pause before a mail: Delay slices of the pause unit, the first mail's unit 100 ms and every
// later one's 1000 ms; a stop request ends it at the next slice.
bool TYrvaSender::Pause()
{
    for (int i = 0; i < FSettings.Delay; ++i) {
        if (FHooks.Stopped && FHooks.Stopped())
            return false;
        if (FHooks.Sleep)
            FHooks.Sleep(FPauseUnitMs);
        else
            QThread::msleep(ulong(FPauseUnitMs));
    }
    FPauseUnitMs = 1000;
    return !(FHooks.Stopped && FHooks.Stopped());
}

TYrvaSender::TOutcome TYrvaSender::PassOver(int rowId, int index, int count)
{
    const QVariant status =
        FDb.ExecuteScalar(QStringLiteral("SELECT STATUS FROM yrva WHERE ID = ?"), {rowId});
    const int stored = status.isValid() && !status.isNull() ? status.toInt() : 0;
    Show(rowId, index, count,
         stored == ysSent || stored == ysFailed || stored == ysSending ? stored : ysAborted);
    return TOutcome::Skipped;
}

// The mail went out: its record is tried again each second while the claim lasts (a database server
// that is restarting gets the time it takes), since a record lost now makes the mail go again once
// the claim has timed out. The time waited is the clock's since the claim, or the slices slept where
// they add up to more. When the claim's time is up the last failure ends the run (the row stays
// claimed, and another sender takes it over only then).
void TYrvaSender::RecordSent(int rowId, int invoiceId, const QStringList& log, const QElapsedTimer& claimed)
{
    constexpr int retryMs = 1000;
    const qint64 claimMs = qint64(FSettings.ClaimTimeoutSeconds) * 1000;
    qint64 slept = 0;
    for (;;) {
        try {
            RecordYrvaSent(FDb, rowId, FSettings.Claimer, invoiceId, log, Clock());
            return;
        } catch (const Exception& e) {
            if (std::max(claimed.elapsed(), slept) + retryMs >= claimMs)
                throw;
            qWarning().noquote() << "Recording a sent e-mail failed, tried again:" << e.Message();
        }
        if (FHooks.Sleep)
            FHooks.Sleep(retryMs);
        else
            QThread::msleep(retryMs);
        slept += retryMs;
    }
}

TYrvaSender::TOutcome TYrvaSender::SendRow(int rowId, int index, int count)
{
    const auto rows = FDb.ExecuteRows(
        QStringLiteral("SELECT INVOICEID, RCPTNAME, RCPTADDRESS, BCC, SUBJECT, ATTACHMENTNAME, ATTACHMENT, "
                       "STATUS, SPARAM2 FROM yrva WHERE ID = ?"),
        {rowId});
    // A row another sender holds is passed over without a pause; the claim decides in the end.
    if (rows.empty() || !YrvaRowClaimable(rows.front().value(7).toInt(), rows.front().value(8).toString(),
                                          YrvaDatabaseNow(FDb), FSettings.ClaimTimeoutSeconds)) {
        if (!rows.empty() && rows.front().value(7).toInt() == ysSending)
            Show(rowId, index, count, ysSending);
        return TOutcome::Skipped;
    }
    const QVariantList& row = rows.front();
    const int invoiceId = row.value(0).toInt();
    const QString name = row.value(1).toString(), to = row.value(2).toString(), bcc = row.value(3).toString();
    const QString subject = row.value(4).toString(), fileName = row.value(5).toString();
    const QByteArray attachment = row.value(6).toByteArray();
    Show(rowId, index, count, ysSending);

    if (attachment.isEmpty()) {
        RecordYrvaEmpty(FDb, rowId);
        return TOutcome::Empty;
    }

    QStringList log;
    const TConfigData& c = FSettings.Config;
    QString refusal;
    for (const auto& [caption, value] :
         {std::pair{"subject", subject}, std::pair{"recipient's name", name},
          std::pair{"recipient's address", to}, std::pair{"blind-copy address", bcc},
          std::pair{"attachment's name", fileName}, std::pair{"sender's name", c.CompanyName},
          std::pair{"sender's address", c.SenderAddress}})
        if (refusal.isEmpty())
            refusal = HeaderValueRefusal(QLatin1String(caption), value);
    TMailMessage message;
    message.From = {c.SenderAddress.trimmed(), c.CompanyName};
    message.To = ParseAddressList(to);
    message.Bcc = ParseAddressList(bcc);
    if (refusal.isEmpty() && message.To.isEmpty())
        refusal = QStringLiteral("The e-mail has no recipient");
    for (const TMailAddress& a : message.To + message.Bcc + QList<TMailAddress>{message.From})
        if (refusal.isEmpty() && !IsValidMailAddress(a.Address))
            refusal = QStringLiteral("\"%1\" is not an e-mail address").arg(a.Address);
    if (!refusal.isEmpty()) {
        // Claimed only to write the refusal, so that a sender holding the row keeps what it writes.
        if (!ClaimYrvaRow(FDb, rowId, FSettings.Claimer, FSettings.MessageKey, FSettings.ClaimTimeoutSeconds))
            return PassOver(rowId, index, count);
        RecordYrvaFailed(FDb, rowId, FSettings.Claimer, {refusal});
        return TOutcome::Failed;
    }
    message.Subject = subject;
    message.Body = FSettings.Body;
    message.ExtraHeaders << qMakePair(QStringLiteral("X-Mailer"), YrvaMailerHeader(c.Version));
    message.Attachments << TMailAttachment::FromMemory(fileName, attachment, MimeTypeOfExtension(fileName));

    if (!Pause())
        return TOutcome::Stopped;
    // The pause may have taken minutes; the claim is the one test another sender cannot pass too.
    Point("claim");
    QElapsedTimer claimed;
    claimed.start();
    QString key;
    if (!ClaimYrvaRow(FDb, rowId, FSettings.Claimer, FSettings.MessageKey, FSettings.ClaimTimeoutSeconds,
                      &key))
        return PassOver(rowId, index, count);
    message.MessageId = YrvaMessageId(key, rowId, c.SenderAddress);
    bool ok = true;
    if (!FSmtp.Connected()) {
        Point("connect");
        const TSmtpResult connected = FSmtp.Connect();
        log << YrvaReplyLines(FSmtp);
        if (!connected.Ok) {
            ok = false;
            log << connected.ErrorText;
            if (connected.FailedStep == TSmtpStep::StartTls && c.Security != 1)
                log << PlainLoginRefusalText();
        }
    }
    if (ok) {
        message.Date = DateTimeToQDateTime(Clock());
        Point("send");
        const TSmtpResult sent = FSmtp.Send(message);
        log << YrvaReplyLines(FSmtp);
        if (!sent.Ok) {
            ok = false;
            log << sent.ErrorText;
        }
    }
    if (!ok) {
        // A session left after a refused command or a broken line is not used again.
        FSmtp.Disconnect();
        RecordYrvaFailed(FDb, rowId, FSettings.Claimer, log);
        return TOutcome::Failed;
    }
    Point("sent");
    RecordSent(rowId, invoiceId, log, claimed);
    Point("recorded");
    return TOutcome::Sent;
}

int TYrvaSender::Run(const std::vector<int>& rowIds)
{
    const int count = int(rowIds.size());
    const auto stopped = [this] { return FHooks.Stopped && FHooks.Stopped(); };
    try {
        for (int i = 0; i < count && !stopped(); ++i) {
            const TOutcome outcome = SendRow(rowIds[size_t(i)], i, count);
            if (outcome == TOutcome::Skipped)
                continue;
            if (outcome == TOutcome::Stopped)
                break;
            if (outcome == TOutcome::Sent)
                FSentAny = true;
            else
                FSomeFailed = true;
            ++FProcessed;
            Show(rowIds[size_t(i)], i, count, outcome == TOutcome::Sent ? ysSent : ysFailed);
        }
    } catch (const Exception& e) {
        // The row being handled keeps what it had; the rest of the job stays for a later run.
        FDatabaseError = e.Message();
        FSomeFailed = true;
    }
    FSmtp.Disconnect();
    if (stopped())
        return yeAborted;
    if (FDatabaseError.isEmpty())
        Show(0, count, count, 0);
    return FSomeFailed ? yeSomeFailed : yeFinished;
}
