#pragma once
// The sending thread of the mailer's window: it opens its own connection to the company, runs the
// job's mail rows (TYrvaSender), reports progress to the window through queued calls and ends with
// Ended(code). The window keeps the object until it has handled the end, so a stop request never
// reaches a thread that is gone; a stop is the thread's interruption request.

#include "mailer/uYrvaCompany.h"
#include "mailer/uYrvaSend.h"

#include <QThread>
#include <atomic>
#include <vector>

class TSendEmailThread : public QThread {
    Q_OBJECT
public:
    TSendEmailThread(TYrvaCompany company, TYrvaSendSettings settings, TYrvaSendHooks hooks,
                     std::vector<int> rowIds, QObject* parent = nullptr);
    bool SentAny() const { return FSentAny; }
    const QString& DatabaseError() const { return FDatabaseError; }

signals:
    void Progress(const TYrvaProgress& progress);
    void Ended(int code);

protected:
    void run() override;

private:
    TYrvaCompany FCompany;
    TYrvaSendSettings FSettings;
    TYrvaSendHooks FHooks;
    std::vector<int> FRowIds;
    std::atomic<bool> FSentAny{false};
    QString FDatabaseError;
};
