#include "documents/purchases/uBillSplits.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

void WriteBillSplits(TDatabase& /*db*/, const TBillSplitDocument& /*document*/,
                     const std::vector<int>& /*deletedSplitLines*/)
{
    throw Exception(QStringLiteral("The splits of a bill are not built yet"));
}

void LinkBillSplits(TDatabase& /*db*/, int /*billId*/)
{
    throw Exception(QStringLiteral("The splits of a bill are not built yet"));
}

void RemoveBillSplits(TDatabase& /*db*/, int /*billId*/)
{
    throw Exception(QStringLiteral("The splits of a bill are not built yet"));
}

void ClearBillWorkingSplits(TDatabase& /*db*/)
{
    throw Exception(QStringLiteral("The splits of a bill are not built yet"));
}
