// Gives back to the system the heap's free memory: after a large piece of
// work lets go of what it held (an import of tens of thousands of
// contacts), the allocator would otherwise keep its pages for the life of
// the program. Costs a walk of every free block of the heap, however
// little was let go since the last: call it once, when such a release
// ends. Core thread.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

inline void heap_trim(void)
{
#if defined(__GLIBC__)
	(void)malloc_trim(0);
#endif
}
