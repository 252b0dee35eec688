#pragma once
// The sending of a mailer job: every mail row of status 1, in ID order, with a pause before each,
// over one SMTP connection opened by the first mail that needs it. A row is read again just before
// it is sent: one another process has sent, failed or removed meanwhile is passed over, untouched. Once the
// server has accepted a mail, the row's STATUS 2, SENTDATE and LOG and the invoice's EMAIL_SENT_DATE (to the
// minute) are committed together under the queue's write claim, so a row is sent exactly when its invoice is
// marked sent. A failed mail keeps STATUS 1 with the attempt's log in LOG, an empty attachment is
// stored as 4, and the run goes on; a database error ends the run. Every attempt at one row carries
// the same Message-ID, so a mail that had to be sent again (the mailer died between the server's
// answer and the commit) is recognised as the same mail.

#include "mailer/uYrvaJob.h"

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
    QString CompanyUniqueId;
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
    // The row's STATUS as stored now; 0 when the row is gone.
    int StoredStatus(int rowId);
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

// The results as written, one transaction each, each claiming the queue first and changing the row
// only while it is still pending. Raise the layer's error (nothing kept then).
void RecordYrvaSent(TDatabase& db, int rowId, int invoiceId, const QStringList& log, TDateTime now);
void RecordYrvaFailed(TDatabase& db, int rowId, const QStringList& log);
void RecordYrvaEmpty(TDatabase& db, int rowId);
