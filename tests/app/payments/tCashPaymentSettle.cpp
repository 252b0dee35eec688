// The cash payment window's settling and account lines on both engines, driven through its handlers
// and grid cells: a ticked item settles its unpaid amount and the totals follow; a typed amount is
// checked (the limits, the sign, a prepayment, an archived item; the half cent); an equalization's
// amount follows its rows; the prepayment's sign by the payment's direction; an account line's
// amount from quantity and price; the split dialog handed the line's amount by the sign table, and
// the rate held while a line is split.

#include "app/uData.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "payments/fCashPayment.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uTypedNumber.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/app/payments/tTypedAmountRows.h"
#include "tests/support/tGridKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

class CashPaymentSettleTest : public CashPaymentWindowTest {
protected:
    void SetUp() override
    {
        CashPaymentWindowTest::SetUp();
        if (Stopped())
            return;
        cur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        ASSERT_NE(cur, 0);
    }
    // A new payment of the partner kind on the desk as New leaves it, dated 2014-05-10 in the base
    // currency, with the amount typed; the items listed.
    void EnterNew(int partnerKind, int partner, double amount, int onDesk = 0, bool allDebts = false)
    {
        Make();
        window->Show();
        window->FormState = QLatin1String(CashPaymentState::Inserting);
        window->IsNewPayment = true;
        window->NewPaymentMode = true;
        window->editmodeClick();
        window->btnNew->setEnabled(false);
        window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(partnerKind));
        TMemTable* h = window->tblPayments;
        h->Append();
        h->FieldByName(QStringLiteral("DATE"))->SetAsVariant(QStringLiteral("2014-05-10"));
        h->FieldByName(QStringLiteral("CASHID"))->SetAsVariant(onDesk ? onDesk : desk);
        h->FieldByName(QStringLiteral("CURRENCYID"))->SetAsVariant(cur);
        h->FieldByName(QStringLiteral("CURRENCYRATE"))->SetAsVariant(1.0);
        h->FieldByName(QStringLiteral("SUMMA"))->SetAsVariant(amount);
        if (partner)
            h->FieldByName(QStringLiteral("PARTNERID"))->SetAsVariant(partner);
        h->Post();
        window->SetEditLook();
        window->UpdateAmountEditable();
        window->edtSum->blockSignals(true);
        window->edtSum->setText(QString::number(amount));
        window->edtSum->blockSignals(false);
        window->DebtFilterCheckBox->show();
        window->DebtFilterCheckBox->blockSignals(true);
        window->DebtFilterCheckBox->setChecked(allDebts);
        window->DebtFilterCheckBox->blockSignals(false);
        window->doEditMode();
        window->FormState = QLatin1String(CashPaymentState::Inserted);
        window->Modified = false;
    }
    // An open item in the working items: total, unpaid before, what this payment settled before.
    int Item(const char* description, double total, double unpaid, double oldPaid = 0, bool archived = false)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO memory.TEMP_PAYMENTDETAILSC (PAIDID, MODULEID, PARTNERID, "
                           "DESCRIPTION, TOTALSUM, OLD_UNPAID, UNPAID, OLD_PAID, SUMMA, OK, Arhiivis, "
                           "DEADLINE) VALUES (?, 'I', ?, ?, ?, ?, ?, ?, 0, '-', ?, '2014-05-01')"),
            {++paidIds, customer, QLatin1String(description), total, unpaid, unpaid, oldPaid,
             archived ? QStringLiteral("X") : QStringLiteral("-")});
        window->tblDetails->Refresh();
        return paidIds;
    }
    // A customer's invoice with its open item, dated in May 2014.
    int Invoice(int partner, const char* nr, double total)
    {
        const int document =
            Insert(QStringLiteral("INSERT INTO INVOICES (PARTNERID, CURRENCYID, CURRENCYRATE, "
                                  "DOCDATE) VALUES (?, ?, 1, '2014-05-01')"),
                   {partner, cur});
        return Insert(
            QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) VALUES ('2014-05-01', ?, 0, ?, 0, "
                           "?, 1, ?, ?, '2014-05-01')"),
            {document, total, cur, partner, QLatin1String(nr)});
    }
    bool OnItem(int paidId) { return window->tblDetails->Locate(QStringLiteral("PAIDID"), paidId); }
    QVariantList Row(int paidId)
    {
        return Db()
            .ExecuteRows(QStringLiteral("SELECT SUMMA, UNPAID, OK FROM memory.TEMP_PAYMENTDETAILSC WHERE "
                                        "PAIDID = ?"),
                         {paidId})
            .at(0);
    }
    // Types into the current item's Amount cell as the user does.
    bool TypeAmount(const QString& text)
    {
        TDBGrid* grid = window->View1;
        return grid->SetCellText(grid->FocusedRow(), grid->ColumnByName(QStringLiteral("View1SUMMA")), text);
    }
    static double Shown(const QLineEdit* e)
    {
        double shown = -999999;
        TryReadTypedNumber(e->text(), shown);
        return shown;
    }

    int cur = 0, paidIds = 1000;
};

TEST_P(CashPaymentSettleTest, TickingSettlesTheUnpaidAmountAndTheTotalsFollow)
{
    EnterNew(0, customer, 100);
    ASSERT_FALSE(window->View1->ReadOnly());
    const int item = Item("Invoice 7", 500, 120);
    ASSERT_TRUE(OnItem(item));
    window->View1OKChanged(true);
    EXPECT_EQ(Row(item), (QVariantList{120.0, 0.0, QStringLiteral("X")}));
    EXPECT_TRUE(window->Modified);
    // Rows settle 120 of a receipt of 100: 20 more than was paid in.
    EXPECT_DOUBLE_EQ(Shown(window->edtTotal), 120);
    EXPECT_DOUBLE_EQ(Shown(window->edtErinevus), 20);
    window->View1OKChanged(false);
    EXPECT_EQ(Row(item), (QVariantList{0.0, 120.0, QStringLiteral("-")}));
    EXPECT_DOUBLE_EQ(Shown(window->edtErinevus), -100);
    // The tick cell as the user clicks it.
    TDBGrid* grid = window->View1;
    ASSERT_TRUE(grid->SetCellValue(grid->FocusedRow(), grid->ColumnByName(QStringLiteral("View1OK")),
                                   QStringLiteral("X")));
    EXPECT_EQ(Row(item), (QVariantList{120.0, 0.0, QStringLiteral("X")}));
    // A prepayment left when the field is left counts in the totals.
    window->edtEttemaksSum->setText(QStringLiteral("30"));
    emit window->edtEttemaksSum->editingFinished();
    EXPECT_DOUBLE_EQ(Shown(window->edtTotal), 150);
    EXPECT_DOUBLE_EQ(Shown(window->edtErinevus), 50);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(CashPaymentSettleTest, AnItemOfAllDebtsGivesThePaymentItsPartner)
{
    const int other =
        Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Other', 0)"));
    Invoice(customer, "I-1", 50);
    const int others = Invoice(other, "I-2", 30);
    Invoice(other, "I-3", 20);
    // Ticked: the partner taken, its items listed, the item settled and the partner fields locked.
    EnterNew(0, 0, 0, 0, true);
    ASSERT_TRUE(window->View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible());
    ASSERT_TRUE(OnItem(others));
    window->View1OKChanged(true);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), other);
    EXPECT_FALSE(window->View1->ColumnByName(QStringLiteral("View1PARTNERID"))->Visible());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.TEMP_PAYMENTDETAILSC")).toInt(),
              2);
    EXPECT_EQ(Row(others), (QVariantList{30.0, 0.0, QStringLiteral("X")}));
    EXPECT_FALSE(window->lookClient->isEnabled());
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    EXPECT_DOUBLE_EQ(Shown(window->edtTotal), 30);
    // Typed: the item keeps the amount typed.
    window.reset();
    EnterNew(0, 0, 0, 0, true);
    ASSERT_TRUE(OnItem(others));
    TypeAmount(QStringLiteral("12.5"));
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), other);
    EXPECT_EQ(Row(others), (QVariantList{12.5, 17.5, QStringLiteral("X")}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(CashPaymentSettleTest, NewThenSettleThenCancelAsTheUserDoes)
{
    const int invoice = Invoice(customer, "I-1", 80);
    Make();
    window->Show();
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    window->PutNewPartner(customer, false);
    window->edtSum->setText(QStringLiteral("50"));
    window->edtSum->DataLink().BeginTyping();
    emit window->edtSum->editingFinished();
    ASSERT_TRUE(OnItem(invoice));
    TDBGrid* grid = window->View1;
    ASSERT_TRUE(grid->SetCellText(grid->FocusedRow(), grid->ColumnByName(QStringLiteral("View1SUMMA")),
                                  QStringLiteral("50")));
    EXPECT_EQ(Row(invoice), (QVariantList{50.0, 30.0, QStringLiteral("X")}));
    EXPECT_DOUBLE_EQ(Shown(window->edtErinevus), 0);
    EXPECT_TRUE(window->Modified);
    // Cancel, not saving: back to view mode, the grids read-only again.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_TRUE(window->View1->ReadOnly());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(CashPaymentSettleTest, ATypedAmountIsCheckedAgainstTheItem)
{
    EnterNew(0, customer, 0);
    const int invoice = Item("Invoice 7", 500, 120);
    const int credit = Item("Credit 8", -50, -50);
    const int prepayment = Item("Prepayment", 0, -30);
    const int archived = Item("Old 9", 80, 80, 0, true);
    struct Case {
        int item;
        const char* typed;
        const char* refusal; // nullptr: accepted
        double summa;        // the row's amount afterwards
        double unpaid;
    };
    const Case cases[] = {
        {invoice, "120.01", "Invoice 7 total amount is smaller than the amount entered to payment", 0, 120},
        {invoice, "120.005", "Invoice 7 total amount is smaller than the amount entered to payment", 0, 120},
        {invoice, "120", nullptr, 120, 0},
        {invoice, "120.004", nullptr, 120, 0}, // rounds to the unpaid amount
        {invoice, "60.005", nullptr, 60.01, 59.99},
        {invoice, "-1", "Invoice 7 has the payment amount smaller than zero", 60.01, 59.99},
        {invoice, "0", nullptr, 0, 120},
        {credit, "-60", "Credit 8 total amount is greater than the amount entered to payment", 0, -50},
        {credit, "10", "Credit 8 has the payment amount greater than zero", 0, -50},
        {credit, "-50", nullptr, -50, 0},
        {prepayment, "40", "Entered amount has to be smaller than zero", 0, -30},
        {prepayment, "-40", "More prepayment is selected than possible", 0, -30},
        {prepayment, "-30", nullptr, -30, 0},
        {archived, "0", "The document is archived. Cannot edit the amount", 0, 80},
        {archived, "10", "The document is archived. Cannot edit the amount", 0, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " " + c.typed);
        messages.clear();
        ASSERT_TRUE(OnItem(c.item));
        TypeAmount(QLatin1String(c.typed));
        // A refusal is said once; the row keeps what it had.
        EXPECT_EQ(messages, c.refusal ? QStringList{QLatin1String(c.refusal)} : QStringList());
        const QVariantList row = Row(c.item);
        EXPECT_NEAR(row[0].toDouble(), c.summa, 1e-9);
        EXPECT_NEAR(row[1].toDouble(), c.unpaid, 1e-9);
        EXPECT_EQ(row[2].toString(), c.summa != 0 ? QStringLiteral("X") : QStringLiteral("-"));
    }
    // An amount given hides "Show all debts".
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    // Enter in the Amount column goes to the next item's amount; elsewhere it is the grid's.
    TDBGrid* grid = window->View1;
    grid->SetFocusedRow(0);
    grid->SetFocusedColumn(grid->ColumnByName(QStringLiteral("View1DESCRIPTION")));
    EXPECT_FALSE(window->View1EnterKey());
    grid->SetFocusedColumn(grid->ColumnByName(QStringLiteral("View1SUMMA")));
    EXPECT_TRUE(window->View1EnterKey());
    EXPECT_EQ(grid->FocusedRow(), 1);
    EXPECT_EQ(grid->FocusedColumn(), grid->ColumnByName(QStringLiteral("View1SUMMA")));
}

// The Amount cell as a user fills it: the first typed key opens the cell's editor, Tab takes the
// amount; an amount past the unpaid one is told once and the row keeps what it had.
TEST_P(CashPaymentSettleTest, TheAmountCellTakesWhatIsTypedIntoItsEditor)
{
    EnterNew(0, customer, 0);
    const int invoice = Item("Invoice 7", 500, 120);
    ASSERT_TRUE(OnItem(invoice));
    TDBGrid* grid = window->View1;
    TGridColumn* amount = grid->ColumnByName(QStringLiteral("View1SUMMA"));
    const int row = grid->FocusedRow();
    const TGridKeys keys(grid);
    keys.Focus(row, amount);
    grid->View()->setFocus();
    keys.Type(QStringLiteral("6"));
    ASSERT_NE(grid->ActiveEditor(), nullptr);
    keys.Type(QStringLiteral("0,5"));
    keys.Press(Qt::Key_Tab);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Row(invoice), (QVariantList{60.5, 59.5, QStringLiteral("X")}));

    keys.TypeAndTab(row, amount, QStringLiteral("130"));
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Invoice 7 total amount is smaller than the amount entered to payment")});
    EXPECT_EQ(Row(invoice), (QVariantList{60.5, 59.5, QStringLiteral("X")}));
}

// What a user types into the amount, the prepayment and an open item's amount is read as the number
// fields read it, in Estonian and in English number settings: kept in whole cents, or refused naming
// the field (and the item's line), the text left to mend and the value kept; nothing becomes 0 unsaid.
TEST_P(CashPaymentSettleTest, TypedAmountsAreReadAsTheNumberFieldsReadThem)
{
    EnterNew(0, customer, 0);
    Item("Invoice 7", 500, 120);
    TypeEveryRow(*window, Item("Invoice 9", MaxJournalAmount, MaxJournalAmount), messages);
}

TEST_P(CashPaymentSettleTest, AnEqualizationsAmountFollowsItsRows)
{
    // A vendor equalization: the amount cannot be typed; it is the rows' sum in the cash direction.
    EnterNew(1, vendor, 0, equalization);
    ASSERT_FALSE(window->edtSum->isEnabled());
    const int first = Item("Bill 1", 100, 100);
    const int second = Item("Bill 2", 20.5, 20.5);
    ASSERT_TRUE(OnItem(first));
    window->View1OKChanged(true);
    ASSERT_TRUE(OnItem(second));
    window->View1OKChanged(true);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), -120.5);
    // The total without the direction's sign; an equalization has no difference.
    EXPECT_DOUBLE_EQ(Shown(window->edtTotal), 120.5);
    EXPECT_DOUBLE_EQ(Shown(window->edtErinevus), 0);
    window->View1OKChanged(false);
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), -100);
}

TEST_P(CashPaymentSettleTest, APrepaymentTakesTheSignOfThePaymentsDirection)
{
    struct Case {
        int kind;
        double amount;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {0, 100, "5", nullptr},
        {0, 100, "-5", "Prepayment can not be a negative number"},
        {0, -100, "-5", nullptr}, // a customer's payment out: the partner field warns
        {0, -100, "5", "Prepayment can not be a positive number"},
        {0, -100, "0", nullptr},
        {1, -100, "-5", "Prepayment can not be a negative number"},
        {1, 100, "-5", nullptr},
        // Text that is no number is refused as such and kept for the user to mend.
        {0, 100, "abc", "Prepayment: \"abc\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.amount) + " " + c.typed);
        EnterNew(c.kind, c.kind == 0 ? customer : vendor, c.amount);
        messages.clear();
        window->edtEttemaksSum->setText(QLatin1String(c.typed));
        EXPECT_EQ(window->edtEttemaksSumValidate(), c.refusal == nullptr);
        EXPECT_EQ(messages, c.refusal ? QStringList{QLatin1String(c.refusal)} : QStringList());
        EXPECT_EQ(window->SaveFailed, c.refusal != nullptr);
        if (QLatin1String(c.typed) == QLatin1String("abc")) {
            EXPECT_EQ(window->edtEttemaksSum->text(), QStringLiteral("abc"));
        } else if (c.refusal) {
            EXPECT_DOUBLE_EQ(Shown(window->edtEttemaksSum), 0);
        }
        window.reset();
    }
}

TEST_P(CashPaymentSettleTest, AnAccountLinesAmountIsQuantityTimesPrice)
{
    EnterNew(0, customer, 0);
    ASSERT_FALSE(window->tblWith->IsEmpty());
    TDBGrid* grid = window->View2;
    const auto type = [&](const char* column, const QString& text) {
        return grid->SetCellText(grid->FocusedRow(), grid->ColumnByName(QLatin1String(column)), text);
    };
    const auto line = [&] {
        return Db()
            .ExecuteRows(QStringLiteral("SELECT QUANTITY, PRICE, summa FROM memory.TEMP_WITHC ORDER BY ID"))
            .at(0);
    };
    struct Case {
        const char* column;
        const char* typed;
        double quantity, price, amount;
        const char* told = nullptr; // text that is no number is refused, the line kept
    };
    const Case steps[] = {
        {"View2QUANTITY", "2.5", 2.5, 0, 0},
        {"View2PRICE", "3.333", 2.5, 3.33, 8.33},
        {"View2QUANTITY", "1.0005", 1.001, 3.33, 3.33},
        {"View2PRICE", "-5", 1.001, 0, 0},
        {"View2QUANTITY", "1000000", 1000000, 0, 0},
        {"View2PRICE", "999.99", 1000000, 999.99, 999990000},
        {"View2PRICE", "1000000", 1000000, 0, 0},
        {"View2QUANTITY", "x", 1000000, 0, 0, "Line 1, Quantity: \"x\" is not a number"},
        {"View2PRICE", "NaN", 1000000, 0, 0, "Line 1, Price: \"NaN\" is not a number"},
    };
    for (const Case& c : steps) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        messages.clear();
        type(c.column, QLatin1String(c.typed));
        EXPECT_EQ(messages, c.told ? QStringList{QLatin1String(c.told)} : QStringList());
        const QVariantList row = line();
        EXPECT_NEAR(row[0].toDouble(), c.quantity, 1e-9);
        EXPECT_NEAR(row[1].toDouble(), c.price, 1e-9);
        EXPECT_NEAR(row[2].toDouble(), c.amount, 1e-6);
    }
    // The line counts in the totals.
    type("View2QUANTITY", QStringLiteral("2"));
    type("View2PRICE", QStringLiteral("10.005"));
    EXPECT_NEAR(line()[2].toDouble(), 20.02, 1e-9);
    EXPECT_DOUBLE_EQ(Shown(window->edtTotal), 20.02);
    EXPECT_TRUE(window->Modified);
    // Enter in the account column of the last line adds a line and goes to its first cell.
    grid->SetFocusedColumn(grid->ColumnByName(QStringLiteral("View2ACCOUNTID")));
    EXPECT_TRUE(window->View2EnterKey());
    EXPECT_EQ(window->tblWith->RecordCount(), 2);
    EXPECT_EQ(grid->FocusedRow(), 1);
}

TEST_P(CashPaymentSettleTest, TheAccountListLeavesOutGroupsNoAccountAndTheProfitAccount)
{
    EnterNew(0, customer, 0);
    TGridColumn* account = window->View2->ColumnByName(QStringLiteral("View2ACCOUNTID"));
    TDataSet* list = account->ListDataSet;
    ASSERT_NE(list, nullptr);
    if (!list->Active())
        list->Open();
    const int group =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('G9', 'Group', 1)"));
    const int profit =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('P9', 'Profit', 0)"));
    const int sales =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('S9', 'Sales', 0)"));
    list->Refresh();
    Data->CurrentProfitAccountId = profit;
    window->View2AccountListFilter(true);
    EXPECT_FALSE(list->Locate(QStringLiteral("ID"), 1));
    EXPECT_FALSE(list->Locate(QStringLiteral("ID"), group));
    EXPECT_FALSE(list->Locate(QStringLiteral("ID"), profit));
    EXPECT_TRUE(list->Locate(QStringLiteral("ID"), sales));
    window->View2AccountListFilter(false);
    EXPECT_TRUE(list->Locate(QStringLiteral("ID"), group));
    Data->CurrentProfitAccountId = 0;
    window->View2AccountChosen(sales);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT ACCOUNTID FROM memory.TEMP_WITHC")).toInt(), sales);
}

// The account cell as a user fills it: F4 opens the list and a code typed into it with Enter takes
// the account; the first typed key opens the cell and Tab takes the code; a group's code, which the
// list leaves out, and a code no account has are told and leave the line's account as it was.
TEST_P(CashPaymentSettleTest, TheAccountCellTakesATypedCode)
{
    const int sales =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('S9', 'Sales', 0)"));
    const int rent =
        Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('R7', 'Rent', 0)"));
    Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('G9', 'Group', 1)"));
    EnterNew(0, customer, 0);
    TDBGrid* grid = window->View2;
    TGridColumn* account = grid->ColumnByName(QStringLiteral("View2ACCOUNTID"));
    if (account->ListDataSet->Active())
        account->ListDataSet->Refresh();
    const auto lineAccount = [this] {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT ACCOUNTID FROM memory.TEMP_WITHC ORDER BY ID"))
            .toInt();
    };
    const TGridKeys keys(grid);
    keys.Focus(0, account);
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("s9"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(lineAccount(), sales);
    EXPECT_TRUE(window->Modified);

    messages.clear();
    EXPECT_TRUE(keys.TypeAndTab(0, account, QStringLiteral("R7")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lineAccount(), rent);
    EXPECT_EQ(grid->DisplayText(0, account), QStringLiteral("R7"));

    for (const char* code : {"G9", "ZZ"}) {
        SCOPED_TRACE(code);
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        EXPECT_FALSE(keys.TypeAndTab(0, account, QLatin1String(code)));
        EXPECT_EQ(TModalHub::ShownTexts(),
                  QStringList{QStringLiteral("There is no entry with the code %1").arg(QLatin1String(code))});
        EXPECT_EQ(lineAccount(), rent);
    }
}

TEST_P(CashPaymentSettleTest, TheSplitDialogGetsTheLinesAmountBySignAndTheRateIsHeld)
{
    Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('PR1', 'Roof')"));
    Insert(QStringLiteral("INSERT INTO EXPENSES (CODE, NAME) VALUES ('CC1', 'Office')"));
    struct Case {
        int kind;
        double amount;
        bool projects;
        double handed;
    };
    const Case cases[] = {
        {0, 100, true, 100},  {0, 100, false, -100},  {1, -100, true, -100}, {1, -100, false, 100},
        {1, 100, true, -100}, {0, -100, false, -100}, {0, 0, true, -100},    {1, 0, false, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.amount) + (c.projects ? " P" : " C"));
        EnterNew(c.kind, c.kind == 0 ? customer : vendor, c.amount);
        window->edtRate->setEnabled(true);
        Db().Execute(QStringLiteral("UPDATE memory.TEMP_WITHC SET QUANTITY = 1, PRICE = 100, summa = 100"));
        window->tblWith->Refresh();
        double handed = 0;
        int module = -1;
        TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
            auto& d = static_cast<TfrmProjects&>(form);
            handed = d.Request().LineAmount;
            module = d.Request().Module;
            return int(mrCancel);
        }));
        window->SplitCellClick(c.projects);
        EXPECT_DOUBLE_EQ(handed, c.handed);
        EXPECT_EQ(module, SplitModule::CashPayment);
        window.reset();
    }
}

TEST_P(CashPaymentSettleTest, TheRateIsHeldWhileALineIsSplit)
{
    const int project = Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('PR1', 'Roof')"));
    const int usd =
        Db().ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM CURRENCIES WHERE CODE <> 'EUR'")).toInt();
    ASSERT_NE(usd, 0);
    EnterNew(0, customer, 100);
    TMemTable* h = window->tblPayments;
    h->Edit();
    h->FieldByName(QStringLiteral("CURRENCYID"))->SetAsVariant(usd);
    h->FieldByName(QStringLiteral("CURRENCYRATE"))->SetAsVariant(2.0);
    h->Post();
    window->ApplyRateRule();
    ASSERT_TRUE(window->edtRate->isEnabled());
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_WITHC SET QUANTITY = 1, PRICE = 100, summa = 100"));
    window->tblWith->Refresh();
    // Cancelled: nothing split, the rate stays free.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    window->SplitCellClick(true);
    EXPECT_TRUE(window->edtRate->isEnabled());
    EXPECT_FALSE(window->Modified);
    // The whole line on the project, saved: the line carries the split's sum, the rate is held.
    double handed = 0;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& d = static_cast<TfrmProjects&>(form);
        handed = d.Request().LineAmount;
        EXPECT_TRUE(d.tblWork->Locate(QStringLiteral("GROUPID"), project));
        d.RecalcRow(TAllocationColumn::Percent, 100);
        d.btnOKClick();
        return int(mrNone);
    }));
    window->SplitCellClick(true);
    // The line in the base currency of the payment date.
    EXPECT_DOUBLE_EQ(handed, window->CalcCurrency(100));
    EXPECT_DOUBLE_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT PROJECTSUM FROM memory.TEMP_WITHC")).toDouble(), handed);
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_TRUE(window->Modified);
    // No split left: the rate is free again.
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_WITHC SET PROJECTSUM = 0"));
    window->ApplySplitRateLock();
    EXPECT_TRUE(window->edtRate->isEnabled());
}

// "Delete row" asks; a line removed with a split leaves its split rows to the save.
TEST_P(CashPaymentSettleTest, DeleteRowAsksAndLeavesASplitLinesRowsToTheSave)
{
    EnterNew(0, customer, 100);
    window->btnInserNewRowClick();
    ASSERT_EQ(window->tblWith->RecordCount(), 2);
    Db().Execute(
        QStringLiteral("UPDATE memory.TEMP_WITHC SET PROJECTSUM = 40 WHERE ID = (SELECT MAX(ID) FROM "
                       "memory.TEMP_WITHC)"));
    window->tblWith->Refresh();
    window->tblWith->Last();
    const int split = window->tblWith->FieldByName(QStringLiteral("ID"))->AsInteger();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    window->btnDelRowClick();
    EXPECT_EQ(window->tblWith->RecordCount(), 2);
    EXPECT_TRUE(window->DeletedSplitLines.empty());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    window->btnDelRowClick();
    EXPECT_EQ(
        TModalHub::ShownTexts().count(QStringLiteral("Are you sure you want to delete selected record?")), 2);
    EXPECT_EQ(window->tblWith->RecordCount(), 1);
    EXPECT_EQ(window->DeletedSplitLines, std::vector<int>{split});
    EXPECT_TRUE(window->Modified);
}

INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentSettleTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
