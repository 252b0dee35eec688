/*
 * Builds the restore window and takes a chosen archive through the checks, the questions and the
 * restore itself. A change of the text in edtDir refills the list, a click in the list enables the
 * button, and btnOkClick passes the full path to Restore, which hands over to RestoreAsNew when
 * the box is ticked. Overwriting closes the session first, and FormClose decides from indi and the
 * session's state whether to open the company again. A path through Restore may therefore set indi
 * to "jaa" only when the restore succeeded.
 */
#include "maintenance/fRestore.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uAddCompany.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uProblemLog.h"
#include "app/uServerLogin.h"
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/uBackup.h"
#include "maintenance/uRestore.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "app/uMainRoutines.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

QString RestoreText(const QString& text)
{
    // Texts are looked up under "Restore", the same form name that FormCreate gives to
    // TranslateForm; without Data they stay as written.
    return Data ? Data->TranslateText(text, QStringLiteral("Restore")) : text;
}

} // namespace

TfrmRestore::TfrmRestore(QWidget* owner) : TForm(owner, QStringLiteral("frmRestore"))
{
    SetCaption(QStringLiteral("Restore Database"));
    setMinimumSize(258, 258);
    resize(401, 340);
    auto* layout = new QVBoxLayout(this);
    auto* location = new QLabel(QStringLiteral("Select location:"), this);
    location->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(location);
    auto* dirRow = new QHBoxLayout;
    edtDir = new QLineEdit(this);
    edtDir->setObjectName(QStringLiteral("edtDir"));
    edtDirButton = new QToolButton(this);
    edtDirButton->setObjectName(QStringLiteral("edtDirButton"));
    edtDirButton->setText(QStringLiteral("..."));
    dirRow->addWidget(edtDir);
    dirRow->addWidget(edtDirButton);
    layout->addLayout(dirRow);
    auto* select = new QLabel(QStringLiteral("Select backup"), this);
    select->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(select);
    grid = new QListWidget(this);
    grid->setObjectName(QStringLiteral("grid"));
    layout->addWidget(grid, 1);
    chkNewCompany = new QCheckBox(QStringLiteral("Restore as a new company"), this);
    chkNewCompany->setObjectName(QStringLiteral("chkNewCompany"));
    layout->addWidget(chkNewCompany);
    auto* nameRow = new QHBoxLayout;
    auto* nameLabel = new QLabel(QStringLiteral("New company name:"), this);
    nameLabel->setObjectName(QStringLiteral("lblNewName"));
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    edtNewName->setMaxLength(256);
    // Enabled by chkNewCompanyClick, as the name is used only for a new company.
    edtNewName->setEnabled(false);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(edtNewName, 1);
    layout->addLayout(nameRow);
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("?"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnOK = new QPushButton(QStringLiteral("Restore"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Stays disabled until gridClick finds a current item; edtDirChange disables it again with
    // each new folder.
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // In no layout and hidden: the label only stores the result as text, and FormClose reads it.
    indi = new QLabel(this);
    indi->setObjectName(QStringLiteral("indi"));
    indi->hide();

    // textChanged is sent for typed text and for changes made by code alike, so setText and clear
    // refill the list without a further call.
    connect(edtDir, &QLineEdit::textChanged, this, [this] { edtDirChange(); });
    connect(edtDirButton, &QToolButton::clicked, this, [this] { edtDirButtonClick(); });
    connect(grid, &QListWidget::itemClicked, this, [this] { gridClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(chkNewCompany, &QCheckBox::toggled, this, [this] { chkNewCompanyClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [] { ::ShowHelpTopic(QStringLiteral("25")); });
    // Comes last, so that the form's set-up meets a complete window with its signals connected.
    CreateForm();
}

void TfrmRestore::FormCreate()
{
    ApplyPanelColors(this);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Restore"));
    if (Data && !Data->PrivateFolder.isEmpty())
        SetPlacementFile(IncludeTrailingPathDelimiter(Data->PrivateFolder) + QStringLiteral("forms2.ini"));
}

void TfrmRestore::FormActivate()
{
    // exchange returns the old value and sets the flag in one step: false on the first activation,
    // which goes on, and true on later ones, which return here.
    if (std::exchange(FFilled, true))
        return;
    QString folder;
    try {
        // A failure is logged and leaves the folder empty; the window still opens, and the user
        // can choose a folder by hand.
        folder = CompanyBackupFolders();
    } catch (const Exception& e) {
        LogProblem(e);
    }
    // When RestorePath.txt in the program's folder can be read, its first line replaces the backup
    // folder found above.
    QFile path(IncludeTrailingPathDelimiter(ProgramFolder()) + QStringLiteral("RestorePath.txt"));
    if (path.open(QIODevice::ReadOnly))
        folder = QString::fromUtf8(path.readLine()).trimmed();
    edtDir->setText(folder);
    // setText sends no textChanged when the text stays the same, as with an empty folder in the
    // still empty field. The direct call covers that case; a second run does no harm, as the list
    // is cleared first.
    edtDirChange();
}

void TfrmRestore::edtDirChange()
{
    // Cleared before the folder is tested, so while a path is half typed no archive of the former
    // folder can be chosen.
    grid->clear();
    btnOK->setEnabled(false);
    const QString folder = edtDir->text().trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return; // a folder that does not exist lists nothing
    // The list holds file names without their folder; btnOkClick joins them with the text of
    // edtDir again. Both places trim that text and so mean the same folder.
    grid->addItems(
        QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
}

void TfrmRestore::edtDirButtonClick()
{
    // The field is emptied first, so a cancelled choice lists nothing rather than a folder the
    // user meant to leave; the chooser still opens where the field pointed.
    QString folder = edtDir->text();
    // Clearing sends textChanged, so edtDirChange empties the list and disables the Restore button
    // before the chooser opens.
    edtDir->clear();
    if (TModalHub::SelectFolder(RestoreText(QStringLiteral("Choose directory")), folder))
        edtDir->setText(folder);
}

void TfrmRestore::gridClick()
{
    btnOK->setEnabled(grid->currentItem() != nullptr);
}

void TfrmRestore::btnCancelClick()
{
    // Stays as the result while the session is open. If an earlier attempt has closed the session,
    // FormClose replaces it with "failed" and opens the company.
    indi->setText(QStringLiteral("eih"));
    Close();
}

void TfrmRestore::btnOkClick()
{
    // The method is public, so it tests the selection itself and does not rely on the button being
    // disabled.
    if (!grid->currentItem()) {
        TModalHub::ShowMessage(RestoreText(QStringLiteral("Please select the backup to restore")));
        return;
    }
    Restore(QDir(edtDir->text().trimmed()).filePath(grid->currentItem()->text()));
}

void TfrmRestore::chkNewCompanyClick()
{
    edtNewName->setEnabled(chkNewCompany->isChecked());
    if (chkNewCompany->isChecked())
        edtNewName->setFocus();
}

// Does not touch the open session. An empty name, an error or a refusal keeps the window open with
// what was typed; only success closes it.
void TfrmRestore::RestoreAsNew(const QString& path)
{
    const QString name = edtNewName->text().trimmed();
    if (name.isEmpty()) {
        TModalHub::ShowMessage(RestoreText(QStringLiteral("Please enter company name")));
        edtNewName->setFocus();
        return;
    }
    // Both are read after the try block: check for the refusal, added for the company's name in
    // the closing message.
    TRestoreCheck check;
    TAddedCompany added;
    try {
        // Lives only inside the try block, so it has ended before the handler or the code below
        // shows a message.
        THourglass hourglass;
        const QString privateFolder = frmMain ? frmMain->PrivateFolder : Data->PrivateFolder;
        check = RestoreAsNewCompany(path, privateFolder, name,
                                    Localization ? Localization->CountryCode() : QString(), &added);
    } catch (const Exception& e) {
        // Nothing of the new company is left; the window stays for another try.
        LogProblem(e);
        TModalHub::ShowMessage(RestoreText(e.Message()));
        return;
    }
    // A refusal comes back as a value and not as an exception. Its detail goes to the log, while
    // the user sees the text for the reason.
    if (check.Refusal != TRestoreRefusal::None) {
        LogProblem(EInOutError(QStringLiteral("Restore of \"%1\" refused: %2").arg(path, check.Detail)));
        TModalHub::ShowMessage(RestoreText(RestoreRefusalText(check.Refusal)));
        return;
    }
    indi->setText(QStringLiteral("uus"));
    TModalHub::ShowMessage(RestoreText(QStringLiteral("The backup was restored as the company \"%1\". It is "
                                                      "opened from Company Management."))
                               .arg(added.Entry.FirmaNimi));
    Close();
}

// Overwrites the open company in a fixed order: tests, questions, closing of the session, restore.
// Up to SetSessionActive(false) a return leaves the open company as it was; from there on the
// session is closed, and FormClose has to open it again if the restore did not happen.
void TfrmRestore::Restore(const QString& path)
{
    if (!Data)
        return;
    // Comes first because the tests and warnings below concern the overwriting of the open company
    // and do not apply to a new one.
    if (chkNewCompany->isChecked()) {
        RestoreAsNew(path);
        return;
    }
    // Compared in lower case, so "LOCALHOST" passes as well as "localhost".
    if (Data->Session.RemoteHost.toLower() != QLatin1String("localhost")) {
        TModalHub::ShowMessage(RestoreText(
            QStringLiteral("Your database is not located in your local computer. Please restore the "
                           "backup from the computer where database is located")));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        TModalHub::ShowMessage(RestoreText(QStringLiteral(
            "Cannot open selected file as it contains special characters not supported by your "
            "language settings. Please rename the file and try again")));
        return;
    }
    // Button 1 is Restore; another result ends here with nothing changed. The second question
    // further down works the same way with Yes.
    if (ShowDialog(
            QString(),
            RestoreText(QStringLiteral(
                "You will lose the current information found in your database. It will be overwritten "
                "with the data found in selected backup. Are you sure you want to restore the backup?")),
            0, {RestoreText(QStringLiteral("Restore")), RestoreText(QStringLiteral("Cancel"))}) != 1)
        return;
    TModalHub::ShowMessage(
        RestoreText(QStringLiteral("WARNING! You can lose your current data by restoring the database")));
    if (ShowDialog(QString(), RestoreText(QStringLiteral("Are you sure you want to restore the backup?")), 0,
                   {RestoreText(QStringLiteral("Yes")), RestoreText(QStringLiteral("No"))}) != 1)
        return;

    THourglass hourglass;
    const bool server = Data->database->IsServer();
    // Taken while the session is open: the server's account is read for the open company.
    const TServerLogin login = server ? ServerLoginOfSession(Data->Session) : TServerLogin();
    // Read before the session is closed, as the lock and the restore below need the folder
    // afterwards.
    const QString folder = Data->DatabaseDirectory();
    Data->SetSessionActive(false);
    TRestoreCheck check;
    try {
        if (server) {
            // The server's company is reached with the login saved above, and no folder lock is
            // taken in this branch.
            check = RestoreServerCompany(path, login);
        } else {
            // Held alone from here to the end: no other program opens the company meanwhile.
            const auto hold = TryLockExclusive(folder);
            // A lock that cannot be taken becomes Busy, the same value a restore can return, so
            // both are handled once after the try block.
            if (!hold)
                check.Refusal = TRestoreRefusal::Busy;
            else
                check = RestoreCompanyFolder(path, folder);
        }
    } catch (const Exception& e) {
        // The company is as it was; closing the window opens it again.
        LogProblem(e);
        // An input or output error brings two messages: first that restoring failed, then the
        // error's own text. The window stays open afterwards with the session closed.
        if (dynamic_cast<const EInOutError*>(&e))
            ReportZipFailure();
        TModalHub::ShowMessage(e.Message());
        return;
    }
    // These two get one message and no log entry. indi is left alone, as FormClose sets it to
    // "failed" when it finds the session closed.
    if (check.Refusal == TRestoreRefusal::Busy || check.Refusal == TRestoreRefusal::Restoring) {
        TModalHub::ShowMessage(RestoreText(RestoreRefusalText(check.Refusal)));
        Close();
        return;
    }
    if (check.Refusal != TRestoreRefusal::None) {
        LogProblem(EInOutError(QStringLiteral("Restore of \"%1\" refused: %2").arg(path, check.Detail)));
        indi->setText(QStringLiteral("failed"));
        TModalHub::ShowMessage(RestoreText(RestoreRefusalText(check.Refusal)));
        TModalHub::ShowMessage(RestoreText(QStringLiteral("Restoring failed")));
        Close();
        return;
    }
    // Has to be set before Close, because FormClose takes "jaa" as the sign not to open the
    // company itself.
    indi->setText(QStringLiteral("jaa"));
    Close();
}

void TfrmRestore::FormClose(TCloseAction& action)
{
    (void)action;
    // Nothing is done without Data, after a successful restore, or while the session is open, as
    // after a cancel with no attempt before it. A busy company shows the other way: Restore has
    // closed the session and indi is not "jaa", so the result becomes "failed" and the company is
    // opened.
    if (!Data || indi->text() == QLatin1String("jaa") || Data->SessionActive())
        return;
    indi->setText(QStringLiteral("failed"));
    // Every restore that did not happen leaves the company open again, as it was.
    try {
        Data->OpenDatabase();
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
    }
}
