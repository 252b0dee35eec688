#pragma once
// The connection to a company database (one SQLite file) with the process-wide memory database
// attached as `memory`, transactions, introspection and the engine's error reporting.
// No engine types appear here: a second backend can stand behind the same interface.

#include "platform/db/uSchema.h"
#include "platform/rtl/uExceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDatabase;
class TDatabaseEngine;
struct TDatabasePrivate;

namespace dbinternal {
TDatabaseEngine* ServerEngine(const TDatabase* db);
} // namespace dbinternal

// The engine code of a statement or open that names a table that does not exist. The data module
// raises and recognises its refusals by it ("Table or backup file 'x' does not exist").
constexpr int ErrTableNotFound = 11010;
// The engine code of the simulated write failure (FailNthWriteForTests).
constexpr int ErrSimulatedWriteFailure = 99001;
// The engine code of a write claim that waited its time for another writer (ClaimWrites).
constexpr int ErrWriteClaimBusy = 99002;

// What a lost connection to a database server tells the user. The commit's answer lost: the changes
// may or may not be kept (ECommitOutcomeUnknown). Lost inside a transaction: nothing of it was kept
// (EConnectionLost). The connection cannot be made again yet: %1 the server, %2 why (EConnectionLost).
inline const char* const CommitOutcomeUnknownText =
    "The connection to the database server was lost while the changes were being saved. They may or may "
    "not have been saved: look in the journal before entering it again.";
inline const char* const ConnectionLostText =
    "The connection to the database server was lost before the work under way was finished: nothing of "
    "it was saved. The connection is made again at the next action.";
inline const char* const ReconnectFailedText =
    "The connection to the database server %1 was lost and cannot be made again now (%2). It is tried "
    "again at the next action.";

// True when the error says that a table is missing; `table` receives its name when asked.
bool IsTableNotFound(const EDatabaseError& e, QString* table = nullptr);
// Raises EDatabaseError when a statement took fewer of the values given than there were: a value
// left over means the caller and the SQL text disagree.
void CheckAllValuesUsed(qsizetype given, int used, const QString& sql);
// Raises the missing-table error for `table`, as the engine does when a table cannot be opened.
[[noreturn]] void RaiseTableNotFound(const QString& table);

// The file name of a company's database inside its folder.
inline const char* const CompanyDatabaseFileName = "company.db";

// A column as the engine describes it.
struct TColumnInfo {
    QString Name;
    QString DeclaredType; // "VARCHAR(40)", "DATE", ...
    TFieldType DataType = ftUnknown;
    int Size = 0; // characters of a text column, 0 otherwise
    bool NotNull = false;
    bool PrimaryKey = false;
    QVariant Default; // the default's SQL text, invalid when none
};

// An index as the engine describes it.
struct TIndexInfo {
    QString Name;
    QStringList Fields; // with " DESC" where descending
    bool Unique = false;
    bool CaseInsensitive = false; // the first text field compares with NOCASE
};

// Where a company kept on a database server is reached. The password is used to connect only.
struct TServerLogin {
    QString Host;
    int Port = 5432;
    QString Database;
    QString User;
    QString Password;
    // A database the program only passes through (the server's maintenance database, one it lists):
    // nothing is made in it, so a role that does not own it may connect. A company database is
    // opened without it: there the case-blind collation must be, made by the owner when missing.
    bool PassingThrough = false;
};

class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject* parent = nullptr);
    ~TDatabase() override;

    // The component name (e.g. "database").
    QString DatabaseName() const { return objectName(); }
    void SetDatabaseName(const QString& name) { setObjectName(name); }

    // Opens "<folder>/company.db", created when missing unless mayCreate is false: then a missing or
    // empty (zero-byte) file fails with EDatabaseError and nothing is written.
    void OpenCompanyFolder(const QString& folder, bool mayCreate = true);
    // Opens a database file; ":memory:" gives a private in-memory main database.
    void Open(const QString& filePath, bool mayCreate = true);
    // Connects to a database server instead of a file: statements, transactions, the write
    // failure switch and the datasets work on it as on a file (see uSqlDialect.h for the SQL).
    //
    // A server connection that was lost (the server restarted, the network broke) is made again with
    // the same login at the next statement or transaction start outside a transaction: the layer sets
    // up its session functions again, then the hook set by SetAfterReconnect runs. A read that found
    // the connection lost outside a transaction runs once more on the new connection. Inside a
    // transaction the connection is never made again: the unit's statements are lost with the old
    // session, so its statements and its commit raise EConnectionLost until it is rolled back. A
    // commit (or a write outside a transaction) whose answer was lost raises ECommitOutcomeUnknown.
    // The memory tables of the lost session are gone with it: they are not made again (their rows
    // cannot be), and a statement naming one fails as a missing table saying so.
    void OpenServer(const TServerLogin& login);
    bool IsServer() const;
    // Runs after a lost server connection was made again, for what the program had set up on its
    // session (a lock it held). A hook that raises refuses the new connection: the statement that
    // found it lost fails with that error, and the next action tries again.
    void SetAfterReconnect(std::function<void()> hook);
    // While set on the open connection, a long statement lets the program go on: pump runs about
    // every 50 ms while a statement works (the file: between its steps of work; a server: while
    // its answer is awaited). Answering false stops the statement under way, which then fails with
    // EStatementStopped; a unit it ran in can then only be rolled back. A statement that the pump
    // starts on this connection fails with EDatabaseError (the connection is busy). Unset: none.
    void SetStatementPump(std::function<bool()> pump);
    // Closes every dataset on this connection, then the connection. Memory tables stay.
    void Close();
    // Whether pid is the server process of a connection to db's server that this program closed in
    // the last few seconds. The server lists such a process until it has ended, a moment after the
    // close; a check for other sessions waits for these and need not wait for any other.
    static bool ClosedHereLately(const TDatabase& db, qint64 pid);
    bool Connected() const;
    // The file name given to Open and its folder (empty for ":memory:").
    QString FileName() const;
    QString Directory() const;

    // The process-wide connection that keeps the memory database alive and that memory tables use
    // by default. Its own main database is a private empty in-memory one.
    static TDatabase* MemoryDatabase();
    // Where memory tables that name no database of their own live (TMemTable, a TTable of
    // "memory.X"): the memory database, or the connection set here. On a database server memory
    // tables are the connection's own, so a server company's connection is set here while it is
    // open, and the memory tables its statements join with live on it; nullptr goes back to the
    // memory database (as does closing the connection set).
    static TDatabase* MemoryTablesDatabase();
    static void SetMemoryTablesDatabase(TDatabase* db);
    // Closes the datasets open on this connection.
    void CloseDataSets();

    // Runs the statement(s) with positional ('?') or named (':name', values in order of first
    // appearance) parameters, the values taken in order by the statements; returns the number of
    // rows changed.
    int Execute(const QString& sql, const QVariantList& params = {});
    // Runs several statements separated by ';' (';' inside literals and comments is respected).
    void ExecuteScript(const QString& sql);
    // First column of the first row, invalid QVariant when there is no row.
    QVariant ExecuteScalar(const QString& sql, const QVariantList& params = {});
    // All rows of a statement, each a list of column values.
    std::vector<QVariantList> ExecuteRows(const QString& sql, const QVariantList& params = {});
    // The engine's integrity complaints about the whole database; empty when it passes.
    QStringList IntegrityProblems();
    qint64 LastInsertId() const;
    int Changes() const;

    // Introspection; a table name may carry a schema ("memory.X").
    bool TableExists(const QString& table);
    QStringList GetTableNames(const QString& schema = QStringLiteral("main"));
    QStringList GetFieldNames(const QString& table);
    std::vector<TColumnInfo> GetColumns(const QString& table);
    QStringList IndexNames(const QString& table);
    std::vector<TIndexInfo> GetIndexes(const QString& table);

    // Transactions. A nested start joins the running one; when an inner level rolls back, the
    // whole unit is rolled back: the outer Commit then raises and nothing is kept. A transaction
    // started inside a read snapshot (TReadSnapshot) joins the snapshot in the same way.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    int TransactionDepth() const;
    // True while the outermost unit of this connection is a read snapshot.
    bool InReadSnapshot() const;

    // The write claim. Every save, delete, numbering or import calls it first in its transaction,
    // before it reads what it checks or numbers. Rule: of two transactions that claim one subject,
    // the second waits until the first has committed or rolled back, so no two workstations pass the
    // same duplicate check or take the same number. On the company file the transaction becomes the
    // file's writer (the file has one writer, so every subject at once); on a server it takes a
    // transaction-scoped advisory lock keyed by the subject, which the server frees at commit or
    // rollback. The subject is the table whose rows the save numbers or checks ("BATCHES"),
    // case-blind. Waits as long as the file engine waits for its writer (10 s), then raises
    // EEngineError with ErrWriteClaimBusy. Raises when no transaction runs.
    void ClaimWrites(const QString& subject);

    // Test switch: the n-th write from now on (INSERT/UPDATE/DELETE statement, or a dataset's
    // Post or Delete) raises EEngineError with ErrSimulatedWriteFailure; 0 turns it off. The
    // count is process-wide, over all connections; the switch turns itself off once it fired.
    static void FailNthWriteForTests(int n);
    // Test switch: the process kills itself (SIGKILL) just before its n-th write from now on, as a
    // program killed there; 0 turns it off. For a child process of a test only.
    static void KillAtNthWriteForTests(int n);

    // Test switch: the next commit of a transaction (on any connection) is carried out and then
    // raises ECommitOutcomeUnknown, as when the server's answer to it is lost; the switch turns itself
    // off once it fired. It shows how a save tells a kept unit whose outcome it cannot know.
    static void LoseNextCommitAnswerForTests(bool on = true);

    // Called by the layer before each write; raises when the test switch says so.
    static void CheckWriteForTests();

    // The file engine's handle, for the layer's own units only; raises on a server connection.
    void* Handle() const;

    // Datasets register themselves so that Close can close them first.
    void RegisterDataSet(TDataSet* dataSet);
    void UnregisterDataSet(TDataSet* dataSet);

signals:
    void AfterConnect();
    void BeforeDisconnect();

private:
    friend TDatabaseEngine* dbinternal::ServerEngine(const TDatabase* db);
    friend class TReadSnapshot;
    // The connection whose transaction this one's statements and transactions join: the memory
    // database's own connection follows a read snapshot of a company file on the same thread.
    TDatabase* Joined() const;
    std::unique_ptr<TDatabasePrivate> d;
};

// Guard for one unit of work: starts (or joins) a transaction; rolls back in its destructor unless
// Commit() was called.
class TTransaction {
public:
    explicit TTransaction(TDatabase* db);
    explicit TTransaction(TDatabase& db) : TTransaction(&db) {}
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit();
    void Rollback();

private:
    TDatabase* FDb;
    bool FDone = false;
};

// One reading of the books: from the guard's start to its end every statement on the connection
// sees the books as they stood at its start, however other workstations save meanwhile. A report
// run holds one, so that its figures (a comparison column, a total, a profit row) come from one
// state of the books, before or after another workstation's save, never from both.
// - Company file: one read transaction, its snapshot taken at the start. Server: a REPEATABLE READ
//   transaction, its snapshot taken at the start.
// - Memory tables stay writable: the run's own statements write them in the snapshot's unit; on a
//   company file, the program's memory database connection (TDatabase::MemoryDatabase) joins the
//   snapshot on the same thread while it lasts, as the memory database has one writer at a time.
// - Nesting: inside a running transaction (another snapshot, a save) the guard joins it and does
//   nothing of its own. A transaction started inside the snapshot joins it: its writes are kept
//   when the snapshot ends, and its rollback rolls back everything the snapshot's unit wrote. A
//   write claim under a snapshot of a company file fails when another workstation saved since the
//   snapshot began, as what was read is no longer the books.
// - The end commits (nothing of the books is written by a reading; the memory tables it made stay),
//   after the rows still to be read of open queries are read, on every way out, errors included.
class TReadSnapshot {
public:
    explicit TReadSnapshot(TDatabase& db);
    ~TReadSnapshot();
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;
    // False when the guard joined a running transaction.
    bool Started() const { return FStarted; }

private:
    TDatabase& FDb;
    bool FStarted = false;
    TDatabase* FFollowedBefore = nullptr; // the snapshot this one's thread followed before
};

// Exclusive use of a company folder by one program: a lock file in the folder held with flock().
// The kernel frees the lock when the holder dies.
class TExclusiveLock {
public:
    ~TExclusiveLock();
    TExclusiveLock(const TExclusiveLock&) = delete;
    TExclusiveLock& operator=(const TExclusiveLock&) = delete;
    void Release();
    const QString& Folder() const { return FFolder; }

private:
    friend std::unique_ptr<TExclusiveLock> TryLockExclusive(const QString& folder);
    TExclusiveLock(QString folder, int fd) : FFolder(std::move(folder)), FFd(fd) {}
    QString FFolder;
    int FFd = -1;
};

// Takes the folder's exclusive lock; nullptr when another holder has it (or the folder is missing).
std::unique_ptr<TExclusiveLock> TryLockExclusive(const QString& folder);
// True when someone holds the folder's exclusive lock (probes without keeping it).
bool IsLockedExclusive(const QString& folder);
// The lock file's name inside a company folder.
inline const char* const ExclusiveLockFileName = "company.lck";
// The mode a company folder's lock file is made with, as every file of a company folder (the owner
// writes it, the group reads it), whatever the umask.
constexpr unsigned CompanyLockFileMode = 0640;
// Opens the folder's lock file for locking, made with CompanyLockFileMode when missing; the open
// descriptor (close-on-exec), or -1 with errno set.
int OpenCompanyLockFile(const QString& folder);
