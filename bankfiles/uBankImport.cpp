#include "bankfiles/uBankImport.h"

#include "app/uCodeRegisters.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <iterator>

std::function<bool(TDatabase& database, int entryId)> BankImportMatchHook;
std::function<void(TDatabase& database, const std::vector<TBankImportWritten>& written)> BankImportMatchBegin;
std::function<void(TDatabase& database)> BankImportMatchEnd;

namespace {

// The header's settings keys and the ini file's keys of section "Main", field by field.
struct TBankImportHeaderKey {
    const char* Setting;
    const char* Ini;
    QString TStatementHeader::*Field;
};
const TBankImportHeaderKey BankImportHeaderKeys[] = {
    {"bankimport-statement-date", "Date", &TStatementHeader::Date},
    {"bankimport-statement-account", "Account", &TStatementHeader::Account},
    {"bankimport-statement-name", "Name", &TStatementHeader::Name},
    {"bankimport-statement-regno", "RegNo", &TStatementHeader::RegNo},
    {"bankimport-statement-file", "File", &TStatementHeader::File},
    {"bankimport-statement-currency", "Currency", &TStatementHeader::Currency},
};

// The columns an entry fills, with the value each takes.
struct TBankImportColumn {
    const char* Column;
    QString TCamtEntry::*Field;
};
const TBankImportColumn BankImportTextColumns[] = {
    {"ACCSERVICERREF", &TCamtEntry::AccServicerRef},
    {"DBTRNAME", &TCamtEntry::DbtrName},
    {"DBTRACCOUNT", &TCamtEntry::DbtrAccount},
    {"CDTRNAME", &TCamtEntry::CdtrName},
    {"CDTRACCOUNT", &TCamtEntry::CdtrAccount},
    {"CDTDBTIND", &TCamtEntry::CdtDbtInd},
    {"STATUS", &TCamtEntry::Status},
    {"CURRENCY", &TCamtEntry::Currency},
    {"DOCUMENT", &TCamtEntry::Document},
    {"REFERENCENR", &TCamtEntry::ReferenceNr},
    {"DESCRIPTION", &TCamtEntry::Description},
    {"TRXDOMNCODE", &TCamtEntry::TrxDomnCode},
    {"TRXFMLYCODE", &TCamtEntry::TrxFmlyCode},
    {"TRXSUBFMLYCODE", &TCamtEntry::TrxSubFmlyCode},
    {"TRXPRTRYCODE", &TCamtEntry::TrxPrtryCode},
    {"TRXPRTRYISSUER", &TCamtEntry::TrxPrtryIssuer},
};

// The first value that does not fit its column, named by entry and column; empty when all fit.
QString BankImportTooLong(const TCamtRead& read, const TStatementHeader& header)
{
    for (const TBankImportHeaderKey& key : BankImportHeaderKeys)
        if (const QString refusal =
                CheckColumnText("USERSETTINGS", "VALUE", QLatin1String(key.Ini), header.*key.Field);
            !refusal.isEmpty())
            return refusal;
    // The columns' sizes are looked up once; an entry's caption is made only for the value refused.
    int sizes[std::size(BankImportTextColumns)];
    for (size_t c = 0; c < std::size(BankImportTextColumns); ++c)
        sizes[c] = ColumnSize("BIMPORT", BankImportTextColumns[c].Column);
    for (size_t i = 0; i < read.Entries.size(); ++i)
        for (size_t c = 0; c < std::size(BankImportTextColumns); ++c) {
            const TBankImportColumn& column = BankImportTextColumns[c];
            const QString& text = read.Entries[i].*column.Field;
            if ((sizes[c] == 0 || text.size() <= sizes[c]) && !text.contains(QChar(0)))
                continue;
            return CheckColumnText(
                "BIMPORT", column.Column,
                QStringLiteral("Entry %1, %2").arg(i + 1).arg(QLatin1String(column.Column)), text);
        }
    return {};
}

QVariant BankImportDate(const QString& isoDate)
{
    return isoDate.isEmpty() ? QVariant() : QVariant(isoDate);
}

void WriteBankImportIni(const QString& iniPath, const TStatementHeader& header)
{
    if (iniPath.isEmpty())
        return;
    try {
        TMemIniFile ini(iniPath);
        for (const TBankImportHeaderKey& key : BankImportHeaderKeys)
            ini.WriteString(QStringLiteral("Main"), QLatin1String(key.Ini), header.*key.Field);
        ini.UpdateFile();
    } catch (const Exception& e) {
        // The header is kept in the company's settings; the file only mirrors it for other tools.
        LogProblem(e);
    }
}

} // namespace

int BankImportRowCount(TDatabase& database)
{
    return database.ExecuteScalar(QStringLiteral("select count(*) from BIMPORT")).toInt();
}

TBankImportOutcome ImportStatement(TDatabase& database, const TCamtRead& read, const QString& fileName,
                                   const QString& iniPath,
                                   const std::function<void(int done, int total)>& progress)
{
    TBankImportOutcome outcome;
    TTransaction transaction(database);
    database.ClaimWrites(QLatin1String(BankImportClaim));
    // Under the claim: another workstation may have imported since this one looked.
    if (BankImportRowCount(database) > 0) {
        outcome.Refusal = QLatin1String(BankImportText::WorklistNotEmpty);
        return outcome;
    }
    TStatementHeader header = read.Header;
    header.RegNo = GetUserSetting(database, QLatin1String(BankImportHeaderKeys[3].Setting));
    header.File = fileName;
    if (const QString refusal = BankImportTooLong(read, header); !refusal.isEmpty()) {
        outcome.Refusal = refusal;
        return outcome;
    }
    // Proposals left without their entries (an approval of old) go with the old statement.
    database.Execute(QStringLiteral("delete from BIMPORTDETAILS"));
    QStringList columns;
    for (const TBankImportColumn& c : BankImportTextColumns)
        columns << QLatin1String(c.Column);
    columns << QStringLiteral("AMOUNT") << QStringLiteral("BOOKINGDATE") << QStringLiteral("VALUEDATE");
    // The rows go in blocks; their ids in ascending order are the file's order (the claim keeps other
    // workstations' rows out of the worklist).
    TImportBulkInsert insert(database, QStringLiteral("BIMPORT"), columns, QStringLiteral("ID"));
    std::vector<int> ids;
    const auto written = [&] {
        for (const QVariantList& r : insert.LastReturned())
            ids.push_back(r[0].toInt());
    };
    std::vector<TBankImportWritten> entries;
    entries.reserve(read.Entries.size());
    for (const TCamtEntry& e : read.Entries) {
        QVariantList values;
        values.reserve(columns.size());
        for (const TBankImportColumn& c : BankImportTextColumns)
            values << e.*c.Field;
        values << e.Amount << BankImportDate(e.BookingDate) << BankImportDate(e.ValueDate);
        insert.Add(std::move(values));
        entries.push_back({0, &e});
        if (insert.Pending() == 0)
            written();
    }
    if (insert.Pending() > 0) {
        insert.Flush();
        written();
    }
    std::sort(ids.begin(), ids.end());
    // The ids in ascending order are the entries' in file order.
    if (ids.size() == entries.size())
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i].Id = ids[i];
    else
        entries.clear();
    for (const TBankImportHeaderKey& key : BankImportHeaderKeys)
        SetUserSetting(database, QLatin1String(key.Setting), header.*key.Field);

    outcome.Read = int(ids.size());
    if (BankImportMatchHook && BankImportMatchBegin)
        BankImportMatchBegin(database, entries);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!BankImportMatchHook || BankImportMatchHook(database, ids[i]))
            ++outcome.Imported;
        if (progress)
            progress(int(i + 1), int(ids.size()));
    }
    if (BankImportMatchHook && BankImportMatchEnd)
        BankImportMatchEnd(database);
    transaction.Commit();
    WriteBankImportIni(iniPath, header);
    return outcome;
}

TStatementHeader LoadStatementHeader(TDatabase& database, const QString& iniPath)
{
    TStatementHeader header;
    bool stored = false;
    for (const TBankImportHeaderKey& key : BankImportHeaderKeys) {
        QString value;
        if (FindUserSetting(database, QLatin1String(key.Setting), value)) {
            stored = true;
            header.*key.Field = value.trimmed();
        }
    }
    if (stored || iniPath.isEmpty() || !QFile::exists(iniPath))
        return header;
    try {
        TMemIniFile ini(iniPath);
        for (const TBankImportHeaderKey& key : BankImportHeaderKeys)
            header.*key.Field = ini.ReadString(QStringLiteral("Main"), QLatin1String(key.Ini), {});
    } catch (const Exception& e) {
        // An unreadable header file leaves the header empty; the entries stay as they are.
        LogProblem(e);
        return {};
    }
    return header;
}

bool DeleteBankImportEntry(TDatabase& database, int entryId)
{
    TTransaction transaction(database);
    database.ClaimWrites(QLatin1String(BankImportClaim));
    if (!database.ExecuteScalar(QStringLiteral("select 1 from BIMPORT where ID = ?"), {entryId}).isValid())
        return false;
    // Splits are addressed by their entry: another entry's line may carry the same key.
    database.Execute(QStringLiteral("delete from BIMPORTPROJECTS where DOCUMENTID = ?"), {entryId});
    database.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ?"), {entryId});
    database.Execute(QStringLiteral("delete from BIMPORT where ID = ?"), {entryId});
    transaction.Commit();
    return true;
}

void ClearBankImport(TDatabase& database, const QString& iniPath)
{
    TTransaction transaction(database);
    database.ClaimWrites(QLatin1String(BankImportClaim));
    database.Execute(QStringLiteral("delete from BIMPORT"));
    database.Execute(QStringLiteral("delete from BIMPORTDETAILS"));
    database.Execute(QStringLiteral("delete from BIMPORTPROJECTS"));
    QVariantList values;
    for (const TBankImportHeaderKey& key : BankImportHeaderKeys)
        values << QLatin1String(key.Setting);
    database.Execute(QStringLiteral("delete from USERSETTINGS where NAME in (?, ?, ?, ?, ?, ?)"), values);
    transaction.Commit();
    if (!iniPath.isEmpty() && QFile::exists(iniPath) && !QFile::remove(iniPath))
        qWarning("Cannot delete %s", qPrintable(iniPath)); // the next import writes the header anew
}
