#pragma once
// TfrmEditSMTPServer ("SMTP server settings"): one server of the SMTP server list. Typed blanks are
// dropped from the address, port and password; the check box enables the login fields. OK accepts
// only with an address (AcceptSmtpServerEdit).

#include "mailing/uInvoiceSettings.h"
#include "platform/ui/uForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmEditSMTPServer : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditSMTPServer(QWidget* owner = nullptr);

    QLineEdit* edtDescription;
    QLineEdit* edtAddress;
    QLineEdit* edtPort;
    QCheckBox* chkAuth;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QComboBox* cbSecurity;
    QLineEdit* edtSPType; // hidden
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Results.
    bool Accepted = false;
    int Port = 25;
    bool PasswordChanged = false;

    void SetEdit(const TSmtpServerEdit& edit);
    TSmtpServerEdit Edit() const;
    void chkAuthClick();
    void btnOKClick();
    void btnCancelClick();
};
