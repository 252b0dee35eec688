#include "tDataFixture.h"

#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QLabel>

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
