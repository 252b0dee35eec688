#include "inventory/fInventoryWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uQuickAdd.h"
#include "inventory/fArticles.h"
#include "inventory/fInventory.h"
#include "inventory/fInventoryReportWindows.h"
#include "inventory/fLog.h"

void RegisterInventoryWindows()
{
    RegisterWindowFactory(QStringLiteral("frmArticles"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmArticles(&owner); });
    // The quick-add of a document's item look-up opens the item card.
    RegisterMainWindowPart(QStringLiteral("itemCardQuickAdd"),
                           [](TfrmMain& main) { main.QuickAddHooks.OpenItemCard = OpenQuickAddItemCard; });
    // The Inventory command and the open of an inventory transaction by its batch reach the editor.
    RegisterDocumentEditor('L', TfrmInventory::DocumentEditor());
    // The editor's lines take the quick-add's new item.
    TfrmInventory::RegisterQuickAdd();
    RegisterStockReportWindows();
    // The maintenance window of the re-calculation and the data verification.
    RegisterLogWindow();
}
