// The contract list, card and invoice generator on both engines through their handlers: a card
// filled and saved (and refused, and failing to write), the list's reference numbers and delete, the
// right to edit invoices, and a generation with one contract unticked.

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "mailing/fContracts.h"
#include "mailing/fEditContract.h"
#include "mailing/fInvoiceGenerator.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ContractWindowsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        TDatabase& db = Db();
        const auto insert = [&db](const QString& sql, const QVariantList& values = {}) {
            db.Execute(sql, values);
            return int(db.LastInsertId());
        };
        sales = insert(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                      "('S3000', 'Sales', 0, 0, 0)"));
        receivable =
            insert(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                  "('R1131', 'Receivable', 0, 0, 0)"));
        const int vatAccount =
            insert(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "values ('V2410', 'VAT', 0, 0, 0)"));
        SetUserSetting(db, QStringLiteral("default-accounts-5"), QString::number(receivable));
        SetUserSetting(db, QStringLiteral("invoice-nr"), QStringLiteral("100"));
        vat = insert(
            QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values ('20%', "
                           "'VAT 20%', 20, ?, 1)"),
            {vatAccount});
        customer = insert(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, "
                           "REFERENCENR, ALERATE, ALETYPE) values ('C1', 'Mets OU', 0, 1, '123', 0, 0)"));
        item = insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, SALESPRICE, PROFITACCOUNTID, "
                           "TAXID) values ('RENT', 'Office rent', 'mo', 2, 250, ?, ?)"),
            {sales, vat});
        db.Execute(QStringLiteral("insert into USERS (USERNAME, ISADMIN) values ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        list = std::make_unique<TfrmContracts>();
    }
    void TearDown() override
    {
        list.reset();
        login.reset();
        EngineWindowTest::TearDown();
    }
    // The card filled: the customer, next invoice on the date, one rent line of two months.
    static void Fill(TfrmEditContract& card, int customer, const QString& next)
    {
        card.SetCustomer(customer);
        card.edtNextIssueDate->setText(next);
        card.edtPaymentDay->setText(QStringLiteral("10"));
        card.chkVat->setCheckState(Qt::Checked);
        card.grdLines->item(0, TfrmEditContract::colItem)->setText(QStringLiteral("RENT"));
        card.grdLines->item(0, TfrmEditContract::colQuantity)->setText(QStringLiteral("2"));
    }
    QString Scalar(const QString& sql) { return RowsAsText(Db(), sql).join(QLatin1Char(';')); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmContracts> list;
    int sales = 0, receivable = 0, vat = 0, customer = 0, item = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, ContractWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(ContractWindowsTest, TheCardIsFilledRefusedAndSavedThroughTheList)
{
    const QString next = DateToStr(EncodeDate(2014, 3, 31));
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditContract&>(form);
        // The item picked fills the line; two months of rent with VAT.
        Fill(card, 0, next);
        EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colDescription)->text(),
                  QStringLiteral("Office rent"));
        card.RecalcTotals();
        EXPECT_EQ(card.lblTotal->text(), FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), 600));
        // No customer: refused, nothing stored.
        EXPECT_FALSE(card.btnSaveClick());
        EXPECT_EQ(messages.value(0), QStringLiteral("Please select customer"));
        card.SetCustomer(customer);
        EXPECT_EQ(card.edtReference->text(), QStringLiteral("1232"));
        // A write that fails keeps the card as it was typed.
        TDatabase::FailNthWriteForTests(1);
        EXPECT_FALSE(card.btnSaveClick());
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colQuantity)->text(), QStringLiteral("2"));
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from CONTRACTS")).toInt(), 0);
        // Save && Add New: the next one starts with this one's schedule.
        EXPECT_TRUE(card.btnSaveAddNewClick());
        EXPECT_EQ(card.edtNextIssueDate->text(), next);
        EXPECT_EQ(card.Contract.Id, 0);
        return int(mrCancel);
    }));
    list->btnEditOrNewClick(false);
    EXPECT_EQ(messages.join(QLatin1Char('/')).toStdString(),
              "Please select customer/Simulated write failure");
    EXPECT_EQ(Scalar(QStringLiteral(
                  "select PartnerID, NextIssueDate, NextPaymentDate, TotalSum, TaxSum from CONTRACTS")),
              QStringLiteral("%1|2014-03-31|2014-04-10|600|100").arg(customer));
    ASSERT_EQ(list->grdContracts->rowCount(), 1);
    EXPECT_EQ(list->grdContracts->item(0, 7)->text(), QStringLiteral("1232"));
    EXPECT_EQ(list->grdContracts->item(0, 1)->text(), QStringLiteral("Mets OU"));

    // Edit: the quantity changed and saved; the card closes.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditContract&>(form);
        EXPECT_FALSE(card.NewMode);
        card.grdLines->item(0, TfrmEditContract::colQuantity)->setText(QStringLiteral("3"));
        EXPECT_TRUE(card.btnSaveClick());
        return int(mrNone);
    }));
    list->btnEditOrNewClick(true);
    EXPECT_EQ(Scalar(QStringLiteral("select TotalSum from CONTRACTS")), QStringLiteral("900"));
}

TEST_P(ContractWindowsTest, DeleteAsksAndTheRightToEditInvoicesIsNeeded)
{
    TContract c;
    c.PartnerId = customer;
    c.NextIssueDate = EncodeDate(2014, 3, 31);
    TContractLine l;
    l.ArticleId = item;
    l.Description = QStringLiteral("Rent");
    l.AccountId = sales;
    l.Price = 10;
    c.Lines = {l};
    ASSERT_TRUE(SaveContract(Db(), c, {}).Saved);
    list->ReadRows();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    list->btnDelClick();
    EXPECT_EQ(list->grdContracts->rowCount(), 1);

    Db().Execute(QStringLiteral("update USERS set INVOICESE = '-' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    list->btnDelClick();
    list->btnEditOrNewClick(false);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("You don't have the permission to edit documents"),
                                     QStringLiteral("You don't have the permission to edit documents")}));
    EXPECT_EQ(list->grdContracts->rowCount(), 1);

    Db().Execute(QStringLiteral("update USERS set INVOICESE = 'X' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    list->btnDelClick();
    EXPECT_EQ(list->grdContracts->rowCount(), 0);
    EXPECT_FALSE(list->btnEdit->isEnabled());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from CONTRACTDETAILS")).toInt(), 0);

    list->edtUpTo->setText(QStringLiteral("no date"));
    messages.clear();
    list->btnGeneratePreviewClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select the date")});
}

TEST_P(ContractWindowsTest, TheGeneratorInvoicesTheTickedContractsOnce)
{
    for (const double price : {10.0, 20.0}) {
        TContract c;
        c.PartnerId = customer;
        c.NextIssueDate = EncodeDate(2014, 3, 31);
        c.CurrencyId =
            Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        TContractLine l;
        l.ArticleId = item;
        l.Description = QStringLiteral("Rent");
        l.AccountId = sales;
        l.Price = price;
        c.Lines = {l};
        ASSERT_TRUE(SaveContract(Db(), c, {}).Saved);
    }
    TfrmInvoiceGenerator generator(nullptr, EncodeDate(2014, 3, 31));
    ASSERT_EQ(generator.grdPreview->rowCount(), 2);
    EXPECT_EQ(generator.lblCount->text(), QStringLiteral("2"));
    generator.SetSelected(1, false);
    EXPECT_EQ(generator.lblCount->text(), QStringLiteral("1"));
    EXPECT_EQ(generator.lblTotal->text(), FormatFloat(QStringLiteral(",0.00;-,0.00"), 10));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel: nothing made
    generator.btnApproveClick();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INVOICES")).toInt(), 0);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    generator.btnApproveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("1 invoices generated")});
    EXPECT_EQ(Scalar(QStringLiteral("select BILLNR, TOTALSUM from INVOICES")), QStringLiteral("100|10"));
}

} // namespace
