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

// Turns a name chosen by the program (a mutex, a window class) into a file name that stays inside
// its folder: characters other than letters, digits, '.', '_' and '-' become '_', and a hash of
// the original is appended whenever the name had to change or be shortened, so distinct names stay
// distinct.
QString SafeFileName(const QString& name, int maxLength = 64);
