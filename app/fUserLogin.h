#pragma once
// TfrmUserLogin, the user login of the open company: pick a user, type the password, and the
// ribbon shows what that user may use. Its user table stays on the logged-in user; other windows
// read the user's rights from it.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TRibbon;
class TTable;

class TfrmUserLogin : public TForm {
    Q_OBJECT
public:
    explicit TfrmUserLogin(QWidget* owner = nullptr);
    ~TfrmUserLogin() override;

    TTable* tblUsers;
    TDataSource* srcUsers;
    TDBGrid* View1;
    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QPushButton* btnLogin;
    QPushButton* btnClose;
    QPushButton* btnSelComp;
    QPushButton* btnHint;
    QPushButton* btnHelp;

    // The ribbon the rights are applied to (the main window's unless set).
    TRibbon* Ribbon = nullptr;
    // How many VAT declaration definitions the company has (decides which declaration command the
    // declarations right toggles); set by the start-up timer.
    int DeclarationDefinitionCount = 0;
    // Set while the window is up; a close other than by a successful login ends the program.
    bool CloseProgram = false;

    // Opens the user table on the open company when it is closed, and keeps it on the session's
    // user (StayWithSessionUser).
    void OpenUsers();
    // Selects the user by name (exact); false when there is none. Outside the login the session goes
    // on with that user.
    bool SelectUser(const QString& userName);
    // The session's user: the one logged in (or selected for the session); null when nobody is, as
    // while this window is up or after the company was left.
    QVariant SessionUserId() const { return FSessionUserId; }
    // The session goes on with the user the table stands on; or, with none, with nobody.
    void SetSessionUser();
    void ForgetSessionUser() { FSessionUserId.clear(); }
    // Puts the table back on the session's user; when that user's row is gone (another workstation
    // deleted it) the session ends at this window: the user is told, and logs in again or the
    // program closes. False when the session ended so.
    bool StayWithSessionUser();
    // The logged-in user's value of a field ("" when no user is selected).
    QString UserValue(const QString& field) const;

    void btnLoginClick();
    void btnCloseClick();
    void btnSelCompClick();
    void btnHintClick();
    void View1FocusedRecordChanged();
    // Applies the selected user's rights to the ribbon as the user editor does when it closes.
    void ApplyRightsAfterEdit();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    TRibbon* TargetRibbon() const;
    void EndSessionAtLogin();
    QVariant FSessionUserId;
};

extern TfrmUserLogin* frmUserLogin;
