// The bank payment editor's open items and header fields on both engines, driven through their
// handlers: the items of a partner listed and taken over from a row, the amount typed on an item and
// its refusals, a stored payment's own lines kept on relisting, the date, currency, rate, amount and
// prepayment rules, the keyboard paths and the split columns.

#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/uJournalSave.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPaymentFields.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/payments/tTypedAmountRows.h"
#include "tests/app/tDropDownKeys.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tGridKeys.h"

#include <QCoreApplication>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolButton>
#include <memory>

namespace {

// A euro and a dollar account, two customers with an open invoice each, a vendor, Mari logged in,
// the periods of 2014 open.
class BankPaymentItemsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        bankEur = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                        "('Main', ?, 0, 1)"),
                         {eur});
        bankUsd = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                        "('Dollars', ?, 0, 1)"),
                         {usd});
        buyer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType, ISTAXCOLLECTOR) VALUES "
                                      "('Buyer', 0, 0)"));
        other = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType, ISTAXCOLLECTOR) VALUES "
                                      "('Other', 0, 0)"));
        Db().Execute(QStringLiteral("DELETE FROM PERIODS"));
        Db().Execute(QStringLiteral("INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2014-01-01', "
                                    "'2014-12-31', 1)"));
        // Estonia: the euro is the base currency of 2014.
        estonia = std::make_unique<TLocalization>();
        estonia->Country = QStringLiteral("EE");
        estonia->EuroDate = EncodeDate(2011, 1, 1);
        previousLocalization = Localization;
        Localization = estonia.get();
        buyersInvoice = Invoice(buyer, "101", "2014-05-01", 100);
        othersInvoice = Invoice(other, "202", "2014-05-02", 50);
    }
    void TearDown() override
    {
        delete frmBankPaymentOpen;
        window.reset();
        login.reset();
        if (estonia)
            Localization = previousLocalization;
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Invoice(int partner, const char* nr, const char* date, double total)
    {
        const int invoice =
            Insert(QStringLiteral("INSERT INTO INVOICES (PARTNERID, CURRENCYID, CURRENCYRATE, "
                                  "DOCDATE) VALUES (?, ?, 1, ?)"),
                   {partner, eur, QLatin1String(date)});
        return Insert(
            QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) VALUES (?, ?, 0, ?, 0, ?, 1, ?, "
                           "?, ?)"),
            {QLatin1String(date), invoice, total, eur, partner, QLatin1String(nr), QLatin1String(date)});
    }
    // A new payment dated 2014-05-10 in the shown window.
    void StartNew(bool allDebts)
    {
        window = std::make_unique<TfrmBankPayment>();
        window->Show();
        // "Show all debts" as the last run left it.
        window->lblDebtFilter = allDebts ? QStringLiteral("1") : QStringLiteral("0");
        window->DebtFilterCheckBox->setChecked(allDebts);
        window->btnAddNewClick();
        ASSERT_TRUE(window->Editing());
        // Listing what is owed is no change: an untouched new payment goes without a question.
        EXPECT_EQ(window->FormState, QStringLiteral("INSERTED"));
        EXPECT_FALSE(window->Modified);
        EXPECT_EQ(Rows(), allDebts ? 2 : 0);
        window->datDate->SetDate(EncodeDate(2014, 5, 10));
    }
    int Rows()
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.TEMP_PAYMENTDETAILSB")).toInt();
    }
    QVariant Item(int paidId, const char* field)
    {
        return Db().ExecuteScalar(
            QStringLiteral("SELECT %1 FROM memory.TEMP_PAYMENTDETAILSB WHERE PAIDID = ?")
                .arg(QLatin1String(field)),
            {paidId});
    }
    // Types an amount on the row of the item, as the grid takes it.
    bool Type(int paidId, const QString& text)
    {
        EXPECT_TRUE(window->tblDetails->Locate(QStringLiteral("PAIDID"), paidId));
        return window->View1->SetCellText(window->View1->FocusedRow(),
                                          window->View1->ColumnByName(QStringLiteral("View1SUMMA")), text);
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    std::unique_ptr<TLocalization> estonia;
    TLocalization* previousLocalization = nullptr;
    int eur = 0, usd = 0, bankEur = 0, bankUsd = 0, buyer = 0, other = 0, buyersInvoice = 0,
        othersInvoice = 0;
};

TEST_P(BankPaymentItemsTest, AllPartnersListedThenThePartnerTakenFromARow)
{
    StartNew(true);
    // No partner chosen: every customer's items, with the partner column.
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(window->View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible());
    EXPECT_EQ(window->FormState, QStringLiteral("EDITED"));
    QCoreApplication::processEvents();
    const QPoint prepayment = window->edtEttemaksSum->mapTo(window.get(), QPoint());

    // An amount on the other customer's invoice makes that customer the payment's.
    ASSERT_TRUE(Type(othersInvoice, QStringLiteral("30")));
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), other);
    EXPECT_FALSE(window->View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible());
    EXPECT_EQ(Rows(), 1);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 30);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 20);
    EXPECT_EQ(Item(othersInvoice, "OK").toString(), QStringLiteral("X"));
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    EXPECT_TRUE(window->Modified);
    // "Show all debts" gone, the form keeps its layout: the prepayment stays where a click aims.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->edtEttemaksSum->mapTo(window.get(), QPoint()), prepayment);

    // Refused: said once, the row as it was.
    messages.clear();
    EXPECT_FALSE(Type(othersInvoice, QStringLiteral("50.01")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().endsWith(
        QStringLiteral("total amount is smaller than the amount entered to payment")));
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 30);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 20);

    // Ticking takes the whole open amount; clearing gives it back; 0 releases the item.
    window->tblDetails->Locate(QStringLiteral("PAIDID"), othersInvoice);
    window->View1OKChanged(true);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 50);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 0);
    window->View1OKChanged(false);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 0);
    EXPECT_EQ(Item(othersInvoice, "OK").toString(), QStringLiteral("-"));
    ASSERT_TRUE(Type(othersInvoice, QStringLiteral("50")));
    window->SetHeaderValue("SUMMA", 50.0);
    window->RecalcTotals();
    EXPECT_NEAR(window->AmountDifference, 0, 1e-9);
}

// The partner chosen in the box as a person does (from its list, or typed): the box writes the key
// into the payment first, and the partner's items are listed all the same.
TEST_P(BankPaymentItemsTest, APartnerChosenInTheBoxListsItsItems)
{
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CUSTOMERNO = Company WHERE AutoInc IN (?, ?)"),
                 {buyer, other});
    if (session.Data()->tblCustomers->Active())
        session.Data()->tblCustomers->Refresh();
    StartNew(false);
    window->lookClient->DropDown();
    ASSERT_TRUE(window->lookClient->IncrementalSearch(QStringLiteral("Buyer")));
    window->lookClient->CloseUp(true);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), buyer);
    EXPECT_EQ(Rows(), 1);
    EXPECT_DOUBLE_EQ(Item(buyersInvoice, "UNPAID").toDouble(), 100);
    // Typed, without the list: the key changes through the box and the items follow.
    window->lookClient->SetKeyValue(QVariant());
    window->lookClient->DropDown();
    ASSERT_TRUE(window->lookClient->IncrementalSearch(QStringLiteral("Other")));
    window->PartnerLookupOpen = false; // as when the key comes from typing alone
    window->lookClient->CloseUp(true);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), other);
    EXPECT_EQ(Rows(), 1);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 50);
}

// The partner list of either kind drops down without the template's empty placeholder row (partner 1):
// its first row is a partner. Delete empties the box.
TEST_P(BankPaymentItemsTest, ThePartnerListDropsDownWithoutThePlaceholderRow)
{
    // Partners as the cards write them, each with a code.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CUSTOMERNO = 'P' || CAST(AutoInc AS VARCHAR(10)) WHERE "
                                "AutoInc > 1 AND CUSTOMERNO IS NULL"));
    const int seller = Insert(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RelationType, "
                                             "ISTAXCOLLECTOR) VALUES ('Seller', 'Seller', 1, 0)"));
    StartNew(false);
    const struct {
        int Kind;
        int Partner;
    } kinds[] = {{0, buyer}, {1, seller}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Kind);
        window->modeCustomerVendor->setCurrentIndex(k.Kind);
        const TDropDownRows rows = DropDownRows(*window->lookClient, QStringLiteral("AutoInc"));
        ASSERT_FALSE(rows.Keys.isEmpty());
        EXPECT_FALSE(rows.Keys.contains(1));
        EXPECT_FALSE(rows.FirstRowText.trimmed().isEmpty());
        EXPECT_TRUE(rows.Keys.contains(k.Partner));
    }
    window->lookClient->SetKeyValue(seller);
    QTest::keyClick(window->lookClient->EditWidget(), Qt::Key_Delete);
    EXPECT_FALSE(window->lookClient->KeyValue().isValid());
}

TEST_P(BankPaymentItemsTest, TickingWithoutAPartnerLocksTheTakenPartner)
{
    StartNew(true);
    window->tblDetails->Locate(QStringLiteral("PAIDID"), buyersInvoice);
    window->View1OKChanged(true);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), buyer);
    EXPECT_DOUBLE_EQ(Item(buyersInvoice, "SUMMA").toDouble(), 100);
    EXPECT_DOUBLE_EQ(Item(buyersInvoice, "UNPAID").toDouble(), 0);
    EXPECT_FALSE(window->lookClient->isEnabled());
    EXPECT_FALSE(window->modeCustomerVendor->isEnabled());
}

TEST_P(BankPaymentItemsTest, EditKeepsThePaymentsOwnLinesOnRelisting)
{
    const int batch =
        Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) VALUES "
                              "('B', '2014-05-06', 0, 0)"));
    const int payment =
        Insert(QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                              "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES "
                              "(?, '2014-05-06', 'P-1', 1, 0, ?, ?, 1, 40, 0, ?)"),
               {bankEur, buyer, eur, batch});
    const int invoiceId =
        Db().ExecuteScalar(QStringLiteral("SELECT INVOICEID FROM PAID WHERE ID = ?"), {buyersInvoice})
            .toInt();
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, ACCOUNTID, SUMMA, SUMMACURRENCY, "
                       "PAIDID, MODULEID, PAYMENTDATE) VALUES (?, ?, 0, 40, 40, ?, 'I', '2014-05-06')"),
        {payment, invoiceId, buyersInvoice});
    Db().Execute(QStringLiteral("UPDATE PAID SET PAID = 40 WHERE ID = ?"), {buyersInvoice});
    const int second = Invoice(buyer, "103", "2014-05-03", 70);
    window = std::make_unique<TfrmBankPayment>();
    window->Show();
    // View mode: the stored line shows its invoice and what stays open of it.
    ASSERT_EQ(window->CurrentPaymentId(), payment);
    ASSERT_EQ(window->StoredShown.size(), 1u);
    EXPECT_TRUE(
        window->StoredShown.begin()->second.Description.startsWith(QStringLiteral("Invoice No. 101 (")));
    EXPECT_DOUBLE_EQ(window->StoredShown.begin()->second.Unpaid, 60);

    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Rows(), 2);
    EXPECT_DOUBLE_EQ(Item(buyersInvoice, "SUMMA").toDouble(), 40);
    EXPECT_EQ(Item(second, "OK").toString(), QStringLiteral("-"));
    // A change of rate or date lists again around the payment's own line.
    window->edtRate->setText(QStringLiteral("0"));
    window->edtRateChanged();
    EXPECT_DOUBLE_EQ(window->HeaderValue("CURRENCYRATE").toDouble(), 1);
    window->datDate->SetDate(EncodeDate(2014, 5, 7));
    EXPECT_EQ(Rows(), 2);
    EXPECT_DOUBLE_EQ(Item(buyersInvoice, "SUMMA").toDouble(), 40);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM PAYMENTDETAILS")).toInt(), 1);
    window->btnCancelClick();
}

TEST_P(BankPaymentItemsTest, DateCurrencyRateAndAmountRules)
{
    StartNew(false);
    EXPECT_EQ(Rows(), 0);
    // A date outside the open financial years is refused at leaving the field.
    window->FormState = QStringLiteral("EDITED");
    window->datDate->SetDate(EncodeDate(2015, 2, 1));
    messages.clear();
    window->datDateExit();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Date is not in the active financial year. Can not use this date")});
    window->datDate->SetDate(EncodeDate(2014, 5, 10));
    messages.clear();
    window->datDateExit();
    EXPECT_TRUE(messages.isEmpty());

    // A selected item dated after the payment date marks the date for the save.
    window->SetHeaderValue("PARTNERID", buyer);
    window->doEditMode();
    window->tblDetails->Locate(QStringLiteral("PAIDID"), buyersInvoice);
    window->View1OKChanged(true);
    window->datDate->SetDate(EncodeDate(2014, 4, 30));
    EXPECT_TRUE(window->DateBeforeDocument);
    window->datDate->SetDate(EncodeDate(2014, 5, 1));
    EXPECT_FALSE(window->DateBeforeDocument);

    // The dollar account: the rate opens; back to euros it closes at 1.
    window->FormState = QStringLiteral("EDITED");
    window->SetHeaderValue("BANKID", bankUsd);
    window->lstBankAccountCloseUp();
    EXPECT_EQ(window->HeaderValue("CURRENCYID").toInt(), usd);
    EXPECT_TRUE(window->edtRate->isEnabled());
    window->SetHeaderValue("CURRENCYRATE", 1.3);
    window->SetHeaderValue("BANKID", bankEur);
    window->lstBankAccountCloseUp();
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_DOUBLE_EQ(window->HeaderValue("CURRENCYRATE").toDouble(), 1);

    // The amount as the field takes it (text the field refuses is said there, the held amount
    // kept); the rate as the cash window's: 0, no number or past 100000000 is 1.
    struct Case {
        const char* Text;
        double Amount;
        double Rate;
    };
    window->SetHeaderValue("SUMMA", 7.0);
    for (const Case c : {Case{"-", 0, 1}, Case{"abc", 7, 1}, Case{"100000000", 100000000, 100000000},
                         Case{"100000001", 100000001, 1}, Case{"-2.5", -2.5, -2.5}, Case{"0", 0, 1}}) {
        window->edtSum->setText(QLatin1String(c.Text));
        EXPECT_DOUBLE_EQ(window->TypedOrHeldAmount(), c.Amount) << c.Text;
        EXPECT_DOUBLE_EQ(CashRateFromText(QLatin1String(c.Text)), c.Rate) << c.Text;
    }
}

TEST_P(BankPaymentItemsTest, AmountSetsThePartnerKindAndThePrepaymentFollowsTheDirection)
{
    StartNew(false);
    window->edtSum->setText(QStringLiteral("-25"));
    window->edtSumChanged();
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), -25);
    EXPECT_EQ(window->modeCustomerVendor->currentIndex(), 1); // money paid out: a vendor
    // A vendor paid, the normal direction: the prepayment has the lines' sign, positive.
    window->edtEttemaksSum->setText(QStringLiteral("-10"));
    messages.clear();
    EXPECT_FALSE(window->edtEttemaksSumValidate());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Prepayment can not be a negative number")});
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    window->edtEttemaksSum->setText(QStringLiteral("10"));
    EXPECT_TRUE(window->edtEttemaksSumValidate());

    // Money paid out to a customer: the reverse direction, coloured, and a negative prepayment.
    window->modeCustomerVendor->setCurrentIndex(0);
    window->ColourPartnerBySign();
    EXPECT_TRUE(window->lookClient->property("WrongSign").toBool());
    messages.clear();
    EXPECT_FALSE(window->edtEttemaksSumValidate());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Prepayment can not be a positive number")});
    window->edtEttemaksSum->setText(QStringLiteral("-10"));
    EXPECT_TRUE(window->edtEttemaksSumValidate());
}

// What is typed is taken in whole cents as shown; an amount no payment may hold is refused at entry,
// naming the line and the field, and the row stays as it was.
TEST_P(BankPaymentItemsTest, AmountsAreTakenInWholeCentsAndImpossibleOnesRefused)
{
    StartNew(true);
    ASSERT_TRUE(Type(othersInvoice, QStringLiteral("0.005")));
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 0.01);
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 49.99);
    const int line = window->tblDetails->RecNo();
    for (const char* typed : {"1e12", "inf"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        EXPECT_FALSE(Type(othersInvoice, QLatin1String(typed)));
        EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(),
                  QStringLiteral("Line %1, Amount: %2")
                      .arg(line)
                      .arg(QLatin1String(typed) == QLatin1String("inf")
                               ? QStringLiteral("\"inf\" is not a number")
                               : QLatin1String(JournalSaveText::AmountTooLarge))
                      .toStdString());
        EXPECT_DOUBLE_EQ(Item(othersInvoice, "SUMMA").toDouble(), 0.01);
    }

    window->edtSum->setText(QStringLiteral("0.005"));
    window->edtSumChanged();
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), 0.01);
    window->edtEttemaksSum->setText(QStringLiteral("0.004"));
    EXPECT_TRUE(window->edtEttemaksSumValidate());
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    window->edtEttemaksSum->setText(QStringLiteral("2.675"));
    EXPECT_TRUE(window->edtEttemaksSumValidate());
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 2.68));
}

// What a user types into the amount, the prepayment and an open item's amount is read as the number
// fields read it, in Estonian and in English number settings: kept in whole cents, or refused naming
// the field (and the item's line), the text left to mend and the value kept; nothing becomes 0 unsaid.
TEST_P(BankPaymentItemsTest, TypedAmountsAreReadAsTheNumberFieldsReadThem)
{
    const int large = Invoice(buyer, "103", "2014-05-03", MaxJournalAmount);
    StartNew(false);
    window->SetHeaderValue("PARTNERID", buyer);
    window->doEditMode();
    ASSERT_EQ(Rows(), 2);
    TypeEveryRow(*window, large, messages);
}

// Typing the prepayment key by key keeps the typed text (it was formatted back after every key, so
// "50" became 5,00); leaving the field formats it.
TEST_P(BankPaymentItemsTest, ThePrepaymentTypedKeyByKeyKeepsItsDigits)
{
    StartNew(false);
    window->edtSum->setText(QStringLiteral("50"));
    window->edtSumChanged();
    window->edtEttemaksSum->setFocus();
    window->edtEttemaksSum->selectAll();
    for (const char key : {'5', '0'}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (key - '0'), Qt::NoModifier, QString(QLatin1Char(key)));
        QApplication::sendEvent(window->edtEttemaksSum, &press);
    }
    EXPECT_EQ(window->edtEttemaksSum->text(), QStringLiteral("50"));
    EXPECT_DOUBLE_EQ(window->TypedPrepayment(), 50);
    emit window->edtEttemaksSum->editingFinished();
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 50));
}

TEST_P(BankPaymentItemsTest, KeyboardPathsAndSplitColumns)
{
    StartNew(false);
    EXPECT_EQ(window->NextOnEnter(window->lstBankAccount), window->datDate);
    EXPECT_EQ(window->NextOnEnter(window->datDate), window->edtDocNr);
    EXPECT_EQ(window->NextOnEnter(window->edtDocNr), window->edtSum);
    EXPECT_EQ(window->NextOnEnter(window->edtSum), window->lookClient);
    EXPECT_EQ(window->NextOnEnter(window->modeCustomerVendor), window->lookClient);
    EXPECT_EQ(window->NextOnEnter(window->edtEttemaks), window->edtEttemaksSum);
    EXPECT_EQ(window->NextOnEnter(window->edtEttemaksSum), window->View2);
    window->edtDocNr->setEnabled(false);
    EXPECT_EQ(window->NextOnEnter(window->datDate), window->edtSum);
    window->lookClient->setEnabled(false);
    EXPECT_EQ(window->NextOnEnter(window->edtSum), window->View1);

    // Enter in the last account line's GL Account adds a line.
    window->btnNewItem->click();
    window->View2->FocusFirstColumn(0);
    window->View2->SetFocusedColumn(window->View2->ColumnByName(QStringLiteral("View2ACCOUNTID")));
    EXPECT_TRUE(window->View2EnterKey());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.TEMP_WITHB")).toInt(), 2);
    // From a line's description Enter moves within the row.
    window->View2->FocusFirstColumn(0);
    EXPECT_FALSE(window->View2EnterKey());

    // Department, C and P only with their registers.
    window->ShowSplitColumns();
    const bool divisions = Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS")).toInt() > 0;
    EXPECT_EQ(window->View2->ColumnByName(QStringLiteral("View2DIVISIONID"))->Visible(), divisions);
    Db().Execute(QStringLiteral("DELETE FROM PROJECTS"));
    Db().Execute(QStringLiteral("INSERT INTO PROJECTS (NAME) VALUES ('Road')"));
    Db().Execute(QStringLiteral("DELETE FROM EXPENSES"));
    window->ShowSplitColumns();
    EXPECT_TRUE(window->View2->ColumnByName(QStringLiteral("View2P"))->Visible());
    EXPECT_FALSE(window->View2->ColumnByName(QStringLiteral("View2C"))->Visible());
}

TEST_P(BankPaymentItemsTest, TypedAmountBringsTheFocusBackAndMovingTheCursorRecomputesTotals)
{
    const int second = Invoice(buyer, "103", "2014-05-03", 70);
    StartNew(false);
    window->SetHeaderValue("PARTNERID", buyer);
    window->doEditMode();
    ASSERT_EQ(Rows(), 2);
    TDBGrid& grid = *window->View1;
    TGridColumn* amount = grid.ColumnByName(QStringLiteral("View1SUMMA"));
    TGridColumn* description = grid.ColumnByName(QStringLiteral("View1DESCRIPTION"));
    TTimer& timer = *window->tmrToDoCalcAfterUserEnteredSum;

    // 30 typed on the first item and Enter: the cursor goes on to the next item's amount, and the
    // timer brings the focus back there, not to the first item.
    ASSERT_TRUE(window->tblDetails->Locate(QStringLiteral("PAIDID"), buyersInvoice));
    grid.SetFocusedColumn(amount);
    ASSERT_TRUE(grid.SetCellText(grid.FocusedRow(), amount, QStringLiteral("30")));
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(window->View1EnterKey());
    ASSERT_EQ(grid.FocusedRow(), 1);
    grid.SetFocusedColumn(description);
    EXPECT_TRUE(timer.Fire());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(grid.FocusedRow(), 1);
    EXPECT_EQ(grid.FocusedColumn(), amount);
    // 0 releases an item and starts nothing.
    ASSERT_TRUE(Type(second, QStringLiteral("0")));
    EXPECT_FALSE(timer.Enabled());

    // The second item settled outside the cell editor: the next move of the cursor remembers the
    // amount it finds and shows the new total.
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTDETAILSB SET SUMMA = 70, UNPAID = 0, OK = 'X' "
                                "WHERE PAIDID = ?"),
                 {second});
    EXPECT_EQ(window->edtTotal->text(), FormatFloat(QLatin1String(BankPaymentTotalFormat), 30));
    grid.SetFocusedRow(0);
    EXPECT_DOUBLE_EQ(window->View1AmountBeforeEdit, 30);
    EXPECT_EQ(window->edtTotal->text(), FormatFloat(QLatin1String(BankPaymentTotalFormat), 100));
    window->tblDetails->Refresh();
    grid.SetFocusedRow(1);
    grid.SetFocusedColumn(description);
    EXPECT_DOUBLE_EQ(window->View1AmountBeforeEdit, 70);
}

// "Show all debts" goes once partner and amount are both set and the partner field is left; a
// changed partner's items are listed. The date and partner fields are left as the focus moves.
TEST_P(BankPaymentItemsTest, LeavingThePartnerFieldHidesShowAllDebtsWithPartnerAndAmount)
{
    StartNew(true);
    ASSERT_EQ(Rows(), 2);
    window->lookClientEnter();
    window->SetHeaderValue("PARTNERID", buyer);
    window->lookClientExit();
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(window->DebtFilterCheckBox->isHidden()); // no amount yet

    struct Case {
        int Partner;
        double Amount;
        bool Hidden;
    };
    for (const Case c :
         {Case{buyer, 100, true}, Case{buyer, -0.01, true}, Case{buyer, 0, false}, Case{0, 100, false}}) {
        window->DebtFilterCheckBox->show();
        window->SetHeaderValue("PARTNERID", c.Partner ? QVariant(c.Partner) : QVariant());
        window->SetHeaderValue("SUMMA", c.Amount);
        window->lookClientEnter();
        window->lookClientExit();
        EXPECT_EQ(window->DebtFilterCheckBox->isHidden(), c.Hidden) << c.Partner << " " << c.Amount;
    }

    // As the focus moves: the partner's own list taking it is no leaving, a Tab is.
    const auto focus = [](QWidget* field, QEvent::Type type, Qt::FocusReason reason) {
        QFocusEvent event(type, reason);
        QApplication::sendEvent(field->focusProxy(), &event);
    };
    window->DebtFilterCheckBox->show();
    focus(window->lookClient, QEvent::FocusIn, Qt::TabFocusReason);
    window->SetHeaderValue("PARTNERID", other);
    window->SetHeaderValue("SUMMA", 20.0);
    focus(window->lookClient, QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_FALSE(window->DebtFilterCheckBox->isHidden());
    focus(window->lookClient, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    EXPECT_DOUBLE_EQ(Item(othersInvoice, "UNPAID").toDouble(), 50);
    // Leaving the date with one outside the open years is refused.
    window->datDate->SetDate(EncodeDate(2015, 2, 1));
    messages.clear();
    focus(window->datDate, QEvent::FocusIn, Qt::TabFocusReason);
    focus(window->datDate, QEvent::FocusOut, Qt::TabFocusReason);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Date is not in the active financial year. Can not use this date")});
}

TEST_P(BankPaymentItemsTest, ActivationShowsWhatAnotherWorkstationChanged)
{
    const int payment =
        Insert(QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                              "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES "
                              "(?, '2014-05-06', 'P-1', 1, 0, ?, ?, 1, 15, 0, 0)"),
               {bankEur, buyer, eur});
    window = std::make_unique<TfrmBankPayment>();
    window->Show();
    ASSERT_EQ(window->CurrentPaymentId(), payment);
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    // Another workstation leaves a prepayment on the payment; coming back to the window shows it.
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, SUMMA, SUMMACURRENCY, PAIDID, "
                       "MODULEID, DESCRIPTION) VALUES (?, 0, 15, 15, 0, '', '###Advance')"),
        {payment});
    window->Activate();
    EXPECT_EQ(window->edtEttemaks->text(), QStringLiteral("Advance"));
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 15));
    EXPECT_FALSE(window->datDate->isEnabled());
    // A payment being entered is left as it is.
    window->btnAddNewClick();
    window->Activate();
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->FormState, QStringLiteral("INSERTED"));
}

INSTANTIATE_TEST_SUITE_P(Engines, BankPaymentItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
