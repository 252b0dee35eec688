#pragma once
// Where the mailer finds the company Zolbek queued the mails in, and how it holds it.
//
// The first argument is the company folder, or for a company kept on a database server the entry
// as Zolbek reaches it: "server://<address>:<port>/<database>" (YrvaServerArgument). A server
// company is opened with the account Zolbek keeps for that server in the private folder they share
// ("zolbek.ini", section "DatabaseServer <address>:<port>", the password under the installation's
// key), and its body file lies in the private folder's "data/<database>" as Zolbek keeps it.
//
// Like every program that opens a company, the mailer holds the company lock shared for as long as
// it has the company open ("company.lck" of the folder; on a server the advisory lock), so that a
// structure upgrade or a repair never runs under it.

#include "platform/db/uDatabase.h"
#include "platform/os/uFileLock.h"

#include <QString>
#include <memory>

struct TYrvaCompany {
    bool Valid = false; // the argument names a company: an existing folder or a server entry
    bool Server = false;
    QString Folder;     // the company folder, or where the server company's body file lies
    TServerLogin Login; // a server company's login (host, port, database and the kept account)
    QString Identity;   // the folder or the entry, for the one-mailer-per-company mutex
};

// The argument for a server company.
QString YrvaServerArgument(const QString& address, int port, const QString& database);

// Reads the first argument; a server entry's account comes from the private folder.
TYrvaCompany YrvaCompanyOfArgument(const QString& argument, const QString& privateFolder);

// The named mutex that lets only one mailer run per company: the same name for the company in every
// process.
QString YrvaCompanyMutexName(const TYrvaCompany& company);

// A connection to the company that holds the company lock shared while it is open. Open raises the
// layer's error when the company cannot be opened, and EDatabaseError when a structure upgrade or a
// repair holds the company.
class TYrvaConnection {
public:
    TYrvaConnection() = default;
    ~TYrvaConnection();
    TYrvaConnection(const TYrvaConnection&) = delete;
    TYrvaConnection& operator=(const TYrvaConnection&) = delete;

    void Open(const TYrvaCompany& company);
    void Close();
    TDatabase& Db() { return FDb; }

private:
    TDatabase FDb;
    std::unique_ptr<TFileLock> FLock;
};
