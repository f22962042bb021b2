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

// Blocks of a megabyte or more (a year's lists as text, held briefly)
// are mapped on their own and unmapped when freed, rather than cut from a
// thread's heap, where the small blocks that come around them meanwhile
// keep their pages resident long after. A threshold set once also stops
// glibc from raising it to the size of the first large block freed. Called
// first thing, before any thread starts. Elsewhere it does nothing.
inline void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
	mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
