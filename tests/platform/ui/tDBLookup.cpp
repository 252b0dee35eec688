#include "tDataFixture.h"

#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QLabel>
#include <QTableWidget>
#include <QTest>

using LookupTest = TDataUiTest;

TEST_F(LookupTest, ABoxWritesTheChosenKeyAndHonoursItsOpenTimeFilter)
{
    TGridView view(nullptr, QStringLiteral("layGrid_Accounts"), AccountsSource.get(), QStringLiteral("ID"));
    view.AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), QStringLiteral("Code"), 60);
    view.AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Name"), 150);
    view.AddColumn(QStringLiteral("colId"), QStringLiteral("ID"), QString(), 40, false);
    Accounts->SetFilter(QStringLiteral("ID <> 99"));
    Accounts->SetFiltered(false);

    TDBLookupBox box(nullptr, QStringLiteral("cmbAccount"));
    box.SetListView(&view);
    box.SetDataSource(LinesSource.get());
    box.SetDataField(QStringLiteral("ACCOUNTID"));
    box.ListFilter = QStringLiteral("ACTIVE = 1");
    EXPECT_EQ(box.Text(), QStringLiteral("1000")); // first line's account

    int rowsWhenOpen = -1;
    QPointer<QLabel> strip;
    box.OnInitPopup = [&](TDBLookupBox*) {
        rowsWhenOpen = Accounts->RecordCount();
        strip = new QLabel(QStringLiteral("Click here to add a new account"));
        EXPECT_TRUE(view.AddToDropDown(strip));
        // The hook knows whose list is dropping down, shared view or not.
        EXPECT_EQ(TDBLookupBox::DroppingDown(), &box);
    };
    int closeUps = 0;
    box.OnCloseUp = [&](TDBLookupBox*) {
        ++closeUps;
        EXPECT_FALSE(Accounts->Filtered());
    };

    box.DropDown();
    ASSERT_TRUE(box.DroppedDown());
    EXPECT_EQ(rowsWhenOpen, 3); // the inactive account is not offered
    EXPECT_EQ(view.DropDownContainer(), box.DropDownContainer());
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->parentWidget(), box.DropDownContainer());
    EXPECT_EQ(TDBLookupBox::DroppingDown(), nullptr);
    EXPECT_EQ(TDBLookupBox::OfDropDownWidget(strip), &box);
    EXPECT_EQ(TDBLookupBox::OfDropDownWidget(&box), nullptr);
    EXPECT_TRUE(box.IncrementalSearch(QStringLiteral("50")));
    box.CloseUp(true);

    EXPECT_FALSE(box.DroppedDown());
    EXPECT_EQ(closeUps, 1);
    EXPECT_EQ(view.DropDownContainer(), nullptr);
    EXPECT_EQ(Accounts->Filter(), QStringLiteral("ID <> 99")); // the list's own filter is back
    EXPECT_EQ(Lines->State(), dsEdit);
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger(), 4);
    EXPECT_EQ(box.Text(), QStringLiteral("5000"));
    Lines->Post();
    EXPECT_EQ(Stored(QStringLiteral("select ACCOUNTID from memory.UITEST_LINES where ID = 1")).toInt(), 4);

    // Closing without a choice keeps the key; Delete clears it.
    box.DropDown();
    box.CloseUp(false);
    EXPECT_EQ(Lines->State(), dsBrowse);
    box.ClearKey();
    EXPECT_TRUE(Lines->FieldByName(QStringLiteral("ACCOUNTID"))->IsNull());
    EXPECT_EQ(box.Text(), QString());
    Lines->Cancel();
}

TEST_F(LookupTest, AnUnboundBoxKeepsItsOwnKey)
{
    TDBLookupBox box(nullptr, QStringLiteral("cmbFilterAccount"));
    box.SetListSource(AccountsSource.get(), QStringLiteral("ID"), QStringLiteral("NAME;CODE"));
    int changes = 0;
    box.OnChange = [&changes](TDBLookupBox*) { ++changes; };
    box.SetKeyValue(2);
    EXPECT_EQ(box.Text(), QStringLiteral("Sales"));
    box.DropDown();
    EXPECT_TRUE(box.IncrementalSearch(QStringLiteral("pur")));
    box.CloseUp(true);
    EXPECT_EQ(box.KeyValue().toInt(), 4);
    EXPECT_EQ(changes, 2);
    box.SetReadOnly(true);
    box.DropDown();
    EXPECT_FALSE(box.DroppedDown());
}

// A look-up cell of a grid of items, typed key by key with a user's pauses: the keys go to the shared
// cell alone and the cell keeps the chosen key (here the code); a code the list has not is told and
// stays typed until Esc; Tab takes the choice and moves on.
TEST_F(LookupTest, AnItemGridsLookUpCellTakesKeysTypedWithPauses)
{
    TGridView view(nullptr, QStringLiteral("viewCodes"), AccountsSource.get(), QStringLiteral("CODE"));
    view.AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), QStringLiteral("Code"), 60);
    view.AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Name"), 150);
    QTableWidget table(2, 2);
    auto* cell = new TLookupCellDelegate(&table, &view, QStringLiteral("CODE"));
    QStringList unknown;
    cell->OnUnknownCode = [&unknown](const QString& code) { unknown << code; };
    cell->DropDownOnEdit = [](const QModelIndex& index) { return index.data().toString().isEmpty(); };
    table.setItemDelegateForColumn(0, cell);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            table.setItem(row, column, new QTableWidgetItem);
    table.show();
    table.activateWindow();
    table.setFocus();
    table.setCurrentCell(0, 0);
    const auto editor = [&table]() -> TDBLookupBox* {
        for (TDBLookupBox* box : table.viewport()->findChildren<TDBLookupBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    const auto target = [&]() -> QWidget* {
        if (TDBLookupBox* box = editor())
            return box->DroppedDown() ? static_cast<QWidget*>(box->ListGrid()->View()) : box->EditWidget();
        return &table;
    };
    const auto type = [&](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(target(), c.toLatin1());
            QTest::qWait(20);
        }
    };
    type(QStringLiteral("4010"));
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->Text(), QStringLiteral("4010"));
    QTest::keyClick(target(), Qt::Key_Return);
    EXPECT_EQ(table.item(0, 0)->text(), QStringLiteral("4010"));
    EXPECT_TRUE(unknown.isEmpty());

    table.setCurrentCell(1, 0);
    type(QStringLiteral("4001"));
    QTest::keyClick(target(), Qt::Key_Return);
    EXPECT_EQ(unknown, QStringList{QStringLiteral("4001")});
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->DroppedDown());
    EXPECT_EQ(editor()->Text(), QStringLiteral("4001"));
    QTest::keyClick(target(), Qt::Key_Backspace);
    type(QStringLiteral("0"));
    QTest::keyClick(target(), Qt::Key_Tab);
    QTest::qWait(20);
    EXPECT_EQ(table.item(1, 0)->text(), QStringLiteral("4000"));
    EXPECT_EQ(table.currentColumn(), 1);
}

// A list the opening hook filters stands on the box's key all the same.
TEST_F(LookupTest, TheListStandsOnTheKeyAfterTheHookFiltersIt)
{
    TDBLookupBox box(nullptr, QStringLiteral("cmbKeyed"));
    box.SetListSource(AccountsSource.get(), QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    box.SetKeyValue(4);
    box.OnInitPopup = [this](TDBLookupBox*) {
        Accounts->SetFilter(QStringLiteral("ACTIVE = 1"));
        Accounts->SetFiltered(true);
    };
    box.DropDown();
    ASSERT_TRUE(box.DroppedDown());
    EXPECT_EQ(Accounts->FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("5000"));
    EXPECT_EQ(box.ListGrid()->FocusedRow(), 2);
    box.CloseUp(false);
    Accounts->SetFiltered(false);
}

// A row that would show nothing in the list's shown columns (a table's placeholder for "none") is not
// offered, whatever filter the list has while it is down; the list's own filter comes back when it
// closes, and Delete is the empty choice.
TEST_F(LookupTest, ARowThatShowsNothingIsNotOffered)
{
    const auto add = [this](const QVariant& code, const QVariant& name) {
        Accounts->Append();
        if (!code.isNull())
            Accounts->FieldByName(QStringLiteral("CODE"))->SetAsString(code.toString());
        if (!name.isNull())
            Accounts->FieldByName(QStringLiteral("NAME"))->SetAsString(name.toString());
        Accounts->FieldByName(QStringLiteral("ACTIVE"))->SetAsInteger(1);
        Accounts->Post();
    };
    add(QString(), QString());                 // the placeholder as a template writes it
    add(QVariant(), QVariant());               // and as missing values
    add(QString(), QStringLiteral("No code")); // shows its name
    const struct {
        const char* Shown;
        const char* OwnFilter; // filtered when not empty
        const char* ListFilter;
        const char* Offered;
    } cases[] = {
        {"CODE;NAME", "", "", "1000|Cash,4000|Sales,4010|Old sales,5000|Purchases,|No code"},
        {"CODE", "", "", "1000|Cash,4000|Sales,4010|Old sales,5000|Purchases"},
        {"NAME", "ACTIVE = 1", "", "1000|Cash,4000|Sales,5000|Purchases,|No code"},
        {"CODE;NAME", "ID <> 99", "ACTIVE = 0", "4010|Old sales"},
        {"ID", "", "", "1000|Cash,4000|Sales,4010|Old sales,5000|Purchases,|,|,|No code"}, // a number shows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown + std::string(" / ") + c.OwnFilter + " / " + c.ListFilter);
        Accounts->SetFilter(QLatin1String(c.OwnFilter));
        Accounts->SetFiltered(*c.OwnFilter != 0);
        TDBLookupBox box(nullptr, QStringLiteral("cmbShown"));
        box.SetListSource(AccountsSource.get(), QStringLiteral("ID"), QLatin1String(c.Shown));
        box.ListFilter = QLatin1String(c.ListFilter);
        box.show();
        QTest::keyClick(box.EditWidget(), Qt::Key_F4);
        ASSERT_TRUE(box.DroppedDown());
        QStringList offered;
        for (int row = 0; row < Accounts->RecordCount(); ++row)
            offered << Accounts->RowValue(row, Accounts->FieldByName(QStringLiteral("CODE"))->Index())
                               .toString() +
                           QLatin1Char('|') +
                           Accounts->RowValue(row, Accounts->FieldByName(QStringLiteral("NAME"))->Index())
                               .toString();
        EXPECT_EQ(offered.join(QLatin1Char(',')).toStdString(), c.Offered);
        QTest::keyClick(box.ListGrid()->View(), Qt::Key_Return);
        EXPECT_FALSE(box.DroppedDown());
        EXPECT_TRUE(box.KeyValue().isValid());
        // The list's own rows again once it is up.
        EXPECT_EQ(Accounts->Filter(), QLatin1String(c.OwnFilter));
        EXPECT_EQ(Accounts->Filtered(), *c.OwnFilter != 0);
        // Delete empties the box.
        QTest::keyClick(box.EditWidget(), Qt::Key_Delete);
        EXPECT_FALSE(box.KeyValue().isValid());
        EXPECT_TRUE(box.Text().isEmpty());
    }
    Accounts->SetFiltered(false);
    EXPECT_EQ(Accounts->RecordCount(), 7);
}
