#pragma once
// TfrmArchive, "Archive": defines an archive of one month and one currency, saves it (the move into
// the archive, maintenance/uArchiveMove.h), browses the saved archives (the register's rows, shared
// with the list window TfrmArchiveOpen) and deletes one (the move back). View mode shows the current
// register row read only; New is the only way into edit mode. The test mode (shown with
// "development.txt") moves the month inside a transaction of the window's own, shows the figures
// before and after, and rolls it back when the mode is left or the window closes.

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDataSource;
class TDatabase;
class TDBGrid;
class TExclusiveLock;
class TQuery;
class TTransaction;
class TfrmArchiveOpen;
struct TArchiveRunHooks;

class TfrmArchive : public TForm {
    Q_OBJECT
public:
    explicit TfrmArchive(QWidget* owner = nullptr);
    ~TfrmArchive() override;

    QLineEdit* edtDate;
    QLineEdit* edtDate2;
    QComboBox* cmbCurrency;
    QLineEdit* edtComment;
    QCheckBox* chkInvoices;
    QCheckBox* chkBank;
    QCheckBox* chkCash;
    QCheckBox* chkBills;
    QCheckBox* chkGL;
    QPlainTextEdit* edtMemo;
    QPushButton* btnNew;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnDelete;
    QPushButton* btnOpen;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnBatch;
    QPushButton* btnHelp;
    QPushButton* Button1; // "Advanced test mode"
    QPushButton* Button2; // "Export To Excel"
    QWidget* grpProgress;
    QLabel* lblProgress;
    QProgressBar* barProgress;
    QLabel* justadded;
    TDBGrid* gridBefore;
    TDBGrid* gridAfter;
    // The register, newest start first; the list window's grid shows the same rows.
    TQuery* tblArchives;
    TDataSource* srcArchives;
    TfrmArchiveOpen* ArchiveList = nullptr;

    bool EditMode() const { return FEditMode; }
    bool InvalidDate() const { return FInvalidDate; }
    bool ClosePermission() const { return FClosePermission; }
    bool TestMode() const { return FTestMode; }
    bool TestTransactionOpen() const { return FTestUnit != nullptr; }

    void btnNewClick();
    void btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnBatchClick();
    void Action2Execute();
    void Button1Click();
    void Button2Click();
    // The period start read from its editor: an unreadable one becomes today and sets the invalid
    // flag; the end follows as the last day of the start's month.
    void edtDatePropertiesValidate();
    // A period end that does not read as a date is refused, naming the field, and stays to be mended;
    // false then. An empty end is left for Save to propose.
    bool edtDate2PropertiesValidate();

    // The register read again, the row of the archive (AutoInc) current when given.
    void RefreshRegister(int archiveId = 0);
    void ViewMode();
    void ApplyNavigation();
    // The today the window works with (a test fixes it).
    TDateTime Today() const;
    void SetToday(TDateTime today) { FToday = today; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormCloseQuery(bool& canClose) override;
    // Ctrl+S saves as the Save button does, Ctrl+N starts a new archive as New does, each only while
    // its button is enabled.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void EditModeOn();
    void ShowCurrent();
    int CurrentArchive() const;
    // While an entry is edited: "Would you like to save changes?" with Save, Don't Save and Cancel;
    // false when the entry stays (Cancel, a refused save), so the caller stops.
    bool AskToSave(bool closing);
    void Progress(const QString& caption, int position, int maximum);
    TArchiveRunHooks RunHooks();
    void EndTestRun();
    void SetTestMode(bool on);
    void ShowFigures(const struct TArchiveRunResult& result);
    QString T(const char* text) const;
    QString BackupFolder() const;
    TDatabase& Db() const;

    bool FEditMode = false;
    bool FInvalidDate = false;
    // The start's text when it last set the end: Save reads a start typed since then again.
    QString FValidatedStart;
    bool FClosePermission = true;
    bool FTestMode = false;
    bool FBusy = false;
    TDateTime FToday = 0;
    std::unique_ptr<TTransaction> FTestUnit;
    bool FTestHeld = false;
    std::unique_ptr<TQuery> FBeforeQuery, FAfterQuery;
    TDataSource* FBeforeSource;
    TDataSource* FAfterSource;
};

extern TfrmArchive* frmArchive;
