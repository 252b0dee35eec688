// The main window's commands reach the cash payment window: "Cash Journals" and the two
// equalization commands each open it in their kind, and a journal batch of a tax equalization
// opens it in kind 2 on that payment.

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "payments/fCashPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tMainFixture.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Drives the main window's commands by name and reads the result from the global frmCashPayment.
// SetUp first fills the company's database by script, then builds the main window on that
// company's folder and signs in Mari, who is not an administrator. Each test presses a command or
// opens a batch, checks the window's kind and contents, and closes it before asking for another
// kind.
class CashPaymentCommandsTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        // The second test looks up 'Offset' and 'Tax office' by name, so these names must stay in
        // step with it. The row ids are not fixed and are read back.
        db.ExecuteScript(QStringLiteral(
            "DELETE FROM CASH;"
            "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Till', 1, 1, 1);"
            "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Offset', 4, 1, 1);"
            "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Buyer', 0);"
            "INSERT INTO CONTACTS (Company, RELATIONTYPE, ISTAXCOLLECTOR) VALUES ('Tax office', 1, 1);"
            "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        // The ribbon is handed over before SelectUser, so that it is already set when the sign-in
        // runs.
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        // Login holds a pointer to the main window's ribbon, so it goes before the base class
        // takes down its part.
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    TDatabase& Db() { return *Data->database; }
    void Click(const char* command) { Main->Command(QLatin1String(command))->Click(QString()); }
    // The window closed as the user closes it, so that another kind may be opened.
    void CloseCash()
    {
        if (frmCashPayment)
            frmCashPayment->Close();
    }

    std::unique_ptr<TfrmUserLogin> Login;
};

TEST_F(CashPaymentCommandsTest, EachCommandOpensItsKind)
{
    struct Case {
        const char* Command;
        int Kind;
        const char* Caption;
    };
    // Kind 0 comes round again at the end, to show that a window last used for kind 2 gets its
    // first kind and caption back.
    const Case cases[] = {{"menCashPayments", 0, "Cash Payment"},
                          {"menSettlement", 1, "Customer / Vendor Equalization"},
                          {"menTaxSettlement", 2, "Tax Equalization"},
                          {"menCashPayments", 0, "Cash Payment"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Command);
        Click(c.Command);
        ASSERT_NE(frmCashPayment, nullptr);
        EXPECT_TRUE(frmCashPayment->isVisible());
        EXPECT_EQ(frmCashPayment->PaymentKind, c.Kind);
        EXPECT_EQ(frmCashPayment->Caption(), QLatin1String(c.Caption));
        EXPECT_TRUE(frmCashPayment->btnNew->isVisibleTo(frmCashPayment));
        CloseCash();
        // The window is still read after Close, so closing must hide it and leave the global
        // pointer valid.
        EXPECT_FALSE(frmCashPayment->isVisible());
    }
}

TEST_F(CashPaymentCommandsTest, AJournalBatchOpensItsPaymentInItsKind)
{
    const int tax =
        Db().ExecuteScalar(QStringLiteral("SELECT AUTOINC FROM CONTACTS WHERE COMPANY = 'Tax office'"))
            .toInt();
    const int offset =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CASH WHERE NAME = 'Offset'")).toInt();
    const int batch = [&] {
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, NR, IMPORTED, ISDELETED) VALUES ('C', "
                           "'2014-05-02', 2, 0, 0)"));
        // Read before the payment is inserted, since that insert gives the connection a new last
        // id.
        return int(Db().LastInsertId());
    }();
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, ISDELETED, PARTNERID, PARTNERTYPE, CURRENCYID, "
                       "CURRENCYRATE, SUMMA, CASHID, BATCHID, BATCHINFO) VALUES (0, '2014-05-02', 0, ?, 3, "
                       "1, 1, -10, ?, ?, 'TE - 2')"),
        {tax, offset, batch});
    const int payment = int(Db().LastInsertId());
    // The window is first used in kind 0, so opening the batch has to change the kind and cannot
    // pass on a fresh window's settings.
    Click("menCashPayments");
    ASSERT_NE(frmCashPayment, nullptr);
    CloseCash();
    Main->OpenDocumentById(QStringLiteral("C"), batch);
    EXPECT_TRUE(frmCashPayment->isVisible());
    EXPECT_EQ(frmCashPayment->PaymentKind, 2);
    EXPECT_EQ(frmCashPayment->CurrentPaymentId(), payment);
    EXPECT_EQ(frmCashPayment->btnBatch->text(), QStringLiteral("TE - 2"));
}

} // namespace
