#pragma once
// Where the books live, and the access modes of company folders. A company's files hold its books and the
// users' password hints, so no one but the owner and the owner's group may read them, whatever the umask was
// when they were made.

#include "platform/os/uInstallFolders.h"

#include <QString>

// Gives a company folder made here, its subfolders and files their modes: folders 0750, files 0640
// (owner only: 0700, 0600). Raises EInOutError naming what could not be changed.
void SetCompanyFolderModes(const QString& folder, bool ownerOnly = false);
// Whether the company folder keeps its books from the group as well (no group rights on the folder).
bool IsOwnerOnlyCompanyFolder(const QString& folder);

// Takes from an existing company folder and the files directly in it every right of other users and
// the group's right to write (never adds a right). What cannot be changed (another owner's file) is
// left as it is.
void TightenCompanyFolderModes(const QString& folder);

// The installation's private folder holds the company list ("databases.lst"), the settings files
// ("zolbek.ini", "lastlogin.ini", ...) and the company folders below "data/". It is never the
// program folder by default, since a build or an update replaces that: the key "PrivateFolder" of
// section [Folders] in the installation's "sets.ini" names the place (a relative path is taken from
// the program folder), else it is the user's data folder "<XDG data home>/zolbek/". With a trailing
// "/"; empty when neither can be determined.
QString InstallationPrivateFolder(const QString& programFolder);

// Makes the installation's private folder ready for a start and returns it. The folder and its
// "data/" are made with mode 0700, "zolbek.ini" with 0600 (whatever the umask); existing ones, and
// "databases.lst", lose other users' right to write. A private folder without a company list that
// is not the program folder takes over what an earlier version kept beside the program: a copy of
// every company folder of its "data/" (the demo too; a name the new "data/" holds already is left
// out), and its list, "lastlogin.ini" and other settings files ("zolbek.ini", "secret.key", window
// layouts, colours, printer) as they are, so every entry and the last login open the same company
// here. Nothing beside the program is changed. Raises EOSError or EInOutError when the folder
// cannot be made or a copy fails (what was copied whole stays; the next start goes on from there).
QString PreparePrivateFolder(const QString& programFolder);

// Copies a folder with its subfolders and files (links are left out) and reads every copy back:
// a copy that differs from its source raises EInOutError naming it, as does one that cannot be made.
// What was copied stays; the caller copies into a place of its own and removes it on failure.
void CopyFolderChecked(const QString& from, const QString& to);
// Whether two files hold the same bytes (false when either cannot be read).
bool SameFileContents(const QString& a, const QString& b);
