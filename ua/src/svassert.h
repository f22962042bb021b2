// Invariants stated in the code. SV_ASSERT(cond) checks cond in the
// sanitizer builds (SVILO_ASSERTS) and aborts with file, line and the
// condition's text when it is false; in release builds it compiles to
// nothing and cond is not evaluated, so cond must have no side effect.
#pragma once

#if defined(SVILO_ASSERTS) && SVILO_ASSERTS
#include <cstdio>
#include <cstdlib>
#define SV_ASSERT(cond)                                                    \
	do {                                                               \
		if (!(cond)) {                                             \
			std::fprintf(stderr, "%s:%d: invariant failed: %s\n", \
				     __FILE__, __LINE__, #cond);           \
			std::abort();                                      \
		}                                                          \
	} while (0)
#else
#define SV_ASSERT(cond) do { (void)sizeof(!(cond)); } while (0)
#endif
