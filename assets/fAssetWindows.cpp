#include "assets/fAssetWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "assets/fAmortization.h"
#include "assets/fFAssetGroups.h"
#include "assets/fFAssetsReport.h"
#include "assets/fFAssets.h"
#include "platform/db/uDatabase.h"

#include <QPointer>

namespace {

// The depreciation run editor as the commands reach it: made on first need, owned by no window (a
// long-lived editor is no window the main window opened), and gone with the main window.
class TAssetRunEditor : public TDocumentEditor {
public:
    bool Busy() const override { return FWindow && FWindow->Editing(); }
    void Show() override { Made().Show(); }
    bool Minimized() const override { return FWindow && FWindow->WindowState() == TWindowState::wsMinimized; }
    void Restore() override { Made().SetWindowState(TWindowState::wsNormal); }
    void BringToFront() override { Made().BringToFront(); }
    void ClearListFilter() override {}
    bool Locate(int batchId) override
    {
        if (!Data || !Data->database)
            return false;
        const QVariant run = Data->database->ExecuteScalar(
            QStringLiteral("SELECT ID FROM AMORT WHERE BATCHID = ?"), {batchId});
        if (!run.isValid())
            return false;
        AmortRunSet().Reload(*Data->database, run.toInt());
        return true;
    }
    void Refresh() override
    {
        if (!Made().Editing())
            Made().viewmodeClick();
    }
    void SetPrevNext() override { Refresh(); }
    bool AnyVisible() const override { return FWindow && FWindow->Visible(); }
    void RefreshIfMade()
    {
        if (FWindow && !FWindow->Editing()) {
            AmortRunSet().Reload(*Data->database, AmortRunSet().Current());
            FWindow->viewmodeClick();
        }
    }
    TfrmAmortization& Made()
    {
        if (!FWindow) {
            FWindow = new TfrmAmortization(nullptr);
            QPointer<TfrmAmortization> window = FWindow;
            if (frmMain)
                QObject::connect(frmMain, &QObject::destroyed, [window] { delete window.data(); });
        }
        return *FWindow;
    }

private:
    QPointer<TfrmAmortization> FWindow;
};

TAssetRunEditor& AssetRunEditor()
{
    static TAssetRunEditor editor;
    return editor;
}

} // namespace

void RegisterAssetWindows()
{
    RegisterWindowFactory(QStringLiteral("frmFAssets"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmFAssets(&owner); });
    // The group list is opened from the asset card; its name reaches it as well.
    RegisterWindowFactory(QStringLiteral("frmFAssetGroups"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmFAssetGroups(&owner); });
    RegisterFAssetsReportWindow();
    RegisterDocumentEditor('V', &AssetRunEditor());
    // A run saved, or an asset changed, reads the runs again in the editor while it browses.
    TfrmFAssets::RunTableChanged = [] { AssetRunEditor().RefreshIfMade(); };
}
