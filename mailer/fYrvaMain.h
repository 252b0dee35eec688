#pragma once
// The mailer's window: a progress label and bar, the button that aborts and then closes, a link
// that shows or hides the list of recipients, and the list itself. It opens the company named by
// the first argument, reads the job, and runs the sending thread (uYrvaThread.h) on a connection of
// its own. Zolbek finds it by its class name and asks it to come to the front (0x802E), to stop
// (0x802F) or whether it sends (0x8030: 1 while a run is held, else 2); when at least one invoice
// was marked sent it tells the window of the second argument (0x8031).

#include "mailer/uYrvaCompany.h"
#include "mailer/uYrvaJob.h"
#include "mailer/uYrvaSend.h"
#include "platform/os/uMutex.h"
#include "platform/ui/uForm.h"

#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TMessageEndpoint;
class TSendEmailThread;

inline const char* const YrvaWindowClass = "TVrenkZolbekYRVAMainForm";
constexpr unsigned YrvaFrontMessage = 0x802E;
constexpr unsigned YrvaStopMessage = 0x802F;
constexpr unsigned YrvaQueryMessage = 0x8030;
constexpr unsigned YrvaSentMessage = 0x8031;

// One row of the in-memory status table behind the list.
struct TYrvaStatusRow {
    int YrvaId = 0;
    QString Name; // as the queue row holds it
    QString Email;
    int Status = ysPending;
};

struct TYrvaStart {
    QStringList Arguments; // the command line's arguments, without the program
    QString ProgramFolder; // where "yrva.ini" and "sets.ini" lie
    QString PrivateFolder; // empty: as the installation says (InstallationPrivateFolderOf)
    // For the tests: the SMTP time-outs and certificate store (empty: the installation's "CaFile"), the
    // pause slices and the crash seam.
    TYrvaSendSettings Send;
    TYrvaSendHooks Hooks;
    bool Unattended = false; // the final message is not waited for and the window closes after it
};

class TVrenkZolbekYRVAMainForm : public TForm {
    Q_OBJECT
public:
    explicit TVrenkZolbekYRVAMainForm(TYrvaStart start, QWidget* owner = nullptr);
    ~TVrenkZolbekYRVAMainForm() override;

    // Handlers.
    void StopClick();
    void CloseClick();
    void lblShowInfoClick();
    // A message from another program (or the thread's end, 0x042C).
    qintptr HandleMessage(unsigned msg, qintptr wParam, qintptr lParam);

    // State for Zolbek and the tests.
    bool Sending() const { return FThread != nullptr; }
    int EndCode() const { return FEndCode; }
    bool StopRequested() const { return FStopRequested; }
    bool SentFlag() const { return FSent; }
    const std::vector<TYrvaStatusRow>& StatusRows() const { return FStatus; }
    QString ProgressText() const;
    QString ButtonCaption() const;
    QString StatusCellText(int row) const;
    bool DetailsShown() const { return FDetails; }
    int Delay() const { return FDelay; }
    // Waits for a run's thread to end, at most timeoutMs; true when none runs any more.
    bool WaitForThread(int timeoutMs);

    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnAbort = nullptr;
    QLabel* lblShowInfo = nullptr;
    QTableWidget* cxGrid = nullptr;

signals:
    // The window has closed: the program ends (after a stopped run's thread).
    void Closed();

protected:
    void FormCreate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    void StartMailing();
    void ApplyTexts();
    void ShowDetails();
    void ShowProgress(const TYrvaProgress& progress);
    void ThreadEnded(int code);
    void BringForward();
    void FillList();
    void PostClose();
    QString Count() const;

    TYrvaStart FStart;
    TYrvaTexts FTexts;
    TYrvaCompany FCompany;
    std::unique_ptr<TNamedMutex> FMutex;
    std::unique_ptr<TMessageEndpoint> FEndpoint;
    TYrvaConnection FConnection; // holds the company while the window is open
    TSendEmailThread* FThread = nullptr;
    std::vector<TYrvaStatusRow> FStatus;
    QString FProgressText;
    int FProcessed = 0;
    int FTotal = 0;
    int FDelay = DefaultDelay;
    int FEndCode = -1;
    bool FStopRequested = false;
    bool FSent = false;
    bool FDetails = true;
    bool FClosing = false;
};
