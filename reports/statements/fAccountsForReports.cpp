/*
 * Lets the user pick an account and perhaps a department, and turns the pair into one bracketed
 * reference. The constructor fills both lists from the database and keeps the account's type
 * beside its code; btnAddClick checks the choice, derives the side letter from that type and
 * leaves the text in Result. PickAccountReference runs the dialog and reads Result after it
 * closes, so Result has to be set before the modal result and the close.
 */
#include "reports/statements/fAccountsForReports.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

TfrmAccountsForReports::TfrmAccountsForReports(QWidget* owner, TDatabase& db)
    : TForm(owner, QStringLiteral("frmAccountsForReports"))
{
    SetCaption(QStringLiteral("Add account"));
    auto* layout = new QGridLayout(this);
    edtAccount = new QComboBox(this);
    edtAccount->setObjectName(QStringLiteral("edtAccount"));
    edtDivision = new QComboBox(this);
    edtDivision->setObjectName(QStringLiteral("edtDivision"));
    // Only revenue (2) and cost (3) accounts: the side letter follows the type.
    edtAccount->addItem(QString());
    // Summary accounts are left out by ISPARENT = 0. The type is stored as the item's data, where
    // btnAddClick reads it to choose the letter.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "select CODE, TYPEID from ACCOUNTS where TYPEID in (2, 3) and ISPARENT = 0 order by CODE")))
        edtAccount->addItem(row.value(0).toString().trimmed(), row.value(1).toInt());
    edtDivision->addItem(QString());
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("select CODE from DIVISIONS where ID <> 1 order by CODE")))
        edtDivision->addItem(row.value(0).toString().trimmed());
    auto* lblAccount = new QLabel(QStringLiteral("Account:"), this);
    lblAccount->setObjectName(QStringLiteral("lblAccount"));
    auto* lblDivision = new QLabel(QStringLiteral("Department:"), this);
    lblDivision->setObjectName(QStringLiteral("lblDivision"));
    // The list always begins with an empty item, so a count of 1 means there is no department to
    // offer.
    const bool departments = edtDivision->count() > 1;
    edtDivision->setVisible(departments);
    // btnAddClick goes by the enabled state, not the visible one, when it decides whether to read
    // the department.
    edtDivision->setEnabled(departments);
    lblDivision->setVisible(departments);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(lblAccount, 0, 0);
    layout->addWidget(edtAccount, 0, 1);
    layout->addWidget(lblDivision, 1, 0);
    layout->addWidget(edtDivision, 1, 1);
    layout->addWidget(btnAdd, 2, 0);
    layout->addWidget(btnCancel, 2, 1);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    SetKeyPreview(true);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("AccountsForReports"));
    CreateForm();
}

QString TfrmAccountsForReports::Translate(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("AccountsForReports")) : text;
}

void TfrmAccountsForReports::btnAddClick()
{
    const QString account = edtAccount->currentText();
    const QString division = edtDivision->isEnabled() ? edtDivision->currentText() : QString();
    // Tested before the plain empty check below, which would otherwise catch this case with its
    // less exact message.
    if (account.isEmpty() && !division.isEmpty()) {
        ShowInMessageWindow(Translate(QStringLiteral(
            "You can select the deparment only when the account is selected. Please select the account, or "
            "clear the department selection")));
        edtAccount->setFocus();
        return;
    }
    if (account.isEmpty()) {
        ShowInMessageWindow(Translate(QStringLiteral("No account selected")));
        return;
    }
    // Type 3 gives D, and type 2, the other type in the list, gives K. Account 5100 of type 3 with
    // department 07 becomes "[5100D(07)]"; without a department the round brackets go too.
    const QChar side = edtAccount->currentData().toInt() == 3 ? QLatin1Char('D') : QLatin1Char('K');
    Result = QLatin1Char('[') + account + side +
             (division.isEmpty() ? QString() : QLatin1Char('(') + division + QLatin1Char(')')) +
             QLatin1Char(']');
    SetModalResult(mrOk);
    Close();
}

void TfrmAccountsForReports::btnCancelClick()
{
    Result.clear();
    SetModalResult(mrCancel);
    Close();
}

// Escape acts as Cancel, so it also clears Result.
void TfrmAccountsForReports::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_Escape) {
        handled = true;
        btnCancelClick();
    }
}

// The picker lives on the stack, so closing must only hide it: it is destroyed at the end of this
// function, after Result has been read.
QString PickAccountReference(QWidget* owner, TDatabase& db)
{
    TfrmAccountsForReports picker(owner, db);
    picker.SetDefaultCloseAction(TCloseAction::caHide);
    return picker.ShowModal() == mrOk ? picker.Result : QString();
}
