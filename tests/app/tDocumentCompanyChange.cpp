// The long-lived document editors across a company change: after the data module opens another
// company (a folder, then a server database) a new document is made in that company's working
// tables and shows its values.
#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tCompanyChangeFixture.h"
#include "tests/support/tHeaderKeys.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Adds a payment window that lives across the change, and a bank account whose ID tells the test
// which company the window is reading.
class DocumentCompanyChangeTest : public CompanyChangeTest {
protected:
    // The base TearDown calls this first, before it frees the dialog, the localization and the
    // data module.
    void CloseWindows() override
    {
        delete frmBankPaymentOpen;
        window.reset();
    }
    // Works on whichever company is open at the call, because Db() follows the data module. Bank 1
    // stays and other rows go, so the returned ID belongs to the only other account a new payment
    // could pick.
    int AddBank(const QString& name)
    {
        const int eur =
            Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        Db().Execute(QStringLiteral("DELETE FROM BANK WHERE ID <> 1"));
        Db().Execute(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                    "(?, ?, 0, 1)"),
                     {name, eur});
        return int(Db().LastInsertId());
    }

    std::unique_ptr<TfrmBankPayment> window;
};

// One window object serves both companies. The first payment is cancelled and the window hidden
// before the change, so an account or a table kept from the folder company would show in the
// second half.
TEST_F(DocumentCompanyChangeTest, ANewPaymentAfterTheChangeShowsTheNewCompanysAccount)
{
    const int localBank = AddBank(QStringLiteral("Local bank"));
    window = std::make_unique<TfrmBankPayment>();
    window->Show();
    window->AddNewPayment();
    EXPECT_EQ(window->lstBankAccount->KeyValue().toInt(), localBank);
    EXPECT_EQ(window->datDate->Date(), EncodeDate(2014, 5, 6));
    window->doCancelChanges();
    window->Hide();

    ChangeToServer();
    // Has to follow the change, or the account would be added to the folder company.
    const int serverBank = AddBank(QStringLiteral("Server bank"));
    window->Show();
    window->AddNewPayment();
    // The module's messages are printed on failure, since a refusal to start the payment would be
    // explained there.
    EXPECT_EQ(window->lstBankAccount->KeyValue().toInt(), serverBank)
        << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->datDate->Date(), EncodeDate(2014, 5, 6));
    window->doCancelChanges();
}

// A date refused, the payment cancelled, another company opened: New starts the next payment there
// (and back again), with nothing of the other company's payment left in the window.
TEST_F(DocumentCompanyChangeTest, NewStartsAPaymentAfterARefusedDateAndACompanyChange)
{
    int bank = AddBank(QStringLiteral("Local bank"));
    window = std::make_unique<TfrmBankPayment>();
    // Leaves the window hidden with no payment being edited, which is the state each company
    // change starts from. A failed ASSERT in here ends only the lambda, and the test goes on.
    const auto refuseAndCancel = [this] {
        window->Show();
        // Keyboard focus needs an active window, and the date is refused when Tab leaves its
        // field.
        QApplication::setActiveWindow(window.get());
        // The check below compares the whole list, so earlier messages must go.
        messages.clear();
        QTest::mouseClick(window->btnNew, Qt::LeftButton);
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        // 1990 is far from the fixed clock's 2014. DateToStr writes the date in the format
        // currently set, so the typed text is read as that day.
        HeaderKeys::Type(window->datDate->Editor(), DateToStr(EncodeDate(1990, 1, 1)));
        QTest::keyClick(window->datDate->Editor(), Qt::Key_Tab);
        EXPECT_EQ(messages, QStringList{QStringLiteral(
                                "Date is not in the active financial year. Can not use this date")});
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        EXPECT_FALSE(window->Editing());
        QApplication::setActiveWindow(nullptr);
        window->Hide();
    };
    refuseAndCancel();
    for (const bool toServer : {true, false}) {
        SCOPED_TRACE(toServer ? "to the server" : "back to the folder");
        if (toServer)
            ChangeToServer();
        else
            ChangeToLocal();
        // On the second pass the folder still holds "Local bank" from the start of the test.
        // AddBank deletes it and inserts "Local again", so bank must be taken anew on each pass.
        bank = AddBank(toServer ? QStringLiteral("Server bank") : QStringLiteral("Local again"));
        window->Show();
        messages.clear();
        QTest::mouseClick(window->btnNew, Qt::LeftButton);
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(window->lstBankAccount->KeyValue().toInt(), bank);
        EXPECT_EQ(window->datDate->Date(), EncodeDate(2014, 5, 6));
        QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        window->Hide();
        // Refuses a date in the company just opened too, so the way back to the folder also starts
        // after a refusal.
        refuseAndCancel();
    }
}

// The invoice window alike: New after the change makes the invoice in the new company's working
// tables.
TEST_F(DocumentCompanyChangeTest, ANewInvoiceAfterTheChangeIsMadeInTheNewCompany)
{
    // Settings are stored in the open company's database, so this is called again once the server
    // company is open.
    const auto companyCard = [this] {
        SetUserSetting(Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(Db(), QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Kala AS"));
    };
    companyCard();
    auto invoice = std::make_unique<TfrmInvoice>();
    invoice->Show();
    invoice->btnNewClick();
    ASSERT_TRUE(invoice->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(invoice->tblMInvoices->RecordCount(), 1);
    // Firing the timer by hand spares the case a wait between New and Cancel.
    invoice->tmrToAvoidDoubleClick->Fire();
    invoice->btnCancelClick();
    invoice->Hide();

    ChangeToServer();
    companyCard();
    invoice->Show();
    invoice->btnNewClick();
    ASSERT_TRUE(invoice->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // A row left from the folder company's invoice would make this 2.
    EXPECT_EQ(invoice->tblMInvoices->RecordCount(), 1);
    EXPECT_EQ(invoice->tblMDetails->RecordCount(), 1);
    invoice->tmrToAvoidDoubleClick->Fire();
    invoice->btnCancelClick();
}

} // namespace
