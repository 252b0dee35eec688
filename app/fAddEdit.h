#pragma once
// TfrmAddEdit, the company entry editor: a new company from a company type's template archive in a
// folder named after it, made and listed by AddCompany, or (hidden mode) a company folder that
// already exists below "data/", which the chooser lists. With a database name in the server fields
// the new company is a database on that server instead (AddServerCompany); a user typed there is
// stored as the server's account first (StoreServerAccount, the password encrypted).

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"
#include "app/uCompanyList.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAddEdit : public TForm {
    Q_OBJECT
public:
    explicit TfrmAddEdit(QWidget* owner = nullptr);
    ~TfrmAddEdit() override;

    QLabel* lblCompanyName;
    QLineEdit* edtName;
    QLabel* lblType;
    QComboBox* cmbType;
    QComboBox* cmbFolders;
    // The server fields: host, address, port, the database name, and the server's account.
    QLabel* lblServer;
    QLineEdit* edtServer;
    QLineEdit* edtAddress;
    QLineEdit* edtPort;
    QLineEdit* edtDatabase;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // The installation's folders (each ending in "/"); the main window's unless set.
    QString ProgramFolder;
    QString PrivateFolder;

    // The result the chooser reads.
    bool Accepted = false;
    QString FolderName;
    QString FolderPath;
    bool IsNewMode = true;
    // The list entry of a company added on a server (empty Andmebaas otherwise).
    TCompanyEntry ServerEntry;

    // 1 new company, 2 existing folder.
    void SetMode(int mode);
    void LoadCompanyTypes();
    void UpdateFolderListComboBox();
    void CreateCompany();
    void AttachExistingFolder();
    void btnOkClick();
    void btnCancelClick();
    // Help page 22.
    void btnHelpClick();
    void lblCompanyNameDblClick();
    // The code word that switches to the existing-folder mode.
    static constexpr const char* ExistingFolderCodeWord = "QUIM";

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A window is no dialog, so Qt gives its default button no Enter: an Enter that no control took
    // presses Save, as the drawn default button promises.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString PrivateFolderPath() const;
    QString DataFolder() const;
    QStringList FArchiveNames;
};

extern TfrmAddEdit* frmAddEdit;
