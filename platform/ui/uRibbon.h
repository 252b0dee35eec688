#pragma once
// The ribbon: tabs of groups of large and small buttons, split and drop-down buttons with menus,
// and the application menu. Every command is a named component found by FindCommand; the same
// command may sit in several places (a button and menu entries), and its handler learns through
// ClickedIn() which menu or group it was clicked in.

#include "platform/ui/uWindowLayer.h"
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QTabWidget;
class QToolButton;
class QHBoxLayout;
class QGridLayout;
class TRibbonMenu;

class TRibbonCommand : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
public:
    explicit TRibbonCommand(QObject* owner, const QString& name, const QString& caption = {});

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    QString Description() const { return FDescription; }
    void SetDescription(const QString& description) { FDescription = description; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    // Enabled as the program's state and the rights set it, and available: a command whose window is
    // not part of the program is unavailable, so no rights change can enable it.
    bool Enabled() const { return FEnabled && FAvailable; }
    void SetEnabled(bool enabled);
    bool Available() const { return FAvailable; }
    void SetAvailable(bool available);
    QIcon Icon() const { return FIcon; }
    void SetIcon(const QIcon& icon);

    // The menu under a split or drop-down button, or the submenu of a menu entry.
    TRibbonMenu* DropDown() const { return FDropDown; }
    void SetDropDown(TRibbonMenu* menu);
    // Whether its drop-down holds a command that can be run: a button whose own command is not
    // available still opens such a menu, so the commands under it stay within reach.
    bool OffersMenu() const;

    std::function<void(TRibbonCommand* sender)> OnClick;
    // Runs OnClick as a click in the named menu or group would, when visible and enabled.
    void Click(const QString& via = {});
    // Name of the menu or group of the click being handled.
    QString ClickedIn() const { return FClickedIn; }

    // Places that show the command; kept in step with its caption, hint, visibility and state.
    void Link(QAction* action);
    void Link(QToolButton* button);

private:
    friend class TRibbonMenu;
    void Sync();
    QString FCaption, FHint, FDescription, FClickedIn;
    QIcon FIcon;
    bool FVisible = true;
    bool FEnabled = true;
    bool FAvailable = true;
    TRibbonMenu* FDropDown = nullptr;
    QList<QPointer<QAction>> FActions;
    QList<QPointer<QToolButton>> FButtons;
    QList<QPointer<TRibbonMenu>> FMenusIn; // menus that list it, whose owners follow its state
};

// A menu of commands and separators; a command with a drop-down shows as a submenu.
class TRibbonMenu : public QObject {
    Q_OBJECT
public:
    explicit TRibbonMenu(QObject* owner, const QString& name);
    ~TRibbonMenu() override;

    void AddCommand(TRibbonCommand* command);
    void AddSeparator();
    void Remove(TRibbonCommand* command);
    void Clear();
    QList<TRibbonCommand*> Commands() const;
    // Whether a visible entry can be run, or opens a submenu that has one.
    bool OffersSomething(int depth = 0) const;

    // Runs each time the menu drops down, before it shows.
    std::function<void(TRibbonMenu* sender)> OnPopup;
    void Popup(); // runs OnPopup as a drop-down would

    QMenu* Menu(); // the Qt menu, rebuilt after changes

private:
    friend class TRibbonCommand;
    void Rebuild();
    struct TEntry {
        QPointer<TRibbonCommand> Command; // null: separator
    };
    QList<TEntry> FEntries;
    QList<QPointer<TRibbonCommand>> FOwners; // commands whose drop-down it is
    QMenu* FMenu = nullptr;
    bool FDirty = true;
};

class TRibbonGroup : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    TRibbonGroup(QWidget* parent, const QString& name, const QString& caption);
    QString Caption() const;
    void SetCaption(const QString& caption);
    // A large button (text under the icon); with a drop-down, a split button when the command has
    // its own action (split = true), else a button that only drops the menu down.
    QToolButton* AddLargeButton(TRibbonCommand* command, bool split = true);
    // Small buttons stack three to a column.
    QToolButton* AddSmallButton(TRibbonCommand* command);
    void AddSeparator();

private:
    QToolButton* MakeButton(TRibbonCommand* command, bool split);
    QHBoxLayout* FButtons;
    class QLabel* FCaption;
    QGridLayout* FSmall = nullptr;
    int FSmallCount = 0;
};

class TRibbonTab : public QWidget {
    Q_OBJECT
public:
    TRibbonTab(QWidget* parent, const QString& name);
    TRibbonGroup* AddGroup(const QString& name, const QString& caption);

private:
    QHBoxLayout* FLayout;
};

class TRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TRibbon(QWidget* parent = nullptr, const QString& name = QStringLiteral("dxRibbon1"));

    TRibbonTab* AddTab(const QString& name, const QString& caption);
    void SetActiveTab(const QString& name);
    QString ActiveTab() const;
    void SetTabVisible(const QString& name, bool visible);

    TRibbonCommand* AddCommand(const QString& name, const QString& caption,
                               std::function<void(TRibbonCommand*)> onClick = {});
    TRibbonMenu* AddMenu(const QString& name);
    // The application menu, behind the button left of the tabs.
    TRibbonMenu* ApplicationMenu() const { return FAppMenu; }
    void SetApplicationButtonCaption(const QString& caption);

    // By name without regard to case; null when missing.
    TRibbonCommand* FindCommand(const QString& name) const;
    TRibbonMenu* FindMenu(const QString& name) const;
    TRibbonTab* FindTab(const QString& name) const;

    QTabWidget* Tabs() const { return FTabs; }

private:
    QTabWidget* FTabs;
    TRibbonMenu* FAppMenu;
    QToolButton* FAppButton;
};
