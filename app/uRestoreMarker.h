#pragma once
// A company folder that a restore replaces with a new one. While the replacement runs, a marker
// beside the folder names the new folder (built under a hidden name) and the dated name the old one
// takes; the new folder holds a stamp until the old one has its dated name. Every open of a company
// folder first completes or undoes a replacement that stopped (FinishInterruptedRestore), so the
// company opened is whole: the old or the new. The restore (maintenance/uRestore.h) writes the
// marker and the stamp by these names.

#include "platform/rtl/uDateTime.h"

#include <QString>

// The stamp in the new folder: a folder that holds it took the company's place.
inline const char* const RestoreStampName = ".restore-new";

// The marker of the company folder's replacement: ".<folder name>.restore" beside the folder.
QString RestoreMarkerPath(const QString& companyFolder);

// A bare file name: no folder part, not "." or "..", nothing a file name cannot hold.
bool IsRestoreBareName(const QString& name);

// Removes a folder with everything in it (nothing for an empty path or a missing folder) / renames a
// folder. Raise EInOutError when the file system refuses.
void RemoveRestoreFolder(const QString& folder);
void RenameRestoreFolder(const QString& from, const QString& to);

// The dated name the old folder keeps: "<folder> before restore yyyy-mm-dd hhnnss" (a number added
// when taken).
QString KeptFolderName(const QString& companyFolder, TDateTime now);

// Completes or undoes a restore that stopped between its renames; nothing when none did. Called
// before a company folder is opened. Returns true when it had something to do.
bool FinishInterruptedRestore(const QString& companyFolder);
