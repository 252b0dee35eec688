#pragma once
// The installation's list of companies ("databases.lst" in the private folder) and the names the
// company chooser derives from it: folder names for new companies, shortened folder paths.

#include "platform/rtl/uExceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A refusal whose message is a text for the user (not yet translated): nothing was changed.
ZOLBEK_EXCEPTION_CLASS(ECompanyRefused, Exception)

// One company of the list; the member names are the file's column names.
struct TCompanyEntry {
    QString FirmaNimi;      // the name shown in the list
    QString Server;         // database server host; "localhost" or empty is this computer
    QString Andmebaas;      // folder below "data/" of the private folder, or a full path
    QString Protokoll;      // lock protocol text, passed on only
    QString ConnectionType; // passed on only
    QString Port;
    QString IP;
    bool operator==(const TCompanyEntry&) const = default;
};

// Where a listed company lies, for the data module's session: the server "localhost" when none is
// listed (this computer, not a remote session); the listed address, else the listed server's name,
// else 127.0.0.1; the port as ServerPortOfText reads it (app/uServerLogin.h); the database is the
// listed folder. False when the listed port is not a port number: no connection can be made with it.
struct TSessionSettings;
bool SessionOfEntry(const TCompanyEntry& entry, TSessionSettings& session);

inline const char* const CompanyListFileName = "databases.lst";
// The refusal shown while the list file cannot be read (it is then never written over).
inline const char* const CompanyListUnreadableText =
    "The company list \"databases.lst\" cannot be read, so it is left as it is. Please correct or remove it";

// The column names of the file, in their order, and the width each value is cut to when read.
const QStringList& CompanyListFields();
int CompanyListFieldWidth(int column);
QString CompanyEntryValue(const TCompanyEntry& entry, int column);
void SetCompanyEntryValue(TCompanyEntry& entry, int column, const QString& value);

// The entry written when an installation has no list yet.
TCompanyEntry DefaultCompanyEntry();
// An entry for a company added by the chooser.
TCompanyEntry NewLocalCompanyEntry(const QString& name, const QString& folderName);

// One line of a file made outside Zolbek: UTF-8 when it is valid UTF-8, else the Windows code page
// of the installation's country (1257 Estonia, 1250 Poland, 1252 otherwise). Lines are decoded one
// by one, so a line added by hand in another encoding cannot garble the others. False when the line
// is neither (a byte the code page does not define): such text would be written back garbled.
bool DecodeOutsideLine(const QByteArray& line, const QString& countryCode, QString& text);

enum class TCompanyListRead {
    Read,      // the list holds the file's entries
    Missing,   // no file, or a file without lines: the list is left as it was
    Unreadable // not a company list (no header naming the folder column, a line that cannot be
               // decoded, a read error): the list is left as it was and the file must not be
               // written over
};

// Reads the list; the BOM is dropped, columns are matched by the names of the first line without
// regard to case and unknown columns are skipped.
TCompanyListRead ReadCompanyList(const QString& path, const QString& countryCode, QList<TCompanyEntry>& list);
// Writes the whole list (UTF-8, CR LF) in one step, so a failure leaves the old file; the file gets
// mode 0600 whatever the umask. TABs and line breaks inside a value would break the format and
// become blanks. Raises EInOutError.
void WriteCompanyList(const QString& path, const QList<TCompanyEntry>& list);

// Changes the list file from what it holds now (a missing file is an empty list): change edits the
// list and answers whether to write it. Programs sharing the private folder change the list one at
// a time, under a lock file beside it (a holder that died counts as gone; waiting for a living one
// ends after a few seconds with EInOutError). An unreadable file raises ECompanyRefused with
// CompanyListUnreadableText and is left as it is.
void UpdateCompanyList(const QString& path, const QString& countryCode,
                       const std::function<bool(QList<TCompanyEntry>&)>& change);

// Reduces every folder that is a path to its last component; returns whether any changed.
bool ShortenFolderPaths(QList<TCompanyEntry>& list);
// The text behind the last path delimiter, after one trailing delimiter is removed.
QString LastPathComponent(const QString& path);

// The company name as a folder name: trimmed, characters a Windows file name cannot hold become
// "_", a few local letters lose their marks, and device names get "_" around them.
QString NameToFolderName(const QString& name);
bool IsReservedDeviceName(const QString& name);
// Whether a new company may get this folder name: the list holds it unchanged (at most the folder
// column's width, no TAB, line break or other control character) and the file system can make it
// (at most 255 bytes). A company whose folder the list cannot name could never be opened.
bool IsHoldableFolderName(const QString& folderName);
// folderName, or folderName + " (n)" for the first n in 2..200 that names no existing entry of
// dataFolder; empty when every one is taken (an existing company folder is never reused).
QString FreeFolderName(const QString& dataFolder, const QString& folderName);
