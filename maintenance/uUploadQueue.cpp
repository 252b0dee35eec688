/*
 * Passes one TUploadQueueEntry to the uploader in two independent writes. WriteUploadQueueEntry
 * drives both: it appends the line built by UploadQueueEntryLine, then fills the ini-style info
 * file at the path UploadInfoPath gives. Each write has its own try block, so a failed queue does
 * not keep the info file from being written, and the result is true only when both went through.
 * Line and info file take their time text from the same UploadQueueTimeText, so the two agree.
 */
#include "maintenance/uUploadQueue.h"

#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

QString UploadQueueTimeText(TDateTime time)
{
    return FormatDateTime(QLatin1String(UploadQueueTimeFormat), time);
}

} // namespace

QString UploadContextText(int reason)
{
    // A reason other than 0 and 1, negative ones included, gives "unknown" and raises nothing.
    switch (reason) {
    case 0:
        return QStringLiteral("ProgramExit");
    case 1:
        return QStringLiteral("CompanyChange");
    default:
        return QStringLiteral("unknown");
    }
}

QString UploadQueueEntryLine(const TUploadQueueEntry& entry)
{
    return UploadQueueLine({CleanFileNameText(entry.OwnerLabel), entry.ArchivePath,
                            UploadQueueTimeText(entry.QueueTime), entry.CountryCode, QStringLiteral("1")});
}

QString UploadInfoPath(const QString& archivePath)
{
    // completeBaseName drops only the last suffix, so dots inside the name survive:
    // "/b/Firm.2012.zip" gives "/b/Firm.2012.info".
    const QFileInfo info(archivePath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".info");
}

bool WriteUploadQueueEntry(const QString& queueFile, const TUploadQueueEntry& entry)
{
    // Starts true and is only ever cleared, so the second write cannot cover up a failure of the
    // first.
    bool written = true;
    try {
        AppendUploadQueueLine(queueFile, UploadQueueEntryLine(entry));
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
        // The counts go in as decimal text under their own section; a count of 0 is written too,
        // so the section has the same keys for every archive.
        for (const auto& [key, count] : stats)
            info.WriteString(QStringLiteral("Stats"), QLatin1String(key), QString::number(count));
        // The file has to be written out before its access rights are set, as the rights are put
        // on an existing file.
        info.UpdateFile();
        // Leaves reading and writing to the owner alone; the file holds the computer's name and
        // the data path.
        QFile::setPermissions(UploadInfoPath(entry.ArchivePath), QFile::ReadOwner | QFile::WriteOwner);
    } catch (const EInOutError& e) {
        qWarning().noquote() << e.Message();
        written = false;
    }
    return written;
}
