#include "maintenance/uUploadQueue.h"

#include "platform/os/uFileLock.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QFile::Permissions UploadQueueMode = QFile::ReadOwner | QFile::WriteOwner;

QString UploadQueueLockPath(const QString& queueFile)
{
    return QFileInfo(queueFile).absolutePath() + QLatin1Char('/') + QLatin1String(UploadQueueLockFileName);
}

void LockUploadQueue(TFileLock& lock, const QString& queueFile)
{
    if (!lock.Lock(UploadQueueLockPath(queueFile), TLockMode::Exclusive, UploadQueueLockWaitMs, true))
        throw EInOutError(
            QStringLiteral("Cannot lock the upload queue \"%1\": %2").arg(queueFile, lock.ErrorText()));
}

QString UploadQueueTimeText(TDateTime time)
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), time);
}

} // namespace

QString UploadContextText(int reason)
{
    switch (reason) {
    case 0:
        return QStringLiteral("ProgramExit");
    case 1:
        return QStringLiteral("CompanyChange");
    default:
        return QStringLiteral("unknown");
    }
}

QString UploadQueueLine(const TUploadQueueEntry& entry)
{
    // A line break in a field would start another entry: it becomes a blank, as "|" does.
    const auto field = [](const QString& text) {
        QString clean = text;
        clean.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'|', u' ');
        return clean.trimmed();
    };
    return QStringList{field(CleanFileNameText(entry.OwnerLabel)), field(entry.ArchivePath),
                       UploadQueueTimeText(entry.QueueTime), field(entry.CountryCode), QStringLiteral("1")}
        .join(u'|');
}

QString UploadInfoPath(const QString& archivePath)
{
    const QFileInfo info(archivePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".info");
}

bool WriteUploadQueueEntry(const QString& queueFile, const TUploadQueueEntry& entry)
{
    bool written = true;
    try {
        TFileLock lock;
        LockUploadQueue(lock, queueFile);
        QFile queue(queueFile);
        const QByteArray line = (UploadQueueLine(entry) + QStringLiteral("\r\n")).toUtf8();
        if (!queue.open(QIODevice::WriteOnly | QIODevice::Append, UploadQueueMode) ||
            queue.write(line) != line.size() || !queue.flush())
            throw EInOutError(QStringLiteral("Cannot write the upload queue \"%1\": %2")
                                  .arg(queueFile, queue.errorString()));
    } catch (const EInOutError& e) {
        // The archive stays in the backup folder; the next backup queues its own.
        qWarning().noquote() << e.Message();
        written = false;
    }
    try {
        TMemIniFile info(UploadInfoPath(entry.ArchivePath));
        const QString general = QStringLiteral("General");
        info.WriteString(general, QStringLiteral("Country"), entry.CountryCode);
        info.WriteString(general, QStringLiteral("BackupFile"), QFileInfo(entry.ArchivePath).fileName());
        info.WriteString(general, QStringLiteral("Company"), entry.CompanyName);
        info.WriteString(general, QStringLiteral("Date"), entry.ShortDate);
        info.WriteString(general, QStringLiteral("ComputerName"), entry.ComputerName);
        info.WriteString(general, QStringLiteral("x-amz-meta-datetime"),
                         UploadQueueTimeText(entry.QueueTime));
        info.WriteString(general, QStringLiteral("ProgramVersion"), entry.ProgramVersion);
        info.WriteString(general, QStringLiteral("DataPath"), entry.DataPath);
        info.WriteString(general, QStringLiteral("Context"), entry.Context);
        const TTableRecordCounts& c = entry.Counts;
        const std::pair<const char*, int> stats[] = {{"Batches", c.Batches},
                                                     {"Entries", c.Entries},
                                                     {"Invoices", c.Invoices},
                                                     {"Invoicedetails", c.InvoiceLines},
                                                     {"Bills", c.Bills},
                                                     {"Billdetails", c.BillLines},
                                                     {"BankPayments", c.BankPayments},
                                                     {"CashPayments", c.CashPayments},
                                                     {"Paymentdetails", c.PaymentLines},
                                                     {"Paymentorders", c.PaymentOrders},
                                                     {"Articles", c.Items},
                                                     {"Amortdetails", c.DepreciationLines},
                                                     {"Expenses", c.CostObjectShares},
                                                     {"Projects", c.ProjectShares},
                                                     {"Divisions", c.Divisions}};
        for (const auto& [key, count] : stats)
            info.WriteString(QStringLiteral("Stats"), QLatin1String(key), QString::number(count));
        info.UpdateFile();
        QFile::setPermissions(UploadInfoPath(entry.ArchivePath), UploadQueueMode);
    } catch (const EInOutError& e) {
        qWarning().noquote() << e.Message();
        written = false;
    }
    return written;
}

void RewriteUploadQueue(const QString& queueFile, const std::function<void(QStringList& lines)>& change)
{
    TFileLock lock;
    LockUploadQueue(lock, queueFile);
    QStringList lines;
    QFile in(queueFile);
    if (in.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    else if (in.exists())
        throw EInOutError(
            QStringLiteral("Cannot read the upload queue \"%1\": %2").arg(queueFile, in.errorString()));
    in.close();
    change(lines);
    QSaveFile out(queueFile);
    QByteArray data;
    for (const QString& line : lines)
        data += (line + QStringLiteral("\r\n")).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw EInOutError(
            QStringLiteral("Cannot write the upload queue \"%1\": %2").arg(queueFile, out.errorString()));
    QFile::setPermissions(queueFile, UploadQueueMode);
}
