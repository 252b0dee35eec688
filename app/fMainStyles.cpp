/*
 * Turns the application palette into row colours and feeds them to a grid through its cell
 * callback. ApplySharedGridStyles installs the callback, which asks SharedGridCellStyle for the
 * colours of one cell. The styles are built anew on each call, so a changed palette needs no new
 * installation.
 */
#include "app/fMainStyles.h"

#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QPalette>

TGridStyles SharedGridStyles()
{
    const QPalette p = QApplication::palette();
    TGridStyles s;
    s.Gridirida = {p.color(QPalette::Base), p.color(QPalette::Text)};
    s.Gridirida_teine = {p.color(QPalette::AlternateBase), p.color(QPalette::Text)};
    // Where a theme gives both row kinds one colour, the second is darkened to keep the stripes:
    // white at 255 becomes about 240.
    if (s.Gridirida_teine.Background == s.Gridirida.Background)
        s.Gridirida_teine.Background = s.Gridirida.Background.darker(106);
    s.Disabled_Gridirida = {p.color(QPalette::Button), p.color(QPalette::WindowText)};
    s.Disabled_Gridirida_teine = {p.color(QPalette::Button).darker(106), p.color(QPalette::WindowText)};
    s.SearchHighlight = {p.color(QPalette::Highlight), p.color(QPalette::HighlightedText)};
    return s;
}

void SharedGridCellStyle(const TDBGrid& grid, int row, const TGridColumn* column, TGridStyleSet set,
                         bool searchHighlight, QColor& background, QColor& text)
{
    const TGridStyles s = SharedGridStyles();
    const bool odd = row % 2 != 0;
    const TGridRowStyle& style = set == TGridStyleSet::Normal
                                     ? (odd ? s.Gridirida_teine : s.Gridirida)
                                     : (odd ? s.Disabled_Gridirida_teine : s.Disabled_Gridirida);
    background = style.Background;
    text = style.Text;
    if (!searchHighlight || grid.IncSearchText().isEmpty() || row != grid.FocusedRow())
        return;
    // The sort column wins over the focused one, so the highlight can lie outside the focused
    // cell.
    const TGridColumn* searched = grid.SortColumn() ? grid.SortColumn() : grid.FocusedColumn();
    if (column != searched)
        return;
    background = s.SearchHighlight.Background;
    text = s.SearchHighlight.Text;
}

void ApplySharedGridStyles(TDBGrid& grid, TGridStyleSet set, bool searchHighlight)
{
    // Both options are captured by value, so calling this again is how a grid changes its set.
    grid.OnCellStyle = [set, searchHighlight](TDBGrid* g, int row, TGridColumn* column, QColor& background,
                                              QColor& text, QFont&) {
        SharedGridCellStyle(*g, row, column, set, searchHighlight, background, text);
    };
}
