#include "payments/uPaymentPosting.h"

#include "platform/rtl/uExceptions.h"

namespace {
[[noreturn]] void PaymentPostingNotBuilt()
{
    throw Exception(QStringLiteral("Payment posting: not built yet"));
}
} // namespace

TPaymentPostingPlace BankPaymentPostingPlace()
{
    return {};
}

TPaymentPostingPlace CashPaymentPostingPlace()
{
    TPaymentPostingPlace place;
    place.ModuleId = QStringLiteral("C");
    place.BatchCodeSetting = QStringLiteral("cash-batchcodeid");
    place.BatchCode = PaymentPostingText::CashBatchCode;
    place.BatchCodeName = PaymentPostingText::CashBatchCodeName;
    place.Bank = false;
    return place;
}

std::vector<TPaymentPostingEntry> PaymentPostingEntries(const TPaymentPostingInput&, const TLocalization&,
                                                        const std::function<QString(const QString&)>&)
{
    PaymentPostingNotBuilt();
}

void RemovePaymentPosting(TDatabase&, int, const TPaymentPostingPlace&)
{
    PaymentPostingNotBuilt();
}

TPaymentPosting PostPayment(TDatabase&, int, const TPaymentPostingPlace&, const TPaymentPostingContext&)
{
    PaymentPostingNotBuilt();
}

QString PaymentBatchPdfFileName(const QString&)
{
    PaymentPostingNotBuilt();
}
