#pragma once
// The error raised when the operating system refuses something: a folder, a lock, a process start,
// a message endpoint or a desktop open.

#include "platform/rtl/uExceptions.h"

ZOLBEK_EXCEPTION_CLASS(EOSError, Exception)
