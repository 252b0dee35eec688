// Every header field of the invoice window typed as a person types it, on both engines: keys into
// the line edits, the date edits and the memos, a code typed into each look-up and taken with Enter,
// arrow keys in the choice boxes, then a click on Save. Each field is read back from the stored row
// and from the window opened again on the invoice, and an edit saved without a change stores the
// same row. An invoice typed with both dates in an earlier month is in that month's reports and its
// batch e-invoice file.

#include "app/uProfitFigures.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/uCustomers.h"
#include "mailing/fEInvoiceReport.h"
#include "mailing/fEInvoicesPreview.h"
#include "mailing/uEInvoiceBatch.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "reports/partners/fSalesReport.h"
#include "reports/statements/fDayR.h"
#include "tests/app/tDocumentHeaderFields.h"
#include "tests/support/tRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QStyle>
#include <QStyleOptionButton>
#include <QFile>
#include <QTemporaryDir>

namespace {

class InvoiceHeaderFieldsTest : public DocumentHeaderFieldsTest<TfrmInvoice> {
protected:
    void SetUp() override
    {
        DocumentHeaderFieldsTest::SetUp();
        if (Stopped())
            return;
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        SetUserSetting(db, QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        // The reference number is shown.
        SetUserSetting(db, QStringLiteral("default-invoicerefnr"), QStringLiteral("X"));
        sales = Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                      "VALUES ('3000', 'Sales', 3, 0, 0)"));
        const int receivables =
            Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "VALUES ('1200', 'Receivables', 0, 0, 0)"));
        SetUserSetting(db, QStringLiteral("default-accounts-5"), QString::number(receivables));
        // The company's bank of the batch e-invoice file, in euros.
        const int eur =
            db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, ACTIVEIN) "
                           "VALUES ('North Bank', 'EE12 34', 'NORDEE2X', ?, 1)"),
            {eur});
        bank = int(db.LastInsertId());
        // The customer as its card stores it: an address, the base currency, an interest and a term
        // that the typed values replace, and the bank its e-invoices go through.
        TCustomerValues v;
        v.Code = QStringLiteral("K1");
        v.Name = QStringLiteral("Buyer");
        v.Address1 = QStringLiteral("Tee 1");
        v.Zip = QStringLiteral("10111");
        v.City = QStringLiteral("Tallinn");
        v.CountryId = country;
        v.AccountId = v.PrepaymentAccountId = receivables;
        v.CurrencyId = session.Data()->GetBaseCurrencyId(EncodeDate(2014, 9, 15));
        v.Interest = 0.05;
        v.PaymentTermDays = 10;
        v.BankAccount = QStringLiteral("EE38 22");
        v.CustomerBankId = bank;
        customer = SaveCustomer(db, v);
        const int vatAccount =
            Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "VALUES ('2400', 'VAT', 1, 0, 0)"));
        vat = Insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) VALUES "
                                    "('20%', 'VAT 20%', 20, ?, 1)"),
                     {vatAccount});
        card = AddCard(2); // a sales payment type
        thanks = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('T', 'Thank you')"));
        welcome = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('W', 'Welcome')"));
        // Item 1 is the reserved "no item": an empty register numbers the first item 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k)
            service = Insert(QStringLiteral(
                "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        Open();
    }
    // A new invoice with one line of price + 20 % VAT, as the line editors leave it.
    void New(double price)
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Messages();
        window->tmrToAvoidDoubleClick->Fire();
        Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET ARTICLEID = ?, DESCRIPTION = 'Work', "
                                    "QUANTITY = 1, PRICE = ?, LSUM = ?, LTAXSUM = ?, ACCOUNTID = ?, "
                                    "ARTICLETYPEID = 2, TAXID = ?"),
                     {service, price, price, price * 1.2, sales, vat});
        window->tblMDetails->Refresh();
        window->RecalcTotals();
    }
    // The header as the window shows it, a field a line (the line breaks of a memo as "/").
    std::string Shown() override
    {
        using HeaderKeys::MemoLine;
        return QStringList{QStringLiteral("number ") + window->edtONr->text(),
                           QStringLiteral("date ") + window->datDoc->Text(),
                           QStringLiteral("tr. date ") + window->datDeal->Text(),
                           QStringLiteral("deadline ") + window->datPayment->Text(),
                           QStringLiteral("customer ") + window->lstCustomer->Text(),
                           QStringLiteral("address ") + MemoLine(window->mem),
                           QStringLiteral("reference ") + window->edtRef->text(),
                           QStringLiteral("currency ") + window->lstCurrency->Text(),
                           QStringLiteral("rate ") + window->edtRate->text(),
                           QStringLiteral("department ") + window->lstDivision->Text(),
                           QStringLiteral("interest ") + window->edtFine->text(),
                           QStringLiteral("payment type ") + window->edtCash->Text(),
                           QStringLiteral("amount ") + window->edtPaidCash->text(),
                           QStringLiteral("project ") + window->lstProject->Text(),
                           QStringLiteral("e-invoice ") + window->cbEInvoice->currentText(),
                           QStringLiteral("comment ") + window->lstComment2->Text() + QLatin1Char(' ') +
                               MemoLine(window->edtComment2),
                           QStringLiteral("comment 2 ") + window->lstComment1->Text() + QLatin1Char(' ') +
                               MemoLine(window->edtComment1),
                           QStringLiteral("rounding ") + window->cbRound->currentText(),
                           QStringLiteral("triangular ") + Flag(window->chkTriangular),
                           QStringLiteral("vat ") + Flag(window->chkVatTaxBound),
                           QStringLiteral("issued by ") + window->edtUserName->text()}
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    static QString Flag(const QCheckBox* box)
    {
        switch (box->checkState()) {
        case Qt::Checked:
            return QStringLiteral("ticked");
        case Qt::Unchecked:
            return QStringLiteral("cleared");
        default:
            return QStringLiteral("grey");
        }
    }
    // A flag ticked or cleared as a person does it: the box focused, Space.
    static void Press(QCheckBox* box)
    {
        HeaderKeys::Click(box);
        QTest::keyClick(box, Qt::Key_Space);
        QCoreApplication::processEvents();
    }
    std::string Stored() override
    {
        return RowsAsText(Db(),
                          QStringLiteral(
                              "SELECT BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, ADDRESS, REFERENCENR, "
                              "CURRENCYID, CURRENCYRATE, DIVISIONID, FINE, CASHID, CASHPAYMENT, PROJECTID, "
                              "ECONDITION, COMMENT2ID, COMMENT2MEMO, COMMENT1ID, COMMENT1MEMO, ROUND, "
                              "DELIVERYTYPEID, VAT_TAX_BOUND, USERNAME FROM INVOICES"))
            .join(QLatin1Char('\n'))
            .toStdString();
    }

    int bank = 0, customer = 0, sales = 0, vat = 0, card = 0, thanks = 0, welcome = 0, service = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceHeaderFieldsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceHeaderFieldsTest, EveryTypedHeaderFieldIsStoredAndShownAgain)
{
    New(100);
    // In the order a person fills them: the department renumbers a new invoice and the customer
    // brings its address, currency and due date, so what is typed after them stays.
    HeaderKeys::TypeCode(window->lstDivision, QStringLiteral("H"));
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1"));
    HeaderKeys::Type(window->datDoc->Editor(), QStringLiteral("10.08.2014"));
    HeaderKeys::Type(window->datDeal->Editor(), QStringLiteral("12.08.2014"));
    HeaderKeys::Type(window->datPayment->Editor(), QStringLiteral("25.08.2014"));
    HeaderKeys::Type(window->edtONr, QStringLiteral("A-77"));
    HeaderKeys::Append(window->mem, QStringLiteral("Floor 2"));
    // The reference number follows the department and the number; the save gives it again, so it
    // takes no keys.
    const QString reference = window->edtRef->text();
    EXPECT_EQ(reference.toStdString(), "2778");
    HeaderKeys::Type(window->edtRef, QStringLiteral("999"));
    EXPECT_EQ(window->edtRef->text().toStdString(), reference.toStdString());
    HeaderKeys::TypeCode(window->lstCurrency, QStringLiteral("USD"));
    HeaderKeys::Type(window->edtRate, QStringLiteral("0,8"));
    HeaderKeys::Type(window->edtFine, QStringLiteral("0,15"));
    HeaderKeys::TypeCode(window->edtCash, QStringLiteral("Card"));
    HeaderKeys::Type(window->edtPaidCash, QStringLiteral("50"));
    HeaderKeys::TypeCode(window->lstProject, QStringLiteral("P1"));
    HeaderKeys::Down(window->cbEInvoice, 2);
    HeaderKeys::TypeCode(window->lstComment2, QStringLiteral("T"));
    HeaderKeys::TypeCode(window->lstComment1, QStringLiteral("W"));
    HeaderKeys::Append(window->edtComment1, QStringLiteral(" back"));
    HeaderKeys::Down(window->cbRound, 1);
    // The company is applicable for VAT (setting vat_tax_bound 2): a new invoice is, until cleared.
    EXPECT_EQ(Flag(window->chkVatTaxBound).toStdString(), "ticked");
    Press(window->chkTriangular);
    Press(window->chkVatTaxBound);
    EXPECT_TRUE(messages.isEmpty()) << Messages();
    const std::string typed = Shown();
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    EXPECT_TRUE(messages.isEmpty()) << Messages();

    const std::string expected = QStringList{"number A-77",
                                             "date 10.08.2014",
                                             "tr. date 12.08.2014",
                                             "deadline 25.08.2014",
                                             "customer K1",
                                             "address Tee 1 /10111 Tallinn /Floor 2",
                                             QStringLiteral("reference ") + reference,
                                             "currency USD",
                                             "rate 0,8",
                                             "department H",
                                             "interest 0,15",
                                             "payment type Card",
                                             "amount 50",
                                             "project P1",
                                             "e-invoice Full",
                                             "comment T Thank you",
                                             "comment 2 W Welcome back",
                                             "rounding 0,05",
                                             "triangular ticked",
                                             "vat cleared",
                                             "issued by Mari"}
                                     .join(QLatin1Char('\n'))
                                     .toStdString();
    EXPECT_EQ(typed, expected);
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(Stored(), QStringLiteral("A-77|2014-08-10|2014-08-12|2014-08-25|%1|Tee 1 \r\n10111 "
                                       "Tallinn \r\nFloor 2|%2|%3|0.8|%4|0.15|%5|50|%6|2|%7|"
                                       "Thank you|%8|Welcome back|0.05|1|1|Mari")
                            .arg(customer)
                            .arg(reference)
                            .arg(usd)
                            .arg(harbour)
                            .arg(card)
                            .arg(pier)
                            .arg(thanks)
                            .arg(welcome)
                            .toStdString());

    // Opened again, and edited and saved without a change: the same.
    ExpectKeptWhenOpenedAndSavedAgain(expected);
}

// The window made at the program's start shows the newest invoice: a transaction date other than
// its date is marked there too, not only on the invoices shown after it.
TEST_P(InvoiceHeaderFieldsTest, TheFirstInvoiceShownMarksATransactionDateOtherThanItsDate)
{
    New(100);
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1"));
    HeaderKeys::Type(window->datDoc->Editor(), QStringLiteral("10.08.2014"));
    HeaderKeys::Type(window->datDeal->Editor(), QStringLiteral("12.08.2014"));
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    Open();
    EXPECT_EQ(window->datDeal->Text().toStdString(), "12.08.2014");
    EXPECT_TRUE(window->DealDateMarked());
    EXPECT_TRUE(window->datDeal->Editor()->styleSheet().contains(QStringLiteral("#FF8080")));
}

// An invoice whose VAT applicability was never chosen (0, as an upgrade left invoices of a company
// without a VAT number) shows a grey box; a click in an edit ticks it (2), a second clears it (1).
TEST_P(InvoiceHeaderFieldsTest, AnInvoiceWithoutAVatChoiceShowsGreyAndAClickChooses)
{
    New(100);
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1"));
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    const int id = window->CurrentId();
    Db().Execute(QStringLiteral("UPDATE INVOICES SET VAT_TAX_BOUND = 0"));
    Open();
    ASSERT_TRUE(window->LocateInvoice(id));
    window->ShowDocument();
    EXPECT_EQ(Flag(window->chkVatTaxBound).toStdString(), "grey");
    EXPECT_FALSE(window->chkVatTaxBound->isEnabled()); // not while browsing
    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << Messages();
    EXPECT_EQ(Flag(window->chkVatTaxBound).toStdString(), "grey");
    const auto vat = [this] {
        return Db().ExecuteScalar(QStringLiteral("SELECT VAT_TAX_BOUND FROM INVOICES")).toInt();
    };
    for (const auto& [shown, stored] : {std::pair{"ticked", 2}, std::pair{"cleared", 1}}) {
        Press(window->chkVatTaxBound);
        EXPECT_EQ(Flag(window->chkVatTaxBound).toStdString(), shown);
        ClickSave();
        ASSERT_FALSE(window->Editing()) << Messages();
        EXPECT_EQ(vat(), stored);
        EXPECT_EQ(Flag(window->chkVatTaxBound).toStdString(), shown);
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << Messages();
    }
}

// Esc in a new invoice closes the window: at once when nothing was typed or chosen, else through the
// close question, whose Cancel keeps the window and the work and whose Don't Save drops it.
TEST_P(InvoiceHeaderFieldsTest, EscInANewInvoiceClosesItAskingOnlyWhenSomethingWasEntered)
{
    const struct {
        const char* Name;
        std::function<void()> Work;
        const char* Button; // the close question's answer; none: no question
        bool Closed;
    } cases[] = {
        {"nothing", [] {}, nullptr, true},
        {"a customer typed, Cancel",
         [this] { HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1")); }, "btn2", false},
        {"a box clicked, Don't Save",
         [this] {
             // By the mouse alone, on the box's square.
             QStyleOptionButton option;
             option.initFrom(window->chkTriangular);
             QTest::mouseClick(
                 window->chkTriangular, Qt::LeftButton, {},
                 window->chkTriangular->style()
                     ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, window->chkTriangular)
                     .center());
             ASSERT_EQ(Flag(window->chkTriangular).toStdString(), "ticked");
         },
         "btn1", true},
        {"a comment being typed, Cancel",
         [this] { HeaderKeys::Append(window->edtComment2, QStringLiteral("Soon")); }, "btn2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModalHub::Reset();
        Open();
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Messages();
        window->tmrToAvoidDoubleClick->Fire();
        c.Work();
        const std::string entered = Shown();
        if (c.Button)
            TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        QWidget* focus = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(TModalHub::ShownTexts(),
                  c.Button ? QStringList{"Do you want to save changes?"} : QStringList{});
        EXPECT_EQ(window->isVisible(), !c.Closed);
        EXPECT_EQ(window->Editing(), !c.Closed);
        if (!c.Closed) {
            EXPECT_EQ(Shown(), entered);
        }
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INVOICES")).toInt(), 0);
    }
}

// The credited invoice's number shows on a credit invoice only, and is kept as typed.
TEST_P(InvoiceHeaderFieldsTest, ACreditInvoiceKeepsTheTypedCreditedNumber)
{
    New(100);
    EXPECT_TRUE(window->edtSourceDocNr->isHidden());
    New(-100);
    ASSERT_FALSE(window->edtSourceDocNr->isHidden());
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1"));
    HeaderKeys::Type(window->edtSourceDocNr, QStringLiteral("A-77"));
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT SOURCEDOCNR, TOTALSUM FROM INVOICES")),
              QStringList{QStringLiteral("A-77|-120")});
    const int id = window->CurrentId();
    Open();
    ASSERT_TRUE(window->LocateInvoice(id));
    window->ShowDocument();
    EXPECT_FALSE(window->edtSourceDocNr->isHidden());
    EXPECT_EQ(window->edtSourceDocNr->text().toStdString(), "A-77");
}

// An invoice typed with both dates in August (today is 15.09.2014) and a full e-invoice usage: the
// sales report and the transactions report of August list it and September's do not, and August's
// batch e-invoice file holds it.
TEST_P(InvoiceHeaderFieldsTest, ABackDatedInvoiceIsReportedAndFiledInItsMonth)
{
    New(100);
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("K1"));
    HeaderKeys::Type(window->datDoc->Editor(), QStringLiteral("10.08.2014"));
    HeaderKeys::Type(window->datDeal->Editor(), QStringLiteral("12.08.2014"));
    HeaderKeys::Down(window->cbEInvoice, 2);
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    ASSERT_EQ(window->edtONr->text().toStdString(), "1001");

    // The report layouts are read from the program's folder.
    SetProgramFolderForTests(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
    const std::unique_ptr<void, void (*)(void*)> folder(this, [](void*) { SetProgramFolderForTests({}); });
    TReportHost host;
    host.Rules = InstallationProfitRules();
    host.IsFirstOpenInRun = [](const QString&) { return true; };
    host.Output = [](TForm*, TppReport&, const QString&, QWidget*) {};
    const auto month = [](TDBDateEdit* from, TDBDateEdit* to, int m) {
        from->SetDate(EncodeDate(2014, m, 1));
        to->SetDate(EncodeDate(2014, m, m == 8 ? 31 : 30));
    };
    // The documents of the sales report: number, date, total.
    const auto salesReport = [&](int m) {
        TfrmSalesReport w(nullptr, Db(), host, TTradeSide::Sales);
        month(w.datFrom, w.datTo, m);
        w.btnOKClick();
        QStringList rows;
        if (TDataSet* ds = w.cxGrid3->DataSource() ? w.cxGrid3->DataSource()->DataSet() : nullptr)
            for (ds->First(); !ds->Eof(); ds->Next())
                rows << QStringList{ds->FieldByName(QStringLiteral("nrwhole"))->AsString(),
                                    ds->FieldByName(QStringLiteral("TRANSDATE"))->AsString(),
                                    ds->FieldByName(QStringLiteral("summakokku"))->AsString()}
                            .join(QLatin1Char(' '));
        return rows.join(QLatin1Char('\n')).toStdString();
    };
    // The entries of the transactions report: date, account, debit, credit.
    const auto transactionsReport = [&](int m) {
        TfrmDayR w(nullptr, Db(), host);
        month(w.datFrom, w.datTo, m);
        w.btnOKClick();
        QStringList rows;
        for (const TTransactionLine& l : w.Transactions.Lines)
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(DateToStr(l.BatchDate), l.AccountCode)
                        .arg(l.Debit)
                        .arg(l.Credit);
        rows.sort();
        return rows.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_EQ(salesReport(8), "1001 12.08.2014 120");
    EXPECT_EQ(transactionsReport(8), "12.08.2014 1200 120 0\n12.08.2014 2400 0 20\n12.08.2014 3000 0 100");
    EXPECT_EQ(salesReport(9), "");
    EXPECT_EQ(transactionsReport(9), "");

    // The month's batch e-invoice file, chosen and written as the user does.
    const auto batchOf = [&](int m) {
        TfrmEInvoiceReport w;
        month(w.datFrom, w.datTo, m);
        w.lstBankAccount->setCurrentIndex(w.lstBankAccount->findData(bank));
        std::vector<std::pair<TEInvoiceBatch, QString>> shown;
        w.ShowPreview = [&shown](const TEInvoiceBatch& batch, const QString& period) {
            shown.emplace_back(batch, period);
        };
        w.btnOKClick();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? std::pair<TEInvoiceBatch, QString>{} : shown.front();
    };
    EXPECT_TRUE(batchOf(9).first.Rows.empty());
    const auto [august, period] = batchOf(8);
    ASSERT_EQ(august.Rows.size(), 1u);
    QTemporaryDir desktop;
    TfrmEInvoicesPreview preview;
    preview.FilesFolder = desktop.path();
    preview.SetBatch(august, period);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    preview.btnApproveClick();
    QFile file(QDir(desktop.path()).filePath(preview.WrittenFile));
    ASSERT_TRUE(!preview.WrittenFile.isEmpty() && file.open(QIODevice::ReadOnly)) << Messages();
    const QString xml = QString::fromUtf8(file.readAll());
    for (const char* part : {"<InvoiceNumber>1001</InvoiceNumber>", "<InvoiceDate>2014-08-10</InvoiceDate>"})
        EXPECT_TRUE(xml.contains(QLatin1String(part))) << part << "\n" << xml.toStdString();
}

} // namespace
