#pragma once
// Starting other programs and handing files and addresses to the desktop. No call goes through a
// shell: every argument reaches the program exactly as given.

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

// Starts a program detached from this one and returns its process id. program is a path or a name
// looked up on PATH; workingDir empty keeps the current folder. Raises EOSError when it cannot start.
qint64 StartProcess(const QString& program, const QStringList& args, const QString& workingDir = {});

// Replaces what StartProcess starts, for tests: the function receives the program and its arguments
// and returns a process id or raises EOSError as a failed start would. An empty function restores the
// real start. Returns the previous replacement.
using TProcessStarter = std::function<qint64(const QString& program, const QStringList& args)>;
TProcessStarter SetProcessStarter(TProcessStarter starter);

// Records every program start while it lives instead of starting anything: the program, then each
// argument. With Fail set a start raises EOSError (after it is recorded), as a program that cannot
// start does.
class TProcessStartRecorder {
public:
    TProcessStartRecorder();
    ~TProcessStartRecorder();
    TProcessStartRecorder(const TProcessStartRecorder&) = delete;
    TProcessStartRecorder& operator=(const TProcessStartRecorder&) = delete;

    QList<QStringList> Starts() const;
    bool Fail = false;

private:
    mutable QMutex FGuard;
    QList<QStringList> FStarts;
    TProcessStarter FPrevious;
};

// The path of a program installed beside this one. A Windows name ("drolm.exe") means the program
// of the same name without ".exe".
QString ProgramBesidePath(const QString& name);
// Starts one of the helper programs installed beside this one ("yrva", "ruvik", "drolm"); raises
// EOSError when it is not there or cannot start.
qint64 StartProgramBeside(const QString& name, const QStringList& args);

// Opens a file or an address with the desktop's opener (xdg-open). The target's scheme (http,
// https, mailto, tel, callto, file, ...; a local path counts as file, "www." as http) must be in
// allowedSchemes, compared without regard to case, so text from outside cannot make the desktop
// run or open something else. Raises EOSError on a refused scheme, a missing file or an opener
// that cannot start.
void OpenWithDesktop(const QString& target, const QStringList& allowedSchemes);

// The scheme OpenWithDesktop checks for a target, in lower case.
QString DesktopTargetScheme(const QString& target);

// Replaces the desktop's opener, for tests: the function receives what xdg-open would have been
// given. An empty function restores xdg-open. Returns the previous replacement.
using TDesktopOpener = std::function<void(const QString& target)>;
TDesktopOpener SetDesktopOpener(TDesktopOpener opener);

// Records every desktop open while it lives instead of opening anything.
class TDesktopOpenRecorder {
public:
    TDesktopOpenRecorder();
    ~TDesktopOpenRecorder();
    TDesktopOpenRecorder(const TDesktopOpenRecorder&) = delete;
    TDesktopOpenRecorder& operator=(const TDesktopOpenRecorder&) = delete;

    const QStringList& Targets() const { return FTargets; }

private:
    QStringList FTargets;
    TDesktopOpener FPrevious;
};
