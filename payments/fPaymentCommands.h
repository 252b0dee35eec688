#pragma once
// What the bank and the cash payment windows' commands share below the window: the transaction
// printout of a stored payment (the transaction button and its drop-down): the payment's own
// transaction found, the printout set up, and a PDF or JPG named by the button's caption inside the
// chosen folder.

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalPrint.h"
#include "payments/uPaymentDelete.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uDBGrid.h"

#include <QString>
#include <QToolButton>
#include <functional>
#include <memory>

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

// The transaction button of a payment window (bank or cash: moduleId "B" or "C"): the shown
// payment's transaction to the preview, the printer, a JPG or a PDF. A payment in edit is saved
// first; a save that stopped prints nothing.
template <class PaymentWindow>
void PrintShownPaymentBatch(PaymentWindow& window, const char* moduleId, TJournalPrintAction action)
{
    if (!Data || !Data->database)
        return;
    if (window.btnSave->isEnabled()) {
        window.btnSaveClick();
        if (window.btnSave->isEnabled())
            return;
    }
    TPaymentBatchPrintRequest request;
    request.PaymentId = window.CurrentPaymentId();
    request.ModuleId = QLatin1String(moduleId);
    request.Caption = window.btnBatch->text();
    request.Folder = window.BatchPdfFolder;
    const TGridColumn* division = window.View2->ColumnByName(QStringLiteral("View2DIVISIONID"));
    request.ShowDepartment = division && division->Visible();
    request.Translate = [&window](const QString& text) { return window.T(text); };
    if (!window.BatchPrint)
        window.BatchPrint = std::make_shared<TJournalPrint>();
    const TPaymentBatchPrintResult result =
        PrintPaymentBatch(*Data->database, *window.BatchPrint, request, action);
    if (!result.Message.isEmpty())
        ShowInMessageWindow(result.Message);
    else if (!result.Path.isEmpty())
        window.LastBatchPdf = result.Path;
}
