#pragma once
// A data grid driven as a user drives it: keys go where the focus would be (the open list of a
// look-up cell, else the open cell editor, a look-up's line of text among them, else the grid), and
// what the window queued on a key runs before the next one, as between a person's keys; clicks land
// on a cell or on a row of the open list.

#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

class TGridKeys {
public:
    explicit TGridKeys(TDBGrid* grid) : FGrid(grid) {}

    QWidget* Target() const
    {
        if (TDBLookupBox* box = FGrid->LookupEditor())
            return box->DroppedDown() ? box->ListGrid()->View() : static_cast<QWidget*>(box->EditWidget());
        if (QWidget* editor = FGrid->ActiveEditor())
            return editor;
        return FGrid->View();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(Target(), key, modifiers);
        QCoreApplication::processEvents();
    }
    // One key per character, each to where the one before left the focus (the first opens the list).
    void Type(const QString& text) const
    {
        for (const QChar c : text) {
            QTest::keyClick(Target(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    }
    void Focus(int row, TGridColumn* column) const
    {
        FGrid->SetFocusedRow(row);
        FGrid->SetFocusedColumn(column);
    }
    bool ListDown() const { return FGrid->LookupEditor() && FGrid->LookupEditor()->DroppedDown(); }
    void ClickCell(int row, TGridColumn* column) const
    {
        emit FGrid->View()->clicked(FGrid->Model()->index(row, column->Index()));
        QCoreApplication::processEvents();
    }
    // A click on a row of the open list.
    void ClickListRow(int row) const
    {
        TDBGrid* list = FGrid->LookupEditor()->ListGrid();
        emit list->View()->clicked(list->Model()->index(row, 0));
        QCoreApplication::processEvents();
    }

private:
    TDBGrid* FGrid;
};
