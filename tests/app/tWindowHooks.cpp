// The window tests run with the books' hooks filled by the window layer, as the program's start does.
#include "app/fWindowRoutines.h"

#include <gtest/gtest.h>

namespace {

class TWindowHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallWindowHooks(); }
};

[[maybe_unused]] const auto* const WindowHooks =
    ::testing::AddGlobalTestEnvironment(new TWindowHooksEnvironment);

} // namespace
