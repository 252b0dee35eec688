#pragma once
// A tray icon: hint, icon, visibility, a pop-up menu, click and double-click handlers, balloons.

#include "platform/ui/uWindowLayer.h"
#include <QIcon>
#include <QObject>
#include <functional>

class QMenu;
class QSystemTrayIcon;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TTrayIcon(QObject* owner = nullptr, const QString& name = {});
    ~TTrayIcon() override;

    QString Hint() const;
    void SetHint(const QString& hint);
    void SetIcon(const QIcon& icon);
    bool Visible() const;
    void SetVisible(bool visible);
    void SetPopupMenu(QMenu* menu);
    void ShowBalloon(const QString& title, const QString& text, int msecs = 5000);
    // Whether the desktop has a tray at all; without one the icon stays invisible.
    static bool Available();

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

private:
    QSystemTrayIcon* FIcon;
};
