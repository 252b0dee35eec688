#pragma once
// The width a line editor gives its text, laid out as the editor paints it: the contents area its
// style leaves inside the frame, less the text margins and the two pixels the editor keeps on each
// side. Text wider than that scrolls, and the user sees only its end.

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

inline int LineEditTextRoom(const QLineEdit& edit)
{
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    frame.rect = edit.rect();
    frame.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit) : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &edit);
    const QMargins margins = edit.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}
