/*
 * Turns a downloaded text of message blocks into a stored list of rows and picks the links to show
 * from it. A run compares the file's checksum, parses the blocks, merges them into the rows loaded
 * from the JSON store, removes the stale rows and saves. The row state carries the merge: it is
 * shifted while a row is unconfirmed and shifted back when its ID turns up again, so merging must
 * come before the removal.
 */
#include "app/uInfoChannel.h"

#include "platform/net/uDigest.h"
#include "platform/rtl/uExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr int IdLength = 16;
// The store's own format: a JSON object with the rows in order.
constexpr int StoreFormat = 1;

} // namespace

QString TIChnBlock::Value(const QString& name) const
{
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first matching line wins, and a line that starts with "=" has no name. The value
        // keeps its blanks, "ID = 7" giving " 7", so callers trim where that matters.
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

QList<TIChnBlock> ParseChannelText(const QString& text, bool* ok)
{
    QList<TIChnBlock> blocks;
    bool open = false;
    TIChnBlock current;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.compare(QLatin1String("<MESSAGE>"), Qt::CaseInsensitive) == 0) {
            open = true;
            // An opening tag inside an open block starts afresh and drops the lines collected so
            // far.
            current = {};
        } else if (line.compare(QLatin1String("</MESSAGE>"), Qt::CaseInsensitive) == 0) {
            if (open)
                blocks << current;
            open = false;
            current = {};
        } else if (open) {
            current.Lines << line;
        }
    }
    if (ok)
        *ok = !open;
    return blocks;
}

bool IsMeantForInstallation(const TIChnBlock& block, const QString& programVersion)
{
    // Two eight-character versions with one separator character between them: "02.10.00-02.20.00"
    // gives "02.10.00" and "02.20.00". They are compared as text, so the parts need equal widths.
    // An empty range refuses any non-empty program version.
    const QString range = block.Value(QStringLiteral("VERSION")).trimmed();
    const QString lowest = range.mid(0, 8);
    const QString highest = range.mid(9, 8);
    QString group = block.Value(QStringLiteral("TARGETGROUP")).trimmed();
    if (group.isEmpty())
        group = QStringLiteral("0");
    return programVersion >= lowest && programVersion <= highest && group == QLatin1String("0");
}

unsigned ChannelColour(const QString& text)
{
    const QString digits = text.trimmed();
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // Text that is empty, not hexadecimal or longer than eight characters gets the fallback
    // colour.
    if (!ok || digits.isEmpty() || digits.size() > 8)
        return 0xFF0000;
    return value;
}

TIChnBlock TIChnRow::AsBlock() const
{
    TIChnBlock b;
    b.Lines = Block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return b;
}

void MergeChannel(QList<TIChnRow>& store, const QList<TIChnBlock>& blocks, const QString& programVersion,
                  const TOnlineStop* stop)
{
    // Marks the rows as unconfirmed: state 2 becomes 4, and returns to 2 below if its ID is still
    // in the channel. A row left at 3 or 4 is what RemoveStaleRows deletes.
    for (TIChnRow& row : store)
        if (row.State == 1 || row.State == 2)
            row.State += 2;
    for (const TIChnBlock& block : blocks) {
        const QString id = block.Value(QStringLiteral("ID")).trimmed().left(IdLength);
        auto found = std::find_if(store.begin(), store.end(),
                                  [&](const TIChnRow& row) { return !id.isEmpty() && row.Id == id; });
        if (found != store.end()) {
            // A repeated ID finds the state already restored and changes nothing. A known row
            // keeps its stored text.
            if (found->State == 3 || found->State == 4)
                found->State -= 2;
        } else if (IsMeantForInstallation(block, programVersion)) {
            // A block without an ID matches no row and is appended here, but RemoveStaleRows drops
            // it again.
            store.append({id, 1, 0, block.Lines.join(QLatin1Char('\n'))});
        }
        // Stopping early leaves rows unconfirmed that the channel may still hold, so the caller
        // must discard the list.
        if (stop && stop->IsSet())
            break;
    }
}

void RemoveStaleRows(QList<TIChnRow>& store)
{
    store.removeIf([](const TIChnRow& row) { return row.State == 3 || row.State == 4 || row.Id.isEmpty(); });
}

bool LoadChannelStore(const QString& fileName, QList<TIChnRow>& rows)
{
    rows.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxDownloadedTextBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QStringLiteral("format")).toInt() != StoreFormat)
        return false;
    const QJsonValue list = doc.object().value(QStringLiteral("rows"));
    if (!list.isArray())
        return false;
    for (const QJsonValue& v : list.toArray()) {
        // One malformed row rejects the whole store, and the rows read so far are cleared.
        if (!v.isObject())
            return rows.clear(), false;
        const QJsonObject o = v.toObject();
        // A missing state becomes 8, which neither the merge nor the removal touches.
        rows.append({o.value(QStringLiteral("id")).toString().left(IdLength),
                     o.value(QStringLiteral("state")).toInt(8), o.value(QStringLiteral("key")).toInt(),
                     o.value(QStringLiteral("block")).toString()});
    }
    return true;
}

void SaveChannelStore(const QString& fileName, const QList<TIChnRow>& rows)
{
    QJsonArray list;
    for (const TIChnRow& row : rows)
        list.append(QJsonObject{{QStringLiteral("id"), row.Id},
                                {QStringLiteral("state"), row.State},
                                {QStringLiteral("key"), row.DisplayKey},
                                {QStringLiteral("block"), row.Block}});
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("format"), StoreFormat}, {QStringLiteral("rows"), list}})
            .toJson();
    // QSaveFile replaces the old store only on commit, so a failed write leaves it intact.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

QString MD5File(const QString& fileName)
{
    // The comparison with the stored checksum is case-sensitive, hence one fixed case.
    return Md5FileHex(fileName).toUpper();
}

QList<TIChnLink> PlaceChannelLinks(QList<TIChnRow>& rows)
{
    // Every row gets a key, though at most five get a link.
    for (int i = 0; i < rows.size(); ++i)
        rows[i].DisplayKey = 100 + i;
    const int n = int(qMin<qsizetype>(rows.size(), 5));
    QList<TIChnLink> links;
    for (int k = 1; k <= n; ++k) {
        const TIChnRow& row = rows[k - 1];
        const TIChnBlock block = row.AsBlock();
        // Links fill the last of five places: three rows take places 3, 4 and 5.
        links.append({5 - n + k, block.Value(QStringLiteral("TITLE")),
                      ChannelColour(block.Value(QStringLiteral("COLOR"))), row.State == 1, row.DisplayKey});
    }
    return links;
}

TIChnResult RunChannelProcess(const TProgramVersionInfo& info, const QString& storedChecksum,
                              const TOnlineStop& stop)
{
    TIChnResult result;
    // Plain concatenation, so PrivateFolder must end with a separator.
    const QString channelFile = info.PrivateFolder + info.IChnLocalName;
    const QString storeFile = info.PrivateFolder + QStringLiteral("ichannel.msg");
    if (stop.IsSet() || !QFileInfo::exists(channelFile))
        return result;
    QString checksum;
    try {
        checksum = MD5File(channelFile);
    } catch (const Exception&) {
        return result;
    }
    const bool storeMissing = !QFileInfo::exists(storeFile);
    // An unchanged file is still processed when the store is missing, which rebuilds it.
    if (checksum == storedChecksum && !storeMissing)
        return result;
    QFile file(channelFile);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxDownloadedTextBytes)
        return result;
    bool complete = false;
    const QList<TIChnBlock> blocks = ParseChannelText(QString::fromUtf8(file.readAll()), &complete);
    if (!complete)
        return result;
    QList<TIChnRow> rows;
    // An existing store that cannot be read ends the run rather than being overwritten.
    if (!storeMissing && !LoadChannelStore(storeFile, rows))
        return result;
    MergeChannel(rows, blocks, info.ProgramVersion, &stop);
    if (stop.IsSet())
        return result;
    RemoveStaleRows(rows);
    try {
        SaveChannelStore(storeFile, rows);
    } catch (const Exception&) {
        return result;
    }
    // Set only after the save, so a failed run does not report the new checksum as processed.
    result.Processed = true;
    result.StoreEmpty = rows.isEmpty();
    result.Checksum = checksum;
    return result;
}
