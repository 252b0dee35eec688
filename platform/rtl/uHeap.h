#pragma once
// The C library's heap, tuned once at a program's start.

#include <malloc.h>

// Keeps freed memory for reuse instead of handing it back to the system after every large free: a
// report's statements build and free a few megabytes of working tables each run, and faulting them
// in again each time cost more than the statement itself. Blocks up to 32 MB come from the heap (a
// fixed trim threshold would otherwise pin the mapping threshold at 128 KB, and every sort buffer
// would be mapped and unmapped again), and up to 64 MB of free heap is kept.
inline void KeepFreedMemoryForReuse()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
