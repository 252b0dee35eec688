#pragma once
// The host the report window tests give their windows: the day fixed at 30 June 2014 noon, Estonian
// formats, the program folder of the build and the message window recorded; each output is recorded
// (its destination and the report's name) and written into a folder of the test, a printout as
// report.pdf and a spreadsheet as report.xlsx.

#include "app/uMainHelpers.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBGrid.h"
#include "app/frames/fReportWindow.h"
#include "tests/app/reports/tReportOutput.h"

#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TRecordingReportHost {
public:
    void Install(const TProfitRules& rules)
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        SetClockForTests(EncodeDate(2014, 6, 30) + EncodeTime(12, 0, 0, 0));
        SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        host.PrivateFolder = dir.path() + QLatin1Char('/');
        host.Rules = rules;
        host.IsFirstOpenInRun = [this](const QString&) { return firstOpen; };
        host.Output = [this](TForm*, TppReport& report, const QString& destination, QWidget* grid) {
            destinations << destination;
            reports << report.Name();
            if (destination == QLatin1String("PDF")) {
                report.DeviceType = ppDevice::PDF;
                report.ShowPrintDialog = false;
                report.TextFileName = dir.filePath(QStringLiteral("report.pdf"));
                report.Print();
            } else if (destination == QLatin1String("EXCEL") && grid) {
                static_cast<TDBGrid*>(grid)->ExportToXlsx(dir.filePath(QStringLiteral("report.xlsx")));
            }
        };
    }
    void Uninstall()
    {
        SetMessageWindowHook({});
        SetProgramFolderForTests({});
        ResetClockForTests();
    }

    // The text of the last printout, laid out as printed.
    QString PdfText() const
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), dir.filePath(QStringLiteral("report.pdf")), QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The cells of the last spreadsheet.
    QMap<QString, QString> SheetCells() const
    {
        return XlsxSheetCells(dir.filePath(QStringLiteral("report.xlsx")));
    }

    QTemporaryDir dir;
    TReportHost host;
    bool firstOpen = true;
    QStringList messages, destinations, reports;
};
