#pragma once
// Shared by the runtime tests: readable QString values in failure messages and country settings.

#include "platform/rtl/uFormatSettings.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

inline TFormatSettings Country(const char* code)
{
    TFormatSettings s;
    EXPECT_TRUE(CountryFormatSettings(QString::fromLatin1(code), s)) << code;
    return s;
}
