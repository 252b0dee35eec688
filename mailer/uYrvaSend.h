#pragma once
// The sending of a mailer job: every mail row of status 1, in ID order, with a pause before each,
// over one SMTP connection opened by the first mail that needs it.
//
// Several mailers may work on one queue (two workstations, two users of one computer), so a row is
// claimed before it is sent: one short committed write that only one sender can win, STATUS 3 with the
// sender's name (SPARAM1) and the claim's time by the database's clock (SPARAM2, UTC). No transaction
// or lock is held over the SMTP exchange. A row another sender claimed is passed over, unless the
// claim is older than the claim time-out (its sender died): then it is taken over and sent again.
// Once the server has accepted a mail, the row's STATUS 2, SENTDATE and LOG are recorded only while
// the row is still claimed by this sender (a row released, taken over or removed meanwhile is not
// marked), together with the invoice's EMAIL_SENT_DATE (to the minute), which is marked whenever the
// mail went out. A failed mail goes back to STATUS 1 with the attempt's log in LOG, an empty
// attachment is stored as 4, and the run goes on; a database error ends the run.
//
// A row's Message-ID is made at its first claim from the claiming run's own random key (SPARAM3) and
// the row's ID, and kept: every later attempt at the row, by any sender, sends the same Message-ID,
// while two copies of a company (a restore beside the original, a copied folder, an old backup put
// back) never share one for different mails.

#include "mailer/uYrvaJob.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

struct TYrvaRow {
    int Id = 0;
    QString Name;  // RCPTNAME
    QString Email; // RCPTADDRESS
    int Status = 0;
};

struct TYrvaJob {
    bool HasSettings = false; // no settings row: the mailer closes without a word
    TConfigData Config;
    std::vector<TYrvaRow> Rows; // every mail row (not STATUS 999), in ID order
};

// Reads the settings row (the first of STATUS 999 in ID order) and the mail rows.
TYrvaJob ReadYrvaJob(TDatabase& db);

// The body of every mail of a run: the plain text of the rich-text file in the company folder, or
// "-" when there is none or it holds only blanks and line breaks.
QString YrvaMailBody(const QString& companyFolder, const QString& bodyFileName);

// End codes of a run.
enum TYrvaEnd { yeFinished = 0, yeAborted = 1, yeSomeFailed = 2 };

struct TYrvaProgress {
    int Processed = 0;
    double Percentage = 0;
    int RowId = 0;
    int Status = 0; // the list status of the row: 3, 2 or 4
};

struct TYrvaSendSettings {
    TConfigData Config;
    QString Password; // decrypted
    QString Body;
    int Delay = DefaultDelay;
    // This sender's name in its claims and the run's Message-ID key; empty: made by the sender.
    QString Claimer;
    QString MessageKey;
    int ClaimTimeoutSeconds = DefaultClaimTimeout;
    int ConnectTimeoutMs = 30000;
    int ReadTimeoutMs = 60000;
    QString CaFile; // empty: the system's certificate store
};

struct TYrvaSendHooks {
    std::function<bool()> Stopped; // the stop request, asked before each row and in each pause slice
    std::function<void(const TYrvaProgress&)> Progress;
    std::function<void(int ms)> Sleep;                 // one pause slice; default: the thread sleeps
    std::function<TDateTime()> Now;                    // default: the clock
    std::function<void(const char* point)> Checkpoint; // a seam at the points a crash matters
};

class TYrvaSender {
public:
    TYrvaSender(TDatabase& db, TYrvaSendSettings settings, TYrvaSendHooks hooks);
    ~TYrvaSender();
    TYrvaSender(const TYrvaSender&) = delete;
    TYrvaSender& operator=(const TYrvaSender&) = delete;

    // Sends the rows (the job's mail rows, their IDs in order); answers the end code.
    int Run(const std::vector<int>& rowIds);

    int Processed() const { return FProcessed; }
    bool SentAny() const { return FSentAny; }
    // The database error that ended the run, empty when none did.
    const QString& DatabaseError() const { return FDatabaseError; }

private:
    enum class TOutcome { Skipped, Sent, Failed, Empty, Stopped };
    TOutcome SendRow(int rowId, int index, int count);
    // Shows a row that another sender holds or has finished as it now stands.
    TOutcome PassOver(int rowId, int index, int count);
    // claimed: started before the row was claimed.
    void RecordSent(int rowId, int invoiceId, const QStringList& log, const QElapsedTimer& claimed);
    bool Pause();
    void Show(int rowId, int index, int count, int status);
    void Point(const char* name) const;
    TDateTime Clock() const;

    TDatabase& FDb;
    TYrvaSendSettings FSettings;
    TYrvaSendHooks FHooks;
    TSmtpClient FSmtp;
    int FPauseUnitMs = 100;
    int FProcessed = 0;
    bool FSomeFailed = false;
    bool FSentAny = false;
    QString FDatabaseError;
};

// A new sender's name for its claims (unique: a random part and the process id; at most 32
// characters) and a new run's Message-ID key (32 hexadecimal digits).
QString NewYrvaClaimer();
QString NewYrvaMessageKey();

// The database's clock now, UTC, as 'yyyy-mm-dd hh:nn:ss.zzz' (the server's on a server company).
QString YrvaDatabaseNow(TDatabase& db);
// True when a row of this STATUS and claim time may be claimed at `now` (both texts of
// YrvaDatabaseNow): a pending row, or a sending row whose claim is timeoutSeconds old or older (or
// has no readable time).
bool YrvaRowClaimable(int status, const QString& claimedAt, const QString& now, int timeoutSeconds);

// Claims a row for the claimer: true when this call won it. Its Message-ID key is the row's own when
// an earlier attempt gave it one, else messageKey; *key receives it. Commits at once.
bool ClaimYrvaRow(TDatabase& db, int rowId, const QString& claimer, const QString& messageKey,
                  int timeoutSeconds, QString* key = nullptr);

// The results as written, one transaction each under the queue's write claim. Raise the layer's error
// (nothing kept then).
// Sent: the row only while the claimer still holds it (true then, also when it was recorded already);
// the invoice in any case.
bool RecordYrvaSent(TDatabase& db, int rowId, const QString& claimer, int invoiceId, const QStringList& log,
                    TDateTime now);
// Failed: the row back to pending with the attempt's log, only while the claimer holds it.
void RecordYrvaFailed(TDatabase& db, int rowId, const QString& claimer, const QStringList& log);
void RecordYrvaEmpty(TDatabase& db, int rowId);
