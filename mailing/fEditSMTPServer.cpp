/*
 * Shows one SMTP server in a dialog and carries its values in and out as a TSmtpServerEdit.
 * SetEdit puts a server into the controls, and Edit reads the controls back into a fresh struct.
 * OK hands that struct to AcceptSmtpServerEdit, whose answer decides Accepted and the modal
 * result. PasswordChanged runs beside the values, so that a password typed by the user can be told
 * from one that was only loaded.
 */
#include "mailing/fEditSMTPServer.h"

#include "app/uData.h"
#include "mailing/fMailingButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Without the Data module the text comes back untranslated, so the form can also be built without
// it.
QString EditSmtpT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("Settings")) : text;
}

} // namespace

TfrmEditSMTPServer::TfrmEditSMTPServer(QWidget* owner) : TForm(owner, QStringLiteral("frmEditSMTPServer"))
{
    SetCaption(QStringLiteral("SMTP server settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto edit = [this](const char* name, int max) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(max);
        return e;
    };
    edtDescription = edit("edtDescription", 256);
    edtAddress = edit("edtAddress", 256);
    edtPort = edit("edtPort", 6);
    edtUserName = edit("edtUserName", 256);
    edtPassword = edit("edtPassword", 256);
    edtPassword->setEchoMode(QLineEdit::Password);
    // Holds two characters at most, so an SPType from 0 to 99 passes through SetEdit and Edit
    // unchanged.
    edtSPType = edit("edtSPType", 2);
    edtSPType->hide();
    // Blanks typed into the address, the port and the password are dropped.
    const auto* noBlanks = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), this);
    for (QLineEdit* e : {edtAddress, edtPort, edtPassword})
        e->setValidator(noBlanks);
    chkAuth = new QCheckBox(EditSmtpT(QStringLiteral("Server requires authentication")), this);
    chkAuth->setObjectName(QStringLiteral("chkAuth"));
    cbSecurity = new QComboBox(this);
    cbSecurity->setObjectName(QStringLiteral("cbSecurity"));
    // The position in this list is the Security value itself: 0 not assigned, 1 TLS, 2 TLS if
    // available, 3 SSL. A new entry belongs at the end, or the existing values change their
    // meaning.
    cbSecurity->addItems({EditSmtpT(QStringLiteral("Not assigned")), QStringLiteral("TLS"),
                          EditSmtpT(QStringLiteral("TLS if available")), QStringLiteral("SSL")});
    form->addRow(EditSmtpT(QStringLiteral("Description:")), edtDescription);
    form->addRow(EditSmtpT(QStringLiteral("Address:")), edtAddress);
    form->addRow(EditSmtpT(QStringLiteral("Port:")), edtPort);
    form->addRow(chkAuth);
    form->addRow(EditSmtpT(QStringLiteral("Username:")), edtUserName);
    form->addRow(EditSmtpT(QStringLiteral("Password:")), edtPassword);
    form->addRow(EditSmtpT(QStringLiteral("Security:")), cbSecurity);
    layout->addLayout(form);
    layout->addWidget(edtSPType);
    const auto buttons = AddMailingButtons(
        this, layout,
        {{"btnOK", EditSmtpT(QStringLiteral("OK"))}, {"btnCancel", EditSmtpT(QStringLiteral("Cancel"))}});
    // The indexes follow the order of the button list passed above.
    btnOK = buttons[0];
    btnCancel = buttons[1];
    connect(chkAuth, &QCheckBox::toggled, this, [this] { chkAuthClick(); });
    // textEdited comes only from the user's editing, not from setText, so filling the box in
    // SetEdit does not count as a change.
    connect(edtPassword, &QLineEdit::textEdited, this, [this] { PasswordChanged = true; });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // No toggled signal has come yet, so the login fields get their first state, disabled, from
    // this call.
    chkAuthClick();
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Settings"));
}

void TfrmEditSMTPServer::SetEdit(const TSmtpServerEdit& e)
{
    edtDescription->setText(e.Description);
    edtAddress->setText(e.Address);
    edtPort->setText(e.Port);
    edtUserName->setText(e.Username);
    edtPassword->setText(e.Password);
    // An index outside the list falls back to 0: with four entries, 3 selects SSL, while 4 or -1
    // selects "Not assigned".
    cbSecurity->setCurrentIndex(e.Security >= 0 && e.Security < cbSecurity->count() ? e.Security : 0);
    edtSPType->setText(QString::number(e.SPType));
    chkAuth->setChecked(e.NeedsAuth);
    // setChecked signals only when the state changes, so the login fields are set here for the
    // case where it stays the same.
    chkAuthClick();
    PasswordChanged = false;
}

TSmtpServerEdit TfrmEditSMTPServer::Edit() const
{
    TSmtpServerEdit e;
    e.Description = edtDescription->text();
    e.Address = edtAddress->text();
    e.Port = edtPort->text();
    e.Username = edtUserName->text();
    e.Password = edtPassword->text();
    e.NeedsAuth = chkAuth->isChecked();
    e.Security = cbSecurity->currentIndex();
    // Empty or non-numeric text gives 0.
    e.SPType = edtSPType->text().trimmed().toInt();
    e.PasswordChanged = PasswordChanged;
    return e;
}

void TfrmEditSMTPServer::chkAuthClick()
{
    const bool on = chkAuth->isChecked();
    edtUserName->setEnabled(on);
    // The security stays open: the TLS mode applies to a server without a login too.
    edtPassword->setEnabled(on);
}

void TfrmEditSMTPServer::btnOKClick()
{
    TSmtpServerEdit e = Edit();
    Accepted = AcceptSmtpServerEdit(e, Port);
    // Read back from the struct after the check, so the flag the caller sees is the one
    // AcceptSmtpServerEdit leaves there.
    PasswordChanged = e.PasswordChanged;
    // The form closes on a refusal too, and the caller then gets mrCancel just as from the Cancel
    // button.
    SetModalResult(Accepted ? mrOk : mrCancel);
    Close();
}

void TfrmEditSMTPServer::btnCancelClick()
{
    // PasswordChanged keeps its value here, so it means something to a caller only when Accepted
    // is true.
    Accepted = false;
    SetModalResult(mrCancel);
    Close();
}
