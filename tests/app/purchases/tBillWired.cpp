// The bill window as the main window reaches it: registered behind the module letter 'O', opened by
// the Bills command and by a journal batch, and refused while a bill is being entered.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uMainHelpers.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fBillOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tMainFixture.h"

#include <QToolButton>

namespace {

class BillWiredTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        db.ExecuteScript(
            QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                           "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask OÜ', 1);"));
        firstBatch = AddBill(db, "B-1", 'O');
        secondBatch = AddBill(db, "B-2", 'O');
        db.Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE) VALUES ('M', '2014-05-06')"));
        invoiceBatch = int(db.LastInsertId());
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        // The program's messages, caught here whatever an earlier case left as the message window.
        SetMessageWindowHook([this](const QString& text) { messages << text; });
    }
    void TearDown() override
    {
        Login.reset();
        TMainWindowFixture::TearDown();
        InstallWindowHooks();
    }
    // A bill of 6 May 2014 with its journal batch; answers the batch.
    static int AddBill(TDatabase& db, const char* nr, char module)
    {
        db.Execute(
            QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED) VALUES (?, '2014-05-06', 0)"),
            {QString(QLatin1Char(module))});
        const int batch = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO BILLS (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, BATCHID, ISDELETED) "
                           "VALUES (?, '2014-05-06', '2014-05-06', 10, ?, 0)"),
            {QLatin1String(nr), batch});
        db.Execute(QStringLiteral("INSERT INTO BILLDETAILS (BILLID, DESCRIPTION, LSUM, HIDENLINENO) "
                                  "VALUES (?, 'line', 10, 1)"),
                   {int(db.LastInsertId())});
        return batch;
    }
    std::unique_ptr<TfrmUserLogin> Login;
    QStringList messages;
    int firstBatch = 0, secondBatch = 0, invoiceBatch = 0;
};

TEST_F(BillWiredTest, TheBillsCommandAndABatchReachTheWindowUnlessABillIsInEdit)
{
    ASSERT_EQ(DocumentEditor('O'), TfrmBill::DocumentEditor());
    Main->Command(QStringLiteral("menBills"))->Click();
    ASSERT_NE(frmBill, nullptr);
    EXPECT_TRUE(frmBill->isVisible());
    EXPECT_EQ(frmBill->edtONr->text(), QStringLiteral("B-2"));

    Main->OpenDocumentById(QStringLiteral("O"), firstBatch);
    EXPECT_EQ(frmBill->edtONr->text(), QStringLiteral("B-1"));
    EXPECT_FALSE(frmBill->btnPrev->isEnabled());
    EXPECT_TRUE(frmBill->btnNext->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // An invoice's batch is not a bill's.
    Main->OpenDocumentById(QStringLiteral("O"), invoiceBatch);
    EXPECT_EQ(
        messages,
        QStringList{QStringLiteral("The document of journal batch %1 was not found").arg(invoiceBatch)});
    EXPECT_EQ(frmBill->edtONr->text(), QStringLiteral("B-1"));

    // A bill being entered keeps the window where it is.
    messages.clear();
    ASSERT_TRUE(frmBill->NewDocument());
    Main->OpenDocumentById(QStringLiteral("O"), secondBatch);
    EXPECT_EQ(
        messages,
        QStringList{
            "To open the document, please finish the current bill you are editing or adding right now"});
    EXPECT_TRUE(frmBill->Editing());
    frmBill->btnCancelClick();
    EXPECT_FALSE(frmBill->Editing());
    EXPECT_EQ(frmBill->edtONr->text(), QStringLiteral("B-2"));
}

} // namespace
