/*
 * Checks the path, file-system and string helpers against fixed expected results. Name splitting
 * and character counting run from tables, so a new case is one more row. The folder test works on
 * a real temporary directory, and its steps depend on order: each check relies on what the earlier
 * calls created or removed. The string checks pin down edge results such as empty search text,
 * letter case and surrogate pairs.
 */
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uStrings.h"
#include "tests/platform/rtl/tRtlSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Paths, NameParts)
{
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
        const char* changed; // extension changed to ".ini"
    };
    // The extension starts at the last dot after the last slash: "backup.tar.gz" gives ".gz",
    // while the dot in "dir.d/readme" belongs to the folder, so ".ini" is appended there. The path
    // part keeps its slash, so path plus file name gives back the whole name in each row.
    const Case cases[] = {
        {"/data/firma/company.db", "/data/firma/", "company.db", ".db", "/data/firma/company.ini"},
        {"backup.tar.gz", "", "backup.tar.gz", ".gz", "backup.tar.ini"},
        {"dir.d/readme", "dir.d/", "readme", "", "dir.d/readme.ini"},
        {"/data/", "/data/", "", "", "/data/.ini"},
        {"", "", "", "", ".ini"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ExtractFilePath(name), QString::fromUtf8(c.path)) << c.name;
        EXPECT_EQ(ExtractFileName(name), QString::fromUtf8(c.file)) << c.name;
        EXPECT_EQ(ExtractFileExt(name), QString::fromUtf8(c.ext)) << c.name;
        EXPECT_EQ(ChangeFileExt(name, QStringLiteral(".ini")), QString::fromUtf8(c.changed)) << c.name;
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp")), QStringLiteral("/tmp/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/tmp/")), QStringLiteral("/tmp/"));
}

TEST(Paths, FilesAndFolders)
{
    QTemporaryDir dir;
    const QString root = IncludeTrailingPathDelimiter(dir.path());
    // Three missing levels, so the call has to create the parents "a" and "a/b" too.
    const QString deep = root + QStringLiteral("a/b/c");
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(ForceDirectories(deep)); // already there
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(FileExists(deep));
    EXPECT_FALSE(DeleteFile(deep)); // never a folder
    EXPECT_FALSE(ForceDirectories(QString()));

    const QString file = deep + QStringLiteral("/x.txt");
    QFile f(file);
    // Stops the test on failure, because the checks below need the file to exist.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(DeleteFile(file));
    EXPECT_FALSE(FileExists(file));
    // Deleting a missing file reports false, whereas forcing a folder that exists reports true.
    EXPECT_FALSE(DeleteFile(file));

    EXPECT_EQ(ProgramFolder(), IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath()));
    EXPECT_TRUE(DirectoryExists(TempFolder()));
    EXPECT_TRUE(TempFolder().endsWith(QLatin1Char('/')));
}

TEST(Strings, DelphiHelpers)
{
    EXPECT_EQ(Trim(QStringLiteral("\t x y \r\n")), QStringLiteral("x y"));
    // No-break spaces stay, although QString::trimmed() would strip them.
    EXPECT_EQ(Trim(QString::fromUtf8("\u00A0x\u00A0")), QString::fromUtf8("\u00A0x\u00A0"));
    EXPECT_EQ(TrimLeft(QStringLiteral("  x ")), QStringLiteral("x "));
    EXPECT_EQ(TrimRight(QStringLiteral("  x ")), QStringLiteral("  x"));
    // Positions count from 1, which leaves 0 free to mean not found.
    EXPECT_EQ(Pos(QStringLiteral("b"), QStringLiteral("abcb")), 2);
    EXPECT_EQ(Pos(QStringLiteral("z"), QStringLiteral("abc")), 0);
    // Empty search text counts as not found; indexOf() plus one would give 1.
    EXPECT_EQ(Pos(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(QuotedStr(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));

    // "B" stands before "b", so the first match differs with and without rfIgnoreCase.
    const QString s = QStringLiteral("a.B.b.c");
    EXPECT_EQ(StringReplace(s, QStringLiteral("b"), QStringLiteral("x")), QStringLiteral("a.B.x.c"));
    EXPECT_EQ(StringReplace(s, QStringLiteral("b"), QStringLiteral("x"), rfIgnoreCase),
              QStringLiteral("a.x.b.c"));
    EXPECT_EQ(StringReplace(s, QStringLiteral("b"), QStringLiteral("x"), rfReplaceAll | rfIgnoreCase),
              QStringLiteral("a.x.x.c"));
    EXPECT_EQ(StringReplace(s, QStringLiteral("."), QString(), rfReplaceAll), QStringLiteral("aBbc"));
    EXPECT_EQ(StringReplace(s, QString(), QStringLiteral("x"), rfReplaceAll), s);
}

// A pair of surrogates is one character; an unpaired one counts alone and is never split from a pair.
TEST(Strings, CharactersCountAPairOfSurrogatesOnce)
{
    // Takes two UTF-16 units, so three of them have size 6 but count as 3, and the first two span
    // four units.
    const QString face = QString::fromUcs4(U"\U0001F600");
    // The high half of that same pair: in lone + face it is followed by another high half, so it
    // counts alone and the total is 2.
    const QString lone = QString(QChar(0xD83D));
    const struct {
        QString Text;
        qsizetype Count;
        QString FirstTwo;
    } cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("abc"), 3, QStringLiteral("ab")},
        {face + face + face, 3, face + face},
        {QStringLiteral("a") + face + QStringLiteral("b"), 3, QStringLiteral("a") + face},
        {lone + face, 2, lone + face},
        {face + lone, 2, face + lone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(CharacterCount(c.Text), c.Count);
        EXPECT_EQ(LeftCharacters(c.Text, 2), c.FirstTwo);
    }
}
