// The window tests run with the books' hooks filled by the window layer, and the document editors'
// links into the payment windows filled, as the program's start does.
#include "app/fWindowRoutines.h"
#include "payments/fPaymentWindows.h"

#include <gtest/gtest.h>

namespace {

class TWindowHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        InstallWindowHooks();
        RegisterDocumentPaymentLinks();
    }
};

[[maybe_unused]] const auto* const WindowHooks =
    ::testing::AddGlobalTestEnvironment(new TWindowHooksEnvironment);

} // namespace
