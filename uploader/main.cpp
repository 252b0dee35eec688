// Ruvik, the backup uploader: uploads the backup archives Zolbek queued in "uploadq.ini" of the
// backup folder. Arguments: the product word ("vrenkzolbek") and "0" for tray only, else the window.

#include "platform/os/uMutex.h"
#include "platform/os/uProgramLocks.h"
#include "platform/rtl/uExceptions.h"
#include "uploader/fRuvikMain.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Vrenk varukoopia üleslaadija"));
    // The window hides to the tray; only its close ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    TNamedMutex single{QString::fromLatin1(UploaderMutexName)};
    try {
        if (!single.TryAcquire())
            return 0; // another uploader runs; Zolbek has asked it to show itself
    } catch (const Exception& e) {
        // Without the runtime folder no second copy can be told apart; the queue's lock still keeps
        // the file whole.
        qWarning().noquote() << e.Message();
    }
    TRuvikStart start;
    start.Arguments = app.arguments().mid(1);
    start.ProgramFolder = QCoreApplication::applicationDirPath();
    auto* window = new TfrmVrenkTarkvaraBackupUploaderMain(start);
    QObject::connect(window, &TfrmVrenkTarkvaraBackupUploaderMain::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    app.exec();
    // No exit while the upload thread lives: a stopped run ends at its aborted request.
    window->WaitForThread(-1);
    const bool failed = window->RunFailed();
    delete window;
    return failed ? 1 : 0;
}
