#pragma once
// The names by which Zolbek, Yrva, Ruvik and Drolm find each other's locks. Each program takes them
// from here, so a name is spelt the same way in every process; a name made from a subject (a
// company) comes from StableNameHash, never from a hash seeded per process.

#include <QString>

// Held by Zolbek while it runs.
inline const char* const MainAppRunningMutexName = "VrenkZolbekMainAppIsRunning";
// Held by Drolm while a downloaded update waits for Zolbek to end.
inline const char* const UpdaterReadyMutexName = "ZolbekUpdaterIsReadyToInstall";
// Held by the one Ruvik that runs.
inline const char* const UploaderMutexName = "VrenkTarkvaraBackupUploader";
// InstallMutexName (uInstallJournal.h) is held while files of the installation are replaced.

// The mutex held by the one Yrva that sends a company's mails: the same for one identity (the
// company folder's canonical path, or its server entry) in every process.
QString MailerCompanyMutexName(const QString& companyIdentity);

// The advisory lock of a company database on a server, (class, object) as the server's two-key
// lock takes it: every program with the company open holds it shared, a structure upgrade or a
// repair exclusively.
inline constexpr int CompanyLockClass = 0x5A4F4C;
inline constexpr int CompanyLockKey = 1;
