/*
 * Repairs stored depreciation rows with SQL over AMORTDETAIL, AMORT and FASSETS, and separately
 * turns two text files into one readable report; the two jobs share no state. The repair first
 * removes rows of vanished runs, then walks each remaining asset's rows in period order, carrying
 * one running value from row to row. The report reads each file whole through ReadLines and leaves
 * out one that is absent or unreadable.
 */
#include "maintenance/uAmortFix.h"

#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// Worked example: PRICE 1000, PRICESTART 100 and period sums 300, 400, 300 and 50 store the
// before/after pairs 900/600, 600/200, 200/0 and 0/0, while the running value goes 600, 200, -100,
// -150. The deletion comes first, so an asset whose rows all go is not visited afterwards.
void FixDepreciationChains(TDatabase& db)
{
    // Rows whose run is gone (a row naming no run at all is left alone, as nothing says which run).
    db.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID NOT IN (SELECT ID FROM AMORT)"));
    for (const QVariantList& asset : db.ExecuteRows(
             QStringLiteral("SELECT ASSETID FROM AMORTDETAIL GROUP BY ASSETID ORDER BY ASSETID"))) {
        const QVariant assetId = asset.value(0);
        if (assetId.isNull())
            continue;
        const auto rows =
            db.ExecuteRows(QStringLiteral("SELECT d.ID, d.PERIODSUM, d.VALUEBEFORE FROM AMORTDETAIL d "
                                          "JOIN AMORT a ON a.ID = d.AMORTID WHERE d.ASSETID = ? "
                                          "ORDER BY a.PERIODSTART, d.ID"),
                           {assetId});
        // Rows that name no run drop out in the join, so an asset can be listed above and still
        // have none here; front() below needs at least one.
        if (rows.empty())
            continue;
        const auto price =
            db.ExecuteRows(QStringLiteral("SELECT PRICE, PRICESTART FROM FASSETS WHERE ID = ?"), {assetId});
        // Without its asset the chain keeps the first run's stored value before.
        double before = price.empty() ? RowAmount(rows.front().value(2))
                                      : RowAmount(price.front().value(0)) - RowAmount(price.front().value(1));
        for (const QVariantList& row : rows) {
            // The running value is carried on unrounded. Rounding applies just to the stored
            // figures, so rounding errors do not add up along a long chain.
            const double after = before - RowAmount(row.value(1));
            db.Execute(
                QStringLiteral("UPDATE AMORTDETAIL SET VALUEBEFORE = ?, VALUEAFTER = ? WHERE ID = ?"),
                {before < 0 ? 0.0 : RoundMoney(before), after < 0 ? 0.0 : RoundMoney(after), row.value(0)});
            before = after;
        }
    }
}

namespace {

// The lines of a text file, without their line ends; false when it cannot be read.
bool ReadLines(const QString& path, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    // A text ending in a line feed splits into one piece too many: "a", "b" and an empty string
    // for two lines. That last piece is dropped.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return true;
}

} // namespace

QString ShowProblemLog(const QString& settingsFolder, const std::function<QString(const QString&)>& translate)
{
    static const QString crlf = QStringLiteral("\r\n");
    static const QString datePrefix = QStringLiteral("  2.1 Date   : ");
    static const QString messagePrefix = QStringLiteral("  2.5 Message: ");
    const QDir folder(settingsFolder);
    QString text;
    QStringList lines;
    if (QFile::exists(folder.filePath(QStringLiteral("Zolbek.elf"))) &&
        ReadLines(folder.filePath(QStringLiteral("Zolbek.elf")), lines)) {
        QString date;
        int entries = 0;
        for (const QString& line : lines) {
            // The rest of a line is taken from the last character of its prefix, its blank included.
            if (line.startsWith(datePrefix)) {
                // The date is kept until the next date line, so a message takes the last date seen
                // above it.
                date = line.mid(datePrefix.size() - 1);
            } else if (line.startsWith(messagePrefix)) {
                // The heading waits for the first message, so a file without messages adds
                // nothing.
                if (entries == 0)
                    text +=
                        translate(QStringLiteral("Problems are listed in ascending order - earlier problems "
                                                 "are located at the beginning and the most recent problems "
                                                 "at the end")) +
                        crlf + crlf;
                text += QString::number(++entries) + QStringLiteral(".) ") +
                        line.mid(messagePrefix.size() - 1) + QStringLiteral("   ||   ") + date + crlf;
            }
        }
    }
    // A blank line parts the two sections when the first one wrote something.
    if (!text.isEmpty())
        text += crlf;
    lines.clear();
    if (QFile::exists(folder.filePath(QStringLiteral("ProblemLog.txt"))) &&
        ReadLines(folder.filePath(QStringLiteral("ProblemLog.txt")), lines)) {
        text +=
            translate(QStringLiteral("Problems found when login to a database was performed")) + crlf + crlf;
        for (const QString& line : lines)
            text += line + crlf;
    }
    return text;
}
