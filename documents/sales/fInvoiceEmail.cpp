// The e-mail of one invoice: the PDF in memory, the draft for the send-mail window (sender, copy and
// recipient from the settings and the customer, subject and attachment name), the mail client's path
// through xdg-email, and the sent mark of the e-mail command.

#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoicePrint.h"
#include "documents/sales/uInvoiceMailing.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QToolButton>

namespace {

// These texts go through T when shown, so a changed wording also needs its translation changed.
const char* const InvoiceEmailPdfFailed = "The PDF file creation failed. Please check your printer settings";
const char* const InvoiceEmailNoRecipient =
    "Please enter the recipient email address in the customer details.";
const char* const InvoiceEmailNoSender = "Please enter invoice sender email address in invoice settings.";
const char* const InvoiceEmailNoClient = "To send an email, please set your default e-mail software";
const char* const InvoiceEmailNoBankAccount =
    "The invoice was not sent: the company has no bank account to print on it. Bank accounts are added "
    "under Bank > Bank Accounts.";
// The two numbers are stored in the button's ImageIndex property. The icon actually drawn comes
// from the widget style in UpdateEmailSentMark.
constexpr int InvoiceEmailSentImage = 183;
constexpr int InvoiceEmailNormalImage = 105;

struct TInvoiceEmailCustomer {
    QString Name, Address;
};

// A customer that is not found gives empty strings, so callers treat it like one without an
// address. Both values are trimmed, which makes an address of blanks count as empty.
TInvoiceEmailCustomer InvoiceEmailCustomerOf(TDatabase& db, int partnerId)
{
    auto q = OpenOwnQuery(db, QStringLiteral("SELECT Company, Email FROM CONTACTS WHERE AutoInc = :id"),
                          {partnerId});
    if (q->Eof())
        return {};
    return {q->FieldByName(QStringLiteral("Company"))->AsString().trimmed(),
            q->FieldByName(QStringLiteral("Email"))->AsString().trimmed()};
}

} // namespace

// Returns true only with a PDF in the stream. Each false return leaves the stream empty, so a
// caller cannot pick up the bytes of an earlier invoice.
bool TfrmInvoice::PrintToStream(QByteArray& stream)
{
    stream.clear();
    if (!Data || !Data->database || CurrentId() == 0)
        return false;
    try {
        THourglass hourglass;
        if (!PrepareInvoicePrint(false))
            return false;
        TppReport& rep = InvoicePrint->Report();
        // The same report object serves this method, the mail client's path and SendByEmail, so
        // each of them resets the output before printing.
        rep.ResetOutput();
        stream = rep.PrintToPdfBytes();
        InvoicePrint->CloseData();
        // An empty result is raised as an error so that the handler below logs it and tells the
        // user, as for a report that failed.
        if (stream.isEmpty())
            throw EInOutError(QStringLiteral("The PDF of invoice %1 is empty").arg(CurrentId()));
        return true;
    } catch (const EModalUnanswered&) {
        // Passed on ahead of the general handler, which would otherwise report an unanswered
        // dialog as a failed PDF.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        stream.clear();
        Say(T(QLatin1String(InvoiceEmailPdfFailed)));
        return false;
    }
}

// Called after PrepareInvoicePrint has refused. It speaks only when the bank register was declined
// and stays silent for other refusals.
void TfrmInvoice::SayIfBankRegisterDeclined()
{
    if (BankRegisterDeclined)
        Say(T(QLatin1String(InvoiceEmailNoBankAccount)));
}

// Returns true only when the mark is 1. A hidden window gives false as well, and SendByEmail then
// leaves the "Sent at" text empty.
bool TfrmInvoice::UpdateEmailSentMark()
{
    if (!isVisible() || !Data || !Data->database)
        return false;
    const int mark = EmailSentMark(InvoiceEmailSentDate(*Data->database, CurrentId()));
    // A negative mark leaves the button as it is, neither sent nor unsent.
    if (mark < 0)
        return false;
    const int image = mark == 1 ? InvoiceEmailSentImage : InvoiceEmailNormalImage;
    btnSendToEmail->setProperty("ImageIndex", image);
    btnSendToEmail->setIcon(
        style()->standardIcon(mark == 1 ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon));
    // The mark beside the caption, not in its place.
    btnSendToEmail->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return mark == 1;
}

void TfrmInvoice::btnSendToEmailClick()
{
    if (!Data || !Data->database)
        return;
    if (!Data->UseExternalEmailClient) {
        SendByEmail();
        return;
    }
    // The mail client's path: the PDF in the private folder, handed to xdg-email. The client may read
    // it after xdg-email has returned, so the file of the last use goes now.
    if (Editing()) {
        // The report is made from the stored invoice, so pending changes are saved first. If the
        // window is still editing afterwards the save did not go through, and nothing is sent.
        btnSaveClick();
        if (Editing())
            return;
    }
    if (CurrentId() == 0)
        return;
    if (!MailClientFile.isEmpty()) {
        QFile::remove(MailClientFile);
        MailClientFile.clear();
    }
    try {
        if (!PrepareInvoicePrint(true)) {
            SayIfBankRegisterDeclined();
            return;
        }
        const TInvoicePrintHeader& invoice = InvoicePrint->Invoice();
        const QString invoiceNo = InvoicePrint->Word(QLatin1String(InvoicePrintText::InvoiceNo));
        const QString name = MakePdfFileName(GetUserSetting(*Data->database, QStringLiteral("company-name")),
                                             invoice.BillNr, invoiceNo);
        // Without a private folder the file goes to the system's temporary folder.
        const QString folder = Data->PrivateFolder.isEmpty() ? QDir::tempPath() : Data->PrivateFolder;
        const QString path = QDir(folder).filePath(name);
        TppReport& rep = InvoicePrint->Report();
        rep.ResetOutput();
        // Reset here because the report object is shared, and the attachment should hold the
        // invoice once.
        rep.Copies = 1;
        rep.PrintToPdfFile(path, false);
        InvoicePrint->CloseData();
        // The subject is the file name without its last extension: "A 1.2.pdf" gives "A 1.2".
        QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                         QFileInfo(name).completeBaseName()};
        // The file is attached, and remembered for removal at the next use, only if the report
        // really wrote it.
        if (QFileInfo::exists(path)) {
            args << QStringLiteral("--attach") << path;
            MailClientFile = path;
        }
        // Unlike in SendByEmail, a missing address does not stop the sending; the mail client
        // opens without a recipient.
        const QString to = InvoiceEmailCustomerOf(*Data->database, invoice.PartnerId).Address;
        if (!to.isEmpty())
            args << to;
        try {
            // MailClientProgram, when set, replaces xdg-email and gets the same arguments.
            StartProcess(MailClientProgram.isEmpty() ? QStringLiteral("xdg-email") : MailClientProgram, args);
        } catch (const EOSError& e) {
            LogProblem(e);
            Say(T(QLatin1String(InvoiceEmailNoClient)));
        }
    } catch (const EAbort&) {
        // A band handler told why the report stopped.
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(InvoicePrintWindowText::PrintingFailed)));
    }
}

// Builds the draft for the send-mail window and hands it to SendEmailCommand. Addresses are
// checked before the report runs, so a missing one costs no printing.
void TfrmInvoice::SendByEmail()
{
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return;
    }
    if (CurrentId() == 0)
        return;
    TDatabase& db = *Data->database;
    TInvoiceEmailDraft draft;
    draft.SenderName = GetUserSetting(db, QStringLiteral("company-name"));
    draft.SenderAddress = GetUserSetting(db, QStringLiteral("company-invoiceuser_email")).trimmed();
    draft.Bcc = GetUserSetting(db, QStringLiteral("company-invoice_ccemail")).trimmed();
    draft.Phone = GetUserSetting(db, QStringLiteral("company-phone"));
    draft.Url = GetUserSetting(db, QStringLiteral("company-url"));
    const TInvoiceEmailCustomer customer = InvoiceEmailCustomerOf(db, HeaderValue("PARTNERID").toInt());
    draft.RecipientName = customer.Name;
    draft.RecipientAddress = customer.Address;
    if (draft.RecipientAddress.isEmpty()) {
        Say(T(QLatin1String(InvoiceEmailNoRecipient)));
        // Opens the customer's card at the e-mail field. Sending is not resumed afterwards; the
        // user starts it again.
        paintboxPartnerClick(true);
        return;
    }
    if (draft.SenderAddress.isEmpty()) {
        Say(T(QLatin1String(InvoiceEmailNoSender)));
        if (EmailSettingsCommand)
            EmailSettingsCommand();
        // The window manager activates another window as the settings close: the invoice the
        // user came from comes back in front.
        if (isVisible())
            BringToFront();
        return;
    }
    try {
        THourglass hourglass;
        if (!PrepareInvoicePrint(true)) {
            // The bank message told and the bank card opened, or the user declined the register.
            SayIfBankRegisterDeclined();
            return;
        }
        TppReport& rep = InvoicePrint->Report();
        rep.ResetOutput();
        draft.Pdf = rep.PrintToPdfBytes();
        InvoicePrint->CloseData();
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    // Rebuilt for every invoice, whatever was typed the time before.
    const QString invoiceNo = InvoicePrint->Word(QLatin1String(InvoicePrintText::InvoiceNo));
    // With the sender name "My Firm", the word "Invoice" and the number 1001 the subject is "My
    // Firm Invoice 1001". The attachment name is derived from this subject, so it has to be
    // complete first.
    draft.Subject =
        draft.SenderName + QLatin1Char(' ') + invoiceNo + QLatin1Char(' ') + InvoicePrint->Invoice().BillNr;
    draft.AttachmentName = InvoiceMailAttachmentName(draft.Subject);
    draft.DocDate = InvoicePrint->Invoice().DocDate;
    draft.LastSent = InvoiceEmailSentDate(db, CurrentId());
    // Refreshes the button's mark and tells at the same time whether there is an earlier sending
    // to show.
    if (UpdateEmailSentMark()) {
        const TFormatSettings& fs = FormatSettings();
        // Minutes are nn in this format language, as mm stands for months. A short date of
        // dd.mm.yyyy with the separator ":" gives "dd.mm.yyyy hh:nn".
        const QString format =
            fs.ShortDateFormat + QStringLiteral(" hh") + fs.TimeSeparator + QStringLiteral("nn");
        draft.LastSentText =
            T(QStringLiteral("Sent at:")) + QLatin1Char(' ') + FormatDateTime(format, draft.LastSent);
    }
    // Kept in a member and passed from there, so the command works on a draft that outlives this
    // call.
    EmailDraft = draft;
    if (SendEmailCommand)
        SendEmailCommand(EmailDraft);
}
