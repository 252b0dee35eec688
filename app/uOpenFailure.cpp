#include "app/uOpenFailure.h"

#include "app/uData.h"
#include "app/uProblemLog.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>

TOpenFailure ClassifyOpenFailure(const Exception& e)
{
    for (const char* signal : {OpenRefusalUpdating, OpenRefusalRemoteUpgrade, OpenRefusalNoLogin})
        if (IsOpenRefusal(e, QLatin1String(signal)))
            return TOpenFailure::Refusal;
    const QString message = e.Message();
    // The engine's words for a damaged index, and SQLite's for a damaged page, which a rebuild of the
    // tables can mend; a file that is no database at all cannot be.
    if (message.contains(QLatin1String("Index page buffers ")) ||
        message.contains(QLatin1String("database disk image is malformed")))
        return TOpenFailure::Repair;
    if (message.contains(QLatin1String("Header information corrupt")) ||
        message.contains(QLatin1String("Data record buffers corrupt ")) ||
        message.contains(QLatin1String("file is not a database")))
        return TOpenFailure::Damaged;
    return TOpenFailure::Other;
}

TOpenFailureAnswer HandleOpenFailure(const Exception& e, const QString& privateFolder)
{
    TOpenFailureAnswer answer;
    answer.Kind = ClassifyOpenFailure(e);
    const QString folder = Data ? Data->DatabaseDirectory() : QString();
    const QString base = IncludeTrailingPathDelimiter(privateFolder);
    answer.Demo = !folder.isEmpty() && QDir::cleanPath(folder).toLower() ==
                                           QDir::cleanPath(base + QStringLiteral("data/demo")).toLower();
    if (Data) {
        try {
            Data->CloseUpgradeMarker();
        } catch (const Exception& closing) {
            // The open failed already; this second failure is only recorded.
            AppendProblemLog(base, ProblemLogLine(closing, folder));
        }
        answer.RemoteUpgradeNeeded = Data->lblRemoteUpgradeException == QLatin1String("True");
        if (answer.RemoteUpgradeNeeded)
            Data->lblRemoteUpgradeException.clear();
    }
    // The folder that stands for "no company" (a first start, no last company) cannot open by
    // design; logging it would only put a false problem into every later backup.
    const bool noCompany = !folder.isEmpty() &&
                           QDir::cleanPath(folder) == QDir::cleanPath(base + QLatin1String(NoCompanyFolder));
    if (!answer.Demo && !noCompany && answer.Kind != TOpenFailure::Refusal)
        AppendProblemLog(base, ProblemLogLine(e, folder));
    const QString lastLogin = base + QStringLiteral("lastlogin.ini");
    if (QFile::exists(lastLogin) && !QFile::remove(lastLogin))
        qWarning().noquote() << "Cannot remove" << lastLogin;
    return answer;
}
