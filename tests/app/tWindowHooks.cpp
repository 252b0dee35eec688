// The window tests run with the books' hooks filled by the window layer and by the subsystems' books,
// and the document editors' links into the payment windows filled, as the program's start does.
#include "app/fWindowRoutines.h"
#include "bankfiles/uBankFileBooks.h"
#include "payments/fPaymentWindows.h"

#include <gtest/gtest.h>

namespace {

class TWindowHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        InstallWindowHooks();
        RegisterBankFileBooks();
        RegisterDocumentPaymentLinks();
    }
};

[[maybe_unused]] const auto* const WindowHooks =
    ::testing::AddGlobalTestEnvironment(new TWindowHooksEnvironment);

} // namespace
