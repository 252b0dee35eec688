#pragma once
// A consistent copy of a database file while other connections use it: the file engine's online
// backup reads one snapshot (committed rows only, those still in the write-ahead log included), so a
// writer's open transaction neither blocks it nor shows in the copy.

#include <QString>

// Copies the database file source into target (replaced when it exists) as one self-contained file:
// no write-ahead log beside it. The source is opened read-only and never written. Raises
// EDatabaseError naming the file on any failure; a partly written target is removed.
void SnapshotDatabaseFile(const QString& source, const QString& target);
