/*
 * Runs the company chooser: it lists the companies, opens the picked one, and adds, edits, removes
 * or backs up entries. The list is held in mem, while FStoredList holds what the file contained
 * when last read or written; WriteList compares the two to decide what to write. Current is an
 * index into mem, not a row of the sorted grid. An open runs from btnLoginClick, which hides the
 * chooser, to doLogin, which connects, tests and opens the database. Closing needs MayClose,
 * writes the list and enables the ribbon again.
 */
#include "app/fLogin.h"

#include "app/fCompanyDetail.h"
#include "app/uServerLogin.h"

#include "app/fAddEdit.h"
#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fSplash.h"
#include "app/fUserLogin.h"
#include "app/uAddCompany.h"
#include "app/uCompanyFolder.h"
#include "app/uData.h"
#include "app/uEmergencyBackup.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRepair.h"
#include "app/uStartup.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmLogin* frmLogin = nullptr;

namespace {

void RemoveFileQuietly(const QString& path)
{
    // A missing file makes remove return false, which is ignored: the aim is that the file is
    // gone.
    QFile::remove(path);
}

// The company-change reason of the backup made when the user leaves a company.
constexpr int BackupReasonCompanyChange = 1;

} // namespace

TfrmLogin::TfrmLogin(QWidget* owner) : TForm(owner, QStringLiteral("frmLogin"))
{
    SetCaption(QStringLiteral("Company Management"));
    SetStayOnTop(true);
    SetCloseBoxAllowed(false);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](QPushButton*& target, const char* name, const char* caption,
                                    void (TfrmLogin::*handler)()) {
        target = new QPushButton(QLatin1String(caption), this);
        target->setObjectName(QLatin1String(name));
        SetTag(target, 1);
        connect(target, &QPushButton::clicked, this, handler);
        bar->addWidget(target);
    };
    button(btnNewLogin, "btnNewLogin", "Open", &TfrmLogin::btnNewLoginClick);
    button(btnNewCancel, "btnNewCancel", "Cancel", &TfrmLogin::btnNewCancelClick);
    button(btnNew, "btnNew", "Add New Company", &TfrmLogin::btnNewClick);
    button(btnEdit, "btnEdit", "Edit", &TfrmLogin::btnEditClick);
    button(btnDelete, "btnDelete", "Delete", &TfrmLogin::btnDeleteClick);
    bar->addStretch();
    button(btnHelp, "btnHelp", "Help", &TfrmLogin::Action1Execute);
    button(btnExitProgram, "btnExitProgram", "Exit program", &TfrmLogin::btnExitProgramClick);
    btnEdit->setVisible(false);
    layout->addLayout(bar);

    grdLogin = new QTableWidget(0, 2, this);
    grdLogin->setObjectName(QStringLiteral("grdLogin"));
    grdLogin->setHorizontalHeaderLabels({QStringLiteral("Company Name"), QStringLiteral("Database Folder")});
    grdLogin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLogin->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLogin->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLogin->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for its caption and a usual company name; the folder takes the rest.
    grdLogin->setColumnWidth(0, 220);
    grdLogin->verticalHeader()->setVisible(false);
    // The row is translated to an index of mem through the number kept in its first cell. A row of
    // -1, sent when the grid loses its current cell, leaves Current alone.
    connect(grdLogin, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (row >= 0 && grdLogin->item(row, 0))
            Current = grdLogin->item(row, 0)->data(Qt::UserRole).toInt();
    });
    connect(grdLogin, &QTableWidget::cellDoubleClicked, this, [this] { btnNewLoginClick(); });
    layout->addWidget(grdLogin);

    // The panel "backup" and the bar "Backup" differ only by case. The panel's visibility doubles
    // as the flag that BackupRunning reads, so showing it blocks the commands that ask for it.
    backup = new QWidget(this);
    backup->setObjectName(QStringLiteral("backup"));
    auto* backupLayout = new QHBoxLayout(backup);
    Backup = new QProgressBar(backup);
    Backup->setObjectName(QStringLiteral("Backup"));
    backupLayout->addWidget(Backup);
    backup->setVisible(false);
    layout->addWidget(backup);
    SetKeyPreview(true);
    resize(567, 360);
    CreateForm();
    frmLogin = this;
}

TfrmLogin::~TfrmLogin()
{
    // A chooser made later has taken the pointer over, and then the end of this one must not clear
    // it.
    if (frmLogin == this)
        frmLogin = nullptr;
}

QString TfrmLogin::Translate(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Login")) : text;
}

QString TfrmLogin::CountryCode() const
{
    return Localization ? Localization->CountryCode() : QString();
}

TCompanyEntry* TfrmLogin::CurrentEntry()
{
    // The pointer leads into mem and is good only until the list changes. WriteList may replace
    // the whole list, so callers fetch the entry again after it.
    return Current >= 0 && Current < mem.size() ? &mem[Current] : nullptr;
}

void TfrmLogin::SetCurrent(int index)
{
    // An index out of range falls back to the first entry: 5 in a list of three gives 0, and an
    // empty list gives -1.
    Current = index >= 0 && index < mem.size() ? index : (mem.isEmpty() ? -1 : 0);
    for (int row = 0; row < grdLogin->rowCount(); ++row)
        if (grdLogin->item(row, 0)->data(Qt::UserRole).toInt() == Current) {
            // Without the block, selecting the row would run the handler for a user's pick.
            QSignalBlocker block(grdLogin);
            grdLogin->setCurrentCell(row, 0);
        }
}

QString TfrmLogin::ListPath() const
{
    // The folder and the name are joined as they are, so PrivateFolder must end with a separator.
    return PrivateFolder + QLatin1String(CompanyListFileName);
}

QString TfrmLogin::EntryFolder(const TCompanyEntry& entry) const
{
    // The ":\" test recognises a Windows drive path on systems where isAbsolutePath does not.
    // "C:\Firms\A" is returned unchanged, while "A" becomes "data/A" below the private folder.
    if (entry.Andmebaas.contains(QStringLiteral(":\\")) || QDir::isAbsolutePath(entry.Andmebaas))
        return entry.Andmebaas;
    return PrivateFolder + QStringLiteral("data/") + entry.Andmebaas;
}

void TfrmLogin::FillGrid()
{
    // Refilling moves the grid's current cell; the block keeps that from changing Current.
    QSignalBlocker block(grdLogin);
    // With sorting on, setting the name could move the row at once, and the folder would then land
    // in another company's row.
    grdLogin->setSortingEnabled(false);
    grdLogin->setRowCount(int(mem.size()));
    for (int i = 0; i < mem.size(); ++i) {
        auto* name = new QTableWidgetItem(mem[i].FirmaNimi);
        // Sorting moves rows but not mem, so each name carries its index as the link back.
        name->setData(Qt::UserRole, i);
        grdLogin->setItem(i, 0, name);
        grdLogin->setItem(i, 1, new QTableWidgetItem(mem[i].Andmebaas));
    }
    grdLogin->setSortingEnabled(true);
    grdLogin->sortItems(0, Qt::AscendingOrder);
    const int keep = Current;
    SetCurrent(keep);
}

void TfrmLogin::ReadList()
{
    // Runs before the read, so that whatever it changes on disk is in the list that is read next.
    FinishInterruptedAdds(PrivateFolder, CountryCode());
    switch (ReadCompanyList(ListPath(), CountryCode(), mem)) {
    case TCompanyListRead::Read:
        FStoredList = mem;
        ListUnreadable = false;
        break;
    case TCompanyListRead::Missing:
        FStoredList.clear();
        ListUnreadable = false;
        break;
    case TCompanyListRead::Unreadable:
        // FStoredList is left as it was; the flag alone keeps WriteList from touching the file.
        ListUnreadable = true;
        break;
    }
    // The list may have become shorter: with Current at 4 and three entries left, the first is
    // chosen.
    if (Current >= mem.size())
        Current = mem.isEmpty() ? -1 : 0;
    FillGrid();
}

void TfrmLogin::WriteList()
{
    // A list that could not be read is never written over, and an unchanged one is not written.
    if (!ListUnreadable && mem != FStoredList) {
        const TCompanyEntry* current = CurrentEntry();
        // A copy, because the callback below replaces mem and a pointer into it would no longer be
        // good.
        const TCompanyEntry keep = current ? *current : TCompanyEntry();
        try {
            UpdateCompanyList(ListPath(), CountryCode(), [this](QList<TCompanyEntry>& file) {
                // Another program changed the file since it was read: the entries this chooser
                // dropped and added are applied to what the file holds now.
                if (file != FStoredList) {
                    // With A and B stored, A and C in mem, and A, B and D now in the file, B is
                    // removed and C added: the result is A, D, C. An edited entry counts as the
                    // old one dropped and the new one added.
                    for (const TCompanyEntry& entry : std::as_const(FStoredList))
                        if (!mem.contains(entry))
                            file.removeOne(entry);
                    for (const TCompanyEntry& entry : std::as_const(mem))
                        if (!FStoredList.contains(entry))
                            file << entry;
                } else {
                    file = mem;
                }
                mem = file;
                return true;
            });
            // Reached only after a successful update. After a failure the old copy stays, so a
            // list that still differs is tried again by the next call.
            FStoredList = mem;
            if (current)
                Current = int(mem.indexOf(keep));
        } catch (const Exception& e) {
            qWarning().noquote() << e.Message();
        }
    }
    FillGrid();
}

// Answers whether a list was there already. False means that a default list has just been written,
// which FormCreate turns into the offer to add a company; a failed write answers true, so no offer
// is made.
bool TfrmLogin::EnsureCompanyList()
{
    if (QFileInfo::exists(ListPath()))
        return true;
    try {
        mem.append(DefaultCompanyEntry());
        WriteCompanyList(ListPath(), mem);
        ReadList();
        return false;
    } catch (const Exception& e) {
        // Without a list the chooser still opens (empty); the next start tries again.
        qWarning().noquote() << "Writing the default company list failed:" << e.ClassName() << e.Message();
        return true;
    }
}

void TfrmLogin::ShortenFolderPaths()
{
    // Done once per creation of the window. Only mem is changed here; the shortened paths reach
    // the file with the next WriteList.
    ShortenPathsPending = false;
    ::ShortenFolderPaths(mem);
    FillGrid();
}

void TfrmLogin::UpdateCommands()
{
    const bool any = !mem.isEmpty();
    btnNewLogin->setEnabled(any);
    btnEdit->setEnabled(any);
    btnDelete->setEnabled(any);
}

void TfrmLogin::RemoveLoneBlankEntry()
{
    // Only a single entry is judged: with two or more, an empty server is left in the list. The
    // removal is in memory until WriteList runs.
    if (mem.size() == 1 && mem.first().Server.isEmpty()) {
        mem.clear();
        Current = -1;
        FillGrid();
    }
}

void TfrmLogin::SetMainEnabled(bool enabled)
{
    if (frmMain && frmMain->dxRibbon1)
        frmMain->dxRibbon1->setEnabled(enabled);
}

bool TfrmLogin::BackupRunning() const
{
    return backup->isVisible();
}

void TfrmLogin::FormCreate()
{
    // Folders that were set beforehand are kept; otherwise they come from the main window, or
    // without one from the program's own folder.
    if (ProgramFolder.isEmpty())
        ProgramFolder = frmMain ? frmMain->ProgramFolder : IncludeTrailingPathDelimiter(::ProgramFolder());
    if (PrivateFolder.isEmpty())
        PrivateFolder = frmMain ? frmMain->PrivateFolder : ProgramFolder;
    OpenedForChange = false;
    SplashWasVisible = false;
    ShortenPathsPending = true;
    // Needs PrivateFolder, from which the list's path is made, so it has to follow the lines
    // above.
    AddOnShow = !EnsureCompanyList();
    if (Data)
        Data->TranslateForm(this, QStringLiteral("Login"));
    SetPlacementFile(PrivateFolder + QStringLiteral("forms2.ini"));
    SetCaption(Translate(QStringLiteral("Company Management")));
    // At start without a company the user must open one (or end the program) before anything else.
    if (frmMain && frmMain->NoDatabase && !frmMain->StartFailed) {
        // There is no company to go back to, so Cancel, and with it Escape, is off.
        btnNewCancel->setEnabled(false);
        try {
            ShowModal();
        } catch (const Exception& e) {
            qWarning().noquote() << e.Message();
        }
    }
}

void TfrmLogin::FormShow()
{
    if (frmSplash)
        SplashWasVisible = frmSplash->SplashMessage(0) != 0;
    // Both flags may still be set from an earlier showing; a MayClose left at true would let the
    // window close without a choice.
    MayClose = false;
    FClosedByCancel = false;
    EnsureCompanyList();
    SetMainEnabled(false);
    ReadList();
    if (ListUnreadable)
        ShowInMessageWindow(Translate(QLatin1String(CompanyListUnreadableText)));
    if (ShortenPathsPending)
        ShortenFolderPaths();
    // Preselects the company in use: a database directory ending in "Firm" selects the entry
    // "firm". An entry listed with a full path does not match, as its whole text is compared with
    // the last part.
    const QString last = Data ? LastPathComponent(Data->DatabaseDirectory()) : QString();
    for (int i = 0; i < mem.size(); ++i)
        if (!last.isEmpty() && mem[i].Andmebaas.compare(last, Qt::CaseInsensitive) == 0)
            SetCurrent(i);
    if (frmMain && frmMain->StartFailed) {
        TerminateApplication();
        return;
    }
    UpdateCommands();
    if (AddOnShow) {
        AddOnShow = false;
        // Queued, because the add hides this window and opens another modal one, which has to wait
        // until the showing is finished. The flag is cleared first, so the offer comes once.
        QMetaObject::invokeMethod(
            this, [this] { WMAddCompany(); }, Qt::QueuedConnection);
    }
}

void TfrmLogin::FormActivate()
{
    RemoveLoneBlankEntry();
    UpdateCommands();
}

void TfrmLogin::FormCloseQuery(bool& canClose)
{
    canClose = MayClose;
}

void TfrmLogin::FormClose(TCloseAction& action)
{
    // Hidden rather than freed, so the same chooser can be shown again.
    action = TCloseAction::caHide;
    AddOnShow = false;
    OpenedForChange = false;
    SetMainEnabled(true);
    WriteList();
    // Cancel leaves the remembered placement as it was, but the list above is written either way.
    if (!FClosedByCancel) {
        try {
            SavePlacement();
        } catch (const Exception& e) {
            // The window only opens where it opened before.
            qWarning().noquote() << "Saving the chooser's placement failed:" << e.Message();
        }
    }
}

void TfrmLogin::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool ctrlAlt = ctrl && (mods & Qt::AltModifier);
    // Taken as handled unless the last branch is reached, so a new shortcut needs only its own
    // branch. The Ctrl tests do not rule out Alt: Ctrl+Alt+S opens a company just as Ctrl+S does.
    handled = true;
    if (ctrlAlt && key->key() == Qt::Key_B)
        actDoBackupExecute();
    else if (ctrlAlt && key->key() == Qt::Key_E)
        doexplorereExecute();
    else if (ctrlAlt && key->key() == Qt::Key_V)
        doShowErrorsExecute();
    else if (ctrlAlt && key->key() == Qt::Key_I)
        Action2Execute();
    else if (ctrlAlt && key->key() == Qt::Key_R)
        actRunExecute();
    else if ((ctrl && key->key() == Qt::Key_S) || key->key() == Qt::Key_F10)
        btnLoginClick();
    else if (ctrl && key->key() == Qt::Key_M)
        btnEditClick();
    else if (key->key() == Qt::Key_F1)
        Action1Execute();
    else if (key->key() == Qt::Key_Escape && btnNewCancel->isEnabled())
        btnNewCancelClick();
    else
        handled = false;
}

void TfrmLogin::btnNewLoginClick()
{
    if (btnNewLogin->isEnabled() && !BackupRunning())
        btnLoginClick();
}

void TfrmLogin::btnLoginClick()
{
    // Repeats the checks of btnNewLoginClick, since the shortcuts and btnNewClick come here
    // directly.
    if (BackupRunning() || !CurrentEntry())
        return;
    AddOnShow = false;
    SetMainEnabled(false);
    btnNewCancel->setEnabled(true);
    // Cleared ahead of the open; the failure branch below sets it again.
    if (frmMain)
        frmMain->NoDatabase = false;
    RemoveFileQuietly(PrivateFolder + QStringLiteral("doResetParams.ini"));
    // Hide instead of Close: closing is left to doLogin once the database is open, and a failed
    // open can simply show the window again.
    Hide();
    if (frmMain)
        frmMain->UpdateContactPanel(QStringLiteral("UnAssign"));
    // Lets the window vanish from the screen before the backup and the connection block the
    // program.
    ProcessMessages();
    SettingsUnreadable = false;
    // The backup belongs to leaving an open company, so a first open skips it. A file
    // dontbackup.txt in the program folder turns it off.
    if (OpenedForChange && frmMain && !QFileInfo::exists(ProgramFolder + QStringLiteral("dontbackup.txt"))) {
        try {
            frmMain->BackupOnExit(BackupReasonCompanyChange);
        } catch (const Exception& e) {
            // A failed backup must not keep the user from the next company; it goes to the problem log.
            LogProblem(e);
        }
    }
    // Another company: the user logged in to the one left has no session in it.
    if (frmUserLogin)
        frmUserLogin->ForgetSessionUser();
    const bool opened = doLogin();
    // A true result alone is not enough: without an active session the chooser comes back as after
    // a failure.
    if (!opened || !Data || !Data->SessionActive()) {
        if (frmMain)
            frmMain->NoDatabase = true;
        // The company open before has been disconnected by now, so there is nothing for Cancel to
        // return to.
        btnNewCancel->setEnabled(false);
        Show();
        if (SettingsUnreadable)
            UpdateCommands();
        return;
    }
    // While the windows are not all made, a marker text is left in Data instead of calling the
    // hook.
    if (Data->lblAreAllFormsCreated.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
        Data->lblAreAllFormsCreated = QStringLiteral("DoInitbtnOpenLoginOnFormMain");
    else if (frmMain && frmMain->StartHooks.OpenLogin)
        frmMain->StartHooks.OpenLogin();
    Data->lblCompanyNameExsists = QStringLiteral("YES");
    if (frmMain) {
        frmMain->UpdateCaption();
        if (frmMain->Visible() && frmMain->dxRibbon1)
            frmMain->dxRibbon1->SetActiveTab(QStringLiteral("Tasks"));
        if (OpenedForChange && frmMain->StartHooks.PostMainMessage) {
            frmMain->StartHooks.PostMainMessage(1121);
            frmMain->StartHooks.PostMainMessage(1122);
        }
    }
    MayClose = true;
}

void TfrmLogin::HandleOpenError(const Exception& e)
{
    const TOpenFailureAnswer answer = HandleOpenFailure(e, PrivateFolder);
    btnNewCancel->setEnabled(false);
    // Tested first, so a needed remote upgrade is told whatever the kind of failure. A failure
    // that fits no branch gets no message from here.
    if (answer.RemoteUpgradeNeeded)
        TModalHub::ShowMessage(Translate(QLatin1String(RemoteUpgradeText)));
    else if (answer.Kind == TOpenFailure::Repair)
        RepairCurrentCompany();
    else if (answer.Kind == TOpenFailure::Damaged)
        TModalHub::ShowMessage(DamagedReport(Data ? Data->DatabaseDirectory() : QString(), TranslateMain));
}

void TfrmLogin::RepairCurrentCompany()
{
    const auto show = [](const QString& text) { TModalHub::ShowMessage(text); };
    if (frmMain) {
        frmMain->RepairAndReport(show);
        return;
    }
    // Without the main window (a chooser on its own) the same repair runs here.
    if (!Data)
        return;
    // The folder is read first and copied into the lambda, so the repair works on the folder that
    // failed even if Data's directory changes later.
    const QString folder = Data->DatabaseDirectory();
    const auto repair = [folder] {
        // The session is closed first, so that the repair does not work on a database this program
        // still holds open.
        Data->SetSessionActive(false);
        TRepairResult result = RepairCompanyDatabase(folder);
        QApplication::beep();
        return result;
    };
    RepairWithReport(folder, repair, show, TranslateMain);
}

// Returns false on every path, so doLogin can return its result directly. The file check picks the
// message: missing, damaged beyond use, to be repaired, or sound, in which case the cause lies
// elsewhere and the caller's text is shown.
bool TfrmLogin::LocalOpenFailed(const QString& fallbackText, bool settingsUnreadable)
{
    Data->SetSessionActive(false);
    // doLogin wrote this file before it connected; removed, the failed company is not remembered
    // for the next start.
    RemoveFileQuietly(PrivateFolder + QStringLiteral("lastlogin.ini"));
    const QString folder = Data->DatabaseDirectory();
    QString detail;
    const TCompanyFileState state = CheckCompanyFile(folder, &detail);
    // A missing file is an ordinary case for the user to see, so only files that exist but fail
    // the check go into the problem log.
    if (state != TCompanyFileState::Sound && state != TCompanyFileState::Missing)
        AppendProblemLog(PrivateFolder, QStringLiteral("Company file check || ") + folder +
                                            QStringLiteral(" || ") + detail + QStringLiteral(" || ") +
                                            DateTimeToStr(Now()));
    switch (state) {
    case TCompanyFileState::Missing:
        ShowInMessageWindow(Translate(QStringLiteral("There is no company database in the folder")) +
                            QLatin1Char(' ') + QDir::toNativeSeparators(folder));
        return false;
    case TCompanyFileState::Empty:
    case TCompanyFileState::NotADatabase:
        TModalHub::ShowMessage(DamagedReport(folder, TranslateMain));
        return false;
    case TCompanyFileState::Damaged:
        RepairCurrentCompany();
        return false;
    case TCompanyFileState::Sound:
        break;
    }
    SettingsUnreadable = settingsUnreadable;
    ShowInMessageWindow(fallbackText);
    return false;
}

// Remembers the company, connects, tests the settings table, takes over the company's name, and
// then runs the full open. A failure at a step ends with the session closed and false; on success
// the chooser is closed from here.
bool TfrmLogin::doLogin()
{
    TCompanyEntry* entry = CurrentEntry();
    if (!Data || !entry)
        return false;
    if (SplashWasVisible && frmSplash)
        frmSplash->SplashMessage(1);

    // Remembered for the next start.
    const QString section = UserName().isEmpty() ? QStringLiteral("Unknown") : UserName();
    try {
        TIniFile ini(PrivateFolder + QStringLiteral("lastlogin.ini"));
        const QStringList values = {
            QStringLiteral("default"), entry->Andmebaas, entry->Protokoll, entry->Server, entry->IP,
            entry->ConnectionType,     entry->Port};
        // The keys count from 1: "1" holds "default", "2" the database folder and "7" the port. A
        // reader depends on this order, so new values belong at the end.
        for (int i = 0; i < values.size(); ++i)
            ini.WriteString(section, QString::number(i + 1), values[i]);
    } catch (const Exception& e) {
        qWarning().noquote() << e.Message();
    }

    // The old connection has to end before the directory changes below it.
    Data->SetSessionActive(false);
    Data->SetDatabaseDirectory(EntryFolder(*entry));
    TSessionSettings& session = Data->Session;
    // Fills the session from the entry; the result is kept and reported further down, once the
    // failure handler exists.
    const bool portValid = SessionOfEntry(*entry, session);
    // Folders made before companies got their modes, or copied in by hand, are closed to others.
    if (!session.Remote)
        TightenCompanyFolderModes(Data->DatabaseDirectory());

    // Undoes what was done so far: the remembered company and the session. It returns false so
    // that it can stand in a return statement.
    const auto connectFailed = [this](const QString& text) {
        ShowInMessageWindow(text);
        RemoveFileQuietly(PrivateFolder + QStringLiteral("lastlogin.ini"));
        Data->SetSessionActive(false);
        return false;
    };
    const QString networkText =
        Translate(QStringLiteral("Can not connect to the database. Please check network parameters"));
    if (!portValid)
        return connectFailed(networkText);
    // Connecting never creates a database; a company that cannot be connected or read is named by
    // what its file check finds. A server that cannot be reached (or refuses the login) fails within
    // the connection's time-out with the network message; why is in the log, never the password.
    try {
        Data->SetSessionActive(true);
    } catch (const Exception& e) {
        if (!session.Remote)
            return LocalOpenFailed(networkText, false);
        qWarning().noquote() << e.Message();
        return connectFailed(networkText);
    }
    try {
        // The count itself is not used. The query fails when the table is absent or cannot be
        // read, which shows that the database is no usable company.
        Data->database->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS"));
    } catch (const Exception& e) {
        const QString text = Translate(QStringLiteral("Can not connect to the database"));
        if (!session.Remote)
            return LocalOpenFailed(text, true);
        // A database of the server that is no company.
        qWarning().noquote() << e.Message();
        SettingsUnreadable = true;
        return connectFailed(text);
    }
    // The list shows the name the company has in its own settings.
    try {
        const auto rows = Data->database->ExecuteRows(
            QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'company-name'"));
        if (!rows.empty()) {
            // The name goes into mem, so WriteList sees a difference only if it is a new one.
            SetCompanyEntryValue(*entry, 0, rows.front().value(0).toString());
            WriteList();
            // WriteList may have replaced mem, and the old pointer with it. The new one can be
            // null if the entry is gone from the file, hence the test before it is used below.
            entry = CurrentEntry();
        }
    } catch (const Exception& e) {
        // The list keeps the name it had; the open below reports a database it cannot read.
        qWarning().noquote() << "Reading the company name for the list failed:" << e.Message();
    }

    // Reset before the open, so a value left by an earlier company is not taken for this one.
    Data->lblRemoteUpgradeException = QStringLiteral("False");
    try {
        Data->OpenDatabase();
    } catch (const Exception& e) {
        HandleOpenError(e);
        // Whatever the open step left connected, the user login must not run on it.
        Data->SetSessionActive(false);
        return false;
    }

    if (frmMain && entry) {
        frmMain->CurrentCompanyName = entry->FirmaNimi;
        for (const TCommandVisibility& visibility : CountryCompanyCommands(CountryCode(), entry->FirmaNimi))
            if (TRibbonCommand* command = frmMain->Command(QLatin1String(visibility.Command)))
                command->SetVisible(visibility.Visible);
    }
    // Must come before Close, which FormCloseQuery refuses otherwise. Closing also runs FormClose,
    // which enables the ribbon and writes the list.
    MayClose = true;
    Close();
    if (frmMain) {
        frmMain->UpdateContactPanel(QStringLiteral("UpdateAllFromSettings"));
        frmMain->BringToFront();
    }
    return true;
}

void TfrmLogin::btnNewClick()
{
    if (BackupRunning() || !frmAddEdit)
        return;
    // The session ends here, so Cancel would lead back to a closed company.
    btnNewCancel->setEnabled(false);
    if (Data)
        Data->SetSessionActive(false);
    // Changes still held here (shortened folder paths) reach the file that the add extends.
    WriteList();
    frmAddEdit->ProgramFolder = ProgramFolder;
    frmAddEdit->PrivateFolder = PrivateFolder;
    frmAddEdit->ShowModal();
    AddEditAccepted = frmAddEdit->Accepted;
    RemoveLoneBlankEntry();
    UpdateCommands();
    if (!AddEditAccepted) {
        // After an add at the start the chooser is still hidden by WMAddCompany and has to be
        // brought back.
        if (!Visible())
            Show();
        return;
    }
    // A new company was made and listed by the editor; an existing folder is listed here, without a
    // name until its database gives one at the open.
    const bool newCompany = frmAddEdit->IsNewMode;
    const QString folderName = frmAddEdit->FolderName;
    {
        // The inner block ends the hourglass before the open below, which may show messages of its
        // own.
        THourglass hourglass;
        if (!newCompany) {
            try {
                ListExistingCompany(PrivateFolder, CountryCode(), frmAddEdit->edtName->text(), folderName);
            } catch (const ECompanyRefused& e) {
                // A refusal carries a text meant for translation; other exceptions are shown as
                // they come.
                ShowInMessageWindow(Translate(e.Message()));
            } catch (const Exception& e) {
                ShowInMessageWindow(e.Message());
            }
        }
        // The file was extended outside this list, so it is read again before the new entry is
        // looked up by its folder.
        ReadList();
        for (int i = 0; i < mem.size(); ++i)
            if (mem[i].Andmebaas == folderName)
                SetCurrent(i);
    }
    UpdateCommands();
    // A new company is opened at once, while an existing folder is only listed and selected for
    // the user to open.
    if (newCompany)
        btnLoginClick();
    else if (!Visible())
        Show();
}

void TfrmLogin::WMAddCompany()
{
    // The chooser stays on top of other windows, so it gives way before the editor opens.
    Hide();
    btnNewClick();
}

// The connection of the current entry: its server, address, port and database in the list, and for
// a server the account, kept as the installation's setting for that server (a password left empty
// keeps the one stored). The list is written at once.
void TfrmLogin::btnEditClick()
{
    TCompanyEntry* entry = CurrentEntry();
    if (BackupRunning() || !entry)
        return;
    TfrmCompanyDetail detail(this);
    detail.edtServer->setText(entry->Server);
    detail.edtIP->setText(entry->IP);
    detail.edtPort->setText(entry->Port);
    detail.edtDatabase->setText(entry->Andmebaas);
    TSessionSettings session;
    // The result is not needed here: the session only tells whether the entry is on a server, and
    // under which address its account is stored.
    SessionOfEntry(*entry, session);
    if (session.Remote)
        detail.edtUser->setText(
            ReadServerAccount(PrivateFolder, session.RemoteAddress, session.RemotePort).User);
    detail.ShowModal();
    if (!detail.Accepted)
        return;
    entry->Server = detail.edtServer->text().trimmed();
    entry->IP = detail.edtIP->text().trimmed();
    entry->Port = detail.edtPort->text().trimmed();
    entry->Andmebaas = detail.edtDatabase->text().trimmed();
    WriteList();
    // Fetched again after the write. The session is then worked out anew, because an edited
    // address or port decides where the account is stored.
    entry = CurrentEntry();
    if (!entry || !SessionOfEntry(*entry, session) || !session.Remote)
        return;
    // Starts from the account already stored for the new address, which is what lets an empty
    // password field keep the old password.
    TServerAccount account = ReadServerAccount(PrivateFolder, session.RemoteAddress, session.RemotePort);
    account.User = detail.edtUser->text().trimmed();
    if (!detail.edtPassword->text().isEmpty())
        account.Password = detail.edtPassword->text();
    try {
        WriteServerAccount(PrivateFolder, session.RemoteAddress, session.RemotePort, account);
    } catch (const Exception& e) {
        TModalHub::ShowMessage(e.Message());
    }
}

void TfrmLogin::btnDeleteClick()
{
    if (BackupRunning() || !CurrentEntry())
        return;
    // "Delete" is the first button and so gives mrOk. Only the entry leaves the list; the database
    // files are not touched.
    if (ShowDialog(Translate(QStringLiteral("Confirmation...")),
                   Translate(QStringLiteral("Are you sure you want to remove database conenction?")), 0,
                   {Translate(QStringLiteral("Delete")), Translate(QStringLiteral("Cancel"))}) != mrOk)
        return;
    mem.removeAt(Current);
    Current = mem.isEmpty() ? -1 : 0;
    WriteList();
    UpdateCommands();
}

void TfrmLogin::btnNewCancelClick()
{
    if (!BackupRunning() && btnNewCancel->isEnabled())
        btnCancelClick();
}

void TfrmLogin::btnCancelClick()
{
    SetMainEnabled(true);
    // Tells FormClose not to save the placement.
    FClosedByCancel = true;
    MayClose = true;
    Close();
}

void TfrmLogin::btnExitProgramClick()
{
    if (BackupRunning())
        return;
    if (Data)
        Data->SetSessionActive(false);
    const QString local = frmMain ? frmMain->LocalFolder : QString();
    if (!local.isEmpty()) {
        // Opening for writing is enough to create the marker; its existence is the message, and it
        // stays empty.
        QFile marker(local + QStringLiteral("dontDoDatabaseLogin.txt"));
        (void)marker.open(QIODevice::WriteOnly);
    }
    MayClose = true;
    Close();
    TerminateApplication();
    if (frmMain)
        frmMain->Close();
}

void TfrmLogin::Action1Execute()
{
    ShowHelpTopic(QStringLiteral("21"));
}

void TfrmLogin::actRunExecute()
{
    const QString server = ProgramBesidePath(QStringLiteral("dbsrvr.exe"));
    if (QFileInfo::exists(server)) {
        try {
            StartProcess(server, {});
        } catch (const Exception& e) {
            ShowInMessageWindow(e.Message());
        }
    }
}

void TfrmLogin::actDoBackupExecute()
{
    TCompanyEntry* entry = CurrentEntry();
    if (!entry || BackupRunning())
        return;
    btnNewCancel->setEnabled(false);
    // The database is closed before its files are copied.
    if (Data)
        Data->SetSessionActive(false);
    // An empty server name counts as this computer, as does "localhost" in upper or lower case.
    if (!entry->Server.isEmpty() &&
        entry->Server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        ShowInMessageWindow(Translate(QStringLiteral(
            "As the database is not located on your local computer, the program can not make the backup")));
        return;
    }
    if (ShowDialog(
            Translate(QStringLiteral("Confirmation...")),
            Translate(QStringLiteral("Are you sure you want to make an emergency backup to your computer "
                                     "desktop from the database located in")) +
                QLatin1Char(' ') + entry->Andmebaas,
            0, {Translate(QStringLiteral("OK")), Translate(QStringLiteral("Cancel"))}) != mrOk)
        return;
    // Always below the private folder, as a full path in the list may name another computer's drive.
    const QString source = PrivateFolder + QStringLiteral("data/") + entry->Andmebaas;
    if (!QFileInfo(source).isDir()) {
        ShowInMessageWindow(Translate(QStringLiteral("Folder")) + QLatin1Char(' ') + entry->Andmebaas +
                            QLatin1Char(' ') + Translate(QStringLiteral("does not exists")));
        return;
    }
    const QStringList files = EmergencyBackupFiles(source);
    // At least 1, because a progress bar with the range 0 to 0 shows a busy animation instead of
    // progress.
    Backup->setRange(0, qMax(1, int(files.size())));
    Backup->setValue(0);
    // Has to be visible before the copying starts: the callback handles user input, and the
    // visible panel is what makes the other commands refuse.
    backup->setVisible(true);
    try {
        const QString desktop = DesktopFolder();
        if (desktop.isEmpty())
            throw EInOutError(QStringLiteral("The desktop folder cannot be determined"));
        QDir().mkpath(desktop);
        const QString archive = IncludeTrailingPathDelimiter(desktop) +
                                EmergencyBackupFileName(entry->FirmaNimi, Now(), FormatSettings());
        MakeEmergencyBackup(source, PrivateFolder, archive, [this](int index) {
            ProcessMessages();
            Backup->setValue(index);
        });
    } catch (const Exception& e) {
        qWarning().noquote() << "Emergency backup:" << e.Message();
        // Hidden before the message, so the window no longer counts as busy while the user reads
        // it.
        backup->setVisible(false);
        ShowInMessageWindow(
            Translate(QStringLiteral("Backup failed. Please restart your computer and try again")));
    }
    backup->setVisible(false);
}

void TfrmLogin::doexplorereExecute()
{
    try {
        OpenWithDesktop(PrivateFolder, {QStringLiteral("file")});
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

// A function-local object behind a reference: the program assigns its builder through it, and
// until then doShowErrorsExecute finds it empty and does nothing.
std::function<QString(const QString& settingsFolder)>& ProblemReportBuilder()
{
    static std::function<QString(const QString&)> builder;
    return builder;
}

void TfrmLogin::doShowErrorsExecute()
{
    const auto& build = ProblemReportBuilder();
    if (!build)
        return;
    const QString text = build(PrivateFolder);
    if (text.isEmpty())
        return;
    const QString path = PrivateFolder + QStringLiteral("ZolbekProblems.txt");
    // QSaveFile puts the new text in place at commit, so a write that fails halfway leaves an
    // earlier report whole.
    QSaveFile report(path);
    if (!report.open(QIODevice::WriteOnly) || report.write(text.toUtf8()) < 0 || !report.commit())
        return;
    try {
        OpenWithDesktop(path, {QStringLiteral("file")});
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

void TfrmLogin::Action2Execute()
{
    THourglass hourglass;
    // Stays off after the repair until a company is opened, as btnLoginClick enables it again.
    btnNewCancel->setEnabled(false);
    if (!frmMain)
        return;
    const TRepairResult result = frmMain->RebuildTables();
    QApplication::beep();
    // Only a repair that did not succeed is told; a beep says that it did.
    if (!result.Repaired)
        TModalHub::ShowMessage(
            RepairReport(result, Data ? Data->DatabaseDirectory() : QString(), TranslateMain));
}

TfrmLogin* MakeCompanyChooser()
{
    // Made without an owner, so freeing it is up to the caller; the constructor has also set
    // frmLogin.
    return new TfrmLogin();
}
