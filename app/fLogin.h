#pragma once
// TfrmLogin, the company chooser: keeps the installation's list of companies, adds and removes
// entries, opens a company (then hands over to the user login) and offers the hidden maintenance
// shortcuts (emergency backup to the desktop, private folder, problem report, table repair).

#include "platform/ui/uWindowLayer.h"
#include "app/uCompanyList.h"
#include "platform/ui/uForm.h"

#include <functional>

class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

class TfrmLogin : public TForm {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* owner = nullptr);
    ~TfrmLogin() override;

    // The company list, in file order; Current indexes it (-1: none).
    QList<TCompanyEntry> mem;
    int Current = -1;
    TCompanyEntry* CurrentEntry();
    void SetCurrent(int index);

    QTableWidget* grdLogin;
    QPushButton* btnNewLogin;
    QPushButton* btnNewCancel;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnExitProgram;
    QPushButton* btnHelp;
    QWidget* backup;
    QProgressBar* Backup;

    // The installation's folders (each ending in "/"); the main window's unless set.
    QString ProgramFolder;
    QString PrivateFolder;
    // The country whose Windows code page a list made on Windows is read in.
    QString CountryCode() const;

    bool OpenedForChange = false;
    bool MayClose = false;
    bool ShortenPathsPending = true;
    bool AddOnShow = false;
    bool SplashWasVisible = false;
    bool AddEditAccepted = false;
    // The result of the last open: the settings table could not be read.
    bool SettingsUnreadable = false;
    // The list file could not be read at the last reading: it is never written over.
    bool ListUnreadable = false;

    QString ListPath() const;
    // Makes the default list when there is none; answers whether a list existed.
    bool EnsureCompanyList();
    void ReadList();
    // Writes the list when it differs from what the file held (never over an unreadable file); a
    // failure is only logged (the list in memory stays).
    void WriteList();
    void ShortenFolderPaths();
    // The company folder of an entry: a full path as it stands, else below "data/".
    QString EntryFolder(const TCompanyEntry& entry) const;
    // "Open", "Edit" and "Delete" follow whether the list holds entries.
    void UpdateCommands();
    // Drops the only entry when its server is empty (an entry left half made).
    void RemoveLoneBlankEntry();

    void btnNewLoginClick();
    // The open sequence.
    void btnLoginClick();
    // Opens the current entry; true when the company is open.
    bool doLogin();
    void btnNewClick();
    void WMAddCompany();
    void btnEditClick();
    void btnDeleteClick();
    void btnNewCancelClick();
    void btnCancelClick();
    void btnExitProgramClick();
    void Action1Execute();
    void actRunExecute();
    void actDoBackupExecute();
    void doexplorereExecute();
    void doShowErrorsExecute();
    void Action2Execute();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void FillGrid();
    void SetMainEnabled(bool enabled);
    void HandleOpenError(const class Exception& e);
    // A local company that cannot be connected or read: named by what its file check finds
    // (missing, damaged beyond repair, or repairable); fallbackText when the file is sound.
    bool LocalOpenFailed(const QString& fallbackText, bool settingsUnreadable);
    // The repair of the current company, told in plain message boxes.
    void RepairCurrentCompany();
    bool BackupRunning() const;
    QString Translate(const QString& text) const;
    bool FClosedByCancel = false;
    // What the list file held at the last reading or writing.
    QList<TCompanyEntry> FStoredList;
};

extern TfrmLogin* frmLogin;

// The problem report that "show errors" writes to "ZolbekProblems.txt": the crash reporter's entries
// and the problem log of the settings folder as one text, empty when neither holds anything. The
// maintenance part of the program sets it; unset, the command writes nothing.
std::function<QString(const QString& settingsFolder)>& ProblemReportBuilder();

// Creates the chooser at start and gives the main window's "Company Management" command to it.
TfrmLogin* MakeCompanyChooser();
