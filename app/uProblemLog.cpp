/*
 * Records an exception as one more line at the end of a text file. LogProblem picks the folders,
 * ProblemLogLine joins the fields, and AppendProblemLog reads the whole file and writes it back
 * with the new line.
 */
#include "app/uProblemLog.h"

#include "app/uData.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QFile>
#include <QStringList>

void AppendProblemLog(const QString& privateFolder, const QString& line)
{
    const QString path = IncludeTrailingPathDelimiter(privateFolder) + QStringLiteral("ProblemLog.txt");
    QStringList lines;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    // The newline ending the file splits off an empty last element, which would otherwise stay as
    // a blank line and be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // A file of 30 lines still grows to 31; the next call finds 31 and keeps only its own.
    if (lines.size() > 30)
        lines.clear();
    lines.append(line);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0)
        qWarning().noquote() << "Cannot write the problem log" << path << ":" << line;
}

QString ProblemLogLine(const Exception& e, const QString& companyFolder)
{
    const QString separator = QStringLiteral(" || ");
    return QString::fromLatin1(e.ClassName()) + separator + e.Message() + separator + StatementOf(e) +
           separator + QLatin1String(TData::ProgramVersion) + separator + companyFolder + separator +
           DateTimeToStr(Now());
}

void LogProblem(const Exception& e)
{
    const QString folder = Data && !Data->PrivateFolder.isEmpty() ? Data->PrivateFolder : ProgramFolder();
    AppendProblemLog(folder, ProblemLogLine(e, Data ? Data->DatabaseDirectory() : QString()));
}
