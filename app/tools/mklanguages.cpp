// Writes the language tables beside the program from their readable sources: for each source
// "<NAME>.tsv" the SQLite file "<NAME>.db" in the output folder. A source line is
// Form<TAB>Original<TAB>Translated; "\t", "\n" and "\\" stand for a tab, a line break and a
// backslash; empty lines are skipped. A bad line stops the build with its file and line number.
//
//   zolbek_mklanguages <output folder> <source.tsv>...

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <vector>

namespace {

// Turns tab-separated translation sources into SQLite tables, one source after another. main pairs
// each source with a target name; ReadSource parses and checks the whole source into TSourceRow
// values, and only then does WriteTable build the database and put it in place. A bad line
// therefore leaves that source's old table untouched, while tables of sources named earlier on the
// command line have already been replaced. Errors travel up as exceptions to main, which prints
// them and returns 1.
struct TSourceRow {
    QString Form, Original, Translated;
};

QString Unescape(const QString& text, const QString& where)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // A backslash at the very end of the text gives a null QChar here, which matches no escape
        // and so is refused like an unknown one.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            throw EConvertError(QStringLiteral("%1: unknown escape after a backslash").arg(where));
        // Steps over the escape letter: in "a\tb" the backslash at index 1 yields a tab, index 2
        // is skipped and the loop goes on at "b".
        ++i;
    }
    return out;
}

std::vector<TSourceRow> ReadSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read %1").arg(path));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const TTableDef& def = LanguageTableDef();
    // The limits come from the table definition, so they follow a change of the fields. The
    // translation is held to the size of Original.
    const int formSize = def.FindField(QStringLiteral("Form"))->Size;
    const int textSize = def.FindField(QStringLiteral("Original"))->Size;
    std::vector<TSourceRow> rows;
    QSet<QString> seen;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line of nothing but spaces or tabs is skipped too, before its parts are counted.
        if (line.trimmed().isEmpty())
            continue;
        // Counts from 1 and includes the skipped lines, so the number matches what an editor
        // shows.
        const QString where = QStringLiteral("%1:%2").arg(path).arg(n + 1);
        // Split before unescaping: a tab written as an escape stays inside its field and does not
        // add a part.
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 3)
            throw EConvertError(QStringLiteral("%1: expected Form<TAB>Original<TAB>Translated").arg(where));
        TSourceRow row{Unescape(parts[0], where), Unescape(parts[1], where), Unescape(parts[2], where)};
        if (row.Form.isEmpty() || row.Original.isEmpty())
            throw EConvertError(QStringLiteral("%1: the form and the original must not be empty").arg(where));
        // Measured after unescaping, so an escaped line break counts as one character, not two. An
        // empty translation passes.
        if (row.Form.size() > formSize || row.Original.size() > textSize || row.Translated.size() > textSize)
            throw EConvertError(QStringLiteral("%1: longer than the table's fields (%2 and %3 characters)")
                                    .arg(where)
                                    .arg(formSize)
                                    .arg(textSize));
        // The zero character keeps the two parts apart: form "AB" with original "C" must not
        // collide with "A" and "BC".
        const QString key = row.Form + QChar(0) + row.Original;
        if (seen.contains(key))
            throw EConvertError(QStringLiteral("%1: the same form and original appear twice").arg(where));
        seen.insert(key);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Written under a temporary name and renamed over the old table, so a failed run leaves no
// half-written table behind.
void WriteTable(const std::vector<TSourceRow>& rows, const QString& target)
{
    const QString part = target + QStringLiteral(".part");
    // A run that died may have left this file; the new table must start from an empty database.
    QFile::remove(part);
    {
        TDatabase db;
        db.Open(part);
        CreateTableFromDef(db, LanguageTableDef());
        // One transaction for all rows, which spares SQLite a commit for each insert.
        TTransaction tx(db);
        const QString insert =
            QStringLiteral("INSERT INTO %1 (Form, Original, Translated, Version) VALUES (?, ?, ?, ?)")
                .arg(QuoteName(QLatin1String(LanguageTableName)));
        for (const auto& row : rows)
            db.Execute(insert,
                       {row.Form, row.Original, row.Translated, QLatin1String(TData::ProgramVersion)});
        tx.Commit();
        // One self-contained file to ship.
        db.Execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.Close();
    }
    // These side files would belong to the old table. SQLite finds them by name, so left behind
    // they would be taken for the new database's own.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        throw EInOutError(QStringLiteral("Cannot write %1").arg(target));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is the first argument, so three means an output folder and at least
    // one source.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: zolbek_mklanguages <output folder> <source.tsv>...\n");
        return 2;
    }
    const QString outDir = args[1];
    try {
        if (!QDir().mkpath(outDir))
            throw EInOutError(QStringLiteral("Cannot create %1").arg(outDir));
        for (int i = 2; i < args.size(); ++i) {
            const QFileInfo source(args[i]);
            // completeBaseName drops only the last suffix: "a.b.tsv" becomes "a.b.db".
            WriteTable(ReadSource(source.filePath()),
                       QDir(outDir).filePath(source.completeBaseName() + QStringLiteral(".db")));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "zolbek_mklanguages: %s\n", e.what());
        return 1;
    }
    return 0;
}
