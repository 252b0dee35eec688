/*
 * Lets the user edit the connection of a company entry and checks it before accepting. The fields
 * are public and are neither filled nor stored here, so the caller sets them before showing the
 * window and reads them afterwards. The outcome is left twice, in Accepted and in the modal
 * result, and both are set before Close.
 */
#include "app/fCompanyDetail.h"

#include "app/uData.h"
#include "app/uServerLogin.h"
#include "platform/ui/uModalHub.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit* CompanyDetailEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    return edit;
}

} // namespace

TfrmCompanyDetail::TfrmCompanyDetail(QWidget* owner) : TForm(owner, QStringLiteral("frmCompanyDetail"))
{
    SetCaption(QStringLiteral("Company Detail"));
    SetStayOnTop(true);
    auto* layout = new QFormLayout(this);
    // The widths of the list's columns.
    edtServer = CompanyDetailEdit(this, "edtServer", 20);
    edtIP = CompanyDetailEdit(this, "edtIP", 16);
    edtPort = CompanyDetailEdit(this, "edtPort", 20);
    edtDatabase = CompanyDetailEdit(this, "edtDatabase", 128);
    edtUser = CompanyDetailEdit(this, "edtUser", 63);
    edtPassword = CompanyDetailEdit(this, "edtPassword", 256);
    // Typed characters are masked; the text itself stays readable through the field.
    edtPassword->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Server:"), edtServer);
    layout->addRow(QStringLiteral("Address:"), edtIP);
    layout->addRow(QStringLiteral("Port:"), edtPort);
    layout->addRow(QStringLiteral("Database:"), edtDatabase);
    layout->addRow(QStringLiteral("User:"), edtUser);
    layout->addRow(QStringLiteral("Password:"), edtPassword);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addRow(buttons);
    for (QWidget* widget : std::initializer_list<QWidget*>{btnOk, btnCancel})
        SetTag(widget, 1);
    CreateForm();
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Login"));
}

// The port is checked first and then the database, and the first failure shows its message and
// returns. The window then stays open with the input kept and Accepted unchanged.
void TfrmCompanyDetail::btnOkClick()
{
    const auto translate = [](const char* text) -> QString {
        const QString original = QLatin1String(text);
        return Data ? Data->TranslateText(original, QStringLiteral("Login")) : original;
    };
    // A result of 0 marks a text that is no usable port, which works because 0 lies outside the
    // range from 1 to 65535.
    if (ServerPortOfText(edtPort->text()) == 0) {
        TModalHub::ShowMessage(translate("The port must be a number from 1 to 65535"));
        return;
    }
    // A name of blanks only counts as empty; the field itself is not trimmed.
    if (edtDatabase->text().trimmed().isEmpty()) {
        TModalHub::ShowMessage(translate("Please enter the database"));
        return;
    }
    Accepted = true;
    SetModalResult(mrOk);
    Close();
}

void TfrmCompanyDetail::btnCancelClick()
{
    Accepted = false;
    SetModalResult(mrCancel);
    Close();
}
