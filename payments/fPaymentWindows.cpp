#include "payments/fPaymentWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uQuickAdd.h"
#include "documents/fDocumentLinks.h"
#include "ledger/fCurrencies.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fBanks.h"
#include "payments/fCash.h"
#include "payments/fEditBanks.h"
// cash payments
#include "payments/fCashPayment.h"
#include "payments/fCashPaymentOpen.h"
#include "payments/fLinkedDocuments.h"
#include "platform/db/uTable.h"

void RegisterDocumentPaymentLinks()
{
    LinkedDocumentsCloser() = CloseLinkedDocumentsPopUp;
    BankAccountCardOpener() = [](int bankId) { OpenBankCard(bankId); };
}

void RegisterPaymentWindows()
{
    RegisterDocumentPaymentLinks();
    RegisterWindowFactory(QStringLiteral("frmBanks"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmBanks(&owner); });
    // The list mode is the type a new row takes, by the "Payment Types" entry used.
    RegisterWindowFactory(QStringLiteral("frmCash"),
                          [](TfrmMain& owner, int mode) -> TForm* { return new TfrmCash(&owner, mode); });
    RegisterDocumentEditor('B', TfrmBankPayment::DocumentEditor());
    // cash payments: "Cash Journals", the equalizations, the journal and the pop-up reach the window
    RegisterDocumentEditor('C', TfrmCashPayment::DocumentEditor());
    // linked documents: the one pop-up of the documents linked to a document
    ShowLinkedDocuments = ShowLinkedDocumentsPopUp;
    // A partner added by the quick-add of the bank payment's partner look-up (tag 6 a vendor, 9 a
    // customer) becomes the payment's; the other tags stay with the hooks set before.
    RegisterMainWindowPart(QStringLiteral("bankPaymentQuickAdd"), [](TfrmMain& main) {
        TQuickAddHooks& hooks = main.QuickAddHooks;
        hooks.PutPartner = [previous = hooks.PutPartner](int tag, int partnerId) {
            if (tag == 6 || tag == 9) {
                if (frmBankPayment)
                    frmBankPayment->PutNewPartner(partnerId);
            } else if (previous) {
                previous(tag, partnerId);
            }
        };
    });
    // A currency saved in the register shows in the editor's and the list's look-ups.
    SetCurrenciesChangedHook(QStringLiteral("frmBankPayment"), [] {
        if (frmBankPayment && frmBankPayment->tblPayments1->Active())
            frmBankPayment->tblPayments1->Refresh();
        if (frmBankPaymentOpen)
            frmBankPaymentOpen->ReadRows();
    });
}

void MakePaymentWindowsAtStart()
{
    // cash payments: made before the bank payment window, whose creation ends the start
    if (frmMain && !frmCashPayment)
        new TfrmCashPayment(frmMain);
    if (frmMain && !CashPaymentList)
        new TfrmCashPaymentOpen(frmMain);
    if (frmMain && !frmBankPayment)
        new TfrmBankPayment(frmMain);
    // linked documents
    if (frmMain && !frmTest)
        new TfrmTest(frmMain);
}
