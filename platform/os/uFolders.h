#pragma once
// Where things live on this computer, and who and what it is. Every folder ends in "/"; an empty
// text means the folder cannot be determined.

#include "platform/rtl/uPaths.h"

#include <QString>

// The user's XDG folders.
QString DesktopFolder();
QString DocumentsFolder();
// The per-user local application data folder (XDG data home); the program adds its own subfolder.
QString LocalAppDataFolder();
// TempFolder(), ProgramFolder() and SetProgramFolderForTests() come from platform/rtl/uPaths.h.

// The user's data folder of a program: "<XDG data home>/<name>/" ($XDG_DATA_HOME, else
// ~/.local/share). Empty when the data home cannot be determined.
QString UserDataFolder(const QString& name);

// Makes a folder and its missing parents; what is made gets mode 0700 whatever the umask. An
// existing folder of this user loses the group's and other users' right to write (no right is
// added). An empty text does nothing. Raises EOSError when the folder cannot be made or is not a
// folder.
void MakeOwnerOnlyFolder(const QString& folder);

// A file of this user stays writable by its owner only: a missing one is made empty with mode 0600
// whatever the umask (only when createMissing), an existing one loses the group's and other users'
// right to write. Raises EOSError when the file cannot be made.
void MakeOwnerOnlyFile(const QString& path, bool createMissing = true);

// The private folder for mutex and message sockets: $ZOLBEK_RUNTIME_DIR when set (tests isolate
// themselves with it), else $XDG_RUNTIME_DIR/zolbek, else /tmp/zolbek-<uid>. Created with mode 0700
// when missing; raises EOSError when it is not a directory owned by this user.
QString RuntimeFolder();

// The login name of the user (empty when it cannot be read) and the computer's host name (empty when
// it cannot be read).
QString UserName();
QString ComputerName();

// A number that identifies this computer, as unsigned 32-bit decimal text: the first 8 hexadecimal
// digits of the system's machine id, else a stable hash of the host name.
QString MachineId();

// StableNameHash (platform/rtl/uStrings.h) makes the names other processes must find.

// Turns a name chosen by the program (a mutex, a window class) into a file name that stays inside
// its folder: characters other than letters, digits, '.', '_' and '-' become '_', and a hash of
// the original is appended whenever the name had to change or be shortened, so distinct names stay
// distinct.
QString SafeFileName(const QString& name, int maxLength = 64);
