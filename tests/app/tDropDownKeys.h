#pragma once
// What a look-up box offers as a user drops it down (F4 in the box): the keys of its list's rows in
// the list's order, and the text its first row shows; Esc closes the list again.

#include "platform/db/uDataSet.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QTest>
#include <QList>
#include <gtest/gtest.h>

struct TDropDownRows {
    QList<qlonglong> Keys;
    QString FirstRowText; // the first row as the list shows it, its columns joined by "|"
};

inline TDropDownRows DropDownRows(TDBLookupBox& box, const QString& keyField)
{
    TDropDownRows rows;
    box.setFocus();
    QTest::keyClick(box.EditWidget(), Qt::Key_F4);
    EXPECT_TRUE(box.DroppedDown());
    TDBGrid* grid = box.ListGrid();
    if (!grid)
        return rows;
    TDataSet* list = grid->DataSet();
    const int key = list->FieldByName(keyField)->Index();
    for (int row = 0; row < list->RecordCount(); ++row)
        rows.Keys << list->RowValue(row, key).toLongLong();
    QStringList first;
    for (TGridColumn* column : grid->Columns())
        if (column->Visible() && list->RecordCount() > 0)
            first << grid->DisplayText(0, column);
    rows.FirstRowText = first.join(QLatin1Char('|'));
    QTest::keyClick(grid->View(), Qt::Key_Escape);
    EXPECT_FALSE(box.DroppedDown());
    return rows;
}
