// The item card and the item list on both engines through their handlers: the card's refusals keep it
// open with what was typed, its defaults and input rules, the Polish declaration step; the list's
// New, Edit and Delete with their flags and rights, a failed write keeping the card; and through the
// main window the list's mode filters and the quick-add of an item.

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uQuickAdd.h"
#include "app/uSettings.h"
#include "inventory/fArticles.h"
#include "inventory/fEditArticles.h"
#include "inventory/uArticles.h"
#include "ledger/fAccountsTable.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

namespace article_windows_test {

class ArticleWindowsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("UK"));
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        for (const char* code : {"S1", "C1", "I1", "I2", "K1"}) {
            Db().Execute(
                QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, iswhat, DECLAREDBY) "
                               "VALUES (?, ?, 3, 0, 0, 0)"),
                {QLatin1String(code), QLatin1String(code)});
            accounts << int(Db().LastInsertId());
        }
        Db().Execute(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX) VALUES ('V20', 'VAT 20', 20)"));
        vat = int(Db().LastInsertId());
        const char* settings[][2] = {{"default-accounts-1", "0"},
                                     {"default-accounts-4", "1"},
                                     {"default-accounts-14", "4"},
                                     {"default-accounts-2", "2"}};
        for (const auto& s : settings)
            SetUserSetting(Db(), QLatin1String(s[0]), QString::number(accounts[QByteArray(s[1]).toInt()]));
    }
    void TearDown() override
    {
        localization.reset();
        EngineWindowTest::TearDown();
    }
    int Scalar(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    int Flag(int account)
    {
        return Scalar(QStringLiteral("SELECT COALESCE(iswhat, 0) FROM ACCOUNTS WHERE ID = ?"), {account});
    }
    static int Id(const QComboBox* box) { return box->currentData().toInt(); }
    static void Pick(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }
    // A filled card: the name, unit, code and VAT a user types.
    void Fill(TfrmEditArticles& card, const QString& code)
    {
        card.edtCode->setText(code);
        card.edtName->setText(QStringLiteral("Bolt M8"));
        card.edtUnit->setText(QStringLiteral("pcs"));
        Pick(card.edtVat, vat);
    }
    // Answers the next modal window with the action, run on the window as type T.
    template <typename T> static void Answer(std::function<void(T&)> action)
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<T&>(form));
            return mrNone;
        }));
    }

    std::unique_ptr<TLocalization> localization;
    QList<int> accounts; // sales, cost, inventory A, inventory B, cost of sales
    int vat = 0;
};

TEST_P(ArticleWindowsTest, TheCardKeepsWhatWasTypedThroughItsRefusalsAndNormalisesInput)
{
    TfrmEditArticles card;
    card.SetAccountIds(NewItemTexts(Db(), QStringLiteral("Item / Service Detail")));
    card.Show();
    // A service active in invoices and bills with the default sales and cost accounts.
    EXPECT_EQ(Id(card.edtType), 2);
    EXPECT_EQ(Id(card.edtActiveIn), 2);
    EXPECT_EQ(Id(card.edtSalesAccount), accounts[0]);
    EXPECT_EQ(Id(card.edtCostAccount), accounts[1]);
    EXPECT_TRUE(card.edtStockQuantity->isHidden());
    // The type back and forth swaps the cost and the inventory account.
    Pick(card.edtType, 1);
    EXPECT_EQ(Id(card.edtCostAccount), accounts[2]);
    EXPECT_EQ(Id(card.edtMethod), 2);
    EXPECT_EQ(Id(card.edtCostOfSalesAccount), accounts[4]);
    EXPECT_FALSE(card.edtStockQuantity->isHidden());
    Pick(card.edtType, 2);
    EXPECT_EQ(Id(card.edtCostAccount), accounts[1]);
    Pick(card.edtType, 1);
    EXPECT_EQ(Id(card.edtCostAccount), accounts[2]);

    // Input rules: -5, 2e8, a rate of 150 and 12.3456, an apostrophe.
    card.edtSalesPrice->setText(QStringLiteral("-5"));
    card.edtPurchasePrice->setText(QStringLiteral("200000000"));
    card.edtRate->setValue(12.3456);
    card.NormaliseInput();
    EXPECT_EQ(card.edtSalesPrice->text(), QStringLiteral("0"));
    EXPECT_EQ(card.edtPurchasePrice->text(), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(card.edtRate->value(), 12.346);
    EXPECT_DOUBLE_EQ(NormaliseDiscountRate(QStringLiteral("150")), 0);
    card.edtCode->setText(QStringLiteral("AB"));
    card.edtCode->setCursorPosition(2);
    card.edtCode->insert(QStringLiteral("'"));
    emit card.edtCode->textEdited(card.edtCode->text());
    EXPECT_EQ(card.edtCode->text(), QStringLiteral("AB "));

    // Refusals in their order, the card kept open with its values.
    card.edtName->setText(QStringLiteral("Bolt"));
    card.btnOKClick();
    EXPECT_FALSE(card.Saved);
    EXPECT_TRUE(card.Visible());
    // The refusal names the empty fields.
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Some of the required fields are still empty. Can not save: Unit")});
    card.edtName->clear();
    messages.clear();
    card.btnOKClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Some of the required fields are still empty. Can not save: Name, Unit")});
    card.edtName->setText(QStringLiteral("Bolt"));
    card.edtUnit->setText(QStringLiteral("pcs"));
    card.btnOKClick();
    EXPECT_EQ(messages.last(), QStringLiteral("Please select VAT"));
    EXPECT_EQ(card.edtName->text(), QStringLiteral("Bolt"));
    Pick(card.edtVat, vat);
    card.btnOKClick();
    EXPECT_TRUE(card.Saved);
    EXPECT_EQ(card.Values[ItemCardText::TypeId], QStringLiteral("1"));
    EXPECT_EQ(card.Values[ItemCardText::Code], QStringLiteral("AB "));
    EXPECT_EQ(card.Values[ItemCardText::LossAccountId], QString::number(accounts[2]));
}

TEST_P(ArticleWindowsTest, OpeningModesPresetTheCard)
{
    struct Mode {
        int OpenedFrom, Type, ActiveIn;
        bool PurchasePrice, SalesPrice;
    };
    for (const Mode& m : {Mode{0, 2, 0, false, true}, Mode{1, 2, 1, true, false}, Mode{2, 1, 2, true, true},
                          Mode{100, 2, 2, true, true}}) {
        TfrmEditArticles card;
        card.SetAccountIds(NewItemTexts(Db(), QStringLiteral("Item")));
        card.OpenedFrom = m.OpenedFrom;
        card.Show();
        EXPECT_EQ(Id(card.edtType), m.Type) << m.OpenedFrom;
        EXPECT_EQ(Id(card.edtActiveIn), m.ActiveIn) << m.OpenedFrom;
        EXPECT_EQ(card.edtPurchasePrice->isEnabled(), m.PurchasePrice) << m.OpenedFrom;
        EXPECT_EQ(card.edtSalesPrice->isEnabled(), m.SalesPrice) << m.OpenedFrom;
        // The services' sales account is proposed to every new card but an Inventory Item's.
        EXPECT_EQ(card.Row().SalesAccount.has_value(), m.Type != 1) << m.OpenedFrom;
        card.Close();
    }
}

// The sales account the card proposed follows the type the user picks, until the user picks one: a
// new service switched to an Inventory Item does not keep the services' sales account (the Save asks
// for the goods' account), and switched back takes it again; a chosen account stays.
TEST_P(ArticleWindowsTest, TheProposedSalesAccountFollowsTheTypeUntilOneIsChosen)
{
    TfrmEditArticles card;
    card.SetAccountIds(NewItemTexts(Db(), QStringLiteral("Item")));
    card.Show();
    ASSERT_EQ(Id(card.edtType), 2);
    ASSERT_EQ(Id(card.edtSalesAccount), accounts[0]);
    Fill(card, QStringLiteral("B8"));
    const auto typeByKey = [&card](Qt::Key key) {
        card.edtType->setFocus();
        QTest::keyClick(card.edtType, key);
    };
    typeByKey(Qt::Key_Up); // Service to Inventory Item
    ASSERT_EQ(Id(card.edtType), 1);
    EXPECT_FALSE(card.Row().SalesAccount.has_value());
    EXPECT_EQ(Id(card.edtCostAccount), accounts[2]); // the inventory account
    messages.clear();
    card.btnOKClick();
    EXPECT_FALSE(card.Saved);
    EXPECT_EQ(messages, QStringList{QLatin1String(ItemCardRefusal::SalesAccount)});
    typeByKey(Qt::Key_Down); // back to Service
    EXPECT_EQ(Id(card.edtSalesAccount), accounts[0]);
    // A sales account chosen by the user stays whatever the type.
    card.edtSalesAccount->setFocus();
    QTest::keyClick(card.edtSalesAccount, Qt::Key_Down);
    if (Id(card.edtSalesAccount) == accounts[0])
        QTest::keyClick(card.edtSalesAccount, Qt::Key_Up);
    const int chosen = Id(card.edtSalesAccount);
    ASSERT_NE(chosen, accounts[0]);
    typeByKey(Qt::Key_Up);
    ASSERT_EQ(Id(card.edtType), 1);
    EXPECT_EQ(Id(card.edtSalesAccount), chosen);
    messages.clear();
    card.btnOKClick();
    EXPECT_TRUE(card.Saved) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(card.Values.value(ItemCardText::ProfitAccountId), QString::number(chosen));
}

TEST_P(ArticleWindowsTest, PolandsDeclarationOpensTheAccountCardAndTheNextSavePasses)
{
    localization->Country = QStringLiteral("PL");
    const TAccountCardRunner saved = AccountCardRunner();
    int shown = 0;
    AccountCardRunner() = [&](TAccountCardRequest& request) {
        ++shown;
        EXPECT_EQ(request.Values.Id, accounts[1]);
        request.Values.DeclaredBy = 1;
        request.Write(request.Values);
        return true;
    };
    TfrmEditArticles card;
    card.SetAccountIds(NewItemTexts(Db(), QStringLiteral("Item")));
    card.Show();
    Fill(card, QStringLiteral("PL1"));
    card.btnOKClick();
    EXPECT_FALSE(card.Saved);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT DECLAREDBY FROM ACCOUNTS WHERE ID = ?"), {accounts[1]}), 1);
    card.btnOKClick();
    EXPECT_TRUE(card.Saved);
    EXPECT_EQ(shown, 1);
    AccountCardRunner() = saved;
}

// The look-ups: posting accounts only, never the reserved account or the period's profit account;
// an id 0 shows blank yet stays 0 (a VAT of "0" is refused, an empty VAT is saved as 1), with one
// blank entry in the VAT list; Enter walks
// on and shows the other page for its fields.
TEST_P(ArticleWindowsTest, TheLookUpsAndEnterWalkingTheCard)
{
    Db().Execute(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('P', 'P', 3, 1)"));
    const int parent = int(Db().LastInsertId());
    const int profitWas = Data->CurrentProfitAccountId;
    Data->CurrentProfitAccountId = accounts[3];
    TfrmEditArticles card;
    Data->CurrentProfitAccountId = profitWas;
    for (QComboBox* box : {card.edtSalesAccount, card.edtCostAccount, card.edtCostOfSalesAccount}) {
        EXPECT_GE(box->findData(accounts[0]), 0) << box->objectName().toStdString();
        for (int hidden : {1, parent, accounts[3]})
            EXPECT_LT(box->findData(hidden), 0) << box->objectName().toStdString() << " " << hidden;
    }
    EXPECT_GE(card.edtVat->findData(vat), 0);

    const struct {
        const char* Vat;
        bool Saved;
        const char* Stored;
    } cases[] = {{"0", false, ""}, {"", true, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Vat);
        TfrmEditArticles shown;
        QStringList texts = NewItemTexts(Db(), QStringLiteral("Item"));
        texts[ItemCardText::TaxId] = QLatin1String(c.Vat);
        shown.SetAccountIds(texts);
        shown.Show();
        EXPECT_TRUE(shown.edtVat->currentText().isEmpty());
        EXPECT_EQ(shown.edtVat->currentData().isNull(), !*c.Vat);
        // One blank entry in the list, whatever the card was opened with.
        int blanks = 0;
        for (int i = 0; i < shown.edtVat->count(); ++i)
            blanks += shown.edtVat->itemText(i).trimmed().isEmpty() ? 1 : 0;
        EXPECT_EQ(blanks, 1);
        shown.edtCode->setText(QStringLiteral("V") + QLatin1String(c.Vat));
        shown.edtName->setText(QStringLiteral("Bolt"));
        shown.edtUnit->setText(QStringLiteral("pcs"));
        messages.clear();
        shown.btnOKClick();
        EXPECT_EQ(shown.Saved, c.Saved) << messages.join(u'|').toStdString();
        if (c.Saved)
            EXPECT_EQ(shown.Values[ItemCardText::TaxId], QLatin1String(c.Stored));
        else
            EXPECT_EQ(messages, QStringList{QStringLiteral("Please select VAT")});
    }

    // A service: VAT goes on to the discount rate of the other page; an inventory item to its method.
    card.SetAccountIds(NewItemTexts(Db(), QStringLiteral("Item")));
    card.Show();
    EXPECT_EQ(card.NextField(card.edtVat), card.edtRate);
    Pick(card.edtType, 1);
    EXPECT_EQ(card.NextField(card.edtVat), card.edtMethod);
    card.pcMain->setCurrentIndex(0);
    card.MoveOnFrom(card.edtVat);
    EXPECT_EQ(card.pcMain->currentIndex(), 1);
    EXPECT_EQ(card.NextField(card.edtGroup), card.btnOK);
}

// Every column the item list shows has its heading.
TEST_P(ArticleWindowsTest, EveryShownColumnOfTheListHasAHeading)
{
    TfrmArticles list;
    list.Show();
    auto* view = list.Grid->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!view->isColumnHidden(c)) {
            EXPECT_FALSE(model->headerData(c, Qt::Horizontal).toString().trimmed().isEmpty()) << c;
        }
    }
}

TEST_P(ArticleWindowsTest, TheListAddsEditsAndDeletesItemsWithTheirFlags)
{
    TfrmArticles list;
    list.Show();
    EXPECT_FALSE(list.btnEdit->isEnabled() && list.tblArticles->RecordCount() == 0);
    // New: an inventory item on account A; a write that fails shows why and keeps the card.
    Answer<TfrmEditArticles>([&](TfrmEditArticles& card) {
        Fill(card, QStringLiteral("BOLT"));
        Pick(card.edtType, 1);
        Pick(card.edtSalesAccount, accounts[0]);
        TDatabase::FailNthWriteForTests(1); // the item's write after the card closed
        card.btnOKClick();
    });
    Answer<TfrmEditArticles>([&](TfrmEditArticles& card) {
        EXPECT_EQ(card.edtCode->text(), QStringLiteral("BOLT"));
        // The sales account the user chose stays when the card comes back.
        EXPECT_EQ(Id(card.edtSalesAccount), accounts[0]);
        TDatabase::FailNthWriteForTests(0);
        card.btnOKClick();
    });
    const int before = Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES"));
    list.btnNewClick();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), before + 1);
    EXPECT_FALSE(messages.isEmpty());
    const int id = Scalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE CODE = 'BOLT'"));
    EXPECT_EQ(list.FocusedItemId(), id);
    EXPECT_EQ(Flag(accounts[2]), 1);

    // Edit: the type and method locked, the inventory account from A to B.
    Answer<TfrmEditArticles>([&](TfrmEditArticles& card) {
        EXPECT_FALSE(card.edtType->isEnabled());
        EXPECT_FALSE(card.edtMethod->isEnabled());
        Pick(card.edtCostAccount, accounts[3]);
        card.btnOKClick();
    });
    list.btnEditClick();
    EXPECT_EQ(Flag(accounts[2]), 0);
    EXPECT_EQ(Flag(accounts[3]), 1);
    // Cancel changes nothing.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    list.btnNewClick();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), before + 1);

    // Delete: asked, then the row and its flag go.
    ASSERT_TRUE(list.tblArticles->Locate(QStringLiteral("ID"), id));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    list.btnDelClick();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID = ?"), {id}), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    list.btnDelClick();
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES WHERE ID = ?"), {id}), 0);
    EXPECT_EQ(Flag(accounts[3]), 0);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // The reserved row is never deleted.
    if (list.tblArticles->Locate(QStringLiteral("ID"), 1)) {
        messages.clear();
        list.btnDelClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(ItemReservedText)});
    }
}

TEST_P(ArticleWindowsTest, AUserWithoutTheRightIsRefusedInEachHandler)
{
    Db().Execute(
        QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, ITEMSANDSERVICES) VALUES ('Mari', 0, '-')"));
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    TfrmArticles list;
    list.Show();
    list.tblArticles->First();
    const int before = Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES"));
    for (const auto& handler :
         {&TfrmArticles::btnNewClick, &TfrmArticles::btnEditClick, &TfrmArticles::btnDelClick}) {
        messages.clear();
        (list.*handler)();
        EXPECT_EQ(messages.size(), 1);
    }
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), before);
}

INSTANTIATE_TEST_SUITE_P(Engines, ArticleWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The list's mode and the quick-add through the main window.
class ArticleMainWindowTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        for (const char* code : {"QS", "QC"}) {
            db.Execute(
                QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES (?, ?, 3, 0)"),
                {QLatin1String(code), QLatin1String(code)});
            accounts << int(db.LastInsertId());
        }
        db.ExecuteScript(
            QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, ACTIVEIN, METHODID) VALUES "
                           "('S', 'Sold', 'pcs', 2, 0, -1), ('B', 'Bought', 'pcs', 2, 1, -1), ('E', "
                           "'Either', 'pcs', 2, 2, -1), "
                           "('I', 'Stock', 'pcs', 1, 3, 2);"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    }
    // The test's items the list shows.
    QString Shown(TfrmArticles& list)
    {
        list.ApplyModeFilter();
        QStringList codes;
        for (list.tblArticles->First(); !list.tblArticles->Eof(); list.tblArticles->Next()) {
            const QString code = list.tblArticles->FieldByName(QStringLiteral("CODE"))->AsString().trimmed();
            if (QStringList{"S", "B", "E", "I"}.contains(code))
                codes << code;
        }
        return codes.join(QLatin1Char(' '));
    }
    QList<int> accounts; // a sales and a cost account
};

TEST_F(ArticleMainWindowTest, TheThreeModesFilterTheListAndTheMenuKeepsTheLast)
{
    TfrmArticles list;
    list.Show();
    Main->ItemsViewMode = 100;
    EXPECT_EQ(Shown(list), QStringLiteral("B E I S"));
    Main->ItemsViewMode = 1; // purchases
    EXPECT_EQ(Shown(list), QStringLiteral("B E"));
    Main->ItemsViewMode = 2; // inventory, inactive items too
    EXPECT_EQ(Shown(list), QStringLiteral("I"));
    Main->ItemsViewMode = 0; // sales
    EXPECT_EQ(Shown(list), QStringLiteral("E S"));
    Main->ItemsViewMode = 100; // the menu keeps the last filter
    EXPECT_EQ(Shown(list), QStringLiteral("E S"));
}

TEST_F(ArticleMainWindowTest, TheListShowsChoicesAsTextsTheStockValueAndMarksStockItems)
{
    TDatabase& db = Company->Db();
    db.Execute(QStringLiteral("UPDATE ARTICLES SET STOCKTOTAL = 1234.5, ALERATE = NULL WHERE CODE = 'I'"));
    db.Execute(QStringLiteral("UPDATE ARTICLES SET STOCKTOTAL = 0.25, METHODID = 1 WHERE CODE = 'B'"));
    TfrmArticles list;
    list.Show();
    Main->ItemsViewMode = 100;
    list.ApplyModeFilter();
    TDBGrid& grid = *list.Grid;
    const auto shown = [&](const char* code, const char* column) {
        for (int row = 0; row < list.tblArticles->RecordCount(); ++row)
            if (grid.RowValue(row, QStringLiteral("CODE")).toString().trimmed() == QLatin1String(code))
                return grid.DisplayText(row, grid.ColumnByName(QLatin1String(column)));
        return QStringLiteral("(no row)");
    };
    const struct {
        const char *Code, *Column, *Text;
    } cases[] = {{"I", "colType", "Inventory Item"},
                 {"S", "colType", "Service"},
                 {"S", "colActiveIn", "Invoices"},
                 {"B", "colActiveIn", "Bills"},
                 {"E", "colActiveIn", "Invoices + Bills"},
                 {"I", "colActiveIn", "Inactive"},
                 {"I", "colMethod", "Average"},
                 {"B", "colMethod", "FIFO"},
                 {"S", "colMethod", ""}, // -1: no method
                 {"I", "colRate", "0.00%"}};
    for (const auto& c : cases)
        EXPECT_EQ(shown(c.Code, c.Column), QLatin1String(c.Text)) << c.Code << " " << c.Column;
    // The footer: the count of codes, then the value of the stock over every row shown.
    ASSERT_EQ(grid.SummaryCount(), 2);
    const double value = db.ExecuteScalar(QStringLiteral("SELECT SUM(STOCKTOTAL) FROM ARTICLES")).toDouble();
    EXPECT_EQ(grid.SummaryText(1), FormatFloat(QStringLiteral(",0.00"), value));
    EXPECT_EQ(grid.SummaryText(1), FormatFloat(QStringLiteral(",0.00"), 1234.75));
    // A stock item's cells are marked, but not on the selected row; a service's never.
    ASSERT_TRUE(grid.OnCellStyle);
    const QColor plain(Qt::white), tip = QApplication::palette().color(QPalette::ToolTipBase);
    for (int row = 0; row < list.tblArticles->RecordCount(); ++row) {
        QColor background = plain, text;
        QFont font;
        grid.OnCellStyle(&grid, row, grid.ColumnByName(QStringLiteral("colName")), background, text, font);
        const bool stock = grid.RowValue(row, QStringLiteral("TYPEID")).toInt() == 1;
        EXPECT_EQ(background, stock && row != grid.FocusedRow() ? tip : plain) << row;
    }
}

TEST_F(ArticleMainWindowTest, TheQuickAddOpensTheCardAndCancelAddsNothing)
{
    ASSERT_TRUE(bool(Main->QuickAddHooks.OpenItemCard));
    TDatabase& db = Company->Db();
    TQuickAddItemCard request;
    request.Texts = QuickAddItemTexts(db, true, QStringLiteral("Item"));
    request.Context = 2;
    request.InventoryItem = true;
    request.TypeChangeable = false;
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    EXPECT_EQ(Main->QuickAddHooks.OpenItemCard(request), std::nullopt);
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditArticles&>(form);
        EXPECT_EQ(card.edtType->currentData().toInt(), 1);
        EXPECT_FALSE(card.edtType->isEnabled());
        card.edtCode->setText(QStringLiteral("QA"));
        card.edtName->setText(QStringLiteral("Quick"));
        card.edtUnit->setText(QStringLiteral("pcs"));
        card.edtVat->setCurrentIndex(1);
        for (QComboBox* box : {card.edtSalesAccount, card.edtCostAccount, card.edtCostOfSalesAccount})
            box->setCurrentIndex(box->findData(box == card.edtSalesAccount ? accounts[0] : accounts[1]));
        card.btnOKClick();
        return mrNone;
    }));
    const std::optional<QStringList> texts = Main->QuickAddHooks.OpenItemCard(request);
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ((*texts)[ItemCardText::Code], QStringLiteral("QA"));
    const int id = SaveQuickAddedItem(db, *texts);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT TYPEID FROM ARTICLES WHERE ID = ?"), {id}).toInt(), 1);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// The strip below an item look-up: the card opens; Cancel adds nothing, Save stores the item and
// hands it to the document.
TEST_F(ArticleMainWindowTest, TheItemStripOpensTheCardAndHandsTheItemOver)
{
    TDatabase& db = Company->Db();
    const auto items = [&db] {
        return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")).toInt();
    };
    const int before = items();
    const TQuickAddHooks hooksWere = Main->QuickAddHooks;
    QStringList put;
    Main->QuickAddHooks.DocumentCanSave = [](int) { return true; };
    Main->QuickAddHooks.PutItem = [&put](int tag, int id) {
        put << QStringLiteral("%1 %2").arg(tag).arg(id);
    };
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    Main->Panel1Click(3);
    EXPECT_EQ(items(), before);
    EXPECT_TRUE(put.isEmpty());

    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditArticles&>(form);
        // From an invoice's look-up: active in invoices.
        EXPECT_EQ(card.edtActiveIn->currentData().toInt(), 0);
        card.edtCode->setText(QStringLiteral("QS1"));
        card.edtName->setText(QStringLiteral("Strip"));
        card.edtUnit->setText(QStringLiteral("pcs"));
        card.edtVat->setCurrentIndex(1);
        card.edtSalesAccount->setCurrentIndex(card.edtSalesAccount->findData(accounts[0]));
        card.edtCostAccount->setCurrentIndex(card.edtCostAccount->findData(accounts[1]));
        card.btnOKClick();
        return mrNone;
    }));
    Main->Panel1Click(3);
    const int id = db.ExecuteScalar(QStringLiteral("SELECT ID FROM ARTICLES WHERE CODE = 'QS1'")).toInt();
    EXPECT_GT(id, 0);
    EXPECT_EQ(items(), before + 1);
    EXPECT_EQ(put, QStringList{QStringLiteral("3 %1").arg(id)});
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    Main->QuickAddHooks = hooksWere;
}

} // namespace article_windows_test
