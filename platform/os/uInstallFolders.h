#pragma once
// The folders of an installation that are not the program folder: the private folder that holds the
// books and settings, and the user's cache for what is only downloaded.

#include <QString>

// The key "PrivateFolder" of section [Folders] in the installation's "sets.ini" names the private
// folder (a relative path is taken from the program folder: "." keeps the books beside the program,
// a portable installation); else it is the user's data folder "<XDG data home>/zolbek/". With a
// trailing "/"; empty when neither can be determined.
QString InstallationPrivateFolderOf(const QString& programFolder);

// The user's cache folder of a program: "<XDG cache home>/<name>/" ($XDG_CACHE_HOME, else
// ~/.cache). Empty when it cannot be determined. Not made here.
QString UserCacheFolder(const QString& name);
