/*
 * Lets the user choose a zip path and backs the open company up to it. FormCreate loads the last
 * folder into a hidden label, the first activation builds the proposed path from it, and
 * btnOkClick does the rest: it checks the host, settles the name, asks before overwriting, swaps
 * the controls for a progress bar and calls MakeBackup. The label and the ini file get the new
 * folder only after a success. Once the progress bar has been shown, the window closes whatever
 * the outcome.
 */
#include "maintenance/fBackup.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/uBackup.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

const char* const BackupStorageSection = "DataBaseBackup";
const char* const BackupStorageKey = "lblLastBackupLocation_Caption";

QString BackupText(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("Backup")) : text;
}

QString BackupPrivateFolder()
{
    return Data ? Data->PrivateFolder : QString();
}

// Callers first check that the private folder is known, because without it this path would not
// lead into that folder.
QString BackupStorageFile()
{
    return IncludeTrailingPathDelimiter(BackupPrivateFolder()) + QStringLiteral("zolbek.ini");
}

} // namespace

TfrmBackup::TfrmBackup(QWidget* owner) : TForm(owner, QStringLiteral("frmBackup"))
{
    SetCaption(QStringLiteral("Create backup"));
    setFixedSize(423, 98);
    auto* layout = new QVBoxLayout(this);
    lblFile = new QLabel(QStringLiteral("File location and name:"), this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    layout->addWidget(lblFile);
    auto* fileRow = new QHBoxLayout;
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFileButton = new QToolButton(this);
    edtFileButton->setObjectName(QStringLiteral("edtFileButton"));
    edtFileButton->setText(QStringLiteral("..."));
    progressbar = new QProgressBar(this);
    progressbar->setObjectName(QStringLiteral("progressbar"));
    // The bar sits in the same row as the file name and takes its place once the backup starts.
    progressbar->hide();
    fileRow->addWidget(edtFile);
    fileRow->addWidget(edtFileButton);
    fileRow->addWidget(progressbar);
    layout->addLayout(fileRow);
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("?"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnOK = new QPushButton(QStringLiteral("Create"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    cxButton1 = new QPushButton(QStringLiteral("Cancel"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(cxButton1);
    layout->addLayout(buttons);
    // This label is never shown; it carries the last folder from FormCreate to FormActivate.
    lblLastBackupLocation = new QLabel(this);
    lblLastBackupLocation->setObjectName(QStringLiteral("lblLastBackupLocation"));
    lblLastBackupLocation->hide();

    connect(edtFileButton, &QToolButton::clicked, this, [this] { edtFileButtonClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(cxButton1, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    const auto help = [] { ShowHelpTopic(QStringLiteral("26")); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    // Esc does what Cancel does, only while Cancel can be pressed (not while a backup runs).
    AddWindowKey(this, "Action1", QKeySequence(Qt::Key_Escape), [this] {
        if (cxButton1->isEnabled())
            btnCancelClick();
    });
    CreateForm();
}

void TfrmBackup::FormCreate()
{
    ApplyPanelColors(this);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Backup"));
    // With no stored entry the label stays empty, and FormActivate then turns to the company's
    // backup folder.
    if (!BackupPrivateFolder().isEmpty())
        lblLastBackupLocation->setText(
            TIniFile(BackupStorageFile())
                .ReadString(QLatin1String(BackupStorageSection), QLatin1String(BackupStorageKey), QString()));
}

void TfrmBackup::FormActivate()
{
    // The exchange sets the flag and returns its old value: the first activation gets false and
    // goes on, later ones get true and leave the typed path alone.
    if (std::exchange(FFilled, true))
        return;
    // The last folder used while it exists, else the backup folder.
    QString folder = lblLastBackupLocation->text();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // A backup folder that cannot be had is logged, not shown, and the documents folder is
        // proposed instead, so the window still opens with a usable path.
        try {
            folder = CompanyBackupFolders();
        } catch (const Exception& e) {
            LogProblem(e);
            folder = DocumentsFolder();
        }
    }
    edtFile->setText(IncludeTrailingPathDelimiter(folder) +
                     ManualBackupFileName(Data ? Data->GetCompanyName() : QString(), Now()));
}

void TfrmBackup::edtFileButtonClick()
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("Zip|*.zip");
    options.FileName = edtFile->text();
    if (!TModalHub::SaveFileDialog(options))
        return;
    QString name = options.FileName;
    // Only a name without a suffix gets one: "books" becomes "books.zip", while "books.old" stays
    // as it is.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".zip");
    edtFile->setText(name);
}

void TfrmBackup::btnCancelClick()
{
    Close();
}

// Refusals before the controls are hidden leave the window open, so the user can change the name
// and try again; after that point each path ends in Close.
void TfrmBackup::btnOkClick()
{
    if (!Data || !Data->SessionActive())
        return;
    // Only the name "localhost", in any letter case, passes; any other host gets the message.
    if (Data->Session.RemoteHost.toLower() != QLatin1String("localhost")) {
        TModalHub::ShowMessage(BackupText(QStringLiteral(
            "Database is not located in your local computer. Please make backup from the server computer")));
        return;
    }
    // Only the last part of the path is cleaned; the folder is kept as typed. A bare file name
    // resolves against the program's current folder.
    const QString typed = edtFile->text().trimmed();
    const QFileInfo typedInfo(typed);
    QString name = CleanFileName(typedInfo.fileName());
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".zip");
    // The overwrite question below goes on only for answer 1, the first button; any other answer
    // returns with nothing changed.
    const QString archive = QDir(typedInfo.absolutePath()).filePath(name);
    // The file asked about is the one written; it is replaced only by a whole, checked archive.
    if (QFileInfo::exists(archive) &&
        ShowDialog(QString(), BackupText(QStringLiteral("Do you want to overwrite that file?")), 0,
                   {BackupText(QStringLiteral("Overwrite")), BackupText(QStringLiteral("Cancel"))}) != 1)
        return;

    lblFile->hide();
    edtFile->hide();
    edtFileButton->hide();
    btnOK->hide();
    cxButton1->hide();
    progressbar->setValue(0);
    progressbar->show();
    // ProcessMessages lets user input through while the backup runs, so the close box is switched
    // off first and allowed again on both ways out.
    SetCloseBoxAllowed(false);
    ProcessMessages();

    bool succeeded = false;
    {
        THourglass hourglass;
        // The exclusive hold is released on this early way out as well as after the try block; a
        // new return in between must do the same, or the company stays held.
        if (AnyTableFileLocked()) {
            TModalHub::ShowMessage(
                BackupText(QStringLiteral("Other user is connected to the database. Cannot proceed.")));
            ReleaseExclusiveHold();
            SetCloseBoxAllowed(true);
            Close();
            return;
        }
        // Exactly one source is set: the database itself for a server, or the company's folder
        // otherwise. An empty CompanyFolder therefore marks the server case further down.
        TBackupContents contents;
        if (Data->database->IsServer())
            contents.Server = Data->database;
        else
            contents.CompanyFolder = Data->DatabaseDirectory();
        contents.Masks = QLatin1String(ManualBackupMasks);
        contents.ExtraFiles = BackupExtraFiles(BackupPrivateFolder(), contents.CompanyFolder);
        if (QFileInfo::exists(IncludeTrailingPathDelimiter(ProgramFolder()) +
                              QStringLiteral("translator.txt")) &&
            !Data->LanguageTablePath().isEmpty())
            contents.ExtraFiles << Data->LanguageTablePath();
        // For a folder with 12 matching files this gives 13 and a bar from 0 to 12. For a server
        // it gives 1 and a range from 0 to 0, which Qt draws as a busy indicator. The extra files
        // are not counted.
        const int files = contents.CompanyFolder.isEmpty()
                              ? 1
                              : int(CompanyFolderFiles(contents.CompanyFolder, contents.Masks).size()) + 1;
        progressbar->setRange(0, std::max(files - 1, 0));
        try {
            MakeBackup(*Data->database, contents, archive,
                       {name + QStringLiteral("--manualy"), ManualBackupKey(GetComputerNameText()),
                        ManualBackupKey(TData::GetWindowsUserName())},
                       DateToStr(Date()), [this](int index) {
                           progressbar->setValue(index);
                           ProcessMessages();
                       });
            // Reached only when MakeBackup returns without throwing, so an exception leaves the
            // flag false and leads to the warning below.
            succeeded = true;
        } catch (const Exception& e) {
            LogProblem(e);
            // A file error gets this report in addition to the general warning that follows each
            // failed backup.
            if (dynamic_cast<const EInOutError*>(&e))
                ReportZipFailure();
        }
        ReleaseExclusiveHold();
    }
    SetCloseBoxAllowed(true);
    if (succeeded) {
        // Only the folder is remembered, not the file name, so the next window proposes a fresh
        // name in the same place.
        lblLastBackupLocation->setText(typedInfo.absolutePath());
        if (!BackupPrivateFolder().isEmpty())
            TIniFile(BackupStorageFile())
                .WriteString(QLatin1String(BackupStorageSection), QLatin1String(BackupStorageKey),
                             lblLastBackupLocation->text());
    } else {
        TModalHub::ShowMessage(BackupText(QStringLiteral(
            "WARNING! Backup failed. Please restart your computer, make sure no other users are "
            "accessing this database and try again")));
    }
    Close();
}
