#pragma once
// The printout "General Ledger Transaction" of a stored journal transaction: the layout over the
// books' rows (ledger/uJournalPrint.h) and its outputs for the journal editor's Print (with the
// print dialog), its drop-down Print (without), "Save As PDF", "Save As JPG" and Preview. The editor
// saves an edited transaction first and prints only when the save succeeded.

#include "platform/ui/uWindowLayer.h"

#include "ledger/uJournalPrint.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TppReport;
class TppPreview;

// What the editor's window gives the printout besides the stored rows.
struct TJournalPrintSetup {
    int BaseCurrencyId = 0;     // the base currency of the transaction's date (TData::GetBaseCurrencyId)
    bool ShowRate = true;       // the editor's rate editor is visible (JournalPrintShowsRate)
    bool ShowDepartment = true; // the line grid's Department column is visible
    QString CompanyName;        // the footer's company (TData::GetCompanyName)
    TDateTime PrintedAt = 0;    // the footer's date and time (Now())
    QString PrinterName = QStringLiteral("Default"); // the printer override of the main window
    // The window's translation of the layout's labels and of the failure message; none: as written.
    std::function<QString(const QString&)> Translate;
};

// The editor's print commands.
enum class TJournalPrintAction {
    Print,    // the "Print" button: printer, print dialog shown
    PrintNow, // the drop-down's "Print": printer, no dialog, one copy
    Pdf,      // "Save As PDF": the file at the path, opened after it is written
    Jpeg,     // "Save As JPG": the file at the path (further pages beside it as name_2.jpg ...)
    Preview,  // "Preview": the preview window, printing from it through the print dialog
};

// The output settings of a print command on the report: device, print dialog, one copy, printing to
// a file and the file name.
void SetJournalPrintOutput(TppReport& report, TJournalPrintAction action, const QString& path = {});

// The report of one transaction. The editor keeps one: the preview it shows prints through the
// report, so the report outlives a Prepare only until the next one.
class TJournalPrint {
public:
    TJournalPrint();
    ~TJournalPrint();
    TJournalPrint(const TJournalPrint&) = delete;
    TJournalPrint& operator=(const TJournalPrint&) = delete;

    // Reads the stored transaction and lays the report out anew for it. Raises EDatabaseFailure
    // when the transaction is not stored.
    void Prepare(TDatabase& db, int batchId, const TJournalPrintSetup& setup);
    // Sends the prepared report to the action's device; path names the PDF or JPEG file. False when
    // a print dialog was cancelled. Raises EInOutError or EReportError when the output fails.
    bool Output(TJournalPrintAction action, const QString& path = {});
    // Lets the transaction's rows go (the report and an open preview stay).
    void CloseData();

    TppReport* Report() const { return FReport.get(); }
    TppPreview* Preview() const;

private:
    std::unique_ptr<TppReport> FReport;
    std::unique_ptr<TJournalPrintData> FData;
};

// The messages of a print command besides the printer's.
namespace JournalPrintRunText {
inline const char* const NotRead = "The transaction could not be read for printing: ";
inline const char* const NotWritten = "The file was not written: ";
} // namespace JournalPrintRunText

// One print command of the editor, after its save: prepares the report of the stored transaction,
// sends it out and lets the rows go in every case. Returns the message to show (translated), or an
// empty text when it worked, a print dialog was cancelled or the user chose not to save. A printer
// that fails gives "Printing failed. Please check your printer settings"; a PDF or JPEG file that
// cannot be written at the path (its folder cannot be made or written) offers the save dialog, and
// the printout goes where the user chooses (JournalPrintElsewhere).
QString RunJournalPrint(TJournalPrint& print, TDatabase& db, int batchId, const TJournalPrintSetup& setup,
                        TJournalPrintAction action, const QString& path = {});
// The save dialog for a PDF or JPEG printout that could not be written at path (its folder and name
// proposed), and the printout written where the user chose; the message when that fails too.
QString JournalPrintElsewhere(TJournalPrint& print, TJournalPrintAction action, const QString& path,
                              const std::function<QString(const QString&)>& translate);
