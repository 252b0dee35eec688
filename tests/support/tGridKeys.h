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
        if (QWidget* target = FGrid->EditorKeyTarget())
            return target;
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
    // A look-up cell filled as the user fills it: the cell focused in the active window, the text
    // typed (the first key opens the cell) and Tab. False when the cell stays open on the text, which
    // Escape then drops.
    bool TypeAndTab(int row, TGridColumn* column, const QString& text) const
    {
        Focus(row, column);
        FGrid->window()->activateWindow();
        QCoreApplication::processEvents();
        FGrid->View()->setFocus();
        Type(text);
        Press(Qt::Key_Tab);
        if (FGrid->ActiveEditor() && FGrid->FocusedColumn() == column) {
            Press(Qt::Key_Escape);
            return false;
        }
        return true;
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
