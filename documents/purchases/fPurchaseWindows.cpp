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

void ChainVendorCard(TQuickAddHooks& hooks)
{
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

void RegisterPurchaseWindows()
{
    RegisterDocumentEditor('O', TfrmBill::DocumentEditor());
    RegisterWindowFactory(QStringLiteral("frmVendors"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmVendors(&owner); });
    RegisterMainWindowPart(QStringLiteral("purchasesQuickAdd"),
                           [](TfrmMain& main) { ChainVendorCard(main.QuickAddHooks); });
}
