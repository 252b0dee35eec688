#pragma once
// What the report window tests read back from a window's output (the text of a printout against its
// golden file, the cells of a spreadsheet) and the check that a run failing at any statement leaves
// the window usable.

#include "platform/report/uReportEngine.h"
#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"
#include "app/frames/fReportWindow.h"

#include <QFile>
#include <QFontMetricsF>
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

// The texts of the pages that run into one another, as "page n: a | b": each text measured where it
// is drawn (its font, alignment and wrapping in its box), so a caption wider than its column shows.
inline QStringList OverlappingTexts(const TppPageList& pages)
{
    const auto extent = [](const TppDrawCommand& c) {
        const int align = c.Alignment == TppAlignment::Right    ? Qt::AlignRight
                          : c.Alignment == TppAlignment::Center ? Qt::AlignHCenter
                                                                : Qt::AlignLeft;
        const QRectF box(c.Rect.left() * 100, c.Rect.top() * 100, c.Rect.width() * 100, 1e9);
        return QFontMetricsF(ReportQFont(c.Font))
            .boundingRect(box, align | Qt::AlignTop | (c.WordWrap ? Qt::TextWordWrap : 0), c.Text)
            .adjusted(5, 5, -5, -5); // a twentieth of a millimetre of slack on each side
    };
    QStringList found;
    for (const TppPage& page : pages) {
        std::vector<std::pair<QRectF, QString>> texts;
        for (const TppDrawCommand& c : page.Commands)
            if (c.Kind == TppDrawKind::Text && !c.Text.trimmed().isEmpty())
                texts.emplace_back(extent(c), c.Text);
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].first.intersects(texts[j].first))
                    found << QStringLiteral("page %1: %2 | %3")
                                 .arg(page.PageNo)
                                 .arg(texts[i].second, texts[j].second);
    }
    return found;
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
