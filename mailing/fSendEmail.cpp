/*
 * Composes one invoice e-mail and sends it over SMTP. LoadDraft has to run before the window is
 * shown, because FormShow then reads the server list and puts the footer into the body that
 * LoadDraft emptied. btnSendClick calls SendMail when a server is remembered and StartServerScan
 * otherwise; a scan ends in WMScanFinished, which remembers the server found and calls SendMail
 * with mode 11. Servers and RememberedServer are shared by all these steps, and ShowResult reports
 * the outcome, closing the window only for kind 1.
 */
#include "mailing/fSendEmail.h"

#include "app/fEmailInfo.h"
#include "app/uCompanyFolder.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoiceMailing.h"
#include "mailing/uInvoiceSettings.h"
#include "mailing/uSendEmail.h"
#include "platform/db/uDatabase.h"
#include "platform/net/uMailMessage.h"
#include "platform/net/uSmtp.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uRtfText.h"
#include "platform/ui/uModalHub.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// T and TranslateForm both look texts up under this section, so the two have to use the same name.
const QString SendEmailSection = QStringLiteral("SendEmail");

// The program's one scan slot of this window kind.
QPointer<TServerScanThread> SendEmailScan;

} // namespace

TfrmSendEmail::TfrmSendEmail(QWidget* owner) : TForm(owner, QStringLiteral("frmSendEmail"))
{
    SetCaption(QStringLiteral("Sending Invoice to e-mail"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const auto line = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    edtFrom = line("edtFrom");
    edtFrom->setReadOnly(true);
    edtTo = line("edtTo");
    edtCC = line("edtCC");
    edtSubject = line("edtSubject");
    AttachmentsListView = new QListWidget(this);
    AttachmentsListView->setObjectName(QStringLiteral("AttachmentsListView"));
    edtEmailBody = new QPlainTextEdit(this);
    edtEmailBody->setObjectName(QStringLiteral("edtEmailBody"));
    lblLastSentDateTime = new QLabel(this);
    lblLastSentDateTime->setObjectName(QStringLiteral("lblLastSentDateTime"));
    // Stays hidden until LoadDraft brings a non-empty text for it.
    lblLastSentDateTime->hide();
    form->addRow(T(QStringLiteral("From:")), edtFrom);
    form->addRow(T(QStringLiteral("To:")), edtTo);
    form->addRow(T(QStringLiteral("CC:")), edtCC);
    form->addRow(T(QStringLiteral("Attachment:")), AttachmentsListView);
    form->addRow(T(QStringLiteral("Subject:")), edtSubject);
    form->addRow(T(QStringLiteral("Message:")), edtEmailBody);
    layout->addLayout(form);
    layout->addWidget(lblLastSentDateTime);
    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    btnAddAttachment = button("btnAddAttachment", T(QStringLiteral("Add")));
    btnRemoveAttachment = button("btnRemoveAttachment", T(QStringLiteral("Remove")));
    btnEmailSettings = button("btnEmailSettings", T(QStringLiteral("Settings")));
    buttons->addStretch();
    btnSend = button("btnSend", T(QStringLiteral("Send")));
    btnCancel = button("btnCancel", T(QStringLiteral("Cancel")));
    layout->addLayout(buttons);
    // Nothing is selected yet; AttachmentsListViewSelectItem enables the button later.
    btnRemoveAttachment->setEnabled(false);
    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnAddAttachment, &QPushButton::clicked, this, [this] { btnAddAttachmentClick(); });
    connect(btnRemoveAttachment, &QPushButton::clicked, this, [this] { btnRemoveAttachmentClick(); });
    connect(btnEmailSettings, &QPushButton::clicked, this, [this] { btnEmailSettingsClick(); });
    connect(AttachmentsListView, &QListWidget::itemSelectionChanged, this,
            [this] { AttachmentsListViewSelectItem(); });

    // Owned by this window and reused for each result, so its labels and log keep their old
    // content until they are overwritten or cleared.
    EmailInfo = new TfrmEmailInfo(this);
    EmailInfo->setWindowTitle(T(QStringLiteral("Sending result")));
    EmailInfo->ShowInfoText = T(QStringLiteral("Show information"));
    EmailInfo->HideInfoText = T(QStringLiteral("Hide information"));

    // Without Data, or with no private folder set there, the installation's own private folder is
    // used. The server list and the ini file below are both placed in it.
    PrivateFolder = Data && !Data->PrivateFolder.isEmpty() ? Data->PrivateFolder
                                                           : InstallationPrivateFolder(ProgramFolder());
    ServerListPath = QDir(PrivateFolder).filePath(QLatin1String(SmtpServerListFileName));
    SettingsIniPath = QDir(PrivateFolder).filePath(QStringLiteral("zolbek.ini"));
    Version = QLatin1String(TData::ProgramVersion);
    // The folder the invoice settings keep the default message in (a server company's: the one this
    // workstation keeps for it).
    if (Data && Data->database)
        CompanyFolder =
            !Data->DatabaseDirectory().isEmpty() ? Data->DatabaseDirectory() : Data->database->Directory();
    // Runs last, when all the widgets it should reach have been made.
    if (Data)
        Data->TranslateForm(this, SendEmailSection);
}

TfrmSendEmail::~TfrmSendEmail() = default;

// Without Data the text comes back unchanged, so the window also works untranslated.
QString TfrmSendEmail::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, SendEmailSection) : text;
}

// Answers null when no scan is held: WMScanFinished resets the pointer, and QPointer clears itself
// when the thread object is deleted.
TServerScanThread* TfrmSendEmail::ScanThread()
{
    return SendEmailScan.data();
}

// Everything is copied out of the draft, so the draft need not outlive the call. The invoice's id
// is not part of it: the opener sets InvoiceId separately, and both must belong to the same
// invoice.
void TfrmSendEmail::LoadDraft(const TfrmInvoice::TInvoiceEmailDraft& draft)
{
    CompanyName = draft.SenderName;
    SenderAddress = draft.SenderAddress;
    Pdf = draft.Pdf;
    AttachmentName = draft.AttachmentName;
    InvoiceDate = draft.DocDate;
    SentDate = draft.LastSent;
    edtFrom->setText(draft.SenderAddress);
    edtTo->setText(draft.RecipientAddress);
    // The draft's Bcc is shown in the CC field, and SendMail hands that field on as Bcc.
    edtCC->setText(draft.Bcc);
    edtSubject->setText(draft.Subject);
    // The window is kept between mails, so the previous mail's body and attachments have to go
    // first.
    edtEmailBody->clear();
    AttachmentsListView->clear();
    // The PDF always takes row 0 and carries no path in its item data, because its bytes are in
    // Pdf. The loop in SendMail and the Remove button rely on this position.
    AttachmentsListView->addItem(draft.AttachmentName);
    btnRemoveAttachment->setEnabled(false);
    lblLastSentDateTime->setText(draft.LastSentText);
    lblLastSentDateTime->setVisible(!draft.LastSentText.isEmpty());
}

void TfrmSendEmail::LoadServers()
{
    // Emptied first, so that a missing or unreadable file leaves no rows of an earlier load
    // behind.
    Servers.clear();
    if (QFileInfo::exists(ServerListPath)) {
        try {
            Servers = ReadSmtpServerList(ServerListPath);
        } catch (const EInOutError& e) {
            LogProblem(e); // an unreadable list is an empty one: the user sets the servers again
        }
    }
    RememberedServer = ReadInvoiceSettingsOptions(SettingsIniPath).LastServerId;
    // A remembered id that is no longer in the list becomes 0. For example, with 7 stored and only
    // servers 3 and 5 listed, the next send starts with a scan instead of a failed lookup.
    if (!FindSmtpServer(Servers, RememberedServer))
        RememberedServer = 0;
}

void TfrmSendEmail::LoadFooter()
{
    const QString path = QDir(CompanyFolder).filePath(QStringLiteral("emailfooter.rtf"));
    // An empty folder would make the path relative to the current directory, so it is ruled out
    // along with a missing file. The body then stays as it is.
    if (CompanyFolder.isEmpty() || !QFileInfo::exists(path))
        return;
    try {
        // The two line breaks leave room above the footer, and the cursor is put at the start so
        // that the user types there.
        edtEmailBody->setPlainText(QStringLiteral("\n\n") + ReadRtfTextFile(path));
        QTextCursor cursor = edtEmailBody->textCursor();
        cursor.movePosition(QTextCursor::Start);
        edtEmailBody->setTextCursor(cursor);
    } catch (const EInOutError& e) {
        LogProblem(e);
    }
}

// Runs after LoadDraft, so the footer goes into an emptied body, and the servers are read afresh
// at each showing.
void TfrmSendEmail::FormShow()
{
    LoadServers();
    LoadFooter();
    edtEmailBody->setFocus();
}

void TfrmSendEmail::FormClose(TCloseAction& action)
{
    // Override cursors are a stack for the whole application. Closing while a scan is pending
    // would otherwise leave the wait cursor behind, and the loop removes however many are stacked.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    TForm::FormClose(action);
}

void TfrmSendEmail::AddLogLine(const QString& text)
{
    EmailInfo->memLog->appendPlainText(SendEmailLogLine(text, QDateTime::currentDateTime()));
}

void TfrmSendEmail::btnSendClick()
{
    const TDateTime today = Date();
    // At most one question is asked, and its kind also decides which date is shown: the invoice's
    // own or the one it was last sent on.
    const TSendQuestion question = SendEmailQuestion(InvoiceDate, SentDate, today);
    if (question != TSendQuestion::None) {
        const bool date = question == TSendQuestion::Date;
        const QString text =
            T(QLatin1String(date ? SendEmailText::DateQuestion : SendEmailText::SentQuestion)) +
            QLatin1Char(' ') +
            FormatDateTime(FormatSettings().ShortDateFormat, date ? InvoiceDate : SentDate) +
            QLatin1Char('\r') + T(QLatin1String(SendEmailText::SendAnyway));
        // Any answer but Yes leaves here, before the log and the last result are touched.
        if (TModalHub::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo,
                                  T(QStringLiteral("Confirmation..."))) != mrYes)
            return;
    }
    // Cleared once per click and not in SendMail, so that a second attempt after a scan keeps the
    // first attempt's lines above its own.
    EmailInfo->memLog->clear();
    ResultKind = ResultCode = 0;
    // Mode 10 marks the first attempt through the remembered server. The scan gets 0 as the
    // excluded id, since no server has failed yet.
    if (RememberedServer != 0)
        SendMail(10);
    else
        StartServerScan(11, 0);
}

// Makes one attempt through RememberedServer: builds the mail, sends it, logs the outcome, stores
// the server's score, then either starts a scan or shows the result.
void TfrmSendEmail::SendMail(int mode)
{
    const TSmtpServerRow* found = FindSmtpServer(Servers, RememberedServer);
    if (!found) {
        AddLogLine({});
        AddLogLine(QLatin1String(SendEmailText::NoServerRow));
        AddLogLine(QLatin1String(SendEmailText::Aborted));
        AddLogLine({});
        ShowResult(2, 2);
        return;
    }
    // Copied because found points into Servers, and a change to that vector would leave the
    // pointer dangling while the row is still needed below.
    const TSmtpServerRow server = *found;
    TOneEmail mail;
    mail.SenderName = CompanyName;
    mail.SenderAddress = edtFrom->text().trimmed();
    mail.To = edtTo->text();
    mail.Bcc = edtCC->text();
    mail.Subject = edtSubject->text();
    mail.Body = edtEmailBody->toPlainText();
    mail.AttachmentName = AttachmentName;
    mail.Pdf = Pdf;
    mail.Version = Version;
    // Starts at 1 because row 0 is the PDF, which travels as bytes. With three rows listed, the
    // paths of rows 1 and 2 are added.
    for (int i = 1; i < AttachmentsListView->count(); ++i)
        mail.FilePaths << AttachmentsListView->item(i)->data(Qt::UserRole).toString();

    // The window's own timeouts, in milliseconds, replace whatever the server's settings came
    // with.
    TSmtpSettings settings = SmtpSettingsOfServer(server, PrivateFolder);
    settings.ConnectTimeoutMs = ConnectTimeoutMs;
    settings.ReadTimeoutMs = ReadTimeoutMs;
    TEmailInfo info;
    info.To = QStringList();
    for (const TMailAddress& a : ParseAddressList(mail.To))
        info.To << a.Address;
    info.SenderAddress = mail.SenderAddress;
    info.SenderName = CompanyName;
    info.AttachmentName = AttachmentName;
    info.AttachmentSize = Pdf.size();
    info.Host = server.Address;
    info.Port = server.Port;
    info.NeedsAuth = server.NeedsAuth >= 1;
    // The log block is told only whether a user name and a password are set, not what they are.
    info.HasUser = !server.Username.trimmed().isEmpty();
    info.HasPassword = !server.Passwd.isEmpty();
    info.Security = server.Security;

    TSendOutcome outcome;
    // Keeps a second click from starting another send while this one runs; undone after the catch,
    // so a refused mail frees the window too.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Built before anything is logged: if the mail is refused here, the log gets the reason
        // without the information block or the start line.
        const TMailMessage message = BuildOneEmail(mail);
        for (const QString& l : EmailInfoBlock(info))
            EmailInfo->memLog->appendPlainText(l);
        AddLogLine(QLatin1String(SendEmailText::Started));
        outcome = SendOneEmail(settings, message);
    } catch (const Exception& e) {
        // The mail is refused before anything was sent (an address, an attachment): no server fault.
        outcome.Log << e.Message();
        outcome.Code = 0;
    }
    for (const QString& l : std::as_const(outcome.Log))
        EmailInfo->memLog->appendPlainText(l);
    QApplication::restoreOverrideCursor();
    setEnabled(true);

    // The decision is used in three places below: Score is stored whether or not the mail went
    // out, Scan leads to a search for another server, and Kind picks the result shown when there
    // is no scan.
    const TSendDecision decision = DecideAfterSend(mode, outcome.Ok, outcome.Code, server.Param1);
    if (outcome.Ok) {
        AddLogLine(QLatin1String(SendEmailText::FinishedOk));
        // The mail has already gone, so a failure to stamp the invoice or to refresh its window is
        // only logged, and the decision made above still stands. The stamp comes first because
        // AfterSent refreshes the mark that shows it.
        try {
            if (Data && Data->database && InvoiceId != 0)
                StampEmailSent(*Data->database, InvoiceId, QDateTime::currentDateTime());
            if (AfterSent)
                AfterSent();
        } catch (const Exception& e) {
            LogProblem(e);
            AddLogLine(e.Message());
        }
    } else {
        AddLogLine(QStringLiteral("--- Sending finished with error: %1 ---").arg(outcome.Code));
    }
    // A score that can't be written is logged and does not change the result the user sees.
    try {
        StoreServerScore(ServerListPath, Servers, server.AutoID, decision.Score);
    } catch (const EInOutError& e) {
        LogProblem(e);
    }
    // No result is shown yet; WMScanFinished carries on. If server 3 failed, it is excluded, and
    // if the scan finds server 5, the mail is tried again through 5.
    if (decision.Scan) {
        StartServerScan(11, server.AutoID);
        return;
    }
    ShowResult(decision.Kind, outcome.Code);
}

void TfrmSendEmail::StartServerScan(int mode, int excludedId)
{
    // One scan at a time in the whole program, with the bulk mailing's.
    if (TServerScanThread::AnyRunning())
        return;
    TServerScanThread::TScanThreadParams params;
    const QList<TMailAddress> to = ParseAddressList(edtTo->text().trimmed());
    // The probe uses one recipient: of several addresses only the first counts, and if none can be
    // parsed the trimmed text is passed as typed.
    params.Recipient = to.isEmpty() ? edtTo->text().trimmed() : to.front().Address;
    params.Sender = edtFrom->text().trimmed();
    params.Servers = SendScanServers(Servers, excludedId);
    params.ConnectTimeoutMs = ConnectTimeoutMs;
    params.ReadTimeoutMs = ReadTimeoutMs;
    AddLogLine({});
    AddLogLine(QLatin1String(SendEmailText::ScanStarted));
    auto* thread = new TServerScanThread(std::move(params));
    SendEmailScan = thread;
    // The queued connection runs the handler on the window's thread, where the log widget may be
    // touched. With the window as context, the connection ends when the window is destroyed.
    connect(
        thread, &TServerScanThread::ReportProbe, this, [this](const QString& line) { AddLogLine(line); },
        Qt::QueuedConnection);
    connect(
        thread, &TServerScanThread::ScanDone, this,
        [this, mode](int found) {
            // The pause before the result, on a timer: the window stays responsive meanwhile.
            QTimer::singleShot(ScanEndWaitMs, this, [this, found, mode] { WMScanFinished(found, mode); });
        },
        Qt::QueuedConnection);
    // The thread object has no other owner: it deletes itself after finishing, which also clears
    // SendEmailScan.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Both this and the wait cursor last beyond this method and are undone in WMScanFinished.
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    // The waiting notice is delayed, and it is skipped if the scan's thread object is already gone
    // by then.
    QTimer::singleShot(ScanStartWaitMs, this, [this] {
        if (!SendEmailScan)
            return;
        EmailInfo->SetState(4);
        EmailInfo->lblInfo1->setText(T(QLatin1String(SendEmailText::ScanWait)));
        EmailInfo->Show();
    });
}

// Undoes what StartServerScan set up, then either reports that no server was found or remembers
// the one found and sends through it.
void TfrmSendEmail::WMScanFinished(int foundId, int mode)
{
    SendEmailScan = nullptr;
    EmailInfo->Hide();
    QApplication::restoreOverrideCursor();
    setEnabled(true);
    activateWindow();
    // An id of 0 or less means nothing was found; an id that is not in Servers is treated the same
    // way.
    const TSmtpServerRow* found = foundId > 0 ? FindSmtpServer(Servers, foundId) : nullptr;
    if (!found) {
        AddLogLine(QLatin1String(SendEmailText::ScanNone));
        AddLogLine(QLatin1String(SendEmailText::ScanFinished));
        ShowResult(3, 1);
        return;
    }
    AddLogLine(QStringLiteral("Scan result: found SMTP server %1(ID: %2)").arg(found->Address).arg(foundId));
    // Set in memory before the file is written, so a failed write doesn't stop this mail; only the
    // stored choice for later showings is not updated.
    RememberedServer = foundId;
    try {
        WriteLastSmtpServerId(SettingsIniPath, foundId);
    } catch (const EInOutError& e) {
        LogProblem(e);
    }
    AddLogLine(QLatin1String(SendEmailText::ScanFinished));
    // Mode 11 lets DecideAfterSend tell this attempt from a first one, which has mode 10.
    if (mode == 11)
        SendMail(11);
}

void TfrmSendEmail::ShowResult(int kind, int code)
{
    // Kept in members so that the caller can still read them after both windows have closed.
    ResultKind = kind;
    ResultCode = code;
    EmailInfo->SetState(kind);
    setEnabled(true);
    if (kind == 1) {
        EmailInfo->lblInfo1->setText(T(QLatin1String(SendEmailText::Sent)));
        // The result window is reused, so hints from an earlier failed attempt are removed.
        EmailInfo->lblInfo2->clear();
        EmailInfo->lblInfo3->clear();
    } else {
        EmailInfo->lblInfo1->setText(T(QLatin1String(SendEmailText::NotSent)));
        // Kind 3, a scan without a result, shows two fixed hints and ignores the code. Other
        // failures show one hint chosen by the code and leave the third line empty.
        EmailInfo->lblInfo2->setText(kind == 3 ? T(QLatin1String(SendEmailText::CheckAddresses))
                                               : T(SendResultHint(code)));
        EmailInfo->lblInfo3->setText(kind == 3 ? T(QLatin1String(SendEmailText::CheckServerSettings))
                                               : QString());
    }
    EmailInfo->ShowModal();
    // After a failure the window stays open with its fields intact, so the user can correct them
    // and send again.
    if (kind == 1)
        Close();
}

void TfrmSendEmail::btnAddAttachmentClick()
{
    TFileDialogOptions options;
    options.Title = T(QStringLiteral("Add attachment"));
    if (!TModalHub::OpenFileDialog(options) || options.FileName.isEmpty())
        return;
    const QString path = options.FileName;
    // Passing the list to the constructor adds the item and gives the list ownership. Only the
    // file name is shown; the full path goes into the item data, where SendMail reads it.
    auto* item = new QListWidgetItem(QFileInfo(path).fileName(), AttachmentsListView);
    item->setData(Qt::UserRole, path);
}

void TfrmSendEmail::btnRemoveAttachmentClick()
{
    const int row = AttachmentsListView->currentRow();
    // The current row is -1 when there is none and 0 for the PDF, and neither may be removed.
    // takeItem gives up ownership, hence the delete.
    if (row > 0)
        delete AttachmentsListView->takeItem(row);
    // The current item may have changed with the removal, so the button's state is worked out
    // again.
    AttachmentsListViewSelectItem();
}

void TfrmSendEmail::AttachmentsListViewSelectItem()
{
    // The invoice's PDF (item 0) stays.
    const QListWidgetItem* item = AttachmentsListView->currentItem();
    // An item can stay current after it has been deselected, so both are checked.
    btnRemoveAttachment->setEnabled(item && item->isSelected() && AttachmentsListView->row(item) > 0);
}

void TfrmSendEmail::btnEmailSettingsClick()
{
    // With no OpenSettings set this counts as not saved, and the fields stay as they are.
    const bool saved = OpenSettings && OpenSettings();
    if (saved) {
        LoadServers();
        if (Data && Data->database) {
            // The saved settings replace both addresses, including any the user had typed here for
            // this mail.
            edtFrom->setText(
                GetUserSetting(*Data->database, QStringLiteral("company-invoiceuser_email")).trimmed());
            edtCC->setText(
                GetUserSetting(*Data->database, QStringLiteral("company-invoice_ccemail")).trimmed());
        }
        // Cleared first because LoadFooter leaves the body alone when there is no footer file;
        // text already typed goes with it.
        edtEmailBody->clear();
        LoadFooter();
    }
    // Checked even if nothing was saved: with an external e-mail client in use, this window has no
    // further part in the sending.
    if (Data && Data->UseExternalEmailClient)
        Close();
}

void TfrmSendEmail::btnCancelClick()
{
    Close();
}
