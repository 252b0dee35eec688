// The mailing as the main window reaches it: "Invoice e-mailing/printing" opens the period window, and
// the mailer's notice of sent invoices brings their sent dates into the open invoice list.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceMailingReport.h"
#include "documents/sales/fInvoiceOpen.h"
#include "documents/sales/fSalesWindows.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tMainFixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class InvoiceMailingMainTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        db.ExecuteScript(QStringLiteral(
            "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 1);"
            "INSERT INTO CONTACTS (Company, Email, RELATIONTYPE) VALUES ('Mets OU', 'mets@mets.test', 0);"
            "INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, ISDELETED) VALUES ('A-1', "
            "'2014-05-06', '2014-05-06', 10, 0);"));
        invoice = int(db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM INVOICES")).toInt());
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        Login.reset();
        TMainWindowFixture::TearDown();
        RegisterDocumentEditor('M', nullptr);
    }
    std::unique_ptr<TfrmUserLogin> Login;
    int invoice = 0;
};

TEST_F(InvoiceMailingMainTest, TheCommandOpensThePeriodWindowAndTheNoticeShowsSentDates)
{
    TRibbonCommand* command = Main->Command(QStringLiteral("menInvoiceEmailing"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->Enabled());
    // The entry is there for the user to reach (it stayed hidden before the window existed); the
    // dispatch row opens the window.
    EXPECT_TRUE(command->Visible());
    EXPECT_TRUE(Main->RunCommand(QStringLiteral("menInvoiceEmailingClick"), command));
    auto* period = qobject_cast<TfrmInvoiceMailingReport*>(
        Main->FindOwnedForm(QStringLiteral("frmInvoiceMailingReport")));
    ASSERT_NE(period, nullptr);
    EXPECT_TRUE(period->isVisible());
    EXPECT_TRUE(period->StayOnTop());
    // The first period choice is applied.
    EXPECT_GT(period->cbQuickPeriod->count(), 0);
    EXPECT_GT(period->datFrom->Date(), 0);
    EXPECT_GE(period->datTo->Date(), period->datFrom->Date());
    period->Close();

    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    frmInvoice->btnOpenClick();
    ASSERT_NE(frmInvoiceOpen, nullptr);
    ASSERT_TRUE(frmInvoiceOpen->tblInvoices->Locate(QStringLiteral("ID"), invoice));
    EXPECT_TRUE(frmInvoiceOpen->tblInvoices->FieldByName(QStringLiteral("EMAIL_SENT_DATE"))->IsNull());
    // The mailer marks the invoice sent from its own connection and sends its notice.
    TDatabase mailer;
    mailer.OpenCompanyFolder(Company->Folder());
    mailer.Execute(QStringLiteral("UPDATE INVOICES SET EMAIL_SENT_DATE = '2014-05-07 08:00:00' WHERE ID = ?"),
                   {invoice});
    Main->WMInvoicesSent();
    ASSERT_TRUE(frmInvoiceOpen->tblInvoices->Locate(QStringLiteral("ID"), invoice));
    EXPECT_FALSE(frmInvoiceOpen->tblInvoices->FieldByName(QStringLiteral("EMAIL_SENT_DATE"))->IsNull());
}

// The list's "Send Emails" is there only while "development.txt" lies beside the program; it opens the
// invoice mailing window.
TEST_F(InvoiceMailingMainTest, TheListsSendEmailsIsADevelopersCommand)
{
    QTemporaryDir program;
    Main->ProgramFolder = program.path() + QLatin1Char('/');
    {
        TfrmInvoiceOpen list;
        EXPECT_TRUE(list.btnMailing->isHidden());
    }
    QFile marker(program.filePath(QStringLiteral("development.txt")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    TfrmInvoiceOpen list;
    EXPECT_FALSE(list.btnMailing->isHidden());
    EXPECT_EQ(list.btnMailing->text(), QStringLiteral("Send Emails"));
    QString shown;
    TModalHub::QueueAnswer(TModalAnswer::Do([&shown](TForm& form) {
        shown = QLatin1String(form.metaObject()->className());
        return int(mrCancel);
    }));
    list.btnMailing->click();
    EXPECT_EQ(shown, QStringLiteral("TfrmInvoiceMailing"));
}

} // namespace
