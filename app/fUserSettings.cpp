/*
 * Edits one user row: name, password, hint, default department and rights. The row belongs to the
 * table of frmUsers; btnNewClick inserts one and EditCurrent takes the current one, and both show
 * the window modally, where FormShow loads the fields. Rights go into the row as soon as a box is
 * clicked, while the other fields wait for SaveRow, which posts everything together. Until then
 * the table stays in insert or edit state, and FormCloseQuery and FormClose use that state to
 * decide whether to ask, save or cancel. FLoaded separates clicks by the user from boxes being
 * filled by code.
 */
#include "app/fWindowRoutines.h"
#include "app/fUserSettings.h"

#include "app/frames/fSaveChangesQuestion.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fUsers.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uPasswords.h"
#include "app/uRights.h"
#include "app/uUserChecks.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uWholeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

TfrmUserSettings* frmUserSettings = nullptr;

namespace {

QLineEdit* MakeEdit(QWidget* owner, const char* name, bool masked)
{
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QLatin1String(name));
    // The login's password field has the same limit of 30, so a password set here can be typed in
    // full there. Change both together.
    edit->setMaxLength(30);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

} // namespace

TfrmUserSettings::TfrmUserSettings(QWidget* owner) : TForm(owner, QStringLiteral("frmUserSettings"))
{
    SetCaption(QStringLiteral("User settings"));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Every page's caption shows whole: the window is never narrower than the three tabs side by side
    // (a narrow window would otherwise scroll them and cut the ones at its edges).
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    layout->addWidget(PageControl1);

    auto* info = new QWidget;
    info->setObjectName(QStringLiteral("tsUserInfo"));
    auto* form = new QFormLayout(info);
    edtUserName = MakeEdit(this, "edtUserName", false);
    edtPassword = MakeEdit(this, "edtPassword", true);
    edtConfirm = MakeEdit(this, "edtConfirm", true);
    edtHint = MakeEdit(this, "edtHint", false);
    cmbDivision = new QComboBox(this);
    cmbDivision->setObjectName(QStringLiteral("cmbDivision"));
    lblConfirm = new QLabel(QStringLiteral("Confirm password :"), this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    form->addRow(new QLabel(QStringLiteral("User Name:")), edtUserName);
    form->addRow(new QLabel(QStringLiteral("Password :")), edtPassword);
    form->addRow(lblConfirm, edtConfirm);
    form->addRow(new QLabel(QStringLiteral("Password hint :")), edtHint);
    form->addRow(new QLabel(QStringLiteral("Default department :")), cmbDivision);
    PageControl1->addTab(info, QStringLiteral("User Information"));
    // The confirmation is cleared at the first keystroke only, so correcting the password later
    // does not wipe it. Code that sets or clears the field does not raise textEdited, so loading a
    // user does not count as typing.
    connect(edtPassword, &QLineEdit::textEdited, this, [this] {
        // Typing a new password asks for it again.
        if (!FPasswordTyped) {
            FPasswordTyped = true;
            edtConfirm->clear();
        }
        edtConfirm->setEnabled(true);
        lblConfirm->setEnabled(true);
    });
    connect(edtUserName, &QLineEdit::editingFinished, this, [this] { CheckReservedName(); });

    auto* tasks = new QWidget;
    tasks->setObjectName(QStringLiteral("tsTasks"));
    auto* grid = new QGridLayout(tasks);
    grid->addWidget(new QLabel(QStringLiteral("View")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Edit / View")), 0, 2);
    int row = 1;
    // One row per task right, with the view box in column 1 and the edit box in column 2. FBoxes
    // maps each field name to its box, and FillBoxes reads every one of those fields from the user
    // row, so a right added to the list needs a field in the users table.
    for (const TTaskRight& right : TaskRights()) {
        grid->addWidget(new QLabel(QLatin1String(right.Label)), row, 0);
        for (int column = 1; column <= 2; ++column) {
            auto* box = new QCheckBox(this);
            const QString field = QLatin1String(column == 1 ? right.ViewField : right.EditField);
            box->setObjectName(QLatin1String(column == 1 ? right.ViewBox : right.EditBox));
            FBoxes.insert(field, box);
            // toggled also fires when code changes a box; BoxClicked sorts that out with FLoaded.
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) { BoxClicked(field, on); });
            grid->addWidget(box, row, column);
        }
        ++row;
    }
    // The rows stay under their headings; the room left goes below them.
    grid->setRowStretch(row, 1);
    PageControl1->addTab(tasks, QStringLiteral("Tasks permissions"));

    auto* maintenance = new QWidget;
    maintenance->setObjectName(QStringLiteral("tsMaintenance"));
    auto* list = new QVBoxLayout(maintenance);
    list->addWidget(new QLabel(QStringLiteral("Access allowed")));
    for (const TMaintenanceRight& right : MaintenanceRights()) {
        auto* box = new QCheckBox(QLatin1String(right.Label), this);
        const QString field = QLatin1String(right.Field);
        box->setObjectName(QLatin1String(right.Box));
        FBoxes.insert(field, box);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) { BoxClicked(field, on); });
        list->addWidget(box);
    }
    TrSelAll = new QCheckBox(QStringLiteral("Select / Deselect all"), this);
    TrSelAll->setObjectName(QStringLiteral("TrSelAll"));
    // clicked and not toggled, because FillBoxes also sets this box and that must not grant or
    // remove any rights.
    connect(TrSelAll, &QCheckBox::clicked, this, [this](bool on) { SelectAllClicked(on); });
    list->addWidget(TrSelAll);
    PageControl1->addTab(maintenance, QStringLiteral("Maintenance permissions"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (btnSave->isEnabled())
            btnSaveClick();
    });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] {
        if (btnCancel->isEnabled())
            btnCancelClick();
    });
    // The department passes on to the rights; an empty name is work too once typed.
    SetEnterOrder({edtUserName, edtPassword, edtConfirm, edtHint, cmbDivision, tasks});
    // textEdited here and activated below report only what the user does, so filling the fields in
    // FormShow leaves FTouched false.
    for (QLineEdit* edit : {edtUserName, edtPassword, edtConfirm, edtHint})
        connect(edit, &QLineEdit::textEdited, this, [this] { FTouched = true; });
    connect(cmbDivision, &QComboBox::activated, this, [this] { FTouched = true; });
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    for (QObject* component : Components())
        if (qobject_cast<QLabel*>(component) || qobject_cast<QPushButton*>(component) ||
            qobject_cast<QCheckBox*>(component))
            SetTag(component, 1);
    CreateForm();
    if (Data) {
        Data->TranslateForm(this, QStringLiteral("User"));
        if (!Data->PrivateFolder.isEmpty())
            SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
    // The title, translated, stays whole too.
    KeepTitleWhole(*this);
    frmUserSettings = this;
}

TfrmUserSettings::~TfrmUserSettings()
{
    if (frmUserSettings == this)
        frmUserSettings = nullptr;
}

QCheckBox* TfrmUserSettings::RightBox(const QString& field) const
{
    // The name is put in upper case before the lookup, so a box is found only if its field is
    // listed in upper case.
    return FBoxes.value(field.toUpper(), nullptr);
}

// The window has no table of its own; without the users window this is null, and the callers have
// to check for it.
TTable* TfrmUserSettings::Users() const
{
    return frmUsers ? frmUsers->tblUsers : nullptr;
}

bool TfrmUserSettings::IsAdminRow() const
{
    return Users() && Users()->FieldByName(QStringLiteral("ISADMIN"))->AsBoolean();
}

void TfrmUserSettings::btnNewClick()
{
    if (!frmUsers)
        return;
    frmUsers->OpenUsers();
    edtConfirm->setEnabled(true);
    lblConfirm->setEnabled(true);
    TTable* users = Users();
    // The table must be in insert state before ShowModal, since FormShow would otherwise put the
    // current user's row into edit. A new user starts with every right granted, and FillBoxes then
    // shows all the boxes ticked.
    users->Insert();
    for (const QString& field : AllRightFields())
        users->FieldByName(field)->SetAsString(QStringLiteral("X"));
    ShowModal();
}

// The confirmation stays disabled until a new password is typed, and SaveRow passes that state on
// to the check.
void TfrmUserSettings::EditCurrent()
{
    edtConfirm->setEnabled(false);
    lblConfirm->setEnabled(false);
    ShowModal();
}

void TfrmUserSettings::FillDivisions()
{
    cmbDivision->clear();
    // The blank first entry carries an invalid value, which SaveRow stores as no department.
    cmbDivision->addItem(QString(), QVariant());
    if (!Data || !Data->database)
        return;
    // Department 1 is what documents use when a user has none, so it is not offered.
    try {
        // Column 0, the ID, becomes the entry's data and column 1, the code, its text.
        for (const QVariantList& row : Data->database->ExecuteRows(
                 QStringLiteral("SELECT ID, CODE FROM DIVISIONS WHERE ID <> 1 ORDER BY CODE")))
            cmbDivision->addItem(row.value(1).toString(), row.value(0));
    } catch (const Exception&) {
        // A company without departments leaves the list empty.
    }
}

void TfrmUserSettings::FormShow()
{
    // Off until FillBoxes has finished, so that loading a row writes nothing back to it.
    FLoaded = false;
    FCancelled = false;
    FPasswordTyped = false;
    FTouched = false;
    PageControl1->setCurrentIndex(0);
    if (frmUsers)
        frmUsers->OpenUsers();
    TTable* users = Users();
    if (!users)
        return;
    edtUserName->setText(users->FieldByName(QStringLiteral("USERNAME"))->AsString());
    // The stored value is a hash: the password field starts empty and an untouched field keeps it.
    edtPassword->clear();
    edtConfirm->clear();
    edtHint->setText(users->FieldByName(QStringLiteral("PASSWORDHINT"))->AsString());
    FillDivisions();
    const TField* division = users->FieldByName(QStringLiteral("DIVISIONID"));
    // findData gives -1 for a department that is not in the list, and qMax turns that into 0, the
    // blank entry. ID 1 is such a case, since the query leaves it out.
    cmbDivision->setCurrentIndex(division->IsNull() ? 0
                                                    : qMax(0, cmbDivision->findData(division->AsInteger())));
    // Kept so that the check on saving can compare the typed name with the one loaded.
    FOriginalName = edtUserName->text();
    // A row from btnNewClick is already in insert state. An existing one goes into edit here,
    // before a click on a box can write to it.
    if (users->State() != dsInsert)
        users->Edit();
    FillBoxes();
    ApplyAdminLock();
    // The administrator's name field is disabled and cannot take the focus, so the password gets
    // it.
    if (edtUserName->isEnabled())
        edtUserName->setFocus();
    else
        edtPassword->setFocus();
}

// The boxes show the row's rights: checked for "X", unchecked for anything else; "Select / Deselect
// all" is checked when every maintenance right is granted.
void TfrmUserSettings::FillBoxes()
{
    // setChecked raises toggled when a box changes. With FLoaded off BoxClicked ignores that;
    // otherwise filling the boxes would write rights and mark the row as touched.
    FLoaded = false;
    for (auto it = FBoxes.cbegin(); it != FBoxes.cend(); ++it)
        it.value()->setChecked(Users()->FieldByName(it.key())->AsString() == QLatin1String("X"));
    bool all = true;
    for (const TMaintenanceRight& right : MaintenanceRights())
        all = all && FBoxes.value(QLatin1String(right.Field))->isChecked();
    TrSelAll->setChecked(all);
    FLoaded = true;
}

// The administrator's name and rights are fixed, while the password, the hint and the department
// stay editable.
void TfrmUserSettings::ApplyAdminLock()
{
    const bool editable = !IsAdminRow();
    edtUserName->setEnabled(editable);
    for (QCheckBox* box : FBoxes)
        box->setEnabled(editable);
    TrSelAll->setEnabled(editable);
}

void TfrmUserSettings::BoxClicked(const QString& field, bool checked)
{
    if (FLoaded && Users()) {
        FTouched = true;
        SetRight(field, checked);
    }
}

// Writes the right and shows it in its box, whatever the field held before (a box that already shows
// the state sends no click, so the field is written here and not by the box). No edit right without
// the view right.
void TfrmUserSettings::SetRight(const QString& field, bool granted)
{
    Users()->FieldByName(field)->SetAsString(granted ? QStringLiteral("X") : QStringLiteral("-"));
    if (QCheckBox* box = FBoxes.value(field)) {
        // Without the blocker setChecked would raise toggled and come back here through
        // BoxClicked.
        const QSignalBlocker quiet(box);
        box->setChecked(granted);
    }
    // Keeps each pair of rights consistent by one nested call. Taking the view right away calls
    // SetRight for the edit right with false, and granting the edit right calls it for the view
    // right with true. Neither nested call meets a condition for that pair, so it ends there.
    // Granting view alone, or removing edit alone, leaves the partner as it was.
    for (const TTaskRight& right : TaskRights()) {
        if (!granted && field == QLatin1String(right.ViewField))
            SetRight(QLatin1String(right.EditField), false);
        if (granted && field == QLatin1String(right.EditField))
            SetRight(QLatin1String(right.ViewField), true);
    }
}

void TfrmUserSettings::SelectAllClicked(bool checked)
{
    if (!FLoaded || !Users())
        return;
    FTouched = true;
    // Covers the maintenance rights only; the task rights on the other page keep their state.
    for (const TMaintenanceRight& right : MaintenanceRights())
        SetRight(QLatin1String(right.Field), checked);
}

void TfrmUserSettings::CheckReservedName()
{
    if (IsReservedUserName(edtUserName->text(), IsAdminRow())) {
        // Cleared before the message appears, so that if the change of focus ends the editing once
        // more, the check sees an empty field and not the reserved name.
        edtUserName->clear();
        ShowInMessageWindow(TranslateUserText(QLatin1String(ReservedUserNameText)));
    }
}

// Checks the typed values and posts the row. False means that nothing was posted and the row is
// still being edited, so callers must keep the window open. The rights are not copied here,
// because SetRight has already written them to the row.
bool TfrmUserSettings::SaveRow()
{
    TTable* users = Users();
    if (!users)
        return false;
    const bool isNew = users->State() == dsInsert;
    TUserRowEdit edit;
    edit.TypedName = edtUserName->text();
    edit.OriginalName = FOriginalName;
    // A row being inserted has no ID to compare with yet, so the check gets an empty one.
    edit.Id = isNew ? QVariant() : users->FieldByName(QStringLiteral("ID"))->AsVariant();
    edit.IsAdminRow = IsAdminRow();
    edit.ConfirmShown = edtConfirm->isEnabled();
    edit.PasswordTyped = FPasswordTyped;
    edit.Password = edtPassword->text();
    edit.Confirm = edtConfirm->text();
    edit.Hint = edtHint->text();
    const TUserRowCheck check = CheckUserRow(*Data->database, edit);
    if (check.ClearName)
        edtUserName->clear();
    // Each refusal is shown in its own message, and the fields are written only after the check
    // has accepted them all.
    for (const QString& refusal : check.Refusals)
        ShowInMessageWindow(TranslateUserText(refusal));
    if (!check.Accepted)
        return false;
    const QString& name = check.Name;
    const QString& password = check.Password;
    // The name comes from the check's result and not from the edit field.
    users->FieldByName(QStringLiteral("USERNAME"))->SetAsString(name);
    // The password field starts empty even for a user who has one, so it is hashed only when
    // something was typed. Otherwise saving a new hint would replace the stored password. A new
    // row has nothing stored and gets its value in either case.
    if (FPasswordTyped || users->State() == dsInsert)
        users->FieldByName(QStringLiteral("PASSWORD"))->SetAsString(HashPassword(password));
    users->FieldByName(QStringLiteral("PASSWORDHINT"))->SetAsString(edtHint->text());
    const QVariant division = cmbDivision->currentData();
    if (division.isValid())
        users->FieldByName(QStringLiteral("DIVISIONID"))->SetAsInteger(division.toInt());
    else
        users->FieldByName(QStringLiteral("DIVISIONID"))->Clear();
    // Posting takes the table out of insert or edit state, so the close that follows neither asks
    // nor cancels anything.
    users->Post();
    return true;
}

void TfrmUserSettings::btnSaveClick()
{
    TTable* users = Users();
    if (users && (users->State() == dsInsert || users->State() == dsEdit)) {
        THourglass hourglass;
        // A refused save leaves the window open with what was typed.
        if (!SaveRow())
            return;
    }
    Close();
}

void TfrmUserSettings::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("114"));
}

void TfrmUserSettings::btnCancelClick()
{
    // Set before Close(), because FormCloseQuery reads it to tell Cancel from the other ways of
    // closing.
    FCancelled = true;
    Close();
}

void TfrmUserSettings::FormCloseQuery(bool& canClose)
{
    TTable* users = Users();
    // An existing user closed with Cancel gets no question, and FormClose drops the changes.
    // Closing that window in another way asks, as does leaving a new user, apart from the
    // untouched one below.
    if (!users || !(users->State() == dsInsert || (users->State() == dsEdit && !FCancelled)))
        return;
    // A new user cancelled before anything was typed or ticked is simply dropped.
    if (users->State() == dsInsert && FCancelled && !FTouched)
        return;
    // Cancel, and a save that is refused, keep the window with what was typed.
    switch (AskToSaveChanges([](const QString& text) { return TranslateUserText(text); })) {
    case TSaveChangesAnswer::Save:
        // A refused save gives false here, and the window stays open.
        canClose = SaveRow();
        break;
    case TSaveChangesAnswer::DontSave:
        users->Cancel();
        break;
    case TSaveChangesAnswer::Cancel:
        canClose = false;
        break;
    }
}

void TfrmUserSettings::FormClose(TCloseAction& action)
{
    action = TCloseAction::caHide;
    TTable* users = Users();
    // Drops a row that is still pending: an edit ended with Cancel, or a new user nobody touched.
    // A saved row is already posted and is not affected.
    if (users && (users->State() == dsInsert || users->State() == dsEdit))
        users->Cancel();
    FLoaded = false;
    // Comes after the row was posted or cancelled, so the login window refreshes its own table
    // from settled data and the ribbon follows a change to the logged-in user's rights at once.
    if (frmUserLogin)
        frmUserLogin->ApplyRightsAfterEdit();
}
