// The payment order editor on both engines through its handlers: a new order from a preselected bank,
// "Show all debts" adopting the payee of the line chosen, a refused amount, an order opened again and
// changed, a save whose write fails, and the close question's three answers.

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fVendor.h"
#include "bankfiles/fBankComDetails.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uWholeText.h"
#include "tests/app/bankfiles/tBankFilesHelp.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tHeaderKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The vendor card saved as a user would, its required lists given their first entry where none is
// chosen; the modal answer of the card.
int SaveVendorCard(TfrmVendor& card)
{
    // An index of -1 or 0 counts as nothing chosen, so entry 1 is the first real one. A list that
    // already stands on an entry is left alone, so an edited card keeps its own values.
    for (QComboBox* required : {card.lstCountry, card.lstAccount, card.lstPrepayment, card.lstCurrency})
        if (required->currentIndex() <= 0)
            required->setCurrentIndex(1);
    // The handler may refuse the save, so Saved decides the answer: a refused card still ends its
    // modal run, with mrCancel.
    card.btnOKClick();
    return card.Saved ? int(mrOk) : int(mrCancel);
}

// Gives each test two vendors with one open bill each, 100 for A and 40 for B, one bank account
// whose next order number is 7, and an editor that is built but not yet shown. OpenNew and
// OpenSaved show it, and the tests then call its handlers or send it keys.
class PaymentOrderDetailsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The return leaves window null. TearDown copes with that, since resetting an empty
        // pointer does nothing.
        if (Stopped())
            return;
        UseEstonianRules();
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        vendorA = Contact("Vendor A", "EE382200221020145685");
        vendorB = Contact("Vendor B", "EE932200221020145686");
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, CURRENCYID, PAYMENTNR) values "
                           "('First', '221020145685', ?, 7)"),
            {eur});
        bank = int(Db().LastInsertId());
        // The bills need the vendor ids and the currency id from above, so they come last. What is
        // kept is the id of the bill's PAID row, not of its BILLS row.
        billA = Bill(vendorA, "A-1", 100);
        billB = Bill(vendorB, "B-1", 40);
        window = std::make_unique<TfrmBankComDetails>();
        // A fixed day between the bills' date of 1 May and their deadline of 20 May keeps the
        // tests independent of the real date.
        window->Today = EncodeDate(2014, 5, 10);
    }
    void TearDown() override
    {
        // The editor goes before the base class takes down the session it was opened on.
        window.reset();
        EngineWindowTest::TearDown();
    }
    int Contact(const char* name, const char* bank1)
    {
        // The last letter of the name becomes the customer code, so "Vendor A" gets the code A,
        // which the key test later types into the payee list. Two names ending in the same letter
        // would share a code.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RelationType, IsTaxCollector, Bank1) "
                           "values (?, ?, 1, 0, ?)"),
            {QLatin1String(name).right(1), QLatin1String(name), QLatin1String(bank1)});
        return int(Db().LastInsertId());
    }
    int Bill(int partner, const char* nr, double total)
    {
        Db().Execute(
            QStringLiteral("insert into BILLS (BILLNR, DOCDATE, DEADLINE, PARTNERID, CURRENCYID, TOTALSUM) "
                           "values (?, '2014-05-01', '2014-05-20', ?, ?, ?)"),
            {QLatin1String(nr), partner, eur, total});
        // Read before the next insert, which has an id of its own. The PAID row needs this one as
        // its BILLID.
        const int id = int(Db().LastInsertId());
        // This row carries the bill's debt: TOTALSUM is what is owed and PAID, starting at 0, is
        // what saved orders have reserved of it.
        Db().Execute(QStringLiteral(
                         "insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, PARTNERID, "
                         "BILLID, BILLNR, DOCDATE) values ('2014-05-20', 0, ?, 0, ?, ?, ?, ?, '2014-05-01')"),
                     {total, eur, partner, id, QLatin1String(nr)});
        // The id of the PAID row just written, the one Paid() reads and Row() looks for.
        return int(Db().LastInsertId());
    }
    double Paid(int paidId)
    {
        return Db().ExecuteScalar(QStringLiteral("select PAID from PAID where ID = ?"), {paidId}).toDouble();
    }
    int Row(int paidId) const
    {
        // Lines are found by their PAID id, so the tests need not rely on the order in which the
        // editor lists the debts.
        for (int r = 0; r < int(window->Details.size()); ++r)
            if (window->Details[std::size_t(r)].PaidId == paidId)
                return r;
        // A bill that is not listed gives -1, which is no valid index, so callers that index
        // Details with the result need the bill to be on show.
        return -1;
    }
    void OpenNew(bool showAllDebts = false)
    {
        // All the inputs are set before Show, which opens the order from them. ShowAllDebts is
        // written each time, so a value left by an earlier opening does not carry over.
        window->NewOrder = true;
        window->PreselectedBankId = bank;
        window->ShowAllDebts = showAllDebts;
        window->Show();
    }
    void ChoosePayee(int partner)
    {
        // The key is put in first, then the handler runs that closing the list by hand would run.
        // No list has to drop down on the screen.
        window->lookClient->SetKeyValue(partner);
        window->lookClientPropertiesCloseUp();
    }
    // The saved order put where the list puts it, then the editor shown for it.
    void OpenSaved(int orderId)
    {
        // This table belongs to the session, not to the window, so it can still hold the row of an
        // earlier call. It is opened if needed and emptied, leaving the wanted order as its only
        // row.
        TMemTable* m = session.Data()->tblMemMain;
        if (!m->Active())
            m->Open();
        while (!m->IsEmpty())
            m->Delete();
        // front() needs a row to be there, so orderId must be a stored order. The tests check the
        // id against 0 before they come here.
        const auto row =
            Db().ExecuteRows(QStringLiteral("select ID, BANKID, DATE, PARTNERID, CURRENCYID, CURRENCYRATE, "
                                            "DOCNO, REFERENCENR, ACCOUNTNR from BPAYMENTS where ID = ?"),
                             {orderId})
                .front();
        m->Append();
        // The names stand in the same order as the columns of the select above, because row[f] is
        // paired with fields[f]. A column added to one must be added to the other, and the count
        // of 9 in the loop raised.
        const char* fields[] = {"ID",           "BANKID", "DATE",        "PARTNERID", "CURRENCYID",
                                "CURRENCYRATE", "DOCNO",  "REFERENCENR", "ACCOUNTNR"};
        for (int f = 0; f < 9; ++f)
            m->FieldByName(QLatin1String(fields[f]))->SetValue(row[f]);
        m->Post();
        // With NewOrder off, Show takes the order from the row just posted and not from the
        // preselected bank.
        window->NewOrder = false;
        window->Show();
    }
    int NewOrderOfA(double amount)
    {
        OpenNew();
        ChoosePayee(vendorA);
        // Only an expectation, so a refused amount does not end the helper. The callers notice a
        // save that did not happen by the id being 0.
        EXPECT_TRUE(window->View1SUMMAPropertiesValidate(Row(billA), amount));
        window->btnSaveClick();
        return window->SavedOrderId;
    }

    std::unique_ptr<TfrmBankComDetails> window;
    // Database ids filled in by SetUp. billA and billB are PAID ids, to be compared with PaidId in
    // Details.
    int eur = 0, vendorA = 0, vendorB = 0, bank = 0, billA = 0, billB = 0;
};

TEST_P(PaymentOrderDetailsTest, NewOrderFromItsBankSavesAndCloses)
{
    OpenNew();
    EXPECT_EQ(window->edtBankAccount->text(), QStringLiteral("221020145685"));
    // The bank's PAYMENTNR is offered as the document number; the stored DOCNO is checked against
    // the same 7 below.
    EXPECT_EQ(window->edtDocNo->text(), QStringLiteral("7"));
    EXPECT_EQ(window->edtCurrency->text(), QStringLiteral("EUR"));
    ChoosePayee(vendorA);
    EXPECT_EQ(window->mem->text(), QStringLiteral("EE382200221020145685"));
    ASSERT_EQ(window->Details.size(), 1U);
    // Ticking a line without typing an amount takes the whole open sum, so the header goes from 0
    // to 100.
    window->View1OKPropertiesEditValueChanged(0, true);
    EXPECT_DOUBLE_EQ(window->Header.Summa, 100);
    window->btnSaveClick();
    ASSERT_TRUE(window->SaveSucceeded()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->SavedBankId, bank);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select DOCNO from BPAYMENTS where ID = ?"), {window->SavedOrderId})
            .toInt(),
        7);
    // Saving reserves the amount on the debt itself: PAID of bill A goes from 0 to 100.
    EXPECT_DOUBLE_EQ(Paid(billA), 100);
}

TEST_P(PaymentOrderDetailsTest, ShowAllDebtsAdoptsThePayeeOfTheLineChosen)
{
    OpenNew(true);
    // No payee is chosen yet, so the bills of both vendors are listed, and the vendor column is
    // needed to tell them apart.
    ASSERT_EQ(window->Details.size(), 2U);
    EXPECT_TRUE(window->VendorColumnShown());
    // The row is looked up before the call, because the choice rebuilds the list: vendor A's bill
    // drops out and bill B is then the only line, at index 0, still ticked with its full 40.
    window->View1OKPropertiesEditValueChanged(Row(billB), true);
    EXPECT_EQ(window->Header.PartnerId, vendorB);
    ASSERT_EQ(window->Details.size(), 1U);
    EXPECT_EQ(window->Details[0].PaidId, billB);
    EXPECT_TRUE(window->Details[0].Ok);
    EXPECT_DOUBLE_EQ(window->Details[0].Summa, 40);
    EXPECT_FALSE(window->VendorColumnShown());
    // With a line chosen, the payee is settled by that line: the list can no longer be changed and
    // the box that widens the debts is hidden.
    EXPECT_TRUE(window->lookClient->ReadOnly());
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    EXPECT_EQ(window->mem->text(), QStringLiteral("EE932200221020145686"));
    EXPECT_DOUBLE_EQ(window->Header.Summa, 40);
    // The box's state is kept for the next order.
    window->btnCancelClick();
    // The flag is off for this second opening, so the ticked box and the two lines can come only
    // from the state the box kept. NewOrder is still set from OpenNew, so this is another new
    // order.
    window->ShowAllDebts = false;
    window->Show();
    EXPECT_TRUE(window->DebtFilterCheckBox->isChecked());
    EXPECT_EQ(window->Details.size(), 2U);
}

TEST_P(PaymentOrderDetailsTest, AmountsAndClamps)
{
    OpenNew();
    ChoosePayee(vendorA);
    // One cent above the open 100 is enough for a refusal. The handler returns false, tells the
    // bill's number and leaves the line's amount at 0.
    EXPECT_FALSE(window->View1SUMMAPropertiesValidate(0, 100.01));
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("Bill No. A-1")));
    EXPECT_TRUE(messages.last().endsWith(QStringLiteral("Press ESC to undo")));
    EXPECT_DOUBLE_EQ(window->Details[0].Summa, 0);
    // An amount within the debt ticks the line by itself and lowers what is open: 100 - 30 = 70.
    EXPECT_TRUE(window->View1SUMMAPropertiesValidate(0, 30));
    EXPECT_TRUE(window->Details[0].Ok);
    EXPECT_DOUBLE_EQ(window->Details[0].Unpaid, 70);
    // 0 clears the tick and gives the open amount back.
    EXPECT_TRUE(window->View1SUMMAPropertiesValidate(0, 0));
    EXPECT_FALSE(window->Details[0].Ok);
    EXPECT_DOUBLE_EQ(window->Details[0].Unpaid, 100);
    // The lower grid.
    window->btnInsertNewRowClick();
    ASSERT_EQ(window->With.size(), 1U);
    window->View2PRICEPropertiesValidate(0, 5);
    // The quantity is rounded before it is multiplied: 2.0004 is kept as 2, so the sum is exactly
    // 5 * 2 = 10 and not 10.002. The header shows the same 10, as the bill's line was cleared
    // above.
    window->View2QUANTITYPropertiesValidate(0, 2.0004);
    EXPECT_DOUBLE_EQ(window->With[0].Quantity, 2);
    EXPECT_DOUBLE_EQ(window->With[0].Summa, 10);
    EXPECT_DOUBLE_EQ(window->Header.Summa, 10);
    // A negative price is not refused but set to 0.
    window->View2PRICEPropertiesValidate(0, -1);
    EXPECT_DOUBLE_EQ(window->With[0].Price, 0);
    // No account on a line with an amount: refused, the window stays.
    window->View2PRICEPropertiesValidate(0, 5);
    window->btnSaveClick();
    EXPECT_FALSE(window->SaveSucceeded());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(messages.last(), QLatin1String(PaymentOrderSaveText::NoAccount));
    // The refused save has used up no order number: the bank still stands at 7.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select PAYMENTNR from BANK")).toInt(), 7);
}

TEST_P(PaymentOrderDetailsTest, ASavedOrderOpensAgainAndAFailedWriteKeepsTheEdit)
{
    const int order = NewOrderOfA(100);
    ASSERT_NE(order, 0);
    OpenSaved(order);
    EXPECT_EQ(window->edtBankAccount->text(), QStringLiteral("221020145685"));
    ASSERT_EQ(window->Details.size(), 1U);
    EXPECT_TRUE(window->Details[0].Ok);
    // The order's own reservation counts as open while it is edited. Bill A has 100 of 100
    // reserved, but all of it by this order, so 100 can be given out again and the 60 below is
    // accepted.
    EXPECT_DOUBLE_EQ(window->Details[0].OldUnpaid, 100);
    EXPECT_TRUE(window->View1SUMMAPropertiesValidate(0, 60));
    // The second write fails, so the save breaks off after its first write. The setting is static
    // on TDatabase, so it is put back to 0 straight after the save and cannot hit later writes.
    TDatabase::FailNthWriteForTests(2);
    window->btnSaveClick();
    TDatabase::FailNthWriteForTests(0);
    EXPECT_FALSE(window->SaveSucceeded());
    EXPECT_TRUE(window->isVisible());
    // Nothing of the broken save remains: the debt still has the 100 of the first save, not the 60
    // being written.
    EXPECT_DOUBLE_EQ(Paid(billA), 100);
    // Saved again without retyping, which works only if the editor still holds the 60.
    window->btnSaveClick();
    EXPECT_TRUE(window->SaveSucceeded());
    // The new amount replaces the old reservation: 60, not 100 + 60.
    EXPECT_DOUBLE_EQ(Paid(billA), 60);
    // Just the first save moved the number from 7 to 8. Saving the same order again takes no new
    // one.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select PAYMENTNR from BANK")).toInt(), 8);
}

// Closing asks Save, Don't Save or Cancel for a new order and for a stored one that was changed: a
// refused save and Cancel keep the window and what was typed, Don't Save closes writing nothing, Save
// saves; a stored order closes unasked while unchanged.
TEST_P(PaymentOrderDetailsTest, TheCloseQuestionKeepsTheOrderUnlessSavedOrDropped)
{
    const int order = NewOrderOfA(30);
    ASSERT_NE(order, 0);
    OpenSaved(order);
    // Forgets the questions shown so far, so the empty list below speaks for this Close alone.
    TModalHub::Reset();
    EXPECT_TRUE(window->Close());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    // The cases run in order on one window. A case that does not close it hands it on as it
    // stands, so the first three share one new order and the last three one stored order. Moving a
    // row changes what the following ones start from. The buttons are btn0 for Save, btn1 for
    // Don't Save and btn2 for Cancel.
    const struct {
        const char* Name;
        bool Stored;
        const char* Button;
        double Amount; // typed on bill A's line; 0: nothing chosen
        bool Closes;
        double Paid; // reserved on bill A afterwards
        const char* Message;
    } cases[] = {
        {"new, Save refused", false, "btn0", 0, false, 30, PaymentOrderSaveText::NothingToPay},
        {"new, Cancel", false, "btn2", 50, false, 30, nullptr},
        {"new, Don't Save", false, "btn1", 50, true, 30, nullptr},
        {"stored, Cancel", true, "btn2", 60, false, 30, nullptr},
        {"stored, Don't Save", true, "btn1", 60, true, 30, nullptr},
        {"stored, Save", true, "btn0", 60, true, 60, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The editor is opened only if the case before closed it, so Stored has an effect just on
        // those rows.
        if (!window->isVisible()) {
            if (c.Stored) {
                OpenSaved(order);
            } else {
                OpenNew();
                ChoosePayee(vendorA);
            }
        }
        if (c.Amount != 0) {
            // The amounts fit the debt of 100, of which the stored order holds 30. The new order
            // has 100 - 30 = 70 open and takes 50; the stored one gets its own 30 back, so 60 is
            // allowed.
            ASSERT_TRUE(window->View1SUMMAPropertiesValidate(Row(billA), c.Amount));
        }
        messages.clear();
        TModalHub::Reset();
        // Queued before Close, because Close waits inside the question until it is answered.
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        EXPECT_EQ(window->Close(), c.Closes);
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
        EXPECT_EQ(TModalHub::Shown().value(0).Title, QStringLiteral("Document has been changed"));
        EXPECT_EQ(messages, c.Message ? QStringList{QLatin1String(c.Message)} : QStringList{});
        EXPECT_EQ(window->isVisible(), !c.Closes);
        EXPECT_DOUBLE_EQ(Paid(billA), c.Paid);
        if (!c.Closes && c.Amount != 0) {
            // Checked for the cases that stay open, to show that the typed amount survives the
            // Cancel.
            EXPECT_DOUBLE_EQ(window->Details[std::size_t(Row(billA))].Summa, c.Amount);
        }
    }
    // The new order was refused, cancelled and dropped in turn, so the one stored at the start is
    // still the only one.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BPAYMENTS")).toInt(), 1);
}

TEST_P(PaymentOrderDetailsTest, HeaderChecksColourTheirFields)
{
    localization->LanguageFile = QStringLiteral("EESTI");
    // The part before the semicolon is matched to the bank digits of the account: in EE38 2200...
    // the two digits after the check digits are 22, which gives the name after the colon.
    window->BankCodes = QStringList{QStringLiteral("22;x:Swedbank")};
    window->edtBankLabel->setVisible(true);
    OpenNew();
    // A faulty field is marked twice over, by a bold font and by red in its style sheet, and both
    // must be there.
    const auto red = [](QWidget* field) {
        return field->font().bold() && field->styleSheet().contains(QStringLiteral("red"));
    };
    // The last digit of an Estonian reference number is a check digit with the weights 7, 3, 1
    // from the right. For 123456 that is 42 + 15 + 4 + 21 + 6 + 1 = 89, and 1 is missing to 90, so
    // 1234561 holds and 1234562 does not. A lone 1 has no digits in front for it to check.
    window->edtReference->setText(QStringLiteral("1234561"));
    EXPECT_FALSE(red(window->edtReference));
    window->edtReference->setText(QStringLiteral("1234562"));
    EXPECT_TRUE(red(window->edtReference));
    window->edtReference->setText(QStringLiteral("1"));
    EXPECT_TRUE(red(window->edtReference));
    window->mem->setText(QStringLiteral("EE382200221020145685"));
    // The account number is judged when this is called, whereas the reference field above reacts
    // to its text alone.
    window->CheckAccountNumber();
    EXPECT_FALSE(red(window->mem));
    EXPECT_EQ(window->edtBankLabel->text(), QStringLiteral("Swedbank"));
    // One digit off breaks the IBAN's checksum. The field turns red and the bank's name is taken
    // away, though the bank digits are still 22.
    window->mem->setText(QStringLiteral("EE382200221020145684"));
    window->CheckAccountNumber();
    EXPECT_TRUE(red(window->mem));
    EXPECT_TRUE(window->edtBankLabel->text().isEmpty());
    // Another language leaves the name as it was.
    localization->LanguageFile = QStringLiteral("ENGLISH");
    // The number is valid again, yet the label stays empty: in this language no name is looked up.
    window->mem->setText(QStringLiteral("EE382200221020145685"));
    window->CheckAccountNumber();
    EXPECT_TRUE(window->edtBankLabel->text().isEmpty());
}

// A click on the payee's name opens its card; once saved, the new name shows and only the numbers the
// order lacked are taken from it.
TEST_P(PaymentOrderDetailsTest, TheVendorCardFillsOnlyWhatTheOrderLacks)
{
    OpenNew();
    ChoosePayee(vendorA);
    // The order now lacks an account number but has a reference, so the card's account must be
    // taken and its reference 7 must not.
    window->mem->clear();
    window->edtReference->setText(QStringLiteral("1234561"));
    // The answer is queued first, since the card opens modally inside the click and the lambda
    // runs while it is open. Any other form is cancelled, so a wrong window ends the wait instead
    // of blocking the test.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto* card = dynamic_cast<TfrmVendor*>(&form);
        if (!card)
            return int(mrCancel);
        EXPECT_EQ(card->Action, QStringLiteral("edit"));
        card->edtName->setText(QStringLiteral("Vendor A Renamed"));
        card->edtAa->setText(QStringLiteral("EE471000001020145685"));
        card->edtReference->setText(QStringLiteral("7"));
        return SaveVendorCard(*card);
    }));
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window->edtCustomerName, &click);
    // If the click had opened no window, the answer would still be waiting here.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Vendor A Renamed"))
        << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->mem->text(), QStringLiteral("EE471000001020145685"));
    EXPECT_EQ(window->edtReference->text(), QStringLiteral("1234561"));
    EXPECT_EQ(window->Header.PartnerId, vendorA);
}

// A vendor added from the strip goes to the editor whose payee list asked for it, as if chosen there;
// any other hand-over goes on to the hooks before.
TEST_P(PaymentOrderDetailsTest, AQuickAddedVendorBecomesThePayeeOfTheEditorThatAsked)
{
    TQuickAddHooks hooks;
    QStringList elsewhere;
    // This stands for the hook that was there before. It has to be set before the chaining, which
    // wraps whatever it finds, and it records each tag passed on to it.
    hooks.PutPartner = [&elsewhere](int tag, int) { elsewhere << QString::number(tag); };
    ChainPaymentOrderQuickAdd(hooks);
    OpenNew();
    // The right tag, but the payee list has not been opened yet, so the vendor is passed on.
    hooks.PutPartner(6, vendorB);
    window->lookClientPropertiesPopup();
    // The list has asked now, but tag 2 is not this editor's. It is passed on, and the request
    // stays open for the next call with tag 6.
    hooks.PutPartner(2, vendorB);
    EXPECT_EQ(elsewhere, (QStringList{QStringLiteral("6"), QStringLiteral("2")}));
    EXPECT_EQ(window->Header.PartnerId, 0);
    hooks.PutPartner(6, vendorB);
    // Still two entries: this time the editor took the vendor itself and passed nothing on.
    EXPECT_EQ(elsewhere.size(), 2);
    EXPECT_EQ(window->Header.PartnerId, vendorB);
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Vendor B"));
    EXPECT_TRUE(window->edtCustomerName->isVisibleTo(window.get()));
    ASSERT_EQ(window->Details.size(), 1U);
    EXPECT_EQ(window->Details[0].PaidId, billB);
    // Once taken, the next strip's vendor is not this window's until its list asks again.
    hooks.PutPartner(6, vendorA);
    EXPECT_EQ(elsewhere.size(), 3);
}

TEST_P(PaymentOrderDetailsTest, TheGridLayoutsOutliveTheWindowAndHelpOpensItsTopic)
{
    OpenNew();
    window->Grid1->ColumnByName(QStringLiteral("View1DESCRIPTION"))->SetWidth(333);
    window->Grid2->ColumnByName(QStringLiteral("View2account_lookup"))->SetIndex(0);
    // Closing the editor is what has written the layout by the time the file is looked for.
    window->btnCancelClick();
    EXPECT_TRUE(
        QFile::exists(QDir(session.Data()->PrivateFolder).filePath(QStringLiteral("grid_Payment21.ini"))));
    window.reset();
    // A fresh object has no memory of the old one, so the width and the position must come from
    // the file. They are right before Show, so the layout is applied while the window is built.
    window = std::make_unique<TfrmBankComDetails>();
    EXPECT_EQ(window->Grid1->ColumnByName(QStringLiteral("View1DESCRIPTION"))->Width(), 333);
    EXPECT_EQ(window->Grid2->ColumnByName(QStringLiteral("View2account_lookup"))->Index(), 0);
    QTemporaryDir languages;
    UseTestHelpSite(*session.Data(), languages.path());
    ExpectHelpOpens(*window, "btnHelp", QStringLiteral("17"));
}

// An order entered by keys: the payee's code typed into its list, an amount typed into the bill's
// line (one above the open amount refused with the bill's number), a free line typed cell by cell with
// its account opened by F4 and picked by its typed code, an unknown account code told, its department
// typed; Tab in the last column makes the next line. Saved, the order opens again as it was typed.
TEST_P(PaymentOrderDetailsTest, AnOrderTypedIntoItsGridsIsSavedAndOpensAgain)
{
    // The account and the department are stored before the editor opens, so that its lists can
    // offer them.
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, ISPARENT) values ('2100', 'Fees', 0)"));
    const int fees = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D7', 'Tallinn')"));
    const int division = int(Db().LastInsertId());
    OpenNew();
    EXPECT_EQ(window->lstBankAccount->ListView()->Columns().value(0).Caption, QStringLiteral("Bank"));
    // A is vendor A's customer code, taken by Contact from the end of the name.
    HeaderKeys::TypeCode(window->lookClient, QStringLiteral("A"));
    ASSERT_EQ(window->Header.PartnerId, vendorA);
    ASSERT_EQ(window->Details.size(), 1U);

    const TGridKeys upper(window->Grid1);
    TGridColumn* amount = window->Grid1->ColumnByName(QStringLiteral("View1SUMMA"));
    messages.clear();
    // The result is not looked at, as the refusal shows in the single message and in the amount
    // staying 0.
    upper.TypeAndTab(0, amount, QStringLiteral("100.01"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Bill No. A-1"))) << messages[0].toStdString();
    EXPECT_DOUBLE_EQ(window->Details[0].Summa, 0);
    EXPECT_TRUE(upper.TypeAndTab(0, amount, QStringLiteral("60")));
    EXPECT_TRUE(window->Details[0].Ok);
    // What is left open follows the typed amount: 100 - 60 = 40.
    EXPECT_EQ(window->Grid1->DisplayText(0, window->Grid1->ColumnByName(QStringLiteral("View1UNPAID"))),
              FormatFloat(QStringLiteral(",0.00;-,0.00"), 40));

    window->btnInsertNewRow->click();
    TDBGrid* lines = window->Grid2;
    const TGridKeys lower(lines);
    const auto column = [lines](const char* name) { return lines->ColumnByName(QLatin1String(name)); };
    TGridColumn* account = column("View2account_lookup");
    TGridColumn* department = column("View2DIVISION");
    EXPECT_TRUE(department->Visible());
    EXPECT_TRUE(lines->DisplayText(0, department).isEmpty());
    EXPECT_TRUE(lower.TypeAndTab(0, column("View2DESCRIPTION"), QStringLiteral("Bank fee")));
    EXPECT_TRUE(lower.TypeAndTab(0, column("View2QUANTITY"), QStringLiteral("2")));
    EXPECT_TRUE(lower.TypeAndTab(0, column("View2PRICE"), QStringLiteral("5")));
    EXPECT_EQ(lines->DisplayText(0, column("View2summa")), FormatFloat(QStringLiteral("### ### ##0.00"), 10));
    // The unknown code is told in a modal box, so its OK must be waiting before the code is typed.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(lower.TypeAndTab(0, account, QStringLiteral("9999")));
    // The last text shown is the one wanted. On an empty list value() gives an empty string, so a
    // missing message fails the comparison and does not crash.
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code 9999"));
    EXPECT_EQ(window->With[0].AccountId, 0);
    // The refused code has left the line without an account, so the cell is entered again, this
    // time choosing through the list.
    lower.Focus(0, account);
    lower.Press(Qt::Key_F4);
    ASSERT_TRUE(lower.ListDown());
    lower.Type(QStringLiteral("2100"));
    lower.Press(Qt::Key_Return);
    EXPECT_EQ(window->With[0].AccountId, fees);
    EXPECT_EQ(lines->DisplayText(0, account), QStringLiteral("2100"));
    EXPECT_TRUE(lower.TypeAndTab(0, department, QStringLiteral("D7")));
    EXPECT_EQ(window->With[0].DivisionId, division);
    EXPECT_EQ(window->With.size(), 2U); // Tab in the last column made the next line
    EXPECT_EQ(lines->FocusedRow(), 1);
    // Both grids count: 60 on the bill and 2 * 5 = 10 on the free line.
    EXPECT_DOUBLE_EQ(window->Header.Summa, 70);

    window->btnSave->click();
    ASSERT_TRUE(window->SaveSucceeded()) << messages.join(QLatin1Char('|')).toStdString();
    const int order = window->SavedOrderId;
    // A free line is told from a bill's line by its account: here it alone has an ACCOUNTID other
    // than 0.
    const auto stored =
        Db().ExecuteRows(QStringLiteral("select DESCRIPTION, SUMMA, ACCOUNTID, DIVISIONID from "
                                        "BPAYMENTDETAILS where PAYMENTID = ? and ACCOUNTID <> 0"),
                         {order});
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored[0][0].toString().trimmed(), QStringLiteral("Bank fee"));
    EXPECT_DOUBLE_EQ(stored[0][1].toDouble(), 10);
    EXPECT_EQ(stored[0][2].toInt(), fees);
    EXPECT_EQ(stored[0][3].toInt(), division);
    OpenSaved(order);
    ASSERT_EQ(window->Details.size(), 1U);
    EXPECT_DOUBLE_EQ(window->Details[0].Summa, 60);
    // The blank second line made by Tab was not stored, so the free line comes back alone.
    ASSERT_EQ(window->With.size(), 1U);
    EXPECT_EQ(window->With[0].Description, QStringLiteral("Bank fee"));
    EXPECT_DOUBLE_EQ(window->With[0].Summa, 10);
    EXPECT_EQ(lines->DisplayText(0, account), QStringLiteral("2100"));
    EXPECT_EQ(lines->DisplayText(0, department), QStringLiteral("D7"));
    EXPECT_EQ(window->Grid1->DisplayText(0, amount), FormatFloat(QStringLiteral(",0.00;-,0.00"), 60));
    EXPECT_DOUBLE_EQ(Paid(billA), 60);
}

// The account numbers show whole; "Insert new row" hands the focus to the new row's first cell, so what
// the user types next goes there; the delete question of a lower row reads as plain words.
TEST_P(PaymentOrderDetailsTest, KeysAfterInsertNewRowGoIntoTheNewRow)
{
    OpenNew();
    ChoosePayee(vendorA);
    // Both account numbers show whole, the payee's and the longest an IBAN can be.
    EXPECT_EQ(window->mem->text(), QStringLiteral("EE382200221020145685"));
    // Each field is measured against its present text and against a long number it does not hold
    // now, so a field just wide enough for today's account fails.
    for (QLineEdit* account : {window->edtBankAccount, window->mem})
        for (const QString& number : {account->text(), QStringLiteral("MT84MALT011000012345MTLCAST001S000")})
            EXPECT_GE(account->width(), LineEditWholeWidth(*account, number))
                << account->objectName().toStdString() << " " << number.toStdString();
    window->activateWindow();
    // Keyboard focus needs an active window. Without the wait, focusWidget() below could be null
    // and the keys would have no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::mouseClick(window->btnInsertNewRow, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->With.size(), 1U);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The focus may sit on the grid's view or on a cell editor within the grid, and both count.
    EXPECT_TRUE(focused == window->Grid2->View() || window->Grid2->isAncestorOf(focused))
        << focused->objectName().toStdString();
    EXPECT_EQ(window->Grid2->FocusedColumn(),
              window->Grid2->ColumnByName(QStringLiteral("View2DESCRIPTION")));
    // The receiver is asked for again at each key, because the first one may open a cell editor
    // that then takes the focus.
    for (const QChar c : QStringLiteral("Fee"))
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->With[0].Description, QStringLiteral("Fee"));

    // btn1 answers No, so the question is shown and the row stays.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    QTest::mouseClick(window->btnDelRow, Qt::LeftButton);
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("Are you sure you want to delete selected record in bottom table?"));
    EXPECT_EQ(window->With.size(), 1U);
}

// Runs every TEST_P above once on the file engine and once on the server engine, with the engine
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentOrderDetailsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The editor's payee list inside the program's main window: the strip's vendor becomes the order's
// payee, not the bank payment's, whose strip it shares.
class PaymentOrderQuickAddTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        SetCountryFormatSettings(QStringLiteral("EE"));
        // The clock is fixed to the same day the editor gets as Today.
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        LocalizationModule->Country = QStringLiteral("EE");
        LocalizationModule->EuroDate = EncodeDate(2011, 1, 1);
        Company->Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        // The login works on the main window's ribbon, so Main has to exist first.
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        // The hook holds a pointer to this fixture, so it must not be called once the fixture is
        // gone.
        SetMessageWindowHook([this](const QString& text) { Messages << text; });
    }
    void TearDown() override
    {
        // Taken down in the reverse order of building: the editor, then the login, and the main
        // window's fixture after both.
        Editor.reset();
        InstallWindowHooks();
        Login.reset();
        TMainWindowFixture::TearDown();
        ResetClockForTests();
    }

    std::unique_ptr<TfrmUserLogin> Login;
    std::unique_ptr<TfrmBankComDetails> Editor;
    QStringList Messages;
};

TEST_F(PaymentOrderQuickAddTest, TheStripsVendorBecomesTheOrdersPayee)
{
    TDatabase& db = *Data->database;
    Editor = std::make_unique<TfrmBankComDetails>();
    Editor->Today = EncodeDate(2014, 5, 6);
    Editor->NewOrder = true;
    Editor->Show();
    // Dropping the list down is what makes the editor the one that asked, and the strip is
    // expected to be there from then on.
    Editor->lookClient->DropDown();
    ASSERT_NE(Main->QuickAddStrip(qsBankVendor), nullptr);
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto* card = dynamic_cast<TfrmVendor*>(&form);
        if (!card)
            return int(mrCancel);
        card->edtCode->setText(QStringLiteral("Q1"));
        card->edtName->setText(QStringLiteral("Quick Vendor"));
        card->edtAa->setText(QStringLiteral("EE382200221020145685"));
        return SaveVendorCard(*card);
    }));
    // The click runs the whole chain before it returns: the card opens, the queued lambda fills
    // and saves it, and the new vendor is handed over with tag 6.
    Main->Panel1Click(6);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // The vendor's key is given by the database, so it is read back through the typed code. 0
    // means the card was not saved, and the collected messages then say why.
    const int vendor =
        db.ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where CUSTOMERNO = 'Q1'")).toInt();
    ASSERT_NE(vendor, 0) << Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Editor->Header.PartnerId, vendor);
    EXPECT_EQ(Editor->edtCustomerName->text(), QStringLiteral("Quick Vendor"));
    EXPECT_EQ(Editor->mem->text(), QStringLiteral("EE382200221020145685"));
    // Taking over the vendor also closes the list, as a choice made in it would.
    EXPECT_FALSE(Editor->lookClient->DroppedDown());
}

} // namespace
