// The payment-order chooser and the pop-up's payment-order row through the main window: the list
// offers the orders of a non-zero amount by date, "Edit" hands the current order to the main window,
// Esc and an empty list hand none over; a payment-order row runs the "Payment Orders" command, which
// opens (once) the window registered for it with that order.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uMainHelpers.h"
#include "payments/fChooseBpayment.h"
#include "payments/fLinkedDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tMainFixture.h"

#include <QKeyEvent>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Runs the chooser and the pop-up under a real main window with an ordinary user logged in. Orders
// are added by each test, and messages are collected in a list instead of being shown, so that
// tests can compare them.
class ChooseBpaymentTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        // The user is no administrator, so the two payment-order columns decide what is allowed;
        // the last test takes the edit right away again.
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, PAYMENTORDERSE, PAYMENTORDERSV) "
                                  "VALUES ('Mari', 0, 'X', 'X')"));
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Supplier', 1)"));
        // Each id is read right after its insert, because LastInsertId knows only the latest one.
        vendor = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        customer = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO BANK (BANKNAME, BANKACCOUNTNR) VALUES ('Main', 'EE12')"));
        bank = int(db.LastInsertId());
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        // The login form works on the main window's ribbon, so it gets the ribbon before a user is
        // selected.
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        SetMessageWindowHook([this](const QString& text) { messages << text; });
    }
    void TearDown() override
    {
        // The factory registered by a test captures a local variable of that test by reference, so
        // it must not outlive it. The same holds for the message hook, which captures the fixture.
        RegisterWindowFactory(QStringLiteral("frmBankCom"), {});
        SetMessageWindowHook({});
        // The login form holds a pointer to the main window's ribbon and therefore goes first.
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    // A null sent is stored as SQL NULL, "True" as true and any other text as false, so all three
    // states of the column can be made.
    int Order(const char* date, double summa, int partner, int kind, const char* sent)
    {
        TDatabase& db = Company->Db();
        db.Execute(
            QStringLiteral("INSERT INTO BPAYMENTS (BANKID, DATE, PERIODID, ISDELETED, PARTNERID, SUMMA, "
                           "DOCNO, CUSTOMERVENDOR, SENT, COMMENT) VALUES (?, ?, 1, 0, ?, ?, 7, ?, ?, "
                           "'note')"),
            {bank, QLatin1String(date), partner, summa, kind,
             sent ? QVariant(QLatin1String(sent) == QLatin1String("True")) : QVariant()});
        return int(db.LastInsertId());
    }
    // The ids come in the order of the grid's rows, so comparing them checks the sorting as well
    // as the selection.
    std::vector<int> ListedIds(TfrmChooseBpayment& chooser)
    {
        std::vector<int> ids;
        for (int row = 0; row < chooser.RowCount(); ++row)
            ids.push_back(chooser.Grid->RowValue(row, QStringLiteral("ID")).toInt());
        return ids;
    }
    // The key goes straight to the grid's handler, without focus or an event loop, and the handler
    // must report that it used the key.
    static void PressKey(TfrmChooseBpayment& chooser, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        bool handled = false;
        chooser.Grid->OnKeyDown(chooser.Grid, &event, handled);
        EXPECT_TRUE(handled);
    }
    std::unique_ptr<TfrmUserLogin> Login;
    QStringList messages;
    int vendor = 0, customer = 0, bank = 0;
};

TEST_F(ChooseBpaymentTest, TheListOffersNonZeroOrdersByDateAndEditHandsTheChoiceOver)
{
    // The orders are added out of date order: 10, 5, 1 and 20 March. The one of 5 March is zero
    // and drops out, which leaves 1, 10 and 20 March. The amount of -0.01 shows that neither
    // negative nor very small amounts count as zero.
    const int later = Order("2014-03-10", 250, vendor, 1, "True");
    Order("2014-03-05", 0, vendor, 1, nullptr); // a zero amount is never offered
    const int earlier = Order("2014-03-01", 80, customer, 0, nullptr);
    const int tiny = Order("2014-03-20", -0.01, customer, 0, "False");
    // A leftover choice is planted here to prove that making a chooser clears it.
    Main->ChosenPaymentOrderId = 99;
    TfrmChooseBpayment chooser(Main.get());
    // Made anew, the chooser starts without a choice.
    EXPECT_EQ(Main->ChosenPaymentOrderId, 0);
    chooser.Show();
    EXPECT_EQ(ListedIds(chooser), (std::vector<int>{earlier, later, tiny}));
    // The grid's first summary counts the rows offered, so the zero order is not in it.
    EXPECT_EQ(chooser.Grid->SummaryText(0), QStringLiteral("3"));
    TGridColumn* sent = chooser.Grid->ColumnByName(QStringLiteral("colSent"));
    EXPECT_EQ(sent->Kind(), TColumnKind::ckCheck);
    EXPECT_EQ(chooser.Grid->DisplayText(0, chooser.Grid->ColumnByName(QStringLiteral("colCompany"))),
              QStringLiteral("Buyer"));
    EXPECT_EQ(chooser.Grid->DisplayText(1, chooser.Grid->ColumnByName(QStringLiteral("colAccountNr"))),
              QStringLiteral("EE12"));

    // The order located is in the second row, so the choice below cannot come from a chooser that
    // simply takes the first one.
    ASSERT_TRUE(chooser.LocateOrder(later));
    PressKey(chooser, Qt::Key_Return);
    EXPECT_EQ(chooser.ChosenId, later);
    EXPECT_EQ(Main->ChosenPaymentOrderId, later);
    // The partner kind comes from the chosen order's CUSTOMERVENDOR, which is 1 for this vendor.
    EXPECT_EQ(Main->ChosenPaymentOrderPartnerKind, 1);
    EXPECT_FALSE(chooser.isVisible());
}

TEST_F(ChooseBpaymentTest, EscAndAnEmptyListHandNoChoiceOver)
{
    Order("2014-03-10", 250, vendor, 1, nullptr);
    {
        TfrmChooseBpayment chooser(Main.get());
        // ShowModal does not return until the form closes, so the key press is queued beforehand.
        // The answer itself gives mrNone, so the mrCancel below has to come from the Esc handler.
        TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
            PressKey(static_cast<TfrmChooseBpayment&>(form), Qt::Key_Escape);
            return int(mrNone);
        }));
        EXPECT_EQ(chooser.ShowModal(), int(mrCancel));
        EXPECT_EQ(chooser.ChosenId, 0);
        EXPECT_EQ(Main->ChosenPaymentOrderId, 0);
    }
    Company->Db().Execute(QStringLiteral("DELETE FROM BPAYMENTS"));
    TfrmChooseBpayment chooser(Main.get());
    EXPECT_EQ(chooser.RowCount(), 0);
    // "Edit" is clicked with no current order: the form must close as cancelled and leave the main
    // window's choice at 0.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        static_cast<TfrmChooseBpayment&>(form).btnEditClick();
        return int(mrNone);
    }));
    EXPECT_EQ(chooser.ShowModal(), int(mrCancel));
    EXPECT_EQ(Main->ChosenPaymentOrderId, 0);
}

TEST_F(ChooseBpaymentTest, APaymentOrderRowOpensTheRegisteredWindowWithThatOrder)
{
    // The pop-up that already exists is used if there is one; a new one belongs to the main
    // window, which frees it.
    TfrmTest* popUp = frmTest ? frmTest : new TfrmTest(Main.get());
    // With this handler cleared, the row goes through the main window's command.
    popUp->OpenPaymentOrder = nullptr;
    TLinkedDocument row;
    row.Type = QStringLiteral("BANKCOM");
    row.Id = 31;
    row.BatchInfo = QStringLiteral("Makseko.");
    TLinkedDocumentsRequest request;
    request.CallerKind = QStringLiteral("GeneralLedger");
    request.Rows = {row};
    request.OpenAtOnce = true;

    // The stand-in of the payment orders list, made by the command.
    std::vector<int> opened;
    // The order's id is noted at the moment the window is made, because PaymentOrderToOpen is back
    // at 0 once the command is done.
    RegisterWindowFactory(QStringLiteral("frmBankCom"), [&opened](TfrmMain& owner, int) -> TForm* {
        opened.push_back(PaymentOrderToOpen);
        auto* list = new TForm(&owner);
        // Closing must free the list, otherwise the first one would remain a child of the main
        // window and be counted below.
        list->SetDefaultCloseAction(TCloseAction::caFree);
        return list;
    });
    messages.clear();
    popUp->Fill(request);
    ASSERT_EQ(opened, std::vector<int>{31});
    EXPECT_EQ(PaymentOrderToOpen, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    // The factory gives the list no object name, so the name it is found under is set by the code
    // that called the factory.
    TForm* list = Main->FindOwnedForm(QStringLiteral("frmBankCom"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());

    // An open list is closed, so that the one the command makes opens the new order.
    request.Rows[0].Id = 32;
    popUp->Fill(request);
    EXPECT_EQ(opened, (std::vector<int>{31, 32}));
    int lists = 0;
    // Qt allows several children with the same name, so they are counted; finding one would not
    // show that the first list is gone.
    for (QObject* child : Main->children())
        if (child->objectName() == QLatin1String("frmBankCom"))
            ++lists;
    EXPECT_EQ(lists, 1);

    // Without the edit right of payment orders the row is refused and nothing opens.
    Company->Db().Execute(QStringLiteral("UPDATE USERS SET PAYMENTORDERSE = '-'"));
    // The user is selected again so that the changed right takes effect for the session.
    Login->OpenUsers();
    ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    messages.clear();
    popUp->Fill(request);
    // The count stays at 2: the refusal comes before the factory is called.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Your user account has no rights to access payment orders")});
}

} // namespace
