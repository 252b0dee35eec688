#pragma once
// The printer of the window tests: while it lives every print job to a printer is recorded here
// (printer name, copies, pages) and nothing reaches a real printer.

#include "platform/report/uReportOutput.h"

#include <QList>
#include <QString>

struct TTestPrintJob {
    QString PrinterName;
    int Copies = 0;
    int Pages = 0;
};

class TTestPrinter {
public:
    TTestPrinter()
        : FPrevious(SetPrinterCapture([this](const QString& name, int copies, const TppPageList& pages) {
              FJobs.append({name, copies, int(pages.size())});
          }))
    {
    }
    ~TTestPrinter() { SetPrinterCapture(std::move(FPrevious)); }
    TTestPrinter(const TTestPrinter&) = delete;
    TTestPrinter& operator=(const TTestPrinter&) = delete;

    const QList<TTestPrintJob>& Jobs() const { return FJobs; }

private:
    QList<TTestPrintJob> FJobs;
    TPrinterCapture FPrevious;
};
