#include "platform/ui/uWholeText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

int LineEditWholeWidth(const QLineEdit& edit, const QString& text)
{
    const QFontMetrics metrics(edit.font());
    // The line editor keeps two pixels of room on each side of its text, and one for the cursor.
    const QMargins margins = edit.textMargins();
    const int inner = metrics.horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    frame.lineWidth =
        edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit) : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    return edit.style()
        ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(inner, metrics.height()), &edit)
        .width();
}

void KeepLineEditWhole(QLineEdit& edit, const QString& text)
{
    edit.setMinimumWidth(qMax(edit.minimumWidth(), LineEditWholeWidth(edit, text)));
}

int HeaderSectionWholeWidth(const QHeaderView& header, const QString& text)
{
    const QFontMetrics metrics(header.font());
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    int width = metrics.horizontalAdvance(text) + 2 * margin;
    if (header.isSortIndicatorShown())
        width += header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header) + margin;
    // The section's own frame line.
    return width + 2;
}

int WindowTitleWholeWidth(const QWidget& window)
{
    // The window manager draws the caption in the desktop's title font (bold on many desktops),
    // beside its icon and its minimise, maximise and close boxes (about a title bar's height each).
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics title(font);
    const int bar =
        qMax(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window), title.height() + 8);
    // The platform shows the application's display name after the window's own title.
    QString shown = window.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !shown.endsWith(program))
        shown += QStringLiteral(" \u2014 ") + program;
    return title.horizontalAdvance(shown) + 4 * bar;
}

void KeepTitleWhole(QWidget& window)
{
    window.setMinimumWidth(qMax(window.minimumWidth(), WindowTitleWholeWidth(window)));
}
