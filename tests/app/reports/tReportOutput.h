#pragma once
// What the report window tests read back from a window's output: the text of a printout against its
// golden file, and the cells of a spreadsheet.

#include "platform/zip/uZip.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// The text against its golden file (tests/app/reports/golden/<name>), blank lines and the blanks
// around lines left out; ZOLBEK_UPDATE_GOLDEN writes the file instead.
inline void ExpectReportGolden(const QString& text, const QString& name)
{
    const QString path =
        qEnvironmentVariable("ZOLBEK_SOURCE_DIR") + QStringLiteral("/tests/app/reports/golden/") + name;
    QString lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines += line.trimmed().isEmpty() ? QString() : line.trimmed() + QLatin1Char('\n');
    QFile f(path);
    if (qEnvironmentVariableIsSet("ZOLBEK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.toUtf8());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(lines.toStdString(), QString::fromUtf8(f.readAll()).toStdString()) << name.toStdString();
}

// The cells of the spreadsheet's first sheet by reference ("A1"), shared strings resolved.
inline QMap<QString, QString> XlsxSheetCells(const QString& path)
{
    TZipReader zip(path);
    QStringList strings;
    if (zip.IndexOf(QStringLiteral("xl/sharedStrings.xml")) >= 0) {
        QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                strings << xml.readElementText();
        }
    }
    QMap<QString, QString> cells;
    QXmlStreamReader xml(zip.ExtractToMemory(QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    bool shared = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value(QLatin1String("r")).toString();
            shared = xml.attributes().value(QLatin1String("t")) == QLatin1String("s");
        } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) {
            const QString value = xml.readElementText();
            cells[ref] = shared ? strings.value(value.toInt()) : value;
        }
    }
    return cells;
}
