#pragma once
// The main window's shared row styles of grids, so that every list and document grid looks alike:
// Gridirida and Gridirida_teine colour the rows (and every second row) of a grid that can be
// edited, Disabled_Gridirida and Disabled_Gridirida_teine those of a locked or read-only one, and
// the search highlight marks the cell an incremental search found. The colours come from the
// application's palette, so they follow the desktop's theme.

#include "platform/ui/uWindowLayer.h"

#include <QColor>

class TDBGrid;
class TGridColumn;

struct TGridRowStyle {
    QColor Background;
    QColor Text;
};

struct TGridStyles {
    TGridRowStyle Gridirida;
    TGridRowStyle Gridirida_teine;
    TGridRowStyle Disabled_Gridirida;
    TGridRowStyle Disabled_Gridirida_teine;
    TGridRowStyle SearchHighlight;
};
TGridStyles SharedGridStyles();

enum class TGridStyleSet { Normal, Disabled };

// The shared colours of one cell: the row's style of the set (even rows the first of the pair, odd
// rows the alternate one), and with searchHighlight the highlight on the cell whose text the
// grid's incremental search found (the focused row, in the searched column).
void SharedGridCellStyle(const TDBGrid& grid, int row, const TGridColumn* column, TGridStyleSet set,
                         bool searchHighlight, QColor& background, QColor& text);
// Gives the grid's cells the shared colours (its OnCellStyle).
void ApplySharedGridStyles(TDBGrid& grid, TGridStyleSet set, bool searchHighlight);
