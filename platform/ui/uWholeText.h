#pragma once
// The room a text needs to show whole in a control's own font and style: a layout short of room, a
// saved column layout or a translation never cuts a field's value, a grid's heading or a window's
// title.

#include <QString>

class QHeaderView;
class QLineEdit;
class QWidget;

// The width a line editor needs to show text whole: the text in the editor's font, its inner margins
// and the frame its style draws.
int LineEditWholeWidth(const QLineEdit& edit, const QString& text);
// Keeps the editor at least that wide.
void KeepLineEditWhole(QLineEdit& edit, const QString& text);

// The width a heading section needs for its text: the text in the heading's font and the margins
// the style keeps either side (and the sort mark's room when the heading shows one).
int HeaderSectionWholeWidth(const QHeaderView& header, const QString& text);

// The width a window needs for its whole title beside the icon and the close box the window manager
// draws, in the desktop's title font.
int WindowTitleWholeWidth(const QWidget& window);
// Keeps the window at least that wide.
void KeepTitleWhole(QWidget& window);
