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
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0755), 0);

    for (const QString& folder : {fresh, loose}) {
        qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(folder));
        EXPECT_EQ(RuntimeFolder(), folder + QLatin1Char('/'));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }

    const QString file = TempPath(QStringLiteral("plain-file"));
    QFile(file).open(QIODevice::WriteOnly);
    qputenv("ZOLBEK_RUNTIME_DIR", QFile::encodeName(file));
    EXPECT_THROW(RuntimeFolder(), EOSError);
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
    safe.removeDuplicates();
    EXPECT_EQ(safe.size(), names.size());
}

TEST_F(FoldersTest, UserNameIsKnown)
{
    EXPECT_FALSE(UserName().isEmpty());
}
