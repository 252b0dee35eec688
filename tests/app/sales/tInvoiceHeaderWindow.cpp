// The invoice header while an invoice is edited, on both engines, driven through its handlers: the
// customer's address, interest, currency, due date and reference; the rate edit; the immediate
// payment's type; the numbers of a new invoice; invalid dates and a date in a closed year.

#include "app/uSettings.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/uCustomers.h"
#include "documents/sales/uInvoiceHeader.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>
#include <QLabel>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace {

class InvoiceHeaderWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        TDatabase& db = Db();
        db.Execute(
            QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Soome', 'FI')"));
        finland = int(db.LastInsertId());
        SetUserSetting(db, QStringLiteral("company-country_id"), QStringLiteral("999"));
        SetUserSetting(db, QStringLiteral("default-deadline"), QStringLiteral("14"));
        db.Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('USD', 'Dollar')"));
        usd = int(db.LastInsertId());
        TCustomerValues v;
        v.Code = QStringLiteral("K1");
        v.Name = QStringLiteral("Kala Oy");
        v.Address1 = QStringLiteral("Katu 1");
        v.Zip = QStringLiteral("00100");
        v.City = QStringLiteral("Helsinki");
        v.CountryId = finland;
        v.AccountId = v.PrepaymentAccountId = 2;
        v.CurrencyId = usd;
        v.Interest = 0.05;
        v.PaymentTermDays = 0;
        v.ReferenceNr = QStringLiteral("778899");
        fish = SaveCustomer(db, v);
        v.Code = QStringLiteral("K2");
        v.Name = QStringLiteral("Plain");
        v.PaymentTermDays = QVariant();
        v.ReferenceNr.clear();
        plain = SaveCustomer(db, v);
        db.Execute(QStringLiteral("INSERT INTO CASH (NAME, ACCOUNTID, CURRENCYID, CASHTYPE, ACTIVEIN) "
                                  "VALUES ('Card', 1, ?, 2, 1)"),
                   {usd});
        card = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                  "VALUES ('M', '2014-04-01', 0, 0)"));
        const int batch = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, CASHPAYMENT, "
                                  "BATCHID, ISDELETED, PARTNERID, DIVISIONID) "
                                  "VALUES ('1001', '2014-04-01', '2014-04-01', 240, 0, ?, 0, 1, 1)"),
                   {batch});
        invoice = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                  "LTAXSUM, FIRSTID, HIDENLINENO) VALUES (?, 1, 1, 240, 240, 240, 0, 1)"),
                   {invoice});
        window = std::make_unique<TfrmInvoice>();
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->ShowDocument();
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        // A later test activates its own window.
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        EngineWindowTest::TearDown();
    }
    QVariant Field(const char* name)
    {
        const TField* f = window->tblMInvoices->FieldByName(QLatin1String(name));
        return f->IsNull() ? QVariant() : f->AsVariant();
    }
    void Set(const char* name, const QVariant& value)
    {
        if (window->tblMInvoices->State() == dsBrowse)
            window->tblMInvoices->Edit();
        window->tblMInvoices->FieldByName(QLatin1String(name))->SetAsVariant(value);
    }
    void Choose(int partner)
    {
        window->lstCustomer->SetKeyValue(partner);
        window->lstCustomerCloseUp();
    }
    bool HasFocus(const QWidget* w) const
    {
        const QWidget* f = window->focusWidget();
        return f && (f == w || w->isAncestorOf(f));
    }
    // Types text as a person does (the editor says it was edited).
    static void TypeInto(QLineEdit* edit, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
    }
    static QStringList Codes(TDataSet* ds)
    {
        QStringList codes;
        for (ds->First(); !ds->Eof(); ds->Next())
            codes << ds->FieldByName(QStringLiteral("CODE"))->AsString().trimmed();
        codes.sort();
        return codes;
    }
    std::unique_ptr<TfrmInvoice> window;
    int finland = 0, usd = 0, fish = 0, plain = 0, card = 0, invoice = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceHeaderWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceHeaderWindowTest, ACustomerFillsAddressInterestCurrencyDueDateAndReference)
{
    const TDateTime day = EncodeDate(2014, 4, 1);
    Choose(fish);
    EXPECT_EQ(Field("PARTNERID").toInt(), fish);
    // The caption over the field names the customer and leads to its card.
    EXPECT_TRUE(window->paintboxPartner->text().contains(QLatin1String(">Kala Oy<")))
        << window->paintboxPartner->text().toStdString();
    // Another country than the company's: the country line is there.
    EXPECT_EQ(Field("ADDRESS").toString(), QStringLiteral("Katu 1 \r\n00100 Helsinki \r\nSoome\r\n"));
    EXPECT_DOUBLE_EQ(Field("FINE").toDouble(), 0.05);
    EXPECT_EQ(Field("CURRENCYID").toInt(), usd);
    EXPECT_EQ(window->tblMInvoices->FieldByName(QStringLiteral("DEADLINE"))->AsDateTime(), day); // term 0
    EXPECT_EQ(Field("REFERENCENR").toString(), QStringLiteral("7788998"));
    // A foreign currency on an invoice not paid by others: the rate is typed.
    EXPECT_TRUE(window->edtRate->isEnabled());

    // An empty term gives the setting's days; the company's own country has no country line.
    SetUserSetting(Db(), QStringLiteral("company-country_id"), QString::number(finland));
    window->CompanyCountryId = finland;
    window->LoadPartnerCountry(true);
    Choose(plain);
    EXPECT_EQ(window->tblMInvoices->FieldByName(QStringLiteral("DEADLINE"))->AsDateTime(), day + 14);
    EXPECT_EQ(Field("ADDRESS").toString(), QStringLiteral("Katu 1 \r\n00100 Helsinki \r\n"));
    // Leaving the field of a saved invoice keeps its reference number.
    window->lstCustomerExit();
    EXPECT_EQ(Field("REFERENCENR").toString(), QStringLiteral("7788998"));

    // The partner caption opens the card on the invoice's customer (the bank page when asked).
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& card = static_cast<TfrmCustomer&>(form);
        EXPECT_EQ(card.edtCode->text(), QStringLiteral("K2"));
        EXPECT_TRUE(card.FocusBank);
        return int(mrCancel);
    }));
    window->paintboxPartnerClick(false, true);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

TEST_P(InvoiceHeaderWindowTest, BaseCurrencyLocksTheRateAtOneAndOtherPaymentsLockAForeignRate)
{
    Set("CURRENCYRATE", 15.6);
    Set("CURRENCYID", session.Data()->GetBaseCurrencyId(EncodeDate(2014, 4, 1)));
    window->UpdateRateEdit();
    EXPECT_DOUBLE_EQ(Field("CURRENCYRATE").toDouble(), 1.0);
    EXPECT_FALSE(window->edtRate->isEnabled());
    Set("CURRENCYID", usd);
    window->edtMPaid->setText(QStringLiteral("100"));
    window->UpdateRateEdit();
    EXPECT_TRUE(window->edtRate->isReadOnly());
    EXPECT_FALSE(window->edtRate->isEnabled());

    // A payment type fills the amount due; none clears it.
    window->edtMLeft->setText(QStringLiteral("240"));
    Set("CASHID", card);
    window->edtCashCloseUp(0);
    EXPECT_DOUBLE_EQ(Field("CASHPAYMENT").toDouble(), 240.0);
    Set("CASHID", 0);
    window->edtCashExit();
    EXPECT_DOUBLE_EQ(Field("CASHPAYMENT").toDouble(), 0.0);
}

TEST_P(InvoiceHeaderWindowTest, CommentsProjectAndFlags)
{
    Db().Execute(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('T', 'Thank you')"));
    const int thanks = int(Db().LastInsertId());
    // An empty memo takes the comment without a question; a filled one only with "Yes".
    Set("COMMENT2ID", thanks);
    window->CommentCloseUp(2);
    EXPECT_EQ(Field("COMMENT2MEMO").toString(), QStringLiteral("Thank you"));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    Set("COMMENT1MEMO", QStringLiteral("Mine"));
    Set("COMMENT1ID", thanks);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // No
    window->CommentCloseUp(1);
    EXPECT_EQ(Field("COMMENT1MEMO").toString(), QStringLiteral("Mine"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    window->CommentCloseUp(1);
    EXPECT_EQ(Field("COMMENT1MEMO").toString(), QStringLiteral("Thank you"));
    Set("COMMENT1ID", QVariant());
    window->CommentExit(1);
    EXPECT_EQ(Field("COMMENT1ID"), QVariant(0));

    Set("PROJECTID", 5);
    window->lstProjectCloseUp();
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InHeader);
    Set("PROJECTID", QVariant());
    window->lstProjectCloseUp();
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InLines);
    window->chkTriangularClick(true);
    window->chkVatTaxBoundClick(false);
    EXPECT_EQ(Field("DELIVERYTYPEID").toInt(), 1);
    EXPECT_EQ(Field("VAT_TAX_BOUND").toInt(), 1);
}

TEST_P(InvoiceHeaderWindowTest, DatesAndNumbers)
{
    // An invalid date becomes today; a date in a closed year keeps the focus.
    window->datDocValidate(QStringLiteral("31.02.x"));
    EXPECT_EQ(int(window->datDoc->Date()), int(Date()));
    EXPECT_TRUE(messages.contains(QLatin1String(InvalidDateText)));
    messages.clear();
    window->datDoc->SetDate(EncodeDate(2010, 1, 1));
    window->datDeal->SetDate(EncodeDate(2010, 1, 1));
    EXPECT_FALSE(window->datDocExit());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.front().startsWith(QLatin1String(DateNotInYearSaveText)));
    window->datDoc->SetDate(EncodeDate(2014, 6, 1));
    window->datDeal->SetDate(EncodeDate(2014, 6, 2));
    EXPECT_TRUE(window->datDocExit());
    EXPECT_TRUE(window->DealDateMarked());
    EXPECT_EQ(Field("NR").toInt(), 1);

    // A new invoice takes the number its series shows; a refused counter is said.
    window->State.NewDocument = true;
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
    window->AssignInvoiceNumberAndReference();
    EXPECT_EQ(Field("BILLNR").toString(), QStringLiteral("1001"));
    EXPECT_EQ(Field("REFERENCENR").toString(), QStringLiteral("10016"));
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("12a"));
    messages.clear();
    window->AssignInvoiceNumberAndReference();
    EXPECT_EQ(messages,
              QStringList{QString::fromLatin1(CounterNotWholeText).arg(QStringLiteral("invoice-nr"))});
    // An apostrophe typed into the number becomes a blank, and the reference follows the number.
    window->edtONr->setText(QStringLiteral("20'5"));
    window->edtONrExit();
    EXPECT_EQ(Field("BILLNR").toString(), QStringLiteral("20 5"));
    EXPECT_EQ(Field("REFERENCENR").toString(), QStringLiteral("2053"));
    window->State.NewDocument = false;

    // The reference input shows only with the setting "X"; the number is given either way.
    window->ApplyDimensionVisibility();
    EXPECT_TRUE(window->edtRef->isHidden());
    SetUserSetting(Db(), QStringLiteral("default-invoicerefnr"), QStringLiteral("X"));
    window->ApplyDimensionVisibility();
    EXPECT_FALSE(window->edtRef->isHidden());
}

TEST_P(InvoiceHeaderWindowTest, RoundingStepAndTypedVatTotalGoThroughTheTotals)
{
    TMemTable* lines = window->tblMDetails;
    lines->First();
    lines->Edit();
    lines->FieldByName(QStringLiteral("LSUM"))->SetAsFloat(240.4);
    lines->FieldByName(QStringLiteral("LTAXSUM"))->SetAsFloat(240.4);
    lines->Post();
    EXPECT_TRUE(window->cbRound->isEnabled());
    window->cbRoundCloseUp(3); // "1,00"
    EXPECT_DOUBLE_EQ(Field("ROUND").toDouble(), 1.0);
    EXPECT_NEAR(Field("ROUNDSUM").toDouble(), -0.4, 1e-9);
    EXPECT_NEAR(Field("TOTALSUM").toDouble(), 240.0, 1e-9);
    // An empty rounding text confirmed with Enter is no rounding.
    window->editRound->setText(QString());
    window->editRoundKeyPress(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Field("ROUND").toDouble(), 0.0);
    EXPECT_NEAR(Field("TOTALSUM").toDouble(), 240.4, 1e-9);
    window->editRoundValidate(QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(Field("ROUND").toDouble(), 0.0);

    // The VAT total and the rounding amount are the totals' own while editing: a typed VAT total,
    // a number or not, is computed again from the lines.
    EXPECT_FALSE(window->edtTax->isEnabled());
    EXPECT_FALSE(window->edtRound->isEnabled());
    for (const char* typed : {"55", "abc", "100000001"}) {
        window->edtTaxValidate(QLatin1String(typed));
        EXPECT_DOUBLE_EQ(Field("TAXSUM").toDouble(), 0.0) << typed; // not applicable for VAT
        EXPECT_NEAR(Field("TOTALSUM").toDouble(), 240.4, 1e-9) << typed;
    }

    window->btnCancelClick();
    EXPECT_FALSE(window->cbRound->isEnabled());
    window->cbRoundCloseUp(1);
    EXPECT_DOUBLE_EQ(window->tblInvoices->FieldByName(QStringLiteral("ROUND"))->AsFloat(), 0.0);
}

TEST_P(InvoiceHeaderWindowTest, EnterOrdersOfTheHeaderLowerPanelAndTotals)
{
    QApplication::setActiveWindow(window.get());
    // The customer look-up: Enter opens the list while no customer is chosen, else goes on to the
    // date; another key opens the list.
    EXPECT_TRUE(window->lstCustomerKeyUp(Qt::Key_Return));
    EXPECT_TRUE(window->lstCustomer->DroppedDown());
    window->lstCustomer->CloseUp(false);
    Choose(plain);
    EXPECT_TRUE(window->lstCustomerKeyUp(Qt::Key_Enter));
    EXPECT_FALSE(window->lstCustomer->DroppedDown());
    EXPECT_TRUE(HasFocus(window->datDoc));
    EXPECT_FALSE(window->lstCustomerKeyUp(Qt::Key_Tab));
    EXPECT_FALSE(window->lstCustomer->DroppedDown());
    window->lstCustomerKeyUp(Qt::Key_K);
    EXPECT_TRUE(window->lstCustomer->DroppedDown());
    window->lstCustomer->CloseUp(false);

    // Date → invoice number → the first line.
    EXPECT_TRUE(window->HeaderKeyDown(window->datDoc, Qt::Key_Return));
    EXPECT_TRUE(HasFocus(window->edtONr));
    EXPECT_TRUE(window->HeaderKeyDown(window->edtONr, Qt::Key_Return));
    EXPECT_TRUE(HasFocus(window->cxItems));
    EXPECT_EQ(window->cxItems->FocusedRow(), 0);
    EXPECT_FALSE(window->HeaderKeyDown(window->edtONr, Qt::Key_A));
    // The keys reach the handlers from the editors themselves.
    window->datDoc->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->datDoc->Editor(), &enter);
    EXPECT_TRUE(HasFocus(window->edtONr));
    QApplication::sendEvent(window->edtONr, &enter);
    EXPECT_TRUE(HasFocus(window->cxItems));

    // Enter in the currency look-up checks the rate again.
    Set("CURRENCYID", session.Data()->GetBaseCurrencyId(EncodeDate(2014, 4, 1)));
    Set("CURRENCYRATE", 7.5);
    EXPECT_TRUE(window->HeaderKeyDown(window->lstCurrency, Qt::Key_Return));
    EXPECT_DOUBLE_EQ(Field("CURRENCYRATE").toDouble(), 1.0);
    window->HeaderKeyDown(window->lstDivision, Qt::Key_D);
    EXPECT_TRUE(window->lstDivision->DroppedDown());
    window->lstDivision->CloseUp(false);

    // The lower panel: payment type (when one is chosen) → amount; amount or deadline → interest;
    // interest → customer.
    const struct {
        QWidget* From;
        int CashId;
        QWidget* To; // null: the key is not used
    } rows[] = {{window->edtCash, card, window->edtPaidCash},
                {window->edtCash, 1, nullptr},
                {window->edtCash, 0, nullptr},
                {window->edtPaidCash, 1, window->edtFine},
                {window->datPayment, 1, window->edtFine},
                {window->edtFine, 1, window->lstCustomer}};
    for (const auto& r : rows) {
        Set("CASHID", r.CashId);
        window->edtMLeft->setFocus();
        EXPECT_EQ(window->OnBottomPanelKeyPress(r.From, Qt::Key_Return), r.To != nullptr)
            << r.From->objectName().toStdString() << ' ' << r.CashId;
        if (r.To) {
            EXPECT_TRUE(HasFocus(r.To)) << r.From->objectName().toStdString();
        }
        EXPECT_FALSE(window->OnBottomPanelKeyPress(r.From, Qt::Key_Tab));
    }

    // The totals: "Paid:" → "Amount Due:"; the VAT total does not take the cursor while editing;
    // the rounding amount goes on to the date.
    EXPECT_TRUE(window->TotalsKeyDown(window->edtMPaid, Qt::Key_Return));
    EXPECT_TRUE(HasFocus(window->edtMLeft));
    EXPECT_FALSE(window->TotalsKeyDown(window->edtMInvoiceSum, Qt::Key_Return));
    EXPECT_TRUE(window->TotalsKeyDown(window->edtRound, Qt::Key_Tab));
    EXPECT_TRUE(HasFocus(window->datDoc));

    // Outside editing the look-ups take no keys.
    window->btnCancelClick();
    EXPECT_FALSE(window->lstCustomerKeyUp(Qt::Key_Return));
    window->lstCustomerKeyUp(Qt::Key_K);
    EXPECT_FALSE(window->lstCustomer->DroppedDown());
    EXPECT_FALSE(window->HeaderKeyDown(window->lstDivision, Qt::Key_Return));
}

TEST_P(InvoiceHeaderWindowTest, ProjectListOffersProjectsNotEndedByTheTransactionDate)
{
    TDatabase& db = Db();
    const struct {
        const char* Code;
        QVariant Ended;
    } projects[] = {{"OLD", QStringLiteral("2014-03-31")},
                    {"EDGE", QStringLiteral("2014-04-01")},
                    {"LATER", QStringLiteral("2015-01-01")},
                    {"OPEN", QVariant()},
                    {"EMPTY", DateToIsoText(EmptyDate)}};
    for (const auto& p : projects) {
        // The empty date is a file company's own way of an open end.
        if (GetParam() == TCompanyEngine::Server && QLatin1String(p.Code) == QLatin1String("EMPTY"))
            continue;
        db.Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ENDED, ISACTIVE) VALUES (?, ?, ?, ?)"),
                   {QLatin1String(p.Code), QLatin1String(p.Code), p.Ended, true});
    }
    TDataSet* list = session.Data()->tblProjects;
    if (list->Active())
        list->Refresh();
    else
        list->Open();
    window->datDeal->SetDate(EncodeDate(2014, 4, 1));
    window->lstProject->DropDown();
    ASSERT_TRUE(window->lstProject->DroppedDown());
    QStringList offered{"EDGE", "EMPTY", "LATER", "OPEN"};
    if (GetParam() == TCompanyEngine::Server)
        offered.removeOne(QStringLiteral("EMPTY"));
    EXPECT_EQ(Codes(list), offered);
    list->First();
    list->Next();
    window->lstProject->CloseUp(true);
    EXPECT_FALSE(list->Filtered());
    EXPECT_TRUE(Codes(list).contains(QStringLiteral("OLD")));
    EXPECT_GT(Field("PROJECTID").toInt(), 0);
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InHeader);

    // The comment look-up chooses a code and its text fills the empty memo.
    db.Execute(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('T', 'Thank you')"));
    TDataSet* comments = session.Data()->tblComments;
    if (comments->Active())
        comments->Refresh();
    else
        comments->Open();
    window->lstComment2->DropDown();
    ASSERT_TRUE(window->lstComment2->DroppedDown());
    window->lstComment2->CloseUp(true);
    EXPECT_EQ(Field("COMMENT2MEMO").toString(), QStringLiteral("Thank you"));
    EXPECT_EQ(window->edtComment2->toPlainText(), QStringLiteral("Thank you"));
    // Leaving the other comment's look-up makes a missing comment 0.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(window->isActiveWindow());
    Set("COMMENT1ID", QVariant());
    window->lstComment1->findChild<QLineEdit*>()->setFocus();
    window->edtFine->setFocus();
    EXPECT_EQ(Field("COMMENT1ID"), QVariant(0));

    window->btnCancelClick();
    for (TDBLookupBox* box : {window->lstProject, window->lstComment1, window->lstComment2}) {
        box->DropDown();
        EXPECT_FALSE(box->DroppedDown()) << box->objectName().toStdString();
    }
}

TEST_P(InvoiceHeaderWindowTest, LeavingTheCustomerDateOrPaymentTypeChecksWithoutTrappingTheCursor)
{
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(window->isActiveWindow());
    QWidget* customer = window->lstCustomer->findChild<QLineEdit*>();
    QLineEdit* date = window->datDoc->Editor();
    // No customer: a move to another editor puts the cursor back, whether by Tab, mouse or code.
    for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::MouseFocusReason, Qt::OtherFocusReason}) {
        customer->setFocus(reason);
        window->edtFine->setFocus(reason);
        EXPECT_TRUE(HasFocus(window->lstCustomer)) << int(reason);
    }
    // A pop-up, a menu, another window or the tool bars (Cancel, Save) take the cursor freely.
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::MenuBarFocusReason}) {
        customer->setFocus();
        window->edtFine->setFocus(reason);
        EXPECT_TRUE(HasFocus(window->edtFine)) << int(reason);
    }
    customer->setFocus();
    window->btnCancel->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(window->focusWidget(), window->btnCancel);
    customer->setFocus();
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(HasFocus(window->lstCustomer));

    // A customer chosen: the cursor moves on. A date typed in a closed year is taken first and
    // keeps the cursor, told once.
    Choose(plain);
    customer->setFocus();
    date->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(HasFocus(window->datDoc));
    date->selectAll();
    TypeInto(date, DateToStr(EncodeDate(2010, 1, 5)));
    messages.clear();
    window->edtFine->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(int(window->datDoc->Date()), int(EncodeDate(2010, 1, 5)));
    EXPECT_EQ(int(window->tblMInvoices->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime()),
              int(EncodeDate(2010, 1, 5)));
    EXPECT_TRUE(HasFocus(window->datDoc));
    ASSERT_EQ(messages.size(), 1) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.front().startsWith(QLatin1String(DateNotInYearSaveText)));

    // Two editors that both want the cursor back do not pass it to and fro: the customer left
    // first keeps it, and the closed date it was moved to is no leave of its own.
    window->datDoc->SetDate(EncodeDate(2014, 4, 1));
    window->datDeal->SetDate(EncodeDate(2014, 4, 1));
    customer->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(HasFocus(window->lstCustomer));
    Set("PARTNERID", 1);
    window->datDoc->SetDate(EncodeDate(2010, 1, 5));
    messages.clear();
    date->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(HasFocus(window->lstCustomer));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // A valid date typed in an open year goes to the transaction date; leaving it numbers the row.
    Choose(plain);
    date->setFocus();
    date->selectAll();
    TypeInto(date, DateToStr(EncodeDate(2014, 6, 1)));
    window->edtFine->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(HasFocus(window->edtFine));
    EXPECT_EQ(int(window->datDeal->Date()), int(EncodeDate(2014, 6, 1)));
    EXPECT_EQ(Field("NR").toInt(), 1);

    // Leaving the payment type without one clears the immediate payment.
    Set("CASHPAYMENT", 50.0);
    Set("CASHID", 0);
    window->edtCash->findChild<QLineEdit*>()->setFocus();
    window->edtFine->setFocus(Qt::TabFocusReason);
    EXPECT_DOUBLE_EQ(Field("CASHPAYMENT").toDouble(), 0.0);

    // Browsing: leaving an empty customer does nothing; the payments caption lists the invoice's
    // payments (it has none).
    window->btnCancelClick();
    customer->setFocus();
    window->edtFine->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(HasFocus(window->lstCustomer));
    messages.clear();
    window->paintboxClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No payments found")});
}

} // namespace

namespace {
// The customer chosen from the box's list as a person does (the box writes the key into the
// working header before it closes), then a price typed on the line: the totals follow on both engines.
TEST_P(InvoiceHeaderWindowTest, ACustomerChosenFromTheListThenAPriceKeepsTheTotals)
{
    // What the box does on a choice from its list: the key into the header's field, then close-up.
    Set("PARTNERID", plain);
    window->lstCustomerCloseUp();
    EXPECT_EQ(Field("PARTNERID").toInt(), plain);
    messages.clear();
    TDBGrid* grid = window->cxItems;
    ASSERT_TRUE(
        grid->SetCellText(0, grid->ColumnByName(QStringLiteral("cxItemsPRICE")), QStringLiteral("80")));
    window->RecalcTotals();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_NEAR(Field("TOTALSUM").toDouble(), 80, 1e-9) << Field("TOTALSUM").toString().toStdString();
}
} // namespace
