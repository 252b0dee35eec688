#pragma once
// TfrmUsers, the users list of the open company: new, edit and delete users.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QPushButton;
class TDataSource;
class TDBGrid;
class TTable;

class TfrmUsers : public TForm {
    Q_OBJECT
public:
    explicit TfrmUsers(QWidget* owner = nullptr);
    ~TfrmUsers() override;

    // The editor works on this second cursor on USERS.
    TTable* tblUsers;
    TDataSource* srcUsers;
    TDBGrid* View1;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDel;
    QPushButton* btnHelp;

    void OpenUsers();
    void btnNewClick();
    void btnEditClick();
    void btnDelClick();
    void btnHelpClick();

protected:
    void FormCreate() override;
    void FormShow() override;
};

extern TfrmUsers* frmUsers;

// Creates the users list at start and gives the main window's "Users & Permissions" commands to it.
TfrmUsers* MakeUsersWindow();
