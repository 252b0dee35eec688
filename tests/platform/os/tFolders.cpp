/*
 * Checks the folder, file-mode, machine-id and file-name functions against the real file system
 * and environment. Paths are built below the fixture's temporary folder, and the tests steer the
 * functions through environment variables, the umask and SetProgramFolderForTests. All of these
 * are state of the whole process, so a test that changes them has to put them back before the next
 * one runs. Results are then read back with stat instead of being taken from the functions under
 * test.
 */
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "tOsFixture.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using FoldersTest = OsTest;

TEST_F(FoldersTest, EveryFolderEndsWithASlash)
{
    for (const QString& folder : {DesktopFolder(), DocumentsFolder(), LocalAppDataFolder(), TempFolder(),
                                  RuntimeFolder(), ProgramFolder()}) {
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.endsWith(QLatin1Char('/'))) << folder.toStdString();
    }
}

TEST_F(FoldersTest, ProgramFolderIsTheExecutablesUnlessATestMovesIt)
{
    // The three checks form a sequence: the default, an override given without a trailing slash,
    // and an empty string that brings the default back. Leaving out the last call would leave the
    // moved folder in force for later tests in this process.
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    SetProgramFolderForTests(FRuntime.path());
    EXPECT_EQ(ProgramFolder(), FRuntime.path() + QLatin1Char('/'));
    SetProgramFolderForTests({});
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST_F(FoldersTest, RuntimeFolderIsMadePrivate)
{
    const QString fresh = TempPath(QStringLiteral("fresh"));
    const QString loose = TempPath(QStringLiteral("loose"));
    ASSERT_TRUE(QDir().mkdir(loose));
    // The mode mkdir gives depends on the umask, so it is set outright: the folder must start as
    // 0755 for the tightening to 0700 to prove anything.
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0755), 0);

    // "fresh" does not exist yet and has to be created, while "loose" exists with rights for
    // others that have to be taken away.
    for (const QString& folder : {fresh, loose}) {
        qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(folder));
        EXPECT_EQ(RuntimeFolder(), folder + QLatin1Char('/'));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }

    // A path taken by a plain file can neither be created as a folder nor used as one, so the call
    // must throw and not return a path.
    const QString file = TempPath(QStringLiteral("plain-file"));
    QFile(file).open(QIODevice::WriteOnly);
    qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(file));
    EXPECT_THROW(RuntimeFolder(), EOSError);
}

namespace {

// Gives the permission bits including set-id and sticky, or -1 when stat fails, so a missing path
// can't match an expected mode.
int Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The umask of a test, so that modes are proven whatever it is.
class TUmask {
public:
    explicit TUmask(mode_t mask) : FOld(::umask(mask)) {}
    ~TUmask() { ::umask(FOld); }

private:
    mode_t FOld;
};

} // namespace

TEST_F(FoldersTest, UserDataFolderFollowsTheXdgDataHomeElseTheHomeFolder)
{
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(TempPath(QStringLiteral("home"))));
    // Neither "xdg" nor "home" is created by this test; only the paths are compared. While both
    // variables are set, XDG_DATA_HOME wins.
    qputenv("XDG_DATA_HOME", QFile::encodeName(TempPath(QStringLiteral("xdg"))));
    EXPECT_EQ(UserDataFolder(QStringLiteral("zolbek")), TempPath(QStringLiteral("xdg/zolbek/")));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(UserDataFolder(QStringLiteral("zolbek")),
              TempPath(QStringLiteral("home/.local/share/zolbek/")));
    qputenv("HOME", savedHome);
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull tells which state to restore.
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

// Under any umask what is made is the owner's alone, and what exists loses only the others' right to
// write.
TEST_F(FoldersTest, OwnerOnlyFoldersAndFilesWhateverTheUmask)
{
    // 0277 is the hard case: a folder made with 0700 under it comes out as 0500, in which its
    // owner can't create "a/b" or "list". The modes must therefore be set after creation.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        // The mask is written in octal, giving mask0, mask22 and mask277, so each round starts
        // from a folder that does not exist.
        const QString root = TempPath(QStringLiteral("mask%1").arg(mask, 0, 8));
        const QString nested = root + QStringLiteral("/a/b");
        MakeOwnerOnlyFolder(nested);
        for (const QString& folder : {root, root + QStringLiteral("/a"), nested})
            EXPECT_EQ(Mode(folder), 0700) << folder.toStdString();
        MakeOwnerOnlyFile(nested + QStringLiteral("/list"));
        EXPECT_EQ(Mode(nested + QStringLiteral("/list")), 0600);
        // Missing and not to be made: stays missing.
        MakeOwnerOnlyFile(nested + QStringLiteral("/other"), false);
        EXPECT_FALSE(QFileInfo::exists(nested + QStringLiteral("/other")));
    }

    const TUmask umask(0);
    const QString loose = TempPath(QStringLiteral("loose"));
    ASSERT_TRUE(QDir().mkdir(loose));
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0777), 0);
    const QString file = loose + QStringLiteral("/zolbek.ini");
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    MakeOwnerOnlyFolder(loose);
    MakeOwnerOnlyFile(file, false);
    // Only the write bits of group and others go: 0777 becomes 0755 and 0666 becomes 0644. Reading
    // stays allowed, unlike for what the functions create themselves.
    EXPECT_EQ(Mode(loose), 0755);
    EXPECT_EQ(Mode(file), 0644);

    EXPECT_THROW(MakeOwnerOnlyFolder(file), EOSError);
    EXPECT_THROW(MakeOwnerOnlyFolder(file + QStringLiteral("/below")), EOSError);
}

TEST_F(FoldersTest, MachineIdIsAStableUnsigned32BitNumber)
{
    const QString id = MachineId();
    bool ok = false;
    const qulonglong value = id.toULongLong(&ok);
    EXPECT_TRUE(ok) << id.toStdString();
    EXPECT_LE(value, 0xFFFFFFFFull);
    EXPECT_EQ(id, QString::number(value)); // plain decimal digits, no sign or padding
    EXPECT_EQ(MachineId(), id);
}

TEST_F(FoldersTest, SafeFileNamesStayInTheirFolderAndDistinct)
{
    EXPECT_EQ(SafeFileName(QStringLiteral("ZolbekUpdaterIsReadyToInstall")),
              QStringLiteral("ZolbekUpdaterIsReadyToInstall"));
    // The pairs are chosen to collide under simple rules: replacing the slash by an underscore
    // turns "a/b" into "a_b", and cutting at 64 characters makes the runs of 300 and 301 equal.
    const QStringList names = {QStringLiteral("a/b"),          QStringLiteral("a_b"),
                               QStringLiteral(".."),           QStringLiteral("a b:c"),
                               QString(300, QLatin1Char('x')), QString(301, QLatin1Char('x'))};
    QStringList safe;
    for (const QString& name : names) {
        const QString result = SafeFileName(name);
        EXPECT_FALSE(result.isEmpty());
        EXPECT_FALSE(result.startsWith(QLatin1Char('.'))) << result.toStdString();
        EXPECT_FALSE(result.contains(QLatin1Char('/')));
        EXPECT_LE(result.size(), 64);
        safe.append(result);
    }
    // If two names had given the same result, the list would now be shorter than the input.
    safe.removeDuplicates();
    EXPECT_EQ(safe.size(), names.size());
}

TEST_F(FoldersTest, UserNameIsKnown)
{
    EXPECT_FALSE(UserName().isEmpty());
}
