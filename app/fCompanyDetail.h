#pragma once
// TfrmCompanyDetail ("Company Detail"), the chooser's edit of a company entry's connection: the
// database server (host, address, port), the database, and the account the server is logged in
// with. The account is the installation's setting for that server (app/uServerLogin.h); its password
// is shown never and kept when the field is left empty.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;

class TfrmCompanyDetail : public TForm {
    Q_OBJECT
public:
    explicit TfrmCompanyDetail(QWidget* owner = nullptr);

    QLineEdit* edtServer;
    QLineEdit* edtIP;
    QLineEdit* edtPort;
    QLineEdit* edtDatabase;
    QLineEdit* edtUser;
    QLineEdit* edtPassword;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Set when OK passed the checks.
    bool Accepted = false;

    // Refuses (with its message) a port that is no port number and an empty database.
    void btnOkClick();
    void btnCancelClick();
};
