// The e-mail of one invoice on both engines: the draft's subject and attachment name on a local and an
// English layout with its PDF, the sent mark, a customer without an address (the card opens), no sender
// (nothing goes), and the mail client's path through a stand-in xdg-email.

#include "documents/sales/fInvoicePrint.h"
#include "documents/sales/uInvoiceMailing.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/sales/tInvoiceMailingFixture.h"

#include <QTest>
#include <QToolButton>

namespace {

// Replaces the points where an invoice e-mail would leave the program and checks what arrives
// there. SendEmailCommand catches the finished draft, EmailSettingsCommand the opening of the
// settings, and MailClientProgram names an executable whose arguments are read back. Refusals are
// read from messages and from the modal hub, whose answers are queued before the call that asks.
// Several tests change rows by SQL behind the open window, so the invoice is located and shown
// again where its display matters.
class InvoiceEmailTest : public InvoiceMailingWindowTest {
protected:
    QList<TfrmInvoice::TInvoiceEmailDraft> SendAll()
    {
        QList<TfrmInvoice::TInvoiceEmailDraft> drafts;
        window->SendEmailCommand = [&drafts](TfrmInvoice::TInvoiceEmailDraft& d) { drafts << d; };
        window->SendByEmail();
        return drafts;
    }
};

TEST_P(InvoiceEmailTest, DraftOnLocalAndEnglishLayoutAndTheSentMark)
{
    // Each check below indexes drafts[0], so the size is asserted first; on failure the collected
    // messages tell why nothing was sent.
    auto drafts = SendAll();
    ASSERT_EQ(drafts.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(drafts[0].Subject, QStringLiteral("Kala AS Arve nr. A-1"));
    EXPECT_EQ(drafts[0].AttachmentName, InvoiceMailAttachmentName(drafts[0].Subject));
    EXPECT_EQ(drafts[0].RecipientAddress, QStringLiteral("mets@mets.test"));
    EXPECT_EQ(drafts[0].RecipientName, QStringLiteral("Mets OU"));
    EXPECT_EQ(drafts[0].SenderAddress, QStringLiteral("arved@kala.test"));
    EXPECT_EQ(drafts[0].Bcc, QStringLiteral("copy@kala.test"));
    EXPECT_TRUE(drafts[0].LastSentText.isEmpty());
    EXPECT_TRUE(PdfText(drafts[0].Pdf).contains(QStringLiteral("Work on A-1")));
    EXPECT_EQ(window->btnSendToEmail->property("ImageIndex").toInt(), 105);

    // The English layout's customer, already sent: the words untranslated, the last-sent text.
    Db().Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = '2014-05-08 14:05:00' WHERE ID = ?"),
                 {invoices[1]});
    // The sent date was written straight to the table, so the window has to show the invoice again
    // before its button picture and the draft reflect it.
    ASSERT_TRUE(window->LocateInvoice(invoices[1]));
    window->ShowDocument();
    EXPECT_EQ(window->btnSendToEmail->property("ImageIndex").toInt(), 183);
    drafts = SendAll();
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0].Subject, QStringLiteral("Kala AS Invoice No. A-2"));
    // Pins the naming rule with a literal: in "Kala AS Invoice No. A-2" the spaces become
    // underscores, the full stop goes, the hyphen stays, and ".pdf" is added.
    EXPECT_EQ(drafts[0].AttachmentName, QStringLiteral("Kala_AS_Invoice_No_A-2.pdf"));
    // The stored 2014-05-08 14:05:00 comes out day first and without seconds. The label goes
    // through the window's own T, so the expectation follows its language.
    EXPECT_EQ(drafts[0].LastSentText,
              window->T(QStringLiteral("Sent at:")) + QStringLiteral(" 08.05.2014 14:05"));
    EXPECT_TRUE(PdfText(drafts[0].Pdf).contains(QStringLiteral("Work on A-2")));
    // Exactly 1 leaves the mark as it was.
    Db().Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = '1899-12-31 00:00:00' WHERE ID = ?"),
                 {invoices[1]});
    // 1899-12-31 is day 1 when days are counted from 1899-12-30. The check depends on the picture
    // already being 183 from the real date above: a false result must leave that picture alone.
    EXPECT_FALSE(window->UpdateEmailSentMark());
    EXPECT_EQ(window->btnSendToEmail->property("ImageIndex").toInt(), 183);
}

TEST_P(InvoiceEmailTest, NoRecipientOpensTheCardAndNoSenderStops)
{
    // Two spaces rather than an empty string: a blank address must count as missing too.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET Email = '  ' WHERE AutoInc = ?"), {local});
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    EXPECT_TRUE(SendAll().isEmpty());
    EXPECT_EQ(messages, QStringList{window->T(QStringLiteral(
                            "Please enter the recipient email address in the customer details."))});
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown()[0].FormName, QStringLiteral("frmCustomer"));

    messages.clear();
    // The address is put back so that the sender, emptied next, is the only thing missing.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET Email = 'mets@mets.test' WHERE AutoInc = ?"), {local});
    SetUserSetting(Db(), QStringLiteral("company-invoiceuser_email"), QString());
    int settingsOpened = 0, sent = 0;
    // The window the window manager makes active as the settings close.
    QWidget elsewhere;
    // Takes the place of the settings window and hands activation to another one. Events are
    // processed before it returns, so the invoice has really lost the front by then and must take
    // it back itself.
    window->EmailSettingsCommand = [&] {
        ++settingsOpened;
        elsewhere.show();
        elsewhere.activateWindow();
        QCoreApplication::processEvents();
    };
    window->SendEmailCommand = [&sent](TfrmInvoice::TInvoiceEmailDraft&) { ++sent; };
    window->btnSendToEmail->click();
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(messages, QStringList{window->T(QStringLiteral(
                            "Please enter invoice sender email address in invoice settings."))});
    EXPECT_EQ(settingsOpened, 1);
    // The invoice the user came from is in front again.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

TEST_P(InvoiceEmailTest, MailClientGetsSubjectAttachmentAndAddress)
{
    // Switches the button from the program's own draft to the mail client; the SendEmailCommand
    // counter below must therefore stay at 0.
    session.Data()->UseExternalEmailClient = true;
    window->MailClientProgram = StandIn(QStringLiteral("xdg-email"));
    int opened = 0;
    window->SendEmailCommand = [&opened](TfrmInvoice::TInvoiceEmailDraft&) { ++opened; };
    window->btnSendToEmailClick();
    QStringList args = ArgsOf(window->MailClientProgram);
    ASSERT_EQ(args.size(), 6) << args.join(QLatin1Char('|')).toStdString();
    // Copied because MailClientFile names the latest PDF, and the old path is needed after the
    // second send to see that its file is gone.
    const QString file = window->MailClientFile;
    EXPECT_EQ(args[0], QStringLiteral("--utf8"));
    EXPECT_EQ(args[1], QStringLiteral("--subject"));
    // On this path the subject is the attachment's name without ".pdf", not the spaced text the
    // draft carries.
    EXPECT_EQ(args[2] + QStringLiteral(".pdf"), QFileInfo(file).fileName());
    EXPECT_EQ(args[2], QStringLiteral("Kala_AS_Arve_nr_A-1"));
    EXPECT_EQ(args[3], QStringLiteral("--attach"));
    EXPECT_EQ(args[4], file);
    EXPECT_EQ(args[5], QStringLiteral("mets@mets.test"));
    EXPECT_TRUE(QFileInfo::exists(file)); // the client may still read it
    EXPECT_EQ(opened, 0);

    // The next use removes the last PDF; a customer without an address gets none.
    QFile::remove(window->MailClientProgram + QStringLiteral(".args"));
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET Email = '' WHERE AutoInc = ?"), {english});
    ASSERT_TRUE(window->LocateInvoice(invoices[1]));
    window->ShowDocument();
    window->btnSendToEmailClick();
    args = ArgsOf(window->MailClientProgram);
    EXPECT_FALSE(QFileInfo::exists(file));
    // One fewer than before: the address was the last argument and is left out altogether, not
    // passed as an empty one.
    ASSERT_EQ(args.size(), 5) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args[2], QStringLiteral("Kala_AS_Invoice_No_A-2"));
    // A PDF is otherwise removed only by the next use, so the test clears up its own here and at
    // the end.
    QFile::remove(window->MailClientFile);

    // No mail client: told.
    messages.clear();
    window->MailClientProgram = programs.filePath(QStringLiteral("missing-xdg-email"));
    window->btnSendToEmailClick();
    EXPECT_EQ(messages.size(), 1);
    QFile::remove(window->MailClientFile);
}

// A company without bank accounts: the e-mail command asks to open the register; No sends nothing
// and says why, by either path; Yes opens the register.
TEST_P(InvoiceEmailTest, DecliningTheBankRegisterSaysTheInvoiceWasNotSent)
{
    Db().Execute(QStringLiteral("DELETE FROM BANK"));
    // The rows were deleted by SQL, so an open bank table is read again to drop them.
    if (session.Data()->tblBanks && session.Data()->tblBanks->Active())
        session.Data()->tblBanks->Refresh();
    int registers = 0;
    // The register command is shared beyond this window, so it is kept and put back at the end.
    // The checks in between are all EXPECT: a failing ASSERT would return before the restore.
    const std::function<void()> kept = OpenInvoiceBankRegister;
    OpenInvoiceBankRegister = [&registers] { ++registers; };
    QList<TfrmInvoice::TInvoiceEmailDraft> drafts;
    window->SendEmailCommand = [&drafts](TfrmInvoice::TInvoiceEmailDraft& d) { drafts << d; };
    window->MailClientProgram = StandIn(QStringLiteral("xdg-email"));
    const QString notSent = window->T(QStringLiteral(
        "The invoice was not sent: the company has no bank account to print on it. Bank accounts are added "
        "under Bank > Bank Accounts."));
    // False takes the draft path, true the mail client; both must refuse alike.
    for (const bool client : {false, true}) {
        session.Data()->UseExternalEmailClient = client;
        messages.clear();
        TModalHub::QueueAnswer(TModalAnswer::No());
        QTest::mouseClick(window->btnSendToEmail, Qt::LeftButton);
        EXPECT_EQ(messages, QStringList{notSent}) << client;
        EXPECT_TRUE(drafts.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(window->MailClientProgram + QStringLiteral(".args")));
        EXPECT_EQ(registers, 0);

        // Yes: the register opens, which says enough.
        messages.clear();
        TModalHub::QueueAnswer(TModalAnswer::Yes());
        QTest::mouseClick(window->btnSendToEmail, Qt::LeftButton);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(registers, 1);
        // Cleared so that the second pass counts its own opening only.
        registers = 0;
    }
    OpenInvoiceBankRegister = kept;
    // Two passes queue two answers each; none left over means the question was asked all four
    // times.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceEmailTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
