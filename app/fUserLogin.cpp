/*
 * Logs a user of the open company in and keeps the session tied to that user's row. FSessionUserId
 * holds who is logged in, while tblUsers supplies the values of its current row, so rights are
 * right only while the two agree; StayWithSessionUser brings them back together after the table is
 * reopened or refreshed. Showing the window clears the session, and btnLoginClick checks the
 * password, applies the rights to the ribbon and sets the session again. CloseProgram tells
 * FormClose whether closing this window also closes the main one.
 */
#include "app/fWindowRoutines.h"
#include "app/fUserLogin.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uPasswords.h"
#include "app/uRights.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uRibbon.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmUserLogin* frmUserLogin = nullptr;

TfrmUserLogin::TfrmUserLogin(QWidget* owner) : TForm(owner, QStringLiteral("frmUserLogin"))
{
    SetCaption(QStringLiteral("Login"));
    // Also sets srcUsers, which the grid takes just below.
    tblUsers = MakeUsersTable(this, srcUsers);

    auto* layout = new QGridLayout(this);
    View1 = new TDBGrid(this, QStringLiteral("View1"));
    View1->SetDataSource(srcUsers);
    View1->AddColumn(QStringLiteral("colUserName"), QStringLiteral("USERNAME"),
                     QStringLiteral("Select User:"));
    View1->SetReadOnly(true);
    View1->SetIncSearch(true);
    View1->OnFocusedRowChanged = [this](TDBGrid*, int, int) { View1FocusedRecordChanged(); };
    View1->OnDblClick = [this](TDBGrid*) { btnLoginClick(); };
    // Enter in the list moves on to the password when the user has one and logs in at once when
    // not. The password field's enabled state, set by View1FocusedRecordChanged, tells which.
    View1->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return;
        handled = true;
        if (edtPassword->isEnabled())
            edtPassword->setFocus();
        else
            btnLoginClick();
    };
    layout->addWidget(View1, 0, 0, 1, 4);
    lblPassword = new QLabel(QStringLiteral("Password:"), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    layout->addWidget(lblPassword, 1, 0);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(30);
    // The apostrophe rule of stored passwords, so both sides compare the same text.
    connect(edtPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.contains(QLatin1Char('\'')))
            edtPassword->setText(QString(text).replace(QLatin1Char('\''), QLatin1Char(' ')));
    });
    connect(edtPassword, &QLineEdit::returnPressed, this, [this] { btnLoginClick(); });
    layout->addWidget(edtPassword, 1, 1, 1, 2);
    btnHint = new QPushButton(QStringLiteral("?"), this);
    btnHint->setObjectName(QStringLiteral("btnHint"));
    connect(btnHint, &QPushButton::clicked, this, [this] { btnHintClick(); });
    layout->addWidget(btnHint, 1, 3);
    btnLogin = new QPushButton(QStringLiteral("Login"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    connect(btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(); });
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    btnSelComp = new QPushButton(QStringLiteral("Select Company"), this);
    btnSelComp->setObjectName(QStringLiteral("btnSelComp"));
    connect(btnSelComp, &QPushButton::clicked, this, [this] { btnSelCompClick(); });
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    const auto help = [] { ShowHelpTopic(QStringLiteral("110")); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    layout->addWidget(btnHelp, 2, 0);
    layout->addWidget(btnLogin, 2, 1);
    layout->addWidget(btnSelComp, 2, 2);
    layout->addWidget(btnClose, 2, 3);
    for (QWidget* widget : std::initializer_list<QWidget*>{lblPassword, btnLogin, btnClose, btnSelComp})
        SetTag(widget, 1);
    CreateForm();
    frmUserLogin = this;
}

TfrmUserLogin::~TfrmUserLogin()
{
    DetachUsersGrid(*View1);
    // Cleared only when it still points here, so a newer login window keeps its place. The data
    // module's table pointer below follows the same rule, or it would outlive the table.
    if (frmUserLogin == this)
        frmUserLogin = nullptr;
    if (Data && Data->LoginUsersTable == tblUsers)
        Data->LoginUsersTable = nullptr;
}

void TfrmUserLogin::FormCreate()
{
    if (Data) {
        Data->LoginUsersTable = tblUsers;
        Data->TranslateForm(this, QStringLiteral("User"));
        if (!Data->PrivateFolder.isEmpty())
            SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
}

void TfrmUserLogin::OpenUsers()
{
    if (!tblUsers->Active()) {
        OpenUsersTable(*tblUsers);
        // Sets the password field and hint button for the row the table opened on. While the login
        // is up the session is empty, so the call after this block leaves the row where it is.
        View1FocusedRecordChanged();
    }
    StayWithSessionUser();
}

bool TfrmUserLogin::SelectUser(const QString& userName)
{
    OpenUsers();
    // A name that is not found returns false and leaves the session's user unchanged.
    const bool found = tblUsers->Locate(QStringLiteral("USERNAME"), userName);
    View1FocusedRecordChanged();
    // While the login is up the choice is only the list's; the login makes it the session's.
    if (found && !Visible())
        SetSessionUser();
    return found;
}

void TfrmUserLogin::SetSessionUser()
{
    // Cleared first, so a closed or empty table leaves nobody as the session's user.
    FSessionUserId.clear();
    if (tblUsers->Active() && !tblUsers->IsEmpty())
        FSessionUserId = tblUsers->FieldByName(QStringLiteral("ID"))->Value();
}

// True means only that there is no conflict: it is also returned when nobody is logged in or the
// table is closed. Callers that read rights from the table afterwards must stop on false.
bool TfrmUserLogin::StayWithSessionUser()
{
    if (FSessionUserId.isNull() || !tblUsers->Active())
        return true;
    // Reopened or refreshed, the table may stand on another user (its first, the administrator):
    // the rights read from it must stay the session user's.
    if (!tblUsers->IsEmpty() &&
        tblUsers->FieldByName(QStringLiteral("ID"))->AsLargeInt() == FSessionUserId.toLongLong())
        return true;
    if (tblUsers->Locate(QStringLiteral("ID"), FSessionUserId)) {
        View1FocusedRecordChanged();
        return true;
    }
    EndSessionAtLogin();
    return false;
}

void TfrmUserLogin::EndSessionAtLogin()
{
    FSessionUserId.clear();
    ShowInMessageWindow(
        TranslateUserText(QStringLiteral("Your user account was not found. Please log in again")));
    // The login is already on screen, so the user can log in there and no second modal loop is
    // started.
    if (Visible())
        return;
    ShowModal();
    // btnLoginClick sets the session's user before it closes the window, so a null here means the
    // window was left without a login.
    if (FSessionUserId.isNull()) {
        // Closed without a login: the program is closing; until it has, nothing can be run with
        // the rights of whichever row the table stands on.
        if (TRibbon* ribbon = TargetRibbon())
            ribbon->setEnabled(false);
        return;
    }
    if (frmMain)
        frmMain->ShowLoggedInUser();
}

// A closed table, an empty one and an unknown field all give an empty string, so callers need no
// checks of their own.
QString TfrmUserLogin::UserValue(const QString& field) const
{
    if (!tblUsers->Active() || tblUsers->IsEmpty())
        return {};
    const TField* f = tblUsers->FindField(field);
    return f ? f->AsString() : QString();
}

void TfrmUserLogin::FormShow()
{
    // Nobody is logged in while the login is up.
    FSessionUserId.clear();
    OpenUsers();
    // Set on every show, so closing ends the program unless a login or the choice of another
    // company clears it first.
    CloseProgram = true;
}

// Fits the password field and the hint button to the current row. The typed password is wiped, so
// it does not carry over from one user to the next. The hint needs both a password and a hint
// text: a user with a hint but no password gets a disabled button.
void TfrmUserLogin::View1FocusedRecordChanged()
{
    btnHint->setEnabled(false);
    edtPassword->clear();
    const bool hasPassword = !UserValue(QStringLiteral("PASSWORD")).isEmpty();
    edtPassword->setEnabled(hasPassword);
    btnHint->setEnabled(hasPassword && !UserValue(QStringLiteral("PASSWORDHINT")).isEmpty());
}

TRibbon* TfrmUserLogin::TargetRibbon() const
{
    if (Ribbon)
        return Ribbon;
    return frmMain ? frmMain->dxRibbon1 : nullptr;
}

void TfrmUserLogin::btnLoginClick()
{
    OpenUsers();
    if (!tblUsers->IsEmpty()) {
        // The list may be older than the users: the chosen user's row is read again, and a user
        // deleted on another workstation meanwhile cannot log in with the rights the list showed.
        const QVariant chosen = tblUsers->FieldByName(QStringLiteral("ID"))->Value();
        const QString typed = edtPassword->text();
        tblUsers->Refresh();
        if (!tblUsers->Locate(QStringLiteral("ID"), chosen)) {
            View1FocusedRecordChanged();
            ShowInMessageWindow(TranslateUserText(
                QStringLiteral("This user no longer exists. Please choose a user from the list")));
            return;
        }
        edtPassword->setText(typed);
        // Every login is checked against the stored hash; an empty stored value means no password.
        if (!VerifyPassword(edtPassword->text(), UserValue(QStringLiteral("PASSWORD")))) {
            ShowInMessageWindow(TranslateUserText(QStringLiteral("Incorrect password. Please try again")));
            return;
        }
        if (TRibbon* ribbon = TargetRibbon()) {
            if (TRibbonCommand* users = ribbon->FindCommand(QStringLiteral("UserManagment")))
                users->SetVisible(UserValue(QStringLiteral("USERNAME")) == QLatin1String("Administrator"));
            // The rights are read through the function from the table's current row, so this must
            // come after the Locate above.
            ApplyRibbonRights(
                *ribbon, [this](const QString& field) { return UserValue(field); }, TRightsMoment::Login,
                DeclarationDefinitionCount);
        }
    }
    edtPassword->clear();
    // The session's user and CloseProgram are both set before Close(): EndSessionAtLogin reads the
    // first after its modal loop, and FormClose reads the second.
    SetSessionUser();
    CloseProgram = false;
    Close();
}

void TfrmUserLogin::ApplyRightsAfterEdit()
{
    if (!tblUsers->Active())
        return;
    // Brings in what the user editor wrote. The refresh may leave the table on another row, so the
    // session's user is restored before any right is read. When that fails the session has ended,
    // and a new login has already applied its own rights.
    tblUsers->Refresh();
    if (!StayWithSessionUser())
        return;
    if (TRibbon* ribbon = TargetRibbon())
        ApplyRibbonRights(
            *ribbon, [this](const QString& field) { return UserValue(field); }, TRightsMoment::EditorClosed,
            DeclarationDefinitionCount);
}

void TfrmUserLogin::btnHintClick()
{
    ShowInMessageWindow(TranslateUserText(QStringLiteral("Hint:")) + QLatin1Char(' ') +
                        UserValue(QStringLiteral("PASSWORDHINT")));
}

void TfrmUserLogin::btnSelCompClick()
{
    if (!frmMain)
        return;
    // Cleared before the command runs, so that closing the login to change company does not close
    // the main window too.
    CloseProgram = false;
    if (TRibbonCommand* change = frmMain->Command(QStringLiteral("menChange")))
        change->Click();
    Close();
}

void TfrmUserLogin::btnCloseClick()
{
    CloseProgram = true;
    if (frmMain)
        frmMain->Close();
    Close();
}

void TfrmUserLogin::FormClose(TCloseAction& action)
{
    // Hidden and not freed, because tblUsers goes on supplying the user's rights after the login.
    action = TCloseAction::caHide;
    // The visibility check skips a main window that btnCloseClick has already closed.
    if (CloseProgram && frmMain && frmMain->Visible())
        frmMain->Close();
}
