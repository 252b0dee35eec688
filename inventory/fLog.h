#pragma once
// TfrmLog, "frmLog": the maintenance window, made at start and shown modally by two commands. Its
// hidden label lblInventoryOrDataCheck decides the mode: "Inventory" re-calculates the stock from a
// date (inventory/uStockRecalc.h) on the company held for this program alone; anything else is the
// data verification, whose run another part of the program sets (DataVerificationRunner). The memo
// is the run's log, printed or previewed as a report.

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class TQuery;
class TppReport;
struct TStockRecalcResult;

struct TDataVerificationTasks {
    bool Customer = false, Vendor = false, Technical = false, AccountMisuse = false, TestUser = false;
};
// Set by the maintenance registration once the verification run exists; empty until then.
std::function<void(const TDataVerificationTasks&)>& DataVerificationRunner();

namespace LogText {
inline const char* const Inventory = "Inventory";
inline const char* const InventoryCaption = "Inventory re-calculation";
inline const char* const DataCaption = "Data Verification";
inline const char* const NoTask = "Please select at least one task to perform";
inline const char* const VerificationQuestion =
    "Data verification is necessary only in rare situations (with corrupted databases and with permanent "
    "conflicts on data representation). It is very time consuming process. Do you want to proceed?";
inline const char* const OtherUsersWarning =
    "Attention! Before you continue, please make sure other users are not using this database";
inline const char* const VerificationMissing = "The data verification is not available";
inline const char* const AbortQuestion = "Are you sure you want to cancel this process?";
inline const char* const DatabaseOk = "Database is OK";
} // namespace LogText

class TfrmLog : public TForm {
    Q_OBJECT
public:
    explicit TfrmLog(QWidget* owner = nullptr);
    ~TfrmLog() override;

    QLabel* lblInventoryOrDataCheck;
    QPushButton* btnStart;
    QPushButton* btnExit;
    QPushButton* btnPrint;
    QPushButton* btnPreview;
    QPushButton* btnLabu;
    QPushButton* btnInvAruanne;
    QPushButton* btnHelp;
    // The floating "Progress" bar: its caption, the progress item and Abort.
    QWidget* barProgress;
    QLabel* lblProgressBar;
    QLabel* lblProgress;
    QProgressBar* progress;
    QPushButton* btnAbort;
    QWidget* Panel1;
    QLabel* Label1;
    QCheckBox* chkCustomer;
    QCheckBox* chkVendor;
    QCheckBox* chkTechnical;
    QCheckBox* chkAccountMisuse;
    QCheckBox* chkTestUser;
    QLabel* cxLabel1;
    QLineEdit* edtDate;
    QPlainTextEdit* mem;
    QPlainTextEdit* memID;

    bool InventoryMode() const;
    // The abort request of a running re-calculation.
    bool AbortRequested = false;
    // The date of the document being replayed (the start date before).
    TDateTime CurrentDocumentDate = 0;
    // Whether a re-calculation runs now.
    bool Running() const { return FRunning; }
    // The report of the last Print or Preview.
    TppReport* Report() const { return FReport.get(); }

    void btnStartClick();
    void btnAbortClick();
    void btnExitClick();
    void btnPrintClick();
    void btnPreviewClick();
    void Button1Click();
    void btnLabuClick();
    void btnInvAruanneClick();
    void actCancelExecute();
    void Action1Execute();
    void edtDatePropertiesValidate();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString T(const QString& text) const;
    void StartDataVerification();
    void StartInventory();
    void SetIdle(bool idle);
    void ShowOutcome(const TStockRecalcResult& result);
    void Output(bool printer);

    bool FRunning = false;
    bool FSettingCloseBox = false;
    std::unique_ptr<TppReport> FReport;
    std::unique_ptr<TQuery> FLogRows;
};

// Makes the long-lived window with the main window (the inventory registration calls it).
void RegisterLogWindow();
