/*
 * Checks the main window's ribbon over a real company: which commands exist, which ones rights
 * hide or disable, what the menus hold and how the large buttons lie. A test builds the window
 * through CreateMain, which keeps it in Main and hands back its ribbon, and then looks commands,
 * menus and tabs up by name. Rights come from a lambda passed to ApplyRibbonRights, so a test can
 * deny or grant everything without a login. State is read from the command objects themselves; the
 * layout test alone calls show(), because it needs real positions.
 */
#include "app/fWindowRoutines.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uRights.h"
#include "platform/ui/uRibbon.h"
#include "tMainFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QApplication>
#include <QSet>
#include <QToolButton>
#include <memory>

namespace {

// The main window over a real company given on the command line.
class RibbonTest : public TMainWindowFixture {
protected:
    // The reference belongs to the window in Main, so use it only while that window lives. The
    // extra words follow the company folder on the command line, as "norights" does below.
    TRibbon& CreateMain(const QStringList& extra = {})
    {
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()} + extra);
        return *Main->dxRibbon1;
    }
    TRibbonCommand* Command(const QString& name) const { return Main->dxRibbon1->FindCommand(name); }
};

QStringList Names(std::initializer_list<const char*> names)
{
    // The order given is kept, which matters where the result is compared with a menu's captions
    // one by one.
    QStringList result;
    for (const char* name : names)
        result << QLatin1String(name);
    return result;
}

TEST_F(RibbonTest, EveryCommandTheRightsNameIsInTheRibbon)
{
    TRibbon& ribbon = CreateMain();
    // RibbonRights depends on both the moment and the number of declarations, so all six pairings
    // are asked. EXPECT rather than ASSERT lets one run report every name the ribbon does not
    // know.
    for (TRightsMoment moment : {TRightsMoment::Login, TRightsMoment::EditorClosed})
        for (int declarations : {0, 1, 2})
            for (const TRibbonRight& right : RibbonRights(moment, declarations))
                for (const QString& name : right.Commands)
                    EXPECT_NE(ribbon.FindCommand(name), nullptr)
                        << name.toStdString() << " (" << right.Field.toStdString() << ", moment "
                        << int(moment) << ", " << declarations << " declarations)";
}

TEST_F(RibbonTest, RightsDeniedAtLoginHideTheVisibleButtonsAndEveryPlaceOfAnEntry)
{
    TRibbon& ribbon = CreateMain();
    // The lambda ignores the field it is asked for and answers "-", which denies every right at
    // once.
    ApplyRibbonRights(
        ribbon, [](const QString&) { return QStringLiteral("-"); }, TRightsMoment::Login, 1);
    // The large buttons of the Tasks tab, the registers of the Company tab, and "Item Groups", which
    // sits in three drop-downs as one command.
    for (const QString& name :
         Names({"menInvoices", "menBank", "menCash", "menBills", "menBatches", "menDeclaration",
                "menInventory", "Amortisatsiooniarvestus1", "UserManagment", "Riigid1", "Valuutad1",
                "Majandusaastad1", "menArchive", "menItemGroups"}))
        EXPECT_FALSE(ribbon.FindCommand(name)->Visible()) << name.toStdString();
    for (const char* menu : {"popSales", "popPurchases", "popInventory"}) {
        // Hiding works on the command, not on the menus: each drop-down still lists the same
        // object, so its one Visible() state covers all three places.
        const QList<TRibbonCommand*> entries = ribbon.FindMenu(QLatin1String(menu))->Commands();
        EXPECT_TRUE(entries.contains(ribbon.FindCommand(QStringLiteral("menItemGroups")))) << menu;
    }

    // Runs on the ribbon just denied, so a granted "X" has to undo an earlier "-" and not merely
    // leave the start state alone.
    ApplyRibbonRights(
        ribbon, [](const QString&) { return QStringLiteral("X"); }, TRightsMoment::Login, 2);
    EXPECT_TRUE(ribbon.FindCommand(QStringLiteral("menDeclarationSubItems"))->Visible());
    EXPECT_TRUE(ribbon.FindCommand(QStringLiteral("menArchive"))->Visible());
}

TEST_F(RibbonTest, StartStateAndTheDeclarationsSubmenu)
{
    TRibbon& ribbon = CreateMain();
    // No rights have been applied yet, so this is the state the window's constructor leaves.
    for (const QString& name :
         Names({"UserManagment", "menArchive", "menDeclarationSubItems", "menUserReports"}))
        EXPECT_FALSE(ribbon.FindCommand(name)->Visible()) << name.toStdString();
    EXPECT_TRUE(ribbon.FindCommand(QStringLiteral("menDeclaration"))->Visible());
    // The declaration entries built at start go into the "Declarations" submenu of the "&Taxes" menu.
    TRibbonMenu* taxes = ribbon.FindMenu(QStringLiteral("popTaxes"));
    TRibbonCommand* declarations = ribbon.FindCommand(QStringLiteral("menDeclarationSubItems"));
    // The chain is followed by pointer: the menDeclaration button opens popTaxes, popTaxes lists
    // menDeclarationSubItems, and that entry opens popDeclarations. A second menu with equal
    // contents would not pass.
    EXPECT_EQ(ribbon.FindCommand(QStringLiteral("menDeclaration"))->DropDown(), taxes);
    EXPECT_TRUE(taxes->Commands().contains(declarations));
    EXPECT_EQ(declarations->DropDown(), ribbon.FindMenu(QStringLiteral("popDeclarations")));
    EXPECT_EQ(ribbon.FindCommand(QStringLiteral("dxGroups"))->DropDown()->Commands().size(), 3);
}

TEST_F(RibbonTest, NoRightsDisablesItsCommandsAndTheStartUpTimerEnablesTheMenus)
{
    TRibbon& ribbon = CreateMain({QStringLiteral("norights")});
    for (const QString& name :
         Names({"menProgram", "menPurveyors", "menBank", "menCash", "menBills", "menBatches", "menInventory",
                "Amortisatsiooniarvestus1", "Suhtleminepangaga1", "menChart", "menBatchcodes", "menFAssets",
                "menPaymentTypes", "menDivisions", "menProjects", "menExpesneses", "Seadistused1",
                "VersiooniUuendamine"})) {
        // Stops here on an unknown name, since the next line would dereference a null pointer.
        ASSERT_NE(ribbon.FindCommand(name), nullptr) << name.toStdString();
        EXPECT_FALSE(ribbon.FindCommand(name)->Enabled()) << name.toStdString();
    }

    // These are disabled by hand first; otherwise a menu that was enabled all along would pass
    // without the timer having done anything.
    const QStringList menus = Names({"menProgram", "Dokumendid1", "menBaseData", "Aruanded1", "menHelp"});
    for (const QString& name : menus) {
        ASSERT_NE(ribbon.FindCommand(name), nullptr) << name.toStdString();
        ASSERT_NE(ribbon.FindCommand(name)->DropDown(), nullptr) << name.toStdString();
        ribbon.FindCommand(name)->SetEnabled(false);
    }
    Main->NoDatabase = true;
    // An empty Wait makes any pause asked for through the hook return at once. The handler is then
    // called directly, so the test does not depend on a real timer firing.
    Main->StartHooks.Wait = [](int) {};
    Main->Timer1Timer();
    for (const QString& name : menus)
        EXPECT_TRUE(ribbon.FindCommand(name)->Enabled()) << name.toStdString();
}

// The Bank drop-down lists each command once, under its own caption, separators where they group.
TEST_F(RibbonTest, TheBankMenuListsItsCommandsOnce)
{
    TRibbon& ribbon = CreateMain();
    QStringList captions;
    for (const TRibbonCommand* entry : ribbon.FindMenu(QStringLiteral("popBank"))->Commands())
        captions << entry->Caption();
    // List equality covers order and count, so a command that is moved, missing or listed twice
    // fails here. The ampersand is part of the caption.
    EXPECT_EQ(captions, Names({"Bank &Journals", "Payment Orders", "Bank Statement Import",
                               "Summary file of E-Invoices", "Customer / Vendor Equalizations",
                               "Tax Equalizations", "Payment Types", "Bank Accounts"}));
    EXPECT_EQ(ribbon.FindCommand(QStringLiteral("menBank"))->DropDown(),
              ribbon.FindMenu(QStringLiteral("popBank")));
}

TEST_F(RibbonTest, EveryTabGroupMenuAndCommandHasANameOfItsOwn)
{
    TRibbon& ribbon = CreateMain();
    QSet<QString> seen;
    // findChildren goes down through all levels, and the four kinds share one set: a tab and a
    // command may not have the same name either.
    for (QObject* object : ribbon.findChildren<QObject*>()) {
        if (!qobject_cast<TRibbonTab*>(object) && !qobject_cast<TRibbonGroup*>(object) &&
            !qobject_cast<TRibbonMenu*>(object) && !qobject_cast<TRibbonCommand*>(object))
            continue;
        // Lower case makes names that differ only in case count as duplicates.
        const QString name = object->objectName().toLower();
        EXPECT_FALSE(name.isEmpty()) << object->metaObject()->className();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
    }
    // Shows that the walk really reached the tabs; with nothing found, the loop above would pass
    // unnoticed.
    EXPECT_TRUE(seen.contains(QStringLiteral("ribtasks")));
}

// Each large button of a shown tab shows its whole caption beside its neighbours and within the window
// of the size it opens with: "Refresh Database" is not covered by "Settings", nor "Exit" cut off.
TEST_F(RibbonTest, TheLargeButtonsOfAShownTabDoNotOverlap)
{
    TRibbon& ribbon = CreateMain();
    Main->resize(1000, 640);
    Main->show();
    // Shown at login to a user who may manage users.
    ribbon.FindCommand(QStringLiteral("UserManagment"))->SetVisible(true);
    for (const char* name : {"ribFile", "ribTasks"}) {
        ribbon.SetActiveTab(QLatin1String(name));
        // The tab change has to be laid out before sizes and positions are read.
        QApplication::processEvents();
        QList<QToolButton*> buttons;
        for (QToolButton* b : ribbon.FindTab(QLatin1String(name))->findChildren<QToolButton*>())
            if (b->isVisible() && b->property("ribbonLargeButton").toBool())
                buttons << b;
        // With no buttons the loops below would check nothing and still pass.
        ASSERT_FALSE(buttons.isEmpty()) << name;
        for (QToolButton* b : buttons) {
            // A button's own position is relative to its parent, so all are mapped to the main
            // window before they are compared.
            const QRect r(b->mapTo(Main.get(), QPoint()), b->size());
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
            EXPECT_LE(r.right(), Main->width()) << b->text().toStdString();
            for (QToolButton* other : buttons) {
                // A rectangle intersects itself, so the button is left out of its own comparison.
                if (other != b) {
                    EXPECT_FALSE(r.intersects(QRect(other->mapTo(Main.get(), QPoint()), other->size())))
                        << b->text().toStdString() << " / " << other->text().toStdString();
                }
            }
        }
    }
}

} // namespace
