#include "app/uEditLocks.h"

#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uTimer.h"

#include <cmath>

TEditLocks::TEditLocks(TDatabase* database) : FDatabase(database) {}

namespace {

TDateTime ToUtcDateTime(const QDateTime& instant)
{
    const QDateTime utc = instant.toUTC();
    return QDateToDate(utc.date()) +
           EncodeTime(utc.time().hour(), utc.time().minute(), utc.time().second(), utc.time().msec());
}

QDateTime FromDateTime(TDateTime value, Qt::TimeSpec zone)
{
    int hour, minute, second, msec;
    DecodeTime(value, hour, minute, second, msec);
    return QDateTime(DateToQDate(value), QTime(hour, minute, second, msec), zone);
}

} // namespace

QDateTime TEditLocks::DatabaseNow(TDatabase* database)
{
    try {
        // The server's clock at this statement (its now() would be the start of a running transaction).
        const QString sql =
            database->IsServer()
                ? QStringLiteral(
                      "select to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')")
                : QStringLiteral("select strftime('%Y-%m-%d %H:%M:%f', 'now')");
        const QString text = database->ExecuteScalar(sql).toString();
        TDateTime now = 0;
        if (TryIsoTextToDateTime(text, now) && now >= EncodeDate(1900, 1, 1))
            return FromDateTime(now, Qt::UTC);
    } catch (const Exception& e) {
        // The database's clock keeps workstations with wrong clocks apart; without it this one's is used.
        qWarning().noquote() << "Reading the database's clock failed:" << e.Message();
    }
    return QDateTime::currentDateTimeUtc();
}

TDateTime TEditLocks::Now() const
{
    return ToUtcDateTime(Clock ? Clock() : DatabaseNow(FDatabase));
}

QString TEditLocks::StoredTime(TDateTime utc)
{
    return DateTimeToIsoText(utc) + QLatin1Char('Z');
}

bool TEditLocks::ReadStoredTime(const QString& text, TDateTime& utc, bool zonelessIsUtc)
{
    const QString trimmed = text.trimmed();
    const bool isUtc = trimmed.endsWith(QLatin1Char('Z'));
    if (!isUtc && zonelessIsUtc)
        return TryIsoTextToDateTime(trimmed, utc);
    TDateTime value = 0;
    if (!TryIsoTextToDateTime(isUtc ? trimmed.chopped(1) : trimmed, value))
        return false;
    if (isUtc) {
        utc = value;
        return true;
    }
    // An earlier version's local time; within the hour the clocks go back it is ambiguous, and then
    // either reading is at worst an hour off for a lock that is minutes old at most.
    const QDateTime local = FromDateTime(value, Qt::LocalTime);
    if (!local.isValid())
        return false;
    utc = ToUtcDateTime(local);
    return true;
}

TEditLocks::TRow TEditLocks::LookUp(const QString& kind, int documentId)
{
    TRow row;
    const auto rows = FDatabase->ExecuteRows(
        QStringLiteral("select USER_ID, TIMEOUT from INUSE where TUNNUS = ? and ARVE_ID = ?"),
        {kind, documentId});
    if (!rows.empty()) {
        row.Found = true;
        row.User = rows.front().value(0).toString();
        row.Timeout = rows.front().value(1).toString();
    }
    return row;
}

// Abandoned when the last refresh is 45 seconds or more before now (counted in whole milliseconds,
// so that exactly 45 seconds is abandoned whatever the binary fractions of the times).
bool TEditLocks::IsAbandoned(const TRow& row, TDateTime now) const
{
    TDateTime refreshed = 0;
    if (!ReadStoredTime(row.Timeout, refreshed, FDatabase->IsServer()))
        return true; // a row without a readable time cannot be kept alive by anyone
    const auto elapsedMs = std::llround((now - refreshed) * 86400000.0);
    return elapsedMs >= qint64(AbandonSeconds) * 1000;
}

// Only the row as it was read: one refreshed meanwhile stays.
void TEditLocks::RemoveAbandoned(const QString& kind, int documentId, const TRow& row)
{
    if (row.Timeout.isNull())
        FDatabase->Execute(
            QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ? and TIMEOUT IS NULL"),
            {kind, documentId});
    else
        FDatabase->Execute(
            QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ? and TIMEOUT = ?"),
            {kind, documentId, row.Timeout});
}

bool TEditLocks::Take(const QString& kind, int documentId, const QString& user, QString* holder)
{
    const TDateTime now = Now();
    const TRow row = LookUp(kind, documentId);
    if (row.Found && !IsAbandoned(row, now)) {
        if (holder)
            *holder = row.User;
        return false;
    }
    try {
        TTransaction transaction(FDatabase);
        if (row.Found)
            RemoveAbandoned(kind, documentId, row);
        FDatabase->Execute(
            QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values (?, ?, ?, ?)"),
            {kind, documentId, user, StoredTime(now)});
        transaction.Commit();
        return true;
    } catch (const EEngineError&) {
        // The unique index refused a second row: another user took the document first. Any other
        // failure leaves the row as it was read (or none): that is no refusal but the failure.
        const TRow now = LookUp(kind, documentId);
        if (!now.Found || (row.Found && now.User == row.User && now.Timeout == row.Timeout))
            throw;
        if (holder)
            *holder = now.User;
        return false;
    }
}

bool TEditLocks::CheckBeforeDelete(const QString& kind, int documentId, QString* holder)
{
    const TRow row = LookUp(kind, documentId);
    if (!row.Found)
        return true;
    if (!IsAbandoned(row, Now())) {
        if (holder)
            *holder = row.User;
        return false;
    }
    RemoveAbandoned(kind, documentId, row);
    return true;
}

void TEditLocks::KeepAlive(const QString& kind, int documentId, const QString& user)
{
    FDatabase->Execute(
        QStringLiteral("update INUSE set TIMEOUT = ? where ARVE_ID = ? and USER_ID = ? and TUNNUS = ?"),
        {StoredTime(Now()), documentId, user, kind});
}

void TEditLocks::Release(const QString& kind, int documentId, const QString& user)
{
    FDatabase->Execute(QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ? and USER_ID = ?"),
                       {kind, documentId, user});
}

void TEditLocks::ClearAll()
{
    FDatabase->Execute(QStringLiteral("delete from INUSE"));
}

TDocumentLock::TDocumentLock(const QString& kind, TDatabase* database, QObject* owner)
    : QObject(owner), Locks(database), FKind(kind)
{
    const int interval = kind == QLatin1String(LockKind::Declaration) ? TEditLocks::DeclarationRefreshInterval
                                                                      : TEditLocks::RefreshInterval;
    Deamon = new TTimer(this, QStringLiteral("Deamon"), interval, false);
    Deamon->OnTimer = [this](TTimer*) { Locks.KeepAlive(FKind, FDocumentId, FUser); };
}

TDocumentLock::~TDocumentLock()
{
    // A window closed while editing lets go of its document.
    try {
        Release();
    } catch (const Exception& e) {
        qWarning().noquote() << "Releasing an edit lock failed:" << e.Message();
    }
}

void TDocumentLock::Show(const QString& text) const
{
    if (ShowMessage)
        ShowMessage(text);
    else
        ShowInMessageWindow(text);
}

bool TDocumentLock::Lock(int documentId, const QString& user)
{
    Release();
    QString holder;
    if (!Locks.Take(FKind, documentId, user, &holder)) {
        Show(TranslateMain(QStringLiteral("Another user (")) + holder +
             TranslateMain(QStringLiteral(") is already editing selected document")));
        return false;
    }
    FDocumentId = documentId;
    FUser = user;
    Deamon->SetEnabled(true);
    return true;
}

bool TDocumentLock::Locked() const
{
    return Deamon->Enabled();
}

void TDocumentLock::Release()
{
    if (!Deamon->Enabled())
        return;
    Deamon->SetEnabled(false);
    Locks.Release(FKind, FDocumentId, FUser);
}

bool TDocumentLock::CanDelete(int documentId)
{
    QString holder;
    if (Locks.CheckBeforeDelete(FKind, documentId, &holder))
        return true;
    Show(TranslateMain(QStringLiteral("Another user (")) + holder +
         TranslateMain(QStringLiteral(") is currently editing selected document. Deletion is impossible")));
    return false;
}
