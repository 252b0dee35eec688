/*
 * Trims, searches, quotes, replaces, counts and hashes text in free functions that keep no state
 * between calls and leave their arguments as they were.
 */
#include "platform/rtl/uStrings.h"

namespace {

bool IsTrimmed(QChar c)
{
    return c.unicode() <= ' ';
}

} // namespace

QString Trim(const QString& s)
{
    return TrimLeft(TrimRight(s));
}

QString TrimLeft(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && IsTrimmed(s[i]))
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1]))
        --n;
    return s.left(n);
}

int Pos(const QString& sub, const QString& s)
{
    // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the position and
    // the 0. An empty sub, which indexOf would find at the start, is answered first.
    return sub.isEmpty() ? 0 : static_cast<int>(s.indexOf(sub)) + 1;
}

QString QuotedStr(const QString& s)
{
    QString quoted = s;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags)
{
    if (oldPattern.isEmpty())
        return s;
    const Qt::CaseSensitivity cs = (flags & rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (flags & rfReplaceAll)
        return QString(s).replace(oldPattern, newPattern, cs);
    const qsizetype at = s.indexOf(oldPattern, 0, cs);
    return at < 0 ? s : QString(s).replace(at, oldPattern.size(), newPattern);
}

quint32 StableNameHash(const QByteArray& bytes)
{
    quint32 hash = 2166136261u;
    for (char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be sign-extended without the cast, and
        // the hash would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

qsizetype CharacterCount(QStringView s)
{
    qsizetype count = s.size();
    for (qsizetype i = 0; i + 1 < s.size(); ++i)
        if (s.at(i).isHighSurrogate() && s.at(i + 1).isLowSurrogate()) {
            --count;
            ++i;
        }
    return count;
}

QString LeftCharacters(const QString& s, qsizetype count)
{
    qsizetype i = 0;
    // A surrogate without its partner counts as one character, as in CharacterCount.
    for (qsizetype taken = 0; i < s.size() && taken < count; ++taken)
        i += s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate() ? 2 : 1;
    return s.left(i);
}
