#pragma once
// Advisory edit locks on documents, kept as rows of INUSE (kind, document id, holder, last refresh).
// An open editor refreshes its row; a row not refreshed for 45 seconds by the database's clock counts
// as abandoned and is taken over. The unique index on kind and document makes a take atomic: of two
// users taking one free document at once exactly one gets it.
// Refresh times are UTC, so the 45 seconds hold across a daylight-saving change: stored as
// 'yyyy-mm-dd hh:nn:ss.zzzZ'. A time without the "Z" was written in local time by an earlier version
// and is read as such. On a database server the clock is the server's and the column a timestamp
// that keeps no zone: every time there was written here, in UTC.

#include "platform/rtl/uDateTime.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class TDatabase;
class TTimer;

// Document kinds (INUSE.TUNNUS).
namespace LockKind {
inline const char* const Journal = "GJOURNAL";
inline const char* const Invoice = "INVOICE";
inline const char* const Bill = "BILLS";
inline const char* const Bank = "BANK";
inline const char* const Cash = "CASH";
inline const char* const Inventory = "INV";
inline const char* const Depreciation = "AMORT";
inline const char* const Declaration = "TAX";
inline const char* const PaymentOrder = "BANKCOM";
} // namespace LockKind

class TEditLocks {
public:
    static constexpr int AbandonSeconds = 45;
    // The editors' keep-alive interval; the VAT declaration editor refreshes faster.
    static constexpr int RefreshInterval = 20000;
    static constexpr int DeclarationRefreshInterval = 200;

    explicit TEditLocks(TDatabase* database);

    // The clock of the lock times, an instant; by default the database's (DatabaseNow). Tests replace it.
    std::function<QDateTime()> Clock;
    // Now in UTC.
    TDateTime Now() const;
    // The database's current time (UTC); this computer's when the database answers nothing usable.
    static QDateTime DatabaseNow(TDatabase* database);
    // The stored form of a UTC time, and a stored time (either form) read as UTC; false when unreadable.
    // zonelessIsUtc: a time without the "Z" is UTC too (a server's timestamp column).
    static QString StoredTime(TDateTime utc);
    static bool ReadStoredTime(const QString& text, TDateTime& utc, bool zonelessIsUtc = false);

    // Takes the lock of a document for the user: true when it was free or abandoned. Otherwise false
    // and holder is the user who holds it. A unit of work of its own: call it when an edit starts,
    // not inside a save's transaction.
    bool Take(const QString& kind, int documentId, const QString& user, QString* holder = nullptr);
    // Before a document is deleted: true when no one holds a live lock (an abandoned one is removed).
    bool CheckBeforeDelete(const QString& kind, int documentId, QString* holder = nullptr);
    void KeepAlive(const QString& kind, int documentId, const QString& user);
    // Removes the user's own lock row only: an editor whose abandoned lock was taken over never
    // removes the new holder's.
    void Release(const QString& kind, int documentId, const QString& user);
    // Data verification removes every lock.
    void ClearAll();

private:
    struct TRow {
        bool Found = false;
        QString User;
        QString Timeout;
    };
    TRow LookUp(const QString& kind, int documentId);
    bool IsAbandoned(const TRow& row, TDateTime now) const;
    void RemoveAbandoned(const QString& kind, int documentId, const TRow& row);
    TDatabase* FDatabase;
};

// One editor's lock on the document it edits: the kind, the locked document and the keep-alive
// timer `Deamon` (running while locked). Refusals are shown in the message window.
class TDocumentLock : public QObject {
    Q_OBJECT
public:
    TDocumentLock(const QString& kind, TDatabase* database, QObject* owner = nullptr);
    ~TDocumentLock() override;

    TEditLocks Locks;
    TTimer* Deamon;
    // The refusal message goes here; the message window when unset.
    std::function<void(const QString& text)> ShowMessage;

    // Takes the lock for editing; shows "Another user (...) is already editing selected document"
    // and answers false when another editor holds it.
    bool Lock(int documentId, const QString& user);
    bool Locked() const;
    int DocumentId() const { return FDocumentId; }
    // Ends the edit (save, cancel, discard, close): stops the timer and removes the own row.
    void Release();
    // Before deleting a document: shows the deletion message and answers false when it is held.
    bool CanDelete(int documentId);

private:
    void Show(const QString& text) const;
    QString FKind;
    QString FUser;
    int FDocumentId = 0;
};
