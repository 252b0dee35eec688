#pragma once
// The manual backup window: proposes an archive name in the backup folder (or the folder of the last
// manual backup), and makes the backup of the open company there. The company stays open; it is held
// for this program alone while the archive is made, and the archive and its record are written whole
// or not at all.

#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TfrmBackup : public TForm {
    Q_OBJECT
public:
    explicit TfrmBackup(QWidget* owner = nullptr);

    QLabel* lblFile;
    QLineEdit* edtFile;
    QToolButton* edtFileButton;
    QProgressBar* progressbar;
    QPushButton* btnOK;
    QPushButton* cxButton1;
    QPushButton* btnHelp;
    // The folder of the last successful manual backup, kept in "zolbek.ini" ([DataBaseBackup]).
    QLabel* lblLastBackupLocation;

    void edtFileButtonClick();
    void btnOkClick();
    void btnCancelClick();

protected:
    void FormCreate() override;
    void FormActivate() override;

private:
    // The first activation fills the window; a later one (after a dialog) keeps what was chosen.
    bool FFilled = false;
};
