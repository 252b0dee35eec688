#pragma once
// The printout of a sales invoice's journal transaction ("General Ledger Transaction"), for the
// invoice window's transaction button (a preview) and its Print command (straight to the printer).
// The window saves an edited invoice first and calls this only when the save succeeded.

#include "ledger/fJournalPrint.h"

#include <QString>

class QWidget;
class TDatabase;

namespace InvoicePostingPrintText {
inline const char* const NoTransaction = "No transaction found. Please resave the document";
} // namespace InvoicePostingPrintText

// Prints the transaction of the stored invoice (INVOICES.BATCHID) with the window's setup: as a
// preview (TJournalPrintAction::Preview, the print dialog allowed from it) or straight to the printer
// (PrintNow). The window keeps `print` so that an open preview outlives the call; parent is the
// calling window (the report makes its own preview window). Returns the message to show (translated through
// setup.Translate): NoTransaction when the invoice has no transaction, the printer's failure; empty when it
// printed or was cancelled.
QString PrintInvoiceTransaction(QWidget* parent, TDatabase& db, int invoiceId, TJournalPrint& print,
                                const TJournalPrintSetup& setup, TJournalPrintAction action);

// The file of the transaction's "Save As PDF" and "Save As JPG": the caption (the invoice's
// BATCHINFO, cleaned of \ / : ? " < > | * &) with the extension, in the folder. The name never leaves
// the folder.
QString InvoiceTransactionFileName(const QString& folder, const QString& caption, const QString& extension);

// "Save As PDF" (opened once written) or "Save As JPG" (TJournalPrintAction::Pdf or Jpeg) of the stored
// invoice's transaction at path. Returns the message to show (translated through setup.Translate):
// NoTransaction when the invoice has none, "Printing failed. Please check your printer settings" when
// reading or writing failed (the cause logged); empty when the file was written.
QString SaveInvoiceTransactionFile(TDatabase& db, int invoiceId, TJournalPrint& print,
                                   const TJournalPrintSetup& setup, TJournalPrintAction action,
                                   const QString& path);
