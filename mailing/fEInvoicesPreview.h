#pragma once
// TfrmEInvoicesPreview ("Preview for summary file of E-Invoices"): the invoices of the batch with their
// sums; Create File writes the batch e-invoice file to the desktop.

#include "mailing/uEInvoiceBatch.h"
#include "platform/ui/uForm.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TfrmEInvoicesPreview : public TForm {
    Q_OBJECT
public:
    explicit TfrmEInvoicesPreview(QWidget* owner = nullptr);

    QLabel* lblPeriod;
    QLabel* lblBank;
    QTableWidget* grdInvoices;
    QLabel* lblFooter;
    QPushButton* btnApprove;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    // The folder the file goes to; empty: the desktop. The id source (tests fix it).
    QString FilesFolder;
    std::function<QString()> NewId;
    QString WrittenFile; // the last file written

    void SetBatch(const TEInvoiceBatch& batch, const QString& periodText);
    void btnApproveClick();

private:
    QString T(const QString& text) const;
    TEInvoiceBatch FBatch;
};
