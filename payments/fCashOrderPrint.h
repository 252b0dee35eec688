#pragma once
// The cash order of a stored cash payment (payments/uCashOrder.h): "Reports/repCashIn.json" (the
// receipt order and the payer's receipt on one page) for a payment above 0, "Reports/repCashOut.json"
// (the expense order) otherwise, to the printer, the preview or a PDF on the desktop. Saving an
// edited payment first is the window's: the order prints what is stored.

#include "payments/uCashOrder.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TDatabase;
class TForm;
class TQuery;
class TppReport;

// Where the order goes.
enum class TCashOrderOutput {
    Print,    // the Print button: printer, print dialog
    PrintNow, // the drop-down's Print: printer, no dialog, one copy
    Preview,  // the preview window
    Pdf,      // "Save As PDF": "<partner>, <desk> <number>.pdf" on the desktop, opened afterwards
};

using TCashOrderTranslate = std::function<QString(const QString&)>;

// The order reports of one window; the report of the last order stays while its preview shows it.
class TCashOrderPrinting : public QObject {
    Q_OBJECT
public:
    explicit TCashOrderPrinting(TForm& window);
    ~TCashOrderPrinting() override;

    // The folder PDFs are written to; empty: the user's desktop.
    QString Folder;
    // The last PDF written (its path).
    QString LastPdf;

    // Loads the order's layout and fills it for the stored payment, then sends it out. Says why and
    // returns false when the payment is not stored or the output failed; false without a word when
    // the print dialog was cancelled.
    bool Print(TDatabase& db, int paymentId, TCashOrderOutput output, const TCashOrderTranslate& translate);

    // The report of the last order (receipt or expense), null before the first.
    TppReport* Report() const { return FReport; }
    const std::optional<TCashOrder>& Order() const { return FOrder; }

private:
    void Prepare(TDatabase& db, TppReport& report, const TCashOrderTranslate& translate);
    QString TargetFolder() const;

    TForm& FWindow;
    std::unique_ptr<TppReport> FIn;
    std::unique_ptr<TppReport> FOut;
    TppReport* FReport = nullptr;
    std::unique_ptr<TQuery> FLines;
    std::optional<TCashOrder> FOrder;
};

// The window's cash order: the window's printing object (made on the first call) prints the stored
// payment. The window calls it after its own save, e.g. PrintCashOrder(*this, *Data->database,
// CurrentPaymentId(), TCashOrderOutput::Pdf, [this](const QString& s) { return T(s); }).
bool PrintCashOrder(TForm& window, TDatabase& db, int paymentId, TCashOrderOutput output,
                    const TCashOrderTranslate& translate = {});
// The window's printing object, null before the first order.
TCashOrderPrinting* CashOrderPrinting(TForm& window);
