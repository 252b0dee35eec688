#pragma once
// The text of a PDF as pdftotext -layout reads it (pages separated by form feeds); empty when the
// tool does not finish.

#include <QProcess>
#include <QString>
#include <QStringList>

inline QString PdfFileText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
