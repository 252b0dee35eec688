/*
 * Adds per-user storage to the inherited statement layout list for as long as a settings folder is
 * given; with an empty folder the list and its editor run without any of it.
 */
#include "reports/statements/fCashFlowDescription.h"

#include "app/uMainHelpers.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

TfrmCashFlowDescription::TfrmCashFlowDescription(QWidget* owner, TDatabase& db, const QString& privateFolder)
    : TfrmBilansiKirjeldus(owner, db, slCashFlow), PrivateFolder(privateFolder)
{
    if (!PrivateFolder.isEmpty())
        SetPlacementFile(PrivateFolder + QStringLiteral("forms2.ini"));
}

void TfrmCashFlowDescription::FormClose(TCloseAction& action)
{
    TfrmBilansiKirjeldus::FormClose(action);
    if (PrivateFolder.isEmpty())
        return;
    try {
        // The columns are written only after the inherited close has run, and a failed write is
        // shown as a message instead of stopping the close.
        View->SaveLayout(PrivateFolder + QStringLiteral("grid_bdescription.ini"));
    } catch (const Exception& e) {
        // The window still closes; the next list shows the designed columns.
        ShowInMessageWindow(e.Message());
    }
}

void TfrmCashFlowDescription::ShowEditor(TfrmBilansikirjeldus_detail& editor)
{
    if (editor.action != QLatin1String("add") || PrivateFolder.isEmpty()) {
        RunEditor(editor);
        return;
    }
    // The placement is kept under the window's name: the section's name is lent for each step.
    const auto placement = [&](bool save) {
        const QString name = editor.objectName();
        editor.SetPlacementFile(PrivateFolder + QStringLiteral("forms2.ini"));
        editor.setObjectName(QStringLiteral("CashFlowDescription"));
        if (save)
            editor.SavePlacement();
        else
            editor.RestorePlacement();
        // Name and placement file are put back after each step, so RunEditor works with the editor
        // under its own name and with no placement file set.
        editor.setObjectName(name);
        editor.SetPlacementFile(QString());
    };
    placement(false);
    RunEditor(editor);
    placement(true);
}
