// The cash payment window's header fields on both engines, driven through their handlers: a desk sets
// currency, rate and proposed number, a counter that is no whole number is said, the amount's sign
// moves the number, the partner kind and the tint; the desk's balance in the edit look; the partner
// kind clears the partner; the quick-add fills the partner; the partner's card by its kind's right;
// the documents behind a stored line; a currency saved in the register shows in the window.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uQuickAdd.h"
#include "documents/sales/fCustomer.h"
#include "ledger/fCurrencies.h"
#include "ledger/fEditBase.h"
#include "ledger/uNumberSeries.h"
#include "ledger/uTaxObligations.h"
#include "payments/fPaymentPartner.h"
#include "payments/uBankPayment.h"
#include "payments/uSettledDocuments.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/app/tDropDownKeys.h"
#include "tests/support/tHeaderKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class CashPaymentHeaderTest : public CashPaymentWindowTest {
protected:
    void SetUp() override
    {
        CashPaymentWindowTest::SetUp();
        if (Stopped())
            return;
        keptPopUp = ShowLinkedDocuments;
        ShowLinkedDocuments = [this](const TLinkedDocumentsRequest& request) { shown.push_back(request); };
        // Estonia: the euro is the base currency of 2014.
        keptLocalization = Localization;
        estonia = std::make_unique<TLocalization>();
        estonia->Country = QStringLiteral("EE");
        estonia->EuroDate = EncodeDate(2011, 1, 1);
        Localization = estonia.get();
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        account = Db().ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS")).toInt();
        Db().Execute(QStringLiteral("UPDATE CASH SET CURRENCYID = ?, INCOMINGNR = 17, OUTGOINGNR = 9, "
                                    "ACCOUNTID = ?"),
                     {eur, account});
        dollars =
            Insert(QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACCOUNTID, INCOMINGNR, "
                                  "OUTGOINGNR, ACTIVEIN) VALUES ('Dollars', 1, ?, ?, 5, 3, 1)"),
                   {usd, account});
    }
    void TearDown() override
    {
        ShowLinkedDocuments = keptPopUp;
        CashPaymentWindowTest::TearDown();
        estonia.reset();
        Localization = keptLocalization;
    }
    // A new payment of the kind as New leaves it in the shown window (the working header row, the edit
    // look).
    void StartNew(int kind, int cash, double amount)
    {
        Make();
        window->Show();
        window->SetPaymentKind(kind);
        window->FormState = QStringLiteral("INSERTING");
        window->editmodeClick();
        TMemTable* header = window->tblPayments;
        header->Append();
        header->FieldByName(QStringLiteral("DATE"))->SetAsVariant(QDate(2014, 5, 10));
        header->FieldByName(QStringLiteral("CURRENCYID"))->SetAsVariant(eur);
        header->FieldByName(QStringLiteral("CURRENCYRATE"))->SetAsVariant(1.0);
        header->FieldByName(QStringLiteral("SUMMA"))->SetAsVariant(amount);
        header->Post();
        window->btnNew->setEnabled(false);
        window->IsNewPayment = window->NewPaymentMode = true;
        window->FormState = QStringLiteral("INSERTED");
        window->SetEditLook();
        ChooseDesk(cash);
    }
    void ChooseDesk(int cash)
    {
        window->lstCashAccount->OnInitPopup(window->lstCashAccount);
        window->lstCashAccount->SetKeyValue(cash);
        window->lstCashAccountCloseUp();
    }
    void TypeAmount(const char* text)
    {
        window->edtSum->setText(QLatin1String(text));
        window->edtSum->DataLink().BeginTyping();
        emit window->edtSum->editingFinished();
    }
    QVariant Value(const char* field) const { return window->HeaderValue(field); }
    // A stored line of the payment paying an invoice.
    int InvoiceLine(int payment)
    {
        const int invoice =
            Insert(QStringLiteral("INSERT INTO INVOICES (BATCHINFO, DOCDATE, TOTALSUM, ISDELETED) "
                                  "VALUES ('A-7', '2014-05-01', 12, 0)"));
        return Insert(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, MODULEID, DESCRIPTION, "
                           "SUMMA, SUMMACURRENCY, ACCOUNTID) VALUES (?, ?, 'I', 'Invoice A-7', 12, 12, 0)"),
            {payment, invoice});
    }

    std::function<void(const TLinkedDocumentsRequest&)> keptPopUp;
    std::unique_ptr<TLocalization> estonia;
    TLocalization* keptLocalization = nullptr;
    std::vector<TLinkedDocumentsRequest> shown;
    int eur = 0, usd = 0, account = 0, dollars = 0;
};

TEST_P(CashPaymentHeaderTest, ADeskSetsCurrencyRateAndTheNumberByTheAmountsSign)
{
    StartNew(0, desk, 50);
    EXPECT_EQ(Value("CURRENCYID").toInt(), eur);
    EXPECT_EQ(Value("DOCNO").toString(), QStringLiteral("17"));
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_TRUE(window->edtSum->isEnabled());
    EXPECT_EQ(window->LastUsedCashID, QString::number(desk));
    // The sign moves the number, the partner kind (no partner yet) and the tint; 0 leaves the number.
    const struct {
        const char* Typed;
        const char* Number;
        int Kind;
    } amounts[] = {{"-50", "9", 1}, {"0", "9", 1}, {"0.01", "17", 0}, {"-0.01", "9", 1}};
    for (const auto& a : amounts) {
        SCOPED_TRACE(a.Typed);
        TypeAmount(a.Typed);
        EXPECT_EQ(Value("DOCNO").toString(), QLatin1String(a.Number));
        EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), a.Kind);
        EXPECT_FALSE(window->lookClient->property("Warning").toBool());
    }
    // The amount is kept in whole cents as shown, up to the journal's limit.
    for (const auto& [typed, kept] :
         std::vector<std::pair<const char*, double>>{{"0.005", 0.01},
                                                     {"-0.005", -0.01},
                                                     {"0.004", 0},
                                                     {"100000000.01", 100000000.01},
                                                     {"-20", -20}}) {
        SCOPED_TRACE(typed);
        TypeAmount(typed);
        EXPECT_DOUBLE_EQ(Value("SUMMA").toDouble(), kept);
        EXPECT_DOUBLE_EQ(window->TypedOrHeldAmount(), kept);
    }
    // A foreign desk: its currency and a rate to type; back on the euro desk the rate is 1 again.
    TypeAmount("-20");
    ChooseDesk(dollars);
    EXPECT_EQ(Value("CURRENCYID").toInt(), usd);
    EXPECT_EQ(Value("DOCNO").toString(), QStringLiteral("3"));
    EXPECT_TRUE(window->edtRate->isEnabled());
    for (const auto& [typed, rate] :
         std::vector<std::pair<QString, double>>{{QStringLiteral("7.5"), 7.5},
                                                 {QStringLiteral("0"), 1},
                                                 {QStringLiteral("100000000"), 1e8},
                                                 {QStringLiteral("100000001"), 1},
                                                 {QStringLiteral("x"), 1}}) {
        SCOPED_TRACE(typed.toStdString());
        window->edtRate->setText(typed);
        window->edtRateChanged();
        EXPECT_DOUBLE_EQ(Value("CURRENCYRATE").toDouble(), rate);
    }
    window->edtRate->setText(QStringLiteral("7.5"));
    window->edtRateChanged();
    ChooseDesk(desk);
    EXPECT_EQ(Value("CURRENCYID").toInt(), eur);
    EXPECT_DOUBLE_EQ(Value("CURRENCYRATE").toDouble(), 1);
    EXPECT_FALSE(window->edtRate->isEnabled());
    // The base currency's rate typed anyway goes back to 1 when the field is left.
    window->edtRate->setText(QStringLiteral("3"));
    window->edtRateChanged();
    window->edtRateExit();
    EXPECT_DOUBLE_EQ(Value("CURRENCYRATE").toDouble(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(CashPaymentHeaderTest, AnEqualizationDeskGetsNoNumberAndNoAmountToType)
{
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        StartNew(kind, equalization, 0);
        EXPECT_EQ(window->lblAA->text(), QStringLiteral("Equalization:"));
        EXPECT_FALSE(window->edtSum->isEnabled());
        EXPECT_TRUE(Value("DOCNO").toString().isEmpty());
        EXPECT_FALSE(window->edtDocNr->isReadOnly()); // typed in the equalizations
        EXPECT_EQ(window->LastUsedEqualizationID, QString::number(equalization));
        // A tax equalization's partner is a tax account, and stays one.
        EXPECT_EQ(window->modeCustomerVendor->isEnabled(), kind == 1);
    }
    // Only equalization accounts are offered.
    window->lstCashAccount->DropDown();
    ASSERT_TRUE(window->lstCashAccount->DroppedDown());
    EXPECT_EQ(Data->tblCash->RecordCount(), 1);
    window->lstCashAccount->CloseUp(false);
    EXPECT_GT(Data->tblCash->RecordCount(), 1);
}

TEST_P(CashPaymentHeaderTest, AnEditedPaymentIsOfferedTheDesksOfItsCurrencyOnly)
{
    Insert(QStringLiteral(
               "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Old till', 1, ?, 0)"),
           {eur});
    StartNew(0, desk, 10);
    const auto offered = [this] {
        window->lstCashAccount->DropDown();
        EXPECT_TRUE(window->lstCashAccount->DroppedDown());
        const int count = Data->tblCash->RecordCount();
        window->lstCashAccount->CloseUp(false);
        return count;
    };
    EXPECT_EQ(offered(), 2); // the active cash desks: euro and dollars
    window->EditingExisting = true;
    window->lstCashAccount->OnInitPopup(window->lstCashAccount);
    EXPECT_EQ(offered(), 1);
}

TEST_P(CashPaymentHeaderTest, ACounterThatIsNoWholeNumberIsSaid)
{
    if (GetParam() != TCompanyEngine::File)
        GTEST_SKIP() << "only the file keeps a text in the integer counter";
    Db().Execute(QStringLiteral("UPDATE CASH SET INCOMINGNR = '12a' WHERE ID = ?"), {desk});
    StartNew(0, desk, 50);
    EXPECT_EQ(messages, QStringList{QLatin1String(CounterNotWholeText).arg(QStringLiteral("INCOMINGNR"))});
    EXPECT_TRUE(Value("DOCNO").toString().isEmpty());
    // The currency was set all the same; the other counter still proposes.
    EXPECT_EQ(Value("CURRENCYID").toInt(), eur);
    messages.clear();
    TypeAmount("-5");
    EXPECT_EQ(Value("DOCNO").toString(), QStringLiteral("9"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(CashPaymentHeaderTest, TheBalanceShowsInTheEditLookWithTheNewAmount)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (DATE, ISDELETED, METADATAID, MODULEID) VALUES "
                                "('2014-05-01', 0, 0, 'P')"));
    const int batch = int(Db().LastInsertId());
    Db().Execute(
        QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNTID, CURRENCYID, CURRENCYRATE, DEBIT, "
                       "CREDIT, DEBITCURRENCY, CREDITCURRENCY) VALUES (?, ?, ?, 1, 100, 30, 100, 30)"),
        {batch, account, eur});
    const int stored = AddPayment("2014-05-02", desk, customer, 1, 10);
    Make();
    ShowPayment(stored);
    EXPECT_FALSE(window->edtBalance->isVisibleTo(window.get()));
    EXPECT_TRUE(window->lstCashAccount->ReadOnly());

    StartNew(0, desk, 25);
    EXPECT_TRUE(window->edtBalance->isVisibleTo(window.get()));
    EXPECT_TRUE(window->lblBalance->isVisibleTo(window.get()));
    EXPECT_FALSE(window->lstCashAccount->ReadOnly());
    EXPECT_FALSE(window->lookClient->ReadOnly());
    EXPECT_FALSE(window->edtDocNr->isEnabled()); // a cash payment's number comes from its desk
    EXPECT_TRUE(window->modeCustomerVendor->isEnabled());
    EXPECT_TRUE(window->Modified);
    // In the installation's number format, as the amounts beside it.
    const auto money = [](double value) { return FormatFloat(QStringLiteral(",0.00;-,0.00"), value); };
    EXPECT_EQ(window->edtBalance->text(), money(95));
    TypeAmount("-70");
    EXPECT_EQ(window->edtBalance->text(), money(0));
    // A desk in another currency counts its own entries only: none.
    ChooseDesk(dollars);
    EXPECT_EQ(window->edtBalance->text(), money(-70));
    // The view look hides it again.
    window->SetViewLook();
    EXPECT_FALSE(window->edtBalance->isVisibleTo(window.get()));
    EXPECT_TRUE(window->lookClient->ReadOnly());
}

TEST_P(CashPaymentHeaderTest, ThePartnerKindClearsThePartnerAndTints)
{
    StartNew(0, desk, 40);
    window->PutNewPartner(customer, false);
    ASSERT_EQ(Value("PARTNERID").toInt(), customer);
    // The items listed for the partner go when "Show all debts" is hidden.
    Db().Execute(
        QStringLiteral("INSERT INTO memory.TEMP_PAYMENTDETAILSC (DESCRIPTION, SUMMA) VALUES ('x', 1)"));
    window->tblDetails->Refresh();
    window->DebtFilterCheckBox->hide();
    window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(1));
    window->modeCustomerVendorCloseUp();
    EXPECT_TRUE(Value("PARTNERID").isNull());
    EXPECT_TRUE(window->edtCustomerName->text().isEmpty());
    EXPECT_TRUE(window->tblDetails->IsEmpty());
    EXPECT_FALSE(window->DebtFilterCheckBox->isHidden());
    EXPECT_EQ(window->lookClient->property("ListName").toString(),
              QStringLiteral("layGrid_VendorsTaxCollectors"));
    // A vendor with money received is tinted, a customer is not; no amount never is.
    EXPECT_TRUE(window->lookClient->property("Warning").toBool());
    window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(0));
    window->modeCustomerVendorCloseUp();
    EXPECT_FALSE(window->lookClient->property("Warning").toBool());
    window->PutNewPartner(customer, false);
    TypeAmount("-40");
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 0); // a partner is chosen: the kind stays
    EXPECT_TRUE(window->lookClient->property("Warning").toBool());
    TypeAmount("0");
    EXPECT_FALSE(window->lookClient->property("Warning").toBool());
}

// The partner lists of the customer and the vendor kind drop down without the template's empty
// placeholder row (partner 1): the first row is a partner. Delete empties the box.
TEST_P(CashPaymentHeaderTest, ThePartnerListsDropDownWithoutThePlaceholderRow)
{
    // Partners as the cards write them, each with a code.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET CUSTOMERNO = 'P' || CAST(AutoInc AS VARCHAR(10)) WHERE "
                                "AutoInc > 1 AND CUSTOMERNO IS NULL"));
    StartNew(0, desk, 40);
    const struct {
        int Kind;
        int Partner;
    } kinds[] = {{0, customer}, {1, vendor}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Kind);
        window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(k.Kind));
        window->modeCustomerVendorCloseUp();
        const TDropDownRows rows = DropDownRows(*window->lookClient, QStringLiteral("AutoInc"));
        ASSERT_FALSE(rows.Keys.isEmpty());
        EXPECT_FALSE(rows.Keys.contains(1));
        EXPECT_FALSE(rows.FirstRowText.trimmed().isEmpty());
        EXPECT_TRUE(rows.Keys.contains(k.Partner));
    }
    window->PutNewPartner(vendor, false);
    ASSERT_EQ(Value("PARTNERID").toInt(), vendor);
    QTest::keyClick(window->lookClient->EditWidget(), Qt::Key_Delete);
    EXPECT_FALSE(window->lookClient->KeyValue().isValid());
}

TEST_P(CashPaymentHeaderTest, EnterMovesThroughTheHeaderFields)
{
    StartNew(0, desk, 0);
    EXPECT_EQ(window->HeaderFieldAfter(window->lstCashAccount), window->datDate);
    EXPECT_EQ(window->HeaderFieldAfter(window->modeCustomerVendor), window->lookClient);
    // The rate goes to the partner, else to the notes.
    EXPECT_EQ(window->HeaderFieldAfter(window->edtRate), window->lookClient);
    window->lookClient->setEnabled(false);
    EXPECT_EQ(window->HeaderFieldAfter(window->edtRate), window->mem);
    window->lookClient->setEnabled(true);
    // No partner: its list opens; a partner without an amount: the amount; with one: the items.
    EXPECT_EQ(window->HeaderFieldAfter(window->lookClient), nullptr);
    EXPECT_TRUE(window->lookClient->DroppedDown());
    window->lookClient->CloseUp(false);
    window->PutNewPartner(customer, false);
    EXPECT_EQ(window->HeaderFieldAfter(window->lookClient), window->edtSum);
    TypeAmount("5");
    EXPECT_EQ(window->HeaderFieldAfter(window->lookClient), window->View1);
    EXPECT_EQ(window->HeaderFieldAfter(window->mem), window->View1);
    // The key itself, as typed in the desk field.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QWidget* deskEditor =
        window->lstCashAccount->focusProxy() ? window->lstCashAccount->focusProxy() : window->lstCashAccount;
    EXPECT_TRUE(QApplication::sendEvent(deskEditor, &enter));
    EXPECT_TRUE(enter.isAccepted());
}

TEST_P(CashPaymentHeaderTest, TheQuickAddFillsThePartnerOfTheCashWindowOnly)
{
    TQuickAddHooks hooks;
    QList<int> elsewhere;
    hooks.PutPartner = [&elsewhere](int tag, int) { elsewhere << tag; };
    ChainCashPaymentQuickAdd(hooks);
    StartNew(0, desk, 0);
    hooks.PutPartner(8, customer);
    EXPECT_EQ(Value("PARTNERID").toInt(), customer);
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 0);
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    hooks.PutPartner(7, vendor);
    EXPECT_EQ(Value("PARTNERID").toInt(), vendor);
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 1);
    EXPECT_EQ(window->lookClient->property("ListName").toString(),
              QStringLiteral("layGrid_VendorsTaxCollectors"));
    // Another document's tag goes on; a window not editing takes nothing.
    hooks.PutPartner(6, customer);
    EXPECT_EQ(elsewhere, QList<int>{6});
    EXPECT_EQ(Value("PARTNERID").toInt(), vendor);
    window->btnCancelClick();
    hooks.PutPartner(8, customer);
    EXPECT_NE(window->HeaderValue("PARTNERID").toInt(), customer);
}

TEST_P(CashPaymentHeaderTest, ThePartnersCardFollowsTheKindAndItsRight)
{
    const int stored = AddPayment("2014-05-02", desk, customer, 1, 10);
    Make();
    ShowPayment(stored);
    ASSERT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    Db().Execute(QStringLiteral("UPDATE USERS SET CUSTOMERS = '-' WHERE USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    window->paintboxPartnerClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Your user account has no rights to add new customers")});
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    // The vendor kind asks the vendors' right and opens the vendor's card.
    messages.clear();
    window->modeCustomerVendor->setCurrentIndex(window->modeCustomerVendor->findData(1));
    QStringList cards;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        return int(mrCancel);
    }));
    // A click on the partner's name.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window->edtCustomerName, &release);
    EXPECT_EQ(cards, QStringList{QStringLiteral("frmVendor")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // No name shown: nothing.
    window->edtCustomerName->clear();
    window->paintboxPartnerClick();
    EXPECT_EQ(cards.size(), 1);
}

TEST_P(CashPaymentHeaderTest, ALinesDescriptionOpensItsInvoiceAndTheUsagesSayWhyNone)
{
    const int stored = AddPayment("2014-05-02", desk, customer, 1, 12, false);
    const int line = InvoiceLine(stored);
    Make();
    window->Show();
    ShowPayment(stored);
    // The stored line is a settled one: its box shows ticked.
    const auto* model = window->View1->View()->model();
    int okColumn = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (window->View1->Columns().value(c) == window->View1->ColumnByName(QStringLiteral("View1OK")))
            okColumn = c;
    ASSERT_GE(okColumn, 0);
    EXPECT_EQ(model->index(0, okColumn).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    ASSERT_TRUE(window->View1->OnCellClick);
    window->View1->OnCellClick(window->View1, 0,
                               window->View1->ColumnByName(QStringLiteral("View1DESCRIPTION")));
    EXPECT_EQ(window->LinkTargetId, line);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].OpenAtOnce);
    EXPECT_EQ(shown[0].CallerKind, QStringLiteral("Cash"));
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Paid invoice"));
    ASSERT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("INV"));
    // Another column is no link.
    window->View1->OnCellClick(window->View1, 0, window->View1->ColumnByName(QStringLiteral("View1UNPAID")));
    EXPECT_EQ(shown.size(), 1u);
    // The prepayment link of a payment without one.
    emit window->lblPrepaymentLink->linkActivated(QStringLiteral("usages"));
    EXPECT_EQ(window->LinkTargetId, SettledPrepaymentUsages);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No prepayment found")});
}

TEST_P(CashPaymentHeaderTest, ACurrencySavedInTheRegisterShowsInTheWindow)
{
    // A payment in a currency whose code is changed in the register.
    Db().Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('SEK', 'Krona')"));
    const int sek = int(Db().LastInsertId());
    const int stored = AddPayment("2014-05-02", desk, customer, 1, 10);
    Db().Execute(QStringLiteral("UPDATE PAYMENTS SET CURRENCYID = ? WHERE ID = ?"), {sek, stored});
    Make();
    window->Show();
    ShowPayment(stored);
    ASSERT_EQ(window->edtCurrency->Text(), QStringLiteral("SEK"));
    const int refreshes = list.Refreshes;
    TfrmCurrencies currencies;
    currencies.Show();
    ASSERT_TRUE(currencies.tblCurrencies->Locate(QStringLiteral("CODE"), QStringLiteral("SEK")));
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& dialog = static_cast<TfrmEditBase&>(form);
        dialog.edtCode->setText(QStringLiteral("XQZ"));
        dialog.btnOKClick();
        return int(mrNone);
    }));
    currencies.btnEditClick();
    EXPECT_EQ(window->edtCurrency->Text(), QStringLiteral("XQZ"));
    EXPECT_GT(list.Refreshes, refreshes);
    EXPECT_EQ(window->CurrentPaymentId(), stored);
}

// The only desk of the kind is proposed, and the amount clicked keeps the focus.
TEST_P(CashPaymentHeaderTest, ASingleDeskIsProposedAndTheAmountKeepsTheFocus)
{
    Db().Execute(QStringLiteral("UPDATE CASH SET ACTIVEIN = 0 WHERE ID = ?"), {dollars});
    Make();
    window->Show();
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(window->btnNew, Qt::LeftButton);
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Value("CASHID").toInt(), desk);
    EXPECT_EQ(window->lstCashAccount->Text(), QStringLiteral("Till"));
    HeaderKeys::Click(window->edtSum);
    EXPECT_EQ(QApplication::focusWidget(), window->edtSum);
    EXPECT_FALSE(window->lstCashAccount->DroppedDown());
    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    QApplication::setActiveWindow(nullptr);
}

// With two desks none is proposed. Leaving the empty desk for a date of a closed year ends with the
// focus in one of them, each refusal said once at most (the two never pull the focus from each
// other); Cancel leaves no desk list open and the window closes.
TEST_P(CashPaymentHeaderTest, AnEmptyDeskAndAClosedYearsDateLeaveEachOtherAndCancelClosesTheList)
{
    const int old = AddPayment("2013-12-30", desk, customer, 1, 10);
    Make();
    window->Show();
    ShowPayment(old);
    QApplication::setActiveWindow(window.get());
    QTest::mouseClick(window->btnNew, Qt::LeftButton);
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Value("CASHID").toInt(), 0);
    EXPECT_EQ(window->datDate->Date(), EncodeDate(2013, 12, 30));
    window->lstCashAccount->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    messages.clear();
    HeaderKeys::Click(window->datDate->Editor());
    EXPECT_LE(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(
        focus == window->datDate->Editor() || window->lstCashAccount->isAncestorOf(focus) ||
        (window->lstCashAccount->DroppedDown() && window->lstCashAccount->ListGrid()->isAncestorOf(focus)));
    QTest::mouseClick(window->btnCancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->Editing());
    EXPECT_FALSE(window->lstCashAccount->DroppedDown());
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(window->Close());
}

INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentHeaderTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
