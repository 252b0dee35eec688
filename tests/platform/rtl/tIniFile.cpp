/*
 * Checks reading and writing of INI files through real files in a temporary folder. Write and Read
 * work on raw bytes, so the tests control encoding and line ends exactly and can see what an edit
 * did to the rest of the file. TIniFile puts each change on disk at once, TMemIniFile holds
 * changes until UpdateFile, and TLanguageText only looks up texts with a fallback. Typed values go
 * through the shared country settings, so the expected decimal commas and dates need the Estonian
 * defaults.
 */
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uIniText.h"
#include "tests/platform/rtl/tRtlSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder belongs to the fixture object, which GoogleTest creates anew for each test. Files
// therefore cannot leak from one test to another, and QTemporaryDir deletes the folder at the end.
class IniFileTest : public ::testing::Test {
protected:
    // Only builds the path and creates nothing, so tests also use it for files that must not
    // exist.
    QString PathOf(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }

    // The file is opened without text mode, so CRLF and stray bytes arrive on disk unchanged. The
    // QFile is closed when it goes out of scope, so the content is complete before the caller
    // opens the path.
    QString Write(const char* name, const QByteArray& bytes) const
    {
        QFile f(PathOf(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(IniFileTest, ReadsWithoutRegardToCaseAndFallsBackToDefaults)
{
    // Key appears twice in Main and once in Other: the first one in the section wins, and a key is
    // not searched for in other sections. Blanks around names and values are dropped, as " Spaced
    // = x y " shows.
    const QString path = Write("a.ini", "; settings\n[Main]\nKey=Value\n Spaced = x y \nEmpty=\nHex=0x1F\n"
                                        "Bad=abc\nOn=1\nOff=0\nWord=True\nAmount=1,5\nDay=13.12.2026\n"
                                        "Key=second\n[Other]\nKey=other\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("key"), QStringLiteral("d")),
              QStringLiteral("Value"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("main"), QStringLiteral("spaced"), {}), QStringLiteral("x y"));
    // A key that is present but empty gives an empty string. The default is only for a key or
    // section that is absent.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Empty"), QStringLiteral("d")),
              QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Nowhere"), QStringLiteral("Key"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Key"), {}), QStringLiteral("other"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Hex"), 0), 31);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Bad"), 7), 7);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Main"), QStringLiteral("On"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Main"), QStringLiteral("Off"), true));
    // Word holds "True", which does not parse as an integer, so the default decides. Trying both
    // defaults proves that the text itself is ignored.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Main"), QStringLiteral("Word"), true)); // not a number
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("Main"), QStringLiteral("Word"), false));
    // "1,5" is read with the default settings and would fall back to 0 under a country with a
    // decimal point.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Main"), QStringLiteral("Amount"), 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("Main"), QStringLiteral("Bad"), 2.5), 2.5);
    EXPECT_EQ(ini.ReadDate(QStringLiteral("Main"), QStringLiteral("Day"), EmptyDate),
              EncodeDate(2026, 12, 13));
    EXPECT_EQ(ini.ReadDate(QStringLiteral("Main"), QStringLiteral("Bad"), EmptyDate), EmptyDate);
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Main"), QStringLiteral("Other")}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("other")), QStringList{QStringLiteral("Key")});
    // Values are listed in file order and with the spelling of the file, whatever case the caller
    // used for the section.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("Main")).first(), QStringLiteral("Key=Value"));
    // A missing file is an empty one.
    TIniFile none(PathOf("none.ini"));
    EXPECT_EQ(none.ReadString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_TRUE(none.ReadSections().isEmpty());
}

TEST_F(IniFileTest, WindowsFilesWithBomCrlfOrCodePage)
{
    // The byte order mark stands directly before the first bracket. If it were kept as text, the
    // first section would not be recognised.
    const QString utf8 =
        Write("u.ini", "\xEF\xBB\xBF[Kasutaja]\r\nNimi=T\xC3\xB5nis \xE2\x82\xAC\r\nArv=5\r\n");
    TIniFile u(utf8);
    EXPECT_EQ(u.ReadString(QStringLiteral("kasutaja"), QStringLiteral("nimi"), {}),
              QString::fromUtf8("Tõnis €"));
    EXPECT_EQ(u.ReadInteger(QStringLiteral("Kasutaja"), QStringLiteral("Arv"), 0), 5);
    // A lone E4 byte is not valid UTF-8, so the file is read as Windows-1252. There E4 is "ä" and
    // 80 is the euro sign, a byte that Latin-1 would turn into a control character.
    const QString cp1252 = Write("w.ini", "[K\xE4ytt\xE4j\xE4]\r\nHinta=5 \x80\r\n");
    TIniFile w(cp1252);
    // The upper-case name shows that case is ignored for letters outside ASCII too.
    EXPECT_EQ(w.ReadString(QString::fromUtf8("KÄYTTÄJÄ"), QStringLiteral("hinta"), {}),
              QString::fromUtf8("5 €"));
    // A rewrite turns the file into plain UTF-8 with LF line ends.
    w.WriteString(QString::fromUtf8("Käyttäjä"), QStringLiteral("Uusi"), QString::fromUtf8("ä"));
    EXPECT_EQ(Read(cp1252),
              QByteArray("[K\xC3\xA4ytt\xC3\xA4j\xC3\xA4]\nHinta=5 \xE2\x82\xAC\nUusi=\xC3\xA4\n"));
}

TEST_F(IniFileTest, WritesGoToDiskAtOnceAndKeepComments)
{
    const QString path =
        Write("b.ini", "; made by hand\n[Forms]\n; placement\nfrmMain=1\n\n[Grid]\nWidth=10\n"
                       "not a key line\n");
    TIniFile writer(path);
    // The reader is created before anything is written, yet it must see the writer's changes. It
    // therefore cannot live on a copy of the file taken when it was constructed.
    TIniFile reader(path);
    writer.WriteString(QStringLiteral("FORMS"), QStringLiteral("frmLogin"), QStringLiteral("2"));
    writer.WriteInteger(QStringLiteral("grid"), QStringLiteral("WIDTH"), 20);
    writer.WriteBool(QStringLiteral("New"), QStringLiteral("Flag"), true);
    writer.WriteFloat(QStringLiteral("New"), QStringLiteral("Rate"), 0.05);
    EXPECT_EQ(reader.ReadString(QStringLiteral("Forms"), QStringLiteral("frmLogin"), {}),
              QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(reader.ReadFloat(QStringLiteral("New"), QStringLiteral("Rate"), 0), 0.05);
    // An existing section or key keeps its spelling, so writing WIDTH changes the value of Width.
    // A new key goes after the last key of its section and before the blank line, and a new
    // section goes to the end of the file. Comments and lines that are not keys stay where they
    // were.
    EXPECT_EQ(Read(path),
              QByteArray("; made by hand\n[Forms]\n; placement\nfrmMain=1\nfrmLogin=2\n\n[Grid]\nWidth=20\n"
                         "not a key line\n[New]\nFlag=1\nRate=0,05\n"));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("b.ini")});
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    // [A] and [a] are the same section in two places. Erasing it has to remove both blocks, or the
    // key w would still be found afterwards.
    const QString path = Write("c.ini", "[A]\nx=1\ny=2\n[Empty]\n; only a comment\n[B]\nz=3\n[a]\nw=4\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Empty"))); // no keys
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("Y")));
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("Y"));
    // Deleting a key that is not there is no error.
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("nothing"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("y")));
    ini.EraseSection(QStringLiteral("A"));
    EXPECT_EQ(Read(path), QByteArray("[Empty]\n; only a comment\n[B]\nz=3\n"));
    // ReadSections goes by headers, so it lists Empty, although SectionExists denies it for having
    // no keys.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("Empty"), QStringLiteral("B")}));
}

TEST_F(IniFileTest, LineBreaksInValuesCannotMakeKeys)
{
    const QString path = PathOf("d.ini");
    TIniFile ini(path);
    // Each line break character becomes one blank, so "\r\n" leaves two. The value stays on its
    // own line and cannot open a section or add a key.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Memo"), QStringLiteral("line1\n[Evil]\r\nAdmin=1"));
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("S")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("Memo"), {}),
              QStringLiteral("line1 [Evil]  Admin=1"));
}

TEST_F(IniFileTest, FailedWriteRaises)
{
    // Constructing the object on an unreachable path succeeds. The error comes only with the
    // write, which must not lose data silently.
    TIniFile ini(PathOf("missing-folder/e.ini"));
    EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V")), EInOutError);
}

TEST_F(IniFileTest, MemIniFileWritesOnUpdateFile)
{
    const QString path = Write("f.ini", "[S]\nK=old\n");
    TMemIniFile mem(path);
    mem.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"));
    EXPECT_EQ(mem.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("new"));
    // The file still holds the old value while the object already returns the new one, so a caller
    // who skips UpdateFile has nothing on disk.
    EXPECT_EQ(Read(path), QByteArray("[S]\nK=old\n"));
    mem.UpdateFile();
    EXPECT_EQ(Read(path), QByteArray("[S]\nK=new\n"));
}

TEST_F(IniFileTest, LanguageTextsFallBackToTheBuiltInText)
{
    // MNU_CLOSE appears twice and the first text wins. MNU_SHOWINFO exists only under Other, so a
    // lookup in Lang must not find it.
    const QString path =
        Write("uploader.ini", "[lang]\r\ncpt_main = Backup upload\r\nBTN_HIDE_INFO=\r\n"
                              "MNU_CLOSE=Close\r\nMNU_CLOSE=Quit\r\n[Other]\r\nMNU_SHOWINFO=x");
    const TLanguageText texts(path);
    const QString lang = QStringLiteral("Lang");
    EXPECT_EQ(texts.GetLanguageText(lang, QStringLiteral("CPT_MAIN"), QStringLiteral("d")),
              QStringLiteral("Backup upload"));
    // An empty text counts as missing here, unlike in ReadString, so an untranslated entry shows
    // the built-in text and not a blank caption.
    EXPECT_EQ(texts.GetLanguageText(lang, QStringLiteral("BTN_HIDE_INFO"), QStringLiteral("Peida info")),
              QStringLiteral("Peida info"));
    EXPECT_EQ(texts.GetLanguageText(lang, QStringLiteral("MNU_CLOSE"), QStringLiteral("d")),
              QStringLiteral("Close"));
    EXPECT_EQ(texts.GetLanguageText(lang, QStringLiteral("MNU_SHOWINFO"), QStringLiteral("Show")),
              QStringLiteral("Show"));
    const TLanguageText missing(PathOf("none.ini"));
    EXPECT_EQ(missing.GetLanguageText(lang, QStringLiteral("CPT_MAIN"), QStringLiteral("d")),
              QStringLiteral("d"));
}
