#pragma once
// Access modes of company folders. A company's files hold its books and the users' password hints,
// so no one but the owner and the owner's group may read them, whatever the umask was when they
// were made.

#include <QString>

// Gives a company folder made here, its subfolders and files their modes: folders 0750, files 0640.
// Raises EInOutError naming what could not be changed.
void SetCompanyFolderModes(const QString& folder);

// Takes from an existing company folder and the files directly in it every right of other users and
// the group's right to write (never adds a right). What cannot be changed (another owner's file) is
// left as it is.
void TightenCompanyFolderModes(const QString& folder);
