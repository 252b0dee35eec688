#pragma once
// The C library's heap, tuned once at a program's start.

#include <malloc.h>

// Keeps up to 64 MB of freed memory for reuse instead of handing it back to the system after every
// large free: a report's statements build and free a few megabytes of working tables each run, and
// faulting them in again each time cost more than the statement itself.
inline void KeepFreedMemoryForReuse()
{
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
