#pragma once
// Two paths trading places in one step: at every moment each name is either the old or the new one,
// so a crash never leaves a name missing.

#include <QString>

// Exchanges the two existing paths (files or folders on one file system). False when the file system
// or kernel cannot exchange in one step (the caller then needs its own way); raises EOSError for any
// other refusal (a missing path, no permission).
bool RenameExchange(const QString& first, const QString& second);

// Makes what was written into the folder (renames, new names) durable. Errors are raised as EOSError.
void SyncFolder(const QString& folder);
// Makes a file's contents durable.
void SyncFile(const QString& file);
