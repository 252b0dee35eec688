/*
 * Drives the ribbon, the timer and the progress window from code by clicking buttons, triggering
 * menu actions and firing the timer by hand. A ribbon command is created once and then placed in
 * menus and on buttons; these follow its state and pass their clicks to its one handler, together
 * with the name of the place. A command can also drop down a menu whose entries drop down menus of
 * their own, and availability then travels up that chain to the button.
 */
#include "tUiFixture.h"

#include "platform/ui/uProgress.h"
#include "platform/ui/uRibbon.h"
#include "platform/rtl/uTimer.h"

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

TEST(Ribbon, CommandsAreFoundShownAndToldWhereTheyWereClicked)
{
    TRibbon ribbon;
    QStringList clicks;
    // Logs the command and the place of the click, such as "menCash@grpDocuments", so that one
    // command used in two menus can be told apart.
    auto handler = [&clicks](TRibbonCommand* sender) {
        clicks << sender->objectName() + "@" + sender->ClickedIn();
    };
    TRibbonCommand* cash = ribbon.AddCommand(QStringLiteral("menCash"), QStringLiteral("&Cash"), handler);
    TRibbonCommand* types =
        ribbon.AddCommand(QStringLiteral("menPaymentTypes"), QStringLiteral("Payment Types"), handler);
    TRibbonMenu* cashMenu = ribbon.AddMenu(QStringLiteral("popCash"));
    TRibbonMenu* bankMenu = ribbon.AddMenu(QStringLiteral("popBank"));
    cashMenu->AddCommand(types);
    bankMenu->AddSeparator();
    bankMenu->AddCommand(types);
    cash->SetDropDown(cashMenu);
    TRibbonGroup* group = ribbon.AddTab(QStringLiteral("ribTasks"), QStringLiteral("Tasks"))
                              ->AddGroup(QStringLiteral("grpDocuments"), QStringLiteral("Documents"));
    QToolButton* button = group->AddLargeButton(cash);
    int popups = 0;
    bankMenu->OnPopup = [&popups](TRibbonMenu*) { ++popups; };

    // The name was registered as "menPaymentTypes", so the look-up ignores case. An unknown name
    // gives null.
    EXPECT_EQ(ribbon.FindCommand(QStringLiteral("MENPAYMENTTYPES")), types);
    EXPECT_EQ(ribbon.FindCommand(QStringLiteral("menMissing")), nullptr);

    button->click();
    // The bank menu begins with a separator, so its command is the last action; in the cash menu
    // it is the first.
    bankMenu->Menu()->actions().last()->trigger();
    cashMenu->Menu()->actions().first()->trigger();
    // Opening the menu on screen would need a user, so the signal that Qt sends just before
    // showing it is emitted by hand.
    emit bankMenu->Menu()->aboutToShow();
    EXPECT_EQ(clicks,
              (QStringList{"menCash@grpDocuments", "menPaymentTypes@popBank", "menPaymentTypes@popCash"}));
    EXPECT_EQ(popups, 1);

    // Disabled or hidden commands do nothing, on every surface.
    types->SetEnabled(false);
    cash->SetVisible(false);
    EXPECT_FALSE(bankMenu->Menu()->actions().last()->isEnabled());
    EXPECT_TRUE(button->isHidden());
    // Calling Click directly goes round the greyed or hidden widgets, which shows that the command
    // itself refuses. The log stays at its three entries.
    types->Click(QStringLiteral("popBank"));
    cash->Click();
    EXPECT_EQ(clicks.size(), 3);
}

TEST(Timer, FiresOnlyWhileEnabled)
{
    int ticks = 0;
    TTimer timer(nullptr, QStringLiteral("TopMostTimer"), 50, false);
    timer.OnTimer = [&ticks](TTimer* t) {
        ++ticks;
        t->SetEnabled(false); // one-shot, as the program's timers do it
    };
    // Fire stands in for the interval running out, so the test needs no event loop or waiting. It
    // returns whether the timer was enabled to run.
    EXPECT_FALSE(timer.Fire());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Fire());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(ticks, 1);
}

TEST(ProgressWindow, CancelOnlyRaisesAFlagThatEachShowClears)
{
    TProgressForm progress;
    EXPECT_FALSE(progress.CancelVisible());
    progress.SetCancelVisible(true);
    EXPECT_EQ(progress.height(), 140);
    progress.SetMax(10);
    progress.SetPosition(12); // clamped to the bar
    EXPECT_EQ(progress.Position(), 10);
    progress.btnCancel->click();
    EXPECT_TRUE(progress.Cancelled());
    EXPECT_TRUE(progress.isHidden()); // the caller decides when to stop
    // Showing the window again starts a new run, so a cancel from the last one must not carry
    // over.
    progress.Show();
    EXPECT_FALSE(progress.Cancelled());
    progress.Hide();
}

// A button whose own command is not available still drops its menu down while the menu offers a
// command, also through a submenu entry; it follows the entries as they change.
TEST(Ribbon, AButtonWithoutItsOwnCommandStillOpensAMenuThatOffersOne)
{
    TRibbon ribbon;
    TRibbonCommand* bills = ribbon.AddCommand(QStringLiteral("menBills"), QStringLiteral("Purchases"));
    TRibbonCommand* vendors = ribbon.AddCommand(QStringLiteral("menPurveyors"), QStringLiteral("Vendors"));
    TRibbonCommand* groups = ribbon.AddCommand(QStringLiteral("dxGroups"), QStringLiteral("Groups"));
    TRibbonCommand* vendorGroups =
        ribbon.AddCommand(QStringLiteral("menVendorGroups"), QStringLiteral("Vendor Groups"));
    TRibbonMenu* purchases = ribbon.AddMenu(QStringLiteral("popPurchases"));
    TRibbonMenu* groupMenu = ribbon.AddMenu(QStringLiteral("popGroups"));
    // Builds two levels: the bills button drops down Vendors and Groups, and Groups drops down
    // Vendor Groups.
    groupMenu->AddCommand(vendorGroups);
    groups->SetDropDown(groupMenu);
    purchases->AddCommand(vendors);
    purchases->AddCommand(groups);
    bills->SetDropDown(purchases);
    TRibbonGroup* group = ribbon.AddTab(QStringLiteral("ribTasks"), QStringLiteral("Tasks"))
                              ->AddGroup(QStringLiteral("grpTasks"), QStringLiteral("Tasks"));
    QToolButton* button = group->AddLargeButton(bills);
    // From here on Groups can count only through its submenu, as its own command is off.
    groups->SetAvailable(false);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);

    bills->SetAvailable(false);
    EXPECT_TRUE(button->isEnabled());
    // With its own command available the button is split into a command part and an arrow. Without
    // it, a press anywhere opens the menu, since there is nothing else to run.
    EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
    QAction* groupsEntry = purchases->Menu()->actions().last();
    EXPECT_TRUE(groupsEntry->isEnabled()); // its submenu offers Vendor Groups

    vendors->SetAvailable(false);
    EXPECT_TRUE(button->isEnabled());
    // This was the last command on offer, two levels down. Turning it off must disable the Groups
    // entry and, through it, the button.
    vendorGroups->SetEnabled(false);
    EXPECT_FALSE(groupsEntry->isEnabled());
    EXPECT_FALSE(button->isEnabled());

    vendorGroups->SetEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    bills->SetAvailable(true);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
}
