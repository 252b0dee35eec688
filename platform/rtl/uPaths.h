#pragma once
// File names and folders, with "/" as the only path delimiter. Folder names that these routines
// return end in "/".

#include <QString>

QString IncludeTrailingPathDelimiter(const QString& path);
// "a/b/c.txt" -> "a/b/"; "c.txt" -> "".
QString ExtractFilePath(const QString& fileName);
// "a/b/c.txt" -> "c.txt".
QString ExtractFileName(const QString& fileName);
// The extension with its dot, from the last dot of the name: "a/b.tar.gz" -> ".gz"; "" when none.
QString ExtractFileExt(const QString& fileName);
// Replaces (or adds) the extension; extension includes its dot: ChangeFileExt("a.txt", ".ini").
QString ChangeFileExt(const QString& fileName, const QString& extension);

// FileExists is false for a folder, DirectoryExists for a file.
bool FileExists(const QString& fileName);
bool DirectoryExists(const QString& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const QString& path);
// Deletes a file (never a folder); false when it could not.
bool DeleteFile(const QString& fileName);

// The folder of the running executable, where the installation files lie. Tests point it at a
// throw-away installation; an empty text restores the executable's folder.
QString ProgramFolder();
void SetProgramFolderForTests(const QString& folder);
// The system's folder for temporary files.
QString TempFolder();
