#pragma once
// The installation's list of companies ("databases.lst" in the private folder) and the names the
// company chooser derives from it: folder names for new companies, shortened folder paths.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

inline const char* const CompanyListFileName = "databases.lst";

// The column names of the file, in their order, and the width each value is cut to when read.
const QStringList& CompanyListFields();
int CompanyListFieldWidth(int column);
QString CompanyEntryValue(const TCompanyEntry& entry, int column);
void SetCompanyEntryValue(TCompanyEntry& entry, int column, const QString& value);

// The entry written when an installation has no list yet.
TCompanyEntry DefaultCompanyEntry();
// An entry for a company added by the chooser.
TCompanyEntry NewLocalCompanyEntry(const QString& name, const QString& folderName);

// Text of a file made outside Zolbek: UTF-8 when it is valid UTF-8 (a BOM is dropped), else the
// Windows code page of the installation's country (1257 Estonia, 1250 Poland, 1252 otherwise).
QString DecodeOutsideText(const QByteArray& bytes, const QString& countryCode);

// Reads the list; columns are matched by the names of the first line without regard to case and
// unknown columns are skipped. A missing or empty file leaves the list as it was and returns false.
bool ReadCompanyList(const QString& path, const QString& countryCode, QList<TCompanyEntry>& list);
// Writes the whole list (UTF-8, CR LF) in one step, so a failure leaves the old file. TABs and
// line breaks inside a value would break the format and become blanks. Raises EInOutError.
void WriteCompanyList(const QString& path, const QList<TCompanyEntry>& list);

// Reduces every folder that is a path to its last component; returns whether any changed.
bool ShortenFolderPaths(QList<TCompanyEntry>& list);
// The text behind the last path delimiter, after one trailing delimiter is removed.
QString LastPathComponent(const QString& path);

// The company name as a folder name: trimmed, characters a Windows file name cannot hold become
// "_", a few local letters lose their marks, and device names get "_" around them.
QString NameToFolderName(const QString& name);
bool IsReservedDeviceName(const QString& name);
// folderName, or folderName + " (n)" for the first n in 2..200 that names no existing entry of
// dataFolder; empty when every one is taken (an existing company folder is never reused).
QString FreeFolderName(const QString& dataFolder, const QString& folderName);
