// Inventory documents entered as a user enters them, on both engines: the item cell's list opened by
// F4 and by a click, the item's code typed and chosen with Enter, quantities and prices typed into
// their cells, Enter walking the line and on to a new one; then saved, opened again and printed.

#include "app/fUserLogin.h"
#include "inventory/fInventory.h"
#include "inventory/fInventoryPrint.h"
#include "inventory/uInventoryDocument.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tPdfText.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class InventoryTypedLinesTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 5, 6) + 0.5);          // a day of the template's open year
        SetProgramFolderForTests(TTempCompany::ProgramFolder()); // the printout's layouts
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        const int stock = Insert(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('IS', 'Stock', 0, 0)"));
        const int cost = Insert(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('KU', 'Cost', 3, 0)"));
        // Wood: 10 in stock at 2.50; the table is made of it.
        Insert(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                              "LOSSACCOUNTID, LASTPURCHASEPRICE, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL, "
                              "ACTIVEIN) VALUES ('PUIT', 'Wood', 'm', 1, 2, ?, ?, 4, 10, 2.5, 25, 2)"),
               {cost, stock});
        Insert(
            QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                           "LOSSACCOUNTID, LASTPURCHASEPRICE, ACTIVEIN) VALUES ('LAUD', 'Table', 'pcs', 1, "
                           "2, ?, ?, 0, 2)"),
            {cost, stock});
        window = std::make_unique<TfrmInventory>();
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        login.reset();
        SetProgramFolderForTests({});
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    TDBGrid* Grid() const { return window->cxItems; }
    TGridColumn* Column(const char* name) const { return Grid()->ColumnByName(QLatin1String(name)); }
    TGridKeys Keys() const { return TGridKeys(Grid()); }
    void Focus(int row, const char* column) const { Keys().Focus(row, Column(column)); }
    // The item of a line chosen by its code: the list opened by F4 on the first line, by a click on
    // the others.
    void ChooseItem(int row, const char* code)
    {
        Focus(row, "cxItemsARTICLEID");
        if (row == 0)
            Keys().Press(Qt::Key_F4);
        else
            Keys().ClickCell(row, Column("cxItemsARTICLEID"));
        ASSERT_TRUE(Keys().ListDown()) << row;
        Keys().Type(QLatin1String(code));
        Keys().Press(Qt::Key_Return);
        EXPECT_FALSE(Keys().ListDown());
    }
    // Text typed into a header field, Enter taking it.
    void TypeInto(QWidget* field, const QString& text)
    {
        field->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->selectAll();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &enter);
        QCoreApplication::processEvents();
    }
    // A number typed into a cell, Enter taking it and moving on.
    void TypeNumber(int row, const char* column, const char* number)
    {
        Focus(row, column);
        Keys().Type(QLatin1String(number));
        Keys().Press(Qt::Key_Return);
    }
    QStringList Said() const { return messages; }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInventory> window;
};

INSTANTIATE_TEST_SUITE_P(Engines, InventoryTypedLinesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

struct TTypedLine {
    const char* Code;
    const char* Quantity; // empty: the line's own
    const char* Price;    // empty: the price the window sets
};

TEST_P(InventoryTypedLinesTest, DocumentsTypedIntoTheGridAreSavedOpenedAgainAndPrinted)
{
    const struct {
        const char* what;
        int type;
        std::vector<TTypedLine> lines;
        QStringList stored; // ARTICLE CODE|DESCRIPTION|QUANTITY|PRICE|LSUM by position
    } cases[] = {
        // Wood's stock: 10 at 2.50, 8 after the Out, 6 after the production, 9 after the In.
        {"Out", InventoryType::Out, {{"puit", "2", ""}}, {"PUIT|Wood|2|2.5|5"}},
        {"Beginning Balance", InventoryType::BeginningBalance, {{"LAUD", "1", "7"}}, {"LAUD|Table|1|7|7"}},
        {"Production",
         InventoryType::Production,
         {{"LAUD", "", ""}, {"PUIT", "-2", ""}},
         {"LAUD|Table|1|5|5", "PUIT|Wood|-2|2.5|-5"}},
        {"In", InventoryType::In, {{"PUIT", "3", "4"}}, {"PUIT|Wood|3|4|12"}},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << Said().join(QLatin1Char('|')).toStdString();
        window->tmrToAvoidDoubleClick->SetEnabled(false); // the second after New has passed
        window->lstTypeChange(window->lstType->findData(c.type));
        // The header typed as the lines are: the date, the number and the notes (Enter leaves each).
        const QString date = DateToStr(EncodeDate(2014, 5, 7));
        const QString number = QStringLiteral("S-%1").arg(c.type);
        TypeInto(window->datDoc->Editor(), date);
        TypeInto(window->edtONr, number);
        TypeInto(window->edtComment, QLatin1String(c.what));
        // Tab from the header's last field goes on to the lines.
        QWidget* last = window->lstDivision->isVisible() ? window->lstDivision->EditWidget()
                                                         : static_cast<QWidget*>(window->edtComment);
        last->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(last, &tab);
        EXPECT_EQ(window->focusWidget(), Grid()->View());
        for (int row = 0; row < int(c.lines.size()); ++row) {
            const TTypedLine& l = c.lines[row];
            ChooseItem(row, l.Code);
            if (*l.Quantity)
                TypeNumber(row, "cxItemsQUANTITY", l.Quantity);
            if (*l.Price)
                TypeNumber(row, "cxItemsPRICE", l.Price);
            // Enter on the amount goes on to the next line, a new one after the last.
            Focus(row, "cxItemsLSUM");
            Keys().Press(Qt::Key_Return);
            EXPECT_EQ(Grid()->FocusedRow(), row + 1);
            EXPECT_EQ(Grid()->FocusedColumn(), Column("cxItemsARTICLEID"));
        }
        window->btnSaveClick();
        ASSERT_FALSE(window->Editing()) << Said().join(QLatin1Char('|')).toStdString();
        const int id = window->CurrentId();
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("SELECT A.CODE, D.DESCRIPTION, D.QUANTITY, D.PRICE, D.LSUM "
                                            "FROM INVENTORYDETAILS D JOIN ARTICLES A ON A.ID = "
                                            "D.ARTICLEID WHERE D.INVENTORYID = ? ORDER BY D.HIDENLINENO"),
                             {id}),
                  c.stored);
        EXPECT_EQ(RowsAsText(
                      Db(), QStringLiteral("SELECT TYPEID, DATE, DOCNO, COMMENT FROM INVENTORY WHERE ID = ?"),
                      {id}),
                  QStringList{
                      QStringLiteral("%1|2014-05-07|%2|%3").arg(c.type).arg(number, QLatin1String(c.what))});

        // Opened again, the lines are the stored ones.
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << Said().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT COUNT(*) FROM memory.MINVENTORYDETAILS")),
                  QStringList{QString::number(c.lines.size())});
        EXPECT_EQ(window->datDoc->Text(), date);
        EXPECT_EQ(window->edtONr->text(), number);
        EXPECT_EQ(window->edtComment->text(), QLatin1String(c.what));
        EXPECT_EQ(window->lstType->currentData().toInt(), c.type);
        window->btnCancelClick();

        if (!InventoryPrinting(*window))
            new TInventoryPrinting(*window);
        InventoryPrinting(*window)->Folder = folder.path();
        ASSERT_TRUE(PrintInventoryDocument(*window, Db(), id, QStringLiteral("Inventory Journal Transaction"),
                                           TInventoryPrintOutput::Pdf));
        const QString text = PdfFileText(InventoryPrinting(*window)->LastPdf);
        EXPECT_TRUE(text.contains(QStringLiteral("Wood")) || text.contains(QStringLiteral("Table")))
            << text.toStdString();
    }
}

} // namespace
