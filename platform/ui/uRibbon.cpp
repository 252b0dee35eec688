/*
 * Builds the ribbon's widgets and keeps one command object behind the buttons and menu entries
 * that show it. A changed caption, hint, icon or state goes through Sync, which rewrites the
 * linked widgets and then climbs to the commands whose drop-down lists this one. Clicks run the
 * other way: a widget's signal calls Click with the name of its group or menu. Menus keep a list
 * of entries, build their QMenu on first request and refill it in place after changes. Give a
 * command its drop-down and icon before making its buttons, as menu and button style are chosen
 * then.
 */
#include "platform/ui/uRibbon.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Dynamic property that MakeButton sets on a button with a menu, so that Sync can return to the
// right popup mode after it had to change it.
const char* const SplitButtonProperty = "ribbonSplit";

// Searches all levels below root and returns the first match, so an object is found only when root
// owns it, directly or through other objects.
template <typename T> T* FindByName(const QObject* root, const QString& name)
{
    for (T* item : root->findChildren<T*>())
        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

// Captions keep '&' for the accelerator, as the program's captions are written that way.
QString ButtonText(const QString& caption)
{
    return caption;
}

const char* const LargeButtonProperty = "ribbonLargeButton";

// A large button's caption of several words goes on two lines, broken at the blank nearest its middle,
// so that a tab's groups fit a window of the size the main window opens with.
QString LargeButtonText(const QString& caption)
{
    QString text = ButtonText(caption);
    const int middle = int(text.size()) / 2;
    int at = -1;
    // "Print all labels" has 16 characters, so its middle is 8; the blanks at 5 and 9 lie 3 and 1
    // away, and the break goes to 9. On a tie the earlier blank stays.
    for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') && (at < 0 || qAbs(i - middle) < qAbs(at - middle)))
            at = i;
    // Leaves a caption without a blank (-1) or with only a leading one (0) on one line.
    if (at > 0)
        text[at] = QLatin1Char('\n');
    return text;
}

// A large button is never squeezed narrower than its caption (a narrow window cuts the ribbon at its
// end instead), nor narrower than the ribbon's least width.
void KeepLargeButtonWhole(QToolButton* button)
{
    if (button->property(LargeButtonProperty).toBool())
        button->setMinimumWidth(qMax(56, button->sizeHint().width()));
}
} // namespace

// --- TRibbonCommand

TRibbonCommand::TRibbonCommand(QObject* owner, const QString& name, const QString& caption)
    : QObject(owner), FCaption(caption)
{
    setObjectName(name);
}

void TRibbonCommand::SetCaption(const QString& caption)
{
    FCaption = caption;
    Sync();
}

void TRibbonCommand::SetHint(const QString& hint)
{
    FHint = hint;
    Sync();
}

void TRibbonCommand::SetVisible(bool visible)
{
    FVisible = visible;
    Sync();
}

void TRibbonCommand::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    Sync();
}

void TRibbonCommand::SetAvailable(bool available)
{
    FAvailable = available;
    Sync();
}

void TRibbonCommand::SetIcon(const QIcon& icon)
{
    FIcon = icon;
    Sync();
}

// The handler reads the place of the click through ClickedIn(). The former value is put back
// afterwards, so a handler that clicks the same command again finds its own place unchanged when
// the inner call returns.
void TRibbonCommand::Click(const QString& via)
{
    if (!FVisible || !Enabled() || !OnClick)
        return;
    const QString previous = FClickedIn;
    FClickedIn = via;
    OnClick(this);
    FClickedIn = previous;
}

void TRibbonCommand::Link(QAction* action)
{
    // A menu's refill deletes its old actions, which leaves null pointers here; without this the
    // list would grow with each refill.
    FActions.removeIf([](const QPointer<QAction>& a) { return a.isNull(); });
    FActions.append(action);
    Sync();
}

void TRibbonCommand::Link(QToolButton* button)
{
    FButtons.append(button);
    Sync();
}

// The link is kept on both sides: the command knows its menu, and the menu lists the command in
// FOwners so that a change among its entries reaches the command's buttons. The old menu must
// forget the command first, or it would go on syncing it.
void TRibbonCommand::SetDropDown(TRibbonMenu* menu)
{
    if (FDropDown)
        FDropDown->FOwners.removeAll(this);
    FDropDown = menu;
    if (menu)
        menu->FOwners.append(this);
    Sync();
}

bool TRibbonCommand::OffersMenu() const
{
    return FDropDown && FDropDown->OffersSomething();
}

void TRibbonCommand::Sync()
{
    // Without a command of its own to run, a button or entry still opens a menu that offers one.
    const bool menuOnly = !Enabled() && OffersMenu();
    for (const QPointer<QAction>& a : FActions) {
        if (!a)
            continue;
        a->setText(ButtonText(FCaption));
        // Without a hint the caption serves as tooltip, less its accelerator mark: "&Open" gives
        // "Open".
        a->setToolTip(FHint.isEmpty() ? QString(FCaption).remove(QLatin1Char('&')) : FHint);
        a->setIcon(FIcon);
        a->setVisible(FVisible);
        a->setEnabled(Enabled() || menuOnly);
    }
    for (const QPointer<QToolButton>& b : FButtons) {
        if (!b)
            continue;
        b->setText(b->property(LargeButtonProperty).toBool() ? LargeButtonText(FCaption)
                                                             : ButtonText(FCaption));
        b->setToolTip(FHint.isEmpty() ? QString(FCaption).remove(QLatin1Char('&')) : FHint);
        b->setIcon(FIcon);
        b->setVisible(FVisible);
        b->setEnabled(Enabled() || menuOnly);
        // A split button whose own command cannot run would have a dead main part, so the whole
        // button opens the menu until the command is enabled again.
        if (b->menu())
            b->setPopupMode(!menuOnly && b->property(SplitButtonProperty).toBool()
                                ? QToolButton::MenuButtonPopup
                                : QToolButton::InstantPopup);
        // Comes last, since the size hint depends on the text, icon and popup mode set above.
        KeepLargeButtonWhole(b);
    }
    // The buttons and entries whose menus list this command follow its state. Menus nest a few
    // levels at most; the bound keeps a menu that lists its own owner from going round.
    static int depth = 0;
    // The counter is static, so it counts nested Sync calls over all commands. A call that finds
    // it at 9 has updated its own widgets but passes nothing further up.
    if (depth > 8)
        return;
    ++depth;
    for (const QPointer<TRibbonMenu>& menu : FMenusIn)
        if (menu)
            for (const QPointer<TRibbonCommand>& owner : menu->FOwners)
                if (owner && owner != this)
                    owner->Sync();
    --depth;
}

// --- TRibbonMenu

TRibbonMenu::TRibbonMenu(QObject* owner, const QString& name) : QObject(owner)
{
    setObjectName(name);
}

TRibbonMenu::~TRibbonMenu()
{
    delete FMenu;
}

// The same command may be listed twice, but the menu enters itself in FMenusIn once, so a change
// does not sync the owners twice. The owners are synced after the entry is appended, because a
// first usable entry can turn a disabled button into one that opens its menu.
void TRibbonMenu::AddCommand(TRibbonCommand* command)
{
    FEntries.append({command});
    if (command && !command->FMenusIn.contains(this))
        command->FMenusIn.append(this);
    for (const QPointer<TRibbonCommand>& owner : FOwners)
        if (owner)
            owner->Sync();
    FDirty = true;
    // An existing QMenu is refilled at once, so entries added by an OnPopup handler are there when
    // the menu shows. Before the first Menu() call the dirty flag alone is enough.
    if (FMenu)
        Rebuild();
}

void TRibbonMenu::AddSeparator()
{
    FEntries.append({nullptr});
    FDirty = true;
    if (FMenu)
        Rebuild();
}

void TRibbonMenu::Remove(TRibbonCommand* command)
{
    // Takes out each entry of the command, not just the first.
    FEntries.removeIf([command](const TEntry& e) { return e.Command == command; });
    FDirty = true;
    if (FMenu)
        Rebuild();
}

void TRibbonMenu::Clear()
{
    FEntries.clear();
    FDirty = true;
    if (FMenu)
        Rebuild();
}

// Goes down through submenus until it meets a visible entry that can run. A hidden entry does not
// count, even if its submenu has usable ones. The depth bound ends the search where menus list
// each other in a circle.
bool TRibbonMenu::OffersSomething(int depth) const
{
    if (depth > 8)
        return false;
    for (const TEntry& e : FEntries)
        if (e.Command && e.Command->Visible() &&
            (e.Command->Enabled() || (e.Command->DropDown() && e.Command->DropDown() != this &&
                                      e.Command->DropDown()->OffersSomething(depth + 1))))
            return true;
    return false;
}

QList<TRibbonCommand*> TRibbonMenu::Commands() const
{
    QList<TRibbonCommand*> result;
    for (const TEntry& e : FEntries)
        if (e.Command)
            result << e.Command;
    return result;
}

void TRibbonMenu::Popup()
{
    if (OnPopup)
        OnPopup(this);
}

QMenu* TRibbonMenu::Menu()
{
    if (!FMenu) {
        // Created without a parent, so the destructor has to delete it.
        FMenu = new QMenu;
        FMenu->setObjectName(objectName() + QStringLiteral("_menu"));
        QObject::connect(FMenu, &QMenu::aboutToShow, this, [this] { Popup(); });
    }
    if (FDirty)
        Rebuild();
    return FMenu;
}

void TRibbonMenu::Rebuild()
{
    // Cleared before the entries are walked, because a submenu's Menu() may lead back here. If A
    // lists B and B lists A, the inner call finds A's QMenu present and not dirty, and returns it
    // instead of recursing.
    FDirty = false;
    if (!FMenu)
        return;
    FMenu->clear();
    for (const TEntry& e : FEntries) {
        if (!e.Command) {
            FMenu->addSeparator();
            continue;
        }
        TRibbonCommand* cmd = e.Command;
        QAction* action = nullptr;
        // A command listed in its own drop-down becomes a plain entry, as a menu cannot be its own
        // submenu.
        if (cmd->DropDown() && cmd->DropDown() != this) {
            action = FMenu->addMenu(cmd->DropDown()->Menu());
        } else {
            action = FMenu->addAction(cmd->Caption());
            const QString via = objectName();
            // The command is the connection's context object, so the connection ends with it. The
            // menu's name is copied now; a later rename shows only after the next refill.
            QObject::connect(action, &QAction::triggered, cmd, [cmd, via] { cmd->Click(via); });
        }
        // Linking also syncs, which gives the new action its hint, icon and state, and a submenu
        // entry its caption.
        cmd->Link(action);
    }
}

// --- TRibbonGroup

TRibbonGroup::TRibbonGroup(QWidget* parent, const QString& name, const QString& caption) : QWidget(parent)
{
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 0);
    outer->setSpacing(0);
    FButtons = new QHBoxLayout;
    FButtons->setSpacing(2);
    FButtons->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addLayout(FButtons, 1);
    FCaption = new QLabel(caption, this);
    FCaption->setAlignment(Qt::AlignCenter);
    FCaption->setStyleSheet(QStringLiteral("color: #555;"));
    outer->addWidget(FCaption);
}

QString TRibbonGroup::Caption() const
{
    return FCaption->text();
}

void TRibbonGroup::SetCaption(const QString& caption)
{
    FCaption->setText(caption);
}

QToolButton* TRibbonGroup::MakeButton(TRibbonCommand* command, bool split)
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    if (TRibbonMenu* menu = command->DropDown()) {
        button->setMenu(menu->Menu());
        button->setPopupMode(split ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
        // Must be set before Link below, whose Sync reads it to choose the popup mode.
        button->setProperty(SplitButtonProperty, split);
    }
    const QString via = objectName();
    connect(button, &QToolButton::clicked, command, [command, via] { command->Click(via); });
    command->Link(button);
    return button;
}

QToolButton* TRibbonGroup::AddLargeButton(TRibbonCommand* command, bool split)
{
    // Ends the current column of small buttons, so that the next small one starts a new column to
    // the right of this button.
    FSmall = nullptr;
    QToolButton* button = MakeButton(command, split);
    button->setToolButtonStyle(command->Icon().isNull() ? Qt::ToolButtonTextOnly
                                                        : Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->setMinimumHeight(66);
    // Link has already synced the button as an ordinary one, so the two-line text and the least
    // width are applied here by hand. Later syncs see the property and do the same.
    button->setProperty(LargeButtonProperty, true);
    button->setText(LargeButtonText(command->Caption()));
    KeepLargeButtonWhole(button);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    FButtons->addWidget(button);
    return button;
}

QToolButton* TRibbonGroup::AddSmallButton(TRibbonCommand* command)
{
    // The rows run from 0 to 2; a fourth small button in a row finds the count at 3 and opens a
    // new column.
    if (!FSmall || FSmallCount == 3) {
        FSmall = new QGridLayout;
        FSmall->setSpacing(0);
        FSmallCount = 0;
        FButtons->addLayout(FSmall);
    }
    QToolButton* button = MakeButton(command, true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FSmall->addWidget(button, FSmallCount++, 0, Qt::AlignLeft);
    return button;
}

void TRibbonGroup::AddSeparator()
{
    FSmall = nullptr;
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    FButtons->addWidget(line);
}

// --- TRibbonTab

TRibbonTab::TRibbonTab(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(0);
    // A tab is never narrower than its groups: a window narrower than the ribbon cuts the tab at its
    // end instead of pushing a group's buttons over each other.
    FLayout->setSizeConstraint(QLayout::SetMinimumSize);
    // The stretch stays the last item and takes up spare width, which keeps the groups at the
    // left.
    FLayout->addStretch(1);
}

TRibbonGroup* TRibbonTab::AddGroup(const QString& name, const QString& caption)
{
    auto* group = new TRibbonGroup(this, name, caption);
    const int at = FLayout->count() - 1; // before the stretch
    // The first group finds only the stretch (count 1, at 0) and gets no line. For the second,
    // count is 2: the line goes in at 1, and the group, counted anew, at 2.
    if (at > 0) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        FLayout->insertWidget(at, line);
    }
    FLayout->insertWidget(FLayout->count() - 1, group);
    return group;
}

// --- TRibbon

TRibbon::TRibbon(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FTabs = new QTabWidget(this);
    FTabs->setDocumentMode(true);
    FTabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FTabs->setFixedHeight(118);
    layout->addWidget(FTabs);
    FAppMenu = new TRibbonMenu(this, QStringLiteral("ApplicationMenu"));
    FAppButton = new QToolButton(this);
    FAppButton->setText(QStringLiteral("File"));
    FAppButton->setPopupMode(QToolButton::InstantPopup);
    FAppButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FAppButton->setStyleSheet(
        QStringLiteral("QToolButton { background: #2b579a; color: white; padding: 3px 12px; }"
                       "QToolButton::menu-indicator { image: none; }"));
    // Menu() creates the QMenu now, while it is still empty. Later entries refill this same
    // object, so the button never needs another one.
    FAppButton->setMenu(FAppMenu->Menu());
    FTabs->setCornerWidget(FAppButton, Qt::TopLeftCorner);
}

void TRibbon::SetApplicationButtonCaption(const QString& caption)
{
    FAppButton->setText(caption);
}

TRibbonTab* TRibbon::AddTab(const QString& name, const QString& caption)
{
    auto* tab = new TRibbonTab(FTabs, name);
    FTabs->addTab(tab, caption);
    return tab;
}

void TRibbon::SetActiveTab(const QString& name)
{
    // An unknown name leaves the current tab as it is.
    if (TRibbonTab* tab = FindTab(name))
        FTabs->setCurrentWidget(tab);
}

QString TRibbon::ActiveTab() const
{
    return FTabs->currentWidget() ? FTabs->currentWidget()->objectName() : QString();
}

void TRibbon::SetTabVisible(const QString& name, bool visible)
{
    if (TRibbonTab* tab = FindTab(name))
        FTabs->setTabVisible(FTabs->indexOf(tab), visible);
}

// The ribbon owns the command, which is what lets FindCommand see it. It appears nowhere until it
// is added to a group or a menu.
TRibbonCommand* TRibbon::AddCommand(const QString& name, const QString& caption,
                                    std::function<void(TRibbonCommand*)> onClick)
{
    auto* command = new TRibbonCommand(this, name, caption);
    command->OnClick = std::move(onClick);
    return command;
}

TRibbonMenu* TRibbon::AddMenu(const QString& name)
{
    return new TRibbonMenu(this, name);
}

TRibbonCommand* TRibbon::FindCommand(const QString& name) const
{
    return FindByName<TRibbonCommand>(this, name);
}

// Also finds the application menu, under the name "ApplicationMenu", since the ribbon owns it like
// the others.
TRibbonMenu* TRibbon::FindMenu(const QString& name) const
{
    return FindByName<TRibbonMenu>(this, name);
}

TRibbonTab* TRibbon::FindTab(const QString& name) const
{
    return FindByName<TRibbonTab>(this, name);
}
