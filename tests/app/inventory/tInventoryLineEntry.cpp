// An inventory line's figures judged as they are entered, on both engines: a price the chosen item
// brings, or a quantity typed at it, that no document line may hold is told at the line with the
// save's own message; the typed value is not taken, and sound figures go on as before.

#include "app/fUserLogin.h"
#include "inventory/fInventory.h"
#include "inventory/uInventoryDocument.h"
#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/tEngineSession.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

class InventoryLineEntryTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 5, 6) + 0.5); // a day of the template's open year
        SetProgramFolderForTests(TTempCompany::ProgramFolder());
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        Db().Execute(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('IS', 'Stock', 0, 0)"));
        const int stock = int(Db().LastInsertId());
        Db().Execute(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('KU', 'Cost', 3, 0)"));
        const int cost = int(Db().LastInsertId());
        // Gold's last purchase price is what an older version's receipt of 1 unit at 1e15 left it.
        for (const char* item : {"'KULD', 'Gold', 'g', 1e15", "'PUIT', 'Wood', 'm', 4"})
            Db().Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, NAME, UNIT, LASTPURCHASEPRICE, TYPEID, "
                                        "METHODID, COSTACCOUNTID, LOSSACCOUNTID, ACTIVEIN) "
                                        "VALUES (%1, 1, 2, ?, ?, 2)")
                             .arg(QLatin1String(item)),
                         {cost, stock});
        window = std::make_unique<TfrmInventory>();
        window->show();
    }
    void TearDown() override
    {
        if (window && window->Editing())
            window->btnCancelClick();
        window.reset();
        login.reset();
        SetProgramFolderForTests({});
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    TDBGrid* Grid() const { return window->cxItems; }
    TGridColumn* Column(const char* name) const { return Grid()->ColumnByName(QLatin1String(name)); }
    // Where the keys go: the open list, the open cell editor, or the grid.
    QWidget* KeyTarget() const
    {
        if (TDBLookupBox* box = Grid()->LookupEditor())
            return box->DroppedDown() ? box->ListGrid()->View() : static_cast<QWidget*>(box->EditWidget());
        if (QWidget* editor = Grid()->ActiveEditor())
            return editor;
        return Grid()->View();
    }
    void Press(int key, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(KeyTarget(), &press);
        QCoreApplication::processEvents();
    }
    // Text typed into the first line's cell, Enter taking it.
    void Type(const char* column, const QString& text)
    {
        Grid()->SetFocusedRow(0);
        Grid()->SetFocusedColumn(Column(column));
        if (column == QLatin1String("cxItemsARTICLEID")) {
            Press(Qt::Key_F4);
            ASSERT_TRUE(Grid()->LookupEditor() && Grid()->LookupEditor()->DroppedDown());
        }
        for (const QChar c : text)
            Press(Qt::Key_unknown, QString(c));
        Press(Qt::Key_Return);
    }
    // The first line's figure, wherever Enter has taken the cursor (past the price it ends the line).
    double Line(const char* field) const { return Grid()->RowValue(0, QLatin1String(field)).toDouble(); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmInventory> window;
};

INSTANTIATE_TEST_SUITE_P(Engines, InventoryLineEntryTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InventoryLineEntryTest, FiguresNoLineMayHoldAreToldAtTheLineAsTheSaveTellsThem)
{
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    window->tmrToAvoidDoubleClick->SetEnabled(false);
    window->lstTypeChange(window->lstType->findData(InventoryType::In));
    const QString tooLarge =
        QStringLiteral("Line 1, Price: ") + QLatin1String(JournalSaveText::AmountTooLarge);

    // The item brings its price: told as it is chosen.
    messages.clear();
    Type("cxItemsARTICLEID", QStringLiteral("KULD"));
    EXPECT_EQ(messages, QStringList{tooLarge});
    EXPECT_EQ(Line("PRICE"), 1e15);
    // A quantity typed at that price is not taken, and says why.
    const double quantity = Line("QUANTITY");
    messages.clear();
    Type("cxItemsQUANTITY", QStringLiteral("2"));
    EXPECT_EQ(messages, QStringList{tooLarge});
    EXPECT_EQ(Line("QUANTITY"), quantity);
    // The save refuses the line with the very same words, storing nothing.
    messages.clear();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{tooLarge});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INVENTORY")).toInt(), 0);

    // A price typed over it is taken; a quantity then prices the line at the item's price again,
    // which is told as the item's choice was; the price typed once more mends the line.
    messages.clear();
    Type("cxItemsPRICE", QStringLiteral("2,5"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    Type("cxItemsQUANTITY", QStringLiteral("3"));
    EXPECT_EQ(messages, QStringList{tooLarge});
    messages.clear();
    Type("cxItemsPRICE", QStringLiteral("2.5"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Line("QUANTITY"), 3);
    EXPECT_EQ(Line("LSUM"), 7.5);
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT LSUM FROM INVENTORYDETAILS")).toDouble(), 7.5);
}

// Typed numbers are judged as typed, before the cells' own ranges make them 0: past the journal's
// limit they are refused naming the line and the field, at it and within it those ranges hold.
TEST_P(InventoryLineEntryTest, TypedNumbersPastTheJournalsLimitAreRefusedBeforeTheCellsRanges)
{
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    window->tmrToAvoidDoubleClick->SetEnabled(false);
    window->lstTypeChange(window->lstType->findData(InventoryType::In));
    Type("cxItemsARTICLEID", QStringLiteral("PUIT")); // priced 4.00 by its last purchase
    const double first = Line("QUANTITY");
    const struct {
        const char* Column;
        const char* Typed;
        const char* Refused; // the field named; nullptr: taken
        double Quantity, Price;
    } rows[] = {
        {"cxItemsQUANTITY", "1e15", "Quantity", first, 4},
        {"cxItemsQUANTITY", "249999999999,999", "Amount", first, 4}, // a cent past the limit at 4
        {"cxItemsQUANTITY", "249999999999,997", nullptr, 0, 4},      // at the limit; past its range
        {"cxItemsQUANTITY", "3,0004", nullptr, 3, 4},
        {"cxItemsPRICE", "1e13", "Price", 3, 4},
        {"cxItemsPRICE", "2.5", nullptr, 3, 2.5},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Typed);
        messages.clear();
        Type(r.Column, QLatin1String(r.Typed));
        EXPECT_EQ(messages, r.Refused
                                ? QStringList{QStringLiteral("Line 1, %1: ").arg(QLatin1String(r.Refused)) +
                                              QLatin1String(JournalSaveText::AmountTooLarge)}
                                : QStringList());
        EXPECT_EQ(Line("QUANTITY"), r.Quantity);
        EXPECT_EQ(Line("PRICE"), r.Price);
    }
}

} // namespace
