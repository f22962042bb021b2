// The benchmarks' quick run: the test command runs every benchmark once,
// for a minimal time, with SVILO_BENCH_SMOKE set, so that one that no
// longer works fails the run; its figures are not judged there. A
// benchmark whose run has a fixed length of its own (a call of a minute)
// shortens it then.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool bench_smoke()
{
	const char *v = std::getenv("SVILO_BENCH_SMOKE");
	return v && *v && std::strcmp(v, "0") != 0;
}

/* A benchmark's fixed count of iterations, or one in the quick run. */
inline int bench_iterations(int n)
{
	return bench_smoke() ? 1 : n;
}
