// The mailing window and its period window on both engines: a job of three invoices with a stand-in
// mailer, Cancel after one, a PDF failure, the queue's writes failing one by one, another workstation's
// waiting job, the server scan (none found; one found on 127.0.0.1), bulk printing, the period
// window's refusals and its choice carried to the mailer.

#include "app/fEmailInfo.h"
#include "app/fProgress.h"
#include "app/uMailerHandOver.h"
#include "documents/sales/fInvoiceMailing.h"
#include "documents/sales/fInvoiceMailingReport.h"
#include "documents/sales/uInvoiceMailing.h"
#include "platform/os/uMessages.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uWholeText.h"
#include "tests/app/sales/tInvoiceMailingFixture.h"
#include "tests/support/tSmtpTestServer.h"
#include "tests/support/tReportPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

class InvoiceMailingTest : public InvoiceMailingWindowTest {
protected:
    void SetUp() override
    {
        InvoiceMailingWindowTest::SetUp();
        // A return or failed ASSERT in the base SetUp leaves only that function, so the stop has
        // to be checked again before the company data is used.
        if (Stopped())
            return;
        mailer = StandIn(QStringLiteral("yrva"));
        TSmtpServerRow server;
        server.AutoID = 1;
        server.ID = 12;
        server.Description = QStringLiteral("Office");
        server.Address = QStringLiteral("smtp.office.test");
        server.Passwd = QStringLiteral("9f00aa17e2");
        WriteSmtpServerList(ServerList(), {server});
        // The number equals the AutoID written above. With a number that is not in the list, OK
        // starts a server scan instead of queueing at once.
        Remember(1);
    }
    QString ServerList() const { return files.filePath(QLatin1String(SmtpServerListFileName)); }
    QString SettingsIni() const { return files.filePath(QStringLiteral("zolbek.ini")); }
    // Writes the same ini key that the window stores a found server under; the scan test reads it
    // back from there.
    void Remember(int autoId) const
    {
        TIniFile(SettingsIni())
            .WriteString(QStringLiteral("fParams2Window"), QStringLiteral("lblLastServerID_Caption"),
                         QString::number(autoId));
    }
    // Mode 1 e-mails and 0 prints. The period is the whole of May 2014, which takes in the
    // fixture's three invoices.
    std::unique_ptr<TfrmInvoiceMailing> Mailing(int mode = 1)
    {
        auto m = std::make_unique<TfrmInvoiceMailing>();
        m->Mode = mode;
        m->FromDate = EncodeDate(2014, 5, 1);
        m->ToDate = EncodeDate(2014, 5, 31);
        m->ServerListPath = ServerList();
        m->ServerIniPath = files.filePath(QStringLiteral("SMTPServers.ini"));
        m->SettingsIniPath = SettingsIni();
        m->MailerProgram = mailer;
        // Borrowed from the fixture. The mailing window is local to the test body, so it is gone
        // before TearDown resets the invoice window.
        m->InvoiceWindow = window.get();
        m->ScanConnectTimeoutMs = 2000;
        m->ScanReadTimeoutMs = 1000;
        // Called once the mode and period are in place, since the tests count Rows and ticked
        // lines straight after this.
        m->RefreshList();
        return m;
    }
    // The tests address columns by position: 0 session, 1 status, 2 invoice, 3 subject, 4
    // attachment name, 5 recipient, 6 attachment, 7 log. Ordering by ID keeps the rows as they
    // were inserted, so a job's settings row comes first and its invoices follow.
    QList<QVariantList> Queue()
    {
        QList<QVariantList> rows;
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral(
                 "SELECT SESSIONID, STATUS, INVOICEID, SUBJECT, ATTACHMENTNAME, RCPTADDRESS, ATTACHMENT, LOG "
                 "FROM yrva ORDER BY ID")))
            rows << r;
        return rows;
    }
    // The scan runs on its own thread while its results need this thread's event loop, so events
    // are pumped between short sleeps. After 20 seconds it gives up without failing; the caller's
    // own checks then show the difference.
    static void WaitForScan()
    {
        QElapsedTimer timer;
        timer.start();
        while (TfrmInvoiceMailing::ScanThread() && timer.elapsed() < 20000) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        // One more round for events posted just before the thread went away.
        QCoreApplication::processEvents();
    }
    QTemporaryDir files;
    QString mailer;
};

TEST_P(InvoiceMailingTest, AJobOfThreeInvoicesStartsTheMailer)
{
    auto m = Mailing();
    ASSERT_EQ(m->Rows.size(), 3u);
    EXPECT_EQ(m->lblSelected->text(), QStringLiteral("3"));
    m->btnOKClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const auto queue = Queue();
    // One settings row with status 999 plus three invoice rows. It is an ASSERT because the
    // indexes below would run past a shorter list.
    ASSERT_EQ(queue.size(), 4);
    const QString sessionId = session.Data()->GetMachineId();
    EXPECT_EQ(queue[0][1].toInt(), 999);
    // The settings row carries the job's parameters in its LOG column as NAME=value lines, each
    // checked here with its CR LF ending.
    const QString log = QString::fromUtf8(queue[0][7].toByteArray());
    EXPECT_TRUE(log.contains(QStringLiteral("PAPOCS=2y13sq71i4\r\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("SENDERADDRESS=arved@kala.test\r\n")));
    // Newest first, as the list shows them.
    const QStringList subjects{QStringLiteral("Kala AS Arve nr. A-3"),
                               QStringLiteral("Kala AS Invoice No. A-2"),
                               QStringLiteral("Kala AS Arve nr. A-1")};
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(queue[i][0].toString(), sessionId);
        EXPECT_EQ(queue[i][1].toInt(), 1);
        // The subject is the company name, the invoice words and the number. A-2 goes to the
        // customer with invoice form 1, so its words stay English while the other two take the
        // translation.
        EXPECT_EQ(queue[i][3].toString(), subjects[i - 1]);
        EXPECT_EQ(queue[i][4].toString(), InvoiceMailAttachmentName(subjects[i - 1]));
        // Rows run from newest to oldest, so i = 1 gives A-3 and i = 3 gives A-1. The text comes
        // from the invoice's own line, which proves that each row holds the PDF of its own
        // invoice.
        EXPECT_TRUE(PdfText(queue[i][6].toByteArray()).contains(QStringLiteral("Work on A-%1").arg(4 - i)));
    }
    EXPECT_EQ(queue[2][5].toString(), QStringLiteral("wood@wood.test"));
    EXPECT_TRUE(m->MailerStarted);
    const QString company = GetParam() == TCompanyEngine::File
                                ? session.Data()->DatabaseDirectory()
                                : QStringLiteral("server://%1:%2/%3")
                                      .arg(session.Data()->Session.RemoteAddress)
                                      .arg(session.Data()->Session.RemotePort)
                                      .arg(session.Data()->Session.RemoteDatabase);
    EXPECT_EQ(ArgsOf(mailer), (QStringList{company, QStringLiteral("0")}));
    // The invoice window is back on the invoice it showed.
    EXPECT_EQ(window->CurrentId(), invoices[0]);
}

TEST_P(InvoiceMailingTest, CancelAfterOneKeepsTheRowsAndStartsNothing)
{
    auto m = Mailing();
    // The hook runs inside btnOKClick after each prepared invoice, counting from 1, so Cancel is
    // pressed while the job is still going.
    m->AfterInvoice = [&m](int ordinal) {
        if (ordinal == 1)
            m->Progress->btnCancelClick();
    };
    m->btnOKClick();
    // The settings row and the one invoice that was finished before Cancel.
    EXPECT_EQ(Queue().size(), 2);
    EXPECT_FALSE(m->MailerStarted);
    // No file is expected, so the whole wait passes; 300 ms keeps it short.
    EXPECT_TRUE(ArgsOf(mailer, 300).isEmpty());
}

TEST_P(InvoiceMailingTest, APdfFailureStartsTheMailerWithTheRowsMade)
{
    auto m = Mailing();
    m->AfterInvoice = [](int ordinal) {
        if (ordinal == 1)
            TDatabase::FailNthWriteForTests(1); // the next invoice's preparation
    };
    m->btnOKClick();
    EXPECT_EQ(messages, QStringList{window->T(QStringLiteral(
                            "The PDF file creation failed. Please check your printer settings"))});
    // Settings row and A-3. Unlike Cancel, a failure on the second invoice still hands over what
    // was made.
    EXPECT_EQ(Queue().size(), 2);
    EXPECT_TRUE(m->MailerStarted);
}

TEST_P(InvoiceMailingTest, TheQueueWrittenWithEachWriteFailingLeavesNothingAndStartsNothing)
{
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        auto m = Mailing();
        // Armed after the last invoice, so the failure falls in the writes that follow the PDFs.
        // With n = 4 three writes succeed before the fourth fails, and the queue must still end up
        // empty, so the earlier ones have to be undone.
        m->AfterInvoice = [n](int ordinal) {
            if (ordinal == 3)
                TDatabase::FailNthWriteForTests(n);
        };
        m->btnOKClick();
        EXPECT_TRUE(Queue().isEmpty());
        EXPECT_FALSE(m->MailerStarted);
        EXPECT_EQ(messages.size(), 1);
        // Clears the counter so that a failure not yet used up cannot hit the next round's work.
        TDatabase::FailNthWriteForTests(0);
    }
    EXPECT_TRUE(ArgsOf(mailer, 300).isEmpty());
}

TEST_P(InvoiceMailingTest, AnotherWorkstationsWaitingJobIsAskedAbout)
{
    TDatabase other;
    // A second connection plays the other workstation; its row has status 1, the same as a queued
    // invoice.
    session.Connect(other);
    other.Execute(QStringLiteral("INSERT INTO yrva (SESSIONID, STATUS, INVOICEID) VALUES ('other', 1, ?)"),
                  {invoices[2]});
    auto m = Mailing();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "No"
    m->btnOKClick();
    // After "No" the other workstation's row is still the only one.
    ASSERT_EQ(Queue().size(), 1);
    EXPECT_FALSE(m->MailerStarted);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Yes"
    m->btnOKClick();
    // After "Yes" there are four rows, settings and three invoices, so the other job's row has
    // been replaced rather than added to.
    EXPECT_EQ(Queue().size(), 4);
    EXPECT_TRUE(m->MailerStarted);
}

TEST_P(InvoiceMailingTest, NoMailerNoServerFileOrNoServerFoundQueuesNothing)
{
    auto m = Mailing();
    m->MailerProgram = programs.filePath(QStringLiteral("missing-yrva"));
    m->btnOKClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InvoiceMailingText::MailerMissing)});
    EXPECT_TRUE(Queue().isEmpty());
    m->MailerProgram = mailer;
    messages.clear();

    // The ini list has not been written yet either, so there is nothing to import and the job
    // stops with a message.
    QFile::remove(ServerList());
    m->btnOKClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InvoiceMailingText::NoServerFile)});
    // The ini list is imported; its only server is of kind 2, so the scan finds none.
    QFile ini(m->ServerIniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[_SETTINGS_]\nX=1\n[Only]\nAddress=127.0.0.1\nPort=1\nSPType=2\n");
    ini.close();
    Remember(0);
    // Queued ahead because the failure window opens modally from within WaitForScan, where the
    // test cannot answer it.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    m->btnOKClick();
    WaitForScan();
    EXPECT_TRUE(QFileInfo::exists(ServerList()));
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown()[0].FormName, QStringLiteral("frmEmailInfo"));
    EXPECT_EQ(m->EmailInfo->State(), 3);
    EXPECT_EQ(m->EmailInfo->lblInfo1->text(), QLatin1String(InvoiceMailingText::ScanFailed1));
    EXPECT_TRUE(m->isEnabled());
    EXPECT_TRUE(Queue().isEmpty());
    EXPECT_FALSE(m->MailerStarted);
}

TEST_P(InvoiceMailingTest, AScanFindsAServerAndQueues)
{
    TSmtpTestServer smtp(TSmtpServerOptions{});
    TSmtpServerRow dead;
    dead.AutoID = 1;
    dead.Address = QStringLiteral("127.0.0.1");
    dead.Port = 1; // nothing listens
    dead.Param1 = 9;
    // Shares the address with the dead entry; only the port leads to the listening test server.
    TSmtpServerRow live = dead;
    live.AutoID = 2;
    live.Port = smtp.Port();
    live.Param1 = 3;
    WriteSmtpServerList(ServerList(), {dead, live});
    Remember(7); // no longer in the list: a scan
    auto m = Mailing();
    m->btnOKClick();
    // OK has returned with the scan still running. The window stays disabled meanwhile, and the
    // queue is written during WaitForScan.
    EXPECT_FALSE(m->isEnabled());
    WaitForScan();
    EXPECT_EQ(Queue().size(), 4);
    EXPECT_TRUE(m->MailerStarted);
    // The AutoID of the server that answered replaces the stale 7, so it is now the remembered
    // one.
    EXPECT_EQ(
        TIniFile(SettingsIni())
            .ReadString(QStringLiteral("fParams2Window"), QStringLiteral("lblLastServerID_Caption"), {}),
        QStringLiteral("2"));
    EXPECT_TRUE(m->EmailInfo->memLog->toPlainText().contains(QStringLiteral(" 250 OK ")));
}

TEST_P(InvoiceMailingTest, BulkPrintingAsksForThePrinterOnceAndSkipsUntickedRows)
{
    TTestPrinter printer;
    auto m = Mailing(0);
    ASSERT_EQ(m->Rows.size(), 3u);
    m->grdPreview->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(m->lblSelected->text(), QStringLiteral("2"));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    m->btnOKClick();
    EXPECT_EQ(printer.Jobs().size(), 2);
    // Only one answer was queued for two print jobs; none left over means the printer was asked
    // for exactly once.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // Nothing ticked: OK does nothing.
    for (int r = 0; r < 3; ++r)
        m->grdPreview->item(r, 0)->setCheckState(Qt::Unchecked);
    m->btnOKClick();
    EXPECT_EQ(printer.Jobs().size(), 2);
}

TEST_P(InvoiceMailingTest, ThePeriodWindowRefusesWhileEditingOrWhileTheMailerSends)
{
    TfrmInvoiceMailingReport period;
    period.SetPeriod(EncodeDate(2014, 5, 1), EncodeDate(2014, 5, 31));
    int shown = 0;
    // Counts how often the period window gets as far as the mailing window; a refusal must leave
    // it at 0.
    period.BeforeMailingShown = [&](TfrmInvoiceMailing& m) {
        ++shown;
        EXPECT_EQ(m.Mode, period.edtOutput->currentIndex() == 0 ? 1 : 0);
        EXPECT_EQ(m.FromDate, EncodeDate(2014, 5, 1));
        EXPECT_TRUE(m.ContractsOnly);
    };
    period.chkContractsOnly->setChecked(true);
    // An enabled Save button on the invoice window is what counts as editing.
    window->btnSave->setEnabled(true); // an invoice being edited
    period.btnOKClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InvoiceMailingText::EditingInvoice)});
    EXPECT_EQ(shown, 0);
    window->btnSave->setEnabled(false);

    QTemporaryDir run;
    const QByteArray savedRun = qgetenv("ZOLBEK_RUNTIME_DIR");
    qputenv("ZOLBEK_RUNTIME_DIR", run.path().toUtf8());
    {
        // Answers 1, meaning busy, to the mailer query. It lives only to the end of this block,
        // before the runtime folder is put back.
        TMessageEndpoint standIn(
            QLatin1String(MailerWindowClass),
            [](unsigned msg, qintptr, qintptr) -> qintptr { return msg == MailerQueryMessage ? 1 : 0; });
        messages.clear();
        period.edtOutput->setCurrentIndex(0);
        period.btnOKClick();
        EXPECT_EQ(messages, QStringList{QStringLiteral("E-mailing invoices is already in progress.")});
        EXPECT_EQ(shown, 0);
        // Printing does not ask the mailer.
        period.edtOutput->setCurrentIndex(1);
        TModalHub::QueueAnswer(TModalAnswer::Cancel());
        period.btnOKClick();
        EXPECT_EQ(shown, 1);
    }
    qputenv("ZOLBEK_RUNTIME_DIR", savedRun);
}

TEST_P(InvoiceMailingTest, ThePeriodWindowsChoiceIsWhatTheMailerGets)
{
    // Besides the three invoices of May to customers with an address: one of April, one sent already,
    // and one to a customer without an address.
    Invoice("A-0", "2014-04-30", local);
    const int sent = Invoice("A-4", "2014-05-05", local);
    Db().Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = '2014-05-06 09:00:00' WHERE ID = ?"),
                 {sent});
    Invoice("A-5", "2014-05-06", Customer("Pold OU", "", ""));
    QTemporaryDir run; // no mailer of another test answers here
    const QByteArray savedRun = qgetenv("ZOLBEK_RUNTIME_DIR");
    qputenv("ZOLBEK_RUNTIME_DIR", run.path().toUtf8());

    // The window deletes itself on closing, and the QPointer turning null is how the test sees
    // that.
    QPointer<TfrmInvoiceMailingReport> period = new TfrmInvoiceMailingReport();
    period->Show();
    // Its title shows whole.
    EXPECT_GE(period->width(), WindowTitleWholeWidth(*period));
    // The window opens on this month up to today, to be e-mailed, contracts or not.
    EXPECT_EQ(period->cbQuickPeriod->currentIndex(), 0);
    EXPECT_EQ(period->datFrom->Date(), EncodeDate(2014, 5, 1));
    // The fixture's clock stands at 10 May 2014, so the current month runs from the 1st to the
    // 10th.
    EXPECT_EQ(period->datTo->Date(), EncodeDate(2014, 5, 10));
    EXPECT_EQ(period->edtOutput->currentIndex(), 0);
    EXPECT_FALSE(period->chkContractsOnly->isChecked());
    // Sets only paths, the mailer and the invoice window. Mode and dates are left alone, so the
    // list below shows what the period window passed on.
    period->BeforeMailingShown = [this](TfrmInvoiceMailing& m) {
        m.ServerListPath = ServerList();
        m.ServerIniPath = files.filePath(QStringLiteral("SMTPServers.ini"));
        m.SettingsIniPath = SettingsIni();
        m.MailerProgram = mailer;
        m.InvoiceWindow = window.get();
    };
    QStringList listed;
    bool closedItself = false;
    // Runs while the mailing window is modal inside the click on the period window's OK, so the
    // locals captured by reference are still alive.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& m = static_cast<TfrmInvoiceMailing&>(form);
        EXPECT_EQ(m.Caption(), QStringLiteral("Preview of invoices to be emailed"));
        EXPECT_EQ(m.btnOK->text(), QStringLiteral("Send"));
        for (int r = 0; r < m.grdPreview->rowCount(); ++r)
            listed << m.grdPreview->item(r, 2)->text();
        // The user leaves A-2 out and sends the rest.
        const int second = int(listed.indexOf(QStringLiteral("A-2")));
        // A missing A-2 gives index -1, and item() would then return null.
        if (second >= 0)
            m.grdPreview->item(second, 0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(m.lblSelected->text(), QStringLiteral("2"));
        m.btnOK->click();
        QCoreApplication::processEvents(); // its close once the mailer started
        closedItself = !m.IsModal();
        // No result is given, since the window should already have closed itself.
        return mrNone;
    }));
    period->btnOK->click();
    QCoreApplication::processEvents();
    // processEvents does not deliver deferred deletes posted at this level, so they are sent
    // explicitly before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qputenv("ZOLBEK_RUNTIME_DIR", savedRun);

    EXPECT_EQ(listed, (QStringList{"A-3", "A-2", "A-1"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const auto queue = Queue();
    // The settings row plus A-3 and A-1; A-2 was unticked, and A-0, A-4 and A-5 were never listed.
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue[0][1].toInt(), 999); // the job's settings
    EXPECT_EQ(queue[1][2].toInt(), invoices[2]);
    EXPECT_EQ(queue[2][2].toInt(), invoices[0]);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(queue[i][1].toInt(), 1);
        EXPECT_EQ(queue[i][5].toString(), QStringLiteral("mets@mets.test"));
    }
    EXPECT_EQ(ArgsOf(mailer).size(), 2);
    // Both windows are closed after the hand-over.
    EXPECT_TRUE(closedItself);
    EXPECT_TRUE(period.isNull());
    // Does nothing when the window has deleted itself, and frees it when the check above failed.
    delete period.data();
}

// Runs each test once per engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceMailingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
