// The books' tests run with the payment orders' books hooks filled, as the program's start fills them.
#include "bankfiles/uBankFileBooks.h"

#include <gtest/gtest.h>

namespace {

class TBankFileBooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RegisterBankFileBooks(); }
};

[[maybe_unused]] const auto* const BankFileBooks =
    ::testing::AddGlobalTestEnvironment(new TBankFileBooksEnvironment);

} // namespace
