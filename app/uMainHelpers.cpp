/*
 * Collects helpers for the main window: folder paths, message output, moving the private folder
 * and texts describing the system. Most stand alone; the larger piece is MovePrivateFolder, which
 * copies settings and company data to a new place, corrects the company list there and deletes the
 * old copies last. The system texts are read from the environment and from "/proc", so they
 * describe the moment of the call.
 */
#include "app/uMainHelpers.h"

#include "app/uCompanyFolder.h"
#include "app/uCompanyList.h"
#include "app/uMainRoutines.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

// Empty when the system names no local data folder, rather than a path starting at the root.
QString LocalApplicationFolder()
{
    const QString base = LocalAppDataFolder();
    return base.isEmpty() ? QString() : IncludeTrailingPathDelimiter(base) + QStringLiteral("Vrenk Zolbek/");
}

QString StartMarkerPath()
{
    return LocalApplicationFolder() + QStringLiteral("dontDoDatabaseLogin.txt");
}

QString TranslateMain(const QString& text)
{
    return TranslatedText(text, QStringLiteral("Main"));
}

namespace {
TMessageWindowHook MessageWindowHook;
}

// Setting an empty hook sends later texts to the log again.
void SetMessageWindowHook(TMessageWindowHook hook)
{
    MessageWindowHook = std::move(hook);
}

void ShowInMessageWindow(const QString& text)
{
    if (MessageWindowHook)
        MessageWindowHook(text);
    else
        qWarning().noquote() << text;
}

bool IsParamsStoreEnabled()
{
    return true;
}

// Asking uses up the answer: a form without an entry reads as "1" and is written back as "0", so a
// second call gives false until the entry is reset or the file is removed.
bool IsFirstOpenInRun(const QString& privateFolder, const QString& formName)
{
    TIniFile ini(IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("doResetParams.ini"));
    const QString value = ini.ReadString(QStringLiteral("Forms"), formName, QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Forms"), formName, QStringLiteral("0"));
    return value == QLatin1String("1");
}

// Judged by path alone: "/usr/local/x/" counts, a folder below "/home/" does not.
bool IsInProgramFiles()
{
    const QString folder = ProgramFolder();
    return folder.startsWith(QLatin1String("/usr/")) || folder.startsWith(QLatin1String("/opt/"));
}

namespace {

// The settings files of the private folder that move with it (the installation's own files, such as
// "sets.ini", stay with the program).
bool IsPrivateSettingsFile(const QString& name)
{
    static const QStringList named = {QStringLiteral("databases.lst"), QStringLiteral("ProblemLog.txt"),
                                      QStringLiteral("OverridePrinter.txt"),
                                      QStringLiteral("ZolbekColors.txt"), QStringLiteral("secret.key")};
    if (named.contains(name, Qt::CaseInsensitive))
        return true;
    // Every other ".ini" file moves, including ones added later; a file that must stay behind has
    // to be excluded here by name.
    return name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) &&
           name.compare(QLatin1String("sets.ini"), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String("test.ini"), Qt::CaseInsensitive) != 0;
}

// The target is removed first because QFile::copy does not overwrite. The contents are compared
// since MovePrivateFolder later deletes the source on the strength of this copy.
void CopyFileOrRaise(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to) || !SameFileContents(from, to))
        throw EOSError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    QFile::setPermissions(to, QFile::permissions(from));
}

// The company list's folder fields that name a company below the old "data/" by its full path are
// made to name the same company below the new one; the rest of the file stays byte for byte. A
// folder below "data/" named by its name alone needs nothing.
void MovePrivateFolderList(const QString& list, const QString& oldData, const QString& newData)
{
    QFile file(list);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot read %1").arg(list));
    // Split and joined at the same single bytes, so line ends and untouched fields come out as
    // they were.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // The trailing delimiter makes the comparison stop at a folder boundary: "/a/data/" matches
    // "/a/data/firm" but not "/a/data2/firm".
    const QString from = IncludeTrailingPathDelimiter(QDir::cleanPath(oldData));
    const QString to = IncludeTrailingPathDelimiter(QDir::cleanPath(newData));
    bool changed = false;
    for (QByteArray& line : lines) {
        QList<QByteArray> fields = line.split('\t');
        for (QByteArray& field : fields) {
            const QString path = QString::fromUtf8(field);
            if (!path.startsWith(from))
                continue;
            // With "/a/data/" moved to "/b/data/", the field "/a/data/firm" becomes
            // "/b/data/firm".
            field = (to + path.mid(from.size())).toUtf8();
            changed = true;
        }
        line = fields.join('\t');
    }
    if (!changed)
        return;
    // QSaveFile replaces the list only at commit, so a failed write leaves the copied list as it
    // was.
    QSaveFile out(list);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join('\n')) < 0 || !out.commit())
        throw EOSError(QStringLiteral("Cannot write %1").arg(list));
    QFile::setPermissions(list, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// Returns false when the target already has "data", which is the mark of a finished move, and true
// after moving. Any failure before the final rename raises EOSError and leaves the source
// complete, so the next call can start again.
bool MovePrivateFolder(const QString& oldPrivate, const QString& newPrivate)
{
    const QDir target(newPrivate);
    if (QFileInfo(target.filePath(QStringLiteral("data"))).isDir())
        return false;
    if (!QDir().mkpath(newPrivate))
        throw EOSError(QStringLiteral("Cannot create the folder %1").arg(newPrivate));
    const QDir source(oldPrivate);
    const QStringList settings = source.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : settings)
        if (IsPrivateSettingsFile(name))
            CopyFileOrRaise(source.filePath(name), target.filePath(name));
    // Works on the copy in the target; the old list keeps its old paths in case the move is broken
    // off.
    MovePrivateFolderList(target.filePath(QLatin1String(CompanyListFileName)),
                          source.filePath(QStringLiteral("data")), target.filePath(QStringLiteral("data")));
    // The companies are copied under a temporary name so that a half-finished copy is never taken
    // for a finished move. Remains of an interrupted attempt are cleared first.
    const QString staging = target.filePath(QStringLiteral("data.moving"));
    QDir(staging).removeRecursively();
    try {
        // Without old company data an empty folder is made, so that the target still gets its
        // "data" mark.
        if (QFileInfo(source.filePath(QStringLiteral("data"))).isDir())
            CopyFolderChecked(source.filePath(QStringLiteral("data")), staging);
        else if (!QDir().mkpath(staging))
            throw EOSError(QStringLiteral("Cannot create the folder %1").arg(staging));
    } catch (const EInOutError& e) {
        QDir(staging).removeRecursively();
        throw EOSError(e.Message());
    }
    // Both names lie in the same folder, so this renames without copying, and "data" appears
    // complete in one step.
    if (!QDir().rename(staging, target.filePath(QStringLiteral("data"))))
        throw EOSError(QStringLiteral("Cannot move the company folders into %1").arg(newPrivate));
    // Everything is in its new place and read back; only now do the old copies go (a system-wide
    // installation folder usually keeps them).
    for (const QString& name : settings)
        if (IsPrivateSettingsFile(name))
            QFile::remove(source.filePath(name));
    // Failed removals are not reported; the new "data" folder already makes the next call return
    // false.
    QDir(source.filePath(QStringLiteral("data"))).removeRecursively();
    return true;
}

void ListCompanyFolders(const QString& privateFolder, const QString& prefix, QStringList& list)
{
    const QDir data(IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("data"));
    for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        list.append(prefix + QLatin1Char('/') + name);
        // Keeps the window responsive during a long list, but other event handlers can run in
        // between, so the caller's list must stay alive and should not be changed by them.
        QCoreApplication::processEvents();
    }
}

// Searches the configuration folders before the application folders and takes the first entry
// found; empty when no file names a mail program.
QString GetDefaultMailClient()
{
    const QString key = QStringLiteral("Default Applications/x-scheme-handler/mailto");
    for (const QString& folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) +
             QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = IncludeTrailingPathDelimiter(folder) + QStringLiteral("mimeapps.list");
        if (!QFileInfo::exists(path))
            continue;
        const QString value = QSettings(path, QSettings::IniFormat).value(key).toString();
        // The entry may list several programs: "a.desktop;b.desktop;" gives "a.desktop".
        const QString first = value.section(QLatin1Char(';'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
    }
    return {};
}

QString GetRegionalSettingsText()
{
    const QString stars = QString(23, QLatin1Char('*')) + QStringLiteral("\r\n");
    QString text = stars;
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE",
                             "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_MEASUREMENT"}) {
        // A variable that is set but empty is shown as "||", which tells it apart from one that is
        // not set and is left out.
        if (qEnvironmentVariableIsSet(name))
            text += QStringLiteral("**  %1  |%2|  \r\n").arg(QLatin1String(name), qEnvironmentVariable(name));
    }
    return text + stars;
}

QString GetProcessListText()
{
    const QString stars = QString(23, QLatin1Char('*'));
    QString lines;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        entry.toInt(&isPid);
        // In "/proc" the folders with numeric names are the processes; the others hold system
        // information.
        if (!isPid)
            continue;
        const QString exe = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
        QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
        QString name = exe;
        // The exe link cannot be read for many processes of other users, and kernel threads have
        // none; the short name in "comm" stands in for it.
        if (name.isEmpty() && comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
        if (!name.isEmpty())
            lines += QStringLiteral("**  ") + name + QStringLiteral("\r\n");
    }
    if (lines.isEmpty())
        lines = QStringLiteral("<could not get a list of running processes>");
    return stars + QStringLiteral("\r\n") + lines + stars;
}
