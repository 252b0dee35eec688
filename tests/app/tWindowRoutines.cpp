/*
 * Shows four forms, calls HideOpenForms with the main one and checks which stay visible: being a
 * child of the main form is not enough, since frmAccounts is hidden while frmAruanded_kassa stays.
 */
#include "app/fWindowRoutines.h"
#include "platform/ui/uForm.h"

#include <gtest/gtest.h>

TEST(MainRoutinesTest, HideOpenFormsKeepsTheMainWindowAndTheReportMenus)
{
    TForm main(nullptr, QStringLiteral("frmMain"));
    TForm other(nullptr, QStringLiteral("frmOther"));
    auto* reportMenu = new TForm(&main, QStringLiteral("frmAruanded_kassa"));
    auto* register_ = new TForm(&main, QStringLiteral("frmAccounts"));
    for (TForm* f : {&main, &other, reportMenu, register_})
        f->Show();
    HideOpenForms(&main);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(reportMenu->isVisible());
    EXPECT_FALSE(register_->isVisible());
}
