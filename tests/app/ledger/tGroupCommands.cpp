#include "app/fMain.h"
#include "ledger/fGroups.h"
#include "ledger/uGroups.h"
#include "tests/app/tMainFixture.h"

#include <gtest/gtest.h>

namespace {

using GroupCommandsTest = TMainWindowFixture;

// Each group command finds its window by name or creates it under that name; the window's kind
// follows the name. "Customer Groups" restores a minimised window, "Vendor Groups" only fronts it.
TEST_F(GroupCommandsTest, EachKindHasOneWindowFoundByName)
{
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    const struct {
        const char* Handler;
        const char* Window;
        int TypeId;
    } commands[] = {{"menVendorGroupsClick", "frmGroupsVendors", 1},
                    {"menCustomerGroupClick", "frmGroupsCustomers", 2},
                    {"menItemGroupClick", "frmGroupsItems", 3}};
    for (const auto& c : commands) {
        SCOPED_TRACE(c.Handler);
        ASSERT_TRUE(Main->RunCommand(QLatin1String(c.Handler)));
        auto* window = qobject_cast<TfrmGroups*>(Main->FindOwnedForm(QLatin1String(c.Window)));
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->Kind(), nullptr);
        EXPECT_EQ(window->Kind()->TypeId, c.TypeId);
        window->SetWindowState(TWindowState::wsMinimized);
        ASSERT_TRUE(Main->RunCommand(QLatin1String(c.Handler)));
        EXPECT_EQ(window->WindowState() == TWindowState::wsMinimized, c.TypeId == 1);
    }
    EXPECT_EQ(Main->findChildren<TfrmGroups*>().size(), 3);
}

} // namespace
