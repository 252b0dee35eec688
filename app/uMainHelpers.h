#pragma once
// Routines of the main window's unit that do not need the window: the program's folders, the
// per-run first-open test of report windows, password encryption for stored secrets, the company
// folder list, the default mail program and the texts for crash reports.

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

// Where the private folder moves for a program installed in a system-wide folder (the relocation
// of the data folders): the user's data folder dataHome followed by "Vrenk/" and the program folder's
// path below /usr or /opt; empty for a program that lies elsewhere.
QString RelocatedPrivateFolder(const QString& programFolder, const QString& dataHome);
// Moves the company folders ("data/") and the settings files of the old private folder into the new
// one unless the new one has its "data" folder already; answers whether it moved them (the first
// start after the change). The companies are copied beside their new place and renamed into it at the
// end, so a failure (EOSError) leaves no half "data" folder that a later start would take as done. The
// old files are removed where the program may remove them.
bool MovePrivateFolder(const QString& oldPrivate, const QString& newPrivate);

// Encrypts ("E") or decrypts ("D") a stored secret (SMTP passwords) with AES-256-GCM under the
// installation's key file; any other mode, and any failure, gives an empty text. The result of "E"
// is lower-case hexadecimal: a 12-byte nonce, the cipher text and the 16-byte tag. Zolbek and the
// mailer share the key file, so each reads what the other stored.
QString CryptText(const QString& mode, const QString& text, const QString& privateFolder);
// The key file in the private folder: 32 random bytes, created on first use readable and writable
// by its owner only (0600).
QString CryptKeyFilePath(const QString& privateFolder);

// Adds prefix + "/" + name for every sub-folder of "data/" in the private folder, letting pending
// events run after each entry.
void ListCompanyFolders(const QString& privateFolder, const QString& prefix, QStringList& list);

// The desktop's default handler of "mailto:" links (the user's choice, else the system's), as the
// desktop file name; empty when none is set.
QString GetDefaultMailClient();

// For crash reports: the locale settings of the session, and the running programs.
QString GetRegionalSettingsText();
QString GetProcessListText();
