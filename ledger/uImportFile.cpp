/*
 * Streams a tab-separated text file into a work table of plain text columns, and keeps the small
 * lists and files that say where each column goes. ReadImportFile must run first: it drops the old
 * table, builds a new one from the header line and fills it through a TImportBulkInsert inside one
 * transaction. The state passes on in TImportWorkTable, whose Columns, Exists and ReadFailed tell
 * BuildImportMapping, ImportRowCount and the import run what there is to use. A mapping starts
 * with no destinations, and ApplyImportScheme fills it by position from a file that
 * WriteImportScheme wrote.
 */
#include "ledger/uImportFile.h"

#include "app/uCompanyList.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {

const char* const ImportFileMemorySection = "import";
// The key names double as the mark for "nothing stored" in ReadImportMemory, and changing one
// loses what is already kept under it.
const char* const ImportFileLastScheme = "lastSchemeFile";
const char* const ImportFileLastBatchCode = "lastBatchCodeid";

// The values of a counted line: split at tabs, a tab at the end adds no value.
QStringList ImportFileValues(const QString& line)
{
    // Only one trailing empty value goes: "a", tab, "b", tab gives two values, while a second tab
    // at the end leaves an empty third one.
    QStringList values = line.split(QLatin1Char('\t'));
    if (values.size() > 1 && values.last().isEmpty())
        values.removeLast();
    return values;
}

// The line without its end (LF, CR LF).
QByteArray ImportFileChomp(QByteArray line)
{
    // The LF has to go first, as only then is the CR of a CR LF pair the last byte. A last line
    // without an end passes unchanged.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool ImportFileIsAscii(const QByteArray& bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass a plain comparison,
    // hence the cast.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// A failure of one line of the file: "Line n: " and the reason (untranslated, as the other texts).
QString ImportFileLineText(const char* reason, qint64 lineNr)
{
    // The line number is filled in before the reason is appended, so the %1 and %2 of a reason
    // survive for the caller's own arg calls.
    return QStringLiteral("Line %1: ").arg(lineNr) + QLatin1String(reason);
}

// Needs work.Columns filled, of which only the count matters here. Autoinc numbers the rows in the
// order they are inserted, which is the file's order, and the import run pages by it.
void ImportFileCreateTable(TDatabase& db, const TImportWorkTable& work)
{
    QStringList columns{QStringLiteral("Autoinc INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (int c = 0; c < work.Columns.size(); ++c)
        columns << QStringLiteral("%1 VARCHAR(%2)").arg(ImportColumnName(c)).arg(ImportValueSize);
    db.Execute(QStringLiteral("create table %1 (%2)").arg(work.Table, columns.join(QStringLiteral(", "))));
}

} // namespace

TImportKindSetup ImportKindOf(const QString& kind)
{
    // The match is exact and case-sensitive; any other text ends as TImportKind::None, for which
    // ImportDestinations gives an empty list.
    if (kind == QLatin1String("kanne"))
        return {TImportKind::Journal, false};
    if (kind == QLatin1String("kanneFROMJOURNALS"))
        return {TImportKind::Journal, true};
    if (kind == QLatin1String("klient"))
        return {TImportKind::Customers, false};
    if (kind == QLatin1String("hankija"))
        return {TImportKind::Vendors, false};
    if (kind == QLatin1String("artikkel"))
        return {TImportKind::Items, false};
    return {};
}

std::vector<TImportDestination> ImportDestinations(TImportKind kind)
{
    // The order of the captions is the contract: each one's number is its place from 1, and must
    // agree with the ImportDest enums and with the numbers stored in scheme files.
    QStringList captions;
    switch (kind) {
    case TImportKind::None:
        return {};
    case TImportKind::Journal:
        captions = {QStringLiteral("Account"), QStringLiteral("Depatrment"), QStringLiteral("Description"),
                    QStringLiteral("Debit"),   QStringLiteral("Credit"),     QStringLiteral("Cost Center"),
                    QStringLiteral("Project")};
        break;
    case TImportKind::Customers:
    case TImportKind::Vendors:
        captions = {QStringLiteral("Code"),
                    QStringLiteral("Name"),
                    QStringLiteral("Contact"),
                    QStringLiteral("Address"),
                    QStringLiteral("Address 2"),
                    QStringLiteral("City"),
                    QStringLiteral("State"),
                    QStringLiteral("Zip"),
                    QStringLiteral("Phone"),
                    QStringLiteral("Phone 2"),
                    QStringLiteral("Fax"),
                    QStringLiteral("E-mail"),
                    QStringLiteral("Web site"),
                    kind == TImportKind::Customers ? QStringLiteral("GL Sales Account")
                                                   : QStringLiteral("GL Purchase Account"),
                    QStringLiteral("Credit Limit"),
                    QStringLiteral("Payment Term In Days"),
                    QStringLiteral("Interests %"),
                    QStringLiteral("Currency"),
                    QStringLiteral("Business ID"),
                    QStringLiteral("Bank Account")};
        // Added at the end as number 21, so the twenty numbers before it mean the same for
        // customers and vendors.
        if (kind == TImportKind::Vendors)
            captions << QStringLiteral("Reference");
        break;
    case TImportKind::Items:
        captions = {QStringLiteral("Code"),
                    QStringLiteral("Name"),
                    QStringLiteral("Unit"),
                    QStringLiteral("Sales Price"),
                    QStringLiteral("Last Purchase Price"),
                    QStringLiteral("Sales Account"),
                    QStringLiteral("Cost / Inventory Account"),
                    QStringLiteral("VAT"),
                    QStringLiteral("Type")};
        break;
    }
    std::vector<TImportDestination> list{{0, QStringLiteral("<->")}};
    for (int i = 0; i < captions.size(); ++i)
        list.push_back({i + 1, captions[i]});
    return list;
}

QString ImportColumnName(int index)
{
    // Creating, filling and reading the work table all take their names from here, so position 0
    // is C1 in each of them.
    return QStringLiteral("C%1").arg(index + 1);
}

qint64 ImportRowCount(TDatabase& db, const TImportWorkTable& work)
{
    // Exists is tested first, so no query runs for a table that was never built; a table gone from
    // the database also counts as 0 rows, with which no import starts.
    if (!work.Exists || !db.TableExists(work.Table))
        return 0;
    return db.ExecuteScalar(QStringLiteral("select count(*) from %1").arg(work.Table)).toLongLong();
}

bool ReadImportDateLine(const QString& line, TDateTime& date)
{
    // "TRANSACTIONDATE=20240131" has its "=" at 15 and a size of 24, so 24 - 15 - 1 leaves just
    // the eight characters needed. Anything after them is ignored.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.size() - eq - 1 < 8)
        return false;
    const QString digits = line.mid(eq + 1, 8);
    // toInt alone would take a sign or a blank, so that "+1" would read as month 1.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int year = digits.left(4).toInt();
    const int month = digits.mid(4, 2).toInt();
    const int day = digits.mid(6, 2).toInt();
    if (year < 1990 || year > 2090)
        return false;
    return TryEncodeDate(year, month, day, date);
}

TDateTime NoImportFileDate()
{
    // Lies before 1990, the first year the readers of dates here accept, so it cannot be confused
    // with a date that was found.
    return EncodeDate(1900, 1, 1);
}

TDateTime PayrollDateFromFileName(const QString& fileName)
{
    // The extension counts towards the length and the position. In a name of 30 characters the
    // part starts at index 8; " 202402 " there gives 2024-02-29.
    const QString name = QFileInfo(fileName).fileName();
    if (name.size() < 30)
        return NoImportFileDate();
    const QString part = name.mid(name.size() - 22, 8);
    if (part.size() != 8 || part[0] != QLatin1Char(' ') || part[7] != QLatin1Char(' '))
        return NoImportFileDate();
    for (int i = 1; i < 7; ++i)
        if (part[i] < QLatin1Char('0') || part[i] > QLatin1Char('9'))
            return NoImportFileDate();
    const int year = part.mid(1, 4).toInt();
    const int month = part.mid(5, 2).toInt();
    if (year < 1990 || year > 2090 || month < 1 || month > 12)
        return NoImportFileDate();
    return EncodeDate(year, month, DaysInAMonth(year, month));
}

TImportFileRead ReadImportFile(TDatabase& db, TImportWorkTable& work, const QString& path,
                               const QString& countryCode, bool payroll)
{
    TImportFileRead result;
    // Dropped before the file is opened, so that after a failed open no rows of an earlier file
    // are left to import.
    db.Execute(QStringLiteral("drop table if exists %1").arg(work.Table));
    work.Columns.clear();
    work.Exists = false;
    work.ReadFailed = false;
    // A failure names its line and reason, when it has one, before the failure itself; a payroll
    // file, which comes from another program, is only said to be unsuitable.
    auto fail = [&](const QString& reason = {}) {
        // The failure is kept twice: result.Failed is for this call's caller, while
        // work.ReadFailed stays with the table and makes CheckImportStart refuse it later, even
        // though it may hold committed rows.
        result.Failed = true;
        work.ReadFailed = true;
        if (!payroll && !reason.isEmpty())
            result.Messages << reason;
        result.Messages << QLatin1String(payroll ? ImportText::PayrollNotSuitable
                                                 : ImportText::OpeningFailed);
        return result;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Added directly and not as a reason to fail, so it is shown for a payroll file too.
        result.Messages << QLatin1String(ImportText::AccessDenied);
        return fail();
    }
    TTransaction unit(db);
    std::unique_ptr<TImportBulkInsert> rows;
    bool headerSeen = false;
    bool firstLine = true;
    qint64 lineNr = 0;
    QVariantList values;
    // Runs before each return below, failures included, so the rows read so far are kept. The
    // flush must precede the commit, because the last rows are still queued when they do not fill
    // a batch; before the header there is no insert to flush.
    auto finish = [&] {
        if (rows)
            rows->Flush();
        unit.Commit();
    };
    while (!file.atEnd()) {
        QByteArray bytes = ImportFileChomp(file.readLine());
        ++lineNr;
        // A byte order mark would otherwise become part of the first column's name. It is removed
        // before the ASCII test, so a plain header behind it needs no decoding.
        if (firstLine && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        firstLine = false;
        QString line;
        // Plain ASCII needs no choice between UTF-8 and the country's code page. The choice is
        // made for each other line by itself.
        if (ImportFileIsAscii(bytes))
            line = QString::fromLatin1(bytes);
        else if (!DecodeOutsideLine(bytes, countryCode, line)) {
            finish();
            return fail(ImportFileLineText(ImportText::NotText, lineNr));
        }
        // A database server cuts a text at a NUL: the value would not arrive whole.
        if (line.contains(QChar(0))) {
            finish();
            return fail(ImportFileLineText(ImportText::Nul, lineNr));
        }
        // Tested before the header, so such a line is never taken as a header or a row, even with
        // tabs in it. An invalid date is passed over without a failure, and of several valid ones
        // the last wins.
        if (line.contains(QLatin1String("TRANSACTIONDATE="), Qt::CaseInsensitive)) {
            TDateTime date = 0;
            if (ReadImportDateLine(line, date)) {
                result.DateFound = true;
                result.Date = date;
            }
            continue;
        }
        // The first counted line uses up the header's place even when it has no tab, a blank line
        // included. No table is made then, and the next line with a tab fails at the work.Exists
        // test below.
        const bool isHeader = !headerSeen;
        headerSeen = true;
        if (!line.contains(QLatin1Char('\t'))) {
            // A spreadsheet's semicolon-separated file would read as no columns and no rows.
            if (isHeader && line.contains(QLatin1Char(';'))) {
                finish();
                return fail(ImportFileLineText(ImportText::SemicolonSeparated, lineNr));
            }
            continue;
        }
        const QStringList parts = ImportFileValues(line);
        if (isHeader) {
            // Column names as the table needs them: present and unique (without regard to case).
            QSet<QString> seen;
            // "Name" and "NAME" count as the same column. The check runs before work.Columns is
            // set, so a refused header leaves no columns and no table.
            for (const QString& name : parts) {
                if (name.isEmpty() || seen.contains(name.toUpper())) {
                    finish();
                    return fail();
                }
                seen.insert(name.toUpper());
            }
            // The order matters: the table is created from Columns, and Exists is set only once
            // the creation has succeeded.
            work.Columns = parts;
            ImportFileCreateTable(db, work);
            work.Exists = true;
            QStringList columns;
            // Autoinc is left out, so the database numbers the rows.
            for (int c = 0; c < parts.size(); ++c)
                columns << ImportColumnName(c);
            rows = std::make_unique<TImportBulkInsert>(db, work.Table, columns);
            continue;
        }
        if (!work.Exists) {
            finish();
            return fail();
        }
        // Only a surplus is refused; a shorter row is filled up below. This also keeps the index c
        // inside work.Columns in the length check that follows.
        if (parts.size() > work.Columns.size()) {
            finish();
            return fail(ImportFileLineText(ImportText::TooManyValues, lineNr)
                            .arg(parts.size())
                            .arg(work.Columns.size()));
        }
        for (int c = 0; c < parts.size(); ++c)
            if (parts[c].size() > ImportValueSize) {
                finish();
                return fail(ImportFileLineText(ImportText::ValueTooLong, lineNr)
                                .arg(work.Columns[c])
                                .arg(ImportValueSize));
            }
        values.clear();
        // Add needs one value per column: under a header of three columns a row of "a" and "b"
        // gets an empty third value.
        for (int c = 0; c < work.Columns.size(); ++c)
            values << (c < parts.size() ? QVariant(parts[c]) : QVariant(QString()));
        rows->Add(values);
        ++result.Rows;
    }
    // The loop also ends when reading breaks off, so the error state has to tell that from the
    // true end of the file.
    if (file.error() != QFileDevice::NoError) {
        finish();
        return fail();
    }
    finish();
    return result;
}

std::vector<TImportMapping> BuildImportMapping(const TImportWorkTable& work)
{
    std::vector<TImportMapping> mapping;
    if (!work.Exists)
        return mapping;
    // An entry's index is its column's position in the work table, by which the import run finds
    // the column. Destination 0 is the "<->" item, and such a column is not imported.
    for (const QString& name : work.Columns)
        mapping.push_back({name, 0});
    return mapping;
}

void WriteImportScheme(const QString& path, const std::vector<TImportMapping>& mapping)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so after a failure an
    // existing scheme is still whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    QByteArray text;
    for (const TImportMapping& m : mapping)
        text += QByteArray::number(m.DestinationField) + "\r\n";
    if (file.write(text) != text.size() || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}

bool ApplyImportScheme(const QString& path, std::vector<TImportMapping>& mapping)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Entries and lines are paired by position alone, not by header text. When a line is no
    // number, its entry is already 0 and the later entries still hold what they had.
    for (TImportMapping& m : mapping) {
        m.DestinationField = 0;
        const QString line = file.atEnd() ? QString() : QString::fromUtf8(ImportFileChomp(file.readLine()));
        if (line.isEmpty())
            continue;
        int number = 0;
        if (!TryStrToInt(line, number))
            return false;
        // The number is not checked against a destination list here; the import run treats one
        // outside its kind's list as no destination.
        m.DestinationField = number;
    }
    return true;
}

TImportMemory ReadImportMemory(const QString& iniPath)
{
    TIniFile ini(iniPath);
    TImportMemory memory;
    const QString section = QLatin1String(ImportFileMemorySection);
    // A label that still holds its own name holds nothing.
    memory.LastSchemeFile = ini.ReadString(section, QLatin1String(ImportFileLastScheme), QString());
    if (memory.LastSchemeFile == QLatin1String(ImportFileLastScheme))
        memory.LastSchemeFile.clear();
    const QString code = ini.ReadString(section, QLatin1String(ImportFileLastBatchCode), QString());
    // Text that is no number also gives 0, the value for no batch code.
    memory.LastBatchCodeId = code == QLatin1String(ImportFileLastBatchCode) ? 0 : StrToIntDef(code, 0);
    return memory;
}

void WriteImportMemory(const QString& iniPath, const TImportMemory& memory)
{
    TIniFile ini(iniPath);
    const QString section = QLatin1String(ImportFileMemorySection);
    // A batch code of 0 or below is written as an empty text, which ReadImportMemory turns back
    // into 0; 12 is written as "12".
    ini.WriteString(section, QLatin1String(ImportFileLastScheme), memory.LastSchemeFile);
    ini.WriteString(section, QLatin1String(ImportFileLastBatchCode),
                    memory.LastBatchCodeId > 0 ? QString::number(memory.LastBatchCodeId) : QString());
}
