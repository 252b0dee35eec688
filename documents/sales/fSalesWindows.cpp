#include "documents/sales/fSalesWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uQuickAdd.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/fCustomers.h"
#include "documents/sales/fInvoice.h"
// invoice mailing
#include "documents/sales/fInvoiceMailingReport.h"
#include "platform/db/uMemTable.h"

#include <QToolButton>

void RegisterSalesWindows()
{
    RegisterDocumentEditor('M', TfrmInvoice::DocumentEditor());
    RegisterWindowFactory(QStringLiteral("frmCustomers"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmCustomers(&owner); });
    // invoice mailing
    RegisterWindowFactory(QStringLiteral("frmInvoiceMailingReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmInvoiceMailingReport(&owner);
    });
    // ---- end of invoice mailing ----
    // The quick-add of the customer look-ups opens the customer card; the invoice takes the new
    // customer over. Vendors and the other documents stay with the hooks set before.
    RegisterMainWindowPart(QStringLiteral("salesQuickAdd"), [](TfrmMain& main) {
        TQuickAddHooks& hooks = main.QuickAddHooks;
        hooks.OpenPartnerCard = [previous = hooks.OpenPartnerCard](bool vendor,
                                                                   TMemTable& row) -> std::optional<int> {
            if (vendor && previous)
                return previous(vendor, row);
            if (vendor) {
                ShowInMessageWindow(TranslatedText(QStringLiteral("The vendor card is not available"),
                                                   QStringLiteral("Main")));
                return std::nullopt;
            }
            return OpenCustomerCard(CustomerValuesOfRow(row), true);
        };
        // The item strip of the invoice lines (tag 3): the list stays closed after the card, a
        // read-only invoice takes nothing, the new item fills the current line.
        hooks.HoldItemDropDown = [previous = hooks.HoldItemDropDown](int tag) {
            if (tag == 3) {
                if (frmInvoice)
                    frmInvoice->HoldItemDropDown();
            } else if (previous) {
                previous(tag);
            }
        };
        hooks.DocumentCanSave = [previous = hooks.DocumentCanSave](int tag) {
            if (tag == 3)
                return frmInvoice && frmInvoice->btnSave->isEnabled();
            return previous && previous(tag);
        };
        hooks.PutItem = [previous = hooks.PutItem](int tag, int itemId) {
            if (tag == 3) {
                if (frmInvoice)
                    frmInvoice->PutItem(itemId);
            } else if (previous) {
                previous(tag, itemId);
            }
        };
        hooks.PutPartner = [previous = hooks.PutPartner](int tag, int partnerId) {
            if (tag == 1) {
                if (frmInvoice)
                    frmInvoice->PutNewPartner(partnerId);
            } else if (previous) {
                previous(tag, partnerId);
            }
        };
    });
}
