#include "platform/db/uSqlDialect.h"
#include "platform/db/uSqlTokens.h"

#include <QHash>
#include <QRegularExpression>

#include <utility>

namespace {

bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// The layer's functions (a word in capitals followed by '(') and their server names: the file
// engine's names the server has as zolbek_<name>, and the server-only ones under their own.
const QHash<QString, QString>& LayerFunctions()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        for (const char* name : {"ROUND", "UPPER", "LOWER", "OCCURS", "JULIANDAY", "STRFTIME"})
            n.insert(QLatin1String(name), QLatin1String("zolbek_") + QString::fromLatin1(name).toLower());
        for (const char* name : {"zolbek_rowkey", "zolbek_tid", "zolbek_lastval"})
            n.insert(QString::fromLatin1(name).toUpper(), QLatin1String(name));
        return n;
    }();
    return names;
}

// One statement being translated.
class TDialectStatement {
public:
    explicit TDialectStatement(TServerFunctions functions) : FFunctions(functions) {}

    void Append(QStringView text) { FOut += text; }
    void Append(QLatin1StringView text) { FOut += text; }
    void Append(QChar c) { FOut += c; }

    void Placeholder(const QString& name)
    {
        int index = 0;
        if (name.isEmpty()) {
            index = ++FParams;
            FNames << QString();
        } else {
            auto it = FNamed.find(name);
            if (it != FNamed.end()) {
                index = *it;
            } else {
                index = FNamed[name] = ++FParams;
                FNames << name;
            }
        }
        FOut += QLatin1Char('$') + QString::number(index);
    }

    // An unquoted word; next is the first character after it (and after blanks when nextAfterBlanks).
    void Word(const QString& word, QChar next, QChar nextAfterBlanks)
    {
        if (std::exchange(FTempTableNext, false))
            return Append(QLatin1String("pg_temp.") + word);
        const QString upper = word.toUpper();
        if (FFirstWord.isEmpty())
            FFirstWord = upper;
        else if (FFirstWord == QLatin1String("WITH") &&
                 (upper == QLatin1String("INSERT") || upper == QLatin1String("UPDATE") ||
                  upper == QLatin1String("DELETE")))
            FWithWrites = true;
        const bool definition = FFirstWord == QLatin1String("CREATE") || FFirstWord == QLatin1String("ALTER");
        const QString previous = FPreviousWord;
        FPreviousWord = upper;

        // A name its schema qualifies already is the server's own (pg_catalog.upper) or named whole.
        if (nextAfterBlanks == QLatin1Char('(') && !FOut.endsWith(QLatin1Char('.'))) {
            if (const auto it = LayerFunctions().constFind(upper); it != LayerFunctions().cend())
                return Append((FFunctions == TServerFunctions::Session ? QLatin1String("pg_temp.")
                                                                       : QLatin1String("public.")) +
                              *it);
        }
        if (upper == QLatin1String("LIKE")) {
            // Case-blind for every letter, as the file engine's LIKE: the left side under the
            // server's Unicode collation (a deterministic one, which LIKE needs).
            const qsizetype at = previous == QLatin1String("NOT")
                                     ? FOut.lastIndexOf(QLatin1String("NOT"), -1, Qt::CaseInsensitive)
                                     : FOut.size();
            FOut.insert(at, QLatin1String(ServerLikeCollation) + QLatin1Char(' '));
            return Append(QLatin1String("ILIKE"));
        }
        if (upper == QLatin1String("NOCASE") && previous == QLatin1String("COLLATE"))
            return Append(QLatin1String(ServerNoCaseCollation));
        if (upper == QLatin1String("INDEX") && FFirstWord == QLatin1String("CREATE"))
            FIndexName = true;
        else if (upper == QLatin1String("ON") && FIndexName) {
            FIndexColumns = true;
            FIndexName = false;
            // The memory table, never the company table of the same name the search path finds first.
            FTempTableNext = std::exchange(FMemoryIndex, false);
            return Append(word);
        }
        if (upper == QLatin1String("SELECT"))
            FSelects = true;
        if (upper == QLatin1String("MEMORY") && next == QLatin1Char('.')) {
            // An index takes its table's schema and its name no schema.
            FSkipDot = FIndexName;
            FMemoryTable = !FIndexName;
            FMemoryIndex = FIndexName;
            return Append(FIndexName ? QLatin1String() : QLatin1String("pg_temp"));
        }
        if (definition) {
            if (upper == QLatin1String("AUTOINCREMENT")) {
                const auto at = FOut.lastIndexOf(QLatin1String("PRIMARY KEY"), -1, Qt::CaseInsensitive);
                if (at >= 0) {
                    FOut.truncate(at);
                    return Append(QLatin1String("GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
                }
            }
            if (upper == QLatin1String("BLOB") || upper == QLatin1String("GRAPHIC"))
                return Append(QLatin1String("BYTEA"));
            if (upper == QLatin1String("BOOLEAN"))
                return Append(QLatin1String("SMALLINT"));
            if (upper == QLatin1String("UNSIGNED") && nextAfterBlanks.toUpper() == QLatin1Char('S')) {
                FWiden = true;
                return;
            }
            if (upper == QLatin1String("SMALLINT") && FWiden) {
                FWiden = false;
                return Append(QLatin1String("INTEGER"));
            }
        }
        Append(word);
    }

    // A quoted name, folded as the server folds unquoted ones.
    void QuotedName(QStringView name)
    {
        if (std::exchange(FTempTableNext, false))
            Append(QLatin1String("pg_temp."));
        Append(name.toString().toLower());
    }

    // Other characters. In an index's column list each column sorts its missing values first going
    // up (last going down), as the file engine does and the datasets' orders say.
    void Punctuation(QChar c)
    {
        if (FIndexColumns) {
            if (c == QLatin1Char('('))
                ++FDepth;
            else if (FDepth == 1 && (c == QLatin1Char(',') || c == QLatin1Char(')')))
                FOut += FPreviousWord == QLatin1String("DESC") ? QLatin1String(" NULLS LAST")
                                                               : QLatin1String(" NULLS FIRST");
            if (c == QLatin1Char(')') && --FDepth == 0)
                FIndexColumns = false;
        }
        FOut += c;
    }

    // True once for the '.' after a schema that was left out.
    bool SkipDot() { return std::exchange(FSkipDot, false); }

    bool Empty() const { return FOut.trimmed().isEmpty(); }

    TServerStatement Take()
    {
        // A memory table's own definition: its text columns take any length, as the file engine's
        // do (which keeps a declared size without enforcing it).
        if ((FFirstWord == QLatin1String("CREATE") || FFirstWord == QLatin1String("ALTER")) && FMemoryTable &&
            !FSelects) {
            static const QRegularExpression sized(
                QStringLiteral("\\b(?:VARCHAR|CHAR|CHARACTER(?:\\s+VARYING)?)\\s*\\(\\s*\\d+\\s*\\)"),
                QRegularExpression::CaseInsensitiveOption);
            FOut.replace(sized, QStringLiteral("VARCHAR"));
        }
        TServerStatement s;
        s.Sql = FOut.trimmed().toUtf8();
        s.ParamCount = FParams;
        s.Names = FNames;
        s.RowWrite = FFirstWord == QLatin1String("INSERT") || FFirstWord == QLatin1String("UPDATE") ||
                     FFirstWord == QLatin1String("DELETE") || FFirstWord == QLatin1String("REPLACE") ||
                     FWithWrites;
        *this = TDialectStatement(FFunctions);
        return s;
    }

private:
    TServerFunctions FFunctions;
    QString FOut;
    QHash<QString, int> FNamed;
    int FParams = 0;
    QStringList FNames;
    QString FFirstWord;
    QString FPreviousWord;
    bool FWithWrites = false;
    bool FWiden = false;
    bool FIndexName = false;     // between CREATE ... INDEX and ON
    bool FIndexColumns = false;  // after ON, until the column list closes
    bool FMemoryIndex = false;   // the index named a memory table's
    bool FTempTableNext = false; // the next name is that memory table
    bool FMemoryTable = false;   // the statement names a memory table (not an index)
    bool FSelects = false;       // the statement holds a SELECT
    int FDepth = 0;
    bool FSkipDot = false;
};

// The pieces of a statement text, in order, to a reader: Literal ('...', '' inside), QuotedName
// ("...", "" inside), Comment (-- to the line's end, /* ... */), Placeholder ('?': empty name;
// ':name'), Cast ("::"), End (';'), Word (an unquoted word, with the first character after it and
// after the blanks that follow it), Number (a number with its letters, 1e5) and Other (any other
// character; blanks included).
template <typename Reader> void ReadSqlPieces(const QString& sql, Reader& reader)
{
    const qsizetype n = sql.size();
    auto at = [&](qsizetype i) { return i < n ? sql[i] : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n && !(sql[j] == c && at(j + 1) != c))
                j += sql[j] == c ? 2 : 1;
            const QStringView piece = QStringView(sql).mid(i, std::min(j + 1, n) - i);
            if (c == QLatin1Char('"'))
                reader.QuotedName(piece);
            else
                reader.Literal(piece);
            i = j + 1;
        } else if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            j = j < 0 ? n : j;
            reader.Comment(QStringView(sql).mid(i, j - i));
            i = j;
        } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            reader.Comment(QStringView(sql).mid(i, j - i));
            i = j;
        } else if (c == QLatin1Char('?')) {
            reader.Placeholder({});
            ++i;
        } else if (c == QLatin1Char(':') && at(i + 1) == QLatin1Char(':')) {
            reader.Cast();
            i += 2;
        } else if (c == QLatin1Char(':') && IsWordStart(at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && IsWordChar(sql[j]))
                ++j;
            reader.Placeholder(sql.mid(i + 1, j - i - 1));
            i = j;
        } else if (c == QLatin1Char(';')) {
            reader.End();
            ++i;
        } else if (IsWordStart(c)) {
            qsizetype j = i + 1;
            while (j < n && IsWordChar(sql[j]))
                ++j;
            qsizetype k = j;
            while (k < n && sql[k].isSpace())
                ++k;
            reader.Word(sql.mid(i, j - i), at(j), at(k));
            i = j;
        } else if (c.isDigit()) { // a number: its letters (1e5) are no word
            qsizetype j = i + 1;
            while (j < n && (IsWordChar(sql[j]) || sql[j] == QLatin1Char('.')))
                ++j;
            reader.Number(QStringView(sql).mid(i, j - i));
            i = j;
        } else {
            reader.Other(c);
            ++i;
        }
    }
}

// The translator's reader: each piece into the statement being translated.
class TTranslationReader {
public:
    explicit TTranslationReader(TServerFunctions functions) : FFunctions(functions), FSt(functions) {}
    void Literal(QStringView text) { FSt.Append(text); }
    void QuotedName(QStringView text) { FSt.QuotedName(text); }
    void Comment(QStringView text) { FSt.Append(text); }
    void Placeholder(const QString& name) { FSt.Placeholder(name); }
    void Cast() { FSt.Append(QLatin1String("::")); }
    void End()
    {
        if (!FSt.Empty())
            FResult.push_back(FSt.Take());
        else
            FSt = TDialectStatement(FFunctions);
    }
    void Word(const QString& word, QChar next, QChar nextAfterBlanks)
    {
        FSt.Word(word, next, nextAfterBlanks);
    }
    void Number(QStringView text) { FSt.Append(text); }
    void Other(QChar c)
    {
        if (!(c == QLatin1Char('.') && FSt.SkipDot()))
            FSt.Punctuation(c);
    }
    std::vector<TServerStatement> Take()
    {
        End();
        return std::move(FResult);
    }

private:
    TServerFunctions FFunctions;
    TDialectStatement FSt;
    std::vector<TServerStatement> FResult;
};

// The tokens reader: each piece but blanks and comments as its text.
class TTokensReader {
public:
    void Literal(QStringView text) { Tokens << text.toString(); }
    void QuotedName(QStringView text) { Tokens << text.toString(); }
    void Comment(QStringView) {}
    void Placeholder(const QString& name)
    {
        Tokens << (name.isEmpty() ? QStringLiteral("?") : QLatin1Char(':') + name);
    }
    void Cast() { Tokens << QStringLiteral("::"); }
    void End() { Tokens << QStringLiteral(";"); }
    void Word(const QString& word, QChar, QChar) { Tokens << word; }
    void Number(QStringView text) { Tokens << text.toString(); }
    void Other(QChar c)
    {
        if (!c.isSpace())
            Tokens << QString(c);
    }
    QStringList Tokens;
};

} // namespace

std::vector<TServerStatement> TranslateForServer(const QString& sql, TServerFunctions functions)
{
    TTranslationReader reader(functions);
    ReadSqlPieces(sql, reader);
    return reader.Take();
}

QStringList SqlTokens(const QString& sql)
{
    TTokensReader reader;
    ReadSqlPieces(sql, reader);
    return reader.Tokens;
}
