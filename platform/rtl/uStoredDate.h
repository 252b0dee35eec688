#pragma once
// A DATE column as the engines give it back: a date text ('yyyy-mm-dd', maybe followed by a time),
// a QDate or a QDateTime; its day only.

#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QVariant>

// The stored value's day; an invalid date for NULL or a value that holds no date.
inline QDate StoredDate(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return {};
    // The date part of the text; a time after it does not move the day.
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

// The stored value's day; `none` for NULL or a value that holds no date.
inline TDateTime StoredDay(const QVariant& stored, TDateTime none = 0)
{
    const QDate day = StoredDate(stored);
    return day.isValid() ? EncodeDate(day.year(), day.month(), day.day()) : none;
}
