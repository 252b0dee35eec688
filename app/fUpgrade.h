#pragma once
// The upgrade window: shown on top of everything while the structure upgrade of a company runs,
// with the step counter and the bar of the current step. The main window's ribbon is disabled while
// it is up, and it cannot be closed by the user while a step runs.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLabel;
class QProgressBar;
class TUpdateForm;
struct TDataHooks;

class TfrmUpgrade : public TForm {
    Q_OBJECT
public:
    explicit TfrmUpgrade(QWidget* owner = nullptr);
    ~TfrmUpgrade() override;

    QLabel* lblInfo;
    QProgressBar* update_progress;

    // Takes the runner's counter, bar and visibility.
    void Sync(const TUpdateForm& form);
    // The run has ended: the window may close and gives the ribbon back.
    void Finish();
    bool Running() const { return FRunning; }

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void RestoreRibbon();
    bool FRunning = true;
    bool FRibbonTaken = false;
    bool FRibbonWasEnabled = true;
};

// The window of the running upgrade, else nullptr.
TfrmUpgrade* UpgradeWindow();
// Points the data module's upgrade hooks at the window: made when the runner first changes, closed
// and freed when the run ends.
void ConnectUpgradeWindow(TDataHooks& hooks);
