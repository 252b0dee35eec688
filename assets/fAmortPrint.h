#pragma once
// The two printouts of the depreciation run window: the depreciation report of the shown run and the
// transaction voucher of its batch, each a layout of the installation's "Reports" folder over the
// books' rows (assets/uAmortPrint.h), sent to the preview, the printer (with or without the print
// dialog) or a PDF in the desktop folder that is opened once written. The run window saves an
// edited run before it prints.

#include "platform/rtl/uDateTime.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TForm;
class TQuery;
class TppReport;

enum class TAmortPrintOutput {
    Preview,  // on screen
    Print,    // the printer, through the print dialog
    PrintNow, // the printer, one copy, no dialog
    Pdf,      // a PDF in the desktop folder, opened afterwards
};

struct TAmortPrintSetup {
    int CountryKind = 0; // 1 Estonia, 3 Finland
    QString CompanyName;
    QString Caption; // the window's caption
    QString StartText, EndText;
    bool ShowDepartment = true; // the line grid's Department column is shown
    std::function<QString(const QString&)> Translate;
};

// Kept by the run window (a child object of it), so that a preview outlives the command.
class TAmortPrinting : public QObject {
    Q_OBJECT
public:
    explicit TAmortPrinting(TForm& window);
    ~TAmortPrinting() override;

    // The depreciation report of the run; false when nothing went out.
    bool PrintReport(TDatabase& database, int runId, TAmortPrintOutput output, const TAmortPrintSetup& setup);
    // The voucher of the run's batch; "Transaction not found. Please re-save the document" without one.
    bool PrintVoucher(TDatabase& database, int batchId, const QString& batchInfo, TAmortPrintOutput output,
                      const TAmortPrintSetup& setup);

    TppReport* Report() const { return FReport.get(); }
    TppReport* Voucher() const { return FVoucher.get(); }
    QString Folder; // where PDFs go; empty: the desktop folder
    QString LastPdf;

private:
    bool Output(TppReport& report, TAmortPrintOutput output, const QString& fileName);
    QString TargetFolder() const;
    TForm& FWindow;
    std::unique_ptr<TppReport> FReport, FVoucher;
    std::unique_ptr<TQuery> FLines, FEntries, FProjects, FExpenses;
};

// The printing of the window, made on first use.
TAmortPrinting& AmortPrinting(TForm& window);
