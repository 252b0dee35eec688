#pragma once
// Shared by the runtime tests: country settings (and readable QString values in failure messages).

#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tPrinters.h"

#include <QString>
#include <gtest/gtest.h>

inline TFormatSettings Country(const char* code)
{
    TFormatSettings s;
    EXPECT_TRUE(CountryFormatSettings(QString::fromLatin1(code), s)) << code;
    return s;
}
