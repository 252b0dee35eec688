#pragma once
// Routines of the main window's unit that do not need the window: the program's folders, the
// per-run first-open test of report windows, the company folder list, the default mail program and
// the texts for crash reports. The stored secrets' encryption, shared with the mailer, comes from
// platform/net/uCryptText, included here for the callers.

#include "platform/net/uCryptText.h" // CryptText and the private folder's move, shared with the mailer

#include <QString>
#include <QStringList>
#include <functional>

// The local application folder: the user's local application-data folder followed by
// "Vrenk Zolbek/" (start marker, report designer settings, the sessions' private folders).
QString LocalApplicationFolder();
// The start marker left while Zolbek runs; present at start it means the last run did not end
// cleanly, and the automatic company login is skipped.
QString StartMarkerPath();

// Translation in the main window's section "Main" (the text unchanged while no data module exists).
QString TranslateMain(const QString& text);
// Shows a text in the message window, through the hook the window layer installs at start
// (InstallWindowHooks, fWindowRoutines.h); without one the text is only written to the log.
void ShowInMessageWindow(const QString& text);
using TMessageWindowHook = std::function<void(const QString& text)>;
void SetMessageWindowHook(TMessageWindowHook hook);

// Always true: report dialogs store and restore their parameters.
bool IsParamsStoreEnabled();
// Reads key formName of [Forms] in "doResetParams.ini" of the private folder (default "1"), writes
// "0" there and answers whether the value read was 1.
bool IsFirstOpenInRun(const QString& privateFolder, const QString& formName);

// True when the program lies in a system-wide installation folder (/usr, /opt), the nearest thing
// to a Program Files folder; false on any failure.
bool IsInProgramFiles();

// Moves the company folders ("data/") and the settings files of the old private folder into the new
// one unless the new one has its "data" folder already; answers whether it moved them (the first
// start after the change). Every copy is read back against its source, and the company list's
// entries that name a company folder by its full old path name it in the new place. The companies
// are copied beside their new place and renamed into it at the end, so a failure (EOSError) leaves
// no half "data" folder that a later start would take as done, and the old files untouched. Only
// then are the old files removed, where the program may remove them.
bool MovePrivateFolder(const QString& oldPrivate, const QString& newPrivate);

// Adds prefix + "/" + name for every sub-folder of "data/" in the private folder, letting pending
// events run after each entry.
void ListCompanyFolders(const QString& privateFolder, const QString& prefix, QStringList& list);

// The desktop's default handler of "mailto:" links (the user's choice, else the system's), as the
// desktop file name; empty when none is set.
QString GetDefaultMailClient();

// For crash reports: the locale settings of the session, and the running programs.
QString GetRegionalSettingsText();
QString GetProcessListText();
