// The contract list, card and invoice generator on both engines through their handlers: a card
// filled and saved (and refused, and failing to write), the list's reference numbers and delete, the
// right to edit invoices, and a generation with one contract unticked; the card's project split, its
// customer links, stored comments, pick-list filters and kept grid layout; its Enter order, grid keys,
// footer sums and item list.

#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "documents/sales/fCustomer.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "mailing/fContracts.h"
#include "mailing/fEditContract.h"
#include "mailing/fInvoiceGenerator.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uProgress.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tEnglishInterface.h"
#include "tests/support/tRows.h"

#include <QCheckBox>
#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace {

class ContractWindowsTest : public EngineWindowTest {
protected:
    // The item cell's open editor (null when none is open).
    static TDBLookupBox* ItemEditor(TfrmEditContract& card)
    {
        for (TDBLookupBox* box : card.grdLines->viewport()->findChildren<TDBLookupBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }
    // The item cell of a line opened for editing; its editor (null when none opened).
    static TDBLookupBox* EditItemCell(TfrmEditContract& card, int row)
    {
        card.grdLines->setCurrentCell(row, TfrmEditContract::colItem);
        card.grdLines->editItem(card.grdLines->item(row, TfrmEditContract::colItem));
        QCoreApplication::processEvents();
        return ItemEditor(card);
    }
    // Where a user's next key goes: the item cell's open list, its editor, or the grid.
    static QWidget* KeyTarget(TfrmEditContract& card)
    {
        if (TDBLookupBox* box = ItemEditor(card))
            return box->DroppedDown() ? static_cast<QWidget*>(box->ListGrid()->View()) : box->EditWidget();
        return card.grdLines;
    }
    // Keys as a user types them into the focused cell: one at a time, with a pause after each in which
    // the window's timers and queued work run.
    static void TypeWithPauses(TfrmEditContract& card, const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(KeyTarget(card), c.toLatin1());
            QTest::qWait(30);
        }
    }
    static void Press(TfrmEditContract& card, Qt::Key key)
    {
        QTest::keyClick(KeyTarget(card), key);
        QTest::qWait(30);
    }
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
        // The interface in English: the recurrence's Estonian originals read in the English table.
        english = std::make_unique<TEnglishInterface>(*session.Data());
        list = std::make_unique<TfrmContracts>();
    }
    void TearDown() override
    {
        list.reset();
        english.reset();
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
    int Insert(const QString& sql)
    {
        Db().Execute(sql);
        return int(Db().LastInsertId());
    }
    // A stored contract of one rent line, next invoiced on 2014-03-31; its id.
    int StoreRentContract(double price, int account)
    {
        TContract c;
        c.PartnerId = customer;
        c.NextIssueDate = EncodeDate(2014, 3, 31);
        c.CurrencyId =
            Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        TContractLine l;
        l.ArticleId = item;
        l.Description = QStringLiteral("Rent");
        l.AccountId = account;
        l.Price = price;
        c.Lines = {l};
        EXPECT_TRUE(SaveContract(Db(), c, {}).Saved);
        return c.Id;
    }
    int ListRows() { return list->queContracts->RecordCount(); }
    QString ListCell(int row, const char* column)
    {
        return list->Grid->DisplayText(row, list->Grid->ColumnByName(QLatin1String(column)));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TEnglishInterface> english;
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
    ASSERT_EQ(ListRows(), 1);
    EXPECT_EQ(ListCell(0, "colReferenceNo"), QStringLiteral("1232"));
    EXPECT_EQ(ListCell(0, "colPartnerName"), QStringLiteral("Mets OU"));
    EXPECT_EQ(ListCell(0, "colRecurrence"), QStringLiteral("Month"));
    EXPECT_EQ(list->Grid->SummaryText(0), QStringLiteral("1"));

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
    StoreRentContract(10, sales);
    list->ReadRows();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    list->btnDelClick();
    EXPECT_EQ(ListRows(), 1);

    Db().Execute(QStringLiteral("update USERS set INVOICESE = '-' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    list->btnDelClick();
    list->btnEditOrNewClick(false);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("You don't have the permission to edit documents"),
                                     QStringLiteral("You don't have the permission to edit documents")}));
    EXPECT_EQ(ListRows(), 1);

    Db().Execute(QStringLiteral("update USERS set INVOICESE = 'X' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    list->btnDelClick();
    EXPECT_EQ(ListRows(), 0);
    EXPECT_FALSE(list->btnEdit->isEnabled());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from CONTRACTDETAILS")).toInt(), 0);

    list->edtUpTo->setText(QStringLiteral("no date"));
    messages.clear();
    list->btnGeneratePreviewClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select the date")});
}

TEST_P(ContractWindowsTest, TheGeneratorInvoicesTheTickedContractsOnce)
{
    for (const double price : {10.0, 20.0})
        StoreRentContract(price, sales);
    TfrmInvoiceGenerator generator(nullptr, EncodeDate(2014, 3, 31));
    generator.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(generator.tblPreview->RecordCount(), 2);
    EXPECT_EQ(generator.lblCount->text(), QStringLiteral("2"));
    // A click on the second row's check box, drawn inside its cell, unticks that row; a second click
    // ticks it again and a third unticks it for the run.
    QTableView* view = generator.grdPreview->View();
    const QModelIndex cell = generator.grdPreview->Model()->index(1, 0);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(cell);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    ASSERT_TRUE(option.rect.contains(box)) << "the check box is drawn outside its cell";
    const auto click = [&] {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        QCoreApplication::processEvents();
    };
    click();
    EXPECT_FALSE(generator.Rows[1].WillInvoice);
    EXPECT_TRUE(generator.Rows[0].WillInvoice);
    EXPECT_EQ(generator.lblCount->text(), QStringLiteral("1"));
    click();
    EXPECT_TRUE(generator.Rows[1].WillInvoice);
    click();
    EXPECT_EQ(generator.grdPreview->Model()->data(cell, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(generator.lblCount->text(), QStringLiteral("1"));
    EXPECT_EQ(generator.lblTotal->text(), FormatFloat(QStringLiteral(",0.00;-,0.00"), 10));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel: nothing made
    generator.btnApproveClick();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INVOICES")).toInt(), 0);
    // The run shows its progress window over the disabled generator, a step per previewed contract.
    QStringList seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto* progress = generator.findChild<TProgressForm*>(QStringLiteral("frmProgress")))
            if (progress->isVisible())
                seen << QStringLiteral("[%5] %1 %2/%3 %4")
                            .arg(progress->Text())
                            .arg(progress->Position())
                            .arg(progress->Max())
                            .arg(generator.isEnabled() ? QStringLiteral("enabled")
                                                       : QStringLiteral("disabled"))
                            .arg(progress->ProgressLabel->text());
    });
    look.start(0);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    generator.btnApproveClick();
    look.stop();
    ASSERT_FALSE(seen.isEmpty());
    seen.removeDuplicates();
    EXPECT_EQ(seen, QStringList{QStringLiteral("[] Generating invoices, please wait... 0/2 disabled")});
    EXPECT_EQ(generator.findChild<TProgressForm*>(QStringLiteral("frmProgress")), nullptr);
    EXPECT_EQ(messages, QStringList{QStringLiteral("1 invoices generated")});
    EXPECT_EQ(Scalar(QStringLiteral("select BILLNR, TOTALSUM from INVOICES")), QStringLiteral("100|10"));
}

TEST_P(ContractWindowsTest, TheLineSplitIsKeptAsSharesAndExcludesTheContractProject)
{
    const int p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'One')"));
    const int p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Two')"));
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    Fill(card, customer, DateToStr(EncodeDate(2014, 3, 31)));
    ASSERT_FALSE(card.grdLines->isColumnHidden(TfrmEditContract::colSplit));
    // 60 % and 40 % of the line's 500.
    TModalHub::QueueAnswer(TModalAnswer::Do([p1, p2](TForm& form) {
        auto& dialog = static_cast<TfrmProjects&>(form);
        for (const auto& [project, percent] : {std::pair{p1, "60"}, std::pair{p2, "40"}}) {
            EXPECT_TRUE(dialog.tblWork->Locate(QStringLiteral("GROUPID"), project));
            dialog.CellEntered(QLatin1String(percent));
        }
        dialog.btnOKClick();
        return int(mrNone);
    }));
    card.SplitClick(0);
    ASSERT_EQ(card.Contract.Lines.size(), 1u);
    EXPECT_EQ(card.Contract.Lines[0].ProjectSum, 500);
    EXPECT_FALSE(card.cmbProject->isEnabled());
    EXPECT_EQ(card.lblSumProjectSum->text(), FormatFloat(QStringLiteral(",0.00;-,0.00"), 500));
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colSplit)->background().color(),
              QColor(208, 248, 199));
    ASSERT_TRUE(card.btnSaveClick());
    const int id = Db().ExecuteScalar(QStringLiteral("select ID from CONTRACTS")).toInt();
    EXPECT_EQ(Scalar(QStringLiteral("select GROUPID, PERCENT, SUMMA, MODULEID, TYPEID, DOCUMENTID from "
                                    "CONTRACTPROJECTS order by GROUPID")),
              QStringLiteral("%1|60|300|10|0|%3;%2|40|200|10|0|%3").arg(p1).arg(p2).arg(id));

    // Opened again, the dialog starts from the stored shares, not from what an earlier edit left in
    // memory; a cancelled dialog changes nothing.
    ASSERT_TRUE(card.EditContract(id));
    EXPECT_FALSE(card.cmbProject->isEnabled());
    double shown = 0;
    TModalHub::QueueAnswer(TModalAnswer::Do([&shown](TForm& form) {
        shown = static_cast<TfrmProjects&>(form).AmountTotal();
        return int(mrCancel);
    }));
    card.SplitClick(0);
    EXPECT_EQ(shown, 500);
    EXPECT_EQ(card.Contract.Lines[0].Shares.size(), 2u);

    // Without splits a contract project may be chosen; then the "P" button is gone.
    card.NewContract();
    Fill(card, customer, DateToStr(EncodeDate(2014, 3, 31)));
    EXPECT_TRUE(card.cmbProject->isEnabled());
    card.cmbProject->setCurrentIndex(card.cmbProject->findData(p1));
    card.Gather();
    card.CheckProjectChoice();
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colSplit)->text(), QString());
    const auto shownBefore = TModalHub::Shown().size();
    card.SplitClick(0);
    EXPECT_EQ(TModalHub::Shown().size(), shownBefore);
    EXPECT_EQ(card.Contract.Lines[0].ProjectSum, 0);
}

TEST_P(ContractWindowsTest, TheCustomerLinksOpenTheCustomerCard)
{
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.SetCustomer(customer);
    EXPECT_TRUE(card.lblCustomerName->text().contains(QLatin1String("Mets OU")));
    // The card on the customer; its reference base as stored afterwards fills the box.
    TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& form) {
        EXPECT_EQ(static_cast<TfrmCustomer&>(form).edtCode->text(), QStringLiteral("C1"));
        Db().Execute(QStringLiteral("update CONTACTS set REFERENCENR = '456' where AutoInc = ?"), {customer});
        return int(mrCancel);
    }));
    card.lblCustomerNameClick();
    EXPECT_EQ(card.edtReference->text(), TData::AddReferenceCheckDigit(QStringLiteral("456")));

    // A new customer needs the right to change customers; saved, it becomes the contract's.
    Db().Execute(QStringLiteral("update USERS set CUSTOMERS = '-' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    card.AddCustomerLinkClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Your user account has no rights to add new customers")});
    Db().Execute(QStringLiteral("update USERS set CUSTOMERS = 'X' where USERNAME = 'Mari'"));
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    SetUserSetting(Db(), QStringLiteral("default-accounts-7"), QString::number(receivable));
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& c = static_cast<TfrmCustomer&>(form);
        c.edtCode->setText(QStringLiteral("C2"));
        c.edtName->setText(QStringLiteral("Uus OU"));
        c.edtReference->setText(QStringLiteral("77"));
        if (c.lstCountry->currentIndex() <= 0)
            c.lstCountry->setCurrentIndex(1);
        c.btnOKClick();
        return c.Saved ? int(mrOk) : int(mrCancel);
    }));
    card.AddCustomerLinkClick();
    const int added =
        Db().ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where CUSTOMERNO = 'C2'")).toInt();
    ASSERT_NE(added, 0);
    EXPECT_EQ(card.Contract.PartnerId, added);
    EXPECT_EQ(card.cmbCustomer->currentData().toInt(), added);
    EXPECT_EQ(card.edtReference->text(), TData::AddReferenceCheckDigit(QStringLiteral("77")));
}

TEST_P(ContractWindowsTest, StoredCommentsFillTheMemosAndAFilledOneIsReplacedOnlyWhenAsked)
{
    const int note = Insert(QStringLiteral("insert into COMMENTS (CODE, COMMENT) values ('N', 'Thank you')"));
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.memComment1->setPlainText(QStringLiteral("typed"));
    card.CommentPicked(1, note); // a new contract: replaced without asking
    EXPECT_EQ(card.memComment1->toPlainText(), QStringLiteral("Thank you"));
    Fill(card, customer, DateToStr(EncodeDate(2014, 3, 31)));
    ASSERT_TRUE(card.btnSaveClick());
    const int id = Db().ExecuteScalar(QStringLiteral("select ID from CONTRACTS")).toInt();
    EXPECT_EQ(Scalar(QStringLiteral("select Comment1Id from CONTRACTS")), QString::number(note));

    ASSERT_TRUE(card.EditContract(id));
    card.memComment2->setPlainText(QStringLiteral("kept"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // No
    card.CommentPicked(2, note);
    EXPECT_EQ(card.memComment2->toPlainText(), QStringLiteral("kept"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    card.CommentPicked(2, note);
    EXPECT_EQ(card.memComment2->toPlainText(), QStringLiteral("Thank you"));
}

TEST_P(ContractWindowsTest, TheLinesOfferOnlyItemsAndAccountsOfTheirPickLists)
{
    const struct {
        const char* Code;
        const char* Columns;
        bool Offered;
    } items[] = {{"BOTH", "ACTIVEIN, TYPEID) values ('BOTH', 'Both', 2, 2", true},
                 {"INV", "ACTIVEIN, TYPEID) values ('INV', 'Invoices', 0, 3", true},
                 {"BILLS", "ACTIVEIN, TYPEID) values ('BILLS', 'Bills only', 1, 2", false},
                 {"OFF", "ACTIVEIN, TYPEID) values ('OFF', 'Inactive', 3, 2", false},
                 {"STOCK", "ACTIVEIN, TYPEID) values ('STOCK', 'Stock', 0, 1", false}};
    TfrmEditContract& card = *list->Card;
    for (const auto& c : items) {
        SCOPED_TRACE(c.Code);
        Db().Execute(QStringLiteral("insert into ARTICLES (CODE, NAME, %1)").arg(QLatin1String(c.Columns)));
        card.NewContract();
        card.grdLines->item(0, TfrmEditContract::colItem)->setText(QLatin1String(c.Code));
        card.Gather();
        EXPECT_EQ(card.Contract.Lines[0].ArticleId != 0, c.Offered);
    }
    const int parent = Insert(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                             "values ('P3', 'Parent', 0, 1, 0)"));
    const int stock = Insert(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED, "
                                            "ISWHAT) values ('I1', 'Stock', 0, 0, 0, 1)"));
    const struct {
        const char* Code;
        int Id;
    } accounts[] = {{"S3000", sales}, {"P3", 0}, {"I1", 0}};
    for (const auto& a : accounts) {
        SCOPED_TRACE(a.Code);
        card.NewContract();
        card.grdLines->item(0, TfrmEditContract::colAccount)->setText(QLatin1String(a.Code));
        card.Gather();
        EXPECT_EQ(card.Contract.Lines[0].AccountId, a.Id);
    }
    // A stored line keeps what it holds, though the list no longer offers it.
    ASSERT_TRUE(card.EditContract(StoreRentContract(10, stock)));
    card.Gather();
    EXPECT_EQ(card.Contract.Lines[0].AccountId, stock);
    EXPECT_NE(parent, 0);
}

TEST_P(ContractWindowsTest, TheCardKeepsItsGridLayoutAndTheKeysSaveByTheMode)
{
    {
        TfrmEditContract card;
        card.grdLines->setColumnWidth(TfrmEditContract::colDescription, 321);
        card.grdLines->setColumnHidden(TfrmEditContract::colDiscount, true);
        card.Show();
        card.Close();
    }
    TfrmEditContract again;
    EXPECT_EQ(again.grdLines->columnWidth(TfrmEditContract::colDescription), 321);
    EXPECT_TRUE(again.grdLines->isColumnHidden(TfrmEditContract::colDiscount));
    EXPECT_TRUE(again.PlacementFile().endsWith(QLatin1String("/forms2.ini")));

    // Ctrl+S and F10 save as "Save && Add New" on a new contract and as "Save" on a stored one; Esc
    // leaves the card as it is.
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    Fill(card, customer, DateToStr(EncodeDate(2014, 3, 31)));
    const auto key = [&card](const char* name) { card.findChild<QAction*>(QLatin1String(name))->trigger(); };
    key("actEscape");
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colQuantity)->text(), QStringLiteral("2"));
    key("actSave");
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CONTRACTS")), QStringLiteral("1"));
    EXPECT_TRUE(card.NewMode); // the next one begun
    ASSERT_TRUE(card.EditContract(Db().ExecuteScalar(QStringLiteral("select ID from CONTRACTS")).toInt()));
    card.grdLines->item(0, TfrmEditContract::colQuantity)->setText(QStringLiteral("3"));
    key("actSaveF10");
    EXPECT_EQ(Scalar(QStringLiteral("select count(*), max(TotalSum) from CONTRACTS")),
              QStringLiteral("1|900"));
    EXPECT_FALSE(card.NewMode);
}

TEST_P(ContractWindowsTest, EnterWalksTheScheduleFieldsThatCanTakeFocus)
{
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    // No departments, no projects: both fields hidden and skipped.
    const std::pair<QWidget*, QWidget*> order[] = {{card.edtStartDate, card.edtEndDate},
                                                   {card.edtEndDate, card.edtContractNr},
                                                   {card.edtContractNr, card.edtNextIssueDate},
                                                   {card.edtNextIssueDate, card.cmbRecurrence},
                                                   {card.cmbRecurrence, card.cmbTurnAround},
                                                   {card.cmbTurnAround, card.edtPaymentDay},
                                                   {card.edtPaymentDay, card.cmbECondition},
                                                   {card.cmbECondition, card.grdLines},
                                                   {card.edtReference, nullptr}};
    for (const auto& [from, to] : order)
        EXPECT_EQ(card.NextField(from), to) << from->metaObject()->className();

    Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D7', 'Tallinn')"));
    Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'One')"));
    card.NewContract();
    EXPECT_EQ(card.NextField(card.cmbECondition), card.cmbDivision);
    EXPECT_EQ(card.NextField(card.cmbDivision), card.cmbProject);
    EXPECT_EQ(card.NextField(card.cmbProject), card.grdLines);
    // A line split disables "Project:", which Enter then passes.
    card.cmbProject->setEnabled(false);
    EXPECT_EQ(card.NextField(card.cmbDivision), card.grdLines);

    // Enter in the customer lookup with no customer opens its list; the key goes no further.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    card.Show();
    EXPECT_TRUE(QCoreApplication::sendEvent(card.cmbCustomer, &enter));
    EXPECT_TRUE(card.cmbCustomer->view()->isVisible());
    card.cmbCustomer->hidePopup();
    // Any other key but Tab opens the customer's list; in the department any key but Enter.
    const auto opens = [](QComboBox* box, Qt::Key key, const QString& text = {}) {
        box->hidePopup();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(box, &press);
        const bool open = box->view()->isVisible();
        box->hidePopup();
        return open;
    };
    EXPECT_TRUE(opens(card.cmbCustomer, Qt::Key_A, QStringLiteral("a")));
    EXPECT_TRUE(opens(card.cmbCustomer, Qt::Key_Down));
    EXPECT_FALSE(opens(card.cmbCustomer, Qt::Key_Tab));
    EXPECT_TRUE(opens(card.cmbDivision, Qt::Key_T, QStringLiteral("t")));
    EXPECT_FALSE(opens(card.cmbDivision, Qt::Key_Return));

    // A grid whose lines are all deleted gets a new one when it is entered.
    while (card.grdLines->rowCount() > 0) {
        card.grdLines->setCurrentCell(0, TfrmEditContract::colItem);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
        card.DeleteLine();
    }
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(card.grdLines, &in);
    EXPECT_EQ(card.grdLines->rowCount(), 1);
    card.Close();
}

TEST_P(ContractWindowsTest, TabOrEnterInAmountOrTheLastColumnGoesToTheNextLineOrANewOne)
{
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    Fill(card, customer, DateToStr(EncodeDate(2014, 3, 31)));
    const auto press = [&card](int row, int column, Qt::Key key) {
        card.grdLines->setCurrentCell(row, column);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(card.grdLines, &event);
        return std::tuple{card.grdLines->rowCount(), card.grdLines->currentRow(),
                          card.grdLines->currentColumn()};
    };
    // Without departments and projects "Account" is the last shown column.
    ASSERT_TRUE(card.grdLines->isColumnHidden(TfrmEditContract::colSplit));
    const struct {
        int Row, Column;
        Qt::Key Key;
        std::tuple<int, int, int> After; // rows, current row, current column
    } cases[] = {
        {0, TfrmEditContract::colAmount, Qt::Key_Tab, {2, 1, TfrmEditContract::colItem}},     // new line
        {0, TfrmEditContract::colAmount, Qt::Key_Return, {2, 1, TfrmEditContract::colItem}},  // next line
        {0, TfrmEditContract::colAccount, Qt::Key_Enter, {2, 1, TfrmEditContract::colItem}},  // next line
        {1, TfrmEditContract::colAccount, Qt::Key_Return, {3, 2, TfrmEditContract::colItem}}, // new line
        {0, TfrmEditContract::colPrice, Qt::Key_Return, {3, 0, TfrmEditContract::colPrice}},  // not these
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_EQ(press(c.Row, c.Column, c.Key), c.After);
    }
    // From the open editor of the last column: the account typed is kept and a new line made.
    card.grdLines->setCurrentCell(2, TfrmEditContract::colAccount);
    card.grdLines->editItem(card.grdLines->item(2, TfrmEditContract::colAccount));
    auto* editor = card.grdLines->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("S3000"));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &tab);
    EXPECT_EQ(card.grdLines->rowCount(), 4);
    EXPECT_EQ(card.grdLines->currentRow(), 3);
    EXPECT_EQ(card.grdLines->item(2, TfrmEditContract::colAccount)->text(), QStringLiteral("S3000"));
    // The first line kept what was typed; the new lines are empty ones of quantity 1.
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colQuantity)->text(), QStringLiteral("2"));
    EXPECT_EQ(card.grdLines->item(2, TfrmEditContract::colQuantity)->text(), QStringLiteral("1"));

    // The footer sums the shown lines: with VAT, without, and split.
    card.grdLines->item(1, TfrmEditContract::colItem)->setText(QStringLiteral("RENT"));
    card.RecalcTotals();
    const auto amount = [](double v) { return FormatFloat(QStringLiteral(",0.00;-,0.00"), v); };
    EXPECT_EQ(card.lblSumLTaxSum->text(), amount(900));
    EXPECT_EQ(card.lblSumLSum->text(), amount(750));
    EXPECT_EQ(card.lblSumProjectSum->text(), amount(0));
    // An empty line is dropped at save; the two rent lines are stored.
    ASSERT_TRUE(card.btnSaveAddNewClick());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*), sum(LSUM) from CONTRACTDETAILS")),
              QStringLiteral("2|750"));
}

TEST_P(ContractWindowsTest, EditingTheItemOfALineWithoutOneOpensTheItemList)
{
    Insert(QStringLiteral(
        "insert into ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) values ('STOCK', 'Stock', 0, 1)"));
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.Show();
    TDBLookupBox* items = EditItemCell(card, 0);
    ASSERT_NE(items, nullptr);
    ASSERT_TRUE(items->DroppedDown());
    TDBGrid* offered = items->ListGrid();
    QStringList codes;
    for (int row = 0; row < offered->DataSet()->RecordCount(); ++row)
        codes << offered->DisplayText(row, offered->ColumnByField(QStringLiteral("CODE"))).trimmed();
    EXPECT_TRUE(codes.contains(QStringLiteral("RENT")));
    EXPECT_FALSE(codes.contains(QStringLiteral("STOCK"))); // stock items are not offered
    // A click on the row takes the item.
    const int rent = int(codes.indexOf(QStringLiteral("RENT")));
    emit offered->View()->clicked(offered->Model()->index(rent, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colDescription)->text(),
              QStringLiteral("Office rent"));
    // A line that holds an item: its cell is edited without the list, showing the item.
    items = EditItemCell(card, 0);
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->DroppedDown());
    EXPECT_EQ(items->Text(), QStringLiteral("RENT"));
    card.Close();
}

// The item typed key by key into the focused cell, with a user's pauses between the keys: the keys go
// to the one shared look-up cell, which reads them once, so the code typed is the code taken; a code
// no offered item has is told and stays typed in the open list until Esc drops it.
TEST_P(ContractWindowsTest, AnItemTypedKeyByKeyWithPausesIsTakenOrTold)
{
    const int kons = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, ACTIVEIN, TYPEID, SALESPRICE, "
                                           "PROFITACCOUNTID) values ('KONS', 'Consulting', 2, 2, 80, 1)"));
    Insert(QStringLiteral(
        "insert into ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) values ('KOOR', 'Courier', 2, 2)"));
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.Show();
    card.activateWindow();
    const auto focusItemCell = [&card] {
        card.grdLines->setFocus();
        card.grdLines->setCurrentCell(0, TfrmEditContract::colItem);
        QCoreApplication::processEvents();
    };
    const struct {
        const char* Typed;
        bool Known;
    } cases[] = {{"KOONS", false},
                 {"KONS", true},
                 {"kons", true},
                 // The start of a code: Enter takes the item the list stands on.
                 {"KON", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        card.NewContract();
        focusItemCell();
        messages.clear();
        TypeWithPauses(card, QLatin1String(c.Typed));
        TDBLookupBox* box = ItemEditor(card);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->DroppedDown());
        EXPECT_EQ(box->Text(), QLatin1String(c.Typed)); // read once, as typed
        Press(card, Qt::Key_Return);
        card.Gather();
        if (c.Known) {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(card.Contract.Lines[0].ArticleId, kons);
            EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colDescription)->text(),
                      QStringLiteral("Consulting"));
            EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colItem)->text(), QStringLiteral("KONS"));
        } else {
            EXPECT_EQ(messages, QStringList{QStringLiteral("There is no entry with the code ") +
                                            QLatin1String(c.Typed)});
            box = ItemEditor(card);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->DroppedDown());
            EXPECT_EQ(box->Text(), QLatin1String(c.Typed));
            Press(card, Qt::Key_Escape);
            Press(card, Qt::Key_Escape);
            card.Gather();
            EXPECT_EQ(card.Contract.Lines[0].ArticleId, 0);
            EXPECT_TRUE(card.grdLines->item(0, TfrmEditContract::colItem)->text().isEmpty());
        }
    }
    // Tab takes the typed item and goes on to the line's description, where the user types on.
    card.NewContract();
    focusItemCell();
    TypeWithPauses(card, QStringLiteral("RENT"));
    Press(card, Qt::Key_Tab);
    EXPECT_EQ(card.grdLines->currentRow(), 0);
    EXPECT_EQ(card.grdLines->currentColumn(), int(TfrmEditContract::colDescription));
    QWidget* typed = QApplication::focusWidget();
    ASSERT_NE(typed, nullptr);
    // The item's name, put there by the pick, is selected: what is typed takes its place.
    QTest::keyClicks(typed, QStringLiteral("Rent of May"));
    QTest::keyClick(typed, Qt::Key_Tab);
    QCoreApplication::processEvents();
    card.Gather();
    EXPECT_EQ(card.Contract.Lines[0].ArticleId, item);
    EXPECT_EQ(card.Contract.Lines[0].Description, QStringLiteral("Rent of May"));
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colItem)->text(), QStringLiteral("RENT"));
    // Saved with that line.
    card.SetCustomer(customer);
    card.chkVat->setCheckState(Qt::Checked);
    ASSERT_TRUE(card.btnSaveClick()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select ARTICLEID from CONTRACTDETAILS")), QString::number(item));
}

// A code put into the item cell that no offered item has: the user is told, and the cell goes back to
// the line's item rather than standing as text the save would refuse.
TEST_P(ContractWindowsTest, ATypedItemCodeNoOfferedItemHasIsRefusedWithAWord)
{
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.Show();
    const struct {
        const char* Typed;
        const char* Kept; // the cell afterwards
        bool Told;
    } cases[] = {{"NOSUCH", "", true}, {"RENT", "RENT", false}, {"ZZZ", "RENT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        messages.clear();
        card.grdLines->item(0, TfrmEditContract::colItem)->setText(QLatin1String(c.Typed));
        EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colItem)->text(), QLatin1String(c.Kept));
        EXPECT_EQ(messages.size(), c.Told ? 1 : 0);
        if (c.Told && !messages.isEmpty()) {
            EXPECT_EQ(messages[0],
                      QStringLiteral("There is no entry with the code ") + QLatin1String(c.Typed));
        }
    }
    card.Gather();
    EXPECT_EQ(card.Contract.Lines[0].ArticleId, item);
    EXPECT_EQ(card.grdLines->item(0, TfrmEditContract::colDescription)->text(),
              QStringLiteral("Office rent"));
    card.Close();
}

// The header shows the recurrence in the interface's words, and "Department:" and "Project:" only
// with their fields, which stand only when the company has departments or projects.
TEST_P(ContractWindowsTest, TheHeaderShowsItsWordsAndHidesALabelWithItsField)
{
    TfrmEditContract& card = *list->Card;
    card.NewContract();
    card.Show();
    EXPECT_EQ(card.cmbRecurrence->itemText(0), QStringLiteral("Month"));
    EXPECT_EQ(card.cmbRecurrence->itemText(1), QStringLiteral("Quarter"));
    EXPECT_EQ(card.cmbRecurrence->itemText(2), QStringLiteral("Year"));
    const auto labelShown = [&card](QWidget* field) {
        auto* form = card.findChild<QFormLayout*>();
        QWidget* label = form ? form->labelForField(field) : nullptr;
        return label && label->isVisible();
    };
    for (const bool with : {false, true}) {
        SCOPED_TRACE(with);
        if (with) {
            Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D5', 'North')"));
            Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
            card.NewContract();
        }
        EXPECT_EQ(card.cmbDivision->isVisible(), with);
        EXPECT_EQ(labelShown(card.cmbDivision), with);
        EXPECT_EQ(card.cmbProject->isVisible(), with);
        EXPECT_EQ(labelShown(card.cmbProject), with);
    }
    card.Close();
}

TEST_P(ContractWindowsTest, TheListSortsOnlyByItsSortableColumns)
{
    StoreRentContract(10, sales);
    const int other =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID) "
                              "values ('C0', 'Aas AS', 0, 1)"));
    const int second = StoreRentContract(20, sales);
    Db().Execute(QStringLiteral("update CONTRACTS set PartnerID = ? where ID = ?"), {other, second});
    list->ReadRows();
    ASSERT_EQ(ListRows(), 2);
    list->Grid->SortBy(list->Grid->ColumnByName(QStringLiteral("colPartnerName")));
    EXPECT_EQ(ListCell(0, "colPartnerName"), QStringLiteral("Aas AS"));
    list->Grid->SortBy(list->Grid->ColumnByName(QStringLiteral("colPartnerName")), true);
    EXPECT_EQ(ListCell(0, "colPartnerName"), QStringLiteral("Mets OU"));
    // The total is not sortable: the order stays.
    list->Grid->SortBy(list->Grid->ColumnByName(QStringLiteral("colTotalSum")));
    EXPECT_EQ(ListCell(0, "colPartnerName"), QStringLiteral("Mets OU"));
}

} // namespace
