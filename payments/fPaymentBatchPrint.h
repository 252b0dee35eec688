#pragma once
// The transaction printout of a stored bank or cash payment (the transaction button and its
// drop-down), shared by both payment windows: the payment's own transaction found, the printout set
// up, and a PDF or JPG named by the button's caption inside the chosen folder.

#include <QString>
#include <functional>

class TDatabase;
class TJournalPrint;
enum class TJournalPrintAction;

struct TPaymentBatchPrintRequest {
    int PaymentId = 0;
    QString ModuleId; // the transaction's module: "B" bank, "C" cash
    QString Caption;  // the transaction button's caption: names the file
    QString Folder;   // where a PDF or JPG goes; empty: the desktop
    bool ShowDepartment = false;
    std::function<QString(const QString&)> Translate; // the window's texts; the text itself when unset
};

struct TPaymentBatchPrintResult {
    QString Message; // translated, to show; empty when the printout went
    QString Path;    // the file written (PDF, JPG)
};

TPaymentBatchPrintResult PrintPaymentBatch(TDatabase& db, TJournalPrint& print,
                                           const TPaymentBatchPrintRequest& request,
                                           TJournalPrintAction action);
