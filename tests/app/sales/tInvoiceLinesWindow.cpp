// The lines of an invoice in editing, on both engines, through the grid and the window's handlers:
// an item fills the line or is refused, the typed cells follow the line rules, the customer's
// discount, an old line keeps its item, and Tab on the last line adds one.

#include "app/fUserLogin.h"
#include "app/uLocalization.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/uInvoiceLines.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/sales/tInvoiceWindowFixture.h"
#include "tests/support/tGridKeys.h"

#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class InvoiceLinesWindowTest : public InvoiceWindowFixture {
protected:
    void SetUp() override
    {
        InvoiceWindowFixture::SetUp();
        if (Stopped() || HasFatalFailure())
            return;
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
    // Tab from cell to cell until the line is done: the cells passed, the focus on the next line.
    QStringList TabToTheNextLine()
    {
        QStringList cells;
        const int row = window->cxItems->FocusedRow();
        for (int step = 0; step < 30 && window->cxItems->FocusedRow() == row; ++step) {
            cells << window->cxItems->FocusedColumn()->objectName();
            EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
        }
        return cells;
    }
    int vat = 0, stock = 0, service = 0, noSales = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceLinesWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceLinesWindowTest, AnItemFillsTheLineAndTheTypedCellsFollowTheRules)
{
    const TGridKeys keys(window->cxItems);
    // Items typed into the cell's editor as a user does. A refused item: its message, the line back on the
    // empty item.
    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("ns")));
    EXPECT_EQ(messages, QStringList{QLatin1String(NoSalesAccountText)});
    EXPECT_EQ(Line("ARTICLEID").toInt(), EmptyItemId);

    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("st")));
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

    // Tab from the last cell of the last line adds a line and goes to its first column; the
    // negative quantity is accepted on a service line.
    window->cxItems->SetFocusedColumn(Column("cxItemsACCOUNTID"));
    TabToTheNextLine();
    EXPECT_EQ(window->tblMDetails->RecordCount(), 2);
    EXPECT_EQ(window->cxItems->FocusedRow(), 1);
    ASSERT_TRUE(keys.TypeAndTab(1, Column("cxItemsARTICLEID"), QStringLiteral("sv")));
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

// The item cell as a user fills it: F4 opens the list and a code typed into it with Enter picks the
// item; on the next line the first typed key opens the list and Tab takes the code; a code no item
// has is told and leaves the line without an item; a quantity typed into its cell's editor is taken.
TEST_P(InvoiceLinesWindowTest, TheItemCellOpensItsListAndTakesATypedCode)
{
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    keys.Focus(0, Column("cxItemsARTICLEID"));
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("st"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(Line("ARTICLEID").toInt(), stock);
    EXPECT_EQ(Line("description").toString(), QStringLiteral("Stock"));
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 10);
    EXPECT_EQ(grid->DisplayText(0, Column("cxItemsARTICLEID")), QStringLiteral("ST"));

    // The quantity through the cell's own editor.
    keys.Focus(0, Column("cxItemsQUANTITY"));
    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsQUANTITY"), QStringLiteral("3")));
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 3);
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 30);

    window->cxItems->SetFocusedColumn(Column("cxItemsACCOUNTID"));
    TabToTheNextLine();
    ASSERT_EQ(grid->FocusedRow(), 1);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(keys.TypeAndTab(1, Column("cxItemsARTICLEID"), QStringLiteral("zz")));
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code zz"));
    EXPECT_EQ(Line("ARTICLEID").toInt(), EmptyItemId);

    messages.clear();
    EXPECT_TRUE(keys.TypeAndTab(1, Column("cxItemsARTICLEID"), QStringLiteral("sv")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Line("ARTICLEID").toInt(), service);
    EXPECT_EQ(Line("description").toString(), QStringLiteral("Service"));
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 4);
    EXPECT_EQ(window->tblMDetails->RecordCount(), 2);
}

// An item the line refuses, chosen in the cell's open list by its typed code: told, and the line
// stays without an item; a click on the cell and a typed code with Tab then fill it.
TEST_P(InvoiceLinesWindowTest, AnItemChosenInTheCellsListThatTheLineRefusesIsTold)
{
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    keys.Focus(0, Column("cxItemsARTICLEID"));
    grid->View()->setFocus();
    keys.Press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("ns"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(messages, QStringList{QLatin1String(NoSalesAccountText)});
    EXPECT_EQ(Line("ARTICLEID").toInt(), EmptyItemId);

    messages.clear();
    keys.ClickCell(0, Column("cxItemsARTICLEID"));
    EXPECT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("st")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Line("ARTICLEID").toInt(), stock);
    EXPECT_EQ(Line("description").toString(), QStringLiteral("Stock"));
    EXPECT_EQ(Line("ACCOUNTID").toInt(), 11);
}

// The line's VAT and account cells as a user fills them: F4 opens the VAT list and a typed code with
// Enter picks the rate, the sums following it; an account code typed into its cell with Tab is taken;
// a code no account has is told and the line keeps its account.
TEST_P(InvoiceLinesWindowTest, TheVatAndAccountCellsTakeTypedCodes)
{
    const int reduced =
        Insert(QStringLiteral("INSERT INTO TAXES (CODE, TAX, SALESACCOUNTID) VALUES ('9', 9, 9)"));
    const QString accountCode =
        Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = 12")).toString().trimmed();
    ASSERT_FALSE(accountCode.isEmpty());
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("st")));
    ASSERT_EQ(Line("TAXID").toInt(), vat);

    keys.Focus(0, Column("cxItemsTAXID"));
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("9"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(Line("TAXID").toInt(), reduced);
    EXPECT_DOUBLE_EQ(window->tblMInvoices->FieldByName(QStringLiteral("TOTALSUM"))->AsFloat(), 10.9);

    messages.clear();
    EXPECT_TRUE(keys.TypeAndTab(0, Column("cxItemsACCOUNTID"), accountCode));
    EXPECT_EQ(Line("ACCOUNTID").toInt(), 12);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(keys.TypeAndTab(0, Column("cxItemsACCOUNTID"), QStringLiteral("zz9")));
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code zz9"));
    keys.Press(Qt::Key_Escape);
    EXPECT_EQ(Line("ACCOUNTID").toInt(), 12);
}

// The department cell as a user fills it: its list opened with F4 and a typed code taken with Enter,
// then a code typed straight into the cell (in either case) and taken with Tab, which ends the line
// and goes on to a new one. A code no department has is told and the line keeps its department.
TEST_P(InvoiceLinesWindowTest, TheDepartmentCellTakesACodeFromItsListAndATypedOne)
{
    const int harbour = Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('H', 'Harbour')"));
    const int yard = Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('Y', 'Yard')"));
    session.Data()->tblDivisions->Open();
    session.Data()->tblDivisions->Refresh();
    TGridColumn* department = Column("cxItemsDIVISIONID");
    const auto firstLineDepartment = [this] {
        return window->cxItems->RowValue(0, QStringLiteral("DIVISIONID")).toInt();
    };
    const TGridKeys keys(window->cxItems);
    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("st")));

    keys.Focus(0, department);
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("H"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(Line("DIVISIONID").toInt(), harbour);

    messages.clear();
    const qsizetype shown = TModalHub::ShownTexts().size();
    for (const auto& [typed, expected] :
         {std::pair{"y", yard}, std::pair{"h", harbour}, std::pair{"Y", yard}}) {
        SCOPED_TRACE(typed);
        EXPECT_TRUE(keys.TypeAndTab(0, department, QLatin1String(typed)));
        EXPECT_EQ(firstLineDepartment(), expected);
        EXPECT_EQ(window->cxItems->FocusedRow(), 1); // the line is done: on to the next
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(TModalHub::ShownTexts().size(), shown);

    TModalHub::QueueAnswer(TModalAnswer::Ok());
    EXPECT_FALSE(keys.TypeAndTab(0, department, QStringLiteral("zz")));
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code zz"));
    keys.Press(Qt::Key_Escape);
    EXPECT_EQ(firstLineDepartment(), yard);
}

// Every look-up cell of a line opened as a user opens it: the first key typed into the cell opens
// its list holding that key, the next keys move the list to the code, and Enter or a click on the
// list's row takes it. A look-up cell whose editor opens no list fails here, whatever the value
// set straight into the cell would do.
TEST_P(InvoiceLinesWindowTest, EachLookUpCellOpensItsListOnTheFirstTypedKey)
{
    // A rate whose code begins no other rate's code: the list stops on the first code the keys begin.
    const int reduced =
        Insert(QStringLiteral("INSERT INTO TAXES (CODE, TAX, SALESACCOUNTID) VALUES ('5', 5, 9)"));
    const int harbour = Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('H', 'Harbour')"));
    session.Data()->tblDivisions->Open();
    session.Data()->tblDivisions->Refresh();
    const QString accountCode =
        Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = 12")).toString().trimmed();
    ASSERT_GE(accountCode.size(), 2);
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    const struct {
        const char* Column;
        QString Code;
        const char* Field;
        int Id;
        bool Click; // taken by a click on the list's row, else by Enter
    } cells[] = {{"cxItemsARTICLEID", QStringLiteral("sv"), "ARTICLEID", service, false},
                 {"cxItemsTAXID", QStringLiteral("5"), "TAXID", reduced, true},
                 {"cxItemsDIVISIONID", QStringLiteral("h"), "DIVISIONID", harbour, true},
                 {"cxItemsACCOUNTID", accountCode, "ACCOUNTID", 12, false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.Column);
        ASSERT_NE(Line(c.Field).toInt(), c.Id);
        keys.Focus(0, Column(c.Column));
        grid->window()->activateWindow();
        grid->View()->setFocus();
        // Typed as a user types it: one key first, then the rest of the code.
        const QString firstKey = c.Code.left(1);
        keys.Type(firstKey);
        ASSERT_TRUE(keys.ListDown());
        EXPECT_EQ(grid->LookupEditor()->Text(), firstKey);
        keys.Type(c.Code.mid(1));
        TDBGrid* list = grid->LookupEditor()->ListGrid();
        const int row = list->FocusedRow();
        EXPECT_EQ(list->DisplayText(row, list->ColumnByField(QStringLiteral("CODE"))).trimmed(),
                  c.Code.toUpper());
        if (c.Click)
            keys.ClickListRow(row);
        else
            keys.Press(Qt::Key_Return);
        EXPECT_FALSE(keys.ListDown());
        EXPECT_EQ(Line(c.Field).toInt(), c.Id);
    }
    EXPECT_EQ(grid->DisplayText(0, Column("cxItemsARTICLEID")), QStringLiteral("SV"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The unit and the kind of the chosen item show in their cells; Tab passes over the unit.
TEST_P(InvoiceLinesWindowTest, TheUnitAndTheKindShowTheChosenItem)
{
    Db().Execute(QStringLiteral("UPDATE ARTICLES SET UNIT = 'kg' WHERE CODE = 'ST'"));
    session.Data()->tblArticles->Refresh();
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    ASSERT_TRUE(keys.TypeAndTab(0, Column("cxItemsARTICLEID"), QStringLiteral("st")));
    EXPECT_EQ(grid->DisplayText(0, Column("cxItemsUNIT")), QStringLiteral("kg"));
    EXPECT_EQ(grid->DisplayText(0, Column("cxItemsARTICLETYPEID")), QStringLiteral("Inv"));
    grid->SetFocusedColumn(Column("cxItemsDESCRIPTION"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
    EXPECT_EQ(grid->FocusedColumn(), Column("cxItemsQUANTITY"));

    grid->SetFocusedColumn(Column("cxItemsACCOUNTID"));
    TabToTheNextLine();
    ASSERT_TRUE(keys.TypeAndTab(1, Column("cxItemsARTICLEID"), QStringLiteral("sv")));
    EXPECT_EQ(grid->DisplayText(1, Column("cxItemsUNIT")), QString());
    EXPECT_EQ(grid->DisplayText(1, Column("cxItemsARTICLETYPEID")), QStringLiteral("S"));
}

TEST_P(InvoiceLinesWindowTest, AmountsNoDocumentHoldsAreRefusedAtEntryNamingTheLineAndTheField)
{
    const QString large = QLatin1String(JournalSaveText::AmountTooLarge);
    const QString none = QLatin1String(JournalSaveText::NotANumber);
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), service));
    EXPECT_TRUE(Type("cxItemsPRICE", QStringLiteral("10000000")));
    messages.clear();
    // Each refused value leaves the cell as it was.
    const struct {
        const char* Column;
        const char* Typed;
        QString Message;
    } rows[] = {
        {"cxItemsPRICE", "1e13", QStringLiteral("Line 1, Price: ") + large},
        {"cxItemsPRICE", "1e400", QStringLiteral("Line 1, Price: ") + large},
        // 100 000 at 10 000 000 is 1 000 000 000 000: a cent past the limit.
        {"cxItemsQUANTITY", "100000", QStringLiteral("Line 1, Quantity: ") + large},
        {"cxItemsQUANTITY", "nan", QStringLiteral("Line 1, Quantity: ") + none},
        {"cxItemsALERATE", "inf", QStringLiteral("Line 1, Discount %: ") + none},
    };
    for (const auto& r : rows) {
        messages.clear();
        EXPECT_FALSE(Type(r.Column, QLatin1String(r.Typed))) << r.Typed;
        EXPECT_EQ(messages, QStringList{r.Message}) << r.Typed;
    }
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 10000000);
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 1);
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 15);
    // Within the limit the cell's own rules hold: past its own range a quantity is 0 without a word.
    messages.clear();
    EXPECT_TRUE(Type("cxItemsQUANTITY", QStringLiteral("99999.999")));
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // Text that is no number, or may mean two, is refused naming the line and the field, never 0.
    EXPECT_TRUE(Type("cxItemsPRICE", QStringLiteral("2,5")));
    for (const char* typed : {"abc", "1,2,3"}) {
        messages.clear();
        EXPECT_FALSE(Type("cxItemsPRICE", QLatin1String(typed)));
        EXPECT_EQ(
            messages,
            QStringList{QStringLiteral("Line 1, Price: \"%1\" is not a number").arg(QLatin1String(typed))});
    }
    EXPECT_DOUBLE_EQ(Line("PRICE").toDouble(), 2.5);
    messages.clear();

    // The second line is named as such; in gross entry the typed total is judged too.
    window->cxItems->SetFocusedColumn(Column("cxItemsACCOUNTID"));
    TabToTheNextLine();
    ASSERT_EQ(window->cxItems->FocusedRow(), 1);
    window->SetGrossTotalEntry();
    EXPECT_FALSE(Type("cxItemsLTOTAL", QStringLiteral("-1e13")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 2, Amount incl. VAT: ") + large});

    // The cash payment typed into its editor, which is then done with it.
    messages.clear();
    ASSERT_FALSE(window->edtPaidCash->isReadOnly());
    for (const char* typed : {"1e13", "50"}) {
        window->edtPaidCash->selectAll();
        for (const QChar c : QLatin1String(typed)) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window->edtPaidCash, &key);
        }
        emit window->edtPaidCash->editingFinished();
    }
    EXPECT_EQ(messages, QStringList{QStringLiteral("Amount: ") + large});
    EXPECT_DOUBLE_EQ(window->tblMInvoices->FieldByName(QStringLiteral("CASHPAYMENT"))->AsFloat(), 50);
}

// The editors take no more than the stored columns hold (the working copies keep texts whole): the
// number, the reference and the credited number stop at their columns' lengths; a line text longer
// than its column is refused naming the line and the field, one at the limit is taken whole.
TEST_P(InvoiceLinesWindowTest, TextsLongerThanTheirColumnsAreRefusedAtEntry)
{
    EXPECT_EQ(window->edtONr->maxLength(), 16);
    EXPECT_EQ(window->edtRef->maxLength(), 30);
    EXPECT_EQ(window->edtSourceDocNr->maxLength(), 20);
    window->edtONr->setFocus();
    window->edtONr->selectAll();
    window->edtONr->insert(QStringLiteral("INV24-9999999/EE"));
    window->edtONr->insert(QStringLiteral("X"));
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("INV24-9999999/EE"));

    EXPECT_EQ(Column("cxItemsDESCRIPTION")->MaxLength(), 100);
    EXPECT_FALSE(Type("cxItemsDESCRIPTION", QString(101, QLatin1Char('d'))));
    EXPECT_EQ(messages, QStringList{"Line 1, Description can hold at most 100 characters"});
    EXPECT_NE(Line("description").toString().size(), 101);
    messages.clear();
    EXPECT_TRUE(Type("cxItemsDESCRIPTION", QString(100, QLatin1Char('d'))));
    EXPECT_EQ(Line("description").toString(), QString(100, QLatin1Char('d')));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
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
    // So does one typed into a new line's item cell, as the user types it: its list opens on the
    // first key, and Tab takes the code.
    const TGridKeys keys(window->cxItems);
    window->cxItems->SetFocusedColumn(Column("cxItemsACCOUNTID"));
    TabToTheNextLine();
    ASSERT_EQ(window->cxItems->FocusedRow(), 1);
    keys.Focus(1, Column("cxItemsARTICLEID"));
    window->activateWindow();
    window->cxItems->View()->setFocus();
    keys.Type(QStringLiteral("s"));
    EXPECT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("v"));
    keys.Press(Qt::Key_Tab);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(Line("ARTICLEID").toInt(), service);
    EXPECT_DOUBLE_EQ(Line("ALERATE").toDouble(), 20);
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 3.2); // 4 less the customer's 20 %
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(InvoiceLinesWindowTest, AnOldLineKeepsItsItemAndBrowsingEditsNothing)
{
    // A line without an item opens its item list at once; one with an item does not.
    EXPECT_TRUE(window->cxItemsEditing(Column("cxItemsARTICLEID")));
    EXPECT_TRUE(Column("cxItemsARTICLEID")->DropDownOnEdit);
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), service));
    EXPECT_TRUE(window->cxItemsEditing(Column("cxItemsARTICLEID")));
    EXPECT_FALSE(Column("cxItemsARTICLEID")->DropDownOnEdit);
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET vanaartikkel = 'X'"));
    window->tblMDetails->Refresh();
    EXPECT_FALSE(window->cxItemsEditing(Column("cxItemsARTICLEID")));
    EXPECT_EQ(messages, QStringList{QLatin1String(OldLineItemText)});
    EXPECT_TRUE(window->cxItemsEditing(Column("cxItemsQUANTITY")));
    // The account list: detail accounts, not an item's stock account.
    TDataSet* accounts = session.Data()->tblAccounts;
    if (!accounts->Active())
        accounts->Open();
    accounts->Refresh();
    const int all = accounts->RecordCount();
    Db().Execute(QStringLiteral(
        "UPDATE ACCOUNTS SET iswhat = 1 WHERE ID = (SELECT MAX(ID) FROM ACCOUNTS WHERE ISPARENT = 0)"));
    accounts->Refresh();
    TGridColumn* account = Column("cxItemsACCOUNTID");
    account->OnInitPopup(account);
    EXPECT_LT(accounts->RecordCount(), all);
    for (accounts->First(); !accounts->Eof(); accounts->Next()) {
        EXPECT_EQ(accounts->FieldByName(QStringLiteral("ISPARENT"))->AsInteger(), 0);
        EXPECT_NE(accounts->FieldByName(QStringLiteral("iswhat"))->AsInteger(), 1);
    }
    account->OnCloseUp(account);
    EXPECT_FALSE(accounts->Filtered());

    window->btnCancelClick();
    EXPECT_FALSE(window->cxItemsEditing(Column("cxItemsQUANTITY")));
    EXPECT_FALSE(window->cxItemsKeyDown(Qt::Key_Tab));
}

// The same rules as a user meets them through the cells' editors: the item list opened with F4 offers
// only items sold on invoices, and a code typed into it with Enter fills the line; on an old line a key
// typed into the item cell opens neither editor nor list and tells why, while its quantity is still
// typed; the account list opened with F4 offers detail accounts only, not an item's stock account.
TEST_P(InvoiceLinesWindowTest, TheLinesListsAndAnOldLineAsTheUserMeetsThem)
{
    Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, TYPEID, PROFITACCOUNTID, ACTIVEIN) "
                          "VALUES ('PU', 'Bought only', 2, 11, 1)"));
    session.Data()->tblArticles->Refresh();
    TDBGrid* grid = window->cxItems;
    const TGridKeys keys(grid);
    const auto listCodes = [grid] {
        QStringList codes;
        TDBGrid* list = grid->LookupEditor()->ListGrid();
        for (int row = 0; row < list->Model()->rowCount(); ++row)
            codes << list->DisplayText(row, list->ColumnByField(QStringLiteral("CODE"))).trimmed();
        return codes;
    };

    keys.Focus(0, Column("cxItemsARTICLEID"));
    grid->window()->activateWindow();
    grid->View()->setFocus();
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    const QStringList items = listCodes();
    EXPECT_TRUE(items.contains(QStringLiteral("SV")) && items.contains(QStringLiteral("ST")))
        << items.join(u',').toStdString();
    EXPECT_FALSE(items.contains(QStringLiteral("PU"))) << "an item bought only is not sold";
    EXPECT_FALSE(items.contains(QString())) << "no item without a code";
    keys.Type(QStringLiteral("sv"));
    keys.Press(Qt::Key_Return);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(Line("ARTICLEID").toInt(), service);
    EXPECT_FALSE(session.Data()->tblArticles->Filtered());
    keys.Press(Qt::Key_Tab); // on to the next cell, the item's editor closed
    ASSERT_EQ(grid->ActiveEditor(), nullptr);

    // The line as an older version stored it: its item is kept.
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET vanaartikkel = 'X'"));
    window->tblMDetails->Refresh();
    messages.clear();
    keys.Focus(0, Column("cxItemsARTICLEID"));
    grid->View()->setFocus();
    keys.Type(QStringLiteral("s"));
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(grid->ActiveEditor(), nullptr);
    EXPECT_EQ(messages, QStringList{QLatin1String(OldLineItemText)});
    EXPECT_EQ(Line("ARTICLEID").toInt(), service);
    EXPECT_TRUE(keys.TypeAndTab(0, Column("cxItemsQUANTITY"), QStringLiteral("2")));
    EXPECT_DOUBLE_EQ(Line("QUANTITY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 6.8); // 2 × 4 less the item's 15 %

    // An item's stock account (iswhat 1) and the summary accounts are left out of the account list.
    const int stockAccount =
        Db().ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM ACCOUNTS WHERE ISPARENT = 0")).toInt();
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET iswhat = 1 WHERE ID = ?"), {stockAccount});
    session.Data()->tblAccounts->Refresh();
    const auto codesWhere = [this](const QString& condition) {
        QStringList codes;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ") + condition))
            codes << row.value(0).toString().trimmed();
        return codes;
    };
    messages.clear();
    keys.Focus(0, Column("cxItemsACCOUNTID"));
    grid->View()->setFocus();
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    const QStringList accounts = listCodes();
    EXPECT_FALSE(accounts.isEmpty());
    for (const QString& code : codesWhere(QStringLiteral("ISPARENT <> 0 OR ID = %1").arg(stockAccount)))
        EXPECT_FALSE(accounts.contains(code)) << code.toStdString();
    EXPECT_TRUE(accounts.contains(codesWhere(QStringLiteral("ID = 12")).value(0)));
    keys.Press(Qt::Key_Escape);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_FALSE(session.Data()->tblAccounts->Filtered());
    EXPECT_EQ(Line("ACCOUNTID").toInt(), 11);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(InvoiceLinesWindowTest, LineNumbersAfterInsertDeleteAndMoves)
{
    // Five lines L1..L5 by inserting at the end.
    for (int k = 0; k < 4; ++k)
        window->btnInsertNewRowClick();
    Db().Execute(QStringLiteral(
        "UPDATE memory.MINVOICEDETAILS SET description = 'L' || CAST(HIDENLINENO AS VARCHAR(5))"));
    window->tblMDetails->Refresh();
    const auto order = [this] {
        QStringList lines;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("SELECT description, HIDENLINENO FROM memory.MINVOICEDETAILS "
                                             "ORDER BY HIDENLINENO, AUTOINC")))
            lines << r[0].toString() + QLatin1Char('=') + QString::number(r[1].toInt());
        return lines.join(QLatin1Char(' '));
    };
    const auto at = [this](const char* description) {
        ASSERT_TRUE(window->tblMDetails->Locate(QStringLiteral("description"), QLatin1String(description)));
    };
    EXPECT_EQ(order(), QStringLiteral("L1=1 L2=2 L3=3 L4=4 L5=5"));

    // Insert on the third: the new line comes directly below it.
    at("L3");
    window->btnInsertNewRowClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L2=2 L3=3 =4 L4=5 L5=6"));
    EXPECT_EQ(Line("HIDENLINENO").toInt(), 4);

    // Delete asks; Cancel keeps everything, Delete renumbers the lines after it.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L2=2 L3=3 =4 L4=5 L5=6"));
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L2=2 L3=3 L4=4 L5=5"));
    at("L2");
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L3=2 L4=3 L5=4"));
    // The last line: the others keep their numbers.
    at("L5");
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L3=2 L4=3"));

    // Moves: not past either end; the third up takes the second's number.
    at("L1");
    window->btnUpClick();
    at("L4");
    window->btnDownClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L3=2 L4=3"));
    window->btnUpClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L4=2 L3=3"));
    EXPECT_EQ(Line("description").toString(), QStringLiteral("L4"));
    window->btnDownClick();
    EXPECT_EQ(order(), QStringLiteral("L1=1 L3=2 L4=3"));

    // A deleted old line of an average-cost stock item is kept for the save (quantity 0 when its
    // issue had failed); a line with splits is kept for the save to remove them.
    Db().Execute(
        QStringLiteral(
            "UPDATE memory.MINVOICEDETAILS SET ARTICLEID = ?, ARTICLETYPEID = 1, vanaartikkel = 'X', "
            "FIRSTID = 77, OliInventoryIncomplete = 'X', Original_quantity = 4, "
            "Original_price = 2.5, Original_total = 10, PROJECTSUM = 10 WHERE description = 'L3'"),
        {stock});
    window->tblMDetails->Refresh();
    at("L3");
    const int splitLine = window->CurrentLineKey();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    ASSERT_EQ(window->DeletedStockLines.size(), 1u);
    EXPECT_EQ(window->DeletedStockLines[0].ArticleId, stock);
    EXPECT_EQ(window->DeletedStockLines[0].LineId, 77);
    EXPECT_DOUBLE_EQ(window->DeletedStockLines[0].Quantity, 0);
    EXPECT_DOUBLE_EQ(window->DeletedStockLines[0].Price, 2.5);
    EXPECT_DOUBLE_EQ(window->DeletedStockLines[0].Total, 10);
    EXPECT_EQ(window->DeletedSplitLines, std::vector<int>{splitLine});
    EXPECT_EQ(order(), QStringLiteral("L1=1 L4=2"));

    // Outside editing the commands do nothing.
    window->btnCancelClick();
    window->btnInsertNewRowClick();
    window->btnUpClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// Tab and Enter reach every cell of a line the user fills, in the grid's order, the discount and the
// split included and the computed amounts passed over; after the last the next line, or a new one.
TEST_P(InvoiceLinesWindowTest, TabAndEnterReachEveryCellOfTheLineInOrder)
{
    ASSERT_TRUE(window->cxItems->SetCellValue(0, Column("cxItemsARTICLEID"), service));
    window->cxItems->FocusFirstColumn(0);
    const QStringList cells{"cxItemsARTICLEID", "cxItemsDESCRIPTION", "cxItemsQUANTITY",
                            "cxItemsPRICE",     "cxItemsALERATE",     "cxItemsTAXID",
                            "cxItemsACCOUNTID", "cxItemsDIVISIONID",  "cxItemsProjectButton"};
    const auto shown = [&] {
        QStringList visible;
        for (const QString& c : cells)
            if (window->cxItems->ColumnByName(c)->Visible())
                visible << c;
        return visible;
    };
    EXPECT_EQ(TabToTheNextLine(), shown());
    EXPECT_EQ(window->tblMDetails->RecordCount(), 2);
    EXPECT_EQ(window->cxItems->FocusedColumn(), Column("cxItemsARTICLEID"));
    // The discount typed on the way counts: 4 less 10 %.
    window->cxItems->SetFocusedRow(0);
    window->cxItems->SetFocusedColumn(Column("cxItemsPRICE"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Return));
    ASSERT_EQ(window->cxItems->FocusedColumn(), Column("cxItemsALERATE"));
    EXPECT_TRUE(Type("cxItemsALERATE", QStringLiteral("10")));
    EXPECT_DOUBLE_EQ(Line("LSUM").toDouble(), 3.6);
    // With gross entry the total is the cell typed in place of the price.
    window->SetGrossTotalEntry();
    Column("cxItemsLTOTAL")->SetVisible(true);
    window->cxItems->SetFocusedColumn(Column("cxItemsQUANTITY"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
    EXPECT_EQ(window->cxItems->FocusedColumn(), Column("cxItemsALERATE"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
    EXPECT_EQ(window->cxItems->FocusedColumn(), Column("cxItemsTAXID"));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Tab));
    EXPECT_EQ(window->cxItems->FocusedColumn(), Column("cxItemsLTOTAL"));
}

// Down from a line whose quantity or price is no number drops the line after telling each; Page
// Down and Page Up in an open cell editor step between lines; the grid's pop-up menu opens only in
// editing and deletes after the question.
TEST_P(InvoiceLinesWindowTest, LineKeysAndThePopUpMenu)
{
    window->btnInsertNewRowClick();
    window->btnInsertNewRowClick();
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET description = 'L' || CAST(HIDENLINENO AS "
                                "VARCHAR(5)), QUANTITY = 2, PRICE = 5"));
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET QUANTITY = NULL WHERE HIDENLINENO = 3"));
    window->tblMDetails->Refresh();
    const auto lines = [this] {
        return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MINVOICEDETAILS")).toInt();
    };
    ASSERT_TRUE(window->tblMDetails->Locate(QStringLiteral("description"), QStringLiteral("L2")));
    EXPECT_FALSE(window->cxItemsKeyDown(Qt::Key_Down));
    EXPECT_EQ(lines(), 3);
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(window->tblMDetails->Locate(QStringLiteral("description"), QStringLiteral("L3")));
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_Down));
    EXPECT_EQ(lines(), 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("'kogus'")));

    window->cxItems->SetFocusedRow(0);
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_PageDown, true));
    EXPECT_EQ(window->cxItems->FocusedRow(), 1);
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_PageDown, true)); // the last line stays
    EXPECT_EQ(window->cxItems->FocusedRow(), 1);
    EXPECT_TRUE(window->cxItemsKeyDown(Qt::Key_PageUp, true));
    EXPECT_EQ(window->cxItems->FocusedRow(), 0);
    EXPECT_FALSE(window->cxItemsKeyDown(Qt::Key_Down, true)); // a cell editor keeps its own Down

    QAction* deleteRecord = window->popDel->findChild<QAction*>(QStringLiteral("DeleteSelectedRecord"));
    ASSERT_NE(deleteRecord, nullptr);
    EXPECT_TRUE(window->popDelPopup(QPoint(0, 0)));
    window->popDel->hide();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    deleteRecord->trigger();
    EXPECT_EQ(lines(), 1);
    window->btnCancelClick();
    EXPECT_FALSE(window->popDelPopup(QPoint(0, 0)));
}

TEST_P(InvoiceLinesWindowTest, SplitsReachTheDialogInTheBaseCurrencyNegatedForCostCentres)
{
    QTemporaryDir programFolder;
    TLocalization localization; // Estonia: a foreign amount is divided by the rate
    localization.LoadSettings(programFolder.path());
    for (const char* table : {"PROJECTS", "EXPENSES"})
        Db().Execute(QStringLiteral("INSERT INTO %1 (CODE, NAME, ISACTIVE) VALUES ('A', 'A', ?)")
                         .arg(QLatin1String(table)),
                     {true});
    const int usd = Insert(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('USD', 'Dollar')"));
    window->tblMInvoices->Edit();
    window->tblMInvoices->FieldByName(QStringLiteral("CURRENCYID"))->SetAsInteger(usd);
    window->tblMInvoices->FieldByName(QStringLiteral("CURRENCYRATE"))->SetAsFloat(1.5);
    window->tblMInvoices->Post();
    ASSERT_TRUE(Type("cxItemsPRICE", QStringLiteral("100")));
    ASSERT_DOUBLE_EQ(Line("LSUM").toDouble(), 100);

    const auto amountShown = [](TForm& form) {
        return static_cast<TfrmProjects&>(form)
            .edtAmount->text()
            .remove(QLatin1Char(' '))
            .replace(QLatin1Char(','), QLatin1Char('.'));
    };
    QString shown;
    const bool rateEditable = window->edtRate->isEnabled();
    // Cancelled: the line keeps no split.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        shown = amountShown(form);
        return int(mrCancel);
    }));
    window->SplitClick(false);
    EXPECT_EQ(shown, QStringLiteral("-66.67"));
    EXPECT_DOUBLE_EQ(Line("EXPENSESUM").toDouble(), 0);
    EXPECT_EQ(window->edtRate->isEnabled(), rateEditable); // untouched by a cancel

    // Saved with the whole amount on the project: the line's sum, the rate tied, projects by line.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& dialog = static_cast<TfrmProjects&>(form);
        shown = amountShown(form);
        dialog.RecalcRow(TAllocationColumn::Percent, 100);
        dialog.btnOKiCalcClick();
        return int(mrOk);
    }));
    window->SplitClick(true);
    EXPECT_EQ(shown, QStringLiteral("66.67"));
    EXPECT_DOUBLE_EQ(Line("PROJECTSUM").toDouble(), 66.67);
    EXPECT_FALSE(window->edtRate->isEnabled());
    EXPECT_EQ(window->State.ProjectMode, TProjectMode::InLines);
    EXPECT_EQ(SavedAllocation(Db(), true, SplitModule::Invoice, window->CurrentLineKey()).size(), 1u);

    // A project of the whole invoice: no line splits.
    window->State.ProjectMode = TProjectMode::InHeader;
    window->SplitClick(true);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

} // namespace
