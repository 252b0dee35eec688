#include "platform/os/uProgramLocks.h"

#include "platform/rtl/uStrings.h"

QString MailerCompanyMutexName(const QString& companyIdentity)
{
    // A mutex name is a file name: the identity is hashed into it.
    return QStringLiteral("VrenkZolbekYRVAIsRunning-%1")
        .arg(StableNameHash(companyIdentity.toUtf8()), 8, 16, QLatin1Char('0'));
}
