/*
 * Restates the archived entries of one archive as a journal batch of sums, and finds the batch
 * that an archive already has. CreateArchiveTransaction goes from checks to writes: first the
 * archive and its dates, then the batch code and number, then the batch, the archive's link to it
 * and the entries. The sums come from ENTRIES_ARCHIVE, so the entries have to be in that table
 * before the call. A refusal is raised as EDatabaseError, and the commit comes after the last
 * entry.
 */
#include "maintenance/uArchiveTransaction.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

namespace {

QString ArchiveTransactionTr(const char* text)
{
    return TranslatedText(QLatin1String(text), QLatin1String(ArchiveTransactionText::Section));
}

void ArchiveTransactionFits(const char* table, const char* column, const QString& text)
{
    // CheckColumnText answers with the refusal's text, or an empty text when the value fits; the
    // label it gets reads like "BATCHCODES.CODE".
    const QString refusal =
        CheckColumnText(QLatin1String(table), QLatin1String(column),
                        QStringLiteral("%1.%2").arg(QLatin1String(table), QLatin1String(column)), text);
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
}

// The archive code's id, its row made first when the setting names none (or a row that is gone).
int ArchiveTransactionCode(TDatabase& db, QString& code)
{
    // A missing or non-numeric setting reads as 0 and leads straight to a new code.
    const int stored = GetUserSetting(db, QLatin1String(ArchiveTransactionText::SettingKey)).toInt();
    if (stored != 0) {
        const auto rows =
            db.ExecuteRows(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"), {stored});
        if (!rows.empty()) {
            code = rows.front()[0].toString();
            return stored;
        }
    }
    code = QLatin1Char(' ') + ArchiveTransactionTr(ArchiveTransactionText::Code);
    const QString name = ArchiveTransactionTr(ArchiveTransactionText::CodeName);
    // Translations can be longer than the column, so both texts are checked before the row is
    // written.
    ArchiveTransactionFits("BATCHCODES", "CODE", code);
    ArchiveTransactionFits("BATCHCODES", "NAME", name);
    db.Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES (?, ?, 0)"),
               {code, name});
    // The id is read before the setting is saved, as that save may insert a row of its own.
    const int id = int(db.LastInsertId());
    SetUserSetting(db, QLatin1String(ArchiveTransactionText::SettingKey), QString::number(id));
    return id;
}

} // namespace

int ArchiveTransactionBatch(TDatabase& db, int archiveId)
{
    // The join drops a BATCHID whose batch is gone or belongs to another module, so such an
    // archive counts as having none and can get a new transaction.
    const QVariant id =
        db.ExecuteScalar(QStringLiteral("SELECT b.ID FROM ARCHIVES a JOIN BATCHES b ON b.ID = a.BATCHID "
                                        "WHERE a.AutoInc = ? AND b.MODULEID = 'A'"),
                         {archiveId});
    return id.isValid() && !id.isNull() ? id.toInt() : 0;
}

TArchiveTransaction CreateArchiveTransaction(TDatabase& db, int archiveId)
{
    TTransaction unit(db);
    // The claims come before the first read because the check for an existing transaction and the
    // next number have to hold until the commit.
    db.ClaimWrites(QStringLiteral("ARCHIVES"));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    db.ClaimWrites(QStringLiteral("USERSETTINGS"));

    const auto archives = db.ExecuteRows(
        QStringLiteral("SELECT PERIODSTART, PERIODEND, CURRENCYID FROM ARCHIVES WHERE AutoInc = ?"),
        {archiveId});
    if (archives.empty())
        throw EDatabaseError(ArchiveTransactionTr(ArchiveTransactionText::NotStored).arg(archiveId));
    if (const int existing = ArchiveTransactionBatch(db, archiveId))
        throw EDatabaseError(
            ArchiveTransactionTr(ArchiveTransactionText::HasTransaction).arg(archiveId).arg(existing));
    // The two dates serve different ends: the start picks the financial year that numbers the
    // batch, the end gives the batch its date and period.
    const TDateTime periodStart = StoredDay(archives.front()[0]);
    const TDateTime periodEnd = StoredDay(archives.front()[1]);
    const int currencyId = archives.front()[2].toInt();
    const TJournalYear year = JournalYear(db, periodStart);
    const int periodId = GetPeriodIdOfDate(db, periodEnd);
    if (year.Id == 0 || periodId == 0)
        throw EDatabaseError(ArchiveTransactionTr(ArchiveTransactionText::NoYear)
                                 .arg(TData::DateToSql(year.Id == 0 ? periodStart : periodEnd)));

    TArchiveTransaction t;
    QString code;
    t.BatchCodeId = ArchiveTransactionCode(db, code);
    t.Nr = NextJournalNr(db, t.BatchCodeId, year.Start, year.Finish, 0);
    t.BatchInfo = code + QStringLiteral(" - ") + QString::number(t.Nr);
    const QString memo = ArchiveTransactionTr(ArchiveTransactionText::Memo) + QLatin1Char(' ') + t.BatchInfo;
    ArchiveTransactionFits("ARCHIVES", "BATCHINFO", t.BatchInfo);
    ArchiveTransactionFits("ENTRIES", "MEMO", memo);

    db.Execute(
        QStringLiteral(
            "INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, CURRENCYON, "
            "ISDELETED, MODULEID, CURRENCYID, CURRENCYRATE) VALUES (?, ?, ?, ?, ?, 0, 0, 'A', ?, 0)"),
        {t.BatchCodeId, t.Nr, QString::number(t.Nr), TData::DateToSql(periodEnd), periodId, currencyId});
    t.BatchId = int(db.LastInsertId());
    db.Execute(QStringLiteral("UPDATE ARCHIVES SET BATCHID = ?, BATCHINFO = ? WHERE AutoInc = ?"),
               {t.BatchId, t.BatchInfo, archiveId});

    // One group per account, division and currency: the currency sums of two currencies are never
    // added together. Ordered by account code, then division.
    const auto groups = db.ExecuteRows(
        QStringLiteral(
            "SELECT e.ACCOUNTID, COALESCE(NULLIF(e.DIVISIONID, 0), 1) AS DIVISION, e.CURRENCYID, "
            "SUM(e.DEBIT), SUM(e.DEBITCURRENCY), SUM(e.CREDIT), SUM(e.CREDITCURRENCY), MIN(a.CODE) "
            "FROM ENTRIES_ARCHIVE e LEFT OUTER JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID "
            "WHERE e.ARCHIVEID = ? "
            "GROUP BY e.ACCOUNTID, COALESCE(NULLIF(e.DIVISIONID, 0), 1), e.CURRENCYID "
            "ORDER BY 8, 1, 2, 3"),
        {archiveId});
    int nr = 0;
    // Writes one side of a group and leaves the other side at 0. The limit is tested on the raw
    // sums, and g[7], the account's code, names the account in the refusal.
    const auto write = [&](const QVariantList& g, double base, double currency, bool debit) {
        if (!JournalAmountInRange(base) || !JournalAmountInRange(currency))
            throw EDatabaseError(ArchiveTransactionTr(ArchiveTransactionText::TooLarge).arg(g[7].toString()));
        // Adding binary values drifts: 0.1 + 0.2 gives 0.30000000000000004, which is stored as
        // 0.3.
        const double b = RoundMoney(base), c = RoundMoney(currency);
        db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                  "CURRENCYRATE, DEBIT, DEBITCURRENCY, CREDIT, CREDITCURRENCY, MEMO) "
                                  "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                   {t.BatchId, ++nr, g[0], g[1], g[2], debit ? b : 0.0, debit ? c : 0.0, debit ? 0.0 : b,
                    debit ? 0.0 : c, memo});
        // FIRSTID is the entry's own id, known after the insert, hence the second statement.
        const qint64 id = db.LastInsertId();
        db.Execute(QStringLiteral("UPDATE ENTRIES SET FIRSTID = ? WHERE ID = ?"), {id, id});
    };
    for (const QVariantList& g : groups) {
        const double debit = g[3].toDouble(), debitCurrency = g[4].toDouble();
        const double credit = g[5].toDouble(), creditCurrency = g[6].toDouble();
        // A group with debit 150 and credit 50 gives two entries. A side is left out when both its
        // amounts round to 0; a currency amount alone is enough to keep it.
        if (RoundMoney(debit) != 0 || RoundMoney(debitCurrency) != 0)
            write(g, debit, debitCurrency, true);
        if (RoundMoney(credit) != 0 || RoundMoney(creditCurrency) != 0)
            write(g, credit, creditCurrency, false);
    }
    t.Entries = nr;
    unit.Commit();
    return t;
}
