#pragma once
// The restore window: lists the archives of a folder, asks twice, and restores the chosen one into
// the open company (a company folder, or a company database on the server from the server computer).
// The company is closed for the restore; a restore that did not happen opens it again when the window
// closes. Its result stays in the hidden label `indi`: "jaa" restored, "eih" cancelled, "failed".
// "Restore as a new company" instead makes a new company of the archive under the name typed, listed
// in the company list: nothing is overwritten, so nothing is asked, and the open company stays open
// (result "uus").

#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TfrmRestore : public TForm {
    Q_OBJECT
public:
    explicit TfrmRestore(QWidget* owner = nullptr);

    QLineEdit* edtDir;
    QToolButton* edtDirButton;
    QListWidget* grid;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QLabel* indi;
    QCheckBox* chkNewCompany;
    QLineEdit* edtNewName; // the new company's name

    void edtDirChange();
    void edtDirButtonClick();
    void gridClick();
    void btnOkClick();
    void btnCancelClick();
    // The restore of the archive at path.
    void Restore(const QString& path);
    void chkNewCompanyClick();

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(TCloseAction& action) override;

private:
    void RestoreAsNew(const QString& path);
    // The first activation fills the window; a later one (after a dialog) keeps what was chosen.
    bool FFilled = false;
};
