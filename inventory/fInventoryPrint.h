#pragma once
// The printed inventory document ("Reports/repInventory.json"): the stored document with its company
// block, title and signature line by type, and its lines in their order, to the printer, the preview
// or a PDF on the desktop. Saving an edited document first is the window's: the printout shows what
// is stored.

#include "inventory/uInventoryDocument.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TForm;
class TQuery;
class TppReport;

enum class TInventoryPrintOutput {
    Print,    // the Print button: printer, print dialog
    PrintNow, // the drop-down's Print: printer, no dialog, one copy
    Preview,  // the preview window
    Pdf,      // "Save As PDF": "<caption> <date> - <number>.pdf" on the desktop, opened afterwards
};

inline const char* const InventoryPrintFailedText = "Printing failed. Please check your printer settings";

using TInventoryTranslate = std::function<QString(const QString&)>;

// The printouts of one window; the report stays while its preview shows it.
class TInventoryPrinting : public QObject {
    Q_OBJECT
public:
    explicit TInventoryPrinting(TForm& window);
    ~TInventoryPrinting() override;

    // The folder PDFs are written to; empty: the user's desktop.
    QString Folder;
    // The last PDF written (its path).
    QString LastPdf;

    // Loads the layout, fills it for the stored document and sends it out; caption names the PDF.
    // Says why and returns false when the document is not stored or the output failed.
    bool Print(TDatabase& db, int documentId, const QString& caption, TInventoryPrintOutput output,
               const TInventoryTranslate& translate);
    TppReport* Report() const { return FReport.get(); }

private:
    QString TargetFolder() const;

    TForm& FWindow;
    std::unique_ptr<TppReport> FReport;
    std::unique_ptr<TQuery> FLines;
};

// The window's printing object (made on the first call) prints the stored document.
bool PrintInventoryDocument(TForm& window, TDatabase& db, int documentId, const QString& caption,
                            TInventoryPrintOutput output, const TInventoryTranslate& translate = {});
TInventoryPrinting* InventoryPrinting(TForm& window);
