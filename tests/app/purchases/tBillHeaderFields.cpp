// Every header field of the bill window typed as a person types it, on both engines: keys into the
// line edits, the date edits and the address, a code typed into each look-up and taken with Enter,
// then a click on Save. Each field is read back from the stored row and from the window opened again
// on the bill, and an edit saved without a change stores the same row.

#include "documents/purchases/fBill.h"
#include "documents/purchases/uVendors.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/purchases/tPurchaseAccounts.h"
#include "tests/app/tDocumentHeaderFields.h"
#include "tests/support/tRows.h"

#include <QTableView>
#include <QTest>

namespace {

class BillHeaderFieldsTest : public DocumentHeaderFieldsTest<TfrmBill> {
protected:
    void SetUp() override
    {
        DocumentHeaderFieldsTest::SetUp();
        if (Stopped())
            return;
        TDatabase& db = Db();
        const TPurchaseAccounts accounts = AddPurchaseAccounts(db);
        expense = accounts.Expense;
        vat = accounts.Vat;
        const int payable = accounts.Payable;
        card = AddCard(3); // a purchase payment type
        // The vendor as its card stores it: an address, a bank account, a reference, the base
        // currency, an interest and a term that the typed values replace.
        TVendorValues v;
        v.Code = QStringLiteral("V1");
        v.Name = QStringLiteral("Kask");
        v.Address1 = QStringLiteral("Tee 1");
        v.Zip = QStringLiteral("10111");
        v.City = QStringLiteral("Tallinn");
        v.CountryId = country;
        v.AccountId = expense;
        v.PrepaymentAccountId = payable;
        v.CurrencyId = session.Data()->GetBaseCurrencyId(EncodeDate(2014, 9, 15));
        v.Interest = 0.05;
        v.PaymentTermDays = 10;
        v.BankAccount = QStringLiteral("EE382200221020145685");
        v.ReferenceNr = QStringLiteral("13");
        vendor = SaveVendor(db, v, false);
        // Article 1 is the reserved "no article": an empty register numbers the first article 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k)
            service = Insert(QStringLiteral(
                "INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID) VALUES ('SV', 'Service', 'h', 2)"));
        Open();
    }
    // A new bill with one line of 100 + 20 VAT, as the line editors leave it.
    void New()
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Messages();
        window->tmrToAvoidDoubleClick->Fire();
        Db().Execute(QStringLiteral("UPDATE memory.MBILLDETAILS SET ARTICLEID = ?, DESCRIPTION = 'Paper', "
                                    "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                    "ARTICLETYPEID = 2, TAXID = ?"),
                     {service, expense, vat});
        window->tblMBillDetails->Refresh();
        window->RecalcTotals();
    }
    // The header as the window shows it, a field a line.
    std::string Shown() override
    {
        return QStringList{QStringLiteral("number ") + window->edtONr->text(),
                           QStringLiteral("date ") + window->datDoc->Text(),
                           QStringLiteral("tr. date ") + window->datDeal->Text(),
                           QStringLiteral("deadline ") + window->datPayment->Text(),
                           QStringLiteral("vendor ") + window->lstCustomer->Text(),
                           QStringLiteral("address ") + HeaderKeys::MemoLine(window->mem),
                           QStringLiteral("bank account ") + window->edtBankAccount->text(),
                           QStringLiteral("reference ") + window->edtRef->text(),
                           QStringLiteral("currency ") + window->lstCurrency->Text(),
                           QStringLiteral("rate ") + window->edtRate->text(),
                           QStringLiteral("interest ") + window->edtFine->text(),
                           QStringLiteral("department ") + window->lstDivision->Text(),
                           QStringLiteral("payment type ") + window->edtCash->Text(),
                           QStringLiteral("amount ") + window->edtPaidCash->text(),
                           QStringLiteral("project ") + window->lstProject->Text(),
                           QStringLiteral("vat ") + window->edtTax->text(),
                           QStringLiteral("rounding ") + window->edtRound->text()}
            .join(QLatin1Char('\n'))
            .toStdString();
    }
    std::string Stored() override
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT BILLNR, DOCDATE, TRANSDATE, DEADLINE, PARTNERID, ADDRESS, "
                                         "BANKACCOUNT, REFERENCENR, CURRENCYID, CURRENCYRATE, FINE, "
                                         "DIVISIONID, CASHID, CASHPAYMENT, PROJECTID, TAXSUM, ROUNDSUM, "
                                         "TOTALSUM FROM BILLS"))
            .join(QLatin1Char('\n'))
            .toStdString();
    }

    int vendor = 0, expense = 0, vat = 0, card = 0, service = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillHeaderFieldsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The vendor list as it drops down under typed keys: headed "Code" and "Name", no empty placeholder row.
TEST_P(BillHeaderFieldsTest, TheVendorListIsHeadedAsItsColumnsAndHoldsNoEmptyRow)
{
    New();
    HeaderKeys::Click(window->lstCustomer->EditWidget());
    QTest::keyClick(window->lstCustomer->EditWidget(), Qt::Key_V);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->lstCustomer->DroppedDown());
    const QAbstractItemModel* list = window->lstCustomer->ListGrid()->View()->model();
    ASSERT_GE(list->columnCount(), 2);
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Code"));
    EXPECT_EQ(list->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    ASSERT_GT(list->rowCount(), 0);
    for (int row = 0; row < list->rowCount(); ++row)
        EXPECT_FALSE(list->index(row, 1).data().toString().trimmed().isEmpty()) << row;
    QTest::keyClick(window->lstCustomer->ListGrid()->View(), Qt::Key_Escape);
}

TEST_P(BillHeaderFieldsTest, EveryTypedHeaderFieldIsStoredAndShownAgain)
{
    New();
    // In the order a person fills them: the vendor brings its address, bank account, reference,
    // currency and due date, so what is typed after it stays.
    HeaderKeys::TypeCode(window->lstCustomer, QStringLiteral("V1"));
    HeaderKeys::Type(window->datDoc->Editor(), QStringLiteral("10.08.2014"));
    HeaderKeys::Type(window->datDeal->Editor(), QStringLiteral("12.08.2014"));
    HeaderKeys::Type(window->datPayment->Editor(), QStringLiteral("25.08.2014"));
    HeaderKeys::Type(window->edtONr, QStringLiteral("K-77"));
    HeaderKeys::Append(window->mem, QStringLiteral("Floor 2"));
    HeaderKeys::Type(window->edtBankAccount, QStringLiteral("EE471000001020145685"));
    HeaderKeys::Type(window->edtRef, QStringLiteral("1234561"));
    HeaderKeys::TypeCode(window->lstCurrency, QStringLiteral("USD"));
    HeaderKeys::Type(window->edtRate, QStringLiteral("0,8"));
    HeaderKeys::Type(window->edtFine, QStringLiteral("0,15"));
    HeaderKeys::TypeCode(window->lstDivision, QStringLiteral("H"));
    HeaderKeys::TypeCode(window->edtCash, QStringLiteral("Card"));
    HeaderKeys::Type(window->edtPaidCash, QStringLiteral("50"));
    HeaderKeys::TypeCode(window->lstProject, QStringLiteral("P1"));
    HeaderKeys::Type(window->edtTax, QStringLiteral("19,99"));
    HeaderKeys::Type(window->edtRound, QStringLiteral("0,01"));
    HeaderKeys::Click(window->edtONr);
    EXPECT_TRUE(messages.isEmpty()) << Messages();
    const std::string typed = Shown();
    ClickSave();
    ASSERT_FALSE(window->Editing()) << Messages();
    EXPECT_TRUE(messages.isEmpty()) << Messages();

    const std::string expected = QStringList{"number K-77",
                                             "date 10.08.2014",
                                             "tr. date 12.08.2014",
                                             "deadline 25.08.2014",
                                             "vendor V1",
                                             "address Tee 1 /10111 Tallinn /Floor 2",
                                             "bank account EE471000001020145685",
                                             "reference 1234561",
                                             "currency USD",
                                             "rate 0,8",
                                             "interest 0,15",
                                             "department H",
                                             "payment type Card",
                                             "amount 50",
                                             "project P1",
                                             "vat 19,99",
                                             "rounding 0,01"}
                                     .join(QLatin1Char('\n'))
                                     .toStdString();
    EXPECT_EQ(typed, expected);
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(Stored(),
              QStringLiteral("K-77|2014-08-10|2014-08-12|2014-08-25|%1|Tee 1 \n10111 Tallinn \nFloor "
                             "2|EE471000001020145685|1234561|%2|0.8|0.15|%3|%4|50|%5|19.99|0.01|120")
                  .arg(vendor)
                  .arg(usd)
                  .arg(harbour)
                  .arg(card)
                  .arg(pier)
                  .toStdString());

    // Posted on the typed transaction date.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT B.DATE FROM BATCHES B JOIN BILLS I ON I.BATCHID = B.ID")),
        QStringList{"2014-08-12"});

    // Opened again, and edited and saved without a change: the same.
    ExpectKeptWhenOpenedAndSavedAgain(expected);
}

} // namespace
