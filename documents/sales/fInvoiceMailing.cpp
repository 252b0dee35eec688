/*
 * Prints the ticked invoices of a period one by one, or stores them as PDF mails in a queue in the
 * company database and starts the separate mailer program. Rows is the shared state: RefreshList
 * fills it, the tick boxes change it, and both the footer and the two jobs read it. An e-mail job
 * needs a server first; btnOKClick takes the remembered one if it is still listed, otherwise a
 * background scan runs and WMScanFinished continues with QueueInvoices. Both jobs steer an invoice
 * window through the rows and afterwards put it back on the invoice it had before. One scan
 * pointer and one counter serve the whole process.
 */
#include "documents/sales/fInvoiceMailing.h"

#include "app/fDialog.h"
#include "app/fEmailInfo.h"
#include "app/fMain.h"
#include "app/fProgress.h"
#include "app/fWindowRoutines.h"
#include "app/uCompanyFolder.h"
#include "app/uData.h"
#include "app/uServerLogin.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoicePrint.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uOSError.h"
#include "platform/os/uInstallFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QUrl>
#include <atomic>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString InvoiceMailingSection = QStringLiteral("InvoiceMailing");
// Becomes null by itself when the thread object is deleted, so ScanThread() and the window's
// destructor don't meet a dangling pointer after a scan has ended.
QPointer<TServerScanThread> InvoiceMailingScan;
// Counts thread objects from constructor to destructor, not just the time run() is active. A
// finished scan therefore still counts until its deleteLater has been carried out.
std::atomic<int> InvoiceMailingScansAlive{0};

} // namespace

// ---- The scan thread ----

TServerScanThread::TServerScanThread(TScanThreadParams params) : FParams(std::move(params))
{
    ++InvoiceMailingScansAlive;
}

TServerScanThread::~TServerScanThread()
{
    --InvoiceMailingScansAlive;
}

bool TServerScanThread::AnyRunning()
{
    return InvoiceMailingScansAlive > 0;
}

// Runs on the worker thread and touches only FParams, FFound and signals, never a widget. The
// first callback lets ScanSmtpServers see an interruption request, which is how the window's
// destructor ends a scan early. FFound is set before ScanDone goes out, so a receiver of the
// signal can already read FoundServer().
void TServerScanThread::run()
{
    TSmtpScanSettings settings;
    settings.From = FParams.Sender;
    settings.To = FParams.Recipient;
    settings.ConnectTimeoutMs = FParams.ConnectTimeoutMs;
    settings.ReadTimeoutMs = FParams.ReadTimeoutMs;
    FFound = ScanSmtpServers(
        FParams.Servers, settings, [this] { return isInterruptionRequested(); },
        [this](const QString& line) { emit ReportProbe(line); });
    emit ScanDone(FFound);
}

TServerScanThread* TfrmInvoiceMailing::ScanThread()
{
    return InvoiceMailingScan.data();
}

// ---- The window ----

TfrmInvoiceMailing::TfrmInvoiceMailing(QWidget* owner) : TForm(owner, QStringLiteral("frmInvoiceMailing"))
{
    auto* layout = new QVBoxLayout(this);
    grdPreview = new QTableWidget(0, 8, this);
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setHorizontalHeaderLabels({T(QStringLiteral("Selected")), T(QStringLiteral("Date")),
                                           T(QStringLiteral("Doc No.")), T(QStringLiteral("Customer")),
                                           T(QStringLiteral("E-mail")), T(QStringLiteral("Total")),
                                           T(QStringLiteral("Currency")), T(QStringLiteral("Deadline"))});
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grdPreview);
    auto* footer = new QHBoxLayout;
    lblSelected = new QLabel(this);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    lblTotal = new QLabel(this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    footer->addWidget(lblSelected);
    footer->addStretch();
    footer->addWidget(lblTotal);
    layout->addLayout(footer);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(T(QStringLiteral("Print")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(T(QStringLiteral("Close")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Carries a tick over into Rows, which the footer and both jobs read. Only column 0 holds a
    // tick box, and the row check keeps an item without a matching entry from indexing past the
    // end of Rows.
    connect(grdPreview, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 0 || item->row() >= int(Rows.size()))
            return;
        Rows[size_t(item->row())].Selected = item->checkState() == Qt::Checked;
        UpdateFooter();
    });

    // Without a Data object, or with an empty private folder in it, the folder is derived from the
    // program folder, so the paths below are set in either case.
    const QString privateFolder = Data && !Data->PrivateFolder.isEmpty()
                                      ? Data->PrivateFolder
                                      : InstallationPrivateFolder(ProgramFolder());
    ServerListPath = QDir(privateFolder).filePath(QLatin1String(SmtpServerListFileName));
    ServerIniPath = QDir(ProgramFolder()).filePath(QLatin1String(SmtpServerIniFileName));
    SettingsIniPath = QDir(privateFolder).filePath(QStringLiteral("zolbek.ini"));
    MailerProgram = ProgramBesidePath(QLatin1String(MailerProgramName));
    Progress = new TfrmProgress(this);
    EmailInfo = new TfrmEmailInfo(this);
    EmailInfo->ShowInfoText = T(QStringLiteral("Show information"));
    EmailInfo->HideInfoText = T(QStringLiteral("Hide information"));
    EmailInfo->SetCaption(QString());
    if (Data)
        Data->TranslateForm(this, InvoiceMailingSection);
    // Room for the list's columns (date, number, customer, address, total) at the first showing.
    resize(760, 480);
    CreateForm();
}

TfrmInvoiceMailing::~TfrmInvoiceMailing()
{
    // A scan still running reports to nobody; it ends at its next probe.
    if (InvoiceMailingScan)
        InvoiceMailingScan->requestInterruption();
}

QString TfrmInvoiceMailing::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, InvoiceMailingSection) : text;
}

// Picks the invoice window in a fixed order: the one already set, then the program's own, and last
// a new one that this window owns and shows. InvoiceWindow is a QPointer, so if the chosen window
// is destroyed the next call picks again instead of using a dead pointer.
TfrmInvoice* TfrmInvoiceMailing::Invoices()
{
    if (!InvoiceWindow)
        InvoiceWindow = frmInvoice;
    if (!InvoiceWindow) {
        FOwnInvoice = std::make_unique<TfrmInvoice>();
        FOwnInvoice->Show();
        InvoiceWindow = FOwnInvoice.get();
    }
    return InvoiceWindow;
}

void TfrmInvoiceMailing::FormShow()
{
    RefreshList();
}

void TfrmInvoiceMailing::FormClose(TCloseAction&)
{
    if (Progress)
        Progress->Hide();
}

void TfrmInvoiceMailing::RefreshList()
{
    THourglass hourglass;
    Rows.clear();
    // With either date still 0 or without a database nothing is read; the grid is then emptied and
    // the OK button disabled.
    if (Data && Data->database && FromDate > 0 && ToDate > 0) {
        TInvoiceMailingFilter filter;
        filter.Email = Mode == 1;
        filter.From = FromDate;
        filter.To = ToDate;
        filter.ContractsOnly = ContractsOnly;
        Rows = ReadInvoiceMailingList(*Data->database, filter);
    }
    // Filling the grid would otherwise set off itemChanged and be handled like ticks made by the
    // user, with a footer update each time. Only the widget's signals are held back, so the view
    // still follows its model.
    const QSignalBlocker blocker(grdPreview);
    grdPreview->setRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r) {
        const TInvoiceMailingRow& row = Rows[size_t(r)];
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(row.Selected ? Qt::Checked : Qt::Unchecked);
        grdPreview->setItem(r, 0, tick);
        // Seven texts for columns 1 to 7, in the order of the header labels; column 0 is the tick
        // box. A deadline of 0 means none and gives an empty cell.
        const QStringList texts{DateToStr(row.DocDate),
                                row.BillNr,
                                row.Customer,
                                row.Email,
                                FormatFloat(QStringLiteral(",0.00;-,0.00"), row.TotalSum),
                                row.Currency,
                                row.Deadline > 0 ? DateToStr(row.Deadline) : QString()};
        for (int c = 0; c < texts.size(); ++c)
            grdPreview->setItem(r, c + 1, new QTableWidgetItem(texts[c]));
    }
    // Depends on rows being listed, not on ticks. With nothing ticked the button still works, and
    // PrintInvoices and QueueInvoices return on a count of 0.
    btnOK->setEnabled(!Rows.empty());
    UpdateFooter();
}

int TfrmInvoiceMailing::SelectedCount() const
{
    int count = 0;
    for (const TInvoiceMailingRow& row : Rows)
        count += row.Selected ? 1 : 0;
    return count;
}

void TfrmInvoiceMailing::UpdateFooter()
{
    double total = 0;
    for (const TInvoiceMailingRow& row : Rows)
        total += row.Selected ? row.TotalSum : 0;
    lblSelected->setText(QString::number(SelectedCount()));
    lblTotal->setText(FormatFloat(QStringLiteral(",0.00;-,0.00"), total));
}

void TfrmInvoiceMailing::btnCancelClick()
{
    Close();
}

// Print mode goes straight to the printer. For e-mail the server list is prepared, then the
// remembered server decides: if ID 7 is stored and the list has a server 7, queuing starts at
// once; if 7 is gone from the list, SelectedServer becomes 0 and a scan starts, which leads to
// QueueInvoices later through WMScanFinished.
void TfrmInvoiceMailing::btnOKClick()
{
    if (Mode == 0) {
        PrintInvoices();
        return;
    }
    if (!QFileInfo::exists(ServerListPath) && !QFileInfo::exists(ServerIniPath)) {
        ShowInMessageWindow(T(QLatin1String(InvoiceMailingText::NoServerFile)));
        return;
    }
    // The ini file is only a source for building the list; once the list exists it is used as it
    // is and the ini is not read here again.
    if (!QFileInfo::exists(ServerListPath))
        ImportServerList();
    // Emptied first so that a list that can't be read doesn't leave the servers of an earlier
    // click in place.
    Servers.clear();
    if (QFileInfo::exists(ServerListPath)) {
        try {
            Servers = ReadSmtpServerList(ServerListPath);
        } catch (const Exception& e) {
            LogProblem(e); // an unreadable list counts as empty: the scan finds nothing and says so
        }
    }
    SelectedServer = ReadRemembered();
    if (!FindSmtpServer(Servers, SelectedServer))
        SelectedServer = 0;
    EmailInfo->memLog->clear();
    if (SelectedServer != 0)
        QueueInvoices();
    else
        StartServerScan();
}

// Gives 0, meaning no server, for a missing file, a missing entry and a text that isn't a whole
// number: "12" gives 12, "abc" gives 0.
int TfrmInvoiceMailing::ReadRemembered() const
{
    if (!QFileInfo::exists(SettingsIniPath))
        return 0;
    bool ok = false;
    const int id = TIniFile(SettingsIniPath)
                       .ReadString(QStringLiteral("fParams2Window"),
                                   QStringLiteral("lblLastServerID_Caption"), QStringLiteral("0"))
                       .toInt(&ok);
    return ok ? id : 0;
}

void TfrmInvoiceMailing::WriteRemembered(int autoId) const
{
    TIniFile(SettingsIniPath)
        .WriteString(QStringLiteral("fParams2Window"), QStringLiteral("lblLastServerID_Caption"),
                     QString::number(autoId));
}

void TfrmInvoiceMailing::ImportServerList()
{
    try {
        const std::vector<TSmtpServerRow> rows = ReadSmtpServerIni(ServerIniPath);
        if (!rows.empty())
            WriteSmtpServerList(ServerListPath, rows);
        // btnOKClick comes here only when the list is missing and the ini exists, so an ini that
        // is gone now disappeared during the import. The remembered ID is then set to 0, which
        // makes the next ReadRemembered find no server and leads to a scan.
        if (!QFileInfo::exists(ServerIniPath))
            WriteRemembered(0);
    } catch (const Exception& e) {
        LogProblem(e); // the list stays missing; the caller goes on as without one
    }
}

// Prints row by row in grid order. An invoice that can't be located is skipped without raising the
// ordinal, so the "(n/m)" text may end below the number of ticked rows.
void TfrmInvoiceMailing::PrintInvoices()
{
    const int count = SelectedCount();
    if (Rows.empty() || count == 0)
        return;
    TfrmInvoice* invoice = Invoices();
    const int remembered = invoice->CurrentId();
    Progress->SetCancelVisible(true);
    Progress->SetText(T(QLatin1String(InvoiceMailingText::Printing)));
    Progress->SetPosition(0);
    Progress->Show();
    int ordinal = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
        // Lets a click on the progress window's cancel button be handled between two invoices;
        // without it the check below could not see one made during this loop.
        ProcessMessages();
        if (Progress->Cancelled())
            break;
        if (!Rows[i].Selected || !invoice->LocateInvoice(Rows[i].Id))
            continue;
        invoice->ShowDocument();
        ++ordinal;
        // Progress goes by position in Rows, not by ticked invoices: the third of four rows has i
        // = 2 and shows 50.
        Progress->SetPosition(int(i * 100 / Rows.size()));
        Progress->SetText(T(QLatin1String(InvoiceMailingText::Printing)) +
                          QStringLiteral("(%1/%2)").arg(ordinal).arg(count));
        // The argument is true only for the first invoice that was located, even if unticked rows
        // come before it. The result is looked at after AfterInvoice, so the callback also runs
        // for the invoice whose printing ended the loop.
        const bool printed = invoice->PrintToPrinter(ordinal == 1);
        if (AfterInvoice)
            AfterInvoice(ordinal);
        if (!printed)
            break;
    }
    if (remembered != 0 && invoice->LocateInvoice(remembered))
        invoice->ShowDocument();
    Progress->Hide();
}

// Makes the PDFs first and writes the queue afterwards in one call, then starts the mailer.
// SelectedServer must be set before; both callers check it against Servers.
void TfrmInvoiceMailing::QueueInvoices()
{
    // Reset before any early return, so that a caller doesn't take the result of an earlier job
    // for this one.
    MailerStarted = false;
    const int count = SelectedCount();
    if (Rows.empty() || count == 0 || !Data || !Data->database)
        return;
    if (!QFileInfo::exists(MailerProgram)) {
        ShowInMessageWindow(T(QLatin1String(InvoiceMailingText::MailerMissing)));
        return;
    }
    TDatabase& db = *Data->database;
    const QString session = Data->GetMachineId();
    // Only mrOk allows the other session's unsent mails to be dropped; any other result counts as
    // no. Shared by the check before the PDFs are made and the one after a queue conflict.
    const auto askDropForeign = [this] {
        return ShowDialog(T(QStringLiteral("Confirmation...")),
                          T(QLatin1String(InvoiceMailingText::ForeignJob)), 0,
                          {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) == mrOk;
    };
    bool dropForeign = false;
    // Asked before the slow PDF work, so a refusal costs no time. The yes is kept in dropForeign
    // and handed to QueueInvoiceMails.
    if (ForeignUnsentMails(db, session) > 0) {
        if (!askDropForeign())
            return;
        dropForeign = true;
    }
    TMailingJob job;
    if (const TSmtpServerRow* server = FindSmtpServer(Servers, SelectedServer))
        job.Server = *server;
    job.CompanyName = GetUserSetting(db, QStringLiteral("company-name"));
    job.SenderAddress = GetUserSetting(db, QStringLiteral("company-invoiceuser_email"));
    job.Bcc = GetUserSetting(db, QStringLiteral("company-invoice_ccemail"));
    job.Version = QLatin1String(TData::ProgramVersion);
    job.MainWindowHandle = frmMain ? frmMain->MainWindowHandle() : 0;
    job.CreationTime = DateTimeToStr(Now());
    job.DataPath = MailerCompanyArgument();

    TfrmInvoice* invoice = Invoices();
    const int remembered = invoice->CurrentId();
    Progress->SetCancelVisible(true);
    Progress->SetText(T(QLatin1String(InvoiceMailingText::Preparing)));
    Progress->SetPosition(0);
    Progress->Show();
    std::vector<TQueuedInvoice> mails;
    bool cancelled = false;
    int ordinal = 0;
    for (size_t i = 0; i < Rows.size(); ++i) {
        ProcessMessages();
        if (Progress->Cancelled()) {
            cancelled = true;
            break;
        }
        if (!Rows[i].Selected || !invoice->LocateInvoice(Rows[i].Id))
            continue;
        invoice->ShowDocument();
        ++ordinal;
        // Counts the current row as done: the third of four rows shows 75, the last one 100.
        Progress->SetPosition(int((i + 1) * 100 / Rows.size()));
        Progress->SetText(T(QLatin1String(InvoiceMailingText::Preparing)) +
                          QStringLiteral("(%1/%2)").arg(ordinal).arg(count));
        TQueuedInvoice mail;
        if (!invoice->PrintToStream(mail.Pdf))
            break; // told; the mailer sends what was made so far
        mail.InvoiceId = Rows[i].Id;
        mail.RcptName = Rows[i].Customer;
        mail.RcptAddress = Rows[i].Email;
        // The layout was loaded for this invoice while its PDF was made.
        const QString invoiceNo =
            invoice->InvoicePrint ? invoice->InvoicePrint->Word(QLatin1String(InvoiceMailingText::InvoiceNo))
                                  : T(QLatin1String(InvoiceMailingText::InvoiceNo));
        mail.Subject = InvoiceMailSubject(job.CompanyName, invoiceNo, Rows[i].BillNr);
        mail.AttachmentName = InvoiceMailAttachmentName(mail.Subject);
        mails.push_back(std::move(mail));
        if (AfterInvoice)
            AfterInvoice(ordinal);
    }
    // A cancel that arrives while the last row is being handled meets no further check in the
    // loop, so it is picked up here.
    if (Progress->Cancelled())
        cancelled = true;
    Progress->Hide();
    if (remembered != 0 && invoice->LocateInvoice(remembered))
        invoice->ShowDocument();

    try {
        // Runs after a cancel too: the invoices finished until then are stored, and only the start
        // of the mailer is left out further down.
        TQueueOutcome outcome = QueueInvoiceMails(db, session, job, mails, dropForeign);
        if (outcome == TQueueOutcome::ForeignJob) {
            // Another workstation queued meanwhile.
            if (!askDropForeign())
                return;
            outcome = QueueInvoiceMails(db, session, job, mails, true);
        }
    } catch (const EModalUnanswered&) {
        // Passed on to the caller; the handler below would otherwise turn it into a log entry and
        // a message.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    if (cancelled)
        return;
    try {
        // The mailer gets two arguments, the company and the main window's handle, which is 0
        // without a main window. MailerStarted is set only after the start went through without an
        // exception; on a failure nothing here takes the stored mails back.
        StartProcess(MailerProgram, {job.DataPath, QString::number(job.MainWindowHandle)});
        MailerStarted = true;
    } catch (const EOSError& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    // Waits for the event loop, so the windows close after this method has returned. The timer is
    // bound to this window and doesn't fire once it is gone. The opener's close is merely posted
    // because its btnOKClick is still inside this window's ShowModal; this window closes first.
    QTimer::singleShot(0, this, [this] {
        if (Opener)
            QMetaObject::invokeMethod(Opener.data(), "close", Qt::QueuedConnection);
        Close();
    });
}

// Data and its database must exist; QueueInvoices has checked both before calling.
QString TfrmInvoiceMailing::MailerCompanyArgument() const
{
    if (!Data->database->IsServer())
        return Data->DatabaseDirectory();
    // The mailer reaches a server company as "server://<address>:<port>/<database>".
    const TServerLogin login = ServerLoginOfSession(Data->Session);
    QUrl url;
    url.setScheme(QStringLiteral("server"));
    url.setHost(login.Host);
    url.setPort(login.Port);
    url.setPath(QLatin1Char('/') + login.Database);
    return url.toString();
}

void TfrmInvoiceMailing::StartServerScan()
{
    // One scan at a time in the whole program, with the e-mail window's.
    if (TServerScanThread::AnyRunning())
        return;
    TServerScanThread::TScanThreadParams params;
    params.Sender = params.Recipient = QLatin1String(SmtpProbeAddress);
    // The thread gets its own copy, so the window may change or lose its list while the scan runs.
    params.Servers = Servers;
    params.ConnectTimeoutMs = ScanConnectTimeoutMs;
    params.ReadTimeoutMs = ScanReadTimeoutMs;
    auto* thread = new TServerScanThread(std::move(params));
    InvoiceMailingScan = thread;
    // Both connections name this window as receiver: the lambdas run on its thread, where widgets
    // may be touched, and Qt drops them when the window is destroyed.
    connect(
        thread, &TServerScanThread::ReportProbe, this,
        [this](const QString& line) { EmailInfo->memLog->appendPlainText(line); }, Qt::QueuedConnection);
    connect(
        thread, &TServerScanThread::ScanDone, this, [this](int autoId) { WMScanFinished(autoId); },
        Qt::QueuedConnection);
    // The thread has no parent and deletes itself after run() ends. That also lowers the counter,
    // without which AnyRunning() would block later scans.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Keeps the user from changing ticks or starting again during the scan. WMScanFinished undoes
    // this and the wait cursor; override cursors are stacked, so each set needs its one restore.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    ShowScanWait(4);
}

void TfrmInvoiceMailing::ShowScanWait(int state)
{
    EmailInfo->SetState(state);
    EmailInfo->lblInfo1->setText(T(QLatin1String(InvoiceMailingText::ScanWait)));
    EmailInfo->Show();
}

void TfrmInvoiceMailing::ShowSendResult(int kind)
{
    EmailInfo->SetState(kind);
    EmailInfo->lblInfo1->setText(T(QLatin1String(InvoiceMailingText::ScanFailed1)));
    EmailInfo->lblInfo2->setText(T(QLatin1String(InvoiceMailingText::ScanFailed2)));
    EmailInfo->lblInfo3->setText(T(QLatin1String(InvoiceMailingText::ScanFailed3)));
    EmailInfo->ShowModal();
}

// Ends the wait begun by StartServerScan. Cursor and window are restored before anything else,
// because the failure message and QueueInvoices may both open dialogs. An ID of 0 or less means no
// server was found; a found 5 is selected, remembered for the next click, and the queuing held
// back by the scan goes on.
void TfrmInvoiceMailing::WMScanFinished(int autoId)
{
    InvoiceMailingScan = nullptr;
    EmailInfo->Hide();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    activateWindow();
    if (autoId <= 0) {
        ShowSendResult(3);
        return;
    }
    if (!FindSmtpServer(Servers, autoId))
        return;
    SelectedServer = autoId;
    WriteRemembered(autoId);
    QueueInvoices();
}
