#include "bankfiles/uBankImport.h"

#include "app/uCodeRegisters.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QFile>
#include <QHash>
#include <QSet>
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

// The references of the list that bank payments carry, compared without regard to case (by the
// references' index), upper-cased.
QSet<QString> BankImportReferencesOnPayments(TDatabase& database, const QStringList& references)
{
    QSet<QString> stored;
    constexpr qsizetype chunk = 200;
    for (qsizetype at = 0; at < references.size(); at += chunk) {
        const QStringList part = references.mid(at, chunk);
        QStringList marks;
        QVariantList values;
        for (const QString& r : part) {
            marks << QStringLiteral("?");
            values << r;
        }
        for (const QVariantList& row : database.ExecuteRows(
                 QStringLiteral(
                     "select BANKIMPORTREF from PAYMENTS where BANKIMPORTREF COLLATE NOCASE in (%1)")
                     .arg(marks.join(QStringLiteral(", "))),
                 values))
            stored.insert(row[0].toString().trimmed().toUpper());
    }
    return stored;
}

// An entry's amount as its payment carries it: money out negative.
double BankImportSigned(const TCamtEntry& e)
{
    const double amount = RoundMoney(e.Amount);
    return e.CdtDbtInd.trimmed() == QLatin1String("DBIT") ? -amount : amount;
}

// The file's entries the books hold already where their own references do not show it (those the
// matching drops: uStatementMatch), read under the worklist's claim; references gets the reference
// each entry is stored under. A bank may give one reference to several entries of a day, and a file
// names an entry once or with others of its reference, so an entry with the bank's reference is
// known by that reference, its side, amount and booking date, and counted: the books hold such an
// entry as often as payments carry the reference itself with that sign, amount and date (it was once
// in its file) or a reference derived from those (KeyedEntryReference, it was one of several), and the
// file's first that many entries equal in them are met before, the others new. An entry whose payment
// carries the reference an earlier version derived from what it says is met before too.
std::vector<char> BankImportMetBefore(TDatabase& database, const TCamtRead& read,
                                      std::vector<QString>& references)
{
    const size_t n = read.Entries.size();
    std::vector<char> met(n, 0);
    references.clear();
    for (const TCamtEntry& e : read.Entries)
        references.push_back(e.AccServicerRef);
    if (read.Identities.size() != n)
        return met;
    const QString& account = read.Header.Account;

    // The entries of each key in file order, the keys in the order first met.
    QStringList keys;
    QHash<QString, std::vector<size_t>> byKey;
    QHash<QString, int> perReference;
    QStringList formers;
    for (size_t i = 0; i < n; ++i) {
        const TCamtEntryIdentity& identity = read.Identities[i];
        if (!identity.FormerReference.isEmpty())
            formers << identity.FormerReference;
        if (identity.BankReference.isEmpty())
            continue;
        const QString key = KeyedEntryReference(account, identity.BankReference, read.Entries[i], 0);
        std::vector<size_t>& entries = byKey[key];
        if (entries.empty())
            keys << key;
        entries.push_back(i);
        ++perReference[identity.BankReference.toUpper()];
    }
    const QSet<QString> formerOnPayments = BankImportReferencesOnPayments(database, formers);

    // The ranks of each key's derived references on payments: looked up a window at a time, a window
    // beyond the entries of the key in the file, until a window finds none.
    QHash<QString, QSet<int>> ranks;
    QStringList asking = keys;
    QHash<QString, int> from;
    while (!asking.isEmpty()) {
        QStringList digests;
        QHash<QString, std::pair<QString, int>> digestOf;
        for (const QString& key : asking) {
            const size_t first = byKey.value(key).front();
            const int size = int(byKey.value(key).size()) + 1;
            for (int rank = from.value(key) + 1; rank <= from.value(key) + size; ++rank) {
                const QString d = KeyedEntryReference(account, read.Identities[first].BankReference,
                                                      read.Entries[first], rank);
                digests << d;
                digestOf.insert(d.toUpper(), {key, rank});
            }
            from[key] += size;
        }
        QStringList further;
        QSet<QString> furtherKeys;
        for (const QString& stored : BankImportReferencesOnPayments(database, digests)) {
            const auto& [key, rank] = digestOf.value(stored);
            ranks[key].insert(rank);
            if (!furtherKeys.contains(key)) {
                furtherKeys.insert(key);
                further << key;
            }
        }
        asking = further;
    }

    // The payments of this own account that carry a repeated reference itself, by reference
    // (upper-cased): their dates and signed amounts. Another account's payment is another entry.
    const std::vector<int> ofAccount =
        AccountBankIds(database, StatementBankId(database, account, read.Header.Currency));
    // Counted by reference, day and signed amount in cents, so that each key finds its count at once.
    QHash<QString, QHash<std::pair<TDateTime, qint64>, int>> plain;
    for (const QString& key : keys) {
        const std::vector<size_t>& entries = byKey[key];
        const QString reference = read.Identities[entries.front()].BankReference;
        // Once in the file, the entry's own reference finds it (the matching's check).
        if (perReference.value(reference.toUpper()) < 2 || plain.contains(reference.toUpper()))
            continue;
        QHash<std::pair<TDateTime, qint64>, int>& rows = plain[reference.toUpper()];
        for (const QVariantList& r : database.ExecuteRows(
                 QStringLiteral(
                     "select DATE, SUMMA, BANKID from PAYMENTS where BANKIMPORTREF = ? COLLATE NOCASE"),
                 {reference}))
            if (OfAccount(ofAccount, r[2]))
                ++rows[{StoredDay(r[0]), MoneyCents(r[1].toDouble())}];
    }

    for (const QString& key : keys) {
        const std::vector<size_t>& entries = byKey[key];
        const TCamtEntry& sample = read.Entries[entries.front()];
        const QString reference = read.Identities[entries.front()].BankReference.toUpper();
        const TDateTime day = StoredDay(sample.BookingDate);
        const QSet<int>& stored = ranks[key];
        const size_t known =
            size_t(stored.size()) +
            size_t(plain.value(reference).value({day, MoneyCents(BankImportSigned(sample))}));
        // A new entry takes the first rank no payment carries (one deleted may have left a gap): the
        // ranks are taken in order, so the search goes on from the last one taken.
        int rank = 0;
        for (size_t k = 0; k < entries.size(); ++k) {
            const size_t i = entries[k];
            if (k < known) {
                met[i] = 1;
                continue;
            }
            if (perReference.value(reference) > 1) {
                ++rank;
                while (stored.contains(rank))
                    ++rank;
                references[i] =
                    KeyedEntryReference(account, read.Identities[i].BankReference, read.Entries[i], rank);
            }
        }
    }
    for (size_t i = 0; i < n; ++i)
        if (formerOnPayments.contains(read.Identities[i].FormerReference.toUpper()) &&
            !read.Identities[i].FormerReference.isEmpty())
            met[i] = 1;
    return met;
}

} // namespace

int StatementBankId(TDatabase& db, const QString& account, const QString& currencyCode)
{
    return db
        .ExecuteScalar(
            QStringLiteral("select ID from BANK where BANKACCOUNTNR = ? and CURRENCYID = ? order by ID"),
            {account, GetCurrencyIdByCode(db, currencyCode)})
        .toInt();
}

std::vector<int> AccountBankIds(TDatabase& db, int bankId)
{
    std::vector<int> ids;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select o.ID from BANK b join BANK o on o.BANKACCOUNTNR = b.BANKACCOUNTNR and "
                            "o.CURRENCYID = b.CURRENCYID where b.ID = ? order by o.ID"),
             {bankId}))
        ids.push_back(r[0].toInt());
    return ids;
}

bool OfAccount(const std::vector<int>& ids, const QVariant& bankId)
{
    return std::find(ids.begin(), ids.end(), bankId.toInt()) != ids.end();
}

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
    // Entries met before are not stored; they count as read and ignored.
    std::vector<QString> references;
    const std::vector<char> metBefore = BankImportMetBefore(database, read, references);
    std::vector<TCamtEntry> kept;
    kept.reserve(read.Entries.size());
    for (size_t i = 0; i < read.Entries.size(); ++i)
        if (!metBefore[i]) {
            kept.push_back(read.Entries[i]);
            kept.back().AccServicerRef = references[i];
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
    entries.reserve(kept.size());
    for (const TCamtEntry& e : kept) {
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

    outcome.Read = int(read.Entries.size());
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
