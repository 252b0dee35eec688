/*
 * Wraps Qt's system tray icon and passes its activations on to two optional handlers. The Qt icon
 * is a child of this object and goes with it.
 */
#include "platform/ui/uTrayIcon.h"

#include <QSystemTrayIcon>

TTrayIcon::TTrayIcon(QObject* owner, const QString& name) : QObject(owner), FIcon(new QSystemTrayIcon(this))
{
    if (!name.isEmpty())
        setObjectName(name);
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The handlers are read when the event comes, so they may be set or replaced at any time
        // after construction; an empty one is skipped.
        if (reason == QSystemTrayIcon::Trigger && OnClick)
            OnClick();
        else if (reason == QSystemTrayIcon::DoubleClick && OnDblClick)
            OnDblClick();
    });
}

TTrayIcon::~TTrayIcon() = default;

QString TTrayIcon::Hint() const
{
    return FIcon->toolTip();
}

void TTrayIcon::SetHint(const QString& hint)
{
    FIcon->setToolTip(hint);
}

void TTrayIcon::SetIcon(const QIcon& icon)
{
    FIcon->setIcon(icon);
}

bool TTrayIcon::Visible() const
{
    return FIcon->isVisible();
}

void TTrayIcon::SetVisible(bool visible)
{
    // Without a tray a request to show becomes a request to hide, so Visible then reports false.
    FIcon->setVisible(visible && Available());
}

void TTrayIcon::SetPopupMenu(QMenu* menu)
{
    FIcon->setContextMenu(menu);
}

void TTrayIcon::ShowBalloon(const QString& title, const QString& text, int msecs)
{
    if (FIcon->isVisible())
        FIcon->showMessage(title, text, QSystemTrayIcon::Information, msecs);
}

bool TTrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
