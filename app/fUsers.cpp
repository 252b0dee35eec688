/*
 * Shows the company's users in a read-only grid and starts work on them. Showing the window,
 * editing and deleting first go through OpenUsers, which opens both this window's table and the
 * login window's users. New and Edit pass control to frmUserSettings, while deletion is decided
 * and carried out here on the current row of tblUsers. MakeUsersWindow creates the window and ties
 * it to its ribbon command through the global frmUsers, which the constructor sets and the
 * destructor clears.
 */
#include "app/fWindowRoutines.h"
#include "app/fUsers.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fUserSettings.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uRights.h"
#include "app/uUserChecks.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uRibbon.h"
#include "platform/ui/uWholeText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TfrmUsers* frmUsers = nullptr;

TfrmUsers::TfrmUsers(QWidget* owner) : TForm(owner, QStringLiteral("frmUsers"))
{
    SetCaption(QStringLiteral("Users & Permissions"));
    // Must come before the grid is bound, because srcUsers is the data source that View1 shows.
    tblUsers = MakeUsersTable(this, srcUsers);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    // Takes the member pointer by reference, so each call fills the matching field. The order of
    // the calls is the order on the bar, and the stretch before Help pushes it to the far end.
    const auto button = [this, bar](QPushButton*& target, const char* name, const char* caption,
                                    void (TfrmUsers::*handler)()) {
        target = new QPushButton(QLatin1String(caption), this);
        target->setObjectName(QLatin1String(name));
        SetTag(target, 1);
        connect(target, &QPushButton::clicked, this, handler);
        bar->addWidget(target);
    };
    button(btnNew, "btnNew", "New", &TfrmUsers::btnNewClick);
    button(btnEdit, "btnEdit", "Edit", &TfrmUsers::btnEditClick);
    button(btnDel, "btnDel", "Delete", &TfrmUsers::btnDelClick);
    bar->addStretch();
    button(btnHelp, "btnHelp", "Help", &TfrmUsers::btnHelpClick);
    AddHelpKey(this, [this] { btnHelpClick(); });
    layout->addLayout(bar);
    View1 = new TDBGrid(this, QStringLiteral("View1"));
    View1->SetDataSource(srcUsers);
    View1->AddColumn(QStringLiteral("colUserName"), QStringLiteral("USERNAME"), QStringLiteral("User Name"));
    View1->SetReadOnly(true);
    View1->SetIncSearch(true);
    View1->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    View1->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            handled = true;
            btnEditClick();
        }
    };
    layout->addWidget(View1);
    CreateForm();
    frmUsers = this;
}

TfrmUsers::~TfrmUsers()
{
    // The child widgets are destroyed after this body, in the base class destructor, when the
    // `this` held by the grid's handlers is no longer a whole TfrmUsers.
    DetachUsersGrid(*View1);
    // Another window may have taken over the global since; it must not be cleared then.
    if (frmUsers == this)
        frmUsers = nullptr;
}

void TfrmUsers::FormCreate()
{
    if (Data) {
        Data->TranslateForm(this, QStringLiteral("User"));
        if (!Data->PrivateFolder.isEmpty())
            SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
    // The title, translated, stays whole however narrow the list was left.
    KeepTitleWhole(*this);
}

void TfrmUsers::OpenUsers()
{
    OpenUsersTable(*tblUsers);
    if (frmUserLogin)
        frmUserLogin->OpenUsers();
}

void TfrmUsers::FormShow()
{
    OpenUsers();
}

void TfrmUsers::btnNewClick()
{
    if (frmUserSettings)
        frmUserSettings->btnNewClick();
}

void TfrmUsers::btnEditClick()
{
    // The table has to be open before IsEmpty is asked; with no users, Edit does nothing.
    OpenUsers();
    if (frmUserSettings && !tblUsers->IsEmpty())
        frmUserSettings->EditCurrent();
}

void TfrmUsers::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("113"));
}

void TfrmUsers::btnDelClick()
{
    OpenUsers();
    if (tblUsers->IsEmpty())
        return;
    const QString name = tblUsers->FieldByName(QStringLiteral("USERNAME"))->AsString();
    // Stays empty without a login window, so the check below then has no logged-in name to compare
    // with.
    const QString loggedIn = frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
    // An empty text means the user may be deleted; otherwise it is the untranslated reason, shown
    // instead of the question.
    const QString refusal =
        UserDeleteRefusal(tblUsers->FieldByName(QStringLiteral("ISADMIN"))->AsBoolean(), name, loggedIn);
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(TranslateUserText(refusal));
    } else if (ShowDialog(TranslateUserText(QStringLiteral("Confirmation...")),
                          TranslateUserText(QStringLiteral("Would you like to delete user named")) +
                              QLatin1Char(' ') + name + QLatin1Char('?'),
                          0,
                          {TranslateUserText(QStringLiteral("Delete")),
                           TranslateUserText(QStringLiteral("Cancel"))}) == mrOk) {
        tblUsers->Delete();
    }
}

TfrmUsers* MakeUsersWindow()
{
    auto* window = new TfrmUsers();
    // The handler looks at frmUsers at each click rather than keeping the pointer, so a click
    // after the window is destroyed does nothing.
    if (frmMain)
        if (TRibbonCommand* command = frmMain->Command(QStringLiteral("UserManagment")))
            command->OnClick = [](TRibbonCommand*) {
                if (!frmUsers)
                    return;
                // A window already on screen is closed first, so that ShowModal starts from a
                // hidden one.
                if (frmUsers->Visible())
                    frmUsers->Close();
                frmUsers->ShowModal();
            };
    return window;
}
