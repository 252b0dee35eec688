/*
 * Starts programs and hands targets to the desktop's opener, each through a hook that can be
 * swapped at run time. StartProgramBeside resolves and checks its path, then goes through
 * StartProcess, which calls the hook if one is set and Qt otherwise; OpenWithDesktop makes the
 * same choice after checking the scheme. Both hooks sit behind one mutex, are copied out under it
 * and are called with it released. The recorders install a hook for their lifetime and then put
 * the former one back, so nested recorders must end in reverse order.
 */
#include "platform/os/uProcess.h"
#include "platform/os/uFolders.h"
#include "platform/os/uOSError.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Returns the error instead of raising it, so a real failed start and a recorder with Fail set
// give the same text.
EOSError CannotStart(const QString& program)
{
    return EOSError(QStringLiteral("Cannot start \"%1\"").arg(program));
}

QMutex OpenerGuard;
TDesktopOpener Opener;
TProcessStarter Starter;

} // namespace

qint64 StartProcess(const QString& program, const QStringList& args, const QString& workingDir)
{
    if (program.isEmpty())
        throw EOSError(QStringLiteral("No program to start"));
    // The copy lets the hook run unlocked: the mutex is not recursive, so a hook that called
    // SetProcessStarter under it would deadlock.
    TProcessStarter starter;
    {
        QMutexLocker lock(&OpenerGuard);
        starter = Starter;
    }
    if (starter)
        return starter(program, args);
    qint64 pid = 0;
    if (!QProcess::startDetached(program, args, workingDir, &pid))
        throw CannotStart(program);
    return pid;
}

QString ProgramBesidePath(const QString& name)
{
    const QString exe = QStringLiteral(".exe");
    // Only the ending goes, whatever its case: "Drolm.EXE" gives "Drolm".
    return ProgramFolder() + (name.endsWith(exe, Qt::CaseInsensitive) ? name.chopped(exe.size()) : name);
}

qint64 StartProgramBeside(const QString& name, const QStringList& args)
{
    const QString path = ProgramBesidePath(name);
    const QFileInfo info(path);
    // A folder usually has the execute bit too, hence isFile. The test comes before any hook, so
    // the file must exist even under a recorder.
    if (!info.isFile() || !info.isExecutable())
        throw EOSError(QStringLiteral("The program \"%1\" is not installed").arg(path));
    return StartProcess(path, args);
}

QString DesktopTargetScheme(const QString& target)
{
    // A scheme is a letter and then letters, digits, '+', '-' or '.' before the colon; two letters
    // at least, so that "C:" style text is not taken for one.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    if (const auto match = scheme.match(target); match.hasMatch())
        return match.captured(1).toLower();
    if (target.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return QStringLiteral("http");
    return QStringLiteral("file");
}

void OpenWithDesktop(const QString& target, const QStringList& allowedSchemes)
{
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        throw EOSError(QStringLiteral("Nothing to open"));
    const QString scheme = DesktopTargetScheme(trimmed);
    if (!allowedSchemes.contains(scheme, Qt::CaseInsensitive))
        throw EOSError(QStringLiteral("Opening \"%1\" is not allowed here (%2 links are not accepted)")
                           .arg(trimmed, scheme));
    QString argument = trimmed;
    // Only the bare form gets the prefix; a target that already begins with "http:" has the same
    // scheme but passes unchanged.
    if (scheme == QLatin1String("http") && trimmed.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        argument = QStringLiteral("http://") + trimmed;
    else if (scheme == QLatin1String("file") &&
             !trimmed.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        // An absolute path never begins with '-', so the opener cannot take it for an option.
        const QFileInfo info(trimmed);
        if (!info.exists())
            throw EOSError(QStringLiteral("The file \"%1\" does not exist").arg(trimmed));
        argument = info.absoluteFilePath();
    }

    TDesktopOpener opener;
    {
        QMutexLocker lock(&OpenerGuard);
        opener = Opener;
    }
    if (opener) {
        opener(argument);
        return;
    }
    // Success here means only that xdg-open was started; whether it could open the target is not
    // known.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {argument}))
        throw EOSError(
            QStringLiteral("Cannot open \"%1\": the desktop opener xdg-open cannot be started").arg(trimmed));
}

TDesktopOpener SetDesktopOpener(TDesktopOpener opener)
{
    QMutexLocker lock(&OpenerGuard);
    std::swap(Opener, opener);
    return opener;
}

// FTargets is declared before FPrevious, so the list exists before the hook that appends to it is
// installed.
TDesktopOpenRecorder::TDesktopOpenRecorder()
    : FPrevious(SetDesktopOpener([this](const QString& target) { FTargets.append(target); }))
{
}

TDesktopOpenRecorder::~TDesktopOpenRecorder()
{
    SetDesktopOpener(std::move(FPrevious));
}

TProcessStarter SetProcessStarter(TProcessStarter starter)
{
    QMutexLocker lock(&OpenerGuard);
    std::swap(Starter, starter);
    return starter;
}

TProcessStartRecorder::TProcessStartRecorder()
    : FPrevious(SetProcessStarter([this](const QString& program, const QStringList& args) -> qint64 {
          {
              QMutexLocker lock(&FGuard);
              // A start of "drolm" with the argument "-a" is stored as the list "drolm", "-a".
              FStarts.append(QStringList{program} + args);
          }
          if (Fail)
              throw CannotStart(program);
          return 1;
      }))
{
}

TProcessStartRecorder::~TProcessStartRecorder()
{
    SetProcessStarter(std::move(FPrevious));
}

QList<QStringList> TProcessStartRecorder::Starts() const
{
    // The list is copied under the guard, so the caller can walk it while other threads still
    // start programs.
    QMutexLocker lock(&FGuard);
    return FStarts;
}
