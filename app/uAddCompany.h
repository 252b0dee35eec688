#pragma once
// Adding a company as one all-or-nothing step.
//
// The company is made in a temporary folder ".adding-<token>" beside its final place in "data/":
// the type's template is extracted there, checked (a company database of the current structure
// that passes the integrity check), given its name and unique id in one transaction, marked as
// not yet listed, renamed to its final name, listed in "databases.lst" and unmarked. An add holds a
// lock file beside its temporary folder until it ends, so other programs leave it alone.
//
// A failure undoes what was done. A program killed at any moment leaves either a temporary folder
// (hidden, never listed, removed by the next add or chooser) or a whole, named company that carries
// the mark, which the next chooser lists: never a half company, and never one named after the
// template.

#include "app/uCompanyList.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
struct TTableDef;

struct TAddCompanyRequest {
    QString PrivateFolder;   // the installation's private folder; companies live in its "data/"
    QString TemplateArchive; // the chosen company type's template archive
    QString TypedName;       // written into the database as typed; the list gets it trimmed
    QString UniqueId;        // the company's fresh unique id; MakeFileStamp() when empty
    QString CountryCode;     // the code page of a list made on Windows
    // A backup rather than a template (a restore as a new company): only the entries TakeEntry accepts
    // are extracted (none: all), and a database of an earlier structure is taken as it is; it is
    // upgraded when the company is first opened.
    std::function<bool(const QString& entryName)> TakeEntry = {};
    bool EarlierStructure = false;
};

struct TAddedCompany {
    QString FolderName; // below "data/"
    QString FolderPath;
    TCompanyEntry Entry; // as listed
};

// The texts of the refusals (translated by the window that shows them).
inline const char* const EmptyCompanyNameText = "Please enter company name";
inline const char* const NoCompanyFolderText =
    "A folder for this company name cannot be made. Please choose another name";
inline const char* const UnusableTemplateText =
    "The template of the chosen company type is not a usable company database. The company was not "
    "created";

// Adds the company. Raises ECompanyRefused for an empty name, a name that gives no folder name the
// list can hold, an empty or foreign template and an unreadable list; any other failure raises
// EInOutError or EDatabaseError. Either way nothing of the company is left behind.
TAddedCompany AddCompany(const TAddCompanyRequest& request);

// A company on a database server: a database of its own there, made from the type's template (the
// same tables, indexes and seed rows as a company folder gets) and listed with the server's place.
struct TAddServerCompanyRequest {
    TAddCompanyRequest Company; // the private folder, template, name, unique id and code page
    TCompanyEntry Place;        // Server (host), IP (address), Port and Andmebaas (the database name)
};

inline const char* const ServerDatabaseNameText =
    "The database name may hold only lower-case letters a-z, digits and underscores, must begin with a "
    "letter or an underscore and may be at most 63 characters long";
// The list tells a company on this computer by the host "localhost" exactly (or none): a server company
// listed so could never be opened as one. A server on this computer is "LOCALHOST" (upper case).
inline const char* const ServerHostNameText =
    "Please enter the server computer's name as the host; \"localhost\" stands for a company kept on this "
    "computer (a server on this computer is \"LOCALHOST\")";
inline const char* const ServerDatabaseExistsText =
    "A database of this name exists on the server already. Please choose another name";

// True for a database name that needs no quoting on the server and that the server keeps as typed.
bool IsPlainServerDatabaseName(const QString& name);

// Adds the company on the server of request.Place with the account stored for that server
// (ServerLoginOfEntry). The database is created, then filled in one transaction and checked like a
// company folder (current structure, integrity, `company-name` and `unique-id`), then listed.
// Raises ECompanyRefused for an empty company name, a database name that is not plain or exists
// already, an unusable template and an unreadable list; any failure after the database was created
// drops it again, so the server keeps no half company.
TAddedCompany AddServerCompany(const TAddServerCompanyRequest& request);

// The company types offered for a new company: "sets.ini" of the program folder, one section per type
// with its "Name" and template archive "FileName" (a section without a name is skipped).
struct TOfferedCompanyType {
    QString Name;
    QString TemplateArchive; // full path
};
QList<TOfferedCompanyType> ReadCompanyTypes(const QString& programFolder);

// Lists a company folder that already exists below "data/" (the editor's hidden mode), under the
// name typed (the company's own name replaces it at its first open). Raises ECompanyRefused when
// the list cannot be read; the list is left as it was on any failure.
void ListExistingCompany(const QString& privateFolder, const QString& countryCode, const QString& typedName,
                         const QString& folderName);

// Removes the temporary folders of adds that were killed and lists the companies that were put in
// place but not listed; adds still running in another program are left alone. Errors are ignored
// (what cannot be finished now is finished next time).
void FinishInterruptedAdds(const QString& privateFolder, const QString& countryCode);

// Copies every row of one company table between two company databases (either engine), many rows to
// a statement; inside the caller's transaction.
void CopyCompanyTableRows(TDatabase& from, TDatabase& to, const TTableDef& table);
// Copies every row of the tables from a company file into a company database on a server, many rows
// to a statement (each statement is a round trip); the server then numbers new rows after the copied
// ones and after the ids the file has used. Inside the caller's transaction.
void CopyCompanyRowsToServer(TDatabase& from, TDatabase& to, const std::vector<TTableDef>& tables);
