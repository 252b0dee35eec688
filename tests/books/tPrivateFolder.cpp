// Where the books live: the private folder is the user's data folder unless the installation names
// another, never the program folder that a build or an update replaces; a program folder that kept
// the books itself hands its list over without losing a company.

#include "app/uCompanyFolder.h"
#include "app/uCompanyList.h"
#include "app/uData.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uIniFile.h"
#include "tests/support/tFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

// A program folder and a user's data home, both temporary.
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FSavedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("share"))));
        QDir().mkpath(ProgramDir());
    }
    void TearDown() override
    {
        SetProgramFolderForTests({});
        if (FSavedData.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", FSavedData);
    }
    QString Path(const QString& name) const { return FRoot.filePath(name); }
    QString ProgramDir() const { return Path(QStringLiteral("build/bin")) + QLatin1Char('/'); }
    QString UserDir() const { return Path(QStringLiteral("share/zolbek")) + QLatin1Char('/'); }
    static TCompanyEntry Local(const QString& name, const QString& folder)
    {
        return NewLocalCompanyEntry(name, folder);
    }
    static QList<TCompanyEntry> List(const QString& path)
    {
        QList<TCompanyEntry> list;
        EXPECT_EQ(ReadCompanyList(path, QStringLiteral("EE"), list), TCompanyListRead::Read);
        return list;
    }

    QTemporaryDir FRoot;
    QByteArray FSavedData;
};

} // namespace

TEST_F(PrivateFolderTest, TheDefaultIsTheUsersDataFolderUnlessTheInstallationNamesAnother)
{
    EXPECT_EQ(InstallationPrivateFolder(ProgramDir()), UserDir());
    struct Case {
        const char* Named;
        QString Expected;
    };
    const Case cases[] = {
        {"/srv/books", QStringLiteral("/srv/books/")},
        {"../../books/", Path(QStringLiteral("books/"))}, // relative to the program folder
        {".", ProgramDir()},                              // a portable installation keeps its own
        {"  ", UserDir()},                                // blank: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named);
        TIniFile(ProgramDir() + QStringLiteral("sets.ini"))
            .WriteString(QLatin1String(PrivateFolderSection), QLatin1String(PrivateFolderKey),
                         QLatin1String(c.Named));
        EXPECT_EQ(InstallationPrivateFolder(ProgramDir()), c.Expected);
    }
}

TEST_F(PrivateFolderTest, AFreshFolderIsClosedToOtherUsersWhateverTheUmask)
{
    const TUmask anyoneMayWrite(0);
    EXPECT_EQ(PreparePrivateFolder(ProgramDir()), UserDir());
    EXPECT_EQ(FileMode(Path(QStringLiteral("share"))), 0700);
    EXPECT_EQ(FileMode(UserDir()), 0700);
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("data")), 0700);
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("zolbek.ini")), 0600);
    // The list is the chooser's to make (its first start offers the add), and keeps its mode when
    // written over.
    EXPECT_FALSE(QFileInfo::exists(UserDir() + QStringLiteral("databases.lst")));
    WriteCompanyList(UserDir() + QStringLiteral("databases.lst"), {DefaultCompanyEntry()});
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("databases.lst")), 0600);
    WriteCompanyList(UserDir() + QStringLiteral("databases.lst"), {Local(QStringLiteral("A"), "a")});
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("databases.lst")), 0600);
    TIniFile(UserDir() + QStringLiteral("zolbek.ini")).WriteString("main", "Left", "10");
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("zolbek.ini")), 0600);
    // Made again after the visual reset removed it: the owner's alone all the same.
    QFile::remove(UserDir() + QStringLiteral("zolbek.ini"));
    TIniFile(UserDir() + QStringLiteral("zolbek.ini")).WriteString("main", "Left", "10");
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("zolbek.ini")), 0600);
    // Nothing of the books lands beside the program.
    EXPECT_EQ(QDir(ProgramDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Left open by an earlier version: the others' write right goes at the next start.
    ASSERT_EQ(::chmod(QFile::encodeName(UserDir() + QStringLiteral("data")).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(UserDir() + QStringLiteral("databases.lst")).constData(), 0666), 0);
    PreparePrivateFolder(ProgramDir());
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("data")), 0755);
    EXPECT_EQ(FileMode(UserDir() + QStringLiteral("databases.lst")), 0644);
}

// The books an earlier version kept beside the program: every company folder is copied whole, so each
// entry and the last login open the same company here; the settings come along, and nothing beside
// the program is changed.
TEST_F(PrivateFolderTest, AnOldListKeepsItsEntriesWorking)
{
    const TUmask anyoneMayWrite(0);
    const QString oldData = ProgramDir() + QStringLiteral("data/");
    WriteBytes(oldData + QStringLiteral("demo/company.db"), "demo");
    WriteBytes(oldData + QStringLiteral("Firma/company.db"), "firma");
    WriteBytes(oldData + QStringLiteral("Firma/reports/a.fr3"), "report");
    WriteBytes(oldData + QStringLiteral(".adding-1234/company.db"), "half"); // an add that was killed
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), oldData + QStringLiteral("Linked")));
    const QList<TCompanyEntry> old = {
        Local(QStringLiteral("DEMO"), QStringLiteral("demo")),
        Local(QStringLiteral("Firma"), QStringLiteral("Firma")),
        Local(QStringLiteral("Elsewhere"), Path(QStringLiteral("elsewhere"))),
        Local(QStringLiteral("Gone"), QStringLiteral("Gone")),
    };
    WriteCompanyList(ProgramDir() + QStringLiteral("databases.lst"), old);
    const QByteArray oldList = ReadBytes(ProgramDir() + QStringLiteral("databases.lst"));
    TIniFile(ProgramDir() + QStringLiteral("lastlogin.ini")).WriteString("mari", "2", "Firma");
    WriteBytes(ProgramDir() + QStringLiteral("zolbek.ini"), "[DatabaseServer db:5432]\nUser=books\n");
    WriteBytes(ProgramDir() + QStringLiteral("secret.key"), "key");
    WriteBytes(ProgramDir() + QStringLiteral("Language.ini"), "[Language]\nCountry=EE\n");

    const QString folder = PreparePrivateFolder(ProgramDir());
    ASSERT_EQ(folder, UserDir());
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("databases.lst")), oldList);
    EXPECT_EQ(List(folder + QStringLiteral("databases.lst")), old);
    QStringList copied = QDir(folder + QStringLiteral("data"))
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    copied.sort();
    EXPECT_EQ(copied, (QStringList{"Firma", "demo"}));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("data/Firma/company.db")), QByteArray("firma"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("data/Firma/reports/a.fr3")), QByteArray("report"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("data/demo/company.db")), QByteArray("demo"));
    EXPECT_EQ(FileMode(folder + QStringLiteral("data/Firma")), 0750);
    EXPECT_EQ(FileMode(folder + QStringLiteral("data/Firma/company.db")), 0640);
    EXPECT_EQ(TIniFile(folder + QStringLiteral("lastlogin.ini")).ReadString("mari", "2", {}),
              QStringLiteral("Firma"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("zolbek.ini")), ReadBytes(ProgramDir() + "zolbek.ini"));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("secret.key")), QByteArray("key"));
    for (const char* name : {"databases.lst", "lastlogin.ini", "zolbek.ini", "secret.key"})
        EXPECT_EQ(FileMode(folder + QLatin1String(name)), 0600) << name;
    // The installation's own files stay with it, and nothing there is changed.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("Language.ini")));
    EXPECT_EQ(ReadBytes(ProgramDir() + QStringLiteral("databases.lst")), oldList);
    EXPECT_EQ(ReadBytes(oldData + QStringLiteral("Firma/company.db")), QByteArray("firma"));

    // Once the folder has its list, the program folder's is not taken again.
    WriteCompanyList(ProgramDir() + QStringLiteral("databases.lst"), {});
    WriteBytes(oldData + QStringLiteral("Later/company.db"), "later");
    PreparePrivateFolder(ProgramDir());
    EXPECT_EQ(List(folder + QStringLiteral("databases.lst")), old);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("data/Later")));
}

// A copy cut short leaves no half company and no list, and the next start finishes the carry-over.
TEST_F(PrivateFolderTest, ACarryOverCutShortIsFinishedByTheNextStart)
{
    const QString oldData = ProgramDir() + QStringLiteral("data/");
    WriteBytes(oldData + QStringLiteral("Acme/company.db"), "acme");
    WriteBytes(oldData + QStringLiteral("Firma/company.db"), "firma");
    WriteCompanyList(ProgramDir() + QStringLiteral("databases.lst"),
                     {Local(QStringLiteral("Acme"), "Acme"), Local(QStringLiteral("Firma"), "Firma")});
    // Something in the way of Firma's copy.
    const QString obstacle = UserDir() + QStringLiteral("data/.carrying-Firma");
    WriteBytes(obstacle, "in the way");
    EXPECT_THROW(PreparePrivateFolder(ProgramDir()), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(UserDir() + QStringLiteral("databases.lst")));
    EXPECT_FALSE(QFileInfo::exists(UserDir() + QStringLiteral("data/Firma")));
    EXPECT_EQ(ReadBytes(UserDir() + QStringLiteral("data/Acme/company.db")), QByteArray("acme"));

    QFile::remove(obstacle);
    WriteBytes(UserDir() + QStringLiteral("data/Acme/company.db"), "acme, used since");
    PreparePrivateFolder(ProgramDir());
    EXPECT_EQ(ReadBytes(UserDir() + QStringLiteral("data/Firma/company.db")), QByteArray("firma"));
    // What was copied whole is not copied over again.
    EXPECT_EQ(ReadBytes(UserDir() + QStringLiteral("data/Acme/company.db")), QByteArray("acme, used since"));
    EXPECT_EQ(List(UserDir() + QStringLiteral("databases.lst")).size(), 2);
}

TEST_F(PrivateFolderTest, AnUnreadableOldListIsHandedOverAsItStands)
{
    WriteBytes(ProgramDir() + QStringLiteral("databases.lst"), "not a list\r\n");
    PreparePrivateFolder(ProgramDir());
    EXPECT_EQ(ReadBytes(UserDir() + QStringLiteral("databases.lst")), QByteArray("not a list\r\n"));
}

TEST_F(PrivateFolderTest, AnInstallationKeepingItsOwnBooksIsLeftAsItIs)
{
    WriteBytes(ProgramDir() + QStringLiteral("sets.ini"), "[Folders]\nPrivateFolder=.\n");
    WriteCompanyList(ProgramDir() + QStringLiteral("databases.lst"),
                     {Local(QStringLiteral("Firma"), "Firma")});
    EXPECT_EQ(PreparePrivateFolder(ProgramDir()), ProgramDir());
    EXPECT_EQ(List(ProgramDir() + QStringLiteral("databases.lst")).first().Andmebaas,
              QStringLiteral("Firma"));
    EXPECT_FALSE(QFileInfo::exists(UserDir()));
}

// The program's options are stored with the main window's placement in the private folder, and read
// from there at the next start.
TEST_F(PrivateFolderTest, TheProgramsOptionsAreReadFromThePrivateFolder)
{
    SetProgramFolderForTests(ProgramDir());
    const QByteArray english = "[fParams2Window]\nchkEnglish_Checked=True\n";
    const auto englishOnly = [] { return TData().EnglishOnly; };
    EXPECT_FALSE(englishOnly());
    // An earlier version's file beside the program, not carried over yet.
    WriteBytes(ProgramDir() + QStringLiteral("zolbek.ini"), english);
    EXPECT_TRUE(englishOnly());
    // Once the private folder has its own, that one decides.
    const QString folder = PreparePrivateFolder(ProgramDir());
    WriteBytes(folder + QStringLiteral("zolbek.ini"), "[fParams2Window]\nchkEnglish_Checked=False\n");
    EXPECT_FALSE(englishOnly());
    WriteBytes(folder + QStringLiteral("zolbek.ini"), english);
    WriteBytes(ProgramDir() + QStringLiteral("zolbek.ini"), "");
    EXPECT_TRUE(englishOnly());
}

// A copy is trusted only when it reads back as its source: same length and same bytes.
TEST_F(PrivateFolderTest, ACopyIsCheckedByItsBytes)
{
    WriteBytes(Path(QStringLiteral("a")), "company books");
    const struct {
        const char* Name;
        QByteArray Bytes; // null: no such file
        bool Same;
    } cases[] = {{"same", "company books", true},
                 {"one byte changed", "company bookz", false},
                 {"cut short", "company book", false},
                 {"longer", "company books ", false},
                 {"missing", QByteArray(), false}};
    for (const auto& c : cases) {
        const QString copy = Path(QStringLiteral("copy"));
        QFile::remove(copy);
        if (!c.Bytes.isNull())
            WriteBytes(copy, c.Bytes);
        EXPECT_EQ(SameFileContents(Path(QStringLiteral("a")), copy), c.Same) << c.Name;
    }
}
