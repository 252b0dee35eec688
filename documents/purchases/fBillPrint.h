#pragma once
// The bill window's printouts: the bill itself ("Bill.json" beside the program, over the stored bill
// and every one of its lines) to the printer, the preview or a PDF on the desktop, and the bill's
// journal transaction ("General Ledger Transaction") through the journal's printout. An edited bill
// is saved first; nothing prints when the save stops.

#include "ledger/fJournalPrint.h"

#include <QObject>
#include <QString>
#include <memory>

class TDatabase;
class TQuery;
class TfrmBill;
class TppReport;

namespace BillPrintText {
inline const char* const Failed = "Printing failed. Please check your printer settings";
inline const char* const NoTransaction = "No transaction found. Please resave the document";
inline const char* const BillNo = "Bill No.";
} // namespace BillPrintText

// Where the bill goes.
enum class TBillPrintTarget {
    Print,     // the Print button: printer, print dialog
    PrintNow,  // the drop-down's Print: printer, no dialog
    TwoCopies, // "Print 2 Copies"
    Preview,   // the preview window
    Pdf,       // "Save As PDF": the desktop, opened afterwards
};

// The printouts of one bill window: the bill's report and its lines stay while a preview shows them.
class TBillPrinting : public QObject {
    Q_OBJECT
public:
    explicit TBillPrinting(TfrmBill& window);
    ~TBillPrinting() override;

    // The folder PDFs are written to; empty: the user's desktop.
    QString Folder;
    // The last PDF written (its path), for the caller and the tests.
    QString LastPdf;

    // btnPrintClick and its drop-down: saves an edited bill first, then prints the shown bill.
    void PrintBill(TBillPrintTarget target);
    // btnBatchClick and its drop-down: the shown bill's transaction (Preview, PrintNow, Pdf).
    void PrintTransaction(TJournalPrintAction action);

    TppReport* Report() const { return FReport.get(); }

private:
    bool SavedFirst();
    QString TargetFolder() const;
    // Loads the layout and fills it for the stored bill; the lines stay open for the output.
    void PrepareBill(TDatabase& db, int billId);
    void Say(const QString& text) const;

    TfrmBill& FWindow;
    std::unique_ptr<TppReport> FReport;
    std::unique_ptr<TQuery> FHeader;
    std::unique_ptr<TQuery> FLines;
    std::unique_ptr<TJournalPrint> FBatch;
};

// The print commands of the bill window (Print with its drop-down, Preview, the transaction button
// with its drop-down) joined to a TBillPrinting the window owns.
void WireBillPrinting(TfrmBill& window);
