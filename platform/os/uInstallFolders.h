#pragma once
// The folders of an installation that are not the program folder: the private folder that holds the
// books and settings, and the user's cache for what is only downloaded.

#include <QString>

// The installation's settings file beside the program, "sets.ini", and the sections and keys the
// programs read from it.
inline const char* const InstallSettingsFileName = "sets.ini";
inline const char* const PrivateFolderSection = "Folders";
inline const char* const PrivateFolderKey = "PrivateFolder";
inline const char* const OnlineSettingsSection = "Online";
QString InstallationSettingsFile(const QString& programFolder);

// The programs beside Zolbek, as the programs start one another, and the texts files that Ruvik and
// Drolm read beside them.
inline const char* const MainProgramName = "zolbek";
inline const char* const MailerProgramName = "yrva";
inline const char* const UploaderProgramName = "ruvik";
inline const char* const UpdaterProgramName = "drolm";
inline const char* const UploaderTextsFileName = "uploader.ini";
inline const char* const UpdaterTextsFileName = "updater.ini";
// Ruvik's main window, by whose class Zolbek finds it, and the messages Zolbek sends it: show the
// window (posted), stop uploading and close (sent, waited for).
inline const char* const UploaderWindowClass = "TfrmVrenkTarkvaraBackupUploaderMain";
constexpr unsigned UploaderShowMessage = 0x807A;
constexpr unsigned UploaderStopMessage = 0x807F;

// The certificates the installation trusts beyond the system's store for its connections: key
// "CaFile" of section [Online] (a relative name taken from the program folder); empty when none is
// named.
QString InstallationCaFile(const QString& programFolder);

// The key "PrivateFolder" of section [Folders] in the installation's "sets.ini" names the private
// folder (a relative path is taken from the program folder: "." keeps the books beside the program,
// a portable installation); else it is the user's data folder "<XDG data home>/zolbek/". With a
// trailing "/"; empty when neither can be determined.
QString InstallationPrivateFolderOf(const QString& programFolder);

// The user's cache folder of a program: "<XDG cache home>/<name>/" ($XDG_CACHE_HOME, else
// ~/.cache). Empty when it cannot be determined. Not made here.
QString UserCacheFolder(const QString& name);

// The private folder's settings file that keeps an account per database server ("zolbek.ini") and
// the section of a server in it ("DatabaseServer <address>:<port>", the address in lower case).
QString ServerAccountFile(const QString& privateFolder);
QString ServerAccountSection(const QString& address, int port);
