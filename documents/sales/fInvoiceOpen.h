#pragma once
// TfrmInvoiceOpen ("frmInvoiceOpen", "Invoices"), the list of the invoices on the document list
// frame, leading the invoice window. The mailer's notice that invoices were sent (message 32817)
// reads its rows again too.

#include "app/frames/fDocumentList.h"

class QPushButton;

class TfrmInvoiceOpen : public TfrmDocumentList {
    Q_OBJECT
public:
    explicit TfrmInvoiceOpen(QWidget* owner = nullptr);
    ~TfrmInvoiceOpen() override;

    TTable* const tblInvoices; // the frame's rows
    // "Send Emails": shown only while "development.txt" lies beside the program.
    QPushButton* btnMailing;

    // Opens the invoice mailing window modally.
    void btnMailingClick();

protected:
    bool EditorMayFollow() const override;
    void LocateInEditor(int id) override;
    void ShowInEditor() override;
    void RefreshEditor() override;
    void EditorTakesOver() override;
    void FormCreate() override;
};

extern TfrmInvoiceOpen* frmInvoiceOpen;
