/*
 * Shows the progress of a company's database upgrade and keeps the main window's ribbon disabled
 * meanwhile. The hooks set in ConnectUpgradeWindow drive it: the first change creates the window,
 * each change goes through Sync, and the end of the run calls Finish and frees it. FRunning blocks
 * closing until Finish clears it.
 */
#include "app/fUpgrade.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uUpgradeSteps.h"
#include "platform/ui/uRibbon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <memory>

namespace {

// The sole owner of the window; null means that no upgrade window exists.
std::unique_ptr<TfrmUpgrade> Window;

} // namespace

TfrmUpgrade::TfrmUpgrade(QWidget* owner) : TForm(owner, QStringLiteral("UpdateForm"))
{
    SetCaption(TranslateMain(QStringLiteral("Please wait while Vrenk Zolbek updates your database")));
    SetStayOnTop(true);
    SetCloseBoxAllowed(false);
    SetKeyPreview(true);
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    layout->addWidget(lblInfo);
    update_progress = new QProgressBar(this);
    update_progress->setObjectName(QStringLiteral("update_progress"));
    update_progress->setRange(0, 100);
    update_progress->setFixedWidth(378);
    layout->addWidget(update_progress);
    resize(400, 95);
    CreateForm();
}

TfrmUpgrade::~TfrmUpgrade()
{
    // Covers a window freed without Finish; after Finish it does nothing.
    RestoreRibbon();
}

void TfrmUpgrade::Sync(const TUpdateForm& form)
{
    lblInfo->setText(form.lblInfo);
    // A range of 0 to 0 would turn the bar into a busy indicator, so the maximum is at least 1.
    // Position 12 of 10 shows as 10.
    update_progress->setRange(0, qMax(1, form.Max));
    update_progress->setValue(qBound(0, form.Position, qMax(1, form.Max)));
    if (form.Visible && !Visible())
        Show();
    ProcessMessages();
}

void TfrmUpgrade::FormShow()
{
    // The ribbon's state is saved once; a second show would save the disabled state.
    if (frmMain && frmMain->dxRibbon1 && !FRibbonTaken) {
        FRibbonTaken = true;
        FRibbonWasEnabled = frmMain->dxRibbon1->isEnabled();
        frmMain->dxRibbon1->setEnabled(false);
    }
}

void TfrmUpgrade::Finish()
{
    // Must precede Close(), which FormCloseQuery refuses while FRunning is set.
    FRunning = false;
    Close();
    RestoreRibbon();
}

void TfrmUpgrade::RestoreRibbon()
{
    if (!FRibbonTaken)
        return;
    FRibbonTaken = false;
    if (frmMain && frmMain->dxRibbon1)
        frmMain->dxRibbon1->setEnabled(FRibbonWasEnabled);
}

void TfrmUpgrade::FormCloseQuery(bool& canClose)
{
    canClose = !FRunning;
}

void TfrmUpgrade::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Alt+F4 must not end a running step.
    if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier))
        handled = true;
}

TfrmUpgrade* UpgradeWindow()
{
    return Window.get();
}

void ConnectUpgradeWindow(TDataHooks& hooks)
{
    hooks.UpdateFormChanged = [](const TUpdateForm& form) {
        if (!Window)
            Window = std::make_unique<TfrmUpgrade>();
        Window->Sync(form);
    };
    hooks.UpdateFormClosed = [] {
        if (Window) {
            Window->Finish();
            Window.reset();
        }
    };
}
