/*
 * Joins the purchase windows to the main window: the bill as the editor under the key 'O', the
 * vendor list as a window factory, and the quick-add hooks as a part that runs on a given main
 * window. Each hook is replaced by a lambda that keeps the one set before and hands it the calls
 * meant for others. Chaining thus adds to the handlers already there instead of dropping them.
 */
#include "documents/purchases/fPurchaseWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/fVendors.h"
#include "platform/db/uMemTable.h"

#include <QToolButton>

void ChainVendorCard(TQuickAddHooks& hooks)
{
    // The capture copies the old hook before the assignment replaces it, so the lambda reaches the
    // earlier handler and not itself.
    hooks.OpenPartnerCard = [previous = hooks.OpenPartnerCard](bool vendor,
                                                               TMemTable& row) -> std::optional<int> {
        if (vendor)
            return OpenVendorCard(VendorValuesOfRow(row), true);
        if (previous)
            return previous(vendor, row);
        ShowInMessageWindow(
            TranslatedText(QStringLiteral("The customer card is not available"), QStringLiteral("Main")));
        return std::nullopt;
    };
}

// The bill's strips: a vendor saved from the vendor strip (tag 2) becomes the bill's; an item saved
// from the item strip (tag 4) fills the current line of a bill that may be saved.
void ChainBillQuickAdd(TQuickAddHooks& hooks)
{
    // Tag 2 ends here even when no bill window exists; the previous hook is asked for the other
    // tags only.
    hooks.PutPartner = [previous = hooks.PutPartner](int tag, int partnerId) {
        if (tag == 2) {
            if (frmBill)
                frmBill->PutNewPartner(partnerId);
        } else if (previous) {
            previous(tag, partnerId);
        }
    };
    hooks.HoldItemDropDown = [previous = hooks.HoldItemDropDown](int tag) {
        if (tag == 4) {
            if (frmBill)
                frmBill->HoldItemDropDown();
        } else if (previous) {
            previous(tag);
        }
    };
    hooks.DocumentCanSave = [previous = hooks.DocumentCanSave](int tag) {
        if (tag == 4)
            return frmBill && frmBill->btnSave->isEnabled();
        return previous && previous(tag);
    };
    hooks.PutItem = [previous = hooks.PutItem](int tag, int itemId) {
        if (tag == 4) {
            if (frmBill)
                frmBill->PutItem(itemId);
        } else if (previous) {
            previous(tag, itemId);
        }
    };
}

void RegisterPurchaseWindows()
{
    RegisterDocumentEditor('O', TfrmBill::DocumentEditor());
    RegisterWindowFactory(QStringLiteral("frmVendors"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmVendors(&owner); });
    // The hooks belong to a main window, so chaining waits until this part is called with one.
    RegisterMainWindowPart(QStringLiteral("purchasesQuickAdd"), [](TfrmMain& main) {
        ChainVendorCard(main.QuickAddHooks);
        ChainBillQuickAdd(main.QuickAddHooks);
    });
}
