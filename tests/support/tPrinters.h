#pragma once
// Readable QString values in GoogleTest failure messages, for every test program.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}
