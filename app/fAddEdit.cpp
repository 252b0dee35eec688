/*
 * Edits a new company entry, or attaches a company folder that is already there, and leaves the
 * outcome in Accepted, FolderName, FolderPath and ServerEntry. SetMode switches between the two
 * modes, and btnOkClick follows the mode to CreateCompany or AttachExistingFolder. FormShow resets
 * the editor to a new company and refills the type list, which FormClose has emptied. Save, its
 * shortcuts and the Enter key all end in btnOkClick, and a disabled Save button blocks each of
 * them.
 */
#include "app/fAddEdit.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uAddCompany.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uServerLogin.h"
#include "platform/rtl/uPaths.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The editor built last. The constructor sets it and the destructor clears it.
TfrmAddEdit* frmAddEdit = nullptr;

namespace {

QString TranslateAddEdit(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("AddEditcompany")) : text;
}

} // namespace

TfrmAddEdit::TfrmAddEdit(QWidget* owner) : TForm(owner, QStringLiteral("frmAddEdit"))
{
    SetCaption(QStringLiteral("Adding company"));
    SetStayOnTop(true);
    auto* layout = new QGridLayout(this);
    lblCompanyName = new QLabel(QStringLiteral("Company name:"), this);
    lblCompanyName->setObjectName(QStringLiteral("lblCompanyName"));
    lblCompanyName->installEventFilter(this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(256);
    edtName->installEventFilter(this);
    lblType = new QLabel(QStringLiteral("Type:"), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    cmbType = new QComboBox(this);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbFolders = new QComboBox(this);
    cmbFolders->setObjectName(QStringLiteral("cmbFolders"));
    lblServer = new QLabel(QStringLiteral("Server (host, address, port, database, user, password):"), this);
    lblServer->setObjectName(QStringLiteral("lblServer"));
    const auto serverEdit = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    edtServer = serverEdit("edtServer");
    edtAddress = serverEdit("edtAddress");
    edtPort = serverEdit("edtPort");
    edtDatabase = serverEdit("edtDatabase");
    edtDatabase->setMaxLength(63);
    edtUser = serverEdit("edtUser");
    edtPassword = serverEdit("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    // The filter sees Enter in these fields before they handle it themselves; edtName and the name
    // label got theirs above.
    for (QWidget* w : std::initializer_list<QWidget*>{cmbType, cmbFolders, edtServer, edtAddress, edtPort,
                                                      edtDatabase, edtUser, edtPassword})
        w->installEventFilter(this);
    btnOk = new QPushButton(QStringLiteral("Save"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnOk->setDefault(true);
    // Enter on a focused Cancel or Help presses that button, as in a dialog.
    btnCancel->setAutoDefault(true);
    btnHelp->setAutoDefault(true);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // The shortcuts call the method and not the button, so btnOkClick has to check for itself
    // whether Save is enabled.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOkClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOkClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    layout->addWidget(lblCompanyName, 0, 0, 1, 2);
    layout->addWidget(edtName, 1, 0, 1, 2);
    layout->addWidget(lblType, 2, 0, 1, 2);
    layout->addWidget(cmbType, 3, 0, 1, 2);
    // Both lists share one grid cell; SetMode keeps just one of them visible.
    layout->addWidget(cmbFolders, 3, 0, 1, 2);
    layout->addWidget(lblServer, 4, 0, 1, 2);
    layout->addWidget(edtServer, 5, 0);
    layout->addWidget(edtAddress, 5, 1);
    layout->addWidget(edtPort, 6, 0);
    layout->addWidget(edtDatabase, 6, 1);
    layout->addWidget(edtUser, 7, 0);
    layout->addWidget(edtPassword, 7, 1);
    layout->addWidget(btnOk, 8, 0);
    layout->addWidget(btnCancel, 8, 1);
    layout->addWidget(btnHelp, 8, 2);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{lblCompanyName, lblType, lblServer, btnOk, btnCancel, btnHelp})
        SetTag(widget, 1);
    // SetMode touches the fields of both modes, so it can run only once they have all been made.
    SetMode(1);
    CreateForm();
    if (Data)
        Data->TranslateForm(this, QStringLiteral("AddEditcompany"));
    frmAddEdit = this;
}

TfrmAddEdit::~TfrmAddEdit()
{
    // If a second editor was built after this one, the pointer already names that one and must
    // survive this destructor.
    if (frmAddEdit == this)
        frmAddEdit = nullptr;
}

// An own PrivateFolder comes first, then the main window's, then the program folder. The delimiter
// is added here because the callers append names directly.
QString TfrmAddEdit::PrivateFolderPath() const
{
    QString folder = PrivateFolder;
    if (folder.isEmpty())
        folder = frmMain ? frmMain->PrivateFolder : ::ProgramFolder();
    return IncludeTrailingPathDelimiter(folder);
}

QString TfrmAddEdit::DataFolder() const
{
    return PrivateFolderPath() + QStringLiteral("data/");
}

// Any other mode number leaves the editor as it is. Mode 2 also disables the name field, whose
// state btnOkClick checks together with IsNewMode.
void TfrmAddEdit::SetMode(int mode)
{
    if (mode != 1 && mode != 2)
        return;
    IsNewMode = mode == 1;
    edtName->setEnabled(IsNewMode);
    cmbFolders->setVisible(!IsNewMode);
    cmbFolders->setEnabled(!IsNewMode);
    cmbType->setVisible(IsNewMode);
    cmbType->setEnabled(IsNewMode);
    lblType->setVisible(IsNewMode);
    lblServer->setVisible(IsNewMode);
    for (QLineEdit* edit : {edtServer, edtAddress, edtPort, edtDatabase, edtUser, edtPassword}) {
        edit->setVisible(IsNewMode);
        edit->setEnabled(IsNewMode);
    }
}

// FArchiveNames runs parallel to cmbType: entry 2 of the one is the template archive of entry 2 of
// the other. They must be cleared and filled together and the list must stay unsorted, or
// CreateCompany would take the wrong archive. Without any type Save is disabled.
void TfrmAddEdit::LoadCompanyTypes()
{
    cmbType->clear();
    FArchiveNames.clear();
    QString program = ProgramFolder;
    // The member ProgramFolder hides the free function of that name, hence the leading colons.
    if (program.isEmpty())
        program = frmMain ? frmMain->ProgramFolder : ::ProgramFolder();
    for (const TOfferedCompanyType& type : ReadCompanyTypes(program)) {
        cmbType->addItem(type.Name);
        FArchiveNames << type.TemplateArchive;
    }
    btnOk->setEnabled(cmbType->count() > 0);
}

// Lists the direct subfolders of the data folder. Save follows the count, so that it stays
// disabled when there is nothing to attach.
void TfrmAddEdit::UpdateFolderListComboBox()
{
    cmbFolders->clear();
    for (const QString& name : QDir(DataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        cmbFolders->addItem(name);
    btnOk->setEnabled(cmbFolders->count() > 0);
}

void TfrmAddEdit::FormShow()
{
    // An earlier showing may have ended in the existing-folder mode, so the editor goes back to a
    // new company each time.
    SetMode(1);
    // The results of the last showing must not pass for new ones when this one is cancelled.
    Accepted = false;
    ServerEntry = {};
    edtName->clear();
    for (QLineEdit* edit : {edtServer, edtAddress, edtPort, edtDatabase, edtUser, edtPassword})
        edit->clear();
    LoadCompanyTypes();
    if (cmbType->count() > 0)
        cmbType->setCurrentIndex(0);
    edtName->setFocus();
}

// Makes the company from the chosen type and closes the window only on success. After a failure
// the message is shown and the editor stays open with the name still in it, so that the user can
// correct it and save again.
void TfrmAddEdit::CreateCompany()
{
    if (cmbType->currentIndex() < 0)
        return;
    const TAddCompanyRequest request{PrivateFolderPath(),
                                     FArchiveNames.value(cmbType->currentIndex()),
                                     edtName->text(),
                                     {},
                                     Localization ? Localization->CountryCode() : QString()};
    // A refusal is shown with its own message alone, any other Exception below a general heading.
    // ECompanyRefused has to be caught first, since the first handler that fits is taken.
    QString refusal;
    try {
        // Lives in the try block, so it is gone before the message window opens.
        THourglass hourglass;
        // The database name alone decides: with it the company is made on a server, and when it is
        // blank the other server fields are ignored and a local folder is made.
        if (!edtDatabase->text().trimmed().isEmpty()) {
            TCompanyEntry place;
            place.Server = edtServer->text().trimmed();
            place.IP = edtAddress->text().trimmed();
            place.Port = edtPort->text().trimmed();
            place.Andmebaas = edtDatabase->text().trimmed();
            // Without a user name no account is stored and a typed password is dropped. The
            // password is passed on untrimmed, as blanks may belong to it.
            if (!edtUser->text().trimmed().isEmpty())
                StoreServerAccount(request.PrivateFolder, place, edtUser->text().trimmed(),
                                   edtPassword->text());
            // Cleared before the company is added, so the password does not stay in the field when
            // AddServerCompany throws.
            edtPassword->clear();
            const TAddedCompany added = AddServerCompany({request, place});
            ServerEntry = added.Entry;
            FolderName = added.FolderName;
            // A company on a server has no folder path to report; the caller finds its place in
            // ServerEntry.
            FolderPath.clear();
        } else {
            const TAddedCompany added = AddCompany(request);
            FolderName = added.FolderName;
            FolderPath = added.FolderPath;
        }
    } catch (const ECompanyRefused& e) {
        refusal = TranslateAddEdit(e.Message());
    } catch (const Exception& e) {
        refusal =
            TranslateAddEdit(QStringLiteral("The company was not created")) + QLatin1Char('\r') + e.Message();
    }
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(refusal);
        edtName->setFocus();
        return;
    }
    Accepted = true;
    Close();
}

// Nothing is created here. The folder is looked up again, because it may have vanished since the
// list was filled; the window closes in either case, and Accepted tells the caller whether the
// folder can be used.
void TfrmAddEdit::AttachExistingFolder()
{
    edtName->clear();
    FolderName = cmbFolders->currentText().trimmed();
    FolderPath = DataFolder() + FolderName;
    Accepted = !FolderName.isEmpty() && QFileInfo(FolderPath).isDir();
    Close();
}

void TfrmAddEdit::btnOkClick()
{
    if (!btnOk->isEnabled())
        return;
    if (IsNewMode && edtName->isEnabled())
        CreateCompany();
    else
        AttachExistingFolder();
}

void TfrmAddEdit::btnCancelClick()
{
    Accepted = false;
    Close();
}

void TfrmAddEdit::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("22"));
}

void TfrmAddEdit::lblCompanyNameDblClick()
{
    // Blanks around the word and its case do not matter. In the existing-folder mode a further
    // double-click does nothing.
    if (!IsNewMode || edtName->text().trimmed().toUpper() != QLatin1String(ExistingFolderCodeWord))
        return;
    THourglass hourglass;
    SetMode(2);
    // Comes after SetMode, so that Save now depends on the number of folders and no longer on the
    // company types.
    UpdateFolderListComboBox();
    if (cmbFolders->count() > 0) {
        cmbFolders->setCurrentIndex(0);
        cmbFolders->setFocus();
    }
}

void TfrmAddEdit::FormClose(TCloseAction& action)
{
    // The window is only hidden, so the caller can still read the result members, which are left
    // alone here.
    action = TCloseAction::caHide;
    cmbType->clear();
    cmbFolders->clear();
}

void TfrmAddEdit::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as a plain
    // Enter; Ctrl+Enter, for example, is passed on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && btnOk->isEnabled()) {
        event->accept();
        btnOk->click();
        return;
    }
    TForm::keyPressEvent(event);
}

// Catches the double-click on the name label, which has no signal for it, and Enter in the fields.
// Returning true ends the key press here; otherwise it could travel on to keyPressEvent and press
// Save a second time.
bool TfrmAddEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblCompanyName && event->type() == QEvent::MouseButtonDblClick) {
        lblCompanyNameDblClick();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in a typed name goes on to the type list; anywhere else in the editor (the type
            // list among them) it presses the default button, Save.
            if (watched == edtName && !edtName->text().trimmed().isEmpty() &&
                FocusNextOnEnter(*this, {edtName, cmbType}, *keyEvent))
                return true;
            // A blank name also gets here, so Enter then tries to save at once. The window check
            // limits the line edits to those of this editor.
            if (watched == edtName || watched == cmbType || watched == cmbFolders ||
                (qobject_cast<QLineEdit*>(watched) && static_cast<QWidget*>(watched)->window() == this)) {
                btnOkClick();
                return true;
            }
        }
    }
    return TForm::eventFilter(watched, event);
}
