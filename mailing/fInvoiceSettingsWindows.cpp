#include "mailing/fInvoiceSettingsWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "documents/sales/fInvoice.h"
#include "mailing/fEInvoiceReport.h"
#include "mailing/fInvoiceSettings.h"
#include "mailing/fSendEmail.h"

namespace {

// The invoice settings on their e-mail page, modal; answers whether the user saved.
bool InvoiceSettingsOnEmailPage(QWidget* owner)
{
    TfrmInvoiceSettings settings(owner);
    settings.ShowEmailPage();
    settings.ShowModal();
    return settings.Saved;
}

// The invoice window is made on its first use; its e-mail hooks are set once it stands.
void ConnectInvoiceEmailHooks(TfrmInvoice& invoice)
{
    if (!invoice.SendEmailCommand)
        invoice.SendEmailCommand = [&invoice](TfrmInvoice::TInvoiceEmailDraft& draft) {
            ShowSendEmailWindow(invoice, draft);
        };
    if (!invoice.EmailSettingsCommand)
        invoice.EmailSettingsCommand = [&invoice] { InvoiceSettingsOnEmailPage(&invoice); };
}

} // namespace

void ShowSendEmailWindow(TfrmInvoice& invoice, TfrmInvoice::TInvoiceEmailDraft& draft)
{
    // One window per invoice window, kept between mails.
    auto* window =
        invoice.findChild<TfrmSendEmail*>(QStringLiteral("frmSendEmail"), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new TfrmSendEmail(&invoice);
        window->AfterSent = [&invoice] { invoice.UpdateEmailSentMark(); };
        window->OpenSettings = [window] { return InvoiceSettingsOnEmailPage(window); };
    }
    window->InvoiceId = invoice.CurrentId();
    window->LoadDraft(draft);
    window->ShowModal();
}

void RegisterInvoiceSettingsWindows()
{
    RegisterWindowFactory(QStringLiteral("frmInvoiceSettings"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmInvoiceSettings(&owner); });
    RegisterWindowFactory(QStringLiteral("frmEInvoiceReport"), [](TfrmMain& owner, int) -> TForm* {
        auto* window = new TfrmEInvoiceReport(&owner);
        // A customer without an e-invoice bank: its card, on the bank field.
        window->OpenCustomerCard = [](int customerId) {
            if (Data && Data->database)
                ::OpenCustomerCard(LoadCustomer(*Data->database, customerId), false, false, true);
        };
        return window;
    });
    TfrmInvoice::WhenMade = ConnectInvoiceEmailHooks;
}
