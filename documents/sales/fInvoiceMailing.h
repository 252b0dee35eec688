#pragma once
// TfrmInvoiceMailing: the invoices of a period, ticked by the user, printed one after the other or
// written into the mailer's queue with the mailer started. Before queuing an SMTP server must be
// selected; when none is, the servers are probed in the background (TServerScanThread) and the first
// one that takes the probe recipient is chosen.

#include "documents/sales/uInvoiceMailing.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class TfrmEmailInfo;
class TfrmInvoice;
class TfrmProgress;

// Probes the servers on its own thread with copies of what it was given; each probe line and the end
// come back to the window by queued calls (the window may be gone by then).
class TServerScanThread : public QThread {
    Q_OBJECT
public:
    struct TScanThreadParams {
        QString Recipient, Sender;
        std::vector<TSmtpServerRow> Servers;
        int ConnectTimeoutMs = 15000;
        int ReadTimeoutMs = 20000;
    };
    explicit TServerScanThread(TScanThreadParams params);
    ~TServerScanThread() override;
    int FoundServer() const { return FFound; }
    // Whether a scan of any window still exists: the program probes the servers once at a time.
    static bool AnyRunning();

signals:
    void ReportProbe(const QString& line);
    void ScanDone(int autoId);

protected:
    void run() override;

private:
    TScanThreadParams FParams;
    int FFound = -1;
};

class TfrmInvoiceMailing : public TForm {
    Q_OBJECT
public:
    explicit TfrmInvoiceMailing(QWidget* owner = nullptr);
    ~TfrmInvoiceMailing() override;

    // Set by the opener before the window is shown.
    int Mode = 0; // 0 print, 1 e-mail
    TDateTime FromDate = 0, ToDate = 0;
    bool ContractsOnly = false;
    QPointer<QWidget> Opener; // closed with this window after queuing

    QTableWidget* grdPreview;
    QLabel* lblSelected; // the number of ticked rows
    QLabel* lblTotal;    // their total
    QPushButton* btnOK;
    QPushButton* btnCancel;
    std::vector<TInvoiceMailingRow> Rows;

    // Files and programs; the defaults are set at creation, tests put their own.
    QString ServerListPath;  // private folder + SMTPCustom.json
    QString ServerIniPath;   // program folder + SMTPServers.ini
    QString SettingsIniPath; // zolbek.ini of the private folder (the remembered server)
    QString MailerProgram;   // yrva beside the program
    int ScanConnectTimeoutMs = 15000;
    int ScanReadTimeoutMs = 20000;
    // The invoice window that makes the PDFs and printouts; unset: the program's invoice window.
    QPointer<TfrmInvoice> InvoiceWindow;
    std::vector<TSmtpServerRow> Servers;
    int SelectedServer = 0;
    TfrmProgress* Progress = nullptr;
    TfrmEmailInfo* EmailInfo = nullptr;
    // Called after each invoice was handled (its ordinal from 1), while the progress window shows.
    std::function<void(int ordinal)> AfterInvoice;
    // Whether the last job started the mailer (for the caller).
    bool MailerStarted = false;

    void RefreshList();
    void btnOKClick();
    void btnCancelClick();
    void PrintInvoices();
    void QueueInvoices();
    void ImportServerList();
    void StartServerScan();
    // The company as the mailer's first argument: its folder, or its server entry.
    QString MailerCompanyArgument() const;
    void WMScanFinished(int autoId);
    void ShowScanWait(int state);
    void ShowSendResult(int kind);
    int SelectedCount() const;
    // The running scan (at most one in the program).
    static TServerScanThread* ScanThread();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    QString T(const QString& text) const;
    TfrmInvoice* Invoices();
    void UpdateFooter();
    int ReadRemembered() const;
    void WriteRemembered(int autoId) const;
    std::unique_ptr<TfrmInvoice> FOwnInvoice;
};
