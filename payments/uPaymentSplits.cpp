#include "payments/uPaymentSplits.h"

#include "platform/rtl/uExceptions.h"

namespace {
[[noreturn]] void PaymentSplitsNotBuilt()
{
    throw Exception(QStringLiteral("Payment splits: not built yet"));
}
} // namespace

void WritePaymentSplits(TDatabase&, const TPaymentSplitDocument&, const std::vector<int>&)
{
    PaymentSplitsNotBuilt();
}

void LinkPaymentSplits(TDatabase&, int, int)
{
    PaymentSplitsNotBuilt();
}

void RemovePaymentSplits(TDatabase&, int, int)
{
    PaymentSplitsNotBuilt();
}
