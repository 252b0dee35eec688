#include "assets/fAssetWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "assets/fFAssetGroups.h"
#include "assets/fFAssets.h"

void RegisterAssetWindows()
{
    RegisterWindowFactory(QStringLiteral("frmFAssets"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmFAssets(&owner); });
    // The group list is opened from the asset card; its name reaches it as well.
    RegisterWindowFactory(QStringLiteral("frmFAssetGroups"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmFAssetGroups(&owner); });
}
