#pragma once
// The few string routines whose runtime meaning QString does not give directly, and the hash that
// makes a name the same in every process.

#include <QByteArray>
#include <QString>

// Remove control characters and blanks (every code up to ' ') at the ends, and nothing else:
// QString::trimmed would also take Unicode spaces such as the no-break space.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// 1-based position of the first occurrence of sub in s, 0 when there is none.
int Pos(const QString& sub, const QString& s);

// The text between apostrophes with each apostrophe doubled: it's -> 'it''s'.
QString QuotedStr(const QString& s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// Replaces the first occurrence, or all with rfReplaceAll; an empty pattern changes nothing.
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags = 0);

// The number of characters (code points) of the text: one outside the basic plane is two UTF-16
// units but one character, as a database column's length counts it.
qsizetype CharacterCount(QStringView s);
// The first `count` characters of the text (a surrogate pair is never split).
QString LeftCharacters(const QString& s, qsizetype count);

// FNV-1a of the bytes: the same in every process, run and build (qHash is seeded per process), so a
// name that other processes must find (a mutex, a lock's key) may be made from it.
quint32 StableNameHash(const QByteArray& bytes);
