#pragma once
// TfrmSendEmail ("Sending Invoice to e-mail"): one invoice sent by e-mail over SMTP. The first
// attempt goes through the remembered server (mode 10); with none remembered, or when that server
// fails in a way that points to the server, the servers of the list are probed on the bulk mailing's
// scan thread and the mail goes through the one found (mode 11). Every step goes to the log that the
// result window unfolds; a sent mail stamps the invoice's sent date. Waits are timers.

#include "documents/sales/fInvoice.h"
#include "documents/sales/uInvoiceMailing.h"
#include "platform/ui/uForm.h"

#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TfrmEmailInfo;
class TServerScanThread;

class TfrmSendEmail : public TForm {
    Q_OBJECT
public:
    explicit TfrmSendEmail(QWidget* owner = nullptr);
    ~TfrmSendEmail() override;

    // Set by the opener before the window is shown.
    int InvoiceId = 0;
    QString CompanyName, SenderAddress;
    QByteArray Pdf;
    QString AttachmentName;
    TDateTime InvoiceDate = 0, SentDate = 0;
    // Files; the defaults are set at creation, tests put their own.
    QString ServerListPath;  // private folder + SMTPCustom.json
    QString SettingsIniPath; // zolbek.ini of the private folder (the remembered server)
    QString CompanyFolder;   // emailfooter.rtf
    QString PrivateFolder;   // the key of stored passwords
    QString Version;
    int ScanStartWaitMs = 100;
    int ScanEndWaitMs = 2000;
    int ConnectTimeoutMs = 30000, ReadTimeoutMs = 60000;
    // After a sent mail (the invoice window refreshes its mark); the settings window on its e-mail page,
    // answering whether the user saved there.
    std::function<void()> AfterSent;
    std::function<bool()> OpenSettings;

    QLineEdit* edtFrom;
    QLineEdit* edtTo;
    QLineEdit* edtCC;
    QLineEdit* edtSubject;
    QPlainTextEdit* edtEmailBody;
    QListWidget* AttachmentsListView;
    QLabel* lblLastSentDateTime;
    QPushButton* btnSend;
    QPushButton* btnCancel;
    QPushButton* btnAddAttachment;
    QPushButton* btnRemoveAttachment;
    QPushButton* btnEmailSettings;
    TfrmEmailInfo* EmailInfo;

    std::vector<TSmtpServerRow> Servers;
    int RememberedServer = 0;
    // The last result shown (kind 1..3 and code), for the caller and the tests.
    int ResultKind = 0, ResultCode = 0;

    // Fills the window from the invoice window's draft.
    void LoadDraft(const TfrmInvoice::TInvoiceEmailDraft& draft);
    void LoadServers();
    void btnSendClick();
    void SendMail(int mode);
    void StartServerScan(int mode, int excludedId);
    void WMScanFinished(int foundId, int mode);
    void ShowResult(int kind, int code);
    void AddLogLine(const QString& text);
    void btnAddAttachmentClick();
    void btnRemoveAttachmentClick();
    void AttachmentsListViewSelectItem();
    void btnEmailSettingsClick();
    void btnCancelClick();
    // The running scan of this window kind (at most one in the program, with the bulk mailing's).
    static TServerScanThread* ScanThread();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    QString T(const QString& text) const;
    void LoadFooter();
};

// Opens the send-mail window for the invoice window's draft (the invoice window's SendEmailCommand).
void ShowSendEmailWindow(TfrmInvoice& invoice, TfrmInvoice::TInvoiceEmailDraft& draft);
