// The lines of an invoice in editing, on both engines, through the grid and the window's handlers:
// an item fills the line or is refused, the typed cells follow the line rules, the customer's
// discount, an old line keeps its item, and Tab on the last line adds one.

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/uInvoiceLines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QToolButton>

namespace {

class InvoiceLinesWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 9, 15) + 0.5);
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(db, QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        db.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID = 1")).toInt() == 0)
            Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME) VALUES ('', '')"));
        vat = Insert(QStringLiteral("INSERT INTO TAXES (CODE, TAX, SALESACCOUNTID) VALUES ('20', 20, 9)"));
        stock = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, METHODID, PROFITACCOUNTID, "
                                      "LOSSACCOUNTID, COSTACCOUNTID, SALESPRICE, TAXID, ACTIVEIN) "
                                      "VALUES ('ST', 'Stock', 1, 2, 11, 12, 13, 10, ?, 0)"),
                       {vat});
        service = Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, PROFITACCOUNTID, "
                                        "SALESPRICE, TAXID, ALERATE, ACTIVEIN) "
                                        "VALUES ('SV', 'Service', 2, 11, 4, ?, 15, 2)"),
                         {vat});
        noSales =
            Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, PROFITACCOUNTID, ACTIVEIN) "
                                  "VALUES ('NS', 'No account', 2, 1, 0)"));
        session.Data()->tblArticles->Open();
        session.Data()->tblArticles->Refresh();
        window = std::make_unique<TfrmInvoice>();
        window->Show();
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        window->tmrToAvoidDoubleClick->Fire();
        messages.clear();
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        window.reset();
        login.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    TGridColumn* Column(const char* name) { return window->cxItems->ColumnByName(QLatin1String(name)); }
    QVariant Line(const char* field)
    {
        const TField* f = window->tblMDetails->FieldByName(QLatin1String(field));
        return f->IsNull() ? QVariant() : f->AsVariant();
    }
    bool Type(const char* column, const QString& text)
    {
        return window->cxItems->SetCellText(window->cxItems->FocusedRow(), Column(column), text);
    }
    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInvoice> window;
    int vat = 0, stock = 0, service = 0, noSales = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceLinesWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceLinesWindowTest, AnItemFillsTheLineAndTheTypedCellsFollowTheRules)
{
    // A refused item: its message, the line back on the empty item.
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), noSales));
    EXPECT_EQ(messages, QStringList{QLatin1String(NoSalesAccountText)});
    EXPECT_EQ(Line("ARTICLEID").toInt(), EmptyItemId);

    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), stock));
    EXPECT_EQ(Line("description").toString(), QStringLiteral("Stock"));
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 10);
    EXPECT_EQ(Line("TAXID").toInt(), vat);
    EXPECT_EQ(Line("ACCOUNTID").toInt(), 11);
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 10); // quantity 1
    EXPECT_DOUBLE_EQ(window->tblMInvoices->FieldByName(QStringLiteral("TOTALSUM"))->AsFloat(), 12);

    // Quantity: to 3 decimals; a negative one is refused on a stock line with its message.
    messages.clear();
    EXPECT_TRUE(Type("cxItemsQUANTITY", QStringLiteral("2.00049")));
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 20);
    EXPECT_FALSE(Type("cxItemsQUANTITY", QStringLiteral("-1")));
    EXPECT_EQ(messages, QStringList{QLatin1String(NegativeStockQuantityText)});
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 2.0);
    EXPECT_TRUE(Type("cxItemsQUANTITY", QStringLiteral("150000000")));
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 0);
    // Price: negative is 0 without a message; discount above 100 is 0.
    EXPECT_TRUE(Type("cxItemsQUANTITY", QStringLiteral("3")));
    EXPECT_TRUE(Type("cxItemsPRICE", QStringLiteral("-5")));
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 0);
    EXPECT_TRUE(Type("cxItemsPRICE", QStringLiteral("2,5")));
    EXPECT_TRUE(Type("cxItemsALERATE", QStringLiteral("150")));
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 0);
    EXPECT_TRUE(Type("cxItemsALERATE", QStringLiteral("10")));
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 6.75);
    EXPECT_EQ(messages.size(), 1);

    // Tab in the amount column of the last line adds a line and goes to its first column; the
    // negative quantity is accepted on a service line.
    window->cxItems->SetFocusedColumn(Column("cxItemsLSUM"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
    EXPECT_EQ(window->tblMDetails->RecordCount(), 2);
    EXPECT_EQ(window->cxItems->FocusedRow(), 1);
    ASSERT_TRUE(window->cxItems->SetCellValue(1, Column("cxItemsARTICLEID"), service));
    EXPECT_TRUE(Type("cxItemsQUANTITY", QStringLiteral("-2")));
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), -6.8); // 2 × 4 less the item's 15 %
    EXPECT_FALSE(window->cxItemsKeyDown(Qt::Key_A));

    // Gross entry: the total is typed, the price follows.
    window->SetGrossTotalEntry();
    EXPECT_FALSE(Type("cxItemsPRICE", QStringLiteral("9")));
    EXPECT_TRUE(Type("cxItemsLTOTAL", QStringLiteral("-12")));
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), -10);
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 5);
}

TEST_P(InvoiceLinesWindowTest, TheCustomersDiscountGoesOnEveryLine)
{
    const int customer = Insert(QStringLiteral(
        "INSERT INTO CONTACTS (Company, RELATIONTYPE, ALERATE, ALETYPE) VALUES ('Kala', 0, 20, 1)"));
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), service));
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 15);
    window->lstCustomer->SetKeyValue(customer);
    window->lstCustomerCloseUp();
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 20); // the larger of the two
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 3.2);
    // An item chosen now takes the customer's discount too.
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), stock));
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 20);
}

TEST_P(InvoiceLinesWindowTest, AnOldLineKeepsItsItemAndBrowsingEditsNothing)
{
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET vanaartikkel = 'X'"));
    window->tblMDetails->Refresh();
    EXPECT_FALSE(window->cxItemsEditing(Column("cxItemsARTICLEID")));
    EXPECT_EQ(messages, QStringList{QLatin1String(OldLineItemText)});
    EXPECT_TRUE(window->cxItemsEditing(Column("cxItemsQUANTITY")));
    window->btnCancelClick();
    EXPECT_FALSE(window->cxItemsEditing(Column("cxItemsQUANTITY")));
    EXPECT_FALSE(window->cxItemsKeyDown(Qt::Key_Tab));
}

} // namespace
