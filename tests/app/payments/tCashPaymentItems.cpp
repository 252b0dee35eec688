// The cash payment window's open items and copies on both engines, driven through its handlers: the
// items a new payment lists with "Show all debts" and for a chosen partner, the items of an edited
// payment listed once also after a reload, kind 2 listing only tax obligations, the account line a
// listing adds, and a payment started from an earlier one (its partner, currency, rate and account
// lines without quantities or amounts) or left empty when the chooser is cancelled.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "payments/fBankCashPaymentCopy.h"
#include "payments/fCashPayment.h"
#include "payments/uCashOpenItems.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/payments/tCashPaymentFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

// Returns its argument unchanged. EnterEdit hands it to CopyCashPaymentToWorking as the text
// function, so a text passed through it comes back as it went in.
QString CashItemsTestSame(const QString& text)
{
    return text;
}

// Stored documents go in by SQL, EnterNew or EnterEdit then brings the window into an editing
// state without the button handlers, and the results are read back from the window's memory
// tables. Documents have to be inserted before EnterNew or EnterEdit, because the items are listed
// by the doEditMode call at the end of both.
class CashPaymentItemsTest : public CashPaymentWindowTest {
protected:
    void SetUp() override
    {
        CashPaymentWindowTest::SetUp();
        // The base set-up can end with the test stopped, and then nothing below may touch the
        // database.
        if (Stopped())
            return;
        // A code that is not found reads as 0, and Document takes 0 to mean that no currency was
        // given, so the assertion below has to hold before any test runs.
        cur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        ASSERT_NE(cur, 0);
        // A second customer, so that a list of all debts can be told from the list of one
        // customer.
        other =
            Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Other buyer', 0)"));
    }
    // An invoice of a customer, or a bill of a vendor, with its open item.
    int Document(int partner, const char* nr, const char* date, double total, double paid = 0,
                 int currency = 0)
    {
        // The partner alone decides the kind: the fixture's vendor gets a bill, anybody else an
        // invoice.
        const bool bill = partner == vendor;
        // A member cannot be a default argument in C++, so 0 stands for the euro and is replaced
        // here.
        if (currency == 0)
            currency = cur;
        const int document =
            Insert(QStringLiteral(
                       "INSERT INTO %1 (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE) VALUES (?, ?, 1, ?)")
                       .arg(bill ? QStringLiteral("BILLS") : QStringLiteral("INVOICES")),
                   {partner, currency, QLatin1String(date)});
        // The returned id is that of the PAID row, not of the invoice or bill, because the listing
        // is compared by PAIDID. The reference that does not apply is stored as 0. With total 30
        // and paid 10 the item has 20 left to pay.
        return Insert(
            QStringLiteral("INSERT INTO PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, "
                           "CURRENCYRATE, PARTNERID, BILLNR, DOCDATE) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
            {QLatin1String(date), bill ? 0 : document, bill ? document : 0, total, paid, currency, partner,
             QLatin1String(nr), QLatin1String(date)});
    }
    // Stores a tax obligation of the tax account with nothing paid and returns its PAID2 id. PAID
    // and PAID2 count their ids separately, so only the module letter keeps an obligation apart
    // from a bill with the same number.
    int Obligation(const char* nr, const char* date, double total)
    {
        return Insert(
            QStringLiteral("INSERT INTO PAID2 (DEADLINE, PARENTID, TOTALSUM, PAID, CURRENCYID, BILLNR, "
                           "DOCDATE, MODULE, PARTNERID) VALUES (?, 999999, ?, 0, ?, ?, ?, 'P', ?)"),
            {QLatin1String(date), total, cur, QLatin1String(nr), QLatin1String(date), taxAccount});
    }
    // Changes one field of the working header through the window's own dataset and posts it. Tests
    // that need the items listed for the new value call doEditMode afterwards.
    void SetHeader(const char* field, const QVariant& value)
    {
        TMemTable* h = window->tblPayments;
        h->Edit();
        h->FieldByName(QLatin1String(field))->SetAsVariant(value);
        h->Post();
    }
    // A new payment as New leaves it (New itself is the edit piece's): the working header on the desk,
    // dated 2014-05-10, in the base currency, the items listed.
    void EnterNew(int partnerKind, int partner, bool allDebts, int kind = 0)
    {
        Make();
        window->Show();
        if (kind != 0)
            window->SetPaymentKind(kind);
        // The state is Inserting while doEditMode runs and is set to Inserted only after it, at
        // the end of this helper.
        window->FormState = QLatin1String(CashPaymentState::Inserting);
        window->IsNewPayment = true;
        window->NewPaymentMode = true;
        window->editmodeClick();
        window->btnNew->setEnabled(false);
        // The side is looked up by its data value, not by its position in the box: 0 is the
        // customer side, 1 the vendor side.
        window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(partnerKind));
        TMemTable* h = window->tblPayments;
        // The header has to be posted before doEditMode, which makes an empty one if it finds
        // none.
        h->Append();
        // The date also limits the listing: an item dated 2014-05-11 stays out of this payment.
        h->FieldByName(QStringLiteral("DATE"))->SetAsVariant(QStringLiteral("2014-05-10"));
        h->FieldByName(QStringLiteral("CASHID"))->SetAsVariant(desk);
        h->FieldByName(QStringLiteral("CURRENCYID"))->SetAsVariant(cur);
        h->FieldByName(QStringLiteral("CURRENCYRATE"))->SetAsVariant(1.0);
        h->FieldByName(QStringLiteral("SUMMA"))->SetAsVariant(0.0);
        h->FieldByName(QStringLiteral("COMMENT"))->SetAsVariant(QStringLiteral("May"));
        // Without a partner the field is left unset instead of being stored as 0.
        if (partner)
            h->FieldByName(QStringLiteral("PARTNERID"))->SetAsVariant(partner);
        h->Post();
        window->DebtFilterCheckBox->show();
        // Ticking the box lists items by itself, so its signals are held back here and the listing
        // comes from the single doEditMode call below.
        window->DebtFilterCheckBox->blockSignals(true);
        window->DebtFilterCheckBox->setChecked(allDebts);
        window->DebtFilterCheckBox->blockSignals(false);
        window->doEditMode();
        window->FormState = QLatin1String(CashPaymentState::Inserted);
        // Cleared last, so that a test sees Modified set only by what it does afterwards.
        window->Modified = false;
    }
    // A stored payment taken into editing as Edit leaves it (Edit itself is the edit piece's).
    void EnterEdit(int payment)
    {
        Make();
        window->Show();
        ShowPayment(payment);
        // The three working datasets stay closed while the copy fills their tables, and reading
        // starts afresh when they are opened again below.
        for (TMemTable* t : {window->tblPayments, window->tblDetails, window->tblWith})
            t->Close();
        // A failed assertion leaves only this helper, not the test that called it; the test is
        // marked as failed but runs on.
        ASSERT_TRUE(CopyCashPaymentToWorking(Db(), payment, TLocalization(), CashItemsTestSame));
        // Open before the edit mode, which would make an empty header otherwise.
        for (TMemTable* t : {window->tblPayments, window->tblDetails, window->tblWith})
            t->Open();
        window->FormState = QLatin1String(CashPaymentState::Editing);
        window->IsNewPayment = false;
        window->NewPaymentMode = false;
        window->LockedPaymentId = payment;
        window->editmodeClick();
        window->btnNew->setEnabled(false);
        // Adds the partner's other open items to the copied ones and moves the state from Editing
        // to EDITED.
        window->doEditMode();
    }
    // The listed items as MODULEID and PAIDID, in the grid's order.
    QStringList Items()
    {
        QStringList rows;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("SELECT MODULEID, PAIDID FROM memory.TEMP_PAYMENTDETAILSC "
                                             "ORDER BY DEADLINE, ID")))
            rows << r[0].toString() + r[1].toString();
        return rows;
    }
    QString I(int paid) const { return QStringLiteral("I%1").arg(paid); }
    QString B(int paid) const { return QStringLiteral("B%1").arg(paid); }
    QString T(int paid) const { return QStringLiteral("T%1").arg(paid); }
    TGridColumn* PartnerColumn() const
    {
        return window->View1->ColumnByName(QStringLiteral("View1PARTNERID"));
    }
    // The column list is put into the statement as text, so expressions and "*" work too. The rows
    // come in id order, which the comparisons rely on.
    std::vector<QVariantList> Lines(const char* columns)
    {
        return Db().ExecuteRows(
            QStringLiteral("SELECT %1 FROM memory.TEMP_WITHC ORDER BY ID").arg(QLatin1String(columns)));
    }

    int cur = 0, other = 0;
};

TEST_P(CashPaymentItemsTest, ANewPaymentListsAllDebtsOrThePartnersAndAddsAnAccountLine)
{
    // The deadlines alternate between the two customers, 1 May, 2 May and 3 May, so the expected
    // order shows sorting by date and not by partner or by order of entry.
    const int first = Document(customer, "I-1", "2014-05-01", 50);
    const int second = Document(customer, "I-2", "2014-05-03", 30, 10);
    const int others = Document(other, "I-3", "2014-05-02", 20);
    Document(customer, "I-4", "2014-05-11", 40); // dated after the payment
    // A bill must not appear, since the payment is entered on the customer side.
    Document(vendor, "B-1", "2014-05-01", 60);

    // "Show all debts" without a partner: every customer's items, with the partner column.
    EnterNew(0, 0, true);
    EXPECT_EQ(Items(), (QStringList{I(first), I(others), I(second)}));
    EXPECT_TRUE(window->ItemsLoaded);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_TRUE(PartnerColumn()->Visible());
    EXPECT_EQ(PartnerColumn()->Caption(), QStringLiteral("Customer"));
    // The partly paid invoice shows its remainder: 30 less the 10 already paid is 20.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT UNPAID FROM memory.TEMP_PAYMENTDETAILSC WHERE PAIDID = ?"),
                           {second})
            .toDouble(),
        20.0);
    // The payment had no account line: one with its comment, on the working header.
    const int header = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM memory.TEMP_PAYMENTSC")).toInt();
    // The line takes "May" from the header's comment, quantity 1, price 0 and no account.
    EXPECT_EQ(Lines("PAYMENTID, DESCRIPTION, QUANTITY, PRICE, ACCOUNTID"),
              (std::vector<QVariantList>{{header, QStringLiteral("May"), 1.0, 0.0, 0}}));
    // The next line carries the current line's description.
    window->tblWith->Edit();
    // A text other than the header's "May" shows that the next line copies the current line and
    // not the comment.
    window->tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->SetAsString(QStringLiteral("Rent"));
    window->tblWith->Post();
    window->doAppendWith();
    EXPECT_EQ(Lines("DESCRIPTION"),
              (std::vector<QVariantList>{{QStringLiteral("Rent")}, {QStringLiteral("Rent")}}));

    // Unticked: a new payment lists nothing; ticked again: all of it once.
    window->DebtFilterCheckBox->setChecked(false);
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_FALSE(PartnerColumn()->Visible());
    window->DebtFilterCheckBox->setChecked(true);
    // The earlier listing was emptied when the box was unticked, so each item is back once and not
    // twice.
    EXPECT_EQ(Items(), (QStringList{I(first), I(others), I(second)}));

    // A partner chosen: only its items, the partner column hidden.
    SetHeader("PARTNERID", customer);
    // The box is still ticked here: a chosen partner narrows the list even with "Show all debts"
    // on.
    window->doEditMode();
    EXPECT_EQ(Items(), (QStringList{I(first), I(second)}));
    EXPECT_FALSE(PartnerColumn()->Visible());
}

TEST_P(CashPaymentItemsTest, EditListsThePartnersOtherItemsOnceAlsoAfterAReload)
{
    struct Case {
        int Partner;
        const char* Module;
    };
    // The same steps run for both sides, a customer's invoice and a vendor's bill.
    for (const Case c : {Case{customer, "I"}, Case{vendor, "B"}}) {
        SCOPED_TRACE(c.Module);
        // Removes the items of the round before, so that each round lists only its own two.
        Db().Execute(QStringLiteral("DELETE FROM PAID"));
        const bool bill = c.Partner == vendor;
        // This item carries the 40 that the payment below has settled out of 100, while the second
        // one is untouched. The first must come from the copied payment lines and the second from
        // the listing.
        const int settled = Document(c.Partner, "D-1", "2014-05-01", 100, 40);
        const int open = Document(c.Partner, "D-2", "2014-05-02", 70);
        // Money paid to the vendor is a negative sum in the header, -40, while the detail line
        // below holds 40 for both sides.
        const int payment = AddPayment("2014-05-10", desk, c.Partner, bill ? 2 : 1, bill ? -40 : 40);
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, ACCOUNTID, MODULEID, "
                           "SUMMA, SUMMACURRENCY, PARTNERID) VALUES (?, ?, ?, 0, ?, 40, 40, ?)"),
            {payment, settled,
             Db().ExecuteScalar(QStringLiteral("SELECT %1 FROM PAID WHERE ID = ?")
                                    .arg(bill ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID")),
                                {settled}),
             QLatin1String(c.Module), c.Partner});
        EnterEdit(payment);
        const QString s = QLatin1String(c.Module) + QString::number(settled);
        const QString o = QLatin1String(c.Module) + QString::number(open);
        // The settled item is already among the copied lines and also still open with 60 left, so
        // a listing that did not look for it would show it twice.
        EXPECT_EQ(Items(), (QStringList{s, o}));
        EXPECT_EQ(window->FormState, QStringLiteral("EDITED"));
        // The copied account line stays the only one.
        EXPECT_EQ(Lines("DESCRIPTION"), (std::vector<QVariantList>{{QStringLiteral("rent")}}));
        // A changed rate (or anything else that lists again) adds nothing already listed.
        SetHeader("CURRENCYRATE", 1.5);
        window->doEditMode();
        // Called a second time, so that a listing over its own result is covered as well.
        window->doEditMode();
        EXPECT_EQ(Items(), (QStringList{s, o}));
        // The item that was only listed, never paid, still belongs to the payment being edited.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT PAYMENTID FROM memory.TEMP_PAYMENTDETAILSC WHERE "
                                                    "PAIDID = ?"),
                                     {open})
                      .toInt(),
                  payment);
        // Listing again must not reset the amount this payment had already put on the item.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM memory.TEMP_PAYMENTDETAILSC WHERE "
                                                    "PAIDID = ?"),
                                     {settled})
                      .toDouble(),
                  40.0);
        // The edit is cancelled and the window destroyed before the next round makes a new one.
        window->btnCancelClick();
        window.reset();
    }
}

TEST_P(CashPaymentItemsTest, TaxEqualizationsListOnlyTaxObligations)
{
    const int bill = Document(vendor, "B-1", "2014-05-01", 60);
    const int tax = Obligation("TX-1", "2014-05-02", 40);
    // The customer's invoice must stay out of every list in this test.
    Document(customer, "I-1", "2014-05-01", 50);
    // A cash payment's vendor side without a partner: the bills, then the obligations.
    EnterNew(1, 0, true);
    // The bill is due on 1 May and the obligation on 2 May, so the bill comes first.
    EXPECT_EQ(Items(), (QStringList{B(bill), T(tax)}));
    EXPECT_EQ(PartnerColumn()->Caption(), QStringLiteral("Vendor or tax account"));
    window->btnCancelClick();
    window.reset();

    // The list is the same with no partner and with the tax account chosen; only the partner
    // column differs, shown without a partner and hidden with one.
    for (const int partner : {0, taxAccount}) {
        SCOPED_TRACE(partner);
        // The vendor's bill from above is still stored and open, so its absence comes from kind 2
        // alone.
        EnterNew(1, partner, true, 2);
        EXPECT_EQ(Items(), QStringList{T(tax)});
        EXPECT_EQ(PartnerColumn()->Visible(), partner == 0);
        if (partner == 0) {
            EXPECT_EQ(PartnerColumn()->Caption(), QStringLiteral("Tax account"));
        }
        window->btnCancelClick();
        window.reset();
    }
}

TEST_P(CashPaymentItemsTest, ACopyTakesTheChosenPaymentsPartnerCurrencyRateAndLinesWithoutAmounts)
{
    const int usd =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
    ASSERT_NE(usd, 0);
    // A euro bill of the same vendor, which has to drop out of the list once the payment is in
    // dollars.
    Document(vendor, "B-1", "2014-05-01", 60);
    const int dollarBill = Document(vendor, "B-2", "2014-05-02", 80, 0, usd);
    // The sum matches the lines stored below: 1 × 500 and 2 × 12.5 make 525, negative because it
    // is paid out.
    const int source =
        Insert(QStringLiteral(
                   "INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, PARTNERTYPE, "
                   "CURRENCYID, CURRENCYRATE, SUMMA, CASHID) VALUES (0, '2014-04-30', 'K-7', 1, 0, ?, 2, ?, "
                   "1.25, -525, ?)"),
               {vendor, usd, desk});
    const int division =
        Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('HQ', 'Head office')"));
    // Stores one detail line of the source payment; both sums are quantity times price, so 2 at
    // 12.5 gives 25.
    const auto line = [&](int account, const char* text, double quantity, double price, int dept,
                          double project, double expense) {
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, "
                           "PRICE, SUMMA, SUMMACURRENCY, DIVISIONID, PROJECTSUM, EXPENSESUM) VALUES "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {source, account, QLatin1String(text), quantity, price, quantity * price, quantity * price, dept,
             project, expense});
    };
    // This line has a project split of 500 and the next an expense split of 25, so both kinds of
    // split are seen to be cleared in the copy.
    line(4400, "Rent", 1, 500, division, 500, 0);
    line(4410, "Fee", 2, 12.5, 0, 0, 25);
    // A line without an account must not be copied, so two lines are expected and not three.
    line(0, "settled", 0, 0, 0, 0, 0);

    // "Recurring payment" on a new payment being entered replaces its header values and lines.
    EnterNew(0, customer, false);
    // A typed line that must be gone after the copy, which shows that the lines are replaced and
    // not added to.
    window->tblWith->Edit();
    window->tblWith->FieldByName(QStringLiteral("DESCRIPTION"))->SetAsString(QStringLiteral("typed"));
    window->tblWith->Post();
    // The chooser is modal and would hold up the click, so its answer is queued first. The
    // function then acts on the form as a user would.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& picker = static_cast<TfrmBankCashPaymentCopy&>(form);
        EXPECT_FALSE(picker.BankMode);
        // The chooser proposes the date of the payment being entered. Another date is set next, to
        // see that the chosen one reaches the header.
        EXPECT_EQ(picker.datDate->Date(), EncodeDate(2014, 5, 10));
        picker.datDate->SetDate(EncodeDate(2014, 5, 12));
        // Setting the date from code does not leave the field, so the exit handler is called by
        // hand before the choice.
        picker.datDateExit();
        picker.btnSelectClick();
        return int(mrOk);
    }));
    window->btnRecurring->click();
    // No answer left over means that the chooser was really shown.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    ASSERT_TRUE(window->Editing());
    const auto copiedHeader = Db().ExecuteRows(
        QStringLiteral("SELECT PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, DATE, CASHID FROM "
                       "memory.TEMP_PAYMENTSC"));
    // Partner, currency and rate come from the source, the date from the chooser and the desk from
    // the payment; the sum starts at 0 instead of -525.
    EXPECT_EQ(copiedHeader,
              (std::vector<QVariantList>{{vendor, usd, 1.25, 0.0, QStringLiteral("2014-05-12"), desk}}));
    const int header = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM memory.TEMP_PAYMENTSC")).toInt();
    // A line without a division may hold null or 0, and both are read as 0 here.
    const char* const copied = "PAYMENTID, DESCRIPTION, ACCOUNTID, PRICE, COALESCE(DIVISIONID, 0), QUANTITY, "
                               "summa, PROJECTSUM, EXPENSESUM";
    // Prices, accounts and the division are kept, while quantities, sums and both splits are 0.
    EXPECT_EQ(Lines(copied), (std::vector<QVariantList>{
                                 {header, QStringLiteral("Rent"), 4400, 500.0, division, 0.0, 0.0, 0.0, 0.0},
                                 {header, QStringLiteral("Fee"), 4410, 12.5, 0, 0.0, 0.0, 0.0, 0.0}}));
    // The window was on the customer side and follows the copied vendor to the other one.
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 1);
    EXPECT_TRUE(window->DebtFilterCheckBox->isHidden());
    EXPECT_TRUE(window->Modified);
    // The vendor's items in the copied currency are listed, none ticked.
    EXPECT_EQ(Items(), QStringList{B(dollarBill)});
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.TEMP_PAYMENTDETAILSC WHERE OK = 'X'"))
            .toInt(),
        0);

    // The chooser closed without a choice after an earlier one copies nothing again.
    window->tblWith->Edit();
    // Quantity 3, and rate 1.5 below, are values the copy would not produce. If the earlier choice
    // were applied again they would turn back into 0 and 1.25.
    window->tblWith->FieldByName(QStringLiteral("QUANTITY"))->SetAsFloat(3);
    window->tblWith->Post();
    SetHeader("CURRENCYRATE", 1.5);
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    window->btnRecurringClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT CURRENCYRATE FROM memory.TEMP_PAYMENTSC")).toDouble(),
              1.5);
    // Two lines exist; the scalar is read from the first by id, the one edited above.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT QUANTITY FROM memory.TEMP_WITHC ORDER BY ID")).toDouble(),
        3.0);
}

TEST_P(CashPaymentItemsTest, ACancelledChooserLeavesTheNewPaymentAsItWas)
{
    // Gives the chooser a stored payment to offer, so an unchanged window is due to the cancelling
    // and not to an empty list.
    AddPayment("2014-05-01", desk, vendor, 2, -20);
    EnterNew(0, 0, false);
    // Whole rows are kept, so a change in any column of the header or the lines shows.
    const auto header = Db().ExecuteRows(QStringLiteral("SELECT * FROM memory.TEMP_PAYMENTSC"));
    const auto lines = Lines("*");
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        static_cast<TfrmBankCashPaymentCopy&>(form).btnCancelClick();
        return int(mrNone);
    }));
    window->btnRecurringClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("SELECT * FROM memory.TEMP_PAYMENTSC")), header);
    EXPECT_EQ(Lines("*"), lines);
    EXPECT_FALSE(window->Modified);
    EXPECT_FALSE(window->DebtFilterCheckBox->isHidden());

    // A stored payment under edit takes no copy: the chooser is not shown.
    window->IsNewPayment = false;
    window->NewPaymentMode = false;
    // No answer is queued here, so the count of forms shown is compared instead.
    const qsizetype shown = TModalHub::Shown().size();
    window->btnRecurringClick();
    EXPECT_EQ(TModalHub::Shown().size(), shown);
}

TEST_P(CashPaymentItemsTest, CopyPaymentStartsANewPaymentThatACancelledChooserLeavesEmpty)
{
    const int stored = AddPayment("2014-05-01", desk, vendor, 2, -20);
    Make();
    window->Show();
    ShowPayment(stored);
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        static_cast<TfrmBankCashPaymentCopy&>(form).btnCancelClick();
        return int(mrNone);
    }));
    // A click on a disabled button does nothing, so this also needs Copy to be enabled for the
    // payment shown.
    window->btnCopy->click();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // Nothing of the vendor or the -20 of the payment on screen may reach the new header; unset
    // and 0 count as the same.
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral(
                  "SELECT COALESCE(PARTNERID, 0), COALESCE(SUMMA, 0) FROM memory.TEMP_PAYMENTSC")),
              (std::vector<QVariantList>{{0, 0.0}}));
    // The new payment may have its empty account line, but none with an account or an amount.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.TEMP_WITHC WHERE ACCOUNTID <> 0 OR "
                                          "COALESCE(summa, 0) <> 0"))
            .toInt(),
        0);
}

// Each test runs once on the file engine and once on the server engine, with the engine's name in
// the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentItemsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
