#pragma once
// What the report window tests read back from a window's output (the text of a printout against its
// golden file, the cells of a spreadsheet) and the check that a run failing at any statement leaves
// the window usable.

#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"
#include "app/frames/fReportWindow.h"

#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QString>
#include <QXmlStreamReader>
#include <functional>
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

// Runs the window again and again with its n-th statement failing (n = 1, 1 + step, ...) until a run
// gets through: after each failed run the window is idle, its Cancel enabled and its close box
// allowed; after reports what else a failed run must leave. The window's statement hook is cleared.
inline void ExpectFailedStatementsLeaveTheWindowUsable(TfrmReportWindow& w, const std::function<void()>& run,
                                                       int step = 1,
                                                       const std::function<void(int n)>& after = {})
{
    for (int n = 1;; n += step) {
        int seen = 0;
        w.Rules.OnStatement = [&seen, n](const QString&, const QVariantList&) {
            if (++seen == n)
                throw EDatabaseError(QStringLiteral("lost connection"));
        };
        bool failed = false;
        try {
            run();
        } catch (const Exception&) {
            failed = true;
        }
        EXPECT_FALSE(w.Busy()) << n;
        EXPECT_TRUE(w.btnCancel->isEnabled()) << n;
        EXPECT_TRUE(w.CloseBoxAllowed()) << n;
        if (after)
            after(n);
        if (!failed)
            break;
        ASSERT_LT(n, 1000);
    }
    w.Rules.OnStatement = {};
}
