#pragma once
// What the bank and the cash payment windows' commands share below the window: the Delete command's
// dialogue over the books' deletion, and the transaction printout of a stored payment (the
// transaction button and its drop-down): the payment's own transaction found, the printout set up,
// and a PDF or JPG named by the button's caption inside the chosen folder.

#include "payments/uPaymentDelete.h"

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

// Delete: the user's right (right, e.g. "CASHJOURNALSE") filled in and the rights message in the data
// module's texts, then the books' deletion with the question asked through ShowDialog (asking runs
// before it is shown). An engine error is answered as a refusal with its message: nothing deleted.
TPaymentDeleteResult RunPaymentDeleteCommand(TDatabase& db, TPaymentDeleteRequest request, const char* right,
                                             const std::function<void()>& asking);
