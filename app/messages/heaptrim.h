// Hands the pages the allocator keeps free back to the system. After a
// large list was taken in (megabytes of JSON parsed, then freed), glibc
// keeps the freed pages resident for later allocations; trimming returns
// them. Elsewhere it does nothing.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline void trimFreedHeap()
{
#if defined(__GLIBC__)
	malloc_trim(0);
#endif
}
